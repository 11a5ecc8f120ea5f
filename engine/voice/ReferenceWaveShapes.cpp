// Source shaper table. Each kind is defined by its curve at drive 0 and at
// full drive through five anchor points (inputs -1, -0.5, 0, 0.5, 1), joined
// by a cubic Hermite spline with centred-difference tangents; the curves in
// between blend the two ends (curve c = (1 - c/4) x curve 0 + c/4 x curve 4),
// so every further curve shapes harder. Curve 0 stays near the identity
// inside -0.5..0.5; the folding kind ("Linear fold") is not monotone.
#include "engine/voice/ReferenceWaveShapes.h"
#include "engine/voice/SourceShaperKind.h"

#include "engine/core/TableBuilds.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
using Anchors = std::array<float, 5>;

struct KindAnchors
{
    Anchors soft;  // curve 0
    Anchors hard;  // curve 4
};

// Kinds 14 .. 22.
constexpr std::array<KindAnchors, referenceWaveShapeKinds> kindAnchors { {
    { { -0.802f, -0.5f, 0.0f, 0.5f, 0.833f }, { -1.224f, -1.093f, 0.0f, 1.093f, 1.273f } },   // soft clip
    { { -0.964f, -0.5f, 0.0f, 0.5f, 1.0f }, { -0.958f, -0.997f, 0.0f, 0.997f, 0.997f } },     // hard clip
    { { -0.9f, -0.5f, 0.0f, 0.5f, 0.9f }, { -1.0f, -0.97f, 0.0f, 0.97f, 1.0f } },             // stomp box
    { { -0.85f, -0.48f, 0.0f, 0.48f, 0.85f }, { -0.95f, -0.8f, 0.0f, 0.8f, 0.95f } },         // tape saturation
    { { -0.967f, -0.5f, 0.0f, 0.5f, 1.0f }, { -1.808f, -0.275f, -0.112f, 0.275f, 1.81f } },   // linear fold
    { { -0.9f, -0.49f, 0.0f, 0.49f, 0.9f }, { -0.99f, -0.76f, 0.0f, 0.76f, 0.99f } },         // soft saturation
    { { -0.8f, -0.48f, 0.0f, 0.5f, 0.95f }, { -0.5f, -0.4f, 0.05f, 0.9f, 1.2f } },            // asymmetric
    { { -0.75f, -0.48f, 0.0f, 0.5f, 0.95f }, { -0.2f, -0.15f, 0.0f, 0.85f, 1.1f } },         // diode 1
    { { -0.891f, -0.526f, 0.0f, 0.503f, 0.84f }, { -0.654f, -0.678f, 0.0f, 0.568f, 0.568f } } // diode 2
} };

double spline(const Anchors& y, double x) noexcept
{
    // Anchors at -1, -0.5, 0, 0.5, 1 (spacing 0.5).
    const double position = std::clamp((x + 1.0) * 2.0, 0.0, 4.0);
    const int segment = std::min(static_cast<int>(position), 3);
    const double t = position - segment;
    auto tangent = [&y](int i) -> double {
        if (i == 0)
            return static_cast<double>(y[1]) - y[0];
        if (i == 4)
            return static_cast<double>(y[4]) - y[3];
        return 0.5 * (static_cast<double>(y[static_cast<std::size_t>(i + 1)]) - y[static_cast<std::size_t>(i - 1)]);
    };
    const double p0 = y[static_cast<std::size_t>(segment)];
    const double p1 = y[static_cast<std::size_t>(segment + 1)];
    const double m0 = tangent(segment);
    const double m1 = tangent(segment + 1);
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * p0 + (t3 - 2.0 * t2 + t) * m0 + (-2.0 * t3 + 3.0 * t2) * p1 + (t3 - t2) * m1;
}

ReferenceWaveShapeTable buildTable() noexcept
{
    ReferenceWaveShapeTable table {};
    for (int k = 0; k < referenceWaveShapeKinds; ++k)
        for (int c = 0; c < referenceWaveShapeCurves; ++c)
        {
            const double blend = c / 4.0;
            for (int i = 0; i < referenceWaveShapePoints; ++i)
            {
                const double x = i / 256.0 - 1.0;
                const double soft = spline(kindAnchors[static_cast<std::size_t>(k)].soft, x);
                const double hard = spline(kindAnchors[static_cast<std::size_t>(k)].hard, x);
                table[static_cast<std::size_t>((k * referenceWaveShapeCurves + c) * referenceWaveShapePoints + i)] =
                    static_cast<float>((1.0 - blend) * soft + blend * hard);
            }
        }
    return table;
}
} // namespace

const ReferenceWaveShapeTable& referenceWaveShapes() noexcept
{
    static const ReferenceWaveShapeTable table = [] {
        countTableBuild();
        return buildTable();
    }();
    return table;
}

float applySourceShaper(std::int32_t kind, float amount, float x) noexcept
{
    const float a = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f;
    if (kind == SourceShaperKind::tube)
        return x / (1.0f - 0.99f * a + 0.99f * a * std::fabs(x));
    if (kind < SourceShaperKind::softClip || kind > SourceShaperKind::diode2)
        return x;
    const auto& table = referenceWaveShapes();
    const int curve = std::min(static_cast<int>(std::floor(4.0f * a)), 3);
    const float curveFraction = 4.0f * a - static_cast<float>(curve);
    const float position = ((std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f) + 1.0f) * 256.0f;
    const int point = std::min(static_cast<int>(position), 511);
    const float pointFraction = position - static_cast<float>(point);
    const int k = kind - storedCode(SourceShaperKind::softClip);
    auto along = [&](int c) {
        const float y0 = referenceWaveShapeAt(table, k, c, point);
        const float y1 = referenceWaveShapeAt(table, k, c, point + 1);
        return y0 + (y1 - y0) * pointFraction;
    };
    const float low = along(curve);
    const float high = along(curve + 1);
    return low + (high - low) * curveFraction;
}

float applySourceShapers(std::int32_t kind1, float amount1, std::int32_t kind2, float amount2, float x) noexcept
{
    const float y = applySourceShaper(kind2, amount2, applySourceShaper(kind1, amount1, x));
    const float offset = applySourceShaper(kind2, amount2, applySourceShaper(kind1, amount1, 0.0f));
    return y - offset;
}
} // namespace tembra
