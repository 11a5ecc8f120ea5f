// Transfer multiband: three Linkwitz-Riley bands whose gains follow a drawn
// curve of band gain (dB) over eight fixed input levels. Each band's level is
// a mean-square follower (10 ms; a full-scale sine reads 0 dB); the gain moves
// towards the curve's value with attack (falling) and release (rising) times.
// With `silentStart` the detector runs at 1 ms, a band that falls silent
// restarts at 0 dB and the gain moves faster (attack x 6, release / 2).
#pragma once

#include "engine/effects/CrossoverBank.h"

#include <array>

namespace tembra
{
class TransferMultiband
{
public:
    using Curves = std::array<std::array<float, 8>, 3>;

    // Input levels of the curve points (dB): 20 log10 of 0.0001, 0.001,
    // 0.003, 0.01, 0.03, 0.1, 0.3 and 1.
    static constexpr std::array<float, 8> transferKnots {-80.0f, -60.0f, -50.457577f, -40.0f,
                                                         -30.457575f, -20.0f, -10.457575f, 0.0f};

    // [message] Rate (8000..384000), detector coefficients, forced crossovers, clear.
    void prepare(double newSampleRate) noexcept;
    // [audio] Splits (low 20..0.1 fs, high 1.2 low..0.4 fs), times and curves;
    // the callers pass validated values.
    void set(float lowHz, float highHz, float attackMs, float releaseMs, const Curves& curves) noexcept;
    // [audio] Sections, detectors and band gains to 0.
    void reset() noexcept;
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;

    float appliedLowHz() const noexcept { return appliedLowMidHz; }
    float appliedHighHz() const noexcept { return appliedMidHighHz; }
    float bandGainDb(int band) const noexcept { return bandGainsDb[static_cast<std::size_t>(band) % 3]; }

    // Written by the owner before every sample.
    bool silentStart = false;

private:
    // Settings
    Curves curves {};
    double sampleRate = 48000.0;
    // Coefficients
    float detectorCoefficient = 0.0f, silentDetectorCoefficient = 0.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float fastAttackCoefficient = 0.0f, slowReleaseCoefficient = 0.0f;
    float appliedLowMidHz = 0.0f, appliedMidHighHz = 0.0f;
    // Audio state
    CrossoverBank crossover;
    std::array<float, 3> powerEnvelopes {};
    std::array<float, 3> bandGainsDb {};
};
} // namespace tembra
