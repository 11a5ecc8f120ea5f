// The filter circuit page on a real processor, without an editor: which
// parameters the common dials edit, what each circuit menu entry writes (one
// undo step each) and shows, the RESPONSE pick that automation made stale,
// the listener that only schedules work, and the channels and look of the
// response picture.
#include "tests/ui/ControlTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/filters/FilterResponseDrawing.h"
#include "ui/filters/Tembra3FilterCircuitPanel.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::findById;

namespace
{
// Tests drive the panel from two sides: set() changes stored parameters as automation would, and
// pick() operates a menu as a user would. The panels are never put on screen, so a stored change
// reaches the controls only when the test calls refresh(). Controls are found by component id, and
// their names carry the id of the parameter they are bound to, which is how the tests detect a
// rebinding.
class FilterCircuitPanel : public tembra::test::ProcessorControlTest
{
protected:
    void SetUp() override
    {
        ProcessorControlTest::SetUp();
        lookAndFeel.setSkin(Tembra3SkinId::spectral);
    }

    // The panels refer to both the look-and-feel and the processor, so they are detached and
    // destroyed while both still exist.
    void TearDown() override
    {
        for (auto& p : panels)
            p->setLookAndFeel(nullptr);
        panels.clear();
    }

    // Each panel lives on the heap behind a unique_ptr, so a returned reference stays valid when a
    // later make() grows the vector.
    Tembra3FilterCircuitPanel& make(int base)
    {
        panels.push_back(std::make_unique<Tembra3FilterCircuitPanel>(*processor, base));
        auto& panel = *panels.back();
        panel.setLookAndFeel(&lookAndFeel);
        panel.setBounds(0, 0, 1120, 782);
        return panel;
    }

    template <typename T>
    static T& control(Tembra3FilterCircuitPanel& panel, int filter, const char* suffix)
    {
        // `filter` counts from 1 and the suffix brings its own dot: 1 and ".cutoff" give
        // "tone.filterCircuits.filter1.cutoff".
        const auto id = "tone.filterCircuits.filter" + juce::String(filter) + suffix;
        auto* c = dynamic_cast<T*>(findById(panel, id));
        if (c == nullptr)
            ADD_FAILURE() << id.toStdString();
        return *c;
    }
    static Tembra3Dial& dial(Tembra3FilterCircuitPanel& panel, int filter, const char* suffix)
    {
        return control<Tembra3Dial>(panel, filter, suffix);
    }
    static juce::ComboBox& combo(Tembra3FilterCircuitPanel& panel, int filter, const char* suffix)
    {
        return control<juce::ComboBox>(panel, filter, suffix);
    }

    static void set(const juce::String& id, float value)
    {
        // An unknown id is reported by name and the write is skipped; the assertion leaves only
        // this helper.
        ASSERT_NE(state().getParameter(id), nullptr) << id;
        setPlain(id, value);
    }

    // Picks a circuit menu entry as the user does.
    static void pick(Tembra3FilterCircuitPanel& panel, int filter, int item)
    {
        // The synchronous notification runs the panel's handler before this returns, so results
        // can be checked on the next line. JUCE sends none if the entry is already selected, so a
        // test must move away first to pick the same entry twice.
        combo(panel, filter, ".model").setSelectedId(item, juce::sendNotificationSync);
    }

    // There is one description for each undo transaction, so the size of this list counts undo
    // steps.
    static juce::StringArray undoSteps() { return processor->getUndoManager().getUndoDescriptions(); }

    lf::PinnedFontScope fonts;
    Tembra3LookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<Tembra3FilterCircuitPanel>> panels;
};
} // namespace

TEST_F(FilterCircuitPanel, CommonDialsBindTheStoredIdsOfEachFilter)
{
    struct Row
    {
        // `base` selects the page, `slot` is the position on it and `filter` is the number used in
        // ids, equal to base + slot + 1. Base 2 with slot 1 is filter 4.
        int base, slot, filter;
        // The position in this array is the `kind` passed to commonId(): cutoff, resonance, drive,
        // key tracking, mix, spread. The suffixes below must keep the same order.
        std::array<const char*, 6> ids;
    };
    // The ids follow no single pattern: filter 1 mostly has no number, and filters 3 and 4 use
    // "sourceFilter" for cutoff and resonance. They are therefore spelled out and not built from
    // the filter number.
    const Row rows[] = {
        { 0, 0, 1, { "filterCutoffHz", "filterResonance", "filterDriveDb", "filterKeyTracking", "filter1Mix", "filter1CutoffSpread" } },
        { 0, 1, 2, { "filter2CutoffHz", "filter2Resonance", "filter2DriveDb", "filter2KeyTracking", "filter2Mix", "filter2CutoffSpread" } },
        { 2, 0, 3, { "sourceFilter3Cutoff", "sourceFilter3Resonance", "filter3DriveDb", "filter3KeyTracking", "filter3Mix", "filter3CutoffSpread" } },
        { 2, 1, 4, { "sourceFilter4Cutoff", "sourceFilter4Resonance", "filter4DriveDb", "filter4KeyTracking", "filter4Mix", "filter4CutoffSpread" } },
    };
    static constexpr const char* suffixes[] = { ".cutoff", ".resonance", ".drive", ".keytrack", ".mix", ".spread" };
    for (const auto& row : rows)
    {
        auto& panel = make(row.base);
        for (int kind = 0; kind < 6; ++kind)
        {
            // The panel's own answer and the name of the dial must agree, so a correct lookup with
            // a wrongly bound dial still fails.
            EXPECT_EQ(panel.commonId(row.slot, kind), row.ids[static_cast<std::size_t>(kind)]) << row.filter << " " << kind;
            EXPECT_EQ(dial(panel, row.filter, suffixes[kind]).getName(), row.ids[static_cast<std::size_t>(kind)]);
        }
        EXPECT_NE(state().getParameter(row.ids[0]), nullptr) << row.filter;
    }
}

TEST_F(FilterCircuitPanel, CircuitSwitchesRebindCutoffDriveAndResonance)
{
    auto& panel = make(0);
    // These references are taken once and used throughout: switching a circuit rebinds the same
    // dials and does not replace them.
    auto& cutoff = dial(panel, 1, ".cutoff");
    auto& resonance = dial(panel, 1, ".resonance");
    auto& drive = dial(panel, 1, ".drive");

    set("filter1VectorFormantsV95", 1.0f);
    set("filter1ManualReferenceHz", 0.0f);
    panel.refresh();
    // With vector formants on and a manual reference of 0, the cutoff dial edits the vowel
    // position and key tracking edits the vowel structure.
    EXPECT_EQ(cutoff.getName(), "filter1VectorVowelPositionV95");
    EXPECT_EQ(cutoff.getCaption(), "VOWEL");
    EXPECT_EQ(dial(panel, 1, ".keytrack").getName(), "filter1VectorVowelStructureV95");
    set("filter1ManualReferenceHz", 20.0f);
    panel.refresh();
    // A manual reference of 20 Hz gives the dial back to the cutoff although the formant switch is
    // still on.
    EXPECT_EQ(cutoff.getName(), "filterCutoffHz");
    EXPECT_EQ(cutoff.getCaption(), "CUTOFF");
    set("filter1VectorFormantsV95", 0.0f);
    set("filter1ManualReferenceHz", 0.0f);

    processor->setFilterCharacterModel(0, 4);
    set("filter1ReverbP1V226", 1.0f);
    panel.refresh();
    EXPECT_EQ(drive.getName(), "filter1ReverbP3V226") << "whatever the model";
    set("filter1ReverbP1V226", 0.0f);
    panel.refresh();
    EXPECT_EQ(drive.getName(), "filterDriveDb");

    set("filter1CombP1V56", 1.0f);
    panel.refresh();
    // The comb switch is on but the model is still 4, so nothing may be rebound yet. Changing to
    // model 3 completes the condition.
    EXPECT_EQ(cutoff.getName(), "filterCutoffHz") << "the comb design needs the Comb model";
    processor->setFilterCharacterModel(0, 3);
    panel.refresh();
    EXPECT_EQ(cutoff.getName(), "filter1CombP3V56");
    EXPECT_EQ(resonance.getName(), "filter1CombP4V56");
    set("filter1CombP1V56", 0.0f);
    panel.refresh();
    // The model is still Comb here, so clearing the design switch alone must restore the normal
    // bindings.
    EXPECT_EQ(cutoff.getName(), "filterCutoffHz");
    EXPECT_EQ(resonance.getName(), "filterResonance");
}

TEST_F(FilterCircuitPanel, MenuEntriesWriteTheirCircuitAndShowIt)
{
    auto& panel = make(0);
    auto& menu = combo(panel, 1, ".model");
    EXPECT_EQ(menu.getNumItems(), 32);
    // getItemText() takes an index from 0 while pick() takes an id from 1, so index 12 is the
    // entry picked as 13, and index 31 is the one picked as 32.
    EXPECT_EQ(menu.getItemText(12), "Diffuser cascade");
    EXPECT_EQ(menu.getItemText(31), "Zaded Reverb");
    EXPECT_EQ(menu.getTitle(), "F1 MODEL");

    // Phase-network kernels lie over the current model.
    processor->setFilterCharacterModel(0, 4);
    panel.refresh();
    pick(panel, 1, 13);
    // The model stays at 4 because this entry sets only the kernel switch, yet the menu has to
    // show the kernel's entry.
    EXPECT_EQ(processor->getFilterCharacterModel(0), 4);
    EXPECT_EQ(plain("filter1KernelV6"), 1.0f);
    EXPECT_EQ(menu.getSelectedId(), 13);

    // Vector kernels run on model 0 and need a response they can realise.
    set("filter1ResponseV2", 4.0f);
    pick(panel, 1, 19);
    // Entry 19 writes model 0 and vector kernel 3, and clears the phase-network kernel left by
    // entry 13; otherwise two kernels would be selected at once.
    EXPECT_EQ(processor->getFilterCharacterModel(0), 0);
    EXPECT_EQ(plain("filter1VectorKernelV88"), 3.0f);
    EXPECT_EQ(plain("filter1KernelV6"), 0.0f);
    EXPECT_EQ(plain("filter1ResponseV2"), 1.0f) << "notch becomes LP";
    EXPECT_EQ(menu.getText(), "Vector ladder 12");
    // Moving to entry 2 makes the next pick of 19 a real change. Without it the menu would send no
    // notification and the bypass case would go untested.
    pick(panel, 1, 2);
    set("filter1ResponseV2", 9.0f);
    pick(panel, 1, 19);
    EXPECT_EQ(plain("filter1ResponseV2"), 9.0f) << "bypass stays";
    set("filter1ResponseV2", 2.0f);
    pick(panel, 1, 17);
    // Response 2 survives on vector kernel 1, whereas response 4 was replaced by 1 on kernel 3:
    // only a response the new circuit cannot use is changed.
    EXPECT_EQ(plain("filter1ResponseV2"), 2.0f) << "Vector SVF keeps HP";
    EXPECT_EQ(plain("filter1VectorKernelV88"), 1.0f);

    // The Zaded circuits.
    pick(panel, 1, 31);
    EXPECT_EQ(plain("filter1ZadedCircuitV211"), 1.0f);
    EXPECT_EQ(plain("filter1ResponseV2"), 2.0f);
    EXPECT_EQ(menu.getSelectedId(), 31);
    set("filter1KernelV6", 2.0f);
    set("filter1FeedbackDrive", 1.0f);
    // The kernel and the feedback drive were switched on just above so that this pick has
    // something to clear. Response 2, which entry 31 had kept, is forced to 1 as well.
    pick(panel, 1, 32);
    EXPECT_EQ(plain("filter1ReverbP1V226"), 1.0f);
    EXPECT_EQ(plain("filter1ZadedCircuitV211"), 0.0f);
    EXPECT_EQ(plain("filter1ResponseV2"), 1.0f);
    EXPECT_EQ(plain("filter1KernelV6"), 0.0f);
    EXPECT_EQ(plain("filter1FeedbackDrive"), 0.0f);
    EXPECT_EQ(menu.getSelectedId(), 32);
    auto& slope = combo(panel, 1, ".slope");
    // The slope menu shows a fixed label for this circuit and is disabled, since there is no slope
    // to choose.
    EXPECT_EQ(slope.getText(), "Diffusion");
    EXPECT_FALSE(slope.isEnabled());
    EXPECT_FALSE(combo(panel, 1, ".driveStyle").isEnabled());
    EXPECT_FALSE(combo(panel, 1, ".feedbackDrive").isVisible());
    EXPECT_TRUE(dial(panel, 1, ".reverbDamping").isVisible());

    // The individual switches win over the kernel number.
    pick(panel, 1, 1);
    set("filter1VectorKernelV88", 3.0f);
    set("filter1VectorOnePoleV141", 1.0f);
    panel.refresh();
    // Vector kernel 3 on its own would show entry 19. With the one-pole switch also on, the menu
    // must show entry 30 and the slope must follow it.
    EXPECT_EQ(menu.getSelectedId(), 30);
    EXPECT_EQ(menu.getText(), "Contour One");
    EXPECT_EQ(slope.getText(), "6 dB/oct");
}

TEST_F(FilterCircuitPanel, SavedClassicCircuitsAndFeedbackDriveShowTheirOwnControls)
{
    auto& panel = make(0);
    // The three later model parameters are zeroed so that the oldest one, filter1Model, decides
    // which circuit is shown.
    for (const auto* suffix : { "ModelV2", "ModelV3", "ModelV4" })
        set("filter1" + juce::String(suffix), 0.0f);
    set("filter1Model", 1.0f);
    panel.refresh();
    // The checks below hold only for a saved classic circuit, so the test stops if the panel has
    // not recognised one.
    ASSERT_TRUE(panel.shownState(0).classicModes);
    EXPECT_EQ(combo(panel, 1, ".model").getText(), "Saved: Ladder");
    auto& response = combo(panel, 1, ".response");
    // A classic circuit offers four responses stored in filterMode. Picking a menu entry below
    // switches the same box to ten responses stored in filter1ResponseV2.
    EXPECT_EQ(response.getNumItems(), 4);
    EXPECT_EQ(response.getName(), "filterMode");
    EXPECT_TRUE(combo(panel, 1, ".slope").getTooltip().startsWith("This saved circuit retains"));

    auto& drive = dial(panel, 1, ".drive");
    pick(panel, 1, 5); // State Variable: the full response list
    EXPECT_EQ(response.getNumItems(), 10);
    EXPECT_EQ(response.getName(), "filter1ResponseV2");
    EXPECT_EQ(drive.getCaption(), "DRIVE");
    set("filter1FeedbackDrive", 1.0f);
    panel.refresh();
    // Only the caption changes at this stage; the drive dial is bound to another parameter once
    // the coupled loop is switched on too.
    EXPECT_EQ(drive.getCaption(), "LOOP DRIVE");
    EXPECT_TRUE(combo(panel, 1, ".coupledLoop").isVisible());
    EXPECT_FALSE(combo(panel, 1, ".resonanceCurve").isVisible());
    set("filter1LoopCoupledV34", 1.0f);
    panel.refresh();
    EXPECT_EQ(drive.getName(), "filter1LoopDriveV36");
    set("filter1FeedbackDrive", 0.0f);
    panel.refresh();
    // The coupled-loop switch is still on here. With feedback drive off it has no effect, so the
    // dial returns to the ordinary drive.
    EXPECT_EQ(drive.getName(), "filterDriveDb");
    EXPECT_EQ(drive.getCaption(), "DRIVE");

    pick(panel, 2, 8); // Palisade: its two details and the bass stage
    // The detail dials are bound according to the circuit picked: entry 8 gives filter 2 the
    // Circuit7 parameters.
    EXPECT_TRUE(dial(panel, 2, ".detail1").isVisible());
    EXPECT_EQ(dial(panel, 2, ".detail1").getName(), "filter2Circuit7P1");
    EXPECT_EQ(dial(panel, 2, ".detail2").getCaption(), "STAGE COLOR");
    EXPECT_TRUE(combo(panel, 2, ".hpf").isVisible());
    EXPECT_FALSE(combo(panel, 2, ".revision").isVisible());
}

TEST_F(FilterCircuitPanel, EachPickIsOneUndoStep)
{
    auto& panel = make(0);
    processor->setFilterCharacterModel(0, 4);
    (void) state().copyState();
    // copyState() above first flushes pending parameter values into the tree, which can itself add
    // undo actions. Clearing the history after it lets the step counts below start from nothing.
    processor->getUndoManager().clearUndoHistory();
    panel.refresh();

    // Only the kernel switch changes: it still forms a step of its own.
    pick(panel, 1, 13);
    // The whole list is compared, which checks the name and also that exactly one step was made.
    EXPECT_EQ(undoSteps(), juce::StringArray("Select filter circuit"));
    // Model and switches change together: one step.
    pick(panel, 1, 19);
    EXPECT_EQ(undoSteps().size(), 2);
    // The same entry again writes nothing.
    pick(panel, 1, 1);
    // Entry 1 and then 19 are real changes, so the count taken next already includes their steps.
    pick(panel, 1, 19);
    const int steps = undoSteps().size();
    // This resets only the displayed entry, without a notification. The next pick then does run
    // the handler, which finds circuit 19 already stored and must add no step.
    combo(panel, 1, ".model").setSelectedId(1, juce::dontSendNotification);
    pick(panel, 1, 19);
    EXPECT_EQ(undoSteps().size(), steps);

    auto& undo = processor->getUndoManager();
    // The extra picks are undone until the first two steps remain: entry 13, then entry 19.
    while (undoSteps().size() > 2)
        undo.undo();
    // Undoing entry 19 must bring back everything it replaced in one go: phase kernel 1, model 4
    // and no vector kernel.
    undo.undo();
    EXPECT_EQ(plain("filter1VectorKernelV88"), 0.0f);
    EXPECT_EQ(plain("filter1KernelV6"), 1.0f);
    EXPECT_EQ(processor->getFilterCharacterModel(0), 4) << "one undo restores model and kernel together";
    undo.undo();
    EXPECT_EQ(plain("filter1KernelV6"), 0.0f);
}

TEST_F(FilterCircuitPanel, AResponsePickMadeStaleByAutomationWritesNothingThenResyncs)
{
    auto& panel = make(0);
    pick(panel, 1, 1); // Clean / Multi: LP HP BP Notch Peak
    set("filter1ResponseV2", 1.0f);
    panel.refresh();
    auto& response = combo(panel, 1, ".response");
    // Menu ids are the stored response plus one: stored 1 (LP) shows as id 2, stored 2 (HP) as id
    // 3 and stored 4 (Notch) as id 5.
    ASSERT_EQ(response.getSelectedId(), 2);
    ASSERT_TRUE(response.isItemEnabled(5));

    // Automation turns on the feedback drive (LP only) before the refresh runs.
    set("filter1FeedbackDrive", 1.0f);
    // The menu still offers Notch because no refresh has run since the feedback drive was switched
    // on. The handler must check the stored parameters and not trust what the menu displays.
    response.setSelectedId(5, juce::sendNotificationSync); // Notch
    EXPECT_EQ(plain("filter1ResponseV2"), 1.0f);
    // The rejected pick must leave no remembered choice behind on the box, and it asks for a
    // refresh to correct the display.
    EXPECT_FALSE(response.getProperties().contains("tembraObservedChoice"));
    EXPECT_TRUE(panel.isUpdatePending());
    panel.refresh();
    // The refresh puts the display back to the stored LP and disables the entry, so the same pick
    // cannot be made again.
    EXPECT_EQ(response.getSelectedId(), 2);
    EXPECT_FALSE(response.isItemEnabled(5));

    // A pick the circuit supports goes through.
    set("filter1FeedbackDrive", 0.0f);
    panel.refresh();
    response.setSelectedId(3, juce::sendNotificationSync); // HP
    EXPECT_EQ(plain("filter1ResponseV2"), 2.0f);

    // The binding itself changed under the pick: nothing is written either.
    for (const auto* suffix : { "ModelV2", "ModelV3", "ModelV4" })
        set("filter1" + juce::String(suffix), 0.0f);
    // The box was filled for filter1ResponseV2, but with the model parameters zeroed the circuit
    // now reads filterMode. Id 5 has no valid meaning there, so neither the old parameter nor the
    // binding may change before the refresh.
    response.setSelectedId(5, juce::sendNotificationSync);
    EXPECT_EQ(plain("filter1ResponseV2"), 2.0f);
    panel.refresh();
    EXPECT_EQ(response.getName(), "filterMode");
}

TEST_F(FilterCircuitPanel, ParameterChangesOnlyScheduleWorkAndAHiddenPanelDoesNone)
{
    auto& panel = make(0);
    // Any update left over from construction is run first, so the pending flag and the refresh
    // count start from a settled state.
    panel.handleUpdateNowIfNeeded();
    const int refreshes = panel.getRefreshCount();
    set("filter2CutoffHz", 1234.0f);
    set("filterCutoffHz", 2345.0f);
    // Two changes leave one pending update, since an AsyncUpdater merges triggers until it runs.
    EXPECT_TRUE(panel.isUpdatePending());
    EXPECT_EQ(panel.getRefreshCount(), refreshes) << "a listener only schedules the refresh";
    panel.handleUpdateNowIfNeeded();
    // The pending update has now run, but the panel is not on screen, so it must skip the refresh.
    // The explicit refresh() calls in the other tests avoid this path.
    EXPECT_EQ(panel.getRefreshCount(), refreshes) << "not showing: no refresh work";

    set("osc2Gain", 0.25f);
    // The previous call consumed the pending update, so a flag set here could only come from
    // osc2Gain.
    EXPECT_FALSE(panel.isUpdatePending()) << "oscillator parameters are not listened to";
}

TEST_F(FilterCircuitPanel, ChannelCutoffsOfTheStereoSpread)
{
    struct Row
    {
        double cutoff, spread, left, right;
        bool split;
    };
    // Half the spread goes to each side: 12 semitones at 1000 Hz give 1000 / 2^0.5 = 707.1 and
    // 1000 * 2^0.5 = 1414.2. A spread of 60 is limited to 24, hence 500 and 2000. At 15000 Hz the
    // right side would reach 30000 and stops at 20000. A negative spread swaps the sides, and NaN
    // counts as no spread. At 5 Hz both sides are raised to 10, so they no longer differ.
    const Row rows[] = {
        { 1000.0, 12.0, 707.107, 1414.214, true },   { 1000.0, 60.0, 500.0, 2000.0, true },
        { 15000.0, 24.0, 7500.0, 20000.0, true },   { 1000.0, -12.0, 1414.214, 707.107, true },
        { 1000.0, 0.0, 1000.0, 1000.0, false },     { 1000.0, std::nan(""), 1000.0, 1000.0, false },
        { 5.0, 1.0, 10.0, 10.0, false },
    };
    for (const auto& row : rows)
    {
        const auto c = tembra::ui::responseChannels(row.cutoff, row.spread);
        EXPECT_NEAR(c.cutoffHz[0], row.left, 0.01) << row.cutoff << " " << row.spread;
        EXPECT_NEAR(c.cutoffHz[1], row.right, 0.01) << row.cutoff << " " << row.spread;
        // The split depends on the limited results and not on the spread alone: the last row has a
        // spread of 1 but equal channels.
        EXPECT_EQ(c.split, row.split) << row.cutoff << " " << row.spread;
    }
}

TEST_F(FilterCircuitPanel, ThePictureDrawsTheStoredStereoSpread)
{
    auto& panel = make(0);
    set("filterCutoffHz", 1000.0f);
    set("filter1CutoffSpread", 12.0f);
    set("filter1StereoEnabled", 0.0f);
    panel.refresh();
    // The spread of 12 stays stored while STEREO is off; it must simply not show.
    EXPECT_FALSE(panel.responsePlan(0).channels.split) << "STEREO off";
    set("filter1StereoEnabled", 1.0f);
    panel.refresh();
    auto plan = panel.responsePlan(0);
    EXPECT_TRUE(plan.channels.split);
    EXPECT_NEAR(plan.channels.cutoffHz[0], 707.1, 0.2);
    EXPECT_NEAR(plan.channels.cutoffHz[1], 1414.2, 0.2);

    pick(panel, 1, 6); // Formant without a manual reference: one trace
    EXPECT_FALSE(panel.responsePlan(0).channels.split);
    set("filter1ManualReferenceHz", 100.0f);
    // No refresh() comes between this write and the question: responsePlan() reads the stored
    // parameters each time.
    EXPECT_TRUE(panel.responsePlan(0).channels.split);

    set("filter1FeedbackDrive", 1.0f);
    set("filter1ResponseV2", 4.0f);
    plan = panel.responsePlan(0);
    // The stored response is 4, a notch, but the feedback drive supports low pass only. The plan
    // must draw what that circuit plays, so it reports its own model number, 20, and low pass.
    EXPECT_EQ(plan.state.model, 20);
    EXPECT_EQ(plan.state.mode, tembra::FilterMode::lowPass);
}

TEST_F(FilterCircuitPanel, BypassDrawsOneFlatMutedTraceAndATinyAreaOnlyItsBackground)
{
    auto& panel = make(0);
    const auto& palette = lookAndFeel.getPalette();
    set("filterCutoffHz", 1000.0f);
    set("filter1StereoEnabled", 1.0f);
    set("filter1CutoffSpread", 12.0f);
    pick(panel, 1, 1);
    set("filter1ResponseV2", 9.0f);
    panel.refresh();
    ASSERT_TRUE(panel.responsePlan(0).bypass);
    // Spread and STEREO are both on here, so bypass has to override them and leave a single trace.
    EXPECT_FALSE(panel.responsePlan(0).channels.split);

    const auto area = panel.getGraphBounds(0);
    // The image starts fully transparent and only drawResponse() paints on it, so each coloured
    // pixel belongs to the graph.
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g(image);
        panel.drawResponse(g, 0, palette, palette.roleColour(0));
    }
    // The plot is inset by 15 pixels at the top and bottom, and 0 dB lies 8/17 of the way down. In
    // an area 200 pixels high that is 15 + 170 * 8 / 17 = 95 pixels below its top edge.
    const int zeroRow = juce::roundToInt(area.getY() + 15.0f + (area.getHeight() - 30.0f) * 8.0f / 17.0f);
    int muted = 0;
    for (int x = area.getX() + 20; x < area.getRight() - 20; ++x)
    {
        int nearest = 255;
        // Three rows are searched and the closest colour is kept, so antialiasing or rounding by
        // one pixel does not hide the line.
        for (int y = zeroRow - 1; y <= zeroRow + 1; ++y)
            nearest = std::min(nearest, lf::colourDistance(image.getPixelAt(x, y).withAlpha(1.0f), palette.textMuted));
        if (nearest <= 24)
            ++muted;
    }
    // Nine columns in ten are enough. The 20 pixels left out on each side keep the frame and the
    // plot's ends out of the count.
    EXPECT_GT(muted, (area.getWidth() - 40) * 9 / 10) << "a flat trace on the 0 dB line";
    // Both channel colours are searched for, because a wrongly split plan would bring in the
    // second one.
    int accent = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (lf::colourDistance(image.getPixelAt(x, y), palette.roleColour(0)) <= 12
                || lf::colourDistance(image.getPixelAt(x, y), palette.roleColour(1)) <= 12)
                ++accent;
    EXPECT_EQ(accent, 0) << "no channel labels and no coloured trace";

    // Too narrow for a plot: the rounded background alone.
    panel.setSize(120, 782);
    const auto tiny = panel.getGraphBounds(0);
    // Confirms that the narrow panel really produces a graph too small to plot; otherwise the
    // pixel check below would test the wrong case.
    ASSERT_LT(tiny.getWidth(), 21);
    juce::Image small(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g(small);
        panel.drawResponse(g, 0, palette, palette.roleColour(0));
    }
    for (int y = 0; y < small.getHeight(); ++y)
        for (int x = 0; x < small.getWidth(); ++x)
        {
            const auto pixel = small.getPixelAt(x, y);
            // Untouched pixels are still transparent and are skipped. Each painted one must lie
            // inside the graph's bounds and have the background colour.
            if (pixel.getAlpha() == 0)
                continue;
            ASSERT_TRUE(tiny.contains(x, y)) << x << "," << y;
            // Alpha is raised to full first, so that the partly covered pixels of the rounded
            // corners compare by colour alone. The small tolerance allows for rounding in the
            // blend.
            ASSERT_LE(lf::colourDistance(pixel.withAlpha(1.0f), palette.well), 3) << x << "," << y;
        }
}
