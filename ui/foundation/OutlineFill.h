// A solid fill of an outline rasterised straight into the software
// renderer's image: the framework's edge-table coverage and blend, pixel for
// pixel, without its path flattening and edge table. The editor does not
// draw through it: beside the framework's fill it costs the same
// (bench/README.md, "Editor in a window").
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tembra::ui::module
{
// Fills `outline` with the current colour as `juce::Graphics::fillPath` does.
// It rasterises in place when `g` draws through the software renderer into
// an ARGB or RGB image, with a solid colour, a rectangle-list clip and an
// outline of straight lines only; anything else goes to `fillPath`. Message
// thread (or any one thread a time): the scratch storage is kept per thread.
void fillOutline(juce::Graphics& g, const juce::Path& outline);

// True when the last `fillOutline` on this thread took the in-place route
// (for tests that must know which route they pinned).
bool lastFillWasInPlace() noexcept;
} // namespace tembra::ui::module
