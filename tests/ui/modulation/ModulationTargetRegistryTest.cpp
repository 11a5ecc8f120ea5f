// The modulation target registry: which destination a parameter ID maps to,
// which route scopes a destination takes in the current sound, how the
// vector destinations are named, and the editor's overlays: registered over
// the real pages, hidden until drag-to-assign is armed, bank dials shown by
// the selected FX slot's type.
#include "tests/ui/editor/EditorTestKit.h"

#include "engine/modulation/AdditionalModDescriptor.h"
#include "plugin/parameters/OvertoneFieldIds.h"
#include "ui/fx/FxPageShell.h"
#include "ui/modulation/ModulationTargetRegistry.h"

using tembra::test::editor::EditorFixture;
using Scope = tembra::ModulationScope;
using Tab = Tembra3AudioProcessorEditor::Tab;
namespace mod = tembra::ui;

TEST(ModulationTargetMapping, ParameterIdsGiveTheirDestinations)
{
    const struct
    {
        const char* id;
        int destination;
    } cases[] = {
        { "lfo2LevelV47", 86 },       { "env3LevelV47", 91 },      { "ampEnvLevelV47", 89 },
        { "ampEnvAmount", 89 },       { "env2Amount", 90 },        { "osc1WarpAmount", 15 },
        { "osc1Wave", 1 },            { "wavetablePosition", 1 },  { "osc3WavetablePosition", 17 },
        { "coarseSemitones", 5 },     { "osc4CoarseSemitones", 20 }, { "pan", 7 },
        { "oscillatorGain", 9 },      { "osc2Drift", 58 },         { "osc3Character", 55 },
        { "filterCutoffHz", 3 },      { "filter2Resonance", 12 },  { "ampGain", 33 },
        { "attackMs", 65 },           { "env4ReleaseMs", 76 },     { "lfo3RateHz2", 63 },
        { "lfo1PhaseDegrees", 81 },   { "lfo4Amount", 88 },        { "noSuchParameter", 0 },
        { "", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(mod::parameterModulationTarget(c.id), c.destination) << c.id;

    // LFO 6 reads its level as "lfo6AmountV6", which takes no route.
    EXPECT_EQ(mod::parameterModulationTarget("lfo6LevelV47"), 0);
    // ENV 5 is outside the envelope amount rule: its own additional destination.
    const int env5 = tembra::additionalModParameterIndex("env5Amount");
    ASSERT_GE(env5, 0);
    EXPECT_EQ(mod::parameterModulationTarget("env5Amount"), 93 + env5);
    // An overtone copy field maps like the live field it copies.
    const auto live = juce::String(tembra::parameters::overtoneFieldId(2, 11, false));
    EXPECT_EQ(mod::parameterModulationTarget("osc3OvertoneCopy12V94"), mod::parameterModulationTarget(live));
}

TEST(ModulationTargetMapping, BankDialsFollowTheSlotType)
{
    EXPECT_EQ(mod::bankDialFxDestination(0, 11, 0), 25);  // Vortrix of slot 1
    EXPECT_EQ(mod::bankDialFxDestination(9, 12, 1), 64 + 81 + 36 + 1);
    EXPECT_EQ(mod::bankDialFxDestination(0, 11, 4), 0);   // character units have four dials
    EXPECT_EQ(mod::bankDialFxDestination(2, 15, 15), 241 + 32 + 15);
    EXPECT_EQ(mod::bankDialFxDestination(16, 15, 0), 0);
}

namespace
{
class ModulationTargetEditorTest : public EditorFixture
{
protected:
    ModulationTargetEditorTest() { open(); }

    juce::AudioProcessorValueTreeState& state() { return processor->getParameterState(); }
    void set(const juce::String& id, float value)
    {
        auto* parameter = state().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
    mod::ModulationTargetRegistry& registry() { return editor->getModulationTargets(); }
    Tembra3ModulationTargetOverlay* overlayOver(const juce::Slider& slider)
    {
        for (const auto& overlay : registry().targets())
            if (overlay->getTargetControl() == &slider)
                return overlay.get();
        return nullptr;
    }
    juce::Slider& synthKnob(int i) { return editor->getTabPageControls().synth.knobs[static_cast<size_t>(i)].knob; }
    juce::Slider& bankDial(int j) { return editor->getTabPageControls().fx.knobs[static_cast<size_t>(j)].knob; }
    void selectQuickSource(int source)
    {
        editor->getQuickModSource().setSelectedId(source + 1, juce::dontSendNotification);
    }
};
} // namespace

TEST_F(ModulationTargetEditorTest, VectorXInCustomModeWithOnlyFxLanesRefusesPerVoiceSources)
{
    set("sceneCustomEnabled", 0.0f);
    set("homeSceneBank", 0.0f);
    EXPECT_TRUE(editor->modulationTargetAcceptsScope(27, Scope::perVoice));
    EXPECT_EQ(editor->modulationTargetName(27), "OSC MIX X");
    EXPECT_EQ(editor->modulationTargetName(29), "OSC MIX MORPH");

    set("sceneCustomEnabled", 1.0f);
    for (int lane = 1; lane <= 8; ++lane)
        set("sceneCustom" + juce::String(lane) + "Target", lane == 1 ? 44.0f : (lane == 2 ? 58.0f : 0.0f));
    EXPECT_FALSE(editor->modulationTargetAcceptsScope(27, Scope::perVoice));
    EXPECT_TRUE(editor->modulationTargetAcceptsScope(27, Scope::global));
    EXPECT_EQ(editor->modulationTargetName(27), "CUSTOM X");
    EXPECT_EQ(editor->modulationTargetName(29), "CUSTOM DEPTH");

    set("sceneCustom3Target", 5.0f); // one synth lane lets per-voice routes through again
    EXPECT_TRUE(editor->modulationTargetAcceptsScope(27, Scope::perVoice));

    set("sceneCustomEnabled", 0.0f);
    set("homeSceneBank", 2.0f); // the FX scene bank runs once for the instrument
    EXPECT_FALSE(editor->modulationTargetAcceptsScope(28, Scope::perVoice));
    EXPECT_EQ(editor->modulationTargetName(28), "FX Y");
}

TEST_F(ModulationTargetEditorTest, LfoRateRefusesPerVoiceSourcesWhileItsLfoRunsGlobally)
{
    set("lfo2Scope", 1.0f);
    EXPECT_TRUE(editor->modulationTargetAcceptsScope(62, Scope::perVoice));
    set("lfo2Scope", 0.0f);
    EXPECT_FALSE(editor->modulationTargetAcceptsScope(62, Scope::perVoice));
    EXPECT_FALSE(editor->modulationTargetAcceptsScope(86, Scope::perVoice)); // its amount too
    EXPECT_TRUE(editor->modulationTargetAcceptsScope(62, Scope::global));
    EXPECT_TRUE(editor->modulationTargetAcceptsScope(61, Scope::perVoice)); // LFO 1 unaffected

    // The source side: LFO 2 follows its own scope, velocity is always per voice.
    EXPECT_EQ(editor->currentModSourceScope(2), Scope::global);
    set("lfo2Scope", 1.0f);
    EXPECT_EQ(editor->currentModSourceScope(2), Scope::perVoice);
    EXPECT_EQ(editor->currentModSourceScope(5), Scope::perVoice);
    EXPECT_EQ(editor->currentModSourceScope(8), Scope::global); // Macro 1

    // The overlay of "LFO 2 RATE" says why a per-voice source is refused.
    set("lfo2Scope", 0.0f);
    selectQuickSource(5);
    registry().mode.armed = true;
    editor->updateModulationTargetVisibility();
    auto* overlay = overlayOver(editor->getTabPageControls().modulation.lfos[1].knobs[0].knob);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getTarget(), 62);
    EXPECT_FALSE(overlay->isScopeCompatible());
    EXPECT_TRUE(overlay->getTooltip().contains("LFO 2 RATE / LFO 2 / SCOPE: Poly (HOME / MOD)")) << overlay->getTooltip();
}

TEST_F(ModulationTargetEditorTest, OverlaysShowOnlyWhileArmedOrDragging)
{
    editor->showEditorPage(static_cast<int>(Tab::synth));
    editor->resized();
    auto* pitch = overlayOver(synthKnob(8));
    ASSERT_NE(pitch, nullptr);
    EXPECT_EQ(pitch->getTarget(), 5);
    EXPECT_EQ(pitch->getComponentID().upToLastOccurrenceOf(".", false, false), "mod.target.5");
    EXPECT_EQ(overlayOver(synthKnob(4)), nullptr); // the unison voice count takes no route
    EXPECT_EQ(pitch->getBounds(), synthKnob(8).getBounds());

    editor->updateModulationTargetVisibility();
    EXPECT_FALSE(pitch->isVisible());
    bool interceptsSelf = true, interceptsChildren = true;
    pitch->getInterceptsMouseClicks(interceptsSelf, interceptsChildren);
    EXPECT_FALSE(interceptsSelf);

    registry().mode.dragging = true;
    editor->updateModulationTargetVisibility();
    EXPECT_TRUE(pitch->isVisible());
    EXPECT_FALSE(pitch->isClickArmed());

    registry().mode = {};
    registry().mode.armed = true;
    editor->updateModulationTargetVisibility();
    EXPECT_TRUE(pitch->isVisible());
    EXPECT_TRUE(pitch->isClickArmed());
    pitch->getInterceptsMouseClicks(interceptsSelf, interceptsChildren);
    EXPECT_TRUE(interceptsSelf);

    registry().mode = {};
    editor->updateModulationTargetVisibility();
    EXPECT_FALSE(pitch->isVisible());
}

TEST_F(ModulationTargetEditorTest, BankDialsShowBySlotType)
{
    auto& page = editor->getTabPageControls().fx;
    editor->showEditorPage(static_cast<int>(Tab::fx));
    registry().mode.armed = true;
    auto shownBankDials = [&](int slot, int type) {
        processor->setFxSlotType(slot, type);
        page.selectedSlot = slot;
        editor->getFxPageShell()->updateFxRackUi();
        editor->resized();
        editor->updateModulationTargetVisibility();
        int shown = 0;
        for (int j = 0; j < 16; ++j)
            if (auto* overlay = overlayOver(bankDial(j)))
                shown += overlay->isVisible() ? 1 << j : 0;
        return shown;
    };
    EXPECT_EQ(shownBankDials(3, 11), 0x000f); // a character unit: dials 1..4
    // An expanded effect: every dial it shows (all sixteen can take a route).
    const int echo = shownBankDials(3, 15);
    int echoDials = 0;
    for (int j = 0; j < 16; ++j)
        echoDials |= bankDial(j).isVisible() ? 1 << j : 0;
    EXPECT_EQ(echo, echoDials);
    EXPECT_GT(echo, 0x000f);
    EXPECT_EQ(tembra::ui::bankDialFxDestination(3, 15, 15), 241 + 48 + 15);
    EXPECT_EQ(shownBankDials(3, 0), 0);       // an empty slot: none
}

TEST_F(ModulationTargetEditorTest, ControlsThatFollowTheirParameterGetAdditionalTargets)
{
    // The LFO 1 card's SKEW knob edits a parameter with a destination of its own.
    editor->showEditorPage(static_cast<int>(Tab::modulation));
    editor->selectModulationView(0);
    clock.advance(2000.0);
    editor->syncHomeGeneratorModulationTargets();
    auto& skewKnob = editor->getTabPageControls().modulation.lfos[0].knobs[3].knob;
    auto* skew = overlayOver(skewKnob);
    ASSERT_NE(skew, nullptr);
    EXPECT_TRUE(static_cast<bool>(skew->getProperties()["additionalParameterTarget"]));
    EXPECT_TRUE(static_cast<bool>(skewKnob.getProperties()["modulationFollowsParameter"]));
    EXPECT_EQ(skew->getTarget(), 93 + tembra::additionalModParameterIndex("lfo1Skew"));

    // No second overlay for the same control; a control that dies loses its overlay.
    const auto size = registry().size();
    editor->registerAdditionalModulationTargets();
    EXPECT_EQ(registry().size(), size);

    juce::Component parent;
    auto slider = std::make_unique<juce::Slider>();
    parent.addAndMakeVisible(*slider);
    ASSERT_NE(editor->registerModulationTarget(*slider, 3, "TEST", 0), nullptr);
    EXPECT_EQ(registry().size(), size + 1);
    slider.reset();
    editor->syncHomeGeneratorModulationTargets();
    EXPECT_EQ(registry().size(), size);
    juce::Slider orphan;
    EXPECT_EQ(editor->registerModulationTarget(orphan, 3, "TEST", 0), nullptr);
}
