// Immutable copies of the images a recording draws. A worker replays a frame
// while the message thread goes on changing its images, so every image a
// frame refers to is a snapshot: a full copy taken at recording time, or for a
// deferred image a resolver that rasterises its recorded drawing once.
// ImageSnapshots watches each image it has copied and copies it again only
// after its pixels changed, so an image drawn many times in one paint is
// copied once.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <memory>

namespace tembra::ui::macframe
{

using ImageSource = std::function<juce::Image()>;

// [message] A snapshot of the image as it is now.
ImageSource snapshot(const juce::Image& image);

class ImageSnapshots
{
public:
    ImageSnapshots();
    ~ImageSnapshots();

    // [message] The snapshot of the image's current pixels (a null image for a null image).
    ImageSource get(const juce::Image& image);

    // How many snapshots have been taken (copies or resolvers).
    int snapshotsTaken() const noexcept { return taken; }

    class Watched : public juce::ImagePixelData::Listener
    {
    public:
        explicit Watched(const juce::Image& image);
        ~Watched() override;

        void imageDataChanged(juce::ImagePixelData*) override;
        void imageDataBeingDeleted(juce::ImagePixelData*) override;

        juce::Image image;
        int changeCount = 0;
        int snapshotChangeCount = -1;
        ImageSource last;
    };

private:
    std::map<const juce::ImagePixelData*, std::unique_ptr<Watched>> watched;
    int taken = 0;

    JUCE_DECLARE_NON_COPYABLE(ImageSnapshots)
};

} // namespace tembra::ui::macframe
