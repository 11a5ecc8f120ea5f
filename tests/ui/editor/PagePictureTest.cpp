// Pictures of the laid-out tab pages at the pinned typeface, compared with
// their reviewed golden PNGs: SYNTH, each MODULATION view (LFO 1 - 4 and 5 - 8,
// ENV, MOD MATRIX with and without DETAILS), ROUTING, CHARACTER, each FX editor form,
// PERFORMANCE and ARP / SEQ. Only the page is pictured, not the chrome.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/fx/FxPageShell.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;
namespace pages = tembra::ui::pages;

namespace
{
class PagePicture : public EditorFixture
{
protected:
    PagePicture() { open(); }

    pages::TabPages& controls() { return editor->getTabPageControls(); }

    void expectPage(Tab tab, const juce::String& golden)
    {
        editor->showEditorPage(static_cast<int>(tab));
        editor->resized();
        auto* page = editor->getPageTabs().getCurrentContentComponent();
        ASSERT_NE(page, nullptr);
        lf::expectMatchesGolden(page->createComponentSnapshot(page->getLocalBounds(), true, 1.0f), golden);
    }

    // Puts an effect into a slot and selects it: the page binds its editor.
    void showFxEditor(int slot, int type)
    {
        processor->setFxSlotType(slot, type);
        controls().fx.selectedSlot = slot;
        editor->getFxPageShell()->updateFxRackUi();
    }

    lf::PinnedFontScope fonts;
};
} // namespace

TEST_F(PagePicture, SynthPage)
{
    ASSERT_TRUE(fonts.loaded());
    expectPage(Tab::synth, "page_synth");
}

TEST_F(PagePicture, ModulationViews)
{
    ASSERT_TRUE(fonts.loaded());
    auto& mod = controls().modulation;
    expectPage(Tab::modulation, "page_modulation_lfo");
    click("mod.lfo.nextPage"); // LFO 5 - 8 in the same cards
    expectPage(Tab::modulation, "page_modulation_lfo_5_8");
    click("mod.lfo.previousPage");
    editor->selectModulationView(1);
    expectPage(Tab::modulation, "page_modulation_env");
    mod.routeList = { 0, 1, 2, 3, 4 };
    editor->selectModulationView(2);
    expectPage(Tab::modulation, "page_modulation_matrix");
    mod.details.setToggleState(true, juce::dontSendNotification);
    expectPage(Tab::modulation, "page_modulation_matrix_details");
}

TEST_F(PagePicture, RoutingAndCharacterPages)
{
    ASSERT_TRUE(fonts.loaded());
    expectPage(Tab::routing, "page_routing");
    expectPage(Tab::character, "page_character");
}

TEST_F(PagePicture, FxEditorForms)
{
    ASSERT_TRUE(fonts.loaded());
    expectPage(Tab::fx, "page_fx_empty");
    showFxEditor(0, 11);
    expectPage(Tab::fx, "page_fx_character_unit");
    showFxEditor(1, 32);
    expectPage(Tab::fx, "page_fx_impulse");
    showFxEditor(2, 14);
    expectPage(Tab::fx, "page_fx_space_main");
    controls().fx.showDetail = true;
    showFxEditor(2, 14);
    expectPage(Tab::fx, "page_fx_space_detail");
    controls().fx.showDetail = false;
    showFxEditor(3, 19);
    expectPage(Tab::fx, "page_fx_fuzz_choices");
    showFxEditor(4, 26);
    expectPage(Tab::fx, "page_fx_sixteen_knobs");
}

TEST_F(PagePicture, PerformanceAndArpSeqPages)
{
    ASSERT_TRUE(fonts.loaded());
    expectPage(Tab::performance, "page_performance");
    expectPage(Tab::arpSeq, "page_arp_seq");
}
