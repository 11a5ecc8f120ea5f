// The modulation range display through the real processor and editor: the
// band each enabled route draws around a target slider, by source polarity,
// route polarity, depth links, macro ranges and scope; when the UNASSIGN
// button is on; repaints only on change; the independent FX display laws and
// the generator level summaries; a pass asks the window no more than once.
#include "tests/support/HeadlessWindow.h"
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/fx/FxPageShell.h"
#include "ui/modulation/GeneratorLevelSummary.h"
#include "ui/modulation/ModulationRangeDisplay.h"
#include "ui/modulation/ModulationRouteEncoding.h"

#include <cmath>

using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;
using tembra::test::editor::routeSource::lfo1;
using tembra::test::editor::routeSource::env2;
using tembra::test::editor::routeSource::velocity;
using tembra::test::editor::routeSource::macro1;
using tembra::test::editor::routeSource::macro3;

namespace
{
// Values for a route's Polarity parameter. Native keeps the source's own polarity, so an LFO
// swings both ways and an envelope one way.
constexpr int native = 0, bipolar = 1, unipolar = 2;

// Counts the repaints of a component through its cached image.
struct RepaintCounter : juce::CachedComponentImage
{
    int invalidations = 0;
    void paint(juce::Graphics&) override {}
    // Returning true lets JUCE pass the repaint on to the parent as usual. Whole and partial
    // repaints arrive through different calls, so both add to the count.
    bool invalidateAll() override { ++invalidations; return true; }
    bool invalidate(const juce::Rectangle<int>&) override { ++invalidations; return true; }
    void releaseResources() override {}
};

using tembra::test::CountingWindow;

// Each test opens a fresh editor, sets up routes through the same edit path the UI uses, runs one
// refresh pass and reads back the properties that the pass left on the slider.
class ModulationRangeDisplayTest : public EditorFixture
{
protected:
    ModulationRangeDisplayTest()
    {
        open();
        // Source 0 with both destinations 0 empties a route even though Enabled stays 1. Without
        // this, bands from the starting sound would mix into the expected numbers.
        for (int n = 1; n <= 64; ++n) // the initial sound's own routes go
            route(n, 0, 0, 0.0f, native);
        showPage(Tab::synth);
    }

    juce::AudioProcessorValueTreeState& state() { return processor->getParameterState(); }
    void showPage(Tab tab)
    {
        editor->showEditorPage(static_cast<int>(tab));
        editor->resized();
    }
    // The index names a position on the page, not a fixed parameter: knob 19 is the cutoff of
    // whichever filter the page shows.
    juce::Slider& synthKnob(int i) { return editor->getTabPageControls().synth.knobs[static_cast<size_t>(i)].knob; }

    // Route numbers start at 1 here, while the edit call takes an index from 0. A synth route
    // leaves fx at 0 and an FX route leaves destination at 0, so each route aims at one target.
    void route(int n, int source, int destination, float amount, int polarity, int fx = 0, bool enabled = true)
    {
        tembra::ui::editModulationRoute(state(), n - 1, "Test route", [&](auto& edit, const juce::String& prefix) {
            // The final false picks the route's main source, not its via source.
            tembra::ui::writeRouteSource(edit, prefix, source, false);
            edit.set(prefix + "Destination", static_cast<float>(destination));
            edit.set(prefix + "FxTarget", static_cast<float>(fx));
            edit.set(prefix + "Amount", amount);
            edit.set(prefix + "Polarity", static_cast<float>(polarity));
            edit.set(prefix + "Enabled", enabled ? 1.0f : 0.0f);
        });
    }
    // Takes the value in the parameter's own units. JUCE snaps it to the legal range during the
    // conversion, so an out-of-range number ends up at the nearest limit.
    void set(const juce::String& id, float value)
    {
        auto* parameter = state().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    // A target slider at the middle of its travel.
    juce::Slider& centred(juce::Slider& slider, double minimum = -1.0, double maximum = 1.0)
    {
        // The range must come before the value, which the slider would otherwise clamp to its old
        // range. With a skew of 1, position is linear in value, so the middle value sits at
        // position 0.5 and bands can be worked out by simple addition.
        slider.setRange(minimum, maximum);
        slider.setSkewFactor(1.0);
        slider.setValue((minimum + maximum) * 0.5, juce::dontSendNotification);
        return slider;
    }

    // Low and high are positions along the slider's travel from 0 to 1, not parameter values. A
    // missing property reads as -1, which no real band can hold.
    struct Band
    {
        bool present;
        double low, high;
        int count;
    };
    static Band band(const juce::Slider& slider)
    {
        const auto& p = slider.getProperties();
        // Any one of the three properties counts as a band, so expecting "not present" demands
        // that all of them have been removed.
        const bool present = p.contains("tembraModRangeMin") || p.contains("tembraModRangeMax") || p.contains("tembraModRouteCount");
        return { present, p.getWithDefault("tembraModRangeMin", -1.0), p.getWithDefault("tembraModRangeMax", -1.0),
                 p.getWithDefault("tembraModRouteCount", 0) };
    }
    // One pass updates all showing targets, so a test that looks at several sliders refreshes once
    // and calls band() for the others.
    Band refreshAndRead(const juce::Slider& slider)
    {
        editor->refreshModulationTargetRanges();
        return band(slider);
    }
};
} // namespace

TEST_F(ModulationRangeDisplayTest, ALfoOnOscPitchDrawsHalfItsDepthEachWay)
{
    auto& pitch = centred(synthKnob(8)); // "OSC A PITCH", destination 5
    // Shows that the constructor emptied the routes: whatever band appears next comes from this
    // test's own route.
    EXPECT_FALSE(refreshAndRead(pitch).present);

    // A depth of 50% is halved for an LFO that swings both ways: 0.5 - 0.25 = 0.25 and 0.5 + 0.25
    // = 0.75.
    route(1, lfo1, 5, 50.0f, native);
    auto b = refreshAndRead(pitch);
    ASSERT_TRUE(b.present);
    EXPECT_NEAR(b.low, 0.25, 1e-9);
    EXPECT_NEAR(b.high, 0.75, 1e-9);
    EXPECT_EQ(b.count, 1);

    // Unipolar keeps the same upper reach of 0.25 but drops the lower half, so the band starts at
    // the value itself.
    route(1, lfo1, 5, 50.0f, unipolar);
    b = refreshAndRead(pitch);
    EXPECT_NEAR(b.low, 0.5, 1e-9);
    EXPECT_NEAR(b.high, 0.75, 1e-9);

    // Near the end of the travel the band is clamped to it.
    pitch.setValue(0.8, juce::dontSendNotification); // position 0.9
    // Bipolar gives the LFO the same swing as native: 0.9 - 0.25 = 0.65, while 0.9 + 0.25 = 1.15
    // is cut to 1.0.
    route(1, lfo1, 5, 50.0f, bipolar);
    b = refreshAndRead(pitch);
    EXPECT_NEAR(b.low, 0.65, 1e-9);
    EXPECT_NEAR(b.high, 1.0, 1e-9);

    // The route goes: so do all three properties.
    route(1, 0, 0, 0.0f, native);
    EXPECT_FALSE(refreshAndRead(pitch).present);
    // The target list still has entries, so the band is gone because the route is, not because the
    // pass had nothing to visit.
    EXPECT_TRUE(editor->getModulationTargets().size() > 0);
}

TEST_F(ModulationRangeDisplayTest, AnEnvelopeAtNegativeDepthDrawsBelowTheValue)
{
    auto& resonance = centred(synthKnob(20), 0.0, 1.0); // "FILTER 1 RES", destination 4
    // An envelope runs one way from zero and uses the full depth here, so -40% reaches from 0.5
    // down to 0.5 - 0.4 = 0.1 and leaves the upper edge at the value.
    route(1, env2, 4, -40.0f, native);
    const auto b = refreshAndRead(resonance);
    EXPECT_NEAR(b.low, 0.1, 1e-9);
    EXPECT_NEAR(b.high, 0.5, 1e-9);
}

TEST_F(ModulationRangeDisplayTest, SharedDestinationsWidenEveryControlTheyMove)
{
    auto& cutoff1 = centred(synthKnob(19));
    auto& waveA = centred(synthKnob(0));
    auto& waveB = centred(synthKnob(11));
    route(1, lfo1, 36, 100.0f, native); // "Both Filter Cutoff": half depth
    route(2, lfo1, 30, 20.0f, native);  // "All OSC Wave": full depth
    // Route 1 gives 0.5 plus and minus half of 100%, which fills the whole travel. Route 2 gives
    // 0.5 plus and minus 0.2 on each wave knob, read below from this same pass.
    auto b = refreshAndRead(cutoff1);
    EXPECT_NEAR(b.low, 0.0, 1e-9);
    EXPECT_NEAR(b.high, 1.0, 1e-9);
    for (auto* wave : { &waveA, &waveB })
    {
        b = band(*wave);
        EXPECT_NEAR(b.low, 0.3, 1e-9);
        EXPECT_NEAR(b.high, 0.7, 1e-9);
    }

    // Filter 2's cutoff: the SYNTH page's filter section switched to FILTER 2.
    editor->getTabPageControls().synth.filterShown = 1;
    // After the rebind, knob 19 stands for the other filter's cutoff, so it is centred again
    // before its band is read.
    editor->rebindSynthControls();
    auto& cutoff2 = centred(synthKnob(19));
    // Rewrites route 1 instead of adding another, so the earlier 100% no longer counts: half of
    // 40% is 0.2 each way.
    route(1, lfo1, 36, 40.0f, native);
    b = refreshAndRead(cutoff2);
    EXPECT_NEAR(b.low, 0.3, 1e-9);
    EXPECT_NEAR(b.high, 0.7, 1e-9);
}

TEST_F(ModulationRangeDisplayTest, AMacroRangeDrawsTheSameBandAtAnyAmount)
{
    auto& pitch = centred(synthKnob(8));
    // Index 0 is route 1. The range replaces the amount and goes through the same halving: 0.5 -
    // 0.5 / 2 = 0.25 and 0.5 + 1.0 / 2 = 1.0. It has to survive the route edits in the loop.
    processor->setMacroRouteRange(0, -0.5f, 1.0f, true);
    for (const float amount : { 0.0f, 100.0f })
    {
        route(1, macro3, 5, amount, native);
        const auto b = refreshAndRead(pitch);
        EXPECT_NEAR(b.low, 0.25, 1e-9) << amount;
        EXPECT_NEAR(b.high, 1.0, 1e-9) << amount;
    }
}

TEST_F(ModulationRangeDisplayTest, PerVoiceSourcesNeverWidenAnFxControl)
{
    processor->setFxSlotType(0, 15);
    showPage(Tab::fx);
    editor->getFxPageShell()->updateFxRackUi();
    editor->resized();
    auto& mix = editor->getTabPageControls().fx.slotKnobs[0][2].knob; // FX destination 3
    // The pass skips controls that are not showing, so without this check the missing band below
    // could have the wrong cause.
    ASSERT_TRUE(mix.isVisible());

    // Velocity differs from voice to voice, while an FX control is shared by all of them, so the
    // route has no single band to draw.
    route(1, velocity, 0, 100.0f, native, 3);
    EXPECT_FALSE(refreshAndRead(mix).present);
    route(1, macro1, 0, 50.0f, bipolar, 3);
    const auto b = refreshAndRead(mix);
    EXPECT_TRUE(b.present);
    EXPECT_EQ(b.count, 1);
    // Checks only that the band has width; the exact edges depend on the effect's own display law.
    EXPECT_GT(b.high, b.low);
}

TEST_F(ModulationRangeDisplayTest, DisabledRoutesDrawNothingButStillEnableUnassign)
{
    auto& pitch = centred(synthKnob(8));
    auto& combo = editor->getQuickModSource();
    // Item ids are the source code plus one, because JUCE keeps id 0 for "nothing selected". No
    // notification is sent, so the refresh has to read the selection itself.
    combo.setSelectedId(lfo1 + 1, juce::dontSendNotification);
    editor->refreshModulationTargetRanges();
    EXPECT_FALSE(editor->getQuickModUnassign().isEnabled());

    route(1, lfo1, 5, 50.0f, native, 0, false);
    EXPECT_FALSE(refreshAndRead(pitch).present);
    // The button depends on whether the selected source has a route, not on whether that route is
    // enabled, so a switched-off route can still be removed.
    EXPECT_TRUE(editor->getQuickModUnassign().isEnabled());
}

TEST_F(ModulationRangeDisplayTest, SlidersRepaintOnlyWhenTheirBandChanges)
{
    auto& pitch = centred(synthKnob(8));
    auto* counter = new RepaintCounter();
    // The slider takes ownership of the counter and repaints when it is installed. The count is
    // therefore taken as a baseline after the first refresh, not assumed to be zero.
    pitch.setCachedComponentImage(counter);
    editor->refreshModulationTargetRanges();
    const int before = counter->invalidations;
    editor->refreshModulationTargetRanges();
    EXPECT_EQ(counter->invalidations, before); // no band, none before

    route(1, lfo1, 5, 50.0f, native);
    editor->refreshModulationTargetRanges();
    // The band consists of three properties, yet their change must cost a single repaint.
    EXPECT_EQ(counter->invalidations, before + 1);
    editor->refreshModulationTargetRanges();
    EXPECT_EQ(counter->invalidations, before + 1);
    // The band grows from 0.25..0.75 to 0.2..0.8 while the route count stays 1, so the edges alone
    // must trigger the repaint.
    route(1, lfo1, 5, 60.0f, native);
    editor->refreshModulationTargetRanges();
    EXPECT_EQ(counter->invalidations, before + 2);
    route(1, 0, 0, 0.0f, native);
    editor->refreshModulationTargetRanges();
    editor->refreshModulationTargetRanges();
    EXPECT_EQ(counter->invalidations, before + 3);
    // Deletes the counter, so its last read has to come before this line.
    pitch.setCachedComponentImage(nullptr);
}

TEST_F(ModulationRangeDisplayTest, APassInAWindowAsksTheWindowOnceAndSkipsHiddenPages)
{
    processor->setFxSlotType(0, 15);
    showPage(Tab::fx);
    editor->getFxPageShell()->updateFxRackUi();
    // The FX rack was laid out first, so its mix knob exists with an effect loaded and is hidden
    // just because its page is not the current one.
    showPage(Tab::synth);
    auto& pitch = centred(synthKnob(8));
    auto& mix = editor->getTabPageControls().fx.slotKnobs[0][2].knob; // FX destination 3, on the hidden FX page
    route(1, lfo1, 5, 50.0f, native);
    route(2, macro1, 0, 50.0f, bipolar, 3);

    CountingWindow window { editor->getWidth(), editor->getHeight() };
    editor->setTopLeftPosition(0, 0);
    window.addAndMakeVisible(*editor);
    window.show();
    editor->setHeadlessShowing(false); // shown by its window, as in a host
    auto& peer = window.peer();
    // With more than ten targets, a query for each one would break the limit of one below.
    ASSERT_GT(editor->getModulationTargets().size(), 10);

    peer.minimisedQueries = 0;
    editor->refreshModulationTargetRanges();
    EXPECT_LE(peer.minimisedQueries, 1);
    EXPECT_TRUE(band(pitch).present);
    EXPECT_FALSE(band(mix).present) << "a control on a hidden page is skipped";

    showPage(Tab::fx);
    editor->getFxPageShell()->updateFxRackUi();
    editor->resized();
    // In JUCE, isShowing() climbs to the window and asks whether it is minimised, so this check
    // adds a query itself. The counter is reset after it.
    ASSERT_TRUE(mix.isShowing());
    peer.minimisedQueries = 0;
    editor->refreshModulationTargetRanges();
    EXPECT_LE(peer.minimisedQueries, 1);
    EXPECT_TRUE(band(mix).present) << "its page shown, the control is refreshed";

    // A minimised window: the pass does nothing.
    peer.minimised = true;
    // The route is removed while minimised. The old band staying on the knob proves that the pass
    // was skipped, and the first pass after restoring clears it.
    route(2, 0, 0, 0.0f, native);
    editor->refreshModulationTargetRanges();
    EXPECT_TRUE(band(mix).present);
    peer.minimised = false;
    editor->refreshModulationTargetRanges();
    EXPECT_FALSE(band(mix).present);

    // The editor belongs to the fixture and outlives this local window, so it is detached and
    // returned to its headless state first.
    editor->setHeadlessShowing(true);
    window.removeChildComponent(editor.get());
    window.hide();
}

TEST_F(ModulationRangeDisplayTest, IndependentFxLawsStayInsideTheirRows)
{
    processor->setFxSlotType(0, 14);
    set("fxSlot1TankCircuitV42", 1.0f);
    juce::Slider predelay;
    predelay.getProperties().set("tembraParameterId", "fxSlot1TankPredelayV42");
    predelay.setRange(0.0, 200.0);
    predelay.setValue(20.0, juce::dontSendNotification);
    // The last argument is the modulation offset: 0 gives back the slider's own value, and +1 and
    // -1 reach the two ends of the row. The second member of the result says whether the control
    // was handled at all.
    auto shown = tembra::ui::independentFxDisplayValue(*processor, 0, predelay, 0.0);
    ASSERT_TRUE(shown.second);
    EXPECT_DOUBLE_EQ(shown.first, 20.0);
    EXPECT_NEAR(tembra::ui::independentFxDisplayValue(*processor, 0, predelay, 1.0).first, 200.0, 1e-6);
    EXPECT_NEAR(tembra::ui::independentFxDisplayValue(*processor, 0, predelay, -1.0).first, 0.0, 1e-6);

    // A value outside its row (a slider with a wider range) still gives a number in the row.
    predelay.setRange(-1000.0, 1000.0);
    predelay.setValue(-500.0, juce::dontSendNotification);
    shown = tembra::ui::independentFxDisplayValue(*processor, 0, predelay, 0.25);
    ASSERT_TRUE(shown.second);
    EXPECT_TRUE(std::isfinite(shown.first));
    EXPECT_GE(shown.first, 0.0);
    EXPECT_LE(shown.first, 200.0);

    // Another slot's control, or the circuit off: not handled.
    EXPECT_FALSE(tembra::ui::independentFxDisplayValue(*processor, 1, predelay, 0.25).second);
    // "fxSlot12" begins with "fxSlot1", so matching on the bare prefix would take slot 12's
    // control for slot 1's.
    predelay.getProperties().set("tembraParameterId", "fxSlot12TankPredelayV42");
    EXPECT_FALSE(tembra::ui::independentFxDisplayValue(*processor, 0, predelay, 0.25).second);
    // The valid id goes back in, so that the switched-off circuit is the one remaining reason for
    // the refusal.
    predelay.getProperties().set("tembraParameterId", "fxSlot1TankPredelayV42");
    set("fxSlot1TankCircuitV42", 0.0f);
    EXPECT_FALSE(tembra::ui::independentFxDisplayValue(*processor, 0, predelay, 0.25).second);
}

TEST_F(ModulationRangeDisplayTest, GeneratorSummariesReadLevelsVelocityAndPoints)
{
    using tembra::ui::generatorLevelSummary;
    set("fixedVelocityEnabled", 1.0f);
    // With a fixed velocity the envelope's level cannot vary from note to note, so the summary is
    // one percentage, not a range.
    auto summary = generatorLevelSummary(state(), tembra::ModSource(env2), nullptr);
    EXPECT_TRUE(summary.levelKnown);
    EXPECT_FLOAT_EQ(summary.minimum, summary.maximum);
    EXPECT_FALSE(summary.rangeText().contains(".."));
    EXPECT_TRUE(summary.rangeText().endsWith("%"));
    set("fixedVelocityEnabled", 0.0f);
    set("env2Amount", 40.0f);
    // The set() helper fails the test for an unknown id, so this parameter is written only if the
    // tree has it.
    if (state().getParameter("env2LevelV47") != nullptr)
        set("env2LevelV47", 40.0f);
    set("env2Velocity", 50.0f);
    summary = generatorLevelSummary(state(), tembra::ModSource(env2), nullptr);
    EXPECT_TRUE(summary.rangeText().contains("..")) << summary.rangeText();

    // MSEG 1: point k holds k - 40 percent, so the lowest point read shows how many were read.
    for (int k = 1; k <= 32; ++k)
        set("mseg1Point" + juce::String(k), static_cast<float>(k) - 40.0f);
    set("mseg1Polarity", 0.0f);
    set("mseg1PointCount", 0.0f);
    // A stored count of 0 still reads two points: point 1 holds -39% and point 2 holds -38%.
    summary = generatorLevelSummary(state(), tembra::ModSource(16), nullptr);
    EXPECT_NEAR(summary.minimum, -0.39f, 1e-4f);
    EXPECT_NEAR(summary.maximum, -0.38f, 1e-4f); // points 1 and 2 only
    set("mseg1PointCount", 40.0f);
    summary = generatorLevelSummary(state(), tembra::ModSource(16), nullptr);
    // A count of 40 stops at the 32 points that exist, and point 32 holds 32 - 40 = -8%.
    EXPECT_NEAR(summary.maximum, -0.08f, 1e-4f); // point 32
    EXPECT_NEAR(summary.minimum, -0.39f, 1e-4f);

    summary = generatorLevelSummary(state(), tembra::ModSource(velocity), nullptr);
    // Velocity comes from the player and has no level setting, so the summary stays empty.
    EXPECT_FALSE(summary.levelKnown);
    EXPECT_TRUE(summary.explanation.isEmpty());
}
