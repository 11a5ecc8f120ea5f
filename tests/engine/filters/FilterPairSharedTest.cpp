// The pair block that may leave its right output unwritten gives, bit for bit,
// what per-sample processPair gives: when it says the right output is the
// left one, that holds and the right buffer is untouched; when the sides part
// inside a block (inputs or states no longer equal), the right output is
// written in full, the samples before the parting included.
#include "engine/filters/CharacterFilter.h"
#include "tests/engine/filters/PairTailCheck.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace tembra;

using tembra::test::sameBits;

// A setting is applied on top of this and may replace any of it. Separate calls share nothing, so
// a block pair and its reference start alike and can be compared bit for bit.
std::unique_ptr<CharacterFilter> makeFilter()
{
    auto f = std::make_unique<CharacterFilter>();
    f->prepare(96000.0, 48000.0);
    f->setModel(FilterModel::clean);
    f->setMode(FilterMode::lowPass);
    f->setCutoffAndResonance(18000.0f, 0.0f);
    return f;
}

// A stereo input: left and right of sample t (t counts over the whole test).
struct Input
{
    const char* name;
    std::function<float(int)> left;
    std::function<float(int)> right;
    bool alwaysEqual; // the sides never part
};

// Gives the same float for the same t, so two sides that both use it are equal in every bit. The
// two sines together stay within 0.9.
float tone(int t)
{
    return 0.6f * std::sin(0.037f * static_cast<float>(t)) + 0.3f * std::sin(0.29f * static_cast<float>(t));
}

// The parting samples fit the run lengths of the first test, whose 131-sample run covers t = 70 to
// 200: the sign flips at its first sample, the NaN comes at index 30 and the lasting part at index
// 80. After the flip the inputs are equal again but the states may still differ, so equal inputs
// alone do not make the sides equal.
const Input inputs[] = {
    { "equal sides", tone, tone, true },
    { "equal loud sides", [](int t) { return 4.0f * tone(t); }, [](int t) { return 4.0f * tone(t); }, true },
    { "equal tiny sides (sub-normals)", [](int t) { return 1.0e-39f * static_cast<float>(t % 5); },
      [](int t) { return 1.0e-39f * static_cast<float>(t % 5); }, true },
    { "sides part at sample 150", tone, [](int t) { return t < 150 ? tone(t) : 0.5f * tone(t + 7); }, false },
    { "sides part at sample 70 by a sign", tone, [](int t) { return t == 70 ? -tone(t) : tone(t); }, false },
    { "a NaN on the right at sample 100", tone,
      [](int t) { return t == 100 ? std::numeric_limits<float>::quiet_NaN() : tone(t); }, false },
    { "stereo from the start", tone, [](int t) { return tone(t + 11); }, false },
};

struct Setting
{
    const char* name;
    // Takes both sides at once so that a setting can tune them apart. It is applied to the block
    // pair and to the reference pair, so it has to do the same each time.
    std::function<void(CharacterFilter& left, CharacterFilter& right)> apply;
};

const Setting settings[] = {
    { "default low-pass", [](CharacterFilter&, CharacterFilter&) {} },
    { "resonant high-pass", [](CharacterFilter& l, CharacterFilter& r) {
          for (auto* f : { &l, &r })
          {
              f->setMode(FilterMode::highPass);
              f->setCutoffAndResonance(700.0f, 0.9f);
          }
      } },
    { "24 dB with the contour", [](CharacterFilter& l, CharacterFilter& r) {
          for (auto* f : { &l, &r })
          {
              f->setSlope24(true);
              f->setResonanceCurve(true);
              f->setCutoffAndResonance(1500.0f, 0.7f);
          }
      } },
    { "sides tuned apart", [](CharacterFilter& l, CharacterFilter& r) {
          l.setCutoffAndResonance(1200.0f, 0.3f);
          r.setCutoffAndResonance(1250.0f, 0.3f);
      } },
    { "sides in different modes", [](CharacterFilter& l, CharacterFilter& r) {
          l.setCutoffAndResonance(2500.0f, 0.4f);
          r.setCutoffAndResonance(2500.0f, 0.4f);
          r.setMode(FilterMode::notch);
      } },
    { "mode switch under way (declick)", [](CharacterFilter& l, CharacterFilter& r) {
          for (auto* f : { &l, &r })
          {
              f->setCutoffAndResonance(3000.0f, 0.5f);
              // One sample is run before the mode changes, so the switch meets a filter that has
              // already been used. Both sides get the same sample and the same switch.
              f->processSample(0.5f, 1.0f, DriveStyle::tanh);
              f->setMode(FilterMode::bandPass);
          }
      } },
    { "ladder model", [](CharacterFilter& l, CharacterFilter& r) {
          l.setModel(FilterModel::ladder);
          r.setModel(FilterModel::ladder);
      } },
};

struct Drive
{
    float drive;
    DriveStyle style;
};

const Drive drives[] = { { 1.0f, DriveStyle::tanh }, { 6.0f, DriveStyle::tanh }, { 2.0f, DriveStyle::asymmetric },
                         { 3.0f, DriveStyle::softClip }, { 1.0f, DriveStyle::clean } };

TEST(FilterPairShared, EqualsPerSamplePairs)
{
    // The runs follow on from one another and cover 593 samples: an empty one first, then short
    // and long ones, several of them no multiple of four.
    const int lengths[] = { 0, 1, 5, 64, 131, 83, 256, 3, 50 };
    const float unwritten = -7.0f;
    for (const auto& setting : settings)
        for (const auto& d : drives)
            for (const auto& input : inputs)
            {
                SCOPED_TRACE(testing::Message() << setting.name << ", style " << static_cast<int>(d.style) << " drive "
                                                << d.drive << ", " << input.name);
                auto blockL = makeFilter(), blockR = makeFilter(), refL = makeFilter(), refR = makeFilter();
                setting.apply(*blockL, *blockR);
                setting.apply(*refL, *refR);
                int t = 0;
                for (int n : lengths)
                {
                    // One element more than the run. It keeps its marker as long as the block
                    // stops at n, and it gives the empty run a buffer to point at.
                    const auto size = static_cast<std::size_t>(n) + 1;
                    std::vector<float> inL(size), inR(size), outL(size, unwritten), outR(size, unwritten);
                    for (int j = 0; j < n; ++j)
                    {
                        inL[static_cast<std::size_t>(j)] = input.left(t + j);
                        inR[static_cast<std::size_t>(j)] = input.right(t + j);
                    }
                    const bool shared = CharacterFilter::processPairBlockShared(
                        *blockL, *blockR, inL.data(), inR.data(), outL.data(), outR.data(), n, d.drive, d.style);
                    // Starts afresh for each run. Once a sample's inputs or reference outputs
                    // differ it stays false for the rest of that run.
                    bool sidesEqual = true;
                    for (int j = 0; j < n; ++j)
                    {
                        const auto k = static_cast<std::size_t>(j);
                        float l = 0.0f, r = 0.0f;
                        CharacterFilter::processPair(*refL, *refR, inL[k], inR[k], d.drive, d.style, l, r);
                        sidesEqual = sidesEqual && sameBits(l, r) && sameBits(inL[k], inR[k]);
                        ASSERT_TRUE(sameBits(outL[k], l)) << "left, n " << n << " sample " << j;
                        // If the call says shared, the reference's right must equal its left and
                        // the right buffer must still hold the marker. Otherwise the right must be
                        // complete from sample 0, even when the sides part as late as index 80 of
                        // the 131-sample run.
                        if (shared)
                        {
                            ASSERT_TRUE(sameBits(l, r)) << "said shared, n " << n << " sample " << j;
                            ASSERT_TRUE(sameBits(outR[k], unwritten)) << "wrote the right, n " << n;
                        }
                        else
                            ASSERT_TRUE(sameBits(outR[k], r)) << "right, n " << n << " sample " << j;
                    }
                    // Checks one direction only: unequal sides or an empty run must not be called
                    // shared. Equal sides that are not reported as shared pass here; for settled
                    // filters the next test demands the report.
                    if (n == 0 || !sidesEqual)
                    {
                        EXPECT_FALSE(shared) << "n " << n;
                    }
                    EXPECT_EQ(outL[static_cast<std::size_t>(n)], unwritten) << "wrote past the run";
                    EXPECT_EQ(outR[static_cast<std::size_t>(n)], unwritten) << "wrote past the run";
                    ASSERT_TRUE(sameBits(blockL->lastOutputValue(), refL->lastOutputValue())) << "n " << n;
                    // The right filter has to move on even when its buffer was left alone, or the
                    // next run would start it from an old state.
                    ASSERT_TRUE(sameBits(blockR->lastOutputValue(), refR->lastOutputValue())) << "n " << n;
                    t += n;
                }
                // The states left behind: a per-sample stereo tail on both.
                ASSERT_TRUE(test::samePairTail(*blockL, *blockR, *refL, *refR, 80));
            }
}

// The settled clean route on equal sides in lockstep: the right output stays
// unwritten over long runs and many calls (the case the shortcut is for).
TEST(FilterPairShared, EqualSettledSidesShareTheLeftOutput)
{
    for (const auto& d : drives)
    {
        // Both filters keep makeFilter's tuning with no mode switch under way, and one buffer
        // serves as both inputs, so the sides cannot part.
        auto left = makeFilter(), right = makeFilter();
        // The right buffer is filled once, ahead of all four calls, so the check after them shows
        // a write made by any of them.
        std::vector<float> in(512), outL(512), outR(512, -7.0f);
        for (int call = 0; call < 4; ++call)
        {
            // The call number shifts t by 512, so the four runs form one unbroken signal of 2048
            // samples.
            for (std::size_t j = 0; j < in.size(); ++j)
                in[j] = tone(call * 512 + static_cast<int>(j));
            EXPECT_TRUE(CharacterFilter::processPairBlockShared(*left, *right, in.data(), in.data(), outL.data(),
                                                                outR.data(), 512, d.drive, d.style))
                << "style " << static_cast<int>(d.style) << " call " << call;
        }
        for (float v : outR)
            ASSERT_EQ(v, -7.0f);
    }
}
// In place (each output the own input's buffer) the drive made inside the
// sections' run still reads the inputs as they were: it runs ahead of the
// steps that overwrite them.
TEST(FilterPairShared, PairBlockInPlaceWithTheDriveInsideTheRun)
{
    for (const auto& d : drives)
        for (bool mono : { true, false })
            for (int n : { 16, 83, 512 })
            {
                SCOPED_TRACE(testing::Message() << "style " << static_cast<int>(d.style) << " drive " << d.drive
                                                << (mono ? ", mono" : ", stereo") << ", n " << n);
                auto blockL = makeFilter(), blockR = makeFilter(), refL = makeFilter(), refR = makeFilter();
                const auto size = static_cast<std::size_t>(n);
                std::vector<float> left(size), right(size), expectL(size), expectR(size);
                for (std::size_t i = 0; i < size; ++i)
                {
                    left[i] = tone(static_cast<int>(i));
                    right[i] = mono ? left[i] : tone(static_cast<int>(i) + 9);
                    // The expected values are worked out while left and right still hold the
                    // inputs; the block call below writes over them.
                    CharacterFilter::processPair(*refL, *refR, left[i], right[i], d.drive, d.style, expectL[i],
                                                 expectR[i]);
                }
                CharacterFilter::processPairBlock(*blockL, *blockR, left.data(), right.data(), left.data(),
                                                  right.data(), n, d.drive, d.style);
                for (std::size_t i = 0; i < size; ++i)
                    ASSERT_TRUE(sameBits(left[i], expectL[i]) && sameBits(right[i], expectR[i])) << i;
            }
}
} // namespace
