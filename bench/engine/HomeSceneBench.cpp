// Home scene costs on the audio thread.
//
// Prints the snapshot size and the time of each per-block or per-millisecond
// scene operation: capture of the engine record plus the change test, the
// derivation of the engine's working record per bank (layered included), one
// scene modulation cache evaluation that re-derives (a voice whose Vector X/Y
// or morph sums moved), one that hits, the eight custom lane sources and the
// 59 display values. Budget: the engine and 64 voices may each evaluate the
// cache once per millisecond, so a re-deriving evaluation should stay well
// under 1 us.
#include "engine/modulation/HomeSceneSynthParameters.h"
#include "engine/records/SynthParameters.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace
{
volatile float sink = 0.0f;

double nanosecondsPerCall(int calls, const std::function<void(int)>& body)
{
    for (int i = 0; i < calls / 10; ++i)
        body(i);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        body(i);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
}

void configure(tembra::SynthParameters& p)
{
    auto& perf = p.homePerformance;
    perf.amount = 0.8f;
    perf.soundDnaMass = 0.3f;
    perf.tonePitch = {0.0f, 7.0f, -5.0f, 12.0f};
    perf.customLanes[0] = {1, {0.5f, 0.8f, 0.2f, 0.6f}, 3, 0};
    perf.customLanes[1] = {10, {0.6f, 0.9f, 0.4f, 0.6f}, 1, 0};
    perf.customLanes[2] = {5, {0.9f, 0.3f, 0.4f, 0.6f}, 0, 0};
    perf.customLanes[3] = {18, {0.1f, 0.3f, 0.4f, 0.6f}, 4, 0};
    perf.customLanes[4] = {22, {0.1f, 0.7f, 0.4f, 0.6f}, 2, 0};
    perf.customLanes[5] = {47, {0.1f, 0.7f, 0.4f, 0.6f}, 0, 0};
    perf.customLanes[6] = {0, {0.1f, 0.7f, 0.4f, 0.6f}, 0, 12};
    perf.customLanes[7] = {0, {0.3f, 0.2f, 0.9f, 0.6f}, 3, 16384 + 5};
    perf.globalSculpt = true;
    perf.layerDepth = {0.4f, 0.7f, 0.5f, 0.9f};
    perf.activeAnchors = {{{0.1f, 0.9f}, {0.9f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.2f}}};
    perf.layerAnchors[3] = perf.activeAnchors;
    p.vectorX = 0.3f;
    p.vectorY = 0.6f;
    p.vectorMotion.enabled = true;
}
} // namespace

int main()
{
    using namespace tembra;
    auto params = std::make_unique<SynthParameters>();
    configure(*params);
    auto working = std::make_unique<SynthParameters>(*params);

    std::printf("HomeSceneAudioState: %zu bytes, HomePerformanceParameters: %zu bytes\n", sizeof(HomeSceneAudioState),
                sizeof(HomePerformanceParameters));

    HomeSceneAudioState stored = captureHomeSceneAudioState(*params);
    const double capture = nanosecondsPerCall(200000, [&](int) {
        const HomeSceneAudioState incoming = captureHomeSceneAudioState(*params);
        sink = sink + (sameHomeSceneInput(incoming, stored) ? 1.0f : 0.0f);
    });
    std::printf("%-44s %9.1f ns\n", "capture + compare (per block)", capture);

    const char* bankNames[] = {"OSC MIX", "TONE", "FX", "CUSTOM"};
    for (int bank = 0; bank <= 3; ++bank)
        for (bool layered : {false, true})
        {
            if (layered && bank != 1)
                continue;
            params->homePerformance.bank = bank;
            params->homePerformance.layered = layered;
            // The record's scene fields are reset from a snapshot before each
            // derivation (included in the time), so every call starts from the same sound.
            const HomeSceneAudioState start = captureHomeSceneAudioState(*params);
            const double derive = nanosecondsPerCall(100000, [&](int i) {
                applyHomeSceneAudioState(*working, start);
                deriveHomePerformance(*working, *params, 0.001f * static_cast<float>(i % 100), 0.0f);
                sink = sink + working->filterPair12.cutoffHz;
            });
            char label[64];
            std::snprintf(label, sizeof label, "derive engine record, %s%s", bankNames[bank],
                          layered ? " layered" : "");
            std::printf("%-44s %9.1f ns\n", label, derive);
        }

    params->homePerformance.bank = 3;
    params->homePerformance.layered = false;
    stored = captureHomeSceneAudioState(*params);
    HomeSceneModulationCache cache;
    VoiceModulationFrame frame {};
    const double miss = nanosecondsPerCall(100000, [&](int i) {
        frame.vectorX = 0.0001f * static_cast<float>(i % 1000);
        sink = sink + cache.evaluate(stored, frame, 0.0f, 0.0f).fmAmount;
    });
    std::printf("%-44s %9.1f ns\n", "cache evaluate, re-deriving (CUSTOM)", miss);
    const double hit = nanosecondsPerCall(1000000, [&](int) {
        sink = sink + cache.evaluate(stored, frame, 0.0f, 0.0f).fmAmount;
    });
    std::printf("%-44s %9.1f ns\n", "cache evaluate, unchanged inputs", hit);

    std::array<float, 8> lanes {};
    const double laneCost = nanosecondsPerCall(1000000, [&](int i) {
        evaluateCustomModulationLanes(stored, 0.0001f * static_cast<float>(i % 1000), 0.0f, lanes);
        sink = sink + lanes[7];
    });
    std::printf("%-44s %9.1f ns\n", "custom lane sources (every 32 samples)", laneCost);

    SceneDisplayValues values {};
    const double display = nanosecondsPerCall(100000, [&](int) {
        readSceneDisplayValues(*working, values);
        sink = sink + values[10];
    });
    std::printf("%-44s %9.1f ns\n", "59 display values (per telemetry block)", display);
    return 0;
}
