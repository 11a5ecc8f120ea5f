// The effective-parameter feedback of the editor: once per visual tick it
// works out where every parameter really is in the sound (HOME scenes, macros,
// the vector mix, the engine's live telemetry), keeps that as a map from
// parameter ID to value, publishes four frames on the editor component and
// writes the feedback properties of every control bound to this processor.
//
// Frames (juce::DynamicObject, property = parameter ID, value = double):
//   "tembraStaticFrame"         scene values at the stored XY (no macros, no modulation)
//   "tembraAppliedSceneFrame"   scene values as applied now
//   "tembraSceneTakeoverFrame"  the two scene cutoffs with vector motion
//   "tembraEffectiveFrame"      every map entry, clamped to its parameter's range
//                               (coarse semitones and LFO rates stay unclamped)
//
// Nothing here writes a parameter; the engine is seen only through the
// telemetry copy and the processor's atomics. Message thread.
#pragma once

#include "engine/modulation/ModulationFrame.h"
#include "engine/modulation/ModulationMatrix.h"
#include "engine/records/VisualTelemetry.h"
#include "ui/feedback/SceneFeedbackState.h"
#include "ui/feedback/SceneLocks.h"
#include "ui/foundation/RawCellCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <atomic>
#include <map>
#include <unordered_map>
#include <optional>

class Tembra3AudioProcessor;

namespace tembra::ui
{
struct FilterPreviewState;

struct MacroRouteRangeView
{
    bool enabled = false;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

class EffectiveParameterFeedback
{
public:
    explicit EffectiveParameterFeedback(Tembra3AudioProcessor& processor);

    // One pass; `live` is the tick's active flag (the telemetry is current).
    void refresh(juce::Component& editor, const VisualTelemetry& frame, bool live);

    // The map's value, else the stored raw value, else 0.
    double get(const juce::String& id) const;
    // Writes an entry of the running pass (skipped for an empty ID or a
    // non-finite value); the modulation mirror adds its entries this way.
    void set(const juce::String& id, double value);
    bool contains(const juce::String& id) const { return values.count(id) != 0; }
    const std::map<juce::String, double>& entries() const noexcept { return values; }

    // The first-oscillator ID for oscillator 0, else "osc" + (k + 1) + suffix.
    static juce::String oscId(int oscillator, const char* firstOscillatorId, const char* suffix);

    // Writes one bound control's feedback properties from the map.
    void updateControl(juce::Component& control);

    // The global matrix evaluated with the macros alone (all zero when
    // `live` says a voice sounds).
    template <typename Reader>
    ModulationFrame manualMacroFrame(const Reader& reader) const;

    // A route's macro range (route 0..63) as the processor keeps it.
    MacroRouteRangeView macroRouteRange(int route) const;

    // Filter 0..3 as the sound runs it: read through get().
    FilterPreviewState effectiveFilterState(int filterIndex) const;

    // The modulation mirror (ModulationMirror.cpp): adds the telemetry's
    // modulation to every parameter a destination reaches, in its own unit.
    void applyModulation(const VisualTelemetry& telemetry);

    // The stored raw value of a parameter, nothing when it does not exist.
    std::optional<float> stored(const juce::String& id) const;

    // Extra steps: `modulationMirror` runs after applyModulation with the
    // working telemetry; `sceneLocks`, when set, replaces the scene lock rule
    // of the pass (SceneLocks.h). Either may stay empty.
    std::function<void(EffectiveParameterFeedback&, const VisualTelemetry&)> modulationMirror;
    std::function<bool(const juce::String& parameterId)> sceneLocks;

    // The states of the last pass (tests and later parts read them).
    const SceneFeedbackStates& sceneStates() const noexcept { return scenes; }
    const VisualTelemetry& workingTelemetry() const noexcept { return working; }

private:
    struct ParameterReader
    {
        const EffectiveParameterFeedback& feedback;
        std::optional<float> operator()(const juce::String& id) const { return feedback.stored(id); }
    };

    void buildWorkingTelemetry(const VisualTelemetry& frame, bool live, const ModulationFrame& macros);
    void publishSceneFrames(juce::Component& editor, bool live);
    void writeSceneValues(bool live);
    void writeGeneratorLevels(bool live);
    void writeLayers(bool live);
    void writeOscillatorLevels(bool live);
    bool publishEffectiveFrame(juce::Component& editor, bool live);
    void updateSlider(juce::Slider& slider, const juce::String& id);
    void updateCombo(juce::ComboBox& combo, const juce::String& id);
    void applyFxSlotModulation(int slot, const ModulationFrame& frame);
    void applyAdditionalModulation(const AdditionalModulation& list);

    Tembra3AudioProcessor& processor;
    bool hasPeer = false;
    std::map<juce::String, double> values;
    SceneFeedbackStates scenes;
    SceneLockSet sceneLockSet; // rebuilt by every pass
    VisualTelemetry working {};
    mutable ModulationMatrix macroMatrix;

    RawCellCache cells; // value cells and parameters by ID, looked up once
};
} // namespace tembra::ui
