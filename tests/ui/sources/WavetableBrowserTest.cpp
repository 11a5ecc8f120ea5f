// The SOURCES browser driven through the real processor and editor: library
// refresh and banks, the recipient line, assignment, the instrument map's
// key previews and activity, hiding and teardown, and the two views' layouts.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/sources/WavetableBrowserTestKit.h"

#include "engine/records/VisualTelemetry.h"

using tembra::test::browser::BrowserFixture;
namespace fixture = tembra::test::browser;

namespace
{
juce::StringArray comboItems(const juce::ComboBox& combo)
{
    juce::StringArray items;
    for (int i = 0; i < combo.getNumItems(); ++i)
        items.add(juce::String(combo.getItemId(i)) + " " + combo.getItemText(i));
    return items;
}

// Records what a component asks to repaint, and lets nothing through.
struct RepaintRecorder : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    bool everything = false;
    void paint(juce::Graphics&) override {}
    // JUCE passes a repaint on only when this returns true, so false stops it here. invalidate
    // below does the same for a part of the component.
    bool invalidateAll() override
    {
        everything = true;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return false;
    }
    void releaseResources() override {}
};

float rms(const juce::AudioBuffer<float>& buffer)
{
    return buffer.getRMSLevel(0, 0, buffer.getNumSamples());
}
} // namespace

class WavetableBrowser : public BrowserFixture
{
protected:
    // Renders one block and returns its level.
    float blockLevel(juce::MidiBuffer midi = {})
    {
        prepare();
        juce::AudioBuffer<float> buffer(2, 256);
        buffer.clear();
        // processBlock takes the MIDI buffer by mutable reference, hence the copy in the
        // parameter. The cleared buffer keeps stale samples out of the level, which is read from
        // the first channel only.
        processor->processBlock(buffer, midi);
        return rms(buffer);
    }

    // Calls the mouse handler directly, so its effect is there when the helper returns. The last
    // argument is where the button went down: a press passes its own point, while drag takes it
    // separately so a gesture keeps its origin.
    void press(juce::Point<float> p) { browser().mouseDown(tembra::test::mouseEvent(browser(), p, tembra::test::leftButton, p)); }
    void drag(juce::Point<float> p, juce::Point<float> down)
    {
        browser().mouseDrag(tembra::test::mouseEvent(browser(), p, tembra::test::leftButton, down));
    }
    void release(juce::Point<float> p) { browser().mouseUp(tembra::test::mouseEvent(browser(), p, {}, p)); }

    tembra::ui::InstrumentMapLayout layout()
    {
        const auto result = browser().mapLayout();
        // GoogleTest's ASSERT macros need a void function, so an invalid map is reported here and
        // the layout is still returned.
        EXPECT_TRUE(result.valid);
        return result.layout;
    }
};

TEST_F(WavetableBrowser, BanksListEachPackNameOnceAndNoPacksLeaveAllBanks)
{
    auto& b = openBrowser(false);
    // Both pack tables are in Bank A, yet it appears once. Bank IDs start at 2 because 1 is All
    // Banks.
    EXPECT_EQ(comboItems(b.bankCombo), juce::StringArray({ "1 All Banks", "2 Bank A", "3 Bank B" }));

    // A chosen bank survives a rescan while some entry still carries it...
    b.bankCombo.setSelectedId(3, juce::sendNotificationSync);
    ASSERT_EQ(b.getVisibleIds().size(), 1u);
    click("wavetable.clear");
    EXPECT_EQ(b.bankCombo.getSelectedId(), 1) << "RESET FILTERS chooses All Banks";
    b.bankCombo.setSelectedId(3, juce::sendNotificationSync);
    b.rescanButton.onClick();
    EXPECT_EQ(b.bankCombo.getText(), "Bank B");

    // ...and falls back to All Banks once none does.
    auto& library = processor->getWavetableLibrary();
    library.removeBank(fixture::glassId);
    library.removeBank(fixture::reedId);
    // The refresh rebuilds the combo. With both pack tables gone the chosen Bank B has no entry to
    // return to, so the choice becomes ID 1.
    b.refreshLibrary();
    EXPECT_EQ(comboItems(b.bankCombo), juce::StringArray({ "1 All Banks" }));
    EXPECT_EQ(b.bankCombo.getSelectedId(), 1);
}

TEST_F(WavetableBrowser, RowsFilterBySourceBankAndSearchAndCountWhatTheSourceAllows)
{
    auto& b = openBrowser(false);
    const auto total = b.getVisibleIds().size();
    EXPECT_EQ(b.resultCountLabel.getText(), juce::String(total) + " OF " + juce::String(total) + " WAVETABLES");
    b.sourceCombo.setSelectedId(4, juce::sendNotificationSync); // Preset Packs
    EXPECT_EQ(b.getVisibleIds().size(), 2u);
    b.bankCombo.setSelectedId(2, juce::sendNotificationSync); // Bank A
    EXPECT_EQ(b.getVisibleIds().size(), 2u);
    b.searchField.setText("reed", false);
    b.searchField.onTextChange();
    // The search leaves one of the two pack tables. The total is taken after the source filter, so
    // tables outside Preset Packs are not in it.
    EXPECT_EQ(b.resultCountLabel.getText(), "1 OF 2 WAVETABLES");
    EXPECT_EQ(b.getSelectedId(), fixture::reedId) << "the only row is previewed";
    EXPECT_TRUE(b.resetButton.isEnabled());
    b.searchField.setText("no such table", false);
    b.searchField.onTextChange();
    EXPECT_TRUE(b.getSelectedId().isEmpty());
    EXPECT_EQ(b.getPreviewBank(), nullptr);
    EXPECT_FALSE(b.replayButton.isEnabled());
}

TEST_F(WavetableBrowser, RecipientRebindsTheGrainChoiceAndNamesHowTheEngineUsesTheTable)
{
    auto& b = openBrowser(false);
    EXPECT_EQ(b.grainCombo.getProperties()["tembraParameterId"].toString(), "osc1GrainPhaseLockV15");
    // A planted marker: rebinding the combo removes this property, so its survival shows that a
    // refresh for the same oscillator does not rebind.
    b.grainCombo.getProperties().set("tembraObservedChoice", 2);
    b.refreshRecipientContext();
    EXPECT_TRUE(b.grainCombo.getProperties().contains("tembraObservedChoice")) << "the same target keeps its binding";

    b.targetCombo.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(b.targetOscillator(), 1);
    // Parameter names count oscillators from 1 while the index counts from 0, so index 1 binds
    // osc2. The remembered choice belongs to the old parameter and has to go with it.
    EXPECT_EQ(b.grainCombo.getProperties()["tembraParameterId"].toString(), "osc2GrainPhaseLockV15");
    EXPECT_FALSE(b.grainCombo.getProperties().contains("tembraObservedChoice"));
    EXPECT_FALSE(b.grainCombo.getProperties().contains("tembraObservedChoiceText"));
    EXPECT_EQ(b.assignButton.getButtonText(), "ASSIGN > OSC B");
    EXPECT_EQ(static_cast<int>(b.recipientLabel.getProperties()["targetOscillator"]), 1);

    // Prism: TABLE BLEND decides whether the table sounds.
    processor->setOscillatorEngine(1, 11);
    const auto blendId = processor->getOscillatorSourceParameterId(1, "P3");
    ASSERT_NE(processor->getParameterState().getParameter(blendId), nullptr) << blendId;
    set(blendId, 0.0f);
    b.refreshRecipientContext();
    // The label's second line tells how the engine uses the table: a blend of 0 reads as dormant,
    // 35 as active. The parameter is set outside the browser, so the test refreshes the label
    // itself before reading it.
    auto second = juce::StringArray::fromLines(b.recipientLabel.getText())[1];
    EXPECT_TRUE(second.startsWith("ENGINE TABLE DORMANT / blend 0%")) << second;
    EXPECT_TRUE(b.assignButton.getTooltip().endsWith("The table stays dormant for this engine; Dorazi can use it independently."));
    set(blendId, 35.0f);
    b.refreshRecipientContext();
    second = juce::StringArray::fromLines(b.recipientLabel.getText())[1];
    EXPECT_TRUE(second.startsWith("ENGINE TABLE ACTIVE / blend 35.0%")) << second;
    EXPECT_TRUE(b.assignButton.getTooltip().endsWith("The current engine uses this table.")) << b.assignButton.getTooltip();
    EXPECT_TRUE(static_cast<bool>(b.recipientLabel.getProperties()["engineTableActive"]));
}

TEST_F(WavetableBrowser, InstrumentRouteFollowsTheGraphNodeBalanceAndSendOnlyBits)
{
    auto& b = openBrowser(true);
    const auto route = [&b] { return b.recipientLabel.getText().fromLastOccurrenceOf("ROUTE: ", false, false); };
    set("audioGraphEnabled", 1.0f);
    set("audioGraphNode0Destination", 1.0f);
    struct Case
    {
        float balance;
        const char* text;
    };
    // With the graph on and this destination set, the balance picks the filter: -100 gives the
    // first, 100 the second and 0 both.
    for (const auto& c : { Case { -100.0f, "FILTER 1" }, Case { 100.0f, "FILTER 2" }, Case { 0.0f, "FILTER 1 + 2" } })
    {
        set("audioGraphNode0Balance", c.balance);
        b.refreshRecipientContext();
        EXPECT_EQ(route(), c.text) << c.balance;
    }
    set("audioGraphNode0Balance", -100.0f);
    set("audioGraphSendOnlyMaskV12", 1.0f);
    // Mask value 1 sets bit 0, which counts for node 0. The balance of -100 alone would give
    // FILTER 1, so the text shows which setting wins.
    b.refreshRecipientContext();
    EXPECT_EQ(route(), "SEND ONLY") << "a send-only bit overrides the destination";

    // OSC D without its graph node falls back to the filter route.
    b.setTargetOscillator(3);
    set("osc4FilterRoute", 2.0f);
    set("filterSplitMode", 1.0f);
    b.refreshRecipientContext();
    // The graph is still on and bit 0 of the mask still set; neither touches OSC D, whose route
    // comes from its own parameter and the split mode.
    EXPECT_EQ(route(), "FILTER 1");
    EXPECT_TRUE(b.recipientLabel.getText().startsWith("OSC D / "));
}

TEST_F(WavetableBrowser, AssignLoadsTheTableOnTheTargetAndInstrumentsSwitchItsEngine)
{
    auto& b = openBrowser(false);
    b.targetCombo.setSelectedId(2, juce::sendNotificationSync); // the editor's workspace follows
    EXPECT_EQ(editor->getWorkspaceSource(), 1);
    processor->setOscillatorEngine(1, 11);
    // OSC A's table and engine are kept so that both assignments can be shown to leave them alone.
    // OSC B starts on engine 11, which makes an unwanted engine change visible.
    const auto idA = processor->getOscillatorWavetableId(0);
    const int engineA = processor->getOscillatorEngine(0);
    ASSERT_TRUE(selectId(fixture::glassId));
    click("wavetable.load");
    EXPECT_EQ(b.statusLabel.getText(), "Assigned Glass Morph to OSC B.");
    EXPECT_EQ(processor->getOscillatorWavetableId(1), fixture::glassId);
    EXPECT_EQ(processor->getOscillatorEngine(1), 11) << "a table never changes the engine";
    EXPECT_EQ(processor->getOscillatorWavetableId(0), idA);
    EXPECT_EQ(processor->getOscillatorEngine(0), engineA);

    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::instruments), false);
    EXPECT_EQ(b.targetOscillator(), 1);
    ASSERT_TRUE(selectId(fixture::keysId));
    ASSERT_NE(b.getPreviewBank(), nullptr);
    click("wavetable.load");
    EXPECT_EQ(b.statusLabel.getText(), "Assigned Fixture Keys to OSC B.");
    EXPECT_EQ(processor->getOscillatorEngine(1), 0) << "an instrument plays on the Wavetable engine";
    EXPECT_EQ(processor->getOscillatorWavetableId(0), idA);
    EXPECT_EQ(processor->getOscillatorEngine(0), engineA);
    EXPECT_TRUE(b.recipientLabel.getText().contains("INSTRUMENT: Fixture Keys"));
}

TEST_F(WavetableBrowser, MapPlaysGridAndKeysThroughTheProcessorAndReleasesOnTheWayOut)
{
    auto& b = openBrowser(true);
    ASSERT_TRUE(selectId(fixture::keysId));
    prepare();
    const auto m = layout();
    EXPECT_EQ(m.lowKey, 36);
    EXPECT_EQ(m.highKey, 96);
    EXPECT_EQ(b.getProperties()["instrument.map.area"].toString(),
              juce::String(b.getMapArea().getX()) + " " + juce::String(b.getMapArea().getY()) + " "
                  + juce::String(b.getMapArea().getWidth()) + " " + juce::String(b.getMapArea().getHeight()));

    // The grid's top plays velocity 127 of the key under the pointer.
    const float kw = m.keyWidth();
    // Half a key width past the left edge is the middle of key 72, away from its neighbours; the
    // grid's top edge is the loudest point.
    const juce::Point<float> top { m.keyLeft(72) + kw * 0.5f, m.zoneGrid.getY() };
    press(top);
    ASSERT_TRUE(b.isMapNoteHeld());
    EXPECT_EQ(b.getHeldNote(), 72);
    EXPECT_EQ(static_cast<int>(b.getProperties()["instrument.preview.velocity"]), 127);
    EXPECT_EQ(b.sampleList.getSelectedRow(), 2) << "the zone that plays is selected";
    EXPECT_EQ(b.statusLabel.getText(), "Preview C5  /  VEL 127  /  Release to stop");
    // This block lets the note start; the level is taken from the next one.
    blockLevel();
    EXPECT_GT(blockLevel(), 1.0e-3f) << "the key preview sounds";

    // Moving vertically on the grid retriggers with the new velocity.
    drag({ top.x, m.zoneGrid.getCentreY() }, top);
    EXPECT_LT(static_cast<int>(b.getProperties()["instrument.preview.velocity"]), 127);
    // Off the grid releases; back on plays again.
    drag({ top.x, m.zoneGrid.getY() - 5.0f }, top);
    // Leaving the grid ends the note while the button stays down, so the gesture can start it
    // again without a new press.
    EXPECT_FALSE(b.isMapNoteHeld());
    drag(top, top);
    EXPECT_TRUE(b.isMapNoteHeld());
    release(top);
    EXPECT_FALSE(b.isMapNoteHeld());
    EXPECT_FALSE(static_cast<bool>(b.getProperties()["instrument.preview.active"]));
    // 200 blocks of 256 samples give the release 51,200 samples to die away before one more block
    // is measured.
    for (int i = 0; i < 200; ++i)
        blockLevel();
    EXPECT_LT(blockLevel(), 1.0e-4f) << "released";

    // Sliding along one keyboard key never retriggers.
    const float x = m.keyLeft(64) + kw * 0.5f;
    // The press is 4 pixels below the keyboard's top and the drag ends 2 above its bottom, nearly
    // the full key height. On the grid such a move changes the velocity; here the velocity of the
    // press stays.
    const juce::Point<float> key { x, m.keyboard.getY() + 4.0f };
    press(key);
    ASSERT_TRUE(b.isMapNoteHeld());
    const int velocity = static_cast<int>(b.getProperties()["instrument.preview.velocity"]);
    drag({ x, m.keyboard.getBottom() - 2.0f }, key);
    EXPECT_EQ(b.getHeldNote(), 64);
    EXPECT_EQ(static_cast<int>(b.getProperties()["instrument.preview.velocity"]), velocity);
    drag({ m.keyLeft(67) + kw * 0.5f, m.keyboard.getBottom() - 2.0f }, key);
    EXPECT_EQ(b.getHeldNote(), 67) << "another key takes over";
    // No mouse-up is sent here: losing focus has to end the note by itself, or it would go on
    // sounding.
    b.focusLost(juce::Component::focusChangedDirectly);
    EXPECT_FALSE(b.isMapNoteHeld());
}

TEST_F(WavetableBrowser, RefusedPreviewAsksToStopAndHoldsNoNote)
{
    auto& b = openBrowser(true);
    ASSERT_TRUE(selectId(fixture::keysId));
    prepare();
    processor->getKeyboardState().noteOn(1, 40, 0.8f);
    const auto m = layout();
    press({ m.keyLeft(50) + 2.0f, m.zoneGrid.getCentreY() });
    EXPECT_FALSE(b.isMapNoteHeld());
    EXPECT_EQ(b.getHeldNote(), -1);
    EXPECT_EQ(b.statusLabel.getText(), "Stop transport and release held notes to preview the instrument.");
    processor->getKeyboardState().allNotesOff(1);
}

TEST_F(WavetableBrowser, ActivityFollowsHeldKeyTelemetryAtItsThrottleAndHidingClearsIt)
{
    auto& b = openBrowser(true);
    ASSERT_TRUE(selectId(fixture::keysId));
    click("wavetable.load"); // OSC A plays the instrument, so the patch path is live
    ASSERT_TRUE(b.canPlaySelectedThroughPatch());

    // A held MIDI key reaches the map through the engine's telemetry and the editor's tick.
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 50, static_cast<juce::uint8>(100)), 0);
    renderBlocks(4, midi);
    clock.advance(40.0);
    editor->updateVisualFeedback();
    EXPECT_EQ(b.currentVelocity(50), 100);
    // A sounding key glows at full level; once it stops, the glow falls by exp(-t / 145), with t
    // in milliseconds.
    EXPECT_FLOAT_EQ(b.glowLevel(50), 1.0f);

    // Level 2 waits 29 ms between updates, level 1 waits 61 ms; only the map repaints.
    auto* recorder = new RepaintRecorder();
    b.setCachedComponentImage(recorder);
    recorder->everything = false; // installing it repaints once
    recorder->areas.clear();
    tembra::VisualTelemetry silent;
    const double t0 = clock.nowMs + 29.0;
    b.refreshInstrumentActivity(&silent, t0, 2);
    EXPECT_EQ(b.currentVelocity(50), 0);
    const float afterFirst = b.glowLevel(50);
    // exp(-29 / 145) is exp(-0.2), about 0.819. The velocity drops to 0 at once and only the glow
    // fades.
    EXPECT_NEAR(afterFirst, std::exp(-29.0f / 145.0f), 1e-5f);
    EXPECT_FALSE(recorder->everything);
    EXPECT_EQ(recorder->areas, std::vector<juce::Rectangle<int>>({ b.getMapArea() }));
    b.refreshInstrumentActivity(&silent, t0 + 28.0, 2);
    EXPECT_FLOAT_EQ(b.glowLevel(50), afterFirst) << "inside the throttle nothing moves";
    EXPECT_EQ(recorder->areas.size(), 1u);
    b.setCachedComponentImage(nullptr);
    // The last accepted update was at t0, 29 ms ago: the refused call at t0 + 28 did not restart
    // the wait. The glow falls by the same factor again, to about 0.670.
    b.refreshInstrumentActivity(&silent, t0 + 29.0, 2);
    EXPECT_NEAR(b.glowLevel(50), afterFirst * std::exp(-29.0f / 145.0f), 1e-5f);
    const float level1 = b.glowLevel(50);
    // The last accepted update was at t0 + 29, so t0 + 89 is 60 ms later, one short of the limit,
    // while t0 + 90 is exactly 61.
    b.refreshInstrumentActivity(&silent, t0 + 89.0, 1);
    EXPECT_FLOAT_EQ(b.glowLevel(50), level1) << "level 1 waits 61 ms";
    b.refreshInstrumentActivity(&silent, t0 + 90.0, 1);
    EXPECT_LT(b.glowLevel(50), level1);

    // A flash shows only while nothing sounds.
    b.flashPreview(70, 90, 10.0);
    tembra::VisualTelemetry sounding;
    sounding.heldKeyVelocity[60] = 64;
    // Key 60 sounds, so the flash on key 70 is held back but not lost: once the telemetry is
    // silent again it shows with its velocity of 90.
    b.refreshInstrumentActivity(&sounding, t0 + 200.0, 2);
    EXPECT_EQ(b.currentVelocity(70), 0);
    EXPECT_EQ(b.currentVelocity(60), 64);
    b.refreshInstrumentActivity(&silent, t0 + 300.0, 2);
    EXPECT_EQ(b.currentVelocity(70), 90);

    // Hiding the browser releases a held map note and clears every glow.
    juce::MidiBuffer off;
    // Key 50 has been held since the first blocks. A held key can make the processor refuse a
    // preview, so it is let go before the press.
    off.addEvent(juce::MidiMessage::noteOff(1, 50), 0);
    renderBlocks(2, off);
    const auto m = layout();
    press({ m.keyLeft(72) + 2.0f, m.zoneGrid.getCentreY() });
    ASSERT_TRUE(b.isMapNoteHeld());
    // The button is still down and no mouse-up follows, so hiding has to release the note itself.
    // The flash is dropped too, shown by note -1.
    b.setVisible(false);
    EXPECT_FALSE(b.isMapNoteHeld());
    EXPECT_EQ(b.getFlashNote(), -1);
    for (int note = 0; note < 128; ++note)
    {
        EXPECT_EQ(b.glowLevel(note), 0.0f) << note;
        EXPECT_EQ(b.currentVelocity(note), 0) << note;
    }
}

TEST_F(WavetableBrowser, ViewsPlaceOnlyTheirOwnControls)
{
    // IDs of the controls that belong to one view, apart from wavetable.source, which both views
    // show in different places; that is why the loop below skips it.
    const juce::StringArray table { "wavetable.source", "wavetable.bank", "wavetable.region.create", "wavetable.grainPhaseLock",
                                    "wavetable.region.start", "wavetable.region.end", "wavetable.audition.auto",
                                    "wavetable.audition.replay" };
    const juce::StringArray instrument { "instrument.group.filter", "instrument.group.import", "instrument.group.create",
                                         "instrument.group.move", "instrument.create", "instrument.audition.raw",
                                         "instrument.audition.auto", "instrument.audition.patch" };
    auto& b = openBrowser(true);
    for (const auto& id : table)
        if (id != "wavetable.source")
        {
            EXPECT_FALSE(visible(id)) << id;
            EXPECT_TRUE(find(id)->getBounds().isEmpty()) << id;
        }
    EXPECT_TRUE(b.sourceCombo.getBounds().getY() > b.targetCombo.getBounds().getBottom())
        << "INSTRUMENTS moves the source choice into the list column";
    EXPECT_EQ(b.sourceCombo.getItemText(0), "Factory / User");
    EXPECT_EQ(b.importButton.getButtonText(), "IMPORT SFZ");
    EXPECT_EQ(b.wavetableList.getRowHeight(), 56);
    for (const auto& id : instrument)
        EXPECT_TRUE(visible(id)) << id;

    editor->showSourceWorkspace(static_cast<int>(tembra::ui::SourceView::table), false);
    for (const auto& id : instrument)
    {
        EXPECT_FALSE(visible(id)) << id;
        EXPECT_TRUE(find(id)->getBounds().isEmpty()) << id;
    }
    for (const auto& id : table)
        EXPECT_TRUE(visible(id)) << id;
    EXPECT_EQ(b.sourceCombo.getItemText(0), "All");
    EXPECT_EQ(b.deleteButton.getButtonText(), "DELETE WAV");
    EXPECT_EQ(b.wavetableList.getRowHeight(), 46);
    EXPECT_FALSE(b.getTablePreviewArea().isEmpty());
}

TEST_F(WavetableBrowser, TeardownWaitsForARunningInstrumentPreview)
{
    // A real SFZ behind a linked instrument loads on the preview pool.
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tembra3-browser-" + juce::Uuid().toString());
    ASSERT_TRUE(fixture::writeFixtureWav(folder.getChildFile("tone.wav")));
    juce::String text;
    // 24 regions two keys wide: i = 0 covers keys 30 to 31 and i = 23 covers 76 to 77, with the
    // root on the lower key. They share one sample file.
    for (int i = 0; i < 24; ++i)
        text << "<region> sample=tone.wav lokey=" << 30 + i * 2 << " hikey=" << 31 + i * 2 << " pitch_keycenter=" << 30 + i * 2 << "\n";
    ASSERT_TRUE(folder.getChildFile("linked.sfz").replaceWithText(text));
    const auto imported = processor->getWavetableLibrary().importInstrument(folder.getChildFile("linked.sfz"), "Keys");
    ASSERT_TRUE(imported.ok) << imported.message;

    auto& b = openBrowser(true);
    // Drops the bank kept in memory so that the selection has to load the SFZ again; otherwise
    // there might be no running job for close() to wait for.
    processor->getWavetableLibrary().forgetCachedBank(imported.id);
    ASSERT_TRUE(selectId(imported.id));
    // Shows that a load is pending at the moment of closing; without this the test could pass with
    // nothing to wait for.
    EXPECT_TRUE(b.isPreviewLoading());
    close(); // must wait for the job, never leave it running on freed members
    EXPECT_FALSE(isOpen());

    // A browser that lets the job finish shows the zones.
    auto& again = openBrowser(true);
    processor->getWavetableLibrary().forgetCachedBank(imported.id);
    ASSERT_TRUE(selectId(imported.id));
    ASSERT_TRUE(again.waitForPreviewJobs(20000)); // a low-priority pool: slow on a busy machine
    // A finished pool is not enough: the result still has to reach the browser through the message
    // loop, run here for up to 50 rounds of 10 ms, about half a second.
    for (int i = 0; i < 50 && again.isPreviewLoading(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_NE(again.getPreviewBank(), nullptr);
    EXPECT_EQ(again.sampleList.getModel()->getNumRows(), 24);
    folder.deleteRecursively();
}
