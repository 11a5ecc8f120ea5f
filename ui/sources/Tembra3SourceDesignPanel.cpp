/*
 * Runs the pop-over that edits one oscillator's design, in one of two families fixed at
 * construction: partial structure or wave circuit. The constructor creates the controls and calls
 * timerCallback, which then polls the processor ten times a second. When the engine choice needs
 * another layout, the tick runs rebind, which binds the compact dials, sets visibility and height,
 * and ends in updatePage; that shows the page's dials and calls resized. layoutKind, compactLayout
 * and overtoneCopy carry the decision to the other methods. Selector choices go to the processor
 * through applySelection and are read back by the tick.
 */
#include "ui/sources/Tembra3SourceDesignPanel.h"
#include "plugin/parameterstate/SharedShapeParameters.h"

#include "engine/oscillators/OscillatorTables.h"
#include "plugin/processor/PluginProcessor.h"
#include "engine/oscillators/WavetableBank.h"
#include "plugin/state/ScopedSoundTransaction.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/SamplePopOverKit.h"
#include "ui/sources/OvertoneLevelsPanel.h"
#include "ui/sources/Tembra3RatioTuningPanel.h"

#include <vector>

namespace kit = tembra::ui::sampleinspector;
using Choice = Tembra3OscillatorEngineSelection::Choice;
using Layout = Tembra3SourceDesignPanel::Layout;

// One group per page. Numbers 0 to 5 index basicDials, and 6 to 9 index outputDials after
// subtracting 6, so page 3 shows COARSE, FINE, PAN and LEVEL. A dial may stand in several groups,
// as 0 does in the first three, because one page shows at a time and resized places the dial anew.
const std::array<Tembra3SourceDesignPanel::Group, 4> Tembra3SourceDesignPanel::nativeGroups { {
    { "HARMONICS / SPECTRAL BALANCE", 6, { 4, 3, 1, 0, 2, 5 } },
    { "SPECTRAL SHAPE / WINDOW", 4, { 0, 1, 3, 4 } },
    { "HARMONIC MASK / MOTION", 3, { 0, 2, 5 } },
    { "PITCH / STEREO OUTPUT", 4, { 6, 7, 8, 9 } },
} };

// Two groups per page, upper and lower: page p uses entries 2p and 2p + 1. The numbers index
// controlDials from 0, one less than the number in the parameter ID. The 38 numbers 0 to 37 appear
// once each; one left out would make its dial unreachable.
const std::array<Tembra3SourceDesignPanel::Group, 8> Tembra3SourceDesignPanel::partialGroups { {
    { "HARMONICS / SPECTRAL BALANCE", 6, { 0, 1, 2, 3, 4, 5 } },
    { "PITCH / OUTPUT", 4, { 32, 36, 24, 33 } },
    { "SPECTRAL SHAPES / MORPH", 4, { 6, 7, 8, 9 } },
    { "SPECTRAL SECTION / WINDOW", 5, { 10, 11, 12, 13, 14 } },
    { "CLUSTER STRUCTURE", 4, { 15, 16, 17, 26 } },
    { "RANDOM / PERIODIC MOTION", 4, { 18, 19, 20, 21 } },
    { "INTERNAL MODULATOR / TUNING", 6, { 22, 25, 23, 34, 35, 37 } },
    { "MODULATOR PITCH / STEREO IMAGING", 5, { 27, 28, 29, 30, 31 } },
} };

// The same scheme for the 40 wave circuit controls, 0 to 39. The empty last entry keeps two
// entries per page, so the fourth page has an upper group alone; resized and paint test for a
// count of 0.
const std::array<Tembra3SourceDesignPanel::Group, 8> Tembra3SourceDesignPanel::waveGroups { {
    { "PHASE / PULSE / WAVETABLE", 6, { 0, 9, 18, 20, 13, 19 } },
    { "FOLD / OUTPUT", 6, { 1, 10, 29, 30, 14, 16 } },
    { "MODULATOR INPUT / TUNING", 6, { 4, 5, 6, 7, 8, 38 } },
    { "PHASE / FREQUENCY MODULATION", 6, { 2, 3, 12, 11, 17, 21 } },
    { "MODULATOR PHASE / RETRIGGER / LINK", 5, { 22, 23, 32, 27, 28 } },
    { "NOISE / COUPLING / KEY TRACKING", 5, { 24, 25, 26, 31, 15 } },
    { "VOICE STACK / SPREAD / INTERVALS", 6, { 33, 34, 35, 36, 37, 39 } },
    { "", 0, {} },
} };

namespace
{
enum class Family
{
    table,
    partial,
};

// The option combos in the panel's member order.
enum OptionIndex : int
{
    // The order must match the table in optionSpec and indexes the options array, so a new option
    // needs the same position in both.
    carrierReset,
    outputCoupling,
    sourceGain,
    stackDistribution,
    chordVoicing,
    sineFold,
    phaseTap,
    clusterTail,
    amplitude,
    splitPanning,
    modulatorEdges,
    motionPanning,
    windowGainOption,
    windowOrder,
};

struct OptionSpec
{
    Family family;
    std::vector<const char*> items;
    const char* componentId;
    const char* suffix;
    const char* caption;
    const char* tooltip;
    bool accent;
    int column; // in the Zaded option row; -1 for the phase tap
};

const OptionSpec& optionSpec(int index)
{
    // Built once, on the first call. Apart from the phase tap, the columns of a family run from 0
    // without gaps, to 5 for the table family and to 6 for the partial family; optionBounds
    // divides the row by those counts.
    static const std::array<OptionSpec, 14> specs { {
        { Family::table, { "Reset: Note", "Reset: Modulator" }, "source.spectrum.sync", "SpectrumSyncV59",
            "CARRIER RESET",
            "Zaded Wavetable: restart the carrier on each note, or synchronize it to each wrap of its live modulation "
            "oscillator.",
            true, 1 },
        { Family::table, { "DC: Saved", "DC: Remove" }, "source.spectrum.dc", "SpectrumACV60", "OUTPUT COUPLING",
            "Remove oscillator DC with an independent 2 Hz coupling stage. This option applies only to Zaded Wavetable.",
            true, 3 },
        { Family::table, { "Gain: Saved direct", "Gain: Smooth 2 ms" }, "source.zaded.gainSmoothing",
            "ZadedSmoothLevelsV232", "SOURCE GAIN",
            "Smooth source, noise, modulator and mixer amplitudes after their level curves. Prevents clicks from "
            "abrupt envelopes and controllers without changing their clocks.",
            true, 5 },
        { Family::table, { "Saved Stack", "Center Out" }, "source.spectrum.chordStack", "SpectrumChordStackV75",
            "STACK DISTRIBUTION", "Spread chord voices outward from the center and keep their intervals in tune.", true,
            2 },
        { Family::table,
            { "Saved stack", "Octaves", "Fifths", "Minor", "Minor 7", "Minor 9", "Major", "Dominant 7", "Major 7",
                "Major 9", "6/9", "Sus 2", "Sus 4" },
            "source.zaded.chordVoicing", "ZadedChordVoicingV207", "CHORD VOICING",
            "Play chord intervals across the active unison voices.", false, 4 },
        { Family::table, { "Sine Fold: Symmetric", "Sine Fold: Asymmetric" }, "source.spectrum.sineFold",
            "SpectrumAsymmetricFoldV77", "SINE FOLD LAW",
            "Asymmetric folds negative peaks when FOLD SHAPE is 0. The FOLD control still sets depth.", true, 0 },
        { Family::table, { "Phase Tap: Previous", "Phase Tap: Live" }, "source.vector.phaseTap", "VectorLivePhaseTapV71",
            "PHASE TAP TIMING",
            "Use the current sample of the modulation oscillator for phase distortion. Feedback uses the previous "
            "sample.",
            true, -1 },
        { Family::partial, { "Cluster Tail: Reset", "Cluster Tail: Continue" }, "source.spectrum.clusterTail",
            "SpectrumClusterTailV69", "CLUSTER TAIL",
            "Continue places the remaining partials after the last group using normal harmonic spacing.", true, 0 },
        { Family::partial, { "Amplitude: Direct", "Amplitude: Smooth" }, "source.spectrum.partialSmoothing",
            "SpectrumSmoothPartialsV70", "AMPLITUDE TRANSITIONS",
            "Smooth amplitude changes in individual partials during a held note.", true, 1 },
        { Family::partial, { "Equal Power Panning", "Linear Split Panning" }, "source.spectrum.partialPanning",
            "SpectrumLinearSplitV76", "SPLIT PANNING LAW",
            "In Split imaging, center the fundamental and pan the higher partials linearly.", true, 2 },
        { Family::partial, { "Modulator: Classic edges", "Modulator: Clean edges" }, "source.spectrum.partialEdges",
            "PartialEdgesV201", "MODULATOR EDGES",
            "Clean edges reduce aliasing and pitch drift in saw and square harmonic modulators.", false, 3 },
        { Family::partial, { "Classic", "Centered motion" }, "source.spectrum.motionPanning", "PartialStereoV203",
            "MOTION PANNING",
            "Keep the fundamental centered and use constant-sum panning for the other partials in Random or Periodic "
            "imaging.",
            false, 4 },
        { Family::partial, { "Classic", "Additive" }, "source.zaded.windowGain", "ZadedWindowGainV214", "WINDOW GAIN",
            "Additive Window Gain can recover partials attenuated by Tilt. Edit the harmonic range and gain on the "
            "SHAPE page.",
            false, 5 },
        { Family::partial, { "Before profile", "After profile" }, "source.zaded.windowOrder", "ZadedWindowOrderV228",
            "WINDOW ORDER",
            "After profile lets Additive Window Gain restore harmonics removed by the spectral shape as well as Tilt.",
            false, 6 },
    } };
    return specs[static_cast<std::size_t>(index)];
}

// Names for overtone fields 1 to 6 in that order; field 0 is the harmonic mask, which has a menu
// instead of a dial.
const char* const spectralNames[6] = { "COMB", "TILT", "DRIFT", "SPACING", "PARTIALS", "RING TIME" };
const char* const spectralUnits[6] = { "%", "%", "ct", "", "", "ms" };
const char* const tableNames[6] = { "WT POSITION", "COARSE", "FINE", "DRIFT", "LEVEL", "PAN" };
const char* const tableUnits[6] = { "%", "st", "ct", "ct", "dB", "%" };
const char* const outputNames[4] = { "COARSE", "FINE", "PAN", "LEVEL" };
const char* const outputUnits[4] = { "st", "ct", "%", "dB" };
const char* const warpInputs[9] = { "Off", "Oscillator A", "Oscillator B", "Oscillator C", "Oscillator D", "Sub",
    "Noise", "Excitation 1", "Excitation 2" };

constexpr int designKnobSize = 76, warpKnobSize = 68;
// Raw values of the mask parameter, counted from 0 in the order All, Odd, Window, Cluster;
// overtoneCaption compares against them.
constexpr int maskWindow = 2, maskCluster = 3;
// Item IDs of coreBox, not positions: Zaded Harmonic is the second entry but has ID 3.
constexpr int coreOvertoneItem = 1, coreZadedItem = 3;

// COARSE, FINE, PAN, LEVEL: oscillator A keeps the older unprefixed IDs.
juce::String outputId(int oscillator, int which)
{
    // Both arrays share the index order of OutputDial. For which = 3, oscillator A yields
    // oscillatorGain and the others yield their prefix followed by Gain.
    static const char* const first[4] = { "coarseSemitones", "fineCents", "pan", "oscillatorGain" };
    static const char* const others[4] = { "CoarseSemitones", "FineCents", "Pan", "Gain" };
    return oscillator == 0 ? juce::String(first[which]) : kit::prefixOf(oscillator) + others[which];
}

enum OutputDial : int
{
    coarse,
    fine,
    pan,
    level,
};

void showDial(Tembra3Dial& dial, bool visible)
{
    dial.setVisible(visible);
}
} // namespace

// Clamps the index to 0..3, creates the controls and lets timerCallback choose the first layout.
// The timer starts after that direct call, so its ticks find finished controls.
Tembra3SourceDesignPanel::Tembra3SourceDesignPanel(Tembra3AudioProcessor& p, int index, bool partial)
    : processor(p)
    , partialDesign(partial)
    , oscillator(juce::jlimit(0, 3, index))
    , accentRole(kit::frameRole(oscillator))
{
    auto& state = processor.getParameterState();
    setComponentID("source.design");

    tuningButton.setButtonText("TUNING");
    tuningButton.setComponentID("source.design.tuning");
    tuningButton.onClick = [this] {
        tembra::ui::inspector::open(tuningButton, std::make_unique<Tembra3RatioTuningPanel>(processor, oscillator));
    };
    addAndMakeVisible(tuningButton);
    tembra::ui::inspector::configureCloseButton(closeButton, *this);
    closeButton.setComponentID("source.design.close");

    if (partialDesign)
        buildSelectors();

    // Left unbound and hidden: what these dials edit depends on the engine choice, and
    // bindNativeDials binds them.
    for (auto& dial : basicDials)
    {
        kit::styleDial(dial, designKnobSize);
        addChildComponent(dial);
    }
    // Dial 5 is RING TIME in this family but PAN in the table family, so the text for zero is set
    // here alone.
    if (partialDesign)
        basicDials[5].zeroText = "Sustain";

    const tembra::SourceControlSpec* table
        = partialDesign ? tembra::partialStructureControls.data() : tembra::waveCircuitControls.data();
    const auto prefix = kit::prefixOf(oscillator) + (partialDesign ? "PartialStructureP" : "WaveCircuitP");
    const int count = partialDesign ? partialControlCount : waveControlCount;
    // IDs count from 1 while the tables and controlDials count from 0: k = 1 uses table entry 0,
    // gets an ID ending in P1V19 and becomes controlDials[0].
    for (int k = 1; k <= count; ++k)
    {
        // Held by pointer because JUCE components cannot be copied or moved, which growing a
        // vector of dials would require.
        auto dial = std::make_unique<Tembra3Dial>();
        dial->bind(state, prefix + juce::String(k) + "V19", table[k - 1].label,
            controlUnit(partialDesign, k - 1), accentRole);
        dial->knob.setComponentID("source.design.control" + juce::String(k));
        dial->knob.singleValueFlush = true;
        kit::styleDial(*dial, designKnobSize);
        addAndMakeVisible(*dial);
        controlDials.push_back(std::move(dial));
    }
    if (!partialDesign)
    {
        // Index 38 is control P39, shown in the MODULATOR INPUT group, and index 39 is P40, shown
        // on the STACK page.
        controlDials[38]->setHelpText("Modulation input: 0 = internal operator; 1 / 2 / 3 / 4 = live oscillator A / B / "
                                      "C / D before its engine mixer; 5 = disconnected.");
        controlDials[39]->setHelpText("Stack intervals: 0 = unison, 1 = octaves, 2 = open fifths, 3 = suspended "
                                      "fourths, 4 = minor triads. Fractional STACK VOICES controls each added voice.");
    }

    buildOptions();
    if (!partialDesign)
        buildWarpStages();

    pages.configure(partialDesign ? juce::StringArray { "HARMONICS", "SHAPE / WINDOW", "CLUSTERS / MOTION", "MOD / STEREO" }
                                  : juce::StringArray { "SHAPE / FOLD", "MODULATOR", "MOTION / NOISE", "STACK" },
        "source.design.page", accentRole);
    pages.onChange = [this](int) { updatePage(); };
    addAndMakeVisible(pages);

    // Chooses the layout at once instead of after the first interval. For an engine outside the
    // family it returns before a layout is set, which leaves layoutKind unbound, and the fallback
    // size below applies.
    timerCallback();
    if (layoutKind == Layout::unbound)
        setSize(panelWidth, 296); // opened on an engine outside the family: closes on its first shown tick
    startTimerHz(10);
    resized();
}

Tembra3SourceDesignPanel::~Tembra3SourceDesignPanel()
{
    // The tick touches dials and attachments, so it stops first. The attachments then go before
    // the menus they refer to.
    stopTimer();
    while (!controlDials.empty())
        controlDials.pop_back();
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        it->attachment.reset();
    harmonicMaskAttachment.reset();
    warpAttachments.clear();
}

void Tembra3SourceDesignPanel::buildSelectors()
{
    auto& state = processor.getParameterState();
    coreBox.setComponentID("source.design.core");
    coreBox.setTitle("Synthesis engine");
    coreBox.addItem("Overtone", coreOvertoneItem);
    coreBox.addItem("Zaded Harmonic", coreZadedItem);

    designBankBox.setComponentID("source.design.enabled");
    designBankBox.setTitle("Design bank");
    kit::fillCombo(designBankBox, { "Overtone spectrum", "Custom partial structure" });
    designBankBox.setTooltip(
        "Edit the preset spectrum directly, or recall this oscillator's Custom settings.");

    customModelBox.setComponentID("source.design.customModel");
    customModelBox.setTitle("Custom spectrum model");
    kit::fillCombo(customModelBox, { "Overtone spectrum", "Partial designer" });
    customModelBox.setTextWhenNothingSelected(tembra::ui::i18n::tr("Choose custom model"));
    customModelBox.setTooltip(
        "Choose the editable Overtone spectrum or the 38-control partial designer.");

    // These three have no parameter attachment. The shared handler tells them apart by address,
    // and syncSelectors writes the processor's state back into them.
    for (auto* box : { &coreBox, &designBankBox, &customModelBox })
    {
        box->getProperties().set("accentRole", accentRole);
        box->onChange = [this, box] { applySelection(*box); };
        addAndMakeVisible(*box);
    }

    for (int k = 0; k < 4; ++k)
    {
        auto& dial = outputDials[static_cast<std::size_t>(k)];
        dial.bind(state, outputId(oscillator, k), outputNames[k], outputUnits[k], accentRole);
        dial.knob.setComponentID("source.design.output" + juce::String(k + 1));
        kit::styleDial(dial, designKnobSize);
        addChildComponent(dial);
    }

    // Gets its items now and its attachment in bindNativeDials, since the mask parameter changes
    // with overtoneCopy.
    harmonicMaskBox.setComponentID("source.design.overtoneMask");
    kit::fillCombo(harmonicMaskBox, { "All", "Odd", "Window", "Cluster" });
    addChildComponent(harmonicMaskBox);

    harmonicLevelsButton.setButtonText("HARMONIC LEVELS");
    harmonicLevelsButton.onClick = [this] {
        tembra::ui::inspector::open(harmonicLevelsButton,
            std::make_unique<Tembra3OvertoneSpectrumPanel>(processor, oscillator));
    };
    addChildComponent(harmonicLevelsButton);
}

bool Tembra3SourceDesignPanel::isOptionOfFamily(int index) const
{
    return (optionSpec(index).family == Family::partial) == partialDesign;
}

void Tembra3SourceDesignPanel::buildOptions()
{
    auto& state = processor.getParameterState();
    for (int i = 0; i < optionCount; ++i)
    {
        const auto& spec = optionSpec(i);
        auto& box = options[static_cast<std::size_t>(i)].box;
        box.setComponentID(spec.componentId);
        addChildComponent(box);
        if (!isOptionOfFamily(i))
            continue; // the other family's combos stay empty
        kit::fillCombo(box, juce::StringArray(spec.items.data(), static_cast<int>(spec.items.size())));
        box.setTooltip(spec.tooltip);
        const auto id = kit::prefixOf(oscillator) + spec.suffix;
        if (state.getParameter(id) != nullptr)
            options[static_cast<std::size_t>(i)].attachment
                = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, id, box);
        if (spec.accent)
            box.getProperties().set("accentRole", accentRole);
    }
}

void Tembra3SourceDesignPanel::buildWarpStages()
{
    auto& state = processor.getParameterState();
    const auto prefix = kit::prefixOf(oscillator);
    for (int s = 0; s < 2; ++s)
    {
        const auto stage = juce::String(s + 1);
        auto& type = warpTypeBoxes[static_cast<std::size_t>(s)];
        type.setComponentID("source.vector.warp" + stage);
        const auto typeId = prefix + "Warp" + stage + "TypeV6";
        // The texts come from the parameter itself, so the menu follows its choices; without that
        // parameter the menu stays empty.
        if (const auto* choices = tembra::choiceTextsOf(state.getParameter(typeId)))
            kit::fillCombo(type, *choices);
        addChildComponent(type);

        auto& input = warpInputBoxes[static_cast<std::size_t>(s)];
        input.setComponentID("source.vector.input" + stage);
        kit::fillCombo(input, juce::StringArray(warpInputs, 9));
        addChildComponent(input);

        for (const auto& [box, id] : { std::pair { &type, typeId }, std::pair { &input, prefix + "Warp" + stage + "TapV6" } })
            if (state.getParameter(id) != nullptr)
                warpAttachments.push_back(std::make_unique<tembra::ui::IdMappedComboAttachment>(state, id, *box));

        auto& amount = warpAmountDials[static_cast<std::size_t>(s)];
        amount.bind(state, prefix + (s == 0 ? "WarpAmount" : "Warp2Amount"), "AMOUNT", "", accentRole);
        amount.knob.setComponentID("source.vector.amount" + stage);
        kit::styleDial(amount, warpKnobSize);
        addChildComponent(amount);
    }
}

// ---- Refresh ------------------------------------------------------------------

void Tembra3SourceDesignPanel::timerCallback()
{
    // Each tick checks that the engine still belongs to this family, refreshes status,
    // availability and selectors, and rebinds when the layout changed.
    const int c = processor.getOscillatorEngineChoice(oscillator);
    const int e = processor.getOscillatorEngine(oscillator);
    const auto bank = partialDesign ? nullptr : processor.getOscillatorWavetableBank(oscillator);
    // The partial family needs engine 13. The table family needs engine 0, no instrument, and a
    // bank without a sample; Zaded Wavetable is exempt from the bank test, and a missing bank
    // passes it.
    const bool valid = partialDesign ? e == 13
                                     : e == 0 && !processor.oscillatorUsesInstrument(oscillator)
                                           && (c == Choice::zadedWavetable || bank == nullptr || bank->sample() == nullptr);
    if (!valid)
    {
        // Closes the enclosing call-out when there is one. Without one the panel stays but is
        // disabled, and returning here keeps the previous layout.
        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
        setEnabled(false);
        return;
    }
    setEnabled(true);

    const auto kind = (c == Choice::zadedWavetable || c == Choice::zadedHarmonic) ? Layout::zaded
                      : c == Choice::vectorTable                                   ? Layout::vectorTable
                                                                                   : Layout::nativeOrFull;
    // layoutKind alone does not separate the compact from the full form, as both can be
    // nativeOrFull; this flag does. It is true for choice 1 and for Overtone.
    const bool compact = c == 1 || c == Choice::overtone;
    const bool copy = c == Choice::overtone && processor.usesOvertoneCopy(oscillator);

    // Compared first, so that the panel is repainted when the text changes and not ten times a
    // second.
    if (auto text = statusText(processor, oscillator, partialDesign); text != statusHint)
    {
        statusHint = text;
        repaint();
    }
    // Scanning needs at least two frames, so a bank with one frame, or no bank, disables the
    // position dial.
    if (c == 1)
        basicDials[0].setEnabled(bank != nullptr && bank->frameCount() > 1);
    // Runs for the engine choices whose layout shows controlDials, which the Vector and compact
    // layouts do not.
    if (c != Choice::vectorTable && c != 1 && c != Choice::overtone)
        updateDesignAvailability();
    if (partialDesign)
        syncSelectors(c, kind, copy);

    // Rebinding replaces attachments and resizes the panel, so it waits for a change of layout.
    // The members are stored before rebind because the methods it calls read them.
    if (kind != layoutKind || copy != overtoneCopy || compact != compactLayout)
    {
        layoutKind = kind;
        overtoneCopy = copy;
        compactLayout = compact;
        rebind(c);
    }
}

juce::String Tembra3SourceDesignPanel::overtoneCaption(bool copy) const
{
    // Field 0 is the mask. A value of 2 names the dial WINDOW POSITION and 3 CLUSTER POSITION; 0,
    // 1 and a missing parameter, read as 0, give COMB.
    const auto id = Tembra3AudioProcessor::overtoneFieldId(oscillator, 0, copy);
    const int m = static_cast<int>(kit::rawValue(processor.getParameterState(), id, 0.0f));
    return m == maskWindow ? "WINDOW POSITION" : m == maskCluster ? "CLUSTER POSITION" : "COMB";
}

void Tembra3SourceDesignPanel::syncSelectors(int c, Layout kind, bool copy)
{
    const int d = processor.storedOvertoneDesign(oscillator);
    if (kind == Layout::zaded)
        tembra::ui::syncChoiceFromState(coreBox, coreZadedItem, {});
    else
    {
        if (const auto name = processor.getOscillatorEngineDisplayName(oscillator); coreBox.getItemText(0) != name)
            coreBox.changeItemText(coreOvertoneItem, name);
        tembra::ui::syncChoiceFromState(coreBox, coreOvertoneItem, {});
    }
    // A stored design of 0 selects bank item 1 and no custom model, so that menu shows its
    // placeholder text. Design 1 gives bank item 2 and model item 1; other values give item 2 in
    // both.
    tembra::ui::syncChoiceFromState(designBankBox, d == 0 ? 1 : 2, {});
    tembra::ui::syncChoiceFromState(customModelBox, d == 0 ? 0 : (d == 1 ? 1 : 2), {});
    // Hidden in the Zaded layout because its options use the same row, where columns 0 and 1
    // coincide with these two boxes.
    designBankBox.setVisible(kind != Layout::zaded);
    customModelBox.setVisible(kind != Layout::zaded);
    if (c == Choice::overtone || c == 1)
        basicDials[0].setCaption(overtoneCaption(copy));
}

void Tembra3SourceDesignPanel::bindNativeDials(int c)
{
    auto& state = processor.getParameterState();
    if (partialDesign)
    {
        // Overtone fields 1 to 6 go to dials 0 to 5. overtoneCopy selects which set of IDs is
        // bound, which is why a change of it alone forces a rebind.
        for (int k = 1; k <= 6; ++k)
            basicDials[static_cast<std::size_t>(k - 1)].bind(state,
                Tembra3AudioProcessor::overtoneFieldId(oscillator, k, overtoneCopy), spectralNames[k - 1],
                spectralUnits[k - 1], accentRole);
        for (int k = 1; k <= 6; ++k)
            basicDials[static_cast<std::size_t>(k - 1)].knob.setComponentID("source.design.overtone" + juce::String(k));
        // The bind above has just set the plain COMB caption, so the one that follows the mask is
        // put back.
        if (c == Choice::overtone)
            basicDials[0].setCaption(overtoneCaption(overtoneCopy));
        // The old attachment is released before the new one is made, so the menu is not tied to
        // two parameters at once, and the choice remembered for the old one is dropped.
        harmonicMaskAttachment.reset();
        harmonicMaskBox.getProperties().remove("tembraObservedChoice");
        harmonicMaskBox.getProperties().remove("tembraObservedChoiceText");
        const auto maskId = Tembra3AudioProcessor::overtoneFieldId(oscillator, 0, overtoneCopy);
        if (state.getParameter(maskId) != nullptr)
            harmonicMaskAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, maskId, harmonicMaskBox);
        return;
    }
    const juce::String ids[6] = { processor.getOscillatorSourceParameterId(oscillator, "Wave"), outputId(oscillator, coarse),
        outputId(oscillator, fine), kit::prefixOf(oscillator) + "Drift", outputId(oscillator, level),
        outputId(oscillator, pan) };
    for (int k = 0; k < 6; ++k)
    {
        auto& dial = basicDials[static_cast<std::size_t>(k)];
        dial.bind(state, ids[k], tableNames[k], tableUnits[k], accentRole);
        dial.knob.setComponentID("source.design.table" + juce::String(k + 1));
    }
    basicDials[0].setHelpText("WT POSITION scans the frames of a multi-frame wavetable.");
}

void Tembra3SourceDesignPanel::applyVisibility(int c)
{
    // Table dials show whenever the layout is compact. Those of the partial family depend on the
    // page and are left to updatePage.
    if (!partialDesign)
        for (auto& dial : basicDials)
            showDial(dial, compactLayout);
    // These option menus belong to the Zaded layout; the phase tap is skipped because it belongs
    // to the Vector layout.
    for (int i = 0; i < optionCount; ++i)
        if (i != phaseTap)
            options[static_cast<std::size_t>(i)].box.setVisible(isOptionOfFamily(i) && layoutKind == Layout::zaded);
    const bool vector = c == Choice::vectorTable;
    options[static_cast<std::size_t>(phaseTap)].box.setVisible(vector);
    for (int s = 0; s < 2; ++s)
    {
        warpTypeBoxes[static_cast<std::size_t>(s)].setVisible(vector);
        warpInputBoxes[static_cast<std::size_t>(s)].setVisible(vector);
        showDial(warpAmountDials[static_cast<std::size_t>(s)], vector);
    }
    pages.setVisible(!vector && (partialDesign || !compactLayout));
}

void Tembra3SourceDesignPanel::rebind(int c)
{
    if (compactLayout)
        bindNativeDials(c);
    applyVisibility(c);
    // Each height leaves room under the lowest panel that paint draws: 183 + 165 = 348 of 370 for
    // Vector, 349 + 158 = 507 of 550 for the full form, 183 + 223 = 406 of 440 and 75 + 173 = 248
    // of 296 for the compact ones.
    const int h = c == Choice::vectorTable ? 370 : !compactLayout ? 550 : partialDesign ? 440 : 296;
    setSize(panelWidth, h);
    // Calls resized itself, so the page is laid out even when setSize changed nothing.
    updatePage();
}

void Tembra3SourceDesignPanel::updatePage()
{
    const int p = juce::jlimit(0, 3, pages.selected);
    getProperties().set("selectedPage", pages.selected);
    for (auto& dial : controlDials)
        dial->setVisible(false);

    if (partialDesign)
    {
        for (auto& dial : basicDials)
            dial.setVisible(false);
        for (auto& dial : outputDials)
            dial.setVisible(false);
        harmonicMaskBox.setVisible(compactLayout && (p == 1 || p == 2));
        harmonicLevelsButton.setVisible(compactLayout && (p == 0 || p == 1));
        if (compactLayout)
        {
            const auto& group = nativeGroups[static_cast<std::size_t>(p)];
            for (int i = 0; i < group.count; ++i)
            {
                // Numbers below 6 are basic dials; 8, for example, becomes outputDials[2], which
                // is PAN.
                const int d = group.controls[static_cast<std::size_t>(i)];
                (d < 6 ? basicDials[static_cast<std::size_t>(d)] : outputDials[static_cast<std::size_t>(d - 6)])
                    .setVisible(true);
            }
        }
    }

    if (layoutKind != Layout::vectorTable && !compactLayout)
    {
        const auto& groups = partialDesign ? partialGroups : waveGroups;
        // Page 1 takes groups 2 and 3. For the empty wave group 7 the inner loop does nothing.
        for (const int g : { 2 * p, 2 * p + 1 })
        {
            const auto& group = groups[static_cast<std::size_t>(g)];
            for (int i = 0; i < group.count; ++i)
                controlDials[static_cast<std::size_t>(group.controls[static_cast<std::size_t>(i)])]->setVisible(true);
        }
    }
    resized();
    repaint();
}

// ---- Selections ---------------------------------------------------------------

void Tembra3SourceDesignPanel::applySelection(juce::ComboBox& box)
{
    // Leaves without a change when nothing is selected or when the engine is no longer 13, which
    // can be so until the next tick notices it.
    const int id = box.getSelectedId();
    if (processor.getOscillatorEngine(oscillator) != 13 || id == 0)
        return;
    if (&box != &coreBox && processor.getOscillatorEngineChoice(oscillator) == Choice::zadedHarmonic)
        return;
    {
        ScopedSoundTransaction step(processor.getParameterState(), "Select Overtone design");
        using Design = Tembra3AudioProcessor::OvertoneDesign;
        // The first branch moves to the Zaded engine. Bank item 1 turns the custom design off and
        // item 2 recalls the preferred one; model item 1 selects the copy and item 2 the partial
        // designer. The last branch is coreBox set to Overtone, which applies the stored design.
        if (&box == &coreBox && id == coreZadedItem)
            processor.selectZadedSourceMode(oscillator, tembra::ZadedSourceMode::harmonic);
        else if (&box == &designBankBox)
            processor.selectOvertoneDesign(oscillator,
                id == 1 ? Design::none : static_cast<Design>(processor.preferredCustomOvertoneDesign(oscillator)));
        else if (&box == &customModelBox)
            processor.selectOvertoneDesign(oscillator, id == 1 ? Design::copy : Design::partial);
        else
            processor.selectOvertoneDesign(oscillator, static_cast<Design>(processor.storedOvertoneDesign(oscillator)));
    }
    // Shows the result at once rather than up to 100 ms later.
    timerCallback();
}

// ---- Layout and painting ------------------------------------------------------

juce::Rectangle<int> Tembra3SourceDesignPanel::optionBounds(int column) const
{
    const int w = getWidth();
    // The count follows the columns in optionSpec. With a width of 876 and 7 columns, each column
    // is 840 / 7 = 120 wide, so column 2 starts at 18 + 240 = 258 and its menu is 110 wide.
    const int n = layoutKind == Layout::zaded ? (partialDesign ? 7 : 6) : 4;
    const int columnWidth = (w - 36) / n;
    return { 18 + column * columnWidth, 140, columnWidth - 10, 28 };
}

void Tembra3SourceDesignPanel::resized()
{
    // Places hidden controls too, since visibility is decided elsewhere; a control therefore has
    // its bounds before it is shown.
    const int w = getWidth();
    closeButton.setBounds(w - 44, 31, 28, 27);
    // Further left in the partial family to make room for coreBox: the button ends at w - 318 and
    // the box starts at w - 302.
    tuningButton.setBounds(partialDesign ? w - 448 : w - 191, 31, 130, 27);
    if (partialDesign)
        coreBox.setBounds(w - 302, 31, 248, 27);
    pages.setBounds(18, 79, w - 36, 29);

    designBankBox.setBounds(optionBounds(0));
    customModelBox.setBounds(optionBounds(1));
    for (int i = 0; i < optionCount; ++i)
        if (const int column = optionSpec(i).column; column >= 0)
            options[static_cast<std::size_t>(i)].box.setBounds(optionBounds(column));
    options[static_cast<std::size_t>(phaseTap)].box.setBounds(18, 140, 280, 28);

    const int p = juce::jlimit(0, 3, pages.selected);
    // Multiplies before dividing, so rounding does not add up across the six dials.
    if (!partialDesign)
        for (int j = 0; j < 6; ++j)
            basicDials[static_cast<std::size_t>(j)].setBounds(24 + j * (w - 48) / 6, 106, (w - 48) / 6, 128);
    else if (compactLayout)
    {
        harmonicMaskBox.setBounds(32, 235, 230, 28);
        // On page 0 the mask menu is hidden and the button takes its place at 32; on page 1 it
        // stands to the right of the menu, which ends at 262.
        harmonicLevelsButton.setBounds(p == 0 ? 32 : 277, 235, 190, 28);
        const auto& group = nativeGroups[static_cast<std::size_t>(p)];
        const int width = (w - 54) / group.count;
        for (int i = 0; i < group.count; ++i)
        {
            const int d = group.controls[static_cast<std::size_t>(i)];
            auto& dial = d < 6 ? basicDials[static_cast<std::size_t>(d)] : outputDials[static_cast<std::size_t>(d - 6)];
            // Page 3 has neither mask menu nor levels button, so its dials move up by 51 pixels.
            dial.setBounds(27 + i * width, p == 3 ? 222 : 273, width, 124);
        }
    }

    const int H = (w - 50) / 2;
    for (int s = 0; s < 2; ++s)
    {
        const int x = s == 0 ? 33 : H + 47;
        warpTypeBoxes[static_cast<std::size_t>(s)].setBounds(x, 236, H - 169, 29);
        warpInputBoxes[static_cast<std::size_t>(s)].setBounds(x, 295, H - 169, 29);
        warpAmountDials[static_cast<std::size_t>(s)].setBounds(s == 0 ? H - 118 : 2 * H - 104, 226, 114, 106);
    }

    if (layoutKind != Layout::vectorTable && !compactLayout && !controlDials.empty())
    {
        const auto& groups = partialDesign ? partialGroups : waveGroups;
        for (const int g : { 2 * p, 2 * p + 1 })
        {
            const auto& group = groups[static_cast<std::size_t>(g)];
            // Avoids a division by zero in the step below; this concerns the lower group of the
            // STACK page.
            if (group.count == 0)
                continue;
            const int step = (w - 36) / group.count;
            for (int i = 0; i < group.count; ++i)
                controlDials[static_cast<std::size_t>(group.controls[static_cast<std::size_t>(i)])]->setBounds(
                    30 + i * step, g == 2 * p ? 215 : 381, step - 24, 118);
        }
    }
}

void Tembra3SourceDesignPanel::paintCaption(juce::Graphics& g, const juce::Component& box, const juce::String& caption) const
{
    if (!box.isVisible())
        return;
    const auto b = box.getBounds();
    kit::paintNote(g, kit::paletteOf(*this), caption, { b.getX(), b.getY() - 21, b.getWidth(), 18 });
}

void Tembra3SourceDesignPanel::paintGroup(juce::Graphics& g, const Group& group, int y, bool compactGroup) const
{
    const auto palette = kit::paletteOf(*this);
    const auto accent = palette.roleColour(accentRole);
    const int w = getWidth();
    // Page 3 gets a lower panel because its dials sit higher: they end at 222 + 124 = 346, inside
    // 183 + 174 = 357.
    const int height = compactGroup ? (pages.selected == 3 ? 174 : 223) : 158;
    tembra::ui::module::panel(g, juce::Rectangle<int>(18, y, w - 36, height).toFloat(), palette, accent, false, false);
    kit::paintNote(g, palette, group.title,
        compactGroup ? juce::Rectangle<int>(31, y, juce::jmax(w - 62, 0), 27)
                     : juce::Rectangle<int>(31, y + 7, juce::jmax(w - 62, 0), 20));
}

juce::String Tembra3SourceDesignPanel::headingTitle() const
{
    if (!partialDesign || layoutKind == Layout::zaded)
        return processor.getOscillatorEngineDisplayName(oscillator).toUpperCase() + " / DESIGN";
    return "OVERTONE / PARTIAL DESIGN";
}

juce::String Tembra3SourceDesignPanel::headingSubtitle() const
{
    return kit::oscillatorName(oscillator) + "  /  "
           + (statusHint.isEmpty() ? juce::String("Use DRAG MOD to assign modulation.") : statusHint);
}

void Tembra3SourceDesignPanel::paint(juce::Graphics& g)
{
    const int w = getWidth();
    // The heading ends short of the tuning button: at w - 452 against w - 448 in the partial
    // family, and at w - 202 against w - 191 otherwise.
    const auto [palette, accent] = kit::paintChrome(
        g, *this, accentRole, { 18, 12, partialDesign ? w - 470 : w - 220, 52 }, headingTitle(), headingSubtitle());

    if (partialDesign)
    {
        paintCaption(g, coreBox, "SYNTHESIS ENGINE");
        paintCaption(g, designBankBox, "DESIGN BANK");
        paintCaption(g, customModelBox, "CUSTOM SPECTRUM MODEL");
    }
    const int p = juce::jlimit(0, 3, pages.selected);
    if (compactLayout && partialDesign)
    {
        paintCaption(g, harmonicMaskBox, "HARMONIC MASK");
        paintGroup(g, nativeGroups[static_cast<std::size_t>(p)], 183, true);
        return;
    }
    if (compactLayout)
    {
        tembra::ui::module::panel(g, juce::Rectangle<int>(18, 75, w - 36, 173).toFloat(), palette, accent, false, true);
        return;
    }

    for (int i = 0; i < optionCount; ++i)
        paintCaption(g, options[static_cast<std::size_t>(i)].box, optionSpec(i).caption);

    if (layoutKind == Layout::vectorTable)
    {
        const int H = (w - 50) / 2;
        for (int s = 0; s < 2; ++s)
        {
            // The second panel starts 14 pixels after the first ends: with a width of 876, H is
            // 413, the first spans 18 to 431 and the second starts at 445.
            const int x = s == 0 ? 18 : H + 32;
            tembra::ui::module::panel(g, juce::Rectangle<int>(x, 183, H, 165).toFloat(), palette, accent, false, true);
            kit::paintNote(g, palette, "WARP " + juce::String(s + 1),
                { s == 0 ? 33 : H + 47, 183, juce::jmax(H, 30) - 30, 28 });
            for (const auto* box : { &warpTypeBoxes[static_cast<std::size_t>(s)], &warpInputBoxes[static_cast<std::size_t>(s)] })
            {
                const auto b = box->getBounds();
                kit::paintNote(g, palette, box == &warpTypeBoxes[static_cast<std::size_t>(s)] ? "TYPE" : "MODULATION INPUT",
                    { b.getX(), b.getY() - 22, b.getWidth(), 19 });
            }
        }
        return;
    }

    const auto& groups = partialDesign ? partialGroups : waveGroups;
    // An empty group gets no panel, so page 3 of the table family has the upper one alone.
    if (const auto& first = groups[static_cast<std::size_t>(2 * p)]; first.count > 0)
        paintGroup(g, first, 183, false);
    if (const auto& second = groups[static_cast<std::size_t>(2 * p + 1)]; second.count > 0)
        paintGroup(g, second, 349, false);
}
