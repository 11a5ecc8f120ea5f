/*
 * Works out one value per parameter ID for the current tick and hands the result to the editor and
 * its bound controls. refresh() drives it all: it derives the scene states, builds a working
 * telemetry that is usable even without voices, fills the map in stages and then publishes it. The
 * stages share that map and the working telemetry, and later ones read or replace earlier entries,
 * so their order matters. Controls come last because they read the map after its values were
 * clamped.
 */
#include "ui/feedback/EffectiveParameterFeedback.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/feedback/ManualMacroFrame.h"
#include "ui/filters/FilterPreviewReader.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/Tembra3Dial.h"

#include "engine/modulation/VectorMotion.h"
#include "ui/foundation/ShowingCheck.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
// Rows 0 and 1 of homeSceneTargets appear in neither the static nor the applied scene frame.
constexpr int firstPublishedRow = 2;

// Rows in "%" or "pan" are held as fractions and shown times 100, so 0.25 becomes 25 and a pan of
// -0.5 becomes -50. Other units pass through unchanged.
bool scaledRow(int row)
{
    const juce::String unit(homeSceneTargets[static_cast<std::size_t>(row)].unit);
    return unit == "%" || unit == "pan";
}

double rowValue(int row, float value)
{
    return scaledRow(row) ? static_cast<double>(value) * 100.0 : static_cast<double>(value);
}

// The first oscillator's ID carries no number, so a test for an "osc" prefix would miss it.
bool isCoarseSemitones(const juce::String& id)
{
    return id == "coarseSemitones" || id == "osc2CoarseSemitones" || id == "osc3CoarseSemitones"
           || id == "osc4CoarseSemitones";
}

bool isLfoRate(const juce::String& id)
{
    return id.startsWith("lfo") && (id.endsWith("RateHz") || id.endsWith("RateHz2"));
}

// Values shown beyond their range on purpose: a transposition or a modulated
// LFO rate is worth seeing as it is.
bool keepsUnclamped(const juce::String& id)
{
    return isCoarseSemitones(id) || isLfoRate(id);
}

juce::var newFrame()
{
    return juce::var(new juce::DynamicObject());
}

namespace property
{
// Built once, so the lookups made for each control on each pass do not have to create an
// Identifier from text again.
const juce::Identifier parameterId("tembraParameterId"), sceneLocked("tembraSceneLocked"),
    contextEnabled("tembraContextEnabled"), displayStored("tembraDisplayStoredValue"),
    effectiveValue("tembraEffectiveValue"), effectivePosition("tembraEffectivePosition"),
    modLivePosition("tembraModLivePosition"), effectiveChoiceText("tembraEffectiveChoiceText"),
    stableIds("tembraChoiceUsesStableIds");
} // namespace property

bool sameAnchors(const SceneAnchors& a, const SceneAnchors& b)
{
    return a == b;
}
} // namespace

EffectiveParameterFeedback::EffectiveParameterFeedback(Tembra3AudioProcessor& p)
    : processor(p), cells(p.getParameterState())
{
    macroMatrix.prepare(48000.0);
}

juce::String EffectiveParameterFeedback::oscId(int oscillator, const char* firstOscillatorId, const char* suffix)
{
    return scenefeedback::oscillatorId(oscillator, firstOscillatorId, suffix);
}

std::optional<float> EffectiveParameterFeedback::stored(const juce::String& id) const
{
    // A relaxed load is enough for a single value, but it gives no order between cells: two
    // parameters read in a row may come from different moments.
    if (const auto* cell = cells.cell(id))
        return cell->load(std::memory_order_relaxed);
    return std::nullopt;
}

double EffectiveParameterFeedback::get(const juce::String& id) const
{
    // During a pass the answer depends on how far the pass has come: before a stage writes an ID
    // this is the stored value, afterwards the computed one.
    if (const auto it = values.find(id); it != values.end())
        return it->second;
    return static_cast<double>(stored(id).value_or(0.0f));
}

void EffectiveParameterFeedback::set(const juce::String& id, double value)
{
    // A rejected value leaves an earlier entry in place. Without one, get() goes on returning the
    // stored value.
    if (id.isNotEmpty() && std::isfinite(value))
        values[id] = value;
}

MacroRouteRangeView EffectiveParameterFeedback::macroRouteRange(int route) const
{
    const auto range = processor.getMacroRouteRange(route);
    return { range.enabled, range.minimum, range.maximum };
}

FilterPreviewState EffectiveParameterFeedback::effectiveFilterState(int filterIndex) const
{
    return readFilterPreviewState(filterIndex,
                                  [this](const char* id) { return static_cast<float>(get(juce::String(id))); });
}

void EffectiveParameterFeedback::buildWorkingTelemetry(const VisualTelemetry& frame, bool live,
                                                       const ModulationFrame& macros)
{
    // When the telemetry is not current none of it is used: the working copy starts from defaults
    // and takes the macro frame and the stored vector position.
    if (!live)
    {
        working = VisualTelemetry {};
        working.frame = macros;
        working.vectorPosition = { scenes.base.vectorX, scenes.base.vectorY };
        return;
    }
    working = frame;
    if (frame.activeVoiceCount > 0)
        return;
    // No voice: the fixed destinations come from the macros, except what a
    // global LFO publishes.
    static_cast<VoiceModulationFrame&>(working.frame) = static_cast<const VoiceModulationFrame&>(macros);
    // The assignment above replaces only the VoiceModulationFrame part, and with it the LFO fields
    // the engine may still be publishing. This loop takes those back from the telemetry.
    for (int n = 1; n <= 8; ++n)
    {
        // LFOs 1 to 4 use IDs like "lfo3Scope", 5 to 8 use IDs like "lfo6ScopeV7". A scope
        // parameter that does not exist counts as global, so its telemetry is restored.
        const auto scope = stored("lfo" + juce::String(n) + (n <= 4 ? "Scope" : "ScopeV7"));
        if (scope.has_value() && *scope >= 0.5f)
            continue; // "Poly": the macros' values stay
        const auto u = static_cast<std::size_t>(n - 1);
        working.frame.lfoRateTarget[u] = frame.frame.lfoRateTarget[u];
        // For LFOs 5 to 8 only the rate target is taken back.
        if (n <= 4)
        {
            working.frame.lfoRate[u] = frame.frame.lfoRate[u];
            working.frame.lfoPhase[u] = frame.frame.lfoPhase[u];
            working.frame.lfoAmount[u] = frame.frame.lfoAmount[u];
        }
    }
}

void EffectiveParameterFeedback::refresh(juce::Component& editor, const VisualTelemetry& frame, bool live)
{
    // Without a peer nothing counts as showing, so updateControl() drops its visibility test and
    // updates every bound control.
    hasPeer = editor.getPeer() != nullptr;
    // Starts from an empty map so that no entry of the last pass can hide a stored value.
    values.clear();
    set("qualityMode", processor.getProjectOptions().getEffectiveEngineQuality());

    // Scene state and the working telemetry.
    const ParameterReader reader { *this };
    // The reader goes to the stored cells and not through get(), so the base scene state is free
    // of anything this pass writes.
    const HomeSceneAudioState base = loadSceneBaseState(reader, [this](int slot) { return processor.getFxSlotType(slot); });
    // The macro frame is needed both when the telemetry is stale and when it is current but no
    // voice sounds. Otherwise the voices' own frame is used and an empty one is passed along.
    const bool voiceless = !live || frame.activeVoiceCount <= 0;
    const ModulationFrame macros = voiceless ? manualMacroFrame(reader) : ModulationFrame {};
    Tembra3AudioProcessor::VectorCursor cursor;
    const ScenePoint motion = processor.readVectorCursor(cursor) ? ScenePoint { cursor.offsetX, cursor.offsetY }
                                                                  : ScenePoint {};
    scenes = deriveSceneFeedbackStates(base, macros, live, motion);
    buildWorkingTelemetry(frame, live, macros);

    publishSceneFrames(editor, live);
    writeSceneValues(live);
    // Needs the scene values in the map first, because modulation is added on top of them. The
    // mirror follows and sees the same working telemetry.
    applyModulation(working);
    if (modulationMirror)
        modulationMirror(*this, working);
    // These stages run after the modulation because they replace entries, and a level that follows
    // its amount must read the modulated amount.
    writeGeneratorLevels(live);
    writeLayers(live);
    if (voiceless)
        writeOscillatorLevels(live);
    // The map numbers the slots from 1, the arrays from 0: "fxSlot1DistDriveDb" is element 0.
    for (int n = 0; n < 16; ++n)
        set("fxSlot" + juce::String(n + 1) + "DistDriveDb",
            live ? working.fxSlotSceneValues[static_cast<std::size_t>(n)]
                 : scenes.applied.fxSlots[static_cast<std::size_t>(n)].distDriveDb);

    // Has to follow the last set(), or the entry would be missing from the frame, and precede the
    // controls, which should read the clamped values.
    const bool changed = publishEffectiveFrame(editor, live);
    auto* state = &processor.getParameterState();
    // Rebuilt before the controls are visited, as updateSlider() asks it whether a slider is
    // locked.
    sceneLockSet = SceneLockSet(*state);
    // Copied first: a control's update may not add or remove bindings, but
    // nothing here relies on that.
    const auto bindings = parameterDisplayBindings();
    // The binding list can hold controls of other processor instances, so the state pointer is
    // compared. A binding whose control pointer is null is skipped.
    for (const auto& binding : bindings)
        if (binding.state == state)
            if (auto* control = binding.control.get())
                updateControl(*control);
    if (changed)
        editor.repaint();
}

void EffectiveParameterFeedback::publishSceneFrames(juce::Component& editor, bool live)
{
    auto staticFrame = newFrame();
    auto appliedFrame = newFrame();
    for (int row = firstPublishedRow; row < homeSceneTargetCount; ++row)
    {
        const juce::Identifier id(homeSceneTargets[static_cast<std::size_t>(row)].parameterId);
        staticFrame.getDynamicObject()->setProperty(id, rowValue(row, readSceneDisplayValue(scenes.staticState, row)));
        const float applied = live ? working.sceneValues[static_cast<std::size_t>(row)]
                                   : readSceneDisplayValue(scenes.applied, row);
        // A value that is not finite is left out of the frame, and set() refuses it as well, so
        // readers of the map fall back to the stored value.
        if (std::isfinite(applied))
            appliedFrame.getDynamicObject()->setProperty(id, rowValue(row, applied));
        set(id.toString(), rowValue(row, applied));
    }
    editor.getProperties().set("tembraStaticFrame", staticFrame);
    editor.getProperties().set("tembraAppliedSceneFrame", appliedFrame);

    auto takeoverFrame = newFrame();
    // The numbers 10 and 14 must stay the two cutoff rows of homeSceneTargets; reordering that
    // table would publish other values under these names. The value goes out in Hz, without
    // rowValue().
    const auto cutoff = [&](int row) {
        return static_cast<double>(live ? working.sceneValues[static_cast<std::size_t>(row)]
                                        : readSceneDisplayValue(scenes.takeover, row));
    };
    takeoverFrame.getDynamicObject()->setProperty("filterCutoffHz", cutoff(10));
    takeoverFrame.getDynamicObject()->setProperty("filter2CutoffHz", cutoff(14));
    editor.getProperties().set("tembraSceneTakeoverFrame", takeoverFrame);
}

void EffectiveParameterFeedback::writeSceneValues(bool live)
{
    const auto& applied = scenes.applied;
    for (int k = 0; k < 4; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        set(oscId(k, "coarseSemitones", "CoarseSemitones"),
            live ? working.oscillatorCoarse[u] : static_cast<float>(applied.coarseSemitones[u]));
        set(oscId(k, "fineCents", "FineCents"), live ? working.oscillatorFine[u] : applied.fineCents[u]);
    }
    // The order is drive, delay, reverb, chorus in both sources. The drive is already in dB, while
    // the mixes are fractions: 0.35 is written as 35.
    const std::array<float, 4> fx = live ? working.fxSceneValues
                                         : std::array<float, 4> { applied.fxDistDriveDb, applied.fxDelayMix,
                                                                  applied.fxReverbMix, applied.fxChorusMix };
    set("fxDistDriveDb", fx[0]);
    set("fxDelayMix", fx[1] * 100.0);
    set("fxReverbMix", fx[2] * 100.0);
    set("fxChorusMix", fx[3] * 100.0);
    set("vectorSculptMode", live ? working.vectorSculptMode : applied.sculptMode);
    set("vectorX", scenes.base.vectorX * 100.0);
    set("vectorY", scenes.base.vectorY * 100.0);
}

void EffectiveParameterFeedback::writeGeneratorLevels(bool live)
{
    const auto level = [&](const juce::String& base, const juce::String& amountId, bool active, float output) {
        const juce::String levelId = base + "LevelV47";
        const auto levelValue = stored(levelId);
        // A stored level above 100 is not a level but a sign to follow the amount parameter: with
        // 101 stored, "lfo3LevelV47" takes the value of "lfo3Amount". At 100 or below, a live
        // output of 0.4 shows as 40, and an inactive generator shows its stored level.
        if (levelValue.has_value() && *levelValue > 100.0f)
            set(levelId, get(amountId));
        else
            set(levelId, live && active ? static_cast<double>(output) * 100.0
                                        : static_cast<double>(levelValue.value_or(0.0f)));
    };
    for (int n = 1; n <= 8; ++n)
    {
        // An LFO counts as active only while its published amount is above 0, so a silent one
        // shows its stored level instead of 0.
        const auto u = static_cast<std::size_t>(n - 1);
        const juce::String base = "lfo" + juce::String(n);
        level(base, base + (n <= 4 ? "Amount" : "AmountV6"), working.lfoAmount[u] > 0.0f, working.lfoAmount[u]);
    }
    // Envelopes have output only while a voice sounds. Element 0 is the amp envelope, and
    // envelopes 2 to 4 are elements 1 to 3.
    const bool voices = working.activeVoiceCount > 0;
    level("ampEnv", "ampEnvAmount", voices, working.envelopeAmounts[0]);
    for (int n = 2; n <= 4; ++n)
    {
        const juce::String base = "env" + juce::String(n);
        level(base, base + "Amount", voices, working.envelopeAmounts[static_cast<std::size_t>(n - 1)]);
    }
}

void EffectiveParameterFeedback::writeLayers(bool live)
{
    const auto& perf = scenes.base.performance;
    // The clamp keeps the bank comparable with the four layers below, so one of them always
    // supplies vectorX and vectorY.
    const int bank = std::clamp(perf.bank, 0, 3);
    const bool layered = perf.layered;
    set("vectorAmount", (live ? working.sceneAmount : activeSceneAmount(scenes.moved)) * 100.0);
    for (int n = 0; n < 4; ++n)
    {
        const auto u = static_cast<std::size_t>(n);
        float depth = 0.0f;
        ScenePoint position;
        // Live values come from the telemetry for all four banks. Otherwise an unlayered sound
        // takes the selected bank from the moved scene's own XY and amount, and the rest from the
        // layer arrays.
        if (live)
        {
            depth = working.sceneBankAmounts[u];
            position = { working.sceneBankPositions[u].x, working.sceneBankPositions[u].y };
        }
        else if (n == bank && !layered)
        {
            depth = activeSceneAmount(scenes.moved);
            position = { scenes.moved.vectorX, scenes.moved.vectorY };
        }
        else
        {
            depth = scenes.moved.performance.layerDepth[u];
            position = scenes.moved.performance.layerPosition[u];
        }
        const juce::String layer(n);
        set("sceneLayerDepth" + layer, depth * 100.0);
        set("scenePosition" + layer + "X", position.x * 100.0);
        set("scenePosition" + layer + "Y", position.y * 100.0);
        // Replaces the stored XY that writeSceneValues() put in the map with the position in use
        // now.
        if (n == bank)
        {
            set("vectorX", position.x * 100.0);
            set("vectorY", position.y * 100.0);
        }
    }
}

// Folds the vector mix into the four oscillator gains. Called only without sounding voices; it
// starts from the gain entries the modulation stage left.
void EffectiveParameterFeedback::writeOscillatorLevels(bool live)
{
    const auto& applied = scenes.applied;
    const bool layered = scenes.base.performance.layered;
    float x = applied.vectorX, y = applied.vectorY, amount = applied.vectorAmount;
    // Live but voiceless, the position is that of bank 0. If another bank is selected and the
    // sound is not layered, the amount becomes 0.
    if (live)
    {
        x = working.sceneBankPositions[0].x;
        y = working.sceneBankPositions[0].y;
        amount = scenes.base.performance.bank == 0 || layered ? working.sceneBankAmounts[0] : 0.0f;
    }
    const SceneAnchors& anchors = layered ? applied.performance.layerAnchors[0] : applied.performance.activeAnchors;
    std::array<float, 4> gains {};
    // Moved anchors need their own weights: the gain blends from 1 towards the square root of the
    // weight. A weight of 0.25 gives 0.5 at full depth and 0.75 at half depth. Negative weights
    // count as 0, which keeps the root defined, and a depth that is not finite counts as 0.
    if (!sameAnchors(anchors, defaultSceneAnchors))
    {
        const SceneWeights weights = homeSceneWeights(x, y, anchors);
        const float depth = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f;
        for (std::size_t k = 0; k < 4; ++k)
            gains[k] = 1.0f + depth * (std::sqrt(std::max(weights[k], 0.0f)) - 1.0f);
    }
    else
        gains = VectorMixer::calculate(x, y, amount);
    for (int k = 0; k < 4; ++k)
    {
        const juce::String id = oscId(k, "oscillatorGain", "Gain");
        // The gain is in dB, so it is made linear, multiplied and turned back: 0 dB times 0.5
        // gives about -6 dB. A product of 0 has no logarithm and is written as -100, which is also
        // the floor for very small results.
        const double linear = std::pow(10.0, get(id) / 20.0) * gains[static_cast<std::size_t>(k)];
        set(id, linear > 0.0 ? std::max(20.0 * std::log10(linear), -100.0) : -100.0);
    }
}

bool EffectiveParameterFeedback::publishEffectiveFrame(juce::Component& editor, bool live)
{
    auto frame = newFrame();
    auto* object = frame.getDynamicObject();
    // Taken by reference on purpose: the clamp changes the map itself, so the controls and the
    // frame agree. An ID with no parameter behind it has no range and stays as it is.
    for (auto& [id, value] : values)
    {
        if (const auto* parameter = cells.parameter(id); parameter != nullptr && !keepsUnclamped(id))
        {
            const auto& range = parameter->getNormalisableRange();
            value = std::clamp(value, static_cast<double>(range.start), static_cast<double>(range.end));
        }
        object->setProperty(id, value);
    }

    // Only a pass that is not live can report a change, either because no frame was there yet or
    // because an entry is new or moved by more than 0.000001. In a live pass the controls repaint
    // themselves as needed.
    bool changed = false;
    // A bare pointer into the old frame, which the editor's property keeps alive; the new frame
    // may therefore be stored only after the comparison.
    const auto* previous = editor.getProperties()["tembraEffectiveFrame"].getDynamicObject();
    if (previous == nullptr)
        changed = !live;
    else if (!live)
        for (const auto& [id, value] : values)
        {
            const juce::Identifier key(id);
            if (!previous->hasProperty(key) || std::abs(static_cast<double>(previous->getProperty(key)) - value) > 0.000001)
            {
                changed = true;
                break;
            }
        }
    editor.getProperties().set("tembraEffectiveFrame", frame);
    return changed;
}

void EffectiveParameterFeedback::updateControl(juce::Component& control)
{
    // A hidden control keeps its old properties until a pass finds it showing.
    if (hasPeer && !tembra::ui::showing(control))
        return;
    const juce::String id = control.getProperties()[property::parameterId].toString();
    if (id.isEmpty())
        return;
    if (auto* slider = dynamic_cast<juce::Slider*>(&control))
        updateSlider(*slider, id);
    if (auto* combo = dynamic_cast<juce::ComboBox*>(&control))
        updateCombo(*combo, id);
}

void EffectiveParameterFeedback::updateSlider(juce::Slider& slider, const juce::String& id)
{
    auto& properties = slider.getProperties();
    // The callback, when set, decides alone; the lock set of the pass is then not asked.
    const bool locked = sceneLocks ? sceneLocks(id) : sceneLockSet.locks(id);
    const bool wasLocked = static_cast<bool>(properties.getWithDefault(property::sceneLocked, false));
    properties.set(property::sceneLocked, locked);
    // A lock always disables. On release the slider returns to its context state, or to enabled if
    // none is recorded. A slider that was never locked and has no context state is left alone, so
    // whoever disabled it keeps control.
    if (locked)
        slider.setEnabled(false);
    else if (wasLocked || properties.contains(property::contextEnabled))
        slider.setEnabled(static_cast<bool>(properties.getWithDefault(property::contextEnabled, true)));

    const auto storedValue = stored(id);
    const auto entry = values.find(id);
    double value = entry != values.end() ? entry->second : static_cast<double>(storedValue.value_or(0.0f));
    if (storedValue.has_value())
    {
        // The gain of a switched-off oscillator shows the stored value, since no mix applies to
        // it. The number is the fourth character of the ID, so "osc3Gain" leads to "osc3Enabled";
        // for other IDs it is never used.
        const bool level = id == "oscillatorGain" || id == "osc2Gain" || id == "osc3Gain" || id == "osc4Gain";
        const int n = id == "oscillatorGain" ? 1 : id.substring(3, 4).getIntValue();
        if ((level && get("osc" + juce::String(n) + "Enabled") < 0.5)
            || static_cast<bool>(properties.getWithDefault(property::displayStored, false)))
            value = *storedValue;
    }
    if (!keepsUnclamped(id))
        value = std::clamp(value, slider.getMinimum(), slider.getMaximum());

    // On the first pass there is no earlier value, and the default of value + 1 guarantees a
    // difference and so a repaint.
    const double previous = properties.getWithDefault(property::effectiveValue, value + 1.0);
    // The position is clamped even for IDs that keep their full value: a transposition of 30 on a
    // slider ending at 24 stores 30 as the value and 1.0 as the position.
    const double position = slider.valueToProportionOfLength(std::clamp(value, slider.getMinimum(), slider.getMaximum()));
    properties.set(property::effectiveValue, value);
    properties.set(property::effectivePosition, position);
    // The property exists only while the effective value differs from the slider's own, so its
    // presence alone tells that something moves the parameter.
    if (std::abs(value - slider.getValue()) > 0.00001)
        properties.set(property::modLivePosition, position);
    else
        properties.remove(property::modLivePosition);

    // Repainting only on a real change spares the editor a redraw of each control on every tick.
    if (std::abs(value - previous) > 0.000001)
    {
        slider.repaint();
        if (auto* parent = slider.getParentComponent())
        {
            parent->repaint();
            if (auto* dial = dynamic_cast<Tembra3Dial*>(parent))
                dial->updateTooltip();
        }
    }
}

void EffectiveParameterFeedback::updateCombo(juce::ComboBox& combo, const juce::String& id)
{
    auto& properties = combo.getProperties();
    // The clamp keeps the rounded number within int, and rounding to nearest turns 2.6 into choice
    // 3.
    int choice = static_cast<int>(std::lround(std::clamp(get(id), -1.0e6, 1.0e6)));
    // Lets a second parameter, named in a property of the combo, take over the choice while its
    // stored value is above 0. A 2 in the first gives 35 and a 1 in the second gives 38; the
    // second call wins if both are set.
    const auto extension = [&](const char* property, int offset) {
        const juce::String extensionId = properties[property].toString();
        if (extensionId.isEmpty())
            return;
        if (const auto v = stored(extensionId); v.has_value() && *v > 0.0f)
            choice = static_cast<int>(std::lround(std::clamp(*v, -1.0e6f, 1.0e6f))) + offset;
    };
    extension("tembraExtraSourceId", 33);
    extension("tembraExpandedSourceId", 37);

    const bool stableIds = static_cast<bool>(properties.getWithDefault(property::stableIds, false));
    // With stable IDs the choice is looked up as item ID choice + 1, since JUCE does not allow ID
    // 0; otherwise it is the row itself. A choice that is not found falls back to the combo's own
    // text.
    const int index = stableIds ? combo.indexOfItemId(choice + 1) : choice;
    const juce::String text = index >= 0 && index < combo.getNumItems() ? combo.getItemText(index) : combo.getText();
    // Only the text property changes, never the selection, so no change handler runs and no
    // parameter is written.
    if (text != properties[property::effectiveChoiceText].toString())
    {
        properties.set(property::effectiveChoiceText, text);
        combo.repaint();
        for (auto* child : combo.getChildren())
            child->repaint();
    }
}
} // namespace tembra::ui
