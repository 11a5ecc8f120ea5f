// One grain cloud of a voice: up to eight short grains read from an
// oscillator's wavetable (or from its instrument's playing voices) around the
// oscillator's pitch and table position, each with its own random start
// phase, length (+-18 %), pitch (up to +-0.7 semitone), pan and position
// scatter, under a smooth window 16 (life (1 - life))^2. A voice owns four, one
// per oscillator, and crossfades each oscillator's bus into its cloud by
// "doraziAmount".
//
// Grains start evenly staggered in life, so their windows overlap smoothly
// from the first sample; in wavetable mode the sum is scaled by
// 1 / sqrt(grains x 0.40635) (0.40635 is the mean square of the window) so the
// cloud sounds about as loud as the oscillator, in instrument mode it is
// divided by the sum of the windows.
//
// The voice sets rate and grain count (4, 6 or 8 by quality) in its quality
// set-up, the settings at intake and seeds each cloud per note; randomness is
// the voice noise's LCG, so a cloud replays exactly for the same seed.
// Audio thread only; nothing allocates.
#pragma once

#include "engine/oscillators/SamplePlaybackData.h"
#include "engine/oscillators/WavetableBank.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace tembra
{
class DoraziCloud
{
public:
    static constexpr int maxGrains = 8;
    static constexpr std::uint32_t resetSeed = 0x4E454255u;
    static constexpr float panLaw = 0.70710677f;

    struct Grain
    {
        double phase = 0.0;       // read phase in the wavetable cycle, 0..1
        double life = 1.0;        // 0..1; 1 or more: expired
        double lifeStep = 0.0;
        double pitchRatio = 1.0;
        double phaseStep = 0.0;   // wavetable mode
        double readOffset = 0.0;  // instrument mode, samples
        double readDrift = 0.0;   // instrument mode, samples per unit of life
        float positionOffset = 0.0f;
        float positionDrift = 0.0f;
        float pan = 0.0f;         // -1..1
        std::int32_t mipLevel = 0;
    };

    // [audio] Rate and the grain count of the voice quality (4, 6 or 8).
    void configure(double sampleRate, int grains) noexcept;
    // [audio] Settings: size clamped to 15..250 ms, spread and travel to 0..1.
    void setSettings(float amount, float sizeMs, float spread, float travel) noexcept;
    // [audio] New seed; the grains start afresh on the next call.
    void clear(std::uint32_t newSeed) noexcept;

    // [audio] Wavetable mode: one stereo sample around the oscillator's
    // frequency (Hz), table position (0..1) and pan (-1..1); sets left and right.
    void process(const WavetableBank& bank, double frequency, float position, float pan, float& left,
                 float& right) noexcept;

    // [audio] Wavetable mode over n samples at one frequency and pan: the same
    // samples as n process calls, at positions[i] (or position when positions
    // is null). The grains step side by side where the processor offers AVX2.
    void processRun(const WavetableBank& bank, double frequency, const float* positions, float position,
                    float pan, float* left, float* right, int n) noexcept;

    // [audio] Instrument mode over an instrument playback that offers
    //   bool hasActiveInstrumentVoice() const and
    //   void readInstrumentGrain(const SamplePlaybackData&, double offset, float& l, float& r) const
    // (each active voice read at its position plus offset x its rate). Silent,
    // and nothing advances, while no instrument voice plays.
    template <typename Playback>
    void processInstrument(const SamplePlaybackData& data, const Playback& playback, float pan, float& left,
                           float& right) noexcept
    {
        left = right = 0.0f;
        if (!playback.hasActiveInstrumentVoice())
            return;
        if (!instrumentReady)
            initialise(true, 1.0);
        float windows = 0.0f;
        for (int j = 0; j < grainCount; ++j)
        {
            Grain& g = grains[static_cast<std::size_t>(j)];
            if (g.life >= 1.0)
                startGrain(g, true, 1.0, 0.0);
            float l = 0.0f, r = 0.0f;
            playback.readInstrumentGrain(data, g.life * g.readDrift + g.readOffset, l, r);
            const float w = window(g.life);
            const float f = grainPan(pan, g.pan);
            left += w * l * (1.0f - f) * panLaw;
            right += w * r * (1.0f + f) * panLaw;
            windows += w;
            g.life += g.lifeStep;
        }
        const float divisor = windows > 1.0f ? windows : 1.0f;
        left /= divisor;
        right /= divisor;
    }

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
    bool ready = false;
    bool instrumentReady = false;
    std::int32_t cursor = -1; // kept for the voice's reset; grains are visited in order

private:
    float nextUniform() noexcept
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
    }
    static float window(double life) noexcept
    {
        const double x = life * (1.0 - life);
        return static_cast<float>(16.0 * x * x);
    }
    static float grainPan(float pan, float grain) noexcept
    {
        const float f = (std::isfinite(pan) ? pan : 0.0f) + grain;
        return f < -1.0f ? -1.0f : (f > 1.0f ? 1.0f : f);
    }
    void startGrain(Grain& g, bool instrument, double frequency, double life) noexcept;
    void tuneGrain(Grain& g, double frequency) const noexcept;
    void initialise(bool instrument, double frequency) noexcept;
    double clampedFrequency(double frequency) const noexcept;
    // The clamped frequency, the cloud set up and its grains tuned for it.
    double readyAt(double frequency) noexcept;
    void runLanes(const WavetableBank& bank, double frequency, const float* positions, float position, float pan,
                  float* left, float* right, int n) noexcept;
    template <int Groups>
    void runLanesOf(const WavetableBank& bank, double frequency, const float* positions, float position, float pan,
                    float* left, float* right, int n) noexcept;
};
} // namespace tembra
