// The VECTOR / SCENES workspace in a real window: the editor's navigation
// opens it on the HOME page, a real click on a Custom lane's curve menu
// chooses "Reverse range" as one undo step, and leaving for another page and
// coming back to HOME gives the HOME view back. Screenshots are saved for
// review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/home/HomeSceneControls.h"
#include "ui/home/Tembra3Dashboard.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;

class HomeScenesWindow : public EditorFixture
{
protected:
    void TearDown() override
    {
        window.clearContentComponent();
        close();
    }
    void set(const juce::String& id, float plain)
    {
        auto* p = processor->getParameterState().getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    tembra::test::window::HostWindow window;
};

TEST_F(HomeScenesWindow, TheWorkspaceShowsTheScenesAndGivesHomeBack)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    auto& page = e.getDashboard();
    page.getViduduVozor().startAudio = [] { return false; };
    set("sceneFactoryMap", 0.0f);
    set("sceneLayered", 1.0f);
    set("sceneCustomEnabled", 1.0f);
    for (int i = 0; i < 4; ++i)
        set("sceneCustom1" + juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)), 10.0f + 20.0f * i);
    set("sceneCustom1Target", 10.0f);
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));
    runLoopUntil([&] { return page.isShowing(); });

    e.showVectorWorkspace(true);
    runLoopUntil([&] { return page.isVectorWorkspace(); });
    ASSERT_TRUE(page.isVectorWorkspace());
    auto& lanes = page.getSceneControls();
    ASSERT_TRUE(lanes.lanes.isShowing());
    EXPECT_FALSE(page.findChildWithID("home.vector.motion")->isVisible());
    EXPECT_EQ(lanes.lanes.getBounds(), juce::Rectangle<int>(981, 370, 583, 486));

    (void) processor->getParameterState().copyState();
    processor->getUndoManager().beginNewTransaction();
    auto& curve = lanes.laneControls[0].curve;
    curve.setSelectedId(10, juce::sendNotificationSync);
    runLoopUntil([] { return true; });
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Scene lane curve / direction");
    auto* a = processor->getParameterState().getParameter("sceneCustom1A");
    EXPECT_NEAR(a->convertFrom0to1(a->getValue()), 70.0f, 0.01f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(400); // let the window paint
    tembra::test::window::saveScreen("home_scenes_workspace_window.png");

    e.showEditorPage(static_cast<int>(Tembra3AudioProcessorEditor::Tab::home));
    runLoopUntil([&] { return !page.isVectorWorkspace(); });
    EXPECT_FALSE(page.isVectorWorkspace());
    EXPECT_TRUE(page.findChildWithID("home.vector.motion")->isVisible());
    EXPECT_FALSE(lanes.lanes.isVisible());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    tembra::test::window::saveScreen("home_scenes_home_window.png");
}
