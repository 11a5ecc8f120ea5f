/*
 * Plays the server side of the ranking protocol so that client tests need no network beyond this
 * machine. Each request goes through answer(), which lets handle() build the reply and move the
 * run on, then lets the test's script alter that reply, and at last sends, holds or stalls it. A
 * run starts with /v1/start, passes through checkpoints that each trade its ticket for a new one,
 * and ends with /v1/finish, which puts the replayed result on the world list. One mutex guards the
 * runs, the list, the script and the hold counters, because tests reach them while requests are
 * being answered.
 */
#include "tests/ui/game/RankingTestService.h"

#include "game/ViduduVozorReplay.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tembra::test::game
{
namespace
{
using tembra::ui::ViduduVozorOnline;

// The var takes a counted reference to the new object, so nobody has to delete it.
juce::var objectOf(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty(key, value);
    return juce::var(o);
}

// The length and the alphabet are checked before decoding, so text such as "AAA", three characters
// long, is refused without a byte being written.
bool strictBase64(const juce::String& text, juce::MemoryOutputStream& bytes)
{
    return text.length() % 4 == 0
           && text.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")
           && juce::Base64::convertFromBase64(bytes, text);
}
} // namespace

// The condition is tested at least once, even with a timeout of zero. The wait sleeps on the
// calling thread and runs no message loop, so the condition must come true through another thread
// or do its own pumping.
bool eventually(const std::function<bool()>& condition, int timeoutMs)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

RankingTestService::RankingTestService() : certificates(TlsTestCertificates::make("localhost", true))
{
    server = std::make_unique<LoopbackTlsServer>(certificates, [this](const std::string& request) { return answer(request); });
    ViduduVozorOnline::setServiceForTesting({ server->origin(), server->authorityFile() });
}

// The order matters. The client is pointed away first; then the script is cleared, so that no late
// request is held again, and held replies are woken. The lock ends before the server goes, because
// a woken answer() needs the mutex to finish, and the mutex and the condition outlive the server.
RankingTestService::~RankingTestService()
{
    ViduduVozorOnline::setServiceForTesting({});
    {
        const std::lock_guard<std::mutex> held(mutex);
        script = {};
        released = true;
        changed.notify_all();
    }
    server.reset();
}

void RankingTestService::setScript(Script newScript)
{
    const std::lock_guard<std::mutex> held(mutex);
    script = std::move(newScript);
}

// Wakes every held reply. A release before the hold has no effect, because answer() clears the
// flag when it starts to hold, so call waitUntilHolding() first.
void RankingTestService::release()
{
    const std::lock_guard<std::mutex> held(mutex);
    released = true;
    changed.notify_all();
}

bool RankingTestService::waitUntilHolding(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> held(mutex);
    return changed.wait_for(held, std::chrono::milliseconds(timeoutMs), [this, count] { return holds >= count; });
}

// The spaces around the path make the match exact: "/v1/start" does not find "/v1/start2".
// Requests without a complete head are skipped, while a body that is not JSON still adds an empty
// var.
std::vector<juce::var> RankingTestService::bodies(const std::string& path) const
{
    std::vector<juce::var> found;
    for (const auto& request : requests())
    {
        const auto lineEnd = request.find("\r\n");
        const auto headEnd = request.find("\r\n\r\n");
        if (lineEnd == std::string::npos || headEnd == std::string::npos
            || request.substr(0, lineEnd).find(" " + path + " ") == std::string::npos)
            continue;
        found.push_back(juce::JSON::parse(juce::String(request.substr(headEnd + 4))));
    }
    return found;
}

void RankingTestService::addWorldEntry(const juce::String& nick, int score, int level, int seconds, int difficulty,
                                       const juce::String& date)
{
    const std::lock_guard<std::mutex> held(mutex);
    world.add(objectOf({ { "nick", nick }, { "date", date }, { "score", score }, { "level", level },
                         { "seconds", seconds }, { "difficulty", difficulty } }));
}

std::size_t RankingTestService::worldSize() const
{
    const std::lock_guard<std::mutex> held(mutex);
    return static_cast<std::size_t>(world.size());
}

juce::String RankingTestService::ticketOf(int length, char fill)
{
    return juce::String::repeatedString(juce::String::charToString(static_cast<juce::juce_wchar>(fill)), length);
}

// Tickets are 3 + 8 + 109 = 120 characters long, and the counter makes each one different. The
// caller holds the mutex.
juce::String RankingTestService::issue(Run run)
{
    const auto ticket = "Tk." + juce::String(++issued).paddedLeft('0', 8) + ticketOf(109, 'x');
    runs[ticket] = std::move(run);
    return ticket;
}

juce::var RankingTestService::handle(const std::string& path, const juce::var& body, int& status)
{
    if (path == "/v1/start")
    {
        Run run;
        const int difficulty = body["difficulty"];
        run.replay = body.hasProperty("replay");
        // A replay brings its own seed, read as 64 bits so that values above the signed 32-bit
        // range survive. Otherwise the seed follows from the ticket count: the first is 1000 +
        // 7919 = 8919.
        const auto seed = run.replay ? static_cast<std::uint32_t>(static_cast<juce::int64>(body["seed"]))
                                     : 1000u + 7919u * static_cast<std::uint32_t>(issued + 1);
        run.model = tembra::ui::ViduduVozorModel(seed);
        run.model.difficulty = difficulty;
        return objectOf({ { "protocol", body["protocol"] },
                          { "seed", static_cast<juce::int64>(seed) },
                          { "ticket", issue(std::move(run)) },
                          { "chunkFrames", body.hasProperty("replay") ? 1920 : 480 },
                          { "maxFrames", 72000 },
                          { "framesPerSecond", 120 } });
    }
    const auto found = runs.find(body["ticket"].toString());
    if (path == "/v1/scores")
    {
        auto sorted = world;
        std::stable_sort(sorted.begin(), sorted.end(), [](const juce::var& a, const juce::var& b) {
            return static_cast<int>(a["score"]) > static_cast<int>(b["score"]);
        });
        // The second argument is a count that JUCE cuts to what is there, so a list of 20 or fewer
        // stays whole. The stable sort keeps equal scores in the order they were added.
        sorted.removeRange(20, sorted.size());
        return objectOf({ { "protocol", 1 }, { "scores", sorted } });
    }
    if (found == runs.end())
    {
        status = 403;
        return objectOf({ { "error", "unknown ticket" } });
    }
    // A ticket works once: the run leaves the map here, and a successful checkpoint puts it back
    // under a new ticket. Sending the old one again gives 403.
    Run run = std::move(found->second);
    runs.erase(found);
    if (path == "/v1/checkpoint")
    {
        juce::MemoryOutputStream bytes;
        if (!strictBase64(body["inputs"].toString(), bytes) || bytes.getDataSize() % 3 != 0)
        {
            status = 400;
            return objectOf({ { "error", "inputs" } });
        }
        const auto* data = static_cast<const std::uint8_t*>(bytes.getData());
        for (std::size_t i = 0; i < bytes.getDataSize() / 3; ++i)
            if (tembra::ui::stepViduduVozor(run.model, tembra::ui::viduduVozorReplayWord(data, i)))
                ++run.frames;
        // These are copied first because the reply below moves the run into issue() before its
        // later fields are filled in.
        const auto score = run.model.score, level = run.model.level;
        const bool terminal = run.model.gameOver;
        const auto frames = run.frames;
        return objectOf({ { "ticket", issue(std::move(run)) },
                          { "frames", static_cast<juce::int64>(frames) },
                          { "score", score },
                          { "level", level },
                          { "terminal", terminal } });
    }
    if (path == "/v1/finish")
    {
        const auto nick = body["nick"].toString();
        world.add(objectOf({ { "nick", nick },
                             { "date", "2026-12-14" },
                             { "score", run.model.score },
                             { "level", run.model.level },
                             { "seconds", static_cast<int>(std::min<std::int64_t>(run.frames / 120, 600)) },
                             { "difficulty", run.model.difficulty } }));
        return objectOf({ { "ok", true },
                          { "entry", objectOf({ { "nick", nick }, { "score", run.model.score }, { "level", run.model.level } }) } });
    }
    status = 404;
    return objectOf({ { "error", "no such path" } });
}

LoopbackResponse RankingTestService::answer(const std::string& request)
{
    const auto lineEnd = request.find("\r\n");
    const auto headEnd = request.find("\r\n\r\n");
    const auto line = juce::String(request.substr(0, lineEnd));
    const auto path = line.fromFirstOccurrenceOf(" ", false, false).upToFirstOccurrenceOf(" ", false, false).toStdString();
    const auto body = headEnd == std::string::npos ? juce::var() : juce::JSON::parse(juce::String(request.substr(headEnd + 4)));

    std::unique_lock<std::mutex> held(mutex);
    Reply reply;
    // The service's state moves on before the script sees the reply. Even if the script turns the
    // status into an error, the ticket is spent and a finished run is published.
    const auto json = handle(path, body, reply.status);
    reply.json = json.getDynamicObject();
    const int call = calls[path]++;
    // The script runs with the mutex held, so it must not call setScript(), release() or the other
    // methods that lock it.
    if (script)
        script(path, call, reply);
    if (reply.stall || reply.hold)
    {
        released = false;
        ++holds;
        changed.notify_all();
        if (reply.stall)
            return { {}, 0 };
        // Waiting gives up the mutex, so other requests and the test can go on meanwhile.
        changed.wait(held, [this] { return released; });
    }
    const auto text = reply.raw ? *reply.raw : juce::JSON::toString(juce::var(reply.json.get()), true).toStdString();
    const auto reason = reply.status == 200 ? "OK" : "Status";
    return { "HTTP/1.1 " + std::to_string(reply.status) + " " + reason + "\r\nContent-Type: application/json\r\nContent-Length: "
             + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text };
}
} // namespace tembra::test::game
