// The whole additional destination catalogue as a text manifest: written to
// the build folder on every run and compared with the checked-in golden
// copy, so a change to any row (order, ID, name, range, depth, scale, law,
// owner, engine or the kind of field it binds) fails loudly. Stored routes
// address rows by code, so the rows must never move.
//
// After an intended change (tools/additional-mod-catalogue/catalogue.tsv
// edited and regenerated), copy the written manifest over the golden file:
//   cp <build>/tests/additional-mod-catalogue.txt tests/engine/modulation/golden/additional-mod-catalogue.txt
#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/modulation/AdditionalModFields.h"
#include "engine/records/SynthParameters.h"

#include "tests/support/GoldenText.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <sstream>
#include <string>

namespace tembra
{
namespace
{
// The shortest text that reads back as the same float.
std::string exactText(float v)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
}

std::string manifest()
{
    auto parameters = std::make_unique<SynthParameters>();
    std::ostringstream out;
    out << "#row\tcode\tid\tname\tglobalOnly\tminimum\tmaximum\tdepth\tscale\tlaw\towner\tengine\treserved\tfield\n";
    for (std::int32_t row = 0; row < additionalModRowCount; ++row)
    {
        const auto& d = additionalModDescriptors[static_cast<std::size_t>(row)];
        const auto& destination = additionalModDestinationDescriptors[static_cast<std::size_t>(row)];
        const char* field = additionalModParameter(*parameters, row) != nullptr
                                ? "float"
                                : (additionalModIntegerParameter(*parameters, row) != nullptr ? "int" : "-");
        out << row << '\t' << additionalModFirstCode + row << '\t' << d.parameterId << '\t' << d.name << '\t'
            << destination.globalOnly << '\t' << exactText(d.minimum) << '\t' << exactText(d.maximum) << '\t'
            << exactText(d.depth) << '\t' << exactText(d.parameterScale) << '\t' << d.mapping << '\t' << d.owner
            << '\t' << d.requiredEngine << '\t' << d.reserved << '\t' << field << '\n';
    }
    return out.str();
}

TEST(AdditionalModCatalogueGolden, MatchesTheGoldenFile)
{
    test::expectMatchesGolden(manifest(),
                              std::string(TEMBRA_TEST_DATA_DIR) + "/engine/modulation/golden/additional-mod-catalogue.txt",
                              std::string(TEMBRA_TEST_OUTPUT_DIR) + "/additional-mod-catalogue.txt");
}

TEST(AdditionalModCatalogueGolden, EveryIdFindsItsOwnRow)
{
    for (std::int32_t row = 0; row < additionalModRowCount; ++row)
        ASSERT_EQ(additionalModParameterIndex(additionalModDescriptors[static_cast<std::size_t>(row)].parameterId), row);
}
} // namespace
} // namespace tembra
