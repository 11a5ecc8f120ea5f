// The editor's timer at rest: ticks whose inputs have not changed do no pass
// work, and a change made while the editor rests (host automation from
// another thread, a preset load) still reaches the bound control on the
// very next tick (the pad position the editor publishes to its controls
// comes from the pass's model, which a resting tick does not rebuild).
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/home/Tembra3Dashboard.h"
#include "tests/support/HeadlessWindow.h"
#include "ui/foundation/ShowingCheck.h"
#include "ui/shell/EditorPassMemo.h"
#include "ui/tiles/Tembra3ModuleVisual.h"
#include "ui/vector/Tembra3VectorPad.h"

#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using tembra::test::editor::EditorFixture;

class RestingTimer : public EditorFixture
{
protected:
    void SetUp() override
    {
        open();
        editor->setHeadlessShowing(true);
        // One scene bank on the pad's own XY, so the pad position the editor
        // publishes is the parameter's.
        for (const auto* id : { "sceneCustomEnabled", "sceneOwnXY", "sceneLayered", "sceneRelativeTone", "sceneRelativeFx" })
            set(id, 0.0f);
        set("homeSceneBank", 0.0f);
        set("vectorAmount", 100.0f);
    }
    void set(const juce::String& id, float value)
    {
        auto* parameter = processor->getParameterState().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
    // Ticks at 60 Hz; 60 of them hold several slow passes.
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            clock.advance(1000.0 / 60.0);
            editor->timerCallback();
        }
    }
    tembra::ui::EditorPassMemo::Counts counts() const
    {
        const auto* memo = tembra::ui::EditorPassMemo::find(*editor);
        EXPECT_NE(memo, nullptr);
        return memo != nullptr ? memo->counts : tembra::ui::EditorPassMemo::Counts {};
    }
    // The pad's X as the editor publishes it to every control.
    double publishedX() const
    {
        auto* frame = editor->getProperties()["tembraEffectiveFrame"].getDynamicObject();
        return frame != nullptr && frame->hasProperty("vectorX") ? static_cast<double>(frame->getProperty("vectorX"))
                                                                 : std::numeric_limits<double>::quiet_NaN();
    }
};

TEST_F(RestingTimer, TicksWithNothingChangedDoNoPassWork)
{
    ticks(60); // the first passes, and the telemetry going quiet
    const auto before = counts();
    ticks(120);
    const auto after = counts();
    EXPECT_EQ(after.feedbackPasses, before.feedbackPasses);
    EXPECT_EQ(after.matrixPasses, before.matrixPasses);
    EXPECT_EQ(after.vectorPasses, before.vectorPasses);
    EXPECT_EQ(after.keyboardPasses, before.keyboardPasses);
    EXPECT_EQ(after.performancePasses, before.performancePasses);
    EXPECT_EQ(after.controlWalks, before.controlWalks) << "no walk over the bound controls";
    EXPECT_EQ(after.pagePasses, before.pagePasses) << "no page refresh in the slow passes";
}

// What shows is part of every pass's inputs: opening a page brings its
// controls up to date on the next tick, and the slow pass refreshes it.
TEST_F(RestingTimer, OpeningAPageWhileRestingRunsThePassesOnce)
{
    ticks(60);
    const auto before = counts();
    editor->showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::modulation));
    editor->resized();
    ticks(1);
    const auto shown = counts();
    EXPECT_GE(shown.controlWalks + shown.feedbackPasses, before.controlWalks + before.feedbackPasses + 1);
    ticks(60);
    const auto after = counts();
    EXPECT_GT(after.pagePasses, before.pagePasses);
    ticks(60);
    EXPECT_EQ(counts().controlWalks, after.controlWalks);
    EXPECT_EQ(counts().pagePasses, after.pagePasses);
}

// With sound playing under an LFO the effective frame moves every tick; the
// matrix rows follow it only while their page is open.
TEST_F(RestingTimer, PlayingMovesTheMatrixOnlyWhileItsPageIsOpen)
{
    set("mod1Enabled", 1.0f);
    set("mod1Source", 1.0f);      // LFO 1
    set("mod1Destination", 4.0f); // Filter 1 Resonance
    set("mod1Amount", 50.0f);
    juce::MidiBuffer chord;
    for (int note : { 48, 55, 60, 64 })
        chord.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
    renderBlocks(1, chord);
    const auto play = [&](int slowPasses) {
        for (int i = 0; i < slowPasses * 8; ++i)
        {
            renderBlocks(2);
            clock.advance(1000.0 / 60.0);
            editor->timerCallback();
        }
    };
    editor->showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::output));
    editor->resized();
    play(2);
    const auto before = counts();
    play(6);
    ASSERT_GT(counts().feedbackPasses, before.feedbackPasses + 20) << "the frame moves while playing";
    EXPECT_EQ(counts().matrixPasses, before.matrixPasses);

    editor->showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::modulation));
    editor->resized();
    const auto shown = counts();
    play(6);
    EXPECT_GE(counts().matrixPasses, shown.matrixPasses + 5);
}

// After the last voice the output still decays for seconds (release tails,
// effects): the published peak and scope move with every block, and nothing
// the bound controls show depends on them.
TEST_F(RestingTimer, AFadingOutputAfterTheLastVoiceRebuildsNoFeedbackModel)
{
    juce::MidiBuffer on, off;
    for (int note : { 48, 55, 60, 64 })
    {
        on.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
        off.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    }
    renderBlocks(1, on);
    renderBlocks(40);
    renderBlocks(1, off);
    for (int i = 0; i < 4000 && processor->getVisualTelemetry().activeVoiceCount > 0; ++i)
        renderBlocks(1);
    ASSERT_EQ(processor->getVisualTelemetry().activeVoiceCount, 0);
    const auto tick = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            renderBlocks(1);
            clock.advance(1000.0 / 60.0);
            editor->timerCallback();
        }
    };
    tick(8);
    const auto before = counts();
    const float peakBefore = processor->getVisualTelemetry().outputPeak;
    tick(60);
    ASSERT_NE(processor->getVisualTelemetry().outputPeak, peakBefore) << "the output still fades";
    EXPECT_EQ(counts().feedbackPasses, before.feedbackPasses);
    EXPECT_EQ(counts().controlWalks, before.controlWalks);

    set("vectorX", 80.0f); // a change still shows on the next tick
    tick(1);
    EXPECT_NEAR(publishedX(), 80.0, 1e-3);
}

// A held chord without moving modulation moves the telemetry's scope,
// envelopes and phases every block, none of which the model reads: once the
// sound settles the model is not rebuilt, and a moved parameter rebuilds it.
TEST_F(RestingTimer, ASettledChordLeavesTheModelAlone)
{
    juce::MidiBuffer chord;
    for (int note : { 48, 55, 60, 64 })
        chord.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
    renderBlocks(1, chord);
    const auto play = [&](int frames) {
        for (int i = 0; i < frames; ++i)
        {
            renderBlocks(2);
            clock.advance(1000.0 / 60.0);
            editor->timerCallback();
        }
    };
    play(200); // past the envelopes' attack and decay
    const auto settled = counts();
    play(48);
    EXPECT_EQ(counts().feedbackPasses, settled.feedbackPasses);
    const auto* effective = editor->getProperties()["tembraEffectiveFrame"].getDynamicObject();
    ASSERT_NE(effective, nullptr);

    set("filterResonance", 30.0f);
    play(2);
    EXPECT_GE(counts().feedbackPasses, settled.feedbackPasses + 1) << "a parameter moved";
    EXPECT_NE(editor->getProperties()["tembraEffectiveFrame"].getDynamicObject(), effective);
}

TEST_F(RestingTimer, HostAutomationWhileRestingShowsOnTheNextTick)
{
    set("vectorX", 20.0f);
    ticks(60);
    ASSERT_NEAR(publishedX(), 20.0, 1e-3);

    // A host writes the parameter as the plug-in wrappers do, on its own thread.
    auto* parameter = processor->getParameterState().getParameter("vectorX");
    std::thread host([parameter] {
        const float value = parameter->convertTo0to1(80.0f);
        parameter->setValue(value);
        parameter->sendValueChangedMessageToListeners(value);
    });
    host.join();
    ticks(1);
    EXPECT_NEAR(publishedX(), 80.0, 1e-3);
}

TEST_F(RestingTimer, PresetLoadWhileRestingShowsOnTheNextTick)
{
    set("vectorX", 70.0f);
    juce::MemoryBlock saved;
    processor->getStateInformation(saved);
    set("vectorX", 20.0f);
    ticks(60);
    ASSERT_NEAR(publishedX(), 20.0, 1e-3);

    processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ticks(1);
    EXPECT_NEAR(publishedX(), 70.0, 1e-3);
}

// A sound without scene names has no metadata node; the HOME frame reads the
// corner names and colours every frame, and a search of the whole state tree
// for the missing node cost more than the rest of the frame.
TEST_F(RestingTimer, MissingSceneNamesAreNotSearchedForEachFrame)
{
    auto& home = editor->getDashboard();
    auto state = processor->getParameterState().state;
    state.setProperty("uiSceneEditorBank", 3, nullptr); // the custom bank, whose corners the user names
    ASSERT_FALSE(state.getChildWithName("SceneMetadata").isValid());
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            clock.advance(1000.0 / 60.0);
            home.timerCallback();
            editor->timerCallback();
        }
    };
    frames(10);
    const auto before = home.getSceneMetadataSearches();
    frames(60);
    EXPECT_EQ(home.getSceneMetadataSearches(), before);
    EXPECT_EQ(home.sceneName(0), "ROUND") << "the default name";

    // A name stored while resting (another editor, undo, a script) shows at once.
    state.getOrCreateChildWithName("SceneMetadata", nullptr).setProperty("bank3corner0name", "WARM", nullptr);
    EXPECT_EQ(home.sceneName(0), "WARM");
    // And a preset without names takes it away again.
    state.removeChild(state.getChildWithName("SceneMetadata"), nullptr);
    EXPECT_EQ(home.sceneName(0), "ROUND");
}

// The VECTOR page's pad is a large picture: a tick repaints it only when what
// it draws from moved (the state, the cursor, live telemetry, its own modes).
TEST_F(RestingTimer, VectorPadRepaintsOnlyWhenItsInputsMove)
{
    editor->showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::routing));
    editor->resized();
    auto* pad = editor->getRoutingVectorPad();
    ASSERT_NE(pad, nullptr);
    renderBlocks(4); // the first published cursor
    ticks(60);
    const auto before = pad->getTickRepaints();
    for (int i = 0; i < 30; ++i)
    {
        renderBlocks(4); // the audio thread publishes the vector cursor with every block
        ticks(2);
    }
    EXPECT_EQ(pad->getTickRepaints(), before) << "nothing moved";

    set("vectorX", 80.0f); // the base position, moved by the user or a host
    ticks(1);
    EXPECT_EQ(pad->getTickRepaints(), before + 1);
    ticks(30);
    EXPECT_EQ(pad->getTickRepaints(), before + 1);
}

// While a chord plays the live frame's scope, meters and voices move with
// every block; the pad draws only the vector position from it.
TEST_F(RestingTimer, VectorPadFollowsOnlyTheLivePositionOfAPlayingFrame)
{
    editor->showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::routing));
    editor->resized();
    auto* pad = editor->getRoutingVectorPad();
    ASSERT_NE(pad, nullptr);
    ticks(10);
    tembra::VisualTelemetry frame;
    frame.activeVoiceCount = 8;
    frame.vectorPosition = { 0.25f, 0.75f };
    pad->refresh(frame, true);
    const auto before = pad->getTickRepaints();
    for (int i = 1; i <= 20; ++i)
    {
        frame.sequence = i;
        frame.outputPeak = 0.01f * static_cast<float>(i);
        frame.scope[static_cast<size_t>(i)] = 0.5f;
        frame.lfoPhase[0] = 0.05f * static_cast<float>(i);
        pad->refresh(frame, true);
    }
    EXPECT_EQ(pad->getTickRepaints(), before) << "nothing the pad draws moved";

    frame.vectorPosition = { 0.3f, 0.75f };
    pad->refresh(frame, true);
    EXPECT_EQ(pad->getTickRepaints(), before + 1) << "the live dot moved";
    pad->refresh(frame, false);
    EXPECT_EQ(pad->getTickRepaints(), before + 2) << "the frame stopped being live: the dot goes";
}

// HOME's own frame brings its cards (oscillators, filters, modulation strip,
// performance and FX rows) in line with the sound. At rest a frame finds
// what they show unchanged and leaves them; a change made while resting
// shows on the next frame.
TEST_F(RestingTimer, HomeCardsRefreshOnlyWhenWhatTheyShowMoves)
{
    auto& home = editor->getDashboard();
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            clock.advance(1000.0 / 60.0);
            home.timerCallback();
            editor->timerCallback();
        }
    };
    const auto passes = [&home] { return home.getRefreshCounts().cardPasses; };
    auto* stereo = dynamic_cast<juce::Button*>(find("home.filter1.stereo"));
    auto* fxRow = dynamic_cast<juce::Button*>(find("home.fx.detail1"));
    ASSERT_NE(stereo, nullptr);
    ASSERT_NE(fxRow, nullptr);
    frames(60);
    ASSERT_EQ(stereo->getButtonText(), "STEREO ON");
    const int rested = passes();
    frames(120);
    EXPECT_EQ(passes(), rested) << "nothing moved";

    // A host switches filter 1's stereo off on its own thread.
    auto* parameter = processor->getParameterState().getParameter("filter1StereoEnabled");
    ASSERT_NE(parameter, nullptr);
    std::thread host([parameter] {
        parameter->setValue(0.0f);
        parameter->sendValueChangedMessageToListeners(0.0f);
    });
    host.join();
    frames(1);
    EXPECT_EQ(stereo->getButtonText(), "STEREO OFF");
    EXPECT_EQ(passes(), rested + 1);

    // The FX rack is the processor's own, outside the parameter values.
    const int rows = fxRow->isVisible() ? 1 : 0;
    processor->clearFxSlotRack();
    frames(1);
    EXPECT_FALSE(fxRow->isVisible()) << "an empty rack lists no rows (there were " << rows << ")";
    ASSERT_GE(processor->addFxEffect(14, -1), 0);
    frames(1);
    EXPECT_TRUE(fxRow->isVisible());
    EXPECT_TRUE(fxRow->getButtonText().startsWith("1")) << fxRow->getButtonText();
    frames(30); // the slow pass's own refreshes of the new row
    const int settled = passes();
    frames(60);
    EXPECT_EQ(passes(), settled);
}

// SOURCES at rest: the source panel and the oscillator lab are not brought
// up to date while nothing they draw from moves; a change of the sound
// brings them up to date on the very next tick.
TEST_F(RestingTimer, SourcesPageRestsAndShowsAChangeOnTheNextTick)
{
    editor->showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::character));
    editor->resized();
    ticks(60);
    const auto before = counts();
    ticks(120);
    EXPECT_EQ(counts().characterPasses, before.characterPasses);

    const bool osc1On = processor->getParameterState().getRawParameterValue("osc1Enabled")->load() >= 0.5f;
    set("osc1Enabled", osc1On ? 0.0f : 1.0f);
    ticks(1);
    EXPECT_EQ(counts().characterPasses, before.characterPasses + 1) << "the switched source is brought up to date at once";
    ticks(60);
    EXPECT_EQ(counts().characterPasses, before.characterPasses + 1);
}

// The PERFORM page's macro tiles show the macro names and colours, which are
// looked up in the state tree: a resting tick does not look them up again,
// and a name stored while resting shows on the next tick.
TEST_F(RestingTimer, MacroTilesReadTheMacroNamesOnlyAfterTheStateMoves)
{
    editor->showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::performance));
    editor->resized();
    for (const int slot : { 8, 9 })
    {
        auto* tile = editor->getModuleVisual(slot);
        ASSERT_NE(tile, nullptr) << slot;
        ticks(60);
        const int reads = tile->getMacroReads(), repaints = tile->getRepaintRequests();
        ASSERT_GT(tile->getRefreshWork(), 0) << "the tile is refreshed while its page shows";
        ticks(60);
        EXPECT_EQ(tile->getMacroReads(), reads) << slot << ": nothing moved";
        EXPECT_EQ(tile->getRepaintRequests(), repaints) << slot;

        processor->setMacroName(2, "GRIT" + juce::String(slot));
        ticks(1);
        EXPECT_EQ(tile->getRepaintRequests(), repaints + 1) << slot << ": the new name shows at once";
        ticks(60);
        EXPECT_EQ(tile->getMacroReads(), reads + 1) << slot;
    }
}

// A tile folds the values it watches (the step grid's 97) into the signature
// that decides its repaint; at rest it takes the part it folded last, and a
// host's change or a new effective frame has it read them again.
TEST_F(RestingTimer, TilesReadTheirWatchedValuesOnlyAfterTheStateOrTheFrameMoves)
{
    editor->showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::arpSeq));
    editor->resized();
    Tembra3ModuleVisual* steps = nullptr;
    for (int slot = 0; slot < 24 && steps == nullptr; ++slot)
        if (auto* tile = editor->getModuleVisual(slot); tile != nullptr && tile->getWatchedIds().contains("seq3Pitch"))
            steps = tile;
    ASSERT_NE(steps, nullptr);
    ticks(60);
    ASSERT_GT(steps->getRefreshWork(), 0) << "the tile is refreshed while its page shows";
    const int reads = steps->getWatchedReads(), repaints = steps->getRepaintRequests();
    ticks(60);
    EXPECT_EQ(steps->getWatchedReads(), reads) << "nothing moved";
    EXPECT_EQ(steps->getRepaintRequests(), repaints);

    auto* parameter = processor->getParameterState().getParameter("seq3Pitch");
    ASSERT_NE(parameter, nullptr);
    std::thread host([parameter] {
        const float value = parameter->getValue() > 0.5f ? 0.2f : 0.8f;
        parameter->setValue(value);
        parameter->sendValueChangedMessageToListeners(value);
    });
    host.join();
    ticks(1);
    EXPECT_EQ(steps->getRepaintRequests(), repaints + 1) << "the new step shows on the next tick";
    ticks(30);
    EXPECT_EQ(steps->getWatchedReads(), reads + 1);

    // Playing publishes a new effective frame each tick: the values are read with each.
    juce::MidiBuffer on;
    on.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    renderBlocks(1, on);
    const int playing = steps->getWatchedReads(), frames = counts().feedbackPasses;
    for (int i = 0; i < 10; ++i)
    {
        renderBlocks(2);
        ticks(1);
    }
    ASSERT_GT(counts().feedbackPasses, frames);
    EXPECT_EQ(steps->getWatchedReads() - playing, counts().feedbackPasses - frames);
}

// The digest of what shows is built again only after the component tree
// changed; every kind of change that moves what shows reaches the next tick,
// and the digest it uses is the one a fresh walk builds.
TEST_F(RestingTimer, EveryKindOfTreeChangeReachesTheNextTickAndNothingElseWalksTheTree)
{
    ticks(60);
    auto* memo = tembra::ui::EditorPassMemo::find(*editor);
    ASSERT_NE(memo, nullptr);
    const int builds = memo->viewBuilds;
    const auto walks = counts().controlWalks + counts().feedbackPasses;
    ticks(60);
    EXPECT_EQ(memo->viewBuilds, builds) << "a resting tick does not walk the tree";
    EXPECT_EQ(counts().controlWalks + counts().feedbackPasses, walks);

    auto* control = tembra::test::editor::findById(*editor, "home.subNoise.toggle");
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible());
    auto* parent = control->getParentComponent();
    ASSERT_NE(parent, nullptr);
    auto extra = std::make_unique<juce::Component>();
    extra->setBounds(2, 2, 10, 10);

    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Change> changes {
        { "hidden", [&] { control->setVisible(false); } },
        { "shown", [&] { control->setVisible(true); } },
        { "moved", [&] { control->setTopLeftPosition(control->getPosition().translated(1, 0)); } },
        { "resized", [&] { control->setSize(control->getWidth() + 1, control->getHeight()); } },
        { "a child added", [&] { parent->addAndMakeVisible(*extra); } },
        { "reordered", [&] { extra->toBack(); } },
        { "a child removed", [&] { parent->removeChildComponent(extra.get()); } },
        { "added again", [&] { parent->addAndMakeVisible(*extra); } },
        { "a child deleted", [&] { extra.reset(); } },
    };
    for (const auto& change : changes)
    {
        const auto shownBefore = memo->view;
        const auto walked = counts().controlWalks + counts().feedbackPasses;
        change.make();
        ticks(1);
        EXPECT_EQ(memo->view, tembra::ui::visibleTreeSignature(*editor)) << change.what;
        EXPECT_NE(memo->view, shownBefore) << change.what;
        EXPECT_GT(counts().controlWalks + counts().feedbackPasses, walked) << change.what << ": the controls' walk runs";
    }
    const int after = memo->viewBuilds;
    ticks(30);
    EXPECT_EQ(memo->viewBuilds, after);
}

namespace
{
double showingClockMs = 0.0;
}

// In a window, the tick believes a "not minimised" answer for the belief
// period instead of asking the window system at every tick; a minimised
// window is asked at every tick, which then stops before its passes, and a
// restored one runs them on the next tick.
TEST_F(RestingTimer, InAWindowTheTickAsksWhetherItIsMinimisedAtMostOncePerBeliefPeriod)
{
    tembra::test::CountingWindow window { editor->getWidth(), editor->getHeight() };
    editor->setTopLeftPosition(0, 0);
    window.addAndMakeVisible(*editor);
    window.show();
    editor->setHeadlessShowing(false);
    showingClockMs = clock.nowMs;
    tembra::ui::setShowingClock([] { return showingClockMs; });
    const auto windowTicks = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            clock.advance(1000.0 / 60.0);
            showingClockMs = clock.nowMs;
            editor->timerCallback();
        }
    };
    windowTicks(60);
    auto& peer = window.peer();
    auto* memo = tembra::ui::EditorPassMemo::find(*editor);
    ASSERT_NE(memo, nullptr);

    peer.minimisedQueries = 0;
    windowTicks(60); // one second
    EXPECT_GE(peer.minimisedQueries, 1);
    EXPECT_LE(peer.minimisedQueries, 11) << "about one question per belief period, not one a tick";

    peer.minimised = true;
    windowTicks(7); // past the belief period
    auto* control = tembra::test::editor::findById(*editor, "home.subNoise.toggle");
    ASSERT_NE(control, nullptr);
    control->setVisible(false);
    const int builds = memo->viewBuilds;
    peer.minimisedQueries = 0;
    windowTicks(10);
    EXPECT_EQ(peer.minimisedQueries, 10) << "a minimised window is asked at every tick";
    EXPECT_EQ(memo->viewBuilds, builds) << "a minimised editor's tick stops before its passes";

    peer.minimised = false;
    windowTicks(1);
    EXPECT_EQ(memo->viewBuilds, builds + 1) << "restored, the passes run on the next tick";
    EXPECT_EQ(memo->view, tembra::ui::visibleTreeSignature(*editor));

    control->setVisible(true);
    tembra::ui::setShowingClock(nullptr);
    editor->setHeadlessShowing(true);
    window.removeChildComponent(editor.get());
    window.hide();
}
