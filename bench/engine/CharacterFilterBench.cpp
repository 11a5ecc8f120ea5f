// Character filter throughput and footprint.
//
// Prints the bytes one character filter takes (its object and the one work
// area its delay-line kernels share) and, per model and per kernel path
// (Vector kernels, Zaded reverb filter and resonant high-pass, graphic
// filter, distortion comb), the samples per second one filter processes on
// one core at 2x oversampling (prepared at 96 kHz for a 48 kHz host), with a
// moving cutoff.
//
// The default-voice line: the left/right filter pair of the default sound
// (clean model, 12 dB low-pass at 18 kHz, no resonance, tanh drive at 1) at
// 96 kHz, in nanoseconds per stereo sample, for a mono source (left equals
// right, as the default voice feeds it) and a stereo one, per sample through
// processPair and in blocks through processPairBlock and processPairBlockMixed.
#include "engine/filters/CharacterFilter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
volatile float sink = 0.0f;

using Setup = void (*)(tembra::CharacterFilter&);

double samplesPerSecond(tembra::FilterModel model, bool slope24, Setup setup = nullptr)
{
    auto filter = std::make_unique<tembra::CharacterFilter>();
    filter->prepare(96000.0, 48000.0);
    filter->setModel(model);
    filter->setMode(tembra::FilterMode::lowPass);
    filter->setSlope24(slope24);
    filter->setCircuitParameters({0.3f, 0.25f, 1, 0});
    if (setup != nullptr)
        setup(*filter);
    filter->setCutoffAndResonance(1200.0f, 0.6f);

    constexpr int block = 64;
    constexpr int samples = 2'000'000;
    float phase = 0.0f, acc = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < samples; n += block)
    {
        filter->setCutoffAndResonance(1200.0f + 400.0f * std::sin(0.001f * static_cast<float>(n)), 0.6f);
        for (int i = 0; i < block; ++i)
        {
            phase += 0.0123f;
            if (phase > 1.0f)
                phase -= 2.0f;
            acc += filter->processSample(0.5f * phase, 2.0f, tembra::DriveStyle::tanh);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sink = acc;
    return samples / seconds;
}

void prepareDefaultVoiceFilter(tembra::CharacterFilter& f)
{
    f.prepare(96000.0, 48000.0);
    f.setModel(tembra::FilterModel::clean);
    f.setMode(tembra::FilterMode::lowPass);
    f.setSlope24(false);
    f.setCutoffAndResonance(18000.0f, 0.0f);
}

// Nanoseconds per stereo sample of the default-voice pair: the fastest of many
// 4096-sample runs (robust against a busy machine), per sample through
// processPair (block 0) or in blocks of that many samples through
// processPairBlock (or processPairBlockMixed at mix 1, or
// processPairBlockShared, which a voice's parallel router runs).
double defaultPairNanoseconds(bool mono, int block, bool mixed = false, bool shared = false)
{
    auto left = std::make_unique<tembra::CharacterFilter>();
    auto right = std::make_unique<tembra::CharacterFilter>();
    prepareDefaultVoiceFilter(*left);
    prepareDefaultVoiceFilter(*right);
    constexpr int length = 4096;
    std::vector<float> inL(length), inR(length), outL(length), outR(length);
    float phase = 0.0f, acc = 0.0f;
    double best = 1.0e30;
    for (int run = 0; run < 1500; ++run)
    {
        for (int i = 0; i < length; ++i)
        {
            phase += 0.00571f;
            if (phase > 1.0f)
                phase -= 2.0f;
            inL[static_cast<size_t>(i)] = 0.3f * phase;
            inR[static_cast<size_t>(i)] = mono ? 0.3f * phase : 0.25f * phase;
        }
        const auto start = std::chrono::steady_clock::now();
        if (block > 0 && shared)
            for (int i = 0; i < length; i += block)
                (void)tembra::CharacterFilter::processPairBlockShared(
                    *left, *right, &inL[static_cast<size_t>(i)], &inR[static_cast<size_t>(i)],
                    &outL[static_cast<size_t>(i)], &outR[static_cast<size_t>(i)], block, 1.0f, tembra::DriveStyle::tanh);
        else if (block > 0 && mixed)
            for (int i = 0; i < length; i += block)
                tembra::CharacterFilter::processPairBlockMixed(*left, *right, &inL[static_cast<size_t>(i)],
                                                               &inR[static_cast<size_t>(i)], &outL[static_cast<size_t>(i)],
                                                               &outR[static_cast<size_t>(i)], block, 1.0f,
                                                               tembra::DriveStyle::tanh, 1.0f);
        else if (block > 0)
            for (int i = 0; i < length; i += block)
                tembra::CharacterFilter::processPairBlock(*left, *right, &inL[static_cast<size_t>(i)],
                                                          &inR[static_cast<size_t>(i)], &outL[static_cast<size_t>(i)],
                                                          &outR[static_cast<size_t>(i)], block, 1.0f,
                                                          tembra::DriveStyle::tanh);
        else
            for (size_t i = 0; i < static_cast<size_t>(length); ++i)
                tembra::CharacterFilter::processPair(*left, *right, inL[i], inR[i], 1.0f, tembra::DriveStyle::tanh,
                                                     outL[i], outR[i]);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds * 1.0e9 / length);
        acc += outL[100] + outR[length - 1];
    }
    sink = acc;
    return best;
}
} // namespace

int main()
{
    // Goal: the default-voice pair at 6 ns per stereo sample or less.
    // Measured on the development machine (this method, busy machine):
    //   before the fast tanh and the clean-route step (library tanhf, full path
    //   per sample, lockstep check by comparing the whole filter state):
    //     processPair mono 28.2 ns, stereo 40.0 ns (no block entry);
    //   after: processPair mono 8.7 ns, stereo 11.0 ns;
    //          processPairBlock in 8-sample blocks (a voice's control block at
    //          1x) mono 6.2 ns, stereo 8.8 ns; 16-sample blocks (2x) mono
    //          5.1 ns, stereo 7.5 ns; 64-sample blocks mono 4.8 ns, stereo 6.9 ns.
    //   with the optimistic state-variable runs (flushes checked once per
    //   stretch), the one-pass four-lane tanh drive and the outputs written by
    //   the sections themselves (fastest of five alternating runs against the
    //   previous build, busy machine): 16-sample blocks mono 5.16 -> 4.89 ns;
    //   256-sample blocks mono 4.75 -> 4.52 ns; 64-sample blocks stereo
    //   6.91 -> 6.03 ns; mixed as a voice runs it (previously processPairBlock
    //   and the voice's own mix loop) 16-sample blocks 5.54 -> 5.09 ns,
    //   256-sample blocks 4.96 -> 4.64 ns. In instructions (callgrind) the
    //   mono 256-sample block went from 59.8 to 44.4 per stereo sample.
    //   with the tanh drive made inside the section's run, a group of four
    //   ahead of its steps (in lockstep; the recurrence waits on the latency of
    //   each step, the drive runs in its shadow), previous build against this
    //   one: mono 256-sample blocks 4.50 -> 4.09 ns, 64-sample blocks 4.54 ->
    //   4.14 ns, 16-sample blocks 4.87 -> 4.76 ns; mixed 256-sample blocks
    //   4.63 -> 4.25 ns; stereo (the drive of both inside the pair's run)
    //   256-sample blocks 5.99 -> 5.48 ns, 64-sample blocks 6.04 -> 5.53 ns,
    //   16-sample blocks 6.48 -> 6.42 ns. Shared (the right output left
    //   unwritten in lockstep, the mix left to the voice's output sum): the
    //   lines below.
    std::printf("Default-voice filter pair at 96 kHz (ns per stereo sample)\n");
    std::printf("  processPair,                       mono source   %6.2f\n", defaultPairNanoseconds(true, 0));
    std::printf("  processPair,                       stereo source %6.2f\n", defaultPairNanoseconds(false, 0));
    for (int block : { 8, 16, 64, 256 })
    {
        std::printf("  processPairBlock, %2d-sample blocks, mono source   %6.2f\n", block,
                    defaultPairNanoseconds(true, block));
        std::printf("  processPairBlock, %2d-sample blocks, stereo source %6.2f\n", block,
                    defaultPairNanoseconds(false, block));
    }
    for (int block : { 16, 256 })
        std::printf("  processPairBlockMixed, %3d-sample blocks, mono source %6.2f\n", block,
                    defaultPairNanoseconds(true, block, true));
    for (int block : { 16, 256 })
        std::printf("  processPairBlockShared, %3d-sample blocks, mono source %6.2f\n", block,
                    defaultPairNanoseconds(true, block, false, true));
    {
        auto f = std::make_unique<tembra::CharacterFilter>();
        f->prepare(96000.0, 48000.0);
        const std::size_t bytes = sizeof(tembra::CharacterFilter) + f->heapBytes();
        std::printf("CharacterFilter: %zu bytes per filter (%zu object + %zu kernel work area; the same at every\n"
                    "  rate and quality: the area is taken once)\n",
                    bytes, sizeof(tembra::CharacterFilter), f->heapBytes());
        std::printf("512 filters (64 voices x 8): %.1f MB\n", 512.0 * static_cast<double>(bytes) / 1.0e6);
    }
    std::printf("%-6s %-10s %14s\n", "model", "slope", "Msamples/s");
    for (int m = 0; m <= 20; ++m)
        for (bool s24 : {false, true})
        {
            if (s24 && !(m == 0 || m == 1 || m == 4 || m == 11))
                continue;
            std::printf("%-6d %-10s %14.2f\n", m, s24 ? "24 dB" : "12 dB",
                        samplesPerSecond(static_cast<tembra::FilterModel>(m), s24) / 1.0e6);
        }

    // The kernel paths, each on the model that runs it. Measured on the
    // development machine (busy, Msamples/s at 96 kHz): vector state 16.2,
    // ladder 14.8, circuit 15.0, ring 15.3, formants 8.1, morph 24 13.4,
    // shelf 16.3, discrete 15.3, one-pole 17.0; resonant high-pass 19.1;
    // reverb filter 5.3; graphic filter (4 nodes) 27.2; distortion comb 12.5.
    // Memory: 253,656 bytes per filter (41,464 object + 212,192 work area).
    // A voice at 2x needs 96,000 filter samples per second per filter: the
    // slowest path (the reverb filter) leaves a factor of 55.
    struct KernelPath
    {
        const char* name;
        tembra::FilterModel model;
        Setup setup;
    };
    static const float reverbOn[3] { 1.0f, 30.0f, 6.0f };
    const KernelPath paths[] {
        { "vector state (kernel 1)", tembra::FilterModel::clean, [](tembra::CharacterFilter& f) { f.setVectorKernel(1); } },
        { "vector ladder 4 poles (kernel 5)", tembra::FilterModel::clean, [](tembra::CharacterFilter& f) { f.setVectorKernel(5); } },
        { "vector circuit (kernel 6)", tembra::FilterModel::clean, [](tembra::CharacterFilter& f) { f.setVectorKernel(6); } },
        { "vector ring (kernel 9)", tembra::FilterModel::clean, [](tembra::CharacterFilter& f) { f.setVectorKernel(9); } },
        { "vector formants (kernel 10)", tembra::FilterModel::clean, [](tembra::CharacterFilter& f) { f.setVectorKernel(10); } },
        { "vector morph 24 (kernel 11)", tembra::FilterModel::clean, [](tembra::CharacterFilter& f) { f.setVectorKernel(11); } },
        { "vector shelf (kernel 12)", tembra::FilterModel::clean, [](tembra::CharacterFilter& f) { f.setVectorKernel(12); } },
        { "vector discrete (kernel 13)", tembra::FilterModel::clean, [](tembra::CharacterFilter& f) { f.setVectorKernel(13); } },
        { "vector one-pole (kernel 14)", tembra::FilterModel::clean, [](tembra::CharacterFilter& f) { f.setVectorKernel(14); } },
        { "zaded resonant high-pass", tembra::FilterModel::clean,
          [](tembra::CharacterFilter& f) { f.setMode(tembra::FilterMode::highPass); f.setZadedHighpass(true); } },
        { "zaded reverb filter", tembra::FilterModel::clean, [](tembra::CharacterFilter& f) { f.setZadedReverb(reverbOn); } },
        { "graphic filter (4 nodes)", tembra::FilterModel::clean,
          [](tembra::CharacterFilter& f) {
              tembra::GraphicFilterParameters g;
              g.enabled = true;
              for (int n = 0; n < 4; ++n)
                  g.frames[0].nodes[static_cast<std::size_t>(n)] = { true, 0.2f * static_cast<float>(n + 1), 0.7f, n == 1 ? 1 : 6 };
              f.setGraphicEnabled(true);
              f.graphic().set(g, 0.5f, 0.6f, 0.0f);
          } },
        { "vector distortion comb", tembra::FilterModel::comb,
          [](tembra::CharacterFilter& f) { f.setVectorDistComb(true, 0.5f, 0.4f, true); } },
    };
    std::printf("%-34s %14s\n", "kernel path (2x, 96 kHz)", "Msamples/s");
    for (const KernelPath& k : paths)
        std::printf("%-34s %14.2f\n", k.name, samplesPerSecond(k.model, false, k.setup) / 1.0e6);
    return 0;
}
