// FILTER ROUTING: the dialog that gathers how the voice's sources reach
// filters 1 to 4: the topology, split override and serial inputs of both
// filter pairs, each source's filter input, whether filters 3 + 4 take source
// routes or the main sum after filters 1 + 2, the source graph's series /
// parallel blend and how new notes start. FX BUSES opens the bus routing
// pop-over. Every control is bound to a host parameter; the panel holds no
// sound state. The editor builds it hidden and owns it; CLOSE and Escape
// hide it. [message]
#pragma once

#include "ui/foundation/ParameterAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class Tembra3AudioProcessor;

class Tembra3FilterRoutingPanel : public juce::Component
{
public:
    explicit Tembra3FilterRoutingPanel(Tembra3AudioProcessor& processor);
    ~Tembra3FilterRoutingPanel() override;

    // Greys the filter 3 / 4 items of the six source boxes while filters 3 + 4
    // take the main sum, selects each source's current input and refreshes the
    // filters 3 + 4 topology boxes. Runs on every show and from the editor's
    // slow pass while the panel shows.
    void refreshInputs();

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    // Source ID prefixes of the six source-input rows, in row order.
    static const std::array<const char*, 6> sources_;

private:
    void openFxBuses();

    Tembra3AudioProcessor& processor;
    // FILTER TOPOLOGY, SPLIT OVERRIDE, SERIAL INPUTS of filters 3 + 4.
    std::array<juce::ComboBox, 3> filter34Boxes;
    std::array<juce::Label, 3> filter34Captions;
    // Filters 1 + 2 topology (0..2), then the six source inputs (3..8).
    std::array<juce::ComboBox, 9> gridBoxes;
    std::array<juce::Label, 9> gridCaptions;
    juce::Label input34Caption;
    juce::ComboBox input34Box;
    std::vector<std::unique_ptr<tembra::ui::ParameterComboAttachment>> attachments;
    juce::TextButton closeButton { "CLOSE" }, fxBusesButton { "FX BUSES" };
    juce::Label seriesCaption;
    juce::Slider seriesSlider;
    std::unique_ptr<tembra::ui::ParameterSliderAttachment> seriesAttachment;
    juce::Label noteStartCaption;
    juce::ComboBox noteStartBox;
    std::unique_ptr<tembra::ui::ParameterComboAttachment> noteStartAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3FilterRoutingPanel)
};
