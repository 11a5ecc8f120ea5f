// The save and manage drawer: saves the current sound as a user preset, or
// manages an existing one (metadata, rename, duplicate, delete), and shows the
// four oscillator wavetables the preset depends on with the two ways to
// repair a moved user WAV. The folder search of RELINK FOLDER runs on a
// processor-owned worker and posts its matches back; the install itself and
// every other step run here on the message thread.
#include "ui/PluginEditor.h"

#include "content/wavetables/DependencyFolderSearch.h"
#include "plugin/processor/PluginProcessor.h"
#include "services/platform/WorkerThreads.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/ScriptedDialogs.h"
#include "ui/foundation/Typography.h"

namespace
{
using Entry = Tembra3PresetManager::Entry;
using Source = Tembra3PresetManager::Source;
namespace dialogs = tembra::ui::dialogs;
namespace i18n = tembra::ui::i18n;

// Indexed by oscillator number in refreshPresetDependencyDiagnostics, so it needs one letter for
// each of the four dependencies.
constexpr const char* oscillatorLetters[] = { "A", "B", "C", "D" };
// Fills a blank author field when the drawer is populated.
constexpr const char* defaultAuthor = "Quillmere";

// The common gate for updating, duplicating and deleting from the drawer. It accepts null, so a
// findEntryById result can be passed straight in.
bool isManageable(const Entry* entry)
{
    return entry != nullptr && entry->source == Source::User && !entry->legacy;
}

// An empty dependency is the built-in table.
juce::String dependencyKey(const juce::String& id)
{
    const auto trimmed = id.trim();
    return trimmed.isEmpty() ? juce::String(Tembra3WavetableLibrary::factoryCoreId) : trimmed;
}

// Just IDs starting with "user:" can count as missing here, because repair works by supplying a
// user WAV. An empty or factory ID is never offered for repair, even if the library cannot find
// it.
bool isMissing(const Tembra3WavetableLibrary& library, const juce::String& id)
{
    const auto trimmed = id.trim();
    return trimmed.startsWith("user:") && library.findEntry(trimmed) == nullptr;
}

std::vector<juce::String> missingDependencies(const Tembra3WavetableLibrary& library,
                                              const std::array<juce::String, 4>& dependencies)
{
    std::vector<juce::String> missing;
    for (const auto& id : dependencies)
        if (isMissing(library, id))
            missing.push_back(id.trim());
    return missing;
}

// The missing dependencies after a rescan; with none left the lines are refreshed instead.
std::vector<juce::String> rescanMissing(Tembra3AudioProcessorEditor& editor, Tembra3WavetableLibrary& library)
{
    // The library is re-read first, so a table that has become available again is not asked for.
    library.refresh();
    auto missing = missingDependencies(library, editor.managedPresetDependencies());
    if (missing.empty())
        editor.refreshPresetDependencyDiagnostics();
    return missing;
}
} // namespace

// Styles the drawer and connects the repair, duplicate and delete buttons. The callbacks capture
// this, so the buttons must not outlive the editor.
void Tembra3AudioProcessorEditor::setupPresetSaveDrawer()
{
    auto& d = presetSaveDrawer;
    d.title.setFont(tembra::ui::style::font(15.0f, true));
    d.dependencies.setJustificationType(juce::Justification::topLeft);
    // Long lines are squeezed to at most 72 percent of their width before the label cuts them off.
    d.dependencies.setMinimumHorizontalScale(0.72f);
    d.dependencies.setInterceptsMouseClicks(false, false);
    using Role = tembra::ui::style::ButtonRole;
    for (auto* button : { &d.locateMissing, &d.relinkFolder, &d.duplicate, &d.close })
        tembra::ui::style::setButtonRole(*button, Role::quiet);
    tembra::ui::style::setButtonRole(d.deletePreset, Role::destructive);
    tembra::ui::style::setButtonRole(d.save, Role::primary);
    d.locateMissing.onClick = [this] { repairNextMissingPresetDependency(); };
    d.relinkFolder.onClick = [this] { repairPresetDependenciesFromFolder(); };
    d.duplicate.onClick = [this] { duplicateManagedPreset(); };
    d.deletePreset.onClick = [this] { deleteManagedPreset(); };
}

// Fills the drawer from the first source that exists: the managed preset, then the loaded preset,
// then a new entry describing the current sound. Blank or reserved values are replaced before the
// fields are set. The library itself is not changed until the user saves.
void Tembra3AudioProcessorEditor::populatePresetManageDrawer()
{
    auto& manager = processor.getPresetManager();
    const Entry* found = managedPresetId.isNotEmpty() ? manager.findEntryById(managedPresetId) : nullptr;
    if (found == nullptr && manager.currentPresetId.isNotEmpty())
        found = manager.findEntryById(manager.currentPresetId);

    // Works on a copy, so the replacements below do not alter the library's entry.
    Entry entry;
    if (found != nullptr)
        entry = *found;
    else
    {
        // A sound that came from a project gets a neutral name instead of the project's own label.
        entry.name = manager.currentSource == Source::Project ? juce::String("User Preset") : manager.currentName;
        entry.category = manager.currentCategory;
        entry.bank = "User";
        entry.author = defaultAuthor;
        entry.description = "User preset created with Tembra3 native preset format v2 / UI 0.0.49.";
        // A new entry has no stored wavetables, so the ones the oscillators are using now are
        // taken.
        entry.oscAWavetableId = processor.getOscillatorWavetableId(0);
        entry.oscBWavetableId = processor.getOscillatorWavetableId(1);
        entry.oscCWavetableId = processor.getOscillatorWavetableId(2);
        entry.oscDWavetableId = processor.getOscillatorWavetableId(3);
    }
    // What a new user preset may not be called or filed under.
    if (entry.name.trim().isEmpty() || entry.name.trim().equalsIgnoreCase("Project State"))
        entry.name = "User Preset";
    // Trimmed and compared without case, so " init " also becomes "User".
    const auto category = entry.category.trim();
    if (category.isEmpty() || category.equalsIgnoreCase("Init") || category.equalsIgnoreCase("Project"))
        entry.category = "User";
    if (entry.bank.trim().isEmpty())
        entry.bank = "User";
    if (entry.author.trim().isEmpty())
        entry.author = defaultAuthor;

    // savePresetFromDrawer tests the same two conditions, so the title and button text match what
    // saving will do. Change them together.
    const bool manage = managingUserPreset && managedPresetId.isNotEmpty();
    auto& d = presetSaveDrawer;
    d.title.setText(manage ? "MANAGE USER PRESET" : "SAVE CURRENT SOUND AS USER PRESET", juce::dontSendNotification);
    d.save.setButtonText(manage ? "APPLY METADATA" : "SAVE PRESET");
    // The fields are set without notifications, so filling the drawer does not look like user
    // edits.
    d.name.setText(entry.name, false);
    d.type.setText(entry.category, juce::dontSendNotification);
    d.author.setText(entry.author, false);
    d.bank.setText(entry.bank, false);
    d.character.setText(entry.character, false);
    d.genre.setText(entry.genre, false);
    d.tags.setText(entry.tags, false);
    d.description.setText(entry.description, false);
    d.brightness.setValue(entry.brightness, juce::dontSendNotification);
    d.motion.setValue(entry.motion, juce::dontSendNotification);
    d.cpu.setValue(entry.cpu, juce::dontSendNotification);
    d.mpe.setToggleState(entry.mpe, juce::dontSendNotification);

    // Looks up the managed ID itself and not the entry found above, which may be the loaded preset
    // used as a fallback. Duplicate and delete thus stay disabled when the managed preset is gone
    // or is a factory or legacy one.
    const bool managesFile = manage && isManageable(manager.findEntryById(managedPresetId));
    d.duplicate.setEnabled(managesFile);
    d.deletePreset.setEnabled(managesFile);
    refreshPresetDependencyDiagnostics();
}

// The reverse of populatePresetManageDrawer: reads the fields back, trimming texts and rounding
// slider values, so 2.6 becomes 3. ID, source and the legacy flag keep Entry's defaults, so the
// caller has to say which preset the metadata belongs to.
Tembra3PresetManager::Entry Tembra3AudioProcessorEditor::collectPresetManageMetadata() const
{
    const auto& d = presetSaveDrawer;
    Entry entry;
    entry.name = d.name.getText().trim();
    entry.category = d.type.getText().trim();
    entry.author = d.author.getText().trim();
    entry.bank = d.bank.getText().trim();
    entry.character = d.character.getText().trim();
    entry.genre = d.genre.getText().trim();
    entry.tags = d.tags.getText().trim();
    entry.description = d.description.getText().trim();
    entry.brightness = juce::roundToInt(d.brightness.getValue());
    entry.motion = juce::roundToInt(d.motion.getValue());
    entry.cpu = juce::roundToInt(d.cpu.getValue());
    entry.mpe = d.mpe.getToggleState();
    entry.oscAWavetableId = processor.getOscillatorWavetableId(0);
    entry.oscBWavetableId = processor.getOscillatorWavetableId(1);
    entry.oscCWavetableId = processor.getOscillatorWavetableId(2);
    entry.oscDWavetableId = processor.getOscillatorWavetableId(3);
    return entry;
}

// In manage mode the stored IDs of the managed preset count, otherwise those of the live
// oscillators. The order is always A to D.
std::array<juce::String, 4> Tembra3AudioProcessorEditor::managedPresetDependencies() const
{
    if (managingUserPreset && managedPresetId.isNotEmpty())
    {
        const auto* entry = processor.getPresetManager().findEntryById(managedPresetId);
        // Four empty IDs: the diagnostics show them as the built-in table and nothing is offered
        // for repair.
        if (entry == nullptr)
            return {};
        return { entry->oscAWavetableId, entry->oscBWavetableId, entry->oscCWavetableId, entry->oscDWavetableId };
    }
    return { processor.getOscillatorWavetableId(0), processor.getOscillatorWavetableId(1),
             processor.getOscillatorWavetableId(2), processor.getOscillatorWavetableId(3) };
}

// Rewrites the four dependency lines and enables the repair buttons to match. It runs after the
// drawer is filled and after a repair attempt, and reads the managed preset ID, which must
// therefore be set first.
void Tembra3AudioProcessorEditor::refreshPresetDependencyDiagnostics()
{
    auto& library = processor.getWavetableLibrary();
    library.refresh();
    const auto dependencies = managedPresetDependencies();
    juce::StringArray lines;
    int available = 0;
    for (size_t osc = 0; osc < dependencies.size(); ++osc)
    {
        const auto id = dependencyKey(dependencies[osc]);
        const auto* entry = library.findEntry(id);
        available += entry != nullptr ? 1 : 0;
        // A found table is shown by its name; a missing one has no library entry to take a name
        // from, so its ID is shown.
        lines.add("WT " + juce::String(oscillatorLetters[osc]) + ": " + (entry != nullptr ? entry->name : id)
                  + (entry != nullptr ? "  [OK]" : "  [MISSING]"));
    }
    auto& d = presetSaveDrawer;
    d.dependencies.getProperties().set("tembraLiteralText", true); // names and IDs, never translated
    d.dependencies.setText(lines.joinIntoString("\n"), juce::dontSendNotification);
    d.dependencies.setTooltip(i18n::format("%1/4 wavetable dependencies are currently available. Relink restores missing user WAVs "
                                           "without changing the saved preset reference.",
                                           { juce::String(available) }));
    // Uses the stricter isMissing rule, so a factory table can be marked [MISSING] while both
    // buttons stay disabled.
    const bool repairable = !missingDependencies(library, dependencies).empty();
    d.locateMissing.setEnabled(repairable);
    d.relinkFolder.setEnabled(repairable);
}

// Repairs one dependency per click, the first missing in oscillator order. After a success the
// next click finds the following one, because the missing list is worked out afresh each time.
void Tembra3AudioProcessorEditor::repairNextMissingPresetDependency()
{
    const auto missing = rescanMissing(*this, processor.getWavetableLibrary());
    if (missing.empty())
        return;
    const auto missingId = missing.front();
    dialogs::FileRequest request;
    request.title = i18n::format("Locate source WAV for %1", { missingId });
    request.patterns = "*.wav";
    // The user may close the editor while the chooser is open. The SafePointer then becomes null
    // and the callback stops, where a plain this would dangle.
    juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(this);
    dialogs::chooseFile(presetRepairChooser, request, [safe, missingId](const juce::File& file) {
        // An empty File means that the chooser was cancelled.
        if (safe == nullptr || file == juce::File())
            return;
        auto& owner = safe->processor;
        const auto result = owner.getWavetableLibrary().repairMissingDependency(missingId, file);
        if (result.ok)
            owner.restoreWavetableSelectionsFromState(); // an oscillator naming it plays it again
        // Refreshed after a failure too, so the lines show the library's actual state before the
        // warning appears.
        safe->refreshPresetDependencyDiagnostics();
        if (!result.ok)
            dialogs::showWarning(i18n::tr("Wavetable relink"), i18n::tr(result.message));
    });
}

// Asks for a folder, searches it for all missing dependencies at once, then installs the matches.
// The search can run on a worker, while the install changes the library and the editor and must
// stay on the message thread.
void Tembra3AudioProcessorEditor::repairPresetDependenciesFromFolder()
{
    const auto missing = rescanMissing(*this, processor.getWavetableLibrary());
    if (missing.empty())
        return;
    dialogs::FileRequest request;
    request.title = i18n::tr("Select the moved wavetable library folder");
    request.directories = true;
    juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(this);
    // The missing list is copied into the callback because the local one is gone by the time a
    // folder is chosen.
    dialogs::chooseFile(presetRepairChooser, request, [safe, missing](const juce::File& folder) {
        if (safe == nullptr || folder == juce::File())
            return;
        // The install and its report, on the message thread.
        const auto install = [](Tembra3AudioProcessorEditor& editor, const tembra::content::FolderMatches& found,
                                size_t asked) {
            auto& owner = editor.processor;
            const auto result = tembra::content::repairFromFolderMatches(owner.getWavetableLibrary(), found);
            if (result.ok)
                owner.restoreWavetableSelectionsFromState();
            editor.refreshPresetDependencyDiagnostics();
            // There are three outcomes: a failure shows a warning, a partial repair such as 2 of 3
            // shows an information box, and a complete repair is shown by the refreshed lines
            // alone.
            if (!result.ok)
                dialogs::showWarning(i18n::tr("Wavetable relink"), i18n::tr(result.message));
            else if (static_cast<size_t>(result.repaired) < asked)
                dialogs::showInformation(i18n::tr("Wavetable relink"), i18n::tr(result.message));
        };
        // The recursive search may take long on a big folder: a worker does it.
        const bool started = tembra::platform::WorkerThreads::of(&safe->processor).launch([safe, missing, folder, install] {
            // The worker uses its own copies of the IDs and the folder. It carries the editor
            // pointer along but does not dereference it, since the editor belongs to the message
            // thread.
            auto found = tembra::content::findDependencyMatches(missing, folder);
            // Queues the install on the message thread. The editor may have been closed during the
            // search, so the pointer is tested again there and the matches are dropped if it is
            // null.
            juce::MessageManager::callAsync([safe, missing, install, found = std::move(found)] {
                if (safe != nullptr)
                    install(*safe, found, missing.size());
            });
        });
        // If no worker could be started, the same search runs here, and the interface waits until
        // it is finished.
        if (!started)
            install(*safe, tembra::content::findDependencyMatches(missing, folder), missing.size());
    });
}

// Copies the managed preset, writes the drawer's current fields to the copy and goes on managing
// the copy. Unsaved edits therefore end up in the duplicate and the original keeps its metadata.
void Tembra3AudioProcessorEditor::duplicateManagedPreset()
{
    auto& manager = processor.getPresetManager();
    if (!managingUserPreset || managedPresetId.isEmpty())
        return;
    const auto* source = manager.findEntryById(managedPresetId);
    if (source == nullptr)
        return;
    // A blank or unchanged name becomes the stored name plus " Copy", so "Warm Pad" gives "Warm
    // Pad Copy". A name edited in the drawer is used as typed, apart from trimming.
    auto name = presetSaveDrawer.name.getText().trim();
    if (name.isEmpty() || name == source->name)
        name = source->name + " Copy";
    // The name field may still hold the original's name, so the chosen name replaces it; otherwise
    // the metadata update below would undo the new name.
    auto metadata = collectPresetManageMetadata();
    metadata.name = name;
    juce::String newId;
    if (!manager.duplicateUserPreset(managedPresetId, name, newId))
        return; // the manager's reason reaches the status line on its next refresh
    manager.updateUserPresetMetadata(newId, metadata);
    // Set before the drawer is filled again, which looks this ID up. The browser refresh in
    // between rescans the library.
    managedPresetId = newId;
    refreshPresetBrowser(true);
    populatePresetManageDrawer();
    updatePresetStatus(false);
}

// Asks for confirmation, then deletes the managed preset or, outside manage mode, the loaded one.
// The deletion happens in the box's callback, after this method has returned.
void Tembra3AudioProcessorEditor::deleteManagedPreset()
{
    auto& manager = processor.getPresetManager();
    const auto targetId = managingUserPreset && managedPresetId.isNotEmpty() ? managedPresetId : manager.currentPresetId;
    const auto* target = manager.findEntryById(targetId);
    // Covers a preset that no longer exists as well as factory and legacy ones, so target can be
    // dereferenced below.
    if (!isManageable(target))
        return;
    // Kept for two uses: to choose the warning text, and to notice in the callback that the loaded
    // preset has changed.
    const auto currentId = manager.currentPresetId;
    dialogs::BoxRequest box;
    box.title = i18n::tr("Delete user preset?");
    box.message = i18n::format("Permanently delete \"%1\" from the User library?", { target->name }) + "\n\n"
                  + i18n::tr(targetId == currentId
                                 ? "This is the active preset. Deleting it loads Init and discards current sound edits."
                                 : "The current sound will remain loaded.")
                  + "\n\n" + i18n::tr("This file deletion cannot be undone.");
    box.okText = i18n::tr("Delete");
    box.cancelText = i18n::tr("Cancel");
    juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(this);
    // Captures IDs and not the entry pointer, because the library may be refreshed while the box
    // is open.
    dialogs::confirm(box, this, [safe, targetId, currentId](bool accepted) {
        if (!accepted || safe == nullptr)
            return;
        auto& presets = safe->processor.getPresetManager();
        // Another preset loaded while the box was open: the answer is stale.
        if (presets.currentPresetId != currentId)
            return;
        const bool deleted = presets.deleteUserPresetById(targetId);
        // The list and status are refreshed even if the deletion failed. The list has to be
        // refilled before the selection is looked up, since that lookup goes through
        // presetListIds.
        safe->refreshPresetBrowser(true);
        safe->selectCurrentPresetInBrowser();
        safe->updatePresetStatus(false);
        // After a failure the drawer stays open and keeps its managed preset, so the user can try
        // again.
        if (deleted)
        {
            safe->presetSaveDrawer.setVisible(false);
            safe->forgetManagedPreset();
        }
    });
}

// Applies the metadata to the managed preset or saves the current sound as a new one, depending on
// the mode. The drawer closes and forgets the managed preset on success; on failure it stays open
// with the fields as typed.
void Tembra3AudioProcessorEditor::savePresetFromDrawer()
{
    auto& manager = processor.getPresetManager();
    const auto entry = collectPresetManageMetadata();
    bool ok = false;
    if (managingUserPreset && managedPresetId.isNotEmpty())
    {
        // Only an existing, current-format user preset has metadata to update.
        if (isManageable(manager.findEntryById(managedPresetId)))
            ok = manager.updateUserPresetMetadata(managedPresetId, entry);
        else
            manager.statusText = "Only an existing user preset in the current format can be updated.";
    }
    else
    {
        ok = manager.saveUserPreset(entry);
    }
    // Refilled before selecting, so that a newly saved preset is already in presetListIds when its
    // ID is searched for.
    refreshPresetBrowser(true);
    selectCurrentPresetInBrowser();
    updatePresetStatus(false);
    if (ok)
    {
        presetSaveDrawer.setVisible(false);
        forgetManagedPreset();
    }
    // The second argument marks the message as a failure, so the same status text serves both
    // outcomes.
    showActionStatus(manager.statusText, !ok);
}
