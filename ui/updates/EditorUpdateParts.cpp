#include "ui/updates/EditorUpdateParts.h"

#include "ui/foundation/Tembra3LookAndFeel.h"

namespace tembra::ui::updates
{
EditorUpdateParts::EditorUpdateParts(services::distribution::UpdateService& updateService, Hooks editorHooks)
    : service(updateService), hooks(std::move(editorHooks)), panel(updateService), notice(updateService, [this] { openUpdates(); })
{
    panel.runAllowed = hooks.standalone;
    panel.prepareInstall = [this] { return prepareInstall(); };
    panel.refresh();
}

void EditorUpdateParts::addTo(juce::Component& parent)
{
    panel.setBounds(460, 150, 680, 590);
    notice.setBounds(980, 790, 580, 176);
    parent.addChildComponent(panel);
    parent.addChildComponent(notice);
}

void EditorUpdateParts::openUpdates()
{
    panel.refresh();
    panel.setVisible(true);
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
    if (announced)
    {
        const auto* lookAndFeel = dynamic_cast<Tembra3LookAndFeel*>(&openButton.getLookAndFeel());
        const auto highlight = lookAndFeel != nullptr ? lookAndFeel->getPalette().roleAccent2 : juce::Colours::orange; // category accent 3
        openButton.setColour(juce::TextButton::textColourOffId, highlight);
        openButton.setColour(juce::TextButton::textColourOnId, highlight);
    }
    else
    {
        openButton.removeColour(juce::TextButton::textColourOffId);
        openButton.removeColour(juce::TextButton::textColourOnId);
    }

    if (panel.isVisible())
        panel.refresh();
    if (panel.isVisible() || inputs.otherOverlayVisible)
        lastOverlayVisibleMs = inputs.nowMs;

    if (inputs.editorShowing && !notice.isVisible() && !inputs.mouseButtonDown && inputs.nowMs - lastOverlayVisibleMs >= overlayQuietMs
        && service.claimUpdateNotice())
    {
        notice.refresh();
        notice.setVisible(true);
        notice.toFront(false);
    }
}
} // namespace tembra::ui::updates
