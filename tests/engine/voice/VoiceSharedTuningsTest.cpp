// Voices that take filter retune results from tunings they share render the
// bits of voices working out their own: a chord struck at once under an
// automated cutoff and resonance, across the cutoff laws (reference mode and
// its bend, key tracking, contour, stereo spread, the resonance curve,
// vector design frequency) and routings.
#include "engine/voice/SharedTunings.h"
#include "tests/engine/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace tembra;

// One filter setup of the chord. Where hits is false the audio still has to match, but the number
// of shared results is not checked.
struct Sound
{
    const char* name;
    std::function<void(SynthVoiceParameters&)> edit;
    bool hits; // the voices' tunings coincide (no key tracking)
};

const Sound sounds[] = {
    { "default record", [](SynthVoiceParameters&) {}, true },
    { "reference mode on both sides", [](SynthVoiceParameters& p) {
          p.filterPair12.manualReferenceHz = { 900.0f, 3000.0f };
      },
      true },
    { "reference mode with a contour", [](SynthVoiceParameters& p) {
          p.filterPair12.manualReferenceHz[0] = 1500.0f;
          p.filterPair12.contour[0] = 0.2f;
      },
      true },
    { "key tracking (tunings apart)", [](SynthVoiceParameters& p) {
          p.filterPair12.keyTracking = 0.8f;
          p.filterPair12.manualReferenceHz[0] = 1000.0f;
      },
      false },
    { "stereo spread, serial pair", [](SynthVoiceParameters& p) {
          p.filterPair12.stereoEnabled = { true, true };
          p.filterPair12.cutoffSpread = { 7.0f, -5.0f };
          p.filterPair12.routing = 1;
      },
      true },
    { "resonance curve, 24 dB", [](SynthVoiceParameters& p) {
          p.filterPair12.resonanceCurve = { true, true };
          p.filterPair12.slope24 = true;
          p.filterPair12.slopeGiven = true;
      },
      true },
    { "vector design frequency on filter 2", [](SynthVoiceParameters& p) {
          p.filterPair12.vectorFrequencyEnabled[1] = true;
          p.filterPair12.vectorFrequencyPosition[1] = 0.4f;
      },
      true },
};

// Cutoffs every block, the resonance every third.
void automate(SynthVoiceParameters& p, int step)
{
    // Over the 24 steps played here neither cutoff wraps: the first climbs from 300 to 2531 Hz and
    // the second falls from 5000 to 3367 Hz, so each block brings new cutoffs to tune to.
    p.filterPair12.cutoffHz = 300.0f + 97.0f * static_cast<float>(step % 37);
    p.filterPair12.cutoffHzB = 5000.0f - 71.0f * static_cast<float>(step % 29);
    // Between these steps the record keeps its last resonance. Step 12 gives 0.6, and step 15
    // wraps to 0.05 * 2 = 0.1.
    if (step % 3 == 0)
        p.filterPair12.resonance = 0.05f * static_cast<float>(step % 13);
}

struct Chord
{
    std::vector<std::vector<float>> left, right; // per voice
    std::uint64_t hits = 0;
};

Chord play(const Sound& sound, QualityMode quality, bool share)
{
    constexpr int notes[] = { 48, 55, 60, 64 };
    constexpr int block = 256, blocks = 24;
    SynthVoiceParameters p;
    sound.edit(p);
    // Declared before the voices and so destroyed after them, since they are handed a plain
    // pointer to it. It exists in both runs, which lets the unshared run report its hit count too.
    auto tunings = std::make_unique<SharedTunings>();
    std::vector<std::unique_ptr<Voice>> voices;
    for (const int note : notes)
    {
        voices.push_back(test::makeVoice(48000.0, quality, p));
        // Connected before the note starts, so tunings worked out at the strike can be shared as
        // well.
        voices.back()->shareTuningsThrough(share ? tunings.get() : nullptr);
        voices.back()->noteOn(note, 0.8f, 1, 1, -1.0, 0.0f, false, nullptr);
    }
    Chord chord;
    chord.left.assign(voices.size(), std::vector<float>(block * blocks));
    chord.right.assign(voices.size(), std::vector<float>(block * blocks));
    for (int b = 0; b < blocks; ++b)
    {
        automate(p, b);
        // All four voices render a block before the cutoffs move on, so they ask for the same
        // tunings close together, as in a chord.
        for (std::size_t v = 0; v < voices.size(); ++v)
        {
            voices[v]->takeParameters(p);
            voices[v]->renderBlock(chord.left[v].data() + b * block, chord.right[v].data() + b * block, block);
        }
    }
    chord.hits = tunings->hitCount();
    return chord;
}
} // namespace

TEST(VoiceSharedTunings, AChordSharingItsTuningsRendersTheBitsOfOwnTunings)
{
    for (const auto& sound : sounds)
        for (const QualityMode quality : { QualityMode::eco, QualityMode::normal })
        {
            SCOPED_TRACE(testing::Message() << sound.name << ", quality " << int(quality));
            const Chord shared = play(sound, quality, true);
            const Chord own = play(sound, quality, false);
            for (std::size_t v = 0; v < shared.left.size(); ++v)
            {
                SCOPED_TRACE(v);
                EXPECT_GT(test::rms(own.left[v], 0, own.left[v].size()), 1.0e-4);
                EXPECT_EQ(test::firstDifference(shared.left[v], shared.right[v], own.left[v], own.right[v]), -1);
            }
            // Shows that the comparison run really worked out its own tunings.
            EXPECT_EQ(own.hits, 0u);
            if (sound.hits)
            {
                // The chord makes 4 * 24 = 96 voice blocks, so this asks for more than ten hits
                // per voice block on average; sharing just one result per block would not reach
                // it.
                EXPECT_GT(shared.hits, 1000u);
            }
        }
}
