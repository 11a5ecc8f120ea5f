/*
 * Turns a scope block into band levels and smooths them over time. analyse removes the mean,
 * applies a window and runs a two-state resonator per band, keeping nothing between blocks. update
 * moves the stored levels toward those targets, so without a scope the bands decay toward 0.
 */
#include "ui/home/terrain/TerrainBands.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui
{
namespace
{
constexpr double twoPi = 6.283185307179586;
}

double TerrainBands::bandCycles(int band)
{
    return std::pow(55.0, static_cast<double>(band) / 23.0);
}

std::array<float, TerrainBands::count> TerrainBands::analyse(const std::array<float, blockLength>* scope)
{
    std::array<double, blockLength> block {};
    if (scope != nullptr)
    {
        double mean = 0.0;
        for (float s : *scope)
            mean += static_cast<double>(s);
        mean /= blockLength;
        // The Hann window falls to zero at both ends, which limits leakage for bands whose cycle
        // count is not whole.
        for (int n = 0; n < blockLength; ++n)
            block[static_cast<std::size_t>(n)] = (static_cast<double>((*scope)[static_cast<std::size_t>(n)]) - mean)
                                                  * (0.5 - 0.5 * std::cos(twoPi * n / (blockLength - 1)));
    }
    std::array<float, count> targets {};
    for (int i = 0; i < count; ++i)
    {
        const double c = 2.0 * std::cos(twoPi * bandCycles(i) / blockLength);
        double s1 = 0.0, s2 = 0.0;
        for (double x : block)
        {
            const double s = x + c * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        // A unit sine at a middle band gives about 128 / 4 = 32, hence the divisor. The level
        // reaches 1 near magnitude 0.318, where ln(1 + 60 x 0.318) is 3. The inner max keeps
        // rounding from putting a negative value under the root.
        const double magnitude = std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / 32.0;
        targets[static_cast<std::size_t>(i)] = static_cast<float>(std::clamp(std::log1p(60.0 * magnitude) / 3.0, 0.0, 1.0));
    }
    return targets;
}

bool TerrainBands::update(const std::array<float, blockLength>* scope, float dt, float rateHz)
{
    // A dt of 0 gives a = 1, so the bands hold still.
    const float a = std::exp(-dt * rateHz);
    const auto targets = analyse(scope);
    bool dirty = false;
    for (int i = 0; i < count; ++i)
    {
        auto& band = bands[static_cast<std::size_t>(i)];
        const float step = (1.0f - a) * (targets[static_cast<std::size_t>(i)] - band);
        band += step;
        dirty = dirty || std::abs(step) > 1.4e-4f;
    }
    return dirty;
}
} // namespace tembra::ui
