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
