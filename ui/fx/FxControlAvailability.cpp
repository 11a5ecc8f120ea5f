/*
 * Answers from the effect catalogue whether a control is in use in a mode, by range checks first
 * and then a bit mask per control.
 */
#include "ui/fx/FxControlAvailability.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "ui/fx/FxTypeEditorTables.h"

namespace tembra
{
namespace
{
bool inRange(int type, int mode)
{
    // The type is tested first, so expandedFxSpec is asked only about types in range.
    return type >= firstExpandedFxType && type <= lastExpandedFxType && mode >= 0
           && mode < expandedFxSpec(type).modeCount;
}

// Types past the rule tables use every control in every mode.
template <typename Table>
bool usedInMode(const Table& table, int type, int mode, int control)
{
    if (type > ui::fxeditor::lastRuleType || mode >= 16)
        return true;
    const auto& masks = table[static_cast<size_t>(type - ui::fxeditor::firstRuleType)];
    // Bit n of a control's mask stands for mode n: mask 5 means modes 0 and 2. Controls past the
    // end of the row count as used.
    return static_cast<size_t>(control) >= masks.size() || ((masks[static_cast<size_t>(control)] >> mode) & 1u) != 0;
}
} // namespace

bool fxMainControlAvailable(int type, int mode, int control)
{
    if (!inRange(type, mode) || control < 0 || control >= expandedFxSpec(type).controlCount)
        return false;
    return usedInMode(ui::fxeditor::mainControlModes, type, mode, control);
}

bool fxDetailControlAvailable(int type, int mode, int control)
{
    if (!inRange(type, mode) || control < 0 || control >= expandedFxDetailSpec(type).controlCount)
        return false;
    return usedInMode(ui::fxeditor::detailControlModes, type, mode, control);
}
} // namespace tembra
