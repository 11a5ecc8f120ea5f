// Where a component's own pictures sit in device pixels: the device pixels
// per component unit and where the component's origin falls within its
// device pixel when the paint starts at the top-level component (a window or
// a snapshot of it). A picture drawn with `toPixels` into an image, and
// copied back at whole device pixels, has the pixels drawn in place, within
// the renderer's rounding. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui
{
struct DevicePlacement
{
    float scale = 1.0f;        // device pixels per component unit
    juce::Point<float> origin; // the component's origin within its device pixel
    bool operator==(const DevicePlacement& o) const noexcept { return scale == o.scale && origin == o.origin; }
    bool operator!=(const DevicePlacement& o) const noexcept { return !(*this == o); }

    juce::AffineTransform toPixels() const
    {
        return juce::AffineTransform::scale(scale).translated(origin.x, origin.y);
    }
    // The device pixels an area touches.
    juce::Rectangle<int> pixelsOf(juce::Rectangle<float> area) const
    {
        return area.transformedBy(toPixels()).getSmallestIntegerContainer();
    }
};

// The placement of `component` for a paint into `g`; `toRenderer`: the
// origin rounded to the renderer's step.
DevicePlacement devicePlacement(juce::Graphics& g, const juce::Component& component, bool toRenderer = true);
} // namespace tembra::ui
