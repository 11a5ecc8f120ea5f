// Cost of one voice's modulation matrix with all 72 routes active.
//
// Two route mixes are measured with evaluateVoice, which a voice calls for
// every internally rendered sample:
//   plain  - every route a direct read (clamped source x amount);
//   shaped - every route with polarity conversion, a curve, a via source,
//            smoothing and, on every fourth route, a custom transfer curve.
// Source values change every evaluation so nothing can be hoisted. Also
// measured: evaluateAdditional over 72 additional routes (steps 32), as the
// voice runs it at its control rate.
//
// Prints evaluations per second and nanoseconds per evaluation (goal: under
// 1 us per evaluation of one voice's routes).
#include "engine/modulation/ModulationMatrix.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
using namespace tembra;

constexpr int evaluations = 2'000'000;

enum class Mix
{
    plain,
    shaped,
    additional,
};

ModulationSlots makeRoutes(Mix mix)
{
    ModulationSlots slots {};
    for (int i = 0; i < modulationSlotCount; ++i)
    {
        auto& s = slots[static_cast<std::size_t>(i)];
        s.enabled = true;
        s.source = static_cast<ModSource>(1 + i % 48);
        s.destination = mix == Mix::additional ? static_cast<ModDestination>(93 + 25 * i)
                                               : static_cast<ModDestination>(1 + i % 92);
        s.amount = 0.25f + 0.01f * static_cast<float>(i % 50);
        if (mix != Mix::plain)
        {
            s.polarityMode = static_cast<ModPolarityMode>(i % 4);
            s.curveAmount = 0.3f;
            s.curveMode = static_cast<ModCurveMode>(i % 2);
            s.via = static_cast<ModSource>(1 + (i * 7) % 48);
            s.smoothingSeconds = 0.004f;
            s.sourceCurve = i % 4 == 0 ? 1 + i % 16 : 0;
        }
    }
    return slots;
}

void fillCurves(ModulationMatrix& matrix)
{
    for (auto& curve : matrix.curves)
    {
        curve.pointCount = 4;
        curve.pointX = {0.0f, 0.3f, 0.7f, 1.0f};
        curve.pointY = {0.0f, 0.6f, 0.4f, 1.0f};
        curve.pointShape = {2.0f, -3.0f, 0.0f};
    }
}

void run(const char* name, Mix mix)
{
    auto matrix = std::make_unique<ModulationMatrix>();
    matrix->prepare(48000.0);
    fillCurves(*matrix);
    matrix->setSlots(makeRoutes(mix));

    ModulationSources sources {};
    VoiceModulationFrame frame;
    AdditionalModulation additional;
    float checksum = 0.0f;
    const int count = mix == Mix::additional ? evaluations / 8 : evaluations;

    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < count; ++n)
    {
        const float phase = static_cast<float>(n & 1023) * (1.0f / 1024.0f);
        sources.lfo1 = 2.0f * phase - 1.0f;
        sources.lfo2 = 1.0f - 2.0f * phase;
        sources.env1 = phase;
        sources.env2 = 1.0f - phase;
        sources.modWheel = 0.5f * phase;
        sources.velocity = 0.8f;
        sources.macros[0] = phase;
        if (mix == Mix::additional)
        {
            matrix->evaluateAdditional(sources, 32, additional);
            checksum += additional.entries[0].value;
        }
        else
        {
            matrix->evaluateVoice(sources, frame);
            checksum += frame.filter1Cutoff + frame.oscPitch[0];
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-10s routes %2d+%2d: %12.0f evaluations/s, %7.1f ns per evaluation (checksum %g)\n", name,
                matrix->frameRouteCount, matrix->additionalRouteCount, count / seconds, 1e9 * seconds / count,
                static_cast<double>(checksum));
}
} // namespace

int main()
{
    run("plain", Mix::plain);
    run("shaped", Mix::shaped);
    run("additional", Mix::additional);
    return 0;
}
