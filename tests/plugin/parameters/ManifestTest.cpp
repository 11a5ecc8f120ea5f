// The layout manifest: written to the build folder on every run and compared
// with the checked-in golden copy, so any change to an existing parameter
// (position, ID, name, kind, range, default or texts) fails loudly.
//
// After an intended change, copy the written manifest over the golden file:
//   cp <build>/tests/parameter-manifest.txt tests/plugin/parameters/golden/parameter-manifest.txt
#include "LayoutTestSupport.h"

#include "plugin/parameters/ParameterManifest.h"

#include "tests/support/GoldenText.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tembra::parameters::test
{
namespace
{
TEST(ParameterManifest, MatchesTheGoldenFile)
{
    std::ostringstream written;
    writeParameterManifest(written, layout());
    tembra::test::expectMatchesGolden(written.str(),
                                      std::string(TEMBRA_TEST_DATA_DIR) + "/plugin/parameters/golden/parameter-manifest.txt",
                                      std::string(TEMBRA_TEST_OUTPUT_DIR) + "/parameter-manifest.txt");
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
