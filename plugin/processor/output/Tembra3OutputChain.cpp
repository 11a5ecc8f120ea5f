/*
 * Works on the channel buffers in place, in two calls per block with the caller's audition mix
 * between them: first trim, seam, guard and mute, then the mono fold and the measurement. The
 * flags in Block steer the stages, while the ramps, the seam and the guard carry their state from
 * one block to the next. prepare has to come first, since it sets the ramp times and sizes the
 * guard's buffers.
 */
#include "plugin/processor/output/Tembra3OutputChain.h"

void Tembra3OutputChain::prepare(double sampleRate, float trim, bool auditionPending)
{
    trimRamp.prepare(sampleRate, 0.015f);
    trimRamp.reset(trim);
    mute.prepare(sampleRate, 0.012f);
    mute.reset(auditionPending ? 0.0f : 1.0f);
    monoRamp.prepare(sampleRate, 0.025f);
    monoRamp.reset(0.0f);
    outputHandoff.prepare(sampleRate);
    guard.prepare(sampleRate, true);
    guard.active = false;
    tap.prepare(sampleRate);
}

void Tembra3OutputChain::cancelAudition(float trim) noexcept
{
    trimRamp.reset(trim);
    guard.resetState();
    guard.active = false;
}

bool Tembra3OutputChain::processBeforeAudition(float* left, float* right, int n, const Block& b) noexcept
{
    // 1. Patch trim: a new sound's trim applies at once, the seam is the hand-off's.
    trimRamp.setTarget(b.trim);
    if (b.soundApplied)
    {
        trimRamp.reset(b.trim);
        outputHandoff.restart();
    }
    // Comes after the restart so that a reset wins when both flags are set: the old last sample is
    // dropped instead of blended.
    if (b.reset)
        outputHandoff.clear();
    if (left != nullptr && !(trimRamp.current == 1.0f && trimRamp.target == 1.0f))
        for (int i = 0; i < n; ++i)
        {
            const float g = trimRamp.nextValue();
            left[i] *= g;
            if (right != nullptr)
                right[i] *= g;
        }

    // 2. The seam after a sound change.
    outputHandoff.process(left, right, n);

    // 3. Audition guard and mute.
    if (b.auditionStartsNow && !b.reset)
    {
        guard.resetState();
        guard.active = true;
        mute.reset(0.0f);
    }
    // Tested after the start, so live input in the same block cancels it; the mute then opens from
    // 0 on the undelayed signal once preparing is off.
    if (guard.active && b.liveInputCondition)
    {
        guard.resetState();
        guard.active = false;
    }
    const float muteTarget = b.preparing ? 0.0f : 1.0f;
    if (left != nullptr && guard.active)
    {
        for (int i = 0; i < n; ++i)
        {
            mute.setTarget(muteTarget);
            const float m = mute.nextValue();
            // A fade-in is applied ahead of the guard, so the guard measures the faded signal. A
            // fade-out is applied behind it, because ahead of it the silence would arrive a whole
            // look-ahead late, about 120 ms.
            const float g1 = b.preparing ? 1.0f : m;
            float l = left[i] * g1;
            float r = (right != nullptr ? right[i] : left[i]) * g1;
            const bool ok = guard.process(l, r);
            const float g2 = !ok ? 0.0f : (b.preparing ? m : 1.0f);
            left[i] = l * g2;
            if (right != nullptr)
                right[i] = r * g2;
        }
    }
    else
    {
        mute.setTarget(muteTarget);
        if (left != nullptr && !(mute.current == 1.0f && mute.target == 1.0f))
            for (int i = 0; i < n; ++i)
            {
                const float m = mute.nextValue();
                left[i] *= m;
                if (right != nullptr)
                    right[i] *= m;
            }
    }
    // preparing is part of the test because the mute also stands at 0 when an audition starts.
    return b.preparing && mute.current == 0.0f;
}

void Tembra3OutputChain::processAfterAudition(float* left, float* right, int n, const Block& b) noexcept
{
    // Mono monitor: never in an offline render.
    if (b.offline)
        monoRamp.reset(0.0f);
    else
    {
        monoRamp.setTarget(b.monoMonitor ? 1.0f : 0.0f);
        if (left != nullptr && right != nullptr && !(monoRamp.current == 0.0f && monoRamp.target == 0.0f))
            for (int i = 0; i < n; ++i)
            {
                const float k = monoRamp.nextValue();
                const float m = (left[i] + right[i]) * 0.5f;
                // At full mono both channels get the same value directly, so rounding cannot leave
                // them different. Halfway, 0.8 and 0.2 (m = 0.5) become 0.65 and 0.35.
                if (k == 1.0f)
                    left[i] = right[i] = m;
                else
                {
                    left[i] = left[i] + (m - left[i]) * k;
                    right[i] = right[i] + (m - right[i]) * k;
                }
            }
    }
    tap.process(left, right, n);
}
