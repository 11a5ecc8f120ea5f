// The stereo Overtone renderers (struck body, independent partials, partial
// structure) on the block path: rendered in host blocks they give the same
// samples, bit for bit in both channels, and the same oscillator state as
// host sample by host sample rendering, at every quality, and the voice
// renders most of its samples as lean stretches.
#include "engine/oscillators/OscillatorTables.h"
#include "tests/engine/voice/VoiceEventScript.h"
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace tembra;

// The partial structure's controls at their defaults, then the case's edits.
void partialControls(OscillatorSourceParameters& s, float partials)
{
    // Every control is rewritten, so a case must make its own edits to partialStructure after this
    // call or lose them.
    for (std::size_t k = 0; k < s.partialStructure.size(); ++k)
        s.partialStructure[k] = partialStructureControls[k].defaultValue;
    s.partialStructure[0] = partials; // PARTIALS
    s.partialStructure[1] = partials; // LIMIT
}

void independentPartials(OscillatorSourceParameters& s, float partials)
{
    // The engine and core numbers are the ones struckBody sets. That helper also switches
    // zadedModal on, while this one enables the partial structure instead.
    s.engine = 13;
    s.synthesisCore = 2;
    partialControls(s, partials);
    s.partialStructureEnabled = true;
}

using Case = test::ScriptedCase;

// The position of an entry matters: AllocatesNothing picks entries 1 and 3 by index, so inserting
// or reordering cases changes what it covers. Each entry has a name and an edit that sets up the
// patch, and some add a second edit of the same record, such as the one that cuts the partials
// from 160 to 48.
const Case cases[] = {
    { "struck body, 16 modes", [](SynthVoiceParameters& p) { test::struckBody(p.oscillatorSources[0], 16); } },
    { "struck body, 256 modes, three copies spread wide", [](SynthVoiceParameters& p) {
          // 256 is the top of the helper's scale: detail2 becomes 255 / 255 = 1. The 16 modes of
          // the case before give 15 / 255, about 0.059.
          test::struckBody(p.oscillatorSources[0], 256);
          p.unisonVoices = 3;
          p.detuneCents = 15.0f;
          p.stereoSpread = 1.0f;
      } },
    { "independent partials, 24, odd and even panned apart", [](SynthVoiceParameters& p) {
          auto& s = p.oscillatorSources[0];
          independentPartials(s, 24.0f);
          s.partialStructure[29] = -0.9f; // ODD PAN
          s.partialStructure[30] = 0.9f;  // EVEN PAN
          s.partialStereo = 1.0f;
      } },
    { "independent partials, 160, smoothed, moving pans, three copies", [](SynthVoiceParameters& p) {
          auto& s = p.oscillatorSources[0];
          independentPartials(s, 160.0f);
          s.spectrumSmoothPartials = true;
          s.partialStructure[31] = 1.0f;  // IMAGING: random pans
          s.partialStructure[18] = 60.0f; // RANDOM DEPTH
          s.partialStructure[19] = 0.5f;  // RANDOM RATE
          p.unisonVoices = 3;
          p.detuneCents = 10.0f;
          p.stereoSpread = 0.6f;
      },
      [](SynthVoiceParameters& p) { p.oscillatorSources[0].partialStructure[0] = 48.0f; } },
    { "partial structure on OSC 2 beside OSC 1, panned", [](SynthVoiceParameters& p) {
          // The synthesis core keeps its default here, unlike in independentPartials, so this case
          // covers the partial structure without core 2.
          auto& s = p.oscillatorSources[1];
          s.engine = 13;
          partialControls(s, 40.0f);
          s.partialStructure[30] = -0.7f;
          s.partialStructureEnabled = true;
          p.oscillatorEnabled[1] = 1;
          // oscillatorBasics has no entry for OSC 1: index 0 goes with oscillatorSources[1]. The
          // level of OSC 1 is p.oscillatorGain, as the gliding case below uses it.
          p.oscillatorBasics[0].gain = 0.8f;
          p.oscillatorBasics[0].pan = 0.5f;
      } },
    { "struck body, its level gliding down and up", [](SynthVoiceParameters& p) { test::struckBody(p.oscillatorSources[0], 64); },
      [](SynthVoiceParameters& p) { p.oscillatorGain = 0.4f; } },
    { "independent partials on OSC 2 fading in", [](SynthVoiceParameters& p) {
          independentPartials(p.oscillatorSources[1], 32.0f);
          p.oscillatorSources[1].partialStructure[29] = -0.6f;
          p.oscillatorEnabled[1] = 1;
          // The starting gain is above zero, so the oscillator already sounds before the second
          // edit raises it to 0.9.
          p.oscillatorBasics[0].gain = 0.2f;
      },
      [](SynthVoiceParameters& p) { p.oscillatorBasics[0].gain = 0.9f; } },
    { "struck body under the vector sculpt", [](SynthVoiceParameters& p) {
          test::struckBody(p.oscillatorSources[0], 32);
          p.vectorSculptMode = 2;
          p.vectorSculptAmount = 0.7f;
      } },
};

using Rendered = test::ScriptedRender;

Rendered render(const Case& c, QualityMode quality, int blockSize)
{
    return test::renderScript(c, quality, blockSize);
}
} // namespace

TEST(VoiceStereoOvertoneBlock, EqualsHostSampleRenderingBitForBit)
{
    // Eight cases at three qualities make 24 references, each rendered once and then compared with
    // the block renders.
    for (const auto& c : cases)
        for (QualityMode quality : { QualityMode::eco, QualityMode::normal, QualityMode::high })
        {
            // Block size 0 asks for the sample by sample render that serves as the reference.
            const Rendered reference = render(c, quality, 0);
            // Both channels sound and differ: the side channel is heard.
            EXPECT_GT(test::rms(reference.left, 0, reference.left.size()), 1.0e-3) << c.name;
            // Absolute differences are summed, so opposite signs cannot cancel. Without this check
            // a render with two equal channels would still pass the comparison below, and the
            // stereo path would go untested.
            double difference = 0.0;
            for (std::size_t i = 0; i < reference.left.size(); ++i)
                difference += std::abs(static_cast<double>(reference.left[i]) - reference.right[i]);
            EXPECT_GT(difference, 1.0e-3) << c.name;
            test::expectBlocksEqualReference(c, quality, reference);
        }
}

TEST(VoiceStereoOvertoneBlock, AllocatesNothing)
{
    // These two entries have the largest mode and partial counts of the table, 256 and 160, both
    // with three unison copies. Pointers into the table avoid copying the entries.
    for (const Case* c : { &cases[1], &cases[3] })
        for (QualityMode quality : { QualityMode::eco, QualityMode::high })
        {
            SynthVoiceParameters p;
            // Only the first edit is applied, so the count covers a steady patch and no parameter
            // change during the note.
            c->edit(p);
            auto voice = test::makeVoice(48000.0, quality, p);
            voice->noteOn(60, 0.9f, 1, 1, -1.0, 0.0f, false, nullptr);
            // The buffers are vectors and allocate, so they have to exist before the guard starts
            // counting.
            std::vector<float> left(512), right(512);
            test::AllocationGuard guard;
            // Nothing was rendered before the guard, so the very first block is counted too. Forty
            // blocks of 512 are 20480 samples, about 0.43 s at 48 kHz.
            for (int b = 0; b < 40; ++b)
                voice->renderBlock(left.data(), right.data(), 512);
            EXPECT_EQ(guard.allocations(), 0u) << c->name;
        }
}
