/*
 * Turns sample values and drift amounts into bounded numbers for the preview, without drawing or
 * keeping state.
 */
#include "ui/sources/SourcePictures.h"

#include "engine/oscillators/OscillatorDrift.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui::sourcepicture
{
float plottedSample(float value) noexcept
{
    // Clamping alone would let NaN through, so non-finite samples go to the centre line.
    return std::isfinite(value) ? std::clamp(value, -1.2f, 1.2f) : 0.0f;
}

float drawnCents(double driftCents) noexcept
{
    if (!std::isfinite(driftCents) || driftCents <= 0.0)
        return 0.0f;
    return static_cast<float>(std::min(driftCents, static_cast<double>(maximumCents)));
}

std::array<float, tracePoints> traceCents(float driftCents) noexcept
{
    std::array<float, tracePoints> cents {};
    for (int n = 0; n < tracePoints; ++n)
    {
        const double t = traceSeconds * n / (tracePoints - 1);
        const double p = 0.137 * t;
        const double wave = tembra::oscillatorDriftWave(p, 0.731 * p + 0.217, 0.36103038787841796 * t + 0.996583104133606,
                                                        0.201616507768631 * t + 0.4711759090423584, driftCents);
        // Converts a frequency ratio to cents: a drift of 12 with wave at 1 gives 1.00693, or
        // about 11.96 cents.
        cents[(size_t) n] = static_cast<float>(1200.0 * std::log2(1.0 + 0.00057762265 * driftCents * wave));
    }
    return cents;
}
} // namespace tembra::ui::sourcepicture
