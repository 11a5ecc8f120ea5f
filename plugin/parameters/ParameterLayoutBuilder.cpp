// Declaration paths, working lists and the two clone passes of the layout.
#include "plugin/parameters/ParameterLayoutBuilder.h"

#include <cctype>
#include <utility>

namespace tembra::parameters
{
namespace
{
// Turns add calls into one growing vector in which a parameter's position is the order of its
// call. The add functions build a complete declaration, note its index in the lists that apply to
// that path, then append it. The clone passes go back through those indices and append altered
// copies, so they reach only what was declared before they run. Indices stay valid because entries
// are only appended, while references into the vector can dangle when it grows.
constexpr std::size_t expectedDeclarationCount = 23661;
constexpr std::size_t slotOnePrefixLength = 7;   // "fxSlot1"
constexpr std::size_t filterTwoPrefixLength = 7; // "filter2"
// Name lengths the clone passes read (juce::AudioProcessorParameter::getName).
constexpr std::size_t fxCloneNameLimit = 128;
constexpr std::size_t filterCloneNameLimit = 1024;

char lowerAscii(char c) noexcept
{
    // std::tolower is undefined for negative values other than EOF, which a signed char yields for
    // bytes above 127, hence the cast.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool matchesAt(std::string_view text, std::size_t position, std::string_view pattern, bool ignoreCase) noexcept
{
    if (position + pattern.size() > text.size())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        const char a = text[position + i];
        const char b = pattern[i];
        if (ignoreCase ? lowerAscii(a) != lowerAscii(b) : a != b)
            return false;
    }
    return true;
}

// The cut comes before the replacement, so a clone's name can still exceed the limit: "FX Slot 10
// " is one character longer than "FX Slot 1 ".
std::string limitLength(const std::string& text, std::size_t maximum)
{
    return text.size() <= maximum ? text : text.substr(0, maximum);
}
} // namespace

bool passesSlotOneRule(std::string_view id) noexcept
{
    if (id.substr(0, slotOnePrefixLength) != "fxSlot1")
        return false;
    // The size test admits the bare prefix and guards the index. fxSlot16MixLawV46 has '6' at
    // index 7 and is refused.
    return id.size() <= slotOnePrefixLength || ! std::isdigit(static_cast<unsigned char>(id[slotOnePrefixLength]));
}

bool passesFilterTwoRule(std::string_view id) noexcept
{
    return id.substr(0, filterTwoPrefixLength) == "filter2";
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to, bool ignoreCase)
{
    // An empty pattern would match at each position and advance by zero, so the loop below would
    // not end.
    if (from.empty())
        return text;

    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size())
    {
        if (matchesAt(text, i, from, ignoreCase))
        {
            out.append(to);
            // Skips the whole match, so matches do not overlap and inserted text is not searched
            // again: "aaa" with "aa" to "b" gives "ba".
            i += from.size();
        }
        else
        {
            out.push_back(text[i++]);
        }
    }
    return out;
}

ParameterLayoutBuilder::ParameterLayoutBuilder()
{
    // Room for positions 0 to 23,660. This only saves reallocations; a longer layout still grows.
    layout.reserve(expectedDeclarationCount);
    slotOne.reserve(256);
    filterTwo.reserve(256);
}

void ParameterLayoutBuilder::noteSlotOneParameter(const ParameterDeclaration& declaration)
{
    // The parameter is about to be appended, so its position is the current size.
    if (passesSlotOneRule(declaration.id))
        slotOne.push_back(layout.size());
}

void ParameterLayoutBuilder::addToLayout(ParameterDeclaration declaration)
{
    // Both the index and the ID must be read before the push_back, which changes the size and
    // moves the declaration away.
    if (passesFilterTwoRule(declaration.id))
        filterTwo.push_back(layout.size());
    layout.push_back(std::move(declaration));
}

void ParameterLayoutBuilder::addThroughDeclarers(ParameterDeclaration declaration)
{
    // Has to run first: after the append, size() would be one too high and the ID already moved
    // from.
    noteSlotOneParameter(declaration);
    addToLayout(std::move(declaration));
}

namespace
{
ParameterDeclaration makeFloat(std::string id, std::string name, ParameterRange range, float defaultValue)
{
    ParameterDeclaration d;
    d.id = std::move(id);
    d.name = std::move(name);
    d.kind = ParameterKind::floating;
    d.range = range;
    d.defaultValue = defaultValue;
    return d;
}

ParameterDeclaration makeChoice(std::string id, std::string name, ChoiceTexts choices, int defaultIndex)
{
    ParameterDeclaration d;
    d.id = std::move(id);
    d.name = std::move(name);
    d.kind = ParameterKind::choice;
    // Values are indices, so five texts give the range 0 to 4 in steps of 1. The count is taken
    // before the list is moved below.
    const auto count = choices ? static_cast<float>(choices->size()) : 0.0f;
    d.range = ParameterRange { 0.0f, count - 1.0f, 1.0f, 1.0f, false };
    d.defaultValue = static_cast<float>(defaultIndex);
    d.choices = std::move(choices);
    return d;
}

ParameterDeclaration makeInt(std::string id, std::string name, int minimum, int maximum, int defaultValue)
{
    ParameterDeclaration d;
    d.id = std::move(id);
    d.name = std::move(name);
    d.kind = ParameterKind::integer;
    d.range = ParameterRange { static_cast<float>(minimum), static_cast<float>(maximum), 1.0f, 1.0f, false };
    d.defaultValue = static_cast<float>(defaultValue);
    return d;
}

ParameterDeclaration makeBool(std::string id, std::string name, bool defaultOn, bool automatable)
{
    ParameterDeclaration d;
    d.id = std::move(id);
    d.name = std::move(name);
    d.kind = ParameterKind::boolean;
    d.range = ParameterRange { 0.0f, 1.0f, 1.0f, 1.0f, false };
    d.defaultValue = defaultOn ? 1.0f : 0.0f;
    d.automatable = automatable;
    return d;
}
} // namespace

void ParameterLayoutBuilder::addFloatParameter(std::string id, std::string name, ParameterRange range, float defaultValue)
{
    addThroughDeclarers(makeFloat(std::move(id), std::move(name), range, defaultValue));
}

void ParameterLayoutBuilder::addChoiceParameter(std::string id, std::string name, ChoiceTexts choices, int defaultIndex)
{
    addThroughDeclarers(makeChoice(std::move(id), std::move(name), std::move(choices), defaultIndex));
}

// An ID such as fxSlot1Type added here misses the slot-1 list and gets no clones. Swapping this
// with addFloatParameter for such an ID therefore changes the clone count and shifts later
// positions.
void ParameterLayoutBuilder::addDirectFloat(std::string id, std::string name, ParameterRange range, float defaultValue)
{
    addToLayout(makeFloat(std::move(id), std::move(name), range, defaultValue));
}

void ParameterLayoutBuilder::addDirectChoice(std::string id, std::string name, ChoiceTexts choices, int defaultIndex)
{
    addToLayout(makeChoice(std::move(id), std::move(name), std::move(choices), defaultIndex));
}

void ParameterLayoutBuilder::addInt(std::string id, std::string name, int minimum, int maximum, int defaultValue)
{
    addToLayout(makeInt(std::move(id), std::move(name), minimum, maximum, defaultValue));
}

void ParameterLayoutBuilder::addBool(std::string id, std::string name, bool defaultOn, bool automatable)
{
    addToLayout(makeBool(std::move(id), std::move(name), defaultOn, automatable));
}

// The sections header gives this pass positions 3,449 to 5,392: 1,944 entries, or 243 sources for
// each of the eight slots.
void ParameterLayoutBuilder::cloneFxSlotOneIntoSlotsNineToSixteen()
{
    // Clones never pass the slot-1 rule, so the list keeps its size; copy it
    // anyway so that the loop does not depend on that.
    const std::vector<std::size_t> sources = slotOne;

    for (int slot = 9; slot <= 16; ++slot)
    {
        const std::string namePattern = cat("FX Slot ", slot, " ");
        for (const std::size_t index : sources)
        {
            // Taken afresh each turn and last read while the arguments are built, since the append
            // may reallocate the vector.
            const ParameterDeclaration& source = layout[index];
            std::string id = cat("fxSlot", slot, std::string_view(source.id).substr(slotOnePrefixLength));
            // The trailing space in the pattern keeps "FX Slot 10 " from matching.
            std::string name = replaceAll(limitLength(source.name, fxCloneNameLimit), "FX Slot 1 ", namePattern, false);
            const float defaultValue = source.cloneDefault();

            // The list is fed only by addFloatParameter and addChoiceParameter, so the sources are
            // choices or floats.
            if (source.kind == ParameterKind::choice)
            {
                addChoiceParameter(std::move(id), std::move(name), source.choices, static_cast<int>(defaultValue));
            }
            else
            {
                // Every other kind becomes a float over a copy of the source's range.
                const ParameterRange range = source.range;
                addFloatParameter(std::move(id), std::move(name), range, defaultValue);
            }
        }
    }
}

void ParameterLayoutBuilder::cloneFilterTwoIntoFiltersThreeAndFour()
{
    const std::vector<std::size_t> sources = filterTwo;

    for (int filter = 3; filter <= 4; ++filter)
    {
        const std::string idPrefix = cat("filter", filter);
        const std::string namePattern = cat("Filter ", filter);
        for (const std::size_t index : sources)
        {
            const std::string_view suffix = std::string_view(layout[index].id).substr(filterTwoPrefixLength);
            // Whole suffixes are compared, so filter2ModelV2 is still cloned although "ModelV2"
            // begins with "Mode". The view points into the layout and must not be used after the
            // append.
            if (suffix == "CutoffHz" || suffix == "Resonance" || suffix == "Mode")
                continue;

            // One copy of the source (the layout grows below, so no reference is kept).
            ParameterDeclaration clone = layout[index];
            clone.id = cat(idPrefix, clone.id.substr(filterTwoPrefixLength));
            // "Filter 2 Model 2" becomes "Filter 3 Model 2"; the last digit stays because the
            // pattern includes the word.
            clone.name = replaceAll(limitLength(clone.name, filterCloneNameLimit), "Filter 2", namePattern, true);
            const float defaultValue = clone.cloneDefault();

            switch (clone.kind)
            {
                case ParameterKind::choice:
                    clone.defaultValue = static_cast<float>(static_cast<int>(defaultValue));
                    break;
                case ParameterKind::boolean:
                    clone.defaultValue = defaultValue >= 0.5f ? 1.0f : 0.0f;
                    break;
                case ParameterKind::integer:
                    clone.range.start = static_cast<float>(static_cast<int>(clone.range.start));
                    clone.range.end = static_cast<float>(static_cast<int>(clone.range.end));
                    clone.defaultValue = static_cast<float>(static_cast<int>(defaultValue));
                    break;
                case ParameterKind::floating:
                    clone.defaultValue = defaultValue;
                    break;
            }
            // Set even when the source was declared as not automatable.
            clone.automatable = true;
            layout.push_back(std::move(clone)); // straight to the layout: neither list notes it
        }
    }
}

} // namespace tembra::parameters
