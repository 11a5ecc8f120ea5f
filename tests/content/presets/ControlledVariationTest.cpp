// RANDOMIZE and MUTATE through the real processor: the same inputs give the
// same sound, section locks keep their controls, the wavetable re-pick and
// the level lift follow their rules, and a variation is one undo step.
#include "tests/content/presets/DerivedSoundTestSupport.h"

#include <limits>

namespace
{
using tembra::test::DerivedSoundFixture;
using Locks = std::array<bool, 6>;

// Runs applyControlledMutation on a known starting sound and compares parameters, status text and
// undo history before and after. startSound loads Init, turns warp on and clears the history; a
// test may then set levels or slots before it calls with a seed, an amount, the randomize switch
// and the section locks. The call returns the number of changes, wavetable re-picks included.
// ControlledVariation swaps the re-pick for a counter, so its tests do not depend on the wavetable
// library, while ProcessorRepick keeps the real one.
constexpr Locks noLocks {};
// The position in the array says which section is locked: index 0 is the oscillators, 3 the
// effects and 4 the performance controls. True means locked.
constexpr Locks lockOsc { true, false, false, false, false, false };
constexpr Locks lockPerf { false, false, false, false, true, false };

struct VariationFixture : DerivedSoundFixture
{
    juce::UndoManager& undo() { return processor->getUndoManager(); }
    // The gain of oscillator 1 has a name without a number; the others follow the pattern
    // "osc2Gain".
    static juce::String level(int n) { return n == 1 ? juce::String("oscillatorGain") : "osc" + juce::String(n) + "Gain"; }

    // Init with warp on every oscillator, so each offers its wave and warp amount.
    void startSound()
    {
        manager().loadInitPreset();
        for (int n = 1; n <= 4; ++n)
            set("osc" + juce::String(n) + "WarpMode", 1.0f);
        // Copying the state writes pending parameter values into the tree. It has to come before
        // the history is cleared, or those writes could show up later as an undo step of their
        // own.
        state().copyState();
        undo().clearUndoHistory();
    }

    // Gives eleven IDs: three shared controls, then a wave position and a warp amount for each of
    // four oscillators.
    static std::vector<juce::String> oscillatorControls()
    {
        std::vector<juce::String> ids { "soundDnaGrain", "soundDnaMotion", "stereoSpread" };
        for (int n = 1; n <= 4; ++n)
        {
            // For oscillator 1 the wave position has no number in its name, although its warp
            // amount does.
            ids.push_back(n == 1 ? juce::String("wavetablePosition") : "osc" + juce::String(n) + "WavetablePosition");
            ids.push_back("osc" + juce::String(n) + "WarpAmount");
        }
        return ids;
    }
};

struct ControlledVariation : VariationFixture
{
    // Raised by the hook at each re-pick and not reset by startSound, so a test with several runs
    // sets it back to 0 itself.
    int repicks = 0;

    ControlledVariation()
    {
        // Counts the re-picks instead of changing tables; reports one change each.
        manager().setWavetableRepickHook([this](std::uint32_t, float, bool) { return ++repicks, 1; });
    }
};

// With the processor's own re-pick among the library's tables.
struct ProcessorRepick : VariationFixture
{
};

TEST_F(ControlledVariation, NoAmountMeansNoChange)
{
    startSound();
    for (int n = 1; n <= 4; ++n)
        set(level(n), -40.0f); // quiet: only the amount keeps the lift away
    // The levels were set after startSound cleared the history, so they must be written to the
    // tree and cleared away again for canUndo to be meaningful.
    state().copyState();
    undo().clearUndoHistory();
    const auto before = values();
    // Negative, NaN and infinite amounts all count as no amount; infinity is not treated as the
    // maximum.
    for (const float amount : { 0.0f, -20.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        for (const bool randomise : { true, false })
        {
            EXPECT_EQ(manager().applyControlledMutation(7, amount, randomise, noLocks), 0) << amount;
            EXPECT_EQ(manager().statusText, "Controlled mutation made no changes.");
        }
    EXPECT_EQ(values(), before);
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(repicks, 0);
}

TEST_F(ControlledVariation, TheSameSeedGivesTheSameSound)
{
    std::map<juce::String, float> first;
    // The first run is stored and the others are compared with it: the second adds a lock, the
    // third repeats the first exactly, and the fourth changes the seed.
    for (const auto& [locks, seed] : { std::pair { noLocks, 91u }, { lockPerf, 91u }, { noLocks, 91u }, { noLocks, 92u } })
    {
        // The variation starts from the current sound, so each run needs the same start for the
        // results to be comparable.
        startSound();
        const int changed = manager().applyControlledMutation(seed, 65.0f, false, locks);
        EXPECT_GT(changed, 0);
        EXPECT_TRUE(manager().statusText.startsWith("Mutated ")) << manager().statusText;
        if (first.empty())
            first = values();
        else if (seed == 91u)
            EXPECT_EQ(values(), first) << "the performance lock has no controls here";
        else
            EXPECT_NE(values(), first) << "another seed, another sound";
    }
}

TEST_F(ControlledVariation, WavetablesAreRepickedOnlyByAStrongUnlockedRandomize)
{
    struct Case
    {
        float amount;
        bool randomise;
        Locks locks;
        int repicks;
    };
    // The limit is 50 and includes 50 itself: 49.9 re-picks nothing. Above it there is one re-pick
    // per call, not one per oscillator, and none for a mutate or with the oscillators locked.
    const Case cases[] = {
        { 40.0f, true, noLocks, 0 },  { 49.9f, true, noLocks, 0 }, { 50.0f, true, noLocks, 1 },
        { 100.0f, true, noLocks, 1 }, { 100.0f, false, noLocks, 0 }, { 100.0f, true, lockOsc, 0 },
    };
    for (const auto& c : cases)
    {
        startSound();
        repicks = 0;
        const int changed = manager().applyControlledMutation(5, c.amount, c.randomise, c.locks);
        EXPECT_EQ(repicks, c.repicks) << c.amount << " " << c.randomise;
        EXPECT_TRUE(manager().statusText.contains(" and " + juce::String(c.repicks) + " wavetable selections")) << manager().statusText;
        EXPECT_GT(changed, 0);
    }
}

TEST_F(ControlledVariation, TheOscillatorLockKeepsWaveWarpTexturesAndLevels)
{
    for (const bool locked : { false, true })
    {
        startSound();
        // At -40 dB the unlocked call would also lift the levels, so the lock is tested against
        // the lift as well as against the variation.
        for (int n = 1; n <= 4; ++n)
            set(level(n), -40.0f);
        const auto before = values();
        repicks = 0;
        EXPECT_GT(manager().applyControlledMutation(77, 100.0f, true, locked ? lockOsc : noLocks), 0);
        const auto after = values();
        int moved = 0;
        for (const auto& id : oscillatorControls())
            moved += after.at(id) != before.at(id) ? 1 : 0;
        // With the eleven controls above, the four levels make fifteen values that can move. The
        // unlocked run has to move at least 8, which shows that the locked run's 0 is due to the
        // lock.
        for (int n = 1; n <= 4; ++n)
            moved += after.at(level(n)) != before.at(level(n)) ? 1 : 0;
        if (locked)
        {
            EXPECT_EQ(moved, 0);
            EXPECT_EQ(repicks, 0);
            EXPECT_NE(after.at("filterCutoffHz"), before.at("filterCutoffHz")) << "other sections still vary";
        }
        else
            EXPECT_GE(moved, 8) << "unlocked, the same call moves them";
    }
}

TEST_F(ControlledVariation, AQuietSoundIsLiftedSoItsLoudestOscillatorSitsAtMinus15)
{
    struct Case
    {
        std::array<float, 4> levels;
        float lift;
    };
    // In the first case the loudest active level is -27, so the lift is -15 - (-27) = 12 dB and
    // the levels become -15, -21 and -15.5. In the second, -10 is already above -15 and nothing is
    // turned down.
    const Case cases[] = {
        { { -27.0f, -33.0f, -40.0f, -27.5f }, 12.0f },
        { { -10.0f, -33.0f, -40.0f, -60.0f }, 0.0f },
    };
    for (const auto& c : cases)
    {
        startSound();
        // The third level of each case is replaced just below, where oscillator 3 is switched off
        // and set to -90.
        for (int n = 1; n <= 4; ++n)
            set(level(n), c.levels[(size_t) n - 1]);
        set("osc3Enabled", 0.0f); // inactive: neither loudest nor lifted
        set("osc3Gain", -90.0f);
        // Leaves the oscillator section alone open, which the lift needs.
        const Locks allButOsc { false, true, true, true, true, true };
        manager().applyControlledMutation(3, 30.0f, false, allButOsc);
        for (int n : { 1, 2, 4 })
            EXPECT_NEAR(actual(level(n)), c.levels[(size_t) n - 1] + c.lift, 1e-3f) << n;
        EXPECT_NEAR(actual("osc3Gain"), -90.0f, 1e-3f);
    }
}

TEST_F(ControlledVariation, AVariationIsOneNamedUndoStepWithAnUnsignedSeed)
{
    for (const bool randomise : { true, false })
    {
        startSound();
        const auto before = values();
        // The largest 32-bit unsigned value. If the seed were handled as a signed int, the status
        // text would show -1.
        const int changed = manager().applyControlledMutation(4294967295u, 80.0f, randomise, noLocks);
        ASSERT_GT(changed, 0);
        const int wavetables = randomise ? 1 : 0;
        // The hook reports one change for the re-pick, which a randomize at 80 triggers. That one
        // is counted in `changed` but listed separately in the text.
        EXPECT_EQ(manager().statusText, (randomise ? "Randomized " : "Mutated ") + juce::String(changed - wavetables)
                                            + " sound controls and " + juce::String(wavetables)
                                            + " wavetable selections (seed 4294967295).");
        EXPECT_EQ(undo().getUndoDescription(), randomise ? "Controlled Random" : "Controlled Mutate");
        ASSERT_TRUE(undo().undo());
        EXPECT_FALSE(undo().canUndo()) << "one step";
        EXPECT_EQ(values(), before);
    }
}

TEST_F(ControlledVariation, OnlyMixableEffectSlotsOutsideTheFxLockAreOffered)
{
    struct Case
    {
        int type;
        bool processor, lockFx, offered;
    };
    // The last row repeats the first with the effects lock on, so the lock is the sole reason its
    // slot is left out.
    const Case cases[] = {
        { 14, false, false, true },
        { 16, false, false, false },
        { 32, true, false, false },
        { 14, false, true, false },
    };
    for (const auto& c : cases)
    {
        startSound();
        processor->setParameterActualValueOnMessageThread("fxSlot1TypeCode", (float) c.type + 1.0f);
        processor->setParameterActualValueOnMessageThread("fxSlot1Enabled", 1.0f);
        processor->setParameterActualValueOnMessageThread("fxSlot1ProcessorV2", c.processor ? 1.0f : 0.0f);
        processor->setParameterActualValueOnMessageThread("fxSlot1Mix", 50.0f);
        processor->getProjectOptions().setProjectOption("lockFx", c.lockFx);
        // The slot index counts from 0 and the type comes back without the added one: code 15 in
        // slot 1 reads as type 14.
        ASSERT_EQ(processor->getFxSlotType(0), c.type);
        // Locks every section but the effects, so a changed mix can be put down to the slot being
        // offered.
        const Locks onlyFx { true, true, true, false, true, true };
        manager().applyControlledMutation(11, 100.0f, true, onlyFx);
        EXPECT_EQ(actual("fxSlot1Mix") != 50.0f, c.offered) << c.type;
    }
}
TEST_F(ProcessorRepick, ANewWavetableJoinsTheUndoStep)
{
    startSound();
    const int changed = manager().applyControlledMutation(21, 100.0f, true, noLocks);
    EXPECT_TRUE(manager().statusText.endsWith(" and 1 wavetable selections (seed 21).")) << manager().statusText;
    // The re-pick accounts for one change, so more than 1 means sound controls moved too.
    EXPECT_GT(changed, 1);
    juce::StringArray picked;
    for (int k = 0; k < 4; ++k)
        picked.add(processor->getOscillatorWavetableId(k));
    // Any of the four oscillators may have received the new table, so the IDs are searched
    // together.
    EXPECT_EQ(picked.joinIntoString(",").contains("factory:collection:v1:"), true) << picked.joinIntoString(",");

    ASSERT_TRUE(undo().undo());
    // Undo restores the state tree; the refresh has to follow before the oscillators are asked for
    // their wavetable IDs.
    processor->refreshSoundCachesAfterHistoryChange(); // as the undo command does
    EXPECT_FALSE(undo().canUndo()) << "one step";
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(processor->getOscillatorWavetableId(k), "factory:core") << k;
}
} // namespace
