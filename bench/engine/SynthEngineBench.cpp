// Cost of the synth engine alone: default sound, 48 kHz, 256-sample blocks.
//
// Scenarios:
//   idle     no note: the engine's own per-sample work (FX rack, FINISH, output)
//   single   one held note
//   chord8   an 8-note chord held
//   chord32  a 32-note chord held (voice limit 32)
//   chord64  a 64-note chord held (voice limit 64)
//   repeat8  an 8-note chord struck every 250 ms, each strike released just
//            before the next one, so the release tails pile up (limit 64)
//   mono     one held note in mono mode
//   chord8ui chord8 with the editor's telemetry (output scope, voice capture) on
//   cutoff8  chord8 with the filter cutoff automated (a new record every block)
//   fxmix8   chord8 with an FX slot's mix automated (a new record every block)
//   intake   idle, but the unchanged parameter record is handed over every
//            block (the other scenarios hand it over once, as the processor
//            does: only when it rebuilt the record)
//
// Prints the real-time factor (CPU seconds spent per second of audio; the best
// of three runs, as the machine may be shared) and the average number of
// active voices, so voice cost and engine cost can be told apart.
#include "engine/synth/SynthEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
using tembra::MidiEvent;
using tembra::MidiEventType;
using tembra::SynthEngine;
using tembra::SynthParameters;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double seconds = 6.0;

struct Scenario
{
    const char* name;
    int notes;
    int voiceLimit;
    bool repeat;
    bool intakeEveryBlock = false;
    bool telemetry = false;
    int voiceMode = 0;
    int automate = 0; // 1 filter cutoff, 2 FX slot mix: changed every block
};

MidiEvent noteEvent(int type, int note, int offset)
{
    MidiEvent e;
    e.type = type;
    e.note = note;
    e.channel = 1;
    e.velocity = 0.8f;
    e.sampleOffset = offset;
    return e;
}

double cpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

double run(const Scenario& scenario, SynthEngine& engine, SynthParameters& params, double& averageVoices)
{
    const float cutoff = params.filterPair12.cutoffHz; // restored after an automated run
    const float mix = params.fx.slots[0].mix;
    params.voiceLimit = scenario.voiceLimit;
    params.voiceMode = scenario.voiceMode;
    engine.reset();
    engine.setVisualTelemetryEnabled(scenario.telemetry);
    std::vector<float> left(blockSize), right(blockSize);
    std::vector<MidiEvent> events;
    const int blocks = static_cast<int>(seconds * sampleRate / blockSize);
    const long long strikeInterval = static_cast<long long>(0.25 * sampleRate);
    long long sample = 0;
    int strike = 0;
    long long voiceBlocks = 0;

    const double start = cpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        events.clear();
        const long long blockEnd = sample + blockSize;
        if (!scenario.repeat)
        {
            if (b == 0)
                for (int n = 0; n < scenario.notes; ++n)
                    events.push_back(noteEvent(MidiEventType::noteOn, 36 + n, 0));
        }
        else
        {
            for (long long at = static_cast<long long>(strike) * strikeInterval; at < blockEnd;
                 at = static_cast<long long>(++strike) * strikeInterval)
            {
                const int offset = static_cast<int>(at - sample);
                if (strike > 0)
                    for (int n = 0; n < scenario.notes; ++n)
                        events.push_back(noteEvent(MidiEventType::noteOff, 48 + n * 3, offset));
                for (int n = 0; n < scenario.notes; ++n)
                    events.push_back(noteEvent(MidiEventType::noteOn, 48 + n * 3, offset));
            }
        }
        engine.setTempoBpm(120.0);
        engine.setWavetableBanks(nullptr, nullptr, nullptr, nullptr);
        if (scenario.automate == 1)
            params.filterPair12.cutoffHz = 2000.0f + 10.0f * static_cast<float>(b % 100);
        if (scenario.automate == 2)
            params.fx.slots[0].mix = 0.5f + 0.001f * static_cast<float>(b % 100);
        if (b == 0 || scenario.intakeEveryBlock || scenario.automate != 0)
            engine.setParameters(params);
        engine.setMasterGainLinear(1.0f);
        engine.process(left.data(), right.data(), blockSize, events.data(), static_cast<int>(events.size()));
        voiceBlocks += engine.getActiveVoiceCount();
        sample = blockEnd;
    }
    const double cpu = cpuSeconds() - start;
    params.filterPair12.cutoffHz = cutoff;
    params.fx.slots[0].mix = mix;
    averageVoices = static_cast<double>(voiceBlocks) / blocks;
    return cpu / (blocks * blockSize / sampleRate);
}
} // namespace

int main()
{
    auto engine = std::make_unique<SynthEngine>();
    auto params = std::make_unique<SynthParameters>();
    engine->prepare(sampleRate, blockSize);

    const Scenario scenarios[] = {
        { "idle", 0, 16, false },    { "single", 1, 16, false },  { "chord8", 8, 16, false },  { "chord32", 32, 32, false },
        { "chord64", 64, 64, false }, { "repeat8", 8, 64, true },
        { "mono", 1, 16, false, false, false, 1 }, { "chord8ui", 8, 16, false, false, true },
        { "cutoff8", 8, 16, false, false, false, 0, 1 }, { "fxmix8", 8, 16, false, false, false, 0, 2 }, { "intake", 0, 16, false, true },
    };
    std::printf("synth engine, default sound, %.0f Hz, %d-sample blocks, %.0f s per scenario\n", sampleRate, blockSize, seconds);
    double chord8 = 0.0;
    for (const auto& s : scenarios)
    {
        double voices = 0.0;
        double rtf = run(s, *engine, *params, voices);
        for (int again = 0; again < 2; ++again)
            rtf = std::min(rtf, run(s, *engine, *params, voices));
        if (std::strcmp(s.name, "chord8") == 0)
            chord8 = rtf;
        std::printf("%-8s real-time factor %.5f (CPU s per audio s), %.1f voices", s.name, rtf, voices);
        if (s.repeat && chord8 > 0.0)
            std::printf("  = %.2f x chord8", rtf / chord8);
        std::printf("\n");
    }
    return 0;
}
