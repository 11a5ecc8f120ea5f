// The recorder's stage: a dark panel with four moving sine traces that swell
// with the input level, a two-octave keyboard around the note being recorded
// (its key lit while the page listens or records), rising circles while a
// take records, and a small level bar.
#include "ui/foundation/Typography.h"
#include "ui/sources/Tembra3InstrumentRecorder.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour stageFill { 0xff0b1625 };
const juce::Colour cyan { 0xff58e5e2 };
const juce::Colour violet { 0xffb390ff };
// Two octaves of seven white keys. The drawing loop's 24 notes and its step of seven white keys
// per octave rest on this count, so the three must change together.
constexpr int whiteKeys = 14;
constexpr int risingCircles = 28;
constexpr float levelBarLength = 126.0f;

// Runs from cyan at pitch class 0 to violet at 11. Adding 12 before the second modulo keeps
// negative notes in range: -1 stays -1 at first, then becomes 11.
juce::Colour pitchColour(int note)
{
    return cyan.interpolatedWith(violet, static_cast<float>(((note % 12) + 12) % 12) / 11.0f);
}

bool isBlackKey(int pitchClass)
{
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

// White-key index within an octave of each white pitch class.
int whiteIndex(int pitchClass)
{
    // A black pitch class takes the index of the white key on its left, so 6 shares index 3 with
    // 5; drawStage then shifts it right by part of a key.
    static constexpr int indices[12] = { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };
    return indices[pitchClass];
}
} // namespace

void Tembra3InstrumentRecorder::drawStage(juce::Graphics& g, juce::Rectangle<float> panel) const
{
    using State = tembra::sampling::GuidedSampleCapture::State;
    g.setColour(stageFill);
    g.fillRoundedRectangle(panel, 14.0f);

    const int current = note();
    const bool lit = isRecording && (capture.state == State::Listening || capture.state == State::Recording);
    // The square root lifts quiet input: a displayLevel of 0.04 becomes 0.2, then 0.33. Full scale
    // is reached near 0.37, and the clamp holds the traces and the bar there.
    const float level = std::clamp(std::sqrt(displayLevel) * 1.65f, 0.0f, 1.0f);
    // Wrapping at 1000 seconds keeps t small, so its cast to float below still resolves the short
    // steps between frames.
    const double t = std::fmod(now() / 1000.0, 1000.0);

    // Keyboard
    const float keysWidth = panel.getWidth() - 52.0f;
    const float keysHeight = std::min(0.42f * (panel.getHeight() - 36.0f), 142.0f);
    const juce::Rectangle<float> keys(panel.getX() + 26.0f, panel.getBottom() - 18.0f - keysHeight, keysWidth, keysHeight);
    // Rounds down to the C at or below the note, so 61 gives 60. The cap at 108 puts notes from
    // 120 up in the second octave, where the loop stops at 127 and leaves the last slots empty.
    const int baseC = std::min(108, (current / 12) * 12);
    const float whiteWidth = keysWidth / static_cast<float>(whiteKeys);
    g.setFont(tembra::ui::style::font(11.0f, false));
    // White keys go first and black keys second, because a black key overlaps its white neighbours
    // and must be painted over them.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int n = baseC; n < baseC + 24 && n <= 127; ++n)
        {
            const int pc = n % 12;
            const bool black = isBlackKey(pc);
            if (black != (pass == 1))
                continue;
            const int octave = (n - baseC) / 12;
            const float x = keys.getX() + whiteWidth * static_cast<float>(octave * 7 + whiteIndex(pc));
            // A black key starts at 0.68 of a white key and is 0.64 wide, so its centre, 0.68 +
            // 0.32 = 1.0, falls on the border between two white keys.
            juce::Rectangle<float> key = black ? juce::Rectangle<float>(x + whiteWidth * 0.68f, keys.getY(),
                                                                        whiteWidth * 0.64f, keysHeight * 0.6f)
                                               : juce::Rectangle<float>(x + 1.0f, keys.getY(), whiteWidth - 2.0f, keysHeight);
            const auto colour = pitchColour(n);
            const bool on = lit && n == current;
            g.setColour(on ? colour : (black ? stageFill.brighter(0.15f) : colour.withAlpha(0.16f)));
            g.fillRoundedRectangle(key, 3.0f);
            g.setColour(colour.withAlpha(on ? 1.0f : 0.45f));
            g.drawRoundedRectangle(key, 3.0f, 1.0f);
            if (!black && (pc == 0 || on))
            {
                g.setColour(on ? stageFill : colour.withAlpha(0.9f));
                g.drawText(juce::MidiMessage::getMidiNoteName(n, true, true, 4),
                           key.removeFromBottom(18.0f).toNearestInt(), juce::Justification::centred, false);
            }
        }
    }

    // Traces
    const float traceTop = panel.getY() + 18.0f;
    const float traceBottom = keys.getY() - 2.0f;
    const float middle = 0.5f * (traceTop + traceBottom);
    const float amplitude = 15.0f + 26.0f * level;
    static constexpr float offsets[4] = { -13.0f, 0.0f, 13.0f, 26.0f };
    static constexpr float speeds[4] = { 1.1f, 1.25f, 1.4f, 1.55f };
    for (int k = 0; k < 4; ++k)
    {
        juce::Path trace;
        for (int i = 0; i <= 126; ++i)
        {
            const float j = static_cast<float>(i) / 126.0f;
            const float x = panel.getX() + 26.0f + j * (panel.getWidth() - 52.0f);
            // The second sine is zero at both ends and one in the middle, so a trace swells in the
            // centre and stays pinned to middle plus its offset at the edges.
            const float y = middle + offsets[k]
                            + amplitude
                                  * std::sin(static_cast<float>(8 + k) * j + speeds[k] * static_cast<float>(t)
                                             + static_cast<float>(k))
                                  * std::sin(juce::MathConstants<float>::pi * j);
            if (i == 0)
                trace.startNewSubPath(x, y);
            else
                trace.lineTo(x, y);
        }
        g.setColour(cyan.interpolatedWith(violet, static_cast<float>(k) / 3.0f).withAlpha(0.13f + 0.18f * level));
        g.strokePath(trace, juce::PathStrokeType(1.1f));
    }

    // Rising circles while a take records
    if (isRecording && capture.state == State::Recording)
    {
        const double since = std::max(0.0, (now() - onsetTime) / 1000.0);
        const float height = std::max(1.0f, traceBottom - traceTop);
        for (int i = 0; i < risingCircles; ++i)
        {
            // Two irrational strides scatter the circles' columns and heights.
            const float phase = static_cast<float>(std::fmod(since * 0.45 + 0.7548776662 * i, 1.0));
            const float x = panel.getX() + 26.0f
                            + (panel.getWidth() - 52.0f) * static_cast<float>(std::fmod(0.6180339887 * i + 0.05, 1.0));
            const float y = traceBottom - phase * height;
            // Radius falls from 5 to 2 and opacity from 0.5 to 0 on the way up, so a circle has
            // faded out before it jumps back down.
            const float r = 2.0f + 3.0f * (1.0f - phase);
            g.setColour(pitchColour(current).withAlpha(0.5f * (1.0f - phase)));
            g.fillEllipse(x - r, y - r, 2.0f * r, 2.0f * r);
        }
    }

    // Level bar
    const juce::Rectangle<float> track(panel.getX() + 34.0f, traceTop + 8.0f, levelBarLength, 4.0f);
    g.setColour(cyan.withAlpha(0.18f));
    g.fillRoundedRectangle(track, 2.0f);
    g.setColour(pitchColour(current));
    g.fillRoundedRectangle(track.withWidth(level * levelBarLength), 2.0f);
}
