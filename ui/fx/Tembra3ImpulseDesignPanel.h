// The impulse-response designer of a convolution slot, shown in a pop-over by
// the FX page's DESIGN button: extended design, minimum phase, size and decay,
// applied through the rack model as one undo step. It shows the design read
// when it opened. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3AudioProcessor;

namespace tembra::ui::fx
{
class Tembra3ImpulseDesignPanel : public juce::Component
{
public:
    Tembra3ImpulseDesignPanel(Tembra3AudioProcessor& processor, int slot);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // APPLY: "APPLIED" when the slot still holds the convolution reverb,
    // else "NOT APPLIED" (the design is kept for a later try).
    void apply();

    juce::TextButton extended { "EXTENDED DESIGN" }, minimumPhase { "MINIMUM PHASE" }, close, applyButton { "APPLY" };
    juce::Slider size, decay;

private:
    Tembra3AudioProcessor& processor;
    const int slot;
};
} // namespace tembra::ui::fx
