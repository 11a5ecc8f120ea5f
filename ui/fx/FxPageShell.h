// The FX RACK page's behaviour: the refresh that mirrors the processor's rack
// on the page (rows in rack order, power, branch, names, summary, status line,
// enablement), slot selection, drag reorder, the power and branch edits, the
// ADD EFFECT / ADD PRESET / REPLACE menus with their results, the routing
// choice and the slot commands. The page owns no rack state: it reads the
// rack model and changes it only through the processor's operations.
// Message thread; owned by the editor, which it outlives never.
#pragma once

#include "engine/fxrack/FxRackTelemetry.h"
#include "ui/foundation/ParameterAttachments.h"
#include "ui/pages/FxPage.h"
#include "ui/tiles/Tembra3ModuleVisual.h"

#include <functional>
#include <memory>
#include <vector>

class Tembra3AudioProcessor;
class Tembra3AudioProcessorEditor;

namespace tembra::ui::fx
{
class FxSlotTypeEditor;
class FxPerformancePanel;
class Tembra3FxTelemetryPanel;

class FxPageShell
{
public:
    using Clock = std::function<double()>;

    FxPageShell(Tembra3AudioProcessorEditor& editor, Tembra3AudioProcessor& processor, pages::FxPage& page, Clock clock);
    ~FxPageShell();

    void updateFxRackUi();
    // SIGNAL FLOW: opens the rack's flow diagram in a pop-over, or closes it.
    void toggleSignalFlow();
    Tembra3ModuleVisual* signalFlowDiagram() const { return signalFlowVisual.getComponent(); }
    void selectFxSlot(int slot);
    // Another page (HOME's FX summary) opens a slot: selected, then the FX RACK page shown.
    void openSlot(int slot);
    void showFxTransientStatus(const juce::String& text, bool isError);
    void moveFxSlotToActiveIndex(int slot, int activeIndex);
    // A row's drop: `from` lands before (or after) `to`.
    void moveRow(int fromSlot, int toSlot, bool after);
    void togglePower(int slot);
    void changeBranch(int slot);
    void changeRouting();

    // The menus, built as they open, and what their results do.
    juce::PopupMenu addMenu(bool presets) const;
    juce::PopupMenu replaceMenu(int slot) const;
    void showFxAddEffectMenu(bool presets);
    void showFxReplaceMenu(int slot);
    void applyAddResult(bool presets, int result);
    void applyReplaceResult(int slot, int result);

    int selectedSlot() const noexcept { return page.selectedSlot; }
    // The status line's text and whether it shows a transient message in the error colour.
    juce::String statusLineText() const { return page.editorTitle.getText(); }
    bool statusIsError() const noexcept { return fxStatusIsError; }
    const juce::String& layoutSignature() const noexcept { return fxLayoutSignature; }
    // The selected slot's type editor (MODE, OPTION choices, dials, views).
    FxSlotTypeEditor& getTypeEditor() noexcept { return *typeEditor; }

    // The impulse controls of a convolution slot: the impulse menu (its IDs
    // in item order come back through `ids`) and its result, IMPORT IR and its
    // chosen file, PEAK IR SCALING and the DESIGN pop-over.
    juce::PopupMenu impulseMenu(int slot, juce::StringArray& ids) const;
    void showImpulseMenu();
    void applyImpulseResult(int slot, const juce::StringArray& ids, int result);
    void importImpulse();
    void applyImportedImpulse(int slot, const juce::File& file);
    void togglePeakScaling();
    void openImpulseDesigner();
    // The performance panel picked another circuit: the type editor rebinds.
    void circuitChanged();
    // The editor's visual tick: the performance panel's level follower.
    void updateSignal(bool live, int visualQuality, double nowMs);

    // The live rack's meters for the telemetry box and the panel's light;
    // without a source they read silence.
    std::function<FxRackTelemetry()> fxTelemetrySource;

    FxPerformancePanel* performancePanel() const;
    Tembra3FxTelemetryPanel* telemetryPanel() const;

private:
    void build();
    void bindKnobs();
    void runSlotCommand(int command);
    int activeIndexOf(int slot) const;
    juce::String upperName(int slot) const;
    void flushState();
    void refreshAndLayout();

    Tembra3AudioProcessorEditor& editor;
    Tembra3AudioProcessor& processor;
    pages::FxPage& page;
    Clock clock;

    juce::String fxStatusText;
    double fxStatusUntilMs = 0.0;
    bool fxStatusIsError = false;
    juce::String fxLayoutSignature;
    std::vector<std::unique_ptr<ParameterSliderAttachment>> attachments;
    std::unique_ptr<FxSlotTypeEditor> typeEditor;
    juce::Component::SafePointer<Tembra3ModuleVisual> signalFlowVisual;
    juce::Component::SafePointer<juce::CallOutBox> signalFlowCallout;
    std::unique_ptr<juce::FileChooser> fxImpulseChooser;
};
} // namespace tembra::ui::fx
