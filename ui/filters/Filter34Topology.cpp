/*
 * Enables or disables the routing boxes of both filter pairs from the stored values and writes no
 * parameter. In each pair an active split makes the order and the serial inputs irrelevant, and
 * the serial inputs also need a non-zero order. For filters 3 + 4, feeding the pair from the main
 * sum is tested first and outranks both.
 */
#include "ui/filters/Filter34Topology.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/filters/FilterResponseOverrides.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui
{
namespace
{
float raw(Tembra3AudioProcessor& processor, const char* id)
{
    return StoredValueReader { processor }(id);
}

void enable(juce::Component& control, bool enabled)
{
    if (control.isEnabled() != enabled)
        control.setEnabled(enabled);
}

constexpr int both12Item = 5;
} // namespace

void refreshFilter34Topology(Tembra3AudioProcessor& processor, std::array<juce::ComboBox, 3>& boxes)
{
    auto& routing = boxes[0];
    auto& split = boxes[1];
    auto& serial = boxes[2];
    if (raw(processor, "filter34Input") >= 0.5f)
    {
        // The main sum feeds the pair: only the pair's own order applies.
        enable(routing, true);
        enable(split, false);
        enable(serial, false);
        return;
    }
    const bool splitOff = raw(processor, "filter34SplitMode") < 0.5f;
    enable(split, true);
    enable(routing, splitOff);
    enable(serial, splitOff && raw(processor, "filter34Routing") >= 0.5f);
}

void refreshFilter12Topology(Tembra3AudioProcessor& processor, juce::ComboBox& routing, juce::ComboBox& serialInputs,
                             const std::array<juce::ComboBox*, 4>& oscillatorRoutes)
{
    if (processor.getParameterState().getRawParameterValue("filterSplitMode") == nullptr)
        return;
    const bool splitOff = raw(processor, "filterSplitMode") < 0.5f;
    // Truncated, then held to 0..2: a stored 1.7 becomes order 1, which lets SERIAL INPUTS act
    // when split is off.
    const int order = static_cast<int>(std::clamp(std::trunc(raw(processor, "filterRouting")), 0.0f, 2.0f));
    enable(routing, splitOff);
    enable(serialInputs, splitOff && order != 0);
    // Null entries are skipped, as are boxes with fewer than five items.
    for (auto* box : oscillatorRoutes)
        if (box != nullptr && box->getNumItems() >= both12Item)
            box->setItemEnabled(both12Item, splitOff);
}
} // namespace tembra::ui
