// The source design inspector on a real processor: the native Overtone,
// Wavetable, Vector Table, Zaded and full layouts (sizes, pages, what each
// page shows and where), the mask-dependent caption and copy-mode rebinding,
// the design selectors' undo step, closing when the engine leaves the
// family, the heading's status text, the rules that grey design controls,
// and the reviewed pictures of every layout.
#include "tests/ui/sources/SourcePopOverTestKit.h"
#include "ui/sources/SourcePopOvers.h"
#include "ui/sources/Tembra3SourceDesignPanel.h"

#include <cmath>

namespace lf = tembra::test::lookandfeel;

namespace
{
// Builds a bank in memory so the tests control its frame count. Each frame is one sine cycle with
// a third harmonic of 0.3 times the frame index: frame 0 is a pure sine, frame 3 has the harmonic
// at 0.9. The frames therefore really differ.
std::shared_ptr<const tembra::WavetableBank> tableBank(int frames)
{
    std::vector<std::vector<float>> cycles;
    for (int f = 0; f < frames; ++f)
    {
        std::vector<float> cycle(2048);
        for (int i = 0; i < 2048; ++i)
        {
            // Dividing by the full length stops the last sample one step short of a whole turn, so
            // the cycle repeats without a doubled sample at the seam.
            const float phase = 6.2831853f * static_cast<float>(i) / 2048.0f;
            cycle[static_cast<std::size_t>(i)] = std::sin(phase) + 0.3f * static_cast<float>(f) * std::sin(3.0f * phase);
        }
        cycles.push_back(std::move(cycle));
    }
    return tembra::WavetableBank::fromFrames(cycles, "Design test table", false);
}

// Adds the lookups these tests share. Most tests follow one order: choose the engine, build the
// panel, change a value, run the panel's timer or rule update by hand, read the controls, release
// the panel.
class SourceDesign : public tembra::test::SourceInspectorTest
{
protected:
    // The oscillator index starts at zero, so 0 is OSC A with the osc1 ids. Partial is true for
    // the Overtone engines and Zaded / Harmonic, false for the table engines and the wave circuit.
    std::unique_ptr<Tembra3SourceDesignPanel> design(int oscillator, bool partial)
    {
        return make<Tembra3SourceDesignPanel>(oscillator, partial);
    }

    // Pages count from zero here while the button ids count from one: page 3 clicks
    // source.design.page4.
    static void selectPage(Tembra3SourceDesignPanel& panel, int page)
    {
        // triggerClick posts the click as a message instead of running it at once, so the page has
        // changed only after the settle that follows.
        child<juce::TextButton>(panel, "source.design.page" + juce::String(page + 1)).triggerClick();
        settle();
    }

    // Captions of the visible dials, left to right.
    static juce::StringArray visibleCaptions(juce::Component& panel, std::vector<juce::Rectangle<int>>* bounds = nullptr)
    {
        // Only direct children are searched, and isVisible reads a dial's own flag, so dials
        // nested deeper would not be listed.
        std::vector<Tembra3Dial*> dials;
        for (auto* c : panel.getChildren())
            if (auto* d = dynamic_cast<Tembra3Dial*>(c); d != nullptr && d->isVisible())
                dials.push_back(d);
        // Sorts by row first and by x only within a row. Rows are told apart by exact y, so a dial
        // one pixel lower comes after the whole row above it.
        std::sort(dials.begin(), dials.end(), [](auto* a, auto* b) {
            return a->getY() != b->getY() ? a->getY() < b->getY() : a->getX() < b->getX();
        });
        juce::StringArray captions;
        for (auto* d : dials)
        {
            captions.add(d->getCaption());
            // Bounds are appended in caption order and the vector is never emptied here, so a
            // caller that reuses it has to clear it first.
            if (bounds != nullptr)
                bounds->push_back(d->getBounds());
        }
        return captions;
    }

    // Returns the container of the page buttons. Hiding a parent does not change a child's own
    // visible flag in JUCE, so a test for hidden pages must ask the container.
    static juce::Component& pagesOf(juce::Component& panel)
    {
        return *child<juce::TextButton>(panel, "source.design.page1").getParentComponent();
    }

    static Tembra3Dial& control(juce::Component& panel, int k)
    {
        return dialOfKnob(panel, "source.design.control" + juce::String(k));
    }

    // The knob shows this value as if modulation drove it.
    static void display(juce::Component& panel, int k, double value)
    {
        // Sets only the knob's property and leaves the parameter alone. Nothing is re-evaluated
        // here: the test has to call updateDesignAvailability before it reads the result.
        control(panel, k).knob.getProperties().set("tembraEffectiveValue", value);
    }

    // Reads which parameter the mask box is bound to. A missing property gives an empty string,
    // which fails the comparison in the tests instead of crashing.
    static juce::String maskBinding(juce::Component& panel)
    {
        return child<juce::ComboBox>(panel, "source.design.overtoneMask").getProperties()["tembraParameterId"].toString();
    }
};
} // namespace

// ---- Native layouts ------------------------------------------------------------

TEST_F(SourceDesign, OvertonePagesShowTheSpectralAndOutputDials)
{
    selectChoice(0, Choice::overtone);
    auto panel = design(0, true);
    // Fixes the size along with the content, since the dial positions checked below are absolute
    // pixels inside this 960 by 440 area.
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 960, 440));
    EXPECT_EQ(panel->headingTitle(), "OVERTONE / PARTIAL DESIGN");
    EXPECT_EQ(panel->headingSubtitle(), "OSC A  /  Use DRAG MOD to assign modulation.");

    std::vector<juce::Rectangle<int>> bounds;
    // The captions come back sorted by position, so this checks the order on screen as well as the
    // set of dials.
    EXPECT_EQ(visibleCaptions(*panel, &bounds),
        juce::StringArray({ "PARTIALS", "SPACING", "TILT", "COMB", "DRIFT", "RING TIME" }));
    EXPECT_EQ(bounds.front(), juce::Rectangle<int>(27, 273, 151, 124));
    auto& levels = buttonWithText(*panel, "HARMONIC LEVELS");
    auto& mask = child<juce::ComboBox>(*panel, "source.design.overtoneMask");
    EXPECT_TRUE(levels.isVisible());
    EXPECT_EQ(levels.getX(), 32);
    EXPECT_FALSE(mask.isVisible());

    selectPage(*panel, 1);
    EXPECT_EQ(visibleCaptions(*panel), juce::StringArray({ "COMB", "TILT", "SPACING", "PARTIALS" }));
    EXPECT_TRUE(mask.isVisible());
    // The mask box takes the left edge and ends at x 262, so HARMONIC LEVELS moves from 32 to 277
    // to make room.
    EXPECT_EQ(mask.getBounds(), juce::Rectangle<int>(32, 235, 230, 28));
    EXPECT_EQ(levels.getX(), 277);

    selectPage(*panel, 2);
    EXPECT_EQ(visibleCaptions(*panel), juce::StringArray({ "COMB", "DRIFT", "RING TIME" }));
    EXPECT_FALSE(levels.isVisible());

    selectPage(*panel, 3);
    // Drops the six rectangles collected on the first page; otherwise the row check below would
    // also see dials at y 273.
    bounds.clear();
    EXPECT_EQ(visibleCaptions(*panel, &bounds), juce::StringArray({ "COARSE", "FINE", "PAN", "LEVEL" }));
    for (const auto& b : bounds)
        EXPECT_EQ(b.getY(), 222);
    EXPECT_FALSE(mask.isVisible());
    // The published page number starts at zero, so the fourth page reads 3.
    EXPECT_EQ(panel->getProperties()["selectedPage"], juce::var(3));
    release(panel);
}

TEST_F(SourceDesign, TheMaskNamesTheFirstSpectralDialAndRingTimeZeroSustains)
{
    // Runs the timer by hand after each mask change, so the result does not depend on real time
    // passing.
    selectChoice(0, Choice::overtone);
    auto panel = design(0, true);
    auto& first = dialOfKnob(*panel, "source.design.overtone1");
    // Starts with masks 2 and 3 and then goes back to 0. Since COMB is also the caption at the
    // start, this order shows that it is restored and not merely left standing.
    const std::pair<float, const char*> cases[]
        = { { 2.0f, "WINDOW POSITION" }, { 3.0f, "CLUSTER POSITION" }, { 0.0f, "COMB" }, { 1.0f, "COMB" } };
    for (const auto& [mask, caption] : cases)
    {
        setPlain("osc1Architecture13Shape", mask);
        panel->timerCallback();
        EXPECT_EQ(first.getCaption(), caption) << mask;
    }

    auto& ring = dialOfKnob(*panel, "source.design.overtone6");
    EXPECT_EQ(ring.getName(), "osc1Architecture13P3");
    setPlain("osc1Architecture13P3", 0.0f);
    // Zero is shown as a word because it means the ring does not end, while 0.5 must give an
    // ordinary value text.
    EXPECT_EQ(ring.formattedValue(), "Sustain");
    setPlain("osc1Architecture13P3", 0.5f);
    EXPECT_NE(ring.formattedValue(), "Sustain");
    release(panel);
}

TEST_F(SourceDesign, CopyModeRebindsTheSpectralDialsAndMaskWhileOpen)
{
    // Uses the second oscillator, so the ids must carry osc2; a panel that always bound the first
    // oscillator would fail here.
    selectChoice(1, Choice::overtone);
    auto panel = design(1, true);
    EXPECT_FALSE(panel->isBoundToOvertoneCopy());
    EXPECT_EQ(dialOfKnob(*panel, "source.design.overtone1").getName(), "osc2Architecture13Wave");
    EXPECT_EQ(maskBinding(*panel), "osc2Architecture13Shape");

    processor->selectOvertoneDesign(1, Tembra3AudioProcessor::OvertoneDesign::copy);
    ASSERT_TRUE(processor->usesOvertoneCopy(1));
    // The engine choice stays the same through the switch to copy mode, so the panel cannot rely
    // on an engine change to know that it must rebind.
    ASSERT_EQ(processor->getOscillatorEngineChoice(1), Choice::overtone);
    panel->timerCallback();
    EXPECT_TRUE(panel->isBoundToOvertoneCopy());
    // Copy parameter 1 belongs to the mask, so the dials are shifted by one: dial 1 binds copy 2
    // and dial 6 binds copy 7.
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(dialOfKnob(*panel, "source.design.overtone" + juce::String(k)).getName(),
            "osc2OvertoneCopy" + juce::String(k + 1) + "V94");
    EXPECT_EQ(maskBinding(*panel), "osc2OvertoneCopy1V94");

    // The caption follows the copy's mask now.
    setPlain("osc2OvertoneCopy1V94", 3.0f);
    // Only the copy's mask was changed. A caption still read from the original mask parameter
    // would stay at COMB.
    panel->timerCallback();
    EXPECT_EQ(dialOfKnob(*panel, "source.design.overtone1").getCaption(), "CLUSTER POSITION");
    release(panel);
}

TEST_F(SourceDesign, OneFrameWavetableHasNoPagesAndNoPosition)
{
    selectChoice(0, 1);
    // Published before the panel is built, so the single-frame state has to be right from the
    // start and not just after an update.
    processor->publishOscillatorWavetableBank(0, tableBank(1));
    auto panel = design(0, false);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 960, 296));
    EXPECT_FALSE(pagesOf(*panel).isVisible());
    EXPECT_EQ(visibleCaptions(*panel), juce::StringArray({ "WT POSITION", "COARSE", "FINE", "DRIFT", "LEVEL", "PAN" }));
    auto& position = dialOfKnob(*panel, "source.design.table1");
    EXPECT_FALSE(position.isEnabled());
    EXPECT_TRUE(position.knob.getTooltip().contains("WT POSITION scans the frames of a multi-frame wavetable."));
    // OSC A's coarse and pan parameters have no osc1 prefix, so their ids cannot be formed the way
    // the numbered ones are.
    EXPECT_EQ(dialOfKnob(*panel, "source.design.table2").getName(), "coarseSemitones");
    EXPECT_EQ(dialOfKnob(*panel, "source.design.table6").getName(), "pan");

    // Swaps in four frames while the panel is open. The timer has to notice the new bank and
    // enable the same dial without a rebuild.
    processor->publishOscillatorWavetableBank(0, tableBank(4));
    panel->timerCallback();
    EXPECT_TRUE(position.isEnabled());
    release(panel);
}

TEST_F(SourceDesign, VectorTableShowsThePhaseTapAndBothWarpStages)
{
    // Oscillator index 2 is OSC C, so the parameters bound below begin with osc3.
    selectChoice(2, Choice::vectorTable);
    auto panel = design(2, false);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 960, 370));
    EXPECT_EQ(panel->headingTitle(), "VECTOR TABLE / DESIGN");
    EXPECT_FALSE(pagesOf(*panel).isVisible());
    EXPECT_TRUE(child<juce::ComboBox>(*panel, "source.vector.phaseTap").isVisible());
    for (const auto* id : { "source.vector.warp1", "source.vector.warp2", "source.vector.input1", "source.vector.input2" })
        EXPECT_TRUE(child<juce::ComboBox>(*panel, id).isVisible()) << id;
    EXPECT_TRUE(dialOfKnob(*panel, "source.vector.amount2").isVisible());
    EXPECT_EQ(dialOfKnob(*panel, "source.vector.amount2").getName(), "osc3Warp2Amount");
    // Each warp stage has its own dial with the same caption, so the list must hold AMOUNT twice
    // and nothing else.
    EXPECT_EQ(visibleCaptions(*panel), juce::StringArray({ "AMOUNT", "AMOUNT" }));

    auto& warpType = child<juce::ComboBox>(*panel, "source.vector.warp1");
    EXPECT_EQ(warpType.getNumItems(), 23);
    EXPECT_EQ(warpType.getItemText(1), "Phase distortion");

    auto& input = child<juce::ComboBox>(*panel, "source.vector.input1");
    ASSERT_EQ(input.getItemText(3), "Oscillator C");
    // Item positions start at zero and ids at one: Oscillator C is position 3 and id 4, and the
    // stored tap value is 3.
    choose(input, 4);
    EXPECT_EQ(plain("osc3Warp1TapV6"), 3.0f);
    release(panel);
}

TEST_F(SourceDesign, ZadedWavetablePagesAndOptions)
{
    selectChoice(0, Choice::zadedWavetable);
    auto panel = design(0, false);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 960, 550));
    EXPECT_EQ(panel->headingTitle(), "ZADED / WAVETABLE / DESIGN");
    // Six option combos in six columns: sine fold first, source gain last.
    const int column = (960 - 36) / 6;
    EXPECT_EQ(child<juce::ComboBox>(*panel, "source.spectrum.sineFold").getBounds(),
        juce::Rectangle<int>(18, 140, column - 10, 28));
    EXPECT_EQ(child<juce::ComboBox>(*panel, "source.zaded.gainSmoothing").getX(), 18 + 5 * column);
    EXPECT_FALSE(child<juce::ComboBox>(*panel, "source.vector.phaseTap").isVisible());
    EXPECT_FALSE(child<juce::ComboBox>(*panel, "source.spectrum.clusterTail").isVisible());
    // A box that this engine does not use is left empty as well as hidden.
    EXPECT_EQ(child<juce::ComboBox>(*panel, "source.spectrum.clusterTail").getNumItems(), 0);

    EXPECT_EQ(visibleCaptions(*panel).size(), 12);
    selectPage(*panel, 3);
    // Page index 3 is the fourth page, and its six stack dials replace the twelve dials of the
    // first page.
    EXPECT_EQ(visibleCaptions(*panel),
        juce::StringArray({ "STACK VOICES", "STACK LAW", "WIDE STACK", "STACK MIX", "STACK DETUNE", "STACK INTERVAL" }));
    EXPECT_EQ(control(*panel, 34).getY(), 215);
    release(panel);
}

TEST_F(SourceDesign, ChoosingZadedHarmonicIsOneUndoStepAndSwitchesTheLayout)
{
    selectChoice(0, Choice::overtone);
    // Clears earlier steps so that the description and the undo below can only belong to the
    // design choice.
    processor->getUndoManager().clearUndoHistory();
    auto panel = design(0, true);
    auto& core = child<juce::ComboBox>(*panel, "source.design.core");
    EXPECT_EQ(core.getSelectedId(), 1);
    EXPECT_EQ(core.getItemText(0), "Overtone");

    choose(core, 3);
    EXPECT_EQ(processor->getOscillatorEngineChoice(0), Choice::zadedHarmonic);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Select Overtone design");
    // The open panel changes its own layout after the choice, growing from 440 to 550 pixels,
    // without being built again.
    EXPECT_EQ(panel->getLayout(), Tembra3SourceDesignPanel::Layout::zaded);
    EXPECT_EQ(core.getSelectedId(), 3);
    EXPECT_EQ(panel->getHeight(), 550);
    EXPECT_FALSE(child<juce::ComboBox>(*panel, "source.design.enabled").isVisible());
    EXPECT_FALSE(child<juce::ComboBox>(*panel, "source.design.customModel").isVisible());
    for (const auto* id : { "source.spectrum.clusterTail", "source.spectrum.partialSmoothing",
             "source.spectrum.partialPanning", "source.spectrum.partialEdges", "source.spectrum.motionPanning",
             "source.zaded.windowGain", "source.zaded.windowOrder" })
        EXPECT_TRUE(child<juce::ComboBox>(*panel, id).isVisible()) << id;
    EXPECT_EQ(panel->headingTitle(), "ZADED / HARMONIC / DESIGN");

    // A design-bank choice on Zaded / Harmonic changes nothing and opens no step.
    const int steps = processor->getUndoManager().getNumActionsInCurrentTransaction();
    // The box is hidden but its handler can still run. The synchronous notification makes it run
    // before the next line, so the checks see any change it makes.
    child<juce::ComboBox>(*panel, "source.design.enabled").setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(processor->getOscillatorEngineChoice(0), Choice::zadedHarmonic);
    EXPECT_EQ(processor->getUndoManager().getNumActionsInCurrentTransaction(), steps);

    // One undo must bring back the engine. The processor's caches are refreshed before the choice
    // is read, because the undo is applied here directly from the test.
    ASSERT_TRUE(processor->getUndoManager().undo());
    processor->refreshSoundCachesAfterHistoryChange();
    EXPECT_EQ(processor->getOscillatorEngineChoice(0), Choice::overtone);
    release(panel);
}

TEST_F(SourceDesign, DesignBankAndCustomModelApplyTheirDesigns)
{
    selectChoice(0, Choice::overtone);
    auto panel = design(0, true);
    auto& bank = child<juce::ComboBox>(*panel, "source.design.enabled");
    auto& model = child<juce::ComboBox>(*panel, "source.design.customModel");
    EXPECT_EQ(bank.getSelectedId(), 1);
    // Selected id zero means that nothing is chosen, so the box shows its placeholder text until a
    // custom model is picked.
    EXPECT_EQ(model.getSelectedId(), 0);
    EXPECT_EQ(model.getTextWhenNothingSelected(), "Choose custom model");

    // One choice has several effects: it stores design 2, moves the engine to Overtone Partials,
    // leaves the compact layout and sets the bank box to its second entry.
    choose(model, 2);
    EXPECT_EQ(processor->storedOvertoneDesign(0), 2);
    EXPECT_EQ(processor->getOscillatorEngineChoice(0), Choice::overtonePartials);
    EXPECT_EQ(panel->getLayout(), Tembra3SourceDesignPanel::Layout::nativeOrFull);
    EXPECT_FALSE(panel->isCompactLayout());
    EXPECT_EQ(bank.getSelectedId(), 2);
    EXPECT_EQ(child<juce::ComboBox>(*panel, "source.design.core").getItemText(0), "Overtone Partials");

    // Going back to the first bank entry stores design 0, and the model box must be emptied so it
    // does not name a design that is no longer in use.
    choose(bank, 1);
    EXPECT_EQ(processor->storedOvertoneDesign(0), 0);
    EXPECT_EQ(model.getSelectedId(), 0);
    EXPECT_EQ(model.getText(), "");

    choose(bank, 2); // the preferred custom design comes back
    EXPECT_EQ(processor->storedOvertoneDesign(0), processor->preferredCustomOvertoneDesign(0));
    release(panel);
}

TEST_F(SourceDesign, AnEngineOutsideTheFamilyClosesThePopOver)
{
    selectChoice(1, Choice::vectorTable);
    Layer layer;
    auto* box = tembra::ui::inspector::open(layer.anchor,
        tembra::ui::makeSourceInspector(tembra::ui::SourceInspector::sourceDesign, *processor, 1));
    ASSERT_NE(box, nullptr);
    auto& panel = child<Tembra3SourceDesignPanel>(layer.host, "source.design");
    // First runs the timer with a fitting engine: the panel must stay open, or the closing check
    // below would prove nothing.
    panel.timerCallback();
    settle();
    EXPECT_EQ(layer.host.openCount(), 1u);

    selectChoice(1, 5); // FM Operators
    // The timer is where the panel finds out that its engine has left the family. The reference is
    // not used again after this call, since the pop-over is closing.
    panel.timerCallback();
    settle();
    settle();
    EXPECT_EQ(layer.host.openCount(), 0u);
}

// ---- Status ---------------------------------------------------------------------

TEST_F(SourceDesign, StatusTextNamesTheFirstReasonForSilence)
{
    // Starts with several causes of silence at once and removes them one by one. After each step
    // the text must name the next cause: source off, mixer level, source level, output level, then
    // DORAZI.
    selectChoice(1, Choice::overtonePartials);
    setPlain("osc2Enabled", 0.0f);
    setPlain("osc2Gain", -100.0f);
    // statusText takes the processor and an oscillator index, so the texts can be checked without
    // building a panel. The last argument picks the partial or the table family.
    EXPECT_EQ(Tembra3SourceDesignPanel::statusText(*processor, 1, true), "Source is off. Enable OSC B in Sources.");

    setPlain("osc2Enabled", 1.0f);
    setPlain("osc2PartialStructureP34V19", 0.0f);
    setPlain("osc2PartialStructureP25V19", 0.0f);
    // Both levels are zero at this point, so the answer also shows that MIXER LEVEL is reported
    // before SOURCE LEVEL.
    EXPECT_EQ(Tembra3SourceDesignPanel::statusText(*processor, 1, true),
        "MIXER LEVEL is zero. Raise it on the Harmonics page to hear this oscillator.");
    setPlain("osc2PartialStructureP34V19", 0.5f);
    EXPECT_EQ(Tembra3SourceDesignPanel::statusText(*processor, 1, true),
        "SOURCE LEVEL is zero. Raise it on the Harmonics page to hear this oscillator.");
    setPlain("osc2PartialStructureP25V19", 1.0f);
    EXPECT_EQ(Tembra3SourceDesignPanel::statusText(*processor, 1, true),
        "Oscillator output is muted. Raise LEVEL in Sources.");
    setPlain("osc2Gain", 0.0f);
    setPlain("doraziAmount", 100.0f);
    EXPECT_EQ(Tembra3SourceDesignPanel::statusText(*processor, 1, true),
        "DORAZI is at 100%. Lower it to hear the dry oscillator.");
    setPlain("doraziAmount", 0.0f);
    EXPECT_EQ(Tembra3SourceDesignPanel::statusText(*processor, 1, true), "");

    // The table family never shows the partial texts; its own MIXER LEVEL counts on the wave circuit.
    setPlain("osc2PartialStructureP34V19", 0.0f);
    selectChoice(1, Choice::waveCircuit);
    // The partial mixer level was set to zero just before, yet the text stays empty: the wave
    // circuit must look at its own parameter and not at the partial designer's.
    EXPECT_EQ(Tembra3SourceDesignPanel::statusText(*processor, 1, false), "");
    setPlain("osc2WaveCircuitP17V19", 0.0f);
    EXPECT_EQ(Tembra3SourceDesignPanel::statusText(*processor, 1, false),
        "MIXER LEVEL is zero. Raise it on the Shape / Fold page.");

    // The heading carries the text.
    auto panel = design(1, false);
    // The status text takes the place of the DRAG MOD hint that follows the oscillator name when
    // there is nothing to report.
    EXPECT_EQ(panel->headingSubtitle(), "OSC B  /  MIXER LEVEL is zero. Raise it on the Shape / Fold page.");
    release(panel);
}

// ---- Availability ----------------------------------------------------------------

TEST_F(SourceDesign, PartialDesignerRulesReadTheDisplayedValues)
{
    // The rules are driven through displayed values, so a control greys or wakes as modulation
    // moves its neighbours while the stored parameters stay put.
    selectChoice(0, Choice::overtonePartials);
    auto panel = design(0, true);

    // IMAGING at 1.5 under modulation counts as 2: periodic.
    display(*panel, 32, 1.5);
    display(*panel, 21, 40.0);
    panel->updateDesignAvailability();
    EXPECT_TRUE(control(*panel, 21).isEnabled());
    EXPECT_TRUE(control(*panel, 22).isEnabled());
    EXPECT_FALSE(control(*panel, 19).isEnabled());
    // The help text names the setting that would enable the control, so a greyed dial tells the
    // user what to change.
    EXPECT_EQ(control(*panel, 19).getHelpText(), "Set IMAGING to random to edit its depth.");
    EXPECT_FALSE(control(*panel, 30).isEnabled());
    EXPECT_FALSE(control(*panel, 31).isEnabled());
    // This is the value that settles the rounding rule. 1.5 becomes 2 under either common rule,
    // but 0.5 becomes 0 only when halves go to even; rounding halves up would give 1.
    display(*panel, 32, 0.5); // halves go to the even integer: split
    panel->updateDesignAvailability();
    EXPECT_TRUE(control(*panel, 30).isEnabled());
    // Control 21 still displays 40, so it is the imaging mode and not its own value that greys it.
    EXPECT_FALSE(control(*panel, 21).isEnabled());

    // SHAPE DEPTH 0 greys the four shape controls with their four texts.
    struct Grey
    {
        int k;
        const char* text;
    };
    const Grey shapes[] = { { 7, "Raise SHAPE DEPTH and include Shape A in SHAPE MORPH." },
        { 8, "Raise SHAPE DEPTH and include Shape B in SHAPE MORPH." },
        { 9, "Use different shapes and raise SHAPE DEPTH to hear the morph." },
        { 11, "SECTION shifts the spectral profile when SHAPE DEPTH is above zero." } };
    for (const auto& s : shapes)
    {
        EXPECT_FALSE(control(*panel, s.k).isEnabled()) << s.k;
        EXPECT_EQ(control(*panel, s.k).getHelpText(), s.text);
        // The reason must also be in the knob's tooltip, where a user hovering over the grey dial
        // will find it.
        EXPECT_TRUE(control(*panel, s.k).knob.getTooltip().contains(s.text));
    }
    // Control 10 raises the shape depth and control 9 is the morph. At +1 only shape B is heard,
    // so shape A's control 7 greys; at -1 it is the other way round.
    display(*panel, 10, 1.0);
    display(*panel, 9, 1.0); // shape B only
    panel->updateDesignAvailability();
    EXPECT_FALSE(control(*panel, 7).isEnabled());
    EXPECT_TRUE(control(*panel, 8).isEnabled());
    EXPECT_TRUE(control(*panel, 9).isEnabled());
    display(*panel, 9, -1.0);
    panel->updateDesignAvailability();
    EXPECT_TRUE(control(*panel, 7).isEnabled());
    EXPECT_FALSE(control(*panel, 8).isEnabled());
    EXPECT_TRUE(control(*panel, 11).isEnabled());
    // An enabled control must lose its reason from both the help text and the tooltip, or it would
    // go on explaining a state that has passed.
    EXPECT_EQ(control(*panel, 11).getHelpText(), "");
    EXPECT_FALSE(control(*panel, 11).knob.getTooltip().contains("SECTION shifts"));
    // The shape controls stay enabled when both shapes are equal, so the user can make them differ
    // and bring the morph back.
    display(*panel, 8, 0.0); // SHAPE A equals SHAPE B: only the morph greys
    display(*panel, 9, 0.0);
    panel->updateDesignAvailability();
    EXPECT_FALSE(control(*panel, 9).isEnabled());
    EXPECT_TRUE(control(*panel, 7).isEnabled());
    EXPECT_TRUE(control(*panel, 8).isEnabled());

    // The rules reach controls on pages that are not shown.
    EXPECT_FALSE(control(*panel, 24).isVisible());
    EXPECT_FALSE(control(*panel, 24).isEnabled());
    release(panel);
}

TEST_F(SourceDesign, WaveCircuitRulesFollowModulationAndPulseWidth)
{
    // Index 3 is the fourth oscillator, so the writes below use osc4 ids. This test changes stored
    // parameters and lets the timer apply the rules, where the partial test sets displayed values.
    selectChoice(3, Choice::waveCircuit);
    auto panel = design(3, false);

    EXPECT_FALSE(control(*panel, 21).isEnabled()) << "PULSE WIDTH at its stored centre";
    EXPECT_EQ(control(*panel, 21).getHelpText(), "WIDTH SHAPE applies when PULSE WIDTH differs from its center value.");
    // A step of 0.0001 away from 0.5 is enough to enable the control, so the comparison must not
    // use a rounded or displayed number.
    setPlain("osc4WaveCircuitP19V19", 0.5001f);
    panel->timerCallback();
    EXPECT_TRUE(control(*panel, 21).isEnabled());
    EXPECT_EQ(control(*panel, 21).getHelpText(), "");

    // A live modulation input: the internal modulator's controls grey whatever the depths.
    setPlain("osc4WaveCircuitP3V19", 0.5f);
    setPlain("osc4WaveCircuitP25V19", 0.5f);
    panel->timerCallback();
    EXPECT_TRUE(control(*panel, 8).isEnabled());
    EXPECT_TRUE(control(*panel, 12).isEnabled());
    EXPECT_TRUE(control(*panel, 26).isEnabled()) << "noise modulation of the internal operator";
    // Depths P3 and P25 stay at 0.5, so the controls grey because of the new input alone.
    setPlain("osc4WaveCircuitP39V19", 1.0f);
    panel->timerCallback();
    for (const int k : { 5, 6, 8, 9, 12 })
        EXPECT_FALSE(control(*panel, k).isEnabled()) << k;
    EXPECT_FALSE(control(*panel, 26).isEnabled());
    // P25 no longer counts with a live input, but P27 does: raising it to 0.2 brings control 26
    // back while the input stays live.
    setPlain("osc4WaveCircuitP27V19", 0.2f);
    panel->timerCallback();
    EXPECT_TRUE(control(*panel, 26).isEnabled());

    EXPECT_TRUE(control(*panel, 39).knob.getTooltip().contains("Modulation input: 0 = internal operator"));
    release(panel);
}

TEST_F(SourceDesign, ControlUnitsAndTheSourcePanelOpener)
{
    // The flag is needed because the two families number their controls separately. A control
    // without a unit gives an empty string.
    EXPECT_EQ(Tembra3SourceDesignPanel::controlUnit(true, 14), "dB");
    EXPECT_EQ(Tembra3SourceDesignPanel::controlUnit(true, 35), "Hz");
    EXPECT_EQ(Tembra3SourceDesignPanel::controlUnit(true, 36), "st");
    EXPECT_EQ(Tembra3SourceDesignPanel::controlUnit(true, 0), "");
    EXPECT_EQ(Tembra3SourceDesignPanel::controlUnit(false, 22), "deg");
    EXPECT_EQ(Tembra3SourceDesignPanel::controlUnit(false, 31), "Hz");
    EXPECT_EQ(Tembra3SourceDesignPanel::controlUnit(false, 15), "%");
    EXPECT_EQ(Tembra3SourceDesignPanel::controlUnit(false, 16), "");

    selectChoice(0, Choice::overtone);
    // The content owns the panel and the cast only borrows it, so content must stay alive while
    // the pointer is used. This opener selects the partial design without a separate flag.
    auto content = tembra::ui::makeSourceInspector(tembra::ui::SourceInspector::overtoneSourceDesign, *processor, 0);
    auto* panel = dynamic_cast<Tembra3SourceDesignPanel*>(content.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isPartialDesign());
}

// Separates a parameter's live value from its copy in the state tree. A drag on one knob may write
// that knob's value to the tree but must leave a neighbour's pending change alone.
TEST_F(SourceDesign, AControlDragFlushesOnlyItsOwnValueIntoTheState)
{
    selectChoice(0, Choice::waveCircuit);
    auto panel = design(0, false);
    auto& fold = control(*panel, 2);
    EXPECT_TRUE(fold.knob.singleValueFlush);
    {
        // The scope matters: the drag begins here and ends at the closing brace, so the tree is
        // read only after the gesture is complete.
        const juce::Slider::ScopedDragNotification gesture(fold.knob);
        setPlain("osc1WaveCircuitP1V19", 0.25f); // pending in the parameter, not yet in the tree
        fold.knob.setValue(3.0, juce::sendNotificationSync);
    }
    // Reads the tree directly. copyState would first flush every pending parameter and so hide the
    // difference this test looks for.
    const auto tree = state().state;
    EXPECT_EQ(static_cast<float>(tree.getChildWithProperty("id", "osc1WaveCircuitP2V19").getProperty("value")), 3.0f);
    EXPECT_NE(static_cast<float>(tree.getChildWithProperty("id", "osc1WaveCircuitP1V19").getProperty("value")), 0.25f);
    release(panel);
}

// ---- Pictures -------------------------------------------------------------------

TEST_F(SourceDesign, LayoutsMatchTheirReviewedPictures)
{
    // Stops before any comparison when the fonts are missing, because text drawn in a fallback
    // font would make every picture differ.
    ASSERT_TRUE(fonts.loaded());
    const auto background = lookAndFeel.getPalette().background;

    selectChoice(0, Choice::overtone);
    setPlain("osc1Architecture13Shape", 2.0f);
    auto overtone = design(0, true);
    // Each layout is painted over the palette's background, so areas the panel leaves transparent
    // have a fixed colour in the picture.
    lf::expectMatchesGolden(lf::paintOver(*overtone, background), "panel_source_design_overtone", 60);
    selectPage(*overtone, 1);
    lf::expectMatchesGolden(lf::paintOver(*overtone, background), "panel_source_design_overtone_shape", 60);
    release(overtone);

    selectChoice(1, 1);
    // With one frame the picture records the greyed WT POSITION dial and the layout without page
    // buttons.
    processor->publishOscillatorWavetableBank(1, tableBank(1));
    auto wavetable = design(1, false);
    lf::expectMatchesGolden(lf::paintOver(*wavetable, background), "panel_source_design_wavetable", 60);
    release(wavetable);

    selectChoice(2, Choice::vectorTable);
    // Sets a warp type, an input and an amount before the panel is built, so the picture shows
    // chosen values and not just defaults.
    setPlain("osc3Warp1TypeV6", 1.0f);
    setPlain("osc3Warp1TapV6", 3.0f);
    setPlain("osc3WarpAmount", 40.0f);
    auto vector = design(2, false);
    lf::expectMatchesGolden(lf::paintOver(*vector, background), "panel_source_design_vector_table", 60);
    release(vector);

    selectChoice(3, Choice::zadedWavetable);
    auto zadedTable = design(3, false);
    lf::expectMatchesGolden(lf::paintOver(*zadedTable, background), "panel_source_design_zaded_wavetable", 60);
    release(zadedTable);

    // Reuses the second oscillator, which is possible because the wavetable panel on it has
    // already been released.
    selectChoice(1, Choice::zadedHarmonic);
    auto zadedHarmonic = design(1, true);
    lf::expectMatchesGolden(lf::paintOver(*zadedHarmonic, background), "panel_source_design_zaded_harmonic", 60);
    release(zadedHarmonic);

    // Full partial designer, page 2: greyed shape controls and the status text.
    selectChoice(2, Choice::overtonePartials);
    // A zero mixer level puts the MIXER LEVEL warning in the heading, so the picture covers a long
    // status text together with the grey dials.
    setPlain("osc3PartialStructureP34V19", 0.0f);
    auto partials = design(2, true);
    selectPage(*partials, 1);
    lf::expectMatchesGolden(lf::paintOver(*partials, background), "panel_source_design_partials_greyed", 60);
    release(partials);

    selectChoice(0, Choice::waveCircuit);
    auto circuit = design(0, false);
    // Page index 1 is the second page of the wave circuit.
    selectPage(*circuit, 1);
    lf::expectMatchesGolden(lf::paintOver(*circuit, background), "panel_source_design_wave_circuit", 60);
    release(circuit);
}
