// The OPTIONS menu on a real X screen (Xvfb): with the window focused first,
// the OPTIONS button opens the menu beneath it; in the standalone
// application with the title bar hidden, its Window submenu keeps the audio
// and MIDI device settings reachable. Screenshots are saved for review.
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/PluginEditor.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/shell/TitleBarPreference.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

using namespace tembra::test::window;

namespace
{
// A menu window or dialog of this process on the desktop, other than `except`.
template <typename Kind>
Kind* desktopWindowOf(const juce::Component* except = nullptr)
{
    // The desktop lists its windows from the back to the front, so of several matches the one
    // furthest back is returned. Hidden windows are passed over, which lets a waiting loop take a
    // dialog as gone once it is no longer visible.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = dynamic_cast<Kind*>(desktop.getComponent(i)); c != nullptr && c != except && c->isVisible())
            return c;
    return nullptr;
}

// The result points into `menu` itself, so the caller must keep that menu alive and unchanged
// while using it.
const juce::PopupMenu* subMenuNamed(const juce::PopupMenu& menu, const juce::String& name)
{
    // With `true` the iterator also descends into submenus, so a match may lie at any depth; the
    // first one met wins.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (const auto& item = it.getItem(); item.subMenu != nullptr && item.text == name)
            return item.subMenu.get();
    return nullptr;
}
} // namespace

TEST(OptionsMenuWindow, TheOptionsButtonOpensTheMenuInAFocusedWindow)
{
    // Declared first, so it is in place before the processor is built and goes only after the
    // processor has been destroyed.
    tembra::test::ScratchUserDataFolder scratch;
    Tembra3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    auto* e = dynamic_cast<Tembra3AudioProcessorEditor*>(editor.get());
    ASSERT_NE(e, nullptr);
    e->applyUiScale(0.75f);
    {
        ShownInHostWindow shown(*e);
        ASSERT_TRUE(e->isShowing());
        shown.window.toFront(true);
        runLoopUntil([&] { return shown.window.isActiveWindow(); });

        auto* options = dynamic_cast<juce::Button*>(e->getInspectorHost().findChildWithID("chrome.options"));
        ASSERT_NE(options, nullptr);
        // The menu is a desktop window of its own, so a count above this one shows that it opened
        // and a return to this count that it closed. It has to be taken before the click, which is
        // only handled once the loop turns.
        const int before = juce::Desktop::getInstance().getNumComponents();
        options->triggerClick();
        runLoopUntil([&] { return juce::Desktop::getInstance().getNumComponents() > before; });
        ASSERT_GT(juce::Desktop::getInstance().getNumComponents(), before) << "the menu opened";
        // A newly opened window goes to the front, which is the end of the list. The pointer is
        // good only until the menu is dismissed below.
        auto* menu = juce::Desktop::getInstance().getComponent(juce::Desktop::getInstance().getNumComponents() - 1);
        runLoopUntil([&] { return menu->isShowing(); });
        EXPECT_GE(menu->getScreenY(), options->getScreenY()) << "beneath the OPTIONS button";
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        saveScreen("window-options-menu.png");
        juce::PopupMenu::dismissAllActiveMenus();
        // Dismissed menus are deleted from the message loop, so the count falls back only after
        // some turns.
        runLoopUntil([&] { return juce::Desktop::getInstance().getNumComponents() == before; });
        EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), before);
    }
    // The host window has let go of the editor at the brace above; the editor must in turn be gone
    // before its processor is destroyed.
    editor.reset();
}

TEST(OptionsMenuWindow, WithTheTitleBarHiddenTheWindowMenuOpensTheAudioSettings)
{
    tembra::test::ScratchUserDataFolder scratch;
    // Written before the window is created, so that whatever reads the preference from then on
    // finds the bar hidden.
    ASSERT_TRUE(tembra::ui::titlebar::writeShown(tembra::ui::titlebar::preferenceFile(), false));
    // The wrapper type is one static value for the whole process, and creating the standalone
    // window sets it. It is put back at the end so that later tests don't run as if they were
    // standalone.
    const auto previousWrapper = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    {
        // The framework's own standalone window, as the application opens it.
        juce::StandaloneFilterWindow window("Tembra3", juce::Colours::black, nullptr, false);
        window.setVisible(true);
        // The window created this editor and owns it, so `e` is valid only inside this block.
        auto* e = dynamic_cast<Tembra3AudioProcessorEditor*>(window.getAudioProcessor()->getActiveEditor());
        ASSERT_NE(e, nullptr);
        runLoopUntil([&] { return e->isShowing(); });
        e->applyStandaloneTitleBar();
        EXPECT_EQ(window.getTitleBarHeight(), 0) << "the bar with the framework's Options button is hidden";

        const auto menu = e->buildToolsMenu();
        const auto* windowMenu = subMenuNamed(menu, "Window");
        ASSERT_NE(windowMenu, nullptr);
        // Starts false, so a missing item fails the test just as a disabled one does.
        bool settingsEnabled = false;
        for (juce::PopupMenu::MenuItemIterator it(*windowMenu); it.next();)
            if (it.getItem().text == "Audio / MIDI settings...")
                settingsEnabled = it.getItem().isEnabled;
        EXPECT_TRUE(settingsEnabled);

        // Calls the handler directly, with no menu on the screen; the dialog is then awaited in
        // the message loop.
        e->toolsMenuChosen(1106);
        runLoopUntil([&] { return desktopWindowOf<juce::DialogWindow>() != nullptr; });
        auto* dialog = desktopWindowOf<juce::DialogWindow>();
        ASSERT_NE(dialog, nullptr) << "the device settings dialog opened";
        EXPECT_EQ(dialog->getName(), "Audio/MIDI Settings");
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        saveScreen("window-standalone-audio-settings.png");
        dialog->exitModalState(0); // the dialog deletes itself
        // Looked up afresh on each turn, since `dialog` may already point to a deleted window.
        runLoopUntil([&] { return desktopWindowOf<juce::DialogWindow>() == nullptr; });
        // Takes the processor off the audio player while the window still owns both.
        window.pluginHolder->stopPlaying();
    }
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previousWrapper;
}
