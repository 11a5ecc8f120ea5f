// Reference delay and overdrive: preparation and settings.
#include "engine/effects/ReferenceDelay.h"

#include <algorithm>

namespace tembra
{
void ReferenceDelay::prepare(double newSampleRate)
{
    sampleRate = std::max(isFiniteValue(newSampleRate) ? newSampleRate : 44100.0, 1.0);
    // The longest delay set() allows, 3000 ms, stays below this length, so one wrap of the read
    // position is enough in process().
    const auto length = static_cast<std::size_t>(std::floor(3.01 * sampleRate)) + 8u;
    if (lines[0].size() != length)
    {
        // The spans are dropped before the block they point into is replaced, so they never refer
        // to released memory.
        lines = {};
        lineMemory = LargeZeroedBlock(2 * length * sizeof(float));
        auto* data = static_cast<float*>(lineMemory.data());
        lines = { std::span<float>(data, length), std::span<float>(data + length, length) };
    }
    reset(); // nothing before the fill count is read
}

void ReferenceDelay::reset() noexcept
{
    writePosition = 0;
    fill = 0;
    for (auto& f : filters)
        f.s1 = f.s2 = 0.0f;
}

void ReferenceDelay::set(const DelayFxParameters& p, float toneHz, float q) noexcept
{
    double scale = 1.0;
    // Times are taken as set for 120 BPM: at 60 BPM, 500 ms becomes 1000 ms. Tempos below 20 get
    // the same factor as 20, 120 / 20 = 6.
    if (p.tempoSync && isFiniteValue(p.tempoBpm))
        scale = p.tempoBpm < 20.0 ? 6.0 : 120.0 / std::min(p.tempoBpm, 400.0);

    // The negated test also sends NaN to 10 Hz.
    const double f = (!(toneHz >= 10.0f)) ? 10.0 : std::min(static_cast<double>(toneHz), 0.45 * sampleRate);
    const double w = 2.0 * 3.141592653589793 * f / sampleRate;
    const double divisor = q < 0.05f || !isFiniteValue(q) ? 0.1 : 2.0 * std::min(static_cast<double>(q), 20.0);
    const double alpha = std::sin(w) / divisor;
    const double norm = 1.0 + alpha;
    // With b0 = -b2 = alpha / norm the gain peaks at 1 at the centre frequency, so feedback capped
    // at 0.94 lets the loop decay.
    for (auto& filter : filters)
    {
        filter.b0 = static_cast<float>(alpha / norm);
        filter.b1 = 0.0f;
        filter.b2 = static_cast<float>(-alpha / norm);
        filter.a1 = static_cast<float>(-2.0 * std::cos(w) / norm);
        filter.a2 = static_cast<float>((1.0 - alpha) / norm);
    }

    const float times[2] = {p.timeLeftMs, p.timeRightMs};
    for (int c = 0; c < 2; ++c)
    {
        double ms = isFiniteValue(times[c]) ? static_cast<double>(times[c]) * scale : 1.0;
        // Clamped after the tempo scaling: 2000 ms at factor 6 is held at 3000 ms, which still
        // fits the lines.
        ms = std::clamp(ms, 1.0, 3000.0);
        delaySamples[c] = static_cast<float>(ms * sampleRate * 0.001);
    }
    feedback = isFiniteValue(p.feedback) ? std::clamp(p.feedback, 0.0f, 0.94f) : 0.0f;
    pingPong = p.routing == 1;
}

ReferenceOverdrive::ReferenceOverdrive() noexcept
{
    for (auto& f : filters)
        f.prepare(44100.0);
}

void ReferenceOverdrive::prepare(double sampleRate) noexcept
{
    // Even entries are the first stage of a channel and odd ones the second, matching the order in
    // which process() chains them.
    for (int i = 0; i < 4; ++i)
    {
        auto& f = filters[static_cast<std::size_t>(i)];
        f.prepare(sampleRate);
        f.setMode(FilterMode::highPass);
        if (i % 2 == 0)
            f.setCutoffAndQ(19.98f, 0.681f);
        else
            f.setCutoffAndQ(29.71f, 0.718f);
    }
    const double rate = std::max(sampleRate, 1.0);
    // One-pole steps per sample: at 48 kHz about 0.00046 for the level and 0.0206 for the gain.
    envelopeCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.0457 * rate)));
    gainCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.001 * rate)));
    reset();
}

void ReferenceOverdrive::reset() noexcept
{
    for (auto& f : filters)
        f.reset();
    envelope = 0.0f;
    // Unity is the resting gain, so the first samples after a reset are not faded in.
    gain = 1.0f;
}
} // namespace tembra
