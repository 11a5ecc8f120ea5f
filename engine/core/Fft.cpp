// Radix-2 FFT: table set-up and the butterfly loop.
#include "engine/core/Fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tembra
{
bool Fft::prepare(int size)
{
    n = 0;
    cosTable.clear();
    sinTable.clear();
    bitReverse.clear();
    if (size < 2 || !isPowerOfTwo(size))
        return false;

    // Stages of length 4 to n hold 2 + 4 + ... + n/2 = n - 2 twiddles.
    cosTable.assign(static_cast<std::size_t>(std::max(size - 2, 1)), 0.0);
    sinTable.assign(cosTable.size(), 0.0);
    for (int len = 4; len <= size; len <<= 1)
    {
        const int offset = len / 2 - 2;
        for (int k = 0; k < len / 2; ++k)
        {
            // Reduce through the full-length index so every stage shares
            // exactly the same values.
            const double angle = 2.0 * std::numbers::pi * static_cast<double>(k * (size / len))
                / static_cast<double>(size);
            cosTable[static_cast<std::size_t>(offset + k)] = std::cos(angle);
            sinTable[static_cast<std::size_t>(offset + k)] = std::sin(angle);
        }
    }

    int bits = 0;
    while ((1 << bits) < size)
        ++bits;
    bitReverse.resize(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
    {
        std::uint32_t r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                r |= 1u << (bits - 1 - b);
        bitReverse[static_cast<std::size_t>(i)] = r;
    }
    n = size;
    return true;
}

void Fft::transform(std::complex<double>* data, bool inverse) const noexcept
{
    if (n < 2 || data == nullptr)
        return;

    // std::complex is layout-compatible with double[2]; plain arithmetic
    // avoids the NaN-recovery path of the library's complex multiply.
    auto* d = reinterpret_cast<double*>(data);

    for (int i = 0; i < n; ++i)
    {
        const int j = static_cast<int>(bitReverse[static_cast<std::size_t>(i)]);
        if (j > i)
        {
            std::swap(d[2 * i], d[2 * j]);
            std::swap(d[2 * i + 1], d[2 * j + 1]);
        }
    }

    // Stage of length 2: twiddle 1.
    for (int i = 0; i < 2 * n; i += 4)
    {
        const double tr = d[i + 2], ti = d[i + 3];
        d[i + 2] = d[i] - tr;
        d[i + 3] = d[i + 1] - ti;
        d[i] += tr;
        d[i + 1] += ti;
    }

    // Longer stages; forward uses exp(-2 pi i k / len), inverse exp(+2 pi i k / len).
    const double sinSign = inverse ? 1.0 : -1.0;
    for (int len = 4; len <= n; len <<= 1)
    {
        const int halfLen = len / 2;
        const double* wc = cosTable.data() + (halfLen - 2);
        const double* ws = sinTable.data() + (halfLen - 2);
        for (int start = 0; start < n; start += len)
        {
            double* a = d + 2 * start;
            double* b = a + 2 * halfLen;
            for (int k = 0; k < halfLen; ++k)
            {
                const double wr = wc[k];
                const double wi = sinSign * ws[k];
                const double br = b[2 * k], bi = b[2 * k + 1];
                const double tr = br * wr - bi * wi;
                const double ti = br * wi + bi * wr;
                b[2 * k] = a[2 * k] - tr;
                b[2 * k + 1] = a[2 * k + 1] - ti;
                a[2 * k] += tr;
                a[2 * k + 1] += ti;
            }
        }
    }

    if (inverse)
    {
        const double scale = 1.0 / static_cast<double>(n);
        for (int i = 0; i < 2 * n; ++i)
            d[i] *= scale;
    }
}
} // namespace tembra
