// The sample transport pop-over of one oscillator: playback law (source,
// time or spectral playback), loop mode and points, start, key window
// (TRANSPORT), spectral resynthesis (SPECTRUM), the grain clock of granular
// sources (GRAINS) and the Zaded grain engine's levels and grain controls.
// TUNING and MASK open the ratio tuning and spectral mask inspectors. What
// the oscillator's bank offers (a sample, spectral analysis, a grain source)
// is read once, at construction. Hand edits switch the playback law the
// edit needs. Owned by its pop-over. Message thread.
#pragma once

#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"

#include <array>
#include <memory>

class Tembra3AudioProcessor;

// Marks a Vector Table oscillator that plays a sample as using the vector
// sample transport (its bit in "vectorSampleTransportMaskV198"), as one
// change gesture; nothing on another engine choice or without a sample.
void useVectorSampleTransport(Tembra3AudioProcessor& processor, int oscillatorIndex);

class Tembra3SampleTransportPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 720, panelHeight = 455;

    enum class Page
    {
        transport = 0,
        spectrum = 1,
        grains = 2,
        zaded = 3
    };

    Tembra3SampleTransportPanel(Tembra3AudioProcessor& processor, int oscillatorIndex);
    ~Tembra3SampleTransportPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    Page shownPage() const noexcept { return static_cast<Page>(page); }

private:
    void showPage(Page shown);
    void setUpCallbacks(Tembra3AudioProcessor& processor);

    juce::TextButton tuningButton, zadedButton;
    std::array<Tembra3Dial, 9> zadedDials;
    juce::TextButton grainsButton, maskButton;
    juce::ComboBox grainClockBox, densityUnitsBox;
    std::array<Tembra3Dial, 3> grainDials;
    juce::TextButton keyTrackButton;
    std::unique_ptr<juce::ParameterAttachment> keyTrackAttachment;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> grainClockAttachment, densityUnitsAttachment;
    int oscillatorIndex;
    int page = 0;
    juce::ComboBox playbackBox, loopBox, freezeBox;
    juce::TextButton closeButton, transportButton, spectrumButton;
    std::array<Tembra3Dial, 7> transportDials;
    std::array<Tembra3Dial, 4> spectrumDials;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> playbackAttachment, loopAttachment, freezeAttachment;
    juce::ComboBox levelLawBox, normaliseBox;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> normaliseAttachment, levelLawAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3SampleTransportPanel)
};
