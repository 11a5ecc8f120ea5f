// Analog-modelled sources of the oscillator: the Voltage engine's read of
// the measured cycles (PureAnalogOscillator) and the source architectures
// "Reed", "Ember", "Crosswind", "Foundry", "Prism" and "Zaded": small
// circuits of band-limited basic waves (architectureWave) with sub, partner
// and synced oscillators, drive and per-engine mixes. "Overtone" enters
// here too and is handed to its own renderers.
#include "engine/oscillators/sources/ArchitectureKernels.h"
#include "engine/oscillators/sources/PureAnalogOscillator.h"

namespace tembra
{
using namespace architectureSteps;

float Oscillator::voltageSource(double phase, double increment, float position) noexcept
{
    const double q = clampTo((0.45 - 12.0 * increment) / 0.35, 0.0, 1.0) * 0.12 * static_cast<double>(detailNow_[1]);
    const double contoured = phase + q * (0.72 * sine(phase) + 0.28 * (sine(phase + 0.25) - 1.0));
    return pureAnalogOscillatorSample(contoured, increment, sampleRate_, static_cast<SourceShape>(stored_.sourceShape),
                                      position, characterNow_, static_cast<float>(1.0 + 6.0 * q));
}

float Oscillator::architectureWave(double phase, double increment, float amount, SourceShape shape) const noexcept
{
    return architectureWaveInline(phase, increment, amount, shape);
}

void Oscillator::clearArchitectureState() noexcept
{
    architectureCountdown_ = 0;
    secondRatio_ = thirdRatio_ = 1.0;
    pendingSyncStep_ = 0.0f;
    accentCoefficient_ = 0.0f;
    glideCoefficient_ = 1.0;
    prismLowPass_ = prismLowPassCoefficient_ = 0.0f;
    prismLevel_ = 0;
}

float Oscillator::processArchitecture(double phase, double increment, float position) noexcept
{
    switch (sourceEngine())
    {
        case SourceEngine::reed: return architectureSource<SourceEngine::reed>(phase, increment, position);
        case SourceEngine::ember: return architectureSource<SourceEngine::ember>(phase, increment, position);
        case SourceEngine::crosswind: return architectureSource<SourceEngine::crosswind>(phase, increment, position);
        case SourceEngine::foundry: return architectureSource<SourceEngine::foundry>(phase, increment, position);
        case SourceEngine::prism: return architectureSource<SourceEngine::prism>(phase, increment, position);
        case SourceEngine::zaded: return architectureSource<SourceEngine::zaded>(phase, increment, position);
        case SourceEngine::overtone: return processOvertone(phase, increment, position);
        default: return 0.0f;
    }
}
} // namespace tembra
