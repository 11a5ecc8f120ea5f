// The vector pad's route recording and playback: RECORD / PLAY / STOP /
// CLEAR, the recorder fed from the pointer and a 60 Hz timer, the live
// preview that lets the sound follow the hand, and the button states.
#include "ui/vector/Tembra3VectorPad.h"
#include "plugin/state/Tembra3VectorMotionPathState.h"

#include "ui/foundation/I18n.h"

#include <cmath>

namespace
{
using EditScope = Tembra3ParameterEditBatch::Scope;

constexpr int recordingTimerHz = 60;
// The pad ends a recording before the recorder or the finished path overflows.
constexpr int lastEventBeforeStop = 4089;
// Reaching 252 structural points already ends a recording, while the event limit above must be
// exceeded, so the 4090th event is the one that stops it.
constexpr int structuralPointsBeforeStop = 252;

const char* const stepsTooltip =
    "Create editable jump points from the current trajectory. Undo restores the previous path.";
const char* const editTooltip =
    "Drag a pad handle to move its position. For recorded steps, drag a timeline marker to change its time, "
    "Shift-click the timeline to insert, or press Delete to remove the selected interior point.";
} // namespace

// Every timestamp given to the recorder after begin comes from here, so pointer samples, timer
// ticks and the final time share one clock. 2500 ms after the start becomes 2.5 s before
// cleanTime.
double Tembra3VectorPad::recordingSeconds() const
{
    return tembra::VectorPathRecorder::cleanTime(static_cast<float>((clockMs() - recordingStartMs) / 1000.0));
}

// Offsets are relative to recordingBase, so it must be set before the first call. A pointer at x
// 0.7 with a base x of 0.5 gives 0.2.
tembra::VectorPathPoint Tembra3VectorPad::pointerOffset(juce::Point<float> pixel) const
{
    const auto position = padPositionOf(pixel);
    return { position.x - recordingBase.x, position.y - recordingBase.y };
}

void Tembra3VectorPad::startRecording(juce::Point<float> pixel)
{
    // Taken once and held for the whole recording, because every later offset is measured from it;
    // pointerOffset below already depends on it.
    recordingBase = basePosition();
    // Latched here so that finishRecording treats the route by the mode the recorder was started
    // with. refreshButtons also disables the capture box until recording ends.
    captureAsPoints = raw("vectorMotionCaptureV87") >= 0.5f;
    armed = false;
    recording = true;
    recordingStartMs = clockMs();
    startTimerHz(recordingTimerHz);
    currentOffset = pointerOffset(pixel);
    pathRecorder.begin(currentOffset, captureAsPoints);
    processor.getVectorMotionPathState().setPreview(currentOffset.x, currentOffset.y);
    refreshButtons();
    repaint();
}

void Tembra3VectorPad::recordPointer(juce::Point<float> pixel, PointerSample sample)
{
    currentOffset = pointerOffset(pixel);
    const auto t = static_cast<float>(recordingSeconds());
    if (sample == PointerSample::press)
        pathRecorder.press(t, currentOffset);
    else if (sample == PointerSample::drag)
        pathRecorder.drag(t, currentOffset);
    else
        pathRecorder.release(t, currentOffset);
    // After a release the motion stays where the pointer was let go.
    processor.getVectorMotionPathState().setPreview(currentOffset.x, currentOffset.y);
    // A release skips the limit check; the next timer tick makes it if the recording is still
    // running.
    if (sample != PointerSample::release)
        stopCheck();
    repaint();
}

// Ticks feed the recorder time without a new position, so a pointer held still still advances the
// recording. They also enforce the time limit when no pointer events arrive.
void Tembra3VectorPad::timerCallback()
{
    if (!recording)
    {
        stopTimer();
        return;
    }
    const double t = recordingSeconds();
    pathRecorder.tick(static_cast<float>(t));
    if (t >= tembra::VectorPathRecorder::maximumSeconds)
        finishRecording();
    else
        stopCheck();
    repaint();
}

void Tembra3VectorPad::stopCheck()
{
    if (!recording)
        return;
    const int n = pathRecorder.eventCount();
    // The structural count is consulted only from three events on. The event limit applies
    // regardless and stops at n = 4090.
    if (n > lastEventBeforeStop || (n >= 3 && pathRecorder.structuralPointCount() >= structuralPointsBeforeStop))
        finishRecording();
}

// Reached from the record and stop buttons, the timer and the pointer limit check. A valid route
// is stored with its parameters as one step; an invalid one leaves the stored path and parameters
// alone and only drops the preview.
void Tembra3VectorPad::finishRecording()
{
    if (!recording)
        return;
    stopTimer();
    auto& pathState = processor.getVectorMotionPathState();
    const auto finished = pathRecorder.finish(static_cast<float>(recordingSeconds()));
    if (finished.isValid())
    {
        beginStep("Record Vector route");
        {
            // The inner block ends the edit scope before closeStep runs, so the batch lies wholly
            // inside the step.
            EditScope scope(processor.getParameterEditBatch());
            pathState.set(finished, &processor.getUndoManager());
            struct Reset
            {
                const char* id;
                float value;
            };
            // Full depth and amount, the whole 0 to 100 range, and no phase, smoothing, rotation
            // or flip let the route play back as drawn. Motion is enabled, but path play is set to
            // 0, so playback waits for PLAY.
            const Reset resets[] = {
                { "vectorMotionRecorded", 1.0f },   { "vectorMotionPathPlay", 0.0f },  { "vectorMotionEnabled", 1.0f },
                { "vectorMotionDepthX", 100.0f },   { "vectorMotionDepthY", 100.0f },  { "vectorMotionPhaseDegrees", 0.0f },
                { "vectorMotionSmooth", 0.0f },     { "vectorMotionRotate", 0.0f },    { "vectorMotionFlipX", 0.0f },
                { "vectorMotionFlipY", 0.0f },      { "vectorMotionStart", 0.0f },     { "vectorMotionEnd", 100.0f },
                { "vectorMotionAmount", 100.0f },
            };
            for (const auto& r : resets)
                write(r.id, r.value, false);
            if (captureAsPoints)
                write("vectorMotionReturn", 0.0f, false);
            write("vectorMotionRateMode", 0.0f, false);

            // One pass of the route takes as long as it took to draw; the
            // smooth return and the way back of Ping Pong are part of the cycle.
            float share = 1.0f;
            // Playback 1 spends half the cycle on one pass, and 0 gives up the return percentage
            // unless interpolation is stepped. Other values keep the full share.
            if (state.getParameter("vectorMotionPlayback") != nullptr)
            {
                const int playback = static_cast<int>(raw("vectorMotionPlayback"));
                if (playback == 1)
                    share = 0.5f;
                else if (playback == 0)
                    share = 1.0f
                          - (raw("vectorMotionInterpolationV84") >= 0.5f ? 0.0f : raw("vectorMotionReturn") / 100.0f);
            }
            const float stored = pathState.get().cycleSeconds;
            // For a 4 s route, a 20 percent return gives 0.8 / 4 = 0.2 Hz: a 5 s cycle with 4 s of
            // route. Playback 1 gives 0.5 / 4 = 0.125 Hz, 4 s each way. A 100 percent return makes
            // the share 0, which the clamp lifts to 0.01 Hz.
            write("vectorMotionRateHz", juce::jlimit(0.01f, 20.0f, share / stored), false);
            pathState.clearPreview();
        }
        closeStep();
    }
    else
        pathState.clearPreview();
    // Both flags must drop before refreshButtons, which derives labels and enabled states from
    // them.
    armed = false;
    recording = false;
    reloadPath();
    refreshButtons();
    repaint();
}

void Tembra3VectorPad::playRecorded()
{
    auto& pathState = processor.getVectorMotionPathState();
    if (!pathState.get().isValid())
        return;
    resetInteraction();
    beginStep("Play Vector route");
    {
        EditScope scope(processor.getParameterEditBatch());
        write("vectorMotionRecorded", 1.0f, false);
        write("vectorMotionEnabled", 1.0f, false);
        write("vectorMotionPathPlay", 1.0f, false);
        pathState.requestRestart();
    }
    closeStep();
    refreshButtons();
}

// Only path play is cleared; the motion stays enabled and the route stays stored, so PLAY can
// start it again.
void Tembra3VectorPad::stopRecorded()
{
    beginStep("Stop Vector route");
    {
        EditScope scope(processor.getParameterEditBatch());
        write("vectorMotionPathPlay", 0.0f, false);
    }
    closeStep();
    refreshButtons();
}

void Tembra3VectorPad::clearRecorded()
{
    endRangeGesture();
    resetInteraction();
    editMode = false;
    auto& pathState = processor.getVectorMotionPathState();
    // With fewer than two stored points there is nothing to clear, so no undo step is opened.
    if (pathState.get().count >= 2)
    {
        beginStep("Clear Vector route");
        {
            EditScope scope(processor.getParameterEditBatch());
            pathState.set(Tembra3VectorMotionPathState::emptyPath(), &processor.getUndoManager());
            // If recorded motion is not in use, the path is emptied but the play and enable
            // parameters keep their values.
            if (recordedOn())
            {
                write("vectorMotionPathPlay", 0.0f, false);
                write("vectorMotionEnabled", 0.0f, false);
            }
        }
        closeStep();
    }
    reloadPath();
    refreshButtons();
    repaint();
}

// Toggles between armed and idle, or ends a running recording. Arming captures nothing yet;
// startRecording turns the armed state into a recording.
void Tembra3VectorPad::onRecordClicked()
{
    abandonPointPreview();
    selectedPoint = -1;
    editMode = false;
    if (recording)
        finishRecording();
    else
    {
        reloadPath();
        armed = !armed;
    }
    refreshButtons();
    repaint();
}

void Tembra3VectorPad::onStopClicked()
{
    if (recording)
        finishRecording();
    else
        stopRecorded();
}

void Tembra3VectorPad::refreshEditButton()
{
    namespace i18n = tembra::ui::i18n;
    const bool stepped = raw("vectorMotionInterpolationV84") >= 0.5f;
    const bool valid = path.isValid();
    // Stepped interpolation offers step creation when no valid path exists, or when the recorded
    // path in use is untimed. A timed path falls back to plain EDIT.
    const bool steps = stepped && (!valid || (recordedOn() && !path.timed));
    editButton.setButtonText(!steps ? "EDIT" : (valid ? "EDIT STEPS" : "NEW STEPS"));
    editButton.setTooltip(steps ? stepsTooltip : editTooltip);
    // NEW STEPS stays enabled without a valid path, since creating one is its purpose; plain EDIT
    // needs a valid path in use.
    editButton.setEnabled(!recording && ((valid && recordedOn()) || steps));
    editButton.setToggleState(editMode, juce::dontSendNotification);
}

void Tembra3VectorPad::refreshButtons()
{
    namespace i18n = tembra::ui::i18n;
    const bool capturing = armed || recording;
    captureBox.setEnabled(!capturing);
    captureLabel.setEnabled(!capturing);
    showRange();
    const bool rangeEditable = path.isValid() && recordedOn() && !recording;
    for (juce::Component* c : { static_cast<juce::Component*>(&startField), static_cast<juce::Component*>(&startLabel),
                                static_cast<juce::Component*>(&endField), static_cast<juce::Component*>(&endLabel) })
        c->setEnabled(rangeEditable);
    // Edit state is dropped before refreshEditButton below, which shows editMode as its toggle
    // state.
    if (!recordedOn())
    {
        abandonPointPreview();
        selectedPoint = -1;
        editMode = false;
    }
    recordButton.setButtonText(recording ? "RECORDING" : (armed ? "REC ARMED" : "RECORD"));
    recordButton.setToggleState(capturing, juce::dontSendNotification);
    const bool playing = isPlaying();
    playButton.setEnabled(path.isValid() && !playing && !recording);
    playButton.setToggleState(playing, juce::dontSendNotification);
    // Enabled during recording too, because onStopClicked then finishes the recording instead of
    // stopping playback.
    stopButton.setEnabled(playing || recording);
    refreshEditButton();
    clearButton.setEnabled(path.isValid() || capturing);
}
