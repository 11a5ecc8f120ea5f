// FX rack benchmark: a full rack of 16 active slots (a mix of the types the
// engine runs) at 48 kHz, per-block parameter intake included, reported as a
// real-time factor, sample by sample and in whole blocks (as the engine runs it); then the memory two prepared racks hold at 48 kHz (the
// live rack and the transition rack), and the cost of one impulse reverb
// with a long factory response.
#include "engine/fxrack/FactoryImpulses.h"
#include "engine/fxrack/FxRack.h"
#include "engine/fxrack/ImportedImpulse.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace tembra;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

FxParameters fullRack(const std::shared_ptr<ImpulseReverb>& impulse)
{
    FxParameters p;
    // Character units, character delay, space reverb, tone filter, EQ,
    // convolution, and the rack's own drive, width, all-pass and delay stages.
    const int types[16] = {11, 12, 13, 15, 14, 33, 32, 26, 19, 0, 0, 0, 0, 11, 13, 15};
    const int inserts[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 7, 8, 0, 0, 0};
    for (int k = 0; k < 16; ++k)
    {
        auto& s = p.slots[static_cast<std::size_t>(k)];
        s.type = types[k];
        s.insertMode = inserts[k];
        s.mix = 0.6f;
        s.amount = 0.5f;
        s.phaseStages = 16;
    }
    p.slots[6].impulse = impulse;
    return p;
}

double runSeconds(FxRack& rack, FxParameters& p, double seconds, bool wholeBlocks)
{
    std::vector<float> left(blockSize), right(blockSize);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    const int blocks = static_cast<int>(seconds * sampleRate / blockSize);
    float sink = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        p.slots[0].mix = 0.5f + 0.1f * std::sin(0.01f * b);
        rack.setParameters(p);
        rack.beginTelemetryBlock();
        for (int i = 0; i < blockSize; ++i)
        {
            left[static_cast<std::size_t>(i)] = noise(rng);
            right[static_cast<std::size_t>(i)] = noise(rng);
        }
        if (wholeBlocks)
            rack.processBlock(left.data(), right.data(), blockSize);
        else
            for (int i = 0; i < blockSize; ++i)
                rack.processSample(left[static_cast<std::size_t>(i)], right[static_cast<std::size_t>(i)]);
        sink += left[0];
        rack.endTelemetryBlock(blockSize);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (sink == 12345.0f)
        std::puts("");
    return elapsed;
}
} // namespace

int main()
{
    const auto* hall = factoryIr::find("factory:ir:v1:concert-hall");
    auto impulse = Tembra3ImportedImpulse::fromSource(factoryIr::makeImpulse(*hall), factoryIr::sampleRate, sampleRate,
                                                      1.0, true, nullptr);

    // Full rack
    {
        FxParameters p = fullRack(impulse);
        auto rack = std::make_unique<FxRack>(0);
        rack->prepare(sampleRate);
        rack->setParameters(p);
        rack->reset();
        const double audio = 10.0;
        for (const bool wholeBlocks : { false, true })
        {
            rack->reset();
            const double elapsed = runSeconds(*rack, p, audio, wholeBlocks);
            std::printf("full rack, 16 active slots, 48 kHz, %d-sample blocks, %s: %.3f s for %.0f s of audio, "
                        "real-time factor %.1fx (%.2f%% of one core)\n",
                        blockSize, wholeBlocks ? "processBlock" : "processSample", elapsed, audio, audio / elapsed,
                        100.0 * elapsed / audio);
        }
    }

    // Per-block intake alone (copy and validation of the rack's settings)
    {
        FxParameters p = fullRack(impulse);
        auto rack = std::make_unique<FxRack>(0);
        rack->prepare(sampleRate);
        const int calls = 20000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
        {
            p.slots[1].mix = 0.5f + 0.0001f * static_cast<float>(i % 100);
            rack->setParameters(p);
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("setParameters: %.2f us per call (%.2f%% of one core at one call per %d samples)\n",
                    1e6 * elapsed / calls, 100.0 * (elapsed / calls) * sampleRate / blockSize, blockSize);
    }

    // Impulse reverb alone, one lane, 3.2 s response
    {
        const int n = static_cast<int>(10.0 * sampleRate);
        float l = 0.1f, r = 0.1f, sink = 0.0f;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
        {
            l = r = (i % 97) * 0.001f;
            impulse->process(0, l, r);
            sink += l;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("impulse reverb, %d-sample response, one lane: real-time factor %.1fx (%.3f)\n",
                    impulse->lengthSamples(), 10.0 / elapsed, static_cast<double>(sink) * 0.0);
    }

    // Memory of two prepared racks (live and transition)
    {
        const long before = residentKilobytes();
        auto live = std::make_unique<FxRack>(0);
        auto transition = std::make_unique<FxRack>(1);
        live->prepare(sampleRate);
        transition->prepare(sampleRate);
        FxParameters p = fullRack(impulse);
        live->setParameters(p);
        transition->setParameters(p);
        const long after = residentKilobytes();
        const double counted = static_cast<double>(live->memoryBytes() + transition->memoryBytes()) / (1024.0 * 1024.0);
        std::printf("two prepared racks at 48 kHz: %.1f MB counted (objects, rings, effect memories); "
                    "resident growth %.1f MB (goal: under 256 MB)\n",
                    counted, static_cast<double>(after - before) / 1024.0);
    }
    return 0;
}
