// Macro assignments through the real processor and editor: a rate-contour
// route in the list, MIN above MAX as an inverted range with its amount, the
// S-Curve on a flat curve, a confirmed clear as one undo step reported in
// both status places, and a picture of the macro section editing an
// inverted assignment.
#include "tests/ui/editor/EditorTestKit.h"

#include "ui/modulation/ModulationRouteEncoding.h"

using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;
namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::routeSource::lfo1;
using tembra::test::editor::routeSource::macro1;
using tembra::test::editor::routeSource::macro2;

namespace
{
// The destination number that the assignment list and the info line show as "Filter1 Cutoff".
constexpr int filterCutoff = 3;

class MacroAssignments : public EditorFixture
{
protected:
    // Every route is cleared so that a test sees only the assignments it makes itself. The undo
    // history is emptied last, which also drops any steps left by this setup.
    MacroAssignments()
    {
        open();
        for (int route = 0; route < tembra::ui::modulationRouteCount; ++route)
            editor->clearMatrixRoute(route);
        editor->showEditorPage(static_cast<int>(Tab::performance));
        editor->resized();
        processor->getUndoManager().clearUndoHistory();
    }

    tembra::ui::pages::PerformancePage& page() { return editor->getTabPageControls().performance; }
    // This is the value in the parameter's own range, such as -60 for an amount, and not the 0 to
    // 1 form. The id must exist, because the result is dereferenced at once.
    float raw(const juce::String& id) { return processor->getParameterState().getRawParameterValue(id)->load(); }

    // Route numbers start at 0 while the parameter ids start at 1, so route 0 is written to the
    // mod1 fields. A via or rateTarget of 0 means none.
    void route(int r, int source, int via, int destination, float rateTarget = 0.0f)
    {
        // All fields are written inside one edit. The last argument of writeRouteSource tells the
        // via (true) from the main source (false).
        tembra::ui::editModulationRoute(processor->getParameterState(), r, "Test route",
                                        [&](tembra::ui::ModulationRouteEdit& edit, const juce::String& p) {
                                            tembra::ui::writeRouteSource(edit, p, source, false);
                                            tembra::ui::writeRouteSource(edit, p, via, true);
                                            edit.set(p + "Destination", static_cast<float>(destination));
                                            edit.set(p + "RateTargetV6", rateTarget);
                                            edit.set(p + "Amount", 50.0f);
                                            edit.set(p + "Enabled", 1.0f);
                                        });
    }

    void selectMacro(int macro)
    {
        // Item ids start at 1 because a JUCE combo box uses 0 for "nothing selected", so macro 0
        // is item 1.
        page().macroChoice.setSelectedId(macro + 1, juce::sendNotificationSync);
        editor->refreshMacro20Ui(true); // the page's refresh, also when the macro was already selected
    }
    juce::String info() { return page().info.getText(); }
};
} // namespace

TEST_F(MacroAssignments, ARateContourRouteIsListedARouteWithoutTargetIsNot)
{
    // Route 2 has destination 0 but rate target 3, which is enough to be listed. Route 4 has
    // neither and is left out. Route 5 uses the macro only as its via and gets the [VIA] mark.
    route(2, macro2, 0, 0, 3.0f);
    route(4, macro2, 0, 0);
    route(5, lfo1, macro2, filterCutoff);
    selectMacro(1);
    // This stops the test if the count is wrong, since the next lines index the list.
    ASSERT_EQ(page().routeItems.size(), 2u);
    EXPECT_EQ(page().routeItems[0].second, "MOD 3  /  LFO 3 Rate Contour");
    EXPECT_EQ(page().routeItems[1].second, "MOD 6  /  Filter1 Cutoff  [VIA]");
    EXPECT_EQ(page().routeChoice.getNumItems(), 2);
}

TEST_F(MacroAssignments, MinAboveMaxStoresAnInvertedRangeAndItsAmount)
{
    route(0, macro1, 0, filterCutoff);
    selectMacro(0);
    // The sliders work in percent and the stored range in fractions, so 80 becomes 0.8. The amount
    // is maximum minus minimum in percent: 20 - 80 = -60, and its negative sign matches the
    // INVERTED mark in the info line.
    page().minSlider.setValue(80.0, juce::sendNotificationSync);
    page().maxSlider.setValue(20.0, juce::sendNotificationSync);
    const auto range = processor->getMacroRouteRange(0);
    EXPECT_TRUE(range.enabled);
    EXPECT_NEAR(range.minimum, 0.8f, 1e-6f);
    EXPECT_NEAR(range.maximum, 0.2f, 1e-6f);
    EXPECT_NEAR(raw("mod1Amount"), -60.0f, 1e-3f);
    editor->refreshMacro20Ui(false);
    EXPECT_EQ(info(), "EDITING MOD 1 -> Filter1 Cutoff  |  MIN 80.00%  MAX 20.00%  Linear  INVERTED  |  1 ASSIGNMENT");
}

TEST_F(MacroAssignments, SCurveOnAFlatCurveWritesModeOneAndFifty)
{
    route(0, macro1, 0, filterCutoff);
    selectMacro(0);
    // The test depends on a curve of 0 at the start, as the 50 expected below then has to come
    // from choosing S-Curve.
    ASSERT_FLOAT_EQ(raw("mod1Curve"), 0.0f);
    page().curveTypeChoice.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(raw("mod1CurveMode"), 1.0f);
    EXPECT_FLOAT_EQ(raw("mod1Curve"), 50.0f);
    EXPECT_TRUE(page().curveSlider.isEnabled());
    editor->refreshMacro20Ui(false);
    EXPECT_TRUE(info().contains("  S-Curve  |")) << info();
}

TEST_F(MacroAssignments, AConfirmedClearIsOneUndoStepReportedInBothPlaces)
{
    route(0, macro1, 0, filterCutoff);
    route(1, macro1, 0, 5);
    route(2, lfo1, macro1, 9);
    // The second route also gets a macro range, so the test can see that the clear removes it and
    // that the undo brings it back.
    processor->setMacroRouteRange(1, 0.2f, 0.6f, true);
    selectMacro(0);
    // Building the routes may have left undo steps. Emptying the history here lets the last check
    // prove that the clear added exactly one.
    processor->getUndoManager().clearUndoHistory();

    // The first click only asks for confirmation and the second one carries the clear out.
    click("macro.edit.clear");
    click("macro.edit.clear");
    const auto& state = processor->getParameterState();
    EXPECT_EQ(tembra::ui::readRouteSource(state, "mod1", false), 0);
    EXPECT_EQ(tembra::ui::readRouteSource(state, "mod2", false), 0);
    EXPECT_EQ(tembra::ui::readRouteSource(state, "mod3", true), 0);
    // The third route used the macro only as its via, so it loses the via and keeps LFO 1 as its
    // source.
    EXPECT_EQ(tembra::ui::readRouteSource(state, "mod3", false), lfo1);
    EXPECT_FALSE(processor->getMacroRouteRange(1).enabled);
    EXPECT_EQ(editor->getHeaderStatusMessage(), "CLEARED 3 MACRO ROUTES");
    EXPECT_FALSE(editor->isHeaderStatusError());
    EXPECT_EQ(editor->getMatrixViewState().status.text, "CLEARED 3 MACRO ROUTES");

    auto& undo = processor->getUndoManager();
    EXPECT_EQ(undo.getUndoDescription(), "Clear macro assignments");
    undo.undo();
    EXPECT_EQ(tembra::ui::readRouteSource(state, "mod1", false), macro1);
    EXPECT_EQ(tembra::ui::readRouteSource(state, "mod2", false), macro1);
    EXPECT_EQ(tembra::ui::readRouteSource(state, "mod3", true), macro1);
    EXPECT_FLOAT_EQ(raw("mod1Enabled"), 1.0f);
    EXPECT_TRUE(processor->getMacroRouteRange(1).enabled) << "the macro range came back in the same step";
    EXPECT_FALSE(undo.canUndo()) << "one step for the whole clear";
}

TEST_F(MacroAssignments, MacroSectionEditingAnInvertedAssignmentPicture)
{
    // The macro drives one route as its source and the other as its via, and the first route's
    // range runs backwards from 0.8 to 0.2.
    route(0, macro1, 0, filterCutoff);
    route(1, lfo1, macro1, 5);
    processor->setMacroRouteRange(0, 0.8f, 0.2f, true);
    // Assignment editing is switched on and the visibility refreshed before the macro is selected.
    // The final resized() lays the section out in that state before the picture is taken.
    page().editAssignments.setToggleState(true, juce::sendNotificationSync);
    editor->refreshMacroConfigurationVisibility();
    selectMacro(0);
    editor->resized();
    lf::expectMatchesGolden(picture().getClippedImage({ 1000, 160, 600, 760 }), "macro_section_inverted");
}
