// The block entries of a voice's filter path give, bit for bit, what the
// per-sample calls give: the two flush forms against flush() itself, the
// state-variable runs on flushed inputs (including states that decay into
// sub-normals or overflow, where the optimistic run must give way to the
// flushing one), and the character filter pair with its dry/wet mix over a
// table of settings, run lengths and hostile inputs.
#include "engine/filters/CharacterFilter.h"
#include "tests/engine/filters/PairTailCheck.h"
#include "engine/filters/FilterFlush.h"
#include "engine/filters/StateVariableFilter.h"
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

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
// The smallest normal float: anything nearer to zero, other than zero itself, is sub-normal.
const float tiny = std::numeric_limits<float>::min();

using tembra::test::sameBits;

// Input signals by name: each one a function of the sample index.
struct Signal
{
    const char* name;
    // Has to be defined past the end of a run, as the tests also read it at i + 5 or t + 3 to make
    // a second side.
    std::function<float(int)> at;
};

// The alternating zeros differ in the sign bit alone, which a float comparison would miss. The saw
// repeats every 97 samples and rises from -1.6 to about 1.57.
const Signal signals[] = {
    { "silence", [](int) { return 0.0f; } },
    { "negative zeros", [](int i) { return i % 2 == 0 ? -0.0f : 0.0f; } },
    { "quiet sine", [](int i) { return 0.2f * std::sin(0.031f * static_cast<float>(i)); } },
    { "loud saw", [](int i) { return 1.6f * (static_cast<float>(i % 97) / 48.5f - 1.0f); } },
    { "sub-normals and the smallest normals",
      [](int i) {
          // The first two are sub-normal, the next two sit exactly on the edge of the normal range
          // and the last two lie above it, so each cycle of six samples crosses that edge.
          const float values[] = { 1.0e-39f, -3.0e-41f, tiny, -tiny, 1.0001f * tiny, 2.0f * tiny };
          return values[i % 6];
      } },
    { "NaN, infinities and huge values",
      [](int i) {
          // 3.0e38 is close to the largest float, about 3.4e38, so sums and products with it can
          // overflow inside the filter, besides the infinities and the NaN that are put in
          // directly.
          const float values[] = { 0.3f, nan, -inf, 0.1f, inf, 3.0e38f, -2.5e38f, 0.2f };
          return values[i % 8];
      } },
    { "burst then silence", [](int i) { return i < 40 ? 0.9f * std::sin(0.4f * static_cast<float>(i)) : 0.0f; } },
};

// A flush form equals flush() when every bit pattern maps alike; checked on
// the exponent edges and on a sweep over the whole pattern range.
TEST(FilterPathBlock, FlushFormsEqualFlush)
{
    std::vector<std::uint32_t> patterns;
    // Two signs, seven exponents and four mantissas give 56 patterns. Exponent 0 covers zero and
    // the sub-normals, 1 the smallest normals, 254 the largest, 255 infinity and NaN. Exponent 0
    // with mantissa 0x7fffff and exponent 1 with mantissa 0 are neighbours across the edge.
    for (std::uint32_t sign : { 0u, 0x80000000u })
        for (std::uint32_t exponent : { 0u, 1u, 2u, 127u, 253u, 254u, 255u })
            for (std::uint32_t mantissa : { 0u, 1u, 0x400000u, 0x7fffffu })
                patterns.push_back(sign | (exponent << 23) | mantissa);
    // The counter has 64 bits because a 32-bit one would wrap before it passed 0xffffffff and the
    // loop would not end. The step is a little under 65536, so the low bits change along with the
    // high ones; this adds 65552 patterns.
    for (std::uint64_t bits = 0; bits <= 0xffffffffull; bits += 65521)
        patterns.push_back(static_cast<std::uint32_t>(bits));
    for (std::uint32_t bits : patterns)
    {
        const float x = std::bit_cast<float>(bits);
        ASSERT_TRUE(sameBits(flushLanes(x), flush(x))) << std::hex << bits;
        ASSERT_TRUE(sameBits(flushState(x), flush(x))) << std::hex << bits;
    }
}

// The flushed-input entries against processSample, for every response mode,
// with settings under which the states decay into sub-normals (a low cutoff
// and then silence) or overflow (huge inputs at high resonance).
TEST(FilterPathBlock, FlushedStateVariableRunsEqualPerSampleProcessing)
{
    struct Setting
    {
        const char* name;
        float cutoff, resonance;
    };
    const Setting settings[] = {
        { "bright", 18000.0f, 0.0f }, { "low cutoff", 12.0f, 0.0f }, { "resonant", 700.0f, 1.0f } };
    // 63, 64 and 65 lie around a power of two, 0 must write nothing, and 3000 gives the 40-sample
    // burst 2960 samples of silence to decay in.
    const int lengths[] = { 0, 1, 7, 16, 63, 64, 65, 512, 3000 };
    // The cast relies on the modes being numbered from 0 without gaps.
    for (int m = 0; m < filterModeCount; ++m)
        for (const auto& setting : settings)
            for (const auto& signal : signals)
                for (int n : lengths)
                {
                    SCOPED_TRACE(testing::Message() << "mode " << m << ", " << setting.name << ", " << signal.name
                                                    << ", n " << n);
                    StateVariableFilter block, ref;
                    block.prepare(96000.0);
                    block.setMode(static_cast<FilterMode>(m));
                    block.setCutoffAndResonance(setting.cutoff, setting.resonance);
                    // The copies are taken after the tuning and before the first sample, so all
                    // six filters start from the same coefficients and states.
                    ref = block;
                    StateVariableFilter pairL = block, pairR = block, pairRefL = block, pairRefR = block;
                    std::vector<float> in(static_cast<std::size_t>(n)), other(in.size());
                    for (int i = 0; i < n; ++i)
                    {
                        // The block entries expect inputs that are already flushed, so this is
                        // done first, and the references get the same flushed values. The other
                        // side runs five samples ahead at half the level, to give the pair unlike
                        // sides.
                        in[static_cast<std::size_t>(i)] = flush(signal.at(i));
                        other[static_cast<std::size_t>(i)] = flush(signal.at(i + 5) * 0.5f);
                    }
                    std::vector<float> out(in.size() + 1, -9.0f), copy(in.size() + 1, -9.0f);
                    std::vector<float> outL(in.size() + 1, -9.0f), outR(in.size() + 1, -9.0f);
                    StateVariableFilter::processFlushedBlock(block, in.data(), out.data(), n, copy.data());
                    StateVariableFilter::processFlushedPair(pairL, pairR, in.data(), other.data(), outL.data(),
                                                            outR.data(), n);
                    for (std::size_t i = 0; i < in.size(); ++i)
                    {
                        // processSample moves the reference on, so it may run only once per
                        // sample; out and copy are both held against the one stored value.
                        const float expected = ref.processSample(in[i]);
                        ASSERT_TRUE(sameBits(out[i], expected)) << i;
                        ASSERT_TRUE(sameBits(copy[i], expected)) << i;
                        ASSERT_TRUE(sameBits(outL[i], pairRefL.processSample(in[i]))) << i;
                        ASSERT_TRUE(sameBits(outR[i], pairRefR.processSample(other[i]))) << i;
                    }
                    EXPECT_EQ(out[in.size()], -9.0f) << "wrote past the run";
                    EXPECT_EQ(copy[in.size()], -9.0f) << "wrote past the run";
                    // Outputs can match while the states do not, so the filters themselves are
                    // compared after the run, also for n = 0, which must leave them as they were.
                    EXPECT_TRUE(block.stepsLike(ref));
                    EXPECT_TRUE(pairL.stepsLike(pairRefL));
                    EXPECT_TRUE(pairR.stepsLike(pairRefR));
                }
}

// A pair whose left and right modes differ takes the per-sample steps.
TEST(FilterPathBlock, FlushedPairWithDifferentModesEqualsPerSampleProcessing)
{
    StateVariableFilter left, right;
    for (auto* f : { &left, &right })
    {
        f->prepare(48000.0);
        f->setCutoffAndResonance(2000.0f, 0.5f);
    }
    // Set after the common tuning and before the references are copied, so the sides differ in
    // mode alone and each reference follows its own side.
    right.setMode(FilterMode::notch);
    StateVariableFilter refL = left, refR = right;
    std::vector<float> in(200), outL(200), outR(200);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin(0.2f * static_cast<float>(i));
    StateVariableFilter::processFlushedPair(left, right, in.data(), in.data(), outL.data(), outR.data(), 200);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_TRUE(sameBits(outL[i], refL.processSample(in[i]))) << i;
        ASSERT_TRUE(sameBits(outR[i], refR.processSample(in[i]))) << i;
    }
}

// A setting's calls come on top of this base. Separate calls share nothing, so the block filters
// and the reference filters start alike.
std::unique_ptr<CharacterFilter> makeFilter()
{
    auto f = std::make_unique<CharacterFilter>();
    f->prepare(96000.0, 48000.0);
    f->setModel(FilterModel::clean);
    f->setMode(FilterMode::lowPass);
    f->setCutoffAndResonance(18000.0f, 0.0f);
    return f;
}

// The mixed pair block against processPair followed by the dry/wet mix of each
// sample, over settings, drives, mixes, mono and stereo sources, run lengths
// and hostile inputs; then the state left behind through a per-sample tail.
TEST(FilterPathBlock, MixedPairBlockEqualsPerSamplePairsAndMix)
{
    struct Setting
    {
        const char* name;
        std::function<void(CharacterFilter&)> apply;
    };
    const Setting settings[] = {
        { "default low-pass", [](CharacterFilter&) {} },
        { "resonant band-pass", [](CharacterFilter& f) {
              f.setMode(FilterMode::bandPass);
              f.setCutoffAndResonance(900.0f, 0.8f);
          } },
        { "24 dB with the contour", [](CharacterFilter& f) {
              f.setSlope24(true);
              f.setResonanceCurve(true);
              f.setCutoffAndResonance(1500.0f, 0.7f);
          } },
        { "bypass", [](CharacterFilter& f) {
              f.setMode(FilterMode::bypass);
              f.reset(); // the fade starts settled
          } },
        { "ladder model", [](CharacterFilter& f) { f.setModel(FilterModel::ladder); } },
        { "resonant 24 dB ladder", [](CharacterFilter& f) {
              f.setModel(FilterModel::ladder);
              f.setSlope24(true);
              f.setCutoffAndResonance(700.0f, 0.95f);
          } },
        { "ladder high-pass", [](CharacterFilter& f) {
              f.setModel(FilterModel::ladder);
              f.setMode(FilterMode::highPass);
              f.setCutoffAndResonance(2500.0f, 0.6f);
          } },
        { "resonant OTA 12", [](CharacterFilter& f) {
              f.setModel(FilterModel::ota12);
              f.setCutoffAndResonance(1200.0f, 0.9f);
          } },
        { "OTA 12 notch", [](CharacterFilter& f) {
              f.setModel(FilterModel::ota12);
              f.setMode(FilterMode::notch);
              f.setCutoffAndResonance(400.0f, 0.4f);
          } },
        { "ladder band-pass", [](CharacterFilter& f) {
              f.setModel(FilterModel::ladder);
              f.setMode(FilterMode::bandPass);
              f.setCutoffAndResonance(300.0f, 0.3f);
          } },
    };
    struct Drive
    {
        float drive;
        DriveStyle style;
    };
    // The NaN drive has to match as well: the block must give the same bits as the per-sample
    // pair, whatever those turn out to be.
    const Drive drives[] = { { 1.0f, DriveStyle::tanh }, { 3.0f, DriveStyle::tanh }, { 2.0f, DriveStyle::asymmetric },
                             { 5.0f, DriveStyle::softClip }, { 1.0f, DriveStyle::clean }, { nan, DriveStyle::tanh } };
    // The ends of the range are no plain shortcuts. With mix 1 the sum in + (out - in) can round
    // to something other than out, and with mix 0 an infinite or NaN difference times 0 gives NaN
    // and not the input, so a block that skipped the formula there could differ.
    const float mixes[] = { 1.0f, 0.37f, 0.0f };
    const int lengths[] = { 0, 1, 7, 16, 64, 512 };
    for (const auto& setting : settings)
        for (const auto& d : drives)
            for (float mix : mixes)
                for (const auto& signal : signals)
                    for (bool mono : { true, false })
                    {
                        SCOPED_TRACE(testing::Message() << setting.name << ", style " << static_cast<int>(d.style)
                                                        << " drive " << d.drive << ", mix " << mix << ", "
                                                        << signal.name << (mono ? ", mono" : ", stereo"));
                        auto blockL = makeFilter(), blockR = makeFilter(), refL = makeFilter(), refR = makeFilter();
                        for (auto* f : { blockL.get(), blockR.get(), refL.get(), refR.get() })
                            setting.apply(*f);
                        int t = 0;
                        for (int n : lengths)
                        {
                            std::vector<float> inL(static_cast<std::size_t>(n) + 1), inR(inL.size());
                            // t is not reset between runs, so the signal goes on where the last
                            // run stopped: the runs start at 0, 0, 1, 8, 24 and 88. The burst
                            // signal therefore falls silent at t = 40, inside the 64-sample run.
                            for (int j = 0; j < n; ++j, ++t)
                            {
                                inL[static_cast<std::size_t>(j)] = signal.at(t);
                                inR[static_cast<std::size_t>(j)] = mono ? signal.at(t) : 0.7f * signal.at(t + 3);
                            }
                            std::vector<float> outL(inL.size(), -5.0f), outR(inL.size(), -5.0f);
                            CharacterFilter::processPairBlockMixed(*blockL, *blockR, inL.data(), inR.data(),
                                                                   outL.data(), outR.data(), n, d.drive, d.style, mix);
                            for (int j = 0; j < n; ++j)
                            {
                                const auto k = static_cast<std::size_t>(j);
                                float l = 0.0f, r = 0.0f;
                                CharacterFilter::processPair(*refL, *refR, inL[k], inR[k], d.drive, d.style, l, r);
                                // The dry part is the input as given, not a flushed one. The order
                                // of the steps matters too: the same mix written as in * (1 - mix)
                                // + out * mix can round differently.
                                ASSERT_TRUE(sameBits(outL[k], inL[k] + (l - inL[k]) * mix)) << "n " << n << " sample " << j;
                                ASSERT_TRUE(sameBits(outR[k], inR[k] + (r - inR[k]) * mix)) << "n " << n << " sample " << j;
                            }
                            EXPECT_EQ(outL[static_cast<std::size_t>(n)], -5.0f) << "wrote past the run";
                            EXPECT_EQ(outR[static_cast<std::size_t>(n)], -5.0f) << "wrote past the run";
                            // Checked after every run, the empty one included, so a wrong last
                            // output is caught at the run that caused it and not only in the tail.
                            ASSERT_TRUE(sameBits(blockL->lastOutputValue(), refL->lastOutputValue())) << "n " << n;
                            ASSERT_TRUE(sameBits(blockR->lastOutputValue(), refR->lastOutputValue())) << "n " << n;
                        }
                        ASSERT_TRUE(test::samePairTail(*blockL, *blockR, *refL, *refR, 100));
                    }
}

// In place (each output the own input's buffer) the mixed block still mixes
// with the inputs as they were.
TEST(FilterPathBlock, MixedPairBlockInPlace)
{
    // Made once for both passes: the mono pass leaves the two sides with equal states, and the
    // stereo pass goes on from those and parts them. The reference pair goes through the same
    // sequence.
    auto blockL = makeFilter(), blockR = makeFilter(), refL = makeFilter(), refR = makeFilter();
    for (bool mono : { true, false })
    {
        std::vector<float> left(300), right(300), expectL(300), expectR(300);
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = 0.8f * std::sin(0.03f * static_cast<float>(i));
            right[i] = mono ? left[i] : 0.5f * std::sin(0.05f * static_cast<float>(i));
            float l = 0.0f, r = 0.0f;
            // The reference runs ahead of the block call, while left and right still hold the
            // inputs; afterwards they hold outputs and the dry part could no longer be read from
            // them.
            CharacterFilter::processPair(*refL, *refR, left[i], right[i], 2.0f, DriveStyle::tanh, l, r);
            expectL[i] = left[i] + (l - left[i]) * 0.6f;
            expectR[i] = right[i] + (r - right[i]) * 0.6f;
        }
        CharacterFilter::processPairBlockMixed(*blockL, *blockR, left.data(), right.data(), left.data(), right.data(),
                                               300, 2.0f, DriveStyle::tanh, 0.6f);
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE(sameBits(left[i], expectL[i])) << i;
            ASSERT_TRUE(sameBits(right[i], expectR[i])) << i;
        }
    }
}
} // namespace
