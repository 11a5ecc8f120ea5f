// The standalone title-bar preference: only "shown" (trimmed, exact case)
// means shown; a file longer than the bounded read counts as hidden.
#include "tests/support/ScratchUserDataFolder.h"
#include "ui/shell/TitleBarPreference.h"

#include <gtest/gtest.h>

TEST(TitleBarPreference, OnlyTheExactWordShowsTheTitleBar)
{
    tembra::test::ScratchUserDataFolder scratch;
    const auto file = tembra::ui::titlebar::preferenceFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    EXPECT_EQ(file.getFileName(), "standalone-title-bar.txt");
    EXPECT_FALSE(tembra::ui::titlebar::readShown(file)) << "missing file";

    struct Case
    {
        juce::String content;
        bool shown;
    };
    const Case cases[] = {
        { "shown", true },
        { "shown\r\n", true },
        { "  shown \n", true },
        { "Shown", false },
        { "hidden", false },
        { "", false },
        { "shown shown", false },
        { "shown" + juce::String::repeatedString(" ", 200), false }, // over the read bound, though it trims to "shown"
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.replaceWithText(c.content, false, false, nullptr));
        EXPECT_EQ(tembra::ui::titlebar::readShown(file), c.shown) << "\"" << c.content.substring(0, 20) << "\"";
    }
    EXPECT_FALSE(tembra::ui::titlebar::readShown(file.getParentDirectory())) << "a folder";
}

TEST(TitleBarPreference, WritesTheBareWordAtomicallyAndReportsAFailure)
{
    tembra::test::ScratchUserDataFolder scratch;
    const auto file = tembra::ui::titlebar::preferenceFile();
    ASSERT_FALSE(file.getParentDirectory().exists());
    for (const bool shown : { true, false, true })
    {
        ASSERT_TRUE(tembra::ui::titlebar::writeShown(file, shown)); // creates the folder the first time
        EXPECT_EQ(file.loadFileAsString(), shown ? "shown" : "hidden");
        EXPECT_EQ(tembra::ui::titlebar::readShown(file), shown);
    }
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << "no temporary left";

    // A file where the folder should be: the write fails and nothing is created.
    ASSERT_TRUE(file.getParentDirectory().deleteRecursively());
    ASSERT_TRUE(file.getParentDirectory().replaceWithText("not a folder"));
    EXPECT_FALSE(tembra::ui::titlebar::writeShown(file, true));
    EXPECT_EQ(file.getParentDirectory().loadFileAsString(), "not a folder");
}

TEST(TitleBarPreference, WindowsArePulledBackOntoTheUsableArea)
{
    const juce::Rectangle<float> usable { 0.0f, 27.5f, 1440.0f, 872.5f }; // top edge rounds up to 28, bottom 900
    struct Case
    {
        juce::Rectangle<int> outer;
        juce::Point<int> expected;
    };
    const Case cases[] = {
        { { 100, 100, 800, 600 }, { 100, 100 } },   // inside: stays
        { { -400, 100, 800, 600 }, { 0, 100 } },    // half off the left
        { { 1000, 500, 800, 600 }, { 640, 300 } },  // half off the right and bottom
        { { 50, 0, 800, 600 }, { 50, 28 } },        // over the top bar
        { { 200, 200, 1600, 1000 }, { 0, 28 } },    // larger than the area: left / top aligned
    };
    for (const auto& c : cases)
        EXPECT_EQ(tembra::ui::titlebar::onScreenPosition(c.outer, usable), c.expected) << c.outer.toString();
}
