// In-place iterative radix-2 complex FFT in double precision.
//
// Twiddle factors and the bit-reversal permutation are computed once by the
// constructor (or prepare); transform() itself never allocates, so one Fft
// can be reused for thousands of frames, or kept by an object that runs on
// the audio thread. Forward transforms are unnormalised; the inverse divides
// by the length, so forward followed by inverse returns the input.
//
// Twiddles come straight from cos/sin of each index rather than from a
// running complex product, so the error does not grow with the length.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace tembra
{
class Fft
{
public:
    Fft() = default;
    explicit Fft(int size) { prepare(size); }

    // [message] Sizes the tables for a power-of-two length (2 or more).
    // Returns false and leaves the transform empty (size 0) otherwise.
    bool prepare(int size);

    int size() const noexcept { return n; }

    // [any] Transforms n values in place. With size() below 2 nothing changes.
    void transform(std::complex<double>* data, bool inverse) const noexcept;
    void transform(std::vector<std::complex<double>>& data, bool inverse) const noexcept
    {
        if (static_cast<int>(data.size()) >= n)
            transform(data.data(), inverse);
    }

    static bool isPowerOfTwo(int value) noexcept { return value > 0 && (value & (value - 1)) == 0; }

private:
    int n = 0;
    // Per butterfly stage of length len (4, 8, ..., n), the twiddles
    // cos and sin of 2 pi k / len for k < len / 2, contiguous, starting at
    // index len / 2 - 2 (n - 2 entries in all).
    std::vector<double> cosTable;
    std::vector<double> sinTable;
    std::vector<std::uint32_t> bitReverse;
};
} // namespace tembra
