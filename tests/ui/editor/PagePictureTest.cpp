// Pictures of the laid-out tab pages at the pinned typeface, compared with
// their reviewed golden PNGs: SYNTH, each MODULATION view (LFO 1 - 4 and 5 - 8,
// ENV, MOD MATRIX with and without DETAILS), ROUTING, CHARACTER, each FX editor form,
// PERFORMANCE and ARP / SEQ. Only the page is pictured, not the chrome.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/fx/FxPageShell.h"
#include "ui/modulation/ModulationRouteEncoding.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;
namespace pages = tembra::ui::pages;

namespace
{
// Googletest builds a new fixture for each TEST_F, so a test starts from a freshly opened editor,
// while routes, FX slots and toggles changed inside one test stay for its later pictures. The
// order of the expectPage() calls is therefore part of what a golden shows.
class PagePicture : public EditorFixture
{
protected:
    PagePicture() { open(); }

    pages::TabPages& controls() { return editor->getTabPageControls(); }

    void expectPage(Tab tab, const juce::String& golden)
    {
        // The page is switched and laid out again before it is fetched. Tests that change state
        // without a notification rely on this.
        editor->showEditorPage(static_cast<int>(tab));
        editor->resized();
        auto* page = editor->getPageTabs().getCurrentContentComponent();
        // ASSERT leaves only this helper, not the calling test, which goes on to its next picture.
        ASSERT_NE(page, nullptr);
        lf::expectMatchesGolden(page->createComponentSnapshot(page->getLocalBounds(), true, 1.0f), golden);
    }

    // Puts an effect into a slot and selects it: the page binds its editor.
    void showFxEditor(int slot, int type)
    {
        processor->setFxSlotType(slot, type);
        // selectedSlot is written directly, so the shell has to be updated afterwards to take in
        // the slot and its new type.
        controls().fx.selectedSlot = slot;
        editor->getFxPageShell()->updateFxRackUi();
    }

    // Routes in every validation state, written through the processor.
    void seedMatrixRoutes()
    {
        for (int r = 0; r < tembra::ui::modulationRouteCount; ++r)
            editor->clearMatrixRoute(r);
        const struct
        {
            // Routes count from 0 but parameter names from 1, so route 9 lands in the mod10
            // parameters changed below. Only route 5 has a via.
            int route, source, via, destination, fx;
            float amount;
        } routes[] = { { 0, 1, 0, 3, 0, 50.0f },  { 1, 8, 0, 3, 0, 30.0f }, { 2, 22, 0, 31, 0, 40.0f },
                       { 3, 1, 0, 0, 0, 50.0f },  { 4, 5, 0, 0, 5, 25.0f }, { 5, 9, 6, 5, 0, 60.0f },
                       { 9, 2, 0, 11, 0, -35.0f } };
        for (const auto& r : routes)
            tembra::ui::editModulationRoute(processor->getParameterState(), r.route, "Seed route",
                                            [&r](tembra::ui::ModulationRouteEdit& edit, const juce::String& prefix) {
                                                tembra::ui::writeRouteSource(edit, prefix, r.source, false);
                                                tembra::ui::writeRouteSource(edit, prefix, r.via, true);
                                                edit.set(prefix + "Destination", static_cast<float>(r.destination));
                                                edit.set(prefix + "FxTarget", static_cast<float>(r.fx));
                                                edit.set(prefix + "Amount", r.amount);
                                                edit.set(prefix + "Enabled", 1.0f);
                                            });
        processor->setMacroRouteRange(5, 0.0f, 0.0f, true);
        // Has to follow the loop, which sets Enabled to 1 for its routes; placed earlier, route 9
        // would end up switched on again.
        processor->setParameterActualValueOnMessageThread("mod10Enabled", 0.0f);
        processor->setParameterActualValueOnMessageThread("mod10SmoothingMs", 12.0f);
    }

    // Members are built before the constructor body runs, so the typeface is already pinned when
    // open() is called.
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
    seedMatrixRoutes();
    mod.matrixViewChoice.setSelectedId(2, juce::sendNotificationSync); // ASSIGNED
    editor->selectModulationView(2);
    expectPage(Tab::modulation, "page_modulation_matrix");
    // Flipped silently: the new layout comes from the page switch and resized() inside
    // expectPage().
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
    // A plain flag with no notification, hence the second showFxEditor() call for the same slot
    // and type.
    controls().fx.showDetail = true;
    showFxEditor(2, 14);
    expectPage(Tab::fx, "page_fx_space_detail");
    // Reset before the next slot is shown, so that its form is not pictured with the detail flag
    // on.
    controls().fx.showDetail = false;
    showFxEditor(3, 19);
    expectPage(Tab::fx, "page_fx_fuzz_choices");
    showFxEditor(4, 26);
    expectPage(Tab::fx, "page_fx_sixteen_knobs");
}

TEST_F(PagePicture, PerformanceAndArpSeqPages)
{
    ASSERT_TRUE(fonts.loaded());
    // No routes are cleared here, unlike in the PerformancePages fixture, so the macros keep the
    // assignments they have when the editor opens.
    expectPage(Tab::performance, "page_performance");
    expectPage(Tab::arpSeq, "page_arp_seq");
}
