// The update service's jobs, preferences and notice claims, over an
// in-memory transport and, end to end, over a loopback TLS server.
#include "services/platform/InterProcessFileLock.h"
#include "services/platform/ProgramLaunch.h"
#include "services/platform/UserDataFolder.h"
#include "tests/services/updates/LoopbackTlsServer.h"
#include "tests/services/updates/UpdateTestKit.h"

#include <gtest/gtest.h>

#include <map>

using namespace tembra::services::distribution;
using tembra::test::FakeHttpsStream;
using tembra::test::LoopbackTlsServer;
using tembra::test::TestSigningKey;
using tembra::test::UpdateFeedBuilder;
using tembra::test::waitUntilIdle;

namespace
{
// The feed is built from these bytes. They are many enough for a test to stop a download part-way.
const std::string installerBytes(200000, 'i');

// Gives each test its own scratch folder, signing key and feed. The services in a test share that
// folder, and through it their settings and downloads. Member order matters: scratch comes before
// the reference into it, and key before the feed built with it.
class UpdateServiceTest : public ::testing::Test
{
protected:
    UpdateServiceTest() : feed(key, installerBytes) {}

    // Starts from the installed settings, then swaps in the test key and the scratch folder, so
    // the user's real update folder is not touched.
    UpdateConfig config() const
    {
        auto result = UpdateConfig::installed();
        result.keyId = "test-key";
        result.publicKey = key.publicKeyHex();
        result.folder = folder;
        return result;
    }

    // Serves the feed and the installer from memory; the installer stream
    // may hold mid-body until cancelled.
    UpdateService::StreamOpener fakeTransport(bool holdInstaller = false, std::string served = installerBytes)
    {
        // The feed text and feedStatus are read when a stream is opened, so a test can change them
        // between two requests. Any address other than the stable feed gets the installer bytes.
        // The lock is needed because the service may open streams on a thread other than the
        // test's.
        return [this, holdInstaller, served](const juce::String& url) -> tembra::services::net::HttpsStreamPtr {
            const std::lock_guard<std::mutex> held(openedMutex);
            opened.push_back(url);
            std::shared_ptr<FakeHttpsStream> stream;
            if (url == updateFeedUrl("stable"))
                stream = std::make_shared<FakeHttpsStream>(feedStatus, feed.text().toStdString());
            else
                stream = std::make_shared<FakeHttpsStream>(200, served, holdInstaller);
            stream->responseHeaders.set("ETag", "\"feed-1\"");
            // Kept so a test can look at the headers sent or wait for a held stream. It always
            // points to the newest stream, whether feed or installer.
            lastStream = stream;
            return stream;
        };
    }

    // Queues a check and blocks until the service is idle, so the snapshot holds the finished
    // result.
    UpdateSnapshot check(UpdateService& service)
    {
        service.requestCheckForTesting();
        return waitUntilIdle(service);
    }

    int openedCount(const juce::String& url)
    {
        const std::lock_guard<std::mutex> held(openedMutex);
        return static_cast<int>(std::count(opened.begin(), opened.end(), url));
    }

    // Lists every file directly in the folder, partial downloads included, so an empty list means
    // that nothing was left behind.
    juce::Array<juce::File> downloads() const { return folder.getChildFile("Downloads").findChildFiles(juce::File::findFiles, false); }

    tembra::test::ScratchUpdatesFolder scratch;
    const juce::File& folder = scratch.folder;
    TestSigningKey key;
    UpdateFeedBuilder feed;
    int feedStatus = 200;
    std::mutex openedMutex;
    std::vector<juce::String> opened;
    std::shared_ptr<FakeHttpsStream> lastStream;
};
} // namespace

TEST_F(UpdateServiceTest, TheInstalledConfigurationAnnouncesNothing)
{
    const auto installed = UpdateConfig::installed();
    EXPECT_EQ(installed.version, "1.0.106");
    EXPECT_TRUE(installed.keyId.isEmpty() && installed.publicKey.isEmpty());
    EXPECT_EQ(installed.folder, tembra::platform::userDataFolder().getChildFile("Updates"));
    // Keeps the installed settings under test but moves the files to the scratch folder.
    auto configuration = installed;
    configuration.folder = folder;
    UpdateService service(configuration, fakeTransport(), {});
    // The snapshot is taken at once, without waiting, so the idle result shows that no job was
    // queued.
    service.download();
    const auto snapshot = service.snapshot();
    EXPECT_EQ(snapshot.status, "Updates are not configured in this build. Visit quillmere.com for releases.");
    EXPECT_FALSE(snapshot.release.has_value());
    EXPECT_FALSE(snapshot.isBusy());
    EXPECT_FALSE(snapshot.announce);
    EXPECT_FALSE(service.claimUpdateNotice());

    // Even a check, which nothing in the product queues, accepts no feed.
    feed.keyId = "";
    const auto checked = check(service);
    EXPECT_EQ(checked.status, "Update signature could not be verified. Nothing was downloaded. Your installed version is "
                              "unchanged. Try again later.");
    EXPECT_FALSE(checked.release.has_value());
}

TEST_F(UpdateServiceTest, ChecksDownloadsVerifiesAndLaunchesOverVerifiedTls)
{
    // rfind with position 0 tests for a prefix. The space that ends each prefix closes the path,
    // so a longer address or one with a query falls through to the 404.
    LoopbackTlsServer server(tembra::test::TlsTestCertificates::make("localhost", true), [this](const std::string& head) {
        if (head.rfind("GET /tembra3/updates/r2/windows-x64.json ", 0) == 0)
            return LoopbackTlsServer::ok(feed.text().toStdString(), "ETag: \"feed-1\"\r\n");
        if (head.rfind("GET /tembra3/releases/stable/1.1.0/Tembra3-1.1.0-Windows-x64.exe ", 0) == 0)
            return LoopbackTlsServer::ok(installerBytes);
        return tembra::test::LoopbackResponse { "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n" };
    });
    // The port is known only once the server runs, so the origins are set after it. They are also
    // destroyed before it, which takes the addresses back while the server still exists.
    tembra::test::ScopedUpdateOrigins origins({ server.origin(), server.origin(), server.authorityFile() });
    juce::Array<juce::File> launched;
    // With no stream opener given, the service uses its real network transport. The launcher only
    // records the file, so nothing is run.
    UpdateService service(config(), {}, [&launched](const juce::File& file) {
        launched.add(file);
        return true;
    });

    auto snapshot = check(service);
    EXPECT_EQ(snapshot.status, "A verified update is available.");
    ASSERT_TRUE(snapshot.release.has_value());
    EXPECT_EQ(snapshot.release->version, "1.1.0");
    EXPECT_TRUE(snapshot.announce);
    // The accepted feed is also stored on disk, still in its signed envelope with the key id.
    const auto manifest = folder.getChildFile("manifest.json").loadFileAsString();
    EXPECT_TRUE(manifest.contains("\"keyId\""));

    service.download();
    snapshot = waitUntilIdle(service);
    EXPECT_EQ(snapshot.status, UpdateService::savedStatus);
    const juce::File installer(snapshot.installerPath);
    EXPECT_EQ(installer, folder.getChildFile("Downloads/Tembra3-1.1.0-Windows-x64.exe"));
    juce::MemoryBlock saved;
    ASSERT_TRUE(installer.loadFileAsData(saved));
    EXPECT_EQ(saved.toString().toStdString(), installerBytes);
    EXPECT_EQ(snapshot.progress, 1.0f);
    EXPECT_EQ(downloads().size(), 1); // no ".partial" left

    service.runInstaller();
    snapshot = waitUntilIdle(service);
    // Fatal on failure, because launched[0] is read next.
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0], installer);
    EXPECT_EQ(snapshot.launches, 1u);
    EXPECT_EQ(snapshot.status, "Installer opened. Close Tembra3 and all DAWs before continuing in the installer.");

    // One feed request and one installer request, each with the fixed headers.
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("Cache-Control: no-cache\r\n"), std::string::npos);
    EXPECT_NE(requests[0].find("Accept-Encoding: identity\r\n"), std::string::npos);
}

TEST_F(UpdateServiceTest, AConditionalCheckSendsTheValidatorAndKeepsTheRelease)
{
    UpdateService service(config(), fakeTransport(), {});
    check(service);
    // The second reply is a 304, so the release in the snapshot has to come from what the first
    // check accepted.
    feedStatus = 304;
    const auto snapshot = check(service);
    // The validator is the ETag that the fake transport set on the first reply, sent back
    // unchanged with its quotes.
    EXPECT_TRUE(lastStream->headersSent.contains("If-None-Match: \"feed-1\"\r\n"));
    EXPECT_EQ(snapshot.status, "A verified update is available.");
    EXPECT_TRUE(snapshot.release.has_value());
}

TEST_F(UpdateServiceTest, AWrongDigestLeavesNoFile)
{
    auto tampered = installerBytes;
    // One byte differs and the length stays at 200,000, so the size check passes and only the
    // digest can refuse the file.
    tampered[1000] = 'X';
    UpdateService service(config(), fakeTransport(false, tampered), {});
    check(service);
    service.download();
    const auto snapshot = waitUntilIdle(service);
    EXPECT_TRUE(snapshot.status.startsWith("Installer verification failed. The downloaded file was rejected. "));
    EXPECT_TRUE(snapshot.installerPath.isEmpty());
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(UpdateServiceTest, ASizeOtherThanTheSignedOneIsRefused)
{
    // Five more bytes make 200,005 against the signed 200,000, so the size refuses it before any
    // digest matters.
    UpdateService service(config(), fakeTransport(false, installerBytes + "extra"), {});
    check(service);
    service.download();
    EXPECT_TRUE(waitUntilIdle(service).status.startsWith("Installer size does not match the signed release."));
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(UpdateServiceTest, CancelEndsTheDownloadAndLeavesNoPartialFile)
{
    UpdateService service(config(), fakeTransport(true), {});
    check(service);
    service.download();
    service.download(); // ignored: a download is already queued
    // The opener records the address and sets lastStream under the lock that openedCount takes.
    // Once the count is 1, lastStream is therefore the installer's stream and no longer the
    // feed's.
    while (lastStream == nullptr || openedCount(updateInstallerUrl("1.1.0", "stable", false)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Cancelling only once the stream holds mid-body makes sure a running read is interrupted, not
    // a job still in the queue.
    lastStream->waitUntilHeld();
    EXPECT_TRUE(service.snapshot().downloading);
    service.cancel();
    const auto snapshot = waitUntilIdle(service);
    EXPECT_EQ(snapshot.status, "Cancelled. Your installed version has not changed.");
    EXPECT_TRUE(downloads().isEmpty());
    // One opened installer stream proves that the second download() did nothing.
    EXPECT_EQ(openedCount(updateInstallerUrl("1.1.0", "stable", false)), 1);
}

TEST_F(UpdateServiceTest, DestroyingTheServiceMidDownloadReturns)
{
    LoopbackTlsServer server(tembra::test::TlsTestCertificates::make("localhost", true), [this](const std::string& head) {
        if (head.rfind("GET /tembra3/updates/", 0) == 0)
            return LoopbackTlsServer::ok(feed.text().toStdString());
        auto response = LoopbackTlsServer::ok(installerBytes);
        // Counts bytes of the whole reply, headers included, so the client gets nearly 60,000 of
        // the 200,000 body bytes and then waits.
        response.stallAfter = 60000;
        return response;
    });
    tembra::test::ScopedUpdateOrigins origins({ server.origin(), server.origin(), server.authorityFile() });
    {
        // The inner scope destroys the service while the server still holds the connection open.
        // Were the server to go first, it would end the read itself.
        UpdateService service(config(), {}, {});
        check(service);
        service.download();
        // Waits at most about ten seconds for the first bytes, so a download that never starts
        // fails the test instead of hanging it.
        for (int i = 0; i < 2000 && service.snapshot().progress == 0.0f; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GT(service.snapshot().progress, 0.0f);
        EXPECT_TRUE(service.snapshot().downloading);
    } // the idle time-out is 30 s: only the cancel in the destructor ends the read
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(UpdateServiceTest, ARunReverifiesTheSavedInstaller)
{
    int launches = 0;
    // Counts the call and reports success, so a launch made by mistake would show in launches.
    UpdateService service(config(), fakeTransport(), [&launches](const juce::File&) { return ++launches > 0; });
    check(service);
    service.download();
    const juce::File installer(waitUntilIdle(service).installerPath);
    auto changed = installerBytes;
    // The changed file keeps its length, so a run that compared only sizes would still launch it.
    changed[5] = 'Z';
    ASSERT_TRUE(installer.replaceWithData(changed.data(), changed.size()));
    service.runInstaller();
    const auto snapshot = waitUntilIdle(service);
    EXPECT_EQ(launches, 0);
    // A refused installer is also forgotten: its path is cleared, so a new download is needed
    // before the next run.
    EXPECT_TRUE(snapshot.installerPath.isEmpty());
    EXPECT_TRUE(snapshot.status.startsWith("The saved installer could not be verified. Download it again."));
}

TEST_F(UpdateServiceTest, TheNoticeIsClaimedOncePerVersionAcrossServices)
{
    // Two services on one folder stand for two running copies of the program.
    UpdateService first(config(), fakeTransport(), {});
    UpdateService second(config(), fakeTransport(), {});
    check(first);
    // Both need to know the release first, or the second could be refused merely for having
    // nothing to announce.
    check(second);
    EXPECT_TRUE(first.claimUpdateNotice());
    // Refused because the first service has written the version to settings.json, where the second
    // finds it.
    EXPECT_FALSE(second.claimUpdateNotice());
    EXPECT_FALSE(first.claimUpdateNotice());
    EXPECT_TRUE(folder.getChildFile("settings.json").loadFileAsString().contains("\"noticeVersion\": \"1.1.0\""));

    // Skipping and postponing are tried on different services, so each one silences the
    // announcement by itself.
    second.skipVersion();
    EXPECT_FALSE(second.snapshot().announce);
    first.remindLater();
    EXPECT_FALSE(first.snapshot().announce);
}

TEST_F(UpdateServiceTest, PreferencesPersistAndAreSharedThroughTheFile)
{
    {
        // The scope ends before the next service starts, so the setting can reach it only through
        // the file.
        UpdateService service(config(), fakeTransport(), {});
        EXPECT_TRUE(service.snapshot().automatic);
        service.setAutomatic(false);
        EXPECT_FALSE(service.snapshot().automatic);
    }
    UpdateService again(config(), fakeTransport(), {});
    EXPECT_FALSE(again.snapshot().automatic);
}

TEST_F(UpdateServiceTest, ConstructionGoesOnWithDefaultsWhenTheFolderLockStaysTaken)
{
    // The file holds the opposite of the default, so reading true below shows that it was not
    // used.
    ASSERT_TRUE(folder.getChildFile("settings.json").replaceWithText("{\"automatic\": false, \"reminderHours\": 24}"));
    // Built from the same folder name as the service's own lock, so the two compete.
    tembra::platform::InterProcessFileLock other(tembra::platform::InterProcessFileLock::fileForName(updateFolderLockName(folder)));
    // A wait of 0 takes the lock at once or fails; the rest means nothing unless it is held.
    ASSERT_TRUE(other.enter(0));
    {
        UpdateService service(config(), fakeTransport(), {});
        EXPECT_TRUE(service.snapshot().automatic);
        service.setAutomatic(true); // cannot take the lock: not made
        EXPECT_TRUE(folder.getChildFile("settings.json").loadFileAsString().contains("false"));
    }
    // With the lock free, a new service reads the untouched file and finds false again.
    other.exit();
    UpdateService service(config(), fakeTransport(), {});
    EXPECT_FALSE(service.snapshot().automatic);
}

TEST(ProgramLaunch, ArgumentsReachTheProgramUntouched)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tembra3-launch-test");
    // The folder name is fixed, so remains of an earlier run are removed before a stale copy or
    // "pwned" can sway the result.
    folder.deleteRecursively();
    ASSERT_TRUE(folder.createDirectory());
    // Legal as a file name, but a shell would split it at the spaces, run touch at the semicolon
    // and expand $(id). The copy succeeds only if the name arrives as one plain argument.
    const auto source = folder.getChildFile("a b; touch pwned $(id) 'q'.exe");
    ASSERT_TRUE(source.replaceWithText("x"));
    const auto copy = folder.getChildFile("copy");
    EXPECT_TRUE(tembra::platform::runProgram(juce::File("/bin/cp"), { source.getFullPathName(), copy.getFullPathName() }));
    // Checked straight after the call, so runProgram has to return only when the program has
    // ended.
    EXPECT_TRUE(copy.existsAsFile());
    EXPECT_FALSE(folder.getChildFile("pwned").exists());
    // This program starts but exits with a failure code, so true means success and not merely that
    // it started.
    EXPECT_FALSE(tembra::platform::runProgram(juce::File("/bin/false"), {}));
    EXPECT_FALSE(tembra::platform::runProgram(juce::File("relative/program"), {}));
    folder.deleteRecursively();
}
