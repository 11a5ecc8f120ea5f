// A voice restarted for the engine (restartForEngine, as the engine does for
// every voice when a sound is auditioned) renders its next note bit for bit
// like a voice that never sounded: nothing a note leaves behind (filter and
// decimator histories, unison copies, FM lanes, noise, exciters, clouds) may
// reach the next one, and nothing a fresh voice holds may depend on whether
// it had played.
#include "tests/engine/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tembra
{
namespace
{
struct Sound
{
    const char* name;
    std::function<void(SynthVoiceParameters&)> edit;
};

// Every source and state a note can leave behind, at once.
void everything(SynthVoiceParameters& p)
{
    p.unisonVoices = 16;
    p.detuneCents = 25.0f;
    p.stereoSpread = 0.8f;
    p.unisonRandomDetune = 12.0f;
    p.unisonRandomPan = 0.5f;
    p.oscillatorSources[0].engine = static_cast<std::int32_t>(SourceEngine::fmOperators);
    p.fm4.index = 0.6f;
    p.oscillatorSources[1].engine = static_cast<std::int32_t>(SourceEngine::reed);
    p.oscillatorSources[2].engine = static_cast<std::int32_t>(SourceEngine::overtone);
    p.oscillatorSources[3].engine = static_cast<std::int32_t>(SourceEngine::voltage);
    p.oscillatorSources[3].waveCircuitEnabled = true;
    p.oscillatorSources[3].waveCircuit[1] = 2.0f;
    for (auto& b : p.oscillatorBasics)
        b.gain = 0.5f;
    p.subEnabled = 1;
    p.subGain = 0.6f;
    p.noiseEnabled = 1;
    p.noiseGain = 0.4f;
    p.noiseToneMode = 2;
    p.doraziAmount = 0.8f;
    p.excitations[0].enabled = true;
    p.excitations[1].enabled = true;
    p.filterPair12.model = static_cast<FilterModel>(8);
    p.filterPair12.resonance = 0.8f;
    p.filterPair12.modelB = static_cast<FilterModel>(3);
    p.filterPair12.phaseNetwork = { true, true };
    p.filterPair34.resonance = 0.7f;
    p.filterPair34.model = static_cast<FilterModel>(5);
    p.filter34InUse = true;
    p.sourceFilter = { 3, 1, 2, 3, 1, 2 };
    p.filterRoute = { 0, 1, 2, 3, 2, 1 };
}

const Sound sounds[] = {
    { "default record", [](SynthVoiceParameters&) {} },
    { "sixteen unison copies", [](SynthVoiceParameters& p) {
          p.unisonVoices = 16;
          p.detuneCents = 18.0f;
          p.stereoSpread = 0.7f;
          p.unisonRandomDetune = 6.0f;
      } },
    { "FM operators, four copies", [](SynthVoiceParameters& p) {
          p.oscillatorSources[0].engine = static_cast<std::int32_t>(SourceEngine::fmOperators);
          p.fm4.index = 0.5f;
          p.unisonVoices = 4;
      } },
    { "filters 3 and 4 fed, resonant", [](SynthVoiceParameters& p) {
          p.filter34InUse = true;
          p.sourceFilter = { 3, 3, 3, 3, 3, 3 };
          p.filterPair34.resonance = 0.6f;
          p.filterPair34.cutoffHz = 1500.0f;
      } },
    { "circuit filter (half-band decimation)", [](SynthVoiceParameters& p) {
          p.filterPair12.model = static_cast<FilterModel>(8);
          p.filterPair12.resonance = 0.6f;
      } },
    { "noise, sub, exciters and grain clouds", [](SynthVoiceParameters& p) {
          p.subEnabled = 1;
          p.noiseEnabled = 1;
          p.noiseType = 1;
          p.noiseToneMode = 1;
          p.doraziAmount = 0.7f;
          p.excitations[0].enabled = true;
      } },
    { "every source and filter", everything },
};

// A voice as the engine leaves it ready: prepared, given the record, reset
// with the engine, then handed the record again.
std::unique_ptr<Voice> readyVoice(const SynthVoiceParameters& p)
{
    auto voice = std::make_unique<Voice>();
    voice->prepare(48000.0, nullptr, nullptr, nullptr, nullptr);
    voice->setParameters(p);
    voice->reset();
    voice->setParameters(p);
    return voice;
}

// A note from the voice as it stands, in host blocks of 64 samples.
test::Stereo playNote(Voice& voice, int samples)
{
    voice.noteOn(60, 0.8f, 1, 2, -1.0, 0.0f, false, nullptr);
    test::Stereo out { std::vector<float>(static_cast<std::size_t>(samples)), std::vector<float>(static_cast<std::size_t>(samples)) };
    for (int i = 0; i < samples; i += 64)
        voice.renderBlock(out.left.data() + i, out.right.data() + i, std::min(64, samples - i));
    return out;
}

// Sounds a note of `before` for a while, releases it and lets it ring out
// part way, so that every state it reached is left dirty.
void soundAndRelease(Voice& voice, const SynthVoiceParameters& before)
{
    voice.setParameters(before);
    voice.noteOn(43, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    voice.setPitchBendSemitones(7.0f);
    std::vector<float> left(4800), right(4800);
    voice.renderBlock(left.data(), right.data(), 4800);
    voice.noteOff();
    voice.renderBlock(left.data(), right.data(), 2400);
    voice.setPitchBendSemitones(0.0f);
}

struct Case
{
    QualityMode quality;
    bool heavyBefore; // the note before played every source and filter (else: the same sound)
};

class VoiceFirstNote : public ::testing::TestWithParam<Case>
{
};

TEST_P(VoiceFirstNote, RestartedVoiceRendersLikeOneThatNeverSounded)
{
    const auto [quality, heavyBefore] = GetParam();
    constexpr int samples = 9600;
    for (const auto& sound : sounds)
    {
        SCOPED_TRACE(sound.name);
        SynthVoiceParameters p;
        sound.edit(p);
        p.qualityMode = static_cast<std::int32_t>(quality);
        SynthVoiceParameters before = p;
        if (heavyBefore)
            everything(before);

        auto fresh = readyVoice(p);
        const auto expected = playNote(*fresh, samples);

        auto used = readyVoice(p);
        soundAndRelease(*used, before);
        used->restartForEngine();
        used->setParameters(p);
        const auto got = playNote(*used, samples);

        double energy = 0.0;
        for (float v : expected.left)
            energy += static_cast<double>(v) * v;
        EXPECT_GT(energy, 1.0e-6) << "the note sounds";
        EXPECT_EQ(test::firstDifference(expected.left, expected.right, got.left, got.right), -1)
            << "first sample that differs";
    }
}

// Each synthesised engine on OSC 2 beside OSC 1 (their drive and tone
// histories, cycle plans and phase offsets).
TEST(VoiceFirstNoteEngines, RestartedVoiceRendersEverySynthesisedEngineLikeAFreshOne)
{
    for (std::int32_t engine = 1; engine <= 13; ++engine)
    {
        SCOPED_TRACE(engine);
        SynthVoiceParameters p;
        p.oscillatorSources[1].engine = engine;
        p.oscillatorBasics[0].gain = 0.5f;
        p.qualityMode = static_cast<std::int32_t>(QualityMode::normal);
        auto fresh = readyVoice(p);
        const auto expected = playNote(*fresh, 4800);
        auto used = readyVoice(p);
        soundAndRelease(*used, p);
        used->restartForEngine();
        used->setParameters(p);
        const auto got = playNote(*used, 4800);
        EXPECT_EQ(test::firstDifference(expected.left, expected.right, got.left, got.right), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(QualitiesAndNotesBefore, VoiceFirstNote,
                         ::testing::Values(Case { QualityMode::normal, false }, Case { QualityMode::normal, true },
                                           Case { QualityMode::eco, true }, Case { QualityMode::high, true }),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             const Case& c = param.param;
                             const std::string q = c.quality == QualityMode::eco ? "Eco" : c.quality == QualityMode::high ? "High" : "Normal";
                             return q + (c.heavyBefore ? "AfterEverySource" : "AfterTheSameSound");
                         });
} // namespace
} // namespace tembra
