// The overtone spectrum inspector on a real processor: what the faders show
// with the level set off and on, the first edit's switch-on in one undo
// step, edits that write nothing, typed values and drags as single
// gestures, the faders' harmonic labels and pages, rebinding to the copy
// levels, refreshes that leave an edited fader alone, closing mid-drag, and
// the reviewed pictures of its pages.
#include "tests/ui/sources/SourcePopOverTestKit.h"
#include "ui/sources/SourcePopOvers.h"
#include "ui/sources/OvertoneLevelsPanel.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::GestureCounter;

namespace
{
// Oscillators 1 and 2 both run the overtone engine in these tests. Oscillator and partial
// arguments count from 0 while component and parameter IDs count from 1, so the helpers add 1:
// level(0, 4) is "osc1Partial5LevelV18".
class OvertoneSpectrum : public tembra::test::SourceInspectorTest
{
protected:
    void SetUp() override
    {
        SourceInspectorTest::SetUp();
        selectChoice(0, Choice::overtone);
        selectChoice(1, Choice::overtone);
        // The engine choices above must not stay in the history, or a test that undoes a step
        // could reach back into the set-up.
        processor->getUndoManager().clearUndoHistory();
    }

    static juce::Slider& fader(juce::Component& panel, int partial)
    {
        return child<juce::Slider>(panel, "overtone.band" + juce::String(partial + 1));
    }

    static juce::String level(int oscillator, int partial)
    {
        return "osc" + juce::String(oscillator + 1) + "Partial" + juce::String(partial + 1) + "LevelV18";
    }

    // A JUCE slider keeps its text box as a child Label. Setting that label's text with a
    // synchronous notification runs the slider's handling of typed input, which setValue on the
    // slider would skip.
    static juce::Label& textBox(juce::Slider& slider)
    {
        for (auto* c : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(c))
                return *label;
        throw std::runtime_error("no text box");
    }
};
} // namespace

TEST_F(OvertoneSpectrum, WithTheLevelSetOffEveryFaderShowsFullLevel)
{
    // Partial 5 is stored at 40 while the set is off. The loop below still expects 100 for it, so
    // the faders must not simply show the stored numbers.
    setPlain(level(0, 4), 40.0f);
    auto panel = make<Tembra3OvertoneSpectrumPanel>(0);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 960, 510));
    for (int p = 0; p < 64; ++p)
        EXPECT_EQ(fader(*panel, p).getValue(), 100.0) << p;

    setPlain("osc1PartialSpectrumV18", 1.0f);
    // Calling the timer by hand refreshes the panel at once. It picks up the switch here, and
    // fader 5 drops from 100 to its stored 40.
    panel->timerCallback();
    EXPECT_NEAR(fader(*panel, 4).getValue(), 40.0, 0.001);
    EXPECT_EQ(fader(*panel, 4).getTextFromValue(40.0), "40%");
    release(panel);
}

TEST_F(OvertoneSpectrum, TheFirstDragSwitchesTheSetOnInOneUndoStep)
{
    // Partial 10 holds 40 while the set is off and its fader shows 100. The first edit has to
    // reset it to 100, because switching the set on alone would bring the old 40 back.
    setPlain(level(0, 9), 40.0f);
    (void) state().copyState();
    // A fresh transaction keeps the 40 set above out of the step that is undone below.
    processor->getUndoManager().beginNewTransaction();
    auto panel = make<Tembra3OvertoneSpectrumPanel>(0);
    auto& slider = fader(*panel, 2);
    GestureCounter gestures(*state().getParameter(level(0, 2)));
    {
        // The object starts the drag in its constructor and ends it in its destructor, so the
        // closing brace stands for letting go of the mouse and the counts inside the block are
        // read mid-drag.
        const juce::Slider::ScopedDragNotification drag(slider);
        slider.setValue(80.0, juce::sendNotificationSync);
        slider.setValue(60.0, juce::sendNotificationSync);
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 0) << "the drag holds its gesture";
    }
    EXPECT_EQ(gestures.ends, 1);
    EXPECT_NEAR(plain(level(0, 2)), 60.0f, 0.001f);
    EXPECT_EQ(plain(level(0, 9)), 100.0f);
    EXPECT_EQ(plain("osc1PartialSpectrumV18"), 1.0f);
    auto& undo = processor->getUndoManager();
    EXPECT_EQ(undo.getUndoDescription(), "Edit harmonic level");

    // One undo has to take back the whole edit: the switch returns to 0, partial 10 to 40 and
    // partial 3 to 100.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(plain("osc1PartialSpectrumV18"), 0.0f);
    EXPECT_NEAR(plain(level(0, 9)), 40.0f, 0.001f);
    EXPECT_EQ(plain(level(0, 2)), 100.0f);
    release(panel);
}

TEST_F(OvertoneSpectrum, FullLevelWithTheSetOffWritesNothing)
{
    setPlain("osc1PartialSpectrumV18", 1.0f);
    setPlain(level(0, 0), 60.0f);
    auto panel = make<Tembra3OvertoneSpectrumPanel>(0);
    auto& slider = fader(*panel, 0);
    // The fader must really show 60 first. If it already stood at 100, typing 100 would change
    // nothing and the checks below would pass without testing the panel.
    ASSERT_EQ(slider.getValue(), 60.0);

    // The set goes off before the next refresh; the user then types 100.
    setPlain("osc1PartialSpectrumV18", 0.0f);
    // Both counters are made after the set went off, so that change is not counted as the panel's.
    GestureCounter switchGestures(*state().getParameter("osc1PartialSpectrumV18"));
    GestureCounter levelGestures(*state().getParameter(level(0, 0)));
    (void) state().copyState();
    // The state was brought up to date just before this count. Otherwise values still pending from
    // the set-up could arrive later and look like actions of the typed value.
    const int steps = processor->getUndoManager().getNumActionsInCurrentTransaction();
    // Full level is what a switched-off set shows, so typing 100 moves the slider from 60 but must
    // neither switch the set on nor replace the stored 60.
    textBox(slider).setText("100", juce::sendNotificationSync);
    EXPECT_EQ(slider.getValue(), 100.0);
    EXPECT_EQ(switchGestures.begins, 0);
    EXPECT_EQ(levelGestures.begins, 0);
    EXPECT_EQ(plain("osc1PartialSpectrumV18"), 0.0f);
    EXPECT_NEAR(plain(level(0, 0)), 60.0f, 0.001f);
    EXPECT_EQ(processor->getUndoManager().getNumActionsInCurrentTransaction(), steps);
    release(panel);
}

TEST_F(OvertoneSpectrum, ATypedValueIsOneCompleteGesture)
{
    setPlain("osc1PartialSpectrumV18", 1.0f);
    auto panel = make<Tembra3OvertoneSpectrumPanel>(0);
    GestureCounter gestures(*state().getParameter(level(0, 5)));
    auto& slider = fader(*panel, 5);
    textBox(slider).setText("55", juce::sendNotificationSync);
    EXPECT_NEAR(plain(level(0, 5)), 55.0f, 0.001f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);

    // A change back is a gesture of its own.
    setByUser(slider, 100.0);
    EXPECT_EQ(gestures.begins, 2);
    EXPECT_EQ(gestures.ends, 2);
    release(panel);
}

TEST_F(OvertoneSpectrum, PagesShowSixteenFadersLabelledWithTheirHarmonics)
{
    // Index plus one gives the harmonic at 0 and at 31. From index 32 the harmonics spread out, so
    // the upper 32 faders reach from 34 to 256.
    EXPECT_EQ(Tembra3OvertoneSpectrumPanel::harmonicNumber(0), 1);
    EXPECT_EQ(Tembra3OvertoneSpectrumPanel::harmonicNumber(31), 32);
    EXPECT_EQ(Tembra3OvertoneSpectrumPanel::harmonicNumber(32), 34);
    EXPECT_EQ(Tembra3OvertoneSpectrumPanel::harmonicNumber(47), 91);
    EXPECT_EQ(Tembra3OvertoneSpectrumPanel::harmonicNumber(48), 97);
    EXPECT_EQ(Tembra3OvertoneSpectrumPanel::harmonicNumber(63), 256);

    auto panel = make<Tembra3OvertoneSpectrumPanel>(0);
    EXPECT_EQ(fader(*panel, 0).getBounds(), juce::Rectangle<int>(29, 178, 51, 275));
    // triggerClick posts the click, so the message loop has to run before the page is read. Page 3
    // holds indexes 32 to 47; faders of other pages are hidden but still exist, which lets the
    // loop look up all 64.
    child<juce::TextButton>(*panel, "overtone.spectrum.page3").triggerClick();
    settle();
    for (int p = 0; p < 64; ++p)
        EXPECT_EQ(fader(*panel, p).isVisible(), p >= 32 && p < 48) << p;
    EXPECT_EQ(fader(*panel, 32).getTitle(), "Harmonic 34 level");
    EXPECT_EQ(fader(*panel, 47).getTitle(), "Harmonic 91 level");
    child<juce::TextButton>(*panel, "overtone.spectrum.page4").triggerClick();
    settle();
    EXPECT_EQ(fader(*panel, 48).getTitle(), "Harmonic 97 level");
    EXPECT_EQ(fader(*panel, 63).getTitle(), "Harmonic 256 level");
    // Fader 63 sits in slot 63 - 48 = 15 of page 4. Slots are 56 pixels apart from x 29, which
    // gives 869.
    EXPECT_EQ(fader(*panel, 63).getX(), 29 + 56 * 15);
    release(panel);
}

TEST_F(OvertoneSpectrum, CopyModeRebindsTheFadersToTheCopyLevels)
{
    auto panel = make<Tembra3OvertoneSpectrumPanel>(1);
    EXPECT_EQ(fader(*panel, 0).getName(), "osc2Partial1LevelV18");
    processor->selectOvertoneDesign(1, Tembra3AudioProcessor::OvertoneDesign::copy);
    ASSERT_TRUE(processor->usesOvertoneCopy(1));
    // The refresh is what moves the faders to the new parameters after the design has changed in
    // the processor.
    panel->timerCallback();
    EXPECT_EQ(fader(*panel, 0).getName(), "osc2OvertoneCopy9V94");
    EXPECT_EQ(fader(*panel, 0).getProperties()["tembraParameterId"].toString(), "osc2OvertoneCopy9V94");

    // Edits now go to the copy set, and switch the copy set on.
    setByUser(fader(*panel, 0), 70.0);
    EXPECT_NEAR(plain("osc2OvertoneCopy9V94"), 70.0f, 0.001f);
    EXPECT_EQ(plain("osc2OvertoneCopy8V94"), 1.0f);
    EXPECT_EQ(plain("osc2PartialSpectrumV18"), 0.0f);
    release(panel);
}

TEST_F(OvertoneSpectrum, NoRefreshOverwritesAFaderBeingEdited)
{
    setPlain("osc1PartialSpectrumV18", 1.0f);
    auto panel = make<Tembra3OvertoneSpectrumPanel>(0);
    auto& slider = fader(*panel, 3);
    // Held by pointer so that the drag can be ended between two refreshes instead of at the end of
    // a scope.
    auto drag = std::make_unique<juce::Slider::ScopedDragNotification>(slider);
    slider.setValue(30.0, juce::sendNotificationSync);
    setPlain(level(0, 3), 70.0f); // automation arrives mid-drag
    panel->timerCallback();
    // The parameter is at 70 by now, but the fader keeps the user's 30. The first refresh after
    // the drag takes over the 70.
    EXPECT_EQ(slider.getValue(), 30.0);
    drag.reset();
    panel->timerCallback();
    EXPECT_EQ(slider.getValue(), 70.0);
    release(panel);
}

TEST_F(OvertoneSpectrum, ClosingMidDragEndsTheOpenGesture)
{
    using tembra::test::leftButton;
    using tembra::test::mouseEvent;
    setPlain("osc1PartialSpectrumV18", 1.0f);
    GestureCounter gestures(*state().getParameter(level(0, 7)));
    Layer layer;
    tembra::ui::inspector::open(layer.anchor,
        tembra::ui::makeSourceInspector(tembra::ui::SourceInspector::overtoneSpectrum, *processor, 0));
    auto& panel = child<Tembra3OvertoneSpectrumPanel>(layer.host, "overtone.spectrum");
    auto& slider = fader(panel, 7);
    // The mouse is held down on the fader when the pop-over closes.
    const juce::Point<float> down { 25.0f, 100.0f };
    // The pointer goes down at y 100 and moves to y 150, which lowers the vertical fader below its
    // full level.
    slider.mouseDown(mouseEvent(slider, down, leftButton, down));
    slider.mouseDrag(mouseEvent(slider, { 25.0f, 150.0f }, leftButton, down));
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 0);
    EXPECT_LT(plain(level(0, 7)), 100.0f);
    // No mouse-up is sent, so closing is what has to end the gesture. Left open, it would tell the
    // host that the parameter is still being held.
    layer.host.closeInspectors();
    EXPECT_EQ(gestures.ends, 1);
}

TEST_F(OvertoneSpectrum, LeavingTheOvertoneEngineClosesThePopOver)
{
    Layer layer;
    tembra::ui::inspector::open(layer.anchor, std::make_unique<Tembra3OvertoneSpectrumPanel>(*processor, 0));
    auto& panel = child<Tembra3OvertoneSpectrumPanel>(layer.host, "overtone.spectrum");
    // A refresh on the overtone engine must leave the pop-over open, so that the later close can
    // be put down to the engine change.
    panel.timerCallback();
    settle();
    EXPECT_EQ(layer.host.openCount(), 1u);
    selectChoice(0, Choice::overtonePartials);
    panel.timerCallback();
    settle();
    settle();
    EXPECT_EQ(layer.host.openCount(), 0u);
}

TEST_F(OvertoneSpectrum, PagesMatchTheirReviewedPictures)
{
    ASSERT_TRUE(fonts.loaded());
    const auto background = lookAndFeel.getPalette().background;
    setPlain("osc2PartialSpectrumV18", 1.0f);
    // The levels run 100, 63, 26, 79 and so on, between 11 and 100. 37 and 90 share no factor, so
    // no two of the 64 faders have the same height and a swapped pair would show in the picture.
    for (int p = 0; p < 64; ++p)
        setPlain(level(1, p), static_cast<float>(100 - (p * 37) % 90));
    auto panel = make<Tembra3OvertoneSpectrumPanel>(1);
    lf::expectMatchesGolden(lf::paintOver(*panel, background), "panel_overtone_levels_low", 60);
    child<juce::TextButton>(*panel, "overtone.spectrum.page4").triggerClick();
    settle();
    lf::expectMatchesGolden(lf::paintOver(*panel, background), "panel_overtone_levels_high", 60);
    release(panel);
}
