// The route validation shown on the MOD MATRIX view: each visible row's
// number, state and status text with their tooltips and colours, the amount
// slider's macro lock, and the summary line (or the matrix's transient status
// while it lasts). Recomputed from the parameters on every call.
#include "ui/PluginEditor.h"
#include "ui/foundation/StoredParameterValue.h"

#include "engine/modulation/ModDestination.h"
#include "engine/modulation/ModDestinationRate.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/modulation/GeneratorLevelSummary.h"
#include "ui/modulation/MatrixRouteValidation.h"
#include "ui/modulation/ModulationRouteEncoding.h"

#include <array>
#include <cmath>
#include <utility>

namespace
{
// Box item IDs: synth destination d is item d + 1, so 0 to 2026 take 1 to 2027, and FX target 1
// follows as 2028.
constexpr int fxItemOffset = 2027;

// Text and colour are written only on a change, because this runs on every refresh and either
// write can repaint the label. No notification is sent, so a refresh does not look like an edit.
void setLabel(juce::Label& label, const juce::String& text, const juce::String& tooltip, juce::Colour colour)
{
    if (label.getText() != text)
        label.setText(text, juce::dontSendNotification);
    label.setTooltip(tooltip);
    if (label.findColour(juce::Label::textColourId) != colour)
        label.setColour(juce::Label::textColourId, colour);
}

float raw(const juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return tembra::ui::storedValueOr(state, id, 0.0f);
}

juce::String sourceName(int code)
{
    return tembra::modSourceDescriptor(static_cast<tembra::ModSource>(code)).name;
}

// Destinations 27 to 29 (Vector X / Y / Morph), named after the HOME scene.
constexpr int firstSceneDestination = 27, sceneDestinationCount = 3;

// The texts the box shows for them, in one walk of its menu of some 2,500
// items (a lookup by ID or index walks it each time); empty when it lacks one.
std::array<juce::String, sceneDestinationCount> sceneDestinationTexts(juce::ComboBox& box)
{
    std::array<juce::String, sceneDestinationCount> texts;
    std::array<bool, sceneDestinationCount> found {};
    // The true makes the walk enter submenus. Item 28 gives k 0 and item 30 gives k 2;
    // std::exchange keeps the first text when an ID occurs twice.
    for (juce::PopupMenu::MenuItemIterator items(*box.getRootMenu(), true); items.next();)
        if (const int k = items.getItem().itemID - 1 - firstSceneDestination; k >= 0 && k < sceneDestinationCount)
            if (!std::exchange(found[static_cast<size_t>(k)], true))
                texts[static_cast<size_t>(k)] = items.getItem().text;
    return texts;
}
} // namespace

void Tembra3AudioProcessorEditor::refreshModulationRouteValidation()
{
    if (matrixViewState == nullptr)
        return;
    auto& mod = tabPageControls.modulation;
    auto& state = processor.getParameterState();
    const auto& palette = lookAndFeel.getPalette();
    const auto errorColour = palette.roleAccent3;

    std::array<tembra::ui::MatrixRouteCheck, tembra::ui::modulationRouteCount> checks;
    tembra::ui::MatrixCheckTotals totals;
    for (int route = 0; route < tembra::ui::modulationRouteCount; ++route)
    {
        auto& check = checks[static_cast<size_t>(route)];
        check = tembra::ui::checkModulationRoute(state, route, processor.getMacroRouteRange(route));
        totals.add(check);
    }

    for (int r = 0; r < 8; ++r)
    {
        const int route = matrixRouteIndexForRow(r);
        // A row past the end of the list gives -1 and is left as it is;
        // refreshModulationMatrixBank() has hidden it.
        if (route < 0 || !checks[static_cast<size_t>(route)].present)
            continue;
        const auto& c = checks[static_cast<size_t>(route)];
        auto& row = mod.rows[static_cast<size_t>(r)];
        const auto prefix = tembra::ui::modulationRoutePrefix(route);

        // Vector X / Y / Morph are named after the current HOME scene.
        const auto shown = sceneDestinationTexts(row.destination);
        // Renames before the selection test below: JUCE's getSelectedId() gives 0 once the shown
        // text differs from its item's text, so a selected scene destination is set again and
        // shows its new name.
        for (int k = 0; k < sceneDestinationCount; ++k)
        {
            const int d = firstSceneDestination + k;
            if (const auto name = modulationTargetName(d); shown[static_cast<size_t>(k)] != name)
                row.destination.changeItemText(d + 1, name);
        }
        // FX target 3 gives item 2030 and synth destination 27 gives item 28. The silent selection
        // keeps the display from writing back to the route.
        const int item = c.fxPath ? c.fxTarget + fxItemOffset : c.destination + 1;
        if (row.destination.getSelectedId() != item)
            row.destination.setSelectedId(item, juce::dontSendNotification);

        const auto level = tembra::ui::generatorLevelSummary(state, static_cast<tembra::ModSource>(c.source), this);
        // checkModulationRoute() takes a macro route's depth from its range, so Amount is locked
        // while that holds.
        row.depth.setEnabled(!c.macroMode);
        row.depth.setTooltip(c.macroMode ? juce::String("Macro Min/Max mode is active for this route. Edit the range on "
                                                        "the Macros / MIDI page.")
                                         : "Depth of this route, multiplied by the source output. One source can feed "
                                           "several routes at different depths. "
                                               + level.explanation);

        auto tooltip = tembra::ui::routeStateTooltip(c);
        if (c.via != 0 && currentModSourceScope(c.via) == tembra::ModulationScope::perVoice)
            tooltip += " Via is Poly, so the complete route is Poly.";
        if (level.levelKnown)
            tooltip += " Source range: " + level.rangeText() + ". " + level.explanation;
        if (c.pitchWarning)
            tooltip += " Warning: Pitch Bend already affects pitch directly; this route adds a second pitch contribution.";
        tooltip += "  " + sourceName(c.source) + " -> ";
        if (c.fxPath)
            tooltip += juce::String(tembra::fxModDestinationName(static_cast<tembra::FxModDestination>(c.fxTarget)))
                       + " [global control-rate FX target]";
        else
            tooltip += modulationTargetName(c.destination)
                       + (tembra::modDestinationIsControlRate(c.destination) ? " [control-rate target]" : " [audio-rate target]");

        // The accent colour marks an enabled, complete route with some Amount; a conflict or pitch
        // warning overrides it with the error colour.
        const bool lit = c.enabled && !c.empty && c.depth >= 0.001f;
        // Route 4 in poly state reads "5 P"; this replaces the MOD name that the bank refresh put
        // there.
        setLabel(row.number, juce::String(route + 1) + " " + tembra::ui::routeShortCode(c), tooltip,
                 c.warning() ? errorColour : (lit ? palette.accent : palette.textSecondary));

        auto status = tembra::ui::routeStatusText(c);
        // A problem text stands alone. Bypassed and zero-depth routes still get the suffixes, so
        // their settings stay visible.
        if (!c.empty && !c.conflict && !c.pitchWarning)
        {
            if (level.levelKnown)
                status += " / Src " + level.rangeText();
            if (c.macroMode)
                status += " / Macro Min-Max";
            if (c.via != 0)
                status += " / Via " + sourceName(c.via);
            // Truncation means a stored 0.9 counts as 0 and adds nothing; shape numbers are shown
            // from 1.
            if (const int n = static_cast<int>(std::trunc(raw(state, prefix + "SourceTransferV89"))); n >= 1)
                status += " / Shape " + juce::String(n);
            if (const int n = static_cast<int>(std::trunc(raw(state, prefix + "ViaTransferV89"))); n >= 1)
                status += " / Via shape " + juce::String(n);
            if (raw(state, prefix + "ViaInvertedV90") >= 0.5f)
                status += " / Via inverted";
            bool details = false;
            // These four have no suffix of their own; one value other than 0 is enough for the
            // shared note.
            for (const char* field : { "Polarity", "CurveMode", "Curve", "SmoothingMs" })
                details = details || raw(state, prefix + field) != 0.0f;
            if (details)
                status += " / Details set";
        }
        setLabel(row.status, status, tooltip, c.warning() ? errorColour : palette.textSecondary);
    }

    // Summary line, or the transient status while it lasts.
    const auto& transient = matrixViewState->status;
    // No timer is armed here: an expired status gives way to the summary at the next call, which
    // refreshMatrixPeriodically() can supply. The label's own tooltip is passed back so that
    // setLabel() leaves it unchanged.
    if (clock() < transient.untilMs)
        setLabel(mod.matrixStatus, transient.text, mod.matrixStatus.getTooltip(), transient.error ? errorColour : palette.accent);
    else
        setLabel(mod.matrixStatus, tembra::ui::matrixSummaryText(totals), mod.matrixStatus.getTooltip(),
                 totals.warnings >= 1 ? errorColour : palette.textSecondary);
}
