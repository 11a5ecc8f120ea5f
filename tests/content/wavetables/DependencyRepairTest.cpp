// Relinking missing user wavetables (one file or a folder search) and
// deleting user wavetables.
#include "content/wavetables/DependencyFolderSearch.h"
#include "content/wavetables/InstrumentFiles.h"
#include "tests/content/wavetables/WavetableTestFiles.h"

#include <gtest/gtest.h>

namespace
{
using Library = Tembra3WavetableLibrary;
using tembra::test::ScratchLibraryRoot;
using tembra::test::declareLayout;

// Every name in the user folder, hidden staging files included.
juce::StringArray userFolderNames(const ScratchLibraryRoot& root)
{
    // Looks at the top level only and includes folders, so a leftover staging folder would show up
    // too. The names are sorted, case counting, because the file system gives them in no fixed
    // order.
    juce::StringArray names;
    for (const auto& f : root.wavetables().findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        names.add(f.getFileName());
    names.sort(false);
    return names;
}

// A missing or unreadable file gives an empty block and no error, so tests that depend on the file
// being there check that separately.
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}
} // namespace

TEST(DependencyRepair, AMovedFileIsInstalledUnderTheExpectedName)
{
    ScratchLibraryRoot root;
    root.wavetables().createDirectory();
    // The library is given no path, yet its files turn up under root.wavetables(), so the scratch
    // root is set up first.
    Library library;
    const auto moved = root.outside().getChildFile("Pad copy.wav");
    ASSERT_TRUE(tembra::test::writeTable(moved, 256, 4));
    declareLayout(moved, 256, 4);

    // The id decides the installed name: what follows "user:" becomes the file name, and the name
    // "Pad copy.wav" is dropped.
    const auto result = library.repairMissingDependency("user:Pad.wav", moved);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.repaired, 1);
    EXPECT_EQ(result.id, "user:Pad.wav");
    EXPECT_EQ(result.message, "Repaired wavetable dependency: user:Pad.wav");
    // Exactly the wave file and its layout sidecar are expected, so a forgotten staging file would
    // fail here.
    EXPECT_EQ(userFolderNames(root), juce::StringArray({ "Pad.tembra3wt", "Pad.wav" }));
    EXPECT_EQ(bytesOf(root.wavetables().getChildFile("Pad.wav")), bytesOf(moved));
    EXPECT_TRUE(moved.existsAsFile()) << "the chosen file is copied, not moved";

    const auto* entry = library.findEntry("user:Pad.wav");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->explicitLayout) << "the declared layout travels with the file";
    EXPECT_EQ(entry->frameSize, 256);
    EXPECT_EQ(entry->frames, 4);
    juce::String error;
    // Decodes the installed copy, which shows that the entry can be played and is not just listed.
    const auto bank = library.loadBank("user:Pad.wav", error, false);
    ASSERT_NE(bank, nullptr) << error;
    EXPECT_EQ(bank->frameCount(), 4);

    // The file is back now: a second repair copies nothing.
    const auto other = root.outside().getChildFile("Other.wav");
    // Has another shape than the installed table, so overwriting it would change the bytes
    // compared below.
    ASSERT_TRUE(tembra::test::writeTable(other, 512, 2));
    const auto before = bytesOf(root.wavetables().getChildFile("Pad.wav"));
    const auto again = library.repairMissingDependency("user:Pad.wav", other);
    EXPECT_TRUE(again.ok);
    // A single repair counts a dependency that is already there as 1. The folder search does not
    // count such a file.
    EXPECT_EQ(again.repaired, 1);
    EXPECT_EQ(again.message, "Dependency is already available: user:Pad.wav");
    EXPECT_EQ(bytesOf(root.wavetables().getChildFile("Pad.wav")), before);
}

TEST(DependencyRepair, ASidecarKeptForTheMissingNameIsUsedAndNotReplaced)
{
    ScratchLibraryRoot root;
    root.wavetables().createDirectory();
    const auto kept = root.wavetables().getChildFile("Bell.tembra3wt");
    // Writes the sidecar for a wave file that does not exist, which is the state after a user has
    // lost only the audio.
    declareLayout(root.wavetables().getChildFile("Bell.wav"), 512, 2);
    const auto keptBytes = bytesOf(kept);
    Library library;
    // The chosen file has no sidecar of its own, so an explicit layout on the entry can only come
    // from the kept one. Its name also differs in case, and the entry must still appear under the
    // spelling of the id.
    const auto moved = root.outside().getChildFile("bell.WAV");
    ASSERT_TRUE(tembra::test::writeTable(moved, 512, 2));

    const auto result = library.repairMissingDependency("user:Bell.wav", moved);
    ASSERT_TRUE(result.ok) << result.message;
    // Compared byte for byte, so rewriting the sidecar with an equivalent layout would fail too.
    EXPECT_EQ(bytesOf(kept), keptBytes);
    EXPECT_TRUE(library.findEntry("user:Bell.wav")->explicitLayout);
}

TEST(DependencyRepair, RefusalsLeaveTheUserFolderAsItWas)
{
    ScratchLibraryRoot root;
    root.wavetables().createDirectory();
    Library library;
    const auto good = root.outside().getChildFile("Good.wav");
    ASSERT_TRUE(tembra::test::writeTable(good, 256, 2));
    const auto fake = root.outside().getChildFile("Fake.wav");
    ASSERT_TRUE(fake.replaceWithText("not a wav at all"));
    const auto text = root.outside().getChildFile("Notes.txt");
    ASSERT_TRUE(text.replaceWithText("x"));
    // A mismatching declared layout makes the chosen file unusable too.
    const auto lying = root.outside().getChildFile("Lying.wav");
    // The file holds 3 frames of 256 while the sidecar declares 4, so the data is 256 samples
    // short of the declaration.
    ASSERT_TRUE(tembra::test::writeTable(lying, 256, 3));
    declareLayout(lying, 256, 4);

    struct Case
    {
        juce::String id;
        juce::File file;
        juce::String message;
    };
    // The first three cases pair a bad id with a good file, the others a good id with a bad file.
    // With one thing wrong at a time, the message shows which check refused.
    const Case cases[] = {
        { "factory:core", good, "Only missing user:*.wav dependencies can be repaired." },
        { "user:sub/Pad.wav", good, "Only missing user:*.wav dependencies can be repaired." },
        { "user:Pad.flac", good, "Only missing user:*.wav dependencies can be repaired." },
        { "user:Pad.wav", text, "Select an existing WAV file." },
        { "user:Pad.wav", root.outside().getChildFile("None.wav"), "Select an existing WAV file." },
        { "user:Pad.wav", fake, "WAV decoder could not open the file." },
        { "user:Pad.wav", lying, "Declared wavetable layout does not match the WAV data." },
    };
    // The cases run on one library and one folder, so whatever a refusal left behind would also be
    // seen by the cases after it.
    for (const auto& c : cases)
    {
        const auto result = library.repairMissingDependency(c.id, c.file);
        EXPECT_FALSE(result.ok) << c.message;
        EXPECT_EQ(result.repaired, 0);
        EXPECT_EQ(result.message, c.message) << c.id;
        EXPECT_TRUE(userFolderNames(root).isEmpty()) << c.message << ": " << userFolderNames(root).joinIntoString(", ");
    }

    // A file of the expected name that is not a wavetable is neither indexed nor replaced.
    const auto blocker = root.wavetables().getChildFile("Pad.wav");
    ASSERT_TRUE(blocker.replaceWithText("junk"));
    // The file was written behind the library's back, and the refresh puts it in the index before
    // the repair is tried.
    library.refresh();
    const auto blocked = library.repairMissingDependency("user:Pad.wav", good);
    EXPECT_EQ(blocked.message, "Dependency is already available: user:Pad.wav")
        << "a WAV name is indexed even before it is decoded";
    EXPECT_EQ(blocker.loadFileAsString(), "junk");
}

TEST(DependencyRepair, AFolderSearchCountsRepairedAmbiguousAndMissing)
{
    ScratchLibraryRoot root;
    root.wavetables().createDirectory();
    // Written before the library is built, so its id is already known when the search is asked for
    // it.
    ASSERT_TRUE(tembra::test::writeTable(root.wavetables().getChildFile("Present.wav"), 256, 2));
    Library library;
    const auto search = root.outside().getChildFile("Search");
    // Lies two folders down and differs in case from the id asked for, so the search must go into
    // subfolders and ignore case.
    ASSERT_TRUE(tembra::test::writeTable(search.getChildFile("deep/er/ONE.wav"), 256, 2));
    ASSERT_TRUE(tembra::test::writeTable(search.getChildFile("a/Twin.wav"), 256, 2));
    // A second file that matches user:Twin.wav when case is ignored. With two candidates the
    // search must not pick one by itself.
    ASSERT_TRUE(tembra::test::writeTable(search.getChildFile("b/twin.WAV"), 256, 2));
    ASSERT_TRUE(search.getChildFile("None.txt").replaceWithText("x"));

    // Of the six ids One.wav is repaired and None.wav is not found, because None.txt has the wrong
    // extension. The present file, the empty id, the factory id and the id with a folder in it are
    // counted nowhere.
    const auto first = library.repairMissingDependenciesFromDirectory(
        { "user:Present.wav", "user:One.wav", "user:None.wav", "", "factory:core", "user:bad/x.wav" }, search);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.repaired, 1);
    EXPECT_TRUE(first.id.isEmpty());
    EXPECT_EQ(first.message, "Repaired 1 missing wavetable(s). 1 file(s) not found.");
    EXPECT_NE(library.findEntry("user:One.wav"), nullptr);

    // One.wav was installed by the first search and is now passed over without being counted. Only
    // the ambiguous Twin.wav is left, and a search that repairs nothing is not ok.
    const auto second = library.repairMissingDependenciesFromDirectory({ "user:Twin.wav", "user:One.wav" }, search);
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.message, "Repaired 0 missing wavetable(s). 1 ambiguous match(es) skipped.");
    EXPECT_EQ(library.findEntry("user:Twin.wav"), nullptr);

    const auto notAFolder = library.repairMissingDependenciesFromDirectory({ "user:One.wav" }, search.getChildFile("None.txt"));
    EXPECT_FALSE(notAFolder.ok);
    EXPECT_EQ(notAFolder.message, "Select a folder containing the moved wavetable files.");
}

TEST(DependencyRepair, LinkLoopsInTheSearchedFolderEndAndCountEachFileOnce)
{
    ScratchLibraryRoot root;
    root.wavetables().createDirectory();
    Library library;
    const auto search = root.outside().getChildFile("Looped");
    ASSERT_TRUE(tembra::test::writeTable(search.getChildFile("inner/Lead.wav"), 256, 2));
    // A link back to the searched folder, one to its parent, a dangling one,
    // and a second way to the same file under the same name.
    ASSERT_TRUE(search.createSymbolicLink(search.getChildFile("inner/back"), true));
    // This link leads above the searched folder, from where the search could enter the same folder
    // again. Remembering only the starting folder's own link would not cover it.
    ASSERT_TRUE(root.outside().createSymbolicLink(search.getChildFile("inner/up"), true));
    // The call is made on the target, and the argument is the link to create. The target does not
    // exist, so the link leads nowhere.
    ASSERT_TRUE(search.getChildFile("inner/dangling").getChildFile("x").createSymbolicLink(
        search.getChildFile("inner/broken"), true));
    ASSERT_TRUE(search.getChildFile("copy").createDirectory());
    // Counted by path this would be a second Lead.wav and make the match ambiguous. Counted by the
    // file behind it there is one.
    ASSERT_TRUE(search.getChildFile("inner/Lead.wav").createSymbolicLink(search.getChildFile("copy/Lead.wav"), true));

    const auto result = library.repairMissingDependenciesFromDirectory({ "user:Lead.wav" }, search);
    EXPECT_TRUE(result.ok);
    // The message has no ambiguous or not found part, which shows that the file was counted once.
    EXPECT_EQ(result.message, "Repaired 1 missing wavetable(s).");
}

TEST(DependencyRepair, TheFolderSearchStopsAtItsDepthLimit)
{
    ScratchLibraryRoot root;
    root.wavetables().createDirectory();
    Library library;
    const auto search = root.outside().getChildFile("Deep");
    juce::String shallow, deep;
    // Builds two separate chains of folders, 32 and 33 deep. The limit lies between them: a file
    // in the 32nd folder below the start is found, and one folder further down it is not.
    for (int i = 0; i < 32; ++i)
        shallow << "d/";
    for (int i = 0; i < 33; ++i)
        deep << "e/";
    ASSERT_TRUE(tembra::test::writeTable(search.getChildFile(shallow + "Near.wav"), 256, 2));
    ASSERT_TRUE(tembra::test::writeTable(search.getChildFile(deep + "Far.wav"), 256, 2));
    const auto result = library.repairMissingDependenciesFromDirectory({ "user:Near.wav", "user:Far.wav" }, search);
    // A file beyond the limit is reported like one that does not exist; the message does not
    // mention the depth.
    EXPECT_EQ(result.message, "Repaired 1 missing wavetable(s). 1 file(s) not found.");
    EXPECT_NE(library.findEntry("user:Near.wav"), nullptr);
}

TEST(UserWavetableDeletion, OnlyUserEntriesGoAndInstrumentsKeepTheirSfz)
{
    ScratchLibraryRoot root;
    const auto wav = root.wavetables().getChildFile("Keep Me.wav");
    ASSERT_TRUE(tembra::test::writeTable(wav, 256, 2));
    declareLayout(wav, 256, 2);
    const auto sfzFolder = root.outside().getChildFile("Keys");
    ASSERT_TRUE(tembra::test::writeWav(sfzFolder.getChildFile("a.wav"), 256, 1, 24, [](int i, int) { return 0.001f * static_cast<float>(i % 50); }));
    ASSERT_TRUE(sfzFolder.getChildFile("Keys.sfz").replaceWithText("<region> sample=a.wav\n"));
    Library library;
    const auto imported = library.importInstrument(sfzFolder.getChildFile("Keys.sfz"), {});
    ASSERT_TRUE(imported.ok) << imported.message;

    juce::String error;
    // Keeps the last collection id that the library lists; which one does not matter. The
    // assertion below stops the test if there was none, since an empty id would not test a factory
    // entry.
    std::string collectionId;
    for (const auto& e : library.entries)
        if (e.id.startsWith("factory:collection:v1:"))
            collectionId = e.id.toStdString();
    ASSERT_FALSE(collectionId.empty());
    // A user id that is not in the library gets the same refusal and the same message as a factory
    // entry.
    for (const juce::String& id : juce::StringArray { "factory:core", juce::String(collectionId), "user:Absent.wav" })
    {
        EXPECT_FALSE(library.deleteUserWavetable(id, error)) << id;
        EXPECT_EQ(error, "Only user wavetables can be deleted.");
    }

    const auto bank = library.loadBank("user:Keep Me.wav", error, false);
    ASSERT_NE(bank, nullptr) << error;
    // Makes sure the bank is cached before the deletion; otherwise finding no cached bank
    // afterwards would prove nothing.
    ASSERT_EQ(library.findCachedBank("user:Keep Me.wav"), bank);
    ASSERT_TRUE(library.deleteUserWavetable("user:Keep Me.wav", error)) << error;
    EXPECT_FALSE(wav.exists());
    // The sidecar goes with the wave file. If it stayed, a later file of the same name would take
    // on its layout.
    EXPECT_FALSE(Library::metadataFileFor(wav).exists());
    EXPECT_EQ(library.findEntry("user:Keep Me.wav"), nullptr);
    EXPECT_EQ(library.findCachedBank("user:Keep Me.wav"), nullptr) << "the cache entry goes";
    // Deleting drops the library's own hold on the bank, while the pointer taken above keeps it
    // alive.
    EXPECT_EQ(bank->frameCount(), 2) << "a bank still held plays on";

    // For an instrument only the library's reference file goes. The SFZ and its samples belong to
    // the user's own folder and stay there.
    ASSERT_TRUE(library.deleteUserWavetable(imported.id, error)) << error;
    EXPECT_EQ(library.findEntry(imported.id), nullptr);
    EXPECT_FALSE(tembra::instruments::instrumentsFolder(root.wavetables()).getChildFile("Keys.tembra3inst").exists());
    EXPECT_TRUE(sfzFolder.getChildFile("Keys.sfz").existsAsFile());
    EXPECT_TRUE(sfzFolder.getChildFile("a.wav").existsAsFile());
}

TEST(UserWavetableDeletion, AnEntryPointingOutsideTheLibraryDeletesNothing)
{
    ScratchLibraryRoot root;
    root.wavetables().createDirectory();
    const auto victim = root.outside().getChildFile("Precious.wav");
    ASSERT_TRUE(tembra::test::writeTable(victim, 256, 2));
    Library library;
    struct Case
    {
        const char* id;
        juce::File file;
        bool instrument;
    };
    // Three ways to point at the same outside file: an id that climbs out of the folder, an
    // instrument entry with a file elsewhere, and a path that starts inside the wavetables folder
    // but leaves it through its dots.
    for (const auto& c : { Case { "user:../Precious.wav", victim, false },
                           Case { "user:Precious.tembra3inst", victim, true },
                           Case { "user:Nested.wav", root.wavetables().getChildFile("sub/../../Outside/Precious.wav"), false } })
    {
        Library::Entry hostile;
        hostile.id = c.id;
        hostile.name = "Precious";
        hostile.kind = Library::User;
        hostile.file = c.file;
        if (c.instrument)
            hostile.instrumentSource = root.outside().getChildFile("Precious.sfz");
        // The entry must really be in the library. Otherwise the deletion would be refused for an
        // unknown id and the path check would not be reached.
        ASSERT_TRUE(library.addBank(hostile, Library::factoryBank()));
        juce::String error;
        EXPECT_FALSE(library.deleteUserWavetable(c.id, error)) << c.id;
        // Tells this refusal apart from "Only user wavetables can be deleted.", which comes
        // earlier and for another reason.
        EXPECT_TRUE(error.contains("outside")) << error;
        EXPECT_TRUE(victim.existsAsFile()) << c.id;
        // Takes out the entry so that the next case starts without it.
        library.removeBank(c.id);
    }
}

TEST(DependencyRepair, TheFolderSearchWritesNothingUntilItsMatchesAreInstalled)
{
    ScratchLibraryRoot root;
    root.wavetables().createDirectory();
    Library library;
    const auto search = root.outside().getChildFile("Moved");
    ASSERT_TRUE(tembra::test::writeTable(search.getChildFile("a/Bell.wav"), 256, 2));

    // The search half, as a worker runs it: candidates only, the library untouched.
    const auto found = tembra::content::findDependencyMatches({ "user:Bell.wav", "factory:core", "", "user:Bell.wav" }, search);
    EXPECT_TRUE(found.folderFound);
    // Four ids go in. The factory id and the empty one are dropped, but the repeated user id stays
    // twice; the install half has to deal with repeats.
    ASSERT_EQ(found.candidates.size(), 2u) << "only user dependencies, in the order asked";
    EXPECT_EQ(found.candidates[0].second.size(), 1u);
    // Neither the folder nor the index may have changed yet. This is what lets the search run away
    // from the thread that owns the library.
    EXPECT_TRUE(userFolderNames(root).isEmpty());
    EXPECT_EQ(library.findEntry("user:Bell.wav"), nullptr);

    // The install half: an ID listed twice is installed once.
    const auto result = tembra::content::repairFromFolderMatches(library, found);
    EXPECT_TRUE(result.ok);
    // The first of the two equal ids installs the file. By the second it is already there, so it
    // adds nothing to the count.
    EXPECT_EQ(result.repaired, 1);
    EXPECT_EQ(result.message, "Repaired 1 missing wavetable(s).");
    EXPECT_NE(library.findEntry("user:Bell.wav"), nullptr);
    // A folder that does not exist is reported through this flag, which tells it apart from a
    // folder without matches.
    EXPECT_FALSE(tembra::content::findDependencyMatches({ "user:Bell.wav" }, search.getChildFile("none")).folderFound);
}
