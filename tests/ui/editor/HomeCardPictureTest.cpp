// Pictures of the HOME page inside the real editor at the pinned typeface,
// compared with reviewed golden PNGs: the default sound; a set-up with a
// muted, a designed and a one-frame oscillator, a stereo filter, an inverted
// LFO, Invert sculpting, the FX face and a full DNA mass; a fixed live telemetry copy at the
// ECO quality with a paused filter and the scene editor; the VECTOR / SCENES
// workspace. State goes through the processor; the telemetry copy is fixed.
#include "tests/ui/editor/HomePictureFixture.h"

#include "engine/oscillators/WavetableBank.h"
#include "ui/home/Tembra3Dashboard.h"

#include <cmath>

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::HomePictureFixture;

namespace
{
class HomeCardPicture : public HomePictureFixture
{
protected:
    juce::Image page() { return home().createComponentSnapshot(home().getLocalBounds(), true, 1.0f); }

    // A voice playing the newest note 60 with a soft sine on the scope.
    static tembra::VisualTelemetry liveCopy()
    {
        tembra::VisualTelemetry t;
        t.activeVoiceCount = 1;
        t.note = 60;
        t.velocity = 0.8f;
        t.oscillatorPhase = { 0.25f, 0.5f, 0.75f, 0.0f };
        t.oscillatorPosition = { 0.3f, 0.6f, 0.1f, 0.9f };
        t.filterDisplay = { 2400.0f, 600.0f, 0.35f, 0.6f };
        t.lfoRateHz[0] = 2.0f;
        t.lfoPhase[0] = 0.3f;
        t.sequence = 7;
        return t;
    }
};
} // namespace

TEST_F(HomeCardPicture, TheDefaultSound)
{
    lf::expectMatchesGolden(page(), "home_cards_default");
}

TEST_F(HomeCardPicture, MutedDesignedAndOneFrameOscillatorsStereoFilterInvertedLfoFxAndFullMass)
{
    set("osc1Enabled", 0);
    set("osc2Engine", 2);
    std::vector<float> cycle(2048);
    for (size_t k = 0; k < cycle.size(); ++k)
        cycle[k] = static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * static_cast<double>(k) / 2048.0));
    processor->publishOscillatorWavetableBank(2, tembra::WavetableBank::fromFrames({ cycle }, "one", false));
    set("filterCutoffHz", 1000.0f);
    set("filter1StereoEnabled", 1);
    set("filter1CutoffSpread", 24.0f);
    set("lfo1LevelV47", -50.0f);
    home().selectModulationSource(3);
    ASSERT_GE(processor->addFxEffect(14, 0), 0);
    ASSERT_EQ(processor->getActiveFxSlotCount(), 1);
    home().showPerformanceFx(true);
    set("soundDnaMass", 100);
    set("soundDnaGrain", 0);
    set("soundDnaMotion", 0);
    // Invert sculpting, strongest on OSC D's corner.
    set("sceneOwnXY", 0.0f);
    set("vectorX", 80.0f);
    set("vectorY", 20.0f);
    set("vectorSculptMode", 4);
    set("vectorSculptAmount", 100);
    lf::expectMatchesGolden(page(), "home_cards_setups");
}

TEST_F(HomeCardPicture, ALiveCopyAtEcoQualityWithAPausedFilterAndTheSceneEditor)
{
    processor->getProjectOptions().setUiVisualQuality(1);
    home().timerCallback(); // takes the quality; the engine publishes nothing here
    home().setTelemetryForPainting(liveCopy(), true);
    home().toggleFilterPause(0);
    home().showSceneEditor(true);
    set("sceneOwnXY", 0.0f);
    set("vectorX", 30.0f);
    set("vectorY", 70.0f);
    lf::expectMatchesGolden(page(), "home_cards_live_eco");
}

TEST_F(HomeCardPicture, ALiveCopyAtFullQualityDrawsTheSideTracesAndTheLiveLfo)
{
    home().setTelemetryForPainting(liveCopy(), true);
    home().selectModulationSource(3);
    lf::expectMatchesGolden(page(), "home_cards_live_full");
}

TEST_F(HomeCardPicture, TheVectorWorkspacePaintsOnlyTheVectorCoreAndScenes)
{
    home().setVectorWorkspace(true);
    set("sceneOwnXY", 0.0f);
    set("vectorX", 65.0f);
    set("vectorY", 35.0f);
    lf::expectMatchesGolden(page(), "home_workspace");
}
