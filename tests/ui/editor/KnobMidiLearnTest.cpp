// Knob MIDI learn: the overlay's colour, tooltip and visibility from the
// mapping table, the MIDI LEARN / MIDI CLEAR buttons' modes, learning and
// clearing through the real processor (CCs into processBlock), and the
// LATCH button releasing latched notes without blocking the audio thread.
#include "tests/support/MidiMappingTrees.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/modulation/ModulationTargetRegistry.h"
#include "ui/shell/Tembra3MidiLearnOverlay.h"

#include <chrono>
#include <future>
#include <set>

using tembra::test::editor::EditorFixture;
namespace lookandfeel = tembra::test::lookandfeel;

namespace
{
// The event sits on channel 1 at sample 0, so a block rendered with this buffer meets the CC at
// its very start.
juce::MidiBuffer controller(int cc, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, cc, value), 0);
    return midi;
}

// Three knobs with their overlays on a board painted by the editor's look-and-feel.
struct OverlayBoard
{
    // Each overlay's callback captures this board and appends the id it is given to the one
    // selected list. The list therefore records the selections of all three overlays in the order
    // they happened.
    explicit OverlayBoard(Tembra3ParameterMidiMappings& mappings)
    {
        board.setLookAndFeel(&lookAndFeel);
        // The knobs are 90 wide and start at x = 10, 110 and 210, so the last one ends at 300 and
        // the width of 310 leaves a margin of 10. The height is 10 + 68 + 10 = 88.
        board.setSize(3 * 100 + 10, 88);
        for (int i = 0; i < 3; ++i)
        {
            auto& knob = knobs[static_cast<size_t>(i)];
            knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
            knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
            knob.setBounds(10 + 100 * i, 10, 90, 68);
            board.addAndMakeVisible(knob);
            overlays[static_cast<size_t>(i)] = std::make_unique<Tembra3MidiLearnOverlay>(
                knob, mappings, [this](const juce::String& id) { selected.add(id); });
            // Unlike the knob, the overlay is added without being made visible, so it stays hidden
            // until a refresh shows it. Adding it after its knob puts it in front of that knob.
            board.addChildComponent(*overlays[static_cast<size_t>(i)]);
            overlays[static_cast<size_t>(i)]->setBounds(knob.getBounds());
            overlays[static_cast<size_t>(i)]->setHeadlessRoot(&board);
        }
    }
    // The board stops using the look-and-feel while both still exist.
    ~OverlayBoard() { board.setLookAndFeel(nullptr); }

    // Members are destroyed in reverse order of declaration, so the look-and-feel must stay
    // declared before the components that draw with it.
    Tembra3LookAndFeel lookAndFeel;
    juce::Component board;
    std::array<juce::Slider, 3> knobs;
    // These are declared after the knobs, so every overlay is destroyed before the knob it was
    // built over.
    std::array<std::unique_ptr<Tembra3MidiLearnOverlay>, 3> overlays;
    juce::StringArray selected;
};

using KnobMidiLearn = EditorFixture;

// The editor's overlay over the slider of a parameter, or null.
Tembra3MidiLearnOverlay* overlayFor(Tembra3AudioProcessorEditor& e, const juce::String& parameterId)
{
    // The first match in list order wins. The caller gets a borrowed pointer and must not delete
    // it.
    for (const auto& overlay : e.getMidiLearnOverlays())
        if (overlay->getParameterId() == parameterId)
            return overlay.get();
    return nullptr;
}
} // namespace

TEST_F(KnobMidiLearn, TheOverlayShowsTheLowestCcAndItsTooltips)
{
    auto& mappings = processor->getParameterMidiMappings();
    // CC 7 is listed before CC 3, so a result of 3 shows that the lowest number is chosen and not
    // simply the first row.
    mappings.restore(tembra::test::mappingsTree({ { 7, "filterCutoffHz" }, { 3, "filterCutoffHz" } }));
    OverlayBoard b(mappings);
    auto& overlay = *b.overlays[0];
    // The value -2 differs from the -1 that an unmapped parameter gives further down, so "not
    // refreshed yet" and "no CC" can be told apart.
    EXPECT_EQ(overlay.getAssignedController(), -2) << "before the first refresh";

    // The first flag says whether a mode is on and decides visibility. The second one selects
    // clearing instead of learning and so changes the tooltip. The id is passed again on every
    // refresh, which lets one overlay stand for different parameters in this test.
    overlay.refresh(true, false, "filterCutoffHz");
    EXPECT_EQ(overlay.getAssignedController(), 3);
    EXPECT_EQ(overlay.getTooltip(), "MIDI CC 3 assigned. Click to learn a different controller.");
    EXPECT_TRUE(static_cast<bool>(overlay.getProperties()["midiAssigned"]));
    EXPECT_TRUE(overlay.isVisible());

    overlay.refresh(true, true, "filterResonance");
    EXPECT_EQ(overlay.getAssignedController(), -1);
    EXPECT_EQ(overlay.getTooltip(), "Click to clear this control's MIDI CC mapping.") << "even unmapped";
    overlay.refresh(true, false, "filterResonance");
    EXPECT_EQ(overlay.getTooltip(), "Click, then move a MIDI controller.");
    // Learning is started on the mapping table and not on the overlay, so the waiting state,
    // tooltip and property checked next have to come from the table.
    mappings.beginLearning("filterResonance");
    overlay.refresh(true, false, "filterResonance");
    EXPECT_TRUE(overlay.isWaiting());
    EXPECT_EQ(overlay.getTooltip(), "Move a MIDI controller to assign this knob.");
    EXPECT_TRUE(static_cast<bool>(overlay.getProperties()["midiWaiting"]));

    overlay.refresh(false, false, "filterResonance");
    EXPECT_FALSE(overlay.isVisible()) << "learn mode off";
}

TEST_F(KnobMidiLearn, ClicksAndKeysSelectRightClicksDoNothingHiddenOverADisabledOrHiddenKnob)
{
    auto& mappings = processor->getParameterMidiMappings();
    OverlayBoard b(mappings);
    auto& overlay = *b.overlays[1];
    overlay.refresh(true, false, "filterDriveDb");
    ASSERT_TRUE(overlay.isVisible());

    const auto at = overlay.getLocalBounds().getCentre().toFloat();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The handler is called directly with a made-up event at the overlay's centre: one click, no
    // drag. Only the modifiers differ between calls, so they alone decide the outcome.
    const auto press = [&](juce::ModifierKeys mods) {
        overlay.mouseDown(juce::MouseEvent(source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &overlay, &overlay,
                                           juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false));
    };
    // The right click comes first, while the list is still empty, so anything it selected would
    // show up at once.
    press(juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE(b.selected.isEmpty()) << "a right click does nothing";
    press(juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE(overlay.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(overlay.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(overlay.keyPressed(juce::KeyPress('a')));
    // The three entries come from the left click, Return and Space. The right click and the letter
    // key add none.
    EXPECT_EQ(b.selected, juce::StringArray({ "filterDriveDb", "filterDriveDb", "filterDriveDb" }));

    b.knobs[1].setEnabled(false);
    overlay.refresh(true, false, "filterDriveDb");
    EXPECT_FALSE(overlay.isVisible()) << "over a disabled knob";
    // Each obstacle is removed before the next one is set up, so every hidden result has a single
    // cause: first the disabled knob, then the invisible knob, then the empty id.
    b.knobs[1].setEnabled(true);
    b.knobs[1].setVisible(false);
    overlay.refresh(true, false, "filterDriveDb");
    EXPECT_FALSE(overlay.isVisible()) << "over a hidden knob";
    b.knobs[1].setVisible(true);
    overlay.refresh(true, false, "");
    EXPECT_FALSE(overlay.isVisible()) << "without a parameter";
}

TEST_F(KnobMidiLearn, ThreeOverlayColours)
{
    lookandfeel::PinnedFontScope fonts;
    auto& mappings = processor->getParameterMidiMappings();
    mappings.restore(tembra::test::mappingsTree({ { 12, "filterDriveDb" } }));
    // The learn target is set before the overlays are refreshed, so the third overlay is already
    // waiting when the board is painted.
    mappings.beginLearning("filterResonance");
    OverlayBoard b(mappings);
    b.overlays[0]->refresh(true, false, "filterCutoffHz");  // no CC: blue
    b.overlays[1]->refresh(true, false, "filterDriveDb");     // CC 12: green
    b.overlays[2]->refresh(true, false, "filterResonance"); // waiting: pink
    const auto& palette = b.lookAndFeel.getPalette();
    const auto picture = b.board.createComponentSnapshot(b.board.getLocalBounds(), true, 1.0f);
    // The outline's colour at the middle of each overlay's top edge.
    const auto edge = [&](int i) { return picture.getPixelAt(10 + 100 * i + 45, 11); };
    // Every channel is compared on its own: 100 against 159 passes, 100 against 160 fails. The
    // channel values are widened to int before the subtraction, so a negative difference does not
    // wrap round.
    const auto near = [](juce::Colour seen, juce::Colour wanted) {
        return std::abs(seen.getRed() - wanted.getRed()) < 60 && std::abs(seen.getGreen() - wanted.getGreen()) < 60
               && std::abs(seen.getBlue() - wanted.getBlue()) < 60;
    };
    EXPECT_TRUE(near(edge(0), palette.roleAccent4)) << edge(0).toDisplayString(true);
    EXPECT_TRUE(near(edge(1), palette.roleAccent5)) << edge(1).toDisplayString(true);
    EXPECT_TRUE(near(edge(2), palette.roleAccent3)) << edge(2).toDisplayString(true);
    lookandfeel::expectMatchesGolden(picture, "midi-learn-overlays");
}

TEST_F(KnobMidiLearn, LearnAndClearButtonsSwitchTheModes)
{
    auto& e = open();
    const auto learnOn = [&] { return dynamic_cast<juce::Button*>(find("midi.learn"))->getToggleState(); };
    const auto clearOn = [&] { return dynamic_cast<juce::Button*>(find("midi.clear"))->getToggleState(); };

    click("midi.learn");
    EXPECT_TRUE(e.isKnobMidiLearnOn() && !e.isKnobMidiClearOn() && learnOn() && !clearOn());
    // A second click on the lit button switches the mode off, so the third click below has to
    // start it again before CLEAR is tried.
    click("midi.learn");
    EXPECT_FALSE(e.isKnobMidiLearnOn() || learnOn() || clearOn());
    click("midi.learn");
    EXPECT_TRUE(e.isKnobMidiLearnOn());

    // CLEAR is clicked while learn mode is on, which shows that one button takes over from the
    // other without an "off" click in between.
    click("midi.clear");
    EXPECT_TRUE(e.isKnobMidiClearOn());
    EXPECT_FALSE(learnOn());
    EXPECT_TRUE(clearOn());
    // Leaving clear mode ends in no mode at all. It does not go back to the learn mode that was on
    // before it.
    click("midi.clear");
    EXPECT_FALSE(e.isKnobMidiLearnOn() || learnOn() || clearOn());
}

TEST_F(KnobMidiLearn, TurningLearnOnCancelsTheOtherLearnsAndDisarmsDragMod)
{
    auto& e = open();
    processor->beginMacroMidiLearn(2);
    processor->beginModCcMidiLearn();
    processor->getMidiXYController().beginLearn(1);
    e.getModulationTargets().mode.armed = true;
    // These checks make sure the other learns are really running. Without them, the idle values
    // expected after the click could have been there all along.
    ASSERT_GE(processor->getLearningMacroIndex(), 0);
    ASSERT_TRUE(processor->isLearningModCc());
    ASSERT_GE(processor->getMidiXYController().learningAxis(), 0);

    click("midi.learn");
    EXPECT_EQ(processor->getLearningMacroIndex(), -1);
    EXPECT_FALSE(processor->isLearningModCc());
    EXPECT_EQ(processor->getMidiXYController().getLearnWord(), 0u);
    EXPECT_FALSE(e.isQuickModAssignmentArmed());

    // Turning it off cancels only the parameter learn target.
    processor->getParameterMidiMappings().beginLearning("filterCutoffHz");
    // Learn mode is still on from the click above, so the next click turns it off. The macro learn
    // is started only now because turning the mode on would have cancelled it.
    processor->beginMacroMidiLearn(1);
    click("midi.learn");
    EXPECT_EQ(processor->getParameterMidiMappings().getLearnTarget(), -1);
    EXPECT_EQ(processor->getLearningMacroIndex(), 1);
}

TEST_F(KnobMidiLearn, AClickedKnobLearnsTheNextCcAndClearModeRemovesIt)
{
    auto& e = open();
    prepare();
    click("midi.learn");
    ASSERT_FALSE(e.getMidiLearnOverlays().empty()) << "one overlay per bound slider";
    Tembra3MidiLearnOverlay* overlay = nullptr;
    // The loop does not stop at the first hit, so the last visible overlay is used. Which knob it
    // belongs to does not matter, since the rest of the test works from its id.
    for (const auto& candidate : e.getMidiLearnOverlays())
        if (candidate->isVisible())
            overlay = candidate.get();
    ASSERT_NE(overlay, nullptr) << "a knob on the page shows its overlay";
    // The id is kept as the handle. Later steps look the overlay up again with overlayFor, so they
    // do not rely on the same object still being there after a refresh or a mode change.
    const auto id = overlay->getParameterId();
    EXPECT_EQ(overlay->getParentComponent(), overlay->getSlider()->getParentComponent());
    EXPECT_EQ(overlay->getBounds(), overlay->getSlider()->getBounds());

    EXPECT_TRUE(overlay->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_TRUE(overlayFor(e, id)->isWaiting());
    // The CC is learned while the block is rendered, so the mapping table can be checked straight
    // afterwards. The overlay is checked only after its own refresh.
    renderBlocks(1, controller(21, 90));
    EXPECT_EQ(processor->getParameterMidiMappings().controllerFor(id), 21);
    e.refreshMidiLearnOverlays();
    EXPECT_EQ(overlayFor(e, id)->getAssignedController(), 21);
    EXPECT_FALSE(overlayFor(e, id)->isWaiting());

    // A second mapping of another parameter stays when this one is cleared.
    const char* other = id == "filterDriveDb" ? "filterResonance" : "filterDriveDb";
    // The parameter gets two CCs, 21 and 5. If clearing removed just one of them, controllerFor
    // would still return the other and not -1. The raw text pointers point into id, which has to
    // outlive this call.
    processor->getParameterMidiMappings().restore(tembra::test::mappingsTree({ { 21, id.toRawUTF8() }, { 5, id.toRawUTF8() },
                                                                 { 9, other } }));
    click("midi.clear");
    // The overlay's keys serve both modes: a key press that started a learn before now clears,
    // because the CLEAR button changed the mode.
    overlayFor(e, id)->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(processor->getParameterMidiMappings().controllerFor(id), -1);
    EXPECT_EQ(processor->getParameterMidiMappings().controllerFor(other), 9) << "another knob's CC stays";
    EXPECT_EQ(overlayFor(e, id)->getAssignedController(), -1);

    click("midi.clear");
    for (const auto& o : e.getMidiLearnOverlays())
        EXPECT_FALSE(o->isVisible()) << "mode off hides every overlay";
}

TEST_F(KnobMidiLearn, LatchOffReleasesEveryLatchedNoteAndTheAudioThreadNeverWaits)
{
    auto& e = open();
    prepare();
    auto* latchButton = dynamic_cast<juce::Button*>(find("global.latch"));
    ASSERT_NE(latchButton, nullptr);
    // The toggle state is set silently and the click then applies it. That is why the next click,
    // made with the state still true, switches the latch on again and not off.
    latchButton->setToggleState(true, juce::dontSendNotification);
    click("global.latch");
    auto& latch = processor->getKeyboardLatch();
    ASSERT_TRUE(latch.isLatchOn());

    juce::MidiBuffer chord;
    for (int note : { 60, 64, 67 })
    {
        // Every key goes down at sample 0 and up at sample 10, so no key is physically held
        // afterwards and the count of 3 can come only from the latch.
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
        chord.addEvent(juce::MidiMessage::noteOff(1, note), 10);
    }
    renderBlocks(2, chord);
    ASSERT_EQ(latch.heldCount(), 3);

    // Switched on again, nothing is released.
    click("global.latch");
    EXPECT_EQ(latch.heldCount(), 3);

    // The audio thread renders while the message thread holds the latch's lock.
    {
        // The lock is taken here and the block is rendered on another thread. On this thread the
        // test would prove nothing, since a JUCE critical section lets its owner enter again.
        const juce::ScopedLock held(latch.getLock());
        auto block = std::async(std::launch::async, [this] { renderBlocks(1); });
        // The lock is still held during this wait, so "ready" means that the block finished
        // without needing it.
        EXPECT_EQ(block.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }

    latchButton->setToggleState(false, juce::dontSendNotification);
    click("global.latch");
    EXPECT_FALSE(latch.isLatchOn());
    EXPECT_EQ(latchButton->getButtonText(), "LATCH OFF") << "the visual pass ran at once";
    renderBlocks(1);
    // The next block hands the engine a note-off for every latched note.
    std::set<int> released;
    const auto& events = processor->getLastBlockEvents();
    // Other event types are skipped, and the set ignores the order of the note-offs and any
    // repeats.
    for (int i = 0; i < events.size(); ++i)
        if (events[i].type == tembra::MidiEventType::noteOff)
            released.insert(events[i].note);
    EXPECT_EQ(released, (std::set<int> { 60, 64, 67 }));
    EXPECT_EQ(latch.heldCount(), 0);
    (void) e;
}
