// The MOD MATRIX view: the filtered list of routes cut into banks of eight,
// the rows re-pointed at the routes of the current bank, their source and via
// handlers, the periodic refresh, revealing a route, and the route menu
// (copy, paste, duplicate, transfer shapes, invert via, remove).
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "ui/modulation/Tembra3ModulationTransferPanel.h"
#include "ui/foundation/I18n.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int rowsPerBank = 8;
constexpr int firstMacroSource = 8, lastMacroSource = 15;
// The validation display selects items in the same destination boxes with its own copy of this
// offset, so the two must change together.
constexpr int fxItemOffset = 2027;

// Compared with the item IDs of matrixViewChoice, so the numbers must match that box.
enum class ViewFilter
{
    all = 1,
    assigned = 2,
    warnings = 3
};

// Used as popup result IDs. They start at 1 because JUCE reports 0 when a menu is dismissed.
enum class MenuItem
{
    copy = 1,
    paste = 2,
    duplicate = 3,
    remove = 4,
    sourceShape = 5,
    viaShape = 6,
    invertVia = 7
};

juce::String modName(int route)
{
    return tembra::ui::i18n::format("MOD %1", { juce::String(route + 1) });
}

// The eleven controls of a row besides its number label.
std::array<juce::Component*, 11> rowControls(tembra::ui::pages::ModulationPage::MatrixRow& row)
{
    // Shown and hidden together by the bank refresh; a control missing here would stay visible on
    // an unused row.
    return { &row.status, &row.enabled, &row.source, &row.polarity, &row.via, &row.destination,
             &row.depth, &row.curveMode, &row.curveAmount, &row.smoothing, &row.menu };
}
} // namespace

// Lists the zero-based routes that pass both filter boxes, in ascending order.
// refreshMatrixPeriodically() compares a fresh list with the stored one to see whether the rows
// must be rebuilt.
std::vector<int> Tembra3AudioProcessorEditor::filteredMatrixRoutes() const
{
    const auto& mod = tabPageControls.modulation;
    const int view = mod.matrixViewChoice.getSelectedId();
    const int source = mod.sourceFilter.getSelectedId();
    std::vector<int> routes;
    for (int route = 0; route < tembra::ui::modulationRouteCount; ++route)
    {
        const auto s = captureMatrixRoute(route, false);
        // Source filter item 1 means no filter; item n stands for source code n - 1, so item 9
        // keeps routes with source 8.
        if (!s.valid || (source >= 2 && static_cast<int>(s.source) != source - 1))
            continue;
        // One of the three is enough, so a half-configured route is listed as assigned.
        if (view == static_cast<int>(ViewFilter::assigned) && !(s.source > 0.0f || s.synthTarget > 0.0f || s.fxTarget > 0.0f))
            continue;
        if (view == static_cast<int>(ViewFilter::warnings))
        {
            juce::String reason;
            const bool warning = !validateMatrixRoute(s, reason)
                                 || tembra::ui::isPitchBendPitchRoute(static_cast<int>(s.source), static_cast<int>(s.synthTarget),
                                                                      static_cast<int>(s.fxTarget));
            if (!warning)
                continue;
        }
        routes.push_back(route);
    }
    return routes;
}

// Maps a visible row to its route through the bank and the filtered list: bank 2, row 3 is list
// position 19. Gives -1 for a bad row or a position past the end, so callers test for a negative
// value before indexing.
int Tembra3AudioProcessorEditor::matrixRouteIndexForRow(int row) const
{
    const auto& mod = tabPageControls.modulation;
    if (row < 0 || row >= rowsPerBank || mod.matrixBank < 0)
        return -1;
    const auto position = static_cast<size_t>(mod.matrixBank) * rowsPerBank + static_cast<size_t>(row);
    return position < mod.routeList.size() ? std::max(-1, mod.routeList[position]) : -1;
}

// Rebuilds the list, the bank box and the eight rows. The order matters: the list sets the bank
// limits, the bank picks each row's route, and old bindings go before new ones are made. It closes
// open editors and popups, which is why the periodic refresh holds it back during interaction.
void Tembra3AudioProcessorEditor::refreshModulationMatrixBank()
{
    if (matrixViewState == nullptr)
        return;
    ++matrixViewState->bankRefreshes;
    auto& mod = tabPageControls.modulation;
    mod.routeList = filteredMatrixRoutes();
    const int n = static_cast<int>(mod.routeList.size());
    // Rounds up: 17 routes need 3 banks. An empty list still counts as one bank, so the clamp
    // below has a valid range; a bank left over from a longer list falls back to the last one.
    const int banks = std::max(1, (n + rowsPerBank - 1) / rowsPerBank);
    mod.matrixBank = juce::jlimit(0, banks - 1, mod.matrixBank);

    auto& bank = mod.bankChoice;
    bank.clear(juce::dontSendNotification);
    // With 17 matches the third item reads "17 - 17". The figures are positions in the filtered
    // list, not MOD numbers.
    if (n == 0)
        bank.addItem("NO MATCHES", 1);
    else
        for (int k = 1; k <= banks; ++k)
            bank.addItem(juce::String(8 * k - 7) + " - " + juce::String(std::min(8 * k, n)), k);
    tembra::ui::syncChoiceFromState(bank, mod.matrixBank + 1, {});
    bank.setTooltip("Visible entries in this view; row numbers retain their original MOD slot identities.");
    mod.matrixPrevious.setEnabled(n > rowsPerBank);
    mod.matrixNext.setEnabled(n > rowsPerBank);
    mod.matrixEmpty.setVisible(n == 0);

    auto& state = processor.getParameterState();
    for (int r = 0; r < rowsPerBank; ++r)
    {
        auto& row = mod.rows[static_cast<size_t>(r)];
        auto& bindings = matrixViewState->rows[static_cast<size_t>(r)];
        // Passing true discards a half-typed number, so it is not committed to a route while the
        // row changes hands.
        for (auto* slider : { &row.depth, &row.curveAmount, &row.smoothing })
            slider->hideTextBox(true);
        for (auto* combo : { &row.source, &row.via, &row.destination, &row.polarity, &row.curveMode })
            combo->hidePopup();
        // Detaches the row from its old route first; otherwise loading the new route's values into
        // the controls could write them to the old one. Rows without a route stay detached.
        bindings.reset();

        const int route = matrixRouteIndexForRow(r);
        row.number.setVisible(route >= 0);
        for (auto* control : rowControls(row))
            control->setVisible(route >= 0);
        if (route < 0)
            continue;

        const auto prefix = tembra::ui::modulationRoutePrefix(route);
        row.number.setText(modName(route), juce::dontSendNotification);
        bindings.enabled = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, prefix + "Enabled",
                                                                                                  row.enabled);
        for (const bool via : { false, true })
        {
            const juce::String field = prefix + (via ? "Via" : "Source");
            auto& combo = via ? row.via : row.source;
            auto& attachment = via ? bindings.via : bindings.source;
            attachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, field, combo, field + "V6", field + "V47",
                                                                               field + "NoteEventV151", field + "LorenzZV167");
            // Captures the row, not the route: matrixSourceChosen() looks up the route when it
            // runs, and can add a starting depth to the same edit.
            attachment->selectionWriter = [this, r, via](float code) { matrixSourceChosen(r, static_cast<int>(code), via); };
            combo.onChange = [this] {
                refreshModulationRouteValidation();
                refreshModulationTargetRanges();
            };
        }
        bindings.polarity = std::make_unique<tembra::ui::ParameterComboAttachment>(state, prefix + "Polarity", row.polarity);
        bindings.curveMode = std::make_unique<tembra::ui::ParameterComboAttachment>(state, prefix + "CurveMode", row.curveMode);
        const std::pair<tembra::ui::ParameterSlider*, const char*> sliders[] = {
            { &row.depth, "Amount" }, { &row.curveAmount, "Curve" }, { &row.smoothing, "SmoothingMs" }
        };
        // Paired by index with the sliders above, so both lists must keep the same order.
        const std::array slots { &bindings.amount, &bindings.curve, &bindings.smoothing };
        for (size_t k = 0; k < std::size(sliders); ++k)
        {
            sliders[k].first->setName(prefix + sliders[k].second);
            *slots[k] = std::make_unique<tembra::ui::ParameterSliderAttachment>(state, prefix + sliders[k].second,
                                                                                 *sliders[k].first, juce::String());
        }

        // The destination box gets no attachment here, so its selection is set from a snapshot,
        // without notification. As in checkModulationRoute(), an FX target wins over a synth
        // target.
        const auto snapshot = captureMatrixRoute(route, false);
        if (snapshot.valid)
        {
            const int fx = std::min(static_cast<int>(snapshot.fxTarget), tembra::ui::highestFxTarget);
            const int item = fx >= 1 ? fx + fxItemOffset
                                     : juce::jlimit(0, tembra::ui::highestSynthTarget, static_cast<int>(snapshot.synthTarget)) + 1;
            row.destination.setSelectedId(item, juce::dontSendNotification);
        }
    }

    // Comes after the rows are bound and replaces the plain MOD name with number and state.
    refreshModulationRouteValidation();
    if (!getLocalBounds().isEmpty())
        resized();
}

void Tembra3AudioProcessorEditor::matrixSourceChosen(int row, int code, bool via)
{
    const int route = matrixRouteIndexForRow(row);
    if (route < 0)
        return;
    if (via)
    {
        tembra::ui::editModulationRoute(processor.getParameterState(), route, "Change modulation via",
                                        [code](tembra::ui::ModulationRouteEdit& edit, const juce::String& prefix) {
                                            tembra::ui::writeRouteSource(edit, prefix, code, true);
                                        });
        return;
    }
    // Taken before the edit, because the test below needs the old source. The callback holds it by
    // reference, so it must run before this method returns.
    const auto before = captureMatrixRoute(route, false);
    tembra::ui::editModulationRoute(
        processor.getParameterState(), route, "Change modulation source",
        [this, &before, code, route](tembra::ui::ModulationRouteEdit& edit, const juce::String& prefix) {
            tembra::ui::writeRouteSource(edit, prefix, code, false);
            // A new source on a route that had only a destination gets a depth to hear.
            if (code > 0 && before.source == 0.0f && (before.synthTarget > 0.0f || before.fxTarget > 0.0f)
                && std::abs(before.amount) < 0.001f)
            {
                edit.set(prefix + "Amount", 85.0f);
                // Validation judges a macro route with an enabled range by that range, not by
                // Amount, so it gets 0 to 0.85 to match the 85. Swapping one source for another
                // skips the whole block and keeps the old depth.
                if (code >= firstMacroSource && code <= lastMacroSource)
                    processor.setMacroRouteRange(route, 0.0f, 0.85f, true);
            }
        });
}

// True while a rebuild would disturb the user: a modal component, a pressed slider, a number being
// typed or an open popup.
bool Tembra3AudioProcessorEditor::matrixInteractionInProgress() const
{
    if (juce::Component::getNumCurrentlyModalComponents() > 0)
        return true;
    for (const auto& row : tabPageControls.modulation.rows)
    {
        for (const juce::Slider* slider : { &row.depth, &row.curveAmount, &row.smoothing })
        {
            if (slider->isMouseButtonDown(true))
                return true;
            // JUCE's slider text box is a child Label, so typing shows up there and not on the
            // slider itself.
            for (auto* child : slider->getChildren())
                if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->isBeingEdited())
                    return true;
        }
        for (const juce::ComboBox* combo : { &row.source, &row.via, &row.destination, &row.polarity, &row.curveMode })
            if (combo->isPopupActive())
                return true;
    }
    return false;
}

// Rebuilds the rows when the filtered list has changed, but not during an interaction. A change
// skipped that way is picked up later, since the lists still differ at the next call. Validation
// runs either way, so the texts keep following the parameters.
void Tembra3AudioProcessorEditor::refreshMatrixPeriodically()
{
    if (matrixViewState == nullptr)
        return;
    if (!matrixInteractionInProgress() && filteredMatrixRoutes() != tabPageControls.modulation.routeList)
        refreshModulationMatrixBank();
    refreshModulationRouteValidation();
}

// Finds the route's position in the filtered list, picks its bank and rebuilds. When the filters
// hide the route, both are reset silently and the list is taken again.
void Tembra3AudioProcessorEditor::revealMatrixRoute(int route, bool showMatrixView)
{
    auto& mod = tabPageControls.modulation;
    if (showMatrixView)
        selectModulationView(static_cast<int>(tembra::ui::pages::ModulationPage::View::matrix));
    auto routes = filteredMatrixRoutes();
    if (std::find(routes.begin(), routes.end(), route) == routes.end())
    {
        mod.matrixViewChoice.setSelectedId(static_cast<int>(ViewFilter::all), juce::dontSendNotification);
        mod.sourceFilter.setSelectedId(1, juce::dontSendNotification);
        routes = filteredMatrixRoutes();
    }
    const auto found = std::find(routes.begin(), routes.end(), route);
    // List position 19 lies in bank 2; a route still not listed falls back to bank 0. The bank is
    // set before the refresh, which reads it.
    mod.matrixBank = found == routes.end() ? 0 : static_cast<int>(found - routes.begin()) / rowsPerBank;
    refreshModulationMatrixBank();
}

// Enables items from the route's current content. Paste depends on the clipboard alone, so an
// empty slot can receive a route. The clipboard is read through matrixViewState, which must exist
// by now.
juce::PopupMenu Tembra3AudioProcessorEditor::matrixRouteMenu(int route) const
{
    const auto s = captureMatrixRoute(route, false);
    const bool configured = s.configured();
    const bool hasVia = configured && s.via != 0.0f;
    juce::PopupMenu menu;
    menu.addSectionHeader(modName(route));
    menu.addItem(static_cast<int>(MenuItem::copy), "Copy route", configured);
    menu.addItem(static_cast<int>(MenuItem::paste), "Paste route", matrixViewState->clipboard.valid);
    menu.addItem(static_cast<int>(MenuItem::duplicate), "Duplicate to first empty slot", configured);
    menu.addSeparator();
    menu.addItem(static_cast<int>(MenuItem::sourceShape), "Source transfer shape...", configured);
    menu.addItem(static_cast<int>(MenuItem::viaShape), "Via transfer shape...", hasVia);
    menu.addItem(static_cast<int>(MenuItem::invertVia), "Invert Via", hasVia, s.viaInverted >= 0.5f);
    menu.addSeparator();
    menu.addItem(static_cast<int>(MenuItem::remove), "Remove route", configured);
    return menu;
}

void Tembra3AudioProcessorEditor::showMatrixRouteMenu(int row)
{
    const int route = matrixRouteIndexForRow(row);
    if (route < 0)
        return;
    auto menu = matrixRouteMenu(route);
    menu.setLookAndFeel(&lookAndFeel);
    // The call returns at once and the answer comes later. The handler carries the route picked
    // now, so a list that changes meanwhile cannot redirect the action to another route in the
    // same row.
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(&tabPageControls.modulation.rows[static_cast<size_t>(row)].menu)
                           .withMinimumWidth(230),
                       matrixRouteMenuHandler(*this, route));
}

std::function<void(int)> Tembra3AudioProcessorEditor::matrixRouteMenuHandler(Tembra3AudioProcessorEditor& editor, int route)
{
    // The answer can arrive after the editor is gone, hence the SafePointer. Result 0, a dismissed
    // menu, is dropped.
    return [safe = juce::Component::SafePointer<Tembra3AudioProcessorEditor>(&editor), route](int result) {
        if (result > 0 && safe != nullptr)
            safe->runMatrixRouteMenuAction(route, result);
    };
}

void Tembra3AudioProcessorEditor::runMatrixRouteMenuAction(int route, int result)
{
    if (route < 0 || route >= tembra::ui::modulationRouteCount)
        return;
    setupModulationMatrix(); // the clipboard and status are the matrix's
    auto& state = processor.getParameterState();
    juce::String reason;
    switch (static_cast<MenuItem>(result))
    {
        case MenuItem::copy:
            matrixViewState->clipboard = captureMatrixRoute(route, true);
            showMatrixTransientStatus("COPIED " + modName(route), false);
            break;
        case MenuItem::paste:
            // Checked at paste time, so a clipboard that does not validate now is refused with its
            // reason. When applyMatrixRoute() returns false, neither the rows nor the status are
            // updated here.
            if (!validateMatrixRoute(matrixViewState->clipboard, reason))
                showMatrixTransientStatus("PASTE BLOCKED: " + reason, true);
            else if (applyMatrixRoute(route, matrixViewState->clipboard))
            {
                refreshModulationMatrixBank();
                refreshModulationTargetRanges();
                showMatrixTransientStatus("PASTED -> " + modName(route), false);
            }
            break;
        case MenuItem::duplicate:
        {
            const int target = findFreeMatrixRoute(route);
            if (target < 0)
            {
                showMatrixTransientStatus("DUPLICATE BLOCKED: ALL 64 ROUTES ARE OCCUPIED", true);
                break;
            }
            const auto snapshot = captureMatrixRoute(route, true);
            if (!validateMatrixRoute(snapshot, reason))
                showMatrixTransientStatus("DUPLICATE BLOCKED: " + reason, true);
            else if (applyMatrixRoute(target, snapshot))
            {
                // The duplicate may land in another bank or be hidden by a filter, so it is
                // revealed rather than just refreshed.
                revealMatrixRoute(target, true);
                refreshModulationTargetRanges();
                showMatrixTransientStatus("DUPLICATED -> " + modName(target), false);
            }
            break;
        }
        case MenuItem::remove:
            clearMatrixRoute(route);
            // The emptied route may drop out of a filtered view, so the list is rebuilt, not
            // merely revalidated.
            refreshModulationMatrixBank();
            refreshModulationTargetRanges();
            showMatrixTransientStatus("REMOVED " + modName(route), false);
            break;
        case MenuItem::sourceShape:
        case MenuItem::viaShape:
            inspectorHost.open(tabPageControls.modulation.details,
                               std::make_unique<Tembra3ModulationTransferPanel>(state, route, result == static_cast<int>(MenuItem::viaShape)));
            break;
        case MenuItem::invertVia:
            tembra::ui::editModulationRoute(state, route, "Invert Via",
                                            [&state](tembra::ui::ModulationRouteEdit& edit, const juce::String& prefix) {
                                                // Read inside the edit so the toggle starts from the
                                                // current value: 0.5 or more becomes 0, anything
                                                // less becomes 1, and a missing parameter counts as
                                                // not inverted.
                                                const auto* value = state.getRawParameterValue(prefix + "ViaInvertedV90");
                                                const bool inverted = value != nullptr && value->load() >= 0.5f;
                                                edit.set(prefix + "ViaInvertedV90", inverted ? 0.0f : 1.0f);
                                            });
            // Inversion changes no source or target, so the bank is not rebuilt; the status text
            // follows from revalidation.
            refreshModulationRouteValidation();
            break;
    }
}
