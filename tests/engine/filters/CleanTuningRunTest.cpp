// A pair's block run that follows a run of kept tunings gives, bit for bit,
// what the same pair gives when it is retuned between block runs: the voice
// retunes its filters at every control block ahead of one run across them.
// Over settings (24 dB sections, the resonance contour, a settled bypass),
// drive styles, mono and stereo inputs, sides tuned alike, apart or parting
// from the fourth segment on, both
// block entries, and a run handed over in one call or in pieces. Below it,
// the state-variable filter's fed run with coefficient switches against runs
// set between the switches, in every mode and into states that decay past
// the normal range (where the optimistic run gives way to the flushed one).
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/StateVariableFilterRuns.h"
#include "tests/engine/filters/PairTailCheck.h"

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

// Each call makes a filter of its own by the same steps, so the four filters of a combination
// start alike and a bit difference later on comes from how they were retuned and run.
std::unique_ptr<CharacterFilter> makeFilter()
{
    auto f = std::make_unique<CharacterFilter>();
    f->prepare(96000.0, 48000.0);
    f->setModel(FilterModel::clean);
    f->setMode(FilterMode::lowPass);
    f->setCutoffAndResonance(2000.0f, 0.2f);
    return f;
}

struct Setting
{
    const char* name;
    std::function<void(CharacterFilter&)> apply;
    // False holds the resonance at 0.2, the value makeFilter sets, so the cutoff moves alone.
    bool resonanceMoves;
};

enum class Sides
{
    alike,
    apart,
    parting, // alike in the first three segments
};

// The tuning of segment s.
struct Tuning
{
    float left, right, resonance;
};

// Depends on its arguments alone, so the reference and the run under test, which ask at different
// times, get the same floats. For s = 3 with parting sides the left cutoff is 300 * 2^1.11, about
// 647, and the right one 1.26 times that, about 816; for s = 2 the two are equal.
Tuning tuningOf(int s, Sides sides, bool resonanceMoves)
{
    const float cutoff = 300.0f * std::exp2(0.37f * static_cast<float>(s));
    // Climbs from 0.1 to 0.87 over eight segments, then drops back: segment 8 has 0.1 again and
    // segment 9 has 0.21.
    const float resonance = resonanceMoves ? 0.1f + 0.11f * static_cast<float>(s % 8) : 0.2f;
    // Segment 3 starts at sample 37 in the test below, so a parting pair is tuned alike for 37
    // samples and apart from there on, in the middle of a call.
    const bool apart = sides == Sides::apart || (sides == Sides::parting && s >= 3);
    return { cutoff, apart ? cutoff * 1.26f : cutoff, resonance };
}

} // namespace

TEST(CleanTuningRun, EqualsRetunesBetweenBlockRuns)
{
    const Setting settings[] = {
        { "low-pass", [](CharacterFilter&) {}, false },
        { "band-pass, resonance moving", [](CharacterFilter& f) { f.setMode(FilterMode::bandPass); }, true },
        { "24 dB with the contour, resonance moving",
          [](CharacterFilter& f) {
              f.setSlope24(true);
              f.setResonanceCurve(true);
          },
          true },
        { "bypass",
          [](CharacterFilter& f) {
              f.setMode(FilterMode::bypass);
              f.reset(); // the fade starts settled
          },
          false },
    };
    struct Drive
    {
        float drive;
        DriveStyle style;
    };
    const Drive drives[] = { { 1.0f, DriveStyle::tanh }, { 3.0f, DriveStyle::tanh }, { 5.0f, DriveStyle::softClip } };
    // Segment ends over a run of 256 samples (the last segment runs to the end).
    const std::vector<int> ends { 5, 21, 37, 38, 53, 120, 120, 200, 230 }; // (one segment empty)
    constexpr int length = 256;
    struct Pieces
    {
        const char* name;
        std::vector<int> lengths;
    };
    // Both add up to 256. The cuts at 100 and 103 fall inside segment 5 (53 to 120), so calls have
    // to resume in mid-segment, the three-sample call meets no segment end, and the last one
    // passes over the empty segment.
    const Pieces handOvers[] = { { "one call", { 256 } }, { "pieces", { 100, 3, 153 } } };
    for (const auto& setting : settings)
        for (const auto& d : drives)
            for (bool mono : { true, false })
                for (Sides sides : { Sides::alike, Sides::apart, Sides::parting })
                    for (bool shared : { false, true })
                        for (const auto& handOver : handOvers)
                        {
                            SCOPED_TRACE(testing::Message() << setting.name << ", style " << static_cast<int>(d.style)
                                                            << " drive " << d.drive << (mono ? ", mono" : ", stereo")
                                                            << ", sides " << static_cast<int>(sides)
                                                            << (shared ? ", shared entry" : ", mixed entry") << ", "
                                                            << handOver.name);
                            auto runL = makeFilter(), runR = makeFilter(), refL = makeFilter(), refR = makeFilter();
                            for (auto* f : { runL.get(), runR.get(), refL.get(), refR.get() })
                                setting.apply(*f);
                            ASSERT_TRUE(CharacterFilter::pairRunsCleanBlocks(*runL, *runR));
                            std::vector<float> inL(length), inR(length);
                            for (int j = 0; j < length; ++j)
                            {
                                const auto i = static_cast<std::size_t>(j);
                                inL[i] = 0.7f * std::sin(0.043f * static_cast<float>(j)) + 0.2f;
                                inR[i] = mono ? inL[i] : 0.5f * std::sin(0.029f * static_cast<float>(j)) - 0.1f;
                            }
                            const auto segments = static_cast<int>(ends.size()) + 1;
                            auto retune = [&](CharacterFilter& l, CharacterFilter& r, int s) {
                                const Tuning t = tuningOf(s, sides, setting.resonanceMoves);
                                l.setCutoffAndResonance(t.left, t.resonance);
                                r.setCutoffAndResonance(t.right, t.resonance);
                            };
                            // Both pairs go through the same entry, so they differ only in how
                            // they are retuned. The inputs are shifted by from in here, while
                            // callers pass output pointers already shifted. The two entries need
                            // not agree with each other: the mixed one blends with 0.8, the shared
                            // one takes no mix.
                            auto blockRun = [&](CharacterFilter& l, CharacterFilter& r, int from, int n, float* outL,
                                                float* outR) {
                                const auto at = static_cast<std::size_t>(from);
                                if (!shared)
                                {
                                    CharacterFilter::processPairBlockMixed(l, r, inL.data() + at, inR.data() + at, outL,
                                                                           outR, n, d.drive, d.style, 0.8f);
                                    return;
                                }
                                // True means that the right output equals the left one and outR
                                // was not written, so the left is copied over; without that the
                                // comparison would read the right vector's initial zeros.
                                if (CharacterFilter::processPairBlockShared(l, r, inL.data() + at, inR.data() + at,
                                                                            outL, outR, n, d.drive, d.style))
                                    std::copy(outL, outL + n, outR);
                            };

                            // The reference: retuned at each segment's start, one block run per segment.
                            std::vector<float> expectL(length), expectR(length);
                            for (int s = 0, from = 0; s < segments; ++s)
                            {
                                retune(*refL, *refR, s);
                                // For s = 9 an index into ends would be one past its nine entries,
                                // so the last segment takes the full length.
                                const int to = s + 1 < segments ? ends[static_cast<std::size_t>(s)] : length;
                                blockRun(*refL, *refR, from, to - from, expectL.data() + from, expectR.data() + from);
                                from = to;
                            }

                            // Every retune first, each segment's tunings kept; then the runs across them.
                            std::vector<CleanTuning> tunings;
                            // No sample is processed in this loop. Each tuning has to be taken
                            // before the next retune replaces it. They land interleaved: left of
                            // segment s at 2s, right at 2s + 1.
                            for (int s = 0; s < segments; ++s)
                            {
                                retune(*runL, *runR, s);
                                tunings.push_back(runL->cleanTuning());
                                tunings.push_back(runR->cleanTuning());
                            }
                            // (Sides alike say so: lockstep then compares no tunings per stretch.)
                            const bool alike = sides == Sides::alike;
                            // The stride of 2 steps over the other side's entries: left reads 0,
                            // 2, 4 and so on, right starts one further and reads 1, 3, 5. The
                            // pointers are taken once tunings has stopped growing, as another
                            // push_back could move its storage and leave them dangling.
                            CleanTuningRun left { tunings.data(), 2, ends.data(), segments, 0, -1, alike };
                            CleanTuningRun right { tunings.data() + 1, 2, ends.data(), segments, 0, -1, alike };
                            // Both filters still hold segment 9's tuning from the loop above, so
                            // the outputs can match only if following the list begins with segment
                            // 0's. The filters get the address of a local, which has to live until
                            // the nullptr calls below.
                            runL->followTunings(&left);
                            runR->followTunings(&right);
                            std::vector<float> outL(length), outR(length);
                            int from = 0;
                            // The ends are not shifted between calls: they count from the first
                            // sample of the whole run, so the place reached has to carry over from
                            // one call to the next.
                            for (int n : handOver.lengths)
                            {
                                blockRun(*runL, *runR, from, n, outL.data() + from, outR.data() + from);
                                from += n;
                            }
                            runL->followTunings(nullptr);
                            runR->followTunings(nullptr);
                            // Entries 18 and 19 of 20 are the last segment's tunings. The
                            // reference holds the same ones from its last retune, so the tail
                            // check compares states under equal tunings.
                            runL->useCleanTuning(tunings[tunings.size() - 2]);
                            runR->useCleanTuning(tunings[tunings.size() - 1]);

                            for (std::size_t i = 0; i < outL.size(); ++i)
                            {
                                // Compared as bit patterns, because a float comparison would take
                                // -0.0 for 0.0 and would call two identical NaNs different.
                                ASSERT_EQ(std::bit_cast<std::uint32_t>(outL[i]), std::bit_cast<std::uint32_t>(expectL[i]))
                                    << "left sample " << i;
                                ASSERT_EQ(std::bit_cast<std::uint32_t>(outR[i]), std::bit_cast<std::uint32_t>(expectR[i]))
                                    << "right sample " << i;
                            }
                            ASSERT_TRUE(test::samePairTail(*runL, *runR, *refL, *refR, 100));
                        }
}

namespace
{
// Inputs handed over as a fed run asks for them.
struct CopyFeed
{
    // Borrowed, and indexed by the sample's place in the whole run, so it has to cover the full
    // length and outlive the run.
    const float* x;
    void operator()(float* in, int j) const noexcept { tail(in, j, 4); }
    void tail(float* in, int j, int count) const noexcept
    {
        for (int i = j; i < j + count; ++i)
            in[i] = x[i];
    }
};
} // namespace

TEST(CleanTuningRun, StateVariableSwitchesEqualRunsSetBetweenThem)
{
    const FilterMode modes[] = { FilterMode::lowPass,  FilterMode::highPass, FilterMode::bandPass,
                                 FilterMode::notch,    FilterMode::peak,     FilterMode::bypass };
    constexpr int length = 400;
    // A burst, silence, then the smallest normals: the states pass below the
    // normal range.
    std::vector<float> x(length);
    for (int j = 0; j < 90; ++j)
        x[static_cast<std::size_t>(j)] = 0.9f * std::sin(0.7f * static_cast<float>(j));
    // 1.5 times the smallest normal is itself normal, so these inputs are not sub-normal; smaller
    // values worked out from them in the filter can be.
    for (int j = 200; j < 260; ++j)
        x[static_cast<std::size_t>(j)] = (j % 2 == 0 ? 1.5f : -1.5f) * std::numeric_limits<float>::min();
    // Some switches fall on multiples of four (40, 64, 100, 300) and some between them. 17 and 18,
    // like 64 and 65, are one sample apart, which leaves stretches of a single sample. The one at
    // 300 comes after the tiny inputs.
    const std::vector<int> at { 3, 17, 18, 40, 64, 65, 100, 129, 300 };
    const float cutoffs[] = { 9000.0f, 15000.0f, 700.0f, 12000.0f, 20000.0f, 300.0f, 18000.0f, 5000.0f, 21000.0f, 16000.0f };
    for (FilterMode mode : modes)
        for (bool withCopy : { false, true })
        {
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << (withCopy ? ", copy" : ""));
            // The tuner processes no samples. It only turns cutoffs into coefficients, at the same
            // rate and in the same mode as the two filters that take them.
            StateVariableFilter tuner, run, reference;
            for (auto* f : { &tuner, &run, &reference })
            {
                f->prepare(48000.0);
                f->setMode(mode);
            }
            std::vector<StateVariableFilter::StepCoefficients> coefficients;
            for (float cutoff : cutoffs)
            {
                tuner.setCutoffAndQ(cutoff, 0.6f);
                coefficients.push_back(tuner.stepCoefficients());
            }
            // The first set goes in ahead of the run because the switches begin with the second:
            // from sample at[k] on, coefficients[k + 1] apply. Samples 0 to 2 thus run at 9000 and
            // sample 3 is the first at 15000.
            run.useStepCoefficients(coefficients[0]);
            const StateVariableFilter::StepSwitches switches { at.data(), coefficients.data() + 1,
                                                               static_cast<int>(at.size()) };
            std::vector<float> in(length), out(length), copy(length, -7.0f);
            StateVariableFilter::processFedBlock(run, CopyFeed { x.data() }, in.data(), out.data(), length,
                                                 withCopy ? copy.data() : nullptr, &switches);

            std::vector<float> expect(length);
            // Ten passes for nine switches: the last one, with s equal to at.size(), runs from
            // sample 300 to the end. One reference filter goes through them all, so its states
            // carry over.
            for (std::size_t s = 0, from = 0; s <= at.size(); ++s)
            {
                reference.useStepCoefficients(coefficients[s]);
                const std::size_t to = s < at.size() ? static_cast<std::size_t>(at[s]) : length;
                StateVariableFilter::processFlushedBlock(reference, x.data() + from, expect.data() + from,
                                                         static_cast<int>(to - from));
                from = to;
            }
            for (std::size_t i = 0; i < out.size(); ++i)
            {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(expect[i])) << "sample " << i;
                if (withCopy)
                {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(copy[i]), std::bit_cast<std::uint32_t>(expect[i])) << "copy " << i;
                }
            }
            EXPECT_TRUE(run.stepsLike(reference)) << "the run keeps the last switch's coefficients and the states";
        }
}
