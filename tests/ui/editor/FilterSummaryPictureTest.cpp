// Pictures of the SYNTH page's filter area after the summaries refresh and a
// feedback pass, compared with reviewed goldens: a full TONE scene locks the
// cutoff and drive (SCENE shown) while a macro moves the resonance; a formant
// filter whose cutoff and key tracking mean nothing; a bypassed filter 2.
#include "tests/ui/editor/EditorTestKit.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;

class FilterSummaryPicture : public EditorFixture
{
protected:
    void set(const juce::String& id, float value)
    {
        ASSERT_NE(processor->getParameterState().getParameter(id), nullptr) << id;
        processor->setParameterActualValueOnMessageThread(id, value);
    }
    // Resets the scene amount, the scene options and both filters' models, so that a picture
    // depends on nothing but the values its test sets afterwards.
    void plainScenes()
    {
        for (const auto* id : { "sceneCustomEnabled", "sceneOwnXY", "sceneLayered", "sceneRelativeTone" })
            set(id, 0.0f);
        set("vectorAmount", 0.0f);
        for (int n = 1; n <= 2; ++n)
        {
            const juce::String p = "filter" + juce::String(n);
            for (const auto* suffix : { "ModelV4", "ModelV3", "ModelV2", "ResponseV2" })
                set(p + suffix, 0.0f);
            set(p + "Model", 1.0f);
        }
        set("filterMode", 0.0f);
        set("filter2Mode", 0.0f);
    }
    // Order matters: the page is shown and laid out, the summaries set the context, the feedback
    // pass adds locks and live positions, and the snapshot comes last. Taken earlier, it would
    // miss one of these states.
    void expectFilterArea(const juce::String& golden)
    {
        auto& e = *editor;
        e.showEditorPage(static_cast<int>(Tab::synth));
        e.resized();
        e.refreshSynthFilterSummary();
        e.getEffectiveFeedback().refresh(e, {}, false);
        auto* page = e.getPageTabs().getCurrentContentComponent();
        ASSERT_NE(page, nullptr);
        // The crop covers x 900 to 1580 and y 310 to 520 of the page, so changes elsewhere on
        // SYNTH do not affect these goldens.
        lf::expectMatchesGolden(page->createComponentSnapshot({ 900, 310, 680, 210 }, true, 1.0f), golden, 40);
    }
    // A fixture member is built before the test body runs, so the fonts are pinned by the time
    // open() creates the editor.
    lf::PinnedFontScope fonts;
};

// The scene owns cutoff and drive, while macro 1 moves the resonance by an amount of 50, so locked
// and modulated knobs appear in one picture.
TEST_F(FilterSummaryPicture, SceneLockedAndModulatedControls)
{
    ASSERT_TRUE(fonts.loaded());
    open();
    plainScenes();
    set("homeSceneBank", 1.0f);
    set("vectorAmount", 100.0f);
    set("vectorX", 0.0f);
    set("vectorY", 0.0f);
    set("filter1SceneCutoffEnabled", 1.0f);
    set("filterResonance", 20.0f);
    set("mod1Enabled", 1.0f);
    set("mod1Source", 8.0f);      // Macro 1
    set("mod1Destination", 4.0f); // Filter1 Resonance
    set("mod1Amount", 50.0f);
    set("macro1", 100.0f);
    expectFilterArea("synth_filter_scene_locked");
    // These checks follow the picture because expectFilterArea runs the refresh and feedback
    // passes that set the states.
    EXPECT_EQ(editor->getTabPageControls().synth.sceneCutoff.getButtonText(), "SCENE");
    EXPECT_FALSE(editor->getTabPageControls().synth.knobs[19].knob.isEnabled());
    EXPECT_TRUE(editor->getTabPageControls().synth.knobs[20].knob.getProperties().contains("tembraModLivePosition"));
}

// Filter 1 stays formant throughout. The second picture comes from switching the page to filter 2,
// which is bypassed.
TEST_F(FilterSummaryPicture, FormantAndBypassedSummaries)
{
    ASSERT_TRUE(fonts.loaded());
    open();
    plainScenes();
    set("filter1ModelV2", 4.0f);
    set("filter1ResponseV2", 6.0f);
    expectFilterArea("synth_filter_formant");
    set("filter2Mode", 3.0f);
    editor->getTabPageControls().synth.filterChoice.setSelectedId(2, juce::sendNotificationSync);
    expectFilterArea("synth_filter_bypass");
}
