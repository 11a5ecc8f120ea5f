// Replaying a recorded frame gives the same pixels as painting directly.
#include "tests/macframe/MacframeTestSupport.h"
#include "ui/foundation/macframe/DeferredImage.h"
#include "ui/foundation/macframe/Recorder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace tembra::ui::macframe;
using tembra::test::imagesEqual;
using tembra::test::pinnedFont;

// The size in unscaled units. All three test scales give whole pixels: 240 by 180 at 1.5 and 120
// by 90 at 0.75, so rounding does not enter the comparison.
constexpr int width = 160;
constexpr int height = 120;

// Paints a new image on each call, with the same pixels every time, so a caller may change its
// copy and still compare with a fresh one. The gradient runs to transparent, which gives partly
// covered pixels for blending and for use as a clip mask.
juce::Image artwork()
{
    juce::Image image(juce::Image::ARGB, 24, 16, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colours::orange, 0, 0, juce::Colours::transparentBlack, 24, 16, false));
    g.fillAll();
    g.setColour(juce::Colours::navy);
    g.drawLine(0, 16, 24, 0, 2.0f);
    return image;
}

using Paint = std::function<void(juce::Graphics&)>;

// The paint function runs twice per scale, once directly and once through the recorder, so it must
// draw the same thing on each run and keep no state between them.
struct Case
{
    const char* name;
    Paint paint;
};

// The partial-frame test picks its cases by position: the first one and index 3. Add new cases at
// the end, or adjust the indices there.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "paths",
          [](juce::Graphics& g) {
              g.fillAll(juce::Colour(0xff202830));
              juce::Path star;
              star.addStar({ 50, 50 }, 7, 15, 40, 0.3f);
              g.setColour(juce::Colours::gold);
              g.fillPath(star);
              g.setColour(juce::Colours::white.withAlpha(0.7f));
              g.strokePath(star, juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
              g.setColour(juce::Colours::aqua);
              // The fractional positions and sizes here and below put edges between pixels, so
              // that antialiasing takes part in the exact comparison.
              g.drawRoundedRectangle(95.5f, 10.25f, 50, 40, 8, 2.5f);
              g.fillEllipse(100, 60, 40, 25);
              g.drawLine(5, 110, 150, 95, 1.5f);
              g.drawRect(juce::Rectangle<float>(3.3f, 3.7f, 30.2f, 20.9f), 1.2f);
              g.fillRect(juce::Rectangle<float>(120.2f, 100.7f, 13.3f, 9.1f));
          } },
        { "gradients",
          [](juce::Graphics& g) {
              g.setGradientFill(juce::ColourGradient(juce::Colours::red, 0, 0, juce::Colours::blue, width, height, false));
              g.fillAll();
              juce::ColourGradient radial(juce::Colours::white, 80, 60, juce::Colours::transparentWhite, 130, 60, true);
              radial.addColour(0.5, juce::Colours::green.withAlpha(0.5f));
              g.setGradientFill(radial);
              g.fillEllipse(20, 10, 120, 100);
          } },
        { "images",
          [](juce::Graphics& g) {
              const auto image = artwork();
              g.fillAll(juce::Colours::darkgrey);
              g.drawImageAt(image, 3, 4);
              g.setOpacity(0.6f);
              // The steps apply from left to right: rotate, enlarge, then move. The offset of (70,
              // 10) is therefore not enlarged by 2.2.
              g.drawImageTransformed(image, juce::AffineTransform::rotation(0.4f).scaled(2.2f).translated(70, 10));
              g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
              g.drawImage(image, { 10.0f, 60.0f, 55.0f, 37.0f }, juce::RectanglePlacement::stretchToFit);
              g.setTiledImageFill(image, 5, 7, 0.8f);
              g.fillRoundedRectangle(100, 70, 55, 45, 6);
          } },
        { "text",
          [](juce::Graphics& g) {
              g.fillAll(juce::Colour(0xff101418));
              g.setColour(juce::Colours::white);
              g.setFont(pinnedFont(13.0f));
              g.drawText("Cutoff 1.25 kHz", 4, 2, 150, 16, juce::Justification::left);
              g.setColour(juce::Colour(0xff9fd0ff));
              g.setFont(pinnedFont(21.5f).withHorizontalScale(0.85f));
              g.drawText("RESONANCE", 4, 20, 150, 26, juce::Justification::centred);
              g.setColour(juce::Colours::black);
              g.setFont(pinnedFont(9.0f));
              g.fillRect(0, 50, width, 20);
              g.setColour(juce::Colours::darkred);
              g.drawFittedText("a long label that has to fit in two lines", 2, 50, 120, 20, juce::Justification::topLeft, 2);
              g.setColour(juce::Colours::yellow.withAlpha(0.8f));
              g.setFont(pinnedFont(15.0f));
              g.drawSingleLineText("0.5 dB", 20, 95);
              // Holds until the end of the lambda, so the rotation applies to the last text alone.
              const juce::Graphics::ScopedSaveState rotated(g);
              g.addTransform(juce::AffineTransform::rotation(-0.5f, 100, 100));
              g.drawText("rotated", 90, 90, 70, 20, juce::Justification::left);
          } },
        { "transparency layers",
          [](juce::Graphics& g) {
              g.fillAll(juce::Colours::white);
              g.beginTransparencyLayer(0.5f);
              g.setColour(juce::Colours::red);
              g.fillEllipse(10, 10, 80, 80);
              g.setColour(juce::Colours::blue);
              g.setFont(pinnedFont(18.0f));
              g.drawText("layer", 30, 40, 80, 20, juce::Justification::left);
              // A layer inside a layer multiplies the opacities: where the green rectangle stands
              // alone, it reaches the white background at 0.7 * 0.5 = 0.35.
              g.beginTransparencyLayer(0.7f);
              g.setColour(juce::Colours::green);
              g.fillRect(50, 50, 90, 60);
              g.endTransparencyLayer();
              g.endTransparencyLayer();
          } },
        { "clips",
          [](juce::Graphics& g) {
              g.fillAll(juce::Colours::black);
              {
                  // Each block drops its clip at the closing brace. Clips intersect, so without
                  // this the circle starting at x = 90 would meet a clip that ends at x = 80 and
                  // nothing more would be drawn.
                  const juce::Graphics::ScopedSaveState s(g);
                  g.reduceClipRegion(10, 10, 70, 50);
                  g.excludeClipRegion({ 30, 20, 20, 20 });
                  g.setColour(juce::Colours::orange);
                  g.fillAll();
              }
              {
                  const juce::Graphics::ScopedSaveState s(g);
                  juce::Path circle;
                  circle.addEllipse(90, 10, 60, 60);
                  g.reduceClipRegion(circle);
                  g.setGradientFill(juce::ColourGradient(juce::Colours::cyan, 90, 10, juce::Colours::magenta, 150, 70, false));
                  g.fillAll();
              }
              {
                  const juce::Graphics::ScopedSaveState s(g);
                  // The 24 by 16 artwork grows to 72 by 48 before it is moved, so the mask covers
                  // x 10..82 and y 70..118, inside the canvas. Its alpha decides how much lime
                  // passes through.
                  g.reduceClipRegion(artwork(), juce::AffineTransform::scale(3.0f).translated(10, 70));
                  g.setColour(juce::Colours::lime);
                  g.fillAll();
              }
              {
                  const juce::Graphics::ScopedSaveState s(g);
                  // The rotation comes first so that both the clip and the exclusion are tilted.
                  // The recorder's own bounds ignore such an exclusion, so this case shows that
                  // the replayed pixels still respect it.
                  g.addTransform(juce::AffineTransform::rotation(0.3f, 120, 100));
                  g.reduceClipRegion(100, 80, 50, 30);
                  g.excludeClipRegion({ 110, 85, 10, 10 });
                  g.setColour(juce::Colours::pink);
                  g.fillAll();
              }
          } },
    };
    return all;
}

// The reference side of the comparison. The scale is applied before painting, so each case draws
// in the same 160 by 120 units whatever the size of the image.
juce::Image paintDirectly(const Paint& paint, float scale)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(width * scale), juce::roundToInt(height * scale), true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    paint(g);
    return image;
}

juce::Image recordAndReplay(const Paint& paint, float scale)
{
    Frame frame;
    frame.width = juce::roundToInt(width * scale);
    frame.height = juce::roundToInt(height * scale);
    {
        // The recorder has to be destroyed before the frame is rendered, because its closing
        // restoreState is recorded at the end of this scope.
        Recorder recorder(frame);
        juce::Graphics g(recorder);
        g.addTransform(juce::AffineTransform::scale(scale));
        paint(g);
    }
    return frame.render();
}

// Takes the top left pixel as the background and counts everything that differs from it, which is
// a cheap way to notice a picture that stayed blank.
int pixelsUnlikeTheCorner(const juce::Image& image)
{
    int count = 0;
    const auto corner = image.getPixelAt(0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt(x, y) != corner ? 1 : 0;
    return count;
}

TEST(Replay, EqualsDirectPaintingPixelForPixel)
{
    for (const float scale : { 1.0f, 1.5f, 0.75f })
        for (const auto& c : cases())
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(scale);
            // The scale is part of the name so that failures of one case at several scales do not
            // overwrite each other's pictures, for example "transparency-layers-x1.5".
            const auto name = juce::String(c.name).replaceCharacter(' ', '-') + "-x" + juce::String(scale);
            const auto direct = paintDirectly(c.paint, scale);
            // Guards against an empty success: if a case drew nothing, two blank images would
            // compare as equal.
            EXPECT_GT(pixelsUnlikeTheCorner(direct), 200); // the case draws something
            EXPECT_TRUE(imagesEqual(direct, recordAndReplay(c.paint, scale), name.toStdString()));
        }
}

TEST(Replay, PartialFrameOverABaseEqualsDirectPainting)
{
    const auto& paths = cases().front().paint;
    const auto& text = cases()[3].paint;
    // Direct: the first paint, then the second clipped to a dirty area over it.
    auto expected = paintDirectly(paths, 1.0f);
    {
        juce::Graphics g(expected);
        g.reduceClipRegion(20, 10, 60, 40);
        text(g);
    }
    Frame frame;
    frame.width = width;
    frame.height = height;
    // Painted anew instead of reusing `expected`: a juce::Image is a handle to shared pixels, and
    // `expected` already contains the text.
    frame.base = paintDirectly(paths, 1.0f);
    {
        Recorder recorder(frame);
        // The dirty area is set on the recorder before any painting. The text case begins by
        // filling everything, and that fill must stay within x 20..80 and y 10..50 so the base
        // shows through elsewhere.
        recorder.clipToRectangleList(juce::RectangleList<int>({ 20, 10, 60, 40 }));
        juce::Graphics g(recorder);
        text(g);
    }
    EXPECT_TRUE(imagesEqual(expected, frame.render(), "partial"));
}

// Off-screen artwork: drawn, cleared to transparent, read, drawn again and
// drawn into the frame after each step.
void paintWithOffscreen(juce::Graphics& g, const juce::ImageType& type)
{
    juce::Image offscreen(juce::Image::ARGB, 60, 40, true, type);
    {
        // The scope ends the drawing before the image is used. With a deferred type, the pass is
        // still just a recording when the image is drawn into the frame below.
        juce::Graphics o(offscreen);
        o.fillAll(juce::Colours::teal);
        o.setColour(juce::Colours::white);
        o.setFont(pinnedFont(14.0f));
        o.drawText("OSC", 0, 0, 60, 40, juce::Justification::centred);
    }
    g.fillAll(juce::Colours::black);
    g.drawImageAt(offscreen, 0, 0);
    // For a deferred image a full clear discards the earlier passes. The picture drawn at (0, 0)
    // just before must keep its teal all the same.
    offscreen.clear(offscreen.getBounds());
    g.drawImageAt(offscreen, 0, 45); // transparent now
    // Should read transparent black, which becomes opaque black and leaves the square invisible on
    // the black background. Stale pixels from before the clear would show up as a coloured square.
    const auto read = offscreen.getPixelAt(10, 10);
    g.setColour(read.withAlpha(1.0f));
    g.fillRect(70, 0, 10, 10);
    {
        juce::Graphics o(offscreen);
        juce::Path wedge;
        wedge.addPieSegment(0, 0, 60, 40, 0.0f, 2.0f, 0.3f);
        o.setColour(juce::Colours::yellow);
        o.fillPath(wedge);
    }
    // Drawn twice after the new pass, plain and at half size, so the wedge must appear on
    // transparent pixels without traces of the first drawing.
    g.drawImageAt(offscreen, 90, 10);
    g.drawImageTransformed(offscreen, juce::AffineTransform::scale(0.5f).translated(90, 70));
}

TEST(Replay, DeferredImagesEqualOrdinaryOnes)
{
    const Paint ordinary = [](juce::Graphics& g) { paintWithOffscreen(g, juce::SoftwareImageType()); };
    const Paint deferred = [](juce::Graphics& g) { paintWithOffscreen(g, DeferredType()); };
    // Both checks use the same reference, painted with ordinary images. The first sends the
    // deferred image through a recorded frame, the second draws it straight onto a software image,
    // where no recorder is on the receiving side.
    EXPECT_TRUE(imagesEqual(paintDirectly(ordinary, 1.0f), recordAndReplay(deferred, 1.0f), "deferred-replayed"));
    EXPECT_TRUE(imagesEqual(paintDirectly(ordinary, 1.0f), paintDirectly(deferred, 1.0f), "deferred-direct"));
}

TEST(Replay, AFrameRendersOnAnyThreadWhileTheRecordedImageChanges)
{
    auto image = artwork();
    Frame frame;
    frame.width = 40;
    frame.height = 40;
    {
        Recorder recorder(frame);
        juce::Graphics g(recorder);
        g.drawImageAt(image, 0, 0);
    }
    // The frame must hold its own copy of the pixels by now; a reference to the live image would
    // render red.
    image.clear(image.getBounds(), juce::Colours::red); // after recording
    juce::Image rendered;
    // Joined at once, so the result is complete before it is read. The thread starts after the
    // change, so the test covers rendering away from the recording thread, not two threads at work
    // on the same image.
    std::thread([&] { rendered = frame.render(); }).join();
    // Compares with newly painted artwork because `image` itself is red by now.
    EXPECT_EQ(rendered.getPixelAt(1, 1), artwork().getPixelAt(1, 1));
}

} // namespace
