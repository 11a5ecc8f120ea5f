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

// A frame clock beside the editor's passes asks the window once per belief
// period, its pass included; the editor's passes still ask once each, and a
// minimised window is asked at every call, so a restore shows at once.
TEST_F(ShowingCheckTest, AFrameClockBelievesARecentAnswerAndNeverAMinimisedOne)
{
    nowMs += 1000.0; // past any answer the window gave while it opened
    peer().minimisedQueries = 0;
    ASSERT_TRUE(tembra::ui::showingRecently(control));
    EXPECT_EQ(asked(), 1);
    nowMs += 16.0;
    {
        const tembra::ui::ShowingPass frame;
        EXPECT_TRUE(tembra::ui::showingRecently(control));
        EXPECT_TRUE(tembra::ui::showing(control)) << "the rest of the frame takes the same answer";
    }
    EXPECT_EQ(asked(), 1) << "16 ms later the frame asks nothing";

    nowMs += tembra::ui::notMinimisedBelievedMs;
    EXPECT_TRUE(tembra::ui::showingRecently(control));
    EXPECT_EQ(asked(), 2) << "past the belief period the window is asked again";

    {
        const tembra::ui::ShowingPass editorPass;
        EXPECT_TRUE(tembra::ui::showing(control));
        EXPECT_TRUE(tembra::ui::showing(control));
    }
    EXPECT_EQ(asked(), 3) << "an editor pass asks once, however recent the last answer";

    // Minimised: an editor pass learns it, and the frame clock believes it at once.
    peer().minimised = true;
    EXPECT_FALSE(tembra::ui::showing(control));
    EXPECT_FALSE(tembra::ui::showingRecently(control));
    EXPECT_FALSE(tembra::ui::showingRecently(control));
    EXPECT_EQ(asked(), 6) << "a minimised window is asked at every call";

    peer().minimised = false;
    EXPECT_TRUE(tembra::ui::showingRecently(control)) << "restored, it shows at once";
    control.setVisible(false);
    EXPECT_FALSE(tembra::ui::showingRecently(control)) << "visibility is never taken on belief";
}
