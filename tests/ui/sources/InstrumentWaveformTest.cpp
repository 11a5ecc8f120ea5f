// The sample outline of an oscillator's instrument: where START puts its
// marker, which region shows with no note, how a playing note scrolls it,
// and outlines built from regions that do not fit their sample.
#include "ui/sources/InstrumentWaveform.h"

#include <gtest/gtest.h>

#include <cmath>

using tembra::InstrumentPlaybackPosition;
using tembra::SamplePlaybackData;
using tembra::SampleRegion;
using tembra::WavetableBank;
using tembra::ui::InstrumentWaveform;

namespace
{
// Each colour fills its own channel over opaque black, so a pixel's red, green or blue value tells
// outline, shade and marker apart in the checks below.
const juce::Colour background { 0xff000000 }, wave { 0xffff0000 }, shade { 0xff00ff00 }, marker { 0xff0000ff };

// Covers the frames from first up to, not including, end: zone(0, 1000) spans a whole 1000-frame
// sample. Velocity limits and loop points keep SampleRegion's defaults, so a test that needs them
// sets them afterwards.
SampleRegion zone(int first, int end, int lowKey = 0, int highKey = 127, int root = 60)
{
    SampleRegion r;
    r.first = first;
    r.end = end;
    r.lowKey = lowKey;
    r.highKey = highKey;
    r.root = root;
    return r;
}

// A decaying tone: loud at the start, silent by the end.
SamplePlaybackData decaying(int frames, int amplitudeSteps = 1)
{
    SamplePlaybackData d;
    d.sampleMode = 4;
    d.left.resize((size_t) frames);
    // The float factor comes first, so i / frames is not an integer division. The envelope falls
    // from 0.1 to about 0.00025 per amplitude step, since exp(-6) is roughly 0.0025.
    for (int i = 0; i < frames; ++i)
        d.left[(size_t) i] = static_cast<float>(amplitudeSteps) * 0.1f * std::exp(-6.0f * i / frames)
                           * std::sin(0.3f * static_cast<float>(i));
    d.right = d.left;
    return d;
}

// Every call paints a new black image, but the drawing object belongs to the caller. A test can
// therefore draw twice with one object and ask it for shownRegion() after the picture is made.
juce::Image drawn(InstrumentWaveform& drawing, const std::shared_ptr<const WavetableBank>& bank,
                  InstrumentPlaybackPosition position, float start, int width = 400, int height = 100)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(background);
    drawing.draw(g, { 0, 0, width, height }, bank, position, start, wave, shade, marker);
    return image;
}

// Any difference from the background counts, even the faint edge of an antialiased line.
bool lit(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getPixelARGB().getNativeARGB() != background.getARGB(); }

// The column of the start marker on the top row (the outline never reaches it).
int markerColumn(const juce::Image& image)
{
    // The marker colour is 35% of the way from wave to marker, about red 166 and blue 89 with no
    // green. The tolerance of 4 absorbs rounding in the blend.
    const auto expected = wave.interpolatedWith(marker, 0.35f);
    for (int x = 0; x < image.getWidth(); ++x)
        if (const auto c = image.getPixelAt(x, 1); std::abs(c.getRed() - expected.getRed()) < 4
                                                   && std::abs(c.getBlue() - expected.getBlue()) < 4 && c.getGreen() < 4)
            return x;
    // Column 0 is a real answer, the marker's place at START 0, so a missing marker needs a value
    // outside the image.
    return -1;
}

// The rightmost lit column on the centre row.
int lastLitColumn(const juce::Image& image)
{
    // Scanning from the right lets the first hit end the search. The band of 21 rows around the
    // middle of the 100-pixel image catches a quiet tail that misses row 50 itself.
    for (int x = image.getWidth() - 1; x >= 0; --x)
        for (int y = 40; y <= 60; ++y)
            if (lit(image, x, y))
                return x;
    return -1;
}
} // namespace

TEST(InstrumentWaveform, FullStartMarksTheLoopEndNotTheSampleEnd)
{
    auto d = decaying(1000);
    auto looped = zone(0, 1000);
    // The loop ends at half of the sample, so a marker placed by the sample end and one placed by
    // the loop end land far apart.
    looped.loopStart = 100;
    looped.loopEnd = 500;
    d.regions = { looped };
    d.left.assign(1000, 0.0f); // silent: only shade and marker draw on the top row
    d.right = d.left;
    const auto bank = WavetableBank::fromSample(d, "looped");
    ASSERT_NE(bank, nullptr);

    InstrumentWaveform drawing;
    const auto full = drawn(drawing, bank, {}, 1.0f);
    // The time axis is logarithmic. The last looped frame is 499 of 999, so log1p(15 * 0.4995) /
    // log(16) is about 0.772 and the marker belongs at column 309 of 400; a linear axis would put
    // it near 200.
    const int expected = juce::roundToInt(400.0 * std::log1p(15.0 * 499.0 / 999.0) / std::log(16.0));
    EXPECT_NEAR(markerColumn(full), expected, 1);
    EXPECT_LT(markerColumn(full), 399) << "START 100% must not reach the sample end";
    // The skipped part is shaded, the rest is not.
    EXPECT_GT(full.getPixelAt(expected / 2, 1).getGreen(), 100);
    // With silent audio, a lit pixel to the right of the marker on this row could come only from
    // shade that runs too far.
    EXPECT_FALSE(lit(full, expected + 20, 1));

    const auto none = drawn(drawing, bank, {}, 0.0f);
    EXPECT_EQ(markerColumn(none), 0);
}

TEST(InstrumentWaveform, WithoutANoteTheRegionNearestMiddleCAtVelocity80Shows)
{
    struct Case
    {
        const char* what;
        std::vector<SampleRegion> regions;
        // Index into regions, not a key or a zone number counted from 1.
        int expected;
    };
    // Both layers cover keys 55 to 65, so the key cannot decide between them. The velocity split
    // at 40/41 leaves 80 in the second one.
    auto soft = zone(0, 100, 55, 65);
    soft.lowVelocity = 1;
    soft.highVelocity = 40;
    auto loud = zone(100, 200, 55, 65);
    loud.lowVelocity = 41;
    loud.highVelocity = 127;
    // In the second case key 60 is 20 keys above 20..40, 2 below 62..70 and 20 below 80..100, so
    // index 1 wins. In the fourth the roots are 12 and 1 away from 60. The last case catches a
    // choice that lets a later equal region replace the first.
    const Case cases[] = {
        { "key 60 inside the second zone", { zone(0, 100, 20, 40), zone(100, 200, 48, 72), zone(200, 300, 80, 100) }, 1 },
        { "nearest key range wins", { zone(0, 100, 20, 40), zone(100, 200, 62, 70), zone(200, 300, 80, 100) }, 1 },
        { "velocity 80 picks the loud layer", { soft, loud }, 1 },
        { "root nearest 60 breaks a key tie", { zone(0, 100, 0, 127, 72), zone(100, 200, 0, 127, 59) }, 1 },
        { "a full tie keeps the first", { zone(0, 100), zone(100, 200) }, 0 },
    };
    for (const auto& c : cases)
    {
        auto d = decaying(300);
        d.regions = c.regions;
        const auto bank = WavetableBank::fromSample(d, "zones");
        ASSERT_NE(bank, nullptr) << c.what;
        // A new drawing for each case keeps the region shown by the previous one from affecting
        // the result.
        InstrumentWaveform drawing;
        (void) drawn(drawing, bank, {}, 0.0f);
        EXPECT_EQ(drawing.shownRegion(), c.expected) << c.what;
    }

    // The static chooser is asked directly here, so no bank has to be built from a sample without
    // regions.
    auto d = decaying(300);
    d.regions = {};
    EXPECT_EQ(InstrumentWaveform::defaultRegion(d), -1);
}

TEST(InstrumentWaveform, APlayingNoteShowsItsRegionAndSlidesItLeft)
{
    auto d = decaying(4000);
    // Both regions cover all keys and have 2000 frames. Root 60 against root 40 makes region 0 the
    // idle choice, so seeing region 1 later must be due to the note.
    d.regions = { zone(0, 2000, 0, 127), zone(2000, 4000, 0, 127, 40) };
    const auto bank = WavetableBank::fromSample(d, "played");
    InstrumentWaveform drawing;

    const auto idle = drawn(drawing, bank, {}, 0.0f);
    EXPECT_EQ(drawing.shownRegion(), 0);
    const int idleEnd = lastLitColumn(idle);
    EXPECT_GE(idleEnd, 395);

    (void) drawn(drawing, bank, { 1, 0.0f }, 0.0f);
    EXPECT_EQ(drawing.shownRegion(), 1);

    // One past the last column, so the first position already has to pull the outline away from
    // the right edge or stay within it.
    int previous = 400;
    for (const float position : { 0.25f, 0.5f, 1.0f })
    {
        const int end = lastLitColumn(drawn(drawing, bank, { 1, position }, 0.0f));
        EXPECT_LT(end, previous) << position;
        // After the last pass this holds the end for position 1.0: 400 columns less 80% of 400
        // leaves 80.
        previous = end;
    }
    // At the region's end the outline moved by 80% of the width.
    EXPECT_NEAR(previous, 80, 2);

    // An index outside the regions counts as not playing: the marker is back.
    const auto outside = drawn(drawing, bank, { 7, 0.5f }, 0.0f);
    // Index 7 does not exist among the two regions. START is 0, so the returning marker stands in
    // the first column.
    EXPECT_EQ(markerColumn(outside), 0);
}

TEST(InstrumentWaveform, RegionsThatDoNotFitTheirSampleAreClampedAndAMissingRightChannelSkipped)
{
    // Five amplitude steps bring the early peaks towards 0.5, giving the outline a clear height to
    // compare.
    auto fitting = decaying(1000, 5);
    fitting.regions = { zone(0, 1000) };
    fitting.right.clear();
    InstrumentWaveform reference;
    // Building the path without drawing allows the outlines to be compared as geometry, free of
    // pixel rounding.
    reference.buildPath(fitting, 0);
    ASSERT_FALSE(reference.getOutline().isEmpty());

    struct Case
    {
        const char* what;
        SampleRegion region;
        size_t rightFrames;
    };
    const Case cases[] = {
        { "end past the arrays", zone(0, 1000000), 0 },
        { "first before the arrays", zone(-500, 1000), 0 },
        { "right channel shorter than the region", zone(0, 1000), 10 },
    };
    for (const auto& c : cases)
    {
        auto d = fitting;
        d.regions = { c.region };
        // Zero frames leaves the right channel empty as in the reference; ten silent frames make
        // it end long before the region's 1000.
        d.right.assign(c.rightFrames, 0.0f);
        InstrumentWaveform drawing;
        drawing.buildPath(d, 0);
        EXPECT_EQ(drawing.getOutline().getBounds(), reference.getOutline().getBounds()) << c.what;
    }

    // Regions of no length, or wholly outside the sample, draw nothing.
    for (const auto& empty : { zone(500, 500), zone(800, 200), zone(2000, 3000) })
    {
        // The three regions are empty in different ways: start equals end, end lies before start,
        // and start lies beyond the 1000 frames.
        auto d = fitting;
        d.regions = { empty };
        InstrumentWaveform drawing;
        drawing.buildPath(d, 0);
        EXPECT_TRUE(drawing.getOutline().isEmpty());
    }
}

TEST(InstrumentWaveform, ASilentRegionDrawsAFlatLineAtHalfHeight)
{
    SamplePlaybackData d;
    d.left.assign(500, 0.0f);
    d.right = d.left;
    d.regions = { zone(0, 500) };
    InstrumentWaveform drawing;
    drawing.buildPath(d, 0);
    const auto bounds = drawing.getOutline().getBounds();
    // The outline is measured in fractions of the picture: silence lies at 0.5, has no height and
    // still spans the full width of 1.
    EXPECT_FLOAT_EQ(bounds.getY(), 0.5f);
    EXPECT_FLOAT_EQ(bounds.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ(bounds.getWidth(), 1.0f);
}
