// The oscillator lab's views, FM bank editing and handlers, driven through
// its menus, toggles and keys on the real processor: FM on/off with the
// engine to return to, undo steps, the FM status line, INDEX availability,
// the edited bank, exact entry from an envelope point, listening and layout.
#include "tests/ui/sources/OscillatorLabTestKit.h"

#include "ui/foundation/Tembra3LookAndFeel.h"

using tembra::test::sources::OscillatorLabFixture;
using tembra::test::sources::vintageChoice;
using tembra::test::sources::zadedChoice;
using OperatorDial = Tembra3OscillatorLabPanel::OperatorDial;

namespace
{
// Engine numbers as getOscillatorEngine reports them, as opposed to the menu choices imported from
// the test kit.
constexpr int vintage = 1, fm = 4, electric = 3;
// Item ids are one above the stored algorithm, so item 6 selects algorithm 5.
constexpr int parallelCarriersItem = 6;
} // namespace

// Adds nothing to the fixture; the suite name keeps these tests apart from those of the roles and
// pictures.
class OscillatorLab : public OscillatorLabFixture
{
};

// One panel holds both views, so the test looks for controls that must hide as well as those that
// must appear. A control left visible would lie over the other view.
TEST_F(OscillatorLab, ModeSwitchesBetweenTheEngineColumnsAndTheFmBank)
{
    auto& lab = makeLab();
    EXPECT_EQ(lab.getComponentID(), "tone.sourceLab");
    EXPECT_FALSE(lab.isFmMode());
    EXPECT_TRUE(engineMenu(lab, 2).isVisible());
    EXPECT_TRUE(lab.sourceDial(3, Tembra3OscillatorLabPanel::SourceDial::drift).isVisible());
    EXPECT_FALSE(lab.envelopeEditor(0).isVisible());
    EXPECT_FALSE(part<juce::ComboBox>(lab, "tone.fm.editOscillator").isVisible());
    EXPECT_TRUE(part<juce::TextButton>(lab, "tone.source.help").isVisible());

    // The mode is also published as a component property, which is checked together with the
    // visible controls.
    lab.setMode(true);
    EXPECT_TRUE(static_cast<bool>(lab.getProperties()["fmMode"]));
    EXPECT_FALSE(engineMenu(lab, 2).isVisible());
    EXPECT_FALSE(shapeMenu(lab, 0).isVisible());
    EXPECT_FALSE(sourceField(lab, 0).isVisible());
    EXPECT_FALSE(lab.detailDial(1, 1).isVisible());
    for (int op = 0; op < 4; ++op)
    {
        EXPECT_TRUE(lab.envelopeEditor(op).isVisible());
        EXPECT_TRUE(lab.operatorDial(op, OperatorDial::release).isVisible());
        EXPECT_TRUE(fmToggle(lab, op).isVisible());
    }
    for (const auto* id : { "tone.fm.editOscillator", "tone.fm.ownBank", "tone.fm.copyShared", "tone.fm.status",
                            "tone.source.fm4Algorithm", "tone.source.fm4ModSource", "tone.source.fm4Index" })
        EXPECT_TRUE(tembra::test::editor::findById(lab, id)->isVisible()) << id;

    // Every dial of the lab: the tall stacked layout with a 60 pixel knob.
    EXPECT_TRUE(lab.operatorDial(2, OperatorDial::ratio).compactReadout);
    // The size limit is checked on an operator dial and on a detail dial, one from each view.
    EXPECT_EQ(lab.operatorDial(2, OperatorDial::ratio).maximumKnobSize, 60);
    EXPECT_EQ(lab.detailDial(0, 2).maximumKnobSize, 60);
}

// Covers both halves of the toggle: the engine that comes back and the undo history. Switching and
// later edits must remain separate steps, or one undo would take back more than the user did last.
TEST_F(OscillatorLab, FmOnAndOffReturnsToThePreviousEngineAsTwoNamedSteps)
{
    auto& lab = makeLab();
    choose(engineMenu(lab, 1), vintageChoice);
    ASSERT_EQ(processor->getOscillatorEngine(1), vintage);
    lab.setMode(true);
    auto& toggle = fmToggle(lab, 1);
    EXPECT_EQ(toggle.getButtonText(), "OSC B / FM OFF");
    EXPECT_EQ(toggle.getTooltip(), "Turn FM on for OSC B. Turning it off restores Vintage.");
    // Choosing Vintage was itself an edit; clearing the history here lets the counts below start
    // from the toggle.
    clearHistory();

    userClick(toggle);
    EXPECT_EQ(processor->getOscillatorEngine(1), fm);
    EXPECT_EQ(toggle.getButtonText(), "OSC B / FM ON");
    EXPECT_TRUE(toggle.getToggleState());
    EXPECT_EQ(toggle.getTooltip(), "Turn FM off on OSC B and restore its previous engine.");
    EXPECT_EQ(lab.getReturnEngine(1), vintage);
    // A later change starts a step of its own instead of joining the FM step.
    editPlain("fm4Op1Level", 30.0f);
    // The newest step comes first. The level edit has no name and stands in front of the FM step,
    // which shows that it did not merge into it.
    EXPECT_EQ(steps(), juce::StringArray({ "", "Enable FM on OSC B" }));

    userClick(toggle);
    EXPECT_EQ(processor->getOscillatorEngine(1), vintage);
    EXPECT_FALSE(toggle.getToggleState());
    // Index 0 is the newest step, read before the next edit is added.
    EXPECT_EQ(steps()[0], "Disable FM on OSC B");
    editPlain("fm4Op1Level", 40.0f);
    // Enable, edit, disable, edit: four steps in all.
    EXPECT_EQ(steps().size(), 4);

    // Undoing both steps of the toggle brings FM back, then Vintage again.
    ASSERT_TRUE(undo().undo());
    // The first undo takes back the level of 40 and this one the switch-off, so FM is on again.
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(processor->getOscillatorEngine(1), fm);
    ASSERT_TRUE(undo().undo());
    // Next to go are the level of 30 and then the switch-on, which leads back to Vintage.
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(processor->getOscillatorEngine(1), vintage);
}

// The engine to return to is read from the state tree, which may hold anything. FM itself must not
// come back from there, since switching FM off would then change nothing.
TEST_F(OscillatorLab, FmIsNeverTheEngineToReturnTo)
{
    auto& lab = makeLab();
    lab.setMode(true);
    auto& tree = state().state;
    struct Case
    {
        juce::var stored;
        int expected;
    };
    // FM, a negative number and a missing value all give 0, while 99 is limited to 13. The valid
    // engine 3 passes through unchanged.
    const Case cases[] = { { fm, 0 }, { 99, 13 }, { -3, 0 }, { juce::var(), 0 }, { electric, electric } };
    for (const auto& c : cases)
    {
        // The previous case switched FM off, so it has to be on again before the toggle can be
        // used to leave it.
        processor->setOscillatorEngine(2, fm);
        // A void value stands for a property that does not exist, so it is removed instead of
        // being stored empty. Property names count oscillators from 1, which makes index 2 number
        // 3.
        if (c.stored.isVoid())
            tree.removeProperty("fmReturnEngine3", nullptr);
        else
            tree.setProperty("fmReturnEngine3", c.stored, nullptr);
        // The property was changed behind the panel's back; the refresh lets it catch up before
        // its answer is compared.
        lab.refresh();
        EXPECT_EQ(lab.getReturnEngine(2), c.expected) << c.stored.toString();
        userClick(fmToggle(lab, 2));
        // The click has to lead to the same engine the getter announced, so the two cannot drift
        // apart.
        EXPECT_EQ(processor->getOscillatorEngine(2), c.expected) << c.stored.toString();
    }
}

// Choosing an engine and then its type gives two history entries with equal names. They must not
// be merged because of that.
TEST_F(OscillatorLab, AZadedTypeChangeIsItsOwnStep)
{
    auto& lab = makeLab();
    clearHistory();
    choose(engineMenu(lab, 0), zadedChoice);
    // A newly chosen Zaded source begins in the dco type, which is the state the undo at the end
    // must reach again.
    EXPECT_EQ(processor->getZadedSourceMode(0), tembra::ZadedSourceMode::dco);
    EXPECT_EQ(steps(), juce::StringArray("Select oscillator engine"));
    EXPECT_TRUE(zadedMenu(lab, 0).isVisible());
    EXPECT_EQ(engineMenu(lab, 0).getSelectedId(), zadedChoice);

    choose(zadedMenu(lab, 0), 4);
    EXPECT_EQ(processor->getZadedSourceMode(0), tembra::ZadedSourceMode::modal);
    EXPECT_EQ(steps(), juce::StringArray({ "Select oscillator engine", "Select oscillator engine" }));
    // A change outside both menus, made to find out whether the type step is still open and would
    // swallow it.
    editPlain("osc1Drift", 4.0f);
    EXPECT_EQ(steps().size(), 3) << "later edits join neither step";
    ASSERT_TRUE(undo().undo());
    // The first undo removes the drift edit and this one the type change. The engine step remains,
    // so the source is still Zaded, back in its first type.
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(processor->getZadedSourceMode(0), tembra::ZadedSourceMode::dco);
}

// The line changes its colour along with its text: secondary while no oscillator uses FM, normal
// once one does.
TEST_F(OscillatorLab, StatusLineNamesTheOscillatorsOnFm)
{
    auto& lab = makeLab();
    lab.setMode(true);
    const auto& palette = dynamic_cast<Tembra3LookAndFeel&>(lab.getLookAndFeel()).getPalette();
    auto& status = part<juce::Label>(lab, "tone.fm.status");
    EXPECT_EQ(status.getText(), "FM OFF / Select an oscillator above to use the operators.");
    EXPECT_EQ(status.findColour(juce::Label::textColourId), palette.textSecondary);

    userClick(fmToggle(lab, 0));
    userClick(fmToggle(lab, 2));
    // Oscillators 0 and 2 are listed by letter and the unused B is left out.
    EXPECT_EQ(status.getText(), "FM ACTIVE / OSC A, C");
    EXPECT_EQ(status.findColour(juce::Label::textColourId), palette.text);
}

// Index, depth and modulation source matter only if some operator is modulated. The test takes
// that away and then gives it back through feedback alone.
TEST_F(OscillatorLab, ParallelCarriersWithoutFeedbackGreyTheIndexControls)
{
    auto& lab = makeLab();
    lab.setMode(true);
    auto& index = part<Tembra3Dial>(lab, "tone.source.fm4Index");
    auto& depth = part<Tembra3Dial>(lab, "tone.source.fm4ModDepth");
    auto& feedback = part<Tembra3Dial>(lab, "tone.source.fm4Feedback");
    auto& source = part<juce::ComboBox>(lab, "tone.source.fm4ModSource");
    setPlain("fm4Feedback", 0.0f);
    choose(part<juce::ComboBox>(lab, "tone.source.fm4Algorithm"), parallelCarriersItem);
    settle(lab);
    // Item 6 was chosen and the parameter holds 5, which confirms the offset of one.
    EXPECT_EQ(plain("fm4Algorithm"), 5.0f);
    EXPECT_FALSE(index.isEnabled());
    EXPECT_FALSE(depth.isEnabled());
    EXPECT_FALSE(source.isEnabled());
    // Feedback has to stay usable, because raising it is what makes the other three meaningful
    // again.
    EXPECT_TRUE(feedback.isEnabled());

    // The algorithm is still the parallel one; the feedback is the only thing that has changed.
    setPlain("fm4Feedback", 10.0f);
    settle(lab);
    EXPECT_TRUE(index.isEnabled());
    EXPECT_TRUE(depth.isEnabled());
    EXPECT_TRUE(source.isEnabled());
}

// The component ids keep their fm4 names whichever bank is shown, so the test checks the bound
// parameter ids. One control left on the old bank would edit a different sound from the one
// displayed.
TEST_F(OscillatorLab, EditingAnOscillatorsOwnBankRebindsEveryFmControl)
{
    auto& lab = makeLab();
    lab.setMode(true);
    juce::Array<int> told;
    // Records each report, so the test can check both the index and how often the callback ran.
    lab.onFocusedOscillatorChanged = [&](int index) { told.add(index); };
    // Giving OSC C its own bank does not move the focus, so the panel must not follow it yet.
    setPlain("osc3FmOwn", 1.0f);
    settle(lab);
    EXPECT_EQ(lab.getBoundFmPrefix(), "fm4") << "OSC A still edits the shared bank";

    auto& edit = part<juce::ComboBox>(lab, "tone.fm.editOscillator");
    // Item 3 stands for oscillator index 2; the parameter ids count from 1 and use osc3.
    choose(edit, 3);
    EXPECT_EQ(lab.getFocusedOscillator(), 2);
    EXPECT_EQ(static_cast<int>(lab.getProperties()["focusedOscillator"]), 2);
    EXPECT_EQ(told, juce::Array<int>({ 2 }));
    EXPECT_EQ(lab.getBoundFmPrefix(), "osc3Fm4");
    EXPECT_EQ(boundId(part<Tembra3Dial>(lab, "tone.source.fm4Index")), "osc3Fm4Index");
    EXPECT_EQ(boundId(part<Tembra3Dial>(lab, "tone.source.fm4Feedback")), "osc3Fm4Feedback");
    EXPECT_EQ(boundId(part<Tembra3Dial>(lab, "tone.source.fm4ModDepth")), "osc3Fm4ModDepth");
    for (int op = 0; op < 4; ++op)
    {
        // Operators are numbered from 0 in the panel and from 1 in the parameter ids: op 3 gives
        // "osc3Fm4Op4".
        const auto base = "osc3Fm4Op" + juce::String(op + 1);
        EXPECT_EQ(lab.envelopeEditor(op).getBankPrefix(), "osc3Fm4");
        // Point 2 of the envelope editor is the sustain.
        EXPECT_EQ(lab.envelopeEditor(op).parameterId(2), base + "Sustain");
        EXPECT_EQ(boundId(lab.operatorDial(op, OperatorDial::ratio)), base + "Ratio");
        EXPECT_EQ(boundId(lab.operatorDial(op, OperatorDial::release)), base + "Release");
    }
    EXPECT_EQ(lab.operatorDial(1, OperatorDial::decay).getHelpText(),
              "This operator envelope belongs to the displayed bank. The main AMP envelope still limits voice lifetime.");
    auto& own = part<juce::TextButton>(lab, "tone.fm.ownBank");
    EXPECT_TRUE(own.getToggleState());
    EXPECT_EQ(own.getButtonText(), "OWN BANK");

    // The algorithm menu follows the own bank.
    setPlain("osc3Fm4Algorithm", 2.0f);
    // Stored value 2 appears as item 3. The menu is read without settling first, so it has to
    // follow the parameter directly.
    EXPECT_EQ(part<juce::ComboBox>(lab, "tone.source.fm4Algorithm").getSelectedId(), 3);

    choose(edit, 3);
    // Still one entry from the first choice: picking the same oscillator again must not report a
    // change of focus.
    EXPECT_EQ(told.size(), 1) << "the item already shown does nothing";
    choose(edit, 1);
    // OSC A was never given its own bank, so focusing it leads back to the shared one and the
    // button changes its text.
    EXPECT_EQ(lab.getBoundFmPrefix(), "fm4");
    EXPECT_EQ(own.getButtonText(), "SHARED BANK");
}

// Each button changes many parameters at once but must leave a single undo step. A ratio of 3.5 in
// the shared bank acts as a tracer for what was copied.
TEST_F(OscillatorLab, OwnBankAndCopyGoThroughTheProcessorAsSingleSteps)
{
    auto& lab = makeLab();
    lab.setMode(true);
    lab.focusOscillatorEngine(1);
    EXPECT_EQ(part<juce::ComboBox>(lab, "tone.fm.editOscillator").getSelectedId(), 2);
    setPlain("fm4Op3Ratio", 3.5f);
    // Cleared after the tracer is written, so the count that follows belongs to the button alone.
    clearHistory();

    userClick(part<juce::TextButton>(lab, "tone.fm.ownBank"));
    EXPECT_TRUE(processor->isOscillatorFmOwnBank(1));
    EXPECT_EQ(lab.getBoundFmPrefix(), "osc2Fm4");
    EXPECT_NEAR(plain("osc2Fm4Op3Ratio"), 3.5f, 1.0e-4f) << "the first OWN copies the shared bank";
    EXPECT_EQ(steps().size(), 1);

    // The own bank now differs from the shared one, so the copy has something to overwrite and the
    // undo something to restore.
    setPlain("osc2Fm4Op3Ratio", 7.0f);
    userClick(part<juce::TextButton>(lab, "tone.fm.copyShared"));
    EXPECT_NEAR(plain("osc2Fm4Op3Ratio"), 3.5f, 1.0e-4f);
    ASSERT_TRUE(undo().undo());
    EXPECT_NEAR(plain("osc2Fm4Op3Ratio"), 7.0f, 1.0e-4f) << "one undo restores the previous own bank";
}

// The envelope editor and the dials are separate components. The key press on a point must open
// the entry of the matching stage on the same operator.
TEST_F(OscillatorLab, EnterOnAnEnvelopePointOpensTheDialsValueEntry)
{
    auto& lab = makeLab();
    lab.setMode(true);
    auto& envelope = lab.envelopeEditor(1);
    // Press and release happen at the same spot, which selects the point without dragging it.
    envelope.mouseDown(tembra::test::sources::mouseAt(envelope, envelope.pointPosition(2),
                                                      tembra::test::sources::leftButton));
    envelope.mouseUp(tembra::test::sources::mouseAt(envelope, envelope.pointPosition(2), {}));
    // The key acts on the selected point, so without this selection the checks below would mean
    // nothing.
    ASSERT_EQ(envelope.getSelectedPoint(), 2);
    EXPECT_TRUE(envelope.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    auto& sustain = lab.operatorDial(1, OperatorDial::sustain);
    EXPECT_EQ(boundId(sustain), "fm4Op2Sustain");
    EXPECT_TRUE(sustain.readout.isBeingEdited());
    // Operator 1 has a sustain dial too; it must stay closed when the request comes from operator
    // 2.
    EXPECT_FALSE(lab.operatorDial(0, OperatorDial::sustain).readout.isBeingEdited());
    // Closes this entry before the second half opens another one.
    sustain.readout.hideEditor(true);

    // A double-click on operator 4's A asks for its attack.
    auto& fourth = lab.envelopeEditor(3);
    // Point 0 is the attack. A click count of 2 marks the event as a double-click, and no earlier
    // selection is needed.
    fourth.mouseDoubleClick(tembra::test::sources::mouseAt(fourth, fourth.pointPosition(0),
                                                           tembra::test::sources::leftButton, 2));
    EXPECT_TRUE(lab.operatorDial(3, OperatorDial::attack).readout.isBeingEdited());
    lab.operatorDial(3, OperatorDial::attack).readout.hideEditor(true);
}

// Takes samples from each family of ids the panel shows, then some it does not show. Listening to
// gain or pan would cause updates that change nothing on screen.
TEST_F(OscillatorLab, ListensToTheParametersThatChangeWhatItShows)
{
    auto& lab = makeLab();
    const auto& ids = lab.getListenedParameterIds();
    for (const auto* id : { "wavetablePosition", "fm4Op1Attack", "osc2Engine", "osc3EngineV3", "osc4SourceShape",
                            "osc1Character", "osc2Drift", "osc1ArchitectureV4", "osc3Fm4Index", "osc1FmOwn",
                            "osc4EngineDetail2P1", "osc2SynthesisCoreV54", "osc1ZadedModalV206" })
        EXPECT_TRUE(ids.contains(id)) << id;
    for (const auto* id : { "osc1Gain", "osc2Pan", "masterGain", "osc1Enabled" })
        EXPECT_FALSE(ids.contains(id)) << id;

    // Automation reaches the lab through the asynchronous update only.
    processor->setOscillatorEngine(3, fm);
    // The engine was set on the processor, not through the menu. The panel may only note that an
    // update is due; the field appears after settle has let it run.
    EXPECT_TRUE(lab.isUpdatePending());
    settle(lab);
    EXPECT_TRUE(sourceField(lab, 3).isVisible());
    EXPECT_EQ(sourceField(lab, 3).getText(), "Four sine operators");
}

// Fixed rectangles stand in for the layout rules, so a shifted row or column shows up as a number.
// Left edges are 393 apart from one column to the next.
TEST_F(OscillatorLab, LayoutFollowsTheColumnGrid)
{
    auto& lab = makeLab();
    // W 1560: column width 381, column d = 22 + i * 393.
    EXPECT_EQ(engineMenu(lab, 1).getBounds(), juce::Rectangle<int>(411, 50, 345, 32));
    EXPECT_EQ(lab.sourceDial(1, Tembra3OscillatorLabPanel::SourceDial::character).getBounds(),
              juce::Rectangle<int>(405 + 119, 365, 119, 160));
    // The third column gives 22 + 2 * 393 = 808, and detail 2 is the second of two dials 168 wide.
    EXPECT_EQ(lab.detailDial(2, 2).getBounds(), juce::Rectangle<int>(808 + 168, 535, 168, 140));
    EXPECT_EQ(part<juce::TextButton>(lab, "tone.source.help").getBounds(), juce::Rectangle<int>(1528, 760, 28, 24));

    // A Zaded column splits its shape row: the type menu first, then the base wave.
    choose(engineMenu(lab, 0), zadedChoice);
    // Lays the panel out again explicitly, so the split row is measured in its final place.
    lab.resized();
    EXPECT_EQ(zadedMenu(lab, 0).getBounds(), juce::Rectangle<int>(18, 114, 126, 32));
    // The type menu ends at 18 + 126 = 144, a gap of 8 follows, and 152 + 211 = 363 is the right
    // edge a full-width menu would have.
    EXPECT_EQ(shapeMenu(lab, 0).getBounds(), juce::Rectangle<int>(152, 114, 211, 32));

    lab.setMode(true);
    // The operators use the same grid: 18 + 3 * 393 = 1197, again 345 wide.
    EXPECT_EQ(lab.envelopeEditor(3).getBounds(), juce::Rectangle<int>(1197, 592, 345, 140));
    EXPECT_EQ(lab.operatorDial(0, OperatorDial::release).getBounds(), juce::Rectangle<int>(12 + 178, 485, 178, 102));
    // Toggles are 140 wide with gaps of 8, so the fourth begins 3 * 148 = 444 after the first.
    EXPECT_EQ(fmToggle(lab, 3).getBounds(), juce::Rectangle<int>(956 + 444, 36, 140, 32));
}
