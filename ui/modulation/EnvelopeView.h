// The ENV view of the MODULATION page, first page: binds the four envelope
// cards (ENV 1 / AMP and ENV 2 to 4: twelve knobs, MODE, LOOP, RETRIGGER and,
// for ENV 2 to 4, TRIGGER and the cycle GATE width), the cards' activity
// strips, and the amplitude envelope's second LOOP button and strip on the
// SYNTH page. TRIGGER has no attachment: its handler writes the trigger
// source and grain trigger as one undo step "Change envelope trigger", and
// sync() shows the stored choice and enables the controls the current mode,
// loop and trigger use. Owned by the editor; message thread.
#pragma once

#include "engine/records/VisualTelemetry.h"
#include "ui/foundation/ParameterAttachments.h"

#include <array>
#include <memory>
#include <vector>

class Tembra3AudioProcessor;
class Tembra3EnvelopeActivity;

namespace tembra::ui::pages
{
struct ModulationPage;
struct SynthPage;
} // namespace tembra::ui::pages

namespace tembra::ui
{
class EnvelopeView
{
public:
    EnvelopeView(Tembra3AudioProcessor& processor, pages::ModulationPage& page, pages::SynthPage& synth);
    ~EnvelopeView();

    // Shows the stored TRIGGER choices and the enabled states; writes nothing.
    void sync();
    // TRIGGER of ENV n (2..4) changed to the selected item.
    void triggerChanged(int envelope);
    // Feeds the five activity strips (ENV 1 to 4 here, ENV 1 on the SYNTH page).
    void refreshActivity(const VisualTelemetry& telemetry, bool live);

    Tembra3EnvelopeActivity* synthActivity() const noexcept { return synthStrip; }

private:
    float raw(const juce::String& id) const;

    juce::AudioProcessorValueTreeState& state;
    pages::ModulationPage& page;
    pages::SynthPage& synth;
    Tembra3EnvelopeActivity* synthStrip = nullptr;
    std::vector<std::unique_ptr<ParameterSliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<GeneratorLevelAttachment>> levelAttachments;
    std::vector<std::unique_ptr<ParameterComboAttachment>> comboAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> gateAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> loopAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EnvelopeView)
};
} // namespace tembra::ui
