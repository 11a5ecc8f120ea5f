// The header's service panels: performance options (DSP / VOICES),
// diagnostics, MIDI XY and FILTER ROUTING, built hidden and shown over the
// pages.
#include "ui/PluginEditor.h"

#include "ui/dialogs/Tembra3DiagnosticsPanel.h"
#include "ui/dialogs/Tembra3PerformanceOptionsPanel.h"
#include "ui/routing/FilterRoutingDialog.h"
#include "ui/routing/Tembra3FilterRoutingPanel.h"
#include "ui/shell/EditorCanvas.h"
#include "ui/vector/Tembra3MidiXYPanel.h"

namespace
{
// The flag is read again after the flip, so the panel is raised just when it has become visible.
// Passing true to toFront also asks for keyboard focus, which a panel being hidden must not take.
void toggleToFront(juce::Component& panel)
{
    panel.setVisible(!panel.isVisible());
    if (panel.isVisible())
        panel.toFront(true);
}
} // namespace

void Tembra3AudioProcessorEditor::setupServicePanels()
{
    // These three are owned by members and added with addChildComponent, which leaves them hidden
    // until a toggle shows them.
    performanceOptions = std::make_unique<Tembra3PerformanceOptionsPanel>(processor);
    diagnosticsPanel = std::make_unique<Tembra3DiagnosticsPanel>(processor);
    midiXYPanel = std::make_unique<Tembra3MidiXYPanel>(processor);
    addChildComponent(*performanceOptions);
    addChildComponent(*diagnosticsPanel);
    addChildComponent(*midiXYPanel);
    // Owned by this editor as a child: its destructor deletes it.
    addChildComponent(std::make_unique<Tembra3FilterRoutingPanel>(processor).release());
    // Fresh values are loaded before the panel appears, so it never opens with old ones. The
    // refresh also runs on the click that hides it.
    performanceButton.onClick = [this] {
        performanceOptions->refresh();
        toggleToFront(*performanceOptions);
    };
}

void Tembra3AudioProcessorEditor::showMidiXYPanel()
{
    midiXYPanel->refresh();
    toggleToFront(*midiXYPanel);
}

void Tembra3AudioProcessorEditor::hideServicePanels()
{
    // Null entries are skipped, so this can run before the panels are built or when there are no
    // update parts.
    for (juce::Component* panel : std::initializer_list<juce::Component*> {
             performanceOptions.get(), updateParts != nullptr ? &updateParts->getPanel() : nullptr, midiXYPanel.get() })
        if (panel != nullptr)
            panel->setVisible(false);
}

void Tembra3AudioProcessorEditor::layoutServicePanels()
{
    namespace canvas = tembra::ui::canvas;
    // All three member panels are made together in setupServicePanels(), so this one check stands
    // for them when a layout comes earlier.
    if (performanceOptions == nullptr)
        return;
    performanceOptions->setBounds(canvas::overlays[static_cast<size_t>(canvas::Overlay::performanceOptions)]);
    diagnosticsPanel->setBounds(canvas::overlays[static_cast<size_t>(canvas::Overlay::diagnostics)]);
    midiXYPanel->setBounds(canvas::overlays[static_cast<size_t>(canvas::Overlay::midiXY)]);
    // No member points to this panel, since its ownership was released to the child list; it has
    // to be looked up among the editor's components.
    if (auto* filterRouting = tembra::ui::routing::findFilterRoutingDialog(*this))
        filterRouting->setBounds(canvas::overlays[static_cast<size_t>(canvas::Overlay::filterRouting)]);
}
