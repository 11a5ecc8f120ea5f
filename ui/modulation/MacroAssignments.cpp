// The PERFORMANCE page's macro editor: macro names and colours on the strips
// and lists, the selected macro's assignments (routes whose source or via is
// the macro), their range and curve, the summary, configure mode and the
// two-click clear.
#include "ui/PluginEditor.h"
#include "ui/foundation/StoredParameterValue.h"

#include "engine/modulation/ModDestination.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/FormattedText.h"
#include "ui/foundation/I18n.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/tiles/Tembra3ModuleVisual.h"

#include <cmath>

namespace
{
// Route source code of macro 0.
constexpr int firstMacroSource = 8;
// Slot number given to getModuleVisual for the tile that is shown only while configure mode is
// off.
constexpr int macroLevelsTileSlot = 9;

// The numeric values matter in three places: typeNames is indexed by them, the curve combo's item
// id is the value plus one, and setMacro20CurveType clamps its argument to 0..2 before casting.
// Reordering or extending the list means changing all three.
enum class CurveType
{
    linear = 0,
    exponential = 1,
    sCurve = 2
};

// Passes 0 as the fallback, which the callers here read as off, linear or no target.
float raw(const juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return tembra::ui::storedValueOr(state, id, 0.0f);
}

// How one route refers to one macro. Both flags are set when the macro is the route's source and
// also its via; the code below tests source first, so such a route is edited and cleared as a
// source route.
struct RouteUse
{
    bool source = false, via = false;
};

// Compares the decoded source and via with the macro's route code, which is 8 for macro 0 and 15
// for macro 7. The last argument of readRouteSource picks the field: false reads the source, true
// the via.
RouteUse macroUse(const juce::AudioProcessorValueTreeState& state, int route, int macro)
{
    const auto prefix = tembra::ui::modulationRoutePrefix(route);
    const int code = firstMacroSource + macro;
    return { tembra::ui::readRouteSource(state, prefix, false) == code, tembra::ui::readRouteSource(state, prefix, true) == code };
}

// The effect destination's name, an LFO rate contour, or the synth destination's name.

// The effect destination's name, else the synth destination's (the range editor's caption).
juce::String editedTargetName(const juce::AudioProcessorValueTreeState& state, const juce::String& prefix)
{
    // An effect target above 0 takes precedence, so the synth destination is read only when there
    // is none.
    if (const int fx = tembra::ui::readFxTarget(state, prefix); fx > 0)
        return tembra::fxModDestinationName(static_cast<tembra::FxModDestination>(fx));
    return tembra::modDestinationDescriptor(static_cast<tembra::ModDestination>(tembra::ui::readSynthTarget(state, prefix))).name;
}

// The list's name: as above, with an LFO rate contour before the synth destination.
juce::String routeTargetName(const juce::AudioProcessorValueTreeState& state, const juce::String& prefix)
{
    // The rate target counts only when no effect target is set. A stored 3.0 gives "LFO 3 Rate
    // Contour"; a value that truncates to 0 or less falls through to the ordinary name.
    if (tembra::ui::readFxTarget(state, prefix) <= 0)
        if (const int rate = static_cast<int>(std::trunc(raw(state, prefix + "RateTargetV6"))); rate > 0)
            return "LFO " + juce::String(rate) + " Rate Contour";
    return editedTargetName(state, prefix);
}

// One of the three target fields is enough. A route that names the macro but has no target stays
// out of the assignment list, yet clearMacro20Assignments still clears it, because that method
// tests only macroUse.
bool routeHasTarget(const juce::AudioProcessorValueTreeState& state, const juce::String& prefix)
{
    return tembra::ui::readSynthTarget(state, prefix) > 0 || tembra::ui::readFxTarget(state, prefix) > 0
           || raw(state, prefix + "RateTargetV6") != 0.0f;
}

void setText(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
}
} // namespace

// The order matters: names and colours first, then the selected macro's controls, then the
// assignment list if asked for. The summary and route editor come last because they read
// routeItems and selectedMacroRoute, which the list step may change. With rebuildAssignments false
// they work from the list as it was last built.
void Tembra3AudioProcessorEditor::refreshMacro20Ui(bool rebuildAssignments)
{
    ++macroStripRefreshes;
    auto& page = tabPageControls.performance;
    auto& macros = page.macros;
    for (size_t i = 0; i < macros.size(); ++i)
    {
        const int macro = static_cast<int>(i);
        const auto name = processor.getMacroName(macro);
        const auto colour = macro20Colour(processor.getMacroState().getMacroColourIndex(macro));
        auto& caption = macros[i].caption;
        setText(caption, name);
        caption.setColour(juce::Label::textColourId, colour);
        caption.getProperties().set("tembraLiteralText", true);
        macros[i].knob.setColour(juce::Slider::rotarySliderFillColourId, colour);
        // Item ids here are the macro index plus one, since JUCE keeps id 0 for "nothing
        // selected". The lookup skips a macro that has no item in the combo.
        if (page.macroChoice.indexOfItemId(macro + 1) >= 0)
            page.macroChoice.changeItemText(macro + 1, name);
        // Source combos use the route code plus one as item id, so macro 0, code 8, is item 9 and
        // macro 7 is item 16. The 9 has to change together with firstMacroSource.
        if (quickModSource.indexOfItemId(macro + 9) >= 0)
            quickModSource.changeItemText(macro + 9, name + "  [G]");
        for (auto& row : tabPageControls.modulation.rows)
            for (auto* combo : { &row.source, &row.via })
                if (combo->indexOfItemId(macro + 9) >= 0)
                    combo->changeItemText(macro + 9, name);
    }
    page.macroChoice.getProperties().set("tembraLiteralText", true);

    // The clamp comes before selectedMacro is used below as a macro index and, plus one, as an
    // item id.
    page.selectedMacro = juce::jlimit(0, 7, page.selectedMacro);
    page.macroChoice.setSelectedId(page.selectedMacro + 1, juce::dontSendNotification);
    // Skipped while the name editor or a child of it has the keyboard focus; otherwise a refresh
    // would overwrite a name that is being typed.
    if (!page.nameEditor.hasKeyboardFocus(true))
        page.nameEditor.setText(processor.getMacroName(page.selectedMacro), false);
    page.colourChoice.setSelectedId(processor.getMacroState().getMacroColourIndex(page.selectedMacro) + 1,
                                    juce::dontSendNotification);
    if (rebuildAssignments)
        refreshMacro20Assignments();

    // Summary, written only when it changes.
    const int count = static_cast<int>(page.routeItems.size());
    using tembra::ui::i18n::tr;
    juce::String summary = processor.getMacroName(page.selectedMacro) + "\n\n";
    summary += count == 0 ? tr("No assigned targets.") + "\n"
                          : tr("Assigned targets: %1").replace("%1", juce::String(count)) + "\n\n";
    // At most eight routes are listed and the rest are counted: with 11 routes, eight lines are
    // followed by "+ 3 more routes".
    for (int k = 0; k < std::min(count, 8); ++k)
        summary += tr(page.routeItems[static_cast<size_t>(k)].second) + "\n";
    if (count > 8)
        summary += tr("+ %1 more routes").replace("%1", juce::String(count - 8)) + "\n";
    summary += "\n" + tr("Turn the macros to play.") + "\n"
               + tr("Choose EDIT ASSIGNMENTS to change targets, ranges, names, colours or MIDI Learn.");
    if (page.summary.getText() != summary)
        page.summary.setText(summary, false);

    // Route editor.
    auto& state = processor.getParameterState();
    const int route = page.selectedMacroRoute;
    // The route is tested again because its source or via may have changed since the list was
    // built. Index -1 means no route is selected; it yields an empty RouteUse, which disables the
    // controls below.
    const auto use = route >= 0 ? macroUse(state, route, page.selectedMacro) : RouteUse {};
    const bool editable = use.source || use.via;
    for (juce::Component* c : { static_cast<juce::Component*>(&page.minSlider), static_cast<juce::Component*>(&page.maxSlider),
                                static_cast<juce::Component*>(&page.curveTypeChoice), static_cast<juce::Component*>(&page.curveSlider),
                                static_cast<juce::Component*>(&page.showMatrix), static_cast<juce::Component*>(&page.removeRoute) })
        c->setEnabled(editable);
    // Sets the values without notification, so that displaying a route does not run the handlers
    // that would write it back.
    const auto show = [&page](double minimum, double maximum, double curve, CurveType type) {
        page.minSlider.setValue(minimum, juce::dontSendNotification);
        page.maxSlider.setValue(maximum, juce::dontSendNotification);
        page.curveSlider.setValue(curve, juce::dontSendNotification);
        page.curveTypeChoice.setSelectedId(static_cast<int>(type) + 1, juce::dontSendNotification);
    };
    if (use.source)
    {
        const auto prefix = tembra::ui::modulationRoutePrefix(route);
        const auto range = processor.getMacroRouteRange(route);
        // An enabled range is stored as fractions and shown in percent, so 0.25 to 0.75 reads 25
        // to 75. Without one the minimum is 0 and the maximum is the route's Amount, which is
        // already in percent: an Amount of 40 shows 0 to 40.
        const double minimum = range.enabled ? range.minimum * 100.0 : 0.0;
        const double maximum = range.enabled ? range.maximum * 100.0 : raw(state, prefix + "Amount");
        const float curve = raw(state, prefix + "Curve");
        // A CurveMode that truncates above 0 means S-curve, whatever the curve amount. Otherwise
        // the amount alone separates the other two: a magnitude below 0.001 is linear, a larger
        // one exponential.
        const auto type = std::trunc(raw(state, prefix + "CurveMode")) > 0.0f ? CurveType::sCurve
                          : std::abs(curve) < 0.001f               ? CurveType::linear
                                                                   : CurveType::exponential;
        show(minimum, maximum, curve, type);
        // The loop above enabled this slider for every editable route; a linear curve has no
        // amount to set, so it is switched off again.
        page.curveSlider.setEnabled(type != CurveType::linear);
        static constexpr const char* typeNames[] = { "Linear", "Exponential", "S-Curve" };
        namespace i18n = tembra::ui::i18n;
        auto curveName = i18n::Argument::translated(typeNames[static_cast<int>(type)]);
        // A minimum above the maximum, such as 80 to 20, is shown as it stands and marked, not
        // swapped.
        if (minimum > maximum)
            curveName += i18n::Argument("  ") + i18n::Argument::translated("INVERTED");
        i18n::setFormattedParts(page.info,
                                count == 1 ? "EDITING MOD %1 -> %2  |  MIN %3%  MAX %4%  %5  |  %6 ASSIGNMENT"
                                           : "EDITING MOD %1 -> %2  |  MIN %3%  MAX %4%  %5  |  %6 ASSIGNMENTS",
                                { juce::String(route + 1), i18n::Argument::translated(editedTargetName(state, prefix)),
                                  juce::String(minimum, 2), juce::String(maximum, 2), curveName, juce::String(count) });
    }
    else if (use.via)
    {
        // Where the macro is only the via, it has no range or curve of its own, so these are
        // display values and their four controls are disabled. Showing the route in the matrix and
        // removing it remain possible.
        show(0.0, 100.0, 0.0, CurveType::linear);
        for (juce::Component* c : { static_cast<juce::Component*>(&page.minSlider), static_cast<juce::Component*>(&page.maxSlider),
                                    static_cast<juce::Component*>(&page.curveTypeChoice),
                                    static_cast<juce::Component*>(&page.curveSlider) })
            c->setEnabled(false);
        setText(page.info, "This Macro controls modulation depth through VIA. Use SHOW SELECTED IN MATRIX to edit the "
                           "source and depth.");
    }
    else
    {
        show(0.0, 0.0, 0.0, CurveType::linear);
        setText(page.info, "No assignments. Use ASSIGN TARGET or choose this Macro in DRAG MOD.");
    }
    // Stays last so that the prompt replaces whatever text the branches above chose; a refresh
    // during the countdown would otherwise hide it.
    if (page.clearConfirmCountdown > 0)
        setText(page.info, "Click CONFIRM CLEAR to remove all assignments for this Macro.");
}

// Builds the new list aside and touches the combo only if it differs from routeItems. The selected
// route is kept while it is still listed; otherwise the first entry is selected, or -1 when the
// list is empty.
void Tembra3AudioProcessorEditor::refreshMacro20Assignments()
{
    auto& page = tabPageControls.performance;
    const auto& state = processor.getParameterState();
    std::vector<std::pair<int, juce::String>> items;
    for (int route = 0; route < tembra::ui::modulationRouteCount; ++route)
    {
        const auto use = macroUse(state, route, page.selectedMacro);
        const auto prefix = tembra::ui::modulationRoutePrefix(route);
        if (!(use.source || use.via) || !routeHasTarget(state, prefix))
            continue;
        // The tags are part of the compared text, so bypassing a route also counts as a change.
        // Route 4, used as via and switched off, gives id 5 and "MOD 5", its target's name,
        // "[VIA]" and "[BYPASSED]".
        items.emplace_back(route + 1, tembra::ui::i18n::format("MOD %1", { juce::String(route + 1) }) + "  /  " + routeTargetName(state, prefix)
                                          + (use.source ? "" : "  [VIA]")
                                          + (raw(state, prefix + "Enabled") < 0.5f ? "  [BYPASSED]" : ""));
    }
    auto& box = page.routeChoice;
    if (items != page.routeItems)
    {
        // Returning before routeItems is replaced keeps the difference pending, so the first
        // rebuild after the popup closes picks it up.
        if (box.isPopupActive())
            return; // the open list stays as it is
        page.routeItems = std::move(items);
        box.clear(juce::dontSendNotification);
        for (const auto& [id, text] : page.routeItems)
            box.addItem(text, id);
    }
    // Ids are route plus one. If route 6 is selected but id 7 is gone and the first entry has id
    // 3, the selection moves to route 2.
    const bool stillListed = page.selectedMacroRoute >= 0 && box.indexOfItemId(page.selectedMacroRoute + 1) >= 0;
    if (!stillListed)
        page.selectedMacroRoute = page.routeItems.empty() ? -1 : page.routeItems.front().first - 1;
    // With no route selected the id is 0, which clears the combo's selection.
    box.setSelectedId(page.selectedMacroRoute + 1, juce::dontSendNotification);
}

void Tembra3AudioProcessorEditor::refreshMacroConfigurationVisibility()
{
    auto& page = tabPageControls.performance;
    const bool configuring = page.isConfiguring();
    page.editAssignments.setButtonText(configuring ? "DONE / PLAY MACROS" : "EDIT ASSIGNMENTS");
    using Caption = tembra::ui::pages::PerformancePage::Caption;
    // Covers the captions from name onwards; the macro caption and its combo are shown in both
    // modes, since the summary also depends on the selected macro.
    for (int c = Caption::name; c < Caption::captionCount; ++c)
        page.captions[static_cast<size_t>(c)].setVisible(configuring);
    page.captions[Caption::macro].setVisible(true);
    page.macroChoice.setVisible(true);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &page.colourChoice, &page.nameEditor, &page.routeChoice, &page.minSlider, &page.maxSlider,
             &page.curveTypeChoice, &page.curveSlider, &page.assignTarget, &page.showMatrix, &page.removeRoute,
             &page.resetValue, &page.clearAssignments, &page.info })
        c->setVisible(configuring);
    for (auto& card : page.macros)
    {
        card.learn.setVisible(configuring);
        card.clearCc.setVisible(configuring);
    }
    page.summary.setVisible(!configuring);
    if (auto* levels = getModuleVisual(macroLevelsTileSlot))
        levels->setVisible(!configuring);
}

// Accepts only a route whose source is the selected macro. For a via link the sliders hold display
// values, 0 and 100, that must not be written as a range.
void Tembra3AudioProcessorEditor::applyMacro20RangeFromUi()
{
    auto& page = tabPageControls.performance;
    const int route = page.selectedMacroRoute;
    if (route < 0 || !macroUse(processor.getParameterState(), route, page.selectedMacro).source)
        return;
    const auto minimum = static_cast<float>(page.minSlider.getValue() / 100.0);
    const auto maximum = static_cast<float>(page.maxSlider.getValue() / 100.0);
    processor.setMacroRouteRange(route, minimum, maximum, true);
    // Amount follows the signed width of the range in percent: 0.25 to 0.75 gives 50, and 0.8 to
    // 0.2 gives -60. A width beyond 100 percent is clamped, while the range itself keeps both
    // ends.
    setParameterActualValue(tembra::ui::modulationRoutePrefix(route) + "Amount",
                            juce::jlimit(-100.0f, 100.0f, (maximum - minimum) * 100.0f));
    refreshModulationTargetRanges();
    refreshModulationRouteValidation();
}

// Takes a CurveType value, not a combo item id. Linear is stored as CurveMode 0 with Curve 0, and
// exponential as CurveMode 0 with a nonzero Curve.
void Tembra3AudioProcessorEditor::setMacro20CurveType(int type)
{
    auto& page = tabPageControls.performance;
    const int route = page.selectedMacroRoute;
    if (route < 0 || route >= tembra::ui::modulationRouteCount)
        return;
    const auto prefix = tembra::ui::modulationRoutePrefix(route);
    const auto chosen = static_cast<CurveType>(juce::jlimit(0, 2, type));
    float curve = 0.0f;
    if (chosen != CurveType::linear)
    {
        curve = raw(processor.getParameterState(), prefix + "Curve");
        // An amount near 0 would make an exponential choice read back as linear in
        // refreshMacro20Ui, so it starts at 50. An amount already set, such as -30, is kept.
        if (std::abs(curve) < 0.001f)
            curve = 50.0f;
    }
    setParameterActualValue(prefix + "CurveMode", chosen == CurveType::sCurve ? 1.0f : 0.0f);
    setParameterActualValue(prefix + "Curve", curve);
    // This method does not call refreshMacro20Ui, so it brings the slider up to date itself.
    page.curveSlider.setValue(curve, juce::dontSendNotification);
    page.curveSlider.setEnabled(chosen != CurveType::linear);
    refreshModulationTargetRanges();
}

// An unconfirmed call only arms the button and starts the countdown, leaving the routes untouched;
// a confirmed call does the clearing.
void Tembra3AudioProcessorEditor::clearMacro20Assignments(bool confirmed)
{
    auto& page = tabPageControls.performance;
    if (!confirmed)
    {
        page.clearConfirmCountdown = tembra::ui::pages::PerformancePage::clearConfirmRefreshes;
        page.clearAssignments.setButtonText("CONFIRM CLEAR");
        setText(page.info, "Click CONFIRM CLEAR to remove all assignments for this Macro.");
        return;
    }
    // The whole clear is one undo step: routes and via links alike.
    auto& state = processor.getParameterState();
    // Collected before the first write, so that no undo step is opened when there is nothing to
    // clear. The size also supplies the count in the final status message.
    std::vector<std::pair<int, RouteUse>> assigned;
    for (int route = 0; route < tembra::ui::modulationRouteCount; ++route)
        if (const auto use = macroUse(state, route, page.selectedMacro); use.source || use.via)
            assigned.emplace_back(route, use);
    if (!assigned.empty())
    {
        tembra::ui::beginModulationUndoStep(state, "Clear macro assignments");
        tembra::ui::ModulationRouteEdit edit(state);
        for (const auto& [route, use] : assigned)
        {
            // A route driven by the macro is cleared completely. Where the macro is only the via,
            // just that link is set to 0 and the route keeps its own source and target.
            if (use.source)
                writeClearedMatrixRoute(edit, route);
            else
                tembra::ui::writeRouteSource(edit, tembra::ui::modulationRoutePrefix(route), 0, true);
        }
    }
    // Both resets must precede the refresh: -1 drops the old selection, and a countdown of 0 keeps
    // refreshMacro20Ui from showing the confirm prompt again.
    page.selectedMacroRoute = -1;
    page.clearConfirmCountdown = 0;
    page.clearAssignments.setButtonText("CLEAR ASSIGNMENTS");
    refreshMacro20Ui(true);
    refreshModulationMatrixBank();
    refreshModulationTargetRanges();
    showMatrixTransientStatus("CLEARED " + juce::String(static_cast<int>(assigned.size())) + " MACRO ROUTES", false);
}
