// The FX page's SIGNAL FLOW button: the rack's flow diagram in an inspector
// pop-over pointing at the button; a second click closes it.
#include "ui/fx/FxPageShell.h"

#include "ui/foundation/PopOverHost.h"
#include "ui/tiles/Tembra3ModuleVisual.h"

namespace tembra::ui::fx
{
void FxPageShell::toggleSignalFlow()
{
    if (auto* box = signalFlowCallout.getComponent())
    {
        box->dismiss();
        page.signalFlow.setToggleState(false, juce::dontSendNotification);
        return;
    }
    auto visual = std::make_unique<Tembra3ModuleVisual>(processor, Tembra3ModuleVisual::Kind::fxFlow, 0);
    visual->setComponentID("fx.signalFlow.diagram");
    visual->setSize(930, 270);
    signalFlowVisual = visual.get();
    signalFlowCallout = inspector::open(page.signalFlow, std::move(visual));
    page.signalFlow.setToggleState(signalFlowCallout != nullptr, juce::dontSendNotification);
}
} // namespace tembra::ui::fx
