// Oversampling quality of a voice: ECO renders at the host rate, NORMAL at
// twice and HIGH at four times the host rate. Any other stored value acts
// as NORMAL.
#pragma once

#include <cstdint>

namespace tembra
{
enum class QualityMode : std::int32_t
{
    eco = 0,
    normal = 1,
    high = 2,
};

// [any] 1 for ECO, 4 for HIGH, 2 for anything else.
constexpr int qualityToFactor(QualityMode mode) noexcept
{
    return mode == QualityMode::eco ? 1 : (mode == QualityMode::high ? 4 : 2);
}
} // namespace tembra
