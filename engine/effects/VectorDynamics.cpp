// Vector dynamics: crossovers, detectors and gain computers.
#include "engine/effects/VectorDynamics.h"

#include "engine/core/DspFlush.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
double finiteOr(float x, double fallback) noexcept
{
    return isFiniteValue(x) ? static_cast<double>(x) : fallback;
}

// Per band: fallbacks of below, above, up, ratio, gain; detector attack, release, recovery.
constexpr double bandFallbacks[5] = {-24.0, -6.0, 0.0, 1.0, 0.0};
constexpr double timeFallbacks[3] = {3.0, 5.0, 20.0};
} // namespace

void VectorDynamics::prepare(double rate) noexcept
{
    sampleRate = std::max(isFiniteValue(rate) ? rate : 48000.0, 8000.0);
    // set() never yields a split below 20 Hz, so 0 cannot match and the next call redesigns all
    // eight sections.
    cachedLow = cachedHigh = 0.0f;
    // This is a first-order high-pass by the bilinear transform, with the tangent prewarping the
    // 12 Hz corner. At 48000 Hz, dcB is about 0.99921 and dcA about 0.99843.
    const double t = std::tan(12.0 * 3.141592653589793 / sampleRate);
    dcB = 1.0 / (1.0 + t);
    dcA = (1.0 - t) / (1.0 + t);
    reset();
}

void VectorDynamics::reset() noexcept
{
    for (auto& s : sections)
        s.z1 = s.z2 = {};
    for (auto& b : bands)
    {
        b.envelope = 0.0;
        // Starting high means that a lower target is approached at the fast gain attack rather
        // than the slower recovery.
        b.gain = 40.0;
    }
    dcIn = {};
    dcOut = {};
    reductionDb = 0.0f;
    firstSample = true;
}

void VectorDynamics::set(const std::array<float, 32>& c) noexcept
{
    const double low = std::clamp(finiteOr(c[16], 128.0), 20.0, 0.1 * sampleRate);
    // The upper split stays at least 1.2 times the lower one. At 48000 Hz, requests of 5000 and
    // 2500 Hz become 4800 and 5760 Hz. As the lower split ends at 0.1 of the rate, the 0.4 limit
    // never breaks this spacing.
    const double high = std::min(std::max(finiteOr(c[17], 2500.0), 1.2 * low), 0.4 * sampleRate);
    if (static_cast<float>(low) != cachedLow || static_cast<float>(high) != cachedHigh)
    {
        cachedLow = static_cast<float>(low);
        cachedHigh = static_cast<float>(high);
        for (std::size_t i = 0; i < 8; ++i)
        {
            // Sections work in pairs: 0-1 low-pass and 2-3 high-pass at the lower split, 4-5
            // low-pass and 6-7 high-pass at the upper one. Two cascaded Butterworth sections make
            // one fourth-order Linkwitz-Riley slope, and process() relies on this order.
            const bool lowPass = i == 0 || i == 1 || i == 4 || i == 5;
            sections[i].set(sampleRate, lowPass ? ParametricSection::lowPass : ParametricSection::highPass,
                            i < 4 ? cachedLow : cachedHigh, 0.0f, 0.70710677f);
        }
    }

    // One-pole smoothing factor for a time constant in milliseconds: 5 ms at 48000 Hz is 240
    // samples, giving about 0.99584. The tiny minimum avoids a division by zero.
    const auto coefficient = [this](double ms, double top) {
        return std::exp(-1.0 / (sampleRate * 0.001 * std::clamp(ms, 0.0001, top)));
    };
    for (std::size_t b = 0; b < 3; ++b)
    {
        Band& band = bands[b];
        double v[5];
        for (std::size_t k = 0; k < 5; ++k)
            v[k] = finiteOr(c[5 * b + k], bandFallbacks[k]);
        band.lower = std::clamp(v[0], -100.0, 40.0);
        // An upper threshold below the lower one is raised to meet it, so the two regions of the
        // gain computer cannot overlap.
        band.upper = std::max(band.lower, std::clamp(v[1], -100.0, 40.0));
        band.up = std::clamp(v[2], 0.0, 100.0) * 0.01;
        // A negative factor turns the boost below the lower threshold into a cut, which is
        // downward expansion.
        if ((directionMask >> b) & 1)
            band.up = -band.up;
        // Ratio 4 gives a slope of 0.75, meaning 0.75 dB of cut per dB above the threshold. Ratios
        // below 1 give no action.
        band.slope = v[3] < 1.0 ? 0.0 : 1.0 - 1.0 / std::min(v[3], 1000.0);
        band.makeUp = std::clamp(v[4], -48.0, 48.0);
        band.attack = coefficient(finiteOr(c[18 + 3 * b], timeFallbacks[0]), 3000.0);
        band.release = coefficient(finiteOr(c[19 + 3 * b], timeFallbacks[1]), 3000.0);
        band.recovery = coefficient(finiteOr(c[20 + 3 * b], timeFallbacks[2]), 3000.0);
    }
    gainAttack = coefficient(finiteOr(c[27], 0.01), 1000.0);
    amount = std::clamp(finiteOr(c[15], 100.0), 0.0, 100.0) * 0.01;
    inputGain = std::pow(10.0, std::clamp(finiteOr(c[28], 0.0), -48.0, 48.0) / 20.0);
    outputGain = std::pow(10.0, std::clamp(finiteOr(c[29], 0.0), -48.0, 48.0) / 20.0);
    maxBoost = std::clamp(finiteOr(c[30], 40.0), 0.0, 60.0);
    maxCut = std::clamp(finiteOr(c[31], 40.0), 0.0, 60.0);
}

double VectorDynamics::bandLevelDb(int band) const noexcept
{
    const double e = bands[static_cast<std::size_t>(band) % 3].envelope;
    // The envelope holds half the channel sum. Level mode reads it as the mean magnitude, while
    // power mode doubles it back to L² + R², so 1.0 on both channels reads 0 dB or about +3 dB.
    // The floor keeps the logarithm finite in silence.
    return levelDetector ? 20.0 * std::log10(std::max(e, 1.0e-35)) : 10.0 * std::log10(std::max(2.0 * e, 1.0e-35));
}

double VectorDynamics::bandTargetDb(int band, double level) const noexcept
{
    const Band& b = bands[static_cast<std::size_t>(band) % 3];
    double target = 0.0;
    // With lower at -24 dB and up at 0.5, a level of -36 dB asks for +6 dB. With upper at -6 dB
    // and slope 0.75, a level of +2 dB asks for -6 dB. Levels in between ask for 0.
    if (level < b.lower)
        target = (b.lower - level) * b.up;
    else if (level > b.upper)
        target = (b.upper - level) * b.slope;
    // Near silence the distance to the lower threshold can be hundreds of dB, so this limit sets
    // the boost there.
    return std::clamp(target, -maxCut, maxBoost);
}

void VectorDynamics::process(float& left, float& right) noexcept
{
    float split[2][3];
    const float inputs[2] = {left, right};
    for (int c = 0; c < 2; ++c)
    {
        const float x = flush(inputs[c]) * static_cast<float>(inputGain);
        split[c][0] = sections[1].process(sections[0].process(x, c), c);
        // The middle and high bands are both taken from this remainder above the lower split.
        const float rest = sections[3].process(sections[2].process(x, c), c);
        split[c][1] = sections[5].process(sections[4].process(rest, c), c);
        split[c][2] = sections[7].process(sections[6].process(rest, c), c);
    }

    double factor[3];
    double reductionMax = 0.0;
    for (int b = 0; b < 3; ++b)
    {
        Band& band = bands[static_cast<std::size_t>(b)];
        const double l = split[0][b], r = split[1][b];
        const double d = levelDetector ? std::fabs(l) + std::fabs(r) : l * l + r * r;
        const double half = 0.5 * d;
        // A rising detector value uses the attack and a falling one the release. The envelope is
        // updated before the target is computed, so the gain responds to the current sample.
        const double k = half > band.envelope ? band.attack : band.release;
        band.envelope = k * band.envelope + (1.0 - k) * half;
        const double target = bandTargetDb(b, bandLevelDb(b));
        // With an inverted band, the preset 40 dB would open with a burst before the cut takes
        // hold, so the gain starts at its target.
        if (firstSample && directionMask != 0)
            band.gain = target;
        const double g = target < band.gain ? gainAttack : band.recovery;
        band.gain = g * band.gain + (1.0 - g) * target;
        // The amount scales the dynamic gain but not the make-up: -12 dB at amount 0.5 with 3 dB
        // make-up gives -3 dB, a factor of about 0.708.
        factor[b] = std::pow(10.0, (amount * band.gain + band.makeUp) / 20.0);
        // Starting from 0, this keeps the largest cut of the three bands; boosts and make-up gain
        // do not count.
        reductionMax = std::max(reductionMax, -amount * band.gain);
    }
    reductionDb = static_cast<float>(reductionMax);
    firstSample = false;

    float* out[2] = {&left, &right};
    for (std::size_t c = 0; c < 2; ++c)
    {
        const double y = split[c][0] * factor[0] + split[c][1] * factor[1] + split[c][2] * factor[2];
        double o = dcB * (y - dcIn[c]) + dcA * dcOut[c];
        // Written as a negated comparison, the test also catches NaN, so neither a vanishing value
        // nor a NaN enters the feedback state.
        if (!(std::fabs(o) >= 1.0e-30))
            o = 0.0;
        dcIn[c] = y;
        // The state is stored before the output gain, so changing that gain does not disturb the
        // DC blocker.
        dcOut[c] = o;
        // Input, band and output gains together reach some +200 dB: the result
        // keeps the slot's sample rule so a stray setting cannot blow up what follows.
        *out[c] = sanitiseFxSample(flush(static_cast<float>(o * outputGain)));
    }
}
} // namespace tembra
