// The vector pad in a real window (Xvfb): a press on the field takes keyboard
// focus and starts a recording, hiding the pad drops that recording without
// storing it, and a screenshot of the recording pad is saved for review.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/vector/Tembra3VectorPad.h"

using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;

using VectorPadWindow = tembra::test::editor::EditorFixture;

TEST_F(VectorPadWindow, APressTakesFocusAndHidingDropsTheRecording)
{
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
    record->onClick();
    ASSERT_TRUE(pad.isArmed());
    const auto from = pad.pointToPixels({ 0.3f, 0.3f });
    pad.mouseDown(tembra::test::mouseEvent(pad, from, tembra::test::leftButton, from));
    for (int k = 1; k <= 20; ++k)
    {
        const auto p = pad.pointToPixels({ 0.3f + 0.02f * static_cast<float>(k), 0.3f + 0.015f * static_cast<float>(k) });
        pad.mouseDrag(tembra::test::mouseEvent(pad, p, tembra::test::leftButton, from));
    }
    EXPECT_TRUE(pad.isRecording());
    runLoopUntil([&] { return pad.hasKeyboardFocus(false); });
    EXPECT_TRUE(pad.hasKeyboardFocus(false));
    pad.repaint();
    runLoopUntil([] { return false; });

    const auto shot = tembra::screengrab::captureScreen();
    EXPECT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("vector_pad_window.png");
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();

    pad.setVisible(false);
    EXPECT_FALSE(pad.isRecording());
    EXPECT_FALSE(processor->getVectorMotionPathState().readPreview().active);
    EXPECT_FALSE(processor->getVectorMotionPathState().get().isValid());

    window.clearContentComponent();
    pad.setLookAndFeel(nullptr);
    runLoopUntil([] { return false; });
}
