#include "engine/synth/StableVoicePool.h"
#include "engine/synth/VoiceAllocation.h"
#include "VoiceStandIn.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace
{
using tembra::test::VoiceStandIn;
using Pool = tembra::StableVoicePool<VoiceStandIn, 64>;

int slotOf(Pool& pool, const VoiceStandIn& v)
{
    for (int i = 0; i < 64; ++i)
        if (&pool[i] == &v)
            return i;
    return -1;
}

TEST(StableVoicePool, VoicesKeepTheirAddressWhenSlotsSwap)
{
    Pool pool;
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(&pool[i], &pool.voice(i));
        EXPECT_EQ(pool.voiceIndexInSlot(i), i);
    }
    VoiceStandIn* const third = &pool.voice(3);
    pool.swapSlots(3, 40);
    EXPECT_EQ(&pool[40], third);
    EXPECT_EQ(&pool.voice(3), third);
    EXPECT_EQ(pool.voiceIndexInSlot(3), 40);
}

struct Throwing
{
    static inline int built = 0;
    static inline int destroyed = 0;
    Throwing()
    {
        if (built == 5)
            throw std::runtime_error("no");
        ++built;
    }
    ~Throwing() { ++destroyed; }
};

TEST(StableVoicePool, FailedConstructionUnwindsTheVoicesAlreadyBuilt)
{
    using ThrowingPool = tembra::StableVoicePool<Throwing, 8>;
    EXPECT_THROW(ThrowingPool {}, std::runtime_error);
    EXPECT_EQ(Throwing::built, 5);
    EXPECT_EQ(Throwing::destroyed, 5);
}

class Allocation : public ::testing::Test
{
protected:
    Pool pool;
    VoiceStandIn& choose(int limit, int budget) { return tembra::chooseVoiceForNoteOn(pool, limit, budget); }
};

TEST_F(Allocation, FullBudgetTakesTheFirstFreeVoiceEvenWithReleasingVoices)
{
    for (int i = 0; i < 10; ++i)
    {
        pool[i].sound(60 + i, 1, static_cast<std::uint64_t>(i + 1));
        pool[i].release(0.1f);
    }
    EXPECT_EQ(slotOf(pool, choose(16, 64)), 10);
}

TEST_F(Allocation, ReducedBudgetStealsOnlyWhenThereIsACandidate)
{
    for (int i = 0; i < 8; ++i)
        pool[i].sound(60 + i, 1, static_cast<std::uint64_t>(i + 1));
    // Eight keys down: nothing to steal, the ninth note gets a free voice.
    EXPECT_EQ(slotOf(pool, choose(64, 8)), 8);
    // One of the eight in release: it is stolen.
    pool[5].release(0.3f);
    EXPECT_EQ(slotOf(pool, choose(64, 8)), 5);
}

TEST_F(Allocation, ReducedBudgetPrefersReleasingThenPedalHeldVoices)
{
    for (int i = 0; i < 8; ++i)
        pool[i].sound(60 + i, 1, static_cast<std::uint64_t>(10 - i));
    pool[2].keyDown = false; // held by the pedal, age 8
    pool[6].keyDown = false; // held by the pedal, age 4 (older)
    EXPECT_EQ(slotOf(pool, choose(64, 8)), 6);
    pool[3].release(0.5f);
    EXPECT_EQ(slotOf(pool, choose(64, 8)), 3);
    // Below the budget the free voice wins again.
    EXPECT_EQ(slotOf(pool, choose(64, 9)), 8);
}

TEST_F(Allocation, FullPoolStealsTheQuietestReleasingVoiceOrElseTheOldest)
{
    for (int i = 0; i < 16; ++i)
        pool[i].sound(40 + i, 1, static_cast<std::uint64_t>(100 + ((i * 7) % 16)));
    // All 16 held: the oldest age stamp (100) is slot 0 (0 * 7 % 16 = 0).
    EXPECT_EQ(slotOf(pool, choose(16, 64)), 0);
    pool[0].age = 500;
    // Next oldest is 101: 7 * 7 % 16 = 1.
    EXPECT_EQ(slotOf(pool, choose(16, 64)), 7);
    // A releasing voice beats any held one, however new.
    pool[12].release(0.9f);
    EXPECT_EQ(slotOf(pool, choose(16, 64)), 12);
}

TEST_F(Allocation, EqualReleaseLevelsChooseTheLowerSlot)
{
    for (int i = 0; i < 16; ++i)
        pool[i].sound(40 + i, 1, static_cast<std::uint64_t>(i + 1));
    pool[9].release(0.25f);
    pool[4].release(0.25f);
    EXPECT_EQ(slotOf(pool, choose(16, 64)), 4);
    pool[11].release(0.2f);
    EXPECT_EQ(slotOf(pool, choose(16, 64)), 11);
}

TEST_F(Allocation, LimitBelowOneUsesSlotZero)
{
    pool[0].sound(60, 1, 1);
    EXPECT_EQ(slotOf(pool, choose(0, 64)), 0);
}

TEST(RealtimeVoiceBudget, FollowsTheMeasuredCostPerVoice)
{
    tembra::RealtimeVoiceBudget b;
    b.recordRealtimeVoiceCost(0.9, 3);
    EXPECT_EQ(b.realtimeVoiceBudget, 64);
    EXPECT_EQ(b.averageVoiceCost, 0.0);

    // 2.0 counts as 1.5: 0.15 per voice, 0.64 / 0.15 = 4.27 -> at least 8.
    b.recordRealtimeVoiceCost(2.0, 10);
    EXPECT_NEAR(b.averageVoiceCost, 0.15, 1e-12);
    EXPECT_EQ(b.realtimeVoiceBudget, 8);

    b.recordRealtimeVoiceCost(0.5, 0);
    EXPECT_EQ(b.realtimeVoiceBudget, 64);
    EXPECT_EQ(b.averageVoiceCost, 0.0);

    b.recordRealtimeVoiceCost(0.32, 10);
    EXPECT_EQ(b.realtimeVoiceBudget, 20);
    b.recordRealtimeVoiceCost(0.64, 10);
    EXPECT_NEAR(b.averageVoiceCost, 0.03456, 1e-12);
    EXPECT_EQ(b.realtimeVoiceBudget, 18);

    for (double bad : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        b.recordRealtimeVoiceCost(bad, 10);
        EXPECT_EQ(b.realtimeVoiceBudget, 18);
    }
}

TEST(PolyphonyLimit, LoweringStopsQuietestReleasingThenOldestAndCompacts)
{
    Pool pool;
    // 20 voices in slots 10..29; ages 1..20; slots 12 and 20 releasing.
    for (int i = 0; i < 20; ++i)
        pool[10 + i].sound(40 + i, 1, static_cast<std::uint64_t>(i + 1));
    pool[12].release(0.4f);
    pool[20].release(0.2f);
    VoiceStandIn* const newest[2] = { &pool[29], &pool[28] };
    tembra::enforcePolyphonyLimit(pool, 64, 4);

    int active = 0;
    for (int i = 0; i < 64; ++i)
        active += pool[i].isActive() ? 1 : 0;
    EXPECT_EQ(active, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(pool[i].isActive()) << i;
    // Both releasing voices went first although they are not the oldest; the
    // oldest held voices followed: survivors are ages 17..20.
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(pool[i].getAge(), 17u);
    EXPECT_TRUE(newest[0]->isActive());
    EXPECT_TRUE(newest[1]->isActive());
}

TEST(PolyphonyLimit, VoicesAboveAnUnchangedLimitAreStopped)
{
    Pool pool;
    pool[3].sound(60, 1, 1);
    pool[20].sound(61, 1, 2);
    tembra::enforcePolyphonyLimit(pool, 16, 16);
    EXPECT_TRUE(pool[3].isActive());
    EXPECT_FALSE(pool[20].isActive());
}

} // namespace

// Built on first sound: voices never built read as one idle stand-in, a note
// start builds the voice it takes (and only that one), slots still swap, and a
// stop meant for every voice leaves the unbuilt ones to their history.
TEST(StableVoicePool, VoicesBuiltOnFirstSoundReadAsIdleUntilANoteTakesThem)
{
    Pool pool { Pool::BuiltOnFirstSound {} };
    EXPECT_EQ(pool.builtCount(), 0);
    EXPECT_FALSE(pool[5].isActive());
    EXPECT_EQ(&pool[5], &pool[6]); // the stand-in
    EXPECT_EQ(&pool[5], pool.standIn());

    VoiceStandIn& first = tembra::chooseVoiceForNoteOn(pool, 16, 64);
    EXPECT_TRUE(pool.isBuilt(0));
    EXPECT_EQ(pool.builtCount(), 1);
    EXPECT_EQ(&first, &pool.voice(0));
    first.sound(60, 1, 1);
    VoiceStandIn& second = tembra::chooseVoiceForNoteOn(pool, 16, 64);
    EXPECT_EQ(&second, &pool.voice(1));
    EXPECT_NE(&second, &first);
    EXPECT_EQ(pool.builtCount(), 2);

    pool.swapSlots(0, 40);
    EXPECT_EQ(&pool[40], &first);
    EXPECT_FALSE(pool.isBuilt(pool.voiceIndexInSlot(0)));
    VoiceStandIn& fortieth = pool.sounding(0); // slot 0 now holds voice 40
    EXPECT_TRUE(pool.isBuilt(40));
    EXPECT_EQ(&fortieth, &pool.voice(40));
    EXPECT_NE(&fortieth, pool.standIn());

    EXPECT_FALSE(pool.takeUnbuiltStop());
    pool.noteUnbuiltStop();
    EXPECT_TRUE(pool.takeUnbuiltStop());
    EXPECT_FALSE(pool.takeUnbuiltStop());
}
