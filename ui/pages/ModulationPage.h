// MODULATION page controls and their layout: the LFO view (four sections,
// LFO 1 to 4 or 5 to 8 in the same rectangles), the ENV view (four
// envelopes) and the MOD MATRIX view (eight of the 64 routes, with a second
// line of detail controls while DETAILS is on). All three views are laid out
// on every run, whichever one shows.
#pragma once

#include "ui/pages/PageKit.h"

#include <array>
#include <memory>

namespace tembra::ui::pages
{
struct ModulationPage
{
    enum class View
    {
        lfo = 0,
        envelopes = 1,
        matrix = 2
    };

    // Constant section grids of the LFO and ENV views.
    static const std::array<Rect, 4> lfoSections;
    static const std::array<Rect, 4> envelopeSections;

    // View state: the view (anything but 0 and 1 counts as the matrix), the LFO
    // bank (0 = LFO 1 to 4), the matrix bank and the matrix view's route list.
    int view = 0;
    int lfoBank = 0;
    int envPage = 0; // 1 shows the extra-envelope panel (ENV 5 to 8)
    int matrixBank = 0;
    std::vector<int> routeList;

    juce::Component lfoView, envelopeView, matrixView;
    std::array<juce::TextButton, 3> viewButtons;
    juce::TextButton openMseg;
    juce::TextButton lfoPrevious { "<" }, lfoNext { ">" }, envelopePrevious { "<" }, envelopeNext { ">" };
    juce::Label lfoPageLabel, envelopePageLabel;
    std::unique_ptr<juce::Component> extraEnvelopePanel; // when it exists

    struct Lfo
    {
        std::array<ChoiceCell, 6> choices; // WAVE, MODE, TRIGGER, DIV, SCOPE, POLARITY
        juce::ComboBox cycleMode;
        juce::TextButton shape { "SHAPE" };
        std::array<KnobCell, 7> knobs;
    };
    std::array<Lfo, 8> lfos;

    struct Envelope
    {
        std::array<KnobCell, 12> knobs;
        juce::Label retriggerCaption, triggerCaption, gateCaption;
        juce::ComboBox retrigger, trigger, mode;
        juce::Slider gateWidth;
        juce::TextButton loop { "LOOP" };
        std::unique_ptr<juce::Component> activity; // when it exists
    };
    std::array<Envelope, 4> envelopes;

    struct MatrixRow
    {
        juce::Label number, status;
        juce::ToggleButton enabled;
        juce::ComboBox source, destination, polarity, via, curveMode;
        ParameterSlider depth, curveAmount, smoothing; // "amount", "curve", "smoothing"
        juce::TextButton menu { "..." };
    };
    juce::Label matrixStatus, midiCcCaption, routeBankCaption, matrixEmpty;
    juce::ComboBox matrixViewChoice, sourceFilter, midiCc, bankChoice;
    juce::TextButton details { "DETAILS" }, matrixPrevious { "<" }, matrixNext { ">" };
    enum Heading
    {
        on,
        source,
        status,
        via,
        destination,
        depth,
        curve,
        smooth,
        menu,
        headingCount
    };
    std::array<juce::Label, headingCount> headings;
    std::array<MatrixRow, 8> rows;

    bool detailsShown() const { return details.getToggleState(); }
    bool rowValid(int row) const;

    void attach(Tembra3AudioProcessorEditor& editor, juce::Component& page);
    // Shows the container of the current view and the current LFO bank's controls.
    void showCurrentView();
    void layout(Tembra3PageBackground& background);
};
} // namespace tembra::ui::pages
