// The preset browser drawer in the editor: what it asks of the editor (status
// flash, the other drawers, the toolbar's "<" and ">"), and the toolbar's
// hidden preset list, one item per entry under FACTORY and USER headings.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/presets/Tembra3PresetAuditionControls.h"
#include "ui/presets/Tembra3PresetGeneratorPanel.h"

// Fills the drawer's Owner with callbacks into this editor, then builds the drawer in a fixed
// order. The owner goes to setupPresetAuditionAndGenerator while it is still filled, because
// attach takes it by move and the local copy must not be used afterwards. presetAudition and
// presetGenerator are dereferenced after that setup call.
void Tembra3AudioProcessorEditor::setupPresetBrowserDrawer()
{
    Tembra3PresetBrowserDrawer::Owner owner;
    owner.showActionStatus = [this](const juce::String& text, bool failed) { showActionStatus(text, failed); };
    // Copies the loaded name and category into the save drawer without change notifications, then
    // moves the hidden list's selection to match.
    owner.presetLoaded = [this] {
        const auto& manager = processor.getPresetManager();
        presetSaveDrawer.name.setText(manager.currentName, false);
        presetSaveDrawer.type.setText(manager.currentCategory, juce::dontSendNotification);
        selectCurrentPresetInBrowser();
    };
    owner.openBrowser = [this](bool open) { openPresetBrowser(open); };
    owner.park = [this] { parkPresetBrowser(); };
    owner.manageUserPreset = [this](const juce::String& id) { manageUserPreset(id); };
    owner.importPack = [this] { importPortablePreset(); };
    owner.exportPack = [this] { exportPortablePreset(); };
    owner.layoutChanged = [this] { resized(); };
    owner.repaintEditor = [this] { repaint(); };
    // The drawer's refreshPresetBrowserView calls this with enabled set when at least one row is
    // shown, so "<" and ">" go dead on an empty result.
    owner.stepButtons = [this](bool enabled, const juce::String& tooltip) {
        for (auto* button : { &previousPresetButton, &nextPresetButton })
        {
            button->setEnabled(enabled);
            button->setTooltip(tooltip);
        }
    };
    setupPresetAuditionAndGenerator(owner);
    addChildComponent(presetBrowserDrawer);
    presetBrowserDrawer.attach(std::move(owner));
    presetAudition->setupPresetAudition();
    presetBrowserDrawer.addChildComponent(*presetGenerator);
    presetBrowserDrawer.layoutPresetBrowser();
}

// Rescans the library and refills presetList and presetListIds together, so item index i and
// presetListIds[i] name the same preset. loadPresetFromBrowser and selectCurrentPresetInBrowser
// rely on that pairing. A heading is added when the first entry of its kind is met.
void Tembra3AudioProcessorEditor::refreshPresetBrowser(bool refreshView)
{
    auto& manager = processor.getPresetManager();
    manager.refresh();
    presetListIds.clear();
    presetList.clear(juce::dontSendNotification);
    bool factorySeen = false, userSeen = false;
    for (size_t i = 0; i < manager.entries.size(); ++i)
    {
        const auto& entry = manager.entries[i];
        const bool factory = entry.source == Tembra3PresetManager::Source::Factory;
        if (factory && !factorySeen)
        {
            presetList.addSectionHeading("FACTORY");
            factorySeen = true;
        }
        else if (!factory && !userSeen)
        {
            presetList.addSeparator();
            presetList.addSectionHeading("USER");
            userSeen = true;
        }
        auto text = entry.category + "  /  " + entry.name;
        if (entry.legacy)
            text << "  [LEGACY v1]";
        // ComboBox reserves ID 0 for "nothing selected", so entry 0 gets ID 1. Headings and
        // separators have no item index and do not shift the pairing with presetListIds.
        presetList.addItem(text, static_cast<int>(i) + 1);
        presetListIds.push_back(entry.id);
    }
    // The drawer's rows store indices into manager.entries, so they are rebuilt after the rescan.
    // The filter choices come first because the view reads them.
    if (refreshView && presetBrowserDrawer.isAttached())
    {
        presetBrowserDrawer.rebuildPresetBrowserFilters();
        presetBrowserDrawer.refreshPresetBrowserView(false);
    }
}

void Tembra3AudioProcessorEditor::loadPresetFromBrowser()
{
    auto& manager = processor.getPresetManager();
    const int index = presetList.getSelectedItemIndex();
    // With no selection the index is -1, and the range test stops the load before presetListIds is
    // read. A failed load leaves the save drawer's texts as they were, while the status and header
    // are still redrawn below.
    if (index >= 0 && index < static_cast<int>(presetListIds.size())
        && manager.loadPresetById(presetListIds[static_cast<size_t>(index)]))
    {
        presetSaveDrawer.name.setText(manager.currentName, false);
        presetSaveDrawer.type.setText(manager.currentCategory, juce::dontSendNotification);
    }
    if (presetBrowserDrawer.isAttached())
        presetBrowserDrawer.refreshPresetBrowserView(false);
    updatePresetStatus(false);
    repaint(); // the header draws the loaded name
}

// Looks for the current preset by ID first, then by name and source, and clears the selection if
// neither matches. No notification is sent, so selecting here does not load anything.
void Tembra3AudioProcessorEditor::selectCurrentPresetInBrowser()
{
    const auto& manager = processor.getPresetManager();
    // The entry of item i (the list is filled in entry order).
    const auto entryOf = [&](size_t i) -> const Tembra3PresetManager::Entry* {
        // The direct lookup holds while the entries still line up with the list. If they have
        // changed since it was filled, the ID is searched for instead, and null means the preset
        // has gone.
        if (i < manager.entries.size() && manager.entries[i].id == presetListIds[i])
            return &manager.entries[i];
        return manager.findEntryById(presetListIds[i]);
    };
    if (manager.currentPresetId.isNotEmpty())
        for (size_t i = 0; i < presetListIds.size(); ++i)
            if (presetListIds[i] == manager.currentPresetId && entryOf(i) != nullptr)
            {
                presetList.setSelectedItemIndex(static_cast<int>(i), juce::dontSendNotification);
                return;
            }
    // Reached when the current preset has no ID or its ID is not listed. If several entries share
    // name and source, the first one wins.
    for (size_t i = 0; i < presetListIds.size(); ++i)
        if (const auto* entry = entryOf(i);
            entry != nullptr && entry->name == manager.currentName && entry->source == manager.currentSource)
        {
            presetList.setSelectedItemIndex(static_cast<int>(i), juce::dontSendNotification);
            return;
        }
    presetList.setSelectedId(0, juce::dontSendNotification);
}
