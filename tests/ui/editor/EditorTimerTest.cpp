// The editor's timer: its rate, the cadence of the slow and fit passes on the
// fixture clock, the interval animations advance by, how long a telemetry
// frame stays live, and the texts the visual pass writes; all driven through
// the real processor.
#include "tests/ui/editor/EditorTestKit.h"
#include "engine/synth/SynthEngine.h"

#include <cmath>
#include <limits>
#include <optional>

using tembra::test::editor::EditorFixture;
namespace ui = tembra::ui;

// Quality 0 gives 8 Hz whatever the other inputs are. Above 0 a non-zero fps choice decides, and
// fps 0 follows the display; both are held within 15 to 240 Hz.
TEST(VisualRefreshRate, FollowsQualityChoiceAndDisplay)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        int quality, fps;
        std::optional<double> display;
        int hz;
    };
    // Columns are quality, fps choice, display rate and expected rate. A display rate is rounded
    // (59.9 gives 60, 143.6 gives 144), and one that is absent, NaN, infinite, zero or negative
    // falls back to 60. The 1, 144, 60.0 row shows that a chosen fps is not capped by a slower
    // display.
    const Case cases[] = {
        { 0, 0, 120.0, 8 },   { 0, 500, 120.0, 8 }, { 2, 10, 120.0, 15 },     { 2, 500, 120.0, 240 },
        { 1, 144, 60.0, 144 }, { 2, 0, 59.9, 60 },   { 4, 0, 120.0, 120 },     { 2, 0, std::nullopt, 60 },
        { 2, 0, nan, 60 },     { 2, 0, 0.0, 60 },    { 2, 0, -30.0, 60 },      { 2, 0, inf, 60 },
        { 2, 0, 10.0, 15 },    { 2, 0, 500.0, 240 }, { 2, 0, 143.6, 144 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::visualRefreshHzFor(c.quality, c.fps, c.display), c.hz)
            << "quality " << c.quality << ", fps " << c.fps << ", display " << c.display.value_or(-1.0);
}

using EditorTimer = EditorFixture;

TEST_F(EditorTimer, TheTimerRunsAtTheRateLawAndTheGameCapsIt)
{
    auto& e = open();
    // No display here: the fallback rate.
    EXPECT_EQ(ui::visualRefreshHz(e, uiState(), 2), 60);
    // The rate takes effect on a tick, as a whole number of milliseconds: 1000 / 60 gives 16.
    e.timerCallback();
    EXPECT_EQ(e.getTimerInterval(), 16);

    // A choice of 10 fps is raised to the 15 Hz floor, so the interval is 66 ms and not 100.
    uiState().setProperty("uiVisualFps", 10, nullptr);
    e.timerCallback();
    EXPECT_EQ(e.getTimerInterval(), 1000 / 15);

    uiState().setProperty("uiVisualFps", 0, nullptr);
    bool gameRunning = true;
    // The hook reads the local flag by reference, so changing the flag is enough for the next tick
    // to see it. With fps back at 0 the rate would be 60 Hz, which makes the 66 ms below the work
    // of the game cap alone.
    e.tickHooks.gameRunning = [&] { return gameRunning; };
    e.timerCallback();
    EXPECT_EQ(e.getTimerInterval(), 1000 / 15);
    gameRunning = false; // paused or closed: the next tick restores the rate
    e.timerCallback();
    EXPECT_EQ(e.getTimerInterval(), 16);

    // Quality 0 wins over the 240 fps choice: 8 Hz is an interval of 125 ms, and the engine stops
    // producing telemetry.
    processor->getProjectOptions().setUiVisualQuality(0);
    uiState().setProperty("uiVisualFps", 240, nullptr);
    e.timerCallback();
    EXPECT_EQ(e.getVisualQuality(), 0);
    EXPECT_EQ(e.getTimerInterval(), 125);
    EXPECT_FALSE(processor->getEngine().isVisualTelemetryEnabled());
}

TEST_F(EditorTimer, SlowWorkRunsEvery125MsAndTheFitCheckEvery500)
{
    auto& e = open();
    int fitChecks = 0;
    e.setAvailableAreaSource([&](bool limit) {
        // The source is asked with either value of the flag; the calls with false are the ones
        // that mark a fit check, so the others are not counted.
        if (!limit)
            ++fitChecks;
        return juce::Rectangle<int>(0, 0, 1904, 1048);
    });

    // The first tick runs both passes without waiting, which sets the start of both cadences at
    // 1000 ms on the fixture clock.
    e.timerCallback();
    EXPECT_EQ(e.getVisualTickState().slowPasses, 1);
    EXPECT_EQ(fitChecks, 1);
    clock.advance(124.9);
    e.timerCallback();
    EXPECT_EQ(e.getVisualTickState().slowPasses, 1) << "under 125 ms: skipped";
    clock.advance(0.1);
    e.timerCallback();
    EXPECT_EQ(e.getVisualTickState().slowPasses, 2) << "at 125 ms: runs";

    // Slow passes every 125 ms; the screen fit only on every fourth.
    for (int pass = 0; pass < 6; ++pass)
    {
        clock.advance(125.0);
        e.timerCallback();
    }
    // Two passes before the loop and six in it make eight. The fit check ran with the first pass
    // at 1000 ms and the fifth at 1500 ms; the next would come with the ninth at 2000 ms.
    EXPECT_EQ(e.getVisualTickState().slowPasses, 8);
    EXPECT_EQ(fitChecks, 2);
}

TEST_F(EditorTimer, AnimationsAdvanceByTheClampedInterval)
{
    auto& e = open();
    // Calling the visual pass directly leaves the timer's own gating out of the measurement. The
    // first pass has no earlier one to measure from, so its interval is 0.
    e.updateVisualFeedback();
    EXPECT_DOUBLE_EQ(e.getVisualTickState().lastIntervalSeconds, 0.0) << "the first pass";
    clock.advance(40.0);
    e.updateVisualFeedback();
    EXPECT_DOUBLE_EQ(e.getVisualTickState().lastIntervalSeconds, 0.04);
    // Without the 0.25 s limit, animations would jump after a pause. The phase adds up the clamped
    // intervals: 0 + 0.04 + 0.25 = 0.29.
    clock.advance(2000.0);
    e.updateVisualFeedback();
    EXPECT_DOUBLE_EQ(e.getVisualTickState().lastIntervalSeconds, 0.25) << "a 2 s pause";
    EXPECT_DOUBLE_EQ(e.getVisualTickState().accentPhase, 0.29);
}

// Liveness is judged by how long the sequence number has stood still on the editor's clock, so the
// test freezes it simply by rendering no more blocks.
TEST_F(EditorTimer, AFrozenTelemetrySequenceStaysLiveFor300Ms)
{
    prepare();
    auto& e = open();
    ASSERT_TRUE(processor->getEngine().isVisualTelemetryEnabled());
    juce::MidiBuffer notes;
    notes.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    renderBlocks(4, notes);
    e.timerCallback();
    ASSERT_TRUE(e.getVisualTickState().telemetryActive);
    const int sequence = e.getVisualTickState().telemetrySequence;
    EXPECT_GT(sequence, 0);

    // No block rendered since: the sequence is frozen.
    clock.advance(299.0);
    e.timerCallback();
    EXPECT_TRUE(e.getVisualTickState().telemetryActive);
    // This reaches exactly 300 ms since the tick that first saw the sequence; the limit itself
    // already counts as stale.
    clock.advance(1.0);
    e.timerCallback();
    EXPECT_FALSE(e.getVisualTickState().telemetryLive);
    EXPECT_FALSE(e.getVisualTickState().telemetryActive);
    EXPECT_EQ(e.getVisualTickState().telemetrySequence, sequence) << "the last frame is kept";

    // One block is enough to move the sequence on. The clock stays where it is, so the new number
    // revives the frame, not the passing of time.
    renderBlocks(1);
    e.timerCallback();
    EXPECT_TRUE(e.getVisualTickState().telemetryActive) << "a new frame is live again";
}

TEST_F(EditorTimer, VisualQualityAboveZeroSwitchesTelemetryOnAndRunsAPassAtOnce)
{
    // Set before open(), so the editor starts at quality 0 and never has telemetry to switch off.
    processor->getProjectOptions().setUiVisualQuality(0);
    auto& e = open();
    EXPECT_FALSE(processor->getEngine().isVisualTelemetryEnabled());
    EXPECT_EQ(e.getTimerInterval(), 125);
    prepare();
    // Blocks are rendered so that inactive telemetry below comes from the quality setting and not
    // from a silent engine.
    renderBlocks(2);
    e.timerCallback();
    EXPECT_FALSE(e.getVisualTickState().telemetryActive) << "quality 0 never asks the engine";

    processor->getProjectOptions().setUiVisualQuality(3);
    // Moving the clock gives the coming pass a time of its own. No timerCallback() follows, so a
    // last tick equal to now can only come from applyVisualQuality() itself.
    clock.advance(30.0);
    e.applyVisualQuality();
    EXPECT_TRUE(processor->getEngine().isVisualTelemetryEnabled());
    EXPECT_EQ(e.getTimerInterval(), 16);
    EXPECT_DOUBLE_EQ(e.getVisualTickState().lastVisualTickMs, clock.nowMs) << "one pass ran at once";
}

// The status line takes load, sounding voices, polyphony and late count in that order, with the
// load always at one decimal, so 0 prints as 0.0. The keyboard hint shows the held count when the
// latch is on.
TEST(EditorTexts, StatusLineLatchAndKeyboardHint)
{
    EXPECT_EQ(ui::statusLineText(12.5f, 3, 32, 0), "DSP 12.5% | VOICES 3/32 | LATE 0");
    EXPECT_EQ(ui::statusLineText(0.0f, 0, 64, 7), "DSP 0.0% | VOICES 0/64 | LATE 7");
    EXPECT_EQ(ui::latchButtonText(true), "LATCH ON");
    EXPECT_EQ(ui::latchButtonText(false), "LATCH OFF");
    EXPECT_EQ(ui::keyboardHintText(true, 2), "LATCH ON  /  2 HELD  /  PLAY A NOTE AGAIN TO RELEASE");
    EXPECT_EQ(ui::keyboardHintText(false, 0), "CLICK TO PLAY  /  GLOBAL LATCH HOLDS KEYBOARD AND MIDI NOTES");
}

TEST_F(EditorTimer, TheStatusLineCountsPlayedVoices)
{
    prepare();
    auto& e = open();
    juce::MidiBuffer notes;
    for (const int note : { 60, 64, 67 })
        notes.addEvent(juce::MidiMessage::noteOn(1, note, 0.9f), 0);
    renderBlocks(3, notes);
    e.timerCallback();
    const auto text = dynamic_cast<juce::Button*>(find("performance.open"))->getButtonText();
    // The voice limit is read from the processor, so the test does not depend on the default. Load
    // and late count vary from run to run, so just the fixed text around them is matched.
    const auto polyphony = processor->getProjectOptions().getEffectivePolyphony();
    EXPECT_TRUE(text.startsWith("DSP ")) << text;
    EXPECT_TRUE(text.contains("% | VOICES 3/" + juce::String(polyphony) + " | LATE ")) << text;
}

TEST_F(EditorTimer, LatchButtonsAndKeyboardRowFollowTheLatch)
{
    prepare();
    auto& e = open();
    // The SYNTH page's keyboard row.
    auto* synthPage = e.getPageTabs().getTabContentComponent(2);
    ASSERT_NE(synthPage, nullptr);
    // Searched from the page itself, since a JUCE tabbed component parents just the selected tab's
    // content and a search from the editor could miss this row.
    auto* keyboardLatch = dynamic_cast<juce::Button*>(tembra::test::editor::findById(*synthPage, "synth.keyboard.latch"));
    auto* release = tembra::test::editor::findById(*synthPage, "synth.keyboard.release");
    auto* status = dynamic_cast<juce::Label*>(tembra::test::editor::findById(*synthPage, "synth.keyboard.status"));
    ASSERT_TRUE(keyboardLatch != nullptr && release != nullptr && status != nullptr);

    e.timerCallback();
    auto* header = dynamic_cast<juce::Button*>(find("global.latch"));
    EXPECT_EQ(header->getButtonText(), "LATCH OFF");
    EXPECT_FALSE(header->getToggleState());
    EXPECT_EQ(status->getText(), "CLICK TO PLAY  /  GLOBAL LATCH HOLDS KEYBOARD AND MIDI NOTES");
    EXPECT_FALSE(release->isEnabled());

    {
        auto& latch = processor->getKeyboardLatch();
        // The latch is changed under its lock, and the inner scope lets the lock go before any
        // block is rendered.
        const juce::ScopedLock held(latch.getLock());
        latch.setLatchOn(true);
    }
    juce::MidiBuffer notes;
    notes.addEvent(juce::MidiMessage::noteOn(1, 60, 0.9f), 0);
    notes.addEvent(juce::MidiMessage::noteOn(1, 67, 0.9f), 0);
    // Both keys are released within the first block, at sample 10. The two notes still counted as
    // held afterwards are therefore held by the latch.
    notes.addEvent(juce::MidiMessage::noteOff(1, 60), 10);
    notes.addEvent(juce::MidiMessage::noteOff(1, 67), 10);
    renderBlocks(2, notes);
    clock.advance(16.0);
    e.timerCallback();
    EXPECT_EQ(header->getButtonText(), "LATCH ON");
    EXPECT_TRUE(header->getToggleState());
    EXPECT_TRUE(keyboardLatch->getToggleState());
    EXPECT_EQ(status->getText(), "LATCH ON  /  2 HELD  /  PLAY A NOTE AGAIN TO RELEASE");
    EXPECT_TRUE(release->isEnabled());
}

TEST_F(EditorTimer, TheVoiceQualityCaptionSaysWhoOwnsTheQuality)
{
    auto& e = open();
    auto& cell = e.getTabPageControls().routing.box(tembra::ui::pages::RoutingPage::quality);
    auto& quality = cell.combo;
    auto& caption = cell.caption;
    EXPECT_EQ(quality.getComponentID(), "routing.engineQuality");
    EXPECT_EQ(caption.getComponentID(), "routing.engineQuality.label");

    // An override of -1 leaves the choice to the preset. Combo IDs are the quality plus 1, because
    // JUCE uses ID 0 for no selection; override 0 therefore selects ID 1 below.
    processor->getProjectOptions().setEngineQualityOverride(-1);
    e.updateVisualFeedback();
    EXPECT_EQ(caption.getText(), "VOICE QUALITY / PRESET");
    EXPECT_TRUE(quality.getTooltip().startsWith("Voice oversampling saved in the current preset."));
    EXPECT_EQ(quality.getSelectedId(), processor->getProjectOptions().getEffectiveEngineQuality() + 1);

    processor->getProjectOptions().setEngineQualityOverride(0);
    e.updateVisualFeedback();
    EXPECT_EQ(caption.getText(), "VOICE QUALITY / OVERRIDE");
    EXPECT_TRUE(quality.getTooltip().startsWith("Voice oversampling override for all presets in this instance."));
    EXPECT_EQ(quality.getSelectedId(), 1);
}

TEST_F(EditorTimer, TheUpdateNoticeQuietPeriodRestartsWhileADrawerIsOpen)
{
    auto& e = open();
    const auto& parts = e.getUpdateParts();
    e.openPresetBrowser(true);
    // Forty passes of 125 ms cover 5 s, well past the 1.5 s wait, and the quiet start has to move
    // to the current time on each of them.
    for (int pass = 0; pass < 40; ++pass)
    {
        clock.advance(125.0);
        e.timerCallback();
        ASSERT_EQ(parts.getQuietStartMs(), clock.nowMs) << "busy on pass " << pass;
    }
    e.openPresetBrowser(false);
    // Closing the drawer does not move the clock, so this is also the time of the last busy pass.
    const double closedMs = clock.nowMs;
    // Twelve passes of 125 ms are exactly 1500 ms. The start must stay put throughout, or the wait
    // would never run out.
    for (int pass = 0; pass < 12; ++pass)
    {
        clock.advance(125.0);
        e.timerCallback();
    }
    EXPECT_EQ(parts.getQuietStartMs(), closedMs) << "the 1.5 s wait counts from the last busy pass";
}
