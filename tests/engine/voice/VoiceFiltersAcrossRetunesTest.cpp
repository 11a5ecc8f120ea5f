// A voice whose control blocks can only retune the filters (an automated or
// modulated cutoff) retunes them at every control block of a stretch first
// and then runs them once across it, each control block's tuning taken from
// its sample on. These tests render such sounds in host blocks and sample by
// sample and require the same samples bit for bit, over the filter routings,
// sides tuned apart, 24 dB sections with the resonance contour, a bypassed
// filter, a drive style without the fed run, an envelope on the cutoff,
// resting routes (the generators nobody reads caught up once per stretch and
// heard later), and filter models that cannot take the run (and must not).
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/ModulationRoute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace tembra;

struct Sound
{
    const char* name;
    void (*setUp)(SynthVoiceParameters&);
    void (*automate)(SynthVoiceParameters&, int step);
    bool acrossRetunes; // most samples run across retunes
    int period = 256;   // samples between two records
};

void cutoffs(SynthVoiceParameters& p, int step)
{
    p.filterPair12.cutoffHz = 400.0f + 60.0f * static_cast<float>(step % 40);
    p.filterPair12.cutoffHzB = 5000.0f - 90.0f * static_cast<float>(step % 30);
}

void cutoffsAndResonances(SynthVoiceParameters& p, int step)
{
    cutoffs(p, step);
    p.filterPair12.resonance = 0.05f + 0.02f * static_cast<float>(step % 35);
    p.filterPair12.resonanceB = 0.6f - 0.03f * static_cast<float>(step % 17);
}

const Sound sounds[] = {
    { "parallel, filter 2 unheard", [](SynthVoiceParameters&) {}, cutoffs, true },
    { "parallel, both heard, soft clip drive",
      [](SynthVoiceParameters& p) {
          p.filterRoute = { 2, 2, 2, 2, 2, 2 };
          p.filterPair12.driveStyle = DriveStyle::softClip;
          p.filterPair12.drive = 3.0f;
      },
      cutoffsAndResonances, true },
    { "serial 1 to 2", [](SynthVoiceParameters& p) { p.filterPair12.routing = 1; }, cutoffsAndResonances, true },
    { "serial 2 to 1, 24 dB and the resonance contour",
      [](SynthVoiceParameters& p) {
          p.filterPair12.routing = 2;
          p.filterRoute = { 1, 1, 1, 1, 2, 2 };
          p.filterPair12.slopeGiven = p.filterPair12.slopeGivenB = true;
          p.filterPair12.slope24 = p.filterPair12.slope24B = true;
          p.filterPair12.resonanceCurve = { true, true };
      },
      cutoffsAndResonances, true },
    { "split, sides tuned apart",
      [](SynthVoiceParameters& p) {
          p.filterPair12.routing = 3;
          p.filterPair12.cutoffSpread = { 7.0f, -5.0f };
          p.oscillatorEnabled[1] = 1;
      },
      cutoffs, true },
    { "serial, the sides parting as the spread glides in between two control blocks",
      [](SynthVoiceParameters& p) { p.filterPair12.routing = 1; },
      [](SynthVoiceParameters& p, int step) {
          cutoffs(p, step);
          p.filterPair12.cutoffSpread = { step % 2 == 0 ? 0.0f : 6.0f, 0.0f };
      },
      true, 252 },
    { "serial, filter 2 bypassed",
      [](SynthVoiceParameters& p) {
          p.filterPair12.routing = 1;
          p.filterPair12.modeB = FilterMode::bypass;
      },
      cutoffs, true },
    { "envelope 2 on filter 1's cutoff",
      [](SynthVoiceParameters& p) {
          p.filterPair12.cutoffHz = 500.0f;
          p.modulationSlots[0] = test::route(ModSource::env2, ModDestination::filter1Cutoff, 0.6f);
      },
      [](SynthVoiceParameters&, int) {}, true },
    { "a resting wheel route; LFO 1 and envelope 2 heard from the 25th record on",
      [](SynthVoiceParameters& p) {
          p.filterPair12.routing = 1;
          p.modulationSlots[0] = test::route(ModSource::modWheel, ModDestination::filter1Cutoff, 0.5f);
      },
      [](SynthVoiceParameters& p, int step) {
          cutoffs(p, step);
          if (step == 24)
          {
              p.modulationSlots[1] = test::route(ModSource::lfo1, ModDestination::filter2Cutoff, 0.3f);
              p.modulationSlots[2] = test::route(ModSource::env2, ModDestination::filter1Resonance, 0.4f);
          }
      },
      true },
    { "ladder model", [](SynthVoiceParameters& p) { p.filterPair12.model = FilterModel::ladder; }, cutoffs, false },
    { "serial, ladder model on filter 2",
      [](SynthVoiceParameters& p) {
          p.filterPair12.routing = 1;
          p.filterPair12.modelB = FilterModel::ladder;
      },
      cutoffs, false },
};
} // namespace

TEST(VoiceFiltersAcrossRetunes, EqualSampleBySampleRendering)
{
    constexpr int samples = 12288;
    for (const auto& sound : sounds)
        for (QualityMode quality : { QualityMode::eco, QualityMode::normal, QualityMode::high })
            for (int blockSize : { 256, 100, 37 })
            {
                SCOPED_TRACE(testing::Message() << sound.name << ", quality " << int(quality) << ", blocks of "
                                                << blockSize);
                std::uint64_t across = 0;
                auto run = [&](int size) {
                    SynthVoiceParameters p;
                    sound.setUp(p);
                    auto voice = test::makeVoice(48000.0, quality, p);
                    voice->noteOn(45, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
                    int step = 0;
                    const auto out = test::renderAutomated(*voice, p, samples, size, [&](SynthVoiceParameters& q) {
                        sound.automate(q, step++);
                        q.qualityMode = static_cast<std::int32_t>(quality);
                    }, sound.period);
                    across = voice->getControlBlockCounts().filterSamplesAcrossRetunes;
                    return out;
                };
                const auto reference = run(0);
                const auto blocks = run(blockSize);
                EXPECT_GT(test::rms(reference.left, 0, reference.left.size()), 1.0e-3);
                EXPECT_EQ(test::firstDifference(blocks.left, blocks.right, reference.left, reference.right), -1);
                const auto internal = static_cast<std::uint64_t>(samples * qualityToFactor(quality));
                if (sound.acrossRetunes)
                {
                    EXPECT_GT(across, internal / 2);
                }
                else
                {
                    EXPECT_EQ(across, 0u);
                }
            }
}
