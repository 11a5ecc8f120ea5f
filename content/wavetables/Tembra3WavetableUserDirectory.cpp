/*
 * Picks the parent of the "Wavetables" folder from an environment variable, read afresh on every
 * call, and falls back to the user data folder.
 */
#include "content/wavetables/Tembra3WavetableLibrary.h"

#include "services/platform/UserDataFolder.h"

juce::File Tembra3WavetableLibrary::userDirectory()
{
    const auto reference = juce::SystemStats::getEnvironmentVariable("TEMBRA3_REFERENCE_LIBRARY_ROOT", {});
    if (reference.isNotEmpty() && juce::File::isAbsolutePath(reference) && juce::File(reference).isDirectory())
        return juce::File(reference).getChildFile("Wavetables");
    return tembra::platform::userDataFolder().getChildFile("Wavetables");
}
