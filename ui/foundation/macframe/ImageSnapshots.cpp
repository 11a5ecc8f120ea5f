/*
 * Hands out image sources that later drawing cannot change, and reuses each until its image
 * reports a change.
 */
#include "ui/foundation/macframe/ImageSnapshots.h"

#include "ui/foundation/macframe/DeferredImage.h"

namespace tembra::ui::macframe
{

ImageSource snapshot(const juce::Image& image)
{
    if (auto* deferred = dynamic_cast<DeferredPixels*>(image.getPixelData()))
        return deferred->resolved();
    return [copy = image.createCopy()] { return copy; };
}

// Holding the image keeps its pixel data alive, so the address used as map key cannot be reused by
// another image.
ImageSnapshots::Watched::Watched(const juce::Image& watchedImage) : image(watchedImage)
{
    image.getPixelData()->listeners.add(this);
}

ImageSnapshots::Watched::~Watched()
{
    image.getPixelData()->listeners.remove(this);
}

void ImageSnapshots::Watched::imageDataChanged(juce::ImagePixelData*)
{
    ++changeCount;
}

void ImageSnapshots::Watched::imageDataBeingDeleted(juce::ImagePixelData*) {}

ImageSnapshots::ImageSnapshots() = default;

ImageSnapshots::~ImageSnapshots() = default;

ImageSource ImageSnapshots::get(const juce::Image& image)
{
    if (!image.isValid())
        return [] { return juce::Image(); };

    auto& entry = watched[image.getPixelData()];
    if (entry == nullptr)
        entry = std::make_unique<Watched>(image);
    // The counters start at 0 and -1, so the first request takes a snapshot; later ones do so only
    // after a change.
    if (entry->changeCount != entry->snapshotChangeCount)
    {
        entry->last = snapshot(image);
        entry->snapshotChangeCount = entry->changeCount;
        ++taken;
    }
    return entry->last;
}

} // namespace tembra::ui::macframe
