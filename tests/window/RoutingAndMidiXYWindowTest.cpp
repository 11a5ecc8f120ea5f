// FILTER ROUTING, its FX BUS ROUTING pop-over and the MIDI XY panel in a real
// window (Xvfb): the routing dialog opens from HOME and Escape through the
// window hides it; FX BUSES opens its pop-over over the editor; the MIDI XY
// panel opens from its tools entry, and a range slider held by the mouse keeps
// the user's value through the refresh until it is released. Screenshots are
// saved for review.
#include "plugin/state/Tembra3MidiXYSettings.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/routing/FilterRoutingDialog.h"
#include "ui/routing/Tembra3FilterRoutingPanel.h"
#include "ui/vector/Tembra3MidiXYPanel.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::findById;
using tembra::test::window::runLoopUntil;

namespace
{
// Keeps the window as a member so that cleanup also happens when a failed ASSERT leaves a test
// early. The tests open the editor in it, and pointer() plays the mouse through the window's peer.
class RoutingAndMidiXYWindow : public EditorFixture
{
protected:
    void TearDown() override
    {
        // The modifiers are global state: a test that fails between press and release would
        // otherwise leave the left button held for the tests after it.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        if (editor != nullptr)
            editor->getInspectorHost().closeInspectors();
        // The editor leaves the window before close(), and the MIDI XY settings file is deleted
        // last so that nothing stored in it reaches a later test.
        window.clearContentComponent();
        close();
        tembra::midixy::settingsFile().deleteRecursively();
    }

    // Sends one mouse event at the target's centre. buttonDown is the state, not a change of it:
    // false then true makes a press, true then false a release. The window must already be on the
    // desktop, or there is no peer. A failed ASSERT here returns from this helper only, not from
    // the test.
    void pointer(juce::Component& target, bool buttonDown)
    {
        auto* peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        // The centre goes from the target's coordinates to the screen and then to the peer's.
        // Without scaling, a 100 x 20 target at screen (300, 200) gives (350, 210), which in a
        // window at (40, 40) is (310, 170).
        const auto screen = target.localPointToGlobal(target.getLocalBounds().getCentre().toFloat());
        juce::ModifierKeys::currentModifiers = buttonDown ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)
                                                          : juce::ModifierKeys();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal(screen),
                               juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        // Handles what the event posted before the caller sends the next one.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }

    tembra::test::window::HostWindow window;
};
} // namespace

TEST_F(RoutingAndMidiXYWindow, FilterRoutingOpensFromHomeEscapeHidesItAndFxBusesOpensItsPopOver)
{
    auto& e = open();
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));
    e.getDashboard().onNavigate(3);
    auto* panel = tembra::ui::routing::findFilterRoutingDialog(e);
    ASSERT_NE(panel, nullptr);
    runLoopUntil([&] { return panel->isShowing(); });
    ASSERT_TRUE(panel->isShowing());
    // Position counts as well as size: the dialog spans x 1040 to 1560 and y 160 to 726 in its
    // parent.
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(1040, 160, 520, 566));
    runLoopUntil([] { return false; });
    tembra::test::window::saveScreen("filter_routing_window.png");

    auto* fxBuses = dynamic_cast<juce::Button*>(findById(*panel, "filter.routing.fxBuses"));
    ASSERT_NE(fxBuses, nullptr);
    fxBuses->triggerClick();
    juce::Component* buses = nullptr;
    // The click is handled inside the loop, so the pop-over is looked up again on each pass. One
    // that exists but never shows still leaves the pointer set, so the assert after the wait
    // proves existence only.
    runLoopUntil([&] {
        buses = findById(e.getInspectorHost(), "fx.busRouting");
        return buses != nullptr && buses->isShowing();
    });
    ASSERT_NE(buses, nullptr);
    EXPECT_EQ(buses->getWidth(), 620);
    EXPECT_EQ(buses->getHeight(), 714);
    runLoopUntil([] { return false; });
    tembra::test::window::saveScreen("fx_bus_routing_window.png");
    // The pop-over is closed first so that the Escape below is meant for the dialog alone.
    e.getInspectorHost().closeInspectors();
    runLoopUntil([] { return false; });

    panel->grabKeyboardFocus();
    // Passing true also accepts focus on a child of the dialog.
    runLoopUntil([&] { return panel->hasKeyboardFocus(true); });
    ASSERT_TRUE(panel->hasKeyboardFocus(true));
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    // The key press is handled within this call, so the visibility check needs no loop run in
    // between.
    EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel->isVisible()) << "Escape hides the dialog";
}

TEST_F(RoutingAndMidiXYWindow, MidiXYOpensAndAHeldRangeSliderIsNotFoughtByTheRefresh)
{
    auto& e = open();
    tembra::MidiXYController::Config config;
    config.enabled = true;
    config.x = { 1, 16, 0, 0.0f, 1.0f, false };
    config.y = { 1, 17, 0, 0.0f, 1.0f, false };
    processor->configureMidiXY(config, false);
    ASSERT_TRUE(tembra::test::window::showInWindow(window, e));
    e.showMidiXYPanel();
    auto* panel = e.getMidiXYPanel();
    ASSERT_NE(panel, nullptr);
    runLoopUntil([&] { return panel->isShowing(); });
    ASSERT_TRUE(panel->isShowing());
    runLoopUntil([] { return false; });
    tembra::test::window::saveScreen("midi_xy_window.png");

    auto* minimum = dynamic_cast<juce::Slider*>(findById(*panel, "midi.xy.x.minimum"));
    ASSERT_NE(minimum, nullptr);
    // Moves onto the slider with the button up first, so that the next call is a press on it.
    pointer(*minimum, false);
    pointer(*minimum, true);
    ASSERT_TRUE(minimum->isMouseButtonDown(true));
    // Read after the press, because pressing a slider can itself change its value.
    const double held = minimum->getValue();

    // Something else stores another range while the slider is held.
    config.x.minimum = 0.3f;
    processor->configureMidiXY(config, false);
    // A fixed time, since the expected result is no change and there is nothing to wait for. At 8
    // Hz a refresh comes every 125 ms, so two fit in 250 of the 300 ms.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300); // two 8 Hz refreshes
    EXPECT_DOUBLE_EQ(minimum->getValue(), held) << "the held slider keeps the user's value";

    pointer(*minimum, false);
    // The slider shows a hundred times the stored value: 0.3 becomes 30. The tolerance absorbs the
    // float rounding of 0.3f.
    runLoopUntil([&] { return std::abs(minimum->getValue() - 30.0) < 0.05; });
    EXPECT_NEAR(minimum->getValue(), 30.0, 0.05) << "released, the refresh shows the stored value";

    auto* close = dynamic_cast<juce::Button*>(findById(*panel, "midi.xy.close"));
    ASSERT_NE(close, nullptr);
    close->triggerClick();
    runLoopUntil([&] { return !panel->isVisible(); });
    EXPECT_FALSE(panel->isVisible());
}
