// Four OTA cascades (two voices' stereo pairs) stepped as two pair runs
// against one four-lane run, at 48 kHz (oversampled) and 96 kHz.
//
// Prints nanoseconds per base-rate sample of the four kernels (median of the
// rounds, with min-max), each way, and the ratio quad / pairs of each round
// (median, min-max). Both ways run in the same round on the same core, the
// order alternating. The outputs of both ways are compared bit for bit.
#include "engine/filters/FilterCircuitKernels.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
using namespace tembra;

constexpr int samples = 4096;
float input[4][samples];
float output[4][samples];
volatile float sink = 0.0f;

void setUp(std::array<FilterCircuitKernels, 4>& k, double rate, int model)
{
    for (int n = 0; n < 4; ++n)
    {
        k[static_cast<std::size_t>(n)].prepare(rate);
        FilterCircuitKernels& f = k[static_cast<std::size_t>(n)];
        f.model = model;
        f.cutoffHz = 600.0f + 250.0f * static_cast<float>(n);
        f.resonance = 0.55f + 0.1f * static_cast<float>(n % 2);
        f.circuitP1 = 0.3f;
        f.circuitP2 = 0.4f;
        f.dcoHpf = 0;
        f.updateCoefficients();
    }
}

[[gnu::noinline]] void runPairs(std::array<FilterCircuitKernels, 4>& k) noexcept
{
    for (int i = 0; i < samples; ++i)
    {
        FilterCircuitKernels::processPair(k[0], k[1], input[0][i], input[1][i], output[0][i], output[1][i]);
        FilterCircuitKernels::processPair(k[2], k[3], input[2][i], input[3][i], output[2][i], output[3][i]);
    }
}

[[gnu::noinline]] void runQuad(std::array<FilterCircuitKernels, 4>& k) noexcept
{
    FilterCircuitKernels* const kernels[4] = { &k[0], &k[1], &k[2], &k[3] };
    for (int i = 0; i < samples; ++i)
    {
        const float x[4] = { input[0][i], input[1][i], input[2][i], input[3][i] };
        float y[4];
        (void)FilterCircuitKernels::processQuad(kernels, x, y);
        for (int n = 0; n < 4; ++n)
            output[n][i] = y[n];
    }
}

template <typename Run>
double timeRun(Run&& run) noexcept
{
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const auto t1 = std::chrono::steady_clock::now();
    sink = output[3][samples - 1];
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / samples;
}

struct Spread
{
    double median, low, high;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return { v[v.size() / 2], v.front(), v.back() };
}

void measure(const char* name, double rate, int model)
{
    std::array<FilterCircuitKernels, 4> pairs {}, quad {};
    setUp(pairs, rate, model);
    setUp(quad, rate, model);
    // The same history for both: compare every output.
    runPairs(pairs);
    float first[4][samples];
    std::memcpy(first, output, sizeof output);
    runQuad(quad);
    const bool same = std::memcmp(first, output, sizeof output) == 0;
    std::vector<double> a, b, r;
    for (int round = 0; round < 41; ++round)
    {
        double ta, tb;
        if (round % 2 == 0)
        {
            ta = timeRun([&] { runPairs(pairs); });
            tb = timeRun([&] { runQuad(quad); });
        }
        else
        {
            tb = timeRun([&] { runQuad(quad); });
            ta = timeRun([&] { runPairs(pairs); });
        }
        a.push_back(ta);
        b.push_back(tb);
        r.push_back(tb / ta);
    }
    const Spread sa = spread(a), sb = spread(b), sr = spread(r);
    std::printf("%-28s pairs %6.1f ns (%.1f-%.1f), quad %6.1f ns (%.1f-%.1f), quad / pairs %.3f (%.3f-%.3f)%s\n",
                name, sa.median, sa.low, sa.high, sb.median, sb.low, sb.high, sr.median, sr.low, sr.high,
                same ? "" : "  OUTPUTS DIFFER");
}
} // namespace

int main()
{
    std::uint32_t seed = 12345u;
    for (auto& channel : input)
        for (float& x : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            x = 0.8f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
    measure("Palisade, 48 kHz (2x)", 48000.0, 7);
    measure("Contour, 48 kHz (2x)", 48000.0, 8);
    measure("Palisade, 96 kHz", 96000.0, 7);
    measure("State Variable, 48 kHz (2x)", 48000.0, 4);
    return 0;
}
