#include "content/presets/ControlledMutation.h"

#include <algorithm>
#include <cmath>

namespace tembra::preset
{
namespace
{
constexpr std::size_t paletteColumns = 11;

// Six seeded tone palettes; columns as used by the control classes below.
constexpr float palette[6][paletteColumns] = {
    { 21.0f, 7.0f, 48.0f, 6.0f, 8.0f, -0.9f, 5.0f, 1.6f, -0.3f, 3.0f, 0.12f },
    { 81.0f, 18.0f, 64.0f, 9.0f, 20.0f, 0.5f, 13.0f, 0.8f, -0.1f, 8.0f, 0.25f },
    { 60.0f, 5.0f, 82.0f, 2.0f, 14.0f, 1.0f, -5.0f, -0.5f, -0.45f, 12.0f, 0.42f },
    { 45.0f, 14.0f, 51.0f, 7.0f, 29.0f, -0.5f, 10.0f, 1.0f, 0.4f, -6.0f, -0.46f },
    { 33.0f, 9.0f, 88.0f, 4.0f, 43.0f, 0.1f, 2.0f, 0.2f, -0.65f, 17.0f, 0.58f },
    { 72.0f, 23.0f, 57.0f, 11.0f, 16.0f, 0.7f, 8.0f, 2.4f, 0.25f, 5.0f, -0.2f },
};

constexpr float mutateScale = 0.32f;
constexpr std::uint32_t golden = 0x9E3779B9u;
constexpr float randomCutoffLow = 650.0f;
constexpr float randomCutoffHigh = 18000.0f;
constexpr float changeThreshold = 1e-6f;

// Linear interpolation with the exact rounding steps of the reference:
// endpoints on opposite sides of zero use l·b + (1 − l)·a, otherwise a + l·(b − a)
// kept from overshooting b.
float lerp(float a, float b, float l) noexcept
{
    if ((a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f))
        return std::fma(l, b, (1.0f - l) * a);
    if (l == 1.0f)
        return b;
    const float t = std::fma(l, b - a, a);
    return a < b ? std::min(b, t) : std::max(b, t);
}

// Absolute classes: approach col + k·h by l.
float approach(float v, float column, float k, float h, float l) noexcept
{
    return lerp(v, std::fma(k, h, column), l);
}

// Multiplicative classes: v · 2^(l · (col + k·h)).
float scale(float v, float column, float k, float h, float l) noexcept
{
    return v * std::exp2(l * std::fma(k, h, column));
}

// Additive classes: v + l · (col + k·h).
float offset(float v, float column, float k, float h, float l) noexcept
{
    return std::fma(l, std::fma(k, h, column), v);
}

// RANDOMIZE's cutoff: a log-uniform pick between about 650 Hz and 18 kHz
// (kept inside the range), approached by l on the log scale.
float randomCutoff(const MutationParameter& control, float h, float l) noexcept
{
    float lo = randomCutoffLow;
    if (control.minimum > randomCutoffLow)
        lo = control.minimum;
    else if (control.maximum < randomCutoffLow)
        lo = control.maximum;
    const float hi = lo > randomCutoffHigh ? lo : std::min(control.maximum, randomCutoffHigh);
    const float u = std::fma(0.5f, h, 0.5f);
    const float w = lerp(std::log2(lo), std::log2(hi), u);
    const float b = std::log2(std::max(control.value, 1.0f));
    return std::exp2(lerp(b, w, l));
}

float candidate(const MutationParameter& control, const float* col, float h, float l, bool randomise) noexcept
{
    const float v = control.value;
    switch (control.control)
    {
        case MutationControl::wave: return approach(v, col[0], 14.0f, h, l);
        case MutationControl::warpAmount: return approach(v, col[1], 5.0f, h, l);
        case MutationControl::stereoSpread: return approach(v, col[2], 7.0f, h, l);
        case MutationControl::grain: return approach(v, col[3], 2.0f, h, l);
        case MutationControl::motionAmount: return approach(v, col[4], 4.0f, h, l);
        case MutationControl::cutoff:
            return randomise ? randomCutoff(control, h, l) : scale(v, col[5], 0.15f, h, l);
        case MutationControl::resonance: return offset(v, col[6], 3.0f, h, l);
        case MutationControl::drive: return offset(v, col[7], 0.4f, h, l);
        case MutationControl::lfoRate: return scale(v, col[8], 0.12f, h, l);
        case MutationControl::fxMix: return offset(v, col[9], 2.0f, h, l);
        case MutationControl::decay:
            // Decay moves by 0.55 of the palette's envelope column; the draw's product is rounded first.
            return v * std::exp2(l * std::fma(0.55f, col[10], 0.1f * h));
        case MutationControl::release: return scale(v, col[10], 0.12f, h, l);
        default: return v;
    }
}
} // namespace

MutationRandom::MutationRandom(std::uint32_t seed) noexcept
{
    s = seed + golden;
    s ^= s >> 16;
    s *= 0x85EBCA6Bu;
    s ^= s >> 13;
    s *= 0xC2B2AE35u;
    s ^= s >> 16;
    if (s == 0)
        s = golden;
}

void MutationRandom::step() noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
}

float MutationRandom::draw() const noexcept { return std::fma(static_cast<float>(s >> 8), 0x1.0p-23f, -1.0f); }

std::vector<MutationChange> buildControlledMutation(const std::vector<MutationParameter>& controls,
                                                    const MutationConfig& config)
{
    std::vector<MutationChange> changes;
    if (! (config.amount > 0.0f) || ! std::isfinite(config.amount))
        return changes;
    changes.reserve(controls.size());

    const float l = std::min(config.amount, 1.0f) * (config.randomise ? 1.0f : mutateScale);
    MutationRandom random(config.seed);
    random.step();
    const float* col = palette[random.state() % 6];

    for (const auto& control : controls)
    {
        random.step(); // drawn for every control, so locks never shift later draws
        const auto section = static_cast<std::uint64_t>(control.section);
        if (section < mutationSectionCount && config.locks[section])
            continue;
        if (! std::isfinite(control.value))
            continue;

        float m = candidate(control, col, random.draw(), l, config.randomise);
        if (m < control.minimum)
            m = control.minimum;
        else if (m > control.maximum)
            m = control.maximum;
        if (std::abs(m - control.value) > changeThreshold)
            changes.push_back({ control.key, m });
    }
    return changes;
}
} // namespace tembra::preset
