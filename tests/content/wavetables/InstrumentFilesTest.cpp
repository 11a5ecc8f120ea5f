// Instrument reference files, "Groups.xml", the group name rule and the
// library's instrument loader.
#include "content/wavetables/InstrumentFiles.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "tests/content/formats/SfzFixture.h"

#include <gtest/gtest.h>

namespace instruments = tembra::instruments;

namespace
{
struct InstrumentFiles : tembra::test::SfzFixture
{
    // Puts the version and source into the XML as they are, without escaping, so callers must pass
    // text that is already valid inside an attribute.
    static juce::String reference(const juce::String& version, const juce::String& source)
    {
        return "<Tembra3Instrument version=\"" + version + "\" source=\"" + source + "\" group=\"Strings\"/>";
    }
};

using LibraryInstrument = tembra::test::SfzFixture;
} // namespace

TEST(InstrumentGroupName, TrimmedPrintableAndAtMost48CodePoints)
{
    // Has 48 code points but 49 bytes in UTF-8, because the last character takes two. A limit
    // counted in bytes would refuse it.
    const juce::String exact = juce::String::repeatedString("a", 47) + juce::String::charToString(0x00e9);
    ASSERT_EQ(exact.length(), 48);
    struct Case
    {
        juce::String name;
        juce::String normalised;
    };
    // A name that breaks the rule becomes empty; it is neither cut to length nor stripped of the
    // bad character. The line break after "Strings" is accepted because trimming comes first,
    // while a tab between two words is refused.
    const Case cases[] = {
        { exact, exact },
        { exact + "b", {} },
        { "  Strings \n", "Strings" },
        { "", {} },
        { "   ", {} },
        { "Bass\tLead", {} },
        { "Bass" + juce::String::charToString(0x7f), {} },
        { "Bass" + juce::String::charToString(0x1f) + "Lead", {} },
        { "Pads & Drones", "Pads & Drones" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(instruments::instrumentGroupName(c.name), c.normalised) << c.name.quoted();
}

TEST_F(InstrumentFiles, ReferenceNeedsVersionOneAndAnAbsoluteSfzSource)
{
    // The extension may be in capitals; the path itself must still be absolute.
    EXPECT_NE(instruments::readInstrumentReference(writeFile("A.tembra3inst", reference("1", "/music/Grand.SFZ"))), nullptr);
    const auto parsed = instruments::readInstrumentReference(writeFile("B.tembra3inst", reference("1", "/music/Grand.sfz")));
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->getStringAttribute("group"), "Strings");

    // The entries vary the version (newer, older, absent), the source (relative, wrong type), the
    // root element and the form of the text. The one with a DOCTYPE would name an absolute SFZ
    // path only if its entity were expanded.
    const juce::String refused[] = {
        reference("2", "/music/Grand.sfz"),
        reference("0", "/music/Grand.sfz"),
        "<Tembra3Instrument source=\"/music/Grand.sfz\"/>",
        reference("1", "music/Grand.sfz"),
        reference("1", "/music/Grand.wav"),
        "<Other version=\"1\" source=\"/music/Grand.sfz\"/>",
        "<!DOCTYPE x [<!ENTITY e \"/a.sfz\">]><Tembra3Instrument version=\"1\" source=\"&e;\"/>",
        "not xml",
        "",
    };
    for (const auto& text : refused)
        EXPECT_EQ(instruments::readInstrumentReference(writeFile("C.tembra3inst", text)), nullptr) << text;
    EXPECT_EQ(instruments::readInstrumentReference(folder.getChildFile("Missing.tembra3inst")), nullptr);

    // Exactly 16,384 bytes is a reference; one more byte is not.
    juce::String padded = reference("1", "/music/Grand.sfz");
    // The comment marks around the filler take 4 + 3 = 7 characters. The text is plain ASCII, so
    // its length in characters is also its length in bytes.
    const int fill = 16384 - padded.length() - 7;
    padded << "<!--" << juce::String::repeatedString("x", fill) << "-->";
    ASSERT_EQ(padded.getNumBytesAsUTF8(), 16384u);
    EXPECT_NE(instruments::readInstrumentReference(writeFile("D.tembra3inst", padded)), nullptr);
    // A space after the root element is still valid XML, so only the size can be the reason for
    // refusing this one.
    EXPECT_EQ(instruments::readInstrumentReference(writeFile("E.tembra3inst", padded + " ")), nullptr);
}

TEST_F(InstrumentFiles, GroupsFileKeepsTheFirst64DistinctValidNames)
{
    juce::String text = "<Tembra3InstrumentGroups>";
    text << "<Group name=\" Choirs \"/><Group name=\"choirs\"/><Group name=\"Bad\tName\"/><Other name=\"Skip\"/>";
    // Offers 70 more names than the one already accepted. Choirs takes the first place, so the 64
    // places end with Group 63.
    for (int i = 1; i <= 70; ++i)
        text << "<Group name=\"Group " << i << "\"/>";
    text << "</Tembra3InstrumentGroups>";
    const auto names = instruments::readCustomInstrumentGroups(writeFile(instruments::groupsFileName, text));
    ASSERT_EQ(names.size(), 64);
    EXPECT_EQ(names[0], "Choirs");
    EXPECT_EQ(names[1], "Group 1");
    EXPECT_EQ(names[63], "Group 63");

    EXPECT_TRUE(instruments::readCustomInstrumentGroups(folder.getChildFile("None.xml")).isEmpty());
    EXPECT_TRUE(instruments::readCustomInstrumentGroups(writeFile("Broken.xml", "<Tembra3InstrumentGroups><Group")).isEmpty());
    EXPECT_TRUE(instruments::readCustomInstrumentGroups(writeFile("Wrong.xml", "<Groups><Group name=\"A\"/></Groups>")).isEmpty());
    // Well formed and with a valid group in it. The 16,384 spaces alone use up the size limit, so
    // the tags push the file over it.
    juce::String big = "<Tembra3InstrumentGroups><Group name=\"A\"/>";
    big << juce::String::repeatedString(" ", 16384) << "</Tembra3InstrumentGroups>";
    EXPECT_TRUE(instruments::readCustomInstrumentGroups(writeFile("Big.xml", big)).isEmpty());
}

TEST_F(InstrumentFiles, WritersReplaceAtomicallyAndReadBack)
{
    const auto groups = folder.getChildFile(instruments::groupsFileName);
    ASSERT_TRUE(instruments::writeCustomInstrumentGroups(groups, { "Choirs", "Bells" }));
    EXPECT_EQ(instruments::readCustomInstrumentGroups(groups), juce::StringArray({ "Choirs", "Bells" }));
    ASSERT_TRUE(instruments::writeCustomInstrumentGroups(groups, { "Choirs", "Bells", "Pads" }));
    // Three names and not five: the second write replaces the list and does not add to it.
    EXPECT_EQ(instruments::readCustomInstrumentGroups(groups).size(), 3);

    const auto file = folder.getChildFile("Grand.tembra3inst");
    // The group contains an ampersand, which has to be escaped in the file and come back unchanged
    // when read.
    ASSERT_TRUE(instruments::writeInstrumentXml(file, *instruments::makeInstrumentReference("/music/Grand.sfz", "Pianos & Keys")));
    const auto read = instruments::readInstrumentReference(file);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getStringAttribute("source"), "/music/Grand.sfz");
    EXPECT_EQ(read->getStringAttribute("group"), "Pianos & Keys");
    // No temporary file is left beside the target.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 2);

    // A target that cannot be replaced (a folder in its place) keeps its content.
    const auto blocked = folder.getChildFile("Blocked.xml");
    // The file inside matters: an empty folder might be removed to make room for the new file, one
    // with content must not be.
    ASSERT_TRUE(blocked.getChildFile("inside").create());
    EXPECT_FALSE(instruments::writeCustomInstrumentGroups(blocked, { "A" }));
    EXPECT_TRUE(blocked.getChildFile("inside").existsAsFile());
}

TEST(InstrumentFolders, BuiltInGroupsAndTheFolderBesideTheWavetables)
{
    EXPECT_EQ(instruments::builtInGroups(),
              juce::StringArray({ "Pianos & Keys", "Strings", "Plucked", "Winds", "Percussion", "Ungrouped" }));
    // The folder is worked out from the path alone, as a neighbour of the one passed in; neither
    // has to exist.
    EXPECT_EQ(instruments::instrumentsFolder(juce::File("/data/Tembra3/Wavetables")), juce::File("/data/Tembra3/Instruments"));
}

TEST_F(LibraryInstrument, LoadsTheLinkedSfzOrSaysItMoved)
{
    // The sample lies beside the SFZ, which names it by a relative path.
    writeAudio(folder.getChildFile("a.wav"), tembra::test::AudioKind::wav, 44100.0, ramp(200));
    const auto sfzFile = writeFile("Grand.sfz", "<region> sample=a.wav\n");
    juce::String error;
    const auto bank = Tembra3WavetableLibrary::loadInstrumentFile(sfzFile, error, {});
    ASSERT_NE(bank, nullptr) << error;
    EXPECT_EQ(bank->sample()->regions.size(), 1u);

    // Moves only the SFZ and leaves a.wav behind. Loading by the old path must then fail with
    // advice for the user and not with a plain read error.
    ASSERT_TRUE(sfzFile.moveFileTo(root.getChildFile("Grand.sfz")));
    EXPECT_EQ(Tembra3WavetableLibrary::loadInstrumentFile(sfzFile, error, {}), nullptr);
    EXPECT_EQ(error, "The linked SFZ moved or is unavailable. Restore the original instrument folder or import it again.");
}
