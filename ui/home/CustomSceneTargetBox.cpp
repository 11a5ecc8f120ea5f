// The Custom lane target box and its shared nested menu. [message]
#include "ui/home/CustomSceneTargetBox.h"

#include "engine/modulation/HomeScene.h"
#include "engine/modulation/ModDestination.h"

#include <algorithm>
#include <array>
#include <map>

namespace tembra::ui::scenes
{
namespace
{
constexpr int runLength = 20;
constexpr int fxSlotCount = 16;

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    return juce::String(text).startsWithIgnoreCase(prefix);
}

juce::String synthName(int d)
{
    return modDestinationDescriptor(static_cast<ModDestination>(d)).name;
}

juce::String fxName(int j)
{
    return fxModDestinationName(static_cast<FxModDestination>(j));
}
} // namespace

// Takes the first word of the name, or the first two for numbered families: "LFO 2 Rate" gives
// "LFO 2". A name without a space is its own key. The prefix test ignores case, but the key keeps
// the name's spelling.
std::string modulationGroupKey(const std::string& name)
{
    const auto firstSpace = name.find(' ');
    std::string key = name.substr(0, firstSpace);
    for (const char* prefix : { "OSC ", "Filter ", "LFO ", "ENV ", "MSEG " })
        if (startsWithIgnoringCase(name, prefix))
        {
            const auto secondSpace = name.find(' ', firstSpace + 1);
            key = name.substr(0, secondSpace);
            break;
        }
    // Splits overtone destinations from their family: "OSC 1 Overtone Mix" gives "OSC 1 /
    // Overtone".
    if (juce::String(name).containsIgnoreCase("Overtone"))
        key += " / Overtone";
    return key;
}

const std::vector<ModulationGroup>& synthModulationGroups()
{
    static const std::vector<ModulationGroup> groups = [] {
        std::map<std::string, std::vector<int>> byKey; // std::string orders by code point
        // Destination 0 is left out. Counting upwards is what keeps each group's list ascending.
        for (int d = 1; d < modDestinationCount; ++d)
            byKey[modulationGroupKey(synthName(d).toStdString())].push_back(d);
        std::vector<ModulationGroup> result;
        for (auto& [key, ids] : byKey)
            result.push_back({ key, std::move(ids) });
        return result;
    }();
    return groups;
}

// ids and names run in parallel and must have the same length. 20 entries stay flat, while 45
// become submenus of 20, 20 and 5, each titled with its first and last name.
void addGroupEntries(juce::PopupMenu& menu, const std::vector<int>& ids, const std::vector<juce::String>& names)
{
    const auto count = ids.size();
    if (count <= static_cast<size_t>(runLength))
    {
        for (size_t k = 0; k < count; ++k)
            menu.addItem(ids[k], names[k]);
        return;
    }
    for (size_t start = 0; start < count; start += runLength)
    {
        const size_t end = std::min(start + runLength, count);
        juce::PopupMenu run;
        for (size_t k = start; k < end; ++k)
            run.addItem(ids[k], names[k]);
        menu.addSubMenu(names[start] + " " + juce::String::charToString(0x2026) + " " + names[end - 1], run);
    }
}

// Undoes the layout of the FX destination numbers. 1..24 hold three per slot for slots 1..8, and
// 25..120 hold four per slot, cycling through those slots three times: j = 57 gives (32 / 4) % 8 +
// 1 = slot 1. 121..240 repeat both patterns for slots 9..16, and 241..496 hold sixteen per slot.
int fxDestinationSlot(int j)
{
    if (j <= 24)
        return (j - 1) / 3 + 1;
    if (j <= 120)
        return ((j - 25) / 4) % 8 + 1;
    if (j <= 144)
        return (j - 121) / 3 + 9;
    if (j <= 240)
        return ((j - 145) / 4) % 8 + 9;
    return (j - 241) / 16 + 1;
}

const juce::PopupMenu& customSceneTargetMenu()
{
    // Built once and kept for the life of the process, so a box must copy it before changing
    // anything on it.
    static const juce::PopupMenu menu = [] {
        juce::PopupMenu top;
        top.addItem(1, homeSceneTargets[0].label);

        juce::PopupMenu sceneControls;
        // IDs are the target plus one because a popup menu returns 0 when it is dismissed.
        for (int t = 1; t < homeSceneTargetCount; ++t)
            sceneControls.addItem(t + 1, homeSceneTargets[static_cast<size_t>(t)].label);
        top.addSubMenu("Scene controls", sceneControls);

        juce::PopupMenu synth;
        for (const auto& group : synthModulationGroups())
        {
            std::vector<int> ids;
            std::vector<juce::String> names;
            for (const int d : group.destinations)
            {
                ids.push_back(d + modulationIdOffset);
                names.push_back(synthName(d));
            }
            juce::PopupMenu sub;
            addGroupEntries(sub, ids, names);
            synth.addSubMenu(juce::String(group.key), sub);
        }
        top.addSubMenu("Synth modulation", synth);

        std::array<juce::PopupMenu, fxSlotCount> slots;
        // Walking j upwards deals the destinations out to their slots, each slot's items in
        // ascending order. j = 1 gets ID 1 + 16384 + 1000 = 17385.
        for (int j = 1; j < fxModDestinationCount; ++j)
            slots[static_cast<size_t>(fxDestinationSlot(j) - 1)].addItem(j + fxModulationCodeOffset + modulationIdOffset,
                                                                         fxName(j));
        juce::PopupMenu fx;
        for (int s = 0; s < fxSlotCount; ++s)
            fx.addSubMenu("Slot " + juce::String(s + 1), slots[static_cast<size_t>(s)]);
        top.addSubMenu("FX modulation", fx);
        return top;
    }();
    return menu;
}
} // namespace tembra::ui::scenes

CustomSceneTargetBox::~CustomSceneTargetBox() = default;

void CustomSceneTargetBox::selectTarget(int sceneTarget, int code)
{
    using namespace tembra::ui::scenes;
    // A positive code wins over the scene target: code 5 gives ID 1005, whatever the target.
    // Without one, target 3 gives ID 4, and out-of-range targets are clamped.
    const int wanted = code > 0 ? code + modulationIdOffset : std::clamp(sceneTarget, 0, tembra::homeSceneTargetCount - 1) + 1;
    if (getNumItems() > 0 && getSelectedId() == wanted)
        return;
    const bool missing = code > 0 && indexOfItemId(wanted) < 0;
    // Rebuilding the whole list drops the modulation item added earlier, so the list never holds
    // more than one. Going back to a scene target needs no rebuild and leaves that item in place.
    if (getNumItems() == 0 || missing)
    {
        clear(juce::dontSendNotification);
        for (int t = 0; t < tembra::homeSceneTargetCount; ++t)
            addItem(tembra::homeSceneTargets[static_cast<size_t>(t)].label, t + 1);
        // Codes up to 16384 are looked up as synth destinations; above that the remainder is the
        // FX destination number.
        if (code > 0)
            addItem(code <= fxModulationCodeOffset
                        ? juce::String(tembra::modDestinationDescriptor(static_cast<tembra::ModDestination>(code)).name)
                        : juce::String(tembra::fxModDestinationName(
                              static_cast<tembra::FxModDestination>(code - fxModulationCodeOffset))),
                    wanted);
    }
    setSelectedId(wanted, juce::dontSendNotification);
}

// Turns a menu ID back into a target or code: 4 selects scene target 3, 1005 selects code 5.
void CustomSceneTargetBox::applyMenuResult(int id)
{
    using namespace tembra::ui::scenes;
    if (id <= 0 || id == getSelectedId())
        return;
    if (id < modulationIdOffset)
        selectTarget(id - 1, 0);
    else
        selectTarget(0, id - modulationIdOffset);
    // selectTarget() is silent, so the callback is run here, after the selection, and already sees
    // the new choice.
    if (onChange)
        onChange();
}

void CustomSceneTargetBox::showPopup()
{
    // A copy, so the look and feel set on it does not reach the menu shared by the other boxes.
    auto menu = tembra::ui::scenes::customSceneTargetMenu();
    menu.setLookAndFeel(&getLookAndFeel());
    // The menu is asynchronous and the box may be deleted while it is open; the pointer then turns
    // null and the result is dropped.
    juce::Component::SafePointer<CustomSceneTargetBox> box(this);
    menu.setLookAndFeel(&getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withStandardItemHeight(tembra::ui::scenes::menuItemHeight),
                       [box](int result) {
                           if (box != nullptr)
                               box->applyMenuResult(result);
                       });
}
