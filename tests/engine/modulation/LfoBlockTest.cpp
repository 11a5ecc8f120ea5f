// LFO block entries: advanceUnobserved(n) and processBlock(out, n) leave the
// LFO exactly as n calls of advanceUnobservedSample() / processSample() do
// (member by member, deferred output included) and write the same bits, for
// every waveform, sync, delay and fade, S&H, one-shot, first-note wait,
// Lorenz, shift register, Zaded and slew, with changes between blocks (amount
// ramps, rate and phase modulation, retriggers) and block sizes 0, 1, odd and
// large.
#include "engine/modulation/Lfo.h"
#include "tests/support/AllocationGuard.h"

#include "tests/engine/modulation/BlockScript.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using tembra::LFO;
using tembra::LfoPolarity;
using tembra::LfoRetriggerMode;
using tembra::LfoWaveform;

namespace
{
// A named configuration of one LFO. prepared() runs setup after its own defaults and before
// reset(), so an entry may replace the 3 Hz rate or the note retrigger mode set there.
struct Setting
{
    std::string name;
    std::function<void(LFO&)> setup;
};

// Builds a new list at each call. The drawn-shape entry captures the curve by value, because the
// local curve is gone by the time setup runs.
std::vector<Setting> settings()
{
    tembra::BreakpointCurve curve {};
    curve.pointCount = 3;
    curve.pointX = { 0.0f, 0.3f, 1.0f };
    curve.pointY = { 0.0f, 1.0f, 0.2f };
    // Bends the first segment alone; the braces on the declaration left the other shape values at
    // zero.
    curve.pointShape[0] = 2.0f;
    return {
        { "sine", [](LFO& l) { l.setWaveform(LfoWaveform::sine); } },
        { "triangle", [](LFO& l) { l.setWaveform(LfoWaveform::triangle); } },
        { "saw up, fast", [](LFO& l) { l.setWaveform(LfoWaveform::sawUp); l.setRateHz(40.0f); } },
        { "square, skewed", [](LFO& l) { l.setWaveform(LfoWaveform::square); l.setSkew(0.4f); } },
        { "saw down, unipolar", [](LFO& l) { l.setWaveform(LfoWaveform::sawDown); l.setPolarity(LfoPolarity::unipolar); } },
        { "sample and hold", [](LFO& l) { l.setWaveform(LfoWaveform::random); l.setRateHz(90.0f / 4.0f); } },
        { "sample and hold, reference rate", [](LFO& l) { l.setWaveform(LfoWaveform::random); l.setReferenceRateHz(200.0f, true); } },
        { "tempo sync", [](LFO& l) { l.setTempoSync(true); l.setTempoBpm(173.0); l.setSyncQuarterNotes(0.0416667f); } },
        { "delay and fade", [](LFO& l) { l.setWaveform(LfoWaveform::triangle); l.setDelaySeconds(0.004f); l.setFadeInSeconds(0.003f); } },
        { "drawn shape", [curve](LFO& l) { l.setShape(curve); } },
        { "spectrum morph", [](LFO& l) { l.setSpectrumShape(true, 0.4f); } },
        { "one-shot", [](LFO& l) { l.setWaveform(LfoWaveform::sawUp); l.setRateHz(30.0f); l.setOneShot(true); } },
        { "one-shot S&H with delay", [](LFO& l) { l.setWaveform(LfoWaveform::random); l.setRateHz(35.0f); l.setOneShot(true); l.setDelaySeconds(0.001f); } },
        { "first note", [](LFO& l) { l.setRetriggerMode(LfoRetriggerMode::firstNote); } },
        { "Lorenz", [](LFO& l) { l.setLorenz(true); l.setRateHz(7.0f); } },
        { "shift register", [](LFO& l) { l.setShiftRegister(7, 0.4f, 1234u); l.setRateHz(25.0f); } },
        { "Zaded S&H end", [](LFO& l) { l.setZadedShape(2.7f, 99u); l.setRateHz(20.0f); } },
        { "Zaded triangle, delayed, one-shot", [](LFO& l) { l.setZadedShape(1.0f, 5u); l.setDelaySeconds(0.002f); l.setOneShot(true); l.setRateHz(40.0f); } },
        { "Zaded sine, delayed", [](LFO& l) { l.setZadedShape(0.3f, 5u); l.setDelaySeconds(0.003f); l.setRateHz(33.0f); } },
        { "shift register, delayed", [](LFO& l) { l.setShiftRegister(32, 1.0f, 42u); l.setDelaySeconds(0.001f); l.setRateHz(31.0f); } },
        { "slew", [](LFO& l) { l.setWaveform(LfoWaveform::square); l.setSlewSeconds(0.003f); l.setRateHz(15.0f); } },
        { "sine, unipolar, slewed, fading in", [](LFO& l) {
              l.setPolarity(LfoPolarity::unipolar);
              l.setSlewSeconds(0.0005f);
              l.setFadeInSeconds(0.2f);
              l.setRateHz(11.0f);
          } },
        { "S&H, signed amount, slewed", [](LFO& l) {
              l.setWaveform(LfoWaveform::random);
              l.setSignedAmount(-0.6f, true);
              l.setSlewSeconds(0.001f);
              l.setRateHz(37.0f);
          } },
    };
}

// A change of settings at sample position at of the script. The same apply function has to serve
// both LFOs of a comparison, so it must not keep state between calls.
struct Event
{
    int at;
    std::function<void(LFO&)> apply;
};

// Positions ascend and end at 3300, which leaves 16700 samples with steady settings. Phase
// modulation and skew are set and later returned to zero, so the script covers leaving these
// states as well as entering them.
const std::vector<Event> events {
    { 300, [](LFO& l) { l.setAmount(0.3f, false); } },              // amount ramp
    { 777, [](LFO& l) { l.setRateModulationOctaves(1.5f); } },      // new increment
    { 1500, [](LFO& l) { l.noteOn(true); } },                       // restart, ends the first-note wait
    { 2100, [](LFO& l) { l.setPhaseModulationCycles(0.35f); } },    // settles the deferred output
    { 2500, [](LFO& l) { l.setAmount(0.9f, false); l.setSkew(-0.2f); } },
    { 2900, [](LFO& l) { l.setPhaseModulationCycles(0.0f); l.setSkew(0.0f); l.setRateModulationOctaves(-0.5f); } },
    { 3300, [](LFO& l) { l.trigger(); } },
};

// About 0.42 s at 48 kHz. An unmodulated 3 Hz cycle takes 16000 samples, while the 40 Hz settings
// wrap every 1200, so the faster entries are the ones that cover many wraps.
constexpr int scriptLength = 20000;

// Size 1 reduces the block entry to single steps, the mixed list puts empty blocks next to odd and
// larger ones, and the last asks for the whole script at once. A pattern must not be empty, since
// the tests read pattern[0] for their trace label.
const std::vector<std::vector<int>> blockPatterns {
    { 1 }, { 7 }, { 16 }, { 0, 3, 1, 64, 5, 0, 200, 13 }, { scriptLength },
};

// Makes a ready LFO from one setting. Two calls with the same setting run the same setters in the
// same order, which is what lets the tests demand equal bits from the reference and the blocked
// object.
LFO prepared(const Setting& s)
{
    LFO l;
    l.prepare(48000.0);
    l.setRetriggerMode(LfoRetriggerMode::note);
    l.setRateHz(3.0f);
    s.setup(l);
    l.reset();
    return l;
}

using tembra::test::sameBits;
} // namespace

// The reference takes n single steps where the other LFO takes one call for n samples. The skipped
// samples return no values, so the outputs are compared by reading both LFOs afterwards.
TEST(LfoBlock, AdvanceUnobservedEqualsPerSampleAdvance)
{
    for (const auto& s : settings())
        for (const auto& pattern : blockPatterns)
        {
            SCOPED_TRACE(s.name + ", first block " + std::to_string(pattern[0]));
            LFO reference = prepared(s), blocked = prepared(s);
            // A few computed samples first, so that the amount glides.
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(sameBits(blocked.processSample(), reference.processSample()));
            tembra::test::runBlockScript(
                reference, blocked, events, pattern, scriptLength,
                [&](int, int n) {
                    for (int i = 0; i < n; ++i)
                        reference.advanceUnobservedSample();
                },
                [&](int, int n) { blocked.advanceUnobserved(n); });
            // A failed ASSERT inside a helper or lambda returns from that function alone. Without
            // this check the test would go on with LFOs that have already diverged.
            if (HasFatalFailure())
                return;
            // Reading again (with a slew that needs the last output) gives the same values.
            reference.setSlewSeconds(0.001f);
            blocked.setSlewSeconds(0.001f);
            for (int i = 0; i < 200; ++i)
                ASSERT_TRUE(sameBits(blocked.processSample(), reference.processSample())) << "read " << i;
        }
}

TEST(LfoBlock, ProcessBlockEqualsPerSampleProcessing)
{
    // Sized for the largest block in blockPatterns, the whole script. A longer pattern entry would
    // make processBlock() write past the end.
    std::vector<float> out(scriptLength);
    for (const auto& s : settings())
        for (const auto& pattern : blockPatterns)
        {
            SCOPED_TRACE(s.name + ", first block " + std::to_string(pattern[0]));
            LFO reference = prepared(s), blocked = prepared(s);
            // Unobserved samples first: the block settles their deferred output.
            for (int i = 0; i < 5; ++i)
            {
                reference.advanceUnobservedSample();
                blocked.advanceUnobservedSample();
            }
            // The reference callback is empty because the reference is stepped inside the second
            // one: the block is written first, then each of its values is compared with the next
            // single sample.
            tembra::test::runBlockScript(
                reference, blocked, events, pattern, scriptLength, [](int, int) {},
                [&](int position, int n) {
                    blocked.processBlock(out.data(), n);
                    for (int i = 0; i < n; ++i)
                    {
                        // Exactly one reference sample per block sample keeps both LFOs at the
                        // same position when the next event or block comes.
                        const float expected = reference.processSample();
                        ASSERT_TRUE(sameBits(out[static_cast<std::size_t>(i)], expected))
                            << "sample " << position + i << ": " << out[static_cast<std::size_t>(i)] << " vs " << expected;
                    }
                });
            if (HasFatalFailure())
                return;
        }
}

TEST(LfoBlock, ZeroAndNegativeSizesChangeNothing)
{
    // The temporary list lives until the end of this statement, long enough for prepared() to read
    // its first entry.
    LFO l = prepared(settings()[0]);
    // A full copy taken as the snapshot for the comparison at the end.
    const LFO before = l;
    l.advanceUnobserved(0);
    l.advanceUnobserved(-3);
    // The null buffer makes the rule strict: with a size of zero or less, processBlock() must
    // return without touching the output pointer.
    l.processBlock(nullptr, 0);
    l.processBlock(nullptr, -3);
    EXPECT_TRUE(l == before);
}

TEST(LfoBlock, DoesNotAllocate)
{
    auto all = settings();
    // Everything that may allocate, such as the names, the std::function objects and the growth of
    // this vector, is done before the guard is created, so that the count covers the block calls.
    std::vector<LFO> lfos;
    for (const auto& s : all)
        lfos.push_back(prepared(s));
    float out[16];
    tembra::test::AllocationGuard guard;
    // Each LFO runs 100 * (16 + 16) = 3200 samples. The longest delay is 4 ms, or 192 samples, and
    // a 40 Hz one-shot cycle takes 1200, so delays end and those one-shots finish while
    // allocations are counted.
    for (auto& l : lfos)
        for (int b = 0; b < 100; ++b)
        {
            l.advanceUnobserved(16);
            l.processBlock(out, 16);
        }
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST(LfoBlock, ShortPathFollowsEverySettingThatLeavesIt)
{
    // processSample() takes a short path for a plain waveform; every setting
    // that leaves it (and comes back) must give the output of the full
    // evaluation: for a bipolar LFO at amount 1 without fade or slew, the
    // register value, the attractor value or rawWaveformValue() before the call.
    auto expectedOutput = [](const LFO& l) {
        if (l.getShiftBits() > 0)
        {
            const int bits = l.getShiftBits();
            // The largest register value, which maps to +1. With 9 bits top is 511: a register of
            // 0 gives -1 and 511 gives 2 * 511 / 511 - 1 = 1.
            const double top = bits >= 32 ? 4294967295.0 : static_cast<double>((1ull << bits) - 1ull);
            // Computed in double and narrowed once at the end. The result is compared bit for bit,
            // so another order of operations or an earlier cast could fail the test.
            return static_cast<float>(2.0 * static_cast<double>(l.getShiftRegister()) / top - 1.0);
        }
        return l.rawWaveformValue();
    };
    tembra::BreakpointCurve curve {};
    curve.pointCount = 3;
    curve.pointX = { 0.0f, 0.6f, 1.0f };
    curve.pointY = { 1.0f, 0.0f, 0.5f };
    // A setting with the calls that switch it on and back off. attractor selects the Lorenz
    // formula for the expected value while the setting is on; the other entries use
    // expectedOutput.
    struct Toggle
    {
        const char* name;
        std::function<void(LFO&)> on, off;
        bool attractor;
    };
    const Toggle toggles[] = {
        { "skew", [](LFO& l) { l.setSkew(0.35f); }, [](LFO& l) { l.setSkew(0.0f); }, false },
        { "drawn shape", [curve](LFO& l) { l.setShape(curve); }, [](LFO& l) { l.setShape({}); }, false },
        { "spectrum morph", [](LFO& l) { l.setSpectrumShape(true, 0.5f); }, [](LFO& l) { l.setSpectrumShape(false, 0.0f); }, false },
        { "Zaded", [](LFO& l) { l.setZadedShape(1.4f, 3u); }, [](LFO& l) { l.setZadedShape(-1.0f, 0u); }, false },
        { "register", [](LFO& l) { l.setShiftRegister(9, 0.3f, 55u); }, [](LFO& l) { l.setShiftRegister(0, 0.3f, 55u); }, false },
        { "one-shot", [](LFO& l) { l.setOneShot(true); }, [](LFO& l) { l.setOneShot(false); }, false },
        { "phase modulation", [](LFO& l) { l.setPhaseModulationCycles(0.3f); }, [](LFO& l) { l.setPhaseModulationCycles(0.0f); }, false },
        { "attractor", [](LFO& l) { l.setLorenz(true); }, [](LFO& l) { l.setLorenz(false); }, true },
    };
    for (const auto& t : toggles)
        for (LfoWaveform w : { LfoWaveform::sine, LfoWaveform::random, LfoWaveform::sawDown })
        {
            SCOPED_TRACE(testing::Message() << t.name << ", waveform " << static_cast<int>(w));
            LFO l;
            l.prepare(48000.0);
            l.setRetriggerMode(LfoRetriggerMode::freeRunning);
            l.setWaveform(w);
            // One cycle takes 48000 / 37, about 1297 samples, so each part of 3000 samples passes
            // more than two cycles. Random redraws at the wrap and the end of a one-shot therefore
            // fall inside the parts.
            l.setRateHz(37.0f);
            l.reset();
            // Part 0 runs the plain waveform, part 1 with the setting on, part 2 with it off
            // again. There is no reset between the parts, so each switch meets a clock and random
            // state already in motion.
            for (int phaseOfTest = 0; phaseOfTest < 3; ++phaseOfTest)
            {
                if (phaseOfTest == 1)
                    t.on(l);
                if (phaseOfTest == 2)
                    t.off(l);
                const bool attractor = t.attractor && phaseOfTest == 1;
                for (int i = 0; i < 3000; ++i)
                {
                    // Must be computed before processSample(), which returns the value for the
                    // current state and then advances it.
                    const float expected = attractor ? static_cast<float>(std::clamp(
                                                           l.getAttractor().x * l.getLorenzOutputScale(), -1.0, 1.0))
                                                     : expectedOutput(l);
                    const double phaseBefore = l.getPhase();
                    // Read before the call as well: the sample that completes the cycle still
                    // moves the phase, and the hold applies from the following call.
                    const bool finished = l.isOneShotDone();
                    ASSERT_TRUE(sameBits(l.processSample(), expected)) << "part " << phaseOfTest << " sample " << i;
                    if (finished)
                    {
                        ASSERT_EQ(l.getPhase(), phaseBefore) << "a finished one-shot holds";
                    }
                }
                if (phaseOfTest == 1 && std::string(t.name) == "one-shot")
                {
                    EXPECT_TRUE(l.isOneShotDone()) << "a one-shot ends after its cycle";
                }
            }
        }
}
