// Manifest lines of the layout.
#include "plugin/parameters/ParameterManifest.h"

#include <charconv>

namespace tembra::parameters
{
// Turns declarations into tab-separated text: a header line, then one line per entry with its
// vector index as the position. The field calls in parameterManifestLine must keep the header's
// column order. std::to_chars writes no terminating null, so the string is cut at the returned end
// pointer.
std::string exactFloatText(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string parameterManifestHeader()
{
    return "#position\tid\tname\tkind\tstart\tend\tinterval\tskew\tdefault\tnormalisedDefault\tflags\tchoices";
}

std::string parameterManifestLine(std::size_t position, const ParameterDeclaration& d)
{
    std::string line = std::to_string(position);
    const auto field = [&line](const std::string& text)
    {
        line.push_back('\t');
        line.append(text);
    };
    field(d.id);
    field(d.name);
    field(parameterKindName(d.kind));
    field(exactFloatText(d.range.start));
    field(exactFloatText(d.range.end));
    field(exactFloatText(d.range.interval));
    field(exactFloatText(d.range.skew));
    field(exactFloatText(d.defaultValue));
    field(exactFloatText(d.normalisedDefault()));

    std::string flags = d.automatable ? "automatable" : "not-automatable";
    if (d.range.zeroMapping)
        flags += ",zero-mapping";
    field(flags);

    // Stays empty without a choice list, but the field is still written, so each line keeps its
    // twelve columns.
    std::string choices;
    if (d.choices)
    {
        // The count leads, so the texts Off and On give 2|Off|On.
        choices = std::to_string(d.choices->size());
        for (const std::string& text : *d.choices)
        {
            choices.push_back('|');
            choices.append(text);
        }
    }
    field(choices);
    return line;
}

void writeParameterManifest(std::ostream& out, const std::vector<ParameterDeclaration>& declarations)
{
    out << parameterManifestHeader() << '\n';
    for (std::size_t i = 0; i < declarations.size(); ++i)
        out << parameterManifestLine(i, declarations[i]) << '\n';
}

} // namespace tembra::parameters
