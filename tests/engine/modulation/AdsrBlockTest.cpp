// ADSR block entries: processBlock(out, n) and advanceUnobserved(n) leave the
// envelope exactly as n per-sample calls do (member by member) and write the
// same bits, over every stage and stage end, both curve laws, loop and AD
// modes, delay and hold, gate and parameter changes between blocks, and
// block sizes 0, 1, odd and large.
#include "engine/modulation/Adsr.h"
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

using tembra::ADSR;

namespace
{
// Short straight-line stages, so that block edges and stage ends meet often. At 48 kHz the decay
// takes 96 samples and the release 144.
ADSR::Parameters base()
{
    ADSR::Parameters p {};
    p.attackSeconds = 0.001f; // 48 samples at 48 kHz
    p.decaySeconds = 0.002f;
    p.sustainLevel = 0.5f;
    p.releaseSeconds = 0.003f;
    return p;
}

// A named parameter set; the name goes into the trace that identifies a failing combination.
struct Setting
{
    std::string name;
    ADSR::Parameters params;
};

// Builds the list of envelopes to compare. Within each scope the same p is edited further after it
// was copied into the list, so later entries inherit earlier changes: the falling-curves entry
// still has the decay curve of -0.4 set for the power law.
std::vector<Setting> settings()
{
    std::vector<Setting> s;
    s.push_back({ "linear", base() });
    {
        auto p = base();
        p.attackCurve = 0.6f;
        p.decayCurve = -0.4f;
        p.releaseCurve = 0.8f;
        s.push_back({ "power law", p });
        p.curveLaw = 1;
        s.push_back({ "exponential law", p });
        p.attackCurve = -0.9f;
        p.releaseCurve = -0.2f;
        s.push_back({ "exponential law, falling curves", p });
    }
    {
        auto p = base();
        // At 48 kHz the delay is 24 samples, while the hold works out at 33.6, so this setting
        // also has a stage length that is not a whole number of samples.
        p.delaySeconds = 0.0005f;
        p.holdSeconds = 0.0007f;
        p.decayCurve = 0.3f;
        s.push_back({ "delay and hold", p });
    }
    {
        auto p = base();
        p.loop = true;
        p.loopSpeed = 0.5f;
        p.attackCurve = 0.2f;
        s.push_back({ "loop, faster", p });
        // Still a looping envelope with the attack curve of 0.2; only the speed, delay and curve
        // law change.
        p.loopSpeed = -0.25f;
        p.delaySeconds = 0.0003f;
        p.curveLaw = 1;
        s.push_back({ "loop, slower, with delay", p });
    }
    {
        auto p = base();
        p.adMode = true;
        p.decayCurve = 0.5f;
        s.push_back({ "AD", p });
        p.loop = true;
        s.push_back({ "AD loop", p });
    }
    {
        auto p = base();
        // Stages without length must be passed through in the same way by both paths, also when
        // looping leads straight back to the start.
        p.attackSeconds = 0.0f;
        p.decaySeconds = 0.0f;
        p.releaseSeconds = 0.0f;
        s.push_back({ "zero times", p });
        p.adMode = true;
        p.loop = true;
        s.push_back({ "zero times, AD loop", p });
    }
    {
        auto p = base();
        // Puts a stage end on almost every sample, the hardest case for code that handles runs of
        // samples. Once the script changes the rate to 96 kHz, the same time covers two samples.
        const float oneSample = 1.0f / 48000.0f;
        p.attackSeconds = p.decaySeconds = p.releaseSeconds = p.holdSeconds = p.delaySeconds = oneSample;
        p.attackCurve = 0.5f;
        s.push_back({ "one-sample stages", p });
        p.loop = true;
        s.push_back({ "one-sample stages, loop", p });
    }
    {
        auto p = base();
        // The opposite extreme: the attack alone is 24000 samples at 48 kHz, so large blocks can
        // lie entirely inside one stage.
        p.attackSeconds = 0.5f;
        p.decaySeconds = 0.3f;
        p.releaseSeconds = 0.4f;
        p.attackCurve = 0.25f;
        p.releaseCurve = -0.6f;
        s.push_back({ "long stages", p });
    }
    return s;
}

// A change made at a sample position. It is applied to both envelopes, so blocks have to be cut
// there.
struct Event
{
    int at;
    std::function<void(ADSR&)> apply;
};

// Gate and parameter changes falling mid-stage, mid-sustain and mid-release.
std::vector<Event> script(const ADSR::Parameters& p)
{
    // Positions ascend. The lambdas that need the parameters hold a copy, because they are run
    // after this function has returned. Besides the gate, the script changes the sample rate at
    // 260, calls noteOn with true and with false, and at 1205 releases a note only five samples
    // after it began.
    return {
        { 0, [](ADSR& e) { e.noteOn(true); } },
        { 31, [p](ADSR& e) { // retime mid-attack with a new curve
              auto q = p;
              q.attackSeconds *= 1.5f;
              q.attackCurve = -0.3f;
              e.setParameters(q);
          } },
        { 180, [p](ADSR& e) { // new sustain level: glide
              // Starts again from the original parameters, so the attack changes made at sample 31
              // have to be repeated; otherwise this event would change the attack as well as the
              // sustain level.
              auto q = p;
              q.attackSeconds *= 1.5f;
              q.attackCurve = -0.3f;
              q.sustainLevel = 0.8f;
              e.setParameters(q);
          } },
        { 260, [](ADSR& e) { e.prepare(96000.0); } },
        { 400, [](ADSR& e) { e.noteOff(); } },
        { 470, [](ADSR& e) { e.noteOn(false); } },
        { 900, [](ADSR& e) { e.noteOff(); } },
        { 1200, [](ADSR& e) { e.noteOn(true); } },
        { 1205, [](ADSR& e) { e.noteOff(); } },
    };
}

// Leaves room for the slowest release: 0.4 s at 96 kHz is 38400 samples, which after the last
// note-off at 1205 ends well before 60000.
constexpr int scriptLength = 60000;

// Block sizes to cut the script into. The mixed pattern includes empty blocks, and the last one
// asks for the whole length at once, so that only the events divide it.
const std::vector<std::vector<int>> blockPatterns {
    { 1 }, { 7 }, { 16 }, { 0, 3, 1, 64, 5, 0, 200, 13 }, { 4096 }, { scriptLength },
};

using tembra::test::sameBits;

// Sets the sample rate before the parameters. Building both envelopes here ensures that they start
// from the same state.
ADSR prepared(const ADSR::Parameters& p)
{
    ADSR e;
    e.prepare(48000.0);
    e.setParameters(p);
    return e;
}

// Runs the script through `reference` sample by sample and through `blocked`
// in blocks cut by the pattern and by the events; `check` compares after each block.
void runScript(ADSR& reference, ADSR& blocked, const std::vector<Event>& events, const std::vector<int>& pattern,
               const std::function<void(int)>& stepReference, const std::function<void(int, int)>& stepBlocked,
               const std::function<void(int, int)>& check)
{
    // The check runs within the blocked step, so it depends on the reference having covered the
    // same samples before. It receives the start and size of the block just processed.
    tembra::test::runBlockScript(
        reference, blocked, events, pattern, scriptLength,
        [&](int position, int n) {
            for (int i = 0; i < n; ++i)
                stepReference(position + i);
        },
        [&](int position, int n) {
            stepBlocked(position, n);
            check(position, n);
        });
}
} // namespace

TEST(AdsrBlock, ProcessBlockEqualsPerSampleProcessing)
{
    // Both buffers span the whole script and are indexed by absolute position, so a reported
    // sample number can be compared directly with the event positions.
    std::vector<float> expected(scriptLength), actual(scriptLength);
    std::vector<char> activeAfter(scriptLength);
    for (const auto& s : settings())
        for (const auto& pattern : blockPatterns)
        {
            SCOPED_TRACE(s.name + ", first block " + std::to_string(pattern[0]));
            ADSR reference = prepared(s.params), blocked = prepared(s.params);
            int returned = 0;
            runScript(
                reference, blocked, script(s.params), pattern,
                [&](int i) {
                    expected[static_cast<std::size_t>(i)] = reference.processSample();
                    // Read after the sample was computed, because the block call counts the sample
                    // on which the envelope goes idle.
                    activeAfter[static_cast<std::size_t>(i)] = reference.isActive();
                },
                [&](int at, int n) { returned = blocked.processBlock(actual.data() + at, n); },
                [&](int at, int n) {
                    // Works out the expected return value: the number of samples up to and
                    // including the first one that leaves the envelope inactive, or n if it stays
                    // active. If the fourth sample of a block is the first to do so, the result is
                    // 4.
                    int untilIdle = n;
                    for (int i = at; i < at + n; ++i)
                    {
                        // Compares bits rather than values, so a result that differs only by
                        // rounding fails too.
                        ASSERT_TRUE(sameBits(actual[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)]))
                            << "sample " << i << ": " << actual[static_cast<std::size_t>(i)] << " vs "
                            << expected[static_cast<std::size_t>(i)];
                        if (untilIdle == n && !activeAfter[static_cast<std::size_t>(i)])
                            untilIdle = i - at + 1;
                    }
                    ASSERT_EQ(returned, untilIdle) << "block of " << n << " at " << at;
                });
            // An ASSERT inside a lambda only leaves that lambda. Without this check the remaining
            // patterns and settings would run on and bury the first failure.
            if (HasFatalFailure())
                return;
        }
}

TEST(AdsrBlock, AdvanceUnobservedEqualsPerSampleAdvance)
{
    for (const auto& s : settings())
        for (const auto& pattern : blockPatterns)
        {
            SCOPED_TRACE(s.name + ", first block " + std::to_string(pattern[0]));
            ADSR reference = prepared(s.params), blocked = prepared(s.params);
            runScript(
                reference, blocked, script(s.params), pattern, [&](int) { reference.advanceUnobservedSample(); },
                [&](int, int n) { blocked.advanceUnobserved(n); },
                [&](int at, int) {
                    // Unobserved blocks produce no output, so the level is what can be compared
                    // after each of them. The 50 computed samples after the script then bring out
                    // differences in state that the level alone does not show.
                    ASSERT_TRUE(sameBits(blocked.getCurrentLevel(), reference.getCurrentLevel())) << "sample " << at;
                });
            if (HasFatalFailure())
                return;
            // What follows a run of unobserved blocks is what follows a computed run.
            for (int i = 0; i < 50; ++i)
                ASSERT_TRUE(sameBits(blocked.processSample(), reference.processSample()));
        }
}

TEST(AdsrBlock, BlocksMixedWithPerSampleCallsAndNegativeSizes)
{
    // Blocks of every kind interleaved with single samples, on an envelope
    // that spends most of its time in the curved stages.
    auto p = base();
    p.attackCurve = 0.4f;
    p.decayCurve = -0.7f;
    p.releaseCurve = 0.2f;
    p.curveLaw = 1;
    // Looping keeps the envelope moving through attack and decay instead of settling in sustain,
    // where blocks would have little to compute.
    p.loop = true;
    ADSR reference = prepared(p), blocked = prepared(p);
    reference.noteOn(true);
    blocked.noteOn(true);
    float out[37];
    for (int round = 0; round < 200; ++round)
    {
        // Sizes run from 0 to 36, which the 37-element buffers can hold. As 37 and 4 share no
        // factor, sizes and kinds of call meet in every combination within 148 rounds.
        const int n = round % 37;
        float expected[37];
        switch (round % 4)
        {
            case 0:
                for (int i = 0; i < n; ++i)
                    expected[i] = reference.processSample();
                blocked.processBlock(out, n);
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(sameBits(out[i], expected[i])) << "round " << round << " sample " << i;
                break;
            case 1:
                for (int i = 0; i < n; ++i)
                    reference.advanceUnobservedSample();
                blocked.advanceUnobserved(n);
                break;
            case 2:
                ASSERT_TRUE(sameBits(blocked.processSample(), reference.processSample()));
                // Negative sizes count as empty: no state changes, nothing is written, and the
                // block call reports 0 samples.
                blocked.advanceUnobserved(-5); // nothing
                EXPECT_EQ(blocked.processBlock(out, -5), 0);
                break;
            default:
                reference.advanceUnobservedSample();
                blocked.advanceUnobservedSample();
                break;
        }
        // Compares the envelope objects themselves, not just the level, so a difference is caught
        // in the round that caused it.
        ASSERT_TRUE(reference == blocked) << "round " << round;
        // Leaves 49 rounds for the release and what follows it, again with both kinds of block and
        // single samples.
        if (round == 150)
        {
            reference.noteOff();
            blocked.noteOff();
        }
    }
}

TEST(AdsrBlock, SustainAndIdleBlocksFillAndDoNotAllocate)
{
    auto p = base();
    ADSR e = prepared(p);
    // Filled with -1, a value the envelope is not expected to write, so samples that the block
    // call leaves untouched show up below.
    std::vector<float> out(512, -1.0f);
    tembra::test::AllocationGuard guard;
    // An envelope that was never started still gets its 512 samples filled with zeros, although
    // the return value is 1. The result tells when it went idle, not how much was written.
    EXPECT_EQ(e.processBlock(out.data(), 512), 1); // idle after its first sample
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    e.noteOn(true);
    // 48 samples of attack, 96 of decay and 10 more cross two stage ends in one call.
    e.advanceUnobserved(48 + 96 + 10); // attack, decay, into sustain
    EXPECT_EQ(e.getStage(), ADSR::Stage::sustain);
    // In sustain the envelope stays active, so the full block size comes back.
    EXPECT_EQ(e.processBlock(out.data(), 512), 512);
    for (float v : out)
        ASSERT_EQ(v, 0.5f);
    e.noteOff();
    // The release lasts 144 samples; the remaining ones of this huge count fall in the idle state
    // and must leave it idle.
    e.advanceUnobserved(1 << 30); // far past the release
    EXPECT_FALSE(e.isActive());
    // The count covers note changes, filled blocks and unobserved advances, since the guard was
    // created before the first of them.
    EXPECT_EQ(guard.allocations(), 0u);
}
