// The route transfer panel on a real processor: reading a shape, NEW SHAPE
// finding the lowest unused shape (or only a tooltip when all 16 are used),
// STRAIGHT as one undo step, the chooser following the route, and its picture.
#include "tests/plugin/processor/LayoutOnlyHost.h"
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/modulation/Tembra3ModulationTransferPanel.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::findById;

namespace
{
// Builds the panel on a real processor's parameters and checks both sides: the stored values
// through plain and readTransferShape, and the panel through getShownShape and getCurveEditor. A
// test first writes the routes and shapes it needs, then constructs the panel with a zero-based
// route index and a flag that picks the via slot (true) or the source slot (false). Buttons are
// found by component ID and their onClick is called directly, so a handler has finished before the
// next check. Parameter writes made after construction must reach the panel without rebuilding it.
class ModulationTransferPanel : public tembra::test::ProcessorControlTest
{
protected:
    // Declared before the look and feel, so the pinned fonts are in place when it is built and are
    // released after it.
    lf::PinnedFontScope fonts;
    Tembra3LookAndFeel lookAndFeel;
};

} // namespace

TEST_F(ModulationTransferPanel, ReadsAShapeWithItsCountClamped)
{
    // Parameter names count points from 1 and the arrays from 0, so X2 lands in pointX[1]. X and Y
    // are stored in percent and read as fractions (25 becomes 0.25), while the curve value passes
    // through unscaled.
    setPlain("modTransfer5CountV89", 3.0f);
    setPlain("modTransfer5X2V89", 25.0f);
    setPlain("modTransfer5Y2V89", 75.0f);
    setPlain("modTransfer5Curve2V89", -12.5f);
    const auto shape = tembra::ui::readTransferShape(state(), 5);
    EXPECT_EQ(shape.pointCount, 3);
    EXPECT_FLOAT_EQ(shape.pointX[1], 0.25f);
    EXPECT_FLOAT_EQ(shape.pointY[1], 0.75f);
    EXPECT_FLOAT_EQ(shape.pointShape[1], -12.5f);
    EXPECT_EQ(shape.pointX[3], 0.0f) << "entries beyond the count stay zero";
    // Shape numbers run from 1 to 16. Number 0, the standard curve, and 17, just past the end,
    // both read as an empty shape.
    EXPECT_EQ(tembra::ui::readTransferShape(state(), 0).pointCount, 0);
    EXPECT_EQ(tembra::ui::readTransferShape(state(), 17).pointCount, 0);

    // A stored count of 40 reads as 32 points, a negative one as none.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // This range is wide enough to store counts on both sides of the limits, and its default of 40
    // tests the upper clamp without a write.
    layout.add(std::make_unique<juce::AudioParameterFloat>("modTransfer1CountV89", "count",
                                                           juce::NormalisableRange<float>(-10.0f, 100.0f), 40.0f));
    tembra::test::LayoutOnlyHost host(std::move(layout));
    auto& wide = host.state;
    EXPECT_EQ(tembra::ui::readTransferShape(wide, 1).pointCount, 32);
    // setValueNotifyingHost takes a normalised value, so 0.0 means the bottom of the range: a
    // count of -10, not 0.
    wide.getParameter("modTransfer1CountV89")->setValueNotifyingHost(0.0f);
    EXPECT_EQ(tembra::ui::readTransferShape(wide, 1).pointCount, 0);
}

TEST_F(ModulationTransferPanel, NewShapeTakesTheLowestUnusedShape)
{
    // Shapes 1, 2 and 4 are taken, by source and via slots and as far up as route 64. Shape 3 has
    // a stored count but no route, so it still counts as unused.
    setPlain("mod1SourceTransferV89", 1.0f);
    setPlain("mod9ViaTransferV89", 2.0f);
    setPlain("mod64SourceTransferV89", 4.0f);
    setPlain("modTransfer3CountV89", 5.0f);
    // Index 6 with the via flag is route 7's via slot.
    Tembra3ModulationTransferPanel panel(state(), 6, true);
    EXPECT_EQ(panel.routeId(), "mod7ViaTransferV89");
    EXPECT_EQ(panel.getShownShape(), 0);
    EXPECT_EQ(panel.getCurveEditor(), nullptr);

    auto* newShape = dynamic_cast<juce::Button*>(findById(panel, "mod.transfer.new"));
    ASSERT_NE(newShape, nullptr);
    newShape->onClick();
    EXPECT_EQ(plain("mod7ViaTransferV89"), 3.0f);
    EXPECT_EQ(panel.getShownShape(), 3);
    ASSERT_NE(panel.getCurveEditor(), nullptr);
    EXPECT_EQ(panel.getCurveEditor()->parameterId("CountV6"), "modTransfer3CountV89");
    // The leftover count of 5 is replaced by a fresh two-point line ending at (1, 1).
    const auto shape = tembra::ui::readTransferShape(state(), 3);
    EXPECT_EQ(shape.pointCount, 2);
    EXPECT_EQ(shape.pointY[0], 0.0f);
    EXPECT_EQ(shape.pointX[1], 1.0f);
    EXPECT_EQ(shape.pointY[1], 1.0f);
}

TEST_F(ModulationTransferPanel, WithAllSixteenShapesInUseNewShapeOnlyExplains)
{
    // Shape n goes to route 4n, alternating slots: shape 1 to route 4's source, shape 2 to route
    // 8's via, shape 16 to route 64's via. Route 1 stays free for the panel.
    for (int n = 1; n <= 16; ++n)
        setPlain("mod" + juce::String(n * 4) + (n % 2 == 0 ? "ViaTransferV89" : "SourceTransferV89"), static_cast<float>(n));
    Tembra3ModulationTransferPanel panel(state(), 0, false);
    auto* newShape = dynamic_cast<juce::Button*>(findById(panel, "mod.transfer.new"));
    ASSERT_NE(newShape, nullptr);
    (void) state().copyState();
    // copyState flushes pending parameter writes into the value tree, so the setup is already
    // counted here. The second flush, before the final comparison, would bring out any write the
    // click had left pending.
    const auto steps = processor->getUndoManager().getUndoDescriptions().size();
    newShape->onClick();
    EXPECT_EQ(newShape->getTooltip(), "All 16 shapes are assigned. Select an existing shared shape to edit it.");
    EXPECT_EQ(plain("mod1SourceTransferV89"), 0.0f);
    EXPECT_EQ(panel.getShownShape(), 0);
    (void) state().copyState();
    EXPECT_EQ(processor->getUndoManager().getUndoDescriptions().size(), steps);
}

TEST_F(ModulationTransferPanel, StraightIsOneUndoStepForEveryRouteOnTheShape)
{
    setPlain("mod2SourceTransferV89", 5.0f);
    setPlain("mod3ViaTransferV89", 5.0f);
    // X rises 20, 40, 60, 80 while Y falls 70, 50, 30, 10, with a curve on each point, so the
    // starting shape differs clearly from a straight line.
    for (int k = 1; k <= 4; ++k)
    {
        setPlain("modTransfer5X" + juce::String(k) + "V89", 20.0f * k);
        setPlain("modTransfer5Y" + juce::String(k) + "V89", 90.0f - 20.0f * k);
        setPlain("modTransfer5Curve" + juce::String(k) + "V89", 7.0f);
    }
    setPlain("modTransfer5CountV89", 4.0f);
    Tembra3ModulationTransferPanel panel(state(), 1, false);
    EXPECT_EQ(panel.getShownShape(), 5);
    auto* straight = dynamic_cast<juce::Button*>(findById(panel, "mod.transfer.straight"));
    ASSERT_NE(straight, nullptr);
    EXPECT_TRUE(straight->isEnabled());

    straight->onClick();
    const auto shape = tembra::ui::readTransferShape(state(), 5);
    ASSERT_EQ(shape.pointCount, 2);
    EXPECT_EQ(shape.pointX[0], 0.0f);
    EXPECT_EQ(shape.pointY[0], 0.0f);
    EXPECT_EQ(shape.pointShape[0], 0.0f);
    EXPECT_EQ(shape.pointX[1], 1.0f);
    EXPECT_EQ(shape.pointY[1], 1.0f);
    EXPECT_NEAR(plain("modTransfer5X3V89"), 60.0f, 1.0e-3f) << "points beyond the count keep their values";

    auto& undo = processor->getUndoManager();
    EXPECT_EQ(undo.getUndoDescription(), "Straight transfer shape");
    // A single undo must restore both the count and the point positions, which shows they were
    // written in one transaction.
    undo.undo();
    EXPECT_EQ(plain("modTransfer5CountV89"), 4.0f);
    EXPECT_NEAR(plain("modTransfer5X1V89"), 20.0f, 1.0e-3f);

    // Choosing the standard curve drops the editor and disables STRAIGHT.
    setPlain("mod2SourceTransferV89", 0.0f);
    EXPECT_EQ(panel.getShownShape(), 0);
    EXPECT_FALSE(straight->isEnabled());
}

TEST_F(ModulationTransferPanel, MatchesItsReviewedPicture)
{
    // Text drawn in another typeface would not match the golden image, so the test stops here if
    // the pinned fonts did not load.
    ASSERT_TRUE(fonts.loaded());
    setPlain("mod12ViaTransferV89", 2.0f);
    setPlain("modTransfer2CountV89", 3.0f);
    setPlain("modTransfer2X2V89", 35.0f);
    setPlain("modTransfer2Y2V89", 70.0f);
    setPlain("modTransfer2X3V89", 100.0f);
    setPlain("modTransfer2Y3V89", 100.0f);
    setPlain("modTransfer2Curve2V89", -5.0f);
    Tembra3ModulationTransferPanel panel(state(), 11, true);
    panel.setLookAndFeel(&lookAndFeel);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 650, 330));
    lf::expectMatchesGolden(lf::paintOver(panel, lookAndFeel.getPalette().background), "modulation_transfer_panel");
    // The panel does not own the look and feel, so it lets go of it before being destroyed.
    panel.setLookAndFeel(nullptr);
}
