// SpectrumTableCore: the wave circuit of the Spectrum synthesis core. One
// wavetable read with an internal modulator (or an external input), noise,
// linear or exponential FM or AM, phase modulation, phase shaping, a
// pulse-width bend, frame snapping, a folder (with an asymmetric sine fold),
// a level mix, optional gain smoothing, AC coupling, hard sync of the
// carrier to the modulator and a DC cut. Unlike the Classic core's circuit
// it caches its gains, ratios and table level and recomputes them only when
// their controls or the pitch change.
#pragma once

#include "engine/oscillators/WavetableBank.h"
#include "engine/oscillators/sources/WaveCircuitSteps.h"

#include <array>
#include <cstdint>

namespace tembra
{
// The asymmetric fold law: only negative samples fold; fold 0 returns x.
float spectrumAsymmetricSineFold(float x, float fold) noexcept;

class SpectrumTableCore
{
public:
    using Controls = std::array<float, 40>;

    struct Options
    {
        bool gainSmoothing = false;
        bool syncToModulator = false;
        bool acCoupling = false;
        bool asymmetricFold = false;
    };

    void prepare(double sampleRate, const WavetableBank* bank) noexcept;
    void updateCoefficients(const Controls& controls, bool force) noexcept;
    void updatePitchRatios() noexcept;
    // Note start; returns the carrier phase the oscillator takes.
    double startNote(const Controls& controls, float externalInput, int note, double noteHz, double phase,
                     bool retrigger, std::uint32_t identity) noexcept;
    // Per-sample hand-over of the options, input, note and phase.
    void handOver(const Options& options, float externalInput, int note, double noteHz, double phase) noexcept;
    // Reset: phases at `phase`, noise seeded from the identity.
    void reset(double phase, std::uint32_t identity) noexcept;
    float process(float position, double phaseModulation) noexcept;
    // n samples of handOver then process at one position, as the oscillator
    // renders them: the first hand-over takes `phase`, each later one the
    // carrier phase the sample before left.
    void render(const Options& options, float externalInput, int note, double noteHz, double phase, float position,
                double phaseModulation, float* out, int n) noexcept;

    const Controls& controls() const noexcept { return controls_; }
    double carrierPhase() const noexcept { return carrierPhase_; }
    double modulatorPhase() const noexcept { return modPhase_; }
    bool wrapped() const noexcept { return wrapped_; }
    float preMixOutput() const noexcept { return preMixOutput_; }
    float output() const noexcept { return output_; }
    double carrierHz() const noexcept { return carrierHz_; }

private:
    void trackNote(int note, double noteHz) noexcept;
    // A run's samples after its first hand-over: the later ones change nothing but the phase's wrap.
    void renderHeld(float position, double phaseModulation, float* out, int n) noexcept;
    void renderHeldWide(float position, double phaseModulation, float* out, int n) noexcept;
    [[gnu::always_inline]] inline void heldSamples(float position, double phaseModulation, float* out, int n) noexcept;
    [[gnu::always_inline]] inline float step(float position, double phaseModulation) noexcept;
    [[gnu::always_inline]] inline void handOverStep(const Options& options, float externalInput, int note,
                                                    double noteHz, double phase) noexcept;

    const WavetableBank* bank_ = nullptr;
    Controls controls_ {};
    double sampleRate_ = 48000.0;
    double baseFrequency_ = 440.0;
    double carrierPhase_ = 0.0, modPhase_ = 0.0;
    double dcCutCoefficient_ = 1.0;
    int noteNumber_ = -1;
    float externalInput_ = 0.0f;
    float preMixOutput_ = 0.0f, output_ = 0.0f;
    int modType_ = 0, modWave_ = 0;
    int level_ = 0;
    double pitchRatio_ = 1.0;
    double modRatioOrHz_ = 1.0;
    double carrierHz_ = 440.0;
    double modIncrement_ = 0.0;
    double linearFmHz_ = 0.0;
    bool modFixed_ = false;
    bool pitchDirty_ = true, ratiosDirty_ = true;
    std::array<float, 4> gainTargets_ {}; // source, noise, modulator, mixer
    std::array<float, 4> gains_ {};       // smoothed
    float noiseModAmount_ = 0.0f;
    Options options_ {};
    float gainSmoothingCoefficient_ = 0.0f;
    bool wrapped_ = false;
    float cachedDcCut_ = -1.0f;
    double acCoefficient_ = 0.0;
    double acPreviousInput_ = 0.0, acState_ = 0.0;
    waveCircuit::Noise noise_ {};
    float noiseLowPassCoefficient_ = 0.0f, noiseLowPassGain_ = 1.0f;
    waveCircuit::DcCut dcCut_ {};
};
} // namespace tembra
