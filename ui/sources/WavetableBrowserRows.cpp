// The browser's rows and preview: filtering the library into the list,
// loading the preview bank (instruments on the preview pool), the view
// switch, the assignment to an oscillator and the library actions (import,
// delete, regions, groups) with the sample list and its auditions.
#include "ui/sources/Tembra3WavetableBrowser.h"

#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "engine/oscillators/WavetableBank.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3Palette.h"
#include "ui/foundation/Typography.h"

using Library = Tembra3WavetableLibrary;

namespace
{
constexpr int instrumentRowHeight = 56;
constexpr int tableRowHeight = 46;
constexpr int minimumRegionSamples = 32;

bool isInstrumentEntry(const Library::Entry& entry)
{
    return entry.instrumentSource != juce::File();
}

bool packContains(const juce::String& packs, const juce::String& bank)
{
    juce::StringArray tokens;
    tokens.addTokens(packs, ",", {});
    for (const auto& token : tokens)
        if (token.trim() == bank)
            return true;
    return false;
}

juce::String letterOf(int index)
{
    return juce::String::charToString(static_cast<juce::juce_wchar>('A' + index));
}
} // namespace

// ---- List model

int Tembra3WavetableBrowser::getNumRows()
{
    return static_cast<int>(visibleRows.size());
}

juce::String Tembra3WavetableBrowser::getNameForRow(int row)
{
    const auto& entries = processor.getWavetableLibrary().getEntries();
    if (row < 0 || row >= getNumRows())
        return {};
    return entries[static_cast<std::size_t>(visibleRows[static_cast<std::size_t>(row)])].name;
}

void Tembra3WavetableBrowser::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto& entries = processor.getWavetableLibrary().getEntries();
    if (row < 0 || row >= getNumRows())
        return;
    const auto& entry = entries[static_cast<std::size_t>(visibleRows[static_cast<std::size_t>(row)])];
    const auto& palette = libraryPalette(*this);
    const auto box = juce::Rectangle<int>(0, 0, width, height).reduced(4, 3).toFloat();
    if (selected)
    {
        g.setColour(palette.accent.withAlpha(0.18f));
        g.fillRoundedRectangle(box, 5.0f);
        g.setColour(palette.accent.withAlpha(0.7f));
        g.drawRoundedRectangle(box, 5.0f, 1.0f);
    }
    const auto text = juce::Rectangle<int>(14, 4, std::max(width - 24, 0), std::max(height - 8, 0));
    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(13.0f, true));
    tembra::ui::typography::drawFittedText(g, entry.name, text.withHeight(text.getHeight() / 2),
                                           juce::Justification::centredLeft, 1, 0.72f);
    juce::String detail = entry.kind == Library::User ? "USER" : "FACTORY";
    if (isInstrumentEntry(entry))
        detail << "  /  " << (entry.group.isNotEmpty() ? entry.group : juce::String("Instrument"));
    else
        detail << "  /  " << entry.frames << (entry.frames == 1 ? " frame" : " frames");
    if (entry.bank.isNotEmpty())
        detail << "  /  " << entry.bank;
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f, false));
    tembra::ui::typography::drawFittedText(g, detail, text.withTrimmedTop(text.getHeight() / 2),
                                           juce::Justification::centredLeft, 1, 0.72f);
}

void Tembra3WavetableBrowser::listBoxItemClicked(int, const juce::MouseEvent&) {}

void Tembra3WavetableBrowser::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    selectPreviewRow(row);
    loadSelectedToTarget();
}

void Tembra3WavetableBrowser::selectedRowsChanged(int lastRowSelected)
{
    if (!settingSelection)
        selectPreviewRow(lastRowSelected);
}

void Tembra3WavetableBrowser::selectPreviewRow(int row)
{
    const auto& entries = processor.getWavetableLibrary().getEntries();
    selectedId = row >= 0 && row < getNumRows() ? entries[static_cast<std::size_t>(visibleRows[static_cast<std::size_t>(row)])].id
                                                : juce::String();
    updatePreview();
}

// ---- Rows

void Tembra3WavetableBrowser::rebuildVisibleRows()
{
    const auto& entries = processor.getWavetableLibrary().getEntries();
    const auto source = static_cast<Source>(juce::jlimit(1, 4, sourceCombo.getSelectedId()));
    const auto bank = !instrumentView && bankCombo.getSelectedId() >= 2 ? bankCombo.getText() : juce::String();
    const auto group = instrumentView && groupFilterCombo.getSelectedId() >= 2 ? groupFilterCombo.getText() : juce::String();
    const auto search = searchField.getText().trim();

    visibleRows.clear();
    int counted = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        if (isInstrumentEntry(entry) != instrumentView)
            continue;
        const bool sourceMatches = source == Source::all || (source == Source::factory && entry.kind == Library::Factory)
                                   || (source == Source::user && entry.kind == Library::User && entry.bank.isEmpty())
                                   || (source == Source::packs && entry.bank.isNotEmpty());
        if (!sourceMatches)
            continue;
        ++counted;
        if (bank.isNotEmpty() && !packContains(entry.bank, bank))
            continue;
        if (group.isNotEmpty() && !entry.group.equalsIgnoreCase(group))
            continue;
        if (search.isNotEmpty() && !entry.name.containsIgnoreCase(search) && !entry.group.containsIgnoreCase(search)
            && !entry.bank.containsIgnoreCase(search))
            continue;
        visibleRows.push_back(static_cast<int>(i));
    }
    if (instrumentView)
        std::stable_sort(visibleRows.begin(), visibleRows.end(), [&entries](int a, int b) {
            return entries[static_cast<std::size_t>(a)].group.compareNatural(entries[static_cast<std::size_t>(b)].group, false) < 0;
        });

    resultCountLabel.setText(juce::String(visibleRows.size()) + " OF " + juce::String(counted)
                                 + (instrumentView ? " INSTRUMENTS" : " WAVETABLES"),
                             juce::dontSendNotification);

    int row = visibleRows.empty() ? -1 : 0;
    for (std::size_t r = 0; r < visibleRows.size(); ++r)
        if (entries[static_cast<std::size_t>(visibleRows[r])].id == selectedId)
            row = static_cast<int>(r);
    {
        const juce::ScopedValueSetter<bool> quiet(settingSelection, true);
        wavetableList.updateContent();
        if (row >= 0)
        {
            wavetableList.selectRow(row, false, true);
            wavetableList.scrollToEnsureRowIsOnscreen(row);
        }
        else
            wavetableList.deselectAllRows();
    }
    wavetableList.repaint();
    selectPreviewRow(row);
    resetButton.setEnabled(search.isNotEmpty() || source != Source::all || group.isNotEmpty());
}

void Tembra3WavetableBrowser::refreshInstrumentGroups(const juce::String& filterSelection, const juce::String& importSelection)
{
    const auto groups = processor.getWavetableLibrary().instrumentGroups();
    groupFilterCombo.clear(juce::dontSendNotification);
    groupFilterCombo.addItem("All Groups", 1);
    importGroupCombo.clear(juce::dontSendNotification);
    for (int i = 0; i < groups.size(); ++i)
    {
        groupFilterCombo.addItem(groups[i], i + 2);
        importGroupCombo.addItem(groups[i], i + 1);
    }
    const int filterIndex = filterSelection.isEmpty() ? -1 : groups.indexOf(filterSelection, true);
    groupFilterCombo.setSelectedId(filterIndex >= 0 ? filterIndex + 2 : 1, juce::dontSendNotification);
    const int importIndex = groups.indexOf(importSelection, true);
    if (groups.size() > 0)
        importGroupCombo.setSelectedId(importIndex >= 0 ? importIndex + 1 : 1, juce::dontSendNotification);
}

void Tembra3WavetableBrowser::selectCurrentTarget()
{
    cancelPendingUpdate();
    pendingAutoPlay = false;
    refreshRecipientContext();
    selectedId = processor.getOscillatorWavetableId(target);
    const auto& entries = processor.getWavetableLibrary().getEntries();
    for (std::size_t r = 0; r < visibleRows.size(); ++r)
        if (entries[static_cast<std::size_t>(visibleRows[r])].id == selectedId)
        {
            const int row = static_cast<int>(r);
            {
                const juce::ScopedValueSetter<bool> quiet(settingSelection, true);
                wavetableList.selectRow(row, false, true);
                wavetableList.scrollToEnsureRowIsOnscreen(row);
            }
            updatePreview();
            return;
        }
    rebuildVisibleRows();
}

void Tembra3WavetableBrowser::setTargetOscillator(int index)
{
    releaseMapNote();
    const int clamped = juce::jlimit(0, 3, index);
    targetCombo.setSelectedId(clamped + 1, juce::dontSendNotification);
    if (clamped == target)
        return;
    target = clamped;
    selectCurrentTarget();
}

void Tembra3WavetableBrowser::setInstrumentView(bool instruments, bool selectsWavetable)
{
    assignSelectsWavetable = !instruments && selectsWavetable;
    if (instruments == instrumentView)
    {
        refreshRecipientContext();
        return;
    }
    cancelPendingUpdate();
    endMapGesture();
    cancelInstrumentPreview();
    if (!instruments)
        showRecorder(false);
    instrumentView = instruments;
    showViewControls();
    if (instrumentView)
        groupFilterCombo.setSelectedId(1, juce::dontSendNotification);
    const int height = instrumentView ? instrumentRowHeight : tableRowHeight;
    wavetableList.setRowHeight(height);
    wavetableList.getViewport()->setSingleStepSizes(height, height);
    processor.stopWavetableAudition();
    searchField.setText({}, false);
    sourceCombo.changeItemText(1, instrumentView ? "Factory / User" : "All");
    sourceCombo.setSelectedId(1, juce::dontSendNotification);
    importButton.setButtonText(instrumentView ? "IMPORT SFZ" : "IMPORT WAV");
    deleteButton.setButtonText(instrumentView ? "REMOVE LINK" : "DELETE WAV");
    lookAndFeelChanged();
    resized();
    selectedId = processor.getOscillatorWavetableId(target);
    rebuildVisibleRows();
}

void Tembra3WavetableBrowser::showViewControls()
{
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &recordButton, &groupFilterCombo, &importGroupCombo, &importToLabel, &groupCreateButton, &groupMoveButton,
             &rawSampleButton, &autoPlayButton, &playPatchButton })
        c->setVisible(instrumentView);
    sampleList.setVisible(instrumentView && sampleRows.getNumRows() > 0);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &autoAuditionButton, &replayButton, &bankCombo, &regionButton, &startSlider, &endSlider, &startLabel,
             &endLabel, &grainCombo, &grainLabel })
        c->setVisible(!instrumentView);
}

// ---- Preview

const tembra::SamplePlaybackData* Tembra3WavetableBrowser::previewInstrument() const
{
    const auto* data = previewBank != nullptr ? previewBank->sample() : nullptr;
    return data != nullptr && data->sampleMode == 4 ? data : nullptr;
}

void Tembra3WavetableBrowser::clearSourcePreview()
{
    sourcePreviewId.clear();
    sourceValid = false;
    sourceRate = 0.0;
    sourceLength = 0;
    sourceChannels = sourceBits = sourceFrames = 0;
    peakLow.fill(0.0f);
    peakHigh.fill(0.0f);
}

void Tembra3WavetableBrowser::updatePreview()
{
    cancelInstrumentPreview();
    cancelPendingUpdate();
    previewBank.reset();
    auto& library = processor.getWavetableLibrary();
    const auto* entry = selectedId.isEmpty() ? nullptr : library.findEntry(selectedId);
    if (entry == nullptr)
    {
        clearSourcePreview();
        showPreviewResult(selectedId, nullptr, {}, false);
        return;
    }
    if (isInstrumentEntry(*entry))
    {
        clearSourcePreview();
        updateInstrumentPreview(processor.isInstrumentAutoPlayEnabled());
        return;
    }

    juce::String error;
    auto bank = library.loadBank(selectedId, error, false);
    if (sourcePreviewId != selectedId)
    {
        juce::String sourceError;
        const auto preview = library.readSourcePreview(selectedId, sourceError);
        clearSourcePreview();
        sourcePreviewId = selectedId;
        sourceValid = preview.valid;
        sourceRate = preview.sampleRate;
        sourceLength = preview.lengthInSamples;
        sourceChannels = preview.numChannels;
        sourceBits = preview.bitsPerSample;
        sourceFrames = preview.frames;
        for (std::size_t k = 0; k < peakLow.size(); ++k)
        {
            peakLow[k] = preview.minimum[k];
            peakHigh[k] = preview.maximum[k];
        }
    }
    showPreviewResult(selectedId, bank, error, false);
    if (bank != nullptr && showing())
        processor.auditionWavetable(bank, false);
}

void Tembra3WavetableBrowser::updateInstrumentPreview(bool autoPlay)
{
    auto& library = processor.getWavetableLibrary();
    const auto* entry = library.findEntry(selectedId);
    if (entry == nullptr)
        return;
    if (auto cached = library.findCachedBank(selectedId))
    {
        showPreviewResult(selectedId, cached, {}, autoPlay);
        return;
    }
    if (!entry->file.existsAsFile() || !entry->instrumentSource.existsAsFile())
    {
        // Registered banks and missing files answer at once, without reading audio.
        juce::String error;
        auto bank = library.loadBank(selectedId, error, false);
        showPreviewResult(selectedId, bank, error, autoPlay);
        return;
    }

    if (previewPool == nullptr)
        previewPool = std::make_unique<juce::ThreadPool>(1);
    cancelFlag = std::make_shared<std::atomic<bool>>(false);
    previewLoadId = selectedId;
    previewPool->addJob([flag = cancelFlag, source = entry->instrumentSource, id = selectedId, autoPlay,
                         safe = juce::Component::SafePointer<Tembra3WavetableBrowser>(this)] {
        juce::String error;
        auto bank = Library::loadInstrumentFile(source, error, [flag] { return flag->load(); });
        if (flag->load())
            return;
        juce::MessageManager::callAsync([safe, flag, id, bank, error, autoPlay] {
            if (safe == nullptr || flag->load() || safe->previewLoadId != id)
                return;
            safe->processor.getWavetableLibrary().cacheBank(id, bank);
            safe->showPreviewResult(id, bank, error, autoPlay);
        });
    });
    repaint();
}

void Tembra3WavetableBrowser::showPreviewResult(const juce::String& id, std::shared_ptr<const tembra::WavetableBank> bank,
                                                const juce::String& error, bool autoPlay)
{
    if (id != selectedId)
        return;
    cancelFlag.reset();
    previewLoadId.clear();
    endMapGesture();
    previewBank = std::move(bank);
    if (previewBank == nullptr && error.isNotEmpty())
        statusLabel.setText(error, juce::dontSendNotification);
    sampleList.updateContent();
    sampleList.deselectAllRows();
    sampleList.setVisible(instrumentView && sampleRows.getNumRows() > 0);
    if (autoPlay && instrumentView && sampleRows.getNumRows() > 0)
    {
        pendingAutoPlay = true;
        pendingRow = 0;
        triggerAsyncUpdate();
    }
    refreshArtwork();
    refreshAuditionControls();
    updateRegionControls();
    repaint();
}

void Tembra3WavetableBrowser::handleAsyncUpdate()
{
    if (!pendingAutoPlay)
        return;
    pendingAutoPlay = false;
    const int row = pendingRow;
    pendingRow = -1;
    if (showing())
        auditionRegion(row);
}

void Tembra3WavetableBrowser::refreshArtwork()
{
    const auto* entry = selectedId.isEmpty() ? nullptr : processor.getWavetableLibrary().findEntry(selectedId);
    if (entry == nullptr)
        artwork.clearSelection();
    else if (isInstrumentEntry(*entry))
        artwork.setInstrument(entry->kind == Library::Factory, entry->name, entry->group);
    else
        artwork.setWavetable(entry->kind == Library::Factory, previewBank);
}

// ---- Assignment and library actions

void Tembra3WavetableBrowser::loadSelectedToTarget()
{
    const auto& entries = processor.getWavetableLibrary().getEntries();
    const bool visible = std::any_of(visibleRows.begin(), visibleRows.end(), [&](int i) {
        return entries[static_cast<std::size_t>(i)].id == selectedId;
    });
    if (previewBank == nullptr || selectedId.isEmpty() || !visible)
        return;
    juce::String error;
    if (!processor.selectWavetableForOscillator(target, selectedId, error, false))
    {
        statusLabel.setText(error, juce::dontSendNotification);
        return;
    }
    if ((instrumentView || assignSelectsWavetable) && processor.getOscillatorEngine(target) != 0)
        processor.setOscillatorEngine(target, 0);
    statusLabel.setText("Assigned " + processor.getOscillatorWavetableName(target) + " to OSC " + letterOf(target) + ".",
                        juce::dontSendNotification);
    refreshRecipientContext();
}

void Tembra3WavetableBrowser::beginImport()
{
    const bool sfz = instrumentView;
    fileChooser = std::make_unique<juce::FileChooser>(sfz ? "Import an SFZ instrument" : "Import wavetable WAV",
                                                      juce::File(), sfz ? "*.sfz" : "*.wav");
    const auto group = importGroupCombo.getText();
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [safe = juce::Component::SafePointer<Tembra3WavetableBrowser>(this), group](const juce::FileChooser& chooser) {
                                 const auto file = chooser.getResult();
                                 if (safe == nullptr || file == juce::File())
                                     return;
                                 auto& library = safe->processor.getWavetableLibrary();
                                 const auto result = file.hasFileExtension("sfz") ? library.importInstrument(file, group)
                                                                                  : library.importWav(file);
                                 safe->statusLabel.setText(result.message, juce::dontSendNotification);
                                 if (!result.ok)
                                     return;
                                 safe->refreshLibrary();
                                 safe->selectedId = result.id;
                                 safe->rebuildVisibleRows();
                                 juce::String error;
                                 if (!safe->processor.selectWavetableForOscillator(safe->target, result.id, error, false))
                                     safe->statusLabel.setText("Imported, but could not load: " + error,
                                                               juce::dontSendNotification);
                                 else
                                     safe->refreshRecipientContext();
                             });
}

void Tembra3WavetableBrowser::deleteSelected()
{
    const auto* entry = processor.getWavetableLibrary().findEntry(selectedId);
    if (entry == nullptr || entry->kind != Library::User)
        return;
    const bool instrument = isInstrumentEntry(*entry);
    const auto id = selectedId;
    juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::WarningIcon, instrument ? "Remove instrument?" : "Delete user wavetable?",
        entry->name + (instrument ? "\nThe SFZ file and its samples stay on disk." : "\nOscillators using it keep their current sound until reloaded."),
        {}, {}, this,
        juce::ModalCallbackFunction::create([safe = juce::Component::SafePointer<Tembra3WavetableBrowser>(this), id](int result) {
            if (safe == nullptr || result == 0)
                return;
            juce::String error;
            if (!safe->processor.getWavetableLibrary().deleteUserWavetable(id, error))
                safe->statusLabel.setText(error, juce::dontSendNotification);
            safe->refreshLibrary();
        }));
}

void Tembra3WavetableBrowser::createSelectedRegion()
{
    const auto result = processor.getWavetableLibrary().createRegion(selectedId, startSlider.getValue() / 100.0,
                                                                     endSlider.getValue() / 100.0);
    statusLabel.setText(result.message, juce::dontSendNotification);
    if (!result.ok)
        return;
    refreshLibrary();
    selectedId = result.id;
    rebuildVisibleRows();
}

void Tembra3WavetableBrowser::updateRegionControls()
{
    const double start = startSlider.getValue() / 100.0, end = endSlider.getValue() / 100.0;
    const double samples = (end - start) * static_cast<double>(sourceLength);
    const bool enough = sourceValid && end > start && samples >= minimumRegionSamples;
    regionButton.setEnabled(enough);
    regionButton.setTooltip(enough ? "Copy the selected whole frames to a new User WAV."
                                   : "Select at least 32 samples, with START before END.");
}

void Tembra3WavetableBrowser::moveToInstrumentGroup()
{
    const auto* entry = processor.getWavetableLibrary().findEntry(selectedId);
    if (entry == nullptr || entry->kind != Library::User || !isInstrumentEntry(*entry))
        return;
    juce::PopupMenu menu;
    const auto groups = processor.getWavetableLibrary().instrumentGroups();
    for (int i = 0; i < groups.size(); ++i)
        menu.addItem(i + 1, groups[i], true, groups[i] == entry->group);
    const auto id = selectedId;
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&groupMoveButton),
                       [safe = juce::Component::SafePointer<Tembra3WavetableBrowser>(this), groups, id](int result) {
                           if (safe == nullptr || result <= 0)
                               return;
                           juce::String error;
                           if (!safe->processor.getWavetableLibrary().setInstrumentGroup(id, groups[result - 1], error))
                               safe->statusLabel.setText(error, juce::dontSendNotification);
                           safe->refreshLibrary();
                       });
}

void Tembra3WavetableBrowser::showRecorder(bool)
{
    // The recorder joins the browser later; its button stays disabled until then.
    processor.stopWavetableAudition();
}

void Tembra3WavetableBrowser::auditionRegion(int row)
{
    const auto* data = previewInstrument();
    if (data == nullptr || data->regions.empty())
        return;
    const int region = juce::jlimit(0, static_cast<int>(data->regions.size()) - 1, row);
    if (!processor.canAuditionPresets(false))
    {
        statusLabel.setText("Stop transport and release held notes to preview a sample.", juce::dontSendNotification);
        return;
    }
    processor.auditionInstrumentRegion(*data, region);
    const auto& zone = data->regions[static_cast<std::size_t>(region)];
    flashPreview(zone.root, zone.highVelocity, 1.0);
}

void Tembra3WavetableBrowser::auditionInstrument(int row)
{
    const auto* data = previewInstrument();
    if (data == nullptr || data->regions.empty())
        return;
    const auto& zone = data->regions[static_cast<std::size_t>(juce::jlimit(0, static_cast<int>(data->regions.size()) - 1, row))];
    const int velocity = juce::jlimit(1, 127, (zone.lowVelocity + zone.highVelocity) / 2);
    const bool played = canPlaySelectedThroughPatch() ? processor.auditionInstrumentPatch(zone.root, velocity)
                                                      : processor.auditionInstrumentNote(*previewBank, zone.root, velocity);
    if (!played)
    {
        statusLabel.setText("Stop transport and release held notes to audition the instrument.", juce::dontSendNotification);
        return;
    }
    flashPreview(zone.root, velocity, 1.0);
}

// ---- Sample list

int Tembra3WavetableBrowser::SampleRows::getNumRows()
{
    const auto* data = browser.previewInstrument();
    return data != nullptr ? static_cast<int>(data->regions.size()) : 0;
}

void Tembra3WavetableBrowser::SampleRows::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto* data = browser.previewInstrument();
    if (data == nullptr || row < 0 || row >= static_cast<int>(data->regions.size()))
        return;
    const auto& palette = libraryPalette(browser);
    const auto& zone = data->regions[static_cast<std::size_t>(row)];
    if (selected)
    {
        g.setColour(palette.accent.withAlpha(0.2f));
        g.fillRect(0, 0, width, height);
    }
    using tembra::ui::instrumentMap::noteName;
    juce::String name = row < static_cast<int>(data->regionNames.size()) ? juce::String(data->regionNames[static_cast<std::size_t>(row)])
                                                                         : juce::String();
    if (name.isEmpty())
        name = "Sample " + juce::String(row + 1);
    const auto text = name + "   ROOT " + noteName(zone.root) + "   KEYS " + noteName(zone.lowKey) + "-" + noteName(zone.highKey)
                      + "   VEL " + juce::String(zone.lowVelocity) + "-" + juce::String(zone.highVelocity);
    g.setColour(selected ? palette.text : palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f, false));
    tembra::ui::typography::drawFittedText(g, text, { 8, 0, std::max(width - 16, 0), height },
                                           juce::Justification::centredLeft, 1, 0.72f);
}

void Tembra3WavetableBrowser::SampleRows::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    browser.auditionRegion(row);
}

void Tembra3WavetableBrowser::SampleRows::selectedRowsChanged(int lastRowSelected)
{
    browser.repaint(browser.mapArea);
    if (browser.rowAuditionGuard || lastRowSelected < 0 || !browser.processor.isInstrumentAutoPlayEnabled())
        return;
    browser.pendingAutoPlay = true;
    browser.pendingRow = lastRowSelected;
    browser.triggerAsyncUpdate();
}

// ---- Small dialogs and the speaker button

void tembra::ui::askForInstrumentGroup(juce::Component& parent, std::function<void(juce::String)> done)
{
    auto* window = new juce::AlertWindow("New instrument group", "Enter a name for the new group.",
                                         juce::MessageBoxIconType::NoIcon, &parent);
    window->addTextEditor("name", {}, "Group name");
    window->addButton("CREATE", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("CANCEL", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    window->enterModalState(true, juce::ModalCallbackFunction::create([window, done = std::move(done)](int result) {
                                if (result == 1 && done)
                                    done(window->getTextEditorContents("name"));
                            }),
                            true);
}

Tembra3AuditionButton::Tembra3AuditionButton(bool isReplay) : replay(isReplay)
{
    if (!replay)
        setClickingTogglesState(true);
}

void Tembra3AuditionButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto& palette = libraryPalette(*this);
    const auto box = getLocalBounds().toFloat().reduced(1.5f);
    g.setColour(palette.well.withAlpha(down ? 0.9f : 0.7f));
    g.fillRoundedRectangle(box, 5.0f);
    g.setColour((highlighted ? palette.accent : palette.outline).withAlpha(isEnabled() ? 0.9f : 0.4f));
    g.drawRoundedRectangle(box, 5.0f, 1.0f);

    const bool on = replay || getToggleState();
    const auto ink = (on ? palette.accent : palette.textMuted).withMultipliedAlpha(isEnabled() ? 1.0f : 0.45f);
    const float s = std::min(box.getWidth(), box.getHeight()) * 0.5f;
    const auto c = box.getCentre().translated(replay ? -s * 0.2f : -s * 0.35f, 0.0f);
    juce::Path speaker;
    speaker.startNewSubPath(c.x - s * 0.45f, c.y - s * 0.2f);
    speaker.lineTo(c.x - s * 0.15f, c.y - s * 0.2f);
    speaker.lineTo(c.x + s * 0.2f, c.y - s * 0.5f);
    speaker.lineTo(c.x + s * 0.2f, c.y + s * 0.5f);
    speaker.lineTo(c.x - s * 0.15f, c.y + s * 0.2f);
    speaker.lineTo(c.x - s * 0.45f, c.y + s * 0.2f);
    speaker.closeSubPath();
    g.setColour(ink);
    g.fillPath(speaker);
    if (replay)
    {
        juce::Path arrow;
        arrow.addCentredArc(c.x + s * 0.5f, c.y, s * 0.35f, s * 0.35f, 0.0f, 0.4f, 5.2f, true);
        g.strokePath(arrow, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else if (on)
    {
        juce::Path waves;
        waves.addCentredArc(c.x + s * 0.3f, c.y, s * 0.35f, s * 0.45f, 0.0f, 0.5f, 2.64f, true);
        waves.addCentredArc(c.x + s * 0.3f, c.y, s * 0.65f, s * 0.75f, 0.0f, 0.5f, 2.64f, true);
        g.strokePath(waves, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
        g.drawLine(c.x + s * 0.45f, c.y - s * 0.45f, c.x + s * 1.05f, c.y + s * 0.45f, 1.6f);
}
