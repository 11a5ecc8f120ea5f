// A slot's gains over a run equal sourceGain's sample by sample, bit for bit,
// for both level laws, silent and out-of-range slots, and modulations that
// leave the finite range somewhere in the run.
#include "engine/voice/VoiceRenderingHelpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using tembra::voice_rendering::sourceGain;
using tembra::voice_rendering::sourceGainRun;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// At least one of the two runs must hold a single value, because sourceGainRun is tested in two
// forms that each move one input and hold the other. The check at the end of the loop rejects a
// case where both move.
struct GainCase
{
    const char* what;
    std::int32_t law;
    bool enabled, inKeyRange;
    float weight;
    std::vector<float> smoothed, modulation; // runs of the same length (a held value repeats)
};

// Needs n of at least 2, as each step divides by n - 1. With n = 37 the step from -1.7 to 1.4 is
// 3.1 / 36, about 0.086.
std::vector<float> ramp(float from, float to, int n)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = from + (to - from) * static_cast<float>(i) / static_cast<float>(n - 1);
    return v;
}

std::vector<float> held(float value, int n) { return std::vector<float>(static_cast<std::size_t>(n), value); }

// Compares bits, so a run of NaN counts as held, which == would deny, and a mix of 0 and -0 does
// not. An empty run gives true, as the loop never reaches v[0].
bool holdsOneValue(const std::vector<float>& v)
{
    for (const float x : v)
        if (std::bit_cast<std::uint32_t>(x) != std::bit_cast<std::uint32_t>(v[0]))
            return false;
    return true;
}

std::vector<float> withAt(std::vector<float> v, std::size_t at, float value)
{
    v[at] = value;
    return v;
}

void expectSameBits(const std::vector<float>& expected, const std::vector<float>& got, const char* what, const char* run)
{
    // Fatal, since the loop below indexes `got` by the size of `expected`. Bits are compared so
    // that equal NaNs pass and 0 against -0 fails.
    ASSERT_EQ(expected.size(), got.size());
    for (std::size_t j = 0; j < expected.size(); ++j)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(expected[j]), std::bit_cast<std::uint32_t>(got[j]))
            << what << " (" << run << ") at " << j << ": " << expected[j] << " against " << got[j];
}

TEST(SourceGainRun, EqualsSourceGainSampleBySample)
{
    constexpr int n = 37; // not a multiple of a vector's width
    // The case that puts a NaN at index 36 hits the last of the 37 samples, which falls in the
    // remainder after whole vectors of 4 or 8.
    const auto swing = ramp(-1.7f, 1.4f, n);
    const std::vector<GainCase> cases {
        { "linear law, modulation swinging past both clamps", 0, true, true, 0.8f, held(0.6f, n), swing },
        { "linear law, levels gliding", 0, true, true, 0.5f, ramp(0.0f, 1.0f, n), held(-0.25f, n) },
        { "linear law outside the key range", 0, true, false, 1.0f, held(0.6f, n), swing },
        { "linear law, a negative weight", 0, true, true, -0.3f, held(0.9f, n), swing },
        { "linear law, an infinite modulation", 0, true, true, 1.0f, held(0.7f, n), withAt(swing, 11, inf) },
        { "linear law, a NaN modulation", 0, true, true, 1.0f, held(0.7f, n), withAt(swing, 36, nan) },
        { "linear law, an infinite held modulation", 0, true, true, 1.0f, ramp(0.0f, 1.0f, n), held(-inf, n) },
        { "square-root law, modulation swinging", 1, true, true, 0.9f, held(0.36f, n), swing },
        { "square-root law, a level outside 0..1", 1, true, true, 0.9f, held(1.8f, n), swing },
        { "square-root law, switched off", 1, false, true, 0.9f, held(0.36f, n), swing },
        { "square-root law, switched off, a negative weight", 1, false, true, -0.5f, held(0.36f, n), swing },
        { "square-root law outside the key range", 1, true, false, 0.9f, held(0.36f, n), swing },
        { "square-root law, a non-finite level", 1, true, true, 0.9f, held(nan, n), swing },
        { "square-root law, a NaN modulation", 1, true, true, 0.9f, held(0.36f, n), withAt(swing, 3, nan) },
        { "square-root law, levels gliding", 1, true, true, 0.9f, ramp(0.0f, 1.0f, n), held(0.1f, n) },
    };
    for (const auto& c : cases)
    {
        std::vector<float> expected(n);
        for (std::size_t j = 0; j < expected.size(); ++j)
            expected[j] = sourceGain(c.law, c.enabled, c.smoothed[j], c.modulation[j], c.inKeyRange, c.weight);
        const bool smoothedHeld = holdsOneValue(c.smoothed);
        const bool modulationHeld = holdsOneValue(c.modulation);
        if (smoothedHeld)
        {
            std::vector<float> got(n);
            // The template flags say which input moves: here the level is held and the modulation
            // is read per sample. In the other form they are swapped.
            sourceGainRun<false, true>(c.law, c.enabled, c.smoothed.data(), c.modulation.data(), c.inKeyRange,
                                       c.weight, got.data(), n);
            expectSameBits(expected, got, c.what, "a modulation row");
        }
        if (modulationHeld)
        {
            // In place over the levels, as the gliding levels' run does.
            std::vector<float> got = c.smoothed;
            // Input and output are the same row, so each level must be read before its gain
            // overwrites it; the expected values come from c.smoothed, which stays untouched.
            sourceGainRun<true, false>(c.law, c.enabled, got.data(), c.modulation.data(), c.inKeyRange, c.weight,
                                       got.data(), n);
            expectSameBits(expected, got, c.what, "a level row");
        }
        // A case that moves both inputs would enter neither branch and pass without being tested.
        EXPECT_TRUE(smoothedHeld || modulationHeld) << c.what;
    }
}
} // namespace
