// The header's output meter: ballistics and readout texts by table, the
// overload lamp gestures, the level bar at known pixels and a reviewed golden
// picture of the meter drawn with pinned fonts.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/StereoOutputMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lf = tembra::test::lookandfeel;
using tembra::ui::peakReadout;
using tembra::ui::StereoMeterBallistics;

namespace
{
// Linear sample peaks and a time in seconds go into StereoMeterBallistics, which turns them into a
// falling level, a held peak and a latched clip flag per channel, and peakReadout turns the held
// peak into text. The component tests feed the same values through refresh and look at the lamps,
// tooltip, repaint requests and pixels. Time is passed in by the caller, so the tests step it by
// hand and need no real clock. It has to run forward within one meter, since the falls depend on
// the time between two calls.
const juce::String minusInfinity(juce::CharPointer_UTF8("\xe2\x88\x92\xe2\x88\x9e"));
const float minus6dB = std::pow(10.0f, -6.0f / 20.0f);
} // namespace

TEST(StereoMeterBallistics, APeakOfTwoHoldsSixDecibelsAndLatchesTheLeftLamp)
{
    StereoMeterBallistics b;
    // 20 * log10(2) is 6.0206 dB, above full scale, so the left lamp latches while the silent
    // right channel stays dark.
    b.advance({ 2.0f, 0.0f }, 0.0);
    EXPECT_NEAR(b.level[0], 6.0206f, 1.0e-3f);
    EXPECT_NEAR(b.held[0], 6.0206f, 1.0e-3f);
    EXPECT_EQ(peakReadout(b, 0, false), "6.0");
    EXPECT_EQ(peakReadout(b, 0, true), "6.0 dBFS");
    EXPECT_TRUE(b.clip[0]);
    EXPECT_FALSE(b.clip[1]);
    // Almost ten seconds of silence bring both level and held peak down to the floor, yet the lamp
    // must survive.
    for (double t = 0.1; t < 10.0; t += 0.1)
        b.advance({ 0.0f, 0.0f }, t);
    EXPECT_TRUE(b.clip[0]) << "the lamp is cleared only by its owner";
}

TEST(StereoMeterBallistics, LevelFallsTwentyFourAndTheHeldPeakTwelveDecibelsPerSecondAfterOneSecond)
{
    StereoMeterBallistics b;
    b.advance({ minus6dB, minus6dB }, 0.0);
    struct Row
    {
        double time;
        float level, held;
    };
    // From -6 dB the level loses 12 dB in half a second, and at 3 s the computed -78 stops at the
    // -60 floor. The held peak waits until 1 s: at 5 s it has fallen for 4 s, so -6 - 48 = -54.
    const Row rows[] = {
        { 0.5, -18.0f, -6.0f }, { 1.0, -30.0f, -6.0f }, { 1.5, -42.0f, -12.0f }, { 2.0, -54.0f, -18.0f },
        { 3.0, -60.0f, -30.0f }, { 5.0, -60.0f, -54.0f }, { 6.0, -60.0f, -60.0f }, { 8.0, -60.0f, -60.0f },
    };
    // Time carries over from row to row, so the rows must stay in ascending order.
    double t = 0.0;
    for (const auto& row : rows)
    {
        // The small margin absorbs the rounding of repeated 0.05 additions, which could otherwise
        // add one step too many and shift the level by 1.2 dB.
        while (t < row.time - 1.0e-9)
        {
            t += 0.05;
            b.advance({ 0.0f, 0.0f }, t);
        }
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR(b.level[ch], row.level, 0.01f) << "t " << row.time;
            EXPECT_NEAR(b.held[ch], row.held, 0.01f) << "t " << row.time;
        }
    }
    EXPECT_EQ(peakReadout(b, 0, false), minusInfinity);
}

TEST(StereoMeterBallistics, ReadoutsJustBelowAndAtTheFloor)
{
    // A null text stands for the minus infinity readout. A peak of 0.0005 is about -66 dB, under
    // the floor, and 0.001 is exactly -60 dB. Both readouts last through the one-second hold and
    // are gone at 1.1 s.
    struct Row
    {
        float peak;
        double time;
        const char* text;
    };
    // The peak arrives at time 0, silence follows every 0.1 s.
    const Row rows[] = {
        { 0.0005f, 0.0, "< -60" }, { 0.0005f, 1.0, "< -60" }, { 0.0005f, 1.1, nullptr },
        { 0.001f, 0.0, "-60.0" },  { 0.001f, 1.0, "-60.0" },  { 0.001f, 1.1, nullptr },
    };
    for (const auto& row : rows)
    {
        StereoMeterBallistics b;
        b.advance({ row.peak, 0.0f }, 0.0);
        // Each time is computed from the step number, so errors do not add up, and the margin
        // keeps the last step at the row's time included. A row at time 0 runs no silent step.
        for (int step = 1; step * 0.1 <= row.time + 1.0e-9; ++step)
            b.advance({ 0.0f, 0.0f }, step * 0.1);
        EXPECT_EQ(peakReadout(b, 0, false), row.text != nullptr ? juce::String(row.text) : minusInfinity)
            << row.peak << " at " << row.time;
        EXPECT_FALSE(b.clip[0]);
    }
    EXPECT_EQ(peakReadout(StereoMeterBallistics {}, 1, true), minusInfinity + " dBFS");
}

TEST(StereoMeterBallistics, NonFiniteAndNegativePeaksAreSilence)
{
    // Positive infinity counts as silence too, so it must not light the lamp although it compares
    // greater than full scale.
    for (float peak : { std::numeric_limits<float>::quiet_NaN(), -1.0f, -4.0f, std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() })
    {
        StereoMeterBallistics b;
        b.advance({ peak, peak }, 0.5);
        EXPECT_EQ(b.level[0], -60.0f) << peak;
        EXPECT_EQ(b.held[1], -60.0f) << peak;
        EXPECT_FALSE(b.clip[0] || b.clip[1]) << peak;
        EXPECT_EQ(peakReadout(b, 0, false), minusInfinity) << peak;
    }
}

TEST(StereoMeterBallistics, TheFirstAdvanceAppliesNoFall)
{
    StereoMeterBallistics b;
    // The level is set directly, without an earlier advance. If the first call measured its time
    // from zero, 100 s of fall would send both channels to the floor. The second call has a real
    // interval: 0.25 s at 24 dB per second is 6 dB.
    b.level = { 0.0f, -12.0f };
    b.advance({ 0.0f, 0.0f }, 100.0);
    EXPECT_EQ(b.level[0], 0.0f);
    EXPECT_EQ(b.level[1], -12.0f);
    b.advance({ 0.0f, 0.0f }, 100.25);
    EXPECT_NEAR(b.level[0], -6.0f, 1.0e-4f);
}

TEST(StereoOutputMeter, AClickReturnOrSpaceClearsTheLampsOtherKeysAreLeft)
{
    Tembra3StereoOutputMeter meter;
    EXPECT_EQ(meter.getComponentID(), "chrome.outputMeter");
    EXPECT_TRUE(meter.getWantsKeyboardFocus());

    // Both channels exceed full scale, so both lamps are lit before the click. The tooltip shows
    // 1.5 as 20 * log10(1.5) = 3.5 dBFS.
    meter.refresh({ 2.0f, 1.5f }, 0.0);
    EXPECT_TRUE(meter.getTooltip().startsWith(
        "Output sample peaks (dBFS), after Master and wavetable audition.\nL: 6.0 dBFS   R: 3.5 dBFS\nPeak hold"));
    meter.setSize(200, 46);
    const juce::Point<float> at(20.0f, 20.0f);
    meter.mouseDown(tembra::test::mouseEvent(meter, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), at));
    EXPECT_FALSE(meter.getBallistics().clip[0] || meter.getBallistics().clip[1]);

    for (auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
    {
        // The lamps are latched again for each key, otherwise the second key would pass with
        // nothing to clear. The letter key must return false, leaving the press to other handlers,
        // and keep the lamp lit.
        meter.refresh({ 2.0f, 2.0f }, 0.1);
        EXPECT_FALSE(meter.keyPressed(juce::KeyPress('a')));
        EXPECT_TRUE(meter.getBallistics().clip[0]);
        EXPECT_TRUE(meter.keyPressed(juce::KeyPress(key)));
        EXPECT_FALSE(meter.getBallistics().clip[0] || meter.getBallistics().clip[1]);
    }
}

namespace
{
// Counts the repaints a component asks for (each invalidates its cached image).
struct RepaintCounter : juce::CachedComponentImage
{
    // The count lives in the test because the component takes ownership of the image.
    int* count;
    explicit RepaintCounter(int& c) : count(&c) {}
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { ++*count; return true; }
    bool invalidate(const juce::Rectangle<int>&) override { ++*count; return true; }
    void releaseResources() override {}
};
} // namespace

// The meter is in the header of every page: a silent output must not repaint
// it (and everything under it) on every tick.
TEST(StereoOutputMeter, RepaintsOnlyWhenWhatItDrawsMoves)
{
    Tembra3StereoOutputMeter meter;
    meter.setSize(200, 46);
    int repaints = 0;
    // JUCE drops repaint requests from an invisible or empty component, so without the size and
    // visibility the count would stay at zero.
    meter.setVisible(true);
    meter.setCachedComponentImage(new RepaintCounter(repaints));
    // Requests caused by the setup itself are discarded here.
    repaints = 0;

    meter.refresh({ 0.0f, 0.0f }, 0.0);
    EXPECT_EQ(repaints, 1) << "the first tick draws";
    for (int i = 1; i <= 120; ++i)
        meter.refresh({ 0.0f, 0.0f }, i / 60.0);
    EXPECT_EQ(repaints, 1) << "silence draws the same bars";

    meter.refresh({ minus6dB, 0.0f }, 2.1);
    EXPECT_EQ(repaints, 2) << "a peak shows on its tick";
    meter.refresh({ 0.0f, 0.0f }, 2.2);
    EXPECT_EQ(repaints, 3) << "the bar falls";
    // The peak came at 2.1 s, so its held value reaches the floor after one second of hold and 54
    // / 12 = 4.5 s of fall, at about 7.6 s. These ten seconds cover that.
    for (int i = 0; i < 600; ++i)
        meter.refresh({ 0.0f, 0.0f }, 2.2 + i / 60.0);
    const int settled = repaints;
    EXPECT_LE(meter.getBallistics().held[0], tembra::ui::meterFloorDb) << "the held peak fell back";
    for (int i = 0; i < 60; ++i)
        meter.refresh({ 0.0f, 0.0f }, 20.0 + i / 60.0);
    EXPECT_EQ(repaints, settled) << "back at rest";

    // A peak just under the floor shows "< -60" for a second, then the readout returns.
    meter.refresh({ 0.0005f, 0.0f }, 30.0);
    // The count is taken after the peak's own tick. The bar does not move for a peak under the
    // floor, so the one further repaint comes from the text when the hold ends within these 1.5 s.
    const int under = repaints;
    for (int i = 1; i <= 90; ++i)
        meter.refresh({ 0.0f, 0.0f }, 30.0 + i / 60.0);
    EXPECT_EQ(repaints, under + 1) << "the readout leaves \"< -60\" once";
}

TEST(MeterLevel, FillsUpToTheLevelWithTheGradientOrInSegments)
{
    Tembra3LookAndFeel lnf;
    auto palette = lnf.getPalette();
    // The image starts transparent, so zero alpha means the painter did not touch that pixel. The
    // palette is captured by reference, so switching segmentedMeters later affects the following
    // draws.
    const auto draw = [&](float db, float height) {
        juce::Image image(juce::Image::ARGB, 66, 12, true);
        juce::Graphics g(image);
        tembra::ui::paintMeterLevel(g, { 0.0f, 0.0f, 66.0f, height }, db, palette);
        return image;
    };
    palette.segmentedMeters = false;
    const auto zero = draw(0.0f, 6.0f);
    lf::expectNear(zero.getPixelAt(0, 2), palette.meterLow, 6);
    lf::expectNear(zero.getPixelAt(59, 2), palette.meterHot, 8);
    EXPECT_EQ(zero.getPixelAt(61, 2).getAlpha(), 0) << "0 dBFS fills 60 of 66 pixels";
    EXPECT_EQ(draw(-80.0f, 6.0f).getPixelAt(0, 2).getAlpha(), 0);
    // Levels above the scale are clamped: 12 dB fills the bar up to its last pixel, 65.
    lf::expectNear(draw(12.0f, 6.0f).getPixelAt(65, 2), palette.meterClip, 8);

    palette.segmentedMeters = true;
    const auto small = draw(0.0f, 6.0f); // pitch 4: three pixels lit, one gap
    EXPECT_EQ(small.getPixelAt(2, 2).getAlpha(), 255);
    EXPECT_EQ(small.getPixelAt(3, 2).getAlpha(), 0);
    EXPECT_EQ(small.getPixelAt(4, 2).getAlpha(), 255);
    // The taller bar widens the segments to nine lit pixels and one gap, so pixel 9 is dark and 8
    // and 10 are lit.
    const auto tall = draw(0.0f, 12.0f); // pitch 10
    EXPECT_EQ(tall.getPixelAt(8, 5).getAlpha(), 255);
    EXPECT_EQ(tall.getPixelAt(9, 5).getAlpha(), 0);
    EXPECT_EQ(tall.getPixelAt(10, 5).getAlpha(), 255);
}

TEST(StereoOutputMeter, BlankUnderAnotherLookAndFeel)
{
    Tembra3StereoOutputMeter meter;
    meter.setSize(200, 46);
    // Loud peaks are used so that a blank picture cannot be explained by silence.
    meter.refresh({ 2.0f, 0.5f }, 0.0);
    const auto image = lf::snapshot(meter);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0);
}

TEST(StereoOutputMeter, TheMeterMatchesItsReviewedPicture)
{
    lf::PinnedFontScope fonts;
    // Other fonts would change the text pixels, so the test stops here instead of comparing a
    // picture that cannot match.
    ASSERT_TRUE(fonts.loaded()) << "fonts-noto-core (scripts/common.sh) provides the pinned fonts";
    Tembra3LookAndFeel lnf;
    lnf.setSkin(Tembra3SkinId::spectral);
    Tembra3StereoOutputMeter over, quiet;
    juce::Component board;
    // The meters have no look and feel of their own and find this one through their parent.
    board.setLookAndFeel(&lnf);
    board.setBounds(0, 0, 200, 100);
    board.addAndMakeVisible(over);
    board.addAndMakeVisible(quiet);
    over.setBounds(0, 2, 200, 46);
    quiet.setBounds(0, 52, 200, 46);
    over.refresh({ 2.0f, 0.25f }, 0.0);
    quiet.refresh({ 0.5f, 0.05f }, 0.0);
    // Half a second of silence separates bar and held peak: the left bar falls from -6 to -18 dB
    // while its peak still holds at -6.
    quiet.refresh({ 0.0f, 0.0f }, 0.5);
    const auto image = lf::paintOver(board, lnf.getPalette().background);
    board.setLookAndFeel(nullptr);
    lf::expectMatchesGolden(image, "stereo_output_meter");
}
