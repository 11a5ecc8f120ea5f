// FILTER ROUTING and its pop-overs through the real processor and editor:
// the filters 3 + 4 input greying every source box, routes shown as the
// parameters hold them on every show and in the slow pass, Escape, the
// layout, FX BUS ROUTING and SOURCE FILTER BALANCE owned by the inspector
// host (fresh on every open, sharing OSC D's balance, NOISE and SUB on their
// graph nodes, opened and closed many times), and pictures of all three.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/ui/editor/FindOfType.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Tembra3Dial.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/routing/FilterRoutingDialog.h"
#include "ui/routing/Tembra3FilterRoutingPanel.h"
#include "ui/routing/Tembra3FxBusRoutingPanel.h"
#include "ui/routing/Tembra3SourceBalancePanel.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
namespace lf = tembra::test::lookandfeel;

namespace
{
// The order matters because tests index into this array: 0 is OSC 1, 2 is OSC 3, 4 is SUB and 5 is
// NOISE. A new box belongs at the end, or those indices must move with it.
constexpr std::array<const char*, 6> sourceBoxes { "filter.routing.osc1FilterRoute", "filter.routing.osc2FilterRoute",
                                                   "filter.routing.osc3FilterRoute", "filter.routing.osc4FilterRoute",
                                                   "filter.routing.subFilterRoute", "filter.routing.noiseFilterRoute" };
// Combo box item ids, not parameter values. These are the choices that need filters 3 and 4 as a
// source destination; 3 is Filter 3 alone and 7 is both together.
constexpr std::array<int, 3> filter34Items { 3, 4, 7 };

// Tests act on the real controls, found by component ID, and compare them with the processor's
// parameters in both directions. The routing panel is looked up below the editor, while the two
// pop-overs are looked up in the inspector host. They open as a chain: the routing panel has the
// button for the FX buses, and that panel has the one for the source balance.
class RoutingPanels : public EditorFixture
{
protected:
    // The editor is already open when a test body starts, so parameters set there reach a live
    // editor.
    RoutingPanels()
    {
        open();
        editor->resized();
    }
    ~RoutingPanels() override
    {
        // A test may have closed the editor itself, hence the null check. This destructor runs
        // before the base fixture's, so pop-overs still open go while the editor exists.
        if (editor != nullptr)
            editor->getInspectorHost().closeInspectors();
    }

    // Gives the value in the parameter's own range, such as 25 or -60, not normalised to 0..1. The
    // ID has to exist, since the pointer is read directly.
    float raw(const juce::String& id) { return processor->getParameterState().getRawParameterValue(id)->load(); }
    void set(const juce::String& id, float value) { processor->setParameterActualValueOnMessageThread(id, value); }

    // Needs showRouting() to have run in the test. The check is an EXPECT because gtest's ASSERT
    // macros only work in functions returning void.
    Tembra3FilterRoutingPanel& routing()
    {
        auto* panel = tembra::ui::routing::findFilterRoutingDialog(*editor);
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    // Shown the way HOME's routing button asks for it.
    Tembra3FilterRoutingPanel& showRouting()
    {
        editor->getDashboard().onNavigate(3);
        return routing();
    }
    // Looks the box up again on every call, and works on a hidden panel too; the Escape test reads
    // a box after the panel has gone from view.
    juce::ComboBox& box(const juce::String& id)
    {
        auto* combo = dynamic_cast<juce::ComboBox*>(findById(routing(), id));
        EXPECT_NE(combo, nullptr) << id;
        return *combo;
    }

    // Returns a pointer rather than a reference so that the calling test can stop on null with its
    // own ASSERT.
    template <typename Panel>
    Panel* inHost()
    {
        return tembra::test::editor::findOfType<Panel>(editor->getInspectorHost());
    }
    // A failed ASSERT here leaves only this helper, not the calling test, which is why callers
    // check the panel they expected to open.
    static void clickIn(juce::Component& root, const juce::String& id)
    {
        auto* button = dynamic_cast<juce::Button*>(findById(root, id));
        ASSERT_NE(button, nullptr) << id;
        button->triggerClick();
        // triggerClick() only posts the click. Without this short run of the message loop the
        // button's action would not have happened by the time the caller looks for its result.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    Tembra3FxBusRoutingPanel* openFxBuses()
    {
        // Going through showRouting() makes this work whether the routing panel is hidden, showing
        // or not yet created.
        clickIn(showRouting(), "filter.routing.fxBuses");
        return inHost<Tembra3FxBusRoutingPanel>();
    }
    // Leaves the bus panel open, so both pop-overs are in the host afterwards.
    Tembra3SourceBalancePanel* openBalance(Tembra3FxBusRoutingPanel& buses)
    {
        clickIn(buses, "fx.busRouting.sourceBalance");
        return inHost<Tembra3SourceBalancePanel>();
    }
    static Tembra3Dial& dial(juce::Component& panel, const juce::String& id)
    {
        auto* d = dynamic_cast<Tembra3Dial*>(findById(panel, id));
        EXPECT_NE(d, nullptr) << id;
        return *d;
    }
};

// OSC 3 carries two stored routes here: value 1 for filters 1 + 2, shown as item 2, and value 1
// for the source filter, shown as item 3. The input setting decides which one the box displays, so
// the box should go 3, 2, 3 as the input changes and changes back.
TEST_F(RoutingPanels, TheMainSumGreysFilters3And4InEverySourceBoxAndShowsTheOneTwoRoute)
{
    set("filter34Input", 0.0f);
    set("osc3FilterRoute", 1.0f); // filter 2
    set("osc3SourceFilter", 1.0f); // and filter 3 while source routes apply
    auto& panel = showRouting();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(box(sourceBoxes[2]).getSelectedId(), 3) << "Filter 3";
    for (const auto* id : sourceBoxes)
        for (const int item : filter34Items)
            EXPECT_TRUE(box(id).isItemEnabled(item)) << id << " item " << item;

    auto& input = box("filter.routing.input34");
    // The synchronous notification runs the change handler before the call returns, so the
    // parameter and the other boxes can be checked on the next lines. Item ids start at 1, so item
    // 2 writes 1.0.
    input.setSelectedId(2, juce::sendNotificationSync); // "Main sum after Filters 1 + 2"
    EXPECT_EQ(raw("filter34Input"), 1.0f);
    for (const auto* id : sourceBoxes)
        for (const int item : filter34Items)
            EXPECT_FALSE(box(id).isItemEnabled(item)) << id << " item " << item;
    EXPECT_EQ(box(sourceBoxes[2]).getSelectedId(), 2) << "its route on filters 1 + 2";
    EXPECT_EQ(box(sourceBoxes[2]).getText(), "Filter 2");
    EXPECT_FALSE(box("filter34SplitMode").isEnabled()) << "the 3 + 4 topology follows the input";

    input.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(raw("filter34Input"), 0.0f);
    for (const auto* id : sourceBoxes)
        for (const int item : filter34Items)
            EXPECT_TRUE(box(id).isItemEnabled(item)) << id << " item " << item;
    // Item 3 returns without being chosen again, so the main sum only covered up the filter 3
    // route and did not erase it.
    EXPECT_EQ(box(sourceBoxes[2]).getSelectedId(), 3);
}

// Two ways of catching up are tested apart: a change made while the panel is hidden must appear on
// the next show, and one made while it is visible must appear through the editor's timer.
TEST_F(RoutingPanels, ShowingAfterAHostChangeAndTheSlowPassDisplayTheNewRoute)
{
    set("filter34Input", 0.0f);
    set("osc1SourceFilter", 0.0f);
    set("osc1BothFilters34", 0.0f);
    set("osc1FilterRoute", 0.0f);
    auto& panel = showRouting();
    EXPECT_EQ(box(sourceBoxes[0]).getSelectedId(), 1);
    panel.setVisible(false);

    set("osc1FilterRoute", 3.0f); // the host moves OSC A to Direct while the panel is hidden
    showRouting();
    // Route value 3 is item 6, so item ids are not simply the value plus one for every route.
    EXPECT_EQ(box(sourceBoxes[0]).getSelectedId(), 6) << "Direct";

    set("noiseBothFilters34", 1.0f); // and NOISE to both 3 + 4 while it shows
    // The test clock is stepped and the timer callback called by hand, so no real waiting is
    // involved.
    clock.advance(500.0);
    editor->timerCallback();
    EXPECT_EQ(box(sourceBoxes[5]).getSelectedId(), 7) << "the slow pass refreshed the open panel";
}

TEST_F(RoutingPanels, ASourceChoiceWritesItsRouteAsOneUndoStep)
{
    set("filter34Input", 0.0f);
    showRouting();
    // Clears whatever the setup recorded, so the description read below can only belong to the box
    // change.
    processor->getUndoManager().clearUndoHistory();
    box(sourceBoxes[4]).setSelectedId(6, juce::sendNotificationSync); // SUB -> Direct
    EXPECT_EQ(raw("subFilterRoute"), 3.0f);
    EXPECT_EQ(processor->getUndoManager().getUndoDescription(), "Route source to filters");
}

TEST_F(RoutingPanels, EscapeHidesThePanelAndKeepsItsValues)
{
    set("voiceSnapshotStartV25", 1.0f);
    auto& panel = showRouting();
    EXPECT_FALSE(panel.keyPressed(juce::KeyPress('a'))) << "other keys are not consumed";
    EXPECT_TRUE(panel.isVisible());
    // The return value matters as well as the hiding: true tells JUCE the key was used, so it is
    // not offered to parent components.
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(raw("voiceSnapshotStartV25"), 1.0f);
    EXPECT_EQ(box("filter.routing.noteStart").getSelectedId(), 2);

    // Shown again so that the close button is tested from a visible panel, as a second way out
    // beside Escape.
    showRouting();
    clickIn(panel, "filter.routing.close");
    EXPECT_FALSE(panel.isVisible());
    // Closing hides the panel instead of deleting it. The same address comes back, which is also
    // why the reference taken at the first show is still usable here.
    EXPECT_EQ(tembra::ui::routing::findFilterRoutingDialog(*editor), &panel) << "the editor keeps it";
}

TEST_F(RoutingPanels, ControlsSitWhereTheLayoutPutsThem)
{
    auto& panel = showRouting();
    // The positions below assume this width, so a different one stops the test before a run of
    // misleading failures.
    ASSERT_EQ(panel.getWidth(), 520);
    struct Case
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };
    // Two columns of 230 pixels start at x 24 and 266, leaving a 12 pixel gap and ending at 496,
    // which is 24 short of the panel's 520. Source rows are 68 apart: 350, 418, 486. Wider
    // controls end on the same right edge, for example 164 + 332 = 496.
    const Case cases[] = {
        { "filter.routing.close", { 422, 17, 78, 25 } },
        { "filter.routing.fxBuses", { 334, 17, 80, 25 } },
        { "filter.routing.noteStart", { 164, 50, 332, 22 } },
        { "filter.routing.input34", { 164, 83, 332, 22 } },
        { "filter.routing.filterRouting", { 24, 136, 230, 28 } },
        { "filter34StrictSerial", { 266, 266, 230, 28 } },
        { "filter.routing.osc1FilterRoute", { 24, 350, 230, 28 } },
        { "filter.routing.osc2FilterRoute", { 266, 350, 230, 28 } },
        { "filter.routing.osc3FilterRoute", { 24, 418, 230, 28 } },
        { "filter.routing.noiseFilterRoute", { 266, 486, 230, 28 } },
        { "filter.routing.seriesBlend", { 186, 520, 310, 26 } },
    };
    for (const auto& c : cases)
    {
        auto* control = findById(panel, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(control->getBounds(), c.bounds) << c.id;
    }
}

TEST_F(RoutingPanels, FxBusesAndSourceBalanceOpenFreshPanelsInTheInspectorHost)
{
    set("audioGraphPostSendV37", 25.0f);
    auto* buses = openFxBuses();
    ASSERT_NE(buses, nullptr);
    EXPECT_EQ(buses->getComponentID(), "fx.busRouting");
    EXPECT_EQ(buses->getWidth(), 620);
    EXPECT_EQ(buses->getHeight(), 714);
    // The host wraps each panel in a call-out box; the repeated opening test relies on this parent
    // to dismiss it.
    EXPECT_NE(buses->findParentComponentOfClass<juce::CallOutBox>(), nullptr);
    EXPECT_NEAR(dial(*buses, "fx.busRouting.postSend").knob.getValue(), 25.0, 1.0e-3);

    auto* balance = openBalance(*buses);
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance->getWidth(), 780);
    EXPECT_EQ(balance->getHeight(), 230);
    EXPECT_EQ(editor->getInspectorHost().openCount(), 2u);

    // OSC D's balance is D FILTER BALANCE.
    dial(*balance, "fx.sourceBalance.control3").knob.setValue(-60.0, juce::sendNotificationSync);
    EXPECT_NEAR(raw("audioGraphDBalanceV59"), -60.0f, 1.0e-3f);
    // The bus panel's own dial follows at once, with no message loop run in between, because both
    // dials stand for one parameter.
    EXPECT_NEAR(dial(*buses, "fx.busRouting.dControl0").knob.getValue(), -60.0, 1.0e-3);

    struct Case
    {
        const char* dial;
        const char* parameter;
        double value;
    };
    // OSC D at control 3 has no node parameter in this row, so the numbers shift after it: control
    // 4 goes to node 3 and control 5 to node 4.
    const Case cases[] = { { "fx.sourceBalance.control0", "audioGraphNode0Balance", 10.0 },
                           { "fx.sourceBalance.control4", "audioGraphNode3Balance", 40.0 }, // NOISE
                           { "fx.sourceBalance.control5", "audioGraphNode4Balance", -30.0 } }; // SUB
    for (const auto& c : cases)
    {
        dial(*balance, c.dial).knob.setValue(c.value, juce::sendNotificationSync);
        EXPECT_NEAR(raw(c.parameter), c.value, 1.0e-3) << c.dial;
    }
    EXPECT_EQ(dial(*balance, "fx.sourceBalance.control4").getCaption(), "NOISE");
    EXPECT_EQ(dial(*balance, "fx.sourceBalance.control5").getCaption(), "SUB");

    auto* enabled = dynamic_cast<juce::Button*>(findById(*buses, "fx.busRouting.enabled"));
    ASSERT_NE(enabled, nullptr);
    set("audioGraphEnabled", 0.0f);
    // The parameter was put to 0 just before, so the 1 read next can only have come from this
    // button.
    enabled->setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(raw("audioGraphEnabled"), 1.0f);
    auto* cascade = dynamic_cast<juce::ComboBox*>(findById(*buses, "fx.busRouting.cascade"));
    ASSERT_NE(cascade, nullptr);
    cascade->setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(raw("audioGraphCascadeV231"), 1.0f);

    // The panel pointers taken above must not be used after this. The send then changes while no
    // bus panel is open, so the next one has to read 70 when it is built.
    editor->getInspectorHost().closeInspectors();
    set("audioGraphPostSendV37", 70.0f);
    auto* again = openFxBuses();
    ASSERT_NE(again, nullptr);
    EXPECT_NEAR(dial(*again, "fx.busRouting.postSend").knob.getValue(), 70.0, 1.0e-3) << "a fresh panel shows the value";
    auto* combo = dynamic_cast<juce::ComboBox*>(findById(*again, "fx.busRouting.cascade"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->getSelectedId(), 2);
}

// Twelve rounds with round % 6 move each of the six balance dials twice, with values from 0 to 55.
// Rounds 0, 3, 6 and 9 dismiss the boxes first, so closeInspectors() is also tried after the
// pop-overs were dismissed.
TEST_F(RoutingPanels, RepeatedOpeningAndClosingReleasesAttachmentsBeforeControls)
{
    // Run under the sanitizer build, this is the use-after-free check: every
    // close deletes the panels while their attachments still listen.
    for (int round = 0; round < 12; ++round)
    {
        auto* buses = openFxBuses();
        ASSERT_NE(buses, nullptr);
        auto* balance = openBalance(*buses);
        ASSERT_NE(balance, nullptr);
        dial(*balance, "fx.sourceBalance.control" + juce::String(round % 6)).knob.setValue(round * 5.0,
                                                                                         juce::sendNotificationSync);
        if (round % 3 == 0)
        {
            // Dismissed the way a click outside does, deleted on the message loop.
            balance->findParentComponentOfClass<juce::CallOutBox>()->dismiss();
            // The balance box goes first because it was opened from this one. Dismissal finishes
            // on the message loop, so the loop must run before the open count is checked.
            buses->findParentComponentOfClass<juce::CallOutBox>()->dismiss();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
        editor->getInspectorHost().closeInspectors();
        EXPECT_EQ(editor->getInspectorHost().openCount(), 0u);
        set("audioGraphDBalanceV59", static_cast<float>(round)); // nothing left listening may be reached
    }
    openBalance(*openFxBuses());
    // The processor outlives the editor, so the parameter change that follows shows whether
    // anything from the closed panels is still attached to it.
    close(); // the editor goes with both pop-overs open
    set("audioGraphDBalanceV59", 3.0f);
    // There is no value to compare at this point; getting here without a crash is the result.
    SUCCEED();
}

// --- pictures -------------------------------------------------------------------

class RoutingPanelPictures : public RoutingPanels
{
protected:
    // As a member it covers the whole test body. It is built after the base constructor has opened
    // the editor and released before the base destructor closes the pop-overs.
    lf::PinnedFontScope fonts;
    juce::Colour background()
    {
        // Casting to a reference throws if the editor uses another look and feel, so a picture is
        // never painted on a wrong background colour.
        return dynamic_cast<Tembra3LookAndFeel&>(editor->getLookAndFeel()).getPalette().background;
    }
};

// Parameters are set before each panel opens, so every picture shows mixed states instead of
// defaults. With the 3 + 4 input at 1, the first one includes the greyed source choices.
TEST_F(RoutingPanelPictures, FilterRoutingFxBusesAndSourceBalance)
{
    ASSERT_TRUE(fonts.loaded());
    set("filter34Input", 1.0f);
    set("osc2FilterRoute", 2.0f);
    set("subFilterRoute", 3.0f);
    set("audioGraphSeriesToParallelV24", 35.0f);
    auto& panel = showRouting();
    lf::expectMatchesGolden(lf::paintOver(panel, background()), "panel_filter_routing", 60);

    set("audioGraphEnabled", 1.0f);
    set("audioGraphDEnabledV59", 1.0f);
    set("audioGraphVoiceSendV37", 40.0f);
    set("audioGraphDBalanceV59", -25.0f);
    auto* buses = openFxBuses();
    ASSERT_NE(buses, nullptr);
    lf::expectMatchesGolden(lf::paintOver(*buses, background()), "panel_fx_bus_routing", 60);

    set("audioGraphNode3Balance", 50.0f);
    auto* balance = openBalance(*buses);
    ASSERT_NE(balance, nullptr);
    lf::expectMatchesGolden(lf::paintOver(*balance, background()), "panel_source_balance", 60);
}
} // namespace
