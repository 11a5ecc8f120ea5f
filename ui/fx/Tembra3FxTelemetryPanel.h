// The FX page's "SIGNAL / LEVEL" box: the selected slot's input and output
// levels and either its gain reduction (compressor types) or the rack's
// output level, as bars with dB readouts. The editor fills the members on
// its slow pass and repaints. Message thread.
#pragma once

#include "engine/fxrack/FxRackTelemetry.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Tembra3AudioProcessor;

namespace tembra::ui::fx
{
class Tembra3FxTelemetryPanel : public juce::Component
{
public:
    Tembra3FxTelemetryPanel();

    // Takes the rack's meters and the selected slot's type and accent.
    void refresh(Tembra3AudioProcessor& processor, int selectedSlot, const FxRackTelemetry& meters);
    void paint(juce::Graphics& g) override;

    // Types whose third row shows gain reduction.
    static bool showsGainReduction(int type) noexcept;
    // A level readout: one decimal and " dB", "-inf dB" at -71.95 dB or lower.
    static juce::String levelText(float db, bool gainReduction);
    // Share of the bar track a value fills, 0..1.
    static float barFill(float db, bool gainReduction) noexcept;

    FxRackTelemetry telemetry;
    int slot = 0;
    int type = 0;
    int accentRole = 0;
};
} // namespace tembra::ui::fx
