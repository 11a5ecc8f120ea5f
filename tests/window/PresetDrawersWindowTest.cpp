// The preset drawers' dialogs in real windows (Xvfb): without a script and
// without zenity or kdialog, a file or folder chooser is the framework's own
// dialog and a confirmation its alert window, each answering through the same
// callback; and screenshots of the save and compare drawers for review.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/foundation/ScriptedDialogs.h"

using tembra::test::window::HostWindow;
using tembra::test::window::runLoopUntil;
using tembra::test::window::saveScreen;
namespace dialogs = tembra::ui::dialogs;

namespace
{
template <typename Type>
Type* findOnDesktop()
{
    // Unlike a test for visibility, this finds a window as soon as it is on the desktop, so
    // callers that need it on the screen wait for `isShowing` as well.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = dynamic_cast<Type*>(desktop.getComponent(i)))
            return found;
    return nullptr;
}
} // namespace

TEST(PresetDialogsWindow, WithoutADesktopDialogTheBuiltInChooserAnswers)
{
    // With either program installed the dialog would belong to another process and never appear
    // among this process's desktop components, so the test is skipped and does not fail.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "zenity or kdialog is installed: the desktop's own dialog would open";
    // The first round asks for a file with patterns, the second for a folder without any; both
    // must end in the same kind of dialog box.
    for (const bool folder : { false, true })
    {
        // The chooser works asynchronously and has to outlive the call that opens it, so its
        // holder lives for the whole round. Each round starts with an empty one.
        std::unique_ptr<juce::FileChooser> holder;
        dialogs::FileRequest request;
        request.title = folder ? "Select the moved wavetable library folder" : "Import portable preset pack";
        request.patterns = folder ? "" : "*.tembra3pack;*.zip";
        request.directories = folder;
        bool answered = false;
        // Starts as a path that is not empty, so the comparison with an empty file below passes
        // only if the callback really delivered one.
        juce::File chosen { "/not/answered" };
        dialogs::chooseFile(holder, request, [&](const juce::File& file) {
            answered = true;
            chosen = file;
        });
        runLoopUntil([] { return findOnDesktop<juce::FileChooserDialogBox>() != nullptr; });
        auto* box = findOnDesktop<juce::FileChooserDialogBox>();
        ASSERT_NE(box, nullptr) << request.title;
        EXPECT_EQ(box->getName(), request.title);
        runLoopUntil([&] { return box->isShowing(); });
        if (!folder)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(500); // painted
            saveScreen("preset_pack_chooser_window.png");
        }
        box->exitModalState(0); // Cancel
        // The callback runs from the message loop after the dialog has ended, not inside
        // `exitModalState`.
        runLoopUntil([&] { return answered; });
        EXPECT_TRUE(answered) << request.title;
        EXPECT_EQ(chosen, juce::File()) << "a cancelled dialog answers with no file";
    }
}

TEST(PresetDialogsWindow, WithoutAScriptAConfirmationIsTheFrameworksAlert)
{
    dialogs::BoxRequest request;
    request.title = "Delete user preset?";
    request.message = "Permanently delete \"Glass\" from the User library?";
    request.okText = "Delete";
    request.cancelText = "Cancel";
    // A count and not a flag, so that an answer given twice during the wait fails the test.
    int answers = 0;
    // Starts true, the opposite of what Cancel should give, so a callback that never ran could not
    // pass for a refusal.
    bool accepted = true;
    dialogs::confirm(request, nullptr, [&](bool ok) {
        ++answers;
        accepted = ok;
    });
    // The alert may open only once the loop turns, so it is awaited before it is looked up.
    runLoopUntil([] { return findOnDesktop<juce::AlertWindow>() != nullptr; });
    auto* alert = findOnDesktop<juce::AlertWindow>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Delete user preset?");
    alert->exitModalState(0); // Cancel
    runLoopUntil([&] { return answers > 0; });
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(accepted);
}

using PresetDrawersWindow = tembra::test::editor::EditorFixture;

TEST_F(PresetDrawersWindow, SaveAndCompareDrawersOnScreen)
{
    auto& e = open();
    e.setHeadlessShowing(false);
    // A local of the test, so it is destroyed before the fixture that holds the editor is torn
    // down.
    HostWindow window;
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));

    click("preset.save");
    runLoopUntil([this] { return find("preset.save.drawer")->isShowing(); });
    // `true` also accepts focus held by a child of the name field. The check on RESTORE A below
    // passes `false` and so asks for the button itself.
    EXPECT_TRUE(find("preset.save.name")->hasKeyboardFocus(true));
    // Runs its full length, as the condition is never true, so the drawer is painted before the
    // screenshot.
    runLoopUntil([] { return false; });
    saveScreen("preset_save_drawer_window.png");

    // With A captured, opening the compare drawer puts the focus on RESTORE A.
    processor->getPresetManager().captureCompareSnapshot(Tembra3PresetManager::CompareSlot::A, true);
    click("history.compare");
    runLoopUntil([this] { return find("drawer.compare")->isShowing(); });
    EXPECT_TRUE(find("compare.restoreA")->hasKeyboardFocus(false));
    runLoopUntil([] { return false; });
    saveScreen("preset_compare_drawer_window.png");
    // Takes the editor out of the window while both still exist.
    window.clearContentComponent();
}
