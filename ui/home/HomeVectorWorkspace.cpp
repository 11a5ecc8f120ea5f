// The HOME page as the VECTOR / SCENES workspace: the switch saves the HOME
// view and every child's visibility on entry and gives both back on exit;
// while it is active only the Ruvoro Vovo and SCENES controls show. [message]
#include "ui/home/HomeControlTables.h"
#include "ui/home/HomePerformanceControls.h"
#include "ui/home/HomeSceneControls.h"
#include "ui/home/SurfaceLiveTest.h"
#include "ui/home/Tembra3Dashboard.h"

#include <algorithm>

namespace
{
const juce::Identifier vectorWorkspaceId { "vectorWorkspace" };
const juce::Identifier workspaceControlId { "tembraVectorWorkspaceControl" };
} // namespace

bool Tembra3Dashboard::isVectorWorkspace() const
{
    return vectorWorkspace;
}

bool Tembra3Dashboard::isVectorWorkspaceControl(const juce::Component& child) const
{
    const auto id = child.getComponentID();
    // These exclusions must come before the prefix test at the end, which would otherwise accept
    // ids such as "home.scenes.open".
    if (&child == &viduduVozorPanel || id == "home.scenes.open" || id == "home.scenes.close"
        || id == "home.vector.scenes" || id == "home.vector.motion")
        return false;
    if (&child == &pageHeader || &child == &sculptLabel || id == "home.scenes.hint")
        return true;
    // A child can also opt in through this property, whatever its component id.
    if (static_cast<bool>(child.getProperties().getWithDefault(workspaceControlId, false)))
        return true;
    return id.startsWith("home.vector.") || id.startsWith("home.scenes.");
}

void Tembra3Dashboard::applyWorkspaceVisibility()
{
    if (!vectorWorkspace)
        return;
    // Only hides, never shows, so it can run again after any refresh; bringing children back is
    // left to the snapshot in setVectorWorkspace.
    for (auto* child : getChildren())
        if (!isVectorWorkspaceControl(*child))
            child->setVisible(false);
}

void Tembra3Dashboard::setVectorWorkspace(bool on)
{
    // Entering twice would overwrite the snapshot with children that are already hidden, and
    // leaving would then restore nothing.
    if (on == vectorWorkspace)
        return;
    // Comes before the corner and view kind change, so an open drag ends in the state it began in.
    endVectorDrag();
    auto& saved = scenes->savedView;
    auto& snapshot = scenes->homeViewSnapshot;
    if (on)
    {
        saved = { sceneEditorShown, detailsShown, vectorKind, surfaceMode, selectedSceneCorner };
        snapshot.clear();
        // Taken before anything is hidden, so it records the HOME page's own visibility.
        for (auto* child : getChildren())
            snapshot.push_back({ child, child->isVisible() });
        vectorWorkspace = true;
        sceneEditorShown = true;
        pageHeader.title = "VECTOR / SCENES";
        pageHeader.subtitle = "Independent scene banks, corner values and Vector position. Motion has its own editor.";
    }
    else
    {
        vectorWorkspace = false;
        sceneEditorShown = saved.sceneEditor;
        detailsShown = saved.details;
        vectorKind = saved.vectorKind;
        surfaceMode = saved.surfaceMode;
        selectedSceneCorner = saved.corner;
        for (auto& entry : snapshot)
            if (entry.child != nullptr)
                entry.child->setVisible(entry.visible);
        snapshot.clear();

        getProperties().set("surfaceMode", surfaceMode);
        const auto& captions = tembra::ui::home::controls::surfaceModeTexts;
        // The clamp keeps the restored mode within the three captions.
        liveTestButton.setButtonText(captions[static_cast<size_t>(std::clamp(surfaceMode, 0, 2))]);
        showLiveSurface();
        // Restores the lit button without notifying, so no click handler selects a view again over
        // the restored one.
        for (size_t i = 0; i < viewButtons.size(); ++i)
            viewButtons[i].setToggleState(vectorKind == tembra::ui::home::controls::viewKinds[i], juce::dontSendNotification);
        pageHeader.title = "HOME";
        pageHeader.subtitle = "Oscillators, Ruvoro Vovo, filters and performance controls.";
    }
    pageHeader.repaint();
    getProperties().set(vectorWorkspaceId, vectorWorkspace);
    scenes->bindingKey = {};
    resized();
    refreshModulationControls();
    refreshHomePerformance();
    // Must follow the layout and refresh calls: any HOME control they make visible is hidden again
    // here. After leaving, it returns at once.
    applyWorkspaceVisibility();
    if (vectorWorkspace)
        repaint();
}
