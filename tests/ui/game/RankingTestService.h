// A ranking service for tests on 127.0.0.1 over TLS with a throwaway
// authority. It issues seeds and tickets, replays every checkpoint's input
// words through the real game model and answers with the frame count, score
// and level its own replay reached, publishes verified runs and serves the
// world list. A test may change any reply (status, fields, raw bytes), hold a
// reply until it lets it go, or stall a connection. While it lives, the
// game's ranking client talks to it.
#pragma once

#include "game/ViduduVozorModel.h"
#include "tests/services/updates/LoopbackTlsServer.h"
#include "ui/game/ViduduVozorOnline.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tembra::test::game
{
class RankingTestService
{
public:
    // What a test may change about one reply before it is sent.
    struct Reply
    {
        juce::DynamicObject::Ptr json; // the reply the service built
        int status = 200;
        std::optional<std::string> raw; // sent instead of the JSON text
        bool stall = false;             // send nothing and hold the connection
        bool hold = false;              // wait until release() before answering
    };
    // Called for each request with its path ("/v1/start", ...) and how many
    // requests of that path came before it.
    using Script = std::function<void(const std::string& path, int call, Reply& reply)>;

    RankingTestService();
    ~RankingTestService();

    void setScript(Script newScript);
    // Lets a held reply go.
    void release();
    // True once `count` replies in all were held or stalled.
    bool waitUntilHolding(int count = 1, int timeoutMs = 10000);

    // The Host header value requests carry.
    juce::String host() const { return "127.0.0.1:" + juce::String(server->port()); }
    // Every request as received (head and body), and the bodies of a path as JSON.
    std::vector<std::string> requests() const { return server->requests(); }
    std::vector<juce::var> bodies(const std::string& path) const;
    void addWorldEntry(const juce::String& nick, int score, int level, int seconds, int difficulty,
                       const juce::String& date = "2026-12-14");
    std::size_t worldSize() const;

    // A ticket of n characters from the allowed set.
    static juce::String ticketOf(int length, char fill = 'T');

private:
    struct Run
    {
        tembra::ui::ViduduVozorModel model;
        std::int64_t frames = 0;
        bool replay = false;
    };
    LoopbackResponse answer(const std::string& request);
    juce::var handle(const std::string& path, const juce::var& body, int& status);
    juce::String issue(Run run);

    const TlsTestCertificates certificates;
    mutable std::mutex mutex;
    std::condition_variable changed;
    Script script;
    std::map<std::string, int> calls;
    std::map<juce::String, Run> runs; // by the latest ticket
    juce::Array<juce::var> world;
    int issued = 0;
    int holds = 0;
    bool released = false;
    std::unique_ptr<LoopbackTlsServer> server;
};

// Polls a condition for up to timeoutMs.
bool eventually(const std::function<bool()>& condition, int timeoutMs = 10000);
} // namespace tembra::test::game
