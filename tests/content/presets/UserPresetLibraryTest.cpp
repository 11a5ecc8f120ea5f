// Writes to the user preset library: save, update, duplicate, delete, and the
// favourite and recent status that follows a preset's identity.
#include "content/presets/PresetBrowserState.h"
#include "content/presets/Tembra3PresetManager.h"
#include "content/presets/PresetUserFile.h"
#include "services/platform/SafeXmlReader.h"
#include "tests/content/presets/PresetFileFixture.h"

#include <gtest/gtest.h>

namespace
{
using Source = Tembra3PresetManager::Source;

struct UserPresetLibrary : ::testing::Test, tembra::test::PresetFolderFixture
{
    // Reads a preset back independently of the manager and its header cache, under the size and
    // content limits that belong to preset files. The result is null when the file cannot be read,
    // so tests that are unsure of the file check it first.
    std::unique_ptr<juce::XmlElement> read(const juce::File& file)
    {
        return tembra::platform::readXmlFile(file, tembra::preset::presetFileLimits());
    }
    juce::File userFile(const juce::String& name) { return userFolder().getChildFile(name + ".tembra3preset"); }
    // Saves under the fixed category Pad with blank author and description. The outcome depends on
    // what is current: if that is a user preset, a new name moves it instead of creating a second
    // file.
    bool save(const juce::String& name) { return manager().saveUserPreset(name, "Pad", "", ""); }
    // The category differs from the Pad used by save, so that a metadata update shows in the file.
    // Fields not set here keep the defaults of Entry.
    Tembra3PresetManager::Entry entryNamed(const juce::String& name)
    {
        Tembra3PresetManager::Entry entry;
        entry.name = name;
        entry.category = "Lead";
        return entry;
    }
};
} // namespace

TEST_F(UserPresetLibrary, SavingTrimsTheNameAndAnOverwriteKeepsTheIdentity)
{
    ASSERT_TRUE(save("  Pad  ")) << manager().statusText;
    EXPECT_EQ(manager().statusText, "Saved v2 user preset: Pad");
    ASSERT_TRUE(userFile("Pad").existsAsFile());
    auto first = read(userFile("Pad"));
    EXPECT_EQ(first->getStringAttribute("name"), "Pad");
    EXPECT_EQ(first->getChildByName("Metadata")->getStringAttribute("bank"), "User");
    EXPECT_EQ(first->getStringAttribute("author"), "Quillmere");
    const auto id = first->getStringAttribute("presetId");
    // The prefix takes 5 characters and the remaining 36 are the length of a UUID written with
    // dashes.
    EXPECT_TRUE(id.startsWith("user:") && id.length() == 41) << id;
    EXPECT_EQ(manager().currentPresetId, id);
    EXPECT_EQ(manager().currentSource, Source::User);
    EXPECT_EQ(manager().currentFile, userFile("Pad"));
    EXPECT_NE(manager().findEntryById(id), nullptr) << "the library was rescanned";
    // A save also counts as use, which puts the preset at the head of the recents.
    EXPECT_EQ(manager().getRecents()[0], id);

    // Rewrite the creation time so that a kept one is visible.
    first->setAttribute("createdUtc", "2020-01-01T00:00:00.000Z");
    // Written past the save logic, so the file now holds a creation time that the next save could
    // not have produced by itself.
    ASSERT_TRUE(Tembra3PresetManager::writePresetAtomically(userFile("Pad"), *first));
    // Saving over an existing file is allowed here because that file is the current preset. The
    // same call is refused once another sound has been loaded, as a later test shows.
    ASSERT_TRUE(save("Pad"));
    const auto second = read(userFile("Pad"));
    EXPECT_EQ(second->getStringAttribute("presetId"), id);
    EXPECT_EQ(second->getStringAttribute("createdUtc"), "2020-01-01T00:00:00.000Z");
    EXPECT_NE(second->getStringAttribute("modifiedUtc"), "2020-01-01T00:00:00.000Z");
}

TEST_F(UserPresetLibrary, ANewNameMovesThePresetWithItsFavouriteAndRecentStatus)
{
    ASSERT_TRUE(save("Pad"));
    const auto id = manager().currentPresetId;
    const auto created = read(userFile("Pad"))->getStringAttribute("createdUtc");
    ASSERT_TRUE(manager().setFavorite(id, true));
    // Pushes another id to the head of the recents. Finding the preset at index 0 afterwards
    // therefore shows that the save moved it there, not that it had stayed.
    manager().recordRecentPreset("user:other");

    ASSERT_TRUE(save("Warm Pad"));
    // The move keeps the id and creation time and leaves no file under the old name, so favourites
    // and recents, which refer to ids, remain valid.
    EXPECT_FALSE(userFile("Pad").exists());
    const auto moved = read(userFile("Warm Pad"));
    EXPECT_EQ(moved->getStringAttribute("presetId"), id);
    EXPECT_EQ(moved->getStringAttribute("createdUtc"), created);
    EXPECT_TRUE(manager().isFavorite(id));
    EXPECT_EQ(manager().getRecents()[0], id);
    EXPECT_EQ(manager().currentName, "Warm Pad");
}

TEST_F(UserPresetLibrary, SavesThatWouldHarmAnotherFileAreRefused)
{
    ASSERT_TRUE(save("Pad"));
    const auto before = userFile("Pad").loadFileAsString();
    // Without this load Pad would still be current, and saving it again would be a normal
    // overwrite.
    manager().loadInitPreset(); // a factory sound is current now

    struct Case { const char* name; const char* message; };
    const Case cases[] = {
        { "Pad", "A different user preset with that name already exists." },
        { "Junk", "A file with that preset name already exists and is not a readable Tembra3 preset." },
        { "   ", "Enter a preset name first." },
    };
    writePreset("User/Junk.tembra3preset", "not a preset");
    for (const auto& c : cases)
    {
        EXPECT_FALSE(save(c.name)) << c.name;
        EXPECT_EQ(manager().statusText, c.message) << c.name;
        // A refused save must also leave the current identity alone. Had it changed to that of
        // Pad, the next save would be taken for an overwrite.
        EXPECT_EQ(manager().currentPresetId, "factory:init") << c.name;
    }
    EXPECT_EQ(userFile("Pad").loadFileAsString(), before);
    EXPECT_EQ(userFile("Junk").loadFileAsString(), "not a preset");
}

TEST_F(UserPresetLibrary, NamesWithoutLegalCharactersGetAPlainFileName)
{
    // Every character is illegal in a file name, so nothing is left and the file falls back to
    // Preset. The name attribute keeps the text as typed, so the displayed name and the file name
    // can differ.
    ASSERT_TRUE(save("<>:|?*"));
    EXPECT_TRUE(userFile("Preset").existsAsFile());
    EXPECT_EQ(read(userFile("Preset"))->getStringAttribute("name"), "<>:|?*");
    juce::String copyId;
    // A duplicate whose name leaves nothing usable gets a fallback of its own, so it does not
    // collide with the Preset file that already exists.
    ASSERT_TRUE(manager().duplicateUserPreset(manager().currentPresetId, "\"*?", copyId)) << manager().statusText;
    EXPECT_TRUE(userFile("Preset Copy").existsAsFile());
}

TEST_F(UserPresetLibrary, ControlCharactersAndDeviceNamesNeverReachTheFileName)
{
    // The line feed is dropped rather than replaced, which turns x, line feed, y into xy.
    ASSERT_TRUE(save("x\ny")) << manager().statusText;
    EXPECT_TRUE(userFile("xy").existsAsFile());
    EXPECT_EQ(read(userFile("xy"))->getStringAttribute("name"), "x\ny") << "the name itself is kept";
    // Windows reserves con as a device name in any letter case and even with an extension, so an
    // underscore is appended. This save renames the preset from above, since that one is still
    // current.
    ASSERT_TRUE(save("con"));
    EXPECT_TRUE(userFile("con_").existsAsFile());
    // Tab, carriage return and delete are all removed, which leaves an empty name and so the
    // fallback.
    ASSERT_TRUE(save("\t\r\x7f"));
    EXPECT_TRUE(userFile("Preset").existsAsFile());
    juce::String copyId;
    // The line feed and the trailing dots both go, which leaves Copy.
    ASSERT_TRUE(manager().duplicateUserPreset(manager().currentPresetId, "Copy...\n", copyId)) << manager().statusText;
    EXPECT_TRUE(userFile("Copy").existsAsFile());
    // A final sweep over what is on disk, character by character, so that a control character
    // would be found in any name left by the steps above.
    for (const auto& file : userFolder().findChildFiles(juce::File::findFiles, true, "*"))
        for (auto p = file.getFileName().getCharPointer(); !p.isEmpty();)
            EXPECT_GE(p.getAndAdvance(), (juce::juce_wchar) 0x20) << file.getFullPathName();
}

TEST_F(UserPresetLibrary, TheConvenienceSaveStartsFromTheLoadedEntry)
{
    Tembra3PresetManager::Entry factory;
    // The entry takes the id of the current sound, because the save looks up the loaded preset by
    // id to find the metadata it starts from.
    factory.id = manager().currentPresetId;
    factory.source = Source::Factory;
    factory.bank = "Forge";
    factory.character = "Glassy";
    factory.brightness = 90;
    factory.mpe = true;
    manager().entries.push_back(factory);
    // Entries pushed by hand are not known to the id lookup until the index is rebuilt.
    manager().indexEntries();
    // Bank, character, brightness and mpe have no argument here and come from the entry. The blank
    // category becomes User, and the author is trimmed to Me.
    ASSERT_TRUE(manager().saveUserPreset("Mine", "", " Me ", "My sound"));
    const auto xml = read(userFile("Mine"));
    const auto* info = xml->getChildByName("Metadata");
    EXPECT_EQ(info->getStringAttribute("bank"), "Forge");
    EXPECT_EQ(info->getStringAttribute("character"), "Glassy");
    EXPECT_EQ(info->getIntAttribute("brightness"), 90);
    EXPECT_EQ(info->getIntAttribute("mpe"), 1);
    EXPECT_EQ(xml->getStringAttribute("category"), "User");
    EXPECT_EQ(xml->getStringAttribute("author"), "Me");
}

TEST_F(UserPresetLibrary, UpdatingRewritesTheTextsInPlaceAndRefusesATakenName)
{
    ASSERT_TRUE(save("Other"));
    // A preset in a bank sub-folder, loaded.
    ASSERT_TRUE(save("Bass"));
    const auto id = manager().currentPresetId;
    const auto bankFile = userFolder().getChildFile("Bank/Bass.tembra3preset");
    // The file is moved behind the manager's back, so the refresh has to come before the load: it
    // links the id to the new path, and the load then makes that path the current file.
    userFolder().getChildFile("Bank").createDirectory();
    ASSERT_TRUE(userFile("Bass").moveFileTo(bankFile));
    manager().refresh();
    ASSERT_TRUE(manager().loadPresetById(id));
    // The name is taken in the same sub-folder, since an update renames a preset within its own
    // folder. A file elsewhere in the library would not block it.
    writePreset("User/Bank/Taken.tembra3preset",
                PresetFolderFixture::presetText("formatVersion=\"2\" presetId=\"user:taken\" name=\"Taken\""));
    manager().refresh();
    const auto created = read(bankFile)->getStringAttribute("createdUtc");

    EXPECT_FALSE(manager().updateUserPresetMetadata(id, entryNamed("Taken")));
    EXPECT_EQ(manager().statusText, "A user preset with that file name already exists.");
    EXPECT_FALSE(manager().updateUserPresetMetadata(id, entryNamed("  ")));
    EXPECT_EQ(manager().statusText, "Preset name cannot be empty.");
    EXPECT_FALSE(manager().updateUserPresetMetadata("factory:init", entryNamed("X")));
    EXPECT_EQ(manager().statusText, "Only user presets can be managed.");
    // Three refusals later the file is still under its old name, so the checks come before any
    // renaming.
    EXPECT_TRUE(bankFile.existsAsFile());

    auto entry = entryNamed("Deep Bass");
    // Text and scores are tidied on the way to the file: the tags lose their outer spaces and 400
    // is limited to 100.
    entry.tags = " dark ";
    entry.cpu = 400;
    ASSERT_TRUE(manager().updateUserPresetMetadata(id, entry)) << manager().statusText;
    EXPECT_EQ(manager().statusText, "Updated user preset metadata: Deep Bass");
    // The renamed file stays in Bank and does not move up to the user folder, unlike a duplicate,
    // which is placed there.
    const auto renamed = userFolder().getChildFile("Bank/Deep Bass.tembra3preset");
    EXPECT_FALSE(bankFile.exists());
    const auto xml = read(renamed);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("presetId"), id);
    EXPECT_EQ(xml->getStringAttribute("createdUtc"), created);
    EXPECT_EQ(xml->getStringAttribute("category"), "Lead");
    EXPECT_EQ(xml->getChildByName("Metadata")->getStringAttribute("tags"), "dark");
    EXPECT_EQ(xml->getChildByName("Metadata")->getIntAttribute("cpu"), 100);
    // An update replaces descriptive texts only, so the stored sound must still be in the
    // document.
    EXPECT_NE(xml->getChildByName("Parameters"), nullptr);
    // The updated preset is the loaded one, so the manager's name and file have to follow the
    // rename. Otherwise the next save would refer to a path that no longer exists.
    EXPECT_EQ(manager().currentName, "Deep Bass");
    EXPECT_EQ(manager().currentFile, renamed);
}

TEST_F(UserPresetLibrary, LegacyPresetsUpgradeBySavingUnderANewName)
{
    // The text has neither a format version nor a preset id, which makes it a v1 file. Its
    // identity is therefore derived from the file instead of being read from it.
    const auto old = writePreset("User/Old.tembra3preset", PresetFolderFixture::presetText("name=\"Old\""));
    manager().refresh();
    const auto legacyId = Tembra3PresetManager::legacyUserId(old);
    ASSERT_NE(manager().findEntryById(legacyId), nullptr);
    // Set before the upgrade, so that the change of id has a favourite to carry over.
    ASSERT_TRUE(manager().setFavorite(legacyId, true));

    EXPECT_FALSE(manager().updateUserPresetMetadata(legacyId, entryNamed("New")));
    EXPECT_EQ(manager().statusText, "Legacy v1 preset must be loaded and saved to upgrade before metadata editing.");
    juce::String copyId;
    EXPECT_FALSE(manager().duplicateUserPreset(legacyId, "Copy", copyId));
    EXPECT_EQ(manager().statusText, "Upgrade the legacy preset to v2 before duplicating it.");

    ASSERT_TRUE(manager().loadPresetById(legacyId));
    EXPECT_EQ(manager().statusText, "User / User / Old  [Legacy v1 - save to upgrade]");
    // Saving the loaded legacy preset gives it a stored id and format 2 and removes the old file.
    // The favourite passes to the new id and is gone from the legacy one.
    ASSERT_TRUE(save("Upgraded"));
    const auto newId = manager().currentPresetId;
    // Legacy ids also begin with user:, so the first test alone would accept an id that had not
    // been upgraded.
    EXPECT_TRUE(newId.startsWith("user:") && !newId.startsWith("user:legacy:"));
    EXPECT_FALSE(old.exists());
    EXPECT_TRUE(manager().isFavorite(newId));
    EXPECT_FALSE(manager().isFavorite(legacyId));
    EXPECT_EQ(read(userFile("Upgraded"))->getIntAttribute("formatVersion"), 2);
}

TEST_F(UserPresetLibrary, ADuplicateGetsANewIdentityInTheUserFolder)
{
    ASSERT_TRUE(save("Keys"));
    const auto id = manager().currentPresetId;
    // Starts with a value so that the first refusal can be seen to clear it. A caller thus gets an
    // empty id on failure rather than a leftover one.
    juce::String copyId = "stale";
    EXPECT_FALSE(manager().duplicateUserPreset(id, "Keys", copyId));
    EXPECT_EQ(manager().statusText, "A user preset with that duplicate name already exists.");
    EXPECT_EQ(copyId, "");
    EXPECT_FALSE(manager().duplicateUserPreset(id, " ", copyId));
    EXPECT_EQ(manager().statusText, "Enter a name for the duplicate.");
    EXPECT_FALSE(manager().duplicateUserPreset("factory:init", "X", copyId));
    EXPECT_EQ(manager().statusText, "Only user presets can be duplicated directly.");

    ASSERT_TRUE(manager().duplicateUserPreset(id, " Keys 2 ", copyId));
    EXPECT_EQ(manager().statusText, "Duplicated user preset: Keys 2");
    const auto xml = read(userFile("Keys 2"));
    EXPECT_EQ(xml->getStringAttribute("presetId"), copyId);
    EXPECT_NE(copyId, id);
    EXPECT_EQ(xml->getStringAttribute("name"), "Keys 2");
    // A duplicate is a new preset with its own creation time, and both times in the file are the
    // same text. The category, in contrast, comes from the source.
    EXPECT_EQ(xml->getStringAttribute("createdUtc"), xml->getStringAttribute("modifiedUtc"));
    EXPECT_EQ(xml->getStringAttribute("category"), "Pad");
    EXPECT_EQ(manager().currentPresetId, id) << "the duplicate is not loaded";
    EXPECT_NE(manager().findEntryById(copyId), nullptr);
}

TEST_F(UserPresetLibrary, DeletingTheCurrentPresetLoadsInitAndSaysSo)
{
    ASSERT_TRUE(save("Gone"));
    const auto id = manager().currentPresetId;
    ASSERT_TRUE(manager().setFavorite(id, true));
    manager().loadInitPreset(); // else the next save would move "Gone"
    ASSERT_TRUE(save("Stays"));
    const auto stays = manager().currentPresetId;
    // Init was loaded and another preset saved in between, so the preset to be deleted has to be
    // made current again.
    ASSERT_TRUE(manager().loadPresetById(id));

    ASSERT_TRUE(manager().deleteCurrentUserPreset());
    // Loading Init sets a status text of its own, so the deletion message has to be written after
    // that load to be the one left standing.
    EXPECT_EQ(manager().statusText, "Deleted user preset: Gone");
    EXPECT_FALSE(userFile("Gone").exists());
    EXPECT_EQ(manager().currentPresetId, "factory:init");
    EXPECT_EQ(manager().currentSource, Source::Factory);
    // The id must leave the favourites, the recents and the library index together, or a list
    // would keep pointing at a preset that cannot be found.
    EXPECT_FALSE(manager().isFavorite(id));
    EXPECT_FALSE(manager().isRecent(id));
    EXPECT_EQ(manager().findEntryById(id), nullptr);

    // Init is current now, and a factory sound cannot be deleted. That also makes a repeated call
    // harmless to the remaining presets.
    EXPECT_FALSE(manager().deleteCurrentUserPreset());
    EXPECT_EQ(manager().statusText, "Only user presets can be deleted.");

    // A file already gone still leaves the lists; the current sound stays.
    ASSERT_TRUE(userFile("Stays").deleteFile());
    ASSERT_TRUE(manager().deleteUserPresetById(stays));
    EXPECT_FALSE(manager().isRecent(stays));
    EXPECT_EQ(manager().currentPresetId, "factory:init");
    // After the first deletion the id is unknown, and an unknown id is refused with the same
    // message as a factory one.
    EXPECT_FALSE(manager().deleteUserPresetById(stays));
    EXPECT_EQ(manager().statusText, "Only user presets can be deleted.");
}

TEST(BrowserIdentity, ReplacingCarriesFavouriteAndRecentPosition)
{
    tembra::preset::BrowserLists lists;
    lists.favorites = { "a", "old" };
    lists.recents = { "a", "b", "old", "c" };
    // The id is replaced where it stands: index 1 in the favourites and index 2 in the recents,
    // with the neighbours unmoved.
    tembra::preset::replaceIdentityIn(lists, "old", "new");
    EXPECT_EQ(lists.favorites, juce::StringArray({ "a", "new" }));
    EXPECT_EQ(lists.recents, juce::StringArray({ "a", "b", "new", "c" }));

    // A new ID already listed is not listed twice; an unlisted old ID adds nothing.
    lists.recents = { "new", "old" };
    tembra::preset::replaceIdentityIn(lists, "old", "new");
    EXPECT_EQ(lists.recents, juce::StringArray({ "new" }));
    tembra::preset::replaceIdentityIn(lists, "Old", "other");
    EXPECT_FALSE(lists.recents.contains("other")) << "case-sensitive";
}

TEST_F(UserPresetLibrary, ARewriteWithinTheSameSecondIsNotHiddenByTheHeaderCache)
{
    ASSERT_TRUE(save("Quick")); // category "Pad", cached by the rescan
    const auto file = userFile("Quick");
    // The time and size are what the header cache compares. Both are held constant below, so a
    // stale header would go unnoticed without a signal from the writer.
    const auto stamp = file.getLastModificationTime();
    const auto size = file.getSize();
    auto xml = read(file);
    // Looked up again on each call, because a refresh rescans the library and a pointer kept from
    // before might no longer be valid.
    const auto entry = [&] { return manager().findEntryById(manager().currentPresetId); };
    // Same size and modification time each time: only the write tells the cache.
    for (auto* category : { "Org", "Bas" })
    {
        // Org and Bas are as long as Pad, which keeps the file size equal. Only the type in
        // Metadata changes and the category at the root stays Pad, so the check below also shows
        // that the type takes precedence for the entry.
        xml->getChildByName("Metadata")->setAttribute("type", category);
        ASSERT_TRUE(Tembra3PresetManager::writePresetAtomically(file, *xml));
        // The time has to be put back after the write and before the refresh, or the newer time
        // alone would force a re-read and prove nothing.
        file.setLastModificationTime(stamp);
        // Checks the premise of the test: with another size the cache would miss anyway.
        ASSERT_EQ(file.getSize(), size);
        manager().refresh();
        ASSERT_NE(entry(), nullptr);
        EXPECT_EQ(entry()->category, category);
    }
}
