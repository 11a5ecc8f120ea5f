// The filter circuit page of one pair of character filters (1 + 2 or 3 + 4):
// per filter a column with the circuit menu, a live response picture, the
// RESPONSE / SLOPE / DRIVE STYLE choices, the common dials, the controls of
// the chosen circuit and a TRACKING / STEREO fold-out; below, the pair's
// branch pan and balance. Everything shown is recomputed from the host
// parameters by refresh() (FilterCircuitRefresh.cpp); parameter changes from
// any thread only schedule that refresh, which runs while the panel shows.
// The response picture is drawn by drawResponse (FilterResponseDrawing.cpp).
// Message thread, apart from parameterChanged.
#pragma once

#include "ui/filters/FilterPreviewReader.h"
#include "ui/filters/FilterResponseDrawing.h"
#include "ui/filters/Tembra3SceneCutoffButton.h"
#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"
#include "ui/foundation/Tembra3Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class Tembra3AudioProcessor;

class Tembra3FilterCircuitPanel : public juce::Component,
                                  public juce::AudioProcessorValueTreeState::Listener,
                                  public juce::AsyncUpdater
{
public:
    // The common dials, in the order commonId numbers them.
    enum class CommonDial
    {
        cutoff = 0,
        resonance,
        drive,
        keyTrack,
        mix,
        spread
    };
    static constexpr int commonDialCount = 6;

    // Base filter index 0 (filters 1 + 2) or 2 (filters 3 + 4).
    Tembra3FilterCircuitPanel(Tembra3AudioProcessor& processor, int baseFilterIndex);
    ~Tembra3FilterCircuitPanel() override;

    // Called after the user changed the circuit, a choice or a toggle.
    std::function<void()> onCircuitChanged;

    // Opens the page on one filter of the pair: focus ring, keyboard focus on its menu.
    void focusFilter(int slot);
    void focusContext(int slot);
    int focusedFilter() const;

    // Re-reads both filters and updates every control.
    void refresh();

    // "filter" + the filter number of the slot.
    juce::String prefix(int slot) const;
    // The parameter a common dial of kind 0..5 must be bound to now.
    juce::String commonId(int slot, int kind) const;
    // Whether the pair's branch pan and balance act with the current routing.
    bool sharedBranchesActive() const;
    // The preview state of filter 0..3 from the stored values.
    tembra::ui::FilterPreviewState readState(int filterIndex) const;

    // Enabled only while active and not locked by the scene; the feedback pass
    // restores the enablement from "tembraContextEnabled" when a lock ends.
    void setDialContext(Tembra3Dial& dial, bool active);
    void bindSlope(int slot, bool biquadCircuit);
    void bindResponse(int slot, const tembra::ui::FilterPreviewState& state);

    // The slot's response picture in its graph rectangle.
    void drawResponse(juce::Graphics& g, int member, const Tembra3Palette& palette, juce::Colour colour) const;
    // What that picture shows now: the effective state, the cutoffs of its channels.
    tembra::ui::ResponsePicturePlan responsePlan(int member) const;

    int getBaseFilterIndex() const noexcept { return base; }
    // How often refresh() has run (tests watch parameter storms and hidden panels).
    int getRefreshCount() const noexcept { return refreshCount; }
    const tembra::ui::FilterPreviewState& shownState(int slot) const { return columns[sanitisedSlot(slot)].state; }
    juce::Rectangle<int> getGraphBounds(int slot) const { return columns[sanitisedSlot(slot)].graphBounds; }

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

private:
    struct Column
    {
        juce::ComboBox model;
        juce::TextButton spectrumDesign { "VOWEL DESIGN" }, combDesign { "COMB DESIGN" };
        juce::ComboBox feedbackDrive, combRouting, phaseNetwork, resonanceCurve, coupledLoop;
        Tembra3Dial loopTone, phaseFeedback, phaseStages, outputLevel, levelContour;
        juce::ComboBox response, slope, biquadCircuit, ladderCircuit, tappedCascade, steepSplit;
        Tembra3Dial steepSpread;
        juce::ComboBox phaseBlend;
        Tembra3Dial phaseBlendBalance, reverbDamping;
        juce::ComboBox driveStyle;
        Tembra3Dial keyCenter;
        juce::ComboBox vowelA, vowelB, hpf, revision;
        std::array<Tembra3Dial, commonDialCount> common;
        std::array<Tembra3Dial, 2> detail;
        Tembra3Dial vowelMorph, formantShift;
        juce::TextButton stereo, advanced { "TRACKING / STEREO" };
        Tembra3SceneCutoffButton sceneCutoff;

        tembra::ui::FilterPreviewState state {};
        juce::Rectangle<int> graphBounds;
        juce::String responseId, slopeId, outputId;
        std::array<juce::String, 2> detailIds;
        std::unique_ptr<tembra::ui::IdMappedComboAttachment> slopeAttachment, responseAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> stereoAttachment;
    };

    struct ChoiceRow;
    struct DialRow;
    static const std::vector<ChoiceRow> circuitChoices;
    static const std::vector<DialRow> circuitDials;

    static std::size_t sanitisedSlot(int slot) noexcept { return slot > 0 ? 1u : 0u; }
    Column& column(int slot) { return columns[sanitisedSlot(slot)]; }
    Tembra3Dial& commonDial(int slot, CommonDial kind) { return column(slot).common[static_cast<std::size_t>(kind)]; }

    void buildColumn(int slot);
    void configureChoice(juce::ComboBox& box, const juce::String& componentId, const juce::StringArray& items,
                         const juce::String& parameterId);
    void configureDial(Tembra3Dial& dial, const juce::String& componentId, const juce::String& parameterId,
                       const char* caption, const char* unit, int slot, int knobSize, bool sideBySide);
    bool allowResponseWrite(int slot, int index);
    void changed();
    void openDesign(int slot, bool comb);
    void refreshSlot(int slot);
    void refreshPair();
    void layoutColumn(int slot);
    void paintColumn(juce::Graphics& g, int slot, const Tembra3Palette& palette);
    Tembra3Palette currentPalette() const;

    // Stored value of a parameter, 0 when it does not exist; `on` at 0.5 or more.
    float raw(const juce::String& id) const;
    bool on(const juce::String& id) const { return raw(id) >= 0.5f; }
    bool exists(const juce::String& id) const;

    Tembra3AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    const int base;
    std::array<Column, 2> columns;
    Tembra3Dial pan, balance;
    std::vector<std::unique_ptr<tembra::ui::IdMappedComboAttachment>> choiceAttachments;
    juce::StringArray listenedIds;
    int refreshCount = 0;

    friend struct FilterCircuitRefresh;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3FilterCircuitPanel)
};
