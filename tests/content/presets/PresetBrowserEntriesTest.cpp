// Which preset files the browser lists, in which order, under which IDs.
#include "content/presets/PresetIdentityHelpers.h"
#include "content/presets/Tembra3PresetManager.h"
#include "tests/content/presets/PresetFileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
// Combines the GoogleTest fixture with the preset folder fixture, from which the tests take the
// manager and the helpers that write files. Files written by a test appear in the list only after
// refresh().
struct BrowserEntries : ::testing::Test, tembra::test::PresetFolderFixture
{
    // The entries after the compiled collection's programs.
    std::vector<Tembra3PresetManager::Entry> fileEntries()
    {
        // A negative compiledIndex marks an entry that comes from a file. The entries are copied
        // in list order, so the result stays valid after a later refresh.
        std::vector<Tembra3PresetManager::Entry> files;
        for (const auto& entry : manager().entries)
            if (entry.compiledIndex < 0)
                files.push_back(entry);
        return files;
    }
    juce::StringArray listedNames()
    {
        // Keeps the order of the list, which lets a test compare names and sorting in one step.
        juce::StringArray names;
        for (const auto& entry : fileEntries())
            names.add(entry.name);
        return names;
    }
};

juce::String legacyId(const juce::File& file)
{
    // The expected ID is worked out from the full path alone, so a file that is moved or renamed
    // gets a different one.
    return juce::String(tembra::preset::makeLegacyUserPresetId(file.getFullPathName().toStdString()));
}
} // namespace

TEST_F(BrowserEntries, ListsTheUserTreeAndThePresetRootInPathOrder)
{
    using tembra::test::PresetFolderFixture;
    writePreset("User/Bass/Deep.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:1\" name=\"Deep\""));
    // The folder differs from the one above only in letter case. Whether the disk treats them as
    // one folder or two, Deep sorts before Wide.
    writePreset("User/bass/Wide.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:2\" name=\"Wide\""));
    writePreset("User/Lead.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:3\" name=\"Lead\""));
    writePreset("Loose.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:4\" name=\"Loose\""));
    // Three files that must not be listed: one in a folder of the preset root other than User, one
    // with the wrong extension and one whose XML is cut off. The broken file must not stop the
    // others from being read.
    writePreset("Other/Hidden.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:5\" name=\"Hidden\""));
    writePreset("User/Notes.txt", presetText("formatVersion=\"2\" presetId=\"user:6\" name=\"Notes\""));
    writePreset("User/Broken.tembra3preset", "<Tembra3Preset");
    manager().refresh();

    // Full paths compared without letter case: ".../Presets/Loose" < ".../Presets/User/...",
    // and "Bass/Deep" < "bass/Wide" < "Lead".
    EXPECT_EQ(listedNames(), juce::StringArray({ "Loose", "Deep", "Wide", "Lead" }));
    for (const auto& entry : fileEntries())
    {
        EXPECT_EQ(entry.source, Tembra3PresetManager::Source::User);
        EXPECT_EQ(entry.compiledIndex, -1);
    }
    // The pointer is asserted first because the next line dereferences it.
    ASSERT_NE(manager().findEntryById("user:3"), nullptr);
    EXPECT_EQ(manager().findEntryById("user:3")->name, "Lead");
    EXPECT_EQ(manager().findEntryById("USER:3"), nullptr) << "IDs compare exactly";
}

TEST_F(BrowserEntries, ARepeatedIdGetsACopySuffixFromTheLaterFilesPath)
{
    writePreset("User/A.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:same\" name=\"A\""));
    // The path is kept because the expected suffix is computed from it. B sorts after A, so B is
    // the one whose ID has to change.
    const auto second = writePreset("User/B.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:same\" name=\"B\""));
    manager().refresh();

    const auto files = fileEntries();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].id, "user:same") << "the first by path order keeps its ID";
    // Takes the hash without its prefix: 16 hexadecimal digits for 64 bits. If the prefix ever
    // changed, the result would be empty and the length check below would stop the test.
    const auto suffix = legacyId(second).fromFirstOccurrenceOf("user:legacy:", false, false);
    ASSERT_EQ(suffix.length(), 16);
    EXPECT_EQ(files[1].id, "user:same:copy:" + suffix);
}

TEST_F(BrowserEntries, VersionOneFilesAndUnacceptedIdsGetThePathHash)
{
    // The four files reach the path hash for different reasons: format version 1 despite having an
    // ID, no version at all, an empty ID, and an ID with the factory prefix in a user file.
    const auto v1 = writePreset("User/Old.tembra3preset", presetText("formatVersion=\"1\" presetId=\"user:kept-not\" name=\"Old\""));
    const auto noVersion = writePreset("User/Older.tembra3preset", presetText("name=\"Older\""));
    const auto empty = writePreset("User/Empty.tembra3preset", presetText("formatVersion=\"2\" presetId=\"\" name=\"Empty\""));
    const auto starter = writePreset("User/Starter.tembra3preset",
                                     presetText("formatVersion=\"2\" presetId=\"factory:starter:v1:pad\" name=\"Starter\""));
    // The cache folder lies beside the preset root. This file's ID has the same factory prefix as
    // the starter file above, so the location alone decides whether it is kept.
    const auto cached = presetRoot().getSiblingFile("FactoryContent").getChildFile("abc/Kept.tembra3preset");
    cached.getParentDirectory().createDirectory();
    cached.replaceWithText(presetText("formatVersion=\"2\" presetId=\"factory:starter:v1:kept\" name=\"Kept\""));

    // One entry is reused for all the calls, so each parse has to overwrite the ID left by the
    // file before it.
    Tembra3PresetManager::Entry entry;
    for (const auto& file : { v1, noVersion, empty, starter })
    {
        ASSERT_TRUE(manager().parseUserPresetHeader(file, entry)) << file.getFileName();
        EXPECT_EQ(entry.id, legacyId(file)) << file.getFileName();
        EXPECT_EQ(entry.id, Tembra3PresetManager::legacyUserId(file));
    }
    // Parsed again because the loop leaves the entry filled from the last file, not from the
    // version 1 file.
    ASSERT_TRUE(manager().parseUserPresetHeader(v1, entry));
    EXPECT_TRUE(entry.legacy);
    EXPECT_EQ(entry.formatVersion, 1);
    ASSERT_TRUE(manager().parseUserPresetHeader(cached, entry));
    EXPECT_EQ(entry.id, "factory:starter:v1:kept") << "factory content IDs stay inside the content cache";

    // The published FNV-1a of "abc", as a path would be hashed.
    EXPECT_EQ(Tembra3PresetManager::legacyUserId(juce::File("/abc")),
              juce::String(tembra::preset::makeLegacyUserPresetId("/abc")));
}

TEST_F(BrowserEntries, TheCompiledProgramsComeFirstAndTheFoldersExist)
{
    ASSERT_EQ(manager().entries.size(), 440u);
    EXPECT_TRUE(manager().factoryBankErrors().isEmpty());
    // For compiled programs compiledIndex equals the position in the list. That holds only while
    // they stand in front of the file entries without a gap.
    for (size_t i = 0; i < manager().entries.size(); ++i)
    {
        const auto& entry = manager().entries[i];
        EXPECT_EQ(entry.compiledIndex, static_cast<int>(i));
        EXPECT_TRUE(entry.id.startsWith("factory:collection:v1:preset:")) << entry.id;
        EXPECT_EQ(entry.source, Tembra3PresetManager::Source::Factory);
    }
    EXPECT_TRUE(manager().userPresetDirectory().isDirectory()) << "refresh makes the folders";
    EXPECT_EQ(manager().presetRootDirectory(), scratch.folder().getChildFile("Presets"));
    EXPECT_EQ(manager().browserStateFile(), scratch.folder().getChildFile("Presets/BrowserState.xml"));

    // Without a bound bank the list holds the files only.
    manager().bindCompiledBank(nullptr);
    manager().refresh();
    EXPECT_TRUE(manager().entries.empty());
}

TEST_F(BrowserEntries, AnotherInstanceListsTheSameCompiledProgramsSharingTheirTexts)
{
    // A second processor with its own manager, alive together with the fixture's one, so that the
    // text buffers of both can be compared.
    Tembra3AudioProcessor other;
    const auto& mine = manager().entries;
    const auto& theirs = other.getPresetManager().entries;
    ASSERT_EQ(theirs.size(), mine.size());
    ASSERT_EQ(mine.size(), 440u);
    // Demands equal text at the same address. juce::String copies share one reference-counted
    // buffer, so a differing address means the text was stored twice, and with 440 programs per
    // instance that adds up.
    const auto same = [](const juce::String& a, const juce::String& b) {
        return a == b && a.getCharPointer().getAddress() == b.getCharPointer().getAddress();
    };
    for (size_t i = 0; i < mine.size(); ++i)
    {
        const auto& a = mine[i];
        const auto& b = theirs[i];
        // Pointers to members let one check cover each listed text field. A new text field in
        // Entry is checked only if it is added here.
        for (auto field : { &Tembra3PresetManager::Entry::id, &Tembra3PresetManager::Entry::name,
                                   &Tembra3PresetManager::Entry::category, &Tembra3PresetManager::Entry::author,
                                   &Tembra3PresetManager::Entry::description, &Tembra3PresetManager::Entry::bank,
                                   &Tembra3PresetManager::Entry::character, &Tembra3PresetManager::Entry::genre,
                                   &Tembra3PresetManager::Entry::tags, &Tembra3PresetManager::Entry::createdUtc,
                                   &Tembra3PresetManager::Entry::modifiedUtc, &Tembra3PresetManager::Entry::oscAWavetableId,
                                   &Tembra3PresetManager::Entry::oscBWavetableId, &Tembra3PresetManager::Entry::oscCWavetableId,
                                   &Tembra3PresetManager::Entry::oscDWavetableId })
            EXPECT_TRUE(same(a.*field, b.*field)) << a.id << ": " << a.*field << " / " << b.*field;
        EXPECT_TRUE(a.contentPack.isEmpty() && b.contentPack.isEmpty()) << a.id;
        // The remaining fields are compared by value only; buffer sharing is asked of the texts
        // above.
        EXPECT_EQ(a.brightness, b.brightness) << a.id;
        EXPECT_EQ(a.motion, b.motion) << a.id;
        EXPECT_EQ(a.cpu, b.cpu) << a.id;
        EXPECT_EQ(a.mpe, b.mpe) << a.id;
        EXPECT_EQ(a.source, b.source) << a.id;
        EXPECT_EQ(a.compiledIndex, b.compiledIndex) << a.id;
        EXPECT_EQ(a.file, b.file) << a.id;
    }
}

TEST_F(BrowserEntries, StartsWithTheInitIdentity)
{
    EXPECT_EQ(manager().currentName, "Init");
    EXPECT_EQ(manager().currentCategory, "Init");
    EXPECT_EQ(manager().currentPresetId, "factory:init");
    EXPECT_EQ(manager().currentSource, Tembra3PresetManager::Source::Factory);
    EXPECT_EQ(manager().statusText, "Ready");
    EXPECT_FALSE(manager().browserSession.has_value());
    // The registry must hold exactly one record for each processor parameter.
    EXPECT_EQ(manager().getMetadataRegistry().size(), (size_t) processor->getParameters().size());
}

TEST_F(BrowserEntries, APresetAContentPackInstalledShowsThePackAsItsBank)
{
    writePreset("User/Lush Pads/Init.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:p1\" name=\"Init\""));
    writePreset("User/Mine.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:p2\" name=\"Mine\""));
    // The index lies in a folder beside the preset root, and the path it lists starts from the
    // parent of that root, hence the leading "Presets/".
    const auto index = presetRoot().getParentDirectory().getChildFile("RUD Irurud/tembra3-lush.json");
    index.getParentDirectory().createDirectory();
    // The JSON gives paths and no pack name. The expected "Lush Pads" therefore comes from the
    // folder in the listed path, not from the index file's own name.
    index.replaceWithText("{\"files\":[\"Presets/User/Lush Pads/Init.tembra3preset\"]}");
    manager().refresh();

    const auto* packed = manager().findEntryById("user:p1");
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->bank, "Lush Pads");
    EXPECT_EQ(packed->contentPack, "Lush Pads");
    // This file is not in the index, so it must stay free of a pack although it lies in the same
    // user tree.
    const auto* own = manager().findEntryById("user:p2");
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->contentPack.isEmpty());
}

TEST_F(BrowserEntries, AnIdIsFoundInTheListAsItIsNow)
{
    const auto fileA = writePreset("User/A.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:a\" name=\"A\""));
    juce::File fileB;
    manager().refresh();
    // Gives "(none)" for an ID that is not found, so that absence can be compared like a name.
    const auto nameOf = [&](const char* id) {
        const auto* entry = manager().findEntryById(id);
        return entry == nullptr ? juce::String("(none)") : entry->name;
    };
    // A change on disk, followed by the names expected for user:a, user:b and user:c after the
    // refresh.
    struct Step
    {
        const char* what;
        std::function<void()> change;
        const char *a, *b, *c;
    };
    // The steps build on one another and must keep their order. While B and C both claim user:b,
    // the plain ID finds B; once B is deleted, the same ID has to find C's entry, "Second B".
    const Step steps[] = {
        { "refreshed", [] {}, "A", "(none)", "(none)" },
        { "a file for user:b",
          [&] { fileB = writePreset("User/B.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:b\" name=\"B\"")); },
          "A", "B", "(none)" },
        { "a later file with user:b too: the first keeps the ID",
          [&] { writePreset("User/C.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:b\" name=\"Second B\"")); },
          "A", "B", "(none)" },
        { "the first user:b file deleted", [&] { ASSERT_TRUE(fileB.deleteFile()); }, "A", "Second B", "(none)" },
        { "a file for user:c",
          [&] { writePreset("User/D.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:c\" name=\"C\"")); },
          "A", "Second B", "C" },
        { "user:a deleted", [&] { ASSERT_TRUE(fileA.deleteFile()); }, "(none)", "Second B", "C" },
    };
    for (const auto& step : steps)
    {
        // An ASSERT inside a step leaves only that step's function, so the refresh and the lookups
        // below still run.
        step.change();
        manager().refresh();
        EXPECT_EQ(nameOf("user:a"), step.a) << step.what;
        EXPECT_EQ(nameOf("user:b"), step.b) << step.what;
        EXPECT_EQ(nameOf("user:c"), step.c) << step.what;
    }
    auto& entries = manager().entries;
    const auto* found = manager().findEntryById("user:c");
    ASSERT_NE(found, nullptr);
    // Together the two checks place the pointer inside the vector's storage. Such a pointer is
    // valid only until the list is changed.
    EXPECT_GE(found, entries.data());
    EXPECT_LT(found, entries.data() + entries.size()) << "the entry itself, not a copy";

    // Two entries with one ID: the first is the one found.
    auto twin = *found;
    // The twin was copied out before push_back, which may move the vector's storage and leave
    // found dangling.
    twin.name = "Twin C";
    entries.push_back(twin);
    // The twin exists only in memory, so the index is rebuilt directly instead of through
    // refresh(), which works from the files. The original stands earlier in the list and must win.
    manager().indexEntries();
    EXPECT_EQ(nameOf("user:c"), "C");
}
