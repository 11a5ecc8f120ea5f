// Vector vowel filter: design from the grid tables and the per-sample path.
#include "engine/effects/VectorVowelFilter.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Blends the eight grid points around the requested setting into one short FIR and a set of
// two-pole resonators, then runs both in parallel on the same driven input and sums them. set()
// does the costly design and returns early when the clamped controls are unchanged; process() only
// reads the resulting coefficients. After prepare(), set() must run to design for the new rate.
constexpr double twoPi = 6.283185307179586;

float clampOr(float x, float lo, float hi) noexcept
{
    // NaN fails the self-comparison and becomes lo, so it cannot reach the grid index casts.
    return x == x ? std::clamp(x, lo, hi) : lo;
}
} // namespace

void VectorVowelFilter::prepare(double sampleRate) noexcept
{
    rate = std::max(isFiniteValue(sampleRate) ? sampleRate : 48000.0, 8000.0);
    // -1 lies outside every clamped range, so the next set() cannot match the cache.
    cachedVowel = cachedStructure = cachedResonance = cachedDrive = -1.0f;
    reset();
}

void VectorVowelFilter::reset() noexcept
{
    for (auto& r : sections)
        r.s1 = r.s2 = 0.0;
    history.fill(0.0);
    position = 0;
}

void VectorVowelFilter::set(float vowel, float structure, float resonance, float drive) noexcept
{
    const float v = clampOr(vowel, 0.0f, 1.0f), s = clampOr(structure, 0.0f, 1.0f);
    const float r = clampOr(resonance, 0.0f, 0.9f), d = clampOr(drive, 0.0f, 1.0f);
    if (v == cachedVowel && s == cachedStructure && r == cachedResonance && d == cachedDrive)
        return;
    cachedVowel = v;
    cachedStructure = s;
    cachedResonance = r;
    cachedDrive = d;
    const float d1 = d + 1.0f;
    // Fourth power: drive 0 gives 1, 0.5 about 5.06 and 1 gives 16.
    driveGain = d1 * d1 * d1 * d1;

    // Grid position and the eight corner weights.
    const double pv = v * 8.0, ps = s * 2.0, pr = r / 0.3;
    // The upper cell is capped so a neighbour exists: vowel 1 gives cell 7 with fraction 1, which
    // is point 8.
    const int iv = std::min(static_cast<int>(pv), 7), is = std::min(static_cast<int>(ps), 1), ir = std::min(static_cast<int>(pr), 2);
    const double fv = pv - iv, fs = ps - is, fr = std::clamp(pr - ir, 0.0, 1.0);
    std::array<int, 8> corner {};
    std::array<double, 8> weight {};
    for (int n = 0; n < 8; ++n)
    {
        // Bits of n choose the lower or upper neighbour on each axis; the eight weights sum to 1.
        const int dv = n & 1, ds = (n >> 1) & 1, dr = (n >> 2) & 1;
        corner[static_cast<std::size_t>(n)] = ((iv + dv) * structurePoints + is + ds) * resonancePoints + ir + dr;
        weight[static_cast<std::size_t>(n)] = (dv ? fv : 1.0 - fv) * (ds ? fs : 1.0 - fs) * (dr ? fr : 1.0 - fr);
    }

    // Early taps: the weighted prototype at 48 kHz, resampled to the rate.
    const EarlyTable& early = earlyZeros();
    // The spare last element stays zero, so interpolation past the final tap fades to silence.
    std::array<double, earlyTaps + 1> prototype {};
    for (int n = 0; n < 8; ++n)
        for (int i = 0; i < earlyTaps; ++i)
            prototype[static_cast<std::size_t>(i)]
                += weight[static_cast<std::size_t>(n)]
                   * early[static_cast<std::size_t>(corner[static_cast<std::size_t>(n)]) * earlyTaps + static_cast<std::size_t>(i)];
    taps = std::min(static_cast<int>(std::ceil(rate * earlyTaps / 48000.0)), maxTaps);
    const double ratio = 48000.0 / rate;
    fir.fill(0.0);
    for (int i = 0; i < taps; ++i)
    {
        const double position48 = i * ratio;
        const int j = static_cast<int>(position48);
        if (j > earlyTaps - 1)
            continue;
        const double t = position48 - j;
        // Scaling by ratio holds the FIR gain roughly constant: 96 kHz has twice the taps at half
        // the height.
        fir[static_cast<std::size_t>(i)] = ratio * ((1.0 - t) * prototype[static_cast<std::size_t>(j)] + t * prototype[static_cast<std::size_t>(j + 1)]);
    }

    // Resonators.
    const PoleTable& table = poles();
    for (std::size_t k = 0; k < resonators; ++k)
    {
        double value[4] {};
        for (std::size_t n = 0; n < 8; ++n)
            for (std::size_t q = 0; q < 4; ++q)
                value[q] += weight[n] * table[(static_cast<std::size_t>(corner[n]) * resonators + k) * 4 + q];
        // The floor of 1 keeps the radius below 1, so the poles stay stable.
        const double radius = std::exp(-std::max(value[1], 1.0) / rate);
        const double f = value[0] < 1.0 ? 1.0 : std::min(value[0], 0.47 * rate);
        const double theta = twoPi * f / rate;
        Resonator& res = sections[k];
        res.b0 = 2.0 * value[2] * ratio;
        // With g and h as value[2] and value[3], the impulse response is 2 ratio radius^n (g cos(n
        // theta) - h sin(n theta)).
        res.b1 = -2.0 * radius * (value[2] * std::cos(theta) + value[3] * std::sin(theta)) * ratio;
        res.a1 = -2.0 * radius * std::cos(theta);
        res.a2 = radius * radius;
    }
}

float VectorVowelFilter::process(float input) noexcept
{
    double x = input;
    if (driveGain > 1.000001f)
        x = 3.0 * std::tanh(x * driveGain / 3.0);
    history[static_cast<std::size_t>(position)] = x;
    double out = 0.0;
    // The mask wraps negative indices, -1 becoming 127, and needs maxTaps to be a power of two.
    for (int k = 0; k < taps; ++k)
        out += fir[static_cast<std::size_t>(k)] * history[static_cast<std::size_t>((position - k) & (maxTaps - 1))];
    position = (position + 1) & (maxTaps - 1);
    for (auto& r : sections)
    {
        const double y = r.b0 * x + r.s1;
        // A section that blows up is cleared and left out of this sample while the others
        // continue.
        if (!isFiniteValue(y))
        {
            r.s1 = r.s2 = 0.0;
            continue;
        }
        // s1 needs the old s2, so it is updated first.
        r.s1 = r.s2 + r.b1 * x - r.a1 * y;
        r.s2 = -r.a2 * y;
        out += y;
    }
    const auto result = static_cast<float>(out);
    return isFiniteValue(result) ? result : 0.0f;
}
} // namespace tembra
