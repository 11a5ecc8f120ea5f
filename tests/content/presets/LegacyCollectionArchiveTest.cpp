// The one-time archiving of an earlier collection installed as user presets.
#include "content/presets/LegacyCollectionArchive.h"
#include "content/presets/PresetIdentityHelpers.h"
#include "tests/support/ScratchUserDataFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tembra::content::LegacyCollectionPreset;

namespace
{
// Runs archiveLegacyCollection on a scratch preset root and checks which files move, what it
// returns and whether the marker appears. The constructor lays out what a run needs: a User
// folder, the seed marker and a three-row table of file names with SHA-256 digests. Tests then
// place copies with install, call run and look at the archive folder and the marker on disk. The
// File members are built from root, which comes from scratch, so their declaration order matters.
struct LegacyArchive : ::testing::Test
{
    tembra::test::ScratchUserDataFolder scratch;
    juce::File root = scratch.presetRoot();
    juce::File user = root.getChildFile("User");
    juce::File archive = root.getChildFile("Archive-User-Collection-1.0.59");
    juce::File marker = root.getChildFile("Tembra3CollectionArchived-v1.txt");

    // Test digests: the table lists the files as written here.
    std::vector<std::string> names, digests;
    std::vector<LegacyCollectionPreset> table;

    LegacyArchive()
    {
        user.createDirectory();
        root.getChildFile("Tembra3CollectionSeed-v1.txt").create();
        for (int i = 0; i < 3; ++i)
        {
            names.push_back("0000000" + std::to_string(i) + "-aaaa-4bbb-8ccc-dddddddddddd.tembra3preset");
            // The digest is taken from the same text that install writes by default, so a plain
            // install counts as untouched and any other content as edited.
            digests.push_back(tembra::preset::sha256Hex(contentOf(i)));
        }
        // Rows are added in a second loop, once names and digests have stopped growing; a
        // reallocation in the first loop could invalidate pointers already taken with c_str().
        for (size_t i = 0; i < names.size(); ++i)
            table.push_back({ names[i].c_str(), digests[i].c_str() });
    }
    static std::string contentOf(int i) { return "<Tembra3Preset name=\"Collection " + std::to_string(i) + "\"/>"; }

    juce::File install(const juce::String& folder, int i, const std::string& content = {})
    {
        const auto file = user.getChildFile(folder).getChildFile(names[(size_t) i]);
        file.getParentDirectory().createDirectory();
        // An empty content argument means the listed text, so this helper cannot write an empty
        // preset file.
        file.replaceWithText(content.empty() ? contentOf(i) : content);
        return file;
    }
    bool run() { return tembra::preset::archiveLegacyCollection(root, table); }
};
} // namespace

TEST_F(LegacyArchive, MovesUntouchedCopiesAndWritesTheMarker)
{
    const auto a = install("Tembra3 Collection", 0);
    const auto b = install("Tembra3 Collection2", 1);
    // Name and folder both match row 2 of the table; the differing digest alone keeps this file in
    // place.
    const auto edited = install("Tembra3 Collection", 2, "<Tembra3Preset name=\"Mine now\"/>");
    const auto spaced = install("Tembra3 Collection 2", 0);
    const auto elsewhere = install("My Bank", 1);

    EXPECT_TRUE(run());
    EXPECT_FALSE(a.exists());
    EXPECT_FALSE(b.exists());
    EXPECT_TRUE(archive.getChildFile(names[0]).existsAsFile());
    EXPECT_TRUE(archive.getChildFile(names[1]).existsAsFile());
    EXPECT_TRUE(edited.existsAsFile()) << "an edited copy stays";
    EXPECT_TRUE(spaced.existsAsFile()) << "\"Tembra3 Collection 2\" is not a collection folder";
    EXPECT_TRUE(elsewhere.existsAsFile());
    EXPECT_TRUE(marker.existsAsFile());

    // The marker ends it: a later copy is never moved.
    const auto later = install("Tembra3 Collection3", 0);
    // The return value is true here as well: with the marker present the work counts as done, even
    // though this run moves nothing.
    EXPECT_TRUE(run());
    EXPECT_TRUE(later.existsAsFile());
}

TEST_F(LegacyArchive, ATakenNameGetsANumberInBrackets)
{
    install("Tembra3 Collection", 0);
    // The same name and content in two collection folders, so both copies qualify and compete for
    // one archive name.
    install("Tembra3 Collection1", 0);
    EXPECT_TRUE(run());
    // Cutting at the last dot lets the number go before the extension: "00000000-…" becomes
    // "00000000-…(2).tembra3preset".
    const auto base = juce::String(names[0]).upToLastOccurrenceOf(".", false, false);
    EXPECT_TRUE(archive.getChildFile(names[0]).existsAsFile());
    EXPECT_TRUE(archive.getChildFile(base + "(2).tembra3preset").existsAsFile());
}

TEST_F(LegacyArchive, NothingHappensWithoutTheSeedMarker)
{
    // The constructor created this file, so it has to be removed before the run.
    root.getChildFile("Tembra3CollectionSeed-v1.txt").deleteFile();
    const auto a = install("Tembra3 Collection", 0);
    EXPECT_FALSE(run());
    EXPECT_TRUE(a.existsAsFile());
    EXPECT_FALSE(marker.exists());
}

TEST_F(LegacyArchive, LinkedFoldersAndFilesAreNeverFollowed)
{
    const auto outside = scratch.folder().getChildFile("Outside");
    outside.createDirectory();
    outside.getChildFile(names[0]).replaceWithText(contentOf(0));
    // In JUCE the object is the link's target and the argument is the link to create, so the
    // collection folder itself is the link here.
    ASSERT_TRUE(outside.createSymbolicLink(user.getChildFile("Tembra3 Collection"), true));
    const auto linkedFile = user.getChildFile("Tembra3 Collection4").getChildFile(names[1]);
    linkedFile.getParentDirectory().createDirectory();
    const auto target = outside.getChildFile(names[1]);
    target.replaceWithText(contentOf(1));
    ASSERT_TRUE(target.createSymbolicLink(linkedFile, true));

    // Skipped links do not count as a failure: the run still returns true.
    EXPECT_TRUE(run());
    EXPECT_TRUE(outside.getChildFile(names[0]).existsAsFile());
    EXPECT_TRUE(target.existsAsFile());
    EXPECT_FALSE(archive.getChildFile(names[0]).exists());

    // A linked archive folder stops the walk without a marker.
    marker.deleteFile();
    // A real, untouched copy gives the second run something to move, so it has to deal with the
    // archive folder.
    install("Tembra3 Collection5", 2);
    ASSERT_TRUE(outside.createSymbolicLink(archive, true));
    EXPECT_FALSE(run());
    EXPECT_FALSE(marker.exists());
}

TEST_F(LegacyArchive, TheShippedTableIsEmptyButTheMarkerLogicRuns)
{
    EXPECT_TRUE(tembra::content::legacyCollectionPresets().empty());
    install("Tembra3 Collection", 0);
    // With no rows nothing can match the installed copy, yet the run finishes and writes the
    // marker.
    EXPECT_TRUE(tembra::preset::archiveLegacyCollection(root, tembra::content::legacyCollectionPresets()));
    EXPECT_TRUE(marker.existsAsFile());
}
