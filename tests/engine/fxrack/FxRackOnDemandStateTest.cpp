// Expanded effect states on demand: a rack prepared on demand holds none
// until the message thread builds them, a slot without one passes its input
// through, and a rack whose state was built before the type was heard sounds
// bit for bit like one prepared in full. Taking a built state never allocates.
// A slot's filter pair is built at its first filter insert, on the audio
// thread without allocating, and sounds as one built with the rack would.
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
FxParameters filterInsertChain()
{
    FxParameters p;
    p.slots[1].type = 33; // the tone filter: a filter insert of its own
    p.slots[1].mix = 0.8f;
    p.slots[4].insertMode = 1; // a filter insert on an empty slot
    p.slots[4].filterModel = 3;
    p.slots[4].filterMode = 1;
    p.slots[4].cutoffHz = 900.0f;
    p.slots[4].resonance = 0.6f;
    p.slots[4].driveDb = 6.0f;
    return p;
}

TEST(FxRackOnDemandState, FilterPairsAreBuiltAtTheFirstFilterInsertAndSoundAsIfBuiltAtPrepare)
{
    const FxParameters p = filterInsertChain();
    auto make = [] {
        auto rack = std::make_unique<FxRack>();
        rack->setExpandedStatesOnDemand(true);
        return rack;
    };
    // Built before prepare, at the message thread.
    auto ahead = make();
    ahead->setParameters(p);
    ahead->prepare(fs);
    ahead->prepareExpandedStates(1u << 1);
    // Built by the first block's settings, on the audio thread.
    auto late = make();
    late->prepare(fs);
    late->prepareExpandedStates(1u << 1);
    for (int k = 0; k < FxRack::slotCount; ++k)
        EXPECT_EQ(late->slot(k).filterLeft, nullptr) << k;
    {
        const tembra::test::AllocationGuard guard;
        late->setParameters(p);
        late->reset(); // as prepare ends, so both start alike
        EXPECT_EQ(guard.allocations(), 0u);
    }
    // Prepared at another rate first, then at this one: a built pair follows.
    auto again = make();
    again->setParameters(p);
    again->prepare(96000.0);
    again->prepareExpandedStates(1u << 1);
    (void) render(*again, p, 4);
    again->prepare(fs);

    for (int k = 0; k < FxRack::slotCount; ++k)
        EXPECT_EQ(late->slot(k).filterLeft != nullptr, k == 1 || k == 4) << k;
    const auto reference = render(*ahead, p, 60);
    const auto lateOut = render(*late, p, 60);
    const auto againOut = render(*again, p, 60);
    ASSERT_EQ(reference.size(), lateOut.size());
    EXPECT_EQ(std::memcmp(reference.data(), lateOut.data(), reference.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(reference.data(), againOut.data(), reference.size() * sizeof(float)), 0);
    double energy = 0.0;
    for (float x : reference)
        energy += static_cast<double>(x) * x;
    EXPECT_GT(energy, 1.0);
}
} // namespace
