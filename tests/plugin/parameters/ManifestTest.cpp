// The layout manifest: written to the build folder on every run and compared
// with the checked-in golden copy, so any change to an existing parameter
// (position, ID, name, kind, range, default or texts) fails loudly.
//
// After an intended change, copy the written manifest over the golden file:
//   cp <build>/tests/parameter-manifest.txt tests/plugin/parameters/golden/parameter-manifest.txt
#include "LayoutTestSupport.h"

#include "plugin/parameters/ParameterManifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tembra::parameters::test
{
namespace
{
std::vector<std::string> readLines(std::istream& in)
{
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

TEST(ParameterManifest, MatchesTheGoldenFile)
{
    std::ostringstream written;
    writeParameterManifest(written, layout());

    const std::string outputPath = std::string(TEMBRA_TEST_OUTPUT_DIR) + "/parameter-manifest.txt";
    {
        std::ofstream out(outputPath, std::ios::binary);
        out << written.str();
        ASSERT_TRUE(out.good()) << "cannot write " << outputPath;
    }

    const std::string goldenPath = std::string(TEMBRA_TEST_DATA_DIR) + "/plugin/parameters/golden/parameter-manifest.txt";
    std::ifstream golden(goldenPath, std::ios::binary);
    ASSERT_TRUE(golden.good()) << "missing golden manifest " << goldenPath;

    std::istringstream current(written.str());
    const auto expected = readLines(golden);
    const auto actual = readLines(current);
    const std::size_t common = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < common; ++i)
        ASSERT_EQ(actual[i], expected[i]) << "first difference at manifest line " << i + 1 << "; the current manifest is "
                                          << outputPath;
    EXPECT_EQ(actual.size(), expected.size()) << "the current manifest is " << outputPath;
}

TEST(ParameterManifest, LinesCarryEveryField)
{
    const auto& d = find("fxSlot9PhaserRateHz");
    const std::string line = parameterManifestLine(positionOf(d.id), d);
    EXPECT_EQ(line.substr(0, line.rfind('\t')),
              "3461\tfxSlot9PhaserRateHz\tFX Slot 9 Phaser Rate\tfloat\t0.01\t8\t0.001\t1\t0.22000001\t"
              + exactFloatText(d.normalisedDefault()) + "\tautomatable");

    const auto& choice = find("subOctave");
    const std::string choiceLine = parameterManifestLine(positionOf(choice.id), choice);
    EXPECT_EQ(choiceLine, "18\tsubOctave\tSub Octave\tchoice\t0\t1\t1\t1\t0\t0\tautomatable\t2|-1|-2");
}

} // namespace
} // namespace tembra::parameters::test
