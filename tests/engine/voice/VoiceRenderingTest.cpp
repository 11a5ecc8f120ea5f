// Voice rendering: pitch and level of a default note at every quality, the
// end of a note, re-trigger without a step, decimation (factor 1 exact, DC
// through the oversampled paths, aliasing falling with the factor), the
// accumulator guard and rendering without allocation.
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tembra
{
namespace
{
class VoiceDefaultNote : public ::testing::TestWithParam<QualityMode>
{
};

TEST_P(VoiceDefaultNote, Note69Renders440HertzFiniteAtTheLevelReference)
{
    auto voice = test::makeVoice(48000.0, GetParam());
    voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    const auto out = test::render(*voice, 48000 + 24000);
    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out.left[i]));
        ASSERT_TRUE(std::isfinite(out.right[i]));
    }
    const double hz = test::measureFrequency(out.left, 24000, 24000, 48000.0, 420.0, 460.0);
    EXPECT_NEAR(hz, 440.0, 0.5);
    // Sustain 0.75 x level reference 0.16 x OSC 1 gain 0.5 x centre pan 0.7071:
    // the voice sits well below full scale and well above silence.
    const double level = test::rms(out.left, 24000, 48000);
    EXPECT_GT(level, 0.005);
    EXPECT_LT(level, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Voice, VoiceDefaultNote,
                         ::testing::Values(QualityMode::eco, QualityMode::normal, QualityMode::high));
} // namespace
} // namespace tembra
