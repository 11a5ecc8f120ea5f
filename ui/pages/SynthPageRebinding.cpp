// SYNTH page re-binding: which parameters the shared oscillator, filter and
// envelope knobs edit for the shown pair, filter and envelope and the
// oscillators' current engines, and the per-tick pass that greys envelope
// controls the envelope's mode leaves without effect. Re-binding changes
// only what a control shows and edits, never a value. Message thread.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/SliderTravel.h"
#include "ui/modulation/ModulationTargetRegistry.h"
#include "ui/tiles/Tembra3ModuleVisual.h"

namespace
{
using tembra::ui::pages::KnobCell;
using tembra::ui::pages::SynthPage;

// Engine number compared with `getOscillatorEngine`; this engine's morph amount decides whether
// its wave knob depends on the table.
constexpr int prismEngine = 11;
// Index into `moduleVisuals` of the tile that is told which envelope is shown.
constexpr int synthEnvelopeTile = 15;

// A stored value as the state holds it, or `fallback` without such a parameter.
float stored(const juce::AudioProcessorValueTreeState& state, const juce::String& id, float fallback)
{
    // The raw value is in the parameter's own units, not scaled to 0 to 1, which is why callers
    // can compare it with 99.999. An unknown ID gives a null pointer.
    const auto* raw = state.getRawParameterValue(id);
    return raw == nullptr ? fallback : raw->load();
}

// A missing bank counts as having nothing to scan, so callers may pass null.
bool multiFrame(const std::shared_ptr<const tembra::WavetableBank>& bank)
{
    return bank != nullptr && bank->frameCount() > 1;
}

// Oscillator A uses its full unprefixed ID; the others are built from a number counted from 1.
// Oscillator 2 with "Pan" gives "osc3Pan".
juce::String oscillatorParameter(int oscillator, const char* firstId, const char* field)
{
    return oscillator == 0 ? juce::String(firstId) : "osc" + juce::String(oscillator + 1) + field;
}

// Greys the knob and its caption together so they can't disagree.
void enableCell(KnobCell& cell, bool enabled)
{
    cell.knob.setEnabled(enabled);
    cell.caption.setEnabled(enabled);
}

// One row describes a parameter for all four oscillators. The side (0 or 1) picks the knob, while
// the oscillator (0 to 3) picks the ID and the modulation destination. For PAN on oscillator D
// that is knob 13, "osc4Pan" and destination 22.
struct OscillatorField
{
    int knob[2]; // side 0, side 1
    const char* firstId;
    const char* field;
    std::array<int, 4> destination; // oscillator A..D
    const char* name;
};

// The first row is recognised by its knob number 0, and its ID and name are then chosen from the
// current engine. Changing that number would make it an ordinary row.
constexpr OscillatorField oscillatorFields[] = {
    { { 0, 11 }, "wavetablePosition", "WavetablePosition", { 1, 2, 17, 18 }, "WT" },
    { { 1, 12 }, "phaseDegrees", "PhaseDegrees", { 0, 0, 0, 0 }, "PHASE" },
    { { 7, 13 }, "pan", "Pan", { 7, 8, 21, 22 }, "PAN" },
    { { 8, 14 }, "coarseSemitones", "CoarseSemitones", { 5, 6, 19, 20 }, "PITCH" },
    { { 9, 15 }, "fineCents", "FineCents", { 0, 0, 0, 0 }, "FINE" },
    { { 10, 16 }, "oscillatorGain", "Gain", { 9, 10, 23, 24 }, "LEVEL" },
};

// Both IDs are written out because they follow no single pattern: "filterCutoffHz" has no number,
// "filter1Mix" has one.
struct FilterField
{
    int knob;
    const char* firstId;
    const char* secondId;
    int destination[2];
    const char* name;
};

// Knob numbers must match `knobTable`. With filter 2 shown, knob 21 edits "filter2DriveDb" and its
// overlay points at destination 41.
constexpr FilterField filterFields[] = {
    { 19, "filterCutoffHz", "filter2CutoffHz", { 3, 11 }, "CUTOFF" },
    { 20, "filterResonance", "filter2Resonance", { 4, 12 }, "RES" },
    { 21, "filterDriveDb", "filter2DriveDb", { 38, 41 }, "DRIVE" },
    { 22, "filterKeyTracking", "filter2KeyTracking", { 40, 43 }, "KEY TRACK" },
    { 34, "filter1Mix", "filter2Mix", { 39, 42 }, "MIX" },
};

// Envelope 1 uses `firstId` as it stands; the others put their prefix before `field`.
struct EnvelopeStep
{
    int knob;
    const char* firstId;
    const char* field;
    const char* stage; // overlay stage name, or null to leave the overlay alone
    int stageIndex;    // 0 attack, 1 decay, 2 release
};

// Only ATTACK, DECAY and RELEASE name a stage, so only those three have their overlays moved with
// the envelope. For envelope 3, knob 23 edits "env3AttackMs".
constexpr EnvelopeStep envelopeSteps[] = {
    { 23, "attackMs", "AttackMs", "ATTACK", 0 },         { 30, "ampEnvHoldMs", "HoldMs", nullptr, 0 },
    { 24, "decayMs", "DecayMs", "DECAY", 1 },            { 25, "sustainPercent", "Sustain", nullptr, 0 },
    { 26, "releaseMs", "ReleaseMs", "RELEASE", 2 },      { 31, "ampEnvAttackCurve", "AttackCurve", nullptr, 0 },
    { 32, "ampEnvDecayCurve", "DecayCurve", nullptr, 0 }, { 33, "ampEnvReleaseCurve", "ReleaseCurve", nullptr, 0 },
    { 27, "velocityAmount", "Velocity", nullptr, 0 },
};

// Index 0 gives "ampEnv" and index 1 gives "env2". Envelope 1 also needs its prefix for the fields
// outside `envelopeSteps`, such as "ampEnvDelayMs".
juce::String envelopePrefix(int envelope)
{
    return envelope == 0 ? juce::String("ampEnv") : "env" + juce::String(envelope + 1);
}

// A knob's binding: replaced only when the knob should edit another
// parameter, so a refresh that keeps the parameter keeps a running drag.
bool bindSlider(juce::AudioProcessorValueTreeState& state, tembra::ui::ParameterSlider& knob,
                std::unique_ptr<tembra::ui::ParameterSliderAttachment>& slot, const juce::String& id)
{
    // The component name doubles as the record of the bound ID, so renaming a knob elsewhere would
    // force a new binding or hide a needed one.
    if (slot != nullptr && knob.getName() == id)
        return false;
    // Releasing first keeps two bindings off the same knob. Assigning alone would construct the
    // new one while the old was still alive.
    slot.reset(); // the old binding's display binding goes with it
    knob.setName(id);
    knob.state = &state;
    slot = std::make_unique<tembra::ui::ParameterSliderAttachment>(state, id, knob, juce::String());
    return true;
}
} // namespace

// Overlays are matched by the address of their control, and all that match are changed. Without
// this, a shared knob would edit one parameter while its overlay still assigned modulation to the
// previous one.
void Tembra3AudioProcessorEditor::retargetModulationOverlays(const juce::Slider& control, int destination,
                                                             const juce::String& name)
{
    for (const auto& overlay : modulationTargets->targets())
        if (overlay->getTargetControl() == &control)
            overlay->setTarget(destination, name);
}

void Tembra3AudioProcessorEditor::rebindSynthKnob(int k, const juce::String& id, int destination, const juce::String& name)
{
    auto& synth = tabPageControls.synth;
    auto& knob = synth.knobs[static_cast<size_t>(k)].knob;
    auto& state = processor.getParameterState();
    // The interaction set-up and properties depend on the ID, so they are redone only when the
    // binding was really replaced.
    if (bindSlider(state, knob, synth.bindings.knobs[static_cast<size_t>(k)], id))
    {
        tembra::ui::configureGeneratorInteraction(knob, id);
        tembra::ui::configureLevelInteraction(knob, id);
        knob.getProperties().set("parameterId", id);
        // The stored live position belonged to the previous parameter and would be wrong for the
        // new one.
        knob.getProperties().remove("tembraModLivePosition");
    }
    // Done even when the binding was kept, because the name can change on its own, for example
    // from WAVE to START.
    retargetModulationOverlays(knob, destination, name);
    knob.repaint();
}

// Sums up what decides the oscillator bindings, so that comparing two strings shows whether they
// are out of date. Pair 0 with oscillator A on engine 11, a multi-frame table, no instrument and
// full morph starts "0:11:1:0:1". The filter and envelope shown are not part of it, so changing
// those needs a direct re-binding.
juce::String Tembra3AudioProcessorEditor::synthArchitectureSignature() const
{
    const auto& state = processor.getParameterState();
    juce::String text(tabPageControls.synth.oscillatorPair);
    for (int o = 0; o < 4; ++o)
    {
        // All four oscillators are included, so a change in the hidden pair also triggers a pass;
        // knobs whose ID stays the same keep their binding.
        const int engine = processor.getOscillatorEngine(o);
        const bool frames = multiFrame(processor.getOscillatorWavetableBank(o));
        const bool instrument = processor.oscillatorUsesInstrument(o);
        const bool fullMorph = engine == prismEngine
                               && stored(state, "osc" + juce::String(o + 1) + "Architecture11P3", 0.0f) >= 99.999f;
        text << ":" << engine << ":" << (frames ? 1 : 0) << ":" << (instrument ? 1 : 0) << ":" << (fullMorph ? 1 : 0);
    }
    return text;
}

void Tembra3AudioProcessorEditor::rebindSynthControlsIfArchitectureChanged()
{
    const auto signature = synthArchitectureSignature();
    // The text starts with the pair number and so is not empty, which means an empty stored
    // signature leads to a re-binding.
    if (signature == tabPageControls.synth.bindings.architecture)
        return;
    // Stored before re-binding, so a call that came back here during the refresh would find a
    // match and stop.
    tabPageControls.synth.bindings.architecture = signature;
    rebindSynthControls();
}

// Points the oscillator and filter knobs at the pair and filter shown, then refreshes what depends
// on them. It can run without a signature change, since bindings that still fit are kept.
void Tembra3AudioProcessorEditor::rebindSynthControls()
{
    auto& synth = tabPageControls.synth;
    const auto& state = processor.getParameterState();
    for (int side = 0; side < 2; ++side)
    {
        // The pair must be 0 or 1, because `o` indexes four-entry tables. Pair 1, side 1 gives
        // oscillator 3, lettered D.
        const int o = 2 * synth.oscillatorPair + side;
        const juce::String letter = juce::String::charToString(static_cast<juce::juce_wchar>('A' + o));
        const bool instrument = processor.oscillatorUsesInstrument(o);
        const int engine = processor.getOscillatorEngine(o);
        for (const auto& field : oscillatorFields)
        {
            const bool wave = field.knob[0] == 0;
            // The wave parameter's ID is asked of the processor, while the other fields follow the
            // fixed naming rule.
            const juce::String id = wave ? processor.getOscillatorSourceParameterId(o, "Wave")
                                         : oscillatorParameter(o, field.firstId, field.field);
            const juce::String name = wave ? juce::String(instrument ? "START" : "WAVE") : juce::String(field.name);
            rebindSynthKnob(field.knob[side], id, field.destination[static_cast<size_t>(o)], "OSC " + letter + " " + name);
        }

        // WT POS: a wavetable (or a fully morphed Prism) scans only a table of several frames.
        const auto bank = processor.oscillatorUsesTable(o) ? processor.getOscillatorWavetableBank(o) : nullptr;
        // Instruments and engines other than 0 and Prism have a usable wave knob whatever the
        // table holds. The remaining cases are settled by the two tests below.
        bool enabled = instrument || (engine != 0 && engine != prismEngine);
        // Below full morph Prism keeps the knob active. At 100 it falls through to the frame
        // count, so a one-frame table greys it. The limit matches the one in the signature, so
        // crossing it brings a new pass.
        if (!enabled && engine == prismEngine)
            enabled = stored(state, processor.getOscillatorSourceParameterId(o, "P3"), 0.0f) < 99.999f;
        if (!enabled)
            enabled = multiFrame(bank);
        // Knobs 0 and 11 are the WT POS knobs of the left and right side.
        auto& cell = synth.knobs[side == 0 ? 0u : 11u];
        cell.knob.getProperties().set("tembraContextEnabled", enabled);
        enableCell(cell, enabled);
        cell.caption.setText(instrument ? "START" : (engine == 0 ? "WT POS" : "WAVE"), juce::dontSendNotification);
        // The instrument text is tested first, so the one-frame message appears only when the knob
        // is disabled.
        cell.knob.setTooltip(instrument ? "Sample start for the next note or one-shot envelope cycle. Modulation is read at "
                                          "that point."
                             : enabled ? "Continuous wave selection. Assign LFO, envelope or Macro with DRAG MOD. Each "
                                         "sound engine has its own wave range."
                                       : "This table has one frame. Choose a multi-frame wavetable to enable position "
                                         "scanning.");
    }

    // Any nonzero value means filter 2, the same reading as the section title in `layout`.
    const int f = synth.filterShown != 0 ? 1 : 0;
    for (const auto& field : filterFields)
        rebindSynthKnob(field.knob, f == 0 ? field.firstId : field.secondId, field.destination[f],
                        "FILTER " + juce::String(f + 1) + " " + field.name);

    // These refreshes come after the loops so that they work with the new bindings and overlay
    // destinations.
    refreshSynthFilterSummary();
    refreshModulationTargetRanges();
    updateModulationTargetVisibility();
    updateVisualFeedback();
    // The window size hasn't changed, but section titles are set during layout and must follow the
    // pair and filter.
    resized();
    tabPages[0].repaint();
}

// Points the shared envelope controls at the envelope shown. Sliders already on the right
// parameter are left alone, while the two boxes and the LOOP toggle are bound afresh on each call.
void Tembra3AudioProcessorEditor::rebindSynthEnvelope()
{
    auto& synth = tabPageControls.synth;
    auto& state = processor.getParameterState();
    // An index outside the four envelopes is pulled to the nearest one, so 7 is treated as 3 and
    // edits "env4" parameters.
    const int e = juce::jlimit(0, 3, synth.envelopeIndex);
    const juce::String prefix = envelopePrefix(e);
    const juce::String number(e + 1);

    bindSlider(state, synth.baseLevel.knob, synth.bindings.baseLevel, prefix + "Amount");
    // The tuples hold pointers, so the copies made by the loop still reach the page's own cells
    // and binding slots.
    for (auto [cell, slot, field] : { std::tuple { &synth.delay, &synth.bindings.delay, "DelayMs" },
                                      std::tuple { &synth.loopSpeed, &synth.bindings.loopSpeed, "LoopSpeed" } })
        if (bindSlider(state, cell->knob, *slot, prefix + field))
            tembra::ui::configureGeneratorInteraction(cell->knob, prefix + field);

    // The old binding goes first so that, while the new one sets the box to its own value, the old
    // one can't pass that on to the previous envelope.
    synth.bindings.envelopeMode.reset();
    synth.bindings.envelopeMode = std::make_unique<tembra::ui::ParameterComboAttachment>(state, prefix + "ADMode",
                                                                                         synth.envelopeMode);
    // Amount destinations are consecutive, 89 to 92 for envelopes 1 to 4.
    retargetModulationOverlays(synth.baseLevel.knob, 89 + e, "ENV " + number + " AMOUNT");

    for (const auto& step : envelopeSteps)
    {
        auto& knob = synth.knobs[static_cast<size_t>(step.knob)].knob;
        const juce::String id = e == 0 ? juce::String(step.firstId) : prefix + step.field;
        if (bindSlider(state, knob, synth.bindings.knobs[static_cast<size_t>(step.knob)], id))
        {
            knob.getProperties().set("parameterId", id);
            tembra::ui::configureGeneratorInteraction(knob, id);
        }
        // Each envelope takes three consecutive destinations from 65. RELEASE of envelope 2 is 65
        // + 3 + 2 = 70, and the last one is 76.
        if (step.stage != nullptr)
            retargetModulationOverlays(knob, 65 + 3 * e + step.stageIndex, "ENV " + number + " " + step.stage);
    }

    synth.bindings.combos[5].reset();
    synth.bindings.combos[5] = std::make_unique<tembra::ui::ParameterComboAttachment>(state, prefix + "Retrigger",
                                                                                      synth.combos[5].combo);
    // Cleared first for the same reason as the mode box: a toggle change made by the new binding
    // must not reach the previous envelope's LOOP.
    synth.bindings.envelopeLoop.reset();
    synth.bindings.envelopeLoop = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        state, prefix + "Loop", synth.envelopeLoop);

    // The tile may not exist, in which case only the controls change.
    if (auto* tile = moduleVisuals[synthEnvelopeTile].get())
        tile->setEnvelopeIndex(e);

    // Called here so the greying fits the new envelope at once instead of at the next tick.
    syncEnvelopeUi();
    updateVisualFeedback();
    resized();
}

void Tembra3AudioProcessorEditor::syncEnvelopeUi()
{
    // The MODULATION page's envelope cards follow their own controls; this is the SYNTH half.
    // Runs every tick: the two values are found by ID only when the envelope shown changes.
    auto& synth = tabPageControls.synth;
    // The cached index starts at -1, which the clamp can't produce, so the first call looks the
    // values up.
    if (const int e = juce::jlimit(0, 3, synth.envelopeIndex); synth.envelopeValuesFor != e)
    {
        const auto& state = processor.getParameterState();
        const juce::String prefix = envelopePrefix(e);
        // The pointers stay good as long as the parameter state lives, so later ticks only read
        // them. An unknown ID leaves null, which `isOn` accepts.
        synth.envelopeModeValue = state.getRawParameterValue(prefix + "ADMode");
        synth.envelopeLoopValue = state.getRawParameterValue(prefix + "Loop");
        synth.envelopeValuesFor = e;
    }
    // Switch values are stored as floats, hence the test at 0.5; a missing parameter counts as
    // off.
    const auto isOn = [](const std::atomic<float>* value) { return value != nullptr && value->load() >= 0.5f; };
    // With the mode on, SUSTAIN (25), RELEASE (26) and R CURVE (33) have no effect and are greyed.
    // A missing mode value leaves them enabled.
    const bool sustained = !isOn(synth.envelopeModeValue);
    for (const size_t k : { 25u, 26u, 33u })
        enableCell(synth.knobs[k], sustained);
    // The speed matters only while LOOP is on, so the knob follows the toggle from tick to tick.
    synth.loopSpeed.knob.setEnabled(isOn(synth.envelopeLoopValue));
    // VEL AMOUNT stays usable in both modes, so it is enabled without looking at the mode.
    enableCell(synth.knobs[27], true);
}
