// Drag-to-assign in a real window on Xvfb, driven by pointer events through
// the window's peer: dragging DRAG MOD onto a knob creates the route through
// the editor's drag container; Ctrl-clicks assign several targets and
// letting go of Ctrl disarms; UNASSIGN then a click removes a link. A
// screenshot taken during the drag is saved for a reviewer.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/modulation/ModulationTargetRegistry.h"
#include "ui/modulation/Tembra3ModulationDragButton.h"
#include "tests/support/TestPaths.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
constexpr int lfo1 = 1, oscPitch = 5, oscWave = 1;

class DragToAssignWindow : public EditorFixture
{
protected:
    ~DragToAssignWindow() override { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }

    // One pointer event at the centre of a component (plus an offset), through the peer.
    void pointer(juce::ComponentPeer& peer, juce::Component& target, juce::Point<float> offset, bool buttonDown,
                 juce::ModifierKeys keys = {})
    {
        const auto screen = target.localPointToGlobal(target.getLocalBounds().getCentre().toFloat() + offset);
        juce::ModifierKeys::currentModifiers = buttonDown ? keys.withFlags(juce::ModifierKeys::leftButtonModifier) : keys;
        peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, peer.globalToLocal(screen),
                              juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                              juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }

    void clickAt(juce::ComponentPeer& peer, juce::Component& target, juce::ModifierKeys keys = {})
    {
        pointer(peer, target, {}, false, keys);
        pointer(peer, target, {}, true, keys);
        pointer(peer, target, {}, false, keys);
    }

    juce::Slider& synthKnob(int k) { return editor->getTabPageControls().synth.knobs[static_cast<size_t>(k)].knob; }
    int source(int r) { return tembra::ui::readRouteSource(processor->getParameterState(), tembra::ui::modulationRoutePrefix(r), false); }
    int target(int r) { return tembra::ui::readSynthTarget(processor->getParameterState(), tembra::ui::modulationRoutePrefix(r)); }
};
} // namespace

TEST_F(DragToAssignWindow, DragsCtrlClicksAndUnassignThroughTheMouse)
{
    auto& e = open();
    for (int r = 0; r < tembra::ui::modulationRouteCount; ++r)
        e.clearMatrixRoute(r);
    {
        const ShownInHostWindow shown(e);
        ASSERT_TRUE(e.isShowing());
        e.showEditorPage(static_cast<int>(Tab::synth));
        e.resized();
        auto* peer = shown.window.getPeer();
        ASSERT_NE(peer, nullptr);
        auto& button = e.getQuickModAssign();
        auto& pitch = synthKnob(8);
        runLoopUntil([&] { return button.isShowing() && pitch.isShowing(); });

        // Press on DRAG MOD, travel to OSC A PITCH in small steps, release there.
        pointer(*peer, button, {}, false);
        pointer(*peer, button, {}, true);
        const auto from = button.localPointToGlobal(button.getLocalBounds().getCentre().toFloat());
        const auto to = pitch.localPointToGlobal(pitch.getLocalBounds().getCentre().toFloat());
        for (int step = 1; step <= 20; ++step)
            pointer(*peer, button, (to - from) * (static_cast<float>(step) / 20.0f), true);
        EXPECT_TRUE(e.getModulationTargets().mode.dragging);
        runLoopUntil([] { return false; });
        const auto shot = tembra::screengrab::captureScreen();
        ASSERT_TRUE(shot.isValid());
        tembra::screengrab::savePng(shot, juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("window_drag_to_assign.png"));
        pointer(*peer, pitch, {}, false);
        runLoopUntil([&] { return source(0) != 0 && !e.getModulationTargets().mode.dragging; });
        EXPECT_EQ(source(0), lfo1);
        EXPECT_EQ(target(0), oscPitch);
        EXPECT_FALSE(e.getModulationTargets().mode.dragging);
        EXPECT_FALSE(e.isQuickModAssignmentArmed()) << "a drop without Ctrl leaves the tool idle";
        EXPECT_EQ(button.getButtonText(), "DRAG MOD") << "the drag fired no click";

        // Ctrl held: DRAG MOD arms several assignments; the timer is stopped so
        // the real keyboard (no Ctrl on Xvfb) does not end them early.
        e.stopTimer();
        const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier);
        clickAt(*peer, button, ctrl);
        ASSERT_TRUE(e.isQuickModAssignmentArmed());
        EXPECT_EQ(button.getButtonText(), "SELECT TARGET");
        clickAt(*peer, synthKnob(0), ctrl);
        EXPECT_TRUE(e.isQuickModAssignmentArmed()) << "Ctrl keeps the tool armed";
        EXPECT_EQ(target(1), oscWave);
        clickAt(*peer, pitch, ctrl);
        EXPECT_EQ(source(0), 0) << "a click on a green target removes its link";
        EXPECT_TRUE(e.isQuickModAssignmentArmed());
        juce::ModifierKeys::currentModifiers = {};
        peer->handleModifierKeysChange();
        EXPECT_FALSE(e.isQuickModAssignmentArmed()) << "letting go of Ctrl disarms";

        // UNASSIGN, then a click on the linked wave target.
        e.refreshModulationTargetRanges();
        ASSERT_TRUE(e.getQuickModUnassign().isEnabled());
        clickAt(*peer, e.getQuickModUnassign());
        ASSERT_TRUE(e.getModulationTargets().mode.removeMode);
        clickAt(*peer, synthKnob(0));
        EXPECT_EQ(source(1), 0);
        EXPECT_FALSE(e.isQuickModAssignmentArmed());
        EXPECT_TRUE(e.getHeaderStatusMessage().startsWith("UNASSIGNED: LFO 1 -> ")) << e.getHeaderStatusMessage();
    }
    close();
}
