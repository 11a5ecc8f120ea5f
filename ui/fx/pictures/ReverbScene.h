// The Space reverb's picture: the room (or plate, spring, rings) drawn from
// the mode, the reflections, the three decay bands with the pre-delay, and
// the readouts, lit by the performance panel's light. Message thread.
#pragma once

#include "ui/fx/pictures/FxLightPainting.h"

namespace tembra::ui
{
// The reverb values the picture shows, filled by the performance panel.
struct ReverbSceneState
{
    int mode = 0;            // 0 Room .. 11 Distorted; drawn clamped to 0..11
    bool freeze = false;
    float decay = 2.0f;      // seconds
    float size = 0.5f;       // 0..1
    float damping = 0.5f;    // 0..1, 1 darkest
    float dampingFrequency = 8000.0f; // Hz
    float diffusion = 0.5f;  // 0..1
    float width = 1.0f;      // 0..1
    float preDelay = 0.0f;   // ms
    float lowCut = 20.0f;    // Hz
    float duck = 0.0f;       // 0..1
    float mix = 0.3f;        // 0..1
};

// The scene's time axis: span in seconds (whole 5 s steps, at least 6) and
// the pre-delay's share of it (at most 0.3).
struct ReverbTailAxis
{
    float span = 6.0f;
    float preDelayShare = 0.0f;
};
ReverbTailAxis reverbTailAxis(const ReverbSceneState& state) noexcept;

// Level 0..1 of decay band 0..2 at X (0..1 along the axis).
float reverbTailLevel(const ReverbSceneState& state, int band, float x) noexcept;

// The mode drawn: clamped to 0..11 (non-finite values never reach here).
int reverbSceneMode(int mode) noexcept;

// Name of a mode as the title shows it ("ROOM" .. "DISTORTED").
const char* reverbSceneModeName(int mode) noexcept;

// The whole picture, titles and readouts included.
void paintReverbScene(juce::Graphics& g, juce::Rectangle<float> area, const Tembra3Palette& palette,
                      const ReverbSceneState& state, const FxResponseLight& light);
} // namespace tembra::ui
