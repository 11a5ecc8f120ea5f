// PERFORMANCE page (macro cards, macro assignment editor, expression and MIDI
// controller settings), ARP / SEQ page (arpeggiator, chord memory, pattern
// bank, 32-step sequencer shown 16 steps at a time) and the placement of the
// 24 module visual tiles on their pages.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/pages/PageKit.h"

#include <array>
#include <memory>
#include <vector>

namespace tembra::ui::pages
{
struct PerformancePage
{
    struct MacroCard
    {
        juce::Label caption, status;
        ParameterSlider knob;
        juce::TextButton learn { "LEARN" }, clearCc { "CLEAR CC" };
        std::unique_ptr<ParameterSliderAttachment> attachment;
    };
    std::array<MacroCard, 8> macros;
    juce::TextButton editAssignments { "EDIT ASSIGNMENTS" };
    juce::TextEditor summary;
    enum Caption
    {
        macro,
        name,
        colour,
        route,
        minimum,
        maximum,
        curveType,
        curve,
        captionCount
    };
    std::array<juce::Label, captionCount> captions;
    juce::ComboBox macroChoice, colourChoice, routeChoice, curveTypeChoice;
    juce::TextEditor nameEditor;
    juce::Slider minSlider, maxSlider, curveSlider;
    juce::TextButton assignTarget { "ASSIGN TARGET" }, showMatrix { "SHOW SELECTED IN MATRIX" },
        removeRoute { "REMOVE ASSIGNMENT" }, resetValue { "RESET VALUE" }, clearAssignments { "CLEAR ASSIGNMENTS" };
    juce::Label info;
    KnobCell pitchBend, memberBend, masterBend;
    std::array<ChoiceCell, 3> midiChoices; // MIDI MODE, CHANNEL, MPE MEMBERS
    juce::TextButton learnModCc { "LEARN MOD CC" };
    juce::Label learnStatus, hint;
    std::array<std::unique_ptr<ParameterSliderAttachment>, 3> bendAttachments; // PITCH, MEMBER, MASTER BEND
    std::array<std::unique_ptr<ParameterComboAttachment>, 3> midiAttachments;

    // The macro the editor shows (0..7), its chosen route (0..63, -1 none) and
    // the slow refreshes left before an armed CLEAR ASSIGNMENTS lapses.
    int selectedMacro = 0;
    int selectedMacroRoute = -1;
    int clearConfirmCountdown = 0;
    static constexpr int clearConfirmRefreshes = 30;
    // The route box's items as last built: route number (1..64) and text.
    std::vector<std::pair<int, juce::String>> routeItems;

    bool isConfiguring() const { return editAssignments.getToggleState(); }

    void attach(Tembra3AudioProcessorEditor& editor, juce::Component& page);
    void layout(Tembra3PageBackground& background);
};

struct ArpSeqPage
{
    static constexpr int stepCount = 32;
    static constexpr int laneCount = 6;

    std::array<ChoiceCell, 6> combos;
    std::array<KnobCell, 10> knobs;
    juce::TextButton singleNoteHold { "SINGLE NOTE HOLD" }, noteClip { "NOTE CLIP" };
    ChoiceCell stepPage, bank;
    enum PatternButton
    {
        store,
        load,
        copy,
        paste,
        clear,
        random,
        rotateLeft,
        rotateRight,
        melodies,
        patternButtonCount
    };
    std::array<juce::TextButton, patternButtonCount> patternButtons;
    juce::Label patternStatus;
    std::array<juce::TextButton, stepCount> steps;
    std::array<juce::Label, laneCount> laneLabels;
    std::array<std::array<juce::Slider, stepCount>, laneCount> laneValues;
    std::array<juce::Label, 4> groupShading;
    juce::Label selection;
    std::vector<std::unique_ptr<ParameterSliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<ParameterComboAttachment>> comboAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> holdAttachment;

    // The step being edited (0..31) and when the pattern status text expires
    // (high-resolution milliseconds, 0 = nothing pending).
    int selectedStep = 0;
    double patternStatusUntil = 0.0;
    static constexpr double patternStatusMs = 2000.0;

    // Step s sits at x 122 + 88 (s mod 16) + 10 ((s div 4) mod 4): s and s + 16 share it.
    static int stepX(int step) { return 122 + 88 * (step % 16) + 10 * ((step / 4) % 4); }

    void attach(Tembra3AudioProcessorEditor& editor, juce::Component& page);
    void layout(Tembra3PageBackground& background, juce::Colour primaryText);
};

// Module tile slots 0..23; a null slot is skipped. Slots 0 to 2 are hidden.
void layoutModuleTiles(const std::array<juce::Component*, 24>& tiles);
} // namespace tembra::ui::pages
