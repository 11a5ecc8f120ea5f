// The framework's four parameter types, each telling one listener of every
// value it takes as it takes it (from setValue, where the framework's type
// calls valueChanged). The parameter state's adapter of such a parameter
// takes its values from this hook instead of the parameter's listener list,
// which the framework allocates (room for eight) for the first listener of
// each of ~25,700 parameters; it takes the change gestures from the
// processor (see README.md). Everything else is the framework type's own:
// values, ranges, texts, and what a dynamic cast to it finds.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace tembra
{
class ValueHook
{
public:
    // [message] The listener told of every value from now on (null: none). It
    // is told with no index and no value, as the framework's own state
    // parameter tells its adapter, and reads the value itself.
    void setValueListener(juce::AudioProcessorParameter::Listener* listener) noexcept
    {
        valueListener.store(listener, std::memory_order_release);
    }
    juce::AudioProcessorParameter::Listener* getValueListener() const noexcept
    {
        return valueListener.load(std::memory_order_acquire);
    }

protected:
    // [any] On the thread that set the value.
    void tellValueListener() const
    {
        if (auto* listener = valueListener.load(std::memory_order_acquire))
            listener->parameterValueChanged({}, {});
    }

private:
    std::atomic<juce::AudioProcessorParameter::Listener*> valueListener { nullptr };
};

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

// The hook of a parameter of one of the four types above, or null (by its
// type, without a search of the class tree).
inline ValueHook* valueHookOf(juce::AudioProcessorParameter& parameter) noexcept
{
    const auto& type = typeid(parameter);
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
// in place: the framework's four types and these (null for any other type).
inline const juce::AudioProcessorParameterWithID* frameworkTypedParameter(const juce::AudioProcessorParameter& parameter) noexcept
{
    const auto& type = typeid(parameter);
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
