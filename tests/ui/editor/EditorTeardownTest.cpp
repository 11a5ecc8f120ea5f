// Closing the editor leaves the processor as if no editor had been open:
// no learn target, latch off with nothing latched, peak hand-off disarmed,
// OUTPUT monitoring and mono off, telemetry off, bindings gone, the close
// recorded; and repeated opening and closing leaves nothing behind.
#include "tests/ui/editor/EditorTestKit.h"
#include "engine/synth/SynthEngine.h"
#include "plugin/processor/output/Tembra3OutputAnalysisTap.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/macframe/AsyncCache.h"

using tembra::services::diagnostics::Event;
using tembra::test::editor::EditorFixture;

using EditorTeardown = EditorFixture;

namespace
{
// Counts only this processor's records, because the log can hold those of other instances. Both
// values of the record must be 0 as well, so an event logged with other values is not counted.
int countEvents(Tembra3AudioProcessor& p, Event event)
{
    int n = 0;
    for (const auto& record : p.getDiagnostics().recentRecords())
        if (record.event == event && record.instance == p.getInstanceNumber() && record.a == 0.0 && record.b == 0.0)
            ++n;
    return n;
}
} // namespace

TEST_F(EditorTeardown, ClosingMidLearnLeavesTheProcessorEditorless)
{
    prepare();
    // Taken before opening, so the check after closing compares with the true editorless state and
    // not with a fixed number.
    const auto bindingsBefore = tembra::ui::parameterDisplayBindings().size();
    open();
    EXPECT_EQ(countEvents(*processor, Event::editorOpened), 1);
    EXPECT_GT(tembra::ui::parameterDisplayBindings().size(), bindingsBefore) << "the master dial binds";

    // Everything an open editor can leave switched on at the processor.
    processor->getParameterMidiMappings().beginLearning("filterCutoffHz");
    // Any target from 0 up means learning; -1 means none. The asserts here prove each state was
    // really on, otherwise the checks after closing would pass without close() doing anything.
    ASSERT_GE(processor->getParameterMidiMappings().getLearnTarget(), 0);
    auto& latch = processor->getKeyboardLatch();
    latch.setLatchOn(true);
    juce::MidiBuffer notes;
    notes.addEvent(juce::MidiMessage::noteOn(1, 60, 0.9f), 0);
    // The latch takes up notes while audio is processed, so blocks have to run before it holds
    // any. No note-off is sent.
    renderBlocks(4, notes);
    ASSERT_GT(latch.heldCount(), 0);
    processor->getOutputAnalysisTap().setEnabled(true);
    processor->setMonoMonitor(true);
    ASSERT_TRUE(processor->getEngine().isVisualTelemetryEnabled());

    close();

    EXPECT_EQ(processor->getParameterMidiMappings().getLearnTarget(), -1);
    EXPECT_FALSE(latch.isLatchOn());
    EXPECT_EQ(latch.heldCount(), 0);
    EXPECT_FALSE(processor->getOutputAnalysisTap().isEnabled());
    EXPECT_FALSE(processor->isMonoMonitor());
    EXPECT_FALSE(processor->getEngine().isVisualTelemetryEnabled());
    EXPECT_EQ(tembra::ui::parameterDisplayBindings().size(), bindingsBefore);
    EXPECT_EQ(countEvents(*processor, Event::editorClosed), 1);
    EXPECT_EQ(processor->getActiveEditor(), nullptr);

    // A controller moved now assigns nothing, and the audio thread no longer hands peaks over.
    juce::MidiBuffer controller;
    // Had learning survived the close, this controller 21 would be assigned to the cutoff and slot
    // 21 would no longer be 0.
    controller.addEvent(juce::MidiMessage::controllerEvent(1, 21, 100), 0);
    notes.addEvent(juce::MidiMessage::noteOn(1, 67, 1.0f), 0);
    renderBlocks(1, controller);
    // Plays a note at full velocity for eight blocks, so there is sound whose peaks would be
    // handed over if that were still armed.
    renderBlocks(8, notes);
    // Flushed before the slot is read, so an assignment still pending would show.
    processor->getParameterMidiMappings().flush();
    EXPECT_EQ(processor->getParameterMidiMappings().slot(21), 0u);
    EXPECT_EQ(processor->takeLeftPeak(), 0.0f);
    EXPECT_EQ(processor->takeRightPeak(), 0.0f);
}

TEST_F(EditorTeardown, TenOpenCloseCyclesLeaveNothingBehind)
{
    // The baselines are taken before the first cycle; a leak of even one entry per cycle would
    // show as 10 at the end.
    const auto bindings = tembra::ui::parameterDisplayBindings().size();
    const auto desktop = juce::Desktop::getInstance().getNumComponents();
    const auto caches = tembra::ui::macframe::AsyncCache::editors().size();
    const auto properties = uiState().getNumProperties();
    for (int cycle = 0; cycle < 10; ++cycle)
    {
        open();
        EXPECT_EQ(tembra::ui::macframe::AsyncCache::editors().size(), caches + 1);
        // Runs the message loop for 5 ms so that queued work gets handled while the editor is
        // still open.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        close();
    }
    EXPECT_EQ(tembra::ui::parameterDisplayBindings().size(), bindings);
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), desktop);
    EXPECT_EQ(tembra::ui::macframe::AsyncCache::editors().size(), caches);
    // Two in all, not two per cycle: later cycles must reuse the same properties.
    EXPECT_EQ(uiState().getNumProperties(), properties + 2) << "only uiScale and uiFitToScreen were added";
    EXPECT_EQ(countEvents(*processor, Event::editorOpened), 10);
    EXPECT_EQ(countEvents(*processor, Event::editorClosed), 10);
    EXPECT_EQ(processor->getParameterMidiMappings().getLearnTarget(), -1);
}
