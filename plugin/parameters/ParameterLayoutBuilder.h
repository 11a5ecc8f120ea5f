// Collects the host parameter declarations in declaration order, the way the
// processor's layout function adds JUCE parameters, including the two working
// lists kept while declaring and the two clone passes built from them:
//
// - the declarers (addFloatParameter, addChoiceParameter) offer each parameter
//   to the slot-1 list, then hand it to addToLayout;
// - parameters constructed directly (ints, switches and a few floats and
//   choices) go to addToLayout only;
// - addToLayout notes every ID beginning "filter2" in the filter-2 list, then
//   appends the parameter to the layout.
//
// The slot-1 list feeds the FX slot 9 to 16 clone pass, the filter-2 list the
// filter 3 and 4 clone pass. Both lists hold positions into the layout.
#pragma once

#include "plugin/parameters/ParameterDeclaration.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tembra::parameters
{
// The slot-1 rule: the ID begins "fxSlot1" and its eighth character is not a
// decimal digit (so fxSlot1Type passes, fxSlot10Type does not).
bool passesSlotOneRule(std::string_view id) noexcept;
// The filter-2 rule: a plain, case-sensitive prefix test on "filter2".
bool passesFilterTwoRule(std::string_view id) noexcept;

// Replaces every occurrence of `from` in `text` by `to`; the match ignores
// ASCII case when asked (as juce::String::replace does).
std::string replaceAll(std::string text, std::string_view from, std::string_view to, bool ignoreCase);

namespace detail
{
inline void appendText(std::string& out, std::string_view piece) { out.append(piece); }
inline void appendText(std::string& out, const char* piece) { out.append(piece); }
inline void appendText(std::string& out, const std::string& piece) { out.append(piece); }
inline void appendText(std::string& out, char piece) { out.push_back(piece); }
template <typename Int, std::enable_if_t<std::is_integral_v<Int> && ! std::is_same_v<Int, char>, int> = 0>
void appendText(std::string& out, Int number)
{
    out.append(std::to_string(number));
}
} // namespace detail

// Joins texts, characters and decimal numbers (no leading zeros) into one ID or name.
template <typename... Pieces>
std::string cat(const Pieces&... pieces)
{
    std::string out;
    out.reserve(48);
    (detail::appendText(out, pieces), ...);
    return out;
}

inline ChoiceTexts texts(std::initializer_list<const char*> items)
{
    return makeChoiceTexts(std::vector<std::string>(items.begin(), items.end()));
}

// A linear or skewed float range.
inline ParameterRange floatRange(float start, float end, float interval, float skew = 1.0f)
{
    return ParameterRange { start, end, interval, skew, false };
}

// Point k (1 to 32) of a 32-point curve spread evenly over 0 to 100:
// (k - 1) * 100 / 31 in single precision.
inline float evenPointPosition(int point) noexcept
{
    return static_cast<float>(point - 1) * 100.0f / 31.0f;
}

class ParameterLayoutBuilder
{
public:
    ParameterLayoutBuilder();

    // The declarers' path: slot-1 rule, filter-2 rule, then the layout.
    void addFloatParameter(std::string id, std::string name, ParameterRange range, float defaultValue);
    void addChoiceParameter(std::string id, std::string name, ChoiceTexts choices, int defaultIndex);

    // Direct construction: filter-2 rule, then the layout.
    void addDirectFloat(std::string id, std::string name, ParameterRange range, float defaultValue);
    void addDirectChoice(std::string id, std::string name, ChoiceTexts choices, int defaultIndex);
    void addInt(std::string id, std::string name, int minimum, int maximum, int defaultValue);
    void addBool(std::string id, std::string name, bool defaultOn, bool automatable = true);

    // For every slot 9 to 16 (outer) and every slot-1 list entry (inner): a copy
    // with "fxSlot" + N in place of "fxSlot1", "FX Slot N " in place of
    // "FX Slot 1 " in the name, and the clone default.
    void cloneFxSlotOneIntoSlotsNineToSixteen();

    // For filters 3 and 4 (outer) and every filter-2 list entry (inner) except
    // the suffixes "CutoffHz", "Resonance" and "Mode": a copy of the same kind
    // with "filter" + F in the ID, "Filter F" for "Filter 2" in the name (any
    // case) and the clone default; added to the layout directly.
    void cloneFilterTwoIntoFiltersThreeAndFour();

    std::size_t size() const noexcept { return layout.size(); }
    const ParameterDeclaration& back() const { return layout.back(); }
    const std::vector<ParameterDeclaration>& declarations() const noexcept { return layout; }
    const std::vector<std::size_t>& slotOneList() const noexcept { return slotOne; }
    const std::vector<std::size_t>& filterTwoList() const noexcept { return filterTwo; }

    std::vector<ParameterDeclaration> release() && { return std::move(layout); }

private:
    void noteSlotOneParameter(const ParameterDeclaration& declaration);
    void addToLayout(ParameterDeclaration declaration);
    void addThroughDeclarers(ParameterDeclaration declaration);

    std::vector<ParameterDeclaration> layout;
    std::vector<std::size_t> slotOne;
    std::vector<std::size_t> filterTwo;
};

} // namespace tembra::parameters
