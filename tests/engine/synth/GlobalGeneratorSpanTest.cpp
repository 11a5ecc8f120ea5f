// Sounds whose global LFOs, MSEGs or vector motion move under the voices'
// routes: event-free blocks run those generators ahead for the whole block
// and render the voices as one span (lean stretches where the voice allows),
// each evaluation reading its own sample's global values; blocks with events
// are split at them, each span starting after its events (a note retriggers
// the generators). The output must be the per-sample loop's, bit for bit, at
// blocks of 7, 64 and 256 samples and odd sizes, with chords, notes, note-offs
// and controllers inside blocks. The rack and the output stage then run
// behind the generators' loop in stretches.
#include "engine/synth/SynthEngine.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using tembra::LfoRetriggerMode;
using tembra::LfoWaveform;
using tembra::MidiEvent;
using tembra::MidiEventType;
using tembra::ModDestination;
using tembra::ModSource;
using tembra::SynthEngine;
using tembra::SynthParameters;

constexpr double rate = 48000.0;
constexpr int preparedBlock = 512;
constexpr int totalSamples = 28 * 256;

MidiEvent note(int type, int number, int time)
{
    MidiEvent e;
    e.type = type;
    e.note = number;
    e.channel = 1;
    e.velocity = 0.8f;
    e.sampleOffset = time;
    return e;
}

MidiEvent wheel(float value, int time)
{
    MidiEvent e;
    e.type = MidiEventType::modWheel;
    e.channel = 1;
    e.value = value;
    e.sampleOffset = time;
    return e;
}

// The performance, in samples from the start: a chord struck inside a block,
// a note and a wheel move later, two events on the same sample and on
// neighbouring samples, and note-offs.
const MidiEvent timeline[] = {
    note(MidiEventType::noteOn, 48, 300),  note(MidiEventType::noteOn, 52, 337),   note(MidiEventType::noteOn, 56, 374),
    note(MidiEventType::noteOn, 67, 2400), wheel(0.7f, 3001),                        note(MidiEventType::noteOff, 67, 4100),
    note(MidiEventType::noteOn, 72, 4100), note(MidiEventType::noteOn, 60, 4101),   note(MidiEventType::noteOff, 52, 6000),
    note(MidiEventType::noteOff, 72, 6450), note(MidiEventType::noteOn, 64, 6451),
};

// Block sizes, cycled: one size, or the odd list.
constexpr int oddSizes[] = { 1, 7, 255, 256, 100, 33, 512, 2 };

void route(SynthParameters& p, int slot, ModSource source, ModDestination destination, float amount)
{
    auto& r = p.modulationSlots[static_cast<std::size_t>(slot)];
    r.enabled = true;
    r.source = source;
    r.destination = destination;
    r.amount = amount;
}

void globalLfo(SynthParameters& p, int k, LfoWaveform shape, float hz)
{
    auto& lfo = p.lfos[static_cast<std::size_t>(k)];
    lfo.scope = 0;
    lfo.waveform = shape;
    lfo.rateHz = hz;
}

void vectorMotion(SynthParameters& p)
{
    p.vectorMotion.enabled = true;
    p.vectorMotion.rateHz = 3.0f;
    p.vectorMotion.depthX = 0.8f;
    p.vectorMotion.depthY = 0.5f;
}

// A rack of six slots: Space, the tone filter following the played key,
// Vortrix, type 1, a delay insert and the width.
void rackChain(SynthParameters& p)
{
    p.fx.slots[0].type = 14;
    auto& tone = p.fx.slots[1];
    tone.type = tembra::fxType(tembra::FxKind::toneFilter);
    tone.insertMode = 1;
    tone.bank(tembra::FxKind::toneFilter).mode = 6;
    tone.toneTrack = 1.0f;
    tone.cutoffHz = 900.0f;
    p.fx.slots[2].type = 11;
    p.fx.slots[3].type = 1;
    p.fx.slots[4].insertMode = 8;
    p.fx.slots[5].insertMode = 5;
    p.fx.slots[5].width = 1.5f;
}

// ENV 2 moving through the note (attack, decay to a low sustain).
void movingEnv2(SynthParameters& p)
{
    auto& env2 = p.envelopes[0];
    env2.adsr.attackSeconds = 0.02f;
    env2.adsr.decaySeconds = 0.05f;
    env2.adsr.sustainLevel = 0.2f;
    env2.amount = 1.0f;
}

struct Case
{
    const char* name;
    std::function<void(SynthParameters&)> setup;
    bool odd = false;       // odd block sizes too
    bool lean = true;       // the voices take lean stretches in the span blocks
    bool telemetry = false; // the last sample of each block is captured for the display
};

struct Render
{
    std::vector<std::uint32_t> bits;
    int sounding = 0;               // event-free blocks with voices
    int movingSpans = 0;            // of them, rendered as one span
    int eventBlocks = 0;            // blocks with events
    int eventSpans = 0;             // of them, split into voice spans
    std::uint64_t leanSamples = 0;  // the voices' samples in lean stretches
    int rackBehind = 0;             // blocks whose rack ran behind the generators' loop
    bool graph = false;
};

Render render(const Case& c, bool reference, int blockSize)
{
    auto engine = std::make_unique<SynthEngine>();
    engine->setSampleBySampleReference(reference);
    engine->prepare(rate, preparedBlock);
    auto params = std::make_unique<SynthParameters>();
    params->voiceLimit = 16;
    c.setup(*params);
    engine->setVisualTelemetryEnabled(c.telemetry);
    std::vector<float> left(preparedBlock), right(preparedBlock);
    Render r;
    for (int b = 0, start = 0; start < totalSamples; ++b)
    {
        const int n = blockSize > 0 ? blockSize : oddSizes[b % 8];
        std::vector<MidiEvent> events;
        for (const MidiEvent& e : timeline)
            if (e.sampleOffset >= start && e.sampleOffset < start + n)
            {
                events.push_back(e);
                events.back().sampleOffset -= start;
            }
        start += n;
        engine->setTempoBpm(120.0);
        engine->setWavetableBanks(nullptr, nullptr, nullptr, nullptr);
        engine->setParameters(*params);
        engine->process(left.data(), right.data(), n, events.data(), static_cast<int>(events.size()));
        if (events.empty() && engine->getActiveVoiceCount() > 0)
        {
            ++r.sounding;
            r.movingSpans += engine->lastBlockUsedVoiceSpan() ? 1 : 0;
        }
        r.rackBehind += engine->lastBlockOutputStretches() > 0 ? 1 : 0;
        if (!events.empty())
        {
            ++r.eventBlocks;
            r.eventSpans += engine->lastBlockVoiceSpans() > 0 ? 1 : 0;
        }
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t l = 0, rr = 0;
            std::memcpy(&l, &left[static_cast<std::size_t>(i)], sizeof l);
            std::memcpy(&rr, &right[static_cast<std::size_t>(i)], sizeof rr);
            r.bits.push_back(l);
            r.bits.push_back(rr);
        }
    }
    r.graph = params->audioGraphEnabled;
    for (int i = 0; i < 16; ++i)
        r.leanSamples += engine->voices()[i].getControlBlockCounts().leanSamples;
    return r;
}

const Case cases[] = {
    { "sine LFO 1 on the cutoff",
      [](SynthParameters& p) {
          globalLfo(p, 0, LfoWaveform::sine, 3.0f);
          route(p, 0, ModSource::lfo1, ModDestination::filter1Cutoff, 0.6f);
      } },
    { "square LFO 2 on OSC 1's pitch, note retrigger",
      [](SynthParameters& p) {
          globalLfo(p, 1, LfoWaveform::square, 7.0f);
          p.lfos[1].retriggerMode = LfoRetriggerMode::note;
          route(p, 0, ModSource::lfo2, ModDestination::osc1Pitch, 0.2f);
      } },
    { "tempo-synced saw LFO 3 on the cutoff",
      [](SynthParameters& p) {
          globalLfo(p, 2, LfoWaveform::sawUp, 1.0f);
          p.lfos[2].tempoSync = true;
          p.lfos[2].syncQuarterNotes = 0.25f;
          route(p, 0, ModSource::lfo3, ModDestination::filter1Cutoff, -0.5f);
      } },
    { "sample-and-hold LFO 4 on OSC 1's wave position",
      [](SynthParameters& p) {
          globalLfo(p, 3, LfoWaveform::random, 11.0f);
          route(p, 0, ModSource::lfo4, ModDestination::osc1Wave, 0.7f);
      } },
    { "triangle LFO 1 on OSC 1's level, first-note retrigger",
      [](SynthParameters& p) {
          globalLfo(p, 0, LfoWaveform::triangle, 5.0f);
          p.lfos[0].retriggerMode = LfoRetriggerMode::firstNote;
          route(p, 0, ModSource::lfo1, ModDestination::osc1Level, 0.4f);
      } },
    { "global LFO 1 beside a per-voice LFO 2, both routed",
      [](SynthParameters& p) {
          globalLfo(p, 0, LfoWaveform::sine, 0.7f);
          p.lfos[1].scope = 1;
          p.lfos[1].rateHz = 4.0f;
          route(p, 0, ModSource::lfo1, ModDestination::filter1Cutoff, 0.5f);
          route(p, 1, ModSource::lfo2, ModDestination::osc1Pitch, 0.05f);
      } },
    { "vector motion on the cutoff",
      [](SynthParameters& p) {
          vectorMotion(p);
          route(p, 0, ModSource::vectorMotionX, ModDestination::filter1Cutoff, 0.5f);
          route(p, 1, ModSource::vectorMotionY, ModDestination::osc1Pitch, 0.1f);
      } },
    { "vector motion no route reads",
      [](SynthParameters& p) { vectorMotion(p); } },
    { "global LFO on the cutoff, vector motion, odd blocks",
      [](SynthParameters& p) {
          vectorMotion(p);
          globalLfo(p, 0, LfoWaveform::sine, 6.0f);
          p.lfos[0].retriggerMode = LfoRetriggerMode::note;
          route(p, 0, ModSource::lfo1, ModDestination::filter1Cutoff, 0.6f);
          route(p, 1, ModSource::vectorMotionX, ModDestination::osc1Wave, 0.3f);
      },
      true },
    { "vector motion through the TONE scene",
      [](SynthParameters& p) {
          vectorMotion(p);
          p.homePerformance.bank = 1;
          p.homePerformance.amount = 1.0f;
      } },
    { "vector motion through the FX scene on a Space slot, odd blocks",
      [](SynthParameters& p) {
          vectorMotion(p);
          p.vectorMotion.rateHz = 9.0f;
          p.homePerformance.bank = 2;
          p.homePerformance.amount = 0.8f;
          p.fx.slots[0].type = 14;
          route(p, 0, ModSource::vectorMotionX, ModDestination::filter1Cutoff, 0.4f);
      },
      true },
    { "vector motion through the TONE scene beside a global LFO",
      [](SynthParameters& p) {
          vectorMotion(p);
          p.homePerformance.bank = 1;
          p.homePerformance.amount = 0.6f;
          globalLfo(p, 0, LfoWaveform::sine, 3.0f);
          route(p, 0, ModSource::lfo1, ModDestination::filter1Cutoff, 0.5f);
      } },
    // The rack behind the loop, in stretches split at events and at the
    // scenes' evaluations.
    { "global LFO 1 on the cutoff through a six-slot rack, odd blocks",
      [](SynthParameters& p) {
          globalLfo(p, 0, LfoWaveform::sine, 3.0f);
          route(p, 0, ModSource::lfo1, ModDestination::filter1Cutoff, 0.6f);
          rackChain(p);
      },
      true },
    { "global LFO 1 through a parallel rack with level matching",
      [](SynthParameters& p) {
          globalLfo(p, 0, LfoWaveform::triangle, 5.0f);
          route(p, 0, ModSource::lfo1, ModDestination::osc1Level, 0.4f);
          rackChain(p);
          p.fx.routingMode = 1;
          p.fx.branch[2] = 1;
          p.fx.branch[5] = 2;
          p.fx.levelMatch = true;
      } },
    { "vector motion through the FX scene on a six-slot rack, odd blocks",
      [](SynthParameters& p) {
          vectorMotion(p);
          p.vectorMotion.rateHz = 6.0f;
          p.homePerformance.bank = 2;
          p.homePerformance.amount = 1.0f;
          rackChain(p);
          route(p, 0, ModSource::vectorMotionY, ModDestination::osc1Pitch, 0.1f);
      },
      true },
    { "global MSEG 1 on the cutoff",
      [](SynthParameters& p) {
          p.msegs[0].scope = 0;
          p.msegs[0].mode = 1;
          p.msegs[0].cycleSeconds = 0.3f;
          route(p, 0, ModSource::mseg1, ModDestination::filter1Cutoff, 0.5f);
      } },
    { "global LFO 1 on the cutoff at the other quality",
      [](SynthParameters& p) {
          p.qualityMode = p.qualityMode == 2 ? 1 : 2;
          globalLfo(p, 0, LfoWaveform::sine, 2.0f);
          route(p, 0, ModSource::lfo1, ModDestination::filter1Cutoff, 0.6f);
      } },
    { "global LFO 1 on the cutoff through the audio graph",
      [](SynthParameters& p) {
          globalLfo(p, 0, LfoWaveform::sine, 3.0f);
          route(p, 0, ModSource::lfo1, ModDestination::filter1Cutoff, 0.6f);
          p.audioGraphEnabled = true;
          p.audioGraphVoiceSend = 0.5f;
          for (auto& node : p.audioGraphNodes)
              node.sends = { 0.7f, 0.5f }; // the voices feed the buses
          p.fx.graphMode = true;
          p.fx.slots[0].type = 14;
          p.fx.graphBus[0] = 1; // Space on bus A
          p.fx.slots[1].insertMode = 1;
          p.fx.slots[1].cutoffHz = 2000.0f;
          p.fx.graphBus[1] = 2; // a filter insert on bus B
      },
      false, false },
    // Global inputs under routes that move wave positions and levels sample
    // by sample: the stretches evaluate those routes in runs, each
    // evaluation reading its own sample's row of the feed.
    { "global LFO 1 on OSC 1's wave position and ENV 2 on its level, odd blocks",
      [](SynthParameters& p) {
          globalLfo(p, 0, LfoWaveform::sine, 5.0f);
          movingEnv2(p);
          route(p, 0, ModSource::lfo1, ModDestination::osc1Wave, 0.6f);
          route(p, 1, ModSource::env2, ModDestination::osc1Level, -0.5f);
      },
      true },
    { "smoothed global LFO 2 and a per-voice LFO 1 on the positions, a shaped LFO 3 through ENV 2 on OSC 1's level",
      [](SynthParameters& p) {
          globalLfo(p, 1, LfoWaveform::square, 9.0f);
          globalLfo(p, 2, LfoWaveform::triangle, 4.0f);
          p.lfos[0].scope = 1;
          p.lfos[0].rateHz = 3.5f;
          movingEnv2(p);
          p.oscillatorEnabled[1] = 1;
          route(p, 0, ModSource::lfo2, ModDestination::osc1Wave, 0.5f);
          p.modulationSlots[0].smoothingSeconds = 0.004f;
          route(p, 1, ModSource::lfo1, ModDestination::allOscWave, 0.3f);
          route(p, 2, ModSource::lfo3, ModDestination::osc1Level, 0.4f);
          p.modulationSlots[2].via = ModSource::env2;
          p.modulationSlots[2].sourceShape = 3.0f;
          route(p, 3, ModSource::lfo2, ModDestination::osc2Wave, -0.4f);
          p.modulationSlots[3].smoothingSeconds = 0.01f;
      } },
    { "vector motion X on OSC 1's wave position, Y through a curve on its level, at ECO 1x",
      [](SynthParameters& p) {
          vectorMotion(p);
          p.vectorMotion.rateHz = 7.0f;
          p.qualityMode = 0;
          route(p, 0, ModSource::vectorMotionX, ModDestination::osc1Wave, 0.7f);
          route(p, 1, ModSource::vectorMotionY, ModDestination::osc1Level, 0.5f);
          p.modulationSlots[1].curveMode = tembra::ModCurveMode::power;
          p.modulationSlots[1].curveAmount = 0.6f;
      },
      true },
    { "global MSEG 2, LFO 5 and LFO 1's Lorenz output on the positions and OSC 2's level, at HIGH 4x",
      [](SynthParameters& p) {
          p.qualityMode = 2;
          p.msegs[1].scope = 0;
          p.msegs[1].mode = 1;
          p.msegs[1].cycleSeconds = 0.05f;
          globalLfo(p, 4, LfoWaveform::sawUp, 13.0f);
          p.lfoFlags[0] = 1;
          globalLfo(p, 0, LfoWaveform::sine, 2.0f);
          p.lfos[0].lorenz = true;
          p.oscillatorEnabled[1] = 1;
          route(p, 0, ModSource::mseg2, ModDestination::osc1Wave, 0.5f);
          route(p, 1, ModSource::lfo5, ModDestination::osc2Level, -0.6f);
          route(p, 2, ModSource::lfo1LorenzZ, ModDestination::osc2Wave, 0.4f);
      },
      true },
    { "global LFO 1 and vector motion with the display's capture",
      [](SynthParameters& p) {
          vectorMotion(p);
          globalLfo(p, 0, LfoWaveform::sine, 4.0f);
          route(p, 0, ModSource::lfo1, ModDestination::filter1Cutoff, 0.6f);
          route(p, 1, ModSource::vectorMotionY, ModDestination::osc1Level, 0.3f);
      },
      false, true, true },
};
} // namespace

TEST(GlobalGeneratorSpan, VoiceSpansGiveThePerSampleLoopsBits)
{
    for (const Case& c : cases)
        for (const int size : { 7, 64, 256, 0 })
        {
            if (size == 0 && !c.odd)
                continue;
            const std::string name = std::string(c.name) + ", blocks of " + (size > 0 ? std::to_string(size) : "odd sizes");
            const Render span = render(c, false, size);
            const Render reference = render(c, true, size);
            ASSERT_EQ(span.bits.size(), reference.bits.size()) << name;
            std::size_t first = span.bits.size();
            for (std::size_t i = 0; i < span.bits.size() && first == span.bits.size(); ++i)
                if (span.bits[i] != reference.bits[i])
                    first = i;
            EXPECT_EQ(first, span.bits.size()) << name << ": first differing value " << first / 2 << " ("
                                               << (first % 2 == 0 ? "left" : "right") << ")";
            // The block path is taken, with events too (the reference keeps
            // the per-sample loop).
            EXPECT_EQ(span.movingSpans, span.sounding) << name;
            EXPECT_GT(span.sounding, 0) << name;
            EXPECT_GT(span.eventBlocks, 0) << name;
            EXPECT_EQ(span.eventSpans, span.eventBlocks) << name;
            EXPECT_EQ(reference.movingSpans, 0) << name;
            EXPECT_EQ(reference.eventSpans, 0) << name;
            if (c.lean)
            {
                EXPECT_GT(span.leanSamples, 0u) << name;
            }
            // Outside the audio graph the rack runs behind the loop.
            EXPECT_EQ(span.rackBehind > 0, !span.graph) << name;
            EXPECT_EQ(reference.rackBehind, 0) << name;
        }
}
