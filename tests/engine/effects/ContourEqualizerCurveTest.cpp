// The editor's contour EQ pictures: the curve functions give the
// equalizer's own magnitudes and modulated band frequencies.
#include "engine/effects/ContourEqualizer.h"
#include "engine/effects/ContourEqualizerCurve.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
using namespace tembra;

// Compares the editor's curve functions with ContourEqualizer itself, so the drawn picture can't
// drift from what the equalizer does. One test sets up an equalizer and checks a whole array of
// magnitudes against it at two sample rates and three depths; the other checks the modulated
// frequency of five bands. Both demand exact equality, not closeness.
TEST(ContourEqualizerCurve, GivesTheEqualizersMagnitudes)
{
    const std::array<float, 15> values { 120.0f, 6.0f, 0.7f, 400.0f, -9.0f, 2.0f, 1500.0f, 4.0f, 0.5f,
                                         5000.0f, -3.0f, 8.0f, 9000.0f, 12.0f, 0.7f };
    for (const double rate : { 44100.0, 96000.0 })
        for (const float depth : { 0.0f, 0.4f, 1.0f })
        {
            ContourEqualizer eq;
            eq.set(rate, values, depth);
            std::array<double, 64> frequencies {}, magnitudes {};
            // Spaces the 64 points evenly in pitch: k = 0 gives 20 Hz and k = 63 gives 20 * 1000 =
            // 20000 Hz.
            for (std::size_t k = 0; k < frequencies.size(); ++k)
                frequencies[k] = 20.0 * std::pow(1000.0, static_cast<double>(k) / 63.0);
            contourEqualizerMagnitudes(rate, values, depth, frequencies.data(), magnitudes.data(),
                                       static_cast<int>(frequencies.size()));
            // Stops at the first differing point, since one mismatch usually means the rest of the
            // curve differs too.
            for (std::size_t k = 0; k < frequencies.size(); ++k)
                ASSERT_EQ(magnitudes[k], eq.magnitude(frequencies[k], rate)) << rate << " " << depth << " " << k;
        }
}

TEST(ContourEqualizerCurve, GivesTheModulatedBandFrequencies)
{
    for (int band = 0; band < 5; ++band)
        for (const float m : { -1.0f, -0.2f, 0.0f, 0.3f, 1.0f })
            EXPECT_EQ(contourEqualizerModulatedFrequency(700.0f, m, band),
                      ContourEqualizer::modulatedFrequency(700.0f, m, band))
                << band << " " << m;
}
} // namespace
