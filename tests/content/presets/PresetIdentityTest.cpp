// The "PresetIdentity" child: written after loads and saves, read back after
// a host state restore or an undo.
#include "tests/content/presets/PresetFileFixture.h"
#include "content/presets/Tembra3PresetManager.h"

#include <gtest/gtest.h>

namespace
{
// Puts an identity node into the parameter state tree of a real processor, or lets the manager
// write one, and checks what the manager then reports as the current preset. Two roads lead back
// from tree to manager: a host save and restore, and a refresh after a history change. The tree
// holds the stored identity and the manager its own copy, so a test that edits the node must run
// one of these reads before it looks at the manager. The fixture also listens to the processor to
// count state changes that are not parameter changes.
struct PresetIdentityNode : ::testing::Test, tembra::test::PresetFolderFixture, juce::AudioProcessorListener
{
    PresetIdentityNode() { processor->addListener(this); }
    // This body runs before the base fixture destroys the processor, so the listener is taken off
    // while the processor still exists.
    ~PresetIdentityNode() override { processor->removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        nonParameterStateChanges += details.nonParameterStateChanged ? 1 : 0;
    }

    juce::ValueTree node() { return processor->getParameterState().state.getChildWithName("PresetIdentity"); }
    void setNode(std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto& state = processor->getParameterState().state;
        // The old node has to go first: getChildWithName returns the first match, so a second node
        // appended behind it would never be read. With no node present the call removes nothing.
        state.removeChild(node(), nullptr);
        juce::ValueTree identity("PresetIdentity");
        for (const auto& [name, value] : properties)
            identity.setProperty(name, value, nullptr);
        state.appendChild(identity, nullptr);
    }
    // The host's road: save the chunk, restore it.
    void restoreThroughHost()
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation(chunk);
        processor->setStateInformation(chunk.getData(), (int) chunk.getSize());
    }

    int nonParameterStateChanges = 0;
};
} // namespace

TEST_F(PresetIdentityNode, WritingMirrorsTheCurrentPresetAndTellsTheHost)
{
    manager().currentName = "Glass Pad";
    manager().currentCategory = "Pad";
    manager().currentPresetId = "user:0011";
    manager().currentSource = Tembra3PresetManager::Source::User;
    // An empty history here means that canUndo below can only answer for the write that follows.
    processor->getUndoManager().clearUndoHistory();
    manager().persistCurrentPresetIdentity();

    EXPECT_EQ((int) node().getProperty("schema"), 1);
    EXPECT_EQ(node().getProperty("name").toString(), "Glass Pad");
    EXPECT_EQ(node().getProperty("category").toString(), "Pad");
    EXPECT_EQ(node().getProperty("id").toString(), "user:0011");
    // Source::User is stored as the number 1, which the restore tests below also put into their
    // nodes by hand.
    EXPECT_EQ((int) node().getProperty("source"), 1);
    EXPECT_EQ(nonParameterStateChanges, 1);
    EXPECT_FALSE(processor->getUndoManager().canUndo()) << "the identity is no undoable edit";
}

TEST_F(PresetIdentityNode, AProjectWithoutAReadableNodeIsTheProjectState)
{
    struct Case { const char* what; std::initializer_list<std::pair<const char*, juce::var>> node; };
    const Case cases[] = {
        { "no node", {} },
        { "schema 2", { { "schema", 2 }, { "name", "Lead" }, { "source", 0 } } },
        { "no schema", { { "name", "Lead" }, { "source", 0 } } },
        { "blank name", { { "schema", 1 }, { "name", "   " }, { "source", 0 } } },
    };
    for (const auto& c : cases)
    {
        // Clears what the previous case left, so "no node" really restores a tree without the
        // child.
        processor->getParameterState().state.removeChild(node(), nullptr);
        if (c.node.size() > 0)
            setNode(c.node);
        restoreThroughHost();
        EXPECT_EQ(manager().currentName, "Project State") << c.what;
        EXPECT_EQ(manager().currentCategory, "Project") << c.what;
        EXPECT_EQ(manager().currentPresetId, "") << c.what;
        EXPECT_EQ(manager().currentSource, Tembra3PresetManager::Source::Project) << c.what;
        EXPECT_EQ(manager().statusText, "Project state loaded.") << c.what;
    }
}

TEST_F(PresetIdentityNode, ARestoredNodeNamesThePresetAndFindsItsFile)
{
    // Three fallbacks in one node: the name is trimmed to "Stored", the missing category becomes
    // "Project", and source 7 matches no known source.
    setNode({ { "schema", 1 }, { "name", " Stored " }, { "id", "user:gone" }, { "source", 7 } });
    restoreThroughHost();
    EXPECT_EQ(manager().currentName, "Stored");
    EXPECT_EQ(manager().currentCategory, "Project");
    EXPECT_EQ(manager().currentSource, Tembra3PresetManager::Source::Project) << "an unknown source is the project";
    EXPECT_EQ(manager().statusText, "Project state loaded: Stored");

    const auto file = writePreset("User/Keys.tembra3preset", presetText("formatVersion=\"2\" presetId=\"user:keys\" name=\"Keys\""));
    // The file was written after the manager had read the folder, so its list must be renewed
    // before the restore can match "user:keys" to it.
    manager().refresh();
    setNode({ { "schema", 1 }, { "name", "Old Keys Name" }, { "category", "Keys" }, { "id", "user:keys" }, { "source", 1 } });
    restoreThroughHost();
    EXPECT_EQ(manager().currentSource, Tembra3PresetManager::Source::User);
    EXPECT_EQ(manager().currentFile, file);
    EXPECT_EQ(manager().currentName, "Old Keys Name") << "user presets keep the stored name";

    // With no file behind the id, the source and id still come back and only currentFile stays
    // empty.
    setNode({ { "schema", 1 }, { "name", "Deleted" }, { "id", "user:deleted" }, { "source", 1 } });
    restoreThroughHost();
    EXPECT_EQ(manager().currentSource, Tembra3PresetManager::Source::User);
    EXPECT_EQ(manager().currentFile, juce::File());
    EXPECT_EQ(manager().currentPresetId, "user:deleted");
}

TEST_F(PresetIdentityNode, LongNamesAreCutAndAnUndoReadsTheNodeAgain)
{
    // Both texts exceed their limits: a name of 200 is cut to 128 characters and an id of 300 to
    // 256.
    const auto longName = juce::String::repeatedString("n", 200);
    manager().currentName = longName;
    manager().currentPresetId = juce::String::repeatedString("i", 300);
    manager().persistCurrentPresetIdentity();
    EXPECT_EQ(node().getProperty("name").toString().length(), 128);
    EXPECT_EQ(node().getProperty("id").toString().length(), 256);

    // The manager still holds all 200 characters here; reading the node replaces them with the
    // stored 128.
    manager().refreshPresetIdentityAfterHistoryChange();
    EXPECT_EQ(manager().currentName, longName.substring(0, 128));
    EXPECT_EQ(manager().statusText, "Project state loaded: " + longName.substring(0, 128));

    // A marker text: the node has not changed since the last refresh, so a second one must not
    // overwrite it with the load message.
    manager().statusText = "Saved.";
    manager().refreshPresetIdentityAfterHistoryChange();
    EXPECT_EQ(manager().statusText, "Saved.") << "an unchanged node leaves the status alone";
}

TEST_F(PresetIdentityNode, AnUndoOfTheNodeRestoresTheEarlierIdentity)
{
    setNode({ { "schema", 1 }, { "name", "First" }, { "id", "user:first" }, { "source", 1 } });
    // Brings the manager in step with "First", as setNode changes only the tree.
    manager().readPresetIdentity();
    auto& undo = processor->getUndoManager();
    undo.beginNewTransaction("Rename");
    // Passing the undo manager makes this edit undoable, unlike those in setNode, which pass
    // nullptr.
    processor->getParameterState().state.getChildWithName("PresetIdentity").setProperty("name", "Second", &undo);
    manager().refreshPresetIdentityAfterHistoryChange();
    EXPECT_EQ(manager().currentName, "Second");
    ASSERT_TRUE(undo.undo());
    // The undo only puts the tree property back; the manager shows "Second" until it reads the
    // node again.
    manager().refreshPresetIdentityAfterHistoryChange();
    EXPECT_EQ(manager().currentName, "First");
}
