// The process-wide update worker. On its own low-priority thread it fetches
// the signed update feed, downloads the installer of a newer release into
// the Updates folder, verifies its size and SHA-256 digest before keeping it,
// and verifies it again before handing it to the desktop. Dialogs read copies
// of its state (snapshot) and request jobs; nothing in this build queues a
// check and the trust keys are empty, so no release ever becomes known.
//
// The preferences in "settings.json" are shared by every process of the user
// through the folder's inter-process lock; the lock order is lock, then
// folderLock.
#pragma once

#include "services/net/HttpsStream.h"
#include "services/platform/InterProcessFileLock.h"
#include "services/updates/UpdatePreferences.h"
#include "services/updates/UpdateRelease.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>

namespace tembra::services::distribution
{
struct UpdateSnapshot
{
    juce::String status;
    std::optional<UpdateRelease> release;
    juce::String installerPath;
    bool checking = false, downloading = false, verifying = false, launching = false;
    bool automatic = true;
    bool announce = false;
    float progress = 0.0f;
    std::uint64_t launches = 0;

    bool isBusy() const noexcept { return checking || downloading || verifying || launching; }
};

class UpdateService : public juce::Thread
{
public:
    using StreamOpener = std::function<net::HttpsStreamPtr(const juce::String& url)>;
    using InstallerLauncher = std::function<bool(const juce::File&)>;

    // Empty functions use the verified HTTPS transport and the desktop's opener. [message]
    UpdateService(UpdateConfig config, StreamOpener openStream, InstallerLauncher launchInstaller);
    ~UpdateService() override;

    const UpdateConfig& getConfig() const noexcept { return config; }

    UpdateSnapshot snapshot() const; // [any]
    void download();                 // [message]
    void runInstaller();             // [message]
    void cancel();                   // [any]
    void setAutomatic(bool value);   // [message]
    void remindLater();              // [message]
    void skipVersion();              // [message]
    void acknowledgeUpdateNotice();  // [message]
    // True at most once per release version across all processes. [message]
    bool claimUpdateNotice();

    // Test-only: queues a check (this build never does). [message]
    void requestCheckForTesting();
    // How long construction waits for another holder of the folder lock
    // before it goes on with the default preferences.
    static constexpr int constructionLockWaitMs = 2000;
    static constexpr int preferenceLockWaitMs = 250;

    static juce::String notConfiguredStatus();
    static constexpr const char* cancelledStatus = "Cancelled. Your installed version has not changed.";
    static constexpr const char* savedStatus =
        "Installer verified and saved. Choose Run installer to open it, or Show installer to find the file.";

private:
    void run() override;
    void readPreferences();
    void writePreferences();
    template <typename Change>
    void changePreferences(Change&& change);
    bool computeAnnounce(std::int64_t nowMs) const;
    void performCheck(juce::String& error);
    void performDownload(juce::String& error);
    void performRunInstaller(juce::String& error);
    void restoreInstaller();
    net::HttpsStreamPtr open(const juce::String& url, bool conditional);
    static bool safeValidator(const juce::String& text);
    juce::File installerFile(const UpdateRelease& release) const;
    void discardNonNewerRelease();
    void applyStatusRule();
    bool stopping() { return cancelRequested.load() || threadShouldExit(); }

    const UpdateConfig config;
    const StreamOpener openStream;
    const InstallerLauncher launchInstaller;
    juce::CriticalSection lock;
    tembra::platform::InterProcessFileLock folderLock;
    UpdateSnapshot state;
    int pendingJob = 0;
    std::atomic<bool> cancelRequested { false };
    net::HttpsStreamPtr currentStream;
    UpdatePreferences prefs;
    juce::String cachedFeed, etag, lastModified;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpdateService)
};

// The folder lock's name for an Updates folder.
juce::String updateFolderLockName(const juce::File& folder);
} // namespace tembra::services::distribution
