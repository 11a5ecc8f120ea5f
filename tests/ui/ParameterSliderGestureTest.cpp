// The parameter slider's gestures on a real processor: fine Shift drags,
// arrow keys as complete gestures, and undo steps around each gesture.
#include "tests/ui/ControlTestKit.h"
#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/ParameterSlider.h"

using tembra::test::GestureCounter;
using tembra::test::leftButton;
using tembra::test::leftButtonShift;
using tembra::test::mouseEvent;
using tembra::ui::ParameterSlider;
using tembra::ui::ParameterSliderAttachment;

namespace
{
// Feeds mouse, wheel and key events straight into a slider's handlers and reads the effect from
// the bound parameter, the gesture counts and the undo manager. The fixture sets up a 100 x 100
// rotary slider for vectorAmount, and drag() plays a whole press, move and release. Expected
// values follow from the drag sensitivity: 240 px cover the range of 100, so 10 px are worth about
// 4.17. Tests that change modifiers in the middle of a press send the events one by one instead.
class ParameterSliderGesture : public tembra::test::ProcessorControlTest
{
protected:
    void SetUp() override
    {
        // Must run first: state() below belongs to the processor the base fixture provides.
        ProcessorControlTest::SetUp();
        slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setMouseDragSensitivity(240);
        slider.setBounds(0, 0, 100, 100);
        // The slider's name carries the parameter ID, which the value callback depends on: a later
        // test swaps in an unknown name and the callback stops.
        slider.setName("vectorAmount");
        slider.state = &state();
        attachment = std::make_unique<ParameterSliderAttachment>(state(), "vectorAmount", slider, "%");
    }

    // Detaches while the slider and the parameter state both still exist.
    void TearDown() override { attachment.reset(); }

    // Presses at (50, 50), drags through the points, releases at the last.
    void drag(std::initializer_list<std::pair<juce::Point<float>, juce::ModifierKeys>> path)
    {
        const juce::Point<float> down { 50.0f, 50.0f };
        // Each event also carries the press position, since a drag is measured from where the
        // button went down.
        slider.mouseDown(mouseEvent(slider, down, leftButton, down));
        juce::Point<float> last = down;
        for (const auto& [position, mods] : path)
        {
            slider.mouseDrag(mouseEvent(slider, position, mods, down));
            last = position;
        }
        // Released where the last drag step ended, so letting go adds no movement. With an empty
        // path that is the press point.
        slider.mouseUp(mouseEvent(slider, last, juce::ModifierKeys(), down));
    }

    // Declared before the attachment, so it is destroyed after it.
    ParameterSlider slider;
    std::unique_ptr<ParameterSliderAttachment> attachment;
};
} // namespace

TEST_F(ParameterSliderGesture, ShiftDragMovesTenTimesSlowerAndNeverJumps)
{
    drag({ { { 60.0f, 50.0f }, leftButton } });
    const float tenPixels = plain("vectorAmount");
    // 10 of 240 px over a range of 100 gives about 4.17. The later checks reuse this measured
    // value as their unit.
    EXPECT_NEAR(tenPixels, 100.0f * 10.0f / 240.0f, 0.01f);

    setPlain("vectorAmount", 0.0f);
    drag({ { { 150.0f, 50.0f }, leftButtonShift } });
    EXPECT_FLOAT_EQ(plain("vectorAmount"), tenPixels) << "100 px with Shift = 10 px without";

    // One press with Shift changing under way: 10 px plain, 100 px with Shift (worth 10), then 10
    // px plain again. The value should grow by one, two and three units without a jump at either
    // change.
    setPlain("vectorAmount", 0.0f);
    const juce::Point<float> down { 50.0f, 50.0f };
    slider.mouseDown(mouseEvent(slider, down, leftButton, down));
    slider.mouseDrag(mouseEvent(slider, { 60.0f, 50.0f }, leftButton, down));
    const double before = slider.getValue();
    slider.mouseDrag(mouseEvent(slider, { 60.0f, 50.0f }, leftButtonShift, down));
    EXPECT_DOUBLE_EQ(slider.getValue(), before) << "pressing Shift alone moves nothing";
    slider.mouseDrag(mouseEvent(slider, { 160.0f, 50.0f }, leftButtonShift, down));
    // Same position, Shift released: if the whole distance from the press were now counted at full
    // speed, the value would leap to about 45.8.
    slider.mouseDrag(mouseEvent(slider, { 160.0f, 50.0f }, leftButton, down));
    EXPECT_NEAR(slider.getValue(), 2.0 * tenPixels, 0.011) << "releasing Shift continues from the value";
    slider.mouseDrag(mouseEvent(slider, { 170.0f, 50.0f }, leftButton, down));
    slider.mouseUp(mouseEvent(slider, { 170.0f, 50.0f }, juce::ModifierKeys(), down));
    // The tolerance lies just above 0.01, the amount one arrow key moves this parameter.
    EXPECT_NEAR(plain("vectorAmount"), 3.0f * tenPixels, 0.011f);
}

TEST_F(ParameterSliderGesture, ShiftMakesTheWheelTenTimesFiner)
{
    setPlain("vectorAmount", 50.0f);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;
    const juce::Point<float> at { 50.0f, 50.0f };
    // The second wheel event is stamped one second later because the JUCE slider ignores a wheel
    // event with the same time as the previous one, taking it for a duplicate.
    const auto start = juce::Time::getCurrentTime();
    slider.mouseWheelMove(mouseEvent(slider, at, {}, at, 0, start), wheel);
    EXPECT_NEAR(plain("vectorAmount"), 53.0f, 1.0e-3f) << "0.2 x 0.15 of the range";
    slider.mouseWheelMove(mouseEvent(slider, at, juce::ModifierKeys::shiftModifier, at, 0, start + juce::RelativeTime(1.0)),
                          wheel);
    // With Shift the same turn adds 0.3 instead of 3.
    EXPECT_NEAR(plain("vectorAmount"), 53.3f, 1.0e-3f);
}

TEST_F(ParameterSliderGesture, LinearSlidersDragUnscaled)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    drag({ { { 60.0f, 50.0f }, leftButtonShift } });
    // With the rotary's scaling, 10 px under Shift would give only about 0.42, so a value above 5
    // shows that the scaling was not applied.
    EXPECT_GT(plain("vectorAmount"), 5.0f) << "Shift does not slow a linear slider";
}

TEST_F(ParameterSliderGesture, EachArrowKeyIsOneCompleteGesture)
{
    GestureCounter gestures(*state().getParameter("vectorAmount"));
    EXPECT_TRUE(slider.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_TRUE(slider.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_EQ(gestures.begins, 2);
    EXPECT_EQ(gestures.ends, 2);
    // Two keys, 0.01 each.
    EXPECT_NEAR(plain("vectorAmount"), 0.02f, 1.0e-5f);
    EXPECT_TRUE(slider.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_NEAR(plain("vectorAmount"), 0.01f, 1.0e-5f);

    EXPECT_FALSE(slider.keyPressed(juce::KeyPress(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)))
        << "an arrow with a modifier goes to the base slider, which leaves it";
    slider.setEnabled(false);
    EXPECT_FALSE(slider.keyPressed(juce::KeyPress(juce::KeyPress::upKey))) << "not consumed while disabled";
    // Still the three gestures of the accepted keys: neither refused key may open one.
    EXPECT_EQ(gestures.begins, 3);
    EXPECT_EQ(gestures.ends, 3);
    EXPECT_NEAR(plain("vectorAmount"), 0.01f, 1.0e-5f);
}

TEST_F(ParameterSliderGesture, UndoHistoryHoldsTheValuesBeforeAndAfterTheGesture)
{
    auto& undo = processor->getUndoManager();
    setPlain("vectorAmount", 30.0f); // a host change, not yet in the value tree
    // 24 px of 240 add 10 to the 30. The gesture has to store the host's 30 before it changes
    // anything, or undo would fall back to an older value than the one the drag began with.
    drag({ { { 74.0f, 50.0f }, leftButton } });
    const float dragged = plain("vectorAmount");
    EXPECT_NEAR(dragged, 40.0f, 0.01f);

    ASSERT_TRUE(undo.undo());
    EXPECT_FLOAT_EQ(plain("vectorAmount"), 30.0f) << "one undo step returns to the value before the drag";
    ASSERT_TRUE(undo.redo());
    EXPECT_FLOAT_EQ(plain("vectorAmount"), dragged);
}

TEST_F(ParameterSliderGesture, ValueCallbackRunsOnlyWhileDraggingAChange)
{
    int calls = 0;
    slider.onValueCallback = [&] { ++calls; };
    slider.setValue(12.0, juce::sendNotificationSync);
    EXPECT_EQ(calls, 0) << "not dragging";
    // Only the drag step counts; press and release on their own must not run the callback.
    drag({ { { 60.0f, 50.0f }, leftButton } });
    EXPECT_EQ(calls, 1) << "one drag step that moved the value away from the parameter";

    // The attachment still works, but the callback can no longer find a parameter under the
    // slider's name.
    slider.setName("noSuchParameter");
    drag({ { { 80.0f, 50.0f }, leftButton } });
    EXPECT_EQ(calls, 1) << "an unknown parameter: nothing";
}
