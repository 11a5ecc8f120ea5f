// The contour equalizer's pictures: its magnitude and its modulated band
// frequencies, from the engine's own code, behind a header that carries no
// filter code (for the editor, which draws them).
#pragma once

#include <array>

namespace tembra
{
// [any] The equalizer's magnitude (product of its sections) at each of
// `count` frequencies, set as ContourEqualizer::set(sampleRate, values, depth).
void contourEqualizerMagnitudes(double sampleRate, const std::array<float, 15>& values, float depth,
                                const double* frequencies, double* magnitudes, int count) noexcept;
// [any] ContourEqualizer::modulatedFrequency.
float contourEqualizerModulatedFrequency(float frequency, float modulation, int band) noexcept;
} // namespace tembra
