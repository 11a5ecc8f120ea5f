// Which preset the current sound came from, mirrored into the "PresetIdentity"
// child of the plug-in state so that a reopened project shows it again.
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/processor/PluginProcessor.h"

namespace
{
const juce::Identifier identityType { "PresetIdentity" };
constexpr int maxNameLength = 128;
constexpr int maxIdLength = 256;

// Reads back the number persistCurrentPresetIdentity stored. A missing property counts as 2, and
// any number other than 0 or 1 becomes Project, so a damaged state cannot produce an undefined
// enum value.
Tembra3PresetManager::Source storedSource(const juce::ValueTree& node)
{
    const int source = node.getProperty("source", 2);
    return source == 0 ? Tembra3PresetManager::Source::Factory
                       : (source == 1 ? Tembra3PresetManager::Source::User : Tembra3PresetManager::Source::Project);
}
} // namespace

void Tembra3PresetManager::persistCurrentPresetIdentity()
{
    // Not undoable: the identity follows the sound, it is no edit of its own.
    auto node = parameters.state.getOrCreateChildWithName(identityType, nullptr);
    node.setProperty("schema", 1, nullptr);
    node.setProperty("name", currentName.substring(0, maxNameLength), nullptr);
    node.setProperty("category", currentCategory.substring(0, maxNameLength), nullptr);
    node.setProperty("id", currentPresetId.substring(0, maxIdLength), nullptr);
    node.setProperty("source", (int) currentSource, nullptr);
    // The identity is no parameter, so the host is told separately that the state to be saved with
    // the project has changed.
    static_cast<juce::AudioProcessor&>(processor).updateHostDisplay(
        juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
}

void Tembra3PresetManager::readPresetIdentity()
{
    // The project defaults are set first, so the early return below leaves a complete identity
    // with no ID or file from the previous sound.
    currentName = "Project State";
    currentCategory = "Project";
    currentPresetId = {};
    currentSource = Source::Project;
    currentFile = juce::File();
    statusText = "Project state loaded.";

    const auto node = parameters.state.getChildWithName(identityType);
    const auto name = node.getProperty("name").toString().trim().substring(0, maxNameLength);
    // A state without the child gives an invalid node, whose schema reads as 0 and so ends here
    // too.
    if ((int) node.getProperty("schema", 0) != 1 || name.isEmpty())
        return;

    currentName = name;
    currentCategory = node.getProperty("category", "Project").toString().substring(0, maxNameLength);
    currentPresetId = node.getProperty("id").toString().substring(0, maxIdLength);
    currentSource = storedSource(node);

    // Both ID and source must match. The pointer leads into `entries` and holds only until that
    // list changes.
    auto entryOf = [this](Source source) -> const Entry* {
        for (const auto& entry : entries)
            if (entry.id == currentPresetId && entry.source == source)
                return &entry;
        return nullptr;
    };
    // A preset that has become a factory preset, and factory presets whose
    // name changed, show what the factory list says today.
    if (currentSource == Source::User && entryOf(Source::Factory) != nullptr)
        currentSource = Source::Factory;
    // Runs after the switch above, so a user preset that has just become a factory one also takes
    // the factory list's name.
    if (currentSource == Source::Factory)
        if (const auto* factory = entryOf(Source::Factory))
            currentName = factory->name;
    // When the list has no such preset, its name and ID stay but currentFile remains empty, and
    // folderForSave then picks the user directory.
    if (currentSource == Source::User)
        if (const auto* user = entryOf(Source::User))
            currentFile = user->file;
    statusText = "Project state loaded: " + currentName;
}

// An undo or redo can replace the state tree beneath the members. They are read again only when
// name, ID or source differ, so an unrelated step keeps currentFile and the status text.
void Tembra3PresetManager::refreshPresetIdentityAfterHistoryChange()
{
    const auto node = parameters.state.getChildWithName(identityType);
    if (!node.isValid())
        return;
    if (node.getProperty("name").toString() != currentName || node.getProperty("id").toString() != currentPresetId
        || (int) node.getProperty("source", 2) != (int) currentSource)
        readPresetIdentity();
}

void Tembra3PresetManager::notifyExternalStateLoaded()
{
    // Both compare slots are emptied so that neither carries over from the state before.
    compareA = {};
    compareB = {};
    readPresetIdentity();
    // Called last, so the listener sees the new identity.
    if (soundAppliedCallback)
        soundAppliedCallback();
}
