// Construction, bindings, layout, painting and the asynchronous refresh of the
// filter circuit page. What refresh() decides lives in FilterCircuitRefresh.cpp.
#include "ui/filters/Tembra3FilterCircuitPanel.h"
#include "ui/foundation/StoredParameterValue.h"

#include "plugin/processor/PluginProcessor.h"
#include "engine/filters/FilterModel.h"
#include "ui/feedback/SceneLocks.h"
#include "ui/filters/FilterDesignPanels.h"
#include "ui/filters/FilterModelMenu.h"
#include "ui/filters/FilterResponseOverrides.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"
#include "ui/foundation/ShowingCheck.h"

namespace
{
using tembra::FilterMode;

const juce::Identifier focusedFilterKey { "focusedFilter" };
const juce::Identifier showFocusedFilterKey { "showFocusedFilter" };

constexpr const char* responseTooltip = "Response of this filter's active circuit. Unavailable responses are disabled. "
                                        "Model default follows the circuit; Bypass passes its input unchanged.";

// Stored IDs of the common dials: filter 1, filter 2, then the suffix filters 3 and 4 use.
struct CommonIds
{
    const char* filter1;
    const char* filter2;
    const char* laterSuffix;
};
constexpr CommonIds storedCommonIds[] = {
    { "filterCutoffHz", "filter2CutoffHz", "Cutoff" },
    { "filterResonance", "filter2Resonance", "Resonance" },
    { "filterDriveDb", "filter2DriveDb", "DriveDb" },
    { "filterKeyTracking", "filter2KeyTracking", "KeyTracking" },
    { "filter1Mix", "filter2Mix", "Mix" },
    { "filter1CutoffSpread", "filter2CutoffSpread", "CutoffSpread" },
};

const juce::StringArray classicResponseItems { "LP", "HP", "BP", "Bypass" };
const juce::StringArray fullResponseItems { "Model default", "LP", "HP", "BP", "Notch", "Peak", "Vowel Morph",
                                            "Comb +", "Comb -", "Bypass" };
// Full-list items 2..10 and the modes they choose.
constexpr FilterMode fullItemModes[] = { FilterMode::lowPass, FilterMode::highPass,   FilterMode::bandPass,
                                         FilterMode::notch,   FilterMode::peak,       FilterMode::vowelMorph,
                                         FilterMode::combPositive, FilterMode::combNegative, FilterMode::bypass };

} // namespace

// The circuit choices and dials of a column: member, component ID suffix,
// parameter suffix, texts and presentation.
struct Tembra3FilterCircuitPanel::ChoiceRow
{
    juce::ComboBox Column::*member;
    const char* suffix;
    juce::StringArray items;
    const char* parameter;
    const char* tooltip;
};

struct Tembra3FilterCircuitPanel::DialRow
{
    Tembra3Dial Column::*member;
    const char* suffix;
    const char* parameter;
    const char* caption;
    const char* unit;
    int knobSize;
    bool sideBySide;
    bool shown;
    const char* help;
};

const std::vector<Tembra3FilterCircuitPanel::ChoiceRow> Tembra3FilterCircuitPanel::circuitChoices {
    { &Column::feedbackDrive, ".feedbackDrive", { "Saved circuit", "Feedback Drive" }, "FeedbackDrive",
      "Select a low-pass circuit with saturation inside its resonance loop." },
    { &Column::combRouting, ".combRouting", { "Saved loop", "Feedforward" }, "CombFeedforwardV22", nullptr },
    { &Column::phaseNetwork, ".phaseNetwork", { "Saved phase", "Coupled network" }, "PhaseNetworkV26", nullptr },
    { &Column::resonanceCurve, ".resonanceCurve", { "Saved curve", "Contour curve" }, "ResonanceCurveV29", nullptr },
    { &Column::coupledLoop, ".coupledLoop", { "Saved feedback", "Coupled feedback" }, "LoopCoupledV34", nullptr },
    { &Column::biquadCircuit, ".biquadCircuit", { "Saved filter", "Spectrum filter" }, "BiquadP1V57", nullptr },
    { &Column::ladderCircuit, ".ladderCircuit", { "Saved ladder", "Spectrum LP 24" }, "LadderCircuitV58",
      "Independent four-pole low-pass circuit. DRIVE controls saturation inside its integrators; the saved ladder "
      "remains available." },
    { &Column::tappedCascade, ".tappedCascade", { "Cascade off", "Tapped Cascade" }, "CascadeCircuitV62",
      "Four stages share a resonance loop. LP and BP take different taps, and slope selects the earlier or later "
      "pair." },
    { &Column::steepSplit, ".steepSplit", { "Steep split off", "Steep Split" }, "SteepSplitV64",
      "Ten two-pole sections per edge give a fixed 120 dB per octave slope." },
    { &Column::phaseBlend, ".phaseBlend", { "Blend off", "Phase Blend" }, "PhaseBlendV66",
      "Blend a phase-corrected pair of low-pass and high-pass taps." },
    { &Column::driveStyle, ".driveStyle", { "Clean", "Soft Clip", "Tanh", "Asymmetric" }, "DriveStyle", nullptr },
    { &Column::vowelA, ".vowelA", { "A", "E", "I", "O", "U" }, "VowelA", nullptr },
    { &Column::vowelB, ".vowelB", { "A", "E", "I", "O", "U" }, "VowelB", nullptr },
    { &Column::hpf, ".hpf", { "Bass Lift", "Flat", "Low Cut I", "Low Cut II" }, "DcoHpf", nullptr },
    { &Column::revision, ".revision", { "Bright 12", "Round 24", "Focused 24" }, "DuoRevision", nullptr },
};

const std::vector<Tembra3FilterCircuitPanel::DialRow> Tembra3FilterCircuitPanel::circuitDials {
    { &Column::loopTone, ".loopTone", "LoopToneHz", "LOOP TONE", "Hz", 60, false, false,
      "Cutoff for the comb's returning echoes. At 0 the saved comb response is used." },
    { &Column::phaseFeedback, ".phaseFeedback", "PhaseFeedbackV22", "PHASE FEEDBACK", "%", 60, false, false, nullptr },
    { &Column::phaseStages, ".phaseStages", "AllpassStagesV6", "PHASE STAGES", "", 60, false, true, nullptr },
    { &Column::outputLevel, ".outputLevel", "OutputGainV2", "OUTPUT", "dB", 36, true, false,
      "Output gain of this filter's graph branch, including bypass." },
    { &Column::levelContour, ".levelContour", "LevelContourV31", "LEVEL MOD", "%", 36, true, false,
      "Normalised output-level modulation with an independent exponential mixer curve. Zero retains the saved "
      "output gain." },
    { &Column::steepSpread, ".steepSpread", "SteepSpreadV64", "SPLIT SPREAD", "%", 48, false, false,
      "Sets the distance between the high-pass and low-pass edges." },
    { &Column::phaseBlendBalance, ".phaseBlendBalance", "LowHighBalanceV2", "LP / HP", "%", 48, false, false,
      "Move between the low-pass and high-pass taps." },
    { &Column::reverbDamping, ".reverbDamping", "ReverbP2V226", "DAMPING", "%", 56, false, false,
      "High-frequency loss in the returning diffusion network. Cutoff scales its delays and resonance controls "
      "decay." },
    { &Column::keyCenter, ".keyCenter", "VectorKeyCenterV88", "KEY CENTER", "MIDI", 40, true, false,
      "Reference MIDI note for keyboard tracking. At this note the stored cutoff remains unchanged. The saved "
      "default is 60." },
    { &Column::vowelMorph, ".vowelMorph", "VowelMorph", "VOWEL MORPH", "%", 60, false, false, nullptr },
    { &Column::formantShift, ".formantShift", "FormantShift", "FORMANT SHIFT", "st", 60, false, false, nullptr },
};

namespace
{
bool listened(const juce::String& id)
{
    return id.startsWith("filter") || id.startsWith("sourceFilter") || id.startsWith("scene") || id == "homeSceneBank"
           || id == "vectorAmount";
}
} // namespace

Tembra3FilterCircuitPanel::Tembra3FilterCircuitPanel(Tembra3AudioProcessor& p, int baseFilterIndex)
    : processor(p), parameters(p.getParameterState()), base(baseFilterIndex >= 2 ? 2 : 0)
{
    setComponentID(base == 0 ? "tone.filterCircuits" : "tone.filterCircuits34");
    buildColumn(0);
    buildColumn(1);

    const auto pairId = getComponentID();
    const bool firstPair = base == 0;
    configureDial(pan, pairId + ".pan", firstPair ? "filterStereoSpread" : "filter34StereoSpread",
                  firstPair ? "F1 / F2 PAN" : "F3 / F4 PAN", "%", 0, 48, true);
    configureDial(balance, pairId + ".balance", firstPair ? "filterBalance" : "filter34Balance", "FILTER BALANCE", "%",
                  1, 48, true);
    addAndMakeVisible(pan);
    addAndMakeVisible(balance);

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            if (listened(withId->paramID))
            {
                parameters.addParameterListener(withId->paramID, this);
                listenedIds.add(withId->paramID);
            }
    refresh();
}

Tembra3FilterCircuitPanel::~Tembra3FilterCircuitPanel()
{
    cancelPendingUpdate();
    for (const auto& id : listenedIds)
        parameters.removeParameterListener(id, this);
    for (auto& c : columns)
    {
        c.stereoAttachment.reset();
        c.responseAttachment.reset();
        c.slopeAttachment.reset();
    }
    choiceAttachments.clear();
    onCircuitChanged = nullptr;
}

void Tembra3FilterCircuitPanel::configureChoice(juce::ComboBox& box, const juce::String& componentId,
                                                const juce::StringArray& items, const juce::String& parameterId)
{
    box.setComponentID(componentId);
    for (int i = 0; i < items.size(); ++i)
        box.addItem(items[i], i + 1);
    addAndMakeVisible(box);
    if (parameters.getParameter(parameterId) != nullptr)
        choiceAttachments.push_back(std::make_unique<tembra::ui::IdMappedComboAttachment>(parameters, parameterId, box));
    box.onChange = [this] { changed(); };
}

void Tembra3FilterCircuitPanel::configureDial(Tembra3Dial& dial, const juce::String& componentId,
                                              const juce::String& parameterId, const char* caption, const char* unit,
                                              int accentRole, int knobSize, bool sideBySide)
{
    dial.setComponentID(componentId);
    dial.bind(parameters, parameterId, caption, unit, accentRole);
    dial.compactReadout = true;
    dial.maximumKnobSize = knobSize;
    dial.sideLayout = sideBySide;
}

void Tembra3FilterCircuitPanel::buildColumn(int slot)
{
    auto& c = column(slot);
    const auto P = prefix(slot);
    const auto id = "tone.filterCircuits.filter" + juce::String(base + slot + 1);
    const auto tip = [](juce::SettableTooltipClient& client, const char* text) { client.setTooltip(text); };

    c.model.setComponentID(id + ".model");
    const auto models = tembra::ui::filtermenu::itemTexts();
    for (int i = 0; i < models.size(); ++i)
        c.model.addItem(models[i], i + 1);
    c.model.setTitle("F" + juce::String(base + slot + 1) + " MODEL");
    tip(c.model, "Select this filter's circuit. Detail banks, the other filter and all oscillator engines remain "
                 "independent.");
    c.model.onChange = [this, slot] {
        const int item = column(slot).model.getSelectedId();
        if (item < 1 || item > tembra::ui::filtermenu::itemCount)
            return;
        focusContext(slot);
        tembra::ui::filtermenu::applyChoice(processor, base + slot, item);
        refresh();
        if (onCircuitChanged)
            onCircuitChanged();
    };
    addAndMakeVisible(c.model);

    c.spectrumDesign.setComponentID(id + ".spectrumDesign");
    c.combDesign.setComponentID(id + ".combDesign");
    c.spectrumDesign.onClick = [this, slot] { openDesign(slot, false); };
    c.combDesign.onClick = [this, slot] { openDesign(slot, true); };
    addChildComponent(c.spectrumDesign);
    addChildComponent(c.combDesign);

    for (const auto& row : circuitChoices)
    {
        auto& box = c.*(row.member);
        configureChoice(box, id + row.suffix, row.items, P + row.parameter);
        if (row.tooltip != nullptr)
            tip(box, row.tooltip);
    }
    for (const auto& row : circuitDials)
    {
        auto& dial = c.*(row.member);
        configureDial(dial, id + row.suffix, P + row.parameter, row.caption, row.unit, slot, row.knobSize, row.sideBySide);
        if (row.help != nullptr)
            dial.setHelpText(tembra::ui::i18n::tr(row.help));
        if (row.shown)
            addAndMakeVisible(dial);
        else
            addChildComponent(dial);
    }
    c.outputId = P + "OutputGainV2";

    c.response.setComponentID(id + ".response");
    c.slope.setComponentID(id + ".slope");
    addAndMakeVisible(c.response);
    addAndMakeVisible(c.slope);
    c.response.onChange = [this, slot] {
        focusContext(slot);
        changed();
    };

    static constexpr const char* suffixes[] = { ".cutoff", ".resonance", ".drive", ".keytrack", ".mix", ".spread" };
    static constexpr const char* captions[] = { "CUTOFF", "RESONANCE", "DRIVE", "KEY TRACK", "MIX", "L/R SPREAD" };
    static constexpr const char* units[] = { "Hz", "%", "dB", "%", "%", "st" };
    static constexpr int sizes[] = { 60, 60, 60, 48, 60, 48 };
    for (int kind = 0; kind < commonDialCount; ++kind)
    {
        const bool percentCutoff = kind == 0 && raw(P + "ManualReferenceHz") < 20.0f && on(P + "VectorFormantsV95");
        configureDial(c.common[static_cast<std::size_t>(kind)], id + suffixes[kind], commonId(slot, kind),
                      captions[kind], percentCutoff ? "%" : units[kind], slot, sizes[kind], kind == 3 || kind == 5);
        addAndMakeVisible(c.common[static_cast<std::size_t>(kind)]);
    }
    for (int k = 0; k < 2; ++k)
    {
        auto& dial = c.detail[static_cast<std::size_t>(k)];
        dial.setComponentID(id + ".detail" + juce::String(k + 1));
        dial.compactReadout = true;
        dial.maximumKnobSize = 60;
        addChildComponent(dial);
    }

    c.stereo.setComponentID(id + ".stereo");
    c.stereo.setClickingTogglesState(true);
    tip(c.stereo, "Enable this filter's independent left/right cutoff separation. The saved spread is retained when "
                  "disabled.");
    if (parameters.getParameter(P + "StereoEnabled") != nullptr)
        c.stereoAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(parameters,
                                                                                                    P + "StereoEnabled",
                                                                                                    c.stereo);
    c.stereo.onClick = [this, slot] {
        focusContext(slot);
        changed();
    };
    addAndMakeVisible(c.stereo);

    c.advanced.setComponentID(id + ".advanced");
    c.advanced.setClickingTogglesState(true);
    tip(c.advanced, "Show keyboard tracking and stereo cutoff controls for this filter. This changes the view only.");
    c.advanced.onClick = [this, slot] {
        focusContext(slot);
        resized();
        repaint();
    };
    addAndMakeVisible(c.advanced);

    c.sceneCutoff.setComponentID(id + ".sceneCutoff");
    c.sceneCutoff.bind(processor, base + slot);
    c.sceneCutoff.refresh();
    c.sceneCutoff.onModeChanged = [this, slot] {
        focusContext(slot);
        refresh();
        if (onCircuitChanged)
            onCircuitChanged();
    };
    addAndMakeVisible(c.sceneCutoff);

    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &c.model, &c.response, &c.slope, &c.driveStyle, &c.vowelA, &c.vowelB, &c.hpf, &c.revision, &c.stereo,
             &c.advanced, &c.sceneCutoff })
        control->getProperties().set("accentRole", slot);
}

void Tembra3FilterCircuitPanel::changed()
{
    triggerAsyncUpdate();
    if (onCircuitChanged)
        onCircuitChanged();
}

void Tembra3FilterCircuitPanel::openDesign(int slot, bool comb)
{
    auto& c = column(slot);
    std::unique_ptr<juce::Component> content;
    if (comb)
        content = std::make_unique<Tembra3SpectrumCombPanel>(processor, base + slot);
    else
        content = std::make_unique<Tembra3SpectrumVowelPanel>(processor, base + slot);
    tembra::ui::inspector::open(comb ? static_cast<juce::Component&>(c.combDesign) : c.spectrumDesign, std::move(content));
}

// ---------------------------------------------------------------------------
// Focus and parameter reads

void Tembra3FilterCircuitPanel::focusFilter(int slot)
{
    focusContext(slot);
    getProperties().set(showFocusedFilterKey, true);
    auto& menu = column(focusedFilter()).model;
    if (tembra::ui::showing(menu))
        menu.grabKeyboardFocus();
    repaint();
}

void Tembra3FilterCircuitPanel::focusContext(int slot)
{
    getProperties().set(focusedFilterKey, slot > 0 ? 1 : 0);
}

int Tembra3FilterCircuitPanel::focusedFilter() const
{
    return static_cast<int>(getProperties().getWithDefault(focusedFilterKey, 0)) > 0 ? 1 : 0;
}

juce::String Tembra3FilterCircuitPanel::prefix(int slot) const
{
    return "filter" + juce::String(base + static_cast<int>(sanitisedSlot(slot)) + 1);
}

float Tembra3FilterCircuitPanel::raw(const juce::String& id) const
{
    return tembra::ui::storedValueOr(parameters, id, 0.0f);
}

bool Tembra3FilterCircuitPanel::exists(const juce::String& id) const
{
    return parameters.getParameter(id) != nullptr;
}

tembra::ui::FilterPreviewState Tembra3FilterCircuitPanel::readState(int filterIndex) const
{
    return tembra::ui::readFilterPreviewState(filterIndex, tembra::ui::StoredValueReader { processor });
}

juce::String Tembra3FilterCircuitPanel::commonId(int slot, int kind) const
{
    const auto P = prefix(slot);
    const int k = juce::jlimit(0, commonDialCount - 1, kind);
    const int filter = base + static_cast<int>(sanitisedSlot(slot));
    const auto stored = [&] {
        const auto& ids = storedCommonIds[k];
        if (filter == 0)
            return juce::String(ids.filter1);
        if (filter == 1)
            return juce::String(ids.filter2);
        if (k <= 1)
            return "sourceFilter" + juce::String(filter + 1) + ids.laterSuffix;
        return P + ids.laterSuffix;
    };
    const auto kindIs = [k](CommonDial d) { return k == static_cast<int>(d); };

    if (kindIs(CommonDial::drive) && on(P + "ReverbP1V226"))
        return P + "ReverbP3V226";
    if (kindIs(CommonDial::cutoff) && raw(P + "ManualReferenceHz") >= 20.0f)
        return stored();
    if (on(P + "VectorFormantsV95"))
    {
        if (kindIs(CommonDial::cutoff))
            return P + "VectorVowelPositionV95";
        if (kindIs(CommonDial::keyTrack))
            return P + "VectorVowelStructureV95";
    }
    if ((kindIs(CommonDial::cutoff) || kindIs(CommonDial::resonance)) && on(P + "CombP1V56")
        && processor.getFilterCharacterModel(filter) == 3)
        return P + (kindIs(CommonDial::cutoff) ? "CombP3V56" : "CombP4V56");
    return stored();
}

bool Tembra3FilterCircuitPanel::sharedBranchesActive() const
{
    if (raw(base == 0 ? "filterRouting" : "filter34Routing") < 0.5f)
        return true;
    if (base == 2 && on("filter34Input"))
        return false;
    return on(base == 0 ? "filterSplitMode" : "filter34SplitMode");
}

void Tembra3FilterCircuitPanel::setDialContext(Tembra3Dial& dial, bool active)
{
    dial.getProperties().set("tembraContextEnabled", active);
    dial.knob.getProperties().set("tembraContextEnabled", active);
    const auto& knobProperties = dial.knob.getProperties();
    const juce::String id = knobProperties.contains("tembraParameterId") ? knobProperties["tembraParameterId"].toString()
                                                                     : dial.knob.getName();
    const bool enabled = active && dial.isBound() && dial.getParameter() != nullptr
                         && !tembra::ui::sceneLocksParameter(parameters, id);
    dial.setEnabled(enabled);
    dial.knob.setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// SLOPE and RESPONSE bindings

void Tembra3FilterCircuitPanel::bindSlope(int slot, bool biquadCircuit)
{
    auto& c = column(slot);
    const auto wanted = prefix(slot) + (biquadCircuit ? "BiquadP2V57" : "SlopeV2");
    if (wanted == c.slopeId)
        return;
    c.slope.hidePopup();
    c.slopeAttachment.reset();
    c.slopeId = wanted;
    c.slope.clear(juce::dontSendNotification);
    const juce::StringArray items = biquadCircuit
                                        ? juce::StringArray { "6 dB LP/HP", "12 dB/oct", "24 dB/oct", "36 dB/oct" }
                                        : juce::StringArray { "12 dB/oct", "24 dB/oct" };
    for (int i = 0; i < items.size(); ++i)
        c.slope.addItem(items[i], i + 1);
    if (exists(wanted))
        c.slopeAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(parameters, wanted, c.slope);
    c.slope.onChange = [this] { changed(); };
}

void Tembra3FilterCircuitPanel::bindResponse(int slot, const tembra::ui::FilterPreviewState& s)
{
    auto& c = column(slot);
    const int filter = base + static_cast<int>(sanitisedSlot(slot));
    const auto P = prefix(slot);
    const bool classic = s.classicModes;
    const juce::String wanted = classic ? juce::String(filter == 0 ? "filterMode" : "filter2Mode") : P + "ResponseV2";
    if (wanted != c.responseId)
    {
        c.response.hidePopup();
        c.responseAttachment.reset();
        c.responseId = wanted;
        c.response.clear(juce::dontSendNotification);
        const auto& items = classic ? classicResponseItems : fullResponseItems;
        for (int i = 0; i < items.size(); ++i)
            c.response.addItem(items[i], i + 1);
        if (exists(wanted))
        {
            c.responseAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(parameters, wanted, c.response);
            c.responseAttachment->selectionCheck = [this, slot](float index) {
                return allowResponseWrite(slot, juce::roundToInt(index));
            };
        }
        c.response.setName(wanted);
        c.response.getProperties().set("responseBinding", wanted);
    }

    if (!classic)
    {
        const bool biquad = s.model == 0 && on(P + "BiquadP1V57");
        const auto setText = [&c](int item, const char* text) {
            c.response.changeItemText(item, tembra::ui::i18n::tr(text));
        };
        setText(6, s.cascadeCircuit ? "Phase" : biquad ? "All Pass" : "Peak");
        setText(1, s.model == 5 ? "Default / Vowel Morph" : s.model == 3 ? "Default / Comb +" : "Default / LP");
        setText(2, s.phaseBlend ? "LP / HP Blend" : "LP");
        if (s.vectorKernel == 12)
        {
            setText(1, "Default / Shelf");
            setText(2, "Shelf");
        }
        c.response.setItemEnabled(1, true);
        for (int item = 2; item <= 10; ++item)
            c.response.setItemEnabled(item, s.supports(fullItemModes[item - 2]));
        int selected = 1;
        if (raw(P + "ResponseV2") >= 0.5f)
            selected = tembra::ui::filterpreview::responseChoiceOf(s.mode) + 1;
        tembra::ui::syncChoiceFromState(c.response, selected, {});
    }
    else
    {
        for (int item = 1; item <= 4; ++item)
            c.response.setItemEnabled(item, s.supports(static_cast<FilterMode>(item - 1)));
        tembra::ui::syncChoiceFromState(c.response, static_cast<int>(s.mode) + 1, {});
    }
    c.response.setTooltip(responseTooltip);
}

bool Tembra3FilterCircuitPanel::allowResponseWrite(int slot, int index)
{
    auto& c = column(slot);
    const auto s = readState(base + static_cast<int>(sanitisedSlot(slot)));
    const juce::String wanted = s.classicModes ? juce::String(base + slot == 0 ? "filterMode" : "filter2Mode")
                                               : prefix(slot) + "ResponseV2";
    auto& observed = c.response.getProperties();
    if (static_cast<int>(observed.getWithDefault("tembraObservedChoice", -1)) == index + 1)
        return false;
    bool valid = false;
    if (s.classicModes)
        valid = index >= 0 && index <= 3 && s.supports(static_cast<FilterMode>(index));
    else
        valid = index == 0 || (index >= 1 && index <= 9 && s.supports(fullItemModes[index - 1]));
    if (wanted == c.responseId && valid)
        return true;
    observed.remove("tembraObservedChoice");
    observed.remove("tembraObservedChoiceText");
    triggerAsyncUpdate();
    return false;
}

// ---------------------------------------------------------------------------
// Listener and asynchronous refresh

void Tembra3FilterCircuitPanel::parameterChanged(const juce::String&, float)
{
    triggerAsyncUpdate();
}

void Tembra3FilterCircuitPanel::handleAsyncUpdate()
{
    if (tembra::ui::showing(*this))
        refresh();
}

void Tembra3FilterCircuitPanel::visibilityChanged()
{
    if (tembra::ui::showing(*this))
        refresh();
}

// ---------------------------------------------------------------------------
// Layout

void Tembra3FilterCircuitPanel::resized()
{
    layoutColumn(0);
    layoutColumn(1);
    const int W = getWidth(), H = getHeight();
    const int pw = W < 43 ? 0 : juce::jmin((W - 40) / 3, 210);
    pan.setBounds(18, H - 60, pw, 56);
    balance.setBounds(pw + 34, H - 60, pw, 56);
}

void Tembra3FilterCircuitPanel::layoutColumn(int slot)
{
    auto& c = column(slot);
    const auto& s = c.state;
    const int W = getWidth(), H = getHeight();
    const int C = juce::jmax(0, (W - 14) / 2);
    const int x0 = slot == 0 ? 0 : C + 14;
    const int L = x0 + 18;
    const int D = juce::jmax(C, 36);
    const int B = D - 36;
    const int Q = B / 4;
    const int T = juce::jmax((D - 52) / 3, 0);
    const auto atLeastOne = [](int v) { return v < 1 ? 0 : v; };
    const int R1 = atLeastOne(B - Q - 8), R2 = atLeastOne(B - 2 * Q - 8);
    const int G = H < 686 ? 84 : juce::jmin(H, 820) - 602;
    const int M = G + 260, E = G + 290;
    const int S = D >= 60 ? (D - 60) / 4 : (D - 57) / 4;

    c.sceneCutoff.setBounds(x0 + C - 118, 9, 100, 24);
    c.model.setBounds(L, 40, D - B / 3 - 44, 30);
    c.feedbackDrive.setBounds(L + B - B / 3, 40, B / 3, 30);
    c.graphBounds = { L, 80, B, G };
    c.response.setBounds(L, G + 110, T, 28);
    c.slope.setBounds(x0 + 26 + T, G + 110, T, 28);
    c.driveStyle.setBounds(x0 + 2 * T + 34, G + 110, T, 28);
    for (int k = 0; k < 3; ++k)
        c.common[static_cast<std::size_t>(k)].setBounds(L + k * Q, G + 152, Q, 98);
    commonDial(slot, CommonDial::mix).setBounds(L + 3 * Q, G + 152, Q, 98);
    c.loopTone.setBounds(L, M, Q, 98);
    c.phaseFeedback.setBounds(L, M, Q, 98);
    c.phaseStages.setBounds(L + Q, M, Q, 98);
    c.combRouting.setBounds(x0 + 26 + Q, E, R1, 28);
    c.phaseNetwork.setBounds(x0 + 26 + 2 * Q, E, R2, 28);
    c.resonanceCurve.setBounds(L, E, B, 28);
    c.coupledLoop.setBounds(L, E, B, 28);
    if (s.model > 6)
    {
        c.detail[0].setBounds(L, M, Q, 98);
        c.detail[1].setBounds(L + Q, M, Q, 98);
        c.hpf.setBounds(x0 + 26 + 2 * Q, G + 298, R2, 28);
        c.revision.setBounds(x0 + 26 + 2 * Q, G + 298, R2, 28);
    }
    c.spectrumDesign.setBounds(L + 2 * Q, G + 364, 2 * Q, 24);
    for (auto* button : std::initializer_list<juce::Component*> { &c.combDesign, &c.biquadCircuit, &c.ladderCircuit })
        button->setBounds(L, G + 364, 2 * Q - 8, 24);
    c.reverbDamping.setBounds(L, M, Q, 96);
    c.tappedCascade.setBounds(L, M, 2 * Q - 8, 24);
    c.steepSplit.setBounds(L + 2 * Q, M, 2 * Q - 8, 24);
    c.steepSpread.setBounds(L, E, Q, 96);
    c.phaseBlend.setBounds(L, s.phaseBlend ? M : M + 60, 2 * Q - 8, 24);
    c.phaseBlendBalance.setBounds(L, s.vectorKernel <= 10 ? M + 30 : M, Q, 96);
    if (s.model == 5)
    {
        c.vowelA.setBounds(L, G + 294, Q - 8, 28);
        c.vowelB.setBounds(L + Q, G + 294, Q - 8, 28);
        c.vowelMorph.setBounds(L + 2 * Q, M, Q, 98);
        c.formantShift.setBounds(L + 3 * Q, M, Q, 98);
    }
    const int outputX = s.model == 5 ? L : L + 2 * Q;
    c.outputLevel.setBounds(outputX, G + 344, Q, 56);
    c.levelContour.setBounds(outputX + Q, G + 344, Q, 56);

    c.advanced.setBounds(L, H - 192, B, 28);
    commonDial(slot, CommonDial::keyTrack).setBounds(L, H - 150, S, 56);
    commonDial(slot, CommonDial::spread).setBounds(x0 + 26 + S, H - 150, S, 56);
    c.keyCenter.setBounds(x0 + 2 * S + 34, H - 150, S, 56);
    c.stereo.setBounds(x0 + 3 * S + 42, H - 136, S, 28);
    const bool open = c.advanced.getToggleState();
    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &commonDial(slot, CommonDial::keyTrack), &commonDial(slot, CommonDial::spread), &c.keyCenter, &c.stereo })
        control->setVisible(open);
}

// ---------------------------------------------------------------------------
// Painting

Tembra3Palette Tembra3FilterCircuitPanel::currentPalette() const
{
    if (auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel()))
        return lnf->getPalette();
    return Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
}

namespace
{
constexpr const char* modelDescriptions[] = {
    "Clean multimode response. LP / HP use the saved slope; Notch and Peak retain their own response shape.",
    "Nonlinear resonant ladder. Its current circuit supports low-pass filtering with 12 / 24 dB slope.",
    "Two-pole transconductance response. The circuit defines its fixed 12 dB slope.",
    "Tuned delay and feedback. CUTOFF tunes the comb; RESPONSE selects positive or negative feedback.",
    "Nonlinear state-variable integrators. LP, HP, BP and Notch support the saved 12 / 24 dB slope.",
    "Vowel resonators. VOWEL A/B, MORPH and FORMANT SHIFT shape their frequencies.",
    "Dedicated nonlinear four-pole low-pass. HEAT drives its own output stage; ordinary DRIVE STYLE is inactive.",
};

void text(juce::Graphics& g, const juce::String& english, juce::Rectangle<int> area, int lines = 1)
{
    tembra::ui::i18n::drawFittedText(g, english, area, juce::Justification::centredLeft, lines, 0.72f);
}

void labelAbove(juce::Graphics& g, const juce::Component& control, const char* english)
{
    const auto b = control.getBounds();
    text(g, english, { b.getX(), b.getY() - 20, b.getWidth(), 17 });
}
} // namespace

void Tembra3FilterCircuitPanel::paint(juce::Graphics& g)
{
    const auto palette = currentPalette();
    paintColumn(g, 0, palette);
    paintColumn(g, 1, palette);

    const int W = getWidth(), H = getHeight();
    tembra::ui::module::panel(g, juce::Rectangle<int>(0, H - 66, W, 66).toFloat(), palette, palette.roleColour(0), false,
                              false);
    const int x = balance.getRight() + 28;
    const char* footer = nullptr;
    const bool shared = sharedBranchesActive();
    if (base == 0 && on("audioGraphEnabled"))
        footer = "GRAPH: pan follows each filter output and its sends.";
    else if (base == 2 && on("filter34Input"))
        footer = shared ? "PARALLEL: both filters process the main sum, with branch pan and balance."
                        : "SERIAL: the main sum passes through both filters in sequence.";
    else
        footer = shared ? "PARALLEL / SPLIT: branch pan and balance. Direct sources stay independent."
                        : "SERIAL: branch pan and balance are inactive; their saved values remain.";
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f));
    text(g, footer, { x, H - 50, juce::jmax(W - x, 18) - 18, 38 }, 2);
}

void Tembra3FilterCircuitPanel::paintColumn(juce::Graphics& g, int slot, const Tembra3Palette& palette)
{
    const auto& c = columns[sanitisedSlot(slot)];
    const auto& s = c.state;
    const auto P = prefix(slot);
    const int W = getWidth(), H = getHeight();
    const int C = juce::jmax(0, (W - 14) / 2);
    const int x0 = slot == 0 ? 0 : C + 14;
    const int D = juce::jmax(C, 36);
    const int T = juce::jmax((D - 52) / 3, 0);
    const int G = c.graphBounds.getHeight();
    const auto accent = palette.roleColour(static_cast<int>(sanitisedSlot(slot)));

    tembra::ui::module::panel(g, juce::Rectangle<int>(x0, 0, C, H - 78).toFloat(), palette, accent, false, true);
    const bool showFocus = static_cast<bool>(getProperties().getWithDefault(showFocusedFilterKey, false));
    if (showFocus && focusedFilter() == static_cast<int>(sanitisedSlot(slot)))
    {
        g.setColour(accent.withAlpha(0.8f));
        g.drawRoundedRectangle(juce::Rectangle<int>(x0 + 1, 1, C - 2, H - 80).toFloat(), 6.0f, 2.0f);
    }
    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(14.0f, true));
    text(g, "FILTER " + juce::String(base + slot + 1), { x0 + 18, 10, C - 150, 22 });

    drawResponse(g, slot, palette, accent);

    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(10.0f));
    text(g, "RESPONSE", { x0 + 18, G + 92, T, 15 });
    text(g, "SLOPE", { x0 + T + 26, G + 92, T, 15 });
    text(g, "DRIVE STYLE", { x0 + 2 * T + 34, G + 92, T, 15 });

    if (on(P + "FeedbackDrive"))
        labelAbove(g, c.coupledLoop, "FEEDBACK CIRCUIT");
    else if (s.model == 7)
        labelAbove(g, c.hpf, "HIGH-PASS / BASS");
    else if (s.model == 10)
        labelAbove(g, c.revision, "CIRCUIT REVISION");

    bool described = false;
    if (s.model == 5 && !c.coupledLoop.isVisible())
    {
        labelAbove(g, c.vowelA, "VOWEL A");
        labelAbove(g, c.vowelB, "VOWEL B");
        described = true;
    }
    if (!described)
    {
        if (c.phaseNetwork.isVisible())
            labelAbove(g, c.phaseNetwork, "PHASE CIRCUIT");
        else if (s.model == 3 && !c.coupledLoop.isVisible())
            labelAbove(g, c.combRouting, "COMB ROUTING");
        else if (c.resonanceCurve.isVisible())
            labelAbove(g, c.resonanceCurve, "RESONANCE CURVE");
        else if (s.model <= 6 && raw(P + "KernelV6") < 2.0f && !c.coupledLoop.isVisible() && !s.steepSplit
                 && !s.phaseBlend && s.vectorKernel <= 10)
        {
            g.setFont(tembra::ui::style::font(11.0f));
            const char* description = s.classicModes
                                          ? "Saved circuit / original response and fixed slope retained. Choose a "
                                            "circuit explicitly to use its current controls."
                                          : modelDescriptions[juce::jlimit(0, 6, s.model)];
            text(g, description, { x0 + 24, G + 268, D - 48, 85 }, 3);
        }
    }

    if (!c.advanced.getToggleState())
    {
        g.setColour(palette.textMuted);
        g.setFont(tembra::ui::style::font(11.0f));
        juce::String hint;
        if (s.mode == FilterMode::bypass)
            hint = "BYPASSED / choose an active response above. Saved values remain.";
        else if (s.model == 5)
            hint = raw(P + "ManualReferenceHz") >= 20.0f
                       ? "MORPH and SHIFT shape the vowels. CUTOFF and key tracking transpose their frequencies."
                       : "Vowel frequencies follow MORPH and SHIFT.";
        else if (tembra::ui::sceneLocksCutoff(parameters, base + slot))
            hint = "SCENE owns cutoff / choose MANUAL above to take control.";
        else
            hint = "Tracking and stereo settings remain active. Open to edit their saved values.";
        text(g, hint, { x0 + 24, H - 150, D - 48, 56 }, 2);
    }
}
