// Oscillator block rendering: renderCleanWavetable and addCleanWavetable give
// exactly the samples and the state of the same number of processSample calls
// (settled and unsettled controls, parameter, pitch and position changes
// between blocks, declicks, phase modulation, odd and empty blocks), also for
// the classic engines, and the drift phase fast-forward equals stepping one
// sample at a time.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/sources/WideLanes.h"
#include "tests/support/AllocationGuard.h"
#include "tests/engine/oscillators/SampleSourceRecord.h"
#include "tests/engine/oscillators/WavetableRecord.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

using namespace tembra;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }
std::uint32_t bitsOf(float x) { return std::bit_cast<std::uint32_t>(x); }

// Runs body(name) with the lane kernels (the FM banks', the source
// architectures') limited to each lane width (eight where the processor has
// AVX-512, four with AVX2, one bank or copy at a time), then lifts the limit.
template <typename Body>
void atEveryLaneWidth(Body&& body)
{
    struct Lift
    {
        ~Lift() { limitLaneWidth(LaneWidth::eight); }
    } lift;
    const std::pair<LaneWidth, const char*> widths[] = {
        {LaneWidth::eight, "eight lanes"}, {LaneWidth::four, "four lanes"}, {LaneWidth::one, "one lane"}};
    for (const auto& [width, name] : widths)
    {
        limitLaneWidth(width);
        body(std::string(name));
    }
}

double steppedDriftPhase(double x, double increment, int steps)
{
    for (int k = 0; k < steps; ++k)
    {
        x += increment;
        if (x >= 1.0)
            x -= 1.0;
    }
    return x;
}

using test::wavetableRecord;

// Every piece of state the block path writes, compared bit for bit.
void expectSameState(const Oscillator& a, const Oscillator& b, const std::string& where)
{
    EXPECT_EQ(bitsOf(a.phase()), bitsOf(b.phase())) << where;
    EXPECT_EQ(a.phaseWrapped(), b.phaseWrapped()) << where;
    EXPECT_EQ(bitsOf(a.lastOutput), bitsOf(b.lastOutput)) << where;
    EXPECT_EQ(bitsOf(a.secondOutput), bitsOf(b.secondOutput)) << where;
    EXPECT_EQ(a.sourceChanged, b.sourceChanged) << where;
    EXPECT_EQ(bitsOf(a.declickOffset()), bitsOf(b.declickOffset())) << where;
    EXPECT_EQ(bitsOf(a.characterNow()), bitsOf(b.characterNow())) << where;
    EXPECT_EQ(bitsOf(a.driftNow()), bitsOf(b.driftNow())) << where;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bitsOf(a.detailNow(i)), bitsOf(b.detailNow(i))) << where << " detail " << i;
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(bitsOf(a.driftPhases()[i]), bitsOf(b.driftPhases()[i])) << where << " drift phase " << i;
    EXPECT_EQ(a.mipLevel(), b.mipLevel()) << where;
}

// One block of the reference: n processSample calls.
void renderReference(Oscillator& osc, float position, double phase, float* out, int n,
                     OscWarpMode warp = OscWarpMode::off, float amount = 0.0f)
{
    for (int i = 0; i < n; ++i)
        out[i] = osc.processSample(position, phase, warp, amount, 0.0f, OscWarpMode::off, 0.0f, false);
}

// The same block through the plain-table renderers themselves, the way
// processSample chose them before it had a steady shortcut: an independent
// reference for that shortcut.
void renderThroughRenderers(Oscillator& osc, float position, double phase, float* out, int n,
                            OscWarpMode warp = OscWarpMode::off, float amount = 0.0f)
{
    if (!std::isfinite(phase))
        phase = 0.0;
    const bool cleanWarp = warp == OscWarpMode::off || (warp != OscWarpMode::bendBipolar && !(amount > 1.0e-6f));
    for (int i = 0; i < n; ++i)
    {
        osc.secondOutput = 0.0f;
        const bool clean = cleanWarp && osc.driftNow() == 0.0f && osc.driftTarget() == 0.0f;
        out[i] = clean ? osc.processCleanWavetableSample(position, phase, warp, amount, 0.0f)
                       : osc.processWavetableSample(position, phase, warp, amount, 0.0f, OscWarpMode::off, 0.0f);
    }
}

// One block through renderSamples: bit for bit the reference samples
// (expected holds n + 1 values), nothing written past the block.
void expectRenderedBitForBit(Oscillator& osc, float position, double phase, OscWarpMode warp, float amount,
                             const std::vector<float>& expected, int n, const std::string& where)
{
    std::vector<float> out(expected.size(), -7.0f);
    osc.renderSamples(position, phase, warp, amount, out.data(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(bitsOf(out[static_cast<std::size_t>(i)]), bitsOf(expected[static_cast<std::size_t>(i)]))
            << where << " sample " << i;
    EXPECT_EQ(out.back(), -7.0f) << where << ": wrote past the block";
}

// One block through addSamples onto two buses already holding left and right
// (n + 1 values each): each gains exactly the reference sample times its
// gain, and the value past the block stays.
void expectAddedBitForBit(Oscillator& osc, float position, double phase, OscWarpMode warp, float amount,
                          std::vector<float> left, std::vector<float> right, float leftGain, float rightGain,
                          const std::vector<float>& expected, int n, const std::string& where)
{
    const std::vector<float> left0 = left, right0 = right;
    osc.addSamples(position, phase, warp, amount, left.data(), right.data(), leftGain, rightGain, n);
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        ASSERT_EQ(bitsOf(left[k]), bitsOf(left0[k] + expected[k] * leftGain)) << where << " sample " << i;
        ASSERT_EQ(bitsOf(right[k]), bitsOf(right0[k] + expected[k] * rightGain)) << where << " sample " << i;
    }
    EXPECT_EQ(bitsOf(left.back()), bitsOf(left0.back())) << where << ": wrote past the block";
    EXPECT_EQ(bitsOf(right.back()), bitsOf(right0.back())) << where << ": wrote past the block";
}

// A block of the source-engine tests: its size and inputs, and what changes
// before it (0 none, 1 controls, 2 drift on, 3 drift off, 4 pitch, 5 declick,
// 6 shape, 7 note, 8 release).
struct EngineStep
{
    int size;
    float position;
    double phase;
    OscWarpMode warp;
    float amount;
    int change;
};

// Applies the changes that act on the oscillator itself; false for those that
// change the record (1 and 6), which the caller applies.
bool applyOscillatorChange(Oscillator& osc, int change)
{
    switch (change)
    {
        case 2: osc.setSourceOffsets(0.1f, 7.0f); return true;
        case 3: osc.setSourceOffsets(0.1f, 0.0f); return true;
        case 4: osc.setFrequency(osc.frequency() * 4.7 + 3.0); return true;
        case 5: osc.sourceChanged = true; return true;
        case 7: osc.sourceNoteOn(true); return true;
        case 8: osc.sourceNoteOff(); return true;
        default: return change != 1 && change != 6;
    }
}

// Applies a step's change: on the oscillator, or to the record (1: character,
// detail 1 and one more detail flipped around a value; 6: the next shape).
void applyStepChange(Oscillator& osc, OscillatorSourceParameters& p, int change, const Fm4Parameters& fm,
                     float OscillatorSourceParameters::*detail, float flipAround)
{
    if (applyOscillatorChange(osc, change))
        return;
    if (change == 1)
    {
        p.character = 0.8f - p.character;
        p.detail1 = 0.6f;
        p.*detail = flipAround - p.*detail;
    }
    else
        p.sourceShape = (p.sourceShape + 1) % 4;
    osc.setSourceParameters(p, fm);
}

// Both oscillators of a comparison started alike on one record.
void startPair(Oscillator& reference, Oscillator& blocked, const OscillatorSourceParameters& p,
               const Fm4Parameters& fm, double hz, std::uint32_t identity, bool expression)
{
    for (Oscillator* osc : {&reference, &blocked})
    {
        osc->prepare(48000.0, &WavetableBank::factory(), 48000.0);
        osc->setSourceParameters(p, fm);
        osc->setFrequency(hz);
        osc->setDriftIdentity(identity);
        osc->reset(0.3);
        if (expression)
            osc->setNoteExpression(0.8f, false, 54);
        osc->sourceNoteOn(true);
    }
}

// One block: processSample on the reference, renderSamples (variant 0) or
// addSamples onto two buses (variant 1) on the other; output and state equal
// bit for bit.
void expectStepBitForBit(Oscillator& reference, Oscillator& blocked, const EngineStep& s, int variant,
                         const std::string& where)
{
    std::vector<float> expected(static_cast<std::size_t>(s.size) + 1, 0.0f);
    renderReference(reference, s.position, s.phase, expected.data(), s.size, s.warp, s.amount);
    if (variant == 0)
        ASSERT_NO_FATAL_FAILURE(
            expectRenderedBitForBit(blocked, s.position, s.phase, s.warp, s.amount, expected, s.size, where));
    else
        ASSERT_NO_FATAL_FAILURE(expectAddedBitForBit(
            blocked, s.position, s.phase, s.warp, s.amount, std::vector<float>(expected.size(), 0.125f),
            std::vector<float>(expected.size(), -0.5f), 0.6f, 0.45f, expected, s.size, where));
    expectSameState(reference, blocked, where);
    EXPECT_EQ(bitsOf(reference.positionNow()), bitsOf(blocked.positionNow())) << where;
    EXPECT_EQ(bitsOf(reference.subPhase()), bitsOf(blocked.subPhase())) << where;
    EXPECT_EQ(bitsOf(reference.partnerPhase()), bitsOf(blocked.partnerPhase())) << where;
    EXPECT_EQ(bitsOf(reference.slideStartFrequency()), bitsOf(blocked.slideStartFrequency())) << where;
}

// Something changed between two blocks, applied to both oscillators alike.
enum class Change
{
    none,
    character,     // unsettled controls: the block falls back sample by sample
    neutral,       // back to the plain record
    pitch,         // new frequency and mip level
    declick,       // the voice flags a source change
    driftOffset,   // drift on: not the clean renderer
    noDrift,
    detailOne,     // detail 1 shapes the phase
    noteOn,
    resetPhase,    // a start phase of exactly 1 after wrapping
    identity,      // new drift identity: new phases and rates for two drift phases
    clear,         // the source is cleared (default drift phases)
    prepare,       // a new rate: new drift rates
    drifting,      // a record with drift, snapped by a note: the drifting renderer
};

struct Block
{
    int size;
    float position;
    double phase;
    Change change;
    OscWarpMode warp = OscWarpMode::off;
    float amount = 0.0f;
};

struct Setting
{
    const char* name;
    double rate;
    double hz;
    std::uint32_t identity;
    double startPhase;
};
} // namespace

// --- drift phase fast-forward ---------------------------------------------------

TEST(OscillatorBlock, DriftPhaseFastForwardEqualsSteppingEverySample)
{
    struct Case { double x; double increment; int steps; };
    const double tieUnit = std::ldexp(1.0, -53); // ulp of [0.5, 1)
    const Case cases[] = {
        {0.0, 0.137 / 48000.0, 0},
        {0.0, 0.137 / 48000.0, 1},
        {0.0, 0.137 / 48000.0, 100000},          // many binades up from zero, then a wrap
        {1.0, 0.100147 / 96000.0, 5000},          // a start of exactly 1 wraps first
        {0.999999, 0.36 / 44100.0, 7777},         // wraps at once
        {0.4999999999, 0.2 / 192000.0, 4096},     // crosses into [0.5, 1)
        {1.0e-300, 0.3 / 48000.0, 300},           // tiny start
        {0.75, 3.5 * tieUnit, 100000},            // every sum a tie, mantissa even
        {0.75 + tieUnit, 3.5 * tieUnit, 100000},  // ... mantissa odd first
        {0.75, 4.5 * tieUnit, 100000},            // even quotient
        {0.6, 0.5 * tieUnit, 1000},               // a half ulp: stays or moves once
        {0.6 + tieUnit, 0.5 * tieUnit, 1000},
        {0.6, 0.25 * tieUnit, 1000},              // below half an ulp: never moves
        {0.3, 0.49, 1000},                        // large increments wrap often
        {0.3, 0.0, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitsOf(advanceDriftPhase(c.x, c.increment, c.steps)), bitsOf(steppedDriftPhase(c.x, c.increment, c.steps)))
            << c.x << " + " << c.increment << " x " << c.steps;

    // Random starts, rates and lengths, including increments made of half
    // ulps of some binade.
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int t = 0; t < 3000; ++t)
    {
        double x = unit(random);
        if (t % 4 == 1)
            x = std::ldexp(x, -static_cast<int>(random() % 40));
        if (t % 4 == 2)
            x = 1.0 - std::ldexp(x, -static_cast<int>(random() % 40));
        double increment = (0.1 + 0.4 * unit(random)) / (1.0 + 768000.0 * unit(random));
        if (t % 3 == 1)
            increment = std::ldexp(static_cast<double>(random() % 64) + 0.5, -53 - static_cast<int>(random() % 4));
        const int steps = static_cast<int>(random() % (t % 2 ? 40 : 5000));
        ASSERT_EQ(bitsOf(advanceDriftPhase(x, increment, steps)), bitsOf(steppedDriftPhase(x, increment, steps)))
            << x << " + " << increment << " x " << steps;
    }
}

// --- block rendering ------------------------------------------------------------

TEST(OscillatorBlock, BlocksEqualSampleBySampleRenderingBitForBit)
{
    const Setting settings[] = {
        {"220 Hz at 48 kHz", 48000.0, 220.0, 1u, 0.0},
        {"0.5 Hz at 96 kHz", 96000.0, 0.5, 2u, 0.9},
        {"0 Hz", 48000.0, 0.0, 3u, 0.25},
        {"3 kHz at 192 kHz", 192000.0, 3000.0, 4u, 0.5},
        {"near Nyquist", 48000.0, 23000.0, 5u, 0.1},
        {"above the rate", 44100.0, 60000.0, 6u, 0.7},
        {"start phase 1", 48000.0, 440.0, 7u, -1.0e-300},
    };
    // Positions: between frames, on frame boundaries, the last frame,
    // out of range and NaN; phase inputs with and without wrapping.
    // Warps: off, at amounts that leave the phase alone (the fast loop) and
    // at amounts that bend it (sample by sample).
    const std::vector<Block> blocks = {
        {0, 0.37f, 0.0, Change::none},         {1, 0.37f, 0.0, Change::none},
        {7, 0.37f, 0.0, Change::none},         {64, 0.37f, 0.0, Change::none, OscWarpMode::bendUp, 0.0f},
        {33, 1.0f / 3.0f, 0.0, Change::none},  {129, 2.0f / 3.0f, 0.25, Change::none},
        {17, 1.0f, -0.6, Change::pitch},       {64, 1.0f, 1.7, Change::none, OscWarpMode::asym, 1.0e-6f},
        {5, -3.0f, 0.0, Change::declick},      {300, 0.5f, 0.0, Change::none, OscWarpMode::bendUp, 0.5f},
        {64, kNaN, std::nan(""), Change::character}, {1000, 0.1f, 0.0, Change::none, OscWarpMode::fold, 1.0e-7f},
        {64, 0.1f, 0.0, Change::neutral},      {3000, 0.2f, 0.0, Change::none, OscWarpMode::bendBipolar, 0.0f},
        {31, 0.2f, 0.0, Change::driftOffset},  {64, 0.2f, 0.0, Change::noDrift, OscWarpMode::cycleSync, 2.0e-6f},
        {2000, 0.9f, 0.0, Change::none},       {63, 0.9f, 0.0, Change::detailOne},
        {64, 0.9f, 0.0, Change::neutral},      {4000, 0.0f, 0.0, Change::noteOn},
        {1, 0.0f, 0.0, Change::resetPhase},    {99, 0.0f, 0.0, Change::declick},
        {257, 0.6f, 0.0, Change::pitch},       {5000, 0.6f, 0.0, Change::identity},
        {70, 0.6f, 0.0, Change::driftOffset},  {64, 0.6f, 0.0, Change::noDrift},
        {4100, 0.6f, 0.0, Change::clear},      {900, 0.6f, 0.0, Change::prepare},
        {300, 0.6f, 0.0, Change::driftOffset},  {12000, 0.6f, 0.0, Change::none},
        {64, 0.6f, 0.0, Change::none},         {0, 0.6f, 0.0, Change::drifting},
        {1, 0.6f, 0.0, Change::none},          {1, 0.6f, 0.0, Change::none},
        {77, 0.25f, 0.3, Change::none, OscWarpMode::bendDown, 1.0e-6f},
        {64, 0.25f, 0.0, Change::none, OscWarpMode::selfPhaseDistortion, 1.0e-7f},
        {500, 0.25f, 0.0, Change::declick},    {31, 0.25f, 0.0, Change::pitch},
        {600, 0.25f, 0.0, Change::resetPhase}, {9, 0.25f, -2.5, Change::none},
    };
    const auto apply = [](Oscillator& osc, Change change, const Setting& s) {
        OscillatorSourceParameters p = wavetableRecord();
        switch (change)
        {
            case Change::none: break;
            case Change::character: p.character = 0.7f; p.detail2 = 0.3f; osc.setSourceParameters(p, {}); break;
            case Change::neutral: osc.setSourceParameters(p, {}); break;
            case Change::pitch: osc.setFrequency(osc.frequency() * 3.1 + 1.0); break;
            case Change::declick: osc.sourceChanged = true; break;
            case Change::driftOffset: osc.setSourceOffsets(0.0f, 4.0f); break;
            case Change::noDrift: osc.setSourceOffsets(0.0f, 0.0f); break;
            case Change::detailOne: p.detail1 = 0.4f; osc.setSourceParameters(p, {}); break;
            case Change::noteOn: osc.sourceNoteOn(true); break;
            case Change::resetPhase: osc.reset(s.startPhase); break;
            case Change::identity: osc.setDriftIdentity(s.identity * 7919u + 3u); break;
            case Change::clear: osc.clearSource(); break;
            case Change::prepare: osc.prepare(s.rate * 2.0, &WavetableBank::factory(), 48000.0); break;
            case Change::drifting:
                p.drift = 5.0f;
                osc.setSourceOffsets(0.0f, 0.0f);
                osc.setSourceParameters(p, {});
                osc.sourceNoteOn(true);
                break;
        }
    };

    for (const Setting& s : settings)
        for (int variant = 0; variant < 3; ++variant) // 0: render, 1: add to two buses, 2: one bus twice
        {
            Oscillator reference;
            Oscillator blocked;
            Oscillator direct;
            for (Oscillator* osc : {&reference, &blocked, &direct})
            {
                osc->prepare(s.rate, &WavetableBank::factory(), 48000.0);
                osc->setSourceParameters(wavetableRecord(), {});
                osc->setFrequency(s.hz);
                osc->setDriftIdentity(s.identity);
                osc->reset(s.startPhase);
                osc->sourceNoteOn(true);
            }
            bool steadySeen = false;
            for (std::size_t b = 0; b < blocks.size(); ++b)
            {
                const Block& block = blocks[b];
                apply(reference, block.change, s);
                apply(blocked, block.change, s);
                apply(direct, block.change, s);
                steadySeen = steadySeen || blocked.cleanSteady();
                std::vector<float> expected(static_cast<std::size_t>(block.size) + 1, 0.0f);
                renderReference(reference, block.position, block.phase, expected.data(), block.size, block.warp,
                                block.amount);
                const std::string where =
                    std::string(s.name) + " variant " + std::to_string(variant) + " block " + std::to_string(b);
                std::vector<float> plain(expected.size(), 0.0f);
                renderThroughRenderers(direct, block.position, block.phase, plain.data(), block.size, block.warp,
                                       block.amount);
                for (int i = 0; i < block.size; ++i)
                    ASSERT_EQ(bitsOf(plain[static_cast<std::size_t>(i)]), bitsOf(expected[static_cast<std::size_t>(i)]))
                        << where << " sample " << i << " (renderers)";
                expectSameState(reference, direct, where + " (renderers)");
                if (variant == 0)
                {
                    ASSERT_NO_FATAL_FAILURE(expectRenderedBitForBit(blocked, block.position, block.phase, block.warp,
                                                                    block.amount, expected, block.size, where));
                }
                else if (variant == 1)
                {
                    // Buses already holding other copies; unequal gains.
                    std::vector<float> left(expected.size()), right(expected.size());
                    for (std::size_t i = 0; i < left.size(); ++i)
                    {
                        left[i] = 0.01f * static_cast<float>(i);
                        right[i] = -0.02f * static_cast<float>(i);
                    }
                    ASSERT_NO_FATAL_FAILURE(expectAddedBitForBit(blocked, block.position, block.phase, block.warp,
                                                                 block.amount, left, right, 0.8f, 0.35f, expected,
                                                                 block.size, where));
                }
                else
                {
                    // Both gains into one bus, as a mono sum would; the warp-off
                    // shorthand when the block has no warp.
                    std::vector<float> bus(expected.size(), 0.25f);
                    if (block.warp == OscWarpMode::off)
                        blocked.addCleanWavetable(block.position, block.phase, bus.data(), bus.data(), 0.5f, -0.75f,
                                                  block.size);
                    else
                        blocked.addSamples(block.position, block.phase, block.warp, block.amount, bus.data(), bus.data(),
                                           0.5f, -0.75f, block.size);
                    for (int i = 0; i < block.size; ++i)
                    {
                        const auto k = static_cast<std::size_t>(i);
                        float want = 0.25f;
                        want += expected[k] * 0.5f;
                        want += expected[k] * -0.75f;
                        ASSERT_EQ(bitsOf(bus[k]), bitsOf(want)) << where << " sample " << i;
                    }
                }
                expectSameState(reference, blocked, where);
            }
            // The fast loop itself was exercised, not only the fallback.
            EXPECT_TRUE(steadySeen) << s.name;
        }
}

TEST(OscillatorBlock, OtherSourcesRenderSampleBySampleUnchanged)
{
    // Sources the fast loop does not take: a classic engine, the output tap,
    // frame selection, no bank.
    struct Case { const char* name; int engine; bool outputTap; bool frameSelection; bool bank; };
    const Case cases[] = {
        {"Vintage", 1, false, false, true},
        {"output tap", 0, true, false, true},
        {"frame selection", 0, false, true, true},
        {"no bank", 0, false, false, false},
    };
    for (const Case& c : cases)
    {
        Oscillator reference;
        Oscillator blocked;
        OscillatorSourceParameters p = wavetableRecord();
        p.engine = c.engine;
        p.outputTap = c.outputTap;
        p.frameSelection = c.frameSelection;
        for (Oscillator* osc : {&reference, &blocked})
        {
            osc->prepare(48000.0, c.bank ? &WavetableBank::factory() : nullptr, 48000.0);
            osc->setSourceParameters(p, {});
            osc->setFrequency(330.0);
            osc->reset(0.2);
            osc->sourceNoteOn(true);
        }
        std::vector<float> expected(301), out(301);
        for (int block : {1, 300, 7})
        {
            // The last block bends the phase.
            const OscWarpMode warp = block == 7 ? OscWarpMode::bendDown : OscWarpMode::off;
            renderReference(reference, 0.45f, 0.1, expected.data(), block, warp, 0.6f);
            blocked.renderSamples(0.45f, 0.1, warp, 0.6f, out.data(), block);
            for (int i = 0; i < block; ++i)
                ASSERT_EQ(bitsOf(out[static_cast<std::size_t>(i)]), bitsOf(expected[static_cast<std::size_t>(i)]))
                    << c.name << " sample " << i;
            expectSameState(reference, blocked, c.name);
        }
        EXPECT_FALSE(blocked.cleanSteady()) << c.name;
    }
}

TEST(OscillatorBlock, SteadyStateFollowsTheControls)
{
    Oscillator osc;
    osc.prepare(48000.0, &WavetableBank::factory(), 48000.0);
    osc.setSourceParameters(wavetableRecord(), {});
    osc.setFrequency(440.0);
    osc.sourceNoteOn(true);
    EXPECT_FALSE(osc.cleanSteady()); // nothing rendered yet
    std::vector<float> out(64);
    osc.renderCleanWavetable(0.2f, 0.0, out.data(), 1);
    EXPECT_TRUE(osc.cleanSteady());

    OscillatorSourceParameters p = wavetableRecord();
    p.character = 0.5f;
    osc.setSourceParameters(p, {});
    EXPECT_FALSE(osc.cleanSteady());
    osc.renderCleanWavetable(0.2f, 0.0, out.data(), 64);
    EXPECT_FALSE(osc.cleanSteady()); // still gliding to the new character
    osc.sourceNoteOn(true);          // snaps the controls: settled after one sample, but not neutral
    osc.renderCleanWavetable(0.2f, 0.0, out.data(), 1);
    EXPECT_FALSE(osc.cleanSteady());

    osc.setSourceParameters(wavetableRecord(), {});
    osc.sourceNoteOn(true);
    osc.renderCleanWavetable(0.2f, 0.0, out.data(), 1);
    EXPECT_TRUE(osc.cleanSteady());
    osc.setSourceOffsets(0.0f, 0.0f); // the voice repeats unchanged offsets every control block
    osc.setSourceParameters(wavetableRecord(), {});
    EXPECT_TRUE(osc.cleanSteady());
    osc.setSourceOffsets(0.0f, 1.0f); // drift
    EXPECT_FALSE(osc.cleanSteady());
}

TEST(OscillatorBlock, BlocksDoNotAllocate)
{
    Oscillator osc;
    osc.prepare(96000.0, &WavetableBank::factory(), 48000.0);
    osc.setSourceParameters(wavetableRecord(), {});
    osc.setFrequency(110.0);
    osc.sourceNoteOn(true);
    std::vector<float> left(256, 0.0f), right(256, 0.0f);
    test::AllocationGuard guard;
    for (int b = 0; b < 50; ++b)
    {
        osc.renderCleanWavetable(0.3f, 0.0, left.data(), 256);
        osc.addCleanWavetable(0.3f, 0.1, left.data(), right.data(), 0.5f, 0.5f, 256);
    }
    EXPECT_EQ(guard.allocations(), 0u);
    for (float y : left)
        ASSERT_TRUE(std::isfinite(y));
}

TEST(OscillatorBlock, ANewBankAtAHeldPositionReadsTheNewBank)
{
    std::vector<std::vector<float>> frames(2, std::vector<float>(64, 0.0f));
    for (std::size_t i = 0; i < 64; ++i)
    {
        frames[0][i] = i < 32 ? 1.0f : -1.0f;
        frames[1][i] = static_cast<float>(i) / 32.0f - 1.0f;
    }
    const auto other = WavetableBank::fromFrames(frames, "other", false);
    ASSERT_NE(other, nullptr);

    Oscillator held;
    Oscillator direct;
    for (Oscillator* osc : {&held, &direct})
    {
        osc->prepare(48000.0, &WavetableBank::factory(), 48000.0);
        osc->setSourceParameters(wavetableRecord(), {});
        osc->setFrequency(500.0);
        osc->sourceNoteOn(true);
    }
    std::vector<float> expected(200), got(200), block(200);
    for (const WavetableBank* bank : {&WavetableBank::factory(), other.get(), &WavetableBank::factory()})
    {
        held.prepare(48000.0, bank, 48000.0);
        direct.prepare(48000.0, bank, 48000.0);
        renderReference(held, 0.5f, 0.0, got.data(), 100);
        held.renderCleanWavetable(0.5f, 0.0, got.data() + 100, 100);
        renderThroughRenderers(direct, 0.5f, 0.0, expected.data(), 200);
        for (std::size_t i = 0; i < 200; ++i)
            ASSERT_EQ(bitsOf(got[i]), bitsOf(expected[i])) << bank->name() << " sample " << i;
    }
}

TEST(OscillatorBlock, SettledCleanTableIsTheInterpolatedFramePairAtThePhase)
{
    // A plain model of the settled clean path: two frames of the bank at the
    // mip level of the pitch, read linearly at the phase and blended by the
    // position; the phase advances by frequency / rate. Positions move every
    // sample (across frame boundaries) or hold; the pitch changes mip level.
    const WavetableBank& bank = WavetableBank::factory();
    const double rate = 48000.0;
    Oscillator osc;
    osc.prepare(rate, &bank, rate);
    osc.setSourceParameters(wavetableRecord(), {});
    osc.reset(0.3);
    osc.sourceNoteOn(true);
    double phase = 0.3;
    for (double hz : {110.0, 1760.0, 9000.0, 40.0})
    {
        osc.setFrequency(hz);
        const double increment = hz / rate;
        const int level = WavetableBank::chooseMipLevel(hz, rate);
        for (int n = 0; n < 3000; ++n)
        {
            const float position = n < 1500 ? static_cast<float>(n) / 1499.0f : (n < 2000 ? 0.5f : 2.0f / 3.0f);
            const FrameSelection s = bank.selectFrames(level, position);
            const double x = phase * WavetableBank::tableSize;
            const int i = std::min(static_cast<int>(x), WavetableBank::tableSize - 1);
            const float t = static_cast<float>(x - i);
            const float* a = bank.table(s.lowerFrame, level);
            const float* b = bank.table(s.upperFrame, level);
            float want = a[i] + (a[i + 1] - a[i]) * t;
            if (s.upperFrame != s.lowerFrame)
            {
                const float vb = b[i] + (b[i + 1] - b[i]) * t;
                want = want + (vb - want) * s.fraction;
            }
            const float got = osc.processSample(position, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
            ASSERT_EQ(bitsOf(got), bitsOf(want)) << hz << " Hz, sample " << n;
            phase += increment;
            if (phase >= 1.0)
                phase -= std::floor(phase);
            ASSERT_EQ(bitsOf(osc.phase()), bitsOf(phase)) << hz << " Hz, sample " << n;
        }
    }
}

TEST(OscillatorBlock, ClassicEngineBlocksEqualSampleBySampleRendering)
{
    // Every classic engine and shape, through renderSamples and addSamples,
    // against processSample: settled and gliding controls, drift switched on
    // and off, warps, pitch and shape changes, declicks and phase inputs
    // between blocks of 0, 1 and odd sizes (also longer than the internal
    // chunk).
    // Changes: 0 none, 1 character and details, 2 drift on, 3 drift off, 4 pitch, 5 declick, 6 shape, 7 note.
    const EngineStep steps[] = {
        {0, 0.3f, 0.0, OscWarpMode::off, 0.0f, 0},    {1, 0.3f, 0.0, OscWarpMode::off, 0.0f, 0},
        {7, 0.3f, 0.0, OscWarpMode::off, 0.0f, 1},    {33, 0.6f, 0.2, OscWarpMode::bendUp, 0.4f, 0},
        {130, 0.6f, 0.0, OscWarpMode::off, 0.0f, 2},  {16, 0.1f, -1.3, OscWarpMode::fold, 0.7f, 0},
        {5, 0.1f, 0.0, OscWarpMode::off, 0.0f, 3},    {64, 0.9f, 0.0, OscWarpMode::asym, 0.3f, 4},
        {17, 0.9f, 0.0, OscWarpMode::off, 0.0f, 5},   {31, kNaN, std::nan(""), OscWarpMode::off, 0.0f, 6},
        {8, 2.0f, 0.5, OscWarpMode::bendBipolar, 0.0f, 7}, {300, 0.45f, 0.0, OscWarpMode::pulseWidth, 0.9f, 0},
        {3, 0.45f, 0.0, OscWarpMode::off, 0.0f, 4},   {70, 0.45f, 0.0, OscWarpMode::cycleSync, 1.0f, 1},
        {5000, 0.45f, 0.0, OscWarpMode::off, 0.0f, 0}, {9, 0.45f, 0.0, OscWarpMode::off, 0.0f, 5},
    };
    const auto apply = [](Oscillator& osc, OscillatorSourceParameters& p, int change) {
        applyStepChange(osc, p, change, {}, &OscillatorSourceParameters::detail2, 0.9f);
    };
    for (int engine : {1, 2, 3, 6})
        for (int shape = 0; shape < 4; ++shape)
            for (int variant = 0; variant < 2; ++variant) // 0: render, 1: add to two buses
            {
                OscillatorSourceParameters p = wavetableRecord();
                p.engine = engine;
                p.sourceShape = shape;
                p.detail2 = 0.4f;
                p.drift = shape == 1 ? 3.5f : 0.0f;
                OscillatorSourceParameters q = p;
                Oscillator reference;
                Oscillator blocked;
                startPair(reference, blocked, p, {}, 140.0 + 97.0 * shape,
                          static_cast<std::uint32_t>(engine * 11 + shape), false);
                for (std::size_t b = 0; b < std::size(steps); ++b)
                {
                    const EngineStep& s = steps[b];
                    apply(reference, p, s.change);
                    apply(blocked, q, s.change);
                    const std::string where = std::string("engine ") + std::to_string(engine) + " shape "
                        + std::to_string(shape) + " variant " + std::to_string(variant) + " block " + std::to_string(b);
                    ASSERT_NO_FATAL_FAILURE(expectStepBitForBit(reference, blocked, s, variant, where));
                }
            }
}

TEST(OscillatorBlock, DriftingWarpedAndColouredTableBlocksEqualSampleBySampleRendering)
{
    // A plain table with drift, a warp or both, or only a colour other than
    // the neutral one or detail 1: renderSamples and addSamples against processSample over
    // blocks of 0, 1, odd and chunk-crossing sizes, with settings changed
    // between blocks (the block loop takes over once the controls settle).
    struct Setting
    {
        float drift;
        float character;
        float detail2;
        OscWarpMode warp;
        float amount;
        float detail1 = 0.0f;
    };
    const Setting settings[] = {
        {6.0f, 0.35f, 0.0f, OscWarpMode::off, 0.0f},
        {2.0f, 0.35f, 0.0f, OscWarpMode::asym, 1.0e-7f},
        {0.0f, 0.35f, 0.0f, OscWarpMode::bendUp, 0.5f},
        {0.0f, 0.35f, 0.0f, OscWarpMode::bendBipolar, 0.0f},
        {11.0f, 0.7f, 0.3f, OscWarpMode::fold, 0.8f},
        {0.0f, 0.1f, 0.0f, OscWarpMode::cycleSync, 1.0f},
        {4.0f, 0.35f, 0.6f, OscWarpMode::pulseWidth, 0.4f},
        {0.0f, 0.35f, 0.0f, OscWarpMode::asymNegative, 0.9f},
        {3.0f, 0.35f, 0.0f, OscWarpMode::selfPhaseDistortion, 0.5f},
        {0.0f, 0.7f, 0.0f, OscWarpMode::off, 0.0f},         // coloured, otherwise clean
        {0.0f, 0.35f, 0.5f, OscWarpMode::asym, 1.0e-7f},
        {0.0f, 0.35f, 0.0f, OscWarpMode::off, 0.0f, 0.5f},  // detail 1 shapes the phase
        {5.0f, 0.5f, 0.2f, OscWarpMode::bendDown, 0.6f, 0.3f},
    };
    const int sizes[] = {0, 1, 7, 64, 65, 200, 3, 16, 1000, 31};
    for (const Setting& s : settings)
        for (int variant = 0; variant < 2; ++variant)
        {
            OscillatorSourceParameters p = wavetableRecord();
            p.drift = s.drift;
            p.character = s.character;
            p.detail2 = s.detail2;
            p.detail1 = s.detail1;
            Oscillator reference;
            Oscillator blocked;
            for (Oscillator* osc : {&reference, &blocked})
            {
                osc->prepare(96000.0, &WavetableBank::factory(), 48000.0);
                osc->setSourceParameters(p, {});
                osc->setFrequency(310.0);
                osc->setDriftIdentity(99u);
                osc->reset(0.8);
                osc->sourceNoteOn(true);
            }
            for (std::size_t b = 0; b < std::size(sizes); ++b)
            {
                const int n = sizes[b];
                // Between blocks: a pitch change, a declick, a drift offset
                // (the controls glide again), a new position and phase input.
                for (Oscillator* osc : {&reference, &blocked})
                {
                    if (b == 3)
                        osc->setFrequency(2900.0);
                    if (b == 5)
                        osc->sourceChanged = true;
                    if (b == 6)
                        osc->setSourceOffsets(0.0f, 1.5f);
                }
                const float position = b < 4 ? 0.25f : 0.8f;
                const double phase = b == 7 ? -0.35 : 0.0;
                const std::string where = std::string("warp ") + std::to_string(static_cast<int>(s.warp)) + " drift "
                    + std::to_string(s.drift) + " variant " + std::to_string(variant) + " block " + std::to_string(b);
                std::vector<float> expected(static_cast<std::size_t>(n) + 1, 0.0f);
                renderReference(reference, position, phase, expected.data(), n, s.warp, s.amount);
                if (variant == 0)
                    ASSERT_NO_FATAL_FAILURE(
                        expectRenderedBitForBit(blocked, position, phase, s.warp, s.amount, expected, n, where));
                else
                    ASSERT_NO_FATAL_FAILURE(expectAddedBitForBit(blocked, position, phase, s.warp, s.amount,
                                                                 std::vector<float>(expected.size(), 0.5f),
                                                                 std::vector<float>(expected.size(), -0.25f), 0.75f,
                                                                 -0.5f, expected, n, where));
                expectSameState(reference, blocked, where);
            }
        }
}

TEST(OscillatorBlock, SteadyTableRunsEqualSampleBySampleRenderingBitForBit)
{
    // The settled plain-table loops against processSample, bit for bit in
    // samples and state: banks of noise (every table value differs from its
    // neighbours, so a wrong index, fraction or frame shows) and the factory
    // bank; increments from 0 to just below 1 (an exact quarter lands on 1
    // and wraps to exactly 0), increments whose sums tie or do not move the
    // phase, start phases at and just below 1; runs of 0, 1, odd, 16, 64 and
    // 512 samples with the mip level, position, phase input (read phases
    // landing on exactly 0 and 1), phase and declick changed between them;
    // stored, added to two buses, to one bus, and to buses that overlap in
    // part.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<std::vector<float>> noise(2, std::vector<float>(2048));
    for (auto& frame : noise)
        for (float& v : frame)
            v = unit(random);
    const auto noisePair = WavetableBank::fromFrames(noise, "noise pair", true);
    const auto noiseOne = WavetableBank::fromFrames({noise[0]}, "noise one", true);
    ASSERT_NE(noisePair, nullptr);
    ASSERT_NE(noiseOne, nullptr);
    const double belowOne = 1.0 - std::ldexp(1.0, -53);
    // Increments given exactly (a rate of 2^16: hz / rate is exact). A tie
    // falls half way between the grid points of a binade of phases, where
    // the parity of the phase decides the rounding; below half a grid step
    // the phase stays put in that binade.
    const double exactRate = 65536.0;
    const auto oddMultiple = [](double near, int exponent) {
        return std::ldexp(2.0 * std::round(std::ldexp(near, -exponent - 1)) + 1.0, exponent);
    };
    const double tieHigh = oddMultiple(0.01, -54);  // half a grid step of [0.5, 1)
    const double tieLow = oddMultiple(0.003, -55);  // ... of [0.25, 0.5)
    const double halfStep = 1.5 * std::ldexp(1.0, -54); // 1.5 steps of [0.25, 0.5): a tie there, rounds up above

    struct SteadySetting
    {
        const char* name;
        const WavetableBank* bank;
        double rate;
        double hz;
        double startPhase;
    };
    const SteadySetting settings[] = {
        {"noise pair, 220 Hz at 96 kHz", noisePair.get(), 96000.0, 220.0, 0.1},
        {"noise pair, 40 Hz", noisePair.get(), 48000.0, 40.0, 0.6},
        {"noise pair, 3 kHz at 96 kHz", noisePair.get(), 96000.0, 3000.0, 0.05},
        {"noise pair, increment exactly 1/32", noisePair.get(), 48000.0, 1500.0, 0.0},
        {"noise pair, increment exactly 1/2048", noisePair.get(), 96000.0, 46.875, 0.0},
        {"noise pair, increment exactly 1/4", noisePair.get(), 48000.0, 12000.0, 0.0},
        {"noise pair, increment just below 1/4", noisePair.get(), 48000.0, 11999.9, 0.75},
        {"noise pair, near Nyquist", noisePair.get(), 48000.0, 23990.0, 0.3},
        {"noise pair, increment just below 1", noisePair.get(), 48000.0, 47999.0, 0.5},
        {"noise pair, above the rate", noisePair.get(), 44100.0, 60000.0, 0.2},
        {"noise pair, 0 Hz just below a wrap", noisePair.get(), 48000.0, 0.0, belowOne},
        {"noise one, 0.01 Hz at 192 kHz", noiseOne.get(), 192000.0, 0.01, belowOne},
        {"noise pair, a tie above one half", noisePair.get(), exactRate, tieHigh * exactRate, 0.45},
        {"noise pair, a tie above one quarter", noisePair.get(), exactRate, tieLow * exactRate, 0.2},
        // Ties from an even and an odd phase of [0.5, 1): ties round to even.
        {"noise pair, a tie from an even phase", noisePair.get(), exactRate, tieHigh * exactRate, 0.75},
        {"noise pair, a tie from an odd phase", noisePair.get(), exactRate, tieHigh * exactRate,
         0.75 + std::ldexp(1.0, -53)},
        {"noise one, 1.5 grid steps of [1/4, 1/2)", noiseOne.get(), exactRate, halfStep * exactRate, 0.49},
        {"noise pair, increment 2^-60", noisePair.get(), exactRate, std::ldexp(exactRate, -60), 0.7},
        {"noise one, 3 kHz", noiseOne.get(), 48000.0, 3000.0, 0.9},
        // The first drift phase starts at the phase: two drift steps below 1.
        {"noise pair, drift phase onto 1", noisePair.get(), 48000.0, 440.0, 1.0 - 2.0 * (0.137 / 48000.0)},
        {"factory, 110 Hz at 96 kHz", &WavetableBank::factory(), 96000.0, 110.0, 0.0},
        {"factory, increment exactly 1/4", &WavetableBank::factory(), 48000.0, 12000.0, 0.5},
    };

    enum class Between { none, pitchUp, pitchBack, phaseZero, phaseBelowOne, phaseOne, declick };
    struct Run
    {
        int size;
        float position;
        double phaseInput;
        Between change;
    };
    const Run runs[] = {
        {0, 0.37f, 0.0, Between::none},           {1, 0.37f, 0.0, Between::none},
        {3, 0.37f, 0.0, Between::none},           {16, 0.37f, 0.0, Between::none},
        {5, 0.37f, 0.3, Between::none},           {64, 0.0f, 0.0, Between::none},
        {17, 0.0f, -0.7, Between::pitchUp},       {512, 0.37f, 0.0, Between::none},
        {16, 1.0f, 0.0, Between::pitchBack},      {64, 0.5f, -1.0e-300, Between::phaseZero},
        {512, 0.5f, -1.0e-300, Between::none},    {2, 0.5f, 0.999999, Between::none},
        {129, 0.8f, 5.25, Between::phaseBelowOne}, {16, 0.8f, -0.0, Between::none},
        {7, 0.8f, 0.0, Between::phaseOne},        {64, 0.8f, 0.0, Between::none},
        {80, 0.2f, -0.03125, Between::phaseZero}, {80, 0.2f, 0.96875, Between::phaseZero},
        {80, 0.2f, -0.0625, Between::phaseZero},  {80, 0.2f, 0.9375, Between::phaseZero},
        {80, 0.2f, 0.90625, Between::phaseZero},
        // Just below minus the third and fourth phase of an increment of
        // 1/2048: read phases a hair below 0, which wrap to exactly 1.
        {8, 0.2f, -std::nextafter(2.0 / 2048.0, 1.0), Between::phaseZero},
        {8, 0.2f, -std::nextafter(3.0 / 2048.0, 1.0), Between::phaseZero},
        {100, 0.2f, 0.0, Between::declick},       {4, 0.2f, 0.0, Between::pitchUp},
        {511, 0.2f, 0.0, Between::none},          {16, 0.2f, 0.0, Between::pitchBack},
    };
    const auto apply = [belowOne](Oscillator& osc, Between change, double baseHz) {
        switch (change)
        {
            case Between::none: break;
            case Between::pitchUp: osc.setFrequency(baseHz * 2.7); break;
            case Between::pitchBack: osc.setFrequency(baseHz); break;
            case Between::phaseZero: osc.reset(0.0); break;
            case Between::phaseBelowOne: osc.reset(belowOne); break;
            case Between::phaseOne: osc.reset(-1.0e-300); break; // wraps to exactly 1
            case Between::declick: osc.sourceChanged = true; break;
        }
    };

    enum class Layout { store, twoBuses, oneBus, rightAfterLeft, leftAfterRight };
    // Without drift (the steady loop) and with drift (a settled drifting
    // table: the increments vary, the reads run in lanes all the same).
    for (const float drift : {0.0f, 5.0f})
        for (const SteadySetting& s : settings)
            for (Layout layout :
                 {Layout::store, Layout::twoBuses, Layout::oneBus, Layout::rightAfterLeft, Layout::leftAfterRight})
            {
                Oscillator reference;
                Oscillator blocked;
                OscillatorSourceParameters record = wavetableRecord();
                record.drift = drift;
                for (Oscillator* osc : {&reference, &blocked})
                {
                    osc->prepare(s.rate, s.bank, 48000.0);
                    osc->setSourceParameters(record, {});
                    osc->setDriftIdentity(9u);
                    osc->setFrequency(s.hz);
                    osc->reset(s.startPhase);
                    osc->sourceNoteOn(true);
                }
                bool steadySeen = false;
                std::set<int> mipLevels;
                for (std::size_t r = 0; r < std::size(runs); ++r)
                {
                    const Run& run = runs[r];
                    apply(reference, run.change, s.hz);
                    apply(blocked, run.change, s.hz);
                    steadySeen = steadySeen || blocked.cleanSteady();
                    mipLevels.insert(blocked.mipLevel());
                    const std::string where = std::string(s.name) + ", drift " + std::to_string(drift) + ", layout "
                        + std::to_string(static_cast<int>(layout)) + ", run " + std::to_string(r);
                    const auto n = static_cast<std::size_t>(run.size);
                    std::vector<float> expected(n);
                    renderReference(reference, run.position, run.phaseInput, expected.data(), run.size);

                    // A bus area with guard values around the run.
                    std::vector<float> area(n + 8);
                    for (std::size_t i = 0; i < area.size(); ++i)
                        area[i] = 0.01f * static_cast<float>(i) - 0.3f;
                    std::vector<float> want = area;
                    const float leftGain = 0.8f, rightGain = -0.35f;
                    std::size_t left = 2, right = 2;
                    switch (layout)
                    {
                        case Layout::store:
                            for (std::size_t i = 0; i < n; ++i)
                                want[left + i] = expected[i];
                            blocked.renderSamples(run.position, run.phaseInput, OscWarpMode::off, 0.0f,
                                                  area.data() + left, run.size);
                            break;
                        case Layout::twoBuses:
                        {
                            std::vector<float> otherWant(n + 8, 0.5f), other(n + 8, 0.5f);
                            for (std::size_t i = 0; i < n; ++i)
                            {
                                want[left + i] += expected[i] * leftGain;
                                otherWant[left + i] += expected[i] * rightGain;
                            }
                            blocked.addSamples(run.position, run.phaseInput, OscWarpMode::off, 0.0f, area.data() + left,
                                               other.data() + left, leftGain, rightGain, run.size);
                            for (std::size_t i = 0; i < other.size(); ++i)
                                ASSERT_EQ(bitsOf(other[i]), bitsOf(otherWant[i])) << where << ", right bus at " << i;
                            break;
                        }
                        case Layout::oneBus:
                        case Layout::rightAfterLeft:
                        case Layout::leftAfterRight:
                            if (layout == Layout::rightAfterLeft)
                                right = left + 1;
                            if (layout == Layout::leftAfterRight)
                                left = right + 3;
                            for (std::size_t i = 0; i < n; ++i)
                            {
                                want[left + i] += expected[i] * leftGain;
                                want[right + i] += expected[i] * rightGain;
                            }
                            blocked.addSamples(run.position, run.phaseInput, OscWarpMode::off, 0.0f, area.data() + left,
                                               area.data() + right, leftGain, rightGain, run.size);
                            break;
                    }
                    for (std::size_t i = 0; i < area.size(); ++i)
                        ASSERT_EQ(bitsOf(area[i]), bitsOf(want[i])) << where << ", bus at " << i;
                    expectSameState(reference, blocked, where);
                }
                EXPECT_EQ(steadySeen, drift == 0.0f) << s.name;
                if (s.hz > 100.0 && s.hz < 5000.0)
                {
                    EXPECT_GT(mipLevels.size(), 1u) << s.name << ": the pitch changes did not change the mip level";
                }
            }
}

TEST(OscillatorBlock, SynthesisedEngineBlocksEqualSampleBySampleRendering)
{
    // FM Operators, Voltage, the architectures and Overtone (model frame),
    // the wave circuit, the Vector and Spectrum table cores, the struck body
    // and the independent partials through renderSamples and addSamples,
    // against processSample: settled and gliding controls, drift on and off,
    // warps, pitch and shape changes, declicks, notes on and off and phase
    // inputs between blocks of 0, 1 and odd sizes (also past the internal
    // chunk). Output and state equal bit for bit, the side channel included.
    struct Source
    {
        const char* name;
        int engine;
        int core = 0;
        bool waveCircuit = false;
        bool modal = false;
        bool partialStructure = false;
        float ratioModulation = 0.0f; // partial ratio modulation (the independent partials' per-sample loop)
    };
    const Source sources[] = {
        {"FM Operators", 4}, {"Voltage", 5}, {"Reed", 7}, {"Ember", 8}, {"Crosswind", 9}, {"Foundry", 10},
        {"Prism", 11}, {"Zaded", 12}, {"Overtone", 13}, {"partial structure", 13, 0, false, false, true},
        {"wave circuit", 0, 0, true}, {"Vector table core", 0, 1}, {"Spectrum table core", 0, 2},
        {"struck body", 13, 2, false, true}, {"independent partials, ratio modulation", 13, 2, false, false, false, 0.3f},
        {"Voltage in the Spectrum core", 5, 2},
    };
    // Changes: 0 none, 1 controls, 2 drift on, 3 drift off, 4 pitch, 5 declick, 6 shape, 7 note, 8 release.
    const EngineStep steps[] = {
        {0, 0.3f, 0.0, OscWarpMode::off, 0.0f, 0},    {1, 0.3f, 0.0, OscWarpMode::off, 0.0f, 0},
        {7, 0.3f, 0.0, OscWarpMode::off, 0.0f, 1},    {33, 0.6f, 0.2, OscWarpMode::bendUp, 0.4f, 0},
        {130, 0.6f, 0.0, OscWarpMode::off, 0.0f, 2},  {16, 0.1f, -1.3, OscWarpMode::fold, 0.7f, 0},
        {5, 0.1f, 0.0, OscWarpMode::off, 0.0f, 3},    {64, 0.9f, 0.0, OscWarpMode::asym, 0.3f, 4},
        {17, 0.9f, 0.0, OscWarpMode::off, 0.0f, 5},   {31, kNaN, std::nan(""), OscWarpMode::off, 0.0f, 6},
        {8, 2.0f, 0.5, OscWarpMode::bendBipolar, 0.0f, 7}, {300, 0.45f, 0.0, OscWarpMode::pulseWidth, 0.9f, 0},
        {3, 0.45f, 0.0, OscWarpMode::off, 0.0f, 4},   {70, 0.45f, 0.0, OscWarpMode::cycleSync, 1.0f, 1},
        {900, 0.45f, 0.0, OscWarpMode::off, 0.0f, 0}, {9, 0.45f, 0.0, OscWarpMode::off, 0.0f, 8},
        {200, 0.45f, 0.0, OscWarpMode::off, 0.0f, 0},
    };
    Fm4Parameters fm {};
    fm.algorithm = 3;
    fm.index = 0.6f;
    fm.feedback = 0.4f;
    for (std::size_t k = 0; k < 4; ++k)
        fm.operators[k] = {static_cast<float>(k) + 1.5f, 0.8f, 0.002f, 0.05f, 0.6f, 0.01f};
    const auto apply = [&fm](Oscillator& osc, OscillatorSourceParameters& p, int change) {
        applyStepChange(osc, p, change, fm, &OscillatorSourceParameters::detail3, 0.7f);
    };
    for (const Source& source : sources)
        for (int variant = 0; variant < 2; ++variant) // 0: render, 1: add to two buses
        {
            OscillatorSourceParameters p = wavetableRecord();
            p.engine = source.engine;
            p.synthesisCore = source.core;
            p.waveCircuitEnabled = source.waveCircuit;
            p.zadedModal = source.modal;
            p.partialStructureEnabled = source.partialStructure;
            for (int k = 0; k < OscillatorSourceParameters::partialStructureCount; ++k)
                p.partialStructure[static_cast<std::size_t>(k)] =
                    partialStructureControls[static_cast<std::size_t>(k)].defaultValue;
            p.partialStructure[partialLaw::ratioFm] = source.ratioModulation;
            p.detail1 = 0.2f;
            p.detail2 = 0.4f;
            p.detail3 = 0.3f;
            OscillatorSourceParameters q = p;
            Oscillator reference;
            Oscillator blocked;
            startPair(reference, blocked, p, fm, 180.0, static_cast<std::uint32_t>(source.engine * 7 + source.core),
                      true);
            for (std::size_t b = 0; b < std::size(steps); ++b)
            {
                const EngineStep& s = steps[b];
                apply(reference, p, s.change);
                apply(blocked, q, s.change);
                const std::string where = std::string(source.name) + " variant " + std::to_string(variant) + " block "
                    + std::to_string(b);
                ASSERT_NO_FATAL_FAILURE(expectStepBitForBit(reference, blocked, s, variant, where));
            }
            // The last block sounds.
            std::vector<float> tail(64);
            blocked.renderSamples(0.45f, 0.0, OscWarpMode::off, 0.0f, tail.data(), 64);
            bool finite = true;
            for (float v : tail)
                finite = finite && std::isfinite(v);
            EXPECT_TRUE(finite) << source.name;
        }
}

TEST(OscillatorBlock, SettledVoltageBlocksEqualSampleBySampleRendering)
{
    // Voltage with settled controls, no drift and a held table position
    // takes one increment and position per block (the plan kept across
    // blocks, the DC block in a local): output and state stay those of
    // processSample, for every shape, with the colour's drive on and off,
    // the warp off or idle, positions held from the start (0) and after a
    // warm-up (0.45), a pitch change, a declick and a new note in between.
    struct Case
    {
        int shape;
        float character, detail1;
        float position;
        OscWarpMode warp;
        float amount;
    };
    const Case cases[] = {
        {0, 0.6f, 0.3f, 0.0f, OscWarpMode::off, 0.0f},   {1, 0.6f, 0.3f, 0.45f, OscWarpMode::off, 0.0f},
        {2, 0.35f, 0.0f, 0.45f, OscWarpMode::off, 0.0f}, {3, 0.35f, 0.0f, 0.0f, OscWarpMode::off, 0.0f},
        {1, 0.8f, 0.1f, 0.0f, OscWarpMode::bendUp, 1.0e-7f},
    };
    const Fm4Parameters fm {};
    for (const Case& c : cases)
        for (int variant = 0; variant < 2; ++variant)
        {
            OscillatorSourceParameters p = wavetableRecord();
            p.engine = 5;
            p.sourceShape = c.shape;
            p.character = c.character;
            p.detail1 = c.detail1;
            p.detail2 = 0.4f;
            Oscillator reference, blocked;
            startPair(reference, blocked, p, fm, 130.0, 5u, true);
            const std::string name = "shape " + std::to_string(c.shape) + " character " + std::to_string(c.character)
                + " position " + std::to_string(c.position) + " variant " + std::to_string(variant);
            // Warm-up: the controls and the table position settle.
            const EngineStep warmUp {64, c.position, 0.0, c.warp, c.amount, 0};
            for (int b = 0; b < 200; ++b)
                ASSERT_NO_FATAL_FAILURE(expectStepBitForBit(reference, blocked, warmUp, variant, name + " warm-up"));
            // Changes: 0 none, 4 pitch, 5 declick, 7 note.
            const EngineStep steps[] = {
                {16, c.position, 0.0, c.warp, c.amount, 0},   {13, c.position, 0.25, c.warp, c.amount, 0},
                {100, c.position, -1.5, c.warp, c.amount, 4}, {64, c.position, 0.0, c.warp, c.amount, 5},
                {3, c.position, 0.0, c.warp, c.amount, 7},    {200, c.position, 0.0, c.warp, c.amount, 0},
            };
            int b = 0;
            for (const EngineStep& s : steps)
            {
                applyOscillatorChange(reference, s.change);
                applyOscillatorChange(blocked, s.change);
                ASSERT_NO_FATAL_FAILURE(
                    expectStepBitForBit(reference, blocked, s, variant, name + " block " + std::to_string(b++)));
            }
        }
}

TEST(OscillatorBlock, UnisonCopiesRenderedTogetherEqualCopyByCopy)
{
    // addUnisonSamples against addSamples copy after copy: FM Operators
    // copies (rendered side by side in lanes of four or eight, at every lane
    // width the processor has) at 1 to 16 copies with
    // their own frequencies, drift identities and phase inputs, gliding and
    // settled controls, coloured and plain carriers, notes and releases
    // between blocks, every algorithm; another engine as well. The buses and
    // every copy's state equal bit for bit.
    Fm4Parameters fm {};
    fm.index = 0.7f;
    fm.feedback = 0.5f;
    for (std::size_t k = 0; k < 4; ++k)
        fm.operators[k] = {static_cast<float>(k) * 0.75f + 1.0f, 0.9f, 0.003f, 0.04f, 0.5f, 0.02f};
    const std::pair<int, int> engines[] = {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {7, 1}};
    atEveryLaneWidth([&](const std::string& width) {
        for (const auto& [engine, algorithm] : engines)
            for (int count : algorithm == 1 ? std::vector<int> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}
                                            : std::vector<int> {4, 5, 8, 11, 16})
            {
                fm.algorithm = algorithm;
                OscillatorSourceParameters p = wavetableRecord();
                p.engine = engine;
                p.character = 0.6f;
                p.detail1 = 0.3f;
                p.drift = count % 2 == 0 ? 4.0f : 0.0f;
                std::vector<Oscillator> together(static_cast<std::size_t>(count)), alone(static_cast<std::size_t>(count));
                for (auto* copies : {&together, &alone})
                {
                    for (int c = 0; c < count; ++c)
                    {
                        Oscillator& o = (*copies)[static_cast<std::size_t>(c)];
                        o.prepare(48000.0, &WavetableBank::factory(), 48000.0);
                        o.setFrequency(110.0 * (1.0 + 0.013 * c));
                        o.setDriftIdentity(static_cast<std::uint32_t>(c + 3));
                        o.reset(c / 7.0);
                    }
                    Oscillator::setUnisonSourceParameters(*copies, p, fm);
                    for (Oscillator& o : *copies)
                    {
                        o.setNoteExpression(1.0f, false, 45);
                        o.sourceNoteOn(true);
                    }
                }
                std::vector<float> phases(static_cast<std::size_t>(count)), leftGains(phases.size()), rightGains(phases.size());
                for (int c = 0; c < count; ++c)
                {
                    // Copy 5's phase input lies beyond the lanes' fast wrap.
                    phases[static_cast<std::size_t>(c)] = c == 2 ? kNaN : (c == 5 ? 3.0e9f : 0.05f * static_cast<float>(c));
                    leftGains[static_cast<std::size_t>(c)] = 0.3f + 0.1f * static_cast<float>(c);
                    rightGains[static_cast<std::size_t>(c)] = 0.8f - 0.1f * static_cast<float>(c);
                }
                Fm4LaneStore store; // kept across blocks, as the voice does
                int b = 0;
                for (int size : {16, 1, 0, 64, 100, 7, 256, 33})
                {
                    if (b == 3)
                    {
                        p.character = 0.2f; // gliding controls
                        Oscillator::setUnisonSourceParameters(together, p, fm);
                        Oscillator::setUnisonSourceParameters(alone, p, fm);
                    }
                    if (b == 6)
                    {
                        p.character = 0.35f; // plain carriers
                        Oscillator::setUnisonSourceParameters(together, p, fm);
                        Oscillator::setUnisonSourceParameters(alone, p, fm);
                    }
                    if (b == 5)
                        for (auto* copies : {&together, &alone})
                            for (Oscillator& o : *copies)
                                o.sourceNoteOff();
                    std::vector<float> leftA(static_cast<std::size_t>(size) + 1, 0.25f), rightA(leftA.size(), -0.125f);
                    std::vector<float> leftB = leftA, rightB = rightA;
                    Oscillator::addUnisonSamples(together, &store, 0.4f, phases.data(), OscWarpMode::bendUp, 0.3f,
                                                 leftA.data(), rightA.data(), leftGains.data(), rightGains.data(),
                                                 size);
                    for (int c = 0; c < count; ++c)
                        alone[static_cast<std::size_t>(c)].addSamples(0.4f, phases[static_cast<std::size_t>(c)],
                                                                      OscWarpMode::bendUp, 0.3f, leftB.data(), rightB.data(),
                                                                      leftGains[static_cast<std::size_t>(c)],
                                                                      rightGains[static_cast<std::size_t>(c)], size);
                    const std::string where = width + ", engine " + std::to_string(engine) + " algorithm "
                        + std::to_string(algorithm) + ", " + std::to_string(count)
                        + " copies, block " + std::to_string(b);
                    for (std::size_t i = 0; i < leftA.size(); ++i)
                    {
                        ASSERT_EQ(bitsOf(leftA[i]), bitsOf(leftB[i])) << where << " sample " << i;
                        ASSERT_EQ(bitsOf(rightA[i]), bitsOf(rightB[i])) << where << " sample " << i;
                    }
                    for (int c = 0; c < count; ++c)
                    {
                        const Oscillator& x = together[static_cast<std::size_t>(c)];
                        const Oscillator& y = alone[static_cast<std::size_t>(c)];
                        expectSameState(x, y, where + " copy " + std::to_string(c));
                        EXPECT_EQ(bitsOf(x.positionNow()), bitsOf(y.positionNow())) << where;
                        EXPECT_TRUE(x.fmBank().sameStateAs(y.fmBank())) << where << " copy " << c;
                        for (int op = 0; op < 4; ++op)
                            EXPECT_EQ(bitsOf(x.fmBank().operatorPhase(op)), bitsOf(y.fmBank().operatorPhase(op))) << where;
                    }
                    ++b;
                }
            }
    });
}

TEST(OscillatorBlock, SettledUnisonCopiesRenderedTogetherEqualCopyByCopy)
{
    // FM Operators copies whose controls, drift and table position have
    // settled take the lanes' held steps after a block's first sample: the
    // buses and every copy's state stay those of addSamples copy after copy.
    // Sixteen copies (seven: lanes of four, two and one; eight and thirteen:
    // a group of eight where the processor has it) at positions 0
    // (settled from the start) and 0.4 (settled after a warm-up), coloured
    // and plain carriers, block sizes that are and are not multiples of
    // four; one copy whose character glides (its group takes the full
    // steps), a release and a new note.
    Fm4Parameters fm {};
    fm.index = 0.6f;
    fm.feedback = 0.4f;
    for (std::size_t k = 0; k < 4; ++k)
        fm.operators[k] = {static_cast<float>(k) * 0.5f + 1.0f, 0.85f, 0.002f, 0.01f, 0.6f, 0.01f};
    const std::pair<int, int> layouts[] = {{16, 0}, {16, 2}, {16, 5}, {7, 1}, {8, 3}, {13, 4}}; // copies, algorithm
    atEveryLaneWidth([&](const std::string& width) {
        for (const float position : {0.0f, 0.4f})
            for (const float character : {0.6f, 0.35f})
                for (const auto& [count, algorithm] : layouts)
                {
                    fm.algorithm = algorithm;
                    OscillatorSourceParameters p = wavetableRecord();
                    p.engine = 4;
                    p.character = character;
                    std::vector<Oscillator> together(static_cast<std::size_t>(count)),
                        alone(static_cast<std::size_t>(count));
                    for (auto* copies : {&together, &alone})
                    {
                        for (int c = 0; c < count; ++c)
                        {
                            Oscillator& o = (*copies)[static_cast<std::size_t>(c)];
                            o.prepare(44100.0, &WavetableBank::factory(), 44100.0);
                            o.setFrequency(220.0 * (1.0 + 0.007 * c));
                            o.setDriftIdentity(static_cast<std::uint32_t>(c + 11));
                            o.reset(c / 16.0);
                        }
                        Oscillator::setUnisonSourceParameters(*copies, p, fm);
                        for (Oscillator& o : *copies)
                        {
                            o.setNoteExpression(1.0f, false, 57);
                            o.sourceNoteOn(true);
                        }
                    }
                    std::vector<float> phases(static_cast<std::size_t>(count)), leftGains(phases.size()),
                        rightGains(phases.size());
                    for (int c = 0; c < count; ++c)
                    {
                        phases[static_cast<std::size_t>(c)] = 0.03f * static_cast<float>(c) - 0.2f;
                        leftGains[static_cast<std::size_t>(c)] = 0.2f + 0.05f * static_cast<float>(c);
                        rightGains[static_cast<std::size_t>(c)] = 0.9f - 0.05f * static_cast<float>(c);
                    }
                    Fm4LaneStore store; // kept across blocks, as the voice does
                    const auto render = [&](int size, bool compare, const std::string& where) {
                        std::vector<float> leftA(static_cast<std::size_t>(size) + 1, 0.5f), rightA(leftA.size(), 0.25f);
                        std::vector<float> leftB = leftA, rightB = rightA;
                        Oscillator::addUnisonSamples(together, &store, position, phases.data(), OscWarpMode::off, 0.0f,
                                                     leftA.data(), rightA.data(), leftGains.data(), rightGains.data(),
                                                     size);
                        for (int c = 0; c < count; ++c)
                            alone[static_cast<std::size_t>(c)].addSamples(
                                position, phases[static_cast<std::size_t>(c)], OscWarpMode::off, 0.0f, leftB.data(),
                                rightB.data(), leftGains[static_cast<std::size_t>(c)],
                                rightGains[static_cast<std::size_t>(c)], size);
                        if (!compare)
                            return;
                        for (std::size_t i = 0; i < leftA.size(); ++i)
                        {
                            ASSERT_EQ(bitsOf(leftA[i]), bitsOf(leftB[i])) << where << " sample " << i;
                            ASSERT_EQ(bitsOf(rightA[i]), bitsOf(rightB[i])) << where << " sample " << i;
                        }
                        for (int c = 0; c < count; ++c)
                        {
                            const Oscillator& x = together[static_cast<std::size_t>(c)];
                            const Oscillator& y = alone[static_cast<std::size_t>(c)];
                            expectSameState(x, y, where + " copy " + std::to_string(c));
                            EXPECT_EQ(bitsOf(x.positionNow()), bitsOf(y.positionNow())) << where;
                            EXPECT_EQ(bitsOf(x.lastOutput), bitsOf(y.lastOutput)) << where;
                            EXPECT_TRUE(x.fmBank().sameStateAs(y.fmBank())) << where << " copy " << c;
                            for (int op = 0; op < 4; ++op)
                                EXPECT_EQ(bitsOf(x.fmBank().operatorPhase(op)), bitsOf(y.fmBank().operatorPhase(op)))
                                    << where;
                        }
                    };
                    const std::string name = width + ", " + std::to_string(count) + " copies, position " + std::to_string(position)
                        + " character " + std::to_string(character) + " algorithm " + std::to_string(algorithm);
                    // Warm-up: the table position and the envelopes settle.
                    for (int b = 0; b < 300; ++b)
                        render(64, b % 50 == 0, name + " warm-up");
                    int b = 0;
                    for (int size : {16, 13, 64, 3, 4, 37, 16, 64, 16})
                    {
                        if (b == 3)
                        {
                            together[5].setSourceOffsets(0.2f, 0.0f); // one copy's character glides
                            alone[5].setSourceOffsets(0.2f, 0.0f);
                        }
                        if (b == 5)
                            for (auto* copies : {&together, &alone})
                                for (Oscillator& o : *copies)
                                    o.sourceNoteOff();
                        if (b == 7)
                            for (auto* copies : {&together, &alone})
                                for (Oscillator& o : *copies)
                                    o.sourceNoteOn(true);
                        render(size, true, name + ", block " + std::to_string(b));
                        ++b;
                    }
                }
    });
}

TEST(OscillatorBlock, KeptLaneStatesFollowCopiesThatLeaveAndReturn)
{
    // Sixteen settled FM Operators copies keep their lanes' states in a
    // store across blocks; between blocks a copy's bank changes outside the
    // lanes or the row changes shape: a control moves, one copy starts a new
    // note, one copy is released, one copy resets, two copies trade places, the row shrinks to
    // twelve copies and grows back, one copy renders alone, another row uses
    // the same store, the lane width changes, the voice is stolen (new
    // pitch, reset and note on every copy). Each time the buses and every
    // copy's state equal those of addSamples copy after copy, bit for bit.
    Fm4Parameters fm {};
    fm.index = 0.6f;
    fm.feedback = 0.45f;
    for (std::size_t k = 0; k < 4; ++k)
        fm.operators[k] = {static_cast<float>(k) * 0.5f + 1.0f, 0.85f, 0.002f, 0.01f, 0.6f, 0.01f};
    constexpr int count = 16;
    OscillatorSourceParameters p = wavetableRecord();
    p.engine = 4;
    p.character = 0.6f;
    const auto makeRow = [&](double frequency) {
        std::vector<Oscillator> row(count);
        for (int c = 0; c < count; ++c)
        {
            Oscillator& o = row[static_cast<std::size_t>(c)];
            o.prepare(44100.0, &WavetableBank::factory(), 44100.0);
            o.setFrequency(frequency * (1.0 + 0.007 * c));
            o.setDriftIdentity(static_cast<std::uint32_t>(c + 5));
            o.reset(c / 16.0);
        }
        Oscillator::setUnisonSourceParameters(row, p, fm);
        for (Oscillator& o : row)
        {
            o.setNoteExpression(1.0f, false, 57);
            o.sourceNoteOn(true);
        }
        return row;
    };
    std::vector<float> phases(count), leftGains(count), rightGains(count);
    for (int c = 0; c < count; ++c)
    {
        phases[static_cast<std::size_t>(c)] = 0.03f * static_cast<float>(c) - 0.2f;
        leftGains[static_cast<std::size_t>(c)] = 0.2f + 0.05f * static_cast<float>(c);
        rightGains[static_cast<std::size_t>(c)] = 0.9f - 0.05f * static_cast<float>(c);
    }
    enum class Event
    {
        none,
        controlMoves,
        newNoteOnOneCopy,
        releaseOneCopy,
        resetOneCopy,
        copiesTradePlaces,
        rowShrinks,
        rowGrows,
        oneCopyAlone,
        otherRowSameStore,
        fourLanes,
        widestLanes,
        voiceStolen
    };
    const std::pair<Event, const char*> events[] = {
        {Event::none, "held"},
        {Event::controlMoves, "a control moves"},
        {Event::none, "held"},
        {Event::newNoteOnOneCopy, "a new note on one copy"},
        {Event::none, "held"},
        {Event::releaseOneCopy, "one copy released"},
        {Event::resetOneCopy, "one copy reset"},
        {Event::copiesTradePlaces, "two copies trade places"},
        {Event::none, "held"},
        {Event::rowShrinks, "twelve copies"},
        {Event::none, "held, twelve copies"},
        {Event::rowGrows, "sixteen copies again"},
        {Event::oneCopyAlone, "one copy rendered alone"},
        {Event::none, "held"},
        {Event::otherRowSameStore, "another row through the store"},
        {Event::none, "held"},
        {Event::fourLanes, "four lanes"},
        {Event::widestLanes, "the widest lanes"},
        {Event::none, "held"},
        {Event::voiceStolen, "voice stolen"},
        {Event::none, "held"},
        {Event::none, "held"}};
    struct Lift
    {
        ~Lift() { limitLaneWidth(LaneWidth::eight); }
    } lift;
    for (const LaneWidth widest : {LaneWidth::eight, LaneWidth::four})
    {
        limitLaneWidth(widest);
        std::vector<Oscillator> together = makeRow(220.0), alone = makeRow(220.0);
        std::vector<Oscillator> other = makeRow(330.0), otherAlone = makeRow(330.0);
        Fm4LaneStore store;
        int rendered = count;
        const auto render = [&](std::vector<Oscillator>& a, std::vector<Oscillator>& b, int copies, int size,
                                bool compare, const std::string& where) {
            std::vector<float> leftA(static_cast<std::size_t>(size), 0.5f), rightA(leftA.size(), 0.25f);
            std::vector<float> leftB = leftA, rightB = rightA;
            Oscillator::addUnisonSamples(std::span(a.data(), static_cast<std::size_t>(copies)), &store, 0.0f,
                                         phases.data(), OscWarpMode::off, 0.0f, leftA.data(), rightA.data(),
                                         leftGains.data(), rightGains.data(), size);
            for (int c = 0; c < copies; ++c)
                b[static_cast<std::size_t>(c)].addSamples(0.0f, phases[static_cast<std::size_t>(c)], OscWarpMode::off,
                                                          0.0f, leftB.data(), rightB.data(),
                                                          leftGains[static_cast<std::size_t>(c)],
                                                          rightGains[static_cast<std::size_t>(c)], size);
            if (!compare)
                return;
            for (std::size_t i = 0; i < leftA.size(); ++i)
            {
                ASSERT_EQ(bitsOf(leftA[i]), bitsOf(leftB[i])) << where << " sample " << i;
                ASSERT_EQ(bitsOf(rightA[i]), bitsOf(rightB[i])) << where << " sample " << i;
            }
            for (int c = 0; c < count; ++c)
            {
                const Oscillator& x = a[static_cast<std::size_t>(c)];
                const Oscillator& y = b[static_cast<std::size_t>(c)];
                expectSameState(x, y, where + " copy " + std::to_string(c));
                EXPECT_TRUE(x.fmBank().sameStateAs(y.fmBank())) << where << " copy " << c;
            }
        };
        // Warm-up: the envelopes reach their sustain, the lanes settle.
        for (int b = 0; b < 100; ++b)
        {
            render(together, alone, count, 64, b % 25 == 0, "warm-up");
            render(other, otherAlone, count, 64, false, "warm-up");
        }
        for (const auto& [event, name] : events)
        {
            const std::string where = std::string(widest == LaneWidth::eight ? "widest lanes, " : "four lanes, ") + name;
            switch (event)
            {
                case Event::none: break;
                case Event::controlMoves:
                    fm.index = 0.62f;
                    Oscillator::setUnisonSourceParameters(together, p, fm);
                    Oscillator::setUnisonSourceParameters(alone, p, fm);
                    break;
                case Event::newNoteOnOneCopy:
                    together[6].sourceNoteOn(true);
                    alone[6].sourceNoteOn(true);
                    break;
                case Event::releaseOneCopy:
                    together[11].sourceNoteOff();
                    alone[11].sourceNoteOff();
                    break;
                case Event::resetOneCopy:
                    together[9].reset(0.7);
                    alone[9].reset(0.7);
                    break;
                case Event::copiesTradePlaces:
                    std::swap(together[1], together[13]);
                    std::swap(alone[1], alone[13]);
                    break;
                case Event::rowShrinks: rendered = 12; break;
                case Event::rowGrows: rendered = count; break;
                case Event::oneCopyAlone:
                {
                    std::vector<float> a(16), b(16);
                    together[4].addSamples(0.0f, 0.1, OscWarpMode::off, 0.0f, a.data(), a.data(), 0.5f, 0.5f, 16);
                    alone[4].addSamples(0.0f, 0.1, OscWarpMode::off, 0.0f, b.data(), b.data(), 0.5f, 0.5f, 16);
                    break;
                }
                case Event::otherRowSameStore: render(other, otherAlone, count, 16, true, where + " (other row)"); break;
                case Event::fourLanes: limitLaneWidth(LaneWidth::four); break;
                case Event::widestLanes: limitLaneWidth(widest); break;
                case Event::voiceStolen:
                    for (auto* row : {&together, &alone})
                        for (int c = 0; c < count; ++c)
                        {
                            Oscillator& o = (*row)[static_cast<std::size_t>(c)];
                            o.setFrequency(147.0 * (1.0 + 0.005 * c));
                            o.reset(c / 9.0);
                            o.sourceNoteOn(true);
                        }
                    break;
            }
            for (const int size : {16, 13, 16})
                render(together, alone, rendered, size, true, where);
        }
    }
}

namespace
{
// Renders copies of `p` through addUnisonSamples (lane groups where they are
// ready) and the same copies one by one through addSamples, over blocks with
// changes between them, and expects both buses and every copy's state to be
// the same bits. Phase inputs past a wrap and not finite; one copy whose
// character glides, a pitch change, a declick, drift switched on, a warp at
// work, a release and a new note between blocks of sizes that are and are
// not multiples of four; two buses and one.
void expectUnisonLanesMatchAtWidth(OscillatorSourceParameters p, int copyCount, double hz, float position,
                                   std::uint32_t driftIdentityBase, const std::string& name, bool moveDetails,
                                   bool legato)
{
    const Fm4Parameters fm {};
    const auto count = static_cast<std::size_t>(copyCount);
    std::vector<Oscillator> together(count), alone(count);
    for (auto* copies : {&together, &alone})
    {
        for (std::size_t c = 0; c < count; ++c)
        {
            Oscillator& o = (*copies)[c];
            o.prepare(44100.0, &WavetableBank::factory(), 44100.0);
            o.setFrequency(hz * (1.0 + 0.003 * static_cast<double>(c)));
            o.setDriftIdentity(driftIdentityBase + static_cast<std::uint32_t>(c));
            o.reset(static_cast<double>(c) / 16.0);
        }
        Oscillator::setUnisonSourceParameters(*copies, p, fm);
        for (Oscillator& o : *copies)
        {
            o.setNoteExpression(1.0f, legato, 57);
            o.sourceNoteOn(true);
        }
    }
    std::vector<float> phases(count), leftGains(count), rightGains(count);
    for (std::size_t c = 0; c < count; ++c)
    {
        const auto x = static_cast<float>(c);
        phases[c] = c == 3 ? 3.0e9f : (c == 6 ? kNaN : 0.07f * x - 0.3f);
        leftGains[c] = 0.2f + 0.05f * x;
        rightGains[c] = 0.9f - 0.05f * x;
    }
    const auto render = [&](int size, OscWarpMode warp, float amount, bool compare, const std::string& where,
                            bool oneBus = false) {
        std::vector<float> leftA(static_cast<std::size_t>(size) + 1, 0.5f), rightA(leftA.size(), 0.25f);
        std::vector<float> leftB = leftA, rightB = rightA;
        Oscillator::addUnisonSamples(together, position, phases.data(), warp, amount, leftA.data(),
                                     oneBus ? leftA.data() : rightA.data(), leftGains.data(), rightGains.data(),
                                     size);
        for (std::size_t c = 0; c < count; ++c)
            alone[c].addSamples(position, phases[c], warp, amount, leftB.data(),
                                oneBus ? leftB.data() : rightB.data(), leftGains[c], rightGains[c], size);
        if (!compare)
            return;
        for (std::size_t i = 0; i < leftA.size(); ++i)
        {
            ASSERT_EQ(bitsOf(leftA[i]), bitsOf(leftB[i])) << where << " sample " << i;
            ASSERT_EQ(bitsOf(rightA[i]), bitsOf(rightB[i])) << where << " sample " << i;
        }
        for (std::size_t c = 0; c < count; ++c)
        {
            const std::string copy = where + " copy " + std::to_string(c);
            expectSameState(together[c], alone[c], copy);
            EXPECT_EQ(bitsOf(together[c].positionNow()), bitsOf(alone[c].positionNow())) << copy;
            EXPECT_EQ(bitsOf(together[c].subPhase()), bitsOf(alone[c].subPhase())) << copy;
            EXPECT_EQ(bitsOf(together[c].partnerPhase()), bitsOf(alone[c].partnerPhase())) << copy;
            EXPECT_EQ(bitsOf(together[c].syncedPhase()), bitsOf(alone[c].syncedPhase())) << copy;
            EXPECT_EQ(bitsOf(together[c].pendingSyncStep()), bitsOf(alone[c].pendingSyncStep())) << copy;
            EXPECT_EQ(bitsOf(together[c].thirdPhase()), bitsOf(alone[c].thirdPhase())) << copy;
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_EQ(bitsOf(together[c].toneFilterState()[i]), bitsOf(alone[c].toneFilterState()[i]))
                    << copy << " tone filter " << i;
            EXPECT_EQ(bitsOf(together[c].emberAccentLevel()), bitsOf(alone[c].emberAccentLevel())) << copy;
            EXPECT_EQ(bitsOf(together[c].slideStartFrequency()), bitsOf(alone[c].slideStartFrequency())) << copy;
            EXPECT_EQ(bitsOf(together[c].prismLowPass()), bitsOf(alone[c].prismLowPass())) << copy;
        }
    };
    // Warm-up: the controls and the table position settle.
    for (int b = 0; b < 200; ++b)
        ASSERT_NO_FATAL_FAILURE(render(64, OscWarpMode::off, 0.0f, b % 40 == 0, name + " warm-up"));
    // Changes: 3 character offset, 4 pitch, 5 declick, 7 note, 8 release;
    // 10 drift on, 11 drift off; 12 a warp at work for this block.
    const std::pair<int, int> steps[] = {{16, 0},  {13, 0}, {64, 3}, {16, 0}, {100, 4}, {3, 0},  {37, 5},
                                         {16, 0},  {64, 10}, {64, 11}, {16, 12}, {4, 8}, {130, 0}, {16, 7},
                                         {256, 0}, {16, 0}};
    int b = 0;
    for (const auto& [size, change] : steps)
    {
        if (change == 3 || change == 4 || change == 5)
        {
            // One copy only: its group of four renders alone.
            applyOscillatorChange(together[5 % count], change);
            applyOscillatorChange(alone[5 % count], change);
        }
        else if (change == 10 || change == 11 || change == 13)
        {
            if (change == 13)
            {
                p.detail1 = 0.9f - p.detail1;
                p.detail3 = 0.8f - p.detail3;
            }
            else
                p.drift = change == 10 ? 4.0f : 0.0f;
            Oscillator::setUnisonSourceParameters(together, p, fm);
            Oscillator::setUnisonSourceParameters(alone, p, fm);
        }
        else if (change == 7 || change == 8)
            for (std::size_t c = 0; c < count; ++c)
            {
                applyOscillatorChange(together[c], change);
                applyOscillatorChange(alone[c], change);
            }
        const bool warped = change == 12;
        // Every third block sums both sides into one bus.
        ASSERT_NO_FATAL_FAILURE(render(size, warped ? OscWarpMode::bendUp : OscWarpMode::off, warped ? 0.3f : 0.0f,
                                       true, name + ", block " + std::to_string(b), b % 3 == 2));
        ++b;
    }
    if (!moveDetails)
        return;
    // The first two details move: the copies render alone while they glide
    // and take the lanes again once settled, in blocks of 16 as the voice
    // renders them.
    p.detail1 = std::fmod(p.detail1 + 0.37f, 1.0f);
    p.detail2 = std::fmod(p.detail2 + 0.61f, 1.0f);
    Oscillator::setUnisonSourceParameters(together, p, fm);
    Oscillator::setUnisonSourceParameters(alone, p, fm);
    for (int k = 0; k < 600; ++k)
        ASSERT_NO_FATAL_FAILURE(
            render(16, OscWarpMode::off, 0.0f, true, name + ", details moved, block " + std::to_string(k)));
}

// expectUnisonLanesMatchAtWidth with the lanes limited to each width: groups
// of eight copies (where the processor has AVX-512), of four, and one copy
// at a time.
void expectUnisonLanesMatchCopyByCopy(const OscillatorSourceParameters& p, int copyCount, double hz, float position,
                                      std::uint32_t driftIdentityBase, const std::string& name,
                                      bool moveDetails = false, bool legato = false)
{
    atEveryLaneWidth([&](const std::string& width) {
        expectUnisonLanesMatchAtWidth(p, copyCount, hz, position, driftIdentityBase, name + ", " + width,
                                      moveDetails, legato);
    });
}
} // namespace

TEST(OscillatorBlock, VoltageUnisonCopiesRenderedTogetherEqualCopyByCopy)
{
    // Voltage copies ready for the lanes (settled controls, no drift, a held
    // table position, no warp at work, no declick) render four side by side:
    // the buses and every copy's state stay those of addSamples copy after
    // copy. Every shape with the colour's three step sets (drive and DC
    // block, DC block alone, neither), 16, 9 and 6 copies (lanes and copies
    // left over), pitches low and high.
    struct Case
    {
        int shape;
        float character, detail1, detail2;
        int count;
        double hz;
        float position;
    };
    const Case cases[] = {
        {0, 0.5f, 0.3f, 0.3f, 16, 55.0, 0.4f},   {1, 0.6f, 0.3f, 0.4f, 16, 130.0, 0.0f},
        {2, 0.35f, 0.0f, 0.4f, 9, 440.0, 0.45f}, {3, 0.35f, 0.0f, 0.0f, 16, 220.0, 0.4f},
        {0, 0.9f, 0.8f, 0.0f, 6, 2000.0, 1.0f},  {1, 0.2f, 0.0f, 0.7f, 16, 7000.0, 0.7f},
    };
    for (const Case& v : cases)
    {
        OscillatorSourceParameters p = wavetableRecord();
        p.engine = 5;
        p.sourceShape = v.shape;
        p.character = v.character;
        p.detail1 = v.detail1;
        p.detail2 = v.detail2;
        const std::string name = "shape " + std::to_string(v.shape) + ", character " + std::to_string(v.character)
            + ", " + std::to_string(v.count) + " copies at " + std::to_string(v.hz) + " Hz";
        expectUnisonLanesMatchCopyByCopy(p, v.count, v.hz, v.position, 21u, name);
    }
}

TEST(OscillatorBlock, ArchitectureUnisonCopiesRenderedTogetherEqualCopyByCopy)
{
    // Copies of the source architectures through addUnisonSamples: Reed
    // copies ready for the lanes (settled controls, no drift, a held table
    // position, no warp at work, no declick) render four side by side; the
    // buses and every copy's state stay those of addSamples copy after copy.
    // A sweep of pitch (up to the clamped increment) and controls (sub range
    // below and above its middle, drive, layer) over every shape, 16, 9 and
    // 6 copies. The other architectures take the same route copy by copy.
    struct Case
    {
        int engine, shape;
        float character, detail1, detail2, detail3;
        int count;
        double hz;
        float position;
    };
    const Case cases[] = {
        {7, 0, 0.5f, 0.3f, 0.3f, 0.3f, 16, 55.0, 0.4f},     {7, 1, 0.9f, 0.8f, 0.7f, 0.0f, 16, 130.0, 0.0f},
        {7, 3, 0.0f, 0.0f, 0.45f, 1.0f, 9, 440.0, 1.0f},    {7, 0, 1.0f, 1.0f, 0.9f, 0.6f, 16, 2500.0, 0.7f},
        {7, 1, 0.2f, 0.5f, 0.2f, 0.5f, 6, 7000.0, 0.25f},   {7, 3, 0.7f, 0.4f, 0.6f, 0.2f, 16, 21000.0, 0.55f},
        {7, 2, 0.5f, 0.3f, 0.3f, 0.3f, 16, 220.0, 0.4f},    {8, 0, 0.5f, 0.3f, 0.3f, 0.3f, 8, 330.0, 0.4f},
        {9, 1, 0.6f, 0.4f, 0.5f, 0.7f, 8, 180.0, 0.3f},     {10, 3, 0.4f, 0.6f, 0.2f, 0.5f, 8, 95.0, 0.6f},
        {11, 0, 0.3f, 0.5f, 0.5f, 0.3f, 8, 260.0, 0.4f},    {12, 1, 0.8f, 0.2f, 0.7f, 0.4f, 8, 70.0, 0.5f},
        {7, 2, 0.6f, 0.7f, 0.8f, 0.4f, 12, 880.0, 0.6f},
    };
    for (const Case& v : cases)
    {
        OscillatorSourceParameters p = wavetableRecord();
        p.engine = v.engine;
        p.sourceShape = v.shape;
        p.character = v.character;
        p.detail1 = v.detail1;
        p.detail2 = v.detail2;
        p.detail3 = v.detail3;
        const std::string name = "engine " + std::to_string(v.engine) + ", shape " + std::to_string(v.shape)
            + ", character " + std::to_string(v.character) + ", " + std::to_string(v.count) + " copies at "
            + std::to_string(v.hz) + " Hz";
        expectUnisonLanesMatchCopyByCopy(p, v.count, v.hz, v.position, 31u, name);
    }
}

TEST(OscillatorBlock, CrosswindUnisonCopiesRenderedTogetherEqualCopyByCopy)
{
    // Crosswind copies ready for the lanes render four side by side: the
    // buses and every copy's state (partner and synced phases, the pending
    // sync step) stay those of addSamples copy after copy. Pitches from 55 Hz
    // (rare syncs) to the clamped increment (a sync nearly every sample);
    // ratios whose partner fades out, fades partly and sounds fully; the
    // ring's fade at one, between and at zero; the partner's harmonic on and
    // off; the mix, ring and synced blend at their ends; every shape (the
    // triangle copy by copy); 16, 9 and 6 copies.
    struct Case
    {
        int shape;
        float character, detail1, detail2, detail3;
        int count;
        double hz;
        float position;
    };
    const Case cases[] = {
        {0, 0.5f, 0.3f, 0.3f, 0.3f, 16, 55.0, 0.4f},   {1, 0.5f, 0.3f, 0.3f, 0.3f, 16, 55.0, 0.4f},
        {2, 0.5f, 0.3f, 0.3f, 0.3f, 16, 55.0, 0.4f},   {3, 0.5f, 0.3f, 0.3f, 0.3f, 16, 55.0, 0.4f},
        {0, 1.0f, 1.0f, 0.6f, 1.0f, 16, 2000.0, 0.7f}, {1, 0.8f, 1.0f, 1.0f, 0.5f, 9, 5071.0, 0.2f},
        {2, 0.6f, 1.0f, 0.4f, 0.8f, 16, 7000.0, 0.9f}, {0, 0.0f, 0.0f, 0.0f, 0.0f, 6, 21000.0, 0.0f},
        {2, 1.0f, 0.75f, 1.0f, 1.0f, 16, 4900.0, 1.0f}, {1, 0.3f, 0.5f, 0.7f, 0.2f, 16, 13500.0, 0.5f},
        {0, 0.7f, 0.9f, 0.2f, 0.6f, 9, 300.0, 0.6f},   {2, 0.4f, 0.1f, 0.9f, 0.4f, 6, 1100.0, 0.3f},
        {2, 0.5f, 0.75f, 0.5f, 0.5f, 16, 3300.0, 0.6f}, {1, 0.6f, 0.4f, 0.5f, 0.7f, 12, 660.0, 0.35f},
    };
    for (const Case& v : cases)
    {
        OscillatorSourceParameters p = wavetableRecord();
        p.engine = 9;
        p.sourceShape = v.shape;
        p.character = v.character;
        p.detail1 = v.detail1;
        p.detail2 = v.detail2;
        p.detail3 = v.detail3;
        const std::string name = "shape " + std::to_string(v.shape) + ", character " + std::to_string(v.character)
            + ", detail 1 " + std::to_string(v.detail1) + ", " + std::to_string(v.count) + " copies at "
            + std::to_string(v.hz) + " Hz";
        expectUnisonLanesMatchCopyByCopy(p, v.count, v.hz, v.position, 41u, name);
    }

    // The partner's ratio follows the first detail every 32 samples: once a
    // new detail settles, the copies' old ratio holds until their refresh.
    // Short blocks across the settling, compared sample by sample.
    OscillatorSourceParameters p = wavetableRecord();
    p.engine = 9;
    p.detail1 = 0.3f;
    const Fm4Parameters fm {};
    std::vector<Oscillator> together(8), alone(8);
    for (auto* copies : {&together, &alone})
    {
        for (std::size_t c = 0; c < copies->size(); ++c)
        {
            Oscillator& o = (*copies)[c];
            o.prepare(44100.0, &WavetableBank::factory(), 44100.0);
            o.setFrequency(900.0 * (1.0 + 0.003 * static_cast<double>(c)));
            o.reset(static_cast<double>(c) / 8.0);
            o.setNoteExpression(1.0f, false, 57);
        }
        Oscillator::setUnisonSourceParameters(*copies, p, fm);
        for (Oscillator& o : *copies)
            o.sourceNoteOn(true);
    }
    const std::vector<float> phases(8, 0.0f), gains(8, 0.5f);
    for (const float detail : {0.3f, 0.8f, 0.35f})
    {
        p.detail1 = detail;
        Oscillator::setUnisonSourceParameters(together, p, fm);
        Oscillator::setUnisonSourceParameters(alone, p, fm);
        for (int b = 0; b < 3000; ++b)
        {
            const int size = b % 3 == 0 ? 5 : 4;
            std::vector<float> leftA(static_cast<std::size_t>(size), 0.0f);
            std::vector<float> rightA = leftA, leftB = leftA, rightB = leftA;
            Oscillator::addUnisonSamples(together, 0.4f, phases.data(), OscWarpMode::off, 0.0f, leftA.data(),
                                         rightA.data(), gains.data(), gains.data(), size);
            for (std::size_t c = 0; c < alone.size(); ++c)
                alone[c].addSamples(0.4f, 0.0, OscWarpMode::off, 0.0f, leftB.data(), rightB.data(), 0.5f, 0.5f,
                                    size);
            const std::string where = "detail 1 to " + std::to_string(detail) + ", block " + std::to_string(b);
            for (std::size_t i = 0; i < leftA.size(); ++i)
            {
                ASSERT_EQ(bitsOf(leftA[i]), bitsOf(leftB[i])) << where << " sample " << i;
                ASSERT_EQ(bitsOf(rightA[i]), bitsOf(rightB[i])) << where << " sample " << i;
            }
        }
        for (std::size_t c = 0; c < alone.size(); ++c)
        {
            expectSameState(together[c], alone[c], "detail 1 copy " + std::to_string(c));
            EXPECT_EQ(bitsOf(together[c].syncedPhase()), bitsOf(alone[c].syncedPhase()));
            EXPECT_EQ(bitsOf(together[c].pendingSyncStep()), bitsOf(alone[c].pendingSyncStep()));
        }
    }
}

TEST(OscillatorBlock, ZadedUnisonCopiesRenderedTogetherEqualCopyByCopy)
{
    // Zaded copies ready for the lanes render four side by side, with the
    // third detail up (the motion: the drift phases stepped every sample,
    // phase A bending the wave, moving the pulse's amount and the layer's
    // width) and down; the buses and every copy's state, the drift phases
    // among it, stay those of addSamples copy after copy. Every shape (the
    // triangle copy by copy), the pulse's amount clamped at both ends by the
    // motion, the bend's and harmonic's fade ending (at about 2 kHz, across a
    // group of copies), pitches up to the clamped increment, the drive from
    // character 0 to 1; 16, 9 and 6 copies.
    struct Case
    {
        int shape;
        float character, detail1, detail2, detail3;
        int count;
        double hz;
        float position;
    };
    const Case cases[] = {
        {0, 0.0f, 0.3f, 0.3f, 0.3f, 16, 55.0, 0.4f},     {0, 0.5f, 0.3f, 0.3f, 0.3f, 16, 55.0, 0.4f},
        {1, 0.9f, 0.8f, 0.7f, 1.0f, 16, 130.0, 0.0f},    {1, 0.4f, 0.2f, 0.6f, 1.0f, 9, 260.0, 1.0f},
        {1, 0.6f, 0.5f, 0.5f, 0.0f, 16, 440.0, 0.3f},    {3, 1.0f, 0.0f, 0.45f, 0.6f, 9, 1960.0, 0.7f},
        {3, 0.3f, 0.7f, 0.0f, 0.0f, 16, 330.0, 0.5f},    {0, 1.0f, 1.0f, 1.0f, 1.0f, 16, 9850.0, 0.2f},
        {1, 0.7f, 0.4f, 0.6f, 0.2f, 6, 7000.0, 0.55f},   {3, 0.2f, 0.5f, 0.2f, 0.5f, 16, 21000.0, 0.9f},
        {0, 0.5f, 0.0f, 0.0f, 0.0f, 6, 23000.0, 0.0f},   {2, 0.5f, 0.3f, 0.3f, 0.3f, 16, 220.0, 0.4f},
        {1, 0.5f, 0.4f, 0.5f, 0.6f, 12, 520.0, 0.45f},
    };
    for (const Case& v : cases)
    {
        OscillatorSourceParameters p = wavetableRecord();
        p.engine = 12;
        p.sourceShape = v.shape;
        p.character = v.character;
        p.detail1 = v.detail1;
        p.detail2 = v.detail2;
        p.detail3 = v.detail3;
        const std::string name = "shape " + std::to_string(v.shape) + ", character " + std::to_string(v.character)
            + ", detail 3 " + std::to_string(v.detail3) + ", " + std::to_string(v.count) + " copies at "
            + std::to_string(v.hz) + " Hz";
        expectUnisonLanesMatchCopyByCopy(p, v.count, v.hz, v.position, 41u, name);
    }
}

TEST(OscillatorBlock, LoneZadedCopyUnderGlidingControlsEqualsSampleBySampleRendering)
{
    // A lone Zaded copy whose controls glide every block (a route moving a
    // detail), every shape, the motion on and off, drift on and off, low and
    // high pitches (the triangle's mip level and the harmonic's fade moving
    // with the step), a pitch change, a declick and blocks past the chunk:
    // output and state equal processSample's bit for bit.
    struct Case
    {
        int shape;
        float detail3;
        bool drift;
        double hz;
    };
    const Case cases[] = {
        {0, 0.4f, false, 110.0}, {1, 0.9f, true, 220.0},  {2, 0.4f, false, 110.0}, {2, 0.0f, true, 1500.0},
        {2, 0.7f, true, 5200.0}, {3, 0.6f, false, 330.0}, {1, 0.0f, false, 9000.0}, {0, 1.0f, true, 2600.0},
    };
    const int sizes[] = {1, 8, 37, 64, 65, 130, 8, 200, 3};
    const Fm4Parameters fm {};
    for (const Case& c : cases)
        for (int variant = 0; variant < 2; ++variant)
        {
            OscillatorSourceParameters p = wavetableRecord();
            p.engine = 12;
            p.sourceShape = c.shape;
            p.character = 0.45f;
            p.detail1 = 0.3f;
            p.detail2 = 0.5f;
            p.detail3 = c.detail3;
            OscillatorSourceParameters q = p;
            Oscillator reference;
            Oscillator blocked;
            startPair(reference, blocked, p, fm, c.hz, 29u, true);
            if (c.drift)
                for (Oscillator* osc : {&reference, &blocked})
                    osc->setSourceOffsets(0.1f, 7.0f);
            for (std::size_t b = 0; b < std::size(sizes); ++b)
            {
                // The second detail moves every block; the character on two of them (the drive's amount).
                for (OscillatorSourceParameters* r : {&p, &q})
                {
                    r->detail2 = 0.9f - r->detail2 * 0.8f;
                    if (b % 4 == 2)
                        r->character = 0.9f - r->character;
                }
                reference.setSourceParameters(p, fm);
                blocked.setSourceParameters(q, fm);
                const int change = b == 4 ? 4 : (b == 6 ? 5 : 0);
                const EngineStep s {sizes[b], 0.35f + 0.05f * static_cast<float>(b % 3), 0.0, OscWarpMode::off,
                                    0.0f, change};
                applyOscillatorChange(reference, change);
                applyOscillatorChange(blocked, change);
                const std::string where = "shape " + std::to_string(c.shape) + " detail 3 "
                    + std::to_string(c.detail3) + (c.drift ? " drift" : "") + " at " + std::to_string(c.hz)
                    + " Hz, variant " + std::to_string(variant) + " block " + std::to_string(b);
                ASSERT_NO_FATAL_FAILURE(expectStepBitForBit(reference, blocked, s, variant, where));
            }
        }
}

TEST(OscillatorBlock, FoundryUnisonCopiesRenderedTogetherEqualCopyByCopy)
{
    // Foundry copies ready for the lanes render four side by side; the buses
    // and every copy's state (partner and third phases, tone filter, drive)
    // stay those of addSamples copy after copy. The partner and third ratios
    // from a quarter to four times the pitch, their fades in and past their
    // ramp, the harmonics on either side of their cut-off, the amounts at
    // and past their clamps (positions 0, 0.05, 0.93, 1), the mix weights at
    // both ends, 16, 9 and 6 copies, pitches from 55 Hz to the clamped
    // increment, every shape; then the ratios' details move (the lanes wait
    // for the ratios' refresh).
    struct Case
    {
        int shape;
        float character, detail1, detail2, detail3;
        int count;
        double hz;
        float position;
    };
    const Case cases[] = {
        {0, 0.0f, 0.3f, 0.3f, 0.3f, 16, 55.0, 0.4f},   {0, 0.5f, 0.3f, 0.3f, 0.3f, 16, 55.0, 0.4f},
        {1, 0.9f, 1.0f, 0.0f, 0.0f, 16, 130.0, 0.0f},  {3, 0.2f, 0.0f, 1.0f, 1.0f, 9, 440.0, 1.0f},
        {0, 1.0f, 1.0f, 0.75f, 0.6f, 16, 5200.0, 0.93f}, {1, 0.4f, 0.7f, 1.0f, 0.5f, 6, 3000.0, 0.05f},
        {3, 0.7f, 0.5f, 0.5f, 0.2f, 16, 21000.0, 0.55f}, {3, 0.3f, 1.0f, 1.0f, 0.4f, 16, 1640.0, 0.3f},
        {0, 0.8f, 1.0f, 0.0f, 0.9f, 16, 2460.0, 0.6f},   {1, 0.6f, 0.55f, 0.45f, 0.8f, 9, 11000.0, 0.92f},
        {2, 0.5f, 0.3f, 0.3f, 0.3f, 16, 220.0, 0.4f},    {3, 0.5f, 0.6f, 0.4f, 0.5f, 12, 700.0, 0.45f},
    };
    for (const Case& v : cases)
    {
        OscillatorSourceParameters p = wavetableRecord();
        p.engine = 10;
        p.sourceShape = v.shape;
        p.character = v.character;
        p.detail1 = v.detail1;
        p.detail2 = v.detail2;
        p.detail3 = v.detail3;
        const std::string name = "Foundry, shape " + std::to_string(v.shape) + ", character "
            + std::to_string(v.character) + ", details " + std::to_string(v.detail1) + " / "
            + std::to_string(v.detail2) + " / " + std::to_string(v.detail3) + ", " + std::to_string(v.count)
            + " copies at " + std::to_string(v.hz) + " Hz";
        expectUnisonLanesMatchCopyByCopy(p, v.count, v.hz, v.position, 41u, name, true);
    }
}

TEST(OscillatorBlock, EmberUnisonCopiesRenderedTogetherEqualCopyByCopy)
{
    // Ember copies ready for the lanes render four side by side with their
    // accent decaying per sample: the buses and every copy's state (accent
    // level, glide) stay those of addSamples copy after copy. Pitches across
    // the selects (the harmonic's fade held at 1 and moving, the bend's fade,
    // the harmonics switched off, the clamped increment), fast and slow
    // accent decay, no accent and a full one, legato glides (one copy's
    // pitch jumps), every shape (the triangle copy by copy), 16, 9 and 6
    // copies.
    struct Case
    {
        int shape;
        float character, detail1, detail2, detail3;
        int count;
        double hz;
        float position;
        bool legato;
    };
    const Case cases[] = {
        {0, 0.0f, 0.3f, 0.3f, 0.3f, 16, 55.0, 0.4f, false},   {0, 0.5f, 0.0f, 1.0f, 0.0f, 16, 380.0, 0.4f, false},
        {1, 1.0f, 1.0f, 0.6f, 0.5f, 9, 1200.0, 0.0f, false},  {3, 0.7f, 0.5f, 0.8f, 0.2f, 16, 2500.0, 0.7f, false},
        {3, 0.2f, 0.2f, 0.5f, 0.4f, 6, 7000.0, 1.0f, false},  {0, 0.4f, 0.6f, 0.4f, 0.7f, 16, 9800.0, 0.55f, false},
        {1, 0.9f, 0.3f, 0.9f, 0.0f, 16, 23000.0, 0.3f, false}, {2, 0.5f, 0.3f, 0.3f, 0.3f, 8, 330.0, 0.4f, false},
        {0, 0.5f, 0.3f, 0.7f, 0.6f, 16, 220.0, 0.4f, true},   {3, 0.3f, 0.1f, 0.4f, 0.05f, 9, 1500.0, 0.2f, true},
        {1, 0.6f, 0.8f, 0.0f, 1.0f, 6, 90.0, 0.8f, true},     {0, 0.8f, 0.5f, 0.5f, 0.0f, 16, 440.0, 0.4f, true},
        {0, 0.6f, 0.4f, 0.8f, 0.3f, 12, 600.0, 0.5f, false},  {2, 0.5f, 0.5f, 0.6f, 0.4f, 12, 300.0, 0.3f, true},
    };
    for (const Case& v : cases)
    {
        OscillatorSourceParameters p = wavetableRecord();
        p.engine = 8;
        p.sourceShape = v.shape;
        p.character = v.character;
        p.detail1 = v.detail1;
        p.detail2 = v.detail2;
        p.detail3 = v.detail3;
        const std::string name = "shape " + std::to_string(v.shape) + ", character " + std::to_string(v.character)
            + ", details " + std::to_string(v.detail1) + " / " + std::to_string(v.detail2) + " / "
            + std::to_string(v.detail3) + ", " + std::to_string(v.count) + " copies at " + std::to_string(v.hz)
            + " Hz" + (v.legato ? ", legato" : "");
        expectUnisonLanesMatchCopyByCopy(p, v.count, v.hz, v.position, 41u, name, false, v.legato);
    }
    // The glide coefficient refreshes every 32 samples: after the glide
    // time moves and settles, the first blocks in lanes hold an old
    // coefficient up to each copy's refresh while a legato glide (a new
    // pitch every block) is under way.
    OscillatorSourceParameters p = wavetableRecord();
    p.engine = 8;
    p.detail3 = 0.5f;
    const Fm4Parameters fm {};
    std::vector<Oscillator> together(8), alone(8);
    for (auto* copies : {&together, &alone})
    {
        for (std::size_t c = 0; c < copies->size(); ++c)
        {
            Oscillator& o = (*copies)[c];
            o.prepare(8000.0, &WavetableBank::factory(), 8000.0); // the controls settle sooner
            o.setFrequency(110.0 + 3.0 * static_cast<double>(c));
            o.reset(static_cast<double>(c) / 8.0);
        }
        Oscillator::setUnisonSourceParameters(*copies, p, fm);
        for (Oscillator& o : *copies)
        {
            o.setNoteExpression(1.0f, true, 45);
            o.sourceNoteOn(true);
        }
    }
    const std::vector<float> phases(8, 0.0f), gains(8, 0.5f);
    // Blocks of sizes from 1 up: the controls settle at many offsets into
    // the refresh period.
    const int sizes[] = {1, 2, 16, 48, 7};
    for (int b = 0; b < 3000; ++b)
    {
        const int size = sizes[b % 5];
        if (b % 250 == 0)
        {
            p.detail3 = 0.7f - p.detail3;
            Oscillator::setUnisonSourceParameters(together, p, fm);
            Oscillator::setUnisonSourceParameters(alone, p, fm);
        }
        for (auto* copies : {&together, &alone})
            for (std::size_t c = 0; c < copies->size(); ++c)
                (*copies)[c].setFrequency((b % 2 == 0 ? 110.0 : 190.0) + 3.0 * static_cast<double>(c));
        std::vector<float> leftA(48, 0.0f), rightA(48, 0.0f), leftB(48, 0.0f), rightB(48, 0.0f);
        Oscillator::addUnisonSamples(together, 0.0f, phases.data(), OscWarpMode::off, 0.0f, leftA.data(),
                                     rightA.data(), gains.data(), gains.data(), size);
        for (std::size_t c = 0; c < alone.size(); ++c)
            alone[c].addSamples(0.0f, 0.0, OscWarpMode::off, 0.0f, leftB.data(), rightB.data(), 0.5f, 0.5f, size);
        for (std::size_t i = 0; i < leftA.size(); ++i)
            ASSERT_EQ(bitsOf(leftA[i]), bitsOf(leftB[i])) << "glide block " << b << " sample " << i;
        for (std::size_t c = 0; c < alone.size(); ++c)
            ASSERT_EQ(bitsOf(together[c].slideStartFrequency()), bitsOf(alone[c].slideStartFrequency()))
                << "glide block " << b << " copy " << c;
    }
}

TEST(OscillatorBlock, PrismUnisonCopiesRenderedTogetherEqualCopyByCopy)
{
    // Prism copies ready for the lanes render four side by side: the buses and
    // every copy's state (phases, low pass, DC block) stay those of addSamples
    // copy after copy. The table blend at 0 (basic wave alone), between and
    // at 1 (frames alone; a single frame at the ends of the position), every
    // shape (the triangle with the basic wave copy by copy), the character on
    // both sides of the low pass / bright mix's turn, the pitch through the
    // bend's fade, the low pass coefficient's limit, the harmonic's cut-off
    // and the clamped increment; 16, 9 and 6 copies.
    struct Case
    {
        int shape;
        float character, detail1, detail2, detail3;
        int count;
        double hz;
        float position;
    };
    const Case cases[] = {
        {0, 0.0f, 0.3f, 0.3f, 0.3f, 16, 55.0, 0.4f},    {1, 0.35f, 0.5f, 0.6f, 0.0f, 16, 130.0, 0.0f},
        {3, 0.7f, 1.0f, 1.0f, 1.0f, 9, 440.0, 1.0f},    {2, 0.2f, 0.4f, 0.5f, 1.0f, 16, 1000.0, 0.55f},
        {2, 0.5f, 0.3f, 0.3f, 0.3f, 8, 220.0, 0.4f},    {0, 1.0f, 0.0f, 0.9f, 0.6f, 16, 1500.0, 0.7f},
        {1, 0.34f, 0.8f, 0.2f, 0.5f, 6, 3500.0, 0.25f}, {3, 0.36f, 0.6f, 0.4f, 0.2f, 16, 9800.0, 0.9f},
        {0, 0.9f, 1.0f, 0.7f, 0.8f, 16, 21500.0, 0.3f}, {1, 0.1f, 0.2f, 0.0f, 0.05f, 16, 370.0, 0.6f},
        {0, 0.6f, 0.5f, 0.5f, 0.5f, 12, 500.0, 0.5f},
    };
    for (const Case& v : cases)
    {
        OscillatorSourceParameters p = wavetableRecord();
        p.engine = 11;
        p.sourceShape = v.shape;
        p.character = v.character;
        p.detail1 = v.detail1;
        p.detail2 = v.detail2;
        p.detail3 = v.detail3;
        const std::string name = "Prism shape " + std::to_string(v.shape) + ", character "
            + std::to_string(v.character) + ", blend " + std::to_string(v.detail3) + ", " + std::to_string(v.count)
            + " copies at " + std::to_string(v.hz) + " Hz";
        expectUnisonLanesMatchCopyByCopy(p, v.count, v.hz, v.position, 31u, name);
    }
}

TEST(OscillatorBlock, RecordingRunsEqualSampleBySampleRendering)
{
    // A bank's recording through the plain sample player renders in runs: the
    // same mids (renderSamples, addSamples), mid and side sums
    // (addStereoSamples) and state as processSample calls, through pitch and
    // start changes, loop wraps, the one-shot's end and note restarts. A
    // sounding resonator and the vector sample player take the sample-by-sample
    // fallback of addStereoSamples.
    struct Case { const char* name; int mode; float resonatorMix; bool vectorPlayer; };
    const Case cases[] = {
        {"one-shot", 1, 0.0f, false},
        {"loop", 3, 0.0f, false},
        {"loop with resonator", 3, 35.0f, false},
        {"vector sample player", 3, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        const auto bank = test::noiseRecording(c.mode, 2000, 5u);
        OscillatorSourceParameters p = test::sampleSourceRecord();
        p.zadedResonatorMix = c.resonatorMix;
        if (c.vectorPlayer)
        {
            p.synthesisCore = 1;
            p.vectorSample.playbackOn = true;
            p.vectorSample.loopMode = 1;
        }
        Oscillator reference, stored, added, stereo;
        Oscillator* all[] = {&reference, &stored, &added, &stereo};
        for (Oscillator* osc : all)
        {
            osc->prepare(48000.0, bank.get(), 48000.0);
            osc->setSourceParameters(p, {});
            osc->setFrequency(261.6);
            osc->reset(0.0);
            osc->setNoteExpression(0.8f, false, 60);
            osc->sourceNoteOn(true);
        }
        EXPECT_EQ(stored.playsPlainSample(), !c.vectorPlayer) << c.name;
        struct Block { int n; double hz; float start; bool restart; };
        const Block blocks[] = {{1, 261.6, 0.1f, false},     {64, 261.6, 0.1f, false},   {300, 1046.4, 0.1f, false},
                                {7, 70.0, 0.6f, false},      {500, 3000.0, 0.6f, false}, {129, 261.6, 0.0f, true},
                                {256, 261.6, 0.0f, false},   {0, 500.0, 0.2f, false},    {1000, 5000.0, 0.95f, false},
                                {33, 440.0, 0.3f, true},     {2000, 440.0, 0.3f, false}};
        std::vector<float> expected, expectedSide, out, left, right;
        int b = 0;
        for (const Block& block : blocks)
        {
            const std::string where = std::string(c.name) + " block " + std::to_string(b++);
            for (Oscillator* osc : all)
            {
                osc->setFrequency(block.hz);
                if (block.restart)
                    osc->sourceNoteOn(true);
            }
            const auto n = static_cast<std::size_t>(block.n);
            expected.assign(n, 0.0f);
            expectedSide.assign(n, 0.0f);
            for (std::size_t i = 0; i < n; ++i)
            {
                expected[i] = reference.processSample(block.start, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off,
                                                      0.0f, false);
                expectedSide[i] = reference.secondOutput;
            }
            out.assign(n, 0.0f);
            stored.renderSamples(block.start, 0.0, OscWarpMode::off, 0.0f, out.data(), block.n);
            left.assign(n, 0.25f);
            added.addSamples(block.start, 0.0, OscWarpMode::off, 0.0f, left.data(), left.data(), 0.5f, 0.25f,
                             block.n);
            for (std::size_t i = 0; i < n; ++i)
            {
                ASSERT_EQ(bitsOf(out[i]), bitsOf(expected[i])) << where << " sample " << i;
                float sum = 0.25f;
                sum += expected[i] * 0.5f;
                sum += expected[i] * 0.25f;
                ASSERT_EQ(bitsOf(left[i]), bitsOf(sum)) << where << " sample " << i;
            }
            left.assign(n, 0.125f);
            right.assign(n, -0.5f);
            stereo.addStereoSamples(block.start, 0.0, OscWarpMode::off, 0.0f, left.data(), right.data(), 0.7f, 0.3f,
                                    block.n);
            for (std::size_t i = 0; i < n; ++i)
            {
                ASSERT_EQ(bitsOf(left[i]), bitsOf(0.125f + (expected[i] + expectedSide[i]) * 0.7f))
                    << where << " sample " << i;
                ASSERT_EQ(bitsOf(right[i]), bitsOf(-0.5f + (expected[i] - expectedSide[i]) * 0.3f))
                    << where << " sample " << i;
            }
            for (const Oscillator* osc : {&stored, &added, &stereo})
            {
                expectSameState(reference, *osc, where);
                EXPECT_EQ(bitsOf(reference.samplePlayback().position()), bitsOf(osc->samplePlayback().position()))
                    << where;
                EXPECT_EQ(bitsOf(reference.samplePlayback().lastSide()), bitsOf(osc->samplePlayback().lastSide()))
                    << where;
            }
        }
        // The recording sounded and, for the one-shot, ended.
        if (c.mode == 1)
        {
            EXPECT_EQ(out.back(), 0.0f) << c.name;
        }
    }
}

TEST(OscillatorBlock, RunsAtMovingPositionsEqualSampleBySampleRenderingBitForBit)
{
    // renderSamplesAt against processSample at each sample's position, bit
    // for bit in samples and state: positions gliding across frame
    // boundaries, jumping, held, at and beyond both ends and NaN; banks of
    // noise with several frames and one frame, and the factory bank; phase
    // inputs, a declick pending and drift (the sample-by-sample fallback);
    // runs of 0, 1, odd and long sizes, pitch changes between them.
    std::mt19937 random(91);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<std::vector<float>> noise(5, std::vector<float>(2048));
    for (auto& frame : noise)
        for (float& v : frame)
            v = unit(random);
    const auto noiseFive = WavetableBank::fromFrames(noise, "noise five", true);
    const auto noiseOne = WavetableBank::fromFrames({noise[0]}, "noise one", true);
    ASSERT_NE(noiseFive, nullptr);
    ASSERT_NE(noiseOne, nullptr);

    struct Setting
    {
        const char* name;
        const WavetableBank* bank;
        double hz;
        float drift;
    };
    const Setting settings[] = {
        {"noise five, 220 Hz", noiseFive.get(), 220.0, 0.0f},
        {"noise five, 3 kHz", noiseFive.get(), 3000.0, 0.0f},
        {"noise one, 110 Hz", noiseOne.get(), 110.0, 0.0f},
        {"factory, 440 Hz", &WavetableBank::factory(), 440.0, 0.0f},
        {"noise five, drifting", noiseFive.get(), 220.0, 5.0f},
    };
    enum class Shape { glide, jumps, held, ends, notFinite };
    enum class Between { none, pitchUp, declick };
    struct Run
    {
        int size;
        Shape shape;
        double phaseInput;
        Between change;
    };
    const Run runs[] = {
        {0, Shape::glide, 0.0, Between::none},     {1, Shape::glide, 0.0, Between::none},
        {7, Shape::glide, 0.0, Between::none},     {300, Shape::glide, 0.0, Between::none},
        {64, Shape::jumps, 0.25, Between::none},   {33, Shape::held, 0.0, Between::pitchUp},
        {200, Shape::ends, -0.6, Between::none},   {16, Shape::notFinite, 0.0, Between::none},
        {40, Shape::glide, 0.0, Between::declick}, {500, Shape::glide, 1.75, Between::none},
    };
    const auto positionAt = [](Shape shape, int i) {
        switch (shape)
        {
            case Shape::glide: return 0.5f + 0.5f * std::sin(0.013f * static_cast<float>(i));
            case Shape::jumps: return static_cast<float>((i * 7) % 11) / 10.0f;
            case Shape::held: return 0.3f;
            case Shape::ends: return -0.5f + 2.0f * static_cast<float>(i % 40) / 39.0f;
            case Shape::notFinite: return i % 3 == 0 ? kNaN : 0.6f;
        }
        return 0.0f;
    };

    for (const Setting& s : settings)
    {
        Oscillator reference;
        Oscillator moved;
        OscillatorSourceParameters record = wavetableRecord();
        record.drift = s.drift;
        for (Oscillator* osc : {&reference, &moved})
        {
            osc->prepare(48000.0, s.bank, 48000.0);
            osc->setSourceParameters(record, {});
            osc->setDriftIdentity(5u);
            osc->setFrequency(s.hz);
            osc->reset(0.2);
            osc->sourceNoteOn(true);
        }
        bool steadySeen = false;
        for (std::size_t r = 0; r < std::size(runs); ++r)
        {
            const Run& run = runs[r];
            for (Oscillator* osc : {&reference, &moved})
            {
                if (run.change == Between::pitchUp)
                    osc->setFrequency(s.hz * 2.7);
                if (run.change == Between::declick)
                    osc->sourceChanged = true;
            }
            steadySeen = steadySeen || moved.cleanSteady();
            const std::string where = std::string(s.name) + ", run " + std::to_string(r);
            const auto n = static_cast<std::size_t>(run.size);
            std::vector<float> positions(n);
            for (std::size_t i = 0; i < n; ++i)
                positions[i] = positionAt(run.shape, static_cast<int>(i));
            std::vector<float> expected(n), out(n + 1, -7.0f);
            for (std::size_t i = 0; i < n; ++i)
                expected[i] = reference.processSample(positions[i], run.phaseInput, OscWarpMode::off, 0.0f, 0.0f,
                                                      OscWarpMode::off, 0.0f, false);
            {
                tembra::test::AllocationGuard guard;
                moved.renderSamplesAt(positions.data(), run.phaseInput, OscWarpMode::off, 0.0f, out.data(), run.size);
            }
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(bitsOf(out[i]), bitsOf(expected[i])) << where << " sample " << i;
            EXPECT_EQ(out[n], -7.0f) << where << ": wrote past the run";
            expectSameState(reference, moved, where);
            // The next held-position sample reads the same cached frames.
            EXPECT_EQ(bitsOf(moved.processSample(0.3f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false)),
                      bitsOf(reference.processSample(0.3f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f,
                                                     false)))
                << where;
        }
        EXPECT_EQ(steadySeen, s.drift == 0.0f) << s.name;
    }
}

TEST(OscillatorBlock, SynthesisedAndClassicRunsAtMovingPositionsEqualSampleBySampleRendering)
{
    // renderSamplesAt for the classic engines (every shape) and the model
    // frame's engines against processSample at each sample's position: the
    // positions gliding, jumping, beyond both ends and NaN, after the
    // controls settled (the settled kernels) and while they glide; drift,
    // warps, phase inputs, pitch, declick, note and release between runs of
    // 0, 1, odd and long sizes. Output and state equal bit for bit.
    struct Source
    {
        const char* name;
        int engine;
        int core = 0;
        bool partialStructure = false;
    };
    const Source sources[] = {
        {"Vintage", 1},   {"Hard Digital", 2}, {"Electric", 3}, {"FM Operators", 4},
        {"Voltage", 5},   {"Poly Circuit", 6}, {"Reed", 7},     {"Ember", 8},
        {"Crosswind", 9}, {"Foundry", 10},     {"Prism", 11},   {"Zaded", 12},
        {"Overtone", 13}, {"partial structure", 13, 0, true},   {"Voltage in the Spectrum core", 5, 2},
        {"Vintage in the Spectrum core", 1, 2},
    };
    enum class Path { glide, jumps, ends, notFinite, held };
    const auto positionAt = [](Path path, float base, int i) {
        switch (path)
        {
            case Path::glide: return base + 0.3f * std::sin(0.021f * static_cast<float>(i));
            case Path::jumps: return static_cast<float>((i * 7) % 11) / 10.0f;
            case Path::ends: return -0.5f + 2.0f * static_cast<float>(i % 40) / 39.0f;
            case Path::notFinite: return i % 3 == 0 ? kNaN : base;
            case Path::held: return base;
        }
        return 0.0f;
    };
    struct Run
    {
        EngineStep step; // its position is the base of the path
        Path path;
    };
    // Changes: 0 none, 1 controls, 2 drift on, 3 drift off, 4 pitch, 5 declick, 6 shape, 7 note, 8 release.
    const Run runs[] = {
        {{0, 0.5f, 0.0, OscWarpMode::off, 0.0f, 0}, Path::glide},
        {{1, 0.5f, 0.0, OscWarpMode::off, 0.0f, 0}, Path::glide},
        {{300, 0.5f, 0.0, OscWarpMode::off, 0.0f, 0}, Path::glide},
        {{64, 0.4f, 0.25, OscWarpMode::off, 0.0f, 0}, Path::jumps},
        {{77, 0.6f, 0.0, OscWarpMode::bendUp, 0.4f, 1}, Path::glide},
        {{130, 0.6f, -1.3, OscWarpMode::fold, 0.7f, 2}, Path::ends},
        {{31, 0.6f, std::nan(""), OscWarpMode::off, 0.0f, 3}, Path::notFinite},
        {{200, 0.3f, 0.0, OscWarpMode::asym, 0.3f, 4}, Path::glide},
        {{17, 0.3f, 0.0, OscWarpMode::off, 0.0f, 5}, Path::jumps},
        {{65, 0.7f, 0.5, OscWarpMode::pulseWidth, 0.9f, 6}, Path::glide},
        {{3, 0.7f, 0.0, OscWarpMode::off, 0.0f, 7}, Path::ends},
        {{129, 0.45f, 0.0, OscWarpMode::off, 0.0f, 8}, Path::glide},
    };
    Fm4Parameters fm {};
    fm.algorithm = 3;
    fm.index = 0.6f;
    fm.feedback = 0.4f;
    for (std::size_t k = 0; k < 4; ++k)
        fm.operators[k] = {static_cast<float>(k) + 1.5f, 0.8f, 0.002f, 0.05f, 0.6f, 0.01f};
    const auto compareRun = [&positionAt](Oscillator& reference, Oscillator& moved, const Run& run,
                                          const std::string& where) {
        const auto n = static_cast<std::size_t>(run.step.size);
        std::vector<float> positions(n), expected(n), out(n + 1, -7.0f);
        for (std::size_t i = 0; i < n; ++i)
            positions[i] = positionAt(run.path, run.step.position, static_cast<int>(i));
        for (std::size_t i = 0; i < n; ++i)
            expected[i] = reference.processSample(positions[i], run.step.phase, run.step.warp, run.step.amount, 0.0f,
                                                  OscWarpMode::off, 0.0f, false);
        {
            tembra::test::AllocationGuard guard;
            moved.renderSamplesAt(positions.data(), run.step.phase, run.step.warp, run.step.amount, out.data(),
                                  run.step.size);
        }
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(bitsOf(out[i]), bitsOf(expected[i])) << where << " sample " << i;
        EXPECT_EQ(out[n], -7.0f) << where << ": wrote past the run";
        expectSameState(reference, moved, where);
        EXPECT_EQ(bitsOf(reference.positionNow()), bitsOf(moved.positionNow())) << where;
        EXPECT_EQ(bitsOf(reference.subPhase()), bitsOf(moved.subPhase())) << where;
        EXPECT_EQ(bitsOf(reference.partnerPhase()), bitsOf(moved.partnerPhase())) << where;
        EXPECT_EQ(bitsOf(reference.slideStartFrequency()), bitsOf(moved.slideStartFrequency())) << where;
        EXPECT_TRUE(reference.fmBank().sameStateAs(moved.fmBank())) << where;
    };
    for (const Source& source : sources)
        for (int shape = 0; shape < 4; ++shape)
        {
            if (shape > 0 && source.engine != 1 && source.engine != 2 && source.engine != 3 && source.engine != 6
                && source.engine != 5)
                continue; // the shapes matter to the classic and Voltage kernels
            OscillatorSourceParameters p = wavetableRecord();
            p.engine = source.engine;
            p.synthesisCore = source.core;
            p.sourceShape = shape;
            p.partialStructureEnabled = source.partialStructure;
            for (int k = 0; k < OscillatorSourceParameters::partialStructureCount; ++k)
                p.partialStructure[static_cast<std::size_t>(k)] =
                    partialStructureControls[static_cast<std::size_t>(k)].defaultValue;
            p.detail1 = 0.2f;
            p.detail2 = 0.4f;
            p.detail3 = 0.3f;
            OscillatorSourceParameters q = p;
            Oscillator reference, moved;
            startPair(reference, moved, p, fm, 180.0, static_cast<std::uint32_t>(source.engine * 11 + shape), true);
            const std::string name = std::string(source.name) + " shape " + std::to_string(shape);
            // The first runs while the controls glide, then settled ones.
            for (int settle = 0; settle < 2; ++settle)
            {
                for (int b = 0; settle == 1 && b < 200; ++b)
                {
                    ASSERT_NO_FATAL_FAILURE(compareRun(reference, moved,
                                                       {{64, 0.45f, 0.0, OscWarpMode::off, 0.0f, 0}, Path::held},
                                                       name + " settling"));
                }
                for (std::size_t r = 0; r < std::size(runs); ++r)
                {
                    const Run& run = runs[r];
                    applyStepChange(reference, p, run.step.change, fm, &OscillatorSourceParameters::detail3, 0.7f);
                    applyStepChange(moved, q, run.step.change, fm, &OscillatorSourceParameters::detail3, 0.7f);
                    ASSERT_NO_FATAL_FAILURE(compareRun(reference, moved, run,
                                                       name + (settle == 1 ? " settled" : "") + " run "
                                                           + std::to_string(r)));
                }
            }
        }
}

TEST(OscillatorBlock, TableCoreRunsEqualSampleBySampleRendering)
{
    // The Vector and Spectrum table cores through renderSamples and
    // addSamples against processSample, each with the circuits that keep
    // state from sample to sample: the output tap feeding self phase
    // distortion, the table's own self phase distortion, frame selection;
    // the modulator driving linear, exponential and amplitude modulation,
    // noise, phase shaping, width bend and folds, gain smoothing, AC
    // coupling, the DC cut and hard sync. Blocks of 1, odd and long sizes
    // with pitch, controls, note and release between them; output, oscillator
    // and core state equal bit for bit.
    using namespace waveCircuit;
    struct Setting
    {
        int control;
        float value;
    };
    struct Source
    {
        const char* name;
        int core;
        std::vector<Setting> controls;
        bool outputTap = false;
        bool frameSelection = false;
        bool smoothLevels = false;
        bool sync = false;
        bool ac = false;
        bool asymmetricFold = false;
        OscWarpMode warp = OscWarpMode::off;
    };
    const Source sources[] = {
        {"Vector", 1, {}},
        {"Vector, output tap self phase distortion", 1, {}, true, false, false, false, false, false,
         OscWarpMode::selfPhaseDistortion},
        {"Vector, table self phase distortion", 1, {}, false, false, false, false, false, false,
         OscWarpMode::selfPhaseDistortion},
        {"Vector, frame selection", 1, {}, false, true},
        {"Spectrum", 2, {}},
        {"Spectrum, linear FM, noise, shaped phase", 2,
         {{freqMod, 0.4f}, {modRatio, 2.5f}, {noiseLevel, 0.3f}, {noiseMod, 0.2f}, {phaseSkew, 0.5f},
          {phaseShape, 0.0f}, {skewMod, 0.3f}, {modLevel, 0.2f}}},
        {"Spectrum, exponential FM, folds, width, sync", 2,
         {{modType, 1.0f}, {freqMod, 0.3f}, {modWave, 1.0f}, {fold, 2.5f}, {foldMod, 0.4f}, {foldShape, 1.0f},
          {pulseWidth, 0.3f}, {widthShape, 1.0f}, {modRatio, 0.75f}, {tableMorph, 0.0f}},
         false, false, false, true},
        {"Spectrum, AM, smoothed levels, AC, DC cut, asymmetric fold", 2,
         {{modType, 2.0f}, {freqMod, 0.5f}, {modWave, 3.0f}, {fold, 1.5f}, {sourceLevel, 0.7f}, {dcCut, 25.0f},
          {phaseMod, 0.3f}, {modPhase, 90.0f}, {linkPhase, 1.0f}, {noiseLevel, 0.1f}, {noiseTone, -0.4f}},
         false, false, true, false, true, true},
    };
    // Changes: 0 none, 1 controls, 4 pitch, 5 declick, 7 note, 8 release.
    const int sizes[] = {1, 7, 64, 65, 300, 3, 129, 33, 200, 17};
    const int changes[] = {0, 0, 4, 1, 0, 7, 5, 1, 8, 4};
    const double phases[] = {0.0, 0.0, 0.2, 0.0, -1.3, 0.0, std::nan(""), 0.5, 0.0, 0.0};
    const float positions[] = {0.3f, 0.3f, 0.6f, 0.6f, 0.1f, 0.9f, kNaN, 2.0f, 0.45f, 0.45f};
    for (const Source& source : sources)
        for (int variant = 0; variant < 2; ++variant) // 0: render, 1: add to two buses
        {
            OscillatorSourceParameters p = wavetableRecord();
            p.synthesisCore = source.core;
            p.outputTap = source.outputTap;
            p.frameSelection = source.frameSelection;
            p.zadedSmoothLevels = source.smoothLevels;
            p.spectrumSync = source.sync;
            p.spectrumAc = source.ac;
            p.spectrumAsymmetricFold = source.asymmetricFold;
            for (const Setting& s : source.controls)
                p.waveCircuit[static_cast<std::size_t>(s.control)] = s.value;
            OscillatorSourceParameters q = p;
            Oscillator reference, blocked;
            startPair(reference, blocked, p, {}, 180.0, static_cast<std::uint32_t>(source.core * 5 + variant), true);
            for (std::size_t b = 0; b < std::size(sizes); ++b)
            {
                const EngineStep s {sizes[b], positions[b], phases[b], source.warp,
                                    source.warp == OscWarpMode::off ? 0.0f : 0.6f, changes[b]};
                if (s.change == 1)
                    for (OscillatorSourceParameters* r : {&p, &q})
                    {
                        // The core's own controls move with the others.
                        r->waveCircuit[freqMod] = 0.6f - r->waveCircuit[freqMod];
                        r->waveCircuit[modLevel] = 0.3f - r->waveCircuit[modLevel];
                    }
                applyStepChange(reference, p, s.change, {}, &OscillatorSourceParameters::detail3, 0.7f);
                applyStepChange(blocked, q, s.change, {}, &OscillatorSourceParameters::detail3, 0.7f);
                const std::string where =
                    std::string(source.name) + " variant " + std::to_string(variant) + " block " + std::to_string(b);
                ASSERT_NO_FATAL_FAILURE(expectStepBitForBit(reference, blocked, s, variant, where));
                EXPECT_EQ(bitsOf(reference.coreOutput), bitsOf(blocked.coreOutput)) << where;
                const SpectrumTableCore& a = reference.spectrumCore();
                const SpectrumTableCore& c = blocked.spectrumCore();
                EXPECT_EQ(bitsOf(a.carrierPhase()), bitsOf(c.carrierPhase())) << where;
                EXPECT_EQ(bitsOf(a.modulatorPhase()), bitsOf(c.modulatorPhase())) << where;
                EXPECT_EQ(bitsOf(a.output()), bitsOf(c.output())) << where;
                EXPECT_EQ(bitsOf(a.preMixOutput()), bitsOf(c.preMixOutput())) << where;
            }
        }
}
