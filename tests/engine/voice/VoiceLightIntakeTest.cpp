// A host automating cutoffs, resonances and source levels hands the voice a
// new record every block: takeParameters() takes such a record on its short
// path and must leave the voice exactly as setParameters() does, sample for
// sample and state for state, whatever else the sound holds; records that
// change anything else, or voices whose intake re-derives more, take the full
// path.
#include "engine/modulation/AdditionalModDescriptor.h"
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/ModulationRoute.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <tuple>

namespace
{
using namespace tembra;

struct Sound
{
    const char* name;
    std::function<void(SynthVoiceParameters&)> edit;
    bool shortPath; // the automated records take the short path
};

void route(SynthVoiceParameters& p, int slot, ModSource source, int destination, float amount)
{
    p.modulationSlots[static_cast<std::size_t>(slot)] = test::route(source, static_cast<ModDestination>(destination), amount);
}

const Sound sounds[] = {
    { "default record", [](SynthVoiceParameters&) {}, true },
    { "all four sources, own unison counts", [](SynthVoiceParameters& p) {
          p.oscillatorEnabled = { 1, 1, 1, 1 };
          p.ownUnisonMask = 5;
          p.oscillatorUnisonVoices = { 3, 1, 2, 1 };
          p.unisonVoices = 3;
      },
      true },
    { "FM operators (sources set at every intake)", [](SynthVoiceParameters& p) {
          p.oscillatorSources[0].engine = 4;
          p.fm4.index = 0.4f;
          p.unisonVoices = 3;
      },
      true },
    { "LFO 1 on the pitch, its signed level under its amount", [](SynthVoiceParameters& p) {
          route(p, 0, ModSource::lfo1, 5, 0.05f);
          p.lfos[0].rateHz = 5.0f;
          p.lfos[0].amount = 1.0f;
          p.lfoLevels[0] = 0.4f;
      },
      true },
    { "LFO 2 shift register with a per-note seed on the cutoff", [](SynthVoiceParameters& p) {
          route(p, 0, ModSource::lfo2, 3, 0.4f);
          p.lfos[1].rateHz = 9.0f;
          p.lfos[1].shiftBits = 8;
          p.lfos[1].shiftSeed = 1234u;
          p.lfos[1].scope = 1;
      },
      true },
    { "MSEG 1 looping on filter 2's cutoff, ENV 2 on the pan", [](SynthVoiceParameters& p) {
          route(p, 0, ModSource::mseg1, 11, 0.5f);
          route(p, 1, ModSource::env2, 7, 0.5f);
          p.msegs[0].mode = 1;
          p.msegs[0].cycleSeconds = 0.3f;
      },
      true },
    { "noise with its tone filter, sub, smoothed wheel route", [](SynthVoiceParameters& p) {
          p.noiseEnabled = 1;
          p.noiseType = 1;
          p.noiseToneMode = 1;
          p.subEnabled = 1;
          p.subGain = 0.6f;
          route(p, 0, ModSource::modWheel, 36, 0.5f);
          p.modulationSlots[0].smoothingSeconds = 0.012f;
      },
      true },
    { "formant filter 1 (its bands follow the resonance), comb filter 2 with feed-forward and a loop tone",
      [](SynthVoiceParameters& p) {
          p.filterPair12.model = FilterModel::formant;
          p.filterPair12.modelB = FilterModel::comb;
          p.filterPair12.combFeedforward[1] = true;
          p.filterPair12.loopToneHz[1] = 3000.0f;
      },
      true },
    { "ladder filter 1 with a graphic design, one-pole filter 2 in reference mode", [](SynthVoiceParameters& p) {
          p.filterPair12.model = FilterModel::ladder;
          p.filterPair12.graphicFilter[0].enabled = true;
          p.filterPair12.modelB = FilterModel::onePole;
          p.filterPair12.manualReferenceHz[1] = 800.0f;
      },
      true },
    { "state-variable circuit filter 1, Palisade circuit filter 2", [](SynthVoiceParameters& p) {
          p.filterPair12.model = FilterModel::stateVariable;
          p.filterPair12.modelB = FilterModel::palisade;
          p.filterPair12.routing = 1;
      },
      true },
    { "route to an additional destination (full path)", [](SynthVoiceParameters& p) {
          route(p, 0, ModSource::lfo1, additionalModFirstCode + additionalModParameterIndex("fineCents"), 0.3f);
      },
      false },
    { "voice snapshot at note start (full path)", [](SynthVoiceParameters& p) { p.voiceSnapshotStart = true; }, false },
};

// Cutoffs, resonances and levels moved every block, and every seventh block
// something else (an LFO rate), which takes the full path.
void automate(SynthVoiceParameters& p, int step)
{
    const auto s = static_cast<float>(step);
    p.filterPair12.cutoffHz = 400.0f + 37.0f * static_cast<float>(step % 40);
    p.filterPair12.cutoffHzB = 3000.0f - 51.0f * static_cast<float>(step % 30);
    p.filterPair12.resonance = 0.013f * static_cast<float>(step % 50);
    p.filterPair12.resonanceB = 0.3f + 0.004f * static_cast<float>(step % 25);
    p.oscillatorGain = 0.4f + 0.01f * static_cast<float>(step % 35);
    for (std::size_t k = 0; k < p.oscillatorBasics.size(); ++k)
        p.oscillatorBasics[k].gain = 0.3f + 0.02f * static_cast<float>((step + static_cast<int>(k) * 5) % 20);
    if (step % 7 == 6)
    {
        p.lfos[0].rateHz = 2.0f + 0.1f * s;
        if (p.lfoLevels[0] <= 1.0f) // a set level glides over 5 ms, through the next records
            p.lfoLevels[0] = step % 14 == 6 ? 0.5f : 0.4f;
    }
}

struct Played
{
    std::vector<float> left, right;
    std::vector<double> states; // after every block: generator phases and levels
    std::uint64_t lightIntakes = 0;
};

enum class Intake
{
    full,    // setParameters() every block
    light,   // takeParameters() comparing the whole record
    stamped, // takeParameters() with the engine's record stamps
};

Played play(const Sound& sound, QualityMode quality, Intake intake)
{
    SynthVoiceParameters p;
    sound.edit(p);
    p.qualityMode = static_cast<std::int32_t>(quality);
    auto voice = test::makeVoice(48000.0, quality, p);
    const float macros[8] = { 0.3f };
    voice->setChannelPerformanceModulators(0.5f, 0.0f, 0.0f, 0.0f, macros); // the wheel at half, macro 1 up
    voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    constexpr int block = 128; // records handed over faster than the 5 ms glides they start
    constexpr int samples = 64 * block;
    Played run;
    SynthVoiceParameters previous = p;
    std::uint64_t sequence = 0;
    run.left.resize(samples);
    run.right.resize(samples);
    for (int i = 0, step = 0; i < samples; i += block, ++step)
    {
        automate(p, step);
        if (step == 20)
            p.filterPair12.drive = 2.0f; // a field outside the short path's
        if (step == 33)
        {
            // Pans and the output level glide through the light records that follow.
            p.pan = -0.4f;
            p.oscillatorBasics[0].pan = 0.5f;
            p.ampOutputDb = -4.0f;
        }
        if (intake == Intake::full)
            voice->setParameters(p);
        else if (intake == Intake::light)
            voice->takeParameters(p);
        else
        {
            VoiceRecordStamp stamp;
            stamp.restAsPrevious = sequence != 0 && Voice::adoptLightFields(previous, p);
            previous = p;
            stamp.sequence = ++sequence;
            voice->takeParameters(p, stamp);
        }
        if (i == 48 * block)
            voice->noteOff();
        voice->renderBlock(run.left.data() + i, run.right.data() + i, block);
        for (const auto& lfo : voice->getLfos())
            run.states.push_back(lfo.getPhase());
        for (const auto& mseg : voice->getMsegs())
            run.states.push_back(mseg.phase01());
        for (const auto& envelope : voice->getEnvelopes())
            run.states.push_back(envelope.getCurrentLevel());
        run.states.push_back(voice->getFilterCutoffs()[0]);
        run.states.push_back(voice->getFilterCutoffs()[1]);
    }
    run.lightIntakes = voice->getControlBlockCounts().lightIntakes;
    return run;
}

// Two voices at eco quality on the same record, playing the same note: one
// takes the records under test, the other every record in full.
struct VoicePair
{
    std::unique_ptr<Voice> taking, full;
};

VoicePair playingPair(SynthVoiceParameters& p, int note)
{
    p.qualityMode = static_cast<std::int32_t>(QualityMode::eco);
    VoicePair v { test::makeVoice(48000.0, QualityMode::eco, p), test::makeVoice(48000.0, QualityMode::eco, p) };
    v.taking->noteOn(note, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    v.full->noteOn(note, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    return v;
}

// The same copy of the record, and the same samples over the next 128.
void expectSameVoices(const VoicePair& v)
{
    EXPECT_EQ(std::memcmp(&v.taking->getParameters(), &v.full->getParameters(), sizeof(SynthVoiceParameters)), 0);
    const auto a = test::render(*v.taking, 128);
    const auto b = test::render(*v.full, 128);
    EXPECT_EQ(test::firstDifference(a.left, a.right, b.left, b.right), -1);
}
} // namespace

TEST(VoiceLightIntake, LeavesTheVoiceAsTheFullIntake)
{
    for (const auto& sound : sounds)
        for (QualityMode quality : { QualityMode::eco, QualityMode::normal })
        {
            SCOPED_TRACE(testing::Message() << sound.name << ", quality " << int(quality));
            const Played full = play(sound, quality, Intake::full);
            EXPECT_GT(test::rms(full.left, 0, full.left.size()), 1.0e-3);
            for (const Intake intake : { Intake::light, Intake::stamped })
            {
                SCOPED_TRACE(intake == Intake::light ? "compared" : "stamped");
                const Played light = play(sound, quality, intake);
                EXPECT_EQ(test::firstDifference(light.left, light.right, full.left, full.right), -1);
                EXPECT_EQ(light.states, full.states);
                // 64 blocks: the first record, every seventh, the drive's and the pans' change take the full path.
                if (sound.shortPath)
                {
                    EXPECT_GE(light.lightIntakes, 50u);
                }
                else
                {
                    EXPECT_EQ(light.lightIntakes, 0u);
                }
            }
        }
}

TEST(VoiceLightIntake, SnapshotVoicesTakeTheFullPathOnlyWhileSounding)
{
    // A voice snapshot takes the additional modulation into the set-up of a
    // sounding voice at every intake: the short path is left to idle voices.
    SynthVoiceParameters p;
    p.voiceSnapshotStart = true;
    p.qualityMode = static_cast<std::int32_t>(QualityMode::eco);
    auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
    for (int step = 0; step < 4; ++step)
    {
        automate(p, step);
        voice->takeParameters(p);
    }
    const auto idleIntakes = voice->getControlBlockCounts().lightIntakes;
    EXPECT_EQ(idleIntakes, 4u);
    voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    for (int step = 4; step < 8; ++step)
    {
        automate(p, step);
        voice->takeParameters(p);
        test::render(*voice, 64);
    }
    EXPECT_EQ(voice->getControlBlockCounts().lightIntakes, idleIntakes);
}

TEST(VoiceLightIntake, OutOfRangeAndSameRecordsEndAsTheFullIntake)
{
    // Light fields out of range or not finite are clamped as the full intake
    // clamps them; the same record handed over again changes nothing.
    SynthVoiceParameters p;
    const VoicePair voices = playingPair(p, 60);
    const float cutoffs[] = { 25000.0f, std::numeric_limits<float>::quiet_NaN(), -5.0f, 800.0f, 800.0f };
    const float levels[] = { 3.0f, -1.0f, std::numeric_limits<float>::infinity(), 0.7f, 0.7f };
    for (std::size_t k = 0; k < std::size(cutoffs); ++k)
    {
        p.filterPair12.cutoffHz = cutoffs[k];
        p.oscillatorGain = levels[k];
        SCOPED_TRACE(k);
        voices.taking->takeParameters(p);
        voices.full->setParameters(p);
        expectSameVoices(voices);
    }
    EXPECT_EQ(voices.taking->getControlBlockCounts().lightIntakes, 4u); // the last record is the one held
}

TEST(VoiceLightIntake, TheSameRecordAgainChangesNothingOnEitherPath)
{
    // Voices that keep the full intake for a changed record (a sounding
    // snapshot voice, an additional destination) still leave one they hold
    // alone: nothing is derived again (their control blocks settle as often).
    for (const auto& sound : sounds)
    {
        SCOPED_TRACE(sound.name);
        auto play = [&](bool again) {
            SynthVoiceParameters p;
            sound.edit(p);
            p.qualityMode = static_cast<std::int32_t>(QualityMode::eco);
            auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
            voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
            std::vector<float> left(8192), right(8192);
            for (int i = 0; i < 8192; i += 128)
            {
                if (again)
                    voice->takeParameters(p);
                voice->renderBlock(left.data() + i, right.data() + i, 128);
            }
            return std::make_tuple(left, right, voice->getControlBlockCounts().skipped);
        };
        const auto [left, right, skipped] = play(false);
        const auto [handedLeft, handedRight, handedSkipped] = play(true);
        EXPECT_EQ(test::firstDifference(handedLeft, handedRight, left, right), -1);
        EXPECT_EQ(handedSkipped, skipped);
    }
}

TEST(VoiceLightIntake, StampsSpareTheComparisonOnlyForTheNextRecordInTheSequence)
{
    // The stamps say how each record differs from the one before it; a voice
    // that missed a record (or holds a record of its own) compares in full.
    struct Step
    {
        const char* name;
        bool handed;    // this voice takes the record
        bool ownRecord; // the voice takes a record from outside the sequence first
    };
    const Step script[] = { { "first", true, false },  { "second", true, false },    { "missed", false, false },
                            { "after the gap", true, false }, { "next", true, false }, { "own record", true, true },
                            { "after the own record", true, false } };
    SynthVoiceParameters p;
    const VoicePair voices = playingPair(p, 57);
    SynthVoiceParameters previous = p;
    std::uint64_t sequence = 0;
    int step = 0;
    for (const auto& s : script)
    {
        SCOPED_TRACE(s.name);
        automate(p, step);
        if (step == 2)
            p.filterPair12.drive = 3.0f; // only in the record the voice misses
        if (s.ownRecord)
        {
            SynthVoiceParameters own = p;
            own.filterPair12.keyTracking = 0.7f;
            voices.taking->setParameters(own);
            voices.full->setParameters(own);
        }
        VoiceRecordStamp stamp;
        stamp.restAsPrevious = sequence != 0 && Voice::adoptLightFields(previous, p);
        previous = p;
        stamp.sequence = ++sequence;
        if (s.handed)
        {
            voices.taking->takeParameters(p, stamp);
            voices.full->setParameters(p);
        }
        expectSameVoices(voices);
        ++step;
    }
}
