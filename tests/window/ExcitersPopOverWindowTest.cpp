// The EXCITERS button of the instrument set-up panel's layers view in a real
// window (Xvfb): a click opens the excitation panel in a pop-over above the
// editor at its size, a screenshot of the screen is saved for review, the
// page strip switches pages, and the close button closes the pop-over.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/WindowTestKit.h"
#include "tests/support/TestPaths.h"

#include <optional>
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/synth/Tembra3InstrumentSetupPanel.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;

using tembra::test::window::ShownInHostWindow;
using tembra::test::window::runLoopUntil;

using ExcitersPopOverWindow = EditorFixture;

TEST_F(ExcitersPopOverWindow, OpensFromTheLayersViewAndClosesFromItsButton)
{
    auto& e = open();
    std::optional<ShownInHostWindow> shown(std::in_place, e);
    ASSERT_TRUE(e.isShowing());

    // The set-up panel where the SOURCE SETUP workspace shows its layers view.
    Tembra3InstrumentSetupPanel setup(*processor, Tembra3InstrumentSetupPanel::View::layers);
    e.getInspectorHost().addAndMakeVisible(setup);
    setup.setBounds(20, 170, 1000, 470);
    runLoopUntil([&] { return setup.isShowing(); });

    auto* exciters = dynamic_cast<juce::Button*>(findById(setup, "workspace.setup.excitations"));
    ASSERT_NE(exciters, nullptr);
    exciters->triggerClick();
    runLoopUntil([&] { return findById(e.getInspectorHost(), "source.excitations") != nullptr; });
    auto* panel = findById(e.getInspectorHost(), "source.excitations");
    ASSERT_NE(panel, nullptr);
    auto* box = panel->findParentComponentOfClass<juce::CallOutBox>();
    ASSERT_NE(box, nullptr);
    juce::Component::SafePointer<juce::Component> boxAlive(box);
    runLoopUntil([&] { return panel->isShowing(); });
    EXPECT_TRUE(panel->isShowing());
    EXPECT_EQ(panel->getWidth(), 1040);
    EXPECT_EQ(panel->getHeight(), 510);

    auto* page2 = dynamic_cast<juce::Button*>(findById(*panel, "source.excitations.page2"));
    ASSERT_NE(page2, nullptr);
    page2->triggerClick();
    runLoopUntil([&] { return static_cast<int>(panel->getProperties()["selectedPage"]) == 1; });
    EXPECT_EQ(static_cast<int>(panel->getProperties()["selectedPage"]), 1);
    runLoopUntil([] { return false; });

    const auto shot = tembra::screengrab::captureScreen();
    EXPECT_FALSE(shot.isNull());
    const juce::File file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("exciters_popover_window.png");
    EXPECT_TRUE(tembra::screengrab::savePng(shot, file)) << file.getFullPathName();

    auto* close = dynamic_cast<juce::Button*>(findById(*panel, "source.excitations.close"));
    ASSERT_NE(close, nullptr);
    close->triggerClick();
    runLoopUntil([&] { return boxAlive == nullptr || !boxAlive->isVisible(); });
    EXPECT_TRUE(boxAlive == nullptr || !boxAlive->isVisible());

    e.getInspectorHost().removeChildComponent(&setup);
    shown.reset();
    runLoopUntil([] { return false; });
}
