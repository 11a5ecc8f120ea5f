// The dial on a real processor: binding, typed values, read-only display,
// tooltip lines and layout.
#include "tests/ui/ControlTestKit.h"
#include "ui/foundation/ControlValueText.h"
#include "ui/foundation/Tembra3Dial.h"

#include <algorithm>

using tembra::test::GestureCounter;
using tembra::ui::parameterDisplayBindings;

namespace
{
// The processor is shared by the whole suite. The base SetUp restores parameter values and clears
// the undo history, but a dial, its bindings and its gesture counter live inside one test.
class DialTest : public tembra::test::ProcessorControlTest
{
protected:
    // The base SetUp does not reset this state property, so without the removal a test that turns
    // tooltips off would affect the ones after it.
    void TearDown() override { state().state.removeProperty("uiTooltipsEnabled", nullptr); }

    static void flushMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(5); }

    // Types into the readout's numeric field and presses Return.
    static void type(Tembra3Dial& dial, const juce::String& text)
    {
        // A failed ASSERT returns from this helper only; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(dial.keyPressed(juce::KeyPress(juce::KeyPress::returnKey))) << "Enter opens the field";
        auto* editor = dial.readout.getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        // setText bypasses the editor's input filter, so text such as "3abc" reaches the parser,
        // which typing would not allow.
        editor->setText(text, false);
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        flushMessages(); // the editor reports Return through a posted message
        EXPECT_FALSE(dial.readout.isBeingEdited());
    }

    // The binding list is shared by all controls, so entries are matched by the control's address
    // instead of relying on the list's size.
    static long bindingsOfControl(const juce::Component& control)
    {
        const auto& list = parameterDisplayBindings();
        return std::count_if(list.begin(), list.end(), [&](const auto& b) { return b.control.get() == &control; });
    }
};
} // namespace

TEST_F(DialTest, TypedValuesAreParsedClampedAndSnappedInOneGesture)
{
    Tembra3Dial dial;
    dial.setBounds(0, 0, 74, 100);
    dial.bind(state(), "vectorAmount", "Morph", "%", 0);
    GestureCounter gestures(*state().getParameter("vectorAmount"));

    struct Case
    {
        const char* typed;
        float expected;
        int gestures; // new gestures after this entry
    };
    // The order matters: each entry starts from the value the one before it left. The rejected
    // texts expect 2 because "+2" set it, and "2" makes no gesture for the same reason.
    const Case cases[] = {
        { "1,5", 1.5f, 1 },   // decimal comma
        { "+2", 2.0f, 1 },    // one leading plus
        { "+-1", 2.0f, 0 },   // a plus before another sign
        { "3abc", 2.0f, 0 },  // unparsed rest
        { "", 2.0f, 0 },      // empty
        { "inf", 2.0f, 0 },   // not finite
        { "1e999", 2.0f, 0 }, // out of range
        { "2", 2.0f, 0 },     // no change: no gesture
        { "2.5e1", 25.0f, 1 },
        { "-7", 0.0f, 1 },    // below the minimum
        { "250", 100.0f, 1 }, // above the maximum
        { "12.3456", 12.35f, 1 },
    };
    int expectedGestures = 0;
    for (const auto& c : cases)
    {
        type(dial, c.typed);
        // The counter is never reset, so the expectation is a running total. Checking begins and
        // ends separately also catches a gesture left open.
        expectedGestures += c.gestures;
        EXPECT_FLOAT_EQ(plain("vectorAmount"), c.expected) << "'" << c.typed << "'";
        EXPECT_EQ(gestures.begins, expectedGestures) << "'" << c.typed << "'";
        EXPECT_EQ(gestures.ends, expectedGestures) << "'" << c.typed << "'";
        // This holds for rejected and adjusted entries too: after "3abc" the readout returns to
        // "2", and after "250" it shows "100".
        EXPECT_EQ(dial.readout.getText(), tembra::ui::formatControlNumber(c.expected, 0.01))
            << "the readout shows the value again after '" << c.typed << "'";
    }

    Tembra3Dial stepped;
    stepped.bind(state(), "mod1SourceV6", "Extra", "", 0);
    type(stepped, "2.6");
    EXPECT_FLOAT_EQ(plain("mod1SourceV6"), 3.0f) << "a stepped parameter snaps";
}

TEST_F(DialTest, NumericFieldStartsWithTheValueAndTakesOnlyNumberCharacters)
{
    Tembra3Dial dial;
    dial.bind(state(), "attackMs", "Attack", "ms", 0);
    // Written after binding, so the field has to open with the parameter's current value and not
    // the one it had at bind time.
    setPlain("attackMs", 12.5f);
    ASSERT_TRUE(dial.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    auto* editor = dial.readout.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getText(), "12.5");
    editor->setText({}, false);
    // Unlike setText, insertTextAtCaret runs the input filter, which drops the letters but lets
    // the decimal comma through: "3abc,5" becomes "3,5", later parsed as 3.5.
    editor->insertTextAtCaret("3abc,5");
    EXPECT_EQ(editor->getText(), "3,5");
    // What Return does. (Headless, the editor has no keyboard focus, so its
    // typed-text notification would discard the edit as a focus loss does.)
    dial.readout.hideEditor(false);
    EXPECT_FLOAT_EQ(plain("attackMs"), 3.5f);
    EXPECT_EQ(dial.readout.getText(), "3.5");
}

TEST_F(DialTest, EnterOnAnUnboundDialIsNotConsumedAndUnknownIdsStayInactive)
{
    // Returning false from keyPressed hands the key on to the parent component, so a dial with
    // nothing to edit must not claim Return.
    Tembra3Dial unbound;
    EXPECT_FALSE(unbound.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    unbound.commitNumericEntry(); // nothing to do, nothing fails
    EXPECT_TRUE(unbound.knob.getTooltip().isEmpty());

    Tembra3Dial ghost;
    // An unknown ID is not an error: the dial still takes its caption and tooltip, but both parts
    // are disabled and nothing is attached.
    ghost.bind(state(), "noSuchParameter", "Ghost", "Hz", 0);
    EXPECT_FALSE(ghost.knob.isEnabled());
    EXPECT_FALSE(ghost.readout.isEnabled());
    EXPECT_EQ(ghost.getCaption(), "Ghost");
    EXPECT_TRUE(ghost.knob.getTooltip().startsWith("Ghost: "));
    EXPECT_TRUE(ghost.knob.getTooltip().contains("\nInactive for the current configuration."));
    EXPECT_FALSE(ghost.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(bindingsOfControl(ghost.knob), 0) << "no attachment";

    Tembra3Dial dial;
    dial.bind(state(), "attackMs", "Attack", "ms", 0);
    EXPECT_FALSE(dial.keyPressed(juce::KeyPress('a'))) << "other keys pass on";
}

TEST_F(DialTest, TooltipShowsBaseHintsHelpAndScene)
{
    Tembra3Dial dial;
    dial.bind(state(), "releaseMs", "Release", "ms", 0);
    setPlain("releaseMs", 300.0f);
    // Reads the tooltip anew on each call, since the text changes several times during the test.
    auto tip = [&] { return dial.knob.getTooltip(); };
    EXPECT_TRUE(tip().startsWith("Release: 300 ms\nDrag to edit; Shift: fine adjustment."));
    EXPECT_TRUE(tip().contains("\nRelease starts at the current level; zero has no tail."));
    EXPECT_EQ(dial.readout.getTooltip(), tip());
    EXPECT_EQ(dial.readout.getText(), "300");

    // Setting a component property notifies nobody, so updateTooltip() has to follow each write
    // before the text is checked.
    auto& properties = dial.knob.getProperties();
    // Differs from the stored 300 by 0.000001, below the tolerance, so it counts as the same value
    // and adds no base line.
    properties.set("tembraEffectiveValue", 300.000001);
    dial.updateTooltip();
    EXPECT_FALSE(tip().contains("Base:")) << "within 1e-5";
    // Now the two values differ: the tooltip and formattedValue() lead with the effective 450, and
    // the stored 300 moves to the base line.
    properties.set("tembraEffectiveValue", 450.0);
    dial.updateTooltip();
    EXPECT_TRUE(tip().startsWith("Release: 450 ms\nBase: 300 ms\n"));
    EXPECT_EQ(dial.formattedValue(), "450 ms");
    EXPECT_EQ(dial.readout.getText(), "300") << "the readout edits the stored value";

    // The scene line is expected last, after the base value, hints and help.
    properties.set("tembraSceneLocked", true);
    dial.updateTooltip();
    EXPECT_TRUE(tip().endsWith("\nSCENE / 100%"));
}

TEST_F(DialTest, ReadOnlyDialShowsButDoesNotEdit)
{
    Tembra3Dial dial;
    dial.bind(state(), "lfo1RateHz", "Rate", "Hz", 1);
    dial.setReadOnly(true);
    EXPECT_FALSE(dial.knob.isEnabled());
    EXPECT_FALSE(dial.readout.isEnabled());
    EXPECT_TRUE(static_cast<bool>(dial.knob.getProperties()["allowReadOnlyModTarget"]));
    EXPECT_TRUE(dial.knob.getTooltip().contains(
        "\nTempo sync is active. Set the cycle length with DIV, or choose Free to edit Hz."));
    EXPECT_FALSE(dial.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    const float before = plain("lfo1RateHz");
    // Return no longer opens the field, so this takes the other route: setting the label's text
    // with a synchronous notification runs its change handling at once. The parameter must keep
    // its value and the readout must go back to showing it.
    dial.readout.setText("5", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain("lfo1RateHz"), before) << "typed text is ignored";
    EXPECT_EQ(dial.readout.getText(), tembra::ui::formatControlNumber(before, dial.knob.getInterval()));

    dial.setReadOnly(false);
    EXPECT_TRUE(dial.knob.isEnabled());
    // Made read-only again just before binding the same parameter, so the checks below show that
    // bind() itself clears the state and its knob property.
    dial.setReadOnly(true);
    dial.bind(state(), "lfo1RateHz", "Rate", "Hz", 1);
    EXPECT_FALSE(dial.isReadOnly()) << "binding clears read-only";
    EXPECT_FALSE(dial.knob.getProperties().contains("allowReadOnlyModTarget"));
    EXPECT_TRUE(dial.knob.isEnabled());
}

TEST_F(DialTest, BindingSetsTheKnobUpAndRebindingLeavesOneBinding)
{
    Tembra3Dial dial;
    // Passes accent role 4 but expects 0 below, whereas the cutoff binding further down keeps the
    // 2 it is given.
    dial.bind(state(), "attackMs", "Attack", "ms", 4);
    EXPECT_EQ(dial.getName(), "attackMs");
    EXPECT_EQ(dial.knob.getName(), "attackMs");
    EXPECT_EQ(dial.readout.getComponentID(), "home.value.attackMs");
    EXPECT_EQ(dial.readout.getTitle(), "Attack (ms)");
    EXPECT_EQ(static_cast<int>(dial.knob.getProperties()["accentRole"]), 0) << "the generator role replaces the caller's";
    // The knob's travel is skewed: half way round stands for 250 ms. The small tolerance allows
    // for rounding in the skew calculation.
    EXPECT_NEAR(dial.knob.proportionOfLengthToValue(0.5), 250.0, 1.0e-6) << "generator centre";
    EXPECT_DOUBLE_EQ(dial.knob.getDoubleClickReturnValue(), 10.0) << "the parameter's default";
    EXPECT_EQ(dial.knob.getTextFromValue(1500.0), "1500 ms") << "the pop-up text is unit-blind";
    EXPECT_EQ(bindingsOfControl(dial.knob), 1);

    // Plants a leftover effective value. If binding kept it, the dial would display 999 for a
    // parameter it no longer shows.
    dial.knob.getProperties().set("tembraEffectiveValue", 999.0);
    dial.bind(state(), "filterCutoffHz", "Cutoff", "Hz", 2);
    EXPECT_EQ(bindingsOfControl(dial.knob), 1);
    EXPECT_EQ(static_cast<int>(dial.knob.getProperties()["accentRole"]), 2);
    EXPECT_FALSE(dial.knob.getProperties().contains("tembraEffectiveValue"));
    setPlain("filterCutoffHz", 1500.0f);
    EXPECT_EQ(dial.formattedValue(), "1.5 kHz");

    dial.bind(state(), "vectorAmount", "Morph", "%", 0);
    EXPECT_DOUBLE_EQ(dial.knob.getDoubleClickReturnValue(), 100.0);
    // Nothing in this test writes vectorAmount, so it is still at the default SetUp restored. The
    // zero text is expected there, although a double-click would go to 100.
    dial.zeroText = "Off";
    EXPECT_EQ(dial.formattedValue(), "Off");
}

TEST_F(DialTest, NegativeTextShowsBelowZeroUntilTheNextBind)
{
    Tembra3Dial dial;
    dial.bind(state(), "oscillatorGain", "Level", "dB", 0);
    dial.negativeText = "Below";
    setPlain("oscillatorGain", -6.0f);
    EXPECT_EQ(dial.formattedValue(), "Below");
    // The parameter stays at -6 across the second bind, so the change from "Below" to "-6 dB" can
    // only come from binding having cleared the text.
    dial.bind(state(), "oscillatorGain", "Level", "dB", 0);
    EXPECT_EQ(dial.formattedValue(), "-6 dB");
}

TEST_F(DialTest, GeneratorLevelDialEditsTheLevelAndResetsToTheFallbackDefault)
{
    Tembra3Dial dial;
    setPlain("lfo1Amount", 40.0f);
    // Two parameters are involved: the level has not been set, so the knob is expected to start at
    // the 40 held by lfo1Amount. A double-click still goes to 100, not to that 40.
    dial.bindGeneratorLevel(state(), "lfo1LevelV47", "lfo1Amount", "Level", 1);
    EXPECT_DOUBLE_EQ(dial.knob.getValue(), 40.0);
    EXPECT_DOUBLE_EQ(dial.knob.getDoubleClickReturnValue(), 100.0);
    EXPECT_EQ(bindingsOfControl(dial.knob), 1) << "the level attachment's entry only";

    GestureCounter gestures(*state().getParameter("lfo1LevelV47"));
    // The typed value goes to the level parameter in one gesture, and lfo1Amount keeps its 40.
    type(dial, "20");
    EXPECT_FLOAT_EQ(plain("lfo1LevelV47"), 20.0f);
    EXPECT_FLOAT_EQ(plain("lfo1Amount"), 40.0f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);
}

TEST_F(DialTest, TooltipPreferenceSwitchesTheDragPopup)
{
    // Set before the dial is bound, so the preference is already in the state when the knob is set
    // up.
    state().state.setProperty("uiTooltipsEnabled", false, nullptr);
    Tembra3Dial dial;
    dial.setBounds(0, 0, 74, 100);
    dial.bind(state(), "vectorAmount", "Morph", "%", 0);
    const juce::Point<float> centre { 37.0f, 37.0f };
    dial.knob.mouseDown(tembra::test::mouseEvent(dial.knob, centre, tembra::test::leftButton, centre));
    EXPECT_EQ(dial.knob.getCurrentPopupDisplay(), nullptr);
    // Ends the drag that mouseDown began, before the dial is destroyed.
    dial.knob.mouseUp(tembra::test::mouseEvent(dial.knob, centre, juce::ModifierKeys(), centre));
    // (With the pop-up on, JUCE puts it on the desktop, which needs a display:
    // that half belongs to the window tests.)
}

TEST_F(DialTest, LayoutsPlaceKnobAndReadout)
{
    Tembra3Dial dial;
    dial.badgeNumber = 2;
    dial.compactReadout = true;
    // Layout runs when the size changes, so the badge and layout options are set before setBounds.
    // The 66-pixel knob is centred at (74 - 66) / 2 = 4 and ends at 29 + 66 = 95; the readout
    // follows 2 pixels below, at 97.
    dial.setBounds(0, 0, 74, 130);
    EXPECT_EQ(dial.knob.getBounds(), juce::Rectangle<int>(4, 29, 66, 66)) << "min(74, 66, 130 - 51)";
    EXPECT_EQ(dial.readout.getBounds(), juce::Rectangle<int>(0, 97, 74, 20));

    Tembra3Dial standard;
    standard.setBounds(0, 0, 60, 90);
    // Here the readout starts directly under the knob, at 52, without the compact layout's 2-pixel
    // gap.
    EXPECT_EQ(standard.knob.getBounds(), juce::Rectangle<int>(4, 0, 52, 52));
    EXPECT_EQ(standard.readout.getBounds(), juce::Rectangle<int>(0, 52, 60, 17));

    Tembra3Dial side;
    side.sideLayout = true;
    side.maximumKnobSize = 48;
    side.setBounds(0, 0, 200, 70);
    // maximumKnobSize caps the knob at 48, centred vertically at (70 - 48) / 2 = 11. The readout
    // starts 10 pixels to its right, at 58, and takes the remaining 200 - 58 = 142.
    EXPECT_EQ(side.knob.getBounds(), juce::Rectangle<int>(0, 11, 48, 48));
    EXPECT_EQ(side.readout.getBounds(), juce::Rectangle<int>(58, 22, 142, 20));

    Tembra3Dial tiny;
    // Too small for the space the layout reserves around the knob, so the computed size has to
    // stop at zero.
    tiny.setBounds(0, 0, 5, 10);
    EXPECT_EQ(tiny.knob.getWidth(), 0) << "never negative";
}

TEST_F(DialTest, CaptionDisablingAndDestructionKeepEverythingInStep)
{
    // Taken as a baseline because the list is shared; the test checks the change in size, not an
    // absolute count.
    const auto entriesBefore = parameterDisplayBindings().size();
    auto dial = std::make_unique<Tembra3Dial>();
    dial->bind(state(), "attackMs", "Attack", "ms", 0);
    EXPECT_EQ(parameterDisplayBindings().size(), entriesBefore + 1);
    dial->setCaption("Onset");
    EXPECT_EQ(dial->knob.getTitle(), "Onset");
    EXPECT_EQ(dial->readout.getTitle(), "Onset (ms)");
    EXPECT_TRUE(dial->knob.getTooltip().startsWith("Onset: "));

    ASSERT_TRUE(dial->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    // Typed but not committed, so disabling the dial finds an open edit. The 10 expected below is
    // the parameter's default, which shows that 99 was never written.
    dial->readout.getCurrentTextEditor()->setText("99", false);
    dial->setEnabled(false);
    EXPECT_FALSE(dial->readout.isBeingEdited()) << "disabling discards the edit";
    EXPECT_FLOAT_EQ(plain("attackMs"), 10.0f);

    // Destroys the dial while the processor lives on, so its entry in the shared list has to go
    // with it.
    dial.reset();
    EXPECT_EQ(parameterDisplayBindings().size(), entriesBefore) << "the dial removed its binding";
    setPlain("attackMs", 50.0f); // no attachment is left to reach the dead knob
}
