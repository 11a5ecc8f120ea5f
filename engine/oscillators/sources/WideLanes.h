// Whether this processor runs the oscillator's 256-bit kernels (AVX2),
// decided once before main. Internal to the oscillator's source files.
#pragma once

namespace tembra
{
bool wideLanesAvailable() noexcept;
} // namespace tembra
