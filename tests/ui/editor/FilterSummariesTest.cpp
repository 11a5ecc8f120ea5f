// The SYNTH, CHARACTER and ROUTING filter areas of a real editor after the
// summaries refresh: summary text, knob context, the RESPONSE binding and its
// enabled items, captions, the CHARACTER model and slope rows and the ROUTING
// response of filter 2; plus a scene-locked knob whose caption stays enabled.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/pages/FilterSummaries.h"
#include "ui/pages/TabPages.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::itemIds;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
// Returns item ids in list order, not indices, so a result can be compared with the ids a
// selection uses.
juce::Array<int> enabledItems(const juce::ComboBox& combo)
{
    juce::Array<int> ids;
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.isItemEnabled(combo.getItemId(i)))
            ids.add(combo.getItemId(i));
    return ids;
}
} // namespace

class FilterSummaries : public EditorFixture
{
protected:
    // The assertion catches a misspelt id. It leaves this helper but not the calling test, so the
    // test is marked failed and its remaining lines still run.
    void set(const juce::String& id, float value)
    {
        ASSERT_NE(processor->getParameterState().getParameter(id), nullptr) << id;
        processor->setParameterActualValueOnMessageThread(id, value);
    }
    // Filter 1 or 2 back to the classic model with nothing newer chosen.
    void classic(int n)
    {
        // The newer model parameters must be zero for the classic one to count: with ModelV2 at 4
        // the summary reads Formant although Model is still 1. The mode ids are irregular,
        // filterMode for the first filter and filter2Mode for the second, so they cannot be built
        // from the prefix.
        const juce::String p = "filter" + juce::String(n);
        for (const auto* suffix : { "ModelV4", "ModelV3", "ModelV2", "ResponseV2", "FeedbackDrive", "LadderCircuitV58" })
            set(p + suffix, 0.0f);
        set(p + "Model", 1.0f); // Ladder 24
        set(n == 1 ? "filterMode" : "filter2Mode", 0.0f);
    }
    void refresh() { editor->refreshSynthFilterSummary(); }
    tembra::ui::pages::SynthPage& synth() { return editor->getTabPageControls().synth; }
    tembra::ui::pages::CharacterPage& character() { return editor->getTabPageControls().character; }
    tembra::ui::pages::RoutingPage& routing() { return editor->getTabPageControls().routing; }
    // Slots used in these tests include 19 for the cutoff, 20 for the resonance and 21 for the
    // drive. They show whichever filter the page's choice box selects.
    tembra::ui::pages::KnobCell& synthKnob(int slot) { return synth().knobs[static_cast<std::size_t>(slot)]; }
    juce::ComboBox& synthResponse() { return synth().combos[2].combo; }
    // Takes a 0-based index, while the box uses ids from 1. The synchronous notification means the
    // page has already switched filters when this returns.
    void showFilter(int index)
    {
        synth().filterChoice.setSelectedId(index + 1, juce::sendNotificationSync);
    }
};

// With the newer models off, RESPONSE is bound to the old mode parameter and lists its four items.
TEST_F(FilterSummaries, AClassicFilterBindsTheClassicResponseAndShowsItsSavedModel)
{
    open();
    classic(1);
    refresh();
    EXPECT_EQ(synthResponse().getProperties()["responseBinding"].toString(), "filterMode");
    EXPECT_EQ(itemIds(synthResponse()), juce::Array<int>({ 1, 2, 3, 4 }));
    EXPECT_EQ(synthResponse().getItemText(3), "Bypass");
    EXPECT_EQ(synth().filterSummary.getText(), "Ladder / LP / 24 dB");

    auto& model = character().combos[0].combo;
    // Id 0 means that no item is selected. The classic model has no entry of its own in this list,
    // so its name appears as plain text in the box.
    EXPECT_EQ(model.getSelectedId(), 0);
    EXPECT_EQ(model.getText(), "Saved model: Ladder");
    EXPECT_EQ(synth().sceneCutoff.getFilterIndex(), 0);
}

// A choice id is the stored value plus 1, so response 6 is item 7 and model 4 is item 5. Of the
// responses, ids 1, 7 and 10 stay enabled for this model.
TEST_F(FilterSummaries, AFormantVowelFilterOffersOnlyWhatItCanRealise)
{
    open();
    classic(1);
    set("filter1ModelV2", 4.0f);    // Formant
    set("filter1ResponseV2", 6.0f); // Vowel Morph
    refresh();
    EXPECT_EQ(synth().filterSummary.getText(), "Formant / Vowel");
    EXPECT_EQ(synthResponse().getProperties()["responseBinding"].toString(), "filter1ResponseV2");
    EXPECT_EQ(enabledItems(synthResponse()), juce::Array<int>({ 1, 7, 10 }));
    EXPECT_EQ(synthResponse().getSelectedId(), 7);
    // Cutoff and slot 22 have no effect on a vowel response, so knob and caption go off together.
    // The next loop makes sure that the other filter knobs are left usable.
    for (int slot : { 19, 22 })
    {
        EXPECT_FALSE(synthKnob(slot).knob.isEnabled()) << slot;
        EXPECT_FALSE(synthKnob(slot).caption.isEnabled()) << slot;
    }
    for (int slot : { 20, 21, 34 })
        EXPECT_TRUE(synthKnob(slot).knob.isEnabled()) << slot;
    for (std::size_t c : { 4u, 5u })
        EXPECT_TRUE(character().combos[c].combo.isEnabled());
    EXPECT_TRUE(character().knobs[0].knob.isEnabled());
    EXPECT_EQ(character().combos[0].combo.getSelectedId(), 5);

    // A stored "Model default" shows item 1 though the mode is the default's.
    set("filter1ResponseV2", 0.0f);
    refresh();
    // The stored value decides the selection, not the response that the default resolves to, so
    // the user can still tell a default from an explicit choice.
    EXPECT_EQ(synthResponse().getSelectedId(), 1);
}

// The SYNTH page has to be switched to filter 2 first, whereas the ROUTING controls checked here
// belong to filter 2 whatever SYNTH shows.
TEST_F(FilterSummaries, BypassDisablesEveryFilterKnobWithItsCaption)
{
    open();
    classic(1);
    classic(2);
    set("filter2Mode", 3.0f); // Bypass
    showFilter(1);
    refresh();
    EXPECT_EQ(synth().filterSummary.getText(), "Ladder / Bypass");
    for (int slot : { 19, 20, 21, 22, 34 })
    {
        EXPECT_FALSE(synthKnob(slot).knob.isEnabled()) << slot;
        EXPECT_FALSE(synthKnob(slot).caption.isEnabled()) << slot;
        // The property records the context state apart from the knob's enabled flag, which a scene
        // lock can also clear.
        EXPECT_FALSE(static_cast<bool>(synthKnob(slot).knob.getProperties()["tembraContextEnabled"]));
    }
    for (std::size_t k = 0; k < 4; ++k)
    {
        EXPECT_FALSE(routing().knobs[k].knob.isEnabled()) << k;
        EXPECT_FALSE(routing().knobs[k].caption.isEnabled()) << k;
    }
    EXPECT_FALSE(character().combos[8].combo.isEnabled()); // F2 SLOPE
    EXPECT_FALSE(character().combos[9].combo.isEnabled()); // F2 DRIVE
    // The bypassed mode is stored as 3 and shown as id 4.
    EXPECT_EQ(routing().combos[0].combo.getSelectedId(), 4);
}

// The same model is set on both filters because SYNTH shows filter 1 and ROUTING filter 2, and
// both captions must change.
TEST_F(FilterSummaries, VoltageLowPassReadsHeat)
{
    open();
    classic(1);
    classic(2);
    set("filter1ModelV3", 1.0f);
    set("filter2ModelV3", 1.0f);
    refresh();
    EXPECT_EQ(synthKnob(21).caption.getText(), "HEAT");
    EXPECT_EQ(routing().knobs[2].caption.getText(), "HEAT");
    EXPECT_FALSE(character().combos[3].combo.isEnabled());
    // A V3 model of 1 is item 7 in the same list where a V2 model of 4 is item 5, so the two
    // generations share one list with an offset.
    EXPECT_EQ(character().combos[0].combo.getSelectedId(), 7);
    EXPECT_EQ(synth().filterSummary.getText(), "Voltage LP / LP");
    EXPECT_EQ(routing().combos[0].combo.getProperties()["parameterId"].toString(), "filter2ResponseV2");

    set("filter1ModelV3", 0.0f);
    refresh();
    // Going back to the classic model has to restore the caption, otherwise HEAT would stick after
    // the first visit.
    EXPECT_EQ(synthKnob(21).caption.getText(), "DRIVE");
}

// Switching filters must move the binding once. After that, timer ticks with nothing changed must
// leave the item list alone.
TEST_F(FilterSummaries, FilterTwoRebindsTheResponseOnceAndLaterTicksNever)
{
    open();
    classic(1);
    classic(2);
    set("filter1ModelV2", 1.0f);
    set("filter2ModelV2", 2.0f); // Ladder
    refresh();
    ASSERT_EQ(synthResponse().getProperties()["responseBinding"].toString(), "filter1ResponseV2");
    showFilter(1);
    // No refresh comes between the switch and this check: the choice box's own change handler does
    // the rebinding.
    EXPECT_EQ(synthResponse().getProperties()["responseBinding"].toString(), "filter2ResponseV2");
    set("filter2SlopeV2", 0.0f);
    refresh();
    EXPECT_EQ(synth().filterSummary.getText(), "Ladder / LP / 12 dB");
    EXPECT_EQ(synthKnob(19).knob.getProperties()["tembraParameterId"].toString(), "filter2CutoffHz");
    EXPECT_EQ(synth().sceneCutoff.getFilterIndex(), 1);

    // A rebuild would bring the item's text back.
    synthResponse().changeItemText(1, "marker");
    // The timer callback is then driven by hand, with the fixture's clock moved on before each of
    // the three ticks, so the result does not depend on real time.
    editor->setHeadlessShowing(true);
    for (int tick = 0; tick < 3; ++tick)
    {
        clock.advance(200.0);
        editor->timerCallback();
    }
    // changeItemText took id 1 and getItemText takes index 0, which is the same item.
    EXPECT_EQ(synthResponse().getItemText(0), "marker");
}

// The box changes its target parameter with the model. Both targets are written through the box,
// so a stale binding would leave the expected parameter at its old value.
TEST_F(FilterSummaries, TheRoutingResponseWritesTheParameterItIsBoundTo)
{
    open();
    classic(2);
    refresh();
    auto& choice = routing().combos[0].combo;
    EXPECT_EQ(choice.getComponentID(), "routing.filter2.response");
    EXPECT_EQ(choice.getProperties()["parameterId"].toString(), "filter2Mode");
    EXPECT_EQ(enabledItems(choice), juce::Array<int>({ 1, 2, 3, 4 }));
    // Id 2 is written as 1.0, one below the id, and later id 5 as 4.0.
    choice.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(processor->getParameterState().getRawParameterValue("filter2Mode")->load(), 1.0f);

    set("filter2ModelV2", 1.0f); // Clean / Multi
    // Refreshes just this box, without the full summary pass, and that is enough to move the
    // binding from the mode to the newer response.
    editor->refreshRoutingFilterResponse();
    EXPECT_EQ(choice.getProperties()["parameterId"].toString(), "filter2ResponseV2");
    choice.setSelectedId(5, juce::sendNotificationSync); // Notch
    EXPECT_EQ(processor->getParameterState().getRawParameterValue("filter2ResponseV2")->load(), 4.0f);
    EXPECT_EQ(choice.getSelectedId(), 5);
}

// Two reasons can disable a knob. A filter context that gives it no meaning also greys the
// caption, but a scene that owns the value leaves the caption enabled.
TEST_F(FilterSummaries, ASceneLockedKnobIsDisabledWhileItsCaptionStaysEnabled)
{
    auto& e = open();
    classic(1);
    for (const auto* id : { "sceneCustomEnabled", "sceneOwnXY", "sceneLayered", "sceneRelativeTone" })
        set(id, 0.0f);
    set("homeSceneBank", 1.0f);
    set("vectorAmount", 100.0f);
    set("filter1SceneCutoffEnabled", 1.0f);
    e.showEditorPage(static_cast<int>(Tab::synth));
    refresh();
    // Runs after the summaries, since the summary pass sets the context state and this pass adds
    // the scene lock to it.
    e.getEffectiveFeedback().refresh(e, {}, false);
    auto& cutoff = synthKnob(19);
    EXPECT_FALSE(cutoff.knob.isEnabled());
    EXPECT_TRUE(cutoff.caption.isEnabled());
    EXPECT_TRUE(static_cast<bool>(cutoff.knob.getProperties()["tembraSceneLocked"]));
    EXPECT_TRUE(synthKnob(21).caption.isEnabled());
    EXPECT_FALSE(synthKnob(21).knob.isEnabled()); // filterDriveDb, owned by the TONE scene
    EXPECT_TRUE(synthKnob(20).knob.isEnabled());

    set("vectorAmount", 99.0f);
    refresh();
    e.getEffectiveFeedback().refresh(e, {}, false);
    // The lock needs the full amount: at 100 the scene owns the cutoff, and at 99 the knob is free
    // again.
    EXPECT_TRUE(cutoff.knob.isEnabled());
    EXPECT_FALSE(static_cast<bool>(cutoff.knob.getProperties()["tembraSceneLocked"]));
}
