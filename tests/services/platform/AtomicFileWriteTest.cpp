// User files are replaced whole or not at all.
#include "services/platform/AtomicFileWrite.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>

// Writes through writeFileAtomically into a scratch folder and checks both outcomes: a success
// replaces the whole content, and a failure leaves what stood there.
TEST(AtomicFileWrite, ReplacesTheTargetAndLeavesNoTemporaryFile)
{
    tembra::test::ScratchUserDataFolder scratch;
    const auto target = scratch.folder().getChildFile("a.xml");
    ASSERT_TRUE(target.replaceWithText("old"));
    const std::string bytes = "new\r\ntext";
    ASSERT_TRUE(tembra::platform::writeFileAtomically(target, bytes.data(), bytes.size()));
    EXPECT_EQ(target.loadFileAsString(), juce::String(bytes));
    EXPECT_EQ(scratch.folder().getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // The count above skips hidden files and this one includes them, so a leftover temporary file
    // shows up even under a hidden name.
    EXPECT_EQ(scratch.folder().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

TEST(AtomicFileWrite, AFailedWriteKeepsThePreviousFile)
{
    tembra::test::ScratchUserDataFolder scratch;
    // The parent folder does not exist, and the write must fail instead of creating it.
    EXPECT_FALSE(tembra::platform::writeFileAtomically(scratch.folder().getChildFile("missing/a.xml"), "x", 1));
    const auto folder = scratch.folder().getChildFile("taken");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    EXPECT_FALSE(tembra::platform::writeFileAtomically(folder, "x", 1)) << "a folder is never replaced by a file";
    EXPECT_TRUE(folder.isDirectory());
}
