// Turns the host parameter declarations into the processor's parameter layout:
// one JUCE parameter per declaration, flat and in declaration order, each with
// a parameter ID of version hint 1 and default attributes (except the
// switches declared not automatable). The declarations are built once per
// process; each call makes fresh parameters from them.
#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/HostParameterLayout.h"

#include "plugin/parameters/OvertoneFieldIds.h"
#include "plugin/parameters/ParameterLayout.h"

#include <unordered_map>
#include <vector>

namespace
{
using tembra::parameters::ParameterDeclaration;
using tembra::parameters::ParameterKind;

constexpr int parameterVersionHint = 1;

juce::String toJuceString(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

juce::NormalisableRange<float> makeFloatRange(const tembra::parameters::ParameterRange& range)
{
    if (range.zeroMapping)
    {
        // Reports and snaps to 0 whatever it is given.
        const auto zero = [](float, float, float) { return 0.0f; };
        juce::NormalisableRange<float> zeroRange { range.start, range.end, zero, zero, zero };
        zeroRange.interval = range.interval;
        return zeroRange;
    }
    return { range.start, range.end, range.interval, range.skew };
}

// Choice texts are shared between declarations; convert each list once per call.
class ChoiceTextCache
{
public:
    const juce::StringArray& get(const tembra::parameters::ChoiceTexts& texts)
    {
        auto [it, inserted] = arrays.try_emplace(texts.get());
        if (inserted && texts != nullptr)
        {
            it->second.ensureStorageAllocated(static_cast<int>(texts->size()));
            for (const auto& text : *texts)
                it->second.add(toJuceString(text));
        }
        return it->second;
    }

private:
    std::unordered_map<const void*, juce::StringArray> arrays;
};

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParameterDeclaration& d, ChoiceTextCache& choiceTexts)
{
    const juce::ParameterID id { toJuceString(d.id), parameterVersionHint };
    const juce::String name = toJuceString(d.name);

    switch (d.kind)
    {
        case ParameterKind::choice:
            return std::make_unique<juce::AudioParameterChoice>(id, name, choiceTexts.get(d.choices),
                                                                static_cast<int>(d.defaultValue));
        case ParameterKind::integer:
            return std::make_unique<juce::AudioParameterInt>(id, name, static_cast<int>(d.range.start),
                                                             static_cast<int>(d.range.end), static_cast<int>(d.defaultValue));
        case ParameterKind::boolean:
            return std::make_unique<juce::AudioParameterBool>(id, name, d.defaultValue >= 0.5f,
                                                              juce::AudioParameterBoolAttributes().withAutomatable(d.automatable));
        case ParameterKind::floating:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat>(id, name, makeFloatRange(d.range), d.defaultValue);
}
} // namespace

std::unique_ptr<juce::RangedAudioParameter> tembra::makeHostParameter(const ParameterDeclaration& declaration)
{
    ChoiceTextCache choiceTexts;
    return makeParameter(declaration, choiceTexts);
}

juce::AudioProcessorValueTreeState::ParameterLayout tembra::makeHostParameterLayout(
    const std::vector<ParameterDeclaration>& declarations)
{
    ChoiceTextCache choiceTexts;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.reserve(declarations.size());
    for (const auto& declaration : declarations)
        parameters.push_back(makeParameter(declaration, choiceTexts));

    return { parameters.begin(), parameters.end() };
}

juce::AudioProcessorValueTreeState::ParameterLayout Tembra3AudioProcessor::createParameterLayout()
{
    return tembra::makeHostParameterLayout(tembra::parameters::parameterDeclarations());
}

juce::String Tembra3AudioProcessor::overtoneFieldId(int oscillatorIndex, int fieldIndex, bool copy)
{
    return toJuceString(tembra::parameters::overtoneFieldId(oscillatorIndex, fieldIndex, copy));
}
