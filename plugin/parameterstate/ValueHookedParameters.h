// The framework's four parameter types, each telling one listener of every
// value it takes as it takes it (from setValue, where the framework's type
// calls valueChanged). The parameter state's adapter of such a parameter
// takes its values from this hook instead of the parameter's listener list,
// which the framework allocates (room for eight) for the first listener of
// each of ~25,700 parameters; it takes the change gestures from the
// processor (see README.md). Everything else is the framework type's own:
// values, ranges, texts, and what a dynamic cast to it finds.
#pragma once

#include "plugin/parameterstate/SharedShapeParameters.h"
#include "plugin/parameterstate/ValueHook.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <typeinfo>

namespace tembra
{
class ValueHookedFloatParameter final : public juce::AudioParameterFloat, public ValueHook
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    void valueChanged(float) override { tellValueListener(); }
};

class ValueHookedIntParameter final : public juce::AudioParameterInt, public ValueHook
{
public:
    using juce::AudioParameterInt::AudioParameterInt;

private:
    void valueChanged(int) override { tellValueListener(); }
};

class ValueHookedBoolParameter final : public juce::AudioParameterBool, public ValueHook
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    void valueChanged(bool) override { tellValueListener(); }
};

class ValueHookedChoiceParameter final : public juce::AudioParameterChoice, public ValueHook
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

private:
    void valueChanged(int) override { tellValueListener(); }
};

// The hook of a parameter of one of the four types above or of the processor's
// own (SharedShapeParameters.h), or null (by its type, without a search of the
// class tree).
inline ValueHook* valueHookOf(juce::AudioProcessorParameter& parameter) noexcept
{
    const auto& type = typeid(parameter);
    if (type == typeid(SharedShapeFloatParameter))
        return static_cast<SharedShapeFloatParameter*>(&parameter);
    if (type == typeid(SharedShapeChoiceParameter))
        return static_cast<SharedShapeChoiceParameter*>(&parameter);
    if (type == typeid(SharedShapeBoolParameter))
        return static_cast<SharedShapeBoolParameter*>(&parameter);
    if (type == typeid(SharedShapeIntParameter))
        return static_cast<SharedShapeIntParameter*>(&parameter);
    if (type == typeid(ValueHookedFloatParameter))
        return static_cast<ValueHookedFloatParameter*>(&parameter);
    if (type == typeid(ValueHookedChoiceParameter))
        return static_cast<ValueHookedChoiceParameter*>(&parameter);
    if (type == typeid(ValueHookedBoolParameter))
        return static_cast<ValueHookedBoolParameter*>(&parameter);
    if (type == typeid(ValueHookedIntParameter))
        return static_cast<ValueHookedIntParameter*>(&parameter);
    return nullptr;
}

// The same parameter as the framework type it extends, for reading its members
// in place: the framework's four types, these and the processor's own, whose
// name, label and ID are the framework base's members too (null for any other
// type).
inline const juce::AudioProcessorParameterWithID* frameworkTypedParameter(const juce::AudioProcessorParameter& parameter) noexcept
{
    const auto& type = typeid(parameter);
    if (type == typeid(SharedShapeFloatParameter))
        return static_cast<const SharedShapeFloatParameter*>(&parameter);
    if (type == typeid(SharedShapeChoiceParameter))
        return static_cast<const SharedShapeChoiceParameter*>(&parameter);
    if (type == typeid(SharedShapeBoolParameter))
        return static_cast<const SharedShapeBoolParameter*>(&parameter);
    if (type == typeid(SharedShapeIntParameter))
        return static_cast<const SharedShapeIntParameter*>(&parameter);
    if (type == typeid(ValueHookedFloatParameter) || type == typeid(juce::AudioParameterFloat))
        return static_cast<const juce::AudioParameterFloat*>(&parameter);
    if (type == typeid(ValueHookedChoiceParameter) || type == typeid(juce::AudioParameterChoice))
        return static_cast<const juce::AudioParameterChoice*>(&parameter);
    if (type == typeid(ValueHookedBoolParameter) || type == typeid(juce::AudioParameterBool))
        return static_cast<const juce::AudioParameterBool*>(&parameter);
    if (type == typeid(ValueHookedIntParameter) || type == typeid(juce::AudioParameterInt))
        return static_cast<const juce::AudioParameterInt*>(&parameter);
    return nullptr;
}
} // namespace tembra
