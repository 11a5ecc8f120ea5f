// Attachments and display bindings on a real processor: round trips between
// host parameters and controls, the binding list and its properties, stable-ID
// combos, the generator level with its fallback and effective values.
#include "tests/ui/ControlTestKit.h"
#include "plugin/parameterstate/SharedShapeParameters.h"
#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/SliderTravel.h"

#include <algorithm>
#include <cstdint>

using tembra::test::GestureCounter;
using namespace tembra::ui;

namespace
{
// Binds sliders and combo boxes to the parameters of a real processor and checks both directions:
// a host change must reach the control, and a user change must reach the parameter. Results are
// read back as parameter values, gesture counts, properties stored on the control and entries in
// the shared display-binding list. That list is counted by owner address, so an owner can still be
// looked up after it is deleted. Controls are declared before their attachments and so outlive
// them. The last tests call the choice sync and the effective-value lookup directly, without an
// attachment.
class ParameterAttachments : public tembra::test::ProcessorControlTest
{
};

std::unique_ptr<juce::Slider> rotaryKnob()
{
    return std::make_unique<juce::Slider>(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
}

// By address: a deleted owner's pointer is not used, only the number it held.
std::uintptr_t bindingAddress(const void* owner) { return reinterpret_cast<std::uintptr_t>(owner); }

// Counts the list entries of one owner by comparing numbers, so it neither dereferences the owner
// nor touches the bound control. Either of them may already be destroyed.
long bindingsOf(std::uintptr_t owner)
{
    const auto& list = parameterDisplayBindings();
    return std::count_if(list.begin(), list.end(), [owner](const auto& b) { return bindingAddress(b.owner) == owner; });
}

// For an owner that is still alive. Once an owner has been reset, use the overload above with an
// address saved beforehand.
long bindingsOf(const void* owner) { return bindingsOf(bindingAddress(owner)); }

// IDs run from 1 to count because a JUCE combo box reserves ID 0 for "nothing selected". Item text
// and ID carry the same number, so "Item 3" has ID 3.
void fillItems(juce::ComboBox& combo, int count)
{
    for (int id = 1; id <= count; ++id)
        combo.addItem("Item " + juce::String(id), id);
}
} // namespace

TEST_F(ParameterAttachments, SliderFollowsTheHostAndDragsWriteOneGesture)
{
    auto knob = rotaryKnob();
    // These properties play the part of leftovers from an earlier binding. Attaching has to clear
    // the two feedback values, or the knob would keep showing another parameter's state.
    knob->getProperties().set("tembraEffectiveValue", 3.0);
    knob->getProperties().set("tembraEffectivePosition", 0.3);
    knob->getProperties().set("tembraSceneLocked", true);
    auto attachment = std::make_unique<ParameterSliderAttachment>(state(), "lfo2RateHz", *knob, "Hz");
    auto& properties = knob->getProperties();
    EXPECT_FALSE(properties.contains("tembraEffectiveValue")) << "stale feedback of an earlier binding";
    EXPECT_FALSE(properties.contains("tembraEffectivePosition"));
    EXPECT_EQ(properties["tembraParameterId"].toString(), "lfo2RateHz");
    EXPECT_EQ(static_cast<int>(properties["accentRole"]), 3);
    // The attachment enters itself as the owner, so its own address is the key for finding and
    // removing the entry.
    EXPECT_EQ(bindingsOf(attachment.get()), 1);

    setPlain("lfo2RateHz", 4.5f);
    EXPECT_NEAR(knob->getValue(), 4.5, 1.0e-6) << "host change reaches the control";

    GestureCounter gestures(*state().getParameter("lfo2RateHz"));
    {
        // The notification object sends drag start when it is built and drag end when it goes out
        // of scope. Both value changes therefore fall into one gesture, and the block must close
        // before the counts are read.
        const juce::Slider::ScopedDragNotification drag(*knob);
        knob->setValue(6.0, juce::sendNotificationSync);
        knob->setValue(7.25, juce::sendNotificationSync);
    }
    EXPECT_FLOAT_EQ(plain("lfo2RateHz"), 7.25f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);

    // Taken before the reset, since the pointer is gone afterwards. The properties reference stays
    // valid because it belongs to the knob, not to the attachment.
    const auto owner = bindingAddress(attachment.get());
    // Set again so that the check below tests removal on destruction, whatever attaching did with
    // the first value.
    properties.set("tembraSceneLocked", true);
    attachment.reset();
    EXPECT_EQ(bindingsOf(owner), 0);
    EXPECT_FALSE(properties.contains("tembraParameterId")) << "the binding's properties go with it";
    EXPECT_FALSE(properties.contains("tembraSceneLocked"));
}

TEST_F(ParameterAttachments, SliderGetsPrecisionTravelAndTheVectorDoubleClickValue)
{
    auto release = rotaryKnob();
    ParameterSliderAttachment releaseAttachment(state(), "releaseMs", *release, "ms");
    EXPECT_TRUE(static_cast<bool>(release->getProperties()["tembraPrecisionTravel"])) << "0..10000 ms, linear";
    EXPECT_EQ(release->proportionOfLengthToValue(1.0), 10000.0);
    // Replaces the linear precision travel with a curved one: half the travel now gives 250 of
    // 10000 ms, so short times get most of the knob's way.
    configureGeneratorInteraction(*release, "releaseMs");
    EXPECT_FALSE(release->getProperties().contains("tembraPrecisionTravel"));
    EXPECT_NEAR(release->proportionOfLengthToValue(0.5), 250.0, 1.0e-6);
    // Changing the travel must not cut the link to the parameter, so a host value is sent through
    // after the new mapping is in place.
    setPlain("releaseMs", 1234.5f);
    EXPECT_NEAR(release->getValue(), 1234.5, 1.0e-3) << "the attachment still carries host changes";

    auto cutoff = rotaryKnob();
    ParameterSliderAttachment cutoffAttachment(state(), "filterCutoffHz", *cutoff, "Hz");
    EXPECT_FALSE(cutoff->getProperties().contains("tembraPrecisionTravel")) << "a skewed range stays";

    auto vector = rotaryKnob();
    ParameterSliderAttachment vectorAttachment(state(), "vectorAmount", *vector, "%");
    // A new JUCE slider has no double-click value of its own, so the 100 comes from binding this
    // parameter.
    EXPECT_DOUBLE_EQ(vector->getDoubleClickReturnValue(), 100.0);

    auto unknown = rotaryKnob();
    // Binding an ID the state does not know must neither fail nor skip the bookkeeping: the ID is
    // still recorded on the control.
    ParameterSliderAttachment unknownAttachment(state(), "noSuchParameter", *unknown, "");
    EXPECT_EQ(unknown->getProperties()["tembraParameterId"].toString(), "noSuchParameter");
}

TEST_F(ParameterAttachments, RemovingABindingKeepsOtherOwnersAndToleratesDeadControls)
{
    // The two integers serve only as distinct owner addresses; their values are not read.
    int pageA = 0;
    int pageB = 0;
    auto kept = std::make_unique<juce::Slider>();
    auto dying = std::make_unique<juce::Slider>();
    kept->getProperties().set("tembraParameterId", "attackMs");
    addParameterDisplayBinding(&pageA, state(), *kept);
    addParameterDisplayBinding(&pageB, state(), *dying);
    // The dying slider is bound by both owners and page A also holds a living one. Removing A
    // therefore has to pass over a dead control, clear the properties of a living one and leave
    // B's entry alone.
    addParameterDisplayBinding(&pageA, state(), *dying);
    // Destroyed before any removal, so both removals below meet an entry whose control no longer
    // exists.
    dying.reset();

    removeParameterDisplayBinding(&pageA);
    EXPECT_EQ(bindingsOf(&pageA), 0);
    EXPECT_EQ(bindingsOf(&pageB), 1) << "another owner's entry stays, even with a dead control";
    EXPECT_FALSE(kept->getProperties().contains("tembraParameterId"));
    removeParameterDisplayBinding(&pageB);
    EXPECT_EQ(bindingsOf(&pageB), 0);
}

TEST_F(ParameterAttachments, ChoiceComboRecordsTheSelectionTheParameterTook)
{
    juce::ComboBox combo;
    const auto* choices = tembra::choiceTextsOf(state().getParameter("mod1Source"));
    ASSERT_NE(choices, nullptr);
    // Items get IDs from 1 in the order of the parameter's choices, so the item index equals the
    // parameter value and the ID is one more. They are added before attaching so that the current
    // value has an item to select.
    combo.addItemList(*choices, 1);
    combo.getProperties().set("tembraEffectiveChoiceText", "stale");
    ParameterComboAttachment attachment(state(), "mod1Source", combo);
    EXPECT_FALSE(combo.getProperties().contains("tembraEffectiveChoiceText"));
    EXPECT_EQ(combo.getProperties()["tembraParameterId"].toString(), "mod1Source");

    // Index 3 writes parameter value 3. The observed choice is stored as the item ID, hence 4,
    // while its text comes from choices[3].
    combo.setSelectedItemIndex(3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain("mod1Source"), 3.0f);
    EXPECT_EQ(static_cast<int>(combo.getProperties()["tembraObservedChoice"]), 4);
    EXPECT_EQ(combo.getProperties()["tembraObservedChoiceText"].toString(), (*choices)[3]);

    setPlain("mod1Source", 5.0f);
    EXPECT_EQ(combo.getSelectedItemIndex(), 5) << "host change reaches the combo";
    EXPECT_EQ(static_cast<int>(combo.getProperties()["tembraObservedChoice"]), 6);
}

TEST_F(ParameterAttachments, StableIdComboReadsTheExtensionsInOrder)
{
    juce::ComboBox combo;
    // Enough items to cover the highest ID expected below, 48. An ID without an item could not be
    // shown as selected.
    fillItems(combo, 60);
    IdMappedComboAttachment attachment(state(), "mod1Source", combo, "mod1SourceV6", "mod1SourceV47",
                                       "mod1SourceNoteEventV151", "mod1SourceLorenzZV167");
    auto& properties = combo.getProperties();
    EXPECT_TRUE(static_cast<bool>(properties["tembraChoiceUsesStableIds"]));
    EXPECT_EQ(properties["tembraExtraSourceId"].toString(), "mod1SourceV6");
    EXPECT_EQ(properties["tembraExpandedSourceId"].toString(), "mod1SourceV47");
    EXPECT_EQ(combo.getSelectedId(), 1) << "all zero: primary 0 + 1";

    // Earlier parameters are not set back to zero as the test goes on, so each check also shows
    // which one takes precedence. Primary 5 gives ID 6; with the primary still at 5, the first
    // extension at 2 gives 36.
    setPlain("mod1Source", 5.0f);
    EXPECT_EQ(combo.getSelectedId(), 6);
    setPlain("mod1SourceV6", 2.0f);
    EXPECT_EQ(combo.getSelectedId(), 36);
    // Not checked alone: it is non-zero when the note-event parameter is set, so the 46 shows that
    // the later extension decides. The last one then overrides all the others with 48.
    setPlain("mod1SourceV47", 3.0f);
    setPlain("mod1SourceNoteEventV151", 2.0f);
    EXPECT_EQ(combo.getSelectedId(), 46) << "note-event wins over expanded";
    setPlain("mod1SourceLorenzZV167", 1.0f);
    EXPECT_EQ(combo.getSelectedId(), 48);
}

TEST_F(ParameterAttachments, StableIdComboWritesOnlyRealAcceptedSelections)
{
    juce::ComboBox combo;
    fillItems(combo, 60);
    IdMappedComboAttachment attachment(state(), "mod1Source", combo);
    GestureCounter gestures(*state().getParameter("mod1Source"));

    // ID 8 is written as 7, because primary values count from 0 and item IDs from 1.
    combo.setSelectedId(8, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain("mod1Source"), 7.0f);
    EXPECT_EQ(gestures.begins, 1) << "one complete gesture";
    EXPECT_EQ(gestures.ends, 1);

    combo.setSelectedId(0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain("mod1Source"), 7.0f) << "item 0 writes nothing";

    // The check receives the parameter value, not the item ID: ID 12 arrives as 11, is not below
    // 10, and nothing is written.
    attachment.selectionCheck = [](float v) { return v < 10.0f; };
    combo.setSelectedId(12, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain("mod1Source"), 7.0f) << "refused by the check";

    // Starts at -1, which no real item produces, so a writer that was not called would show. ID 4
    // becomes 3, passes the check that is still installed and goes to the writer alone.
    float written = -1.0f;
    attachment.selectionWriter = [&](float v) { written = v; };
    combo.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(written, 3.0f);
    EXPECT_FLOAT_EQ(plain("mod1Source"), 7.0f) << "the writer replaces the primary write";
}

TEST_F(ParameterAttachments, SyncKeepsAPendingUserChoice)
{
    juce::ComboBox combo;
    fillItems(combo, 8);
    // The first sync selects the item and remembers 3 as the observed state. With no text given,
    // the item's own text is recorded.
    syncChoiceFromState(combo, 3, {});
    EXPECT_EQ(combo.getSelectedId(), 3);
    EXPECT_EQ(combo.getProperties()["tembraObservedChoiceText"].toString(), "Item 3");

    combo.setSelectedId(5, juce::dontSendNotification); // the user's choice, not yet in the state
    // The state still equals the remembered 3 while the combo shows 5, so the difference counts as
    // a user choice on its way and is kept. Selecting 3 here would undo the user's click.
    syncChoiceFromState(combo, 3, {});
    EXPECT_EQ(combo.getSelectedId(), 5) << "the state has not caught up yet";

    // The state now agrees with the combo, so 5 becomes the new remembered value.
    syncChoiceFromState(combo, 5, {});
    EXPECT_EQ(static_cast<int>(combo.getProperties()["tembraObservedChoice"]), 5);

    // Without the remembered value there is nothing to compare with, so the 2 in the combo is not
    // taken for a pending choice and the state's 5 is recorded.
    combo.getProperties().remove("tembraObservedChoice"); // a page rebuilt the items
    combo.setSelectedId(2, juce::dontSendNotification);
    syncChoiceFromState(combo, 5, "Custom");
    EXPECT_EQ(static_cast<int>(combo.getProperties()["tembraObservedChoice"]), 5);
    EXPECT_EQ(combo.getProperties()["tembraObservedChoiceText"].toString(), "Custom");
    EXPECT_EQ(combo.getText(), "Custom") << "a given text replaces the shown one";
}

TEST_F(ParameterAttachments, GeneratorLevelShowsTheFallbackUntilTheFirstEdit)
{
    auto knob = rotaryKnob();
    setPlain("lfo1Amount", 40.0f);
    // A level above 100 lies outside the knob's range of -100 to 100 and stands for "not set". The
    // fallback checks below depend on starting there.
    ASSERT_GT(plain("lfo1LevelV47"), 100.0f) << "the level starts unset";
    auto attachment = std::make_unique<GeneratorLevelAttachment>(state(), "lfo1LevelV47", "lfo1Amount", *knob);
    EXPECT_EQ(knob->getMinimum(), -100.0);
    EXPECT_EQ(knob->getMaximum(), 100.0);
    EXPECT_DOUBLE_EQ(knob->getValue(), 40.0) << "the fallback while the level is unset";
    // While the level is unset, the knob has to follow later changes of the fallback too, not just
    // its value at attach time.
    setPlain("lfo1Amount", 55.0f);
    EXPECT_DOUBLE_EQ(knob->getValue(), 55.0);

    GestureCounter gestures(*state().getParameter("lfo1LevelV47"));
    {
        // The first edit writes the level parameter, which brings it into range and ends the
        // fallback. Two changes in one drag still make one gesture.
        const juce::Slider::ScopedDragNotification drag(*knob);
        knob->setValue(30.0, juce::sendNotificationSync);
        knob->setValue(20.0, juce::sendNotificationSync);
    }
    EXPECT_FLOAT_EQ(plain("lfo1LevelV47"), 20.0f);
    EXPECT_FLOAT_EQ(plain("lfo1Amount"), 55.0f) << "the fallback is never written";
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);

    setPlain("lfo1Amount", 70.0f);
    EXPECT_DOUBLE_EQ(knob->getValue(), 20.0) << "from now on the level shows";
    knob->setValue(-12.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain("lfo1LevelV47"), -12.5f);
    EXPECT_EQ(gestures.begins, 2) << "a change outside a drag is its own gesture";

    const auto owner = bindingAddress(attachment.get());
    attachment.reset();
    EXPECT_EQ(bindingsOf(owner), 0);
    // The knob itself still moves to 5, but nothing listens any more, so the level keeps -12.5.
    // The next attachment then finds the knob at 5.
    knob->setValue(5.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain("lfo1LevelV47"), -12.5f) << "detached";

    GeneratorLevelAttachment missing(state(), "noSuchLevel", "noSuchFallback", *knob);
    EXPECT_DOUBLE_EQ(knob->getValue(), 5.0) << "no parameters: nothing fails, nothing moves";
}

TEST_F(ParameterAttachments, EffectiveValueComesFromTheNearestFrame)
{
    // Builds the chain editor, page, knob. The lookup starts at the knob and climbs through its
    // parents until it finds a frame.
    juce::Component editor;
    juce::Component page;
    juce::Slider knob;
    editor.addAndMakeVisible(page);
    page.addAndMakeVisible(knob);
    EXPECT_DOUBLE_EQ(effectiveParameterValue(knob, "filterCutoffHz", 18000.0, false), 18000.0) << "no frame";

    // Raw new is right here: DynamicObject is reference-counted, and the juce::var made from it
    // below takes ownership.
    auto* effective = new juce::DynamicObject();
    effective->setProperty("filterCutoffHz", 950.0);
    editor.getProperties().set("tembraEffectiveFrame", juce::var(effective));
    // A second frame under another property name. The last argument of the lookup chooses between
    // them: false reads the effective frame (950), true the static one (1200).
    auto* fixed = new juce::DynamicObject();
    fixed->setProperty("filterCutoffHz", 1200.0);
    editor.getProperties().set("tembraStaticFrame", juce::var(fixed));

    EXPECT_DOUBLE_EQ(effectiveParameterValue(knob, "filterCutoffHz", 18000.0, false), 950.0);
    EXPECT_DOUBLE_EQ(effectiveParameterValue(knob, "filterCutoffHz", 18000.0, true), 1200.0);
    EXPECT_DOUBLE_EQ(effectiveParameterValue(knob, "attackMs", 10.0, false), 10.0) << "not in the frame";
    EXPECT_DOUBLE_EQ(effectiveParameterValue(knob, "", 1.0, false), 1.0);

    auto* nearer = new juce::DynamicObject();
    nearer->setProperty("filterCutoffHz", 440.0);
    // The page lies between the knob and the editor, so its frame is met first and hides the
    // editor's 950.
    page.getProperties().set("tembraEffectiveFrame", juce::var(nearer));
    EXPECT_DOUBLE_EQ(effectiveParameterValue(knob, "filterCutoffHz", 18000.0, false), 440.0);
}
