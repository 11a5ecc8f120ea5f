// Any bytes as a preset file: an entry or a refusal, never a crash.
#include "content/presets/PresetUserFile.h"
#include "content/presets/Tembra3PresetManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto root = tembra::platform::parseXmlBytes(data, size, tembra::preset::presetFileLimits());
    if (root == nullptr)
        return 0;
    static const juce::File presetRoot("/nonexistent/Tembra3/Presets");
    static const juce::File file = presetRoot.getChildFile("User/Fuzz.tembra3preset");
    Tembra3PresetManager::Entry entry;
    if (Tembra3PresetManager::readPresetHeader(*root, file, presetRoot, entry))
        (void) (entry.id.length() + entry.name.length());
    return 0;
}
