// One row of a numbered parameter family: an ID and a name pattern with its
// kind, range, default and choice texts. In the patterns each '#' takes the
// next number handed to declareField, in order ("modTransfer#X#V89" with 3
// and 7 gives "modTransfer3X7V89"); '@' takes the letter of the first number
// (1 gives 'A', as in "OSC A").
//
// The families of the later layout groups are written as tables of these rows
// and expanded by short loops whose order is the declaration order.
#pragma once

#include "plugin/parameters/ParameterLayoutBuilder.h"

#include <initializer_list>
#include <string>

namespace tembra::parameters
{
struct FieldPattern
{
    const char* id = "";
    const char* name = "";
    ParameterRange range; // floats only
    float defaultValue = 0; // a float value, or the default index of a choice
    ChoiceTexts choices; // set for choices
};

inline FieldPattern floatField(
    const char* id, const char* name, float start, float end, float interval, float skew, float defaultValue)
{
    return FieldPattern { id, name, floatRange(start, end, interval, skew), defaultValue, nullptr };
}

inline FieldPattern choiceField(const char* id, const char* name, ChoiceTexts choices, int defaultIndex)
{
    return FieldPattern { id, name, {}, static_cast<float>(defaultIndex), std::move(choices) };
}

inline FieldPattern choiceField(
    const char* id, const char* name, std::initializer_list<const char*> items, int defaultIndex)
{
    return choiceField(id, name, texts(items), defaultIndex);
}

// The pattern with its placeholders filled in.
std::string expandPattern(const char* pattern, std::initializer_list<int> numbers);

// Declares one member of the family through the declarers (addFloatParameter
// or addChoiceParameter), with the pattern's own default.
void declareField(ParameterLayoutBuilder& b, const FieldPattern& field, std::initializer_list<int> numbers = {});

// The same with a default of its own (families whose default follows the index).
void declareField(
    ParameterLayoutBuilder& b, const FieldPattern& field, std::initializer_list<int> numbers, float defaultValue);

// Every member first..last of one family, in index order.
void declareEach(ParameterLayoutBuilder& b, const FieldPattern& field, int first, int last);

// For each index first..last, every row of `fields` in order (all the fields of
// one index before the next index).
void declareInterleaved(
    ParameterLayoutBuilder& b, std::initializer_list<const FieldPattern*> fields, int first, int last);

} // namespace tembra::parameters
