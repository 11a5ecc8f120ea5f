// The one parameter writer of the preset code, the project's parameter locks,
// and the reset every load starts from.
#include "content/presets/Tembra3PresetManager.h"
#include "plugin/parameterstate/SharedShapeParameters.h"
#include "plugin/processor/PluginProcessor.h"

#include <cmath>

namespace
{
// A float with unit steps over a span this wide holds integer codes: any
// difference is a different value.
constexpr float wideIntegerSpan = 1000000.0f;
constexpr float unchangedTolerance = 1.0e-6f;

bool startsWithAny(juce::StringRef id, std::initializer_list<const char*> prefixes)
{
    const juce::String text(id);
    for (auto* prefix : prefixes)
        if (text.startsWith(prefix))
            return true;
    return false;
}

// The tolerance absorbs rounding, but on a unit-step range of 0 to 2,000,000 one step is only
// 0.0000005 normalised and would count as no change, so such parameters are compared exactly.
bool unchanged(const juce::RangedAudioParameter& parameter, float current, float target)
{
    if (tembra::parameterTypeOf(&parameter) == tembra::ParameterType::floating)
    {
        const auto& range = parameter.getNormalisableRange();
        if (range.interval == 1.0f && range.end - range.start > wideIntegerSpan)
            return current == target;
    }
    return std::abs(current - target) < unchangedTolerance;
}
} // namespace

// IDs such as macro3CC lie outside a preset: neither applyDefaults nor the values in a user file
// change them.
bool Tembra3PresetManager::isPresetScopedParameter(juce::StringRef parameterId)
{
    const juce::String id(parameterId);
    return !(id.startsWith("macro") && id.endsWith("CC"));
}

// Each group of IDs is tied to one project option, and an ID in no group is not locked. The
// prefixes are case-sensitive; modMidiCcNumber is named on its own because it starts with neither
// midi nor mpe. The fx group also keeps calibrateFactoryLevel from placing its limiter.
bool Tembra3PresetManager::isParameterLocked(juce::StringRef parameterId) const
{
    const juce::String id(parameterId);
    auto on = [this](const char* option) { return processor.getProjectOption(option); };
    if (id == "masterGain" && on("lockMaster"))
        return true;
    if (id == "qualityMode" && on("lockQuality"))
        return true;
    if (id == "voiceLimit" && on("lockPolyphony"))
        return true;
    if ((startsWithAny(id, { "midi", "mpe" }) || id == "pitchBendRange" || id == "modMidiCcNumber" || id.endsWith("HoldCc")
         || id.endsWith("HoldLatch"))
        && on("lockMidi"))
        return true;
    return startsWithAny(id, { "fx", "delay", "reverb", "chorus", "distortion", "phaser" }) && on("lockFx");
}

// The lock check sits here, so setActualValue and applyDefaults respect locks without testing
// them. An unknown ID, a locked parameter or an unchanged value returns before the host is
// notified; a real change is wrapped in one gesture.
void Tembra3PresetManager::setNormalisedValue(juce::StringRef id, float normalised)
{
    auto* parameter = parameters.getParameter(id);
    // A non-finite value would pass the clamp as NaN and reach the engine.
    if (parameter == nullptr || !std::isfinite(normalised))
        return;
    const float target = juce::jlimit(0.0f, 1.0f, normalised);
    if (unchanged(*parameter, parameter->getValue(), target) || isParameterLocked(id))
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(target);
    parameter->endChangeGesture();
}

// The conversion snaps to the parameter's legal range, so a value beyond an end lands on that end.
void Tembra3PresetManager::setActualValue(juce::StringRef id, float value)
{
    if (auto* parameter = parameters.getParameter(id))
        setNormalisedValue(id, parameter->convertTo0to1(value));
}

float Tembra3PresetManager::actualValue(juce::StringRef id) const
{
    auto* parameter = parameters.getParameter(id);
    return parameter != nullptr ? parameter->convertFrom0to1(parameter->getValue()) : 0.0f;
}

void Tembra3PresetManager::beginTransaction(const juce::String& name)
{
    undoManager.beginNewTransaction(name);
}

void Tembra3PresetManager::applyDefaults()
{
    auto& state = parameters.state;
    // With lockFx on, the rack child stays, and the fx parameters hold too because
    // setNormalisedValue refuses them.
    const bool keepRack = processor.getProjectOption("lockFx");
    for (auto* name : { "NoteClipV92", "VectorMotionPath", "PatternBanks", "Macro2State", "FxRackState", "SceneMetadata" })
    {
        if (keepRack && juce::StringRef(name) == juce::StringRef("FxRackState"))
            continue;
        if (auto child = state.getChildWithName(name); child.isValid())
            state.removeChild(child, &undoManager);
    }
    // The registry default goes in as a normalised value, 0 to 1, not in the parameter's own
    // units.
    for (const auto& record : getMetadataRegistry())
        if (isPresetScopedParameter(record.id))
            setNormalisedValue(record.id, record.defaultValue);
}
