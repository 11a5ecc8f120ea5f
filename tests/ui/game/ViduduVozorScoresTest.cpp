// The game's local score file: nickname cleaning, what a file on disk loads
// as, the top-ten rules of submit, the written form, and the shared lock that
// lets several processes add runs without losing one.
#include "services/platform/InterProcessFileLock.h"
#include "tests/support/ScratchUserDataFolder.h"
#include "ui/game/ViduduVozorScores.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using tembra::ui::ViduduVozorScores;

namespace
{
// Tests write the file through loadText() or through submit(), then often check it with a second
// store, because a new store loads what is on disk.
class ScoreFile : public ::testing::Test
{
protected:
    tembra::test::ScratchUserDataFolder scratch;
    // Members are built in the order they are declared, so the scratch folder must stay above this
    // one: defaultFile() has to find it already in place.
    juce::File file = ViduduVozorScores::defaultFile();

    ViduduVozorScores loadText(const juce::String& text)
    {
        // In a new scratch folder the parent directory may not exist yet, and the text could not
        // be written without it.
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
        return ViduduVozorScores(file);
    }

    // Ten stored runs scoring 100, 90, ..., 10, saved by "OLD".
    void fillTable()
    {
        // Going through submit() gives the tests a file in the store's own format, with OLD as the
        // stored nickname.
        ViduduVozorScores table(file);
        for (int i = 10; i >= 1; --i)
            ASSERT_TRUE(table.submit("OLD", i * 10, 1, 0));
    }
};
} // namespace

// The steps run in a fixed order: drop characters that are not allowed, cut to 16, trim, and use
// PLAYER if nothing is left. Trimming before the cut would let the second case keep 16 letters and
// not 15.
TEST(ViduduVozorNick, CleaningKeepsSixteenAllowedCharactersThenTrims)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        { "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP" },   // 20 letters keep 16
        { " ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO" },   // the leading space counts before the trim
        { "  two words  ", "two words" },                 // outer spaces go, the inner one stays
        { "!!!///'''", "PLAYER" },                         // symbols only
        { "", "PLAYER" },
        { "   ", "PLAYER" },
        { "a'b/c-d.e_f 9", "abc-d.e_f 9" },               // apostrophes and slashes dropped, order kept
        { "x\xf0\x9f\x98\x80y", "xy" },                   // emoji dropped
        { "\t tab", "tab" },                              // a tab is no kept character
    };
    // The emoji bytes are UTF-8, which a juce::String built from a plain char pointer does not
    // expect, so they are decoded explicitly.
    for (const auto& c : cases)
        EXPECT_EQ(ViduduVozorScores::cleanNick(juce::String::fromUTF8(c.in)), juce::String(c.out)) << c.in;
}

TEST_F(ScoreFile, TheFileLivesInPreferencesOfTheUserDataFolder)
{
    EXPECT_EQ(file, scratch.folder().getChildFile("Preferences").getChildFile("vidudu-vozor.json"));
}

TEST_F(ScoreFile, UnreadableFilesLoadTheDefaults)
{
    // The entry is valid and the files around it use ZED and a switched-off sound, so a file that
    // was wrongly accepted would show in all three checks.
    const juce::String entry = R"({"nick":"A","score":5,"level":1,"difficulty":1})";
    struct Case
    {
        const char* name;
        juce::String text;
    };
    const Case cases[] = {
        { "version 2", R"({"version":2,"nick":"ZED","sound":false,"scores":[)" + entry + "]}" },
        { "not JSON", "version 1" },
        { "an array", "[1]" },
        { "16,385 bytes",
          [&] {
              // Trailing spaces keep the JSON valid, so size is the only reason to refuse it. The
              // text is plain ASCII, where the character count equals the byte count.
              juce::String t = R"({"version":1,"nick":"ZED","sound":false,"scores":[)" + entry + "]}";
              return t + juce::String::repeatedString(" ", 16385 - t.length());
          }() },
    };
    for (const auto& c : cases)
    {
        const auto table = loadText(c.text);
        EXPECT_TRUE(table.getEntries().empty()) << c.name;
        EXPECT_EQ(table.getNick(), "PLAYER") << c.name;
        EXPECT_TRUE(table.getSound()) << c.name;
    }
    // One byte less is still a file.
    juce::String t = R"({"version":1,"nick":"ZED","sound":false,"scores":[)" + entry + "]}";
    // 16,384 bytes is the largest size accepted, and here the same content loads in full.
    const auto kept = loadText(t + juce::String::repeatedString(" ", 16384 - t.length()));
    EXPECT_EQ(kept.getEntries().size(), 1u);
    EXPECT_EQ(kept.getNick(), "ZED");
    EXPECT_FALSE(kept.getSound());
}

TEST_F(ScoreFile, BadEntriesAreSkippedOneByOneAndDifficultiesClamp)
{
    // The first five entries each break one rule: score 0, a level that is not whole, a nickname
    // that is no string, a score above 1,000,000,000 and a level above 1,000,000. The last three
    // stay, one of them without a difficulty.
    const auto table = loadText(R"({"version":1,"nick":"  Pl@yer  ","scores":[
        {"nick":"zero","score":0,"level":1},
        {"nick":"half","score":40,"level":1.5},
        {"nick":7,"score":40,"level":1},
        {"nick":"big","score":1000000001,"level":1},
        {"nick":"deep","score":40,"level":1000001},
        {"nick":"seven","score":30,"level":2,"difficulty":7},
        {"nick":"minus","score":50,"level":3,"difficulty":-1},
        {"nick":"no/slash","score":20,"level":1}]})");
    ASSERT_EQ(table.getEntries().size(), 3u);
    EXPECT_EQ(table.getNick(), "Plyer");
    const auto& e = table.getEntries();
    // The file lists the kept scores as 30, 50, 20, and loading sorts them to 50, 30, 20.
    // Difficulty -1 becomes 0 and 7 becomes 2.
    EXPECT_EQ(e[0].nick, "minus");
    EXPECT_EQ(e[0].difficulty, 0);
    EXPECT_EQ(e[1].nick, "seven");
    EXPECT_EQ(e[1].difficulty, 2);
    EXPECT_EQ(e[1].level, 2);
    EXPECT_EQ(e[2].nick, "noslash");
}

TEST_F(ScoreFile, ALowerEleventhRunIsAcceptedWithoutChangingTheTable)
{
    fillTable();
    const auto before = file.loadFileAsString();
    ViduduVozorScores table(file);
    // True means the run was dealt with, not that it entered the table. The nickname is the stored
    // one, so that does not change the file either.
    EXPECT_TRUE(table.submit("OLD", 5, 1, 0));
    EXPECT_EQ(file.loadFileAsString(), before);
    ASSERT_EQ(table.getEntries().size(), 10u);
    EXPECT_EQ(table.getEntries().back().score, 10);
}

TEST_F(ScoreFile, ARunEqualToTheTenthIsDroppedAndAHigherOneEntersInOrder)
{
    fillTable();
    ViduduVozorScores table(file);
    // An equal score goes behind the older 10, which makes it eleventh, and it is cut off.
    EXPECT_TRUE(table.submit("NEW", 10, 1, 2));
    ASSERT_EQ(table.getEntries().size(), 10u);
    EXPECT_EQ(table.getEntries().back().nick, "OLD") << "the older entry stays ahead of an equal newer one";

    // The table becomes 100, 90 from OLD, 90 from NEW, 80 and so on. The old 10 falls out, so 20
    // is now the last score.
    EXPECT_TRUE(table.submit("NEW", 90, 4, 2));
    ViduduVozorScores reread(file);
    ASSERT_EQ(reread.getEntries().size(), 10u);
    EXPECT_EQ(reread.getEntries()[1].nick, "OLD") << "equal scores keep the older run first";
    EXPECT_EQ(reread.getEntries()[2].nick, "NEW");
    EXPECT_EQ(reread.getEntries()[2].level, 4);
    EXPECT_EQ(reread.getEntries()[2].difficulty, 2);
    EXPECT_EQ(reread.getEntries().back().score, 20);
    EXPECT_EQ(reread.getNick(), "NEW");
}

TEST_F(ScoreFile, OutOfRangeRunsAreRefusedWithoutTouchingTheFile)
{
    ViduduVozorScores table(file);
    // Each call breaks one limit by a single step: scores run from 1 to 1,000,000,000 and levels
    // from 1 to 1,000,000. A refused run does not even create the file.
    EXPECT_FALSE(table.submit("A", 0, 1, 0));
    EXPECT_FALSE(table.submit("A", 1000000001, 1, 0));
    EXPECT_FALSE(table.submit("A", 5, 0, 0));
    EXPECT_FALSE(table.submit("A", 5, 1000001, 0));
    EXPECT_FALSE(file.exists());
}

TEST_F(ScoreFile, TheFileIsIndentedJsonWithCrLfAndKeysInOrder)
{
    ViduduVozorScores table(file);
    ASSERT_TRUE(table.setSound(false));
    // The outer spaces and the difficulty 9 are put right before writing: the file must hold Ace
    // and difficulty 2.
    ASSERT_TRUE(table.submit(" Ace ", 1200, 3, 9));
    const auto text = file.loadFileAsString();
    EXPECT_FALSE(text.startsWithChar(static_cast<juce::juce_wchar>(0xFEFF)));
    EXPECT_TRUE(text.contains("\r\n"));
    // With each CR LF pair taken out, a remaining LF would be a line end written without its CR.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));
    const auto at = [&](const char* key) { return text.indexOf(juce::String("\"") + key + "\""); };
    // The search finds the first match, so this is the stored nickname at the top and not the one
    // inside a score entry.
    EXPECT_LT(at("version"), at("nick"));
    EXPECT_LT(at("nick"), at("sound"));
    EXPECT_LT(at("sound"), at("scores"));
    EXPECT_LT(at("score\""), at("difficulty"));
    EXPECT_LT(at("difficulty"), at("level"));
    EXPECT_TRUE(text.contains("\"Ace\""));
    EXPECT_TRUE(text.contains("\"difficulty\": 2"));
    EXPECT_TRUE(text.contains("\"sound\": false"));
    // No temporary file is left beside it.
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST_F(ScoreFile, AFailedWriteReportsFalseAndKeepsTheOldFile)
{
    fillTable();
    const auto before = file.loadFileAsString();
    const auto folder = file.getParentDirectory();
    // Only the folder is made read-only, not the file in it. New files cannot be created there, so
    // a temporary file beside the old one is not possible.
    ASSERT_TRUE(folder.setReadOnly(true, false));
    ViduduVozorScores table(file);
    const bool saved = table.submit("NEW", 1000, 1, 0);
    // The permission is given back before any check, so the scratch folder can be cleaned up
    // whatever the result.
    folder.setReadOnly(false, false);
    if (::geteuid() != 0) // root writes anyway
    {
        EXPECT_FALSE(saved);
        EXPECT_EQ(file.loadFileAsString(), before);
    }
}

TEST_F(ScoreFile, TheLockNameHashesThePathAndIsTheSharedFileLock)
{
    // "/a": h = 47, then 47 * 101 + 97 = 4844 = 0x12ec.
    EXPECT_EQ(ViduduVozorScores::lockName(juce::File("/a")), "Tembra3.ViduduVozor.12ec");

    // The lock also keeps out another store in the same process, so no second process is needed
    // here. Both kinds of write, a run and the sound switch, have to respect it.
    tembra::platform::ScopedInterProcessFileLock held(ViduduVozorScores::lockName(file), 0);
    ASSERT_TRUE(held.isHeld());
    ViduduVozorScores table(file);
    EXPECT_FALSE(table.submit("A", 10, 1, 0)) << "a writer waits for the lock, then gives up";
    EXPECT_FALSE(table.setSound(false));
    EXPECT_FALSE(file.exists());
}

TEST_F(ScoreFile, ProcessesSubmittingTogetherAllLandInTheFile)
{
    constexpr int writers = 4;
    pid_t children[writers] {};
    for (int i = 0; i < writers; ++i)
    {
        children[i] = ::fork();
        // Only the child enters this block. It leaves through _exit(), so neither the fixture's
        // destructors nor the test framework's shutdown run a second time in the child.
        if (children[i] == 0)
        {
            // A writer that misses the lock's wait on a busy machine is told to try
            // again and changes nothing; a player would press again, so does the child.
            ViduduVozorScores table(file);
            bool ok = true;
            for (int run = 0; run < 2; ++run)
            {
                bool landed = false;
                for (int attempt = 0; attempt < 40 && ! landed; ++attempt)
                    landed = table.submit("P" + juce::String(i), 100 + i * 10 + run, 1, 0);
                // A run that never landed makes the exit status 1, but the second run is still
                // tried.
                ok = landed && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        // Only the parent gets here; a failed fork() returns -1 and ends the test.
        ASSERT_GT(children[i], 0);
    }
    for (auto child : children)
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        // The first condition rules out a child ended by a signal, whose exit status would mean
        // nothing.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ViduduVozorScores table(file);
    // Four writers with two runs each make 8, below the limit of ten, so none is pushed out. A
    // writer that saved over another's run from an outdated table would leave fewer.
    ASSERT_EQ(table.getEntries().size(), 8u);
    // The scores run from 100 and 101 for writer 0 to 130 and 131 for writer 3. All are different,
    // so a missing one names its writer and run.
    for (int i = 0; i < writers; ++i)
        for (int run = 0; run < 2; ++run)
            EXPECT_TRUE(std::any_of(table.getEntries().begin(), table.getEntries().end(),
                                    [&](const auto& e) { return e.score == 100 + i * 10 + run; }))
                << "writer " << i << " run " << run;
}
