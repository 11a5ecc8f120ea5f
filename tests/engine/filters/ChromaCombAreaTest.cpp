// The spectrum comb in memory lent by its owner: the line takes what fits,
// leftovers of another kernel never sound, and inside a character filter it
// shares one area with the reverb filter and the distortion comb.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/TunedCombKernel.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace tembra;

namespace
{
float noise(int n)
{
    return 0.5f * std::sin(0.37f * static_cast<float>(n)) * std::sin(0.0113f * static_cast<float>(n));
}
} // namespace

TEST(SpectrumCombArea, LineTakesWhatFitsAndLeftoversNeverSound)
{
    const std::size_t areaBytes = CharacterFilter::kernelAreaBytes;
    // The area holds another kernel's leftovers (here: NaN everywhere).
    std::vector<std::byte> area(areaBytes, std::byte { 0xff });
    for (double rate : { 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 })
    {
        SpectrumComb lent, own;
        lent.prepare(rate, { area.data(), area.size() });
        own.prepare(rate);
        EXPECT_EQ(lent.ownedBytes(), 0u) << rate;
        EXPECT_EQ(own.lineLength(), SpectrumComb::lineLengthFor(rate)) << rate;
        const std::size_t fits = areaBytes / sizeof(double);
        EXPECT_EQ(lent.lineLength(), std::min(SpectrumComb::lineLengthFor(rate), fits)) << rate;

        // 10 Hz fits up to 192 kHz (a 48 kHz host at 4x, a 96 kHz host at 2x);
        // above, the longest delay is what the line holds.
        lent.set(0, 10.0, 0.5, 8000.0, 0.0);
        if (rate <= 192000.0)
            EXPECT_EQ(lent.delaySamples(), rate / 10.0) << rate;
        else
            EXPECT_EQ(lent.delaySamples(), static_cast<double>(fits) - 4.0) << rate;

        // Above the lowest frequency it plays as one with memory of its own.
        lent.set(3, 150.0, 0.9, 2500.0, 0.4);
        own.set(3, 150.0, 0.9, 2500.0, 0.4);
        for (int n = 0; n < 30000; ++n)
        {
            const float x = n < 200 ? noise(n) : 0.0f;
            ASSERT_EQ(lent.process(x), own.process(x)) << rate << ", sample " << n;
        }
        std::fill(area.begin(), area.end(), std::byte { 0xff });
    }
}

TEST(SpectrumCombArea, ResetAndRunawayClearTheLineBeforeItIsReadAgain)
{
    std::vector<std::byte> area(CharacterFilter::kernelAreaBytes);
    SpectrumComb c;
    c.prepare(48000.0, { area.data(), area.size() });
    c.set(0, 400.0, 1.0, 8000.0, 0.0);
    for (int n = 0; n < 2000; ++n)
        c.process(noise(n));
    c.reset();
    for (int n = 0; n < 5000; ++n)
        ASSERT_EQ(c.process(0.0f), 0.0f) << "after reset, sample " << n;
    // Another kernel wrote into the area: the line is cleared before it sounds.
    std::fill(area.begin(), area.end(), std::byte { 0x40 }); // 2.0000076 as doubles
    c.areaTouched();
    for (int n = 0; n < 5000; ++n)
        ASSERT_EQ(c.process(0.0f), 0.0f) << "after another kernel, sample " << n;
}

// Reverb filter, distortion comb and spectrum comb take turns in one area:
// after either of the others the spectrum comb starts from silence (at 10.5 Hz
// its delay reaches into the distortion comb's histories).
TEST(SpectrumCombArea, CharacterFilterCombStartsCleanAfterTheOtherKernels)
{
    for (float combHz : { 180.0f, 10.5f })
    {
        auto f = std::make_unique<CharacterFilter>();
        f->prepare(96000.0, 48000.0);
        const float combOn[6] = { 1.0f, 2.0f, 129.0f, 0.0f, 3000.0f, 30.0f };
        const float reverbOn[3] { 1.0f, 60.0f, 0.0f }, reverbOff[3] { 0.0f, 60.0f, 0.0f };
        f->setModel(FilterModel::comb);
        f->setMode(FilterMode::combPositive);
        f->setSpectrumComb(combOn);

        test::AllocationGuard guard;
        int n = 0;
        auto loud = [&](int samples, float hz) {
            f->setCutoffAndResonance(hz, 0.95f);
            for (int i = 0; i < samples; ++i, ++n)
                ASSERT_TRUE(std::isfinite(f->processSample(noise(n), 1.0f, DriveStyle::clean)));
        };
        // What the spectrum comb gives for silence: nothing once the declick
        // has passed (it starts from silence).
        auto tailAfterSilence = [&] {
            f->setCutoffAndResonance(combHz, 0.95f);
            float peak = 0.0f;
            for (int i = 0; i < 12000; ++i)
            {
                const float y = f->processSample(0.0f, 1.0f, DriveStyle::clean);
                if (i >= 2000)
                    peak = std::max(peak, std::fabs(y));
            }
            return peak;
        };

        for (int round = 0; round < 2; ++round)
        {
            f->setZadedReverb(reverbOn);
            loud(20000, 300.0f);
            f->setZadedReverb(reverbOff);
            EXPECT_LT(tailAfterSilence(), 1.0e-6f) << combHz << " Hz after the reverb filter, round " << round;

            f->setVectorDistComb(true, 0.5f, 0.3f, true);
            loud(20000, 300.0f);
            f->setVectorDistComb(false, 0.5f, 0.3f, true);
            EXPECT_LT(tailAfterSilence(), 1.0e-6f) << combHz << " Hz after the distortion comb, round " << round;

            // The spectrum comb itself rings on (so the checks above are not idle).
            loud(4000, 180.0f);
            float ring = 0.0f;
            for (int i = 0; i < 2000; ++i)
                ring = std::max(ring, std::fabs(f->processSample(0.0f, 1.0f, DriveStyle::clean)));
            EXPECT_GT(ring, 1.0e-3f);
        }
        EXPECT_EQ(guard.allocations(), 0u);
    }
}
