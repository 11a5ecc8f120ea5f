// FX RACK page controls and their layout: the chain column (routing, send /
// return levels, one row per active slot, add and clear) and the effect
// editor, whose grid follows the selected slot's type, the MAIN / DETAIL /
// TONE page and a few of the slot's circuit parameters.
#pragma once

#include "ui/fx/Tembra3FxSlotRow.h"
#include "ui/pages/PageKit.h"

#include <array>
#include <memory>
#include <utility>

class Tembra3AudioProcessor;

namespace tembra::ui::pages
{
// What the layout reads of the rack and the selected slot.
struct FxLayoutFacts
{
    int selectedSlot = 0;             // 0..15
    int selectedType = 0;             // effect type of the selected slot
    int routingMode = 0;              // 1 = parallel A / B
    std::vector<int> activeSlots;     // slot at each active position, in rack order
    bool modeExists = false;          // the selected slot has a "Mode" parameter
    int mode = 0;                     // its raw value truncated (0 when absent)
    float tankCircuit = 0.0f;         // type 14's tank switch
    float bandsCircuit = 0.0f;        // type 27's bands switch
    float mixerCircuit = 0.0f;        // type 17's mixer switch
    int accentRole = 0;               // the EFFECT EDITOR frame's accent role
};

FxLayoutFacts readFxLayoutFacts(Tembra3AudioProcessor& processor, int selectedSlot);

// The knob grid and choice row of an expanded type's editor (types 14 and up, not 32).
struct FxEditorGrid
{
    int knobCount = 0;
    int columns = 1;
    int columnWidth = 0;
    int rowPitch = 92;
    int knobHeight = 68;
    int choiceCount = 1; // 1, 3 or 4 choices in the row above the knobs
    bool wide = false;
};

FxEditorGrid fxEditorGrid(const FxLayoutFacts& facts, bool detail, bool tone);

struct FxPage
{
    static constexpr int slotCount = 16;

    // View state: the selected slot; DETAIL (detail only) and TONE (both) flags.
    int selectedSlot = 0;
    bool showDetail = false;
    bool showTone = false;

    ChoiceCell routing;
    KnobCell abMix, send, returnLevel, dry;
    juce::Label summary;
    juce::Viewport chainViewport;
    juce::Component chainContent;
    struct SlotRow
    {
        explicit SlotRow(int slot) : row(slot) {}
        Tembra3FxSlotRow row;
        juce::TextButton power { "ON" }, replace { "REPLACE" };
        juce::ComboBox branch;
    };
    template <size_t... slot>
    static std::array<SlotRow, slotCount> makeRows(std::index_sequence<slot...>)
    {
        return { SlotRow(static_cast<int>(slot))... };
    }
    std::array<SlotRow, slotCount> rows = makeRows(std::make_index_sequence<slotCount>());
    std::array<std::array<KnobCell, 3>, slotCount> slotKnobs; // WET IN, WET OUT, MIX per slot
    juce::TextButton addEffect { "+ ADD EFFECT" }, addPreset { "+ ADD PRESET" }, clearRack { "CLEAR RACK" };
    juce::Label editorTitle; // the page's status line
    juce::ComboBox mixLaw;
    juce::TextButton mainView { "MAIN" }, detailView { "DETAIL" }, toneView { "TONE" };
    std::array<ChoiceCell, 4> combos;
    std::array<KnobCell, 16> knobs;
    juce::TextButton importIr { "IMPORT IR" }, impulseChooser { "Choose an impulse response" },
        peakIrScaling { "PEAK IR SCALING" }, designIr { "DESIGN" };
    juce::TextButton signalFlow { "SIGNAL FLOW" };
    std::unique_ptr<juce::Component> telemetryPanel, performancePanel; // when they exist
    std::array<juce::TextButton, 6> slotActions;                      // MOVE EARLIER ... REMOVE

    void attach(Tembra3AudioProcessorEditor& editor, juce::Component& page);
    void layout(Tembra3PageBackground& background, const FxLayoutFacts& facts);

private:
    void layoutChain(const FxLayoutFacts& facts);
    void layoutClassicEditor(int type);
    void layoutExpandedEditor(const FxLayoutFacts& facts);
};
} // namespace tembra::ui::pages
