// The filter circuit pages in the editor's FILTERS workspace in a real window
// (Xvfb): a preset load refreshes the shown page once, an oscillator change
// not at all, the hidden page only once it shows; a screenshot of each pair
// is saved for review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"

#include "ui/filters/Tembra3FilterCircuitPanel.h"

#include <optional>

using tembra::test::editor::EditorFixture;
using tembra::test::window::ShownInHostWindow;
using tembra::test::window::runLoopUntil;
using tembra::test::window::saveScreen;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
// Lets pending asynchronous updates and repaints run.
void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
}

void setPlain(Tembra3AudioProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.getParameterState().getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    p->setValueNotifyingHost(p->convertTo0to1(value));
}
} // namespace

using FilterCircuitPanelWindow = EditorFixture;

TEST_F(FilterCircuitPanelWindow, RefreshesOncePerStormAndOnlyWhileShowing)
{
    auto& e = open();
    std::optional<ShownInHostWindow> shown(std::in_place, e);
    ASSERT_TRUE(e.isShowing());
    e.showFilterWorkspace(1);
    auto* pair12 = e.getFilterCircuitPanel(0);
    auto* pair34 = e.getFilterCircuitPanel(1);
    ASSERT_NE(pair12, nullptr);
    ASSERT_NE(pair34, nullptr);
    runLoopUntil([&] { return pair12->isShowing(); });
    ASSERT_TRUE(pair12->isShowing());
    EXPECT_FALSE(pair34->isShowing());
    EXPECT_EQ(pair12->focusedFilter(), 1);
    settle();

    // A preset load touches every filter parameter: one refresh.
    setPlain(*processor, "filterCutoffHz", 321.0f);
    settle();
    int before = pair12->getRefreshCount();
    const int hiddenBefore = pair34->getRefreshCount();
    ASSERT_TRUE(processor->getPresetManager().loadPreset(1, false)) << processor->getPresetManager().statusText;
    settle();
    EXPECT_EQ(pair12->getRefreshCount(), before + 1);
    EXPECT_EQ(pair34->getRefreshCount(), hiddenBefore) << "the hidden page does no work";

    before = pair12->getRefreshCount();
    setPlain(*processor, "osc2Gain", 0.3f);
    settle();
    EXPECT_EQ(pair12->getRefreshCount(), before) << "an oscillator parameter is not listened to";
    saveScreen("filter_circuits_12_window.png");

    // The hidden page catches up when it shows.
    setPlain(*processor, "filter3FeedbackDrive", 1.0f);
    settle();
    EXPECT_EQ(pair34->getRefreshCount(), hiddenBefore);
    auto* pairButton = dynamic_cast<juce::Button*>(find("filters.oscillators"));
    ASSERT_NE(pairButton, nullptr);
    pairButton->triggerClick();
    runLoopUntil([&] { return pair34->isShowing(); });
    ASSERT_TRUE(pair34->isShowing());
    EXPECT_GE(pair34->getRefreshCount(), hiddenBefore + 1);
    EXPECT_TRUE(pair34->shownState(0).feedbackDrive);
    EXPECT_FALSE(pair12->isShowing());
    settle();
    saveScreen("filter_circuits_34_window.png");

    shown.reset();
    settle();
}
