/*
 * Draws a frame over a slider and turns clicks and drops on it into calls of targetAction followed
 * by completion. A click asks sourceGetter for the source and needs clickArmed, while a drop reads
 * the source from the drag's description and works without arming. The setters store state that
 * paint and the tooltip use; only setAssignmentSource rebuilds the tooltip, so it has to run after
 * setTarget, setFxTarget and setAssignmentState for the text to match.
 */
#include "ui/modulation/Tembra3ModulationTargetOverlay.h"

#include "engine/modulation/ModDestination.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/modulation/ModulationTargetRegistry.h"

namespace
{
constexpr const char* dragPrefix = "tembra-mod-source:";
constexpr int highestDragSource = 48;
// A source code has at most two digits; longer strings are refused before
// they are read as a number.
constexpr int longestSourceDigits = 2;
} // namespace

Tembra3ModulationTargetOverlay::Tembra3ModulationTargetOverlay(juce::Slider& target, int newDestination,
                                                               const juce::String& caption, TargetAction action,
                                                               SourceGetter getter, Completion done, int newFxDestination)
    : control(&target), destination(juce::jlimit(0, tembra::modDestinationCount - 1, newDestination)),
      fxDestination(juce::jlimit(0, tembra::fxModDestinationCount - 1, newFxDestination)), targetName(caption),
      targetAction(std::move(action)), sourceGetter(std::move(getter)), completion(std::move(done))
{
    // Clicks pass through to what lies below until other code turns interception on; setClickArmed
    // changes the flag and the cursor but not this.
    setInterceptsMouseClicks(false, false);
    setVisible(false);
    getProperties().set("tembraOverlay", true);
    getProperties().set("modDestination", destination);
    getProperties().set("fxModDestination", fxDestination);
}

Tembra3ModulationTargetOverlay::~Tembra3ModulationTargetOverlay() = default;

void Tembra3ModulationTargetOverlay::setTarget(int newDestination, const juce::String& name)
{
    destination = juce::jlimit(0, tembra::modDestinationCount - 1, newDestination);
    targetName = name;
    getProperties().set("modDestination", destination);
}

void Tembra3ModulationTargetOverlay::setFxTarget(int newDestination)
{
    fxDestination = juce::jlimit(0, tembra::fxModDestinationCount - 1, newDestination);
    // Both target setters write targetName, so the one called last decides the name in the
    // tooltip.
    targetName = tembra::fxModDestinationName(static_cast<tembra::FxModDestination>(fxDestination));
    getProperties().set("fxModDestination", fxDestination);
}

void Tembra3ModulationTargetOverlay::setAssignmentState(bool nowAssigned, bool nowRemoveMode)
{
    if (nowAssigned == assigned && nowRemoveMode == removeMode)
        return;
    assigned = nowAssigned;
    removeMode = nowRemoveMode;
    getProperties().set("modAssignedFromSource", assigned);
    getProperties().set("modRemoveMode", removeMode);
    repaint();
}

void Tembra3ModulationTargetOverlay::setClickArmed(bool armed)
{
    if (armed == clickArmed)
        return;
    clickArmed = armed;
    setMouseCursor(armed ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void Tembra3ModulationTargetOverlay::setAssignmentSource(const juce::String& sourceText, bool compatible)
{
    auto* slider = control.getComponent();
    if (slider == nullptr)
        return;
    const bool nowAvailable = tembra::ui::modulationControlIsAvailable(*slider);
    if (nowAvailable != available || compatible != scopeCompatible)
        repaint();
    available = nowAvailable;
    scopeCompatible = compatible;
    getProperties().set("scopeCompatible", compatible);

    const bool lfoShared = tembra::ui::isLfoSharedDestination(destination);
    // The tooltip is translated here: source and destination are names, the
    // rest one sentence per case.
    const char* pattern = nullptr;
    // The first matching case wins, so an assigned target says so even in remove mode or when its
    // scope does not fit. Below that, an unsuitable scope is reported before an inactive control:
    // with compatible and available both false, the text is about the scope.
    if (assigned)
        pattern = "%1 > %2. Assigned. Click to unassign this destination from this source. Hold Ctrl to edit several links; "
                  "release Ctrl to finish.";
    else if (removeMode)
        pattern = "%1 > %2. No link from this source. Select a green destination to unassign it.";
    else if (!compatible && fxDestination == 0 && lfoShared)
    {
        setTooltip(tembra::ui::i18n::format("%1 > %2 / %3", { sourceText, tembra::ui::i18n::tr(targetName),
                                                               tembra::ui::i18n::tr(tembra::ui::lfoPolyScopeHint(destination)) }));
        return;
    }
    else if (compatible && available)
        pattern = "%1 > %2. Release here to assign, or click. Hold Ctrl to add more targets; release Ctrl to finish.";
    else if (compatible)
        pattern = "%1 > %2. This control is inactive in the current mode.";
    else if (fxDestination != 0)
        pattern = "%1 > %2. FX requires a Global source. Set the LFO/MSEG Scope to Global in MOD, or select a Macro/Mod Wheel.";
    else
        pattern = "%1 > %2. This shared target needs a Global source. For LFO rate, set the destination LFO to Poly in MOD.";
    setTooltip(tembra::ui::i18n::format(pattern, { sourceText, tembra::ui::i18n::tr(targetName) }));
}

int Tembra3ModulationTargetOverlay::sourceFromDescription(const juce::String& description)
{
    if (!description.startsWith(dragPrefix))
        return -1;
    // "tembra-mod-source:7" leaves "7" and gives 7. "49" passes the digit check but is above the
    // highest source, "00" reads as 0 and "007" is too long, so these three give -1.
    const auto digits = description.substring(juce::String(dragPrefix).length());
    if (digits.isEmpty() || digits.length() > longestSourceDigits || !digits.containsOnly("0123456789"))
        return -1;
    const int source = digits.getIntValue();
    return source >= 1 && source <= highestDragSource ? source : -1;
}

int Tembra3ModulationTargetOverlay::sourceFrom(const juce::DragAndDropTarget::SourceDetails& details)
{
    return sourceFromDescription(details.description.toString());
}

// Takes the colour from the nearest component, this one or a parent, that sets it explicitly, and
// asks the look-and-feel only when none does. A colour set on an enclosing panel therefore reaches
// the frame.
juce::Colour Tembra3ModulationTargetOverlay::lookUpColour(int colourId) const
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (c->isColourSpecified(colourId))
            return c->findColour(colourId);
    return getLookAndFeel().findColour(colourId);
}

void Tembra3ModulationTargetOverlay::paint(juce::Graphics& g)
{
    if (control == nullptr)
        return;
    juce::Colour linked(0xff49dda3);
    if (auto* tembraLook = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel()))
        linked = tembraLook->getPalette().roleColour(5);
    // Assignment outranks the rest: a linked target keeps the linked colour even when unavailable
    // or in remove mode. The thumb colour needs an available control, a fitting scope and no
    // remove mode; otherwise the frame takes the label text colour.
    juce::Colour colour = assigned ? linked
                                   : (available && scopeCompatible && !removeMode ? lookUpColour(juce::Slider::thumbColourId)
                                                                                   : lookUpColour(juce::Label::textColourId));
    const bool strong = dragHover || clickArmed;
    colour = colour.withAlpha(strong ? 0.95f : 0.55f);
    auto area = getLocalBounds().toFloat();
    // Insets the frame by 2 pixels a side, enough for the strong 2-pixel stroke, which reaches 1
    // pixel beyond its path. An overlay 3 pixels wide would give -1, so the width stops at 0.
    area = area.withSizeKeepingCentre(std::max(0.0f, area.getWidth() - 4.0f), std::max(0.0f, area.getHeight() - 4.0f));
    g.setColour(colour);
    g.drawRoundedRectangle(area, 6.0f, strong ? 2.0f : 1.0f);
}

void Tembra3ModulationTargetOverlay::mouseDown(const juce::MouseEvent& event)
{
    handledAtPress = false;
    if (control == nullptr || !clickArmed || !event.mods.isCtrlDown() || !event.mods.isLeftButtonDown())
        return;
    // Set before the callbacks and the source are checked, so the release after a Ctrl press is
    // swallowed even if nothing was assigned. Without the flag, mouseUp would toggle the same link
    // a second time.
    handledAtPress = true;
    if (!callbacksReady())
        return;
    if (const int source = sourceGetter(); source >= 1)
    {
        targetAction(source, destination, fxDestination, true);
        completion(true);
    }
}

void Tembra3ModulationTargetOverlay::mouseUp(const juce::MouseEvent& event)
{
    if (handledAtPress)
    {
        handledAtPress = false;
        return;
    }
    if (control == nullptr || !clickArmed || !callbacksReady())
        return;
    if (const int source = sourceGetter(); source >= 1)
    {
        targetAction(source, destination, fxDestination, true);
        // A plain click acts on release, and Ctrl counts as it is at that moment: pressing it
        // between press and release still asks to stay armed.
        completion(event.mods.isCtrlDown());
    }
}

bool Tembra3ModulationTargetOverlay::isInterestedInDragSource(const SourceDetails& details)
{
    return sourceFrom(details) > 0;
}

void Tembra3ModulationTargetOverlay::itemDragEnter(const SourceDetails& details)
{
    dragHover = sourceFrom(details) > 0;
    repaint();
}

void Tembra3ModulationTargetOverlay::itemDragExit(const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void Tembra3ModulationTargetOverlay::itemDropped(const SourceDetails& details)
{
    dragHover = false;
    const int source = sourceFrom(details);
    // sourceGetter is not needed here, since the source came with the drag, and completion is
    // optional. The final false tells targetAction not to toggle, unlike the clicks, which pass
    // true.
    if (control != nullptr && source >= 1 && targetAction != nullptr)
    {
        targetAction(source, destination, fxDestination, false);
        if (completion != nullptr)
            completion(juce::ModifierKeys::getCurrentModifiers().isCtrlDown());
    }
    repaint();
}
