// The editor's one timer: its rate law, the state its visual and slow passes
// keep between ticks, and the texts the visual pass writes. The passes
// themselves are editor members (EditorTimer.cpp).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace tembra::ui
{
// Timer rate in Hz: 8 with visuals off (quality 0); else the chosen rate
// ("uiVisualFps" above 0) or the display's, kept to 15..240; a display that
// reports no usable rate counts as 60.
int visualRefreshHzFor(int visualQuality, int chosenFps, std::optional<double> displayHz) noexcept;
// The same for an editor: the chosen rate from the state's "uiVisualFps",
// the display from the one that holds the editor's screen bounds.
int visualRefreshHz(const juce::Component& editor, const juce::ValueTree& state, int visualQuality);

// The lowest rate the law gives (visuals off); the game cap stays above it.
constexpr int lowestRefreshHz = 8;
// Timer interval in ms that startTimerHz(hz) gives.
constexpr int timerIntervalForHz(int hz) noexcept { return hz > 0 ? (1000 / hz > 1 ? 1000 / hz : 1) : 1; }
// While the arcade game runs unpaused on HOME the editor slows down to this.
constexpr int gameRefreshCapHz = 15;
// Page work runs at most this often; the screen fit is checked at this cadence.
constexpr double slowPassIntervalMs = 125.0;
constexpr double fitCheckIntervalMs = 500.0;
// A telemetry frame whose sequence stops changing stays live this long.
constexpr double telemetryLiveMs = 300.0;
// Longest interval one visual pass advances animations by.
constexpr double maximumTickSeconds = 0.25;

// The timer's bookkeeping, kept between ticks (all times in ms of the editor clock).
struct VisualTickState
{
    double lastVisualTickMs = 0.0;
    double lastIntervalSeconds = 0.0;
    double accentPhase = 0.0;
    double lastAccentPublishMs = 0.0;
    int telemetrySequence = 0;
    double telemetrySequenceMs = 0.0;
    bool telemetryLive = false;
    bool telemetryActive = false;
    double lastSlowPassMs = 0.0;
    int slowPasses = 0;
};

// Seconds one visual pass advances by: 0 on the first pass, at most 0.25.
double visualTickSeconds(double nowMs, double lastTickMs) noexcept;

// Footer status: "DSP 12.5% | VOICES 3/32 | LATE 0".
juce::String statusLineText(float averageLoadPercent, int activeVoices, int polyphony, std::uint64_t lateBlocks);
// The header latch button's text and the keyboard's hint line.
juce::String latchButtonText(bool latched);
juce::String keyboardHintText(bool latched, int heldCount);

// What later parts of the editor plug into the tick. May stay empty.
struct VisualTickHooks
{
    // True while the game panel shows on HOME and is not paused.
    std::function<bool()> gameRunning;
};
} // namespace tembra::ui
