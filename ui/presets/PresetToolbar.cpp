// The header's preset toolbar ("<", ">", INIT, SAVE, UNDO, REDO) and the
// footer's preset status line. The line shows the preset manager's status
// text, or for 3 s the result of the last preset action (a flash); a newer
// manager text or any load, undo, redo or drawer action ends a flash early.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"

namespace
{
constexpr double actionStatusShownMs = 3000.0;

// The save drawer's TYPE choices, item IDs 1.. in this order.
constexpr const char* presetTypes[] = { "User",  "Bass",     "Lead",        "Pad",        "Keys", "Pluck",
                                        "Brass", "Sequence", "Performance", "Atmosphere", "FX" };

// A status text naming a loaded preset is shown as it is, never translated.
bool namesALoadedPreset(const juce::String& text)
{
    return text.startsWith("Factory / ") || text.startsWith("User / ") || text.startsWith("Project / ");
}
} // namespace

void Tembra3AudioProcessorEditor::setupPresetToolbar()
{
    previousPresetButton.setComponentID("preset.previous");
    nextPresetButton.setComponentID("preset.next");
    initButton.setComponentID("preset.init");
    saveButton.setComponentID("preset.save");
    for (auto* button : { &previousPresetButton, &nextPresetButton, &initButton, &saveButton })
        addAndMakeVisible(*button);
    addChildComponent(presetList);

    const auto& palette = lookAndFeel.getPalette();
    presetStatus.setJustificationType(juce::Justification::centredLeft);
    presetStatus.setColour(juce::Label::textColourId, palette.textSecondary);
    tembra::ui::i18n::setPlaceholder(presetSaveDrawer.name, "Preset name", palette.textMuted);

    auto& type = presetSaveDrawer.type;
    type.clear(juce::dontSendNotification);
    for (int i = 0; i < static_cast<int>(std::size(presetTypes)); ++i)
        type.addItem(presetTypes[i], i + 1);
    type.setSelectedId(1, juce::dontSendNotification);
    type.setEditableText(true); // any category may be typed
    type.setTextWhenNothingSelected("User");
    presetSaveDrawer.deletePreset.setComponentID("preset.delete");

    previousPresetButton.onClick = [this] { stepPreset(-1); };
    nextPresetButton.onClick = [this] { stepPreset(1); };
    presetList.onChange = [this] { loadPresetFromBrowser(); };
    presetList.getProperties().set("tembraLiteralText", true); // preset names; its section headers still translate
    initButton.onClick = [this] {
        processor.getPresetManager().loadInitPreset();
        presetSaveDrawer.name.setText("Init", false);
        presetSaveDrawer.type.setText("User", juce::dontSendNotification);
        refreshPresetBrowser(true);
        selectCurrentPresetInBrowser();
        updatePresetStatus(false);
    };
    // An empty history does nothing; a failed step skips the cache refresh.
    const auto stepHistory = [this](bool back) {
        auto& history = processor.getUndoManager();
        if (!(back ? history.canUndo() : history.canRedo()))
            return;
        if (back ? history.undo() : history.redo())
            processor.refreshSoundCachesAfterHistoryChange();
        updatePresetStatus(false);
    };
    undoButton.onClick = [stepHistory] { stepHistory(true); };
    redoButton.onClick = [stepHistory] { stepHistory(false); };

    refreshPresetBrowser(true);
    selectCurrentPresetInBrowser();
    updatePresetStatus(false);
    startTimerHz(8);
}

void Tembra3AudioProcessorEditor::stepPreset(int delta)
{
    presetBrowserDrawer.stepFilteredPreset(delta);
}

void Tembra3AudioProcessorEditor::updatePresetStatus(bool keepActionStatus)
{
    auto& manager = processor.getPresetManager();
    const auto& palette = lookAndFeel.getPalette();
    const auto previousText = presetStatus.getText();

    // A newer manager message replaces the flash.
    if (!keepActionStatus || manager.statusText != actionStatusManagerText)
        actionStatusUntilMs = 0.0;
    const bool flashing = clock() < actionStatusUntilMs;

    juce::String text;
    bool literal = false;
    juce::Colour colour;
    if (flashing)
    {
        text = actionStatusText;
        colour = actionStatusFailed ? palette.roleAccent3 : palette.accent;
    }
    else
    {
        text = manager.statusText;
        literal = namesALoadedPreset(text);
        colour = palette.textSecondary;
    }
    presetStatus.getProperties().set("tembraLiteralText", literal);
    presetStatus.setText(text, juce::dontSendNotification);
    presetStatus.setTooltip(text);
    presetStatus.setColour(juce::Label::textColourId, colour);
    if (text != previousText)
        repaint();

    // DELETE acts on the managed preset while the drawer manages one, else on the loaded one.
    const auto& subject = presetSaveDrawer.isVisible() && managingUserPreset ? managedPresetId : manager.currentPresetId;
    const auto* entry = manager.findEntryById(subject);
    presetSaveDrawer.deletePreset.setEnabled(entry != nullptr && entry->source == Tembra3PresetManager::Source::User
                                             && !entry->legacy);

    auto& history = processor.getUndoManager();
    undoButton.setEnabled(history.canUndo());
    redoButton.setEnabled(history.canRedo());
    undoButton.setTooltip(history.canUndo() ? "Undo: " + history.getUndoDescription() : juce::String("Nothing to undo"));
    redoButton.setTooltip(history.canRedo() ? "Redo: " + history.getRedoDescription() : juce::String("Nothing to redo"));
    refreshCreativePresetStatus();
}

void Tembra3AudioProcessorEditor::showActionStatus(const juce::String& text, bool failed)
{
    actionStatusText = text;
    actionStatusManagerText = processor.getPresetManager().statusText;
    actionStatusUntilMs = clock() + actionStatusShownMs;
    actionStatusFailed = failed;
    updatePresetStatus(true);
}

void Tembra3AudioProcessorEditor::showPresetMenu()
{
    openPresetBrowser(!presetBrowserDrawer.isVisible());
}

void Tembra3AudioProcessorEditor::openPresetManagerForId(juce::StringRef presetId)
{
    // Only a current-format user preset has a file whose metadata can be managed.
    const auto* entry = processor.getPresetManager().findEntryById(presetId);
    if (entry == nullptr || entry->source != Tembra3PresetManager::Source::User || entry->legacy)
        return;
    managedPresetId = entry->id;
    managingUserPreset = true;
    openPresetDrawer(true);
}
