// Portable pack export: what a pack holds for factory, user and collection
// tables, that the reader accepts every pack written, that failures name the
// first problem and leave nothing behind, that no file is ever replaced and
// that exports into one folder exclude each other across instances and processes.
#include "content/factory/CollectionAssetStore.h"
#include "tests/content/presets/PortablePackFixture.h"
#include "tests/content/presets/PresetFileFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace tembra::test;
namespace portable = tembra::portable;

// Exports presets to pack files in a scratch folder and reads them back with readBundle, so writer
// and reader are tested against each other. A test builds its preset either as plain XML through
// document or from the live processor through currentSound, puts WAV files into the wavetable
// folder, exports, and compares the result, the packed items and the listing of the output folder.
// Failure tests rely on that listing to show that no partial or temporary file remains. The last
// tests hold the folder lock from this process and from a child process to see an export turned
// away.
juce::String collectionTable(int k) { return tembra::factoryCollection::embeddedAssetPack().assets[k].id; }

struct PackExport : ::testing::Test, PresetFolderFixture
{
    juce::File wavetables = scratch.folder().getChildFile("Wavetables");
    juce::File out = scratch.folder().getChildFile("Out");
    juce::File pack = out.getChildFile("Sound.tembra3pack");

    PackExport()
    {
        wavetables.createDirectory();
        out.createDirectory();
    }
    // The probe is shared by the whole program and a test may set it to a lambda that captures
    // this fixture. Left in place, it would be called by a later test's export after the fixture
    // is gone.
    ~PackExport() override { portable::detail::exportProbe = nullptr; }

    portable::Result exportSound(const juce::XmlElement& preset, const juce::File& destination)
    {
        return portable::exportBundle(preset, wavetables, destination);
    }
    portable::Result exportSound(const juce::XmlElement& preset) { return exportSound(preset, pack); }

    // Builds the XML without a processor, so ids and extra children can be ones the plugin itself
    // would not save.
    static std::unique_ptr<juce::XmlElement> document(const std::vector<std::string>& ids, const std::string& extraChildren = {})
    {
        return juce::parseXML(juce::String(presetBytes(ids, "Glass Pad", {}, extraChildren)));
    }

    // The current sound with these oscillator tables.
    std::unique_ptr<juce::XmlElement> currentSound(const std::array<juce::String, 4>& ids)
    {
        const char* keys[] = { "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId" };
        // The ids are written straight into the state tree, without an undo step; the snapshot
        // taken next picks them up from there.
        for (int k = 0; k < 4; ++k)
            processor->getParameterState().state.setProperty(keys[k], ids[(size_t) k], nullptr);
        return manager().createPortablePresetSnapshot();
    }

    juce::StringArray outFolder() const
    {
        juce::StringArray names;
        // Folders are listed as well as files, and hidden entries are not filtered out, so a
        // leftover temporary item under any name would show. Links are listed but not entered.
        for (const auto& f : out.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add(f.getFileName());
        // Directory order depends on the file system; sorting makes the comparison stable.
        names.sort(false);
        return names;
    }

    // Keeps the given order, because the order of items in a pack is part of what the tests
    // compare.
    static juce::StringArray names(std::initializer_list<juce::String> list)
    {
        juce::StringArray array;
        for (const auto& name : list)
            array.add(name);
        return array;
    }

    // The paths in pack order. The manifest is not among the items, so a pack without tables gives
    // the preset alone.
    static juce::StringArray paths(const portable::Bundle& bundle)
    {
        juce::StringArray list;
        for (const auto& item : bundle.items)
            list.add(item.path);
        return list;
    }
};

TEST_F(PackExport, AFactoryOnlySoundIsPresetAndManifest)
{
    manager().loadInitPreset();
    auto preset = manager().createPortablePresetSnapshot();
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(preset->getStringAttribute("presetId").startsWith("user:"));
    // Two snapshots of the same sound differ in id, since each call makes a new one.
    EXPECT_NE(preset->getStringAttribute("presetId"), manager().createPortablePresetSnapshot()->getStringAttribute("presetId"));
    EXPECT_EQ(preset->getStringAttribute("name"), "Init");
    EXPECT_EQ(preset->getStringAttribute("author"), "User") << "Init has no browser entry";

    // The export runs on a worker thread with its own document.
    auto running = portable::exportBundleAsync(std::move(preset), wavetables, pack);
    // get() waits for the worker to finish, so the file checks below see the completed export. The
    // document was moved into the call and cannot be used here any more.
    const auto result = running.get();
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.message, "Exported current sound with 0 custom wavetable(s).");
    EXPECT_EQ(result.wavetableCount, 0);
    EXPECT_EQ(result.archiveBytes, pack.getSize());
    EXPECT_EQ(outFolder(), juce::StringArray("Sound.tembra3pack")) << "no temporary file stays";

    const auto bundle = portable::readBundle(pack); // sizes and SHA-256s verified
    EXPECT_EQ(paths(bundle), juce::StringArray("Preset.tembra3preset"));
    EXPECT_EQ(bundle.preset->getStringAttribute("name"), "Init");

    juce::ZipFile zip(pack);
    // The preset is entry 0 and the manifest comes last, as entry 1.
    ASSERT_EQ(zip.getNumEntries(), 2);
    EXPECT_EQ(zip.getEntry(1)->filename, "manifest.json");
    // The expanded size counts the manifest too, not just the packed items.
    EXPECT_EQ(result.expandedBytes, (std::int64_t) (zip.getEntry(0)->uncompressedSize + zip.getEntry(1)->uncompressedSize));
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(1));
    const auto manifest = in->readEntireStreamAsString();
    EXPECT_FALSE(manifest.containsChar('\n')) << "one line";
    // The comparison stops at "bytes" because the number after it depends on the length of the
    // preset, which holds a new id and the whole sound.
    EXPECT_TRUE(manifest.startsWith("{\"format\": \"Tembra3PortablePreset\", \"schemaVersion\": 1, \"producerVersion\": \"1.0.106\", "
                                    "\"presetPath\": \"Preset.tembra3preset\", \"presetName\": \"Init\", \"files\": [{\"path\": "
                                    "\"Preset.tembra3preset\", \"kind\": \"preset\", \"dependencyId\": \"\", \"bytes\": "))
        << manifest;
}

TEST_F(PackExport, TheSnapshotCarriesTheCurrentEntrysTextsUnderANewId)
{
    ASSERT_TRUE(manager().saveUserPreset("Glass Pad", "Pad", "Ann", "Bright and slow")) << manager().statusText;
    const auto savedId = manager().currentPresetId;
    // The snapshot takes its texts from the current entry, so the saved preset has to be found in
    // the browser list first.
    ASSERT_NE(manager().findEntryById(savedId), nullptr);
    const auto preset = manager().createPortablePresetSnapshot();
    EXPECT_NE(preset->getStringAttribute("presetId"), savedId);
    EXPECT_EQ(preset->getStringAttribute("name"), "Glass Pad");
    EXPECT_EQ(preset->getStringAttribute("category"), "Pad");
    EXPECT_EQ(preset->getStringAttribute("author"), "Ann");
    EXPECT_EQ(preset->getStringAttribute("description"), "Bright and slow");
    EXPECT_TRUE(exportSound(*preset).success);
}

TEST_F(PackExport, OneUserTablePackedOnceWithItsSettings)
{
    const auto wav = wavBytes(2, 4096, 44100.0);
    writeFile(wavetables.getChildFile("Glass.wav"), wav);
    writeFile(wavetables.getChildFile("Bell.wav"), wavBytes(1, 2048, 48000.0));
    // Bell gets a settings file and Glass does not, so one export covers both the copied and the
    // derived sidecar.
    writeFile(wavetables.getChildFile("Bell.tembra3wt"), settingsBytes(1));

    // Three oscillators name a table but Glass is named twice, so the count is 2. The empty id
    // adds nothing to the pack.
    const auto result = exportSound(*document({ "user:Glass.wav", "", "user:Glass.wav", "user:Bell.wav" }));
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.message, "Exported current sound with 2 custom wavetable(s).");
    const auto bundle = portable::readBundle(pack);
    // Tables follow the preset in the order of their first use, each WAV directly before its
    // settings.
    EXPECT_EQ(paths(bundle), names({ "Preset.tembra3preset", "Wavetables/Glass.wav", "Wavetables/Glass.tembra3wt",
                                                 "Wavetables/Bell.wav", "Wavetables/Bell.tembra3wt" }));
    const auto& glass = bundle.items[1];
    EXPECT_EQ(glass.dependencyId, "user:Glass.wav");
    EXPECT_EQ(glass.data, juce::MemoryBlock(wav.data(), wav.size())) << "the file as it is";
    // Glass had no settings file, so the export made one from the WAV itself; the rate 44100 is
    // the one the file was written with.
    const auto derived = juce::parseXML(bundle.items[2].data.toString());
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->getIntAttribute("version"), 2);
    EXPECT_EQ(derived->getDoubleAttribute("sampleRate"), 44100.0);
    EXPECT_EQ(bundle.items[4].data.toString(), juce::String(settingsBytes(1))) << "an existing sidecar travels unchanged";
}

TEST_F(PackExport, ACollectionTableBecomesOneUserAssetBesideClashingNames)
{
    const auto table = collectionTable(0);
    const auto remainder = table.fromFirstOccurrenceOf("factory:collection:v1:", false, false);
    // The user's file has exactly the name the collection table would be given in the pack, which
    // forces a choice between them.
    const auto clash = "Collection-" + remainder + ".wav";
    writeFile(wavetables.getChildFile(clash), wavBytes(1, 2048, 48000.0));

    // The collection table is on oscillators A and C, the clashing user file on B. "factory:core"
    // needs no file in the pack, so two tables are counted.
    auto preset = currentSound({ table, "user:" + clash, table, "factory:core" });
    ASSERT_EQ(preset->getIntAttribute("dependencySchemaVersion"), 2) << "a collection reference was stamped";
    const auto result = exportSound(*preset);
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.wavetableCount, 2);

    const auto bundle = portable::readBundle(pack);
    // The user's file keeps its name although oscillator A comes before B; the collection table
    // gives way with "-2", and its settings file follows the new name.
    const auto renamed = "Collection-" + remainder + "-2.wav";
    EXPECT_EQ(paths(bundle), names({ "Preset.tembra3preset", "Wavetables/" + renamed,
                                                 "Wavetables/Collection-" + remainder + "-2.tembra3wt", "Wavetables/" + clash,
                                                 "Wavetables/Collection-" + remainder + ".tembra3wt" }));
    const auto& packed = *bundle.preset;
    EXPECT_EQ(packed.getStringAttribute("oscAWavetableId"), "user:" + renamed);
    EXPECT_EQ(packed.getStringAttribute("oscCWavetableId"), "user:" + renamed) << "both oscillators share the one asset";
    EXPECT_EQ(packed.getStringAttribute("oscBWavetableId"), "user:" + clash);
    // The export turned the collection ids into user ids, so the stamp drops from 2 to 1: the
    // packed preset has no collection reference left.
    EXPECT_EQ(packed.getIntAttribute("dependencySchemaVersion"), 1);
    EXPECT_EQ(preset->getStringAttribute("oscAWavetableId"), table) << "the given document is not changed";

    juce::MemoryBlock wav, sidecar;
    juce::String error;
    // The expected bytes come directly from the asset store, so the pack must hold the table and
    // its settings exactly as stored there.
    ASSERT_TRUE(tembra::factoryCollection::sharedAssetStore(error)->copyEncoded(table, wav, sidecar, error));
    EXPECT_EQ(bundle.items[1].data, wav);
    EXPECT_EQ(bundle.items[2].data, sidecar);
}

TEST_F(PackExport, FailuresNameTheFirstProblemAndLeaveNothingBehind)
{
    writeFile(wavetables.getChildFile("Three.wav"), wavBytes(3, 2048, 48000.0));
    writeFile(wavetables.getChildFile("Low.wav"), wavBytes(1, 2048, 4000.0));
    writeFile(wavetables.getChildFile("Low2.wav"), wavBytes(1, 2048, 4000.0));
    // Low2 has the same 4000 Hz as Low but comes with a settings file. It must fail in the same
    // way: an existing sidecar does not excuse the WAV from its checks.
    writeFile(wavetables.getChildFile("Low2.tembra3wt"), settingsBytes(1));
    const auto elsewhere = writeFile(scratch.folder().getChildFile("Elsewhere.wav"), wavBytes(1, 2048, 48000.0));
    // The target is a valid WAV, so the place it lies in is the one reason left for refusing it.
    ASSERT_TRUE(elsewhere.createSymbolicLink(wavetables.getChildFile("Linked.wav"), true));
    writeFile(wavetables.getChildFile("Glass.wav"), wavBytes(1, 2048, 48000.0));
    // The two names differ in case alone. On a file system that ignores case they are one file,
    // and a pack with both could not be unpacked there without one replacing the other.
    writeFile(wavetables.getChildFile("glass.wav"), wavBytes(1, 2048, 48000.0));
    const auto existing = writeFile(out.getChildFile("Existing.tembra3pack"), "keep me");

    const juce::String newFile = "Choose a new ZIP filename in an existing folder; existing files are never overwritten.";
    const juce::String badWav = "Invalid or oversized WAV dependency.";
    struct Case
    {
        std::unique_ptr<juce::XmlElement> preset;
        juce::File destination;
        juce::String message;
    };
    // A plain array builds its elements in place. A vector filled from a list would have to copy
    // them, which the unique_ptr member forbids.
    Case cases[] = {
        { document({}), existing, newFile },
        { document({}), scratch.folder().getChildFile("Missing/Sound.tembra3pack"), newFile },
        { document({}, "<VectorMotionPath/>"), pack, "Unexpected or duplicated data in portable preset." },
        { document({}, "<FxRackState impulseId3=\"user:My Hall.wav\"/>"), pack,
          "Imported impulse responses are local library assets. Keep the impulse file with the native preset." },
        { document({ "user:Three.wav" }), pack, badWav },
        { document({ "user:Low.wav" }), pack, badWav },
        { document({ "user:Low2.wav" }), pack, badWav },
        { document({ "user:Gone.wav" }), pack, "Missing referenced file: Gone.wav" },
        { document({ "user:Linked.wav" }), pack, "Referenced WAV points outside the user wavetable directory." },
        { document({ "user:Glass.wav", "user:glass.wav" }), pack, "Case-colliding portable asset names." },
        { document({ "user:Kit.tembra3inst" }), pack,
          "Linked SFZ instruments are local references. Keep the original SFZ and sample folder with this preset." },
    };
    for (auto& c : cases)
    {
        const auto result = exportSound(*c.preset, c.destination);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, c.message);
        // Checked after each case, so a leftover is reported with the case that caused it and
        // cannot hide in a later one.
        EXPECT_EQ(outFolder(), juce::StringArray("Existing.tembra3pack")) << c.message;
    }
    EXPECT_EQ(existing.loadFileAsString(), "keep me");

    // With a factory impulse the same rack travels.
    EXPECT_TRUE(exportSound(*document({}, "<FxRackState impulseId3=\"factory:ir:v1:live-room\"/>")).success);
}

TEST_F(PackExport, ANameTakenWhileWritingIsNeverReplaced)
{
    // The probe runs during the export, after the destination was found to be free, and takes the
    // name at that point. The message below is therefore the one for publishing, not the "Choose a
    // new ZIP filename" of the early check.
    portable::detail::exportProbe = [this](const char*) { writeFile(pack, "someone else's file"); };
    const auto result = exportSound(*document({}));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "Cannot publish a new package file without overwriting data: Sound.tembra3pack");
    EXPECT_EQ(pack.loadFileAsString(), "someone else's file");
    EXPECT_EQ(outFolder(), juce::StringArray("Sound.tembra3pack")) << "the temporary archive is gone";
}

TEST_F(PackExport, TheRenameFallbackNeverReplacesEither)
{
    const auto staged = writeFile(out.getChildFile("staged"), "new");
    const auto taken = writeFile(out.getChildFile("taken"), "old");
    // This function reports failure by throwing, unlike exportBundle, which returns a Result.
    EXPECT_THROW(portable::publishByRename(staged, taken), portable::Failure);
    EXPECT_EQ(taken.loadFileAsString(), "old");
    // A refused rename leaves the staged file where it was, so removing it is up to the caller.
    EXPECT_EQ(staged.loadFileAsString(), "new");

    const auto fresh = out.getChildFile("fresh");
    portable::publishByRename(staged, fresh);
    EXPECT_EQ(fresh.loadFileAsString(), "new");
    // Success is a move: the staged name no longer exists afterwards.
    EXPECT_FALSE(staged.exists());
}

TEST_F(PackExport, ExportsIntoOneFolderExcludeEachOther)
{
    const juce::String busy = "Another portable-preset operation is still running.";
    const auto preset = document({});
    {
        // The lock is tied to the folder and lasts until the end of this block.
        portable::Lock held(out); // another instance of this process is exporting there
        portable::Result result;
        std::thread other([&] { result = exportSound(*preset); });
        // The join has to come before result is read, since the other thread writes to it.
        other.join();
        EXPECT_EQ(result.message, busy);
        EXPECT_FALSE(pack.exists());

        const auto otherFolder = scratch.folder().getChildFile("Other");
        // The folder must exist beforehand, because an export into a missing one is refused.
        otherFolder.createDirectory();
        EXPECT_TRUE(exportSound(*preset, otherFolder.getChildFile("Sound.tembra3pack")).success) << "another folder is free";
    }

    {
        const ChildProcessHoldsLock other(out);
        // If the child could not take the lock, the export below would succeed for the wrong
        // reason, so the test stops here.
        ASSERT_TRUE(other.held);
        EXPECT_EQ(exportSound(*preset).message, busy) << "another process holds the folder";
    }
    // Both holders have left their blocks, so the same export that was refused twice now goes
    // through. It also shows that the refusals left no lock and no file under this name.
    EXPECT_TRUE(exportSound(*preset).success);
}
} // namespace
