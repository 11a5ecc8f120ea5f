// Sample players: nanoseconds per unison-copy-sample at 16 unison copies,
// through the oscillator's dispatch as the voice's per-sample path calls it
// (one sample at a time, controls held still), the plain player's loop also in
// runs as the voice's block path renders it, and the plain player on its own.
// Goal: the plain sample player at most 6 ns per copy-sample. Times are the
// thread's CPU time, so a busy machine inflates them less than wall time.
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/samples/VectorBinPlayback.h"
#include "tests/engine/oscillators/SampleSourceRecord.h"

#include <atomic>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace
{
using namespace tembra;

// CPU time the calling thread has used so far, so only the difference of two readings on the same
// thread means anything. A double holds whole nanoseconds exactly up to 2^53, about 104 days, so
// the sum loses no precision here.
double threadNanoseconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}
constexpr double rate = 48000.0;
constexpr int copies = 16;

// Builds the recording in memory, so the figures depend on no audio file: a sine at 261.6 Hz with
// peak 0.5. Copy 0 is later played at the same 261.6 Hz.
std::shared_ptr<const WavetableBank> bank(int mode, bool spectral, bool instrument)
{
    SamplePlaybackData d;
    d.sampleMode = mode;
    d.sampleRate = rate;
    d.spectralAnalysis = spectral;
    d.selectRegionByMidiNote = instrument;
    // 96000 frames at 48 kHz, 2 s of audio.
    d.left.resize(96000);
    for (std::size_t i = 0; i < d.left.size(); ++i)
        d.left[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 261.6 * static_cast<double>(i) / rate));
    // Both channels hold the same data, so the difference between them is zero throughout.
    d.right = d.left;
    if (instrument)
    {
        // One region spans the whole recording; its loop of 89000 frames lasts about 1.85 s. The
        // region's name is pushed alongside it, keeping both lists the same length.
        SampleRegion r;
        r.end = 96000;
        r.loopStart = 1000;
        r.loopEnd = 90000;
        r.crossfade = 2000;
        d.regions.push_back(r);
        d.regionNames.push_back("bench.wav");
    }
    return WavetableBank::fromSample(std::move(d), "bench");
}

OscillatorSourceParameters source()
{
    // These grain values go into every scenario's record; nanosecondsPerCopySample switches the
    // vector grain on only for vector 2.
    OscillatorSourceParameters s = test::sampleSourceRecord();
    s.vectorGrain.lengthSeconds = 0.08f;
    s.vectorGrain.density = 6.0f;
    s.vectorGrain.outputGain = 1.0f;
    return s;
}

struct Scenario
{
    const char* name;
    int mode;
    bool instrument = false;
    int vector = 0; // 1 sample, 2 grain, 3 spectral
    float resonatorMix = 0.0f;
};

// How the oscillators are driven: the per-sample dispatch, or runs of 64
// samples through renderSamples (mid) or addStereoSamples (mid and side summed
// to two buses, as the voice's block path sums a recording).
enum class Drive
{
    perSample,
    runs,
    stereoRuns,
};

// Builds a fresh bank and 16 oscillators, then times the rendering alone. The elapsed time is
// divided by samples x copies: at 96000 samples that is 1,536,000 copy-samples, so 6 ns each would
// take about 9.2 ms.
double nanosecondsPerCopySample(const Scenario& s, int samples, Drive drive = Drive::perSample)
{
    // Held for the whole function, because the oscillators get only a raw pointer to the bank.
    // Spectral analysis is requested just for the scenario that plays it.
    const auto b = bank(s.mode, s.vector == 3, s.instrument);
    OscillatorSourceParameters p = source();
    p.zadedResonatorMix = s.resonatorMix;
    if (s.vector != 0)
    {
        p.synthesisCore = 1;
        p.vectorSample.playbackOn = true;
        p.vectorSample.loopMode = 1;
        p.vectorSample.spectralMode = s.vector == 3;
        p.vectorGrain.enabled = s.vector == 2;
    }
    std::vector<Oscillator> unison(copies);
    // Sized once and never grown: atomics can't be moved, and each oscillator is given the address
    // of its slot.
    std::vector<std::atomic<VectorSpectralPlayback*>> slots(copies);
    std::vector<std::unique_ptr<VectorSpectralPlayback>> players;
    for (int c = 0; c < copies; ++c)
    {
        players.push_back(std::make_unique<VectorSpectralPlayback>());
        slots[static_cast<std::size_t>(c)].store(players.back().get());
        Oscillator& o = unison[static_cast<std::size_t>(c)];
        o.setSpectralPlayback(&slots[static_cast<std::size_t>(c)]);
        o.prepare(rate, b.get(), rate);
        o.setSourceParameters(p, Fm4Parameters {});
        o.setDriftIdentity(static_cast<std::uint32_t>(1000 + c));
        // Each copy is 0.1 % of the base frequency above the previous one, from 261.6 Hz to about
        // 265.5 Hz for copy 15, so the copies drift apart in the recording.
        o.setFrequency(261.6 * (1.0 + 0.001 * c));
        o.reset(0.0);
        o.setNoteExpression(0.8f, false, 60);
        o.sourceNoteOn(true);
    }
    // Collects output so that the rendering has a visible use and can't be optimised away; the
    // finite check after the timing reads it.
    float sink = 0.0f;
    constexpr int run = 64;
    float left[run] {}, right[run] {};
    const double start = threadNanoseconds();
    if (drive == Drive::perSample)
    {
        for (int i = 0; i < samples; ++i)
            for (Oscillator& o : unison)
                sink += o.processSample(0.1f, 0.0, OscWarpMode::off, 0.0f, 0.0f, OscWarpMode::off, 0.0f, false);
    }
    else
    {
        // Renders whole runs only, while the result is divided by the full sample count, so
        // samples must be a multiple of 64. Both lengths used are: 4800 is 75 runs and 96000 is
        // 1500.
        for (int i = 0; i + run <= samples; i += run)
        {
            for (Oscillator& o : unison)
            {
                if (drive == Drive::runs)
                    o.renderSamples(0.1f, 0.0, OscWarpMode::off, 0.0f, left, run);
                else
                    o.addStereoSamples(0.1f, 0.0, OscWarpMode::off, 0.0f, left, right, 0.7f, 0.7f, run);
            }
            sink += left[run - 1] + right[run - 1];
        }
    }
    const double end = threadNanoseconds();
    if (!std::isfinite(sink))
        std::puts("non-finite output");
    return (end - start) / (static_cast<double>(samples) * copies);
}

// Calls SamplePlayback directly with the same detuning, leaving out the oscillator's dispatch;
// compare it with the "sample loop" line to see what the dispatch adds.
double plainPlayerNanoseconds(int samples)
{
    const auto b = bank(3, false, false);
    std::vector<SamplePlayback> unison(copies);
    float sink = 0.0f;
    const double start = threadNanoseconds();
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < copies; ++c)
            sink += unison[static_cast<std::size_t>(c)].process(*b->sample(), 261.6 * (1.0 + 0.001 * c), rate, 0.0f,
                                                                 1.0f, std::nullopt, 60, 0.0, false, false);
    const double end = threadNanoseconds();
    if (!std::isfinite(sink))
        std::puts("non-finite output");
    return (end - start) / (static_cast<double>(samples) * copies);
}
} // namespace

int main()
{
    const int samples = 96000;
    const Scenario scenarios[] = {
        {"sample loop (plain player)", 3},
        {"sample one-shot", 1},
        {"sample loop + six-band resonator", 3, false, 0, 50.0f},
        {"grain cloud (defaults)", 2},
        {"instrument region (looped zone)", 4, true},
        {"vector sample (forward loop)", 1, false, 1},
        {"vector grain (overlap 6)", 2, false, 2},
        {"spectral playback", 1, false, 3},
    };
    std::printf("%-36s %12s %16s\n", "player, 16 unison copies", "ns/copy-smp", "copy-smp/s");
    for (const Scenario& s : scenarios)
    {
        // The result is dropped. Each call builds its own bank and oscillators, so no playback
        // position carries over into the measured call.
        nanosecondsPerCopySample(s, 4800); // warm-up
        const double ns = nanosecondsPerCopySample(s, samples);
        std::printf("%-36s %12.2f %16.0f\n", s.name, ns, 1.0e9 / ns);
    }
    // Relies on the plain player's loop staying first in the table above.
    const Scenario plainLoop = scenarios[0];
    const std::pair<const char*, Drive> runs[] = {
        {"sample loop, runs of 64 (mid)", Drive::runs},
        {"sample loop, runs of 64 (mid + side)", Drive::stereoRuns},
    };
    for (const auto& [name, drive] : runs)
    {
        nanosecondsPerCopySample(plainLoop, 4800, drive);
        const double ns = nanosecondsPerCopySample(plainLoop, samples, drive);
        std::printf("%-36s %12.2f %16.0f\n", name, ns, 1.0e9 / ns);
    }
    plainPlayerNanoseconds(4800);
    const double plain = plainPlayerNanoseconds(samples);
    std::printf("%-36s %12.2f %16.0f   (goal <= 6 ns)\n", "SamplePlayback::process on its own", plain, 1.0e9 / plain);
    return 0;
}
