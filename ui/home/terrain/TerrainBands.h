// The 24 output bands of the Live Wave Terrain: a Goertzel analysis of the
// 128-sample output scope at log-spaced frequencies (1 to 55 cycles per
// block), each band following its level at the response rate.
#pragma once

#include <array>

namespace tembra::ui
{
class TerrainBands
{
public:
    static constexpr int count = 24;
    static constexpr int blockLength = 128;

    // Cycles per 128 samples band i answers most to: 55^(i / 23).
    static double bandCycles(int band);

    // The target level 0..1 of every band for one scope block (no scope: silence).
    static std::array<float, count> analyse(const std::array<float, blockLength>* scope);

    // Moves every band toward its target by 1 - exp(-dt x rate); true when a
    // band moved by more than 1.4e-4 (the picture needs redrawing).
    bool update(const std::array<float, blockLength>* scope, float dt, float rateHz);

    const std::array<float, count>& levels() const noexcept { return bands; }

private:
    std::array<float, count> bands {};
};
} // namespace tembra::ui
