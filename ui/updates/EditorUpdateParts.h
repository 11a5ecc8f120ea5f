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
    };

    EditorUpdateParts(services::distribution::UpdateService& service, Hooks hooks);

    // Adds both dialogs hidden to parent, in the places of the 1600 x 1000 canvas.
    void addTo(juce::Component& parent);
    void openUpdates();
    // The hand-off callback the updates dialog calls before RUN INSTALLER.
    juce::Result prepareInstall();

    struct RefreshInputs
    {
        double nowMs = 0.0;
        bool editorShowing = true;
        bool mouseButtonDown = false;
        bool otherOverlayVisible = false; // drawers and other service dialogs
    };
    // The update step of the editor's page refresh: quits a standalone
    // application after the armed installer launched, labels the header
    // button, refreshes the open dialog and shows the notice once per version.
    void pageRefresh(const RefreshInputs& inputs, juce::Button& openButton);

    static constexpr double overlayQuietMs = 1500.0;
    static constexpr double pageRefreshIntervalMs = 125.0;

    Tembra3UpdatesPanel& getPanel() noexcept { return panel; }
    Tembra3UpdateNotice& getNotice() noexcept { return notice; }
    const Tembra3InstallHandoff& getHandoff() const noexcept { return handoff; }

private:
    services::distribution::UpdateService& service;
    Hooks hooks;
    Tembra3UpdatesPanel panel;
    Tembra3UpdateNotice notice;
    Tembra3InstallHandoff handoff;
    double lastOverlayVisibleMs = -1.0e12;
};
} // namespace tembra::ui::updates
