// The vector pad's picture per shape, route, edit mode and time line, against
// reviewed pictures, and the time strip's geometry rules.
#include "tests/ui/ControlTestKit.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "tests/ui/vector/VectorPadTestKit.h"
#include "ui/vector/Tembra3VectorPad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lf = tembra::test::lookandfeel;

using tembra::test::vectorpad::padHeight;
using tembra::test::vectorpad::padWidth;

namespace
{
// Points run from x -0.45 to 0.45 as offsets from the base, with y on a sine. A timed route gets
// eased times: of 9 points, number 2 has u 0.25 and time 0.156, while number 4 sits at 0.5. An
// untimed one gets zeros. The count must be at least 2, since count - 1 is the divisor.
tembra::RecordedVectorPath wave(int count, bool timed)
{
    tembra::RecordedVectorPath p;
    p.count = count;
    p.timed = timed;
    p.cycleSeconds = 2.5f;
    for (int i = 0; i < count; ++i)
    {
        const float u = static_cast<float>(i) / static_cast<float>(count - 1);
        p.points[static_cast<size_t>(i)] = { -0.45f + 0.9f * u, 0.35f * std::sin(5.0f * u) };
        p.times[static_cast<size_t>(i)] = timed ? u * u * (3.0f - 2.0f * u) : 0.0f;
    }
    return p;
}
} // namespace

class VectorPadPaintingTest : public tembra::test::ProcessorControlTest
{
protected:
    // The processor is reached through a static member, so a path or preview could outlast a test.
    // Both are emptied before the pad is built, with no undo manager because these pictures don't
    // depend on the history.
    void SetUp() override
    {
        ProcessorControlTest::SetUp();
        paths().set(Tembra3VectorMotionPathState::emptyPath(), nullptr);
        paths().clearPreview();
        lnf.setSkin(Tembra3SkinId::spectral);
        pad = std::make_unique<Tembra3VectorPad>(*processor);
        pad->setBounds(0, 0, padWidth, padHeight);
        pad->setLookAndFeel(&lnf);
    }
    void TearDown() override
    {
        // The pad lets go of the look and feel before it is destroyed, so it holds no pointer to
        // lnf while the fixture is taken apart.
        pad->setLookAndFeel(nullptr);
        pad.reset();
    }
    static Tembra3VectorMotionPathState& paths() { return processor->getVectorMotionPathState(); }

    void useRoute(const tembra::RecordedVectorPath& p)
    {
        paths().set(p, nullptr);
        setPlain("vectorMotionRecorded", 1.0f);
        setPlain("vectorMotionEnabled", 1.0f);
    }
    // The refresh makes the pad take in parameters and path set since the last picture. Without it
    // a test could compare a stale state. The pad is painted over the skin's background, so
    // see-through parts have a defined colour.
    juce::Image picture()
    {
        pad->refresh({}, false);
        return lf::paintOver(*pad, lnf.getPalette().background);
    }

    lf::PinnedFontScope fonts;
    Tembra3LookAndFeel lnf;
    std::unique_ptr<Tembra3VectorPad> pad;
};

TEST_F(VectorPadPaintingTest, ShapesDrawAtHalfSizeDimmedWhileTheMotionIsOff)
{
    ASSERT_TRUE(fonts.loaded());
    setPlain("sceneFactoryMap", 1.0f); // anchors in the corners, whatever the anchor values say
    setPlain("sceneAnchor00X", 40.0f);
    // Read after sceneFactoryMap is set, because that setting decides which pair of parameters
    // holds the base position.
    const auto base = Tembra3VectorPad::baseParameterIds(state());
    setPlain(base.first, 55.0f);
    setPlain(base.second, 45.0f);
    setPlain("vectorMotionShapeV84", 7.0f); // Rose
    setPlain("vectorMotionEnabled", 0.0f);
    lf::expectMatchesGolden(picture(), "vector_pad_shape_rose_off");
    setPlain("vectorMotionEnabled", 1.0f);
    setPlain("vectorMotionShapeV84", 0.0f);
    setPlain("vectorMotionShapeV86", 1.0f); // Atom
    lf::expectMatchesGolden(picture(), "vector_pad_shape_atom_on");
}

TEST_F(VectorPadPaintingTest, ALoopWithReturnRedrawsItsLastFifth)
{
    ASSERT_TRUE(fonts.loaded());
    useRoute(wave(40, false));
    setPlain("vectorMotionReturn", 20.0f);
    setPlain("vectorMotionPlayback", 0.0f);
    lf::expectMatchesGolden(picture(), "vector_pad_route_loop_return");
}

TEST_F(VectorPadPaintingTest, StepInterpolationDrawsASmoothRouteAsDots)
{
    ASSERT_TRUE(fonts.loaded());
    useRoute(wave(40, false));
    setPlain("vectorMotionInterpolationV84", 1.0f);
    setPlain("vectorMotionStepsV84", 2.0f); // 12 steps
    lf::expectMatchesGolden(picture(), "vector_pad_route_step_dots");
}

TEST_F(VectorPadPaintingTest, EditModeShowsHandlesMarkersAndTheTimeLine)
{
    ASSERT_TRUE(fonts.loaded());
    useRoute(wave(9, true));
    setPlain("vectorMotionStart", 10.0f);
    setPlain("vectorMotionEnd", 90.0f);
    // The pad has to take in the route and the 10 to 90 range before edit mode is entered on them.
    pad->refresh({}, false);
    pad->onEditClicked();
    ASSERT_TRUE(pad->isEditMode());
    // The strip is inset 18 px on each side, so a marker's x is 18 plus its time times the
    // remaining width. Point 4 of 9 has time 0.5, which puts this press at the middle of the pad.
    const juce::Point<float> marker { 18.0f + (padWidth - 36.0f) * paths().get().times[4], 469.0f };
    pad->mouseDown(tembra::test::mouseEvent(*pad, marker, tembra::test::leftButton, marker));
    pad->mouseUp(tembra::test::mouseEvent(*pad, marker, juce::ModifierKeys(), marker));
    // Stops the test if the press missed the marker; otherwise the picture would be compared
    // without the selection it is meant to show.
    ASSERT_EQ(pad->selectedIndex(), 4);
    lf::expectMatchesGolden(picture(), "vector_pad_edit_timeline");
}

TEST_F(VectorPadPaintingTest, PlainPadPictureMatchesItsReviewedPicture)
{
    ASSERT_TRUE(fonts.loaded());
    const auto ids = Tembra3VectorPad::baseParameterIds(state());
    setPlain(ids.first, 35.0f);
    setPlain(ids.second, 60.0f);
    setPlain("vectorMotionStart", 20.0f);
    setPlain("vectorMotionEnd", 85.0f);
    // wave() supplies the count and the timed flag; the loop then replaces its points and eased
    // times with a flatter sine at even times. Unlike useRoute(), this test leaves
    // vectorMotionEnabled alone.
    auto route = wave(24, true);
    route.hasFlags = true;
    for (int i = 0; i < route.count; ++i)
    {
        const float u = static_cast<float>(i) / static_cast<float>(route.count - 1);
        route.points[static_cast<size_t>(i)] = { -0.4f + 0.8f * u, 0.3f * std::sin(6.0f * u) };
        route.times[static_cast<size_t>(i)] = u;
    }
    route.cycleSeconds = 2.0f;
    paths().set(route, nullptr);
    setPlain("vectorMotionRecorded", 1.0f);
    lf::expectMatchesGolden(picture(), "vector_pad_plain");
}

TEST_F(VectorPadPaintingTest, AShortPadHasNoTimeStrip)
{
    ASSERT_TRUE(fonts.loaded());
    useRoute(wave(12, true));
    (void) picture();
    EXPECT_TRUE(pad->getProperties().contains("timeline.phase"));
    // The full-height picture has left the property behind. Removing it means that its absence
    // later shows the short pad's paint did not write it.
    pad->getProperties().remove("timeline.phase");
    pad->setBounds(0, 0, padWidth, 420);
    const auto image = picture();
    EXPECT_FALSE(pad->getProperties().contains("timeline.phase"));
    EXPECT_LE(pad->fieldBounds().getBottom() + 13.0f, 368.0f) << "the field fits in the top 368 px";
    // Nothing drawn below the panel and the capture row.
    const auto background = lnf.getPalette().background;
    // Samples a grid instead of each pixel: rows 398 to 418 in steps of 5, and a column every 23
    // px. The colours must match exactly.
    for (int y = 398; y < 420; y += 5)
        for (int x = 10; x < padWidth - 10; x += 23)
            EXPECT_EQ(image.getPixelAt(x, y).getARGB(), background.getARGB()) << x << "," << y;
}

// The cards, the field's well and its grid are one kept picture: repaints
// reuse it, and a new skin or size draws it again at once.
TEST_F(VectorPadPaintingTest, TheStaticLayerIsKeptUntilItsColoursOrSizeChange)
{
    ASSERT_TRUE(fonts.loaded());
    // At full size the field starts at x 30, so x 22 lies in the margin of the well beside it,
    // clear of the grid and the route.
    const auto inWell = [this](const juce::Image& image) {
        const auto field = pad->fieldBounds();
        return image.getPixelAt(22, static_cast<int>(field.getY()) + 5);
    };
    lf::expectNear(inWell(picture()), lnf.getPalette().well);
    // The count is taken after a first picture, so the later checks are relative and don't depend
    // on how often the layer was drawn during set-up.
    const int first = pad->getStaticLayerRenders();
    (void) picture();
    (void) picture();
    EXPECT_EQ(pad->getStaticLayerRenders(), first) << "nothing it draws from changed";

    lnf.setSkin(Tembra3SkinId::pearl);
    // A default colour here would mean the skin has no well colour, and the comparison below would
    // prove little.
    ASSERT_NE(lnf.getPalette().well, juce::Colour());
    lf::expectNear(inWell(picture()), lnf.getPalette().well);
    EXPECT_EQ(pad->getStaticLayerRenders(), first + 1);

    pad->setBounds(0, 0, padWidth - 40, padHeight);
    (void) picture();
    EXPECT_EQ(pad->getStaticLayerRenders(), first + 2);
}

// A repaint of the time strip alone (the moving play line) draws the strip
// as the whole picture shows it.
TEST_F(VectorPadPaintingTest, AStripRepaintMatchesTheWholePicture)
{
    ASSERT_TRUE(fonts.loaded());
    useRoute(wave(12, true));
    const auto whole = picture();
    const juce::Rectangle<int> strip { 0, 423, padWidth, 56 };
    juce::Image part(juce::Image::ARGB, padWidth, padHeight, true);
    {
        juce::Graphics g(part);
        g.fillAll(lnf.getPalette().background);
        // The clip limits painting to the strip, as a partial repaint would. No refresh runs
        // between the two pictures, so both show the same play line position.
        g.reduceClipRegion(strip);
        pad->paintEntireComponent(g, true);
    }
    int differing = 0;
    for (int y = strip.getY(); y < strip.getBottom(); ++y)
        for (int x = 0; x < padWidth; ++x)
            differing += lf::colourDistance(part.getPixelAt(x, y), whole.getPixelAt(x, y)) > 2 ? 1 : 0;
    EXPECT_EQ(differing, 0);
}
