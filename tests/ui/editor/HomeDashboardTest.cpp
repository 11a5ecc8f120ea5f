// The HOME page object inside the real editor: identity and skin, the stored
// view, the scene-aware parameter access with its redirects, "SceneMetadata",
// and the paced frame clock driven through the processor with held notes and
// the test clock (no v-blank fires headless; the test calls the v-blank work);
// and the page's kept pictures as the window paints them.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "tests/ui/editor/HomeEditorFixture.h"
#include "ui/home/HomeSceneControls.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/modulation/Tembra3EnvelopeEditor.h"
#include "engine/records/VisualTelemetry.h"
#include "engine/synth/SynthEngine.h"
#include "plugin/processor/PluginProcessor.h"

#include <algorithm>
#include <utility>
#include <array>
#include <functional>
#include <limits>

using tembra::test::GestureCounter;
using tembra::test::editor::EditorFixture;
using tembra::test::editor::HomeEditorFixture;

namespace
{
juce::MidiBuffer chord()
{
    juce::MidiBuffer midi;
    for (const int note : { 48, 55, 64 })
        midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.9f), 0);
    return midi;
}
} // namespace

class HomeDashboard : public HomeEditorFixture
{
protected:
    float stored(const juce::String& id) { return tree().getRawParameterValue(id)->load(); }
    // A raw value the parameter's own range would not produce.
    void forceRaw(const juce::String& id, float raw) { tree().getRawParameterValue(id)->store(raw); }
    juce::var property(const char* name) { return home().getProperties()[name]; }
    // One audible bank (TONE) shown as it is, sharing the Vector position.
    void plainScenes()
    {
        set("sceneFactoryMap", 0);
        set("sceneCustomEnabled", 0);
        set("sceneLayered", 0);
        set("sceneOwnXY", 0);
        set("homeSceneBank", 1);
        uiState().removeProperty("uiSceneEditorBank", nullptr);
    }
    void tick(double ms = 16.0)
    {
        clock.advance(ms);
        home().timerCallback();
    }
    // Over frames of a sounding chord (3 blocks each), the sum of what `drew`
    // counts in each frame's repaint plan.
    template <typename Drew>
    int framesDrawing(int frames, Drew drew)
    {
        int drawn = 0;
        for (int frame = 0; frame < frames; ++frame)
        {
            renderBlocks(3);
            tick();
            EXPECT_TRUE(home().getLastRepaint().animatedAreas) << "the chord still sounds";
            drawn += static_cast<int>(drew(home().getLastRepaint()));
        }
        return drawn;
    }
};

TEST_F(HomeDashboard, IsOneOpaquePageWithTheSkinsPaletteBeforeItsFirstPaint)
{
    EXPECT_EQ(home().getComponentID(), "home.dashboard");
    EXPECT_TRUE(home().isOpaque());
    EXPECT_EQ(home().getWidth(), 1600);
    EXPECT_EQ(home().getHeight(), 915);
    EXPECT_EQ(home().getChildren().getFirst(), &home().getViduduVozor()) << "the game panel is the first child";
    EXPECT_TRUE(home().isTimerRunning());
    EXPECT_EQ(home().getTimerInterval(), 50) << "20 Hz until the first v-blank";

    Tembra3Dashboard page(*processor, Tembra3SkinId::pearl);
    EXPECT_EQ(page.getSkin(), Tembra3SkinId::pearl);
    const auto expected = Tembra3SkinRegistry::palette(Tembra3SkinId::pearl);
    EXPECT_EQ(page.getPalette().key, expected.key);
    EXPECT_EQ(page.getPalette().background, expected.background);
    EXPECT_EQ(page.skinCornerColour(1), expected.roleAccent4);

    // The editor hands its stored skin on, and every later one.
    editor->applySkin(5);
    EXPECT_EQ(home().getSkin(), Tembra3SkinId::pearl);
    EXPECT_EQ(home().getPalette().accent, expected.accent);
}

TEST_F(HomeDashboard, AStoredViewOutsideOneToTwelveIsIgnored)
{
    struct Case
    {
        juce::var stored;
        int kind; // the view family the page opens with
        bool applied;
    };
    const Case cases[] = { { 0, 0, false }, { 13, 0, false }, { -3, 0, false }, { 7, 1, true }, { 12, 5, true },
                           { 6, 3, true } };
    for (const auto& c : cases)
    {
        uiState().setProperty("uiHomeVectorDisplay", c.stored, nullptr);
        Tembra3Dashboard page(*processor, Tembra3SkinId::spectral);
        EXPECT_EQ(page.getVectorKind(), c.kind) << c.stored.toString();
        EXPECT_EQ(page.getProperties().contains("vectorDisplayChoice"), c.applied) << c.stored.toString();
        EXPECT_EQ(uiState()["uiHomeVectorDisplay"], c.stored) << "an ignored value is left as it is";
    }
}

TEST_F(HomeDashboard, VectorControlsReadTheShownBankAndTheFactoryMap)
{
    // Distinct values everywhere the redirects may lead.
    set("vectorX", 11.0f);
    set("vectorY", 12.0f);
    set("vectorAmount", 13.0f);
    for (int b = 0; b < 4; ++b)
    {
        set("sceneLayerDepth" + juce::String(b), 20.0f + static_cast<float>(b));
        set("scenePosition" + juce::String(b) + "X", 30.0f + static_cast<float>(b));
        set("scenePosition" + juce::String(b) + "Y", 40.0f + static_cast<float>(b));
    }
    for (int m = 1; m <= 4; ++m)
    {
        set("sceneFactory" + juce::String(m) + "X", 60.0f + static_cast<float>(m));
        set("sceneFactory" + juce::String(m) + "Y", 70.0f + static_cast<float>(m));
        set("sceneFactory" + juce::String(m) + "Depth", 80.0f + static_cast<float>(m));
    }
    // The editor's effective frame says something else for every Vector control.
    auto* frame = new juce::DynamicObject();
    for (const char* id : { "vectorX", "vectorY", "vectorAmount", "filterCutoffHz" })
        frame->setProperty(id, 99.0);
    frame->setProperty("sceneLayerDepth2", 55.0);
    frame->setProperty("vectorSculptMode", 1.0);
    editor->getProperties().set("tembraEffectiveFrame", juce::var(frame));
    set("vectorSculptMode", 0.0f);

    struct Case
    {
        const char* what;
        float layered, customOn, homeBank, ownXY;
        juce::var shownBank;
        float factoryRaw;
        float x, y, amount;   // value()
        float shownX, shownAmount; // displayValue()
        int active, audible;
    };
    const Case cases[] = {
        { "plain: TONE audible and shown", 0, 0, 1, 0, 1, 0, 11, 12, 13, 99, 99, 1, 1 },
        { "layers off, TONE audible, FX shown", 0, 0, 1, 0, 2, 0, 32, 42, 22, 32, 22, 2, 1 },
        { "layers on: the shown bank is the audible one", 1, 0, 1, 0, 2, 0, 11, 12, 13, 99, 99, 1, 1 },
        { "own XY on, shown = audible = TONE", 0, 0, 1, 1, 1, 0, 31, 41, 13, 99, 99, 1, 1 },
        { "CUSTOM switched on", 0, 1, 1, 0, juce::var(), 0, 11, 12, 13, 99, 99, 3, 3 },
        { "factory map 2.7 counts as map 2", 0, 0, 1, 0, 1, 2.7f, 62, 72, 82, 62, 82, 3, 3 },
        { "factory map 7 reads map 4", 0, 0, 1, 0, 1, 7.0f, 64, 74, 84, 64, 84, 3, 3 },
    };
    for (const auto& c : cases)
    {
        set("sceneLayered", c.layered);
        set("sceneCustomEnabled", c.customOn);
        set("homeSceneBank", c.homeBank);
        set("sceneOwnXY", c.ownXY);
        if (c.shownBank.isVoid())
            uiState().removeProperty("uiSceneEditorBank", nullptr);
        else
            uiState().setProperty("uiSceneEditorBank", c.shownBank, nullptr);
        forceRaw("sceneFactoryMap", c.factoryRaw);

        auto& page = home();
        EXPECT_EQ(page.activeSceneBank(), c.active) << c.what;
        EXPECT_EQ(page.audioSceneBank(), c.audible) << c.what;
        EXPECT_FLOAT_EQ(page.value("vectorX"), c.x) << c.what;
        EXPECT_FLOAT_EQ(page.value("vectorY"), c.y) << c.what;
        EXPECT_FLOAT_EQ(page.value("vectorAmount"), c.amount) << c.what;
        EXPECT_FLOAT_EQ(page.displayValue("vectorX"), c.shownX) << c.what;
        EXPECT_FLOAT_EQ(page.displayValue("vectorAmount"), c.shownAmount) << c.what;
        EXPECT_FLOAT_EQ(page.displayValue("filterCutoffHz"), 99.0f) << c.what << ": other IDs show the effective value";
        // The values a frame reads by name read what their IDs read.
        using T = Tembra3Dashboard::TickValue;
        const std::pair<T, const char*> named[] = { { T::vectorX, "vectorX" },
                                                    { T::vectorY, "vectorY" },
                                                    { T::vectorAmount, "vectorAmount" },
                                                    { T::sceneLayered, "sceneLayered" },
                                                    { T::sculptMode, "vectorSculptMode" },
                                                    { T::layerDepth0, "sceneLayerDepth0" },
                                                    { T::layerDepth1, "sceneLayerDepth1" },
                                                    { T::layerDepth2, "sceneLayerDepth2" },
                                                    { T::layerDepth3, "sceneLayerDepth3" } };
        for (const auto& [which, id] : named)
        {
            EXPECT_FLOAT_EQ(page.value(which, -1.0f), page.value(id, -1.0f)) << c.what << ": " << id;
            EXPECT_FLOAT_EQ(page.displayValue(which, -1.0f), page.displayValue(id, -1.0f)) << c.what << ": " << id;
        }
        EXPECT_FLOAT_EQ(page.displayValue(T::layerDepth2), 55.0f) << c.what << ": the effective frame's depth";
        EXPECT_FLOAT_EQ(page.displayValue(T::sculptMode), 1.0f) << c.what << ": the effective frame's mode";
        EXPECT_FLOAT_EQ(page.value(T::layerDepth1), 21.0f) << c.what << ": the bank's own depth";
    }
    forceRaw("sceneFactoryMap", 0.0f);
    EXPECT_EQ(home().value("noSuchParameter", -7.0f), -7.0f);
}

TEST_F(HomeDashboard, WritesGoToTheParameterAskedForAsOneHostGesture)
{
    plainScenes();
    set("sceneOwnXY", 1);
    set("vectorY", 25.0f);
    set("scenePosition1Y", 70.0f);
    ASSERT_FLOAT_EQ(home().value("vectorY"), 70.0f) << "own XY memory reads the bank's position";

    GestureCounter gestures(*tree().getParameter("vectorY"));
    home().writeParameter("vectorY", 33.0f);
    EXPECT_NEAR(stored("vectorY"), 33.0f, 0.01f) << "the write has no redirect";
    EXPECT_FLOAT_EQ(stored("scenePosition1Y"), 70.0f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);

    home().writeParameter("vectorY", stored("vectorY"));
    EXPECT_EQ(gestures.begins, 1) << "an unchanged value writes nothing";
    home().writeParameter("noSuchParameter", 1.0f); // only repaints
}

TEST_F(HomeDashboard, ToneCutoffsBlendInTheLogDomainWithinTwentyHertzToTwentyKilohertz)
{
    plainScenes();
    set("vectorX", 50.0f);
    set("vectorY", 50.0f);
    const char* corners[] = { "A", "B", "C", "D" };
    for (const char* c : corners)
        set(juce::String("sceneTone") + c + "2", 20000.0f);
    EXPECT_EQ(home().sceneTarget(1)[1], 20000.0f) << "four corners at 20 kHz give exactly 20 kHz";

    for (const char* c : corners)
        forceRaw(juce::String("sceneTone") + c + "2", 5.0f);
    EXPECT_FLOAT_EQ(home().sceneTarget(1)[1], 20.0f) << "5 Hz blends as 20 Hz";

    // Mid-way between 200 Hz and 2 kHz on the default square: the geometric mean.
    forceRaw("sceneToneA2", 200.0f);
    forceRaw("sceneToneC2", 200.0f);
    forceRaw("sceneToneB2", 2000.0f);
    forceRaw("sceneToneD2", 2000.0f);
    EXPECT_NEAR(home().sceneTarget(1)[1], std::sqrt(200.0f * 2000.0f), 0.5f);

    // FX: drive as stored, mixes as fractions.
    set("vectorX", 0.0f);
    set("vectorY", 100.0f); // corner A
    set("sceneFxA1", 12.0f);
    set("sceneFxA2", 40.0f);
    const auto fx = home().sceneTarget(2);
    EXPECT_NEAR(fx[0], 12.0f, 1e-3f);
    EXPECT_NEAR(fx[1], 0.4f, 1e-3f);
}

TEST_F(HomeDashboard, SceneMetadataIsWrittenUndoablyAndReadWithItsLimits)
{
    auto& undo = processor->getUndoManager();
    undo.clearUndoHistory();
    ASSERT_FALSE(uiState().getChildWithName("SceneMetadata").isValid());
    plainScenes();
    uiState().setProperty("uiSceneEditorBank", 3, nullptr);
    home().selectedSceneCorner = 0;
    home().setSceneMetadata("name", "ABCDEFGHIJKLMNOPQRSTUVWXY"); // 25 characters
    const auto metadata = uiState().getChildWithName("SceneMetadata");
    ASSERT_TRUE(metadata.isValid());
    EXPECT_EQ(uiState().indexOf(metadata), uiState().getNumChildren() - 1) << "appended as the last child";
    EXPECT_EQ(metadata["bank3corner0name"].toString().length(), 25);
    EXPECT_EQ(home().sceneName(0), "ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(home().sceneName(1), "EDGE") << "a missing name gives the default";
    EXPECT_EQ(undo.getUndoDescription(), "Scene name / colour");

    // The step is closed: a later edit of a parameter is a step of its own
    // (the editor's write; a host's value would make no step at all).
    processor->setParameterActualValueOnMessageThread("filterCutoffHz", 1234.0f);
    (void) tree().copyState();
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(uiState().getChildWithName("SceneMetadata").isValid())
        << "undoing the parameter change leaves the name";
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE(uiState().getChildWithName("SceneMetadata").isValid()) << "the child came with the step";

    // Colours: an index 0..4, else the caller's; the Graphite skin shows its own.
    home().selectedSceneCorner = 2;
    home().setSceneMetadata("colour", 3);
    const juce::Colour fallback(1, 2, 3);
    EXPECT_EQ(home().sceneColour(2, fallback), juce::Colour(255, 198, 123));
    EXPECT_EQ(home().sceneColour(1, fallback), fallback);
    home().setSceneMetadata("colour", 9);
    EXPECT_EQ(home().sceneColour(2, fallback), fallback);
    home().setSceneMetadata("colour", 1);
    editor->applySkin(static_cast<int>(Tembra3SkinId::graphite));
    const auto graphite = Tembra3SkinRegistry::palette(Tembra3SkinId::graphite);
    EXPECT_EQ(home().sceneColour(2, fallback), graphite.roleAccent1) << "stored colours are ignored";
    EXPECT_EQ(home().sceneColour(7, fallback), graphite.accent);

    // A factory map names its corners and uses the skin's colours.
    editor->applySkin(0);
    set("sceneFactoryMap", 3);
    EXPECT_EQ(home().sceneName(2), "RING BITE");
    EXPECT_EQ(home().sceneColour(2, fallback), Tembra3SkinRegistry::palette(Tembra3SkinId::spectral).roleAccent1);
    EXPECT_EQ(home().sceneAnchors()[1], juce::Point<float>(1.0f, 1.0f));
}

TEST_F(HomeDashboard, TheClockRunsOnTheTimerUntilTheFirstVBlankThenOnlyOnVBlanks)
{
    auto& page = home();
    tick();
    EXPECT_FALSE(page.isVBlankDriven());
    const int rate = static_cast<int>(property("displayFps"));
    EXPECT_EQ(page.getTimerInterval(), 1000 / rate);

    page.vblankTick(100.0);
    EXPECT_TRUE(page.isVBlankDriven());
    EXPECT_FALSE(page.isTimerRunning());
    EXPECT_EQ(property("nativeVBlankClock"), juce::var(true));
    tick();
    EXPECT_FALSE(page.isTimerRunning()) << "the timer never restarts";

    // Frames follow the v-blanks at the paced rate.
    uiState().setProperty("uiVisualFps", 30, nullptr);
    page.vblankTick(200.0);
    const double before = page.getAnimation().visualClock;
    clock.advance(10.0);
    page.vblankTick(200.010); // a third of a period: too early
    EXPECT_EQ(page.getAnimation().visualClock, before);
    clock.advance(24.0);
    page.vblankTick(200.034);
    EXPECT_GT(page.getAnimation().visualClock, before);
}

TEST_F(HomeDashboard, TheTimerIntervalFollowsTheRateAndTheRunningGameCapsIt)
{
    struct Case
    {
        int fps;
        int intervalMs;
    };
    for (const auto& c : { Case { 240, 4 }, Case { 15, 66 }, Case { 60, 16 } })
    {
        uiState().setProperty("uiVisualFps", c.fps, nullptr);
        tick();
        EXPECT_EQ(property("displayFps"), juce::var(c.fps));
        EXPECT_EQ(home().getTimerInterval(), c.intervalMs) << c.fps;
    }

    uiState().setProperty("uiVisualFps", 120, nullptr);
    editor->logoMenuChosen(1);
    tick();
    EXPECT_EQ(property("displayFps"), juce::var(120)) << "a paused game leaves the rate";
    home().getViduduVozor().begin();
    tick();
    EXPECT_EQ(property("displayFps"), juce::var(15));
    EXPECT_EQ(home().getTimerInterval(), 66);
    click("home.vector.break.close");
    tick();
    EXPECT_EQ(property("displayFps"), juce::var(120));
}

TEST_F(HomeDashboard, VisualQualityZeroReadsNoTelemetryAndKeepsEverythingAtRest)
{
    processor->getProjectOptions().setUiVectorAtmosphere(7);
    processor->getProjectOptions().setUiVisualQuality(0);
    renderBlocks(8, chord());
    tick();
    tick();
    EXPECT_FALSE(home().isTelemetryLive());
    EXPECT_EQ(home().getTelemetryCopy().sequence, 0) << "nothing was read";
    EXPECT_EQ(property("displayFps"), juce::var(8));
    EXPECT_EQ(home().getTimerInterval(), 125);
    EXPECT_EQ(property("atmosphereActive"), juce::var(0));
    const auto& a = home().getAnimation();
    EXPECT_EQ(a.outputEnergy, 0.0f);
    EXPECT_EQ(a.visualDrive, 0.0f);
    EXPECT_EQ(a.visualPulse, 0.0f);
    EXPECT_EQ(a.organLevels, (std::array<float, 3> {}));
    EXPECT_EQ(a.organPeaks, (std::array<float, 3> {}));

    processor->getProjectOptions().setUiVisualQuality(2);
    renderBlocks(2);
    tick();
    EXPECT_TRUE(home().isTelemetryLive());
    EXPECT_EQ(property("atmosphereActive"), juce::var(7));
    EXPECT_TRUE(home().getLastRepaint().whole) << "a change of quality repaints everything";
}

TEST_F(HomeDashboard, TelemetryIsLiveFor250MsAfterItsSequenceLastChanged)
{
    auto& page = home();
    tick();
    EXPECT_TRUE(page.getLastRepaint().whole) << "the first tick repaints the whole page";
    tick();
    EXPECT_FALSE(page.getLastRepaint().whole);

    renderBlocks(4, chord());
    tick();
    ASSERT_TRUE(page.isTelemetryLive());
    const int sequence = page.getTelemetryCopy().sequence;
    EXPECT_NE(sequence, 0);
    EXPECT_GE(page.getTelemetryCopy().activeVoiceCount, 1);
    EXPECT_TRUE(page.getLastRepaint().vectorSection);
    EXPECT_TRUE(page.getLastRepaint().animatedAreas);

    tick(200.0);
    EXPECT_TRUE(page.isTelemetryLive());
    tick(60.0);
    EXPECT_FALSE(page.isTelemetryLive()) << "250 ms without a new sequence";
    EXPECT_EQ(page.getTelemetryCopy().sequence, sequence) << "the copy stays";
    EXPECT_GT(page.getAnimation().historySequence, 0);
}

TEST_F(HomeDashboard, SilenceAfterSoundRepaintsTheLiveBandOnceMore)
{
    auto& page = home();
    tick();
    renderBlocks(6, chord());
    tick();
    ASSERT_TRUE(page.isTelemetryLive());
    ASSERT_FALSE(page.getLastRepaint().whole);
    EXPECT_TRUE(page.getLastRepaint().liveBand);

    juce::MidiBuffer stop;
    stop.addEvent(juce::MidiMessage::allSoundOff(1), 0);
    renderBlocks(400, stop);
    tick();
    ASSERT_TRUE(page.isTelemetryLive());
    ASSERT_TRUE(tembra::ui::home::scopeSilent(page.getTelemetryCopy())) << "the sound has died away";
    EXPECT_TRUE(page.getLastRepaint().liveBand) << "once more after sound";
    renderBlocks(2);
    tick();
    EXPECT_FALSE(page.getLastRepaint().liveBand) << "then not";
}

TEST_F(HomeDashboard, ANewViewFamilyOrShownBankEmptiesTheCursorTrail)
{
    auto& page = home();
    plainScenes();
    processor->getProjectOptions().setUiVectorAtmosphere(4); // TRAIL
    page.selectVectorDisplay(3);                              // Surface
    for (int i = 0; i < 5; ++i)
    {
        set("vectorX", 20.0f + 10.0f * static_cast<float>(i));
        tick(40.0); // appends at most every 1/30 s
    }
    ASSERT_EQ(page.getCursorTrail().size(), 5) << "the first tick only stores, the first move writes two";
    EXPECT_EQ(property("smokeSamples"), juce::var(5));

    page.selectVectorDisplay(6); // Motion: the Orbit family, which keeps a trail too
    tick(40.0);
    EXPECT_EQ(page.getCursorTrail().size(), 0);
    set("vectorX", 90.0f);
    tick(40.0);
    ASSERT_EQ(page.getCursorTrail().size(), 2);

    uiState().setProperty("uiSceneEditorBank", (page.activeSceneBank() + 1) % 3, nullptr);
    tick(40.0);
    EXPECT_EQ(page.getCursorTrail().size(), 0);

    page.selectVectorDisplay(7); // Wave keeps no trail
    tick(40.0);
    EXPECT_TRUE(page.getCursorTrail().empty());
}

TEST_F(HomeDashboard, HidingThePageEndsADragWithBothGesturesAndRestartsItsClockGently)
{
    auto& page = home();
    // The pair an unanchored drag edits (the bank's own position with own-XY memory on).
    const auto base = tembra::ui::scenes::sceneBasePair(page, tree());
    ASSERT_NE(base.first, nullptr);
    GestureCounter x(*base.first), y(*base.second);
    page.beginVectorDrag("Move Vector base");
    EXPECT_EQ(x.begins, 1);
    EXPECT_EQ(y.begins, 1);
    EXPECT_EQ(processor->getUndoManager().getCurrentTransactionName(), "Move Vector base");

    page.setVisible(false);
    EXPECT_FALSE(page.isVectorDragging());
    EXPECT_EQ(x.ends, 1);
    EXPECT_EQ(y.ends, 1);
    EXPECT_EQ(property("smokeSamples"), juce::var(0));

    tick();
    clock.advance(5000.0);
    page.setVisible(true);
    const double before = page.getAnimation().visualClock;
    page.timerCallback();
    EXPECT_EQ(page.getAnimation().visualClock, before) << "the first tick after showing has dt 0";
}

TEST_F(HomeDashboard, TheGameStillOpensOverThePageAndEndsADrag)
{
    auto& page = home();
    page.beginVectorDrag("Move Vector base");
    page.openViduduVozor();
    EXPECT_FALSE(page.isVectorDragging());
    EXPECT_TRUE(page.isViduduVozorShowing());
    EXPECT_EQ(page.getChildren().getLast(), &page.getViduduVozor());
}

TEST_F(HomeDashboard, AtRestTheTurningHalosRepaintOnlyTheirCornersAndThosePaintEverythingThatMoved)
{
    auto& page = home();
    processor->getProjectOptions().setUiVectorAtmosphere(7); // halos, trail and mist on
    processor->getProjectOptions().setUiVisualQuality(2);
    tick();
    tick();
    ASSERT_FALSE(page.isTelemetryLive());

    const auto bounds = page.getLocalBounds();
    const auto before = page.createComponentSnapshot(bounds, true, 1.0f);
    tick(200.0); // the halos turn
    const auto& plan = page.getLastRepaint();
    EXPECT_FALSE(plan.whole);
    EXPECT_FALSE(plan.vectorSection) << "nothing but the halos moves";
    EXPECT_TRUE(plan.cornerHalos);

    // What the window paints: the corners alone, over the last frame.
    juce::RectangleList<int> corners;
    for (int corner = 0; corner < 4; ++corner)
        corners.add(page.cornerHaloArea(corner));
    auto repainted = before.createCopy();
    {
        juce::Graphics g(repainted);
        g.reduceClipRegion(corners);
        page.paintEntireComponent(g, true);
    }
    const auto fresh = page.createComponentSnapshot(bounds, true, 1.0f);
    // A clip edge through a scaled picture may move a channel by one.
    const auto differ = [](juce::Colour a, juce::Colour b) {
        return std::max({ std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                          std::abs(a.getBlue() - b.getBlue()) })
               > 2;
    };
    int stale = 0, moved = 0;
    for (int y = 0; y < fresh.getHeight(); ++y)
        for (int x = 0; x < fresh.getWidth(); ++x)
        {
            stale += differ(repainted.getPixelAt(x, y), fresh.getPixelAt(x, y)) ? 1 : 0;
            moved += differ(before.getPixelAt(x, y), fresh.getPixelAt(x, y)) ? 1 : 0;
        }
    EXPECT_GT(moved, 100) << "the halos did turn";
    EXPECT_EQ(stale, 0) << "pixels that moved outside the corners";
}

// Over a whole turn of the halos (20 s of the visual clock), what moves stays
// inside the four squares a halo frame repaints, and each square is no larger
// than the ring the arcs sweep: the still glow and marker around them stay in
// the kept picture.
TEST_F(HomeDashboard, TheHaloSquaresHoldTheTurningArcsAndLittleElse)
{
    auto& page = home();
    processor->getProjectOptions().setUiVectorAtmosphere(7);
    processor->getProjectOptions().setUiVisualQuality(2);
    tick();
    tick();
    ASSERT_FALSE(page.isTelemetryLive());
    const auto bounds = page.getLocalBounds();
    std::array<juce::Rectangle<int>, 4> squares;
    for (int corner = 0; corner < 4; ++corner)
        squares[static_cast<size_t>(corner)] = page.cornerHaloArea(corner);

    std::array<juce::Rectangle<int>, 4> reached;
    int outside = 0;
    auto previous = page.createComponentSnapshot(bounds, true, 1.0f);
    for (int frame = 0; frame < 16; ++frame)
    {
        tick(1250.0); // the clock at most 0.25 s a frame: one frame moves it 0.08
        for (int step = 0; step < 4; ++step)
            tick(250.0);
        ASSERT_TRUE(page.getLastRepaint().cornerHalos);
        const auto picture = page.createComponentSnapshot(bounds, true, 1.0f);
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto a = picture.getPixelAt(x, y), b = previous.getPixelAt(x, y);
                if (std::max({ std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                               std::abs(a.getBlue() - b.getBlue()) })
                    <= 2)
                    continue;
                const auto in = std::find_if(squares.begin(), squares.end(), [x, y](const auto& s) { return s.contains(x, y); });
                if (in == squares.end())
                {
                    ++outside;
                    continue;
                }
                auto& r = reached[static_cast<size_t>(in - squares.begin())];
                r = r.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : r.getUnion({ x, y, 1, 1 });
            }
        previous = picture;
    }
    EXPECT_EQ(outside, 0) << "pixels that moved outside the corners";
    for (size_t corner = 0; corner < 4; ++corner)
    {
        const auto& s = squares[corner];
        const auto& r = reached[corner];
        ASSERT_FALSE(r.isEmpty()) << "corner " << corner;
        EXPECT_LE(r.getX() - s.getX(), 5) << "corner " << corner;
        EXPECT_LE(r.getY() - s.getY(), 5) << "corner " << corner;
        EXPECT_LE(s.getRight() - r.getRight(), 5) << "corner " << corner;
        EXPECT_LE(s.getBottom() - r.getBottom(), 5) << "corner " << corner;
    }
}

// A held chord whose level has settled shows the same Vector graph frame
// after frame: the card is not drawn again until what it shows moves, and a
// release, which dims the surface, is drawn on the next frame.
TEST_F(HomeDashboard, AHeldChordThatHasSettledDoesNotRedrawTheVectorCard)
{
    auto& page = home();
    processor->getProjectOptions().setUiVisualQuality(2);
    tick();
    renderBlocks(3000, chord()); // 16 s: the envelope at its sustain
    int redrawn = 0;
    for (int frame = 0; frame < 150; ++frame)
    {
        renderBlocks(3);
        tick();
        ASSERT_TRUE(page.isTelemetryLive());
        ASSERT_FALSE(page.getLastRepaint().whole);
        if (frame == 119)
            page.createComponentSnapshot(page.getLocalBounds(), true, 1.0f); // the surface picture drawn
        if (frame >= 120)
            redrawn += page.getLastRepaint().vectorSection ? 1 : 0;
    }
    EXPECT_TRUE(page.getLastRepaint().animatedAreas) << "the chord still sounds";
    EXPECT_EQ(redrawn, 0) << "frames that drew the settled Vector card again";

    juce::MidiBuffer release;
    for (const int note : { 48, 55, 64 })
        release.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    renderBlocks(1, release);
    renderBlocks(4);
    tick();
    EXPECT_TRUE(page.getLastRepaint().vectorSection) << "the release moves the energy";
}

// A filter card's curves follow the live cutoff and resonance: while a
// settled chord holds them still the frames leave the plots alone; a moved
// cutoff draws them once more, then they rest again.
TEST_F(HomeDashboard, AFiltersCurvesAreRepaintedOnlyWhenWhatTheyShowMoves)
{
    auto& page = home();
    processor->getProjectOptions().setUiVisualQuality(2);
    tick();
    renderBlocks(3000, chord()); // 16 s: the envelope at its sustain
    const auto framesDrawingCurves = [&](int frames) {
        return framesDrawing(frames, [](const auto& plan) { return plan.filterCurves; });
    };
    (void) framesDrawingCurves(3);
    EXPECT_EQ(framesDrawingCurves(30), 0) << "frames that drew still curves again";

    set("filterCutoffHz", 700.0f);
    tick(); // the parameter repaints the whole page
    ASSERT_TRUE(page.getLastRepaint().whole);
    EXPECT_GE(framesDrawingCurves(3), 1) << "the live cutoff moved";
    EXPECT_EQ(framesDrawingCurves(30), 0) << "and settled";
}

// The card refreshes read the editor's published frames by what they hold:
// a settled chord, whose feedback passes publish the same values in new
// frames, leaves them alone.
TEST_F(HomeDashboard, ASettledChordLeavesTheCardRefreshesAlone)
{
    auto& page = home();
    processor->getProjectOptions().setUiVisualQuality(2);
    tick();
    renderBlocks(3000, chord());
    for (int frame = 0; frame < 5; ++frame)
    {
        renderBlocks(3);
        editor->timerCallback();
        tick();
    }
    const int before = page.getRefreshCounts().cardPasses;
    for (int frame = 0; frame < 30; ++frame)
    {
        renderBlocks(3);
        editor->timerCallback(); // a new effective frame each pass
        tick();
        ASSERT_TRUE(page.isTelemetryLive());
    }
    EXPECT_EQ(page.getRefreshCounts().cardPasses - before, 0);

    set("filterCutoffHz", 900.0f);
    editor->timerCallback();
    tick();
    EXPECT_EQ(page.getRefreshCounts().cardPasses - before, 1) << "a parameter moved";
}

// Under an envelope the modulation strip's preview shows the envelope
// editor, whose picture a settled chord leaves still; an LFO's curve follows
// the sound on every frame.
TEST_F(HomeDashboard, AHeldChordLeavesAnEnvelopePreviewAloneAndAnLfoPreviewFollowsIt)
{
    auto& page = home();
    processor->getProjectOptions().setUiVisualQuality(2);
    page.selectModulationSource(0); // ENV 1
    tick();
    renderBlocks(3000, chord());
    const auto previewFrames = [&](int frames) {
        return framesDrawing(frames, [](const auto& plan) { return plan.modulationPreview; });
    };
    (void) previewFrames(3);
    EXPECT_EQ(previewFrames(20), 0) << "frames that drew the still envelope again";

    page.selectModulationSource(3); // LFO 1
    tick();
    EXPECT_EQ(previewFrames(20), 20);

    page.selectModulationSource(0);
    tick();
    (void) previewFrames(3);
    EXPECT_EQ(previewFrames(20), 0) << "back on the envelope";
}

// The strip's envelope editor follows an envelope slot of the telemetry:
// ENV 1..3 their own, ENV 4 and the later envelopes the fourth. Values are
// clamped; without voices, outside stages 1..6, with a non-finite value or
// with stale telemetry it is inactive at (0, 0), keeping the stage number.
TEST_F(HomeDashboard, TheEnvelopeEditorFollowsItsSlotOfTheTelemetryAndIsInactiveWithoutAUsableOne)
{
    auto& page = home();
    processor->getProjectOptions().setUiVisualQuality(2);
    processor->setVisualTelemetryEnabled(true);
    auto& envelope = as<Tembra3EnvelopeEditor>("home.envelope.editor");
    tembra::VisualTelemetry record {};
    record.activeVoiceCount = 2;
    for (int k = 0; k < 4; ++k)
        record.envelopes[static_cast<size_t>(k)] = { 0.1f * static_cast<float>(k + 1), 0.2f * static_cast<float>(k + 1), k + 1 };
    record.envelopes[4] = { 0.9f, 0.9f, 5 }; // ENV 5's own slot, not shown
    const auto frame = [&](const tembra::VisualTelemetry& r) {
        processor->getEngine().publishVisualTelemetry(r);
        tick();
    };

    const struct
    {
        int source, slot;
    } slots[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 7, 3 }, { 14, 3 }, { 17, 3 } };
    for (const auto& c : slots)
    {
        page.selectModulationSource(c.source);
        tick();
        frame(record);
        ASSERT_TRUE(envelope.isVisible()) << c.source;
        EXPECT_TRUE(envelope.isLive()) << c.source;
        EXPECT_FLOAT_EQ(envelope.getLiveLevel(), 0.1f * static_cast<float>(c.slot + 1)) << c.source;
        EXPECT_FLOAT_EQ(envelope.getLiveProgress(), 0.2f * static_cast<float>(c.slot + 1)) << c.source;
        EXPECT_EQ(envelope.getLiveStage(), c.slot + 1) << c.source;
        EXPECT_FALSE(envelope.liveMarkerArea().isEmpty()) << c.source;
    }

    page.selectModulationSource(0);
    tick();
    auto clamped = record;
    clamped.envelopes[0] = { 1.7f, -0.3f, 2 };
    frame(clamped);
    EXPECT_TRUE(envelope.isLive());
    EXPECT_FLOAT_EQ(envelope.getLiveLevel(), 1.0f);
    EXPECT_FLOAT_EQ(envelope.getLiveProgress(), 0.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        int voices;
        tembra::VisualTelemetry::EnvelopeState state;
    } inactive[] = { { "no voices", 0, { 0.5f, 0.5f, 2 } }, { "stage 0", 2, { 0.5f, 0.5f, 0 } },
                     { "stage 7", 2, { 0.5f, 0.5f, 7 } },   { "level NaN", 2, { nan, 0.5f, 2 } },
                     { "progress Inf", 2, { 0.5f, inf, 2 } } };
    for (const auto& c : inactive)
    {
        frame(record); // live first
        ASSERT_TRUE(envelope.isLive()) << c.name;
        auto r = record;
        r.activeVoiceCount = c.voices;
        r.envelopes[0] = c.state;
        frame(r);
        EXPECT_FALSE(envelope.isLive()) << c.name;
        EXPECT_EQ(envelope.getLiveLevel(), 0.0f) << c.name;
        EXPECT_EQ(envelope.getLiveProgress(), 0.0f) << c.name;
        EXPECT_EQ(envelope.getLiveStage(), c.state.stage) << c.name;
        EXPECT_TRUE(envelope.liveMarkerArea().isEmpty()) << c.name;
    }

    frame(record);
    ASSERT_TRUE(envelope.isLive());
    tick(300.0); // no new publication: the telemetry goes stale
    ASSERT_FALSE(page.isTelemetryLive());
    EXPECT_FALSE(envelope.isLive()) << "stale telemetry";
    EXPECT_EQ(envelope.getLiveStage(), 1);

    // With an LFO shown the hidden editor keeps what it had.
    frame(record);
    page.selectModulationSource(3);
    tick();
    auto other = record;
    other.envelopes[0] = { 0.7f, 0.7f, 3 };
    frame(other);
    ASSERT_FALSE(envelope.isVisible());
    EXPECT_FLOAT_EQ(envelope.getLiveLevel(), 0.1f);
    EXPECT_EQ(envelope.getLiveStage(), 1);
}

// The page as the window paints it: through the editor, whose paint reaches
// the page through its parent and so uses the page's cached pictures.
class HomeDashboardInWindow : public HomeDashboard
{
protected:
    void SetUp() override
    {
        HomeDashboard::SetUp();
        processor->getProjectOptions().setUiVectorAtmosphere(7); // halos, trail and mist on
        processor->getProjectOptions().setUiVisualQuality(2);
        tick();
        tick();
        (void) shot(); // the first paint draws the cards
    }
    juce::Image shot(float scale = 1.0f)
    {
        return editor->createComponentSnapshot(editor->getLocalArea(&home(), home().getLocalBounds()), true, scale);
    }
    // The editor's accent publishes and the page's halos turn, each painted.
    void restingFrames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            clock.advance(50.0);
            editor->timerCallback();
            home().timerCallback();
            (void) shot();
        }
    }
    // Pixels whose colour moved by more than 2 in a channel (the halo test's
    // tolerance above), and the area they cover.
    static int differingPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int>* where = nullptr)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
                if (std::max({ std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                               std::abs(p.getBlue() - q.getBlue()) })
                    <= 2)
                    continue;
                ++n;
                if (where != nullptr)
                    *where = where->isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : where->getUnion({ x, y, 1, 1 });
            }
        return n;
    }
};

TEST_F(HomeDashboardInWindow, AtRestTheCardsAreNotDrawnAgainAndWhatShowsIsAFreshPicture)
{
    auto& page = home();
    ASSERT_FALSE(page.isTelemetryLive());
    restingFrames(10); // the editor's first passes
    const auto draws = page.getVectorDrawCount();
    restingFrames(20);
    EXPECT_TRUE(page.getLastRepaint().cornerHalos) << "the halos turned";
    EXPECT_EQ(page.getVectorDrawCount(), draws) << "halos and accent drew over the kept cards";

    const auto kept = shot();
    page.repaint(); // everything drawn again from the sound
    const auto fresh = shot();
    EXPECT_EQ(page.getVectorDrawCount(), draws + 1);
    ASSERT_EQ(kept.getBounds(), fresh.getBounds());
    EXPECT_EQ(differingPixels(kept, fresh), 0);
}

TEST_F(HomeDashboardInWindow, TheCardsAreDrawnAgainWhenWhatTheyAreDrawnFromChanges)
{
    auto& page = home();
    tembra::test::lookandfeel::TextSizeRestore textSize;
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "a parameter the cards draw", [&] { set("vectorX", 80.0f); tick(); } },
        { "the skin", [&] { page.setSkin(Tembra3SkinId::pearl); } },
        { "the text size", [] { tembra::ui::typography::setIndex(2, false); } },
    };
    for (const auto& [what, change] : changes)
    {
        (void) shot();
        const auto draws = page.getVectorDrawCount();
        change();
        (void) shot();
        EXPECT_EQ(page.getVectorDrawCount(), draws + 1) << what;
        (void) shot();
        EXPECT_EQ(page.getVectorDrawCount(), draws + 1) << what << ", then kept";
    }

    // A picture at another scale is drawn at that scale, then kept.
    const auto draws = page.getVectorDrawCount();
    const auto twice = shot(2.0f);
    EXPECT_EQ(twice.getWidth(), 2 * page.getWidth());
    EXPECT_EQ(page.getVectorDrawCount(), draws + 1);
    (void) shot(2.0f);
    EXPECT_EQ(page.getVectorDrawCount(), draws + 1);
}

// While a chord holds, the Ruvoro Vovo's backdrop (well, grid, mist and
// surface) is copied from the kept picture once its opacities settle: the
// window then shows what a backdrop drawn afresh shows.
TEST_F(HomeDashboardInWindow, AKeptSurfaceBackdropShowsWhatAFreshOneDraws)
{
    auto& page = home();
    juce::MidiBuffer chord8;
    for (int k = 0; k < 8; ++k)
        chord8.addEvent(juce::MidiMessage::noteOn(1, 36 + (k * 7) % 60, static_cast<juce::uint8>(100)), 0);
    renderBlocks(1, chord8);
    bool copied = false;
    for (int frame = 0; frame < 240 && !copied; ++frame)
    {
        renderBlocks(3);
        clock.advance(16.0);
        editor->timerCallback();
        page.timerCallback();
        const auto before = page.getSurfaceCache();
        (void) shot();
        const auto& after = page.getSurfaceCache();
        copied = after.backdropBlits > before.backdropBlits && after.backdropDraws == before.backdropDraws;
    }
    ASSERT_TRUE(copied) << "no frame copied the kept backdrop";
    ASSERT_TRUE(page.isTelemetryLive());

    const auto kept = shot();
    page.forgetSurfaceBackdrop();
    page.repaint();
    const auto draws = page.getSurfaceCache().backdropDraws;
    const auto fresh = shot();
    EXPECT_EQ(page.getSurfaceCache().backdropDraws, draws + 1);
    ASSERT_EQ(kept.getBounds(), fresh.getBounds());
    juce::Rectangle<int> where;
    EXPECT_EQ(differingPixels(kept, fresh, &where), 0) << "within " << where.toString();
}

// A card's shadow falls below its rectangle: a repaint of that strip alone
// draws the card again there, as a fresh paint does.
TEST_F(HomeDashboardInWindow, ARepaintOfACardsShadowAloneShowsWhatAFreshPaintDraws)
{
    auto& page = home();
    restingFrames(2);
    const auto card = page.oscillatorCardBounds(0);
    ASSERT_FALSE(card.isEmpty());
    (void) shot();
    page.repaint(card.getX(), card.getBottom(), card.getWidth(), 4);
    const auto kept = shot();
    page.repaint();
    const auto fresh = shot();
    ASSERT_EQ(kept.getBounds(), fresh.getBounds());
    juce::Rectangle<int> where;
    EXPECT_EQ(differingPixels(kept, fresh, &where), 0) << "within " << where.toString();
}

// While a chord sounds, every frame repaints only what moved: the window's
// picture after those frames is what a fresh paint of the same state draws.
TEST_F(HomeDashboardInWindow, WhileAChordSoundsTheFramesShowWhatAFreshPaintDraws)
{
    auto& page = home();
    juce::MidiBuffer chord8;
    for (int k = 0; k < 8; ++k)
        chord8.addEvent(juce::MidiMessage::noteOn(1, 36 + (k * 7) % 60, static_cast<juce::uint8>(100)), 0);
    renderBlocks(1, chord8);
    for (int frame = 0; frame < 8; ++frame)
    {
        renderBlocks(3);
        clock.advance(16.0);
        editor->timerCallback();
        page.timerCallback();
        ASSERT_FALSE(page.getLastRepaint().whole) << "frame " << frame;
        (void) shot();
    }
    ASSERT_TRUE(page.isTelemetryLive());
    ASSERT_TRUE(page.getLastRepaint().animatedAreas);

    const auto kept = shot();
    page.repaint();
    const auto fresh = shot();
    ASSERT_EQ(kept.getBounds(), fresh.getBounds());
    juce::Rectangle<int> where;
    EXPECT_EQ(differingPixels(kept, fresh, &where), 0) << "within " << where.toString();
}

// As a chord's energy climbs, a frame draws the Ruvoro Vovo card again only
// when an opacity the energy gives moved by a colour step (the energy itself
// moves every frame): after each frame the window shows what a fresh paint
// draws, a kept card to the level.
TEST_F(HomeDashboardInWindow, AChordsRisingEnergyRedrawsTheVectorCardOnlyWhenItsPixelsMove)
{
    auto& page = home();
    juce::MidiBuffer chord8;
    for (int k = 0; k < 8; ++k)
        chord8.addEvent(juce::MidiMessage::noteOn(1, 36 + (k * 7) % 60, static_cast<juce::uint8>(100)), 0);
    renderBlocks(1, chord8);
    // The graph with its corners' glows and chips, in the shot's pixels (the page's).
    const auto graph = page.vectorGraphBounds().expanded(40).getIntersection(page.getLocalBounds());
    int kept = 0, redrawn = 0;
    for (int frame = 0; frame < 40; ++frame)
    {
        renderBlocks(3);
        clock.advance(16.0);
        editor->timerCallback();
        page.timerCallback();
        ASSERT_FALSE(page.getLastRepaint().whole) << "frame " << frame;
        if (!page.getLastRepaint().animatedAreas)
            continue;
        (page.getLastRepaint().vectorSection ? redrawn : kept) += 1;
        const auto shown = shot();
        page.repaint();
        const auto fresh = shot();
        ASSERT_EQ(shown.getBounds(), fresh.getBounds());
        int worst = 0;
        for (int y = graph.getY(); y < graph.getBottom(); ++y)
            for (int x = graph.getX(); x < graph.getRight(); ++x)
            {
                const auto p = shown.getPixelAt(x, y), q = fresh.getPixelAt(x, y);
                worst = std::max({ worst, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                   std::abs(p.getBlue() - q.getBlue()) });
            }
        // A kept card shows the fresh paint's levels exactly; one drawn again
        // under the section's clip has the renderer's 2 levels along curved
        // edges (the window's other frame tests).
        if (page.getLastRepaint().vectorSection)
            ASSERT_LE(worst, 2) << "frame " << frame << ", card redrawn";
        else
            ASSERT_EQ(worst, 0) << "frame " << frame << ", card kept";
    }
    EXPECT_GT(redrawn, 0) << "the climbing energy's opacities moved";
    EXPECT_GT(kept, 0) << "frames whose opacities held";
}

TEST_F(HomeDashboard, TheVBlankCallbackIsAttachedOnlyWhileThePageAndItsParentsAreVisible)
{
    auto& page = home();
    auto* holder = page.getParentComponent();
    ASSERT_NE(holder, nullptr);
    EXPECT_FALSE(page.frameClockAttached()) << "an editor no host has shown";
    editor->setVisible(true); // as the host shows it
    for (auto* c = holder; c != nullptr; c = c->getParentComponent())
        ASSERT_TRUE(c->isVisible()) << c->getName();
    EXPECT_TRUE(page.frameClockAttached());

    holder->setVisible(false); // another page shows
    EXPECT_FALSE(page.frameClockAttached());
    holder->setVisible(true);
    EXPECT_TRUE(page.frameClockAttached());

    page.setVisible(false);
    EXPECT_FALSE(page.frameClockAttached());
    page.setVisible(true);
    EXPECT_TRUE(page.frameClockAttached());

    // Hidden under one parent, then moved to a visible one.
    holder->setVisible(false);
    juce::Component other;
    other.setVisible(true);
    other.addChildComponent(page);
    EXPECT_TRUE(page.frameClockAttached());
    holder->addChildComponent(page);
    EXPECT_FALSE(page.frameClockAttached());
    holder->setVisible(true);
    EXPECT_TRUE(page.frameClockAttached());
}
