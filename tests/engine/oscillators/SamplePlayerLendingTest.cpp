// Sample players lent from outside (as the synth engine lends them to its
// voices): an oscillator builds its own only when it borrows none, players
// lent take its seed, and without them a recording plays silence.
#include "engine/oscillators/Oscillator.h"
#include "tests/engine/oscillators/SourceRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace tembra;

namespace
{
constexpr double rate = 48000.0;

std::shared_ptr<const WavetableBank> cloudBank()
{
    SamplePlaybackData data;
    data.sampleMode = 2; // grain cloud: random starts, pans and pitches
    data.sampleRate = rate;
    data.grainsPerSecond = 50.0f;
    data.grainLengthMs = 40.0f;
    data.left.resize(12000);
    for (std::size_t i = 0; i < data.left.size(); ++i)
        data.left[i] = 0.5f * static_cast<float>(std::sin(0.031 * static_cast<double>(i)));
    data.right = data.left;
    return WavetableBank::fromSample(std::move(data), "cloud");
}

OscillatorSourceParameters cloudRecord()
{
    auto p = test::sourceRecord(0);
    p.zadedGrainDensity = 70.0f;
    p.zadedGrainPitchRandom = 40.0f;
    p.zadedGrainJitter = 30.0f;
    p.zadedResonatorMix = 40.0f;
    p.zadedResonatorResonance = 50.0f;
    return p;
}

void setUp(Oscillator& osc, const WavetableBank& bank)
{
    osc.prepare(rate, &bank, rate);
    osc.setSourceParameters(cloudRecord(), {});
    osc.setFrequency(220.0);
    osc.setDriftIdentity(0x13579BDFu);
}

std::vector<float> playNote(Oscillator& osc)
{
    osc.reset(0.0);
    osc.sourceNoteOn(true);
    return test::renderSource(osc, 6000);
}

} // namespace

TEST(SamplePlayerLending, AnOscillatorBuildsItsOwnPlayersUnlessItBorrows)
{
    const auto bank = cloudBank();
    Oscillator own;
    setUp(own, *bank);
    EXPECT_TRUE(own.hasSamplePlayers());
    Oscillator borrower;
    borrower.borrowSamplePlayers(nullptr);
    setUp(borrower, *bank);
    EXPECT_FALSE(borrower.hasSamplePlayers());
    auto lent = std::make_unique<OscillatorSamplePlayers>();
    borrower.borrowSamplePlayers(lent.get());
    EXPECT_TRUE(borrower.hasSamplePlayers());
    EXPECT_EQ(lent->playback.randomState, 0x13579BDFu); // the oscillator's seed
}

TEST(SamplePlayerLending, WithoutPlayersARecordingPlaysSilence)
{
    const auto bank = cloudBank();
    Oscillator osc;
    osc.borrowSamplePlayers(nullptr);
    setUp(osc, *bank);
    const auto out = playNote(osc);
    for (float x : out)
        ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(osc.samplePlayback().grainsStarted(), 0u); // the idle players read in its place
}
