// The editor's source pictures: renderOscillatorPreview gives what a fresh
// engine oscillator set up the same way plays, bit for bit.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorPreview.h"
#include "engine/oscillators/WavetableBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

namespace
{
using namespace tembra;

// Each case is rendered twice from the same source settings: once through the preview call, and
// once by stepping a newly made Oscillator sample by sample. The hand-driven oscillator is
// prepared, configured, tuned, reset and started before its first sample. Its output is then
// compared with the preview buffer once the warm-up has passed.
TEST(OscillatorPreview, GivesTheEngineOscillatorsSamples)
{
    struct Case
    {
        std::int32_t engine;
        float character;
        float position;
        OscWarpMode warp;
        float warpAmount;
    };
    const Case cases[] = {
        { 0, 0.0f, 0.0f, OscWarpMode::off, 0.0f },
        { 0, 0.5f, 0.6f, OscWarpMode::bendUp, 0.4f },
        { 3, 0.3f, 0.2f, OscWarpMode::fold, 0.7f },
        { 7, 0.8f, 0.9f, OscWarpMode::pwm, 0.5f },
    };
    const auto& bank = WavetableBank::factory();
    // At these rates one cycle is 48000 / 375 = 128 samples, so the 256 compared samples span two
    // whole cycles.
    constexpr double previewRate = 48000.0, previewHz = 375.0;
    constexpr int warmUp = 300, count = 256;
    for (const auto& c : cases)
    {
        OscillatorSourceParameters source {};
        source.engine = c.engine;
        source.character = c.character;
        const Fm4Parameters fm {};

        std::array<float, count> preview {};
        renderOscillatorPreview(source, fm, bank, previewRate, previewHz, c.position, c.warp, c.warpAmount, warmUp,
                                preview.data(), count);

        float peak = 0.0f;
        for (const float v : preview)
            peak = std::max(peak, std::abs(v));
        // Two silent renders would also match bit for bit, so the peak check keeps the comparison
        // below from passing on nothing.
        EXPECT_GT(peak, 0.01f) << c.engine; // a picture, not silence

        auto oscillator = std::make_unique<Oscillator>();
        oscillator->prepare(previewRate, &bank, 0.0);
        oscillator->setSourceParameters(source, fm);
        oscillator->setFrequency(previewHz);
        oscillator->reset(0.0);
        oscillator->sourceNoteOn(true);
        // Warm-up samples are computed but not compared, since they still advance the oscillator's
        // state. Samples 300 to 555 line up with preview entries 0 to 255.
        for (int i = 0; i < warmUp + count; ++i)
        {
            const float y = oscillator->processSample(c.position, 0.0, c.warp, c.warpAmount, 0.0f, OscWarpMode::off,
                                                      0.0f, false);
            if (i >= warmUp)
            {
                // Comparing bit patterns tells 0.0 from -0.0, which a float comparison would treat
                // as equal. The first mismatch ends the whole test, including later cases.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(preview[static_cast<std::size_t>(i - warmUp)]),
                          std::bit_cast<std::uint32_t>(y))
                    << c.engine << " sample " << i;
            }
        }
    }
}
} // namespace
