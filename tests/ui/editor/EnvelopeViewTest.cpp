// The ENV view of the MODULATION page in the real editor: TRIGGER writes the
// trigger source and grain trigger as one undo step each, the two LOOP
// buttons of the amplitude envelope show one parameter, the card placement,
// the bindings and tooltips, and the activity strips fed from telemetry.
// Pictures: both ENV pages with a fake telemetry frame.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/modulation/EnvelopeView.h"
#include "ui/modulation/ExtraEnvelopePanel.h"
#include "ui/modulation/Tembra3EnvelopeActivity.h"
#include "ui/pages/ModulationPage.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
// The constructor opens the editor, so a test body can use editor, processor and their pages from
// its first line. The helpers below talk to parameters in plain units and to controls by component
// id.
class EnvelopeView : public EditorFixture
{
protected:
    EnvelopeView() { open(); }

    // Converts the stored 0 to 1 value back into the parameter's own units, so an expectation can
    // say 6.0f for a trigger source. The id has to name an existing parameter, because the pointer
    // is used straight away.
    float plain(const juce::String& id)
    {
        auto* p = processor->getParameterState().getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }
    // The inverse of plain(): the value is normalised first and then sent with host notification,
    // so whatever listens to the parameter, such as a control attachment, reacts as it would to a
    // real change.
    void setPlain(const juce::String& id, float value)
    {
        auto* p = processor->getParameterState().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }
    // Found on the MODULATION page's ENV view or the SYNTH page, shown or not.
    template <typename T>
    T& get(const juce::String& id)
    {
        // The ENV view is searched first, so an id present in both places resolves there. The
        // SYNTH page is reached through the parent of its envelopeLoop button. A missing id and a
        // control of the wrong type both throw with the id in the message, so the test fails there
        // and no null is dereferenced.
        auto& pages = editor->getTabPageControls();
        auto* found = tembra::test::editor::findById(pages.modulation.envelopeView, id);
        if (found == nullptr)
            found = tembra::test::editor::findById(*pages.synth.envelopeLoop.getParentComponent(), id);
        auto* c = dynamic_cast<T*>(found);
        if (c == nullptr)
            throw std::runtime_error(("missing " + id).toStdString());
        return *c;
    }
    juce::UndoManager& undo() { return processor->getUndoManager(); }

    // A fake frame: one voice, each envelope in its own stage.
    static tembra::VisualTelemetry fakeFrame()
    {
        // Values differ per envelope so that a strip reading the wrong index shows up. Envelope
        // index 1 gets { 0.38, 0.3, 2 }: the second number is the progress and the third the
        // stage. Stages run 1 to 6 and wrap, so index 6 has stage 1 again, and the largest
        // fraction is 0.9 at index 7.
        tembra::VisualTelemetry t;
        t.activeVoiceCount = 1;
        t.sequence = 7;
        for (int i = 0; i < 8; ++i)
            t.envelopes[static_cast<size_t>(i)] = { 0.3f + 0.08f * static_cast<float>(i), 0.2f + 0.1f * static_cast<float>(i),
                                                    1 + i % 6 };
        return t;
    }
};
} // namespace

// One choice in the box stands for two parameters. The test picks a grain item, then a source
// item, and walks back through undo to prove that the pair moves together.
TEST_F(EnvelopeView, TriggerWritesSourceAndGrainTriggerAsOneUndoStepEach)
{
    auto& trigger = get<juce::ComboBox>("generator.env3.trigger");
    ASSERT_EQ(trigger.getNumItems(), 11);
    // Item indices start at 0 and ids at 1, so index 9 here is the item selected as id 10 below.
    EXPECT_EQ(trigger.getItemText(9), "OSC C grains");
    EXPECT_EQ(trigger.getTitle(), "ENVELOPE TRIGGER");
    // Starts from an empty history, so the two selections below are the only steps that undo can
    // take back.
    undo().clearUndoHistory();

    trigger.setSelectedId(10, juce::sendNotificationSync); // "OSC C grains"
    // Id 10 is stored as grain trigger 3 with source 0, while id 7 below becomes source 6 with
    // grain trigger 0. Choosing one kind has to clear the other, or both parameters would hold a
    // trigger at once.
    EXPECT_FLOAT_EQ(plain("env3GrainTriggerV227"), 3.0f);
    EXPECT_FLOAT_EQ(plain("env3TriggerSourceV24"), 0.0f);
    EXPECT_EQ(undo().getUndoDescription(), "Change envelope trigger");

    trigger.setSelectedId(7, juce::sendNotificationSync); // "MSEG 2 cycle"
    EXPECT_FLOAT_EQ(plain("env3GrainTriggerV227"), 0.0f);
    EXPECT_FLOAT_EQ(plain("env3TriggerSourceV24"), 6.0f);
    EXPECT_TRUE(get<juce::Slider>("generator.env3.gateWidth").isEnabled()) << "a cycle trigger uses the gate";

    // A single undo must restore both values. If the two writes were separate steps, one of these
    // parameters would still hold its value from the second selection.
    undo().undo();
    EXPECT_FLOAT_EQ(plain("env3GrainTriggerV227"), 3.0f);
    EXPECT_FLOAT_EQ(plain("env3TriggerSourceV24"), 0.0f);
    // The box is read after a sync, which brings the item and the gate width's enabled state in
    // line with the restored parameters.
    editor->getEnvelopeView()->sync();
    EXPECT_EQ(trigger.getSelectedId(), 10) << "the sync shows the stored choice";
    EXPECT_FALSE(get<juce::Slider>("generator.env3.gateWidth").isEnabled());
    undo().undo();
    EXPECT_FLOAT_EQ(plain("env3GrainTriggerV227"), 0.0f);
    EXPECT_FLOAT_EQ(plain("env3TriggerSourceV24"), 0.0f);

    // Re-selecting the shown item writes nothing.
    undo().clearUndoHistory();
    editor->getEnvelopeView()->sync();
    // The handler is called directly because a ComboBox sends no change when the id it already
    // shows is selected again.
    editor->getEnvelopeView()->triggerChanged(3);
    EXPECT_FALSE(undo().canUndo());
    // Uses findById and not get(), since absence is the expected result here and get() would
    // throw.
    EXPECT_EQ(tembra::test::editor::findById(editor->getTabPageControls().modulation.envelopeView, "generator.env1.trigger"),
              nullptr)
        << "the amplitude envelope has no trigger";
}

// The two buttons sit on different pages and know nothing of each other. Each is switched once,
// and the other has to follow through the shared parameter.
TEST_F(EnvelopeView, BothAmplitudeLoopButtonsShowOneParameter)
{
    auto& modLoop = get<juce::Button>("mod.ampEnvLoop");
    auto& synthLoop = get<juce::Button>("detail.ampEnvLoop");
    EXPECT_EQ(synthLoop.getBounds(), juce::Rectangle<int>(868, 537, 68, 22));
    EXPECT_TRUE(modLoop.getTooltip().startsWith("Repeat Attack / Hold / Decay"));
    EXPECT_TRUE(static_cast<bool>(modLoop.getProperties()["quiet"]));

    // A click toggles the button, which the attachment writes.
    modLoop.setToggleState(true, juce::sendNotificationSync);
    // The synchronous notification runs the attachment before setToggleState returns, so the
    // parameter and the second button can be read at once.
    EXPECT_FLOAT_EQ(plain("ampEnvLoop"), 1.0f);
    EXPECT_TRUE(synthLoop.getToggleState());
    synthLoop.setToggleState(false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain("ampEnvLoop"), 0.0f);
    EXPECT_FALSE(modLoop.getToggleState());
    // get() throws for a missing or wrongly typed control, which makes this an existence check for
    // the button.
    EXPECT_NO_THROW(get<juce::Button>("detail.env2Loop"));
}

// The expected rectangles are written as card origin plus offset. The second column starts at 810,
// which is 20 + 770 plus a gap of 20, and the second row at 510, which is 110 + 386 plus a gap of
// 14.
TEST_F(EnvelopeView, CardsOf770By386PlaceKnobsOn124PixelPitch)
{
    editor->showEditorPage(static_cast<int>(Tab::modulation));
    editor->selectModulationView(1);
    const auto bounds = placedBounds();
    // ENV 1 / AMP at (20, 110): pitch 124, knob 90 wide with inset 13.
    EXPECT_EQ(bounds.at("mod.env1.attackMs"), juce::Rectangle<int>(20 + 16 + 124 + 13, 110 + 210, 90, 56));
    // Column 4 of the lower knob row: 20 + 16 + 496 + 13 = 545 across and 402 down, 82 below the
    // row that holds attack.
    EXPECT_EQ(bounds.at("mod.env1.velocityAmount"), juce::Rectangle<int>(20 + 16 + 4 * 124 + 13, 110 + 292, 90, 56));
    EXPECT_EQ(bounds.at("generator.env2.gateWidth"), juce::Rectangle<int>(810 + 276, 110 + 356, 166, 24));
    EXPECT_EQ(bounds.at("generator.env2.trigger"), juce::Rectangle<int>(810 + 80, 110 + 356, 142, 24));
    EXPECT_EQ(bounds.at("generator.env1.mode"), juce::Rectangle<int>(20 + 770 - 242, 117, 142, 22));
    // The strip is inset 14 on both sides of the card: 20 + 14 = 34, and 770 - 28 = 742 wide.
    EXPECT_EQ(bounds.at("mod.envProgress.1"), juce::Rectangle<int>(34, 110 + 179, 742, 10));
    EXPECT_EQ(bounds.at("detail.envProgress.4"), juce::Rectangle<int>(824, 510 + 179, 742, 10));
    // This strip belongs to the SYNTH page, and its bounds are relative to its own parent rather
    // than to a card.
    EXPECT_EQ(get<Tembra3EnvelopeActivity>("detail.envProgress.1").getBounds(), juce::Rectangle<int>(36, 748, 898, 13));
}

// Both arrays count from 0, so envelopes[1] is ENV 2. Knob slot 9 is the amount, 10 the velocity
// amount and 11 the loop speed.
TEST_F(EnvelopeView, KnobsCarryTheirParametersAndTooltips)
{
    auto& mod = editor->getTabPageControls().modulation;
    auto& env2 = mod.envelopes[1];
    EXPECT_EQ(env2.knobs[9].knob.getProperties()["tembraParameterId"].toString(), "env2Amount");
    EXPECT_TRUE(env2.knobs[9].knob.getTooltip().startsWith("Base envelope depth plus Amount modulation."));
    EXPECT_TRUE(env2.knobs[10].knob.getTooltip().startsWith("Adds note velocity times Vel Amount"));
    EXPECT_TRUE(env2.knobs[11].knob.getTooltip().startsWith("Scale all loop stages together"));
    EXPECT_TRUE(env2.knobs[0].knob.getComponentID().isEmpty());
    EXPECT_EQ(mod.envelopes[0].knobs[0].knob.getComponentID(), "mod.env1.ampEnvDelayMs");

    // The signed level shows through the generator-level binding.
    setPlain("env2LevelV47", -40.0f);
    // The knob names env2Amount as its parameter but displays the level parameter, so a write to
    // env2LevelV47 must show here. The tolerance absorbs rounding in the trip through the
    // normalised value.
    EXPECT_NEAR(env2.knobs[9].knob.getValue(), -40.0, 1.0e-3);

    // AD mode disables SUSTAIN, RELEASE and R CURVE; LOOP enables LOOP SPEED.
    setPlain("env4ADMode", 1.0f);
    setPlain("env4Loop", 1.0f);
    // The enabled states are read after this sync, which applies the two modes just stored for ENV
    // 4.
    editor->getEnvelopeView()->sync();
    EXPECT_FALSE(mod.envelopes[3].knobs[4].knob.isEnabled());
    EXPECT_FALSE(mod.envelopes[3].knobs[5].knob.isEnabled());
    EXPECT_FALSE(mod.envelopes[3].knobs[8].knob.isEnabled());
    EXPECT_TRUE(mod.envelopes[3].knobs[11].knob.isEnabled());
    EXPECT_EQ(get<juce::ComboBox>("mod.env.3.retrigger").getItemText(1), "From Current");
}

// Strip 2 reads envelope index 1, hence stage 2 and progress 0.2 + 0.1 = 0.3. The SYNTH strip 1
// reads index 0 and shows stage 1, so one refresh feeds both pages.
TEST_F(EnvelopeView, StripsFollowTheFrameAndGoDarkWithoutAVoice)
{
    auto* view = editor->getEnvelopeView();
    auto& strip = get<Tembra3EnvelopeActivity>("detail.envProgress.2");
    auto& synthStrip = get<Tembra3EnvelopeActivity>("detail.envProgress.1");
    view->refreshActivity(fakeFrame(), true);
    EXPECT_TRUE(strip.live);
    EXPECT_EQ(strip.stage, 2);
    EXPECT_FLOAT_EQ(strip.progress, 0.3f);
    EXPECT_TRUE(synthStrip.live);
    EXPECT_EQ(synthStrip.stage, 1);

    // The envelope values stay as they were and just the voice count drops to zero, which shows
    // that the count alone darkens a strip.
    auto silent = fakeFrame();
    silent.activeVoiceCount = 0;
    view->refreshActivity(silent, true);
    EXPECT_FALSE(strip.live);
    view->refreshActivity(fakeFrame(), false);
    EXPECT_FALSE(synthStrip.live) << "a frame that is not live";
}

TEST_F(EnvelopeView, BothPagesWithAFakeTelemetryFrame)
{
    // Held for the whole test so that both snapshots are drawn with the pinned fonts. Text set in
    // another font would differ from the goldens.
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    setPlain("env3ADMode", 1.0f);
    setPlain("env2LevelV47", -60.0f);
    editor->showEditorPage(static_cast<int>(Tab::modulation));
    editor->selectModulationView(1);
    editor->getEnvelopeView()->refreshActivity(fakeFrame(), true);
    // The sync follows the parameter writes and comes before the snapshot, so the picture shows
    // the AD mode and the negative level.
    editor->getEnvelopeView()->sync();
    auto* page = editor->getPageTabs().getCurrentContentComponent();
    ASSERT_NE(page, nullptr);
    lf::expectMatchesGolden(page->createComponentSnapshot(page->getLocalBounds(), true, 1.0f), "page_modulation_env_live");

    setPlain("env6AudioFollowModeV219", 1.0f);
    setPlain("env8ADMode", 1.0f);
    setPlain("env7Amount", -50.0f);
    click("mod.env.nextPage");
    // Casting to a reference throws if the panel is of another type, so the loop below cannot run
    // on a wrong object.
    auto& panel = dynamic_cast<ExtraEnvelopePanel&>(*editor->getTabPageControls().modulation.extraEnvelopePanel);
    // The extra page's four cards are given the frame one by one, as the picture needs their
    // activity too.
    for (int k = 0; k < 4; ++k)
        panel.card(k).update(fakeFrame());
    lf::expectMatchesGolden(page->createComponentSnapshot(page->getLocalBounds(), true, 1.0f), "page_modulation_env_extra_live");
    click("mod.env.previousPage");
}
