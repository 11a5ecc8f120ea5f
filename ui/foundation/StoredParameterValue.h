// The editor's one reading rule for a parameter's stored (plain) value: a
// missing ID, or a value that is not finite, reads as the caller's fallback,
// so no NaN reaches a drawing rule or an integer conversion. [message thread]
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace tembra::ui
{
inline float storedValueOr(const juce::AudioProcessorValueTreeState& state, const juce::String& id, float fallback)
{
    const auto* cell = state.getRawParameterValue(id);
    if (cell == nullptr)
        return fallback;
    const float v = cell->load(std::memory_order_relaxed);
    return std::isfinite(v) ? v : fallback;
}
} // namespace tembra::ui
