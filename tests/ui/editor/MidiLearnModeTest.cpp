// MIDI learn mode over the real editor: overlays only for showing sliders
// bound to known parameters, numbered component IDs, re-parenting and hiding
// as pages change, the mode switches of setMidiLearnMode, a macro's LEARN
// ending the mode, and a picture of the SYNTH page's overlays.
#include "tests/support/MidiMappingTrees.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/shell/Tembra3MidiLearnOverlay.h"

using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;
namespace lf = tembra::test::lookandfeel;

namespace
{
// Starts each test on the SYNTH page with learn mode still off, so the overlays found later come
// from the test's own calls.
class MidiLearnMode : public EditorFixture
{
protected:
    MidiLearnMode()
    {
        open();
        editor->showEditorPage(static_cast<int>(Tab::synth));
        editor->resized();
    }

    juce::Component& page(Tab tab) { return *editor->getPageTabs().getTabContentComponent(static_cast<int>(tab)); }

    // Counts by the overlay's own visible flag plus its place below the page. JUCE's isVisible()
    // ignores hidden parents, so a count of 0 means that the overlays themselves were hidden, not
    // merely their page.
    int visibleOverlaysIn(juce::Component& root)
    {
        int count = 0;
        for (const auto& overlay : editor->getMidiLearnOverlays())
            count += overlay->isVisible() && root.isParentOf(overlay.get()) ? 1 : 0;
        return count;
    }
};
} // namespace

TEST_F(MidiLearnMode, OverlaysCoverOnlyShowingSlidersOfKnownParameters)
{
    // Visible and carrying a parameter ID like a real control, this slider can be passed over for
    // one reason only: the ID is unknown.
    juce::Slider stranger;
    stranger.getProperties().set("tembraParameterId", "noSuchParameter");
    page(Tab::synth).addAndMakeVisible(stranger);

    editor->setMidiLearnMode(true, false);
    const auto& overlays = editor->getMidiLearnOverlays();
    ASSERT_FALSE(overlays.empty());
    EXPECT_GT(visibleOverlaysIn(page(Tab::synth)), 8);
    EXPECT_EQ(visibleOverlaysIn(page(Tab::routing)), 0) << "a hidden page gets none yet";
    for (const auto& overlay : overlays)
    {
        EXPECT_NE(overlay->getSlider(), &stranger) << "an unknown parameter takes no CC";
        EXPECT_TRUE(overlay->getComponentID().startsWith("midi.target.")) << overlay->getComponentID();
    }
    EXPECT_EQ(overlays.front()->getComponentID(), "midi.target.0");
    // Copied as a number, because overlays is a reference to the live list and would show the new
    // size after the refresh.
    const auto synthCount = overlays.size();

    // The next page: its sliders get overlays, the SYNTH page's are hidden.
    editor->showEditorPage(static_cast<int>(Tab::routing));
    editor->refreshMidiLearnOverlays();
    // The total grows because overlays of the page left behind are kept and hidden rather than
    // removed.
    EXPECT_GT(editor->getMidiLearnOverlays().size(), synthCount);
    EXPECT_GT(visibleOverlaysIn(page(Tab::routing)), 0);
    EXPECT_EQ(visibleOverlaysIn(page(Tab::synth)), 0);

    // A slider moved elsewhere takes its overlay along; a deleted one loses it.
    auto* moved = editor->getMidiLearnOverlays().back()->getSlider();
    ASSERT_NE(moved, nullptr);
    juce::Component holder;
    page(Tab::routing).addAndMakeVisible(holder);
    holder.setBounds(0, 0, 400, 400);
    holder.addAndMakeVisible(*moved);
    editor->refreshMidiLearnOverlays();
    EXPECT_EQ(editor->getMidiLearnOverlays().back()->getParentComponent(), &holder);
    EXPECT_EQ(editor->getMidiLearnOverlays().back()->getBounds(), moved->getBounds());
    {
        // The inner scope destroys the slider while its overlay is still in the list. The size
        // taken afterwards still includes that overlay, and the next refresh must drop exactly
        // one.
        juce::Slider temporary;
        temporary.getProperties().set("tembraParameterId", "filterCutoffHz");
        page(Tab::routing).addAndMakeVisible(temporary);
        editor->refreshMidiLearnOverlays();
        ASSERT_EQ(editor->getMidiLearnOverlays().back()->getSlider(), &temporary);
    }
    const auto before = editor->getMidiLearnOverlays().size();
    editor->refreshMidiLearnOverlays();
    EXPECT_EQ(editor->getMidiLearnOverlays().size(), before - 1);
    // The slider belongs to the editor, so it is taken out before the local holder goes out of
    // scope.
    holder.removeAllChildren();
}

TEST_F(MidiLearnMode, ModeSwitchesAndTheLearnTarget)
{
    auto& mappings = processor->getParameterMidiMappings();
    editor->setMidiLearnMode(true, true);
    EXPECT_TRUE(editor->isKnobMidiClearOn());
    EXPECT_TRUE(dynamic_cast<juce::Button*>(find("midi.clear"))->getToggleState());
    EXPECT_FALSE(dynamic_cast<juce::Button*>(find("midi.learn"))->getToggleState());

    editor->setMidiLearnMode(false, true);
    EXPECT_FALSE(editor->isKnobMidiLearnOn());
    EXPECT_FALSE(editor->isKnobMidiClearOn()) << "clear mode only with learn mode";

    // A click learns its parameter; another parameter's mapping is untouched by a clear click.
    mappings.restore(tembra::test::mappingsTree({ { 7, "filterCutoffHz" }, { 8, "filterCutoffHz" }, { 9, "filterResonance" } }));
    editor->setMidiLearnMode(true, false);
    // Invisible matches are passed over, as a parameter may also have an overlay on a page that is
    // not showing.
    Tembra3MidiLearnOverlay* cutoff = nullptr;
    for (const auto& overlay : editor->getMidiLearnOverlays())
        if (overlay->getParameterId() == "filterCutoffHz" && overlay->isVisible())
            cutoff = overlay.get();
    ASSERT_NE(cutoff, nullptr);
    // The return key triggers the overlay just as a click would, without needing a mouse position.
    cutoff->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(mappings.getLearnTarget(), mappings.indexOf("filterCutoffHz"));
    editor->setMidiLearnMode(true, true);
    EXPECT_EQ(mappings.getLearnTarget(), -1) << "every mode change ends a pending learn";
    // The same overlay is used again after the mode change, now in clear mode, so its action must
    // follow the current mode and not the one it was created in.
    cutoff->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(mappings.controllerFor("filterCutoffHz"), -1) << "both CCs 7 and 8 gone";
    EXPECT_EQ(mappings.controllerFor("filterResonance"), 9);
    // A slot stores the parameter index plus one, which leaves 0 for a free controller. Checking
    // every slot shows that clearing removed both cutoff entries and moved nothing else.
    for (int cc = 0; cc < Tembra3ParameterMidiMappings::slotCount; ++cc)
        EXPECT_EQ(Tembra3ParameterMidiMappings::mappingHalf(mappings.slot(cc)), cc == 9 ? mappings.indexOf("filterResonance") + 1 : 0)
            << cc;
}

TEST_F(MidiLearnMode, AMacroLearnEndsTheMode)
{
    editor->setMidiLearnMode(true, false);
    editor->showEditorPage(static_cast<int>(Tab::performance));
    // Button names count from 1 and macro indices from 0, so this button starts learning for index
    // 0.
    click("macro.1.learn");
    EXPECT_FALSE(editor->isKnobMidiLearnOn());
    EXPECT_EQ(processor->getLearningMacroIndex(), 0);
    for (const auto& overlay : editor->getMidiLearnOverlays())
        EXPECT_FALSE(overlay->isVisible());
}

TEST_F(MidiLearnMode, LearnOverlaysOnTheSynthPagePicture)
{
    processor->getParameterMidiMappings().restore(tembra::test::mappingsTree({ { 12, "filterCutoffHz" } }));
    editor->setMidiLearnMode(true, false);
    // Learning begins after the mode is switched on, since a mode change would end it. The picture
    // then holds a mapped control, a waiting one and unassigned ones.
    processor->getParameterMidiMappings().beginLearning("filterResonance");
    editor->refreshMidiLearnOverlays();
    lf::expectMatchesGolden(picture().getClippedImage({ 0, 60, 1600, 440 }), "midi_learn_mode_synth");
}
