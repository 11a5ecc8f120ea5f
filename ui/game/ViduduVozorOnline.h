// The game's world-ranking client. A run counts online only when the ranking
// service has replayed it: the service issues a seed and a ticket, the client
// streams the run's input words to it in checkpoints with the score and level
// it reached, and every reply must confirm what the service's own replay
// obtained. A run played offline can be verified afterwards from its recorded
// replay. Every failure ends the online side with a fixed message; local play
// and the local score table are never touched.
//
// One worker thread per client does the network exchanges; every other
// operation runs on the message thread, returns at once and holds `lock` for
// its whole body. The panel polls a copy of `snapshot` under that lock.
#pragma once

#include "game/ViduduVozorModel.h"
#include "services/net/HttpsStream.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace tembra::ui
{
class ViduduVozorOnline : public juce::Thread
{
public:
    // The input words of up to 1,920 frames, three bytes each (paddle low,
    // paddle high, flags), and the model's score and level after the last.
    struct ReplayChunk
    {
        std::vector<std::uint8_t> inputs;
        std::int32_t score = 0;
        std::int32_t level = 1;
    };

    // One row of the world ranking.
    struct Entry
    {
        juce::String nick, date;
        std::int32_t score = 0, level = 1, seconds = 0, difficulty = 0;
    };

    enum class State : std::int32_t
    {
        idle = 0,
        joining = 1,
        ready = 2,
        recording = 3,
        verifying = 4,
        verified = 5,
        publishing = 6,
        published = 7,
        failed = 8
    };

    struct Snapshot
    {
        std::int32_t state = 0;
        juce::String status { "Choose an online run to enter the world ranking." };
        juce::String worldStatus;
        std::vector<Entry> world;
        bool worldLoading = false;
        std::int32_t recordedFrames = 0; // frames recorded or submitted in this run
        std::int32_t verifiedFrames = 0; // frames the service has accepted
        std::uint32_t seed = 0;          // as issued by the service
        std::uint32_t generation = 0;    // + 1 on every startRun, publishReplay and cancelRun
    };

    // Where the ranking service lives (scheme and host, no trailing slash)
    // and the authorities trusted for it (empty: the system's trust store).
    struct Service
    {
        juce::String base;
        juce::File trustAnchors;
    };
    // The service in force: none in this build unless one was compiled in,
    // so every request fails and play goes on locally. [any]
    static Service service();
    // Test-only: points the client at another service; an empty base
    // restores the built-in one. [any]
    static void setServiceForTesting(const Service& replacement);

    // Builds the stream of one exchange (full URL, request body) in place of
    // the real transport; a null stream counts as no connection.
    using StreamFactory = std::function<services::net::HttpsStreamPtr(const juce::String& url, const juce::String& body)>;

    static constexpr int liveChunkFrames = 480;
    static constexpr int replayChunkFrames = 1920;
    static constexpr int maxFrames = 72000;
    static constexpr int maxReplayChunks = 38;
    static constexpr int maxQueuedChunks = 4;
    static constexpr int frameBytes = 3;
    static constexpr int maxReplyBytes = 16384;
    static constexpr int connectTimeoutMs = 5000;

    // The fixed texts the client and the panel show.
    struct Messages
    {
        static constexpr const char* idle = "Choose an online run to enter the world ranking.";
        static constexpr const char* joining = "Joining online run...";
        static constexpr const char* verifyingReplay = "Verifying your completed run...";
        static constexpr const char* ready = "Online run ready";
        static constexpr const char* recording = "Online run \xc2\xb7 up to 10 minutes";
        static constexpr const char* verifyingFinal = "Verifying final moves...";
        static constexpr const char* checkingReplay = "Checking your recorded moves...";
        static constexpr const char* verified = "Verified. Share your nickname and score.";
        static constexpr const char* publishing = "Publishing your score...";
        static constexpr const char* published = "Published as ";
        static constexpr const char* limitReached = "Online limit reached. Continue locally.";
        static constexpr const char* unavailable = "Online verification unavailable. Continue locally.";
        static constexpr const char* needsUpdate = "Online service needs an application update.";
        static constexpr const char* mismatch = "Replay did not match. Continue locally.";
        static constexpr const char* notConfirmed = "Could not confirm publication. Local score is kept.";
        static constexpr const char* tooSlow = "Connection too slow. Continue locally.";
        static constexpr const char* loadingWorld = "Loading world scores...";
        static constexpr const char* worldUnavailable = "World ranking unavailable. Try again later.";
        static constexpr const char* invalidWorld = "Invalid scoreboard response.";
        static constexpr const char* emptyWorld = "The first place awaits you.";
        static constexpr const char* worldSeason = "Verified online runs \xc2\xb7 season 1";
        static constexpr const char* replayRefused = "Online replay unavailable. Your local score is kept.";
    };

    explicit ViduduVozorOnline(StreamFactory factory = {});
    // Cancels a request in flight and waits for the worker, which then
    // returns at once.
    ~ViduduVozorOnline() override;

    // Begins a live run: the service issues its seed.
    void startRun(int difficulty);
    // Takes an issued live run into recording: true, with its seed, when the
    // run was ready.
    bool beginRecording(std::uint32_t& seed);
    // One simulated frame of a recording run: its input word and the model's
    // score and level after it. Never waits on the network.
    void record(ViduduVozorInput input, int score, int level);
    // The run's game ended: the rest is uploaded and checked.
    void finishRecording();
    // Publishes a verified live run under this nickname; false outside the
    // verified state.
    bool publish(const juce::String& nickname);
    // Verifies and publishes a completed local run from its replay; false,
    // changing nothing, for a replay that cannot be one.
    bool publishReplay(std::uint32_t seed, const std::vector<ReplayChunk>& chunks, const juce::String& nickname,
                       int difficulty);
    void fetchWorld();
    // Ends the run; a reply still in flight is dropped. The status line, the
    // world list and a pending world fetch stay.
    void cancelRun();

    Snapshot copySnapshot() const;

    juce::CriticalSection lock;
    Snapshot snapshot;

private:
    enum class Job
    {
        none,
        start,
        checkpoint,
        finish,
        world
    };
    struct Reply
    {
        int status = 0;
        juce::var json;
    };

    void run() override;
    void wake();
    // Lock held by the caller.
    void queueBuilding();
    void fail(const juce::String& message);
    void dropRun();
    void setState(State state, const juce::String& status);
    bool inState(State state) const noexcept { return snapshot.state == static_cast<std::int32_t>(state); }
    // One HTTP exchange without the lock: status 0 and no JSON for anything
    // but a complete, bounded reply.
    Reply request(const juce::String& path, const juce::String& body);
    // A failed exchange of a run's job.
    void failRequest(const Reply& reply);

    StreamFactory streamFactory;
    services::net::HttpsStreamPtr currentStream;
    std::int32_t difficulty = 0;
    std::deque<ReplayChunk> queuedChunks;
    std::vector<std::uint8_t> building;
    std::int32_t buildingScore = 0, buildingLevel = 1;
    juce::String ticket;
    juce::String nick;
    bool pendingStart = false, pendingWorld = false, pendingPublish = false;
    bool recordingFinished = false;
    bool replay = false;
    std::uint32_t replaySeed = 0;
    std::int32_t verifiedScore = 0, verifiedLevel = 1;

    JUCE_DECLARE_NON_COPYABLE(ViduduVozorOnline)
};
} // namespace tembra::ui
