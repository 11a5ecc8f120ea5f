// The effective-parameter feedback pass on a real processor and editor:
// which values enter the map, how they are clamped when published, what a
// bound slider or combo is told, the scene state rebuilt from the parameters
// and the manual macro frame.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/feedback/EffectiveParameterFeedback.h"
#include "ui/feedback/ManualMacroFrame.h"
#include "ui/feedback/SceneFeedbackState.h"
#include "ui/filters/FilterPreviewReader.h"
#include "ui/filters/FilterResponseOverrides.h"
#include "ui/foundation/ParameterAttachments.h"

#include <map>

using tembra::test::editor::EditorFixture;

namespace
{
// A slider bound to a parameter as pages bind their knobs.
struct BoundSlider
{
    // Binding through the attachment is what makes the feedback pass find the slider; it is never
    // added to a component tree.
    BoundSlider(juce::AudioProcessorValueTreeState& state, const juce::String& id)
        : attachment(state, id, slider, {})
    {
    }
    // Declared before the attachment, which refers to it: members are built in this order and
    // destroyed in reverse, so the slider outlives its attachment.
    tembra::ui::ParameterSlider slider;
    tembra::ui::ParameterSliderAttachment attachment;
};

// Stands in for the parameter state in the loader tests. A missing ID gives an empty optional and
// not 0, so the loaders can tell an absent value from a stored zero and use their own default.
struct MapReader
{
    std::map<juce::String, float> values;
    std::optional<float> operator()(const juce::String& id) const
    {
        const auto it = values.find(id);
        return it == values.end() ? std::nullopt : std::optional<float>(it->second);
    }
};

// Reads one value from a frame the pass publishes as a dynamic object in the editor's properties.
// A missing frame or ID gives NaN, which fails any EXPECT_NEAR, so an absent value cannot pass for
// a real 0.
double frameValue(juce::Component& editor, const char* frame, const char* id)
{
    auto* object = editor.getProperties()[frame].getDynamicObject();
    return object != nullptr && object->hasProperty(id) ? static_cast<double>(object->getProperty(id))
                                                        : std::numeric_limits<double>::quiet_NaN();
}

// A telemetry frame that says the engine runs the scenes somewhere else.
tembra::VisualTelemetry liveFrame()
{
    // Value-initialised, so a test states just the fields it cares about and the rest keep their
    // defaults.
    tembra::VisualTelemetry t {};
    t.sequence = 7;
    return t;
}
} // namespace

// Tests call open() first, because feedback() and pass() go through the editor. Parameters changed
// with set() show up in the feedback at the next pass().
class EffectiveFeedback : public EditorFixture
{
protected:
    // Takes the value in the parameter's own unit (Hz, dB, percent), not normalised to 0..1. The
    // assertion ends this helper and marks the test failed, but the test body runs on.
    void set(const juce::String& id, float value)
    {
        ASSERT_NE(processor->getParameterState().getParameter(id), nullptr) << id;
        processor->setParameterActualValueOnMessageThread(id, value);
    }
    // The ID must exist, since the looked-up pointer is read without a check.
    float stored(const juce::String& id) { return processor->getParameterState().getRawParameterValue(id)->load(); }
    // The Init sound plays layered CUSTOM scenes at their own XY: back to one
    // bank on the pad's XY, `bank` at `amount` percent.
    void plainScenes(float bank, float amount)
    {
        // These switches have to be off, or the bank, amount and pad position a test sets would
        // not be the ones that shape the scene.
        for (const auto* id : { "sceneCustomEnabled", "sceneOwnXY", "sceneLayered", "sceneRelativeTone", "sceneRelativeFx" })
            set(id, 0.0f);
        set("homeSceneBank", bank);
        set("vectorAmount", amount);
    }
    tembra::ui::EffectiveParameterFeedback& feedback() { return editor->getEffectiveFeedback(); }
    // By default the pass gets an empty frame that is marked not live, so what it shows comes from
    // parameters and processor state, not from engine telemetry.
    void pass(bool live = false, const tembra::VisualTelemetry& frame = {})
    {
        feedback().refresh(*editor, frame, live);
    }
};

TEST_F(EffectiveFeedback, AParameterNoStepWritesShowsItsStoredValue)
{
    auto& e = open();
    set("glideMs", 250.0f);
    BoundSlider knob(processor->getParameterState(), "glideMs");
    // Nothing in the pass writes the glide time, so it stays out of the map and the published
    // frame. get() then falls back to the stored value, which the slider still receives, and gives
    // 0 for an ID that no parameter has.
    pass();

    EXPECT_FALSE(feedback().contains("glideMs"));
    EXPECT_NEAR(feedback().get("glideMs"), 250.0, 1e-4);
    const auto& properties = knob.slider.getProperties();
    EXPECT_NEAR(static_cast<double>(properties["tembraEffectiveValue"]), 250.0, 1e-4);
    EXPECT_FALSE(properties.contains("tembraModLivePosition"));
    EXPECT_TRUE(std::isnan(frameValue(e, "tembraEffectiveFrame", "glideMs")));
    EXPECT_EQ(feedback().get("noSuchParameter"), 0.0);
}

TEST_F(EffectiveFeedback, ASceneTargetNoSceneMovesIsInTheMapAtItsStoredValue)
{
    auto& e = open();
    set("filterResonance", 35.0f);
    // Unlike the glide time above, resonance is a value scenes can move, so the pass enters it
    // even when no scene does. The static and applied frames then both hold the stored 35.
    pass();
    ASSERT_TRUE(feedback().contains("filterResonance"));
    EXPECT_NEAR(feedback().get("filterResonance"), 35.0, 1e-4);
    EXPECT_NEAR(frameValue(e, "tembraStaticFrame", "filterResonance"), 35.0, 1e-4);
    EXPECT_NEAR(frameValue(e, "tembraAppliedSceneFrame", "filterResonance"), 35.0, 1e-4);
    EXPECT_NEAR(frameValue(e, "tembraSceneTakeoverFrame", "filterCutoffHz"), stored("filterCutoffHz"), 1e-2);
}

TEST_F(EffectiveFeedback, AnotherEditorsControlsAreSkipped)
{
    open();
    Tembra3AudioProcessor other;
    BoundSlider mine(processor->getParameterState(), "masterGain");
    // Both sliders have the same parameter ID and neither sits in the editor's tree, so the
    // parameter state they are bound to is the one thing that tells them apart.
    BoundSlider theirs(other.getParameterState(), "masterGain");
    pass();
    EXPECT_TRUE(mine.slider.getProperties().contains("tembraEffectiveValue"));
    EXPECT_FALSE(theirs.slider.getProperties().contains("tembraEffectiveValue"));
}

TEST_F(EffectiveFeedback, PublishedValuesAreClampedExceptTranspositionAndLfoRates)
{
    auto& e = open();
    // Amount 0 keeps the scenes from moving anything, so the values below come from the frame and
    // the mirror alone.
    plainScenes(0.0f, 0.0f);
    auto frame = liveFrame();
    frame.sceneBankPositions[0] = { 1.2f, 0.5f }; // the OSC MIX pad beyond its edge
    frame.oscillatorCoarse[0] = 60.0f;
    // The mirror runs inside the pass and writes into the same map, which lets the test enter a
    // rate far beyond the parameter's range.
    feedback().modulationMirror = [](tembra::ui::EffectiveParameterFeedback& f, const tembra::VisualTelemetry&) {
        f.set("lfo1RateHz", 5000.0);
    };
    BoundSlider pad(processor->getParameterState(), "vectorX");
    pass(true, frame);

    // The pad position 1.2 stands for 120 percent and is clamped to the parameter's end at 100,
    // which is position 1.0 on the slider.
    EXPECT_NEAR(feedback().get("vectorX"), 100.0, 1e-9);
    EXPECT_NEAR(frameValue(e, "tembraEffectiveFrame", "vectorX"), 100.0, 1e-9);
    EXPECT_NEAR(static_cast<double>(pad.slider.getProperties()["tembraEffectivePosition"]), 1.0, 1e-9);

    const auto* coarse = processor->getParameterState().getParameter("coarseSemitones");
    // Makes sure 60 really lies outside the range; if the range grew past it, the check below
    // would pass without showing that clamping is left out. The LFO rate gets the same guard.
    ASSERT_LT(coarse->getNormalisableRange().end, 60.0f);
    EXPECT_EQ(frameValue(e, "tembraEffectiveFrame", "coarseSemitones"), 60.0);
    const auto* rate = processor->getParameterState().getParameter("lfo1RateHz");
    ASSERT_NE(rate, nullptr);
    ASSERT_LT(rate->getNormalisableRange().end, 5000.0f);
    EXPECT_EQ(frameValue(e, "tembraEffectiveFrame", "lfo1RateHz"), 5000.0);
}

TEST_F(EffectiveFeedback, ADisabledOscillatorsLevelSliderShowsItsStoredLevel)
{
    open();
    // OSC MIX at corner A, full depth: oscillators 2 to 4 are silenced by the mix.
    plainScenes(0.0f, 100.0f);
    set("vectorX", 0.0f);
    set("vectorY", 100.0f);
    set("osc2Gain", -6.0f);
    set("osc2Enabled", 0.0f);
    set("osc3Gain", -6.0f);
    set("osc3Enabled", 1.0f);
    // Both oscillators store -6 dB and both are silenced by the mix, so the enabled switch is the
    // one difference between these two sliders.
    BoundSlider disabled(processor->getParameterState(), "osc2Gain");
    BoundSlider enabled(processor->getParameterState(), "osc3Gain");
    pass();

    // The map holds the silenced level even for the disabled oscillator; the slider is what
    // departs from it, showing the stored -6 dB without a live marker.
    EXPECT_EQ(feedback().get("osc2Gain"), -100.0);
    EXPECT_NEAR(static_cast<double>(disabled.slider.getProperties()["tembraEffectiveValue"]), -6.0, 1e-5);
    EXPECT_FALSE(disabled.slider.getProperties().contains("tembraModLivePosition"));
    // The expected value is the higher of -100 dB and the slider's own minimum, because a slider
    // cannot show less than its range allows.
    EXPECT_NEAR(static_cast<double>(enabled.slider.getProperties()["tembraEffectiveValue"]),
                enabled.slider.getMinimum() > -100.0 ? enabled.slider.getMinimum() : -100.0, 1e-5);
    EXPECT_TRUE(enabled.slider.getProperties().contains("tembraModLivePosition"));
}

TEST_F(EffectiveFeedback, CustomAnchorsAtZeroAmountLeaveEveryLevelAlone)
{
    open();
    // Moving an anchor makes the layout differ from the default. At amount 0 that must still
    // change no gain, so the four levels have to come back as the stored -12 dB.
    plainScenes(0.0f, 0.0f);
    set("sceneAnchor00X", 20.0f); // anchor A of OSC MIX moved
    for (const auto* id : { "oscillatorGain", "osc2Gain", "osc3Gain", "osc4Gain" })
        set(id, -12.0f);
    pass();
    for (const auto* id : { "oscillatorGain", "osc2Gain", "osc3Gain", "osc4Gain" })
        EXPECT_NEAR(feedback().get(id), -12.0, 1e-4) << id;
}

TEST_F(EffectiveFeedback, AMacroMovesItsTargetWithoutAVoice)
{
    open();
    set("filterResonance", 20.0f);
    set("mod1Enabled", 1.0f);
    set("mod1Source", 8.0f);       // Macro 1
    set("mod1Destination", 4.0f);  // Filter 1 Resonance
    set("mod1Amount", 50.0f);
    set("macro1", 100.0f);
    // No note has been played, so the offset is worked out from the parameters and not from a
    // sounding voice.
    pass();
    const auto& frame = feedback().workingTelemetry().frame;
    EXPECT_GT(frame.filter1Resonance, 0.0f);

    // The same route from an LFO, or through an LFO, adds nothing.
    set("mod1Source", 1.0f);
    // The route is otherwise unchanged, so the exact 0 below shows both that an LFO source is left
    // out and that the frame is rebuilt on each pass, with nothing carried over from the last one.
    pass();
    EXPECT_EQ(feedback().workingTelemetry().frame.filter1Resonance, 0.0f);
    set("mod1Source", 8.0f);
    set("mod1Via", 1.0f);
    pass();
    EXPECT_EQ(feedback().workingTelemetry().frame.filter1Resonance, 0.0f);
}

TEST_F(EffectiveFeedback, MacroVectorOffsetsMoveTheAppliedSceneNotTheStaticOne)
{
    auto& e = open();
    // With full amount and the pad at a corner, the scene gives that corner's own values, which
    // can be compared directly with the stored corner parameters.
    plainScenes(1.0f, 100.0f); // TONE
    set("vectorX", 0.0f);
    set("vectorY", 100.0f);     // corner A
    set("mod1Enabled", 1.0f);
    set("mod1Source", 8.0f);
    set("mod1Destination", 28.0f); // Vector Y
    set("mod1Amount", -100.0f);
    set("macro1", 100.0f);
    // The macro at 100 through an amount of -100 takes Vector Y from 100 down to 0. That leads
    // from corner A at (0, 100) to corner C at (0, 0).
    pass();
    // The static frame ignores the macro and stays at corner A. The applied frame includes it, and
    // the map follows the applied one.
    const double atA = frameValue(e, "tembraStaticFrame", "filterCutoffHz");
    const double moved = frameValue(e, "tembraAppliedSceneFrame", "filterCutoffHz");
    EXPECT_NEAR(atA, stored("sceneToneA2"), 1.0);
    EXPECT_NEAR(moved, stored("sceneToneC2"), 1.0); // pushed down to corner C
    EXPECT_NEAR(feedback().get("filterCutoffHz"), moved, 1e-6);
}

TEST_F(EffectiveFeedback, ComboShowsTheEffectiveChoiceText)
{
    open();
    juce::ComboBox combo;
    // Item IDs start at 1 while the parameter starts at 0, so value 3 is the item with ID 4, whose
    // text is "3". Reading the value as an ID would give "2".
    combo.addItemList({ "Off", "1", "2", "3", "4" }, 1);
    tembra::ui::ParameterComboAttachment attachment(processor->getParameterState(), "sceneFactoryMap", combo);
    set("sceneFactoryMap", 3.0f);
    pass();
    EXPECT_EQ(combo.getProperties()["tembraEffectiveChoiceText"].toString(), "3");
}

TEST_F(EffectiveFeedback, SceneLockedSlidersAreDisabledUntilReleased)
{
    open();
    BoundSlider knob(processor->getParameterState(), "filterResonance");
    bool lock = true;
    // The lock is asked for again on each pass and reads the local flag by reference, so clearing
    // the flag and running one more pass is enough to enable the slider.
    feedback().sceneLocks = [&](const juce::String& id) { return lock && id == "filterResonance"; };
    pass();
    EXPECT_FALSE(knob.slider.isEnabled());
    EXPECT_TRUE(static_cast<bool>(knob.slider.getProperties()["tembraSceneLocked"]));
    lock = false;
    pass();
    EXPECT_TRUE(knob.slider.isEnabled());
    EXPECT_FALSE(static_cast<bool>(knob.slider.getProperties()["tembraSceneLocked"]));
}

TEST_F(EffectiveFeedback, TakeoverFrameFollowsTheProcessorsVectorCursor)
{
    auto& e = open();
    plainScenes(1.0f, 100.0f); // TONE
    set("vectorX", 50.0f);
    set("vectorY", 50.0f);
    set("vectorMotionEnabled", 1.0f);
    set("vectorMotionAmount", 100.0f);
    set("vectorMotionDepthX", 100.0f);
    set("vectorMotionRateHz", 3.0f);
    juce::MidiBuffer note;
    note.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    // Twenty blocks of 256 samples at 48 kHz are about 107 ms, or roughly a third of a cycle at 3
    // Hz, which gives the motion time to leave its rest position.
    renderBlocks(20, note);
    Tembra3AudioProcessor::VectorCursor cursor;
    ASSERT_TRUE(processor->readVectorCursor(cursor));
    // Without a clear offset the takeover and static cutoffs could agree by chance, and the
    // comparison below would prove nothing.
    ASSERT_GT(std::abs(cursor.offsetX), 0.05f);
    // The pass is not live, yet the takeover state still follows the cursor, which is read from
    // the processor and not from the telemetry frame. The static state stays at the pad's rest
    // position.
    pass();
    const double atRest = frameValue(e, "tembraStaticFrame", "filterCutoffHz");
    const double takeover = frameValue(e, "tembraSceneTakeoverFrame", "filterCutoffHz");
    EXPECT_GT(std::abs(takeover - atRest), 1.0) << "the running motion moves the scene cutoff";
    EXPECT_NEAR(feedback().sceneStates().takeover.filter1CutoffHz, takeover, 1e-3);

    // Motion off: the cursor no longer counts.
    set("vectorMotionEnabled", 0.0f);
    // No block has been rendered since, so the return to the rest value comes from the motion
    // switch and not from a new cursor.
    pass();
    EXPECT_NEAR(frameValue(e, "tembraSceneTakeoverFrame", "filterCutoffHz"), atRest, 1e-3);
}

// ---- scene state loaders over a plain reader ----

TEST(SceneFeedbackState, BankLayersAndGains)
{
    // Values a test leaves out reach the loader as missing, so each case also relies on the
    // loader's defaults.
    const auto load = [](std::map<juce::String, float> values) {
        return tembra::loadSceneBaseState(MapReader { std::move(values) }, [](int) { return 0; });
    };
    // CUSTOM is bank 3 and takes precedence over the home bank, which asks for 1 here.
    EXPECT_EQ(load({ { "sceneCustomEnabled", 1.0f }, { "homeSceneBank", 1.0f } }).performance.bank, 3);
    EXPECT_EQ(load({ { "homeSceneBank", 2.0f } }).performance.bank, 2);

    const auto factory = load({ { "sceneFactoryMap", 2.0f }, { "sceneFactory2Depth", 50.0f },
                                { "sceneFactory2X", 30.0f }, { "homeSceneBank", 1.0f } });
    // A factory map selects bank 3 as well, over the home bank of 1, and its own depth and
    // position replace the vector's: depth 50 becomes 0.5 and X 30 becomes 0.3.
    EXPECT_EQ(factory.performance.bank, 3);
    EXPECT_FLOAT_EQ(factory.performance.layerDepth[3], 0.5f);
    EXPECT_FLOAT_EQ(factory.performance.amount, 0.5f);
    EXPECT_FLOAT_EQ(factory.vectorAmount, 0.5f);
    EXPECT_FLOAT_EQ(factory.vectorX, 0.3f);
    EXPECT_TRUE(factory.performance.customRelativeControls);
    // Numbers outside 1..4, or not whole, leave the state as read.
    EXPECT_EQ(load({ { "sceneFactoryMap", 2.5f }, { "homeSceneBank", 1.0f } }).performance.bank, 1);
    EXPECT_EQ(load({ { "sceneFactoryMap", 5.0f }, { "homeSceneBank", 1.0f } }).performance.bank, 1);

    const auto gains = load({ { "oscillatorGain", -100.0f }, { "osc2Gain", -6.0f } });
    // -100 dB must load as exactly 0, where the plain formula would leave 0.00001. The -6 dB below
    // is 10^(-6/20), about 0.5012.
    EXPECT_EQ(gains.gain[0], 0.0f);
    EXPECT_NEAR(gains.gain[1], 0.501187f, 1e-5f);
    EXPECT_EQ(gains.gain[2], 1.0f); // missing: unity

    // Without own XY every layer sits at the pad's position.
    const auto shared = load({ { "vectorX", 25.0f }, { "vectorY", 75.0f }, { "scenePosition2X", 90.0f } });
    // The stored X of 90 for one layer has no effect while own XY is off; each layer gets the
    // pad's 25 and 75 as 0.25 and 0.75.
    for (const auto& p : shared.performance.layerPosition)
        EXPECT_EQ(p, (tembra::ScenePoint { 0.25f, 0.75f }));
}

TEST(SceneFeedbackState, TheActiveBankPlaysAtTheVectorAmount)
{
    // The audio thread morphs the bank by the vector amount; so must the editor.
    MapReader reader { { { "homeSceneBank", 1.0f }, { "vectorAmount", 100.0f }, { "vectorX", 0.0f },
                         { "vectorY", 0.0f }, { "filterCutoffHz", 5000.0f }, { "filter1SceneCutoffEnabled", 1.0f } } };
    // The reader holds no scene corner values, so the loader has to fall back to the default
    // scenes.
    const auto base = tembra::loadSceneBaseState(reader, [](int) { return 0; });
    const auto states = tembra::deriveSceneFeedbackStates(base, {}, false, {});
    // Position (0, 0) is corner C, index 2, and entry 1 is its cutoff. At full amount nothing of
    // the stored 5000 Hz remains; if the amount were lost on the way, the stored value would show
    // instead.
    EXPECT_NEAR(states.staticState.filter1CutoffHz, tembra::defaultToneScenes[2][1], 1.0f);
}

TEST_F(EffectiveFeedback, FiltersAreReadThroughTheEffectiveValues)
{
    open();
    set("filter1ModelV4", 0.0f);
    // The mirror changes the model in the feedback map alone, so the saved parameter stays at 0
    // and the two readers at the end must disagree.
    feedback().modulationMirror = [](tembra::ui::EffectiveParameterFeedback& f, const tembra::VisualTelemetry&) {
        f.set("filter1ModelV4", 2.0);
        f.set("filter1Circuit8P1", 40.0);
    };
    pass();
    // Index 0 is filter 1. The mirrored value 2 reads as model 8, so its first circuit control
    // comes from filter1Circuit8P1, where 40 percent becomes 0.4.
    const auto state = feedback().effectiveFilterState(0);
    EXPECT_EQ(state.model, 8);
    EXPECT_NEAR(state.circuitP1, 0.4f, 1e-6f);
    // The stored reader still sees the saved model.
    EXPECT_NE(tembra::ui::readFilterPreviewState(0, tembra::ui::StoredValueReader { *processor }).model, 8);
}

TEST_F(EffectiveFeedback, WhileANoteSoundsSceneTargetsShowTheEnginesSceneValues)
{
    auto& e = open();
    // A corner at full amount makes the expected scene cutoff exactly the stored corner value.
    plainScenes(1.0f, 100.0f); // TONE at corner C
    set("vectorX", 0.0f);
    set("vectorY", 0.0f);
    juce::MidiBuffer note;
    note.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    renderBlocks(4, note);
    clock.advance(16.0);
    // Goes through the timer and not pass(), so the telemetry is fetched from the engine as in a
    // running editor.
    e.timerCallback();
    ASSERT_TRUE(e.getVisualTickState().telemetryActive);
    // Without a sounding voice the knob could show the scene value too, and the two checks below
    // would no longer tell the scene's cutoff from the voice's.
    ASSERT_GT(feedback().workingTelemetry().activeVoiceCount, 0);
    EXPECT_NEAR(frameValue(e, "tembraAppliedSceneFrame", "filterCutoffHz"), stored("sceneToneC2"), 1.0);
    // The knob itself shows the voice's live cutoff.
    EXPECT_NEAR(feedback().get("filterCutoffHz"), feedback().workingTelemetry().filterDisplay[0], 1e-3);
}
