// FX rack with slots switched off: the effect types of a factory sound's
// rack (Wirefield Surface: 47 24 32 17 35 39), each slot on or off, 48 kHz,
// 256-sample blocks of noise through processBlock, and an empty rack. Prints
// thread CPU seconds per audio second (median of the runs) for each rack.
// "switched" runs the slots on for a quarter of a second, then switches them
// off: their effects ring out on silence (they rest only after 8 s quiet).
//
//   tembra3-bench-fxrackoffslots [on|off|switched|empty] [--seconds S] [--runs N]
#include "bench/BenchClock.h"
#include "engine/fxrack/FxRack.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace tembra;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

} // namespace

int main(int argc, char** argv)
{
    std::string which = "off";
    double seconds = 4.0;
    int runs = 5;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            which = a;
    }
    auto p = std::make_unique<FxParameters>();
    if (which != "empty")
    {
        const int types[6] = { 47, 24, 32, 17, 35, 39 };
        for (int k = 0; k < 6; ++k)
        {
            p->slots[static_cast<std::size_t>(k)].type = types[k];
            p->slots[static_cast<std::size_t>(k)].mix = 0.5f;
            p->slots[static_cast<std::size_t>(k)].enabled = which == "on" || which == "switched";
        }
    }
    auto rack = std::make_unique<FxRack>();
    rack->prepare(sampleRate);
    rack->setParameters(*p);
    rack->reset();

    std::vector<float> left(blockSize), right(blockSize);
    std::minstd_rand random(5);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    if (which == "switched")
    {
        for (int b = 0; b < (int) (0.25 * sampleRate / blockSize); ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                left[(std::size_t) i] = noise(random);
                right[(std::size_t) i] = noise(random);
            }
            rack->processBlock(left.data(), right.data(), blockSize);
        }
        for (auto& slot : p->slots)
            slot.enabled = false;
        rack->setParameters(*p);
    }
    const int blocks = (int) (seconds * sampleRate / blockSize);
    std::vector<double> figures;
    for (int r = 0; r < runs; ++r)
    {
        const double t0 = tembra::bench::threadCpuSeconds();
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                left[(std::size_t) i] = noise(random);
                right[(std::size_t) i] = noise(random);
            }
            rack->setParameters(*p);
            rack->beginTelemetryBlock();
            rack->processBlock(left.data(), right.data(), blockSize);
            rack->endTelemetryBlock(blockSize);
        }
        figures.push_back((tembra::bench::threadCpuSeconds() - t0) / seconds);
    }
    std::sort(figures.begin(), figures.end());
    std::printf("rack %s: min %.5f max %.5f\n", which.c_str(), figures.front(), figures.back());
    std::printf("cpu seconds per audio second: %.5f\n", figures[figures.size() / 2]);
    return 0;
}
