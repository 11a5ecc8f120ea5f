/*
 * Finds, shows and deletes one panel by searching the editor's child components on each call, so
 * no pointer to it is kept here.
 */
#include "ui/routing/FilterRoutingDialog.h"

#include "ui/PluginEditor.h"
#include "ui/routing/Tembra3FilterRoutingPanel.h"

#include <memory>

namespace tembra::ui::routing
{
namespace
{
Tembra3FilterRoutingPanel* directChild(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* panel = dynamic_cast<Tembra3FilterRoutingPanel*>(child))
            return panel;
    return nullptr;
}
} // namespace

Tembra3FilterRoutingPanel* findFilterRoutingDialog(Tembra3AudioProcessorEditor& editor)
{
    if (auto* panel = directChild(editor.getInspectorHost()))
        return panel;
    return directChild(editor);
}

void showFilterRoutingDialog(Tembra3AudioProcessorEditor& editor)
{
    if (auto* panel = findFilterRoutingDialog(editor))
    {
        // JUCE gives focus only to a showing component, so visibility comes first; it also runs
        // the panel's input refresh.
        panel->setVisible(true);
        panel->toFront(true);
    }
}

void deleteFilterRoutingDialog(Tembra3AudioProcessorEditor& editor)
{
    // Ownership is taken here, and the panel leaves its parent while it is still whole.
    const std::unique_ptr<Tembra3FilterRoutingPanel> owned(findFilterRoutingDialog(editor));
    if (owned != nullptr)
        owned->getParentComponent()->removeChildComponent(owned.get());
}
} // namespace tembra::ui::routing
