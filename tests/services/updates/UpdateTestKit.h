// Test pieces for the update service: a feed builder signing with a
// throwaway key, a scripted in-memory transport, and waits for the service's
// thread to finish its job.
#pragma once

#include "services/net/HttpsStream.h"
#include "services/updates/UpdateRelease.h"
#include "services/updates/UpdateService.h"
#include "tests/services/updates/TestSigningKey.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tembra::test
{
// Builds a feed in two layers: payload() renders the release as JSON, and text() wraps that string
// and its signature in an outer JSON object. The fields are read on each call, so a test changes
// them first and then asks for the text. The key is held by reference and must outlive the
// builder.
struct UpdateFeedBuilder
{
    // Hash and size come from the same bytes, so the feed describes the installer a test serves
    // unless one of them is overridden; the default text gives a size of 15.
    explicit UpdateFeedBuilder(const TestSigningKey& signingKey, const std::string& installerBytes = "installer bytes")
        : key(signingKey),
          sha256(services::distribution::sha256Hex(installerBytes.data(), installerBytes.size())),
          size(static_cast<std::int64_t>(installerBytes.size()))
    {
    }

    juce::String payload() const
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("schema", 1);
        object->setProperty("product", product);
        object->setProperty("platform", platform);
        object->setProperty("channel", channel);
        object->setProperty("version", version);
        // With no installerUrl set, the address follows the current version, so a test can change
        // version alone.
        object->setProperty("installerUrl", installerUrl.isNotEmpty() ? installerUrl
                                                                      : services::distribution::updateInstallerUrl(version, "stable", false));
        object->setProperty("sha256", sha256);
        object->setProperty("size", static_cast<juce::int64>(size));
        object->setProperty("notes", notes);
        if (padding > 0)
            object->setProperty("padding", juce::String::repeatedString("p", padding));
        return juce::JSON::toString(juce::var(object), true);
    }

    juce::String text() const
    {
        const auto body = payload();
        auto* object = new juce::DynamicObject();
        object->setProperty("schema", schema);
        object->setProperty("keyId", keyId);
        // The signature covers the untouched body, so tampering gives well-formed JSON whose
        // signature belongs to other text. The replacement looks for 1.1.0 literally, so it takes
        // effect only if the payload contains it.
        object->setProperty("payload", tamper ? body.replace("1.1.0", "1.1.1") : body);
        object->setProperty("signature", key.sign(body));
        return juce::JSON::toString(juce::var(object), false);
    }

    const TestSigningKey& key;
    juce::String keyId = "test-key", product = "Tembra3", platform = "windows-x64", channel = "stable", version = "1.1.0";
    juce::String installerUrl, sha256, notes = "Fixes and a new filter.";
    std::int64_t size = 0;
    int schema = 1, padding = 0;
    bool tamper = false;
};

// A transport that answers from memory. A stream may be told to hold its
// body until cancelled, which is how a transfer in flight is simulated.
class FakeHttpsStream final : public services::net::HttpsStream
{
public:
    FakeHttpsStream(int status, std::string bytes, bool holdUntilCancelled = false)
        : statusCode(status), body(std::move(bytes)), hold(holdUntilCancelled)
    {
    }
    void setExtraHeaders(const juce::String& lines) override { headersSent = lines; }
    bool connect() override { return !cancelled; }
    int getStatusCode() const override { return statusCode; }
    std::int64_t getTotalLength() const override { return static_cast<std::int64_t>(body.size()); }
    juce::StringPairArray getResponseHeaders() const override { return responseHeaders; }
    int read(void* destination, int maxBytes) override
    {
        // A holding stream serves the first half and then blocks: for 15 bytes, 15 / 2 = 7, so
        // reads hand out 7 bytes in total and the next one waits here. A body of 0 or 1 byte waits
        // on the first read.
        if (hold && position >= body.size() / 2)
        {
            std::unique_lock<std::mutex> held(mutex);
            waiting = true;
            changed.notify_all();
            // Waiting gives up the mutex, which lets cancel() set the flag from another thread. If
            // cancel() came first, the predicate already holds and nothing blocks.
            changed.wait(held, [this] { return cancelled; });
        }
        if (cancelled)
            return 0;
        const auto limit = hold ? body.size() / 2 : body.size();
        // Clamping position to limit keeps the unsigned subtraction from wrapping; at the end of
        // the body count is 0, and so is the result.
        const auto count = std::min(limit - std::min(position, limit), static_cast<size_t>(maxBytes));
        std::memcpy(destination, body.data() + position, count);
        position += count;
        return static_cast<int>(count);
    }
    bool isExhausted() const override { return position >= body.size(); }
    bool isError() const override { return cancelled; }
    void cancel() override
    {
        const std::lock_guard<std::mutex> held(mutex);
        cancelled = true;
        changed.notify_all();
    }
    // Blocks until a read is held mid-body.
    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> held(mutex);
        // Needs a stream built with holdUntilCancelled and read on another thread, otherwise
        // waiting never turns true. The flag is not reset, so later calls return at once.
        changed.wait(held, [this] { return waiting; });
    }

    juce::String headersSent;
    juce::StringPairArray responseHeaders;

private:
    int statusCode;
    std::string body;
    bool hold;
    size_t position = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false, waiting = false;
};

// Polls until the service has no job (the wait is only a safety net).
inline services::distribution::UpdateSnapshot waitUntilIdle(const services::distribution::UpdateService& service)
{
    // 6000 tries of 10 ms allow about 60 seconds. An idle service returns on the first try, so
    // start the job before calling. After the limit the test is marked failed, and the returned
    // snapshot may still be busy.
    for (int i = 0; i < 6000; ++i)
    {
        const auto snapshot = service.snapshot();
        if (!snapshot.isBusy())
            return snapshot;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the update service stayed busy";
    return service.snapshot();
}

// A fresh Updates folder of its own for each test, removed afterwards.
struct ScratchUpdatesFolder
{
    ScratchUpdatesFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("tembra3-updates-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }
    ~ScratchUpdatesFolder() { folder.deleteRecursively(); }
    const juce::File folder;
};

// Points the update origins at a test server for a scope.
struct ScopedUpdateOrigins
{
    explicit ScopedUpdateOrigins(const services::distribution::UpdateOrigins& origins)
    {
        services::distribution::setUpdateOriginsForTesting(origins);
    }
    // Goes back to default-constructed origins, not to those set before, so the end of an inner
    // scope also ends the effect of an outer one.
    ~ScopedUpdateOrigins() { services::distribution::setUpdateOriginsForTesting({}); }
};
} // namespace tembra::test
