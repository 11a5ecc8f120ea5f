/*
 * Lets one press on the button end as either a click or a modulation drag. mouseDown clears
 * dragStarted, mouseDrag sets it when the drag begins, and mouseUp reads it to pick the outcome.
 * The source number is asked for when the drag starts, so it is the one selected then.
 */
#include "ui/modulation/Tembra3ModulationDragButton.h"

Tembra3ModulationDragButton::Tembra3ModulationDragButton(SourceGetter getter)
    : juce::TextButton("DRAG MOD"), sourceGetter(std::move(getter))
{
    setTooltip("Drag the selected source onto a knob, or click to choose a target. Hold Ctrl to add several "
               "destinations; release Ctrl to finish.");
}

Tembra3ModulationDragButton::~Tembra3ModulationDragButton() = default;

juce::String Tembra3ModulationDragButton::dragDescription(int source)
{
    return "tembra-mod-source:" + juce::String(source);
}

void Tembra3ModulationDragButton::mouseDown(const juce::MouseEvent& event)
{
    dragStarted = false;
    juce::TextButton::mouseDown(event);
}

void Tembra3ModulationDragButton::mouseDrag(const juce::MouseEvent& event)
{
    juce::TextButton::mouseDrag(event);
    if (dragStarted || event.getDistanceFromDragStart() < dragThreshold)
        return;
    const int source = sourceGetter != nullptr ? sourceGetter() : 0;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // With no source (a missing getter counts as 0) or no container, dragStarted stays false, so
    // the next move tries again and a release still goes to the base button.
    if (source < 1 || container == nullptr)
        return;
    dragStarted = true;
    container->startDragging(dragDescription(source), this, juce::ScaledImage(), false, nullptr, &event.source);
}

void Tembra3ModulationDragButton::mouseUp(const juce::MouseEvent& event)
{
    if (!dragStarted)
    {
        juce::TextButton::mouseUp(event);
        return;
    }
    // The press became a drag: back to the normal look without a click.
    dragStarted = false;
    setState(juce::Button::buttonNormal);
}
