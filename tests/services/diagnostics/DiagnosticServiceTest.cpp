// The local diagnostics log: header, record lines, the bounded queue, the
// 1 MiB limit, session files and their pruning.
#include "services/diagnostics/DiagnosticLogFile.h"
#include "tests/services/diagnostics/DiagnosticFixture.h"

#include <memory>

using tembra::services::diagnostics::DiagnosticLogFile;
using tembra::services::diagnostics::DiagnosticService;
using tembra::services::diagnostics::Event;
using tembra::test::DiagnosticFolder;

using DiagnosticLog = DiagnosticFolder;

namespace
{
// Plants files in a scratch folder, runs a DiagnosticService on it and reads back the bytes it
// left. Construction starts the session and prunes old texts; destruction writes what is still
// queued and removes the marker. Tests therefore plant their files first, copy the paths out and
// close the service's scope before they read the log. The size limit is tested on
// DiagnosticLogFile directly, without a thread, with tailOf reading the end of the file; a file
// shorter than the tail asked for gives an empty string.
juce::String tailOf(const juce::File& file, int bytes)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    const auto size = (int) block.getSize();
    return size < bytes ? juce::String() : juce::String::fromUTF8(static_cast<const char*>(block.getData()) + size - bytes, bytes);
}
} // namespace

TEST_F(DiagnosticLog, WritesTheHeaderAndOneCrLfLinePerRecord)
{
    // Declared outside the scope, because the service is gone when the files are read.
    juce::File log, marker;
    {
        DiagnosticService service(folder);
        ASSERT_TRUE(service.isRunning());
        log = service.getLogFile();
        marker = service.getMarkerFile();
        EXPECT_TRUE(DiagnosticService::isSessionText(log));
        EXPECT_EQ(bytesOf(marker), juce::String((int) ::getpid())) << "the open marker holds the process ID";
        service.record(Event::prepared, 1, 48000.0, 512.0);
        service.record(Event::effectAdded, 1, 3.0, 19.0);
    } // the last pass writes everything queued

    const auto text = bytesOf(log);
    EXPECT_TRUE(text.startsWith("Tembra3 local diagnostic log\r\nversion=1.0.106\r\nos=")) << text;
    EXPECT_TRUE(text.contains("\r\nNo audio, MIDI, project, account, licensing data or automatic upload.\r\n"));
    // Both values are written with two decimals, so 48000.0 becomes 48000.00.
    EXPECT_TRUE(text.contains(" instance=1 event=prepared a=48000.00 b=512.00\r\n")) << text;
    EXPECT_TRUE(text.contains(" instance=1 event=effect_added a=3.00 b=19.00\r\n"));
    // With every CR LF pair taken out, a line feed that is left must have stood alone.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n')) << "every line ends in CR LF";
    EXPECT_FALSE(marker.exists()) << "a closed session has no marker";
}

TEST_F(DiagnosticLog, The257thWaitingRecordIsCountedAsDropped)
{
    juce::File log;
    {
        DiagnosticService service(folder);
        log = service.getLogFile();
        // Hold the log thread inside an export's callback while records pile up.
        juce::WaitableEvent entered, release;
        // The callback runs on the log thread and blocks there, so nothing drains the queue while
        // the records below are added.
        ASSERT_TRUE(service.exportAsync(scratch.folder().getChildFile("hold.zip"), "x", [&](bool) {
            entered.signal();
            release.wait(-1);
        }));
        // Recording may start only once the thread is known to be held; otherwise it could empty
        // the queue in between and no record would be dropped.
        ASSERT_TRUE(entered.wait(60000));
        // The loop index is stored as a, so the records run from a=0 to a=256. The first 256 fill
        // the queue and a=256 finds no room.
        for (int i = 0; i < 257; ++i)
            service.record(Event::stateSaved, 1, i, 0.0);
        // Must come before the scope ends, since the last pass needs the log thread free again.
        release.signal();
    }
    juce::StringArray lines;
    lines.addLines(bytesOf(log));
    lines.removeEmptyStrings();
    int saved = 0;
    for (const auto& line : lines)
        saved += line.contains("event=state_saved") ? 1 : 0;
    EXPECT_EQ(saved, 256);
    EXPECT_EQ(lines[lines.size() - 1], "queue_dropped=1");
    // The last record kept is a=255, so a full queue turns away the new record and does not
    // overwrite an old one.
    EXPECT_TRUE(lines[lines.size() - 2].contains("a=255.00")) << "the count follows the pass's lines";
}

TEST_F(DiagnosticLog, AFolderThatCannotBeMadeLeavesTheServiceIdle)
{
    // A plain file stands where the parent folder should be, so the folder below it cannot be
    // created.
    const auto blocker = scratch.folder().getChildFile("plain-file");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    DiagnosticService service(blocker.getChildFile("Diagnostics"));
    EXPECT_FALSE(service.isRunning());
    service.record(Event::released, 1, 0.0, 0.0); // ignored by the log, kept in memory
    EXPECT_EQ(service.recordedCount(), 1u);
    // Without a running log thread the export is refused through the return value, and the
    // callback is not called.
    EXPECT_FALSE(service.exportAsync(scratch.folder().getChildFile("a.zip"), "x", [](bool) { FAIL(); }));
}

TEST_F(DiagnosticLog, TheFolderIsDiagnosticsInTheUserDataFolder)
{
    EXPECT_EQ(DiagnosticService::installedDirectory(), scratch.folder().getChildFile("Diagnostics"));
}

// The size rule on its own: the text of a pass is counted as it is written
// (CR LF), so the file never passes 1 MiB.
TEST_F(DiagnosticLog, TheLogStopsAtOneMebibyte)
{
    // No service runs in this test, so nothing else creates the folder.
    folder.createDirectory();
    struct Case
    {
        const char* name;
        int shortBy;      // bytes below 1 MiB before the pass
        juce::String pass;
        bool limitLine;
    };
    const juce::String hundred = juce::String::repeatedString("a", 99) + "\n"; // 101 bytes on disk
    const juce::String tenLines = juce::String::repeatedString(juce::String::repeatedString("b", 9) + "\n", 10);
    // The limit line takes 25 bytes with its CR LF. With 76 bytes left, a 100-byte pass is refused
    // but the line fits; with 16 left, neither the 20-byte pass nor the line fits. With 105 left,
    // counting characters would let 100 through, while the 110 bytes really written do not fit.
    const Case cases[] = {
        { "76 short, 100-byte pass", 76, juce::String::repeatedString("c", 100), true },
        { "16 short, 20-byte pass", 16, juce::String::repeatedString("d", 20), false },
        { "line feeds count twice", 105, tenLines, true }, // 100 characters, 110 bytes written
        { "fits", 200, hundred, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.getChildFile(juce::String(c.name).replaceCharacter(' ', '_') + ".log");
        // Fills the file with zero bytes up to shortBy below the limit, so that each case starts a
        // known distance from it.
        ASSERT_TRUE(file.replaceWithData(juce::MemoryBlock((size_t) (DiagnosticLogFile::sizeLimit - c.shortBy), true).getData(),
                                         (size_t) (DiagnosticLogFile::sizeLimit - c.shortBy)));
        DiagnosticLogFile log(file);
        const auto before = file.getSize();
        const auto outcome = log.appendPass(c.pass);
        if (juce::String(c.name) == "fits")
        {
            EXPECT_EQ(outcome, DiagnosticLogFile::Outcome::appended);
            EXPECT_EQ(file.getSize(), before + 101);
            continue;
        }
        EXPECT_EQ(outcome, DiagnosticLogFile::Outcome::limitReached);
        // One comparison covers both outcomes: the tail must be the message exactly when the case
        // expects it.
        EXPECT_EQ(tailOf(file, 25) == "Log size limit reached.\r\n", c.limitLine);
        EXPECT_EQ(file.getSize(), before + (c.limitLine ? 25 : 0));
        EXPECT_LE(file.getSize(), DiagnosticLogFile::sizeLimit);
        // The log stays closed even when there is room: the case with 16 bytes left could still
        // hold these three.
        EXPECT_EQ(log.appendPass("e\n"), DiagnosticLogFile::Outcome::closed);
        EXPECT_EQ(file.getSize(), before + (c.limitLine ? 25 : 0)) << "nothing after the limit";
    }
}

TEST_F(DiagnosticLog, SessionTextNames)
{
    struct Case
    {
        const char* name;
        bool session;
    };
    // The accepted names have four pieces, the last in hex digits of either case, and end in .log
    // or .crash.txt. Among the others, 42a2 has a letter in the process ID, deadbeeg has a g that
    // is no hex digit, and -x adds a fifth piece.
    const Case cases[] = {
        { "20261214-130501-4242-0a1b2c3d.log", true },
        { "20261214-130501-4242-0A1B2C3D.log", true },
        { "20261214-130501-1-deadbeef.crash.txt", true },
        { "20261214-130501--deadbeef.log", false },      // empty process piece
        { "2026-130501-4242-deadbeef.log", false },      // 4-digit time piece
        { "20261214130501424200abcdef.log", false },     // no dashes
        { "20261214-130501-4242-deadbeef.running", false },
        { "20261214-130501-4242-deadbeeg.log", false },
        { "20261214-130501-4242-deadbeef-x.log", false },
        { "20261214-130501-42a2-deadbeef.log", false },
        { "20261214-130501-4242-deadbeef.txt", false },
    };
    // The files are not created here, so the name alone decides.
    for (const auto& c : cases)
        EXPECT_EQ(DiagnosticService::isSessionText(juce::File("/tmp").getChildFile(c.name)), c.session) << c.name;
}

TEST_F(DiagnosticLog, StartPrunesAllButThe24NewestClosedSessionTexts)
{
    // Ages run from 100 to 129 minutes, so the index gives the order by age.
    for (int i = 0; i < 30; ++i)
        sessionText(i, 100 + i); // 0 newest .. 29 oldest
    // Older than all thirty, so age alone would remove it; its marker names this running process
    // and keeps it.
    const auto open = sessionText(40, 1000);
    folder.getChildFile(open.getFileNameWithoutExtension() + ".running").replaceWithText(juce::String((int) ::getpid()));
    // A session whose process ended without closing it counts as closed.
    const auto crashed = sessionText(41, 2000);
    const auto crashedMarker = folder.getChildFile(crashed.getFileNameWithoutExtension() + ".running");
    // The marker names a process that has already been reaped, so the session cannot still be
    // open.
    crashedMarker.replaceWithText(juce::String(endedProcessId()));

    {
        DiagnosticService service(folder);
    }
    // Texts 0 to 23 stay and 24 to 29 go. Number 23 survives, so neither the open session nor the
    // service's own log uses up one of the 24 places.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(folder.getChildFile("20260101-0000" + juce::String(i).paddedLeft('0', 2) + "-4242-0000abcd.log").exists(), i < 24) << i;
    EXPECT_TRUE(open.exists()) << "an open session is never pruned";
    EXPECT_FALSE(crashed.exists()) << "a crashed session no longer pins its log";
    EXPECT_FALSE(crashedMarker.exists()) << "its marker goes with its texts";
}

TEST_F(DiagnosticLog, ExceptionReportsCountOnlyFilledCrashFiles)
{
    sessionText(1, 5, ".crash.txt", "report");
    sessionText(2, 6, ".crash.txt", "");
    juce::File ownCrash;
    {
        DiagnosticService service(folder);
        ownCrash = service.getCrashFile();
        ASSERT_TRUE(ownCrash.create().wasOk());
        // Three crash files exist now, but only the first has any text.
        EXPECT_EQ(service.exceptionReports(), 1u);
    }
    EXPECT_FALSE(ownCrash.exists()) << "an empty report of the session is removed at shut-down";
    EXPECT_TRUE(folder.getChildFile("20260101-000002-4242-0000abcd.crash.txt").exists()) << "other sessions' files stay";
}
