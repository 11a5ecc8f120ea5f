// The header's stereo sample-peak meter: ballistics with a one-second peak
// hold and sticky overload lamps, the held-peak readout text and the level bar
// shared with the OUTPUT page.
#pragma once

#include "ui/foundation/Tembra3Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>
#include <optional>

namespace tembra::ui
{
// Display range of the meters, in dBFS.
constexpr float meterFloorDb = -60.0f;
constexpr float meterCeilingDb = 6.0f;

// Two channels, 0 left and 1 right; times in seconds.
struct StereoMeterBallistics
{
    std::array<float, 2> level { meterFloorDb, meterFloorDb };
    std::array<float, 2> held { meterFloorDb, meterFloorDb };
    std::array<double, 2> holdUntil { 0.0, 0.0 };
    std::array<bool, 2> clip { false, false };
    std::array<double, 2> belowFloorUntil { -1.0, -1.0 };
    std::array<double, 2> atFloorUntil { -1.0, -1.0 };
    double lastTime = -1.0;

    // Peaks are the linear sample peaks since the previous call. Non-finite
    // and non-positive peaks count as silence.
    void advance(const std::array<float, 2>& peaks, double nowSeconds);
};

// The held peak with one decimal, "< -60" just after a signal under the floor,
// else minus infinity; " dBFS" appended when withUnit.
juce::String peakReadout(const StereoMeterBallistics& ballistics, std::size_t channel, bool withUnit);

// Fills the bar from its left edge up to the level with the meter gradient
// (segmented when the palette asks for it).
void paintMeterLevel(juce::Graphics& g, juce::Rectangle<float> bar, float levelDb, const Tembra3Palette& palette);
} // namespace tembra::ui

class Tembra3StereoOutputMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    Tembra3StereoOutputMeter();
    ~Tembra3StereoOutputMeter() override;

    // Called by the editor's visual feedback each tick.
    void refresh(const std::array<float, 2>& peaks, double nowSeconds);
    const tembra::ui::StereoMeterBallistics& getBallistics() const noexcept { return ballistics; }

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    void clearOverload();

    // What the tooltip's readouts were built from: the held peaks and which text each shows.
    struct TooltipInputs
    {
        std::array<float, 2> held;
        std::array<int, 2> kind;
        bool operator==(const TooltipInputs& o) const noexcept { return held == o.held && kind == o.kind; }
    };

    tembra::ui::StereoMeterBallistics ballistics;
    std::optional<TooltipInputs> tooltipShown;
};
