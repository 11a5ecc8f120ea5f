// Routes that move wave positions and levels sample by sample (an LFO on a
// table position, an envelope on a level), smoothed routes, routes from the
// wheel or a macro to what a sample reads and row routes (applied by the
// control blocks): the block path evaluates the routes at every sample and
// renders the moved slots copy by copy, giving the samples and state of
// host-sample rendering bit for bit.
#include "engine/modulation/AdditionalModDescriptor.h"
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ModulationRoute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace
{
using namespace tembra;

// Overwrites the whole slot, so each route of a sound needs a slot number of its own; a repeated
// number replaces the earlier route. The destination comes in as a plain integer and is cast,
// which lets the same helper take both the low destination codes and the row codes built by
// addRowRoute.
void addRoute(SynthVoiceParameters& p, std::size_t slot, ModSource source, int destination, float amount,
              float smoothingSeconds = 0.0f)
{
    auto& r = p.modulationSlots[slot];
    r = test::route(source, static_cast<ModDestination>(destination), amount);
    // Set after the assignment above, which replaces the whole slot and would wipe a smoothing
    // time written earlier.
    r.smoothingSeconds = smoothingSeconds;
}

// A route to the row of a parameter.
void addRowRoute(SynthVoiceParameters& p, std::size_t slot, ModSource source, const char* parameter, float amount)
{
    // A row's code is the first additional code plus the parameter's index, so index 4 gives
    // additionalModFirstCode + 4. No smoothing time is passed, so row routes take the default of
    // 0.
    addRoute(p, slot, source, additionalModFirstCode + additionalModParameterIndex(parameter), amount);
}

void soundingOsc2(SynthVoiceParameters& p)
{
    // The two arrays are offset by one: oscillatorEnabled counts from OSC 1, while
    // oscillatorBasics starts at OSC 2 because OSC 1 keeps its level in oscillatorGain. OSC 3 is
    // therefore enabled at index 2 and gets its gain at index 1.
    p.oscillatorEnabled[1] = 1;
    p.oscillatorBasics[0].gain = 0.6f;
}

// One case of the table. The edit runs on a default parameter record before render writes the
// quality mode, so a quality set by an edit would be overwritten.
struct Sound
{
    const char* name;
    std::function<void(SynthVoiceParameters&)> edit;
    // The value at the first note; render halves it at sample 12000, so 0.5 becomes 0.25.
    float wheel = 0.5f;
    // When false, the test demands that blocks of 64 and 256 count no lean sample at all, so a
    // sound that starts to render lean fails as well.
    bool lean = true;      // held notes render mostly on the block path
    int leanPercent = 90;  // of the first two held notes' samples at least (0: not counted)
};

// Each entry calls movingGenerators first and then changes single fields, so its own settings win
// over the shared ones. Entries that end after the lambda use the defaults: wheel at 0.5, lean, at
// least 90 percent.
const Sound sounds[] = {
    { "LFO on OSC 1's position, ENV 2 on its level, the wheel on filter 1's drive",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          addRoute(p, 0, ModSource::lfo1, 1, 0.5f);
          addRoute(p, 1, ModSource::env2, 9, 0.4f);
          // The wheel moves only once, halfway through the run, and the 10 ms smoother then has to
          // glide to the new value across block borders.
          addRoute(p, 2, ModSource::modWheel, 38, 0.6f, 0.01f);
      } },
    { "ENV 2 taking OSC 1 below the render threshold, three copies, an LFO on OSC 2's level",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.oscillatorGain = 0.5f;
          p.unisonVoices = 3;
          p.detuneCents = 15.0f;
          soundingOsc2(p);
          addRoute(p, 0, ModSource::env2, 9, -1.0f);
          addRoute(p, 1, ModSource::lfo1, 10, 0.8f);
      } },
    { "an LFO taking OSC 1's level across the render threshold both ways while it moves the position",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.oscillatorGain = 0.5f;
          // The same LFO drives both slots with opposite signs, so the position is still moving at
          // the samples where the level crosses the threshold.
          addRoute(p, 0, ModSource::lfo1, 9, -1.0f);
          addRoute(p, 1, ModSource::lfo1, 1, 0.7f);
      } },
    { "LFO on OSC 1's position and filter 1's cutoff, ENV 2 on OSC 1's level (the control blocks retune the filter)",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          addRoute(p, 0, ModSource::lfo1, 1, 0.5f);
          addRoute(p, 1, ModSource::lfo1, 3, 0.4f);
          addRoute(p, 2, ModSource::env2, 9, 0.4f);
      } },
    { "LFO on OSC 1's position, ENV 2 on OSC 1's pitch (the control blocks retune the oscillator)",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          addRoute(p, 0, ModSource::lfo1, 1, 0.5f);
          addRoute(p, 1, ModSource::env2, 5, 0.3f);
      } },
    { "LFO on OSC 1's position, a delayed LFO 2 on its pitch (still at a stretch's start, moving inside it)",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.lfos[1].scope = 1;
          p.lfos[1].rateHz = 6.0f;
          // At 48000 Hz this is 2462.4 samples, which is no multiple of 7, 64 or 256. Counted from
          // the first note, the delay ends inside a block for each of these sizes, and the pitch
          // starts to move there.
          p.lfos[1].delaySeconds = 0.0513f;
          addRoute(p, 0, ModSource::lfo1, 1, 0.5f);
          addRoute(p, 1, ModSource::lfo2, 5, 0.3f);
      } },
    { "LFO on every position, ENV 2 past the limit on OSC 2's, ENV 1 on OSC 3's level, the sculpt on",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.lfos[0].phase = 0.5f; // falling while ENV 2 is high
          soundingOsc2(p);
          p.oscillatorSources[1].engine = 1;
          p.oscillatorEnabled[2] = 1;
          p.oscillatorBasics[1].gain = 0.5f;
          p.vectorSculptMode = 2;
          p.vectorSculptAmount = 0.6f;
          addRoute(p, 0, ModSource::lfo1, 30, 0.7f, 0.005f);
          addRoute(p, 1, ModSource::macro2, 33, -0.3f);
          // This route and the next share destination 2. Taken as amount times source, the macro
          // held at 0.7 gives a steady 0.56 and ENV 2 up to 0.9 more, which together pass 1 near
          // the envelope's peak.
          addRoute(p, 2, ModSource::env2, 2, 0.9f);
          addRoute(p, 3, ModSource::macro2, 2, 0.8f);
          addRoute(p, 4, ModSource::env1, 23, -0.3f);
          addRoute(p, 5, ModSource::env1, 17, 0.4f);
      } },
    { "smoothed routes to pitch and cutoff, an inverted ENV 2, the macro on the noise level",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.lfoGains[1] = -0.8f; // ENV 2's level
          p.noiseEnabled = 1;
          p.noiseGain = 0.3f;
          // Three kinds of route run side by side here: 20 ms of smoothing, 10 ms, and none on the
          // macro, so one smoothing time cannot serve for all slots.
          addRoute(p, 0, ModSource::lfo1, 5, 0.1f, 0.02f);
          addRoute(p, 1, ModSource::env2, 3, 0.4f, 0.01f);
          addRoute(p, 2, ModSource::macro2, 35, 0.5f);
      } },
    { "ENV 2 on LFO 2's rate, LFO 2 on OSC 1's position (the control blocks retime LFO 2)",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.lfos[1].scope = 1;
          p.lfos[1].rateHz = 2.0f;
          // A chain: ENV 2 sets how fast LFO 2 runs, and LFO 2 moves the position. A retime at the
          // wrong sample would leave LFO 2's phase off from then on, which the generator
          // comparison at the end also sees.
          addRoute(p, 0, ModSource::env2, 62, 0.5f);
          addRoute(p, 1, ModSource::lfo2, 1, 0.6f);
      } },
    { "LFO 1 on OSC 1's position, then ENV 2 and LFO 1 smoothed on it, each its own time, LFO 1 smoothed on its level",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          // Three routes add up on one destination, and LFO 1 arrives there both raw and smoothed
          // over 4 ms, then again over 7 ms on the level. Smoother state therefore has to belong
          // to the route, not to the source.
          addRoute(p, 0, ModSource::lfo1, 1, 0.5f);
          addRoute(p, 1, ModSource::env2, 1, -0.3f, 0.011f);
          addRoute(p, 2, ModSource::lfo1, 1, 0.23f, 0.004f);
          addRoute(p, 3, ModSource::lfo1, 9, 0.4f, 0.007f);
      } },
    { "a delayed LFO 2 alone on OSC 1's pitch, LFO 1 running unread",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.lfos[1].scope = 1;
          p.lfos[1].rateHz = 5.0f;
          // 3508.8 samples at 48000 Hz, again inside a block of 7, 64 or 256. No slot reads LFO 1
          // in this sound, yet its phase is compared at the end, so it has to advance all the
          // same.
          p.lfos[1].delaySeconds = 0.0731f;
          addRoute(p, 0, ModSource::lfo2, 5, 0.3f);
      } },
    { "ENV 2 on ENV 3's decay time, ENV 3 on OSC 1's level, LFO on its position (the control blocks retime ENV 3)",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          auto& env3 = p.envelopes[1];
          env3.adsr.attackSeconds = 0.01f;
          env3.adsr.decaySeconds = 0.3f;
          env3.adsr.sustainLevel = 0.3f;
          env3.amount = 1.0f;
          addRoute(p, 0, ModSource::lfo1, 1, 0.5f);
          addRoute(p, 1, ModSource::env3, 9, 0.4f);
          // The decay time of ENV 3 changes while that envelope is running, and its level feeds
          // OSC 1 through the slot above, so a late retime shows in the samples as well as in the
          // envelope's level.
          addRoute(p, 2, ModSource::env2, 72, 0.5f);
      } },
    { "LFO 1's Lorenz output on: the routes evaluated one sample at a time",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.lfos[0].lorenz = true;
          soundingOsc2(p);
          addRoute(p, 0, ModSource::lfo1, 2, 0.6f);
          addRoute(p, 1, ModSource::env2, 9, 0.5f);
          addRoute(p, 2, ModSource::lfo1LorenzZ, 10, 0.3f);
      } },
    { "a level route on a Voltage slot",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.oscillatorEnabled[2] = 1;
          // Engine 5 is the one engineSounds lists as Voltage. The slot is OSC 3: index 2 among
          // the sources, index 1 for its gain, destination 23 for its level.
          p.oscillatorSources[2].engine = 5;
          p.oscillatorBasics[1].gain = 0.5f;
          addRoute(p, 0, ModSource::lfo1, 23, 0.5f);
      } },
    { "row routes: LFO 1 on OSC 1's fine tune, ENV 2 on LFO 2's skew, LFO 2 on OSC 1's position",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.lfos[1].scope = 1;
          p.lfos[1].rateHz = 2.5f;
          addRowRoute(p, 0, ModSource::lfo1, "fineCents", 0.5f);
          addRowRoute(p, 1, ModSource::env2, "lfo2Skew", 0.6f);
          addRoute(p, 2, ModSource::lfo2, 1, 0.5f);
      },
      0.5f, true, 95 },
    { "row routes: ENV 2 on ENV 3's and the amplitude's sustain, ENV 3 on filter 1's cutoff, two copies",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.unisonVoices = 2;
          p.detuneCents = 10.0f;
          auto& env3 = p.envelopes[1];
          env3.adsr.attackSeconds = 0.03f;
          env3.adsr.decaySeconds = 0.2f;
          env3.adsr.sustainLevel = 0.5f;
          env3.amount = 1.0f;
          addRowRoute(p, 0, ModSource::env2, "env3Sustain", -0.4f);
          addRowRoute(p, 1, ModSource::env2, "sustainPercent", -0.3f);
          addRoute(p, 2, ModSource::env3, 3, 0.4f);
      },
      0.5f, true, 95 },
    { "row routes: LFO 1 on a Zaded parameter of OSC 1, the wheel on OSC 3's fine tune",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          // The routed row below carries the same engine number, 12, in its name, so engine and
          // row have to be changed together.
          p.oscillatorSources[0].engine = 12;
          p.oscillatorEnabled[2] = 1;
          p.oscillatorBasics[1].gain = 0.5f;
          addRowRoute(p, 0, ModSource::lfo1, "osc1Architecture12P1", 0.7f);
          // Unlike the LFO's row, this one changes only when render halves the wheel, so the fine
          // tune stands still before and after that step.
          addRowRoute(p, 1, ModSource::modWheel, "osc3FineCents", 0.4f);
      },
      0.5f, true, 95 },
    { "row routes: LFO 1 on the output gain and the motion (smoothers gliding after each control block)",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          addRowRoute(p, 0, ModSource::lfo1, "masterGain", 0.3f);
          addRowRoute(p, 1, ModSource::env2, "soundDnaMotion", 0.5f);
      },
      0.5f, true, 95 },
    { "row routes: LFO 1 on the output level, ENV 2 on OSC 1's fine tune (the level gliding after each control block)",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          addRowRoute(p, 0, ModSource::lfo1, "ampOutputDb", 0.4f);
          addRowRoute(p, 1, ModSource::env2, "fineCents", 0.3f);
      },
      0.5f, true, 95 },
    { "row routes: LFO 1 on the unison phase spread (phases gliding), three copies",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.unisonVoices = 3;
          p.detuneCents = 15.0f;
          // The entry ends with a lean share of 0, which skips the lean checks while leaving the
          // bit comparisons in force.
          addRowRoute(p, 0, ModSource::lfo1, "unisonPhaseSpread", 0.5f);
      },
      0.5f, true, 0 },
    { "a 30 ms release ending inside a block: LFO 1 on OSC 1's position and filter 1's cutoff, ENV 1 on its level",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          // 1440 samples at 48000 Hz. Blocks start afresh at the release, and 1440 is 22.5 blocks
          // of 64 and about 5.6 of 256, so the nominal end falls inside a block for both.
          p.ampEnvelope.releaseSeconds = 0.03f;
          addRoute(p, 0, ModSource::lfo1, 1, 0.5f);
          addRoute(p, 1, ModSource::lfo1, 3, 0.4f);
          addRoute(p, 2, ModSource::env1, 9, -0.5f);
      } },
    { "a 2 ms release: ENV 2 on OSC 1's pitch, the wheel smoothed on its position, LFO 1 on OSC 2's level",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          soundingOsc2(p);
          // 100.8 samples, so the nominal end comes in the second block of 64 after the release,
          // or already in the first block of 256.
          p.ampEnvelope.releaseSeconds = 0.0021f;
          addRoute(p, 0, ModSource::env2, 5, 0.3f);
          addRoute(p, 1, ModSource::modWheel, 1, 0.6f, 0.01f);
          addRoute(p, 2, ModSource::lfo1, 10, 0.7f);
      } },
    { "row routes through a 40 ms release: LFO 1 on OSC 1's fine tune and ENV 2's sustain",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          // 1920 samples: exactly 30 blocks of 64 but 7.5 blocks of 256, so the nominal end meets
          // a block border in one size and the middle of a block in the other.
          p.ampEnvelope.releaseSeconds = 0.04f;
          addRowRoute(p, 0, ModSource::lfo1, "fineCents", 0.5f);
          addRowRoute(p, 1, ModSource::lfo1, "env2Sustain", 0.3f);
      },
      0.5f, true, 95 },
    // Rows reach an exciter's controls but never its switch: while it is off
    // the routes change nothing that sounds and the notes stay lean; while it
    // is on every sample takes the general path.
    { "row routes to exciter 1's controls while it is off: LFO 1 on its mode and level, ENV 2 on its route",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          addRowRoute(p, 0, ModSource::lfo1, "excitation1P1V23", 0.6f);
          addRowRoute(p, 1, ModSource::lfo1, "excitation1P2V23", 0.5f);
          addRowRoute(p, 2, ModSource::env2, "excitation1P18V23", 0.7f);
          addRowRoute(p, 3, ModSource::lfo1, "excitation2P2V23", -0.4f);
      },
      0.5f, true, 90 },
    { "exciter 1 on: LFO 1 on its mode, level and coarse tune, ENV 2 on its route",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.excitations[0].enabled = true;
          addRowRoute(p, 0, ModSource::lfo1, "excitation1P1V23", 0.6f);
          addRowRoute(p, 1, ModSource::lfo1, "excitation1P2V23", 0.5f);
          addRowRoute(p, 2, ModSource::lfo1, "excitation1P4V23", 0.3f);
          addRowRoute(p, 3, ModSource::env2, "excitation1P18V23", 0.7f);
      },
      0.5f, false },
    { "LFO on the position of OSC 1 playing the FM operators",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.oscillatorSources[0].engine = 4;
          addRoute(p, 0, ModSource::lfo1, 1, 0.5f);
      } },
    { "ENV 2 taking the FM operators' level to 0 and back, LFO 1 on their position, three copies",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.oscillatorGain = 0.5f;
          p.unisonVoices = 3;
          p.detuneCents = 9.0f;
          p.oscillatorSources[0].engine = 4;
          p.fm4.index = 0.5f;
          addRoute(p, 0, ModSource::env2, 9, -1.0f);
          addRoute(p, 1, ModSource::lfo1, 1, 0.4f);
      },
      0.5f, true, 0 },
    // The routed depth reaches the FM bank per sample; the bank reads LFO 1.
    // A block whose routed depth is 0 (the note's first) may render lean.
    { "LFO 1 row route on the FM bank's depth from 0, OSC 1 on the FM operators",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.oscillatorSources[0].engine = 4;
          p.fm4.modSource = 1;
          p.fm4.modDepth = 0.0f;
          addRowRoute(p, 0, ModSource::lfo1, "fm4ModDepth", 1.0f);
      },
      0.5f, true, 0 },
    { "ENV 2 row route on OSC 1's own FM bank depth, the bank on LFO 1",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          p.oscillatorSources[0].engine = 4;
          p.fmOwnBank[0] = true;
          // The shared bank is copied first and then changed. With the steps swapped, the copy
          // would overwrite the source and depth set below.
          p.oscillatorFm4[0] = p.fm4;
          p.oscillatorFm4[0].modSource = 1;
          // A small depth instead of the 0 of the entry above; this entry allows no lean sample at
          // all.
          p.oscillatorFm4[0].modDepth = 1.0e-3f;
          addRowRoute(p, 0, ModSource::env2, "osc1Fm4ModDepth", 0.8f);
      },
      0.5f, false },
    { "an LFO on filter 1's drive (the per-sample chain)",
      [](SynthVoiceParameters& p) {
          test::movingGenerators(p);
          addRoute(p, 0, ModSource::lfo1, 38, 0.5f);
      },
      0.5f, false },
};

// OSC 1 on each engine past the classic ones that renders mono copies (the
// FM operators whatever their gain), two
// copies, LFO 1 on its position and ENV 2 taking its level across the render
// threshold; OSC 3 on the same engine with an LFO on its level. Odd engines
// add a cutoff route (the sources render ahead of the filters), even ones a
// pitch route (the control blocks retune the oscillators).
std::vector<Sound> engineSounds()
{
    // Indexed by engine - 4, so the order and number of names have to follow the loop from 4 to
    // 13. Engine 12, for example, takes names[8], the Zaded entry.
    static const char* const names[] = {
        "moving routes on the FM operators",
        "moving routes on Voltage",  "moving routes on Poly Circuit", "moving routes on Reed",
        "moving routes on Ember",    "moving routes on Crosswind",    "moving routes on Foundry",
        "moving routes on Prism",    "moving routes on Zaded",        "moving routes on a mono Overtone",
    };
    std::vector<Sound> out;
    // The lambda captures the engine by value because it runs in render, long after this loop
    // variable is gone.
    for (int engine = 4; engine <= 13; ++engine)
        out.push_back({ names[engine - 4], [engine](SynthVoiceParameters& p) {
                           test::movingGenerators(p);
                           p.oscillatorGain = 0.5f;
                           p.unisonVoices = 2;
                           p.detuneCents = 12.0f;
                           p.oscillatorSources[0].engine = engine;
                           p.oscillatorEnabled[2] = 1;
                           p.oscillatorSources[2].engine = engine;
                           p.oscillatorBasics[1].gain = 0.5f;
                           addRoute(p, 0, ModSource::lfo1, 1, 0.6f);
                           addRoute(p, 1, ModSource::env2, 9, -1.0f);
                           addRoute(p, 2, ModSource::lfo1, 23, 0.4f, 0.004f);
                           // Engine 5 is odd and routes ENV 2 to destination 3, the cutoff; engine
                           // 4 is even and routes it to destination 5, the pitch.
                           addRoute(p, 3, ModSource::env2, engine % 2 == 1 ? 3 : 5, 0.3f);
                       } });
    return out;
}

// The source record up to the last source a route reads.
constexpr std::size_t sourceBytes = offsetof(ModulationSources, lfo2LorenzZ) + sizeof(float);

// The result of one run. Host-sample runs fill the per-sample frames and source records; block
// runs leave those empty and fill the mismatch and allocation counts instead. The remaining fields
// are written by both and compared directly.
struct Rendered
{
    std::vector<float> left, right;
    VoiceModulationFrame frame {};
    ModulationSources sources {};
    std::vector<double> generators;
    std::array<float, Voice::oscillatorCount * Voice::maxUnisonVoices> phases {};
    // Readings of one running counter, so the lean samples of a stretch are the difference of two
    // of them.
    std::uint64_t leanBeforeWheelMove = 0, leanBeforeRelease = 0, leanSamples = 0;
    std::vector<VoiceModulationFrame> frames; // after each sample (host-sample rendering)
    int frameMismatches = 0;                  // calls that left another frame than the reference's
    std::vector<ModulationSources> sourceRecords; // after each sample (host-sample rendering)
    int sourceMismatches = 0;                     // calls that left another source record than the reference's
    std::size_t allocations = 0;              // made inside renderBlock
};

// A note, a second note on the sounding voice, the wheel moved, a release;
// blockSize 0 renders host sample by host sample. Block rendering compares
// the modulation frame after each call with the reference's.
Rendered render(const Sound& sound, QualityMode quality, int blockSize, const Rendered* reference = nullptr)
{
    SynthVoiceParameters p;
    sound.edit(p);
    // Written after the edit, and the same quality goes to makeVoice, so the record and the voice
    // agree.
    p.qualityMode = static_cast<std::int32_t>(quality);
    auto voice = test::makeVoice(48000.0, quality, p);
    // Only the second macro is raised; it is the one the sounds read as macro2, and it holds its
    // value for the whole run.
    const float macros[8] = { 0.0f, 0.7f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    voice->setChannelPerformanceModulators(sound.wheel, 0.0f, 0.0f, 0.0f, macros);
    voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    constexpr int samples = 24000;
    constexpr int events[] = { 6000, 12000, 18000 };
    Rendered out;
    out.left.resize(samples);
    out.right.resize(samples);
    for (int i = 0; i < samples;)
    {
        // Calls are cut so that no event falls inside one. With blocks of 256, the call at 5888
        // would reach 6144, so it shrinks to 112 samples and the next begins at 6000. The test i <
        // e keeps a call that starts on an event from shrinking to 0 samples, which would stall
        // the loop.
        int n = blockSize == 0 ? 1 : std::min(blockSize, samples - i);
        for (int e : events)
            if (i < e && i + n > e)
                n = e - i;
        // Events are applied before sample i is rendered, at the same sample for each block size;
        // otherwise the runs would differ for reasons unrelated to the routes.
        if (i == events[0])
            voice->noteOn(64, 0.6f, 1, 2, -1.0, 0.0f, false, nullptr);
        if (i == events[1])
        {
            // Read before the wheel moves, so it covers the two held notes, samples 0 to 11999.
            out.leanBeforeWheelMove = voice->getControlBlockCounts().leanSamples;
            voice->setChannelPerformanceModulators(sound.wheel * 0.5f, 0.0f, 0.0f, 0.0f, macros);
        }
        if (i == events[2])
        {
            out.leanBeforeRelease = voice->getControlBlockCounts().leanSamples;
            voice->noteOff();
        }
        if (blockSize == 0)
        {
            voice->processSample(out.left[static_cast<std::size_t>(i)], out.right[static_cast<std::size_t>(i)], false, false, 0u);
            out.frames.push_back(voice->getModulationFrame());
            out.sourceRecords.push_back(voice->getModulationSources());
        }
        else
        {
            // The count is taken tightly around renderBlock, so the buffers of this function and
            // the work of noteOn do not enter it.
            const std::size_t allocationsBefore = test::threadAllocationCount();
            voice->renderBlock(out.left.data() + i, out.right.data() + i, n);
            out.allocations += test::threadAllocationCount() - allocationsBefore;
            // The reference keeps one record per sample, so the state after this call matches the
            // record of the call's last sample: a call of 112 samples from 5888 is held against
            // entry 5999. A block run therefore needs a reference; the default null pointer only
            // suits blockSize 0.
            const auto& expected = reference->frames[static_cast<std::size_t>(i + n - 1)];
            if (std::memcmp(&voice->getModulationFrame(), &expected, sizeof(expected)) != 0)
                ++out.frameMismatches;
            const auto& record = reference->sourceRecords[static_cast<std::size_t>(i + n - 1)];
            // Compares raw bytes up to and including lfo2LorenzZ. A source placed behind that
            // member would go unchecked until sourceBytes is extended.
            if (std::memcmp(&voice->getModulationSources(), &record, sourceBytes) != 0)
                ++out.sourceMismatches;
        }
        i += n;
    }
    out.frame = voice->getModulationFrame();
    out.sources = voice->getModulationSources();
    for (const auto& lfo : voice->getLfos())
        out.generators.push_back(lfo.getPhase());
    // Starts at 1, so the level of envelope 0 is not part of this list. LFO phases come first,
    // then the envelope levels, in the same order for both kinds of run.
    for (std::size_t e = 1; e < voice->getEnvelopes().size(); ++e)
        out.generators.push_back(voice->getEnvelopes()[e].getCurrentLevel());
    out.phases = voice->oscillatorPhases();
    out.leanSamples = voice->getControlBlockCounts().leanSamples;
    return out;
}
} // namespace

TEST(VoiceSampleRoutes, EqualHostSampleRenderingBitForBit)
{
    std::vector<Sound> all(std::begin(sounds), std::end(sounds));
    for (const auto& sound : engineSounds())
        all.push_back(sound);
    for (const auto& sound : all)
        for (QualityMode quality : { QualityMode::eco, QualityMode::normal, QualityMode::high })
        {
            const Rendered reference = render(sound, quality, 0);
            // Two silent runs would be equal bit for bit, so the reference has to sound before the
            // comparisons mean anything.
            EXPECT_GT(test::rms(reference.left, 0, reference.left.size()), 1.0e-3) << sound.name;
            for (int blockSize : { 1, 7, 64, 256 })
            {
                SCOPED_TRACE(testing::Message() << sound.name << ", quality " << int(quality) << ", blocks of " << blockSize);
                const Rendered block = render(sound, quality, blockSize, &reference);
                EXPECT_EQ(test::firstDifference(block.left, block.right, reference.left, reference.right), -1);
                EXPECT_EQ(std::memcmp(&block.frame, &reference.frame, sizeof(block.frame)), 0) << "modulation frame";
                EXPECT_EQ(block.frameMismatches, 0) << "modulation frames between calls";
                EXPECT_EQ(block.sourceMismatches, 0) << "modulation sources between calls";
                EXPECT_EQ(block.allocations, 0u) << "allocations while rendering";
                // Vectors and arrays compare by value, so 0.0 equals -0.0 here, whereas the memcmp
                // checks tell the two apart.
                EXPECT_EQ(block.generators, reference.generators) << "generator states";
                EXPECT_EQ(block.phases, reference.phases) << "oscillator phases";
                EXPECT_EQ(std::memcmp(&block.sources, &reference.sources, sourceBytes), 0) << "modulation sources";
                // Blocks of 1 and 7 still have to match in samples and state; only their lean
                // share is left open.
                if (blockSize >= 64)
                {
                    // The held notes render lean when the sound allows: all
                    // but the first block, and again once a smoothed wheel
                    // route has come to rest after the wheel moved (its
                    // smoother glides on, sample by sample, for about a
                    // sixth of a second).
                    const auto factor = static_cast<std::uint64_t>(qualityToFactor(quality));
                    // Lean samples are counted at the internal rate, so the host-sample limits
                    // below are multiplied by the quality factor.
                    if (!sound.lean)
                        EXPECT_EQ(block.leanSamples, 0u);
                    else if (sound.leanPercent > 0)
                    {
                        // For 90 percent and a factor of 1 the limit is 12000 * 90 / 100 = 10800,
                        // leaving up to about 1200 samples for the general path. Multiplying
                        // before dividing keeps the integer division from dropping the percentage.
                        EXPECT_GT(block.leanBeforeWheelMove, 12000 * factor * static_cast<std::uint64_t>(sound.leanPercent) / 100);
                        // Covers everything from the wheel move to the end, release included. A
                        // factor of 2 asks for more than 6000 * 2 / 10 = 1200 lean samples.
                        EXPECT_GT(block.leanSamples - block.leanBeforeWheelMove, 6000 * factor / 10);
                        EXPECT_GT(block.leanSamples, block.leanBeforeRelease) << "the release on the block path";
                    }
                }
            }
        }
}

namespace
{
// OSC 1 on the FM operators, its bank on a slow LFO 1, and the brightness
// (first-difference RMS over RMS) of each 20 ms window of a one-second note.
std::vector<double> fmBrightness(const char* row, bool ownBank, float baseDepth, bool routed)
{
    SynthVoiceParameters p;
    p.lfos[0].scope = 1;
    // One cycle lasts 24000 samples, so the one-second note holds two cycles, and the LFO crosses
    // zero about every 12.5 windows of 960 samples.
    p.lfos[0].rateHz = 2.0f;
    p.oscillatorSources[0].engine = 4;
    p.fmOwnBank[0] = ownBank;
    p.oscillatorFm4[0] = p.fm4;
    // Picks the bank that OSC 1 plays, and only that one gets the LFO and the base depth. The
    // shared bank was copied above, so the own bank starts from the same settings.
    Fm4Parameters& bank = ownBank ? p.oscillatorFm4[0] : p.fm4;
    bank.modSource = 1;
    bank.modDepth = baseDepth;
    if (routed)
        addRowRoute(p, 0, ModSource::lfo1, row, 1.0f);
    auto voice = test::makeVoice(48000.0, QualityMode::normal, p);
    voice->noteOn(57, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    std::vector<float> left(48000), right(48000);
    for (std::size_t i = 0; i < left.size(); ++i)
        voice->processSample(left[i], right[i], false, false, 0u);
    std::vector<double> out;
    // Skips the first 100 ms and yields 45 windows. Starting past 0 also keeps left[i - 1] inside
    // the buffer.
    for (std::size_t start = 4800; start + 960 <= left.size(); start += 960)
    {
        double level = 0.0, slope = 0.0;
        for (std::size_t i = start; i < start + 960; ++i)
        {
            level += double(left[i]) * left[i];
            slope += double(left[i] - left[i - 1]) * (left[i] - left[i - 1]);
        }
        // Both sums grow with the square of the level, so their ratio follows the spectrum and not
        // the loudness. A silent window gives 0 instead of a division by zero.
        out.push_back(level > 0.0 ? std::sqrt(slope / level) : 0.0);
    }
    return out;
}
} // namespace

// With the route the FM sidebands come and go with the LFO; without it the
// bank's depth stays at 0 or next to it.
TEST(VoiceSampleRoutes, RowRoutedFmDepthMovesTheSidebandsWithTheLfo)
{
    struct Case
    {
        const char* row;
        bool ownBank;
        float baseDepth;
    };
    // The base depth is tried at exactly 0 and just above it on the shared bank, and at 0 on the
    // oscillator's own bank, which has its own row.
    for (const Case c : { Case { "fm4ModDepth", false, 0.0f }, Case { "fm4ModDepth", false, 1.0e-3f },
                          Case { "osc1Fm4ModDepth", true, 0.0f } })
    {
        SCOPED_TRACE(testing::Message() << c.row << " from " << c.baseDepth);
        const auto still = fmBrightness(c.row, c.ownBank, c.baseDepth, false);
        const auto moving = fmBrightness(c.row, c.ownBank, c.baseDepth, true);
        // The sidebands' share over the unrouted tone's, past the onset: it
        // rises as the LFO swings off 0 either way and falls back near its
        // zero crossings (twice per cycle).
        double most = 0.0, least = 1.0e9;
        // Window 10 starts at sample 4800 + 10 * 960 = 14400, 0.3 s into the note.
        for (std::size_t i = 10; i < still.size(); ++i)
        {
            // Relative to the same window of the unrouted note, so changes both notes share cancel
            // out: 1.2 against 1.0 gives 0.2.
            const double excess = moving[i] / still[i] - 1.0;
            most = std::max(most, excess);
            least = std::min(least, excess);
        }
        EXPECT_GT(most, 0.1);
        // Tells movement from a constant offset. If the largest excess is 0.4, some window has to
        // fall below 0.2; a depth that merely stayed high would pass the line above and fail here.
        EXPECT_LT(least, 0.5 * most);
    }
}
