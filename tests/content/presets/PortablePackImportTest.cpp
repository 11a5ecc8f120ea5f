// Installing portable packs: round trips, reuse and safe renaming of
// wavetables, refused destinations, all-or-nothing failures and the pack lock.
#include "tests/content/presets/PortablePackFixture.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace portable = tembra::portable;
using namespace tembra::test;

namespace
{
const juce::String imported = "Imported into User / Imported Packs. Current sound is unchanged; load the imported preset to audition.";
const juce::String renamedSuffix = " Conflicting custom assets were safely renamed.";

// Every file below the folder (hidden ones included) with its bytes. Kept as
// strings: the framework's block copy and compare hand a null pointer to
// memcpy / memcmp for empty files.
std::map<juce::String, std::string> snapshot(const juce::File& folder)
{
    std::map<juce::String, std::string> files;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock bytes;
        if (entry.getFile().existsAsFile())
            entry.getFile().loadFileAsData(bytes);
        // A folder gets a key ending in a slash and empty text, so an empty folder left behind
        // also makes two snapshots differ. Indexing creates the key even when there are no bytes,
        // which keeps empty files visible.
        auto& text = files[entry.getFile().getRelativePathFrom(folder) + (entry.isDirectory() ? "/" : "")];
        if (!bytes.isEmpty())
            text.assign(static_cast<const char*>(bytes.getData()), bytes.getSize());
    }
    return files;
}

struct PackImport : ::testing::Test
{
    // Must stay the first member: the paths below are built from it in declaration order.
    ScratchUserDataFolder scratch;
    // Presets/User and Wavetables share this folder, the arrangement importBundle() insists on.
    // The pack lies outside it, so rewriting the pack doesn't disturb a snapshot of the library.
    juce::File library = scratch.folder().getChildFile("Library");
    juce::File userPresets = library.getChildFile("Presets").getChildFile("User");
    juce::File wavetables = library.getChildFile("Wavetables");
    juce::File pack = scratch.folder().getChildFile("Glass.tembra3pack");

    PackImport()
    {
        userPresets.createDirectory();
        wavetables.createDirectory();
        writeFile(pack, zipBytes(goodPack().members()));
    }
    // The probe outlives a test and may hold references to its locals, so it is cleared before
    // another test can run an import.
    ~PackImport() override { portable::detail::importProbe = nullptr; }

    portable::Result run(const juce::String& bank = "Imported Packs") const
    {
        return portable::importBundle(pack, userPresets, wavetables, bank);
    }
    juce::File bankFolder() const { return userPresets.getChildFile("Imported Packs"); }
    bool stagingLeft() const
    {
        return library.getNumberOfChildFiles(juce::File::findDirectories, ".portable-stage-*") != 0;
    }
    static std::unique_ptr<juce::XmlElement> load(const juce::String& path)
    {
        return juce::XmlDocument::parse(juce::File(path));
    }
};

// The second import meets the files of the first. Identical wavetables are reused unchanged, but
// the preset is stored again under a numbered name and with another ID, so neither copy replaces
// the other.
TEST_F(PackImport, AGoodPackRoundTripsAndASecondImportReusesItsWavetables)
{
    const auto first = run();
    ASSERT_TRUE(first.success) << first.message;
    EXPECT_EQ(first.message, imported);
    EXPECT_EQ(first.presetFile, bankFolder().getChildFile("Glass Pad.tembra3preset").getFullPathName());
    EXPECT_TRUE(first.renamedAssets.isEmpty());
    EXPECT_EQ(first.wavetableCount, 1);
    EXPECT_EQ(first.archiveBytes, pack.getSize());

    const auto contents = goodPack();
    EXPECT_TRUE(portable::equalFile(wavetables.getChildFile("Glass.wav"), { contents.files[1].data.data(), contents.files[1].data.size() }));
    EXPECT_TRUE(portable::equalFile(wavetables.getChildFile("Glass.tembra3wt"), { contents.files[2].data.data(), contents.files[2].data.size() }));
    const auto preset = load(first.presetFile);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->getStringAttribute("oscAWavetableId"), "user:Glass.wav");
    // The packed preset says Mine here; the import replaces it with the bank it installs into.
    EXPECT_EQ(preset->getChildByName("Metadata")->getStringAttribute("bank"), "Imported Packs");
    EXPECT_EQ(preset->getChildByName("Parameters")->getChildElement(0)->getStringAttribute("value"), "0.5");
    // The packed ID, user:0123, is too short for this pattern, in which each question mark stands
    // for one character, so a match shows that a new ID was written.
    EXPECT_TRUE(preset->getStringAttribute("presetId").matchesWildcard("user:????????????????????????????????", false));
    EXPECT_NO_THROW((void) portable::dependencies(*preset, false));
    EXPECT_FALSE(stagingLeft());

    const auto wavetablesBefore = snapshot(wavetables);
    const auto second = run();
    ASSERT_TRUE(second.success) << second.message;
    EXPECT_EQ(second.message, imported);
    EXPECT_EQ(second.presetFile, bankFolder().getChildFile("Glass Pad 2.tembra3preset").getFullPathName());
    EXPECT_TRUE(second.renamedAssets.isEmpty());
    EXPECT_EQ(snapshot(wavetables), wavetablesBefore);
    EXPECT_NE(load(second.presetFile)->getStringAttribute("presetId"), preset->getStringAttribute("presetId"));
    EXPECT_FALSE(stagingLeft());
}

TEST_F(PackImport, ALibraryWavetableWithOtherBytesMakesASafelyRenamedCopy)
{
    writeFile(wavetables.getChildFile("Glass.wav"), "other bytes");
    const auto contents = goodPack();
    // The new name carries the first 12 digest characters of the WAV and the first 8 of the
    // sidecar, joined by hyphens after the old stem. It depends on the contents of both files, and
    // both get the same stem.
    const auto tag = sha(contents.files[1].data).substr(0, 12) + "-" + sha(contents.files[2].data).substr(0, 8);
    const juce::String newName = "Glass-" + tag + ".wav";

    const auto result = run();
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.message, imported + renamedSuffix);
    EXPECT_EQ(result.renamedAssets, juce::StringArray("user:Glass.wav -> user:" + newName));
    EXPECT_TRUE(wavetables.getChildFile(newName).existsAsFile());
    EXPECT_TRUE(wavetables.getChildFile("Glass-" + tag + ".tembra3wt").existsAsFile());
    EXPECT_EQ(wavetables.getChildFile("Glass.wav").loadFileAsString(), "other bytes");

    const auto preset = load(result.presetFile);
    // An ID occurs twice in a preset, as an oscillator attribute and under Dependencies; renaming
    // has to change both or the two would contradict each other.
    EXPECT_EQ(preset->getStringAttribute("oscAWavetableId"), "user:" + newName);
    EXPECT_EQ(preset->getChildByName("Dependencies")->getChildByAttribute("oscillator", "A")->getStringAttribute("id"),
              "user:" + newName);
}

TEST_F(PackImport, OscillatorsSharingAWavetableCountItOnce)
{
    // The empty second name gives B the factory table while A and C share one user table; D, not
    // named, falls back to the factory table too.
    writeFile(pack, zipBytes(goodPack({ "Glass.wav", "", "Glass.wav" }).members()));
    const auto result = run();
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.wavetableCount, 1);
    const auto preset = load(result.presetFile);
    EXPECT_EQ(preset->getStringAttribute("oscCWavetableId"), "user:Glass.wav");
    EXPECT_EQ(preset->getStringAttribute("oscBWavetableId"), "factory:core");
}

TEST_F(PackImport, AnExistingBankFolderIsReusedInItsOwnLetterCase)
{
    // Where file names are case-sensitive, creating the default bank directly would put a second
    // folder next to this one; the result path shows that the existing folder was picked.
    userPresets.getChildFile("imported packs").createDirectory();
    const auto result = run();
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.presetFile, userPresets.getChildFile("imported packs").getChildFile("Glass Pad.tembra3preset").getFullPathName());
}

TEST_F(PackImport, UnsafeBanksAndForeignFoldersAreRefused)
{
    // An empty name, the two dot names, a path separator, a reserved Windows device name, a
    // leading space and a trailing dot all get the same refusal.
    for (const char* bank : { "", ".", "..", "a/b", "con", " Bank", "Bank." })
        EXPECT_EQ(run(bank).message, "Choose a short bank name without path or reserved characters.") << bank;

    const auto factory = library.getChildFile("Presets").getChildFile("Factory");
    factory.createDirectory();
    const juce::String notUser = "Portable presets can be installed only into the Tembra3 User library, never Factory.";
    EXPECT_EQ(portable::importBundle(pack, factory, wavetables, "Bank").message, notUser);
    // This folder has the right name but another parent than the presets, and it is refused as
    // well: both destinations have to lie in one library.
    const auto elsewhere = scratch.folder().getChildFile("Other").getChildFile("Wavetables");
    elsewhere.createDirectory();
    EXPECT_EQ(portable::importBundle(pack, userPresets, elsewhere, "Bank").message, notUser);

    writeFile(userPresets.getChildFile("Blocked"), "x");
    EXPECT_EQ(run("Blocked").message, "Unsafe portable bank destination.");
}

TEST_F(PackImport, ARefusedPackLeavesTheLibraryAsItWas)
{
    auto contents = goodPack();
    // One flipped bit leaves the length as it was, so the size in the manifest still fits and only
    // the digest can tell the difference.
    contents.files[1].data[60] ^= 1; // manifest keeps the old digest
    auto members = contents.members();
    members.back().data = goodPack().manifest;
    writeFile(pack, zipBytes(members));
    const auto before = snapshot(library);
    EXPECT_EQ(run().message, "Portable asset SHA-256 verification failed: Wavetables/Glass.wav");
    EXPECT_EQ(snapshot(library), before);
}

TEST_F(PackImport, ADestinationThatAppearsBeforePublishingUndoesTheImport)
{
    const auto before = snapshot(library);
    const auto intruder = wavetables.getChildFile("Glass.tembra3wt");
    // The probe runs before a file is published. At index 1 one file is already in place, so the
    // import has to take that one back as well as stop.
    portable::detail::importProbe = [&](const char* step, int index) {
        if (juce::String(step) == "publish" && index == 1)
            writeFile(intruder, "written by another program");
    };
    const auto result = run();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "Cannot publish a new package file without overwriting data: Glass.tembra3wt");
    EXPECT_EQ(intruder.loadFileAsString(), "written by another program");
    // The foreign file is no part of the import and must survive the rollback; the test removes it
    // itself so that the rest can be compared with the earlier snapshot.
    intruder.deleteFile();
    EXPECT_EQ(snapshot(library), before);
    EXPECT_FALSE(stagingLeft());
}

TEST_F(PackImport, AFailedStagingWriteLeavesTheLibraryByteIdentical)
{
    writeFile(wavetables.getChildFile("Keep.wav"), "user data");
    // The good pack installs three files: preset, WAV and sidecar. Each index makes another staged
    // write fail, so the rollback is tried with none, one and two files already staged.
    for (int failing : { 0, 1, 2 })
    {
        const auto before = snapshot(library);
        portable::detail::importProbe = [&](const char* step, int index) {
            // A plain runtime_error rather than a portable::Failure: importBundle() must catch
            // this too and hand its text on as the message.
            if (juce::String(step) == "stage-write" && index == failing)
                throw std::runtime_error("No space left on device");
        };
        EXPECT_EQ(run().message, "No space left on device") << failing;
        EXPECT_EQ(snapshot(library), before) << failing;
        EXPECT_FALSE(bankFolder().exists());
    }
}

TEST(PortablePublish, PublishesByHardLinkAndNeverReplacesAFile)
{
    ScratchUserDataFolder scratch;
    const auto staged = writeFile(scratch.folder().getChildFile("0.part"), "new");
    const auto destination = scratch.folder().getChildFile("Glass.wav");
    portable::publishNewFile(staged, destination);
    struct stat a {}, b {};
    ASSERT_EQ(::stat(staged.getFullPathName().toRawUTF8(), &a), 0);
    ASSERT_EQ(::stat(destination.getFullPathName().toRawUTF8(), &b), 0);
    // Equal inode numbers mean that both names refer to one file, so publishing made a hard link,
    // not a copy. The staged name is still there afterwards; publishing doesn't remove it.
    EXPECT_EQ(a.st_ino, b.st_ino);

    const auto other = writeFile(scratch.folder().getChildFile("1.part"), "other");
    // Unlike importBundle(), which returns its errors in a Result, this helper throws. Reaching
    // the line after the call is itself a failure of the test.
    try
    {
        portable::publishNewFile(other, destination);
        ADD_FAILURE() << "an existing name was replaced";
    }
    catch (const portable::Failure& failure)
    {
        EXPECT_STREQ(failure.what(), "Cannot publish a new package file without overwriting data: Glass.wav");
    }
    EXPECT_EQ(destination.loadFileAsString(), "new");
}

TEST(PortableFolders, EnsureDirectoryRecordsOnlyWhatItCreated)
{
    ScratchUserDataFolder scratch;
    const auto deep = scratch.folder().getChildFile("a").getChildFile("b");
    {
        portable::Cleanup cleanup;
        portable::ensureDirectory(deep, cleanup);
        EXPECT_TRUE(deep.isDirectory());
        // The entries are a and b; the scratch folder, which already existed, is not recorded. The
        // second call finds both in place and adds nothing. When the scope ends, the destructor of
        // cleanup removes what was recorded, and the check after the brace sees the effect.
        ASSERT_EQ(cleanup.createdDirectories.size(), 2u);
        portable::ensureDirectory(deep, cleanup);
        EXPECT_EQ(cleanup.createdDirectories.size(), 2u);
    }
    EXPECT_FALSE(scratch.folder().getChildFile("a").exists()); // empty folders go with the cleanup

    writeFile(scratch.folder().getChildFile("file"), "x");
    portable::Cleanup cleanup;
    try
    {
        portable::ensureDirectory(scratch.folder().getChildFile("file"), cleanup);
        ADD_FAILURE();
    }
    catch (const portable::Failure& failure)
    {
        EXPECT_STREQ(failure.what(), "A file blocks a portable destination directory.");
    }
}

TEST_F(PackImport, ASecondImportWaitsForTheLockThenGivesUp)
{
    const juce::String busy = "Another portable-preset operation is still running.";
    {
        // This thread keeps the lock while the import runs in another; join() comes before result
        // is read, so the two threads don't touch it at once.
        portable::Lock held(library); // another instance in this process
        portable::Result result;
        std::thread other([&] { result = run(); });
        other.join();
        EXPECT_EQ(result.message, busy);
    }

    {
        const ChildProcessHoldsLock other(library);
        // If the child had failed to get the lock, the import below would prove nothing, so this
        // is asserted first.
        ASSERT_TRUE(other.held);
        EXPECT_EQ(run().message, busy);
    }
    // Both holders are gone, so the same import now works; the refusals came from the lock and not
    // from the pack.
    EXPECT_TRUE(run().success);
}
} // namespace

namespace
{
TEST_F(PackImport, PresetNamesBecomeLegalFileNames)
{
    // The slash, colon and question mark can't stay in the file name, but the name attribute
    // inside the preset keeps them.
    writeFile(pack, zipBytes(goodPack({ "Glass.wav" }, wavBytes(1, 2048, 48000.0), "A/B: Lead?").members()));
    const auto legal = run();
    ASSERT_TRUE(legal.success) << legal.message;
    EXPECT_EQ(juce::File(legal.presetFile).getParentDirectory(), bankFolder());
    EXPECT_TRUE(portable::safeName(juce::File(legal.presetFile).getFileName()));
    EXPECT_EQ(load(legal.presetFile)->getStringAttribute("name"), "A/B: Lead?");

    // Nothing usable remains of this name once the reserved characters are gone, so the import
    // falls back to a fixed one.
    writeFile(pack, zipBytes(goodPack({ "Glass.wav" }, wavBytes(1, 2048, 48000.0), "?*").members()));
    const auto empty = run();
    ASSERT_TRUE(empty.success) << empty.message;
    EXPECT_EQ(juce::File(empty.presetFile).getFileName(), "Imported Preset.tembra3preset");
}

TEST_F(PackImport, LinksOutOfTheLibraryAreRefused)
{
    const auto outside = scratch.folder().getChildFile("Outside");
    outside.createDirectory();
    const auto target = writeFile(outside.getChildFile("Glass.wav"), "elsewhere");
    // The link sits in the library and points outside, so writing through it would change the
    // target. The import must refuse it and leave the text behind it alone.
    ASSERT_TRUE(target.createSymbolicLink(wavetables.getChildFile("Glass.wav"), false));
    EXPECT_EQ(run().message, "An existing wavetable alias escapes the user directory.");
    EXPECT_EQ(target.loadFileAsString(), "elsewhere");
    // With the wavetable link gone, the linked bank is the only thing left to refuse.
    wavetables.getChildFile("Glass.wav").deleteFile();

    ASSERT_TRUE(outside.createSymbolicLink(userPresets.getChildFile("Linked"), false));
    EXPECT_EQ(run("Linked").message, "Unsafe portable bank destination.");
    // Outside still holds just Glass.wav, so nothing was installed through the link.
    EXPECT_EQ(outside.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// One preset and the text expected for it: the word accepted means no refusal, an empty message
// means that any refusal will do.
struct RuleCase
{
    const char* name;
    std::string preset;
    const char* message;
};

// Only the first match changes, so the policy edit below reaches oscillator A alone. If from is
// missing, find() gives npos and replace() throws std::out_of_range, so a case can't silently test
// the unmodified preset.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(PortablePresetRules, EachRuleGivesItsMessage)
{
    const auto good = presetBytes({ "user:Glass.wav" });
    std::string manyParameters = "<Parameters>";
    // The IDs run from p0 to p24576 without repeats, so the count is what gets refused and not a
    // duplicate.
    for (int i = 0; i < 24577; ++i)
        manyParameters += "<Parameter id=\"p" + std::to_string(i) + "\" value=\"0\"/>";
    manyParameters += "</Parameters>";
    // Must match the text in presetBytes() exactly, or replaced() finds nothing.
    const std::string parameters = "<Parameters><Parameter id=\"filterCutoff\" value=\"0.5\"/><Parameter id=\"ampLevel\" value=\"1\"/></Parameters>";
    // Nested calls to replaced() work from the inside out. An ID stands in two places, so the
    // collection and unsafe id cases change both. The case "not a wav" changes only the attribute
    // and still expects the unsafe-dependency message, so that check has to come before the two
    // places are compared.
    const std::vector<RuleCase> cases {
        { "format", replaced(good, "formatVersion=\"2\"", "formatVersion=\"3\""), "Unsupported portable preset format." },
        { "reader", replaced(good, "formatVersion=\"2\"", "formatVersion=\"2\" minimumReaderVersion=\"110\""),
          "Unsupported portable preset format." },
        { "collection",
          replaced(replaced(good, "oscBWavetableId=\"factory:core\"", "oscBWavetableId=\"factory:collection:v1:" + std::string(64, 'a') + "\""),
                   "oscillator=\"B\" id=\"factory:core\"", "oscillator=\"B\" id=\"factory:collection:v1:" + std::string(64, 'a') + "\""),
          "" },
        { "collection with its requirements",
          replaced(replaced(replaced(replaced(good, "<Dependencies>", "<Dependencies schemaVersion=\"2\">"),
                                     "oscBWavetableId=\"factory:core\"", "oscBWavetableId=\"factory:collection:v1:" + std::string(64, 'a') + "\""),
                            "oscillator=\"B\" id=\"factory:core\"", "oscillator=\"B\" id=\"factory:collection:v1:" + std::string(64, 'a') + "\""),
                   "formatVersion=\"2\"", "formatVersion=\"2\" minimumReaderVersion=\"3\" dependencySchemaVersion=\"2\""),
          "Portable presets must bundle private Factory tables as User assets." },
        { "no parameters", replaced(good, parameters, "<Parameters/>"), "The portable preset has no valid parameter data." },
        { "too many parameters", replaced(good, parameters, manyParameters), "The portable preset exceeds the supported parameter count." },
        { "duplicated parameter", replaced(good, "id=\"ampLevel\"", "id=\"filterCutoff\""), "Invalid or duplicated preset parameter." },
        { "value not a number", replaced(good, "value=\"0.5\"", "value=\"0.5x\""), "Invalid or duplicated preset parameter." },
        { "missing value", replaced(good, " value=\"0.5\"", ""), "Invalid or duplicated preset parameter." },
        { "duplicated child", replaced(good, "<Metadata bank=\"Mine\"/>", "<Metadata/><Metadata/>"),
          "Unexpected or duplicated data in portable preset." },
        { "factory impulse", replaced(good, "</Dependencies>", "</Dependencies><FxRackState impulseId1=\"factory:ir:v1:nothing\"/>"),
          "Imported impulse responses are local library assets. Keep the impulse file with the native preset." },
        { "three dependencies", replaced(good, "<Wavetable oscillator=\"D\" id=\"factory:core\" policy=\"reference\"/>", ""),
          "The portable preset must declare all four oscillator dependencies." },
        { "unsafe id", replaced(replaced(good, "oscAWavetableId=\"user:Glass.wav\"", "oscAWavetableId=\"user:../Glass.wav\""),
                                "id=\"user:Glass.wav\"", "id=\"user:../Glass.wav\""),
          "Unsafe or unsupported wavetable dependency." },
        { "not a wav", replaced(good, "oscAWavetableId=\"user:Glass.wav\"", "oscAWavetableId=\"user:Glass.txt\""),
          "Unsafe or unsupported wavetable dependency." },
        { "conflicting", replaced(good, "policy=\"reference\"", "policy=\"embed\""), "Conflicting wavetable dependency references." },
        { "duplicated oscillator", replaced(good, "oscillator=\"D\"", "oscillator=\"A\""), "Duplicated or missing oscillator dependency." },
        { "good", good, "accepted" },
    };
    for (const auto& c : cases)
    {
        std::string message = "accepted";
        try
        {
            // Parsing and the rule check share one try block, so a case may be refused by either;
            // if neither throws, message keeps its starting value.
            const auto document = portable::parseXml(juce::MemoryBlock(c.preset.data(), c.preset.size()), portable::maxPresetBytes);
            (void) portable::dependencies(*document, false);
        }
        catch (const portable::Failure& failure)
        {
            message = failure.what();
        }
        if (*c.message == 0)
            EXPECT_NE(message, "accepted") << c.name; // the collection checks give their own text
        else
            EXPECT_EQ(message, c.message) << c.name;
    }
}
} // namespace
