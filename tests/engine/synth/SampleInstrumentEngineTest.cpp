// Sample players inside the engine: an instrument's round robin walks through
// its regions note by note, the telemetry shows the region playing, and
// spectral players are reserved per oscillator for every voice and copy.
#include "engine/synth/SynthEngine.h"
#include "engine/voice/Voice.h"
#include "tests/engine/synth/SineInstrumentBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace tembra;

constexpr double rate = 48000.0;
constexpr int block = 256;

MidiEvent note(std::int32_t type, int key, float velocity)
{
    MidiEvent e;
    e.type = type;
    e.note = key;
    e.channel = 1;
    e.velocity = velocity;
    return e;
}

// Three regions of one round-robin group, each 1 s of its own level.
std::shared_ptr<const WavetableBank> roundRobinBank()
{
    SamplePlaybackData data;
    data.sampleMode = 4;
    data.sampleRate = rate;
    data.selectRegionByMidiNote = true;
    data.left.resize(3 * 48000);
    for (int k = 0; k < 3; ++k)
    {
        // Each region restarts the sine at zero phase, with peaks of 0.2, 0.4 and 0.6.
        for (int i = 0; i < 48000; ++i)
            data.left[static_cast<std::size_t>(k * 48000 + i)] =
                0.2f * static_cast<float>(k + 1) * static_cast<float>(std::sin(0.05 * i));
        SampleRegion r;
        // The end is one past the last sample, so region 1 covers 48000 to 95999 and touches its
        // neighbours without overlap.
        r.first = k * 48000;
        r.end = (k + 1) * 48000;
        r.sequenceGroup = 5;
        r.sequenceLength = 3;
        // Positions count from 1, while the region index that the telemetry reports counts from 0.
        r.sequencePosition = k + 1;
        data.regions.push_back(r);
        data.regionNames.push_back("rr.wav");
    }
    // The copy has to come before the move below, which gives the sample data away.
    data.right = data.left;
    return WavetableBank::fromSample(std::move(data), "round robin");
}

struct SampleEngine : ::testing::Test
{
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<SynthParameters> params = std::make_unique<SynthParameters>();
    std::vector<float> left = std::vector<float>(block), right = std::vector<float>(block);
    // The engine receives only the raw pointer, so this member keeps the bank alive between
    // blocks.
    std::shared_ptr<const WavetableBank> bank;

    SampleEngine() { engine->prepare(rate, block); }

    void render(const std::vector<MidiEvent>& events = {})
    {
        engine->setTempoBpm(120.0);
        engine->setWavetableBanks(bank.get(), nullptr, nullptr, nullptr);
        engine->setParameters(*params);
        engine->setMasterGainLinear(1.0f);
        engine->process(left.data(), right.data(), block, events.data(), static_cast<int>(events.size()));
    }
};
} // namespace

TEST_F(SampleEngine, SuccessiveNotesWalkTheRoundRobinAndTelemetryShowsTheRegion)
{
    bank = roundRobinBank();
    ASSERT_NE(bank, nullptr);
    engine->setVisualTelemetryEnabled(true);
    render();
    // The fourth note wraps round to region 0, which shows that the group is a cycle of three.
    const int expected[] = {0, 1, 2, 0};
    for (const int region : expected)
    {
        render({note(MidiEventType::noteOn, 60, 0.8f)});
        render();
        const VisualTelemetry t = engine->getVisualTelemetry();
        EXPECT_EQ(t.samplePlayback[0].region, region);
        // Two blocks are 512 samples, about 0.011 of a region. Region 2 begins two thirds into the
        // data, so a bound of 0.1 holds there only if the position counts from the region's own
        // start.
        EXPECT_GT(t.samplePlayback[0].position, 0.0f);
        EXPECT_LT(t.samplePlayback[0].position, 0.1f);
        double energy = 0.0;
        for (const float y : left)
            energy += std::abs(y);
        EXPECT_GT(energy, 0.0);
        render({note(MidiEventType::noteOff, 60, 0.0f)});
        // Twenty blocks give the released note about 0.1 s to fade before the next one starts.
        for (int b = 0; b < 20; ++b)
            render();
    }
}

TEST_F(SampleEngine, SpectralPlayersAreReservedPerOscillatorForEveryVoiceAndCopy)
{
    const SpectralPlayerTable& table = engine->spectralPlayerTable();
    EXPECT_EQ(table.installed(2), 0);
    // Voices are built at their first note: one before the players, two after.
    auto& voices = engine->voices();
    (void) voices.sounding(31);
    engine->reserveSpectralPlayback(2);
    engine->reserveSpectralPlayback(9); // ignored
    EXPECT_EQ(table.installed(2), SpectralPlayerTable::slotsPerOscillator);
    EXPECT_EQ(table.installed(0), 0);
    (void) voices.sounding(0);
    (void) voices.sounding(63);
    // Voice 31 was built before the reservation, voices 0 and 63 after it, and both orders must
    // end with a player. Oscillator 1 checks that reserving one oscillator leaves another without
    // players.
    for (int v : {0, 31, 63})
        for (int c : {0, 15})
        {
            EXPECT_NE(voices.voice(v).getOscillator(2, c).spectralPlayer(), nullptr);
            EXPECT_EQ(voices.voice(v).getOscillator(1, c).spectralPlayer(), nullptr);
        }
}
