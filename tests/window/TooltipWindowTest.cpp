// Tooltips in a real window: the X pointer itself is moved (XWarpPointer), and
// the framework is told of the move as the window's event would tell it, or,
// for the faults seen, not at all: an event can sit unread in the client's
// queue (a leave of the window is the last event the window gets). A tip
// shows beside the control under the resting mouse, goes when the mouse leaves
// the control or the window, and follows the mouse to the next control.
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/window/SaveScreen.h"
#include "tests/window/WindowTestKit.h"
#include "ui/foundation/Tembra3LookAndFeel.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>

using tembra::test::editor::EditorFixture;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;

namespace
{
// The look-and-feel the editor uses, which also tells which text it last drew as a tip.
struct TipRecorder : Tembra3LookAndFeel
{
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override
    {
        drawn = text;
        Tembra3LookAndFeel::drawTooltip(g, text, width, height);
    }
    juce::String drawn;
};

class ServerPointer
{
public:
    ServerPointer() : display(XOpenDisplay(nullptr)) {}
    ~ServerPointer()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    bool isOpen() const noexcept { return display != nullptr; }
    void moveTo(juce::Point<int> screen)
    {
        XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, screen.x, screen.y);
        XSync(display, 0);
    }

private:
    Display* display;
};

void turn(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}
} // namespace

class EditorTooltips : public EditorFixture
{
protected:
    void SetUp() override
    {
        open();
        for (auto* child : editor->getChildren())
            if (auto* window = dynamic_cast<juce::TooltipWindow*>(child))
                tip = window;
        ASSERT_NE(tip, nullptr);
        tip->setLookAndFeel(&recorder);
        ASSERT_TRUE(pointer.isOpen());
        shown = std::make_unique<ShownInHostWindow>(*editor);
        ASSERT_TRUE(editor->isShowing());
        // In the window the editor fits itself to the screen again within a
        // second: controls are placed for good once its size holds.
        auto size = editor->getScreenBounds();
        for (int i = 0; i < 10; ++i)
        {
            turn(700);
            if (editor->getScreenBounds() == size)
                break;
            size = editor->getScreenBounds();
        }
    }
    void TearDown() override
    {
        shown.reset();
        if (tip != nullptr)
            tip->setLookAndFeel(nullptr);
        EditorFixture::TearDown();
    }

    // Moves the X pointer; `eventArrives` false leaves the framework unaware
    // of the move, as when the window's event stays queued (the message
    // thread made an X round trip before it read the event).
    void moveTo(juce::Point<int> screen, bool eventArrives)
    {
        pointer.moveTo(screen);
        if (!eventArrives)
        {
            // A round trip on the framework's own connection reads the event
            // into the client's queue, where the framework does not look
            // until the next event arrives on the connection.
            (void) juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
            return;
        }
        auto* peer = shown->window.getPeer();
        ASSERT_NE(peer, nullptr);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal(screen.toFloat()),
                               juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }
    // The text the tooltip window shows now (empty when hidden).
    juce::String shownTip()
    {
        if (!tip->isVisible())
            return {};
        recorder.drawn.clear();
        (void) tip->createComponentSnapshot(tip->getLocalBounds());
        return recorder.drawn;
    }
    juce::Component& control(const char* id)
    {
        auto* c = find(id);
        EXPECT_NE(c, nullptr) << id;
        return c != nullptr ? *c : *editor;
    }
    juce::String tooltipOf(const char* id)
    {
        auto* client = dynamic_cast<juce::TooltipClient*>(&control(id));
        return client != nullptr ? client->getTooltip() : juce::String();
    }
    // Rests the mouse on a control until a tip shows (at most 5 s).
    juce::String restOn(const char* id)
    {
        moveTo(control(id).getScreenBounds().getCentre(), true);
        return waitForTip();
    }
    juce::String waitForTip()
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (shownTip().isEmpty() && juce::Time::getMillisecondCounter() < end)
            turn(20);
        return shownTip();
    }
    // The tip lies next to the control: within 60 pixels of its screen bounds.
    bool tipBeside(const char* id)
    {
        return tip->getScreenBounds().intersects(control(id).getScreenBounds().expanded(60));
    }

    TipRecorder recorder;
    juce::TooltipWindow* tip = nullptr;
    ServerPointer pointer;
    std::unique_ptr<ShownInHostWindow> shown;
};

TEST_F(EditorTooltips, ATipGoesWhenTheMouseLeavesTheWindowAndDoesNotComeBack)
{
    ASSERT_EQ(restOn("nav.detail.0"), "Open HOME editor");
    EXPECT_TRUE(tipBeside("nav.detail.0"));

    // Just past the window's corner; the framework never hears of the leave.
    const auto window = shown->window.getScreenBounds();
    moveTo({ window.getRight() + 1, window.getBottom() + 1 }, false);
    turn(2500); // longer than a tip's rest
    EXPECT_EQ(shownTip(), "");
    tembra::test::window::saveScreen("tooltip_after_leaving_window.png");
}

TEST_F(EditorTooltips, ATipGoesWhenTheMouseLeavesItsControl)
{
    ASSERT_EQ(restOn("nav.detail.5"), "Open VECTOR editor");
    EXPECT_TRUE(tipBeside("nav.detail.5"));

    // Into the gap before the next navigation button, which has no tip.
    const auto vector = control("nav.detail.5").getScreenBounds();
    moveTo({ vector.getRight() + 2, vector.getCentreY() }, false);
    turn(2500);
    EXPECT_EQ(shownTip(), "");
}

TEST_F(EditorTooltips, TheTipFollowsTheMouseToTheNextControl)
{
    ASSERT_EQ(restOn("chrome.options"), tooltipOf("chrome.options"));
    EXPECT_TRUE(tipBeside("chrome.options"));

    moveTo(control("chrome.scale").getScreenBounds().getCentre(), false);
    turn(300); // the tooltip window looks at the mouse about every 120 ms
    const auto end = juce::Time::getMillisecondCounter() + 2500;
    while (juce::Time::getMillisecondCounter() < end)
    {
        turn(20);
        ASSERT_NE(shownTip(), tooltipOf("chrome.options")) << "the OPTIONS tip beside UI SCALE";
    }
    EXPECT_EQ(shownTip(), tooltipOf("chrome.scale"));
    EXPECT_TRUE(tipBeside("chrome.scale"));
}
