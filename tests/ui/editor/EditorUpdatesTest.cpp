// The update dialogs in the editor: built hidden, opened from the header,
// one update service for every instance of the process.
#include "tests/ui/editor/EditorTestKit.h"

using tembra::test::editor::EditorFixture;

using EditorUpdates = EditorFixture;

TEST_F(EditorUpdates, TheDialogsStartHiddenAndTheHeaderOpensTheUpdatesDialog)
{
    open();
    ASSERT_NE(find("updates.panel"), nullptr);
    ASSERT_NE(find("updates.notice"), nullptr);
    EXPECT_FALSE(visible("updates.panel"));
    EXPECT_FALSE(visible("updates.notice"));
    click("updates.open");
    EXPECT_TRUE(visible("updates.panel"));
    auto* run = dynamic_cast<juce::Button*>(find("updates.run"));
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->isVisible()); // nothing downloaded
    EXPECT_EQ(find("updates.panel")->getBounds(), juce::Rectangle<int>(420, 120, 760, 592));
    EXPECT_EQ(find("updates.notice")->getBounds(), juce::Rectangle<int>(510, 240, 580, 190));
    click("updates.open"); // the header button toggles the dialog
    EXPECT_FALSE(visible("updates.panel"));
    click("updates.open");
    click("updates.later");
    EXPECT_FALSE(visible("updates.panel"));

    // The editor's update step leaves the header label alone while nothing is announced.
    editor->refreshUpdateParts(clock.nowMs);
    auto* header = dynamic_cast<juce::Button*>(find("updates.open"));
    EXPECT_EQ(header->getButtonText(), "v1.0.106 / UPDATES");
    EXPECT_FALSE(visible("updates.notice"));
}

TEST_F(EditorUpdates, EveryInstanceSharesOneUpdateService)
{
    Tembra3AudioProcessor other;
    EXPECT_EQ(&processor->getUpdateService(), &other.getUpdateService());
    EXPECT_EQ(processor->getUpdateService().getConfig().folder.getFileName(), "Updates");
    EXPECT_EQ(processor->getUpdateService().snapshot().status, tembra::services::distribution::UpdateService::notConfiguredStatus());
}
