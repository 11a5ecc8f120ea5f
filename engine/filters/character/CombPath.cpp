// Character filter: the comb models (comb, damped comb, the comb stage of
// the phase-locked model) and their delay, loop tone and comb kernel settings.
#include "engine/filters/CharacterFilter.h"
#include "engine/core/LaneTanh.h"
#include "engine/filters/character/CharacterFilterShared.h"

#include <cmath>

namespace tembra
{
using namespace characterFilterDetail;

// The delay is one period of the cutoff, so the comb's peaks and notches follow it: 480 Hz at a
// 48000 Hz sample rate gives 100 samples, and any cutoff under 20 Hz counts as 20.
void CharacterFilter::updateCombDelay() noexcept
{
    const float delay = static_cast<float>(sampleRate / std::max(cutoffHz, 20.0f));
    // At least one whole sample of delay makes the nearer tap a slot written on an earlier call;
    // with less, the comb would read the slot it is about to overwrite.
    combDelaySamples = clampFloat(delay, 1.0f, static_cast<float>(combLength - 1));
}

// Zero means no tone filter. NaN, either infinity and negative values all become 0, while finite
// values above 20000 are limited to it.
void CharacterFilter::setCombLoopToneHz(float hz) noexcept
{
    const float tone = (!isFiniteValue(hz) || hz < 0.0f) ? 0.0f : std::min(hz, 20000.0f);
    if (tone == combLoopToneHz)
        return;
    // Only a change between off and on clears the state and raises the declick. Moving from one
    // non-zero tone to another keeps the state, so the filter runs on without a jump.
    if ((combLoopToneHz > 0.0f) != (tone > 0.0f))
    {
        combToneState = 0.0f;
        if (model == FilterModel::comb)
            raiseDeclick();
    }
    combLoopToneHz = tone;
    combToneCoefficient = combToneCoefficientFor(tone, sampleRate);
}

// Reads six floats from controls; the first is a switch that is on from 0.5 upwards.
void CharacterFilter::setSpectrumComb(const float controls[6]) noexcept
{
    const bool enabled = controls[0] >= 0.5f;
    // The comparison needs the stored values, so it comes before the copy. While disabled, a
    // change of controls[1] is stored without a reset, because switching on later resets anyway.
    if (enabled != spectrumComb.enabled || (enabled && controls[1] != spectrumComb.controls[1]))
        spectrumComb.reset();
    spectrumComb.enabled = enabled;
    for (size_t i = 0; i < 6; ++i)
        spectrumComb.controls[i] = controls[i];
}

// Both taps are read before slot w is written, and each path writes one slot and advances once.
// The damped model is tested first, then the feedforward form, and what remains is a feedback
// loop, either tone-filtered or saturated.
float CharacterFilter::processComb(float d) noexcept
{
    const float delay = combDelaySamples;
    const int i = static_cast<int>(delay);
    const float f = delay - static_cast<float>(i);
    const int w = combWriteIndex;
    const float a = flush(combDelay[static_cast<size_t>((w - i) & combMask)]);
    const float b = flush(combDelay[static_cast<size_t>((w - i - 1) & combMask)]);
    // Linear interpolation between neighbouring slots: a delay of 100.25 gives 0.75 of the sample
    // 100 back and 0.25 of the one 101 back. A whole delay takes a alone, so b cannot affect it.
    float delayed = f == 0.0f ? a : a + f * (b - a);
    const float r = resonance;
    auto advance = [this] { combWriteIndex = (combWriteIndex + 1) & combMask; };
    auto& slot = combDelay[static_cast<size_t>(w)];

    if (model == FilterModel::dampedComb)
    {
        // A trapezoidal one-pole low-pass: low is the output, and the state moves by twice v.
        const float v = (delayed - onePoleState) * poleCoefficient;
        const float low = onePoleState + v;
        onePoleState = flush(v + low);
        // The loop is inverting, and its gain stops at 0.98, reached at a resonance of about
        // 0.962, so the factor on the recirculated signal stays below 1.
        slot = flush(d - std::min(1.019f * r, 0.98f) * low);
        advance();
        return (d - 0.1858f * low) * 0.3463f;
    }
    if (combFeedforward)
    {
        // The input is stored without feedback, so resonance only scales a single echo and cannot
        // build up.
        slot = d;
        advance();
        if (combLoopToneHz > 0.0f)
        {
            combToneState = flush(combToneState + combToneCoefficient * (delayed - combToneState));
            delayed = combToneState;
        }
        const float k = mode == FilterMode::combNegative ? -r : r;
        return d + 0.99f * k * delayed;
    }
    float t = delayed;
    if (combLoopToneHz > 0.0f)
    {
        // The tone filter sits inside the loop, so each pass round it is filtered again. This
        // branch has no tanh and relies on the clamped k times 0.985 to keep the feedback factor
        // below 1.
        t = flush(combToneState + combToneCoefficient * (delayed - combToneState));
        combToneState = t;
        float k = clampFloat(r, 0.0f, 1.0f);
        if (mode == FilterMode::combNegative)
            k = -k;
        slot = flush(d + 0.985f * k * t);
    }
    else
    {
        // The tanh bounds what is stored to the range -1 to 1. The feedback sign is the same for
        // each mode here; combNegative changes only the output mix below.
        slot = flush(std::tanh(d + 0.94f * r * delayed));
    }
    advance();
    switch (mode)
    {
        case FilterMode::lowPass: return t;
        case FilterMode::highPass: return d - t;
        case FilterMode::bandPass:
        case FilterMode::combPositive: return 0.5f * (d + t);
        case FilterMode::combNegative: return 0.5f * (d - t);
        default: return d;
    }
}

void CharacterFilter::processCombRun(const float* d, float* y, int m) noexcept
{
    // On the saturated loop four samples read only slots written before the
    // first of them when the delay is four samples or more: their reads and
    // arguments first, the four tanh in lanes, then the writes and outputs,
    // each as processComb takes it.
    const float delay = combDelaySamples;
    const int i = static_cast<int>(delay);
    int j = 0;
    // With i = 4 the last sample of a group reads slot w - 1, which is already written. With i = 3
    // it would need slot w, whose value the group has not yet computed. A tone filter carries
    // state from sample to sample, so it also takes the single path.
    if (model == FilterModel::comb && !combFeedforward && !(combLoopToneHz > 0.0f) && i >= 4)
    {
        const float f = delay - static_cast<float>(i);
        const float r = resonance;
        float* const line = combDelay.get();
        for (; j + 4 <= m; j += 4)
        {
            alignas(16) float delayed[4], argument[4], saturated[4];
            for (int q = 0; q < 4; ++q)
            {
                const int w = (combWriteIndex + q) & combMask;
                const float a = flush(line[static_cast<size_t>((w - i) & combMask)]);
                const float b = flush(line[static_cast<size_t>((w - i - 1) & combMask)]);
                delayed[q] = f == 0.0f ? a : a + f * (b - a);
                argument[q] = d[j + q] + 0.94f * r * delayed[q];
            }
            _mm_store_ps(saturated, laneTanh(_mm_load_ps(argument)));
            for (int q = 0; q < 4; ++q)
            {
                line[static_cast<size_t>(combWriteIndex)] = flush(saturated[q]);
                combWriteIndex = (combWriteIndex + 1) & combMask;
                // The input is copied before y is written, so d and y may be the same buffer.
                const float x = d[j + q], t = delayed[q];
                switch (mode)
                {
                    case FilterMode::lowPass: y[j + q] = t; break;
                    case FilterMode::highPass: y[j + q] = x - t; break;
                    case FilterMode::bandPass:
                    case FilterMode::combPositive: y[j + q] = 0.5f * (x + t); break;
                    case FilterMode::combNegative: y[j + q] = 0.5f * (x - t); break;
                    default: y[j + q] = x; break;
                }
            }
        }
    }
    // Finishes the run: the last two of 10 samples after two groups, or the whole run when the
    // group path does not apply.
    for (; j < m; ++j)
        y[j] = processComb(d[j]);
}
} // namespace tembra
