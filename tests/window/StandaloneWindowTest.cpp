// The editor as the standalone application shows it, in a document window on
// a 1440 x 900 X screen: hiding the title bar keeps the editor's size, showing
// it restores the same bar; a window dragged half off screen is pulled back
// when the editor size is looked at again, unless a mouse button is down.
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/shell/TitleBarPreference.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowTestKit.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;

namespace
{
// Stands in for the standalone application's window. The close handler is overridden because the
// JUCE default asserts when it is reached.
class StandaloneLikeWindow : public juce::DocumentWindow
{
public:
    StandaloneLikeWindow() : juce::DocumentWindow("Tembra3", juce::Colours::black, juce::DocumentWindow::allButtons) {}
    void closeButtonPressed() override {}
};

// The window as drawn, for a reviewer to look at (build folder).
void saveWindowPicture(juce::Component& window, const juce::String& name)
{
    const auto file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("window-" + name + ".png");
    // juce::FileOutputStream appends to an existing file, so a picture from an earlier run has to
    // go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(window.createComponentSnapshot(window.getLocalBounds()), out);
}

// Builds a processor that believes it runs standalone and puts its editor in a document window,
// with the title bar preference starting as shown.
class StandaloneWindow : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The wrapper type is picked up when a processor is constructed, so it is set just before
        // and put back right after, to keep later processors from counting as standalone.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<Tembra3AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_TRUE(tembra::ui::titlebar::writeShown(tembra::ui::titlebar::preferenceFile(), true));
        auto& e = open();
        e.applyUiScale(0.75f);
        window = std::make_unique<StandaloneLikeWindow>();
        // JUCE has to draw the bar itself: with a native one getTitleBarHeight() returns 0 and the
        // first test stops at its ASSERT_GT.
        window->setUsingNativeTitleBar(false);
        // The window does not own the editor. Passing true makes it resize to fit its content,
        // which is how its height follows the bar.
        window->setContentNonOwned(&e, true);
        window->setTopLeftPosition(40, 40);
        window->setVisible(true);
        runLoopUntil([&] { return e.isShowing(); });
    }
    void TearDown() override
    {
        // The editor is detached first, then the window goes, and only then is the editor closed.
        window->clearContentComponent();
        window.reset();
        close();
    }

    tembra::test::ScratchUserDataFolder scratch;
    std::unique_ptr<StandaloneLikeWindow> window;
};
} // namespace

TEST_F(StandaloneWindow, HidingTheTitleBarKeepsTheEditorSize)
{
    ASSERT_EQ(editor->standaloneWindow(), window.get());
    editor->applyStandaloneTitleBar();
    const int bar = window->getTitleBarHeight();
    ASSERT_GT(bar, 0);
    // The editor moves inside the window as the bar comes and goes, so the origin is dropped and
    // only the size compared.
    const auto editorSize = editor->getBounds().withZeroOrigin();
    const int windowHeight = window->getHeight();
    saveWindowPicture(*window, "standalone-title-bar-shown");

    editor->toggleStandaloneTitleBar();
    EXPECT_EQ(window->getTitleBarHeight(), 0);
    EXPECT_EQ(editor->getBounds().withZeroOrigin(), editorSize);
    // The window gives up just the bar: 700 pixels high with a 26 pixel bar becomes 674.
    EXPECT_EQ(window->getHeight(), windowHeight - bar);
    EXPECT_TRUE(find("standalone.window.drag")->isVisible()) << "the header drags the window";
    EXPECT_EQ(tembra::ui::titlebar::preferenceFile().loadFileAsString(), "hidden");
    saveWindowPicture(*window, "standalone-title-bar-hidden");

    editor->toggleStandaloneTitleBar();
    EXPECT_EQ(window->getTitleBarHeight(), bar);
    EXPECT_EQ(editor->getBounds().withZeroOrigin(), editorSize);
    EXPECT_EQ(window->getHeight(), windowHeight);
    EXPECT_EQ(tembra::ui::titlebar::preferenceFile().loadFileAsString(), "shown");
}

TEST_F(StandaloneWindow, AWindowHalfOffScreenIsPulledBackUnlessAButtonIsHeld)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Puts half the width past the right edge: with the area ending at 1440, a 1000 pixel window
    // starts at 940 and ends at 1940.
    window->setTopLeftPosition(area.getRight() - window->getWidth() / 2, 100);

    // Only the global modifiers are set, with no mouse event sent; that is enough to count as a
    // held button. They must be cleared again before the second refresh.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    editor->refreshUiFitToScreen();
    EXPECT_EQ(window->getX(), area.getRight() - window->getWidth() / 2) << "a drag in progress is left alone";

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    editor->refreshUiFitToScreen();
    EXPECT_LE(window->getScreenBounds().getRight(), area.getRight());
    // Being pulled in from the right must not push the window out on the left.
    EXPECT_GE(window->getX(), area.getX());
}
