// Block rendering gives exactly what host sample by host sample rendering
// gives: the same notes and parameter changes rendered through renderBlock
// (in blocks of several sizes) and through processSample are identical, bit
// for bit, at every quality, for settled voices (which take the block path)
// and for voices the block path hands back to the per-sample chain.
#include "engine/voice/VoiceRenderingHelpers.h"
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/ModulationRoute.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
using namespace tembra;

// Routes like a sound's performance controls: the wheel on both cutoffs,
// filter 1's drive and the amp level, macros (with ranges from
// `rangeStart`) on ring and OSC 1's level and pan, all smoothed over 12 ms.
void performanceRoutes(SynthVoiceParameters& p, float rangeStart)
{
    // Each pair is a source and a destination number. The pairs fill slots 0 to 5 in this order,
    // so a test that adds a route of its own to these has to start at slot 6.
    const std::pair<ModSource, int> routes[] = { { ModSource::modWheel, 36 }, { ModSource::modWheel, 38 },
                                                 { ModSource::modWheel, 33 }, { ModSource::macro8, 14 },
                                                 { ModSource::macro5, 9 },    { ModSource::macro4, 7 } };
    int slot = 0;
    for (const auto& [source, destination] : routes)
    {
        auto& r = p.modulationSlots[static_cast<std::size_t>(slot++)];
        // slot has already been advanced here, so the first route sees 1 and gets 0.6, the second
        // sees 2 and gets -0.7, and so on in turn. Reordering the table therefore changes the sign
        // of the routes.
        r = test::route(source, static_cast<ModDestination>(destination), slot % 2 == 0 ? -0.7f : 0.6f);
        r.smoothingSeconds = 0.012f;
        // The wheel routes carry no range and add nothing at 0. A macro at 0 lands on rangeStart:
        // with 0 it rests, with 0.3 it already moves its destination before anyone touches the
        // macro.
        if (source != ModSource::modWheel)
        {
            r.rangeEnabled = true;
            r.rangeMinimum = rangeStart;
            r.rangeMaximum = 0.6f;
        }
    }
    p.oscillatorEnabled[2] = 1; // the ring's second input
}

// OSC 2 on at a level (and a transposition), heard beside OSC 1.
void soundingOsc2(SynthVoiceParameters& p, float gain, float semitones = 0.0f)
{
    // oscillatorBasics starts at OSC 2, while oscillatorEnabled starts at OSC 1: the same
    // oscillator has index 0 in one and 1 in the other. OSC 1 keeps its level in oscillatorGain.
    p.oscillatorEnabled[1] = 1;
    p.oscillatorBasics[0].gain = gain;
    p.oscillatorBasics[0].coarseSemitones = semitones;
}

// `edit` shapes the record before the voice is made; `change` is applied by render() to that same
// record while the note sounds, so it only needs to set what differs.
struct Patch
{
    const char* name;
    std::function<void(SynthVoiceParameters&)> edit;
    // The change made a fifth into the note (default: the filter 1 cutoff).
    std::function<void(SynthVoiceParameters&)> change = [](SynthVoiceParameters& p) { p.filterPair12.cutoffHz = 900.0f; };
};

// The table feeds two tests. The comparison with host-sample rendering plays each entry 15 times,
// once sample by sample and with four block sizes at three qualities, and the repeated-record test
// plays it 4 times without its `change`. A new entry must sound louder than an RMS of 1.0e-3 on
// the left, or the first test fails.
const Patch patches[] = {
    { "default record", [](SynthVoiceParameters&) {} },
    // The synthesised engines on OSC 1, three unison copies: the block path
    // renders them like the wavetable (the stereo renderers of engine 13 with
    // their side channel).
    { "FM operators", [](SynthVoiceParameters& p) {
          p.oscillatorSources[0].engine = 4;
          p.fm4.index = 0.4f;
          p.unisonVoices = 3;
      } },
    { "Voltage", [](SynthVoiceParameters& p) {
          p.oscillatorSources[0].engine = 5;
          p.oscillatorSources[0].detail1 = 0.4f;
          p.unisonVoices = 3;
      } },
    { "Crosswind with sync", [](SynthVoiceParameters& p) {
          p.oscillatorSources[0].engine = 9;
          p.oscillatorSources[0].detail1 = 0.7f;
          p.oscillatorSources[0].detail3 = 1.0f;
          p.unisonVoices = 3;
      } },
    { "Ember accent and Prism", [](SynthVoiceParameters& p) {
          p.oscillatorSources[0].engine = 8;
          p.oscillatorSources[0].detail2 = 1.0f;
          p.oscillatorSources[1].engine = 11;
          p.oscillatorSources[1].detail3 = 0.5f;
          p.oscillatorEnabled[1] = 1;
      } },
    { "Overtone bank", [](SynthVoiceParameters& p) {
          p.oscillatorSources[0].engine = 13;
          p.oscillatorSources[0].detail2 = 0.2f;
          p.unisonVoices = 3;
      } },
    { "wave circuit and Spectrum table core", [](SynthVoiceParameters& p) {
          p.oscillatorSources[0].waveCircuitEnabled = true;
          p.oscillatorSources[0].waveCircuit[1] = 2.0f;
          p.oscillatorSources[1].synthesisCore = 2;
          p.oscillatorSources[1].waveCircuit[2] = 0.3f;
          p.oscillatorEnabled[1] = 1;
      } },
    { "struck body and partial structure (stereo)", [](SynthVoiceParameters& p) {
          p.oscillatorSources[0].engine = 13;
          p.oscillatorSources[0].synthesisCore = 2;
          p.oscillatorSources[0].zadedModal = true;
          p.oscillatorSources[0].detail3 = 0.5f;
          p.oscillatorSources[1].engine = 13;
          p.oscillatorSources[1].partialStructureEnabled = true;
          p.oscillatorEnabled[1] = 1;
      } },
    { "eight unison copies, two filters", [](SynthVoiceParameters& p) {
          p.unisonVoices = 8;
          p.detuneCents = 20.0f;
          // The first four entries route the oscillators, the last two the sub and the noise.
          p.filterRoute = { 0, 1, 2, 1, 2, 2 };
          p.filterPair12.resonance = 0.4f;
          p.filterPair12.cutoffHz = 2000.0f;
          // OSC 1's level stands apart from those of OSC 2 to 4, so an equal level takes both this
          // line and the loop.
          p.oscillatorGain = 0.5f;
          for (auto& b : p.oscillatorBasics)
              b.gain = 0.5f;
      } },
    { "own unison counts panned after unison, both filters", [](SynthVoiceParameters& p) {
          p.independentUnison = true;
          p.postUnisonPan = true;
          p.unisonVoices = 3;
          p.detuneCents = 12.0f;
          p.pan = -0.6f;
          p.oscillatorEnabled[1] = 1;
          p.oscillatorBasics[0].pan = 0.45f;
          p.oscillatorBasics[0].gain = 0.6f;
          p.filterRoute = { 2, 3, 0, 0, 2, 2 };
      } },
    // Lone copies of a settled table go from the read straight into the
    // router sums; a slot of several copies, or OSC 1 and 2 as rows under
    // FM (from midway), keeps its bus, in slot order.
    { "four oscillators on every route, one slot of three copies, panned after unison, FM midway", [](SynthVoiceParameters& p) {
          // Bits 0, 1 and 3 are set, so OSC 1, 2 and 4 take 1, 3 and 1 copies from the list on the
          // next line.
          p.ownUnisonMask = 0b1011; // OSC 3 takes the shared count
          p.oscillatorUnisonVoices = { 1, 3, 1, 1 };
          p.detuneCents = 9.0f;
          p.postUnisonPan = true;
          p.oscillatorPostUnisonPan = { true, true, false, true };
          p.pan = 0.25f;
          const float pans[] = { 0.3f, -0.7f, 0.8f }, gains[] = { 0.5f, 0.4f, 0.6f };
          // k + 1 is the oscillator's index in the enabled list and k its index among the basics,
          // so the arrays above hold the values of OSC 2, 3 and 4.
          for (std::size_t k = 0; k < 3; ++k)
          {
              p.oscillatorEnabled[k + 1] = 1;
              p.oscillatorBasics[k].pan = pans[k];
              p.oscillatorBasics[k].gain = gains[k];
          }
          p.filterRoute = { 3, 2, 1, 0, 2, 2 };
      },
      [](SynthVoiceParameters& p) {
          p.filterRoute = { 2, 0, 1, 1, 2, 2 }; // three sources in filter 2's sums
          p.fmAmount = 0.3f;
      } },
    { "noise on", [](SynthVoiceParameters& p) {
          p.noiseEnabled = 1;
          p.noiseType = 1;
          p.noiseToneMode = 1;
      } },
    { "sub and noise sounding", [](SynthVoiceParameters& p) {
          p.subEnabled = 1;
          p.subGain = 0.8f;
          p.subOutputGain = 0.7f;
          p.subPolarity = true;
          p.subWaveform = 1;
          p.noiseEnabled = 1;
          p.noiseGain = 0.3f;
          p.filterRoute = { 0, 0, 0, 0, 3, 2 };
      } },
    { "sub fading in midway", [](SynthVoiceParameters& p) { p.subEnabled = 1; },
      [](SynthVoiceParameters& p) { p.subGain = 0.5f; } },
    { "serial filters", [](SynthVoiceParameters& p) {
          p.filterPair12.routing = 1;
          p.filterRoute = { 2, 2, 2, 2, 2, 2 };
      } },
    { "strict serial, filter 2 first, half wet", [](SynthVoiceParameters& p) {
          p.filterPair12.routing = 2;
          p.filterPair12.strictSerial = true;
          p.filterPair12.mixB = 0.5f;
          p.filterPair12.resonanceB = 0.7f;
          p.filterRoute = { 0, 2, 1, 3, 0, 1 };
      } },
    { "router mode change midway (5 ms fade)", [](SynthVoiceParameters& p) { p.filterRoute = { 2, 2, 2, 2, 2, 2 }; },
      [](SynthVoiceParameters& p) {
          p.filterPair12.routing = 2;
          p.filterPair12.stereoSpread = 0.6f;
      } },
    { "circuit filter (half-band decimation)", [](SynthVoiceParameters& p) {
          p.filterPair12.model = static_cast<FilterModel>(8);
          p.filterPair12.resonance = 0.6f;
      } },
    { "very short release (note ends inside a block)", [](SynthVoiceParameters& p) {
          p.ampEnvelope.attackSeconds = 0.0f;
          // 0.0013 s is about 62 samples at 48 kHz. Events start a new block, so the end falls
          // inside the first block of 64 or 256 after the release, and about the ninth block of 7.
          p.ampEnvelope.releaseSeconds = 0.0013f;
      } },
    { "sound DNA motion wobbling the wave positions", [](SynthVoiceParameters& p) {
          p.homePerformance.soundDnaMotion = 0.7f;
          p.wavetablePosition = 0.4f;
      } },
    // The output level glides over 10 ms after a change.
    { "the output level changed while sounding", [](SynthVoiceParameters& p) { p.ampOutputDb = 4.0f; },
      [](SynthVoiceParameters& p) { p.ampOutputDb = -7.0f; } },
    { "the output level raised, two copies under FM, an LFO on OSC 1's position", [](SynthVoiceParameters& p) {
          p.fmAmount = 0.3f;
          soundingOsc2(p, 0.6f, 12.0f);
          p.unisonVoices = 2;
          p.detuneCents = 8.0f;
          test::movingGenerators(p);
          p.modulationSlots[0] = test::route(ModSource::lfo1, static_cast<ModDestination>(1), 0.5f);
      },
      [](SynthVoiceParameters& p) { p.ampOutputDb = 9.0f; } },
    // The motion amount glides over 30 ms after a change (the motion phase
    // steps with it, sample by sample).
    { "sound DNA motion turned down while sounding", [](SynthVoiceParameters& p) {
          // The 30 ms glide to 0.15 takes 1440 samples, so it begins at 4000 and is over well
          // before the second note at 8000.
          p.homePerformance.soundDnaMotion = 0.7f;
          p.wavetablePosition = 0.4f;
      },
      [](SynthVoiceParameters& p) { p.homePerformance.soundDnaMotion = 0.15f; } },
    { "sound DNA motion turned up from 0, three copies, an LFO on OSC 1's position", [](SynthVoiceParameters& p) {
          p.wavetablePosition = 0.3f;
          p.unisonVoices = 3;
          p.detuneCents = 14.0f;
          test::movingGenerators(p);
          p.modulationSlots[0] = test::route(ModSource::lfo1, static_cast<ModDestination>(1), 0.4f);
      },
      [](SynthVoiceParameters& p) { p.homePerformance.soundDnaMotion = 1.0f; } },
    { "released inside the envelope delay", [](SynthVoiceParameters& p) {
          // 0.1 s is 4800 samples. The second note starts at 8000 and the release comes at 12000,
          // after 4000 of them, so the note is let go before its delay has passed.
          p.ampEnvelope.delaySeconds = 0.1f;
          p.ampEnvelope.releaseSeconds = 0.02f;
      } },
    // Smoothed routes from the wheel and the macros to what is read per
    // sample, resting at 0: the block path counts them as none.
    { "wheel and macro routes at rest", [](SynthVoiceParameters& p) { performanceRoutes(p, 0.0f); } },
    // One macro range starts above 0: that route is heard from the start.
    { "a macro range above 0 at rest", [](SynthVoiceParameters& p) { performanceRoutes(p, 0.3f); } },
    // Released with the routes at rest: the note ends inside a stretch.
    { "routes at rest, very short release (note ends inside a block)", [](SynthVoiceParameters& p) {
          performanceRoutes(p, 0.0f);
          p.ampEnvelope.releaseSeconds = 0.0013f;
      } },
    { "routes at rest, 70 ms release", [](SynthVoiceParameters& p) {
          performanceRoutes(p, 0.0f);
          // 0.07 s is 3360 samples, which cover many whole blocks of 256 and still end before the
          // 20000 samples are out.
          p.ampEnvelope.releaseSeconds = 0.07f;
      } },
    // Routes to what only the control block reads.
    { "ENV 1 and ENV 2 on the cutoffs, LFO 2 on the pitch and pan", [](SynthVoiceParameters& p) {
          p.modulationSlots[0].source = ModSource::env1;
          p.modulationSlots[0].destination = static_cast<ModDestination>(3);
          p.modulationSlots[0].amount = 0.6f;
          p.modulationSlots[1].source = ModSource::env2;
          p.modulationSlots[1].destination = static_cast<ModDestination>(11);
          p.modulationSlots[1].amount = -0.4f;
          p.modulationSlots[2].source = ModSource::lfo2;
          p.modulationSlots[2].destination = static_cast<ModDestination>(5);
          p.modulationSlots[2].amount = 0.05f;
          p.modulationSlots[3].source = ModSource::lfo2;
          p.modulationSlots[3].destination = static_cast<ModDestination>(7);
          p.modulationSlots[3].amount = 0.5f;
          // Velocity stays constant within a note, but render() plays 0.8 and then 0.6, so this
          // route takes a new value at the second note.
          p.modulationSlots[4].source = ModSource::velocity;
          p.modulationSlots[4].destination = static_cast<ModDestination>(4);
          p.modulationSlots[4].amount = 0.3f;
          p.unisonVoices = 3;
      } },
    { "ENV 2 on the filter 1 cutoff, LFO 1 on both resonances (filter routes only)", [](SynthVoiceParameters& p) {
          p.modulationSlots[0].source = ModSource::env2;
          p.modulationSlots[0].destination = static_cast<ModDestination>(3);
          p.modulationSlots[0].amount = 0.7f;
          p.modulationSlots[1].source = ModSource::lfo1;
          p.modulationSlots[1].destination = static_cast<ModDestination>(37);
          p.modulationSlots[1].amount = 0.3f;
          p.envelopes[0].adsr.decaySeconds = 0.05f;
      } },
    // Voices the block path leaves to the per-sample chain.
    { "route with smoothing", [](SynthVoiceParameters& p) {
          p.modulationSlots[0].source = ModSource::lfo1;
          p.modulationSlots[0].destination = static_cast<ModDestination>(3);
          p.modulationSlots[0].amount = 0.5f;
          p.modulationSlots[0].smoothingSeconds = 0.01f;
      } },
    { "route to an oscillator level", [](SynthVoiceParameters& p) {
          p.modulationSlots[0].source = ModSource::lfo1;
          p.modulationSlots[0].destination = static_cast<ModDestination>(9);
          p.modulationSlots[0].amount = 0.5f;
      } },
    { "per-voice route", [](SynthVoiceParameters& p) {
          p.modulationSlots[0].source = ModSource::lfo1;
          p.modulationSlots[0].destination = ModDestination::bothFilterCutoff;
          p.modulationSlots[0].amount = 0.5f;
      } },
    { "filters 3/4 after the router", [](SynthVoiceParameters& p) { p.filter34Input = 1; } },
    { "routing graph", [](SynthVoiceParameters& p) { p.audioGraphEnabled = true; } },
    // Voices that become settled midway: the LFO settings the routes left behind return to rest.
    { "LFO rate, phase and envelope time routes removed midway",
      [](SynthVoiceParameters& p) {
          p.modulationSlots[0].source = ModSource::env2;
          p.modulationSlots[0].destination = ModDestination::lfo1Rate;
          p.modulationSlots[0].amount = 0.8f;
          p.modulationSlots[1].source = ModSource::velocity;
          p.modulationSlots[1].destination = ModDestination::lfo1Phase;
          p.modulationSlots[1].amount = 0.5f;
          p.modulationSlots[2].source = ModSource::velocity;
          p.modulationSlots[2].destination = static_cast<ModDestination>(66); // ENV 1 decay time
          p.modulationSlots[2].amount = 0.5f;
      },
      [](SynthVoiceParameters& p) {
          // Every slot is cleared, not just the three in use, so from here on no route is left to
          // keep the voice off the block path.
          for (auto& slot : p.modulationSlots)
              slot = ModulationSlot {};
      } },
    { "FM from a sounding OSC 2", [](SynthVoiceParameters& p) {
          p.fmAmount = 0.4f;
          soundingOsc2(p, 0.7f);
      } },
    { "FM with own unison counts, five copies of OSC 1 and two of OSC 2", [](SynthVoiceParameters& p) {
          p.fmAmount = 0.6f;
          soundingOsc2(p, 0.8f);
          p.independentUnison = true;
          // With 5 copies against 2, copies 3 to 5 of OSC 1 have no OSC 2 copy of the same number
          // to be modulated by, so this covers the pairing of unequal counts.
          p.oscillatorUnisonVoices = { 5, 2, 1, 1 };
          p.detuneCents = 15.0f;
      } },
    { "FM from a silent OSC 2, OSC 1 on a classic engine", [](SynthVoiceParameters& p) {
          p.fmAmount = 0.3f;
          p.oscillatorSources[0].engine = 1;
          p.unisonVoices = 2;
      } },
    { "ring of OSC 1 and 2", [](SynthVoiceParameters& p) {
          p.ringAmount = 0.5f;
          soundingOsc2(p, 0.7f);
      } },
    { "ring and FM, own unison counts (three copies of OSC 1, two of OSC 2), split routing", [](SynthVoiceParameters& p) {
          p.ringAmount = 0.8f;
          p.fmAmount = 0.3f;
          soundingOsc2(p, 0.6f);
          p.independentUnison = true;
          p.oscillatorUnisonVoices = { 3, 2, 1, 1 };
          p.detuneCents = 10.0f;
          p.filterPair12.routing = 3;
      } },
    { "ring with a classic OSC 1 under a silent OSC 2, four copies", [](SynthVoiceParameters& p) {
          p.ringAmount = 0.6f;
          p.oscillatorSources[0].engine = 1;
          p.unisonVoices = 4;
          p.filterRoute = { 0, 1, 2, 1, 2, 2 };
      } },
    { "hard sync of a sounding OSC 2 to OSC 1, three copies", [](SynthVoiceParameters& p) {
          p.syncMode = 1;
          soundingOsc2(p, 0.8f, 7.0f);
          p.unisonVoices = 3;
          p.detuneCents = 15.0f;
      } },
    { "hard sync with FM and ring, own unison counts (two copies of OSC 1, four of OSC 2)", [](SynthVoiceParameters& p) {
          p.syncMode = 1;
          p.fmAmount = 0.3f;
          p.ringAmount = 0.4f;
          soundingOsc2(p, 0.7f, 5.0f);
          p.independentUnison = true;
          // Here the synced oscillator has more copies than the one that resets it, 4 against 2,
          // the reverse of the ring and FM entry with 3 against 2.
          p.oscillatorUnisonVoices = { 2, 4, 1, 1 };
      } },
    // A silent OSC 2 is reset all the same (its phase is compared at the end).
    { "hard sync of a sounding OSC 2 that falls silent midway", [](SynthVoiceParameters& p) {
          p.syncMode = 1;
          soundingOsc2(p, 0.7f, 5.0f);
      },
      [](SynthVoiceParameters& p) { p.oscillatorEnabled[1] = 0; } },
    // Reset all the same: its phase shows once it sounds.
    { "hard sync of OSC 2, silent until midway", [](SynthVoiceParameters& p) {
          p.syncMode = 1;
          p.unisonVoices = 2;
          // The change passes 4 semitones again, so OSC 2 does not jump in pitch when it begins to
          // sound, and the phase it kept while silent is what is heard.
          p.oscillatorBasics[0].coarseSemitones = 4.0f;
      },
      [](SynthVoiceParameters& p) { soundingOsc2(p, 0.7f, 4.0f); } },
    { "ring switched on midway", [](SynthVoiceParameters& p) {
          soundingOsc2(p, 0.7f);
          p.unisonVoices = 2;
      },
      [](SynthVoiceParameters& p) { p.ringAmount = 0.7f; } },
    { "hard sync switched on midway", [](SynthVoiceParameters& p) {
          soundingOsc2(p, 0.7f, 3.0f);
      },
      [](SynthVoiceParameters& p) { p.syncMode = 1; } },
    { "vector sculpt", [](SynthVoiceParameters& p) {
          p.vectorSculptMode = 2;
          p.vectorSculptAmount = 0.8f;
          p.vectorX = 0.2f;
          p.vectorY = 0.7f;
      } },
    { "vector sculpt over four sources (classic, Voltage, FM operators), three copies, FM and ring", [](SynthVoiceParameters& p) {
          p.vectorSculptMode = 3;
          p.vectorSculptAmount = 0.9f;
          p.vectorX = 0.4f;
          p.vectorY = 0.3f;
          p.unisonVoices = 3;
          p.detuneCents = 12.0f;
          p.oscillatorEnabled = { 1, 1, 1, 1 };
          p.oscillatorSources[1].engine = 1;
          p.oscillatorSources[2].engine = 5;
          p.oscillatorSources[2].detail1 = 0.4f;
          p.oscillatorSources[3].engine = 4;
          p.fm4.index = 0.4f;
          for (auto& b : p.oscillatorBasics)
              b.gain = 0.6f;
          p.fmAmount = 0.2f;
          p.ringAmount = 0.3f;
      } },
    { "vector sculpt with hard sync, moved midway", [](SynthVoiceParameters& p) {
          p.vectorSculptMode = 4;
          p.vectorSculptAmount = 0.5f;
          p.syncMode = 1;
          soundingOsc2(p, 0.7f, 7.0f);
      },
      [](SynthVoiceParameters& p) {
          // The amount stays at 0.5 and Y as it was; only the mode and X move, and sync keeps
          // running across the change.
          p.vectorSculptMode = 1;
          p.vectorX = 0.8f;
      } },
    { "FM from OSC 2 on Voltage into OSC 1 on the FM operators, two copies", [](SynthVoiceParameters& p) {
          p.fmAmount = 0.5f;
          soundingOsc2(p, 0.7f, 7.0f);
          p.oscillatorSources[0].engine = 4;
          p.oscillatorSources[1].engine = 5;
          p.fm4.index = 0.4f;
          p.unisonVoices = 2;
          p.detuneCents = 10.0f;
      } },
    { "ring of OSC 1 on Reed and OSC 2 on the FM operators", [](SynthVoiceParameters& p) {
          p.ringAmount = 0.7f;
          soundingOsc2(p, 0.6f, 5.0f);
          p.oscillatorSources[0].engine = 7;
          p.oscillatorSources[1].engine = 4;
      } },
    { "hard sync of OSC 2 on Ember to OSC 1 on Prism, FM and ring, three copies", [](SynthVoiceParameters& p) {
          p.syncMode = 1;
          p.fmAmount = 0.2f;
          p.ringAmount = 0.3f;
          soundingOsc2(p, 0.7f, 7.0f);
          p.oscillatorSources[0].engine = 11;
          p.oscillatorSources[1].engine = 8;
          p.unisonVoices = 3;
          p.detuneCents = 12.0f;
      } },
    { "FM from a silent OSC 2 on the FM operators into OSC 1 on Zaded, switched to a mono Overtone midway",
      [](SynthVoiceParameters& p) {
          p.fmAmount = 0.4f;
          p.oscillatorSources[0].engine = 12;
          p.oscillatorSources[1].engine = 4;
      },
      [](SynthVoiceParameters& p) { p.oscillatorSources[0].engine = 13; } },
    { "an FM bank depth with no source, OSC 1 on the FM operators", [](SynthVoiceParameters& p) {
          p.oscillatorSources[0].engine = 4;
          p.fm4.index = 0.4f;
          // Source 0 is no source, so the depth of -0.6 has nothing to scale until the change
          // selects source 1, LFO 1, and sets that LFO's scope to per voice.
          p.fm4.modSource = 0;
          p.fm4.modDepth = -0.6f;
      },
      [](SynthVoiceParameters& p) {
          p.fm4.modSource = 1;
          p.lfos[0].scope = 1;
      } },
    { "OSC 1 on the FM operators, its bank modulated by a per-voice LFO 1", [](SynthVoiceParameters& p) {
          p.oscillatorSources[0].engine = 4;
          p.fm4.index = 0.3f;
          p.fm4.modSource = 1;
          p.fm4.modDepth = 0.5f;
          p.lfos[0].scope = 1;
          // At 6 Hz one turn takes 8000 samples, so the 20000 samples rendered are long enough for
          // more than two turns.
          p.lfos[0].rateHz = 6.0f;
      } },
    { "FM switched on midway", [](SynthVoiceParameters& p) {
          soundingOsc2(p, 0.7f);
      },
      [](SynthVoiceParameters& p) { p.fmAmount = 0.5f; } },
};

// Besides the audio this holds the state the voice is left in. A clock or envelope that has
// drifted may not be heard in the samples rendered, but it would shift what comes after, so the
// test compares it too.
struct Rendered
{
    std::vector<float> left, right;
    bool active = false;
    int note = 0;
    VoiceModulationFrame frame {};   // the last sample's modulation
    ModulationSources sources {};
    std::vector<double> generators;  // LFO and MSEG phases, ENV 2..8 levels
    std::array<float, Voice::oscillatorCount * Voice::maxUnisonVoices> phases {}; // every oscillator copy's
};

// A note, a cutoff change, a second note on the sounding voice and a release;
// blockSize 0 renders host sample by host sample.
Rendered render(const Patch& patch, const SynthVoiceParameters& start, QualityMode quality, int blockSize,
                const WavetableBank* bank1 = nullptr)
{
    // A copy, because the change edits it: the caller passes the same starting record to every
    // block size.
    SynthVoiceParameters p = start;
    auto voice = test::makeVoice(48000.0, quality, p);
    if (bank1 != nullptr)
    {
        // The bank enters through a second prepare(), and the record is handed over again after
        // it, before the note starts. The caller keeps ownership of the bank and must hold it
        // until render() returns.
        voice->prepare(48000.0, bank1, nullptr, nullptr, nullptr);
        voice->setParameters(p);
    }
    voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    constexpr int samples = 20000;
    // At 48 kHz these fall at 83, 167 and 250 ms; 8000 samples, another 167 ms, remain for the
    // release.
    constexpr int events[] = { 4000, 8000, 12000 };
    Rendered out;
    out.left.resize(samples);
    out.right.resize(samples);
    int i = 0;
    while (i < samples)
    {
        int n = blockSize == 0 ? 1 : std::min(blockSize, samples - i);
        // A block is cut short so that an event always opens a block. With blocks of 256 the loop
        // reaches 3840, sees that 4096 would pass 4000 and renders 160 samples instead. Without
        // the cut, the tests for i == events[...] below would be missed and the runs would no
        // longer play the same notes.
        for (int e : events)
            if (i < e && i + n > e)
                n = e - i;
        if (i == events[0])
        {
            patch.change(p);
            // The voice got its quality through makeVoice(), but setParameters() passes the whole
            // record, so the field is set to match it; otherwise the change could also switch the
            // quality.
            p.qualityMode = static_cast<std::int32_t>(quality);
            voice->setParameters(p);
        }
        if (i == events[1])
            voice->noteOn(64, 0.6f, 1, 2, -1.0, 0.0f, false, nullptr);
        if (i == events[2])
            voice->noteOff();
        // Both paths write to the same positions in the output. The single-sample path is the
        // reference, and n is 1 there, so the event cuts above have no effect on it.
        if (blockSize == 0)
            voice->processSample(out.left[static_cast<std::size_t>(i)], out.right[static_cast<std::size_t>(i)], false, false, 0u);
        else
            voice->renderBlock(out.left.data() + i, out.right.data() + i, n);
        i += n;
    }
    out.active = voice->isActive();
    out.note = voice->getMidiNote();
    out.frame = voice->getModulationFrame();
    out.sources = voice->getModulationSources();
    for (const auto& lfo : voice->getLfos())
        out.generators.push_back(lfo.getPhase());
    for (const auto& mseg : voice->getMsegs())
        out.generators.push_back(mseg.phase01());
    // Starts at 1, ENV 2: index 0 is ENV 1. The order in which phases and levels are pushed has to
    // stay the same for all renders, as the test compares the lists entry by entry.
    for (std::size_t e = 1; e < voice->getEnvelopes().size(); ++e)
        out.generators.push_back(voice->getEnvelopes()[e].getCurrentLevel());
    out.phases = voice->oscillatorPhases();
    return out;
}

} // namespace

TEST(VoiceBlockRendering, EqualsHostSampleRenderingBitForBit)
{
    for (const auto& patch : patches)
        for (QualityMode quality : { QualityMode::eco, QualityMode::normal, QualityMode::high })
        {
            SynthVoiceParameters p;
            patch.edit(p);
            const Rendered reference = render(patch, p, quality, 0);
            // Guards against an empty pass: two silent renders would agree at every sample.
            EXPECT_GT(test::rms(reference.left, 0, reference.left.size()), 1.0e-3) << patch.name;
            for (int blockSize : { 1, 7, 64, 256 })
            {
                SCOPED_TRACE(testing::Message() << patch.name << ", quality " << int(quality) << ", blocks of " << blockSize);
                const Rendered block = render(patch, p, quality, blockSize);
                // -1 means that no sample differs. The comparison is exact rather than within a
                // tolerance, so reordering float additions in the block path can be enough to fail
                // here.
                EXPECT_EQ(test::firstDifference(block.left, block.right, reference.left, reference.right), -1);
                EXPECT_EQ(block.active, reference.active);
                EXPECT_EQ(block.note, reference.note);
                // memcmp compares the stored bits, so it tells 0 from -0 and accepts equal NaNs,
                // unlike ==. It also covers any field later added to the frame.
                EXPECT_EQ(std::memcmp(&block.frame, &reference.frame, sizeof(block.frame)), 0) << "modulation frame";
                EXPECT_EQ(block.generators, reference.generators) << "generator states";
                EXPECT_EQ(block.phases, reference.phases) << "oscillator phases";
                // Up to the last field: the record's tail padding holds nothing.
                constexpr std::size_t sourceBytes = offsetof(ModulationSources, lfo2LorenzZ) + sizeof(float);
                // This size depends on lfo2LorenzZ being the last field. A field added after it
                // would not be compared until the offset, which two other tests repeat, names the
                // new one.
                EXPECT_EQ(std::memcmp(&block.sources, &reference.sources, sourceBytes), 0) << "modulation sources";
            }
        }
}

TEST(VoiceBlockRendering, FmRingSyncAndSculptStayOnTheBlockPath)
{
    // A held FM, ring, hard sync or vector sculpt chord note: after the
    // amount's ramp, the voice renders as lean stretches (their samples are checked against the
    // per-sample chain above).
    // OSC 1 and 2 on a classic engine, or on the FM operators, Voltage and
    // Reed (mono copies all the same).
    enum class Pair { fm, ring, sync, sculpt };
    // Each row gives the engines of OSC 1 and OSC 2. With four pairings and three qualities this
    // makes 36 voices.
    static constexpr std::array<std::array<std::int32_t, 2>, 3> engines { { { 0, 0 }, { 4, 5 }, { 7, 4 } } };
    for (QualityMode quality : { QualityMode::eco, QualityMode::normal, QualityMode::high })
    for (Pair pair : { Pair::fm, Pair::ring, Pair::sync, Pair::sculpt })
    for (const auto& engine : engines)
    {
        SCOPED_TRACE(testing::Message() << "quality " << int(quality) << ", pair " << int(pair) << ", engines "
                                        << engine[0] << " and " << engine[1]);
        SynthVoiceParameters p;
        p.oscillatorSources[0].engine = engine[0];
        p.oscillatorSources[1].engine = engine[1];
        // Each pairing switches on one feature. FM and ring share the last branch, where the
        // conditional picks the member that is set to 0.5.
        if (pair == Pair::sync)
            p.syncMode = 1;
        else if (pair == Pair::sculpt)
        {
            p.vectorSculptMode = 2;
            p.vectorSculptAmount = 0.7f;
        }
        else
            (pair == Pair::ring ? p.ringAmount : p.fmAmount) = 0.5f;
        p.oscillatorEnabled[1] = 1;
        p.oscillatorBasics[0].gain = 0.7f; // OSC 2 renders and modulates
        p.unisonVoices = 3;
        p.qualityMode = static_cast<std::int32_t>(quality);
        auto voice = test::makeVoice(48000.0, quality, p);
        voice->noteOn(60, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
        constexpr int samples = 16384;
        std::vector<float> left(samples), right(samples);
        for (int i = 0; i < samples; i += 256)
            voice->renderBlock(left.data() + i, right.data() + i, 256);
        // leanSamples counts samples at the voice's internal rate, so the host count is scaled by
        // the quality's factor first. The tenth that may be missing is about 1638 host samples, or
        // 34 ms, which leaves room for the ramp at the start.
        const auto internal = static_cast<std::uint64_t>(samples * qualityToFactor(quality));
        EXPECT_GT(voice->getControlBlockCounts().leanSamples, internal * 9 / 10);
        // Reaching the count says nothing about the sound; this makes sure that the note is not
        // silent.
        EXPECT_GT(test::rms(left, 0, left.size()), 1.0e-3);
    }
}

TEST(VoiceBlockRendering, AnFmBankDepthWithoutASourceStaysOnTheBlockPath)
{
    // The bank's value stays 0, so a held note renders as lean stretches
    // (their samples are checked against the per-sample chain above).
    for (std::int32_t engine : { 0, 4 })
    {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        SynthVoiceParameters p;
        p.oscillatorSources[0].engine = engine;
        // Two banks get a depth without a source: the shared one here and, with fmOwnBank[1]
        // switched on, the one at index 1 below.
        p.fm4.modSource = 0;
        p.fm4.modDepth = 0.7f;
        p.oscillatorFm4[1].modDepth = -0.4f;
        p.fmOwnBank[1] = true;
        p.oscillatorFm4[1].modSource = 0;
        auto voice = test::makeVoice(48000.0, QualityMode::eco, p);
        voice->noteOn(60, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
        constexpr int samples = 16384;
        std::vector<float> left(samples), right(samples);
        for (int i = 0; i < samples; i += 256)
            voice->renderBlock(left.data() + i, right.data() + i, 256);
        // For 16384 samples the limit is 14745. The test runs at eco only and uses the host count
        // directly.
        EXPECT_GT(voice->getControlBlockCounts().leanSamples, static_cast<std::uint64_t>(samples) * 9 / 10);
        EXPECT_GT(test::rms(left, 0, left.size()), 1.0e-3);
    }
}

TEST(VoiceBlockRendering, RestingRoutesLeaveEachBlockAsSampleBySample)
{
    // Routes from the wheel and macros at 0 evaluate nothing inside a
    // stretch: after every block the sources' record, the frame and the
    // generators are those of the per-sample chain, as played or with the
    // cutoff moved every block, through the release to the note's end; also
    // with a macro on LFO 1's rate that leaves rest and returns (the LFO's
    // unread clock must not run on at one rate across a block that sets another).
    struct Case
    {
        const char* name;
        bool automated;
        bool macroOnLfoRate = false;
    };
    // Three cases, three qualities and three block sizes, less the 5-sample blocks for the two
    // cases without the LFO route, give 21 runs.
    for (const Case c : { Case { "played", false }, Case { "cutoff moved every block", true },
                          Case { "cutoff moved every block, a macro on LFO 1's rate", true, true } })
        for (QualityMode quality : { QualityMode::eco, QualityMode::normal, QualityMode::high })
            for (int blockSize : { 100, 256, 5 })
            {
                // Blocks shorter than a control block: a route may come to rest
                // in a call where no control block hands the LFO its new rate.
                if (blockSize < 8 && !c.macroOnLfoRate)
                    continue;
                SCOPED_TRACE(testing::Message() << c.name << ", quality " << int(quality) << ", blocks of " << blockSize);
                SynthVoiceParameters p;
                performanceRoutes(p, 0.0f);
                p.qualityMode = static_cast<std::int32_t>(quality);
                p.lfos[0].rateHz = 3.0f;
                p.ampEnvelope.releaseSeconds = 0.03f;
                // performanceRoutes() fills slots 0 to 5, so slot 6 is the first free one.
                if (c.macroOnLfoRate)
                    p.modulationSlots[6] = test::route(ModSource::macro6, ModDestination::lfo1Rate, 0.8f);
                // Two voices with the same record and note run side by side and are compared after
                // each block. A difference is therefore reported at the block where it arises, not
                // at the end of the note as with render().
                auto reference = test::makeVoice(48000.0, quality, p);
                auto voice = test::makeVoice(48000.0, quality, p);
                reference->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
                voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
                // The second half has to hold the 1440 samples of the release. Half the run is
                // 5000 samples for blocks of 5, 2000 for blocks of 100 and 5120 for blocks of 256,
                // so the voice has ended by the last block in each.
                const int blocks = blockSize < 8 ? 2000 : 40;
                // 50 blocks of 5 are 250 samples, close to one block of 256, so both kinds of run
                // go through 40 steps.
                const int changeEvery = blockSize < 8 ? 50 : 1; // blocks per cutoff and macro step
                std::vector<float> left(static_cast<std::size_t>(blockSize)), right(left.size());
                std::vector<float> refLeft(left.size()), refRight(left.size());
                constexpr std::size_t sourceBytes = offsetof(ModulationSources, lfo2LorenzZ) + sizeof(float);
                for (int b = 0; b < blocks; ++b)
                {
                    if (c.automated && b % changeEvery == 0)
                    {
                        // Over the 40 steps the cutoff climbs from 800 to 2360 Hz. Both voices are
                        // handed the record in the same block, so they start the same ramp.
                        p.filterPair12.cutoffHz = 800.0f + 40.0f * static_cast<float>(b / changeEvery);
                        reference->setParameters(p);
                        voice->setParameters(p);
                    }
                    if (b == blocks / 2)
                    {
                        reference->noteOff();
                        voice->noteOff();
                    }
                    if (c.macroOnLfoRate)
                    {
                        const int step = b / changeEvery;
                        // With short blocks the macro is up in every third step, 250 samples up
                        // and 500 at rest, so it leaves rest many times; with longer blocks it is
                        // up once, for steps 5 to 7. Either way it moves before the release at
                        // step 20.
                        const bool up = blockSize < 8 ? step % 3 == 1 : step >= 5 && step < 8;
                        // Index 5 is macro 6, the source of the route in slot 6.
                        const float macros[8] = { 0, 0, 0, 0, 0, up ? 0.7f : 0.0f, 0, 0 };
                        reference->setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, macros);
                        voice->setChannelPerformanceModulators(0.0f, 0.0f, 0.0f, 0.0f, macros);
                    }
                    // renderBlock() adds to what the buffers hold, so leftovers from the previous
                    // block would pile up in the sums and the comparison would no longer show this
                    // block alone.
                    std::fill(left.begin(), left.end(), 0.0f);
                    std::fill(right.begin(), right.end(), 0.0f);
                    std::fill(refLeft.begin(), refLeft.end(), 0.0f);
                    std::fill(refRight.begin(), refRight.end(), 0.0f);
                    for (std::size_t j = 0; j < refLeft.size(); ++j)
                        reference->processSample(refLeft[j], refRight[j], false, false, 0u);
                    voice->renderBlock(left.data(), right.data(), blockSize);
                    // These checks are fatal because the voices carry their state on: once they
                    // part, later blocks would go on reporting the same difference.
                    ASSERT_EQ(test::firstDifference(left, right, refLeft, refRight), -1) << "block " << b;
                    ASSERT_EQ(voice->isActive(), reference->isActive()) << "block " << b;
                    ASSERT_EQ(std::memcmp(&voice->getModulationSources(), &reference->getModulationSources(), sourceBytes), 0)
                        << "modulation sources after block " << b;
                    ASSERT_EQ(std::memcmp(&voice->getModulationFrame(), &reference->getModulationFrame(),
                                          sizeof(VoiceModulationFrame)), 0)
                        << "modulation frame after block " << b;
                    // Phases are compared for exact equality, as an LFO whose output no route
                    // reads still has to stand where sample-by-sample rendering leaves it.
                    for (std::size_t k = 0; k < voice->getLfos().size(); ++k)
                        ASSERT_EQ(voice->getLfos()[k].getPhase(), reference->getLfos()[k].getPhase()) << "LFO " << k;
                    for (std::size_t e = 1; e < voice->getEnvelopes().size(); ++e)
                        ASSERT_EQ(voice->getEnvelopes()[e].getCurrentLevel(), reference->getEnvelopes()[e].getCurrentLevel())
                            << "ENV " << e + 1;
                }
                EXPECT_FALSE(voice->isActive());
                // The counts below are asked of the longer blocks only; a call of 5 samples is
                // shorter than a control block.
                if (blockSize < 8)
                    continue;
                const auto counts = voice->getControlBlockCounts();
                // The played half and the release (30 ms) both as lean stretches.
                const int rendered = blocks / 2 * blockSize + 1440;
                const auto internal = static_cast<std::uint64_t>(rendered * qualityToFactor(quality));
                EXPECT_GT(counts.leanSamples, internal * 9 / 10);
                // When the cutoff moves in each block the filters have new settings to work out,
                // so only the played case can expect skipped control blocks to outnumber filter
                // blocks.
                if (!c.automated)
                {
                    EXPECT_GT(counts.skipped, counts.filterBlocks);
                }
            }
}

TEST(VoiceBlockRendering, RecordingsEqualHostSampleRenderingBitForBit)
{
    // OSC 1 plays a recording through the plain sample player (its side
    // channel summed in the block path's runs): a loop wrapping many times and
    // a one-shot that ends and restarts with the second note, with a pitch
    // change midway, unison copies and a wavetable on OSC 2.
    const Patch recordingPatches[] = {
        { "looped recording, three copies, OSC 2 on", [](SynthVoiceParameters& p) {
              p.unisonVoices = 3;
              p.detuneCents = 15.0f;
              p.oscillatorEnabled[1] = 1;
              p.oscillatorBasics[0].gain = 0.5f;
          },
          [](SynthVoiceParameters& p) { p.coarseSemitones = 7; } },
        { "one-shot recording, own unison counts", [](SynthVoiceParameters& p) {
              p.independentUnison = true;
              p.unisonVoices = 2;
              p.filterRoute = { 2, 2, 2, 2, 2, 2 };
          } },
    };
    // Mode 3 is the loop and mode 1 the one-shot; each is paired with its own patch below. The
    // recording is built anew for each mode, because it is moved into fromSample().
    for (const int mode : { 3, 1 })
    {
        SamplePlaybackData d;
        d.sampleMode = mode;
        // At the recorded pitch one output sample advances the read by 44100 / 48000 = 0.919, so
        // reads fall between recorded samples. The 3000 samples last 68 ms, and at that pitch
        // would fit about six times into the 417 ms rendered.
        d.sampleRate = 44100.0;
        for (int i = 0; i < 3000; ++i)
        {
            // Left and right differ in both level and frequency, about 351 and 218 Hz, so their
            // difference is a signal of its own and the side channel is not just a scaled copy of
            // the middle.
            d.left.push_back(0.6f * std::sin(0.05f * static_cast<float>(i)));
            d.right.push_back(0.4f * std::sin(0.031f * static_cast<float>(i)));
        }
        const auto bank = WavetableBank::fromSample(std::move(d), "recording");
        const Patch& patch = recordingPatches[mode == 3 ? 0 : 1];
        for (QualityMode quality : { QualityMode::eco, QualityMode::normal })
        {
            SynthVoiceParameters p;
            patch.edit(p);
            const Rendered reference = render(patch, p, quality, 0, bank.get());
            EXPECT_GT(test::rms(reference.left, 0, reference.left.size()), 1.0e-3) << patch.name;
            // Left is passed as both channels of the first pair and right as both of the second,
            // which turns the comparison into left against right. A result of -1 would mean a mono
            // output, and the block comparison below would then say nothing about the side
            // channel.
            EXPECT_NE(test::firstDifference(reference.left, reference.left, reference.right, reference.right), -1)
                << "the side channel reaches the output";
            for (int blockSize : { 1, 7, 64, 256 })
            {
                SCOPED_TRACE(testing::Message() << patch.name << ", quality " << int(quality) << ", blocks of " << blockSize);
                // The bank is shared by all runs of a mode and passed as a plain pointer; it lives
                // until the end of this pass through the modes.
                const Rendered block = render(patch, p, quality, blockSize, bank.get());
                EXPECT_EQ(test::firstDifference(block.left, block.right, reference.left, reference.right), -1);
                EXPECT_EQ(block.active, reference.active);
            }
        }
    }
}

TEST(VoiceBlockRendering, GlidingPitchEqualsSampleBySampleOnTheBlockPath)
{
    // A legato glide, a new glide target midway through it and a note that
    // glides from the last one: the glide retunes the oscillators at points of
    // its own, which the stretches' runs stop at; the control blocks between
    // follow the moving pitch (filter key tracking, the key as a route source).
    struct Sound
    {
        const char* name;
        std::function<void(SynthVoiceParameters&)> edit;
    };
    const Sound sounds[] = {
        { "default, filter key tracking", [](SynthVoiceParameters& p) { p.filterPair12.keyTracking = 1.0f; } },
        { "eight unison copies, sub and noise", [](SynthVoiceParameters& p) {
              p.unisonVoices = 8;
              p.detuneCents = 20.0f;
              p.subEnabled = 1;
              p.subGain = 0.8f;
              p.noiseEnabled = 1;
              p.noiseGain = 0.3f;
          } },
        { "FM from a sounding OSC 2, own unison counts", [](SynthVoiceParameters& p) {
              p.fmAmount = 0.5f;
              p.oscillatorEnabled[1] = 1;
              p.oscillatorBasics[0].gain = 0.7f;
              p.independentUnison = true;
              p.oscillatorUnisonVoices = { 3, 2, 1, 1 };
          } },
        { "wheel and macro routes at rest", [](SynthVoiceParameters& p) { performanceRoutes(p, 0.0f); } },
        { "hard sync, ring and the vector sculpt, two copies", [](SynthVoiceParameters& p) {
              p.syncMode = 1;
              p.ringAmount = 0.4f;
              soundingOsc2(p, 0.7f, 7.0f);
              p.vectorSculptMode = 2;
              p.unisonVoices = 2;
          } },
        { "the key and ENV 2 on the cutoffs, LFO 2 on the pan", [](SynthVoiceParameters& p) {
              p.modulationSlots[0] = test::route(ModSource::keyTrack, static_cast<ModDestination>(3), 0.5f);
              p.modulationSlots[1] = test::route(ModSource::env2, static_cast<ModDestination>(11), -0.4f);
              p.modulationSlots[2] = test::route(ModSource::lfo2, static_cast<ModDestination>(7), 0.5f);
          } },
        // Routes to a position or a level, evaluated at every sample: the key
        // moves with each glide step.
        { "the key on OSC 1's position, LFO 1 on its level", [](SynthVoiceParameters& p) {
              test::movingGenerators(p);
              p.modulationSlots[0] = test::route(ModSource::keyTrack, static_cast<ModDestination>(1), 0.9f);
              p.modulationSlots[1] = test::route(ModSource::lfo1, static_cast<ModDestination>(9), 0.4f);
          } },
        { "LFO 1 on OSC 1's position, ENV 2 on its level, the key unread", [](SynthVoiceParameters& p) {
              test::movingGenerators(p);
              p.modulationSlots[0] = test::route(ModSource::lfo1, static_cast<ModDestination>(1), 0.5f);
              p.modulationSlots[1] = test::route(ModSource::env2, static_cast<ModDestination>(9), 0.4f);
          } },
        { "the key on OSC 2's level under FM, ENV 2 on its position, two copies", [](SynthVoiceParameters& p) {
              test::movingGenerators(p);
              p.fmAmount = 0.4f;
              soundingOsc2(p, 0.5f, 7.0f);
              p.unisonVoices = 2;
              p.detuneCents = 11.0f;
              // This route ties OSC 2's level to the key, and OSC 2 also modulates OSC 1, so a
              // glide step can reach the output in two ways: through the level heard and through
              // the FM.
              p.modulationSlots[0] = test::route(ModSource::keyTrack, static_cast<ModDestination>(10), -0.8f);
              p.modulationSlots[1] = test::route(ModSource::env2, static_cast<ModDestination>(2), 0.6f);
          } },
    };
    constexpr int samples = 16000;
    // The key and the routes' frame after each host sample (host-sample
    // rendering), and the calls that left others (block rendering).
    std::vector<std::pair<float, VoiceModulationFrame>> states;
    // Counted rather than asserted at each call, so that one drift gives one message for the whole
    // run.
    int stateMismatches = 0;
    // Host-sample rendering (blockSize 0) fills `states` and block rendering reads it, so the
    // reference has to be played first for each sound and quality.
    auto play = [&](const Sound& sound, QualityMode quality, int blockSize, Voice::ControlBlockCounts* counts) {
        SynthVoiceParameters p;
        sound.edit(p);
        auto voice = test::makeVoice(48000.0, quality, p);
        voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
        std::vector<float> left(samples), right(samples);
        // At 48 kHz the first glide of 0.08 s would run from 2000 to 5840. The new target arrives
        // at 4500, inside it, with 0.05 s or 2400 samples of its own; the note at 9000 glides for
        // 0.06 s, 2880 samples, up to 11880, ahead of the release at 14000.
        constexpr int events[] = { 2000, 4500, 9000, 14000 };
        int i = 0;
        while (i < samples)
        {
            int n = blockSize == 0 ? 1 : std::min(blockSize, samples - i);
            // Same cut as in render(): each event opens a block, whatever the block size.
            for (int e : events)
                if (i < e && i + n > e)
                    n = e - i;
            // The glide calls come ahead of the sample they start on, so the reference and the
            // block runs begin each glide at the same host sample.
            if (i == events[0])
                voice->transitionToNote(64, 0.7f, 1, 2, 0.08f, false, false, false, nullptr);
            if (i == events[1])
                voice->setGlideTarget(52.0, 0.05f);
            if (i == events[2])
                voice->noteOn(60, 0.6f, 1, 3, 52.0, 0.06f, false, nullptr);
            if (i == events[3])
                voice->noteOff();
            if (blockSize == 0)
            {
                voice->processSample(left[static_cast<std::size_t>(i)], right[static_cast<std::size_t>(i)], false, false, 0u);
                // One entry is stored per host sample, so entry k is the state left by sample k.
                states.emplace_back(voice->getModulationSources().keyTrack, voice->getModulationFrame());
            }
            else
            {
                voice->renderBlock(left.data() + i, right.data() + i, n);
                // A call covering samples i to i + n - 1 must leave the state of its last one. The
                // first block of 256, for example, is compared with entry 255.
                const auto& [key, frame] = states[static_cast<std::size_t>(i + n - 1)];
                if (std::bit_cast<std::uint32_t>(voice->getModulationSources().keyTrack) != std::bit_cast<std::uint32_t>(key)
                    || std::memcmp(&voice->getModulationFrame(), &frame, sizeof(frame)) != 0)
                    ++stateMismatches;
            }
            i += n;
        }
        if (counts != nullptr)
            *counts = voice->getControlBlockCounts();
        return std::make_pair(left, right);
    };
    for (const auto& sound : sounds)
        for (QualityMode quality : { QualityMode::eco, QualityMode::normal, QualityMode::high })
        {
            // Entries of the previous sound or quality would otherwise stay at the front, and the
            // block runs would be checked against them.
            states.clear();
            const auto reference = play(sound, quality, 0, nullptr);
            EXPECT_GT(test::rms(reference.first, 0, reference.first.size()), 1.0e-3) << sound.name;
            for (int blockSize : { 1, 7, 64, 256 })
            {
                SCOPED_TRACE(testing::Message() << sound.name << ", quality " << int(quality) << ", blocks of " << blockSize);
                Voice::ControlBlockCounts counts;
                stateMismatches = 0;
                const auto block = play(sound, quality, blockSize, &counts);
                EXPECT_EQ(test::firstDifference(block.first, block.second, reference.first, reference.second), -1);
                EXPECT_EQ(stateMismatches, 0) << "the key or the routes' frame between calls";
                // The glides (about 60 % of the notes' time) stay on the block path.
                if (blockSize >= 64)
                {
                    // For 16000 samples at a factor of 1 the limit is 12800, looser than the nine
                    // tenths asked of the held notes above.
                    EXPECT_GT(counts.leanSamples, static_cast<std::uint64_t>(samples * qualityToFactor(quality)) * 8 / 10);
                }
            }
        }
}

TEST(VoiceBlockRendering, AddsToTheBuffersAndStopsAtTheEndOfTheNote)
{
    SynthVoiceParameters p;
    p.ampEnvelope.releaseSeconds = 0.01f;
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(69, 1.0f, 1, 1, -1.0, 0.0f, false, nullptr);
    // The buffers start from 0.25 and -0.25, not from 0, so a voice that overwrote them or wrote
    // past its end would show up; the opposite signs also tell left from right.
    std::vector<float> left(4096, 0.25f), right(4096, -0.25f);
    voice->renderBlock(left.data(), right.data(), 2048);
    voice->noteOff();
    voice->renderBlock(left.data() + 2048, right.data() + 2048, 2048);
    EXPECT_FALSE(voice->isActive());
    // A voice that has ended gives up its note and reports -1 instead of 69.
    EXPECT_EQ(voice->getMidiNote(), -1);
    // The tail of the buffer holds what was there: the voice ended 10 ms after its release.
    for (std::size_t i = 2048 + 1000; i < left.size(); ++i)
    {
        // The release takes 480 samples, so starting 1000 after it leaves 520 in hand. Equality is
        // exact, as nothing at all may be added here, not even a very small value.
        ASSERT_EQ(left[i], 0.25f) << i;
        ASSERT_EQ(right[i], -0.25f) << i;
    }
    // Degenerate calls change nothing.
    const auto before = left;
    // A new note is started first, because an ended voice would leave the buffer alone in any case
    // and the three calls would prove nothing.
    voice->noteOn(69, 1.0f, 1, 2, -1.0, 0.0f, false, nullptr);
    voice->renderBlock(left.data(), right.data(), 0);
    // Length 0, a missing left buffer and a negative length each have to return before a sample is
    // written.
    voice->renderBlock(nullptr, right.data(), 16);
    voice->renderBlock(left.data(), right.data(), -3);
    EXPECT_EQ(left, before);
}

TEST(VoiceBlockRendering, AllocatesNothing)
{
    for (QualityMode quality : { QualityMode::eco, QualityMode::high })
    {
        auto voice = test::makeVoice(48000.0, quality);
        voice->noteOn(60, 0.9f, 1, 1, -1.0, 0.0f, false, nullptr);
        std::vector<float> left(512), right(512);
        // Buffers and note come before the guard, so that only the rendering is counted. 40 blocks
        // of 512 are 20480 samples, or 427 ms.
        test::AllocationGuard guard;
        for (int b = 0; b < 40; ++b)
            voice->renderBlock(left.data(), right.data(), 512);
        EXPECT_EQ(guard.allocations(), 0u);
    }
}

TEST(VoiceBlockRendering, AutomatedSettingsEqualHostSampleRendering)
{
    // A host automating the cutoff, resonance and levels every 256 samples:
    // the intake restarts ramps while the voice renders. Gliding cutoffs,
    // source levels, the sub and noise levels and the FM and ring amounts
    // stay on the block path, except where a level crosses what
    // the stretch derives once (the render threshold, OSC 3/4's level reference band).
    struct Automation
    {
        const char* name;
        void (*setUp)(SynthVoiceParameters&);
        void (*apply)(SynthVoiceParameters&, int step);
        // False for the entries whose level crosses such a border: their samples must still be
        // equal, but no share of lean samples is asked.
        bool mostlyBlockPath;
    };
    const auto noSetUp = [](SynthVoiceParameters&) {};
    const auto thirdOscillatorOn = [](SynthVoiceParameters& p) { p.oscillatorEnabled[2] = 1; };
    // The set-ups are plain function pointers, so the lambdas in the table may not capture
    // anything. Being static constexpr, this helper can be called from inside them without a
    // capture.
    static constexpr auto subAndNoiseOn = [](SynthVoiceParameters& p) {
        p.subEnabled = 1;
        p.noiseEnabled = 1;
        p.subGain = 0.5f;
        p.noiseGain = 0.3f;
    };
    const Automation automations[] = {
        { "cutoff and resonance", noSetUp,
          [](SynthVoiceParameters& p, int step) {
              // At one step per 256 samples a run has 64 steps, so the cutoff climbs from 300 to
              // 2260 Hz, falls back to 300 at step 50 and climbs again, while the resonance rises
              // without a break from 0 to 0.63.
              p.filterPair12.cutoffHz = 300.0f + 40.0f * static_cast<float>(step % 50);
              p.filterPair12.resonance = 0.01f * static_cast<float>(step % 70);
          },
          true },
        { "oscillator level", noSetUp,
          [](SynthVoiceParameters& p, int step) { p.oscillatorGain = 0.5f + 0.01f * static_cast<float>(step % 40); }, true },
        { "cutoff and OSC 1 level, square-root level law",
          [](SynthVoiceParameters& p) { p.sourceLevelLaw = 1; },
          [](SynthVoiceParameters& p, int step) {
              p.filterPair12.cutoffHz = 2000.0f - 25.0f * static_cast<float>(step % 60);
              // The level goes from 0.9 down to 0.32 and back up in one jump at every thirtieth
              // step.
              p.oscillatorGain = 0.9f - 0.02f * static_cast<float>(step % 30);
          },
          true },
        { "OSC 3 level inside the reference's full band", thirdOscillatorOn,
          [](SynthVoiceParameters& p, int step) { p.oscillatorBasics[1].gain = 0.2f + 0.03f * static_cast<float>(step % 20); },
          true },
        { "OSC 3 level across the reference band", thirdOscillatorOn,
          [](SynthVoiceParameters& p, int step) { p.oscillatorBasics[1].gain = step % 2 == 0 ? 0.002f : 0.04f; }, false },
        { "OSC 1 level to 0 and back", noSetUp,
          [](SynthVoiceParameters& p, int step) { p.oscillatorGain = step % 3 == 0 ? 0.0f : 0.6f; }, false },
        { "sub and noise levels", subAndNoiseOn,
          [](SynthVoiceParameters& p, int step) {
              // Neither level reaches 0 here: the sub moves between 0.4 and 0.79 and the noise
              // between 0.3 and 0.06. The periods of 40 and 25 steps put their jumps at different
              // steps.
              p.subGain = 0.4f + 0.01f * static_cast<float>(step % 40);
              p.noiseGain = 0.3f - 0.01f * static_cast<float>(step % 25);
          },
          true },
        { "sub and noise levels under routes to the cutoff and OSC 1's wave position",
          [](SynthVoiceParameters& p) {
              subAndNoiseOn(p);
              p.modulationSlots[0] = test::route(ModSource::env2, static_cast<ModDestination>(3), 0.7f);
              p.modulationSlots[1] = test::route(ModSource::lfo1, static_cast<ModDestination>(1), 0.4f);
          },
          [](SynthVoiceParameters& p, int step) {
              p.subGain = 0.6f - 0.01f * static_cast<float>(step % 30);
              p.noiseGain = 0.1f + 0.01f * static_cast<float>(step % 20);
          },
          true },
        { "sub and noise to 0 and back, square-root law, noise tone, inverted trimmed sub",
          [](SynthVoiceParameters& p) {
              subAndNoiseOn(p);
              p.sourceLevelLaw = 1;
              p.noiseToneMode = 1;
              p.subPolarity = true;
              p.subOutputGain = 0.7f;
          },
          [](SynthVoiceParameters& p, int step) {
              p.subGain = step % 8 < 4 ? 0.0f : 0.5f; // long enough at 0 to fall silent
              // Periods of 8 and 7 steps share no factor, so within 56 of the 64 steps each
              // pairing of sub and noise, on or off, comes up. At 0 the sub stays for 1024 samples
              // and the noise for 768.
              p.noiseGain = step % 7 < 3 ? 0.0f : 0.4f;
          },
          true },
        { "sub and noise filter routes switched", subAndNoiseOn,
          [](SynthVoiceParameters& p, int step) {
              // The sub's route changes at each step and the noise's at every third, which gives
              // 12 different pairs of routes in 12 steps before they repeat.
              p.filterRoute[4] = step % 4;
              p.filterRoute[5] = (step / 3) % 4;
          },
          true },
        { "FM and ring amounts", [](SynthVoiceParameters& p) { soundingOsc2(p, 0.5f, 7.0f); },
          [](SynthVoiceParameters& p, int step) {
              // Both amounts stay above 0: FM between 0.2 and 0.59, ring between 0.5 and 0.21.
              // Starting from 0 and returning to it is left to the next entry.
              p.fmAmount = 0.2f + 0.01f * static_cast<float>(step % 40);
              p.ringAmount = 0.5f - 0.01f * static_cast<float>(step % 30);
          },
          true },
        { "FM and ring from 0 and back to it, three unison copies",
          [](SynthVoiceParameters& p) {
              soundingOsc2(p, 0.5f, 7.0f);
              p.unisonVoices = 3;
          },
          [](SynthVoiceParameters& p, int step) {
              // The same pattern of 8 and 7 steps as for the sub and the noise: FM and ring are
              // heard alone, together and not at all, and each switch starts a new ramp.
              p.fmAmount = step % 8 < 4 ? 0.0f : 0.4f;
              p.ringAmount = step % 7 < 3 ? 0.0f : 0.3f;
          },
          true },
        { "FM amount from a stereo Overtone OSC 2, under a route to OSC 1's wave position",
          [](SynthVoiceParameters& p) {
              soundingOsc2(p, 0.5f, 12.0f);
              p.oscillatorSources[1].engine = 13;
              p.oscillatorSources[1].partialStructureEnabled = true;
              p.modulationSlots[0] = test::route(ModSource::lfo1, static_cast<ModDestination>(1), 0.4f);
          },
          [](SynthVoiceParameters& p, int step) { p.fmAmount = step % 6 < 3 ? 0.05f : 0.5f; }, true },
        { "FM amount with OSC 1 hard-syncing OSC 2", [](SynthVoiceParameters& p) {
              soundingOsc2(p, 0.5f, 7.0f);
              p.syncMode = 1;
          },
          [](SynthVoiceParameters& p, int step) { p.fmAmount = step % 5 < 2 ? 0.0f : 0.3f; }, true },
    };
    for (const auto& automation : automations)
        for (QualityMode quality : { QualityMode::eco, QualityMode::normal, QualityMode::high })
            for (int blockSize : { 256, 100 })
            {
                SCOPED_TRACE(testing::Message() << automation.name << ", quality " << int(quality));
                constexpr int samples = 16384;
                // Each run overwrites this, so the value checked at the end is that of the block
                // run, which has to come second.
                std::uint64_t leanSamples = 0;
                auto run = [&](int size) {
                    SynthVoiceParameters p;
                    automation.setUp(p);
                    auto voice = test::makeVoice(48000.0, quality, p);
                    voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
                    // Counted inside the run, so the reference and the block run see the same
                    // series of settings from step 0.
                    int step = 0;
                    // renderAutomated() gets the record and the edit to apply to it; a size of 0
                    // asks for sample-by-sample rendering, as in render().
                    auto out = test::renderAutomated(*voice, p, samples, size, [&](SynthVoiceParameters& q) {
                        automation.apply(q, step++);
                        q.qualityMode = static_cast<std::int32_t>(quality);
                    });
                    leanSamples = voice->getControlBlockCounts().leanSamples;
                    return std::make_pair(out.left, out.right);
                };
                const auto reference = run(0);
                const auto block = run(blockSize);
                EXPECT_EQ(test::firstDifference(block.first, block.second, reference.first, reference.second), -1)
                    << "blocks of " << blockSize;
                const auto internal = static_cast<std::uint64_t>(samples * qualityToFactor(quality));
                if (automation.mostlyBlockPath)
                {
                    EXPECT_GT(leanSamples, internal * 9 / 10) << "blocks of " << blockSize;
                }
            }
}

TEST(VoiceBlockRendering, PerformanceInputsBetweenBlocksReachTheSources)
{
    // A settled voice renders on across control blocks; the wheel, pressure,
    // aftertouch and vector motion set between blocks must still reach the
    // modulation sources at the next control block, as sample by sample.
    for (QualityMode quality : { QualityMode::eco, QualityMode::normal })
        for (int blockSize : { 100, 256 })
        {
            SCOPED_TRACE(testing::Message() << "quality " << int(quality) << ", blocks of " << blockSize);
            // `size` only chooses the path: 0 renders sample by sample and any other value calls
            // renderBlock(). The inputs change every blockSize samples in both, so the records in
            // `seen` line up.
            auto run = [&](int size) {
                SynthVoiceParameters p;
                auto voice = test::makeVoice(48000.0, quality, p);
                voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
                std::vector<float> left(8192), right(8192);
                std::vector<ModulationSources> seen;
                for (int i = 0, step = 0; i < 8192; ++step)
                {
                    // Runs from 0 to 0.9 in steps of 0.05 and starts again after 19 blocks, so the
                    // inputs move at each block and a value that reaches the sources late is seen.
                    const float value = 0.05f * static_cast<float>(step % 19);
                    const float macros[8] = { value, 0, 0, 0, 0, 0, 0, 1.0f - value };
                    voice->setChannelPerformanceModulators(value, 1.0f - value, value, 0.5f * value, macros);
                    voice->setPolyAftertouch(0.5f * value);
                    voice->setVectorMotionOffsets(0.1f * value, -0.1f * value);
                    // 8192 is no multiple of 100, so the last block there has 92 samples.
                    const int n = std::min(blockSize, 8192 - i);
                    if (size == 0)
                        for (int j = i; j < i + n; ++j)
                            voice->processSample(left[static_cast<std::size_t>(j)], right[static_cast<std::size_t>(j)],
                                                 false, false, 0u);
                    else
                        voice->renderBlock(left.data() + i, right.data() + i, n);
                    seen.push_back(voice->getModulationSources());
                    i += n;
                }
                return seen;
            };
            const auto reference = run(0);
            const auto block = run(1);
            // Fatal, as the loop below indexes both lists by one size. This test compares the
            // sources only and not the audio.
            ASSERT_EQ(block.size(), reference.size());
            constexpr std::size_t sourceBytes = offsetof(ModulationSources, lfo2LorenzZ) + sizeof(float);
            for (std::size_t b = 0; b < block.size(); ++b)
                EXPECT_EQ(std::memcmp(&block[b], &reference[b], sourceBytes), 0) << "after block " << b;
        }
}

TEST(VoiceBlockRendering, WheelAndMacrosLeavingAndReturningToRestEqualSampleBySample)
{
    // Routes from the wheel and macros at 0 count as none for the block path;
    // moved between blocks they are heard (and smoothed) from the
    // next sample on, as sample by sample, and at 0 again they fade out. With
    // denormals flushed, as on the audio thread, the faded smoothers reach 0
    // and the routes are at rest again.
    const unsigned int csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040u); // flush to zero, denormals are zero
    struct Restore
    {
        unsigned int csr;
        ~Restore() { _mm_setcsr(csr); }
    } restore { csr };
    for (QualityMode quality : { QualityMode::eco, QualityMode::normal })
        for (int blockSize : { 64, 256 })
        {
            SCOPED_TRACE(testing::Message() << "quality " << int(quality) << ", blocks of " << blockSize);
            auto run = [&](bool sampleBySample) {
                SynthVoiceParameters p;
                performanceRoutes(p, 0.0f);
                auto voice = test::makeVoice(48000.0, quality, p);
                voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
                // One second of sound. With blocks of 256 the macro is down again from sample
                // 10240, with blocks of 64 from 2560, which leaves most of the run for the 12 ms
                // smoothers to fade out and for the routes to come to rest.
                constexpr int samples = 48000;
                std::vector<float> left(samples), right(samples);
                for (int i = 0, block = 0; i < samples; ++block)
                {
                    // At rest, the wheel up, a macro up, both back at rest.
                    const float wheel = block >= 20 && block < 30 ? 0.6f : 0.0f;
                    // Overlaps the wheel for blocks 25 to 29, so the routes are heard from one
                    // source at a time and from both at once.
                    const float macro = block >= 25 && block < 40 ? 0.8f : 0.0f;
                    // Index 4 is macro 5, which performanceRoutes() sends to OSC 1's level.
                    const float macros[8] = { 0, 0, 0, 0, macro, 0, 0, 0 };
                    voice->setChannelPerformanceModulators(wheel, 0.0f, 0.0f, 0.0f, macros);
                    const int n = std::min(blockSize, samples - i);
                    if (sampleBySample)
                        for (int j = i; j < i + n; ++j)
                            voice->processSample(left[static_cast<std::size_t>(j)], right[static_cast<std::size_t>(j)],
                                                 false, false, 0u);
                    else
                        voice->renderBlock(left.data() + i, right.data() + i, n);
                    i += n;
                }
                return std::make_pair(left, right);
            };
            const auto reference = run(true);
            const auto block = run(false);
            EXPECT_GT(test::rms(reference.first, 0, reference.first.size()), 1.0e-3);
            EXPECT_EQ(test::firstDifference(block.first, block.second, reference.first, reference.second), -1);
        }
}

TEST(VoiceBlockRendering, RouteEditsWhileTheirSourceHoldsEqualSampleBySample)
{
    // A route from the held wheel or a held macro that adds nothing (amount
    // 0, an empty range, a flat curve) rests; edited to add something while
    // its source holds, it is heard from the next block on, as sample by
    // sample, and at rest again after the edit is undone.
    struct Case
    {
        const char* name;
        // Called with heard = false it writes the resting form of the route, with true the
        // sounding one. Everything else in the record stays the same, so undoing the edit is the
        // same call with false.
        void (*edit)(SynthVoiceParameters& p, bool heard);
    };
    const Case cases[] = {
        { "wheel amount",
          [](SynthVoiceParameters& p, bool heard) {
              p.modulationSlots[0] = test::route(ModSource::modWheel, static_cast<ModDestination>(36), heard ? 0.6f : 0.0f);
          } },
        { "macro range",
          [](SynthVoiceParameters& p, bool heard) {
              auto& r = p.modulationSlots[0];
              r = test::route(ModSource::macro5, static_cast<ModDestination>(36), 0.6f);
              r.smoothingSeconds = 0.012f;
              r.rangeEnabled = true;
              r.rangeMinimum = 0.0f;
              // With both ends at 0 the range maps any macro value to 0, so the amount of 0.6 has
              // nothing to scale. With -0.5 the held macro moves its destination.
              r.rangeMaximum = heard ? -0.5f : 0.0f;
          } },
        { "macro custom curve",
          [](SynthVoiceParameters& p, bool heard) {
              p.modulationSlots[0] = test::route(ModSource::macro5, static_cast<ModDestination>(36), 0.6f);
              p.modulationSlots[0].sourceCurve = 1;
              auto& curve = p.customCurves[0];
              curve.pointCount = 2;
              curve.pointX = {};
              curve.pointY = {};
              curve.pointShape = {};
              curve.pointX[1] = 1.0f;
              // The curve has two points, at x = 0 and x = 1. Its first stays at 0, so with the
              // second at 0 as well it is flat and passes nothing on; at 1 it rises across the
              // range.
              curve.pointY[1] = heard ? 1.0f : 0.0f;
          } },
    };
    for (const auto& c : cases)
        for (QualityMode quality : { QualityMode::eco, QualityMode::normal })
        {
            SCOPED_TRACE(testing::Message() << c.name << ", quality " << int(quality));
            auto run = [&](bool sampleBySample, bool edited) {
                SynthVoiceParameters p;
                p.qualityMode = static_cast<std::int32_t>(quality);
                c.edit(p, false);
                auto voice = test::makeVoice(48000.0, quality, p);
                const float macros[8] = { 0, 0, 0, 0, 0.8f, 0, 0, 0 };
                // Wheel (0.7) and macro 5 (0.8) are set once, before the note, and then held.
                // Nothing but the edit can wake the route.
                voice->setChannelPerformanceModulators(0.7f, 0.0f, 0.0f, 0.0f, macros);
                voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
                constexpr int samples = 24576;
                std::vector<float> left(samples), right(samples);
                for (int i = 0, block = 0; i < samples; i += 256, ++block)
                {
                    if (edited && (block == 20 || block == 60))
                    {
                        // Block 20, sample 5120, makes the route heard; block 60, sample 15360,
                        // puts it back, leaving 36 of the 96 blocks for it to come to rest.
                        c.edit(p, block == 20);
                        voice->setParameters(p);
                    }
                    if (sampleBySample)
                        for (int j = i; j < i + 256; ++j)
                            voice->processSample(left[static_cast<std::size_t>(j)], right[static_cast<std::size_t>(j)],
                                                 false, false, 0u);
                    else
                        voice->renderBlock(left.data() + i, right.data() + i, 256);
                }
                return std::make_pair(left, right);
            };
            const auto reference = run(true, true);
            const auto block = run(false, true);
            // Without this third run the comparison could pass with an edit that neither path ever
            // takes up.
            const auto unedited = run(false, false);
            EXPECT_GT(test::rms(reference.first, 0, reference.first.size()), 1.0e-3);
            EXPECT_EQ(test::firstDifference(block.first, block.second, reference.first, reference.second), -1);
            // The edit is heard.
            EXPECT_NE(test::firstDifference(unedited.first, unedited.second, reference.first, reference.second), -1);
        }
}

TEST(VoiceBlockRendering, HandingOverTheSameRecordAgainChangesNothing)
{
    // The engine hands a record to its voices only when it changed; one
    // handed the same record again must render exactly as one left alone,
    // also while a cutoff ramp and the release run.
    for (const auto& patch : patches)
        for (QualityMode quality : { QualityMode::eco, QualityMode::normal })
        {
            SCOPED_TRACE(testing::Message() << patch.name << ", quality " << int(quality));
            // patch.change is not applied in this test; only the starting record counts.
            auto run = [&](bool again) {
                SynthVoiceParameters p;
                patch.edit(p);
                p.qualityMode = static_cast<std::int32_t>(quality);
                auto voice = test::makeVoice(48000.0, quality, p);
                voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
                std::vector<float> left(12288), right(12288);
                for (int i = 0; i < 12288; i += 256)
                {
                    // Both runs make this one real change, 8 blocks in. The repeated run hands the
                    // record over in all the other blocks too, so some of those calls can fall
                    // into the ramp that starts here.
                    if (i == 2048)
                    {
                        p.filterPair12.cutoffHz *= 0.5f;
                        voice->setParameters(p);
                    }
                    else if (again)
                        voice->setParameters(p);
                    // The release starts after the hand-over in the same block, and the 16 blocks
                    // from here on let the repeated calls run on through it and, for short
                    // releases, past the note's end.
                    if (i == 8192)
                        voice->noteOff();
                    voice->renderBlock(left.data() + i, right.data() + i, 256);
                }
                return std::make_pair(left, right);
            };
            const auto once = run(false);
            const auto repeated = run(true);
            // A difference here would mean that setParameters() restarts something even when no
            // value has changed, such as a ramp or a smoother.
            EXPECT_EQ(test::firstDifference(once.first, once.second, repeated.first, repeated.second), -1);
        }
}

TEST(VoiceBlockRendering, GuardedSumsOfABlockEqualSampleBySample)
{
    // Sums that leave the normal range (zero, sub-normal, infinite, NaN) become +0, lane by lane as one by one.
    const float inf = std::numeric_limits<float>::infinity();
    // 1.0e-39 lies below the smallest normal float, about 1.18e-38. 3.0e38 is finite, but added to
    // itself it passes the largest float, about 3.4e38, and becomes infinite.
    const float specials[] = { 0.0f, -0.0f, 0.5f, -0.5f, 1.0e-39f, -1.0e-39f, 3.0e38f, inf, -inf,
                               std::numeric_limits<float>::quiet_NaN(), 1.0f };
    constexpr std::size_t count = std::size(specials);
    // Lengths 0 to 13 cover an empty block, blocks shorter than a vector, and whole vectors of 4
    // with each possible remainder.
    for (int n = 0; n <= 13; ++n)
        for (std::size_t shift = 0; shift < count; ++shift)
        {
            std::vector<float> acc(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n));
            for (std::size_t i = 0; i < acc.size(); ++i)
            {
                acc[i] = specials[(i + shift) % count];
                // The two indexes move at different rates, so over the 11 shifts, with 11 samples
                // or more, each of the 121 pairs of special values is added at least once. Sample
                // 0 with shift 0, for instance, adds -0 to 0.
                v[i] = specials[(2 * i + 3 * shift + 1) % count];
            }
            // Both results start from their own copy of acc, because accumulateGuarded() and its
            // block form add in place.
            std::vector<float> expected = acc, got = acc;
            for (std::size_t i = 0; i < acc.size(); ++i)
                voice_rendering::accumulateGuarded(expected[i], v[i]);
            voice_rendering::accumulateGuardedBlock(got.data(), v.data(), n);
            for (std::size_t i = 0; i < acc.size(); ++i)
                ASSERT_TRUE(test::sameBits(got[i], expected[i])) << n << " samples, shift " << shift << ", sample " << i;
        }
}
