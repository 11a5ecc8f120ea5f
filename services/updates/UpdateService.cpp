/*
 * Runs update checks, downloads and installer starts on one low-priority worker thread, while
 * callers read copies of a shared state. A request sets its busy flag and pendingJob under lock
 * and wakes the thread; run() takes the job, calls its method, then clears the flags and settles
 * the status. The worker copies what it needs and transfers and hashes without holding lock.
 * Preferences are shared with other processes, so changing them takes the folder lock as well.
 * cancel() sets a flag and stops the open stream.
 */
#include "services/updates/UpdateService.h"
#include "services/updates/UpdateFeedBytes.h"

#include "services/platform/AtomicFileWrite.h"
#include "services/platform/ProgramLaunch.h"
#include "services/platform/RegularFileInput.h"

namespace tembra::services::distribution
{
namespace
{
enum class Job
{
    none = 0,
    check = 1,
    download = 2,
    restore = 3,
    runInstaller = 4
};

constexpr int idleWaitMs = 60000;
constexpr double feedReadLimitMs = 30000.0;
constexpr double downloadLimitMs = 1800000.0;

std::int64_t nowMs() { return juce::Time::currentTimeMillis(); }

bool writeText(const juce::File& target, const juce::String& text)
{
    return target.getParentDirectory().createDirectory().wasOk()
           && tembra::platform::writeFileAtomically(target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

// Derived from the folder's path, so processes that use the same folder meet at the same lock.
juce::String updateFolderLockName(const juce::File& folder)
{
    return "Tembra3Updates-" + juce::String::toHexString(folder.getFullPathName().hashCode64()).toLowerCase();
}

juce::String UpdateService::notConfiguredStatus()
{
    return "Updates are not configured in this build. Visit " + makerSiteName() + " for releases.";
}

UpdateService::UpdateService(UpdateConfig configuration, StreamOpener opener, InstallerLauncher launcher)
    : juce::Thread("Tembra3 updates"),
      config(std::move(configuration)),
      openStream(std::move(opener)),
      launchInstaller(std::move(launcher)),
      folderLock(tembra::platform::InterProcessFileLock::fileForName(updateFolderLockName(config.folder)))
{
    const juce::ScopedLock held(lock);
    // Another process may hold the lock for long: after a bounded wait the
    // service goes on with the default preferences rather than block the
    // message thread.
    if (folderLock.enter(constructionLockWaitMs))
    {
        readPreferences();
        folderLock.exit();
    }
    state.automatic = prefs.automatic;
    state.status = notConfiguredStatus();
    state.announce = computeAnnounce(nowMs());
    // Started last, because run() uses the members set up above.
    startThread(juce::Thread::Priority::low);
}

UpdateService::~UpdateService()
{
    // The exit flag goes first so that the worker takes no further job; cancel() then ends a
    // blocked stream and notify() an idle wait. stopThread(-1) waits without a limit, so the
    // thread is done with the members before they are destroyed.
    signalThreadShouldExit();
    cancel();
    notify();
    stopThread(-1);
}

// The caller holds lock. A reminder holds back just the version it was made for: with one for
// 1.4.0 until tomorrow, 1.4.0 is silent today but 1.5.0 is announced at once.
bool UpdateService::computeAnnounce(std::int64_t now) const
{
    if (!state.release)
        return false;
    const auto& version = state.release->version;
    return version != prefs.skippedVersion && (version != prefs.reminderVersion || now >= prefs.remindUntil);
}

UpdateSnapshot UpdateService::snapshot() const
{
    const juce::ScopedLock held(lock);
    auto copy = state;
    // Worked out anew, because a reminder can run out while no job touches state.
    copy.announce = computeAnnounce(nowMs());
    return copy;
}

void UpdateService::readPreferences()
{
    juce::MemoryBlock bytes;
    const auto file = config.folder.getChildFile("settings.json");
    if (!file.existsAsFile() || file.getSize() > static_cast<juce::int64>(maxPreferenceBytes))
        return;
    tembra::platform::RegularFileInputStream in(file);
    if (!in.openedOk())
        return;
    // Asks for one byte more than allowed, so a file that grew after the size check comes out too
    // long and is refused rather than cut.
    in.readIntoMemoryBlock(bytes, static_cast<::ssize_t>(maxPreferenceBytes + 1));
    applyUpdatePreferences(bytes.getData(), bytes.getSize(), nowMs(), state.release ? state.release->version : juce::String(), prefs);
    state.automatic = prefs.automatic;
}

void UpdateService::writePreferences()
{
    writeText(config.folder.getChildFile("settings.json"), updatePreferencesText(prefs));
}

template <typename Change>
void UpdateService::changePreferences(Change&& change)
{
    // lock is taken before folderLock here, in the constructor and in claimUpdateNotice(); keep
    // that order, or two threads could wait for each other.
    const juce::ScopedLock held(lock);
    if (!folderLock.enter(preferenceLockWaitMs))
        return;
    // The file is read again before the change is applied, so values another process has written
    // meanwhile survive. The other way round, reading would undo the change.
    readPreferences();
    change();
    state.automatic = prefs.automatic;
    writePreferences();
    folderLock.exit();
    state.announce = computeAnnounce(nowMs());
}

void UpdateService::setAutomatic(bool value)
{
    changePreferences([this, value] { prefs.automatic = value; });
    notify();
}

void UpdateService::remindLater()
{
    changePreferences([this] {
        prefs.remindUntil = nowMs() + dayMs;
        prefs.reminderVersion = state.release ? state.release->version : juce::String();
        // Cleared so that claimUpdateNotice() can succeed again for this version once the day has
        // passed.
        prefs.noticeVersion.clear();
    });
}

void UpdateService::skipVersion()
{
    changePreferences([this] {
        if (state.release)
            prefs.skippedVersion = state.release->version;
    });
}

void UpdateService::acknowledgeUpdateNotice()
{
    changePreferences([this] {
        if (state.release)
            prefs.noticeVersion = state.release->version;
    });
}

// Lets one process show the notice for a version; the claim is the version written to
// noticeVersion under the folder lock. If two processes both know 1.4.0, the first writes it, and
// the second reads it back and gets false.
bool UpdateService::claimUpdateNotice()
{
    const juce::ScopedLock held(lock);
    const auto eligible = [this] {
        if (!prefs.automatic || state.isBusy() || !state.release)
            return false;
        const auto& version = state.release->version;
        return version != prefs.skippedVersion && !(version == prefs.reminderVersion && nowMs() < prefs.remindUntil);
    };
    if (!eligible() || !folderLock.enter(0))
        return false;
    readPreferences();
    bool claimed = false;
    // Tested again, because the file just read may have brought a skipped version, a reminder or
    // automatic turned off.
    if (eligible() && prefs.noticeVersion != state.release->version)
    {
        prefs.noticeVersion = state.release->version;
        writePreferences();
        claimed = true;
    }
    folderLock.exit();
    return claimed;
}

void UpdateService::download()
{
    const juce::ScopedLock held(lock);
    if (state.isBusy() || !state.release)
        return;
    // Clears what an earlier cancel left behind; otherwise the new job would end as cancelled.
    cancelRequested.store(false);
    state.downloading = true;
    state.installerPath.clear();
    state.progress = 0.0f;
    state.status = "Downloading installer. You can continue using Tembra3.";
    pendingJob = static_cast<int>(Job::download);
    notify();
}

void UpdateService::runInstaller()
{
    const juce::ScopedLock held(lock);
    // Existence is enough here, since performRunInstaller() verifies the content before the start.
    if (state.isBusy() || !state.release || state.installerPath.isEmpty() || !juce::File(state.installerPath).existsAsFile())
        return;
    cancelRequested.store(false);
    state.launching = true;
    state.status = "Verifying installer before starting...";
    pendingJob = static_cast<int>(Job::runInstaller);
    notify();
}

void UpdateService::requestCheckForTesting()
{
    const juce::ScopedLock held(lock);
    if (state.isBusy())
        return;
    cancelRequested.store(false);
    state.checking = true;
    pendingJob = static_cast<int>(Job::check);
    notify();
}

// The flag is set before the stream is looked up, while open() publishes its stream before it
// tests for stopping, so a cancel during opening is not lost. The stream is cancelled after lock
// is released.
void UpdateService::cancel()
{
    cancelRequested.store(true);
    net::HttpsStreamPtr stream;
    {
        const juce::ScopedLock held(lock);
        stream = currentStream;
    }
    if (stream != nullptr)
        stream->cancel();
}

void UpdateService::run()
{
    while (!threadShouldExit())
    {
        int job = 0;
        {
            const juce::ScopedLock held(lock);
            job = pendingJob;
            pendingJob = 0;
        }
        if (job == static_cast<int>(Job::none))
        {
            // The thread's event remembers a notify() that comes just before the wait, so a job
            // set in between does not sit out the full minute.
            wait(idleWaitMs);
            continue;
        }
        juce::String error;
        switch (static_cast<Job>(job))
        {
            case Job::check: performCheck(error); break;
            case Job::download: performDownload(error); break;
            case Job::runInstaller: performRunInstaller(error); break;
            case Job::none:
            case Job::restore:
            default: restoreInstaller(); break;
        }
        const juce::ScopedLock held(lock);
        currentStream.reset();
        // Reset here for every outcome, so an early return in a job cannot leave the service busy.
        state.checking = state.downloading = state.verifying = state.launching = false;
        // Cancelling wins over an error, since a cancelled stream can also look like a failed one.
        // With neither, the status set by the job stands.
        if (cancelRequested.load() || threadShouldExit())
            state.status = cancelledStatus;
        else if (error.isNotEmpty())
            state.status = error + " Your installed version is unchanged. Try again later.";
        state.announce = computeAnnounce(nowMs());
    }
}

// Lets through 1 to 256 printable ASCII characters. Carriage return (13) and line feed (10) are
// below 32, so a server value sent back in a request header cannot start a header line of its own.
bool UpdateService::safeValidator(const juce::String& text)
{
    if (text.isEmpty() || text.length() > 256)
        return false;
    for (auto c : text)
        if (c < 32 || c > 126)
            return false;
    return true;
}

net::HttpsStreamPtr UpdateService::open(const juce::String& url, bool conditional)
{
    // Also ends the empty address that updateFeedUrl() gives for an unknown channel.
    if (!isOfficialUpdateUrl(url))
        return {};
    net::HttpsStreamPtr stream;
    if (openStream)
        stream = openStream(url);
    else
    {
        net::HttpsSettings settings;
        settings.trustAnchors = updateOrigins().trustAnchors;
        stream = net::openHttpsStream(url, settings);
    }
    if (stream == nullptr)
        return {};

    juce::String headers = "Cache-Control: no-cache\r\nAccept-Encoding: identity\r\n";
    bool isConditional = false;
    {
        const juce::ScopedLock held(lock);
        // A 304 answer has no body, so the conditional headers go out just while the earlier feed
        // text is at hand.
        if (conditional && cachedFeed.isNotEmpty() && (safeValidator(etag) || safeValidator(lastModified)))
        {
            if (safeValidator(etag))
                headers << "If-None-Match: " << etag << "\r\n";
            if (safeValidator(lastModified))
                headers << "If-Modified-Since: " << lastModified << "\r\n";
            isConditional = true;
        }
        currentStream = stream;
    }
    stream->setExtraHeaders(headers);
    if (stopping())
    {
        stream->cancel();
        return {};
    }
    if (!stream->connect() || stream->isError())
        return {};
    const int status = stream->getStatusCode();
    // 304 counts as success after a conditional request alone; otherwise there would be no feed to
    // fall back on.
    return status == 200 || (isConditional && status == 304) ? stream : nullptr;
}

// The caller holds lock. A saved installer outranks an available release in the status.
void UpdateService::applyStatusRule()
{
    if (state.installerPath.isNotEmpty() && juce::File(state.installerPath).existsAsFile())
        state.status = savedStatus;
    else if (state.release)
        state.status = "A verified update is available.";
    else
        state.status = "You are up to date (" + config.version + ").";
}

void UpdateService::performCheck(juce::String& error)
{
    const auto trust = UpdateTrust::of(config);
    auto stream = open(updateFeedUrl(config.channel), true);
    if (stream == nullptr)
    {
        if (!stopping())
            error = "Could not reach the update server.";
        return;
    }
    if (stream->getStatusCode() == 304)
    {
        const juce::ScopedLock held(lock);
        // The feed kept in memory passes the full parse again, signature included, before its
        // status is shown.
        if (parseUpdateManifest(cachedFeed, trust, error))
            applyStatusRule();
        return;
    }
    if (stream->getTotalLength() > maxFeedBytes)
    {
        error = "Update information is too large.";
        return;
    }
    juce::MemoryBlock bytes;
    const double started = juce::Time::getMillisecondCounterHiRes();
    char buffer[4096];
    while (!stream->isExhausted() && !stopping())
    {
        const int got = stream->read(buffer, sizeof(buffer));
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
        // The length announced by the server may be missing, so received bytes are counted too.
        // The time limit covers the whole body and ends a response that trickles in.
        if (bytes.getSize() > static_cast<size_t>(maxFeedBytes) || juce::Time::getMillisecondCounterHiRes() - started > feedReadLimitMs)
        {
            error = "Update response exceeded its limit.";
            return;
        }
    }
    if (stopping())
        return;
    if (stream->isError())
    {
        error = "Update connection was interrupted.";
        return;
    }
    // Nothing in state has changed so far, so a refused feed keeps the earlier release and
    // validators.
    const auto accepted = parseUpdateManifestBytes(bytes.getData(), bytes.getSize(), trust, error);
    if (!accepted)
        return;
    // UTF-8 text: the manifest was read from it.
    const auto text = juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize()));

    const juce::ScopedLock held(lock);
    // Parts are compared as numbers, so a feed naming 1.9.3 cannot replace 1.10.0. Both texts
    // parsed when their manifests were accepted, so the optionals hold values. An equal version
    // goes on, as its other details may differ.
    if (state.release && *UpdateVersion::parse(accepted->version) < *UpdateVersion::parse(state.release->version))
    {
        state.status = "A newer verified update is already available.";
        return;
    }
    // The validators must belong to the text in cachedFeed; one left from an earlier response
    // could bring a 304 for different content.
    etag.clear();
    lastModified.clear();
    const auto headers = stream->getResponseHeaders();
    for (int i = 0; i < headers.size(); ++i)
    {
        const auto name = headers.getAllKeys()[i];
        const auto value = headers.getAllValues()[i];
        if (!safeValidator(value))
            continue;
        if (name.equalsIgnoreCase("ETag"))
            etag = value;
        else if (name.equalsIgnoreCase("Last-Modified"))
            lastModified = value;
    }
    // A saved installer is kept just for the identical release; a new digest under the same
    // version still requires a new download.
    const bool sameRelease = state.release && state.release->version == accepted->version && state.release->sha256 == accepted->sha256
                             && state.release->size == accepted->size && state.release->installerUrl == accepted->installerUrl;
    if (!sameRelease || !juce::File(state.installerPath).existsAsFile())
        state.installerPath.clear();
    state.release = accepted;
    // Runs before the status rule, which then finds no release when the feed names the installed
    // version.
    discardNonNewerRelease();
    applyStatusRule();
    // Compared before cachedFeed is replaced, so an unchanged feed causes no write.
    if (text != cachedFeed)
        writeText(config.folder.getChildFile("manifest.json"), text.replace("\r\n", "\n").replace("\n", "\r\n"));
    cachedFeed = text;
}

void UpdateService::performDownload(juce::String& error)
{
    std::optional<UpdateRelease> release;
    {
        const juce::ScopedLock held(lock);
        release = state.release;
    }
    if (!release)
        return;
    auto stream = open(release->installerUrl, false);
    if (stream == nullptr)
    {
        if (!stopping())
            error = "Could not download the installer.";
        return;
    }
    // A negative length means that the server gave none; the byte count below then decides.
    if (stream->getTotalLength() >= 0 && stream->getTotalLength() != release->size)
    {
        error = "Installer size does not match the signed release.";
        return;
    }
    const auto downloads = config.folder.getChildFile("Downloads");
    if (!downloads.createDirectory().wasOk())
    {
        error = "Could not create the download folder.";
        return;
    }
    const auto partial = downloads.getNonexistentChildFile("download", ".partial", false);
    // Deletes the partial file on each return. It is declared before output, so output is
    // destroyed first and has closed the file by then. After a successful move nothing is left
    // under this name.
    struct PartialRemover
    {
        juce::File file;
        ~PartialRemover() { file.deleteFile(); }
    } remover { partial };
    auto output = std::make_unique<juce::FileOutputStream>(partial, 16384);
    if (!output->openedOk())
    {
        error = "Could not save the installer.";
        return;
    }
    juce::HeapBlock<char> buffer(65536);
    std::int64_t total = 0;
    const double started = juce::Time::getMillisecondCounterHiRes();
    while (!stream->isExhausted() && !stopping())
    {
        const int got = stream->read(buffer, 65536);
        if (got <= 0)
            break;
        total += got;
        // Stops at the first piece that goes beyond the signed size, before that piece is written.
        if (total > release->size || juce::Time::getMillisecondCounterHiRes() - started > downloadLimitMs)
        {
            error = "Installer download exceeded its limit.";
            return;
        }
        if (!output->write(buffer, static_cast<size_t>(got)))
        {
            error = "Not enough space to save the installer.";
            return;
        }
        const juce::ScopedLock held(lock);
        state.progress = static_cast<float>(static_cast<double>(total) / static_cast<double>(release->size));
    }
    output->flush();
    if (stopping())
        return;
    // Checked after flush(), because a failed write of buffered bytes may not show up earlier. A
    // total below the signed size means that the transfer ended early.
    if (total != release->size || stream->isError() || output->getStatus().failed())
    {
        error = "Installer download was incomplete.";
        return;
    }
    output.reset();
    // A cancelled hash gives an empty text and also lands here, hence the test for stopping before
    // the message.
    if (sha256HexOfFile(partial, &cancelRequested) != release->sha256)
    {
        if (!stopping())
            error = "Installer verification failed. The downloaded file was rejected.";
        return;
    }
    const auto target = installerFile(*release);
    if (!partial.moveFileTo(target))
    {
        error = "Could not finish saving the installer.";
        return;
    }
    const juce::ScopedLock held(lock);
    state.installerPath = target.getFullPathName();
    state.progress = 1.0f;
    state.status = savedStatus;
}

void UpdateService::performRunInstaller(juce::String& error)
{
    std::optional<UpdateRelease> release;
    juce::String path;
    {
        const juce::ScopedLock held(lock);
        release = state.release;
        path = state.installerPath;
    }
    if (!release)
        return;
    // The path is built again from the release, so a stored path that belongs to another version
    // is refused.
    const auto file = installerFile(*release);
    bool valid = path == file.getFullPathName();
    if (valid)
    {
        tembra::platform::RegularFileInputStream in(file);
        valid = in.openedOk() && in.getTotalLength() == release->size;
    }
    // The file may have changed since it was downloaded, so it is hashed again right before the
    // start.
    valid = valid && sha256HexOfFile(file, &cancelRequested) == release->sha256 && file.getSize() == release->size;
    // Must come before the next test: a cancelled hash makes valid false, and installerPath would
    // be cleared although the file may be intact.
    if (stopping())
        return;
    if (!valid)
    {
        const juce::ScopedLock held(lock);
        state.installerPath.clear();
        error = "The saved installer could not be verified. Download it again.";
        return;
    }
    // Called without lock, so snapshot() is not held up while the installer opens.
    const bool launched = launchInstaller ? launchInstaller(file) : tembra::platform::openWithDesktop(file);
    const juce::ScopedLock held(lock);
    if (launched)
    {
        ++state.launches;
        state.status = "Installer opened. Close Tembra3 and all DAWs before continuing in the installer.";
    }
    else
        error = "Could not open the installer. Choose Show installer and run the file yourself.";
}

void UpdateService::restoreInstaller()
{
    std::optional<UpdateRelease> release;
    {
        const juce::ScopedLock held(lock);
        release = state.release;
    }
    bool valid = false;
    juce::File file;
    if (release)
    {
        file = installerFile(*release);
        // The cheap tests come first, so a file of the wrong size is not hashed.
        valid = file.existsAsFile() && file.getSize() == release->size && sha256HexOfFile(file, &cancelRequested) == release->sha256
                && file.getSize() == release->size;
    }
    if (stopping())
        return;
    const juce::ScopedLock held(lock);
    if (valid)
    {
        state.installerPath = file.getFullPathName();
        state.progress = 1.0f;
        state.status = savedStatus;
    }
    else
        state.status = "The saved installer is missing or has changed. Download it again to verify it.";
}

juce::File UpdateService::installerFile(const UpdateRelease& release) const
{
    return config.folder.getChildFile("Downloads").getChildFile("Tembra3-" + release.version + "-Windows-x64.exe");
}

// The caller holds lock. With 1.4.0 installed, 1.4.0 and 1.3.9 are dropped and 1.4.1 stays. If the
// installed version cannot be parsed, the release is kept, as there is nothing to compare it with.
void UpdateService::discardNonNewerRelease()
{
    if (!state.release)
        return;
    const auto releaseVersion = UpdateVersion::parse(state.release->version);
    const auto installed = UpdateVersion::parse(config.version);
    if (!releaseVersion || (installed && !(*installed < *releaseVersion)))
        state.release.reset();
}
} // namespace tembra::services::distribution
