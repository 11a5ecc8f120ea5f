// The HOME page in a real window: the DEZUV EDU sub-panels take keyboard
// focus when opened, Escape hands it back to the button that opened them,
// and the MOTION shortcut leaves HOME. Screenshots are saved for review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/home/Tembra3Dashboard.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;

// Shows the editor in a host window, runs the handlers of page buttons found by component ID and
// checks where keyboard focus and visibility end up. Each test shows the editor in the window
// before it presses anything, because a component can take focus only while it is on screen. After
// a press or an Escape the message loop runs until the expected state is reached, and the checks
// follow.
class HomeDezuvEduWindow : public EditorFixture
{
protected:
    void TearDown() override
    {
        // The window is a fixture member and outlives this call, so it lets go of the editor
        // before close() runs.
        window.clearContentComponent();
        close();
    }
    Tembra3Dashboard& home() { return editor->getDashboard(); }
    void press(const juce::String& id)
    {
        auto* button = dynamic_cast<juce::Button*>(tembra::test::editor::findById(home(), id));
        // A wrong ID, or the ID of something that is not a button, gives null here. The assertion
        // then leaves only this helper, and the calling test goes on.
        ASSERT_NE(button, nullptr) << id;
        button->onClick();
        runLoopUntil([] { return true; });
    }
    // True only if focus is on the panel or inside it and the panel consumes the key; with focus
    // elsewhere the key is not sent. The key goes straight to keyPressed, not through the window.
    bool escape(juce::Component& panel)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && (focused == &panel || panel.isParentOf(focused))
               && panel.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    }
    tembra::test::window::HostWindow window;
};

TEST_F(HomeDezuvEduWindow, EscapeReturnsToDezuvEduWithFocusOnTheOpeningButton)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    // Replaced before the page is shown, so this hook starts no audio during the test.
    home().getViduduVozor().startAudio = [] { return false; };
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));
    runLoopUntil([&] { return home().isShowing(); });
    ASSERT_TRUE(home().isShowing());

    auto& subNoise = home().getSubNoisePanel();
    auto& dorazi = home().getDoraziPanel();
    auto* subToggle = tembra::test::editor::findById(home(), "home.subNoise.toggle");
    auto* doraziToggle = tembra::test::editor::findById(home(), "home.dorazi.toggle");

    press("home.subNoise.toggle");
    // The argument true also accepts focus on a child of the panel; the check on the button below
    // passes false, so the button itself must hold it.
    runLoopUntil([&] { return subNoise.hasKeyboardFocus(true); });
    ASSERT_TRUE(subNoise.hasKeyboardFocus(true));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(400); // let the window paint
    tembra::test::window::saveScreen("home_sub_noise_window.png");
    ASSERT_TRUE(escape(subNoise));
    runLoopUntil([&] { return subToggle->hasKeyboardFocus(false); });
    EXPECT_FALSE(subNoise.isVisible());
    EXPECT_TRUE(subToggle->hasKeyboardFocus(false));

    press("home.dorazi.toggle");
    runLoopUntil([&] { return dorazi.hasKeyboardFocus(true); });
    ASSERT_TRUE(dorazi.hasKeyboardFocus(true));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(400); // let the window paint
    tembra::test::window::saveScreen("home_dorazi_window.png");
    ASSERT_TRUE(escape(dorazi));
    runLoopUntil([&] { return doraziToggle->hasKeyboardFocus(false); });
    EXPECT_FALSE(dorazi.isVisible());
    EXPECT_TRUE(doraziToggle->hasKeyboardFocus(false));
    EXPECT_TRUE(subToggle->isVisible());
}

TEST_F(HomeDezuvEduWindow, TheMotionShortcutOpensTheRoutingPage)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    home().getViduduVozor().startAudio = [] { return false; };
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));
    runLoopUntil([&] { return home().isShowing(); });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(400); // let the window paint
    tembra::test::window::saveScreen("home_controls_window.png");
    // Read before the press, since the last check only looks for a different page number.
    const int before = e.navigationPage();
    press("home.vector.motion");
    runLoopUntil([&] { return !home().isShowing(); });
    EXPECT_FALSE(home().isShowing());
    EXPECT_NE(e.navigationPage(), before);
}
