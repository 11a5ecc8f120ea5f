/*
 * Supplies the rate, step and text calculations for the editor's timer, but runs no timer itself.
 * visualRefreshHz() gathers the inputs and leaves the decision to visualRefreshHzFor(), which sees
 * plain values alone. The time of the last tick is passed in by the caller, not kept here.
 */
#include "ui/shell/VisualTick.h"
#include "ui/foundation/I18n.h"

#include <cmath>

namespace tembra::ui
{
int visualRefreshHzFor(int visualQuality, int chosenFps, std::optional<double> displayHz) noexcept
{
    if (visualQuality <= 0)
        return lowestRefreshHz;
    // A chosen rate wins over the display's: 300 gives 240 and 5 gives 15.
    if (chosenFps > 0)
        return juce::jlimit(15, 240, chosenFps);
    if (!displayHz.has_value())
        return 60;
    const double rate = *displayHz;
    // NaN, infinity and zero are caught before the cast to int. A rate of 59.94 rounds to 60.
    if (!std::isfinite(rate) || rate <= 0.0)
        return 60;
    return static_cast<int>(juce::jlimit(15.0, 240.0, std::round(rate)));
}

int visualRefreshHz(const juce::Component& editor, const juce::ValueTree& state, int visualQuality)
{
    static const juce::Identifier chosenRate { "uiVisualFps" }; // made once, not from the string pool each tick
    const int chosen = static_cast<int>(state.getProperty(chosenRate, 0));
    std::optional<double> displayHz;
    // The display is looked up just when its rate can decide the result.
    if (visualQuality > 0 && chosen <= 0)
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(editor.getScreenBounds()))
            displayHz = display->verticalFrequencyHz;
    return visualRefreshHzFor(visualQuality, chosen, displayHz);
}

double visualTickSeconds(double nowMs, double lastTickMs) noexcept
{
    if (lastTickMs <= 0.0)
        return 0.0;
    // Times of 1000 and 1016 ms give 0.016 s. A stall of 2 s gives 0.25, so animations do not
    // leap, and a clock that steps back gives 0.
    return juce::jlimit(0.0, maximumTickSeconds, (nowMs - lastTickMs) / 1000.0);
}

juce::String statusLineText(float averageLoadPercent, int activeVoices, int polyphony, std::uint64_t lateBlocks)
{
    return tembra::ui::i18n::format("DSP %1% | VOICES %2/%3 | LATE %4",
                                    { juce::String(averageLoadPercent, 1), juce::String(activeVoices), juce::String(polyphony),
                                      juce::String(static_cast<juce::uint64>(lateBlocks)) });
}

juce::String latchButtonText(bool latched)
{
    static const juce::String on { "LATCH ON" }, off { "LATCH OFF" }; // shared, not built each tick
    return latched ? on : off;
}

juce::String keyboardHintText(bool latched, int heldCount)
{
    if (latched)
        return "LATCH ON  /  " + juce::String(heldCount) + " HELD  /  PLAY A NOTE AGAIN TO RELEASE";
    return "CLICK TO PLAY  /  GLOBAL LATCH HOLDS KEYBOARD AND MIDI NOTES";
}
} // namespace tembra::ui
