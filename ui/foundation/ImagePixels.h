// Row copies of opaque pictures' pixels: where a picture's pixels replace
// another's, a memcpy a row does at a fraction of a blend's cost.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace tembra::ui
{
// `r` (inside both) from one bitmap into the other at the same place.
inline void copyBitmapPixels(const juce::Image::BitmapData& source, juce::Image::BitmapData& target,
                             juce::Rectangle<int> r)
{
    if (r.isEmpty())
        return;
    const auto bytes = static_cast<std::size_t>(r.getWidth() * source.pixelStride);
    for (int y = r.getY(); y < r.getBottom(); ++y)
        std::memcpy(target.getPixelPointer(r.getX(), y), source.getPixelPointer(r.getX(), y), bytes);
}

// `pixels` of one picture into another at the same place, clipped to both.
inline void copyImagePixels(const juce::Image& from, juce::Image& to, juce::Rectangle<int> pixels)
{
    const auto r = pixels.getIntersection(from.getBounds()).getIntersection(to.getBounds());
    if (r.isEmpty())
        return;
    const juce::Image::BitmapData source(from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target(to, juce::Image::BitmapData::writeOnly);
    copyBitmapPixels(source, target, r);
}
} // namespace tembra::ui
