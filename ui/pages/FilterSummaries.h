// The filter areas that follow what filters 1 and 2 really run: the SYNTH
// page's summary, five filter knobs, RESPONSE choice and scene cutoff button,
// the CHARACTER page's filter rows and the ROUTING page's filter 2 knobs and
// response. The editor's refreshSynthFilterSummary and
// refreshRoutingFilterResponse (FilterSummaries.cpp) change only enablement,
// captions, item lists, bindings and the shown selection; they never write a
// parameter. This holds the bindings those areas own. Message thread.
#pragma once

#include "ui/foundation/ParameterAttachments.h"

#include "engine/filters/FilterMode.h"

#include <array>
#include <memory>

namespace tembra::ui
{
struct FilterPreviewState;
}

namespace tembra::ui::pages
{
struct FilterSummaryBindings
{
    // SYNTH: the RESPONSE box of the filter shown (its knobs are the page's).
    std::unique_ptr<ParameterComboAttachment> synthResponse;
    // CHARACTER: RESPONSE and SLOPE of filters 1 and 2.
    std::array<std::unique_ptr<ParameterComboAttachment>, 2> characterResponse, characterSlope;
    // ROUTING: CUTOFF, RESONANCE, DRIVE, KEY TRACK of filter 2.
    std::array<std::unique_ptr<ParameterSliderAttachment>, 4> routingKnobs;
};

// The SYNTH knob slots of the filter area, in the order CUTOFF, RESONANCE,
// DRIVE, KEY TRACK, MIX.
inline constexpr std::array<int, 5> synthFilterKnobSlots { 19, 20, 21, 22, 34 };

// The name of a model family ("Ladder", "Palisade", ...).
juce::String filterFamilyName(int family);
// "Ladder / LP / 24 dB", "Formant / Vowel": what the SYNTH summary reads.
juce::String filterSummaryText(const FilterPreviewState& state);
} // namespace tembra::ui::pages
