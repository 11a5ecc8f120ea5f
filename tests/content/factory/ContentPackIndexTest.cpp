// The content-pack index of the companion app's files, and the once-only
// archiving of byte-exact legacy copies of the collection wavetables.
#include "content/factory/FactoryContentSources.h"

#include "content/factory/CollectionAssetStore.h"
#include "services/platform/InterProcessFileLock.h"
#include "tests/content/factory/FactoryContentFixture.h"

#include <gtest/gtest.h>

namespace
{
using tembra::content::PresetPackIndex;
using tembra::test::ScratchRoot;

// Builds the JSON by plain concatenation. Items go in without escaping, so an item holding a quote
// or a backslash would change the document instead of being listed as written.
void writeIndex(const juce::File& root, const std::string& name, const std::vector<std::string>& items,
    const std::string& padding = {})
{
    std::string json = "{\"files\":[";
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        // The comma comes before each item but the first, so the array never ends in one; an empty
        // list gives {"files":[]}.
        if (i > 0)
            json += ',';
        json += '"';
        json += items[i];
        json += '"';
    }
    json += "]}";
    // Padding follows the closing brace. Spaces are legal there, so a test can bring the file to
    // an exact byte count without touching the list.
    json += padding;
    // createDirectory also succeeds on an existing folder, which lets one test write several
    // indexes side by side.
    root.getChildFile("RUD Irurud").createDirectory();
    tembra::test::writeFile(root.getChildFile("RUD Irurud").getChildFile(name), json);
}
} // namespace

// The expected pack name is the folder below Presets/User of the first listed preset, not anything
// taken from the index file's own name.
TEST(PresetPackIndex, NamesThePackOfEveryListedFile)
{
    ScratchRoot root;
    root.folder().getChildFile("RUD Irurud").createDirectory();
    // The wavetable stands before the preset that names the pack, so the name has to reach items
    // listed earlier as well as later ones.
    writeIndex(root.folder(), "tembra3-lush.json",
        { "Wavetables/A.wav", "Presets/User/Lush Pads/Init.tembra3preset", "Impulses/Room.wav",
            "Presets/User/Other Pack/Stolen.tembra3preset", "Instruments/X.sfz" });
    // None of the listed files is ever created here, so the answers must come from the index text
    // and the path alone.
    const PresetPackIndex index(root.folder());
    const auto file = [&root](const char* path) { return root.folder().getChildFile(path); };
    EXPECT_EQ(index.bankFor(file("Wavetables/A.wav")), "Lush Pads");
    EXPECT_EQ(index.bankFor(file("Presets/User/Lush Pads/Init.tembra3preset")), "Lush Pads");
    EXPECT_EQ(index.bankFor(file("Impulses/Room.wav")), "Lush Pads");
    EXPECT_EQ(index.bankFor(file("Presets/User/Other Pack/Stolen.tembra3preset")), "") << "another pack's folder";
    EXPECT_EQ(index.bankFor(file("Instruments/X.sfz")), "") << "not an item of interest";
    EXPECT_EQ(index.bankFor(file("Wavetables/a.wav")), "") << "exact case";
    // The sibling path ends in the same Wavetables/A.wav as a listed item, so a comparison of path
    // endings alone would wrongly match it.
    EXPECT_EQ(index.bankFor(root.folder().getSiblingFile("Wavetables/A.wav")), "") << "outside the root";
}

TEST(PresetPackIndex, TwoPacksListingOneFileAreJoinedInListingOrder)
{
    ScratchRoot root;
    writeIndex(root.folder(), "tembra3-a.json", { "Presets/User/Pack A/x.tembra3preset", "Wavetables/Shared.wav" });
    // The shared file is listed twice in this index, yet Pack B may appear only once in the joined
    // name.
    writeIndex(root.folder(), "tembra3-b.json",
        { "Presets/User/Pack B/y.tembra3preset", "Wavetables/Shared.wav", "Wavetables/Shared.wav" });
    // This name does not match tembra3-*.json, so Pack C must not show up although its index lists
    // the shared file too.
    writeIndex(root.folder(), "other-c.json", { "Presets/User/Pack C/z.tembra3preset", "Wavetables/Shared.wav" });
    const PresetPackIndex index(root.folder());
    // The order of a folder listing depends on the file system, so the expected text is derived
    // from the same listing instead of assuming that a comes before b.
    const auto files
        = root.folder().getChildFile("RUD Irurud").findChildFiles(juce::File::findFiles, false, "tembra3-*.json");
    const juce::String expected = files[0].getFileName() == "tembra3-a.json" ? "Pack A, Pack B" : "Pack B, Pack A";
    EXPECT_EQ(index.bankFor(root.folder().getChildFile("Wavetables/Shared.wav")), expected);
}

TEST(PresetPackIndex, UnsafeItemsAreIgnored)
{
    // The flag is the expected answer. The refused paths cover dot parts, empty parts, a leading
    // or trailing slash, a backslash, a colon, a line break and the empty path.
    const std::vector<std::pair<juce::String, bool>> paths {
        { "Wavetables/A.wav", true },
        { "Wavetables/../A.wav", false },
        { "Wavetables/./A.wav", false },
        { "Wavetables//A.wav", false },
        { "Wavetables/A/", false },
        { "/Wavetables/A.wav", false },
        { "Wavetables\\A.wav", false },
        { "Wavetables/C:A.wav", false },
        { "Wavetables/A\nB.wav", false },
        { "", false },
    };
    for (const auto& [path, safe] : paths)
        EXPECT_EQ(PresetPackIndex::safe(path), safe) << path;

    ScratchRoot root;
    // Were the first item not dropped, the pack would be called "..". The last item would resolve
    // to Wavetables/B.wav if tidied up, but it has to be dropped, not repaired.
    writeIndex(root.folder(), "tembra3-x.json",
        { "Presets/User/../Init.tembra3preset", "Presets/User/Good/a.tembra3preset",
            "Wavetables/../Wavetables/B.wav" });
    const PresetPackIndex index(root.folder());
    EXPECT_EQ(index.bankFor(root.folder().getChildFile("Presets/User/Good/a.tembra3preset")), "Good")
        << "an unsafe first item does not name the pack";
    EXPECT_EQ(index.bankFor(root.folder().getChildFile("Wavetables/B.wav")), "");
}

// Three limits are checked from both sides or beyond: 2,097,152 bytes, 10,000 items and the
// nesting depth. A new index object is built for each check because the file under the one name
// keeps changing.
TEST(PresetPackIndex, OversizedIndexFilesAreIgnoredEntirely)
{
    ScratchRoot root;
    const std::vector<std::string> items { "Presets/User/Big/a.tembra3preset", "Wavetables/Big.wav" };
    writeIndex(root.folder(), "tembra3-limit.json", items);
    // The unpadded size is measured so the padding can hit the limit exactly: these two items make
    // 67 bytes of JSON, so 2,097,085 spaces fill it up.
    const auto size = root.folder().getChildFile("RUD Irurud/tembra3-limit.json").getSize();
    writeIndex(root.folder(), "tembra3-limit.json", items, std::string(static_cast<std::size_t>(2097152 - size), ' '));
    EXPECT_EQ(PresetPackIndex(root.folder()).bankFor(root.folder().getChildFile("Wavetables/Big.wav")), "Big")
        << "2,097,152 bytes are read";
    // One byte over the limit drops the whole file; the valid list at its start is not used.
    writeIndex(root.folder(), "tembra3-limit.json", items, std::string(static_cast<std::size_t>(2097153 - size), ' '));
    EXPECT_EQ(PresetPackIndex(root.folder()).bankFor(root.folder().getChildFile("Wavetables/Big.wav")), "");

    // Resizing keeps the two real items in front and adds 9,998 copies of a filler. At about 24
    // bytes an item the file stays near 240,000 bytes, so only the item count is tested here.
    auto many = items;
    many.resize(10000, "Wavetables/Filler.wav");
    writeIndex(root.folder(), "tembra3-limit.json", many);
    EXPECT_EQ(PresetPackIndex(root.folder()).bankFor(root.folder().getChildFile("Wavetables/Big.wav")), "Big");
    many.push_back("Wavetables/Filler.wav");
    writeIndex(root.folder(), "tembra3-limit.json", many);
    EXPECT_EQ(PresetPackIndex(root.folder()).bankFor(root.folder().getChildFile("Wavetables/Big.wav")), "");

    // This is balanced JSON of only 10,000 bytes, so the size limit does not catch it. A recursive
    // parser would go 5,000 calls deep.
    tembra::test::writeFile(
        root.folder().getChildFile("RUD Irurud/tembra3-limit.json"), std::string(5000, '[') + std::string(5000, ']'));
    EXPECT_EQ(PresetPackIndex(root.folder()).bankFor(root.folder().getChildFile("Wavetables/Big.wav")), "")
        << "deep nesting is refused before parsing";
}

namespace
{
// A scratch library with the paths the archiving pass works on. The order of the fields matters:
// scratch comes first because the three paths are initialised from it, and it is destroyed last,
// taking the folder with it.
struct LegacyLibrary
{
    ScratchRoot scratch;
    juce::File wavetables = scratch.folder().getChildFile("Wavetables");
    juce::File marker = scratch.folder().getChildFile("Tembra3CollectionWavetablesArchived-v1.txt");
    juce::File archive = scratch.folder().getChildFile("Archive-Wavetables-Collection-v1");
    // The same pack supplies the copies and is handed to the pass, so an index means the same
    // asset on both sides.
    tembra::factoryCollection::AssetPack pack = tembra::factoryCollection::embeddedAssetPack();

    // Only the wavetable folder is created. A marker present from the start would make the pass
    // skip everything.
    LegacyLibrary() { wavetables.createDirectory(); }

    // Writes the legacy copy of asset i (its exact bytes); returns the WAV.
    juce::File copy(std::uint64_t i)
    {
        juce::MemoryBlock wav, sidecar;
        juce::String error;
        const auto store = tembra::factoryCollection::sharedAssetStore(error);
        // EXPECT is used because the ASSERT macros need a function returning void. The null test
        // comes first, so a missing store is reported and not dereferenced.
        EXPECT_TRUE(store != nullptr && store->copyEncoded(pack.assets[i].id, wav, sidecar, error)) << error;
        const auto file
            = wavetables.getChildFile(juce::String(pack.assets[i].name).replaceCharacter(' ', '-') + ".wav");
        // The pair shares one stem made from the asset name with hyphens for spaces, so "Two
        // Words" would give Two-Words.wav and Two-Words.tembra3wt.
        file.replaceWithData(wav.getData(), wav.getSize());
        file.withFileExtension(".tembra3wt").replaceWithData(sidecar.getData(), sidecar.getSize());
        return file;
    }
    void run() { tembra::content::archiveLegacyCollectionTables(wavetables, pack); }
};
} // namespace

TEST(LegacyCollectionTables, ByteExactPairsMoveAndEditedOnesStay)
{
    LegacyLibrary lib;
    const auto exact = lib.copy(0);
    const auto edited = lib.copy(1);
    // One space leaves the XML meaning the same but changes the bytes, and the bytes are what
    // count.
    edited.withFileExtension(".tembra3wt").appendText(" ");
    tembra::test::writeFile(lib.wavetables.getChildFile("Mine.wav"), "mine");

    lib.run();
    EXPECT_FALSE(exact.exists());
    // Each moved pair gets a folder of its own, named by the WAV's stem.
    const auto folder = lib.archive.getChildFile(exact.getFileNameWithoutExtension());
    EXPECT_TRUE(folder.getChildFile(exact.getFileName()).existsAsFile());
    EXPECT_TRUE(folder.getChildFile(exact.withFileExtension(".tembra3wt").getFileName()).existsAsFile());
    EXPECT_TRUE(edited.existsAsFile() && edited.withFileExtension(".tembra3wt").existsAsFile())
        << "an edited sidecar keeps the pair";
    EXPECT_TRUE(lib.wavetables.getChildFile("Mine.wav").existsAsFile());
    EXPECT_TRUE(lib.marker.existsAsFile());
    // The marker's existence is the whole signal. getSize also returns 0 for a missing file, so
    // this check relies on the one before it.
    EXPECT_EQ(lib.marker.getSize(), 0);

    // With the marker present nothing is checked or moved again.
    const auto again = lib.copy(0);
    // The restored pair is as movable as it was the first time, so only the marker can hold it
    // back.
    lib.run();
    EXPECT_TRUE(again.existsAsFile());
}

TEST(LegacyCollectionTables, ATakenArchiveFolderNameGetsTheNextFreeNumber)
{
    LegacyLibrary lib;
    const auto wav = lib.copy(2);
    const auto base = wav.getFileNameWithoutExtension();
    // With the plain name and "2" both taken, the pair must land in "3"; numbering starts at 2.
    ASSERT_TRUE(lib.archive.getChildFile(base).createDirectory());
    ASSERT_TRUE(lib.archive.getChildFile(base + "2").createDirectory());
    lib.run();
    EXPECT_TRUE(lib.archive.getChildFile(base + "3").getChildFile(wav.getFileName()).existsAsFile());
    // An existing folder counts as taken even when it is empty, and nothing is put into it.
    EXPECT_TRUE(lib.archive.getChildFile(base).findChildFiles(juce::File::findFiles, false).isEmpty());
    EXPECT_TRUE(lib.marker.existsAsFile());
}

TEST(LegacyCollectionTables, ALinkedArchiveFolderEndsThePassWithoutAMarker)
{
    LegacyLibrary lib;
    const auto wav = lib.copy(0);
    const auto elsewhere = lib.scratch.folder().getChildFile("Elsewhere");
    elsewhere.createDirectory();
    // The call is made on the target: the link appears at the archive path and points to
    // Elsewhere.
    ASSERT_TRUE(elsewhere.createSymbolicLink(lib.archive, true));
    lib.run();
    EXPECT_TRUE(wav.existsAsFile());
    // Without a marker a later pass can try again, so a pair that could not be moved is not
    // skipped for good.
    EXPECT_FALSE(lib.marker.exists());
    EXPECT_TRUE(elsewhere.findChildFiles(juce::File::findFilesAndDirectories, true).isEmpty());
}

TEST(FactoryContentLocks, EachStepTakesItsOwnLockNamedByTheRootPathDigest)
{
    LegacyLibrary lib;
    const auto root = lib.scratch.folder();
    const auto path = root.getFullPathName();
    // The digest covers the UTF-8 text of the root's full path, so two roots get different lock
    // names.
    const auto digest = juce::String(tembra::test::sha(path.toStdString()));
    const auto lockFile = [&digest](const char* topic)
    { return tembra::platform::InterProcessFileLock::fileForName(juce::String(topic) + digest); };
    // Leftover lock files are removed first; otherwise the existence checks below could pass
    // without the step having taken its lock.
    for (const char* topic : { "Tembra3Starter-", "Tembra3BundledBanks-", "Tembra3CollectionWavetables-" })
        lockFile(topic).deleteFile();

    tembra::content::ensureStarterLibrary(root);
    EXPECT_TRUE(lockFile("Tembra3Starter-").existsAsFile());

    const auto soundbank = root.getChildFile("Soundbank");
    soundbank.createDirectory();
    // The single preset entry has no fields, so seeding fails with an empty name in the message.
    // The lock file must exist all the same, which shows that it is taken before the bank is
    // judged.
    soundbank.getChildFile("bank.json").replaceWithText("{\"schema\":1,\"id\":\"a\",\"bank\":\"A\",\"presets\":[{}]}");
    EXPECT_EQ(tembra::content::seedBundledSoundbank(soundbank, root).message, "Invalid bundled preset: ");
    EXPECT_TRUE(lockFile("Tembra3BundledBanks-").existsAsFile());

    lib.run();
    EXPECT_TRUE(lockFile("Tembra3CollectionWavetables-").existsAsFile());
}
