// Knobs and sliders of the look-and-feel drawn headlessly on bare sliders:
// colours at known pixels (value, range and live arcs, pointers across all
// skins, tracks and markers), the slider layout and text box, and a reviewed
// golden picture of the ten knob styles and the linear sliders.
#include "tests/ui/LookAndFeelTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tembra::test::lookandfeel;

namespace
{
// The sweep is 5 radians and symmetric about straight up, so proportion 0.5 lands on angle 0. Many
// probes below rely on this.
constexpr float startAngle = -2.5f;
constexpr float endAngle = 2.5f;
constexpr int knobSize = 120; // d = 116, r = 58, centre (60, 60)
// Half of 120 less a 2 px margin on each side. This value, knobSize and the 60.0f centre in at()
// must change together, or the probes miss the arcs.
constexpr float radius = 58.0f;

// A knob drawn straight through the look-and-feel over an opaque background.
juce::Image drawKnob(Tembra3LookAndFeel& lnf, juce::Slider& slider, int size = knobSize, juce::Colour background = juce::Colours::black)
{
    // The image is kept at least 1 x 1 so that a zero or negative size still gives a valid image,
    // while the look-and-feel gets the size as passed.
    juce::Image image(juce::Image::ARGB, std::max(size, 1), std::max(size, 1), true);
    juce::Graphics g(image);
    g.fillAll(background);
    // The drawing takes a proportion of travel, not a value: on a range of -1 to 1 a value of 0.8
    // becomes 0.9.
    const auto proportion = static_cast<float>(slider.valueToProportionOfLength(slider.getValue()));
    lnf.drawRotarySlider(g, 0, 0, size, size, proportion, startAngle, endAngle, slider);
    return image;
}

// The pixel under a point at this radius and angle (0 up, clockwise).
juce::Colour at(const juce::Image& image, float r, float angle)
{
    // Sine gives x and negated cosine gives y because angle 0 points up and y grows downwards. For
    // example, r = 57.1 at angle 1.0 gives about (108.0, 29.1), so pixel (108, 29) is read.
    const float x = 60.0f + r * std::sin(angle);
    const float y = 60.0f - r * std::cos(angle);
    return image.getPixelAt(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

float valueAngle(float proportion)
{
    return startAngle + proportion * (endAngle - startAngle);
}

// The value arc and its track are probed at 57.1 px from the centre.
constexpr float arcRadius = radius - 0.9f;
// The modulation range and live arcs are probed at 53.3 px, 3.8 px inside the value arc, so that
// one probe does not pick up the other ring.
constexpr float innerRadius = radius - 4.7f;

// Each test gets a fresh slider and look-and-feel, so properties and skins set in one test do not
// reach the next. The slider is never attached to the look-and-feel; it only supplies state to the
// direct drawing calls.
struct KnobFixture : ::testing::Test
{
    KnobFixture()
    {
        slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setRange(0.0, 1.0);
    }
    Tembra3LookAndFeel lnf;
    juce::Slider slider;
};
} // namespace

// The fade depends on arc length, radius times the size of the sweep, and not on the angle alone.
// The checked points fit a straight ramp from 0.5 px to 2 px: (1.25 - 0.5) / 1.5 = 0.5. A negative
// radius gives 0 even with a long sweep.
TEST(LookAndFeelSliders, ArcsFadeInOverTheirFirstTwoPixels)
{
    EXPECT_FLOAT_EQ(Tembra3LookAndFeel::arcFade(10.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Tembra3LookAndFeel::arcFade(10.0f, 0.05f), 0.0f);  // half a pixel
    EXPECT_FLOAT_EQ(Tembra3LookAndFeel::arcFade(10.0f, -0.125f), 0.5f); // 1.25 px, either direction
    EXPECT_FLOAT_EQ(Tembra3LookAndFeel::arcFade(10.0f, 0.2f), 1.0f);   // two pixels
    EXPECT_FLOAT_EQ(Tembra3LookAndFeel::arcFade(-3.0f, 1.0f), 0.0f);
}

TEST_F(KnobFixture, AKnobNarrowerThanEightPixelsDrawsNothing)
{
    // The width is below the limit while the height is well above it, so this shows that the
    // smaller side decides. The image stays transparent so that a single drawn pixel would show up
    // as alpha.
    juce::Image image(juce::Image::ARGB, 7, 30, true);
    {
        // The inner scope ends the graphics context before the pixels are read.
        juce::Graphics g(image);
        lnf.drawRotarySlider(g, 0, 0, 7, 30, 0.5f, startAngle, endAngle, slider);
    }
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0);
    // Eight pixels is the smallest size that draws. drawKnob fills with black first, so a centre
    // pixel of another colour must come from the knob.
    const auto wide = drawKnob(lnf, slider, 8);
    EXPECT_NE(wide.getPixelAt(4, 4), juce::Colours::black);
}

TEST_F(KnobFixture, ABipolarKnobMeasuresItsValueArcFromZero)
{
    lnf.setSkin(Tembra3SkinId::graphite); // plain cap, bright accent on a grey track
    const auto accent = lnf.getPalette().accent;
    // Zero now sits at half travel, angle 0, so the probes at 1.0 and -1.0 lie on the positive and
    // negative sides of it.
    slider.setRange(-1.0, 1.0);

    slider.setValue(0.0);
    auto image = drawKnob(lnf, slider);
    EXPECT_GT(colourDistance(at(image, arcRadius, 1.0f), accent), 100);
    EXPECT_GT(colourDistance(at(image, arcRadius, -1.0f), accent), 100);

    // The arc runs from angle 0 to valueAngle(0.9) = 2.0, which covers the probe at 1.0 and leaves
    // the one at -1.0 on bare track.
    slider.setValue(0.8); // 0.9 of the travel
    image = drawKnob(lnf, slider);
    expectNear(at(image, arcRadius, 1.0f), accent, 30);
    EXPECT_GT(colourDistance(at(image, arcRadius, -1.0f), accent), 100);

    slider.setValue(-0.8);
    image = drawKnob(lnf, slider);
    expectNear(at(image, arcRadius, -1.0f), accent, 30);
    EXPECT_GT(colourDistance(at(image, arcRadius, 1.0f), accent), 100);

    // A unipolar knob measures from the start.
    slider.setRange(0.0, 1.0);
    // This is again half travel, where the bipolar knob showed no arc. With the range starting at
    // 0 the arc runs from -2.5 to 0 and covers the probe at -1.0.
    slider.setValue(0.5);
    image = drawKnob(lnf, slider);
    expectNear(at(image, arcRadius, -1.0f), accent, 30);
}

TEST_F(KnobFixture, ABipolarArcFadesInJustOffZero)
{
    lnf.setSkin(Tembra3SkinId::graphite);
    slider.setRange(-1.0, 1.0);
    slider.setValue(0.0);
    const auto zero = drawKnob(lnf, slider);
    // About 1.25 pixels of arc: drawn at about half weight, weaker than a long arc.
    const double tiny = 1.25 / arcRadius / (endAngle - startAngle) * 2.0;
    // 1.25 px at radius 57.1 is about 0.0219 rad, or 0.0044 of the travel. The range is 2 wide, so
    // the value is about 0.0088. The range has no step, so the slider does not snap this to zero.
    slider.setValue(tiny);
    const auto faint = drawKnob(lnf, slider);
    slider.setValue(0.4);
    const auto full = drawKnob(lnf, slider);
    // Angle 0.01 lies inside even the tiny arc, which ends near 0.022, so the same pixel can be
    // compared in all three pictures.
    const auto probe = [](const juce::Image& image) { return at(image, arcRadius, 0.01f).getBrightness(); };
    // The margins of 0.03 require the faint arc to be clearly between no arc and a full one, so
    // neither a sudden jump to full weight nor a missing arc passes.
    EXPECT_GT(probe(faint), probe(zero) + 0.03f);
    EXPECT_LT(probe(faint), probe(full) - 0.03f);
}

TEST_F(KnobFixture, DisabledKnobsKeepTheirArcsOnlyAsReadOnlyTargets)
{
    lnf.setSkin(Tembra3SkinId::graphite);
    const auto& p = lnf.getPalette();
    slider.setValue(0.7);
    slider.getProperties().set("tembraModRangeMin", 0.1);
    slider.getProperties().set("tembraModRangeMax", 0.3);
    // The middle of the range 0.1 to 0.3, at angle -1.5, is well away from both ends of the range
    // arc.
    const float inRange = valueAngle(0.2f);

    const auto enabled = drawKnob(lnf, slider);
    slider.setEnabled(false);
    const auto dimmed = drawKnob(lnf, slider);
    slider.getProperties().set("allowReadOnlyModTarget", true);
    const auto readOnly = drawKnob(lnf, slider);

    // With the flag, a disabled knob must look like the enabled one at three places: the value arc
    // at 0.5, the range arc at 0.2, and the bare track at 0.9, beyond the value of 0.7.
    for (const auto* image : { &enabled, &readOnly })
    {
        expectNear(at(*image, arcRadius, valueAngle(0.5f)), p.accent, 30);
        expectNear(at(*image, innerRadius, inRange), p.roleAccent1, 30);
        EXPECT_EQ(at(*image, arcRadius, valueAngle(0.9f)), at(enabled, arcRadius, valueAngle(0.9f)));
    }
    // Without the flag: no value or range arcs and a fainter track and pointer.
    EXPECT_GT(colourDistance(at(dimmed, arcRadius, valueAngle(0.5f)), p.accent), 100);
    EXPECT_GT(colourDistance(at(dimmed, innerRadius, inRange), p.roleAccent1), 60);
    EXPECT_LT(at(dimmed, arcRadius, valueAngle(0.9f)).getBrightness(), at(enabled, arcRadius, valueAngle(0.9f)).getBrightness());
    // The pointer follows the value, so it is probed at 0.7 of the travel, about 32 px from the
    // centre and clear of both arcs.
    const float pointer = valueAngle(0.7f);
    EXPECT_LT(at(dimmed, 0.55f * radius, pointer).getBrightness(), 0.45f);
    EXPECT_GT(at(enabled, 0.55f * radius, pointer).getBrightness(), 0.8f);
}

TEST_F(KnobFixture, TheEffectivePositionWinsOverTheModulationLivePosition)
{
    lnf.setSkin(Tembra3SkinId::green);
    const auto modulation = lnf.getPalette().roleAccent1;
    // The live arc runs from the value to the live position. With 0.5 and 0.1 it spans angles 0 to
    // -2.0, and the probe at 0.3 sits in its middle.
    slider.setValue(0.5);
    slider.getProperties().set("tembraModLivePosition", 0.1);
    auto image = drawKnob(lnf, slider);
    expectNear(at(image, innerRadius, valueAngle(0.3f)), modulation, 30);

    // The modulation position of 0.1 stays set. The arc must move to the other side, from 0.5 to
    // 0.9, and vanish from the old side, so the two positions are not both drawn.
    slider.getProperties().set("tembraEffectivePosition", 0.9);
    image = drawKnob(lnf, slider);
    expectNear(at(image, innerRadius, valueAngle(0.7f)), modulation, 30);
    EXPECT_GT(colourDistance(at(image, innerRadius, valueAngle(0.3f)), modulation), 60);

    // Equal to the value: no live arc.
    slider.getProperties().set("tembraEffectivePosition", 0.5);
    image = drawKnob(lnf, slider);
    EXPECT_GT(colourDistance(at(image, innerRadius, valueAngle(0.7f)), modulation), 60);
}

TEST_F(KnobFixture, FxEditorTintPullsTheTrackTowardTheAccent)
{
    lnf.setSkin(Tembra3SkinId::red);
    slider.getProperties().set("accentRole", 4);
    // accentRole 4 makes the knob use roleAccent4, so the tint is measured against that colour and
    // not the skin's main accent.
    const auto arc = lnf.getPalette().roleAccent4;
    slider.setValue(0.3);
    // The value is 0.3, so the probe at 0.9 sees track only and the value arc cannot affect the
    // comparison.
    const auto plain = at(drawKnob(lnf, slider), arcRadius, valueAngle(0.9f));
    slider.getProperties().set("fxEditorTint", true);
    const auto tinted = at(drawKnob(lnf, slider), arcRadius, valueAngle(0.9f));
    // The tinted track must be more than 20 closer to the accent than the plain one; a smaller
    // shift fails.
    EXPECT_LT(colourDistance(tinted, arc), colourDistance(plain, arc) - 20);
    // Not while disabled.
    slider.setEnabled(false);
    // The flag is still set here and removed before the second drawing. Equal pictures show that
    // it has no effect on a disabled knob.
    const auto disabledTinted = drawKnob(lnf, slider);
    slider.getProperties().remove("fxEditorTint");
    EXPECT_TRUE(sameImage(drawKnob(lnf, slider), disabledTinted));
}

TEST_F(KnobFixture, NonFinitePositionsCountAsAbsent)
{
    lnf.setSkin(Tembra3SkinId::green);
    slider.setValue(0.4);
    // A valid live position is set first, so the reference contains a live arc. The comparison
    // then shows a fall back to that arc and not merely that nothing was drawn.
    slider.getProperties().set("tembraModLivePosition", 0.8);
    const auto reference = drawKnob(lnf, slider);
    // A finite effective position would override the live one. NaN must not, and an infinite
    // minimum must leave the range without one end even though the maximum is valid.
    slider.getProperties().set("tembraEffectivePosition", std::numeric_limits<double>::quiet_NaN());
    slider.getProperties().set("tembraModRangeMin", std::numeric_limits<double>::infinity());
    slider.getProperties().set("tembraModRangeMax", 0.5);
    EXPECT_TRUE(sameImage(drawKnob(lnf, slider), reference));
}

TEST_F(KnobFixture, AModulationRangeNeedsBothEnds)
{
    lnf.setSkin(Tembra3SkinId::red);
    const auto modulation = lnf.getPalette().roleAccent1;
    // At value 0 the value arc has no length, so the range is tested on an otherwise plain knob.
    slider.setValue(0.0);
    slider.getProperties().set("tembraModRangeMin", 0.6);
    auto image = drawKnob(lnf, slider);
    EXPECT_GT(colourDistance(at(image, innerRadius, valueAngle(0.7f)), modulation), 60);
    // The range now spans angles 0.5 to 1.5. The probe at 0.7 (angle 1.0) falls inside and the one
    // at 0.9 (angle 2.0) falls beyond the end.
    slider.getProperties().set("tembraModRangeMax", 0.8);
    image = drawKnob(lnf, slider);
    expectNear(at(image, innerRadius, valueAngle(0.7f)), modulation, 30);
    EXPECT_GT(colourDistance(at(image, innerRadius, valueAngle(0.9f)), modulation), 60);
}

TEST_F(KnobFixture, SkinGreenDrawsTheValueAsSeparateSegmentsShiftingColour)
{
    lnf.setSkin(Tembra3SkinId::green);
    const auto& p = lnf.getPalette();
    ASSERT_EQ(p.knobStyle, 7);
    // Full travel lights all 24 segments, so the first, a middle and the last one can be checked
    // in one picture.
    slider.setValue(1.0);
    const auto image = drawKnob(lnf, slider);
    // One segment with its gap takes 5 / 24, about 0.208 rad or 12 px along the arc.
    const float step = (endAngle - startAngle) / 24.0f;
    for (const int k : { 0, 11, 23 })
    {
        SCOPED_TRACE(k);
        // The colour moves towards roleAccent6 by k / 46, so segment 0 is the pure accent, segment
        // 11 is about 0.24 of the way and segment 23 stops exactly halfway.
        const auto expected = p.accent.interpolatedWith(p.roleAccent6, static_cast<float>(k) / 46.0f);
        // A point at 0.31 of the step falls in the drawn part of the segment; 0.81, used below,
        // falls in the gap.
        const auto segment = at(image, arcRadius, startAngle + (static_cast<float>(k) + 0.31f) * step);
        expectNear(segment, expected, 24);
        // The last segment has no following one, so only the gaps after segments 0 and 11 are
        // checked.
        if (k < 23)
        {
            EXPECT_GT(colourDistance(at(image, arcRadius, startAngle + (static_cast<float>(k) + 0.81f) * step), expected), 50);
        }
    }
}

TEST_F(KnobFixture, PointersTakeTheSkinsHighlightOrTextInEverySkin)
{
    slider.setValue(0.5); // pointing straight up along x = 59..61
    // The ids are cast from plain integers, so the skin enum must run without holes from 0 to
    // skinCount - 1.
    for (int id = 0; id < Tembra3SkinRegistry::skinCount; ++id)
    {
        SCOPED_TRACE(id);
        lnf.setSkin(static_cast<Tembra3SkinId>(id));
        const auto& p = lnf.getPalette();
        const auto image = drawKnob(lnf, slider);
        // Knob style 0 draws its pointer in the text colour; the other styles use the highlight
        // colour.
        const auto expected = p.knobStyle == 0 ? p.text : p.knobHighlight;
        // The pointer is 2 px wide around x = 60 and so covers pixels 59 and 60 completely, which
        // allows the tight tolerance of 4.
        expectNear(image.getPixelAt(59, 60 - 32), expected, 4);
        expectNear(image.getPixelAt(60, 60 - 32), expected, 4);
        // The shadow below the knob.
        expectNear(image.getPixelAt(60, 119), juce::Colours::black.overlaidWith(p.shadow), 40);
    }
}

TEST(LookAndFeelSliders, LinearSlidersFillTrackThumbAndLiveMarker)
{
    Tembra3LookAndFeel lnf;
    lnf.setSkin(Tembra3SkinId::orange);
    const auto& p = lnf.getPalette();
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange(0.0, 1.0);
    slider.setValue(0.5);
    slider.getProperties().set("tembraModLivePosition", 0.8);

    // The three slider positions are passed as 0, so the expected pixels below hold only if the
    // drawing works out its positions from the slider's own value and range.
    const auto draw = [&](juce::Slider::SliderStyle style, float width, float height) {
        juce::Image image(juce::Image::ARGB, static_cast<int>(width), static_cast<int>(height), true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        slider.setSliderStyle(style);
        lnf.drawLinearSlider(g, 0, 0, static_cast<int>(width), static_cast<int>(height), 0.0f, 0.0f, 0.0f, style, slider);
        return image;
    };

    // On a width of 200 the value 0.5 lies at x = 100 and the live position 0.8 at x = 160. Pixels
    // 20 and 150 are on either side of the value and away from the thumb and marker.
    auto image = draw(juce::Slider::LinearHorizontal, 200, 20);
    expectNear(image.getPixelAt(20, 10), p.accent);   // filled part
    expectNear(image.getPixelAt(150, 10), p.track);   // rest of the track
    expectNear(image.getPixelAt(101, 13), p.accent);  // thumb below the track
    // The live marker, 1.5 px wide on x = 160, covers three quarters of pixel 160.
    expectNear(image.getPixelAt(160, 5), juce::Colours::black.overlaidWith(p.roleAccent1.withAlpha(0.9f * 0.75f)), 12);
    expectNear(image.getPixelAt(150, 2), juce::Colours::black);

    // A vertical slider fills from the bottom: y = 180 is below the value at y = 100 and filled,
    // while y = 30 is above it.
    image = draw(juce::Slider::LinearVertical, 20, 200);
    expectNear(image.getPixelAt(10, 180), p.accent);
    expectNear(image.getPixelAt(10, 30), p.track);

    // A bar fills its whole height with a light accent tint over the well, up to x = 100. The
    // outline on the top edge gets a wide tolerance.
    image = draw(juce::Slider::LinearBar, 200, 20);
    expectNear(image.getPixelAt(150, 10), p.well);
    expectNear(image.getPixelAt(50, 10), p.well.overlaidWith(p.accent.withAlpha(0.22f)), 4);
    expectNear(image.getPixelAt(100, 0), p.outline, 40);

    // Without the live property: no marker.
    slider.getProperties().remove("tembraModLivePosition");
    // The pixel that held the marker before must now be plain background.
    image = draw(juce::Slider::LinearHorizontal, 200, 20);
    expectNear(image.getPixelAt(160, 5), juce::Colours::black);

    // Disabled: drawn at 0.38.
    slider.setEnabled(false);
    // The whole slider fades as one, so the track over black becomes 0.38 of its own colour.
    image = draw(juce::Slider::LinearHorizontal, 200, 20);
    expectNear(image.getPixelAt(150, 10), juce::Colours::black.interpolatedWith(p.track, 0.38f), 4);

    // Numeric-only sliders show only their text box.
    slider.setEnabled(true);
    slider.getProperties().set("tembraNumericOnly", true);
    image = draw(juce::Slider::LinearHorizontal, 200, 20);
    expectNear(image.getPixelAt(20, 10), juce::Colours::black);
}

TEST(LookAndFeelSliders, RotaryLayoutPlacesTheKnobAboveItsTextBox)
{
    Tembra3LookAndFeel lnf;
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel(&lnf);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 80, 20);

    // knob is the expected square for the dial and textY the top edge of the text box.
    struct Case
    {
        int width, height;
        juce::Rectangle<int> knob;
        int textY;
    };
    // The knob is centred with whole-number division, as in (30 - 15) / 2 = 7. With room to spare
    // the text box follows after a 4 px gap, at 76 + 4 = 80 and 40 + 4 = 44. In a height of 70 the
    // 20 px box leaves 50 for the knob and no gap.
    for (const auto& c : { Case { 100, 120, { 12, 0, 76, 76 }, 80 }, Case { 60, 70, { 5, 0, 50, 50 }, 50 },
                           Case { 40, 100, { 0, 0, 40, 40 }, 44 }, Case { 30, 18, { 7, 0, 15, 15 }, 15 } })
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        slider.setSize(c.width, c.height);
        const auto layout = lnf.getSliderLayout(slider);
        EXPECT_EQ(layout.sliderBounds, c.knob);
        EXPECT_EQ(layout.textBoxBounds.getY(), c.textY);
    }

    slider.setSize(100, 120);
    slider.getProperties().set("tembraNumericOnly", true);
    // A numeric-only slider gives its whole area to the text box and leaves the knob nothing.
    const auto numeric = lnf.getSliderLayout(slider);
    EXPECT_TRUE(numeric.sliderBounds.isEmpty());
    EXPECT_EQ(numeric.textBoxBounds, slider.getLocalBounds());

    // The call returns a new label that belongs to the caller, so the unique_ptr deletes it.
    std::unique_ptr<juce::Label> box(lnf.createSliderTextBox(slider));
    EXPECT_EQ(box->getBorderSize(), juce::BorderSize<int>(0, 2, 0, 2));
    EXPECT_FLOAT_EQ(box->getFont().getHeight(), 13.0f);
    // A component does not own its look-and-feel, so the slider lets go of the local one before
    // both leave scope.
    slider.setLookAndFeel(nullptr);
}

TEST(LookAndFeelSliders, KnobStylesAndSlidersMatchTheReviewedPicture)
{
    // One column per knob style (0..9, from the skins that use it), rows:
    // at rest, modulated (range and live position), bipolar and read-only.
    const Tembra3SkinId styleSkins[] = { Tembra3SkinId::spectral, Tembra3SkinId::neonViolet, Tembra3SkinId::classic,
                                         Tembra3SkinId::gold,     Tembra3SkinId::pearl,      Tembra3SkinId::ultimate,
                                         Tembra3SkinId::red,      Tembra3SkinId::green,      Tembra3SkinId::orange,
                                         Tembra3SkinId::atelier };
    constexpr int cell = 64;
    // Ten columns of 64 by four knob rows of 64 and three slider rows of 24 give a sheet of 640 x
    // 328.
    juce::Image sheet(juce::Image::ARGB, cell * 10, cell * 4 + 3 * 24, true);
    juce::Graphics g(sheet);
    Tembra3LookAndFeel lnf;
    for (int column = 0; column < 10; ++column)
    {
        lnf.setSkin(styleSkins[column]);
        const auto& p = lnf.getPalette();
        // Guards the order of styleSkins: if a skin changes its knob style, the test stops here
        // with a clear reason and not with a picture mismatch.
        ASSERT_EQ(p.knobStyle, column);
        g.setColour(p.panel);
        g.fillRect(column * cell, 0, cell, sheet.getHeight());

        for (int row = 0; row < 4; ++row)
        {
            juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            // The roles run from 0 to 7, so columns 8 and 9 use roles 0 and 1 again.
            knob.getProperties().set("accentRole", column % 8);
            knob.setRange(row == 2 ? -1.0 : 0.0, 1.0);
            // In the bipolar row -0.4 on a range of -1 to 1 is 0.3 of the travel, left of the
            // centre; the other rows sit at 0.62.
            knob.setValue(row == 2 ? -0.4 : 0.62);
            if (row == 1 || row == 3)
            {
                knob.getProperties().set("tembraModRangeMin", 0.35);
                knob.getProperties().set("tembraModRangeMax", 0.9);
                knob.getProperties().set("tembraModLivePosition", 0.82);
            }
            if (row == 3)
            {
                // This row has the same value and modulation as row 1, so the two differ only in
                // being disabled and flagged as a read-only target.
                knob.setEnabled(false);
                knob.getProperties().set("allowReadOnlyModTarget", true);
            }
            const auto proportion = static_cast<float>(knob.valueToProportionOfLength(knob.getValue()));
            // The 2 px inset leaves 60 x 60 in each cell. The angles are centred on 2 pi, which
            // again points straight up.
            lnf.drawRotarySlider(g, column * cell + 2, row * cell + 2, cell - 4, cell - 4, proportion,
                                 juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, knob);
        }
        const juce::Slider::SliderStyle styles[] = { juce::Slider::LinearHorizontal, juce::Slider::LinearBar,
                                                     juce::Slider::LinearHorizontal };
        for (int row = 0; row < 3; ++row)
        {
            juce::Slider slider(styles[row], juce::Slider::NoTextBox);
            slider.setRange(0.0, 1.0);
            // The rows stand at 0.3, 0.5 and 0.7, all below the live marker at 0.85, and the last
            // row is disabled.
            slider.setValue(0.3 + 0.2 * row);
            slider.getProperties().set("tembraModLivePosition", 0.85);
            slider.setEnabled(row != 2);
            lnf.drawLinearSlider(g, column * cell + 4, 4 * cell + row * 24 + 2, cell - 8, 20, 0.0f, 0.0f, 0.0f, styles[row], slider);
        }
    }
    // The stored picture depends on each size, value and skin above, so changing one of them means
    // renewing the picture too.
    expectMatchesGolden(sheet, "knob-styles");
}

namespace
{
// Counts the change messages a value's listeners get.
struct SliderTextBoxListener : juce::Value::Listener
{
    // Keeps a reference to the caller's counter, which must outlive the listener.
    explicit SliderTextBoxListener(int& count) : told(count) {}
    void valueChanged(juce::Value&) override { ++told; }
    int& told;
};
} // namespace

// A slider rebuilds its text box on every style, text box or parent change;
// the box shows and takes values without posting a message for each text.
TEST(LookAndFeelSliders, TextBoxesShowAndTakeValuesWithoutPostingMessages)
{
    Tembra3LookAndFeel lnf;
    juce::Component parent;
    // The slider is given no look-and-feel of its own and finds this one through its parent.
    parent.setLookAndFeel(&lnf);
    juce::Slider slider;
    parent.addAndMakeVisible(slider);
    slider.setRange(0.0, 1.0, 0.01);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 80, 20);
    slider.setSize(100, 120);

    // Looks the label up afresh on each call, because a rebuild deletes the old one and a kept
    // pointer would dangle.
    auto textBox = [&slider]() -> juce::Label* {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                return label;
        return nullptr;
    };
    for (const double value : { 0.25, 0.5, 1.0 })
    {
        slider.setValue(value, juce::dontSendNotification);
        // A new slider is LinearHorizontal, so 0.25 and 0.5 each change the style and rebuild the
        // box, which must show the value already set. At 1.0 the style stays the same and the
        // existing box must follow the value.
        slider.setSliderStyle(value < 0.5 ? juce::Slider::RotaryHorizontalVerticalDrag : juce::Slider::LinearHorizontal);
        auto* box = textBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getText(), slider.getTextFromValue(value));
        // The framework tells a text value's listeners through a posted message.
        juce::Value heard;
        // referTo shares the label's own value source, so the listener hears what any listener on
        // the label's text would hear.
        heard.referTo(box->getTextValue());
        int told = 0;
        SliderTextBoxListener listener { told };
        heard.addListener(&listener);
        // The added plus sign makes sure the text really changes; setting an equal text would
        // prove nothing.
        box->setText(box->getText() + "+", juce::dontSendNotification);
        // Runs the message loop for 5 ms so that a posted change would arrive before the count is
        // read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        EXPECT_EQ(told, 0) << value;
        // The listener is declared after heard and is destroyed first, so it must be removed while
        // both exist.
        heard.removeListener(&listener);
    }

    auto* box = textBox();
    ASSERT_NE(box, nullptr);
    // Synchronous notification lets the slider take the typed text within this call, with no
    // message loop needed.
    box->setText("0.4", juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ(slider.getValue(), 0.4);
    // The box is rewritten in the slider's own format: with a step of 0.01 the typed 0.4 is shown
    // with two decimals.
    EXPECT_EQ(box->getText(), slider.getTextFromValue(0.4));
    parent.removeChildComponent(&slider);
    parent.setLookAndFeel(nullptr);
}
