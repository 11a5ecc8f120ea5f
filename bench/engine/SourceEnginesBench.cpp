// Synthesised source engines: nanoseconds per unison-copy-sample at 16
// unison copies (a second argument: another count, 1-16), rendered through addUnisonSamples in blocks of 16 as the
// voice does (controls held still). Goals: FM operators, the analog-modelled
// sources and the wave circuit at most 15 ns; the partial engines at their
// largest partial count at least 2 million copy-samples per second per core.
//
// Figures are printed; see the closing note of the change that added them.
// Times are the thread's CPU time (best of three runs), so that other work
// on a shared machine does not count; wall times print beside them.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorTables.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace
{
using namespace tembra;

struct Scenario
{
    const char* name;
    int engine;
    int shape = 0;
    int core = 0;
    bool waveCircuit = false;
    bool partialStructure = false;
    bool modal = false;
    float detail1 = 0.3f, detail2 = 0.3f, detail3 = 0.3f;
    float partials = 32.0f; // partial structure count
};

double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1.0e-9 * static_cast<double>(t.tv_nsec);
}

struct Rates
{
    double cpu;  // copy-samples per second of thread CPU time
    double wall; // copy-samples per second of wall time
};

constexpr int maxCopies = 16;

Rates copySamplesPerSecond(const Scenario& s, int samples, int copies)
{
    constexpr int block = 16;
    std::vector<Oscillator> unison(static_cast<std::size_t>(copies));
    OscillatorSourceParameters p {};
    p.engine = s.engine;
    p.sourceShape = s.shape;
    p.character = 0.5f;
    p.detail1 = s.detail1;
    p.detail2 = s.detail2;
    p.detail3 = s.detail3;
    p.synthesisCore = s.core;
    p.waveCircuitEnabled = s.waveCircuit;
    p.partialStructureEnabled = s.partialStructure;
    p.zadedModal = s.modal;
    for (int k = 0; k < 40; ++k)
        p.waveCircuit[static_cast<std::size_t>(k)] = waveCircuitControls[static_cast<std::size_t>(k)].defaultValue;
    for (int k = 0; k < 38; ++k)
        p.partialStructure[static_cast<std::size_t>(k)] = partialStructureControls[static_cast<std::size_t>(k)].defaultValue;
    p.partialStructure[0] = s.partials;
    p.partialStructure[1] = s.partials;
    Fm4Parameters fm {};
    fm.algorithm = 0;
    fm.index = 0.5f;
    fm.feedback = 0.3f;
    for (int k = 0; k < 4; ++k)
        fm.operators[static_cast<std::size_t>(k)] = {static_cast<float>(k + 1), 0.8f, 0.01f, 0.3f, 0.7f, 0.3f};
    for (int i = 0; i < copies; ++i)
    {
        Oscillator& o = unison[static_cast<std::size_t>(i)];
        o.prepare(48000.0, &WavetableBank::factory(), 48000.0);
        o.setFrequency(55.0 * (1.0 + 0.001 * i));
        o.setDriftIdentity(static_cast<std::uint32_t>(i + 1));
        o.reset(i / 16.0);
    }
    Oscillator::setUnisonSourceParameters(unison, p, fm);
    for (auto& o : unison)
    {
        o.setNoteExpression(1.0f, false, 33);
        o.sourceNoteOn(true);
    }
    double best = 1e300, bestWall = 1e300;
    float sink = 0.0f;
    std::array<float, block> left {}, right {};
    std::array<float, maxCopies> phases {}, gains {};
    Fm4LaneStore fmStore; // the voice's, per oscillator slot
    gains.fill(0.5f);
    for (int run = 0; run < 3; ++run)
    {
        const double cpuStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < samples; n += block)
        {
            left.fill(0.0f);
            right.fill(0.0f);
            Oscillator::addUnisonSamples(std::span(unison), &fmStore, 0.4f, phases.data(), OscWarpMode::off, 0.0f, left.data(),
                                         right.data(), gains.data(), gains.data(), block);
            sink += left[3] + right[7];
        }
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, threadSeconds() - cpuStart);
        bestWall = std::min(bestWall, std::chrono::duration<double>(stop - start).count());
    }
    if (sink == 12345.678f)
        std::printf("!");
    const double copySamples = copies * static_cast<double>(samples);
    return {copySamples / best, copySamples / bestWall};
}
} // namespace

int main(int argc, char** argv)
{
    // An argument picks the scenarios whose name contains it.
    const std::string only = argc > 1 ? argv[1] : "";
    const int copies = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, maxCopies) : maxCopies;
    const Scenario scenarios[] = {
        {"FM Operators", 4},
        {"Voltage saw", 5, 0},
        {"Voltage pulse", 5, 1},
        {"Reed", 7},
        {"Ember", 8},
        {"Crosswind", 9},
        {"Foundry", 10},
        {"Prism (table blend 0.3)", 11},
        {"Zaded", 12},
        {"wave circuit", 0, 0, 0, true},
        {"Spectrum table core", 0, 0, 2},
        {"Overtone bank, 77 partials", 13},
        {"Overtone bank, 256 partials", 13, 0, 0, false, false, false, 0.3f, 1.0f, 0.3f},
        {"struck body, 256 modes", 13, 1, 2, false, false, true, 0.1f, 1.0f, 1.0f},
        {"partial structure, 512", 13, 0, 0, false, true, false, 0.3f, 0.3f, 0.3f, 512.0f},
        {"partial core, 512", 13, 0, 2, false, false, false, 0.3f, 0.3f, 0.3f, 512.0f},
    };
    for (const Scenario& s : scenarios)
    {
        if (!only.empty() && std::string(s.name).find(only) == std::string::npos)
            continue;
        // (as many copy-samples at any count: fewer copies, more samples)
        const Rates rate = copySamplesPerSecond(s, (s.engine == 13 ? 4800 : 48000) * maxCopies / copies, copies);
        std::printf("%-30s %8.2f million copy-samples per second (%d copies), %7.2f ns each (CPU; wall %7.2f ns)\n",
                    s.name, rate.cpu / 1.0e6, copies, 1.0e9 / rate.cpu, 1.0e9 / rate.wall);
    }
    return 0;
}
