// Tembra3EnvelopeEditor: the drag-to-shape picture of one of the eight
// envelopes (ENV 1 is the amplitude envelope with its older parameter IDs).
// It draws delay, attack, hold, decay, sustain and release from the host
// parameters, scaled by base level and velocity at full velocity, on a
// compressed square-root time axis, and edits them directly: six time
// handles (decay also moves sustain), three curve handles, letter keys,
// arrows, Backspace for the default, a typed value, and for ENV 1 to 4 a
// context menu with the time-modulation law. Every drag is one undo step
// "Shape ENV n"; every key edit and typed value is its own.
//
// The curved stages bend by the law the engine plays ("envelopeCurveLaw":
// power or exponential), so the picture matches the sound.
//
// The owner feeds the live fields (level, stage progress, stage, live flag)
// from the engine's telemetry and repaints; the editor draws a playback
// cursor while the flag is set and clears it when it stops showing.
//
// parameterChanged may arrive on any thread and only triggers the
// asynchronous update; everything else is [message].
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace tembra::ui
{
// The twelve dials of an envelope card, in card order (two rows of six).
enum EnvelopeDial
{
    delayDial = 0,
    attackDial,
    holdDial,
    decayDial,
    sustainDial,
    releaseDial,
    attackCurveDial,
    decayCurveDial,
    releaseCurveDial,
    baseLevelDial,
    velocityAmountDial,
    loopSpeedDial,
    envelopeDialCount
};
} // namespace tembra::ui

class Tembra3EnvelopeEditor : public juce::Component,
                              public juce::SettableTooltipClient,
                              public juce::AudioProcessorValueTreeState::Listener,
                              public juce::AsyncUpdater
{
public:
    enum Handle : int
    {
        delayHandle = 0,
        attackHandle,
        holdHandle,
        decayHandle,
        sustainHandle,
        releaseHandle,
        attackCurveHandle,
        decayCurveHandle,
        releaseCurveHandle,
        handleCount
    };
    using Values = std::array<float, handleCount>;

    struct Geometry
    {
        float plotLeft = 0, plotTop = 0, plotWidth = 0, plotHeight = 0;
        std::array<juce::Point<float>, 6> points {}; // ends of delay, attack, hold, decay, sustain, release
        Values display {};
        float amount = 0;    // level factor C, -1..1
        float scale = 0;     // pixels per square root of a millisecond
        float baseline = 0;  // y of level 0
        float amplitude = 0; // pixels from the baseline to level 1
        bool adMode = false, flat = false, bipolar = false;
        std::uint8_t curveLaw = 0; // 0 power, 1 exponential
    };

    Tembra3EnvelopeEditor(juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager, int envelopeIndex);
    ~Tembra3EnvelopeEditor() override;

    // Retargets the editor (index clamped to 0..7); the bound index does nothing.
    void bindEnvelope(int index);

    // Live fields, written together by the owner (then repaint).
    void setLive(float level, float progress, int stage, bool live);
    float getLiveLevel() const noexcept { return liveLevel; }
    float getLiveProgress() const noexcept { return liveProgress; }
    int getLiveStage() const noexcept { return liveStage; }
    bool isLive() const noexcept { return liveFlag; }
    // What the playback cursor covers with the current live fields (empty
    // when none is drawn): a moved cursor repaints this, old and new.
    juce::Rectangle<int> liveMarkerArea() const;
    // Repaints a moved cursor where it was and where it is.
    void repaintLiveMarker(juce::Rectangle<int> was, juce::Rectangle<int> is);

    int getEnvelopeIndex() const noexcept { return envelopeIndex; }
    // The shown envelope's own modulation source code (ENV 1 to ENV 8).
    int modulationSourceCode() const noexcept;
    const juce::String& getPrefix() const noexcept { return prefix; }
    const juce::String& handleId(int handle) const { return handleIds[static_cast<size_t>(juce::jlimit(0, 8, handle))]; }
    const juce::StringArray& getListenedIds() const noexcept { return listenedIds; }
    int getSelectedHandle() const noexcept { return selectedHandle; }
    int getHoveredHandle() const noexcept { return hoveredHandle; }
    bool isDragging() const noexcept { return dragging; }
    bool isGestureOpen() const noexcept { return gestureOpen; }
    juce::Label& getPreciseEntry() noexcept { return preciseEntry; }

    Values values() const;
    Values displayValues() const;
    float naturalSpan(const Values& values) const;
    Geometry geometry() const;
    static juce::Rectangle<int> shapeClip(const Geometry& geo); // the shape's own clip
    // A handle's centre in local coordinates (time handles on their corners,
    // curve handles on their segment's middle).
    juce::Point<float> handlePosition(const Geometry& g, int handle) const;
    int hit(juce::Point<float> position) const;
    bool active(int handle) const;

    void setActual(int handle, float value);
    void beginGesture(std::array<int, 2> handles);
    void endGesture();
    void precise();
    // The time-modulation menu's result (1 "Saved", 2 "Quintic / 32 s").
    void applyTimeModulation(int result);

    // 1500 ms -> "1.5s", 2.5 ms -> "2.5ms", 250 ms -> "250ms".
    static juce::String timeText(float milliseconds);

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;

    void parameterChanged(const juce::String& parameterId, float newValue) override; // [any]
    void handleAsyncUpdate() override;

private:
    float raw(const juce::String& id) const;
    float level(const juce::String& id) const; // raw while dragging, effective otherwise
    bool flag(const juce::String& id) const;
    bool adMode() const { return flag(prefix + "ADMode"); }
    bool loopOn() const { return flag(prefix + "Loop"); }
    bool hasLevelSwitch() const;
    void closePreciseEntry();
    void preciseTextChanged();
    void showTimeModulationMenu();

    juce::AudioProcessorValueTreeState& state;
    juce::UndoManager& undoManager;
    int envelopeIndex = -1;
    float liveLevel = 0.0f, liveProgress = 0.0f;
    int liveStage = 0;
    bool liveFlag = false;
    juce::String prefix;
    std::array<juce::String, handleCount> handleIds;
    juce::StringArray listenedIds;
    std::array<juce::RangedAudioParameter*, handleCount> parameters {};
    juce::Label preciseEntry;
    int selectedHandle = attackHandle;
    int hoveredHandle = -1;
    bool dragging = false;
    bool gestureOpen = false;
    float frozenSpan = 1.0f;
    Values startValues {};
    std::array<int, 2> gestureHandles { -1, -1 };
    juce::Point<float> lastMousePosition;
    Values displayOffsets {};

    JUCE_DECLARE_WEAK_REFERENCEABLE(Tembra3EnvelopeEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3EnvelopeEditor)
};
