// The SYNTH page of a real editor: what the three selectors and the
// oscillators' engines bind the shared knobs to (IDs, captions, overlays,
// enablement), the architecture signature of the slow pass, the envelope
// mode pass, the keyboard row with the global latch, a re-binding in the
// middle of a drag, and pictures of both oscillator pairs.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/modulation/ModulationTargetRegistry.h"
#include "ui/pages/TabPages.h"

#include <map>

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
// Begun and ended change gestures per parameter ID.
struct GestureCounter : juce::AudioProcessorListener
{
    // Listens from construction to destruction and keeps only a reference, so the processor has to
    // outlive the counter.
    explicit GestureCounter(Tembra3AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~GestureCounter() override { processor.removeListener(this); }
    // The callbacks deliver an index, while the tests ask by ID. A parameter that carries no ID is
    // counted under the empty string.
    juce::String idOf(int index) const
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
        return p == nullptr ? juce::String() : p->paramID;
    }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begun[idOf(index)]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ended[idOf(index)]; }

    Tembra3AudioProcessor& processor;
    // Reading with [] inserts a zero for an ID not seen yet, so a test can expect 0 for a
    // parameter that never had a gesture.
    std::map<juce::String, int> begun, ended;
};

// Each event is its own starting point: the mouse-down position equals the current one and nothing
// counts as dragged. The travel of a drag therefore lies in the different positions passed to
// successive calls, not in one event.
juce::MouseEvent mouseOn(juce::Component& component, juce::Point<float> at, juce::ModifierKeys buttons)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, buttons, 1.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &component, &component, now, at, now, 1, false);
}

// Each test starts with the editor already open on the SYNTH tab, so what it then sets on the
// processor has to reach existing controls.
class SynthPage : public EditorFixture
{
protected:
    SynthPage()
    {
        open();
        editor->showEditorPage(static_cast<int>(Tab::synth));
    }

    tembra::ui::pages::SynthPage& synth() { return editor->getTabPageControls().synth; }
    tembra::ui::pages::KnobCell& knob(int k) { return synth().knobs[static_cast<size_t>(k)]; }
    // Takes the value in the parameter's own unit, not normalised to 0..1.
    void set(const juce::String& id, float value) { processor->setParameterActualValueOnMessageThread(id, value); }

    // Searches by the slider's address, so the result tells what that very control is bound to
    // now. It is null when no overlay sits on the control.
    const Tembra3ModulationTargetOverlay* overlayOver(const juce::Slider& control)
    {
        for (const auto& overlay : editor->getModulationTargets().targets())
            if (overlay->getTargetControl() == &control)
                return overlay.get();
        return nullptr;
    }
    // Copies the titles from the first page background among the page's children. The tests rely
    // on the order: 0 and 1 are the oscillators, 4 the filter, 5 the envelope.
    std::vector<juce::String> sectionTitles()
    {
        auto* page = find("page.synth");
        for (auto* child : page->getChildren())
            if (auto* background = dynamic_cast<Tembra3PageBackground*>(child))
            {
                std::vector<juce::String> titles;
                for (const auto& section : background->sections)
                    titles.push_back(section.title);
                return titles;
            }
        return {};
    }
    // One timer tick that is also a slow pass.
    void slowPass()
    {
        // The clock moves only by hand and the callback is called directly, so no message loop or
        // real waiting is involved.
        clock.advance(200.0);
        editor->timerCallback();
    }
    // The synchronous notification runs the box's handler before this returns, so the new binding
    // can be checked on the next line. IDs count from 1: 2 is pair C / D, FILTER 2 or ENV 2.
    void choose(juce::ComboBox& box, int id) { box.setSelectedId(id, juce::sendNotificationSync); }
    // A toggle button clicked by the user: its state flips, then its handler runs.
    void toggle(const juce::String& id)
    {
        auto* button = dynamic_cast<juce::Button*>(find(id));
        ASSERT_NE(button, nullptr) << id;
        // Flipped silently, so that the handler runs from the click alone and finds the new state.
        button->setToggleState(!button->getToggleState(), juce::dontSendNotification);
        click(id);
    }
};
} // namespace

TEST_F(SynthPage, SetUpBindsTheKnobTableAndTheSharedControls)
{
    EXPECT_EQ(knob(0).knob.getName(), "wavetablePosition");
    EXPECT_EQ(knob(34).knob.getName(), "filter1Mix");
    EXPECT_EQ(knob(17).knob.getProperties()["parameterId"].toString(), "subGain");
    EXPECT_EQ(knob(10).knob.getProperties()["tembraParameterId"].toString(), "oscillatorGain");
    EXPECT_EQ(find("detail.synth.control.23"), &knob(23).knob);
    EXPECT_EQ(knob(23).knob.getTextValueSuffix(), " ms");
    EXPECT_EQ(synth().combos[0].caption.getText(), "SUB WAVE");
    EXPECT_EQ(synth().combos[0].combo.getTitle(), "WAVE");
    EXPECT_EQ(synth().combos[3].combo.getProperties()["tembraParameterId"].toString(), "voiceMode");
    // This is an item index, which counts from 0, unlike the IDs given to choose(): envelope 1 is
    // index 0 here, envelope 3 is ID 3 there.
    EXPECT_EQ(synth().envelopeChoice.getItemText(0), "ENV 1 / AMP");
    EXPECT_EQ(sectionTitles()[5], "ENVELOPE 1");
    EXPECT_EQ(synth().baseLevel.knob.getName(), "ampEnvAmount");
    EXPECT_NE(dynamic_cast<Tembra3NoiseSelector*>(find("detail.synth.noiseType")), nullptr);
    EXPECT_NE(dynamic_cast<Tembra3LatchKeyboard*>(find("synth.keyboard")), nullptr);
    EXPECT_NE(find("synth.fixedVelocity.level"), nullptr);

    // The page shows what the processor holds.
    set("noiseType", 2.0f);
    set("noiseExtension", 5.0f);
    // One selector stands for two parameters. No timer tick lies between set() and this check, so
    // the text has to follow the parameters directly.
    EXPECT_EQ(synth().noiseSelector.getText(), "Crackle");
    set("ampEnvLoop", 1.0f);
    EXPECT_TRUE(synth().envelopeLoop.getToggleState());
}

TEST_F(SynthPage, PairCDRetitlesTheOscillatorSectionsAndMovesPreviewsAndKnobs)
{
    set("osc3EngineV2", 2.0f); // OSC C on Vintage, the rest on wavetables
    EXPECT_EQ(synth().leftPreview->sourceLabel(), "");
    choose(synth().oscillatorPairChoice, 2);
    const auto titles = sectionTitles();
    EXPECT_EQ(titles[0], "OSC C");
    EXPECT_EQ(titles[1], "OSC D");
    EXPECT_EQ(synth().leftPreview->sourceLabel(), "Vintage");
    // The left section's knobs go to OSC C and the right section's to OSC D: knob 1 takes an osc3
    // ID, knob 16 an osc4 one.
    EXPECT_EQ(knob(1).knob.getName(), "osc3PhaseDegrees");
    EXPECT_EQ(knob(16).knob.getName(), "osc4Gain");
    // The engine decides what knob 0 edits: osc3Wave on Vintage, but osc3WavetablePosition when
    // OSC C stays on wavetables, as in the drag test below.
    EXPECT_EQ(knob(0).knob.getName(), "osc3Wave");
    EXPECT_EQ(knob(0).caption.getText(), "WAVE");
    // Found through the same slider as before, so this shows that the overlay was retargeted along
    // with the knob.
    EXPECT_EQ(overlayOver(knob(14).knob)->getTarget(), 20);
    EXPECT_EQ(overlayOver(knob(14).knob)->getTargetName(), "OSC D PITCH");
    // The first oscillator's gain has no number in its ID, hence the special case; the others run
    // from osc2Gain to osc4Gain.
    for (int o = 0; o < 4; ++o)
        EXPECT_GE(processor->getParameterState().getRawParameterValue(o == 0 ? juce::String("oscillatorGain")
                                                                              : "osc" + juce::String(o + 1) + "Gain")
                      ->load(),
                  -100.0f)
            << "every oscillator keeps playing";

    choose(synth().filterChoice, 2);
    EXPECT_EQ(sectionTitles()[4], "FILTER 2");
    EXPECT_EQ(knob(19).knob.getName(), "filter2CutoffHz");
    EXPECT_EQ(overlayOver(knob(34).knob)->getTargetName(), "FILTER 2 MIX");
    EXPECT_EQ(overlayOver(knob(34).knob)->getTarget(), 42);
}

TEST_F(SynthPage, Envelope3BindsItsKnobsLoopAndOverlays)
{
    choose(synth().envelopeChoice, 3);
    EXPECT_EQ(knob(23).knob.getName(), "env3AttackMs");
    EXPECT_EQ(knob(23).knob.getProperties()["parameterId"].toString(), "env3AttackMs");
    EXPECT_EQ(knob(27).knob.getName(), "env3Velocity");
    EXPECT_EQ(knob(25).knob.getName(), "env3Sustain");
    // Envelope 1 breaks the naming pattern: its IDs start with ampEnv, so this same knob was
    // ampEnvAmount before the switch.
    EXPECT_EQ(synth().baseLevel.knob.getName(), "env3Amount");
    EXPECT_EQ(synth().loopSpeed.knob.getName(), "env3LoopSpeed");
    EXPECT_EQ(synth().envelopeMode.getProperties()["tembraParameterId"].toString(), "env3ADMode");
    EXPECT_EQ(synth().combos[5].combo.getProperties()["tembraParameterId"].toString(), "env3Retrigger");
    EXPECT_EQ(sectionTitles()[5], "ENVELOPE 3");

    set("env3Loop", 1.0f);
    EXPECT_TRUE(synth().envelopeLoop.getToggleState());
    // Now the other direction, from button to parameter. The synchronous notification makes the
    // stored value readable on the next line.
    synth().envelopeLoop.setToggleState(false, juce::sendNotificationSync);
    EXPECT_EQ(processor->getParameterState().getRawParameterValue("env3Loop")->load(), 0.0f);
    EXPECT_EQ(processor->getParameterState().getRawParameterValue("ampEnvLoop")->load(), 0.0f);

    const auto* attack = overlayOver(knob(23).knob);
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->getTarget(), 71);
    EXPECT_EQ(attack->getTargetName(), "ENV 3 ATTACK");
    EXPECT_EQ(overlayOver(knob(26).knob)->getTarget(), 73);
    EXPECT_EQ(overlayOver(synth().baseLevel.knob)->getTarget(), 91);
    EXPECT_EQ(overlayOver(synth().baseLevel.knob)->getTargetName(), "ENV 3 AMOUNT");
}

TEST_F(SynthPage, SignatureAndEngineChangesRebindTheWaveKnobWithinOneSlowPass)
{
    slowPass();
    // Seventeen values, with a 1 at the third, seventh, eleventh and fifteenth. Of these only the
    // third drops to 0 further down, when OSC A gets a table with a single frame.
    EXPECT_EQ(editor->synthArchitectureSignature(), "0:0:1:0:0:0:1:0:0:0:1:0:0:0:1:0:0");
    EXPECT_EQ(overlayOver(knob(0).knob)->getTargetName(), "OSC A WAVE");
    EXPECT_EQ(knob(0).caption.getText(), "WT POS");
    EXPECT_TRUE(knob(0).knob.isEnabled());

    // An instrument on OSC A.
    tembra::SamplePlaybackData instrument;
    instrument.sampleMode = 4;
    instrument.sampleRate = 44100.0;
    instrument.left.assign(4096, 0.25f);
    instrument.right.assign(4096, 0.25f);
    tembra::SampleRegion region;
    // Matches the 4096 samples assigned to each channel, so the region stops where the data stops.
    region.end = 4096;
    instrument.regions.push_back(region);
    auto bank = tembra::WavetableBank::fromSample(std::move(instrument), "keys");
    ASSERT_NE(bank, nullptr);
    processor->publishOscillatorWavetableBank(0, bank);
    // Publishing changes the processor; the knob is checked only after the next slow pass.
    // Asserting the engine state first separates a bank that was not accepted from a page that did
    // not follow.
    ASSERT_TRUE(processor->oscillatorUsesInstrument(0));
    slowPass();
    EXPECT_EQ(knob(0).caption.getText(), "START");
    EXPECT_EQ(knob(0).knob.getName(), "osc1InstrumentStart");
    EXPECT_EQ(overlayOver(knob(0).knob)->getTargetName(), "OSC A START");
    EXPECT_EQ(overlayOver(knob(0).knob)->getTarget(), 1);
    EXPECT_TRUE(knob(0).knob.getTooltip().startsWith("Sample start"));

    // A one-frame table greys WT POS; a multi-frame one brings it back.
    processor->publishOscillatorWavetableBank(0, tembra::WavetableBank::fromFrames({ std::vector<float>(2048, 0.0f) }, "one", false));
    slowPass();
    EXPECT_EQ(editor->synthArchitectureSignature(), "0:0:0:0:0:0:1:0:0:0:1:0:0:0:1:0:0");
    EXPECT_FALSE(knob(0).knob.isEnabled());
    EXPECT_FALSE(knob(0).caption.isEnabled());
    // The enabled state is also kept as a property on the slider, and the two have to agree both
    // when greyed and when brought back.
    EXPECT_FALSE(static_cast<bool>(knob(0).knob.getProperties()["tembraContextEnabled"]));
    EXPECT_EQ(knob(0).knob.getTooltip(),
              "This table has one frame. Choose a multi-frame wavetable to enable position scanning.");
    EXPECT_EQ(knob(0).caption.getText(), "WT POS");
    // Greyed is not unbound: having left the instrument, the knob is back on the wavetable
    // parameter even though it can't be moved.
    EXPECT_EQ(knob(0).knob.getName(), "wavetablePosition");

    std::vector<std::vector<float>> frames(3, std::vector<float>(2048, 0.0f));
    // Frame f holds f + 1 whole sine cycles in 2048 samples, so the three frames have one, two and
    // three cycles and really differ along the position.
    for (size_t f = 0; f < frames.size(); ++f)
        for (size_t i = 0; i < 2048; ++i)
            frames[f][i] = std::sin(6.283185307f * static_cast<float>((f + 1) * i) / 2048.0f);
    processor->publishOscillatorWavetableBank(0, tembra::WavetableBank::fromFrames(frames, "three", false));
    slowPass();
    EXPECT_TRUE(knob(0).knob.isEnabled());
    EXPECT_TRUE(static_cast<bool>(knob(0).knob.getProperties()["tembraContextEnabled"]));
}

TEST_F(SynthPage, ADModeGreysTheSustainStagesButNotVelocity)
{
    set("ampEnvADMode", 1.0f);
    // Runs the envelope pass directly, so this part needs no clock step; the end of the test goes
    // through the timer instead.
    editor->syncEnvelopeUi();
    for (const int k : { 25, 26, 33 })
    {
        EXPECT_FALSE(knob(k).knob.isEnabled()) << k;
        EXPECT_FALSE(knob(k).caption.isEnabled()) << k;
    }
    EXPECT_TRUE(knob(27).knob.isEnabled());
    EXPECT_FALSE(synth().loopSpeed.knob.isEnabled()) << "LOOP SPEED waits for LOOP";
    set("ampEnvLoop", 1.0f);
    editor->syncEnvelopeUi();
    EXPECT_TRUE(synth().loopSpeed.knob.isEnabled());

    // ENV 2 is in AHDSR: the same knobs come back with the selector.
    choose(synth().envelopeChoice, 2);
    // Envelope 1 is still in AD mode here, so the enablement must come from the selected envelope,
    // and at once, without a tick.
    EXPECT_TRUE(knob(25).knob.isEnabled());
    set("env2ADMode", 1.0f);
    // A short step, against the 200 ms of slowPass(): a mode change has to show on an ordinary
    // tick.
    clock.advance(16.0);
    editor->timerCallback();
    EXPECT_FALSE(knob(26).knob.isEnabled());
}

TEST_F(SynthPage, LatchRowHoldsReleasesAndReportsNotes)
{
    auto& latch = processor->getKeyboardLatch();
    toggle("synth.keyboard.latch");
    ASSERT_TRUE(latch.isLatchOn());
    // Played straight into the latch, past the on-screen keyboard. Two different notes give the "2
    // HELD" below, once the feedback pass has refreshed the row.
    latch.toggleNote(1, 60, 0.8f);
    latch.toggleNote(1, 64, 0.8f);
    editor->updateVisualFeedback();
    auto* status = dynamic_cast<juce::Label*>(find("synth.keyboard.status"));
    EXPECT_EQ(status->getText(), "LATCH ON  /  2 HELD  /  PLAY A NOTE AGAIN TO RELEASE");
    EXPECT_TRUE(find("synth.keyboard.release")->isEnabled());

    click("synth.keyboard.release");
    EXPECT_TRUE(latch.isLatchOn()) << "RELEASE keeps LATCH on";
    EXPECT_EQ(latch.heldCount(), 0);
    // No feedback pass runs after the click, so the button's handler has to refresh the row
    // itself.
    EXPECT_FALSE(find("synth.keyboard.release")->isEnabled());

    // RELEASE emptied the latch, so a new note is needed for switching off to have something to
    // let go.
    latch.toggleNote(1, 67, 0.8f);
    EXPECT_EQ(latch.heldCount(), 1);
    toggle("synth.keyboard.latch"); // off: its own switch releases the chord
    EXPECT_FALSE(latch.isLatchOn());
    EXPECT_FALSE(latch.isLatched(1, 67));
    // Checked besides the latch's own record: forgetting the note is not enough, the keyboard
    // state must have seen it end as well.
    EXPECT_FALSE(processor->getKeyboardState().isNoteOn(1, 67));
    EXPECT_EQ(status->getText(), "CLICK TO PLAY  /  GLOBAL LATCH HOLDS KEYBOARD AND MIDI NOTES");
}

TEST_F(SynthPage, RebindingMidDragEndsTheOldGestureAndNoneOnTheNewParameter)
{
    GestureCounter gestures(*processor);
    auto& wave = knob(0).knob;
    const auto centre = wave.getLocalBounds().getCentre().toFloat();
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    wave.mouseDown(mouseOn(wave, centre, left));
    wave.mouseDrag(mouseOn(wave, centre.translated(0.0f, -20.0f), left));
    EXPECT_EQ(gestures.begun["wavetablePosition"], 1);

    // The button is still down at this point, so the begun gesture has to be closed by the
    // re-binding and not by a mouse release.
    choose(synth().oscillatorPairChoice, 2); // knob 0 now edits OSC C
    EXPECT_EQ(wave.getName(), "osc3WavetablePosition");
    EXPECT_EQ(gestures.ended["wavetablePosition"], 1) << "the old parameter's gesture is closed at once";

    // The rest of the old drag arrives at a slider that already edits another parameter. It must
    // open no gesture there, and the release must not close the old one a second time.
    wave.mouseDrag(mouseOn(wave, centre.translated(0.0f, -30.0f), left));
    wave.mouseUp(mouseOn(wave, centre.translated(0.0f, -30.0f), {}));
    EXPECT_EQ(gestures.begun["osc3WavetablePosition"], 0);
    EXPECT_EQ(gestures.ended["osc3WavetablePosition"], 0) << "no gesture ends that never began";
    EXPECT_EQ(gestures.ended["wavetablePosition"], 1);

    // A plain drag afterwards is one whole gesture on the new parameter.
    wave.mouseDown(mouseOn(wave, centre, left));
    wave.mouseDrag(mouseOn(wave, centre.translated(0.0f, -10.0f), left));
    wave.mouseUp(mouseOn(wave, centre.translated(0.0f, -10.0f), {}));
    EXPECT_EQ(gestures.begun["osc3WavetablePosition"], 1);
    EXPECT_EQ(gestures.ended["osc3WavetablePosition"], 1);
}

// Pair A / B is PagePicture's "page_synth".
TEST_F(SynthPage, PictureOfPairCDWithEnvelope3)
{
    // Text is part of the picture, so the fonts are fixed for the whole test; without them the
    // comparison would depend on the machine.
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    slowPass();
    // Only defined here and called at the very end, after the engine and both selectors are set.
    // It lays the editor out again before taking the page at scale 1.
    auto picture = [this] {
        editor->showEditorPage(static_cast<int>(Tab::synth));
        editor->resized();
        auto* page = editor->getPageTabs().getCurrentContentComponent();
        return page->createComponentSnapshot(page->getLocalBounds(), true, 1.0f);
    };
    set("osc3EngineV2", 2.0f);
    choose(synth().oscillatorPairChoice, 2);
    choose(synth().envelopeChoice, 3);
    lf::expectMatchesGolden(picture(), "page_synth_pair_cd");
}
