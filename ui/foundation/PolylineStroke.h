// The outline of a stroked polyline without the framework's generic route
// (its flattening iterator, a fresh section list and a fresh path a stroke).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace tembra::ui::module
{
// Replaces `outline` with the outline `type` gives `source`, vertex for
// vertex and with the same float operations as the framework's stroker, when
// `source` holds only sub-paths of straight lines (no curves, no closed
// sub-path) and `type` has no arrowheads; returns false, leaving `outline`
// undefined, for any other path. The storage of `outline` is kept.
bool addPolylineStroke(juce::Path& outline, const juce::Path& source, const juce::PathStrokeType& type);
// The same for the one open polyline through `count` points.
void addPolylineStroke(juce::Path& outline, const juce::Point<float>* points, std::size_t count,
    const juce::PathStrokeType& type);

// Strokes `path` with `type` as `juce::Graphics::strokePath` does, through
// one outline kept per thread when `addPolylineStroke` takes the path.
void strokeLines(juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type);
// Strokes the polyline through `count` points the same way, without a path.
void strokePolyline(juce::Graphics& g, const juce::Point<float>* points, std::size_t count,
    const juce::PathStrokeType& type);
} // namespace tembra::ui::module
