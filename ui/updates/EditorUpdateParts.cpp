/*
 * Ties the update dialogs, the saved-sound hand-off and the update service together. Clicks show
 * dialogs or arm the hand-off; what follows from time or from the service, such as quitting after
 * a launch or raising the notice, waits for the next pageRefresh, which compares a fresh service
 * snapshot with the remembered values.
 */
#include "ui/updates/EditorUpdateParts.h"

#include "ui/foundation/Tembra3LookAndFeel.h"

namespace tembra::ui::updates
{
// The member hooks is declared before quietStartMs, so openedMs is read from the moved-in member
// and not from the parameter.
EditorUpdateParts::EditorUpdateParts(services::distribution::UpdateService& updateService, Hooks editorHooks)
    : service(updateService),
      hooks(std::move(editorHooks)),
      panel(updateService),
      notice(updateService, [this] { openUpdates(); }),
      quietStartMs(hooks.openedMs)
{
    panel.runAllowed = hooks.standalone;
    panel.prepareInstall = [this] { return prepareInstall(); };
    panel.refresh();
}

void EditorUpdateParts::addTo(juce::Component& parent)
{
    parent.addChildComponent(panel);
    parent.addChildComponent(notice);
}

void EditorUpdateParts::openUpdates()
{
    panel.refresh();
    panel.setVisible(true);
    panel.toFront(false);
}

void EditorUpdateParts::toggleUpdates()
{
    panel.refresh();
    panel.setVisible(!panel.isVisible());
    if (panel.isVisible())
        panel.toFront(false);
}

juce::Result EditorUpdateParts::prepareInstall()
{
    juce::MemoryBlock state;
    if (hooks.currentState)
        state = hooks.currentState();
    const auto target = Tembra3InstallHandoff::recoveryFile(service.getConfig().folder);
    if (handoff.prepare(hooks.standalone, state, target, service.snapshot().launches))
        return juce::Result::ok();
    return juce::Result::fail(Tembra3InstallHandoff::failureMessage);
}

void EditorUpdateParts::pageRefresh(const RefreshInputs& inputs, juce::Button& openButton)
{
    const auto snapshot = service.snapshot();
    // With 2 launches stored when the hand-off was armed, a snapshot showing 3 means the installer
    // started. Disarming first keeps later refreshes from asking to quit again.
    if (hooks.standalone && handoff.armed && snapshot.launches > handoff.launchesBefore)
    {
        handoff.armed = false;
        if (hooks.quitApplication)
            hooks.quitApplication();
        return;
    }
    if (!snapshot.automatic)
        notice.setVisible(false);

    const bool announced = snapshot.announce && snapshot.release.has_value();
    openButton.setButtonText(announced ? "UPDATE: " + snapshot.release->version : "v" + service.getConfig().version + " / UPDATES");
    if (const auto* lookAndFeel = dynamic_cast<Tembra3LookAndFeel*>(&openButton.getLookAndFeel()))
        openButton.setColour(juce::TextButton::textColourOffId,
                             announced ? lookAndFeel->getPalette().accent : lookAndFeel->getPalette().textSecondary);

    if (panel.isVisible())
        panel.refresh();
    if (inputs.mouseButtonDown || panel.isVisible() || inputs.drawerVisible)
    {
        quietStartMs = inputs.nowMs;
        return;
    }
    // claimUpdateNotice comes last so that the notice is claimed only when it can be shown at
    // once. With the quiet period started at 10000, a refresh at 11375 is too early and one at
    // 11500 qualifies.
    if (inputs.editorShowing && !notice.isVisible() && inputs.nowMs - quietStartMs >= quietPeriodMs && service.claimUpdateNotice())
    {
        notice.refresh();
        notice.setVisible(true);
        notice.toFront(false);
    }
}
} // namespace tembra::ui::updates
