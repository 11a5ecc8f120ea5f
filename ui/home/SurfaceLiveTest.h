// SURFACE LAB: the live source (the four oscillators' current wavetable
// frames at their positions and phases, blended over the surface and shaped
// by the vector sculpt) and the live output (a scrolling history of the
// final output waveform), each as 24 stacked rows in perspective. Reads only
// the visual telemetry, the published banks and a few parameters; runs its
// own timer. [message]
#pragma once

#include "engine/records/VisualTelemetry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class Tembra3AudioProcessor;
namespace tembra
{
class WavetableBank;
}

namespace tembra::ui
{
class SurfaceLiveTest : public juce::Component, public juce::Timer
{
public:
    static constexpr int rows = 24, points = VisualTelemetry::scopeSize;
    static constexpr int sourceOnly = 0, outputOnly = 1, both = 2;
    static constexpr double liveWindowMs = 300.0, maximumStepSeconds = 0.25, rowsPerSecond = 30.0;

    explicit SurfaceLiveTest(Tembra3AudioProcessor& processor);
    ~SurfaceLiveTest() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // 0 source only, 1 output only (with the speed knob), 2 both with titles.
    void setViewMode(int mode);
    int getViewMode() const noexcept { return viewMode; }

    // Seams: the millisecond clock, the telemetry read, and counting as
    // showing without a window.
    void setClock(std::function<double()> clock);
    void setTelemetrySource(std::function<VisualTelemetry()> source);
    void setShowingForTests(bool shown) noexcept { showingForTests = shown; }

    using HistoryRow = std::array<float, points>;
    const std::array<HistoryRow, rows>& getHistory() const noexcept { return history; }
    std::int64_t getTotalRows() const noexcept { return totalRows; }
    bool isLive() const noexcept { return live; }
    bool isHistoryCleared() const noexcept { return historyCleared; }
    juce::Slider& getSpeedSlider() noexcept { return speedSlider; }
    // The output gain the painting uses for the current history.
    float outputGain() const noexcept;

private:
    void drawSurface(juce::Graphics& g, juce::Rectangle<float> area, bool output);
    void drawRows(juce::Graphics& g, juce::Rectangle<float> plot, bool output) const;
    float sourceSample(int row, int point) const;
    bool readInputs(const VisualTelemetry& t);

    Tembra3AudioProcessor& processor;
    int viewMode = both;
    juce::Slider speedSlider;
    double rowAccumulator = 0.0;
    double lastTickMs = 0.0;
    std::int64_t totalRows = 0;
    std::array<HistoryRow, rows> history {};
    std::int32_t lastSequence = 0;
    float outputPeak = 0.0f;
    double lastTelemetryMs = 0.0;
    int quality = -1;
    bool historyCleared = true;
    bool sourceDirty = true;
    juce::Image sourceImage;
    std::array<float, 4> positions {}, phases {};
    bool live = false;
    std::array<std::shared_ptr<const WavetableBank>, 4> banks;
    std::array<float, 4> sculptWeights {}, cornerWeights {};
    int atmosphere = -1;
    VisualTelemetry telemetry {};
    int timerMs = 33;

    std::function<double()> clock;
    std::function<VisualTelemetry()> telemetrySource;
    bool showingForTests = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SurfaceLiveTest)
};
} // namespace tembra::ui
