// Vector output stage: Butterworth sections and the mid/side path.
#include "engine/effects/VectorOutputStage.h"

#include "engine/core/DspFlush.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
void VectorOutputStage::Section::highPass(double rate, float frequencyHz) noexcept
{
    // NaN and anything under 10 Hz become 10 Hz. The cap at 0.45 of the rate keeps w below pi,
    // where the design is still valid.
    const double f = frequencyHz < 10.0f || !(frequencyHz == frequencyHz) ? 10.0 : std::min(static_cast<double>(frequencyHz), 0.45 * rate);
    const double w = 6.283185307179586 * f / rate;
    const double alpha = std::sin(w) / static_cast<double>(1.4142135f);
    const double a0 = 1.0 + alpha;
    b0 = static_cast<float>((1.0 + std::cos(w)) / (2.0 * a0));
    b1 = static_cast<float>(-(1.0 + std::cos(w)) / a0);
    b2 = b0;
    a1 = static_cast<float>(-2.0 * std::cos(w) / a0);
    a2 = static_cast<float>((1.0 - alpha) / a0);
}

float VectorOutputStage::Section::run(float x, int channel) noexcept
{
    const auto c = static_cast<std::size_t>(channel & 1);
    // Transposed direct form II: y needs the old z1, and z1 needs the old z2, so these three
    // updates must stay in this order.
    const float y = flush(b0 * x + z1[c]);
    z1[c] = flush(b1 * x - a1 * y + z2[c]);
    z2[c] = flush(b2 * x - a2 * y);
    return y;
}

void VectorOutputStage::prepare(double rate) noexcept
{
    sampleRate = isFiniteValue(rate) && rate > 0.0 ? rate : 48000.0;
    reset();
}

void VectorOutputStage::reset() noexcept
{
    for (auto* bank : {&lowCut, &side})
        for (auto& s : *bank)
            s.z1 = s.z2 = {};
}

void VectorOutputStage::set(const std::array<float, 32>& c) noexcept
{
    gain = std::pow(10.0f, c[0] / 20.0f);
    width = c[1] * 0.01f;
    monoBass = c[2] >= 0.5f;
    cutEnable = c[5] >= 0.5f;
    // Both sections get the same cutoff and a Q of 0.707, so each is 3 dB down there and the
    // cascade 6 dB.
    for (auto& s : side)
        s.highPass(sampleRate, c[3]);
    for (auto& s : lowCut)
        s.highPass(sampleRate, c[4]);
}

void VectorOutputStage::process(float& left, float& right) noexcept
{
    if (cutEnable)
    {
        left = lowCut[1].run(lowCut[0].run(left, 0), 0);
        right = lowCut[1].run(lowCut[0].run(right, 1), 1);
    }
    float s = 0.5f * (left - right);
    // The side signal is a single channel, so it uses only the channel 0 states of these sections.
    if (monoBass)
        s = side[1].run(side[0].run(s, 0), 0);
    const float m = 0.5f * (left + right);
    // A product of 0 leaves m on both sides, which is mono; a product of 1 restores left and right
    // before the gain.
    s *= width * widthFactor;
    left = gain * (m + s);
    right = gain * (m - s);
}
} // namespace tembra
