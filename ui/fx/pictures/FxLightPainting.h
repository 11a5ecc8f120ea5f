// The lit look every FX picture shares: a bright ink from an accent colour, a
// soft radial flare, a glowing curve trace, the animated haze backdrop, and
// the light record (live level, transient and mix of the selected slot) that
// makes glow, motion and sparkle follow the signal. No state of its own;
// message thread, inside paint calls.
#pragma once

#include "ui/foundation/Tembra3Palette.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace tembra::ui
{
// The performance panel's live light. The neutral light is the default.
struct FxResponseLight
{
    float time = 0.0f;      // animation clock, seconds
    float input = 0.0f;     // smoothed input level, 0..1
    float output = 0.0f;    // smoothed output level, 0..1
    float flare = 0.0f;     // strength of the last transient, 0..1
    float flareAge = 12.0f; // seconds since it, at most 12
    float mix = 0.0f;       // the slot's mix, 0..1
    int quality = 0;        // 0 not animating, 1 reduced, 2 or more full
};

// Light energy E = (0.62 output + 0.38 input) * sqrt(mix); 0 when not finite.
float fxLightEnergy(const FxResponseLight& light) noexcept;

// The accent with its saturation times 1.18, then 8 % towards white.
juce::Colour fxLightInk(juce::Colour colour);

// The strokes of a light trace: widths and alphas (times the colour's
// alpha) of the wide glow, the mate glow and the core; glowWidth is 0 when
// the wide glow is left out (quality 1).
struct FxTraceStrokes
{
    float glowWidth = 0.0f, glowAlpha = 0.0f;
    float mateWidth = 0.0f, mateAlpha = 0.0f;
    float coreWidth = 0.0f;
    float highlightMix = 0.0f; // base mixed this far towards white
    float fillAlpha = 0.0f;
};
FxTraceStrokes fxTraceStrokes(const FxResponseLight& light, float thickness) noexcept;

// What the haze draws besides its bands: layer count, the flare's intensity
// (0 when no flare) and the number of motes.
struct FxHazeLights
{
    int layers = 5;
    float flareIntensity = 0.0f;
    int motes = 0;
};
FxHazeLights fxHazeLights(const FxResponseLight& light) noexcept;

// A soft spot of light: intensity is limited to 0..1 (0 invisible).
void fxFlare(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float intensity);

// A curve stroked with glow (two soft strokes unless quality is 1, then a
// core with a highlight towards the middle of the area) and, with fill, a
// soft fill from the curve down to the area's bottom.
void paintFxLightTrace(juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> area, juce::Colour colour,
                       juce::Colour companion, const FxResponseLight& light, float thickness, bool fill);

// The animated backdrop: a rounded well and layers of soft bands; density
// (about 0..1) thickens the bands, focus (0..1) is where they are widest.
void paintFxHaze(juce::Graphics& g, juce::Rectangle<float> area, const Tembra3Palette& palette, juce::Colour first,
                 juce::Colour second, const FxResponseLight& light, float density, float focus);

namespace fxpicture
{
// Fractional part that keeps the sign of its argument (x - trunc(x)).
inline float signedFraction(float x) noexcept
{
    return x - std::trunc(x);
}
// x - floor(x), always 0..1.
inline float wrap(float x) noexcept
{
    return x - std::floor(x);
}
// A non-finite value reads as 0.
inline float finiteOr0(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}
} // namespace fxpicture
} // namespace tembra::ui
