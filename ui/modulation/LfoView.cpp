/*
 * Binds the LFO cards of the modulation page to the parameter state. Controls that map to one
 * parameter get attachments, while RATE, wave and trigger go through handlers because each of them
 * spreads over several parameters. In the other direction sync() reads the parameters and
 * refreshes those controls, with a flag raised that makes the rate handler ignore changes arriving
 * meanwhile. A rate drag keeps its gestures and undo step open from drag start to drag end. The
 * cards belong to the page, so the handlers installed here are taken off again on destruction.
 */
#include "ui/modulation/LfoView.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/state/ScopedSoundTransaction.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/SliderTravel.h"
#include "ui/modulation/LfoRateContour.h"
#include "ui/modulation/LfoDesignerPanel.h"
#include "ui/pages/ModulationPage.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
// Positions in the card's arrays (ModulationPage::Lfo).
enum Choice
{
    wave = 0,
    rateMode = 1,
    trigger = 2,
    division = 3,
    scope = 4,
    polarity = 5
};
// The constructor loops from phase to slew and uses these values to index its id and suffix
// tables, so the order here and there must match. RATE stays at 0, outside that loop.
enum Knob
{
    rate = 0,
    phase = 1,
    level = 2,
    skew = 3,
    delay = 4,
    fade = 5,
    slew = 6
};

// Destination number of the first LFO's rate position. The others follow in card order, so the
// third LFO gets 1805.
constexpr int firstRatePositionDestination = 1803;

// The order is a contract with waveChanged() and syncOne(). Indices 0 to 5 are waveform values,
// while 6 and 7 stand for the separate circuit and Lorenz switches.
const juce::StringArray waveItems { "Sine", "Triangle", "Saw Up", "Square", "Saw Down", "Sample & Hold",
                                    "Continuous Morph", "Lorenz" };
const juce::StringArray triggerItems { "Off", "Note", "Transport", "First Note" };

// Eleven lengths in three variants give 33 items whose index is the division parameter's value.
// "1/4" has base index 4, so its dotted form is 4 * 3 + 1 = 13.
juce::StringArray divisionItems()
{
    juce::StringArray items;
    for (const char* base : { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "4/1", "8/1", "16/1" })
        items.addArray({ base, juce::String(base) + " D", juce::String(base) + " T" });
    return items;
}

juce::String prefix(int lfo)
{
    return "lfo" + juce::String(lfo + 1);
}

// The first four LFOs use different parameter ids from the later ones, which carry a version
// suffix. Code that builds an id has to branch on this.
bool legacy(int lfo)
{
    return lfo < 4;
}

// Item ids start at 1 because a combo box reserves 0 for no selection. An item id is therefore the
// list index plus one.
void fill(juce::ComboBox& combo, const juce::StringArray& items)
{
    combo.clear(juce::dontSendNotification);
    combo.addItemList(items, 1);
}
} // namespace

// Choosing a division cancels an exact beat count. Registered after the
// combo's attachment, so it runs before the attachment writes: a choice the
// parameter already holds came from the parameter (a preset, undo,
// automation) and leaves the beat count alone.
struct LfoView::DivisionChoice : juce::ComboBox::Listener
{
    DivisionChoice(LfoView& view, juce::ComboBox& box, juce::String divisionId, juce::String beatsId)
        : owner(view), combo(box), division(std::move(divisionId)), beats(std::move(beatsId))
    {
        combo.addListener(this);
    }
    ~DivisionChoice() override { combo.removeListener(this); }

    void comboBoxChanged(juce::ComboBox*) override
    {
        const int index = combo.getSelectedItemIndex();
        auto* parameter = owner.state.getParameter(division);
        if (index < 0 || parameter == nullptr)
            return;
        // On a user's choice the parameter still holds the old value: with 12 stored and 13
        // picked, the beat count is reset to 0. When the parameter itself moved to 13, both sides
        // are equal and nothing is written.
        if (juce::roundToInt(parameter->convertFrom0to1(parameter->getValue())) != index)
            owner.write(beats, 0.0f);
    }

    LfoView& owner;
    juce::ComboBox& combo;
    juce::String division, beats;
};

// The final sync() is needed because RATE, wave and trigger have no attachment that would give
// them their first value.
LfoView::LfoView(Tembra3AudioProcessor& p, pages::ModulationPage& modulationPage)
    : processor(p), state(p.getParameterState()), page(modulationPage)
{
    for (int i = 0; i < lfoCount; ++i)
    {
        auto& card = page.lfos[static_cast<std::size_t>(i)];
        const auto n = prefix(i);
        const bool old = legacy(i);

        // Knobs other than RATE: attached, then their generator travel.
        const juce::String knobIds[] = { {},
                                         old ? n + "PhaseDegrees" : n + "PhaseV6",
                                         old ? n + "Amount" : n + "AmountV6",
                                         old ? n + "Skew" : n + "SkewV7",
                                         old ? n + "DelayMs" : n + "DelayMsV7",
                                         old ? n + "FadeInMs" : n + "FadeInMsV7",
                                         old ? n + "SlewMs" : n + "SlewMsV7" };
        constexpr const char* suffixes[] = { " Hz", " deg", " %", " %", " ms", " ms", " ms" };
        for (int k = phase; k <= slew; ++k)
        {
            auto& knob = card.knobs[static_cast<std::size_t>(k)].knob;
            knob.setName(knobIds[k]);
            knob.setTextValueSuffix(suffixes[k]);
            // LEVEL is tied to two parameters, so it takes its own attachment type and is given
            // its parameter id property by hand.
            if (k == level)
            {
                levelAttachments.push_back(
                    std::make_unique<GeneratorLevelAttachment>(state, n + "LevelV47", knobIds[k], knob));
                knob.getProperties().set("tembraParameterId", knobIds[k]);
            }
            else
                sliderAttachments.push_back(std::make_unique<ParameterSliderAttachment>(state, knobIds[k], knob, juce::String()));
            configureGeneratorInteraction(knob, knobIds[k]);
        }
        if (old)
        {
            card.knobs[level].knob.setTooltip("Scale every destination driven by this source. Route depth, direction and "
                                              "generator timing remain independent. 100% preserves the original depth.");
            card.knobs[skew].knob.setTooltip("Move the midpoint of this waveform from 5% to 95% of its cycle. Zero preserves "
                                             "the original shape. Square becomes pulse width; Sample & Hold has no skew.");
        }

        // RATE: written by its handlers, shown by the sync.
        auto& rateKnob = card.knobs[rate].knob;
        const auto hzId = old ? n + "RateHz" : n + "RateV6";
        rateKnob.setName(hzId);
        rateKnob.setTextValueSuffix(" Hz");
        // These are the ranges syncOne() expects for a rate without a contour, so it leaves them
        // alone until a contour appears.
        if (old)
            rateKnob.setRange(0.01, 40.0, 0.001);
        else
            rateKnob.setRange(0.001, 100.0, 0.001);
        rateKnob.getProperties().set("tembraParameterId", hzId);
        addParameterDisplayBinding(this, state, rateKnob);
        // The first four LFOs return to the default of RateHz2, the parameter that rate edits
        // write. The default is stored normalised and has to be converted to Hz.
        if (!old)
            rateKnob.setDoubleClickReturnValue(true, 1.0);
        else if (auto* extended = state.getParameter(n + "RateHz2"))
            rateKnob.setDoubleClickReturnValue(true, extended->convertFrom0to1(extended->getDefaultValue()));
        rateKnob.getProperties().set("tembraLfoRateEditor", true);
        configureGeneratorInteraction(rateKnob, hzId);
        rateKnob.onDragStart = [this, i] { rateDragStarted(i); };
        rateKnob.onDragEnd = [this, i] { rateDragEnded(i); };
        rateKnob.onValueChange = [this, i] { rateChanged(i); };

        // Choices.
        auto& choices = card.choices;
        fill(choices[wave].combo, waveItems);
        fill(choices[trigger].combo, triggerItems);
        fill(choices[scope].combo, { "Global", "Poly" });
        fill(choices[rateMode].combo, { "Free", "Sync" });
        fill(choices[division].combo, divisionItems());
        fill(choices[polarity].combo, { "Bipolar", "Unipolar" });
        // Wave and trigger are left out on purpose: no single parameter holds their selection, so
        // their onChange handlers write it.
        const std::pair<int, juce::String> attached[] = { { scope, old ? n + "Scope" : n + "ScopeV7" },
                                                          { rateMode, old ? n + "TempoSync" : n + "TempoSyncV7" },
                                                          { division, old ? n + "SyncDivision" : n + "SyncDivisionV7" },
                                                          { polarity, old ? n + "Polarity" : n + "PolarityV7" } };
        for (const auto& [slot, id] : attached)
            comboAttachments.push_back(
                std::make_unique<ParameterComboAttachment>(state, id, choices[static_cast<std::size_t>(slot)].combo));
        comboAttachments.push_back(
            std::make_unique<ParameterComboAttachment>(state, old ? n + "OneShot" : n + "OneShotV6", card.cycleMode));
        choices[wave].combo.onChange = [this, i] { waveChanged(i); };
        choices[trigger].combo.onChange = [this, i] { triggerChanged(i); };
        // Must come after the division attachment above, since DivisionChoice relies on being
        // registered later.
        divisionChoices.push_back(std::make_unique<DivisionChoice>(
            *this, choices[division].combo, old ? n + "SyncDivision" : n + "SyncDivisionV7", n + "VectorSyncBeatsV88"));
        choices[trigger].combo.setTooltip("First Note starts the LFO once and lets its clock keep running across later notes.");
        card.cycleMode.setTooltip("Loop repeats continuously. One Shot runs one cycle and holds its endpoint until the next "
                                  "configured Note/Transport trigger. Off runs once from initialization.");
        card.shape.setTooltip("Choose the saved waveform or a continuous, phase-aligned morph oscillator.");
        card.shape.onClick = [this, i] { openDesigner(i); };
    }
    sync();
}

// The handlers capture this view while the controls live on in the page. Left in place, a later
// click or drag would call into a destroyed object.
LfoView::~LfoView()
{
    divisionChoices.clear();
    for (auto& card : page.lfos)
    {
        auto& rateKnob = card.knobs[rate].knob;
        rateKnob.onDragStart = nullptr;
        rateKnob.onDragEnd = nullptr;
        rateKnob.onValueChange = nullptr;
        for (auto& choice : card.choices)
            choice.combo.onChange = nullptr;
        card.shape.onClick = nullptr;
    }
    removeParameterDisplayBinding(this);
}

// Returns the value in plain units, not normalised. The fallback matters for RateBaseV6, where
// callers pass -1 so that an absent parameter reads as no contour rather than as position 0.
float LfoView::raw(const juce::String& id, float fallback) const
{
    const auto* value = state.getRawParameterValue(id);
    return value == nullptr ? fallback : value->load();
}

// Takes a plain value and wraps it in a gesture of its own. It must not be used on a parameter
// whose drag gesture is already open; rateChanged() sets such a parameter directly. An unknown id
// is ignored.
void LfoView::write(const juce::String& id, float plain)
{
    if (auto* p = state.getParameter(id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->convertTo0to1(plain));
        p->endChangeGesture();
    }
}

// Names the Hz parameter in effect. The first four LFOs have two, and RateHz counts until
// UseRateHz2 is on, which rateChanged() sees to on the first edit without a contour.
juce::String LfoView::rateId(int lfo) const
{
    const auto n = prefix(lfo);
    if (!legacy(lfo))
        return n + "RateV6";
    return on(n + "UseRateHz2") ? n + "RateHz2" : n + "RateHz";
}

// Spreads one selection over the Lorenz switch, the shape circuit, the waveform parameters and the
// drawn-shape count. The switches outrank the waveform when syncOne() reads them back, so a plain
// waveform has to clear both to become visible.
void LfoView::waveChanged(int lfo)
{
    auto& combo = page.lfos[static_cast<std::size_t>(lfo)].choices[wave].combo;
    const int index = combo.getSelectedItemIndex();
    if (index < 0)
        return;
    const auto n = prefix(lfo);
    write(n + "LorenzV73", index == 7 ? 1.0f : 0.0f);
    // Circuit and waveform keep their stored values under Lorenz, as syncOne() tests Lorenz first.
    if (index == 7)
    {
        sync();
        return;
    }
    if (index == 6)
    {
        write(n + "ShapeCircuitV55", 1.0f);
        openDesigner(lfo);
        sync();
        return;
    }
    write(n + "ShapeCircuitV55", 0.0f);
    if (!legacy(lfo))
        write(n + "WaveV6", static_cast<float>(index));
    else
    {
        // Wave takes just 0 to 3 here; Saw Down and Sample & Hold are stored in WaveExtension as 1
        // and 2. Going from Square to Saw Down leaves Wave at 3 and sets the extension to 1, which
        // syncOne() reads as index 4.
        if (index <= 3)
            write(n + "Wave", static_cast<float>(index));
        write(n + "WaveExtension", index == 4 ? 1.0f : (index == 5 ? 2.0f : 0.0f));
    }
    // The standard waveform replaces a drawn shape.
    write(legacy(lfo) ? n + "CustomCountV2" : n + "CountV6", 0.0f);
    sync();
}

// Maps four items onto three parameters. The transport and first-note flags are written on every
// choice, so picking one clears the other.
void LfoView::triggerChanged(int lfo)
{
    auto& combo = page.lfos[static_cast<std::size_t>(lfo)].choices[trigger].combo;
    const int index = combo.getSelectedItemIndex();
    if (index < 0)
        return;
    const auto n = prefix(lfo);
    const bool old = legacy(lfo);
    write(old ? n + "TransportRetrigger" : n + "TransportRetriggerV7", index == 2 ? 1.0f : 0.0f);
    // Transport and First Note leave the note retrigger value as it was. Going from Note to
    // Transport keeps a stored 1, but the flag takes precedence in syncOne().
    if (index <= 1)
        write(old ? n + "Retrigger" : n + "RetriggerV6", static_cast<float>(index));
    write(n + "FirstNoteV205", index == 3 ? 1.0f : 0.0f);
}

void LfoView::rateDragStarted(int lfo)
{
    const auto n = prefix(lfo);
    (void) state.copyState();
    // The copyState() call above flushes pending parameter values into the state tree first, so
    // earlier edits stay out of this drag's undo step.
    if (state.undoManager != nullptr)
        state.undoManager->beginNewTransaction("Adjust LFO frequency");
    // While set, rateChanged() writes without gestures or steps of its own, and syncOne() leaves
    // the knob's value alone.
    lfoRateDragging[static_cast<std::size_t>(lfo)] = true;
    // Both parameters are opened because the contour decides which one a change writes. The ids
    // depend on the LFO index alone, so rateDragEnded() closes exactly the same pair even if other
    // settings change during the drag.
    for (const auto& id : { legacy(lfo) ? n + "RateHz2" : n + "RateV6", n + "RateBaseV6" })
        if (auto* p = state.getParameter(id))
            p->beginChangeGesture();
}

// Counterpart of rateDragStarted(): closes the gestures in reverse order, then lowers the flag so
// that later changes are handled as single edits again.
void LfoView::rateDragEnded(int lfo)
{
    const auto n = prefix(lfo);
    for (const auto& id : { n + "RateBaseV6", legacy(lfo) ? n + "RateHz2" : n + "RateV6" })
        if (auto* p = state.getParameter(id))
            p->endChangeGesture();
    lfoRateDragging[static_cast<std::size_t>(lfo)] = false;
    // The step holds the values the drag ended on; later edits start their own.
    (void) state.copyState();
    if (state.undoManager != nullptr)
        state.undoManager->beginNewTransaction();
}

void LfoView::rateChanged(int lfo)
{
    if (lfoRateSyncing)
        return;
    const bool dragging = lfoRateDragging[static_cast<std::size_t>(lfo)];
    // Held until the function returns, so the RateHz2 switch and the rate value are written within
    // one transaction. During a drag the transaction from rateDragStarted() serves instead.
    std::unique_ptr<ScopedSoundTransaction> step;
    if (!dragging)
        step = std::make_unique<ScopedSoundTransaction>(state, "Set LFO frequency");

    const auto n = prefix(lfo);
    const bool old = legacy(lfo);
    const float base = raw(n + "RateBaseV6", -1.0f);
    const float synced = raw(old ? n + "TempoSync" : n + "TempoSyncV7");
    const float law = raw(n + "RateLawV199");
    // Without this switch rateId() would keep naming RateHz, and the value written to RateHz2
    // below would not be the one shown.
    if (old && base < 0.0f && raw(n + "UseRateHz2") < 0.5f)
        write(n + "UseRateHz2", 1.0f);

    const double v = page.lfos[static_cast<std::size_t>(lfo)].knobs[rate].knob.getValue();
    // During a drag the gesture is already open, so the value is set directly; otherwise write()
    // supplies one.
    const auto set = [this, dragging](const juce::String& id, float plain) {
        if (!dragging)
            write(id, plain);
        else if (auto* p = state.getParameter(id))
            p->setValueNotifyingHost(p->convertTo0to1(plain));
    };
    if (base >= 0.0f)
    {
        // A synced contour makes the knob show the position itself. Unsynced it shows Hz, which
        // has to be inverted: 6.25 Hz under the Vector law is stored as 0.5.
        const double position = synced >= 0.5f ? v : lfo::positionForRate(v, law >= 0.5f);
        set(n + "RateBaseV6", static_cast<float>(position));
    }
    else
        set(old ? n + "RateHz2" : n + "RateV6", static_cast<float>(v));
}

// Reached from the SHAPE button and from choosing the morph item. The pop-over takes ownership of
// the panel and is anchored to the card's button.
void LfoView::openDesigner(int lfo)
{
    auto& button = page.lfos[static_cast<std::size_t>(lfo)].shape;
    inspector::open(button, std::make_unique<Tembra3SpectrumLfoPanel>(processor, lfo));
}

void LfoView::sync()
{
    // Restoring the earlier value instead of false keeps a nested call from ending the guard of
    // the outer one.
    const bool previous = lfoRateSyncing;
    lfoRateSyncing = true;
    for (int i = 0; i < lfoCount; ++i)
        syncOne(i);
    lfoRateSyncing = previous;
}

// Refreshes one card from the parameters. It silences its own updates and relies on the flag
// raised by sync() for the rate knob.
void LfoView::syncOne(int i)
{
    auto& card = page.lfos[static_cast<std::size_t>(i)];
    const auto n = prefix(i);
    const bool old = legacy(i);

    int w = 0;
    if (old)
    {
        const int extension = static_cast<int>(raw(n + "WaveExtension"));
        // An extension of 1 or 2 overrides whatever Wave still holds.
        w = extension == 1 ? 4 : (extension == 2 ? 5 : static_cast<int>(raw(n + "Wave")));
    }
    else
        w = static_cast<int>(raw(n + "WaveV6"));
    const bool circuit = on(n + "ShapeCircuitV55");
    const bool lorenz = on(n + "LorenzV73");

    card.shape.setButtonText(circuit ? "MORPH" : "SHAPE");
    card.shape.setToggleState(circuit, juce::dontSendNotification);
    card.shape.setEnabled(!lorenz);
    card.knobs[phase].knob.setEnabled(!lorenz);
    // Skew is off for Sample & Hold, index 5, unless the shape circuit replaces that waveform.
    card.knobs[skew].knob.setEnabled(!lorenz && !(w == 5 && !circuit));

    // Lorenz comes before the circuit, and the circuit before the waveform. A value outside the
    // list gives 0, which shows no selection.
    const int waveItem = lorenz ? 8 : (circuit ? 7 : (w >= 0 && w < waveItems.size() ? w + 1 : 0));
    syncChoiceFromState(card.choices[wave].combo, waveItem, {});
    int triggerItem = static_cast<int>(raw(old ? n + "Retrigger" : n + "RetriggerV6")) + 1;
    if (on(n + "FirstNoteV205"))
        triggerItem = 4;
    else if (on(old ? n + "TransportRetrigger" : n + "TransportRetriggerV7"))
        triggerItem = 3;
    syncChoiceFromState(card.choices[trigger].combo, triggerItem, {});

    // Rate.
    auto& knob = card.knobs[rate].knob;
    const auto hzId = rateId(i);
    const bool synced = on(old ? n + "TempoSync" : n + "TempoSyncV7");
    const float b = raw(n + "RateBaseV6", -1.0f);
    const bool zaded = on(n + "RateLawV199");
    // A negative position means no contour. Contour and sync together put the knob in position
    // mode; the other three combinations show Hz.
    const bool contour = b >= 0.0f;
    const bool positionMode = contour && synced;
    const auto shownId = positionMode ? n + "RateBaseV6" : hzId;

    // Position mode spans 0 to 1. A free contour reaches 200 Hz under the Zaded law and 100 Hz
    // under the Vector law, whose range starts at 0 because position 0 is 0 Hz there.
    const double maximum = positionMode ? 1.0 : (!contour ? (old ? 40.0 : 100.0) : (zaded ? 200.0 : 100.0));
    const double minimum = (contour && (synced || !zaded)) ? 0.0 : (old ? 0.01 : 0.001);
    if (knob.getMinimum() != minimum || knob.getMaximum() != maximum)
    {
        knob.setRange(minimum, maximum, positionMode ? 1.0e-6 : 0.001);
        if (!positionMode)
            configureGeneratorInteraction(knob, hzId);
    }
    // Emptied in position mode because the text function below adds its own percent sign.
    knob.setTextValueSuffix(positionMode ? juce::String() : juce::String(" Hz"));
    if (positionMode)
    {
        // The two functions must stay inverse: 0.5 is shown as "50.000 %", and typing 50 gives 0.5
        // again.
        knob.textFromValueFunction = [](double value) { return juce::String(value * 100.0, 3) + " %"; };
        knob.valueFromTextFunction = [](const juce::String& text) { return text.getDoubleValue() * 0.01; };
    }
    else
    {
        knob.textFromValueFunction = nullptr;
        knob.valueFromTextFunction = nullptr;
    }
    // The user holds the knob during a drag, so a refresh must not pull it back to a stored value.
    if (!lfoRateDragging[static_cast<std::size_t>(i)])
    {
        double value = positionMode ? b : (!contour ? raw(hzId) : lfo::rateForPosition(b, zaded));
        knob.setValue(value, juce::dontSendNotification);
    }
    // The unit or text function may have changed while the number did not, so the text is
    // refreshed explicitly.
    knob.updateText();

    auto& properties = knob.getProperties();
    // The cached modulation display values refer to the parameter shown before. They are dropped
    // on a change because Hz and position do not share a scale.
    if (properties["tembraParameterId"].toString() != shownId)
    {
        properties.remove("tembraEffectiveValue");
        properties.remove("tembraEffectivePosition");
        properties.remove("tembraModLivePosition");
    }
    properties.set("tembraParameterId", shownId);
    // With sync on and no contour the division sets the timing, so the knob is disabled but marked
    // as still allowed to be a modulation target.
    const bool readOnly = !contour && synced;
    properties.set("allowReadOnlyModTarget", readOnly);
    knob.setEnabled(!readOnly);
    if (contour)
    {
        // With a contour, modulation addresses the position even when the knob shows Hz, so this
        // id can differ from the one shown.
        properties.set("tembraModulationParameterId", n + "RateBaseV6");
        properties.set("modDestination", firstRatePositionDestination + i);
    }
    else
    {
        // Removed when the contour goes, or the knob would keep pointing at the rate position.
        properties.remove("tembraModulationParameterId");
        properties.remove("modDestination");
    }

    card.knobs[rate].caption.setText(positionMode ? "RATE POS" : "RATE", juce::dontSendNotification);
    auto& divisionCombo = card.choices[division].combo;
    divisionCombo.setEnabled(!contour);
    divisionCombo.setTooltip(contour ? "The rate contour controls timing. Use RATE POS or SHAPE / RATE to choose its "
                                       "normalized division."
                                     : "Cycle length when tempo sync is active.");
    if (!synced)
        knob.setTooltip("LFO frequency in Hz. Shift-drag for fine adjustment; double-click restores the default.");
    else if (contour)
        knob.setTooltip("Position in the active synchronized rate contour. Modulation moves this position before choosing "
                        "a division.");
    else
        knob.setTooltip("Tempo sync is active. Set the cycle length with DIV, or choose Free to edit Hz.");
}
} // namespace tembra::ui
