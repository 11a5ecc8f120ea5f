// Shared lookup tables are built before the first block: after construction
// and prepare, blocks that switch to every drive shape, every wave shape and
// every graph routing build none (the engine's table build counter stays).
#include "engine/core/TableBuilds.h"
#include "engine/synth/SynthEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace tembra;

// Drives a whole synth engine through parameter switches and checks that the running count of
// table builds stays where it was. Each test makes an EngineRun, which prepares the engine; the
// three switching tests then sound a chord, read the count and change the run's parameter record
// step by step. A change reaches the engine through play, which pushes the record before it
// renders. The chord gets no note-off, so its keys stay down during the switches.
constexpr int blockSize = 256;

struct EngineRun
{
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<SynthParameters> parameters = std::make_unique<SynthParameters>();
    // Written as a copy from vector(blockSize) because braces would make a vector of one element
    // with the value 256.
    std::vector<float> left = std::vector<float>(blockSize), right = std::vector<float>(blockSize);

    EngineRun()
    {
        engine->prepare(48000.0, blockSize);
        engine->setParameters(*parameters);
    }

    void play(const std::vector<MidiEvent>& events = {})
    {
        engine->setParameters(*parameters);
        engine->process(left.data(), right.data(), blockSize, events.data(), static_cast<int>(events.size()));
    }

    void strike()
    {
        std::vector<MidiEvent> chord;
        for (int note : {48, 55, 64})
        {
            MidiEvent e;
            e.type = MidiEventType::noteOn;
            e.note = note;
            e.channel = 1;
            e.velocity = 0.8f;
            chord.push_back(e);
        }
        play(chord);
    }
};

// Three blocks after a switch, the count unchanged.
void expectNoBuilds(EngineRun& run, std::uint64_t built, const std::string& what)
{
    for (int block = 0; block < 3; ++block)
        run.play();
    // The caller's baseline is not read again after a build, so one build makes the later checks
    // of the same test fail too. The first label reported names the switch that caused it.
    EXPECT_EQ(tableBuildCount(), built) << what;
}

TEST(TableBuilds, EngineConstructionBuildsTheSharedTables)
{
    EngineRun run;
    EXPECT_GT(tableBuildCount(), 0u);
}

TEST(TableBuilds, FirstBlocksAfterEveryDriveShapeBuildNone)
{
    EngineRun run;
    run.strike();
    // Read after the chord's block, so a later rise can come only from the blocks that follow.
    const std::uint64_t built = tableBuildCount();
    for (int slot : {0, 7})
        for (int mode : {2, 3, 4})
            for (int shape = 0; shape <= 17; ++shape)
            {
                // Slot 0 keeps its last setting, mode 4 with shape 17, while slot 7 is stepped, so
                // both slots are in use in the second half.
                auto& s = run.parameters->fx.slots[static_cast<std::size_t>(slot)];
                s.insertMode = mode;
                s.shape = shape;
                s.amount = 0.7f;
                expectNoBuilds(run, built,
                               "slot " + std::to_string(slot) + " mode " + std::to_string(mode) + " shape "
                                   + std::to_string(shape));
            }
}

TEST(TableBuilds, FirstBlocksAfterEveryWaveShapeBuildNone)
{
    EngineRun run;
    run.strike();
    const std::uint64_t built = tableBuildCount();
    run.parameters->warpAmount = 1.0f;
    for (int type = 0; type <= 23; ++type)
    {
        for (auto& warp : run.parameters->phaseWarps)
        {
            warp.type = {type, type};
            warp.amount = {0.8f, 0.5f};
        }
        expectNoBuilds(run, built, "wave shape " + std::to_string(type));
    }
}

TEST(TableBuilds, FirstBlocksAfterEveryGraphBuildNone)
{
    EngineRun run;
    run.strike();
    const std::uint64_t built = tableBuildCount();
    // The second true covers going back to the graph after it was off, and leaves it on for the
    // destination loop below.
    for (bool enabled : {true, false, true})
    {
        run.parameters->audioGraphEnabled = enabled;
        run.parameters->fx.graphMode = enabled;
        expectNoBuilds(run, built, enabled ? "graph on" : "graph off");
    }
    run.parameters->audioGraphDNodeEnabled = true;
    for (int destination = 0; destination <= 4; ++destination)
    {
        for (auto& node : run.parameters->audioGraphNodes)
        {
            node.destination = destination;
            node.balance = 0.3f;
            node.sends = {0.5f, 0.25f};
        }
        run.parameters->audioGraphDNode.destination = destination;
        // Moves with the destination, from 0.0 at destination 0 to 0.8 at destination 4, so each
        // step changes both.
        run.parameters->audioGraphSeriesToParallel = 0.2f * static_cast<float>(destination);
        run.parameters->audioGraphVoiceSend = 0.6f;
        expectNoBuilds(run, built, "graph destination " + std::to_string(destination));
    }
}
} // namespace
