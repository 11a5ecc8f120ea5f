// The world-ranking client against a loopback TLS ranking service that
// replays every checkpoint through the real game model: live and replay runs
// from start to the world list, the reply checks, the size and rate limits,
// the replay bounds, stale replies and a stalled server.
#include "game/ViduduVozorReplay.h"
#include "tests/ui/game/RankingTestService.h"
#include "ui/game/ViduduVozorOnline.h"

#include <gtest/gtest.h>

#include <memory>

using tembra::test::game::eventually;
using tembra::test::game::RankingTestService;
using tembra::ui::ViduduVozorModel;
using Online = tembra::ui::ViduduVozorOnline;
using Messages = Online::Messages;
using State = Online::State;
using Reply = RankingTestService::Reply;

namespace
{
// Snapshots hold the state as a 32-bit integer, hence the cast. This suits states where the client
// rests until its next call, such as ready or verified; a state it passes through quickly could
// come and go between two polls.
bool reaches(const Online& client, State state)
{
    return eventually([&] { return client.copySnapshot().state == static_cast<std::int32_t>(state); });
}

// Waits until the worker has handled every job queued so far: a world fetch
// goes after them and the worker takes one job at a time.
void settle(Online& client)
{
    // The wait below relies on fetchWorld raising worldLoading before it returns. If the flag rose
    // later, the first poll could see false and settle would end before the earlier jobs were
    // handled.
    client.fetchWorld();
    ASSERT_TRUE(eventually([&] { return !client.copySnapshot().worldLoading; }));
}

// The input word that keeps the paddle under the main ball, serving when
// the ball waits.
tembra::ui::ViduduVozorInput follow(const ViduduVozorModel& m)
{
    // The position fills the low 16 bits, rounded to nearest: x = 0.5 gives 32767.5 + 0.5 = 32768,
    // and x = 1.2 is clamped first and gives 65535. Without the clamp a ball beyond the right edge
    // would spill into the higher bits, and a negative value would have no defined unsigned
    // conversion.
    const auto paddle = static_cast<std::uint32_t>(std::clamp(m.ball.x, 0.0f, 1.0f) * 65535.0f + 0.5f);
    return paddle | (m.launched ? 0u : tembra::ui::viduduVozorServeBit);
}

// A live run: plays up to `frames` frames, recording each one, with no more
// than two chunks waiting for the service (as a run played in real time).
ViduduVozorModel playLive(Online& client, std::uint32_t seed, int difficulty, int frames)
{
    // The model must start from the issued seed and the same difficulty as the request, because
    // the service replays the inputs and compares score and level. The returned model holds the
    // final score for the callers' checks.
    ViduduVozorModel m(seed);
    m.difficulty = difficulty;
    // The run may end before `frames` if the game is over, so tests that expect an exact frame
    // count depend on the scripted play surviving that long.
    for (int f = 0; f < frames && !m.gameOver; ++f)
    {
        // The wait happens at chunk boundaries. After one unconfirmed chunk the difference is one
        // chunk and play goes on; after two it equals the limit and play pauses until a checkpoint
        // is confirmed. Without this pause the loop would outrun the service and end the run as
        // too slow. The result of the wait is ignored, so a run that stops being verified still
        // leaves the loop.
        if (f % Online::liveChunkFrames == 0)
            eventually([&] {
                const auto s = client.copySnapshot();
                return s.recordedFrames - s.verifiedFrames < 2 * Online::liveChunkFrames;
            });
        // The word is chosen from the state before the step, while the score and level are
        // recorded after it. Recording before the step would pair each input with the previous
        // frame's result, and the last checkpoint could disagree with the replay.
        const auto word = follow(m);
        tembra::ui::stepViduduVozor(m, word);
        client.record(word, m.score, m.level);
    }
    return m;
}

// A local run recorded as the panel does, in chunks of 1,920 frames.
std::vector<Online::ReplayChunk> recordLocal(std::uint32_t seed, int difficulty, int frames, ViduduVozorModel& m)
{
    // The caller's model is only an output: whatever it held is replaced here, and on return it
    // carries the final score of the run.
    m = ViduduVozorModel(seed);
    m.difficulty = difficulty;
    std::vector<Online::ReplayChunk> chunks(1);
    for (int f = 0; f < frames && !m.gameOver; ++f)
    {
        // The size is tested before a frame is added, so a run of exactly 1,920 frames stays in
        // one full chunk and no empty chunk follows it. That matters because publishReplay refuses
        // an empty chunk. A full chunk has 1,920 * 3 = 5,760 bytes.
        if (chunks.back().inputs.size() == static_cast<std::size_t>(Online::replayChunkFrames * 3))
            chunks.emplace_back();
        const auto word = follow(m);
        tembra::ui::stepViduduVozor(m, word);
        auto& c = chunks.back();
        // Each word is stored as three bytes, lowest first: 0x018000 becomes 00, 80, 01. Bits
        // above the 24th are dropped, so an input word must fit in 24 bits.
        c.inputs.push_back(static_cast<std::uint8_t>(word & 0xFFu));
        c.inputs.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFFu));
        c.inputs.push_back(static_cast<std::uint8_t>((word >> 16) & 0xFFu));
        // Overwritten on each frame, so a closed chunk keeps the score and level reached at its
        // last frame, which is what its checkpoint is compared with.
        c.score = m.score;
        c.level = m.level;
    }
    return chunks;
}

// Starts a live run and takes it into recording; the issued seed.
std::uint32_t joinLive(Online& client, int difficulty = 1)
{
    // The checks are EXPECT because a function that returns a value cannot use ASSERT. If joining
    // fails the seed returned may still be 0, and the caller goes on with it. The client must be
    // ready before beginRecording can hand out the seed.
    client.startRun(difficulty);
    EXPECT_TRUE(reaches(client, State::ready)) << client.copySnapshot().status;
    std::uint32_t seed = 0;
    EXPECT_TRUE(client.beginRecording(seed));
    return seed;
}

// Waits until the service holds its `count`th reply, then lets it go.
void letHeldReplyGo(RankingTestService& service, int count)
{
    // The count runs over the service's whole life and is not reset by a release: a test that
    // holds a start, then a checkpoint, then a finish passes 1, 2 and 3. A failed ASSERT leaves
    // this helper but not the calling test.
    ASSERT_TRUE(service.waitUntilHolding(count));
    service.release();
}

// The header lines of a request, without the request line.
juce::StringArray headerLines(const std::string& request)
{
    // Cutting at the blank line keeps the body out, so JSON text cannot be taken for a header.
    auto lines = juce::StringArray::fromLines(juce::String(request.substr(0, request.find("\r\n\r\n"))));
    lines.remove(0);
    return lines;
}

// A JSON reply text padded to exactly `size` bytes.
std::string paddedTo(const juce::var& json, std::size_t size)
{
    // The closing brace is replaced by a pad field, and the 2 subtracted below makes room for the
    // final quote and brace. A text of 200 bytes padded to 16,384 gets 16,182 filler bytes. The
    // object needs at least one field, because of the leading comma, and must leave room for the
    // padding, or the unsigned subtraction wraps round.
    const auto text = juce::JSON::toString(json, true).dropLastCharacters(1).toStdString() + ",\"pad\":\"";
    return text + std::string(size - text.size() - 2, 'p') + "\"}";
}
} // namespace

// Walks a live run through each resting state in turn, then checks the requests that the service
// received. The client is declared after the service, so it is destroyed first and its worker ends
// while the service still exists.
TEST(RankingClient, ALiveRunIsVerifiedPublishedAndOpensTheWorldList)
{
    RankingTestService service;
    // A score of 1 keeps this entry below the run published later, which the test expects in first
    // place.
    service.addWorldEntry("KESTREL", 1, 1, 30, 0);
    Online client;
    EXPECT_EQ(client.copySnapshot().status, Messages::idle);
    // Each message shown while a request is out is read with that reply held,
    // so a quick service cannot answer before the message is seen.
    service.setScript([](const std::string& path, int, Reply& r) { r.hold = path == "/v1/start"; });
    client.startRun(1);
    EXPECT_EQ(client.copySnapshot().status, Messages::joining);
    letHeldReplyGo(service, 1);
    ASSERT_TRUE(reaches(client, State::ready)) << client.copySnapshot().status;
    std::uint32_t seed = 0;
    ASSERT_TRUE(client.beginRecording(seed));
    EXPECT_EQ(client.copySnapshot().state, static_cast<std::int32_t>(State::recording));

    // Three full chunks go out during play and the last 60 frames wait for finishRecording, which
    // makes four checkpoints in all.
    const auto m = playLive(client, seed, 1, 3 * Online::liveChunkFrames + 60);
    ASSERT_GT(m.score, 0) << "the scripted run breaks bricks";
    // Calls are counted per path from 0, so call 3 is the fourth checkpoint, the short one. The
    // third may still be unanswered when this script is set, and it is not held.
    service.setScript([](const std::string& path, int call, Reply& r) { r.hold = path == "/v1/checkpoint" && call == 3; });
    client.finishRecording();
    EXPECT_EQ(client.copySnapshot().status, Messages::verifyingFinal);
    letHeldReplyGo(service, 2);
    ASSERT_TRUE(reaches(client, State::verified)) << client.copySnapshot().status;
    auto s = client.copySnapshot();
    EXPECT_EQ(s.status, Messages::verified);
    EXPECT_EQ(s.recordedFrames, 3 * Online::liveChunkFrames + 60);
    EXPECT_EQ(s.verifiedFrames, s.recordedFrames) << "the short last chunk is checked too";
    EXPECT_EQ(service.bodies("/v1/checkpoint").size(), 4u);

    service.setScript([](const std::string& path, int, Reply& r) { r.hold = path == "/v1/finish"; });
    // The leading spaces and the control character 7 must be gone from both the status line and
    // the finish request, where plain NOVA is expected.
    ASSERT_TRUE(client.publish(juce::String("  NOVA") + juce::String::charToString(7)));
    EXPECT_EQ(client.copySnapshot().status, Messages::publishing);
    letHeldReplyGo(service, 3);
    ASSERT_TRUE(reaches(client, State::published)) << client.copySnapshot().status;
    EXPECT_EQ(client.copySnapshot().status, "Published as NOVA");
    // The test makes no fetchWorld call of its own, so a filled list shows that publishing asked
    // for it. The wait relies on worldLoading being raised by the time the published state can be
    // seen.
    ASSERT_TRUE(eventually([&] { return !client.copySnapshot().worldLoading; }));
    s = client.copySnapshot();
    ASSERT_EQ(s.world.size(), 2u) << "the world list is fetched after publishing";
    EXPECT_EQ(s.world[0].nick, "NOVA");
    EXPECT_EQ(s.world[0].score, m.score);
    EXPECT_EQ(s.world[0].difficulty, 1);
    // The message is UTF-8 text. Wrapping it in CharPointer_UTF8 decodes it, while a plain char
    // pointer is meant for ASCII.
    EXPECT_EQ(s.worldStatus, juce::String(juce::CharPointer_UTF8(Messages::worldSeason)));

    // The wire: fixed headers, no identity, the nickname only in the finish request.
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 7u); // start, four checkpoints, finish, world
    for (const auto& request : requests)
    {
        // rfind with position 0 can match only at the start, so this is a prefix test.
        const bool get = request.rfind("GET /v1/scores HTTP/1.1\r\n", 0) == 0;
        EXPECT_TRUE(get || request.rfind("POST /v1/", 0) == 0) << request;
        // The lists are compared whole, so an extra, missing or reordered header fails. The
        // expected Content-Length is what follows the four characters of the blank line: a
        // 240-byte request whose headers end at 200 has a body of 36. The GET request carries no
        // such header.
        juce::StringArray expected { "Host: " + service.host(), "Connection: close" };
        if (!get)
            expected.add("Content-Length: " + juce::String(request.size() - request.find("\r\n\r\n") - 4));
        expected.addArray({ "Accept: application/json", "Content-Type: application/json", "User-Agent: Tembra3-ViduduVozor/1" });
        EXPECT_EQ(headerLines(request), expected) << request;
        EXPECT_EQ(juce::String(request).contains("NOVA"), request.rfind("POST /v1/finish", 0) == 0) << request;
    }
    const auto start = service.bodies("/v1/start").at(0);
    // Comparing the complete text shows that no further field is sent, and it makes the order of
    // the fields count too.
    EXPECT_EQ(juce::JSON::toString(start, false),
              juce::JSON::toString(juce::JSON::parse("{\"protocol\": 5, \"difficulty\": 1}"), false));
    // Index 3 is the short last checkpoint, so its score must be the final score of the run. Its
    // 180 bytes divide by three, so the Base64 text needs no padding.
    const auto checkpoint = service.bodies("/v1/checkpoint").at(3);
    EXPECT_EQ(static_cast<int>(checkpoint["score"]), m.score);
    EXPECT_EQ(checkpoint["inputs"].toString().length(), 240) << "standard Base64 of the last 60 frames' 180 bytes";
    const auto finish = service.bodies("/v1/finish").at(0);
    EXPECT_EQ(finish["nick"].toString(), "NOVA");
    EXPECT_EQ(finish.getDynamicObject()->getProperties().size(), 2);
}

TEST(RankingClient, AFinishedLocalRunVerifiesThroughItsReplay)
{
    RankingTestService service;
    Online client;
    ViduduVozorModel m;
    // 2 * 1,920 + 500 = 4,340 frames, split into chunks of 1,920, 1,920 and 500. The size check
    // below also shows that the game lasted into the third chunk.
    const auto chunks = recordLocal(4242u, 2, 2 * Online::replayChunkFrames + 500, m);
    ASSERT_EQ(chunks.size(), 3u);
    service.setScript([](const std::string& path, int, Reply& r) { r.hold = path == "/v1/start"; });
    ASSERT_TRUE(client.publishReplay(4242u, chunks, "ORBIT", 2));
    auto s = client.copySnapshot();
    EXPECT_EQ(s.state, static_cast<std::int32_t>(State::joining));
    EXPECT_EQ(s.status, Messages::verifyingReplay);
    // A replay is complete when it is handed over, so all its frames count as recorded at once,
    // before the service has answered anything.
    EXPECT_EQ(s.recordedFrames, 2 * Online::replayChunkFrames + 500);
    letHeldReplyGo(service, 1);
    ASSERT_TRUE(reaches(client, State::published)) << client.copySnapshot().status;
    s = client.copySnapshot();
    EXPECT_EQ(s.status, "Published as ORBIT");
    EXPECT_EQ(s.verifiedFrames, s.recordedFrames);
    // The service has to take over the seed the local run was played with; with an issued one the
    // same inputs would give another game.
    EXPECT_EQ(s.seed, 4242u);
    const auto start = service.bodies("/v1/start").at(0);
    EXPECT_EQ(static_cast<int>(start["protocol"]), 5);
    EXPECT_TRUE(static_cast<bool>(start["replay"]));
    EXPECT_EQ(static_cast<juce::int64>(start["seed"]), 4242);
    ASSERT_TRUE(eventually([&] { return client.copySnapshot().world.size() == 1u; }));
    EXPECT_EQ(client.copySnapshot().world[0].score, m.score);
}

// One start request and its expected outcome. The service builds a correct reply, `edit` changes
// it before it is sent, and `status` is the message the client must then show.
struct StartCase
{
    const char* name;
    int difficulty;
    bool replayMode;
    // Left empty when the reply goes out unchanged. Calling an empty std::function throws, so the
    // script tests it first.
    std::function<void(Reply&)> edit;
    const char* status; // nullptr: accepted
};

TEST(RankingClient, StartRepliesAreCheckedField_by_field)
{
    // Key and value are captured by copy because the returned function runs long after this call
    // has ended.
    const auto set = [](const char* key, juce::var value) {
        return [key, value](Reply& r) { r.json->setProperty(key, value); };
    };
    // Well-formed replies with unacceptable terms ask for an update, while HTTP errors and
    // unusable bodies count as unavailable. The cases sit on the limits: a ticket of 100
    // characters is too short, and 98 + 3 = 101 is accepted. The tickets with + or / also have 101
    // characters, so the character alone causes the refusal. The echoed protocol 5 is wrong there
    // because difficulty 0 is sent as protocol 6.
    const std::vector<StartCase> cases {
        { "Easy", 0, false, {}, nullptr },
        { "Normal", 1, false, {}, nullptr },
        { "Hard", 2, false, {}, nullptr },
        { "another protocol echoed", 0, false, set("protocol", 5), Messages::needsUpdate },
        { "replay-sized chunks on a live run", 1, false, set("chunkFrames", 1920), Messages::needsUpdate },
        { "live-sized chunks on a replay", 1, true, set("chunkFrames", 480), Messages::needsUpdate },
        { "another seed on a replay", 1, true, set("seed", 99), Messages::needsUpdate },
        { "seed 0", 1, false, set("seed", 0), Messages::needsUpdate },
        { "seed above 32 bits", 1, false, set("seed", static_cast<juce::int64>(4294967296LL)), Messages::needsUpdate },
        { "a ticket of 100 characters", 1, false, set("ticket", RankingTestService::ticketOf(100)), Messages::needsUpdate },
        { "a ticket with +", 1, false, set("ticket", RankingTestService::ticketOf(100) + "+"), Messages::needsUpdate },
        { "a ticket with /", 1, false, set("ticket", RankingTestService::ticketOf(100) + "/"), Messages::needsUpdate },
        { "a ticket of 101 allowed characters", 1, false, set("ticket", RankingTestService::ticketOf(98) + "_-."), nullptr },
        { "a ticket of 8,193 characters", 1, false, set("ticket", RankingTestService::ticketOf(8193)), Messages::needsUpdate },
        { "maxFrames as a decimal", 1, false, set("maxFrames", 72000.0), Messages::needsUpdate },
        { "framesPerSecond missing", 1, false, [](Reply& r) { r.json->removeProperty("framesPerSecond"); }, Messages::needsUpdate },
        { "429", 1, false, [](Reply& r) { r.status = 429; }, Messages::limitReached },
        { "500", 1, false, [](Reply& r) { r.status = 500; }, Messages::unavailable },
        { "a JSON array", 1, false, [](Reply& r) { r.raw = "[1,2]"; }, Messages::unavailable },
        { "a redirect", 1, false, [](Reply& r) { r.status = 302; }, Messages::unavailable },
        { "a reply of exactly 16,384 bytes", 1, false, [](Reply& r) { r.raw = paddedTo(juce::var(r.json.get()), 16384); }, nullptr },
        { "a reply of 16,385 bytes", 1, false, [](Reply& r) { r.raw = paddedTo(juce::var(r.json.get()), 16385); }, Messages::unavailable },
    };
    RankingTestService service;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The script keeps a reference to an element of `cases`, which is declared before the
        // service and so outlives it.
        service.setScript([&c](const std::string& path, int, Reply& r) {
            if (path == "/v1/start" && c.edit)
                c.edit(r);
        });
        Online client;
        if (c.replayMode)
        {
            // Three zero bytes are one frame, the smallest replay that is accepted. Seed 77
            // differs from the 99 used in the reply that must be refused.
            std::vector<Online::ReplayChunk> chunks(1);
            chunks[0].inputs.assign(3, 0);
            ASSERT_TRUE(client.publishReplay(77u, chunks, "NOVA", c.difficulty));
        }
        else
            client.startRun(c.difficulty);
        // Waiting for the end of joining, not for the expected state, lets a wrong outcome fail at
        // once with its own status. Both replay cases are refused, so no accepted run moves past
        // ready before it is read.
        ASSERT_TRUE(eventually([&] { return client.copySnapshot().state != static_cast<std::int32_t>(State::joining); }));
        const auto s = client.copySnapshot();
        if (c.status != nullptr)
        {
            EXPECT_EQ(s.state, static_cast<std::int32_t>(State::failed));
            EXPECT_EQ(s.status, c.status);
        }
        else
        {
            EXPECT_EQ(s.state, static_cast<std::int32_t>(State::ready));
            EXPECT_EQ(s.status, Messages::ready);
            EXPECT_NE(s.seed, 0u);
        }
        // The service is shared by all cases and keeps earlier bodies, so the last one belongs to
        // this case.
        const auto sent = service.bodies("/v1/start").back();
        EXPECT_EQ(static_cast<int>(sent["protocol"]), c.difficulty == 0 ? 6 : 5);
        EXPECT_EQ(static_cast<int>(sent["difficulty"]), c.difficulty);
    }
}

TEST(RankingClient, CheckpointRepliesMustConfirmTheServicesReplay)
{
    // Frames and score are changed relative to the correct value, so they are wrong whatever the
    // run reached. The ticket has 121 characters, enough in length, which leaves the slash as the
    // reason. Unlike a bad start reply, each of these ends in the mismatch message.
    const std::vector<std::pair<const char*, std::function<void(Reply&)>>> failing {
        { "frames one too many", [](Reply& r) { r.json->setProperty("frames", static_cast<int>(r.json->getProperty("frames")) + 1); } },
        { "another score", [](Reply& r) { r.json->setProperty("score", static_cast<int>(r.json->getProperty("score")) + 1); } },
        { "another level", [](Reply& r) { r.json->setProperty("level", 7); } },
        { "terminal missing", [](Reply& r) { r.json->removeProperty("terminal"); } },
        { "terminal as text", [](Reply& r) { r.json->setProperty("terminal", "false"); } },
        { "a ticket with /", [](Reply& r) { r.json->setProperty("ticket", RankingTestService::ticketOf(120) + "/"); } },
    };
    RankingTestService service;
    {
        // The same short run with unchanged replies comes first. It shows that one chunk is
        // normally confirmed, so the failures below come from the edits.
        Online client;
        const auto seed = joinLive(client);
        playLive(client, seed, 1, Online::liveChunkFrames);
        ASSERT_TRUE(eventually([&] { return client.copySnapshot().verifiedFrames == Online::liveChunkFrames; }));
        EXPECT_EQ(client.copySnapshot().state, static_cast<std::int32_t>(State::recording));
    }
    for (const auto& [name, edit] : failing)
    {
        SCOPED_TRACE(name);
        // The init-capture gives the structured binding a name of its own, since C++17 lambdas
        // cannot capture a structured binding directly.
        service.setScript([&edit = edit](const std::string& path, int, Reply& r) {
            if (path == "/v1/checkpoint")
                edit(r);
        });
        Online client;
        const auto seed = joinLive(client);
        // One full chunk is enough to send a checkpoint without finishRecording, so the failure
        // arrives while the run is still being recorded.
        playLive(client, seed, 1, Online::liveChunkFrames);
        ASSERT_TRUE(reaches(client, State::failed));
        EXPECT_EQ(client.copySnapshot().status, Messages::mismatch);
    }
}

TEST(RankingClient, RateLimitsAndFailuresEndTheRunWithTheirMessage)
{
    const std::vector<std::tuple<const char*, int, const char*>> cases {
        { "/v1/checkpoint", 429, Messages::limitReached },
        { "/v1/checkpoint", 503, Messages::unavailable },
        { "/v1/finish", 429, Messages::limitReached },
        { "/v1/finish", 200, Messages::notConfirmed },
    };
    RankingTestService service;
    for (const auto& [path, status, message] : cases)
    {
        SCOPED_TRACE(std::string(path) + " " + std::to_string(status));
        service.setScript([path = std::string(path), status = status](const std::string& p, int, Reply& r) {
            if (p != path)
                return;
            r.status = status;
            // Here the HTTP status reports success and the content refuses, which must give the
            // not-confirmed message and not the one for an unavailable service.
            if (status == 200)
                r.json->setProperty("ok", false);
        });
        Online client;
        const auto seed = joinLive(client);
        // A hundred frames are less than one live chunk, so the first checkpoint goes out with
        // finishRecording.
        playLive(client, seed, 1, 100);
        client.finishRecording();
        // A finish request needs a verified run, so these cases must pass their checkpoint first.
        // The checkpoint cases fail before they get that far.
        if (std::string(path) == "/v1/finish")
        {
            ASSERT_TRUE(reaches(client, State::verified));
            ASSERT_TRUE(client.publish("NOVA"));
        }
        ASSERT_TRUE(reaches(client, State::failed));
        EXPECT_EQ(client.copySnapshot().status, message);
        EXPECT_FALSE(client.publish("NOVA")) << "publishing only from the verified state";
    }
}

TEST(RankingClient, WorldRepliesAreValidatedAndKeepThePreviousList)
{
    RankingTestService service;
    service.addWorldEntry("NOVA", 9000, 3, 600, 2);
    service.addWorldEntry("PIXEL", 700, 1, 0, 0);
    Online client;
    // A run is left recording on purpose, so that each fetch below can be shown not to disturb it.
    // It is joined before any script is set, and its start is therefore not held.
    const auto seed = joinLive(client);
    juce::ignoreUnused(seed);
    // The first list is held so the loading message can be seen before it lands.
    service.setScript([](const std::string& path, int, Reply& r) { r.hold = path == "/v1/scores"; });
    client.fetchWorld();
    ASSERT_TRUE(service.waitUntilHolding(1));
    EXPECT_EQ(client.copySnapshot().worldStatus, Messages::loadingWorld);
    EXPECT_TRUE(client.copySnapshot().worldLoading);
    service.release();
    ASSERT_TRUE(eventually([&] { return !client.copySnapshot().worldLoading; }));
    ASSERT_EQ(client.copySnapshot().world.size(), 2u);

    // The var shares ownership of the new object by reference count, so nothing here deletes it.
    // An accepted date has ten characters, as in 2026-12-14.
    const auto entry = [](const juce::String& date) {
        auto* o = new juce::DynamicObject();
        o->setProperty("nick", "ORBIT");
        o->setProperty("date", date);
        o->setProperty("score", 10);
        o->setProperty("level", 1);
        o->setProperty("seconds", 5);
        o->setProperty("difficulty", 1);
        return juce::var(o);
    };
    const auto scores = [](juce::Array<juce::var> list) {
        return [list](Reply& r) { r.json->setProperty("scores", list); };
    };
    juce::Array<juce::var> twentyOne, twenty;
    for (int k = 0; k < 21; ++k)
        twentyOne.add(entry("2026-12-14"));
    // The copy has its own list, so removing one entry from it leaves the other at 21. The two
    // sizes lie on either side of the limit.
    twenty = twentyOne;
    twenty.remove(0);
    // The order matters. The refused replies come first and each must leave the two entries loaded
    // above; the accepted ones come last because they replace the list, first with 20 entries and
    // then with none.
    const std::vector<std::tuple<const char*, std::function<void(Reply&)>, const char*, std::size_t>> cases {
        { "21 entries", scores(twentyOne), Messages::invalidWorld, 2u },
        { "a 9-character date", scores({ entry("2026-12-1") }), Messages::invalidWorld, 2u },
        { "another protocol", [](Reply& r) { r.json->setProperty("protocol", 2); }, Messages::invalidWorld, 2u },
        { "a score of 0", scores({ juce::JSON::parse("{\"nick\":\"A\",\"date\":\"2026-12-14\",\"score\":0,\"level\":1,\"seconds\":1}") }),
          Messages::invalidWorld, 2u },
        { "a nickname of 33 characters",
          scores({ juce::JSON::parse("{\"nick\":\"" + juce::String::repeatedString("n", 33)
                                     + "\",\"date\":\"2026-12-14\",\"score\":1,\"level\":1,\"seconds\":1}") }),
          Messages::invalidWorld, 2u },
        { "429", [](Reply& r) { r.status = 429; }, Messages::worldUnavailable, 2u },
        { "no JSON", [](Reply& r) { r.raw = "<html>"; }, Messages::worldUnavailable, 2u },
        { "20 entries", scores(twenty), Messages::worldSeason, 20u },
        { "an empty list", scores({}), Messages::emptyWorld, 0u },
    };
    for (const auto& [name, edit, status, size] : cases)
    {
        SCOPED_TRACE(name);
        service.setScript([&edit = edit](const std::string& path, int, Reply& r) {
            if (path == "/v1/scores")
                edit(r);
        });
        client.fetchWorld();
        ASSERT_TRUE(eventually([&] { return !client.copySnapshot().worldLoading; }));
        const auto s = client.copySnapshot();
        EXPECT_EQ(s.worldStatus, juce::String(juce::CharPointer_UTF8(status)));
        EXPECT_EQ(s.world.size(), size);
        EXPECT_EQ(s.state, static_cast<std::int32_t>(State::recording)) << "the run is untouched";
    }
}

TEST(RankingClient, WithoutAServiceEveryRequestFailsAndPlayGoesOn)
{
    // This test creates no RankingTestService and depends on the base address being empty. With
    // one set, the failures expected below would not be certain.
    ASSERT_TRUE(Online::service().base.isEmpty()) << "this build has no ranking service";
    Online client;
    EXPECT_FALSE(client.publish("NOVA"));
    client.startRun(1);
    ASSERT_TRUE(reaches(client, State::failed));
    EXPECT_EQ(client.copySnapshot().status, Messages::unavailable);
    // The world list has its own loading flag and status line, so it is checked separately from
    // the run that has just failed.
    client.fetchWorld();
    ASSERT_TRUE(eventually([&] { return !client.copySnapshot().worldLoading; }));
    EXPECT_EQ(client.copySnapshot().worldStatus, Messages::worldUnavailable);
}

TEST(RankingClient, PublishReplayRefusesWhatCannotBeARun)
{
    // Each entry of `frames` makes a chunk of three bytes per frame. `lastBytes` adds one chunk
    // measured in bytes, for sizes that are no whole number of frames.
    const auto chunksOf = [](std::vector<int> frames, int lastBytes = -1) {
        std::vector<Online::ReplayChunk> chunks;
        for (const auto f : frames)
            chunks.push_back({ std::vector<std::uint8_t>(static_cast<std::size_t>(f) * 3u, 0), 10, 1 });
        // -1 means no extra chunk, while 0 does add an empty one, so the test must include zero.
        if (lastBytes >= 0)
            chunks.push_back({ std::vector<std::uint8_t>(static_cast<std::size_t>(lastBytes), 0), 10, 1 });
        return chunks;
    };
    // 37 * 1,920 = 71,040 frames; 960 more make exactly 72,000, which is accepted, and 961 make
    // 72,001, which is not. The 39 chunks hold one frame each, so they are refused for their
    // number and not for their length.
    const std::vector<int> full37(37, 1920), full38(38, 1920), full39(39, 1);
    auto fullPlusHalf = full37;
    fullPlusHalf.push_back(960);
    auto fullPlusOver = full37;
    fullPlusOver.push_back(961);
    const std::vector<std::tuple<const char*, std::uint32_t, std::vector<Online::ReplayChunk>, bool>> cases {
        { "37 full chunks and one of 960 frames", 5u, chunksOf(fullPlusHalf), true },
        { "38 full chunks", 5u, chunksOf(full38), false },
        { "39 chunks", 5u, chunksOf(full39), false },
        { "72,001 frames", 5u, chunksOf(fullPlusOver), false },
        { "a chunk of 5,761 bytes", 5u, chunksOf({}, 5761), false },
        { "a chunk of 5,759 bytes", 5u, chunksOf({}, 5759), false },
        { "a chunk of 5,760 bytes", 5u, chunksOf({}, 5760), true },
        { "an empty chunk", 5u, chunksOf({ 10 }, 0), false },
        { "no chunks", 5u, chunksOf({}), false },
        { "seed 0", 0u, chunksOf({ 10 }), false },
    };
    // An accepted replay's start is held: the run stays joining while it is read.
    RankingTestService service;
    service.setScript([](const std::string& path, int, Reply& r) { r.hold = path == "/v1/start"; });
    // Only accepted replays reach the service, so the hold count follows them and not the case
    // index.
    int held = 0;
    for (const auto& [name, seed, chunks, accepted] : cases)
    {
        SCOPED_TRACE(name);
        Online client;
        // The snapshot is taken after the cancel, so the generation check below measures
        // publishReplay alone.
        client.cancelRun();
        const auto before = client.copySnapshot();
        EXPECT_EQ(client.publishReplay(seed, chunks, "NOVA", 1), accepted);
        const auto after = client.copySnapshot();
        // The generation rises by one for an accepted replay. A refused one must leave both the
        // generation and the idle state as they were.
        EXPECT_EQ(after.generation, before.generation + (accepted ? 1u : 0u));
        EXPECT_EQ(after.state, static_cast<std::int32_t>(accepted ? State::joining : State::idle));
        if (accepted)
            letHeldReplyGo(service, ++held);
    }
}

TEST(RankingClient, ABacklogOfFourChunksEndsTheRunAndRecordNeverWaits)
{
    RankingTestService service;
    // Only checkpoints stall, so the run can still be joined.
    service.setScript([](const std::string& path, int, Reply& r) { r.stall = path == "/v1/checkpoint"; });
    // Held by pointer so that the test can destroy it at a chosen moment and time it.
    auto client = std::make_unique<Online>();
    const auto seed = joinLive(*client);
    ViduduVozorModel m(seed);
    m.difficulty = 1;
    // Unlike playLive, this does not wait for confirmations, which lets the backlog build up.
    const auto frame = [&] {
        const auto word = follow(m);
        tembra::ui::stepViduduVozor(m, word);
        client->record(word, m.score, m.level);
    };
    for (int f = 0; f < Online::liveChunkFrames; ++f)
        frame();
    // The worker must have taken the first chunk before more are recorded. Otherwise it would
    // still be among the waiting ones, and the limit would be reached one chunk too early.
    ASSERT_TRUE(service.waitUntilHolding(1)) << "the first chunk is in flight and stalls";
    // Recording goes on while the request hangs: four more chunks wait.
    for (int f = 0; f < 4 * Online::liveChunkFrames; ++f)
        frame();
    EXPECT_EQ(client->copySnapshot().state, static_cast<std::int32_t>(State::recording));
    EXPECT_EQ(client->copySnapshot().recordedFrames, 5 * Online::liveChunkFrames);
    // Five chunks are recorded, one in flight and four waiting, which is still allowed. The next
    // frame ends the run and is not counted, so recordedFrames stays at five chunks.
    frame();
    auto s = client->copySnapshot();
    EXPECT_EQ(s.state, static_cast<std::int32_t>(State::failed));
    EXPECT_EQ(s.status, Messages::tooSlow);
    EXPECT_EQ(s.recordedFrames, 5 * Online::liveChunkFrames);

    // The destructor cancels the stalled request instead of waiting for the server.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    client.reset();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
}

TEST(RankingClient, TheDestructorCancelsAStalledStart)
{
    RankingTestService service;
    service.setScript([](const std::string&, int, Reply& r) { r.stall = true; });
    auto client = std::make_unique<Online>();
    client->startRun(0);
    // Without this wait the client could be destroyed before its request was out, and no stalled
    // request would be tested.
    ASSERT_TRUE(service.waitUntilHolding(1));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    client.reset();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
}

TEST(RankingClient, RepliesToACancelledOrRestartedRunChangeNothing)
{
    RankingTestService service;
    std::vector<std::int64_t> issuedSeeds;
    // Notes every issued seed and holds the start reply of one call.
    const auto holdingStart = [&issuedSeeds](int heldCall) {
        // The held call number is copied because the parameter ends with the outer call. The
        // script counts starts from 0 apart from other paths, so the world fetch made by settle
        // does not shift the numbers.
        return [&issuedSeeds, heldCall](const std::string& path, int call, Reply& r) {
            if (path != "/v1/start")
                return;
            issuedSeeds.push_back(static_cast<juce::int64>(r.json->getProperty("seed")));
            r.hold = call == heldCall;
        };
    };
    service.setScript(holdingStart(0));
    {
        Online client;
        client.startRun(1);
        ASSERT_TRUE(service.waitUntilHolding(1));
        // Cancelling comes before the release, so the reply arrives for a run that no longer
        // exists. settle then waits until the worker is past it; reading the snapshot earlier
        // would pass without the reply having been handled.
        client.cancelRun();
        service.release();
        settle(client);
        const auto s = client.copySnapshot();
        EXPECT_EQ(s.state, static_cast<std::int32_t>(State::idle));
        EXPECT_EQ(s.status, Messages::joining) << "cancelling keeps the status line";
        EXPECT_EQ(s.seed, 0u);
    }
    service.setScript(holdingStart(1));
    Online client;
    client.startRun(1);
    ASSERT_TRUE(service.waitUntilHolding(2));
    // The second start is requested while the first is still held. Releasing the first lets the
    // worker go on to the second, whose reply alone may make the client ready.
    client.startRun(2);
    service.release();
    ASSERT_TRUE(reaches(client, State::ready));
    // The three starts are the cancelled one, the replaced one and the current one, so the seed
    // that counts is at index 2.
    ASSERT_EQ(issuedSeeds.size(), 3u);
    EXPECT_EQ(client.copySnapshot().seed, static_cast<std::uint32_t>(issuedSeeds[2])) << "only the second run's reply counts";
    EXPECT_EQ(static_cast<int>(service.bodies("/v1/start").back()["difficulty"]), 2);
}
