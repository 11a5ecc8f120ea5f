// Outside files are opened only when they are regular files: a named pipe, a
// device, a folder or a link to one is refused at once with its reason.
#include "services/platform/RegularFileInput.h"
#include "services/platform/SafeJsonReader.h"
#include "services/platform/SafeXmlReader.h"
#include "tests/support/FifoTrap.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>


using namespace tembra::platform;

TEST(RegularFileInput, ReadsARegularFileLikeAFileStream)
{
    tembra::test::ScratchUserDataFolder scratch;
    const auto file = scratch.folder().getChildFile("a.txt");
    ASSERT_TRUE(file.replaceWithText("0123456789"));
    RegularFileInputStream in(file);
    ASSERT_TRUE(in.openedOk());
    EXPECT_EQ(in.getError(), FileOpenError::none);
    EXPECT_EQ(in.getTotalLength(), 10);
    char two[2] {};
    EXPECT_EQ(in.read(two, 2), 2);
    EXPECT_EQ(two[1], '1');
    EXPECT_TRUE(in.setPosition(8));
    // Reading starts at the position just set, so 8 of 10 leaves the last two digits.
    EXPECT_EQ(in.readEntireStreamAsString(), "89");
    EXPECT_TRUE(in.isExhausted());

    // Through a link, too: only the type of what it names counts.
    const auto link = scratch.folder().getChildFile("link.txt");
    ASSERT_TRUE(file.createSymbolicLink(link, true));
    juce::MemoryBlock bytes;
    // The limit is inclusive: ten bytes pass a limit of 10 and fail a limit of 9 below.
    EXPECT_EQ(readRegularFile(link, 10, bytes), FileOpenError::none);
    EXPECT_EQ(bytes.toString(), "0123456789");
    EXPECT_EQ(readRegularFile(link, 9, bytes), FileOpenError::tooLarge);
    // The block still held ten bytes from the call before, so a refusal has to empty it; a caller
    // never sees stale content.
    EXPECT_EQ(bytes.getSize(), 0u);
}

TEST(RegularFileInput, RefusesPipesDevicesAndFoldersWithoutWaiting)
{
    tembra::test::ScratchUserDataFolder scratch;
    tembra::test::FifoTrap trap;
    // Opening a pipe for reading normally blocks until a writer appears, so a reader that opens
    // before checking the type would hang here.
    const auto fifo = trap.plant(scratch.folder().getChildFile("pipe.xml"));
    const auto link = scratch.folder().getChildFile("link.wav");
    ASSERT_TRUE(fifo.createSymbolicLink(link, true));
    const auto json = trap.plant(scratch.folder().getChildFile("pipe.json"));
    struct Case
    {
        juce::File file;
        FileOpenError expected;
    };
    // The link is judged by the pipe it names, not by being a link. A missing parent folder counts
    // as missing, just like a missing file.
    const Case cases[] = {
        { fifo, FileOpenError::notRegular },
        { link, FileOpenError::notRegular },
        { juce::File("/dev/null"), FileOpenError::notRegular },
        { scratch.folder(), FileOpenError::notRegular },
        { scratch.folder().getChildFile("absent.xml"), FileOpenError::missing },
        { scratch.folder().getChildFile("absent/x.xml"), FileOpenError::missing },
    };
    // The checks run under the trap's time limit because the failure they look for is a call that
    // does not return.
    trap.finishesWithin("the readers", [&] {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.file.getFullPathName());
            // The status query, the stream, the opener and the whole-file reader must agree on
            // each path, so a caller may use whichever suits it.
            EXPECT_EQ(regularFileStatus(c.file), c.expected);
            RegularFileInputStream in(c.file);
            EXPECT_FALSE(in.openedOk());
            EXPECT_EQ(in.getError(), c.expected);
            // The opener reports failure by null alone; a caller that needs the reason has to use
            // one of the others.
            EXPECT_EQ(openRegularFile(c.file), nullptr);
            juce::MemoryBlock bytes;
            EXPECT_EQ(readRegularFile(c.file, 1024, bytes), c.expected);
        }
        XmlReadError error = XmlReadError::none;
        juce::String message;
        EXPECT_EQ(readXmlFile(fifo, {}, &error, &message), nullptr);
        // The XML reader has no separate code for a file of the wrong type: it reports
        // `unreadable`, and the message holds the detail.
        EXPECT_EQ(error, XmlReadError::unreadable);
        EXPECT_EQ(message, "The path is not a regular file.");
        // The JSON reader gives no reason at all, only a void value.
        EXPECT_TRUE(readJsonFile(json, {}).isVoid());
    });
}
