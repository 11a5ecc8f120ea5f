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

    // The loop's state and settings in locals (the output could alias the members).
    const float freqDepth = c[freqMod], phaseDepth = c[phaseMod], skewDepth = c[skewMod];
    const float foldBase = c[fold], foldDepth = c[foldMod], width = c[pulseWidth], tone = c[noiseTone];
    const WaveCircuitLevels levels = circuit_;
    double phase = phase_, modulatorPhase = circuitModPhase_;
    float y = 0.0f, core = 0.0f;
    double inc = 0.0;
    std::uint64_t levelCarrier = 0, levelSkew = 0;
    std::uint32_t levelFold = 0;
    int level = -1;
    // A modulator that moves nothing (no noise, linear FM of depth 0, no
    // phase, skew or fold modulation, not heard): its value is never read,
    // the carrier, skew, fold and table level hold, and every term it would
    // add is a zero that leaves the sums as they are.
    const bool idle = !noisy && type == 0 && levels.fmDepthHz == 0.0f && phaseDepth == 0.0f && skewDepth == 0.0f
        && foldDepth == 0.0f && levels.noise == 0.0f && levels.modulator == 0.0f;
    if (idle && n > 0)
    {
        const double D = skew;
        const float F = foldBase;
        inc = clampTo(carrierBefore / fs, -0.49, 0.49);
        const double widening = 1.0 + 2.0 * F + 8.0 * phaseDepth + levels.fmDepthHz / std::max(std::abs(carrierBefore), 1.0)
            + 3.0 * D;
        level = WavetableBank::chooseMipLevel(std::min(std::abs(carrierBefore) * widening, 0.49 * fs), fs);
        for (int k = 0; k < n; ++k)
        {
            double r = frac(phase + phaseModulation);
            if (linked)
                r = frac(r + modulatorOffset);
            if (D > 0.0)
                r = shapePhase(r, D, shapeLaw);
            if (bent)
                r = bendWidth(r, width, centred);
            y = readFrames(pair, level, r);
            if (F > 0.0f)
                y = foldWave(y, F, foldLaw);
            y *= levels.source;
            core = y;
            y *= levels.mixer;
            if (cut)
                y = circuitDcCut_.process(y, levels.dcCutPole);
            phase = frac(phase + inc);
            modulatorPhase = frac(modulatorPhase + modulatorStep);
            out[k] = y;
        }
        n = 0; // rendered: the state is stored below
    }
    for (int k = 0; k < n; ++k)
    {
        double m = modulatorPhase;
        if (offset)
            m = frac(m + modulatorOffset);
        float l = modulatorValue(m, wave, external, modulationInput);
        float noise = 0.0f;
        if (noisy)
            noise = circuitNoise_.next(noise150Hz_, noise150HzGain_, tone);
        if (noiseModulates)
            l += (noise - l) * noiseAmount;

        double carrier = carrierBefore;
        if (type == 1)
        {
            const double e = 4.4 * freqDepth * freqDepth * l;
            carrier *= e < -10.0 ? std::exp2(-10.0) : std::exp2(std::min(e, 10.0));
        }
        else if (type == 0)
            carrier += static_cast<double>(levels.fmDepthHz) * l;

        double r = frac(phase + phaseModulation + 2.0 * l * phaseDepth);
        if (linked)
            r = frac(r + modulatorOffset);
        double D = skew;
        if (skewDepth != 0.0f)
            D = clampTo(D + l * skewDepth, 0.0, 1.0);
        float F = foldBase;
        if (foldDepth != 0.0f)
            F = clampTo(foldBase + 6.0f * l * foldDepth, 0.0f, 6.0f);
        if (D > 0.0)
            r = shapePhase(r, D, shapeLaw);
        inc = clampTo(carrier / fs, -0.49, 0.49);
        if (bent)
            r = bendWidth(r, width, centred);

        // The table level follows the bandwidth the circuit's stages add.
        const auto carrierBits = std::bit_cast<std::uint64_t>(carrier);
        const auto skewBits = std::bit_cast<std::uint64_t>(D);
        const auto foldBits = std::bit_cast<std::uint32_t>(F);
        if (level < 0 || carrierBits != levelCarrier || skewBits != levelSkew || foldBits != levelFold)
        {
            const double widening = 1.0 + 2.0 * F + 8.0 * phaseDepth
                + levels.fmDepthHz / std::max(std::abs(carrierBefore), 1.0) + 3.0 * D;
            level = WavetableBank::chooseMipLevel(std::min(std::abs(carrier) * widening, 0.49 * fs), fs);
            levelCarrier = carrierBits;
            levelSkew = skewBits;
            levelFold = foldBits;
        }
        y = readFrames(pair, level, r);
        if (F > 0.0f)
            y = foldWave(y, F, foldLaw);
        if (type == 2)
            y *= (1.0f - freqDepth) + freqDepth * l;
        y *= levels.source;
        if (levels.noise != 0.0f)
            y += noise * levels.noise;
        if (levels.modulator != 0.0f)
            y += l * levels.modulator;
        core = y;
        y *= levels.mixer;
        if (cut)
            y = circuitDcCut_.process(y, levels.dcCutPole);

        phase = frac(phase + inc);
        modulatorPhase = frac(modulatorPhase + modulatorStep);
        out[k] = y;
    }
    if (level < 0) // nothing rendered
        return;
    phase_ = phase;
    circuitModPhase_ = modulatorPhase;
    coreOutput = core;
    lastOutput = y;
    phaseWrapped_ = inc >= 0.0 ? phase_ < inc : phase_ > inc + 1.0;
}
} // namespace tembra
