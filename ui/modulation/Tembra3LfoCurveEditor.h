// The breakpoint curve editor: the custom waveform of one LFO, or one of the
// 16 shared route transfer shapes, edited on a picture of what the engine
// plays. Click adds a point (or takes the nearest one within 0.035) and drags
// it; Shift-click removes an interior point; in transfer mode Alt-drag bends
// the segment under the mouse. The curve lives only in host parameters: every
// read goes to them, every mouse-down opens one undo step and every touched
// parameter keeps one change gesture until mouse-up.
//
// Usable on its own: construct it with the parameter tree and an LFO number
// (1..8) or a transfer prefix ("modTransfer" + n) and give it a size. Message
// thread only.
#pragma once

#include "engine/modulation/BreakpointCurve.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class Tembra3LfoCurveEditor : public juce::Component, public juce::SettableTooltipClient
{
public:
    // LFO mode for LFO 1..8.
    Tembra3LfoCurveEditor(juce::AudioProcessorValueTreeState& state, int lfoNumber);
    // Transfer mode for a shape's parameter prefix.
    Tembra3LfoCurveEditor(juce::AudioProcessorValueTreeState& state, juce::String prefix);
    ~Tembra3LfoCurveEditor() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    // The curve as the parameters hold it now (count clamped to 0..32).
    tembra::BreakpointCurve curve() const;
    // Writes a logical parameter ("CountV6", "X" + k + "V6", "Y" + k + "V6",
    // "Curve" + k + "V6"), opening its change gesture on first use.
    void write(const juce::String& name, float value);
    juce::String parameterId(const juce::String& name) const;

    bool isTransferMode() const noexcept { return transferMode; }
    // The 512 values the trace draws (0..1 per sample of one cycle or input).
    std::vector<float> previewValues() const;

private:
    float raw(const juce::String& name) const;
    void dragTo(juce::Point<float> position);
    void endGestures();

    juce::AudioProcessorValueTreeState* state;
    juce::String prefix;
    bool transferMode = false;
    int draggedPoint = -1;
    int bentSegment = -1;
    float bendStart = 0.0f;
    int dragStartY = 0;
    std::vector<juce::RangedAudioParameter*> gestureParameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3LfoCurveEditor)
};
