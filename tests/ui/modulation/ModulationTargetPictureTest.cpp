// Pictures of armed modulation targets and range arcs on the SYNTH page,
// drawn through the real processor and editor at the pinned typeface: an
// LFO on OSC A PITCH (linked to the selected source), an envelope on
// FILTER 1 RES and the frames of every other target while quick assignment
// is armed.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/modulation/ModulationTargetRegistry.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
class ModulationTargetPicture : public EditorFixture
{
protected:
    ModulationTargetPicture() { open(); }

    void route(int n, int source, int destination, float amount)
    {
        tembra::ui::editModulationRoute(processor->getParameterState(), n - 1, "Test route",
                                        [&](auto& edit, const juce::String& prefix) {
                                            tembra::ui::writeRouteSource(edit, prefix, source, false);
                                            edit.set(prefix + "Destination", static_cast<float>(destination));
                                            edit.set(prefix + "Amount", amount);
                                            edit.set(prefix + "Enabled", 1.0f);
                                        });
    }

    lf::PinnedFontScope fonts;
};
} // namespace

TEST_F(ModulationTargetPicture, ArmedTargetsAndRangeArcsOnTheSynthPage)
{
    editor->showEditorPage(static_cast<int>(Tab::synth));
    editor->resized();
    auto& synth = editor->getTabPageControls().synth;
    auto& pitch = synth.knobs[8].knob;
    pitch.setRange(-24.0, 24.0);
    pitch.setValue(0.0, juce::dontSendNotification);
    auto& resonance = synth.knobs[20].knob;
    resonance.setRange(0.0, 1.0);
    resonance.setValue(0.7, juce::dontSendNotification);
    route(1, 1, 5, 60.0f);   // LFO 1 on OSC A PITCH
    route(2, 3, 4, -40.0f);  // ENV 2 on FILTER 1 RES

    auto& source = editor->getQuickModSource();
    source.setSelectedId(2, juce::dontSendNotification);
    editor->getModulationTargets().mode.armed = true;
    editor->updateModulationTargetVisibility();
    editor->refreshModulationTargetRanges();

    auto* page = editor->getPageTabs().getCurrentContentComponent();
    ASSERT_NE(page, nullptr);
    lf::expectMatchesGolden(page->createComponentSnapshot({ 20, 70, 770, 230 }, true, 1.0f), "modulation_targets_osc_armed");
    lf::expectMatchesGolden(page->createComponentSnapshot({ 900, 310, 680, 210 }, true, 1.0f),
                            "modulation_targets_filter_armed");
}
