// ARP / SEQ page set-up: binds the arpeggiator, chord memory and the 32 x 6
// step lanes, wires the pattern operations and banks, and keeps the step page,
// the selected step and the pattern status text current. The controls and
// rectangles are ArpSeqPageLayout.cpp's.
#include "ui/PluginEditor.h"
#include "ui/shell/EditorPassMemo.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ControlValueText.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Typography.h"
#include "ui/pages/Tembra3MelodyPanel.h"
#include "ui/pages/Tembra3NoteClipPanel.h"
#include "ui/foundation/FormattedText.h"
#include "ui/foundation/I18n.h"

#include <cmath>

namespace
{
using ArpSeqPage = tembra::ui::pages::ArpSeqPage;

// Connects the page's controls to the processor's parameters and pattern operations, then keeps
// what the page shows in step with them. setupArpSeqPage needs the controls to be attached
// already, and it installs handlers that end in two refresh methods: updateStepPageVisibility for
// steps, length and arpeggiator availability, and updatePatternBankUi for the LOAD button and the
// status text. Both work from the selected step, the chosen bank and current parameter values
// rather than from what triggered them. runPerformancePagesSlowPass repeats them, so changes made
// outside these handlers show up too.
struct ComboSpec
{
    const char* caption;
    const char* parameterId;
    juce::StringArray choices;
};

// Units start with a space because they are appended directly to the number, as in "120 BPM".
struct KnobSpec
{
    const char* caption;
    const char* unit;
    const char* parameterId;
};

// Shared by RATE and SEQ RATE, so both list the same divisions in the same order.
const juce::StringArray rates { "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T" };

// Entry i binds page.knobs[i], so the order must match the knob order of the page layout.
constexpr KnobSpec knobSpecs[] = { { "TEMPO", " BPM", "performanceTempoBpm" }, { "OCT", "", "arpOctaves" },
                                   { "GATE", " %", "arpGate" },                 { "SWING", " %", "arpSwing" },
                                   { "TRANS", " st", "chordTranspose" },        { "I1", " st", "chordInterval1" },
                                   { "I2", " st", "chordInterval2" },           { "I3", " st", "chordInterval3" },
                                   { "I4", " st", "chordInterval4" },           { "LENGTH", "", "seqLength" } };
// Positions in knobSpecs and in the combo table of setupArpSeqPage. They have to follow if an
// entry there moves.
constexpr size_t lengthKnob = 9, tempoKnob = 0;
constexpr size_t sequencerCombo = 4, rateCombo = 2;
// Middle part of the lane parameter ids, in lane order: step 3 of lane 1 is "seq3Velocity".
constexpr const char* laneFields[] = { "Pitch", "Velocity", "Gate", "Probability", "Ratchet", "Mod" };
constexpr int stepsPerPage = 16;

int bankNumber(const juce::ComboBox& bank)
{
    // A combo box reports id 0 when nothing is selected; that counts as bank 1, so callers that
    // subtract 1 never pass a negative index.
    return std::max(1, bank.getSelectedId());
}
} // namespace

// Runs after the page's controls are attached, since the step tooltips read the lane label texts
// set there. The handlers capture the page and the processor's pattern object by reference, so
// both must outlive the controls.
void Tembra3AudioProcessorEditor::setupArpSeqPage()
{
    auto& page = tabPageControls.arpSeq;
    auto& state = processor.getParameterState();
    const auto& palette = lookAndFeel.getPalette();

    tembra::ui::style::setButtonRole(page.noteClip, tembra::ui::style::ButtonRole::quiet);
    // Each click builds a new panel and hands its ownership to the inspector; nothing is kept
    // here. The melodies button works the same way.
    page.noteClip.onClick = [this, &page] {
        tembra::ui::inspector::open(page.noteClip, std::make_unique<Tembra3NoteClipPanel>(processor));
    };
    auto& melodies = page.patternButtons[ArpSeqPage::melodies];
    melodies.onClick = [this, &melodies] {
        tembra::ui::inspector::open(melodies, std::make_unique<Tembra3MelodyPanel>(processor));
    };

    // Tab values from 3 up map to background entries from 0, hence the subtraction.
    auto& background = pageBackgrounds[static_cast<size_t>(Tab::arpSeq) - 3];
    background.title = "ARP / CHORD / SEQUENCER";
    background.subtitle = "Tempo-synced performance generation, chord memory, pattern workflow and 32-step modulation "
                          "sequencing.";

    page.selection.setFont(tembra::ui::style::font(11.0f, false));
    page.selection.setJustificationType(juce::Justification::centredLeft);
    page.stepPage.combo.addItem("1 - 16", 1);
    page.stepPage.combo.addItem("17 - 32", 2);
    page.stepPage.combo.setSelectedId(1, juce::dontSendNotification);
    for (int n = 1; n <= 8; ++n)
        page.bank.combo.addItem("Pattern " + juce::String(n), n);
    page.bank.combo.setSelectedId(1, juce::dontSendNotification);
    page.patternStatus.setJustificationType(juce::Justification::centredLeft);
    page.patternStatus.setColour(juce::Label::textColourId, palette.textSecondary);

    page.stepPage.combo.onChange = [this, &page] {
        // Keeps the same column when the page changes, so the selected step is always on the page
        // being shown: index 5 becomes 16 + 5 = 21 on the second page, and 21 % 16 = 5 going back.
        page.selectedStep = (page.stepPage.combo.getSelectedId() == 2 ? stepsPerPage : 0) + page.selectedStep % stepsPerPage;
        updateStepPageVisibility();
    };
    page.bank.combo.onChange = [this] { updatePatternBankUi(); };
    auto& patterns = processor.getSequencerPatterns();
    auto& buttons = page.patternButtons;
    buttons[ArpSeqPage::copy].onClick = [this, &patterns] {
        patterns.copySequencerPattern();
        showPatternStatus("Copied");
    };
    buttons[ArpSeqPage::paste].onClick = [this, &patterns] {
        showPatternStatus(patterns.pasteSequencerPattern() ? "Pasted" : "Clipboard empty");
    };
    buttons[ArpSeqPage::clear].onClick = [this, &patterns] {
        patterns.clearSequencerPattern();
        showPatternStatus("Cleared");
    };
    buttons[ArpSeqPage::random].onClick = [this, &patterns] {
        patterns.randomizeSequencerPattern();
        showPatternStatus("Randomized");
    };
    buttons[ArpSeqPage::rotateLeft].onClick = [this, &patterns] {
        // The sign gives the direction: -1 rotates left, 1 rotates right.
        patterns.rotateSequencerPattern(-1);
        showPatternStatus("Rotated left");
    };
    buttons[ArpSeqPage::rotateRight].onClick = [this, &patterns] {
        patterns.rotateSequencerPattern(1);
        showPatternStatus("Rotated right");
    };
    // Banks are numbered from 1 on screen and from 0 in the pattern calls: "Pattern 3" stores
    // index 2 and reports "Stored bank 3". The refresh at the end lets LOAD reflect the newly
    // filled bank at once.
    buttons[ArpSeqPage::store].onClick = [this, &page, &patterns] {
        const int b = bankNumber(page.bank.combo);
        patterns.storePatternBank(b - 1);
        showPatternStatus("Stored bank " + juce::String(b));
        updatePatternBankUi();
    };
    buttons[ArpSeqPage::load].onClick = [this, &page, &patterns] {
        const int b = bankNumber(page.bank.combo);
        // A false result means there was nothing to load, and the status text says so instead of
        // naming a bank.
        showPatternStatus(patterns.loadPatternBank(b - 1) ? "Loaded bank " + juce::String(b) : juce::String("Bank is empty"));
        updatePatternBankUi();
    };

    // Same order as page.combos. The position of a choice matters as well, because it becomes the
    // item id the parameter is bound through.
    const ComboSpec comboSpecs[] = { { "ARP", "arpEnabled", { "Off", "On" } },
                                     { "MODE", "arpMode", { "Up", "Down", "Up/Down", "Random", "Order" } },
                                     { "RATE", "arpRate", rates },
                                     { "CHORD", "chordEnabled", { "Off", "On" } },
                                     { "SEQUENCER", "seqEnabled", { "Off", "On" } },
                                     { "SEQ RATE", "seqRate", rates } };
    for (size_t i = 0; i < page.combos.size(); ++i)
    {
        auto& combo = page.combos[i].combo;
        // The items are filled in before the attachment is made, so the combo is complete when the
        // parameter is bound to it.
        combo.clear(juce::dontSendNotification);
        // Item ids start at 1 because a combo box reserves 0 for no selection: "Up" is 1 and
        // "Order" is 5.
        for (int k = 0; k < comboSpecs[i].choices.size(); ++k)
            combo.addItem(comboSpecs[i].choices[k], k + 1);
        combo.setComponentID(juce::String("performance.generator.") + comboSpecs[i].parameterId);
        page.comboAttachments.push_back(
            std::make_unique<tembra::ui::ParameterComboAttachment>(state, comboSpecs[i].parameterId, combo));
    }
    // The sequencer switch changes what the arpeggiator controls may do.
    page.combos[sequencerCombo].combo.onChange = [this] { updateStepPageVisibility(); };
    for (size_t i = 0; i < page.knobs.size(); ++i)
    {
        page.knobs[i].knob.setTextValueSuffix(knobSpecs[i].unit);
        // The page keeps the attachments because a binding lasts only as long as its attachment
        // object.
        page.sliderAttachments.push_back(std::make_unique<tembra::ui::ParameterSliderAttachment>(
            state, knobSpecs[i].parameterId, page.knobs[i].knob, knobSpecs[i].unit));
    }
    page.knobs[lengthKnob].knob.setComponentID("seq.length");
    // A new length changes which steps are dimmed and what the selection line says. The refresh
    // reads the length from the parameter, not from this knob.
    page.knobs[lengthKnob].knob.onValueChange = [this] { updateStepPageVisibility(); };
    page.knobs[tempoKnob].knob.setTooltip(
        "Tempo for Standalone or when the host supplies no tempo. DAW transport tempo takes precedence.");
    tembra::ui::style::setButtonRole(page.singleNoteHold, tembra::ui::style::ButtonRole::quiet);
    // The attachment passes on the button's toggle state, so a click has to flip that state;
    // otherwise it would not change the parameter.
    page.singleNoteHold.setClickingTogglesState(true);
    page.holdAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, "arpHoldSingleV14",
                                                                                                page.singleNoteHold);

    for (auto& caption : page.laneLabels)
    {
        caption.setFont(tembra::ui::style::font(11.0f, true));
        caption.setJustificationType(juce::Justification::centredRight);
        caption.setColour(juce::Label::textColourId, palette.textSecondary);
    }
    for (int s = 0; s < ArpSeqPage::stepCount; ++s)
    {
        const int n = s + 1;
        auto& step = page.steps[static_cast<size_t>(s)];
        step.setTooltip("Select step " + juce::String(n) + " for editing. This does not indicate playback position.");
        tembra::ui::style::setButtonRole(step, tembra::ui::style::ButtonRole::quiet);
        // Shared by the step button and the step's six sliders, so starting to drag a value also
        // selects its step. The index is captured by value, since the loop variable is gone when
        // the handler runs.
        const auto select = [this, &page, s] {
            page.selectedStep = s;
            updateStepPageVisibility();
        };
        step.onClick = select;
        for (int lane = 0; lane < ArpSeqPage::laneCount; ++lane)
        {
            auto& slider = page.laneValues[static_cast<size_t>(lane)][static_cast<size_t>(s)];
            slider.setTooltip("Step " + juce::String(n) + " / " + page.laneLabels[static_cast<size_t>(lane)].getText()
                              + ". Drag or type a value; steps outside LENGTH are stored for later use.");
            // The unit is empty because the lane label already carries it.
            page.sliderAttachments.push_back(std::make_unique<tembra::ui::ParameterSliderAttachment>(
                state, "seq" + juce::String(n) + laneFields[lane], slider, juce::String()));
            // Read once the attachment exists and then copied into the formatter, so a later
            // change of interval would not reach the text.
            const double interval = slider.getInterval();
            slider.textFromValueFunction = [interval](double value) {
                return tembra::ui::formatControlNumber(value, interval);
            };
            // Assigning the formatter does not redraw the text already in the box; this does.
            slider.updateText();
            slider.onDragStart = select;
        }
    }
}

// Rebuilds the look of all 32 steps and the arpeggiator controls from current values. It changes
// no parameter, so handlers and the slow pass can call it freely.
void Tembra3AudioProcessorEditor::updateStepPageVisibility()
{
    auto& page = tabPageControls.arpSeq;
    const auto& state = processor.getParameterState();
    const auto* enabled = state.getRawParameterValue("seqEnabled");
    // The raw value is null for an unknown id, which counts as off. A switch is held as 0 or 1, so
    // 0.5 separates the two.
    const bool sequencerOn = enabled != nullptr && enabled->load() >= 0.5f;

    page.singleNoteHold.setEnabled(!sequencerOn);
    page.singleNoteHold.setTooltip(sequencerOn ? "Single Note Hold is available when SEQUENCER is Off."
                                               : "Hold one key without retriggering. Adding keys restarts the arpeggio "
                                                 "in the selected order.");
    auto& rate = page.combos[rateCombo];
    rate.combo.setEnabled(!sequencerOn);
    rate.caption.setEnabled(!sequencerOn);
    rate.combo.setTooltip(sequencerOn ? "SEQ RATE drives the shared clock while SEQUENCER is On. Turn the sequencer Off "
                                        "to use the saved ARP rate."
                                      : "Arpeggiator clock division. With SEQUENCER On, SEQ RATE drives their shared "
                                        "clock instead.");

    const auto* lengthValue = state.getRawParameterValue("seqLength");
    // Rounds first and then clamps: 11.6 gives 12, 0.2 gives 0 and then 1. Without the parameter
    // the length is 16.
    const int length = lengthValue == nullptr
                           ? 16
                           : juce::jlimit(1, ArpSeqPage::stepCount, static_cast<int>(std::nearbyint(lengthValue->load())));
    // The index is -1 when nothing is selected, so that case falls back to the first page too.
    const int first = page.stepPage.combo.getSelectedItemIndex() < 1 ? 0 : stepsPerPage;
    for (int s = 0; s < ArpSeqPage::stepCount; ++s)
    {
        const bool shown = s >= first && s < first + stepsPerPage;
        const bool selected = s == page.selectedStep;
        // With length 12, indices 0 to 11 are opaque and the rest are dimmed. Dimmed steps stay
        // enabled and can still be edited.
        const float alpha = s < length ? 1.0f : 0.55f;
        auto& step = page.steps[static_cast<size_t>(s)];
        step.setVisible(shown);
        // Sent silently, because a step's click handler leads back into this method.
        step.setToggleState(selected, juce::dontSendNotification);
        step.setAlpha(alpha);
        step.getProperties().set("selected", selected);
        step.getProperties().set("outsideLength", s >= length);
        for (auto& lane : page.laneValues)
        {
            lane[static_cast<size_t>(s)].setVisible(shown);
            lane[static_cast<size_t>(s)].setAlpha(alpha);
        }
    }
    namespace i18n = tembra::ui::i18n;
    // With selectedStep 20 and length 16, the line shows step 21 and "Outside LENGTH - saved for
    // later".
    i18n::setFormattedParts(page.selection,
                            "EDITING STEP %1  /  %2    |    MOD > Macro 8 / Assign targets in Perform > Macros / MIDI",
                            { juce::String(page.selectedStep + 1),
                              i18n::Argument::translated(page.selectedStep >= length ? "Outside LENGTH - saved for later"
                                                                                     : "Within pattern length") });
}

void Tembra3AudioProcessorEditor::updatePatternBankUi()
{
    auto& page = tabPageControls.arpSeq;
    // The banks live in the state tree, found by a walk of all its children:
    // asked again only after the state or the chosen bank moved.
    auto& passes = tembra::ui::EditorPassMemo::of(*this, processor);
    const int bank = bankNumber(page.bank.combo) - 1;
    // note is the left operand so that it runs on every call and records the current key. In a
    // timer tick the bank is looked up only if the key moved; outside a tick it is looked up
    // regardless.
    if (passes.patternBank.note({ static_cast<std::int64_t>(passes.stateChanges()), bank }) || !passes.inTimerTick)
        page.patternButtons[ArpSeqPage::load].setEnabled(processor.getSequencerPatterns().hasPatternBank(bank));
    // Zero means no message is waiting to expire. The time is checked only here, so a message goes
    // at the first call after its time is up.
    if (page.patternStatusUntil > 0.0 && clock() >= page.patternStatusUntil)
    {
        page.patternStatus.setText({}, juce::dontSendNotification);
        page.patternStatusUntil = 0.0;
    }
}

// A new message replaces the current one and restarts the full display time.
void Tembra3AudioProcessorEditor::showPatternStatus(const juce::String& text)
{
    auto& page = tabPageControls.arpSeq;
    page.patternStatus.setText(text, juce::dontSendNotification);
    page.patternStatusUntil = clock() + ArpSeqPage::patternStatusMs;
}

void Tembra3AudioProcessorEditor::runPerformancePagesSlowPass()
{
    auto& performance = tabPageControls.performance;
    // The count drops only while it is above zero, so the button text is restored once, on the
    // pass that goes from 1 to 0, and not on each later pass.
    if (performance.clearConfirmCountdown > 0 && --performance.clearConfirmCountdown == 0)
        performance.clearAssignments.setButtonText("CLEAR ASSIGNMENTS");
    // Runs whichever tab is open, so a status message also expires while the page is hidden. The
    // costlier step refresh is limited to the open ARP / SEQ tab.
    updatePatternBankUi();
    if (pageTabs.getCurrentTabIndex() == static_cast<int>(Tab::arpSeq))
        updateStepPageVisibility();
}
