// The soft halo of the HOME surface picture: a separable Gaussian blur of
// the quarter-resolution mist image.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tembra::ui::artwork
{
// Weights for offsets -3 ... +3, a normalised Gaussian with sigma 1.8.
inline constexpr std::array<float, 7> mistKernel { 0.0581036f, 0.1256917f, 0.1996958f, 0.2330181f,
                                                   0.1996958f, 0.1256917f, 0.0581036f };

// A new software ARGB image of the same size: blurred across, then down.
// Neighbours outside the image add nothing, so the picture fades toward its
// borders; each premultiplied channel is rounded and clamped to 0..255.
juce::Image softenMist(const juce::Image& image);
} // namespace tembra::ui::artwork
