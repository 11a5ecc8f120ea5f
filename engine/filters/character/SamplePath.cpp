// Character filter: the full per-sample path, the model dispatch and the
// bypass cross-fade and declick around it.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/character/CharacterFilterShared.h"

#include <cmath>

namespace tembra
{
using namespace characterFilterDetail;

float CharacterFilter::processSampleFull(float input, float drive, DriveStyle style) noexcept
{
    const float x = flush(input);
    if (!isFiniteValue(drive))
        drive = 1.0f; // a non-finite drive never reaches a path

    if ((model == FilterModel::stateVariable || model >= FilterModel::palisade) && bypassTarget == 1.0f && bypassMix == 1.0f && declickOffset == 0.0f && !switchPending)
    {
        lastOutput = x;
        hasOutput = true;
        return x;
    }

    float y;
    if (zadedReverbEnabled)
    {
        // Takes the undriven input, in place of the graphic filter or any model.
        zadedReverb.set(cutoffHz, resonance, zadedReverbControls[1] * 0.01f, zadedReverbControls[2]);
        y = zadedReverb.process(x);
    }
    else if (graphicEnabled)
    {
        y = graphicFilter.process(x);
    }
    else
    {
        float d;
        if (model == FilterModel::ladder && ladderCircuitEnabled)
            d = x;
        else if (model == FilterModel::bandNotch || model == FilterModel::dampedComb)
            d = flush(drive * x);
        else if (model == FilterModel::voltageLowPass || model == FilterModel::feedbackDrive)
            d = x;
        else
            d = applyDrive(x, drive, style);

        switch (model)
        {
            case FilterModel::clean: y = runModelZero(x, d, drive); break;
            case FilterModel::ladder:
                if (ladderCircuitEnabled)
                {
                    if (ladderMatchCountdown-- <= 0)
                    {
                        ladderMatchCountdown = 15;
                        spectrumLadder.setMatched(cutoffHz, resonance,
                                                  20.0f * std::log10(std::max(drive, 1.0e-12f)) / 24.0f);
                    }
                    y = spectrumLadder.processChannel(x, 0);
                }
                else
                {
                    y = processLadder(d);
                }
                break;
            case FilterModel::ota12: y = processOTA(d); break;
            case FilterModel::comb:
                if (distCombEnabled)
                    y = vectorDistComb.process(x);
                else if (spectrumComb.enabled)
                    y = spectrumComb.process(d);
                else
                    y = processComb(d);
                break;
            case FilterModel::stateVariable: y = processStateVariable(d); break;
            case FilterModel::formant: y = spectrumVowelEnabled ? spectrumVowel.process(d) : processFormant(d); break;
            case FilterModel::voltageLowPass: y = pureAnalog.process(x, drive); break;
            case FilterModel::palisade:
            case FilterModel::contour:
            case FilterModel::cinder:
            case FilterModel::compass:
            case FilterModel::prism: y = circuitKernels.process(d); break;
            case FilterModel::lowHighBalance: y = svfMain.processLowHighMorph(d, lowHighBalance); break;
            case FilterModel::onePole:
            {
                const float v = (d - onePoleState) * poleCoefficient;
                const float low = onePoleState + v;
                onePoleState = flush(v + low);
                y = mode == FilterMode::highPass ? d - low : low;
                break;
            }
            case FilterModel::diffuserCascade:
            case FilterModel::phasePositive:
            case FilterModel::phaseNegative:
            case FilterModel::phaseHigh6: y = processAllpassNetwork(d); break;
            case FilterModel::bandNotch: y = svfSecond.processSample(svfMain.processSample(d)); break;
            case FilterModel::dampedComb: y = processComb(d); break;
            case FilterModel::feedbackDrive: y = processFeedbackDrive(x, drive); break;
            default: y = processClean(d); break;
        }
    }
    return finishSample(x, y);
}

// What follows the model's step: the bypass cross-fade and the declick.
float CharacterFilter::finishSample(float x, float y) noexcept
{
    // A non-finite path output must not reach the declick offset, where it would stick.
    y = flush(y);

    bypassMix = bypassTarget + declickCoefficient * (bypassMix - bypassTarget);
    // In single precision the fade stalls a few ulps short of its target (the step
    // drops below half an ulp), which would keep bypass from ever settling; snap
    // once the remaining difference is inaudible.
    if (std::fabs(bypassMix - bypassTarget) < 2.0e-4f)
        bypassMix = bypassTarget;
    const float w = clampFloat(bypassMix, 0.0f, 1.0f);
    float out = y * (1.0f - w) + x * w;

    if (switchPending)
    {
        declickOffset = lastOutput - out;
        switchPending = false;
    }
    if (declickOffset != 0.0f)
    {
        out += declickOffset;
        declickOffset *= declickCoefficient;
        if (std::fabs(declickOffset) < 1.0e-9f)
            declickOffset = 0.0f;
    }
    out = flush(out);
    lastOutput = out;
    hasOutput = true;
    refreshSettled();
    return out;
}

void CharacterFilter::finishRun(const float* x, const float* y, float* out, int m) noexcept
{
    if (m <= 0)
        return;
    // Settled (no fade, switch or declick under way): finishSample's mix of
    // each sample with the state left as it is.
    if (bypassMix == bypassTarget && !switchPending && declickOffset == 0.0f)
    {
        const float w = clampFloat(bypassMix, 0.0f, 1.0f);
        for (int j = 0; j < m; ++j)
            out[j] = flush(flush(y[j]) * (1.0f - w) + x[j] * w);
        lastOutput = out[m - 1];
        hasOutput = true;
        refreshSettled();
        return;
    }
    for (int j = 0; j < m; ++j)
        out[j] = finishSample(x[j], y[j]);
}
} // namespace tembra
