// Instrument groups and SFZ import into a scratch library.
#include "content/wavetables/InstrumentFiles.h"
#include "tests/content/formats/SfzFixture.h"
#include "tests/content/wavetables/WavetableTestFiles.h"

#include <gtest/gtest.h>

namespace instruments = tembra::instruments;

namespace
{
using Library = Tembra3WavetableLibrary;

// Sources are built under the root inherited from SfzFixture, while references and the groups file
// are looked up under scratch. Because scratch is a member, it exists before a test body makes its
// Library and outlives it.
struct InstrumentImport : tembra::test::SfzFixture
{
    tembra::test::ScratchLibraryRoot scratch;

    juce::File instrumentFolder() const { return scratch.folder().getChildFile("Instruments"); }
    juce::File groupsFile() const { return instrumentFolder().getChildFile(instruments::groupsFileName); }

    // An instrument folder with one sample and an SFZ of `regions` regions.
    juce::File makeInstrument(const juce::String& subfolder, const juce::String& name, int regions = 1)
    {
        const auto dir = root.getChildFile(subfolder);
        writeAudio(dir.getChildFile("a.wav"), tembra::test::AudioKind::wav, 44100.0, ramp(256));
        juce::String text;
        // Region i takes the ten keys from i * 10, so ranges never overlap: three regions give
        // 0-9, 10-19 and 20-29. A 13th would reach 129, past the top MIDI key 127.
        for (int i = 0; i < regions; ++i)
            text << "<region> sample=a.wav lokey=" << i * 10 << " hikey=" << i * 10 + 9 << "\n";
        const auto sfz = dir.getChildFile(name);
        EXPECT_TRUE(sfz.replaceWithText(text));
        return sfz;
    }

    int referenceCount() const
    {
        return instrumentFolder().getNumberOfChildFiles(juce::File::findFiles, "*.tembra3inst");
    }
};
} // namespace

TEST_F(InstrumentImport, ListedGroupsResolveWithoutWritingAndInvalidNamesAreRefused)
{
    Library library;
    for (const juce::String& typed : juce::StringArray { "Strings", "strings", "  Strings " })
    {
        juce::String error = "stale";
        EXPECT_EQ(library.addInstrumentGroup(typed, error), "Strings") << typed.quoted();
        EXPECT_TRUE(error.isEmpty());
    }
    EXPECT_FALSE(groupsFile().exists()) << "a listed group writes nothing";

    // Four ways to be invalid: empty, empty once trimmed, 49 characters against a limit of 48, and
    // a tab inside a short name. The tab case gets the same message although its length is fine.
    for (const juce::String& bad : juce::StringArray { "", "   ", juce::String::repeatedString("x", 49), "Bass\tLead" })
    {
        juce::String error;
        EXPECT_TRUE(library.addInstrumentGroup(bad, error).isEmpty());
        EXPECT_EQ(error, "Enter a group name from 1 to 48 characters.");
    }
    EXPECT_FALSE(groupsFile().exists());

    juce::String error;
    // The new name is stored trimmed. The second spelling then finds it regardless of case, so the
    // file keeps one name, in its first spelling.
    EXPECT_EQ(library.addInstrumentGroup(" Choirs ", error), "Choirs");
    EXPECT_EQ(library.addInstrumentGroup("CHOIRS", error), "Choirs");
    EXPECT_EQ(instruments::readCustomInstrumentGroups(groupsFile()), juce::StringArray({ "Choirs" }));
}

TEST_F(InstrumentImport, SixtyFourStoredGroupsRefuseANewOne)
{
    ASSERT_TRUE(instrumentFolder().createDirectory());
    juce::StringArray names;
    for (int i = 1; i <= 64; ++i)
        names.add("Group " + juce::String(i));
    ASSERT_TRUE(instruments::writeCustomInstrumentGroups(groupsFile(), names));
    const auto before = groupsFile().loadFileAsString();

    Library library;
    juce::String error;
    EXPECT_TRUE(library.addInstrumentGroup("Bells", error).isEmpty());
    EXPECT_EQ(error, "The library already has 64 custom groups.");
    EXPECT_EQ(groupsFile().loadFileAsString(), before);
    // The search for an existing name has to come before the limit of 64, otherwise a full library
    // would refuse its own groups.
    EXPECT_EQ(library.addInstrumentGroup("group 64", error), "Group 64") << "a stored group still resolves";
}

TEST_F(InstrumentImport, GroupsAreSortedNaturallyWithUngroupedAmongThem)
{
    Library library;
    juce::String error;
    for (const char* name : { "Group 10", "Group 2", "Zithers" })
        ASSERT_EQ(library.addInstrumentGroup(name, error), name) << error;
    // No call adds this group by name. The entry carries it, so the list below must also be
    // gathered from the entries.
    Library::Entry carried;
    carried.id = "user:Carried";
    carried.kind = Library::User;
    carried.group = "Factory Banks";
    ASSERT_TRUE(library.addBank(carried, Library::factoryBank()));
    // Numbers compare by value, so "Group 2" precedes "Group 10", where plain text order would put
    // it after. "Ungrouped" gets no fixed place at either end.
    EXPECT_EQ(library.instrumentGroups(),
              juce::StringArray({ "Factory Banks", "Group 2", "Group 10", "Percussion", "Pianos & Keys", "Plucked",
                                  "Strings", "Ungrouped", "Winds", "Zithers" }));
}

TEST_F(InstrumentImport, ImportLinksTheSfzUnderAFreeReferenceName)
{
    const auto piano = makeInstrument("Keys", "Piano.sfz", 3);
    ASSERT_TRUE(instrumentFolder().createDirectory());
    // Occupies the first-choice name with text that is no reference. The importer has to go by the
    // name being taken, not by the content, or it would overwrite this file.
    const auto taken = instrumentFolder().getChildFile("Piano.tembra3inst");
    ASSERT_TRUE(taken.replaceWithText("someone else's file"));

    Library library;
    const auto result = library.importInstrument(piano, "pianos & KEYS");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.id, "user:Piano2.tembra3inst");
    EXPECT_EQ(result.message, "Imported instrument: Piano2 (3 zones)");
    ASSERT_NE(result.bank, nullptr);
    EXPECT_EQ(library.findCachedBank(result.id), result.bank);
    EXPECT_EQ(taken.loadFileAsString(), "someone else's file");

    const auto reference = instruments::readInstrumentReference(instrumentFolder().getChildFile("Piano2.tembra3inst"));
    ASSERT_NE(reference, nullptr);
    // The canonical path is stored, so that another path to the same file can be matched with it
    // later.
    EXPECT_EQ(reference->getStringAttribute("source"), tembra::sfz::canonical(piano).getFullPathName());
    EXPECT_EQ(reference->getStringAttribute("group"), "Pianos & Keys");
    // Look the entry up after the import and finish with the pointer before the next one, since an
    // import rebuilds the index.
    const auto* entry = library.findEntry(result.id);
    ASSERT_NE(entry, nullptr) << "the index is rebuilt";
    EXPECT_EQ(entry->kind, Library::User);
    EXPECT_EQ(entry->group, "Pianos & Keys");

    // Two different files of one name: a digit at the end takes "_" before the number.
    const auto first = library.importInstrument(makeInstrument("Day 1", "Take 1.sfz"), "No Such Group");
    // "Piano" simply became "Piano2", but "Take 1" becomes "Take 1_2", because "Take 12" would
    // read as another take.
    const auto second = library.importInstrument(makeInstrument("Day 2", "Take 1.sfz"), {});
    ASSERT_TRUE(first.ok && second.ok) << first.message << " / " << second.message;
    EXPECT_EQ(first.id, "user:Take 1.tembra3inst");
    EXPECT_EQ(second.id, "user:Take 1_2.tembra3inst");
    // An unknown group does not fail an import; it falls back to "Ungrouped". Moving an instrument
    // is stricter and refuses such a name.
    EXPECT_EQ(library.findEntry(first.id)->group, "Ungrouped");
}

TEST_F(InstrumentImport, TheSameSfzThroughALinkOrDotDotIsAlreadyLinked)
{
    const auto grand = makeInstrument("Grand", "Grand.sfz", 2);
    Library library;
    const auto imported = library.importInstrument(grand, "Strings");
    ASSERT_TRUE(imported.ok) << imported.message;

    const auto link = root.getChildFile("Linked.sfz");
    ASSERT_TRUE(grand.createSymbolicLink(link, true));
    const juce::File dotted(grand.getParentDirectory().getFullPathName() + "/../Grand/Grand.sfz");
    // Each repeat asks for "Winds" and still counts as a success, returning the first import's id
    // and a bank. No second reference is written and the first group stays, so importing again is
    // no way to move an instrument.
    for (const auto& again : { link, dotted, grand })
    {
        const auto result = library.importInstrument(again, "Winds");
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.id, imported.id);
        EXPECT_EQ(result.message, "Instrument is already in the library: Grand");
        EXPECT_NE(result.bank, nullptr);
    }
    EXPECT_EQ(referenceCount(), 1);
    EXPECT_EQ(library.findEntry(imported.id)->group, "Strings");
}

TEST_F(InstrumentImport, FailedImportsWriteNothing)
{
    Library library;
    const auto missing = library.importInstrument(root.getChildFile("Nowhere/None.sfz"), {});
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.message.isNotEmpty());
    EXPECT_EQ(missing.bank, nullptr);

    const auto broken = writeFile("Broken.sfz", "<region> sample=absent.wav\n");
    // Loading the file directly captures the reader's own words, so the test can demand that the
    // import passes them on unchanged without spelling them out here.
    juce::String readerMessage;
    EXPECT_EQ(tembra::sfz::load(broken, readerMessage, {}), nullptr);
    const auto unreadable = library.importInstrument(broken, {});
    EXPECT_FALSE(unreadable.ok);
    EXPECT_EQ(unreadable.message, readerMessage);
    // The folder must not be created until the SFZ has proved loadable.
    EXPECT_FALSE(instrumentFolder().exists());

    // A file where the Instruments folder belongs.
    ASSERT_TRUE(instrumentFolder().replaceWithText("x"));
    const auto blocked = library.importInstrument(makeInstrument("Keys", "Piano.sfz"), {});
    EXPECT_FALSE(blocked.ok);
    EXPECT_EQ(blocked.message, "Could not create the Instruments directory.");
    EXPECT_EQ(blocked.bank, nullptr);
}

TEST_F(InstrumentImport, MovingAnInstrumentRewritesOnlyItsGroup)
{
    Library library;
    const auto imported = library.importInstrument(makeInstrument("Keys", "Piano.sfz"), "Strings");
    ASSERT_TRUE(imported.ok) << imported.message;
    juce::String error;
    ASSERT_EQ(library.addInstrumentGroup("Bells", error), "Bells");

    // "BELLS" resolves to the stored spelling. The index entry and the file on disk are checked
    // separately, because the move has to change both.
    EXPECT_TRUE(library.setInstrumentGroup(imported.id, "BELLS", error)) << error;
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(library.findEntry(imported.id)->group, "Bells");
    const auto file = instrumentFolder().getChildFile("Piano.tembra3inst");
    EXPECT_EQ(instruments::readInstrumentReference(file)->getStringAttribute("group"), "Bells");

    struct Refusal
    {
        juce::String id;
        juce::String group;
        juce::String message;
    };
    // The group is valid in the first two rows and the instrument is valid in the last, so each
    // refusal has a single cause. An unknown id gets the same answer as a factory bank.
    const Refusal refusals[] = {
        { "factory:core", "Bells", "Only User instruments can be moved to another group." },
        { "user:Nothing.tembra3inst", "Bells", "Only User instruments can be moved to another group." },
        { imported.id, "Nowhere", "Select an instrument group." },
    };
    for (const auto& r : refusals)
    {
        EXPECT_FALSE(library.setInstrumentGroup(r.id, r.group, error)) << r.id;
        EXPECT_EQ(error, r.message) << r.id;
    }

    // A group some entry carries is accepted.
    Library::Entry carried;
    carried.id = "user:Carried";
    carried.kind = Library::User;
    carried.group = "Factory Banks";
    ASSERT_TRUE(library.addBank(carried, Library::factoryBank()));
    EXPECT_TRUE(library.setInstrumentGroup(imported.id, "Factory Banks", error)) << error;

    // A reference spoiled after indexing cannot be moved, and stays as it is.
    ASSERT_TRUE(file.replaceWithText("<Tembra3Instrument version=\"2\"/>"));
    // The index still lists the instrument and "Bells" is valid, so the refusal shows that the
    // file is read again at the time of the move.
    EXPECT_FALSE(library.setInstrumentGroup(imported.id, "Bells", error));
    EXPECT_EQ(error, "Could not read the instrument reference.");
    EXPECT_EQ(file.loadFileAsString(), "<Tembra3Instrument version=\"2\"/>");
}
