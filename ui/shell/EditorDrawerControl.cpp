// The header's three drawers (preset save and manage, preset browser, compare
// with random / mutate): opening one closes the other two, a page change
// closes all three but a parked browser; and SAVE PRESET with its status.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"

namespace
{
// Maximum lengths in characters of the save drawer's text fields.
constexpr int nameLength = 64, authorLength = 64, bankLength = 48, characterLength = 48, genreLength = 48,
              tagsLength = 192, descriptionLength = 768;
} // namespace

void Tembra3AudioProcessorEditor::setupDrawerCallbacks()
{
    auto& d = presetSaveDrawer;
    d.name.setInputRestrictions(nameLength);
    d.author.setInputRestrictions(authorLength);
    d.bank.setInputRestrictions(bankLength);
    d.character.setInputRestrictions(characterLength);
    d.genre.setInputRestrictions(genreLength);
    d.tags.setInputRestrictions(tagsLength);
    d.description.setInputRestrictions(descriptionLength);
    d.description.setMultiLine(true, true);
    d.description.setReturnKeyStartsNewLine(true);
    d.description.setScrollbarsShown(true);
    for (auto* slider : { &d.brightness, &d.motion, &d.cpu })
    {
        slider->setRange(0.0, 100.0, 1.0);
        slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, 42, 24);
        slider->setValue(50.0, juce::dontSendNotification);
    }
    d.locateMissing.setTooltip("Locate the first missing user wavetable and restore it under the dependency ID expected "
                               "by the preset.");
    d.relinkFolder.setTooltip("Scan a moved library folder recursively and repair exact filename matches for all "
                              "missing wavetable dependencies.");
    d.duplicate.setTooltip("Duplicate the selected v2 user preset without changing the loaded sound.");
    d.save.setTooltip("Save sound + metadata, or update metadata when managing an existing user preset.");

    saveButton.onClick = [this] {
        forgetManagedPreset();
        openPresetDrawer(!presetSaveDrawer.isVisible());
    };
    d.close.onClick = [this] {
        presetSaveDrawer.setVisible(false);
        forgetManagedPreset();
    };
    d.save.onClick = [this] { savePresetFromDrawer(); };
    presetButton.onClick = browseButton.onClick = [this] { openPresetBrowser(!presetBrowserDrawer.isVisible()); };
    compareButton.setTitle("Compare A and B");
    compareButton.onClick = [this] { openCreativePresetDrawer(!compareDrawer.isVisible()); };
}

void Tembra3AudioProcessorEditor::forgetManagedPreset()
{
    managedPresetId.clear();
    managingUserPreset = false;
}

void Tembra3AudioProcessorEditor::openPresetDrawer(bool open)
{
    if (!open)
    {
        presetSaveDrawer.setVisible(false);
        forgetManagedPreset();
        updatePresetStatus(false);
        return;
    }
    openPresetBrowser(false);
    openCreativePresetDrawer(false);

    auto& manager = processor.getPresetManager();
    const auto* entry = managingUserPreset ? manager.findEntryById(managedPresetId) : nullptr;
    auto& d = presetSaveDrawer;
    if (entry != nullptr)
    {
        d.name.setText(entry->name, false);
        d.author.setText(entry->author, false);
        d.bank.setText(entry->bank, false);
        d.character.setText(entry->character, false);
        d.genre.setText(entry->genre, false);
        d.tags.setText(entry->tags, false);
        d.description.setText(entry->description, false);
        d.brightness.setValue(entry->brightness, juce::dontSendNotification);
        d.motion.setValue(entry->motion, juce::dontSendNotification);
        d.cpu.setValue(entry->cpu, juce::dontSendNotification);
        d.mpe.setToggleState(entry->mpe, juce::dontSendNotification);
    }
    presetSaveDrawer.setVisible(true);
    presetSaveDrawer.toFront(false);
    if (d.name.isShowing())
        d.name.grabKeyboardFocus();
    d.name.selectAll();
    updatePresetStatus(false); // DELETE follows the managed preset now
}

void Tembra3AudioProcessorEditor::manageUserPreset(const juce::String& presetId)
{
    managedPresetId = presetId;
    managingUserPreset = true;
    openPresetDrawer(true);
}

void Tembra3AudioProcessorEditor::openPresetBrowser(bool open)
{
    auto& browser = presetBrowserDrawer;
    if (!open)
    {
        if (browser.isVisible() || presetBrowserParked)
            browser.rememberPresetBrowser();
        presetBrowserParked = false;
        processor.getPresetAudition().cancel();
        browser.setVisible(false);
        return;
    }
    presetSaveDrawer.setVisible(false);
    forgetManagedPreset();
    openCreativePresetDrawer(false);
    if (presetBrowserParked)
    {
        // Shown again as it was: no rescan, no restore.
        presetBrowserParked = false;
        browser.setVisible(true);
    }
    else
    {
        refreshPresetBrowser(false);
        processor.getWavetableLibrary().refresh();
        browser.setVisible(true);
        browser.restorePresetBrowser();
    }
    browser.toFront(false);
    if (browser.search.isShowing())
        browser.search.grabKeyboardFocus();
}

void Tembra3AudioProcessorEditor::parkPresetBrowser()
{
    // Hidden while its browsing state and audition stay alive.
    presetBrowserDrawer.setVisible(false);
    presetBrowserParked = true;
}

void Tembra3AudioProcessorEditor::openCreativePresetDrawer(bool open)
{
    compareButton.setToggleState(open, juce::dontSendNotification);
    if (!open)
    {
        compareDrawer.setVisible(false);
        return;
    }
    presetSaveDrawer.setVisible(false);
    forgetManagedPreset();
    openPresetBrowser(false);
    compareDrawer.setVisible(true);
    compareDrawer.toFront(false);
}

void Tembra3AudioProcessorEditor::closeDrawersForPageChange()
{
    presetSaveDrawer.setVisible(false);
    forgetManagedPreset();
    if (!presetBrowserParked)
        openPresetBrowser(false);
    openCreativePresetDrawer(false);
}

void Tembra3AudioProcessorEditor::savePresetFromDrawer()
{
    auto& manager = processor.getPresetManager();
    const auto& d = presetSaveDrawer;
    Tembra3PresetManager::Entry entry;
    entry.name = d.name.getText().trim();
    entry.category = d.type.getText();
    entry.author = d.author.getText().trim();
    entry.bank = d.bank.getText().trim();
    entry.character = d.character.getText().trim();
    entry.genre = d.genre.getText().trim();
    entry.tags = d.tags.getText().trim();
    entry.description = d.description.getText();
    entry.brightness = juce::roundToInt(d.brightness.getValue());
    entry.motion = juce::roundToInt(d.motion.getValue());
    entry.cpu = juce::roundToInt(d.cpu.getValue());
    entry.mpe = d.mpe.getToggleState();

    bool ok = false;
    if (managingUserPreset && managedPresetId.isNotEmpty())
    {
        // Only an existing, current-format user preset has metadata to update.
        const auto* existing = manager.findEntryById(managedPresetId);
        ok = existing != nullptr && existing->source == Tembra3PresetManager::Source::User && !existing->legacy
             && manager.updateUserPresetMetadata(managedPresetId, entry);
        if (!ok && (existing == nullptr || existing->source != Tembra3PresetManager::Source::User || existing->legacy))
            manager.statusText = "Only an existing user preset in the current format can be updated.";
    }
    else
    {
        ok = manager.saveUserPreset(entry);
    }

    if (ok)
    {
        presetSaveDrawer.setVisible(false);
        forgetManagedPreset();
    }
    showActionStatus(manager.statusText, !ok);
}
