/*
 * Computes the landscape's resting heights, the wave's harmonic summary and the small rules that
 * shape a ridge. analyse projects 256 samples onto a shared sine and cosine table and derives a
 * gain; MacDreamWaveProjection::sample later turns that summary back into a wave with the same
 * table. Heights are costly, so ensureGeometry keeps them in a vector owned by the caller. The
 * table is the only state held here, and it does not change once built.
 */
#include "ui/home/dreamwave/DreamWaveGeometry.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
constexpr float pi = 3.14159265f;
constexpr float twoPi = 6.2831855f;

using KnotProfile = std::array<dreamwave::ProfilePoint, dreamwave::knotX.size()>;

constexpr KnotProfile onKnots(const std::array<float, dreamwave::knotX.size()>& heights)
{
    KnotProfile points {};
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = { dreamwave::knotX[i], heights[i] };
    return points;
}

constexpr std::array<KnotProfile, 5> knotProfiles { onKnots(dreamwave::p1), onKnots(dreamwave::p2), onKnots(dreamwave::p3),
                                                    onKnots(dreamwave::p4), onKnots(dreamwave::p5) };

const juce::Colour violet { 0xff9363e4 };
} // namespace

// Out-of-range indices fall back to the first or last profile. P0 has its own points, so index 1
// maps to entry 0 of knotProfiles.
float DreamWaveGeometry::profile(int index, float x)
{
    if (index <= 0)
        return interpolate(x, dreamwave::p0);
    return interpolate(x, knotProfiles[static_cast<std::size_t>(std::min(index, profileCount - 1) - 1)]);
}

int DreamWaveGeometry::rowCount(int visualQuality, bool terrainDriven)
{
    if (visualQuality == 1)
        return 28;
    if (terrainDriven)
        return 40;
    return visualQuality >= 3 ? 44 : 64;
}

float DreamWaveGeometry::height(int row, int rows, int column)
{
    const float z = static_cast<float>(row) / static_cast<float>(std::max(rows - 1, 1));
    const float x = static_cast<float>(column) / static_cast<float>(columns - 1);
    // With a rounded pi the sine can dip just below zero at the right edge, and the fractional
    // power below would then give NaN; hence the clamp.
    const float sx = std::max(std::sin(pi * x), 0.0f);
    const float hump = std::pow(sx, 0.65f);
    float sum = 0.0f;
    for (int i = 0; i < profileCount; ++i)
    {
        const float fi = static_cast<float>(i);
        // Profile i is centred near depth 0.2 * i and wanders by at most 0.016 along the width.
        // The last sine factor is practically zero for the first and last profile, so those two
        // stay in place.
        const float centre = 0.2f * fi + 0.016f * std::sin(twoPi * (2.0f * x + 0.2f * fi)) * std::sin(0.2f * pi * fi);
        const float width = i == 0 ? 0.06f : 0.082f;
        const float d = (z - centre) / width;
        // The weights are not normalised, so the surface sinks between key depths: halfway between
        // two inner profiles, d = 0.1 / 0.082 = 1.22 and each weighs only about 0.23.
        const float weight = std::exp(-(d * d));
        sum += std::max(0.072f * fi * hump + 0.085f * x + profile(i, x), 0.0f) * weight;
    }
    const float ripple = std::sin(pi * z) * sx
                         * (0.02f * std::sin(twoPi * (4.8f * x - 2.4f * z)) + 0.009f * std::sin(twoPi * (10.7f * x + 3.3f * z)));
    // Takes back the lift added in the loop, since 0.36 * z equals 0.072 * i at depth 0.2 * i. The
    // lift thus mainly serves to keep the clamped sum above zero.
    return sum - (0.36f * z * hump + 0.085f * x) + ripple;
}

bool DreamWaveGeometry::ensureGeometry(std::vector<float>& cache, int rows)
{
    const auto length = static_cast<std::size_t>(std::max(rows, 0)) * columns;
    // The length is the only test of freshness, so the vector must be filled by this function
    // alone.
    if (cache.size() == length)
        return false;
    cache.assign(length, 0.0f);
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k)
            cache[static_cast<std::size_t>(r * columns + k)] = height(r, rows, k);
    return true;
}

// Each knee joins the straight part with the same value and slope, so no kink shows. For example,
// 0.415 becomes 0.34 + 0.075 * tanh(1) = 0.397.
float DreamWaveGeometry::softLimit(float v)
{
    if (v < -0.38f)
        return -0.38f - 0.035f * std::tanh((-0.38f - v) / 0.035f);
    if (v > 0.34f)
        return 0.34f + 0.075f * std::tanh((v - 0.34f) / 0.075f);
    return v;
}

DreamWaveGeometry::ShiftedColumn DreamWaveGeometry::shiftColumn(int column, float sineOfX, float drive, float flow)
{
    const float last = static_cast<float>(columns - 1);
    const float g = std::clamp(static_cast<float>(column) + last * sineOfX * (0.045f * drive + 0.012f * flow), 0.0f, last);
    // Stopping at columns - 2 keeps cell + 1 readable; the last column becomes cell 238 with
    // fraction 1.
    const int cell = std::min(static_cast<int>(g), columns - 2);
    return { cell, g - static_cast<float>(cell) };
}

DreamWaveGeometry::Depth DreamWaveGeometry::depth(int row, int rows)
{
    Depth d;
    d.z = static_cast<float>(row) / static_cast<float>(std::max(rows - 1, 1));
    // For row 5 of 28, 5z is 0.926, so the key is 1, the offset -0.074 and the fog about 0.89.
    // Halfway between keys the fog is below 0.01.
    d.key = static_cast<int>(std::round(5.0f * d.z));
    d.offset = 5.0f * d.z - static_cast<float>(d.key);
    const float q = d.offset / 0.22f;
    d.fog = std::exp(-(q * q));
    return d;
}

float DreamWaveGeometry::flow(int visualQuality, float energy, double clockSeconds)
{
    if (visualQuality < 1)
        return 0.0f;
    return energy * std::sin(3.0f * static_cast<float>(clockSeconds));
}

DreamWaveGeometry::Source DreamWaveGeometry::analyse(const std::array<float, cycleLength>& samples)
{
    const auto& basis = MacDreamWaveProjection::basis();
    Source source;
    float squares = 0.0f;
    for (int l = 0; l < cycleLength; ++l)
    {
        const float s = samples[static_cast<std::size_t>(l)];
        squares += s * s;
        // The table has 512 steps per cycle and the input 256 samples, so sample l belongs to row
        // 2 * l.
        const auto& c = basis.cosine[2 * l];
        const auto& n = basis.sine[2 * l];
        for (int h = 0; h < harmonics; ++h)
        {
            source.cosine[static_cast<std::size_t>(h)] += s * c[h];
            source.sine[static_cast<std::size_t>(h)] += s * n[h];
        }
    }
    for (int h = 0; h < harmonics; ++h)
    {
        // Half the sample count, so a pure sine of amplitude 1 yields a coefficient of 1. There is
        // no constant term: an offset in the samples raises rms but not the harmonics.
        source.cosine[static_cast<std::size_t>(h)] /= 128.0f;
        source.sine[static_cast<std::size_t>(h)] /= 128.0f;
    }
    source.rms = std::sqrt(squares / static_cast<float>(cycleLength));

    float peak = 0.0f;
    for (int row = 0; row < 2 * cycleLength; row += 2)
        peak = std::max(peak, std::abs(MacDreamWaveProjection::harmonicSum(source, row)));
    // A peak of 0.5 gives a gain of 1.7; a peak of 0.01 would give 85 and is held at 48. Cycles
    // with rms below 0.015 are scaled down in proportion, so near-silence fades out rather than
    // being blown up to full height.
    source.gain = peak > 1.0e-5f ? std::min(0.85f / peak, 48.0f) * std::clamp(source.rms / 0.015f, 0.0f, 1.0f) : 0.0f;
    return source;
}

juce::Colour DreamWaveGeometry::ridgeColour(juce::Colour vectorColourAtP, float p, float z, bool defaultSkin)
{
    if (!defaultSkin || p <= 0.52f)
        return vectorColourAtP;
    // At p = 0.6 and z = 0.5 the mix is 0.5 * 0.6 = 0.3 violet; the cap of 0.95 is reached from p
    // = 0.6875.
    return vectorColourAtP.interpolatedWith(violet, z * std::clamp(4.0f * (p - 0.45f), 0.0f, 0.95f));
}

MacDreamWaveProjection::Basis::Basis()
{
    std::fill(&cosine[0][0], &cosine[0][0] + rows * DreamWaveGeometry::harmonics, 0.0f);
    std::fill(&sine[0][0], &sine[0][0] + rows * DreamWaveGeometry::harmonics, 0.0f);
    std::fill(std::begin(harmonicRoot), std::end(harmonicRoot), 0.0f);
    for (int h = 1; h <= DreamWaveGeometry::harmonics; ++h)
    {
        for (int j = 0; j < rows; ++j)
        {
            const float angle = (static_cast<float>(j) * (1.0f / 512.0f)) * twoPi * static_cast<float>(h);
            cosine[j][h - 1] = std::cos(angle);
            sine[j][h - 1] = std::sin(angle);
        }
        harmonicRoot[h - 1] = std::sqrt(static_cast<float>(h));
    }
}

const MacDreamWaveProjection::Basis& MacDreamWaveProjection::basis()
{
    // A function-local static, so the language guarantees one construction even if several threads
    // arrive first together.
    static const Basis instance;
    return instance;
}

// Dividing by the root of the harmonic number tames the upper harmonics. The row is not checked
// and must lie in 0..512.
float MacDreamWaveProjection::harmonicSum(const DreamWaveGeometry::Source& source, int row)
{
    const auto& b = basis();
    float sum = 0.0f;
    for (int h = 0; h < DreamWaveGeometry::harmonics; ++h)
        sum += (source.cosine[static_cast<std::size_t>(h)] * b.cosine[row][h] + source.sine[static_cast<std::size_t>(h)] * b.sine[row][h])
               / b.harmonicRoot[h];
    return sum;
}

std::array<float, MacDreamWaveProjection::rows> MacDreamWaveProjection::sample(const DreamWaveGeometry::Source& source)
{
    std::array<float, rows> wave {};
    // analyse measured its peak on even rows only, so the odd rows between can overshoot; the
    // clamp bounds them.
    for (int j = 0; j < rows; ++j)
        wave[static_cast<std::size_t>(j)] = std::clamp(source.gain * harmonicSum(source, j), -1.0f, 1.0f);
    return wave;
}
} // namespace tembra::ui
