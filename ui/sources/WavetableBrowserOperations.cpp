// The browser's library operations: assigning the selection to the target
// oscillator, importing a WAV or an SFZ, deleting a user table or unlinking
// an instrument, new groups and moving an instrument between them, cutting a
// region into a new user WAV, the recorder page and the artwork tile.
// Choosers, boxes and menus answer asynchronously through a safe pointer.
#include "ui/sources/Tembra3WavetableBrowser.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/sources/Tembra3InstrumentRecorder.h"

#include <algorithm>

using Library = Tembra3WavetableLibrary;
using SafeBrowser = juce::Component::SafePointer<Tembra3WavetableBrowser>;
namespace i18n = tembra::ui::i18n;

namespace
{
// Engine index an oscillator is switched to when it receives a table or an instrument.
constexpr int wavetableEngine = 0;
// Smallest time selection accepted for a source without whole frames. The tooltip in
// updateRegionControls() spells out the same number as text, so the two must change together.
constexpr int minimumRegionSamples = 32;
constexpr int maxGroupNameLength = 48;

// Index 0 gives "A" and 3 gives "D"; there is no range check, so the caller passes a valid
// oscillator index.
juce::String oscillatorLetter(int index)
{
    return juce::String::charToString(static_cast<juce::juce_wchar>('A' + index));
}

// An instrument is told from a plain table by its source file; a default-constructed File means
// there is none.
bool isInstrumentEntry(const Library::Entry& entry)
{
    return entry.instrumentSource != juce::File();
}
} // namespace

// ---- Assign

void Tembra3WavetableBrowser::loadSelectedToTarget()
{
    // The selection can outlive a filter change, so an id that is no longer among the visible rows
    // is refused, as is one whose preview bank is not there.
    if (previewBank == nullptr || selectedId.isEmpty()
        || std::find(visibleIds.begin(), visibleIds.end(), selectedId) == visibleIds.end())
        return;
    const int target = targetOscillator();
    juce::String error;
    if (!processor.selectWavetableForOscillator(target, selectedId, error, false))
    {
        setStatus(error);
        return;
    }
    // Reached after the table was accepted, so a failed load leaves the engine as it was.
    // Instruments switch the engine regardless of switchEngineOnAssign; plain tables follow that
    // setting.
    if ((instrumentView || switchEngineOnAssign) && processor.getOscillatorEngine(target) != wavetableEngine)
        processor.setOscillatorEngine(target, wavetableEngine);
    setStatus("Assigned " + processor.getOscillatorWavetableName(target) + " to OSC " + oscillatorLetter(target) + ".");
    refreshRecipientContext();
}

// ---- Import

void Tembra3WavetableBrowser::beginImport()
{
    // The group is read before the chooser opens, so changing the combo while it is open does not
    // redirect this import.
    const auto group = importGroupCombo.getText();
    const auto title = i18n::tr(instrumentView ? "Import an SFZ instrument" : "Import wavetable WAV");
    const juce::String pattern = instrumentView ? "*.sfz" : "*.wav";
    // The answer may come after the browser is gone, which clears the safe pointer, or after a
    // cancel, which yields an empty File. Both end here without an import.
    auto done = [safe = SafeBrowser(this), group](const juce::File& file) {
        if (safe != nullptr && file != juce::File())
            safe->finishImport(file, group);
    };
    // A caller-supplied chooser takes the place of the native one and receives the same callback.
    if (dialogs.chooseFile)
    {
        dialogs.chooseFile(title, pattern, std::move(done));
        return;
    }
    // Kept in a member because launchAsync() returns at once and the chooser has to live until its
    // callback runs.
    importChooser = std::make_unique<juce::FileChooser>(title, juce::File(), pattern);
    importChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                               [done = std::move(done)](const juce::FileChooser& chooser) { done(chooser.getResult()); });
}

void Tembra3WavetableBrowser::finishImport(const juce::File& file, const juce::String& group)
{
    // The file extension, not the current view, picks the importer. The group matters to the SFZ
    // branch alone.
    const bool isSfz = file.hasFileExtension("sfz");
    auto& library = processor.getWavetableLibrary();
    const auto result = isSfz ? library.importInstrument(file, group) : library.importWav(file);
    setStatus(result.message);
    if (!result.ok)
        return;
    if (isSfz)
        showImportedInstrument(result);
    else
    {
        selectedId = result.id;
        rebuildVisibleRows();
        updatePreview();
    }
    const int target = targetOscillator();
    juce::String error;
    // The import is already complete here. If the oscillator refuses the table, the new entry
    // stays in the library and the status tells the two outcomes apart.
    if (!processor.selectWavetableForOscillator(target, result.id, error, false))
    {
        setStatus("Imported, but could not load: " + error);
        return;
    }
    if ((isSfz || switchEngineOnAssign) && processor.getOscillatorEngine(target) != wavetableEngine)
        processor.setOscillatorEngine(target, wavetableEngine);
    setStatus(result.message);
    refreshRecipientContext();
}

// Serves both finishImport() and the recorder's save callback. It clears the search and source
// filters that could hide the new entry, doing so without notifications so that the single rebuild
// below sees the final state of all of them.
void Tembra3WavetableBrowser::showImportedInstrument(const Library::ImportResult& result)
{
    const auto* entry = processor.getWavetableLibrary().findEntry(result.id);
    if (entry == nullptr)
        return;
    searchField.setText({}, false);
    sourceCombo.setSelectedId(1, juce::dontSendNotification);
    // The filter moves to the new entry's group, while the import group keeps its present text.
    refreshInstrumentGroups(entry->group, importGroupCombo.getText());
    selectedId = result.id;
    rebuildVisibleRows();
    setStatus(result.message);
}

// ---- Delete

void Tembra3WavetableBrowser::deleteSelected()
{
    // Factory entries and selections hidden by the filters stop here. The kind is tested again in
    // confirmedDelete(), because the answer arrives later.
    const auto* entry = processor.getWavetableLibrary().findEntry(selectedId);
    if (entry == nullptr || entry->kind != Library::User
        || std::find(visibleIds.begin(), visibleIds.end(), selectedId) == visibleIds.end())
        return;
    // Copies, because the entry pointer may no longer be valid when the dialog is answered.
    const auto id = selectedId;
    const auto name = entry->name;
    const bool isLink = isInstrumentEntry(*entry);

    // Lists the oscillators affected, so with the table on indices 0 and 2 the message ends in
    // "OSC A, OSC C".
    juce::StringArray users;
    for (int k = 0; k < 4; ++k)
        if (processor.getOscillatorWavetableId(k) == id)
            users.add("OSC " + oscillatorLetter(k));
    const auto message
        = i18n::format(isLink ? "Remove the local library reference to \"%1\"? The original SFZ and its audio files stay on disk."
                              : "Permanently delete \"%1\" and its library WAV file? This cannot be undone.",
                       { name })
          + "\n\n" + i18n::tr("Any oscillator using this wavetable will switch to the Factory table. Currently:") + " "
          + (users.isEmpty() ? i18n::tr("NONE") : users.joinIntoString(", ")) + ".\n\n"
          + i18n::tr("Saved presets that reference this source will need the file restored or relinked.");
    const auto title = i18n::tr(isLink ? "Remove instrument?" : "Delete user wavetable?");
    const auto confirm = i18n::tr(isLink ? "REMOVE" : "DELETE WAV");

    // Result 1 is the confirm button; cancelling gives 0 and leaves everything untouched.
    auto done = [safe = SafeBrowser(this), id, name, isLink](int result) {
        if (safe != nullptr && result == 1)
            safe->confirmedDelete(id, name, isLink);
    };
    if (dialogs.confirm)
    {
        dialogs.confirm(title, message, confirm, std::move(done));
        return;
    }
    juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::WarningIcon, title, message, confirm, i18n::tr("CANCEL"),
                                       this, juce::ModalCallbackFunction::create(std::move(done)));
}

void Tembra3WavetableBrowser::confirmedDelete(const juce::String& id, const juce::String& name, bool isLink)
{
    auto& library = processor.getWavetableLibrary();
    // Looked up afresh by id, since the library may have changed while the box was open. A
    // vanished entry leads to a rebuild, which brings the rows back in line with the library.
    const auto* entry = library.findEntry(id);
    if (entry == nullptr || entry->kind != Library::User)
    {
        rebuildVisibleRows();
        setStatus("The selected User wavetable is no longer available.");
        return;
    }
    juce::String error;
    // Deletion comes before the fallback, so a refused deletion leaves the oscillators on their
    // current table.
    if (!library.deleteUserWavetable(id, error))
    {
        setStatus(error);
        return;
    }
    // A failed fallback does not undo the deletion; it is appended to the success message instead.
    juce::String warning;
    // Oscillators that still report the deleted id are moved to the factory table; the others keep
    // theirs.
    for (int k = 0; k < 4; ++k)
        if (processor.getOscillatorWavetableId(k) == id
            && !processor.selectWavetableForOscillator(k, Library::factoryCoreId, error, false))
            warning = " Factory fallback failed: " + error;
    rebuildVisibleRows();
    setStatus((isLink ? "Removed instrument reference: " : "Deleted User wavetable: ") + name + "." + warning);
}

// ---- Groups

void tembra::ui::askForInstrumentGroup(juce::Component& parent, std::function<void(juce::String)> done)
{
    // Allocated without an owner: the final true passed to enterModalState() makes JUCE delete the
    // window once it is dismissed.
    auto* window = new juce::AlertWindow(i18n::tr("New instrument group"),
                                         i18n::tr("Choose a name for your instrument library group."),
                                         juce::MessageBoxIconType::NoIcon, &parent);
    window->addTextEditor("group", {}, i18n::tr("Group name"));
    if (auto* editor = window->getTextEditor("group"))
        editor->setInputRestrictions(maxGroupNameLength);
    window->addButton(i18n::tr("Create"), 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton(i18n::tr("Cancel"), 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // Runs on dismissal, when parent or window may already be gone, hence the two safe pointers.
    // Create returns 1 and passes the text on as typed, even when empty; judging the name is left
    // to the receiver.
    window->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [owner = juce::Component::SafePointer<juce::Component>(&parent),
                                 safeWindow = juce::Component::SafePointer<juce::AlertWindow>(window),
                                 done = std::move(done)](int result) {
                                    if (result == 1 && owner != nullptr && safeWindow != nullptr && done)
                                        done(safeWindow->getTextEditorContents("group"));
                                }),
                            true);
}

void Tembra3WavetableBrowser::addGroupNamed(const juce::String& name)
{
    juce::String error;
    // An empty return means the library refused the name and filled in error. From here on the
    // returned name is used, not the typed one.
    const auto created = processor.getWavetableLibrary().addInstrumentGroup(name, error);
    if (created.isEmpty())
    {
        setStatus(error);
        return;
    }
    refreshInstrumentGroups(created, created);
    rebuildVisibleRows();
}

void Tembra3WavetableBrowser::moveToInstrumentGroup()
{
    auto& library = processor.getWavetableLibrary();
    const auto* entry = library.findEntry(selectedId);
    if (entry == nullptr || entry->kind != Library::User)
        return;
    const auto groups = library.instrumentGroups();
    juce::PopupMenu menu;
    // Item ids start at 1 because a dismissed menu reports 0. Picking the third row returns 3,
    // which the callback maps back to groups[2]. The entry's current group is ticked.
    for (int i = 0; i < groups.size(); ++i)
        menu.addItem(i + 1, groups[i], true, groups[i] == entry->group);
    // Holds its own copies of the id and the group list, so the chosen number still refers to the
    // list that was shown, even if the selection or the library changes meanwhile.
    auto done = [safe = SafeBrowser(this), id = selectedId, groups](int item) {
        if (safe != nullptr && item >= 1 && item <= groups.size())
            safe->movedToGroup(id, groups[item - 1]);
    };
    if (dialogs.menu)
    {
        dialogs.menu(menu, std::move(done));
        return;
    }
    menu.setLookAndFeel(&groupMoveButton.getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&groupMoveButton), std::move(done));
}

void Tembra3WavetableBrowser::movedToGroup(const juce::String& id, const juce::String& group)
{
    juce::String error;
    if (!processor.getWavetableLibrary().setInstrumentGroup(id, group, error))
    {
        setStatus(error);
        return;
    }
    // Filter ids below 2 stand for no particular group, so an empty name is passed on. If a group
    // was being filtered, the filter follows the instrument to its new group so that it does not
    // drop out of the list.
    refreshInstrumentGroups(groupFilterCombo.getSelectedId() < 2 ? juce::String() : group, importGroupCombo.getText());
    selectedId = id;
    rebuildVisibleRows();
    setStatus("Moved to " + group);
}

// ---- Regions

void Tembra3WavetableBrowser::updateRegionControls()
{
    for (juce::Component* c : std::initializer_list<juce::Component*> { &startSlider, &endSlider, &startLabel, &endLabel })
        c->setEnabled(sourceValid);
    // Converts the slider percentages to samples: 25 to 75 of a 48000-sample source gives 24000.
    const double selected = (endSlider.getValue() - startSlider.getValue()) * static_cast<double>(sourceLength) / 100.0;
    const bool wholeFrames = sourceFrames > 0;
    // With whole frames, a positive span is enough. Otherwise the span must reach the minimum: in
    // a 1000-sample source 3 percent is 30 samples and too short, 4 percent is 40 and accepted.
    // START at or after END fails both tests.
    regionButton.setEnabled(sourceValid && (wholeFrames ? selected > 0.0 : selected >= minimumRegionSamples));
    if (wholeFrames)
        regionButton.setTooltip("Copy the selected whole frames to a new User WAV.");
    else if (sourceValid && selected < minimumRegionSamples)
        regionButton.setTooltip("Select at least 32 samples, with START before END.");
    else
        regionButton.setTooltip(
            "Save the selected time range as a new library WAV. The original and currently loaded sound stay unchanged.");
}

void Tembra3WavetableBrowser::createSelectedRegion()
{
    // The button's enabled state doubles as the range check, so updateRegionControls() must have
    // run for the current slider values.
    if (!sourceValid || !regionButton.isEnabled())
        return;
    // The library takes fractions from 0 to 1, the sliders hold percentages.
    const auto result = processor.getWavetableLibrary().createRegion(selectedId, startSlider.getValue() / 100.0,
                                                                     endSlider.getValue() / 100.0);
    if (result.ok)
    {
        // Clears the search and picks source 3, the non-factory choice in refreshArtwork(), so the
        // new WAV is not filtered out of the rebuilt rows.
        searchField.setText({}, false);
        sourceCombo.setSelectedId(3, juce::dontSendNotification);
        selectedId = result.id;
        rebuildVisibleRows();
    }
    setStatus(result.message);
    repaint();
}

// ---- Recorder

void Tembra3WavetableBrowser::showRecorder(bool show)
{
    if (!instrumentView)
        return;
    // Stops the audition for showing and hiding alike, so a preview does not play on across the
    // page change.
    processor.stopWavetableAudition();
    if (!show)
    {
        if (recorder != nullptr)
            recorder->setVisible(false);
        return;
    }
    // Created on first use, then hidden and shown again rather than rebuilt.
    if (recorder == nullptr)
    {
        recorder = std::make_unique<Tembra3InstrumentRecorder>(processor.getWavetableLibrary());
        // Capturing plain this works because the browser owns the recorder, and the callbacks go
        // away with it.
        recorder->onShowLibrary = [this] {
            if (!instrumentView)
                return;
            processor.stopWavetableAudition();
            recorder->setVisible(false);
        };
        // Saving may finish after the user has left the instruments view. The page is then not
        // touched, but the new instrument is still selected.
        recorder->onInstrumentSaved = [this](const Library::ImportResult& result) {
            if (instrumentView)
            {
                processor.stopWavetableAudition();
                recorder->setVisible(false);
            }
            showImportedInstrument(result);
        };
        // Added invisible and then laid out, because resized() skips the recorder while it does
        // not exist.
        addChildComponent(*recorder);
        resized();
    }
    // Groups are refreshed when the page is reopened, not when it is already on screen. A specific
    // group in the filter takes precedence over the import group.
    if (!recorder->isVisible())
        recorder->refreshGroups(groupFilterCombo.getSelectedId() >= 2 ? groupFilterCombo.getText() : importGroupCombo.getText());
    recorder->setVisible(true);
    // False brings the page forward without taking keyboard focus.
    recorder->toFront(false);
}

// ---- Artwork

void Tembra3WavetableBrowser::refreshArtwork()
{
    // A found entry decides the artwork. Without one, the source filter supplies a generic factory
    // (2) or user (3) picture, and with any other filter the tile is cleared.
    const auto* entry = selectedId.isEmpty() ? nullptr : processor.getWavetableLibrary().findEntry(selectedId);
    const int source = sourceCombo.getSelectedId();
    if (entry != nullptr)
    {
        const bool factory = entry->kind == Library::Factory;
        if (instrumentView)
            artwork.setInstrument(factory, entry->name, entry->group);
        else
            artwork.setWavetable(factory, previewBank);
    }
    else if (source == 2 || source == 3)
    {
        if (instrumentView)
            artwork.setInstrument(source == 2, {}, {});
        else
            artwork.setWavetable(source == 2, nullptr);
    }
    else
        artwork.clearSelection();
}
