// The library index: root folder, entry order and names, factory instrument
// manifests, user wavetables without sidecars and legacy collection names.
#include "content/factory/CollectionTables.h"
#include "content/wavetables/KeptWavetableIndex.h"
#include "tests/content/wavetables/WavetableTestFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Library = Tembra3WavetableLibrary;
using tembra::test::ScratchLibraryRoot;

TEST(WavetableLibraryIndex, RootFollowsAnExistingAbsoluteReferenceFolderOnly)
{
    ScratchLibraryRoot root;
    EXPECT_EQ(Library::userDirectory(), root.folder().getChildFile("Wavetables"));

    // Clears the variable before asking for the folder, which gives the location used when no
    // reference folder is named. The variable stays unset afterwards.
    const auto fallback = [] {
        unsetenv("TEMBRA3_REFERENCE_LIBRARY_ROOT");
        const auto f = Library::userDirectory();
        return f;
    };
    const auto expected = fallback();
    EXPECT_EQ(expected.getFileName(), "Wavetables");
    // One value for each way to miss: not absolute, absolute but not there, and set but empty. All
    // three must give the same folder as an unset variable.
    for (const char* value : { "relative/folder", "/no/such/tembra3/folder", "" })
    {
        setenv("TEMBRA3_REFERENCE_LIBRARY_ROOT", value, 1);
        EXPECT_EQ(Library::userDirectory(), expected) << value;
    }
    // Points the variable at the scratch folder again, because the lambda and the loop above have
    // changed it for the whole process.
    setenv("TEMBRA3_REFERENCE_LIBRARY_ROOT", root.folder().getFullPathName().toRawUTF8(), 1);
}

TEST(WavetableLibraryIndex, AFreshRootListsTheCoreBankFirstThenTheCollectionAndTheStarterTables)
{
    ScratchLibraryRoot root;
    Library library;
    constexpr std::size_t starterTables = 8;
    // The total is one core bank, the generated collection and the starter tables. It is asserted
    // before front() and the index loops below rely on the entries.
    ASSERT_EQ(library.entries.size(), 1u + tembra::factoryCollection::generated::assetCount + starterTables);
    // Starter tables are counted by their ID as well, since the total alone would also come out
    // right if one kind had an entry too many and another one too few.
    int starters = 0;
    for (const auto& e : library.entries)
        if (e.id.startsWith("factory:starter:v1:TB WT 0") && e.id.endsWith(".wav"))
        {
            ++starters;
            EXPECT_EQ(e.kind, Library::Factory);
            EXPECT_TRUE(e.file.existsAsFile()) << e.id;
            EXPECT_FALSE(e.name.startsWith("TB WT")) << "starter tables show their label: " << e.name;
            EXPECT_EQ(e.frames, 64) << e.id;
            EXPECT_EQ(e.frameSize, 2048) << e.id;
        }
    EXPECT_EQ(starters, 8);
    // The core bank keeps the first place whatever its name, which is why the order check at the
    // end leaves it out and starts by comparing entries 1 and 2.
    const auto& core = library.entries.front();
    EXPECT_EQ(core.id, "factory:core");
    EXPECT_EQ(core.name, "Factory Core");
    EXPECT_EQ(core.frames, 4);
    EXPECT_EQ(core.sourceFrames, 4);
    EXPECT_EQ(core.frameSize, 2048);
    EXPECT_TRUE(core.analysed);

    for (std::size_t i = 0; i < tembra::factoryCollection::generated::assetCount; ++i)
    {
        const auto& asset = tembra::factoryCollection::generated::assets[i];
        const auto* e = library.findEntry(asset.id);
        ASSERT_NE(e, nullptr) << asset.name;
        EXPECT_EQ(e->name, asset.name);
        EXPECT_EQ(e->kind, Library::Factory);
        // A collection table has no file in its entry, whereas a starter table points to one that
        // exists on disk. Code that uses the file of a factory entry must allow for both.
        EXPECT_EQ(e->file, juce::File());
        EXPECT_EQ(e->frames, asset.frames);
        EXPECT_EQ(e->sourceFrames, asset.frames);
        EXPECT_EQ(e->sampleRate, asset.sampleRate);
        EXPECT_EQ(e->confidence, asset.confidence);
    }
    // Sorted by name after the first entry.
    for (std::size_t i = 2; i < library.entries.size(); ++i)
        EXPECT_LE(library.entries[i - 1].name.compareNatural(library.entries[i].name, false), 0);
    // The test has not made this folder itself, so its presence comes from constructing the
    // library.
    EXPECT_TRUE(root.wavetables().isDirectory()) << "refresh creates the user folder";
}

// A further library takes the index the last refresh made while nothing it
// was made from changed; a table added, described anew or removed shows in
// the next library all the same.
TEST(WavetableLibraryIndex, AFurtherLibraryTakesTheKeptIndexOnlyWhileItsFilesStayTheSame)
{
    ScratchLibraryRoot root;
    const auto a = root.wavetables().getChildFile("a.wav"), b = root.wavetables().getChildFile("b.wav");
    ASSERT_TRUE(root.wavetables().createDirectory());
    // Table a is there from the start, while b is only named for now and is written by the first
    // change below.
    ASSERT_TRUE(tembra::test::writeTable(a, 256, 2));
    // An index is kept only once its files are older than the file system's time tick.
    const auto settled = [] { juce::Thread::sleep(250); };
    // Turns an index into text with one row per entry, so that two indexes can be compared whole
    // and searched for a row. A table of 256 x 2 without a sidecar gives
    // "user:a.wav|a|2048|1|unanalysed", with default numbers instead of its real layout.
    const auto listing = [](const Library& library) {
        juce::StringArray rows;
        for (const auto& e : library.entries)
            rows.add(e.id + "|" + e.name + "|" + juce::String(e.frameSize) + "|" + juce::String(e.frames) + "|"
                     + (e.analysed ? "analysed" : "unanalysed"));
        return rows.joinIntoString("\n");
    };
    {
        // The first library writes files of its own. Doing this in a separate step, before the
        // wait, keeps those writes from making the next index too fresh to be kept.
        Library unpacking; // the starter cache and the folders are made now
    }
    settled();
    const juce::String unchanged = listing(Library());
    // The count runs on across libraries, so the test compares differences and does not expect a
    // fixed number.
    int takes = tembra::content::keptWavetableIndexTakes();
    EXPECT_EQ(listing(Library()), unchanged);
    EXPECT_EQ(tembra::content::keptWavetableIndexTakes(), takes + 1) << "nothing changed: the kept index";

    // One step of the loop below: the text for failure messages, the action on the files and a row
    // that the index must contain afterwards.
    struct Change
    {
        const char* what;
        std::function<void()> make;
        const char* shows;
    };
    // The order matters, because each change builds on the files left by the one before: the last
    // removes the b.wav that the first added. Both declared layouts suit the same WAV, as 256 x 2
    // and 128 x 4 are each 512 samples.
    const Change changes[] = {
        { "a table added", [&] { ASSERT_TRUE(tembra::test::writeTable(b, 256, 2)); }, "user:b.wav|b|2048|1|unanalysed" },
        { "a layout declared", [&] { tembra::test::declareLayout(a, 256, 2); }, "user:a.wav|a|256|2|analysed" },
        { "the layout declared anew", [&] { tembra::test::declareLayout(a, 128, 4); }, "user:a.wav|a|128|4|analysed" },
        { "a table removed", [&] { ASSERT_TRUE(b.deleteFile()); }, "user:a.wav|a|128|4|analysed" },
    };
    for (const auto& change : changes)
    {
        // The previous change has only just touched the files, so without this wait the next index
        // would not be kept and the assertion on the count would fail.
        settled();
        const auto before = listing(Library()); // a refresh, kept
        takes = tembra::content::keptWavetableIndexTakes();
        EXPECT_EQ(listing(Library()), before) << change.what;
        // Proves that a kept index was in use before the change. Without this, an unchanged count
        // afterwards could simply mean that nothing had been kept.
        ASSERT_EQ(tembra::content::keptWavetableIndexTakes(), takes + 1) << change.what << ": the index was kept";
        change.make();
        takes = tembra::content::keptWavetableIndexTakes();
        Library after;
        // An unchanged count means that this library read the files again instead of taking the
        // kept index.
        EXPECT_EQ(tembra::content::keptWavetableIndexTakes(), takes) << change.what;
        EXPECT_NE(listing(after), before) << change.what;
        EXPECT_TRUE(listing(after).contains(change.shows)) << change.what << "\n" << listing(after);
        // The row looked for after the removal belongs to a.wav, so this line is what checks that
        // b.wav has gone from the index. For the other changes it checks that b.wav is listed.
        EXPECT_EQ(after.findEntry("user:b.wav") != nullptr, b.existsAsFile()) << change.what;
    }
}

TEST(WavetableLibraryIndex, UserWavetablesSortNaturallyAndStartUnanalysed)
{
    ScratchLibraryRoot root;
    // The names mix upper and lower case with one- and two-digit numbers. A plain character sort
    // would put "Pad 2" first and "pad 10" last only by luck of the digits; natural order ignores
    // case and compares 2 and 10 as numbers.
    for (const char* name : { "pad 10.wav", "Pad 2.wav", "pad 1.wav" })
        ASSERT_TRUE(tembra::test::writeTable(root.wavetables().getChildFile(name), 256, 2));
    Library library;
    std::vector<juce::String> users;
    for (const auto& e : library.entries)
        if (e.kind == Library::User)
            users.push_back(e.id);
    EXPECT_EQ(users, (std::vector<juce::String> { "user:pad 1.wav", "user:Pad 2.wav", "user:pad 10.wav" }));

    const auto* e = library.findEntry("user:Pad 2.wav");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, "Pad 2");
    EXPECT_FALSE(e->analysed);
    EXPECT_EQ(e->confidence, 0.0f);
    // The file really holds two frames of 256. Without a sidecar nothing has been measured yet, so
    // the entry shows the defaults of 2048 x 1 with confidence 0.
    EXPECT_EQ(e->frameSize, 2048);
    EXPECT_EQ(e->frames, 1);
    EXPECT_EQ(e->file, root.wavetables().getChildFile("Pad 2.wav"));
    EXPECT_EQ(library.findEntry("user:pad 2.wav"), nullptr) << "IDs compare exactly";
}

TEST(WavetableLibraryIndex, ManifestNamesAreUniqueIgnoringCaseAndMustBeLegalFileNames)
{
    ScratchLibraryRoot root;
    const auto folder = root.folder().getChildFile("Factory Instruments");
    // Both spellings get a folder and an .sfz file, so that "strings" is dropped for repeating a
    // name and not for lack of a file.
    for (const char* name : { "Strings", "strings", "Keys" })
    {
        folder.getChildFile(name).createDirectory();
        folder.getChildFile(name).getChildFile(juce::String(name) + ".sfz").replaceWithText("<region> sample=a.wav\n");
    }
    // An item is either a bare name or an object with a name and a group. Of the eight items,
    // "strings" repeats the first, "a/b", "x:y", ".." and the empty name are no legal file names,
    // and "Missing" has no folder. That leaves Strings and Keys.
    folder.getChildFile("manifest.json")
        .replaceWithText(R"(["Strings", {"name": "strings", "group": "Other"}, "a/b", "x:y", "..", "", "Missing",)"
                         R"( {"name": "Keys", "group": "  Pianos & Keys "}])");
    const auto entries = tembra::content::factoryInstrumentEntries(folder);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, "factory:instrument:v1:Strings.tembra3inst");
    // A bare name carries no group and gets this one, while the group of Keys below loses its
    // outer spaces.
    EXPECT_EQ(entries[0].group, "Ungrouped");
    EXPECT_EQ(entries[0].sampleMode, 4);
    EXPECT_EQ(entries[0].instrumentSource, folder.getChildFile("Strings/Strings.sfz"));
    EXPECT_EQ(entries[1].id, "factory:instrument:v1:Keys.tembra3inst");
    EXPECT_EQ(entries[1].group, "Pianos & Keys");

    // Too large or not an array: no instruments.
    folder.getChildFile("manifest.json").replaceWithText("[\"Strings\"" + juce::String::repeatedString(" ", 16400) + "]");
    // Spaces inside an array are valid JSON and the one name in it is good, so the length alone is
    // the reason for the empty result.
    EXPECT_TRUE(tembra::content::factoryInstrumentEntries(folder).empty());
    // This is valid JSON too, and "Strings" has its files, but a single object does not stand in
    // for a list.
    folder.getChildFile("manifest.json").replaceWithText(R"({"name": "Strings"})");
    EXPECT_TRUE(tembra::content::factoryInstrumentEntries(folder).empty());
}

TEST(WavetableLibraryIndex, UserInstrumentReferencesAreListedWithTheirGroup)
{
    ScratchLibraryRoot root;
    const auto instruments = root.folder().getChildFile("Instruments");
    instruments.createDirectory();
    // The name comes from the file name, and the group and source come from the attributes. The
    // source path is taken over as written, with no such file made for the test.
    instruments.getChildFile("Cello.tembra3inst")
        .replaceWithText(R"(<Tembra3Instrument version="1" source="/somewhere/Cello.sfz" group="Strings"/>)");
    // This reference has no source attribute, so there is nothing to play and it gets no entry at
    // all.
    instruments.getChildFile("Broken.tembra3inst").replaceWithText("<Tembra3Instrument version=\"1\"/>");
    Library library;
    const auto* e = library.findEntry("user:Cello.tembra3inst");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, "Cello");
    EXPECT_EQ(e->group, "Strings");
    EXPECT_EQ(e->sampleMode, 4);
    EXPECT_EQ(e->kind, Library::User);
    EXPECT_EQ(e->instrumentSource, juce::File("/somewhere/Cello.sfz"));
    EXPECT_EQ(library.findEntry("user:Broken.tembra3inst"), nullptr);
}

TEST(WavetableLibraryIndex, ALegacyUserNameOfACollectionTableFindsItUnlessTheUserFileExists)
{
    ScratchLibraryRoot root;
    const auto& asset = tembra::factoryCollection::generated::assets[0];
    const juce::String legacy = "user:" + tembra::content::legacyCollectionFileName(asset.name);
    // Pins the converted name as a literal, so a change to the conversion or to the first
    // collection table shows here before the lookups below.
    EXPECT_EQ(legacy, "user:Amber-Bloom.wav");
    {
        Library library;
        const auto* e = library.findEntry(legacy);
        ASSERT_NE(e, nullptr);
        // The lookup returns the collection entry with its own ID, not the old name that was asked
        // for. Callers can therefore get an ID that differs from their request.
        EXPECT_EQ(e->id, asset.id);
    }
    // Now a user file has exactly the old name. The library is built after the file is written, so
    // the file is in its index and the exact match comes before the legacy one.
    ASSERT_TRUE(tembra::test::writeTable(root.wavetables().getChildFile("Amber-Bloom.wav"), 256, 2));
    Library library;
    const auto* e = library.findEntry(legacy);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, legacy);
    EXPECT_EQ(library.findEntry("user:Nothing.wav"), nullptr);
}

TEST(WavetableLibraryIndex, DisplayLabelsReplaceFileNamesOfShippedContentOnly)
{
    // The second argument is a stand-alone fallback: it is ignored for a shipped ID, whose label
    // wins, and returned as it is for the user ID below.
    EXPECT_EQ(tembra::content::wavetableDisplayName("factory:starter:v1:TB WT 01 - Velvet Prism.wav", "x"),
              "Velvet Prism");
    EXPECT_EQ(tembra::content::wavetableDisplayName("user:Mine.wav", "Mine"), "Mine");
}
} // namespace
