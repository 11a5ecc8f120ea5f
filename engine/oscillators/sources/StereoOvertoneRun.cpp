// The stereo Overtone renderers over a run: the dispatch processSample takes
// for them is chosen once, then each sample's mid and side are kept.
#include "engine/oscillators/StereoOvertoneRun.h"

#include "engine/oscillators/StereoBusSum.h"

#include <cmath>

namespace tembra
{
void renderStereoOvertone(Oscillator& osc, float position, double phaseModulation, OscWarpMode warpMode,
                          float warpAmount, float* mid, float* side, int n) noexcept
{
    if (n <= 0)
        return;
    const OscillatorSourceParameters& s = osc.sourceParameters();
    // The Spectrum core of engine 13 (no table, no recording player): the
    // per-sample dispatch hands every sample to the body or the partials.
    const bool spectrumCore = s.engine == SourceEngine::overtone && s.synthesisCore == SynthesisCore::spectralTable
                              && !osc.cleanSteady() && !osc.playsPlainSample();
    if (spectrumCore)
    {
        const double input = std::isfinite(phaseModulation) ? phaseModulation : 0.0;
        if (s.zadedModal)
            for (int k = 0; k < n; ++k)
            {
                osc.secondOutput = 0.0f;
                mid[k] = osc.processStruckBody(position, input);
                side[k] = osc.secondOutput;
            }
        else
            osc.renderIndependentPartialsStereo(input, mid, side, n);
        return;
    }
    for (int k = 0; k < n; ++k)
    {
        mid[k] = osc.processSample(position, phaseModulation, warpMode, warpAmount, 0.0f, OscWarpMode::off, 0.0f, false);
        side[k] = osc.secondOutput;
    }
}

void addMidSideRun(const float* mid, const float* side, float leftGain, float rightGain, float* left, float* right,
                   int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const bool silent = mid[j] == 0.0f && side[j] == 0.0f;
        float l = left[j], r = right[j];
        addMidSide(mid[j], side[j], leftGain, rightGain, l, r);
        left[j] = silent ? left[j] : l;
        right[j] = silent ? right[j] : r;
    }
}
} // namespace tembra
