// FX rack block processing: processBlock(n) must be exactly n calls of
// processSample, bit for bit in the output, the meters and the state that
// later samples depend on, for every routing and across setting changes.
// And the per-block intake, which copies only the algorithm banks in use.
#include "engine/effects/FxDetailControls.h"
#include "engine/fxrack/FxRack.h"
#include "engine/fxrack/ImportedImpulse.h"
#include "engine/modulation/ModulationFrame.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
using namespace tembra;

constexpr double fs = 48000.0;

void chain(FxParameters& p)
{
    p.slots[0].type = 14;      // Space
    p.slots[1].insertMode = 1; // filter insert
    p.slots[1].toneTrack = 0.5f;
    p.slots[3].type = 11;      // Vortrix
    p.slots[6].insertMode = 3; // tanh drive
    p.slots[6].driveDb = 12.0f;
    p.slots[9].type = 1;
    p.slots[9].mix = 0.5f;
}

struct Case
{
    const char* name;
    std::function<void(FxParameters&)> setup;
};

const Case cases[] = {
    { "empty", [](FxParameters&) {} },
    { "chain", chain },
    { "chain with post-rack slots", [](FxParameters& p) { chain(p); p.branch[3] = 2; p.branch[9] = 2; } },
    { "level match", [](FxParameters& p) { chain(p); p.levelMatch = true; } },
    { "reordered, disabled slot", [](FxParameters& p) { chain(p); std::swap(p.order[0], p.order[6]); p.slots[3].enabled = false; } },
    { "effect and inserts off", [](FxParameters& p) { chain(p); p.slots[0].enabled = false; p.slots[1].enabled = false; p.slots[6].enabled = false; } },
    { "parallel", [](FxParameters& p) { chain(p); p.routingMode = 1; p.branch[3] = 1; } },
    { "send return", [](FxParameters& p) { chain(p); p.routingMode = 2; p.branch[0] = 1; } },
    { "graph mode", [](FxParameters& p) { chain(p); p.graphMode = true; } },
};

// Settings changed between blocks: ramps, a slot switched on and off, a new
// type, level matching switched (it starts from the powers followed meanwhile).
void change(FxParameters& p, int step)
{
    switch (step % 4)
    {
        case 0: p.slots[0].mix = 0.3f; p.slots[12].insertMode = 5; break;
        case 1: p.slots[3].enabled = !p.slots[3].enabled; p.slots[2].outputDb = -6.0f; break;
        case 2: p.slots[12].insertMode = 0; p.slots[4].type = 13; break;
        default:
            p.slots[4].type = 0;
            p.slots[0].mix = 1.0f;
            p.slots[2].inputDb = 3.0f;
            p.levelMatch = !p.levelMatch;
            break;
    }
}

using tembra::test::sameBits;

void expectSameTelemetry(const FxRack& a, const FxRack& b, const char* name)
{
    const FxRackTelemetry ta = a.getTelemetrySnapshot(), tb = b.getTelemetrySnapshot();
    for (std::size_t k = 0; k < ta.slots.size(); ++k)
    {
        EXPECT_TRUE(sameBits(ta.slots[k].inputDb, tb.slots[k].inputDb)) << name << " slot " << k;
        EXPECT_TRUE(sameBits(ta.slots[k].outputDb, tb.slots[k].outputDb)) << name << " slot " << k;
        EXPECT_TRUE(sameBits(ta.slots[k].activity, tb.slots[k].activity)) << name << " slot " << k;
    }
    EXPECT_TRUE(sameBits(ta.laneADb, tb.laneADb)) << name;
    EXPECT_TRUE(sameBits(ta.laneBDb, tb.laneBDb)) << name;
    EXPECT_TRUE(sameBits(ta.outputDb, tb.outputDb)) << name;
    EXPECT_TRUE(sameBits(a.levelMatchGain(), b.levelMatchGain())) << name;
}

// Two racks prepared alike with the given settings: one to run sample by
// sample, one in blocks.
std::pair<std::unique_ptr<FxRack>, std::unique_ptr<FxRack>> preparedRacks(const FxParameters& params)
{
    auto perSample = std::make_unique<FxRack>();
    auto block = std::make_unique<FxRack>();
    for (FxRack* rack : { perSample.get(), block.get() })
    {
        rack->prepare(fs);
        rack->setParameters(params);
        rack->reset();
    }
    return { std::move(perSample), std::move(block) };
}

// One telemetry block of the given input through both racks, sample by
// sample and as a block: the outputs must agree bit for bit, then the meters.
testing::AssertionResult sameBlock(FxRack& perSample, FxRack& block, const std::vector<float>& left,
                                   const std::vector<float>& right, const char* name)
{
    std::vector<float> l1 = left, r1 = right, l2 = left, r2 = right;
    const int n = static_cast<int>(left.size());
    perSample.beginTelemetryBlock();
    block.beginTelemetryBlock();
    for (int i = 0; i < n; ++i)
        perSample.processSample(l1[static_cast<std::size_t>(i)], r1[static_cast<std::size_t>(i)]);
    block.processBlock(l2.data(), r2.data(), n);
    perSample.endTelemetryBlock(n);
    block.endTelemetryBlock(n);
    for (int i = 0; i < n; ++i)
    {
        const auto u = static_cast<std::size_t>(i);
        if (!sameBits(l1[u], l2[u]) || !sameBits(r1[u], r2[u]))
            return testing::AssertionFailure() << name << ", block of " << n << ", sample " << i << ": " << l1[u]
                                               << " vs " << l2[u];
    }
    expectSameTelemetry(perSample, block, name);
    return testing::AssertionSuccess();
}

TEST(FxRackBlock, BlockEqualsSampleBySampleForEveryRoutingAndChange)
{
    static constexpr int sizes[] = { 0, 1, 7, 64, 65, 256, 513, 3, 128 };
    for (const auto& c : cases)
    {
        auto params = std::make_unique<FxParameters>();
        c.setup(*params);
        auto [perSample, block] = preparedRacks(*params);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> l1, r1;
        int step = 0;
        for (int round = 0; round < 3; ++round)
            for (int n : sizes)
            {
                l1.resize(static_cast<std::size_t>(n));
                r1.resize(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i)
                {
                    // Silent stretches too: level matching must hold its gain there.
                    const bool silent = round == 1 && i > n / 2;
                    l1[static_cast<std::size_t>(i)] = silent ? 0.0f : dist(rng);
                    r1[static_cast<std::size_t>(i)] = silent ? 0.0f : dist(rng);
                    // Bad input in the last round: the meters must skip it alike.
                    if (round == 2 && i % 97 == 5)
                        l1[static_cast<std::size_t>(i)] = std::numeric_limits<float>::quiet_NaN();
                    if (round == 2 && i % 89 == 3)
                        r1[static_cast<std::size_t>(i)] = -std::numeric_limits<float>::infinity();
                }
                ASSERT_TRUE(sameBlock(*perSample, *block, l1, r1, c.name));

                change(*params, step++);
                perSample->setParameters(*params);
                block->setParameters(*params);
            }
    }
}
// The slot's gains, level, mix and the effects' control modulation come
// from the global modulation, which holds for a block: with every slot
// modulated, moved between blocks and settings ramping inside them, blocks
// of 7, 64 and 256 stay the per-sample path bit for bit.
TEST(FxRackBlock, ModulatedSlotsEqualSampleBySample)
{
    auto params = std::make_unique<FxParameters>();
    // Space, Echo, Ensemble, Compressor, Vector Phase, Spectrum Shaper, GLOWMELT, Fuzz, Contour Shelf.
    const int types[] = { 14, 15, 23, 28, 39, 38, 13, 19, 52 };
    for (std::size_t k = 0; k < std::size(types); ++k)
    {
        auto& slot = params->slots[k];
        slot.type = types[k];
        slot.mix = 0.6f;
        slot.level = 0.5f;
    }
    params->slots[0].levelLaw = true;
    params->slots[3].outputDcBlock = true;
    params->slots[7].gainOnWholeMix = true;
    params->slots[8].level = 0.0f; // a modulated level from 0 silences the wet signal
    auto [perSample, block] = preparedRacks(*params);

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    auto frame = std::make_unique<ModulationFrame>();
    static constexpr int sizes[] = { 7, 64, 256, 7, 256, 64 };
    std::vector<float> left, right;
    for (int round = 0; round < 8; ++round)
        for (int n : sizes)
        {
            // Some offsets at exactly 0 (no gain taken), others moving.
            for (std::size_t k = 0; k < std::size(types); ++k)
            {
                const bool still = (round + static_cast<int>(k)) % 3 == 0;
                frame->fxInput[k] = still ? 0.0f : 6.0f * dist(rng);
                frame->fxOutput[k] = still ? 0.0f : 6.0f * dist(rng);
                frame->fxOutputSquared[k] = still ? 0.0f : 0.5f * dist(rng);
                frame->fxMix[k] = still ? 0.0f : 0.4f * dist(rng);
                for (auto& v : frame->fxParameter[k])
                    v = still ? 0.0f : 0.3f * dist(rng);
                frame->glowmeltHeat[k] = 0.2f * dist(rng);
            }
            perSample->setGlobalModulation(*frame);
            block->setGlobalModulation(*frame);
            left.resize(static_cast<std::size_t>(n));
            right.resize(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
            {
                left[static_cast<std::size_t>(i)] = 0.5f * dist(rng);
                right[static_cast<std::size_t>(i)] = 0.5f * dist(rng);
            }
            ASSERT_TRUE(sameBlock(*perSample, *block, left, right, "modulated slots")) << "round " << round;

            // Mix and gains ramp inside the next blocks; a slot goes off and on.
            params->slots[static_cast<std::size_t>(round) % std::size(types)].mix = 0.2f + 0.1f * static_cast<float>(round % 5);
            params->slots[1].outputDb = round % 2 == 0 ? -4.0f : 2.0f;
            params->slots[2].enabled = round % 4 != 3;
            perSample->setParameters(*params);
            block->setParameters(*params);
        }
}

// Every slot type and insert, enabled, runs its wrapper (gains, level, mix
// law, fade, dry alignment, output DC blocker, held tail, meters) a stretch
// at a time: with the global modulation moved between blocks, settings
// ramping inside them and slots switched off and on, blocks of 7, 64 and 256
// stay the per-sample path bit for bit.
struct WrapperRack
{
    const char* name;
    std::function<void(FxParameters&)> setup;
    std::function<void(FxParameters&, int)> stepChange = {}; // after each block
};

std::shared_ptr<ImpulseReverb> shortResponse()
{
    ImpulseBuffer b(2, 300);
    for (std::size_t i = 0; i < 300; ++i)
    {
        b.channels[0][i] = 0.5f * std::exp(-0.01f * static_cast<float>(i)) * ((i % 7) < 3 ? 1.0f : -1.0f);
        b.channels[1][i] = 0.4f * std::exp(-0.02f * static_cast<float>(i)) * ((i % 5) < 2 ? 1.0f : -1.0f);
    }
    return Tembra3ImportedImpulse::fromBuffer(b, fs, fs, false, true);
}

// The slot's wrapper settings by its position: mix laws, level laws, the
// gain on the whole mix, a level at 0 under modulation.
void wrapperVariant(FxSlotParameters& slot, int k)
{
    slot.mix = 0.3f + 0.04f * static_cast<float>(k);
    slot.level = k % 6 == 5 ? 0.0f : 0.5f;
    slot.levelLaw = k % 4 == 1;
    slot.gainOnWholeMix = k % 4 == 2;
    slot.sineSquaredLaw = k % 5 == 3;
    if (k % 7 == 4)
        slot.mixLawOverride = 1 + k % 5;
    else if (k % 7 == 6)
        slot.mixLaw = 2;
    slot.inputDb = k % 3 == 0 ? 3.0f : 0.0f;
}

void typeRange(FxParameters& p, int first, int last)
{
    for (int t = first, k = 0; t <= last && k < FxRack::slotCount; ++t, ++k)
    {
        auto& slot = p.slots[static_cast<std::size_t>(k)];
        slot.type = t;
        wrapperVariant(slot, k);
    }
}

const WrapperRack wrapperRacks[] = {
    { "types 11-26, a held space tail", [](FxParameters& p) {
          typeRange(p, 11, 26);
          auto& space = p.slots[3].bank(14); // slot 3 holds type 14
          space.mode = 6;
          space.controls[6] = 0.8f;
          space.shimmerGate = false;
      } },
    { "types 27-42, output DC blocker", [](FxParameters& p) {
          typeRange(p, 27, 42);
          p.slots[0].bank(27).bandsCircuit = true; // reads the slot's mix
          p.slots[1].outputDcBlock = true; // type 28
          p.slots[8].bank(35).mode = 3; // up/down bands: reads the slot's mix
          p.slots[5].impulse = shortResponse(); // type 32
      } },
    { "types 43-56, impulse and tone filter", [](FxParameters& p) {
          typeRange(p, 43, 56);
          p.slots[14].type = 32;
          p.slots[14].impulse = shortResponse();
          wrapperVariant(p.slots[14], 14);
          p.slots[15].type = 33;
          p.slots[15].bank(33).mode = 6; // key tracking
          wrapperVariant(p.slots[15], 15);
      } },
    { "inserts", [](FxParameters& p) {
          for (int k = 0; k < 8; ++k)
          {
              auto& slot = p.slots[static_cast<std::size_t>(k)];
              slot.insertMode = k + 1;
              wrapperVariant(slot, k);
          }
          p.slots[1].eqPlacement = 1;
          p.slots[2].eqPlacement = 2;
          p.slots[2].shape = 7;
          p.slots[3].shape = 3;
          p.slots[4].width = 1.6f;
          p.slots[8].type = 15; // an expanded type under an insert
          p.slots[8].insertMode = 3;
          wrapperVariant(p.slots[8], 8);
          p.slots[9].type = 13;
          p.slots[9].insertMode = 1;
          wrapperVariant(p.slots[9], 9);
          p.slots[10].type = 29; // its dry line delays only without the insert
          p.slots[10].insertMode = 2;
          wrapperVariant(p.slots[10], 10);
      },
      // The dry line's delay changes with the line as it was written.
      [](FxParameters& p, int step) { p.slots[10].insertMode = step % 5 < 2 ? 2 : 0; } },
};

TEST(FxRackBlock, EverySlotTypeWrapperEqualsSampleBySample)
{
    for (const auto& c : wrapperRacks)
    {
        auto params = std::make_unique<FxParameters>();
        c.setup(*params);
        // A response serves two racks on two lanes of their own.
        auto perSample = std::make_unique<FxRack>(0);
        auto block = std::make_unique<FxRack>(1);
        for (FxRack* rack : { perSample.get(), block.get() })
        {
            rack->prepare(fs);
            rack->setParameters(*params);
            rack->reset();
        }
        perSample->setKeyOffset(7.0f);
        block->setKeyOffset(7.0f);
        std::mt19937 rng(23);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        auto frame = std::make_unique<ModulationFrame>();
        static constexpr int sizes[] = { 7, 64, 256, 7, 256, 64 };
        std::vector<float> left, right;
        int step = 0;
        for (int round = 0; round < 6; ++round)
            for (int n : sizes)
            {
                for (std::size_t k = 0; k < FxRack::slotCount; ++k)
                {
                    const bool still = (round + static_cast<int>(k)) % 3 == 0;
                    frame->fxInput[k] = still ? 0.0f : 4.0f * dist(rng);
                    frame->fxOutput[k] = still ? 0.0f : 4.0f * dist(rng);
                    frame->fxOutputSquared[k] = still ? 0.0f : 0.4f * dist(rng);
                    frame->fxMix[k] = still ? 0.0f : 0.5f * dist(rng);
                    for (auto& v : frame->fxParameter[k])
                        v = still ? 0.0f : 0.3f * dist(rng);
                    frame->vortrixTwist[k] = 0.3f * dist(rng);
                    frame->ferrixMetal[k] = 0.3f * dist(rng);
                    frame->glowmeltHeat[k] = 0.3f * dist(rng);
                }
                perSample->setGlobalModulation(*frame);
                block->setGlobalModulation(*frame);
                left.resize(static_cast<std::size_t>(n));
                right.resize(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i)
                {
                    // A silent opening: the effects start fed only later.
                    const bool silent = round == 0 && n == 7;
                    left[static_cast<std::size_t>(i)] = silent ? 0.0f : 0.5f * dist(rng);
                    right[static_cast<std::size_t>(i)] = silent ? 0.0f : 0.5f * dist(rng);
                }
                ASSERT_TRUE(sameBlock(*perSample, *block, left, right, c.name)) << "round " << round;

                // Mix, gains and the fade ramp inside the next blocks; the
                // first four slots go off and on again (a held tail among them).
                const auto moved = static_cast<std::size_t>(round * 5 + n) % FxRack::slotCount;
                params->slots[moved].mix = 0.1f + 0.1f * static_cast<float>(round % 8);
                params->slots[step % 2 == 0 ? 0 : 8].mix = step % 4 < 2 ? 0.35f : 0.8f;
                params->slots[(moved + 3) % FxRack::slotCount].outputDb = round % 2 == 0 ? -5.0f : 1.5f;
                params->slots[(moved + 7) % FxRack::slotCount].inputDb = round % 2 == 0 ? 2.0f : -3.0f;
                if (c.stepChange)
                    c.stepChange(*params, step);
                if (step % 3 == 0)
                {
                    auto& toggled = params->slots[static_cast<std::size_t>(step / 3) % 4];
                    toggled.enabled = !toggled.enabled;
                }
                ++step;
                perSample->setParameters(*params);
                block->setParameters(*params);
            }
    }
}

// Every slot type switched off while fed, left off past the point where its
// effect may rest (8 s of quiet output), then switched on and off again in
// silence, so the fade runs while the effect rests: the block path, which
// runs off slots in stretches that end where the rest can begin, stays the
// per-sample path bit for bit. At 8 kHz to keep the 8 s short.
TEST(FxRackBlock, SlotsSwitchedOffUntilTheyRestEqualSampleBySample)
{
#if defined(__SSE__)
    const unsigned int csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040u); // flush to zero, denormals are zero
#endif
    constexpr double rate = 8000.0;
    for (const auto& c : wrapperRacks)
    {
        auto params = std::make_unique<FxParameters>();
        c.setup(*params);
        auto perSample = std::make_unique<FxRack>(0);
        auto block = std::make_unique<FxRack>(1);
        for (FxRack* rack : { perSample.get(), block.get() })
        {
            rack->prepare(rate);
            rack->setParameters(*params);
            rack->reset();
        }
        perSample->setKeyOffset(7.0f);
        block->setKeyOffset(7.0f);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
        std::vector<float> left, right;
        auto run = [&](int samples, bool fed, const char* what) {
            static constexpr int sizes[] = { 7, 64, 250, 513, 1, 129 };
            for (int done = 0, b = 0; done < samples; ++b)
            {
                const int n = std::min(sizes[b % 6], samples - done);
                left.resize(static_cast<std::size_t>(n));
                right.resize(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i)
                {
                    left[static_cast<std::size_t>(i)] = fed ? dist(rng) : 0.0f;
                    right[static_cast<std::size_t>(i)] = fed ? dist(rng) : 0.0f;
                }
                ASSERT_TRUE(sameBlock(*perSample, *block, left, right, c.name)) << what << ", sample " << done;
                done += n;
            }
        };
        auto switchAll = [&](bool on) {
            for (auto& slot : params->slots)
                slot.enabled = on;
            perSample->setParameters(*params);
            block->setParameters(*params);
        };
        run(2000, true, "on and fed");
        switchAll(false);
        run(70000, true, "off, fed, until the effects may rest");
        switchAll(true);
        run(300, false, "on in silence");
        switchAll(false);
        run(2000, false, "off in silence, the fade over resting effects");
        switchAll(true);
        run(1000, true, "on and fed again");
        if (HasFatalFailure())
            break;
    }
#if defined(__SSE__)
    _mm_setcsr(csr);
#endif
}

// A rack with nothing to run left in silence until its level followers come
// to rest (with denormals flushed, as the processor renders), then woken by a
// signal through a slot that lowers the level, matched from the powers
// followed meanwhile: the block path, which passes over silent chunks at
// rest, stays the per-sample path bit for bit.
TEST(FxRackBlock, SilenceAtRestAndTheWakeEqualSampleBySample)
{
#if defined(__SSE__)
    const unsigned int csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040u); // flush to zero, denormals are zero
#endif
    auto params = std::make_unique<FxParameters>();
    auto [perSample, block] = preparedRacks(*params);
    constexpr int n = 256;
    std::vector<float> l1(n), r1(n);
    auto run = [&](int blocks, bool loud, const char* what) {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < n; ++i)
            {
                const float x = loud ? 0.4f * std::sin(0.03f * static_cast<float>(b * n + i)) : 0.0f;
                l1[static_cast<std::size_t>(i)] = x;
                r1[static_cast<std::size_t>(i)] = (i & 1) != 0 ? -0.0f : -x;
            }
            ASSERT_TRUE(sameBlock(*perSample, *block, l1, r1, what)) << "block " << b;
        }
    };
    run(8, false, "silence from the start");
    run(40, true, "a signal");
    run(10000, false, "silence until the followers rest"); // about 53 s: the powers fall below the normal range
    // A slot that lowers the level, matched from the powers followed so far.
    params->levelMatch = true;
    params->slots[2].insertMode = 3;
    params->slots[2].outputDb = -9.0f;
    perSample->setParameters(*params);
    block->setParameters(*params);
    run(40, true, "the wake, level matched");
    run(20, false, "silence, level matched");
#if defined(__SSE__)
    _mm_setcsr(csr);
#endif
}

// The intake copies each slot's own bank and the EQ bank; a bank edited while
// its slot runs another type arrives when the slot returns to it.
TEST(FxRackIntake, CopiesTheBanksTheSlotsRun)
{
    const auto& range = expandedFxDetailSpec(15).controls[2];
    const float first = range.minimum + 0.25f * (range.maximum - range.minimum);
    const float second = range.minimum + 0.75f * (range.maximum - range.minimum);
    auto p = std::make_unique<FxParameters>();
    auto rack = std::make_unique<FxRack>();
    rack->prepare(fs);
    p->slots[0].type = 15;
    p->slots[0].bank(15).details[2] = first;
    p->slots[1].insertMode = 6;
    p->slots[1].bank(26).controls[1] = 3.5f;
    rack->setParameters(*p);
    EXPECT_EQ(rack->currentParameters().slots[0].bank(15).details[2], first);
    EXPECT_EQ(rack->currentParameters().slots[1].bank(26).controls[1], 3.5f);

    p->slots[0].type = 19;
    rack->setParameters(*p);
    p->slots[0].bank(15).details[2] = second;
    rack->setParameters(*p);
    p->slots[0].type = 15;
    rack->setParameters(*p);
    EXPECT_EQ(rack->currentParameters().slots[0].bank(15).details[2], second);
    EXPECT_EQ(rack->slot(0).expanded->storedParameters().details[2], second);

    // Whatever the banks held, two racks given the same records sound the same.
    auto fresh = std::make_unique<FxRack>();
    fresh->prepare(fs);
    fresh->setParameters(*p);
    rack->reset();
    fresh->reset();
    for (int i = 0; i < 4000; ++i)
    {
        float l1 = (i % 50) * 0.01f, r1 = -l1, l2 = l1, r2 = r1;
        rack->processSample(l1, r1);
        fresh->processSample(l2, r2);
        ASSERT_TRUE(sameBits(l1, l2) && sameBits(r1, r2)) << i;
    }
}

TEST(FxRackBlock, PeakOfABlockEqualsSampleBySample)
{
    // Runs of 0..37 samples with loud, quiet, negative, signed-zero and
    // non-finite values at every position: the block peak is the per-sample one.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = { 0.0f, -0.0f, 0.5f, -0.9f, 2.0f, -3.0f, inf, -inf, nan, 1.0e-40f, 0.25f };
    for (float start : { 0.0f, 0.7f, 5.0f })
        for (int n = 0; n <= 37; ++n)
            for (std::size_t shift = 0; shift < std::size(specials); ++shift)
            {
                std::vector<float> left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n));
                for (std::size_t i = 0; i < left.size(); ++i)
                {
                    left[i] = specials[(i + shift) % std::size(specials)] * (1.0f + 0.01f * static_cast<float>(i));
                    right[i] = specials[(3 * i + shift + 1) % std::size(specials)];
                }
                float expected = start, got = start;
                for (std::size_t i = 0; i < left.size(); ++i)
                    FxRack::accumulatePeak(expected, left[i], right[i]);
                FxRack::accumulatePeakBlock(got, left.data(), right.data(), n);
                ASSERT_TRUE(sameBits(got, expected)) << "start " << start << ", " << n << " samples, shift " << shift;
            }
}
} // namespace

// Checksum of the slots' block path, recorded before the slot loops ran in
// vector lanes: the mix moving inside blocks, a slot switched off and on
// mid-block and left ringing, the gain on the whole mix, and hostile input.
TEST(FxRackBlock, SlotPathsKeepTheirRecordedOutput)
{
    auto params = std::make_unique<FxParameters>();
    params->slots[0].type = 23; // ensemble
    params->slots[1].type = 15; // echo
    params->slots[1].mix = 0.4f;
    params->slots[2].type = 7; // flanger
    params->slots[2].gainOnWholeMix = true;
    params->slots[2].outputDb = -3.0f;
    params->slots[3].type = 3; // phaser
    params->slots[3].mix = 0.7f;
    auto rack = std::make_unique<FxRack>();
    rack->prepare(fs);
    rack->setParameters(*params);
    rack->reset();
    std::mt19937 rng(91);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    constexpr float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), 3.0e38f, 1.0e-40f, -0.0f };
    static constexpr int sizes[] = { 37, 256, 5, 130, 64, 201 };
    std::uint64_t hash = 1469598103934665603ull;
    std::vector<float> left, right;
    for (int round = 0; round < 24; ++round)
    {
        const int n = sizes[round % 6];
        params->slots[0].mix = 0.2f + 0.03f * static_cast<float>(round);
        params->slots[3].mix = round % 2 == 0 ? 0.1f : 0.9f;
        params->slots[1].enabled = round < 6 || round >= 14;
        params->slots[2].enabled = round % 5 != 3;
        rack->setParameters(*params);
        left.resize(static_cast<std::size_t>(n));
        right.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            const bool quiet = round >= 8 && round < 12;
            left[static_cast<std::size_t>(i)] = quiet ? 0.0f : 0.5f * dist(rng);
            right[static_cast<std::size_t>(i)] = quiet ? 0.0f : 0.5f * dist(rng);
        }
        if (round == 17 || round == 20)
            for (std::size_t h = 0; h < std::size(hostile); ++h)
            {
                left[3 * h] = hostile[h];
                right[3 * h + 1] = hostile[std::size(hostile) - 1 - h];
            }
        rack->beginTelemetryBlock();
        rack->processBlock(left.data(), right.data(), n);
        rack->endTelemetryBlock(n);
        for (int i = 0; i < n; ++i)
            for (float v : { left[static_cast<std::size_t>(i)], right[static_cast<std::size_t>(i)] })
            {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
                ASSERT_TRUE(std::isfinite(v)) << "round " << round << " sample " << i;
            }
    }
    EXPECT_EQ(hash, 0xea724443a3e578cbull);
}
