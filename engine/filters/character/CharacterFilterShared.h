// Small helpers shared by the character filter's source files (see
// CharacterFilter.h); not for use outside it.
#pragma once

#include "engine/filters/CharacterFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace tembra::characterFilterDetail
{
inline constexpr double pi = std::numbers::pi;

inline constexpr int combMask = CharacterFilter::combLength - 1;

inline float clampFloat(float v, float lo, float hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The models whose settings reach the filter circuit kernels.
inline bool isCircuitModel(FilterModel model) noexcept
{
    return model == FilterModel::stateVariable || (model >= FilterModel::palisade && model <= FilterModel::lowHighBalance);
}

// Models whose step runs on poleCoefficient as set by updatePoleCoefficient.
inline bool usesPoleCoefficient(FilterModel model) noexcept
{
    return model == FilterModel::ladder || model == FilterModel::ota12 || model == FilterModel::onePole;
}

// Models whose step reads combDelaySamples (the comb and the damped comb).
inline bool readsCombDelay(FilterModel model) noexcept
{
    return model == FilterModel::comb || model == FilterModel::dampedComb;
}

// One-pole smoothing coefficient of the comb loop tone; 0 (tone off) for 0 Hz.
inline float combToneCoefficientFor(float toneHz, double rate) noexcept
{
    return toneHz > 0.0f ? static_cast<float>(-std::expm1(-2.0 * pi * std::max(toneHz, 20.0f) / rate)) : 0.0f;
}
// A lane stepper's outputs for one filter: lane i of the kept stage values
// of a run, mixed by the filter's mode as processLadder returns them.
template <std::size_t Lanes>
inline void writeLadderLane(FilterMode mode, bool slope24, int i, const float* in, float* out, int run,
                            const float (*second)[Lanes], const float (*fourth)[Lanes]) noexcept
{
    switch (mode)
    {
        case FilterMode::lowPass:
            for (int j = 0; j < run; ++j)
                out[j] = slope24 ? fourth[j][i] : second[j][i];
            break;
        case FilterMode::highPass:
            for (int j = 0; j < run; ++j)
                out[j] = in[j] - fourth[j][i];
            break;
        case FilterMode::bandPass:
            for (int j = 0; j < run; ++j)
                out[j] = second[j][i] - fourth[j][i];
            break;
        default: std::copy_n(in, run, out); break;
    }
}

// The same for processOTA.
template <std::size_t Lanes>
inline void writeOtaLane(FilterMode mode, int i, const float* in, float* out, int run,
                         const float (*first)[Lanes], const float (*second)[Lanes]) noexcept
{
    switch (mode)
    {
        case FilterMode::lowPass:
            for (int j = 0; j < run; ++j)
                out[j] = second[j][i];
            break;
        case FilterMode::highPass:
            for (int j = 0; j < run; ++j)
                out[j] = in[j] - second[j][i];
            break;
        case FilterMode::bandPass:
            for (int j = 0; j < run; ++j)
                out[j] = first[j][i] - second[j][i];
            break;
        case FilterMode::notch:
            for (int j = 0; j < run; ++j)
                out[j] = in[j] - 2.0f * (first[j][i] - second[j][i]);
            break;
        default: std::copy_n(in, run, out); break;
    }
}
} // namespace tembra::characterFilterDetail
