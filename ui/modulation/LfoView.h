// The LFO view of the MODULATION page: binds the eight LFO cards (knobs,
// six choices, CYCLE MODE, SHAPE), installs the handlers that write the
// LFO's parameters, and keeps the cards consistent with those parameters
// (the editor's syncLfo20Ui: shown wave and trigger, what the RATE knob
// edits and in which range, and which controls are enabled).
//
// LFO 1 to 4 keep their older fields ("lfo1Wave" with "lfo1WaveExtension",
// "lfo1RateHz" or "lfo1RateHz2"); LFO 5 to 8 use the later ones ("lfo5WaveV6",
// "lfo5RateV6"). WAVE, TRIGGER and RATE have no attachment: their handlers
// write, and the sync shows. One rate drag is one undo step "Adjust LFO
// frequency"; any other rate change is its own step "Set LFO frequency".
// Owned by the editor; message thread.
#pragma once

#include "ui/foundation/ParameterAttachments.h"

#include <array>
#include <memory>
#include <vector>

class Tembra3AudioProcessor;
class Tembra3AudioProcessorEditor;

namespace tembra::ui::pages
{
struct ModulationPage;
}

namespace tembra::ui
{
class LfoView
{
public:
    static constexpr int lfoCount = 8;

    LfoView(Tembra3AudioProcessor& processor, pages::ModulationPage& page);
    ~LfoView();

    // Updates all eight cards without notifications; writes nothing.
    void sync();

    // The handlers (LFO index 0..7).
    void waveChanged(int lfo);
    void triggerChanged(int lfo);
    void rateChanged(int lfo);
    void rateDragStarted(int lfo);
    void rateDragEnded(int lfo);
    void openDesigner(int lfo);

    bool isRateDragging(int lfo) const { return lfoRateDragging[static_cast<std::size_t>(lfo)]; }

private:
    float raw(const juce::String& id, float fallback = 0.0f) const;
    bool on(const juce::String& id) const { return raw(id) >= 0.5f; }
    void write(const juce::String& id, float plain);
    void syncOne(int lfo);
    juce::String rateId(int lfo) const;

    Tembra3AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    pages::ModulationPage& page;
    std::array<bool, lfoCount> lfoRateDragging {};
    bool lfoRateSyncing = false;
    std::vector<std::unique_ptr<ParameterSliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<GeneratorLevelAttachment>> levelAttachments;
    std::vector<std::unique_ptr<ParameterComboAttachment>> comboAttachments;
    struct DivisionChoice;
    std::vector<std::unique_ptr<DivisionChoice>> divisionChoices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LfoView)
};
} // namespace tembra::ui
