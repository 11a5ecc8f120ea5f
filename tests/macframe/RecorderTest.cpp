// The recording context: what it records and what it answers paint code.
#include "tests/macframe/MacframeTestSupport.h"
#include "ui/foundation/macframe/DeferredImage.h"
#include "ui/foundation/macframe/Recorder.h"

#include <gtest/gtest.h>

namespace
{
using namespace tembra::ui::macframe;
using tembra::test::LoggingContext;

// Runs the recorded operations in order against a fresh logging context and returns the names. It
// looks at `operations` alone: a frame's base image or size has no influence on the result. Call
// it after the recorder has gone out of scope if the closing restoreState matters.
std::vector<std::string> replayedCalls(const Frame& frame)
{
    LoggingContext log;
    for (const auto& op : frame.operations)
        op(log);
    return log.calls;
}

// The base image stays unset, so these frames start from nothing. The recorder keeps using the
// frame it is given, so the frame has to be declared before the recorder.
Frame frameOf(int w, int h, bool software = false)
{
    Frame f;
    f.width = w;
    f.height = h;
    f.software = software;
    return f;
}

TEST(Recorder, AnEmptyPaintIsOneSaveAndRestore)
{
    auto frame = frameOf(50, 40);
    {
        // The inner scope matters in the tests that replay: the restoreState that balances the
        // recorder's opening saveState is in the frame once the recorder has been destroyed.
        Recorder recorder(frame);
        juce::Graphics g(recorder);
    }
    EXPECT_EQ(replayedCalls(frame), (std::vector<std::string> { "saveState", "restoreState" }));
}

TEST(Recorder, ClipBoundsReachOnePixelFurtherThroughTheMargin)
{
    auto frame = frameOf(100, 100);
    Recorder recorder(frame);
    // The frame's own edge gets no extra pixel; the margin shows once a clip lies inside the
    // frame.
    EXPECT_EQ(recorder.getClipBounds(), juce::Rectangle<int>(0, 0, 100, 100));
    EXPECT_TRUE(recorder.clipToRectangle({ 10, 10, 20, 20 }));
    // The clip covers 10 to 30 on both axes. The thin margin moves its edges just past whole
    // pixels, and rounding outwards gives 9 to 31, hence a width of 22.
    EXPECT_EQ(recorder.getClipBounds(), juce::Rectangle<int>(9, 9, 22, 22));
}

TEST(Recorder, IntersectionTestsHonourTheMargin)
{
    auto frame = frameOf(200, 100);
    Recorder recorder(frame);
    recorder.clipToRectangle({ 0, 0, 100, 100 });
    // This rectangle starts exactly where the clip ends, at x = 100. Plain geometry would call
    // that no overlap; the margin makes it one. The next rectangle is 50 pixels away, far beyond
    // the margin.
    EXPECT_TRUE(recorder.clipRegionIntersects({ 100, 0, 10, 10 }));
    EXPECT_FALSE(recorder.clipRegionIntersects({ 150, 0, 10, 10 }));
    EXPECT_TRUE(recorder.clipRegionIntersects({ 20, 20, 0, 10 })); // grown to 0.02 wide
    // The frame ends at x = 200, so nothing is left of the clip. From here on the margin must not
    // revive it: even an area inside the earlier clip no longer intersects, and the bounds are an
    // empty rectangle rather than a sliver.
    EXPECT_FALSE(recorder.clipToRectangle({ 300, 0, 10, 10 }));
    EXPECT_TRUE(recorder.isClipEmpty());
    EXPECT_FALSE(recorder.clipRegionIntersects({ 0, 0, 10, 10 }));
    EXPECT_EQ(recorder.getClipBounds(), juce::Rectangle<int>());
}

TEST(Recorder, ClipBoundsAreInUserSpace)
{
    auto frame = frameOf(200, 200);
    Recorder recorder(frame);
    // The order counts: the origin is set after the scale, so it is measured in scaled units and
    // user point (0, 0) lands on pixel (20, 10).
    recorder.addTransform(juce::AffineTransform::scale(2.0f));
    recorder.setOrigin({ 10, 5 });
    EXPECT_FLOAT_EQ(recorder.getPhysicalPixelScaleFactor(), 2.0f);
    // 200 pixels at scale 2 from an origin of (10, 5): user space -10..90, -5..95.
    EXPECT_EQ(recorder.getClipBounds(), juce::Rectangle<int>::leftTopRightBottom(-10, -5, 90, 95));
    recorder.clipToRectangle({ 0, 0, 10, 10 }); // pixels 20..40, 10..30
    // The margin is applied around pixels 20..40 and 10..30, then converted back to user space. It
    // ends slightly outside 0..10 on each side, which rounds outwards to -1..11.
    EXPECT_EQ(recorder.getClipBounds(), juce::Rectangle<int>::leftTopRightBottom(-1, -1, 11, 11));
}

TEST(Recorder, ExclusionUnderRotationLeavesTheBoundsButIsReplayed)
{
    auto frame = frameOf(100, 100);
    {
        Recorder recorder(frame);
        // A rotated rectangle no longer lines up with the pixel axes, so its removal cannot be
        // expressed as plain rectangles in pixel space. The recorder leaves its own clip too large
        // instead, which costs some needless drawing but loses none.
        recorder.addTransform(juce::AffineTransform::rotation(0.3f, 50.0f, 50.0f));
        // Taken after the rotation, because the bounds are answered in user space and the rotation
        // alone already changes them.
        const auto before = recorder.getClipBounds();
        recorder.excludeClipRectangle({ 0, 0, 200, 200 });
        EXPECT_EQ(recorder.getClipBounds(), before);
        EXPECT_FALSE(recorder.isClipEmpty());
    }
    // The exclusion still has to reach the replay target, and after the transform, since its
    // rectangle is given in rotated coordinates.
    EXPECT_EQ(replayedCalls(frame),
              (std::vector<std::string> { "saveState", "addTransform", "excludeClipRectangle", "restoreState" }));
}

TEST(Recorder, ExclusionWithoutRotationRemovesAllButTheMargin)
{
    auto frame = frameOf(100, 100);
    Recorder recorder(frame);
    recorder.excludeClipRectangle({ 0, 0, 100, 50 });
    // The tested area keeps 10 pixels away from the excluded box's edges on purpose: one that
    // touched x = 0 or y = 0 would still meet the thin strip left there.
    EXPECT_FALSE(recorder.clipRegionIntersects({ 10, 10, 80, 30 }));
    EXPECT_TRUE(recorder.clipRegionIntersects({ 10, 60, 10, 10 }));
    // The excluded box is shrunk by the margin: the mirrored clip keeps thin
    // edges, so it stays a little larger than the real one, never smaller.
    EXPECT_EQ(recorder.getClipBounds(), juce::Rectangle<int>(0, 0, 100, 100));
}

TEST(Recorder, StatesAndLayersRestoreTheMirroredState)
{
    auto frame = frameOf(100, 100);
    {
        Recorder recorder(frame);
        const auto font = tembra::test::pinnedFont(20.0f);
        recorder.saveState();
        recorder.clipToRectangle({ 10, 10, 10, 10 });
        // Set before the layer begins, so it belongs to the outer state and must survive the end
        // of the layer, while the scale set inside the layer must not.
        recorder.setFont(font);
        recorder.beginTransparencyLayer(0.5f);
        recorder.addTransform(juce::AffineTransform::scale(3.0f));
        recorder.endTransparencyLayer();
        // Ending the layer drops the factor of 3 although no restoreState was called: a layer
        // saves and restores the mirrored state by itself.
        EXPECT_FLOAT_EQ(recorder.getPhysicalPixelScaleFactor(), 1.0f);
        EXPECT_EQ(recorder.getFont(), font);
        recorder.restoreState();
        recorder.restoreState(); // unpaired: ignored, not replayed
        EXPECT_EQ(recorder.getClipBounds(), juce::Rectangle<int>(0, 0, 100, 100));
    }
    const auto calls = replayedCalls(frame);
    // Two of each: the recorder's own outer pair and the explicit pair. The layer is replayed as
    // begin and end calls and does not count. Had the unpaired restoreState been recorded, there
    // would be three restores against two saves on the real context.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "saveState"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "restoreState"), 2);
}

TEST(Recorder, CoversEveryDrawingCallOfTheContext)
{
    auto frame = frameOf(100, 100);
    {
        Recorder recorder(frame);
        juce::Path p;
        p.addEllipse(0, 0, 10, 10);
        // Cleared to transparent, so as a mask it would hide everything on a real device. The
        // calls after clipToImageAlpha are expected in the list all the same: the recorder does
        // not drop drawing because of a mask's contents.
        juce::Image img(juce::Image::ARGB, 4, 4, true);
        recorder.setOrigin({ 1, 1 });
        recorder.clipToRectangleList(juce::RectangleList<int>({ 0, 0, 50, 50 }));
        recorder.clipToPath(p, {});
        recorder.clipToImageAlpha(img, {});
        recorder.setFill(juce::Colours::red);
        recorder.setOpacity(0.5f);
        recorder.setInterpolationQuality(juce::Graphics::highResamplingQuality);
        recorder.fillAll();
        recorder.fillRect(juce::Rectangle<int>(1, 1, 2, 2), false);
        recorder.fillRect(juce::Rectangle<float>(1, 1, 2, 2));
        recorder.fillRectList(juce::RectangleList<float>({ 1, 1, 2, 2 }));
        recorder.fillPath(p, {});
        recorder.drawImage(img, {});
        recorder.drawLine({ 0, 0, 5, 5 });
        recorder.setFont(tembra::test::pinnedFont(12.0f));
        // The argument is a glyph number, not a character: 'A' merely stands for 65 and need not
        // select the letter A.
        recorder.drawGlyph('A', {});
    }
    // A glyph is replayed from its outline, so a foreign context sees a path.
    EXPECT_EQ(replayedCalls(frame),
              (std::vector<std::string> { "saveState", "setOrigin", "clipToRectangleList", "clipToPath", "clipToImageAlpha",
                                          "setFill", "setOpacity", "setInterpolationQuality", "fillAll", "fillRect",
                                          "fillRectFloat", "fillRectList", "fillPath", "drawImage", "drawLine", "setFont",
                                          "fillPath", "restoreState" }));
}

TEST(Recorder, TheClipShrinksToAPathsBounds)
{
    auto frame = frameOf(100, 100);
    Recorder recorder(frame);
    juce::Path p;
    p.addRectangle(20.0f, 30.0f, 10.0f, 5.0f);
    recorder.clipToPath(p, juce::AffineTransform::translation(5.0f, 0.0f));
    // The path spans x 20..30 and moves by 5 to 25..35, while y stays at 30..35. With the margin
    // rounded outwards that becomes 24..36 and 29..36. Leaving out the transform would give 19..31
    // for x.
    EXPECT_EQ(recorder.getClipBounds(), juce::Rectangle<int>::leftTopRightBottom(24, 29, 36, 36));
}

TEST(Recorder, TemporaryImagesAreNativeForEditorsAndSoftwareInDeferredImages)
{
    auto editorFrame = frameOf(10, 10);
    Recorder editor(editorFrame);
    EXPECT_EQ(editor.preferredTemporaryImageType()->getTypeID(), juce::NativeImageType().getTypeID());

    juce::Image deferred(juce::Image::ARGB, 10, 10, true, DeferredType());
    // The pointer below does not own the recorder; `context` has to stay alive for as long as it
    // is used.
    auto context = deferred.getPixelData()->createLowLevelContext();
    auto* recorder = dynamic_cast<Recorder*>(context.get());
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->preferredTemporaryImageType()->getTypeID(), juce::SoftwareImageType().getTypeID());
}

// ---- Image snapshots ---------------------------------------------------------------------------

TEST(ImageSnapshots, AnUnchangedImageDrawnTwiceIsCopiedOnce)
{
    juce::Image image(juce::Image::ARGB, 8, 8, true, juce::SoftwareImageType());
    image.clear(image.getBounds(), juce::Colours::blue);
    auto frame = frameOf(20, 20);
    {
        Recorder recorder(frame);
        juce::Graphics g(recorder);
        g.drawImageAt(image, 0, 0);
        g.drawImageAt(image, 10, 10);
        // A tiled fill takes its image through the same snapshots as drawImageAt, so the three
        // uses of unchanged pixels share one copy.
        g.setTiledImageFill(image, 0, 0, 1.0f);
        g.fillRect(0, 10, 10, 10);
        EXPECT_EQ(recorder.snapshots().snapshotsTaken(), 1);
    }
    // The same rule on a standalone ImageSnapshots: get returns a callable that yields the image.
    // Comparing pixel data pointers shows that both callables lead to one copy, and that this copy
    // is not the live image.
    ImageSnapshots snapshots;
    const auto a = snapshots.get(image);
    const auto b = snapshots.get(image);
    EXPECT_EQ(a().getPixelData(), b().getPixelData());
    EXPECT_NE(a().getPixelData(), image.getPixelData());
}

TEST(ImageSnapshots, AChangedImageGetsASnapshotOfEachMoment)
{
    juce::Image image(juce::Image::ARGB, 8, 8, true, juce::SoftwareImageType());
    image.clear(image.getBounds(), juce::Colours::blue);
    ImageSnapshots snapshots;
    // None of the callables is invoked until all changes are done. A snapshot that merely pointed
    // at the live image would therefore show green everywhere below.
    const auto before = snapshots.get(image);
    image.setPixelAt(1, 1, juce::Colours::red); // direct pixel write
    const auto afterWrite = snapshots.get(image);
    {
        juce::Graphics g(image); // drawing
        g.fillAll(juce::Colours::green);
    }
    const auto afterDrawing = snapshots.get(image);
    // One copy for each of the three moments: blue, the single red pixel, and green. Both ways of
    // changing an image, a pixel write and a Graphics object, have to be noticed.
    EXPECT_EQ(snapshots.snapshotsTaken(), 3);
    EXPECT_EQ(before().getPixelAt(1, 1), juce::Colours::blue);
    EXPECT_EQ(afterWrite().getPixelAt(1, 1), juce::Colours::red);
    EXPECT_EQ(afterWrite().getPixelAt(2, 2), juce::Colours::blue);
    EXPECT_EQ(afterDrawing().getPixelAt(1, 1), juce::Colours::green);
    // A null image is allowed: the result can still be called and yields an image that is not
    // valid.
    EXPECT_FALSE(snapshots.get(juce::Image())().isValid());
}

// ---- Deferred images ---------------------------------------------------------------------------

TEST(DeferredImage, IsIdentifiedAsQMRF)
{
    EXPECT_EQ(DeferredType().getTypeID(), 0x514D5246);
    juce::Image deferred(juce::Image::ARGB, 4, 4, true, DeferredType());
    EXPECT_NE(dynamic_cast<DeferredPixels*>(deferred.getPixelData()), nullptr);
    // Asking DeferredType for an RGB image succeeds but gives a different kind of pixel data, so
    // code that casts to DeferredPixels needs either an ARGB image or a null check.
    juce::Image rgb(juce::Image::RGB, 4, 4, true, DeferredType());
    EXPECT_EQ(dynamic_cast<DeferredPixels*>(rgb.getPixelData()), nullptr);
}

TEST(DeferredImage, AFullTransparentClearDropsEarlierPasses)
{
    juce::Image deferred(juce::Image::ARGB, 10, 10, true, DeferredType());
    // The reference points into pixel data owned by `deferred`, so it must not outlive the image.
    // The tests below use the same pattern.
    auto& pixels = *dynamic_cast<DeferredPixels*>(deferred.getPixelData());
    {
        juce::Graphics g(deferred);
        g.fillAll(juce::Colours::red);
    }
    const auto firstPass = pixels.recordedFrame().operations.size();
    deferred.clear({ 0, 0, 5, 5 }); // a smaller area keeps the earlier drawing
    EXPECT_GT(pixels.recordedFrame().operations.size(), firstPass);
    deferred.clear(deferred.getBounds()); // the whole image: only this pass remains
    // The clear is itself recorded as a pass of a fill and a rectangle. Because it replaces every
    // pixel, the red pass before it cannot affect the result and is left out.
    EXPECT_EQ(replayedCalls(pixels.recordedFrame()),
              (std::vector<std::string> { "saveState", "setFill", "fillRect", "restoreState" }));
    EXPECT_EQ(deferred.getPixelAt(3, 3), juce::Colour());
}

TEST(DeferredImage, ReadingRendersOnceAndLaterDrawingStartsFromThosePixels)
{
    juce::Image deferred(juce::Image::ARGB, 10, 10, true, DeferredType());
    auto& pixels = *dynamic_cast<DeferredPixels*>(deferred.getPixelData());
    {
        juce::Graphics g(deferred);
        g.fillAll(juce::Colours::red);
    }
    EXPECT_EQ(deferred.getPixelAt(2, 2), juce::Colours::red);
    EXPECT_EQ(deferred.getPixelAt(7, 7), juce::Colours::red);
    {
        juce::Graphics g(deferred);
        g.setColour(juce::Colours::blue);
        g.fillRect(0, 0, 5, 10);
    }
    // Reading turned the first pass into pixels, and these became the base of the frame recorded
    // next. The replayed list therefore holds the blue rectangle alone.
    EXPECT_TRUE(pixels.recordedFrame().base.isValid());
    EXPECT_EQ(replayedCalls(pixels.recordedFrame()),
              (std::vector<std::string> { "saveState", "setFill", "fillRect", "restoreState" }));
    EXPECT_EQ(deferred.getPixelAt(2, 2), juce::Colours::blue);
    // Column 7 lies outside the blue area, which covers columns 0 to 4, so its red can come only
    // from the base.
    EXPECT_EQ(deferred.getPixelAt(7, 7), juce::Colours::red);
}

TEST(DeferredImage, AResolverKeepsItsMomentAndRendersOnce)
{
    juce::Image deferred(juce::Image::ARGB, 6, 6, true, DeferredType());
    auto& pixels = *dynamic_cast<DeferredPixels*>(deferred.getPixelData());
    {
        juce::Graphics g(deferred);
        g.fillAll(juce::Colours::red);
    }
    // Taken between the two passes. It stands for the image as it is now, even if it is called
    // after the green pass has been drawn.
    const auto red = pixels.resolved();
    EXPECT_EQ(red().getPixelData(), red().getPixelData()); // rendered once
    {
        juce::Graphics g(deferred);
        g.fillAll(juce::Colours::green);
    }
    EXPECT_EQ(red().getPixelAt(1, 1), juce::Colours::red);
    // The first pair of parentheses makes a new resolver, the second runs it. A new one is needed
    // to see the later drawing.
    EXPECT_EQ(pixels.resolved()().getPixelAt(1, 1), juce::Colours::green);
}

// Fault mended: a direct pixel write after a resolver was handed out left the
// resolver (and the next recording's snapshot) showing the old pixels.
TEST(DeferredImage, ADirectPixelWriteIsSeenByTheNextSnapshot)
{
    juce::Image deferred(juce::Image::ARGB, 6, 6, true, DeferredType());
    {
        juce::Graphics g(deferred);
        g.fillAll(juce::Colours::red);
    }
    ImageSnapshots snapshots;
    const auto before = snapshots.get(deferred);
    // Calling the resolver before the write makes it produce its pixels early. The write that
    // follows must neither alter them nor leave them to be handed out as the current state.
    EXPECT_EQ(before().getPixelAt(1, 1), juce::Colours::red);
    deferred.setPixelAt(1, 1, juce::Colours::blue);
    const auto after = snapshots.get(deferred);
    EXPECT_EQ(after().getPixelAt(1, 1), juce::Colours::blue);
    EXPECT_EQ(before().getPixelAt(1, 1), juce::Colours::red);
}

TEST(DeferredImage, ACloneIsIndependent)
{
    juce::Image deferred(juce::Image::ARGB, 6, 6, true, DeferredType());
    {
        juce::Graphics g(deferred);
        g.fillAll(juce::Colours::red);
    }
    // Assigning a juce::Image would share the pixel data, so both names would turn green.
    // createCopy has to duplicate the drawing recorded so far, although nothing has been read from
    // the image yet.
    auto copy = deferred.createCopy();
    {
        juce::Graphics g(deferred);
        g.fillAll(juce::Colours::green);
    }
    EXPECT_EQ(copy.getPixelAt(1, 1), juce::Colours::red);
    EXPECT_EQ(deferred.getPixelAt(1, 1), juce::Colours::green);
}

} // namespace
