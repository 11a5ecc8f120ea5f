// The title-bar toggle of the editor: nothing in a plug-in host; in the
// standalone application a failed save keeps the change and says so.
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/shell/TitleBarPreference.h"

using tembra::test::editor::EditorFixture;

using StandaloneTitleBar = EditorFixture;

TEST_F(StandaloneTitleBar, InAPluginHostNothingHappens)
{
    tembra::test::ScratchUserDataFolder scratch;
    auto& e = open();
    EXPECT_EQ(e.standaloneWindow(), nullptr);
    const bool before = e.isTitleBarShown();
    e.toggleStandaloneTitleBar();
    EXPECT_EQ(e.isTitleBarShown(), before);
    EXPECT_FALSE(tembra::ui::titlebar::preferenceFile().exists());
    EXPECT_EQ(find("standalone.window.drag"), nullptr);
}

TEST_F(StandaloneTitleBar, AFailedSaveKeepsTheChangeAndSaysSo)
{
    tembra::test::ScratchUserDataFolder scratch;
    const auto file = tembra::ui::titlebar::preferenceFile();
    // The file says shown before the processor and the editor exist, because the editor reads it
    // while it is being built.
    ASSERT_TRUE(tembra::ui::titlebar::writeShown(file, true));
    // The processor as the standalone application makes it.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    // Takes the place of the fixture's processor ahead of open(), so the editor is built on a
    // standalone one.
    processor = std::make_unique<Tembra3AudioProcessor>();
    // AudioProcessor picks this type up in its constructor, so it is put back as soon as the one
    // processor exists; left set, later ones would be standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    auto& e = open();
    ASSERT_TRUE(e.isTitleBarShown()) << "read at construction";

    e.toggleStandaloneTitleBar();
    EXPECT_FALSE(e.isTitleBarShown());
    EXPECT_EQ(file.loadFileAsString(), "hidden");
    EXPECT_FALSE(e.isHeaderStatusError());

    ASSERT_TRUE(file.getParentDirectory().deleteRecursively());
    // With a plain file under the folder's name the preference has no folder to be written into,
    // so the next save must fail.
    ASSERT_TRUE(file.getParentDirectory().replaceWithText("in the way"));
    e.toggleStandaloneTitleBar();
    EXPECT_TRUE(e.isTitleBarShown()) << "the change holds for this session";
    EXPECT_TRUE(e.isHeaderStatusError());
    EXPECT_EQ(e.getHeaderStatusMessage(), "Title bar changed for this session. Could not save the preference.");
    EXPECT_EQ(e.getHeaderStatusDeadline(), clock.nowMs + 3000.0);
}
