// Band-limited interpolation kernels for delay-line pitch shifters that read
// faster than real time: nine cutoffs (fractions of the sample rate) x 64
// fractional phases x 16 Blackman-windowed sinc taps, each row normalised to
// unity gain at DC. Built once per process behind a thread-safe static; the
// effect objects touch it in prepare() so the audio thread only reads it.
#pragma once

#include <array>

namespace tembra
{
struct FxPitchKernel
{
    static constexpr int cutoffCount = 9;
    static constexpr int rows = 64;
    static constexpr int taps = 16;
    using Table = std::array<std::array<std::array<float, taps>, rows>, cutoffCount>;

    static constexpr std::array<double, cutoffCount> cutoffs {0.48, 0.4, 0.32, 0.25, 0.2, 0.16, 0.12, 0.1, 0.08};

    // [any] The shared table, built on first use.
    static const Table& table() noexcept;

    // [any] Kernel set for a read ratio: the first cutoff that 0.45 / max(ratio, 1)
    // reaches, else the last. Users read through a kernel only above 1.02.
    static int setForRatio(double ratio) noexcept;
};
} // namespace tembra
