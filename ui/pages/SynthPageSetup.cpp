// SYNTH / VOICE page set-up: the knobs' and boxes' first bindings, the noise,
// fixed-velocity and keyboard controls, the previews of the shown pair and
// the handlers of the three selectors and the keyboard row.
#include "ui/PluginEditor.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/SliderTravel.h"
#include "ui/foundation/Typography.h"
#include "ui/tiles/SourceReferenceWave.h"

namespace
{
// Ties a parameter to its item texts. A row's index is also the index of its combo box and binding
// slot, so rows can't be reordered on their own.
struct ComboRow
{
    const char* parameterId;
    juce::StringArray choices;
};

// Selected item ID to a 0-based index: nothing selected is 0, IDs past the
// list are the last entry.
int indexOfSelection(int selectedId, int count)
{
    // With two items, ID 0 gives 0, ID 2 gives 1, and ID 5 is capped to 2 and also gives 1. The
    // count must be at least 1, because a count of 0 with an item selected would give -1.
    return selectedId < 1 ? 0 : std::min(selectedId, count) - 1;
}
} // namespace

// Binds the fixed controls directly and leaves those that depend on a selector to the rebind and
// refresh methods. The stored handlers capture the editor or references into its tabPageControls,
// so they read the pair and filter shown when they run, not those at set-up. synth.keyboard must
// already be set, as it is dereferenced without a test.
void Tembra3AudioProcessorEditor::setupMainPage()
{
    using tembra::ui::pages::SynthPage;
    auto& tree = processor.getParameterState();
    auto& synth = tabPageControls.synth;
    auto& page = tabPages[0];
    auto& background = pageBackgrounds[0];

    background.title = "SYNTH / VOICE";
    background.subtitle = "Oscillators A-D, shared unison, sub/noise, Filters 1-2, amp envelope and voice behaviour.";
    background.repaint();

    // One index k addresses the knob cell, its row in knobTable and its binding slot, so the three
    // must stay in the same order.
    for (int k = 0; k < SynthPage::knobCount; ++k)
    {
        auto& knob = synth.knobs[static_cast<size_t>(k)].knob;
        const juce::String id = SynthPage::knobTable[static_cast<size_t>(k)].parameterId;
        auto& slot = synth.bindings.knobs[static_cast<size_t>(k)];
        // Assignment alone would build the new attachment before destroying the old one, leaving
        // both on the knob for a moment with the old one's clean-up running last.
        slot.reset(); // removes its display binding first
        knob.setName(id);
        knob.getProperties().set("parameterId", id);
        slot = std::make_unique<tembra::ui::ParameterSliderAttachment>(tree, id, knob, juce::String());
        tembra::ui::configureGeneratorInteraction(knob, id);
        tembra::ui::configureLevelInteraction(knob, id);
    }

    synth.fixedVelocity.bind(tree, "synth.fixedVelocity");
    page.addAndMakeVisible(synth.fixedVelocity);

    // RESPONSE (box 2) is bound by the filter summary refresh, which follows the filter's model.
    const ComboRow comboRows[SynthPage::comboCount] = {
        { "subWaveform", { "Sine", "Square" } },      { "subOctave", { "-1", "-2" } },
        { "filterMode", { "LP", "HP", "BP", "Bypass" } }, { "voiceMode", { "Poly", "Mono", "Legato" } },
        { "retriggerMode", { "Full", "Envelope", "Legato" } }, { "ampEnvRetrigger", { "From Zero", "From Current" } }
    };
    for (int b = 0; b < SynthPage::comboCount; ++b)
    {
        // The table's row 2 is not read in this loop. It holds the place so that later rows keep
        // their index, such as voiceMode at 3.
        if (b == 2)
            continue;
        auto& box = synth.combos[static_cast<size_t>(b)].combo;
        box.clear(juce::dontSendNotification);
        // Item IDs start at 1 because JUCE reserves 0 for "nothing selected"; "Sine" is 1 and
        // "Square" is 2. The items go in before the attachment is built, so the entries already
        // exist when it binds the box.
        box.addItemList(comboRows[b].choices, 1);
        auto& slot = synth.bindings.combos[static_cast<size_t>(b)];
        slot.reset();
        slot = std::make_unique<tembra::ui::ParameterComboAttachment>(tree, comboRows[b].parameterId, box);
    }

    synth.noiseSelector.bind(tree);
    synth.noiseTextureCaption.setFont(tembra::ui::style::font(11.0f, true));

    synth.combos[1].combo.setTooltip("Sub oscillator octave. Noise is unpitched and has its own texture selector.");
    synth.combos[2].combo.setTooltip("Response of the active filter. Choose its model and slope on HOME or TONE.");
    synth.combos[2].combo.setComponentID("detail.synth.filter.response");

    synth.filterSummary.setJustificationType(juce::Justification::centredLeft);
    synth.filterSummary.setFont(tembra::ui::style::font(11.0f, true));
    synth.filterCharacter.setTooltip("Open this filter's complete model, response and circuit editor in FILTERS.");
    tembra::ui::style::setButtonRole(synth.filterCharacter, tembra::ui::style::ButtonRole::quiet);
    // filterShown is read at the click, so the button opens whichever filter the FILTER selector
    // shows by then.
    synth.filterCharacter.onClick = [this] { showFilterWorkspace(tabPageControls.synth.filterShown); };
    synth.sceneCutoff.setVisible(false);
    refreshSynthFilterSummary();

    // Previews of the shown pair: they ask for the oscillator on every refresh.
    for (int side = 0; side < 2; ++side)
    {
        // Knob 0 goes to the left preview and knob 11 to the right one.
        auto& position = synth.knobs[side == 0 ? 0u : 11u].knob;
        // Pair 0 gives oscillators 0 and 1, pair 1 gives 2 and 3. The side is captured by value
        // because the loop variable is gone when the display calls this, while the pair is read
        // afresh on each call.
        auto oscillator = [this, side] { return 2 * tabPageControls.synth.oscillatorPair + side; };
        auto preview = std::make_unique<WavetableDisplay>(
            position, [this, oscillator] { return processor.getOscillatorWavetableBank(oscillator()); });
        preview->sourceLabel = [this, oscillator] {
            const int o = oscillator();
            // Any one of the three conditions is enough to show a name; otherwise the label is an
            // empty string.
            const bool named = processor.getOscillatorEngine(o) > 0 || processor.getOscillatorEngineChoice(o) > 1000
                               || processor.oscillatorUsesWaveDesign(o);
            return named ? processor.getOscillatorEngineDisplayName(o) : juce::String();
        };
        // The callback below is stored in the display it points to, so this raw pointer stays
        // valid for as long as the display can call it. It is taken here because the unique_ptr is
        // moved away at the end of the loop body.
        auto* context = preview.get();
        preview->referenceWave = [this, oscillator, context] {
            return tembraSourceReferenceWave(processor, oscillator(), context, true, nullptr);
        };
        preview->setComponentID(side == 0 ? "detail.synth.oscLeft.preview" : "detail.synth.oscRight.preview");
        // The component ID and the page must be set before the move that follows, since preview is
        // null after it.
        page.addAndMakeVisible(*preview);
        (side == 0 ? synth.leftPreview : synth.rightPreview) = std::move(preview);
    }

    // The three selectors: each stores its 0-based choice, then re-binds.
    auto selector = [](juce::ComboBox& box, const juce::StringArray& items, const char* tooltip, int& shown,
                           std::function<void()> rebind) {
        box.clear(juce::dontSendNotification);
        box.addItemList(items, 1);
        // Clearing and selecting are silent, so set-up triggers no rebind, even if an earlier
        // onChange is still installed.
        box.setSelectedId(1, juce::dontSendNotification);
        box.setTooltip(tooltip);
        // The box and the shown index are captured by reference and must live as long as the
        // handler; both are editor state. The count is copied because items refers to a temporary
        // list that ends with the selector call.
        box.onChange = [&box, &shown, count = items.size(), rebind = std::move(rebind)] {
            shown = indexOfSelection(box.getSelectedId(), count);
            rebind();
        };
    };
    // Choosing "OSC C / D" is ID 2, which stores pair 1; the previews then ask for oscillators 2
    // and 3.
    selector(synth.oscillatorPairChoice, { "OSC A / B", "OSC C / D" },
             "Choose which oscillator pair to edit here. All four oscillators keep playing.", synth.oscillatorPair,
             [this] { rebindSynthControls(); });
    selector(synth.envelopeChoice, { "ENV 1 / AMP", "ENV 2", "ENV 3", "ENV 4" },
             "Choose the envelope to edit. All envelopes retain their settings; ENV 1 controls amplitude.",
             synth.envelopeIndex, [this] { rebindSynthEnvelope(); });

    // Follows the same replace-then-bind order as the knob loop, but sets no parameterId property
    // and adds the generator interaction only on request. The base level passes false because it
    // is a level, while delay and loop speed pass true.
    auto bindEnvelopeKnob = [&tree](tembra::ui::pages::KnobCell& cell, std::unique_ptr<tembra::ui::ParameterSliderAttachment>& slot,
                                    const juce::String& id, bool generator) {
        slot.reset();
        cell.knob.setName(id);
        slot = std::make_unique<tembra::ui::ParameterSliderAttachment>(tree, id, cell.knob, juce::String());
        if (generator)
            tembra::ui::configureGeneratorInteraction(cell.knob, id);
    };
    // These first bindings use the ampEnv parameters, which match the selector's starting entry
    // "ENV 1 / AMP". Later choices go through rebindSynthEnvelope.
    bindEnvelopeKnob(synth.baseLevel, synth.bindings.baseLevel, "ampEnvAmount", false);
    synth.baseLevel.knob.setTooltip("Base envelope source level. Vel Amount adds note velocity; each destination then "
                                    "applies its independent route Depth.");
    bindEnvelopeKnob(synth.delay, synth.bindings.delay, "ampEnvDelayMs", true);
    bindEnvelopeKnob(synth.loopSpeed, synth.bindings.loopSpeed, "ampEnvLoopSpeed", true);

    synth.envelopeMode.clear(juce::dontSendNotification);
    synth.envelopeMode.addItemList({ "AHDSR", "AD" }, 1);
    synth.envelopeMode.setTitle("ENVELOPE MODE");
    synth.bindings.envelopeMode.reset();
    synth.bindings.envelopeMode = std::make_unique<tembra::ui::ParameterComboAttachment>(tree, "ampEnvADMode", synth.envelopeMode);

    // The attachment writes the button's toggle state to the parameter, so a click has to change
    // that state first.
    synth.envelopeLoop.setClickingTogglesState(true);
    synth.envelopeLoop.setTooltip("Repeat Attack / Hold / Decay while the note is held. Note-off starts Release.");
    tembra::ui::style::setButtonRole(synth.envelopeLoop, tembra::ui::style::ButtonRole::quiet);
    synth.bindings.envelopeLoop = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(tree, "ampEnvLoop",
                                                                                                        synth.envelopeLoop);

    selector(synth.filterChoice, { "FILTER 1", "FILTER 2" },
             "Choose the filter to edit. Full model and response settings are on Tone / Character.", synth.filterShown,
             [this] { rebindSynthControls(); });

    // Keyboard row.
    synth.keyboard->setLatch(&processor.getKeyboardLatch());
    synth.keyboard->setKeyWidth(25.0f);
    synth.keyboardLatch.setClickingTogglesState(true);
    synth.keyboardLatch.setTooltip("Global LATCH: hold on-screen and MIDI notes, including across preset changes. Play a "
                                   "note again to release it.");
    synth.keyboardLatch.onClick = [this] {
        // JUCE flips the toggle before calling onClick, so this is already the new state.
        const bool on = tabPageControls.synth.keyboardLatch.getToggleState();
        {
            // The inner block limits the lock to the switch itself; it is released before the
            // visual refresh runs, so drawing work never holds up other users of the latch.
            auto& latch = processor.getKeyboardLatch();
            const juce::ScopedLock held(latch.getLock());
            latch.setLatchOn(on); // switching off releases every latched note
        }
        updateVisualFeedback();
    };
    synth.keyboardRelease.setTooltip("Release the held chord. Global LATCH stays enabled and effect tails are preserved.");
    synth.keyboardRelease.onClick = [this] {
        processor.getKeyboardLatch().release();
        updateVisualFeedback();
    };
    synth.keyboardStatus.setFont(tembra::ui::style::font(11.0f, false));
    synth.keyboardStatus.setColour(juce::Label::textColourId, lookAndFeel.getPalette().textSecondary);
    // Clicks on the status text pass through to whatever lies beneath it.
    synth.keyboardStatus.setInterceptsMouseClicks(false, false);
}
