/*
 * Shapes a signal with a vowel-like response: a short FIR click summed with parallel two-pole
 * resonators, all fed by the same optionally saturated input. set blends eight neighbouring knots
 * of the stored grid into one response and converts it from the design rate to the running rate;
 * the processing calls and magnitude then read those coefficients. Call prepare first and set
 * after it, since prepare clears the audio state and forgets the controls but computes no
 * coefficients.
 */
#include "engine/filters/VectorFormants.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TEMBRA_FORMANT_LANES 1
#else
#define TEMBRA_FORMANT_LANES 0
#endif

namespace tembra
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Non-finite values are caught before the clamp because std::clamp hands a NaN back, and set casts
// these values to grid indices.
float controlOr(float v, float fallback, float top) noexcept
{
    return isFiniteValue(v) ? std::clamp(v, 0.0f, top) : fallback;
}
} // namespace

void VectorFormants::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 8000.0);
    // set clamps its controls to 0 or more, so -1 matches none of them and the next set recomputes
    // for the new rate.
    lastVowel = lastStructure = lastResonance = lastDrive = -1.0f;
    reset();
}

void VectorFormants::reset() noexcept
{
    // Only audio memory is cleared; taps, section coefficients and drive gain stay valid without
    // another set.
    for (auto& s : sections)
        s.s1 = s.s2 = Lanes {};
    line = {};
    writeIndex = 0;
}

void VectorFormants::set(float vowel, float structure, float resonance, float drive) noexcept
{
    const float v = controlOr(vowel, 0.5f, 1.0f);
    const float st = controlOr(structure, 0.5f, 1.0f);
    const float r = controlOr(resonance, 0.0f, 0.9f);
    const float d = controlOr(drive, 0.0f, 1.0f);
    if (v == lastVowel && st == lastStructure && r == lastResonance && d == lastDrive)
        return;
    lastVowel = v;
    lastStructure = st;
    lastResonance = r;
    lastDrive = d;
    // The fourth power maps drive 0..1 to a gain of 1..16; 0.5 gives 1.5^4 = 5.0625.
    const float dg = d + 1.0f;
    driveGain = dg * dg * dg * dg;

    // Trilinear position in the grid.
    const int iv = std::min(static_cast<int>(8.0f * v), 7);
    // Capping the lower knot at 7 leaves room for its upper neighbour: v = 1 gives iv 7 and fv 1,
    // all weight on knot 8, while v = 0.3 gives iv 2 and fv about 0.4.
    const double fv = 8.0 * v - iv;
    const int is = std::min(static_cast<int>(2.0f * st), 1);
    const double fs = 2.0 * st - is;
    const int ir = std::min(static_cast<int>(r / 0.3), 2);
    const double fr = std::clamp(r / 0.3 - ir, 0.0, 1.0);
    struct Corner
    {
        std::size_t v, s, r;
        double w;
    };
    Corner corners[8];
    for (int c = 0; c < 8; ++c)
    {
        // Bits 0, 1 and 2 of c pick the lower or upper knot in vowel, structure and resonance; c =
        // 5 is upper, lower, upper. The eight weights sum to 1.
        const int dv = c & 1, ds = (c >> 1) & 1, dr = (c >> 2) & 1;
        corners[c] = { static_cast<std::size_t>(iv + dv), static_cast<std::size_t>(is + ds),
                       static_cast<std::size_t>(ir + dr),
                       (dv ? fv : 1.0 - fv) * (ds ? fs : 1.0 - fs) * (dr ? fr : 1.0 - fr) };
    }

    // The extra last entry stays 0, so interpolating past the final early sample fades towards
    // silence and stays in bounds.
    std::array<double, earlyLength + 1> e {};
    for (const Corner& c : corners)
        for (int n = 0; n < earlyLength; ++n)
            e[static_cast<std::size_t>(n)] += c.w * early_[c.v][c.s][c.r][static_cast<std::size_t>(n)];

    const double R = sampleRate;
    const double ratio = designRate / R;
    // The click keeps its duration at other rates: at twice the design rate ratio is 0.5, so tap 3
    // reads t = 1.5, halfway between samples 1 and 2. Multiplying by ratio keeps the sum of the
    // taps about the same.
    taps = std::min(static_cast<int>(std::ceil(earlyLength * R / designRate)), maxTaps);
    fir = {};
    for (int i = 0; i < taps; ++i)
    {
        const double t = i * ratio;
        const int k = static_cast<int>(t);
        if (k > earlyLength - 1)
            continue;
        const double frac = t - k;
        const double h = (e[static_cast<std::size_t>(k)] * (1.0 - frac) + e[static_cast<std::size_t>(k + 1)] * frac) * ratio;
        fir[static_cast<std::size_t>(i)] = {h, h};
    }

    for (int j = 0; j < numSections; ++j)
    {
        // Frequency, decay, residues and weight are blended before any pole is formed, so a
        // resonance moves between knots instead of two resonances cross-fading.
        double m[5] {};
        for (const Corner& c : corners)
            for (int f = 0; f < 5; ++f)
                m[f] += c.w * poles_[c.v][c.s][c.r][static_cast<std::size_t>(j)][static_cast<std::size_t>(f)];
        const double F = m[frequency], D = m[decay], A = m[residueA], B = m[residueB], W = m[weight];
        // The 0.47 R cap keeps the pole angle below Nyquist, and the decay floor of 1 keeps the
        // radius below 1, so the section stays stable.
        const double theta = F < 0.0 ? 0.0 : 2.0 * pi * std::min(F, 0.47 * R) / R;
        const double radius = D > 1.0 ? std::exp(-D / R) : std::exp(-1.0 / R);
        // The impulse response is ratio W radius^n (A cos(n theta) - B sin(n theta)). At F = 0 the
        // numerator cancels one of two equal poles, leaving a single real pole.
        const double b0 = ratio * W * A;
        const double b1 = -ratio * W * radius * (A * std::cos(theta) + B * std::sin(theta));
        const double a1 = -2.0 * radius * std::cos(theta);
        const double a2 = radius * radius;
        Section& s = sections[static_cast<std::size_t>(j)];
        s.b0 = {b0, b0};
        s.b1 = {b1, b1};
        s.a1 = {a1, a1};
        s.negA2 = {-a2, -a2};
    }
}

float VectorFormants::process(float input) noexcept
{
    return processChannel(0, input);
}

float VectorFormants::processChannel(std::size_t channel, float input) noexcept
{
    double x = input;
    if (driveGain > 1.0000009536743164f)
        x = 3.0 * std::tanh(static_cast<double>(driveGain) * x / 3.0);

    const auto w = static_cast<std::size_t>(writeIndex);
    // Writing each sample twice, maxTaps apart, lets the FIR read backwards without wrapping; taps
    // is at most maxTaps, so the lowest index read is w + 1.
    line[w][channel] = line[w + maxTaps][channel] = x;
    double out = 0.0;
    for (int i = 0; i < taps; ++i)
        out += fir[static_cast<std::size_t>(i)][0] * line[w + maxTaps - static_cast<std::size_t>(i)][channel];
    // The mask wraps correctly only while maxTaps is a power of two.
    writeIndex = (writeIndex + 1) & (maxTaps - 1);

    for (Section& s : sections)
    {
        // An empty section is skipped with its states cleared, so it starts from rest if a later
        // set revives it.
        if (s.b0[0] == 0.0 && s.b1[0] == 0.0)
        {
            s.s1[channel] = s.s2[channel] = 0.0;
            continue;
        }
        // Transposed direct form II: s1 must take the old s2 before s2 is overwritten.
        const double y = s.b0[0] * x + s.s1[channel];
        s.s1[channel] = s.s2[channel] + s.b1[0] * x - s.a1[0] * y;
        s.s2[channel] = s.negA2[0] * y;
        if (!isFiniteValue(y))
        {
            s.s1[channel] = s.s2[channel] = 0.0;
            continue;
        }
        out += y;
    }
    // An undriven NaN input stays in the line for taps samples; the output is 0 until it leaves,
    // though the sections recover sooner.
    return isFiniteValue(out) ? static_cast<float>(out) : 0.0f;
}

void VectorFormants::processStereo(float& left, float& right) noexcept
{
#if TEMBRA_FORMANT_LANES
    double x[2] = {left, right};
    if (driveGain > 1.0000009536743164f)
        for (double& v : x)
            v = 3.0 * std::tanh(static_cast<double>(driveGain) * v / 3.0);

    const auto w = static_cast<std::size_t>(writeIndex);
    const __m128d in = _mm_setr_pd(x[0], x[1]);
    // The aligned loads and stores need Lanes on 16-byte boundaries.
    _mm_store_pd(line[w].data(), in);
    _mm_store_pd(line[w + maxTaps].data(), in);
    // Each lane sums its products in tap order from +0, as process does.
    __m128d out = _mm_setzero_pd();
    const Lanes* newest = &line[w + maxTaps];
    for (int i = 0; i < taps; ++i)
        out = _mm_add_pd(out, _mm_mul_pd(_mm_load_pd(fir[static_cast<std::size_t>(i)].data()),
                                         _mm_load_pd(newest[-i].data())));
    writeIndex = (writeIndex + 1) & (maxTaps - 1);

    // A non-finite y clears its lane's states and adds +0 instead of itself:
    // the sum began at +0, so it is never -0 and x + 0 is x.
    const __m128d zero = _mm_setzero_pd();
    for (Section& s : sections)
    {
        if (s.b0[0] == 0.0 && s.b1[0] == 0.0)
        {
            s.s1 = s.s2 = Lanes {};
            continue;
        }
        const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_load_pd(s.b0.data()), in), _mm_load_pd(s.s1.data()));
        const __m128d n1 = _mm_sub_pd(_mm_add_pd(_mm_load_pd(s.s2.data()), _mm_mul_pd(_mm_load_pd(s.b1.data()), in)),
                                      _mm_mul_pd(_mm_load_pd(s.a1.data()), y));
        const __m128d n2 = _mm_mul_pd(_mm_load_pd(s.negA2.data()), y);
        // y - y is 0 for a finite y and NaN otherwise, so the comparison gives an all-ones or
        // all-zeros mask per lane, and one bad channel leaves the other untouched.
        const __m128d finite = _mm_cmpeq_pd(_mm_sub_pd(y, y), zero);
        _mm_store_pd(s.s1.data(), _mm_and_pd(finite, n1));
        _mm_store_pd(s.s2.data(), _mm_and_pd(finite, n2));
        out = _mm_add_pd(out, _mm_and_pd(finite, y));
    }
    alignas(16) double sums[2];
    _mm_store_pd(sums, out);
    left = isFiniteValue(sums[0]) ? static_cast<float>(sums[0]) : 0.0f;
    right = isFiniteValue(sums[1]) ? static_cast<float>(sums[1]) : 0.0f;
#else
    left = processChannel(0, left);
    right = processChannel(1, right);
#endif
}

double VectorFormants::magnitude(double frequencyHz) const noexcept
{
    // Evaluates the FIR and the sections at z^-1 on the unit circle; the drive saturation is not
    // included.
    const std::complex<double> zi = std::polar(1.0, -2.0 * pi * frequencyHz / sampleRate);
    std::complex<double> h = 0.0, zn = 1.0;
    for (int i = 0; i < taps; ++i)
    {
        h += fir[static_cast<std::size_t>(i)][0] * zn;
        zn *= zi;
    }
    // negA2 holds -a2, so subtracting it gives the denominator 1 + a1 z^-1 + a2 z^-2.
    for (const Section& s : sections)
        h += (s.b0[0] + s.b1[0] * zi) / (1.0 + s.a1[0] * zi - s.negA2[0] * zi * zi);
    return std::abs(h);
}
} // namespace tembra
