#include "ui/shell/TitleBarPreference.h"

#include "ui/foundation/Typography.h"

namespace tembra::ui::titlebar
{
juce::File preferenceFile()
{
    return typography::preferenceFile().getSiblingFile("standalone-title-bar.txt");
}

bool readShown(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk() || in.getTotalLength() > maximumFileBytes)
        return false;
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes, maximumFileBytes);
    if (static_cast<juce::int64>(bytes.getSize()) > maximumFileBytes)
        return false;
    return bytes.toString().trim() == "shown";
}
} // namespace tembra::ui::titlebar
