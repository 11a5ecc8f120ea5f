// The arcade game in an editor in a real window on the X screen: focus,
// mouse and keys reach it as a user's would, full screen keeps the editor's
// look-and-feel and Escape leaves full screen before the game, and the
// v-blank driver reads the panel's clock. A screenshot is saved for review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/ui/game/RankingTestService.h"
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"
#include "ui/home/Tembra3Dashboard.h"
#include "tests/support/TestPaths.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;

namespace
{
// Builds an event to hand straight to a component's mouse handler. The position is in the target's
// own coordinates and doubles as the press position, so the event reads as a single click that has
// not moved.
juce::MouseEvent leftPress(juce::Component& target, juce::Point<float> at, bool down)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto mods = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    return juce::MouseEvent(source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, juce::Time::getCurrentTime(),
                            at, juce::Time::getCurrentTime(), 1, false);
}
} // namespace

// Starts each test with the game open in the window and the keyboard focus inside it, so a test
// can send keys through the peer at once.
class GameWindow : public EditorFixture
{
protected:
    void SetUp() override
    {
        auto& e = open();
        e.setHeadlessShowing(false);
        e.applyUiScale(0.75f);
        window.setUsingNativeTitleBar(false);
        window.setTitleBarHeight(0);
        // The window takes its size from the editor but does not own it.
        window.setContentNonOwned(&e, true);
        window.setTopLeftPosition(0, 0);
        window.setVisible(true);
        runLoopUntil([&] { return e.isShowing(); });
        // Replaced before the menu opens the game, so from then on the panel finds this stub,
        // which starts no audio and reports false.
        game().startAudio = [] { return false; };
        e.logoMenuChosen(1);
        // Focus arrives through the message loop, and a key sent earlier could go to another
        // component. Passing true also accepts focus on a child of the panel.
        runLoopUntil([&] { return game().isShowing() && game().hasKeyboardFocus(true); });
    }
    void TearDown() override
    {
        // The window member outlives this method, so it lets go of the editor before close() runs.
        window.clearContentComponent();
        close();
    }
    Tembra3ViduduVozorPanel& game() { return editor->getDashboard().getViduduVozor(); }
    // A key as the window's peer delivers it to the focused component.
    bool key(int code)
    {
        // False means either that the window has no peer or that no component used the key.
        auto* peer = window.getPeer();
        return peer != nullptr && peer->handleKeyPress(juce::KeyPress(code));
    }

    tembra::test::window::HostWindow window;
};

TEST_F(GameWindow, OpeningTakesTheFocusAndKeysDriveTheGame)
{
    ASSERT_TRUE(game().isShowing());
    EXPECT_TRUE(game().hasKeyboardFocus(false));
    EXPECT_TRUE(game().isPaused());
    EXPECT_TRUE(key(juce::KeyPress::spaceKey));
    EXPECT_FALSE(game().isPaused());
    // No message loop runs between the key and the check, so the game gets its time step of about
    // 8.3 ms by hand.
    game().advance(1.0 / 120.0); // the serve
    ASSERT_TRUE(game().getModel().launched);
    EXPECT_TRUE(key(juce::KeyPress::spaceKey));
    EXPECT_TRUE(game().isPaused());
    EXPECT_EQ(game().overlayText().first, "PAUSED");

    // H opens the help, which takes the focus; Escape in it closes only the help.
    EXPECT_TRUE(key('H'));
    // The peer delivers keys to whatever has the focus, so the Escape below tests the help only
    // once the help text holds it.
    runLoopUntil([&] { return game().getHelpText().hasKeyboardFocus(true); });
    EXPECT_TRUE(game().getHelpText().isShowing());
    EXPECT_TRUE(game().getHelpText().hasKeyboardFocus(true));
    key(juce::KeyPress::escapeKey);
    EXPECT_FALSE(game().isHelpShown());
    EXPECT_TRUE(game().isShowing());
    runLoopUntil([&] { return game().hasKeyboardFocus(false); });
    EXPECT_TRUE(game().hasKeyboardFocus(false)) << "the focus comes back to the game";
}

TEST_F(GameWindow, AClickOnTheCourtServesAndLosingTheFocusPauses)
{
    auto* court = find("home.vector.break.court");
    ASSERT_NE(court, nullptr);
    // The click is 0.3 of the way across the court, and paddleX is a fraction on the same scale:
    // 0.24 to 0.36 passes.
    const juce::Point<float> at(court->getWidth() * 0.3f, court->getHeight() * 0.5f);
    court->mouseDown(leftPress(*court, at, true));
    court->mouseUp(leftPress(*court, at, false));
    EXPECT_FALSE(game().isPaused()) << "a click while waiting serves";
    EXPECT_TRUE(game().hasKeyboardFocus(false));
    EXPECT_NEAR(game().getModel().paddleX, 0.3f, 0.06f) << "from the clicked position";

    game().advance(1.0 / 120.0);
    EXPECT_EQ(court->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NoCursor)) << "hidden during play";
    // Called on the peer directly, so the test needs no second window to take the focus away.
    window.getPeer()->handleFocusLoss(); // the window loses the focus
    EXPECT_TRUE(game().isPaused());
    EXPECT_EQ(court->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor)) << "the pointer is back";
}

TEST_F(GameWindow, NicknameEntryTakesSpaceAsAFocusMove)
{
    game().begin();
    // The end of a run is written into the model instead of played; the advance below lets the
    // panel notice it and ask for a name.
    auto& m = game().getModelForTest();
    m.score = 70;
    m.launched = false;
    m.gameOver = true;
    game().advance(1.0 / 120.0);
    ASSERT_TRUE(game().isNameEntry());
    // Puts the focus on the panel itself, so that Space reaches the game's own key handling and is
    // not typed into the nickname field.
    game().grabKeyboardFocus();
    EXPECT_TRUE(key(juce::KeyPress::spaceKey));
    runLoopUntil([&] { return game().getNickField().hasKeyboardFocus(false); });
    EXPECT_TRUE(game().getNickField().hasKeyboardFocus(false));
    EXPECT_TRUE(game().getModel().gameOver) << "no new run before the score is saved";
}

TEST_F(GameWindow, FullScreenKeepsTheLookAndFeelAndEscapeLeavesItFirst)
{
    auto& home = editor->getDashboard();
    // Kept before full screen changes the panel's bounds, to check that leaving it restores the
    // same place in the page.
    const auto inPage = game().getBounds();
    EXPECT_TRUE(key(juce::KeyPress::F11Key));
    runLoopUntil([&] { return game().isOnDesktop() && game().isShowing(); });
    ASSERT_TRUE(game().isOnDesktop());
    // A component on the desktop has no parent to inherit a look-and-feel from, so the panel must
    // carry the editor's own; the addresses are compared, not the types.
    EXPECT_EQ(&game().getLookAndFeel(), static_cast<juce::LookAndFeel*>(&editor->getTembraLookAndFeel()));
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(game().getScreenBounds(), display->totalArea);
    EXPECT_EQ(dynamic_cast<juce::Button*>(find("chrome.logo")) != nullptr, true);
    // The panel has left the editor's component tree, so its button is looked up from the panel.
    auto* screenButton = dynamic_cast<juce::Button*>(tembra::test::editor::findById(game(), "home.vector.break.fullscreen"));
    ASSERT_NE(screenButton, nullptr);
    EXPECT_EQ(screenButton->getButtonText(), "EXIT FULL SCREEN");
    // Gives the full-screen window time to paint before the capture.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    tembra::screengrab::savePng(tembra::screengrab::captureScreen(),
                                juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("game_fullscreen_window.png"));

    // Escape leaves full screen: back in the page, where it was, still open.
    game().grabKeyboardFocus();
    runLoopUntil([&] { return game().hasKeyboardFocus(false); });
    // On the desktop the panel has a peer of its own; key() would send Escape to the editor
    // window's peer instead.
    auto* peer = game().getPeer();
    ASSERT_NE(peer, nullptr);
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(game().isOnDesktop());
    EXPECT_EQ(game().getParentComponent(), &home);
    EXPECT_EQ(game().getBounds(), inPage);
    EXPECT_TRUE(editor->isViduduVozorShowing());
    EXPECT_EQ(screenButton->getButtonText(), "FULL SCREEN");
    // The next Escape leaves the game.
    runLoopUntil([&] { return game().hasKeyboardFocus(false); });
    // The panel is back inside the editor, so its keys go through the editor window's peer again.
    key(juce::KeyPress::escapeKey);
    EXPECT_FALSE(editor->isViduduVozorShowing());
}

TEST_F(GameWindow, TheVBlankDriverReadsThePanelsClock)
{
    // The two clocks are set far apart, 5000 and 777000, so a v-blank that read the editor's clock
    // could not pass for one that read the panel's.
    clock.nowMs = 5000.0; // the editor's clock; the game gets its own below
    double gameNow = 777000.0;
    game().setClock([&] { return gameNow; });
    key(juce::KeyPress::spaceKey);
    ASSERT_FALSE(game().isPaused());
    // Exact equality holds because the panel is expected to store the clock's value unchanged.
    runLoopUntil([&] { return game().getLastVBlankMs() == gameNow; });
    EXPECT_EQ(game().getLastVBlankMs(), gameNow) << "v-blanks carry no time stamp here: the clock gives it";
    tembra::screengrab::savePng(tembra::screengrab::captureScreen(),
                                juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("game_window.png"));
}

TEST_F(GameWindow, TheWorldTop10ComesFromTheRankingService)
{
    tembra::test::game::RankingTestService service;
    const char* names[] = { "NOVA", "PIXEL", "ORBIT", "KESTREL", "LUMEN", "VEGA", "QUILL", "EMBER", "SOLACE", "RIVET", "MOTH", "ZEPHYR" };
    // Twelve entries, two more than the table shows, with scores falling by 17000: RIVET is tenth
    // with 97000, while MOTH with 80000 and ZEPHYR with 63000 must be left out.
    for (int k = 0; k < 12; ++k)
        service.addWorldEntry(names[k], 250000 - 17000 * k, 20 - k, 600 - 40 * k, k % 3);
    click("home.vector.break.scores");
    click("home.vector.break.world");
    // The rows are waited for through the message loop, not expected straight after the click.
    runLoopUntil([&] { return game().tableRows().size() == 10u; });
    const auto rows = game().tableRows();
    // Stops the test here on a shorter table, since rows[9] would then be out of range.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].name, "1. NOVA");
    EXPECT_EQ(rows[0].score, "250000");
    EXPECT_EQ(rows[9].name, "10. RIVET");
    EXPECT_EQ(game().overlayText().first, "WORLD TOP 10");
    game().repaint();
    for (int frame = 0; frame < 10; ++frame) // a few frames for the window to show it
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    tembra::screengrab::savePng(tembra::screengrab::captureScreen(),
                                juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("game_world_top10_window.png"));
}

TEST_F(GameWindow, ARightClickOpensTheDisplayMenuAndPauses)
{
    key(juce::KeyPress::spaceKey);
    game().advance(1.0 / 120.0);
    ASSERT_FALSE(game().isPaused());
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at(40.0f, 300.0f);
    const juce::MouseEvent rightClick(source, at, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f,
                                      0.0f, 0.0f, 0.0f, &game(), &game(), juce::Time::getCurrentTime(), at,
                                      juce::Time::getCurrentTime(), 1, false);
    game().mouseDown(rightClick);
    EXPECT_TRUE(game().isPaused());
    // The menu is counted as a modal component, which may appear only after the loop has run.
    runLoopUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; });
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    game().mouseDown(rightClick); // ignored while open
    // That no second menu opens cannot be waited for as a condition, so the loop gets a fixed 50
    // ms in which one could appear.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissal also finishes through the loop; waiting for it keeps the menu from still being
    // open at tear-down.
    runLoopUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    EXPECT_FALSE(game().isOnDesktop()) << "dismissed: nothing chosen";
}
