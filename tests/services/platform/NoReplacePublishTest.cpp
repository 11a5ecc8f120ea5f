// Publishing a staged file only under a name nobody holds.
#include "services/platform/NoReplacePublish.h"

#include <gtest/gtest.h>

namespace
{
// Each test gets a folder with a fresh UUID in its name, so parallel or aborted runs cannot leave
// files that upset the count at the end.
struct NoReplacePublish : ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("tembra3-publish-" + juce::Uuid().toString());
    // A fatal failure here makes the framework skip the test body.
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F(NoReplacePublish, AFreeNameIsTakenAndAnExistingOneIsNeverReplaced)
{
    namespace platform = tembra::platform;
    const auto target = folder.getChildFile("Pad.wav");
    const auto staged = platform::stagingFileFor(target);
    // Staying in the target's folder keeps both names on one file system, where a file can change
    // its name without being copied.
    EXPECT_EQ(staged.getParentDirectory(), folder);
    EXPECT_TRUE(staged.getFileName().startsWithChar('.'));
    EXPECT_FALSE(staged.hasFileExtension("wav")) << "scans for *.wav never list a staging file";
    ASSERT_TRUE(staged.replaceWithText("new"));
    ASSERT_TRUE(platform::publishWithoutReplacing(staged, target));
    EXPECT_FALSE(staged.exists());
    EXPECT_EQ(target.loadFileAsString(), "new");

    const auto second = platform::stagingFileFor(target);
    ASSERT_TRUE(second.replaceWithText("newer"));
    // The target now exists, so this publish must fail and leave both files as they were.
    EXPECT_FALSE(platform::publishWithoutReplacing(second, target));
    EXPECT_EQ(target.loadFileAsString(), "new");
    EXPECT_TRUE(second.existsAsFile()) << "the caller decides what happens to a refused file";

    EXPECT_FALSE(platform::writeNewFile(target, "x", 1));
    EXPECT_EQ(target.loadFileAsString(), "new");
    EXPECT_TRUE(platform::writeNewFile(folder.getChildFile("Fresh.txt"), "abc", 3));
    EXPECT_EQ(folder.getChildFile("Fresh.txt").loadFileAsString(), "abc");
    // The parent folder does not exist, and writing a new file does not create it.
    EXPECT_FALSE(platform::writeNewFile(folder.getChildFile("Missing/Fresh.txt"), "abc", 3));
    // Only the two published files and the refused staging file remain.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 3);
}
