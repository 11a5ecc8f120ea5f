// The voices' Overtone engine state on demand: an engine prepared on demand
// holds none and plays its Overtone oscillators as silence, a state built
// before the note sounds bit for bit like an engine prepared in full, and
// lending a built state to the voices never allocates.
#include "engine/synth/SynthEngine.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace tembra;

constexpr double rate = 48000.0;
constexpr int block = 256;

std::unique_ptr<SynthParameters> overtoneSound()
{
    auto p = std::make_unique<SynthParameters>();
    p->oscillatorSources[0].engine = 13; // the struck body, stereo
    p->oscillatorSources[0].synthesisCore = 2;
    p->oscillatorSources[0].zadedModal = true;
    p->oscillatorSources[0].detail3 = 0.5f;
    p->oscillatorSources[2].engine = 13; // the overtone bank
    p->oscillatorSources[2].detail2 = 0.2f;
    p->oscillatorEnabled[2] = 1;
    p->unisonVoices = 3;
    return p;
}

MidiEvent noteOn(int note)
{
    MidiEvent e;
    e.type = MidiEventType::noteOn;
    e.note = note;
    e.channel = 1;
    e.velocity = 0.8f;
    return e;
}

// Blocks of a two-note chord struck in block 0, both channels in turn; `check`
// runs around the first block's engine calls.
template <class Check>
std::vector<float> render(SynthEngine& engine, const SynthParameters& p, int blocks, Check&& check)
{
    std::vector<float> out(static_cast<std::size_t>(2 * block * blocks));
    const MidiEvent chord[] = { noteOn(57), noteOn(64) };
    for (int b = 0; b < blocks; ++b)
    {
        float* left = out.data() + 2 * block * b;
        check(b == 0, [&] {
            engine.setParameters(p);
            engine.process(left, left + block, block, b == 0 ? chord : nullptr, b == 0 ? 2 : 0);
        });
    }
    return out;
}

std::vector<float> render(SynthEngine& engine, const SynthParameters& p, int blocks)
{
    return render(engine, p, blocks, [](bool, auto&& run) { run(); });
}

float peak(const std::vector<float>& x)
{
    float m = 0.0f;
    for (float v : x)
        m = std::max(m, std::abs(v));
    return m;
}
} // namespace

TEST(OvertoneStateOnDemand, AnEngineOnDemandBuildsOnlyTheSlotsAskedFor)
{
    auto full = std::make_unique<SynthEngine>();
    full->setFxStatesOnDemand(true);
    full->prepare(rate, block);
    EXPECT_EQ(full->overtoneStateMask(), 0xFu);

    auto lean = std::make_unique<SynthEngine>();
    lean->setFxStatesOnDemand(true);
    lean->setOvertoneStatesOnDemand(true);
    lean->prepare(rate, block);
    EXPECT_EQ(lean->overtoneStateMask(), 0u);
    EXPECT_EQ(lean->prepareOvertoneStates(0b0101u), 2);
    EXPECT_EQ(lean->prepareOvertoneStates(0b0101u), 0); // built once, kept
    EXPECT_EQ(lean->overtoneStateMask(), 0b0101u);
    EXPECT_EQ(SynthEngine::overtoneSlotsOf(*overtoneSound()), 0b0101u);
}

TEST(OvertoneStateOnDemand, AStateBuiltBeforeTheNoteSoundsLikeAFullyPreparedEngine)
{
    const auto p = overtoneSound();
    auto full = std::make_unique<SynthEngine>();
    full->setFxStatesOnDemand(true);
    full->setParameters(*p);
    full->prepare(rate, block);
    const auto reference = render(*full, *p, 24);
    ASSERT_GT(peak(reference), 0.01f);

    auto lean = std::make_unique<SynthEngine>();
    lean->setFxStatesOnDemand(true);
    lean->setOvertoneStatesOnDemand(true);
    lean->setParameters(*p);
    lean->prepare(rate, block);
    lean->prepareOvertoneStates(SynthEngine::overtoneSlotsOf(*p)); // built after the prepare, lent at the next block
    std::size_t firstBlockAllocations = 1;
    const auto out = render(*lean, *p, 24, [&](bool first, auto&& run) {
        if (!first)
            return run();
        tembra::test::AllocationGuard guard;
        run();
        firstBlockAllocations = guard.allocations();
    });
    EXPECT_EQ(firstBlockAllocations, 0u);
    EXPECT_EQ(lean->overtoneStateMask(), 0b0101u);
    ASSERT_EQ(out.size(), reference.size());
    EXPECT_EQ(std::memcmp(out.data(), reference.data(), out.size() * sizeof(float)), 0);
}

TEST(OvertoneStateOnDemand, WithoutItsStateAnOvertoneOscillatorIsSilentAndTheOthersPlay)
{
    auto p = overtoneSound();
    p->oscillatorEnabled[2] = 0; // the struck body alone
    auto lean = std::make_unique<SynthEngine>();
    lean->setFxStatesOnDemand(true);
    lean->setOvertoneStatesOnDemand(true);
    lean->setParameters(*p);
    lean->prepare(rate, block);
    EXPECT_LT(peak(render(*lean, *p, 20)), 1.0e-4f);

    auto plain = std::make_unique<SynthParameters>(*p);
    plain->oscillatorSources[0] = std::make_unique<SynthParameters>()->oscillatorSources[0];
    auto other = std::make_unique<SynthEngine>();
    other->setFxStatesOnDemand(true);
    other->setOvertoneStatesOnDemand(true);
    other->setParameters(*plain);
    other->prepare(rate, block);
    EXPECT_GT(peak(render(*other, *plain, 20)), 0.01f);
}
