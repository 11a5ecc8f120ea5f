// FX slots switched off: an off slot whose effect has nothing to ring passes
// the dry signal and leaves its effect waiting; a slot switched off during a
// tail keeps feeding its effect silence until that tail has died, so the
// tail sounds on when the slot comes back; switching on is click free.
#include "engine/fxrack/FxRack.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace tembra;

constexpr double fs = 48000.0;

struct SlotKind
{
    const char* name;
    std::function<void(FxSlotParameters&)> setup;
    // How the effect's progress shows: the samples an expanded type 14..31
    // counts, the insert stage's coefficient countdown, or not at all.
    enum Progress { counted, countdown, hidden } progress;
};

const SlotKind kinds[] = {
    { "echo", [](FxSlotParameters& s) { s.type = 15; s.bank(15).controls[1] = 20.0f; }, SlotKind::counted },
    { "space reverb", [](FxSlotParameters& s) { s.type = 14; }, SlotKind::counted },
    { "core echo", [](FxSlotParameters& s) { s.type = 45; }, SlotKind::hidden },
    { "delay insert", [](FxSlotParameters& s) { s.insertMode = 8; }, SlotKind::countdown },
    { "drive insert", [](FxSlotParameters& s) { s.insertMode = 3; s.amount = 0.7f; }, SlotKind::countdown },
    { "tone filter", [](FxSlotParameters& s) { s.type = 33; }, SlotKind::countdown },
};

std::unique_ptr<FxParameters> parametersFor(const SlotKind& kind, bool enabled)
{
    auto p = std::make_unique<FxParameters>();
    kind.setup(p->slots[0]);
    p->slots[0].mix = 1.0f;
    p->slots[0].enabled = enabled;
    return p;
}

std::unique_ptr<FxRack> makeRack(const FxParameters& p)
{
    auto rack = std::make_unique<FxRack>();
    rack->prepare(fs);
    rack->setParameters(p);
    rack->reset();
    return rack;
}

// A stereo signal: noise for `signal` samples, then silence.
struct Signal
{
    std::vector<float> left, right;
};

Signal noiseThenSilence(int signal, int total, unsigned seed)
{
    Signal s { std::vector<float>(static_cast<std::size_t>(total)), std::vector<float>(static_cast<std::size_t>(total)) };
    std::minstd_rand random(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (int i = 0; i < signal && i < total; ++i)
    {
        s.left[static_cast<std::size_t>(i)] = u(random);
        s.right[static_cast<std::size_t>(i)] = u(random);
    }
    return s;
}

// Runs the rack over the signal in 256-sample blocks, in place.
void run(FxRack& rack, Signal& s)
{
    const int n = static_cast<int>(s.left.size());
    for (int start = 0; start < n; start += 256)
    {
        const int m = std::min(256, n - start);
        rack.beginTelemetryBlock();
        rack.processBlock(s.left.data() + start, s.right.data() + start, m);
        rack.endTelemetryBlock(m);
    }
}

void setEnabled(FxRack& rack, FxParameters& p, bool enabled)
{
    p.slots[0].enabled = enabled;
    rack.setParameters(p);
}

using tembra::test::sameBits;

// A progress mark of the slot's effect that moves with the samples it runs
// (the countdown repeats every 16: runs here are never a multiple of 16).
std::uint64_t effectProgress(const FxRack& rack, const SlotKind& kind)
{
    const auto& s = rack.slot(0);
    if (kind.progress == SlotKind::counted)
        return s.expanded->processedSamples();
    return kind.progress == SlotKind::countdown ? static_cast<std::uint64_t>(s.updateCountdown) : 0u;
}
bool showsProgress(const SlotKind& kind) { return kind.progress != SlotKind::hidden; }

float largestStep(const std::vector<float>& x, int from, int to)
{
    float step = 0.0f;
    for (int i = std::max(from, 1); i < to; ++i)
        step = std::max(step, std::fabs(x[static_cast<std::size_t>(i)] - x[static_cast<std::size_t>(i - 1)]));
    return step;
}
} // namespace

// Off since the sound was set up: the dry signal (aligned to the slot's
// latency) comes out bit for bit and the effect is not run; switched on, the
// slot fades in without a click and its effect runs again.
TEST(FxRackOffSlot, OffFromTheStartPassesTheDrySignalAndLeavesTheEffectWaiting)
{
    for (const auto& kind : kinds)
    {
        auto p = parametersFor(kind, false);
        auto rack = makeRack(*p);
        const int latency = rack->latencySamples();
        const auto before = effectProgress(*rack, kind);
        Signal s = noiseThenSilence(24005, 24005, 1);
        const Signal in = s;
        run(*rack, s);
        for (int i = 0; i < 24005; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            const float expected = i < latency ? 0.0f : in.left[static_cast<std::size_t>(i - latency)];
            ASSERT_TRUE(sameBits(s.left[u], expected)) << kind.name << ", sample " << i << ": " << s.left[u];
        }
        EXPECT_EQ(effectProgress(*rack, kind), before) << kind.name << ": the off slot ran its effect";

        // On again: a steady sine through a 12 ms fade, no step beyond the
        // sine's own and the effect's.
        setEnabled(*rack, *p, true);
        Signal sine { std::vector<float>(4805), std::vector<float>(4805) };
        for (int i = 0; i < 4805; ++i)
            sine.left[static_cast<std::size_t>(i)] = sine.right[static_cast<std::size_t>(i)]
                = 0.3f * std::sin(2.0f * 3.14159265f * 220.0f * static_cast<float>(i) / 48000.0f);
        run(*rack, sine);
        for (float v : sine.left)
            ASSERT_TRUE(std::isfinite(v)) << kind.name;
        EXPECT_LT(largestStep(sine.left, 0, 4805), 0.2f) << kind.name;
        if (showsProgress(kind))
        {
            EXPECT_NE(effectProgress(*rack, kind), before) << kind.name << ": switched on, the effect must run";
        }
    }
}

// Switched off during a tail, the effect keeps receiving silence: switched
// on again a second later, the slot plays (once its fade is done) exactly
// what a slot that stayed on through the same silence plays.
TEST(FxRackOffSlot, ATailSwitchedOffKeepsRingingOnSilence)
{
    for (const auto& kind : kinds)
    {
        auto onParameters = parametersFor(kind, true);
        auto offParameters = parametersFor(kind, true);
        auto stayedOn = makeRack(*onParameters);
        auto switched = makeRack(*offParameters);
        constexpr int burst = 9600, silence = 48000, after = 9600, fade = 576;

        Signal a = noiseThenSilence(burst, burst, 2), b = a;
        run(*stayedOn, a);
        run(*switched, b);
        setEnabled(*switched, *offParameters, false);
        Signal quietA = noiseThenSilence(0, silence, 3), quietB = quietA;
        run(*stayedOn, quietA);
        run(*switched, quietB);
        for (int i = fade; i < silence; ++i)
            ASSERT_EQ(quietB.left[static_cast<std::size_t>(i)], 0.0f) << kind.name << ": faded out, the slot outputs its dry signal";

        setEnabled(*switched, *offParameters, true);
        Signal againA = noiseThenSilence(after, after, 4), againB = againA;
        run(*stayedOn, againA);
        run(*switched, againB);
        for (int i = fade; i < after; ++i)
        {
            const auto u = static_cast<std::size_t>(i);
            ASSERT_TRUE(sameBits(againA.left[u], againB.left[u]) && sameBits(againA.right[u], againB.right[u]))
                << kind.name << ", sample " << i << " after switching on: " << againA.left[u] << " vs " << againB.left[u];
        }
    }
}

// Switched off after playing, the effect runs on silence while its tail is
// audible and rests once it has been quiet for 8 s; the rest changes nothing
// the listener hears, and the slot comes back without a click.
TEST(FxRackOffSlot, AnOffSlotRestsOnceItsTailHasDied)
{
    for (const auto& kind : kinds)
    {
        auto p = parametersFor(kind, true);
        auto rack = makeRack(*p);
        Signal s = noiseThenSilence(4800, 4800, 5);
        run(*rack, s);
        setEnabled(*rack, *p, false);
        Signal early = noiseThenSilence(0, 4805, 6);
        const auto atOff = effectProgress(*rack, kind);
        run(*rack, early);
        if (showsProgress(kind))
        {
            EXPECT_NE(effectProgress(*rack, kind), atOff) << kind.name << ": the tail must keep running";
        }
        EXPECT_FALSE(rack->slot(0).resting) << kind.name;

        Signal longSilence = noiseThenSilence(0, 24 * 48000, 7);
        run(*rack, longSilence);
        for (float v : longSilence.left)
            ASSERT_EQ(v, 0.0f) << kind.name;
        EXPECT_TRUE(rack->slot(0).resting) << kind.name << ": the tail should have died";
        const auto rested = effectProgress(*rack, kind);
        Signal more = noiseThenSilence(4805, 4805, 8);
        const Signal in = more;
        run(*rack, more);
        EXPECT_EQ(effectProgress(*rack, kind), rested) << kind.name << ": a resting off slot ran its effect";
        const int latency = rack->latencySamples();
        for (int i = latency; i < 4805; ++i)
            ASSERT_TRUE(sameBits(more.left[static_cast<std::size_t>(i)], in.left[static_cast<std::size_t>(i - latency)]))
                << kind.name << ", sample " << i;

        setEnabled(*rack, *p, true);
        Signal sine { std::vector<float>(4805), std::vector<float>(4805) };
        for (int i = 0; i < 4805; ++i)
            sine.left[static_cast<std::size_t>(i)] = sine.right[static_cast<std::size_t>(i)]
                = 0.3f * std::sin(2.0f * 3.14159265f * 220.0f * static_cast<float>(i) / 48000.0f);
        run(*rack, sine);
        for (float v : sine.left)
            ASSERT_TRUE(std::isfinite(v)) << kind.name;
        EXPECT_LT(largestStep(sine.left, 0, 4805), 0.2f) << kind.name;
    }
}
