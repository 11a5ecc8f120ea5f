// The source panel's availability rules: which controls matter in the
// current state, why the others are greyed out, and what the power switch
// and the status line say. The rules read live values (modulation and scenes
// applied) so a control follows within one visual tick; they never write a
// parameter and never rebind. Texts and tooltips are set only when they change.
#include "ui/sources/Tembra3SourceArchitecturePanel.h"

#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/SourceEngine.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/Tembra3LookAndFeel.h"

namespace
{
using tembra::SourceEngine;
using Choice = Tembra3OscillatorEngineSelection::Choice;

// The processor reports engines as plain ints, so the enum is converted here for the comparisons
// below.
constexpr int engineCode(SourceEngine engine) noexcept { return static_cast<int>(engine); }

// DORAZI at this amount replaces the dry source.
constexpr double fullCloud = 99.999;
constexpr int parallelCarriers = 5; // the FM algorithm without a modulation path
constexpr int grainCloudMode = 2;   // a sample's grain-cloud playback
// Stored choice indices of voiceMode and retriggerMode. They must keep the order of those
// parameters' choice lists, because the EMBER rule truncates the raw value to an int and compares
// it with these numbers.
constexpr int legatoVoiceMode = 2, monoVoiceMode = 1, legatoRetrigger = 2;
constexpr int statusAccentRole = 3;

// Positions in sourceDials, in the order in which bindEngineLayout binds Wave, Character, Drift
// and P1 to P3. The sample and design layouts put other parameters in the same slots, so a rule
// that uses these names addresses a slot and not necessarily the parameter of that name.
enum class Dial : size_t
{
    wave = 0,
    character,
    drift,
    p1,
    p2,
    p3,
};
constexpr size_t at(Dial dial) noexcept { return static_cast<size_t>(dial); }
} // namespace

// Sets the enabled state and the help text together, so a greyed dial explains how to bring it
// back. It sets both on each call, which also undoes the blanket enabling that bindDial does
// during a refresh.
void Tembra3SourceArchitecturePanel::gate(Tembra3Dial& dial, bool matters, const juce::String& whenOn,
                                          const juce::String& whenOff)
{
    dial.setEnabled(matters);
    setHelp(dial, matters ? whenOn : whenOff);
}

void Tembra3SourceArchitecturePanel::setTooltipIfChanged(juce::SettableTooltipClient& client, const juce::String& text)
{
    // These rules run again and again, so an equal text is left alone and the client is not
    // touched for nothing.
    if (client.getTooltip() != text)
        client.setTooltip(text);
}

float Tembra3SourceArchitecturePanel::raw(const juce::String& parameterId) const
{
    // The lookup gives a null pointer for an unknown ID. Such a parameter reads as 0, which the
    // rules below treat as off or zero. The value itself is atomic and is loaded once.
    const auto* value = processor.getParameterState().getRawParameterValue(parameterId);
    return value != nullptr ? value->load() : 0.0f;
}

// The live value that the rules compare. The stored value is handed over with the ID, so a missing
// parameter enters as 0 here as well.
double Tembra3SourceArchitecturePanel::effective(const juce::String& parameterId) const
{
    return tembra::ui::effectiveParameterValue(*this, parameterId, raw(parameterId), false);
}

bool Tembra3SourceArchitecturePanel::isFullTable() const
{
    // The engine test comes first, because P3 has another meaning in other engines: for the
    // overtone engine it is the ring time. With PRISM, a blend of 99.999 or more counts as table
    // only.
    return processor.getOscillatorEngine(focusedOscillator) == engineCode(SourceEngine::prism)
        && effective(processor.getOscillatorSourceParameterId(focusedOscillator, "P3")) >= fullCloud;
}

// Applies the rules to the state that refresh() has bound. It relies on engineChoice and on the
// dial bindings being current, so refresh() calls it after both. In rack mode the panel holds no
// rules of its own and passes the call to its cells.
void Tembra3SourceArchitecturePanel::updateAvailability()
{
    if (rackMode)
    {
        forEachCell([](Tembra3SourceArchitecturePanel& cell) { cell.updateAvailability(); });
        return;
    }

    const int osc = focusedOscillator;
    const auto p = prefix();
    const int engine = processor.getOscillatorEngine(osc);
    const bool fullTable = isFullTable();

    // The switch is read from the stored value, where a bool is 0 or 1, so modulation plays no
    // part in it.
    const bool on = raw(p + "Enabled") >= 0.5f;
    // The modulated amount may leave the parameter's range. Clamping keeps the status text within
    // 0 to 100, and an overshoot still counts as full replacement.
    const double cloud = juce::jlimit(0.0, 100.0, effective("doraziAmount"));
    const bool replaced = cloud >= fullCloud;

    const juce::String powerText = compactSource ? (on ? "ON" : "ENABLE") : (on ? "SOURCE ON" : "ENABLE SOURCE");
    if (powerButton.getButtonText() != powerText)
        powerButton.setButtonText(powerText);
    getProperties().set("sourceEnabled", on);
    getProperties().set("doraziReplacement", replaced);

    applyStatus(engine, static_cast<int>(processor.getZadedSourceMode(osc)), on, cloud, replaced);

    // The button needs both an audible cloud and a callback to open it; without the callback it
    // would do nothing when clicked.
    const bool doraziShown = cloud > 0.0 && onOpenDorazi != nullptr;
    // Layout runs only when the visibility flips, and only in the compact form. Calling resized()
    // on each tick would lay the panel out again for nothing.
    if (doraziButton.isVisible() != doraziShown)
    {
        doraziButton.setVisible(doraziShown);
        if (compactSource)
            resized();
    }

    applyWarpRules(engine);
    applyBaseWaveRules(engine, fullTable);
    browseButton.setVisible(engineChoice == Choice::zadedSample);

    // FM has no wavetable name to show, so the label tells whether the operators come from this
    // oscillator's own bank or the shared one.
    const juce::String info = engine == engineCode(SourceEngine::fmOperators)
                                ? "Four sine operators / " + juce::String(processor.isOscillatorFmOwnBank(osc) ? "OWN" : "SHARED")
                                : processor.getOscillatorWavetableName(osc);
    if (sourceInfoLabel.getText() != info)
        sourceInfoLabel.setText(info, juce::dontSendNotification);

    applyDetailRules(engine, fullTable);
}

// Picks one message by priority: switched off, dry source replaced, cloud blended in, then the
// normal state. A source that is off therefore says so even with DORAZI at 100%. A cloud of 40
// gives "DORAZI 40.0% / table cloud active" in the compact form.
void Tembra3SourceArchitecturePanel::applyStatus(int engine, int zadedMode, bool on, double cloud, bool replaced)
{
    const int osc = focusedOscillator;
    const auto heading = "OSC " + juce::String::charToString(static_cast<juce::juce_wchar>('A' + osc)) + " / "
                       + processor.getOscillatorEngineDisplayName(osc);
    juce::String longText, shortText;
    if (!on)
    {
        longText = heading + " is switched off. Enable this source to hear its saved settings.";
        shortText = "SOURCE OFF / stored settings retained";
    }
    else if (replaced)
    {
        longText = heading + " / DORAZI 100% replaces the dry source with its table cloud. A/B ring can remain audible.";
        shortText = "DORAZI 100% / dry source replaced";
    }
    else if (cloud > 0.0)
    {
        const auto amount = juce::String(cloud, 1);
        longText = heading + " / DORAZI " + amount + "% table-cloud blend is active.";
        shortText = "DORAZI " + amount + "% / table cloud active";
    }
    else
    {
        longText = heading + " / Tuning, level, pan and Warp below apply only to this source.";
        // Modal is tested before the engine, since it has its own strike text. The two ring-time
        // messages are left for an overtone source without instrument or partial design, where P3
        // above zero means decay and zero means sustain.
        if (zadedMode == static_cast<int>(tembra::ZadedSourceMode::modal))
            shortText = "STRUCK BODY / NOTE-TRIGGERED RESONANCE";
        else if (engine != engineCode(SourceEngine::overtone) || processor.oscillatorUsesInstrument(osc)
                 || processor.oscillatorUsesPartialDesign(osc))
            shortText = "SOURCE / before cloud, filters and effects";
        else if (effective(processor.getOscillatorSourceParameterId(osc, "P3")) > 0.0)
            shortText = "MODAL DECAY / RING TIME 0 = Sustain";
        else
            shortText = "SUSTAIN / controlled by AMP envelope";
    }

    const auto& shown = compactSource ? shortText : longText;
    if (statusLabel.getText() != shown)
        statusLabel.setText(shown, juce::dontSendNotification);
    // The compact label shows the short text, but its tooltip still carries the full sentence.
    setTooltipIfChanged(statusLabel, longText);
    // Another look-and-feel has no Tembra palette, in which case the label keeps its colour. The
    // accent marks the two states in which the dry source is not heard: off and replaced.
    if (const auto* look = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel()))
    {
        const auto& palette = look->getPalette();
        statusLabel.setColour(juce::Label::textColourId,
                              on && !replaced ? palette.textSecondary : palette.roleColour(statusAccentRole));
    }
}

void Tembra3SourceArchitecturePanel::applyWarpRules(int engine)
{
    auto& amount = basicDials[5];
    // Three cases take phase shaping away from Warp: FM operators, the harmonic choice and an
    // active wave design. Both controls are greyed then, and the stored mode and amount are not
    // changed.
    const bool engineHandlesPhase = engine == engineCode(SourceEngine::fmOperators)
                                 || engineChoice == Choice::zadedHarmonic
                                 || processor.oscillatorUsesWaveDesign(focusedOscillator);
    if (engineHandlesPhase)
    {
        warpModeBox.setEnabled(false);
        amount.setEnabled(false);
        setTooltipIfChanged(warpModeBox, "The selected synthesis engine handles phase internally. Use its engine controls.");
        setHelp(amount, "The selected synthesis engine handles phase internally.");
        return;
    }
    // The mode is a choice index stored as a float, with 0 for Off, so index 1 and above pass the
    // 0.5 threshold. The menu itself stays enabled, as it is the way out of Off.
    const bool warpOn = raw(prefix() + "WarpMode") >= 0.5f;
    warpModeBox.setEnabled(true);
    amount.setEnabled(warpOn);
    setTooltipIfChanged(warpModeBox, "Independent phase-domain shaping for this source. Off retains the saved amount.");
    setHelp(amount, warpOn ? "Amount of this source's selected phase-domain Warp, before the voice filters and effects."
                           : "Warp is Off. Choose a Warp mode to hear and edit this source's saved amount.");
}

void Tembra3SourceArchitecturePanel::applyBaseWaveRules(int engine, bool fullTable)
{
    const bool baseWaveApplies = engine != engineCode(SourceEngine::wavetable)
                              && engine != engineCode(SourceEngine::fmOperators) && !fullTable;
    // The menu and the info label swap places: exactly one of them is visible. Wavetable, FM and a
    // full table have no base wave to choose, so they show the label.
    shapeBox.setVisible(baseWaveApplies);
    sourceInfoLabel.setVisible(!baseWaveApplies);
    if (baseWaveApplies)
        shapeBox.setEnabled(!processor.oscillatorUsesPartialDesign(focusedOscillator));
}

void Tembra3SourceArchitecturePanel::applyDetailRules(int engine, bool fullTable)
{
    const int osc = focusedOscillator;
    // Only table-based oscillators have a bank to ask for, so both pointers can be null and each
    // use below checks them.
    const auto bank = processor.oscillatorUsesTable(osc) ? processor.getOscillatorWavetableBank(osc) : nullptr;
    const auto* sample = bank != nullptr ? bank->sample() : nullptr;

    // The sample layout has its own rules. START needs a loaded sample, and the last three dials,
    // which refresh() bound to grain density and the two levels, appear only in grain-cloud mode.
    // The return keeps the engine rules from acting on those slots.
    if (engineChoice == Choice::zadedSample)
    {
        sourceDials[at(Dial::wave)].setEnabled(sample != nullptr);
        const bool grains = sample != nullptr && sample->sampleMode == grainCloudMode;
        for (auto dial : { Dial::p1, Dial::p2, Dial::p3 })
            sourceDials[at(dial)].setVisible(grains);
        return;
    }

    auto& wave = sourceDials[at(Dial::wave)];
    // An instrument is left out because its first dial is the sample start, not a table position.
    // For a table, WAVE needs at least two frames: one frame leaves nothing to scan, and a missing
    // bank counts the same.
    if (!processor.oscillatorUsesInstrument(osc) && (engine == engineCode(SourceEngine::wavetable) || fullTable))
    {
        const bool travels = bank != nullptr && bank->frameCount() > 1;
        wave.setEnabled(travels);
        if (!travels)
            setHelp(wave, "This fully selected table has one frame. Choose a multi-frame table or lower TABLE BLEND to "
                          "enable meaningful WAVE travel.");
    }
    else
    {
        wave.setEnabled(true);
    }

    if (engineChoice == Choice::vectorTable)
        for (auto dial : { Dial::character, Dial::drift, Dial::p1, Dial::p2 })
        {
            sourceDials[at(dial)].setEnabled(false);
            setHelp(sourceDials[at(dial)], "Vector Table uses its wavetable position and the two warp stages in DESIGN.");
        }

    // Detail rules ask for effective values, so modulation that lifts an amount above zero also
    // wakes the dials that depend on it.
    const auto source = [this, osc](const char* field) { return effective(processor.getOscillatorSourceParameterId(osc, field)); };

    switch (static_cast<SourceEngine>(engine))
    {
        case SourceEngine::fmOperators:
        {
            const auto bankPrefix = processor.getOscillatorFmParameterPrefix(osc);
            // INDEX is greyed only when both conditions fail. Algorithm 5 with feedback 0 has no
            // modulation path, algorithm 5 with feedback 0.2 has one through the feedback, and any
            // other algorithm has one by itself.
            const bool indexMatters = static_cast<int>(raw(bankPrefix + "Algorithm")) != parallelCarriers
                                   || raw(bankPrefix + "Feedback") > 0.0f;
            gate(sourceDials[at(Dial::p1)], indexMatters, tembra::oscillatorEngineTraits[(size_t) engine].detail1Help,
                 "Parallel carriers with no feedback have no phase-modulation path. Choose a "
                 "modulating algorithm or add operator feedback to enable INDEX.");
            break;
        }
        case SourceEngine::crosswind:
        {
            // The second oscillator is heard through the balance, P2 or P3. One of them above zero
            // is enough to make its tuning matter.
            const bool secondHeard = source("Character") > 0.0 || source("P2") > 0.0 || source("P3") > 0.0;
            gate(sourceDials[at(Dial::p1)], secondHeard,
                 "Tune the second oscillator relative to the first; it also sets the sync and ring intervals.",
                 "The second oscillator is absent from the current mix, ring and sync paths. Add OSC "
                 "BALANCE, RING or SYNC to use SECOND TUNE.");
            break;
        }
        case SourceEngine::ember:
        {
            const bool accent = source("P2") > 0.0;
            gate(sourceDials[at(Dial::p1)], accent, "Set the decay time of the velocity-sensitive source accent.",
                 "Add ACCENT to hear and edit its decay time. The saved ACCENT DECAY is retained while "
                 "ACCENT is zero.");
            const int voiceMode = static_cast<int>(raw("voiceMode"));
            // Slide needs overlapping notes to be tied. Voice mode 2 does that directly; mode 1
            // does it only together with retrigger mode 2, so mono with any other retrigger
            // setting greys the dial.
            const bool legato = voiceMode == legatoVoiceMode
                             || (voiceMode == monoVoiceMode && static_cast<int>(raw("retriggerMode")) == legatoRetrigger);
            gate(sourceDials[at(Dial::p3)], legato,
                 "Slide time for overlapping legato notes. Hold a note while playing the next note to hear the pitch "
                 "transition.",
                 "Choose Voice Mode Legato, or Mono with Retrigger Mode Legato, then overlap notes to "
                 "hear SLIDE. Its saved time is retained while this path is inactive.");
            break;
        }
        case SourceEngine::reed:
        {
            // This engine's detail menu holds the sub oscillator's range, so it follows the sub
            // level in P1 rather than a dial.
            const bool sub = source("P1") > 0.0;
            detailChoiceBox.setEnabled(sub);
            setTooltipIfChanged(detailChoiceBox, sub ? "Choose the pitch and pulse width of the clock-divided sub oscillator."
                                                     : "Add SUB LEVEL to hear and edit the clock-divided sub oscillator's "
                                                       "range.");
            break;
        }
        // Other engines need no further rule; their detail dials keep the enabled state that
        // bindDial gave them.
        default:
            break;
    }
}
