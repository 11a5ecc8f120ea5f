// The HOME filter graph in a real window: a mouse drag through the window's
// peer edits cutoff and resonance in one "Edit filter response" step, and
// the screen is saved mid-drag for review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/PeerPointer.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/home/Tembra3FilterGraph.h"

#include <cmath>

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;

namespace
{
class HomeFilterGraphWindow : public EditorFixture
{
protected:
    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        window.clearContentComponent();
        close();
    }
    float get(const juce::String& id)
    {
        auto* p = processor->getParameterState().getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }
    tembra::test::window::HostWindow window;
};
} // namespace

TEST_F(HomeFilterGraphWindow, ADragEditsCutoffAndResonanceInOneStepOn1920By1080Screen)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    auto& home = e.getDashboard();
    home.getViduduVozor().startAudio = [] { return false; };
    processor->setParameterActualValueOnMessageThread("filterCutoffHz", 500.0f);
    processor->setParameterActualValueOnMessageThread("filterResonance", 10.0f);
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));
    runLoopUntil([&] { return home.isShowing(); });
    ASSERT_TRUE(home.isShowing());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    // The state tree's timer may not have written the two set-up values yet
    // (its period grows to 500 ms while idle); write them now so they close
    // before the drag instead of landing in a step of their own.
    juce::ignoreUnused(processor->getParameterState().copyState());
    processor->getUndoManager().beginNewTransaction();
    const int steps = processor->getUndoManager().getUndoDescriptions().size();

    auto* graph = dynamic_cast<Tembra3FilterGraph*>(tembra::test::editor::findById(home, "home.filter1.preview"));
    ASSERT_NE(graph, nullptr);
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    const float w = static_cast<float>(graph->getWidth()), h = static_cast<float>(graph->getHeight());
    const juce::Point<float> start { w * 0.4f, h * 0.6f };
    tembra::test::window::peerPointer(*peer, *graph, start, false);
    tembra::test::window::peerPointer(*peer, *graph, start, true);
    EXPECT_TRUE(graph->isDragging());
    for (int k = 1; k <= 10; ++k)
        tembra::test::window::peerPointer(*peer, *graph, start + juce::Point<float>(5.0f * static_cast<float>(k), -2.0f * static_cast<float>(k)), true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300); // let the window paint
    tembra::test::window::saveScreen("home_filter_graph_drag.png");
    tembra::test::window::peerPointer(*peer, *graph, start + juce::Point<float>(50.0f, -20.0f), false);
    EXPECT_FALSE(graph->isDragging());

    // 50 px of the width multiply the cutoff by 1000^(50 / (w - 12)); 20 px raise the resonance.
    EXPECT_NEAR(std::log(get("filterCutoffHz") / 500.0f), std::log(1000.0f) * 50.0f / (w - 12.0f), 0.01f);
    EXPECT_NEAR(get("filterResonance"), 10.0f + 100.0f * 20.0f / (h - 16.0f), 0.2f);
    juce::ignoreUnused(processor->getParameterState().copyState());
    EXPECT_EQ(processor->getUndoManager().getUndoDescriptions().size(), steps + 1);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Edit filter response");
}
