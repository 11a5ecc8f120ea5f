// The EXCITERS pop-over: both exciters of the voice side by side, each with
// its on/off box and nineteen knobs spread over four pages (SOURCE / LEVEL,
// PITCH / FM, TONE / FILTER, MOTION / OUTPUT). Every value lives in host
// parameters; the panel binds, pages and greys out what the exciter's mode
// does not use. Created per click and owned by its pop-over. Message thread.
#pragma once

#include "ui/foundation/PagedPopOver.h"
#include "ui/foundation/ParameterAttachments.h"

#include <array>
#include <memory>
#include <vector>

class Tembra3AudioProcessor;

class Tembra3ExcitationPanel : public juce::Component, private juce::Timer
{
public:
    explicit Tembra3ExcitationPanel(Tembra3AudioProcessor& processor);
    ~Tembra3ExcitationPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Shows the knobs of the selected page.
    void updatePage();
    // Mode-dependent enabling of both exciters.
    void refresh();

    // Text shown for a rounded value clamped into the list; typed text that is
    // one of the texts (any case) enters its index, anything else is read as a number.
    static void textChoices(juce::Slider& slider, juce::StringArray texts);

    // The exciter's controls, rows of tembra::excitationControls.
    enum Control
    {
        mode = 0,
        level,
        trim,
        coarse,
        fine,
        keyFollow,
        decay,
        fmIndex,
        modRatio,
        modDecay,
        pitchDrop,
        dropTime,
        noiseColour,
        tone,
        toneQ,
        toneMode,
        pan,
        route,
        levelRange
    };

    static constexpr int exciterCount = 2;
    static constexpr int pageCount = 4;
    static constexpr int slotsPerPage = 6;
    // Control index per page slot; slots 0..2 the upper row, 3..5 the lower, -1 empty.
    static const int fields[pageCount][slotsPerPage];
    // The page a control is shown on.
    static int pageOf(int control) noexcept;

private:
    void timerCallback() override;
    juce::Slider* knob(int exciter, int control) const;

    juce::TextButton closeButton;
    tembra::ui::inspector::Pages pages;
    std::array<juce::ComboBox, exciterCount> enabledBoxes;
    std::array<std::unique_ptr<tembra::ui::IdMappedComboAttachment>, exciterCount> enabledAttachments;
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<std::unique_ptr<tembra::ui::ParameterSliderAttachment>> sliderAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3ExcitationPanel)
};
