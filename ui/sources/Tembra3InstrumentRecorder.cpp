/*
 * Guides the user through recording an instrument note by note. The audio callback only copies
 * input frames into a fifo while running is set; the message-thread timer takes them out, feeds
 * them to capture one at a time and hands each resulting event to receive, which stores takes and
 * moves to the next note. A non-empty recordingFolder marks a draft, and the number of recordings
 * tells which note comes next, so pausing, an interrupted input or a failed write can be resumed
 * through start. suspend is the common way to stop, and it keeps the draft.
 */
#include "ui/sources/Tembra3InstrumentRecorder.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3Palette.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/Tembra3WavetableBrowser.h"

#include <algorithm>
#include <cmath>

using tembra::sampling::Frame;
using tembra::sampling::GuidedSampleCapture;
using tembra::ui::recorder::text;

namespace
{
// A static inside the function exists from its first use, whatever the order in which other
// globals are built. An empty factory means the platform's own device types.
Tembra3InstrumentRecorder::DeviceTypeFactory& deviceTypeFactory()
{
    static Tembra3InstrumentRecorder::DeviceTypeFactory factory;
    return factory;
}

constexpr int defaultFirstOctaveId = 5; // C3, note 48
constexpr int defaultOctaves = 2;
// connectInput refuses devices outside these rates; both limits are themselves accepted.
constexpr double minimumInputRate = 8000.0;
constexpr double maximumInputRate = 192000.0;
constexpr int timerHz = 30;

// Used for the name field, the guide and the status, whose words are typed by the user or put
// together at run time.
void markLiteral(juce::Component& component)
{
    component.getProperties().set("tembraLiteralText", true);
}

// A NaN or infinite sample becomes 0 and 1.5 becomes 1, so one bad value from a driver reaches
// neither the meter nor a take.
float sanitised(float sample) noexcept
{
    return std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
}
} // namespace

namespace tembra::ui::recorder
{
juce::String text(const char* english, const char* polish)
{
    // The Polish words hold letters beyond ASCII, so both strings are read as UTF-8. A language
    // other than "pl" gets English.
    return juce::String::fromUTF8(i18n::language() == "pl" ? polish : english);
}
} // namespace tembra::ui::recorder

// The recorder's own device manager: the platform's device types, or the
// ones a test installed.
class Tembra3InstrumentRecorder::DeviceManager : public juce::AudioDeviceManager
{
public:
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        // Looked up when the manager creates its types, so a factory has to be installed before
        // the device is first opened.
        if (deviceTypeFactory())
            deviceTypeFactory()(types);
        else
            juce::AudioDeviceManager::createAudioDeviceTypes(types);
    }
};

// Applies to the whole process, not to one recorder; passing an empty function brings back the
// platform's types.
void Tembra3InstrumentRecorder::setDeviceTypeFactory(DeviceTypeFactory factory)
{
    deviceTypeFactory() = std::move(factory);
}

// Builds the controls and their defaults but opens no audio device; that waits for connectInput.
Tembra3InstrumentRecorder::Tembra3InstrumentRecorder(Tembra3WavetableLibrary& lib)
    : library(lib), deviceManager(std::make_unique<DeviceManager>()),
      fifoFramesStore(std::make_unique<std::array<Frame, fifoFrames>>())
{
    setComponentID("instrument.recorder");
    setOpaque(true);

    libraryButton.setComponentID("instrument.recorder.library");
    libraryButton.onClick = [this] {
        // Stops recording and closes the device before the owner switches pages.
        suspend();
        if (onShowLibrary)
            onShowLibrary();
    };
    inputSetupButton.onClick = [this] { showInputSetup(); };

    const auto caption = [this](juce::Label& label, const char* words) {
        label.setText(words, juce::dontSendNotification);
        label.setFont(tembra::ui::style::font(11.0f, true));
        label.setJustificationType(juce::Justification::centredLeft);
        addAndMakeVisible(label);
    };
    caption(nameCaption, "INSTRUMENT NAME");
    caption(groupCaption, "SAVE TO GROUP");
    caption(firstOctaveCaption, "FIRST OCTAVE");
    caption(octavesCaption, "OCTAVES");
    caption(spacingCaption, "SAMPLE SPACING");
    caption(thresholdCaption, "INPUT THRESHOLD");

    nameEditor.setComponentID("instrument.recorder.name");
    nameEditor.setInputRestrictions(48);
    nameEditor.setText("My Instrument", false);
    markLiteral(nameEditor);

    groupCombo.setComponentID("instrument.recorder.group");
    groupCombo.setTooltip("Choose where this recording will appear in the User instrument library.");
    addGroupButton.onClick = [this] { addGroup(); };

    // The id carries the note: 12 * (id - 1) is the first one. Id 1 is C-1 with note 0, id 5 is C3
    // with note 48 and id 10 is C8 with note 108.
    for (int id = 1; id <= 10; ++id)
        firstOctaveCombo.addItem("C" + juce::String(id - 2), id);
    firstOctaveCombo.setSelectedId(defaultFirstOctaveId, juce::dontSendNotification);
    for (int octaves = 1; octaves <= 8; ++octaves)
        octavesCombo.addItem(juce::String(octaves), octaves);
    octavesCombo.setSelectedId(defaultOctaves, juce::dontSendNotification);
    // These ids are the step in semitones and start() uses them as such, so they cannot be
    // renumbered freely.
    spacingCombo.addItem("Every key", 1);
    spacingCombo.addItem("Every 3 semitones", 3);
    spacingCombo.addItem("Every 6 semitones", 6);
    spacingCombo.setSelectedId(1, juce::dontSendNotification);

    thresholdSlider.setRange(-66.0, -12.0, 1.0);
    thresholdSlider.setValue(-42.0, juce::dontSendNotification);
    thresholdSlider.setTextValueSuffix(" dB");
    thresholdSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 60, 24);
    loopToggle.setToggleState(true, juce::dontSendNotification);

    guideLabel.setComponentID("instrument.recorder.guide");
    guideLabel.setFont(tembra::ui::style::font(24.0f, true));
    guideLabel.setJustificationType(juce::Justification::centred);
    markLiteral(guideLabel);
    statusLabel.setFont(tembra::ui::style::font(12.0f, false));
    statusLabel.setJustificationType(juce::Justification::centredLeft);
    markLiteral(statusLabel);

    startButton.setComponentID("instrument.recorder.start");
    startButton.onClick = [this] { start(); };
    pauseButton.onClick = [this] { suspend(); };
    retakeButton.onClick = [this] { retake(); };
    discardButton.onClick = [this] { discard(); };
    saveButton.onClick = [this] { save(); };

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &libraryButton, &inputSetupButton, &nameEditor, &groupCombo, &addGroupButton, &firstOctaveCombo,
             &octavesCombo, &spacingCombo, &thresholdSlider, &loopToggle, &guideLabel, &statusLabel, &startButton,
             &pauseButton, &retakeButton, &discardButton, &saveButton })
        addAndMakeVisible(c);

    refreshGroups({});
    refreshControls();
}

Tembra3InstrumentRecorder::~Tembra3InstrumentRecorder()
{
    // The callback is told to stop before anything it uses goes away, and is then removed from the
    // manager. The selector component refers to the manager, so it is destroyed first.
    running.store(false);
    stopTimer();
    if (connected)
        deviceManager->removeAudioCallback(this);
    inputSetup.reset();
    deviceManager->closeAudioDevice();
}

double Tembra3InstrumentRecorder::now() const
{
    // Milliseconds, from the injected clock if there is one.
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void Tembra3InstrumentRecorder::refreshGroups(const juce::String& preferred)
{
    // Without a preferred name the current choice is kept while the list is rebuilt.
    const auto selection = preferred.isNotEmpty() ? preferred : groupCombo.getText();
    tembra::ui::populateInstrumentGroups(groupCombo, library.instrumentGroups(), selection, false);
}

void Tembra3InstrumentRecorder::addGroup()
{
    // The answer comes through a callback, by which time the recorder may be gone; the safe
    // pointer is null then.
    juce::Component::SafePointer<Tembra3InstrumentRecorder> safe(this);
    tembra::ui::askForInstrumentGroup(*this, [safe](juce::String name) {
        if (safe == nullptr)
            return;
        juce::String error;
        const auto added = safe->library.addInstrumentGroup(name, error);
        // An empty result with an error shows the error; an empty result without one leaves the
        // message as it was.
        if (added.isNotEmpty())
            safe->refreshGroups(added);
        else if (error.isNotEmpty())
            safe->message = error;
        safe->refreshControls();
    });
}

// ---- Input

bool Tembra3InstrumentRecorder::connectInput()
{
    // connected means that the callback is registered, not that a device is working. It stays true
    // after a failed initialise, and later calls then take the restart branch.
    if (!connected)
    {
        // Asks for two inputs first and falls back to one. initialise returns an empty string on
        // success, so only the last attempt's error is left in message.
        message = deviceManager->initialise(2, 0, nullptr, true);
        if (message.isNotEmpty())
            message = deviceManager->initialise(1, 0, nullptr, true);
        connected = true;
        deviceManager->addAudioCallback(this);
    }
    else if (deviceManager->getCurrentAudioDevice() == nullptr)
    {
        // suspend closes the device, so this is the usual path on resuming.
        deviceManager->restartLastAudioDevice();
    }

    auto* device = deviceManager->getCurrentAudioDevice();
    // Set by audioDeviceAboutToStart and 0 while stopped, so a device that is not running fails
    // the rate check below.
    const double rate = deviceSampleRate.load();
    if (device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() > 0 && rate >= minimumInputRate
        && rate <= maximumInputRate)
    {
        message.clear();
        return true;
    }
    // An error from the device manager is more precise than this general hint and is kept.
    if (message.isEmpty())
        message = text("Select an available input in INPUT SETUP.", "Wybierz dostępne wejście w INPUT SETUP.");
    return false;
}

void Tembra3InstrumentRecorder::showInputSetup()
{
    if (isInputSetupShown())
    {
        hideInputSetup();
        resized();
        refreshControls();
        repaint();
        return;
    }
    // suspend closes the device and connectInput opens it again, so the selector shows the current
    // input even though recording has stopped.
    suspend();
    connectInput();
    if (inputSetup == nullptr)
    {
        // Built on first use and then kept: one to two inputs, no outputs and no MIDI.
        inputSetup = std::make_unique<juce::AudioDeviceSelectorComponent>(*deviceManager, 1, 2, 0, 0, false, false,
                                                                          true, false);
        addChildComponent(*inputSetup);
    }
    inputSetup->setVisible(true);
    inputSetupButton.setButtonText("CLOSE INPUT SETUP");
    // Lays the page out again because the selector may only just have been created and has no
    // bounds yet.
    resized();
    refreshControls();
    repaint();
}

void Tembra3InstrumentRecorder::hideInputSetup()
{
    if (inputSetup != nullptr)
        inputSetup->setVisible(false);
    inputSetupButton.setButtonText("INPUT SETUP");
}

// Runs on the audio thread. It touches only atomics, the fifo and its preallocated store, without
// locks or allocation, and leaves the analysis to the timer.
void Tembra3InstrumentRecorder::audioDeviceIOCallbackWithContext(const float* const* inputChannelData,
                                                                 int numInputChannels, float* const*, int, int numSamples,
                                                                 const juce::AudioIODeviceCallbackContext&)
{
    // The acquire pairs with the store of true in start(), so the fifo's reset is visible here
    // before the first write.
    if (!running.load(std::memory_order_acquire) || numInputChannels <= 0 || inputChannelData == nullptr)
        return;
    const float* left = nullptr;
    const float* right = nullptr;
    // Picks the first two channels that are not null: with null, A, B the left side is A and the
    // right is B.
    for (int channel = 0; channel < numInputChannels && right == nullptr; ++channel)
    {
        if (inputChannelData[channel] == nullptr)
            continue;
        if (left == nullptr)
            left = inputChannelData[channel];
        else
            right = inputChannelData[channel];
    }
    if (left == nullptr)
        return;
    // A single input is copied to both sides, so later code can rely on stereo frames.
    if (right == nullptr)
        right = left;

    // Frames that do not fit are dropped, and the block counts as one overrun: with 200 places
    // free for 512 samples, 200 are written. The timer sees the count and abandons the take, which
    // would have a gap.
    const int fits = std::min(numSamples, fifo.getFreeSpace());
    if (fits < numSamples)
        overruns.fetch_add(1);
    // The free space can wrap round the end of the ring, so it comes as two spans; the second
    // continues at input sample size1.
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite(fits, start1, size1, start2, size2);
    auto& store = *fifoFramesStore;
    for (int i = 0; i < size1; ++i)
        store[static_cast<std::size_t>(start1 + i)] = { sanitised(left[i]), sanitised(right[i]) };
    for (int i = 0; i < size2; ++i)
        store[static_cast<std::size_t>(start2 + i)] = { sanitised(left[size1 + i]), sanitised(right[size1 + i]) };
    // Only now do the frames become visible to the reader.
    fifo.finishedWrite(size1 + size2);
}

void Tembra3InstrumentRecorder::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    deviceSampleRate.store(device != nullptr ? device->getCurrentSampleRate() : 0.0);
    // Counts every start as well as every stop, so a device that restarts at the same rate between
    // two timer ticks is still noticed.
    deviceChanges.fetch_add(1);
}

void Tembra3InstrumentRecorder::audioDeviceStopped()
{
    deviceSampleRate.store(0.0);
    deviceChanges.fetch_add(1);
}

// ---- Recording flow

void Tembra3InstrumentRecorder::start()
{
    // Serves START, RESUME and retake alike. It does nothing while recording or once all notes are
    // there.
    if (isRecording || allCaptured)
        return;
    if (!connectInput())
    {
        refreshControls();
        return;
    }
    hideInputSetup();

    // Without a draft, the settings are read and checked here. With one, this block is skipped and
    // the notes stay as first planned.
    if (recordingFolder == juce::File())
    {
        instrumentName = nameEditor.getText().trim();
        const auto legalName = tembra::ui::recorder::legalInstrumentName(instrumentName);
        if (legalName.isEmpty())
        {
            message = text("Enter an instrument name.", "Wpisz nazwę instrumentu.");
            refreshControls();
            return;
        }
        // First octave id 5 and 2 octaves give first = 48 and end = 72, so the last note is 71.
        const int first = 12 * (firstOctaveCombo.getSelectedId() - 1);
        const int octaves = octavesCombo.getSelectedId();
        const int end = first + 12 * octaves;
        // end is exclusive, so 128 is still allowed. C8 with 2 octaves ends at 108 + 24 = 132 and
        // is refused.
        if (octaves < 1 || first < 0 || end > 128)
        {
            message = text("Choose a range within MIDI notes 0–127.", "Wybierz zakres mieszczący się w nutach MIDI 0–127.");
            refreshControls();
            return;
        }
        // The folder comes after the other checks, so a bad name or range creates nothing on disk.
        // The note range is stored only once this has succeeded.
        if (!openDraftFolder(legalName))
        {
            message = text("Could not create the recordings folder.", "Nie udało się utworzyć folderu nagrań.");
            refreshControls();
            return;
        }
        firstNote = first;
        lastNote = end - 1;
        const int step = std::max(1, spacingCombo.getSelectedId());
        notes.clear();
        // Notes 48 to 71 in steps of 6 give 48, 54, 60 and 66; steps of 1 give all 24.
        for (int n = first; n <= lastNote; n += step)
            notes.push_back(n);
    }

    // These starting values are taken after connectInput, because opening the device raises
    // deviceChanges itself. The timer treats a later difference as an interruption.
    sampleRate = deviceSampleRate.load();
    deviceChangesAtStart = deviceChanges.load();
    overrunsAtStart = overruns.load();
    // Drops frames left from an earlier run, while running is still false and the callback does
    // not write.
    fifo.reset();

    // Takes are stored in note order, so their number is the index of the first note still to be
    // recorded.
    currentIndex = static_cast<int>(recordings.size());
    if (currentIndex < static_cast<int>(notes.size()))
    {
        isRecording = true;
        armNote(false);
        // Set last, so frames arrive only after the capture is armed for this note.
        running.store(true);
    }
    else
    {
        allCaptured = true;
    }
    refreshControls();
}

// Reads the threshold and loop settings afresh for each note, so changes made during a pause apply
// from the next note armed. receive passes true because the input has just gone quiet after the
// previous take.
void Tembra3InstrumentRecorder::armNote(bool startListening)
{
    const double db = thresholdSlider.getValue();
    // Decibels to linear amplitude: -42 dB gives about 0.0079.
    const float threshold = db <= -100.0 ? 0.0f : static_cast<float>(std::pow(10.0, 0.05 * db));
    const double planned = static_cast<double>(std::max<std::size_t>(1, notes.size()));
    // Shares a fixed number of frames among the planned notes, reckoned at 192000 per second
    // whatever the real rate. 24 notes would get about 16.9 seconds and are held to 8; 96 notes
    // get about 4.2.
    const double maxSeconds = std::min(8.0, 78000000.0 / (planned * 192000.0));
    capture.arm(sampleRate, note(), threshold, loopToggle.getToggleState(), maxSeconds, startListening);
}

int Tembra3InstrumentRecorder::note() const
{
    // Before a draft exists this is the first note of the chosen octave. Afterwards the index is
    // held to the last note, since it equals the number of notes once they are all recorded.
    if (notes.empty())
        return 12 * (std::max(firstOctaveCombo.getSelectedId(), 1) - 1);
    return notes[static_cast<std::size_t>(std::min(static_cast<int>(notes.size()) - 1, currentIndex))];
}

// Can be called at any time, also when idle. The callback is stopped before the device closes, and
// takes already written stay in the draft.
void Tembra3InstrumentRecorder::suspend()
{
    running.store(false);
    isRecording = false;
    // Covers a pause after the last take was stored but before the input went quiet: nothing is
    // left to record, so the instrument can be saved.
    if (!notes.empty() && recordings.size() >= notes.size())
        allCaptured = true;
    hideInputSetup();
    if (connected)
        deviceManager->closeAudioDevice();
    displayLevel = 0.0f;
    peak = 0.0f;
    refreshControls();
}

void Tembra3InstrumentRecorder::retake()
{
    // Refused while a note is sounding into a take; between takes the last stored one can be
    // replaced.
    if (recordings.empty() || (isRecording && capture.state == GuidedSampleCapture::State::Recording))
        return;
    suspend();
    recordings.pop_back();
    // Must follow suspend, which sets this again when all notes are recorded. start() would return
    // at once if it stayed true.
    allCaptured = false;
    currentIndex = static_cast<int>(recordings.size());
    start();
}

void Tembra3InstrumentRecorder::discard()
{
    suspend();
    // Runs while the folder and the recordings are still known; the lines below forget them and
    // unlock the settings.
    removeDraft();
    recordings.clear();
    notes.clear();
    recordingFolder = juce::File();
    sfzFile = juce::File();
    message.clear();
    currentIndex = 0;
    allCaptured = false;
    refreshControls();
}

void Tembra3InstrumentRecorder::receive(GuidedSampleCapture::Event event)
{
    if (event == GuidedSampleCapture::Event::TakeComplete)
    {
        // The take is moved out rather than copied, then capture gets a fresh empty one, as a
        // moved-from object has no defined contents.
        tembra::sampling::Take take = std::move(capture.take);
        capture.take = {};
        Recording recording;
        // Still the note just played, because currentIndex advances only on QuietAfterTake.
        recording.note = note();
        recording.file = recordingFolder.getChildFile(tembra::ui::recorder::takeFileName(recording.note));
        recording.loopStart = take.loopStart;
        recording.loopEnd = take.loopEnd;
        if (writeTake(take, recording))
        {
            recordings.push_back(recording);
            // Equal loop points mean that the take has no loop.
            lastTakeLooped = recording.loopStart < recording.loopEnd;
        }
        else
        {
            // The take is not added to recordings, so the count still points at this note and a
            // resume records it again.
            message = text("Could not write the WAV. Resume to retry this note.",
                           "Nie udało się zapisać WAV. Wznów, aby powtórzyć tę nutę.");
            suspend();
        }
    }
    else if (event == GuidedSampleCapture::Event::QuietAfterTake)
    {
        // Waiting for quiet before moving on keeps the tail of one note from triggering the next.
        currentIndex = static_cast<int>(recordings.size());
        if (currentIndex != static_cast<int>(notes.size()))
        {
            armNote(true);
        }
        else
        {
            allCaptured = true;
            suspend();
        }
    }
}

void Tembra3InstrumentRecorder::timerCallback()
{
    if (isRecording)
    {
        // Tested before any frame is read, so frames from either side of a gap are not joined in
        // one take.
        if (deviceChanges.load() != deviceChangesAtStart || overruns.load() != overrunsAtStart)
        {
            message = text("Input was interrupted. Resume to retry the current note.",
                           "Przerwano wejście. Wznów, aby powtórzyć bieżącą nutę.");
            suspend();
        }
        else
        {
            peak = 0.0f;
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            fifo.prepareToRead(fifo.getNumReady(), start1, size1, start2, size2);
            const auto& store = *fifoFramesStore;
            int consumed = 0;
            const int total = size1 + size2;
            // receive can call suspend, which clears isRecording; the rest of the batch is then
            // left unread.
            while (consumed < total && isRecording)
            {
                // Joins the two spans into one running position: with size1 = 24, position 30
                // reads start2 + 6.
                const int index = consumed < size1 ? start1 + consumed : start2 + (consumed - size1);
                const Frame frame = store[static_cast<std::size_t>(index)];
                ++consumed;
                peak = std::max({ peak, std::abs(frame.left), std::abs(frame.right) });
                // The state is compared around push to catch the one frame that starts a take and
                // note its time.
                const auto before = capture.state;
                const auto event = capture.push(frame);
                if (before != GuidedSampleCapture::State::Recording
                    && capture.state == GuidedSampleCapture::State::Recording)
                    onsetTime = now();
                receive(event);
            }
            // Frees only the frames actually handled.
            fifo.finishedRead(consumed);
        }
    }
    // The meter rises at once and falls by 16 percent per tick: from 1.0 to 0.84, then about 0.71.
    displayLevel = std::max(peak, 0.84f * displayLevel);
    refreshControls();
    repaint(stageArea);
}

void Tembra3InstrumentRecorder::visibilityChanged()
{
    // The timer runs only while the page is visible. Hiding it stops the timer and pauses the
    // recording, since nothing would empty the fifo.
    if (isVisible())
    {
        startTimerHz(timerHz);
    }
    else
    {
        stopTimer();
        suspend();
    }
}

// ---- Texts and controls

juce::String Tembra3InstrumentRecorder::guide() const
{
    // Middle C is named C4 here, so note 48 reads C3, as in the first octave list.
    const auto noteName = juce::MidiMessage::getMidiNoteName(note(), true, true, 4);
    const bool draft = recordingFolder != juce::File();
    // Tested before isRecording, which is also false once the last note is done.
    if (allCaptured)
        return text("All notes captured. Save your instrument.", "Wszystkie nuty nagrane. Zapisz instrument.");
    if (!isRecording)
        return draft ? text("Recording paused. Resume when ready.", "Nagrywanie wstrzymane. Wznów, gdy będziesz gotowy.")
                     : text("Connect an input and start recording", "Podłącz wejście i rozpocznij nagrywanie");
    switch (capture.state)
    {
        case GuidedSampleCapture::State::WaitingForQuiet:
            return text("Wait for the input to go quiet", "Poczekaj, aż wejście ucichnie");
        case GuidedSampleCapture::State::Listening:
            return text("Play ", "Zagraj ") + noteName;
        case GuidedSampleCapture::State::Recording:
            return text("Recording ", "Nagrywam ") + noteName;
        case GuidedSampleCapture::State::Finished:
            break;
    }
    // The take is finished, but the next note waits until the input is quiet, so the user is asked
    // to let go of the key.
    return lastTakeLooped ? text("Loop captured. Release the key.", "Pętla zapisana. Puść klawisz.")
                          : text("Recording complete. Release the key.", "Nagranie zakończone. Puść klawisz.");
}

// Derives the state of the controls from the recording state alone. It runs on every timer tick as
// well as after each action, so no handler has to switch buttons itself.
void Tembra3InstrumentRecorder::refreshControls()
{
    const bool draft = recordingFolder != juce::File();
    // These settings fix the name and the list of notes, so they are locked for as long as a draft
    // exists, even when paused.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &nameEditor, &firstOctaveCombo, &octavesCombo,
                                                                         &spacingCombo })
        c->setEnabled(!draft);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &thresholdSlider, &loopToggle,
                                                                         &inputSetupButton, &groupCombo,
                                                                         &addGroupButton })
        c->setEnabled(!isRecording);
    startButton.setEnabled(!isRecording && !allCaptured);
    startButton.setButtonText(draft ? "RESUME" : "START RECORDING");
    pauseButton.setEnabled(isRecording);
    // The same condition as the guard in retake().
    retakeButton.setEnabled(!recordings.empty()
                            && !(isRecording && capture.state == GuidedSampleCapture::State::Recording));
    discardButton.setEnabled(draft && !isRecording);
    saveButton.setEnabled(allCaptured);

    guideLabel.setText(guide(), juce::dontSendNotification);
    // A message hides the progress count, such as "3 / 24 recorded", until something clears it.
    juce::String status = message;
    if (status.isEmpty())
    {
        if (notes.empty())
            status = text("Audio from the selected input", "Dźwięk z wybranego wejścia");
        else
            status = juce::String(static_cast<int>(recordings.size())) + " / " + juce::String(static_cast<int>(notes.size()))
                     + text(" recorded", " nagranych");
    }
    statusLabel.setText(status, juce::dontSendNotification);
}

// ---- Layout and painting

void Tembra3InstrumentRecorder::resized()
{
    auto bounds = getLocalBounds().reduced(24, 17);

    auto top = bounds.removeFromTop(34);
    libraryButton.setBounds(top.removeFromLeft(104));
    inputSetupButton.setBounds(top.removeFromRight(172));
    bounds.removeFromTop(17);

    // The settings columns at their full widths, narrowed in proportion when
    // the page is narrower than the row (inside the browser's preview column).
    auto settings = bounds.removeFromTop(52);
    // The widths add up to 1226 and the seven gaps to 91, so 1317 pixels are needed. A row of 1000
    // is scaled by about 0.76. The lower limit keeps the scale above zero for the division further
    // down.
    static constexpr int widths[] = { 244, 166, 80, 125, 92, 174, 185, 160 };
    constexpr int gap = 13;
    int needed = gap * 7;
    for (const int w : widths)
        needed += w;
    const float scale = std::clamp(static_cast<float>(settings.getWidth()) / static_cast<float>(needed), 0.05f, 1.0f);
    const auto column = [&settings, scale](int width, juce::Label* caption, juce::Component& control) {
        auto slot = settings.removeFromLeft(juce::roundToInt(static_cast<float>(width) * scale));
        settings.removeFromLeft(juce::roundToInt(static_cast<float>(gap) * scale));
        auto captionArea = slot.removeFromTop(20);
        if (caption != nullptr)
            caption->setBounds(captionArea);
        control.setBounds(slot.removeFromTop(32));
    };
    column(widths[0], &nameCaption, nameEditor);
    column(widths[1], &groupCaption, groupCombo);
    column(widths[2], nullptr, addGroupButton);
    column(widths[3], &firstOctaveCaption, firstOctaveCombo);
    column(widths[4], &octavesCaption, octavesCombo);
    column(widths[5], &spacingCaption, spacingCombo);
    column(widths[6], &thresholdCaption, thresholdSlider);
    // The last column takes what the others left, at most 160. The remaining width is divided by
    // the scale because column multiplies by it again.
    column(std::min(widths[7], std::max(0, juce::roundToInt(static_cast<float>(settings.getWidth()) / scale))), nullptr,
           loopToggle);

    bounds.removeFromTop(18);
    auto guideArea = bounds.removeFromTop(44);
    guideLabel.setBounds(guideArea);

    // Cutting the button row off here moves the bottom of bounds up, and the stage and the input
    // setup below end above it.
    auto bottom = bounds.removeFromBottom(40);
    const auto place = [](juce::Component& button, juce::Rectangle<int> slot) {
        button.setBounds(slot.withSizeKeepingCentre(slot.getWidth() - 4, 36));
    };
    place(startButton, bottom.removeFromLeft(151));
    place(pauseButton, bottom.removeFromLeft(96));
    place(retakeButton, bottom.removeFromLeft(132));
    place(discardButton, bottom.removeFromLeft(134));
    place(saveButton, bottom.removeFromRight(162));
    statusLabel.setBounds(bottom.withTrimmedLeft(12).withTrimmedRight(24));

    const int stageTop = guideArea.getBottom() + 10;
    const int stageBottom = bounds.getBottom() - 10;
    const auto full = getLocalBounds().reduced(24, 17);
    stageArea = { full.getX() + 26, stageTop, full.getWidth() - 52, std::max(0, stageBottom - stageTop) };
    // The selector takes the place of the stage. It does not exist until INPUT SETUP is first
    // opened, hence the null test.
    if (inputSetup != nullptr)
        inputSetup->setBounds(full.getX() + 56, guideArea.getBottom() + 18, full.getWidth() - 112,
                              std::max(0, bounds.getBottom() - 18 - (guideArea.getBottom() + 18)));
}

void Tembra3InstrumentRecorder::paint(juce::Graphics& g)
{
    const auto& palette = libraryPalette(*this);
    g.fillAll(palette.background);
    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(16.0f, true));
    g.drawText(text("CREATE INSTRUMENT", "STWÓRZ INSTRUMENT"), juce::Rectangle<int>(146, 17, 360, 34),
               juce::Justification::centredLeft, true);
    // The stage is left out while the input setup covers the same area.
    if (!isInputSetupShown() && !stageArea.isEmpty())
        drawStage(g, stageArea.toFloat());
}
