// The engine's visual telemetry: the neutral record while off, the sequence
// numbers, what the newest voice and the engine put in, and readers on other
// threads while the audio thread publishes.
#include "engine/synth/SynthEngine.h"
#include "engine/voice/Voice.h"
#include "tests/engine/synth/SineInstrumentBank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace
{
using tembra::MidiEvent;
using tembra::MidiEventType;
using tembra::SynthEngine;
using tembra::SynthParameters;
using tembra::VisualTelemetry;

// Checks the record an engine publishes for a display: its neutral form, its numbering, its
// contents and its consistency across threads. The fixture prepares one engine, and render pushes
// tempo, banks, parameters and gain before it processes one block, so a test changes its inputs
// between calls. Most tests render and then read the record back; the threaded one skips rendering
// and publishes records of its own. A published record carries an even sequence number, and 0
// means that nothing has been published yet.
constexpr double rate = 48000.0;
constexpr int block = 256;

MidiEvent noteOn(int note, float velocity)
{
    MidiEvent e;
    e.type = MidiEventType::noteOn;
    e.note = note;
    e.channel = 1;
    e.velocity = velocity;
    return e;
}

struct Telemetry : ::testing::Test
{
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<SynthParameters> params = std::make_unique<SynthParameters>();
    std::vector<float> left = std::vector<float>(block), right = std::vector<float>(block);
    // Borrowed from the test that sets it, which must keep the bank alive while it renders. Null
    // means a patch without instruments.
    const tembra::WavetableBank* bankA = nullptr;

    Telemetry() { engine->prepare(rate, block); }

    void render(const std::vector<MidiEvent>& events = {})
    {
        engine->setTempoBpm(120.0);
        engine->setWavetableBanks(bankA, nullptr, nullptr, nullptr);
        engine->setParameters(*params);
        engine->setMasterGainLinear(1.0f);
        engine->process(left.data(), right.data(), block, events.data(), static_cast<int>(events.size()));
    }
};

// The values are compared exactly because they are fixed defaults and not computed. A note, phase
// or region of -1 stands for none, since 0 is a valid value for each.
void expectNeutral(const VisualTelemetry& t)
{
    EXPECT_EQ(t.sequence, 0);
    EXPECT_EQ(t.note, -1);
    EXPECT_EQ(t.activeVoiceCount, 0);
    EXPECT_EQ(t.vectorPosition[0], 0.5f);
    EXPECT_EQ(t.vectorPosition[1], 0.5f);
    for (float p : t.msegPhase)
        EXPECT_EQ(p, -1.0f);
    for (const auto& s : t.samplePlayback)
    {
        EXPECT_EQ(s.region, -1);
        EXPECT_EQ(s.position, 0.0f);
    }
    EXPECT_EQ(t.filterDisplay[0], 18000.0f);
    EXPECT_EQ(t.filterDisplay[1], 18000.0f);
    EXPECT_EQ(t.filterDisplay[2], 0.0f);
}

std::shared_ptr<const tembra::WavetableBank> instrumentBank()
{
    return tembra::test::sineInstrumentBank(rate, 48000);
}
} // namespace

TEST_F(Telemetry, OffGivesTheNeutralRecordAndSequenceNumbersAdvanceByTwo)
{
    // On, nothing rendered yet.
    engine->setVisualTelemetryEnabled(true);
    expectNeutral(engine->getVisualTelemetry());

    render({ noteOn(60, 0.8f) });
    const VisualTelemetry first = engine->getVisualTelemetry();
    // One block publishes one record, which takes the number from 0 to 2.
    EXPECT_EQ(first.sequence, 2);
    EXPECT_EQ(first.note, 60);
    EXPECT_EQ(first.activeVoiceCount, 1);
    EXPECT_FLOAT_EQ(first.velocity, 0.8f);
    EXPECT_EQ(first.envelopes[0].stage, static_cast<std::int32_t>(tembra::ADSR::Stage::attack));
    EXPECT_GT(first.envelopes[0].level, 0.0f);
    EXPECT_GT(first.outputPeak, 0.0f);

    // reset publishes the neutral record with the next number.
    engine->reset();
    const VisualTelemetry afterReset = engine->getVisualTelemetry();
    EXPECT_EQ(afterReset.sequence, 4);
    EXPECT_EQ(afterReset.note, -1);

    // Off: neutral whatever was published; nothing more is published.
    render({ noteOn(62, 0.5f) });
    // The block just rendered published number 6. Switching off hides that record behind the
    // neutral one, and the block rendered while off takes no number, so 6 is back when telemetry
    // is switched on again and the next block gives 8.
    engine->setVisualTelemetryEnabled(false);
    render();
    expectNeutral(engine->getVisualTelemetry());
    engine->setVisualTelemetryEnabled(true);
    EXPECT_EQ(engine->getVisualTelemetry().sequence, 6);
    render();
    EXPECT_EQ(engine->getVisualTelemetry().sequence, 8);
}

TEST_F(Telemetry, NewestVoiceLeadsAndTheScopeStartsWithItsOldestPoint)
{
    engine->setVisualTelemetryEnabled(true);
    render({ noteOn(48, 0.4f) });
    render({ noteOn(67, 0.9f) });
    const VisualTelemetry t = engine->getVisualTelemetry();
    EXPECT_EQ(t.note, 67);
    EXPECT_EQ(t.activeVoiceCount, 2);
    // Without instruments no key is shown as held.
    for (auto v : t.heldKeyVelocity)
        EXPECT_EQ(v, 0);

    // 512 samples at 4 per point: 128 points, the oldest first.
    const auto& ring = engine->outputScope();
    // The write index keeps counting past the end of the ring, so the remainder gives the slot to
    // be written next. In a full ring that slot holds the oldest point.
    const auto start = static_cast<std::size_t>(engine->outputScopeWriteIndex() % SynthEngine::scopeSize);
    for (std::size_t i = 0; i < ring.size(); ++i)
        EXPECT_EQ(t.scope[i], ring[(start + i) % ring.size()]);
}

TEST_F(Telemetry, HeldKeysShowTheirLargestVelocityOnInstrumentPatches)
{
    const auto bank = instrumentBank();
    bankA = bank.get();
    engine->setVisualTelemetryEnabled(true);
    // Key 64 is struck twice and must show the louder strike: 0.8 x 127 = 101.6, rounded to 102,
    // where 0.3 would give 38. Key 60 at full velocity gives 127, and the untouched key 62 stays
    // 0.
    render({ noteOn(60, 1.0f), noteOn(64, 0.3f), noteOn(64, 0.8f) });
    const VisualTelemetry t = engine->getVisualTelemetry();
    EXPECT_EQ(t.heldKeyVelocity[60], 127);
    EXPECT_EQ(t.heldKeyVelocity[64], 102);
    EXPECT_EQ(t.heldKeyVelocity[62], 0);
}

TEST_F(Telemetry, OutputPeakFallsWithA120MillisecondHold)
{
    engine->setVisualTelemetryEnabled(true);
    render({ noteOn(60, 1.0f) });
    for (int b = 0; b < 20; ++b)
        render();
    const float held = engine->getVisualTelemetry().outputPeak;
    // Stops the test at zero, where the check below would compare 0 with 0 and pass without
    // showing any fall.
    ASSERT_GT(held, 0.0f);
    // The single note took slot 0, so stopping that voice silences the engine and leaves the
    // falling hold as the only source of the peak. One block multiplies it by e^(-256 / 5760),
    // about 0.957.
    engine->voices()[0].forceStop();
    // After a silent block the hold has fallen by e^(-256 / (48000 x 0.12)).
    render();
    EXPECT_NEAR(engine->getVisualTelemetry().outputPeak, held * std::exp(-256.0 / (rate * 0.12)), held * 1.0e-4);
}

TEST_F(Telemetry, ReadersOnOtherThreadsNeverSeeATornRecord)
{
    engine->setVisualTelemetryEnabled(true);
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, seen { 0 };
    auto reader = [&] {
        // Local to each run of the lambda, so each thread checks the order of its own readings.
        // Equal numbers are allowed because a reader may poll twice between two records.
        std::int32_t previous = 0;
        while (!done.load(std::memory_order_acquire))
        {
            const VisualTelemetry t = engine->getVisualTelemetry();
            if (t.sequence == 0)
                continue;
            // Every record this writer publishes says one number everywhere.
            bool same = t.note == t.activeVoiceCount && (t.sequence & 1) == 0 && t.sequence >= previous;
            // Both sides go through the same conversion from int to float, so the comparison still
            // holds for counts above 2^24, where a float can no longer show each integer.
            for (float v : t.scope)
                same = same && v == static_cast<float>(t.note);
            torn.fetch_add(same ? 0 : 1);
            seen.fetch_add(1);
            previous = t.sequence;
        }
    };
    std::thread a(reader), b(reader);
    auto record = std::make_unique<VisualTelemetry>();
    // At least 3000 records, and on until the readers have looked a while (a
    // busy machine may start them late).
    int last = 0;
    // The cap of 50 million ends the loop even if the readers make no progress. At two per record
    // the sequence number then reaches about 100 million, which still fits in 32 bits.
    for (int n = 1; n <= 3000 || (seen.load() < 200 && n <= 50'000'000); ++n)
    {
        record->note = record->activeVoiceCount = n;
        record->scope.fill(static_cast<float>(n));
        engine->publishVisualTelemetry(*record);
        last = n;
    }
    // Pairs with the acquire load in the reader loop. The joins below come before the totals are
    // read, so no reader can still be adding to them.
    done.store(true, std::memory_order_release);
    a.join();
    b.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(engine->getVisualTelemetry().note, last);
}
