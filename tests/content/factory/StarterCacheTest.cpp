// The starter cache: the embedded archive's content, the unpacked copy below
// the library root, its verification and rebuild, refused archive entries,
// diagnostics and the exclusion of two processes building at once.
#include "content/factory/FactoryContentSources.h"

#include "content/resources/Tembra3StarterData.h"
#include "engine/oscillators/WavetableFrameDetector.h"
#include "tests/content/factory/FactoryContentFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using tembra::test::childNames;
using tembra::test::contentArchive;
using tembra::test::ScratchRoot;
using tembra::test::ZipMember;

const juce::StringArray starterNames { "TB WT 01 - Velvet Prism", "TB WT 02 - Copper Reed",
    "TB WT 03 - Glass Harmonics", "TB WT 04 - Pulse Garden", "TB WT 05 - Hollow Bell", "TB WT 06 - Saw Horizon",
    "TB WT 07 - Folded Ember", "TB WT 08 - Vowel Lattice" };

// Hashes the very bytes it passes on, so the digest always fits the archive and a refusal must
// come from the content. Pointer and size are passed separately because zip data contains zero
// bytes.
juce::File ensure(const juce::File& root, const std::string& archive)
{
    const auto digest = tembra::test::sha(archive);
    return tembra::content::ensureEmbeddedLibrary(root, archive.data(), archive.size(), digest);
}

// Collects folders moved aside and unfinished staging folders alike, so an empty result rules out
// both. A missing FactoryContent folder also gives an empty list.
juce::StringArray damagedFolders(const juce::File& root)
{
    juce::StringArray found;
    for (const auto& name : childNames(root.getChildFile("FactoryContent")))
        if (name.startsWith("damaged-") || name.startsWith("staging-"))
            found.add(name);
    return found;
}

// Sets or clears an environment variable for one scope and then puts back what was there. Child
// processes started within the scope inherit the value, which is how the process tests pass their
// root on.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value)
        : variable(name)
    {
        // The old value is copied into a string before the change, since the pointer from getenv
        // may no longer be valid after setenv.
        if (const char* old = std::getenv(name))
            previous = old;
        // A null value means "unset", which is not the same as setting an empty string.
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // The optional keeps "was not set" apart from "was set but empty", so each state is
        // restored as it was.
        if (previous)
            setenv(variable, previous->c_str(), 1);
        else
            unsetenv(variable);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* variable;
    std::optional<std::string> previous;
};
} // namespace

TEST(StarterArchive, HoldsTheEightTablesTheirSidecarsAndAManifestOfTheirDigests)
{
    int size = 0;
    const char* data = Tembra3StarterData::getNamedResource("Tembra3Starter_zip", size);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(Tembra3StarterData::getNamedResourceOriginalFilename("Tembra3Starter_zip"), "Tembra3Starter.zip");
    // The stream reads the embedded bytes in place without a copy, and the zip object deletes the
    // stream.
    juce::ZipFile zip(new juce::MemoryInputStream(data, static_cast<std::size_t>(size), false), true);
    // Eight tables with a sidecar each make 16 files, and the manifest is the seventeenth.
    ASSERT_EQ(zip.getNumEntries(), 17);

    // A missing entry gives an empty block and no error, so it surfaces below as a digest or size
    // mismatch.
    const auto readEntry = [&zip](const juce::String& path)
    {
        juce::MemoryBlock bytes;
        const int index = zip.getIndexOfFileName(path);
        if (index >= 0)
            if (std::unique_ptr<juce::InputStream> in { zip.createStreamForEntry(index) })
                in->readIntoMemoryBlock(bytes);
        return bytes;
    };
    const auto manifestBytes = readEntry("manifest.json");
    const auto manifest = juce::JSON::parse(manifestBytes.toString());
    EXPECT_EQ(static_cast<int>(manifest["schema"]), 1);
    EXPECT_EQ(static_cast<int>(manifest["wavetables"]), 8);
    // The pointer belongs to the manifest value, which must stay alive as long as it is used. It
    // is null when "files" is not an object.
    auto* files = manifest["files"].getDynamicObject();
    ASSERT_NE(files, nullptr);
    // One fewer than the entries in the archive, because the manifest does not list itself.
    EXPECT_EQ(files->getProperties().size(), 16);

    juce::WavAudioFormat wav;
    for (const auto& name : starterNames)
    {
        const auto wavPath = "Wavetables/" + name + ".wav";
        const auto sidecarPath = "Wavetables/" + name + ".tembra3wt";
        const auto wavBytes = readEntry(wavPath);
        const auto sidecarBytes = readEntry(sidecarPath);
        EXPECT_EQ(files->getProperty(wavPath).toString(), juce::SHA256(wavBytes).toHexString()) << wavPath;
        EXPECT_EQ(files->getProperty(sidecarPath).toString(), juce::SHA256(sidecarBytes).toHexString()) << sidecarPath;
        EXPECT_EQ(sidecarBytes.getSize(), 211u) << sidecarPath;
        const auto sidecar = juce::parseXML(sidecarBytes.toString());
        ASSERT_NE(sidecar, nullptr);
        EXPECT_EQ(sidecar->getIntAttribute("frameSize"), 2048);
        EXPECT_EQ(sidecar->getIntAttribute("frames"), 64);

        // Our frame detector reads every table as 2048 x 64 single-cycle frames.
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(new juce::MemoryInputStream(wavBytes, false), true));
        // The reader owns its stream, but the stream only borrows wavBytes. That block is declared
        // earlier in the loop body and so outlives the reader.
        ASSERT_NE(reader, nullptr) << wavPath;
        // 2048 * 64 is 131,072 samples. This must hold before the read below, which fills a buffer
        // of exactly that length.
        ASSERT_EQ(reader->lengthInSamples, 2048 * 64);
        juce::AudioBuffer<float> buffer(1, 2048 * 64);
        // Only the left channel is read, into a buffer with one channel.
        reader->read(&buffer, 0, 2048 * 64, 0, true, false);
        const std::vector<float> samples(buffer.getReadPointer(0), buffer.getReadPointer(0) + 2048 * 64);
        // The detector receives nothing but samples, so its frame layout is found without help
        // from the sidecar checked above.
        const auto layout = tembra::WavetableFrameDetector::detect(samples);
        EXPECT_EQ(layout.frameSize, 2048) << wavPath;
        EXPECT_EQ(layout.frames, 64) << wavPath;
        EXPECT_FALSE(layout.sampledAudio) << wavPath;
    }
}

TEST(StarterCache, AFreshRootGetsOneVerifiedFolderNamedByTheArchiveDigest)
{
    ScratchRoot root;
    const auto cache = tembra::content::ensureStarterLibrary(root.folder());
    ASSERT_TRUE(cache.isDirectory());
    const auto parent = root.folder().getChildFile("FactoryContent");
    EXPECT_EQ(cache.getParentDirectory(), parent);
    // Exactly one child is expected, so no staging folder or other leftover may remain beside the
    // finished one.
    EXPECT_EQ(childNames(parent), juce::StringArray { cache.getFileName() });
    EXPECT_EQ(cache.getFileName().length(), 24);
    EXPECT_TRUE(cache.getFileName().containsOnly("0123456789abcdef"));
    // The search is recursive: 16 files below Wavetables and the manifest at the top.
    EXPECT_EQ(cache.findChildFiles(juce::File::findFiles, true).size(), 17);

    const auto listed = tembra::content::listedFactoryFiles(cache, "Wavetables", "*.wav", false);
    EXPECT_EQ(listed.size(), 8);
    EXPECT_EQ(tembra::content::ensureStarterLibrary(root.folder()), cache) << "a second call finds it verified";
    EXPECT_TRUE(damagedFolders(root.folder()).isEmpty());
}

TEST(StarterCache, ADamagedCopyIsMovedAsideAndRebuiltAtTheSamePath)
{
    struct Damage
    {
        const char* what;
        std::function<void(const juce::File&)> apply;
    };
    const std::vector<Damage> cases {
        { "deleted WAV",
            [](const juce::File& c) { c.getChildFile("Wavetables/TB WT 03 - Glass Harmonics.wav").deleteFile(); } },
        { "edited manifest", [](const juce::File& c) { c.getChildFile("manifest.json").appendText(" "); } },
        { "changed sidecar",
            [](const juce::File& c)
            { c.getChildFile("Wavetables/TB WT 05 - Hollow Bell.tembra3wt").replaceWithText("<Tembra3Wavetable/>"); } },
    };
    // Each case gets a new root, so folders moved aside by one damage are not counted in the next.
    for (const auto& damage : cases)
    {
        ScratchRoot root;
        const auto cache = tembra::content::ensureStarterLibrary(root.folder());
        ASSERT_TRUE(cache.isDirectory()) << damage.what;
        // The damage falls between two calls in one process, so the quick check that follows a
        // verified copy has to notice a missing file and a changed size.
        damage.apply(cache);

        // The path stays the same because the folder is named by the archive, not by what is found
        // inside it.
        EXPECT_EQ(tembra::content::ensureStarterLibrary(root.folder()), cache) << damage.what;
        const auto aside = damagedFolders(root.folder());
        ASSERT_EQ(aside.size(), 1) << damage.what;
        EXPECT_TRUE(aside[0].startsWith("damaged-")) << damage.what;
        // Eight characters of "damaged-" and a suffix of 16.
        EXPECT_EQ(aside[0].length(), 8 + 16) << damage.what;
        EXPECT_TRUE(cache.getChildFile("Wavetables/TB WT 03 - Glass Harmonics.wav").existsAsFile()) << damage.what;
        EXPECT_EQ(cache.findChildFiles(juce::File::findFiles, true).size(), 17) << damage.what;
    }
}

TEST(StarterCache, AVerifiedCopyIsLaterCheckedByItsSizesAndTimesInTheSameProcess)
{
    ScratchRoot root;
    const auto cache = tembra::content::ensureStarterLibrary(root.folder());
    ASSERT_TRUE(cache.isDirectory());
    const auto wav = cache.getChildFile("Wavetables/TB WT 02 - Copper Reed.wav");
    // The time is read before the edit, so it can be put back afterwards.
    const auto time = wav.getLastModificationTime();
    juce::MemoryBlock bytes;
    ASSERT_TRUE(wav.loadFileAsData(bytes));
    // XOR with a nonzero value always changes the byte, while the file keeps its length.
    static_cast<char*>(bytes.getData())[1000] ^= 0x55;
    ASSERT_TRUE(wav.replaceWithData(bytes.getData(), bytes.getSize()));
    ASSERT_TRUE(wav.setLastModificationTime(time));

    // The changed content goes unnoticed here on purpose: this process has already verified the
    // copy and now compares only sizes and times.
    EXPECT_EQ(tembra::content::ensureStarterLibrary(root.folder()), cache);
    EXPECT_TRUE(damagedFolders(root.folder()).isEmpty()) << "same size and time pass the stamp check";

    // Several whole seconds make the change visible even on a file system with coarse timestamps.
    // The full check that follows finds the altered byte, so the copy is moved aside.
    ASSERT_TRUE(wav.setLastModificationTime(time + juce::RelativeTime::seconds(5)));
    EXPECT_EQ(tembra::content::ensureStarterLibrary(root.folder()), cache);
    EXPECT_EQ(damagedFolders(root.folder()).size(), 1) << "a changed time brings the full check back";
}

TEST(StarterCache, ALinkedCacheParentGivesNoStarterFolder)
{
    ScratchRoot root;
    const auto elsewhere = root.folder().getChildFile("Elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    // FactoryContent becomes the link and Elsewhere the real folder behind it.
    ASSERT_TRUE(elsewhere.createSymbolicLink(root.folder().getChildFile("FactoryContent"), true));
    // A default File, which has no path, is the answer for "no cache".
    EXPECT_EQ(tembra::content::ensureStarterLibrary(root.folder()), juce::File());
    // Nothing may have been written through the link either, not even a staging folder.
    EXPECT_TRUE(childNames(elsewhere).isEmpty());
}

TEST(StarterCache, RefusedArchiveEntriesStopTheRebuildAndLeaveNoStaging)
{
    // These are 21 bytes, the count that the messages for the parent part, backslash and unlisted
    // cases repeat.
    const std::string wav = "RIFF-some-table-bytes";
    const std::string sidecar = "<Tembra3Wavetable/>";
    struct Case
    {
        const char* what;
        std::string archive;
        const char* message;
    };
    // The data is a single byte but the entry states 4,194,304, and the expected message reports
    // that number. The limit is thus applied to the stated size, and exactly 4 MiB is already too
    // much.
    auto big = ZipMember { "Wavetables/B.wav", "x", true, false, std::uint32_t { 4194304 } };
    // Each archive fails on one count, shown by the three values in the message. contentArchive
    // lists every member, so its cases have listed=1. The unlisted case names one file and holds
    // another, so the number of files still agrees and only the lookup fails. The link is refused
    // as unsafe although its own path is harmless; its 13 bytes are the target text.
    const std::vector<Case> cases {
        { "empty entry", contentArchive({ { "Wavetables/A.wav", "" } }),
            "Invalid archive entry: Wavetables/A.wav safe=1 listed=1 bytes=0" },
        { "4 MiB entry",
            tembra::test::zipBytes(
                { { "manifest.json",
                      "{\"schema\":1,\"files\":{\"Wavetables/B.wav\":\"" + tembra::test::sha("x") + "\"}}", true, false,
                      std::nullopt },
                    big }),
            "Invalid archive entry: Wavetables/B.wav safe=1 listed=1 bytes=4194304" },
        { "parent part", contentArchive({ { "Wavetables/../../A.wav", wav } }),
            "Invalid archive entry: Wavetables/../../A.wav safe=0 listed=1 bytes=21" },
        { "backslash", contentArchive({ { "Wavetables\\A.wav", wav } }),
            "Invalid archive entry: Wavetables\\A.wav safe=0 listed=1 bytes=21" },
        { "unlisted",
            tembra::test::zipBytes(
                { { "manifest.json", "{\"schema\":1,\"files\":{\"A.wav\":\"0\"}}", true, false, std::nullopt },
                    { "B.wav", wav, true, false, std::nullopt } }),
            "Invalid archive entry: B.wav safe=1 listed=0 bytes=21" },
        { "symbolic link", contentArchive({ { "Wavetables/L.wav", "../../outside" } }, "Wavetables/L.wav"),
            "Invalid archive entry: Wavetables/L.wav safe=0 listed=1 bytes=13" },
    };
    for (const auto& c : cases)
    {
        ScratchRoot root;
        // The reason for a refusal is visible only in the diagnostics, so the switch must be on
        // before the call.
        ScopedEnv diagnostics("TEMBRA3_FACTORY_CACHE_DIAGNOSTICS", "1");
        testing::internal::CaptureStderr();
        const auto result = ensure(root.folder(), c.archive);
        const auto printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, juce::File()) << c.what;
        EXPECT_NE(printed.find(c.message), std::string::npos) << c.what << ": " << printed;
        // Searching backwards from position 0 can match only at the start, so this tests a prefix.
        // It holds the first 12 digits of the archive's digest.
        EXPECT_EQ(printed.rfind("Factory cache " + tembra::test::sha(c.archive).substr(0, 12) + ": ", 0), 0u)
            << printed;
        // The parent folder may remain, but neither a partial cache nor a staging folder may be
        // left in it.
        EXPECT_TRUE(childNames(root.folder().getChildFile("FactoryContent")).isEmpty()) << c.what;
    }
}

TEST(StarterCache, DiagnosticsArePrintedOnlyWhenTheSwitchIsExactlyOne)
{
    // An archive without a manifest is refused every time, so whether text appears depends on the
    // switch alone.
    const auto broken = tembra::test::zipBytes({ { "other.json", "{}", true, false, std::nullopt } });
    const std::vector<std::pair<const char*, bool>> cases { { "1", true }, { "true", false }, { "01", false },
        { nullptr, false } };
    for (const auto& [value, prints] : cases)
    {
        ScratchRoot root;
        ScopedEnv diagnostics("TEMBRA3_FACTORY_CACHE_DIAGNOSTICS", value);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ensure(root.folder(), broken), juce::File());
        const auto printed = testing::internal::GetCapturedStderr();
        // The whole output is compared, line break included, so an extra line would fail as well.
        const auto expected = "Factory cache " + tembra::test::sha(broken).substr(0, 12) + ": Manifest entry missing\n";
        EXPECT_EQ(printed, prints ? expected : std::string()) << (value ? value : "unset");
    }
}

TEST(StarterCache, ManifestsThatBreakTheSchemaAreRefused)
{
    const std::string a = "table";
    // All three are checked against an archive holding just A.wav. The first has the right digest,
    // so only its schema number is wrong; the last lists two files where one is present.
    const std::vector<std::pair<std::string, std::string>> manifests {
        { "{\"schema\":2,\"files\":{\"A.wav\":\"" + tembra::test::sha(a) + "\"}}", "schema 2" },
        { "{\"schema\":1,\"files\":[]}", "files not an object" },
        { "{\"schema\":1,\"files\":{\"A.wav\":\"x\",\"B.wav\":\"y\"}}", "count mismatch" },
    };
    for (const auto& [manifest, what] : manifests)
    {
        ScratchRoot root;
        ScopedEnv diagnostics("TEMBRA3_FACTORY_CACHE_DIAGNOSTICS", "1");
        const auto archive = tembra::test::zipBytes(
            { { "manifest.json", manifest, true, false, std::nullopt }, { "A.wav", a, true, false, std::nullopt } });
        testing::internal::CaptureStderr();
        EXPECT_EQ(ensure(root.folder(), archive), juce::File()) << what;
        // The three faults share one message, so the label of the case tells which manifest
        // failed.
        EXPECT_NE(
            testing::internal::GetCapturedStderr().find("Manifest schema or entry count mismatch"), std::string::npos)
            << what;
    }
}

// The child of the tests below: builds the starter cache of the root named by
// TEMBRA3_TEST_STARTER_ROOT and prints the folder it got. Without that
// variable (a plain run of the suite) it has nothing to do.
TEST(StarterCacheProcesses, ChildEnsuresTheCache)
{
    const char* root = std::getenv("TEMBRA3_TEST_STARTER_ROOT");
    if (root == nullptr)
        return;
    const auto cache = tembra::content::ensureStarterLibrary(juce::File(root));
    // The brackets let the parent process cut the path out of the test runner's own output.
    std::printf("cache=[%s]\n", cache.getFullPathName().toRawUTF8());
}

TEST(StarterCacheProcesses, TwoProcessesStartingAtOnceBuildTheCacheOnce)
{
    ScratchRoot root;
    // Must be set before the children start, because they copy the environment at that moment.
    ScopedEnv target("TEMBRA3_TEST_STARTER_ROOT", root.folder().getFullPathName().toRawUTF8());
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    // The filter restricts each child to the one test. Without it the child would run this test
    // too and start further children.
    const juce::StringArray arguments { self, "--gtest_filter=StarterCacheProcesses.ChildEnsuresTheCache" };
    juce::ChildProcess first, second;
    // Both are started before any output is read, so that their work can overlap.
    ASSERT_TRUE(first.start(arguments));
    ASSERT_TRUE(second.start(arguments));
    // The output is read before waiting for the end; a child blocked on a full pipe would never
    // finish.
    const auto firstOutput = first.readAllProcessOutput();
    const auto secondOutput = second.readAllProcessOutput();
    ASSERT_TRUE(first.waitForProcessToFinish(-1));
    ASSERT_TRUE(second.waitForProcessToFinish(-1));

    // Gives an empty string when the child printed no path, which the first assertion below
    // catches.
    const auto folder = [](const juce::String& output)
    { return output.fromFirstOccurrenceOf("cache=[", false, false).upToFirstOccurrenceOf("]", false, false); };
    const auto parent = root.folder().getChildFile("FactoryContent");
    ASSERT_TRUE(folder(firstOutput).isNotEmpty()) << firstOutput;
    EXPECT_EQ(folder(firstOutput), folder(secondOutput)) << secondOutput;
    EXPECT_EQ(juce::File(folder(firstOutput)).getParentDirectory(), parent);
    // A second builder would have found a finished folder in its way and
    // moved it aside as damaged.
    EXPECT_EQ(childNames(parent).size(), 1) << childNames(parent).joinIntoString(", ");
}

TEST(StarterCacheProcesses, ACopyThatPassedTheStampCheckFailsTheFullCheckInANewProcess)
{
    ScratchRoot root;
    const auto cache = tembra::content::ensureStarterLibrary(root.folder());
    ASSERT_TRUE(cache.isDirectory());
    const auto wav = cache.getChildFile("Wavetables/TB WT 04 - Pulse Garden.wav");
    const auto time = wav.getLastModificationTime();
    juce::MemoryBlock bytes;
    ASSERT_TRUE(wav.loadFileAsData(bytes));
    // The length stays the same and the time is put back next, so only hashing can reveal the
    // change.
    static_cast<char*>(bytes.getData())[2000] ^= 0x33;
    ASSERT_TRUE(wav.replaceWithData(bytes.getData(), bytes.getSize()));
    ASSERT_TRUE(wav.setLastModificationTime(time));
    // Confirms the starting point: this process still accepts the altered copy, so a rebuild seen
    // later must be the child's work.
    ASSERT_EQ(tembra::content::ensureStarterLibrary(root.folder()), cache);
    ASSERT_TRUE(damagedFolders(root.folder()).isEmpty());

    ScopedEnv target("TEMBRA3_TEST_STARTER_ROOT", root.folder().getFullPathName().toRawUTF8());
    juce::ChildProcess child;
    ASSERT_TRUE(child.start(
        juce::StringArray { juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
            "--gtest_filter=StarterCacheProcesses.ChildEnsuresTheCache" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE(child.waitForProcessToFinish(-1));
    // The child reports the same path, since the rebuilt folder takes the old one's name.
    EXPECT_TRUE(output.contains("cache=[" + cache.getFullPathName() + "]")) << output;
    EXPECT_EQ(damagedFolders(root.folder()).size(), 1) << "the new process hashed the file and rebuilt the copy";
}

TEST(StarterCache, TheFolderIsNamedByTheDigestOfTheEmbeddedArchive)
{
    int size = 0;
    const char* data = Tembra3StarterData::getNamedResource("Tembra3Starter_zip", size);
    ASSERT_NE(data, nullptr);
    ASSERT_GT(size, 0);
    // The length is given explicitly because the archive is binary; building the string from the
    // pointer alone would stop at the first zero byte.
    const auto digest = tembra::test::sha(std::string(data, static_cast<std::size_t>(size)));
    ScratchRoot root;
    const auto cache = tembra::content::ensureStarterLibrary(root.folder());
    ASSERT_TRUE(cache.isDirectory());
    // The first 24 of the digest's 64 hex digits form the name, so an archive with other content
    // gets a folder of its own.
    EXPECT_EQ(cache.getFileName(), juce::String(digest).substring(0, 24));
}
