// Vector shift (FX type 46): an analytic (single-sideband) frequency shifter.
// Two chains of six allpass sections form a Hilbert pair (I, Q); each channel
// mixes I cos - k Q sin with its own factor k (kL, kR: +1 shifts down, -1 up).
// The shifted signal, blended between the two sidebands by the balance and
// diffused by four blur allpasses, is fed back through the slot's history
// line: the slot supplies a reader (its fractional history read) and a writer
// (a store at its write position) and advances the history after each sample.
#pragma once

#include "engine/core/DspFlush.h"
#include "engine/core/ExactLerp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tembra
{
class VectorShift
{
public:
    static constexpr int sectionsPerChain = 6;

    // [message] Rate (non-finite -> 48000, 8000..384000) and the coefficient set
    // of the nearest reference rate (on a log scale); states and phase cleared.
    void prepare(double sampleRate) noexcept;
    // [audio] Section, blur and delayed states and the phase to 0; settings stay.
    void reset() noexcept;
    // [audio] Mapped controls (the time, control 5, is taken by the slot).
    void set(const std::array<float, 32>& controls) noexcept;
    // [audio] Feedback delay in samples (the slot clamps it into its history).
    void setDelaySamples(float samples) noexcept { delay = samples; }

    // [audio] One stereo sample in place. reader(channel, delay) returns the
    // history sample `delay` samples back; writer(channel, value) stores the
    // loop signal at the history's write position.
    template <typename Reader, typename Writer>
    void process(float& left, float& right, Reader&& reader, Writer&& writer) noexcept
    {
        const double theta = 6.283185307179586 * phase;
        const double cs = std::cos(theta), sn = std::sin(theta);
        const float inputs[2] = {monoInput ? 0.5f * (left + right) : left, monoInput ? 0.5f * (left + right) : right};
        float outputs[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            Channel& state = channels[static_cast<std::size_t>(ch)];
            const double v = static_cast<double>(inputs[ch]) + static_cast<double>(feedback) * reader(ch, static_cast<double>(delay));
            const double q = runChain(state, 0, v);
            const double i = state.previousB;
            state.previousB = runChain(state, sectionsPerChain, v);
            const float k = flush(ch == 0 ? kLeft : kRight);
            outputs[ch] = static_cast<float>(i * cs - static_cast<double>(k) * q * sn);
            const double down = i * cs - q * sn, up = i * cs + q * sn;
            writer(ch, loopSignal(state, static_cast<float>((1.0 - balance) * down + balance * up)));
        }
        left = swapSides ? outputs[1] : outputs[0];
        right = swapSides ? outputs[0] : outputs[1];
        phase += increment;
        phase -= std::floor(phase);
    }

    // Inspection (tests).
    const std::array<double, 12>& coefficients() const noexcept { return coefficientSet; }
    double referenceRate() const noexcept { return reference; }
    double phaseIncrement() const noexcept { return increment; }
    float leftFactor() const noexcept { return kLeft; }
    float rightFactor() const noexcept { return kRight; }
    float feedbackGain() const noexcept { return feedback; }
    float balanceAmount() const noexcept { return balance; }
    float delaySamples() const noexcept { return delay; }

private:
    struct Section
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    struct Channel
    {
        std::array<Section, 12> sections {};
        double previousB = 0.0;
        std::array<float, 4> blur {};
    };

    double runChain(Channel& state, int first, double x) noexcept
    {
        for (int s = first; s < first + sectionsPerChain; ++s)
        {
            Section& z = state.sections[static_cast<std::size_t>(s)];
            const double a = coefficientSet[static_cast<std::size_t>(s)];
            // The toggle of the two-sample memory is a plain shift here.
            double y = a * (z.y2 - x) + z.x2;
            if (!(std::fabs(y) > 1.0e-25))
                y = 0.0;
            z.x2 = z.x1;
            z.x1 = x;
            z.y2 = z.y1;
            z.y1 = y;
            x = y;
        }
        return x;
    }

    float loopSignal(Channel& state, float g) const noexcept
    {
        static constexpr float k[4] = {0.17f, 0.307f, 0.444f, 0.581f};
        float u = g;
        for (std::size_t s = 0; s < 4; ++s)
        {
            const float y = state.blur[s] - k[s] * u;
            state.blur[s] = flush(u + k[s] * y);
            u = exactLerp(u, y, blur);
        }
        return std::clamp(flush(u), -32.0f, 32.0f);
    }

    double sampleRate = 48000.0;
    double reference = 48000.0;
    std::array<double, 12> coefficientSet {};
    std::array<Channel, 2> channels {};
    double phase = 0.0, increment = 0.0;
    float kLeft = 1.0f, kRight = -1.0f, feedback = 0.0f, balance = 0.5f, blur = 0.0f;
    bool monoInput = false, swapSides = false;
    float delay = 1.0f;
};
} // namespace tembra
