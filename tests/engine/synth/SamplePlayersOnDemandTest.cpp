// The voices' sample players on demand: an engine prepared on demand holds
// none and plays a recording as silence, players built after notes have
// seeded the oscillators sound bit for bit like those of an engine prepared
// in full, and lending them to the voices never allocates.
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

// Half a second of a two-partial tone as a grain cloud (random grain starts,
// pans and pitches, so the players' seeds show in the output).
std::shared_ptr<const WavetableBank> grainCloudBank()
{
    SamplePlaybackData data;
    data.sampleMode = 2;
    data.sampleRate = rate;
    data.grainsPerSecond = 40.0f;
    data.grainLengthMs = 60.0f;
    data.left.resize(24000);
    data.right.resize(24000);
    for (std::size_t i = 0; i < data.left.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        data.left[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979 * 220.0 * t));
        data.right[i] = static_cast<float>(0.4 * std::sin(2.0 * 3.14159265358979 * 331.0 * t));
    }
    return WavetableBank::fromSample(std::move(data), "cloud");
}

// OSC 1 plays the bank with grain and resonator controls away from their
// defaults; three unison copies.
std::unique_ptr<SynthParameters> cloudSound()
{
    auto p = std::make_unique<SynthParameters>();
    auto& s = p->oscillatorSources[0];
    s.zadedGrainDensity = 60.0f;
    s.zadedGrainPitchRandom = 30.0f;
    s.zadedGrainStartWidth = 40.0f;
    s.zadedGrainJitter = 25.0f;
    s.zadedResonatorMix = 35.0f;
    s.zadedResonatorResonance = 60.0f;
    p->unisonVoices = 3;
    return p;
}

MidiEvent noteEvent(std::int32_t type, int note)
{
    MidiEvent e;
    e.type = type;
    e.note = note;
    e.channel = 1;
    e.velocity = 0.8f;
    return e;
}

struct ChordRun
{
    SynthEngine& engine;
    const SynthParameters& p;
    std::vector<float> out;

    // Blocks with a two-note chord struck in the first and released in the last.
    void chord(const WavetableBank* bank, int blocks, int low, std::size_t* firstBlockAllocations = nullptr)
    {
        const MidiEvent on[] = { noteEvent(MidiEventType::noteOn, low), noteEvent(MidiEventType::noteOn, low + 7) };
        const MidiEvent off[] = { noteEvent(MidiEventType::noteOff, low), noteEvent(MidiEventType::noteOff, low + 7) };
        for (int b = 0; b < blocks; ++b)
        {
            const std::size_t at = out.size();
            out.resize(at + 2 * block);
            const MidiEvent* events = b == 0 ? on : (b == blocks - 1 ? off : nullptr);
            const int count = (b == 0 || b == blocks - 1) ? 2 : 0;
            engine.setWavetableBanks(bank, nullptr, nullptr, nullptr);
            engine.setParameters(p);
            if (b == 0 && firstBlockAllocations != nullptr)
            {
                tembra::test::AllocationGuard guard;
                engine.process(out.data() + at, out.data() + at + block, block, events, count);
                *firstBlockAllocations = guard.allocations();
            }
            else
                engine.process(out.data() + at, out.data() + at + block, block, events, count);
        }
    }
};

std::unique_ptr<SynthEngine> preparedEngine(const SynthParameters& p, bool onDemand)
{
    auto engine = std::make_unique<SynthEngine>();
    engine->setFxStatesOnDemand(true);
    engine->setSamplePlayersOnDemand(onDemand);
    engine->setParameters(p);
    engine->prepare(rate, block);
    return engine;
}

float peak(const std::vector<float>& x, std::size_t from = 0)
{
    float m = 0.0f;
    for (std::size_t i = from; i < x.size(); ++i)
        m = std::max(m, std::abs(x[i]));
    return m;
}
} // namespace

TEST(SamplePlayersOnDemand, AnEngineOnDemandBuildsOnlyTheSlotsAskedFor)
{
    const auto p = cloudSound();
    EXPECT_EQ(preparedEngine(*p, false)->samplePlayerMask(), 0xFu);
    auto lean = preparedEngine(*p, true);
    EXPECT_EQ(lean->samplePlayerMask(), 0u);
    EXPECT_EQ(lean->prepareSamplePlayers(0b1001u), 2);
    EXPECT_EQ(lean->prepareSamplePlayers(0b1001u), 0); // built once, kept
    EXPECT_EQ(lean->samplePlayerMask(), 0b1001u);
}

TEST(SamplePlayersOnDemand, PlayersBuiltAfterEarlierNotesSoundLikeThoseOfAFullyPreparedEngine)
{
    const auto p = cloudSound();
    const auto bank = grainCloudBank();
    ASSERT_NE(bank, nullptr);
    const WavetableBank* factory = &WavetableBank::factory();

    auto full = preparedEngine(*p, false);
    ChordRun reference { *full, *p, {} };
    reference.chord(factory, 12, 57); // notes seed the oscillators before the recording arrives
    reference.chord(bank.get(), 40, 60);
    ASSERT_GT(peak(reference.out, 12 * 2 * block), 0.01f);

    auto lean = preparedEngine(*p, true);
    ChordRun run { *lean, *p, {} };
    run.chord(factory, 12, 57);
    lean->prepareSamplePlayers(1u); // lent at the next block
    std::size_t allocations = 1;
    run.chord(bank.get(), 40, 60, &allocations);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(lean->samplePlayerMask(), 1u);
    ASSERT_EQ(run.out.size(), reference.out.size());
    EXPECT_EQ(std::memcmp(run.out.data(), reference.out.data(), run.out.size() * sizeof(float)), 0);
}

TEST(SamplePlayersOnDemand, WithoutPlayersARecordingIsSilentAndAWavetablePlaysOn)
{
    const auto p = cloudSound();
    const auto bank = grainCloudBank();
    auto lean = preparedEngine(*p, true);
    ChordRun alone { *lean, *p, {} };
    alone.chord(bank.get(), 20, 60);
    EXPECT_LT(peak(alone.out), 1.0e-6f);
    EXPECT_EQ(lean->samplePlayerMask(), 0u);

    ChordRun table { *lean, *p, {} };
    table.chord(&WavetableBank::factory(), 20, 60);
    EXPECT_GT(peak(table.out), 0.01f);
}
