// The breakpoint curve editor on a real processor, in both modes: its
// parameter names, what a click writes on an empty curve, Shift removal and
// Alt bending, the 32-point limit, the engine preview, one undo step per
// click, clicks on an editor too small to hold a curve, and its pictures.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/modulation/Tembra3LfoCurveEditor.h"

#include <cmath>

namespace lf = tembra::test::lookandfeel;
using tembra::test::leftButton;
using tembra::test::leftButtonShift;
using tembra::test::mouseEvent;

namespace
{
// JUCE keeps mouse buttons and keys in one set of flags, so the left button has to be named along
// with Alt.
const juce::ModifierKeys leftButtonAlt { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };

// The fonts and the look and feel are fixture members, so they outlive the editors that the tests
// create as locals.
class LfoCurveEditor : public tembra::test::ProcessorControlTest
{
protected:
    // The pixel of curve position (x, y) in a 480 x 220 editor.
    static juce::Point<float> at(float x, float y) { return { 8.0f + 464.0f * x, 212.0f - 204.0f * y }; }

    // Calls the mouse handlers directly. The release carries no modifiers, as the button is up by
    // then; the last argument is the point where the press began.
    static void click(Tembra3LfoCurveEditor& editor, juce::Point<float> p, juce::ModifierKeys mods = leftButton)
    {
        editor.mouseDown(mouseEvent(editor, p, mods, p));
        editor.mouseUp(mouseEvent(editor, p, juce::ModifierKeys(), p));
    }

    // Jumps to the target in a single mouseDrag, so results depend on the total distance and not
    // on steps along the way. The press position stays the same in all three events.
    static void drag(Tembra3LfoCurveEditor& editor, juce::Point<float> from, juce::Point<float> to,
                     juce::ModifierKeys mods = leftButton)
    {
        editor.mouseDown(mouseEvent(editor, from, mods, from));
        editor.mouseDrag(mouseEvent(editor, to, mods, from));
        editor.mouseUp(mouseEvent(editor, to, juce::ModifierKeys(), from));
    }

    // Writes a curve straight into the parameters of an editor.
    static void store(Tembra3LfoCurveEditor& editor, std::initializer_list<std::array<float, 3>> points)
    {
        // Parameter names count points from one, so k is raised before use and ends up as the
        // number of points.
        int k = 0;
        for (const auto& p : points)
        {
            ++k;
            // The name is written in its "V6" form and parameterId translates it, which lets this
            // helper serve LFO and transfer editors alike. Positions are percentages from 0 to
            // 100.
            setPlain(editor.parameterId("X" + juce::String(k) + "V6"), p[0]);
            setPlain(editor.parameterId("Y" + juce::String(k) + "V6"), p[1]);
            setPlain(editor.parameterId("Curve" + juce::String(k) + "V6"), p[2]);
        }
        // Only the count says how many points are in use; parameters of higher points keep
        // whatever they held.
        setPlain(editor.parameterId("CountV6"), static_cast<float>(k));
    }

    lf::PinnedFontScope fonts;
    Tembra3LookAndFeel lookAndFeel;
};
} // namespace

TEST_F(LfoCurveEditor, NamesItsParametersByModeAndLfoGeneration)
{
    Tembra3LfoCurveEditor lfo5(state(), 5), lfo2(state(), 2), transfer(state(), juce::String("modTransfer3"));
    // One logical name maps to three schemes: LFO 5 keeps it, LFO 2 gets "Custom" and the suffix
    // V2, and a transfer curve gets V89. Editor code can therefore use the "V6" names throughout.
    EXPECT_EQ(lfo5.parameterId("CountV6"), "lfo5CountV6");
    EXPECT_EQ(lfo5.parameterId("X1V6"), "lfo5X1V6");
    EXPECT_EQ(lfo2.parameterId("CountV6"), "lfo2CustomCountV2");
    EXPECT_EQ(lfo2.parameterId("X1V6"), "lfo2CustomX1V2");
    EXPECT_EQ(transfer.parameterId("CountV6"), "modTransfer3CountV89");
    EXPECT_EQ(transfer.parameterId("Curve2V6"), "modTransfer3Curve2V89");
    // Point 32 is the highest one allowed, so finding its parameters in the real state proves the
    // translated names exist up to the limit.
    for (const auto& id : { lfo5.parameterId("Y32V6"), lfo2.parameterId("Curve32V6"), transfer.parameterId("X32V6") })
        EXPECT_NE(state().getParameter(id), nullptr) << id;
    EXPECT_EQ(lfo2.getComponentID(), "mod.lfo2.curve");
    // The transfer ID carries no slot number, unlike the LFO one.
    EXPECT_EQ(transfer.getComponentID(), "mod.transfer.curve");
}

TEST_F(LfoCurveEditor, AClickOnAnEmptyLfoCurveWritesThreePointsAsOneUndoStep)
{
    Tembra3LfoCurveEditor editor(state(), 2);
    editor.setSize(480, 220);
    // Any wave other than the default would do; the check after the click shows that drawing
    // leaves the wave choice alone.
    setPlain("lfo2Wave", 3.0f);
    (void) state().copyState();
    // copyState above has moved pending parameter values into the state tree, so the wave change
    // cannot slip into the click's undo step.
    processor->getUndoManager().beginNewTransaction("Before");

    click(editor, at(0.5f, 0.8f));
    // Three points come from one click: two ends at the middle height of 50, and the clicked point
    // between them at (50, 80).
    EXPECT_EQ(plain("lfo2CustomCountV2"), 3.0f);
    EXPECT_EQ(plain("lfo2CustomX1V2"), 0.0f);
    EXPECT_EQ(plain("lfo2CustomY1V2"), 50.0f);
    // The clicked point went through a conversion to pixels and back, hence the tolerance; the
    // ends are written as fixed values and compare exactly.
    EXPECT_NEAR(plain("lfo2CustomX2V2"), 50.0f, 0.01f);
    EXPECT_NEAR(plain("lfo2CustomY2V2"), 80.0f, 0.01f);
    EXPECT_EQ(plain("lfo2CustomX3V2"), 100.0f);
    EXPECT_EQ(plain("lfo2CustomY3V2"), 50.0f);
    EXPECT_EQ(plain("lfo2Wave"), 3.0f);

    auto& undo = processor->getUndoManager();
    EXPECT_EQ(undo.getUndoDescription(), "Edit LFO curve");
    // A single undo takes the count from 3 back to 0, so the writes of the click share one
    // transaction, opened by the click itself.
    undo.undo();
    EXPECT_EQ(plain("lfo2CustomCountV2"), 0.0f);
}

TEST_F(LfoCurveEditor, TransferCurvesStartFromTheIdentityAndAltOnlyBends)
{
    Tembra3LfoCurveEditor editor(state(), juce::String("modTransfer4"));
    editor.setSize(480, 220);
    // Counts gesture begins and ends on the one parameter the first drag bends.
    tembra::test::GestureCounter gestures(*state().getParameter("modTransfer4Curve1V89"));

    // Alt-drag down on an empty shape: the identity, then segment 0 bends.
    drag(editor, at(0.3f, 0.5f), at(0.3f, 0.5f).translated(0.0f, 200.0f), leftButtonAlt);
    EXPECT_EQ(plain("modTransfer4CountV89"), 2.0f);
    EXPECT_EQ(plain("modTransfer4X2V89"), 100.0f);
    EXPECT_EQ(plain("modTransfer4Y2V89"), 100.0f);
    EXPECT_EQ(plain("modTransfer4Y1V89"), 0.0f);
    // Bending adds 0.1 per pixel downwards: 0 + 200 x 0.1 = 20.
    EXPECT_NEAR(plain("modTransfer4Curve1V89"), 20.0f, 1.0e-3f);
    // A host must see exactly one balanced gesture per drag, however many values change during it.
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Edit transfer shape");

    // Bending stops at 80 even from a stored shape beyond it.
    setPlain("modTransfer4Curve1V89", 500.0f);
    drag(editor, at(0.3f, 0.5f), at(0.3f, 0.5f).translated(0.0f, -20.0f), leftButtonAlt);
    // The start value is limited to 80 before the movement is added: 80 - 20 x 0.1 = 78. Limiting
    // only the result would have left 80 here.
    EXPECT_NEAR(plain("modTransfer4Curve1V89"), 78.0f, 1.0e-3f);
    drag(editor, at(0.3f, 0.5f), at(0.3f, 0.5f).translated(0.0f, 900.0f), leftButtonAlt);
    // 78 + 900 x 0.1 = 168 is cut back to 80.
    EXPECT_EQ(plain("modTransfer4Curve1V89"), 80.0f);
    EXPECT_EQ(plain("modTransfer4CountV89"), 2.0f);
}

TEST_F(LfoCurveEditor, ShiftRemovesOnlyInteriorPointsAndInteriorPointsKeepTheirOrder)
{
    Tembra3LfoCurveEditor editor(state(), 6);
    editor.setSize(480, 220);
    store(editor, { { 0, 10, 0 }, { 40, 60, 0 }, { 60, 30, 0 }, { 100, 90, 0 } });

    // The click need not hit a point exactly: 41 is closest to the point at 40, which goes. The
    // later points move down one place, so the one at (60, 30) becomes number 2.
    click(editor, at(0.41f, 0.5f), leftButtonShift);
    EXPECT_EQ(plain("lfo6CountV6"), 3.0f);
    EXPECT_EQ(plain("lfo6X2V6"), 60.0f);
    EXPECT_EQ(plain("lfo6Y2V6"), 30.0f);

    // Shift on the first point drags it instead: x stays at 0.
    click(editor, at(0.01f, 0.75f), leftButtonShift);
    EXPECT_EQ(plain("lfo6CountV6"), 3.0f);
    EXPECT_EQ(plain("lfo6X1V6"), 0.0f);
    // A click without movement already pulls the grabbed point to the mouse height.
    EXPECT_NEAR(plain("lfo6Y1V6"), 75.0f, 0.01f);

    // The interior point dragged past its right neighbour stops just before it.
    drag(editor, at(0.6f, 0.3f), at(1.0f, 0.3f));
    // The limit is the neighbour's position less 0.01, so 100 - 0.01 = 99.99. Positions stay
    // strictly ascending and no segment shrinks to zero width.
    EXPECT_NEAR(plain("lfo6X2V6"), 99.99f, 1.0e-3f);
    EXPECT_LT(plain("lfo6X2V6"), 100.0f);
}

TEST_F(LfoCurveEditor, NeverAddsAThirtyThirdPoint)
{
    Tembra3LfoCurveEditor editor(state(), juce::String("modTransfer7"));
    editor.setSize(480, 220);
    for (int k = 1; k <= 32; ++k)
    {
        // Spreads the points evenly along the diagonal, 100 / 31 or about 3.23 apart.
        const float x = (k - 1) * 100.0f / 31.0f;
        setPlain("modTransfer7X" + juce::String(k) + "V89", x);
        setPlain("modTransfer7Y" + juce::String(k) + "V89", x);
    }
    setPlain("modTransfer7CountV89", 32.0f);
    // The choice goes by horizontal distance: 49 lies 0.6 from the 16th point. Measured straight
    // across the picture the 15th would be nearer, about 54 pixels against 58.
    click(editor, at(0.49f, 0.2f));
    EXPECT_EQ(plain("modTransfer7CountV89"), 32.0f);
    // The nearest point (16th, at 48.4) moved under the mouse instead.
    EXPECT_NEAR(plain("modTransfer7Y16V89"), 20.0f, 0.01f);
}

TEST_F(LfoCurveEditor, ClicksOnAnEditorTooSmallForACurveAreaChangeNothing)
{
    // A margin of 8 on every side uses up 16 pixels, so these sizes leave a curve area of zero
    // width, negative width and zero height. Turning a pixel into a curve position would divide by
    // that size.
    for (const auto size : { juce::Point<int>(16, 220), juce::Point<int>(8, 220), juce::Point<int>(480, 16) })
    {
        Tembra3LfoCurveEditor editor(state(), 3);
        editor.setSize(size.x, size.y);
        const auto undoSteps = processor->getUndoManager().getUndoDescriptions().size();
        // Raw pixels are used because the at helper only fits an editor of 480 x 220.
        click(editor, { 4.0f, 4.0f });
        drag(editor, { 4.0f, 4.0f }, { 2.0f, 9.0f });
        EXPECT_EQ(plain("lfo3CustomCountV2"), 0.0f) << size.toString();
        // These are the three points a click on an empty curve would write; a division by zero
        // would show up here as infinity or NaN.
        for (int k = 1; k <= 3; ++k)
            EXPECT_TRUE(std::isfinite(plain("lfo3CustomX" + juce::String(k) + "V2")));
        EXPECT_EQ(processor->getUndoManager().getUndoDescriptions().size(), undoSteps);
    }
}

TEST_F(LfoCurveEditor, PreviewsWhatTheEngineLfoPlays)
{
    Tembra3LfoCurveEditor lfo(state(), 1), transfer(state(), juce::String("modTransfer2"));
    // Fewer than two points: one cycle of a sine in 0..1, whatever the LFO's wave.
    setPlain("lfo1Wave", 3.0f);
    auto values = lfo.previewValues();
    ASSERT_EQ(values.size(), 512u);
    // Dividing by 512 rather than 511 fits a repeating cycle: the sample after the last one would
    // be the first again.
    for (std::size_t i = 0; i < values.size(); i += 32)
        EXPECT_NEAR(values[i], 0.5f + 0.5f * std::sin(juce::MathConstants<float>::twoPi * static_cast<float>(i) / 512.0f),
                    1.0e-3f)
            << i;
    // A drawn ramp plays as a ramp.
    store(lfo, { { 0, 0, 0 }, { 100, 100, 0 } });
    values = lfo.previewValues();
    // Sample 128 of 512 is a quarter of the way through the cycle and 384 is three quarters, so a
    // ramp from 0 to 1 reads 0.25 and 0.75 there.
    EXPECT_NEAR(values[128], 0.25f, 0.01f);
    EXPECT_NEAR(values[384], 0.75f, 0.01f);

    // An empty transfer shape previews as the diagonal.
    values = transfer.previewValues();
    EXPECT_NEAR(values[0], 0.0f, 1.0e-4f);
    EXPECT_NEAR(values[511], 1.0f, 1.0e-4f);
    // A transfer shape does not repeat, so its samples include both ends and are spaced by 1 /
    // 511.
    EXPECT_NEAR(values[200], 200.0f / 511.0f, 1.0e-3f);
}

TEST_F(LfoCurveEditor, MatchesItsReviewedPictures)
{
    // Without the pinned fonts the text would be drawn differently, so comparing pictures would
    // tell nothing and the test stops here.
    ASSERT_TRUE(fonts.loaded());
    Tembra3LfoCurveEditor lfo(state(), 5);
    lfo.setLookAndFeel(&lookAndFeel);
    lfo.setSize(480, 220);
    // One bend is positive and one negative, so the picture covers both directions; equal heights
    // at the ends make the cycle close without a jump.
    store(lfo, { { 0, 20, 0 }, { 30, 90, 4 }, { 55, 40, -6 }, { 100, 20, 0 } });
    lf::expectMatchesGolden(lf::paintOver(lfo, lookAndFeel.getPalette().panel), "lfo_curve_editor_lfo5");

    Tembra3LfoCurveEditor transfer(state(), juce::String("modTransfer1"));
    transfer.setLookAndFeel(&lookAndFeel);
    transfer.setSize(618, 178);
    store(transfer, { { 0, 0, 0 }, { 50, 20, 6 }, { 100, 100, 0 } });
    lf::expectMatchesGolden(lf::paintOver(transfer, lookAndFeel.getPalette().panel), "lfo_curve_editor_transfer");
    transfer.setLookAndFeel(nullptr);
    lfo.setLookAndFeel(nullptr);
}
