// The processor's own parameter types: each instance holds its value, its ID
// and name strings (shared between instances) and a pointer to a shape the
// process keeps for the declaration (range, default, decimal places, choice
// texts). The framework's types carry all of that per parameter (336 bytes
// with their text functions and a copy of the choice list, against 160
// here), for ~23,700 parameters an instance. Every answer a host or the
// parameter state gets is the framework type's of the same declaration:
// values, snapping, defaults, steps, texts, text parsing, flags.
#pragma once

#include "plugin/parameterstate/SharedShapeParameterBlock.h"
#include "plugin/parameterstate/ValueHook.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <typeinfo>
#include <utility>

namespace tembra
{
// What every instance's parameter of one declaration shares; read-only after it is made.
struct ParameterShape
{
    juce::NormalisableRange<float> range;
    float initialValue = 0.0f; // the value a new parameter holds (plain, unsnapped)
    // Float: the constructor's default (plain, unsnapped). Choice and integer:
    // the normalised default. Switch: 1 or 0.
    float defaultValue = 0.0f;
    // Float: the default normalised, as getDefaultValue gives it (worked out
    // once: hosts, the state and the wrapper each ask every parameter).
    float normalisedDefault = 0.0f;
    int decimalPlaces = 7;                      // a float's texts
    const juce::StringArray* choices = nullptr; // a choice's texts
    bool automatable = true;                    // a switch's flag

    // As the framework's constructors of the four types make them.
    static ParameterShape floating(juce::NormalisableRange<float> range, float defaultValue)
    {
        ParameterShape s;
        s.range = std::move(range);
        s.initialValue = s.defaultValue = defaultValue;
        if (s.range.interval != 0.0f)
        {
            if (juce::approximatelyEqual(std::abs(s.range.interval - std::floor(s.range.interval)), 0.0f))
                s.decimalPlaces = 0;
            else
            {
                auto v = std::abs(juce::roundToInt(s.range.interval * std::pow(10, s.decimalPlaces)));
                while ((v % 10) == 0 && s.decimalPlaces > 0)
                {
                    --s.decimalPlaces;
                    v /= 10;
                }
            }
        }
        s.normalisedDefault = s.normalised(s.defaultValue);
        return s;
    }

    static ParameterShape choice(const juce::StringArray& choices, int defaultIndex)
    {
        ParameterShape s;
        s.range = { 0.0f, static_cast<float>(choices.size()) - 1.0f,
                    [](float, float end, float v) { return juce::jlimit(0.0f, end, v * end); },
                    [](float, float end, float v) { return juce::jlimit(0.0f, 1.0f, v / end); },
                    [](float start, float end, float v) { return static_cast<float>(juce::roundToInt(juce::jlimit(start, end, v))); } };
        s.range.interval = 1.0f;
        s.choices = &choices;
        s.initialValue = static_cast<float>(defaultIndex);
        s.defaultValue = s.normalised(s.initialValue);
        return s;
    }

    static ParameterShape integer(int minValue, int maxValue, int defaultValue)
    {
        ParameterShape s;
        s.range = { static_cast<float>(minValue), static_cast<float>(maxValue),
                    [](float start, float end, float v) { return juce::jlimit(start, end, v * (end - start) + start); },
                    [](float start, float end, float v) { return juce::jlimit(0.0f, 1.0f, (v - start) / (end - start)); },
                    [](float start, float end, float v) { return static_cast<float>(juce::roundToInt(juce::jlimit(start, end, v))); } };
        s.range.interval = 1.0f;
        s.initialValue = static_cast<float>(defaultValue);
        s.defaultValue = s.normalised(s.initialValue);
        return s;
    }

    static ParameterShape boolean(bool defaultValue, bool automatable)
    {
        ParameterShape s;
        s.range = { 0.0f, 1.0f, 1.0f };
        s.initialValue = s.defaultValue = defaultValue ? 1.0f : 0.0f;
        s.automatable = automatable;
        return s;
    }

private:
    // What RangedAudioParameter::convertTo0to1 gives for this range.
    float normalised(float v) const { return range.convertTo0to1(range.snapToLegalValue(v)); }
};

// What the four types share: the declaration's shape and the plain value.
class SharedShapeParameter : public juce::RangedAudioParameter, public ValueHook
{
public:
    SharedShapeParameter(const juce::ParameterID& parameterId, const juce::String& parameterName, const ParameterShape& s,
                         const juce::AudioProcessorParameterWithIDAttributes& attributes = {})
        : juce::RangedAudioParameter(parameterId, parameterName, attributes), shape(s), value(s.initialValue)
    {
    }

    // A thread's SharedShapeParameterBlock, while one lives, holds the parameters made there.
    static void* operator new(std::size_t size) { return SharedShapeParameterBlock::allocate(size); }
    static void operator delete(void* object) noexcept { SharedShapeParameterBlock::release(object); }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return shape.range; }

    // The shape this parameter reads (kept for the process, never changed).
    const ParameterShape& parameterShape() const noexcept { return shape; }

    float getValue() const override { return convertTo0to1(value); }
    void setValue(float newValue) override
    {
        value = convertFrom0to1(newValue);
        tellValueListener();
    }

protected:
    const ParameterShape& shape;
    std::atomic<float> value;
};

class SharedShapeFloatParameter final : public SharedShapeParameter
{
public:
    using SharedShapeParameter::SharedShapeParameter;

    float get() const noexcept { return value; }
    float getDefaultValue() const override { return shape.normalisedDefault; }
    int getNumSteps() const override { return juce::AudioProcessorParameterWithID::getNumSteps(); }
    juce::String getText(float v, int length) const override
    {
        juce::String asText(convertFrom0to1(v), shape.decimalPlaces);
        return length > 0 ? asText.substring(0, length) : asText;
    }
    float getValueForText(const juce::String& text) const override { return convertTo0to1(text.getFloatValue()); }
};

class SharedShapeChoiceParameter final : public SharedShapeParameter
{
public:
    using SharedShapeParameter::SharedShapeParameter;

    const juce::StringArray& choices() const noexcept { return *shape.choices; }
    int getIndex() const noexcept { return juce::roundToInt(value.load()); }
    float getDefaultValue() const override { return shape.defaultValue; }
    int getNumSteps() const override { return shape.choices->size(); }
    bool isDiscrete() const override { return true; }
    juce::String getText(float v, int) const override { return (*shape.choices)[static_cast<int>(convertFrom0to1(v))]; }
    float getValueForText(const juce::String& text) const override
    {
        return convertTo0to1(static_cast<float>(shape.choices->indexOf(text)));
    }
};

class SharedShapeIntParameter final : public SharedShapeParameter
{
public:
    using SharedShapeParameter::SharedShapeParameter;

    int get() const noexcept { return juce::roundToInt(value.load()); }
    float getDefaultValue() const override { return shape.defaultValue; }
    int getNumSteps() const override { return static_cast<int>(shape.range.getRange().getLength()) + 1; }
    juce::String getText(float v, int) const override { return juce::String(static_cast<int>(convertFrom0to1(v))); }
    float getValueForText(const juce::String& text) const override
    {
        return convertTo0to1(static_cast<float>(text.getIntValue()));
    }
};

class SharedShapeBoolParameter final : public SharedShapeParameter
{
public:
    SharedShapeBoolParameter(const juce::ParameterID& parameterId, const juce::String& parameterName, const ParameterShape& s)
        : SharedShapeParameter(parameterId, parameterName, s, juce::AudioProcessorParameterWithIDAttributes().withAutomatable(s.automatable))
    {
    }

    bool get() const noexcept { return value >= 0.5f; }
    float getValue() const override { return value; }
    void setValue(float newValue) override
    {
        value = newValue;
        tellValueListener();
    }
    float getDefaultValue() const override { return shape.defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText(float v, int) const override { return v >= 0.5f ? TRANS("On") : TRANS("Off"); }
    float getValueForText(const juce::String& text) const override
    {
        static const juce::StringArray onStrings { TRANS("on"), TRANS("yes"), TRANS("true") };
        static const juce::StringArray offStrings { TRANS("off"), TRANS("no"), TRANS("false") };
        const juce::String lowercaseText(text.toLowerCase());
        for (const auto& testText : onStrings)
            if (lowercaseText == testText)
                return 1.0f;
        for (const auto& testText : offStrings)
            if (lowercaseText == testText)
                return 0.0f;
        return text.getIntValue() != 0 ? 1.0f : 0.0f;
    }
};

// What callers read of a parameter of either family (these types or the
// framework's four), by type: null or none when it is of another kind.
enum class ParameterType
{
    other,
    floating,
    choice,
    integer,
    boolean
};

inline ParameterType parameterTypeOf(const juce::AudioProcessorParameter* parameter) noexcept
{
    if (parameter == nullptr)
        return ParameterType::other;
    const auto& type = typeid(*parameter);
    if (type == typeid(SharedShapeFloatParameter))
        return ParameterType::floating;
    if (type == typeid(SharedShapeChoiceParameter))
        return ParameterType::choice;
    if (type == typeid(SharedShapeBoolParameter))
        return ParameterType::boolean;
    if (type == typeid(SharedShapeIntParameter))
        return ParameterType::integer;
    if (dynamic_cast<const juce::AudioParameterFloat*>(parameter) != nullptr)
        return ParameterType::floating;
    if (dynamic_cast<const juce::AudioParameterChoice*>(parameter) != nullptr)
        return ParameterType::choice;
    if (dynamic_cast<const juce::AudioParameterBool*>(parameter) != nullptr)
        return ParameterType::boolean;
    if (dynamic_cast<const juce::AudioParameterInt*>(parameter) != nullptr)
        return ParameterType::integer;
    return ParameterType::other;
}

// A choice's texts (null for any other parameter).
inline const juce::StringArray* choiceTextsOf(const juce::AudioProcessorParameter* parameter) noexcept
{
    if (parameter == nullptr)
        return nullptr;
    if (typeid(*parameter) == typeid(SharedShapeChoiceParameter))
        return &static_cast<const SharedShapeChoiceParameter*>(parameter)->choices();
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(parameter))
        return &choice->choices;
    return nullptr;
}
} // namespace tembra
