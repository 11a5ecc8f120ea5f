// A component's static layer kept as an image at device resolution, placed
// on whole device pixels. The owner decides when the layer is stale (its own
// key of what it draws from); the image is also drawn again when the pixel
// scale, the sub-pixel origin or the size change. Paints into anything but
// the software renderer (a recorded frame another thread rasterises), and
// layers too large to keep, draw directly. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <utility>
#include <vector>

namespace tembra::ui
{
class LayerImage
{
public:
    // Paints the layer of `component` through the image; `render` draws it
    // in component coordinates. `stale` asks for a new image.
    template <typename Render>
    void paint(juce::Graphics& g, const juce::Component& component, bool opaque, bool stale, Render&& render)
    {
        paintArea(g, component, component.getWidth(), component.getHeight(), 1.0f, opaque, stale, true,
                  std::forward<Render>(render));
    }

    // The layer is the area from (0, 0) of width x height in the coordinates
    // `g` draws in now, where one unit is `unitScale` units of `component`
    // (a component that scales its content before painting). Without
    // `clipToArea` the whole image is drawn, to the device pixel past the
    // area's edges: `render` then fills every pixel, those past the edges as
    // what lies under them, so an area ending between device pixels keeps a
    // direct paint's edge pixels.
    template <typename Render>
    void paintArea(juce::Graphics& g, const juce::Component& component, int width, int height, float unitScale,
                   bool opaque, bool stale, bool clipToArea, Render&& render)
    {
        auto& context = g.getInternalContext();
        const float scale = context.getPhysicalPixelScaleFactor();
        const double pixelWidth = std::ceil(static_cast<double>(width) * scale) + 1.0;
        const double pixelHeight = std::ceil(static_cast<double>(height) * scale) + 1.0;
        constexpr double maxPixels = 16'777'216.0;
        if (dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&context) == nullptr || !std::isfinite(scale)
            || scale <= 0.0f || width <= 0 || height <= 0 || !(unitScale > 0.0f) || pixelWidth * pixelHeight > maxPixels)
        {
            render(g);
            return;
        }
        const auto origin = subPixelOrigin(component, scale / unitScale);
        if (stale || !image.isValid() || scale != drawnScale || origin != drawnOrigin || width != drawnWidth
            || height != drawnHeight)
        {
            image = juce::Image(opaque ? juce::Image::RGB : juce::Image::ARGB, static_cast<int>(pixelWidth),
                                static_cast<int>(pixelHeight), !opaque, juce::SoftwareImageType());
            juce::Graphics layer(image);
            layer.addTransform(juce::AffineTransform::scale(scale).translated(origin.x, origin.y));
            render(layer);
            drawnScale = scale;
            drawnOrigin = origin;
            drawnWidth = width;
            drawnHeight = height;
            ++renderCount;
        }
        const juce::Graphics::ScopedSaveState saved(g);
        if (clipToArea)
            g.reduceClipRegion(0, 0, width, height);
        g.setOpacity(1.0f);
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        const auto toArea = juce::AffineTransform::translation(-origin.x, -origin.y).scaled(1.0f / scale);
        if (!blitClipRectangles(g, toArea))
            g.drawImageTransformed(image, toArea);
    }

    // Areas, in the coordinates the layer is painted in, whose every device
    // pixel wholly inside them something painted later fills opaquely: a
    // blit through a rectangle-list clip leaves those pixels out.
    std::vector<juce::Rectangle<float>> covered;

    void release() { image = {}; }
    bool holdsImage() const noexcept { return image.isValid(); }
    // Times the layer was drawn into a new image.
    int renders() const noexcept { return renderCount; }

private:
    // The renderer's current state: its clip and transform are what a blit
    // is copied through.
    struct SoftwareState : juce::LowLevelGraphicsSoftwareRenderer
    {
        static juce::RenderingHelpers::SoftwareRendererSavedState& of(juce::LowLevelGraphicsSoftwareRenderer& r)
        {
            return *(r.*(&SoftwareState::stack));
        }
    };

    // Copies the image to each rectangle of a rectangle-list clip as a
    // sub-image. The renderer's blit of the whole image builds an edge table
    // of the whole image and cuts every gap between the clip's rectangles
    // out of it; the pixels copied are the same. False (nothing drawn) when
    // the clip is not a rectangle list or the image would not land on whole
    // device pixels.
    bool blitClipRectangles(juce::Graphics& g, const juce::AffineTransform& toArea) const
    {
        using Region = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>;
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext());
        if (renderer == nullptr)
            return false;
        auto& state = SoftwareState::of(*renderer);
        if (state.clip == nullptr)
            return true;
        const auto* list = dynamic_cast<const Region::RectangleListRegion*>(state.clip.get());
        if (list == nullptr)
            return false;
        juce::Point<int> at;
        if (!wholePixelPlacement(state.transform.getTransformWith(toArea), at))
            return false;
        juce::RectangleList<int> parts(list->clip);
        parts.clipTo(juce::Rectangle<int>(at.x, at.y, image.getWidth(), image.getHeight()));
        for (const auto& area : covered)
        {
            // (The state's complex transform is unset while it only translates.)
            const auto device = area.transformedBy(state.transform.getTransform());
            parts.subtract(juce::Rectangle<int>::leftTopRightBottom(static_cast<int>(std::ceil(device.getX())),
                static_cast<int>(std::ceil(device.getY())), static_cast<int>(std::floor(device.getRight())),
                static_cast<int>(std::floor(device.getBottom()))));
        }
        for (const auto& part : parts)
        {
            const auto placed = juce::AffineTransform::translation(static_cast<float>(part.getX() - at.x),
                                                                   static_cast<float>(part.getY() - at.y))
                                    .followedBy(toArea);
            juce::Point<int> partAt;
            if (!wholePixelPlacement(state.transform.getTransformWith(placed), partAt) || partAt != part.getPosition())
                return false;
        }
        for (const auto& part : parts)
            g.drawImageTransformed(image.getClippedImage(part - at),
                                   juce::AffineTransform::translation(static_cast<float>(part.getX() - at.x),
                                                                      static_cast<float>(part.getY() - at.y))
                                       .followedBy(toArea));
        return true;
    }

    // Where the renderer's simple blit puts an image's first pixel under
    // the image-to-device transform `t`; false if it would resample it.
    static bool wholePixelPlacement(const juce::AffineTransform& t, juce::Point<int>& at) noexcept
    {
        constexpr float tolerance = 0.002f;
        if (!(std::abs(t.mat01) < tolerance && std::abs(t.mat10) < tolerance && std::abs(t.mat00 - 1.0f) < tolerance
              && std::abs(t.mat11 - 1.0f) < tolerance))
            return false;
        at = { ((static_cast<int>(t.getTranslationX() * 256.0f)) + 128) >> 8,
               ((static_cast<int>(t.getTranslationY() * 256.0f)) + 128) >> 8 };
        return true;
    }

    // Where the component's origin falls between device pixels, as painted
    // from its top-level component (a window or a snapshot of it).
    static juce::Point<float> subPixelOrigin(const juce::Component& component, float scale)
    {
        const auto* top = component.getTopLevelComponent();
        const auto square = top->getLocalArea(&component, juce::Rectangle<float>(0.0f, 0.0f, 100.0f, 100.0f));
        const float toTop = square.getWidth() / 100.0f;
        const float deviceScale = toTop > 0.0f ? scale / toTop : scale;
        const auto at = top->getLocalPoint(&component, juce::Point<float>()) * deviceScale;
        auto fraction = [](float v) {
            const float f = v - std::floor(v);
            return std::isfinite(f) && f > 0.001f && f < 0.999f ? f : 0.0f;
        };
        return { fraction(at.x), fraction(at.y) };
    }

    juce::Image image;
    float drawnScale = 0.0f;
    juce::Point<float> drawnOrigin;
    int drawnWidth = 0, drawnHeight = 0;
    int renderCount = 0;
};
} // namespace tembra::ui
