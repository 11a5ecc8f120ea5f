// The updates dialog, the notice banner, the install hand-off and the
// editor's update step, on a real update service with an in-memory transport.
#include "tests/services/updates/UpdateTestKit.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/updates/EditorUpdateParts.h"

#include <gtest/gtest.h>

using namespace tembra::services::distribution;
using tembra::test::FakeHttpsStream;
using tembra::test::TestSigningKey;
using tembra::test::UpdateFeedBuilder;
using tembra::test::waitUntilIdle;
using tembra::ui::updates::EditorUpdateParts;
namespace lf = tembra::test::lookandfeel;

namespace
{
// The download served by the fake transport. Its size gives the progress test round numbers: 2048
// of 4096 bytes is 50 %.
const std::string installerBytes(4096, 'i');

// Looks at direct children only. The result is null when the id is missing or belongs to a
// component of another type.
template <typename T>
T* child(juce::Component& root, const juce::String& id)
{
    for (auto* c : root.getChildren())
        if (c->getComponentID() == id)
            return dynamic_cast<T*>(c);
    return nullptr;
}

// For buttons looked up by their caption, such as CANCEL. The first match in child order wins.
juce::TextButton* buttonWithText(juce::Component& root, const juce::String& text)
{
    for (auto* c : root.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(c); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// Counts labels only, from 0 in child order; the counter moves on just for components that really
// are labels. In the panel, 1 is the installed version and 2 the status line. With too few labels
// the result is empty.
juce::String labelText(juce::Component& root, int index)
{
    int seen = 0;
    for (auto* c : root.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(c); label != nullptr && seen++ == index)
            return label->getText();
    return {};
}

// Each test builds its service with makeService() and then a dialog on top of it. The service
// works in the background, so the tests wait until it is idle and call refresh() themselves before
// reading a label.
class UpdateDialogsTest : public ::testing::Test
{
protected:
    UpdateDialogsTest() : feed(key, installerBytes) {}
    // The service goes first because its callbacks use the feed, the last stream and the launch
    // counter. Left to the member order, the stream and the counter would be destroyed before it.
    ~UpdateDialogsTest() override { service.reset(); }

    // A service on the scratch folder; with a key it can accept the test feed.
    UpdateService& makeService(bool trusted, bool holdDownload = false)
    {
        auto config = UpdateConfig::installed();
        config.folder = folder;
        // Without a key the service stays unconfigured and no check is run, which is the state the
        // first test looks at.
        if (trusted)
        {
            config.keyId = "test-key";
            config.publicKey = key.publicKeyHex();
        }
        service = std::make_unique<UpdateService>(
            config,
            [this, holdDownload](const juce::String& url) -> tembra::services::net::HttpsStreamPtr {
                // The feed text is built when it is requested, so a test can still change the feed
                // before it makes the service.
                if (url == updateFeedUrl("stable"))
                    return std::make_shared<FakeHttpsStream>(200, feed.text().toStdString());
                // Any other address is taken to be the installer. The stream is kept so that a
                // test can wait until a held download has stopped.
                lastStream = std::make_shared<FakeHttpsStream>(200, installerBytes, holdDownload);
                return lastStream;
            },
            [this](const juce::File&) { return ++launches > 0; });
        // A trusted service is handed out with its check finished, so the new release is already
        // known to the caller.
        if (trusted)
        {
            service->requestCheckForTesting();
            waitUntilIdle(*service);
        }
        return *service;
    }

    void downloadInstaller()
    {
        service->download();
        waitUntilIdle(*service);
    }

    tembra::test::ScratchUpdatesFolder scratch;
    // Refers into scratch, which therefore has to be declared before it.
    const juce::File& folder = scratch.folder;
    TestSigningKey key;
    UpdateFeedBuilder feed;
    std::unique_ptr<UpdateService> service;
    std::shared_ptr<FakeHttpsStream> lastStream;
    int launches = 0;
    Tembra3LookAndFeel lookAndFeel;
};
} // namespace

TEST_F(UpdateDialogsTest, WithNoReleaseKnownOnlyTheQuietControlsShow)
{
    // Nothing is known yet, so the download button is shown disabled and the run button, which
    // shares its place, is hidden.
    Tembra3UpdatesPanel panel(makeService(false));
    auto& download = *child<juce::TextButton>(panel, "updates.download");
    EXPECT_TRUE(download.isVisible());
    EXPECT_FALSE(download.isEnabled());
    EXPECT_FALSE(child<juce::TextButton>(panel, "updates.run")->isVisible());
    EXPECT_FALSE(child<juce::TextButton>(panel, "updates.later")->isEnabled());
    EXPECT_FALSE(child<juce::TextButton>(panel, "updates.skip")->isEnabled());
    EXPECT_FALSE(child<juce::TextButton>(panel, "updates.check")->isEnabled());
    EXPECT_FALSE(child<juce::ToggleButton>(panel, "updates.automatic")->isEnabled());
    EXPECT_FALSE(buttonWithText(panel, "CANCEL")->isVisible());
    EXPECT_EQ(child<juce::TextEditor>(panel, "updates.notes")->getText(),
              "Release notes will appear here when a newer verified release is available.");
    EXPECT_EQ(labelText(panel, 1), "Installed: 1.0.106  /  stable");
    EXPECT_EQ(labelText(panel, 2), UpdateService::notConfiguredStatus());
}

TEST_F(UpdateDialogsTest, TheStatusLineShowsTheWholePercentWhileDownloading)
{
    UpdateSnapshot snapshot;
    snapshot.status = "Downloading installer. You can continue using Tembra3.";
    snapshot.downloading = true;
    // The percentage is cut off and not rounded: 42.7 must read 42%.
    snapshot.progress = 0.427f;
    EXPECT_EQ(tembra::ui::updates::statusLine(snapshot, {}), snapshot.status + "  42%");
    snapshot.downloading = false;
    // Once nothing is downloading, a message passed in replaces the status of the service.
    EXPECT_EQ(tembra::ui::updates::statusLine(snapshot, "Failed."), "Failed.");

    Tembra3UpdatesPanel panel(makeService(true, true));
    service->download();
    while (lastStream == nullptr)
        juce::Thread::sleep(2);
    // From here the transfer stands still, so the 50 % below is a fixed value and not a matter of
    // timing.
    lastStream->waitUntilHeld();
    panel.refresh();
    EXPECT_TRUE(buttonWithText(panel, "CANCEL")->isVisible());
    EXPECT_TRUE(labelText(panel, 2).endsWith("  50%"));
    // Calls the handler directly, which works without a message loop. The cancellation finishes in
    // the background, hence the wait before the next refresh.
    buttonWithText(panel, "CANCEL")->onClick();
    waitUntilIdle(*service);
    panel.refresh();
    EXPECT_EQ(labelText(panel, 2), UpdateService::cancelledStatus);
}

TEST_F(UpdateDialogsTest, InAPluginHostRunInstallerIsDisabledAndExplainsWhy)
{
    Tembra3UpdatesPanel panel(makeService(true));
    // The installer has to be on disk first, because only then does the run button replace the
    // download button.
    downloadInstaller();
    panel.runAllowed = false;
    panel.refresh();
    auto& run = *child<juce::TextButton>(panel, "updates.run");
    EXPECT_TRUE(run.isVisible());
    EXPECT_FALSE(run.isEnabled());
    EXPECT_EQ(run.getTooltip(), Tembra3UpdatesPanel::warningText);
    EXPECT_FALSE(child<juce::TextButton>(panel, "updates.download")->isVisible());
    EXPECT_TRUE(child<juce::TextButton>(panel, "updates.folder")->isVisible());
    // Calling the handler skips the disabled state, so the handler itself must refuse when running
    // is not allowed.
    run.onClick(); // forced
    EXPECT_FALSE(service->snapshot().launching);
    EXPECT_EQ(waitUntilIdle(*service).launches, 0u);
    // Counted by the fixture's own launcher, independently of the number that the service reports.
    EXPECT_EQ(launches, 0);
}

TEST_F(UpdateDialogsTest, AFailedHandOffKeepsItsMessageAndRequestsNothing)
{
    Tembra3UpdatesPanel panel(makeService(true));
    downloadInstaller();
    int attempts = 0;
    // The first attempt fails and the second succeeds, so one panel goes through both outcomes.
    panel.prepareInstall = [&attempts] {
        return ++attempts == 1 ? juce::Result::fail(Tembra3InstallHandoff::failureMessage) : juce::Result::ok();
    };
    panel.refresh();
    child<juce::TextButton>(panel, "updates.run")->onClick();
    EXPECT_FALSE(service->snapshot().launching);
    // The refresh shows that the failure message is not overwritten by the regular status of the
    // service.
    panel.refresh();
    EXPECT_EQ(labelText(panel, 2), Tembra3InstallHandoff::failureMessage);
    // The second click must go through: an earlier failure neither blocks the button nor leaves
    // its message behind.
    child<juce::TextButton>(panel, "updates.run")->onClick();
    EXPECT_EQ(waitUntilIdle(*service).launches, 1u);
    panel.refresh();
    EXPECT_EQ(labelText(panel, 2), "Installer opened. Close Tembra3 and all DAWs before continuing in the installer.");
}

TEST_F(UpdateDialogsTest, TheHandOffSavesTheSoundVerifiedOrNotAtAll)
{
    const auto target = Tembra3InstallHandoff::recoveryFile(folder);
    EXPECT_EQ(target.getRelativePathFrom(folder), "Recovery/Before-update.tembra3-state");
    juce::MemoryBlock state;
    state.append("state bytes", 11);
    Tembra3InstallHandoff handoff;
    // Two refusals that must not touch the disk: a first argument of false, and an empty state.
    EXPECT_FALSE(handoff.prepare(false, state, target, 3));
    EXPECT_FALSE(handoff.prepare(true, {}, target, 3));
    EXPECT_FALSE(target.exists());

    ASSERT_TRUE(handoff.prepare(true, state, target, 3));
    EXPECT_TRUE(handoff.armed);
    // The launch count at the time of saving is kept, so a later launch can be told apart from
    // earlier ones.
    EXPECT_EQ(handoff.launchesBefore, 3u);
    juce::MemoryBlock saved;
    target.loadFileAsData(saved);
    // The file is read back and compared byte for byte, as a damaged copy would be useless for
    // recovery.
    EXPECT_EQ(saved, state);
    // This count leaves out hidden files but includes folders. The next one includes hidden files,
    // so a hidden temporary file would be found there.
    EXPECT_EQ(target.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ(target.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*"), 1); // no temporary file left

    // A folder that cannot be made disarms the hand-off.
    const auto blocked = folder.getChildFile("blocked");
    // A plain file with the name of the folder makes it impossible to create that folder.
    blocked.replaceWithText("a file where the folder should be");
    EXPECT_FALSE(handoff.prepare(true, state, blocked.getChildFile("x.tembra3-state"), 4));
    // The hand-off was still armed from the successful call, so a failure has to clear the flag
    // and not just return an error.
    EXPECT_FALSE(handoff.armed);
}

TEST_F(UpdateDialogsTest, TheNoticeAnnouncesTheVersionAndItsTwoDismissalsAgree)
{
    makeService(true);
    int views = 0;
    // Both buttons must hide the notice and postpone the announcement in the same way.
    for (const char* id : { "updates.notice.later", "updates.notice.close" })
    {
        Tembra3UpdateNotice notice(*service, [&views] { ++views; });
        EXPECT_EQ(labelText(notice, 0), "Tembra3 1.1.0 is available");
        EXPECT_EQ(labelText(notice, 1), "You can install the update when you finish working.");
        notice.setVisible(true);
        EXPECT_TRUE(service->snapshot().announce);
        child<juce::TextButton>(notice, id)->onClick();
        EXPECT_FALSE(notice.isVisible());
        EXPECT_FALSE(service->snapshot().announce) << id; // reminded in 24 hours
        // Without the settings file the next service starts with no stored dismissal and announces
        // the release again, for the second button and for the last part of the test.
        folder.getChildFile("settings.json").deleteFile();
        service.reset();
        makeService(true);
    }
    Tembra3UpdateNotice notice(*service, [&views] { ++views; });
    notice.setVisible(true);
    child<juce::TextButton>(notice, "updates.notice.details")->onClick();
    EXPECT_FALSE(notice.isVisible());
    // The two dismissals ran with the same callback, so a count of one shows that only the details
    // button opens the dialog.
    EXPECT_EQ(views, 1);
}

TEST_F(UpdateDialogsTest, ThePageRefreshShowsTheNoticeOnceWhenTheEditorIsQuiet)
{
    makeService(true);
    juce::Component editor;
    editor.setSize(1600, 1000);
    int quits = 0;
    // The state supplied is a single byte, because the hand-off refuses an empty one.
    EditorUpdateParts parts(*service, { true, [] { juce::MemoryBlock m; m.append("s", 1); return m; }, [&quits] { ++quits; } });
    parts.addTo(editor);
    juce::TextButton open;
    EXPECT_FALSE(parts.getNotice().isVisible());

    parts.pageRefresh({ 1000.0, true, true, false }, open); // a mouse button is held
    EXPECT_FALSE(parts.getNotice().isVisible());
    // The button text is updated even while the notice is held back.
    EXPECT_EQ(open.getButtonText(), "UPDATE: 1.1.0");
    parts.pageRefresh({ 1100.0, true, false, true }, open); // a drawer is open
    // At 2000, 900 after the refresh with the open drawer, the notice must still wait. At 2600,
    // 1500 after it, the notice must appear.
    parts.pageRefresh({ 2000.0, true, false, false }, open);
    EXPECT_FALSE(parts.getNotice().isVisible());
    parts.pageRefresh({ 2600.0, true, false, false }, open);
    EXPECT_TRUE(parts.getNotice().isVisible());
    parts.getNotice().setVisible(false);
    parts.pageRefresh({ 5000.0, true, false, false }, open);
    EXPECT_FALSE(parts.getNotice().isVisible()); // once per version

    // An armed hand-off ends the standalone application after the launch.
    downloadInstaller();
    // Preparing through the parts writes the recovery file and arms the hand-off that the last
    // page refresh looks at.
    ASSERT_TRUE(parts.prepareInstall().wasOk());
    EXPECT_TRUE(Tembra3InstallHandoff::recoveryFile(folder).existsAsFile());
    service->runInstaller();
    waitUntilIdle(*service);
    // This refresh finds the launch done and ends the application once. The hand-off is disarmed
    // afterwards, so a later refresh has nothing left to act on.
    parts.pageRefresh({ 6000.0, true, false, false }, open);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(parts.getHandoff().armed);
}

TEST_F(UpdateDialogsTest, ThePluginHostHandOffFailsWithTheFixedMessage)
{
    makeService(true);
    // The quit callback is empty and stays unused, as the hand-off fails before anything is saved
    // or launched.
    EditorUpdateParts parts(*service, { false, [] { juce::MemoryBlock m; m.append("s", 1); return m; }, {} });
    const auto result = parts.prepareInstall();
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), "Could not save the current sound. Save it manually before installing.");
    EXPECT_FALSE(Tembra3InstallHandoff::recoveryFile(folder).exists());
}

TEST_F(UpdateDialogsTest, DialogPicturesMatchTheReviewedGoldens)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    // Set before the service is made, because the check inside makeService() already reads the
    // notes.
    feed.notes = "Fixes and a new filter.\nThe browser remembers its last folder.";
    makeService(true);
    downloadInstaller();
    Tembra3UpdatesPanel panel(*service);
    panel.setLookAndFeel(&lookAndFeel);
    // Chooses the variant in which the installer is saved but its run button is disabled.
    panel.runAllowed = false;
    panel.setSize(760, 592);
    panel.refresh();
    lf::expectMatchesGolden(lf::paintOver(panel, lookAndFeel.getPalette().background), "updates_panel_saved_installer");
    panel.setLookAndFeel(nullptr);

    Tembra3UpdateNotice notice(*service, {});
    notice.setLookAndFeel(&lookAndFeel);
    notice.setSize(580, 190);
    lf::expectMatchesGolden(lf::paintOver(notice, lookAndFeel.getPalette().background), "updates_notice");
    notice.setLookAndFeel(nullptr);

    // Under a foreign look-and-feel the frame is not drawn.
    juce::LookAndFeel_V4 foreign;
    // The image starts fully transparent, so an alpha of zero at a point inside the notice means
    // that nothing was painted there.
    juce::Image image(juce::Image::ARGB, 580, 190, true);
    juce::Graphics g(image);
    notice.setLookAndFeel(&foreign);
    notice.paint(g);
    EXPECT_EQ(image.getPixelAt(290, 170).getAlpha(), 0);
    // The foreign look-and-feel is declared after the notice and so is destroyed before it. It
    // must be detached while it still exists.
    notice.setLookAndFeel(nullptr);
}
