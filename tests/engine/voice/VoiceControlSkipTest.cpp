// A control block whose inputs did not change since the last full one skips
// its steps. These tests render the same notes, with changes landing between
// control blocks, through a voice that skips and through one that runs every
// block in full, and require the same samples and the same derived state bit
// for bit; and they check that settled voices do skip.
#include "tests/support/ModulationRoute.h"
#include "tests/engine/voice/VoiceTestSupport.h"

#include "engine/modulation/AdditionalModDescriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace
{
using namespace tembra;

using Edit = std::function<void(SynthVoiceParameters&)>;
using Action = std::function<void(Voice&, SynthVoiceParameters&)>;

struct Event
{
    int sample; // host sample the action runs before
    Action action;
};

struct Scenario
{
    const char* name;
    Edit edit;
    std::vector<Event> events;
    bool settles = true; // long stretches in which the control block may skip
};

Action change(Edit edit)
{
    return [edit](Voice& v, SynthVoiceParameters& p)
    {
        edit(p);
        v.setParameters(p);
    };
}

using tembra::test::route;

ModDestination additional(const char* name)
{
    return static_cast<ModDestination>(additionalModFirstCode + additionalModParameterIndex(name));
}

const Action bendUp = [](Voice& v, SynthVoiceParameters&) { v.setPitchBendSemitones(1.5f); };
const Action bendSame = [](Voice& v, SynthVoiceParameters&) { v.setPitchBendSemitones(1.5f); };
const Action release = [](Voice& v, SynthVoiceParameters&) { v.noteOff(); };

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> s;
    s.push_back({ "default, cutoff / detune / pan / coarse changes", [](SynthVoiceParameters&) {},
        { { 3001, change([](SynthVoiceParameters& p) { p.filterPair12.cutoffHz = 700.0f; }) },
            { 5003, change([](SynthVoiceParameters& p) { p.pan = -0.6f; }) },
            { 7005, change([](SynthVoiceParameters& p) { p.coarseSemitones = 7; }) },
            { 9003, change([](SynthVoiceParameters& p) { p.masterTuningSemitones = -0.3f; }) }, { 11001, release } } });
    s.push_back({ "unison, spread and random detune",
        [](SynthVoiceParameters& p)
        {
            p.unisonVoices = 5;
            p.detuneCents = 18.0f;
            p.stereoSpread = 0.7f;
            p.unisonRandomDetune = 6.0f;
        },
        { { 2999, change([](SynthVoiceParameters& p) { p.unisonVoices = 3; }) },
            { 5001, change([](SynthVoiceParameters& p) { p.unisonCurve = 0.6f; }) },
            { 7007, change([](SynthVoiceParameters& p) { p.independentUnison = true; }) }, { 10005, release } } });
    s.push_back({ "pitch bend, held and repeated", [](SynthVoiceParameters&) {},
        { { 2003, bendUp }, { 2004, bendSame }, { 4005, bendSame },
            { 6003, [](Voice& v, SynthVoiceParameters&) { v.setPitchBendSemitones(-2.0f); } }, { 9001, release } } });
    s.push_back({ "note transitions and glide", [](SynthVoiceParameters&) {},
        { { 3003, [](Voice& v, SynthVoiceParameters&) { v.noteOn(64, 0.5f, 1, 2, 57.0, 0.02f, false, nullptr); } },
            { 6005,
                [](Voice& v, SynthVoiceParameters&)
                { v.transitionToNote(60, 0.7f, 1, 3, 0.03f, false, false, false, nullptr); } },
            { 8007, [](Voice& v, SynthVoiceParameters&) { v.setGlideTarget(62.0, 0.01f); } },
            { 10003,
                [](Voice& v, SynthVoiceParameters&)
                { v.transitionToNote(67, 0.7f, 1, 4, 0.0f, true, true, false, nullptr); } },
            { 11001, release } } });
    s.push_back({ "constant per-voice routes (velocity to pitch, pan, detune, character, drift)",
        [](SynthVoiceParameters& p)
        {
            p.unisonVoices = 3;
            p.modulationSlots[0] = route(ModSource::velocity, ModDestination::osc1Pitch, 0.2f);
            p.modulationSlots[1] = route(ModSource::velocity, ModDestination::osc1Pan, 0.3f);
            p.modulationSlots[2] = route(ModSource::velocity, ModDestination::unisonDetune, 0.2f);
            p.modulationSlots[3] = route(ModSource::velocity, ModDestination::osc1Character, 0.4f);
            p.modulationSlots[4] = route(ModSource::velocity, ModDestination::osc1Drift, 0.3f);
            p.modulationSlots[5] = route(ModSource::velocity, ModDestination::lfo1Rate, 0.3f);
            p.modulationSlots[6] = route(ModSource::velocity, ModDestination::filter1Cutoff, -0.2f);
        },
        { { 4003, change([](SynthVoiceParameters& p) { p.modulationSlots[6].amount = 0.1f; }) }, { 8001, release } } });
    s.push_back({ "LFO to cutoff, pitch and drift (frame moves every block)",
        [](SynthVoiceParameters& p)
        {
            p.modulationSlots[0] = route(ModSource::lfo1, ModDestination::bothFilterCutoff, 0.5f);
            p.modulationSlots[1] = route(ModSource::lfo1, ModDestination::allOscPitch, 0.02f);
            p.modulationSlots[2] = route(ModSource::lfo1, ModDestination::osc1Drift, 0.4f);
        },
        { { 3005, change([](SynthVoiceParameters& p) { p.modulationSlots[1].amount = 0.0f; }) }, { 6001, release } },
        false });
    s.push_back({ "LFOs moving pan, character and another LFO's rate and phase",
        [](SynthVoiceParameters& p)
        {
            p.unisonVoices = 3;
            p.detuneCents = 12.0f;
            p.modulationSlots[0] = route(ModSource::lfo1, ModDestination::osc1Pan, 0.4f);
            p.modulationSlots[1] = route(ModSource::lfo2, ModDestination::osc1Drift, 0.5f);
            p.modulationSlots[7] = route(ModSource::lfo2, ModDestination::osc2Character, 0.5f);
            p.modulationSlots[2] = route(ModSource::lfo1, ModDestination::lfo2Rate, 0.3f);
            p.modulationSlots[3] = route(ModSource::lfo2, ModDestination::lfo3Phase, 0.3f);
            p.modulationSlots[4] = route(ModSource::lfo3, ModDestination::filter1Resonance, 0.3f);
            p.modulationSlots[5] = route(ModSource::env2, ModDestination::unisonDetune, 0.3f);
            p.modulationSlots[6] = route(ModSource::env2, ModDestination::osc1Pitch, 0.05f);
        },
        { { 4001, change([](SynthVoiceParameters& p) { p.modulationSlots[0] = ModulationSlot {}; }) }, { 6003, bendUp },
            { 8005, change([](SynthVoiceParameters& p) { p.modulationSlots[1] = ModulationSlot {}; }) },
            { 11001, release } },
        false });
    s.push_back({ "macro route switched on and off between blocks",
        [](SynthVoiceParameters& p)
        { p.modulationSlots[0] = route(ModSource::macro1, ModDestination::osc1Pitch, 0.5f); },
        { { 3003,
              [](Voice& v, SynthVoiceParameters&)
              {
                  std::array<float, 8> m {};
                  m[0] = 0.8f;
                  v.setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, m.data());
              } },
            { 6005,
                [](Voice& v, SynthVoiceParameters&)
                {
                    std::array<float, 8> m {};
                    v.setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, m.data());
                } },
            { 9001, release } } });
    s.push_back({ "additional modulation (fine tuning and unison count)",
        [](SynthVoiceParameters& p)
        {
            p.unisonVoices = 2;
            p.modulationSlots[0] = route(ModSource::velocity, additional("fineCents"), 0.3f);
            p.modulationSlots[1] = route(ModSource::velocity, additional("unisonVoices"), 0.4f);
        },
        { { 4001, change([](SynthVoiceParameters& p) { p.modulationSlots[0] = ModulationSlot {}; }) },
            { 7003, change([](SynthVoiceParameters& p) { p.modulationSlots[1] = ModulationSlot {}; }) },
            { 10001, release } } });
    s.push_back({ "octave contour, quantised pitch, fixed pitch, slot tuning",
        [](SynthVoiceParameters& p)
        {
            p.octaveContour[0] = 0.2f;
            p.pitchQuantize[0] = true;
            p.pitchQuantizeScale[0] = 0x0AB5;
            p.modulationSlots[0] = route(ModSource::velocity, ModDestination::osc1Pitch, 0.07f);
            p.oscillatorEnabled[1] = 1;
            p.fixedPitchNote[1] = 40;
            p.voiceTuning = { 0.0f, 7.0f, -5.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f };
        },
        { { 3007, [](Voice& v, SynthVoiceParameters&) { v.setSlotIndex(1); } },
            { 5003, change([](SynthVoiceParameters& p) { p.octaveContour[0] = -0.3f; }) }, { 8001, release } } });
    s.push_back({ "LFO rate position base",
        [](SynthVoiceParameters& p)
        {
            p.lfoRateBase[0] = 0.4f;
            p.modulationSlots[0] = route(ModSource::lfo1, ModDestination::osc1Warp, 0.3f);
        },
        { { 3001, change([](SynthVoiceParameters& p) { p.lfoRateBase[0] = 0.6f; }) },
            { 6003, [](Voice& v, SynthVoiceParameters&) { v.setTempoBpm(97.0); } }, { 9001, release } },
        false });
    s.push_back({ "filters 3/4 and grain clouds",
        [](SynthVoiceParameters& p)
        {
            p.filter34Input = 1;
            p.filterPair34.cutoffHz = 3000.0f;
        },
        { { 3003, change([](SynthVoiceParameters& p) { p.sourceFilter3Cutoff = 900.0f; }) },
            { 5001, change([](SynthVoiceParameters& p) { p.doraziAmount = 0.4f; }) },
            { 7005, change([](SynthVoiceParameters& p) { p.doraziAmount = 0.0f; }) }, { 11001, release } } });
    s.push_back({ "detail override and tempo", [](SynthVoiceParameters& p) { p.unisonVoices = 4; },
        { { 3001,
              [](Voice& v, SynthVoiceParameters& p)
              {
                  auto d = voiceDetailsOf(p);
                  d.ownUnisonMask = 0x2u;
                  d.oscillatorDetuneCents[1] = 30.0f;
                  v.setDetailParameters(d);
              } },
            { 5007, [](Voice& v, SynthVoiceParameters&) { v.setTempoBpm(140.0); } }, { 8003, release } } });
    s.push_back({ "FM bank driven by an LFO, its depth set to zero midway",
        [](SynthVoiceParameters& p)
        {
            p.fm4.modSource = 1;
            p.fm4.modDepth = 0.6f;
            p.modulationSlots[0] = route(ModSource::lfo1, ModDestination::filter1Cutoff, 0.2f);
        },
        { { 3003, change([](SynthVoiceParameters& p) { p.fm4.modDepth = 0.0f; }) }, { 9001, release } }, false });
    // Filter set-ups under a moving cutoff: the settings part of the set-up may stand.
    struct FilterCase
    {
        const char* name;
        Edit edit;
    };
    const FilterCase filterCases[] = {
        { "ladder and comb",
            [](SynthVoiceParameters& p)
            {
                p.filterPair12.model = FilterModel::ladder;
                p.filterPair12.modelB = FilterModel::comb;
                p.filterPair12.resonance = 0.5f;
            } },
        { "formant with moving vowel",
            [](SynthVoiceParameters& p)
            {
                p.filterPair12.model = FilterModel::formant;
                p.filterPair12.mode = FilterMode::vowelMorph;
                p.filterPair12.vowelB = 3;
                p.modulationSlots[3] = route(ModSource::lfo2, ModDestination::filter1VowelMorph, 0.5f);
            } },
        { "second formant filter with moving shift",
            [](SynthVoiceParameters& p)
            {
                p.filterPair12.modelB = FilterModel::formant;
                p.filterPair12.modeB = FilterMode::vowelMorph;
                p.filterPair12.vowelBB = 2;
                p.modulationSlots[3] = route(ModSource::lfo2, ModDestination::filter2FormantShift, 0.5f);
            } },
        { "formant in reference mode",
            [](SynthVoiceParameters& p)
            {
                p.filterPair12.model = FilterModel::formant;
                p.filterPair12.manualReferenceHz[0] = 800.0f;
            } },
        { "clean with contour resonance, 24 dB, graphic and high-pass switch",
            [](SynthVoiceParameters& p)
            {
                p.filterPair12.resonanceCurve[0] = true;
                p.filterPair12.slope24 = true;
                p.filterPair12.slopeGiven = true;
                p.filterPair12.graphicFilter[1].enabled = true;
                p.filterPair12.modeB = FilterMode::highPass;
                p.filterPair12.zadedCircuit[1] = true;
            } },
        { "circuit model and distortion comb",
            [](SynthVoiceParameters& p)
            {
                p.filterPair12.model = FilterModel::palisade;
                p.filterPair12.modelB = FilterModel::comb;
                p.filterPair12.vectorDistComb[1] = true;
            } },
        { "voltage low-pass and phase network",
            [](SynthVoiceParameters& p)
            {
                p.filterPair12.model = FilterModel::voltageLowPass;
                p.filterPair12.modelB = FilterModel::phasePositive;
                p.filterPair12.phaseNetwork[1] = true;
            } },
    };
    for (const auto& c : filterCases)
    {
        const Edit edit = c.edit;
        s.push_back({ c.name,
            [edit](SynthVoiceParameters& p)
            {
                p.filterRoute = { 2, 2, 2, 2, 2, 2 };
                p.modulationSlots[0] = route(ModSource::lfo1, ModDestination::bothFilterCutoff, 0.4f);
                edit(p);
            },
            { { 3001, change([](SynthVoiceParameters& p) { p.filterPair12.resonanceB = 0.6f; }) },
                { 5003, change([](SynthVoiceParameters& p) { p.filterPair12.mode = FilterMode::bandPass; }) },
                { 6005, change([](SynthVoiceParameters& p) { p.filterPair12.model = FilterModel::ota12; }) },
                { 8001, release } },
            false });
    }
    return s;
}

struct Result
{
    std::vector<float> left, right;
    std::vector<std::vector<unsigned char>> states; // after every event and at the end
    std::uint64_t skipped = 0;
};

template <typename T> void append(std::vector<unsigned char>& out, const T& value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// What the control block derives: the control frame, tuning, unison gains,
// LFO settings, source offsets (through the oscillators' output) and filter settings.
std::vector<unsigned char> derivedState(const Voice& v)
{
    std::vector<unsigned char> out;
    append(out, test::probe(v).controlFrame());
    append(out, v.getMasterTuning());
    append(out, test::probe(v).motionWobble());
    append(out, test::probe(v).controlCountdown());
    append(out, test::probe(v).unison().counts);
    append(out, test::probe(v).unison().sharedCount);
    append(out, test::probe(v).unison().largestCount);
    append(out, test::probe(v).unison().detune);
    append(out, test::probe(v).unison().levelNormalisation);
    append(out, test::probe(v).unison().leftGains);
    append(out, test::probe(v).unison().rightGains);
    append(out, test::probe(v).unison().cloudBaseFrequency);
    for (int k = 0; k < Voice::oscillatorCount; ++k)
        for (int c = 0; c < Voice::maxUnisonVoices; ++c)
        {
            append(out, v.getOscillator(k, c).frequency());
            append(out, v.getOscillator(k, c).phase());
        }
    append(out, v.getSubOscillator().frequency());
    for (const auto& l : v.getLfos())
    {
        append(out, l.getRateHz());
        append(out, l.getPhaseIncrement());
        append(out, l.getPhase());
    }
    for (const CharacterFilter* f : { &test::probe(v).filter1Left(), &test::probe(v).filter1Right(), &test::probe(v).filter2Left(), &test::probe(v).filter2Right() })
    {
        append(out, f->currentCutoffHz());
        append(out, f->currentResonance());
    }
    for (int i = 0; i < 4; ++i)
        append(out, test::probe(v).filters34()[static_cast<std::size_t>(i)].currentCutoffHz());
    append(out, v.getFilterCutoffs());
    append(out, test::probe(v).filter34OutputGain());
    return out;
}

Result render(const Scenario& scenario, QualityMode quality, int blockSize, bool skipping)
{
    SynthVoiceParameters p;
    scenario.edit(p);
    p.qualityMode = static_cast<std::int32_t>(quality);
    auto voice = test::makeVoice(48000.0, quality, p);
    voice->setControlSkipping(skipping);
    voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    constexpr int samples = 12000;
    Result out { std::vector<float>(samples), std::vector<float>(samples), {}, 0 };
    std::size_t next = 0;
    int i = 0;
    while (i < samples)
    {
        while (next < scenario.events.size() && scenario.events[next].sample == i)
        {
            scenario.events[next].action(*voice, p);
            out.states.push_back(derivedState(*voice));
            ++next;
        }
        int n = blockSize == 0 ? 1 : std::min(blockSize, samples - i);
        if (next < scenario.events.size())
            n = std::min(n, scenario.events[next].sample - i);
        if (blockSize == 0)
            voice->processSample(
                out.left[static_cast<std::size_t>(i)], out.right[static_cast<std::size_t>(i)], false, false, 0u);
        else
            voice->renderBlock(out.left.data() + i, out.right.data() + i, n);
        i += n;
    }
    out.states.push_back(derivedState(*voice));
    out.skipped = voice->getControlBlockCounts().skipped;
    return out;
}

} // namespace

TEST(VoiceControlSkip, SkippingVoiceEqualsFullControlBlocksBitForBit)
{
    // Host sample by host sample and in blocks (lean stretches), at every quality.
    const std::pair<QualityMode, int> runs[]
        = { { QualityMode::eco, 0 }, { QualityMode::normal, 37 }, { QualityMode::high, 256 } };
    for (const auto& scenario : scenarios())
        for (const auto& [quality, blockSize] : runs)
        {
            SCOPED_TRACE(
                testing::Message() << scenario.name << ", quality " << int(quality) << ", blocks of " << blockSize);
            const Result full = render(scenario, quality, blockSize, false);
            const Result skipping = render(scenario, quality, blockSize, true);
            EXPECT_EQ(full.skipped, 0u);
            if (scenario.settles)
            {
                EXPECT_GT(skipping.skipped, 100u);
            }
            EXPECT_GT(test::rms(full.left, 0, 3000), 1.0e-3);
            ASSERT_EQ(test::firstDifference(skipping.left, skipping.right, full.left, full.right), -1);
            ASSERT_EQ(skipping.states.size(), full.states.size());
            for (std::size_t e = 0; e < full.states.size(); ++e)
                EXPECT_TRUE(skipping.states[e] == full.states[e]) << "state after event " << e;
        }
}

TEST(VoiceControlSkip, SettledVoiceSkipsAndAnyChangeRunsTheNextBlockInFull)
{
    auto voice = test::makeVoice(48000.0, QualityMode::normal);
    voice->noteOn(60, 0.9f, 1, 1, -1.0, 0.0f, false, nullptr);
    (void)test::render(*voice, 800); // 100 control blocks
    const std::uint64_t settled = voice->getControlBlockCounts().skipped;
    EXPECT_GE(settled, 95u);

    // A bend lands between blocks: the next block runs in full, then skipping resumes.
    voice->setPitchBendSemitones(0.5f);
    (void)test::render(*voice, 8);
    EXPECT_EQ(voice->getControlBlockCounts().skipped, settled);
    (void)test::render(*voice, 80);
    EXPECT_GE(voice->getControlBlockCounts().skipped, settled + 8u);

    // The same bend again changes nothing: skipping goes on.
    const std::uint64_t before = voice->getControlBlockCounts().skipped;
    voice->setPitchBendSemitones(0.5f);
    (void)test::render(*voice, 8);
    EXPECT_EQ(voice->getControlBlockCounts().skipped, before + 1u);
}
