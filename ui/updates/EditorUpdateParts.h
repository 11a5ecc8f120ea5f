// The editor's share of the update service: the updates dialog, the notice
// banner and the install hand-off, created hidden, opened from the header and
// driven by the editor's page refresh (pageRefresh, at most every 125 ms).
// [message]
#pragma once

#include "ui/updates/Tembra3InstallHandoff.h"
#include "ui/updates/UpdateDialogs.h"

#include <functional>

namespace tembra::ui::updates
{
class EditorUpdateParts
{
public:
    struct Hooks
    {
        bool standalone = false;
        std::function<juce::MemoryBlock()> currentState; // the host state of the instance
        std::function<void()> quitApplication;           // standalone only
        double openedMs = 0.0;                           // starts the notice's quiet period
    };

    EditorUpdateParts(services::distribution::UpdateService& service, Hooks hooks);

    // Adds both dialogs hidden to parent; the editor places them.
    void addTo(juce::Component& parent);
    void openUpdates();
    // The header button's action: refresh, then show or hide the dialog.
    void toggleUpdates();
    // The hand-off callback the updates dialog calls before RUN INSTALLER.
    juce::Result prepareInstall();

    struct RefreshInputs
    {
        double nowMs = 0.0;
        bool editorShowing = true;
        bool mouseButtonDown = false;
        bool drawerVisible = false; // a drawer or its backdrop
    };
    // The update step of the editor's page refresh: quits a standalone
    // application after the armed installer launched, labels the header
    // button, refreshes the open dialog and shows the notice once per version.
    void pageRefresh(const RefreshInputs& inputs, juce::Button& openButton);

    static constexpr double quietPeriodMs = 1500.0;
    static constexpr double pageRefreshIntervalMs = 125.0;

    Tembra3UpdatesPanel& getPanel() noexcept { return panel; }
    Tembra3UpdateNotice& getNotice() noexcept { return notice; }
    const Tembra3InstallHandoff& getHandoff() const noexcept { return handoff; }
    // Start of the current quiet period (moves while the user is busy).
    double getQuietStartMs() const noexcept { return quietStartMs; }
    void restartQuietPeriod(double nowMs) noexcept { quietStartMs = nowMs; }

private:
    services::distribution::UpdateService& service;
    Hooks hooks;
    Tembra3UpdatesPanel panel;
    Tembra3UpdateNotice notice;
    Tembra3InstallHandoff handoff;
    double quietStartMs = 0.0;
};
} // namespace tembra::ui::updates
