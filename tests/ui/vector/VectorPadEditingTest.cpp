// Step editing and the time line of the vector pad, through the real
// processor and its undo manager: the editable step route, handles that
// follow the pointer through the route's transform, depth and Mirror edges,
// markers moved, inserted and removed on the time line, and scrubbing.
#include "engine/modulation/VectorMotion.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/vector/VectorPadTestKit.h"
#include "ui/vector/Tembra3VectorPad.h"

#include <gtest/gtest.h>

#include <cmath>

using tembra::test::leftButton;
using tembra::test::mouseEvent;

using tembra::test::vectorpad::padHeight;
using tembra::test::vectorpad::padWidth;

namespace
{
// The times must rise, and the callers start them at 0 and end at 1. Since x grows with time,
// steps at different times never share a point: t = 0.5 gives x = -0.1 and y of about -0.125.
tembra::RecordedVectorPath timedPath(std::initializer_list<float> times)
{
    tembra::RecordedVectorPath p;
    p.timed = true;
    p.cycleSeconds = 2.0f;
    for (const float t : times)
    {
        p.points[static_cast<size_t>(p.count)] = { -0.4f + 0.6f * t, 0.3f * std::cos(4.0f * t) };
        p.times[static_cast<size_t>(p.count)] = t;
        // Raised last, because count is also the index being written.
        ++p.count;
    }
    return p;
}

// Dividing by count - 1 puts the last point back on the first, so the circle is closed. It needs
// at least two points.
tembra::RecordedVectorPath untimedCircle(int count)
{
    tembra::RecordedVectorPath p;
    p.count = count;
    p.cycleSeconds = 3.0f;
    for (int i = 0; i < count; ++i)
    {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count - 1);
        p.points[static_cast<size_t>(i)] = { 0.35f * std::cos(a), 0.35f * std::sin(a) };
    }
    return p;
}
} // namespace

// Drives a real pad by calling its mouse and key handlers directly, without a window. The
// processor is shared and outlives the pad, so each test starts with an empty route, no preview
// and an empty history, and builds a new pad on top of that.
class VectorPadEditingTest : public tembra::test::ProcessorControlTest
{
protected:
    void SetUp() override
    {
        ProcessorControlTest::SetUp();
        paths().set(Tembra3VectorMotionPathState::emptyPath(), nullptr);
        paths().clearPreview();
        processor->getUndoManager().clearUndoHistory();
        // Built after the route and the history are cleared, so the pad does not start from what
        // an earlier test left behind.
        pad = std::make_unique<Tembra3VectorPad>(*processor);
        pad->setBounds(0, 0, padWidth, padHeight);
    }
    void TearDown() override { pad.reset(); }

    static Tembra3VectorMotionPathState& paths() { return processor->getVectorMotionPathState(); }

    // The order matters: the route and Recorded are set, copyState() brings the values into the
    // state tree, and only then is the history cleared, so the next undo step belongs to the test.
    // The refresh comes last because the pad has to pick up changes made behind its back.
    void useRoute(const tembra::RecordedVectorPath& p)
    {
        paths().set(p, nullptr);
        setPlain("vectorMotionRecorded", 1.0f);
        (void) state().copyState();
        processor->getUndoManager().clearUndoHistory();
        pad->refresh({}, false);
    }

    juce::TextButton& editButton()
    {
        // Looked up by component ID, because the button's text changes with the state, for example
        // to NEW STEPS.
        for (auto* c : pad->getChildren())
            if (c->getComponentID() == "routing.vector.edit")
                return *dynamic_cast<juce::TextButton*>(c);
        throw std::runtime_error("no edit button");
    }

    void press(juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        // Remembered because drag and release events carry the place of the press as well. A press
        // must therefore come before drag() or release().
        down = at;
        pad->mouseDown(mouseEvent(*pad, at, mods, at));
    }
    void drag(juce::Point<float> at) { pad->mouseDrag(mouseEvent(*pad, at, leftButton, down)); }
    void release(juce::Point<float> at) { pad->mouseUp(mouseEvent(*pad, at, juce::ModifierKeys(), down)); }

    // Works out where a handle should be drawn, following the route's own path to the screen: the
    // stored point, then smoothing, rotation and flips, then effectivePoint() for the position as
    // heard, then pixels. It reads workingPath(), so during a drag it follows the edit in
    // progress.
    juce::Point<float> handlePixel(int index) const
    {
        tembra::VectorPathTools tools;
        // A Smooth of 30 becomes 0.3, but with interpolation switched on smoothing counts as 0,
        // whatever the parameter says.
        tools.smooth = plain("vectorMotionInterpolationV84") >= 0.5f ? 0.0f : plain("vectorMotionSmooth") / 100.0f;
        tools.rotationDegrees = plain("vectorMotionRotate");
        tools.flipX = plain("vectorMotionFlipX") >= 0.5f;
        tools.flipY = plain("vectorMotionFlipY") >= 0.5f;
        const auto shown = pad->workingPath().transformed(tools);
        return pad->pointToPixels(pad->effectivePoint(shown.points[static_cast<size_t>(index)]));
    }
    // The time strip starts 18 pixels in from both sides, so fraction 0 gives 18 and fraction 1
    // gives padWidth - 18.
    float timeX(float fraction) const { return 18.0f + (padWidth - 36.0f) * fraction; }

    std::unique_ptr<Tembra3VectorPad> pad;
    juce::Point<float> down;
};

TEST_F(VectorPadEditingTest, NewStepsStoreTheShapeAtHalfSizeInOneStep)
{
    setPlain("vectorMotionInterpolationV84", 1.0f);
    setPlain("vectorMotionStepsV84", 3.0f); // 16 steps
    setPlain("vectorMotionShape", 3.0f);    // Random Smooth draws as Orbit
    (void) state().copyState();
    processor->getUndoManager().clearUndoHistory();
    pad->refresh({}, false);
    ASSERT_EQ(editButton().getButtonText(), "NEW STEPS");
    // The handler is called directly. The refresh after it lets the pad see the new route and
    // parameters.
    editButton().onClick();
    pad->refresh({}, false);

    const auto steps = paths().get();
    // Sixteen steps and one closing point at time 1. Without that point the last step, at 15/16,
    // would have no end.
    ASSERT_EQ(steps.count, 17);
    EXPECT_TRUE(steps.timed);
    EXPECT_FALSE(steps.hasFlags);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(steps.times[static_cast<size_t>(i)], static_cast<float>(i) / 16.0f);
        const auto orbit = tembra::vectorMotionShapePoint(tembra::VectorMotionShape::orbit, i / 16.0);
        EXPECT_NEAR(steps.points[static_cast<size_t>(i)].x, 0.5f * orbit.x, 1e-6f) << i;
        EXPECT_NEAR(steps.points[static_cast<size_t>(i)].y, 0.5f * orbit.y, 1e-6f) << i;
    }
    EXPECT_EQ(steps.times[16], 1.0f);
    EXPECT_TRUE(steps.points[16] == steps.points[15]) << "the last step holds to the end";
    // Creating the steps also selects the recorded route and switches the motion on, so the result
    // is heard at once.
    EXPECT_EQ(plain("vectorMotionRecorded"), 1.0f);
    EXPECT_EQ(plain("vectorMotionPathPlay"), 0.0f);
    EXPECT_EQ(plain("vectorMotionEnabled"), 1.0f);
    EXPECT_TRUE(pad->isEditMode());
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Create editable Vector steps");

    ASSERT_TRUE(processor->getUndoManager().undo());
    EXPECT_EQ(paths().get().count, 0);
    EXPECT_EQ(plain("vectorMotionRecorded"), 0.0f);
    EXPECT_FALSE(processor->getUndoManager().canUndo()) << "route and parameters were one step";
}

TEST_F(VectorPadEditingTest, AnUntimedRouteShowsAtMostSeventeenHandlesAndDragsWithAFallOffOfSix)
{
    useRoute(untimedCircle(100));
    editButton().onClick();
    ASSERT_TRUE(pad->isEditMode());
    // The handles are spread evenly with both ends included: 99 / 16 is about 6.19, so the second
    // handle sits on point 6 and the last on point 99.
    const auto handles = pad->handleIndices();
    ASSERT_EQ(handles.size(), 17u);
    EXPECT_EQ(handles.front(), 0);
    EXPECT_EQ(handles[1], 6);
    EXPECT_EQ(handles.back(), 99);

    const int moved = handles[4]; // a quarter round, away from the base point
    const auto before = paths().get();
    const auto from = handlePixel(moved);
    // Makes sure no other handle lies on top at this pixel; otherwise the drag would move a
    // different point.
    ASSERT_EQ(pad->pickHandle(from), moved);
    const auto to = from + juce::Point<float>(-20.0f, 15.0f);
    press(from);
    EXPECT_TRUE(pad->isPointPreview());
    drag(to);
    EXPECT_TRUE(paths().readPreview().active) << "the sound follows the drag";
    release(to);
    const auto after = paths().get();
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Edit Vector path point");
    EXPECT_NEAR(handlePixel(moved).x, to.x, 0.05f);
    EXPECT_NEAR(handlePixel(moved).y, to.y, 0.05f);
    // The pull fades out with distance along the route: five points away still moves, six points
    // away does not move at all.
    for (const int d : { 5, -5 })
        EXPECT_FALSE(after.points[static_cast<size_t>(moved + d)] == before.points[static_cast<size_t>(moved + d)]) << d;
    for (const int d : { 6, -6, 10 })
        EXPECT_TRUE(after.points[static_cast<size_t>(moved + d)] == before.points[static_cast<size_t>(moved + d)]) << d;
    EXPECT_TRUE(processor->getUndoManager().undo());
    // One undo brings back the neighbours too, not only the dragged point.
    EXPECT_TRUE(paths().get() == before);
}

TEST_F(VectorPadEditingTest, ARotatedFlippedHandleStaysUnderThePointer)
{
    useRoute(timedPath({ 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }));
    // With a quarter turn, a sideways pointer move becomes an up or down move in the stored route.
    // A drag that did not undo the rotation, flip and depth would miss the pointer by far more
    // than the 0.05 pixels allowed.
    setPlain("vectorMotionRotate", 90.0f);
    setPlain("vectorMotionFlipX", 1.0f);
    setPlain("vectorMotionDepthX", 60.0f);
    setPlain("vectorMotionAmount", 80.0f);
    editButton().onClick();
    const auto from = handlePixel(2);
    ASSERT_EQ(pad->pickHandle(from), 2);
    const auto to = from + juce::Point<float>(25.0f, -30.0f);
    press(from);
    drag(to);
    // Checked before and after the release, so the preview and the stored route must agree on the
    // place.
    EXPECT_NEAR(handlePixel(2).x, to.x, 0.05f);
    EXPECT_NEAR(handlePixel(2).y, to.y, 0.05f);
    release(to);
    EXPECT_NEAR(handlePixel(2).x, to.x, 0.05f);
    EXPECT_NEAR(handlePixel(2).y, to.y, 0.05f);
}

TEST_F(VectorPadEditingTest, MirrorEdgesFoldADragPastTheEdgeBack)
{
    auto route = timedPath({ 0.0f, 0.5f, 1.0f });
    // With the base at 0.9 the sum is 1.05, and the Mirror edge folds it to 2 - 1.05 = 0.95.
    route.points[1] = { 0.15f, 0.0f }; // heard at 1.05, folded to 0.95
    useRoute(route);
    const auto ids = Tembra3VectorPad::baseParameterIds(state());
    setPlain(ids.first, 90.0f);
    setPlain(ids.second, 50.0f);
    setPlain("vectorMotionBoundary", 1.0f);
    editButton().onClick();
    const auto from = handlePixel(1);
    ASSERT_EQ(pad->pickHandle(from), 1);
    // Two stored values would be heard at 0.9: x = 0 without folding, and x = 0.2, because 0.9 +
    // 0.2 = 1.1 folds to 0.9. The point started on the folded side at 0.15, so the drag has to
    // stay there and give 0.2.
    const auto to = pad->pointToPixels({ 0.9f, 0.5f });
    press(from);
    drag(to);
    release(to);
    EXPECT_NEAR(paths().get().points[1].x, 0.2f, 1e-4f) << "moved further out, not across to the other side";
    EXPECT_NEAR(pad->effectivePoint(paths().get().points[1]).x, 0.9f, 1e-4f);
}

TEST_F(VectorPadEditingTest, ShiftClickInsertsOnTheTrajectoryAndSeeksThere)
{
    useRoute(timedPath({ 0.0f, 0.4f, 0.6f, 1.0f }));
    const auto before = paths().get();
    editButton().onClick();
    // The request counter keeps its value between tests, so only the difference is compared.
    const auto seeks = paths().readRequests().seek;
    press({ timeX(0.5f), 450.0f }, leftButton.withFlags(juce::ModifierKeys::shiftModifier));
    release({ timeX(0.5f), 450.0f });
    const auto after = paths().get();
    ASSERT_EQ(after.count, 5);
    EXPECT_NEAR(after.times[2], 0.5f, 1e-6f);
    // Evaluates the old route at the time really stored, not at 0.5, so a small shift from the
    // pixel position does not matter. The new step must lie on the curve that was there before.
    const auto expected = before.stroke(after.times[2], false, false, 8);
    EXPECT_NEAR(after.points[2].x, expected.x, 1e-6f);
    EXPECT_NEAR(after.points[2].y, expected.y, 1e-6f);
    EXPECT_EQ(pad->selectedIndex(), 2);
    const auto requests = paths().readRequests();
    EXPECT_EQ(requests.seek, seeks + 1);
    // The seek uses the phase of the playback cycle, which is not the same as the time within the
    // route, so the step's time is converted first.
    EXPECT_NEAR(requests.seekPhase, pad->cyclePhaseForSource(after.times[2]), 1e-6f);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Edit Vector path point");

    // Too close to a neighbour, or at the ends: nothing.
    for (const float t : { 0.5004f, 0.0005f, 0.9995f })
    {
        // The three times lie less than 0.001 from the step at 0.5, the start and the end.
        pad->insertStep(t);
        EXPECT_EQ(paths().get().count, 5) << t;
    }
}

TEST_F(VectorPadEditingTest, MarkersStopShortOfTheirNeighboursAndDeleteRemovesInteriorPoints)
{
    struct Case
    {
        std::initializer_list<float> times;
        int index;
        float target, expected;
    };
    // A marker normally stops 0.001 short of its neighbour, so 0.6 gives 0.599. In the third row
    // the neighbours at 0.5 and 0.502 are so close that a full gap on both sides would leave only
    // 0.501, where the marker already is. The gap shrinks to 0.0005 there and the marker reaches
    // 0.5015.
    const Case cases[] = { { { 0.0f, 0.4f, 0.6f, 1.0f }, 1, 0.9f, 0.6f - 0.001f },
                           { { 0.0f, 0.4f, 0.6f, 1.0f }, 1, 0.0f, 0.001f },
                           { { 0.0f, 0.5f, 0.501f, 0.502f, 1.0f }, 2, 0.9f, 0.502f - 0.0005f } };
    for (const auto& c : cases)
    {
        useRoute(timedPath(c.times));
        // The pad stays in edit mode from one case to the next, so the button is pressed only for
        // the first.
        if (!pad->isEditMode())
            editButton().onClick();
        const float start = paths().get().times[static_cast<size_t>(c.index)];
        // The markers are picked at this height, while the presses at 450 in the other tests
        // insert or scrub.
        press({ timeX(start), 469.0f });
        EXPECT_EQ(pad->selectedIndex(), c.index);
        drag({ timeX(c.target), 469.0f });
        release({ timeX(c.target), 469.0f });
        EXPECT_NEAR(paths().get().times[static_cast<size_t>(c.index)], c.expected, 2e-6f);
        EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Edit Vector path point");
    }

    useRoute(timedPath({ 0.0f, 0.3f, 0.7f, 1.0f }));
    press({ timeX(0.0f), 469.0f });
    release({ timeX(0.0f), 469.0f });
    EXPECT_EQ(pad->selectedIndex(), 0);
    // Returning false leaves the key unhandled, so refusing to delete an end point does not
    // swallow it.
    EXPECT_FALSE(pad->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_EQ(paths().get().count, 4) << "the first point stays";
    press({ timeX(0.7f), 469.0f });
    release({ timeX(0.7f), 469.0f });
    EXPECT_TRUE(pad->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_EQ(paths().get().count, 3);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Edit Vector path point");
    EXPECT_TRUE(processor->getUndoManager().undo());
    EXPECT_EQ(paths().get().count, 4);
}

TEST_F(VectorPadEditingTest, ScrubbingAtTheStripsEndGivesTheTurningPhaseOfEachPlayback)
{
    useRoute(timedPath({ 0.0f, 0.3f, 0.7f, 1.0f }));
    struct Case
    {
        float playback, returnPercent, phase;
    };
    // The right end of the strip is route time 1, and the phase that reaches it depends on the
    // playback. Playback 1 gets there halfway through the cycle. Playback 0 spends its last part
    // on the return, so 20 percent gives 1 - 0.2 = 0.8. With no return the result would be 1, and
    // the largest float below 1 is used instead.
    const Case cases[] = { { 1.0f, 20.0f, 0.5f },
                           { 2.0f, 20.0f, 1.0f },
                           { 0.0f, 20.0f, 0.8f },
                           { 0.0f, 0.0f, std::nextafter(1.0f, 0.0f) } };
    for (const auto& c : cases)
    {
        setPlain("vectorMotionPlayback", c.playback);
        setPlain("vectorMotionReturn", c.returnPercent);
        // Read again for each case, because the counter goes on rising.
        const auto seeks = paths().readRequests().seek;
        const juce::Point<float> end { padWidth - 18.0f, 450.0f };
        press(end);
        EXPECT_FLOAT_EQ(pad->scrubPhaseValue(), c.phase);
        // The preview lasts only while the button is held. After the release it is gone, and
        // exactly one seek has been requested at the same phase.
        EXPECT_TRUE(paths().readPreview().active);
        release(end);
        EXPECT_EQ(paths().readRequests().seek, seeks + 1);
        EXPECT_FLOAT_EQ(paths().readRequests().seekPhase, c.phase);
        EXPECT_FALSE(paths().readPreview().active);
        // Going back from the phase must lead to route time 1 again, also for the case that stays
        // just below 1.
        EXPECT_NEAR(pad->sourceForCyclePhase(c.phase), 1.0f, 1e-5f) << "the inverse mapping";
    }
}
