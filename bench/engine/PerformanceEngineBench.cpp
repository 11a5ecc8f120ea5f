// Cost of the performance engine on the audio thread.
//
// A 16-note chord (with chord memory: 64 chord tones, over 4 octaves: 256
// candidates) runs through the arpeggiator at its fastest rate (1/32) with the
// sequencer adding 4-way ratchets on every step, i.e. a note every 1/128 at
// 120 bpm. Blocks of 64 samples at 48 kHz; events are drained after every
// call as the synth engine does. Also measured: free play (no generator) and
// the same arpeggio locked to a running host transport.
//
// Prints blocks per second and the share of one core the engine needs in real
// time (64 / 48000 s per block).
#include "engine/synth/PerformanceEngine.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace
{
using tembra::MidiEvent;
using tembra::MidiEventType;
using tembra::PerformanceEngine;
using tembra::PerformanceParameters;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

struct Scenario
{
    const char* name;
    bool generator;
    bool transport;
};

long long drain(PerformanceEngine::EventBuffer& buffer)
{
    long long n = buffer.count;
    buffer.clear();
    return n;
}

void run(const Scenario& scenario)
{
    auto engine = std::make_unique<PerformanceEngine>();
    PerformanceEngine::EventBuffer buffer;
    engine->prepare(sampleRate);

    PerformanceParameters params;
    params.tempo = 120.0f;
    if (scenario.generator)
    {
        params.arpEnabled = 1;
        params.arpMode = 2;      // Up/Down
        params.arpRate = 3;      // 1/32
        params.arpOctaves = 4;
        params.arpSwing = 0.2f;
        params.chordEnabled = 1;
        params.sequencer.seqEnabled = 1;
        params.sequencer.seqRate = 3;
        params.sequencer.seqLength = 16;
        for (auto& step : params.sequencer.steps)
        {
            step.ratchet = 4;
            step.gate = 0.6f;
        }
    }
    engine->setParameters(params);

    for (int i = 0; i < 16; ++i)
    {
        MidiEvent on;
        on.type = MidiEventType::noteOn;
        on.note = 40 + 3 * i;
        on.channel = 1;
        on.velocity = 0.8f;
        engine->processInputEvent(on, buffer);
        drain(buffer);
    }

    const int blocksPerRun = static_cast<int>(sampleRate) / blockSize * 20;   // 20 s of audio
    double ppq = 0.0;
    const double ppqPerBlock = 120.0 / 60.0 * blockSize / sampleRate;
    long long events = 0;

    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocksPerRun; ++b)
    {
        if (scenario.transport)
        {
            engine->setTransportState(120.0, ppq, true);
            ppq += ppqPerBlock;
        }
        else
        {
            engine->clearTransportSync();
            engine->setTempoBpm(120.0);
        }
        engine->setParameters(params);
        for (int s = 0; s < blockSize; ++s)
        {
            engine->tick(buffer);
            events += drain(buffer);
        }
    }
    const auto stop = std::chrono::steady_clock::now();

    const double seconds = std::chrono::duration<double>(stop - start).count();
    const double blocksPerSecond = blocksPerRun / seconds;
    const double realTimeBlocksPerSecond = sampleRate / blockSize;
    const double corePercent = 100.0 * realTimeBlocksPerSecond / blocksPerSecond;
    std::printf("%-48s %12.0f blocks/s  %8.4f %% of one core  %9.1f ns/sample  %lld events\n", scenario.name,
                blocksPerSecond, corePercent, 1e9 * seconds / (static_cast<double>(blocksPerRun) * blockSize), events);
}
} // namespace

int main()
{
    std::printf("Performance engine, %d-sample blocks at %.0f Hz (real time: %.0f blocks/s)\n", blockSize, sampleRate,
                sampleRate / blockSize);
    const Scenario scenarios[] = {
        { "16 keys direct play (generator off)", false, false },
        { "16-key chord arp 1/32 + 4x ratchets, free", true, false },
        { "16-key chord arp 1/32 + 4x ratchets, transport", true, true },
    };
    for (const auto& s : scenarios)
        run(s);
    return 0;
}
