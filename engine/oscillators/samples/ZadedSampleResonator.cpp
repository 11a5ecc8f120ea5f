/*
 * Blends each stereo sample with the output of a bank of tuned band-passes, using one of two
 * circuits. setControls only stores the settings; process compares them with the cached ones,
 * recomputes coefficients when something differs, then runs the chosen circuit on each channel.
 * Both circuits share the settings, the cached keys and the reported band frequencies, but each
 * has its own filter states. The eight-band filters live in raw storage, so construction and
 * copying are written out by hand.
 */
#include "engine/oscillators/samples/ZadedSampleResonator.h"

#include "engine/filters/StateVariableFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <type_traits>

namespace tembra
{
namespace
{
float clean(float x) noexcept
{
    // A single NaN or infinity would stay in a recursive filter's state, so such values become 0,
    // as do subnormals.
    return std::isfinite(x) && std::fpclassify(x) != FP_SUBNORMAL ? x : 0.0f;
}
double flushTiny(double x) noexcept
{
    // Decaying states are cut to zero long before they reach the subnormal range, where arithmetic
    // can be slow.
    return std::abs(x) < 1.0e-28 ? 0.0 : x;
}

// The filters built in the resonator's storage (local, so it inlines).
StateVariableFilter* filtersIn(double* storage) noexcept
{
    // The array's declared type is double, so launder is needed to reach the filter objects
    // created in its bytes.
    return std::launder(reinterpret_cast<StateVariableFilter*>(storage));
}
} // namespace

// The filter storage has no initialiser; the assignment fills all of it, so no filter has to be
// constructed first.
ZadedSampleResonator::ZadedSampleResonator(const ZadedSampleResonator& other) noexcept
{
    *this = other;
}

ZadedSampleResonator& ZadedSampleResonator::operator=(const ZadedSampleResonator& other) noexcept
{
    if (this == &other)
        return *this;
    bands_ = other.bands_;
    // Carries over filter states as well as coefficients, so a copy goes on ringing like its
    // source. A member added to the class must be added to this function too, or copies lose it.
    std::memcpy(filterStorage_.data(), other.filterStorage_.data(), sizeof(filterStorage_));
    bandHz_ = other.bandHz_;
    sixBand_ = other.sixBand_;
    lastSampleRate_ = other.lastSampleRate_;
    lastFrequency_ = other.lastFrequency_;
    mix_ = other.mix_;
    tuneSemitones_ = other.tuneSemitones_;
    resonance_ = other.resonance_;
    inharmonicity_ = other.inharmonicity_;
    cachedTune_ = other.cachedTune_;
    cachedResonance_ = other.cachedResonance_;
    cachedInharmonicity_ = other.cachedInharmonicity_;
    return *this;
}

ZadedSampleResonator::ZadedSampleResonator() noexcept
{
    static_assert(sizeof(StateVariableFilter) == filterBytes && alignof(StateVariableFilter) <= filterAlignment,
                  "the filter storage no longer fits the filter");
    // The first property permits the memcpy copy, the second lets the class go without a
    // destructor.
    static_assert(std::is_trivially_copyable_v<StateVariableFilter>
                  && std::is_trivially_destructible_v<StateVariableFilter>);
    for (std::size_t i = 0; i < filterCount; ++i)
        ::new (static_cast<void*>(reinterpret_cast<unsigned char*>(filterStorage_.data()) + i * filterBytes))
            StateVariableFilter {};
    // A placeholder rate: lastSampleRate_ starts at 0, so the first process call with a nonzero
    // mix prepares the filters again at the real rate and sets them to band-pass.
    for (std::size_t i = 0; i < filterCount; ++i)
        filtersIn(filterStorage_.data())[i].prepare(44100.0);
}

void ZadedSampleResonator::setControls(float mixPercent, float coarse, float resonance, float inharmonicity,
                                       bool sixBand) noexcept
{
    mix_ = std::isfinite(mixPercent) && mixPercent > 0.0f ? std::min(mixPercent, 100.0f) / 100.0f : 0.0f;
    tuneSemitones_ = std::isfinite(coarse) ? std::clamp(coarse, -36.0f, 36.0f) : 0.0f;
    resonance_ = std::isfinite(resonance) ? std::clamp(resonance, 0.0f, 100.0f) / 100.0f : 0.3f;
    inharmonicity_ = std::isfinite(inharmonicity) ? std::clamp(inharmonicity, -100.0f, 100.0f) / 100.0f : 0.0f;
    if (sixBand != sixBand_)
    {
        sixBand_ = sixBand;
        // Forces a recompute, since the coefficients and bandHz_ still belong to the other circuit
        // or to older settings.
        lastFrequency_ = -1.0;
        reset();
    }
}

void ZadedSampleResonator::reset() noexcept
{
    for (std::size_t i = 0; i < filterCount; ++i)
        filtersIn(filterStorage_.data())[i].reset();
    for (auto& channel : bands_)
        for (auto& b : channel)
            b.s1 = b.s2 = 0.0;
}

double ZadedSampleResonator::bandWeight(int k) const noexcept
{
    // Both channels hold equal weights, so the first one answers. Before the first six-band
    // recompute the weight is 0.
    return sixBand_ ? bands_[0][static_cast<std::size_t>(std::clamp(k, 0, 5))].weight : 1.0;
}

void ZadedSampleResonator::recompute(double f, double fs) noexcept
{
    const double f0 = f * std::exp2(static_cast<double>(tuneSemitones_) / 12.0);
    const double limit = 0.45 * fs;
    if (sixBand_)
    {
        // Damping is the reciprocal of Q, which rises exponentially from 1 at resonance 0 to 1000
        // at full; 0.3 gives about 24.6.
        const double k = 1.0 / (999.0 * std::expm1(5.0 * resonance_) / std::expm1(5.0) + 1.0);
        // The exponent runs from 0.25 to 4 and is 1 without inharmonicity. At 0.5 it is 2, which
        // moves harmonic 3 to nine times f0 and leaves the first in place.
        const double p = std::exp2(2.0 * inharmonicity_);
        static constexpr std::array<double, 6> harmonics {1.0, 2.0, 3.0, 4.0, 6.0, 8.0};
        const double w = std::max(p, 1.0);
        for (std::size_t i = 0; i < 6; ++i)
        {
            double fc = f0 * std::pow(harmonics[i], p);
            fc = std::min(fc, limit);
            // Written as a negation so that NaN also becomes 1 Hz. With the upper limit, this
            // keeps the tangent below its pole at half the sample rate.
            if (!(fc >= 1.0))
                fc = 1.0;
            bandHz_[i] = fc;
            const double g = std::tan(std::numbers::pi * fc / fs);
            const double a1 = 1.0 / (1.0 + g * (g + k));
            const double a2 = g * a1;
            const double a3 = g * a2;
            // With p at or below 1, harmonic 1 weighs 1/6 and harmonic 8 weighs 1/48. Upward
            // stretching lowers all six by p.
            const double weight = 1.0 / (6.0 * harmonics[i] * w);
            for (auto& channel : bands_)
            {
                channel[i].a1 = a1;
                channel[i].a2 = a2;
                channel[i].a3 = a3;
                channel[i].weight = weight;
            }
        }
    }
    else
    {
        // Q runs from 0.5 to 50 along a square: resonance 0.3 gives 4.955.
        const float q = 49.5f * resonance_ * resonance_ + 0.5f;
        for (int n = 1; n <= 8; ++n)
        {
            // The stretch grows with n and spares the fundamental: at full inharmonicity band 8
            // sits near 14.7 times f0.
            double fc = n * f0 * std::exp2(inharmonicity_ * (n - 1) / 8.0);
            // The inner max keeps the bounds in order at very low sample rates, as clamp requires.
            fc = std::clamp(fc, 20.0, std::max(limit, 20.0));
            bandHz_[static_cast<std::size_t>(n - 1)] = fc;
            // Slots 0 to 7 serve the left channel and 8 to 15 the right, matching the index in
            // eightBandChannel.
            filtersIn(filterStorage_.data())[n - 1].setCutoffAndQ(static_cast<float>(fc), q);
            filtersIn(filterStorage_.data())[n + 7].setCutoffAndQ(static_cast<float>(fc), q);
        }
    }
    lastFrequency_ = f;
    cachedTune_ = tuneSemitones_;
    cachedResonance_ = resonance_;
    cachedInharmonicity_ = inharmonicity_;
}

float ZadedSampleResonator::sixBandChannel(int channel, float input) noexcept
{
    const double x = clean(input);
    double wet = 0.0;
    for (Band& b : bands_[static_cast<std::size_t>(channel)])
    {
        // Both outputs must be computed from the old s1 and s2 before either state is updated.
        const double bp = b.a1 * b.s1 + b.a2 * (x - b.s2);
        const double lp = b.s2 + b.a2 * b.s1 + b.a3 * (x - b.s2);
        b.s1 = flushTiny(2.0 * bp - b.s1);
        b.s2 = flushTiny(2.0 * lp - b.s2);
        wet += b.weight * bp;
    }
    return clean(static_cast<float>(x + mix_ * (wet - x)));
}

float ZadedSampleResonator::eightBandChannel(int channel, float input) noexcept
{
    const float x = clean(input);
    float sum = 0.0f;
    for (int n = 0; n < 8; ++n)
        sum += clean(filtersIn(filterStorage_.data())[channel * 8 + n].processSample(x));
    return clean(x + mix_ * (0.25f * sum - x));
}

void ZadedSampleResonator::process(float& left, float& right, double frequencyHz, double sampleRate) noexcept
{
    // Returning this early also defers any rate or setting change, and ringing left in the states
    // resumes when the mix is raised again.
    if (mix_ == 0.0f)
        return;
    if (sampleRate != lastSampleRate_)
    {
        lastSampleRate_ = sampleRate;
        // States built up at the old rate do not fit the new coefficients, so the six-band states
        // are cleared here.
        for (auto& channel : bands_)
            for (auto& b : channel)
                b.s1 = b.s2 = 0.0;
        for (std::size_t i = 0; i < filterCount; ++i)
        {
            filtersIn(filterStorage_.data())[i].prepare(sampleRate);
            filtersIn(filterStorage_.data())[i].setMode(FilterMode::bandPass);
        }
        lastFrequency_ = -1.0;
        if (frequencyHz != -1.0)
            recompute(frequencyHz, sampleRate);
    }
    else if (frequencyHz != lastFrequency_ || tuneSemitones_ != cachedTune_ || resonance_ != cachedResonance_
             || inharmonicity_ != cachedInharmonicity_)
        recompute(frequencyHz, sampleRate);
    if (sixBand_)
    {
        left = sixBandChannel(0, left);
        right = sixBandChannel(1, right);
    }
    else
    {
        left = eightBandChannel(0, left);
        right = eightBandChannel(1, right);
    }
}
} // namespace tembra
