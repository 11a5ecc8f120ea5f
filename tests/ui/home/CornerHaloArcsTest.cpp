// The turning corner halos' arcs: their angles and brightness those of the
// visual clock's nearest step, each corner's arcs back where they stood after
// its period of steps.
#include "ui/home/vector/CornerHaloArcs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using tembra::ui::home::CornerHaloArcs;
} // namespace

TEST(CornerHaloArcs, TheArcsFollowTheClocksStep)
{
    // theta = clock * d + 1.7 corner + 2.15 k, d = 1 for A and C, -0.8 for
    // B and D; brightness 0.42 + 0.3 sin(0.6 theta + k); the clock taken to
    // its nearest step.
    const double step = juce::MathConstants<double>::twoPi / CornerHaloArcs::steps;
    for (const double clock : { 0.0, 0.0061, 0.0062, 1.0, 2.71828, 31.4, 100.0, 3600.0 * 0.32 })
    {
        const auto n = CornerHaloArcs::clockStep(clock);
        EXPECT_LE(std::abs(static_cast<double>(n) * step - clock), 0.5 * step + 1.0e-9) << clock;
        for (int corner = 0; corner < CornerHaloArcs::corners; ++corner)
            for (int k = 0; k < 3; ++k)
            {
                const double d = corner == 1 || corner == 3 ? -0.8 : 1.0;
                const double theta = static_cast<double>(n) * step * d + 1.7 * corner + 2.15 * k;
                const double apart = std::remainder(CornerHaloArcs::arcAngle(corner, n, k) - theta, juce::MathConstants<double>::twoPi);
                EXPECT_LT(std::abs(apart), 2.0e-4) << clock << " corner " << corner << " arc " << k;
                EXPECT_NEAR(CornerHaloArcs::arcBrightness(corner, n, k), 0.42 + 0.3 * std::sin(0.6 * theta + k), 2.0e-4)
                    << clock << " corner " << corner << " arc " << k;
            }
    }
    EXPECT_EQ(CornerHaloArcs::clockStep(std::numeric_limits<double>::quiet_NaN()), 0);
    // A corner's arcs stand where they stood a period of steps earlier.
    for (int corner = 0; corner < CornerHaloArcs::corners; ++corner)
        for (int k = 0; k < 3; ++k)
        {
            const double apart = std::remainder(
                CornerHaloArcs::arcAngle(corner, 5, k)
                    - static_cast<double>(5 + CornerHaloArcs::period(corner)) * step * (corner % 2 == 1 ? -0.8 : 1.0)
                    - 1.7 * corner - 2.15 * k,
                juce::MathConstants<double>::twoPi);
            EXPECT_LT(std::abs(apart), 2.0e-4) << corner;
        }
}
