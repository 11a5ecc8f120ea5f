// Grain cloud: grain starts, staggered initialisation and the wavetable reader.
#include "engine/oscillators/DoraziCloud.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
void DoraziCloud::configure(double newSampleRate, int grainTotal) noexcept
{
    sampleRate = std::isfinite(newSampleRate) && newSampleRate >= 1.0 ? newSampleRate : 1.0;
    grainCount = std::clamp(grainTotal, 1, maxGrains);
    outputGain = 1.0f / std::sqrt(static_cast<float>(grainCount) * 0.40635f);
    lastFrequency = -1.0;
}

void DoraziCloud::setSettings(float newAmount, float newSizeMs, float newSpread, float newTravel) noexcept
{
    auto clampTo = [](float v, float lo, float hi, float fallback) {
        return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
    };
    amount = std::isfinite(newAmount) ? newAmount : 0.0f;
    sizeMs = clampTo(newSizeMs, 15.0f, 250.0f, 80.0f);
    spread = clampTo(newSpread, 0.0f, 1.0f, 0.65f);
    travel = clampTo(newTravel, 0.0f, 1.0f, 0.35f);
}

void DoraziCloud::clear(std::uint32_t newSeed) noexcept
{
    grains = {};
    lastFrequency = -1.0;
    seed = newSeed;
    cursor = -1;
    ready = false;
    instrumentReady = false;
}

void DoraziCloud::tuneGrain(Grain& g, double frequency) const noexcept
{
    const double f = frequency * g.pitchRatio;
    g.mipLevel = std::clamp(WavetableBank::chooseMipLevel(f, sampleRate), 0, WavetableBank::mipLevelCount - 1);
    g.phaseStep = std::min(f / sampleRate, 0.45);
}

void DoraziCloud::startGrain(Grain& g, bool instrument, double frequency, double life) noexcept
{
    const float u1 = nextUniform(), u2 = nextUniform(), u3 = nextUniform();
    const float u4 = nextUniform(), u5 = nextUniform(), u6 = nextUniform();
    g.life = life;
    g.phase = (static_cast<double>(u1) + 1.0) * 0.5;
    g.lifeStep = 1000.0 / (sampleRate * static_cast<double>(sizeMs) * (1.0 + 0.18 * static_cast<double>(u2)));
    g.pitchRatio = std::exp2(static_cast<double>(spread) * u3 * 0.7 / 12.0);
    g.pan = spread * u4 * 0.85f;
    g.positionOffset = u5 * travel * 0.35f;
    g.positionDrift = u6 * travel * 0.65f;
    if (instrument)
    {
        g.readOffset = (g.positionOffset + 0.25 * g.positionDrift) / g.lifeStep;
        g.readDrift = (g.pitchRatio - 1.0) / g.lifeStep;
    }
    else
        tuneGrain(g, frequency);
}

void DoraziCloud::initialise(bool instrument, double frequency) noexcept
{
    for (int j = 0; j < grainCount; ++j)
        startGrain(grains[static_cast<std::size_t>(j)], instrument, frequency,
                   static_cast<double>(j) / static_cast<double>(grainCount));
    ready = true;
    instrumentReady = instrument;
    if (!instrument)
        lastFrequency = -1.0;
}

void DoraziCloud::process(const WavetableBank& bank, double frequency, float position, float pan, float& left,
                          float& right) noexcept
{
    const double top = std::max(0.45 * sampleRate, 1.0);
    const double f = std::isfinite(frequency) ? std::clamp(frequency, 1.0, top) : 1.0;
    if (!ready || instrumentReady)
        initialise(false, f);
    if (f != lastFrequency)
    {
        for (int j = 0; j < grainCount; ++j)
            tuneGrain(grains[static_cast<std::size_t>(j)], f);
        lastFrequency = f;
    }

    const int frames = bank.frameCount();
    const float base = std::isfinite(position) ? position : 0.0f;
    const int last = frames - 1;
    const float span = static_cast<float>(last);
    float l = 0.0f, r = 0.0f;
    for (int j = 0; j < grainCount; ++j)
    {
        Grain& g = grains[static_cast<std::size_t>(j)];
        if (g.life >= 1.0)
            startGrain(g, false, f, 0.0);

        float sample = 0.0f;
        if (frames > 0)
        {
            const float p = std::clamp(base + g.positionOffset + g.positionDrift * static_cast<float>(g.life - 0.5), 0.0f, 1.0f);
            const float x = p * span;
            const int a = std::clamp(static_cast<int>(x), 0, last);
            const int b = std::min(a + 1, last);
            const float blend = x - static_cast<float>(a);
            const int level = g.mipLevel; // kept in range where the grain is tuned
            // The phase starts in 0..1 and wraps by its step (at most 0.45), so
            // it stays there; anything else is folded back.
            double wrapped = g.phase;
            if (!(wrapped >= 0.0 && wrapped < 1.0)) [[unlikely]]
                wrapped = std::isfinite(wrapped) ? wrapped - std::floor(wrapped) : 0.0;
            const double index = wrapped * WavetableBank::tableSize;
            int i = static_cast<int>(index);
            if (i > WavetableBank::tableSize - 1)
                i = WavetableBank::tableSize - 1;
            const float t = static_cast<float>(index - i);
            const float* ta = bank.table(a, level);
            const float sa = ta[i] + t * (ta[i + 1] - ta[i]);
            const float* tb = bank.table(b, level);
            const float sb = tb[i] + t * (tb[i + 1] - tb[i]);
            sample = sa + blend * (sb - sa);
        }
        const float w = window(g.life);
        const float fp = grainPan(pan, g.pan);
        l += w * sample * (1.0f - fp) * panLaw;
        r += w * sample * (1.0f + fp) * panLaw;

        g.phase += g.phaseStep;
        if (g.phase >= 1.0)
            g.phase -= 1.0;
        g.life += g.lifeStep;
    }
    left = l * outputGain;
    right = r * outputGain;
}
} // namespace tembra
