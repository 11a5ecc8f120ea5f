// Whole-engine output pinned by checksum: a table of scenarios (default sound
// idle and playing, the FX rack in every routing, global modulation, the
// performance engine, odd block sizes, telemetry, preset tails) renders a
// fixed event script and hashes the bits of both output channels.
//
// The engine's block loop takes several shortcuts (block-wise stages, skipped
// pass-through slots); they must never change a single output bit. When an
// intended change of the sound lands (a voice or effect algorithm), the
// values in tests/golden/checksums/engine-output.txt are re-recorded with
// TEMBRA_RECORD_CHECKSUMS=1 (tests/README.md).
#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/oscillators/SourceEngine.h"
#include "engine/filters/character/TanhQuadLanes.h"
#include "engine/synth/SynthEngine.h"
#include "engine/voice/VoiceLightFields.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace
{
using tembra::MidiEvent;
using tembra::MidiEventType;
using tembra::SynthEngine;
using tembra::SynthParameters;

constexpr double rate = 48000.0;
double renderRate = rate; // the rate renderScenario prepares at
constexpr int preparedBlock = 512;

MidiEvent note(int type, int number, int offset)
{
    MidiEvent e;
    e.type = type;
    e.note = number;
    e.channel = 1;
    e.velocity = 0.7f;
    e.sampleOffset = offset;
    return e;
}

struct Scenario
{
    const char* name;
    std::function<void(SynthParameters&)> setup;
    int notes;            // chord size struck in block 1 (0: idle)
    bool odd;             // odd block sizes instead of 256
    bool telemetry;
    bool presetTail;      // a preset change with hand-off in the middle
    bool changeMidway;    // a parameter change in the middle
    bool streams = false; // controller and bend streams, the sustain pedal
    std::function<void(SynthParameters&, int block)> automate = nullptr; // before every block's hand-over
};

std::uint64_t hashSamples(std::uint64_t h, const float* x, int n)
{
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &x[i], sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

// A scenario rendered with a host's automation of the light fields on top:
// each record whose light fields alone moved since the last hand-over is
// handed with that hint when `hinted`; `lightIntakes` counts the engine's short path.
struct LightHandOver
{
    bool hinted = false;
    std::uint64_t* lightIntakes = nullptr;
};

void automateLightFields(SynthParameters& p, int b)
{
    p.filterPair12.cutoffHz = 700.0f + 97.0f * static_cast<float>(b % 13);
    p.filterPair12.resonanceB = 0.03f * static_cast<float>(b % 11);
    p.oscillatorGain = 0.6f + 0.02f * static_cast<float>(b % 7);
    p.oscillatorBasics[1].gain = 0.2f + 0.05f * static_cast<float>(b % 5);
}

// Records compared as bytes are copied as bytes (an assignment may leave padding behind).
void copyBytes(SynthParameters& to, const SynthParameters& from)
{
    std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(SynthParameters));
}

bool onlyLightFieldsMoved(const SynthParameters& before, const SynthParameters& now)
{
    auto kept = std::make_unique<SynthParameters>();
    copyBytes(*kept, before);
    tembra::copyVoiceLightFields(kept->voicePart(), now.voicePart());
    return std::memcmp(static_cast<const void*>(kept.get()), static_cast<const void*>(&now), sizeof(SynthParameters))
           == 0;
}

// Whether voices decimate two at a time, and how many stretches did; and
// whether they run their serial filters two at a time, and how many did.
struct PairingRun
{
    bool enabled;
    std::uint64_t* pairedStretches;
    bool filters = true;
    std::uint64_t* pairedFilterStretches = nullptr;
};

std::uint64_t renderScenario(const Scenario& s, bool sampleBySample = false, int blocks = 48,
                             const LightHandOver* light = nullptr, const PairingRun* pairing = nullptr)
{
    auto engine = std::make_unique<SynthEngine>();
    engine->setSampleBySampleReference(sampleBySample);
    if (pairing != nullptr)
    {
        engine->setDecimationPairing(pairing->enabled);
        engine->setFilterPairing(pairing->filters);
    }
    auto params = std::make_unique<SynthParameters>();
    engine->prepare(renderRate, preparedBlock);
    params->voiceLimit = 16;
    s.setup(*params);
    engine->setVisualTelemetryEnabled(s.telemetry);

    static constexpr int oddSizes[] = { 1, 7, 255, 256, 100, 33, 512, 2 };
    std::vector<float> left(preparedBlock), right(preparedBlock);
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto handed = std::make_unique<SynthParameters>();
    bool handedAny = false;
    for (int b = 0; b < blocks; ++b)
    {
        const int n = s.odd ? oddSizes[b % 8] : 256;
        std::vector<MidiEvent> events;
        if (b == 1)
            for (int k = 0; k < s.notes; ++k)
                events.push_back(note(MidiEventType::noteOn, 48 + 3 * k, (5 * k) % n));
        if (b == 20)
            for (int k = 0; k < s.notes; k += 2)
                events.push_back(note(MidiEventType::noteOff, 48 + 3 * k, (n - 1) / 2));
        if (b == 30 && s.notes > 0)
            events.push_back(note(MidiEventType::noteOn, 72, 0));
        if (s.streams)
        {
            MidiEvent wheel = note(MidiEventType::modWheel, 0, (7 * b) % n);
            wheel.value = static_cast<float>(b % 16) / 15.0f;
            events.push_back(wheel);
            MidiEvent bend = note(MidiEventType::pitchBend, 0, (11 * b + 3) % n);
            bend.value = static_cast<float>(b % 9 - 4) / 4.0f;
            events.push_back(bend);
            MidiEvent volume = note(MidiEventType::controller, 0, (13 * b) % n);
            volume.controller = 7;
            volume.value = 0.8f;
            events.push_back(volume);
            if (b == 5 || b == 25)
            {
                MidiEvent pedal = note(MidiEventType::sustain, 0, n / 3);
                pedal.value = b == 5 ? 1.0f : 0.0f;
                events.push_back(pedal);
            }
        }
        if (s.changeMidway && b == 12)
        {
            params->fx.slots[0].mix = 0.4f;
            params->fx.slots[2].enabled = !params->fx.slots[2].enabled;
            params->filterPair12.cutoffHz = 900.0f;
        }
        if (s.presetTail && b == 24)
        {
            engine->beginPresetTransition(true, 0.6f);
            params->fx.slots[0].type = 0;
        }
        if (s.automate)
            s.automate(*params, b);
        auto change = SynthEngine::RecordChange::any;
        if (light != nullptr)
        {
            automateLightFields(*params, b);
            if (light->hinted && handedAny && onlyLightFieldsMoved(*handed, *params))
                change = SynthEngine::RecordChange::lightFieldsOnly;
            copyBytes(*handed, *params);
            handedAny = true;
        }
        engine->setTempoBpm(120.0);
        engine->setWavetableBanks(nullptr, nullptr, nullptr, nullptr);
        engine->setParameters(*params, change);
        engine->setMasterGainLinear(b < 36 ? 1.0f : 0.5f);
        engine->process(left.data(), right.data(), n, events.data(), static_cast<int>(events.size()));
        h = hashSamples(h, left.data(), n);
        h = hashSamples(h, right.data(), n);
    }
    if (light != nullptr && light->lightIntakes != nullptr)
        *light->lightIntakes = engine->getLightRecordIntakes();
    if (pairing != nullptr)
        *pairing->pairedStretches = engine->getPairedDecimations();
    if (pairing != nullptr && pairing->pairedFilterStretches != nullptr)
        *pairing->pairedFilterStretches = engine->getPairedFilterStretches();
    return h;
}

void nothing(SynthParameters&) {}

void fxChain(SynthParameters& p)
{
    p.fx.slots[0].type = 14;       // Space
    p.fx.slots[1].insertMode = 1;  // filter insert
    p.fx.slots[1].cutoffHz = 2000.0f;
    p.fx.slots[2].type = 11;       // Vortrix
    p.fx.slots[4].type = 1;
    p.fx.slots[5].insertMode = 5;  // width
    p.fx.slots[5].width = 1.5f;
}

void parallelRouting(SynthParameters& p)
{
    fxChain(p);
    p.fx.routingMode = 1;
    p.fx.branch[2] = 1;
    p.fx.branch[5] = 2;
    p.fx.levelMatch = true;
}

void sendReturn(SynthParameters& p)
{
    fxChain(p);
    p.fx.routingMode = 2;
    p.fx.branch[0] = 1;
    p.fx.branch[4] = 1;
}

void globalModulation(SynthParameters& p)
{
    p.vectorMotion.enabled = true;
    p.vectorMotion.rateHz = 2.0f;
    p.vectorMotion.depthX = 0.8f;
    p.vectorMotion.depthY = 0.5f;
    p.lfos[0].scope = 0;
    p.lfos[0].rateHz = 4.0f;
    p.lfos[4].scope = 0;
    p.lfoFlags[0] = 1;
    p.envelopeTriggerSource[0] = 1;
}

int additionalCode(std::string_view id)
{
    for (int row = 0; row < tembra::additionalModRowCount; ++row)
    {
        const auto& d = tembra::additionalModDescriptors[static_cast<std::size_t>(row)];
        if (d.parameterId != nullptr && id == d.parameterId)
            return tembra::additionalModFirstCode + row;
    }
    return -1;
}

void enableRoute(SynthParameters& p, std::size_t slot, tembra::ModSource source, tembra::ModDestination destination,
                 float amount)
{
    auto& s = p.modulationSlots[slot];
    s.enabled = true;
    s.source = source;
    s.destination = destination;
    s.amount = amount;
}

// A 24 dB "Prism" circuit first in series, LFO 1 at `lfoRate`.
void prismCircuitFirst(SynthParameters& p, float lfoRate)
{
    p.filterPair12.routing = 1;
    p.filterPair12.model = tembra::FilterModel::prism;
    p.filterPair12.slope24 = true;
    p.filterPair12.slopeGiven = true;
    p.filterPair12.circuit = { 0.45f, 0.3f, 0, 1 };
    p.filterPair12.cutoffHz = 1100.0f;
    p.filterPair12.resonance = 0.7f;
    p.lfos[0].rateHz = lfoRate;
}

// A resonant "Cinder" diode ladder first in series, LFO 1 at `lfoRate`.
void cinderCircuitFirst(SynthParameters& p, float lfoRate)
{
    p.filterPair12.routing = 1;
    p.filterPair12.model = tembra::FilterModel::cinder;
    p.filterPair12.circuit = { 0.55f, 0.35f, 0, 1 };
    p.filterPair12.cutoffHz = 900.0f;
    p.filterPair12.resonance = 0.85f;
    p.lfos[0].rateHz = lfoRate;
}

// Filter 2, a resonant 24 dB "State Variable" high-pass, run first in series.
void stateVariableHighPassFirst(SynthParameters& p)
{
    p.filterPair12.routing = 2;
    p.filterPair12.strictSerial = true;
    p.filterPair12.modelB = tembra::FilterModel::stateVariable;
    p.filterPair12.slope24B = true;
    p.filterPair12.slopeGivenB = true;
    p.filterPair12.modeB = tembra::FilterMode::highPass;
    p.filterPair12.resonanceB = 0.9f;
    p.filterPair12.keyTrackingB = -0.4f;
}

// The circuit driven at the top of its range, fed a loud oscillator.
void circuitDrivenAtTheTop(SynthParameters& p)
{
    p.filterPair12.cutoffHz = 22000.0f;
    p.filterPair12.resonance = 1.0f;
    p.filterPair12.drive = 20.0f;
    p.filterPair12.circuit = { 1.0f, 1.0f, 0, 1 };
    p.oscillatorBasics[0].gain = 4.0f;
}

// A set-up at another quality mode (0 ECO 1x, 2 HIGH 4x), or with its circuit
// driven at the top.
template <typename Setup>
auto atQuality(Setup setup, int mode)
{
    return [setup, mode](SynthParameters& p) {
        setup(p);
        p.qualityMode = mode;
    };
}

template <typename Setup>
auto drivenAtTheTop(Setup setup)
{
    return [setup](SynthParameters& p) {
        setup(p);
        circuitDrivenAtTheTop(p);
    };
}

// Kept circuits: a "Prism" circuit first in series with an LFO on its cutoff,
// key tracked with an envelope on the cutoff too, or with an LFO on its
// resonance; a "State Variable" high-pass first with an envelope on the
// second's cutoff.
void keptPrism(SynthParameters& p)
{
    prismCircuitFirst(p, 4.0f);
    enableRoute(p, 0, tembra::ModSource::lfo1, tembra::ModDestination::filter1Cutoff, 0.4f);
}

void keptPrismKeyTracked(SynthParameters& p)
{
    keptPrism(p);
    p.filterPair12.keyTracking = 0.8f;
    enableRoute(p, 1, tembra::ModSource::env2, tembra::ModDestination::filter1Cutoff, -0.3f);
}

void keptPrismResonanceMoves(SynthParameters& p)
{
    keptPrism(p);
    p.lfos[1].rateHz = 7.0f;
    enableRoute(p, 1, tembra::ModSource::lfo2, tembra::ModDestination::filter1Resonance, 0.3f);
}

// Kept diode ladders: "Cinder" first in series with an LFO on its cutoff, or
// on its resonance too.
void keptCinder(SynthParameters& p)
{
    cinderCircuitFirst(p, 4.0f);
    enableRoute(p, 0, tembra::ModSource::lfo1, tembra::ModDestination::filter1Cutoff, 0.4f);
}

void keptCinderResonanceMoves(SynthParameters& p)
{
    keptCinder(p);
    p.lfos[1].rateHz = 7.0f;
    enableRoute(p, 1, tembra::ModSource::lfo2, tembra::ModDestination::filter1Resonance, 0.3f);
}

// Kept OTA cascades: "Palisade" or "Contour" first in series with an LFO on
// the cutoff.
void keptOtaCascade(SynthParameters& p, tembra::FilterModel model)
{
    p.filterPair12.routing = 1;
    p.filterPair12.model = model;
    p.filterPair12.circuit = { 0.5f, 0.4f, 0, 1 };
    p.filterPair12.cutoffHz = 1000.0f;
    p.filterPair12.resonance = 0.8f;
    p.lfos[0].rateHz = 4.0f;
    enableRoute(p, 0, tembra::ModSource::lfo1, tembra::ModDestination::filter1Cutoff, 0.4f);
}

void keptPalisade(SynthParameters& p)
{
    keptOtaCascade(p, tembra::FilterModel::palisade);
}

void keptContour(SynthParameters& p)
{
    keptOtaCascade(p, tembra::FilterModel::contour);
}

void keptStateVariableSecondFirst(SynthParameters& p)
{
    stateVariableHighPassFirst(p);
    enableRoute(p, 0, tembra::ModSource::env2, tembra::ModDestination::filter2Cutoff, 0.5f);
}

// The cutoff knob automated before every block; knob values a host may hand
// over instead: beyond the range, zero, not finite.
void automatedCutoff(SynthParameters& p, int block)
{
    p.filterPair12.cutoffHz = 600.0f + 97.0f * static_cast<float>(block % 11);
}

void hostileCutoffKnob(SynthParameters& p, int block)
{
    constexpr float values[] = { 1.0e9f, 0.0f, std::numeric_limits<float>::quiet_NaN(), -50.0f,
                                 std::numeric_limits<float>::infinity(), 3000.0f };
    p.filterPair12.cutoffHz = values[block % 6];
    p.filterPair12.resonance = block % 4 == 3 ? std::numeric_limits<float>::quiet_NaN() : 0.8f;
}

void matrixRoutes(SynthParameters& p)
{
    p.lfos[0].scope = 0;
    p.lfos[0].rateHz = 5.0f;
    auto& gain = p.modulationSlots[0];
    gain.enabled = true;
    gain.source = tembra::ModSource::lfo1;
    gain.destination = static_cast<tembra::ModDestination>(additionalCode("masterGain"));
    gain.amount = 0.5f;
    fxChain(p);
}

// Per-voice routes that write oscillator source fields every control block,
// on two slots, beside one that rests after its envelope has decayed.
void sourceFieldRoutes(SynthParameters& p)
{
    p.unisonVoices = 3;
    p.detuneCents = 12.0f;
    p.lfos[0].rateHz = 6.0f;
    p.lfos[1].rateHz = 2.5f;
    p.oscillatorBasics[0].gain = 0.6f;
    p.oscillatorSources[1].detail1 = 0.2f;
    const auto slot = [](tembra::ModSource source, std::string_view id, float amount)
    {
        tembra::ModulationSlot s {};
        s.enabled = true;
        s.source = source;
        s.destination = static_cast<tembra::ModDestination>(additionalCode(id));
        s.amount = amount;
        return s;
    };
    p.modulationSlots[0] = slot(tembra::ModSource::lfo1, "osc1EngineDetail0P1", 0.7f);
    p.modulationSlots[1] = slot(tembra::ModSource::lfo2, "osc2EngineDetail0P1", 0.6f);
    p.modulationSlots[2] = slot(tembra::ModSource::env2, "osc1EngineDetail0P2", 0.5f);
    p.modulationSlots[3] = slot(tembra::ModSource::lfo2, "osc1PartialStructureP5V19", -0.4f);
}

void arpeggiator(SynthParameters& p)
{
    p.performance.arpEnabled = 1;
    p.fx.slots[3].type = 14;
}

void fastArpeggiator(SynthParameters& p)
{
    p.performance.arpEnabled = 1;
    p.performance.arpRate = static_cast<std::int32_t>(tembra::SyncRate::thirtySecond);
    p.performance.arpOctaves = 2;
    p.performance.arpGate = 0.3f;
    fxChain(p);
}

void sequencer(SynthParameters& p)
{
    auto& seq = p.performance.sequencer;
    seq.seqEnabled = 1;
    seq.steps[1].ratchet = 3;
    seq.steps[2].pitch = 7;
    seq.steps[3].gate = 0.2f;
}

// Note randomness heard through the filter, with reference voices that ring
// on after their notes (the reference clock counts samples).
void referenceRandomness(SynthParameters& p)
{
    fastArpeggiator(p);
    p.noteRandom = true;
    p.voiceStartRandomDraws = 2;
    p.noteOffRandomDraws = 1;
    p.referenceRandomRelease = 0.05f;
    auto& route = p.modulationSlots[0];
    route.enabled = true;
    route.source = tembra::ModSource::noteRandom;
    route.destination = tembra::ModDestination::filter1Cutoff;
    route.amount = 0.8f;
}

// Envelopes that restart on the LFO phases of the (per-voice) generators.
void phaseTriggers(SynthParameters& p)
{
    p.envelopeTriggerSource[0] = 1;
    p.envelopeTriggerSource[1] = 3;
    p.envelopeTriggerSource[2] = 5;
}

void chordMemory(SynthParameters& p) { p.performance.chordEnabled = 1; }

void graph(SynthParameters& p)
{
    p.audioGraphEnabled = true;
    p.fx.graphMode = true;
    fxChain(p);
}

void mono(SynthParameters& p)
{
    p.voiceMode = 1;
    p.fx.slots[7].insertMode = 3; // tanh drive
}

void legato(SynthParameters& p)
{
    p.voiceMode = 2;
    p.glideMs = 40.0f;
    fxChain(p);
}

void outputLimit(SynthParameters& p)
{
    p.vectorOutputLimit = true;
    p.fx.slots[3].insertMode = 4; // hard drive
    p.fx.slots[3].driveDb = 30.0f;
    p.fx.slots[3].outputDb = 18.0f;
}

// OTA cascades in the serial filters: "Palisade" into "Contour", and two
// "Compass" on "Focused 24".
void otaCascades(SynthParameters& p)
{
    p.filterPair12.routing = 1;
    p.filterPair12.model = tembra::FilterModel::palisade;
    p.filterPair12.circuit = { 0.6f, 0.4f, 0, 0 };
    p.filterPair12.cutoffHz = 1200.0f;
    p.filterPair12.resonance = 0.7f;
    p.filterPair12.modelB = tembra::FilterModel::contour;
    p.filterPair12.circuitB = { 0.5f, 0.8f, 0, 1 };
    p.filterPair12.resonanceB = 0.4f;
}

void compassFocused(SynthParameters& p)
{
    p.filterPair12.routing = 1;
    p.filterPair12.model = tembra::FilterModel::compass;
    p.filterPair12.circuit = { 0.3f, 0.7f, 2, 1 };
    p.filterPair12.resonance = 0.8f;
    p.filterPair12.keyTracking = 0.6f;
    p.filterPair12.modelB = tembra::FilterModel::compass;
    p.filterPair12.circuitB = { 0.0f, 0.2f, 2, 1 };
}

// Two "Voltage LP" ladders in series, the second one driven.
void voltageLadders(SynthParameters& p)
{
    p.filterPair12.routing = 1;
    p.filterPair12.model = tembra::FilterModel::voltageLowPass;
    p.filterPair12.resonance = 0.9f;
    p.filterPair12.cutoffHz = 700.0f;
    p.filterPair12.modelB = tembra::FilterModel::voltageLowPass;
    p.filterPair12.resonanceB = 0.3f;
    p.filterPair12.driveB = 5.0f;
}

// "Prism" into "State Variable", both at 12 dB, Prism's shapers on.
void stateVariableCircuits(SynthParameters& p)
{
    p.filterPair12.routing = 1;
    p.filterPair12.slope24 = false;
    p.filterPair12.slope24B = false;
    p.filterPair12.model = tembra::FilterModel::prism;
    p.filterPair12.circuit = { 0.5f, 0.4f, 0, 1 };
    p.filterPair12.resonance = 0.75f;
    p.filterPair12.modelB = tembra::FilterModel::stateVariable;
    p.filterPair12.modeB = tembra::FilterMode::bandPass;
    p.filterPair12.resonanceB = 0.5f;
}

// The scenarios above with circuit filters in series: their voices render
// their stretches one by one (no decimation or filters beside another's).
bool circuitsInSeries(std::string_view name)
{
    return name.rfind("ota cascades", 0) == 0 || name.rfind("compass", 0) == 0 || name.rfind("voltage", 0) == 0
           || name.rfind("state-variable", 0) == 0;
}

// A host automating cutoffs, resonances and source levels every block, and
// now and then another parameter.
void automateFilterAndLevels(SynthParameters& p, int b)
{
    p.filterPair12.cutoffHz = 500.0f + 83.0f * static_cast<float>(b % 23);
    p.filterPair12.cutoffHzB = 4000.0f - 61.0f * static_cast<float>(b % 17);
    p.filterPair12.resonance = 0.02f * static_cast<float>(b % 31);
    p.oscillatorGain = 0.5f + 0.015f * static_cast<float>(b % 29);
    for (std::size_t k = 0; k < p.oscillatorBasics.size(); ++k)
        p.oscillatorBasics[k].gain = 0.3f + 0.02f * static_cast<float>((b + 3 * static_cast<int>(k)) % 19);
    if (b % 9 == 8)
        p.filterPair12.keyTracking = 0.1f * static_cast<float>(b % 7);
}

// Unison copies that start to sound mid-note: the shared count rises during
// the voices' first notes (blocks 1..19), falls, and rises again while the
// note struck at block 30 and the held ones sound.
void sharedUnisonRising(SynthParameters& p, int b)
{
    p.detuneCents = 14.0f;
    p.stereoSpread = 0.6f;
    p.unisonVoices = b < 6 ? 1 : b < 12 ? 4 : b < 26 ? 16 : b < 32 ? 2 : 9;
}

// Own counts per oscillator, OSC 2 heard: OSC 1's count rises mid-note, OSC
// 2 switches engine with copies sounding and then gains copies, OSC 3 plays
// FM operators whose count rises on the later note.
void ownUnisonRisingAcrossEngines(SynthParameters& p, int b)
{
    p.independentUnison = true;
    p.detuneCents = 9.0f;
    p.oscillatorBasics[0].gain = 0.5f;
    p.oscillatorBasics[1].gain = 0.4f;
    p.oscillatorSources[2].engine = static_cast<std::int32_t>(tembra::SourceEngine::fmOperators);
    p.oscillatorUnisonVoices[0] = b < 8 ? 1 : 6;
    p.oscillatorUnisonVoices[1] = b < 14 ? 2 : 11;
    p.oscillatorSources[1].engine =
        static_cast<std::int32_t>(b < 10 ? tembra::SourceEngine::wavetable : tembra::SourceEngine::vintage);
    p.oscillatorUnisonVoices[2] = b < 33 ? 1 : 5;
    p.oscillatorUnisonVoices[3] = 1;
}

const Scenario scenarios[] = {
    { "idle", nothing, 0, false, false, false, false },
    { "single", nothing, 1, false, false, false, false },
    { "chord8", nothing, 8, false, false, false, false },
    { "chord8 odd blocks", nothing, 8, true, false, false, false },
    { "chord8 telemetry", nothing, 8, false, true, false, false },
    { "fx chain", fxChain, 4, false, false, false, true },
    { "fx chain odd blocks", fxChain, 4, true, true, false, true },
    { "fx release tail", fxChain, 1, false, false, true, false },
    { "parallel", parallelRouting, 4, false, false, false, true },
    { "send return", sendReturn, 4, true, false, false, true },
    { "preset tail", fxChain, 3, false, false, true, false },
    { "global modulation", globalModulation, 3, false, false, false, false },
    { "matrix routes", matrixRoutes, 2, false, true, false, false },
    { "source field routes", sourceFieldRoutes, 3, true, false, false, true },
    { "arpeggiator", arpeggiator, 3, false, false, false, false },
    { "fast arpeggiator odd blocks", fastArpeggiator, 3, true, true, false, true, true },
    { "reference randomness", referenceRandomness, 3, true, false, false, false, true },
    { "sequencer", sequencer, 2, false, false, false, false },
    { "phase triggers", phaseTriggers, 3, false, false, false, false, true },
    { "chord memory", chordMemory, 2, false, false, false, false, true },
    { "graph", graph, 3, true, false, false, false },
    { "streams", nothing, 4, false, false, false, false, true },
    { "streams odd blocks", fxChain, 4, true, true, false, true, true },
    { "legato streams", legato, 3, true, true, false, true, true },
    { "output limit", outputLimit, 8, true, false, false, false, true },
    { "mono", mono, 2, false, false, false, true },
    { "ota cascades in series", otaCascades, 8, false, false, false, false },
    { "ota cascades in series, odd blocks", otaCascades, 8, true, false, false, true },
    { "compass focused 24 odd blocks", compassFocused, 5, true, false, false, false },
    { "voltage ladders in series odd blocks", voltageLadders, 6, true, false, false, true },
    { "state-variable circuits at 12 dB in series", stateVariableCircuits, 7, false, false, false, true },
    { "automated filter and levels", nothing, 8, false, false, false, false, false, automateFilterAndLevels },
    { "automated filter and levels, odd blocks", nothing, 8, true, false, false, false, false, automateFilterAndLevels },
    { "shared unison rising mid-note", nothing, 3, false, false, false, false, false, sharedUnisonRising },
    { "own unison rising across engines, odd blocks", nothing, 3, true, false, false, false, false,
      ownUnisonRisingAcrossEngines },
};

// Independent of the recorded values: every shortcut against the plain
// sample-by-sample block loop.
TEST(EngineOutputChecksum, ShortcutsRenderTheSameBitsAsSampleBySample)
{
    for (const auto& s : scenarios)
        EXPECT_EQ(renderScenario(s, false, 26), renderScenario(s, true, 26)) << s.name;
}

// A host automating cutoffs, resonances and levels on top of every scenario:
// records handed with the hint that only the light fields moved render the
// bits of the same records handed without it. The engine's short path is
// taken only while nothing global moves (no global routes, scene or vector
// motion, audio graph) and never across a preset change.
TEST(EngineOutputChecksum, LightRecordsHandedWithTheHintRenderTheSameBits)
{
    for (const auto& s : scenarios)
    {
        SCOPED_TRACE(s.name);
        std::uint64_t plainIntakes = 0, hintedIntakes = 0;
        const LightHandOver plain { false, &plainIntakes }, hinted { true, &hintedIntakes };
        EXPECT_EQ(renderScenario(s, false, 40, &hinted), renderScenario(s, false, 40, &plain));
        EXPECT_EQ(plainIntakes, 0u);
        const std::string_view name = s.name;
        const bool global = name == "global modulation" || name == "matrix routes" || name == "graph";
        if (global)
        {
            EXPECT_EQ(hintedIntakes, 0u);
        }
        else
        {
            EXPECT_GT(hintedIntakes, 20u);
        }
    }
}

// Voices decimating two at a time (a stretch's decimation waiting for the
// next voice's) render the bits of voices decimating alone, in every
// scenario: notes starting apart, odd block sizes, telemetry, FX, streams.
TEST(EngineOutputChecksum, VoicesDecimatingTwoAtATimeRenderTheSameBits)
{
    for (const auto& s : scenarios)
    {
        SCOPED_TRACE(s.name);
        std::uint64_t pairedStretches = 0, alone = 0;
        const PairingRun paired { true, &pairedStretches }, single { false, &alone };
        EXPECT_EQ(renderScenario(s, false, 40, nullptr, &paired), renderScenario(s, false, 40, nullptr, &single));
        EXPECT_EQ(alone, 0u);
        const std::string_view name = s.name;
        if (s.notes >= 4 && name != "graph" && !circuitsInSeries(name))
        {
            EXPECT_GT(pairedStretches, 20u);
        }
    }
}

// Voices running their serial filters two at a time (a stretch's filters
// waiting for the next voice's, four sections in the lanes of one vector)
// render the bits of voices running them alone: every scenario above, with
// and without decimations paired, and chords of odd sizes whose voices' filters
// differ in tuning, order, drive and route (a voice whose pipeline is off runs alone).
TEST(EngineOutputChecksum, VoicesRunningTheirFiltersTwoAtATimeRenderTheSameBits)
{
    // The default sound's filters: 1 into 2, the tanh drive on both.
    auto serial = [](SynthParameters& p) { p.filterPair12.routing = 1; };
    auto keyTracked = [serial](SynthParameters& p) {
        serial(p);
        p.filterPair12.keyTracking = 0.8f;
        p.filterPair12.keyTrackingB = -0.5f;
        p.filterPair12.resonance = 0.6f;
    };
    auto filterTwoFirst = [](SynthParameters& p) {
        p.filterPair12.routing = 2;
        p.filterPair12.strictSerial = true;
        p.filterPair12.keyTracking = 0.5f;
    };
    auto softClipSecond = [serial](SynthParameters& p) {
        serial(p);
        p.filterPair12.driveStyleB = tembra::DriveStyle::softClip;
        p.filterPair12.driveB = 4.0f;
    };
    auto highPassSecond = [serial](SynthParameters& p) {
        serial(p);
        p.filterPair12.modeB = tembra::FilterMode::highPass;
        p.filterPair12.drive = 3.0f;
    };
    struct FilterScenario
    {
        Scenario scenario;
        bool pairs; // some stretches run their filters two at a time
    };
    const FilterScenario filterScenarios[] = {
        { { "chord3", serial, 3, false, false, false, false }, true },
        { { "chord5 odd blocks", serial, 5, true, false, false, false }, true },
        { { "chord7 key tracked", keyTracked, 7, false, false, false, true }, true },
        { { "chord7 key tracked, odd blocks", keyTracked, 7, true, false, false, true, true }, true },
        { { "chord5 filter 2 first", filterTwoFirst, 5, false, false, false, false }, true },
        { { "chord5 high-pass filter 2", highPassSecond, 5, true, false, false, true }, true },
        { { "chord6 soft clip on filter 2", softClipSecond, 6, false, false, false, false }, false },
        { { "chord4 parallel filters", nothing, 4, false, false, false, false }, false },
    };
    enum class Paired { any, some, none };
    auto check = [](const Scenario& s, Paired expected, bool decimations) {
        SCOPED_TRACE(s.name);
        std::uint64_t decimated = 0, pairedFilters = 0, aloneFilters = 0;
        const PairingRun paired { decimations, &decimated, true, &pairedFilters };
        const PairingRun single { decimations, &decimated, false, &aloneFilters };
        EXPECT_EQ(renderScenario(s, false, 40, nullptr, &paired), renderScenario(s, false, 40, nullptr, &single));
        EXPECT_EQ(aloneFilters, 0u);
        if (expected == Paired::some)
        {
            EXPECT_GT(pairedFilters, 20u);
        }
        else if (expected == Paired::none)
        {
            EXPECT_EQ(pairedFilters, 0u);
        }
    };
    for (const auto& s : scenarios)
    {
        check(s, Paired::any, true);
        // And with the default sound's filters where chords play.
        const std::string_view name = s.name;
        if (s.notes >= 3 && name != "graph" && name != "global modulation")
        {
            Scenario inSeries = s;
            inSeries.setup = [&s, serial](SynthParameters& p) {
                s.setup(p);
                serial(p);
            };
            check(inSeries, name.rfind("chord8", 0) == 0 ? Paired::some : Paired::any, true);
        }
    }
    for (const auto& f : filterScenarios)
    {
        check(f.scenario, f.pairs ? Paired::some : Paired::none, true);
        check(f.scenario, f.pairs ? Paired::some : Paired::none, false);
    }
}

// Voices whose row routes keep each stretch within a control interval and
// whose 24 dB "State Variable" or "Prism" circuits (or diode ladders, or OTA
// cascades) run first in series render
// their calls in turns, stretch by stretch, each stretch's filters waiting for
// the next voice's (two voices' stages side by side): the bits of the voices
// rendered one after another. Notes start apart (odd offsets and a late
// note), end mid-block, cutoffs and resonances differ across voices (key
// tracking, an LFO on the cutoff), blocks of odd sizes, every rate, a driven
// circuit fed a loud input at the top of the range.
TEST(EngineOutputChecksum, VoicesRunningTheirCircuitsTwoAtATimeRenderTheSameBits)
{
    const auto rowRoute = [](SynthParameters& p, std::size_t slot, tembra::ModSource source, std::string_view id,
                             float amount) {
        enableRoute(p, slot, source, static_cast<tembra::ModDestination>(additionalCode(id)), amount);
    };
    const auto prism = [rowRoute](SynthParameters& p) {
        prismCircuitFirst(p, 3.0f);
        rowRoute(p, 0, tembra::ModSource::lfo1, "fineCents", 0.4f);
    };
    // The cutoff key-tracked and swept by LFO 2 on top of a sound.
    const auto keyTrackedOver = [](auto sound) {
        return [sound](SynthParameters& p) {
            sound(p);
            p.filterPair12.keyTracking = 0.8f;
            p.lfos[1].rateHz = 5.5f;
            enableRoute(p, 1, tembra::ModSource::lfo2, tembra::ModDestination::filter1Cutoff, 0.35f);
        };
    };
    const auto keyTracked = keyTrackedOver(prism);
    const auto stateVariableSecondFirst = [rowRoute](SynthParameters& p) {
        stateVariableHighPassFirst(p);
        rowRoute(p, 0, tembra::ModSource::env2, "fineCents", -0.3f);
    };
    const auto eco = atQuality(prism, 0);
    const auto high = atQuality(prism, 2);
    const auto hostile = drivenAtTheTop(prism);
    const auto otaFirst = [prism](SynthParameters& p) {
        prism(p);
        p.filterPair12.model = tembra::FilterModel::palisade;
    };
    const auto cinder = [rowRoute](SynthParameters& p) {
        cinderCircuitFirst(p, 3.0f);
        rowRoute(p, 0, tembra::ModSource::lfo1, "fineCents", 0.4f);
    };
    const auto cinderKeyTracked = keyTrackedOver(cinder);
    struct CircuitScenario
    {
        Scenario scenario;
        bool pairs; // some stretches run their filters two at a time
    };
    const CircuitScenario circuitScenarios[] = {
        { { "chord8 prism", prism, 8, false, false, false, false }, true },
        { { "chord5 prism, odd blocks", prism, 5, true, false, false, false }, true },
        { { "chord7 prism key tracked, LFO on the cutoff", keyTracked, 7, false, false, false, true }, true },
        { { "chord6 prism key tracked, odd blocks", keyTracked, 6, true, false, false, true, true }, true },
        { { "chord5 state variable high-pass first", stateVariableSecondFirst, 5, false, false, false, false }, true },
        { { "chord4 prism eco", eco, 4, true, false, false, false }, true },
        { { "chord4 prism high", high, 4, false, false, false, false }, true },
        { { "chord3 prism driven at the top", hostile, 3, false, false, false, false }, true },
        { { "chord4 ota cascade first", otaFirst, 4, false, false, false, false }, true },
        { { "chord8 cinder", cinder, 8, false, false, false, false }, true },
        { { "chord5 cinder, odd blocks", cinder, 5, true, false, false, false }, true },
        { { "chord7 cinder key tracked, LFO on the cutoff", cinderKeyTracked, 7, true, false, false, true }, true },
        { { "chord4 cinder eco", atQuality(cinder, 0), 4, true, false, false, false }, true },
        { { "chord4 cinder high", atQuality(cinder, 2), 4, false, false, false, false }, true },
        { { "chord3 cinder driven at the top", drivenAtTheTop(cinder), 3, false, false, false, false }, true },
    };
    for (const auto& c : circuitScenarios)
        for (bool decimations : { true, false })
        {
            SCOPED_TRACE(testing::Message() << c.scenario.name << ", decimations paired " << decimations);
            std::uint64_t decimated = 0, pairedFilters = 0, aloneFilters = 0;
            const PairingRun paired { decimations, &decimated, true, &pairedFilters };
            const PairingRun single { decimations, &decimated, false, &aloneFilters };
            EXPECT_EQ(renderScenario(c.scenario, false, 40, nullptr, &paired),
                      renderScenario(c.scenario, false, 40, nullptr, &single));
            EXPECT_EQ(aloneFilters, 0u);
            if (c.pairs)
            {
                EXPECT_GT(pairedFilters, 100u);
            }
            else
            {
                EXPECT_EQ(pairedFilters, 0u);
            }
        }
}

// Voices without row routes whose 24 dB "State Variable" or "Prism" circuit
// (or diode ladder, or OTA cascade) runs first in series, under control blocks that retune it (a route or an
// automated knob on the cutoff): each stretch keeps its filter runs behind
// its control blocks, with their retunes, and runs them at its end beside the
// next voice's. The bits of the voices rendered one after another, and of the
// per-sample chain: notes starting apart and ending mid-block, odd blocks,
// cutoffs and resonances differing across voices, moving resonance (a
// control block that configures the filters, not only retunes them), every
// rate, a driven circuit fed a loud input at the top of the range.
TEST(EngineOutputChecksum, CircuitsKeptBehindTheirControlBlocksRenderTheSameBits)
{
    const auto prism = keptPrism;
    const auto keyTracked = keptPrismKeyTracked;
    const auto resonanceMoves = keptPrismResonanceMoves;
    const auto stateVariableSecondFirst = keptStateVariableSecondFirst;
    const auto eco = atQuality(prism, 0);
    const auto high = atQuality(prism, 2);
    const auto hostile = drivenAtTheTop(prism);
    const auto knob = automatedCutoff;
    const auto hostileKnob = hostileCutoffKnob;
    // How many stretches run their filters two at a time: many; none (every
    // control block configures the filters); any.
    enum class Pairs { many, none, any };
    struct KeptScenario
    {
        Scenario scenario;
        bool perSample; // also against the per-sample chain
        Pairs pairs = Pairs::many;
    };
    const KeptScenario keptScenarios[] = {
        { { "chord8 prism, LFO on the cutoff", prism, 8, false, false, false, false }, true },
        { { "chord5 prism, odd blocks", prism, 5, true, false, false, false }, true },
        { { "chord7 prism key tracked, envelope on the cutoff", keyTracked, 7, false, false, false, true }, false },
        { { "chord6 prism key tracked, odd blocks", keyTracked, 6, true, false, false, true, true }, true },
        { { "chord5 prism, moving resonance", resonanceMoves, 5, false, false, false, false }, true, Pairs::none },
        { { "chord5 state variable high-pass first", stateVariableSecondFirst, 5, true, false, false, false },
          false },
        { { "chord4 prism eco", eco, 4, true, false, false, false }, true },
        { { "chord7 prism eco, automated cutoff", eco, 7, false, false, false, false, false, knob }, true },
        { { "chord4 prism high", high, 4, false, false, false, false }, true },
        { { "chord3 prism driven at the top", hostile, 3, false, false, false, false }, true },
        { { "chord6 prism, automated cutoff", prism, 6, true, false, false, false, false, knob }, true },
        { { "chord5 prism, hostile knob values", hostile, 5, false, false, false, false, false, hostileKnob }, true,
          Pairs::any },
        { { "chord8 cinder, LFO on the cutoff", keptCinder, 8, false, false, false, false }, true },
        { { "chord5 cinder, odd blocks", keptCinder, 5, true, false, false, false }, true },
        { { "chord5 cinder, moving resonance", keptCinderResonanceMoves, 5, true, false, false, false }, true,
          Pairs::any },
        { { "chord6 cinder eco, automated cutoff", atQuality(keptCinder, 0), 6, false, false, false, false, false,
            knob },
          true },
        { { "chord3 cinder driven at the top", drivenAtTheTop(keptCinder), 3, true, false, false, false }, true },
        { { "chord5 cinder, hostile knob values", drivenAtTheTop(keptCinder), 5, false, false, false, false, false,
            hostileKnob },
          true, Pairs::any },
        { { "chord8 palisade, LFO on the cutoff", keptPalisade, 8, false, false, false, false }, true },
        { { "chord5 contour, odd blocks", keptContour, 5, true, false, false, false }, true },
        { { "chord6 contour eco, automated cutoff", atQuality(keptContour, 0), 6, false, false, false, false, false,
            knob },
          true },
    };
    for (const auto& c : keptScenarios)
    {
        SCOPED_TRACE(c.scenario.name);
        std::uint64_t decimated = 0, pairedFilters = 0, aloneFilters = 0;
        const PairingRun paired { true, &decimated, true, &pairedFilters };
        const PairingRun single { true, &decimated, false, &aloneFilters };
        const std::uint64_t h = renderScenario(c.scenario, false, 40, nullptr, &paired);
        EXPECT_EQ(h, renderScenario(c.scenario, false, 40, nullptr, &single));
        if (c.perSample)
        {
            EXPECT_EQ(h, renderScenario(c.scenario, true, 40));
        }
        EXPECT_EQ(aloneFilters, 0u);
        if (c.pairs == Pairs::many)
        {
            EXPECT_GT(pairedFilters, 100u);
        }
        else if (c.pairs == Pairs::none)
        {
            EXPECT_EQ(pairedFilters, 0u);
        }
    }
}

// Kept circuits whose filters run alone: the filter pairing off, or a lone
// note beside nothing. Bits recorded from the segment-by-segment runs, two
// rates, moving and hostile controls, notes starting and ending mid-block,
// every quality, every drive curve (and one outside them) at the top of the
// range.
TEST(EngineOutputChecksum, CircuitsKeptAloneRenderTheRecordedBits)
{
    using tembra::DriveStyle;
    const auto prism = keptPrism;
    const auto keyTracked = keptPrismKeyTracked;
    const auto resonanceMoves = keptPrismResonanceMoves;
    const auto stateVariableSecondFirst = keptStateVariableSecondFirst;
    const auto hostile = drivenAtTheTop(prism);
    const auto styled = [hostile](int style) {
        return [hostile, style](SynthParameters& p) {
            hostile(p);
            p.filterPair12.driveStyle = static_cast<DriveStyle>(style);
        };
    };
    const auto knob = automatedCutoff;
    const auto hostileKnob = hostileCutoffKnob;
    struct AloneCase
    {
        Scenario scenario;
        double rate;
        bool filterPairing; // on: only the lone note runs alone
        std::uint64_t expected;
    };
    const AloneCase cases[] = {
        { { "chord8 prism, LFO on the cutoff", prism, 8, false, false, false, false }, 48000.0, false, 0xc617efa73ed82155ull },
        { { "chord5 prism, odd blocks", prism, 5, true, false, false, false }, 44100.0, false, 0x038c51a8a20bc721ull },
        { { "one note prism, odd blocks", prism, 1, true, false, false, false }, 48000.0, true, 0xa3cd2b2463cda225ull },
        { { "one note prism key tracked", keyTracked, 1, false, false, false, true }, 96000.0, true, 0x0131675969603b55ull },
        { { "one note prism high", atQuality(prism, 2), 1, false, false, false, false }, 44100.0, true, 0x4adc92c082ed4b11ull },
        { { "one note prism eco", atQuality(prism, 0), 1, true, false, false, false }, 48000.0, true, 0x6672ebfeac4137e5ull },
        { { "one note prism, moving resonance", resonanceMoves, 1, true, false, false, false }, 48000.0, true,
          0x984e4efcde3432c5ull },
        { { "one note prism tanh at the top", styled(2), 1, false, false, false, false }, 44100.0, true, 0xc622de2e492adea5ull },
        { { "one note prism, hostile knob values", hostile, 1, true, false, false, false, false, hostileKnob },
          48000.0, true, 0x655fbdb2ecc951f1ull },
        { { "chord3 prism, odd blocks", prism, 3, true, false, false, false }, 96000.0, true, 0x187e1b512602670dull },
        { { "chord6 prism key tracked, odd blocks", keyTracked, 6, true, false, false, true, true }, 48000.0, false,
          0x59dea68a50365641ull },
        { { "chord5 prism, moving resonance", resonanceMoves, 5, true, false, false, false }, 44100.0, false, 0xa7903a4730c93f69ull },
        { { "chord5 state variable high-pass first", stateVariableSecondFirst, 5, true, false, false, false },
          48000.0, false, 0x891077ab88eaef81ull },
        { { "chord4 prism eco", atQuality(prism, 0), 4, true, false, false, false }, 44100.0, false, 0x98b1091cb145e0f5ull },
        { { "chord4 prism high", atQuality(prism, 2), 4, false, false, false, false }, 48000.0, false, 0x34fe096e537ced89ull },
        { { "chord3 prism clean drive at the top", styled(0), 3, true, false, false, false }, 48000.0, false, 0x75f476e08d145fc5ull },
        { { "chord3 prism soft clip at the top", styled(1), 3, false, false, false, false }, 44100.0, false, 0x48457572fff65241ull },
        { { "chord3 prism tanh at the top", styled(2), 3, true, false, false, false }, 48000.0, false, 0x63b8285bbabea339ull },
        { { "chord3 prism asymmetric at the top", styled(3), 3, false, false, false, false }, 48000.0, false,
          0xbb998146394d7749ull },
        { { "chord3 prism unknown drive curve", styled(9), 3, true, false, false, false }, 48000.0, false, 0x66d624a7a61eeb41ull },
        { { "chord6 prism, automated cutoff", prism, 6, true, false, false, false, false, knob }, 48000.0, false,
          0x44472f0e5d981209ull },
        { { "chord5 prism, hostile knob values", hostile, 5, false, false, false, false, false, hostileKnob },
          44100.0, false, 0x692c438f0aeded8dull },
        { { "chord8 cinder, LFO on the cutoff", keptCinder, 8, false, false, false, false }, 48000.0, false, 0xcb350f85765622b5ull },
        { { "chord5 cinder, odd blocks", keptCinder, 5, true, false, false, false }, 44100.0, false, 0x68f4a4b18b2a1af5ull },
        { { "one note cinder, odd blocks", keptCinder, 1, true, false, false, false }, 48000.0, true, 0x83aa66678e989419ull },
        { { "chord3 cinder, moving resonance", keptCinderResonanceMoves, 3, true, false, false, false }, 96000.0,
          true, 0xec6501324da1ccbdull },
        { { "chord4 cinder eco", atQuality(keptCinder, 0), 4, false, false, false, false }, 44100.0, false, 0x7b73659b0797f97dull },
        { { "chord5 cinder, hostile knob values", drivenAtTheTop(keptCinder), 5, true, false, false, false, false,
            hostileKnob },
          48000.0, false, 0xc038dddf690b49d1ull },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scenario.name);
        std::uint64_t decimated = 0, filters = 0;
        const PairingRun pairing { true, &decimated, c.filterPairing, &filters };
        renderRate = c.rate;
        const std::uint64_t h = renderScenario(c.scenario, false, 40, nullptr, &pairing);
        renderRate = rate;
        EXPECT_EQ(h, c.expected) << "got " << tembra::test::GoldenChecksums::hex(h);
    }
}

// A scenario rendered at a rate with its voices' filters paired: its hash,
// which the same render with each filter alone and the one sample by sample
// must give too.
std::uint64_t renderPairedAsAloneAndPerSample(const Scenario& s, double atRate, const PairingRun& paired,
                                              const PairingRun& single)
{
    const double kept = renderRate;
    renderRate = atRate;
    const std::uint64_t h = renderScenario(s, false, 40, nullptr, &paired);
    EXPECT_EQ(h, renderScenario(s, false, 40, nullptr, &single));
    EXPECT_EQ(h, renderScenario(s, true, 40));
    renderRate = kept;
    return h;
}

// A plain "Ladder" or "OTA 12" pair first in series, with a chord: voices
// run their pairs four (or two) voices at a time where they pair. The bits recorded
// from the voices rendered one after another, the same with the pairing off
// and sample by sample: notes starting apart and ending mid-block, odd
// blocks, cutoffs differing across voices (key tracking, an LFO on the
// cutoff), moving resonance, every mode, three rates, ECO and HIGH quality,
// driven at the top of the range with hostile knob values.
TEST(EngineOutputChecksum, PlainLaddersAndOtaPairsRenderTheRecordedBits)
{
    using tembra::FilterMode;
    using tembra::FilterModel;
    const auto otaFirst = [](SynthParameters& p) {
        p.filterPair12.routing = 1;
        p.filterPair12.model = FilterModel::ota12;
        p.filterPair12.cutoffHz = 1400.0f;
        p.filterPair12.resonance = 0.75f;
        p.filterPair12.drive = 2.5f;
        p.filterPair12.keyTracking = 0.6f;
    };
    const auto ladderFirst = [](SynthParameters& p) {
        p.filterPair12.routing = 1;
        p.filterPair12.model = FilterModel::ladder;
        p.filterPair12.slope24 = true;
        p.filterPair12.slopeGiven = true;
        p.filterPair12.cutoffHz = 900.0f;
        p.filterPair12.resonance = 0.85f;
        p.filterPair12.keyTracking = 0.4f;
    };
    const auto inMode = [](auto setup, FilterMode mode, bool slope24) {
        return [setup, mode, slope24](SynthParameters& p) {
            setup(p);
            p.filterPair12.mode = mode;
            p.filterPair12.slope24 = slope24;
        };
    };
    const auto lfoOnCutoff = [](auto setup) {
        return [setup](SynthParameters& p) {
            setup(p);
            p.lfos[0].rateHz = 4.0f;
            enableRoute(p, 0, tembra::ModSource::lfo1, tembra::ModDestination::filter1Cutoff, 0.4f);
        };
    };
    const auto resonanceMoves = [](auto setup) {
        return [setup](SynthParameters& p) {
            setup(p);
            p.lfos[1].rateHz = 7.0f;
            enableRoute(p, 1, tembra::ModSource::lfo2, tembra::ModDestination::filter1Resonance, 0.3f);
        };
    };
    const auto knob = automatedCutoff;
    const auto hostileKnob = hostileCutoffKnob;
    struct PlainCase
    {
        Scenario scenario;
        double rate;
        std::uint64_t expected;
        std::uint64_t leastPaired; // stretches run two voices at a time, at least
    };
    const PlainCase cases[] = {
        { { "chord8 OTA 12", otaFirst, 8, false, false, false, false }, 48000.0, 0x2f291279835039a1ull, 100u },
        { { "chord5 OTA 12 notch, odd blocks", inMode(otaFirst, FilterMode::notch, false), 5, true, false, false, false },
          44100.0, 0xa4ce81043954c4fdull, 100u },
        { { "chord6 OTA 12 band-pass, LFO on the cutoff", lfoOnCutoff(inMode(otaFirst, FilterMode::bandPass, false)), 6,
            false, false, false, true }, 96000.0, 0x8b6178d1195c6885ull, 100u },
        { { "chord7 OTA 12 high-pass, moving resonance", resonanceMoves(inMode(otaFirst, FilterMode::highPass, false)), 7,
            true, false, false, false }, 48000.0, 0x038e58c3414b1dbdull, 50u },
        { { "chord4 OTA 12 eco, automated cutoff", atQuality(otaFirst, 0), 4, true, false, false, false, false, knob },
          48000.0, 0x531657017f8301d9ull, 100u },
        { { "chord5 OTA 12 at the top, hostile knob values", drivenAtTheTop(otaFirst), 5, false, false, false, false,
            false, hostileKnob }, 44100.0, 0xc8aa3de068341399ull, 10u },
        { { "chord8 ladder 24 dB", ladderFirst, 8, false, false, false, false }, 48000.0, 0x56d9c1c6cbf39f91ull, 100u },
        { { "chord5 ladder 12 dB, odd blocks", inMode(ladderFirst, FilterMode::lowPass, false), 5, true, false, false,
            false }, 96000.0, 0x36432c4fc675ab05ull, 100u },
        { { "chord6 ladder high-pass, LFO on the cutoff", lfoOnCutoff(inMode(ladderFirst, FilterMode::highPass, true)),
            6, true, false, false, true }, 44100.0, 0xc0562194c3cdf421ull, 100u },
        { { "chord7 ladder band-pass, moving resonance", resonanceMoves(inMode(ladderFirst, FilterMode::bandPass, false)),
            7, false, false, false, false }, 48000.0, 0x9fd74e6897112255ull, 0u },
        { { "chord4 ladder high quality", atQuality(ladderFirst, 2), 4, false, false, false, false }, 44100.0, 0x062f6b42e19086adull, 100u },
        { { "chord5 ladder at the top, hostile knob values", drivenAtTheTop(ladderFirst), 5, true, false, false, false,
            false, hostileKnob }, 48000.0, 0x216acb0434396bc9ull, 40u },
        { { "one note ladder, odd blocks", ladderFirst, 1, true, false, false, false }, 48000.0, 0xb5c15439c16dc735ull, 10u },
        { { "chord3 ladder 24 dB, LFO on the cutoff", lfoOnCutoff(ladderFirst), 3, false, false, false, false }, 48000.0,
          0xa9b0ec6d206ae231ull, 10u },
        { { "chord3 OTA 12, odd blocks", otaFirst, 3, true, false, false, false }, 44100.0, 0x65a9013c459a3175ull, 10u },
        { { "chord8 ladder band-pass, LFO on the cutoff, moving resonance",
            resonanceMoves(lfoOnCutoff(inMode(ladderFirst, FilterMode::bandPass, false))), 8, false, false, false,
            false }, 48000.0, 0x98ea54a6b61b1a05ull, 0u },
        { { "chord8 OTA 12 notch, LFO on the cutoff, odd blocks",
            lfoOnCutoff(inMode(otaFirst, FilterMode::notch, false)), 8, true, false, false, false }, 96000.0, 0xdb2fa6a429fba81dull,
          100u },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scenario.name);
        std::uint64_t decimated = 0, pairedFilters = 0, aloneFilters = 0;
        const PairingRun paired { true, &decimated, true, &pairedFilters };
        const PairingRun single { true, &decimated, false, &aloneFilters };
        const std::uint64_t h = renderPairedAsAloneAndPerSample(c.scenario, c.rate, paired, single);
        EXPECT_EQ(h, c.expected) << "got " << tembra::test::GoldenChecksums::hex(h);
        EXPECT_EQ(aloneFilters, 0u);
        EXPECT_GE(pairedFilters, c.leastPaired);
    }
}

TEST(EngineOutputChecksum, EveryScenarioRendersTheRecordedBits)
{
    tembra::test::GoldenChecksums golden("engine-output");
    for (const auto& s : scenarios)
    {
        const std::uint64_t h = renderScenario(s);
        EXPECT_TRUE(golden.matches(s.name, h)) << s.name << ": got " << tembra::test::GoldenChecksums::hex(h);
    }
    if (tembra::test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}


// A scenario rendered at its rate: the recorded bits, the same with the
// filter pairing off and sample by sample.
struct RecordedAtRate
{
    Scenario scenario;
    double rate;
    std::uint64_t expected;
};

template <size_t N>
void expectRecordedBitsAtEachRate(const RecordedAtRate (&cases)[N])
{
    const double kept = renderRate;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scenario.name);
        std::uint64_t decimated = 0, filters = 0;
        const PairingRun single { true, &decimated, false, &filters };
        renderRate = c.rate;
        const std::uint64_t h = renderScenario(c.scenario, false, 40);
        EXPECT_EQ(h, renderScenario(c.scenario, false, 40, nullptr, &single));
        EXPECT_EQ(h, renderScenario(c.scenario, true, 40));
        renderRate = kept;
        EXPECT_EQ(h, c.expected) << std::hex << "got 0x" << h;
    }
}

// A mono voice's plain "Ladder" or "OTA 12" pairs (nothing to pair with): as
// filter 1 or 2, first or second in series, in parallel, both filters of a
// pair at once, every mode, three rates, ECO and HIGH, a legato line and
// hostile knob values. The bits recorded from the filters' scalar steps, the
// same with the pairing off and sample by sample.
TEST(EngineOutputChecksum, MonoLaddersAndOtaPairsRenderTheRecordedBits)
{
    using tembra::FilterMode;
    using tembra::FilterModel;
    struct Plain
    {
        int routing;
        FilterModel a, b;
        FilterMode mode;
        bool slope24;
    };
    const auto mono = [](Plain f, int voiceMode) {
        return [f, voiceMode](SynthParameters& p) {
            p.voiceMode = voiceMode;
            auto& q = p.filterPair12;
            q.routing = f.routing;
            q.model = f.a;
            q.modelB = f.b;
            q.mode = f.mode;
            q.modeB = f.mode == FilterMode::notch ? FilterMode::lowPass : f.mode;
            q.slope24 = q.slope24B = f.slope24;
            q.slopeGiven = q.slopeGivenB = true;
            q.cutoffHz = 1300.0f;
            q.cutoffHzB = 700.0f;
            q.resonance = 0.8f;
            q.resonanceB = 0.55f;
            q.drive = 3.0f;
            q.keyTracking = 0.5f;
            p.lfos[0].rateHz = 5.0f;
            enableRoute(p, 0, tembra::ModSource::lfo1, tembra::ModDestination::filter1Cutoff, 0.35f);
        };
    };
    const Plain ladderFirst { 1, FilterModel::ladder, FilterModel::clean, FilterMode::lowPass, true };
    const Plain ladderSecond { 1, FilterModel::clean, FilterModel::ladder, FilterMode::highPass, true };
    const Plain ladderParallel { 2, FilterModel::ladder, FilterModel::ota12, FilterMode::bandPass, false };
    const Plain ladderBoth { 1, FilterModel::ladder, FilterModel::ladder, FilterMode::lowPass, false };
    const Plain otaFirst { 1, FilterModel::ota12, FilterModel::clean, FilterMode::notch, false };
    const Plain otaBoth { 3, FilterModel::ota12, FilterModel::ota12, FilterMode::lowPass, false };
    const Plain otaAlone { 0, FilterModel::ota12, FilterModel::clean, FilterMode::highPass, false };
    const RecordedAtRate cases[] = {
        { { "mono ladder 24 dB first", mono(ladderFirst, 1), 3, false, false, false, false }, 48000.0, 0x598c5c8bb6f08dcdull },
        { { "mono ladder high-pass second, odd blocks", mono(ladderSecond, 1), 3, true, false, false, false }, 44100.0,
          0xa2ca45f6fa07f0cdull },
        { { "legato ladder band-pass beside OTA 12", mono(ladderParallel, 2), 4, false, false, false, false }, 96000.0,
          0x1a84c073fb459649ull },
        { { "mono ladders both, eco", atQuality(mono(ladderBoth, 1), 0), 2, true, false, false, false }, 48000.0,
          0xf0c763e669a1ce19ull },
        { { "mono ladder high, hostile knob values", atQuality(mono(ladderFirst, 1), 2), 3, false, false, false, false,
            false, hostileCutoffKnob }, 44100.0, 0xa2b6cbefbe146bf1ull },
        { { "mono OTA 12 notch first, driven at the top", drivenAtTheTop(mono(otaFirst, 1)), 3, true, false, false,
            false }, 48000.0, 0xfa938a8f6e75d6e1ull },
        { { "legato OTA 12 both", mono(otaBoth, 2), 4, false, false, false, false }, 44100.0, 0xecf92ef55492b271ull },
        { { "mono OTA 12 high-pass alone, automated cutoff", mono(otaAlone, 1), 3, true, false, false, false, false,
            automatedCutoff }, 96000.0, 0x63a9f401939b7c15ull },
    };
    expectRecordedBitsAtEachRate(cases);
}


// The default sound's clean filters 1 into 2 with the tanh drive on both, in
// chords whose voices run four sections in lockstep: drives in the series
// range, in the exponential range and at the clamp (a root dividing one
// filter's drive or both), every unrolled mode, a loud oscillator, key
// tracking, odd blocks, three rates. The bits recorded from the SSE runs,
// the same with the pairing off, sample by sample and with the drives'
// eight-lane run (AVX2) on and off.
TEST(EngineOutputChecksum, TanhDrivenSerialFiltersRenderTheRecordedBits)
{
    using tembra::FilterMode;
    const auto serial = [](float drive1, float drive2, FilterMode mode1, FilterMode mode2) {
        return [=](SynthParameters& p) {
            auto& q = p.filterPair12;
            q.routing = 1;
            q.drive = drive1;
            q.driveB = drive2;
            q.mode = mode1;
            q.modeB = mode2;
            q.resonance = 0.55f;
            q.keyTracking = 0.4f;
        };
    };
    const auto loud = [](auto setup) {
        return [setup](SynthParameters& p) {
            setup(p);
            p.oscillatorBasics[0].gain = 4.0f;
            p.filterPair12.resonanceB = 0.9f;
        };
    };
    const RecordedAtRate cases[] = {
        { { "chord8 default drives", serial(1.0f, 1.0f, FilterMode::lowPass, FilterMode::lowPass), 8, false, false,
            false, false }, 48000.0, 0xa65e2a7803a8d2a1ull },
        { { "chord6 filter 1 driven, odd blocks", serial(6.0f, 1.0f, FilterMode::lowPass, FilterMode::highPass), 6,
            true, false, false, false }, 44100.0, 0x26655a2695d5f7e9ull },
        { { "chord8 both driven, band-pass into notch", serial(2.5f, 12.0f, FilterMode::bandPass, FilterMode::notch),
            8, false, false, false, false }, 96000.0, 0x2f3b0d67955746d5ull },
        { { "chord7 filter 2 driven, peak", serial(1.0f, 3.0f, FilterMode::peak, FilterMode::lowPass), 7, true, false,
            false, false }, 48000.0, 0x2ce986cde0dfdeadull },
        { { "chord8 loud, drives at the clamp", loud(serial(40.0f, 32.0f, FilterMode::lowPass, FilterMode::lowPass)),
            8, false, false, false, true }, 44100.0, 0xe42c2c3fe82c74f5ull },
    };
    const double kept = renderRate;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scenario.name);
        std::uint64_t decimated = 0, pairedFilters = 0, aloneFilters = 0;
        const PairingRun paired { true, &decimated, true, &pairedFilters };
        const PairingRun single { true, &decimated, false, &aloneFilters };
        const std::uint64_t h = renderPairedAsAloneAndPerSample(c.scenario, c.rate, paired, single);
        EXPECT_EQ(h, c.expected) << std::hex << "got 0x" << h;
        EXPECT_GT(pairedFilters, 20u);
        // The same bits with the drives' eight-lane run off.
        tembra::tanhQuadLanes::allow(false);
        renderRate = c.rate;
        EXPECT_EQ(renderScenario(c.scenario, false, 40, nullptr, &paired), c.expected);
        renderRate = kept;
        tembra::tanhQuadLanes::allow(true);
    }
}

// "Comb" pairs on the saturated loop (no loop tone, no feed-forward) in
// chords: delays under four samples and above, every mode, a moving
// resonance and cutoff, three rates, ECO and HIGH, hostile knob values. The
// bits recorded from the comb's scalar steps, the same with the pairing off
// and sample by sample.
TEST(EngineOutputChecksum, SaturatedCombsRenderTheRecordedBits)
{
    using tembra::FilterMode;
    const auto comb = [](FilterMode mode, float hz, int routing) {
        return [mode, hz, routing](SynthParameters& p) {
            auto& q = p.filterPair12;
            q.routing = routing;
            q.model = tembra::FilterModel::comb;
            q.mode = mode;
            q.cutoffHz = hz;
            q.resonance = 0.85f;
            q.drive = 2.0f;
            q.keyTracking = 0.5f;
            p.lfos[0].rateHz = 3.0f;
            enableRoute(p, 0, tembra::ModSource::lfo1, tembra::ModDestination::filter1Cutoff, 0.3f);
            p.lfos[1].rateHz = 6.0f;
            enableRoute(p, 1, tembra::ModSource::lfo2, tembra::ModDestination::filter1Resonance, 0.2f);
        };
    };
    const RecordedAtRate cases[] = {
        { { "chord8 comb low-pass", comb(FilterMode::lowPass, 220.0f, 1), 8, false, false, false, false }, 48000.0,
          0x3be0d942c54ff4b1ull },
        { { "chord5 comb positive, odd blocks", comb(FilterMode::combPositive, 900.0f, 1), 5, true, false, false,
            false }, 44100.0, 0xb24a4ffbd79681d9ull },
        { { "chord6 comb negative, eco", atQuality(comb(FilterMode::combNegative, 3000.0f, 0), 0), 6, false, false,
            false, false }, 96000.0, 0xf44c1d69bb4072c1ull },
        { { "chord4 comb high-pass, short delays", comb(FilterMode::highPass, 15000.0f, 1), 4, true, false, false,
            false }, 48000.0, 0x11e538cd72f90269ull },
        { { "chord3 comb band-pass high, hostile knob values", atQuality(comb(FilterMode::bandPass, 600.0f, 2), 2), 3,
            false, false, false, false, false, hostileCutoffKnob }, 44100.0, 0xe2817f1e4fdac0e5ull },
        { { "mono comb at the top", drivenAtTheTop(comb(FilterMode::lowPass, 400.0f, 1)), 1, true, false, false,
            false }, 48000.0, 0x86ee198685ce0575ull },
    };
    expectRecordedBitsAtEachRate(cases);
}

} // namespace

// OTA cascades ("Palisade", "Contour", "Compass" Focused 24) first in series
// under an LFO on the cutoff: the bits recorded from the voices' pairs run
// one control block at a time, the same with the filter pairing off and
// sample by sample. Notes starting apart and ending mid-block, odd blocks,
// key tracking, a moving resonance, a lone note, three rates, ECO and HIGH,
// the input stages' options, driven at the top with hostile knob values.
TEST(EngineOutputChecksum, OtaCascadesFirstInSeriesRenderTheRecordedBits)
{
    using tembra::FilterModel;
    const auto ota = [](FilterModel model, tembra::FilterCircuitParameters circuit) {
        return [model, circuit](SynthParameters& p) {
            p.filterPair12.routing = 1;
            p.filterPair12.model = model;
            p.filterPair12.circuit = circuit;
            p.filterPair12.cutoffHz = 1000.0f;
            p.filterPair12.resonance = 0.8f;
            p.lfos[0].rateHz = 4.0f;
            enableRoute(p, 0, tembra::ModSource::lfo1, tembra::ModDestination::filter1Cutoff, 0.4f);
        };
    };
    const auto palisade = ota(FilterModel::palisade, { 0.4f, 0.3f, 0, 1 });
    const auto bassLift = ota(FilterModel::palisade, { 0.7f, 0.6f, 0, 0 });
    const auto lowCut = ota(FilterModel::palisade, { 0.2f, 0.1f, 0, 3 });
    const auto contour = ota(FilterModel::contour, { 0.65f, 0.5f, 0, 1 });
    const auto compass = ota(FilterModel::compass, { 0.3f, 0.45f, 2, 1 });
    const auto keyTracked = [](auto setup) {
        return [setup](SynthParameters& p) {
            setup(p);
            p.filterPair12.keyTracking = 0.8f;
            enableRoute(p, 1, tembra::ModSource::env2, tembra::ModDestination::filter1Cutoff, -0.3f);
        };
    };
    const auto resonanceMoves = [](auto setup) {
        return [setup](SynthParameters& p) {
            setup(p);
            p.lfos[1].rateHz = 7.0f;
            enableRoute(p, 1, tembra::ModSource::lfo2, tembra::ModDestination::filter1Resonance, 0.3f);
        };
    };
    const auto compassAtTheTop = [compass](SynthParameters& p) {
        drivenAtTheTop(compass)(p);
        p.filterPair12.circuit.duoRevision = 2;
    };
    const RecordedAtRate cases[] = {
        { { "chord8 palisade", palisade, 8, false, false, false, false }, 48000.0, 0x57eaaf84fbb20b69ull },
        { { "chord5 palisade bass lift, odd blocks", bassLift, 5, true, false, false, false }, 44100.0, 0xcd859c921789072dull },
        { { "chord6 palisade low cut, key tracked", keyTracked(lowCut), 6, false, false, false, true }, 96000.0,
          0x84080cb613e304e9ull },
        { { "chord7 contour, odd blocks", contour, 7, true, false, false, false }, 48000.0, 0x252e14ffbe35f4adull },
        { { "chord4 contour, moving resonance", resonanceMoves(contour), 4, false, false, false, false }, 48000.0,
          0x67e2ae9902a3cf3dull },
        { { "chord8 compass focused", compass, 8, true, false, false, true }, 44100.0, 0xc6b080ec551f08adull },
        { { "chord4 compass focused eco", atQuality(compass, 0), 4, false, false, false, false }, 48000.0, 0xaf7d7c87bbcd14c9ull },
        { { "chord3 palisade high", atQuality(palisade, 2), 3, true, false, false, false }, 48000.0, 0x716e6e3e739bcdc9ull },
        { { "one note contour, odd blocks", contour, 1, true, false, false, false }, 48000.0, 0xea7fade22ceee25dull },
        { { "chord5 palisade eco, automated cutoff", atQuality(palisade, 0), 5, true, false, false, false, false,
            automatedCutoff },
          44100.0, 0x15a38b03ecccbba1ull },
        { { "chord5 contour at the top, hostile knob values", drivenAtTheTop(contour), 5, false, false, false, false,
            false, hostileCutoffKnob },
          48000.0, 0x3b163b042d2a595dull },
        { { "chord3 compass focused at the top", compassAtTheTop, 3, true, false, false, false }, 96000.0,
          0x6d3df376145a06a9ull },
    };
    expectRecordedBitsAtEachRate(cases);
}
