// The vector pad in a real window (Xvfb): a press on the field takes keyboard
// focus and starts a recording, hiding the pad drops that recording without
// storing it, and a screenshot of the recording pad is saved for review.
#include "tests/ui/ControlTestKit.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/vector/Tembra3VectorPad.h"
#include "tests/support/TestPaths.h"

#include <cmath>

using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;

using VectorPadWindow = tembra::test::editor::EditorFixture;

namespace
{
// The screen as it is now, saved for review in the test output folder.
void saveScreenshot(const char* name)
{
    const auto shot = tembra::screengrab::captureScreen();
    // Both checks are EXPECTs, so a failed picture is reported and the calling test still goes on
    // to its own checks.
    EXPECT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile(name);
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();
}
} // namespace

// The mouse events are built by the test and handed straight to the pad; only showing, focus and
// the screenshot go through the real window and the message loop.
TEST_F(VectorPadWindow, APressTakesFocusAndHidingDropsTheRecording)
{
    // Declared before the pad, so it is destroyed after it; the pad holds a pointer to it until
    // the reset at the end.
    Tembra3LookAndFeel lnf;
    lnf.setSkin(Tembra3SkinId::spectral);
    Tembra3VectorPad pad(*processor);
    pad.setLookAndFeel(&lnf);
    pad.setSize(474, 515);
    HostWindow window;
    showInWindow(window, pad);
    ASSERT_TRUE(pad.isShowing());

    auto* record = dynamic_cast<juce::Button*>(pad.findChildWithID("routing.vector.record"));
    ASSERT_NE(record, nullptr);
    // Runs the button's handler directly. It arms the pad; the recording itself begins with the
    // press below.
    record->onClick();
    ASSERT_TRUE(pad.isArmed());
    const auto from = pad.pointToPixels({ 0.3f, 0.3f });
    pad.mouseDown(tembra::test::mouseEvent(pad, from, tembra::test::leftButton, from));
    // The drag climbs in equal steps from (0.3, 0.3): k = 20 gives 0.3 + 0.4 = 0.7 and 0.3 + 0.3 =
    // 0.6.
    for (int k = 1; k <= 20; ++k)
    {
        const auto p = pad.pointToPixels({ 0.3f + 0.02f * static_cast<float>(k), 0.3f + 0.015f * static_cast<float>(k) });
        pad.mouseDrag(tembra::test::mouseEvent(pad, p, tembra::test::leftButton, from));
    }
    EXPECT_TRUE(pad.isRecording());
    // Focus arrives through the message loop, so wait for it. The wait gives up silently after its
    // 500 turns, and the EXPECT below gives the verdict.
    runLoopUntil([&] { return pad.hasKeyboardFocus(false); });
    EXPECT_TRUE(pad.hasKeyboardFocus(false));
    pad.repaint();
    // A condition that never holds uses up all 500 turns of 20 ms, about ten seconds, in which the
    // repaint can reach the screen before the picture is taken.
    runLoopUntil([] { return false; });

    saveScreenshot("vector_pad_window.png");

    // No mouseUp was sent, so the recording is still open here and hiding the pad has to end it.
    pad.setVisible(false);
    EXPECT_FALSE(pad.isRecording());
    EXPECT_FALSE(processor->getVectorMotionPathState().readPreview().active);
    // The state held no route before the press, so a path that is still invalid shows that the
    // hidden recording was not stored.
    EXPECT_FALSE(processor->getVectorMotionPathState().get().isValid());

    window.clearContentComponent();
    pad.setLookAndFeel(nullptr);
    runLoopUntil([] { return false; });
}

TEST_F(VectorPadWindow, EditModeInAWindowMovesAHandleAndAMarker)
{
    Tembra3LookAndFeel lnf;
    lnf.setSkin(Tembra3SkinId::spectral);
    auto& paths = processor->getVectorMotionPathState();
    // Parameters are set in normalised form: convertTo0to1 maps a plain value such as 50 into 0..1
    // by the parameter's own range. The id must exist, since the pointer is used unchecked.
    const auto setPlain = [this](const char* id, float value) {
        auto* parameter = processor->getParameterState().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    };
    tembra::RecordedVectorPath route;
    route.timed = true;
    route.count = 6;
    route.cycleSeconds = 2.0f;
    // Six points with times 0, 0.2, 0.4, 0.6, 0.8 and 1. Point 2 has u = 0.4, so x = -0.08 and y =
    // 0.3 sin 2, about 0.27.
    for (int i = 0; i < route.count; ++i)
    {
        const float u = static_cast<float>(i) / 5.0f;
        route.points[static_cast<size_t>(i)] = { -0.4f + 0.8f * u, 0.3f * std::sin(5.0f * u) };
        route.times[static_cast<size_t>(i)] = u;
    }
    paths.set(route, nullptr);
    setPlain("vectorMotionRecorded", 1.0f);
    setPlain("vectorMotionEnabled", 1.0f);
    // The route as recorded at full depth: no smoothing, rotation or flips.
    for (const char* id : { "vectorMotionSmooth", "vectorMotionRotate", "vectorMotionFlipX", "vectorMotionFlipY",
                            "vectorMotionInterpolationV84" })
        setPlain(id, 0.0f);
    for (const char* id : { "vectorMotionAmount", "vectorMotionDepthX", "vectorMotionDepthY" })
        setPlain(id, 100.0f);
    const auto base = Tembra3VectorPad::baseParameterIds(processor->getParameterState());
    setPlain(base.first.toRawUTF8(), 50.0f);
    setPlain(base.second.toRawUTF8(), 50.0f);

    Tembra3VectorPad pad(*processor);
    pad.setLookAndFeel(&lnf);
    pad.setSize(474, 515);
    HostWindow window;
    showInWindow(window, pad);
    ASSERT_TRUE(pad.isShowing());
    pad.refresh({}, false);
    pad.onEditClicked();
    ASSERT_TRUE(pad.isEditMode());

    // Drag the handle of point 2 and the time marker of point 3.
    const auto handle = pad.pointToPixels(pad.effectivePoint(pad.workingPath().points[2]));
    // Pixel y grows downwards, so -40 moves the handle up and the stored y must grow.
    const auto target = handle + juce::Point<float>(0.0f, -40.0f);
    // Makes sure the press will land on point 2; otherwise the drag below would test something
    // else.
    ASSERT_EQ(pad.pickHandle(handle), 2);
    pad.mouseDown(tembra::test::mouseEvent(pad, handle, tembra::test::leftButton, handle));
    pad.mouseDrag(tembra::test::mouseEvent(pad, target, tembra::test::leftButton, handle));
    pad.mouseUp(tembra::test::mouseEvent(pad, target, juce::ModifierKeys(), handle));
    // The markers' track starts at x = 18 and is 438 wide (474 less 18 on both sides). Time 0.6
    // lies at 280.8 and 0.7 at 324.6.
    const juce::Point<float> marker { 18.0f + 438.0f * 0.6f, 469.0f };
    const juce::Point<float> moved { 18.0f + 438.0f * 0.7f, 469.0f };
    pad.mouseDown(tembra::test::mouseEvent(pad, marker, tembra::test::leftButton, marker));
    pad.mouseDrag(tembra::test::mouseEvent(pad, moved, tembra::test::leftButton, marker));
    pad.mouseUp(tembra::test::mouseEvent(pad, moved, juce::ModifierKeys(), marker));
    // Read back from the processor's state, so the edit must have reached it and not just the
    // pad's working path.
    EXPECT_NEAR(paths.get().times[3], 0.7f, 1e-3f);
    EXPECT_GT(paths.get().points[2].y, route.points[2].y);
    // The marker was grabbed last, so the selection has moved from point 2 to point 3.
    EXPECT_EQ(pad.selectedIndex(), 3);
    pad.repaint();
    runLoopUntil([] { return false; });

    saveScreenshot("vector_pad_edit_window.png");

    window.clearContentComponent();
    pad.setLookAndFeel(nullptr);
    runLoopUntil([] { return false; });
}
