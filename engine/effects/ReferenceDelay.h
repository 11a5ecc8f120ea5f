// Two small stereo processors shared by the Vector effect set and the FX
// rack's own insert stages.
//
// ReferenceDelay: two fractional delay lines (up to 3 s) with a constant-peak
// band-pass in each feedback path, stereo or ping-pong; it outputs the wet
// signal only. Lines are sized by prepare(); slots not written since the last
// clear read as 0, so a fresh delay starts silent. The lines are mapped zeroed
// and never cleared by a pass (the fill count does it), so their memory
// becomes resident only as the delay first writes it: a rack of delays that
// never run holds next to nothing.
//
// ReferenceOverdrive: two high-pass stages per channel (19.98 Hz and
// 29.71 Hz), a drive gain, a mean-square level follower (45.7 ms) that pulls
// the gain down above a threshold (1 ms glide), then a soft clipper with a
// quadratic knee between 0.9054 and 1.0946. Owners set the drive through
// applyDrive (driveKey, driveGain, threshold).
#pragma once

#include "engine/core/DspFlush.h"
#include "engine/core/LargeZeroedBlock.h"
#include "engine/effects/DelayFxParameters.h"
#include "engine/filters/StateVariableFilter.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <span>

namespace tembra
{
class ReferenceDelay
{
public:
    // [message] Sizes both lines to floor(3.01 x rate) + 8 samples and clears
    // (allocates only when the length changes).
    void prepare(double sampleRate);
    // [audio] Write position, fill count and filter states to 0.
    void reset() noexcept;
    // [audio] Times (tempo scaled, 1..3000 ms), feedback (0..0.94), routing
    // and the band-pass at toneHz with q.
    void set(const DelayFxParameters& p, float toneHz, float q) noexcept;

    void process(float& left, float& right) noexcept
    {
        if (lines[0].empty())
            return;
        float y[2];
        for (int c = 0; c < 2; ++c)
        {
            const auto& line = lines[static_cast<std::size_t>(c)];
            const int length = static_cast<int>(line.size());
            double position = static_cast<double>(writePosition) - static_cast<double>(delaySamples[c]);
            if (position < 0.0)
                position += length;
            int i = static_cast<int>(position);
            if (i >= length)
                i = length - 1;
            const int j = (i + 1) % length;
            const float frac = static_cast<float>(position - static_cast<double>(i));
            const float a = i < fill ? line[static_cast<std::size_t>(i)] : 0.0f;
            const float b = j < fill ? line[static_cast<std::size_t>(j)] : 0.0f;
            const float x = a + frac * (b - a);
            Filter& f = filters[static_cast<std::size_t>(c)];
            const float out = flush(f.b0 * x + f.s1);
            f.s1 = flush(f.s2 + f.b1 * x - f.a1 * out);
            f.s2 = flush(f.b2 * x - f.a2 * out);
            y[c] = out;
        }
        const auto w = static_cast<std::size_t>(writePosition);
        if (pingPong)
        {
            lines[0][w] = flush(0.5f * (left + right) + feedback * y[1]);
            lines[1][w] = flush(y[0]);
        }
        else
        {
            lines[0][w] = flush(left + feedback * y[0]);
            lines[1][w] = flush(right + feedback * y[1]);
        }
        if (writePosition + 1 > fill)
            fill = writePosition + 1;
        if (++writePosition >= static_cast<int>(lines[0].size()))
            writePosition = 0;
        left = y[0];
        right = y[1];
    }

    float delayLeftSamples() const noexcept { return delaySamples[0]; }
    float delayRightSamples() const noexcept { return delaySamples[1]; }
    float feedbackGain() const noexcept { return feedback; }
    std::size_t memoryBytes() const noexcept { return lineMemory.size(); }

private:
    struct Filter
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };

    LargeZeroedBlock lineMemory;
    std::array<std::span<float>, 2> lines {};
    std::array<Filter, 2> filters {};
    double sampleRate = 44100.0;
    std::int32_t writePosition = 0;
    std::int32_t fill = 0;
    float delaySamples[2] = {1.0f, 1.0f};
    float feedback = 0.0f;
    bool pingPong = false;
};

class ReferenceOverdrive
{
public:
    ReferenceOverdrive() noexcept;

    // [audio] Filters, time constants, clears the state; drive settings stay.
    void prepare(double sampleRate) noexcept;
    // [audio] Filters, envelope and gain cleared; drive settings stay.
    void reset() noexcept;
    // [audio] Drive law for an amount d (0..1); nothing changes when d repeats.
    void applyDrive(float d) noexcept
    {
        if (d == driveKey)
            return;
        driveKey = d;
        driveGain = std::pow(10.0f, 1.95f * d) * 0.369655f / 1.0911f;
        const float t = std::pow(10.0f, 0.25f * d) * 0.75675f;
        threshold = t * t;
    }

    static float clip(float x) noexcept
    {
        const float a = std::fabs(x);
        const float s = x < 0.0f ? -1.0f : 1.0f;
        if (a <= 0.9054f)
            return 1.0911f * x;
        if (a >= 1.0946f)
            return s * 1.0911f;
        const float k = a - 0.9054f;
        return s * 1.0911f * (a - k * k / 0.3784001f);
    }

    void process(float& left, float& right) noexcept
    {
        const float a = driveGain * filters[1].processSample(filters[0].processSample(left));
        const float c = driveGain * filters[3].processSample(filters[2].processSample(right));
        envelope = flush(envelope + envelopeCoefficient * (0.5f * (a * a + c * c) - envelope));
        const float target = envelope > threshold ? std::pow(threshold / envelope, 0.45f) : 1.0f;
        gain += gainCoefficient * (target - gain);
        left = clip(a * gain);
        right = clip(c * gain);
    }

    // Left first, left second, right first, right second stage.
    std::array<StateVariableFilter, 4> filters;
    float driveKey = -1.0f;
    float driveGain = 1.0f;
    float threshold = 0.0f;
    float envelopeCoefficient = 1.0f;
    float gainCoefficient = 0.0f;
    float envelope = 0.0f;
    float gain = 1.0f;
};
} // namespace tembra
