// The stereo runs of the oversampling low-pass (decimateStereo, processStereo)
// give the same bits as per-sample process() calls on each channel: every kept
// output and the whole filter state, call after call, for any run length and
// for inputs that reach the flushing paths (sub-normals, -0, infinities, NaN,
// values near the overflow limit, tails decaying towards the sub-normal range).
#include "engine/filters/OversamplingLowpass.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
// Defined only where xmmintrin.h is included, because the flush-mode test at the end needs
// _mm_getcsr and _mm_setcsr. On other targets that test is not compiled.
#define TEMBRA_TEST_FLUSH_MODES 1
#endif

namespace
{
using tembra::OversamplingLowpass;

// The filter holds four-byte fields only, so comparing its bytes compares its state.
static_assert(sizeof(OversamplingLowpass) == 16 * sizeof(float));

using tembra::test::sameBits;

// Compares raw bytes rather than floats. With ==, a NaN would differ from itself and -0 would
// equal +0; here the bit patterns decide. The bytes cover the whole object, so two filters agree
// only if everything prepare() stored in them agrees as well.
bool sameState(const OversamplingLowpass& a, const OversamplingLowpass& b)
{
    return std::memcmp(&a, &b, sizeof(OversamplingLowpass)) == 0;
}

// Kinds of test signal that fill() can write. A new enumerator also needs a case in fill(), a text
// in name() and an entry in allInputs, since nothing ties the four together.
enum class Input
{
    sine,
    silence,
    hardLeft,
    subnormals,
    negativeZeros,
    signedSilence,
    infinitiesAndNan,
    nearOverflow,
    tinyNormals,
    decayingBursts,
};

// Text for the failure traces. There is no default case, so compilers that check switches over
// enums can point out a missing enumerator; the final return serves values outside the enum.
const char* name(Input input)
{
    switch (input)
    {
    case Input::sine: return "sine";
    case Input::silence: return "silence";
    case Input::hardLeft: return "hard left";
    case Input::subnormals: return "sub-normals";
    case Input::negativeZeros: return "-0";
    case Input::signedSilence: return "signed silence";
    case Input::infinitiesAndNan: return "inf and NaN";
    case Input::nearOverflow: return "near overflow";
    case Input::tinyNormals: return "tiny normals";
    case Input::decayingBursts: return "decaying bursts";
    }
    return "?";
}

// Kept by hand: the tests loop over this array, so an enumerator left out of it is not run by
// them.
constexpr Input allInputs[] = { Input::sine,          Input::silence,       Input::hardLeft,
                                Input::subnormals,    Input::negativeZeros, Input::signedSilence,
                                Input::infinitiesAndNan, Input::nearOverflow, Input::tinyNormals,
                                Input::decayingBursts };

// Overwrites both channels with a signal that depends only on the sample index, so a failure
// repeats exactly. The loop is bounded by left.size(), so right must be at least as long. Each
// case starts from the tones a and b and replaces some or all of the samples.
void fill(Input input, std::vector<float>& left, std::vector<float>& right)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A thousand times the smallest step, about 1.4e-42, is still far below the smallest normal
    // float of about 1.18e-38.
    const float subnormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        const double t = static_cast<double>(i);
        // The two amplitudes keep a within 0.8 in magnitude, and b stays within 0.5. The scaled
        // cases below rely on these bounds.
        const float a = static_cast<float>(0.6 * std::sin(0.071 * t) + 0.2 * std::sin(2.3 * t));
        const float b = static_cast<float>(0.5 * std::cos(0.173 * t));
        float l = a, r = b;
        switch (input)
        {
        case Input::sine: break;
        case Input::silence: l = r = 0.0f; break;
        case Input::hardLeft: r = 0.0f; break;
        // Lone sub-normals sit inside the running tone, on the left at 5, 42, 79 and on the right
        // at 9, 62, 115. Samples 1200 to 1299 are then sub-normal on both channels with
        // alternating signs.
        case Input::subnormals:
            if (i % 37 == 5)
                l = subnormal;
            if (i % 53 == 9)
                r = -subnormal;
            if (i >= 1200 && i < 1300)
                l = r = (i % 2 == 0 ? subnormal : -subnormal);
            break;
        // The left gets single -0 samples at 3, 32, 61 and a solid stretch from 1500 to 1799. The
        // right is -0 from sample 1000 to the end, so its filter decays under negative zeros while
        // the left still carries a tone for part of that time.
        case Input::negativeZeros:
            if (i % 29 == 3 || (i >= 1500 && i < 1800))
                l = -0.0f;
            if (i % 31 == 0 || i >= 1000)
                r = -0.0f;
            break;
        case Input::signedSilence:
            // Silence on a silent filter, with a -0 or a negative sub-normal here and there.
            l = i % 29 == 3 ? -0.0f : (i % 37 == 11 ? -subnormal : 0.0f);
            // The right has no sub-normals, only -0 at 7, 38, 69 and so on, plus 1500 to 1599. On
            // the left both conditions can hold at once, as at sample 1047, and the -0 then wins
            // because it is tested first.
            r = (i % 31 == 7 || (i >= 1500 && i < 1600)) ? -0.0f : 0.0f;
            break;
        // The bad values reach the two channels at different samples: left NaN at 77, right
        // infinity at 78. Long finite stretches follow, so a lasting effect on the state is
        // compared too. Samples 1401 to 1403 bring one bad value each, on alternating channels and
        // in consecutive samples.
        case Input::infinitiesAndNan:
            if (i == 77 || i == 900)
                l = nan;
            if (i == 78 || i == 1401)
                r = inf;
            if (i == 1402)
                l = -inf;
            if (i == 1403)
                r = -nan;
            break;
        // The largest float is about 3.4e38, so adding two left samples of the same sign already
        // gives infinity. The right switches every 7 samples between values up to 1e38 and the
        // ordinary tone.
        case Input::nearOverflow:
            // Full-scale values whose sums overflow inside the recursion.
            l = a < 0.0f ? -3.0e38f : 3.0e38f;
            r = (i / 7) % 2 == 0 ? 2.0e38f * b : b;
            break;
        case Input::tinyNormals:
            // Around the smallest normal number and the unflushed run's own threshold.
            l = a * ((i / 64) % 2 == 0 ? 1.0e-28f : 2.0e-38f);
            // The left changes scale every 64 samples and the right every 48, so the two channels
            // meet in varying combinations. With the 2.0e-38 scale the left peaks at 1.6e-38 and
            // drops below the normal range once the magnitude of a is under about 0.59.
            r = b * ((i / 48) % 3 == 0 ? 1.0e-30f : ((i / 48) % 3 == 1 ? 1.3e-37f : 1.0e-26f));
            break;
        case Input::decayingBursts:
            // Short bursts then long silence: the tails decay through the sub-normal range.
            if (i % 700 >= 24)
                l = r = 0.0f;
            // Bursts fill samples 0 to 23, 700 to 723, 1400 to 1423 and so on, with 676 zeros
            // between one burst and the next.
            break;
        }
        left[i] = l;
        right[i] = r;
    }
}

// Two filters under test and a reference for each. The tested pair goes through the stereo calls
// while the references take the same samples one at a time through process(). Both sides must be
// fed the same input in the same order, or later comparisons mean nothing.
struct Filters
{
    OversamplingLowpass referenceLeft, referenceRight, left, right;

    // Passing a rightBaseRate other than 48000 makes the two channels of a run differ in their
    // coefficients.
    Filters(int factor, double rightBaseRate)
    {
        // Each tested filter is prepared with the same arguments as its reference, because
        // sameState compares the whole object and not just the signal history.
        referenceLeft.prepare(48000.0, factor);
        left.prepare(48000.0, factor);
        referenceRight.prepare(rightBaseRate, factor);
        right.prepare(rightBaseRate, factor);
    }

    bool statesAgree() const { return sameState(left, referenceLeft) && sameState(right, referenceRight); }

    // One decimateStereo call against count process() calls on the references:
    // every kept output and the states afterwards, bit for bit.
    testing::AssertionResult decimateMatches(const float* l, const float* r, int count, int step, float* outLeft,
                                             float* outRight)
    {
        // The stereo run goes first and fills the outputs; the references then replay the same
        // input and are compared with them. Afterwards all four filters stand count samples
        // further on, ready for the next call.
        OversamplingLowpass::decimateStereo(left, right, l, r, count, step, outLeft, outRight);
        return referencesAgree(l, r, count, step, outLeft, outRight);
    }

    // The kept outputs and states of a run against count process() calls on the references.
    testing::AssertionResult referencesAgree(const float* l, const float* r, int count, int step, const float* outLeft,
                                             const float* outRight)
    {
        // The references process the dropped samples too, since those also advance the filter.
        // With a count of 0 the loop is skipped and just the states are compared, which shows that
        // an empty run left them alone.
        for (int i = 0; i < count; ++i)
        {
            const float expectedL = referenceLeft.process(l[i]);
            const float expectedR = referenceRight.process(r[i]);
            // The last sample of each group of step is the kept one. For count 7 and step 3,
            // samples 2 and 5 go to outputs 0 and 1; sample 6 produces no output but still counts
            // towards the final state.
            if ((i + 1) % step != 0)
                continue;
            const auto k = static_cast<std::size_t>((i + 1) / step - 1);
            if (!sameBits(outLeft[k], expectedL) || !sameBits(outRight[k], expectedR))
                return testing::AssertionFailure() << "output differs at sample " << i;
        }
        if (!statesAgree())
            return testing::AssertionFailure() << "states differ";
        return testing::AssertionSuccess();
    }
};

constexpr int totalSamples = 2048;
// Covers the empty run, runs shorter than a step, odd lengths that leave a remainder, and 64 next
// to 65. Lengths that do not divide 2048 leave the last samples unused: 7 gives 292 calls and 2044
// samples.
constexpr int counts[] = { 0, 1, 2, 3, 5, 7, 16, 64, 65, 512 };
} // namespace

TEST(OversamplingLowpassExactRuns, DecimatedRunsMatchPerSampleCallsBitForBit)
{
    std::vector<float> inLeft(totalSamples), inRight(totalSamples);
    for (Input input : allInputs)
    {
        fill(input, inLeft, inRight);
        for (int factor : { 2, 4 })
            for (double rightRate : { 48000.0, 20.0 }) // 20 Hz: other coefficients on the right
                for (int step : { 1, 2, 3, 4 })
                    for (int count : counts)
                    {
                        SCOPED_TRACE(testing::Message() << name(input) << ", factor " << factor << ", right rate "
                                                        << rightRate << ", step " << step << ", count " << count);
                        // Fresh filters for each combination, so no history leaks from one into
                        // the next. Within a combination the state carries on across the calls.
                        Filters f(factor, rightRate);
                        // One element more than the run may write, as a guard. Count 7 with step 2
                        // keeps three outputs and leaves index 3 at -7; if count is below step
                        // nothing is kept and index 0 must survive.
                        std::vector<float> outLeft(static_cast<std::size_t>(count / step) + 1, -7.0f);
                        std::vector<float> outRight(outLeft.size(), -7.0f);
                        // A count of 0 would divide by zero here, so it gets a single empty call
                        // instead.
                        const int calls = count == 0 ? 1 : totalSamples / count;
                        for (int c = 0; c < calls; ++c)
                        {
                            const float* l = inLeft.data() + c * count;
                            const float* r = inRight.data() + c * count;
                            // ASSERT ends the test at the first mismatch. Once the states have
                            // parted, the following calls would fail as well and hide where it
                            // began.
                            ASSERT_TRUE(f.decimateMatches(l, r, count, step, outLeft.data(), outRight.data()))
                                << "call " << c;
                            // Nothing beyond the kept outputs is written.
                            ASSERT_EQ(outLeft[static_cast<std::size_t>(count / step)], -7.0f);
                            ASSERT_EQ(outRight[static_cast<std::size_t>(count / step)], -7.0f);
                        }
                    }
    }
}

// Two voices' decimations side by side: each gives what it gives alone, for
// any pair of inputs (one of them may need the flushed run, the other not),
// other coefficients on one side, and lengths or steps that cannot pair.
TEST(OversamplingLowpassExactRuns, PairedRunsMatchPerSampleCallsBitForBit)
{
    std::vector<float> firstLeft(totalSamples), firstRight(totalSamples), secondLeft(totalSamples),
        secondRight(totalSamples);
    for (Input first : allInputs)
        for (Input second : { Input::sine, Input::subnormals, Input::infinitiesAndNan, Input::decayingBursts })
        {
            fill(first, firstLeft, firstRight);
            fill(second, secondLeft, secondRight);
            // For the decaying bursts, reversing puts 624 samples of silence first and the first
            // burst after them.
            std::reverse(secondLeft.begin(), secondLeft.end()); // not the first input's samples
            for (int factor : { 2, 4 })
                for (double rightRate : { 48000.0, 20.0 }) // the second voice's right channel
                    for (int step : { 1, 2, 4 })
                        for (int count : counts)
                        {
                            SCOPED_TRACE(testing::Message() << name(first) << " beside " << name(second) << ", factor "
                                                            << factor << ", right rate " << rightRate << ", step "
                                                            << step << ", count " << count);
                            // Each voice has its own references. A rate of 20 changes the
                            // coefficients of one channel out of the four, b's right.
                            Filters a(factor, 48000.0), b(factor, rightRate);
                            // Includes the guard element, so back() is the one just past the count
                            // / step outputs.
                            const auto kept = static_cast<std::size_t>(count / step) + 1;
                            std::vector<float> aLeft(kept, -7.0f), aRight(kept, -7.0f), bLeft(kept, -7.0f),
                                bRight(kept, -7.0f);
                            const int calls = count == 0 ? 1 : totalSamples / count;
                            for (int c = 0; c < calls; ++c)
                            {
                                const auto at = static_cast<std::size_t>(c * count);
                                using Run = OversamplingLowpass::StereoRun;
                                // All four filters advance in this one call before either voice is
                                // checked. Each voice is then replayed on its own references, so
                                // state or samples crossing between the voices would show up as a
                                // mismatch.
                                OversamplingLowpass::decimateStereoPair(
                                    Run { a.left, a.right, firstLeft.data() + at, firstRight.data() + at, aLeft.data(),
                                          aRight.data() },
                                    Run { b.left, b.right, secondLeft.data() + at, secondRight.data() + at,
                                          bLeft.data(), bRight.data() },
                                    count, step);
                                ASSERT_TRUE(a.referencesAgree(firstLeft.data() + at, firstRight.data() + at, count,
                                                              step, aLeft.data(), aRight.data()))
                                    << "first, call " << c;
                                ASSERT_TRUE(b.referencesAgree(secondLeft.data() + at, secondRight.data() + at, count,
                                                              step, bLeft.data(), bRight.data()))
                                    << "second, call " << c;
                                ASSERT_EQ(aLeft.back(), -7.0f);
                                ASSERT_EQ(bRight.back(), -7.0f);
                            }
                        }
        }
}

TEST(OversamplingLowpassExactRuns, ProcessStereoMatchesPerSampleCallsBitForBit)
{
    std::vector<float> inLeft(totalSamples), inRight(totalSamples);
    for (Input input : allInputs)
    {
        fill(input, inLeft, inRight);
        for (int factor : { 2, 4 })
            for (int count : counts)
            {
                SCOPED_TRACE(testing::Message() << name(input) << ", factor " << factor << ", count " << count);
                Filters f(factor, 48000.0);
                const int calls = count == 0 ? 1 : totalSamples / count;
                for (int c = 0; c < calls; ++c)
                {
                    const float* l = inLeft.data() + c * count;
                    const float* r = inRight.data() + c * count;
                    // Expected and actual start from the same values, so a count of 0 passes only
                    // if the run leaves both outputs unwritten. The left and right values differ,
                    // which would reveal a swap.
                    float lastL = -7.0f, lastR = -9.0f, expectedL = -7.0f, expectedR = -9.0f;
                    OversamplingLowpass::processStereo(f.left, f.right, l, r, count, lastL, lastR);
                    // Only the results of the last sample remain, matching processStereo, which
                    // hands back one value per channel for the whole run.
                    for (int i = 0; i < count; ++i)
                    {
                        expectedL = f.referenceLeft.process(l[i]);
                        expectedR = f.referenceRight.process(r[i]);
                    }
                    ASSERT_TRUE(sameBits(lastL, expectedL)) << "call " << c;
                    ASSERT_TRUE(sameBits(lastR, expectedR)) << "call " << c;
                    ASSERT_TRUE(f.statesAgree()) << "call " << c;
                }
            }
    }
}

TEST(OversamplingLowpassExactRuns, RunsOfVaryingLengthMixedWithPerSampleCalls)
{
    // States handed back and forth between the stereo runs and process(), as a
    // voice does when it switches between its block and per-sample paths.
    std::vector<float> inLeft(totalSamples * 2), inRight(totalSamples * 2);
    for (Input input : allInputs)
    {
        fill(input, inLeft, inRight);
        for (int factor : { 2, 4 })
        {
            SCOPED_TRACE(testing::Message() << name(input) << ", factor " << factor);
            Filters f(factor, 48000.0);
            // The fixed start gives the same sequence of lengths and paths for each input and
            // factor. The unsigned arithmetic wraps at 32 bits by definition.
            std::uint32_t seed = 12345u;
            std::size_t at = 0;
            // The longest step is 150 host samples at factor 4, which is 600 samples, so the reads
            // stay inside the input.
            while (at + 600 < inLeft.size())
            {
                seed = seed * 1664525u + 1013904223u;
                // The length comes from bits 8 and up, as the lowest bits of such a generator
                // repeat quickly. The first seed is 87628868; shifted by 8 it is 342300, whose
                // remainder by 150 is 0, so the first step has one host sample.
                const int hostSamples = 1 + static_cast<int>((seed >> 8) % 150u);
                const int count = hostSamples * factor;
                const float* l = inLeft.data() + at;
                const float* r = inRight.data() + at;
                // The top four bits pick the path: 0, 4, 8 and 12 take the per-sample one, about a
                // quarter of the steps.
                if ((seed >> 28) % 4 == 0)
                {
                    for (int i = 0; i < count; ++i)
                    {
                        ASSERT_TRUE(sameBits(f.left.process(l[i]), f.referenceLeft.process(l[i])));
                        ASSERT_TRUE(sameBits(f.right.process(r[i]), f.referenceRight.process(r[i])));
                    }
                }
                else
                {
                    std::vector<float> outLeft(static_cast<std::size_t>(hostSamples));
                    std::vector<float> outRight(outLeft.size());
                    // This advances the references as well, so whichever branch ran, all four
                    // filters have moved by count samples.
                    ASSERT_TRUE(f.decimateMatches(l, r, count, factor, outLeft.data(), outRight.data())) << "at " << at;
                }
                ASSERT_TRUE(f.statesAgree()) << "at " << at;
                at += static_cast<std::size_t>(count);
            }
        }
    }
}

TEST(OversamplingLowpassExactRuns, UnequalFactorsRunEachChannelOnItsOwn)
{
    // A left at 2x and a right at 4x (or a wire) still give their own per-sample results.
    std::vector<float> inLeft(256), inRight(256);
    fill(Input::subnormals, inLeft, inRight);
    // A factor of 1 is the wire case, paired here with a filtering channel and with another wire.
    for (auto [leftFactor, rightFactor] : { std::pair { 2, 4 }, std::pair { 1, 2 }, std::pair { 1, 1 } })
    {
        SCOPED_TRACE(testing::Message() << "factors " << leftFactor << " and " << rightFactor);
        OversamplingLowpass left, right, referenceLeft, referenceRight;
        left.prepare(48000.0, leftFactor);
        referenceLeft.prepare(48000.0, leftFactor);
        right.prepare(48000.0, rightFactor);
        referenceRight.prepare(48000.0, rightFactor);
        std::vector<float> outLeft(128), outRight(128);
        OversamplingLowpass::decimateStereo(left, right, inLeft.data(), inRight.data(), 256, 2, outLeft.data(),
                                            outRight.data());
        for (int i = 0; i < 256; ++i)
        {
            const float l = referenceLeft.process(inLeft[static_cast<std::size_t>(i)]);
            const float r = referenceRight.process(inRight[static_cast<std::size_t>(i)]);
            // With step 2 the odd samples are kept: sample 1 goes to output 0 and sample 255 to
            // output 127.
            if (i % 2 == 1)
            {
                ASSERT_TRUE(sameBits(outLeft[static_cast<std::size_t>(i / 2)], l)) << i;
                ASSERT_TRUE(sameBits(outRight[static_cast<std::size_t>(i / 2)], r)) << i;
            }
        }
        EXPECT_TRUE(sameState(left, referenceLeft));
        EXPECT_TRUE(sameState(right, referenceRight));
    }
}

#ifdef TEMBRA_TEST_FLUSH_MODES
TEST(OversamplingLowpassExactRuns, SameBitsWithTheProcessorFlushingDenormals)
{
    // Hosts often run audio with flush-to-zero and denormals-are-zero set.
    struct FlushModes
    {
        // Initialised before the constructor body runs, so it holds the caller's modes. The
        // destructor puts them back even when a failed ASSERT returns early, so later tests on
        // this thread are unaffected.
        unsigned saved = _mm_getcsr();
        // Bit 15 (0x8000) flushes sub-normal results to zero and bit 6 (0x0040) reads sub-normal
        // operands as zero. The OR keeps the other control bits.
        FlushModes() { _mm_setcsr(saved | 0x8040u); }
        ~FlushModes() { _mm_setcsr(saved); }
    } modes;
    std::vector<float> inLeft(totalSamples), inRight(totalSamples);
    for (Input input : allInputs)
    {
        // The modes are already set here, so sub-normal products in the signal can reach the
        // filters as zeros.
        fill(input, inLeft, inRight);
        for (int factor : { 2, 4 })
            for (int count : counts)
            {
                // Leaves the lengths that give whole outputs: 2, 16, 64 and 512 for factor 2, and
                // the last three for factor 4. It also keeps 0 out of the division below.
                if (count == 0 || count % factor != 0)
                    continue;
                SCOPED_TRACE(testing::Message() << name(input) << ", factor " << factor << ", count " << count);
                Filters f(factor, 48000.0);
                std::vector<float> outLeft(static_cast<std::size_t>(count / factor)), outRight(outLeft.size());
                for (int c = 0; c < totalSamples / count; ++c)
                {
                    const float* l = inLeft.data() + c * count;
                    const float* r = inRight.data() + c * count;
                    ASSERT_TRUE(f.decimateMatches(l, r, count, factor, outLeft.data(), outRight.data())) << "call " << c;
                }
            }
    }
}
#endif
