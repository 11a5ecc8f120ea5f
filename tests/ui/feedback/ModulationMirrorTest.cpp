// The modulation mirror on a real processor: a fresh feedback object (empty
// map, so every read starts from the stored value) runs applyModulation on a
// telemetry frame the test builds, and the shown values are read back in each
// parameter's own unit. The last cases drive macros through the processor and
// a full feedback pass.
#include "tests/ui/editor/EditorTestKit.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/modulation/AdditionalModDescriptor.h"
#include "ui/feedback/EffectiveParameterFeedback.h"

#include <cmath>

using tembra::test::editor::EditorFixture;

namespace
{
tembra::VisualTelemetry voiceFrame()
{
    tembra::VisualTelemetry t {};
    t.activeVoiceCount = 1;
    t.sequence = 3;
    return t;
}

void addEntry(tembra::AdditionalModulation& list, const char* parameterId, float amount)
{
    const int row = tembra::additionalModParameterIndex(parameterId);
    ASSERT_GE(row, 0) << parameterId;
    list.entries[static_cast<std::size_t>(list.count++)] = { row, amount };
}
} // namespace

class ModulationMirror : public EditorFixture
{
protected:
    void set(const juce::String& id, float value)
    {
        ASSERT_NE(processor->getParameterState().getParameter(id), nullptr) << id;
        processor->setParameterActualValueOnMessageThread(id, value);
    }
    float stored(const juce::String& id) { return processor->getParameterState().getRawParameterValue(id)->load(); }
    // One mirror step on a fresh map.
    tembra::ui::EffectiveParameterFeedback& mirror(const tembra::VisualTelemetry& t)
    {
        feedback = std::make_unique<tembra::ui::EffectiveParameterFeedback>(*processor);
        feedback->applyModulation(t);
        return *feedback;
    }
    std::unique_ptr<tembra::ui::EffectiveParameterFeedback> feedback;
};

TEST_F(ModulationMirror, ASoundingVoiceShowsItsLivePanWhateverIsStored)
{
    set("pan", 30.0f);
    auto t = voiceFrame();
    t.mixerDisplay[4] = -0.5f; // oscillator 1's live pan
    t.frame.oscPan[0] = 0.9f;  // ignored while the voice sounds
    EXPECT_NEAR(mirror(t).get("pan"), -50.0, 1e-6);

    t.activeVoiceCount = 0;
    EXPECT_NEAR(mirror(t).get("pan"), 30.0 + 90.0, 1e-4);
}

TEST_F(ModulationMirror, LevelOffsetsFollowTheLevelLaw)
{
    set("oscillatorGain", -6.0f);
    const double up = 20.0 * std::log10(2.0);
    struct Case
    {
        float offset;
        double shown;
    };
    for (const Case c : { Case { -1.0f, -106.0 }, Case { 1.0f, -6.0 + up }, Case { 3.0f, -6.0 + up }, Case { -0.9995f, -66.0 } })
    {
        tembra::VisualTelemetry t {};
        t.frame.oscLevel[0] = c.offset;
        EXPECT_NEAR(mirror(t).get("oscillatorGain"), c.shown, 1e-3) << c.offset;
    }
    // A voice's live level replaces the value: silence and the -60 dB floor.
    auto t = voiceFrame();
    t.mixerDisplay[8] = 0.0f;
    EXPECT_NEAR(mirror(t).get("oscillatorGain"), -100.0, 1e-9);
    t.mixerDisplay[8] = 0.0005f;
    EXPECT_NEAR(mirror(t).get("oscillatorGain"), -60.0, 1e-9);
}

TEST_F(ModulationMirror, CutoffMovesInSemitonesWithoutAVoiceAndShowsTheLiveCutoffWithOne)
{
    set("filterCutoffHz", 1000.0f);
    tembra::VisualTelemetry t {};
    t.frame.filter1Cutoff = 12.0f;
    EXPECT_NEAR(mirror(t).get("filterCutoffHz"), 2000.0, 1e-2);
    t.frame.bothFilterCutoff = -12.0f;
    EXPECT_NEAR(mirror(t).get("filterCutoffHz"), 1000.0, 1e-2);

    auto live = voiceFrame();
    live.frame.filter1Cutoff = 12.0f;
    live.filterDisplay[0] = 3456.0f;
    EXPECT_NEAR(mirror(live).get("filterCutoffHz"), 3456.0, 1e-3);
}

TEST_F(ModulationMirror, LfoPhaseWrapsAndAZeroOffsetWritesNothing)
{
    set("lfo1PhaseDegrees", 350.0f);
    tembra::VisualTelemetry t {};
    t.frame.lfoPhase[0] = 0.1f;
    EXPECT_NEAR(mirror(t).get("lfo1PhaseDegrees"), 26.0, 1e-3);
    t.frame.lfoPhase[0] = 0.0f;
    EXPECT_FALSE(mirror(t).contains("lfo1PhaseDegrees"));

    // A running LFO shows its live rate on both rate fields; a stopped one the
    // stored rate moved in octaves.
    set("lfo1RateHz", 2.0f);
    t.frame.lfoRate[0] = 1.0f;
    EXPECT_NEAR(mirror(t).get("lfo1RateHz"), 4.0, 1e-4);
    t.lfoRateHz[0] = 7.5f;
    EXPECT_NEAR(mirror(t).get("lfo1RateHz"), 7.5, 1e-6);
    EXPECT_NEAR(feedback->get("lfo1RateHz2"), 7.5, 1e-6);
}

TEST_F(ModulationMirror, AMacroSourceMovesTheFmIndexOnlyWithoutAVoice)
{
    set("fm4ModSource", 9.0f); // Macro 2
    set("macro2", 50.0f);
    set("fm4ModDepth", 40.0f);
    set("fm4Index", 30.0f);
    ASSERT_EQ(static_cast<int>(stored("fm4ModSource")), 9);
    EXPECT_NEAR(mirror({}).get("fm4Index"), 50.0, 1e-4);
    set("fm4Index", 95.0f);
    EXPECT_NEAR(mirror({}).get("fm4Index"), 100.0, 1e-9);

    auto live = voiceFrame();
    live.mixerDisplay[15] = 0.1f;
    EXPECT_NEAR(mirror(live).get("fm4Index"), 100.0, 1e-9);
    set("fm4Index", 30.0f);
    EXPECT_NEAR(mirror(live).get("fm4Index"), 40.0, 1e-4);

    // An oscillator's own FM index moves only while it has its own bank.
    set("osc2Fm4ModSource", 9.0f);
    set("osc2Fm4ModDepth", 40.0f);
    set("osc2Fm4Index", 30.0f);
    set("osc2FmOwn", 0.0f);
    EXPECT_NEAR(mirror({}).get("osc2Fm4Index"), 30.0, 1e-4);
    set("osc2FmOwn", 1.0f);
    EXPECT_NEAR(mirror({}).get("osc2Fm4Index"), 50.0, 1e-4);
}

TEST_F(ModulationMirror, ADriveCircuitSlotMovesItsCharacteristicDrive)
{
    processor->setFxSlotType(0, 19);
    ASSERT_EQ(processor->getFxSlotType(0), 19);
    set("fxSlot1DriveAmountV41", 10.0f);
    tembra::VisualTelemetry t {};
    t.frame.fxParameter[0][0] = 0.5f;

    set("fxSlot1DriveCircuitV38", 1.0f);
    EXPECT_NEAR(mirror(t).get("fxSlot1DriveAmountV41"), 34.0, 1e-3);
    set("fxSlot1DriveAmountV41", 40.0f);
    EXPECT_NEAR(mirror(t).get("fxSlot1DriveAmountV41"), 48.0, 1e-6);

    // With the circuit off the catalogue's first control moves instead.
    set("fxSlot1DriveCircuitV38", 0.0f);
    auto& f = mirror(t);
    EXPECT_FALSE(f.contains("fxSlot1DriveAmountV41"));
    const auto& spec = tembra::expandedFxSpec(19);
    const auto& row = spec.controls[0];
    const juce::String p1 = juce::String("fxSlot1") + spec.id + "P1";
    const double base = stored(p1);
    const double expected = juce::String(row.unit) == " Hz" ? base * 4.0 : base + 0.5 * (row.maximum - row.minimum);
    EXPECT_NEAR(f.get(p1), std::clamp(expected, static_cast<double>(row.minimum), static_cast<double>(row.maximum)), 1e-3);
}

TEST_F(ModulationMirror, EvenlySpreadPointTimesAreTheBaseOfAnMsegTime)
{
    set("mseg1UsePointTimes", 0.0f);
    set("mseg1PointCount", 4.0f);
    set("mseg1Time3", 77.0f);
    tembra::VisualTelemetry t {};
    addEntry(t.globalAdditional, "mseg1Time3", 0.0f);
    EXPECT_NEAR(mirror(t).get("mseg1Time3"), 40.0, 1e-4);

    set("mseg1UsePointTimes", 1.0f);
    EXPECT_NEAR(mirror(t).get("mseg1Time3"), 77.0, 1e-3);
}

TEST_F(ModulationMirror, AdditionalListsCompoundAndSkipWhatTheyCannotUse)
{
    const char* id = "osc2FineCents";
    const int row = tembra::additionalModParameterIndex(id);
    ASSERT_GE(row, 0);
    set(id, 10.0f);
    tembra::VisualTelemetry t {};
    addEntry(t.voiceAdditional, id, 0.25f);
    const double once = mirror(t).get(id);
    EXPECT_NEAR(once, 35.0, 1e-3);
    addEntry(t.globalAdditional, id, 0.25f);
    const double twice = mirror(t).get(id);

    // The second list starts from the first list's result.
    tembra::ui::EffectiveParameterFeedback expected(*processor);
    expected.set(id, once);
    tembra::VisualTelemetry second {};
    addEntry(second.globalAdditional, id, 0.25f);
    expected.applyModulation(second);
    EXPECT_NEAR(twice, expected.get(id), 1e-6);
    EXPECT_NEAR(twice, 60.0, 1e-3);

    // Rows past the table and entries past the count are skipped.
    tembra::VisualTelemetry skipped {};
    skipped.globalAdditional.entries[0] = { 5000, 1.0f };
    skipped.globalAdditional.entries[1] = { row, 1.0f };
    skipped.globalAdditional.count = 1;
    EXPECT_FALSE(mirror(skipped).contains(id));
}

TEST_F(ModulationMirror, NonFiniteModulationIsNeverWritten)
{
    set("pan", 12.0f);
    set("filterCutoffHz", 800.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    tembra::VisualTelemetry t {};
    t.frame.oscPan[0] = nan;
    t.frame.filter1Cutoff = std::numeric_limits<float>::infinity();
    t.frame.lfoPhase[0] = nan;
    addEntry(t.globalAdditional, "osc2FineCents", nan);
    auto& f = mirror(t);
    for (const auto& [id, value] : f.entries())
        EXPECT_TRUE(std::isfinite(value)) << id;
    EXPECT_FALSE(f.contains("pan"));
    EXPECT_FALSE(f.contains("filterCutoffHz"));
    EXPECT_NEAR(f.get("pan"), 12.0, 1e-6);

    auto live = voiceFrame();
    live.mixerDisplay[4] = nan;
    live.filterDisplay[0] = nan;
    EXPECT_FALSE(mirror(live).contains("pan"));
    EXPECT_FALSE(feedback->contains("filterCutoffHz"));
}

TEST_F(ModulationMirror, ARealizedResponseAndSlopeAreShownForNewerModels)
{
    set("filter1ModelV2", 1.0f);   // Clean / Multi
    set("filter1ResponseV2", 4.0f); // Notch
    set("filter1SteepSplitV64", 1.0f);
    auto& f = mirror({});
    EXPECT_NEAR(f.get("filter1ResponseV2"), 4.0, 1e-9);
    set("filter1ResponseV2", 5.0f); // Peak: steep split cannot, so LP
    EXPECT_NEAR(mirror({}).get("filter1ResponseV2"), 1.0, 1e-9);
    set("filter1ResponseV2", 0.0f); // "Legacy" is never rewritten
    EXPECT_FALSE(mirror({}).contains("filter1ResponseV2"));
}

// Through the processor: a macro route moves the cutoff the editor shows.
TEST_F(ModulationMirror, AMacroRouteMovesTheShownCutoffInAFullPass)
{
    auto& e = open();
    set("filterCutoffHz", 1000.0f);
    for (const auto* id : { "sceneCustomEnabled", "sceneLayered" })
        set(id, 0.0f);
    set("vectorAmount", 0.0f);
    set("mod1Enabled", 1.0f);
    set("mod1Source", 8.0f); // Macro 1
    set("mod1Destination", 3.0f); // Filter1 Cutoff
    set("mod1Amount", 20.0f); // 0.2 x 60 = 12 semitones
    set("macro1", 100.0f);
    e.getEffectiveFeedback().refresh(e, {}, false);
    EXPECT_NEAR(e.getEffectiveFeedback().get("filterCutoffHz"), 2000.0, 2.0);
}
