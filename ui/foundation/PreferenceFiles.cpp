/*
 * Keeps preferences as small JSON files, with the path, text form and folder creation handled here
 * and the bounded parsing and atomic replacement left to the platform services.
 */
#include "ui/foundation/PreferenceFiles.h"

#include "services/platform/AtomicFileWrite.h"
#include "services/platform/SafeJsonReader.h"
#include "services/platform/UserDataFolder.h"

namespace tembra::ui::preferences
{
juce::File file(const juce::String& name)
{
    return platform::userDataFolder().getChildFile("Preferences").getChildFile(name);
}

juce::var read(const juce::File& file)
{
    return platform::readJsonFile(file, platform::JsonReadLimits { 64u * 1024u, 16 });
}

juce::String fileText(const juce::var& value)
{
    // Carriage returns are stripped first, so a line end that is already CRLF does not become CR
    // CR LF.
    return juce::JSON::toString(value, false, 15).removeCharacters("\r").replace("\n", "\r\n");
}

bool write(const juce::File& target, const juce::var& value)
{
    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return false;
    if (!folder.isDirectory())
        return false;
    const auto text = fileText(value);
    // The byte count leaves out the terminating null, so none reaches the file.
    return platform::writeFileAtomically(target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace tembra::ui::preferences
