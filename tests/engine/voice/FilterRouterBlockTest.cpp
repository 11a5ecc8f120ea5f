// The voice's block filter router gives, bit for bit, what the per-sample
// router gives, over its shortcuts: a filter with silence in skipped (its
// zeros never read), the mixes folded into the output sum, a shared left
// output for equal sides, equal or different direct sides, stereo spread,
// every routing mode, and runs longer than one router block.
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
using namespace tembra;

using tembra::test::sameBits;

// Runs two identically set up voices side by side, one through the block router and one through
// the per-sample router. Each patch is paired with each source, whose functions are first rendered
// into full-length buffers; the block call takes pointers into them at the current offset, and the
// reference reads the same memory sample by sample. Both voices live on from run to run, so a
// shortcut that leaves a wrong state shows in a later run or in the closing stereo tail.
float tone(int t, float rate)
{
    return 0.5f * std::sin(rate * static_cast<float>(t)) + 0.2f * std::sin(3.1f * rate * static_cast<float>(t));
}

// The six router inputs of sample t; a null function is a silent input.
struct Sources
{
    const char* name;
    std::function<float(int)> filter1Left, filter1Right, filter2Left, filter2Right, directLeft, directRight;
    // Works only while filter2Right is set too: the pointer lookup tests that function, and an
    // empty one gives the silent run instead of the left buffer.
    bool filter2OneRun = false; // both sides of filter 2 read one buffer (its left one)
};

// An empty function tests false, which tells a silent input from one that merely returns zeros;
// calling it would throw.
const std::function<float(int)> none;

// Samples count from 0 over all runs, so the late wake-ups fall inside a run: t > 700 first holds
// at sample 63 of the run of 200 that starts at 638, and t > 400 at sample 127 of the run of 300
// that starts at 274. The -0 functions get buffers of their own, as -0 equals 0 but has other
// bits.
const Sources sources[] = {
    { "filter 1 only, equal sides", [](int t) { return tone(t, 0.05f); }, [](int t) { return tone(t, 0.05f); }, none,
      none, none, none },
    { "filter 1 stereo", [](int t) { return tone(t, 0.05f); }, [](int t) { return tone(t, 0.07f); }, none, none, none,
      none },
    { "both filters, direct on both sides", [](int t) { return tone(t, 0.05f); }, [](int t) { return tone(t, 0.05f); },
      [](int t) { return tone(t, 0.11f); }, [](int t) { return tone(t, 0.11f); }, [](int t) { return 0.1f * tone(t, 0.2f); },
      [](int t) { return -0.1f * tone(t, 0.2f); } },
    { "filter 2 only, a negative-zero direct", none, none, [](int t) { return tone(t, 0.03f); },
      [](int t) { return tone(t, 0.03f); }, [](int) { return -0.0f; }, [](int) { return -0.0f; } },
    { "filter 1 in bursts, filter 2 wakes late", [](int t) { return (t / 90) % 2 == 0 ? tone(t, 0.05f) : 0.0f; },
      [](int t) { return (t / 90) % 2 == 0 ? tone(t, 0.05f) : 0.0f; },
      [](int t) { return t > 700 ? tone(t, 0.09f) : 0.0f; }, [](int t) { return t > 700 ? tone(t, 0.09f) : 0.0f; },
      none, none },
    { "nothing at all", none, none, none, none, none, none },
    { "filter 2 sides one run, waking late", [](int t) { return tone(t, 0.05f); }, [](int t) { return tone(t, 0.06f); },
      [](int t) { return t > 400 ? tone(t, 0.09f) : 0.0f; }, [](int t) { return t > 400 ? tone(t, 0.09f) : 0.0f; },
      none, none, true },
};

struct Patch
{
    const char* name;
    std::function<void(SynthVoiceParameters&)> edit;
};

const Patch patches[] = {
    { "default", [](SynthVoiceParameters&) {} },
    { "half wet, filter 2 driven", [](SynthVoiceParameters& p) {
          p.filterPair12.mix = 0.5f;
          p.filterPair12.driveB = 4.0f;
          p.filterPair12.balance = 0.3f;
      } },
    { "stereo spread", [](SynthVoiceParameters& p) { p.filterPair12.stereoSpread = -0.4f; } },
    { "split routing, softer balance", [](SynthVoiceParameters& p) {
          p.filterPair12.routing = 3;
          p.filterPair12.balance = 0.8f;
      } },
    { "serial", [](SynthVoiceParameters& p) { p.filterPair12.routing = 1; } },
    { "strict serial, filter 2 first", [](SynthVoiceParameters& p) {
          p.filterPair12.routing = 2;
          p.filterPair12.strictSerial = true;
      } },
};

TEST(FilterRouterBlock, EqualsPerSampleRouter)
{
    // Run lengths across calls: silence holds engage, runs beyond one router block.
    const int lengths[] = { 1, 17, 256, 300, 0, 64, 200, 512, 5 };
    // 1355 samples; each buffer covers them all, so a run is addressed by its start offset alone.
    int total = 0;
    for (int n : lengths)
        total += n;
    for (const auto& patch : patches)
        for (const auto& source : sources)
        {
            SCOPED_TRACE(testing::Message() << patch.name << ", " << source.name);
            SynthVoiceParameters parameters;
            patch.edit(parameters);
            // Fresh voices for each pair, so nothing rings over from the case before.
            auto block = test::makeVoice(96000.0, QualityMode::normal, parameters);
            auto reference = test::makeVoice(96000.0, QualityMode::normal, parameters);
            std::vector<float> silence(static_cast<std::size_t>(total), 0.0f);
            std::vector<std::vector<float>> buffers;
            for (const auto* f : { &source.filter1Left, &source.filter1Right, &source.filter2Left,
                                   &source.filter2Right, &source.directLeft, &source.directRight })
            {
                // An entry is pushed even for a silent input, which keeps indices 0 to 5 in step
                // with the list above.
                std::vector<float> b(static_cast<std::size_t>(total), 0.0f);
                if (*f)
                    for (int t = 0; t < total; ++t)
                        b[static_cast<std::size_t>(t)] = (*f)(t);
                buffers.push_back(std::move(b));
            }
            // Silent inputs share one all-zero run, as the voice passes them.
            auto at = [&](std::size_t i, const std::function<float(int)>& f, int t) {
                // Makes the two filter 2 pointers equal, not just the samples behind them.
                if (i == 3 && source.filter2OneRun)
                    i = 2;
                return (f ? buffers[i].data() : silence.data()) + t;
            };
            int t = 0;
            for (int n : lengths)
            {
                const test::VoiceTestProbe::RouterInputs in { at(0, source.filter1Left, t),  at(1, source.filter1Right, t),
                                               at(2, source.filter2Left, t),  at(3, source.filter2Right, t),
                                               at(4, source.directLeft, t),   at(5, source.directRight, t) };
                // The extra element holds the guard value 9 and keeps the vectors non-empty for
                // the run of 0. The samples before it start at 9 as well, so a block call that
                // added to its outputs instead of overwriting them would fail.
                std::vector<float> outL(static_cast<std::size_t>(n) + 1, 9.0f), outR(outL.size(), 9.0f);
                test::probe(*block).processFilterRouterBlock(in, n, outL.data(), outR.data());
                for (int j = 0; j < n; ++j)
                {
                    float l = 0.0f, r = 0.0f;
                    test::probe(*reference).processFilterRouter(in.filter1Left[j], in.filter1Right[j], in.filter2Left[j],
                                                   in.filter2Right[j], in.directLeft[j], in.directRight[j], l, r);
                    const auto k = static_cast<std::size_t>(j);
                    ASSERT_TRUE(sameBits(outL[k], l) && sameBits(outR[k], r))
                        << "sample " << t + j << " of a run of " << n << ": " << outL[k] << " " << l << ", "
                        << outR[k] << " " << r;
                }
                EXPECT_EQ(outL[static_cast<std::size_t>(n)], 9.0f) << "wrote past the run";
                EXPECT_EQ(outR[static_cast<std::size_t>(n)], 9.0f) << "wrote past the run";
                t += n;
            }
            // The states left behind: per-sample stereo on both.
            for (int j = 0; j < 100; ++j)
            {
                // Left and right differ at both filters, so a side whose state was not kept up
                // while shared or skipped can show here. Both voices now take the same per-sample
                // path, which leaves their stored state as the source of a difference.
                const float x = tone(j, 0.04f);
                float a = 0.0f, b = 0.0f, l = 0.0f, r = 0.0f;
                test::probe(*block).processFilterRouter(x, -x, 0.5f * x, x, 0.0f, 0.0f, a, b);
                test::probe(*reference).processFilterRouter(x, -x, 0.5f * x, x, 0.0f, 0.0f, l, r);
                ASSERT_TRUE(sameBits(a, l) && sameBits(b, r)) << "tail sample " << j;
            }
        }
}
} // namespace
