// Expansion of numbered family rows into declarations.
#include "plugin/parameters/FieldPattern.h"

namespace tembra::parameters
{
// Turns family rows into builder calls: the placeholders in the ID and the name are filled from
// the same number list, then the row goes out as a choice or a float parameter. The multi-row
// helpers pass one index at a time down to the single declaration. A '#' left over after the
// numbers run out is copied as it is.
std::string expandPattern(const char* pattern, std::initializer_list<int> numbers)
{
    std::string out;
    out.reserve(64);
    auto next = numbers.begin();
    const int first = numbers.size() > 0 ? *numbers.begin() : 0;
    for (const char* c = pattern; *c != '\0'; ++c)
    {
        if (*c == '#' && next != numbers.end())
            out.append(std::to_string(*next++));
        else if (*c == '@')
            out.push_back(static_cast<char>('A' + first - 1));
        else
            out.push_back(*c);
    }
    return out;
}

void declareField(
    ParameterLayoutBuilder& b, const FieldPattern& field, std::initializer_list<int> numbers, float defaultValue)
{
    std::string id = expandPattern(field.id, numbers);
    std::string name = expandPattern(field.name, numbers);
    // A row counts as a choice exactly when it carries texts; its range is then ignored and the
    // default, held as a float, is cast back to an index.
    if (field.choices)
        b.addChoiceParameter(std::move(id), std::move(name), field.choices, static_cast<int>(defaultValue));
    else
        b.addFloatParameter(std::move(id), std::move(name), field.range, defaultValue);
}

void declareField(ParameterLayoutBuilder& b, const FieldPattern& field, std::initializer_list<int> numbers)
{
    declareField(b, field, numbers, field.defaultValue);
}

void declareEach(ParameterLayoutBuilder& b, const FieldPattern& field, int first, int last)
{
    for (int n = first; n <= last; ++n)
        declareField(b, field, { n });
}

void declareInterleaved(
    ParameterLayoutBuilder& b, std::initializer_list<const FieldPattern*> fields, int first, int last)
{
    for (int n = first; n <= last; ++n)
        for (const FieldPattern* field : fields)
            declareField(b, *field, { n });
}

} // namespace tembra::parameters
