// User melody files: the size cap, refused documents, the checks a clip's
// notes must pass, the all-or-nothing step merge, and writing under a free
// name inside the melody folder through an atomic replace.
#include "content/melodies/MelodyFile.h"

#include <gtest/gtest.h>

namespace melody = tembra::melody;

namespace
{
melody::MelodyRead readText(const juce::String& text)
{
    // The size passed is the UTF-8 byte count without the terminating null, so the size cap is
    // measured on exactly the document's own bytes.
    return melody::readMelodyBytes(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The first note is fixed and playable, so the outcome turns on the second, built from the
// caller's attributes. An accepted clip therefore has two children.
juce::String clipWith(const juce::String& noteAttributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NoteClipV92 length=\"4\" loop=\"1\">"
           "<Note beat=\"0\" length=\"1\" pitch=\"60\" velocity=\"0.5\" channel=\"1\"/><Note "
           + noteAttributes + "/></NoteClipV92>";
}

// TemporaryFile only picks an unused path; SetUp makes a directory there. TearDown has to empty
// and remove it before the member's destructor runs, because that destructor deletes a single file
// and cannot remove a folder with contents.
class ScratchFolder : public ::testing::Test
{
protected:
    juce::TemporaryFile temporary;
    // Initialised from `temporary`, so it must stay declared after it.
    juce::File folder { temporary.getFile() };
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST(MelodyFile, ReadsUpToTheSizeCapAndRefusesOneByteMore)
{
    const juce::String head = "<PatternSnapshot seqRate=\"0.5\"";
    const juce::String tail = "/>";
    // Head and tail are plain ASCII, so their character counts equal their byte counts: 30 + 2
    // leaves the cap minus 32 for spaces. The spaces sit inside the tag, where XML allows them.
    const auto padding = static_cast<int>(melody::maximumMelodyFileBytes) - head.length() - tail.length();
    const auto exact = head + juce::String::repeatedString(" ", padding) + tail;
    ASSERT_EQ(exact.getNumBytesAsUTF8(), melody::maximumMelodyFileBytes);
    const auto read = readText(exact);
    EXPECT_TRUE(read.error.isEmpty()) << read.error;
    EXPECT_TRUE(read.tree.hasType("PatternSnapshot"));
    // One more space before the padding keeps the XML well formed, so only the size can cause the
    // refusal.
    EXPECT_EQ(readText(head + " " + exact.substring(head.length())).error, melody::text::tooLarge);
}

TEST(MelodyFile, RefusesWhatIsNotAMelody)
{
    EXPECT_EQ(readText("<!DOCTYPE x [<!ENTITY a \"b\">]><PatternSnapshot seqRate=\"&a;\"/>").error, melody::text::unreadable);
    EXPECT_EQ(readText("<PatternSnapshot").error, melody::text::unreadable);
    // The ten nested tags are all closed, so nesting is what gets refused here, not broken markup.
    EXPECT_EQ(readText("<NoteClipV92>" + juce::String::repeatedString("<Note>", 10) + juce::String::repeatedString("</Note>", 10)
                       + "</NoteClipV92>")
                  .error,
              melody::text::unreadable)
        << "too deep";
    EXPECT_EQ(readText("<Preset/>").error, melody::text::unsupported);
    EXPECT_EQ(readText("<NoteClipV92 length=\"4\"/>").error, melody::text::unsupported);
    // The beats run from 0 to 256, far below the 1024 limit, which leaves the count of 257 notes
    // as the reason for refusal.
    juce::String many = "<NoteClipV92>";
    for (int i = 0; i < 257; ++i)
        many << "<Note beat=\"" << i << "\"/>";
    EXPECT_EQ(readText(many + "</NoteClipV92>").error, melody::text::unsupported);
}

TEST(MelodyFile, EveryClipNoteMustPassTheImportChecks)
{
    // These sit on the edges of the ranges: pitch 0 and 127, velocity 0 and 1, channel 1 and 16,
    // and a note ending at 1020 + 4 = 1024 beats.
    const char* playable[] = { "beat=\"3\" length=\"0.25\" pitch=\"0\" velocity=\"0\" channel=\"16\"",
                               "beat=\"1020\" length=\"4\" pitch=\"127\" velocity=\"1\" channel=\"1\"",
                               "beat=\"2\"" }; // missing fields read as the player's defaults
    for (const auto* note : playable)
    {
        const auto read = readText(clipWith(note));
        EXPECT_TRUE(read.error.isEmpty()) << note;
        EXPECT_EQ(read.tree.getNumChildren(), 2) << note;
    }
    // 1020 + 4.5 ends half a beat past 1024. "1e400" is too large for a double, and "C4" and
    // "2abc" would pass as 0 and 2 under a parser that ignores trailing text.
    const char* refused[] = { "beat=\"nan\"", "beat=\"inf\"", "beat=\"-1\"", "length=\"0\"", "length=\"-0.5\"",
                              "beat=\"1020\" length=\"4.5\"", "pitch=\"128\"", "pitch=\"-1\"", "pitch=\"C4\"",
                              "velocity=\"1.5\"", "velocity=\"-0.1\"", "channel=\"0\"", "channel=\"17\"",
                              "beat=\"1e400\"", "beat=\"2abc\"" };
    for (const auto* note : refused)
        EXPECT_EQ(readText(clipWith(note)).error, melody::text::unsupported) << note;
    // One child of another type refuses the whole clip, even beside a good note.
    EXPECT_EQ(readText("<NoteClipV92><Note/><Other/></NoteClipV92>").error, melody::text::unsupported);
    EXPECT_EQ(readText("<NoteClipV92 length=\"nan\"><Note/></NoteClipV92>").error, melody::text::unsupported);
}

TEST(MelodyFile, AStepMergeTakesEveryValueOrNone)
{
    juce::ValueTree pattern("PatternSnapshot");
    pattern.setProperty("seqRate", 0.25, nullptr);
    pattern.setProperty("seq1Pitch", 0.5, nullptr);
    // A deep copy is needed: a plain ValueTree assignment shares the same data and would change
    // along with `pattern`, making the comparisons below meaningless.
    const auto before = pattern.createCopy();

    juce::ValueTree file("PatternSnapshot");
    file.setProperty("seqRate", "0.75", nullptr);
    EXPECT_FALSE(melody::mergeStepMelody(pattern, file)) << "seq1Pitch missing";
    EXPECT_TRUE(pattern.isEquivalentTo(before));
    // seqRate stays a valid 0.75 in the file throughout, so a merge that wrote values as it went
    // would leave 0.75 in `pattern` and fail the comparison.
    for (const char* bad : { "1.5", "-0.1", "nan", "x" })
    {
        file.setProperty("seq1Pitch", bad, nullptr);
        EXPECT_FALSE(melody::mergeStepMelody(pattern, file)) << bad;
        EXPECT_TRUE(pattern.isEquivalentTo(before)) << bad;
    }
    // 1 is the top of the accepted range. The unknown property does not block the merge, but it is
    // not copied either.
    file.setProperty("seq1Pitch", "1", nullptr);
    file.setProperty("unknownExtra", "7", nullptr);
    EXPECT_TRUE(melody::mergeStepMelody(pattern, file));
    EXPECT_DOUBLE_EQ(static_cast<double>(pattern.getProperty("seqRate")), 0.75);
    EXPECT_DOUBLE_EQ(static_cast<double>(pattern.getProperty("seq1Pitch")), 1.0);
    EXPECT_FALSE(pattern.hasProperty("unknownExtra"));
}

TEST_F(ScratchFolder, SavingTwiceUnderOneNameNumbersTheSecondFile)
{
    juce::ValueTree tree("PatternSnapshot");
    tree.setProperty("seqRate", 0.5, nullptr);
    const auto first = melody::writeMelodyFile(folder, "Riff", tree);
    const auto second = melody::writeMelodyFile(folder, "Riff", tree);
    EXPECT_EQ(first.getFileName(), "Riff.tb3melody");
    EXPECT_EQ(second.getFileName(), "Riff (2).tb3melody");
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2) << "no temporary file left behind";
    const auto read = melody::readMelodyFile(second);
    // The second file goes through the melody reader and the first through JUCE's own XML parser,
    // so equality shows that both saves hold the same tree.
    EXPECT_TRUE(read.tree.isEquivalentTo(juce::ValueTree::fromXml(*juce::parseXML(first))));
    EXPECT_TRUE(second.loadFileAsString().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    const auto listed = melody::listMelodyFiles(folder);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0], second) << "\"Riff (2)\" sorts before \"Riff.\"";
}

TEST_F(ScratchFolder, NamesNeverLeaveTheFolder)
{
    struct Case
    {
        const char* typed;
        const char* stem;
    };
    // Separators and colons are dropped while dots inside a longer name stay, so
    // "../../etc/passwd" keeps four dots and becomes one harmless-looking component. A name of
    // only dots or spaces ends up empty.
    const Case cases[] = { { "  Riff  ", "Riff" }, { "../../etc/passwd", "....etcpasswd" }, { "..", "" },
                           { "a/b\\c:d", "abcd" }, { "   ", "" } };
    for (const auto& c : cases)
        EXPECT_EQ(melody::melodyFileStem(c.typed), c.stem) << c.typed;
    EXPECT_EQ(melody::melodyFileStem(juce::String::repeatedString("x", 80)).length(), 64);

    juce::ValueTree tree("PatternSnapshot");
    // The stem is "..escape", a single path component, so the file's parent is still the folder.
    const auto written = melody::writeMelodyFile(folder, melody::melodyFileStem("../escape"), tree);
    EXPECT_EQ(written.getParentDirectory(), folder);
    // An empty stem, as ".." gives above, yields a File that does not exist, which is how a caller
    // can tell that nothing was written.
    EXPECT_FALSE(melody::writeMelodyFile(folder, "", tree).exists());
}
