/*
 * Dispatches on the effect type: set() hands the mapped controls to one of six processors, and
 * process() runs that processor in place on the stereo pair. The type is not stored, so the caller
 * passes the same one to both calls. prepare() and reset() reach all six, which leaves a newly
 * selected type ready for its first set(). The one setting kept here is the chorus polarity.
 */
#include "engine/effects/ChromaCoreEffects.h"

#include <algorithm>

namespace tembra
{
// Keep this list in step with the switches in set() and process(): a type accepted here without a
// case there would pass its input through unchanged.
bool SpectrumCoreEffects::runs(FxType type) noexcept
{
    switch (type)
    {
        case fxType(FxKind::spectrumSet):
        case fxType(FxKind::spectrumMotion):
        case fxType(FxKind::spectrumShaper):
        case fxType(FxKind::spectrumGainDynamics):
        case fxType(FxKind::spectrumPitchEcho):
        case fxType(FxKind::vocoder): return true;
        default: return false;
    }
}

void SpectrumCoreEffects::prepare(double sampleRate)
{
    effectSet.prepare(sampleRate);
    chorus.prepare(sampleRate);
    shaper.prepare(sampleRate);
    gain.prepare(sampleRate);
    echo.prepare(sampleRate);
    bandVocoder.prepare(sampleRate);
}

void SpectrumCoreEffects::reset() noexcept
{
    effectSet.reset();
    chorus.reset();
    shaper.reset();
    gain.reset();
    echo.reset();
    bandVocoder.reset();
}

void SpectrumCoreEffects::set(FxType type, const ExpandedFxParameters& record, const std::array<float, 32>& values,
                              float slotMix, int maxDelaySamples) noexcept
{
    const auto& v = values;
    switch (type)
    {
        case fxType(FxKind::spectrumSet):
            effectSet.set(record.mode, v, slotMix, record.quality, record.bandsTopology, record.tankWidthLaw);
            break;
        case fxType(FxKind::spectrumMotion):
            // Feedback arrives in percent, so 50 becomes 0.5; the two switches count as on from
            // 0.5.
            chorus.set(v[0], v[1], v[2], v[3] * 0.01, v[4] >= 0.5f, v[5] >= 0.5f, v[6]);
            invertChorus = record.mode == 1;
            break;
        case fxType(FxKind::spectrumShaper): shaper.set(record.mode, v, record.quality); break;
        case fxType(FxKind::spectrumGainDynamics): gain.set(v); break;
        case fxType(FxKind::spectrumPitchEcho):
        {
            // The controls are read-only, so sync works on a copy whose first entry is replaced by
            // the length derived from the record.
            std::array<float, 32> echoValues = v;
            if (record.sync)
                echoValues[0] = static_cast<float>(expandedFxSyncLengthMs(record));
            echo.set(echoValues, record.mode, maxDelaySamples);
            break;
        }
        case fxType(FxKind::vocoder): bandVocoder.set(v, record.mode); break;
        default: break;
    }
}

void SpectrumCoreEffects::process(FxType type, float& left, float& right, const BandVocoder::AuxInput& aux,
                                  const SpectrumPitchEcho::History& history) noexcept
{
    switch (type)
    {
        case fxType(FxKind::spectrumSet): effectSet.process(left, right); break;
        case fxType(FxKind::spectrumMotion):
            chorus.process(left, right);
            // The sign is applied after the chorus has run, so its feedback loop and stored
            // samples are the same in both polarities.
            if (invertChorus)
            {
                left = -left;
                right = -right;
            }
            break;
        case fxType(FxKind::spectrumShaper): shaper.process(left, right); break;
        case fxType(FxKind::spectrumGainDynamics): gain.process(left, right); break;
        case fxType(FxKind::spectrumPitchEcho): echo.process(left, right, history); break;
        case fxType(FxKind::vocoder): bandVocoder.process(left, right, aux); break;
        default: break;
    }
}

// Types without a gain reduction report 0; the effect set also does so outside its two dynamics
// modes.
float SpectrumCoreEffects::reductionDb(FxType type) const noexcept
{
    if (type == FxKind::spectrumGainDynamics)
        return gain.reductionDb;
    if (type == FxKind::spectrumSet)
        return effectSet.reductionDb();
    return 0.0f;
}
} // namespace tembra
