// The editor's side of the update dialogs: built hidden with the header
// chrome, opened from the "updates.open" button, refreshed by the page
// refresh.
#include "plugin/processor/PluginProcessor.h"
#include "ui/PluginEditor.h"
#include "ui/foundation/ShowingCheck.h"

// Has to run before refreshUpdateParts, which uses updateParts unchecked. The hooks give the
// update parts the sound state and the quit request without their knowing the processor or the
// application.
void Tembra3AudioProcessorEditor::setupUpdateParts()
{
    tembra::ui::updates::EditorUpdateParts::Hooks hooks;
    hooks.standalone = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    hooks.currentState = [this] {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        return state;
    };
    hooks.quitApplication = [] {
        // In a host there may be no JUCE application, so a null instance is skipped.
        if (auto* application = juce::JUCEApplicationBase::getInstance())
            application->systemRequestedQuit();
    };
    // Later compared with the nowMs of refreshUpdateParts, so both need the same time base in
    // milliseconds.
    hooks.openedMs = clock();
    updateParts = std::make_unique<tembra::ui::updates::EditorUpdateParts>(processor.getUpdateService(), std::move(hooks));
    updateParts->addTo(*this);
    updatesButton.onClick = [this] { updateParts->toggleUpdates(); };
}

void Tembra3AudioProcessorEditor::refreshUpdateParts(double nowMs)
{
    const bool drawerOpen = presetSaveDrawer.isVisible() || presetBrowserDrawer.isVisible() || compareDrawer.isVisible();
    updateParts->pageRefresh({ nowMs, tembra::ui::showing(*this), juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(), drawerOpen },
                             updatesButton);
}
