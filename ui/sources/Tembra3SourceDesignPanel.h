// The source design pop-over of one oscillator: the design controls of its
// synthesis core. Two families, fixed at construction: the partial family
// (Overtone engine: six spectral dials with the harmonic mask, or the 38
// partial designer controls, plus the design selectors) and the table family
// (wavetable engine: six table dials, the Vector Table's phase tap and two
// warp stages, or the 40 wave circuit controls). Inside a family the layout
// follows the oscillator's engine choice, re-read ten times a second, and is
// rebound only when the layout, the compact flag or the overtone copy flag
// changes. Controls that have no audible effect are greyed and say why in
// their tooltip; the heading says why the oscillator is silent. The panel
// closes its pop-over once the engine leaves the family. Opened by the source
// panel's DESIGN button, owned by its pop-over. Message thread.
#pragma once

#include "ui/foundation/PagedPopOver.h"
#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"

#include <array>
#include <memory>
#include <vector>

class Tembra3AudioProcessor;

class Tembra3SourceDesignPanel : public juce::Component, public juce::Timer
{
public:
    static constexpr int panelWidth = 960;
    static constexpr int partialControlCount = 38, waveControlCount = 40;

    // A titled group of at most six controls on one page.
    struct Group
    {
        const char* title;
        int count;
        std::array<int, 6> controls;
    };
    // Native Overtone pages: indices into the six spectral dials (0..5) and
    // the four output dials (6..9).
    static const std::array<Group, 4> nativeGroups;
    // Full and Zaded pages: page p shows groups 2p and 2p + 1.
    static const std::array<Group, 8> partialGroups;
    static const std::array<Group, 8> waveGroups;

    enum class Layout
    {
        unbound = -1,
        nativeOrFull = 0,
        vectorTable = 1,
        zaded = 2,
    };

    Tembra3SourceDesignPanel(Tembra3AudioProcessor& processor, int oscillator, bool partialDesign);
    ~Tembra3SourceDesignPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Shows the controls of the selected page.
    void updatePage();
    // Greys the full and Zaded layouts' controls that have no audible effect
    // now and puts the reason in their tooltips.
    void updateDesignAvailability();
    // The change action of the synthesis engine, design bank and custom
    // model selectors: one undo step "Select Overtone design".
    void applySelection(juce::ComboBox& box);

    // Unit text of design control index (0-based) of a family.
    static juce::String controlUnit(bool partialDesign, int index);
    // Why the oscillator is silent, or empty.
    static juce::String statusText(Tembra3AudioProcessor& processor, int oscillator, bool partialDesign);

    const juce::String& getStatusHint() const noexcept { return statusHint; }
    // The heading's two lines.
    juce::String headingTitle() const;
    juce::String headingSubtitle() const;
    Layout getLayout() const noexcept { return layoutKind; }
    bool isCompactLayout() const noexcept { return compactLayout; }
    bool isBoundToOvertoneCopy() const noexcept { return overtoneCopy; }
    bool isPartialDesign() const noexcept { return partialDesign; }

private:
    // One two-way (or chord voicing) option combo of the Zaded and Vector
    // Table layouts.
    struct Option
    {
        juce::ComboBox box;
        std::unique_ptr<tembra::ui::IdMappedComboAttachment> attachment;
    };
    static constexpr int optionCount = 14;

    void buildSelectors();
    void buildOptions();
    void buildWarpStages();
    void rebind(int engineChoice);
    void bindNativeDials(int engineChoice);
    void applyVisibility(int engineChoice);
    void syncSelectors(int engineChoice, Layout kind, bool copy);
    juce::String overtoneCaption(bool copy) const;
    bool isOptionOfFamily(int option) const;
    juce::Rectangle<int> optionBounds(int column) const;
    void paintCaption(juce::Graphics& g, const juce::Component& box, const juce::String& caption) const;
    void paintGroup(juce::Graphics& g, const Group& group, int y, bool compactGroup) const;

    juce::TextButton tuningButton;
    Layout layoutKind = Layout::unbound;
    juce::String statusHint;
    std::array<juce::ComboBox, 2> warpTypeBoxes;
    std::array<juce::ComboBox, 2> warpInputBoxes;
    std::array<Tembra3Dial, 2> warpAmountDials;
    std::vector<std::unique_ptr<tembra::ui::IdMappedComboAttachment>> warpAttachments;
    Tembra3AudioProcessor& processor;
    std::array<Tembra3Dial, 6> basicDials;
    std::array<Tembra3Dial, 4> outputDials;
    juce::ComboBox harmonicMaskBox;
    juce::ComboBox coreBox, designBankBox, customModelBox;
    juce::TextButton harmonicLevelsButton;
    bool compactLayout = false;
    bool overtoneCopy = false;
    const bool partialDesign;
    const int oscillator;
    const int accentRole;
    juce::TextButton closeButton;
    tembra::ui::inspector::Pages pages;
    std::array<Option, optionCount> options;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> harmonicMaskAttachment;
    std::vector<std::unique_ptr<Tembra3Dial>> controlDials;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3SourceDesignPanel)
};
