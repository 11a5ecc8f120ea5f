// Tembra3FmEnvelopeEditor: the drag-to-shape picture of one FM operator's
// amplitude envelope (attack, decay, sustain, release) in the bank the
// oscillator lab shows: the shared bank "fm4" or an oscillator's own bank
// "osc<n>Fm4". It reads and writes the four host parameters directly, each
// edit inside a change gesture and one named undo step ("Shape operator <k>
// envelope"). The time axis is a compressed square-root axis, not a meter.
//
// Points: 0 A (attack peak), 1 D (end of decay), 2 S (end of the sustain
// stretch), 3 R (end of release). Drag A, D, R sideways for their times, D and
// S up and down for the sustain level; Shift is ten times finer. Keys: A, D,
// S, R select; Left/Right edit the selected point, Up/Down always sustain;
// Enter asks the owner for exact entry; Escape cancels a drag.
//
// parameterChanged may arrive on any thread and only triggers the
// asynchronous repaint; everything else is [message].
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

class Tembra3FmEnvelopeEditor : public juce::Component,
                                public juce::SettableTooltipClient,
                                public juce::AudioProcessorValueTreeState::Listener,
                                public juce::AsyncUpdater
{
public:
    enum Point : int
    {
        attackPoint = 0,
        decayPoint,
        sustainPoint,
        releasePoint,
    };

    Tembra3FmEnvelopeEditor(juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager, int operatorIndex);
    ~Tembra3FmEnvelopeEditor() override;

    // Asked to open exact value entry for a point (Enter, double-click); may be empty.
    std::function<void(int point)> onExactValueRequest;

    // Binds the four parameters of this operator in the bank with that prefix;
    // the prefix already bound does nothing.
    void bindBankPrefix(const juce::String& prefix);

    const juce::String& getBankPrefix() const noexcept { return bankPrefix; }
    const juce::String& parameterId(int point) const { return parameterIds[(size_t) juce::jlimit(0, 3, point)]; }
    int getOperatorIndex() const noexcept { return operatorIndex; }
    int getSelectedPoint() const noexcept { return selectedPoint; }
    int getHoveredPoint() const noexcept { return hoveredPoint; }
    bool isDragging() const noexcept { return dragging; }
    bool isGestureOpen() const noexcept { return gestureOpen; }

    // Span of the time axis in square-root milliseconds (frozen while dragging).
    float timeline() const;
    // A point's position in local coordinates, from the current values and span.
    juce::Point<float> pointPosition(int point) const;
    // The point under a local position (letter cells included), -1 for none.
    int hit(juce::Point<float> position) const;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override;

    void parameterChanged(const juce::String& parameterId, float newValue) override; // [any]
    void handleAsyncUpdate() override;

private:
    struct Plot
    {
        float left = 0, width = 0, top = 0, height = 0, baseline = 0;
    };
    using Values = std::array<float, 4>;

    Plot plot() const;
    Values currentValues() const;
    static float span(const Values& values);
    juce::Point<float> pointFor(int point, const Values& values, float axisSpan) const;
    void beginGesture(int first, int second);
    void endGesture();
    void setActual(int point, float value);
    void stepWithKey(int point, int direction, bool fine);

    juce::AudioProcessorValueTreeState& state;
    juce::UndoManager& undoManager;
    const int operatorIndex;
    juce::String bankPrefix;
    std::array<juce::String, 4> parameterIds;
    std::array<juce::RangedAudioParameter*, 4> parameters {};
    Values dragStartValues {};
    std::array<int, 2> gesturePair { -1, -1 };
    juce::Point<float> lastDragPosition;
    int selectedPoint = attackPoint;
    int hoveredPoint = -1;
    float frozenTimeline = 1.0f;
    bool dragging = false;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3FmEnvelopeEditor)
};
