// The "SEQUENCER MELODIES" pop-over of the ARP / SEQ page: loads one of six
// factory step melodies or a user melody file, saves the current step
// pattern or note clip as a user melody file, and imports Standard MIDI
// Files on chosen channels as a step melody or as a polyphonic note clip.
// It changes the sound only through the processor (step parameters as host
// gestures in one undo step, applySequencerPattern, loadMelodyClip); every
// failure is a status text and leaves the sound as it was. Owned by its
// pop-over. Message thread.
#pragma once

#include "content/melodies/MidiMelodyImport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>

class Tembra3AudioProcessor;

class Tembra3MelodyPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 640, panelHeight = 400;
    static constexpr int firstUserItem = 100;

    struct FactoryMelody
    {
        int id;
        const char* name;
        std::array<int, 8> steps; // semitones from the held note, 99 = rest
    };
    static const std::array<FactoryMelody, 6> factory;

    explicit Tembra3MelodyPanel(Tembra3AudioProcessor& processor);
    ~Tembra3MelodyPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The user melody folder ("Melodies" in the user data folder).
    static juce::File directory();
    void refreshLibrary();
    // LOAD MELODY: the selected factory melody or user file.
    void loadChoice();
    // One undo step "Load step melody": LENGTH, SEQ RATE 1/16 and all 32 steps
    // (steps without a pitch become silent rests), then startSteps.
    void applySteps(const tembra::melody::StepMelody& steps);
    // Clip playback off, sequencer on.
    void startSteps();
    // SAVE CURRENT MELODY: the note clip while it plays, else the step pattern.
    void saveCurrent();

    // OPEN MIDI...: an asynchronous chooser; the chosen file goes to readMidi.
    void chooseMidi();
    // Reads and checks a MIDI file; on success it replaces the loaded one and
    // sets the channel toggles. A refused file keeps the previous state.
    void readMidi(const juce::File& file);
    // IMPORT AS STEPS (true) or IMPORT AS POLYPHONIC CLIP (false).
    void importSelected(bool asSteps);

    juce::String getStatusText() const { return status.getText(); }
    const juce::String& getMidiFileName() const noexcept { return midiFileName; }
    const juce::Array<juce::File>& getUserFiles() const noexcept { return userFiles; }

private:
    void setStatus(const juce::String& english);

    Tembra3AudioProcessor& processor;
    juce::ComboBox library;
    juce::TextButton loadButton, saveButton, openMidiButton, stepsButton, clipButton, closeButton;
    juce::TextEditor nameEditor;
    std::array<juce::TextButton, 16> channels;
    juce::Label status;
    std::unique_ptr<juce::FileChooser> chooser;
    std::optional<tembra::melody::MidiMelody> midi;
    juce::Array<juce::File> userFiles;
    juce::String midiFileName;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Tembra3MelodyPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3MelodyPanel)
};
