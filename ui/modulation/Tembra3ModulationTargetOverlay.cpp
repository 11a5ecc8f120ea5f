#include "ui/modulation/Tembra3ModulationTargetOverlay.h"

#include "engine/modulation/ModDestination.h"

Tembra3ModulationTargetOverlay::Tembra3ModulationTargetOverlay(juce::Component& target) : control(&target)
{
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

void Tembra3ModulationTargetOverlay::setTarget(int newDestination, const juce::String& name)
{
    destination = juce::jlimit(0, tembra::modDestinationCount - 1, newDestination);
    destinationName = destination == 0 ? juce::String() : name;
}

void Tembra3ModulationTargetOverlay::setFxTarget(int newDestination)
{
    fxDestination = juce::jlimit(0, tembra::fxModDestinationCount - 1, newDestination);
    fxDestinationName = fxDestination == 0
                            ? juce::String()
                            : juce::String(tembra::fxModDestinationName(static_cast<tembra::FxModDestination>(fxDestination)));
    getProperties().set("fxModDestination", fxDestination);
}

namespace tembra::ui
{
void updateModulationTargetVisibility(const std::vector<Tembra3ModulationTargetOverlay*>& overlays)
{
    for (auto* overlay : overlays)
    {
        auto& control = overlay->getTargetControl();
        const bool shown = control.isVisible() && (overlay->getTarget() != 0 || overlay->getFxTarget() != 0);
        if (shown && control.getParentComponent() == overlay->getParentComponent())
            overlay->setBounds(control.getBounds());
        overlay->setVisible(shown);
    }
}

void refreshModulationTargetRanges(const std::vector<Tembra3ModulationTargetOverlay*>& overlays)
{
    for (auto* overlay : overlays)
        if (overlay->getTarget() == 0 && overlay->getFxTarget() == 0)
            for (const char* key : { "tembraModRangeMin", "tembraModRangeMax", "tembraModRouteCount" })
                overlay->getTargetControl().getProperties().remove(key);
}
} // namespace tembra::ui
