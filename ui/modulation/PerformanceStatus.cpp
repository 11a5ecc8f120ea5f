// The PERFORMANCE page's learn status, refreshed by the editor's slow timer
// pass: each macro's MIDI CC text and LEARN button, the generic MIDI-CC
// source's learn button and status, which MIDI input controls the MIDI MODE
// enables, and the macro strip's names and colours (rebuilt only when one of
// them differs from the processor's). The macro editor is MacroAssignments.cpp.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/shell/EditorPassMemo.h"

#include <cstring>

namespace
{
enum class MidiMode
{
    omni = 1,
    channel = 2,
    mpeLower = 3,
    mpeUpper = 4
};

void setText(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
}
} // namespace

juce::Colour Tembra3AudioProcessorEditor::macro20Colour(int colourIndex) const
{
    static constexpr int roles[] = { 0, 1, 2, 4, 5, 6, 7 };
    const int index = juce::jlimit(0, 7, colourIndex);
    const auto& palette = lookAndFeel.getPalette();
    return index < 7 ? palette.roleColour(roles[index]) : palette.text;
}

void Tembra3AudioProcessorEditor::updatePerformanceUi()
{
    auto& performance = tabPageControls.performance;
    const int learning = processor.getLearningMacroIndex();
    auto& passes = tembra::ui::EditorPassMemo::of(*this, processor);
    if (passes.inTimerTick)
    {
        // The cards and the macro page show the state (macro names and
        // colours live in it), the learn flags, the page and the editing
        // state of the macro page: a tick with none of them changed leaves them.
        std::vector<std::int64_t> key { static_cast<std::int64_t>(passes.stateChanges()),
                                        learning,
                                        processor.isLearningModCc() ? 1 : 0,
                                        performance.midiChoices[0].combo.getSelectedId(),
                                        pageTabs.getCurrentTabIndex(),
                                        currentSkinIndex,
                                        seenLanguageRevision,
                                        performance.selectedMacro,
                                        performance.selectedMacroRoute,
                                        performance.clearConfirmCountdown,
                                        performance.nameEditor.hasKeyboardFocus(true) ? 1 : 0,
                                        performance.routeChoice.isPopupActive() ? 1 : 0 };
        for (int route = 0; route < tembra::ui::modulationRouteCount; ++route)
        {
            const auto range = processor.getMacroRouteRange(route);
            std::uint32_t bits[2];
            std::memcpy(&bits[0], &range.minimum, sizeof(float));
            std::memcpy(&bits[1], &range.maximum, sizeof(float));
            key.push_back(range.enabled ? 1 : 0);
            key.push_back(static_cast<std::int64_t>((static_cast<std::uint64_t>(bits[0]) << 32) | bits[1]));
        }
        if (!passes.performance.note(key))
            return;
    }
    ++passes.counts.performancePasses;
    bool differs = false;
    for (size_t i = 0; i < performance.macros.size(); ++i)
    {
        const int macro = static_cast<int>(i);
        auto& card = performance.macros[i];
        const int cc = processor.getMacroCcAssignment(macro);
        setText(card.status, learning == macro ? juce::String("Waiting for MIDI CC...")
                            : cc < 0      ? juce::String("No MIDI CC")
                                          : "MIDI CC " + juce::String(cc));
        card.learn.setButtonText(learning == macro ? "MOVE CC..." : "LEARN");
        if (!differs)
        {
            const auto colour = macro20Colour(processor.getMacroState().getMacroColourIndex(macro));
            // The label's own colour, not one inherited from its parents.
            const bool ownColour = card.caption.isColourSpecified(juce::Label::textColourId);
            differs = card.caption.getText() != processor.getMacroName(macro) || !ownColour
                      || card.caption.findColour(juce::Label::textColourId) != colour;
        }
    }
    if (differs)
        refreshMacro20Ui(false);

    const bool learningModCc = processor.isLearningModCc();
    performance.learnModCc.setButtonText(learningModCc ? "MOVE CC..." : "LEARN MOD CC");
    setText(performance.learnStatus,
            learningModCc ? juce::String("Waiting for CC") : "Source: CC " + juce::String(processor.getModCcAssignment()));

    const int mode = performance.midiChoices[0].combo.getSelectedId();
    performance.midiChoices[1].combo.setEnabled(mode == static_cast<int>(MidiMode::channel));
    const bool mpe = mode > static_cast<int>(MidiMode::channel);
    for (juce::Component* c : { static_cast<juce::Component*>(&performance.midiChoices[2].combo),
                                static_cast<juce::Component*>(&performance.memberBend.knob),
                                static_cast<juce::Component*>(&performance.masterBend.knob) })
        c->setEnabled(mpe);
    performance.pitchBend.knob.setEnabled(mode < static_cast<int>(MidiMode::mpeLower));

    if (pageTabs.getCurrentTabIndex() == static_cast<int>(Tab::performance))
    {
        refreshMacro20Assignments();
        refreshMacro20Ui(false);
    }
}
