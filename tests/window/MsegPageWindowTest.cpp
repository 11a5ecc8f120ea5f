// The MSEG tab in a real window on Xvfb: a real mouse drag on the graph
// moves a point through the window's event path as one undo step, and a
// screenshot of the page is saved to the build folder for a reviewer.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/modulation/MsegGraph.h"
#include "tests/support/TestPaths.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;
using Tab = Tembra3AudioProcessorEditor::Tab;

using MsegPageWindow = EditorFixture;

TEST_F(MsegPageWindow, APointDragInTheWindowIsOneUndoStep)
{
    auto& e = open();
    {
        const ShownInHostWindow shown(e);
        e.showEditorPage(static_cast<int>(Tab::mseg));
        auto* graph = dynamic_cast<tembra::ui::MsegGraph*>(find("mseg.graph"));
        ASSERT_NE(graph, nullptr);
        runLoopUntil([&] { return graph->isShowing(); });
        ASSERT_TRUE(graph->isShowing());

        auto& undo = processor->getUndoManager();
        undo.clearUndoHistory();
        auto* peer = graph->getPeer();
        ASSERT_NE(peer, nullptr);
        const auto press = graph->pointPosition(2, graph->plotArea());
        // Button down at the point, four moves 10 pixels down, release.
        const auto send = [&](juce::Point<float> local, bool down) {
            juce::ModifierKeys::currentModifiers = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)
                                                        : juce::ModifierKeys();
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                   peer->globalToLocal(graph->localPointToGlobal(local)),
                                   juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        };
        send(press, false);
        send(press, true);
        for (int step = 1; step <= 4; ++step)
            send(press + juce::Point<float>(0.0f, 10.0f * static_cast<float>(step)), true);
        send(press + juce::Point<float>(0.0f, 40.0f), false);
        EXPECT_LT(processor->getParameterState().getParameter("mseg1Point3")->convertFrom0to1(
                      processor->getParameterState().getParameter("mseg1Point3")->getValue()),
                  60.0f);
        EXPECT_EQ(undo.getUndoDescription(), "Move MSEG point");

        runLoopUntil([] { return false; });
        const auto shot = tembra::screengrab::captureScreen();
        ASSERT_TRUE(shot.isValid());
        tembra::screengrab::savePng(shot, juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("window_mseg_page.png"));
    }
    close();
}
