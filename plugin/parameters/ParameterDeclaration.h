// One host parameter as plain data: ID, display name, kind, range, default and
// choice texts. The processor turns each declaration into the matching JUCE
// parameter class; the tests, the manifest and the benchmark read them directly.
//
// The range functions below reproduce, in single precision and step by step,
// what juce::NormalisableRange<float> and juce::RangedAudioParameter compute
// for each kind (float, choice, int, bool), so the normalised defaults and the
// clone defaults derived here are bit-identical to what the JUCE parameters
// report on the same machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tembra::parameters
{
enum class ParameterKind : std::uint8_t
{
    floating, // juce::AudioParameterFloat
    choice,   // juce::AudioParameterChoice
    integer,  // juce::AudioParameterInt
    boolean,  // juce::AudioParameterBool
};

const char* parameterKindName(ParameterKind kind) noexcept;

// Choice texts are shared between the declarations that offer the same list.
using ChoiceTexts = std::shared_ptr<const std::vector<std::string>>;

ChoiceTexts makeChoiceTexts(std::vector<std::string> texts);

// A float range as juce::NormalisableRange<float> holds it. Symmetric skew is
// never used. zeroMapping marks the one family whose three range functions all
// return 0 whatever they are given.
struct ParameterRange
{
    float start = 0.0f;
    float end = 1.0f;
    float interval = 0.0f;
    float skew = 1.0f;
    bool zeroMapping = false;

    bool operator==(const ParameterRange&) const = default;
};

// Skew that puts `centre` at mid-travel, computed as JUCE's setSkewForCentre
// does: log(0.5) / log((centre - start) / (end - start)) in 32-bit floats.
float skewForCentre(float start, float end, float centre) noexcept;

struct ParameterDeclaration
{
    std::string id;
    std::string name;
    ParameterKind kind = ParameterKind::floating;
    // Floats: the declared range. Choices: 0 to count - 1, interval 1.
    // Ints: minimum to maximum, interval 1. Bools: 0 to 1, interval 1.
    ParameterRange range;
    // In the parameter's own units: a float value, a choice index, an integer
    // or 0/1 for a switch. Floats keep the declared value unsnapped, as JUCE does.
    float defaultValue = 0.0f;
    ChoiceTexts choices; // choice parameters only
    bool automatable = true;

    int choiceCount() const noexcept { return choices ? static_cast<int>(choices->size()) : 0; }

    // Value to 0..1 and back with the parameter's own snapping, exactly as
    // juce::RangedAudioParameter::convertTo0to1 / convertFrom0to1.
    float convertTo0to1(float value) const noexcept;
    float convertFrom0to1(float normalised) const noexcept;
    float snapToLegalValue(float value) const noexcept;

    // What the JUCE parameter's getDefaultValue() returns.
    float normalisedDefault() const noexcept;

    // The default a clone pass gives a copy: the normalised default converted
    // back into the parameter's units (may differ from defaultValue in the
    // last bits, or fall onto the interval grid).
    float cloneDefault() const noexcept { return convertFrom0to1(normalisedDefault()); }
};

// The float range maths of juce::NormalisableRange<float> (no custom functions).
float rangeConvertTo0to1(const ParameterRange& range, float value) noexcept;
float rangeConvertFrom0to1(const ParameterRange& range, float proportion) noexcept;
float rangeSnapToLegalValue(const ParameterRange& range, float value) noexcept;

} // namespace tembra::parameters
