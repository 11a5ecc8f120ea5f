// Installing portable packs: round trips, reuse and safe renaming of
// wavetables, refused destinations, all-or-nothing failures and the pack lock.
#include "tests/content/presets/PortablePackFixture.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>

#include <map>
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

// Every file below the folder (hidden ones included) with its bytes.
std::map<juce::String, juce::MemoryBlock> snapshot(const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock bytes;
        if (entry.getFile().existsAsFile())
            entry.getFile().loadFileAsData(bytes);
        files[entry.getFile().getRelativePathFrom(folder) + (entry.isDirectory() ? "/" : "")] = bytes;
    }
    return files;
}

struct PackImport : ::testing::Test
{
    ScratchUserDataFolder scratch;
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
    EXPECT_EQ(preset->getChildByName("Metadata")->getStringAttribute("bank"), "Imported Packs");
    EXPECT_EQ(preset->getChildByName("Parameters")->getChildElement(0)->getStringAttribute("value"), "0.5");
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
    EXPECT_EQ(preset->getStringAttribute("oscAWavetableId"), "user:" + newName);
    EXPECT_EQ(preset->getChildByName("Dependencies")->getChildByAttribute("oscillator", "A")->getStringAttribute("id"),
              "user:" + newName);
}

TEST_F(PackImport, OscillatorsSharingAWavetableCountItOnce)
{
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
    userPresets.getChildFile("imported packs").createDirectory();
    const auto result = run();
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.presetFile, userPresets.getChildFile("imported packs").getChildFile("Glass Pad.tembra3preset").getFullPathName());
}

TEST_F(PackImport, UnsafeBanksAndForeignFoldersAreRefused)
{
    for (const char* bank : { "", ".", "..", "a/b", "con", " Bank", "Bank." })
        EXPECT_EQ(run(bank).message, "Choose a short bank name without path or reserved characters.") << bank;

    const auto factory = library.getChildFile("Presets").getChildFile("Factory");
    factory.createDirectory();
    const juce::String notUser = "Portable presets can be installed only into the Tembra3 User library, never Factory.";
    EXPECT_EQ(portable::importBundle(pack, factory, wavetables, "Bank").message, notUser);
    const auto elsewhere = scratch.folder().getChildFile("Other").getChildFile("Wavetables");
    elsewhere.createDirectory();
    EXPECT_EQ(portable::importBundle(pack, userPresets, elsewhere, "Bank").message, notUser);

    writeFile(userPresets.getChildFile("Blocked"), "x");
    EXPECT_EQ(run("Blocked").message, "Unsafe portable bank destination.");
}

TEST_F(PackImport, ARefusedPackLeavesTheLibraryAsItWas)
{
    auto contents = goodPack();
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
    portable::detail::importProbe = [&](const char* step, int index) {
        if (juce::String(step) == "publish" && index == 1)
            writeFile(intruder, "written by another program");
    };
    const auto result = run();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "Cannot publish a new package file without overwriting data: Glass.tembra3wt");
    EXPECT_EQ(intruder.loadFileAsString(), "written by another program");
    intruder.deleteFile();
    EXPECT_EQ(snapshot(library), before);
    EXPECT_FALSE(stagingLeft());
}

TEST_F(PackImport, AFailedStagingWriteLeavesTheLibraryByteIdentical)
{
    writeFile(wavetables.getChildFile("Keep.wav"), "user data");
    for (int failing : { 0, 1, 2 })
    {
        const auto before = snapshot(library);
        portable::detail::importProbe = [&](const char* step, int index) {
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
    EXPECT_EQ(a.st_ino, b.st_ino);

    const auto other = writeFile(scratch.folder().getChildFile("1.part"), "other");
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
        portable::Lock held(library); // another instance in this process
        portable::Result result;
        std::thread other([&] { result = run(); });
        other.join();
        EXPECT_EQ(result.message, busy);
    }

    tembra::platform::InterProcessFileLock childLock(
        tembra::platform::InterProcessFileLock::fileForName(portable::lockName(library)));
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const char ok = childLock.enter(0) ? 1 : 0;
        (void) !::write(ready[1], &ok, 1);
        char go = 0;
        (void) !::read(done[0], &go, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(run().message, busy);
    const char go = 1;
    (void) !::write(done[1], &go, 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : { ready[0], ready[1], done[0], done[1] })
        ::close(fd);
    EXPECT_TRUE(run().success);
}
} // namespace
