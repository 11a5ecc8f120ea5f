// The Vuzov Ozoz landscape's numbers, apart from any drawing: the built-in
// ridge geometry (six profiles blended through depth), the harmonic summary
// of an oscillator cycle and its reconstruction, the row tiers, the soft
// limits and the ridge colour rule. The dashboard's renderer draws with them.
#pragma once

#include "ui/home/dreamwave/RidgeProfiles.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace tembra::ui
{
struct DreamWaveGeometry
{
    static constexpr int harmonics = 24;
    static constexpr int columns = 240;   // heights per ridge row
    static constexpr int cycleLength = 256; // samples analysed per oscillator cycle
    static constexpr int profileCount = 6;

    // Harmonic summary of one oscillator cycle.
    struct Source
    {
        std::array<float, harmonics> cosine {};
        std::array<float, harmonics> sine {};
        float rms = 0.0f;
        float gain = 0.0f; // brings the reconstruction to a peak of 0.85; 0 for silence
    };

    // Cubic through the points with tangents not divided by the spacing;
    // the end values continue outside the points.
    template <std::size_t N>
    static float interpolate(float x, const std::array<dreamwave::ProfilePoint, N>& points)
    {
        static_assert(N >= 3);
        if (x < points[0].x)
            return points[0].y;
        std::size_t b = 0;
        while (b + 1 < N && x > points[b + 1].x)
            ++b;
        if (b + 1 >= N)
            return points[N - 1].y;
        const float x0 = points[b].x, x1 = points[b + 1].x;
        const float t = std::clamp((x - x0) / (x1 - x0), 0.0f, 1.0f);
        const float yBefore = b == 0 ? points[0].y : points[b - 1].y;
        const float m0 = 0.32f * (points[b + 1].y - yBefore);
        const float m1 = 0.32f * (points[std::min(b, N - 3) + 2].y - points[b].y);
        const float t2 = t * t, t3 = t2 * t;
        return (2.0f * t3 - 3.0f * t2 + 1.0f) * points[b].y + (-2.0f * t3 + 3.0f * t2) * points[b + 1].y
               + (t3 - 2.0f * t2 + t) * m0 + (t3 - t2) * m1;
    }

    // Profile P0 ... P5 at x (0 left edge, 1 right edge).
    static float profile(int index, float x);

    // Ridge rows: 28 at quality 1, else 40 for the terrain-driven form,
    // 44 at qualities 3 and 4, 64 otherwise.
    static int rowCount(int visualQuality, bool terrainDriven);

    // Height of the built-in landscape at row r of `rows` and column k.
    static float height(int row, int rows, int column);

    // Fills `cache` with rows x 240 heights unless it already has that length;
    // true when it was recomputed.
    static bool ensureGeometry(std::vector<float>& cache, int rows);

    // Keeps a ridge value inside -0.38 - 0.035 .. 0.34 + 0.075 with tanh knees.
    static float softLimit(float v);

    // The cell pair a point reads after the wave pushed it sideways.
    struct ShiftedColumn
    {
        int cell = 0;         // reads cells cell and cell + 1
        float fraction = 0.0f;
    };
    static ShiftedColumn shiftColumn(int column, float sineOfX, float drive, float flow);

    // Depth fog: 1 on the six key depths 0, 0.2 ... 1, falling off between them.
    struct Depth
    {
        float z = 0.0f;
        int key = 0;
        float offset = 0.0f; // 5z - key
        float fog = 0.0f;
    };
    static Depth depth(int row, int rows);

    // Output energy x sin(3 x clock); 0 below quality 1.
    static float flow(int visualQuality, float energy, double clockSeconds);

    // The summary of 256 samples of one cycle (phases l / 256).
    static Source analyse(const std::array<float, cycleLength>& samples);

    // The colour of a ridge at position p along the width and depth z, from
    // the display's colour at p: under the default skin the nearer rows turn
    // violet toward the right side.
    static juce::Colour ridgeColour(juce::Colour vectorColourAtP, float p, float z, bool defaultSkin);

    // Alpha factors of the ten stops of a ridge gradient.
    static constexpr std::array<float, 10> gradientStops { 0.0f, 0.075f, 0.24f, 0.43f, 0.59f, 0.7f, 0.8f, 0.9f, 0.93f, 1.0f };
    static constexpr std::array<float, 10> gradientAlphas { 0.05f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.3f, 0.05f };
};

// Sine and cosine rows of the 24 harmonics at 513 phases, and the
// reconstruction of a cycle from its summary.
struct MacDreamWaveProjection
{
    static constexpr int rows = 513;

    struct Basis
    {
        Basis();
        float cosine[rows][DreamWaveGeometry::harmonics];
        float sine[rows][DreamWaveGeometry::harmonics];
        float harmonicRoot[DreamWaveGeometry::harmonics];
    };

    // Built on first use, once per process.
    static const Basis& basis();

    // 513 samples of one cycle (sample 512 closes it), clamped to -1..1.
    static std::array<float, rows> sample(const DreamWaveGeometry::Source& source);

    // Sum over the harmonics of (cosine cos + sine sin) / sqrt(h) at basis row j, before the gain.
    static float harmonicSum(const DreamWaveGeometry::Source& source, int row);
};
} // namespace tembra::ui
