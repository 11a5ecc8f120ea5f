// Cost of additional (row) routes that write oscillator source fields, the
// synth engine alone: 48 kHz, 256-sample blocks, an 8-note chord held.
//
//   tembra3-bench-rowroutes [--scenario NAME] [--seconds S] [--runs N]
//
// (the options of tembra3-bench, so bench/compare-builds.sh can pair builds).
//
// Scenarios:
//   chord8     the default sound
//   partial8   chord8 with LFO 1 on "OSC 1 PartialStructure 5", the route of
//              many factory sounds
//   detail8    chord8 with LFO 1 on OSC 1's detail 1 and LFO 2 on OSC 2's
//
// Prints the CPU seconds per audio second (the best of the runs, 3 by default).
#include "bench/BenchClock.h"
#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/synth/SynthEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

namespace
{
using namespace tembra;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

ModulationSlot rowRoute(ModSource source, const char* id, float amount)
{
    ModulationSlot slot {};
    slot.enabled = true;
    slot.source = source;
    slot.destination = static_cast<ModDestination>(additionalModFirstCode + additionalModParameterIndex(id));
    slot.amount = amount;
    return slot;
}

bool setUp(std::string_view name, SynthParameters& p)
{
    p.lfos[0].rateHz = 3.0f;
    p.lfos[1].rateHz = 1.7f;
    if (name == "chord8")
        return true;
    if (name == "partial8")
    {
        p.modulationSlots[0] = rowRoute(ModSource::lfo1, "osc1PartialStructureP5V19", 0.5f);
        return true;
    }
    if (name == "detail8")
    {
        p.modulationSlots[0] = rowRoute(ModSource::lfo1, "osc1EngineDetail0P1", 0.5f);
        p.modulationSlots[1] = rowRoute(ModSource::lfo2, "osc2EngineDetail0P1", 0.5f);
        return true;
    }
    return false;
}

double run(SynthEngine& engine, const SynthParameters& params, double seconds)
{
    engine.reset();
    engine.setTempoBpm(120.0);
    engine.setWavetableBanks(nullptr, nullptr, nullptr, nullptr);
    engine.setParameters(params);
    const int blocks = static_cast<int>(seconds * sampleRate / blockSize);
    std::vector<float> left(blockSize), right(blockSize);
    std::vector<MidiEvent> chord;
    for (int n = 0; n < 8; ++n)
    {
        MidiEvent e;
        e.type = static_cast<int>(MidiEventType::noteOn);
        e.note = 48 + 3 * n;
        e.channel = 1;
        e.velocity = 0.8f;
        chord.push_back(e);
    }
    const double start = tembra::bench::threadCpuSeconds();
    for (int b = 0; b < blocks; ++b)
        engine.process(left.data(), right.data(), blockSize, b == 0 ? chord.data() : nullptr,
                       b == 0 ? static_cast<int>(chord.size()) : 0);
    return (tembra::bench::threadCpuSeconds() - start) / (blocks * blockSize / sampleRate);
}
} // namespace

int main(int argc, char** argv)
{
    const char* name = "partial8";
    double seconds = 6.0;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--scenario") == 0)
            name = argv[i + 1];
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(0.1, std::atof(argv[i + 1]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else
        {
            std::fprintf(stderr, "tembra3-bench-rowroutes: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    auto engine = std::make_unique<SynthEngine>();
    auto params = std::make_unique<SynthParameters>();
    if (!setUp(name, *params))
    {
        std::fprintf(stderr, "tembra3-bench-rowroutes: unknown scenario %s\n", name);
        return 2;
    }
    engine->prepare(sampleRate, blockSize);
    double best = 1.0e30;
    for (int r = 0; r < runs; ++r)
        best = std::min(best, run(*engine, *params, seconds));
    std::printf("%s: %.1f s, best of %d\ncpu seconds per audio second: %.5f\n", name, seconds, runs, best);
    return 0;
}
