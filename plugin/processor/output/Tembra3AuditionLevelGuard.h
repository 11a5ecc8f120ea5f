// Tembra3AuditionLevelGuard: keeps an auditioned sound at a safe and even
// loudness. It delays the output by a look-ahead (120 ms when normalising),
// levels the sound once from the RMS of its first look-ahead to -24 dBFS (at
// most +18 dB, and no more than its peak allows), and limits every sample to
// 0.75 (about -2.5 dBFS) with a 1 ms attack, a 350 ms release and an instant
// safety cut. Non-finite input counts as silence.
// prepare() sizes the buffers (message thread); process() is [audio].
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

class Tembra3AuditionLevelGuard
{
public:
    static constexpr float ceiling = 0.75f;

    // [message] The only allocation.
    void prepare(double sampleRate, bool shouldNormalise)
    {
        if (!std::isfinite(sampleRate) || sampleRate < 1.0)
            sampleRate = 48000.0;
        sampleRate = std::min(sampleRate, 768000.0);
        normalise = shouldNormalise;
        lookAhead = std::max(1, (int) std::ceil(sampleRate * (normalise ? 0.12 : 0.02)));
        std::size_t size = 1;
        while (size < (std::size_t) lookAhead + 2)
            size <<= 1;
        mask = size - 1;
        delayLeft.assign(size, 0.0f);
        delayRight.assign(size, 0.0f);
        queueValue.assign(size, 0.0f);
        queueIndex.assign(size, 0);
        attack = (float) std::exp(-1.0 / (sampleRate * 0.001));
        release = (float) std::exp(-1.0 / (sampleRate * 0.35));
        resetState();
    }

    // [audio] Counter, queue, energy and gains back to the start.
    void resetState() noexcept
    {
        counter = 0;
        head = 0;
        queueSize = 0;
        targetGain = 1.0f;
        gain = 1.0f;
        normalisation = 1.0f;
        measuredPeak = 0.0f;
        energy = 0.0;
    }

    // [audio] Replaces the pair by the guarded, delayed pair; false (and
    // silence) while the look-ahead is still filling.
    bool process(float& left, float& right) noexcept
    {
        if (delayLeft.empty())
        {
            left = right = 0.0f;
            return false;
        }
        const std::int64_t k = counter;
        if (!std::isfinite(left))
            left = 0.0f;
        if (!std::isfinite(right))
            right = 0.0f;
        delayLeft[(std::size_t) k & mask] = left;
        delayRight[(std::size_t) k & mask] = right;
        ++counter;

        // Sliding maximum over the last lookAhead samples.
        const float peak = std::max(std::abs(left), std::abs(right));
        while (queueSize > 0 && queueIndex[head] + lookAhead < k)
        {
            head = (head + 1) & mask;
            --queueSize;
        }
        while (queueSize > 0 && queueValue[(head + queueSize - 1) & mask] <= peak)
            --queueSize;
        queueValue[(head + queueSize) & mask] = peak;
        queueIndex[(head + queueSize) & mask] = k;
        ++queueSize;
        const float windowMax = queueValue[head];

        if (normalise)
        {
            if (k < lookAhead)
            {
                energy += 0.5 * ((double) left * left + (double) right * right);
                measuredPeak = std::max(measuredPeak, peak);
            }
            else if (k == lookAhead)
            {
                const double rms = std::sqrt(energy / lookAhead);
                normalisation = rms > 1.0e-7 ? std::min({ (float) (0.0630957 / rms), 7.943282f,
                                                          ceiling / std::max(measuredPeak, 0.0944194f) })
                                             : 1.0f;
            }
            targetGain = ceiling / std::max(windowMax * normalisation, ceiling);
        }
        else
        {
            targetGain = std::min(targetGain, ceiling / std::max(windowMax * normalisation, ceiling));
        }

        gain = targetGain + (gain - targetGain) * (targetGain < gain ? attack : release);

        if (k < lookAhead)
        {
            left = right = 0.0f;
            return false;
        }
        const std::size_t at = (std::size_t) (k - lookAhead) & mask;
        const float l = delayLeft[at];
        const float r = delayRight[at];
        const float q = std::max(std::abs(l), std::abs(r));
        gain = std::min(ceiling / std::max(normalisation * q, ceiling), gain);
        left = l * normalisation * gain;
        right = r * normalisation * gain;
        return true;
    }

    int lookAheadSamples() const noexcept { return lookAhead; }
    float normalisationGain() const noexcept { return normalisation; }

    // Kept by the processor: on from an audition's start until live input.
    bool active = false;

private:
    bool normalise = true;
    int lookAhead = 0;
    std::size_t mask = 0;
    std::vector<float> delayLeft, delayRight, queueValue;
    std::vector<std::int64_t> queueIndex;
    std::int64_t counter = 0;
    std::size_t head = 0, queueSize = 0;
    float attack = 0.0f, release = 0.0f;
    float targetGain = 1.0f, gain = 1.0f, normalisation = 1.0f, measuredPeak = 0.0f;
    double energy = 0.0;
};
