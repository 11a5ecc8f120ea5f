// Vector dynamics (FX type 40): a three-band dynamics processor. Two
// fourth-order Linkwitz-Riley crossovers split the input; each band has a
// power or level detector, a two-threshold gain computer (upward or downward
// action below the lower threshold, compression above the upper one), a
// smoothed gain and a make-up gain; the sum passes a 12 Hz DC blocker.
#pragma once

#include "engine/filters/ParametricSection.h"

#include <array>

namespace tembra
{
class VectorDynamics
{
public:
    // [message] Rate (at least 8000), DC blocker, crossovers redesigned at the next set; cleared.
    void prepare(double sampleRate) noexcept;
    // [audio] States and envelopes 0, smoothed gains 40 dB, first-sample flag set.
    void reset() noexcept;
    // [audio] Mapped controls (0..15 main, 16..31 detail values).
    void set(const std::array<float, 32>& controls) noexcept;
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;

    // Written by the slot before set(): mode 1 ("Level Detector") and the
    // record's below-expansion bits (bit b inverts band b's upward action).
    bool levelDetector = false;
    int directionMask = 0;

    // Gain reduction of the last sample (dB, >= 0).
    float reduction() const noexcept { return reductionDb; }
    // Inspection (tests).
    double bandLevelDb(int band) const noexcept;
    double bandTargetDb(int band, double levelDb) const noexcept;
    double smoothedGainDb(int band) const noexcept { return bands[static_cast<std::size_t>(band) % 3].gain; }
    float lowCrossover() const noexcept { return cachedLow; }
    float highCrossover() const noexcept { return cachedHigh; }

private:
    struct Band
    {
        double lower = -24.0, upper = -6.0, up = 0.0, slope = 0.0, makeUp = 0.0;
        double attack = 0.0, release = 0.0, recovery = 0.0;
        double envelope = 0.0, gain = 40.0;
    };

    double sampleRate = 48000.0;
    std::array<ParametricSection, 8> sections;
    std::array<Band, 3> bands;
    std::array<double, 2> dcIn {}, dcOut {};
    double dcB = 1.0, dcA = 0.0;
    float cachedLow = 0.0f, cachedHigh = 0.0f;
    double gainAttack = 0.0, amount = 1.0, inputGain = 1.0, outputGain = 1.0, maxBoost = 40.0, maxCut = 40.0;
    float reductionDb = 0.0f;
    bool firstSample = true;
};
} // namespace tembra
