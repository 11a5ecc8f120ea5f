// The preset browser's audition strip and its PRESET GENERATOR page in the
// editor: what they ask of the editor (clock, visibility, visual quality,
// status line, save form), their timer work and their end when the browser
// closes.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/presets/Tembra3PresetAuditionControls.h"
#include "ui/presets/Tembra3PresetGeneratorPanel.h"
#include "ui/foundation/ShowingCheck.h"

// Joins the browser drawer, the audition strip and the generator page through callbacks, then
// gives the editor the calls that tick and end them. The drawer reaches the strip and the page
// through the owner's functions, and the page reports back through its own. These functions look
// up both objects only when called, so some are set before the page exists, but none that uses the
// page may run until setup is done. Closing and the timer calls use both objects unchecked, so
// setup must come first there too.
void Tembra3AudioProcessorEditor::setupPresetAuditionAndGenerator(Tembra3PresetBrowserDrawer::Owner& owner)
{
    Tembra3PresetAuditionControls::Host host;
    host.now = [this] { return clock(); };
    host.browserShowing = [this] { return editorShowing() && presetBrowserDrawer.isVisible(); };
    host.parkedShowing = [this] { return editorShowing() && presetBrowserParked; };
    host.visualQuality = [this] { return visualQuality; };
    presetAudition = std::make_unique<Tembra3PresetAuditionControls>(processor, presetBrowserDrawer, std::move(host));

    owner.stopAudition = [this](const juce::String& message) { presetAudition->stopPresetAudition(message); };
    owner.auditionBusy = [this] { return presetAudition->isBusy(); };
    owner.enableAudition = [this](bool enabled) {
        for (auto* button : std::initializer_list<juce::Button*> { &presetAudition->play, &presetAudition->autoPlay,
                                                                   &presetAudition->autoNext })
            button->setEnabled(enabled);
    };
    owner.queueAudition = [this] { presetAudition->queuePresetAudition(); };
    owner.shouldAutoAudition = [this] { return presetAudition->shouldAutoAudition(); };
    // The page covers the whole drawer, docked or not, and gets its bounds even while hidden, so
    // opening it needs no layout.
    owner.layoutExtras = [this](bool docked) {
        presetAudition->layout(docked);
        presetGenerator->setBounds(presetBrowserDrawer.getLocalBounds());
    };

    presetGenerator = std::make_unique<Tembra3PresetGeneratorPanel>(processor);
    auto& page = *presetGenerator;
    page.setClock([this] { return clock(); });
    // A headless editor has no window on screen, so the page is given this editor as the root up
    // to which visibility counts.
    page.setHeadlessRoot(headlessShowing ? this : nullptr);
    // The strip is stopped first so that a browser audition does not play on under the page. Focus
    // moves only when the button really shows, as JUCE asserts on a focus grab by a hidden
    // component.
    owner.openGenerator = [this] {
        presetAudition->stopPresetAudition({});
        presetGenerator->setVisible(true);
        presetGenerator->toFront(false);
        if (tembra::ui::showing(presetGenerator->generateButton))
            presetGenerator->generateButton.grabKeyboardFocus();
    };
    // Stops the page's phrase before hiding it and hands focus back to the button that opens the
    // page.
    page.onBack = [this] {
        presetGenerator->stopAudition();
        presetGenerator->setVisible(false);
        if (tembra::ui::showing(presetBrowserDrawer.generator))
            presetBrowserDrawer.generator.grabKeyboardFocus();
    };
    page.onVariationLoaded = [this] {
        updatePresetStatus(false);
        presetBrowserDrawer.refreshPresetBrowserView(false);
        repaint();
    };
    page.onClose = [this] { openPresetBrowser(false); };
    // The texts are written after the drawer is opened, so the patch's name and summary are the
    // last values set. Selecting the name lets typing replace it at once.
    page.onSaveRequested = [this](const tembra::preset::generator::Patch& patch) {
        openPresetDrawer(true);
        presetSaveDrawer.name.setText(patch.name, false);
        presetSaveDrawer.description.setText(patch.summary, false);
        presetSaveDrawer.name.selectAll();
    };
}

// Goes further than the page's back action: auto play is switched off as well, so it does not
// carry over to the next time the browser opens.
void Tembra3AudioProcessorEditor::closePresetAuditions()
{
    presetAudition->stopPresetAudition({});
    presetAudition->autoPlay.setToggleState(false, juce::dontSendNotification);
    presetGenerator->stopAudition();
    presetGenerator->setVisible(false);
}

void Tembra3AudioProcessorEditor::updatePresetAuditions(double nowMs)
{
    presetAudition->updatePresetAudition(nowMs);
    presetGenerator->updateAudition(nowMs);
}

void Tembra3AudioProcessorEditor::advancePresetGeneratorArtwork(double nowMs, const tembra::VisualTelemetry& frame)
{
    // The level follows the engine only while the page's own phrase plays.
    const bool live = presetGenerator->isAuditioning() && tick.telemetryLive;
    // Without a live phrase the artwork still advances, at level 0, so other sound from the engine
    // does not move it.
    presetGenerator->artwork.advance(nowMs, visualQuality, live ? frame.outputPeak : 0.0f);
}
