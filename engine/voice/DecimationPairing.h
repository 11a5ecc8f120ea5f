// Two voices' output decimations run side by side.
//
// The low-pass decimation that ends a voice's stretch is a recursion that
// waits on its own latency, and each voice runs its own. A voice rendered
// with a pairing leaves the usual decimation of a stretch waiting here; the
// next voice whose stretch ends the same way (of the same length) runs both
// at once, each recursion beside the other's, and the waiting stretch's host
// samples are added first. Anything else a voice adds to the caller's span
// lets the waiting stretch finish alone before it, so every span sample takes
// the voices' contributions in the order they come without a pairing.
// Engine-owned for one pass over the voices; settle() before the span is read.
#pragma once

#include <cstdint>

namespace tembra
{
class Voice;

class DecimationPairing
{
public:
    // [audio] The waiting stretch decimates alone and adds its host samples.
    void settle() noexcept;

    // Stretches decimated beside another voice's (diagnostics).
    std::uint64_t pairedStretches() const noexcept { return paired; }

private:
    friend class Voice;
    Voice* waiting = nullptr;
    std::uint64_t paired = 0;
};
} // namespace tembra
