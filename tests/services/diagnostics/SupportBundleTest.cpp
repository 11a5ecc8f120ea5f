// The support ZIP: what it carries, written through the log thread's
// bounded queue, and how it fails.
#include "services/diagnostics/SupportBundle.h"
#include "tests/services/diagnostics/DiagnosticFixture.h"

using tembra::services::diagnostics::DiagnosticService;
using tembra::services::diagnostics::Event;
using tembra::test::DiagnosticFolder;

using SupportBundle = DiagnosticFolder;

namespace
{
// Builds support archives and opens them again to check names, order and contents. Two tests go
// through DiagnosticService, whose log thread writes the archive and then calls back; the other
// two call writeSupportBundle directly, so that they can stop it at a chosen point or give it a
// target it cannot write. The entry names are collected in archive order, because the order is
// part of what is checked.
juce::StringArray entryNames(juce::ZipFile& zip)
{
    juce::StringArray names;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add(zip.getEntry(i)->filename);
    return names;
}

juce::String entryText(juce::ZipFile& zip, const juce::String& name)
{
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(zip.getIndexOfFileName(name)));
    return in != nullptr ? in->readEntireStreamAsString() : juce::String("<missing>");
}
} // namespace

TEST_F(SupportBundle, CarriesTheSummaryAndThe12NewestUsableSessionTexts)
{
    // Holds the names in the order the archive should have: the summary first, then the texts from
    // newest to oldest.
    juce::StringArray expected { "system.txt" };
    for (int i = 0; i < 20; ++i)
    {
        if (i == 2)
            sessionText(i, 10 + i, ".log", ""); // empty: skipped
        else if (i == 4)
            sessionText(i, 10 + i, ".log", juce::String::repeatedString("z", 2 << 20)); // 2 MiB: skipped
        else
        {
            const auto ending = i == 5 ? ".crash.txt" : ".log";
            const auto file = sessionText(i, 10 + i, ending, "session " + juce::String(i) + "\r\nline two\r\n");
            // Thirteen names are the summary and twelve texts. Without 2 and 4, these are the
            // texts 0, 1, 3 and 5 to 13.
            if (expected.size() < 13)
                expected.add(file.getFileName());
        }
    }
    const auto target = scratch.folder().getChildFile("report.zip");
    juce::File ownLog;
    {
        DiagnosticService service(folder); // prunes to 24 closed: all 20 stay
        ownLog = service.getLogFile();
        juce::WaitableEvent finished;
        bool result = false;
        ASSERT_TRUE(service.exportAsync(target, "Tembra3 support report\nversion=1.0.106\n", [&](bool ok) {
            // The result is stored before the signal, so the waiting test reads the finished
            // value.
            result = ok;
            finished.signal();
        }));
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_TRUE(result);
    }
    juce::ZipFile zip(target);
    const auto names = entryNames(zip);
    // The running session's log (its header is written before any export) is
    // the newest text and comes first.
    expected.insert(1, ownLog.getFileName());
    // The service's own log takes one of the twelve places, so the oldest text, number 13, drops
    // out.
    expected.remove(expected.size() - 1);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(entryText(zip, "system.txt"), "Tembra3 support report\nversion=1.0.106\n");
    // Index 0 is the summary and index 1 the service's own log, so index 2 is the newest planted
    // text.
    EXPECT_EQ(entryText(zip, expected[2]), "session 0\r\nline two\r\n") << "CR LF kept";
    EXPECT_TRUE(entryText(zip, expected[1]).startsWith("Tembra3 local diagnostic log\r\n"));
    for (int i = 0; i < zip.getNumEntries(); ++i)
        EXPECT_EQ(zip.getEntry(i)->filename.containsChar('/'), false) << "a flat archive";
}

TEST_F(SupportBundle, AThirdWaitingExportFailsAtOnce)
{
    DiagnosticService service(folder);
    juce::WaitableEvent entered, release;
    // This export is already being written and held in its callback, so it no longer counts as
    // waiting. The second and third fill the two waiting places and the fourth is refused.
    ASSERT_TRUE(service.exportAsync(scratch.folder().getChildFile("first.zip"), "1", [&](bool) {
        entered.signal();
        release.wait(-1);
    }));
    ASSERT_TRUE(entered.wait(60000));
    EXPECT_TRUE(service.exportAsync(scratch.folder().getChildFile("second.zip"), "2", {}));
    EXPECT_TRUE(service.exportAsync(scratch.folder().getChildFile("third.zip"), "3", {}));
    EXPECT_FALSE(service.exportAsync(scratch.folder().getChildFile("fourth.zip"), "4", [](bool) { FAIL() << "never called"; }));
    // The service's destructor can finish only after the log thread leaves the held callback.
    release.signal();
}

TEST_F(SupportBundle, AStopRequestEndsTheExportAndKeepsTheTarget)
{
    for (int i = 0; i < 3; ++i)
        sessionText(i, 10 + i);
    const auto target = scratch.folder().getChildFile("kept.zip");
    ASSERT_TRUE(target.replaceWithText("previous"));
    const auto files = tembra::services::diagnostics::supportReportFiles(folder);
    ASSERT_EQ(files.size(), 3u);
    // The number of times the stop question is answered with no. Even three are not enough for
    // three files, so the question must come at least a fourth time before the target is replaced.
    for (int allowed : { 0, 1, 2, 3 })
    {
        int asked = 0;
        // With allowed at 2, the answers are no, no, yes.
        const std::function<bool()> stop = [&] { return ++asked > allowed; };
        EXPECT_FALSE(tembra::services::diagnostics::writeSupportBundle(target, "s", files, stop)) << allowed;
        EXPECT_EQ(target.loadFileAsString(), "previous");
    }
    // An empty function means that nothing asks for a stop, and the old target is replaced by the
    // summary and three texts.
    EXPECT_TRUE(tembra::services::diagnostics::writeSupportBundle(target, "s", files, {}));
    juce::ZipFile zip(target);
    EXPECT_EQ(zip.getNumEntries(), 4);
}

TEST_F(SupportBundle, AnUnwritableTargetFailsAndLeavesNoTemporaryFile)
{
    folder.createDirectory();
    const auto missing = scratch.folder().getChildFile("no-such-folder/report.zip");
    EXPECT_FALSE(tembra::services::diagnostics::writeSupportBundle(missing, "s", {}, {}));
    const auto taken = scratch.folder().getChildFile("taken.zip");
    ASSERT_TRUE(taken.createDirectory().wasOk());
    EXPECT_FALSE(tembra::services::diagnostics::writeSupportBundle(taken, "s", {}, {}));
    // Counts only files directly in the scratch folder, so the two folders made above do not
    // disturb the zero.
    EXPECT_EQ(scratch.folder().getNumberOfChildFiles(juce::File::findFiles, "*"), 0);
}
