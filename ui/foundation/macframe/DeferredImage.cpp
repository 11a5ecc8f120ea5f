/*
 * Implements images that collect drawing operations and turn them into pixels only on demand. The
 * frame holds a base image and the operations on top of it, while materialised caches their
 * rendering for direct pixel access. Direct writes exist only in materialised, so a new drawing
 * pass or a snapshot takes its pixels as the base instead of replaying the operations. The cached
 * resolver is dropped whenever a drawing pass or a writing access begins.
 */
#include "ui/foundation/macframe/DeferredImage.h"

#include "ui/foundation/macframe/Recorder.h"

#include <memory>
#include <mutex>

namespace tembra::ui::macframe
{

DeferredType::~DeferredType() = default;

juce::ImagePixelData::Ptr DeferredType::create(juce::Image::PixelFormat format, int width, int height, bool clear) const
{
    // Frames render to ARGB only, so other formats get an ordinary software image. The clear flag
    // is not needed here, as a frame is replayed onto a transparent image.
    if (format == juce::Image::ARGB)
        return *new DeferredPixels(width, height);
    return juce::SoftwareImageType().create(format, width, height, clear);
}

int DeferredType::getTypeID() const
{
    return typeId;
}

DeferredPixels::DeferredPixels(int w, int h) : juce::ImagePixelData(juce::Image::ARGB, w, h)
{
    frame.width = w;
    frame.height = h;
    frame.software = true;
}

DeferredPixels::~DeferredPixels() = default;

bool DeferredPixels::materialisedIsCurrent() const noexcept
{
    // The count serves as a version: pixels rendered after 12 operations are outdated once a 13th
    // is recorded.
    return materialised.isValid() && materialisedOperations == frame.operations.size();
}

std::unique_ptr<juce::LowLevelGraphicsContext> DeferredPixels::createLowLevelContext()
{
    sendDataChangeMessage();
    resolver = nullptr;
    if (materialised.isValid())
    {
        // Folds the rendered pixels into the base, which keeps direct writes. The copy separates
        // the base from pixels that an open BitmapData may still write to.
        frame.base = materialisedIsCurrent() ? materialised.createCopy() : frame.render();
        frame.operations.clear();
        materialised = {};
    }
    auto clearAll = [this] {
        frame.operations.clear();
        frame.base = {};
        // Has to go as well: pixels rendered from zero operations would otherwise count as current
        // again once the list is empty.
        materialised = {};
    };
    // The recorder keeps this pixel data alive while a Graphics draws into it.
    return std::make_unique<Recorder>(frame, std::move(clearAll), juce::ImagePixelData::Ptr(this));
}

juce::ImagePixelData::Ptr DeferredPixels::clone()
{
    auto* copy = new DeferredPixels(width, height);
    copy->frame = frame;
    // Copied in depth because these pixels can be written in place, whereas the base in the frame
    // can be shared.
    if (materialised.isValid())
    {
        copy->materialised = materialised.createCopy();
        copy->materialisedOperations = materialisedOperations;
    }
    return *copy;
}

std::unique_ptr<juce::ImageType> DeferredPixels::createType() const
{
    return std::make_unique<DeferredType>();
}

namespace
{
// Keeps the materialised pixels alive while a BitmapData points into them.
struct KeepImage : juce::Image::BitmapData::BitmapDataReleaser
{
    explicit KeepImage(juce::Image i) : image(std::move(i)) {}
    juce::Image image;
};
} // namespace

void DeferredPixels::initialiseBitmapData(juce::Image::BitmapData& data, int x, int y,
                                          juce::Image::BitmapData::ReadWriteMode mode)
{
    if (!materialisedIsCurrent())
    {
        materialised = frame.render();
        if (!materialised.isValid()) // an empty image still serves its (empty) pixels
            materialised = juce::Image(juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
        materialisedOperations = frame.operations.size();
    }
    materialised.getPixelData()->initialiseBitmapData(data, x, y, mode);
    // An open BitmapData stays valid even if materialised is replaced meanwhile.
    data.dataReleaser = std::make_unique<KeepImage>(materialised);
    if (mode != juce::Image::BitmapData::readOnly)
    {
        // Direct writes change the image: a resolver made before them would
        // show the old pixels, and watchers must take a new snapshot.
        resolver = nullptr;
        sendDataChangeMessage();
    }
}

Frame DeferredPixels::immutable() const
{
    Frame copy;
    copy.width = frame.width;
    copy.height = frame.height;
    copy.software = true;
    if (materialisedIsCurrent())
        copy.base = materialised.createCopy();
    else
    {
        copy.base = frame.base; // never written in place: shared safely
        copy.operations = frame.operations;
    }
    return copy;
}

ImageSource DeferredPixels::resolved()
{
    if (resolver == nullptr)
    {
        struct Shared
        {
            Frame frame;
            std::once_flag once;
            juce::Image image;
        };
        // Owned by the resolver's copies, so it outlives this pixel data if a frame still refers
        // to it.
        auto shared = std::make_shared<Shared>();
        shared->frame = immutable();
        resolver = [shared] {
            // Workers replaying frames with the same image may arrive together: one renders, the
            // others wait and share the result. If rendering throws, the next call tries again.
            std::call_once(shared->once, [&] { shared->image = shared->frame.render(); });
            return shared->image;
        };
    }
    return resolver;
}

} // namespace tembra::ui::macframe
