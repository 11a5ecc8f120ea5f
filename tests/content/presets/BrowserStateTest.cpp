// Favourites and recents in "BrowserState.xml", shared by every instance.
#include "content/presets/PresetBrowserState.h"
#include "content/presets/Tembra3PresetManager.h"
#include "tests/content/presets/PresetFileFixture.h"

#include <gtest/gtest.h>

using tembra::preset::BrowserLists;

namespace
{
// Builds browser state files, loads them through a processor or directly through readBrowserState,
// and checks the lists both in memory and on disk. IDs are numbered from 0 in file order, so an ID
// such as "recent19" also tells the position it was loaded from. Tests that need existing state
// write the file before they create the processor, whose manager then starts with those lists.
// Changes made through the manager reach the file without a separate save, and onDisk reads them
// back from there.
juce::String stateText(const juce::String& version, int favourites, int recents)
{
    juce::String text = "<?xml version=\"1.0\"?>\n<Tembra3PresetBrowserState version=\"" + version + "\">";
    for (int i = 0; i < favourites; ++i)
        text << "<Favorite id=\"fav" << i << "\"/>";
    for (int i = 0; i < recents; ++i)
        text << "<Recent id=\"recent" << i << "\"/>";
    return text + "</Tembra3PresetBrowserState>";
}

struct BrowserState : ::testing::Test
{
    // Must stay declared before `file`, whose initializer asks it for the preset folder.
    tembra::test::ScratchUserDataFolder scratch;
    juce::File file = scratch.presetRoot().getChildFile("BrowserState.xml");

    void writeState(const juce::String& text)
    {
        // The preset folder may not exist yet, and the file cannot be written without it.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(file.replaceWithText(text));
    }
    BrowserLists onDisk()
    {
        BrowserLists lists;
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is
        // recorded and the lists are returned as they are.
        EXPECT_TRUE(tembra::preset::readBrowserState(file, lists));
        return lists;
    }
};
} // namespace

TEST_F(BrowserState, TwentyFiveRecentsLoadAsTwentyAndSaveAsTwenty)
{
    writeState(stateText("1", 2, 25));
    Tembra3AudioProcessor processor;
    auto& manager = processor.getPresetManager();
    EXPECT_EQ(manager.getRecents().size(), 20);
    // Index 19 is the last of the twenty. The cut is made at the end, so recent20 to recent24 are
    // the ones dropped.
    EXPECT_EQ(manager.getRecents()[19], "recent19");
    EXPECT_EQ(manager.getFavorites(), juce::StringArray({ "fav0", "fav1" }));
    ASSERT_TRUE(manager.saveBrowserState());
    EXPECT_EQ(onDisk().recents.size(), 20);
}

TEST_F(BrowserState, RecordingARecentMovesItToTheFrontAndCapsTheList)
{
    writeState(stateText("1", 0, 20));
    Tembra3AudioProcessor processor;
    auto& manager = processor.getPresetManager();
    // An ID already in the list moves and is not added again: the order becomes recent2, recent0,
    // recent1, recent3 and so on, still twenty long.
    manager.recordRecentPreset("recent2");
    EXPECT_EQ(manager.recentRank("recent2"), 0);
    EXPECT_EQ(manager.recentRank("recent0"), 1);
    EXPECT_EQ(manager.getRecents().size(), 20);
    manager.recordRecentPreset("new");
    EXPECT_EQ(manager.getRecents().size(), 20) << "a new ID goes first and the oldest drops";
    // Moving recent2 left the tail alone, so recent19 was still last and is the one pushed out.
    EXPECT_EQ(manager.recentRank("recent19"), -1);
    EXPECT_FALSE(manager.isRecent("recent19"));
    EXPECT_EQ(manager.recentRank("absent"), -1);
    EXPECT_EQ(onDisk().recents, manager.getRecents());
    EXPECT_TRUE(manager.clearRecentPresets());
    EXPECT_TRUE(onDisk().recents.isEmpty());
}

TEST_F(BrowserState, ANewerVersionLoadsNothingAndIsRewrittenAsVersionOne)
{
    // Three entries of each kind, so that empty lists show the file was ignored and not that it
    // had nothing in it.
    writeState(stateText("2", 3, 3));
    Tembra3AudioProcessor processor;
    auto& manager = processor.getPresetManager();
    EXPECT_TRUE(manager.getFavorites().isEmpty());
    EXPECT_TRUE(manager.getRecents().isEmpty());
    ASSERT_TRUE(manager.setFavorite("a", true));
    const auto root = juce::parseXML(file);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getIntAttribute("version"), 1);
    // The three favourites of the newer file are not merged into the rewritten one.
    EXPECT_EQ(onDisk().favorites, juce::StringArray("a"));
}

TEST_F(BrowserState, FavouritesCompareExactlyAndTheFileHasItsFixedForm)
{
    Tembra3AudioProcessor processor;
    auto& manager = processor.getPresetManager();
    EXPECT_TRUE(manager.setFavorite("user:abc", true));
    EXPECT_TRUE(manager.setFavorite("user:ABC", true));
    // Adding a favourite twice succeeds but does not lengthen the list; an empty ID is refused.
    EXPECT_TRUE(manager.setFavorite("user:abc", true));
    EXPECT_FALSE(manager.setFavorite("", true));
    EXPECT_EQ(manager.getFavorites(), juce::StringArray({ "user:abc", "user:ABC" }));
    manager.recordRecentPreset("user:r");
    // The favourite is removed here and the result is still true, so the return value does not
    // tell the new state.
    EXPECT_TRUE(manager.toggleFavorite("user:ABC"));
    EXPECT_FALSE(manager.isFavorite("user:ABC"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // Once each CR LF pair is removed, a remaining LF would be a bare line ending.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));
    const auto root = juce::parseXML(text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "Tembra3PresetBrowserState");
    ASSERT_EQ(root->getNumChildElements(), 2);
    EXPECT_EQ(root->getChildElement(0)->getTagName(), "Favorite");
    EXPECT_EQ(root->getChildElement(0)->getStringAttribute("id"), "user:abc");
    EXPECT_EQ(root->getChildElement(1)->getTagName(), "Recent");
}

TEST_F(BrowserState, InstancesMergeTheirChangesInsteadOfErasingEachOther)
{
    // Both instances read the (empty) file before either changes anything.
    Tembra3AudioProcessor first, second;
    auto& a = first.getPresetManager();
    auto& b = second.getPresetManager();
    ASSERT_TRUE(a.setFavorite("user:a", true));
    // The second instance loaded its lists before "user:a" was written. Saving just its own list
    // would erase that entry, so it has to combine its change with the file.
    ASSERT_TRUE(b.setFavorite("user:b", true));
    a.recordRecentPreset("user:ra");
    b.recordRecentPreset("user:rb");

    EXPECT_EQ(onDisk().favorites, juce::StringArray({ "user:a", "user:b" }));
    EXPECT_EQ(onDisk().recents, juce::StringArray({ "user:rb", "user:ra" }));
    EXPECT_TRUE(b.isFavorite("user:a")) << "the writer shows the merged lists";

    // This favourite came from the other instance. Its removal must survive the merge and not be
    // undone by it.
    ASSERT_TRUE(a.setFavorite("user:b", false));
    EXPECT_EQ(onDisk().favorites, juce::StringArray("user:a"));
    ASSERT_TRUE(b.clearRecentPresets());
    // The second instance last wrote while "user:b" was still a favourite, and clearing its
    // recents must not bring that entry back.
    EXPECT_EQ(onDisk().favorites, juce::StringArray("user:a")) << "clearing recents keeps the other instance's favourites";
    EXPECT_TRUE(onDisk().recents.isEmpty());
}

TEST_F(BrowserState, AFailedWriteKeepsTheChangeInMemoryAndReportsFalse)
{
    Tembra3AudioProcessor processor;
    auto& manager = processor.getPresetManager();
    ASSERT_TRUE(scratch.presetRoot().deleteRecursively());
    // A plain file now has the folder's name, so no state file can be created below it. The
    // processor is made before this, while the folder is still usable.
    ASSERT_TRUE(scratch.presetRoot().replaceWithText("a file where the folder should be"));
    EXPECT_FALSE(manager.setFavorite("user:x", true));
    EXPECT_TRUE(manager.isFavorite("user:x"));
    EXPECT_FALSE(manager.clearRecentPresets());
    manager.recordRecentPreset("user:y"); // the failure is ignored here
    EXPECT_EQ(manager.recentRank("user:y"), 0);
}

TEST_F(BrowserState, UnreadableFilesGiveEmptyLists)
{
    // In order: a document type with an external entity, a wrong root element, an element left
    // open, and text that is not XML.
    const juce::String cases[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE Tembra3PresetBrowserState [<!ENTITY x SYSTEM \"/etc/passwd\">]>"
        "<Tembra3PresetBrowserState version=\"1\"><Favorite id=\"&x;\"/></Tembra3PresetBrowserState>",
        "<OtherRoot version=\"1\"><Favorite id=\"a\"/></OtherRoot>",
        "<Tembra3PresetBrowserState version=\"1\"><Favorite id=\"a\">",
        "not xml",
    };
    for (const auto& text : cases)
    {
        writeState(text);
        // Fresh lists for each case, so entries left by one case cannot affect the next check.
        BrowserLists lists;
        EXPECT_FALSE(tembra::preset::readBrowserState(file, lists)) << text;
        EXPECT_TRUE(lists.favorites.isEmpty());
    }
    writeState("<Tembra3PresetBrowserState><Favorite id=\"\"/><Favorite id=\"a\"/><Favorite id=\"a\"/><Other id=\"b\"/>"
               "<Recent id=\"r\"/><Recent id=\"r\"/></Tembra3PresetBrowserState>");
    BrowserLists lists;
    ASSERT_TRUE(tembra::preset::readBrowserState(file, lists)) << "an absent version reads as 1";
    // Of the three Favorite elements the one with an empty ID and the repeated "a" are dropped,
    // and the unknown element "Other" is passed over.
    EXPECT_EQ(lists.favorites, juce::StringArray("a"));
    EXPECT_EQ(lists.recents, juce::StringArray("r"));
}
