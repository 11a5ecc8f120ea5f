// Additional routes and the voice's generators and exciters: between intakes a
// route refresh hands LFO, MSEG and exciter records only to the objects whose
// inputs the routes of this refresh or the last one write; the others keep
// what they hold, and routes that write only those records and the sources'
// leave the smoothers' targets as they are. A voice that refreshes every object at every control block
// (control skipping off) is the reference: the skipping voice must give the
// same samples and hold the same generators and exciters bit for bit, over
// routes that move generator fields, routes that come to rest, tempo and sync
// changes, host changes, retriggered and legato notes and the release. The
// unison, tuning and filter caches outlive a refresh only when no route writes
// a field they read: routes to stacking controls and to a filter clear them.
#include "tests/support/ModulationRoute.h"
#include "tests/engine/voice/VoiceTestSupport.h"

#include "engine/modulation/AdditionalModDescriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace routed_generators_test
{
using namespace tembra;
using tembra::test::route;

using Edit = std::function<void(SynthVoiceParameters&)>;
using Action = std::function<void(Voice&, SynthVoiceParameters&)>;

struct TimedAction
{
    int sample; // host sample the action runs before
    Action action;
};

struct GeneratorScenario
{
    const char* name;
    Edit edit;
    std::vector<TimedAction> events;
};

ModDestination row(const char* name)
{
    return static_cast<ModDestination>(additionalModFirstCode + additionalModParameterIndex(name));
}

Action hostChange(Edit edit)
{
    return [edit](Voice& v, SynthVoiceParameters& p)
    {
        edit(p);
        v.setParameters(p);
    };
}

Action tempo(double bpm)
{
    return [bpm](Voice& v, SynthVoiceParameters&) { v.setTempoBpm(bpm); };
}

Action wheelAt(float value)
{
    return [value](Voice& v, SynthVoiceParameters&)
    {
        const std::array<float, 8> macros {};
        v.setChannelPerformanceModulators(value, 0.0f, 0.0f, 0.0f, macros.data());
    };
}

const Action releaseNote = [](Voice& v, SynthVoiceParameters&) { v.noteOff(); };

// LFO 1 at 6 Hz drives the row routes; LFO 3 and MSEG 2, which no route
// writes, are heard through the pitch and the cutoff and must run on as they
// were set; a source route makes every control block refresh.
void baseRoutes(SynthVoiceParameters& p)
{
    for (auto& lfo : p.lfos)
        lfo.scope = 1;
    for (auto& mseg : p.msegs)
        mseg.scope = 1;
    p.lfos[0].rateHz = 6.0f;
    p.lfos[1].rateHz = 2.5f;
    p.lfos[2].rateHz = 4.0f;
    p.lfos[2].skew = 0.3f;
    p.msegs[1].cycleSeconds = 0.4f;
    p.modulationSlots[0] = route(ModSource::lfo1, row("osc1EngineDetail0P1"), 0.5f);
    p.modulationSlots[1] = route(ModSource::lfo2, ModDestination::bothFilterCutoff, 0.4f);
    p.modulationSlots[2] = route(ModSource::lfo3, ModDestination::osc1Pitch, 0.05f);
    p.modulationSlots[3] = route(ModSource::mseg2, ModDestination::filter1Resonance, 0.3f);
    p.modulationSlots[4] = route(ModSource::mseg1, ModDestination::osc1Pan, 0.4f);
}

// Without the pitch, pan and filter routes the unison, tuning and filter
// caches would hit from block to block: only a refresh can clear them. With
// the cutoff sweep alone the filters are retuned from their last plan.
void quietFrameRoutes(SynthVoiceParameters& p, bool sweepCutoff = false)
{
    if (!sweepCutoff)
        p.modulationSlots[1] = ModulationSlot {};
    p.modulationSlots[2] = ModulationSlot {};
    p.modulationSlots[3] = ModulationSlot {};
    p.modulationSlots[4] = ModulationSlot {};
}

std::vector<GeneratorScenario> generatorScenarios()
{
    std::vector<GeneratorScenario> s;
    s.push_back({ "an LFO moves another LFO's skew, delay and slew and an MSEG's point and duration",
        [](SynthVoiceParameters& p)
        {
            baseRoutes(p);
            p.modulationSlots[5] = route(ModSource::lfo1, row("lfo2Skew"), 0.6f);
            p.modulationSlots[6] = route(ModSource::lfo1, row("lfo2SlewMs"), 0.3f);
            p.modulationSlots[7] = route(ModSource::lfo1, row("mseg1Point2"), 0.5f);
            p.modulationSlots[8] = route(ModSource::lfo1, row("mseg1DurationMs2"), 0.4f);
        },
        { { 4003, hostChange([](SynthVoiceParameters& p) { p.lfos[2].rateHz = 7.0f; }) },
            { 7001, hostChange([](SynthVoiceParameters& p) { p.modulationSlots[5].amount = 0.0f; }) },
            { 10005, releaseNote } } });
    s.push_back({ "routes to LFO rate positions and an MSEG's rate under tempo changes",
        [](SynthVoiceParameters& p)
        {
            baseRoutes(p);
            p.lfos[1].tempoSync = true;
            p.lfos[1].syncQuarterNotes = 0.5f;
            p.lfoRateBase[1] = 0.4f;
            p.lfoRateLaw[1] = 1;
            p.lfoRateBase[2] = 0.5f;
            p.msegs[0].tempoSync = 1;
            p.msegs[1].tempoSync = 1;
            p.modulationSlots[5] = route(ModSource::lfo1, row("lfo2RateBaseV6"), 0.3f);
            p.modulationSlots[6] = route(ModSource::lfo1, row("mseg1FunctionRateV216"), 0.5f);
        },
        { { 2001, tempo(97.0) }, { 5003, tempo(140.0) },
            { 7005, hostChange([](SynthVoiceParameters& p) { p.lfos[2].tempoSync = true; }) }, { 8001, tempo(83.0) },
            { 10001, releaseNote } } });
    s.push_back({ "retriggered and legato notes while routes move an LFO's fade and a retriggered LFO's phase source",
        [](SynthVoiceParameters& p)
        {
            baseRoutes(p);
            p.lfos[1].retriggerMode = LfoRetriggerMode::note;
            p.lfos[2].retriggerMode = LfoRetriggerMode::note;
            p.lfos[1].fadeInSeconds = 0.05f;
            p.modulationSlots[5] = route(ModSource::lfo1, row("lfo2FadeInMs"), 0.5f);
            p.modulationSlots[6] = route(ModSource::lfo1, row("lfo3DelayMs"), 0.2f);
        },
        { { 3001, [](Voice& v, SynthVoiceParameters&) { v.noteOn(64, 0.6f, 1, 2, 57.0, 0.0f, false, nullptr); } },
            { 5003,
                [](Voice& v, SynthVoiceParameters&)
                { v.transitionToNote(60, 0.7f, 1, 3, 0.02f, false, false, false, nullptr); } },
            { 7001,
                [](Voice& v, SynthVoiceParameters&)
                { v.transitionToNote(67, 0.9f, 1, 4, 0.0f, true, true, false, nullptr); } },
            { 9003, releaseNote } } });
    s.push_back({ "a wheel route to generator fields that comes to rest and moves again",
        [](SynthVoiceParameters& p)
        {
            baseRoutes(p);
            p.modulationSlots[0] = route(ModSource::modWheel, row("lfo3Skew"), 0.7f);
            p.modulationSlots[5] = route(ModSource::modWheel, row("mseg2Point2"), -0.6f);
            p.modulationSlots[6] = route(ModSource::lfo1, row("osc1EngineDetail0P2"), 0.5f);
        },
        { { 1001, wheelAt(0.9f) }, { 2501, wheelAt(0.3f) }, { 4003, wheelAt(0.0f) }, { 6001, wheelAt(0.6f) },
            { 8005, wheelAt(0.0f) }, { 10001, releaseNote } } });
    s.push_back({ "an LFO moves one exciter's level and pan, the other exciter unrouted",
        [](SynthVoiceParameters& p)
        {
            baseRoutes(p);
            for (auto& exciter : p.excitations)
            {
                exciter.enabled = true;
                exciter.controls[2] = 0.8f;
            }
            p.modulationSlots[5] = route(ModSource::lfo1, row("excitation1P3V23"), 0.5f);
            p.modulationSlots[6] = route(ModSource::lfo1, row("excitation1P18V23"), 0.5f);
        },
        { { 3001, hostChange([](SynthVoiceParameters& p) { p.excitations[1].controls[2] = 0.6f; }) },
            { 6003, hostChange([](SynthVoiceParameters& p) { p.modulationSlots[5] = ModulationSlot {}; }) },
            { 9001, releaseNote } } });
    s.push_back({ "an LFO moves the output level beside generator routes",
        [](SynthVoiceParameters& p)
        {
            baseRoutes(p);
            p.modulationSlots[5] = route(ModSource::lfo1, row("ampOutputDb"), 0.4f);
            p.modulationSlots[6] = route(ModSource::lfo1, row("lfo2Skew"), 0.5f);
        },
        { { 5001, hostChange([](SynthVoiceParameters& p) { p.modulationSlots[5] = ModulationSlot {}; }) },
            { 9001, releaseNote } } });
    s.push_back({ "a route that moves from one LFO's field to another's",
        [](SynthVoiceParameters& p)
        {
            baseRoutes(p);
            p.modulationSlots[5] = route(ModSource::lfo1, row("lfo2Skew"), 0.8f);
        },
        { { 3001, hostChange([](SynthVoiceParameters& p) { p.modulationSlots[5].destination = row("lfo3Skew"); }) },
            { 6001, hostChange([](SynthVoiceParameters& p) { p.modulationSlots[5].destination = row("mseg2Point2"); }) },
            { 9001, releaseNote } } });
    s.push_back({ "three shared unison copies under source and generator routes that leave their layout",
        [](SynthVoiceParameters& p)
        {
            baseRoutes(p);
            p.unisonVoices = 3;
            p.detuneCents = 20.0f;
            p.stereoSpread = 0.8f;
            quietFrameRoutes(p);
            p.modulationSlots[5] = route(ModSource::lfo1, row("lfo2Skew"), 0.5f);
        },
        { { 4001, hostChange([](SynthVoiceParameters& p) { p.detuneCents = 35.0f; }) },
            { 7003, hostChange([](SynthVoiceParameters& p) { p.modulationSlots[5] = ModulationSlot {}; }) },
            { 9001, releaseNote } } });
    s.push_back({ "routes to a stacked oscillator's copy count and stack detune",
        [](SynthVoiceParameters& p)
        {
            baseRoutes(p);
            p.independentUnison = true;
            p.oscillatorUnisonVoices[0] = 3;
            p.oscillatorSources[0].waveCircuitEnabled = true;
            quietFrameRoutes(p);
            p.modulationSlots[5] = route(ModSource::lfo1, row("osc1WaveCircuitP34V19"), 0.5f);
            p.modulationSlots[6] = route(ModSource::lfo1, row("osc1WaveCircuitP38V19"), 0.4f);
        },
        { { 5001, hostChange([](SynthVoiceParameters& p) { p.modulationSlots[5] = ModulationSlot {}; }) },
            { 9001, releaseNote } } });
    s.push_back({ "a route to filter 1's low/high balance beside source routes",
        [](SynthVoiceParameters& p)
        {
            baseRoutes(p);
            quietFrameRoutes(p);
            p.filterPair12.model = FilterModel::lowHighBalance;
            p.modulationSlots[5] = route(ModSource::lfo1, row("filter1LowHighBalanceV2"), 0.6f);
        },
        { { 6001, hostChange([](SynthVoiceParameters& p) { p.modulationSlots[5] = ModulationSlot {}; }) },
            { 9001, releaseNote } } });
    s.push_back({ "an LFO sweeps the cutoff beside source and generator routes",
        [](SynthVoiceParameters& p)
        {
            baseRoutes(p);
            quietFrameRoutes(p, true);
            p.modulationSlots[5] = route(ModSource::lfo1, row("lfo2Skew"), 0.5f);
        },
        { { 6001, hostChange([](SynthVoiceParameters& p) { p.filterPair12.model = FilterModel::lowHighBalance; }) },
            { 9001, releaseNote } } });
    return s;
}

struct GeneratorRender
{
    std::vector<float> left, right;
    std::vector<std::array<LFO, Voice::lfoCount>> lfos; // after every event and at the end
    std::vector<std::array<MSEG, Voice::msegCount>> msegs;
    std::vector<std::array<float, 2 * ExcitationParameters::controlCount + 2>> exciters;
    std::vector<std::array<float, 3>> smoothing; // output level target and current, countdown
};

void recordGenerators(const Voice& v, GeneratorRender& out)
{
    out.lfos.push_back(v.getLfos());
    out.msegs.push_back(v.getMsegs());
    const auto& level = test::probe(v).smoothers().outputLevel;
    out.smoothing.push_back({ level.target, level.current, static_cast<float>(test::probe(v).smootherCountdown()) });
    auto& held = out.exciters.emplace_back();
    std::size_t at = 0;
    for (const auto& exciter : test::probe(v).exciters())
    {
        held[at++] = exciter.settings().enabled ? 1.0f : 0.0f;
        for (const float c : exciter.settings().controls)
            held[at++] = c;
    }
}

GeneratorRender renderGenerators(const GeneratorScenario& scenario, QualityMode quality, int blockSize, bool skipping)
{
    SynthVoiceParameters p;
    scenario.edit(p);
    auto voice = test::makeVoice(48000.0, quality, p);
    voice->setControlSkipping(skipping);
    voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    constexpr int samples = 12000;
    GeneratorRender out { std::vector<float>(samples), std::vector<float>(samples), {}, {}, {}, {} };
    std::size_t next = 0;
    int i = 0;
    while (i < samples)
    {
        while (next < scenario.events.size() && scenario.events[next].sample == i)
        {
            scenario.events[next].action(*voice, p);
            recordGenerators(*voice, out);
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
        if (i % 1000 < n)
            recordGenerators(*voice, out);
    }
    recordGenerators(*voice, out);
    return out;
}
} // namespace routed_generators_test

TEST(VoiceRoutedGenerators, RefreshingOnlyRoutedGeneratorsEqualsRefreshingAllBitForBit)
{
    using namespace routed_generators_test;
    const std::pair<QualityMode, int> runs[]
        = { { QualityMode::eco, 0 }, { QualityMode::normal, 37 }, { QualityMode::eco, 256 } };
    for (const auto& scenario : generatorScenarios())
        for (const auto& [quality, blockSize] : runs)
        {
            SCOPED_TRACE(
                testing::Message() << scenario.name << ", quality " << int(quality) << ", blocks of " << blockSize);
            const GeneratorRender every = renderGenerators(scenario, quality, blockSize, false);
            const GeneratorRender routed = renderGenerators(scenario, quality, blockSize, true);
            EXPECT_GT(test::rms(every.left, 0, 3000), 1.0e-3);
            ASSERT_EQ(test::firstDifference(routed.left, routed.right, every.left, every.right), -1);
            ASSERT_EQ(routed.lfos.size(), every.lfos.size());
            for (std::size_t k = 0; k < every.lfos.size(); ++k)
            {
                EXPECT_TRUE(routed.lfos[k] == every.lfos[k]) << "LFOs at check " << k;
                EXPECT_TRUE(routed.msegs[k] == every.msegs[k]) << "MSEGs at check " << k;
                EXPECT_TRUE(routed.exciters[k] == every.exciters[k]) << "exciters at check " << k;
                EXPECT_TRUE(routed.smoothing[k] == every.smoothing[k]) << "smoothing at check " << k;
            }
        }
}
