// The one reader of the envelope velocity texts that older states and preset
// files carry where a later version keeps separate amount and velocity
// parameters.
#pragma once

#include <juce_core/juce_core.h>

namespace tembra::preset
{
// The text as a number limited to 0..maximum: `fallback` for empty text, any
// "nan" or "inf" (any letter case) and non-finite numbers; text that does not
// begin with a number reads as 0. [any]
float legacyEnvelopeValue(const juce::String& text, float fallback, float maximum);
} // namespace tembra::preset
