// The extra envelopes panel: ENV 5 to ENV 8 as four cards in a two-by-two
// grid. Each card holds the envelope editor with its twelve dials, mode,
// retrigger and loop, and an AUDIO FOLLOW switch that turns the envelope into
// a follower of an audio source and swaps the card to the follower's input,
// dials and live level meter. A 20 Hz timer, running only while the panel
// and its parents are visible, copies one telemetry frame per tick and feeds
// the four cards.
// [message]
#pragma once

#include "engine/records/VisualTelemetry.h"
#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"
#include "ui/modulation/Tembra3EnvelopeEditor.h"

#include <array>
#include <memory>

class Tembra3AudioProcessor;

namespace tembra::ui
{
class VisibilityWatch;
}

class ExtraEnvelopePanel : public juce::Component, private juce::Timer
{
public:
    class Card : public juce::Component
    {
    public:
        // Dial indices: tembra::ui::EnvelopeDial.
        static constexpr int dialCount = tembra::ui::envelopeDialCount;

        Card(Tembra3AudioProcessor& processor, int envelopeIndex);
        ~Card() override;

        // Applies one telemetry frame and the current switch parameters.
        void update(const tembra::VisualTelemetry& telemetry);

        void paint(juce::Graphics& g) override;
        void resized() override;

        int getEnvelopeIndex() const noexcept { return envelopeIndex; }
        bool isAudioFollowShown() const noexcept { return audioFollowShown; }
        float getLiveLevel() const noexcept { return liveLevel; }
        Tembra3EnvelopeEditor& getEditor() noexcept { return editor; }
        Tembra3Dial& dial(int index) { return dials[static_cast<size_t>(index)]; }
        Tembra3Dial& followerDial(int index) { return followerDials[static_cast<size_t>(index)]; }
        juce::ComboBox& getModeBox() noexcept { return modeBox; }
        juce::ComboBox& getRetriggerBox() noexcept { return retriggerBox; }
        juce::ComboBox& getAudioInputBox() noexcept { return audioInputBox; }
        juce::TextButton& getLoopButton() noexcept { return loopButton; }
        juce::TextButton& getAudioFollowButton() noexcept { return audioFollowButton; }

    private:
        float raw(const juce::String& suffix) const;

        Tembra3AudioProcessor& processor;
        const int envelopeIndex;
        const juce::String prefix;
        Tembra3EnvelopeEditor editor;
        std::array<Tembra3Dial, dialCount> dials;
        juce::ComboBox modeBox, retriggerBox;
        juce::TextButton loopButton { "LOOP" };
        std::unique_ptr<tembra::ui::ParameterComboAttachment> modeAttachment, retriggerAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> loopAttachment;
        juce::TextButton audioFollowButton { "AUDIO FOLLOW" };
        juce::ComboBox audioInputBox;
        std::array<Tembra3Dial, 4> followerDials;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> audioFollowAttachment;
        std::unique_ptr<tembra::ui::ParameterComboAttachment> audioInputAttachment;
        bool audioFollowShown = false;
        float liveLevel = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Card)
    };

    explicit ExtraEnvelopePanel(Tembra3AudioProcessor& processor);
    ~ExtraEnvelopePanel() override;

    void resized() override;

    Card& card(int index) { return *cards[static_cast<size_t>(index)]; }
    // One timer tick, as the 20 Hz timer runs it.
    void tick() { timerCallback(); }
    int tickIntervalMs() const { return getTimerInterval(); }

private:
    void timerCallback() override;
    void parentHierarchyChanged() override { applyTimerRule(); }
    void applyTimerRule();

    Tembra3AudioProcessor& processor;
    std::array<std::unique_ptr<Card>, 4> cards;
    std::unique_ptr<tembra::ui::VisibilityWatch> visibilityWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ExtraEnvelopePanel)
};
