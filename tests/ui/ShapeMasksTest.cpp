// Knobs filled through their kept coverage masks against the same knobs
// drawn directly: across skins (all ten cap styles), device scales and
// sub-pixel origins, with the accent, the value, the modulation range and
// the live position moving, and which repaints draw masks afresh.
#include "tests/ui/LookAndFeelTestKit.h"

#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/ShapeMasks.h"

#include <gtest/gtest.h>

namespace
{
constexpr float startAngle = -2.5f;
constexpr float endAngle = 2.5f;

struct Scene
{
    float scale;
    juce::Point<float> origin; // device pixels
    int size;                  // the knob's square in the slider's coordinates
};

void setAccentTime(Tembra3LookAndFeel& lnf, double seconds)
{
    lnf.animationTime = seconds;
    lnf.animatedAccent = tembra::ui::accentGradient({ 0.0f, 0.0f, 1.0f, 1.0f }, seconds, false, false, 1.0f);
}

// The knob painted as a window paints it: under a scale and an origin that
// need not fall on whole device pixels, over an opaque background.
juce::Image paintKnob(Tembra3LookAndFeel& lnf, juce::Slider& slider, const Scene& scene, bool masks)
{
    tembra::ui::shapemasks::setEnabled(masks);
    const int pixels = static_cast<int>(std::ceil(static_cast<float>(scene.size) * scene.scale + 4.0f));
    juce::Image image(juce::Image::ARGB, pixels, pixels, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff0a141d));
        g.addTransform(juce::AffineTransform::scale(scene.scale).translated(scene.origin));
        const auto proportion = static_cast<float>(slider.valueToProportionOfLength(slider.getValue()));
        lnf.drawRotarySlider(g, 0, 0, scene.size, scene.size, proportion, startAngle, endAngle, slider);
    }
    tembra::ui::shapemasks::setEnabled(true);
    return image;
}

// The largest channel difference and how many pixels differ at all.
std::pair<int, int> difference(const juce::Image& a, const juce::Image& b)
{
    int largest = 0, count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            const int d = std::max({ std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                     std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha()) });
            largest = std::max(largest, d);
            count += d > 0 ? 1 : 0;
        }
    return { largest, count };
}

struct MaskFixture : ::testing::Test
{
    MaskFixture()
    {
        slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setRange(-1.0, 1.0);
        slider.setValue(0.35, juce::dontSendNotification);
        slider.setSize(80, 80);
    }
    ~MaskFixture() override { tembra::ui::shapemasks::clear(); }
    Tembra3LookAndFeel lnf;
    juce::Slider slider;
};
} // namespace

TEST_F(MaskFixture, AKnobThroughItsMasksShowsWhatDrawingItDirectlyShows)
{
    const Scene scenes[] = { { 1.0f, { 0.0f, 0.0f }, 60 },
                             { 0.868f, { 0.772f, 0.748f }, 60 },
                             { 1.5f, { 0.25f, 0.5f }, 44 },
                             { 2.0f, { 0.0f, 0.0f }, 30 } };
    const Tembra3SkinId skins[] = { Tembra3SkinId::spectral, Tembra3SkinId::graphite, Tembra3SkinId::neonViolet,
                                    Tembra3SkinId::classic,  Tembra3SkinId::gold,     Tembra3SkinId::pearl,
                                    Tembra3SkinId::ultimate, Tembra3SkinId::red,      Tembra3SkinId::green,
                                    Tembra3SkinId::yellow,   Tembra3SkinId::orange,   Tembra3SkinId::nightline };
    slider.getProperties().set("tembraModRangeMin", 0.3);
    slider.getProperties().set("tembraModRangeMax", 0.8);
    slider.getProperties().set("tembraModLivePosition", 0.9);
    for (const auto skin : skins)
        for (const auto& scene : scenes)
        {
            SCOPED_TRACE(::testing::Message() << "skin " << static_cast<int>(skin) << " scale " << scene.scale);
            lnf.setSkin(skin);
            setAccentTime(lnf, 0.4);
            paintKnob(lnf, slider, scene, true); // keeps the masks
            for (const double seconds : { 1.3, 2.9 })
            {
                setAccentTime(lnf, seconds);
                const auto direct = paintKnob(lnf, slider, scene, false);
                const auto masked = paintKnob(lnf, slider, scene, true);
                // The levels are the path's own; neighbouring pixels of one
                // level fill as one run, whose blend rounds a level apart.
                const auto [largest, count] = difference(direct, masked);
                EXPECT_LE(largest, 2);
                EXPECT_LE(count, 8);
            }
        }
}

TEST_F(MaskFixture, OnlyAMovedShapeDrawsItsMaskAgain)
{
    lnf.setSkin(Tembra3SkinId::spectral);
    const Scene scene { 0.868f, { 0.31f, 0.62f }, 60 };
    setAccentTime(lnf, 0.0);
    paintKnob(lnf, slider, scene, true);
    const int first = tembra::ui::shapemasks::maskRenders();

    // The breathing accent moves every 50 ms: no mask is drawn again.
    for (int tick = 1; tick <= 5; ++tick)
    {
        setAccentTime(lnf, 0.05 * tick);
        paintKnob(lnf, slider, scene, true);
    }
    EXPECT_EQ(tembra::ui::shapemasks::maskRenders(), first);

    // A new value moves the value arc, its glow and the pointer, not the
    // body or the track.
    slider.setValue(-0.5, juce::dontSendNotification);
    paintKnob(lnf, slider, scene, true);
    const int moved = tembra::ui::shapemasks::maskRenders() - first;
    EXPECT_GE(moved, 2);
    EXPECT_LE(moved, 6);

    // Another device origin scans every shape again.
    const int before = tembra::ui::shapemasks::maskRenders();
    paintKnob(lnf, slider, { 0.868f, { 0.5f, 0.62f }, 60 }, true);
    EXPECT_GE(tembra::ui::shapemasks::maskRenders() - before, 6);
}
