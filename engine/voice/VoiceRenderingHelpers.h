// The arithmetic the per-sample and the block rendering of a voice share.
//
// Both paths must give the same bits, so every formula they both run lives
// here once, as a kernel of one sample: the per-sample path calls it for its
// sample, the block path in its loops over a run (the compiler inlines and
// vectorises it there). A DSP change to one of these is made here and reaches
// both paths. Kernels: clamps, the guarded accumulator, the source level law,
// the vector sculpt, the sub and noise stages, the router targets of a source,
// a mono source into the router, the amplitude gain, the filter wet/dry mix
// and the filter router's serial inputs and parallel sum. The router's
// serial pair and its spread-and-sum step are kernels of VoiceRouting.cpp
// (the serial pair templated over a run of one sample or of a block); a
// unison copy's mid/side sum is the oscillator's addMidSide.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/filters/FilterModel.h"
#include "engine/voice/OscFilterRoute.h"

namespace tembra::voice_rendering
{
// The float index of a modulation frame member at this byte offset.
constexpr int frameField(std::size_t offset) noexcept
{
    return static_cast<int>(offset / sizeof(float));
}

constexpr float sqrtHalf = 0.70710677f;
constexpr std::array<float, 4> wobbleScale { 1.0f, -0.83f, 0.67f, -0.51f };

inline float clampTo(float v, float lo, float hi) noexcept
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
}

// Adds v to an accumulator; a zero, denormal, infinite or NaN sum becomes 0.
inline void accumulateGuarded(float& accumulator, float v) noexcept
{
    const float sum = accumulator + v;
    const auto exponent = std::bit_cast<std::uint32_t>(sum) & 0x7f800000u;
    accumulator = (exponent == 0u || exponent == 0x7f800000u) ? 0.0f : sum;
}

// accumulateGuarded over n samples, four at a time where the compiler allows.
inline void accumulateGuardedBlock(float* accumulator, const float* v, int n) noexcept
{
    int i = 0;
#if defined(__GNUC__) || defined(__clang__)
    using Floats = float __attribute__((vector_size(16)));
    using Bits = std::uint32_t __attribute__((vector_size(16)));
    for (; i + 4 <= n; i += 4)
    {
        Floats a, b;
        std::memcpy(&a, accumulator + i, sizeof a);
        std::memcpy(&b, v + i, sizeof b);
        const Bits sum = std::bit_cast<Bits>(a + b);
        const Bits exponent = sum & 0x7f800000u;
        const Bits keep = (exponent != 0u) & (exponent != 0x7f800000u); // all ones where normal
        const Bits guarded = sum & keep;
        std::memcpy(accumulator + i, &guarded, sizeof guarded);
    }
#endif
    for (; i < n; ++i)
        accumulateGuarded(accumulator[i], v[i]);
}

inline bool isCircuitModel(FilterModel model) noexcept
{
    const int m = static_cast<int>(model);
    return m == 4 || m >= 7;
}

// A slot renders while its gain is above this (or it plays FM operators or an instrument).
inline constexpr float sourceRenderThreshold = 1.0e-6f;

inline float vectorSculpt(float x, const std::array<float, 4>& w, float depth) noexcept
{
    const float c = std::clamp(x, -1.0f, 1.0f);
    const float t = std::clamp(1.8f * c, -1.0f, 1.0f);
    const float s1 = c * c * c;
    const float s2 = 1.5f * c - 0.5f * c * c * c;
    const float s3 = 1.5f * t - 0.5f * t * t * t;
    const float s4 = -c;
    return x + depth * (w[0] * (s1 - x) + w[1] * (s2 - x) + w[2] * (s3 - x) + w[3] * (s4 - x));
}

// Source level law: the square-root law (1) or the linear level with a
// modulation factor.
[[gnu::always_inline]] inline void sourceLevel(std::int32_t law, bool enabled, float smoothed, float modulation, float& level, float& factor) noexcept
{
    if (law == 1)
    {
        factor = 1.0f;
        if (!enabled || !std::isfinite(smoothed) || !std::isfinite(modulation))
        {
            level = 0.0f;
            return;
        }
        const float root = std::clamp(std::sqrt(std::clamp(smoothed, 0.0f, 1.0f)) + modulation, 0.0f, 1.0f);
        level = root * root;
        return;
    }
    level = smoothed;
    factor = std::isfinite(modulation) ? std::clamp(1.0f + modulation, 0.0f, 2.0f) : 1.0f;
}

// An oscillator slot's gain: its level, 0 outside its key range, times its
// mixer weight.
[[gnu::always_inline]] inline float sourceGain(std::int32_t law, bool enabled, float smoothed, float modulation,
                                               bool inKeyRange, float weight) noexcept
{
    float level = 0.0f, factor = 1.0f;
    sourceLevel(law, enabled, smoothed, modulation, level, factor);
    if (!inKeyRange)
        level = 0.0f;
    return level * factor * weight;
}

// sourceGain over a run: the smoothed levels or the modulations per sample
// (the other one held in [0]), each out[j] equal to sourceGain's. With every
// modulation finite its branches become plain arithmetic and the loops
// vectorise; otherwise sample by sample. The square-root law takes the root
// once, so its smoothed level must be held.
template <bool SmoothedRow, bool ModulationRow>
inline void sourceGainRun(std::int32_t law, bool enabled, const float* smoothed, const float* modulation, bool inKeyRange,
                          float weight, float* out, int n) noexcept
{
    static_assert(!SmoothedRow || !ModulationRow);
    auto clamped = [](float v, float lo, float hi) { // std::clamp's value, as selects
        const float up = v < lo ? lo : v;
        return hi < up ? hi : up;
    };
    auto nonFinite = [](float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7f800000u) == 0x7f800000u; };
    const float smoothedHeld = smoothed[0], modulationHeld = modulation[0]; // (out may alias the rows)
    bool finite = !nonFinite(modulationHeld);
    if constexpr (ModulationRow)
    {
        std::uint32_t any = 0; // integer tests: the pass vectorises
        for (int j = 0; j < n; ++j)
            any |= static_cast<std::uint32_t>(nonFinite(modulation[j]));
        finite = any == 0u;
    }
    if (!finite || (law == 1 && SmoothedRow))
    {
        for (int j = 0; j < n; ++j)
            out[j] = sourceGain(law, enabled, SmoothedRow ? smoothed[j] : smoothedHeld,
                                ModulationRow ? modulation[j] : modulationHeld, inKeyRange, weight);
        return;
    }
    if (law == 1)
    {
        if (!(enabled && !nonFinite(smoothedHeld) && inKeyRange))
        {
            std::fill_n(out, n, 0.0f * weight);
            return;
        }
        const float root0 = std::sqrt(clamped(smoothedHeld, 0.0f, 1.0f));
        for (int j = 0; j < n; ++j)
        {
            const float root = clamped(root0 + (ModulationRow ? modulation[j] : modulationHeld), 0.0f, 1.0f);
            out[j] = root * root * weight;
        }
        return;
    }
    if (!inKeyRange)
    {
        for (int j = 0; j < n; ++j)
            out[j] = 0.0f * clamped(1.0f + (ModulationRow ? modulation[j] : modulationHeld), 0.0f, 2.0f) * weight;
        return;
    }
    for (int j = 0; j < n; ++j)
    {
        const float level = SmoothedRow ? smoothed[j] : smoothedHeld;
        out[j] = level * clamped(1.0f + (ModulationRow ? modulation[j] : modulationHeld), 0.0f, 2.0f) * weight;
    }
}

// The amplitude stage's gain, then the output level when it is not 1.
inline void applyGainAndLevel(float& left, float& right, float gain, float outputLevel) noexcept
{
    left *= gain;
    right *= gain;
    if (outputLevel != 1.0f)
    {
        left *= outputLevel;
        right *= outputLevel;
    }
}
// The sub oscillator's sample after its level, output trim and polarity.
struct SubGain
{
    float level = 0.0f, factor = 1.0f, outputGain = 1.0f;
    bool invert = false;
    [[gnu::always_inline]] float operator()(float raw) const noexcept
    {
        float v = raw * level * factor * sqrtHalf;
        if (outputGain != 1.0f)
            v *= outputGain;
        if (invert)
            v = -v;
        return v;
    }
};

// A source routed to the filter router with the split routing of filters
// 1/2: "Both" (2) then feeds filter 1 alone.
inline OscFilterRoute effectiveRoute(int route, bool split12) noexcept
{
    return static_cast<OscFilterRoute>((route == 2 && split12) ? 0 : route);
}

// The router sums a stereo source reaches: add(pair, half) for each, pair 0
// filter 1, 1 filter 2, 2 the direct path; half: the source adds half of itself.
template <typename Add>
[[gnu::always_inline]] inline void forEachRouteTarget(OscFilterRoute route, Add&& add) noexcept
{
    switch (route)
    {
    case OscFilterRoute::filter1: add(0, false); break;
    case OscFilterRoute::filter2: add(1, false); break;
    case OscFilterRoute::both:
        add(0, true);
        add(1, true);
        break;
    case OscFilterRoute::direct: add(2, false); break;
    default: break;
    }
}

// A stereo sample into one router sum, halved or whole.
[[gnu::always_inline]] inline void addToRouterSum(float& sum, float v, bool half) noexcept
{
    sum += half ? 0.5f * v : v;
}

// A mono source (sub or noise) into the three router pairs with its route gains.
[[gnu::always_inline]] inline void addMonoToRouter(float v, float gainA, float gainB, float gainC, float& aL, float& aR,
                                                   float& bL, float& bR, float& cL, float& cR) noexcept
{
    aL += v * gainA;
    aR += v * gainA;
    bL += v * gainB;
    bR += v * gainB;
    cL += v * gainC;
    cR += v * gainC;
}

// The amplitude stage's gain before the vector voice amp.
[[gnu::always_inline]] inline float amplitudeGainBeforeVoiceAmp(float reference, float envelope, float envelopeGain,
                                                                float ampLevel) noexcept
{
    return reference * envelope * envelopeGain * ampLevel;
}

// A filter stage's output y mixed with its input x.
[[gnu::always_inline]] inline float wetDry(float x, float y, float mix) noexcept
{
    return x + (y - x) * mix;
}

// Serial filters 1/2: the first filter's input (both inputs summed, filter 1
// first, when strict), and the second's from the first one's output.
[[gnu::always_inline]] inline float serialFirstInput(bool strict, float in1, float in2, float own) noexcept
{
    return strict ? in1 + in2 : own;
}
[[gnu::always_inline]] inline float serialSecondInput(bool strict, float other, float first) noexcept
{
    return strict ? first : other + first;
}

// Parallel filters 1/2: the direct path plus the balanced filter outputs.
[[gnu::always_inline]] inline float routerSum(float direct, float firstGain, float first, float secondGain,
                                              float second) noexcept
{
    return direct + (firstGain * first + secondGain * second);
}
} // namespace tembra::voice_rendering
