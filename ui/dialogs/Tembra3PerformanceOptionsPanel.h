// PERFORMANCE / OPTIONS: voice limit and how it applies, live and offline
// quality overrides, the six project options, meter reset, panic and clear
// FX, over a status line of the processor's load meters. Holds no state of
// its own: every control writes straight through to the processor and
// refresh() reads everything back. [message]
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class Tembra3AudioProcessor;

class Tembra3PerformanceOptionsPanel : public juce::Component
{
public:
    struct Option
    {
        const char* caption;
        const char* key;
        const char* tooltip;
    };
    static const std::array<Option, 6> keys_;

    explicit Tembra3PerformanceOptionsPanel(Tembra3AudioProcessor& processor);

    // Status line and every control from the processor, without firing handlers.
    void refresh();

    // "DSP 12.3%    PEAK 40.0%    VOICES 3 / 16    LATE 0".
    static juce::String statusText(float dspPercent, float peakPercent, int voices, int polyphony, std::uint64_t late);
    // LIMIT POLICY item 1..6 for a stored polyphony override, and back.
    static int policyItemForOverride(int voices) noexcept;
    static int overrideForPolicyItem(int itemId) noexcept;

    juce::String getStatusText() const { return status.getText(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    Tembra3AudioProcessor& processor;
    juce::Label title, status, note;
    std::array<juce::Label, 4> captions;
    std::array<juce::ComboBox, 4> choices;
    std::array<juce::ToggleButton, 6> toggles;
    juce::TextButton closeButton { "CLOSE" }, resetButton { "RESET METERS" }, panicButton { "PANIC" }, clearFxButton { "CLEAR FX" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3PerformanceOptionsPanel)
};
