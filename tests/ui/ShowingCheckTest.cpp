// The showing check: how often it asks the window whether it is minimised
// (on X11 a round trip to the server each time).
#include "tests/support/HeadlessWindow.h"
#include "ui/foundation/ShowingCheck.h"

#include <gtest/gtest.h>

namespace
{
double nowMs = 1000.0;

struct ShowingCheckTest : ::testing::Test
{
    ShowingCheckTest()
    {
        tembra::ui::setShowingClock([] { return nowMs; });
        window.addAndMakeVisible(control);
        window.show();
    }
    ~ShowingCheckTest() override
    {
        window.hide();
        tembra::ui::setShowingClock(nullptr);
    }
    int asked() const { return window.getPeer() != nullptr ? peer().minimisedQueries : -1; }
    tembra::test::CountingPeer& peer() const { return const_cast<tembra::test::CountingWindow&>(window).peer(); }

    tembra::test::CountingWindow window { 200, 100 };
    juce::Component control;
};
} // namespace

// Whoever asks (an editor pass, a frame clock, a component's own timer), a
// window that shows is asked once per belief period; a minimised window is
// asked at every call outside a pass and once in a pass, so a restore shows
// at once.
TEST_F(ShowingCheckTest, ARecentAnswerIsBelievedByEveryCallerAndAMinimisedOneNever)
{
    nowMs += 1000.0; // past any answer the window gave while it opened
    peer().minimisedQueries = 0;
    ASSERT_TRUE(tembra::ui::showingRecently(control));
    EXPECT_EQ(asked(), 1);
    nowMs += 16.0;
    {
        const tembra::ui::ShowingPass editorPass;
        EXPECT_TRUE(tembra::ui::showing(control));
        EXPECT_TRUE(tembra::ui::showing(control));
    }
    EXPECT_TRUE(tembra::ui::showing(control)) << "a component's timer outside a pass";
    EXPECT_EQ(asked(), 1) << "16 ms later nothing asks the window";

    nowMs += tembra::ui::notMinimisedBelievedMs;
    {
        const tembra::ui::ShowingPass editorPass;
        EXPECT_TRUE(tembra::ui::showing(control));
        EXPECT_TRUE(tembra::ui::showingRecently(control));
    }
    EXPECT_EQ(asked(), 2) << "past the belief period a pass asks once";

    // Minimised: learnt when the belief runs out, then asked at every call.
    peer().minimised = true;
    nowMs += tembra::ui::notMinimisedBelievedMs;
    EXPECT_FALSE(tembra::ui::showing(control));
    EXPECT_FALSE(tembra::ui::showingRecently(control));
    EXPECT_EQ(asked(), 4) << "a minimised window is asked at every call";
    {
        const tembra::ui::ShowingPass editorPass;
        EXPECT_FALSE(tembra::ui::showing(control));
        EXPECT_FALSE(tembra::ui::showing(control));
    }
    EXPECT_EQ(asked(), 5) << "and once in a pass";

    peer().minimised = false;
    EXPECT_TRUE(tembra::ui::showing(control)) << "restored, it shows at once";
    control.setVisible(false);
    EXPECT_FALSE(tembra::ui::showingRecently(control)) << "visibility is never taken on belief";
}
