// How the HOME surface reads one oscillator cycle: the preview for other
// engines or an override, the factory bank for a missing one, silence for an
// empty one, and frames blended by position.
#include "engine/oscillators/WavetableBank.h"
#include "ui/home/dreamwave/DreamWaveGeometry.h"
#include "ui/home/dreamwave/OscillatorCycle.h"

#include <gtest/gtest.h>

#include <cmath>

using tembra::ui::DreamWaveGeometry;
using tembra::ui::dreamwave::cycleSample;
using tembra::ui::dreamwave::cycleSamples;
using tembra::ui::dreamwave::OscillatorCycle;

TEST(OscillatorCycle, OtherEnginesAndOverridesReadTheirPreview)
{
    // The second ramp repeats the first, so one ramp is 128 entries long. Phase 0.25 must then
    // give entry 32, which is -0.5; spread over all 256 entries it would be entry 64, which is 0.
    std::array<float, 256> preview {};
    for (int i = 0; i < 256; ++i)
        preview[static_cast<std::size_t>(i)] = static_cast<float>(i % 128) / 64.0f - 1.0f; // two ramps
    OscillatorCycle osc;
    osc.engineKind = 4;
    osc.preview = &preview;
    EXPECT_FLOAT_EQ(cycleSample(osc, 0.25f), preview[32]);
    EXPECT_FLOAT_EQ(cycleSample(osc, 1.25f), preview[32]); // wrapped
    // Half an entry further on, the value lies halfway between entries 32 and 33.
    EXPECT_NEAR(cycleSample(osc, 0.25f + 0.5f / 128.0f), 0.5f * (preview[32] + preview[33]), 1.0e-6f);
    // The same preview must be read for engine kind 0 too, once the override is set.
    osc.engineKind = 0;
    osc.previewOverride = true;
    EXPECT_FLOAT_EQ(cycleSample(osc, 0.5f), preview[64]);
}

TEST(OscillatorCycle, AMissingBankIsTheFactoryBankAndAnEmptyOneIsSilent)
{
    OscillatorCycle missing; // position 0: the factory sine
    const auto source = DreamWaveGeometry::analyse(cycleSamples(missing));
    // Adding the sizes of the sine and cosine parts makes the check independent of the wave's
    // phase.
    EXPECT_GT(std::abs(source.sine[0]) + std::abs(source.cosine[0]), 0.9f);
    EXPECT_LT(std::abs(source.sine[1]) + std::abs(source.cosine[1]), 0.01f);

    const tembra::WavetableBank empty("empty");
    OscillatorCycle silent;
    silent.bank = &empty;
    for (float s : cycleSamples(silent))
        EXPECT_EQ(s, 0.0f);
}

TEST(OscillatorCycle, ThePositionBlendsTheTwoFramesAroundIt)
{
    const auto& bank = tembra::WavetableBank::factory();
    // With fewer than two frames the division by frameCount() - 1 below would be by zero, so the
    // test stops here.
    ASSERT_GE(bank.frameCount(), 2);
    OscillatorCycle lower, upper, between;
    lower.bank = upper.bank = between.bank = &bank;
    lower.position = 0.0f;
    // Positions 0 to 1 span all frames, so this is exactly the second one. With five frames it
    // would be 0.25, and the position between them 0.125.
    upper.position = 1.0f / static_cast<float>(bank.frameCount() - 1);
    between.position = 0.5f * upper.position;
    for (float phase : { 0.1f, 0.3f, 0.77f })
        EXPECT_NEAR(cycleSample(between, phase), 0.5f * (cycleSample(lower, phase) + cycleSample(upper, phase)), 1.0e-5f);
}
