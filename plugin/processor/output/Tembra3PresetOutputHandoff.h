// Tembra3PresetOutputHandoff: smooths the seam when a new sound takes over.
//
// For 80 ms after a sound change the output starts from the previous sound's
// last sample, blends to the new signal over 4 ms, and its peaks are held to
// what the previous sound reached (fading with the blend) or to 2.5 times the
// tracked level (0.32 to 0.84), with an instant attack and a 25 ms recovery.
// [audio] apart from prepare; nothing allocates.
#pragma once

#include "engine/core/LinearSmoother.h"

#include <algorithm>
#include <cmath>

class Tembra3PresetOutputHandoff
{
public:
    // [message]
    void prepare(double sampleRate) noexcept
    {
        fade.prepare(sampleRate, 0.004f);
        window = std::max(1, (int) std::ceil(sampleRate * 0.08));
        recovery = (float) (1.0 - std::exp(-1.0 / (sampleRate * 0.025)));
        levelCoefficient = (float) (1.0 - std::exp(-1.0 / (sampleRate * 0.022)));
        clear();
    }

    // A new sound was applied: the seam starts from the last written samples.
    void restart() noexcept
    {
        outgoingLeft = lastLeft;
        outgoingRight = lastRight;
        level = std::max(std::abs(outgoingLeft), std::abs(outgoingRight));
        fade.reset(0.0f);
        fade.setTarget(1.0f);
        countdown = window;
        gain = 1.0f;
    }

    // An engine reset: nothing of the old output is held.
    void clear() noexcept
    {
        lastLeft = lastRight = outgoingLeft = outgoingRight = 0.0f;
        fade.reset(1.0f);
        countdown = 0;
        gain = 1.0f;
        level = 0.0f;
    }

    bool isRunning() const noexcept { return countdown > 0 || gain < 1.0f; }

    // right may be null (mono: the left samples stand for both).
    void process(float* left, float* right, int n) noexcept
    {
        if (left == nullptr || n < 1)
            return;
        for (int i = 0; i < n && isRunning(); ++i)
        {
            float x = left[i];
            float y = right != nullptr ? right[i] : x;
            const float c = fade.current;
            if (fade.isSmoothing())
            {
                x = lerp(outgoingLeft, x, c);
                y = lerp(outgoingRight, y, c);
                fade.nextValue();
            }
            const float a = std::max(std::abs(x), std::abs(y));
            const float p = std::max(std::abs(outgoingLeft), std::abs(outgoingRight));
            const float allowed = std::max((1.0f - c) * p, std::clamp(2.5f * level, 0.32f, 0.84f));
            const float t = (a > allowed && countdown > 0) ? allowed / a : 1.0f;
            gain = gain + (1.0f - gain) * recovery;
            gain = std::min(gain, t);
            if (gain > 0.9999f && t == 1.0f)
                gain = 1.0f;
            left[i] = x * gain;
            if (right != nullptr)
                right[i] = y * gain;
            level = level + levelCoefficient * (a * gain - level);
            if (countdown > 0)
                --countdown;
        }
        lastLeft = left[n - 1];
        lastRight = right != nullptr ? right[n - 1] : left[n - 1];
    }

    // The exact, monotonic blend from a (t = 0) to b (t = 1).
    static float lerp(float a, float b, float t) noexcept
    {
        if (!((a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f)))
            return t * b + (1.0f - t) * a;
        if (t == 1.0f)
            return b;
        const float v = a + t * (b - a);
        return ((t > 1.0f) == (b > a)) ? std::max(v, b) : std::min(v, b);
    }

    float lastOutputLeft() const noexcept { return lastLeft; }
    float lastOutputRight() const noexcept { return lastRight; }
    int windowSamples() const noexcept { return window; }

private:
    tembra::LinearSmoother fade;
    float lastLeft = 0.0f, lastRight = 0.0f;
    float outgoingLeft = 0.0f, outgoingRight = 0.0f;
    int window = 3840;
    int countdown = 0;
    float gain = 1.0f;
    float recovery = 0.0f;
    float level = 0.0f;
    float levelCoefficient = 0.0f;
};
