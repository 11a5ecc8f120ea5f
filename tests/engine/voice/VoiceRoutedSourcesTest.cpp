// Additional routes that write oscillator source fields: between intakes the
// voice hands only the fields routes wrote, and only to the copies that sound.
// Every sounding copy of every oscillator must still hold, after each control
// block, exactly the record a whole hand-over of the modulated parameters
// would give it: a moved field reaches every sounding copy in the same block,
// a field no route writes any more is back at its base value, a host change
// during routing lands everywhere, and a copy that starts sounding (a routed
// unison count in a legato note's first block, a slot taking its own count)
// holds the record from its first sample.
#include "tests/support/ModulationRoute.h"
#include "tests/engine/voice/VoiceTestProbe.h"
#include "tests/engine/voice/VoiceTestSupport.h"

#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/modulation/ScopedAdditionalModulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace
{
using namespace tembra;
using tembra::test::route;

using Action = std::function<void(Voice&, SynthVoiceParameters&)>;

struct Event
{
    int sample; // host sample the action runs before
    Action action;
};

struct Scenario
{
    const char* name;
    std::function<void(SynthVoiceParameters&)> edit;
    std::vector<Event> events;
};

ModDestination additional(const char* name)
{
    return static_cast<ModDestination>(additionalModFirstCode + additionalModParameterIndex(name));
}

Action change(std::function<void(SynthVoiceParameters&)> edit)
{
    return [edit](Voice& v, SynthVoiceParameters& p)
    {
        edit(p);
        v.setParameters(p);
    };
}

Action wheel(float value)
{
    return [value](Voice& v, SynthVoiceParameters&)
    {
        const std::array<float, 8> macros {};
        v.setChannelPerformanceModulators(value, 0.0f, 0.0f, 0.0f, macros.data());
    };
}

void fastLfos(SynthVoiceParameters& p)
{
    p.lfos[0].rateHz = 7.0f;
    p.lfos[1].rateHz = 3.0f;
}

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> s;
    s.push_back({ "an LFO moves OSC 1's detail, four copies",
        [](SynthVoiceParameters& p)
        {
            fastLfos(p);
            p.unisonVoices = 4;
            p.detuneCents = 10.0f;
            p.modulationSlots[0] = route(ModSource::lfo1, additional("osc1EngineDetail0P1"), 0.7f);
        },
        { { 9000, [](Voice& v, SynthVoiceParameters&) { v.noteOff(); } } } });
    s.push_back({ "routes on three oscillators and array fields",
        [](SynthVoiceParameters& p)
        {
            fastLfos(p);
            p.unisonVoices = 2;
            p.oscillatorBasics[0].gain = 0.5f;
            p.modulationSlots[0] = route(ModSource::lfo1, additional("osc1EngineDetail0P1"), 0.4f);
            p.modulationSlots[1] = route(ModSource::lfo2, additional("osc2PartialStructureP9V19"), -0.6f);
            p.modulationSlots[2] = route(ModSource::lfo1, additional("osc3Partial13LevelV18"), 0.5f);
            p.modulationSlots[3] = route(ModSource::lfo2, additional("osc1WaveCircuitP13V19"), 0.5f);
        },
        {} });
    s.push_back({ "a wheel route that comes to rest without an intake",
        [](SynthVoiceParameters& p)
        {
            p.unisonVoices = 3;
            p.oscillatorSources[0].detail2 = 0.25f;
            p.modulationSlots[0] = route(ModSource::modWheel, additional("osc1EngineDetail0P2"), 0.8f);
        },
        { { 1000, wheel(0.9f) }, { 1500, wheel(0.4f) }, { 3000, wheel(0.0f) }, { 5000, wheel(0.6f) },
            { 7000, wheel(0.0f) } } });
    s.push_back({ "host changes while routes move",
        [](SynthVoiceParameters& p)
        {
            fastLfos(p);
            p.unisonVoices = 3;
            p.modulationSlots[0] = route(ModSource::lfo1, additional("osc1EngineDetail0P1"), 0.5f);
            p.modulationSlots[1] = route(ModSource::lfo2, additional("osc2EngineDetail0P1"), 0.5f);
        },
        { { 2001, change([](SynthVoiceParameters& p) { p.oscillatorSources[0].character = 0.8f; }) },
            { 4003, change([](SynthVoiceParameters& p) { p.oscillatorSources[0].detail1 = 0.6f; }) },
            { 6005, change([](SynthVoiceParameters& p) { p.oscillatorSources[1].detail3 = 0.4f; }) },
            { 7001, change([](SynthVoiceParameters& p) { p.modulationSlots[1].amount = 0.0f; }) },
            { 9003, change([](SynthVoiceParameters& p) { p.modulationSlots[0].destination = additional("osc1EngineDetail0P2"); }) } } });
    s.push_back({ "clamped values: a route past the end, a base out of range",
        [](SynthVoiceParameters& p)
        {
            fastLfos(p);
            p.unisonVoices = 2;
            p.oscillatorSources[0].detail1 = 0.9f;
            p.oscillatorSources[1].character = 1.5f; // stored as 1
            p.modulationSlots[0] = route(ModSource::lfo1, additional("osc1EngineDetail0P1"), 1.0f);
            p.modulationSlots[1] = route(ModSource::lfo2, additional("osc2EngineDetail0P1"), 0.5f);
        },
        { { 6000, change([](SynthVoiceParameters& p) { p.oscillatorSources[1].character = 0.5f; }) } } });
    s.push_back({ "a legato note whose velocity routes the unison count up, an LFO on OSC 1's detail",
        [](SynthVoiceParameters& p)
        {
            fastLfos(p);
            p.detuneCents = 10.0f;
            p.modulationSlots[0] = route(ModSource::lfo1, additional("osc1EngineDetail0P1"), 0.7f);
            p.modulationSlots[1] = route(ModSource::velocity, additional("unisonVoices"), 0.4f);
        },
        { { 1503, [](Voice& v, SynthVoiceParameters&)
              { v.transitionToNote(64, 1.0f, 1, 2, 0.0f, false, false, false, nullptr); } } } });
    s.push_back({ "OSC 1 taking its own count between control blocks, an LFO on its detail",
        [](SynthVoiceParameters& p)
        {
            fastLfos(p);
            p.unisonVoices = 2;
            p.oscillatorUnisonVoices[0] = 6;
            p.modulationSlots[0] = route(ModSource::lfo1, additional("osc1EngineDetail0P1"), 0.7f);
        },
        { { 2005, [](Voice& v, SynthVoiceParameters&)
              {
                  VoiceDetailParameters d = v.getDetailParameters();
                  d.ownUnisonMask = 1u;
                  v.setDetailParameters(d);
              } } } });
    return s;
}

// What the copies of each slot hold after a whole hand-over of the voice's
// parameters under the routes of its last refresh.
std::array<OscillatorSourceParameters, 4> handedOver(const Voice& voice, std::array<Oscillator, 4>& references)
{
    SynthVoiceParameters modulated = voice.getParameters();
    BasicScopedAdditionalModulation<SynthVoiceParameters> scoped(modulated, test::probe(voice).rememberedAdditional());
    std::array<OscillatorSourceParameters, 4> records;
    for (std::size_t k = 0; k < 4; ++k)
    {
        references[k].setSourceParameters(modulated.oscillatorSources[k],
                                          modulated.fmOwnBank[k] ? modulated.oscillatorFm4[k] : modulated.fm4);
        records[k] = references[k].sourceParameters();
    }
    return records;
}

struct Checked
{
    int blocks = 0;     // samples at which the copies were compared
    int mismatches = 0;
    int moved = 0;      // samples at which a routed record differed from the base one
    int largest = 0;    // the most copies that sounded
};

Checked play(const Scenario& scenario, double rate, QualityMode quality)
{
    SynthVoiceParameters p;
    scenario.edit(p);
    auto voice = test::makeVoice(rate, quality, p);
    voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    std::array<Oscillator, 4> references;
    for (auto& r : references)
        r.prepare(voice->getInternalSampleRate(), &WavetableBank::factory(), rate);

    Checked checked;
    std::size_t next = 0;
    float left = 0.0f, right = 0.0f;
    for (int i = 0; i < 12000; ++i)
    {
        while (next < scenario.events.size() && scenario.events[next].sample == i)
            scenario.events[next++].action(*voice, p);
        voice->processSample(left, right, false, false, 0u);
        if (test::probe(*voice).additionalEntryCount() < 0)
            continue; // an intake the next control block takes
        ++checked.blocks;
        const auto records = handedOver(*voice, references);
        for (std::size_t k = 0; k < 4; ++k)
        {
            const auto& expected = records[k];
            if (!(expected == voice->getParameters().oscillatorSources[k]) && k == 0)
                ++checked.moved;
            const int sounding = test::probe(*voice).unison().largestCount;
            checked.largest = std::max(checked.largest, sounding);
            for (int c = 0; c < sounding; ++c)
                if (!(voice->getOscillator(static_cast<int>(k), c).sourceParameters() == expected))
                {
                    if (checked.mismatches++ == 0)
                        ADD_FAILURE() << scenario.name << ": OSC " << k + 1 << " copy " << c << " differs at sample " << i;
                }
        }
    }
    return checked;
}
} // namespace

TEST(VoiceRoutedSources, EveryCopyHoldsTheWholeHandOverAfterEveryControlBlock)
{
    for (const auto& s : scenarios())
        for (const auto quality : { QualityMode::eco, QualityMode::normal })
        {
            SCOPED_TRACE(s.name);
            const Checked c = play(s, 48000.0, quality);
            EXPECT_EQ(c.mismatches, 0);
            EXPECT_GT(c.blocks, 10000);
            EXPECT_GT(c.moved, 1000); // the routes did move OSC 1's record
            EXPECT_GE(c.largest, 2);
        }
}

// The wheel route: once the wheel is at rest at zero, every copy holds the
// base value again, without any intake in between.
TEST(VoiceRoutedSources, AFieldNoRouteWritesReturnsToItsBaseValue)
{
    const auto s = scenarios()[2];
    SynthVoiceParameters p;
    s.edit(p);
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(60, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    const auto at = [&](int samples) { test::render(*voice, samples); };
    at(1000);
    wheel(0.9f)(*voice, p);
    at(500);
    const float moved = voice->getOscillator(0, 2).sourceParameters().detail2;
    EXPECT_GT(moved, 0.5f);
    wheel(0.0f)(*voice, p);
    at(500);
    for (int c = 0; c < Voice::maxUnisonVoices; ++c)
        EXPECT_EQ(voice->getOscillator(0, c).sourceParameters().detail2, 0.25f) << "copy " << c;
}
