// Off-screen images made while painting: a DeferredType image while the
// asynchronous renderer records this thread's paint pass, a software image
// otherwise.
#pragma once

#include "ui/foundation/macframe/DeferredImage.h"

namespace tembra::ui::macframe
{
inline bool isPaintPassType(const juce::Image& image)
{
    const bool deferred = image.getPixelData() != nullptr && image.getPixelData()->createType()->getTypeID() == DeferredType::typeId;
    return deferred == recording;
}

inline juce::Image makePaintPassImage(int width, int height)
{
    if (recording)
        return { juce::Image::ARGB, width, height, true, DeferredType() };
    return { juce::Image::ARGB, width, height, true, juce::SoftwareImageType() };
}

// Clears and keeps `image` when it has this size and the current pass's
// type, else replaces it with a new cleared one; true when it was kept.
inline bool reusePaintPassImage(juce::Image& image, int width, int height)
{
    if (image.isValid() && image.getWidth() == width && image.getHeight() == height && isPaintPassType(image))
    {
        image.clear(image.getBounds());
        return true;
    }
    image = makePaintPassImage(width, height);
    return false;
}
} // namespace tembra::ui::macframe
