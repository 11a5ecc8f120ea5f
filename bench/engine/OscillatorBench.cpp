// Oscillator throughput: copy-samples per second of the wavetable engine at
// 16 unison copies (goal: at least 50 million per second on one core), for
// the clean path, with drift, and with a phase warp; plus a classic engine.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/OscillatorTables.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace
{
struct Scenario
{
    const char* name;
    int engine;
    float drift;
    tembra::OscWarpMode warp;
    float warpAmount;
};

double copySamplesPerSecond(const Scenario& s)
{
    using namespace tembra;
    constexpr int copies = 16;
    constexpr int samples = 48000;
    std::array<Oscillator, copies> unison;
    OscillatorSourceParameters p {};
    p.engine = s.engine;
    p.character = 0.35f;
    p.drift = s.drift;
    for (int k = 0; k < 40; ++k)
        p.waveCircuit[static_cast<std::size_t>(k)] = waveCircuitControls[static_cast<std::size_t>(k)].defaultValue;
    for (int i = 0; i < copies; ++i)
    {
        unison[static_cast<std::size_t>(i)].prepare(48000.0, &WavetableBank::factory(), 48000.0);
        unison[static_cast<std::size_t>(i)].setFrequency(220.0 * (1.0 + 0.001 * i));
        unison[static_cast<std::size_t>(i)].setDriftIdentity(static_cast<std::uint32_t>(i + 1));
        unison[static_cast<std::size_t>(i)].reset(i / 16.0);
    }
    Oscillator::setUnisonSourceParameters(unison, p, {});
    for (auto& o : unison)
        o.sourceNoteOn(true);

    double best = 1e300;
    float sink = 0.0f;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < samples; ++n)
        {
            const float position = 0.5f + 0.4f * static_cast<float>(n) / samples;
            float sum = 0.0f;
            for (auto& o : unison)
                sum += o.processSample(position, 0.0, s.warp, s.warpAmount, 0.0f, OscWarpMode::off, 0.0f, false);
            sink += sum;
        }
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(stop - start).count());
    }
    if (sink == 12345.678f)
        std::printf("!");
    return copies * static_cast<double>(samples) / best;
}
} // namespace

int main()
{
    const Scenario scenarios[] = {
        {"wavetable, clean path", 0, 0.0f, tembra::OscWarpMode::off, 0.0f},
        {"wavetable, drift 6 cents", 0, 6.0f, tembra::OscWarpMode::off, 0.0f},
        {"wavetable, bend warp", 0, 0.0f, tembra::OscWarpMode::bendUp, 0.5f},
        {"Vintage (classic source)", 1, 0.0f, tembra::OscWarpMode::off, 0.0f},
    };
    for (const Scenario& s : scenarios)
        std::printf("%-28s %8.1f million copy-samples per second (16 copies)\n", s.name,
                    copySamplesPerSecond(s) / 1.0e6);
    return 0;
}
