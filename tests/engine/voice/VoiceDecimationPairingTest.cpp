// Voices rendered with a decimation pairing: a stretch's output decimation
// waits for the next voice's and runs beside it. Whatever else a voice adds
// to the span comes after the waiting stretch's samples, so every span sample
// takes the voices' contributions in the order it takes them without the
// pairing. The span starts from a signal of its own (the voices before), so
// any change of that order changes bits.
#include "tests/engine/voice/VoiceTestSupport.h"
#include "tests/support/ModulationRoute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace tembra;

struct Player
{
    QualityMode quality = QualityMode::normal;
    bool sampleBySample = false; // an AD envelope under a route: the voice renders sample by sample
    int note = 48;
    bool circuit = false; // a circuit filter model: the half-band decimator, host sample by host sample
};

struct Case
{
    const char* name;
    std::vector<Player> players;
    bool pairs; // some stretches decimate beside another voice's
};

struct Render
{
    std::vector<float> left, right;
    std::uint64_t pairedStretches = 0;
};

Render render(const Case& k, bool paired, int block)
{
    std::vector<std::unique_ptr<Voice>> voices;
    for (const Player& player : k.players)
    {
        SynthVoiceParameters p;
        if (player.sampleBySample)
        {
            p.ampEnvelope.adMode = true;
            p.ampEnvelope.decaySeconds = 3.0f;
            p.modulationSlots[0] = test::route(ModSource::lfo1, ModDestination::filter1Cutoff, 0.3f);
        }
        if (player.circuit)
            p.filterPair12.model = static_cast<FilterModel>(4);
        voices.push_back(test::makeVoice(48000.0, player.quality, p));
        voices.back()->noteOn(player.note, 0.8f, 1, voices.size(), -1.0, 0.0f, false, nullptr);
    }
    constexpr int blocks = 10;
    Render out { std::vector<float>(static_cast<std::size_t>(block * blocks)),
                 std::vector<float>(static_cast<std::size_t>(block * blocks)) };
    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        out.left[i] = 0.3f * static_cast<float>(std::sin(0.013 * static_cast<double>(i)));
        out.right[i] = 0.2f * static_cast<float>(std::cos(0.029 * static_cast<double>(i)));
    }
    for (int b = 0; b < blocks; ++b)
    {
        DecimationPairing pairing;
        const auto at = static_cast<std::size_t>(b * block);
        for (auto& v : voices)
            v->renderBlock(out.left.data() + at, out.right.data() + at, block, paired ? &pairing : nullptr);
        pairing.settle();
        out.pairedStretches += pairing.pairedStretches();
    }
    return out;
}
} // namespace

TEST(VoiceDecimationPairing, EveryVoiceAddsItsSamplesInTurn)
{
    const Player plain {}, chordTone { QualityMode::normal, false, 55 }, fifth { QualityMode::normal, false, 62 };
    const Player perSample { QualityMode::normal, true, 59 };
    const Player eco { QualityMode::eco, false, 64 }, high { QualityMode::high, false, 67 };
    const Player circuit { QualityMode::normal, false, 57, true };
    const Case cases[] = {
        { "three voices rendered block-wise", { plain, chordTone, fifth }, true },
        { "a voice sample by sample between two", { plain, perSample, chordTone, fifth }, true },
        { "a voice without oversampling between two", { plain, eco, chordTone, fifth }, true },
        { "a voice at four times between two", { plain, high, chordTone, fifth }, true },
        { "a voice through a circuit filter between two", { plain, circuit, chordTone, fifth }, true },
        { "one voice", { plain }, false },
    };
    for (const auto& k : cases)
        for (int block : { 256, 100, 37 })
        {
            SCOPED_TRACE(testing::Message() << k.name << ", blocks of " << block);
            const Render alone = render(k, false, block);
            const Render paired = render(k, true, block);
            EXPECT_EQ(alone.pairedStretches, 0u);
            if (k.pairs)
            {
                EXPECT_GT(paired.pairedStretches, 10u);
            }
            else
            {
                EXPECT_EQ(paired.pairedStretches, 0u);
            }
            ASSERT_EQ(test::firstDifference(paired.left, paired.right, alone.left, alone.right), -1);
        }
}
