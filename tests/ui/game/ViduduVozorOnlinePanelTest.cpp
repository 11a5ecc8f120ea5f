// The game panel's online side inside the real editor, against the loopback
// ranking service: an online run from ONLINE RUN to the world TOP 10, a
// finished local run shared from its replay, and the messages a refused or
// unavailable service leaves with local play going on.
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "tests/ui/game/RankingTestService.h"
#include "ui/home/Tembra3Dashboard.h"

using tembra::test::editor::EditorFixture;
using tembra::test::game::eventually;
using tembra::test::game::RankingTestService;
using Online = tembra::ui::ViduduVozorOnline;
using State = Online::State;

class GameOnline : public EditorFixture
{
protected:
    void SetUp() override
    {
        open();
        game().startAudio = [] { return false; };
        editor->logoMenuChosen(1);
        ASSERT_TRUE(editor->isViduduVozorShowing());
        game().setBounds(0, 0, 640, 400);
    }
    Tembra3ViduduVozorPanel& game() { return editor->getDashboard().getViduduVozor(); }
    std::int32_t onlineState() { return game().getOnlineForTest().copySnapshot().state; }
    // Polls as the panel's timer does until the condition holds.
    bool polledUntil(const std::function<bool()>& condition)
    {
        return eventually([&] {
            game().pollOnline();
            return condition();
        });
    }
    // Plays the run to its end: the paddle follows the ball for the first
    // frames, then stays away from it; a lost life is served again. An online
    // run never lets more than two chunks wait, as in real time.
    void playToTheEnd(int followFrames)
    {
        const auto g = Tembra3ViduduVozorPanel::courtGeometry(game().getWidth(), game().getHeight(), false);
        for (int frame = 0; frame < 40000 && !game().getModel().gameOver; ++frame)
        {
            if (game().isPaused())
                game().begin();
            if (game().isOnlineRun() && frame % Online::liveChunkFrames == 0)
                eventually([&] {
                    const auto s = game().getOnlineForTest().copySnapshot();
                    return s.recordedFrames - s.verifiedFrames < 2 * Online::liveChunkFrames;
                });
            const float ballX = game().getModel().ball.x;
            const float target = frame < followFrames ? ballX : (ballX < 0.5f ? 0.95f : 0.05f);
            game().movePaddle(g.x + target * g.width);
            game().advance(1.0 / 120.0);
        }
        ASSERT_TRUE(game().getModel().gameOver);
        ASSERT_GT(game().getModel().score, 0);
        ASSERT_TRUE(game().isNameEntry());
    }

    tembra::test::ScratchUserDataFolder scratch;
};

TEST_F(GameOnline, AnOnlineRunIsVerifiedSharedAndOpensTheWorldTop10)
{
    RankingTestService service;
    service.addWorldEntry("KESTREL", 999999, 30, 600, 2);
    // The start's reply is held while the joining overlay is read: the panel
    // polls once inside startOnlineRun and a quick reply would start the run.
    service.setScript([](const std::string& path, int, RankingTestService::Reply& r) { r.hold = path == "/v1/start"; });
    game().startOnlineRun();
    EXPECT_TRUE(game().isPaused());
    EXPECT_EQ(game().overlayText().first, "JOINING WORLD...");
    ASSERT_TRUE(service.waitUntilHolding(1));
    service.setScript({});
    service.release();
    ASSERT_TRUE(polledUntil([&] { return game().isOnlineRun(); }));
    const auto seed = game().getOnlineForTest().copySnapshot().seed;
    EXPECT_EQ(game().getReplaySeed(), seed) << "the game runs on the issued seed";
    EXPECT_EQ(onlineState(), static_cast<std::int32_t>(State::recording));
    EXPECT_FALSE(game().isPaused()) << "the online game starts at once";

    playToTheEnd(900);
    const auto score = game().getModel().score;
    ASSERT_TRUE(polledUntil([&] { return onlineState() == static_cast<std::int32_t>(State::verified); }))
        << game().getOnlineForTest().copySnapshot().status;
    EXPECT_EQ(game().getOnlineForTest().copySnapshot().verifiedFrames, game().getOnlineForTest().copySnapshot().recordedFrames);
    EXPECT_TRUE(service.bodies("/v1/finish").empty()) << "nothing is published before SHARE ONLINE";

    game().getNickField().setText("NOVA");
    game().shareScore();
    EXPECT_TRUE(game().isSharing());
    ASSERT_TRUE(polledUntil([&] { return game().areScoresShown(); })) << game().getOnlineForTest().copySnapshot().status;
    EXPECT_EQ(game().getNote(), "Published as NOVA");
    EXPECT_FALSE(game().isNameEntry());
    EXPECT_EQ(game().overlayText().first, "WORLD TOP 10");
    ASSERT_TRUE(polledUntil([&] { return game().tableRows().size() == 2u; }));
    EXPECT_EQ(game().tableRows()[1].name, "2. NOVA");
    EXPECT_EQ(game().tableRows()[1].score, juce::String(score));
    ASSERT_FALSE(game().getScores().getEntries().empty()) << "sharing saves locally first";
    EXPECT_EQ(game().getScores().getEntries()[0].nick, "NOVA");
}

TEST_F(GameOnline, AFinishedLocalRunIsSharedFromItsReplay)
{
    RankingTestService service;
    game().begin();
    playToTheEnd(600);
    ASSERT_FALSE(game().isOnlineRun());
    game().getNickField().setText("ORBIT");
    game().shareScore();
    EXPECT_TRUE(game().isSharing());
    ASSERT_TRUE(polledUntil([&] { return game().areScoresShown(); })) << game().getOnlineForTest().copySnapshot().status;
    EXPECT_EQ(game().getNote(), "Published as ORBIT");
    const auto start = service.bodies("/v1/start").at(0);
    EXPECT_EQ(static_cast<juce::int64>(start["seed"]), static_cast<juce::int64>(game().getReplaySeed()));
    ASSERT_TRUE(polledUntil([&] { return game().tableRows().size() == 1u; }));
    EXPECT_EQ(game().tableRows()[0].name, "1. ORBIT");
}

TEST_F(GameOnline, WithoutTheServiceLocalPlayGoesOn)
{
    game().startOnlineRun();
    ASSERT_TRUE(polledUntil([&] { return game().getNote().isNotEmpty(); }));
    EXPECT_EQ(game().getNote(), Online::Messages::unavailable);
    EXPECT_FALSE(game().isOnlineRun());
    game().begin();
    EXPECT_FALSE(game().isPaused()) << "a local run starts";

    // A finished run with nothing recorded cannot be shared; it is still saved locally.
    game().getModelForTest().score = 40;
    game().setOverlayStateForTest(false, false, true);
    game().getNickField().setText("PIXEL");
    game().shareScore();
    EXPECT_FALSE(game().isSharing());
    EXPECT_EQ(game().getNote(), Online::Messages::replayRefused);
    ASSERT_FALSE(game().getScores().getEntries().empty());
    EXPECT_EQ(game().getScores().getEntries()[0].nick, "PIXEL");
}
