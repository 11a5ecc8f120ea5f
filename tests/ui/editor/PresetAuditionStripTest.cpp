// The preset browser's AUDITION strip on a real processor and editor with a
// test clock: the packed request and how it is published and withdrawn, the
// phrase the audio thread then plays (real processBlock calls), the timing of
// preparing, waiting and playing passes, AUTO NEXT, BASE / VECTOR passes,
// the remembered voicing per pattern, a held note and the queued automatic
// audition of quick selections.
#include "tests/support/ScratchUserDataFolder.h"
#include "plugin/processor/audition/Tembra3PresetAudition.h"
#include "tests/ui/editor/AuditionTestKit.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/presets/Tembra3PresetAuditionControls.h"

#include <set>

using tembra::test::editor::EditorFixture;
using tembra::test::editor::OwnUserData;
using Audition = Tembra3PresetAudition;

namespace
{
// The audition word has two halves: the low 32 bits carry the packed request, 0 meaning none, and
// the high 32 bits carry a sequence number.
constexpr std::uint64_t lowMask = 0xffffffffull;
} // namespace

// Base order matters: OwnUserData is constructed before EditorFixture and destroyed after it, so
// it spans the editor's and processor's whole life. Time is a test clock that tests move forward
// by hand.
class PresetAuditionStrip : private OwnUserData, public EditorFixture
{
protected:
    void SetUp() override
    {
        open();
        click("preset.init");
        click("preset.browse");
        // Tests address rows 0 to 2 and the last two rows, so fewer than three would index past
        // the list.
        ASSERT_GE(browser().listModel.rows.size(), 3u);
        browser().selectRowWithoutAudition(0);
    }

    Tembra3PresetAuditionControls& audition() { return editor->getPresetAuditionControls(); }
    Tembra3PresetBrowserDrawer& browser() { return editor->getPresetBrowser(); }
    Audition& slots() { return processor->getPresetAudition(); }
    juce::String status() { return audition().status.getText(); }
    std::uint64_t word() { return slots().word.load(); }
    std::uint32_t low() { return static_cast<std::uint32_t>(word() & lowMask); }
    std::uint32_t sequence() { return Audition::generationOf(word()); }

    // One editor tick `ms` later.
    void tick(double ms = 0.0)
    {
        // The clock moves first, so the editor sees the new time. With 0 ms the editor only reacts
        // to what the audio side has changed since the last tick.
        clock.advance(ms);
        editor->updatePresetAuditions(clock.nowMs);
    }
    void renderUntilReady()
    {
        tembra::test::editor::renderUntilAuditionReady(slots(), [this] { renderBlocks(1); });
    }
    // From PLAY (or any start) to the moment the processor confirms the pass.
    void playUntilConfirmed()
    {
        // Four steps in fixed order: render until the audio side is ready, tick to publish the
        // request, render a block so the processor takes it up, tick again so the strip notices. A
        // failed ASSERT here returns from this helper only, and the calling test goes on.
        renderUntilReady();
        tick();
        ASSERT_EQ(slots().state.load(), Audition::play);
        renderBlocks(1);
        // Comparing with the current sequence rules out a confirmation left over from an earlier
        // pass.
        ASSERT_EQ(slots().startedGeneration.load(), sequence());
        tick();
        ASSERT_TRUE(audition().isPlaying()) << status();
    }
    std::set<int> notesOnChannel16() { return tembra::test::editor::auditionNotesOn(*processor); }
};

TEST(PresetAuditionRequest, PacksEveryFieldClampedToItsRange)
{
    using C = Tembra3PresetAuditionControls;
    struct Case
    {
        int pattern, voicing, octave, seconds;
        bool vector;
        std::uint32_t expected;
    };
    // One hex digit per field, from the lowest: voicing, pattern, octave, seconds, then the vector
    // flag in bit 16. In the second case voicing 99 becomes 12 (C), pattern stays 1, octave 9
    // becomes 6, 20 s becomes 8, and the flag adds 0x10000, giving 0x1861C.
    const Case cases[] = {
        { 1, 1, 3, 4, false, 0x4311u },      // Chord, first voicing, octave 3, 4 s
        { 1, 99, 9, 20, true, 0x1861Cu },    // voicing to 12 chords, octave 6, 8 s, vector bit
        { 2, 9, 0, 0, false, 0x1128u },      // "3 Notes" has 8 entries; octave and length at least 1
        { 3, 13, 2, 2, false, 0x223Cu },     // "1 Note": 12
        { 5, 7, 4, 8, false, 0x8454u },      // octave patterns: 4
        { 6, 4, 3, 2, false, 0x2364u },      // "Midnight Hook"
        { 9, 15, 3, 2, false, 0x239Cu },     // any other pattern plays chords: 12
    };
    for (const auto& c : cases)
        EXPECT_EQ(C::packRequest(c.pattern, c.voicing, c.octave, c.seconds, c.vector), c.expected)
            << c.pattern << " / " << c.voicing;
}

TEST_F(PresetAuditionStrip, PublishesByCompareExchangeStopsByClearingTheLowHalfAndPlaysOctaveThreeFromNote48)
{
    prepare();
    // Starts from sequence 41 with leftover request bits. The start must replace the low half and
    // not merge into it: 0x4311 combined with the old 7 would read 0x4317.
    slots().word.store((41ull << 32) | 0x7u);
    click("preset.audition.play");
    EXPECT_EQ(status(), "Preparing audition");
    EXPECT_EQ(audition().play.getButtonText(), "STOP");
    EXPECT_EQ(slots().state.load(), Audition::prepare);
    renderUntilReady();
    tick();
    EXPECT_EQ(sequence(), 42u) << "the sequence half grows by one";
    EXPECT_EQ(low(), 0x4311u) << "Major chord, octave 3, 4 s";
    EXPECT_EQ(slots().state.load(), Audition::play);

    renderBlocks(1);
    // The major chord is offsets 0, 4 and 7 above note 48. The notes appear only after a rendered
    // block, because processBlock is what reads the request.
    EXPECT_EQ(notesOnChannel16(), (std::set<int> { 48, 52, 55 })) << "offset 0 of octave 3 is note 48";

    click("preset.audition.play"); // STOP
    EXPECT_EQ(sequence(), 42u);
    EXPECT_EQ(low(), 0u);
    EXPECT_EQ(slots().state.load(), Audition::idle);
    EXPECT_EQ(status(), "Ready to audition");
    EXPECT_EQ(audition().play.getButtonText(), "PLAY");
}

TEST_F(PresetAuditionStrip, ClosingTheEditorLeavesStateIdleAndNoRequest)
{
    click("preset.audition.play");
    // No audio is rendered here, so the request goes out because the 300 ms preparing limit has
    // run out.
    tick(300.0);
    ASSERT_NE(low(), 0u);
    ASSERT_EQ(slots().state.load(), Audition::play);
    const auto before = sequence();
    close();
    EXPECT_EQ(slots().state.load(), Audition::idle);
    EXPECT_EQ(low(), 0u);
    EXPECT_EQ(sequence(), before);
}

TEST_F(PresetAuditionStrip, WithoutAudioItPreparesFor300MsThenReportsTheEngineInactive1500MsLater)
{
    click("preset.audition.play");
    // Each limit is tested 1 ms before and exactly on it: the request appears at 300 ms, and the
    // strip gives up at 1800 ms because no block ever confirms the request.
    tick(299.0);
    EXPECT_EQ(status(), "Preparing audition");
    EXPECT_EQ(low(), 0u);
    tick(1.0);
    EXPECT_NE(low(), 0u) << "the request goes out when the preparing phase ends";
    tick(1499.0);
    EXPECT_EQ(status(), "Preparing audition");
    tick(1.0);
    EXPECT_EQ(status(), "Audio engine inactive");
    EXPECT_EQ(low(), 0u);
    EXPECT_EQ(slots().state.load(), Audition::idle);
}

TEST_F(PresetAuditionStrip, AFourSecondPassLasts4120MsFromConfirmation)
{
    browser().selectRowWithoutAudition(1);
    const auto rowCount = static_cast<int>(browser().listModel.rows.size());
    click("preset.audition.play");
    playUntilConfirmed();
    // The status counts rows from one, so row index 1 shows as 2.
    EXPECT_EQ(status(), "BASE   /   2 / " + juce::String(rowCount));
    const double start = audition().passStartMs();
    EXPECT_EQ(audition().passEndMs() - start, 4120.0);

    // 2060 ms is half of 4120, hence progress 0.5. Another 2059 ms reaches 4119, still playing,
    // and the last millisecond ends the pass.
    tick(2060.0);
    EXPECT_NEAR(audition().strip.getProgress(), 0.5f, 1.0e-4f);
    EXPECT_TRUE(audition().strip.isAnimating());
    tick(2059.0);
    EXPECT_TRUE(audition().isPlaying());
    tick(1.0);
    EXPECT_FALSE(audition().isPending());
    EXPECT_EQ(status(), "Ready to audition");
    EXPECT_EQ(audition().strip.getProgress(), 0.0f);
    EXPECT_EQ(browser().selectedPresetBrowserEntryIndex(),
              browser().listModel.rows[1].entryIndex) << "the auditioned preset stays loaded and selected";
}

TEST_F(PresetAuditionStrip, AutoNextPreparesTheNextRow550MsAfterAPassAndStopsAfterTheLast)
{
    const int rows = static_cast<int>(browser().listModel.rows.size());
    // Starting on the last row but one leaves exactly one advance before the list ends.
    browser().selectRowWithoutAudition(rows - 2);
    click("preset.audition.next");
    EXPECT_TRUE(audition().autoNext.getToggleState());
    playUntilConfirmed();

    // Jumps exactly to the end of the pass, so the 549 + 1 ms below measure the pause alone.
    tick(audition().passEndMs() - clock.nowMs);
    EXPECT_EQ(low(), 0u) << "the phrase ends with the pass";
    EXPECT_EQ(browser().list.getSelectedRow(), rows - 2);
    tick(549.0);
    EXPECT_EQ(browser().list.getSelectedRow(), rows - 2);
    tick(1.0);
    EXPECT_EQ(browser().list.getSelectedRow(), rows - 1);
    EXPECT_EQ(status(), "Preparing audition");
    EXPECT_TRUE(audition().isAutoNext());

    playUntilConfirmed();
    tick(audition().passEndMs() - clock.nowMs);
    tick(550.0);
    EXPECT_EQ(status(), "End of results");
    EXPECT_FALSE(audition().autoNext.getToggleState());
}

TEST_F(PresetAuditionStrip, AHeldNoteRefusesAStartAndStopsARunningAudition)
{
    processor->getKeyboardState().noteOn(1, 60, 1.0f);
    click("preset.audition.play");
    EXPECT_EQ(status(), "Audition unavailable while playing");
    EXPECT_FALSE(audition().isPending());
    processor->getKeyboardState().noteOff(1, 60, 0.0f);

    click("preset.audition.play");
    tick(300.0);
    ASSERT_TRUE(audition().isPending());
    processor->getKeyboardState().noteOn(1, 64, 1.0f);
    // 16 ms is far below the 1500 ms confirmation limit, so it is the held note that stops the
    // audition and not the time-out.
    tick(16.0);
    EXPECT_EQ(status(), "Audition stopped");
    EXPECT_EQ(low(), 0u);
    processor->getKeyboardState().noteOff(1, 64, 0.0f);
}

TEST_F(PresetAuditionStrip, BaseAndVectorPlayTwoPassesVectorAloneOneAndBothOffTurnsBaseOn)
{
    audition().vector.setToggleState(true, juce::sendNotificationSync);
    click("preset.audition.play");
    playUntilConfirmed();
    EXPECT_EQ(low() & Audition::vectorBit, 0u);
    EXPECT_TRUE(status().startsWith("BASE"));
    tick(audition().passEndMs() - clock.nowMs);
    // Unlike AUTO NEXT, the second pass starts preparing in the very tick that ends the first,
    // without the 550 ms pause.
    EXPECT_EQ(status(), "Preparing audition") << "the vector pass of the same preset follows";
    EXPECT_TRUE(audition().isVectorPass());
    playUntilConfirmed();
    EXPECT_NE(low() & Audition::vectorBit, 0u);
    EXPECT_TRUE(status().startsWith("VECTOR"));
    tick(audition().passEndMs() - clock.nowMs);
    EXPECT_EQ(status(), "Ready to audition");

    audition().base.setToggleState(false, juce::sendNotificationSync);
    click("preset.audition.play");
    playUntilConfirmed();
    EXPECT_NE(low() & Audition::vectorBit, 0u) << "only VECTOR: the first pass is the vector pass";
    tick(audition().passEndMs() - clock.nowMs);
    EXPECT_EQ(status(), "Ready to audition");

    audition().vector.setToggleState(false, juce::sendNotificationSync);
    EXPECT_TRUE(audition().base.getToggleState());
}

TEST_F(PresetAuditionStrip, MidnightHookComesBackAfterChordAndMelodyAgain)
{
    auto& pattern = audition().pattern;
    auto& voicing = audition().voicing;
    EXPECT_EQ(voicing.getNumItems(), 12);
    // The synchronous notification refills the voicing list inside this call, so the item count
    // can be checked on the next line.
    pattern.setSelectedId(6, juce::sendNotificationSync);
    ASSERT_EQ(voicing.getNumItems(), 4);
    voicing.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(voicing.getText(), "Midnight Hook");
    pattern.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(voicing.getText(), "Major (C E G)");
    pattern.setSelectedId(6, juce::sendNotificationSync);
    EXPECT_EQ(voicing.getText(), "Midnight Hook");
    EXPECT_EQ(voicing.getItemText(0), juce::String(Audition::melodies[0].name)) << "the processor's own table";
}

TEST_F(PresetAuditionStrip, QuickSelectionsWithAutoPlayAuditionOnlyTheLastRow)
{
    audition().autoPlay.setToggleState(true, juce::sendNotificationSync);
    ASSERT_TRUE(audition().isPreparing());
    // Switching AUTO PLAY on has already begun preparing, but nothing is published yet, so this is
    // the sequence before the first request.
    const auto before = sequence();
    for (int row = 0; row < 3; ++row)
        browser().list.selectRow(row);
    // The three selections happen without returning to the message loop; the queued automatic
    // audition runs only now and finds the last row selected.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    tick(300.0);
    EXPECT_EQ(sequence(), before + 1) << "one request";
    EXPECT_EQ(processor->getPresetManager().currentPresetId, browser().listModel.rows[2].id);

    // Closing the browser stops the audition and switches AUTO PLAY off.
    click("preset.browse");
    EXPECT_FALSE(audition().autoPlay.getToggleState());
    EXPECT_FALSE(audition().isPending());
    EXPECT_EQ(low(), 0u);
}

TEST_F(PresetAuditionStrip, TheEditorTimerDrivesTheAudition)
{
    click("preset.audition.play");
    // Moves the clock without calling updatePresetAuditions, so the request can only come from
    // timerCallback itself.
    clock.advance(300.0);
    editor->timerCallback();
    EXPECT_NE(low(), 0u);
}

TEST_F(PresetAuditionStrip, TypingStopsOnlyALiveAuditionAndAnEmptyResultDisablesPlayAutoAndNext)
{
    auto& search = browser().search;
    const auto type = [&](const juce::String& text) {
        // The false suppresses the change notification, so the handler is called by hand: it runs
        // once per text and before type returns.
        search.setText(text, false);
        search.onTextChange();
    };
    click("preset.audition.play");
    tick(300.0);
    // With no audio rendered, 300 ms of preparing and 1500 ms of waiting end the audition by
    // time-out, leaving a message that typing must not replace.
    tick(1500.0);
    ASSERT_EQ(status(), "Audio engine inactive");
    type("i");
    type("in");
    EXPECT_EQ(status(), "Audio engine inactive") << "no audition to stop: the last message stays";

    click("preset.audition.play");
    ASSERT_TRUE(audition().isPending());
    type("i");
    EXPECT_FALSE(audition().isPending()) << "a filter change stops a live audition";
    EXPECT_EQ(status(), "Ready to audition");

    const auto buttons = { &audition().play, &audition().autoPlay, &audition().autoNext };
    type("no such preset anywhere");
    ASSERT_TRUE(browser().listModel.rows.empty());
    for (auto* b : buttons)
        EXPECT_FALSE(b->isEnabled()) << b->getComponentID();
    // An empty text lifts the filter, so the rows return and the three buttons must recover with
    // them.
    type({});
    for (auto* b : buttons)
        EXPECT_TRUE(b->isEnabled()) << b->getComponentID();
}
