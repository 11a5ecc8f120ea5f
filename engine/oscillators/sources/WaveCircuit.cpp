// The Classic core's wave circuit: the same circuit as the Spectrum table
// core on the oscillator's own state, with pitch and table level computed
// every sample from the controls. Its phases wrap by frac (the floor as a
// select near [0, 1), the same bits as x - floor(x)). Blocks take the
// same kernel as single samples.
#include "engine/oscillators/OscillatorSteps.h"
#include "engine/oscillators/sources/ChromaTableCore.h"

#include <algorithm>
#include <bit>

namespace tembra
{
using namespace waveCircuit;

float Oscillator::processWaveCircuit(float position, double phaseModulation) noexcept
{
    float y;
    renderWaveCircuit(position, phaseModulation, &y, 1);
    return y;
}

// One kernel for a sample and a block: what the controls, pitch and table
// position fix is taken once, the modulator and everything it moves every
// sample; the table level is chosen again only where its inputs changed.
void Oscillator::renderWaveCircuit(float position, double phaseModulation, float* out, int n) noexcept
{
    if (bank_ == nullptr)
    {
        std::fill(out, out + n, 0.0f);
        return;
    }
    const auto& c = stored_.waveCircuit;
    const double fs = sampleRate_;

    const double carrierBefore = frequency_ * pitchRatio(noteNumber_, c[keyFollow], c[tuneOffset]);
    const ModulatorTuning tuning = modulatorTuning(c.data(), noteNumber_);
    const double modulatorHz = tuning.fixed ? tuning.value : carrierBefore * tuning.value;
    const double modulatorStep = std::min(modulatorHz, 0.49 * fs) / fs;
    const bool offset = c[modPhase] != 0.0f;
    const double modulatorOffset = c[modPhase] / 360.0;
    const bool linked = c[linkPhase] >= 0.5f && offset;
    const bool external = c[modInput] >= 0.5f;
    const int wave = rounded(c[modWave]);
    const bool noisy = c[noiseMod] > 0.0f || c[noiseLevel] > 0.0f;
    const bool noiseModulates = !external && c[noiseMod] > 0.0f;
    const float noiseAmount = noiseModulates ? noiseModulation(c[noiseMod]) : 0.0f;
    const int type = rounded(c[modType]);
    const double skew = clampTo(static_cast<double>(c[phaseSkew]), 0.0, 1.0);
    const int shapeLaw = rounded(c[phaseShape]);
    const int foldLaw = rounded(c[foldShape]);
    const bool bent = c[pulseWidth] != 0.5f;
    const bool centred = c[widthShape] >= 0.5f;
    const bool cut = c[dcCut] > 0.0f;
    const FramePair& pair = framePair(snappedPosition(position, c[tableMorph], bank_->frameCount()));

    std::uint64_t levelCarrier = 0, levelSkew = 0;
    std::uint32_t levelFold = 0;
    int level = -1;
    for (int k = 0; k < n; ++k)
    {
        double m = circuitModPhase_;
        if (offset)
            m = frac(m + modulatorOffset);
        float l = modulatorValue(m, wave, external, modulationInput);
        float noise = 0.0f;
        if (noisy)
            noise = circuitNoise_.next(noise150Hz_, noise150HzGain_, c[noiseTone]);
        if (noiseModulates)
            l += (noise - l) * noiseAmount;

        double carrier = carrierBefore;
        if (type == 1)
        {
            const double e = 4.4 * c[freqMod] * c[freqMod] * l;
            carrier *= e < -10.0 ? std::exp2(-10.0) : std::exp2(std::min(e, 10.0));
        }
        else if (type == 0)
            carrier += static_cast<double>(circuit_.fmDepthHz) * l;

        double r = frac(phase_ + phaseModulation + 2.0 * l * c[phaseMod]);
        if (linked)
            r = frac(r + modulatorOffset);
        double D = skew;
        if (c[skewMod] != 0.0f)
            D = clampTo(D + l * c[skewMod], 0.0, 1.0);
        float F = c[fold];
        if (c[foldMod] != 0.0f)
            F = clampTo(c[fold] + 6.0f * l * c[foldMod], 0.0f, 6.0f);
        if (D > 0.0)
            r = shapePhase(r, D, shapeLaw);
        const double inc = clampTo(carrier / fs, -0.49, 0.49);
        if (bent)
            r = bendWidth(r, c[pulseWidth], centred);

        // The table level follows the bandwidth the circuit's stages add.
        const auto carrierBits = std::bit_cast<std::uint64_t>(carrier);
        const auto skewBits = std::bit_cast<std::uint64_t>(D);
        const auto foldBits = std::bit_cast<std::uint32_t>(F);
        if (level < 0 || carrierBits != levelCarrier || skewBits != levelSkew || foldBits != levelFold)
        {
            const double widening = 1.0 + 2.0 * F + 8.0 * c[phaseMod]
                + circuit_.fmDepthHz / std::max(std::abs(carrierBefore), 1.0) + 3.0 * D;
            level = WavetableBank::chooseMipLevel(std::min(std::abs(carrier) * widening, 0.49 * fs), fs);
            levelCarrier = carrierBits;
            levelSkew = skewBits;
            levelFold = foldBits;
        }
        float y = readFrames(pair, level, r);
        if (F > 0.0f)
            y = foldWave(y, F, foldLaw);
        if (type == 2)
            y *= (1.0f - c[freqMod]) + c[freqMod] * l;
        y *= circuit_.source;
        if (circuit_.noise != 0.0f)
            y += noise * circuit_.noise;
        if (circuit_.modulator != 0.0f)
            y += l * circuit_.modulator;
        coreOutput = y;
        y *= circuit_.mixer;
        if (cut)
            y = circuitDcCut_.process(y, circuit_.dcCutPole);

        phase_ = frac(phase_ + inc);
        lastOutput = y;
        phaseWrapped_ = inc >= 0.0 ? phase_ < inc : phase_ > inc + 1.0;
        circuitModPhase_ = frac(circuitModPhase_ + modulatorStep);
        out[k] = y;
    }
}
} // namespace tembra
