// Two source mixes on the block path: FM and ring between OSC 1 and 2 when
// either plays an engine beyond the classic ones or a stereo Overtone, or
// routes move them; and the grain clouds mixed into the sources. Rendered in
// host blocks they give the same samples, bit for bit in both channels, and
// the same oscillator state as host sample by host sample rendering, at every
// quality, and the voice renders most of its samples as lean stretches.
#include "tests/engine/voice/VoiceEventScript.h"
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/ModulationRoute.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace tembra;

void osc2At(SynthVoiceParameters& p, float gain)
{
    // The two arrays count differently: oscillatorEnabled starts at OSC 1, so OSC 2 is index 1,
    // while oscillatorBasics starts at OSC 2, because the gain of OSC 1 is the separate field
    // oscillatorGain.
    p.oscillatorEnabled[1] = 1;
    p.oscillatorBasics[0].gain = gain;
}

// Destination codes: 1 and 2 the wave positions of OSC 1 and 2, 9 and 10 their levels.
void addRoute(SynthVoiceParameters& p, std::size_t slot, ModSource source, int destination, float amount)
{
    // Replaces whatever the slot held, so a case with two routes has to use two slots.
    p.modulationSlots[slot] = test::route(source, static_cast<ModDestination>(destination), amount);
}

using Case = test::ScriptedCase;

// A case is a name and a setup, and may add a change to the parameters that is made while the
// script runs. The cases vary which oscillator leaves the classic engines, how many copies play
// and what moves the levels, because each of these affects how the pair is mixed.
const Case cases[] = {
    { "ring, OSC 1 on Zaded beside a wavetable OSC 2", [](SynthVoiceParameters& p) {
          p.ringAmount = 0.6f;
          p.oscillatorSources[0].engine = 12;
          osc2At(p, 0.7f);
      } },
    { "FM into OSC 1 on FM Operators, three copies", [](SynthVoiceParameters& p) {
          p.fmAmount = 0.4f;
          p.oscillatorSources[0].engine = 4;
          osc2At(p, 0.8f);
          p.unisonVoices = 3;
          p.detuneCents = 12.0f;
      } },
    { "FM from a struck body on OSC 2 into a classic OSC 1", [](SynthVoiceParameters& p) {
          p.fmAmount = 0.5f;
          // OSC 1 is classic here, so the struck body on OSC 2 alone is what takes this pair out
          // of the plain case.
          p.oscillatorSources[0].engine = 1;
          test::struckBody(p.oscillatorSources[1], 32);
          osc2At(p, 0.7f);
      } },
    { "FM and ring from a struck body on OSC 2 into OSC 1 on Prism, own counts, split routing",
      [](SynthVoiceParameters& p) {
          p.fmAmount = 0.3f;
          p.ringAmount = 0.5f;
          p.oscillatorSources[0].engine = 11;
          test::struckBody(p.oscillatorSources[1], 64);
          osc2At(p, 0.6f);
          p.independentUnison = true;
          // OSC 1 plays three copies and OSC 2 two, so the copies of the pair cannot be matched
          // one to one.
          p.oscillatorUnisonVoices = { 3, 2, 1, 1 };
          p.detuneCents = 10.0f;
          p.stereoSpread = 0.8f;
          p.filterPair12.routing = 3;
      } },
    { "ring of a struck body on OSC 1 with OSC 2 on Zaded, two copies spread", [](SynthVoiceParameters& p) {
          p.ringAmount = 0.7f;
          test::struckBody(p.oscillatorSources[0], 16);
          p.oscillatorSources[1].engine = 12;
          osc2At(p, 0.8f);
          p.unisonVoices = 2;
          p.detuneCents = 15.0f;
          p.stereoSpread = 1.0f;
      } },
    { "ring of a struck body on OSC 2 under the vector sculpt, its amount gliding", [](SynthVoiceParameters& p) {
          // The change raises this to 0.9 during the script, so the block path has to follow the
          // glide sample by sample to stay equal.
          p.ringAmount = 0.4f;
          test::struckBody(p.oscillatorSources[1], 32);
          osc2At(p, 0.7f);
          p.vectorSculptMode = 2;
          p.vectorSculptAmount = 0.6f;
      },
      [](SynthVoiceParameters& p) { p.ringAmount = 0.9f; } },
    { "FM into OSC 1 on Zaded, an LFO on its position, ENV 2 on OSC 2's level", [](SynthVoiceParameters& p) {
          p.fmAmount = 0.5f;
          p.oscillatorSources[0].engine = 12;
          osc2At(p, 0.6f);
          test::movingGenerators(p);
          addRoute(p, 0, ModSource::lfo1, 1, 0.5f);
          addRoute(p, 1, ModSource::env2, 10, 0.4f);
      } },
    { "FM from a struck body on OSC 2, ENV 2 taking OSC 1 below the render threshold, three copies",
      [](SynthVoiceParameters& p) {
          p.fmAmount = 0.4f;
          // Starting from half level gives the route of amount -1 a short way to go, so OSC 1
          // drops out while OSC 2 must keep running as its modulator.
          p.oscillatorGain = 0.5f;
          test::struckBody(p.oscillatorSources[1], 32);
          osc2At(p, 0.7f);
          p.unisonVoices = 3;
          p.detuneCents = 15.0f;
          test::movingGenerators(p);
          addRoute(p, 0, ModSource::env2, 9, -1.0f);
          addRoute(p, 1, ModSource::lfo1, 1, 0.6f);
      } },
    { "ring of a struck body on OSC 2, an LFO taking OSC 1's level across the render threshold and its position",
      [](SynthVoiceParameters& p) {
          p.ringAmount = 0.8f;
          // The LFO swings to both signs, so the route lowers and raises the level in turn and OSC
          // 1 crosses the threshold again and again, in both directions and at points unrelated to
          // the block edges.
          p.oscillatorGain = 0.5f;
          test::struckBody(p.oscillatorSources[1], 16);
          osc2At(p, 0.7f);
          test::movingGenerators(p);
          addRoute(p, 0, ModSource::lfo1, 9, -1.0f);
          addRoute(p, 1, ModSource::lfo1, 1, 0.7f);
      } },
    { "FM from a struck body on OSC 2 into OSC 1 on FM Operators, ENV 2 taking its level to 0 and back",
      [](SynthVoiceParameters& p) {
          p.fmAmount = 0.5f;
          p.oscillatorGain = 0.5f;
          p.oscillatorSources[0].engine = 4;
          test::struckBody(p.oscillatorSources[1], 16);
          osc2At(p, 0.7f);
          test::movingGenerators(p);
          // Index 0 is ENV 2. At full sustain it does not fall back after the decay, so OSC 1 is
          // held down for as long as the note is held and returns when the envelope releases.
          p.envelopes[0].adsr.sustainLevel = 1.0f;
          addRoute(p, 0, ModSource::env2, 9, -1.0f);
          addRoute(p, 1, ModSource::lfo1, 1, 0.5f);
      } },
    { "ring of OSC 1 on Prism and OSC 2, an LFO on OSC 2's position, the sculpt on", [](SynthVoiceParameters& p) {
          p.ringAmount = 0.6f;
          p.oscillatorSources[0].engine = 11;
          osc2At(p, 0.7f);
          p.vectorSculptMode = 3;
          p.vectorSculptAmount = 0.5f;
          test::movingGenerators(p);
          addRoute(p, 0, ModSource::lfo1, 2, 0.6f);
      } },
};

// The grain clouds at an amount; the change at the first event glides it.
// The amount glides in over 30 ms at each note-on and after a change, on the
// block path while it glides to a set amount.
const Case clouds[] = {
    { "clouds over a wavetable OSC 1", [](SynthVoiceParameters& p) { p.doraziAmount = 0.5f; } },
    { "clouds over OSC 1 and 2, three copies, OSC 2's level gliding", [](SynthVoiceParameters& p) {
          p.doraziAmount = 0.7f;
          p.doraziSize = 30.0f;
          // OSC 2 starts at 0.6 and the change takes it to 0.2, so a source level glides
          // underneath the clouds while their own amount stays put.
          osc2At(p, 0.6f);
          p.unisonVoices = 3;
          p.detuneCents = 12.0f;
      },
      [](SynthVoiceParameters& p) { p.oscillatorBasics[0].gain = 0.2f; } },
    { "clouds under the sculpt, their amount changed", [](SynthVoiceParameters& p) {
          // The change more than doubles this to 0.9, which tests a glide between two set amounts
          // besides the one that starts from the note-on.
          p.doraziAmount = 0.4f;
          p.oscillatorSources[0].engine = 12;
          p.vectorSculptMode = 2;
          p.vectorSculptAmount = 0.6f;
      },
      [](SynthVoiceParameters& p) { p.doraziAmount = 0.9f; } },
    { "clouds beside a ring with a struck body on OSC 2, an LFO on OSC 1's position, ENV 2 on its level",
      [](SynthVoiceParameters& p) {
          p.doraziAmount = 0.6f;
          p.ringAmount = 0.5f;
          test::struckBody(p.oscillatorSources[1], 16);
          osc2At(p, 0.7f);
          test::movingGenerators(p);
          addRoute(p, 0, ModSource::lfo1, 1, 0.6f);
          addRoute(p, 1, ModSource::env2, 9, -1.0f);
      } },
    { "clouds gliding in at each note-on over a wavetable OSC 1, a short release",
      [](SynthVoiceParameters& p) {
          // The change for this case is empty and stands there because a further value follows it.
          // The amount thus stays at 0.5, and the glides come from the note-ons alone.
          p.doraziAmount = 0.5f;
          p.ampEnvelope.releaseSeconds = 0.02f;
      },
      [](SynthVoiceParameters&) {}, 0.93 },
    { "clouds over OSC 1 and 2 under FM, two copies, an LFO on OSC 2's position, their amount raised",
      [](SynthVoiceParameters& p) {
          // Raised to 0.8 by the change while the LFO moves OSC 2 and FM couples the two
          // oscillators, so the cloud glide meets a pair that is itself in motion.
          p.doraziAmount = 0.3f;
          p.fmAmount = 0.4f;
          osc2At(p, 0.6f);
          p.unisonVoices = 2;
          p.detuneCents = 9.0f;
          test::movingGenerators(p);
          addRoute(p, 0, ModSource::lfo1, 2, 0.5f);
      },
      [](SynthVoiceParameters& p) { p.doraziAmount = 0.8f; }, 0.97 },
};

using Rendered = test::ScriptedRender;

Rendered render(const Case& c, QualityMode quality, int blockSize)
{
    // Block size 0 stands for host sample by host sample rendering, which serves as the reference.
    return test::renderScript(c, quality, blockSize);
}

// Each case's host blocks against its host samples.
void expectBlocksEqualSamples(const Case& c)
{
    // The reference is rendered anew for each quality, because samples can be compared bit for bit
    // within one quality but not between two.
    for (QualityMode quality : { QualityMode::eco, QualityMode::normal, QualityMode::high })
    {
        const Rendered reference = render(c, quality, 0);
        // Two silent renderings would be equal as well, so the reference must first be shown to
        // sound.
        EXPECT_GT(test::rms(reference.left, 0, reference.left.size()), 1.0e-3) << c.name;
        test::expectBlocksEqualReference(c, quality, reference);
    }
}
} // namespace

TEST(VoicePairAndCloudBlock, PairRowsEqualHostSampleRenderingBitForBit)
{
    // Each row is one parameter setting and runs at all three qualities, so a new row in the table
    // is covered without touching the test.
    for (const auto& c : cases)
        expectBlocksEqualSamples(c);
}

TEST(VoicePairAndCloudBlock, GrainCloudsEqualHostSampleRenderingBitForBit)
{
    for (const auto& c : clouds)
        expectBlocksEqualSamples(c);
}
