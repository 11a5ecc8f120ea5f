// Tembra3SourceArchitecturePanel: the SOURCE panel of one oscillator. The
// user switches the source on or off, chooses its engine, Zaded type or
// design core, edits six source dials whose meaning follows the engine and
// six basic dials (tuning, phase, level, pan, warp), and opens the engine's
// inspectors. The panel keeps no sound state: engine questions and changes
// go to the processor, every control is bound to a host parameter.
//
// One class, three forms:
//   full     one panel editing the oscillator chosen in its OSC A..D menu;
//   compact  one narrow cell fixed to one oscillator;
//   rack     four compact cells (A..D), one of them focused; the rack shows
//            no controls of its own.
//
// Parameter changes may arrive on any thread (automation on the audio
// thread): parameterChanged only triggers the asynchronous update, which
// refreshes on the message thread while the panel shows. Everything else is
// [message].
//
// SourceDialRoles.cpp holds refresh and the dial bindings,
// SourceControlAvailability.cpp the enable and status rules,
// SourcePanelLayout.cpp the three layouts and SourcePanelPainting.cpp the
// painting, the reference preview and the visual tick.
#pragma once

#include "engine/oscillators/InstrumentPlaybackPosition.h"
#include "ui/foundation/ParameterAttachments.h"
#include "ui/foundation/Tembra3Dial.h"
#include "ui/sources/InstrumentWaveform.h"

#include <array>
#include <functional>
#include <memory>

class Tembra3AudioProcessor;
class Tembra3SourcePreview;
struct Tembra3Palette;

class Tembra3SourceArchitecturePanel : public juce::Component,
                                       public juce::AudioProcessorValueTreeState::Listener,
                                       public juce::AsyncUpdater
{
public:
    explicit Tembra3SourceArchitecturePanel(Tembra3AudioProcessor& processor);
    ~Tembra3SourceArchitecturePanel() override;
    // A panel in rack mode from the start: no parameter listener is added only to be removed again.
    static std::unique_ptr<Tembra3SourceArchitecturePanel> createRack(Tembra3AudioProcessor& processor);

    // Asks the host to focus oscillator 0..3.
    std::function<void(int)> onOscillatorFocused;
    // Asks the host to show the table-cloud (DORAZI) layer.
    std::function<void()> onOpenDorazi;
    // Asks the host for the source browser of an oscillator; true asks for the instrument list.
    std::function<void(int, bool)> onBrowseSource;

    // Full form -> rack of four cells; a second call does nothing.
    void enableRackMode();
    // Full form -> compact cell fixed to an oscillator (clamped to 0..3).
    void configureCompactSource(int oscillator);
    // The host shows an oscillator; never answers through onOscillatorFocused.
    void focusOscillator(int oscillator);
    // Focuses a cell of the rack; with notify, a changed focus is reported.
    void selectRackSource(int oscillator, bool notify);

    // Re-reads the processor and rebinds what changed (SourceDialRoles.cpp).
    void refresh();
    // Enable states, tooltips and status line (SourceControlAvailability.cpp).
    void updateAvailability();
    // A parameter's value as the editor shows it (modulation and scenes applied); 0 when missing.
    double effective(const juce::String& parameterId) const;
    // Prism with TABLE BLEND at 100 %: the classic base wave is silent.
    bool isFullTable() const;

    // The visual tick: the four oscillators' playback positions (null keeps
    // the last ones).
    void refreshVisuals(const std::array<tembra::InstrumentPlaybackPosition, 4>* positions);

    // The preview rectangle of the current form (panel coordinates).
    juce::Rectangle<int> previewBounds() const;
    // Preview repaints asked by refreshVisuals (tests watch for needless ones).
    int previewRepaintCount() const noexcept { return previewRepaints; }

    // Copies "sourceEnabled" and "doraziReplacement" from the focused cell onto the rack.
    void syncRackProperties();

    // The ID basic dial 0..5 binds for the focused oscillator.
    juce::String basicParameterId(int index) const;

    int getFocusedOscillator() const noexcept { return focusedOscillator; }
    bool isRackMode() const noexcept { return rackMode; }
    bool isCompactSource() const noexcept { return compactSource; }
    bool isSelectedCell() const noexcept { return selected; }
    // A rack's cell (null outside the rack form).
    Tembra3SourceArchitecturePanel* rackCell(int oscillator) const;
    // Bound IDs: source dials 0..5 (WAVE, CHARACTER, DRIFT, P1..P3) and basic dials 0..5.
    const juce::String& sourceParameterId(int index) const { return sourceIds[(size_t) index]; }
    const juce::String& detailChoiceParameterId() const noexcept { return detailChoiceId; }
    const juce::String& getDetailChoiceCaption() const noexcept { return detailChoiceCaption; }
    const juce::StringArray& getListenedIds() const noexcept { return listenedIds; }
    // Completed refresh passes (the rack counts its own).
    int refreshCount() const noexcept { return refreshes; }

    void mouseDown(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void resized() override;

    void parameterChanged(const juce::String& parameterId, float newValue) override; // [any]
    void handleAsyncUpdate() override;

private:
    // listenFor: allListened, noneListened, or the oscillator 0..3 of a compact cell.
    static constexpr int allListened = -1, noneListened = -2;
    Tembra3SourceArchitecturePanel(Tembra3AudioProcessor& processor, int listenFor);

    // Layout and painting (SourcePanelLayout.cpp, SourcePanelPainting.cpp).
    void resizeCompactSource();
    void resizeFullSource();
    void layoutZadedSourceRow(juce::Rectangle<int> row);
    void paintFullSource(juce::Graphics& g, const Tembra3Palette& palette);
    void paintCompactSource(juce::Graphics& g, const Tembra3Palette& palette);
    void drawPreview(juce::Graphics& g, const Tembra3Palette& palette);
    juce::String sourceHeading() const;
    juce::String footerText() const;
    void repaintPreview();

    void engineChosen();
    void zadedModeChosen();
    void oscillatorChosen();
    void openInspector(juce::Button& anchor, bool levels);
    void showBrowseMenu();
    void askToFocus();
    void stopListening(int index);

    void bindBasics();
    void bindDial(int index, const juce::String& parameterId, const juce::String& caption, const juce::String& unit,
                  const juce::String& tooltip);
    void bindShape(int zadedMode);
    void bindDetailChoice(int index, const juce::String& parameterId, int engine);
    void bindEngineLayout(int engine, int zadedMode);
    void showOnlyDials(int count);
    juce::String prefix() const;
    // A parameter's stored value, 0 when it does not exist.
    float raw(const juce::String& parameterId) const;

    void applyWarpRules(int engine);
    void applyBaseWaveRules(int engine, bool fullTable);
    void applyDetailRules(int engine, bool fullTable);
    void applyStatus(int engine, int zadedMode, bool on, double cloud, bool replaced);
    static void setHelp(Tembra3Dial& dial, const juce::String& text);
    // Enables a dial when it matters, with the tooltip that says why or why not.
    static void gate(Tembra3Dial& dial, bool matters, const juce::String& whenOn, const juce::String& whenOff);
    // Runs an action on each rack cell, then copies the focused cell's state onto the rack.
    template <typename Action>
    void forEachCell(Action&& action)
    {
        for (auto& cell : rackSources)
            if (cell != nullptr)
                action(*cell);
        syncRackProperties();
    }
    static void setTooltipIfChanged(juce::SettableTooltipClient& client, const juce::String& text);

    // Members in this order: the destructor frees attachments before the
    // controls they bind.
    Tembra3AudioProcessor& processor;

    int focusedOscillator = 0;
    bool rackMode = false;
    bool compactSource = false;
    bool selected = false;
    std::array<std::unique_ptr<Tembra3SourceArchitecturePanel>, 4> rackSources;

    juce::ComboBox oscillatorBox;
    juce::ComboBox engineBox;
    juce::ComboBox zadedModeBox;
    juce::ComboBox shapeBox;
    juce::ComboBox detailChoiceBox;
    juce::Label sourceInfoLabel;
    juce::TextButton browseButton;
    juce::TextButton powerButton;
    juce::TextButton doraziButton;
    juce::TextButton selectButton;
    juce::TextButton levelsButton;
    juce::TextButton designButton;
    juce::Label statusLabel;
    juce::ComboBox warpModeBox;
    std::array<Tembra3Dial, 6> basicDials;
    std::array<juce::String, 6> basicIds;
    juce::String powerId, warpModeId;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> warpModeAttachment;
    std::array<Tembra3Dial, 6> sourceDials;
    std::array<juce::String, 6> sourceIds;
    juce::String shapeId, detailChoiceId;
    juce::String detailChoiceCaption;
    juce::StringArray listenedIds;
    std::unique_ptr<tembra::ui::IdMappedComboAttachment> shapeAttachment, detailChoiceAttachment;

    int engineChoice = 0;
    bool usesPartialDesign = false, usesWaveDesign = false, usesOvertoneCopy = false, usesInstrument = false;
    tembra::InstrumentPlaybackPosition playbackPosition;
    int refreshes = 0;

    // Preview caches: filled by refreshVisuals and drawPreview only.
    std::array<float, 256> referenceWave {};
    bool referenceValid = false;
    double driftCache = 0.0;
    double sampleStart = -1.0;
    std::weak_ptr<const tembra::WavetableBank> sampleBank;
    tembra::ui::InstrumentWaveform instrumentWaveform;
    std::unique_ptr<Tembra3SourcePreview> preview;
    int previewRepaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3SourceArchitecturePanel)
};
