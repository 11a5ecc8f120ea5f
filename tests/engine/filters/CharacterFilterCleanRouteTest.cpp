// The short clean-route step and the block entry give, bit for bit, what the
// full per-sample path gives: over a table of settings and of changes made
// while running (modes, slopes, the contour, every switch of model 0 on and
// off, other models, bypass, declick, resets, hostile inputs and drives), and
// for blocks of every awkward size with changes between blocks.
#include "engine/filters/CharacterFilter.h"
#include "tests/engine/filters/PairTailCheck.h"
#include "tests/support/AllocationGuard.h"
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

// Runs copies of one filter side by side, gives them the same settings and input at the same
// sample, and compares the bits of their output. The reference for processSample and processPair
// is processSampleFull, and processPairBlock is in turn measured against processPair. makeClean
// starts the copies alike, signal gives the same input for the same index, and the scenarios
// change settings while the filters run. A difference in hidden state may show in the output only
// later, so the runs go on after a change.
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

using tembra::test::sameBits;

// Long enough for a declick or a bypass fade to finish (about 9000 samples at
// 96 kHz), so the short step takes over again before a switch is undone.
constexpr int runLength = 12000;
constexpr int switchOn = 300;
// This is 10200 samples after the switch on, more than a fade takes, and it leaves 1500 samples to
// watch the way back.
constexpr int switchOff = 10500;

// A test signal with a few hostile samples: NaN, infinity, sub-normals, a burst.
float signal(int i, float scale)
{
    // The hostile values come twice: from 901 to 2039, while a fade begun at 300 still runs, and
    // from 10100 to 10439, after it has ended and just before the switch off.
    if (i == 901 || i == 10100)
        return nan;
    if (i == 1203 || i == 10200)
        return -inf;
    if ((i >= 1500 && i < 1510) || (i >= 10300 && i < 10310))
        return 1.0e-39f;
    const float burst = (i >= 2000 && i < 2040) || (i >= 10400 && i < 10440) ? 12.0f : 1.0f;
    // The result depends on nothing but the arguments, so any filter or channel can ask for the
    // same sample again. At scale 0.5 the signal stays within 0.45, and the burst within 5.4.
    return burst * scale * (0.7f * std::sin(0.021f * static_cast<float>(i)) + 0.2f * std::sin(0.37f * static_cast<float>(i)));
}

std::unique_ptr<CharacterFilter> makeClean(double rate = 96000.0)
{
    auto f = std::make_unique<CharacterFilter>();
    f->prepare(rate, 48000.0);
    f->setModel(FilterModel::clean);
    f->setMode(FilterMode::lowPass);
    // Wide open and without resonance; scenarios that want more from the filter set their own
    // cutoff.
    f->setCutoffAndResonance(18000.0f, 0.0f);
    return f;
}

using Change = std::function<void(CharacterFilter&, int)>;

// The change is called separately on each filter with the same index. It must depend on the index
// alone: a counter kept inside it would give the filters different settings.
struct Scenario
{
    const char* name;
    Change change; // called on both filters before every sample
};

// Switches a setting on at sample `on` and off again at `off`.
Change toggle(int on, int off, std::function<void(CharacterFilter&, bool)> set)
{
    // Copies set because the returned function outlives the argument. Between on and off nothing
    // is called, so the filter has to keep the setting by itself.
    return [on, off, set](CharacterFilter& f, int i) {
        if (i == on)
            set(f, true);
        if (i == off)
            set(f, false);
    };
}

std::vector<Scenario> scenarios()
{
    // The two differ only in the first value. The lambda below captures copies of both arrays,
    // since these locals are gone when the scenarios run.
    const float reverbOn[3] = { 1.0f, 30.0f, 0.5f };
    const float reverbOff[3] = { 0.0f, 30.0f, 0.5f };
    return {
        { "default", [](CharacterFilter&, int) {} },
        { "resonant cutoff sweep",
          [](CharacterFilter& f, int i) {
              // A new cutoff on each sample, from 300 up to 12260 Hz, with a jump back every 300
              // samples.
              f.setCutoffAndResonance(300.0f + 40.0f * static_cast<float>(i % 300), 0.9f);
          } },
        { "modes in turn",
          [](CharacterFilter& f, int i) {
              const FilterMode modes[] = { FilterMode::highPass, FilterMode::bandPass, FilterMode::notch,
                                           FilterMode::peak, FilterMode::lowPass };
              // Switches at 250, 2650, 5050, 7450 and 9850, with high-pass first and low-pass
              // last. The gaps are shorter than a fade, so a switch can arrive while the last one
              // is still fading.
              if (i % 2400 == 250)
                  f.setMode(modes[(i / 2400) % 5]);
          } },
        { "24 dB on and off", toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) { f.setSlope24(on); }) },
        { "24 dB high-pass with the contour",
          [](CharacterFilter& f, int i) {
              if (i == 0)
              {
                  f.setMode(FilterMode::highPass);
                  f.setSlope24(true);
                  f.setResonanceCurve(true);
              }
              // Resonance runs from 0 to 0.99 and drops back every 100 samples, so the contour
              // works on a value that keeps moving.
              f.setCutoffAndResonance(2000.0f, 0.01f * static_cast<float>(i % 100));
          } },
        { "bypass in and out",
          toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) { f.setMode(on ? FilterMode::bypass : FilterMode::lowPass); }) },
        { "vowel and comb modes",
          [](CharacterFilter& f, int i) {
              // The model stays clean throughout; only the mode visits vowel and comb, one
              // straight after the other, before it returns to a band-pass.
              if (i == switchOn)
                  f.setMode(FilterMode::vowelMorph);
              if (i == 3000)
                  f.setMode(FilterMode::combNegative);
              if (i == switchOff)
                  f.setMode(FilterMode::bandPass);
          } },
        { "ladder and back", toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) { f.setModel(on ? FilterModel::ladder : FilterModel::clean); }) },
        { "model above 20 and back",
          toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) { f.setModel(on ? static_cast<FilterModel>(23) : FilterModel::clean); }) },
        { "band notch and back",
          toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) {
              f.setModel(on ? FilterModel::bandNotch : FilterModel::clean);
              // Runs at both switches, so the filter goes back to the clean model at 900 Hz and
              // not at the 18 kHz it began with.
              f.setCutoffAndResonance(900.0f, 0.5f);
          }) },
        { "vector kernel", toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) { f.setVectorKernel(on ? 2 : 0); }) },
        { "steep split", toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) { f.setSteepSplit(on, 0.4f); }) },
        { "phase blend", toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) { f.setPhaseBlend(on); }) },
        { "tapped cascade", toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) { f.setTappedCascade(on); }) },
        { "spectrum biquad", toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) { f.setSpectrumBiquad(on, 1.0f); }) },
        { "resonant high-pass circuit",
          toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) {
              // The mode is set at both switches, so a plain high-pass is what remains after the
              // circuit goes off.
              f.setMode(FilterMode::highPass);
              f.setZadedHighpass(on);
          }) },
        // Switches of other models only declick the clean route.
        { "coupled loop switch", toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) { f.setCoupledLoop(on); }) },
        { "ladder circuit switch", toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) { f.setLadderCircuit(on); }) },
        { "graphic filter", toggle(switchOn, switchOff, [](CharacterFilter& f, bool on) { f.setGraphicEnabled(on); }) },
        { "reverb filter",
          toggle(switchOn, switchOff, [reverbOn, reverbOff](CharacterFilter& f, bool on) { f.setZadedReverb(on ? reverbOn : reverbOff); }) },
        { "reset and prepare while running",
          [](CharacterFilter& f, int i) {
              if (i == 700)
                  f.reset();
              // The rate halves in mid-run and no setter is called after it. Whatever prepare does
              // to the settings and the state, both paths must come out of it alike.
              if (i == 5000)
                  f.prepare(48000.0, 48000.0);
          } },
    };
}

struct DriveCase
{
    DriveStyle style;
    float drive;
};
// Beside the usual styles and drives there are a drive under 1, a drive of NaN, and a style made
// from the number 9 by a cast. Both paths must treat these alike.
const DriveCase driveCases[] = {
    { DriveStyle::tanh, 1.0f },      { DriveStyle::tanh, 6.0f },   { DriveStyle::asymmetric, 3.0f },
    { DriveStyle::softClip, 50.0f }, { DriveStyle::clean, 0.5f },  { DriveStyle::tanh, nan },
    { static_cast<DriveStyle>(9), 4.0f },
};
} // namespace

TEST(CharacterFilterCleanRoute, ShortStepEqualsTheFullPath)
{
    for (const auto& s : scenarios())
        for (const auto& d : driveCases)
        {
            SCOPED_TRACE(testing::Message() << s.name << ", style " << static_cast<int>(d.style) << " drive " << d.drive);
            auto quick = makeClean();
            auto full = makeClean();
            for (int i = 0; i < runLength; ++i)
            {
                s.change(*quick, i);
                s.change(*full, i);
                const float x = signal(i, 0.5f);
                const float a = quick->processSample(x, d.drive, d.style);
                const float b = full->processSampleFull(x, d.drive, d.style);
                // Bits and not values: == would call two identical NaNs different and would miss a
                // 0 that changed its sign.
                ASSERT_TRUE(sameBits(a, b)) << "sample " << i << ": " << a << " vs " << b;
            }
            EXPECT_TRUE(sameBits(quick->lastOutputValue(), full->lastOutputValue()));
        }
}

TEST(CharacterFilterCleanRoute, PairEqualsTheFullPathForMonoAndStereoInputs)
{
    for (const auto& s : scenarios())
        for (bool mono : { true, false })
        {
            SCOPED_TRACE(testing::Message() << s.name << (mono ? ", mono" : ", stereo"));
            auto pairL = makeClean(), pairR = makeClean(), fullL = makeClean(), fullR = makeClean();
            for (int i = 0; i < runLength; ++i)
            {
                for (auto* f : { pairL.get(), pairR.get(), fullL.get(), fullR.get() })
                    s.change(*f, i);
                const float xL = signal(i, 0.5f);
                // In stereo the right channel runs 13 samples ahead, so its NaN comes at 888 and
                // the left one's at 901: one side is hit while the other still gets good input.
                const float xR = mono ? xL : signal(i + 13, 0.4f);
                // The drive moves on each sample, from 1 to 1.49 in a cycle of 50, so a path that
                // held on to an old value would show.
                const float drive = 1.0f + 0.01f * static_cast<float>(i % 50);
                float l = 0.0f, r = 0.0f;
                CharacterFilter::processPair(*pairL, *pairR, xL, xR, drive, DriveStyle::tanh, l, r);
                ASSERT_TRUE(sameBits(l, fullL->processSampleFull(xL, drive, DriveStyle::tanh))) << i;
                ASSERT_TRUE(sameBits(r, fullR->processSampleFull(xR, drive, DriveStyle::tanh))) << i;
            }
        }
}

// Blocks against per-sample pairs; both sides then run a per-sample tail, so
// any difference left in the state shows as well.
TEST(CharacterFilterCleanRoute, BlockEqualsPerSamplePairs)
{
    // Covers empty and single-sample blocks, and sizes at and around 64 and 128. A change tied to
    // a block index needs a pattern that long: {1000} has block 0 alone, and block 6 exists in the
    // first pattern only.
    const std::vector<int> sizePatterns[] = {
        { 0, 1, 2, 3, 64, 65, 127, 1, 0, 300, 7 },
        { 1000 },
        { 5, 0, 333, 64, 64, 129 },
        { 100, 100, 100, 9500, 33, 1 }, // the declick of block 3 ends inside it
    };
    struct BlockChange
    {
        const char* name;
        std::function<void(CharacterFilter&, int)> beforeBlock; // block index
    };
    const BlockChange changes[] = {
        { "none", [](CharacterFilter&, int) {} },
        { "cutoff and resonance per block",
          [](CharacterFilter& f, int b) { f.setCutoffAndResonance(500.0f + 700.0f * static_cast<float>(b), 0.1f * static_cast<float>(b % 8)); } },
        { "mode switch mid-run (declick inside a block)",
          [](CharacterFilter& f, int b) {
              if (b == 3)
                  f.setMode(FilterMode::highPass);
          } },
        { "bypass and back",
          [](CharacterFilter& f, int b) {
              if (b == 2)
                  f.setMode(FilterMode::bypass);
              if (b == 6)
                  f.setMode(FilterMode::bandPass);
          } },
        { "24 dB bypassed with the contour, then back",
          [](CharacterFilter& f, int b) {
              // Bypass comes together with the steeper slope and the contour, so the 24 dB path
              // has to keep its state right unheard until block 4 brings it back.
              if (b == 1)
              {
                  f.setSlope24(true);
                  f.setResonanceCurve(true);
                  f.setMode(FilterMode::bypass);
              }
              if (b == 4)
                  f.setMode(FilterMode::lowPass);
          } },
        { "24 dB with the contour",
          [](CharacterFilter& f, int b) {
              if (b == 1)
              {
                  f.setSlope24(true);
                  f.setResonanceCurve(true);
                  f.setCutoffAndResonance(1500.0f, 0.7f);
              }
          } },
        { "ladder then clean",
          [](CharacterFilter& f, int b) {
              // Blocks 2 to 4 belong to another model, so the block entry has to match the
              // per-sample pairs there too, and again when the clean model returns at block 5.
              if (b == 2)
                  f.setModel(FilterModel::ladder);
              if (b == 5)
                  f.setModel(FilterModel::clean);
          } },
    };
    for (const auto& sizes : sizePatterns)
        for (const auto& c : changes)
            for (const auto& d : driveCases)
                for (bool mono : { true, false })
                {
                    SCOPED_TRACE(testing::Message() << c.name << ", blocks of " << sizes.size() << ", style "
                                                    << static_cast<int>(d.style) << " drive " << d.drive
                                                    << (mono ? ", mono" : ", stereo"));
                    auto blockL = makeClean(), blockR = makeClean(), refL = makeClean(), refR = makeClean();
                    // Counts samples across blocks, so the signal and its hostile samples do not
                    // restart with each block.
                    int t = 0;
                    for (std::size_t b = 0; b < sizes.size(); ++b)
                    {
                        for (auto* f : { blockL.get(), blockR.get(), refL.get(), refR.get() })
                            c.beforeBlock(*f, static_cast<int>(b));
                        const int n = sizes[b];
                        // One element more than the block: it keeps the vectors from being empty
                        // for a block of 0, and in the output it is where a write past the end
                        // would show.
                        std::vector<float> inL(static_cast<std::size_t>(n) + 1), inR(inL.size());
                        for (int j = 0; j < n; ++j, ++t)
                        {
                            inL[static_cast<std::size_t>(j)] = signal(t, 0.5f);
                            inR[static_cast<std::size_t>(j)] = mono ? signal(t, 0.5f) : signal(t + 7, 0.3f);
                        }
                        std::vector<float> outL(inL.size(), -5.0f), outR(inL.size(), -5.0f);
                        CharacterFilter::processPairBlock(*blockL, *blockR, inL.data(), inR.data(), outL.data(),
                                                          outR.data(), n, d.drive, d.style);
                        for (int j = 0; j < n; ++j)
                        {
                            const auto k = static_cast<std::size_t>(j);
                            float l = 0.0f, r = 0.0f;
                            CharacterFilter::processPair(*refL, *refR, inL[k], inR[k], d.drive, d.style, l, r);
                            ASSERT_TRUE(sameBits(outL[k], l)) << "block " << b << " sample " << j;
                            ASSERT_TRUE(sameBits(outR[k], r)) << "block " << b << " sample " << j;
                        }
                        EXPECT_EQ(outL[static_cast<std::size_t>(n)], -5.0f) << "wrote past the block";
                    }
                    EXPECT_TRUE(sameBits(blockL->lastOutputValue(), refL->lastOutputValue()));
                    EXPECT_TRUE(sameBits(blockR->lastOutputValue(), refR->lastOutputValue()));
                    ASSERT_TRUE(test::samePairTail(*blockL, *blockR, *refL, *refR, 200));
                }
}

TEST(CharacterFilterCleanRoute, BlockInPlaceAllocatesNothing)
{
    auto blockL = makeClean(), blockR = makeClean(), refL = makeClean(), refR = makeClean();
    std::vector<float> left(512), right(512), expectL(512), expectR(512);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] = signal(static_cast<int>(i), 0.6f);
        right[i] = signal(static_cast<int>(i) + 3, 0.6f);
        // The expected output is worked out first, because the block call below writes over its
        // own input.
        CharacterFilter::processPair(*refL, *refR, left[i], right[i], 3.0f, DriveStyle::asymmetric, expectL[i], expectR[i]);
    }
    {
        // The guard lives in its own scope around the one call; the vectors and filters above are
        // allocated before it starts to count.
        tembra::test::AllocationGuard guard;
        CharacterFilter::processPairBlock(*blockL, *blockR, left.data(), right.data(), left.data(), right.data(), 512,
                                          3.0f, DriveStyle::asymmetric);
        EXPECT_EQ(guard.allocations(), 0u);
    }
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_TRUE(sameBits(left[i], expectL[i])) << i;
        ASSERT_TRUE(sameBits(right[i], expectR[i])) << i;
    }
}

TEST(CharacterFilterCleanRoute, SettledBypassBlocksKeepTheFilterRunning)
{
    // Long enough in bypass for the fade to settle, in blocks; then back to a
    // live mode: the filter must have run on underneath exactly as per sample.
    for (bool slope24 : { false, true })
        for (const auto& d : driveCases)
        {
            SCOPED_TRACE(testing::Message() << "slope24 " << slope24 << ", style " << static_cast<int>(d.style));
            auto blockL = makeClean(), blockR = makeClean(), refL = makeClean(), refR = makeClean();
            for (auto* f : { blockL.get(), blockR.get(), refL.get(), refR.get() })
            {
                f->setSlope24(slope24);
                // 900 Hz with resonance gives the filter a longer memory than the open 18 kHz
                // setting, so a state that stood still in bypass would show more clearly.
                f->setCutoffAndResonance(900.0f, 0.6f);
            }
            int t = 0;
            // Takes t by reference, so the signal goes on over the three calls: 4, 100 and 20
            // blocks of 64 make 7936 samples, and the first NaN at 901 falls in the bypass part.
            auto run = [&](int blocks) {
                for (int b = 0; b < blocks; ++b)
                {
                    std::array<float, 64> inL {}, inR {}, outL {}, outR {};
                    for (int j = 0; j < 64; ++j, ++t)
                    {
                        inL[static_cast<std::size_t>(j)] = signal(t, 0.5f);
                        inR[static_cast<std::size_t>(j)] = signal(t + 3, 0.4f);
                    }
                    CharacterFilter::processPairBlock(*blockL, *blockR, inL.data(), inR.data(), outL.data(), outR.data(),
                                                      64, d.drive, d.style);
                    for (std::size_t j = 0; j < 64; ++j)
                    {
                        float l = 0.0f, r = 0.0f;
                        CharacterFilter::processPair(*refL, *refR, inL[j], inR[j], d.drive, d.style, l, r);
                        // t has already moved past the block, so t - 64 + j is the failing
                        // sample's index in the signal.
                        ASSERT_TRUE(sameBits(outL[j], l) && sameBits(outR[j], r)) << "sample " << t - 64 + static_cast<int>(j);
                    }
                }
            };
            run(4);
            for (auto* f : { blockL.get(), blockR.get(), refL.get(), refR.get() })
                f->setMode(FilterMode::bypass);
            run(100); // the fade settles within the first 40 blocks
            for (auto* f : { blockL.get(), blockR.get(), refL.get(), refR.get() })
                f->setMode(FilterMode::lowPass);
            run(20);
        }
}
