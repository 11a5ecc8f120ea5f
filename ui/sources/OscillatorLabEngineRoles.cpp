// The oscillator lab's engine roles: what each fixed control of an
// oscillator column edits for the current engine, source type or design
// core (binding, caption, unit, hint), whether the column shows its base-wave
// menu or a read-only source field, and which controls are greyed out with
// the hint that says why. Controls are rebound only when their parameter ID
// changes; captions, hints and enable states are re-applied on every pass,
// and the availability also on every visual tick, so greying follows
// modulation and scenes live.
#include "ui/sources/Tembra3OscillatorLabPanel.h"

#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/SourceEngine.h"
#include "plugin/processor/PluginProcessor.h"
#include "engine/oscillators/WavetableBank.h"
#include "ui/sources/SourceEngineMenus.h"

namespace
{
using tembra::SourceEngine;
using Choice = Tembra3OscillatorEngineSelection::Choice;
using SourceDial = Tembra3OscillatorLabPanel::SourceDial;

constexpr int engineCode(SourceEngine engine) noexcept { return static_cast<int>(engine); }

// Splits the engines in two: codes below this one are classic and use engineTexts and engineRow,
// codes from here up are architectures and use architectureRow.
constexpr int firstArchitecture = engineCode(SourceEngine::reed);
// Item IDs the engine menu shows in place of the engine choice code while the oscillator has a
// Zaded mode or uses an instrument.
constexpr int zadedItem = 13, instrumentsItem = 2001;
constexpr int modalMode = static_cast<int>(tembra::ZadedSourceMode::modal);
// The algorithm index without links between operators, case 5 in the algorithm picture. With no
// feedback either, INDEX has nothing to act on.
constexpr int parallelCarriers = 5;
constexpr float fullTableBlend = 99.999f; // Prism's TABLE BLEND at which the base wave is silent

// The lab's own texts of the classic engines 0..6.
struct EngineText
{
    const char* menuTooltip;
    const char* characterHint;
};
// Indexed directly by engine code, so the order of the rows must follow the codes of the classic
// engines.
constexpr std::array<EngineText, 7> engineTexts { {
    { "Wavetable: your selected library bank. WT POS and Warp remain active.",
      "Spectral tilt of the selected table: dark below 35 percent, uncoloured at 35, brighter above it." },
    { "Vintage: classic band-limited waves. Character adds body; Drift adds slow pitch movement.",
      "Add soft circuit saturation and asymmetric body to the selected classic waveform." },
    { "Hard Digital: two phase-offset wave layers. Character changes their phase and balance.",
      "Balance the raw oscillator with a phase-offset layer of its selected shape." },
    { "Electric: original harmonic engine. Character moves from rounded to bright metallic partials.",
      "Move from rounded harmonics to bright electric partials." },
    { "FM: four sine operators with phase modulation. Open FM OPERATORS to edit their ratios and envelopes.",
      "Carrier colour: 35 percent retains sine carriers; lower values add even harmonics, higher values add odd "
      "harmonics. Ratios, feedback and envelopes stay editable in FM OPERATORS." },
    { "Voltage: measured reference instrument waveforms across four registers. Free phase on note attacks; pair with "
      "Voltage LP.",
      "Blend measured VCO profiles; the upper range adds soft circuit colour. VCO DRIVE and CONTOUR provide "
      "independent shaping." },
    { "Poly Circuit: coupled dual oscillators with gentle detuning, nonlinear low-pass colour and bounded "
      "regeneration.",
      "Couple the independently running oscillators through phase modulation and the nonlinear circuit." },
} };

// Controls of the wave circuit and partial structure designs, by design
// parameter number: WAVE (partial design only), CHARACTER, DRIFT, details.
struct DesignRoles
{
    int wave;
    int character;
    int drift;
    std::array<int, 2> details;
    const char* characterCaption;
    const char* driftCaption;
    std::array<const char*, 2> detailCaptions;
};
// The wave number 0 is not read here, because refreshOscillator takes roles.wave for the partial
// design alone; a wave design keeps the ordinary source Wave parameter on its WAVE dial.
constexpr DesignRoles waveDesignRoles { 0, 2, 1, { 19, 15 }, "FOLD", "PHASE SKEW", { "PULSE WIDTH", "SOURCE LEVEL" } };
constexpr DesignRoles partialDesignRoles { 1, 5, 6, { 3, 2 }, "TILT", "PARITY", { "RATIO", "LIMIT" } };

constexpr const char* designHint = "Edit the active synthesis circuit.";
constexpr const char* waveHint = "Continuous wave selection across this engine. Drop an LFO, envelope or Macro to "
                                 "animate it.";
constexpr const char* driftHint = "Pitch drift in cents. Zero is stable; 0-3 ct retains subtle slow drift. Higher "
                                  "settings add independent organic motion between notes and oscillators. Hold a "
                                  "chord; the pitch trace is a reference trajectory.";

// A dial that matters only while a source value is up, with the hint for
// either state.
struct ValueGate
{
    SourceEngine engine;
    int slot;                            // detail slot 1 or 2
    bool menu;                           // the slot is a choice menu
    // Unused entries are null and are skipped when the gate is tested.
    std::array<const char*, 3> fields;   // any above 0 opens the gate
    const char* whenOpen;
    const char* whenClosed;
};
// Tested by refreshSourceControlAvailability after the general enable rules, so a row here has the
// last word on its slot. Rows for engines other than the current one are ignored.
constexpr std::array<ValueGate, 3> valueGates { {
    { SourceEngine::crosswind, 1, false, { "Character", "P2", "P3" },
      "Tune the second oscillator relative to the first; it also sets the sync and ring intervals.",
      "The second oscillator is absent from the current mix, ring and sync paths. Add OSC BALANCE, RING or SYNC to use "
      "SECOND TUNE." },
    { SourceEngine::ember, 1, false, { "P2", nullptr, nullptr }, "Set the decay time of the velocity-sensitive source accent.",
      "Add ACCENT to hear and edit its decay time. The saved ACCENT DECAY is retained while ACCENT is zero." },
    { SourceEngine::reed, 2, true, { "P1", nullptr, nullptr },
      "Choose the pitch and pulse width of the clock-divided sub oscillator.",
      "Add SUB LEVEL to hear and edit the clock-divided sub oscillator's range." },
} };

// The clamp makes any engine code yield a valid row: codes below the first architecture read row 0
// and codes past the end read row 6. Callers still have to check for a classic engine first, or
// they get another engine's texts.
const tembra::SourceArchitectureTraits& architectureRow(int engine)
{
    return tembra::sourceArchitectureTraits[(size_t) juce::jlimit(0, 6, engine - firstArchitecture)];
}

// Clamped like architectureRow, so an architecture code reads the last classic row instead of
// running past the table.
const tembra::OscillatorEngineTraits& engineRow(int engine)
{
    return tembra::oscillatorEngineTraits[(size_t) juce::jlimit(0, 6, engine)];
}

// Number 2 with the prefix osc1WaveCircuitP gives osc1WaveCircuitP2V19. The string must match the
// registered parameter ID exactly.
juce::String designId(const juce::String& prefix, int number)
{
    return prefix + juce::String(number) + "V19";
}

// The tooltips are worked out again on each pass, and the gated menus also on each tick, so equal
// text is filtered out here.
void setTooltipIfChanged(juce::SettableTooltipClient& client, const juce::String& text)
{
    if (client.getTooltip() != text)
        client.setTooltip(text);
}

// Rebinds a dial when its ID changed; the ID it is bound to is kept beside it.
bool rebind(Tembra3Dial& dial, juce::String& boundId, juce::AudioProcessorValueTreeState& tree, const juce::String& id,
            const juce::String& caption, const juce::String& unit, int role)
{
    if (id == boundId)
        return false;
    boundId = id;
    dial.bind(tree, id, caption, unit, role);
    return true;
}
} // namespace

// Brings one column in line with the processor. It syncs the menus, rebinds the dials whose ID
// changed, applies captions and hints from the general case to the special one, and lets the
// availability pass finish. Later steps overwrite earlier ones on purpose, so their order matters.
void Tembra3OscillatorLabPanel::refreshOscillator(int i)
{
    const auto slot = (size_t) i;
    auto& tree = processor.getParameterState();
    const int engine = processor.getOscillatorEngine(i);
    const int choiceCode = processor.getOscillatorEngineChoice(i);
    const int zadedMode = static_cast<int>(processor.getZadedSourceMode(i));
    const bool partial = processor.oscillatorUsesPartialDesign(i);
    const bool design = partial || processor.oscillatorUsesWaveDesign(i);
    const bool instrument = processor.oscillatorUsesInstrument(i);
    const bool classic = engine < firstArchitecture;
    // With neither design active this still points at the wave record, and designPrefix at the
    // wave circuit. Both are read only where design is true.
    const auto& roles = partial ? partialDesignRoles : waveDesignRoles;
    const auto n = juce::String(i + 1);
    const auto designPrefix = "osc" + n + (partial ? "PartialStructureP" : "WaveCircuitP");
    const auto source = [this, i](const juce::String& field) { return processor.getOscillatorSourceParameterId(i, field); };

    auto& zaded = zadedModeBoxes[slot];
    zaded.setVisible(zadedMode >= 0 && !fmMode);
    // Combo box items count from 1 because ID 0 means no selection, so mode 0 selects item 1.
    if (zadedMode >= 0)
        tembra::ui::syncChoiceFromState(zaded, zadedMode + 1, {});

    auto& engineMenu = engineBoxes[slot];
    // A Zaded mode wins over an instrument, and an instrument wins over the plain choice code.
    tembra::ui::syncChoiceFromState(engineMenu, zadedMode >= 0 ? zadedItem : instrument ? instrumentsItem : choiceCode, {});
    if (design || choiceCode == Choice::vectorTable)
        setTooltipIfChanged(engineMenu,
                            processor.getOscillatorEngineDisplayName(i) + " / Edit synthesis parameters in SOURCES > DESIGN.");
    else
        setTooltipIfChanged(engineMenu, classic ? juce::String(engineTexts[(size_t) juce::jmax(0, engine)].menuTooltip)
                                                : juce::String(architectureRow(engine).characterHelp));

    auto& shape = shapeBoxes[slot];
    if (const auto id = source("SourceShape"); id != boundShapeIds[slot])
    {
        // The old attachment has to go first. Assigning the new one directly would construct it
        // while the old one still exists, and the menu would serve two parameters for a moment.
        shapeAttachments[slot].reset();
        shape.getProperties().remove("tembraObservedChoice");
        shape.getProperties().remove("tembraObservedChoiceText");
        boundShapeIds[slot] = id;
        shapeAttachments[slot] = std::make_unique<tembra::ui::IdMappedComboAttachment>(tree, id, shape);
    }
    // Names the shapes and decides between menu and field before the selection is synced below.
    refreshSourceField(i);
    const auto* shapeValue = tree.getRawParameterValue(boundShapeIds[slot]);
    // The parameter counts from 0 and the items from 1, so a value of 2 selects item 3. A missing
    // parameter selects the first item.
    tembra::ui::syncChoiceFromState(shape, shapeValue != nullptr ? static_cast<int>(shapeValue->load()) + 1 : 1, {});

    auto& dials = sourceDials[slot];
    auto& character = dials[(size_t) SourceDial::character];
    auto& drift = dials[(size_t) SourceDial::drift];
    // The design parameters have no unit, the source ones use percent and cents. The CHARACTER
    // caption given here is replaced further down on each pass.
    rebind(character, boundCharacterIds[slot], tree, design ? designId(designPrefix, roles.character) : source("Character"),
           "CHARACTER", design ? "" : "%", i);
    rebind(drift, boundDriftIds[slot], tree, design ? designId(designPrefix, roles.drift) : source("Drift"), "DRIFT",
           design ? "" : "ct", i);
    // The availability pass can disable these two dials but does not enable them, so without this
    // reset they would stay grey after leaving the vector table.
    character.setEnabled(true);
    drift.setEnabled(true);
    drift.setHelpText(driftHint);

    if (classic)
    {
        character.setCaption(engineRow(engine).title);
        character.setHelpText(engineTexts[(size_t) juce::jmax(0, engine)].characterHint);
    }
    else
    {
        character.setCaption(architectureRow(engine).characterLabel);
        character.setHelpText(architectureRow(engine).characterHelp);
    }
    drift.setCaption(design ? roles.driftCaption : "DRIFT");
    // Replaces the engine's caption and hint for the modal mode. The design block below comes
    // later and would win if both applied.
    if (zadedMode == modalMode)
    {
        character.setCaption("BRILLIANCE");
        character.setHelpText("Brightness of the mallet strike and high-mode decay.");
    }
    if (design)
    {
        character.setCaption(roles.characterCaption);
        character.setHelpText(designHint);
        drift.setHelpText(designHint);
    }

    // Runs before the availability pass, which may replace the ordinary slot hints set here with
    // the reason for greying.
    for (int k = 1; k <= 2; ++k)
        bindDetailSlot(i, k, engine);

    auto& wave = dials[(size_t) SourceDial::wave];
    const auto waveId = partial ? designId(designPrefix, roles.wave) : source("Wave");
    // The hint set here holds until the availability pass at the end of this method writes its own
    // WAVE hint.
    if (rebind(wave, boundWaveIds[slot], tree, waveId, partial ? "PARTIALS" : instrument ? "START" : "WAVE",
               partial ? "" : "%", i))
        wave.setHelpText(waveHint);

    // Has to stay last: it greys controls that were enabled above and replaces hints that were set
    // above.
    refreshSourceControlAvailability(i);
}

// Points detail slot k, 1 or 2, at the parameter the current engine gives it, shown as a dial or
// as a choice menu. Both controls exist for each slot and share its place; the descriptor decides
// which one is bound and visible.
void Tembra3OscillatorLabPanel::bindDetailSlot(int i, int k, int engine)
{
    const auto slot = (size_t) i;
    const auto s = slotIndex(k);
    const bool partial = processor.oscillatorUsesPartialDesign(i);
    const bool design = partial || processor.oscillatorUsesWaveDesign(i);
    const bool architecture = engine >= firstArchitecture;
    const auto n = juce::String(i + 1);
    const auto& roles = partial ? partialDesignRoles : waveDesignRoles;

    juce::String id;
    // A design takes the slot before the engine does, then come architectures, FM and the other
    // classic engines. Slot 1 of the first oscillator on classic engine 2, for instance, becomes
    // osc1EngineDetail2P1.
    if (design)
        id = designId("osc" + n + (partial ? "PartialStructureP" : "WaveCircuitP"), roles.details[s]);
    else if (architecture)
        id = processor.getOscillatorSourceParameterId(i, "P" + juce::String(k));
    else if (engine == engineCode(SourceEngine::fmOperators))
        id = processor.getOscillatorFmParameterPrefix(i) + (k == 1 ? "Index" : "Op2Ratio");
    else
        id = "osc" + n + "EngineDetail" + juce::String(engine) + "P" + juce::String(k);

    // Null for classic engines and for the partial design, which take their captions and hints
    // from engineRow and the design roles instead.
    const auto* descriptor = architecture && !partial ? &architectureRow(engine).parameters[s] : nullptr;
    const bool isChoice = descriptor != nullptr && descriptor->isChoice;
    auto& dial = detailDials[slot][s];
    auto& menu = detailChoiceBoxes[slot][s];

    if (id != boundDetailIds[slot][s])
    {
        boundDetailIds[slot][s] = id;
        // Released before the menu is cleared and refilled, so the old parameter is no longer tied
        // to a menu whose items change. It also frees the parameter when the slot turns from a
        // menu into a dial.
        detailChoiceAttachments[slot][s].reset();
        auto& tree = processor.getParameterState();
        if (isChoice)
        {
            menu.clear(juce::dontSendNotification);
            menu.getProperties().remove("tembraObservedChoice");
            menu.getProperties().remove("tembraObservedChoiceText");
            // Item IDs are the choice index plus one, since 0 means no selection.
            for (int c = 0; c < descriptor->choiceCount; ++c)
                menu.addItem(descriptor->choices[(size_t) c], c + 1);
            // The panel's paint method draws this name as the caption above the menu.
            menu.setName(descriptor->label);
            menu.setTooltip(descriptor->help);
            detailChoiceAttachments[slot][s] = std::make_unique<tembra::ui::IdMappedComboAttachment>(tree, id, menu);
        }
        else
        {
            juce::String caption, unit;
            if (design)
                caption = roles.detailCaptions[s];
            else if (descriptor != nullptr)
                caption = descriptor->label, unit = descriptor->unit;
            else
                caption = k == 1 ? engineRow(engine).detail1Label : engineRow(engine).detail2Label,
                unit = engine == engineCode(SourceEngine::fmOperators) && k == 2 ? "x" : "%";
            dial.bind(tree, id, caption, unit, i);
        }
    }

    // In the engine view exactly one of the two is visible; in FM mode both are hidden.
    dial.setVisible(!fmMode && !isChoice);
    menu.setVisible(!fmMode && isChoice);
    // Applied on each pass, even without a new binding, because the availability pass may have
    // left a greying reason in the hint. A menu gets its help text once, when it is filled.
    if (!isChoice)
        dial.setHelpText(design ? juce::String(designHint)
                         : descriptor != nullptr ? juce::String(descriptor->help)
                         : juce::String(k == 1 ? engineRow(engine).detail1Help : engineRow(engine).detail2Help));
}

// Chooses between the base-wave menu and the read-only field, and fills the field. It runs from
// refreshOscillator and on each visual tick, so a change of engine or table blend shows without a
// rebind.
void Tembra3OscillatorLabPanel::refreshSourceField(int i)
{
    const auto slot = (size_t) i;
    const int engine = processor.getOscillatorEngine(i);
    // Prism counts as a pure table source once its P3 value reaches the full blend; below that the
    // base wave is still heard and its menu stays.
    const bool tableOnly = engine == engineCode(SourceEngine::prism)
                        && raw(processor.getOscillatorSourceParameterId(i, "P3")) >= fullTableBlend;
    auto& shape = shapeBoxes[slot];
    tembra::ui::nameSourceShapes(shape, static_cast<int>(processor.getZadedSourceMode(i)) == modalMode);

    const bool wavetable = engine == engineCode(SourceEngine::wavetable);
    const bool operators = engine == engineCode(SourceEngine::fmOperators);
    const bool fieldShown = wavetable || operators || tableOnly;
    // Under a partial design the menu stays visible but disabled, whereas a column that shows the
    // field hides the menu altogether.
    shape.setEnabled(!fieldShown && !processor.oscillatorUsesPartialDesign(i));
    shape.setVisible(!fieldShown && !fmMode);

    auto& field = sourceLabels[slot];
    field.setVisible(fieldShown && !fmMode);
    // A wavetable's name is the user's own text, never translated.
    field.getProperties().set("tembraLiteralText", tableOnly || wavetable);
    // The text is empty whenever the menu is shown, so no old name stays behind in the hidden
    // field.
    const juce::String text = tableOnly || wavetable ? processor.getOscillatorWavetableName(i)
                            : operators              ? juce::String("Four sine operators")
                                                     : juce::String();
    field.setText(text, juce::dontSendNotification);
}

// Decides which controls have an effect right now and explains the ones that do not. General rules
// come first, then the vector table, then the value gates, each free to override the one before.
// It is called at the end of refreshOscillator and on each visual tick, so it must not depend on a
// rebind having happened.
void Tembra3OscillatorLabPanel::refreshSourceControlAvailability(int i)
{
    const auto slot = (size_t) i;
    const int engine = processor.getOscillatorEngine(i);
    const bool instrument = processor.oscillatorUsesInstrument(i);
    const bool partial = processor.oscillatorUsesPartialDesign(i);
    const auto source = [this, i](const char* field) { return processor.getOscillatorSourceParameterId(i, field); };

    const bool tableSource = engine == engineCode(SourceEngine::wavetable)
                          || (engine == engineCode(SourceEngine::prism) && raw(source("P3")) >= fullTableBlend);
    // The bank is asked for only when a table is the source; for other sources the null pointer is
    // not consulted.
    const auto bank = tableSource ? processor.getOscillatorWavetableBank(i) : nullptr;
    auto& wave = sourceDials[slot][(size_t) SourceDial::wave];
    // An instrument keeps the dial active as its sample start, whatever its frame count. A plain
    // table needs at least two frames to scan, and a missing bank greys the dial.
    const bool waveMatters = !tableSource || instrument || (bank != nullptr && bank->frameCount() > 1);
    wave.setEnabled(waveMatters);
    wave.setHelpText(partial      ? "Number of active partials in this oscillator."
                     : instrument ? "Sample start for the next note or one-shot envelope cycle."
                     : waveMatters
                         ? waveHint
                         : "The selected wavetable has one frame. Choose a multi-frame table to enable WAVE scanning; "
                           "spectral colour and phase shaping remain available.");

    auto& details = detailDials[slot];
    auto& menus = detailChoiceBoxes[slot];
    // INDEX stays active unless the algorithm is the parallel one and feedback is zero. Algorithm
    // 5 with feedback at 0.2 keeps it, and a missing feedback parameter counts as zero.
    bool indexMatters = true;
    if (engine == engineCode(SourceEngine::fmOperators))
    {
        const auto prefix = processor.getOscillatorFmParameterPrefix(i);
        const auto* feedback = processor.getParameterState().getRawParameterValue(prefix + "Feedback");
        indexMatters = static_cast<int>(raw(prefix + "Algorithm")) != parallelCarriers
                    || (feedback != nullptr && feedback->load() > 0.0f);
    }
    // Dial and menu get the same state, since either may be the visible one for this slot.
    details[0].setEnabled(indexMatters);
    menus[0].setEnabled(indexMatters);
    // Slot 2 is enabled first because a gate or the vector table may have greyed it on an earlier
    // pass.
    details[1].setEnabled(true);
    menus[1].setEnabled(true);
    if (!indexMatters)
        details[0].setHelpText("Parallel carriers with zero feedback have no phase-modulation path. Choose a modulating "
                               "algorithm or add operator feedback to enable INDEX.");

    // Has to follow the enabling above, which would otherwise undo it. The WAVE dial and the menus
    // are left as they are.
    if (processor.getOscillatorEngineChoice(i) == Choice::vectorTable)
    {
        sourceDials[slot][(size_t) SourceDial::character].setEnabled(false);
        sourceDials[slot][(size_t) SourceDial::drift].setEnabled(false);
        details[0].setEnabled(false);
        details[1].setEnabled(false);
    }

    for (const auto& gate : valueGates)
    {
        if (engineCode(gate.engine) != engine)
            continue;
        bool open = false;
        // One field above zero is enough: for crosswind, Character 0, P2 0 and P3 20 open the
        // gate. With all of them at zero the control is greyed and shows whenClosed.
        for (const auto* field : gate.fields)
            open = open || (field != nullptr && effective(source(field)) > 0.0);
        const auto s = slotIndex(gate.slot);
        if (gate.menu)
        {
            menus[s].setEnabled(open);
            // The menu's tooltip is written only when it differs, as this runs on each tick.
            setTooltipIfChanged(menus[s], open ? gate.whenOpen : gate.whenClosed);
        }
        else
        {
            details[s].setEnabled(open);
            details[s].setHelpText(open ? gate.whenOpen : gate.whenClosed);
        }
    }
}
