// Writes to the user preset library: save the current sound, rewrite a
// preset's name and browser metadata, duplicate and delete. Every refusal
// leaves the files, the current preset and the browser lists as they were.
#include "content/presets/PresetIdentityHelpers.h"
#include "content/presets/PresetUserFile.h"
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/processor/PluginProcessor.h"
#include "services/platform/SafeXmlReader.h"
#include "services/platform/LegalFileName.h"
#include "services/platform/XmlTreeAccess.h"

namespace
{
// Text of nothing but whitespace counts as empty and gives the fallback.
juce::String trimmedOr(const juce::String& text, const char* fallback)
{
    const auto trimmed = text.trim();
    return trimmed.isEmpty() ? juce::String(fallback) : trimmed;
}

// The preset's file name: the name with the characters file systems refuse
// taken out, or the fallback when nothing is left.
juce::String presetFileName(const juce::String& name, const char* fallback)
{
    // Different names can end up as the same file name, so callers check the target file and not
    // just the name.
    return trimmedOr(tembra::platform::legalFileName(name), fallback) + Tembra3PresetManager::presetExtension;
}

// 41 characters in all, the length catalogGesture requires of an ID.
juce::String freshUserId()
{
    return "user:" + juce::Uuid().toDashedString();
}

// Null both for a file that cannot be read within the limits and for XML whose root is not a
// "Tembra3Preset", so callers have one failure to test.
std::unique_ptr<juce::XmlElement> readPresetDocument(const juce::File& file)
{
    auto root = tembra::platform::readXmlFile(file, tembra::preset::presetFileLimits());
    return root != nullptr && tembra::platform::hasTag(*root, "Tembra3Preset") ? std::move(root) : nullptr;
}

// The header as the file holds it now. The browser's cache keys on size and
// modification time, which a rewrite within the same second can leave
// unchanged; a save decides the preset's identity and must not go by it.
bool readCurrentHeader(const juce::File& file, const juce::File& presetRoot, Tembra3PresetManager::Entry& out)
{
    const auto root = tembra::platform::readXmlFile(file, tembra::preset::presetFileLimits());
    return root != nullptr && Tembra3PresetManager::readPresetHeader(*root, file, presetRoot, out);
}
} // namespace

juce::File Tembra3PresetManager::folderForSave() const
{
    // A preset in a bank sub-folder is saved beside itself.
    if (currentSource == Source::User && currentFile.existsAsFile() && currentFile.isAChildOf(userPresetDirectory()))
        return currentFile.getParentDirectory();
    // Factory and project sounds, and user presets whose file is gone or lies outside the user
    // directory, are saved at its top level.
    return userPresetDirectory();
}

// Starts from the list entry of the current preset, so its character, genre, tags, scores and MPE
// flag survive a save that supplies only four texts. Without such an entry they keep the defaults
// of Entry.
bool Tembra3PresetManager::saveUserPreset(const juce::String& name, const juce::String& category, const juce::String& author,
                                          const juce::String& description)
{
    Entry entry;
    if (const auto* current = findEntryById(currentPresetId))
        entry = *current;
    entry.name = name;
    entry.category = category;
    if (entry.bank.isEmpty())
        entry.bank = "User";
    entry.author = author;
    entry.description = description;
    return saveUserPreset(entry);
}

// Checks the name and folder, settles which ID and creation date the file gets, writes it, and
// only then changes the current preset and the browser lists. Each refusal sets statusText and
// returns before that last part.
bool Tembra3PresetManager::saveUserPreset(const Entry& entry)
{
    const auto name = entry.name.trim();
    if (name.isEmpty())
    {
        statusText = "Enter a preset name first.";
        return false;
    }
    const auto folder = folderForSave();
    if (!folder.isDirectory() && !folder.createDirectory())
    {
        statusText = "Cannot create the user preset directory.";
        return false;
    }
    const auto target = folder.getChildFile(presetFileName(name, "Preset"));

    // Works on a copy with trimmed texts, fallbacks for the empty ones and scores limited to
    // 0..100, so a brightness of 130 is stored as 100.
    Entry metadata = entry;
    metadata.name = name;
    metadata.category = trimmedOr(entry.category, "User");
    metadata.bank = trimmedOr(entry.bank, "User");
    metadata.author = trimmedOr(entry.author, "Quillmere");
    metadata.description = entry.description.trim();
    metadata.character = entry.character.trim();
    metadata.genre = entry.genre.trim();
    metadata.tags = entry.tags.trim();
    metadata.brightness = tembra::preset::clampMetadataScore(entry.brightness);
    metadata.motion = tembra::preset::clampMetadataScore(entry.motion);
    metadata.cpu = tembra::preset::clampMetadataScore(entry.cpu);

    // Taken now because currentSource becomes User further down, while the clean-up after the
    // write needs the source from before.
    const bool wasUser = currentSource == Source::User;
    juce::String id, created;
    if (target.exists())
    {
        // An existing file may be replaced only by the preset it already holds. The ID is read
        // from the file itself, and a mismatch is refused: saving a factory sound as "Pad" never
        // overwrites a user's "Pad".
        Entry header;
        if (!readCurrentHeader(target, presetRootDirectory(), header))
        {
            statusText = "A file with that preset name already exists and is not a readable Tembra3 preset.";
            return false;
        }
        if (!wasUser || currentPresetId.isEmpty() || currentPresetId != header.id)
        {
            statusText = "A different user preset with that name already exists.";
            return false;
        }
        id = header.id; // an overwrite of the loaded preset
        created = header.createdUtc;
    }
    else if (wasUser && currentPresetId.startsWith("user:") && !currentPresetId.startsWith("user:legacy:"))
    {
        id = currentPresetId; // a save under a new name keeps the preset's identity
        // The creation date is carried over from the old file, which is still in place at this
        // point.
        Entry header;
        if (currentFile.existsAsFile() && readCurrentHeader(currentFile, presetRootDirectory(), header))
            created = header.createdUtc;
    }
    // Still empty when a new file is made from a factory or project sound, or from a legacy
    // preset, whose path-based ID is not carried to another file.
    if (id.isEmpty())
        id = freshUserId();
    // Covers new presets as well as old headers that give no creation date.
    if (created.isEmpty())
        created = utcNow();

    const auto xml = createPresetXml(id, created, name, metadata.category, metadata.author, metadata.description, &metadata);
    if (xml == nullptr)
    {
        statusText = "Could not create preset data.";
        return false;
    }
    // The old file is still untouched here, so a failed write returns with the preset as it was.
    if (!writePresetAtomically(target, *xml))
    {
        statusText = "Could not write preset file atomically.";
        return false;
    }

    // Kept for the browser lists, since currentPresetId is overwritten below.
    const auto oldId = currentPresetId;
    // Saving a loaded user preset under a new name is therefore a rename, not a copy. The old file
    // goes only after the new one is written, and the comparison with target keeps an overwrite
    // from deleting what it has just saved.
    if (wasUser && currentFile.existsAsFile() && currentFile != target)
        currentFile.deleteFile();
    currentName = name;
    currentCategory = metadata.category;
    currentPresetId = id;
    currentSource = Source::User;
    currentFile = target;
    persistCurrentPresetIdentity();
    // Applies when a legacy preset received a new "user:" ID: its place in the favourites and
    // recents moves along. A plain rename keeps the ID and needs no change here.
    if (wasUser && oldId.isNotEmpty() && oldId != id)
        replaceBrowserIdentity(oldId, id);
    recordRecentPreset(id);
    statusText = "Saved v2 user preset: " + name;
    refresh();
    return true;
}

// Edits the names and metadata inside the preset's existing document and writes it back. The
// preset ID and the stored sound are not touched, so the browser lists stay valid without a
// change.
bool Tembra3PresetManager::updateUserPresetMetadata(juce::StringRef presetId, const Entry& entry)
{
    const auto* found = findEntryById(presetId);
    if (found == nullptr || found->source != Source::User)
    {
        statusText = "Only user presets can be managed.";
        return false;
    }
    if (found->legacy)
    {
        statusText = "Legacy v1 preset must be loaded and saved to upgrade before metadata editing.";
        return false;
    }
    const Entry old = *found; // the refresh below rebuilds the list
    auto root = readPresetDocument(old.file);
    if (root == nullptr)
    {
        statusText = "Could not read preset file.";
        return false;
    }
    const auto name = entry.name.trim();
    if (name.isEmpty())
    {
        statusText = "Preset name cannot be empty.";
        return false;
    }
    // A renamed preset stays in its bank sub-folder.
    const auto folder = old.file.isAChildOf(userPresetDirectory()) ? old.file.getParentDirectory() : userPresetDirectory();
    const auto target = folder.getChildFile(presetFileName(name, "Preset"));
    // The preset's own file is allowed as target, which is the usual case of an edit without a new
    // file name.
    if (target != old.file && target.exists())
    {
        statusText = "A user preset with that file name already exists.";
        return false;
    }

    const auto category = trimmedOr(entry.category, "User");
    const auto author = trimmedOr(entry.author, "Quillmere");
    const auto description = entry.description.trim();
    // Author, description and category are held twice, on the root and in "Metadata", where the
    // category is called "type". Both places are written from the same values so that they agree.
    root->setAttribute("pluginVersion", "1.0.106");
    root->setAttribute("name", name);
    root->setAttribute("category", category);
    root->setAttribute("author", author);
    root->setAttribute("description", description);
    root->setAttribute("modifiedUtc", utcNow());
    // Files without a "Metadata" element get one here; an existing one keeps the attributes not
    // set below.
    auto* info = tembra::platform::childElement(*root, "Metadata");
    if (info == nullptr)
        info = root->createNewChildElement("Metadata");
    info->setAttribute("bank", trimmedOr(entry.bank, "User"));
    info->setAttribute("author", author);
    info->setAttribute("description", description);
    info->setAttribute("type", category);
    info->setAttribute("character", entry.character.trim());
    info->setAttribute("genre", entry.genre.trim());
    info->setAttribute("tags", entry.tags.trim());
    info->setAttribute("brightness", tembra::preset::clampMetadataScore(entry.brightness));
    info->setAttribute("motion", tembra::preset::clampMetadataScore(entry.motion));
    info->setAttribute("mpe", entry.mpe ? 1 : 0);
    info->setAttribute("cpu", tembra::preset::clampMetadataScore(entry.cpu));
    if (tembra::factoryCollection::containsReservedReferences(*root))
        tembra::factoryCollection::stampDependencyRequirements(*root);

    if (!writePresetAtomically(target, *root))
    {
        statusText = "Could not update preset metadata atomically.";
        return false;
    }
    // A rename writes the new file first and then deletes the old one. If the old one will not go,
    // the new one is removed again; otherwise two files would carry the same preset ID.
    if (target != old.file && old.file.exists() && !old.file.deleteFile())
    {
        target.deleteFile(); // the old file stays the preset
        statusText = "Could not complete preset rename safely.";
        return false;
    }
    // Only the loaded preset has members to bring up to date. Its source and ID do not change.
    if (currentPresetId == old.id)
    {
        currentName = name;
        currentCategory = category;
        currentFile = target;
        persistCurrentPresetIdentity();
    }
    statusText = "Updated user preset metadata: " + name;
    refresh();
    return true;
}

// Copies a preset's document under a new ID and name, leaving the source file and the loaded
// preset alone.
bool Tembra3PresetManager::duplicateUserPreset(juce::StringRef presetId, const juce::String& newName, juce::String& newPresetId)
{
    // Cleared first, so the caller finds an empty ID after every refusal.
    newPresetId.clear();
    const auto* found = findEntryById(presetId);
    const auto name = newName.trim();
    if (found == nullptr || found->source != Source::User)
        statusText = "Only user presets can be duplicated directly.";
    else if (found->legacy)
        statusText = "Upgrade the legacy preset to v2 before duplicating it.";
    else if (name.isEmpty())
        statusText = "Enter a name for the duplicate.";
    // Repeats the conditions of the chain above, which only chooses the message. A new refusal has
    // to be added in both places.
    if (found == nullptr || found->source != Source::User || found->legacy || name.isEmpty())
        return false;

    // The copy goes to the top of the user directory even when its source sits in a bank
    // sub-folder.
    const auto target = userPresetDirectory().getChildFile(presetFileName(name, "Preset Copy"));
    if (target.exists())
    {
        statusText = "A user preset with that duplicate name already exists.";
        return false;
    }
    auto root = readPresetDocument(found->file);
    if (root == nullptr)
    {
        statusText = "Could not read source preset for duplication.";
        return false;
    }

    // The new ID makes the copy a preset of its own, so it does not share the original's favourite
    // or recent entries. Its creation date starts anew as well.
    const auto id = freshUserId();
    const auto now = utcNow();
    root->setAttribute("formatVersion", 2);
    root->setAttribute("minimumReaderVersion", 1);
    root->setAttribute("stateSchemaVersion", 1);
    root->setAttribute("dependencySchemaVersion", 1);
    root->setAttribute("pluginVersion", "1.0.106");
    root->setAttribute("presetId", id);
    root->setAttribute("name", name);
    root->setAttribute("createdUtc", now);
    root->setAttribute("modifiedUtc", now);
    tembra::factoryCollection::stampDependencyRequirements(*root);

    userPresetDirectory().createDirectory();
    if (!writePresetAtomically(target, *root))
    {
        statusText = "Could not write duplicate preset atomically.";
        return false;
    }
    // Handed out only once the file exists.
    newPresetId = id;
    statusText = "Duplicated user preset: " + name;
    refresh();
    return true;
}

bool Tembra3PresetManager::deleteUserPresetById(juce::StringRef presetId)
{
    const auto* found = findEntryById(presetId);
    if (found == nullptr || found->source != Source::User)
    {
        statusText = "Only user presets can be deleted.";
        return false;
    }
    // A copy, because refresh rebuilds the list that `found` points into. presetId is not used
    // from here on either: it may refer to the characters of currentPresetId, which can change
    // when the init preset loads.
    const Entry old = *found;
    // A file that is already gone counts as deleted, so its browser entries can still be cleared.
    if (old.file.existsAsFile() && !old.file.deleteFile())
    {
        statusText = "Could not delete preset file.";
        return false;
    }
    // Comes after the deletion, so a file that could not be removed keeps its favourite and recent
    // entries.
    removeBrowserIdentity(old.id);
    refresh();
    if (currentPresetId == old.id)
    {
        // Cleared before the init preset loads, so currentFile no longer names the deleted file.
        currentFile = juce::File();
        loadInitPreset();
    }
    // Set last, so that no text from the steps above replaces it.
    statusText = "Deleted user preset: " + old.name;
    return true;
}

bool Tembra3PresetManager::deleteCurrentUserPreset()
{
    // The ID is tested too, since a look-up needs one.
    if (currentSource == Source::User && currentPresetId.isNotEmpty())
        return deleteUserPresetById(currentPresetId);
    statusText = "Only user presets can be deleted.";
    return false;
}

void Tembra3PresetManager::replaceBrowserIdentity(juce::StringRef oldId, juce::StringRef newId)
{
    const juce::String from(oldId), to(newId);
    if (from.isEmpty() || to.isEmpty() || from == to)
        return;
    // The lambda holds from and to by reference, so changeBrowserState has to run it before
    // returning.
    changeBrowserState([&](auto& lists) { tembra::preset::replaceIdentityIn(lists, from, to); });
}

void Tembra3PresetManager::removeBrowserIdentity(juce::StringRef presetId)
{
    const juce::String id(presetId);
    // An empty ID names no preset and leaves the lists and their file alone.
    if (id.isNotEmpty())
        changeBrowserState([&](auto& lists) { tembra::preset::removeIdentityIn(lists, id); });
}
