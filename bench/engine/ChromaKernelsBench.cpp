// Spectrum kernels and variant networks: samples per second one kernel
// processes on one core at 2x oversampling (prepared at 96 kHz for a 48 kHz
// host), with the controls re-set every 64 samples as a voice's filter update
// does. The steep split is also shown at 1x (48 kHz) against the load of 512
// filters (64 voices x 4 filters x 2 channels) at 48 kHz.
//
//   tembra3-bench-spectrumkernels                 the table
//   tembra3-bench-spectrumkernels steep512 MODE   one second of 48 kHz audio through 512
//                                                 steep splits (MODE 0 low-pass, 2 band-pass,
//                                                 4 band-reject), for timing from outside
//                                                 (farm-bench): real time when it takes under 1 s
#include "engine/filters/BiquadKernel.h"
#include "engine/filters/MatchedLadderKernel.h"
#include "engine/filters/PhaseBlendFilter.h"
#include "engine/filters/SteepSplitFilter.h"
#include "engine/filters/TappedCascadeFilter.h"
#include "engine/filters/TunedCombKernel.h"
#include "engine/filters/VowelBankKernel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Receives the summed outputs of a run. The store to a volatile is observable, so the optimizer
// cannot drop the filtering as unused work.
volatile float sink = 0.0f;

// Best of a few runs, in samples per second.
double samplesPerSecond(const std::function<void(int)>& set, const std::function<float(float)>& process)
{
    constexpr int block = 64;
    // 1 << 20 is 1,048,576 samples, or 16,384 whole blocks of 64. The division has to be exact: a
    // block size that left a remainder would process more samples than the rate below counts.
    constexpr int samples = 1 << 20;
    double best = 0.0;
    // The oscillator restarts with each run, but the kernel behind the two callbacks keeps its
    // state, so later runs continue from where the last one stopped. Keeping the highest rate
    // discards runs slowed by other load.
    for (int run = 0; run < 5; ++run)
    {
        float phase = 0.0f, acc = 0.0f;
        const auto start = std::chrono::steady_clock::now();
        // The set call lies inside the timed stretch, so the figure includes one control update
        // spread over 64 samples, plus one indirect std::function call per sample.
        for (int n = 0; n < samples; n += block)
        {
            set(n);
            for (int i = 0; i < block; ++i)
            {
                // A sawtooth between -1 and 1, halved on the way in. A step of 0.0123 over a span
                // of 2 repeats about every 163 samples, roughly 590 Hz at 96 kHz.
                phase += 0.0123f;
                if (phase > 1.0f)
                    phase -= 2.0f;
                acc += process(0.5f * phase);
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sink = acc;
        best = std::max(best, samples / seconds);
    }
    return best;
}

// Moves between 800 and 1600 as n advances. One cycle takes about 6283 samples, or some 98 blocks,
// so successive blocks pass different values to set.
float sweep(int n)
{
    return 1200.0f + 400.0f * std::sin(0.001f * static_cast<float>(n));
}

void report(const char* name, double perSecond)
{
    // Converts one rate into both units: 50,000,000 samples per second prints as 50.00 M samples/s
    // and 20.0 ns/sample.
    std::printf("  %-34s %8.2f M samples/s  (%6.1f ns/sample)\n", name, perSecond * 1e-6, 1e9 / perSecond);
}
} // namespace

// One second at 48 kHz through 512 separate steep splits, a block of 64 samples per filter in turn.
int steep512(tembra::FilterMode mode)
{
    constexpr int filters = 512;
    constexpr int block = 64;
    // Each filter is its own object, so every block walks through the state of all 512, as
    // separate voices would, instead of reusing one small state.
    std::vector<tembra::SteepSplitFilter> bank(filters);
    for (int f = 0; f < filters; ++f)
    {
        bank[static_cast<std::size_t>(f)].prepare(48000.0);
        // Set once per filter, from 300 up to 3877 for the last one (300 + 7 x 511). Unlike the
        // table, the loop below therefore contains no control updates.
        bank[static_cast<std::size_t>(f)].set(mode, 300.0 + 7.0 * f, 0.5);
    }
    std::vector<float> input(block), output(block);
    float acc = 0.0f;
    // 750 blocks of 64 make exactly 48,000 samples per filter, 24,576,000 process calls in total.
    // The sine input is computed once per block and shared by all filters, which keeps its share
    // of the outside timing small.
    for (int n = 0; n < 48000; n += block)
    {
        for (int i = 0; i < block; ++i)
            input[static_cast<std::size_t>(i)] = 0.3f * std::sin(0.05f * static_cast<float>(n + i));
        for (auto& filter : bank)
        {
            for (int i = 0; i < block; ++i)
                output[static_cast<std::size_t>(i)] = filter.process(input[static_cast<std::size_t>(i)]);
            acc += output[block - 1];
        }
    }
    sink = acc;
    return 0;
}

int main(int argc, char** argv)
{
    // Any other argument count or first word falls through to the table. atoi yields 0 for text
    // that does not start with a number, which selects the same mode as MODE 0.
    if (argc == 3 && std::string(argv[1]) == "steep512")
        return steep512(static_cast<tembra::FilterMode>(std::atoi(argv[2])));

    constexpr double rate = 96000.0;
    std::printf("Spectrum kernels and variant networks, one core, prepared at %.0f Hz (2x):\n", rate);

    {
        tembra::SpectrumBiquad k;
        k.prepare(rate);
        for (int type : { 0, 2, 3, 10, 16 })
        {
            char name[64];
            std::snprintf(name, sizeof name, "biquad type %d", type);
            report(name, samplesPerSecond([&](int n) { k.set(type, sweep(n), 0.6); }, [&](float x) { return k.process(x); }));
        }
    }
    {
        tembra::SpectrumComb k;
        k.prepare(rate);
        for (int mode : { 0, 2, 3 })
        {
            char name[64];
            std::snprintf(name, sizeof name, "comb mode %d, dispersion 0.5", mode);
            // The comb is driven at a fifth of the sweep, so its second argument moves between 160
            // and 320.
            report(name, samplesPerSecond([&](int n) { k.set(mode, 0.2 * sweep(n), 0.8, 5000.0, 0.5); },
                                          [&](float x) { return k.process(x); }));
        }
    }
    {
        tembra::SpectrumVowel k;
        k.prepare(rate);
        report("vowel", samplesPerSecond([&](int n) { k.set(0.3f + 1e-4f * static_cast<float>(n % 64), 1.0f, 1.0f, -12.0f); },
                                         [&](float x) { return k.process(x); }));
    }
    {
        tembra::SpectrumLadderFilter k;
        k.setBandLimitedProfile(2);
        k.prepare(rate, 2);
        // Has to be measured before the loop below: setSolver changes this same object, and this
        // row shows the solver it has without such a call.
        report("ladder (sequential, 2x inside)", samplesPerSecond([&](int n) { k.setMatched(sweep(n), 0.6, 0.3); },
                                                                  [&](float x) { return k.processChannel(x, 0); }));
        for (int solver : { 0, 1, 2, 3 })
        {
            k.setSolver(solver);
            char name[64];
            std::snprintf(name, sizeof name, "ladder solver %d", solver);
            report(name, samplesPerSecond([&](int n) { k.setMatched(sweep(n), 0.6, 0.3); },
                                          [&](float x) { return k.processChannel(x, 0); }));
        }
    }
    // Builds a new filter for each call, so neither state nor prepared rate carries over between
    // modes. The callbacks hold k by reference, which is valid because samplesPerSecond returns
    // before k goes out of scope.
    auto steepRate = [](double prepareRate, tembra::FilterMode mode) {
        tembra::SteepSplitFilter k;
        k.prepare(prepareRate);
        return samplesPerSecond([&](int n) { k.set(mode, sweep(n), 0.5); }, [&](float x) { return k.process(x); });
    };
    report("steep split low-pass (10 sections)", steepRate(rate, tembra::FilterMode::lowPass));
    report("steep split band-pass (20 sections)", steepRate(rate, tembra::FilterMode::bandPass));
    report("steep split band-reject (20)", steepRate(rate, tembra::FilterMode::notch));
    {
        tembra::PhaseBlendFilter k;
        k.prepare(rate);
        report("phase blend", samplesPerSecond([&](int n) { k.set(sweep(n), 0.6, 0.5); }, [&](float x) { return k.process(x); }));
    }
    {
        tembra::TappedCascadeFilter k;
        k.prepare(rate);
        report("tapped cascade 24 dB", samplesPerSecond([&](int n) { k.set(tembra::FilterMode::lowPass, true, sweep(n), 0.6); },
                                                        [&](float x) { return k.process(x); }));
        // Reuses the cascade from the row above. The switch happens at n = 0, where setOnePole
        // runs before the first sample of the timed loop.
        report("tapped cascade one-pole", samplesPerSecond([&](int n) { k.setOnePole(false, sweep(n), 0.5); },
                                                           [&](float x) { return k.process(x); }));
    }

    constexpr double needed = 512.0 * 48000.0;
    std::printf("Steep split at 1x (48 kHz), 512 filters need %.2f M samples/s:\n", needed * 1e-6);
    // Writing std::pair out lets each literal decay to const char*, so the three entries share one
    // type although their names differ in length. A braced list in a range-for needs that.
    for (auto [name, mode] : { std::pair { "low-pass (10 sections)", tembra::FilterMode::lowPass },
                               std::pair { "band-pass (20 sections)", tembra::FilterMode::bandPass },
                               std::pair { "band-reject (20 sections)", tembra::FilterMode::notch } })
    {
        // The load is needed / perSecond: a rate of 49.152 M samples/s against the 24.576 M needed
        // prints 50.0%. Above 100% one core cannot keep up. The rate includes the control updates
        // and callback cost of samplesPerSecond.
        const double perSecond = steepRate(48000.0, mode);
        std::printf("  %-34s %8.2f M samples/s: 512 filters take %5.1f%% of one core\n", name, perSecond * 1e-6,
                    100.0 * needed / perSecond);
    }
    return 0;
}
