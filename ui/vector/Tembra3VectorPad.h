// Tembra3VectorPad: the XY vector pad of the ROUTING page.
//
// Places the base position of the vector motion (a white point on the XY
// field), records a motion route by mouse into a VectorPathRecorder and stores
// it in the processor's path state so that it plays at its captured speed, and
// plays, stops and clears that route. Everything that outlives the editor
// lives in the processor (parameters, stored path, undo history); the pad
// keeps a working copy of the path and the gesture in progress.
//
// Pad positions are 0..1 over the XY field with y upwards; path offsets are
// -1..1 relative to the base position. Every parameter write runs inside the
// processor's MIDI XY edit scope, so hardware XY input cannot overwrite the
// targets meanwhile, and every user action is one named undo step.
//
// Message thread only.
#pragma once

#include "engine/modulation/VectorPathRecorder.h"
#include "ui/vector/Tembra3VectorMotionExchange.h"
#include "engine/records/VisualTelemetry.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/LayerImage.h"
#include "ui/foundation/ParameterAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct Tembra3Palette;
class Tembra3LookAndFeel;
namespace tembra::ui
{
class StateChangeCounter;
}

class Tembra3VectorPad : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    explicit Tembra3VectorPad(Tembra3AudioProcessor& processor);
    ~Tembra3VectorPad() override;

    // The editor's visual tick while the pad shows: repaints only when what
    // the pad draws from may have moved.
    void refresh(const tembra::VisualTelemetry& telemetry, bool live);
    // Ticks that repainted the whole pad (a moving play line repaints only its strip).
    std::uint64_t getTickRepaints() const noexcept { return tickRepaints; }

    // The (X, Y) parameter IDs that hold the base position under the current
    // scene settings.
    static std::pair<juce::String, juce::String> baseParameterIds(juce::AudioProcessorValueTreeState& state);

    juce::Point<float> basePosition() const;
    juce::Point<float> pointToPixels(juce::Point<float> padPosition) const;
    // Where a path offset is heard and drawn: base + offset x depth x amount,
    // clamped or mirror-folded at the edges; 0.5 when not finite.
    juce::Point<float> effectivePoint(tembra::VectorPathPoint offset) const;
    // A parameter's plain value; 0 when it does not exist.
    float raw(const juce::String& id) const;
    // The same for a fixed ID: its value cell is looked up once.
    float raw(const char* id) const;
    static void text(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& english, juce::Colour colour,
                     float size, bool bold = false);

    // Base drag.
    void moveBase(juce::Point<float> pixel);
    void endBaseGesture(bool cancel);

    // START / END fragment (fractions 0..1; 0 start, 1 end).
    void beginRangeGesture(int which);
    void changeRange(int which, float value);
    void endRangeGesture();

    // Recording and playback.
    void finishRecording();
    void playRecorded();
    void stopRecorded();
    void clearRecorded();
    void refreshButtons();

    // The motion exchange buttons under the pad: 0 copy, 1 paste, 2 save, 3 load
    // (VectorPadExchange.cpp).
    void exchangeMotion(int operation);
    // The end of a SAVE or LOAD dialog: the chosen file (none when cancelled).
    void completeExchange(int operation, const juce::File& chosen, const Tembra3VectorMotionExchange::Document& captured);
    const juce::File& lastMotionFile() const noexcept { return motionFile; }
    // System services of the exchange; tests replace them.
    std::function<juce::String()> readClipboard;
    std::function<void(const juce::String&)> writeClipboard;
    std::function<void(const juce::String&)> showAlert;
    // When set, answers the SAVE / LOAD dialog at once (tests); else the
    // native dialog runs asynchronously.
    std::function<juce::File(int operation, const juce::File& start)> chooseFile;

    // Step editing and the time line (VectorPadEditing.cpp).
    void onEditClicked();
    void makeEditableSteps();
    std::vector<int> handleIndices() const;
    int pickHandle(juce::Point<float> pixel) const;
    void movePoint(juce::Point<float> pixel);
    void previewEditedPoint();
    void finishPointEdit();
    int timelinePoint(juce::Point<float> pixel) const;
    void insertStep(float time);
    void removeStep();
    void scrub(juce::Point<float> pixel);
    double cycleSeconds() const;
    float cyclePhaseForSource(float source) const;
    float sourceForCyclePhase(float phase) const;
    bool isEditMode() const noexcept { return editMode; }
    int selectedIndex() const noexcept { return selectedPoint; }
    bool isPointPreview() const noexcept { return pointPreview; }
    float scrubPhaseValue() const noexcept { return scrubPhase; }

    // Layout in pad coordinates.
    juce::Rectangle<float> fieldBounds() const noexcept { return field; }
    bool isArmed() const noexcept { return armed; }
    bool isRecording() const noexcept { return recording; }
    bool isBaseDragging() const noexcept { return baseDrag; }
    const tembra::RecordedVectorPath& workingPath() const noexcept { return path; }
    const tembra::VectorPathRecorder& recorder() const noexcept { return pathRecorder; }

    // The recording clock in milliseconds (the high-resolution counter unless
    // a test sets its own).
    std::function<double()> clockMs;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;

private:
    void timerCallback() override;
    void paintTimeline(juce::Graphics& g, const Tembra3Palette& palette);
    void paintStaticLayer(juce::Graphics& g, const Tembra3LookAndFeel& lnf);

    // Editing helpers (VectorPadEditing.cpp).
    tembra::VectorPathTools pathTools() const;
    bool stepped() const { return raw("vectorMotionInterpolationV84") >= 0.5f; }
    int stepCount() const;
    float returnShare() const;
    bool fieldPressInEditMode(juce::Point<float> pixel);
    void timeLinePress(juce::Point<float> pixel, bool shift);
    void dragMarker(float x);
    void beginPointPreview();
    void finishScrub(juce::Point<float> pixel);

    // Parameter writes (value only inside an open gesture, else a whole gesture).
    void write(const juce::String& id, float plainValue, bool gestureOpen);
    void flush();
    void beginStep(const juce::String& name);
    void closeStep();

    juce::Point<float> padPositionOf(juce::Point<float> pixel) const;
    tembra::VectorPathPoint pointerOffset(juce::Point<float> pixel) const;
    bool inFieldHitArea(juce::Point<float> pixel) const;
    bool inTimeLine(juce::Point<float> pixel) const;
    float timeFraction(float x) const;
    float rangeStart() const; // clamped START as a fraction
    float rangeEnd() const;   // clamped END as a fraction
    void showRange();
    bool recordedOn() const { return raw("vectorMotionRecorded") >= 0.5f; }
    bool isPlaying() const;
    bool oneShotEnded() const;

    void startBaseDrag(juce::Point<float> pixel);
    void resetInteraction();
    void abandonPointPreview();
    void dropRecording();
    void reloadPath();
    void refreshEditButton();

    // Recording events (VectorPadRecording.cpp).
    double recordingSeconds() const;
    void startRecording(juce::Point<float> pixel);
    enum class PointerSample
    {
        press,
        drag,
        release
    };
    void recordPointer(juce::Point<float> pixel, PointerSample sample);
    void stopCheck();
    void onRecordClicked();
    void onStopClicked();

    Tembra3AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;

    juce::TextButton recordButton { "RECORD" }, playButton { "PLAY" }, stopButton { "STOP" }, clearButton { "CLEAR" },
        editButton { "EDIT" };
    juce::Label captureLabel, pausesLabel, startLabel, endLabel;
    juce::ComboBox captureBox, pausesBox;
    juce::Slider startField, endField;
    std::unique_ptr<tembra::ui::ParameterComboAttachment> captureAttachment, pausesAttachment;

    bool rangeSyncing = false;
    int rangeGesture = -1;
    int rangeDrag = -1;
    float rangeStartValue = 0.0f;

    bool editMode = false;
    bool pointPreview = false;
    bool markerDrag = false;
    bool scrubbing = false;
    int selectedPoint = -1;
    float scrubPhase = 0.0f;
    tembra::RecordedVectorPath backupPath {};

    juce::File motionFile;
    std::unique_ptr<juce::FileChooser> motionChooser;

    bool armed = false;
    bool recording = false;
    bool baseDrag = false;
    bool telemetryLive = false;
    tembra::VectorPathRecorder pathRecorder;
    bool captureAsPoints = false;
    double recordingStartMs = 0.0;
    juce::Point<float> recordingBase { 0.5f, 0.5f };
    tembra::VectorPathPoint currentOffset {};

    // Value cells of fixed IDs (keyed on the literal's address) and of the
    // base position under the scene settings last seen.
    mutable std::vector<std::pair<const char*, const std::atomic<float>*>> boundCells;
    mutable std::array<int, 3> boundBaseSettings { -1, -1, -1 };
    mutable std::array<const std::atomic<float>*, 2> boundBase {};

    juce::String baseXId, baseYId;
    float baseStartX = 0.0f, baseStartY = 0.0f;

    tembra::RecordedVectorPath path {};
    std::uint64_t seenPathChange = 0;
    tembra::VisualTelemetry telemetry {};

    // What the last repainting tick drew from, compared byte for byte.
    struct TickInputs
    {
        std::uint64_t stateChanges = 0, pathChange = 0;
        std::array<float, 2> livePosition {}; // the only telemetry the pad draws
        Tembra3AudioProcessor::VectorCursor cursor {};
        std::array<int, 9> flags {};
        tembra::VectorPathPoint offset {};
        float scrubPhase = 0.0f;
    };
    TickInputs tickInputs() const;
    juce::Rectangle<int> timeStripArea() const;
    // The columns of the time strip the play line covers at this cycle phase.
    juce::Rectangle<int> playLineArea(float phase) const;
    float shownPhase = 0.0f;
    std::unique_ptr<tembra::ui::StateChangeCounter> stateChanges;
    TickInputs lastTickInputs {};
    bool tickInputsKnown = false;
    std::uint64_t tickRepaints = 0;

    // The cards, the field's well and grid and the time strip's well: drawn
    // once into an image and kept while the colours, size and field stay.
    struct StaticLayerKey
    {
        const void* lookAndFeel = nullptr;
        std::array<juce::uint32, 8> colours {};
        float shadowAlpha = 0.0f;
        int width = 0, height = 0;
        juce::Rectangle<float> field;
        bool operator==(const StaticLayerKey& o) const
        {
            return lookAndFeel == o.lookAndFeel && colours == o.colours && shadowAlpha == o.shadowAlpha
                   && width == o.width && height == o.height && field == o.field;
        }
    };
    StaticLayerKey staticLayerKey;
    tembra::ui::LayerImage staticLayer;

public:
    // Times the static layer was drawn into a new image.
    int getStaticLayerRenders() const noexcept { return staticLayer.renders(); }

private:

    // Layout (resized).
    juce::Rectangle<float> field;
    float headerHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3VectorPad)
};
