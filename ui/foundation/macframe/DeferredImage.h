// An image type whose images record their drawing instead of rasterising it.
// Off-screen artwork painted while an editor frame is recorded is drawn into
// a DeferredType image; the frame refers to it through a resolver that
// rasterises the recorded drawing once, on whichever worker replays the frame
// first. Reading or writing the pixels directly renders the drawing on the
// spot, and the next drawing pass starts from those pixels as its base.
#pragma once

#include "ui/foundation/macframe/Frame.h"
#include "ui/foundation/macframe/ImageSnapshots.h"

#include <juce_graphics/juce_graphics.h>

namespace tembra::ui::macframe
{

class DeferredType : public juce::ImageType
{
public:
    // "QMRF" in ASCII, most significant byte first.
    static constexpr int typeId = ('Q' << 24) | ('M' << 16) | ('R' << 8) | 'F';

    ~DeferredType() override;
    juce::ImagePixelData::Ptr create(juce::Image::PixelFormat format, int width, int height, bool clear) const override;
    int getTypeID() const override;
};

class DeferredPixels : public juce::ImagePixelData
{
public:
    DeferredPixels(int width, int height);
    ~DeferredPixels() override;

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData(juce::Image::BitmapData& data, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override;

    // [message] A resolver of the image as drawn so far; later drawing does not
    // change what a resolver already handed out returns. [any] for calling it.
    ImageSource resolved();

    // [message] A copy of the drawing so far (a base image alone once the
    // pixels were accessed directly).
    Frame immutable() const;

    // The recorded drawing (for tests and diagnostics).
    const Frame& recordedFrame() const noexcept { return frame; }

private:
    bool materialisedIsCurrent() const noexcept;

    Frame frame;
    juce::Image materialised;
    size_t materialisedOperations = 0; // operations the materialised image covers
    ImageSource resolver;

    JUCE_DECLARE_NON_COPYABLE(DeferredPixels)
};

} // namespace tembra::ui::macframe
