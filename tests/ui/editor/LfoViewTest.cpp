// The LFO view through the real processor and editor: what WAVE and TRIGGER
// write, the RATE knob's handlers and undo steps, what the card sync shows
// (and that it writes nothing), the designer opening from the cards and
// closing with the editor, and a picture of a card.
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/modulation/LfoRateContour.h"
#include "ui/modulation/LfoView.h"
#include "ui/modulation/LfoDesignerPanel.h"

#include <cmath>

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
using Tab = Tembra3AudioProcessorEditor::Tab;
namespace lf = tembra::test::lookandfeel;

namespace
{
// Tests write parameters with setPlain, work the editor's own controls found by card or by id, and
// read the outcome with plain. Both directions therefore pass through the processor's real
// parameter state.
class LfoView : public EditorFixture
{
protected:
    // The stored value runs from 0 to 1 and is converted back to the parameter's own range, so
    // tests can compare Hz or choice numbers. The id must exist, because the pointer is used
    // unchecked.
    float plain(const juce::String& id) const
    {
        auto* p = processor->getParameterState().getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }
    void setPlain(const juce::String& id, float value)
    {
        auto* p = processor->getParameterState().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }
    // LFO numbers start at 1 as in the parameter ids, while the array starts at 0: LFO 3 is
    // lfos[2]. Zero is not a valid argument.
    tembra::ui::pages::ModulationPage::Lfo& card(int lfo)
    {
        return editor->getTabPageControls().modulation.lfos[static_cast<std::size_t>(lfo - 1)];
    }
    // The search starts at the modulation page itself, so that tab need not be the one showing. A
    // wrong id throws with its name in the message.
    juce::ComboBox& combo(const juce::String& id)
    {
        auto* page = editor->getPageTabs().getTabContentComponent(static_cast<int>(Tab::modulation));
        auto* c = dynamic_cast<juce::ComboBox*>(findById(*page, id));
        if (c == nullptr)
            throw std::runtime_error("no combo " + id.toStdString());
        return *c;
    }
    tembra::ui::ParameterSlider& rateKnob(int lfo) { return card(lfo).knobs[0].knob; }
    // Every parameter value, to prove a pass wrote nothing.
    std::vector<float> allValues() const
    {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back(p->getValue());
        return values;
    }
};
} // namespace

TEST_F(LfoView, WaveChoicesWriteTheirFields)
{
    open();
    // The starting values show what Saw Down changes: the shape circuit and the custom count must
    // drop to 0, while the base wave must keep its 1.
    setPlain("lfo2Wave", 1.0f);
    setPlain("lfo2ShapeCircuitV55", 1.0f);
    setPlain("lfo2CustomCountV2", 4.0f);
    combo("generator.lfo2.wave").setSelectedItemIndex(4, juce::sendNotificationSync); // Saw Down
    EXPECT_EQ(plain("lfo2ShapeCircuitV55"), 0.0f);
    EXPECT_EQ(plain("lfo2WaveExtension"), 1.0f);
    EXPECT_EQ(plain("lfo2CustomCountV2"), 0.0f);
    EXPECT_EQ(plain("lfo2Wave"), 1.0f);
    // Square is stored in the base wave field as 3 and resets the extension, whereas Saw Down set
    // the extension to 1 and left the base wave alone.
    combo("generator.lfo2.wave").setSelectedItemIndex(3, juce::sendNotificationSync); // Square
    EXPECT_EQ(plain("lfo2Wave"), 3.0f);
    EXPECT_EQ(plain("lfo2WaveExtension"), 0.0f);

    // Lorenz only sets its switch; any other wave clears it.
    combo("generator.lfo7.wave").setSelectedItemIndex(7, juce::sendNotificationSync);
    EXPECT_EQ(plain("lfo7LorenzV73"), 1.0f);
    EXPECT_EQ(combo("generator.lfo7.wave").getText(), "Lorenz");
    // No sync is called between the choice and these checks, so the choice itself has to bring the
    // card up to date.
    EXPECT_FALSE(card(7).shape.isEnabled());
    EXPECT_FALSE(card(7).knobs[1].knob.isEnabled()); // PHASE
    EXPECT_FALSE(card(7).knobs[3].knob.isEnabled()); // SKEW
    combo("generator.lfo7.wave").setSelectedItemIndex(2, juce::sendNotificationSync);
    EXPECT_EQ(plain("lfo7LorenzV73"), 0.0f);
    // LFO 7 keeps its wave under an id with a suffix, while LFO 2 uses plain lfo2Wave. An id for
    // one LFO cannot be derived from another's by changing the number.
    EXPECT_EQ(plain("lfo7WaveV6"), 2.0f);
    EXPECT_TRUE(card(7).shape.isEnabled());
}

TEST_F(LfoView, ContinuousMorphOpensThatLfosDesignerWhichClosesWithTheEditor)
{
    open();
    editor->showEditorPage(static_cast<int>(Tab::modulation));
    auto& host = editor->getInspectorHost();
    combo("generator.lfo3.wave").setSelectedItemIndex(6, juce::sendNotificationSync);
    EXPECT_EQ(plain("lfo3ShapeCircuitV55"), 1.0f);
    ASSERT_EQ(host.openCount(), 1u);
    auto* designer = dynamic_cast<Tembra3SpectrumLfoPanel*>(findById(host, "lfo.spectrum.design"));
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(designer->getHeight(), Tembra3SpectrumLfoPanel::tallHeight);
    EXPECT_TRUE(designer->isTimerRunning());
    // The integer division gives 66 ms, which is about 15 ticks a second.
    EXPECT_EQ(designer->getTimerInterval(), 1000 / 15);
    EXPECT_EQ(card(3).shape.getButtonText(), "MORPH");
    EXPECT_TRUE(card(3).shape.getToggleState());

    // A SafePointer turns null when its component is deleted, so it can be asked after close()
    // whether the panel is gone. The raw designer pointer could not be used for that.
    juce::Component::SafePointer<juce::Component> watched(designer);
    close();
    EXPECT_EQ(watched.getComponent(), nullptr);
}

TEST_F(LfoView, TriggerChoicesLeaveTheNoteRetriggerForTransportAndFirstNote)
{
    open();
    // Both note switches start at 1. Transport clears only the first-note switch and leaves the
    // note retrigger at 1; Off then clears all three.
    setPlain("lfo6RetriggerV6", 1.0f);
    setPlain("lfo6FirstNoteV205", 1.0f);
    combo("generator.lfo6.trigger").setSelectedItemIndex(2, juce::sendNotificationSync); // Transport
    EXPECT_EQ(plain("lfo6TransportRetriggerV7"), 1.0f);
    EXPECT_EQ(plain("lfo6FirstNoteV205"), 0.0f);
    EXPECT_EQ(plain("lfo6RetriggerV6"), 1.0f);
    combo("generator.lfo6.trigger").setSelectedItemIndex(0, juce::sendNotificationSync); // Off
    EXPECT_EQ(plain("lfo6TransportRetriggerV7"), 0.0f);
    EXPECT_EQ(plain("lfo6RetriggerV6"), 0.0f);
    EXPECT_EQ(plain("lfo6FirstNoteV205"), 0.0f);

    setPlain("lfo1FirstNoteV205", 1.0f);
    // The parameter was written directly and not through the combo box, so the card is synced
    // before its text is read.
    editor->syncLfo20Ui();
    EXPECT_EQ(combo("generator.lfo1.trigger").getText(), "First Note");
}

TEST_F(LfoView, RateContourPositionsFromTypedHz)
{
    open();
    struct Case
    {
        float law;
        double hz;
        float position;
    };
    // The cases cover the middle position under law 0 and both ends of the range under law 1,
    // where 0.005 Hz maps to 0 and 200 Hz to 1.
    for (const auto& c : { Case { 0.0f, 6.25, 0.5f }, Case { 1.0f, 200.0, 1.0f }, Case { 1.0f, 0.005, 0.0f } })
    {
        // Every case starts from 0.3, which none of them expects, so a knob that wrote nothing
        // would fail. The sync after the law is set lets the knob take on that law before a value
        // in Hz arrives.
        setPlain("lfo1RateBaseV6", 0.3f);
        setPlain("lfo1RateLawV199", c.law);
        editor->syncLfo20Ui();
        rateKnob(1).setValue(c.hz, juce::sendNotificationSync);
        EXPECT_NEAR(plain("lfo1RateBaseV6"), c.position, 1.0e-5f) << c.hz;
        EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Set LFO frequency");
    }
}

TEST_F(LfoView, ARateDragIsOneUndoStepAndATypedValueAnother)
{
    open();
    auto& undo = processor->getUndoManager();
    auto& knob = rateKnob(5);
    knob.onDragStart();
    // This index starts at 0 while rateKnob counts from 1, so LFO 5 is 4 here.
    EXPECT_TRUE(editor->getLfoView()->isRateDragging(4));
    for (const double hz : { 2.0, 3.0, 4.5 })
        knob.setValue(hz, juce::sendNotificationSync);
    knob.onDragEnd();
    EXPECT_NEAR(plain("lfo5RateV6"), 4.5f, 1.0e-3f);
    EXPECT_EQ(undo.getUndoDescription(), "Adjust LFO frequency");

    // With no drag in progress the same setter counts as a typed value and gets its own undo step.
    // Undoing then goes from 7.0 to 4.5 and on to the initial 1.0, skipping 2.0 and 3.0.
    knob.setValue(7.0, juce::sendNotificationSync);
    EXPECT_EQ(undo.getUndoDescription(), "Set LFO frequency");
    undo.undo();
    EXPECT_NEAR(plain("lfo5RateV6"), 4.5f, 1.0e-3f);
    undo.undo();
    EXPECT_NEAR(plain("lfo5RateV6"), 1.0f, 1.0e-3f) << "the whole drag is one step";

    // LFO 1 to 4 move to the extended Hz field.
    rateKnob(2).setValue(55.0 / 2.0, juce::sendNotificationSync);
    // LFO 2 stores 27.5 Hz in a separate field and sets a switch for it, while LFO 5 above wrote
    // its rate straight to lfo5RateV6.
    EXPECT_EQ(plain("lfo2UseRateHz2"), 1.0f);
    EXPECT_NEAR(plain("lfo2RateHz2"), 27.5f, 1.0e-3f);
}

TEST_F(LfoView, TheSyncShowsTheRateModeAndWritesNothing)
{
    open();
    setPlain("lfo4TempoSync", 1.0f);
    // Both LFOs are tempo-synced and differ in the rate base. With -1 LFO 4 has no contour
    // position and its knob is read-only; with 0.25 LFO 8 has one that can still be edited.
    setPlain("lfo4RateBaseV6", -1.0f);
    setPlain("lfo8TempoSyncV7", 1.0f);
    setPlain("lfo8RateBaseV6", 0.25f);
    (void) processor->getParameterState().copyState();
    const auto before = allValues();
    editor->syncLfo20Ui();
    // The comparison is exact, so even a value written back with a tiny rounding change would
    // fail.
    EXPECT_EQ(allValues(), before);

    auto& readOnly = rateKnob(4);
    EXPECT_FALSE(readOnly.isEnabled());
    EXPECT_TRUE(static_cast<bool>(readOnly.getProperties()["allowReadOnlyModTarget"]));
    EXPECT_EQ(readOnly.getTooltip(), "Tempo sync is active. Set the cycle length with DIV, or choose Free to edit Hz.");
    EXPECT_EQ(readOnly.getProperties()["tembraParameterId"].toString(), "lfo4RateHz");

    auto& position = rateKnob(8);
    EXPECT_TRUE(position.isEnabled());
    EXPECT_EQ(card(8).knobs[0].caption.getText(), "RATE POS");
    // In this mode the knob holds a position from 0 to 1 and not a rate, so 0.25 reads as 25
    // percent.
    EXPECT_EQ(position.getTextFromValue(position.getValue()), "25.000 %");
    EXPECT_EQ(position.getMaximum(), 1.0);
    EXPECT_EQ(position.getProperties()["tembraParameterId"].toString(), "lfo8RateBaseV6");
    EXPECT_EQ(static_cast<int>(position.getProperties()["modDestination"]), 1810);
    EXPECT_FALSE(combo("generator.lfo8.syncRate").isEnabled());

    // A free contour shows its rate in Hz over the law's range.
    setPlain("lfo8TempoSyncV7", 0.0f);
    setPlain("lfo8RateLawV199", 1.0f);
    editor->syncLfo20Ui();
    EXPECT_EQ(position.getMaximum(), 200.0);
    EXPECT_EQ(card(8).knobs[0].caption.getText(), "RATE");
    // The stored base is still 0.25. Only the display changed, from the position itself to the
    // rate which that position gives under law 1.
    EXPECT_NEAR(position.getValue(), tembra::ui::lfo::zadedRateHz(0.25), 1.0e-3);
}

TEST_F(LfoView, ChoosingADivisionCancelsExactBeatsButPresetsDoNot)
{
    open();
    setPlain("lfo3VectorSyncBeatsV88", 3.0f);
    // Writing the parameter directly stands for a preset load and leaves the 3 exact beats alone.
    // The same field changed through the combo box below resets them to 0.
    setPlain("lfo3SyncDivision", 9.0f);
    EXPECT_EQ(plain("lfo3VectorSyncBeatsV88"), 3.0f);
    combo("generator.lfo3.syncRate").setSelectedItemIndex(12, juce::sendNotificationSync);
    EXPECT_EQ(plain("lfo3SyncDivision"), 12.0f);
    EXPECT_EQ(plain("lfo3VectorSyncBeatsV88"), 0.0f);
}

TEST_F(LfoView, CardMatchesItsReviewedPicture)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    // The parameters are set before the editor opens, so it is built with these values already in
    // place.
    setPlain("lfo2WaveExtension", 2.0f);
    setPlain("lfo2TempoSync", 1.0f);
    setPlain("lfo2RateBaseV6", 0.5f);
    open();
    editor->showEditorPage(static_cast<int>(Tab::modulation));
    editor->syncLfo20Ui();
    const auto image = picture();
    // LFO 2's card: section at (810, 110) on the page, which starts 60 below the canvas top.
    lf::expectMatchesGolden(image.getClippedImage({ 810, 170, 770, 350 }), "lfo_view_card_2", 60);
}
