// The Classic core's wave circuit: the same circuit as the Spectrum table
// core on the oscillator's own state, with pitch and table level computed
// every sample from the controls. Its phases wrap by frac (the floor as a
// select near [0, 1), the same bits as x - floor(x)).
#include "engine/oscillators/OscillatorSteps.h"
#include "engine/oscillators/sources/ChromaTableCore.h"

namespace tembra
{
using namespace waveCircuit;

float Oscillator::processWaveCircuit(float position, double phaseModulation) noexcept
{
    if (bank_ == nullptr)
        return 0.0f;
    const auto& c = stored_.waveCircuit;
    const double fs = sampleRate_;

    const double carrierBefore = frequency_ * pitchRatio(noteNumber_, c[keyFollow], c[tuneOffset]);
    const ModulatorTuning tuning = modulatorTuning(c.data(), noteNumber_);
    const double modulatorHz = tuning.fixed ? tuning.value : carrierBefore * tuning.value;

    double m = circuitModPhase_;
    if (c[modPhase] != 0.0f)
        m = frac(m + c[modPhase] / 360.0);
    const bool external = c[modInput] >= 0.5f;
    float l = modulatorValue(m, rounded(c[modWave]), external, modulationInput);
    float noise = 0.0f;
    if (c[noiseMod] > 0.0f || c[noiseLevel] > 0.0f)
        noise = circuitNoise_.next(noise150Hz_, noise150HzGain_, c[noiseTone]);
    if (!external && c[noiseMod] > 0.0f)
        l += (noise - l) * noiseModulation(c[noiseMod]);

    double carrier = carrierBefore;
    const int type = rounded(c[modType]);
    if (type == 1)
    {
        const double e = 4.4 * c[freqMod] * c[freqMod] * l;
        carrier *= e < -10.0 ? std::exp2(-10.0) : std::exp2(std::min(e, 10.0));
    }
    else if (type == 0)
        carrier += static_cast<double>(circuit_.fmDepthHz) * l;

    double r = frac(phase_ + phaseModulation + 2.0 * l * c[phaseMod]);
    if (c[linkPhase] >= 0.5f && c[modPhase] != 0.0f)
        r = frac(r + c[modPhase] / 360.0);
    double D = clampTo(static_cast<double>(c[phaseSkew]), 0.0, 1.0);
    if (c[skewMod] != 0.0f)
        D = clampTo(D + l * c[skewMod], 0.0, 1.0);
    float F = c[fold];
    if (c[foldMod] != 0.0f)
        F = clampTo(c[fold] + 6.0f * l * c[foldMod], 0.0f, 6.0f);
    if (D > 0.0)
        r = shapePhase(r, D, rounded(c[phaseShape]));
    const double inc = clampTo(carrier / fs, -0.49, 0.49);
    if (c[pulseWidth] != 0.5f)
        r = bendWidth(r, c[pulseWidth], c[widthShape] >= 0.5f);

    // The table level follows the bandwidth the circuit's stages add.
    const double widening = 1.0 + 2.0 * F + 8.0 * c[phaseMod] + circuit_.fmDepthHz / std::max(std::abs(carrierBefore), 1.0)
        + 3.0 * D;
    const int level = WavetableBank::chooseMipLevel(std::min(std::abs(carrier) * widening, 0.49 * fs), fs);
    const FramePair& pair = framePair(snappedPosition(position, c[tableMorph], bank_->frameCount()));
    float y = readFrames(pair, level, r);
    if (F > 0.0f)
        y = foldWave(y, F, rounded(c[foldShape]));
    if (type == 2)
        y *= (1.0f - c[freqMod]) + c[freqMod] * l;
    y *= circuit_.source;
    if (circuit_.noise != 0.0f)
        y += noise * circuit_.noise;
    if (circuit_.modulator != 0.0f)
        y += l * circuit_.modulator;
    coreOutput = y;
    y *= circuit_.mixer;
    if (c[dcCut] > 0.0f)
        y = circuitDcCut_.process(y, circuit_.dcCutPole);

    phase_ = frac(phase_ + inc);
    lastOutput = y;
    phaseWrapped_ = inc >= 0.0 ? phase_ < inc : phase_ > inc + 1.0;
    circuitModPhase_ = frac(circuitModPhase_ + std::min(modulatorHz, 0.49 * fs) / fs);
    return y;
}
} // namespace tembra
