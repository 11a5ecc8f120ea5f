// Eight copies of a source architecture to a register (AVX-512): the lane
// kernels at eight lanes, taken only where the processor has it (laneWidth).
// (GCC 12 takes the intrinsics' undefined registers for uninitialised values.)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "engine/oscillators/sources/ArchitectureLaneState.h"

#include <cstring>

#if TEMBRA_ARCHITECTURE_LANES
#include <immintrin.h>
// Everything below is compiled for AVX-512 (every header it needs is
// included above, so that none of their inline functions is).
#pragma GCC target("avx2,avx512f")
#define TEMBRA_ARCHITECTURE_LANES_EIGHT 1

#include "engine/oscillators/sources/CrosswindLaneKernel.h"
#include "engine/oscillators/sources/EmberLaneKernel.h"
#include "engine/oscillators/sources/FoundryLaneKernel.h"
#include "engine/oscillators/sources/PrismLaneKernel.h"
#include "engine/oscillators/sources/ReedLaneKernel.h"
#include "engine/oscillators/sources/ZadedLaneKernel.h"

namespace tembra::architectureLanes
{
// (Compiled for AVX-512 by the pragma above: a target attribute here would
// make it a second version of the declaration.)
void reedLanesEight(ReedLanes& s, SourceShape shape, float (*out)[chunk], int m) noexcept
{
    reedLanesOf<8>(s, shape, out, m);
}

void emberLanesEight(EmberLanes& s, SourceShape shape, bool heldFade, bool glide, float (*out)[chunk], int m) noexcept
{
    emberLanesOf<8>(s, shape, heldFade, glide, out, m);
}

void foundryLanesEight(FoundryLanes& s, SourceShape shape, float (*out)[chunk], int m) noexcept
{
    foundryLanesOf<8>(s, shape, out, m);
}

void crosswindLanesEight(CrosswindLanes& s, SourceShape shape, float (*out)[chunk], int m) noexcept
{
    crosswindLanesOf<8>(s, shape, out, m);
}

void zadedLanesEight(ZadedLanes& s, SourceShape shape, bool motion, float (*out)[chunk], int m) noexcept
{
    zadedLanesOf<8>(s, shape, motion, out, m);
}

void prismLanesEight(PrismLanes& s, SourceShape shape, bool wave, bool frames, float (*out)[chunk], int m) noexcept
{
    prismLanesOf<8>(s, shape, wave, frames, out, m);
}
} // namespace tembra::architectureLanes
#endif
