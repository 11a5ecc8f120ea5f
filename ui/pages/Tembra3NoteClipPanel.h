// The "NOTE CLIP" pop-over of the ARP / SEQ page: the polyphonic note clip
// stored in the sound, drawn as a small piano roll from a copy taken when the
// panel opens (it edits no notes and does not follow later changes), with
// the clip's playback switch and MIDI input mode. Owned by its pop-over.
// Message thread.
#pragma once

#include "ui/foundation/ParameterAttachments.h"

#include <memory>

class Tembra3AudioProcessor;

class Tembra3NoteClipPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 760, panelHeight = 370;

    // What the roll shows of a clip: its length (at least 1/64 beat), the
    // pitch rows from top down to bottom, their height, the notes and loop.
    struct Roll
    {
        double lengthBeats = 4.0;
        int top = 72, bottom = 48;
        float rowHeight = 0.0f;
        int noteCount = 0;
        bool loop = true;
    };
    static Roll rollOf(const juce::ValueTree& clip);
    // "N NOTES  /  L BEATS  /  LOOP" (or "ONE SHOT").
    static juce::String summaryOf(const Roll& roll);

    explicit Tembra3NoteClipPanel(Tembra3AudioProcessor& processor);
    ~Tembra3NoteClipPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    const Roll& roll() const noexcept { return shown; }
    juce::String footerText() const;

private:
    juce::ValueTree clip;
    Roll shown;
    juce::ComboBox playback, input;
    juce::TextButton closeButton;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> playbackAttachment, inputAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3NoteClipPanel)
};
