// The FM operator envelope editor driven by mouse and keys on the real
// processor's parameters: one undo step and one set of host gestures per
// edit, cancel, fine adjustment, the compressed time axis and hit testing.
#include "tests/ui/sources/OscillatorLabTestKit.h"

#include <cmath>

using tembra::test::sources::GestureLog;
using tembra::test::sources::leftButton;
using tembra::test::sources::leftButtonWithShift;
using tembra::test::sources::mouseAt;
using tembra::test::sources::OscillatorLabFixture;

namespace
{
// Short names for the editor's points. The enum is unscoped, so the values convert to the int
// parameters of the helpers below.
enum Point
{
    attack = Tembra3FmEnvelopeEditor::attackPoint,
    decay = Tembra3FmEnvelopeEditor::decayPoint,
    sustain = Tembra3FmEnvelopeEditor::sustainPoint,
    release = Tembra3FmEnvelopeEditor::releasePoint,
};
} // namespace

class FmEnvelopeEditor : public OscillatorLabFixture
{
protected:
    // Operator 2's editor of the shared bank, at the lab's size.
    Tembra3FmEnvelopeEditor& makeEditor(int operatorIndex = 1)
    {
        envelope = std::make_unique<Tembra3FmEnvelopeEditor>(state(), undo(), operatorIndex);
        editor->addAndMakeVisible(*envelope);
        envelope->setBounds(40, 700, 345, 140);
        return *envelope;
    }

    void TearDown() override
    {
        // The editor was built on the fixture's state and undo manager and is a child of its
        // plugin editor, so it has to go before the base class takes those down.
        envelope.reset();
        OscillatorLabFixture::TearDown();
    }

    float value(int point) { return plain(envelope->parameterId(point)); }

    // Asks for the point's position at the moment of the press, because points move whenever a
    // value changes.
    void press(int point, juce::ModifierKeys mods = leftButton)
    {
        envelope->mouseDown(mouseAt(*envelope, envelope->pointPosition(point), mods));
    }
    // The offset counts from the place of the press, not from the previous drag: drags by 12 and
    // then 24 pixels amount to 24, not 36.
    void dragBy(juce::Point<float> from, juce::Point<float> by, juce::ModifierKeys mods = leftButton)
    {
        envelope->mouseDrag(mouseAt(*envelope, from + by, mods));
    }
    // A letter key is simulated with code 0 and the character as text.
    bool key(int code, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0)
    {
        return envelope->keyPressed(juce::KeyPress(code, mods, text));
    }
    // The plot width: A, D and R at 1 ms put A one axis unit from the left edge.
    float axisUnit() { return envelope->pointPosition(decay).x - envelope->pointPosition(attack).x; }

    std::unique_ptr<Tembra3FmEnvelopeEditor> envelope;
};

TEST_F(FmEnvelopeEditor, BindsItsOperatorInTheSharedBankAndDescribesItself)
{
    // Zero-based index 1 must appear as 2 in the component ID, the title and the parameter IDs
    // alike.
    auto& e = makeEditor(1);
    EXPECT_EQ(e.getComponentID(), "tone.fm.envelope.2");
    EXPECT_EQ(e.getTitle(), "Operator 2 envelope");
    EXPECT_TRUE(e.getWantsKeyboardFocus());
    EXPECT_EQ(e.getBankPrefix(), "fm4");
    EXPECT_EQ(e.parameterId(attack), "fm4Op2Attack");
    EXPECT_EQ(e.parameterId(release), "fm4Op2Release");
    EXPECT_TRUE(e.getTooltip().startsWith("Drag A: attack; D: decay and sustain; S: sustain; R: release."));
    EXPECT_TRUE(e.getTooltip().endsWith("The time axis is compressed, not a live envelope meter."));
}

TEST_F(FmEnvelopeEditor, DraggingDecayIsOneUndoStepHoldingDecayAndSustain)
{
    auto& e = makeEditor(1);
    setPlain("fm4Op2Decay", 400.0f);
    setPlain("fm4Op2Sustain", 50.0f);
    // Drops the steps made by the setup, so that only the edits below are counted.
    clearHistory();
    GestureLog gestures(*processor);

    const float decay0 = value(decay), sustain0 = value(sustain), span = e.timeline();
    const auto start = e.pointPosition(decay);
    // With a decay of 400 ms the distance is 20 units; dividing by 20 gives the pixels per unit,
    // and multiplying by span gives the pixels of the whole axis.
    const float width = axisUnit() / std::sqrt(decay0) * span; // pixels per whole axis
    press(decay);
    EXPECT_TRUE(e.isDragging());
    EXPECT_FALSE(e.isGestureOpen()) << "no gesture before the first movement";
    // The D point sets time by x and level by y, so the first movement opens the gestures of both
    // parameters together.
    dragBy(start, { 12.0f, -20.0f });
    EXPECT_EQ(gestures.open, juce::StringArray({ "fm4Op2Decay", "fm4Op2Sustain" }));
    // A second movement in the same drag must not begin new gestures, which the count of two below
    // checks.
    dragBy(start, { 24.0f, -30.0f });
    EXPECT_EQ(e.timeline(), span) << "the axis holds still under the pointer";
    e.mouseUp(mouseAt(e, start + juce::Point<float>(24.0f, -30.0f), {}));
    EXPECT_TRUE(gestures.open.isEmpty());
    EXPECT_EQ(gestures.begun.size(), 2) << "one gesture per parameter for the whole drag";

    // 24 pixels add 24 / width * span units to the root of the decay. If a unit were 6 pixels
    // wide, the root would go from 20 to 24 and the decay from 400 to 576 ms.
    EXPECT_NEAR(std::sqrt(value(decay)), std::sqrt(decay0) + 24.0f / width * span, 0.02f);
    EXPECT_GT(value(sustain), sustain0 + 5.0f) << "dragging up raises the sustain level";

    // A later edit starts its own step.
    editPlain("fm4Op1Level", 20.0f);
    const auto names = steps();
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names.contains("Shape operator 2 envelope"));
    // The first undo takes back the level of operator 1, the second the whole drag, with decay and
    // sustain together.
    ASSERT_TRUE(undo().undo());
    ASSERT_TRUE(undo().undo());
    EXPECT_NEAR(value(decay), decay0, 0.05f);
    EXPECT_NEAR(value(sustain), sustain0, 0.005f);
}

TEST_F(FmEnvelopeEditor, EscapeRestoresThePressValuesAndIsOnlyTakenDuringADrag)
{
    auto& e = makeEditor(1);
    EXPECT_FALSE(key(juce::KeyPress::escapeKey)) << "passed on without a drag";

    const float decay0 = value(decay), sustain0 = value(sustain);
    const auto start = e.pointPosition(decay);
    press(decay);
    dragBy(start, { 30.0f, 25.0f });
    // Makes sure the drag really changed something; otherwise the restored values would prove
    // nothing.
    ASSERT_NE(value(decay), decay0);
    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    EXPECT_FALSE(e.isDragging());
    EXPECT_FALSE(e.isGestureOpen());
    // Compared exactly, without the tolerance used for undo: cancelling must bring back the very
    // values held at the press.
    EXPECT_EQ(value(decay), decay0);
    EXPECT_EQ(value(sustain), sustain0);
}

TEST_F(FmEnvelopeEditor, ArrowsStepTheNormalisedValueAndUpDownAlwaysEditSustain)
{
    auto& e = makeEditor(1);
    setPlain("fm4Op2Attack", 2000.0f); // where 0.1 ms is a tiny fraction of a step
    auto* sustainParameter = state().getParameter("fm4Op2Sustain");
    auto* attackParameter = state().getParameter("fm4Op2Attack");
    const auto normalised = [](juce::RangedAudioParameter* p) { return p->getValue(); };

    struct Case
    {
        juce::juce_wchar select;
        int keyCode;
        bool shift;
        juce::RangedAudioParameter* target;
        float step;
    };
    // With A, R or D selected, up and down still go to sustain, while left and right change the
    // selected point. S has no time, so right raises its level. Shift makes the step a tenth, and
    // an upper-case letter selects just as well.
    const Case cases[] = {
        { 'a', juce::KeyPress::upKey, false, sustainParameter, 0.005f },
        { 'r', juce::KeyPress::downKey, false, sustainParameter, -0.005f },
        { 'd', juce::KeyPress::upKey, true, sustainParameter, 0.0005f },
        { 'A', juce::KeyPress::rightKey, false, attackParameter, 0.005f },
        { 'a', juce::KeyPress::leftKey, true, attackParameter, -0.0005f },
        { 's', juce::KeyPress::rightKey, false, sustainParameter, 0.005f },
    };
    for (const auto& c : cases)
    {
        // The selection is made before the history is cleared, so the only step counted is that of
        // the arrow key. Each row goes on from the values the previous one left, hence the
        // comparison of differences.
        EXPECT_TRUE(key(0, {}, c.select));
        const float before = normalised(c.target);
        clearHistory();
        EXPECT_TRUE(key(c.keyCode, c.shift ? juce::ModifierKeys::shiftModifier : 0));
        EXPECT_NEAR(normalised(c.target) - before, c.step, 1.0e-4f) << (char) c.select << " key " << c.keyCode;
        EXPECT_EQ(steps(), juce::StringArray("Shape operator 2 envelope")) << "each press is one step";
    }
    EXPECT_EQ(e.getSelectedPoint(), sustain);
    // A letter that names no point is not consumed.
    EXPECT_FALSE(key('x', {}, 'x'));
}

TEST_F(FmEnvelopeEditor, ShiftMakesADragTenTimesFiner)
{
    auto& e = makeEditor(1);
    setPlain("fm4Op2Release", 900.0f);
    const auto start = e.pointPosition(release);
    // The time axis is a square root, so equal pixel distances are equal steps of the root and not
    // of the milliseconds.
    const float root0 = std::sqrt(value(release));

    press(release);
    dragBy(start, { 40.0f, 0.0f });
    // The button is released back at the start, yet the value set by the last drag has to stand,
    // as the check on coarse shows.
    e.mouseUp(mouseAt(e, start, {}));
    const float coarse = std::sqrt(value(release)) - root0;

    // Back to 900 ms, a root of 30, so that the second drag begins at the same point on the same
    // axis and start can be used again.
    setPlain("fm4Op2Release", 900.0f);
    press(release, leftButtonWithShift);
    dragBy(start, { 40.0f, 0.0f }, leftButtonWithShift);
    e.mouseUp(mouseAt(e, start, {}));
    const float fine = std::sqrt(value(release)) - root0;
    EXPECT_GT(coarse, 0.0f);
    EXPECT_NEAR(fine * 10.0f, coarse, coarse * 0.02f);
}

TEST_F(FmEnvelopeEditor, ShortestEnvelopeSpansThirtyUnitsAndADragPastTheLeftEdgeStopsAtOneMillisecond)
{
    auto& e = makeEditor(1);
    for (const auto* field : { "Attack", "Decay", "Release" })
        setPlain(juce::String("fm4Op2") + field, 1.0f);
    setPlain("fm4Op2Sustain", 0.0f);
    // 30 units is the shortest axis. A, D and R at 1 ms take one unit each, and the sustain
    // stretch takes 15.
    EXPECT_FLOAT_EQ(e.timeline(), 30.0f);
    const float unit = axisUnit();
    EXPECT_NEAR(e.pointPosition(sustain).x - e.pointPosition(decay).x, 15.0f * unit, 0.01f)
        << "the sustain stretch is half the width";

    setPlain("fm4Op2Attack", 250.0f);
    const auto start = e.pointPosition(attack);
    press(attack);
    // 600 pixels is more than the editor's width of 345, so the pointer ends well past the left
    // edge.
    dragBy(start, { -600.0f, 0.0f });
    e.mouseUp(mouseAt(e, start, {}));
    EXPECT_FLOAT_EQ(value(attack), 1.0f);
}

TEST_F(FmEnvelopeEditor, HitTestingPicksPointsAndLetterCells)
{
    auto& e = makeEditor(1);
    setPlain("fm4Op2Attack", 1.0f);
    setPlain("fm4Op2Decay", 1.0f);
    // Full sustain lifts D to the height of A, leaving the two only one axis unit apart.
    setPlain("fm4Op2Sustain", 100.0f);
    const auto a = e.pointPosition(attack), d = e.pointPosition(decay);
    ASSERT_LT(a.getDistanceFrom(d), 30.0f);
    const auto between = d - a;
    // Both points are close enough to be hit, so the nearer one decides: A at 45 percent of the
    // way, D at 55.
    EXPECT_EQ(e.hit(a + between * 0.45f), attack);
    EXPECT_EQ(e.hit(a + between * 0.55f), decay);

    // Far from every point and above the letters: nothing.
    EXPECT_EQ(e.hit({ e.getWidth() - 20.0f, 40.0f }), -1);
    e.mouseDown(mouseAt(e, { e.getWidth() - 20.0f, 40.0f }, leftButton));
    EXPECT_FALSE(e.isDragging());
    // The miss leaves the editor's initial selection as it was; hit() only looks and does not
    // select.
    EXPECT_EQ(e.getSelectedPoint(), attack);

    // The letter R selects the release point and drags its time.
    const juce::Point<float> letterR { 8.0f + (e.getWidth() - 16.0f) * 0.875f, e.getHeight() - 16.0f };
    const float release0 = value(release);
    e.mouseDown(mouseAt(e, letterR, leftButton));
    EXPECT_EQ(e.getSelectedPoint(), release);
    EXPECT_TRUE(e.isDragging());
    e.mouseDrag(mouseAt(e, letterR + juce::Point<float>(15.0f, 0.0f), leftButton));
    e.mouseUp(mouseAt(e, letterR, {}));
    EXPECT_GT(value(release), release0);

    // Another button selects without dragging.
    press(decay, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(e.getSelectedPoint(), decay);
    EXPECT_FALSE(e.isDragging());
}

TEST_F(FmEnvelopeEditor, EnterAndDoubleClickAskForExactEntryOfThePoint)
{
    auto& e = makeEditor(1);
    juce::Array<int> asked;
    e.onExactValueRequest = [&](int point) { asked.add(point); };
    EXPECT_TRUE(key(0, {}, 's'));
    EXPECT_TRUE(key(juce::KeyPress::returnKey));
    e.mouseDoubleClick(mouseAt(e, e.pointPosition(release), leftButton, 2));
    // A double click on an empty spot asks for nothing, so only two requests are expected: Enter
    // for the selected S and the double click on R.
    e.mouseDoubleClick(mouseAt(e, { e.getWidth() - 20.0f, 40.0f }, leftButton, 2));
    EXPECT_EQ(asked, juce::Array<int>({ sustain, release }));

    e.onExactValueRequest = nullptr;
    EXPECT_TRUE(key(juce::KeyPress::returnKey)) << "consumed without an owner too";
}

TEST_F(FmEnvelopeEditor, RebindingEndsAnOpenGestureAndTheSamePrefixDoesNothing)
{
    auto& e = makeEditor(3);
    GestureLog gestures(*processor);
    const auto start = e.pointPosition(sustain);
    press(sustain);
    dragBy(start, { 0.0f, 10.0f });
    ASSERT_TRUE(e.isGestureOpen());
    // The prefix is already bound, so the call must leave the drag and its gesture alone.
    e.bindBankPrefix("fm4");
    EXPECT_TRUE(e.isGestureOpen());

    // The gesture has to end on the parameter it began on before the IDs change, or the host would
    // be left with one that never closes. The operator number stays 4.
    e.bindBankPrefix("osc2Fm4");
    EXPECT_FALSE(e.isGestureOpen());
    EXPECT_TRUE(gestures.open.isEmpty());
    EXPECT_EQ(e.parameterId(sustain), "osc2Fm4Op4Sustain");
}

TEST_F(FmEnvelopeEditor, ADisabledEditorTakesNoInput)
{
    auto& e = makeEditor(0);
    e.setEnabled(false);
    const float sustain0 = value(sustain);
    // The handlers are called directly, so the refusal has to come from the editor. Returning
    // false leaves the key for others.
    EXPECT_FALSE(key(juce::KeyPress::upKey));
    EXPECT_FALSE(key(juce::KeyPress::returnKey));
    press(sustain);
    EXPECT_FALSE(e.isDragging());
    EXPECT_EQ(value(sustain), sustain0);
}

TEST_F(FmEnvelopeEditor, ABankWithoutTheParametersDrawsAFlatEnvelopeAndWritesNothing)
{
    auto& e = makeEditor(0);
    clearHistory();
    // No parameters exist under this prefix. The IDs are still put together from it, but looking
    // them up finds nothing.
    e.bindBankPrefix("osc9Fm4");
    EXPECT_EQ(e.parameterId(attack), "osc9Fm4Op1Attack");
    juce::Image image(juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g(image);
    // Painting has to cope with the missing parameters; the timeline then falls back to its
    // shortest length.
    e.paintEntireComponent(g, true);
    EXPECT_FLOAT_EQ(e.timeline(), 30.0f);

    // The key is consumed although there is nothing to change. Likewise the press below starts a
    // drag that Escape can end, so input handling does not depend on the parameters being there.
    EXPECT_TRUE(key(juce::KeyPress::upKey));
    const auto start = e.pointPosition(decay);
    press(decay);
    dragBy(start, { 20.0f, -20.0f });
    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    e.mouseUp(mouseAt(e, start, {}));
    EXPECT_EQ(steps().size(), 0) << "nothing was written";
}
