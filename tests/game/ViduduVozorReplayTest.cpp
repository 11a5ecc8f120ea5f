// Long scripted runs against recorded digests (the same bits in Release, Debug
// and sanitizer builds), and the replay reader's limits.
#include "game/ViduduVozorReplay.h"
#include "tests/game/ScriptedPlayer.h"
#include "tests/support/GoldenChecksums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace tembra::ui;

// Feeds scripted input words to the model one at a time, hashes each event it emits plus the final
// state, and compares the hash with a recorded value. The same words are then packed into bytes
// and replayed through the reader, which must reach the same score, level and end state. The
// second test gives the reader input at and past its limits. Frames are three bytes, lowest first,
// so this packing keeps bits 0 to 23 of a word and drops the rest.
std::vector<std::uint8_t> bytesOf(const std::vector<std::uint32_t>& words)
{
    std::vector<std::uint8_t> bytes;
    for (auto w : words)
    {
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFFu));
        bytes.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFFu));
        bytes.push_back(static_cast<std::uint8_t>((w >> 16) & 0xFFu));
    }
    return bytes;
}

// FNV-1a over every event as it is drained, then the final model's digest.
struct RunDigest
{
    std::uint64_t value = 14695981039346656037ull;
    void add(std::uint64_t v)
    {
        // Bytes are taken by shifting, lowest first, so the hash does not depend on the machine's
        // byte order.
        for (int i = 0; i < 8; ++i)
        {
            value ^= (v >> (8 * i)) & 0xFFu;
            value *= 1099511628211ull;
        }
    }
};

// Copies the bits instead of converting the number, so a change in the last bit, or -0.0 in place
// of 0.0, changes the digest. The 64-bit result lets callers shift it left by 32.
std::uint64_t bitsOf(float f)
{
    std::uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
} // namespace

TEST(ViduduVozorReplay, ScriptedRunsMatchTheRecordedDigests)
{
    struct Case
    {
        std::uint32_t seed;
        int difficulty;
    };
    tembra::test::GoldenChecksums golden("game-runs");
    for (const Case c : { Case { 20261214u, 0 }, Case { 20261214u, 1 }, Case { 7u, 2 } })
    {
        const auto words = tembra::test::scriptedViduduVozorWords(72000, c.seed, c.difficulty);
        ViduduVozorModel m(c.seed);
        m.difficulty = c.difficulty;
        RunDigest digest;
        for (auto w : words)
        {
            ASSERT_TRUE(stepViduduVozor(m, w));
            // The counters run on past the ring size and are reduced only when indexing, so equal
            // counters mean nothing is left. Draining after each step reads events before later
            // ones can take over their slots.
            for (; m.eventRead != m.eventWrite; ++m.eventRead)
            {
                const auto& e = m.events[m.eventRead % ViduduVozorModel::eventCount];
                // The kind fills the low half and the bits of x the high half. Going through an
                // unsigned 32-bit type keeps a negative number from spreading its sign into the
                // other half.
                digest.add(static_cast<std::uint32_t>(e.kind) | (bitsOf(e.x) << 32));
                digest.add(bitsOf(e.y) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.value)) << 32));
            }
        }
        digest.add(viduduVozorDigest(m));
        const std::string name = "seed " + std::to_string(c.seed) + " difficulty " + std::to_string(c.difficulty);
        EXPECT_TRUE(golden.matches(name, digest.value))
            << name << ": got " << tembra::test::GoldenChecksums::hex(digest.value) << " (score " << m.score << ", level "
            << m.level << ", bricks " << m.bricksBroken << ")";
        EXPECT_GT(m.level, 5) << "the scripted player should reach later worlds";

        // The recorded bytes replay to the same run (events drained or not).
        const auto bytes = bytesOf(words);
        const auto replay = replayViduduVozor(c.seed, c.difficulty, bytes.data(), bytes.size());
        EXPECT_EQ(replay.status, ViduduVozorReplayStatus::ok);
        EXPECT_EQ(replay.framesStepped, words.size());
        EXPECT_EQ(replay.model.score, m.score);
        EXPECT_EQ(replay.model.level, m.level);
        EXPECT_EQ(replay.model.bricksBroken, m.bricksBroken);
        EXPECT_EQ(replay.model.alive, m.alive);
    }
    // Saving waits until all three cases are hashed. A refused word ends the test at the ASSERT
    // above, so a broken run never gets as far as writing the file.
    if (tembra::test::GoldenChecksums::recording())
    {
        EXPECT_TRUE(golden.save()) << golden.path();
    }
}

TEST(ViduduVozorReplay, RefusesWhatNoRunCanRecord)
{
    // One frame over the limit: the length is judged before any stepping, hence zero frames
    // stepped.
    std::vector<std::uint8_t> bytes((viduduVozorMaxReplayFrames + 1) * 3, 0);
    auto r = replayViduduVozor(1, 0, bytes.data(), bytes.size());
    EXPECT_EQ(r.status, ViduduVozorReplayStatus::tooLong);
    EXPECT_EQ(r.framesStepped, 0u);
    EXPECT_STREQ(viduduVozorReplayMessage(r.status), "Replay is longer than ten minutes.");

    bytes.resize(viduduVozorMaxReplayFrames * 3);
    EXPECT_EQ(replayViduduVozor(1, 0, bytes.data(), bytes.size()).status, ViduduVozorReplayStatus::ok);
    // Four bytes are one whole frame and one byte left over.
    EXPECT_EQ(replayViduduVozor(1, 0, bytes.data(), 4).status, ViduduVozorReplayStatus::partialFrame);
    EXPECT_EQ(replayViduduVozor(1, 3, bytes.data(), 3).status, ViduduVozorReplayStatus::badDifficulty);
    EXPECT_EQ(replayViduduVozor(1, -1, bytes.data(), 3).status, ViduduVozorReplayStatus::badDifficulty);
    EXPECT_EQ(replayViduduVozor(1, 0, nullptr, 0).status, ViduduVozorReplayStatus::ok);

    // Three frames: a zero word, then 0x10, 0x20, 0x04, which make the word 0x042010, then another
    // zero word. The second is refused, so one frame counts as stepped and the third is not
    // reached.
    const std::vector<std::uint8_t> refused { 0, 0, 0, 0x10, 0x20, 0x04, 0, 0, 0 };
    r = replayViduduVozor(1, 0, refused.data(), refused.size());
    EXPECT_EQ(r.status, ViduduVozorReplayStatus::refusedWord);
    EXPECT_EQ(r.framesStepped, 1u);
    EXPECT_EQ(r.model.paddleX, 0.1f) << "the refused word moved nothing";

    // A run that ends (the player stands still in a corner) and words after it.
    std::vector<std::uint8_t> idle;
    // The low 16 bits stay zero, and bit 16 is set at frames 0, 200, 400 and so on.
    for (int f = 0; f < 40000; ++f)
        idle.insert(idle.end(), { 0, 0, static_cast<std::uint8_t>(f % 200 == 0 ? 1 : 0) });
    r = replayViduduVozor(1, 2, idle.data(), idle.size());
    EXPECT_EQ(r.status, ViduduVozorReplayStatus::framesAfterEnd);
    EXPECT_TRUE(r.model.gameOver);
    EXPECT_LT(r.framesStepped, 40000u);
}
