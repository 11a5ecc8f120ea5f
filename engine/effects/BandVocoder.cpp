// Band vocoder: band layout at control rate, per-sample analysis and synthesis.
#include "engine/effects/BandVocoder.h"

#include "engine/core/LaneMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tembra
{
namespace
{
constexpr double pi = 3.141592653589793;
// Fills the cached controls after a reset, so that the next set() finds a difference even when its
// mode equals the stored -1.
constexpr float sentinel = -1.0e30f;

inline float sanitised(float x) noexcept
{
    // Tested first because clamp would let NaN through and turn an infinity into 32.
    if (!std::isfinite(x))
        return 0.0f;
    return std::clamp(x, -32.0f, 32.0f);
}

// Zero-delay state-variable band-pass step; returns k x bp.
inline bool sameBits(double a, double b) noexcept
{
    // Bits rather than ==, because +0.0 and -0.0 must count as different here: two filters share
    // their results only while they hold identical bits.
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// Left and right as two lanes; each lane does the scalar arithmetic.
using Lanes = double __attribute__((vector_size(16)));
using FloatLanes = float __attribute__((vector_size(8)));
using FloatMask = std::int32_t __attribute__((vector_size(8)));
using DoubleBits = std::int64_t __attribute__((vector_size(16)));

using lanes::load;
using lanes::store;

inline Lanes magnitude(Lanes x) noexcept
{
    DoubleBits bits;
    std::memcpy(&bits, &x, sizeof(x));
    bits &= DoubleBits {0x7fffffffffffffffll, 0x7fffffffffffffffll};
    std::memcpy(&x, &bits, sizeof(x));
    return x;
}

// Zero-delay state-variable band-pass step of the filter at `lane` (0
// modulator, 2 carrier) on both channels; returns k x bp.
inline Lanes bandPass(Lanes x, double a1, double a2, double a3, double k, std::array<std::array<double, 4>, 2>& s,
                      std::size_t lane) noexcept
{
    const Lanes s0 = load<Lanes>(&s[0][lane]);
    const Lanes s1 = load<Lanes>(&s[1][lane]);
    const Lanes bp = a1 * s0 + a2 * (x - s1);
    const Lanes lp = s1 + a2 * s0 + a3 * (x - s1);
    store(&s[0][lane], 2.0 * bp - s0);
    store(&s[1][lane], 2.0 * lp - s1);
    // Scaling by k brings the peak gain at the centre frequency to 1 whatever the bandwidth.
    return k * bp;
}
} // namespace

void BandVocoder::prepare(double newSampleRate) noexcept
{
    // The floor of 8000 keeps the upper band limit, 0.455 x rate, at 3640 Hz or more, so the
    // clamps in computeBands have ordered bounds.
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 8000.0) : 48000.0;
    reset();
}

void BandVocoder::clearBands() noexcept
{
    for (auto& b : bandStates)
    {
        b.states = {};
        b.envelopes = {};
        b.level = 1.0f;
    }
}

void BandVocoder::reset() noexcept
{
    for (auto& b : bandStates)
        b = Band {};
    clearBands();
    broadband = {};
    sibilanceState = {};
    cached.fill(sentinel);
    mode = -1;
    filtersAgree = false;
}

double BandVocoder::bandCentreHz(int band) const noexcept
{
    return lowEdge * std::exp2(spanOctaves * (band + 0.5) / bands);
}

void BandVocoder::set(const std::array<float, 32>& c, int newMode) noexcept
{
    if (newMode == mode && std::equal(c.begin(), c.end(), cached.begin()))
        return;

    // The carrier states went stale while only the modulator filters ran, so they are brought up
    // to date before any coefficient changes. The envelopes need no copy, as runBands updates all
    // four in both variants.
    if (filtersAgree)
    {
        for (auto& b : bandStates)
        {
            for (auto& s : b.states)
            {
                s[2] = s[0];
                s[3] = s[1];
            }
        }
        filtersAgree = false;
    }

    // Rounds to a multiple of 4 in 4..40: 22 / 4 = 5.5 rounds to 6 and gives 24 bands; a
    // non-finite control gives 20.
    const float bandsValue = std::isfinite(c[6]) ? c[6] : 20.0f;
    const auto n = static_cast<std::int32_t>(4 * std::clamp(static_cast<int>(std::round(bandsValue / 4.0f)), 1, 10));
    bool recompute = newMode != mode;
    if (n != bands)
    {
        // With another count each index stands for another frequency, so the old states and
        // envelopes would belong to the wrong band.
        clearBands();
        recompute = true;
    }
    // These are the controls computeBands reads besides the band count. One newly used there must
    // join this list, or its changes would not reach the filters.
    for (const std::size_t i : {0u, 1u, 3u, 7u, 8u})
        recompute = recompute || c[i] != cached[i];
    bands = n;
    mode = std::clamp(newMode, 0, 2);

    const double fs = sampleRate;
    const double decay = std::isfinite(c[2]) ? std::max(static_cast<double>(c[2]), 0.1) : 100.0;
    // One-pole step for a time constant in milliseconds: 100 ms at 48000 Hz gives 1 -
    // exp(-1/4800), about 0.00021.
    release = static_cast<float>(1.0 - std::exp(-1000.0 / (fs * decay)));
    const double attackMs = mode == static_cast<int>(Mode::vintage) ? 4.0 : 1.0;
    attack = static_cast<float>(1.0 - std::exp(-1000.0 / (attackMs * fs)));
    carrierCoefficient = static_cast<float>(1.0 - std::exp(-1000.0 / (14.0 * fs)));
    sibilanceCoefficient = static_cast<float>(1.0 - std::exp(-2.0 * pi * 4200.0 / fs));
    // The negated test also sends NaN to 0. Above 0 the control maps to decibels: 50 gives 0.72 x
    // 50 - 80 = -44 dB, a threshold of about 0.0063.
    gateThreshold = !(c[4] > 0.0f) ? 0.0f : static_cast<float>(std::pow(10.0, (0.72 * c[4] - 80.0) / 20.0));
    sibilanceGain = std::isfinite(c[5]) ? c[5] / 100.0f : 0.0f;
    carrierEnhance = c[9] >= 0.5f;
    source = std::clamp(static_cast<int>(std::round(std::isfinite(c[10]) ? c[10] : 0.0f)), 0, 2);
    cached = c;

    if (recompute)
        computeBands(c);
    // Decided last, since it compares the coefficients just computed and the states just copied.
    // Once the filters have differed, for instance through a formant shift, the shared path
    // returns only when all bits match again.
    filtersAgree = filtersAgreeNow();
}

bool BandVocoder::filtersAgreeNow() const noexcept
{
    // An auxiliary modulator feeds the two filters different input, so bits that are equal now
    // would not stay equal.
    if (source != 0)
        return false;
    for (int j = 0; j < bands; ++j)
    {
        const Band& b = bandStates[static_cast<std::size_t>(j)];
        if (!sameBits(b.ma1, b.ca1) || !sameBits(b.ma2, b.ca2) || !sameBits(b.ma3, b.ca3) || !sameBits(b.mk, b.ck))
            return false;
        for (const auto& s : b.states)
            for (std::size_t ch = 0; ch < 2; ++ch)
                if (!sameBits(s[ch], s[2 + ch]))
                    return false;
    }
    return true;
}

void BandVocoder::computeBands(const std::array<float, 32>& c) noexcept
{
    const double fs = sampleRate;
    const auto finite = [](float v, double fallback) { return std::isfinite(v) ? static_cast<double>(v) : fallback; };
    const double fmax = 0.455 * fs;
    // The high edge ends up at least 5 % above the low one, so span is positive, and no centre
    // reaches the tangent's pole at half the rate.
    const double fl = std::clamp(finite(c[7], 20.0), 20.0, fmax / 1.05);
    const double fh = std::clamp(finite(c[8], 20000.0), 1.05 * fl, fmax);
    const double span = std::log2(fh / fl);
    const double bandwidth = finite(c[0], 100.0);
    const double b = std::clamp(bandwidth / 100.0, 0.1, 4.0);
    // Turns the band width in octaves into filter damping. 20 bands over 20 to 20000 Hz at 100 %
    // are 0.498 octaves wide, giving k = 2 sinh(0.173) = 0.347.
    const double k = std::clamp(2.0 * std::sinh(std::log(2.0) / 2.0 * b * span / bands), 0.025, 2.0);
    const double r = std::exp2(finite(c[1], 0.0) / 12.0);
    makeup = static_cast<float>(std::min(0.82 / std::max(bandwidth / 100.0, 0.3), 2.0));
    const double tilt = finite(c[3], 0.0);
    lowEdge = fl;
    spanOctaves = span;

    for (int j = 0; j < bands; ++j)
    {
        Band& band = bandStates[static_cast<std::size_t>(j)];
        const double f = fl * std::exp2(span * (j + 0.5) / bands);
        const double gm = std::tan(pi * f / fs);
        band.ma1 = 1.0 / (1.0 + gm * (gm + k));
        band.ma2 = gm * band.ma1;
        band.ma3 = gm * band.ma2;
        band.mk = k;
        // With no formant shift r is 1 and the carrier coefficients get the modulator's exact
        // bits, which is what allows the shared path.
        const double gc = std::tan(pi * std::min(r * f, fmax) / fs);
        band.ca1 = 1.0 / (1.0 + gc * (gc + k));
        band.ca2 = gc * band.ca1;
        band.ca3 = gc * band.ca2;
        band.ck = k;
        // A band shifted above fmax is muted, because its filter was held at fmax and no longer
        // matches its place in the bank. Tilt pivots on the middle of the bank: 100 % over 20
        // bands gives 2^1.9 = 3.7 on the top band and 0.27 on the bottom one.
        band.level = r * f > fmax ? 0.0f
                                  : static_cast<float>(std::exp2(((j + 0.5) / bands - 0.5) * tilt * 0.04));
    }
}

template <bool shared>
void BandVocoder::runBands(const float (&modulator)[2], const float (&carrier)[2], double (&sum)[2]) noexcept
{
    const bool dirty = mode == static_cast<int>(Mode::dirty);
    const Lanes mx = {modulator[0], modulator[1]};
    const Lanes cx = {carrier[0], carrier[1]};
    const FloatLanes attackLanes = {attack, attack}, releaseLanes = {release, release};
    const FloatLanes carrierLanes = {carrierCoefficient, carrierCoefficient};
    const FloatLanes gate = {gateThreshold, gateThreshold};
    const FloatLanes zero = {0.0f, 0.0f}, ceiling = {18.0f, 18.0f};
    const FloatLanes floorLanes = carrierEnhance ? FloatLanes {0.012f, 0.012f} : FloatLanes {0.04f, 0.04f};
    const FloatLanes broadLanes = load<FloatLanes>(broadband.data());
    const FloatMask broadMask = broadLanes < floorLanes;
    const FloatLanes broadDivisor = broadMask ? floorLanes : broadLanes;
    Lanes total = {0.0, 0.0};
    for (int j = 0; j < bands; ++j)
    {
        Band& band = bandStates[static_cast<std::size_t>(j)];
        const Lanes m = bandPass(mx, band.ma1, band.ma2, band.ma3, band.mk, band.states, 0);
        FloatLanes e = load<FloatLanes>(&band.envelopes[0]);
        const FloatLanes am = __builtin_convertvector(magnitude(m), FloatLanes);
        const FloatMask rising = am > e;
        e += (am - e) * (rising ? attackLanes : releaseLanes);
        store(&band.envelopes[0], e);

        // In the shared variant the carrier band equals the modulator band bit for bit, so the
        // second filter is skipped and its states wait for the copy in set().
        Lanes p = m;
        if constexpr (!shared)
            p = bandPass(cx, band.ca1, band.ca2, band.ca3, band.ck, band.states, 2);
        FloatLanes ce = load<FloatLanes>(&band.envelopes[2]);
        ce += carrierLanes * (__builtin_convertvector(magnitude(p), FloatLanes) - ce);
        store(&band.envelopes[2], ce);
        FloatLanes d = broadDivisor;
        if (carrierEnhance)
        {
            const FloatMask low = ce < floorLanes;
            d = low ? floorLanes : ce;
        }
        // Clipped after the carrier envelope has been taken, so the divisor follows the clean
        // band. The curve stays below 0.5: a sample of 0.5 becomes 0.25.
        if (dirty)
            p = p / (1.0 + 2.0 * magnitude(p));
        const FloatLanes over = e - gate;
        const FloatMask below = over < zero;
        // Modulator level above the gate over carrier level, capped at 18. With the gate at 0, an
        // envelope of 0.3 over 0.04 gives 7.5, while 1.0 over 0.04 gives 25 and is held at 18.
        const FloatLanes ratio = (below ? zero : over) / d;
        const FloatMask high = ceiling < ratio;
        const FloatLanes gain = high ? ceiling : ratio;
        total += p * static_cast<double>(band.level) * __builtin_convertvector(gain, Lanes);
    }
    sum[0] = total[0];
    sum[1] = total[1];
}

void BandVocoder::process(float& left, float& right, const AuxInput& aux) noexcept
{
    const float carrier[2] = {left, right};
    // Runs even with carrier enhance on, so the broadband level is current when that setting is
    // turned off.
    for (int ch = 0; ch < 2; ++ch)
        broadband[static_cast<std::size_t>(ch)] +=
            carrierCoefficient * (std::fabs(carrier[ch]) - broadband[static_cast<std::size_t>(ch)]);

    float modulator[2] = {left, right};
    if (source == 1 || source == 2)
    {
        const auto& row = aux[static_cast<std::size_t>(source - 1)];
        modulator[0] = sanitised(row[0]);
        modulator[1] = sanitised(row[1]);
    }

    double sum[2] = {0.0, 0.0};
    if (filtersAgree)
        runBands<true>(modulator, carrier, sum);
    else
        runBands<false>(modulator, carrier, sum);

    float out[2] = {};
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        // One-pole low-pass near 4200 Hz; what it leaves of the modulator is the sibilance, added
        // after the makeup gain and so not scaled by it.
        sibilanceState[ch] += sibilanceCoefficient * (modulator[ch] - sibilanceState[ch]);
        const float high = modulator[ch] - sibilanceState[ch];
        out[ch] = static_cast<float>(sum[ch] * makeup) + sibilanceGain * high;
    }
    left = out[0];
    right = out[1];
}
} // namespace tembra
