// The source panel's refresh pass: what the six source dials, the base-wave
// and detail menus and the inspector buttons mean for the focused
// oscillator's engine, and the bindings that follow from it. A control is
// rebound only when its parameter ID changed, so attachments and display
// bindings survive repeated refreshes.
#include "ui/sources/Tembra3SourceArchitecturePanel.h"
#include "plugin/parameterstate/SharedShapeParameters.h"

#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/SourceEngine.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/SliderTravel.h"
#include "ui/sources/SourceEngineMenus.h"

namespace
{
using tembra::SourceEngine;
using tembra::ZadedSourceMode;

// Engine and mode arrive from the processor or travel between these methods as ints; both helpers
// keep the enum comparisons in that type.
constexpr int engineCode(SourceEngine engine) noexcept { return static_cast<int>(engine); }
constexpr int modeCode(ZadedSourceMode mode) noexcept { return static_cast<int>(mode); }

// The fixed texts of one basic dial. The table's order is the dial order, which basicParameterId
// and the two index tests for LEVEL (3) and WARP AMOUNT (5) rely on.
struct BasicRole
{
    const char* caption;
    const char* unit;
    const char* tooltip;
};

constexpr std::array<BasicRole, 6> basicRoles { {
    { "COARSE", "st",
      "Tune only this source in semitones. Other source tuning and the shared unison settings remain independent." },
    { "FINE", "ct",
      "Fine tuning of this source in cents. This differs from shared unison detune and this engine's time-varying "
      "DRIFT." },
    { "PHASE", "deg",
      "Set this source's oscillator start phase. Random phase and the shared unison phase spread can also affect note "
      "starts." },
    { "LEVEL", "dB",
      "This source's stored output level before the voice filters. The separate power switch retains this value while "
      "off." },
    { "PAN", "%",
      "Pan only this source before the voice filters. Shared unison stereo spread remains a separate setting." },
    { "WARP AMOUNT", "%",
      "Amount of the selected phase-domain Warp on this source. Choose a Warp mode to enable this control." },
} };

// Parameter names for dials 0 to 4. The first oscillator uses the unprefixed names, the others the
// suffixes after their prefix, so both lists must stay in the same order.
constexpr const char* legacyBasicIds[] = { "coarseSemitones", "fineCents", "phaseDegrees", "oscillatorGain", "pan" };
constexpr const char* basicSuffixes[] = { "CoarseSemitones", "FineCents", "PhaseDegrees", "Gain", "Pan" };

// Controls of the source design tables shown on the six dials.
constexpr std::array<int, 6> partialStructurePicks { 0, 4, 5, 2, 1, 22 };
// Like the partial picks, these are zero-based table rows, while the IDs count from one: row 18 is
// bound as "P19". Dial 0 is missing because it scans the wavetable.
constexpr std::array<int, 4> waveCircuitPicks { 1, 0, 18, 14 }; // dials 1 to 4

constexpr const char* classicWaveTooltip = "Shape-specific wave travel. Wavetable scans the selected bank; procedural "
                                           "sources retain their selected base wave at both endpoints.";
constexpr const char* classicCharacterTooltip = "Engine-specific spectral colour and circuit behaviour. This is the "
                                                "same parameter shown on OSC ENGINES.";
constexpr const char* driftTooltip = "Pitch drift in cents, independent for this source. Hold a note or chord to hear "
                                     "its movement. The reference pitch trace shows twelve seconds on a fixed scale.";

// The table's first row belongs to REED, so the engine code is shifted by that amount and clamped
// to the seven rows. An engine before REED would get the first row, which is why callers handle
// the classic engines separately.
const tembra::SourceArchitectureTraits& architectureRow(int engine)
{
    return tembra::sourceArchitectureTraits[(size_t) juce::jlimit(0, 6, engine - engineCode(SourceEngine::reed))];
}
} // namespace

// WARP AMOUNT has a prefixed ID for the first oscillator too, so it is answered before the special
// case. Other indices are clamped to the five names. Index 1 gives "fineCents" for the first
// oscillator and the prefix plus "FineCents" for the rest.
juce::String Tembra3SourceArchitecturePanel::basicParameterId(int index) const
{
    if (index == 5)
        return prefix() + "WarpAmount";
    const int i = juce::jlimit(0, 4, index);
    return focusedOscillator == 0 ? juce::String(legacyBasicIds[i]) : prefix() + basicSuffixes[i];
}

void Tembra3SourceArchitecturePanel::setHelp(Tembra3Dial& dial, const juce::String& text)
{
    dial.setHelpText(text);
}

// Points the power switch, the six basic dials and the Warp menu at the focused oscillator.
// Remembered IDs decide what is rebound. It enables all basic dials again, so updateAvailability()
// has to run afterwards to grey WARP AMOUNT where needed.
void Tembra3SourceArchitecturePanel::bindBasics()
{
    auto& tree = processor.getParameterState();
    if (const auto id = prefix() + "Enabled"; id != powerId)
    {
        // The old attachment must go before the new one exists. A new attachment first puts its
        // parameter's state on the button, and an old one still listening would write that state
        // into the previous oscillator's parameter.
        powerAttachment.reset();
        powerId = id;
        powerButton.getProperties().set("tembraParameterId", powerId);
        // Without the parameter the button stays unattached. The ID is remembered all the same, so
        // the lookup is not repeated on each refresh.
        if (tree.getParameter(powerId) != nullptr)
            powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(tree, powerId,
                                                                                                     powerButton);
    }

    for (size_t i = 0; i < basicDials.size(); ++i)
    {
        auto& dial = basicDials[i];
        const auto id = basicParameterId((int) i);
        if (id != basicIds[i])
        {
            basicIds[i] = id;
            dial.bind(tree, id, basicRoles[i].caption, basicRoles[i].unit, focusedOscillator);
            // The level dial needs its special knob handling for the new ID, so this is set up
            // again after each bind and not just once.
            if (i == 3)
                tembra::ui::configureLevelInteraction(dial.knob, id);
        }
        dial.getProperties().set("parameterId", id);
        // Help and enabled state are restored on each refresh, even without a rebind, because the
        // Warp rule may have replaced both.
        setHelp(dial, basicRoles[i].tooltip);
        dial.setEnabled(true);
    }

    if (const auto id = prefix() + "WarpMode"; id != warpModeId)
    {
        warpModeAttachment.reset();
        // The observed choice belongs to the previous parameter, so it is dropped together with
        // the attachment.
        warpModeBox.getProperties().remove("tembraObservedChoice");
        warpModeBox.getProperties().remove("tembraObservedChoiceText");
        warpModeId = id;
        if (tree.getParameter(warpModeId) != nullptr)
            warpModeAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(tree, warpModeId, warpModeBox);
    }
}

// Binds one source dial, or only relabels it when the ID is the same. The unit goes in with a new
// binding, while caption, help and enabled state are set on each call. That is how the modal
// layout renames a dial by passing its current ID again. As the dial ends up enabled, the
// availability rules must follow.
void Tembra3SourceArchitecturePanel::bindDial(int index, const juce::String& parameterId, const juce::String& caption,
                                              const juce::String& unit, const juce::String& tooltip)
{
    auto& dial = sourceDials[(size_t) index];
    if (parameterId != sourceIds[(size_t) index])
    {
        sourceIds[(size_t) index] = parameterId;
        dial.bind(processor.getParameterState(), parameterId, caption, unit, focusedOscillator);
    }
    dial.setCaption(caption);
    setHelp(dial, tooltip);
    dial.setEnabled(true);
}

void Tembra3SourceArchitecturePanel::bindShape(int zadedMode)
{
    auto& tree = processor.getParameterState();
    if (const auto id = processor.getOscillatorSourceParameterId(focusedOscillator, "SourceShape"); id != shapeId)
    {
        shapeAttachment.reset();
        shapeBox.getProperties().remove("tembraObservedChoice");
        shapeBox.getProperties().remove("tembraObservedChoiceText");
        shapeId = id;
        // The items must be in the menu before the attachment is made, so that it finds an entry
        // for the current value. Item IDs start at 1 because a combo box uses 0 for no selection.
        if (const auto* choices = tembra::choiceTextsOf(tree.getParameter(shapeId)))
        {
            shapeBox.clear(juce::dontSendNotification);
            for (int i = 0; i < choices->size(); ++i)
                shapeBox.addItem((*choices)[i], i + 1);
        }
        if (tree.getParameter(shapeId) != nullptr)
            shapeAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(tree, shapeId, shapeBox);
    }
    // This stands outside the ID test: switching modal on or off can change the names while the
    // parameter stays the same.
    tembra::ui::nameSourceShapes(shapeBox, zadedMode == modeCode(ZadedSourceMode::modal));
}

// Fills the detail menu from the engine's table row. The index picks one of the three detail
// parameters. Items are rebuilt only for a new ID, after the old attachment is gone, so clearing
// the list cannot reach the old parameter. Tooltip and caption are taken from the row each time.
void Tembra3SourceArchitecturePanel::bindDetailChoice(int index, const juce::String& parameterId, int engine)
{
    const auto& control = architectureRow(engine).parameters[(size_t) index];
    if (parameterId != detailChoiceId)
    {
        detailChoiceAttachment.reset();
        detailChoiceBox.clear(juce::dontSendNotification);
        detailChoiceBox.getProperties().remove("tembraObservedChoice");
        detailChoiceBox.getProperties().remove("tembraObservedChoiceText");
        for (int c = 0; c < control.choiceCount; ++c)
            detailChoiceBox.addItem(control.choices[(size_t) c], c + 1);
        detailChoiceId = parameterId;
        auto& tree = processor.getParameterState();
        if (tree.getParameter(detailChoiceId) != nullptr)
            detailChoiceAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(tree, detailChoiceId,
                                                                                           detailChoiceBox);
    }
    setTooltipIfChanged(detailChoiceBox, control.help);
    detailChoiceCaption = control.label;
}

// Shows the first dials up to the count and hides the rest. The design layouts bind from dial 0
// upwards, so a count of 5 hides just the last one.
void Tembra3SourceArchitecturePanel::showOnlyDials(int count)
{
    for (int i = 0; i < (int) sourceDials.size(); ++i)
        sourceDials[(size_t) i].setVisible(i < count);
}

// Lays out the dials for an engine without a sample or design layout. Engines before REED take
// their texts from the classic table and the later ones from the architecture table. Modal then
// relabels what was bound here, so its block must come last.
void Tembra3SourceArchitecturePanel::bindEngineLayout(int engine, int zadedMode)
{
    const int osc = focusedOscillator;
    const auto source = [this, osc](const juce::String& field) { return processor.getOscillatorSourceParameterId(osc, field); };
    const bool classic = engine < engineCode(SourceEngine::reed);

    // An instrument plays a sample, so the same Wave parameter acts as the start point and gets
    // other texts.
    if (usesInstrument)
        bindDial(0, source("Wave"), "START", "%", "Sample start for the next note or one-shot envelope cycle.");
    else
        bindDial(0, source("Wave"), "WAVE", "%", classic ? classicWaveTooltip : architectureRow(engine).waveHelp);

    if (classic)
    {
        // A negative engine code would index before the table, so it is raised to the first row.
        const auto& row = tembra::oscillatorEngineTraits[(size_t) juce::jmax(0, engine)];
        bindDial(1, source("Character"), row.title, "%", classicCharacterTooltip);
    }
    else
    {
        const auto& row = architectureRow(engine);
        bindDial(1, source("Character"), row.characterLabel, "%", row.characterHelp);
    }
    bindDial(2, source("Drift"), "DRIFT", "ct", driftTooltip);

    if (classic)
    {
        const auto& row = tembra::oscillatorEngineTraits[(size_t) juce::jmax(0, engine)];
        const bool fm = engine == engineCode(SourceEngine::fmOperators);
        const auto bank = processor.getOscillatorFmParameterPrefix(osc);
        const auto detail = prefix() + "EngineDetail" + juce::String(engine);
        sourceDials[3].setVisible(true);
        // The FM dials edit the operator bank, own or shared, that the processor names for this
        // oscillator. Other classic engines have a pair of detail parameters per engine, so engine
        // 3 uses the prefix plus "EngineDetail3P1" and "EngineDetail3P2", and each engine keeps
        // its own settings.
        bindDial(3, fm ? bank + "Index" : detail + "P1", row.detail1Label, "%", row.detail1Help);
        sourceDials[4].setVisible(true);
        bindDial(4, fm ? bank + "Op2Ratio" : detail + "P2", row.detail2Label, fm ? "x" : "%", row.detail2Help);
        // Classic engines have two detail values, so the sixth dial and the menu are hidden. They
        // may still be visible from the engine shown before.
        sourceDials[5].setVisible(false);
        detailChoiceBox.setVisible(false);
    }
    else
    {
        const auto& row = architectureRow(engine);
        for (int k = 0; k < 3; ++k)
        {
            // Detail k sits on dial k + 3: the middle one, P2, is dial 4. A choice parameter hides
            // its dial and uses the menu instead, and that dial keeps its earlier binding while
            // hidden.
            auto& dial = sourceDials[(size_t) (k + 3)];
            const auto id = source("P" + juce::String(k + 1));
            const auto& control = row.parameters[(size_t) k];
            dial.setVisible(!control.isChoice);
            if (control.isChoice)
                bindDetailChoice(k, id, engine);
            else
                bindDial(k + 3, id, control.label, control.unit, control.help);
        }
        // There is one menu, and its visibility follows the middle parameter alone, so a row that
        // needs the menu has to put its choice there.
        detailChoiceBox.setVisible(row.parameters[1].isChoice);
    }

    if (zadedMode == modeCode(ZadedSourceMode::modal))
    {
        // Passing the dial's own ID leaves the binding alone and replaces only the texts written a
        // moment ago by the general layout.
        bindDial(0, sourceIds[0], "DISPERSION", "%",
                 "Spread or compress the overtone frequencies of the struck body. The midpoint uses its natural "
                     "frequencies.");
        bindDial(1, sourceIds[1], "BRILLIANCE", "%", "Set strike brightness and how long high modes ring.");
        sourceDials[3].setCaption("SPACING");
        sourceDials[4].setCaption("MODES");
        bindDial(5, sourceIds[5], "RING TIME", "ms", "Time for the fundamental to lose 60 dB. Zero uses a short 80 ms strike.");
    }

    auto& ringTime = sourceDials[5];
    // Zero on the sixth dial reads differently by mode. Modal is tested first, so it shows "80 ms"
    // even if the engine is overtone; plain overtone shows "Sustain", and other engines show the
    // number.
    ringTime.zeroText = zadedMode == modeCode(ZadedSourceMode::modal) ? juce::String("80 ms")
                      : engine == engineCode(SourceEngine::overtone)  ? juce::String("Sustain")
                                                                      : juce::String();
    // The text was assigned as a plain field, so the dial has to be told to paint again.
    ringTime.repaint();
}

// Rebuilds the panel for the focused oscillator in a fixed order: buttons, basic dials, cached
// engine facts, menus, the dial layout, then availability and layout. The cached fields come
// before the layout because bindEngineLayout and the availability rules read them. In rack mode
// each cell does this for itself and the rack only counts the refresh.
void Tembra3SourceArchitecturePanel::refresh()
{
    if (rackMode)
    {
        forEachCell([](Tembra3SourceArchitecturePanel& cell) { cell.refresh(); });
        ++refreshes;
        return;
    }

    const int osc = focusedOscillator;
    const int engine = processor.getOscillatorEngine(osc);
    const int mode = modeCode(processor.getZadedSourceMode(osc));
    const bool sample = mode == modeCode(ZadedSourceMode::sample);
    const bool modal = mode == modeCode(ZadedSourceMode::modal);
    const bool overtone = engine == engineCode(SourceEngine::overtone);

    levelsButton.setVisible(sample || (overtone && !modal && !processor.oscillatorUsesPartialDesign(osc)));
    levelsButton.setButtonText(sample ? "PLAYBACK" : "LEVELS");
    setTooltipIfChanged(levelsButton, sample ? "Open sample playback, grain controls, source levels and sample "
                                               "normalisation."
                                             : "Edit the saved levels in this oscillator's live additive spectrum.");
    // The design button also serves samples, under the name RESONATOR. Modal sources do not get
    // it, even when their engine is overtone.
    designButton.setVisible(sample || ((engine == engineCode(SourceEngine::wavetable) || overtone) && !modal));
    designButton.setButtonText(sample ? "RESONATOR" : "DESIGN");

    getProperties().set("focusedOscillator", focusedOscillator);
    bindBasics();

    usesInstrument = processor.oscillatorUsesInstrument(osc);
    engineChoice = processor.getOscillatorEngineChoice(osc);

    zadedModeBox.setVisible(mode != modeCode(ZadedSourceMode::none));
    constexpr int zadedItem = 13, instrumentsItem = 15;
    // The special sources share one engine entry each, so a mode other than none wins over an
    // instrument, and an instrument wins over the plain engine choice. The choice number is used
    // directly as the item ID.
    tembra::ui::syncChoiceFromState(engineBox,
                                    mode != modeCode(ZadedSourceMode::none) ? zadedItem
                                    : usesInstrument                        ? instrumentsItem
                                                                            : engineChoice,
                                    {});
    // Modes count from zero and menu items from one, hence the added one. With no mode the menu is
    // hidden and its selection is left alone.
    if (mode != modeCode(ZadedSourceMode::none))
        tembra::ui::syncChoiceFromState(zadedModeBox, mode + 1, {});

    bindShape(mode);

    usesPartialDesign = processor.oscillatorUsesPartialDesign(osc);
    usesWaveDesign = processor.oscillatorUsesWaveDesign(osc);
    usesOvertoneCopy = processor.usesOvertoneCopy(osc);

    const auto p = prefix();
    // The sample layout is tested before the design flags, so a sample source keeps its playback
    // dials whatever those flags say.
    if (sample)
    {
        bindDial(0, processor.getOscillatorSourceParameterId(osc, "Wave"), "START", "%", "Sample start for the next note.");
        bindDial(1, p + "WaveCircuitP34V19", "VOICES", "", "Number of unison voices.");
        bindDial(2, p + "ZadedChordVoicingV207", "VOICING", "", "Interval pattern across the unison voices.");
        bindDial(3, p + "ZadedGrainDensityV209", "DENSITY", "",
                 "Grain clock position. Below zero uses the sample's saved settings.");
        bindDial(4, p + "ZadedSampleLevelV209", "SAMPLE LEVEL", "", "Granular source level before engine modulation.");
        bindDial(5, p + "ZadedEngineLevelV209", "ENGINE LEVEL", "", "Granular engine level before the voice filters.");
        // The last three dials use values below zero to mean the sample's saved settings, so they
        // show "Source" there instead of a number.
        for (size_t i = 3; i < 6; ++i)
            sourceDials[i].negativeText = "Source";
        sourceDials[5].zeroText.clear();
        detailChoiceBox.setVisible(false);
        // This makes all six dials visible for now; updateAvailability() hides the last three
        // again unless the sample plays as a grain cloud.
        showOnlyDials(6);
    }
    else
    {
        if (usesPartialDesign)
        {
            for (int i = 0; i < 6; ++i)
            {
                // The pick is zero-based for the label table and one higher in the ID: the last
                // pick, 22, reads label row 22 and binds "PartialStructureP23V19".
                const int control = partialStructurePicks[(size_t) i];
                bindDial(i, p + "PartialStructureP" + juce::String(control + 1) + "V19",
                         tembra::partialStructureControls[(size_t) control].label, "",
                         "Edit this oscillator's partial structure.");
            }
            // The sixth dial may still carry "Sustain" or "80 ms" from an engine layout, which
            // would be wrong for the parameter it shows now.
            sourceDials[5].zeroText.clear();
            detailChoiceBox.setVisible(false);
            showOnlyDials(6);
        }
        else if (usesWaveDesign)
        {
            bindDial(0, processor.getOscillatorSourceParameterId(osc, "Wave"), "WT POS", "%", "Scan the selected wavetable.");
            for (int i = 1; i <= 4; ++i)
            {
                const int control = waveCircuitPicks[(size_t) (i - 1)];
                bindDial(i, p + "WaveCircuitP" + juce::String(control + 1) + "V19",
                         tembra::waveCircuitControls[(size_t) control].label, "", "Edit the active wave circuit.");
            }
            detailChoiceBox.setVisible(false);
            // Five dials are in use here. The sixth is hidden with whatever binding and zero text
            // it had.
            showOnlyDials(5);
        }
        else
        {
            // The first three dials are shown again here, while bindEngineLayout decides the
            // visibility of the last three itself.
            sourceDials[0].setVisible(true);
            sourceDials[1].setVisible(true);
            sourceDials[2].setVisible(true);
            bindEngineLayout(engine, mode);
        }
        // Dials outlive a change of source, so the "Source" wording of the sample layout has to be
        // removed for the other layouts.
        for (size_t i = 3; i < 6; ++i)
            sourceDials[i].negativeText.clear();
    }

    // Binding has enabled the dials and set their default help, so the availability rules come
    // after it. Layout follows them, because they still change which controls are visible.
    updateAvailability();
    resized();
    refreshVisuals(nullptr);
    repaint();
    ++refreshes;
}
