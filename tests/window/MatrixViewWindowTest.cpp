// The MOD MATRIX view in a real window on Xvfb: with a row's destination
// list open the periodic refresh leaves the rows alone, and follows the
// routes once it closes. Screenshots of both moments are saved for a reviewer.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/modulation/ModulationRouteEncoding.h"

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;
using tembra::test::window::saveScreen;
using tembra::test::window::ShownInHostWindow;
using Tab = Tembra3AudioProcessorEditor::Tab;

namespace
{
class MatrixViewWindow : public EditorFixture
{
protected:
    void connect(int route, int source, int destination, float amount)
    {
        tembra::ui::editModulationRoute(processor->getParameterState(), route, "Test route",
                                        [&](tembra::ui::ModulationRouteEdit& edit, const juce::String& prefix) {
                                            tembra::ui::writeRouteSource(edit, prefix, source, false);
                                            edit.set(prefix + "Destination", static_cast<float>(destination));
                                            edit.set(prefix + "Amount", amount);
                                            edit.set(prefix + "Enabled", 1.0f);
                                        });
    }
};
} // namespace

TEST_F(MatrixViewWindow, AnOpenDestinationListHoldsTheRowsUntilItCloses)
{
    auto& e = open();
    for (int r = 0; r < 64; ++r)
        e.clearMatrixRoute(r);
    connect(0, 1, 3, 50.0f);  // LFO 1 -> Filter1 Cutoff
    connect(1, 22, 31, 40.0f); // Pitch Bend -> All OSC Pitch
    connect(2, 8, 3, 30.0f);  // Macro 1 -> Filter1 Cutoff
    {
        const ShownInHostWindow shown(e);
        ASSERT_TRUE(e.isShowing());
        e.showEditorPage(static_cast<int>(Tab::modulation));
        auto& mod = e.getTabPageControls().modulation;
        mod.matrixViewChoice.setSelectedId(2, juce::sendNotificationSync); // ASSIGNED
        e.selectModulationView(2);
        runLoopUntil([&] { return mod.rows[0].destination.isShowing(); });
        ASSERT_TRUE(mod.rows[0].destination.isShowing());
        EXPECT_EQ(e.matrixRouteIndexForRow(3), -1);

        mod.rows[0].destination.showPopup();
        runLoopUntil([&] { return mod.rows[0].destination.isPopupActive(); });
        ASSERT_TRUE(mod.rows[0].destination.isPopupActive());
        EXPECT_TRUE(e.matrixInteractionInProgress());

        // Checked at once: an idle message loop under Xvfb may dismiss the list.
        const int refreshes = e.getMatrixViewState().bankRefreshes;
        connect(5, 5, 3, 20.0f); // a new route while the list is open
        clock.advance(500.0);
        e.timerCallback();
        ASSERT_TRUE(mod.rows[0].destination.isPopupActive());
        EXPECT_EQ(e.getMatrixViewState().bankRefreshes, refreshes);
        EXPECT_EQ(e.matrixRouteIndexForRow(3), -1);
        saveScreen("window_matrix_destination_popup.png");

        mod.rows[0].destination.hidePopup();
        runLoopUntil([&] { return !mod.rows[0].destination.isPopupActive(); });
        clock.advance(500.0);
        e.timerCallback();
        EXPECT_EQ(e.matrixRouteIndexForRow(3), 5);
        runLoopUntil([] { return false; });
        saveScreen("window_matrix_rows.png");
    }
    close();
}
