// The geometry of the instrument key / velocity map: which keys it shows,
// where its header, velocity axis, zone grid, keyboard and key names go, and
// which note and velocity a point on the grid or the keyboard picks. Also the
// map's fixed colours and velocity ramp. A plain value. [message]
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tembra
{
struct SamplePlaybackData;
}

namespace tembra::ui
{
struct InstrumentMapLayout
{
    struct Note
    {
        int note = 60;
        int velocity = 100; // 1..127
    };
    struct Pick
    {
        Note note;
        bool found = false;
    };

    int lowKey = 58, highKey = 69;
    juce::Rectangle<int> header, velocityAxis, keyLabels;
    juce::Rectangle<float> zoneGrid, keyboard;

    static InstrumentMapLayout make(const tembra::SamplePlaybackData& data, juce::Rectangle<int> area);

    float keyWidth() const noexcept;
    float keyLeft(int key) const noexcept { return zoneGrid.getX() + static_cast<float>(key - lowKey) * keyWidth(); }
    // Left and right widening of a white key toward black neighbours in range.
    float whiteWidenLeft(int key) const noexcept;
    float whiteWidenRight(int key) const noexcept;
    // The note and velocity at a point of the zone grid (higher is louder).
    Pick gridNote(juce::Point<float> p) const noexcept;
    // The key at a point of the keyboard (lower on a key is louder).
    Pick keyboardNote(juce::Point<float> p) const noexcept;

    static bool isBlack(int note) noexcept;
};

namespace instrumentMap
{
// The map's colours; the palette-dependent ones take the category accents.
juce::Colour lowZone(const juce::Colour& firstAccent);
inline const juce::Colour middleZone { 103, 143, 255 };
juce::Colour highZone(const juce::Colour& secondAccent);
inline const juce::Colour selection { 255, 212, 131 };
inline const juce::Colour whiteKey { 174, 191, 214 };
inline const juce::Colour blackKey { 37, 57, 83 };

struct Ramp
{
    juce::Colour low, middle, high;
    juce::Colour at(int velocity) const noexcept;
};
// Note name with sharps and octave, note 60 named C4.
juce::String noteName(int note);
} // namespace instrumentMap
} // namespace tembra::ui
