// The interactive picture of one multi-segment envelope (MSEG 1..4): 2..32
// points joined by curved, linear or step segments, the loop band or sustain
// line, the timing grid and the playback cursor.
//
// The graph keeps no copy of the shape. Every query reads the raw values of
// the parameter tree and evaluates them with the engine's own curve laws
// (MSEG::shapeSegment, MSEG::shapeExponential), so the picture is what the
// engine plays. Edits are host parameter changes inside one named undo
// transaction: an edit flushes the tree, begins the transaction, holds the
// change gesture of every parameter it touches and ends them all at once.
// Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace tembra::ui
{
// The parameter a write of `actualValue` to `id` changes, with its new
// normalised value; null for a missing parameter, a non-finite value or a
// change below 1e-7 (normalised).
juce::RangedAudioParameter* msegParameterToWrite(juce::AudioProcessorValueTreeState& state, const juce::String& id,
                                                 float actualValue, float& normalised);

class MsegGraph : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit MsegGraph(juce::AudioProcessorValueTreeState& state);
    ~MsegGraph() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;

    // Called after a click changed the selection, with (point, segment).
    std::function<void(int, int)> onSelectionChanged;

    void setMsegIndex(int index);
    int getMsegIndex() const noexcept { return msegIndex; }
    void setSelection(int point, int segment);
    int getSelectedPoint() const noexcept { return selectedPoint; }
    int getSelectedSegment() const noexcept { return selectedSegment; }

    // "mseg" + (index + 1).
    juce::String prefix() const;
    int pointCount() const;   // 2..32
    int gridDivision() const; // 4, 8, 16, 32, or 0 for no grid
    float pointTime(int index) const; // effective time 0..1
    juce::Point<float> pointPosition(int index, juce::Rectangle<float> area) const;
    float pointValue(int index) const; // -100..100
    int segmentType(int index) const;  // 0 curve, 1 linear, 2 step
    float curveValue(int index) const; // curvature / 100
    bool usesInstantTimes() const;
    bool usesExplicitTimes() const;
    bool usesExponentialCurves() const;
    float storedPointTime(int index) const; // stored time / 100, index clamped to 0..31

    // The shape of segment `index` at t (0..1), 0..1 from start to end value.
    float segmentShape(int index, float t) const;
    // The drawn line's value (-100..100) at a cycle phase 0..1.
    float valueAtPhase(float phase) const;
    // Bounds inset by 18, never negative.
    juce::Rectangle<float> plotArea() const;
    // The curve through every point, in `area`.
    juce::Path curvePath(juce::Rectangle<float> area) const;

    void setPointValue(int index, float value);
    void setPointTime(int index, float time);
    // Moves the selected interior point between its neighbours.
    void setSelectedPointTime(float percent);
    // Evenly spaced shape -> explicit stored times.
    void ensureExplicitTimes();
    // Makes the stored times valid for `count` points (or resets them evenly).
    void repairPointTimesForCount(int count);

    void beginEdit(const juce::String& transactionName, bool newTransaction);
    void endEdit();
    bool isEditing() const noexcept { return editing; }
    // One write inside the open edit (opening "Edit MSEG point" if none).
    // Missing parameters and non-finite values are skipped.
    void setParameterActual(const juce::String& id, float actualValue);

    // The context menu's result: 1 toggles instant timing (from the state it
    // had when the menu opened) in the step "Change MSEG point timing".
    void applyTimingMenuResult(int result, bool instantWhenOpened, const juce::String& parameterId);

    // Negative hides the cursor; also stored as the property "playbackPhase".
    void setPlaybackPhase(float phase);
    float getPlaybackPhase() const noexcept { return playbackPhase; }

private:
    float raw(const juce::String& suffix, float fallback) const;
    bool isPopupClick(const juce::MouseEvent& event) const;
    void showTimingMenu();
    void paintMarkers(juce::Graphics& g, juce::Rectangle<float> plot, int n, juce::Colour accent,
                      juce::Colour sustainColour) const;

    juce::AudioProcessorValueTreeState& state;
    int msegIndex = 0;
    int dragIndex = -1;
    int selectedPoint = 0;
    int selectedSegment = 0;
    bool editing = false;
    bool dragMoved = false;
    bool dragMovedHorizontally = false;
    float playbackPhase = -1.0f;
    std::vector<juce::RangedAudioParameter*> gestureParameters;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MsegGraph)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MsegGraph)
};
} // namespace tembra::ui
