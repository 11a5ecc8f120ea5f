// The module tiles on a real processor and editor: where they are built and
// stacked, when a refresh works and repaints, how LFO tiles animate from the
// telemetry (also from held notes), the LFO value rules, envelope rebinding
// and the curve editor's call-out.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/modulation/Tembra3LfoCurveEditor.h"
#include "ui/tiles/Tembra3ModuleVisual.h"

#include <map>

using tembra::test::editor::EditorFixture;
using Kind = Tembra3ModuleVisual::Kind;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
tembra::ui::ParameterReader mapReader(std::map<juce::String, float> values)
{
    // The map is captured by value, so the reader outlives the braces it was built from. Ids that
    // are not listed read as 0, and a case must list each parameter for which 0 would choose
    // another rule.
    return [values](const juce::String& id)
    {
        const auto it = values.find(id);
        return it == values.end() ? 0.0f : it->second;
    };
}

// One expected tile: its slot in the editor, its kind, its zero-based index within that kind, and
// the end of its component id.
struct SlotRow
{
    int slot;
    Kind kind;
    int index;
    const char* suffix;
};

// The suffix is a number for the kind and then the index. Slots 15 and 19 are both envelope 0 with
// the suffix 9.0, so a component id does not identify a tile but a slot does. LFO 5 to 8 sit apart
// from LFO 1 to 4, in slots 20 to 23.
constexpr SlotRow slotTable[] = {
    { 0, Kind::vector, 0, "0.0" },
    { 1, Kind::scene, 0, "1.0" },
    { 2, Kind::flow, 0, "2.0" },
    { 3, Kind::warp, 0, "3.0" },
    { 4, Kind::warp, 1, "3.1" },
    { 5, Kind::warp, 2, "3.2" },
    { 6, Kind::warp, 3, "3.3" },
    { 7, Kind::unison, 0, "4.0" },
    { 8, Kind::macroCards, 0, "5.0" },
    { 9, Kind::macros, 0, "6.0" },
    { 10, Kind::lfo, 0, "7.0" },
    { 11, Kind::lfo, 1, "7.1" },
    { 12, Kind::lfo, 2, "7.2" },
    { 13, Kind::lfo, 3, "7.3" },
    { 14, Kind::sequence, 0, "8.0" },
    { 15, Kind::envelope, 0, "9.0" },
    { 16, Kind::envelope, 1, "9.1" },
    { 17, Kind::envelope, 2, "9.2" },
    { 18, Kind::envelope, 3, "9.3" },
    { 19, Kind::envelope, 0, "9.0" },
    { 20, Kind::lfo, 4, "7.4" },
    { 21, Kind::lfo, 5, "7.5" },
    { 22, Kind::lfo, 6, "7.6" },
    { 23, Kind::lfo, 7, "7.7" },
};
} // namespace

// Tests use either the editor's own tiles, through tile() and tick(), or a single tile from
// loose() that they refresh by hand with a frame of their choice.
class ModuleVisuals : public EditorFixture
{
protected:
    void set(const juce::String& id, float value)
    {
        // A misspelt id fails here instead of quietly leaving the value unset. Values are in the
        // parameter's own units, such as 90 degrees, not normalised to 0..1.
        ASSERT_NE(processor->getParameterState().getParameter(id), nullptr) << id;
        processor->setParameterActualValueOnMessageThread(id, value);
    }
    Tembra3ModuleVisual& tile(int slot)
    {
        auto* t = editor->getModuleVisual(slot);
        EXPECT_NE(t, nullptr) << slot;
        return *t;
    }
    // One visual pass as the timer runs it.
    void tick(const tembra::VisualTelemetry& frame = {}, bool live = false)
    {
        // The effective values are refreshed before the tiles, because the tiles read them: a
        // value that modulation moves has to reach its tile within the same pass.
        clock.advance(16.0);
        editor->getEffectiveFeedback().refresh(*editor, frame, live);
        for (int slot = 0; slot < 24; ++slot)
            if (auto* t = editor->getModuleVisual(slot))
            {
                // There is no desktop window in these tests, so the editor is named as the root up
                // to which a tile must be visible to count as showing. Tiles on hidden pages still
                // count as hidden.
                t->setHeadlessRoot(editor.get());
                t->refresh(frame, live);
            }
    }
    // A standalone tile that counts as showing, under the editor's look-and-feel.
    std::unique_ptr<Tembra3ModuleVisual> loose(Kind kind, int index)
    {
        auto t = std::make_unique<Tembra3ModuleVisual>(*processor, kind, index);
        // With itself as root the tile needs no parent. The caller owns it, and it must go before
        // the processor it refers to; as a local of the test body it does.
        t->setHeadlessRoot(t.get());
        return t;
    }
};

TEST_F(ModuleVisuals, TilesAreBuiltInSlotOrderBehindTheControlsAndInFrontOfTheBackground)
{
    auto& e = open();
    for (const auto& row : slotTable)
    {
        // Adds the slot number to any failure inside the loop.
        SCOPED_TRACE(row.slot);
        auto& t = tile(row.slot);
        EXPECT_EQ(t.getComponentID(), juce::String("detail.visual.") + row.suffix);
        EXPECT_EQ(t.getKind(), row.kind);
        EXPECT_EQ(t.getIndex(), row.index);
        // The page controls hold the same tile object under the same slot number, not a second
        // one.
        EXPECT_EQ(e.getTabPageControls().moduleTiles[static_cast<size_t>(row.slot)], &t);

        // Below it in its parent: only the page background and other tiles.
        auto* parent = t.getParentComponent();
        ASSERT_NE(parent, nullptr);
        // JUCE paints children in index order, so a lower index lies further back.
        const int at = parent->getIndexOfChildComponent(&t);
        for (int i = 0; i < at; ++i)
        {
            auto* below = parent->getChildComponent(i);
            // Several tiles share a parent, so another tile may lie behind this one; an ordinary
            // control may not, since the tile would paint over it.
            EXPECT_TRUE(dynamic_cast<Tembra3ModuleVisual*>(below) != nullptr
                || dynamic_cast<Tembra3PageBackground*>(below) != nullptr)
                << below->getComponentID();
        }
        // Applies only where the parent's first child is a page background.
        if (auto* background = dynamic_cast<Tembra3PageBackground*>(parent->getChildComponent(0)))
        {
            EXPECT_LT(parent->getIndexOfChildComponent(background), at);
        }
        EXPECT_GT(parent->getNumChildComponents(), at + 1) << "a page control sits in front of the tile";
    }
    EXPECT_EQ(tile(8).getParentComponent()->getComponentID(), "page.performance");
    EXPECT_EQ(tile(14).getParentComponent()->getComponentID(), "page.arpSeq");
    EXPECT_EQ(tile(15).getParentComponent()->getComponentID(), "page.synth");
    EXPECT_EQ(tile(10).getParentComponent(), &e.getTabPageControls().modulation.lfoView);
    EXPECT_EQ(tile(16).getParentComponent(), &e.getTabPageControls().modulation.envelopeView);
    // Layout: the vector and scene tiles stay hidden; LFO page 1 shows LFO 1 to 4.
    EXPECT_FALSE(tile(0).isVisible());
    EXPECT_FALSE(tile(1).isVisible());
    // Slots 10 to 13 hold LFO 1 to 4 and slots 20 to 23 hold LFO 5 to 8, so the two ranges are
    // always on opposite pages.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(tile(10 + k).isVisible());
        EXPECT_FALSE(tile(20 + k).isVisible());
    }
    EXPECT_EQ(
        tile(10).getTooltip(), "Double-click to edit the LFO curve. Choose a waveform to restore a standard shape.");
}

TEST_F(ModuleVisuals, TheSecondLfoPageIsShownWhenTheStateAsksForIt)
{
    // Written before open(), because the page to show is picked while the editor is built.
    uiState().setProperty("uiLfoPage", 1, nullptr);
    open();
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FALSE(tile(10 + k).isVisible());
        EXPECT_TRUE(tile(20 + k).isVisible());
    }
}

TEST_F(ModuleVisuals, HiddenTilesDoNoWorkAndAFreshShowingTileRepaintsOnItsFirstRefresh)
{
    auto& e = open();
    e.showEditorPage(static_cast<int>(Tab::performance));
    tick();
    // Two counters are kept apart: work counts the refreshes a showing tile carried out, repaint
    // requests count those that found a change.
    EXPECT_EQ(tile(9).getRefreshWork(), 1);
    EXPECT_EQ(tile(9).getRepaintRequests(), 1);
    EXPECT_NE(tile(9).getLastSignature(), 0u);
    EXPECT_EQ(tile(8).getRepaintRequests(), 1);
    // Other pages (and the other LFO page) are not refreshed at all.
    for (int slot : { 2, 3, 10, 14, 15, 16, 20 })
    {
        // tick() calls refresh() on these slots too, so a hidden tile has to return before it
        // counts work, forms a signature or publishes its preview properties. Signature 0 marks a
        // tile that has not been refreshed.
        EXPECT_EQ(tile(slot).getRefreshWork(), 0) << slot;
        EXPECT_EQ(tile(slot).getLastSignature(), 0u) << slot;
        EXPECT_FALSE(tile(slot).getProperties().contains("lfo.preview.rate")) << slot;
    }
    // Nothing changed: no repaint.
    tick();
    // The second pass does the work again, finds the same signature and asks for no repaint.
    EXPECT_EQ(tile(9).getRefreshWork(), 2);
    EXPECT_EQ(tile(9).getRepaintRequests(), 1);
}

TEST_F(ModuleVisuals, MacroTilesRepaintForAModulatedMacroARenameAndAColour)
{
    auto& e = open();
    e.showEditorPage(static_cast<int>(Tab::performance));
    // This pass uses up the repaint each tile makes on its first refresh, so the baselines below
    // start from a settled state.
    tick();
    auto& cards = tile(8);
    auto& levels = tile(9);
    const int cardsBefore = cards.getRepaintRequests();
    const int levelsBefore = levels.getRepaintRequests();

    // "macro3" moved by modulation only: the stored value stays.
    e.getEffectiveFeedback().modulationMirror
        = [](tembra::ui::EffectiveParameterFeedback& f, const tembra::VisualTelemetry&) { f.set("macro3", 40.0); };
    tick();
    EXPECT_EQ(cards.getRepaintRequests(), cardsBefore + 1);
    EXPECT_EQ(levels.getRepaintRequests(), levelsBefore + 1);
    // The mirror still sets 40 in this pass. The same value twice is no change, so the count
    // stays.
    tick();
    EXPECT_EQ(levels.getRepaintRequests(), levelsBefore + 1);

    processor->setMacroName(4, "Wobble");
    tick();
    // Each kind of change adds exactly one repaint to both macro tiles, which is why the expected
    // offsets run 1, 2, 3.
    EXPECT_EQ(cards.getRepaintRequests(), cardsBefore + 2);
    EXPECT_EQ(levels.getRepaintRequests(), levelsBefore + 2);

    processor->getMacroState().setMacroColourIndex(6, 3);
    tick();
    EXPECT_EQ(cards.getRepaintRequests(), cardsBefore + 3);
    EXPECT_EQ(levels.getRepaintRequests(), levelsBefore + 3);
}

TEST_F(ModuleVisuals, AVectorTileRepaintsOnlyWhenItsQuantisedPositionMoves)
{
    open();
    // The editor's own vector tile is hidden by the layout, so a loose one is used to get
    // refreshes that do work.
    auto vector = loose(Kind::vector, 0);
    tembra::VisualTelemetry frame;
    // With an active voice the tile follows the telemetry position; the end of the test takes the
    // voice away again.
    frame.activeVoiceCount = 1;
    frame.vectorPosition = { 0.25f, 0.75f };
    vector->refresh(frame, true);
    EXPECT_EQ(vector->getRepaintRequests(), 1);
    EXPECT_EQ(vector->getShownPosition(), juce::Point<float>(0.25f, 0.75f));

    // 0.25 x 2048 = 512; 512.2 rounds back to 512, 512.6 to 513.
    frame.vectorPosition = { 512.2f / 2048.0f, 0.75f };
    vector->refresh(frame, true);
    EXPECT_EQ(vector->getRepaintRequests(), 1);
    frame.vectorPosition = { 512.6f / 2048.0f, 0.75f };
    vector->refresh(frame, true);
    EXPECT_EQ(vector->getRepaintRequests(), 2);
    // The y axis has the same grid: 0.75 x 2048 = 1536, and 1536.7 rounds to 1537. x is unchanged,
    // so this repaint comes from y alone.
    frame.vectorPosition = { 512.6f / 2048.0f, (1536.0f + 0.7f) / 2048.0f };
    vector->refresh(frame, true);
    EXPECT_EQ(vector->getRepaintRequests(), 3);

    // Without a voice it shows its base position: the pad's XY.
    set("sceneFactoryMap", 0.0f);
    set("sceneOwnXY", 0.0f);
    set("vectorX", 10.0f);
    set("vectorY", 20.0f);
    // The frame still carries its old vector position, but without a voice that is ignored and the
    // pad's percentages are used: 10 becomes 0.1 and 20 becomes 0.2.
    frame.activeVoiceCount = 0;
    vector->refresh(frame, true);
    EXPECT_NEAR(vector->getShownPosition().x, 0.1f, 1e-6f);
    EXPECT_NEAR(vector->getShownPosition().y, 0.2f, 1e-6f);
}

TEST_F(ModuleVisuals, BasePositionFollowsTheFactoryMapThenTheSceneBankThenThePad)
{
    open();
    auto scene = loose(Kind::scene, 0);
    set("sceneFactoryMap", 0.0f);
    set("sceneOwnXY", 0.0f);
    set("vectorX", 30.0f);
    set("vectorY", 40.0f);
    // With the factory map and the scene's own XY both off, the pad decides: 30 becomes 0.3.
    EXPECT_NEAR(scene->basePosition().x, 0.3f, 1e-6f);
    set("sceneOwnXY", 1.0f);
    set("sceneCustomEnabled", 0.0f);
    set("homeSceneBank", 2.0f);
    set("scenePosition2X", 70.0f);
    // The scene's own XY is on and custom is off, so the home bank is used, and bank 2 takes its x
    // from scenePosition2X: 70 becomes 0.7.
    EXPECT_EQ(scene->sceneBank(), 2);
    EXPECT_NEAR(scene->basePosition().x, 0.7f, 1e-6f);
    set("sceneCustomEnabled", 1.0f);
    // Enabling custom selects bank 3 although homeSceneBank is still 2.
    EXPECT_EQ(scene->sceneBank(), 3);
}

TEST_F(ModuleVisuals, LfoTilesAnimateOnlyWithAVoiceAndNeverInLorenzModeOrWithAnimationOff)
{
    open();
    auto lfo = loose(Kind::lfo, 0);
    set("lfo1PhaseDegrees", 90.0f);
    // The telemetry phase 0.6 differs from the parameter phase 90 / 360 = 0.25, so each check
    // below can tell which of the two the tile used.
    tembra::VisualTelemetry frame;
    frame.lfoRateHz[0] = 3.0f;
    frame.lfoPhase[0] = 0.6f;

    // Live telemetry, no voice: parameter phase, telemetry rate.
    lfo->refresh(frame, true);
    // Rate and phase follow different rules: live telemetry is enough for the rate, but the phase
    // needs a sounding voice as well.
    EXPECT_FALSE(lfo->isAnimated());
    EXPECT_FLOAT_EQ(lfo->getPreviewPhase(), 0.25f);
    EXPECT_FLOAT_EQ(lfo->getPreviewRate(), 3.0f);
    EXPECT_EQ(static_cast<double>(lfo->getProperties()["lfo.preview.rate"]), 3.0);
    EXPECT_FALSE(static_cast<bool>(lfo->getProperties()["lfo.preview.animated"]));

    frame.activeVoiceCount = 1;
    lfo->refresh(frame, true);
    EXPECT_TRUE(lfo->isAnimated());
    EXPECT_FLOAT_EQ(lfo->getPreviewPhase(), 0.6f);
    EXPECT_TRUE(static_cast<bool>(lfo->getProperties()["lfo.preview.animated"]));
    const int repaints = lfo->getRepaintRequests();
    // Moving nothing but the phase has to change the picture while the tile is animated.
    frame.lfoPhase[0] = 0.7f;
    lfo->refresh(frame, true);
    EXPECT_GT(lfo->getRepaintRequests(), repaints);

    // Each condition is switched on and off again. That the animation returns shows that this
    // condition stopped it, and leaves the tile animated for the next one.
    const auto stillWith = [&](auto&& change, auto&& undo)
    {
        change();
        lfo->refresh(frame, true);
        EXPECT_FALSE(lfo->isAnimated());
        undo();
        lfo->refresh(frame, true);
        EXPECT_TRUE(lfo->isAnimated());
    };
    auto& options = processor->getProjectOptions();
    stillWith([&] { set("lfo1LorenzV73", 1.0f); }, [&] { set("lfo1LorenzV73", 0.0f); });
    stillWith([&] { options.setUiLfoAnimation(false); }, [&] { options.setUiLfoAnimation(true); });
    stillWith([&] { options.setUiVisualQuality(0); }, [&] { options.setUiVisualQuality(2); });
    // Not live: the preview rate from the parameters.
    lfo->refresh(frame, false);
    // The frame still has its voice and its rate of 3, but with live false neither counts. The
    // expected rate comes from the stored parameters, through a reader that gives 0 for unknown
    // ids just as mapReader() does.
    EXPECT_FALSE(lfo->isAnimated());
    EXPECT_FLOAT_EQ(lfo->getPreviewRate(),
        tembra::ui::lfoPreviewRate(
            [&](const juce::String& id)
            {
                return processor->getParameterState().getRawParameterValue(id) != nullptr
                    ? processor->getParameterState().getRawParameterValue(id)->load()
                    : 0.0f;
            },
            "lfo1", processor->getDisplayTempoBpm()));
}

TEST_F(ModuleVisuals, HeldNotesAnimateTheShowingLfoTileThroughTheRealProcessor)
{
    // The processor is prepared before any block is rendered; the telemetry in this test comes
    // from real audio blocks and not from a frame made by hand.
    prepare();
    auto& e = open();
    e.showEditorPage(static_cast<int>(Tab::modulation));
    set("lfo1RateBaseV6", 0.6f);
    juce::MidiBuffer notes;
    notes.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    // The note starts in the first block and is never released here, so the voice still sounds
    // when the timer pass reads the telemetry.
    renderBlocks(4, notes);
    clock.advance(16.0);
    e.timerCallback();
    auto& lfo = tile(10);
    ASSERT_TRUE(lfo.isAnimated());
    const float firstPhase = lfo.getPreviewPhase();
    const int repaints = lfo.getRepaintRequests();
    // No new events are sent. The held note alone keeps the LFO running, and its phase has moved
    // on by the next pass.
    renderBlocks(4);
    clock.advance(16.0);
    e.timerCallback();
    EXPECT_TRUE(lfo.isAnimated());
    EXPECT_NE(lfo.getPreviewPhase(), firstPhase);
    // One timer pass gives one repaint, however many blocks were rendered in between.
    EXPECT_EQ(lfo.getRepaintRequests(), repaints + 1);
    // The hidden second LFO page did nothing.
    EXPECT_EQ(tile(20).getRefreshWork(), 0);

    // Notes off and released: static again.
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    off.addEvent(juce::MidiMessage::allSoundOff(1), 0);
    // Both messages are sent at the start, and the further blocks let the voice end and the
    // telemetry report it before the tile is checked.
    renderBlocks(40, off);
    clock.advance(16.0);
    e.timerCallback();
    EXPECT_FALSE(lfo.isAnimated());
}

TEST_F(ModuleVisuals, PreviewRateFollowsTheRateRules)
{
    // `values` lists the parameters that matter to a case, `prefix` names the LFO, and `hz` is the
    // rate expected at 120 BPM.
    struct Case
    {
        const char* name;
        std::map<juce::String, float> values;
        const char* prefix;
        float hz;
    };
    // At 120 BPM there are 2 beats a second, so one beat is 2 Hz and 4 vector sync beats are 0.5
    // Hz. Grid 2 at the top gives 32 / 256 x 2 / 3 = 0.0833 beats, or 24 Hz. A base of -1 switches
    // the base rate off. It must be listed, since a missing base reads as 0 and would give the
    // 0.001 Hz floor. The legacy limits differ by bank: 40 Hz for LFO 1, 100 Hz for LFO 5.
    const Case cases[] = {
        { "division 32 at 120 BPM",
            { { "lfo1RateBaseV6", -1.0f }, { "lfo1TempoSync", 1.0f }, { "lfo1SyncDivision", 32.0f } }, "lfo1",
            0.046875f },
        { "division 12 is one beat",
            { { "lfo2RateBaseV6", -1.0f }, { "lfo2TempoSync", 1.0f }, { "lfo2SyncDivision", 12.0f } }, "lfo2", 2.0f },
        { "division 40 clamps to 32",
            { { "lfo1RateBaseV6", -1.0f }, { "lfo1TempoSync", 1.0f }, { "lfo1SyncDivision", 40.0f } }, "lfo1",
            0.046875f },
        { "LFO 5 reads the V7 sync",
            { { "lfo5RateBaseV6", -1.0f }, { "lfo5TempoSyncV7", 1.0f }, { "lfo5SyncDivisionV7", 12.0f } }, "lfo5",
            2.0f },
        { "vector sync beats",
            { { "lfo1RateBaseV6", -1.0f }, { "lfo1TempoSync", 1.0f }, { "lfo1VectorSyncBeatsV88", 4.0f } }, "lfo1",
            0.5f },
        { "rate law note table, A 0", { { "lfo1TempoSync", 1.0f }, { "lfo1RateLawV199", 1.0f } }, "lfo1",
            2.0f / 48.0f },
        { "rate law grid 2",
            { { "lfo1TempoSync", 1.0f }, { "lfo1RateLawV199", 1.0f }, { "lfo1SyncGridV200", 2.0f },
                { "lfo1RateBaseV6", 1.0f } },
            "lfo1", 2.0f / (32.0f / 256.0f * 2.0f / 3.0f) },
        { "free law, top", { { "lfo1RateBaseV6", 1.0f }, { "lfo1RateLawV199", 1.0f } }, "lfo1", 200.0f },
        { "free law, bottom", { { "lfo1RateBaseV6", 0.0f }, { "lfo1RateLawV199", 1.0f } }, "lfo1", 0.01f },
        { "rate base power law", { { "lfo1RateBaseV6", 0.5f } }, "lfo1", 6.25f },
        { "rate base floor", { { "lfo1RateBaseV6", 0.0f } }, "lfo1", 0.001f },
        { "legacy rate clamps", { { "lfo1RateBaseV6", -1.0f }, { "lfo1RateHz", 90.0f } }, "lfo1", 40.0f },
        { "legacy second rate", { { "lfo1RateBaseV6", -1.0f }, { "lfo1UseRateHz2", 1.0f }, { "lfo1RateHz2", 7.0f } },
            "lfo1", 7.0f },
        { "legacy LFO 5 rate", { { "lfo5RateBaseV6", -1.0f }, { "lfo5RateV6", 150.0f } }, "lfo5", 100.0f },
        { "NaN base is no law",
            { { "lfo1RateBaseV6", std::numeric_limits<float>::quiet_NaN() }, { "lfo1RateHz", 3.0f } }, "lfo1", 3.0f },
    };
    // The tolerance is relative, so 0.001 Hz is checked as strictly as 200 Hz; at 200 Hz it is
    // 0.002.
    for (const auto& c : cases)
        EXPECT_NEAR(tembra::ui::lfoPreviewRate(mapReader(c.values), c.prefix, 120.0), c.hz, c.hz * 1e-5f) << c.name;
}

TEST_F(ModuleVisuals, CustomCurvesKeepXAtTheRunningMaximumAndHoldAtMost32Points)
{
    // The two LFO banks name their points differently: LFO 1 has "Custom" in the id and ends in
    // V2, while LFO 6 leaves it out and ends in V6.
    EXPECT_EQ(tembra::ui::lfoCurvePointId("lfo1", "X", 3), "lfo1CustomX3V2");
    EXPECT_EQ(tembra::ui::lfoCurvePointId("lfo6", "Curve", 2), "lfo6Curve2V6");

    // The x values 20, 10, 60 become 0.2, 0.2, 0.6, as the second point may not lie left of the
    // first. y is scaled from percent too, so -50 becomes -0.5, but the curve shape stays 4.
    const auto curve = tembra::ui::lfoPreviewCurve(
        mapReader({ { "lfo2CustomCountV2", 3.0f }, { "lfo2CustomX1V2", 20.0f }, { "lfo2CustomX2V2", 10.0f },
            { "lfo2CustomX3V2", 60.0f }, { "lfo2CustomY2V2", -50.0f }, { "lfo2CustomCurve3V2", 4.0f } }),
        "lfo2");
    // The count is asserted first, because the points are indexed right after it.
    ASSERT_EQ(curve.pointCount, 3);
    EXPECT_FLOAT_EQ(curve.pointX[0], 0.2f);
    EXPECT_FLOAT_EQ(curve.pointX[1], 0.2f);
    EXPECT_FLOAT_EQ(curve.pointX[2], 0.6f);
    EXPECT_FLOAT_EQ(curve.pointY[1], -0.5f);
    EXPECT_FLOAT_EQ(curve.pointShape[2], 4.0f);

    EXPECT_EQ(tembra::ui::lfoPreviewCurve(mapReader({ { "lfo7CountV6", 40.0f } }), "lfo7").pointCount, 32);
    EXPECT_EQ(tembra::ui::lfoPreviewCurve(mapReader({ { "lfo1CustomCountV2", 0.0f } }), "lfo1").pointCount, 0);
    // The count is cut down to a whole number, not rounded: 0.9 gives no points.
    EXPECT_EQ(tembra::ui::lfoPreviewCurve(mapReader({ { "lfo1CustomCountV2", 0.9f } }), "lfo1").pointCount, 0);
}

TEST_F(ModuleVisuals, SecondBankLfosWatchTheirVersionedIds)
{
    open();
    const auto first = tile(10).getWatchedIds();
    const auto fifth = tile(20).getWatchedIds();
    // The sizes are asserted before the lists are indexed below.
    ASSERT_EQ(first.size(), 23);
    ASSERT_EQ(fifth.size(), 23);
    EXPECT_EQ(first[0], "lfo1Wave");
    EXPECT_EQ(first[1], "lfo1PhaseDegrees");
    EXPECT_EQ(first[19], "lfo1CustomCountV2");
    // The same position means the same thing in both banks (0 is the wave, 1 the phase, 19 the
    // point count), although the ids differ. Anyone who adds an id has to keep the two lists in
    // step.
    EXPECT_EQ(fifth[0], "lfo5WaveV6");
    EXPECT_EQ(fifth[1], "lfo5PhaseV6");
    EXPECT_EQ(fifth[3], "lfo5PolarityV7");
    EXPECT_EQ(fifth[6], "lfo5OneShotV6");
    EXPECT_EQ(fifth[19], "lfo5CountV6");
    // Pairs of slot and number of watched ids, for one tile of each kind listed.
    const std::pair<int, int> sizes[] = { { 0, 56 }, { 2, 62 }, { 3, 87 }, { 7, 6 }, { 8, 8 }, { 14, 97 }, { 15, 9 } };
    for (const auto& [slot, size] : sizes)
        EXPECT_EQ(tile(slot).getWatchedIds().size(), size) << slot;
    // The first warp tile uses the bare parameter name and the second adds the prefix osc2; both
    // keep the position at index 2.
    EXPECT_EQ(tile(3).getWatchedIds()[2], "wavetablePosition");
    EXPECT_EQ(tile(4).getWatchedIds()[2], "osc2WavetablePosition");
}

TEST_F(ModuleVisuals, WaveformAndLevelFollowTheExtensionAndTheLevelParameter)
{
    open();
    auto lfo = loose(Kind::lfo, 0);
    set("lfo1Wave", 2.0f);
    set("lfo1WaveExtension", 0.0f);
    // With extension 0 the wave parameter decides. From 1 up the extension wins and 3 is added to
    // it, so 1 gives waveform 4 and 2 gives 5, while lfo1Wave stays at 2.
    EXPECT_EQ(lfo->lfoWaveform(), 2);
    set("lfo1WaveExtension", 1.0f);
    EXPECT_EQ(lfo->lfoWaveform(), 4);
    set("lfo1WaveExtension", 2.0f);
    EXPECT_EQ(lfo->lfoWaveform(), 5);
    // set() fails on an id that does not exist, so the level part runs only where the parameter is
    // present.
    if (processor->getParameterState().getParameter("lfo1LevelV47") != nullptr)
    {
        set("lfo1LevelV47", 40.0f);
        EXPECT_NEAR(lfo->lfoSourceLevel(), 0.4f, 1e-6f);
    }
}

TEST_F(ModuleVisuals, EnvelopeTilesRebindAndOtherKindsIgnoreIt)
{
    auto& e = open();
    auto& synthEnvelope = tile(15);
    synthEnvelope.setEnvelopeIndex(7);
    // Index 7 is clamped to 3, the last of the four envelopes, whose ids start with env4.
    EXPECT_EQ(synthEnvelope.getIndex(), 3);
    EXPECT_EQ(synthEnvelope.getWatchedIds()[0], "env4AttackMs");
    // After rebinding the signature is that of a tile not yet refreshed, so its next refresh
    // counts as a change even if the two envelopes hold equal values.
    EXPECT_EQ(synthEnvelope.getLastSignature(), 0u);
    synthEnvelope.setEnvelopeIndex(0);
    // The first envelope's ids carry no env prefix.
    EXPECT_EQ(synthEnvelope.getWatchedIds()[0], "attackMs");

    auto& macros = tile(9);
    // A copy is taken, so it can show whether the call altered the list.
    const auto before = macros.getWatchedIds();
    macros.setEnvelopeIndex(2);
    EXPECT_EQ(macros.getIndex(), 0);
    EXPECT_EQ(macros.getWatchedIds(), before);

    // Live envelope state: a sounding stage is handed on clamped; NaN is not live.
    e.showEditorPage(static_cast<int>(Tab::synth));
    tembra::VisualTelemetry frame;
    frame.activeVoiceCount = 1;
    // A level of 1.4 is above the range and is handed on as 1.0. The synth page was shown first,
    // because a hidden tile would not take up the frame.
    frame.envelopes[0] = { 1.4f, 0.5f, 2 };
    tick(frame, true);
    EXPECT_TRUE(synthEnvelope.getEnvelopeLiveState().live);
    EXPECT_FLOAT_EQ(synthEnvelope.getEnvelopeLiveState().level, 1.0f);
    frame.envelopes[0].level = std::numeric_limits<float>::quiet_NaN();
    tick(frame, true);
    // A level that is not a number ends the live state, but the stage is still passed on.
    EXPECT_FALSE(synthEnvelope.getEnvelopeLiveState().live);
    EXPECT_EQ(synthEnvelope.getEnvelopeLiveState().stage, 2);
}

TEST_F(ModuleVisuals, DoubleClickOpensTheCurveEditorInACallOutExceptInLorenzMode)
{
    auto& e = open();
    e.setBounds(0, 0, 1600, 1000);
    e.showEditorPage(static_cast<int>(Tab::modulation));
    auto& lfo = tile(11);
    int asked = 0;
    // The factory is replaced by one that records the LFO number it gets and returns a plain
    // component, so this test covers the call-out without the real curve editor. The tile takes
    // ownership of what is returned.
    lfo.makeCurveEditor = [&](int number)
    {
        asked = number;
        auto curve = std::make_unique<juce::Component>();
        curve->setComponentID("test.curveEditor");
        return curve;
    };
    const auto doubleClick = [&]
    {
        // The handler is called directly with a made-up event of two clicks at (10, 10), so no
        // real mouse input is needed.
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        lfo.mouseDoubleClick(juce::MouseEvent(mouse, { 10.0f, 10.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &lfo, &lfo,
            juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 2, false));
    };

    set("lfo2LorenzV73", 1.0f);
    doubleClick();
    // In Lorenz mode the factory is not even asked, so `asked` keeps its starting value.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(lfo.getCallOutBox(), nullptr);

    set("lfo2LorenzV73", 0.0f);
    doubleClick();
    // The tile's index is 1, but the factory gets the LFO number counted from 1.
    EXPECT_EQ(asked, 2);
    ASSERT_NE(lfo.getCallOutBox(), nullptr);
    ASSERT_NE(lfo.getCurveEditor(), nullptr);
    // The plain component was given no size, so 480 x 220 must come from the tile.
    EXPECT_EQ(lfo.getCurveEditor()->getWidth(), 480);
    EXPECT_EQ(lfo.getCurveEditor()->getHeight(), 220);
    // The box is a child of the editor and not a desktop window of its own, so it has to be taken
    // down along with the editor.
    EXPECT_EQ(lfo.getCallOutBox()->getParentComponent(), &e);
    EXPECT_TRUE(lfo.getCallOutBox()->isCurrentlyModal());

    // A second double-click replaces both.
    doubleClick();
    EXPECT_NE(lfo.getCallOutBox(), nullptr);
    // The pointer check above cannot tell one box from two, so the boxes among the editor's
    // children are counted.
    int boxes = 0;
    for (auto* child : e.getChildren())
        boxes += dynamic_cast<juce::CallOutBox*>(child) != nullptr ? 1 : 0;
    EXPECT_EQ(boxes, 1);

    // Closing the editor with the call-out open leaves nothing behind.
    close();
    // The modal manager and the desktop are shared by the whole process, so anything left in them
    // would carry over into later tests.
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), 0);
}

TEST_F(ModuleVisuals, TheEditorsLfoTilesOpenTheCurveEditorOfTheirLfo)
{
    auto& e = open();
    e.setBounds(0, 0, 1600, 1000);
    e.showEditorPage(static_cast<int>(Tab::modulation));
    auto& lfo = tile(11);
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    lfo.mouseDoubleClick(juce::MouseEvent(mouse, { 10.0f, 10.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &lfo, &lfo,
        juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 2, false));
    // makeCurveEditor is left as the editor set it. The cast shows that the tile got the real
    // curve editor, at the same size as the plain component in the test before.
    auto* curve = dynamic_cast<Tembra3LfoCurveEditor*>(lfo.getCurveEditor());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->getWidth(), 480);
    EXPECT_EQ(curve->getHeight(), 220);
    close();
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F(ModuleVisuals, OnlyLfoTilesTakeDoubleClicks)
{
    open();
    // Both flags are overwritten by each call. The first belongs to the tile itself, the second to
    // its children.
    bool self = true, children = true;
    tile(9).getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    tile(10).getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_FALSE(children);
    // An envelope tile is the reverse of an LFO tile: clicks pass through the tile itself but
    // reach the components placed on it.
    tile(16).getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_TRUE(children);
}

// A repaint of part of an LFO tile (a frame that moves only the curve, or a
// window's few areas) draws there what a whole paint draws: inside the well,
// clear of its outline, the well fills as a rectangle; an area over the
// outline or a corner draws the rounded well. (The clip's own edge pixels
// are left out: there the renderer's clipped edge tables round a level or
// so apart from a whole paint's, with either fill.)
TEST_F(ModuleVisuals, APartOfAnLfoTileRepaintsAsTheWholeTilePaintsIt)
{
    open();
    auto lfo = loose(Kind::lfo, 1);
    // The look-and-feel is borrowed from the editor and has to be unset at the end, before the
    // editor that owns it goes.
    lfo->setLookAndFeel(&editor->getLookAndFeel());
    lfo->setSize(310, 182);
    // Magenta fills the image before painting, so a pixel that one paint covers and the other
    // leaves alone shows up as a difference.
    const juce::Colour untouched(0xffff00ffu);
    const struct
    {
        // `area` is in the tile's own coordinates and `toDevice` maps it to image pixels, which is
        // how a scaled or shifted window would repaint it.
        const char* what;
        juce::AffineTransform toDevice;
        juce::Rectangle<int> area;
    } rows[] = {
        { "inside, scale 1", {}, { 60, 40, 200, 100 } },
        { "inside, offset", juce::AffineTransform::translation(3.0f, 7.0f), { 2, 9, 300, 150 } },
        { "inside, fractional scale", juce::AffineTransform::scale(0.898f), { 30, 30, 220, 120 } },
        { "a corner", juce::AffineTransform::scale(0.898f), { 0, 0, 40, 30 } },
        { "the outline", {}, { 100, 175, 60, 7 } },
    };
    for (const auto& row : rows)
    {
        auto paint = [&](const juce::RectangleList<int>& clip) {
            juce::Image image(juce::Image::ARGB, 320, 200, true);
            image.clear(image.getBounds(), untouched);
            // The clip is handed to the renderer in image pixels, before the transform is added,
            // so it limits the paint the way a window's repaint area does.
            juce::LowLevelGraphicsSoftwareRenderer context(image, {}, clip);
            juce::Graphics g(context);
            g.addTransform(row.toDevice);
            lfo->paintEntireComponent(g, true);
            return image;
        };
        const auto whole = paint(juce::RectangleList<int>({ 0, 0, 320, 200 }));
        // Rounded outwards so that the clip covers the whole area. At scale 0.898 the area from
        // (30, 30) to (250, 150) maps to about (26.9, 26.9) to (224.5, 134.7) and becomes (26, 26)
        // to (225, 135).
        const auto device = row.area.toFloat().transformedBy(row.toDevice).getSmallestIntegerContainer();
        const auto part = paint(juce::RectangleList<int>(device));
        // Drops one pixel on each side, the clip's own edge; the example above is then compared
        // from (27, 27) up to (224, 134).
        const auto compared = device.reduced(1);
        // Differing pixels are summed, so a bad row gives one failure with a count instead of one
        // for each pixel.
        int wrong = 0;
        for (int y = compared.getY(); y < compared.getBottom(); ++y)
            for (int x = compared.getX(); x < compared.getRight(); ++x)
                wrong += part.getPixelAt(x, y) != whole.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(wrong, 0) << row.what;
    }
    lfo->setLookAndFeel(nullptr);
}
