#include "engine/filters/VectorFormants.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double pi = 3.14159265358979323846;

float controlOr(float v, float fallback, float top) noexcept
{
    return isFiniteValue(v) ? std::clamp(v, 0.0f, top) : fallback;
}
} // namespace

void VectorFormants::prepare(double newSampleRate) noexcept
{
    sampleRate = std::max(newSampleRate, 8000.0);
    lastVowel = lastStructure = lastResonance = lastDrive = -1.0f;
    reset();
}

void VectorFormants::reset() noexcept
{
    for (auto& s : sections)
        s.s1 = s.s2 = 0.0;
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
    const float dg = d + 1.0f;
    driveGain = dg * dg * dg * dg;

    // Trilinear position in the grid.
    const int iv = std::min(static_cast<int>(8.0f * v), 7);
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
        const int dv = c & 1, ds = (c >> 1) & 1, dr = (c >> 2) & 1;
        corners[c] = { static_cast<std::size_t>(iv + dv), static_cast<std::size_t>(is + ds),
                       static_cast<std::size_t>(ir + dr),
                       (dv ? fv : 1.0 - fv) * (ds ? fs : 1.0 - fs) * (dr ? fr : 1.0 - fr) };
    }

    std::array<double, earlyLength + 1> e {};
    for (const Corner& c : corners)
        for (int n = 0; n < earlyLength; ++n)
            e[static_cast<std::size_t>(n)] += c.w * early_[c.v][c.s][c.r][static_cast<std::size_t>(n)];

    const double R = sampleRate;
    const double ratio = designRate / R;
    taps = std::min(static_cast<int>(std::ceil(earlyLength * R / designRate)), maxTaps);
    fir = {};
    for (int i = 0; i < taps; ++i)
    {
        const double t = i * ratio;
        const int k = static_cast<int>(t);
        if (k > earlyLength - 1)
            continue;
        const double frac = t - k;
        fir[static_cast<std::size_t>(i)]
            = (e[static_cast<std::size_t>(k)] * (1.0 - frac) + e[static_cast<std::size_t>(k + 1)] * frac) * ratio;
    }

    for (int j = 0; j < numSections; ++j)
    {
        double m[5] {};
        for (const Corner& c : corners)
            for (int f = 0; f < 5; ++f)
                m[f] += c.w * poles_[c.v][c.s][c.r][static_cast<std::size_t>(j)][static_cast<std::size_t>(f)];
        const double F = m[frequency], D = m[decay], A = m[residueA], B = m[residueB], W = m[weight];
        const double theta = F < 0.0 ? 0.0 : 2.0 * pi * std::min(F, 0.47 * R) / R;
        const double radius = D > 1.0 ? std::exp(-D / R) : std::exp(-1.0 / R);
        Section& s = sections[static_cast<std::size_t>(j)];
        s.b0 = ratio * W * A;
        s.b1 = -ratio * W * radius * (A * std::cos(theta) + B * std::sin(theta));
        s.a1 = -2.0 * radius * std::cos(theta);
        s.a2 = radius * radius;
    }
}

float VectorFormants::process(float input) noexcept
{
    double x = input;
    if (driveGain > 1.0000009536743164f)
        x = 3.0 * std::tanh(static_cast<double>(driveGain) * x / 3.0);

    line[static_cast<std::size_t>(writeIndex)] = x;
    double out = 0.0;
    for (int i = 0; i < taps; ++i)
        out += fir[static_cast<std::size_t>(i)] * line[static_cast<std::size_t>((writeIndex - i) & (maxTaps - 1))];
    writeIndex = (writeIndex + 1) & (maxTaps - 1);

    for (Section& s : sections)
    {
        if (s.b0 == 0.0 && s.b1 == 0.0)
        {
            s.s1 = s.s2 = 0.0;
            continue;
        }
        const double y = s.b0 * x + s.s1;
        s.s1 = s.s2 + s.b1 * x - s.a1 * y;
        s.s2 = -s.a2 * y;
        if (!isFiniteValue(y))
        {
            s.s1 = s.s2 = 0.0;
            continue;
        }
        out += y;
    }
    return isFiniteValue(out) ? static_cast<float>(out) : 0.0f;
}

double VectorFormants::magnitude(double frequencyHz) const noexcept
{
    const std::complex<double> zi = std::polar(1.0, -2.0 * pi * frequencyHz / sampleRate);
    std::complex<double> h = 0.0, zn = 1.0;
    for (int i = 0; i < taps; ++i)
    {
        h += fir[static_cast<std::size_t>(i)] * zn;
        zn *= zi;
    }
    for (const Section& s : sections)
        h += (s.b0 + s.b1 * zi) / (1.0 + s.a1 * zi + s.a2 * zi * zi);
    return std::abs(h);
}
} // namespace tembra
