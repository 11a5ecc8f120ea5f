// Overtone designs and FM banks through the real processor: the overtone copy
// takes all 72 fields once, an own FM bank is filled from the shared bank on
// the first switch only, and the engine never plays a half-copied own bank.
#include "tests/plugin/processor/SelectionFixture.h"
#include "engine/records/SynthParameters.h"

namespace
{
using Design = Tembra3AudioProcessor::OvertoneDesign;

struct OvertoneFmBanks : selection::SharedProcessor
{
    // Gives null for an ID the state doesn't have; the tests dereference the result directly, so
    // osc must be 0 to 3 and k 0 to 71.
    juce::RangedAudioParameter* field(int osc, int k, bool copy)
    {
        return processor().getParameterState().getParameter(Tembra3AudioProcessor::overtoneFieldId(osc, k, copy));
    }
    // The bank reads 0 before any copy exists, 1 while the copy plays and 2 when the partial
    // design plays with the copy kept. The IDs count oscillators from 1, hence osc + 1.
    int bank(int osc) { return (int) plain("osc" + juce::String(osc + 1) + "OvertoneDesignBankV94"); }
};
} // namespace

TEST_F(OvertoneFmBanks, OvertoneCopyStoresAll72FieldsOnceAndSelectsBack)
{
    const int osc = 2;
    ASSERT_EQ(bank(osc), 0);
    // A distinct primary design, kept off the exact defaults.
    for (int k = 0; k < 72; ++k)
        setNormalised(Tembra3AudioProcessor::overtoneFieldId(osc, k, false), k == 7 ? 1.0f : 0.1f + 0.011f * (float) k);

    processor().selectOvertoneDesign(osc, Design::copy);
    EXPECT_EQ(bank(osc), 1);
    EXPECT_TRUE(processor().usesOvertoneCopy(osc));
    EXPECT_EQ(processor().getOscillatorEngineChoice(osc), 14);
    for (int k = 0; k < 72; ++k)
        EXPECT_EQ(field(osc, k, true)->getValue(), field(osc, k, false)->getValue()) << "field " << k;

    processor().selectOvertoneDesign(osc, Design::partial);
    EXPECT_EQ(bank(osc), 2) << "the stored copy is kept";
    EXPECT_EQ(processor().getOscillatorEngineChoice(osc), 1004);
    EXPECT_EQ(processor().storedOvertoneDesign(osc), 2);

    // Editing the primary design and going back to the copy copies nothing.
    setNormalised(Tembra3AudioProcessor::overtoneFieldId(osc, 20, false), 0.9f);
    processor().selectOvertoneDesign(osc, Design::copy);
    // The copy still holds about 0.32 from the first switch (0.1 + 0.011 * 20); 0.9 here would
    // mean it had been filled again.
    EXPECT_NE(field(osc, 20, true)->getValue(), 0.9f);
    EXPECT_EQ(processor().getOscillatorSourceParameterId(osc, "Wave"), "osc3OvertoneCopy2V94");

    processor().selectOvertoneDesign(osc, Design::none);
    // Bank 1 has to survive switching the overtone design off, because it records that a copy is
    // stored. Writing 0 would make the next switch to the copy overwrite it.
    EXPECT_EQ(bank(osc), 1) << "design 0 writes the bank only from bank 0";
    EXPECT_EQ(processor().storedOvertoneDesign(osc), 0);
}

TEST_F(OvertoneFmBanks, EditingALevelLeavesTheFormulaOnce)
{
    const int osc = 3;
    processor().selectOscillatorEngineChoice(osc, 14);
    ASSERT_EQ(processor().getOscillatorEngineChoice(osc), 14);
    auto* mode = field(osc, 7, false);
    // A mode below 0.5 means the formula sets the levels, which is the state the first edit has to
    // leave.
    ASSERT_LT(mode->convertFrom0to1(mode->getValue()), 0.5f);
    auto* edited = field(osc, 12, false);
    const float editedBefore = edited->getValue();

    processor().enableOvertoneLevelsForEdit(osc, edited);
    EXPECT_GE(mode->convertFrom0to1(mode->getValue()), 0.5f);
    // Fields 8 to 71 are the 64 levels. Leaving the formula sets them to full, except the one
    // being edited, whose value belongs to the running edit.
    for (int k = 8; k < 72; ++k)
    {
        if (k != 12)
        {
            EXPECT_EQ(field(osc, k, false)->getValue(), 1.0f) << k;
        }
    }
    EXPECT_EQ(edited->getValue(), editedBefore);

    // Once editable, a second edit changes nothing else.
    setNormalised(Tembra3AudioProcessor::overtoneFieldId(osc, 30, false), 0.25f);
    // The value is read back rather than compared with 0.25, so any rounding by the parameter
    // doesn't matter. A repeated reset would put it at 1.
    const float level30 = field(osc, 30, false)->getValue();
    processor().enableOvertoneLevelsForEdit(osc, edited);
    EXPECT_EQ(field(osc, 30, false)->getValue(), level30);
}

TEST_F(OvertoneFmBanks, OwnFmBankIsFilledFromTheSharedBankOnceAndOnlyOnce)
{
    const int osc = 1;
    set("fm4Op2Level", 37.0f);
    set("fm4Feedback", 12.0f);
    step("shared edit", [] {});
    EXPECT_EQ(processor().getOscillatorFmParameterPrefix(osc), "fm4");

    processor().setOscillatorFmOwnBank(osc, true);
    // The undo text tells which path ran: the first switch copies, and later ones only change the
    // bank.
    EXPECT_EQ(undo().getUndoDescription(), "Copy shared FM to OSC 2");
    EXPECT_TRUE(processor().isOscillatorFmOwnBank(osc));
    EXPECT_EQ(processor().getOscillatorFmParameterPrefix(osc), "osc2Fm4");
    EXPECT_FLOAT_EQ(plain("osc2Fm4Op2Level"), 37.0f);
    EXPECT_FLOAT_EQ(plain("osc2Fm4Feedback"), 12.0f);
    // This flag, not the bank choice, records that the copy was made, so it stays set when the
    // oscillator returns to the shared bank.
    EXPECT_EQ(plain("osc2FmOwnInitialized"), 1.0f);
    blocks();
    // The snapshot is filled by the audio side, so blocks have to run before it shows the switch.
    // Index 1 is OSC 2.
    EXPECT_TRUE(processor().getSnapshot().fmOwnBank[1]);

    // Back to shared, then own again: the own bank keeps its values.
    step("shared edit", [&] { set("fm4Op2Level", 80.0f); });
    processor().setOscillatorFmOwnBank(osc, false);
    EXPECT_EQ(undo().getUndoDescription(), "Switch OSC 2 FM bank");
    EXPECT_FALSE(processor().isOscillatorFmOwnBank(osc));
    processor().setOscillatorFmOwnBank(osc, true);
    EXPECT_EQ(undo().getUndoDescription(), "Switch OSC 2 FM bank");
    // The shared level is 80 by now, so a second copy would show as 80 instead of 37.
    EXPECT_FLOAT_EQ(plain("osc2Fm4Op2Level"), 37.0f) << "no second copy";

    // The copy is one undo step.
    ASSERT_TRUE(undo().undo()); // switch to own
    ASSERT_TRUE(undo().undo()); // switch to shared
    ASSERT_TRUE(undo().undo()); // the shared edit
    EXPECT_EQ(undo().getUndoDescription(), "Copy shared FM to OSC 2");
    // A single undo has to take back the bank choice, the flag and the copied values together. If
    // the flag stayed set, the next switch would find an own bank that was never filled.
    ASSERT_TRUE(undo().undo()); // the copy
    EXPECT_EQ(plain("osc2FmOwn"), 0.0f);
    EXPECT_EQ(plain("osc2FmOwnInitialized"), 0.0f);
    EXPECT_NE(plain("osc2Fm4Op2Level"), 37.0f);
}

TEST_F(OvertoneFmBanks, TheEngineKeepsTheLastWholeOwnBankWhileABatchIsOpen)
{
    set("osc4FmOwn", 1.0f);
    set("osc4Fm4Op1Level", 20.0f);
    blocks();
    // The parameter counts in percent and the engine in fractions, so 20 arrives as 0.2. This is
    // the last whole bank the engine must hold on to.
    ASSERT_NEAR(processor().getSnapshot().oscillatorFm4[3].operators[0].level, 0.2f, 1.0e-6f);

    auto& batch = processor().getParameterEditBatch();
    batch.enter();
    batch.enter(); // nested: only the outermost moves the sequence
    // The sequence is odd while a batch is open and even when none is, so a reader can recognise
    // an unfinished edit without a lock.
    EXPECT_EQ(batch.readSequence() % 2, 1u);
    set("osc4Fm4Op1Level", 90.0f);
    set("osc4FmOwn", 0.0f);
    blocks();
    EXPECT_NEAR(processor().getSnapshot().oscillatorFm4[3].operators[0].level, 0.2f, 1.0e-6f) << "half-written bank held back";
    // The bank choice is held back along with the level; taking only one of them would mix the old
    // and new states.
    EXPECT_TRUE(processor().getSnapshot().fmOwnBank[3]);
    batch.leave();
    // The inner leave must not publish anything; with one level still open the sequence stays odd.
    EXPECT_EQ(batch.readSequence() % 2, 1u);
    batch.leave();
    EXPECT_EQ(batch.readSequence() % 2, 0u);
    // Closing the batch doesn't update the snapshot by itself; the next blocks pick the edit up.
    blocks();
    EXPECT_NEAR(processor().getSnapshot().oscillatorFm4[3].operators[0].level, 0.9f, 1.0e-6f) << "the whole edit arrives";
    EXPECT_FALSE(processor().getSnapshot().fmOwnBank[3]);
}

TEST_F(OvertoneFmBanks, HomeSceneShareIsHeldBackWhileABatchIsOpen)
{
    set("vectorAmount", 30.0f);
    blocks();
    const float before = processor().getSnapshot().vectorAmount;
    auto& batch = processor().getParameterEditBatch();
    {
        // The scope enters the batch here and leaves it at the closing brace, before the blocks
        // that are expected to deliver the new share.
        Tembra3ParameterEditBatch::Scope scope(batch);
        set("vectorAmount", 70.0f);
        blocks();
        // Exact equality also rules out a partial move towards 70.
        EXPECT_EQ(processor().getSnapshot().vectorAmount, before);
    }
    blocks();
    EXPECT_NE(processor().getSnapshot().vectorAmount, before);
}
