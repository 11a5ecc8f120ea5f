// The target box of one Custom scene lane: a combo whose own list holds the
// 59 scene targets plus the one modulation destination chosen, and whose
// drop-down is one large nested menu shared by every box of the process.
//
// Item IDs: 1 "Off", 2..59 the scene controls (scene target = ID - 1),
// 1001..3026 synth modulation destinations (code = ID - 1000) and
// 17385..17880 FX modulation destinations (code = ID - 1000 = 16384 + j).
// [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace tembra::ui::scenes
{
inline constexpr int modulationIdOffset = 1000;
inline constexpr int fxModulationCodeOffset = 16384;
inline constexpr int menuItemHeight = 28;

// One group of synth destinations under the "Synth modulation" submenu.
struct ModulationGroup
{
    std::string key;
    std::vector<int> destinations; // ascending
};
// The grouping of every synth destination 1..2026 by its name, ordered by key.
const std::vector<ModulationGroup>& synthModulationGroups();
// The group key of a destination name.
std::string modulationGroupKey(const std::string& name);
// Adds a group's entries to `menu`: directly up to 20, else as runs of 20.
void addGroupEntries(juce::PopupMenu& menu, const std::vector<int>& ids, const std::vector<juce::String>& names);
// The FX slot 1..16 an FX destination j = 1..496 belongs to.
int fxDestinationSlot(int j);
// The shared menu, built on first use.
const juce::PopupMenu& customSceneTargetMenu();
} // namespace tembra::ui::scenes

class CustomSceneTargetBox : public juce::ComboBox
{
public:
    CustomSceneTargetBox() = default;
    ~CustomSceneTargetBox() override;

    // Shows (scene target, modulation code) without notifying.
    void selectTarget(int sceneTarget, int code);
    void showPopup() override;
    // What a menu result does; results <= 0 and the selected ID change nothing.
    void applyMenuResult(int id);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomSceneTargetBox)
};
