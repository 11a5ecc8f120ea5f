// The settled clean table read straight into router sums
// (Oscillator::addRoutedSamples) pinned by checksum: one frame and a frame
// pair, pitches from the sub range to the top of the keyboard (phases
// crossing binades, wrapping, increments on a tie), every target count and
// pan, channels apart and alike, runs of 1 to 500 samples chained across
// calls, at each lane width.
// Sums and the oscillator's phase and last output are hashed.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/sources/WideLanes.h"
#include "tests/engine/oscillators/WavetableRecord.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace oscillatorRoutedRunTest
{
using namespace tembra;

// Gains and pans of the buses' two channels.
struct Channels
{
    float leftGain, rightGain, leftPan, rightPan;
};

std::uint64_t renderCases(const Channels& channels)
{
    constexpr double pitches[] = { 8.1758, 55.0, 261.6256, 440.0, 1975.5, 4186.0, 12000.0 };
    constexpr float positions[] = { 0.0f, 0.37f, 1.0f };
    constexpr int lengths[] = { 1, 3, 4, 7, 64, 129, 256, 500 };
    std::uint64_t h = 0xcbf29ce484222325ull;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int rendered = 0;
    for (double hz : pitches)
        for (float position : positions)
            for (int variant = 0; variant < 6; ++variant)
            {
                Oscillator osc;
                osc.prepare(96000.0, &WavetableBank::factory(), 48000.0);
                osc.setSourceParameters(test::wavetableRecord(), {});
                osc.setFrequency(hz);
                osc.sourceNoteOn(true);
                std::vector<float> warm(8);
                osc.renderSamples(position, 0.0, OscWarpMode::off, 0.0f, warm.data(), 8);
                const int targets = variant / 2;
                const bool panned = variant % 2 == 1;
                for (int n : lengths)
                {
                    std::vector<float> sums(4 * 512);
                    for (auto& v : sums)
                        v = u(random);
                    Oscillator::RoutedBuses buses {};
                    buses.leftGain = channels.leftGain;
                    buses.rightGain = channels.rightGain;
                    buses.scale = 0.7071f;
                    buses.panned = panned;
                    buses.leftPan = channels.leftPan;
                    buses.rightPan = channels.rightPan;
                    buses.targets = targets;
                    buses.left[0] = sums.data();
                    buses.right[0] = sums.data() + 512;
                    buses.left[1] = sums.data() + 1024;
                    buses.right[1] = sums.data() + 1536;
                    buses.half[0] = targets == 2;
                    buses.half[1] = targets == 2;
                    const bool took =
                        osc.addRoutedSamples(position, 0.0, OscWarpMode::off, 0.0f, buses, n);
                    EXPECT_TRUE(took) << hz << " Hz, position " << position << ", variant " << variant << ", n " << n;
                    rendered += took ? 1 : 0;
                    h = test::GoldenChecksums::hashBytes(h, sums.data(), sums.size() * sizeof(float));
                    const double phase = osc.phase();
                    h = test::GoldenChecksums::hashBytes(h, &phase, sizeof phase);
                    h = test::GoldenChecksums::hashBytes(h, &osc.lastOutput, sizeof osc.lastOutput);
                }
            }
    EXPECT_GT(rendered, 0);
    return h;
}

TEST(OscillatorRoutedRun, SumsMatchTheRecordedChecksumAtEveryLaneWidth)
{
    // Channels apart, a centred copy whose two channels take the same terms,
    // and alike gains under pans apart.
    struct Case
    {
        const char* name;
        Channels channels;
        std::uint64_t recorded;
    };
    const Case cases[] = {
        { "apart", { 0.8f, 0.6f, 0.9f, 0.4f }, 0xc3d6fe6d578c6e0cull },
        { "centred", { 0.8f, 0.8f, 0.9f, 0.9f }, 0xa71394070127447bull },
        { "gains alike, pans apart", { 0.8f, 0.8f, 0.9f, 0.4f }, 0x4281eba26a411a0cull },
    };
    for (const Case& c : cases)
        for (LaneWidth width : { LaneWidth::eight, LaneWidth::four, LaneWidth::one })
        {
            limitLaneWidth(width);
            const std::uint64_t h = renderCases(c.channels);
            EXPECT_EQ(h, c.recorded) << c.name << ", lane width " << static_cast<int>(width) << ": got 0x" << std::hex
                                     << h;
        }
    limitLaneWidth(LaneWidth::eight);
}
} // namespace oscillatorRoutedRunTest
