// The filter page's response: the sampled curve of a filter's preview state
// together with the design switches that live outside it (vowel and comb
// design circuits, the biquad, the resonant high-pass and the reverb filter),
// read from the processor's stored values. Message thread only.
#pragma once

#include "ui/filters/FilterMagnitudeResponse.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3AudioProcessor;

namespace tembra::ui
{
// The stored design switches of the filter with that prefix ("filter1" ..
// "filter4"); a missing parameter keeps the switch off / its default. The
// vowel design's shift follows the drawn channel: x 2^octaveOffset.
FilterResponseExtras readFilterResponseExtras(Tembra3AudioProcessor& processor, const juce::String& prefix,
                                              float octaveOffset);

// 240 points for the drawn channel (octaveOffset: log2 of its cutoff over the
// control cutoff, 0 without stereo spread).
FilterResponseCurve sampleResponse(Tembra3AudioProcessor& processor, const juce::String& prefix,
                                   const FilterResponseInputs& inputs, float octaveOffset);
} // namespace tembra::ui

namespace tembra::ui
{
// Readers for readFilterPreviewState over the processor: the stored (raw)
// value of a parameter, 0 for an unknown ID; and the value that scenes and
// modulation currently give it as the frames above `component` show it.
struct StoredValueReader
{
    Tembra3AudioProcessor& processor;
    float operator()(const char* parameterId) const;
};

struct EffectiveValueReader
{
    Tembra3AudioProcessor& processor;
    const juce::Component& component;
    float operator()(const char* parameterId) const;
};
} // namespace tembra::ui
