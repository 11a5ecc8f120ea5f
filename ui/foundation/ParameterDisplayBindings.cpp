/*
 * Ties controls to the parameter states they show, and helps the display follow the state. An
 * owner registers a control under its own address and later removes all its entries with that
 * address, which also strips the display properties from controls still alive. The combo helper
 * stores the last confirmed selection on the combo itself, so a later call can tell a user's newer
 * pick from an outdated item. The effective-value lookups climb the parent chain to the nearest
 * frame that holds the parameter.
 */
#include "ui/foundation/ParameterDisplayBindings.h"

#include <algorithm>
#include <optional>

namespace tembra::ui
{
std::vector<ParameterDisplayBinding>& parameterDisplayBindings()
{
    static std::vector<ParameterDisplayBinding> bindings;
    return bindings;
}

void addParameterDisplayBinding(const void* owner, juce::AudioProcessorValueTreeState& state, juce::Component& control)
{
    parameterDisplayBindings().push_back({ owner, &state, &control });
}

void removeParameterDisplayBinding(const void* owner)
{
    static const char* const boundProperties[] = { "tembraParameterId",         "tembraEffectiveValue",
                                                   "tembraEffectivePosition",   "tembraModLivePosition",
                                                   "tembraEffectiveChoiceText", "tembraSceneLocked",
                                                   "tembraChoiceUsesStableIds", "tembraExtraSourceId",
                                                   "tembraExpandedSourceId" };
    auto& bindings = parameterDisplayBindings();
    // Stripping comes before the erase, because the erase drops the only link kept here to the
    // controls. A control that has died reads as null and is skipped, but its entry still goes.
    for (auto& binding : bindings)
        if (binding.owner == owner)
            if (auto* control = binding.control.get())
                for (const auto* key : boundProperties)
                    control->getProperties().remove(key);
    bindings.erase(std::remove_if(bindings.begin(), bindings.end(),
                                  [owner](const ParameterDisplayBinding& b) { return b.owner == owner; }),
                   bindings.end());
}

void syncChoiceFromState(juce::ComboBox& combo, int itemId, const juce::String& text)
{
    // Made once: an Identifier made from text looks it up in the string pool (ticks call this).
    static const juce::Identifier observedKey { "tembraObservedChoice" }, observedTextKey { "tembraObservedChoiceText" };
    const auto itemText = text.isNotEmpty() ? text : combo.getItemText(combo.indexOfItemId(itemId));
    auto& properties = combo.getProperties();
    // If the state last confirmed 3 and the user picks 5, calls that still carry 3 leave the combo
    // alone. Once the state says 5, the stored 3 no longer matches and 5 is recorded.
    if (const auto* observed = properties.getVarPointer(observedKey);
        observed != nullptr && static_cast<int>(*observed) == itemId)
    {
        const int selected = combo.getSelectedId();
        if (selected > 0 && selected != itemId)
            return; // the user's newer choice has not reached the parameter yet
        // A matching ID is not enough: the item may have been renamed, or the list refilled with
        // nothing selected. ID 0 means no selection, so no index is expected.
        if (properties[observedTextKey].toString() == itemText && (itemId == 0 || combo.getSelectedItemIndex() >= 0))
            return;
    }
    properties.set(observedKey, itemId);
    properties.set(observedTextKey, itemText);
    // Silent, or the combo's listeners would take this for a user's choice.
    combo.setSelectedId(itemId, juce::dontSendNotification);
    // Goes after the selection, which would otherwise replace it with the item's own text.
    if (text.isNotEmpty())
        combo.setText(text, juce::dontSendNotification);
}

namespace
{
// Made once: an Identifier made from text looks it up in the string pool.
const juce::Identifier& displayFrameKey(bool staticOnly)
{
    static const juce::Identifier staticKey { "tembraStaticFrame" }, effectiveKey { "tembraEffectiveFrame" };
    return staticOnly ? staticKey : effectiveKey;
}
} // namespace

double effectiveParameterValue(const juce::Component& from, const juce::String& parameterId, double fallback,
                               bool staticOnly)
{
    if (parameterId.isEmpty())
        return fallback;
    const auto& key = displayFrameKey(staticOnly);
    std::optional<juce::Identifier> id;
    for (const auto* component = &from; component != nullptr; component = component->getParentComponent())
        if (auto* frame = component->getProperties()[key].getDynamicObject())
        {
            // Made at the first frame found, so a chain without frames costs no look-up.
            if (!id.has_value())
                id.emplace(parameterId);
            // A frame that lacks the parameter does not end the search; a farther ancestor may
            // hold it.
            if (const auto* value = frame->getProperties().getVarPointer(*id))
                return static_cast<double>(*value);
        }
    return fallback;
}

double effectiveParameterValueById(const juce::Component& from, const juce::Identifier& parameterId, double fallback,
                                   bool staticOnly)
{
    if (parameterId.isNull())
        return fallback;
    const auto& key = displayFrameKey(staticOnly);
    for (const auto* component = &from; component != nullptr; component = component->getParentComponent())
        if (auto* frame = component->getProperties()[key].getDynamicObject())
            if (const auto* value = frame->getProperties().getVarPointer(parameterId))
                return static_cast<double>(*value);
    return fallback;
}
} // namespace tembra::ui
