// HOME FX rack summary: one row per occupied rack position in rack order,
// a power button and a detail button that names the effect, and the
// "+ ADD EFFECT" menu of the FX page. Rebuilt on events, not per frame. [message]
#include "engine/effects/FxCatalogue.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/fx/FxMenus.h"
#include "ui/home/Tembra3Dashboard.h"
#include "ui/pages/FxEditorViews.h"

#include <algorithm>

namespace
{
// Mirrors the processor's effect rack into parallel arrays of buttons and feeds menu choices back
// to it. A rebuild walks the rack positions, packs the occupied ones into rows and records each
// row's slot in fxRowSlots and the total in fxRowCount. The layout step takes its scroll height
// from that count, so it has to run after the rows are filled. A menu choice arrives
// asynchronously, changes the processor first and then goes through the same rebuild, so the rows
// are read back from the processor.
constexpr int rackPositions = 16, rowHeight = 24, powerWidth = 28, detailLeft = 32, buttonHeight = 21;
constexpr int serialRouting = 0, ensembleType = 23, stackUnisonMode = 6;

// Slots count from 0 but the parameter ids count from 1: slot 0 gives "fxSlot1Enabled".
juce::String enabledParameterId(int slot)
{
    return "fxSlot" + juce::String(slot + 1) + "Enabled";
}
} // namespace

juce::String Tembra3Dashboard::fxBaseName(int type)
{
    return tembra::ui::fxTypeDisplayName(type);
}

// Tries the special ensemble case first, then the mode names of types 34 and 35. A negative mode
// or a null mode name falls through to the plain type name.
juce::String Tembra3Dashboard::fxName(int type, int mode)
{
    if (type == ensembleType && mode == stackUnisonMode)
        return "Stack Unison";
    if ((type == 34 || type == 35) && mode >= 0)
    {
        const auto& spec = tembra::expandedFxSpec(type);
        // Keeps the index inside the mode list: with 5 modes, mode 9 becomes 4. A count of 0 gives
        // index 0, not -1.
        const int index = std::min(mode, std::max(spec.modeCount - 1, 0));
        if (const char* name = spec.modeNames[static_cast<size_t>(index)])
            return name;
    }
    return fxBaseName(type);
}

void Tembra3Dashboard::refreshFxRackSummary()
{
    // -1 marks a row without a slot, so rows of a longer, earlier rack do not keep their old slot.
    fxRowSlots.fill(-1);
    fxRowCount = 0;
    const int routing = processor.getFxRackRoutingMode();
    const auto& tree = processor.getParameterState();
    for (int p = 0; p < rackPositions && fxRowCount < rackPositions; ++p)
    {
        const int slot = processor.getFxSlotAtPosition(p);
        if (slot < 0)
            continue;
        const int type = processor.getFxSlotType(slot);
        if (type <= 0)
            continue;
        // k is the row, not the rack position: if only positions 0 and 2 are occupied, they fill
        // rows 0 and 1.
        const auto k = static_cast<size_t>(fxRowCount);
        const int mode = tembra::ui::style::fxSlotMode(tree, slot, type);
        const int role = tembra::ui::style::fxAccentRole(type, mode);
        auto& power = fxPowerButtons[k];
        auto& detail = fxDetailButtons[k];
        power.getProperties().set("accentRole", role);
        detail.getProperties().set("accentRole", role);
        fxRowSlots[k] = slot;

        juce::String tag = "    ", branchText;
        if (routing != serialRouting)
        {
            const int branch = processor.getFxSlotBranch(slot);
            const juce::String letter = branch == 0 ? "A" : (branch == 1 ? "B" : "POST");
            tag = "  [" + letter + "]  ";
            branchText = " / branch " + letter;
        }
        const auto name = fxName(type, mode);
        detail.setButtonText(juce::String(fxRowCount + 1) + tag + name);
        detail.setTooltip("Position " + juce::String(fxRowCount + 1) + " / stable slot " + juce::String(slot + 1)
                          + branchText + " / " + fxBaseName(type) + " - click to edit");
        const bool on = value(enabledParameterId(slot)) >= 0.5f;
        // The toggles only mirror the parameter here; without dontSendNotification a refresh would
        // notify listeners as if the state had been changed by hand.
        power.setToggleState(on, juce::dontSendNotification);
        detail.setToggleState(on, juce::dontSendNotification);
        power.setTooltip((on ? "Bypass " : "Enable ") + name);
        ++fxRowCount;
    }
    // Runs over all the buttons, not just the filled rows, so that rows left over after an effect
    // is removed are hidden.
    for (size_t k = 0; k < fxPowerButtons.size(); ++k)
    {
        const bool used = static_cast<int>(k) < fxRowCount && performanceFxShown;
        fxDetailButtons[k].setVisible(used);
        fxPowerButtons[k].setVisible(used && fxRowSlots[k] >= 0);
        fxDetailButtons[k].setEnabled(true);
        fxPowerButtons[k].setEnabled(true);
    }
    addEffectButton.setButtonText("+ ADD EFFECT");
    addEffectButton.setTooltip("Add an effect to this rack.");
    addEffectButton.setEnabled(processor.getActiveFxSlotCount() < rackPositions);
    layoutFxRows();
}

void Tembra3Dashboard::layoutFxRows()
{
    // "+ ADD EFFECT" keeps the one place the page layout gives it, so a
    // refresh never moves it.
    const auto& F = performanceBox;
    if (F.w <= 24 || F.h <= 78)
        return;
    // The viewport is at least one row high: F.h = 90 would leave 12, so it gets 24.
    fxViewport.setBounds(F.x + 12, F.y + 40, F.w - 24, std::max(F.h - 78, 24));
    const int viewH = fxViewport.getHeight();
    const int contentH = std::max(rowHeight * fxRowCount, viewH);
    fxRowsContent.setSize(std::max(fxViewport.getMaximumVisibleWidth(), 1), contentH);
    fxRowsContent.setSize(std::max(fxViewport.getMaximumVisibleWidth(), 1), contentH); // after the scroll bar settled
    const int width = fxRowsContent.getWidth();
    for (size_t k = 0; k < fxPowerButtons.size(); ++k)
    {
        const int y = rowHeight * static_cast<int>(k);
        fxPowerButtons[k].setBounds(0, y, powerWidth, buttonHeight);
        // A content width below 34 would leave the detail button almost nothing or a negative
        // width, so it gets 1.
        fxDetailButtons[k].setBounds(detailLeft, y, width < detailLeft + 2 ? 1 : width - detailLeft, buttonHeight);
    }
    // Pulls the scroll position back when the list gets shorter: in a view 200 high, 16 rows (384)
    // scroll to 184, but 10 rows (240) only to 40.
    const int maxScroll = std::max(contentH - viewH, 0);
    fxViewport.setViewPosition(0, std::clamp(fxViewport.getViewPositionY(), 0, maxScroll));
}

// Returns true only if the processor took the effect. A type outside 1 to 56 or a negative result
// from addFxEffect leaves the page as it was.
bool Tembra3Dashboard::applyFxMenuResult(int resultId)
{
    const auto choice = tembra::ui::decodeFxMenuResult(resultId);
    if (choice.type < 1 || choice.type > 56)
        return false;
    if (processor.addFxEffect(choice.type, choice.variant) < 0)
        return false;
    refreshFxRackSummary();
    resized();
    repaint();
    return true;
}

void Tembra3Dashboard::showFxAddMenu()
{
    auto menu = tembra::ui::makeFxMenu("ADD EFFECT", 0, -1);
    menu.setLookAndFeel(&getLookAndFeel());
    // The menu outlives this call, and the page may be deleted while it is open; the safe pointer
    // then reads null and the result is dropped.
    juce::Component::SafePointer<Tembra3Dashboard> page(this);
    menu.setLookAndFeel(&addEffectButton.getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&addEffectButton), [page](int result) {
        if (page != nullptr)
            page->applyFxMenuResult(result);
    });
}
