#include "content/factory/CollectionBindingMemo.h"
#include "plugin/parameterstate/SharedShapeParameters.h"

#include "content/factory/FactoryCollection.h"

#include <bit>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <typeinfo>

namespace tembra::factoryCollection
{
namespace
{
// Everything the checks read of one live parameter but its ID. Most
// parameters share theirs with others (the slots' and lanes' copies).
struct ParameterPrint
{
    const std::type_info* type = nullptr;
    std::uint32_t defaultValue = 0, plainDefault = 0, start = 0, end = 0, interval = 0, skew = 0;
    bool symmetricSkew = false;
    bool choice = false; // a choice parameter, by its type above
    juce::StringArray choices;
    // The shape a parameter of the light types reads its range, default and
    // choices from (null for the framework's types): a later parameter reading
    // the same shape gives all of the above.
    const tembra::ParameterShape* shape = nullptr;
};

std::uint32_t bitsOf(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

std::optional<ParameterPrint> printOf(const juce::AudioProcessorParameter* parameter)
{
    const auto* p = dynamic_cast<const juce::RangedAudioParameter*>(parameter);
    if (p == nullptr)
        return std::nullopt;
    ParameterPrint print;
    print.type = &typeid(*p);
    print.defaultValue = bitsOf(p->getDefaultValue());
    print.plainDefault = bitsOf(p->convertFrom0to1(p->getDefaultValue()));
    const auto& range = p->getNormalisableRange();
    print.start = bitsOf(range.start);
    print.end = bitsOf(range.end);
    print.interval = bitsOf(range.interval);
    print.skew = bitsOf(range.skew);
    print.symmetricSkew = range.symmetricSkew;
    if (const auto* choices = tembra::choiceTextsOf(p))
    {
        print.choice = true;
        print.choices = *choices;
    }
    if (const auto* shaped = dynamic_cast<const tembra::SharedShapeParameter*>(p))
        print.shape = &shaped->parameterShape();
    return print;
}

// Equal texts; a later instance's parameters share the first one's strings.
bool sameText(const juce::String& a, const juce::String& b) noexcept
{
    return a.getCharPointer().getAddress() == b.getCharPointer().getAddress() || a == b;
}

bool sameTexts(const juce::StringArray& a, const juce::StringArray& b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameText(a.getReference(i), b.getReference(i)))
            return false;
    return true;
}

bool matches(const ParameterPrint& print, const juce::String& id, const juce::AudioProcessorParameter* parameter)
{
    // The same dynamic type as the printed one is a ranged parameter (and a
    // choice when the print says so), so the casts need no search of the
    // class tree (two searches per parameter, ~25,700 per instance).
    if (parameter == nullptr || typeid(*parameter) != *print.type)
        return false;
    const auto* p = static_cast<const juce::RangedAudioParameter*>(parameter);
    if (!sameText(p->paramID, id))
        return false;
    // The printed type is one of the light types whenever the print has a shape.
    if (print.shape != nullptr && &static_cast<const tembra::SharedShapeParameter*>(p)->parameterShape() == print.shape)
        return true;
    const auto& range = p->getNormalisableRange();
    const auto defaultValue = p->getDefaultValue();
    if (bitsOf(defaultValue) != print.defaultValue || bitsOf(range.start) != print.start
        || bitsOf(range.end) != print.end || bitsOf(range.interval) != print.interval || bitsOf(range.skew) != print.skew
        || range.symmetricSkew != print.symmetricSkew || bitsOf(p->convertFrom0to1(defaultValue)) != print.plainDefault)
        return false;
    if (!print.choice)
        return print.choices.isEmpty();
    const auto* choices = tembra::choiceTextsOf(p);
    return choices != nullptr && sameTexts(*choices, print.choices);
}

bool isBuiltIn(const Bank& bank)
{
    const auto* own = selectedBank();
    return own != nullptr && bank.parameters == own->parameters && bank.parameterCount == own->parameterCount
           && bank.overrides == own->overrides && bank.overrideCount == own->overrideCount
           && bank.programs == own->programs && bank.programCount == own->programCount
           && bank.hostParameterCount == own->hostParameterCount && bank.fixture == own->fixture
           && bank.digest == own->digest && bank.legacyDigest == own->legacyDigest;
}

// What a print is told apart by when the distinct ones are gathered: the
// fields, and the live choice list (shared between a layout's parameters).
using PrintKey = std::tuple<const std::type_info*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                            std::uint32_t, bool, bool, const void*, const void*>;

PrintKey keyOf(const ParameterPrint& print, const juce::AudioProcessorParameter* parameter)
{
    const void* choices = print.choice ? tembra::choiceTextsOf(static_cast<const juce::RangedAudioParameter*>(parameter)) : nullptr;
    return { print.type,     print.defaultValue, print.plainDefault,  print.start,  print.end,
             print.interval, print.skew,         print.symmetricSkew, print.choice, choices, print.shape };
}

// One entry per live parameter, in list order: its ID (the parameter's own
// shared string) and which of the distinct prints it matched.
struct Memo
{
    std::vector<ParameterPrint> prints; // distinct
    std::vector<juce::String> ids;
    std::vector<std::uint32_t> printOf;
    std::vector<int> bound, uncovered; // list positions
};

std::mutex memoLock;
std::optional<Memo> memo;

bool positionsOf(const std::vector<juce::RangedAudioParameter*>& parameters,
                 const juce::Array<juce::AudioProcessorParameter*>& list, std::vector<int>& positions)
{
    positions.reserve(parameters.size());
    for (auto* p : parameters)
    {
        const int position = p != nullptr ? p->getParameterIndex() : -1;
        if (position < 0 || position >= list.size() || list[position] != p)
            return false;
        positions.push_back(position);
    }
    return true;
}

void take(const std::vector<int>& positions, const juce::Array<juce::AudioProcessorParameter*>& list,
          std::vector<juce::RangedAudioParameter*>& into)
{
    into.clear();
    into.reserve(positions.size());
    for (const int position : positions)
        into.push_back(static_cast<juce::RangedAudioParameter*>(list[position]));
}
} // namespace

bool BindingMemo::reuse(const Bank& bank, const juce::Array<juce::AudioProcessorParameter*>& list,
                        std::vector<juce::RangedAudioParameter*>& bound,
                        std::vector<juce::RangedAudioParameter*>& uncovered)
{
    if (!isBuiltIn(bank))
        return false;
    const std::lock_guard<std::mutex> hold(memoLock);
    if (!memo.has_value() || memo->ids.size() != static_cast<size_t>(list.size()))
        return false;
    for (int i = 0; i < list.size(); ++i)
    {
        const auto k = static_cast<size_t>(i);
        if (!matches(memo->prints[memo->printOf[k]], memo->ids[k], list[i]))
            return false;
    }
    take(memo->bound, list, bound);
    take(memo->uncovered, list, uncovered);
    return true;
}

void BindingMemo::remember(const Bank& bank, const juce::Array<juce::AudioProcessorParameter*>& list,
                           const std::vector<juce::RangedAudioParameter*>& bound,
                           const std::vector<juce::RangedAudioParameter*>& uncovered)
{
    if (!isBuiltIn(bank))
        return;
    const std::lock_guard<std::mutex> hold(memoLock);
    if (memo.has_value())
        return;
    Memo made;
    made.ids.reserve(static_cast<size_t>(list.size()));
    made.printOf.reserve(static_cast<size_t>(list.size()));
    std::map<PrintKey, std::uint32_t> distinct;
    for (auto* parameter : list)
    {
        auto print = printOf(parameter);
        if (!print.has_value())
            return;
        const auto [it, added] = distinct.try_emplace(keyOf(*print, parameter), static_cast<std::uint32_t>(made.prints.size()));
        if (added)
            made.prints.push_back(std::move(*print));
        made.ids.push_back(static_cast<const juce::RangedAudioParameter*>(parameter)->paramID);
        made.printOf.push_back(it->second);
    }
    made.prints.shrink_to_fit();
    if (!positionsOf(bound, list, made.bound) || !positionsOf(uncovered, list, made.uncovered))
        return;
    memo = std::move(made);
}

bool BindingMemo::holdsBinding()
{
    const std::lock_guard<std::mutex> hold(memoLock);
    return memo.has_value();
}

void BindingMemo::forget()
{
    const std::lock_guard<std::mutex> hold(memoLock);
    memo.reset();
}
} // namespace tembra::factoryCollection
