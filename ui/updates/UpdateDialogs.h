// The editor's update dialogs: "TEMBRA3 / UPDATES" (versions, status line,
// release notes, job buttons) and the banner that announces an update once
// per version. Both redraw from a fresh snapshot of the process-wide update
// service on every refresh and keep no state of their own besides the last
// hand-off failure. [message]
#pragma once

#include "services/updates/UpdateService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tembra::ui::updates
{
// The frame every service dialog paints: a rounded panel in background
// layer 3 outlined in category accent 1; nothing under a foreign
// look-and-feel.
void paintDialogFrame(juce::Graphics& g, juce::Component& dialog, float outlineThickness);

// "Installed: ..." with the available version when one is known.
juce::String versionLine(const services::distribution::UpdateConfig& config, const services::distribution::UpdateSnapshot& snapshot);
// The status line: the hand-off failure or the service status, with the
// download progress ("  42%") while downloading.
juce::String statusLine(const services::distribution::UpdateSnapshot& snapshot, const juce::String& handoffError);
} // namespace tembra::ui::updates

class Tembra3UpdatesPanel : public juce::Component
{
public:
    explicit Tembra3UpdatesPanel(tembra::services::distribution::UpdateService& service);
    ~Tembra3UpdatesPanel() override;

    void refresh();
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Whether RUN INSTALLER may act: only in the standalone application.
    bool runAllowed = true;
    // Saves the current sound before an installer may run; may be empty.
    std::function<juce::Result()> prepareInstall;
    const juce::String& getHandoffError() const noexcept { return handoffError; }

    static constexpr const char* warningText =
        "Running the installer saves the current sound and closes standalone Tembra3. Save your DAW project and close the "
        "DAW before installing the VST3 update.";

private:
    void runInstallerPressed();

    tembra::services::distribution::UpdateService& service;
    juce::String handoffError;
    juce::Label title, versionLabel, statusLabel, warningLabel, laterNote, skipNote;
    juce::TextEditor notes;
    juce::ToggleButton automaticToggle { "Check for updates at startup" };
    juce::TextButton checkButton { "CHECK NOW" }, downloadButton { "DOWNLOAD INSTALLER" }, runButton { "RUN INSTALLER" },
        folderButton { "SHOW INSTALLER" }, cancelButton { "CANCEL" }, laterButton { "LATER (24H)" },
        skipButton { "SKIP VERSION" }, closeButton { "CLOSE" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3UpdatesPanel)
};

class Tembra3UpdateNotice : public juce::Component
{
public:
    Tembra3UpdateNotice(tembra::services::distribution::UpdateService& service, std::function<void()> onView);
    ~Tembra3UpdateNotice() override;

    void refresh();
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    tembra::services::distribution::UpdateService& service;
    std::function<void()> onView;
    juce::Label title, text;
    juce::TextButton viewButton { "View update" }, laterButton { "Not now" }, closeButton { "X" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3UpdateNotice)
};
