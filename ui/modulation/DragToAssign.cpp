// Drag-to-assign modulation: the footer's MOD source choice, DRAG MOD and
// UNASSIGN, the armed / multi-assign / unassign states, the modulation drag,
// and what a drop or click on a target overlay does: find or create the
// route from the selected source to the control's destination, or remove
// the source's links to it. Every assignment or removal is one undo step.
#include "ui/PluginEditor.h"

#include "engine/modulation/ModDestination.h"
#include "engine/modulation/ModSourceDisplayOrder.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/Typography.h"
#include "ui/modulation/ModulationMenus.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/modulation/ModulationTargetRegistry.h"
#include "ui/modulation/Tembra3ModulationDragButton.h"
#include "ui/modulation/Tembra3ModulationTargetOverlay.h"

#include <cmath>

namespace
{
// Highest source number accepted by createModulationRoute and unassignModulationDestination; both
// ignore anything outside 1 to 48.
constexpr int highestQuickSource = 48;
// Sources 8 to 15 take the macro path: a new route from one of them also gets a macro range, and
// its status message shows that range instead of the amount.
constexpr int firstMacroSource = 8, lastMacroSource = 15;
// Combo ids are the source number plus one, so id 2 stands for source 1.
constexpr int lfoSelectedItemId = 2; // "LFO 1"
// In percent. For a macro source it also sets the top of the range, as 85 / 100 = 0.85.
constexpr float newRouteAmount = 85.0f;
// An empty route whose amount is smaller than this in magnitude counts as having none and receives
// newRouteAmount.
constexpr float emptyAmount = 0.001f;
// Overtone level destinations: 64 per oscillator.
constexpr int firstOvertoneLevel = 663, lastOvertoneLevel = 918, overtoneLevelsPerOscillator = 64;
// ENV 1-4 Amount and the LFO 1-4 rate, phase and amount destinations.
constexpr int firstEnvelopeAmount = 89, lastEnvelopeAmount = 92;
// Four destinations follow each base: rate 61 to 64, phase 81 to 84, amount 85 to 88.
// lfoDialDestination compares against the bases in ascending order, so phase and amount must stay
// adjacent and above rate.
constexpr int lfoRateBase = 61, lfoPhaseBase = 81, lfoAmountBase = 85, lastLfoAmount = 88;

constexpr const char* blockedText = "ROUTE BLOCKED: this control is inactive in the current mode.";
constexpr const char* sharedScopeText =
    "ROUTE BLOCKED: use a Global source for a shared target, or set the destination LFO to Poly on MOD.";

// Fields a new route starts from, whatever an earlier route left in them.
constexpr const char* newRouteZeroFields[] = { "Via",        "ViaV6",         "ViaV47",        "ViaNoteEventV151",
                                               "ViaLorenzZV167", "Polarity",  "CurveMode",     "Curve",
                                               "SmoothingMs", "SourceCurveV2", "ViaCurveV2",   "SourceTransferV89",
                                               "ViaTransferV89", "ViaInvertedV90" };
// Fields of a route emptied by an unassignment.
constexpr const char* emptiedRouteFields[] = { "Source",   "SourceV6",   "SourceV47",  "SourceNoteEventV151",
                                               "SourceLorenzZV167", "Via", "ViaV6",    "ViaV47",
                                               "ViaNoteEventV151", "ViaLorenzZV167", "Polarity", "Destination",
                                               "FxTarget", "Amount",   "CurveMode",  "Curve",
                                               "SmoothingMs" };

juce::String scopeTag(int scope)
{
    return scope == 0 ? "  [G]" : (scope == 1 ? "  [P]" : "  [G/P]");
}

// Uses the modifiers JUCE last recorded from an event, which suits a click handler.
// checkQuickModMultiAssign needs the live keyboard state and asks for it separately.
bool ctrlHeld()
{
    return juce::ModifierKeys::getCurrentModifiers().isCtrlDown();
}

juce::String percent(float value)
{
    return juce::String(value, 1) + "%";
}

// The LFO 1-4 destination a dial bound to an LFO's own parameter stands for,
// 0 when its name does not match the kind of `destination`.
int lfoDialDestination(const juce::Slider& control, int destination)
{
    const auto name = control.getName();
    if (!name.startsWith("lfo") || name.length() < 4)
        return 0;
    // Reads one digit, at index 3. With destination 61, "lfo3RateHz" gives n = 3 and the result 61
    // + 3 - 1 = 63.
    const int n = static_cast<int>(name[3]) - '0';
    if (n < 1 || n > 4)
        return 0;
    // Upper bounds are enough here because quickModTargetAction passes nothing but 61 to 64 and 81
    // to 88. The destination chooses the kind of dial, and the name must then end accordingly.
    if (destination < lfoPhaseBase)
        return name.endsWith("RateHz") || name.endsWith("RateHz2") ? lfoRateBase + n - 1 : 0;
    if (destination < lfoAmountBase)
        return name.endsWith("PhaseDegrees") ? lfoPhaseBase + n - 1 : 0;
    return name.endsWith("Amount") ? lfoAmountBase + n - 1 : 0;
}

// What a message calls the target: the FX destination's name or the synth destination's.
juce::String routeTargetText(const juce::AudioProcessorValueTreeState& state, int destination, int fxDestination)
{
    if (fxDestination != 0)
        return tembra::fxModDestinationName(static_cast<tembra::FxModDestination>(fxDestination));
    return tembra::ui::modulationTargetName(state, destination);
}

// Returns `missing` both when the parameter does not exist and when its stored value is not
// finite, so callers can do arithmetic on the result.
float rawValue(const juce::AudioProcessorValueTreeState& state, const juce::String& id, float missing)
{
    const auto* value = state.getRawParameterValue(id);
    return value != nullptr && std::isfinite(value->load()) ? value->load() : missing;
}
} // namespace

void Tembra3AudioProcessorEditor::setupQuickModAssignment()
{
    quickModCaption.setColour(juce::Label::textColourId, lookAndFeel.getPalette().textSecondary);

    quickModSource.clear(juce::dontSendNotification);
    // The default ModSource value means "no source" and is left out. The others are added under
    // their number plus one, because a JUCE combo uses id 0 for "nothing selected";
    // selectedQuickModSource reverses the shift.
    for (const auto source : tembra::visibleModulationSourceDisplayOrder)
        if (source != tembra::ModSource {})
        {
            const auto& descriptor = tembra::modSourceDescriptor(source);
            quickModSource.addItem(juce::String(descriptor.name) + scopeTag(descriptor.scope), static_cast<int>(source) + 1);
        }
    tembra::ui::groupModulationSources(quickModSource);
    quickModSource.setSelectedId(lfoSelectedItemId, juce::dontSendNotification);
    quickModSource.setTooltip("Select a modulation source, then drag DRAG MOD onto a highlighted destination knob. "
                              "[G]=global, [P]=per voice.");
    quickModSource.setTitle("Modulation source");
    // A new source ends an armed or unassigning state, so the next click cannot act on a source
    // other than the one it was armed with. Code that sets the combo itself passes
    // dontSendNotification to avoid this handler.
    quickModSource.onChange = [this] {
        const auto& mode = modulationTargets->mode;
        if (mode.armed || mode.removeMode)
            setQuickModAssignmentArmed(false);
        else
            updateModulationTargetVisibility(); // the green marks follow the source
    };

    // The button receives a function rather than a number, so it can ask for the source selected
    // at that moment. It does not exist before this line, hence the null test in
    // setQuickModAssignmentArmed.
    quickModAssign = std::make_unique<Tembra3ModulationDragButton>([this] { return selectedQuickModSource(); });
    tembra::ui::style::setButtonRole(*quickModAssign, tembra::ui::style::ButtonRole::quiet);
    quickModAssign->setComponentID("quickMod.assign");
    quickModAssign->onClick = [this] { quickModAssignClicked(); };
    addAndMakeVisible(*quickModAssign);

    tembra::ui::style::setButtonRole(quickModUnassign, tembra::ui::style::ButtonRole::quiet);
    quickModUnassign.setTooltip("Click, then select a green destination to remove its link from the selected source. "
                                "Hold Ctrl to unassign several destinations; release Ctrl to finish. Other sources are "
                                "preserved.");
    quickModUnassign.onClick = [this] { quickModUnassignClicked(); };

    // The target overlays reach the editor through these two callbacks: targetAction performs the
    // link or unlink, and completion says whether the mode stays armed afterwards.
    auto& callbacks = modulationTargets->callbacks;
    callbacks.targetAction = [this](juce::Slider* control, int source, int destination, int fxDestination, bool toggle) {
        quickModTargetAction(control, source, destination, fxDestination, toggle);
    };
    callbacks.completion = [this](bool keepArmed) { finishQuickModAssignment(keepArmed); };
    // An opened inspector can bring controls that were not registered before, so registration runs
    // again. The highlights need a refresh only while targets are being picked or a drag is under
    // way.
    inspectorHost.onOpened = [this] {
        registerAdditionalModulationTargets();
        if (modulationTargets->mode.armed || modulationTargets->mode.dragging)
            updateModulationTargetVisibility();
    };
}

// Returns 0 when nothing usable is selected; id 2 gives source 1 and id 49 gives source 48.
int Tembra3AudioProcessorEditor::selectedQuickModSource() const
{
    const int id = quickModSource.getSelectedId();
    return id < 2 ? 0 : id - 1;
}

// Central switch for the assignment state. Callers set removeMode and multiAssign before arming,
// since arming leaves both as they are and the button texts below are derived from them. Disarming
// clears all three flags together, whichever of the two modes was active.
void Tembra3AudioProcessorEditor::setQuickModAssignmentArmed(bool armed)
{
    auto& mode = modulationTargets->mode;
    if (armed)
    {
        // MIDI learn ends before targets are armed, so that a click on a knob does not have to
        // serve two modes.
        if (knobMidiLearnMode)
            setMidiLearnFlagsOff();
        registerAdditionalModulationTargets();
        mode.armed = true;
    }
    else
    {
        mode.armed = mode.multiAssign = mode.removeMode = false;
    }
    // The button mirrors removeMode and does not keep a state of its own; no notification is sent
    // because this is a display update, not a click.
    quickModUnassign.setToggleState(mode.removeMode, juce::dontSendNotification);
    if (quickModAssign != nullptr)
    {
        // "SELECT TARGET" belongs to assigning alone. While unassigning, mode.armed is also true,
        // but the caption stays "DRAG MOD".
        quickModAssign->setButtonText(mode.armed && !mode.removeMode ? "SELECT TARGET" : "DRAG MOD");
        quickModAssign->getProperties().set("multiAssign", mode.multiAssign);
        quickModAssign->setTooltip(
            mode.armed ? "Click a destination to toggle its link. Green destinations are assigned to this source. Hold "
                         "Ctrl to edit several links; release Ctrl to finish. Click this button again to cancel."
                       : "Drag the selected source onto a knob, or click to select targets. Hold Ctrl to add several "
                         "destinations; release Ctrl to finish.");
    }
    updateModulationTargetVisibility();
}

// True while unassigning as well as while assigning; removeMode tells the two apart.
bool Tembra3AudioProcessorEditor::isQuickModAssignmentArmed() const noexcept
{
    return modulationTargets->mode.armed;
}

// With keepArmed the mode continues and removeMode is untouched, so a Ctrl-held unassignment goes
// on unassigning. Without it everything is cleared.
void Tembra3AudioProcessorEditor::finishQuickModAssignment(bool keepArmed)
{
    modulationTargets->mode.multiAssign = keepArmed;
    setQuickModAssignmentArmed(keepArmed);
}

void Tembra3AudioProcessorEditor::quickModAssignClicked()
{
    auto& mode = modulationTargets->mode;
    const bool wasArmed = mode.armed;
    showActionStatus(wasArmed ? juce::String("MOD ASSIGNMENT CANCELLED")
                              : "SELECT TARGET: " + quickModSource.getText() + " > click a highlighted control",
                     false);
    // A second click cancels assigning. If the editor was armed for unassigning, the click falls
    // through and changes over to assigning instead.
    if (wasArmed && !mode.removeMode)
    {
        mode.multiAssign = false;
        setQuickModAssignmentArmed(false);
        return;
    }
    // From unassigning (or idle) over to assigning.
    mode.removeMode = false;
    // Must precede the arming call, which copies multiAssign into the button's properties.
    mode.multiAssign = ctrlHeld();
    setQuickModAssignmentArmed(true);
}

void Tembra3AudioProcessorEditor::quickModUnassignClicked()
{
    auto& mode = modulationTargets->mode;
    if (mode.armed && mode.removeMode)
    {
        mode.multiAssign = false;
        setQuickModAssignmentArmed(false);
        showActionStatus("MOD ASSIGNMENT CANCELLED", false);
        return;
    }
    // removeMode is set before arming because setQuickModAssignmentArmed reads it for the toggle
    // state and the caption and does not change it when arming.
    mode.removeMode = true;
    mode.multiAssign = ctrlHeld();
    setQuickModAssignmentArmed(true);
    showActionStatus("UNASSIGN: " + quickModSource.getText() + " > click a green destination", false);
}

void Tembra3AudioProcessorEditor::modifierKeysChanged(const juce::ModifierKeys& modifiers)
{
    auto& mode = modulationTargets->mode;
    // Pressing Ctrl after arming upgrades a single assignment to a multiple one. The multiAssign
    // test keeps further modifier events from arming again.
    if (mode.armed && modifiers.isCtrlDown() && !mode.multiAssign)
    {
        mode.multiAssign = true;
        setQuickModAssignmentArmed(true);
    }
    // Releasing Ctrl finishes a multiple assignment. A mode armed without Ctrl has multiAssign
    // false and therefore survives other modifier changes.
    if (mode.multiAssign && !modifiers.isCtrlDown())
        setQuickModAssignmentArmed(false);
    juce::AudioProcessorEditor::modifierKeysChanged(modifiers);
}

// Catches a Ctrl release that never arrived as a modifierKeysChanged call, for example while
// another window had the keyboard. It queries the real key state, and also ends the mode when the
// editor is no longer showing.
void Tembra3AudioProcessorEditor::checkQuickModMultiAssign()
{
    if (modulationTargets->mode.multiAssign
        && (!editorShowing() || !juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown()))
        setQuickModAssignmentArmed(false);
}

void Tembra3AudioProcessorEditor::dragOperationStarted(const juce::DragAndDropTarget::SourceDetails& details)
{
    if (!details.description.toString().startsWith("tembra-mod-source:"))
        return;
    // A drop is meant to create a link, so a drag leaves unassign mode first. With removeMode
    // still set, quickModTargetAction would remove the link or report that there is none.
    if (modulationTargets->mode.removeMode)
        setQuickModAssignmentArmed(false);
    // Makes the combo agree with the dragged source. A notification would run onChange and disarm
    // a mode that is still in use.
    if (const int source = Tembra3ModulationTargetOverlay::sourceFrom(details); source >= 1)
        quickModSource.setSelectedId(source + 1, juce::dontSendNotification);
    modulationTargets->mode.dragging = true;
    updateModulationTargetVisibility();
}

// Has no check of the description, unlike dragOperationStarted, so the dragging flag is cleared
// whatever kind of drag has ended.
void Tembra3AudioProcessorEditor::dragOperationEnded(const juce::DragAndDropTarget::SourceDetails&)
{
    modulationTargets->mode.dragging = false;
    updateModulationTargetVisibility();
    refreshModulationTargetRanges();
}

void Tembra3AudioProcessorEditor::setParameterActualValue(const juce::String& parameterId, float value)
{
    processor.setParameterActualValueOnMessageThread(parameterId, value);
}

// Turns a drop or click into an unlink or a link. The destination is first resolved to the one the
// control stands for now, then removal is tried if `toggle` or removeMode asks for it, and
// creation comes last. With `toggle`, a found link is removed and an absent one is created; in
// removeMode nothing is ever created.
void Tembra3AudioProcessorEditor::quickModTargetAction(juce::Slider* control, int source, int destination,
                                                       int fxDestination, bool toggle)
{
    if (control == nullptr)
        return;
    const auto blocked = [this] { showMatrixTransientStatus(blockedText, true); };
    // A control that is not shown is refused before any destination is worked out, for removal
    // too.
    if (!tembra::ui::controlShownUnder(*control, *this))
        return blocked();

    int d = destination;
    const auto& controlProperties = control->getProperties();
    if (controlProperties.contains("tembraModulationParameterId")
        || static_cast<bool>(controlProperties.getWithDefault("modulationFollowsParameter", false)))
    {
        // These controls follow a parameter, so the destination passed in is replaced by the one
        // that belongs to the parameter they are bound to now. A result of 0 means there is none,
        // and the action ends without a message.
        d = tembra::ui::parameterModulationTarget(tembra::ui::modulationSliderParameterId(*control));
        if (d == 0)
            return;
    }
    else if (fxDestination == 0)
    {
        if (d >= firstEnvelopeAmount && d <= lastEnvelopeAmount)
        {
            // The dial's own parameter decides which envelope is meant, not the registered number:
            // index 2 gives 89 + 2 = 91. A negative index means the dial is not an envelope
            // amount.
            const int k = tembra::ui::envelopeAmountParameterIndex(tembra::ui::modulationSliderParameterId(*control));
            if (k < 0)
                return blocked();
            d = firstEnvelopeAmount + k;
        }
        else if ((d >= lfoRateBase && d < lfoRateBase + 4) || (d >= lfoPhaseBase && d <= lastLfoAmount))
        {
            // The same correction for LFO dials: a dial named "lfo3Amount" registered under 85
            // resolves to 85 + 3 - 1 = 87. A name that does not fit the kind of destination gives
            // 0 and is refused.
            d = lfoDialDestination(*control, d);
            if (d == 0)
                return blocked();
        }
    }

    const bool removeMode = modulationTargets->mode.removeMode;
    if (toggle || removeMode)
    {
        // Runs before the availability test below, so a link to a control that is inactive in the
        // current mode can still be removed.
        if (unassignModulationDestination(source, d, fxDestination))
            return;
        if (removeMode)
        {
            showActionStatus("NO LINK: this destination is not assigned to " + quickModSource.getText(), false);
            return;
        }
    }
    // Creating a link is the one action that requires the control to be available.
    if (!tembra::ui::modulationControlIsAvailable(*control))
        return blocked();
    createModulationRoute(source, d, fxDestination);
}

// Links a source to one target, either a synth destination or an FX destination, with 0 meaning
// "not this kind". Scope, a free slot and the resulting route are all checked before the first
// parameter is written, so a refused assignment leaves the matrix as it was.
void Tembra3AudioProcessorEditor::createModulationRoute(int source, int destination, int fxDestination)
{
    if (source < 1 || source > highestQuickSource || (destination == 0 && fxDestination == 0))
        return;
    using Scope = tembra::ModulationScope;
    const auto s = static_cast<tembra::ModSource>(source), none = tembra::ModSource {};
    if (fxDestination == 0)
    {
        // Per-voice operation is requested just where the target accepts it, otherwise Global. The
        // combined scope still has to be tested, because the source can bring a scope of its own
        // that a shared target does not take. The FX branch requests Global in all cases.
        const auto requested = modulationTargetAcceptsScope(destination, Scope::perVoice) ? currentModSourceScope(source)
                                                                                          : Scope::global;
        if (!modulationTargetAcceptsScope(destination, tembra::combinedModRouteScope(s, requested, none, Scope::global)))
        {
            showMatrixTransientStatus(tembra::ui::isLfoSharedDestination(destination)
                                          ? "ROUTE BLOCKED / " + tembra::ui::lfoPolyScopeHint(destination)
                                          : juce::String(sharedScopeText),
                                      true);
            return;
        }
    }
    else if (!tembra::fxModDestinationAcceptsScope(static_cast<tembra::FxModDestination>(fxDestination),
                                                   tembra::combinedModRouteScope(s, Scope::global, none, Scope::global)))
    {
        showMatrixTransientStatus(sharedScopeText, true);
        return;
    }

    // The route that already links source and target, else the first empty one.
    auto& state = processor.getParameterState();
    // -1 means not found. The search goes on past an empty slot, since the link may sit further
    // down: with slot 2 empty and the link in slot 5, slot 5 is used and no duplicate is made.
    int match = -1, empty = -1;
    for (int r = 0; r < tembra::ui::modulationRouteCount && match < 0; ++r)
    {
        const auto prefix = tembra::ui::modulationRoutePrefix(r);
        if (state.getParameter(prefix + "Source") == nullptr || state.getParameter(prefix + "Destination") == nullptr
            || state.getParameter(prefix + "FxTarget") == nullptr)
            continue;
        const int routeSource = tembra::ui::readRouteSource(state, prefix, false);
        // Both target kinds must agree for a match. A route that drives this destination and an FX
        // target as well is therefore not reused, whereas unassignModulationDestination does find
        // it.
        const int synth = tembra::ui::readSynthTarget(state, prefix), fx = tembra::ui::readFxTarget(state, prefix);
        if (routeSource == source && synth == destination && fx == fxDestination)
            match = r;
        else if (empty < 0 && routeSource == 0 && synth == 0 && fx == 0)
            empty = r;
    }
    if (match < 0 && empty < 0)
    {
        showMatrixTransientStatus("MATRIX FULL: remove or reuse a route before assigning.", true);
        return;
    }
    // A reused route keeps its amount, curve and via settings; the resets inside the edit apply to
    // a new one.
    const bool isNew = match < 0;
    const int route = isNew ? empty : match;

    // A trial copy of the route as it would look afterwards, including the cleared via of a new
    // route, so validation can refuse it without anything to undo.
    auto snapshot = captureMatrixRoute(route, false);
    snapshot.source = static_cast<float>(source);
    snapshot.synthTarget = static_cast<float>(destination);
    snapshot.fxTarget = static_cast<float>(fxDestination);
    if (isNew)
        snapshot.via = 0.0f;
    if (juce::String reason; !validateMatrixRoute(snapshot, reason))
    {
        showMatrixTransientStatus("ROUTE BLOCKED: " + reason, true);
        return;
    }

    const auto prefix = tembra::ui::modulationRoutePrefix(route);
    const bool hasAmount = state.getParameter(prefix + "Amount") != nullptr;
    const bool isMacro = source >= firstMacroSource && source <= lastMacroSource;
    // The lambda captures this function's locals by reference, so it has to run before the
    // function returns.
    tembra::ui::editModulationRoute(
        state, route, "Assign modulation route", [&](tembra::ui::ModulationRouteEdit& edit, const juce::String& p) {
            // Turns on the overtone levels of the oscillator that owns the destination.
            // Destination 800 gives (800 - 663) / 64 = 2, the third oscillator counting from 0.
            if (fxDestination == 0 && destination >= firstOvertoneLevel && destination <= lastOvertoneLevel)
                processor.enableOvertoneLevelsForEdit((destination - firstOvertoneLevel) / overtoneLevelsPerOscillator,
                                                      nullptr);
            // Switched off while it changes, so the audio thread never runs half a route.
            edit.set(p + "Enabled", 0.0f);
            tembra::ui::writeRouteSource(edit, p, source, false);
            edit.set(p + "Destination", static_cast<float>(destination));
            edit.set(p + "FxTarget", static_cast<float>(fxDestination));
            if (isNew)
            {
                // A non-zero amount left in an empty route stays.
                float amount = rawValue(state, p + "Amount", 0.0f);
                // A leftover of 0.0005 becomes 85, while a leftover of -20 stays -20.
                if (!hasAmount || std::abs(amount) < emptyAmount)
                {
                    amount = newRouteAmount;
                    edit.set(p + "Amount", amount);
                }
                for (const char* field : newRouteZeroFields)
                    edit.set(p + field, 0.0f);
                // A macro route runs from 0 to the amount as a fraction, 0 to 0.85 for the
                // default. For other sources a range left by an earlier macro route in this slot
                // has to go.
                if (isMacro)
                    processor.setMacroRouteRange(route, 0.0f, amount / 100.0f, true);
                else
                    processor.getMacroState().clearMacroRouteRange(route);
            }
            // Comes last, once source, target and amount belong together. A matching route that
            // had been switched off is switched on again by this too.
            edit.set(p + "Enabled", 1.0f);
        });

    // Without notification, as onChange would disarm and cut a Ctrl-held series short after its
    // first target.
    quickModSource.setSelectedId(source + 1, juce::dontSendNotification);
    revealMatrixRoute(route, false);
    getProperties().set("quickMod.lastAssignedRoute", route);
    refreshModulationTargetRanges();

    const auto targetName = routeTargetText(state, destination, fxDestination);
    juce::String amountText;
    // An enabled macro range is shown as two ends, such as "0.0%..85.0%". Anything else shows a
    // signed amount, where the plus is added by hand and a minus comes with the number.
    if (const auto range = processor.getMacroRouteRange(route); isMacro && range.enabled)
        amountText = percent(range.minimum * 100.0f) + ".." + percent(range.maximum * 100.0f);
    else
    {
        const float amount = rawValue(state, prefix + "Amount", newRouteAmount);
        amountText = (amount >= 0.0f ? "+" : "") + percent(amount);
    }
    // Routes are counted from 0 in the code and from 1 in messages.
    showMatrixTransientStatus("MOD " + juce::String(route + 1) + ": " + tembra::modSourceDescriptor(s).name + " -> "
                                  + targetName + "  " + amountText,
                              false);
}

// Removes the link from all routes that hold it, not just the first. The result tells
// quickModTargetAction whether something was removed; false lets it create a link or report that
// there was none.
bool Tembra3AudioProcessorEditor::unassignModulationDestination(int source, int destination, int fxDestination)
{
    if (source < 1 || source > highestQuickSource || (destination == 0 && fxDestination == 0))
        return false;
    auto& state = processor.getParameterState();
    std::vector<int> routes;
    for (int r = 0; r < tembra::ui::modulationRouteCount; ++r)
    {
        const auto prefix = tembra::ui::modulationRoutePrefix(r);
        if (state.getParameter(prefix + "Source") == nullptr || tembra::ui::readRouteSource(state, prefix, false) != source)
            continue;
        // Compares the requested kind of target alone, so a route that also has a target of the
        // other kind is included and handled separately below.
        if (fxDestination != 0 ? tembra::ui::readFxTarget(state, prefix) == fxDestination
                               : tembra::ui::readSynthTarget(state, prefix) == destination)
            routes.push_back(r);
    }
    // Leaves before an undo step is begun, so a click on an unlinked target adds nothing to the
    // undo history.
    if (routes.empty())
        return false;

    tembra::ui::beginModulationUndoStep(state, "Unassign modulation destination");
    {
        tembra::ui::ModulationRouteEdit edit(state);
        for (const int r : routes)
        {
            const auto prefix = tembra::ui::modulationRoutePrefix(r);
            // Both values are read before the writes below: the switch state so that it can be
            // restored, and the other kind of target to decide whether the route is still needed.
            const float enabled = rawValue(state, prefix + "Enabled", 0.0f);
            const int other = fxDestination != 0 ? tembra::ui::readSynthTarget(state, prefix)
                                                 : tembra::ui::readFxTarget(state, prefix);
            edit.set(prefix + "Enabled", 0.0f);
            edit.set(prefix + (fxDestination != 0 ? "FxTarget" : "Destination"), 0.0f);
            if (other != 0)
            {
                // Restores the earlier state instead of writing 1, so a route the user had
                // switched off stays off.
                edit.set(prefix + "Enabled", enabled); // it keeps working for its other target
                continue;
            }
            // The route has no target left and becomes a free slot. Its amount also goes to 0,
            // which makes the next assignment into it start from newRouteAmount.
            for (const char* field : emptiedRouteFields)
                edit.set(prefix + field, 0.0f);
            processor.getMacroState().clearMacroRouteRange(r);
        }
    }

    // The lowest-numbered of the changed routes is recorded and revealed, even if several were
    // cleared.
    getProperties().set("quickMod.lastRemovedRoute", routes.front());
    revealMatrixRoute(routes.front(), false);
    refreshModulationTargetRanges();
    updateModulationTargetVisibility();
    const auto targetName = routeTargetText(state, destination, fxDestination);
    showMatrixTransientStatus("UNASSIGNED: " + juce::String(tembra::modSourceDescriptor(static_cast<tembra::ModSource>(source)).name)
                                  + " -> " + targetName,
                              false);
    return true;
}
