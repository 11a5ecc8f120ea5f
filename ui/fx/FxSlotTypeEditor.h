// The FX RACK page's type editor for the selected slot: what its MODE choice,
// three OPTION choices, sixteen dials, view buttons and mix-law choice show
// and which of the slot's host parameters each edits, by effect type, mode,
// circuit and view (MAIN, DETAIL, TONE); how dial values read as text; which
// modulation destination lies under each dial; and which controls are in use
// (tempo sync, circuits, per-mode availability), the others dimmed.
//
// A pass is cheap: it rebinds only when the slot, its type, its layout key
// (mode and circuit switches) or the view changed. Message thread; owned by
// the FX page shell.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/modulation/Tembra3ModulationTargetOverlay.h"
#include "ui/pages/FxPage.h"

#include <array>
#include <memory>
#include <vector>

class Tembra3AudioProcessor;
class Tembra3AudioProcessorEditor;

namespace tembra::ui::fx
{
class FxSlotTypeEditor
{
public:
    FxSlotTypeEditor(Tembra3AudioProcessorEditor& editor, Tembra3AudioProcessor& processor, pages::FxPage& page);
    ~FxSlotTypeEditor();

    // One pass for the selected slot (it must be occupied).
    void bindFxSlotTypeEditor();
    // No occupied slot is selected: every binding goes and the next pass rebinds.
    void release();
    // Enables and dims the controls of the selected slot's editor.
    void updateFxSyncControls();

    // Layout key of the last binding (-1: none); setting -1 makes the next pass rebind.
    int boundLayoutKey() const noexcept { return fxBoundLayoutKey; }
    void invalidateLayoutKey() noexcept { fxBoundLayoutKey = -1; }
    // How many rebinds ran (a pass that changed nothing runs none).
    int rebindCount() const noexcept { return rebinds; }
    // The modulation targets over the sixteen dials ("bankControl" = dial
    // index), owned by the editor's target registry; retargeted on each rebind.
    void adoptDialOverlays(std::vector<Tembra3ModulationTargetOverlay*> dialOverlays);
    const std::vector<Tembra3ModulationTargetOverlay*>& dialOverlays() const noexcept { return overlayList; }

    // The slot's circuit and view state as a pass reads it.
    struct Facts
    {
        int slot = 0, type = 0, mode = -1;
        juce::String prefix, id;
        bool tank = false, level = false, bands = false, peak = false, stack = false, drive = false, fiveBand = false,
             shimmer = false;
        int layoutKey = 0;
    };
    Facts readFacts() const;
    // Dials the type binds in the current view.
    int dialCount(const Facts& facts) const;

private:
    void correctView(const Facts& facts, bool& hasDetail, bool& hasTone);
    void rebind(const Facts& facts);
    void bindCharacterUnit(const Facts& facts);
    void bindExpandedType(const Facts& facts);
    void bindDials(const Facts& facts);
    void bindShimmerTooltips(const Facts& facts);
    void retargetOverlays(const Facts& facts);
    void updateVisibility(const Facts& facts);

    void setUpChoice(int k, const juce::String& caption, const juce::StringArray& items, const juce::String& tooltip);
    void bindChoice(int k, const juce::String& parameterId);
    void bindDial(int k, const juce::String& caption, const juce::String& unit, const juce::String& parameterId);
    bool rawOn(const juce::String& id) const;

    Tembra3AudioProcessorEditor& editor;
    Tembra3AudioProcessor& processor;
    pages::FxPage& page;

    int fxBoundSlot = -1, fxBoundType = -1, fxBoundLayoutKey = -1;
    bool fxBoundShowDetail = false, fxBoundShowTone = false;
    int rebinds = 0;

    std::unique_ptr<ParameterComboAttachment> modeAttachment;
    std::unique_ptr<IdMappedComboAttachment> coreModeAttachment;
    std::unique_ptr<ParameterComboAttachment> mixLawAttachment;
    std::array<std::unique_ptr<ParameterComboAttachment>, 3> optionAttachments;
    std::array<std::unique_ptr<ParameterSliderAttachment>, 16> dialAttachments;
    std::vector<Tembra3ModulationTargetOverlay*> overlayList;
};
} // namespace tembra::ui::fx
