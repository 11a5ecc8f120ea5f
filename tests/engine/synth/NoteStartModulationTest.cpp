// Generator scope and note-start modulation through the whole engine: an MSEG
// set to Global runs once for every voice, a per-voice one restarts with each
// note; ENV 2 restarts by its retrigger setting; envelope times modulated by
// note-start sources take effect from the first sample.
#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/synth/SynthEngine.h"
#include "tests/engine/voice/VoiceTestProbe.h"
#include "tests/support/ModulationRoute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using tembra::MidiEvent;
using tembra::MidiEventType;
using tembra::ModDestination;
using tembra::ModSource;
using tembra::SynthEngine;
using tembra::SynthParameters;

constexpr double rate = 48000.0;
constexpr int block = 240;

MidiEvent noteEvent(std::int32_t type, int note, float velocity, int offset = 0)
{
    MidiEvent e;
    e.type = type;
    e.note = note;
    e.channel = 1;
    e.velocity = velocity;
    e.sampleOffset = offset;
    return e;
}

struct EngineRig
{
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<SynthParameters> params = std::make_unique<SynthParameters>();
    std::vector<float> left = std::vector<float>(block), right = std::vector<float>(block);

    EngineRig() { engine->prepare(rate, block); }

    // The processor's per-block calls before process().
    void handOver()
    {
        engine->setTempoBpm(120.0);
        engine->setWavetableBanks(nullptr, nullptr, nullptr, nullptr);
        engine->setParameters(*params);
        engine->setMasterGainLinear(1.0f);
    }

    // The first `samples` of note 57 struck at the start of a block.
    void strike(float velocity, int samples)
    {
        handOver();
        const auto on = noteEvent(MidiEventType::noteOn, 57, velocity);
        engine->process(left.data(), right.data(), samples, &on, 1);
    }

    // One block; returns the left channel appended to `out` when given.
    void render(const std::vector<MidiEvent>& events = {}, std::vector<float>* out = nullptr)
    {
        handOver();
        engine->process(left.data(), right.data(), block, events.data(), static_cast<int>(events.size()));
        if (out != nullptr)
            out->insert(out->end(), left.begin(), left.end());
    }
};

// RMS of consecutive windows of `size` samples.
std::vector<double> windowRms(const std::vector<float>& x, std::size_t from, std::size_t size)
{
    std::vector<double> out;
    for (std::size_t start = from; start + size <= x.size(); start += size)
    {
        double sum = 0.0;
        for (std::size_t i = start; i < start + size; ++i)
            sum += static_cast<double>(x[i]) * x[i];
        out.push_back(std::sqrt(sum / static_cast<double>(size)));
    }
    return out;
}

// MSEG 1 as a 0.1 s loop falling from 1 to -1, driving the amp level
// (amp factor 2 .. 0); two notes, the second half a cycle after the first.
std::vector<float> msegDrivenPair(int scope)
{
    EngineRig rig;
    auto& m = rig.params->msegs[0];
    m.mode = 1;
    m.cycleSeconds = 0.1f;
    m.pointCount = 2;
    m.loopStart = 0;
    m.loopEnd = 1;
    m.levels[0] = 1.0f;
    m.levels[1] = -1.0f;
    m.scope = scope;
    rig.params->modulationSlots[0] = tembra::test::route(ModSource::mseg1, ModDestination::ampLevel, 1.0f);
    std::vector<float> out;
    rig.render({ noteEvent(MidiEventType::noteOn, 57, 0.9f) }, &out);
    for (int b = 1; b < 10; ++b) // 2400 samples: half a cycle
        rig.render({}, &out);
    rig.render({ noteEvent(MidiEventType::noteOn, 64, 0.9f) }, &out);
    for (int b = 11; b < 80; ++b)
        rig.render({}, &out);
    return out;
}

TEST(NoteStartModulation, GlobalMsegRunsAtItsRateForEveryVoiceAndPerVoiceMsegRestartsPerNote)
{
    // Windows of 240 samples, 20 per MSEG cycle, from 0.1 s after the second note.
    const auto global = windowRms(msegDrivenPair(0), 7200, 240);
    const auto perVoice = windowRms(msegDrivenPair(1), 7200, 240);
    ASSERT_GE(global.size(), 50u);

    // Global: both voices dip together once per 0.1 s cycle, down to silence.
    const double globalPeak = *std::max_element(global.begin(), global.end());
    ASSERT_GT(globalPeak, 0.01);
    // The first window of every dip below 10 % of the peak (the two notes
    // beat, so a dip may span a few windows).
    std::vector<std::size_t> dips;
    for (std::size_t i = 0; i < global.size(); ++i)
        if (global[i] < 0.1 * globalPeak && (dips.empty() || i > dips.back() + 5))
            dips.push_back(i);
    ASSERT_GE(dips.size(), 2u);
    for (std::size_t i = 1; i < dips.size(); ++i)
        EXPECT_NEAR(static_cast<double>(dips[i] - dips[i - 1]), 20.0, 1.0);

    // Per voice: the second note's MSEG started half a cycle later, so the
    // two voices never dip together.
    const double voicePeak = *std::max_element(perVoice.begin(), perVoice.end());
    const double voiceFloor = *std::min_element(perVoice.begin(), perVoice.end());
    EXPECT_GT(voiceFloor, 0.25 * voicePeak);
}

// ENV 2 with a 0.5 s attack; a Mono patch (full retrigger) takes an
// overlapping second note after 0.25 s.
float env2LevelAfterSecondNote(int restartFromZero)
{
    EngineRig rig;
    rig.params->voiceMode = 1;
    auto& env2 = rig.params->envelopes[0];
    env2.adsr.attackSeconds = 0.5f;
    env2.adsr.sustainLevel = 1.0f;
    env2.mode = restartFromZero;
    rig.render({ noteEvent(MidiEventType::noteOn, 57, 0.9f) });
    for (int b = 1; b < 50; ++b)
        rig.render();
    const auto& voice = rig.engine->voices()[0];
    const float before = voice.getEnvelopes()[1].getCurrentLevel();
    EXPECT_GT(before, 0.3f);
    rig.render({ noteEvent(MidiEventType::noteOn, 60, 0.9f, block - 1) });
    const float after = voice.getEnvelopes()[1].getCurrentLevel();
    EXPECT_EQ(voice.getMidiNote(), 60);
    return after / before;
}

TEST(NoteStartModulation, Env2RestartsFromZeroOrContinuesByItsRetriggerSetting)
{
    // "From Current": the second note's attack goes on from where ENV 2 was.
    EXPECT_GT(env2LevelAfterSecondNote(0), 0.99f);
    // "From Zero": it starts over.
    EXPECT_LT(env2LevelAfterSecondNote(1), 0.05f);
}
// ENV 1's attack lengthened by velocity (up to 4 octaves); the level the
// amplitude envelope reached after the note's first 16 samples.
float env1LevelAfter16Samples(float velocity, bool latchAtStart)
{
    EngineRig rig;
    rig.params->ampEnvelope.attackSeconds = 0.01f;
    rig.params->ampEnvelope.attackCurve = 0.0f;
    rig.params->velocityAmount = 0.0f;
    rig.params->envelopeNoteStartModulation = latchAtStart;
    rig.params->modulationSlots[0] = tembra::test::route(ModSource::velocity, ModDestination::env1Attack, 1.0f);
    rig.strike(velocity, 16);
    return rig.engine->voices()[0].getEnvelopes()[0].getCurrentLevel();
}

TEST(NoteStartModulation, VelocityModulatedAttackTakesEffectFromTheFirstSample)
{
    // The attack's length in host samples, from its rise over the first 16.
    auto attackSamples = [](float velocity, bool latch) { return 16.0 / env1LevelAfter16Samples(velocity, latch); };
    const double soft = attackSamples(0.25f, true);
    const double hard = attackSamples(1.0f, true);
    // 10 ms at 48 kHz times 2^(4 x velocity): 960 and 7680 samples.
    EXPECT_NEAR(soft, 960.0, 960.0 * 0.1);
    EXPECT_NEAR(hard, 7680.0, 7680.0 * 0.1);
}

// ENV 1 with no delay of its own, its delay lengthened by velocity through
// the additional destination "ampEnvDelayMs"; the stage after 16 samples.
tembra::ADSR::Stage env1StageAfter16Samples(float velocity, bool latchAtStart)
{
    EngineRig rig;
    rig.params->ampEnvelope.attackSeconds = 0.001f;
    rig.params->ampEnvelope.delaySeconds = 0.0f;
    rig.params->envelopeNoteStartModulation = latchAtStart;
    rig.params->modulationSlots[0] = tembra::test::route(
        ModSource::velocity,
        static_cast<ModDestination>(tembra::additionalModFirstCode + tembra::additionalModParameterIndex("ampEnvDelayMs")),
        1.0f);
    rig.strike(velocity, 16);
    return rig.engine->voices()[0].getEnvelopes()[0].getStage();
}

TEST(NoteStartModulation, LatchedEnvelopeSettingsShapeTheStartOfTheNote)
{
    using Stage = tembra::ADSR::Stage;
    // Latched: a hard note waits in the delay its velocity set; a silent
    // velocity adds no delay.
    EXPECT_EQ(env1StageAfter16Samples(1.0f, true), Stage::delay);
    EXPECT_EQ(env1StageAfter16Samples(0.0f, true), Stage::attack);
    // "Saved": the note has started before the modulation reaches the delay.
    EXPECT_NE(env1StageAfter16Samples(1.0f, false), Stage::delay);
}
} // namespace
