// The game's frame loop on a clock the test moves: fixed 1/120 s steps, the
// cap after a stall, the v-blank and timer hand-over, the recorded replay and
// what each game event hands to the visuals and the sparks.
#include "game/ViduduVozorReplay.h"
#include "tests/ui/game/GamePanelKit.h"

#include <cmath>

using tembra::test::game::PanelFixture;
using tembra::ui::ViduduVozorModel;

namespace
{
// The finished chunks followed by the one still being built give the whole run as one stream, in
// the order it was played.
std::vector<std::uint8_t> allBytes(const Tembra3ViduduVozorPanel& panel)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& chunk : panel.getReplayChunks())
        bytes.insert(bytes.end(), chunk.inputs.begin(), chunk.inputs.end());
    bytes.insert(bytes.end(), panel.getReplayBuilding().begin(), panel.getReplayBuilding().end());
    return bytes;
}
} // namespace

using FrameLoop = PanelFixture;

TEST_F(FrameLoop, TimerTicksStepWholeFramesAndAStallStepsOnlyFifteen)
{
    panel->begin();
    tick(0.0); // the timer was (re)started at 16 ms: its first tick measures from there
    struct Case
    {
        double ms;
        int minFrames, maxFrames;
    };
    // 16 ms is 1.92 frames, so a tick steps one or two depending on what the accumulator held. A
    // stall counts as 0.125 s, which is 15 frames; the rest from before is less than one frame and
    // cannot add a sixteenth. 4 ms is 0.48 of a frame.
    const Case cases[] = { { 16.0, 1, 2 }, { 16.0, 1, 2 }, { 16.0, 1, 2 }, { 1000.0, 15, 15 }, { 16.0, 1, 2 },
                           { 3000.0, 15, 15 }, { 4.0, 0, 1 } };
    for (const auto& c : cases)
    {
        if (panel->isPaused())
            panel->begin();
        // The paddle goes under the ball before each tick, because a lost ball would stop the
        // stepping early and spoil the frame count.
        const auto g = Tembra3ViduduVozorPanel::courtGeometry(panel->getWidth(), panel->getHeight(), false);
        panel->movePaddle(g.x + panel->getModel().ball.x * g.width);
        const int before = panel->getReplayFrames();
        const double accumulatorBefore = panel->getAccumulator();
        tick(c.ms);
        const int stepped = panel->getReplayFrames() - before;
        ASSERT_TRUE(panel->getModel().launched) << "the ball was lost: the pass ended early";
        EXPECT_GE(stepped, c.minFrames) << c.ms << " ms";
        EXPECT_LE(stepped, c.maxFrames) << c.ms << " ms";
        // Game time is kept: what was not stepped stays in the accumulator.
        const double gameTime = std::min(c.ms / 1000.0, 0.125);
        // Starting from an empty accumulator, 16 ms with one frame stepped leaves 0.016 - 1/120,
        // about 0.0077 s, for the next tick.
        EXPECT_NEAR(accumulatorBefore + gameTime - stepped / 120.0, panel->getAccumulator(), 1e-9) << c.ms << " ms";
    }
}

TEST_F(FrameLoop, ARecentVBlankLeavesTheTimerIdleAndTheTimerTakesOverAfter65Ms)
{
    panel->begin();
    tick(0.0);
    nowMs += 16.0;
    // The clock counts milliseconds and v-blank stamps are seconds.
    panel->vblankTick(nowMs / 1000.0);
    const int afterVBlank = panel->getReplayFrames();
    EXPECT_GE(afterVBlank, 1) << "the first v-blank measures from the last frame";

    struct Case
    {
        double msSinceVBlank;
        bool timerSteps;
    };
    for (const Case c : { Case { 10.0, false }, Case { 64.0, false }, Case { 66.0, true } })
    {
        // Each pass begins with a new v-blank, so the time the timer looks at starts from zero
        // again. 64 and 66 ms lie on either side of the limit.
        nowMs += 16.0;
        panel->vblankTick(nowMs / 1000.0);
        const int before = panel->getReplayFrames();
        nowMs += c.msSinceVBlank;
        panel->timerCallback();
        EXPECT_EQ(panel->getReplayFrames() > before, c.timerSteps) << c.msSinceVBlank << " ms after the v-blank";
        // A paused game steps nothing, so a ball lost in this pass would make the next one fail
        // for the wrong reason.
        if (panel->isPaused())
            panel->begin();
    }
}

TEST_F(FrameLoop, VBlankStampsGiveTheFrameTimeAndPausedVBlanksDoNothing)
{
    panel->begin();
    tick(0.0);
    nowMs += 5.0;
    panel->vblankTick(10.0);
    const int first = panel->getReplayFrames();
    // 25 ms between stamps are 3 frames, whatever the wall clock did.
    nowMs += 500.0;
    // The stamps are far from the test's clock on purpose of this check: 0.025 s times 120 is 3
    // frames, while the 500 ms on the clock would have reached the cap of 15.
    panel->vblankTick(10.025);
    EXPECT_EQ(panel->getReplayFrames() - first, 3);

    press(juce::KeyPress::spaceKey);
    ASSERT_TRUE(panel->isPaused());
    const int paused = panel->getReplayFrames();
    // Both ways of driving the loop are tried, since either could move a paused game.
    panel->vblankTick(11.0);
    tick(500.0);
    EXPECT_EQ(panel->getReplayFrames(), paused) << "a paused game does not move";
}

TEST_F(FrameLoop, TheReplayRebuildsTheRunThroughAFreshModel)
{
    playFollowingTheBall(4500);
    const auto& model = panel->getModel();
    ASSERT_GE(panel->getReplayFrames(), 4500);
    const auto& chunks = panel->getReplayChunks();
    // A chunk closes after 1920 frames of three bytes, 5760 in all. A run of 4500 frames gives two
    // chunks and 660 frames, or 1980 bytes, still being built.
    ASSERT_EQ(chunks.size(), static_cast<size_t>(panel->getReplayFrames() / 1920));
    for (const auto& chunk : chunks)
        EXPECT_EQ(chunk.inputs.size(), 5760u);
    EXPECT_EQ(panel->getReplayBuilding().size(), static_cast<size_t>(panel->getReplayFrames() % 1920) * 3u);

    // The words are three bytes, low byte first; a chunk carries the score and
    // level after its last frame; the whole replay gives the run's score and level.
    const auto bytes = allBytes(*panel);
    // The seed, the difficulty and the input bytes are all the replay gets, so equal digests show
    // that the run depends on nothing else.
    const auto result = tembra::ui::replayViduduVozor(panel->getReplaySeed(), model.difficulty, bytes.data(), bytes.size());
    ASSERT_EQ(result.status, tembra::ui::ViduduVozorReplayStatus::ok);
    EXPECT_EQ(result.model.score, model.score);
    EXPECT_EQ(result.model.level, model.level);
    auto replayed = result.model;
    replayed.eventRead = model.eventRead; // the panel drained the event ring
    EXPECT_EQ(tembra::ui::viduduVozorDigest(replayed), tembra::ui::viduduVozorDigest(model));
    EXPECT_GT(model.score, 0);
    // Replaying just the first 5760 bytes gives the state after frame 1920, which is what the
    // first chunk must carry, not the score at the end of the run.
    const auto firstChunk = tembra::ui::replayViduduVozor(panel->getReplaySeed(), model.difficulty, bytes.data(), 5760);
    EXPECT_EQ(chunks[0].score, firstChunk.model.score);
    EXPECT_EQ(chunks[0].level, firstChunk.model.level);
    if (!panel->getReplayBuilding().empty())
    {
        EXPECT_EQ(panel->getReplayScore(), model.score);
        EXPECT_EQ(panel->getReplayLevel(), model.level);
    }
}

TEST_F(FrameLoop, PastTenMinutesTheReplayIsDroppedAndTheRunGoesOn)
{
    // Lives are set back to 9 before every frame, so the run cannot end before the limit. 72000
    // frames are 37 chunks of 1920 and 960 frames over.
    playFollowingTheBall(72000, true);
    ASSERT_EQ(panel->getReplayFrames(), 72000);
    ASSERT_TRUE(panel->isRecording());
    EXPECT_EQ(panel->getReplayChunks().size(), 37u);
    EXPECT_EQ(panel->getReplayBuilding().size(), 960u * 3u);

    // The last recorded frame may have lost the ball or cleared the level. Without serving again
    // the next advance would step nothing and the replay would not be dropped.
    if (panel->isPaused())
        panel->begin();
    const auto before = tembra::ui::viduduVozorDigest(panel->getModel());
    // Frame 72000 is still recorded; the one after it drops the whole replay, finished chunks
    // included.
    panel->advance(1.0 / 120.0);
    EXPECT_FALSE(panel->isRecording());
    EXPECT_TRUE(panel->getReplayChunks().empty());
    EXPECT_TRUE(panel->getReplayBuilding().empty());
    EXPECT_NE(tembra::ui::viduduVozorDigest(panel->getModel()), before) << "the run itself goes on";
    EXPECT_FALSE(panel->getModel().gameOver);
}

TEST_F(FrameLoop, KeysAndHeldFireBecomeTheNextFramesWord)
{
    panel->begin();
    panel->advance(1.0 / 120.0); // the serve
    // Joins the three bytes of a frame, low byte first. The low 16 bits hold the paddle target
    // scaled to 65535; the bits above hold the buttons, 1 for serve and 2 for fire.
    const auto word = [&](size_t frame) {
        const auto& b = panel->getReplayBuilding();
        return static_cast<std::uint32_t>(b[frame * 3]) | (static_cast<std::uint32_t>(b[frame * 3 + 1]) << 8)
               | (static_cast<std::uint32_t>(b[frame * 3 + 2]) << 16);
    };
    EXPECT_EQ(word(0) >> 16, 1u) << "the first frame serves";

    // Right held for 1/8 s: the target moves 0.9 court widths per second.
    held = { juce::KeyPress::rightKey };
    panel->animate(0.125, nowMs);
    held.clear();
    const auto last = panel->getReplayBuilding().size() / 3 - 1;
    // 0.125 s at 0.9 widths per second adds 0.1125 to the centre, so the target is 0.6125. Times
    // 65535 and rounded to the nearest whole number, that is the word 40140.
    const float target = 0.5f + static_cast<float>(0.125 * 0.9);
    EXPECT_EQ(word(last) & 0xFFFFu, static_cast<std::uint32_t>(std::floor(std::fma(target, 65535.0f, 0.5f))));
    EXPECT_EQ(word(last) >> 16, 0u);

    // F pressed: one fire request; F held: fire in every display frame.
    EXPECT_TRUE(press('F'));
    panel->advance(1.0 / 120.0);
    EXPECT_EQ(word(panel->getReplayBuilding().size() / 3 - 1) >> 16, 2u);
    // The request was used up by the frame before, so a single press must not fire twice.
    panel->advance(1.0 / 120.0);
    EXPECT_EQ(word(panel->getReplayBuilding().size() / 3 - 1) >> 16, 0u);
    held = { 'F' };
    const auto from = panel->getReplayBuilding().size() / 3;
    for (int frame = 0; frame < 3; ++frame)
        panel->animate(1.0 / 120.0, nowMs);
    // Each display frame has to give exactly one game frame, otherwise the loop below could pass
    // over too few words.
    ASSERT_EQ(panel->getReplayBuilding().size() / 3, from + 3);
    for (auto f = from; f < panel->getReplayBuilding().size() / 3; ++f)
        EXPECT_EQ(word(f) >> 16, 2u) << "frame " << f;
}

TEST_F(FrameLoop, EachEventKindFeedsImpactsAndSparksByItsRule)
{
    struct Case
    {
        ViduduVozorModel::EventKind kind;
        bool impact, strong, sparks;
    };
    using K = ViduduVozorModel::EventKind;
    const Case cases[] = {
        { K::wall, true, false, false },      { K::paddle, true, false, false },   { K::broken, true, false, true },
        { K::serve, true, false, false },     { K::laser, false, false, false },   { K::bonus, true, true, true },
        { K::lifeLost, false, false, false }, { K::levelClear, true, false, true }, { K::gameOver, false, false, false },
        { K::armour, true, false, false },    { K::diamond, true, false, false },  { K::resonance, true, true, true },
        { K::portal, true, false, true },     { K::swap, true, false, false },     { K::bomb, true, false, true },
        { K::extraLife, true, true, true },
    };
    for (const auto& c : cases)
    {
        auto& m = panel->getModelForTest();
        // Moving the read position up to the write position empties the ring, so the event added
        // next is the only one pending. Both positions keep counting and are wrapped by eventCount
        // only when the ring is accessed.
        m.eventRead = m.eventWrite;
        m.events[m.eventWrite % ViduduVozorModel::eventCount] = { static_cast<std::int32_t>(c.kind), 0.25f, 0.5f, 3 };
        ++m.eventWrite;
        const int impacts = panel->getVisuals().impactCount, sparks = panel->getSparkCount();
        panel->consumeEvents();
        const int kind = static_cast<int>(c.kind);
        EXPECT_EQ(m.eventRead, m.eventWrite);
        EXPECT_EQ(panel->getVisuals().impactCount - impacts, c.impact ? 1 : 0) << kind;
        if (c.impact)
        {
            // impactCount keeps counting while the impacts sit in a ring of 24, so the count from
            // before the event, modulo 24, is the place of the new one: after 25 impacts it would
            // be place 1.
            const auto& impact = panel->getVisuals().impacts[static_cast<size_t>(impacts % 24)];
            EXPECT_EQ(impact.strong, c.strong) << kind;
            EXPECT_FLOAT_EQ(impact.life, c.strong ? 0.65f : 0.32f) << kind;
            // The event's fourth value, 3, arrives as the tone of the impact.
            EXPECT_EQ(impact.tone, 3) << kind;
        }
        // No frame is stepped inside the loop, so the sparks of earlier cases stay counted and the
        // difference is this event's alone.
        EXPECT_EQ(panel->getSparkCount() - sparks, c.sparks ? 12 : 0) << kind;
    }
}
