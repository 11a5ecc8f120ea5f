// The interactive area of a HOME filter card: paints a guide line and a ring
// where the response crosses the cutoff, and turns drags and keys into edits
// of two host parameters (horizontal: cutoff or its stand-in, vertical:
// resonance). Every edit is one "Edit filter response" undo step with host
// gestures per axis. A small "II" child and a right-click ask the owner to
// pause or resume the card's display (the button's onClick). [message]
#pragma once

#include "ui/filters/FilterPreviewReader.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class Tembra3FilterGraph : public juce::Button
{
public:
    Tembra3FilterGraph();
    ~Tembra3FilterGraph() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    // Filter 0 or 1 of HOME; combControls: a comb filter whose first comb
    // switch is on. Re-binding the same pair leaves a running gesture alone.
    void bind(juce::AudioProcessorValueTreeState& tree, int filterIndex, bool combControls);
    juce::Point<float> handlePoint() const;
    // Writes a real value to the x (axis 0) or y (axis 1) parameter.
    void setActual(int axis, float value);
    // Ends host gestures and the undo transaction.
    void endGesture();

    std::function<tembra::ui::FilterResponseInputs()> responseInputs;
    std::function<bool()> cutoffEditable;
    std::function<float()> displayCutoff;
    std::function<void()> onGestureStart;
    std::function<void()> onExactCutoff;

    juce::RangedAudioParameter* getXParameter() const noexcept { return xParameter; }
    juce::RangedAudioParameter* getYParameter() const noexcept { return yParameter; }
    bool isDragging() const noexcept { return dragging; }
    bool isVowelMode() const noexcept { return vowelMode; }
    juce::TextButton& getPauseButton() noexcept { return pauseButton; }

private:
    static constexpr float fullWidthRatio = 1000.0f; // 20 Hz to 20 kHz across the width
    static constexpr float fineFactor = 0.1f;

    float actual(const juce::RangedAudioParameter* p, float fallback) const;
    bool horizontalEditable() const;
    void stepNormalised(int axis, float delta);
    void refreshTree() const;

    juce::AudioProcessorValueTreeState* parameterTree = nullptr;
    juce::RangedAudioParameter* xParameter = nullptr;
    juce::RangedAudioParameter* yParameter = nullptr;
    float startX = 0.0f, startY = 0.0f;
    std::array<bool, 2> gestureOpen {};
    juce::Point<float> lastMouse;
    bool dragging = false;
    bool transactionOpen = false;
    bool vowelMode = false;
    juce::TextButton pauseButton { "II" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3FilterGraph)
};
