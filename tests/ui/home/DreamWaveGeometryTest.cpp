// The Vuzov Ozoz landscape's numbers: ridge tiers and geometry cache, the
// profile cubic, the soft limits and shifted columns, the harmonic summary
// and its reconstruction, and the ridge colour rule.
#include "ui/home/dreamwave/DreamWaveGeometry.h"
#include "ui/home/dreamwave/SurfaceTiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using tembra::ui::DreamWaveGeometry;
using tembra::ui::MacDreamWaveProjection;

namespace
{
std::array<float, DreamWaveGeometry::cycleLength> cycle(float (*f)(float))
{
    // The phase passed to f starts at 0 and stops one sample short of 1. The divisor is a fixed
    // 256, so cycleLength has to be 256 for f to cover exactly one cycle. f is a plain function
    // pointer, which rules out lambdas that capture.
    std::array<float, DreamWaveGeometry::cycleLength> s {};
    for (int l = 0; l < DreamWaveGeometry::cycleLength; ++l)
        s[static_cast<std::size_t>(l)] = f(static_cast<float>(l) / 256.0f);
    return s;
}

float peakOf(const std::array<float, MacDreamWaveProjection::rows>& wave)
{
    float peak = 0.0f;
    for (float v : wave)
        peak = std::max(peak, std::abs(v));
    return peak;
}
} // namespace

TEST(DreamWaveGeometry, RowCountsFollowQualityAndForm)
{
    struct Case
    {
        int quality;
        bool terrain;
        int rows;
    };
    // A higher quality does not mean more rows: without terrain, 2 gives 64 but 3 and 4 give 44,
    // and 0 gets the same 64 as 2.
    for (const auto& c : { Case { 1, false, 28 }, Case { 2, false, 64 }, Case { 3, false, 44 }, Case { 4, false, 44 },
                           Case { 0, false, 64 }, Case { 1, true, 28 }, Case { 2, true, 40 }, Case { 4, true, 40 } })
        EXPECT_EQ(DreamWaveGeometry::rowCount(c.quality, c.terrain), c.rows) << c.quality << " " << c.terrain;
}

TEST(DreamWaveGeometry, TheCacheIsRecomputedOnlyForAnotherRowCount)
{
    std::vector<float> cache;
    // The result tells whether the values were computed. They lie row by row, 240 columns each, so
    // row 5, column 17 is at 5 x 240 + 17 = 1217.
    EXPECT_TRUE(DreamWaveGeometry::ensureGeometry(cache, 64));
    ASSERT_EQ(cache.size(), 64u * 240u);
    EXPECT_EQ(cache[5 * 240 + 17], DreamWaveGeometry::height(5, 64, 17));

    cache[3] = 123.0f; // a marker that only a recomputation removes
    EXPECT_FALSE(DreamWaveGeometry::ensureGeometry(cache, 64));
    EXPECT_FALSE(DreamWaveGeometry::ensureGeometry(cache, 64));
    EXPECT_EQ(cache[3], 123.0f);

    // A height depends on the row count as well as the row, so going from 64 to 44 rows must
    // rewrite the values that remain, not just cut off the end of the vector.
    EXPECT_TRUE(DreamWaveGeometry::ensureGeometry(cache, 44));
    ASSERT_EQ(cache.size(), 44u * 240u);
    for (int r = 0; r < 44; ++r)
        for (int k = 0; k < 240; ++k)
            ASSERT_EQ(cache[static_cast<std::size_t>(r * 240 + k)], DreamWaveGeometry::height(r, 44, k));
}

TEST(DreamWaveGeometry, TheProfileCubicPassesItsPointsAndHoldsItsEnds)
{
    const auto& p0 = tembra::ui::dreamwave::p0;
    for (const auto& point : p0)
        EXPECT_NEAR(DreamWaveGeometry::profile(0, point.x), point.y, 1.0e-6f) << point.x;
    EXPECT_FLOAT_EQ(DreamWaveGeometry::profile(0, -0.5f), -0.018f);
    EXPECT_FLOAT_EQ(DreamWaveGeometry::profile(0, 1.5f), -0.08f);
    namespace rp = tembra::ui::dreamwave;
    // These five profiles share the positions in knotX, while profile 0 has points of its own;
    // profile i is entry i - 1 here.
    const std::array knotProfiles { rp::p1, rp::p2, rp::p3, rp::p4, rp::p5 };
    for (int i = 1; i < 6; ++i)
        for (std::size_t k = 0; k < rp::knotX.size(); ++k)
        {
            const float expected = knotProfiles[static_cast<std::size_t>(i - 1)][k];
            EXPECT_NEAR(DreamWaveGeometry::profile(i, rp::knotX[k]), expected, 1.0e-6f) << i << " " << k;
        }

    // Between two points: tangents 0.32 x (next - previous), not divided by the spacing.
    const float x = 0.5f * (p0[4].x + p0[5].x);
    // Halfway along a segment the cubic Hermite weights are 0.5 and 0.5 for the two values and
    // 0.125 and -0.125 for the two tangents.
    const float m0 = 0.32f * (p0[5].y - p0[3].y), m1 = 0.32f * (p0[6].y - p0[4].y);
    EXPECT_NEAR(DreamWaveGeometry::profile(0, x), 0.5f * p0[4].y + 0.5f * p0[5].y + 0.125f * m0 - 0.125f * m1, 1.0e-6f);
    // The first segment takes y0 for the missing point before it.
    const float x1 = 0.5f * p0[1].x;
    EXPECT_NEAR(DreamWaveGeometry::profile(0, x1),
                0.5f * p0[0].y + 0.5f * p0[1].y + 0.125f * 0.32f * (p0[1].y - p0[0].y) - 0.125f * 0.32f * (p0[2].y - p0[0].y),
                1.0e-6f);
}

TEST(DreamWaveGeometry, TheGeometryStartsAtTheFarRowAndEndsWithAKeyRidgeAtDepthOne)
{
    // Fog is 1 for a row that lies on a key depth, as both end rows do, and falls off between two
    // of them.
    const auto first = DreamWaveGeometry::depth(0, 64), last = DreamWaveGeometry::depth(63, 64);
    EXPECT_EQ(first.z, 0.0f);
    EXPECT_EQ(first.key, 0);
    EXPECT_EQ(first.fog, 1.0f);
    EXPECT_EQ(last.z, 1.0f);
    EXPECT_EQ(last.key, 5);
    EXPECT_EQ(last.fog, 1.0f);
    EXPECT_LT(DreamWaveGeometry::depth(3, 28).fog, 0.35f); // between key depths 0.0 and 0.2
    // Every height is finite and the ridges stay in a sensible band.
    std::vector<float> cache;
    DreamWaveGeometry::ensureGeometry(cache, 28);
    for (float v : cache)
    {
        ASSERT_TRUE(std::isfinite(v));
        EXPECT_GT(v, -0.7f);
        EXPECT_LT(v, 0.7f);
    }
}

TEST(DreamWaveGeometry, SoftLimitsKeepEveryValueInsideTheirKnees)
{
    EXPECT_EQ(DreamWaveGeometry::softLimit(0.1f), 0.1f);
    EXPECT_EQ(DreamWaveGeometry::softLimit(-0.38f), -0.38f);
    EXPECT_EQ(DreamWaveGeometry::softLimit(0.34f), 0.34f);
    for (float v : { -1.0e6f, -5.0f, -0.5f, 0.5f, 5.0f, 1.0e6f })
    {
        // Past a knee the excess goes through tanh: 0.415 becomes 0.34 + 0.075 x tanh(1), about
        // 0.397. For huge inputs tanh rounds to 1 and the limit itself comes back, so the bounds
        // are inclusive.
        const float limited = DreamWaveGeometry::softLimit(v);
        EXPECT_GE(limited, -0.38f - 0.035f);
        EXPECT_LE(limited, 0.34f + 0.075f);
    }
    EXPECT_NEAR(DreamWaveGeometry::softLimit(0.34f + 0.075f), 0.34f + 0.075f * std::tanh(1.0f), 1.0e-6f);
}

TEST(DreamWaveGeometry, AShiftedColumnOfTheLastCellReadsTheLastPairWithFractionOne)
{
    // Reading between columns needs cell and cell + 1, so the last column is given as cell 238
    // with fraction 1; cell 239 would need a column 240 that the row does not have.
    const auto last = DreamWaveGeometry::shiftColumn(239, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(last.cell, 238);
    EXPECT_EQ(last.fraction, 1.0f);
    const auto pushed = DreamWaveGeometry::shiftColumn(230, 1.0f, 1.0f, 0.0f); // 230 + 239 x 0.045 > 239
    EXPECT_EQ(pushed.cell, 238);
    EXPECT_EQ(pushed.fraction, 1.0f);
    const auto left = DreamWaveGeometry::shiftColumn(2, 1.0f, -1.0f, 0.0f);
    EXPECT_EQ(left.cell, 0);
    EXPECT_EQ(left.fraction, 0.0f);
    const auto inside = DreamWaveGeometry::shiftColumn(100, 0.5f, 0.0f, 1.0f); // 100 + 239 x 0.5 x 0.012
    EXPECT_EQ(inside.cell, 101);
    EXPECT_NEAR(inside.fraction, 0.434f, 1.0e-4f);
}

TEST(DreamWaveGeometry, FlowIsZeroBelowQualityOne)
{
    EXPECT_EQ(DreamWaveGeometry::flow(0, 1.0f, 0.5), 0.0f);
    EXPECT_FLOAT_EQ(DreamWaveGeometry::flow(2, 0.5f, 0.5), 0.5f * std::sin(1.5f));
}

TEST(DreamWaveAnalysis, ASilentOrFlatCycleGetsGainZero)
{
    EXPECT_EQ(DreamWaveGeometry::analyse(cycle([](float) { return 0.0f; })).gain, 0.0f);
    // A constant level counts towards the rms but leaves no harmonics to scale, so the gain is 0
    // although the source is loud, and the reconstruction is exactly zero.
    const auto flat = DreamWaveGeometry::analyse(cycle([](float) { return 0.7f; }));
    EXPECT_EQ(flat.gain, 0.0f);
    EXPECT_NEAR(flat.rms, 0.7f, 1.0e-5f);
    for (float v : MacDreamWaveProjection::sample(flat))
        EXPECT_EQ(v, 0.0f);
}

TEST(DreamWaveAnalysis, ASingleHarmonicReconstructsToAPeakOf085)
{
    // Harmonic h is stored at index h - 1, so three periods per cycle show up at index 2.
    const auto source = DreamWaveGeometry::analyse(cycle([](float p) { return std::sin(6.2831855f * 3.0f * p); }));
    EXPECT_NEAR(source.sine[2], 1.0f, 1.0e-4f);
    EXPECT_NEAR(source.cosine[2], 0.0f, 1.0e-4f);
    EXPECT_NEAR(source.sine[0], 0.0f, 1.0e-4f);
    EXPECT_NEAR(source.rms, std::sqrt(0.5f), 1.0e-4f);
    const auto wave = MacDreamWaveProjection::sample(source);
    EXPECT_NEAR(peakOf(wave), 0.85f, 1.0e-3f);
    EXPECT_NEAR(wave[0], wave[512], 1.0e-5f); // sample 512 closes the cycle
}

TEST(DreamWaveAnalysis, QuietSourcesAreScaledDownAndLoudOnesCapped)
{
    // Fills its own array because a lambda for cycle() could not capture the level. A sine of
    // amplitude rms x sqrt(2) has the wanted rms.
    const auto sineOfRms = [](float rms) {
        std::array<float, DreamWaveGeometry::cycleLength> s {};
        for (int l = 0; l < DreamWaveGeometry::cycleLength; ++l)
            s[static_cast<std::size_t>(l)] = rms * std::sqrt(2.0f) * std::sin(6.2831855f * static_cast<float>(l) / 256.0f);
        return DreamWaveGeometry::analyse(s);
    };
    // rms 0.0135: 0.9 of the gain that gives 0.85.
    const auto soft = sineOfRms(0.0135f);
    // The full gain would be 0.85 / 0.0191 = 44.5, under the cap of 48, so just the factor 0.9
    // applies and about 40.1 is left.
    EXPECT_NEAR(soft.gain, 0.9f * 0.85f / (0.0135f * std::sqrt(2.0f)), 0.001f * soft.gain);
    EXPECT_NEAR(peakOf(MacDreamWaveProjection::sample(soft)), 0.9f * 0.85f, 2.0e-3f);
    // rms 0.0075: the gain is capped at 48 before it is halved.
    const auto quiet = sineOfRms(0.0075f);
    // The order of cap and factor shows here: the full gain of about 80.1 is cut to 48 and then
    // halved to 24, whereas halving first would give about 40.1, which the cap would not touch.
    EXPECT_NEAR(quiet.gain, 24.0f, 0.01f);

    // Loud square: reconstruction clamped to -1..1, never beyond.
    const auto square = DreamWaveGeometry::analyse(cycle([](float p) { return p < 0.5f ? 4.0f : -4.0f; }));
    EXPECT_LE(square.gain, 48.0f);
    for (float v : MacDreamWaveProjection::sample(square))
        EXPECT_LE(std::abs(v), 1.0f);
}

TEST(DreamWaveAnalysis, TheBasisIsBuiltOnceAndIsTheSameFromEveryThread)
{
    const MacDreamWaveProjection::Basis* seen[4] {};
    std::vector<std::thread> threads;
    // Each thread writes a slot of its own, so the array needs no lock; t is captured by value
    // because the loop goes on changing it. The slots are read after the joins.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&seen, t] { seen[t] = &MacDreamWaveProjection::basis(); });
    for (auto& t : threads)
        t.join();
    for (auto* b : seen)
        EXPECT_EQ(b, &MacDreamWaveProjection::basis());
    const auto& b = MacDreamWaveProjection::basis();
    EXPECT_EQ(b.cosine[0][0], 1.0f);
    EXPECT_EQ(b.sine[0][5], 0.0f);
    EXPECT_FLOAT_EQ(b.harmonicRoot[3], 2.0f);
    // Compared exactly, so the expression has to keep the order of operations and the float types
    // used to build the basis; a regrouped product could differ in the last bit. Index 2 is
    // harmonic 3.
    EXPECT_EQ(b.cosine[128][2], std::cos((128.0f * (1.0f / 512.0f)) * 6.2831855f * 3.0f));
    EXPECT_NEAR(b.sine[128][0], 1.0f, 1.0e-6f); // a quarter cycle of harmonic 1
}

TEST(DreamWaveColour, TheDefaultSkinTurnsNearRightRidgesViolet)
{
    const juce::Colour base { 0xff20c0ff };
    const juce::Colour violet { 0xff9363e4 };
    // The blend is zero up to and including 0.52 in the second argument, at 0 in the third, and
    // whenever the flag is false. It reaches 0.95 at most in these cases, so some of the base
    // colour remains; 0.6 with 0.5 gives 0.5 x 0.6 = 0.3.
    EXPECT_EQ(DreamWaveGeometry::ridgeColour(base, 0.52f, 1.0f, true), base);
    EXPECT_EQ(DreamWaveGeometry::ridgeColour(base, 0.2f, 1.0f, true), base);
    EXPECT_EQ(DreamWaveGeometry::ridgeColour(base, 1.0f, 0.0f, true), base);
    EXPECT_EQ(DreamWaveGeometry::ridgeColour(base, 1.0f, 1.0f, false), base);
    EXPECT_EQ(DreamWaveGeometry::ridgeColour(base, 1.0f, 1.0f, true), base.interpolatedWith(violet, 0.95f));
    EXPECT_EQ(DreamWaveGeometry::ridgeColour(base, 0.6f, 0.5f, true), base.interpolatedWith(violet, 0.5f * 0.6f));
}

TEST(SurfaceTiers, ScaleMistRowsSpraysAndWideStrokesFollowTheQuality)
{
    using namespace tembra::ui::dreamwave;
    EXPECT_EQ(surfaceScale(true, 2), 1);
    EXPECT_EQ(surfaceScale(false, 2), 2);
    EXPECT_EQ(surfaceScale(false, 3), 1);
    EXPECT_FALSE(mistOn(0, 3));
    EXPECT_FALSE(mistOn(1, 0));
    EXPECT_TRUE(mistOn(1 | 4, 1));

    // Lists which of the first 32 rows a rule picks, so that a whole pattern is compared at once
    // and a stray extra row fails as well as a lost one.
    const auto rows = [](bool (*rule)(int, int), int quality) {
        std::vector<int> out;
        for (int r = 0; r < 32; ++r)
            if (rule(r, quality))
                out.push_back(r);
        return out;
    };
    EXPECT_EQ(rows(meshMistRow, 1), (std::vector<int> { 0, 4, 8, 12, 16, 20, 24, 28 }));
    // At quality 1 sprays fall on each twelfth row and mist on each fourth, so each spray row is
    // also a mist row; the wide strokes keep a separate step of 5.
    EXPECT_EQ(rows(meshSprayRow, 1), (std::vector<int> { 0, 12, 24 }));
    EXPECT_EQ(rows(meshWideRow, 1), (std::vector<int> { 0, 5, 10, 15, 20, 25, 30 }));
    EXPECT_EQ(rows(meshSprayRow, 3), (std::vector<int> { 0, 6, 12, 18, 24, 30 }));
    EXPECT_EQ(rows(meshMistRow, 3).size(), 16u);
    EXPECT_TRUE(rows(meshWideRow, 3).empty());

    // The step does not shrink steadily as quality rises: 2 has the finest of these three, and 4
    // is coarser again.
    EXPECT_EQ(ridgeMeshStep(1), 12);
    EXPECT_EQ(ridgeMeshStep(2), 2);
    EXPECT_EQ(ridgeMeshStep(4), 4);
    EXPECT_TRUE(keyRowStroke(0, 0.0f, 1));
    EXPECT_FALSE(keyRowStroke(3, 0.9f, 1));
    EXPECT_TRUE(keyRowStroke(3, 0.9f, 2));
    EXPECT_FALSE(keyRowStroke(2, 0.3f, 2));
    EXPECT_TRUE(ridgeSprayRow(44, 64));
    EXPECT_FALSE(ridgeSprayRow(48, 64));
    EXPECT_FALSE(ridgeSprayRow(6, 64));
}
