// The vector table core's unwarped frame reads in lanes of four samples
// (AVX2): the phase wrap, the clamped index, the fraction rounded to float
// and the rows' linear reads in the scalar read's order and precision, so
// each sample keeps its bits.
#include "engine/oscillators/VectorTableLanes.h"

#include "engine/oscillators/sources/ArchitectureLaneState.h"

#if TEMBRA_ARCHITECTURE_LANES
#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/oscillators/sources/ArchitectureLaneSteps.h"

namespace tembra::vectorTableLanes
{
namespace
{
using namespace architectureLanes;

template <bool Pair>
[[gnu::target("avx2")]] int readRowsFour(const float* a, const float* b, float fraction, const double* phases,
                                         double phaseModulation, float* out, int n) noexcept
{
    constexpr int size = WavetableBank::tableSize;
    int done = 0;
    for (; done + 4 <= n; done += 4)
    {
        const D4 r = fracLanes(load<D4>(phases + done) + phaseModulation);
        if (!allInside(r)) [[unlikely]]
            break;
        const D4 x = r * static_cast<double>(size);
        N4 i = truncated(x);
        i = i < 0 ? N4 {} : i;
        i = i < size - 1 ? i : N4 {} + (size - 1);
        const F4 t = toFloat(x - toDouble(i));
        F4 a0, a1;
        gatherPairs(a, i, a0, a1);
        F4 y = a0 + (a1 - a0) * t;
        if constexpr (Pair)
        {
            F4 b0, b1;
            gatherPairs(b, i, b0, b1);
            const F4 vb = b0 + (b1 - b0) * t;
            y = y + (vb - y) * fraction;
        }
        store(out + done, y);
    }
    return done;
}
} // namespace

int readFour(const float* a, const float* b, float fraction, const double* phases, double phaseModulation,
             float* out, int n) noexcept
{
    return b != nullptr ? readRowsFour<true>(a, b, fraction, phases, phaseModulation, out, n)
                        : readRowsFour<false>(a, b, fraction, phases, phaseModulation, out, n);
}
} // namespace tembra::vectorTableLanes
#pragma GCC pop_options
#else
namespace tembra::vectorTableLanes
{
int readFour(const float*, const float*, float, const double*, double, float*, int) noexcept
{
    return 0;
}
} // namespace tembra::vectorTableLanes
#endif
