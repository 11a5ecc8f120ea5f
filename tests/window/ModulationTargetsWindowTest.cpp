// Modulation targets in a real window on Xvfb: with quick assignment armed,
// the SYNTH page's targets show their frames over their knobs (the editor's
// timer drawing the range of an LFO route on OSC A PITCH), they take the
// mouse while armed and let it through again once disarmed, and a screenshot
// is saved to the build folder for a reviewer.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/modulation/ModulationTargetRegistry.h"
#include "tests/support/TestPaths.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;
using Tab = Tembra3AudioProcessorEditor::Tab;

using ModulationTargetsWindow = EditorFixture;

TEST_F(ModulationTargetsWindow, ArmedTargetsShowOverTheirKnobsInAWindow)
{
    auto& e = open();
    {
        const ShownInHostWindow shown(e);
        ASSERT_TRUE(e.isShowing());
        e.showEditorPage(static_cast<int>(Tab::synth));
        auto& pitch = e.getTabPageControls().synth.knobs[8].knob;
        pitch.setRange(-24.0, 24.0);
        pitch.setValue(0.0, juce::dontSendNotification);
        tembra::ui::editModulationRoute(processor->getParameterState(), 0, "Test route",
                                        [](auto& edit, const juce::String& prefix) {
                                            tembra::ui::writeRouteSource(edit, prefix, 1, false);
                                            edit.set(prefix + "Destination", 5.0f);
                                            edit.set(prefix + "Amount", 60.0f);
                                            edit.set(prefix + "Enabled", 1.0f);
                                        });
        e.getQuickModSource().setSelectedId(2, juce::dontSendNotification);
        e.getModulationTargets().mode.armed = true;
        e.updateModulationTargetVisibility();

        Tembra3ModulationTargetOverlay* overlay = nullptr;
        for (const auto& target : e.getModulationTargets().targets())
            if (target->getTargetControl() == &pitch)
                overlay = target.get();
        ASSERT_NE(overlay, nullptr);
        runLoopUntil([&] { return overlay->isShowing() && pitch.getProperties().contains("tembraModRangeMin"); });
        EXPECT_TRUE(overlay->isShowing());
        EXPECT_TRUE(pitch.getProperties().contains("tembraModRangeMin")); // the timer's slow pass drew it
        EXPECT_EQ(overlay->getParentComponent()->getComponentAt(pitch.getBounds().getCentre()), overlay);

        runLoopUntil([] { return false; });
        const auto shot = tembra::screengrab::captureScreen();
        ASSERT_TRUE(shot.isValid());
        tembra::screengrab::savePng(shot, juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("window_modulation_targets_armed.png"));

        e.getModulationTargets().mode.armed = false;
        e.updateModulationTargetVisibility();
        EXPECT_FALSE(overlay->isVisible());
        auto* hit = overlay->getParentComponent()->getComponentAt(pitch.getBounds().getCentre());
        EXPECT_TRUE(hit == &pitch || pitch.isParentOf(hit));
    }
    close();
}
