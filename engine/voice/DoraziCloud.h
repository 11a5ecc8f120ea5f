// One grain cloud of a voice: up to eight short grains read from the
// oscillator's wavetable (or its instrument playback) around the oscillator's
// pitch and position, scattered in pitch, pan and position. A voice owns four,
// one per oscillator, and crossfades each oscillator's bus into its cloud by
// "doraziAmount".
//
// The voice sets rate, grain count and settings in its quality set-up and
// intake and seeds each cloud per note. The grain renderer fills process();
// until a grain is started the cloud is silent.
#pragma once

#include "engine/oscillators/WavetableBank.h"

#include <array>
#include <cstdint>

namespace tembra
{
class DoraziCloud
{
public:
    static constexpr int maxGrains = 8;
    static constexpr std::uint32_t resetSeed = 0x4E454255u;

    struct Grain
    {
        double phase = 0.0;     // read phase in the wavetable cycle, 0..1
        double life = 1.0;      // 0..1; 1 or more: expired
        double lifeStep = 0.0;
        double pitchRatio = 1.0;
        double phaseStep = 0.0;
        float position = 0.0f;
        float panLeft = 0.70710677f;
        float panRight = 0.70710677f;
        float level = 0.0f;
    };

    // [audio] Rate and the grain count of the voice quality (4, 6 or 8).
    void configure(double sampleRate, int grains) noexcept;
    // [audio] Settings as the voice clamps them.
    void setSettings(float amount, float sizeMs, float spread, float travel) noexcept;
    // [audio] Clears the grains and the per-note state; keeps rate and settings.
    void clear(std::uint32_t newSeed) noexcept;

    // [audio] Wavetable mode: one stereo sample around the oscillator's
    // frequency, position (0..1) and pan (-1..1).
    void process(const WavetableBank& bank, double frequency, float position, float pan, float& left,
                 float& right) noexcept;

    // Settings
    float amount = 0.0f;
    float sizeMs = 80.0f;
    float spread = 0.65f;
    float travel = 0.35f;
    double sampleRate = 44100.0;
    std::int32_t grainCount = 6;
    float outputGain = 1.0f;
    // Per-note state
    std::array<Grain, maxGrains> grains {};
    double lastFrequency = -1.0;
    std::uint32_t seed = resetSeed;
    std::int32_t cursor = -1;
    bool ready = false;
    bool instrumentReady = false;
};
} // namespace tembra
