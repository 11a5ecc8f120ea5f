// The glowing curve every preview draws (envelopes, LFOs, responses, waves).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace tembra::ui::module
{
// Two soft strokes (width + 7 at alpha 0.07, width + 3 at alpha 0.18) under
// the path in the full colour.
void trace(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width);

// The same with the two soft strokes drawn from `glow`, a path that runs
// along `line` (a thinned copy of it: they are faint, and a dense curve's
// vertices are most of their cost).
void trace(juce::Graphics& g, const juce::Path& glow, const juce::Path& line, juce::Colour colour, float width);

// The trace's three outlines (the two soft strokes from `glow`, the line
// from `line`), and their fills in the trace's colours: the same pixels as
// `trace`, for a caller that keeps the outlines or needs their bounds.
void traceOutlines(const juce::Path& glow, const juce::Path& line, float width, juce::Path (&outlines)[3]);
void fillTrace(juce::Graphics& g, const juce::Path (&outlines)[3], juce::Colour colour);

// How far the widest of the trace's strokes reaches from its path.
constexpr float traceReach(float width) noexcept { return (width + 7.0f) / 2.0f; }

// Appends a new sub-path through points whose x rises from one to the next,
// leaving out each point that lies within `tolerance` (vertically, so
// nearer still across the line) of the line between the points kept on
// either side, unless the curve bends there tighter than `reach` (half the
// widest stroke that will draw it). The first two and last two points are
// always kept, and so is a point whose x does not rise past the last kept one.
void addThinnedPolyline(juce::Path& path, const juce::Point<float>* points, std::size_t count, float tolerance,
    float reach);

// A tolerance of `devicePixels` in the context's user space.
float deviceTolerance(const juce::Graphics& g, float devicePixels);
} // namespace tembra::ui::module
