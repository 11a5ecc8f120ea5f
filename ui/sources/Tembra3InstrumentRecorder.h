// Tembra3InstrumentRecorder: the CREATE INSTRUMENT page of the SOURCES
// browser. The user names an instrument, picks a note range and spacing and
// plays each planned note on a real instrument into an audio input of the
// page's own device manager (never the host's audio). One take per note is
// captured by tembra::sampling::GuidedSampleCapture, written as a WAV the
// moment it completes, and SAVE INSTRUMENT writes an SFZ over the takes and
// links it into the user library.
//
// Threads: the input device's thread runs only the three AudioIODeviceCallback
// functions, which touch the preallocated FIFO (single producer) and the four
// atomics; they neither allocate nor lock. Everything else, the capture and
// all file work included, runs on the message thread, the FIFO's single
// consumer. An interrupted input (device change, FIFO overrun) is noticed by
// comparing counters, never by blocking.
//
// Files: InstrumentRecorderFiles.cpp (writeTake, save, removeDraft and the
// folder naming), InstrumentRecorderStage.cpp (the stage drawing).
#pragma once

#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "engine/sampling/GuidedSampleCapture.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Tembra3InstrumentRecorder : public juce::Component, public juce::Timer, public juce::AudioIODeviceCallback
{
public:
    struct Recording
    {
        juce::File file;
        int note = 0;
        int loopStart = 0;
        int loopEnd = 0;
    };

    static constexpr int fifoFrames = 65536;

    // The device types every recorder created afterwards offers, in place of
    // the platform's (tests install a tone player; nothing else sets it).
    using DeviceTypeFactory = std::function<void(juce::OwnedArray<juce::AudioIODeviceType>&)>;
    static void setDeviceTypeFactory(DeviceTypeFactory factory);

    explicit Tembra3InstrumentRecorder(Tembra3WavetableLibrary& library);
    ~Tembra3InstrumentRecorder() override;

    // Fills the group combo; `preferred` when not empty, else the current text.
    void refreshGroups(const juce::String& preferred);
    juce::String getGroup() const { return groupCombo.getText(); }

    std::function<void()> onShowLibrary;
    std::function<void(const Tembra3WavetableLibrary::ImportResult&)> onInstrumentSaved;

    // The buttons' actions.
    void start();
    void suspend();
    void retake();
    void discard();
    void showInputSetup();
    void save();
    void addGroup();

    // Opens the input when needed; true when a usable input is running.
    bool connectInput();
    void armNote(bool startListening);
    int note() const;
    void receive(tembra::sampling::GuidedSampleCapture::Event event);
    juce::String guide() const;
    void refreshControls();

    // Files of the draft.
    bool writeTake(const tembra::sampling::Take& take, Recording& recording);
    void removeDraft();

    // What the page shows and holds (for the browser and tests).
    const juce::String& getMessage() const noexcept { return message; }
    const std::vector<int>& getNotes() const noexcept { return notes; }
    const std::vector<Recording>& getRecordings() const noexcept { return recordings; }
    const juce::File& getRecordingFolder() const noexcept { return recordingFolder; }
    const juce::File& getSfzFile() const noexcept { return sfzFile; }
    int getFirstNote() const noexcept { return firstNote; }
    int getLastNote() const noexcept { return lastNote; }
    bool isRecordingNotes() const noexcept { return isRecording; }
    bool isAllCaptured() const noexcept { return allCaptured; }
    float getDisplayLevel() const noexcept { return displayLevel; }
    const tembra::sampling::GuidedSampleCapture& getCapture() const noexcept { return capture; }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return *deviceManager; }
    bool isInputSetupShown() const noexcept { return inputSetup != nullptr && inputSetup->isVisible(); }
    juce::Rectangle<int> getStageArea() const noexcept { return stageArea; }
    // The SFZ text of the current recordings.
    juce::String sfzText() const;

    // Component / Timer
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // [audio] AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // Controls
    juce::TextButton libraryButton { "LIBRARY" };
    juce::TextButton inputSetupButton { "INPUT SETUP" };
    juce::Label nameCaption, groupCaption, firstOctaveCaption, octavesCaption, spacingCaption, thresholdCaption;
    juce::TextEditor nameEditor;
    juce::ComboBox groupCombo;
    juce::TextButton addGroupButton { "+ GROUP" };
    juce::ComboBox firstOctaveCombo, octavesCombo, spacingCombo;
    juce::Slider thresholdSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::ToggleButton loopToggle { "Find stable loops" };
    juce::Label guideLabel, statusLabel;
    juce::TextButton startButton { "START RECORDING" };
    juce::TextButton pauseButton { "PAUSE" };
    juce::TextButton retakeButton { "RETAKE LAST" };
    juce::TextButton discardButton { "DISCARD DRAFT" };
    juce::TextButton saveButton { "SAVE INSTRUMENT" };

    // The clock of the stage's motion, in milliseconds (tests pin it).
    std::function<double()> clock;

private:
    class DeviceManager;

    bool openDraftFolder(const juce::String& legalName);
    void hideInputSetup();
    void drawStage(juce::Graphics& g, juce::Rectangle<float> panel) const;
    double now() const;

    Tembra3WavetableLibrary& library;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> inputSetup;
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    bool connected = false;

    juce::AbstractFifo fifo { fifoFrames };
    std::unique_ptr<std::array<tembra::sampling::Frame, fifoFrames>> fifoFramesStore;

    std::atomic<bool> running { false };
    std::atomic<double> deviceSampleRate { 0.0 };
    std::atomic<int> deviceChanges { 0 };
    std::atomic<int> overruns { 0 };

    double sampleRate = 0.0;
    int deviceChangesAtStart = 0;
    int overrunsAtStart = 0;

    double onsetTime = 0.0;
    float peak = 0.0f;
    float displayLevel = 0.0f;
    tembra::sampling::GuidedSampleCapture capture;

    juce::File recordingFolder, sfzFile;
    juce::String instrumentName;
    juce::String message;
    std::vector<int> notes;
    std::vector<Recording> recordings;
    int currentIndex = 0;
    int firstNote = 48;
    int lastNote = 71;

    bool isRecording = false;
    bool allCaptured = false;
    bool lastTakeLooped = false;
    juce::Rectangle<int> stageArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3InstrumentRecorder)
};

namespace tembra::ui::recorder
{
// The English text, or the Polish one while the interface language is "pl".
juce::String text(const char* english, const char* polish);
// The instrument name made file-system-legal, trailing dots and spaces removed.
juce::String legalInstrumentName(const juce::String& typed);
// "Note-048.wav".
juce::String takeFileName(int note);
// The SFZ text over recordings in ascending note order: zones split halfway
// between neighbours, the first from firstNote, the last up to lastNote.
juce::String sfzText(const std::vector<Tembra3InstrumentRecorder::Recording>& recordings, int firstNote, int lastNote);
} // namespace tembra::ui::recorder
