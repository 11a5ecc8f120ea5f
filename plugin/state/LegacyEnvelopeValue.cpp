/*
 * Turns old velocity text into a bounded float, rejecting unusable text before conversion.
 */
#include "plugin/state/LegacyEnvelopeValue.h"

#include <cmath>

namespace tembra::preset
{
float legacyEnvelopeValue(const juce::String& text, float fallback, float maximum)
{
    const auto trimmed = text.trim();
    // The words match anywhere, so "0.5 info" gives the fallback.
    if (trimmed.isEmpty() || trimmed.containsIgnoreCase("nan") || trimmed.containsIgnoreCase("inf"))
        return fallback;
    const double number = trimmed.getDoubleValue();
    if (!std::isfinite(number))
        return fallback;
    const auto value = static_cast<float>(number);
    // With maximum 1, "3" gives 1.
    return value < 0.0f ? 0.0f : (value > maximum ? maximum : value);
}
} // namespace tembra::preset
