/*
 * Keeps the title-bar choice as one word in a small file and works out where a window must sit to
 * fit its display. readShown() turns each failure into hidden, while writeShown() reports failure
 * to its caller. onScreenPosition() is plain arithmetic and touches neither file nor window.
 */
#include "ui/shell/TitleBarPreference.h"

#include "services/platform/AtomicFileWrite.h"
#include "ui/foundation/Typography.h"
#include "services/platform/RegularFileInput.h"

#include <cmath>

namespace tembra::ui::titlebar
{
juce::File preferenceFile()
{
    return typography::preferenceFile().getSiblingFile("standalone-title-bar.txt");
}

bool readShown(const juce::File& file)
{
    tembra::platform::RegularFileInputStream in(file);
    if (!in.openedOk() || in.getTotalLength() > maximumFileBytes)
        return false;
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes, maximumFileBytes);
    if (static_cast<juce::int64>(bytes.getSize()) > maximumFileBytes)
        return false;
    return bytes.toString().trim() == "shown";
}

bool writeShown(const juce::File& file, bool shown)
{
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return false;
    const char* word = shown ? "shown" : "hidden";
    return tembra::platform::writeFileAtomically(file, word, std::strlen(word));
}

juce::Point<int> onScreenPosition(juce::Rectangle<int> outer, juce::Rectangle<float> usable)
{
    // Limits are rounded inwards to whole pixels. In an area of 0 to 1920, a window 400 wide at
    // 1800 moves to 1520; one 2000 wide would get -80, so the inner max puts it at 0.
    const auto axis = [](int position, int size, float low, float high) {
        const int minimum = static_cast<int>(std::ceil(low));
        const int maximum = static_cast<int>(std::floor(high));
        if (position < minimum)
            return minimum;
        return std::min(position, std::max(minimum, maximum - size));
    };
    return { axis(outer.getX(), outer.getWidth(), usable.getX(), usable.getRight()),
             axis(outer.getY(), outer.getHeight(), usable.getY(), usable.getBottom()) };
}
} // namespace tembra::ui::titlebar
