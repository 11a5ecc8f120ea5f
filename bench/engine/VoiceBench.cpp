// Voice footprint and cost.
//
// Memory: the bytes of one voice object plus everything it allocates while it
// is built and prepared at 48 kHz, per quality mode, and what 64 voices take.
// Cost at a 48 kHz host, per quality (1x, 2x, 4x), rendered in 256-sample
// blocks as the engine renders voices:
//   - one voice with the default parameters playing a held note;
//   - a heavy voice: four wavetable oscillators with 8 unison copies each
//     through two filters;
//   - at 2x, the default voice with LFO 1 on the filter 1 cutoff, on the OSC 1
//     pitch (both read by the control block) and on the OSC 1 level (read
//     per sample, so rendered sample by sample);
// printed as nanoseconds per host sample, share of one core and voices per
// core. The unison cost per wavetable copy is the heavy voice's extra time
// over the same patch with one copy per oscillator, divided by the extra
// copies.
#include "engine/records/SynthVoiceParameters.h"
#include "engine/voice/Voice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace
{
std::atomic<std::size_t> allocatedBytes { 0 };
volatile float sink = 0.0f;
} // namespace

void* operator new(std::size_t size)
{
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{
using tembra::QualityMode;
using tembra::SynthVoiceParameters;
using tembra::Voice;

constexpr double hostRate = 48000.0;

SynthVoiceParameters heavyPatch(int copies)
{
    SynthVoiceParameters p;
    p.unisonVoices = copies;
    p.detuneCents = 20.0f;
    p.oscillatorGain = 0.5f;
    for (auto& b : p.oscillatorBasics)
        b.gain = 0.5f;
    p.filterRoute = { 0, 1, 2, 1, 2, 2 };
    p.filterPair12.cutoffHz = 2000.0f;
    p.filterPair12.cutoffHzB = 3000.0f;
    p.filterPair12.resonance = 0.4f;
    p.filterPair12.resonanceB = 0.3f;
    return p;
}

// The default voice with LFO 1 on one destination (3 filter 1 cutoff, 5 OSC 1
// pitch: read by the control block; 9 OSC 1 level: read per sample).
SynthVoiceParameters lfoOn(int destination)
{
    SynthVoiceParameters p;
    p.modulationSlots[0].source = tembra::ModSource::lfo1;
    p.modulationSlots[0].destination = static_cast<tembra::ModDestination>(destination);
    p.modulationSlots[0].amount = 0.5f;
    return p;
}

std::unique_ptr<Voice> makeVoice(QualityMode mode, SynthVoiceParameters p)
{
    p.qualityMode = static_cast<std::int32_t>(mode);
    auto voice = std::make_unique<Voice>();
    voice->setParameters(p);
    voice->prepare(hostRate, nullptr, nullptr, nullptr, nullptr);
    voice->setParameters(p);
    return voice;
}

// Nanoseconds per host sample of one voice holding a note (best of three
// runs, so a busy machine disturbs the figure less).
double nanosecondsOnce(QualityMode mode, const SynthVoiceParameters& p);

double nanosecondsPerSample(QualityMode mode, const SynthVoiceParameters& p)
{
    double best = nanosecondsOnce(mode, p);
    for (int run = 0; run < 2; ++run)
        best = std::min(best, nanosecondsOnce(mode, p));
    return best;
}

double nanosecondsOnce(QualityMode mode, const SynthVoiceParameters& p)
{
    auto voice = makeVoice(mode, p);
    voice->noteOn(57, 0.9f, 1, 1, -1.0, 0.0f, false, nullptr);
    // Rendered as the engine renders it: 256-sample blocks.
    constexpr int block = 256;
    std::array<float, block> left {}, right {};
    for (int i = 0; i < 4800 / block; ++i)
        voice->renderBlock(left.data(), right.data(), block);
    const int blocks = (mode == QualityMode::high ? 96000 : 192000) / block;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i)
    {
        left.fill(0.0f);
        right.fill(0.0f);
        voice->renderBlock(left.data(), right.data(), block);
        sink = sink + left[0];
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1.0e9 / (static_cast<double>(blocks) * block);
}

const char* modeName(QualityMode mode)
{
    return mode == QualityMode::eco ? "ECO 1x" : (mode == QualityMode::normal ? "NORMAL 2x" : "HIGH 4x");
}
} // namespace

int main()
{
    (void)tembra::WavetableBank::factory(); // shared by every voice, built once
    std::printf("Voice footprint at 48 kHz\n");
    for (QualityMode mode : { QualityMode::eco, QualityMode::normal, QualityMode::high })
    {
        const std::size_t before = allocatedBytes.load();
        auto voice = makeVoice(mode, SynthVoiceParameters {});
        const std::size_t heap = allocatedBytes.load() - before - sizeof(Voice);
        const double total = static_cast<double>(sizeof(Voice) + heap);
        std::printf("  %-9s object %8zu B, heap %8zu B, voice %7.2f MB, 64 voices %7.1f MB (goal 256 MB)\n",
                    modeName(mode), sizeof(Voice), heap, total / 1048576.0, 64.0 * total / 1048576.0);
    }

    const double hostSampleNs = 1.0e9 / hostRate;
    std::printf("\nVoice cost at a 48 kHz host (one core)\n");
    for (QualityMode mode : { QualityMode::eco, QualityMode::normal, QualityMode::high })
    {
        const double light = nanosecondsPerSample(mode, SynthVoiceParameters {});
        const double heavy = nanosecondsPerSample(mode, heavyPatch(8));
        const double heavySingle = nanosecondsPerSample(mode, heavyPatch(1));
        const int factor = tembra::qualityToFactor(mode);
        std::printf("  %-9s default voice %7.1f ns/sample = %6.3f %% of a core, %6.0f voices per core\n", modeName(mode),
                    light, 100.0 * light / hostSampleNs, hostSampleNs / light);
        std::printf("  %-9s heavy voice   %7.1f ns/sample = %6.3f %% of a core, %6.0f voices per core\n", modeName(mode),
                    heavy, 100.0 * heavy / hostSampleNs, hostSampleNs / heavy);
        std::printf("  %-9s wavetable unison copy %5.2f ns per internal sample\n", modeName(mode),
                    (heavy - heavySingle) / (28.0 * factor));
    }
    std::printf("\nDefault voice with LFO 1 on one destination, NORMAL 2x\n");
    const struct
    {
        const char* name;
        int destination;
    } routes[] = { { "filter 1 cutoff", 3 }, { "OSC 1 pitch", 5 }, { "OSC 1 level (per sample)", 9 } };
    for (const auto& route : routes)
    {
        const double ns = nanosecondsPerSample(QualityMode::normal, lfoOn(route.destination));
        std::printf("  %-26s %7.1f ns/sample = %6.3f %% of a core\n", route.name, ns, 100.0 * ns / hostSampleNs);
    }
    std::printf("\nGoals: default voice at most 0.1 %% of a core at 1x; a wavetable unison copy at most 4 ns per sample.\n");
    return sink == 12345.0f ? 1 : 0;
}
