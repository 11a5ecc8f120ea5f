// The FX RACK page's performance panel: a live picture of the selected slot
// (its response picture or one of the panel's own views, with the parametric
// EQ's bands dragged and scrolled in place) under a row of performance
// controls: circuit, quality, root and scale, HOLD with LATCH and a MIDI
// controller, the slot's A / B comparison, the rack's level matching and the
// PRESETS menu with ".tbfx" files. It writes only the selected slot's host
// parameters and the rack's "fxLevelMatch"; rack structure changes go through
// the processor. Message thread.
#pragma once

#include "engine/fxrack/FxRackTelemetry.h"
#include "ui/fx/pictures/FxLightPainting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class Tembra3AudioProcessor;

namespace tembra::ui
{
class VisibilityWatch;
}

namespace tembra::ui::fx
{
class FxPerformancePanel : public juce::Component, private juce::Timer
{
public:
    explicit FxPerformancePanel(Tembra3AudioProcessor& processor);
    ~FxPerformancePanel() override;

    // Shows another slot: releases HOLD, ends an EQ drag and resets the light first.
    void select(int slot);
    // The level follower, fed on each visual tick with the slot's meters.
    void updateSignal(int slot, const FxSlotTelemetry& levels, bool live, int visualQuality, double nowMs);

    // Slot parameters by suffix: raw value (0 when absent), a write in one
    // change gesture, and the value the editor's feedback shows.
    float read(const juce::String& suffix) const;
    void write(const juce::String& suffix, float value);
    float displayRead(const juce::String& suffix) const;
    // What the response pictures see of a field.
    float responseRead(const juce::String& name) const;

    juce::RangedAudioParameter* parameter(int index) const;
    juce::String eqSuffix(int band, int field) const;
    bool contourEq() const;
    bool eqBandAvailable(int band) const;
    juce::Point<float> bandPoint(int band) const;
    bool tankActive() const;
    juce::String holdSuffix() const;

    static juce::StringArray circuitChoices(int type, int spectrumMode);
    // Frequency and gain of an EQ drag to a point of a panel of that size;
    // the gain is divided by the contour depth divisor, clamped to +-24 dB.
    static juce::Point<float> eqDragTarget(juce::Point<float> position, int width, int height, float divisor);
    // The item the circuit choice shows for the slot's current parameters.
    int circuitItem() const;

    static juce::PopupMenu factoryPresets(int type, int mode);
    static juce::PopupMenu groupedFactoryPresets();
    // The PRESETS menu of the slot, shown under the button.
    juce::PopupMenu presetsMenu() const;
    void showPresets();
    void handlePresetsResult(int result);
    void handleMidiCcResult(int result);

    // Refresh from the processor (20 times a second while the panel is on
    // its page's view, on select and when it comes into view).
    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    int getSlot() const noexcept { return slot; }
    int getType() const noexcept { return type; }
    int getDragBand() const noexcept { return dragBand; }
    const FxResponseLight& getLight() const noexcept { return light; }

    std::function<void()> onCircuitChanged;

    juce::ComboBox root, scale, quality, circuit;
    juce::TextButton hold { "HOLD" }, latch { "LATCH" }, midiCc { "MIDI CC" }, storeA { "STORE A" }, ab { "A / B" },
        presets { "PRESETS" }, match { "MATCH" };

private:
    void applyTimerRule();
    void resetLight();
    void endEqDrag();
    void holdStateChanged();
    void writeCircuit(int item);
    void dragTo(juce::Point<float> position);
    void fileChosen(const juce::File& file, bool save, bool rack, const juce::ValueTree& captured, int targetSlot);
    void paintBandDynamics(juce::Graphics& g, juce::Rectangle<float> area, const Tembra3Palette& palette,
                           juce::Colour ink, juce::Colour ink2);
    void paintEq(juce::Graphics& g, juce::Rectangle<float> area, const Tembra3Palette& palette, juce::Colour ink,
                 juce::Colour ink2, const FxResponseLight& shown);

    Tembra3AudioProcessor& processor;
    int slot = 0;
    int type = 0;
    int spectrumMode = -1;
    int dragBand = -1;
    bool holdDown = false;
    FxResponseLight light;
    double lastSignalMs = 0.0;
    double lastRepaintMs = 0.0;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<tembra::ui::VisibilityWatch> visibilityWatch;

    JUCE_DECLARE_NON_COPYABLE(FxPerformancePanel)
};
} // namespace tembra::ui::fx
