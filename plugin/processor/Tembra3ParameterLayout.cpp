// Turns the host parameter declarations into the processor's parameter layout:
// one parameter per declaration, flat and in declaration order, each with a
// parameter ID of version hint 1 and default attributes (except the switches
// declared not automatable), telling the parameter state of its values
// through a hook (ValueHookedParameters.h). The processor's own layout is made
// of the light types of SharedShapeParameters.h: the declarations, their
// texts as JUCE strings and their shapes are built once per process and each
// call makes fresh parameters from them. A layout of other declarations takes
// the framework's types (of the same answers), which own what they read.
#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/HostParameterLayout.h"

#include "plugin/fxmodel/Tembra3FxSlotDefaults.h"
#include "plugin/parameterstate/ValueHookedParameters.h"
#include "plugin/parameters/OvertoneFieldIds.h"
#include "plugin/parameters/ParameterLayout.h"

#include <bit>
#include <cstdint>
#include <deque>
#include <map>
#include <tuple>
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

// Choice texts are shared between declarations; convert each list once.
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

// One declaration's texts as the JUCE parameter keeps them.
struct ParameterTexts
{
    juce::String id, name;
    const juce::StringArray* choices = nullptr;
};

ParameterTexts textsOf(const ParameterDeclaration& d, ChoiceTextCache& choiceTexts)
{
    return { toJuceString(d.id), toJuceString(d.name), &choiceTexts.get(d.choices) };
}

// The texts of the process's own declarations, converted once per process and
// read-only after: every instance's parameters share the strings (they are
// reference-counted and immutable) instead of converting ~23,700 IDs and names
// and taking their memory again. With the kinds and shapes this is all a
// layout reads, so the declarations themselves are dropped once it is made.
struct ProcessTexts
{
    // A declaration's ID and name as its parameters keep them.
    struct Names
    {
        juce::String id, name;
    };

    ChoiceTextCache choiceTexts;
    std::vector<Names> texts;
    std::vector<ParameterKind> kinds; // by declaration
    // One shape per distinct (kind, range, default, choices, flag): most
    // declarations share theirs with others (the slots' and lanes' copies).
    std::deque<tembra::ParameterShape> distinctShapes;
    std::vector<std::uint16_t> shapes; // by declaration, into distinctShapes
};

using ShapeKey = std::tuple<int, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, bool, std::uint32_t, const void*, bool>;

ShapeKey shapeKeyOf(const ParameterDeclaration& d, const ParameterTexts& texts)
{
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    return { static_cast<int>(d.kind), bits(d.range.start), bits(d.range.end), bits(d.range.interval), bits(d.range.skew),
             d.range.zeroMapping, bits(d.defaultValue), d.kind == ParameterKind::choice ? texts.choices : nullptr, d.automatable };
}

tembra::ParameterShape shapeOf(const ParameterDeclaration& d, const ParameterTexts& texts)
{
    switch (d.kind)
    {
        case ParameterKind::choice: return tembra::ParameterShape::choice(*texts.choices, static_cast<int>(d.defaultValue));
        case ParameterKind::integer:
            return tembra::ParameterShape::integer(static_cast<int>(d.range.start), static_cast<int>(d.range.end),
                                                   static_cast<int>(d.defaultValue));
        case ParameterKind::boolean: return tembra::ParameterShape::boolean(d.defaultValue >= 0.5f, d.automatable);
        case ParameterKind::floating: break;
    }
    return tembra::ParameterShape::floating(makeFloatRange(d.range), d.defaultValue);
}

const ProcessTexts& processTexts()
{
    static const ProcessTexts shared = [] {
        ProcessTexts made;
        const auto borrowed = tembra::parameters::borrowParameterDeclarations();
        const auto& declarations = *borrowed;
        // The slot defaults read the declarations too: made while these are held.
        tembra::fxslot::slotDefaultFields();
        made.texts.reserve(declarations.size());
        made.kinds.reserve(declarations.size());
        made.shapes.reserve(declarations.size());
        std::map<ShapeKey, std::uint16_t> byKey;
        for (const auto& declaration : declarations)
        {
            const auto texts = textsOf(declaration, made.choiceTexts);
            made.texts.push_back({ texts.id, texts.name });
            made.kinds.push_back(declaration.kind);
            auto [it, inserted] = byKey.try_emplace(shapeKeyOf(declaration, texts), static_cast<std::uint16_t>(made.distinctShapes.size()));
            if (inserted)
            {
                jassert(made.distinctShapes.size() < 0xffff);
                made.distinctShapes.emplace_back(shapeOf(declaration, texts));
            }
            made.shapes.push_back(it->second);
        }
        return made;
    }();
    return shared;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParameterDeclaration& d, const ParameterTexts& texts)
{
    const juce::ParameterID id { texts.id, parameterVersionHint };
    const juce::String& name = texts.name;

    switch (d.kind)
    {
        case ParameterKind::choice:
            return std::make_unique<tembra::ValueHookedChoiceParameter>(id, name, *texts.choices,
                                                                static_cast<int>(d.defaultValue));
        case ParameterKind::integer:
            return std::make_unique<tembra::ValueHookedIntParameter>(id, name, static_cast<int>(d.range.start),
                                                             static_cast<int>(d.range.end), static_cast<int>(d.defaultValue));
        case ParameterKind::boolean:
            return std::make_unique<tembra::ValueHookedBoolParameter>(id, name, d.defaultValue >= 0.5f,
                                                              juce::AudioParameterBoolAttributes().withAutomatable(d.automatable));
        case ParameterKind::floating:
            break;
    }
    return std::make_unique<tembra::ValueHookedFloatParameter>(id, name, makeFloatRange(d.range), d.defaultValue);
}

// A parameter of the processor's own layout, reading its shape from the process's.
std::unique_ptr<juce::RangedAudioParameter> makeSharedShapeParameter(ParameterKind kind, const ProcessTexts::Names& texts,
                                                                     const tembra::ParameterShape& shape)
{
    const juce::ParameterID id { texts.id, parameterVersionHint };
    switch (kind)
    {
        case ParameterKind::choice: return std::make_unique<tembra::SharedShapeChoiceParameter>(id, texts.name, shape);
        case ParameterKind::integer: return std::make_unique<tembra::SharedShapeIntParameter>(id, texts.name, shape);
        case ParameterKind::boolean: return std::make_unique<tembra::SharedShapeBoolParameter>(id, texts.name, shape);
        case ParameterKind::floating: break;
    }
    return std::make_unique<tembra::SharedShapeFloatParameter>(id, texts.name, shape);
}

using Parameters = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

juce::AudioProcessorValueTreeState::ParameterLayout layoutOf(Parameters& parameters)
{
    return { parameters.begin(), parameters.end() };
}
} // namespace

std::unique_ptr<juce::RangedAudioParameter> tembra::makeHostParameter(const ParameterDeclaration& declaration)
{
    ChoiceTextCache choiceTexts;
    return makeParameter(declaration, textsOf(declaration, choiceTexts));
}

juce::AudioProcessorValueTreeState::ParameterLayout tembra::makeHostParameterLayout(
    const std::vector<ParameterDeclaration>& declarations)
{
    ChoiceTextCache choiceTexts;
    Parameters parameters;
    parameters.reserve(declarations.size());
    for (const auto& declaration : declarations)
        parameters.push_back(makeParameter(declaration, textsOf(declaration, choiceTexts)));
    return layoutOf(parameters);
}

tembra::SharedShapeParameterBlock Tembra3AudioProcessor::parameterLayoutRoom()
{
    // The four light types add nothing to their base: one slot size fits them all.
    static_assert(sizeof(tembra::SharedShapeFloatParameter) == sizeof(tembra::SharedShapeChoiceParameter)
                  && sizeof(tembra::SharedShapeIntParameter) == sizeof(tembra::SharedShapeBoolParameter)
                  && sizeof(tembra::SharedShapeFloatParameter) == sizeof(tembra::SharedShapeIntParameter));
    static_assert(alignof(tembra::SharedShapeFloatParameter) <= alignof(void*));
    const auto count = processTexts().texts.size();
    // The state's adapters in one block, with the room's own head and rounding.
    const auto adapters = count * tembra::parameterAdapterRoomBytes + 2 * alignof(std::max_align_t);
    return tembra::SharedShapeParameterBlock(count, sizeof(tembra::SharedShapeFloatParameter), adapters);
}

std::vector<std::unique_ptr<juce::RangedAudioParameter>>
Tembra3AudioProcessor::createLayoutParameters([[maybe_unused]] const tembra::SharedShapeParameterBlock& room)
{
    const auto& shared = processTexts();
    Parameters parameters;
    parameters.reserve(shared.texts.size());
    for (size_t i = 0; i < shared.texts.size(); ++i)
        parameters.push_back(makeSharedShapeParameter(shared.kinds[i], shared.texts[i], shared.distinctShapes[shared.shapes[i]]));
    return parameters;
}

juce::AudioProcessorValueTreeState::ParameterLayout
Tembra3AudioProcessor::createParameterLayout(const tembra::SharedShapeParameterBlock& room)
{
    auto parameters = createLayoutParameters(room);
    return layoutOf(parameters);
}

juce::String Tembra3AudioProcessor::overtoneFieldId(int oscillatorIndex, int fieldIndex, bool copy)
{
    return toJuceString(tembra::parameters::overtoneFieldId(oscillatorIndex, fieldIndex, copy));
}
