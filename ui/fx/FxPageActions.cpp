// The FX page's impulse controls (impulse menu, IMPORT IR, PEAK IR SCALING,
// DESIGN), the performance panel's circuit change and its level feed.
// Results apply to the slot they were asked for, and the impulse menu's
// only while that slot is still selected.
#include "ui/fx/FxPageShell.h"

#include "engine/fxrack/FactoryImpulses.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/PluginEditor.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/ScriptedDialogs.h"
#include "ui/fx/FxPerformancePanel.h"
#include "ui/fx/FxSlotTypeEditor.h"
#include "ui/fx/Tembra3FxTelemetryPanel.h"
#include "ui/fx/Tembra3ImpulseDesignPanel.h"
#include "ui/foundation/ShowingCheck.h"

namespace tembra::ui::fx
{
namespace
{
// A user impulse ID is the file's digest (64 hex digits), a hyphen and its name.
juce::String userImpulseName(const juce::String& id)
{
    // The 64 digits and the hyphen fill indices 0 to 64, so the name starts at 65. An ID shorter
    // than that gives an empty name.
    return id.substring(65);
}
} // namespace

FxPerformancePanel* FxPageShell::performancePanel() const
{
    return dynamic_cast<FxPerformancePanel*>(page.performancePanel.get());
}

Tembra3FxTelemetryPanel* FxPageShell::telemetryPanel() const
{
    return dynamic_cast<Tembra3FxTelemetryPanel*>(page.telemetryPanel.get());
}

// Builds the menu and, in step with it, the list that gives its item IDs a meaning: item n stands
// for ids[n - 1]. The caller has to keep ids until the result arrives, because the menu itself
// returns just the number.
juce::PopupMenu FxPageShell::impulseMenu(int slot, juce::StringArray& ids) const
{
    const auto current = processor.getFxImpulseId(slot);
    ids.clear();
    juce::PopupMenu factory, user;
    for (const auto& impulse : factoryIr::responses)
    {
        // Adding the ID before asking for size() makes the first item 1. JUCE returns 0 for a
        // dismissed menu, so no impulse may use that number. User impulses carry on counting where
        // the factory ones stop.
        ids.add(impulse.id);
        factory.addItem(ids.size(), impulse.name, true, current == impulse.id);
    }
    for (const auto& id : processor.getUserFxImpulseIds())
    {
        ids.add(id);
        user.addItem(ids.size(), userImpulseName(id), true, current == id);
    }
    // The placeholder is disabled and has no entry in ids, so it does not shift the numbering.
    if (user.getNumItems() == 0)
        user.addItem(-1, "No imported impulse responses", false, false);
    juce::PopupMenu root;
    root.addSubMenu("Factory", factory);
    root.addSubMenu("User", user);
    return root;
}

void FxPageShell::showImpulseMenu()
{
    // The slot is fixed when the menu opens, since the selection can change before the answer
    // comes.
    const int slot = page.selectedSlot;
    juce::StringArray ids;
    auto menu = impulseMenu(slot, ids);
    juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(&editor);
    menu.setLookAndFeel(&page.impulseChooser.getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&page.impulseChooser),
                       [safe, slot, ids](int result) {
                           // The editor may have closed, or dropped its shell, by the time the
                           // menu answers. The shell is therefore looked up again through the safe
                           // pointer instead of being captured as this.
                           if (safe != nullptr && safe->getFxPageShell() != nullptr)
                               safe->getFxPageShell()->applyImpulseResult(slot, ids, result);
                       });
}

void FxPageShell::applyImpulseResult(int slot, const juce::StringArray& ids, int result)
{
    // Rejects a dismissed menu (0), a result past the list and a slot that is no longer selected.
    // With three IDs, results 1 to 3 pass and read ids[0] to ids[2].
    if (result <= 0 || page.selectedSlot != slot || result > ids.size())
        return;
    juce::String error;
    if (processor.selectFxImpulse(slot, ids[result - 1], error))
        updateFxRackUi();
    else
        showFxTransientStatus(error, false);
}

void FxPageShell::importImpulse()
{
    const int slot = page.selectedSlot;
    dialogs::FileRequest request;
    request.title = "Import an impulse response";
    request.patterns = "*.wav;*.flac;*.aif;*.aiff";
    juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(&editor);
    dialogs::chooseFile(fxImpulseChooser, request, [safe, slot](const juce::File& file) {
        if (safe != nullptr && safe->getFxPageShell() != nullptr)
            safe->getFxPageShell()->applyImportedImpulse(slot, file);
    });
}

void FxPageShell::applyImportedImpulse(int slot, const juce::File& file)
{
    // A default File has no path, so there is nothing to import and no error to show.
    if (file == juce::File())
        return;
    juce::String error;
    if (processor.importFxImpulse(slot, file, error))
        updateFxRackUi();
    else
        showFxTransientStatus(error, false);
}

void FxPageShell::togglePeakScaling()
{
    // The button toggles itself before onClick runs, so its state is already the new setting.
    processor.setFxImpulsePeakScaling(page.selectedSlot, page.peakIrScaling.getToggleState());
}

void FxPageShell::openImpulseDesigner()
{
    inspector::open(page.designIr, std::make_unique<Tembra3ImpulseDesignPanel>(processor, page.selectedSlot));
}

void FxPageShell::circuitChanged()
{
    juce::Component::SafePointer<Tembra3AudioProcessorEditor> safe(&editor);
    // Posted to the message queue so that the panel's own callback has returned before the
    // controls are bound and laid out again.
    juce::MessageManager::callAsync([safe] {
        if (safe == nullptr || safe->getFxPageShell() == nullptr)
            return;
        auto& slotEditor = safe->getFxPageShell()->getTypeEditor();
        slotEditor.invalidateLayoutKey();
        slotEditor.bindFxSlotTypeEditor();
        safe->resized();
    });
}

void FxPageShell::updateSignal(bool live, int visualQuality, double nowMs)
{
    auto* panel = performancePanel();
    if (panel == nullptr || !tembra::ui::showing(*panel))
        return;
    const int slot = page.selectedSlot;
    // Without a source the panel gets default telemetry, and the slot index is held within 0 to 15
    // before it is used.
    const auto telemetry = fxTelemetrySource ? fxTelemetrySource() : FxRackTelemetry {};
    panel->updateSignal(slot, telemetry.slots[static_cast<size_t>(juce::jlimit(0, 15, slot))], live, visualQuality, nowMs);
}
} // namespace tembra::ui::fx
