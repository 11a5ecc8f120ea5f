// SpectrumPartialCore: the partial designer of the Spectrum core, up to 512
// sine partials whose frequencies, levels and stereo positions follow the
// 38 partial-structure controls, with its own pitch tracking and modulator
// and the options clean modulator edges, cluster tail, amplitude smoothing,
// linear split panning, centred motion and additive window gain. Amplitudes
// and pans are refreshed every 32 samples; the per-sample loop is one ratio,
// one table sine and two multiply-adds per partial.
//
// The oscillator's own partial structure (Oscillator::processPartialStructure)
// runs the same laws through the functions below on the oscillator's state.
#pragma once

#include "engine/oscillators/sources/PartialLaw.h"

#include <array>
#include <cstdint>

namespace tembra
{
namespace partialLaw
{
// The arrays one renderer keeps per partial.
struct PartialArrays
{
    double* phases;
    float* amplitudes;
    float* midGains;
    float* sideGains;
};

// What one sample's partial ratios depend on.
struct RatioFrame
{
    const float* controls;
    double modulator; // B
    double spread;    // v = 4000 / carrier Hz
    bool clusterTail;
};
double partialRatio(const RatioFrame& frame, int i) noexcept;

// Imaging inputs of a refresh.
struct Imaging
{
    double seconds = 0.0;
    bool centredMotion = false;
    bool linearSplit = false;
    std::uint32_t seed = 0;
    std::uint32_t walkStep = 0;
    double walkFraction = 0.0;
    double periodicPhase = 0.0;
};

// Refreshes amplitudes and gains of partials 0..count-1.
void refreshPartials(const RatioFrame& frame, double increment, int count, AmplitudeOptions options,
                     const Imaging& imaging, PartialArrays arrays) noexcept;

// Level gain of SOURCE LEVEL and MIXER LEVEL (0 unless both are above 1e-6).
float structureGain(const float* controls) noexcept;
// Modulator value at phase w with edge correction u (0: none).
double modulatorWave(int wave, double w, double u) noexcept;
} // namespace partialLaw

class SpectrumPartialCore
{
public:
    using Controls = std::array<float, 38>;
    struct Options
    {
        bool clusterTail = false;
        bool smoothPartials = false;
        bool linearSplit = false;
        bool cleanEdges = false;
        bool centredMotion = false;
        bool additiveWindowGain = false;
        bool windowAfterProfile = false;
    };

    SpectrumPartialCore() noexcept;
    void prepare(double sampleRate) noexcept;
    void restart(double phase, std::uint32_t identity) noexcept;
    void set(const Controls& controls, int note, double phase, const Options& options) noexcept;
    float process(double readPhase, double increment) noexcept;

    float sideOutput() const noexcept { return sideOutput_; }
    float amplitude(int i) const noexcept { return amplitudes_[static_cast<std::size_t>(i & 511)]; }
    float midGain(int i) const noexcept { return midGains_[static_cast<std::size_t>(i & 511)]; }
    float sideGain(int i) const noexcept { return sideGains_[static_cast<std::size_t>(i & 511)]; }
    double partialPhase(int i) const noexcept { return phases_[static_cast<std::size_t>(i & 511)]; }
    int activeCount() const noexcept { return activeCount_; }

private:
    Controls controls_ {};
    float outputGain_ = 1.0f;
    double sampleRate_ = 48000.0;
    double phaseReference_ = 0.0;
    double modPhase_ = 0.0;
    double elapsedSeconds_ = 0.0;
    double walkFraction_ = 0.0;
    double periodicPhase_ = 0.0;
    std::uint32_t seed_ = 0;
    std::uint32_t walkStep_ = 0;
    int noteNumber_ = -1;
    int refreshCountdown_ = 0;
    int activeCount_ = 0;
    float normalisation_ = 1.0f;
    float sideOutput_ = 0.0f;
    Options options_ {};
    bool smoothingPrimed_ = false;
    float amplitudeSmoothing_ = 0.0f;
    std::array<double, partialLaw::maxPartials> phases_ {};
    std::array<float, partialLaw::maxPartials> amplitudes_ {};
    std::array<float, partialLaw::maxPartials> midGains_ {};
    std::array<float, partialLaw::maxPartials> sideGains_ {};
    std::array<float, partialLaw::maxPartials> smoothedAmplitudes_ {};
};
} // namespace tembra
