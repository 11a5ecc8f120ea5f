// Expanded effect states on demand: a rack prepared on demand holds none
// until the message thread builds them, a slot without one passes its input
// through, and a rack whose state was built before the type was heard sounds
// bit for bit like one prepared in full. Taking a built state never allocates.
#include "engine/fxrack/FxRack.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace tembra;

constexpr double fs = 48000.0;
constexpr int block = 128;

FxParameters expandedChain()
{
    FxParameters p;
    p.slots[0].type = 14; // Space
    p.slots[0].mix = 0.6f;
    p.slots[2].type = 3;  // a character unit: no expanded state
    p.slots[5].type = 40; // a core effect
    p.slots[5].mix = 0.5f;
    return p;
}

std::vector<float> render(FxRack& rack, const FxParameters& p, int blocks)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> out;
    std::vector<float> left(block), right(block);
    for (int b = 0; b < blocks; ++b)
    {
        rack.setParameters(p);
        rack.adoptExpandedStates();
        for (int i = 0; i < block; ++i)
            left[(size_t) i] = right[(size_t) i] = noise(rng);
        rack.processBlock(left.data(), right.data(), block);
        out.insert(out.end(), left.begin(), left.end());
        out.insert(out.end(), right.begin(), right.end());
    }
    return out;
}

TEST(FxRackOnDemandState, AnEmptyRackPreparedOnDemandHoldsNoExpandedState)
{
    auto full = std::make_unique<FxRack>();
    full->prepare(fs);
    auto lean = std::make_unique<FxRack>();
    lean->setExpandedStatesOnDemand(true);
    lean->prepare(fs);
    EXPECT_EQ(full->expandedStateMask(), 0xffffu);
    EXPECT_EQ(lean->expandedStateMask(), 0u);
    EXPECT_LT(lean->memoryBytes() * 10, full->memoryBytes());
}

TEST(FxRackOnDemandState, AStateBuiltBeforeTheTypeIsHeardSoundsLikeAFullRack)
{
    const FxParameters p = expandedChain();
    auto full = std::make_unique<FxRack>();
    full->prepare(fs);
    auto lean = std::make_unique<FxRack>();
    lean->setExpandedStatesOnDemand(true);
    lean->prepare(fs);
    EXPECT_EQ(lean->prepareExpandedStates(FxRack::expandedSlotMask(p)), 2);
    EXPECT_EQ(lean->expandedStateMask(), (1u << 0) | (1u << 5));
    EXPECT_EQ(lean->prepareExpandedStates(FxRack::expandedSlotMask(p)), 0); // built once

    const auto a = render(*full, p, 40);
    const auto b = render(*lean, p, 40);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    EXPECT_EQ(full->latencySamples(), lean->latencySamples());
}

TEST(FxRackOnDemandState, ASlotWithoutItsStatePassesThroughUntilItIsBuilt)
{
    FxParameters p;
    p.slots[0].type = 14;
    p.slots[0].mix = 1.0f;
    auto lean = std::make_unique<FxRack>();
    lean->setExpandedStatesOnDemand(true);
    lean->prepare(fs);
    auto empty = std::make_unique<FxRack>();
    empty->setExpandedStatesOnDemand(true);
    empty->prepare(fs);
    const FxParameters none;
    // Without its state the fully wet slot hands its input on once its 12 ms fade-in is over.
    const auto passed = render(*lean, p, 8);
    const auto dry = render(*empty, none, 8);
    for (size_t i = passed.size() / 2; i < passed.size(); ++i)
        ASSERT_NEAR(passed[i], dry[i], 1.0e-5f) << i;

    ASSERT_EQ(lean->prepareExpandedStates(1u), 1);
    {
        const tembra::test::AllocationGuard guard;
        lean->adoptExpandedStates();
        EXPECT_EQ(guard.allocations(), 0u);
    }
    ASSERT_NE(lean->slot(0).expanded, nullptr);
    const auto wet = render(*lean, p, 40);
    const auto stillDry = render(*empty, none, 40);
    EXPECT_NE(std::memcmp(wet.data(), stillDry.data(), wet.size() * sizeof(float)), 0);
    for (float x : wet)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(FxRackOnDemandState, PreparingAgainKeepsTheBuiltStatesAtTheNewRate)
{
    auto lean = std::make_unique<FxRack>();
    lean->setExpandedStatesOnDemand(true);
    lean->prepare(44100.0);
    lean->prepareExpandedStates(1u << 3);
    lean->prepare(96000.0);
    EXPECT_EQ(lean->expandedStateMask(), 1u << 3);
    ASSERT_NE(lean->slot(3).expanded, nullptr);
    EXPECT_EQ(lean->slot(3).expanded->preparedSampleRate(), 96000.0);
}
} // namespace
