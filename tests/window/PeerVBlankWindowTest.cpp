// A window's v-blank timer rests while the window has nothing to paint and
// no v-blank listener: a repaint asked for after a rest still reaches the
// screen, and a listener attached during a rest still gets its callbacks.
#include "tests/window/WindowTestKit.h"
#include "tools/editor-screenshots/ScreenGrab.h"

#include <gtest/gtest.h>

using tembra::test::window::runLoopTurns;
using tembra::test::window::runLoopUntil;
using tembra::test::window::ShownInHostWindow;

namespace
{
class Swatch : public juce::Component
{
public:
    Swatch() { setSize(200, 120); }
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(colour);
    }
    juce::Colour colour { juce::Colours::black };
    int paints = 0;
};

// The swatch's centre as the screen shows it.
juce::Colour onScreen(const Swatch& swatch)
{
    const auto screen = tembra::screengrab::captureScreen();
    const auto centre = swatch.getScreenBounds().getCentre();
    return screen.isValid() && screen.getBounds().contains(centre) ? screen.getPixelAt(centre.x, centre.y)
                                                                   : juce::Colour();
}
} // namespace

TEST(PeerVBlankWindow, ARepaintAfterTheWindowRestedReachesTheScreen)
{
    Swatch swatch;
    ShownInHostWindow shown(swatch);
    ASSERT_TRUE(swatch.isShowing());
    runLoopUntil([&] { return swatch.paints > 0; });
    for (const auto colour : { juce::Colours::red, juce::Colours::lime, juce::Colours::blue })
    {
        runLoopTurns(15); // several rests' worth of refreshes with nothing to paint
        const int before = swatch.paints;
        swatch.colour = colour;
        swatch.repaint();
        runLoopUntil([&] { return swatch.paints > before && onScreen(swatch) == colour; });
        EXPECT_GT(swatch.paints, before);
        EXPECT_EQ(onScreen(swatch), colour) << colour.toDisplayString(false);
    }
}

TEST(PeerVBlankWindow, AListenerAttachedDuringARestGetsCallbacksUntilItGoes)
{
    Swatch swatch;
    ShownInHostWindow shown(swatch);
    ASSERT_TRUE(swatch.isShowing());
    runLoopTurns(15);
    int callbacks = 0;
    {
        juce::VBlankAttachment attachment(&swatch, [&] { ++callbacks; });
        runLoopUntil([&] { return callbacks >= 10; });
        EXPECT_GE(callbacks, 10) << "a listener attached with nothing to paint is called at every refresh";

        // A listener that repaints at every callback keeps its window painting.
        const int paintsBefore = swatch.paints;
        juce::VBlankAttachment painter(&swatch, [&] { swatch.repaint(); });
        runLoopUntil([&] { return swatch.paints >= paintsBefore + 5; });
        EXPECT_GE(swatch.paints, paintsBefore + 5);
    }
    const int after = callbacks;
    runLoopTurns(5);
    EXPECT_EQ(callbacks, after) << "a detached listener is not called";
}
