/*
 * Talks to the ranking service from a low-priority thread, so that play does not wait for the
 * network. The public calls note what is wanted in flags, queued input chunks and a snapshot under
 * one lock and wake the thread; run() takes one job at a time, sends it unlocked and applies the
 * reply under the lock. A live run goes from startRun through beginRecording, record and
 * finishRecording to publish, while publishReplay hands over a finished run whole. A generation
 * number keeps replies of a cancelled or replaced run from touching the current one.
 */
#include "ui/game/ViduduVozorOnline.h"

#include "ui/game/ViduduVozorRankingReplies.h"
#include "ui/game/ViduduVozorScores.h"

#include <mutex>
#include <string>
#include <utility>

// The ranking service a release build talks to (scheme and host); none by default.
#ifndef TEMBRA3_RANKING_SERVICE
    #define TEMBRA3_RANKING_SERVICE ""
#endif

namespace tembra::ui
{
namespace
{
constexpr int readBlockBytes = 1024;
constexpr int idleWaitMs = 100;
constexpr int httpOk = 200, httpTooManyRequests = 429;
const char* const requestHeaders = "Accept: application/json\r\n"
                                   "Content-Type: application/json\r\n"
                                   "User-Agent: Tembra3-ViduduVozor/1\r\n";

std::mutex serviceMutex;
ViduduVozorOnline::Service testService;

// A JSON object with its properties in the order given, as multi-line text.
juce::String object(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty(key, value);
    return juce::JSON::toString(juce::var(o), false);
}

// The stream pointer of an exchange, cleared under the lock however the
// exchange ends.
struct CurrentStreamScope
{
    CurrentStreamScope(juce::CriticalSection& l, services::net::HttpsStreamPtr& slot, services::net::HttpsStreamPtr stream)
        : lock(l), current(slot)
    {
        const juce::ScopedLock held(lock);
        current = std::move(stream);
    }
    ~CurrentStreamScope()
    {
        const juce::ScopedLock held(lock);
        current.reset();
    }
    juce::CriticalSection& lock;
    services::net::HttpsStreamPtr& current;
    JUCE_DECLARE_NON_COPYABLE(CurrentStreamScope)
};
} // namespace

// A test service wins as soon as it has a base. The result is a copy, so the mutex is not held
// during the request; with an empty base, request gives up before opening a stream.
ViduduVozorOnline::Service ViduduVozorOnline::service()
{
    const std::lock_guard<std::mutex> held(serviceMutex);
    return testService.base.isNotEmpty() ? testService : Service { TEMBRA3_RANKING_SERVICE, {} };
}

void ViduduVozorOnline::setServiceForTesting(const Service& replacement)
{
    const std::lock_guard<std::mutex> held(serviceMutex);
    testService = replacement;
}

ViduduVozorOnline::ViduduVozorOnline(StreamFactory factory)
    : juce::Thread("Vidudu Vozor ranking"), streamFactory(std::move(factory))
{
    snapshot.status = Messages::idle;
    building.reserve(static_cast<std::size_t>(liveChunkFrames * frameBytes));
}

// The order matters: the thread is told to exit first, then a blocked exchange is cancelled, then
// an idle wait is woken. The stream is cancelled outside the lock, because the thread needs that
// lock to clear currentStream. The final wait has no time limit, so cancel has to end a blocking
// read.
ViduduVozorOnline::~ViduduVozorOnline()
{
    signalThreadShouldExit();
    services::net::HttpsStreamPtr inFlight;
    {
        const juce::ScopedLock held(lock);
        inFlight = currentStream;
    }
    if (inFlight != nullptr)
        inFlight->cancel();
    notify();
    waitForThreadToExit(-1);
}

// Starts the thread at the first need and leaves it running. A notify that comes while the thread
// is busy is kept, and its next wait returns at once.
void ViduduVozorOnline::wake()
{
    if (!isThreadRunning())
        startThread(juce::Thread::Priority::low);
    notify();
}

// To be called with the lock held, like dropRun, fail and queueBuilding.
void ViduduVozorOnline::setState(State state, const juce::String& status)
{
    snapshot.state = static_cast<std::int32_t>(state);
    snapshot.status = status;
}

void ViduduVozorOnline::dropRun()
{
    queuedChunks.clear();
    building.clear();
    ticket.clear();
}

// Leaves nothing of the run for the thread to pick up. A pending world request is kept, since it
// does not belong to the run.
void ViduduVozorOnline::fail(const juce::String& message)
{
    setState(State::failed, message);
    dropRun();
    pendingPublish = false;
    pendingStart = false;
}

// Replaces whatever run there was. The raised generation makes run() discard the reply of a
// request still under way for the old one. The difficulty is forced into 0 to 2.
void ViduduVozorOnline::startRun(int newDifficulty)
{
    const juce::ScopedLock held(lock);
    difficulty = juce::jlimit(0, 2, newDifficulty);
    ++snapshot.generation;
    setState(State::joining, Messages::joining);
    snapshot.recordedFrames = 0;
    snapshot.verifiedFrames = 0;
    dropRun();
    buildingScore = 0;
    buildingLevel = 1;
    replay = pendingPublish = recordingFinished = false;
    pendingStart = true;
    wake();
}

// Succeeds only once the service has answered the start and its seed is known; otherwise seed is
// left as it was.
bool ViduduVozorOnline::beginRecording(std::uint32_t& seed)
{
    const juce::ScopedLock held(lock);
    if (!inState(State::ready))
        return false;
    setState(State::recording, juce::CharPointer_UTF8(Messages::recording));
    seed = snapshot.seed;
    return true;
}

// Takes the word of one model step with the score and level after it. Outside of recording it does
// nothing, so the game may go on calling after a failure.
void ViduduVozorOnline::record(ViduduVozorInput input, int score, int level)
{
    const juce::ScopedLock held(lock);
    if (!inState(State::recording) || recordingFinished)
        return;
    // The queue grows when the service answers more slowly than the game plays. At either limit
    // the online run fails as a whole, because the chunks must follow one another without a gap.
    if (snapshot.recordedFrames >= maxFrames || static_cast<int>(queuedChunks.size()) >= maxQueuedChunks)
    {
        fail(Messages::tooSlow);
        return;
    }
    building.push_back(static_cast<std::uint8_t>(input & 0xFFu));
    building.push_back(static_cast<std::uint8_t>((input >> 8) & 0xFFu));
    building.push_back(static_cast<std::uint8_t>((input >> 16) & 0xFFu));
    buildingScore = score;
    buildingLevel = level;
    ++snapshot.recordedFrames;
    if (building.size() >= static_cast<std::size_t>(liveChunkFrames * frameBytes))
        queueBuilding();
}

// The move hands the bytes over, so the buffer is set up afresh with room for a full chunk, which
// spares record from growing it.
void ViduduVozorOnline::queueBuilding()
{
    queuedChunks.push_back({ std::move(building), buildingScore, buildingLevel });
    buildingScore = 0;
    buildingLevel = 1;
    building = {};
    building.reserve(static_cast<std::size_t>(liveChunkFrames * frameBytes));
    wake();
}

void ViduduVozorOnline::finishRecording()
{
    const juce::ScopedLock held(lock);
    if (!inState(State::recording))
        return;
    // The last, shorter chunk must be queued too; run() declares the run verified only when the
    // queue is empty.
    if (!building.empty())
        queueBuilding();
    recordingFinished = true;
    setState(State::verifying, Messages::verifyingFinal);
    wake();
}

bool ViduduVozorOnline::publish(const juce::String& nickname)
{
    const juce::ScopedLock held(lock);
    if (!inState(State::verified))
        return false;
    nick = ViduduVozorScores::cleanNick(nickname);
    pendingPublish = true;
    setState(State::publishing, Messages::publishing);
    wake();
    return true;
}

// Everything is checked before anything is changed, so a refused replay leaves the present run as
// it was. Accepted, it takes over the run completely and needs no later publish: run() starts it,
// sends the chunks in order and finishes with the name stored here.
bool ViduduVozorOnline::publishReplay(std::uint32_t seed, const std::vector<ReplayChunk>& chunks,
                                      const juce::String& nickname, int newDifficulty)
{
    const juce::ScopedLock held(lock);
    if (seed == 0 || chunks.empty() || chunks.size() > static_cast<std::size_t>(maxReplayChunks))
        return false;
    std::size_t frames = 0;
    for (const auto& chunk : chunks)
    {
        // Whole frames only: with three bytes a frame, 300 bytes are 100 frames, and 301 are
        // refused.
        const auto size = chunk.inputs.size();
        if (size == 0 || size > static_cast<std::size_t>(replayChunkFrames * frameBytes) || size % frameBytes != 0)
            return false;
        frames += size / frameBytes;
    }
    if (frames > static_cast<std::size_t>(maxFrames))
        return false;

    difficulty = juce::jlimit(0, 2, newDifficulty);
    ++snapshot.generation;
    setState(State::joining, Messages::verifyingReplay);
    snapshot.recordedFrames = static_cast<std::int32_t>(frames);
    snapshot.verifiedFrames = 0;
    snapshot.seed = seed;
    replaySeed = seed;
    queuedChunks.assign(chunks.begin(), chunks.end());
    building.clear();
    ticket.clear();
    nick = ViduduVozorScores::cleanNick(nickname);
    pendingStart = replay = recordingFinished = true;
    pendingPublish = false;
    wake();
    return true;
}

// Independent of the run: it may be called in any state, and run() serves it when the run has
// nothing to send.
void ViduduVozorOnline::fetchWorld()
{
    const juce::ScopedLock held(lock);
    pendingWorld = true;
    snapshot.worldLoading = true;
    snapshot.worldStatus = Messages::loadingWorld;
    wake();
}

// Does not break off a request under way; the new generation makes the reply to a run request
// count for nothing. The status text stays.
void ViduduVozorOnline::cancelRun()
{
    const juce::ScopedLock held(lock);
    ++snapshot.generation;
    replay = pendingPublish = recordingFinished = pendingStart = false;
    dropRun();
    snapshot.state = static_cast<std::int32_t>(State::idle);
}

ViduduVozorOnline::Snapshot ViduduVozorOnline::copySnapshot() const
{
    const juce::ScopedLock held(lock);
    return snapshot;
}

// Runs on the ranking thread without the lock, except where currentStream is set and cleared. Any
// failure, even halfway through the body, returns an empty Reply, so a status is only seen
// together with a completely read body.
ViduduVozorOnline::Reply ViduduVozorOnline::request(const juce::String& path, const juce::String& body)
{
    const auto target = service();
    if (target.base.isEmpty() || threadShouldExit())
        return {};
    const auto url = target.base + path;
    services::net::HttpsStreamPtr stream;
    if (streamFactory)
        stream = streamFactory(url, body);
    else
    {
        services::net::HttpsSettings settings;
        settings.trustAnchors = target.trustAnchors;
        settings.connectTimeoutMs = connectTimeoutMs;
        stream = services::net::openHttpsStream(url, settings, body);
    }
    if (stream == nullptr)
        return {};
    const CurrentStreamScope inFlight(lock, currentStream, stream);
    // The destructor cancels what it finds in currentStream after asking the
    // thread to exit, so a stream set before this check is always reached.
    if (threadShouldExit())
        return {};
    stream->setExtraHeaders(requestHeaders);
    if (!stream->connect() || stream->isError())
        return {};
    Reply reply;
    reply.status = stream->getStatusCode();
    std::string bytes;
    char block[readBlockBytes];
    while (!stream->isExhausted())
    {
        const int got = stream->read(block, readBlockBytes);
        if (got < 0)
            return {};
        if (got == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(got) > static_cast<std::size_t>(maxReplyBytes))
        {
            stream->cancel();
            return {};
        }
        bytes.append(block, static_cast<std::size_t>(got));
    }
    // A broken connection can end the loop like a complete body; the error flag tells them apart.
    if (stream->isError() || threadShouldExit())
        return {};
    reply.json = ranking::parseReply(bytes.data(), bytes.size());
    return reply;
}

void ViduduVozorOnline::failRequest(const Reply& reply)
{
    fail(reply.status == httpTooManyRequests ? Messages::limitReached : Messages::unavailable);
}

// Each round takes one job and copies its data under the lock, sends it without the lock, then
// applies the reply under the lock again. As one thread does this, chunks go out one at a time and
// in order, each after the reply to the one before.
void ViduduVozorOnline::run()
{
    while (!threadShouldExit())
    {
        Job job = Job::none;
        ReplayChunk chunk;
        std::uint32_t generation = 0;
        std::int32_t accepted = 0, expectedScore = 0, expectedLevel = 1;
        juce::String sentTicket, sentNick;
        bool replayMode = false;
        std::uint32_t seedSent = 0;
        int runDifficulty = 0;
        {
            const juce::ScopedLock held(lock);
            generation = snapshot.generation;
            accepted = snapshot.verifiedFrames;
            sentTicket = ticket;
            sentNick = nick;
            replayMode = replay;
            seedSent = replaySeed;
            runDifficulty = difficulty;
            // The start goes first because its reply brings the ticket that the chunks are sent
            // with.
            if (pendingStart)
            {
                pendingStart = false;
                job = Job::start;
            }
            else if (!queuedChunks.empty())
            {
                chunk = std::move(queuedChunks.front());
                queuedChunks.pop_front();
                job = Job::checkpoint;
            }
            else if (pendingPublish)
            {
                pendingPublish = false;
                job = Job::finish;
            }
            else if (recordingFinished && inState(State::verifying))
            {
                // Reached only with an empty queue and the last reply applied, so every chunk has
                // been accepted. A replay goes on to finish by itself, a live run waits for
                // publish.
                if (replay)
                {
                    snapshot.state = static_cast<std::int32_t>(State::publishing);
                    job = Job::finish;
                }
                else
                    setState(State::verified, Messages::verified);
            }
            if (job == Job::finish)
            {
                expectedScore = verifiedScore;
                expectedLevel = verifiedLevel;
            }
            if (job == Job::none && pendingWorld)
            {
                pendingWorld = false;
                job = Job::world;
            }
        }
        if (job == Job::none)
        {
            wait(idleWaitMs);
            continue;
        }

        Reply reply;
        switch (job)
        {
            case Job::start:
                // The seed goes as a 64-bit integer, since 4000000000, for example, does not fit a
                // signed 32-bit one.
                reply = request("/v1/start",
                                replayMode ? object({ { "protocol", ranking::protocolFor(runDifficulty) },
                                                      { "difficulty", runDifficulty },
                                                      { "replay", true },
                                                      { "seed", static_cast<juce::int64>(seedSent) } })
                                           : object({ { "protocol", ranking::protocolFor(runDifficulty) },
                                                      { "difficulty", runDifficulty } }));
                break;
            case Job::checkpoint:
                reply = request("/v1/checkpoint",
                                object({ { "ticket", sentTicket },
                                         { "inputs", juce::Base64::toBase64(chunk.inputs.data(), chunk.inputs.size()) },
                                         { "score", chunk.score },
                                         { "level", chunk.level } }));
                break;
            case Job::finish:
                reply = request("/v1/finish", object({ { "ticket", sentTicket }, { "nick", sentNick } }));
                break;
            case Job::world:
                reply = request("/v1/scores", {});
                break;
            case Job::none:
                break;
        }
        if (threadShouldExit())
            return;

        const juce::ScopedLock held(lock);
        if (job != Job::world && generation != snapshot.generation)
            continue; // the run was cancelled or restarted meanwhile
        const bool answered = reply.status == httpOk && ranking::isJsonObject(reply.json);
        switch (job)
        {
            case Job::start:
                if (!answered)
                    failRequest(reply);
                else if (const auto start = ranking::readStart(reply.json, ranking::protocolFor(runDifficulty), replayMode, seedSent))
                {
                    ticket = start->ticket;
                    snapshot.seed = start->seed;
                    if (replayMode)
                        setState(State::verifying, Messages::checkingReplay);
                    else
                        setState(State::ready, Messages::ready);
                }
                else
                    fail(Messages::needsUpdate);
                break;
            case Job::checkpoint:
            {
                // The frame total expected after this chunk: with 240 frames accepted before and
                // 720 bytes at three bytes a frame, 240 + 240 = 480.
                const auto frames = static_cast<std::int64_t>(accepted) + static_cast<std::int64_t>(chunk.inputs.size() / frameBytes);
                if (!answered)
                    failRequest(reply);
                else if (const auto checkpoint = ranking::readCheckpoint(reply.json, frames, chunk.score, chunk.level))
                {
                    // The new ticket is sent with the next request, so it must be stored before
                    // another job is taken.
                    ticket = checkpoint->ticket;
                    snapshot.verifiedFrames = checkpoint->frames;
                    verifiedScore = chunk.score;
                    verifiedLevel = chunk.level;
                }
                else
                    fail(Messages::mismatch);
                break;
            }
            case Job::finish:
                if (!answered)
                    failRequest(reply);
                else if (const auto published = ranking::readFinish(reply.json, expectedScore, expectedLevel))
                {
                    setState(State::published, Messages::published + ViduduVozorScores::cleanNick(*published));
                    ticket.clear();
                    pendingWorld = true;
                    snapshot.worldLoading = true;
                }
                else
                    fail(Messages::notConfirmed);
                break;
            case Job::world:
                // A failed load changes only the loading flag and the status text; the list loaded
                // before stays.
                snapshot.worldLoading = false;
                if (!answered)
                    snapshot.worldStatus = Messages::worldUnavailable;
                else if (auto world = ranking::readWorld(reply.json))
                {
                    snapshot.world = std::move(*world);
                    snapshot.worldStatus = snapshot.world.empty() ? juce::String(Messages::emptyWorld)
                                                                  : juce::String(juce::CharPointer_UTF8(Messages::worldSeason));
                }
                else
                    snapshot.worldStatus = Messages::invalidWorld;
                break;
            case Job::none:
                break;
        }
    }
}
} // namespace tembra::ui
