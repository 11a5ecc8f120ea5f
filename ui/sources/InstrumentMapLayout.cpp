/*
 * Turns an instrument's regions and a rectangle into a layout, then answers hit tests from that
 * layout alone. make settles the key range first and shares out the rectangle after it; the key
 * width, the widening of white keys and both picks are derived from those results, so grid columns
 * and keys line up. On a default layout the rectangles are empty and both picks report nothing
 * found.
 */
#include "ui/sources/InstrumentMapLayout.h"

#include "engine/oscillators/SamplePlaybackData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace tembra::ui
{
namespace
{
constexpr float blackKeyDepth = 0.62f;

// Splits 0..1 into 127 equal bands and clamps what lies outside: 0.5 gives 63.5, cut to 63, so
// velocity 64; 1.0 gives 127, held at 126, so velocity 127.
int velocityFromFraction(float fraction) noexcept
{
    const int v = static_cast<int>(fraction * 127.0f);
    return v < 0 ? 1 : std::min(v, 126) + 1;
}
} // namespace

bool InstrumentMapLayout::isBlack(int note) noexcept
{
    static constexpr bool black[12] = { false, true, false, true, false, false, true, false, true, false, true, false };
    // The second modulo keeps the index valid for negative notes: -1 becomes 11.
    return black[((note % 12) + 12) % 12];
}

InstrumentMapLayout InstrumentMapLayout::make(const tembra::SamplePlaybackData& data, juce::Rectangle<int> area)
{
    InstrumentMapLayout m;

    // Key range: every zone and its root, open ends shown two keys past the root.
    int low = 127, high = 0;
    for (const auto& region : data.regions)
    {
        const int root = juce::jlimit(0, 127, region.root);
        // An end left at 0 or 127 would stretch the map across the keyboard, so a region 0..127
        // with root 60 counts as 58..62. A root within eight keys of that end keeps it.
        const int lo = juce::jlimit(0, 127, region.root > 8 && region.lowKey == 0 ? root - 2 : region.lowKey);
        const int hi = juce::jlimit(0, 127, region.root < 119 && region.highKey == 127 ? root + 2 : region.highKey);
        low = std::min({ low, lo, root });
        high = std::max({ high, hi, root });
    }
    // Shows at least twelve keys, centred on the range: 58..62 gives (120 - 11) / 2 = 54, so
    // 54..65. The limit 116 keeps the top at 127, and a sum below 10 would give a negative start.
    // With no regions the result is 58..69.
    if (high - low < 11)
    {
        int start = std::min((low + high - 11) / 2, 116);
        if (low + high < 10)
            start = 0;
        low = start;
        high = start + 11;
    }
    m.lowKey = low;
    m.highKey = high;

    // Geometry.
    const int x = area.getX(), y = area.getY();
    const int w = std::max(area.getWidth() - 32, 0);
    const int h = std::max(area.getHeight() - 24, 0);
    const int headerHeight = std::min(h, 27);
    m.header = { x + 16, y + 12, w, headerHeight };
    // Height goes to the header, gap, key names and keyboard in turn and the grid gets the rest,
    // so a short area loses its grid first. At 200 pixels, 176 lie inside the margins and the grid
    // keeps 82.
    int remaining = h - headerHeight;
    const int gap = std::min(remaining, 4);
    remaining -= gap;
    const int contentTop = y + 12 + headerHeight + gap;
    const int axisWidth = std::min(w, 32);
    m.velocityAxis = { x + 16, contentTop, axisWidth, remaining };
    const int gridX = x + 16 + axisWidth;
    const int gridWidth = w - axisWidth;
    const int labelHeight = std::min(remaining, 17);
    m.keyLabels = { gridX, contentTop + remaining - labelHeight, gridWidth, labelHeight };
    const int left = remaining - labelHeight;
    const int keyboardHeight = std::min(left, 46);
    const int gridHeight = left - keyboardHeight;
    m.zoneGrid = juce::Rectangle<int>(gridX, contentTop, gridWidth, gridHeight).toFloat();
    m.keyboard = juce::Rectangle<int>(gridX, contentTop + gridHeight + 4, gridWidth, std::max(keyboardHeight - 4, 0)).toFloat();
    return m;
}

float InstrumentMapLayout::keyWidth() const noexcept
{
    return zoneGrid.getWidth() / static_cast<float>(highKey - lowKey + 1);
}

// A black neighbour outside the range adds nothing, so the end keys stay within the grid's width.
float InstrumentMapLayout::whiteWidenLeft(int key) const noexcept
{
    return key > lowKey && isBlack(key - 1) ? keyWidth() * 0.5f : 0.0f;
}

float InstrumentMapLayout::whiteWidenRight(int key) const noexcept
{
    return key < highKey && isBlack(key + 1) ? keyWidth() * 0.5f : 0.0f;
}

InstrumentMapLayout::Pick InstrumentMapLayout::gridNote(juce::Point<float> p) const noexcept
{
    const auto& g = zoneGrid;
    if (!(g.getWidth() > 0.0f && g.getHeight() > 0.0f) || p.x < g.getX() || p.x >= g.getRight() || p.y < g.getY()
        || p.y >= g.getBottom())
        return {};
    const int index = static_cast<int>((p.x - g.getX()) / keyWidth());
    Pick pick;
    pick.found = true;
    pick.note.note = index < 0 ? lowKey : std::min(highKey, lowKey + index);
    pick.note.velocity = velocityFromFraction((g.getBottom() - p.y) / g.getHeight());
    return pick;
}

InstrumentMapLayout::Pick InstrumentMapLayout::keyboardNote(juce::Point<float> p) const noexcept
{
    const auto& k = keyboard;
    if (!(k.getWidth() > 0.0f && k.getHeight() > 0.0f) || p.x < k.getX() || p.x >= k.getRight() || p.y < k.getY()
        || p.y >= k.getBottom())
        return {};
    const float width = keyWidth();
    Pick pick;
    // Velocity is measured over the key's visible length. On a 42 pixel keyboard, a press 13
    // pixels down gives 64 on a black key but 40 on a white one.
    float depth = 1.0f;
    // Black keys are tested first because the widened white keys reach under them.
    for (int key = lowKey; key <= highKey && !pick.found; ++key)
        if (isBlack(key) && p.x >= keyLeft(key) && p.x < keyLeft(key) + width && p.y < k.getY() + k.getHeight() * blackKeyDepth)
        {
            pick.found = true;
            pick.note.note = key;
            depth = blackKeyDepth;
        }
    for (int key = lowKey; key <= highKey && !pick.found; ++key)
        if (!isBlack(key) && p.x >= keyLeft(key) - whiteWidenLeft(key) && p.x < keyLeft(key) + width + whiteWidenRight(key))
        {
            pick.found = true;
            pick.note.note = key;
        }
    if (pick.found)
        pick.note.velocity = velocityFromFraction((p.y - k.getY()) / (depth * k.getHeight()));
    return pick;
}

namespace instrumentMap
{
juce::Colour lowZone(const juce::Colour& firstAccent)
{
    return juce::Colour(66, 222, 206).interpolatedWith(firstAccent, 0.28f);
}

juce::Colour highZone(const juce::Colour& secondAccent)
{
    return juce::Colour(218, 131, 255).interpolatedWith(secondAccent, 0.18f);
}

juce::Colour Ramp::at(int velocity) const noexcept
{
    // The middle colour sits at 0.55, near velocity 70; velocity 64 gives t = 0.5, about 0.91 of
    // the way from low to middle.
    const float t = juce::jlimit(0.0f, 1.0f, static_cast<float>(velocity - 1) / 126.0f);
    return t < 0.55f ? low.interpolatedWith(middle, t / 0.55f) : middle.interpolatedWith(high, (t - 0.55f) / 0.45f);
}

juce::String noteName(int note)
{
    return juce::MidiMessage::getMidiNoteName(note, true, true, 4);
}
} // namespace instrumentMap
} // namespace tembra::ui
