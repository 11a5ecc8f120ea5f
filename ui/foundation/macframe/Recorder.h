// A graphics context that draws nothing: every call becomes an operation of a
// Frame, replayed later by Frame::render with the same arguments. The
// recorder mirrors the transform, clip, font and fill so it can answer the
// queries paint code makes (clip bounds and tests, font, scale factor).
//
// The mirrored clip is kept in pixels as boxes of the transformed rectangles,
// grown by 0.01 pixel for clipping and intersection tests and shrunk by 0.01
// for exclusions: rounding may make it a little larger than the real clip,
// never smaller, so paint code never skips something that would show. An
// exclusion under rotation or shear is not mirrored (its box would be wrong)
// but is still replayed.
//
// Text: glyphs are recorded as outlines taken here, on the recording thread,
// so replay never touches a typeface (see ReplayContext.h).
#pragma once

#include "ui/foundation/macframe/Frame.h"
#include "ui/foundation/macframe/ImageSnapshots.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace tembra::ui::macframe
{

class Recorder : public juce::LowLevelGraphicsContext
{
public:
    struct State
    {
        juce::AffineTransform transform;  // user space to pixels
        juce::RectangleList<float> clip;  // pixels
        juce::Font font;
        juce::FillType fill;
    };

    // Records saveState now and restoreState on destruction. `fullClear`, when
    // given, is called when the whole frame is cleared to transparent as the
    // first drawing step (see fillRect). `keepAlive` holds the pixel data that
    // owns the frame, if any.
    Recorder(Frame& frame, std::function<void()> fullClear = {}, juce::ImagePixelData::Ptr keepAlive = {});
    ~Recorder() override;

    bool isVectorDevice() const override;
    void setOrigin(juce::Point<int>) override;
    void addTransform(const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override;
    bool clipToRectangle(const juce::Rectangle<int>&) override;
    bool clipToRectangleList(const juce::RectangleList<int>&) override;
    void excludeClipRectangle(const juce::Rectangle<int>&) override;
    void clipToPath(const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha(const juce::Image&, const juce::AffineTransform&) override;
    bool clipRegionIntersects(const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer(float opacity) override;
    void endTransparencyLayer() override;
    void setFill(const juce::FillType&) override;
    void setOpacity(float) override;
    void setInterpolationQuality(juce::Graphics::ResamplingQuality) override;
    void fillAll() override;
    void fillRect(const juce::Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect(const juce::Rectangle<float>&) override;
    void fillRectList(const juce::RectangleList<float>&) override;
    void fillPath(const juce::Path&, const juce::AffineTransform&) override;
    void drawImage(const juce::Image&, const juce::AffineTransform&) override;
    void drawLine(const juce::Line<float>&) override;
    void setFont(const juce::Font&) override;
    const juce::Font& getFont() override;
    void drawGlyph(int glyphNumber, const juce::AffineTransform&) override;

    // The image type paint code should use for temporary images: software
    // while drawing into a software frame (a deferred image), else native.
    std::unique_ptr<juce::ImageType> preferredTemporaryImageType() const;

    const State& state() const noexcept { return current; }
    const ImageSnapshots& snapshots() const noexcept { return images; }

private:
    enum class Box
    {
        grown,
        shrunk
    };
    juce::Rectangle<float> box(juce::Rectangle<float> r, Box kind) const;
    void record(Frame::Operation operation);

    Frame& frame;
    std::function<void()> fullClear;
    juce::ImagePixelData::Ptr keepAlive;
    ImageSnapshots images;
    State current;
    std::vector<State> saved;
    size_t startCount = 0;

    JUCE_DECLARE_NON_COPYABLE(Recorder)
};

} // namespace tembra::ui::macframe
