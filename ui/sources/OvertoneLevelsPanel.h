// The overtone spectrum pop-over of one oscillator: 64 vertical level faders
// on four pages of 16, harmonics 1 to 32 and then 32 anchors spread
// exponentially from harmonic 34 to 256 (the engine interpolates the
// harmonics between anchors). 100 % keeps a harmonic as the formula makes
// it. Each fader edits the oscillator's own level or its overtone copy,
// whichever the processor says is in use; the first edit while the level
// set is off switches it on with every other level at 100 %, in the same
// undo step. A drag is one change gesture and one undo step; a typed value
// or a double-click is a complete gesture of its own. Works only on the
// Overtone engine and closes its pop-over otherwise. Opened by the source
// panel and the source design inspector, owned by its pop-over. Message
// thread.
#pragma once

#include "ui/foundation/PagedPopOver.h"
#include "ui/foundation/ParameterSlider.h"

#include <array>
#include <memory>

class Tembra3AudioProcessor;

class Tembra3OvertoneSpectrumPanel : public juce::Component, public juce::Timer
{
public:
    static constexpr int panelWidth = 960, panelHeight = 510;
    static constexpr int partialCount = 64, pageSize = 16;

    // One fader's listener: writes its level with change gestures and
    // follows the level parameter in use.
    class LevelControl : private juce::Slider::Listener
    {
    public:
        LevelControl(Tembra3OvertoneSpectrumPanel& panel, tembra::ui::ParameterSlider& fader, int partial);
        ~LevelControl() override;

        // Rebinds to the own or copy level and shows it (100 % while the
        // level set is off); nothing while an edit is in progress.
        void refresh(bool useCopy, bool levelsOn);
        bool isEditing() const noexcept { return gestureParameter != nullptr || dragging; }

    private:
        void sliderValueChanged(juce::Slider*) override;
        void sliderDragStarted(juce::Slider*) override;
        void sliderDragEnded(juce::Slider*) override;
        void endGesture();

        Tembra3OvertoneSpectrumPanel& panel;
        tembra::ui::ParameterSlider& slider;
        std::array<juce::RangedAudioParameter*, 2> parameters {};
        juce::RangedAudioParameter* gestureParameter = nullptr;
        bool dragging = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LevelControl)
    };

    Tembra3OvertoneSpectrumPanel(Tembra3AudioProcessor& processor, int oscillator);
    ~Tembra3OvertoneSpectrumPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void updatePage();

    // The harmonic partial p (0..63) sets: p + 1 up to 32, then anchors
    // round(32 * 2^(3 (p - 31) / 32)), 34 to 256.
    static int harmonicNumber(int partial) noexcept;

private:
    bool levelsOn(bool useCopy) const;

    Tembra3AudioProcessor& processor;
    const int oscillatorIndex;
    juce::TextButton closeButton;
    tembra::ui::inspector::Pages pages;
    std::array<tembra::ui::ParameterSlider, partialCount> levelSliders;
    std::array<std::unique_ptr<LevelControl>, partialCount> levelControls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3OvertoneSpectrumPanel)
};
