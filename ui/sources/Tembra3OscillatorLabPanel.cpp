// The oscillator lab's construction, views, FM bank binding, handlers and
// layout. The per-oscillator engine roles and availability are in
// OscillatorLabEngineRoles.cpp.
#include "ui/sources/Tembra3OscillatorLabPanel.h"
#include "engine/core/EngineLimits.h"

#include "engine/oscillators/SourceEngine.h"
#include "plugin/processor/PluginProcessor.h"
#include "engine/modulation/ModSource.h"
#include "plugin/state/ScopedSoundTransaction.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/SourceEngineMenus.h"
#include "ui/foundation/ShowingCheck.h"

// Offers two views over one set of child controls: one row of sound-engine settings per
// oscillator, and an FM view whose single set of operator controls is rebound to the bank of the
// focused oscillator. setMode switches between them by visibility alone. Listened parameter
// changes go through parameterChanged to an asynchronous refresh, which reads the processor again
// and brings the controls into line. The menu and button handlers work the other way: they write
// to the processor first and then call refresh, so the controls end up showing the processor's
// state. focusedOscillator and boundFmPrefix tie the two directions together by recording whose
// bank is edited and which bank the controls are attached to.
static_assert(Tembra3OscillatorLabPanel::oscillatorCount == tembra::limits::oscillatorCount);

namespace
{
using OperatorDial = Tembra3OscillatorLabPanel::OperatorDial;

constexpr int fmEngine = static_cast<int>(tembra::SourceEngine::fmOperators);
// Upper bound for clamping the return engine read from the state tree.
constexpr int lastEngine = static_cast<int>(tembra::lastSourceEngine);
constexpr int instrumentsItem = 2001;
// The parameter value is zero-based while the menu's item IDs start at 1: this is the sixth entry,
// so item ID 6 and value 5.
constexpr int parallelCarriers = 5; // the algorithm "1 + 2 + 3 + 4": no modulation path
constexpr int fmBankRole = 2;
constexpr int labKnob = 60;

// Index 0 gives "A" and 3 gives "D". There is no clamp, so callers pass a valid oscillator index.
juce::String letterOf(int index) { return juce::String::charToString(static_cast<juce::juce_wchar>('A' + index)); }

// One row per operator parameter. The position of a row is also the index of its dial within
// operatorDials, for binding and for layout.
struct OperatorField
{
    // Suffix of the parameter ID, appended to the bank prefix and "Op" plus the one-based operator
    // number.
    const char* field;
    const char* caption;
    const char* unit;
    // Null means the row takes the common envelopeHint when bindFmEditor binds the dial.
    const char* hint; // for the displayed bank
};

const juce::String envelopeHint = "This operator envelope belongs to the displayed bank. The main AMP envelope still "
                                  "limits voice lifetime.";

// The order decides the place on screen: resized puts row f at grid row f / 2, column f % 2, so
// Decay, index 3, lands in the second row on the right.
const std::array<OperatorField, 6> operatorFields { {
    { "Ratio", "RATIO", "x",
      "Frequency ratio relative to the played note; integer ratios are harmonic, fractional ratios are inharmonic." },
    { "Level", "LEVEL", "%",
      "Carrier level changes amplitude; modulator level changes harmonic complexity according to the selected "
      "algorithm." },
    { "Attack", "ATTACK", "ms", nullptr },
    { "Decay", "DECAY", "ms", nullptr },
    { "Sustain", "SUSTAIN", "%", nullptr },
    { "Release", "RELEASE", "ms", nullptr },
} };

// The bank-wide dials: INDEX, FEEDBACK 4, MOD DEPTH.
struct BankField
{
    // Suffix appended directly to the bank prefix, without an operator number.
    const char* field;
    const char* caption;
    const char* hint;
};
// Paired by index with bankDials in bindFmEditor. Reordering one list without the other would
// bind, say, the index dial to the feedback parameter.
const std::array<BankField, 3> bankFields { {
    { "Index", "INDEX", "Phase modulation depth for the displayed bank. Higher values add sidebands." },
    { "Feedback", "FEEDBACK 4", "Operator 4 feedback for the displayed bank. Increase gently for rougher harmonics." },
    { "ModDepth", "MOD DEPTH",
      "Contribution from this bank's INDEX MOD SOURCE. OWN banks keep their modulation independent." },
} };

// Set as the help button's tooltip; helpClicked reads it back from there for the dialog, so both
// show the same text.
const juce::String helpText
    = "OSC A-D select engines independently. Unison remains shared. Select EDIT OSC A-D to edit its linked SHARED "
      "bank or its independent OWN bank. First OWN activation copies SHARED; COPY SHARED > OWN replaces that private "
      "bank explicitly. The AMP envelope limits note lifetime. Drag operator envelope points or press Enter for exact "
      "entry; Shift makes fine adjustments.";

// Parameters whose changes can change what the lab shows or binds.
bool labListensTo(const juce::String& id)
{
    // Takes every ID beginning with "fm4", whatever follows, plus the one global position
    // parameter by exact name.
    if (id == "wavetablePosition" || id.startsWith("fm4"))
        return true;
    if (!id.startsWith("osc"))
        return false;
    // These parts may stand anywhere after "osc", so "osc2FmIndex" matches through "Fm". The list
    // below must match at the end instead: "osc1Engine" passes there, while "osc1Level" matches
    // neither list and is ignored.
    for (const auto* part : { "Architecture", "SynthesisCore", "OvertoneV17", "Fm", "EngineDetail" })
        if (id.contains(part))
            return true;
    for (const auto* ending : { "ZadedModalV206", "Engine", "EngineV2", "EngineV3", "SourceShape", "Character", "Drift",
                                "Wave", "WavetablePosition" })
        if (id.endsWith(ending))
            return true;
    return false;
}

// Leaves the dial visible whichever view it belongs to; the setMode call at the end of the
// constructor hides those of the FM view.
void setUpLabDial(juce::Component& parent, Tembra3Dial& dial, const juce::String& id)
{
    dial.setComponentID(id);
    dial.compactReadout = true;
    dial.maximumKnobSize = labKnob;
    parent.addAndMakeVisible(dial);
}

void setHint(Tembra3Dial& dial, const juce::String& text)
{
    dial.setHelpText(text);
}
} // namespace

Tembra3OscillatorLabPanel::Tembra3OscillatorLabPanel(Tembra3AudioProcessor& p) : processor(p)
{
    setComponentID("tone.sourceLab");
    auto& tree = processor.getParameterState();

    for (int i = 0; i < oscillatorCount; ++i)
    {
        // Parameter and component IDs count oscillators from 1, the arrays from 0: slot 0 belongs
        // to "osc1".
        const auto n = juce::String(i + 1);
        const auto slot = (size_t) i;

        auto& engine = engineBoxes[slot];
        engine.setComponentID("tone.source.osc" + n + "Engine");
        tembra::ui::populateSourceEngineMenu(engine, instrumentsItem, false);
        engine.setTooltip("Independent sound engine for this oscillator. Wavetable preserves its original sound and "
                          "selected table.");
        addAndMakeVisible(engine);

        auto& zaded = zadedModeBoxes[slot];
        zaded.setComponentID("tone.source.osc" + n + "ZadedMode");
        tembra::ui::populateZadedSourceModes(zaded);
        zaded.onChange = [this, i] { zadedModeChosen(i); };
        // Added hidden. layOutShapeRow reserves room for this menu only while it is visible.
        addChildComponent(zaded);
        engine.onChange = [this, i] { engineChosen(i); };

        choice(shapeBoxes[slot], "osc" + n + "SourceShape", { "Saw", "Pulse", "Triangle", "Sine" }, i);
        // Records the ID that choice has just attached, so the two start out in agreement.
        boundShapeIds[slot] = "osc" + n + "SourceShape";
        shapeBoxes[slot].setTooltip("Base waveform for this oscillator's procedural engine. The selected shape is "
                                    "retained when switching engines.");

        auto& field = sourceLabels[slot];
        field.setComponentID("tone.source.osc" + n + "SourceLabel");
        field.setText("Current source", juce::dontSendNotification);
        field.setFont(tembra::ui::style::font(11.0f));
        field.setJustificationType(juce::Justification::centredLeft);
        field.setBorderSize({ 0, 9, 0, 9 });
        field.setEditable(false);
        field.setWantsKeyboardFocus(false);
        // layOutShapeRow gives this label the same bounds as the shape menu, so mouse clicks have
        // to pass through it.
        field.setInterceptsMouseClicks(false, false);
        addChildComponent(field);

        auto& dials = sourceDials[slot];
        setUpLabDial(*this, dials[(size_t) SourceDial::wave], "tone.source.wave" + n);
        setUpLabDial(*this, dials[(size_t) SourceDial::character], "tone.source.character" + n);
        setUpLabDial(*this, dials[(size_t) SourceDial::drift], "tone.source.drift" + n);
        // Bound for real by the first refresh (the bound IDs start empty).
        dials[(size_t) SourceDial::character].bind(tree, "osc" + n + "Character", "CHARACTER", "%", i);
        dials[(size_t) SourceDial::character].setHelpText("Engine-specific timbre. Every engine has an active colour "
                                                          "control.");
        dials[(size_t) SourceDial::drift].bind(tree, "osc" + n + "Drift", "DRIFT", "ct", i);

        // k counts from 1 because it goes into the component ID, as in "tone.source.detail1.2";
        // slotIndex turns it into the array index.
        for (int k = 1; k <= 2; ++k)
        {
            setUpLabDial(*this, detailDials[slot][slotIndex(k)], "tone.source.detail" + n + "." + juce::String(k));
            auto& menu = detailChoiceBoxes[slot][slotIndex(k)];
            menu.setComponentID("tone.source.detailChoice" + n + "." + juce::String(k));
            addChildComponent(menu);
        }
    }

    algorithmBox.setComponentID("tone.source.fm4Algorithm");
    // ComboBoxAttachment maps items to the parameter by position across its range: with six
    // entries, the fourth writes 3 / 5 = 0.6 normalised. Adding, removing or reordering entries
    // therefore changes which value each one selects.
    algorithmBox.addItemList({ "4 > 3 > 2 > 1", "4 + 3 + 2 > 1", "4 > 3 / 2 > 1", "4 > 3 + 2 > 1", "4 + 3 > 2 > 1",
                               "1 + 2 + 3 + 4" },
                             1);
    addAndMakeVisible(algorithmBox);
    modSourceBox.setComponentID("tone.source.fm4ModSource");
    // Seventeen entries under the same positional mapping, from "Off" at position 0 to "Velocity"
    // at 16, so their number and order have to agree with the parameter.
    modSourceBox.addItemList({ "Off", "LFO 1", "LFO 2", "LFO 3", "LFO 4", "ENV 2", "ENV 3", "ENV 4", "Macro 1", "Macro 2",
                               "Macro 3", "Macro 4", "Macro 5", "Macro 6", "Macro 7", "Macro 8", "Velocity" },
                             1);
    addAndMakeVisible(modSourceBox);

    editOscillatorBox.setComponentID("tone.fm.editOscillator");
    // IDs are index + 1 because a ComboBox uses 0 for no selection. editOscillatorChosen subtracts
    // the 1 again: "EDIT OSC C" has ID 3 and gives index 2.
    for (int i = 0; i < oscillatorCount; ++i)
        editOscillatorBox.addItem("EDIT OSC " + letterOf(i), i + 1);
    editOscillatorBox.setSelectedId(1, juce::dontSendNotification);
    editOscillatorBox.setTooltip("Select the oscillator whose FM bank is being edited. SHARED edits still affect every "
                                 "linked oscillator.");
    editOscillatorBox.onChange = [this] { editOscillatorChosen(); };
    addAndMakeVisible(editOscillatorBox);

    ownBankButton.setComponentID("tone.fm.ownBank");
    // The button flips its own state before onClick runs, so ownBankClicked can read the wanted
    // state from it.
    ownBankButton.setClickingTogglesState(true);
    ownBankButton.setTooltip("OWN: independent operator ratios, levels, envelopes, algorithm and modulation for the "
                             "selected oscillator. First activation copies SHARED; later toggles retain the saved OWN "
                             "bank. SHARED restores the linked bank.");
    ownBankButton.onClick = [this] { ownBankClicked(); };
    addAndMakeVisible(ownBankButton);

    copySharedButton.setComponentID("tone.fm.copyShared");
    copySharedButton.setButtonText("COPY SHARED > OWN");
    copySharedButton.setTooltip("Replace the selected oscillator's OWN operator settings with SHARED, then use that "
                                "independent bank. One Undo restores the complete previous bank.");
    copySharedButton.onClick = [this] { copySharedClicked(); };
    addAndMakeVisible(copySharedButton);

    setUpLabDial(*this, indexDial, "tone.source.fm4Index");
    setUpLabDial(*this, feedbackDial, "tone.source.fm4Feedback");
    setUpLabDial(*this, modDepthDial, "tone.source.fm4ModDepth");
    for (int op = 0; op < operatorCount; ++op)
        for (size_t f = 0; f < operatorFields.size(); ++f)
            setUpLabDial(*this, operatorDials[(size_t) op][f],
                         "tone.source.fm4Op" + juce::String(op + 1) + operatorFields[f].field);

    for (int op = 0; op < operatorCount; ++op)
    {
        // Each editor keeps its operator for life; only the bank it shows changes, through
        // bindBankPrefix. All of them must exist before refresh or resized runs, since both
        // dereference the pointers without a null check.
        auto editor = std::make_unique<Tembra3FmEnvelopeEditor>(tree, processor.getUndoManager(), op);
        editor->onExactValueRequest = [this, op](int point) { exactValueRequested(op, point); };
        addAndMakeVisible(*editor);
        envelopeEditors[(size_t) op] = std::move(editor);
    }

    helpButton.setComponentID("tone.source.help");
    helpButton.setButtonText("?");
    helpButton.setTooltip(helpText);
    helpButton.onClick = [this] { helpClicked(); };
    addAndMakeVisible(helpButton);

    for (int i = 0; i < oscillatorCount; ++i)
    {
        auto& toggle = fmToggleButtons[(size_t) i];
        toggle.setComponentID("tone.fm.osc" + juce::String(i + 1));
        toggle.setClickingTogglesState(true);
        toggle.getProperties().set("accentRole", i);
        tembra::ui::style::setButtonRole(toggle, tembra::ui::style::ButtonRole::quiet);
        toggle.onClick = [this, i] { fmToggleClicked(i); };
        addAndMakeVisible(toggle);
    }

    fmStatusLabel.setComponentID("tone.fm.status");
    fmStatusLabel.setFont(tembra::ui::style::font(11.0f));
    fmStatusLabel.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(fmStatusLabel);

    // Must come after all controls are built, because it runs refresh and resized, which touch
    // every one of the envelope editors. It also makes the first FM binding.
    setMode(false);

    for (auto* parameter : processor.getParameters())
        if (const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            if (labListensTo(withId->paramID))
            {
                // Remembered so that the destructor unregisters exactly the IDs registered here.
                listenedParameterIds.add(withId->paramID);
                tree.addParameterListener(withId->paramID, this);
            }
}

Tembra3OscillatorLabPanel::~Tembra3OscillatorLabPanel()
{
    auto& tree = processor.getParameterState();
    // The listeners go first: a parameter change arriving after cancelPendingUpdate could
    // otherwise queue another update for a panel that is being destroyed.
    for (const auto& id : listenedParameterIds)
        tree.removeParameterListener(id, this);
    cancelPendingUpdate();
}

void Tembra3OscillatorLabPanel::choice(juce::ComboBox& combo, const juce::String& parameterId,
                                       const juce::StringArray& items, int index)
{
    combo.setComponentID("tone.source." + parameterId);
    // The items go in before the attachment is made, so it finds the complete list when it is
    // created. Their IDs run from 1.
    combo.addItemList(items, 1);
    addAndMakeVisible(combo);
    shapeAttachments[(size_t) index]
        = std::make_unique<tembra::ui::IdMappedComboAttachment>(processor.getParameterState(), parameterId, combo);
}

float Tembra3OscillatorLabPanel::raw(const juce::String& parameterId) const
{
    // Gives the plain value rather than the normalised one, so algorithm 5 reads as 5.0. An
    // unknown ID reads as 0 and cannot be told apart from a real zero.
    const auto* value = processor.getParameterState().getRawParameterValue(parameterId);
    return value != nullptr ? value->load() : 0.0f;
}

double Tembra3OscillatorLabPanel::effective(const juce::String& parameterId) const
{
    return tembra::ui::effectiveParameterValue(*this, parameterId, raw(parameterId), false);
}

// ---- Views ------------------------------------------------------------------------

void Tembra3OscillatorLabPanel::setMode(bool fm)
{
    fmMode = fm;
    // Also published as a component property, which code holding only a juce::Component can read.
    getProperties().set("fmMode", fm);

    for (size_t i = 0; i < (size_t) oscillatorCount; ++i)
    {
        engineBoxes[i].setVisible(!fm);
        shapeBoxes[i].setVisible(!fm);
        for (auto& dial : sourceDials[i])
            dial.setVisible(!fm);
        for (auto& dial : detailDials[i])
            dial.setVisible(!fm);
        // Hidden in both views, unlike the dials above, which follow the mode.
        for (auto& menu : detailChoiceBoxes[i])
            menu.setVisible(false);
    }

    for (auto* dial : { &indexDial, &feedbackDial, &modDepthDial })
        dial->setVisible(fm);
    for (auto& row : operatorDials)
        for (auto& dial : row)
            dial.setVisible(fm);
    algorithmBox.setVisible(fm);
    modSourceBox.setVisible(fm);
    for (auto& editor : envelopeEditors)
        editor->setVisible(fm);
    for (auto& toggle : fmToggleButtons)
        toggle.setVisible(fm);
    fmStatusLabel.setVisible(fm);

    // refresh comes before resized because the layout depends on visibility: layOutShapeRow splits
    // the row only when the mode menu is showing.
    refresh();
    resized();

    editOscillatorBox.setVisible(fm);
    ownBankButton.setVisible(fm);
    copySharedButton.setVisible(fm);
}

void Tembra3OscillatorLabPanel::focusOscillatorEngine(int index)
{
    // Out-of-range requests are clamped, not rejected: -1 focuses the first oscillator.
    index = juce::jlimit(0, oscillatorCount - 1, index);
    getProperties().set("focusedOscillator", index);
    focusedOscillator = index;
    // Set silently, so editOscillatorChosen does not run and onFocusedOscillatorChanged is not
    // called for a focus change made through this method.
    editOscillatorBox.setSelectedId(index + 1, juce::dontSendNotification);
    bindFmEditor();
    // In the FM view the engine menus are hidden, so the keyboard focus stays where it is.
    if (auto& engine = engineBoxes[(size_t) index]; tembra::ui::showing(engine))
        engine.grabKeyboardFocus();
}

void Tembra3OscillatorLabPanel::bindFmEditor()
{
    const auto prefix = processor.getOscillatorFmParameterPrefix(focusedOscillator);
    const bool own = processor.isOscillatorFmOwnBank(focusedOscillator);
    // The button and the enabled states are updated before the early return below, because they
    // can change while the prefix stays the same.
    ownBankButton.setToggleState(own, juce::dontSendNotification);
    ownBankButton.setButtonText(own ? "OWN BANK" : "SHARED BANK");

    // Four parallel carriers without feedback have nothing for INDEX to modulate.
    const auto* feedback = processor.getParameterState().getRawParameterValue(prefix + "Feedback");
    // Algorithm 5 with feedback 0 disables the index controls; algorithm 5 with feedback above 0,
    // or another algorithm, keeps them enabled. A missing feedback parameter counts as 0.
    const bool indexMatters = static_cast<int>(raw(prefix + "Algorithm")) != parallelCarriers
                           || (feedback != nullptr && feedback->load() > 0.0f);
    indexDial.setEnabled(indexMatters);
    modDepthDial.setEnabled(indexMatters);
    modSourceBox.setEnabled(indexMatters);

    // refresh comes through here after every batch of parameter changes, so without this test each
    // one would rebuild all attachments and dial bindings.
    if (prefix == boundFmPrefix)
        return;
    boundFmPrefix = prefix;

    auto& tree = processor.getParameterState();
    // The old attachments must be gone before the new ones are made. A new attachment sets the
    // menu to its bank's value and notifies listeners, so an old one still listening would write
    // that value into the previous bank.
    algorithmAttachment.reset();
    modSourceAttachment.reset();
    algorithmAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        tree, prefix + "Algorithm", algorithmBox);
    modSourceAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        tree, prefix + "ModSource", modSourceBox);

    // Same order as bankFields, which supplies the suffix, caption and hint for each dial.
    const std::array<Tembra3Dial*, 3> bankDials { &indexDial, &feedbackDial, &modDepthDial };
    for (size_t k = 0; k < bankDials.size(); ++k)
    {
        bankDials[k]->bind(tree, prefix + bankFields[k].field, bankFields[k].caption, "%", fmBankRole);
        setHint(*bankDials[k], bankFields[k].hint);
    }

    for (int op = 0; op < operatorCount; ++op)
    {
        envelopeEditors[(size_t) op]->bindBankPrefix(prefix);
        // For op 2 and the field "Attack" the full ID is the prefix followed by "Op3Attack".
        const auto base = prefix + "Op" + juce::String(op + 1);
        for (size_t f = 0; f < operatorFields.size(); ++f)
        {
            auto& dial = operatorDials[(size_t) op][f];
            const auto& field = operatorFields[f];
            dial.bind(tree, base + field.field, field.caption, field.unit, op);
            setHint(dial, field.hint != nullptr ? juce::String(field.hint) : envelopeHint);
        }
    }
}

// Reads the engine to go back to from a state tree property. A missing property gives 0, a value
// outside the range is clamped to 0..lastEngine, and FM itself is replaced by 0, so switching FM
// off cannot lead back to FM.
int Tembra3OscillatorLabPanel::storedReturnEngine(int index) const
{
    const auto key = "fmReturnEngine" + juce::String(index + 1);
    const int stored = juce::jlimit(0, lastEngine, static_cast<int>(processor.getParameterState().state.getProperty(key, 0)));
    return stored == fmEngine ? 0 : stored;
}

void Tembra3OscillatorLabPanel::refreshFmToggle(int index, juce::StringArray& fmLetters)
{
    const int engine = processor.getOscillatorEngine(index);
    const bool on = engine == fmEngine;
    // While FM is off the current engine is the one to return to, which is also why the tooltip
    // below names it.
    returnEngines[(size_t) index] = on ? storedReturnEngine(index) : engine;

    auto& toggle = fmToggleButtons[(size_t) index];
    const auto letter = letterOf(index);
    toggle.setToggleState(on, juce::dontSendNotification);
    toggle.setButtonText("OSC " + letter + (on ? " / FM ON" : " / FM OFF"));
    toggle.setTooltip(on ? "Turn FM off on OSC " + letter + " and restore its previous engine."
                         : "Turn FM on for OSC " + letter + ". Turning it off restores "
                               + processor.getOscillatorEngineDisplayName(index) + ".");
    if (on)
        fmLetters.add(letter);
}

void Tembra3OscillatorLabPanel::refresh()
{
    bindFmEditor();

    // Filled by refreshFmToggle during the loop. With FM on the first and third oscillators the
    // status reads "FM ACTIVE / OSC A, C".
    juce::StringArray fmLetters;
    for (int i = 0; i < oscillatorCount; ++i)
    {
        refreshOscillator(i);
        refreshFmToggle(i, fmLetters);
    }

    fmStatusLabel.setText(fmLetters.isEmpty() ? juce::String("FM OFF / Select an oscillator above to use the operators.")
                                              : "FM ACTIVE / OSC " + fmLetters.joinIntoString(", "),
                          juce::dontSendNotification);
    // The palette belongs to this look-and-feel class; under another one the label keeps the
    // colour it has.
    if (const auto* look = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel()))
        fmStatusLabel.setColour(juce::Label::textColourId,
                                fmLetters.isEmpty() ? look->getPalette().textSecondary : look->getPalette().text);

    for (auto& editor : envelopeEditors)
        editor->repaint();
    refreshVisuals();
    repaint();
}

void Tembra3OscillatorLabPanel::visibilityChanged()
{
    // handleAsyncUpdate drops updates while the panel is not showing, so the controls have to
    // catch up here.
    refresh();
}

void Tembra3OscillatorLabPanel::parameterChanged(const juce::String&, float)
{
    // Parameter listeners can be called on whichever thread changed the value, the audio thread
    // included, so no component is touched here. Several triggers before the message thread gets
    // to them collapse into one refresh.
    triggerAsyncUpdate();
}

void Tembra3OscillatorLabPanel::handleAsyncUpdate()
{
    if (tembra::ui::showing(*this))
        refresh();
}

// ---- Handlers ------------------------------------------------------------------------

void Tembra3OscillatorLabPanel::zadedModeChosen(int index)
{
    auto& menu = zadedModeBoxes[(size_t) index];
    // Item IDs are mode + 1, so ID 3 selects mode 2. ID 0 means nothing is selected and changes
    // nothing, though the menus are still brought back into line below.
    if (const int chosen = menu.getSelectedId(); chosen > 0)
    {
        // Its own undo step, like an engine change.
        ScopedSoundTransaction step(processor.getParameterState(), "Select oscillator engine");
        processor.selectZadedSourceMode(index, static_cast<tembra::ZadedSourceMode>(chosen - 1));
    }
    // The menus show what the processor made of the choice, not the click.
    menu.getProperties().remove("tembraObservedChoice");
    engineBoxes[(size_t) index].getProperties().remove("tembraObservedChoice");
    refresh();
}

void Tembra3OscillatorLabPanel::engineChosen(int index)
{
    auto& menu = engineBoxes[(size_t) index];
    if (const int chosen = menu.getSelectedId(); chosen > 0)
    {
        // The braces end the transaction before refresh runs, so it covers the engine change
        // alone.
        ScopedSoundTransaction step(processor.getParameterState(), "Select oscillator engine");
        // A negative result marks an ordinary engine choice. Otherwise the menu item stands for a
        // source mode and takes the same processor call as zadedModeChosen.
        if (const int mode = Tembra3AudioProcessor::zadedModeForEngineChoice(chosen); mode < 0)
            processor.selectOscillatorEngineChoice(index, chosen);
        else
            processor.selectZadedSourceMode(index, static_cast<tembra::ZadedSourceMode>(mode));
    }
    menu.getProperties().remove("tembraObservedChoice");
    refresh();
}

void Tembra3OscillatorLabPanel::editOscillatorChosen()
{
    // With no selection the ID is 0 and the index -1, which the clamp turns into the first
    // oscillator.
    const int index = juce::jlimit(0, oscillatorCount - 1, editOscillatorBox.getSelectedId() - 1);
    if (index == focusedOscillator)
        return;
    focusedOscillator = index;
    getProperties().set("focusedOscillator", index);
    refresh();
    // Called after refresh, so the listener finds the panel already bound to the new oscillator's
    // bank. Choosing the oscillator already in focus returns earlier and does not call it.
    if (onFocusedOscillatorChanged)
        onFocusedOscillatorChanged(index);
}

void Tembra3OscillatorLabPanel::ownBankClicked()
{
    processor.setOscillatorFmOwnBank(focusedOscillator, ownBankButton.getToggleState());
    // bindFmEditor sets the button again from the processor, so it shows the bank actually in use
    // rather than the click.
    refresh();
}

void Tembra3OscillatorLabPanel::copySharedClicked()
{
    processor.copySharedFmToOscillator(focusedOscillator);
    refresh();
}

void Tembra3OscillatorLabPanel::helpClicked()
{
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::InfoIcon)
                       .withTitle(tembra::ui::i18n::tr("Oscillators and FM"))
                       .withMessage(tembra::ui::i18n::tr(helpButton.getTooltip()))
                       .withButton(tembra::ui::i18n::tr("OK"))
                       .withAssociatedComponent(this);
    // Returns at once; with no callback, nothing waits for the dialog to close.
    juce::AlertWindow::showAsync(options, nullptr);
}

void Tembra3OscillatorLabPanel::exactValueRequested(int op, int point)
{
    // Maps the editor's point number to a dial: point 2 opens sustain. Numbers outside 0..3 are
    // clamped to attack or release.
    static constexpr std::array<OperatorDial, 4> pointDials { OperatorDial::attack, OperatorDial::decay,
                                                              OperatorDial::sustain, OperatorDial::release };
    auto& dial = operatorDial(op, pointDials[(size_t) juce::jlimit(0, 3, point)]);
    dial.knob.grabKeyboardFocus();
    // What Return does on the dial: its value entry, when it offers one.
    (void) dial.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
}

void Tembra3OscillatorLabPanel::fmToggleClicked(int index)
{
    // The processor's engine decides the direction, not the button, whose toggle state the click
    // has already flipped.
    const int current = processor.getOscillatorEngine(index);
    const bool fmOn = current == fmEngine;
    // Turning FM on remembers the engine it replaces; FM itself never is one.
    const int back = fmOn ? storedReturnEngine(index) : current;
    returnEngines[(size_t) index] = back;
    const int target = fmOn ? back : fmEngine;
    {
        ScopedSoundTransaction step(processor.getParameterState(),
                                    (fmOn ? "Disable FM on OSC " : "Enable FM on OSC ") + letterOf(index));
        // Written with the undo manager inside the same transaction as the engine change, so the
        // remembered engine and the switch belong to one step. From engine 3, the first click
        // stores 3 and selects FM; the next reads 3 and goes back to it.
        processor.getParameterState().state.setProperty("fmReturnEngine" + juce::String(index + 1), back,
                                                        &processor.getUndoManager());
        processor.setOscillatorEngine(index, target);
    }
    refresh();
}

// ---- Layout ------------------------------------------------------------------------------

void Tembra3OscillatorLabPanel::layOutShapeRow(int index, juce::Rectangle<int> row)
{
    auto& zaded = zadedModeBoxes[(size_t) index];
    if (zaded.isVisible())
    {
        const int w = row.getWidth();
        // A row 300 wide gives min(146, 300, 126) = 126 to the mode menu, then a gap of 8, leaving
        // 166 for the shape menu. At 140 the split is 70, 8 and 62; at 50 the mode menu takes
        // everything and the gap shrinks to 0.
        const int m = juce::jmin(w < 150 ? 70 : (w - 8) / 2, w, 126);
        zaded.setBounds(row.removeFromLeft(m));
        row.removeFromLeft(juce::jmin(w - m, 8));
    }
    shapeBoxes[(size_t) index].setBounds(row);
    sourceLabels[(size_t) index].setBounds(row);
}

void Tembra3OscillatorLabPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // Four columns with three gaps of 12 between them. The 4 and the 36 are literals, so another
    // oscillator count would need both changed.
    const int c = (W - 36) / 4;
    // The third dial's offset is computed as 2 * b / 3 and not as 2 * r, so rounding is not
    // doubled: b = 275 gives 183, not 182.
    const int b = c - 24, r = b / 3, r2 = 2 * b / 3, t = (c - 44) / 2;

    // Both views are laid out whatever the mode. Their areas overlap, for example the source dials
    // and the operator dials, and setMode's visibility decides which is seen. The slot also serves
    // as operator index here, so oscillatorCount and operatorCount have to be equal.
    for (int i = 0; i < oscillatorCount; ++i)
    {
        const auto slot = (size_t) i;
        const int d = 22 + i * (c + 12);
        envelopeEditors[slot]->setBounds(d - 4, 592, c - 36, 140);
        engineBoxes[slot].setBounds(d - 4, 50, c - 36, 32);
        layOutShapeRow(i, { d - 4, 114, c - 36, 32 });
        sourceDials[slot][(size_t) SourceDial::wave].setBounds(d - 10, 365, r, 160);
        sourceDials[slot][(size_t) SourceDial::character].setBounds(d - 10 + r, 365, r, 160);
        sourceDials[slot][(size_t) SourceDial::drift].setBounds(d - 10 + r2, 365, r, 160);
        for (int k = 0; k < 2; ++k)
        {
            detailDials[slot][(size_t) k].setBounds(d + k * t, 535, t, 140);
            // Shares its column position with the detail dial above, 50 lower and 8 narrower.
            detailChoiceBoxes[slot][(size_t) k].setBounds(d + k * t, 585, t - 8, 30);
        }
        // The rows start at 273, 379 and 485, so the last one ends at 587, just above the envelope
        // editors at 592.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
                operatorDials[slot][(size_t) (row * 2 + column)].setBounds(d - 10 + column * (b / 2), 273 + 106 * row,
                                                                          b / 2, 102);
        // Anchored to the right edge: the fourth button ends at W - 20, level with the status
        // label's end. The modulation source menu ends at 576 from the left, so the two groups
        // stay apart from a width of 1180 upwards.
        fmToggleButtons[slot].setBounds(W - 604 + 148 * i, 36, 140, 32);
    }

    helpButton.setBounds(W - 32, H - 30, 28, 24);
    algorithmBox.setBounds(18, 36, 315, 32);
    modSourceBox.setBounds(351, 36, 225, 32);
    fmStatusLabel.setBounds(W - 604, 72, 584, 22);
    editOscillatorBox.setBounds(18, 76, 166, 26);
    ownBankButton.setBounds(194, 76, 130, 26);
    copySharedButton.setBounds(334, 76, 210, 26);
    // The three bank dials are also placed from the right, 195 apart and 145 wide, leaving gaps of
    // 50.
    indexDial.setBounds(W - 580, 108, 145, 100);
    feedbackDial.setBounds(W - 385, 108, 145, 100);
    modDepthDial.setBounds(W - 190, 108, 145, 100);
}
