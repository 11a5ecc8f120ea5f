// The HOME oscillator and filter cards follow the sound: each frame their
// dials are re-bound only when the engine's binding code or the filter's
// stand-in parameter changed, and captions, enablement and tooltips are
// brought in line (a tooltip only when its text differs). Also the cards'
// menus and the filter graph's connection to its card. [message]
#include "ui/home/Tembra3Dashboard.h"

#include "engine/oscillators/WavetableBank.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/feedback/SceneLocks.h"
#include "ui/filters/FilterModelMenu.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/home/HomeControlTables.h"

namespace
{
namespace tables = tembra::ui::home::controls;
using tembra::FilterMode;

// Binding codes beyond the engine choices.
constexpr int overtoneCode = 2002, partialCode = 1003, waveDesignCode = 1002, frozenSecondDialCode = 1001;
constexpr int scannableEngine = 0, sourceEngine = 11;
// Just under 100, so a full morph that reads back slightly low from float conversion still counts.
constexpr float fullSourceMorph = 99.999f;
constexpr int combKind = 3, formantKind = 5, voltageKind = 6;
constexpr int vowelKernel = 10;
// A ManualReferenceHz below this counts as no manual reference. The tests below use it to decide
// whether vowel, comb and formant modes take over the cutoff.
constexpr float manualReferenceFloorHz = 20.0f;
// Oscillators A and B share accent role 0; C takes 1 and D takes 2.
constexpr std::array<int, 4> oscAccentRoles { 0, 0, 1, 2 };
// Indexed by circuitId - 1, for the saved models that isLegacy() recognises.
const std::array<const char*, 4> legacyModelNames { "Clean SVF", "Ladder 24", "OTA 12", "Comb" };

juce::String letterOf(int i)
{
    return juce::String::charToString(static_cast<juce::juce_wchar>('A' + i));
}

// An unbound dial gives an empty string, which matches no parameter ID, so the comparisons in
// refreshFilterControls() also trigger the first bind.
juce::String boundId(const Tembra3Dial& dial)
{
    const auto* p = dial.getParameter();
    return p != nullptr ? p->getParameterID() : juce::String();
}

bool isLegacy(const tembra::ui::FilterPreviewState& s)
{
    return s.classicModes && s.circuitId >= 1 && s.circuitId <= 4;
}

// Kernels count from 1 and the item texts from 0: with the first vector item at 17, kernel 1 reads
// index 17 - 2 + 1 = 16. Callers must rule out kernels below 1 first.
juce::String kernelText(int kernel)
{
    // The circuit menu lists the vector kernels from item 17 on.
    return tembra::ui::filtermenu::itemTexts()[tembra::ui::filtermenu::vectorSvfItem - 2 + kernel];
}
} // namespace

// The counter rises only for a real change, so refreshCounts.tooltips shows how much work the
// repeated refreshes cause.
void Tembra3Dashboard::setTooltipIfChanged(juce::SettableTooltipClient& client, const juce::String& text)
{
    if (client.getTooltip() == text)
        return;
    client.setTooltip(text);
    ++refreshCounts.tooltips;
}

// Same rule for a dial's help text, which needs updateTooltip() after it; both helpers share one
// counter.
void Tembra3Dashboard::setHelpIfChanged(Tembra3Dial& dial, const juce::String& text)
{
    if (dial.getHelpText() == text)
        return;
    dial.setHelpText(text);
    dial.updateTooltip();
    ++refreshCounts.tooltips;
}

// Works in two layers for each oscillator. Binding, captions and the WAVE button are redone only
// when the binding code or instrument flag changes; read-only states, help and tooltips are worked
// out on every call, because they can change while the code stays the same.
void Tembra3Dashboard::refreshOscillatorWaveControls()
{
    auto& tree = processor.getParameterState();
    for (int i = 0; i < 4; ++i)
    {
        const auto slot = static_cast<size_t>(i);
        auto& card = oscillatorControls[slot];
        const juce::String n(i + 1), letter = letterOf(i);
        const int engine = processor.getOscillatorEngine(i);
        const bool table = processor.oscillatorUsesTable(i);
        const bool instrument = processor.oscillatorUsesInstrument(i);
        const bool partial = processor.oscillatorUsesPartialDesign(i);
        const bool waveDesign = processor.oscillatorUsesWaveDesign(i);
        const bool overtone = processor.usesOvertoneCopy(i);
        // The source engine counts as scannable only with its P3 parameter at full morph; below
        // that its position dial stays free whatever the bank holds.
        const bool scannable = engine == scannableEngine
                               || (engine == sourceEngine
                                   && value(processor.getOscillatorSourceParameterId(i, "P3")) >= fullSourceMorph);
        const auto bank = table ? processor.getOscillatorWavetableBank(i) : nullptr;
        const bool recorded = bank != nullptr && bank->sample() != nullptr;
        // The order is a priority: overtone hides partial, partial hides wave design, and only
        // without all three does the plain engine choice decide.
        const int code = overtone     ? overtoneCode
                         : partial    ? partialCode
                         : waveDesign ? waveDesignCode
                                      : processor.getOscillatorEngineChoice(i);
        // Decides whether the position dial may move. Instruments and non-scannable engines always
        // allow it; a scannable engine needs a bank with more than one frame, and without a bank
        // the answer is no.
        const bool multiFrame = instrument || !scannable
                                || (bank != nullptr ? bank->frameCount() > 1
                                                    : (processor.getOscillatorWavetableBank(i) != nullptr
                                                       && processor.getOscillatorWavetableBank(i)->frameCount() > 1));
        oscUsesInstrument[slot] = instrument;

        auto& position = card.dials[0];
        auto& second = card.dials[4];
        // The instrument flag is compared as well as the code, since the START caption and the
        // preview's cursor depend on it.
        if (code != oscBindingCode[slot] || instrument != oscBindingInstrument[slot])
        {
            oscBindingCode[slot] = code;
            oscBindingInstrument[slot] = instrument;
            ++refreshCounts.rebinds;
            const int accent = oscAccentRoles[slot];
            // Partial design swaps in its own structure parameter, which has no unit. The other
            // cases keep the oscillator's Wave parameter and change only the caption.
            position.bind(tree,
                          partial ? "osc" + n + "PartialStructureP1V19"
                                  : processor.getOscillatorSourceParameterId(i, "Wave"),
                          partial ? "PARTIALS" : instrument ? "START" : engine == scannableEngine ? "WT POS" : "WAVE",
                          partial ? "" : "%", accent);
            // The fifth dial changes parameter with the engine: tilt for partials, fold for wave
            // design, drift for everything else, overtone included.
            if (partial)
                second.bind(tree, "osc" + n + "PartialStructureP5V19", "TILT", "%", accent);
            else if (waveDesign)
                second.bind(tree, "osc" + n + "WaveCircuitP2V19", "FOLD", "%", accent);
            else
                second.bind(tree, processor.getOscillatorSourceParameterId(i, "Drift"), "DRIFT", "ct", accent);
            setHelpIfChanged(second, partial      ? "Spectral tilt of the active partials."
                                     : waveDesign ? "Wavefold depth of this oscillator."
                                                  : "Pitch drift in cents. 0-3 ct retains subtle slow motion; upper "
                                                    "settings move notes and sources independently.");
            card.wave.setButtonText("WAVE");
            card.wave.setEnabled(table);
            setTooltipIfChanged(card.wave, table ? "Open the wavetable browser for OSC " + letter + "."
                                                 : juce::String("WAVE opens the wavetable library and is available only "
                                                                "for the Wavetable engine. Use ENGINE to choose or edit "
                                                                "this oscillator's engine."));
            // The plain cursor fits showOscillatorMenu(), which opens nothing for an instrument.
            card.preview.setMouseCursor(instrument ? juce::MouseCursor::NormalCursor
                                                   : juce::MouseCursor::PointingHandCursor);
        }

        // A paused picture keeps its own tooltip until it resumes.
        if (recorded)
            setTooltipIfChanged(card.preview, "Recorded source audio. Its recorded motion follows playback; use MOD to "
                                              "add LFO, envelope or MSEG routes.");
        else if (!oscPaused[slot])
            setTooltipIfChanged(card.preview, "Click to pause or resume the waveform animation.");
        // This code can only come from getOscillatorEngineChoice(), as the three special cases use
        // other numbers.
        second.setReadOnly(code == frozenSecondDialCode);
        // Kept outside the rebind block: loading a one-frame table leaves the engine code
        // unchanged but must still lock the dial.
        position.setReadOnly(!multiFrame);
        juce::String positionHelp;
        // The locked case is tested first, so a dial that cannot move explains why instead of
        // describing what it would do.
        if (!multiFrame)
            positionHelp = recorded ? "This source plays recorded audio with its own motion. Use MOD to add modulation "
                                      "to other parameters."
                                    : "This table has one frame. Choose a multi-frame wavetable to enable position "
                                      "scanning.";
        else if (partial)
            positionHelp = "Number of active partials, up to the limit set in DESIGN.";
        else if (instrument)
            positionHelp = "Sample start for the next note or one-shot envelope cycle. Modulation is read at that point.";
        else if (engine == scannableEngine)
            positionHelp = "Scan the wavetable frames. Drag a modulation source here to animate the wave.";
        else
            positionHelp = "Continuously morph this engine's wave. Drag an LFO or envelope here to animate it.";
        setHelpIfChanged(position, positionHelp);
        // The switch is stored as a float, so 0.5 and above means on.
        setTooltipIfChanged(card.power, value("osc" + n + "Enabled", 1.0f) >= 0.5f
                                            ? "OSC " + letter + " is on. Click to mute; sound settings are preserved."
                                            : "OSC " + letter + " is muted. Click to enable the preserved sound settings.");
    }
}

// Shows the animation menu at the preview and returns at once; the choice arrives later in the
// callback. Indices outside 0..3 and instrument oscillators get no menu.
void Tembra3Dashboard::showOscillatorMenu(int i)
{
    if (i < 0 || i > 3 || processor.oscillatorUsesInstrument(i))
        return;
    juce::PopupMenu menu;
    menu.addSectionHeader("OSC " + letterOf(i));
    // Disabled but ticked, so it shows a state and cannot be chosen; that is why the callback
    // handles only result 2.
    menu.addItem(1, "Free motion", false, true);
    menu.addItem(2, oscPaused[static_cast<size_t>(i)] ? "Resume" : "Pause");
    menu.setLookAndFeel(&getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(&oscillatorControls[static_cast<size_t>(i)].preview)
                           .withStandardItemHeight(20)
                           .withMinimumWidth(120),
                       [safe = juce::Component::SafePointer<Tembra3Dashboard>(this), i](int result) {
                           // Result 0 means the menu was dismissed. The safe pointer covers a
                           // dashboard destroyed while the menu was open.
                           if (result == 2 && safe != nullptr)
                               safe->toggleOscillatorAnimation(i);
                       });
}

// Wires one filter card. The callbacks capture the filter index and look up state when they run,
// so they follow later changes of model or mode without being set again.
void Tembra3Dashboard::setupFilterCardCallbacks(int f)
{
    auto& tree = processor.getParameterState();
    auto& card = filterControls[static_cast<size_t>(f)];
    const juce::String n(f + 1);
    // Two naming schemes meet here: older parameters leave the first filter unnumbered
    // ("filterMode", "filter2Mode"), newer ones number both ("filter1ResponseV2"). Mixing up
    // prefix and n addresses another ID.
    const juce::String prefix = f == 0 ? "filter" : "filter2";

    card.response.onChange = [this, f] {
        auto& box = filterControls[static_cast<size_t>(f)].response;
        // Item IDs are the mode plus one, so 0, no selection, is rejected along with anything past
        // the last mode.
        const int id = box.getSelectedId();
        if (id < 1 || id > tembra::filterModeCount)
            return;
        const auto mode = static_cast<FilterMode>(id - 1);
        const auto state = filterState(f);
        // An unsupported mode writes no parameter. The box's remembered choice is removed, and the
        // refresh below syncs it from the filter's actual mode.
        if (!state.supports(mode))
            box.getProperties().remove("tembraObservedChoice");
        else if (isLegacy(state))
            writeParameter(f == 0 ? "filterMode" : "filter2Mode", static_cast<float>(id - 1));
        else
            writeParameter("filter" + juce::String(f + 1) + "ResponseV2",
                           static_cast<float>(tembra::ui::filterpreview::responseChoiceOf(mode)));
        refreshFilterControls();
    };

    auto& graph = card.graph;
    graph.setComponentID("home.filter" + n + ".preview");
    graph.setTitle("Filter " + n + " cutoff / resonance");
    graph.setTooltip(tables::filterGraphTooltip);
    graph.setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    graph.getProperties().set("paused", false);
    graph.onClick = [this, f] { toggleFilterPause(f); };
    // A drag ends the pause first: while paused, displayCutoff returns the frozen cutoff and the
    // curve would not follow the hand.
    graph.onGestureStart = [this, f] {
        const auto k = static_cast<size_t>(f);
        filterPaused[k] = false;
        filterControls[k].graph.getProperties().set("paused", false);
        repaint(rect(filterBoxes[k]));
    };
    // Reuses the cutoff dial's text editor, and so respects its state: a disabled or unbound dial
    // opens nothing.
    graph.onExactCutoff = [this, f] {
        auto& cutoff = filterControls[static_cast<size_t>(f)].cutoff;
        if (cutoff.isEnabled() && cutoff.isBound())
            cutoff.readout.showEditor();
    };
    // The order of the tests is the rule. A manual reference allows editing outright; without one,
    // formant filters refuse, the vowel kernel and an active comb allow it because they have their
    // own parameter, and only then does the scene lock decide.
    graph.cutoffEditable = [this, f] {
        const juce::String N(f + 1);
        if (value("filter" + N + "ManualReferenceHz") >= manualReferenceFloorHz)
            return true;
        const auto state = filterState(f);
        if (state.model == formantKind)
            return false;
        if (state.vectorKernel == vowelKernel)
            return true;
        if (state.model == combKind && value("filter" + N + "CombP1V56") >= 0.5f)
            return true;
        return !tembra::ui::sceneLocksCutoff(processor.getParameterState(), f);
    };
    // An active comb without a manual reference shows its own frequency even while paused; the
    // frozen cutoff applies only to the remaining cases.
    graph.displayCutoff = [this, f, prefix] {
        const juce::String N(f + 1);
        const bool comb = filterState(f).model == combKind && value("filter" + N + "CombP1V56") >= 0.5f;
        if (value("filter" + N + "ManualReferenceHz") < manualReferenceFloorHz && comb)
            return displayValue("filter" + N + "CombP3V56");
        if (filterPaused[static_cast<size_t>(f)])
            return pausedCutoffs[static_cast<size_t>(f)];
        return displayValue(prefix + "CutoffHz", 18000.0f);
    };
    // Collects a fresh snapshot on each call. The morph is stored in percent and handed on as a
    // fraction, so 50 becomes 0.5; the cutoff field is simply set to 0 here.
    graph.responseInputs = [this, f] {
        const juce::String N(f + 1);
        tembra::ui::FilterResponseInputs inputs;
        inputs.cutoffHz = 0.0;
        inputs.state = filterState(f);
        inputs.vowelA = static_cast<int>(value("filter" + N + "VowelA"));
        inputs.vowelB = static_cast<int>(value("filter" + N + "VowelB"));
        inputs.vowelMorph = value("filter" + N + "VowelMorph") / 100.0f;
        inputs.formantShift = value("filter" + N + "FormantShift");
        return inputs;
    };
    // Starts without the comb flag; refreshFilterControls() binds again with the real one.
    graph.bind(tree, f, false);
    addAndMakeVisible(graph);
}

// Reads each filter's state once, derives a few flags from it and brings the card in line. Dials
// are rebound only when their parameter ID differs, so a repeated call with unchanged state leaves
// their bindings alone.
void Tembra3Dashboard::refreshFilterControls()
{
    auto& tree = processor.getParameterState();
    for (int i = 0; i < 2; ++i)
    {
        auto& card = filterControls[static_cast<size_t>(i)];
        const juce::String N(i + 1), n = "filter" + N;
        const juce::String P = i == 0 ? "filter" : "filter2";
        const auto state = filterState(i);
        const int kind = state.model, kernel = state.vectorKernel;
        const int mode = static_cast<int>(state.mode);
        constexpr int bypass = static_cast<int>(FilterMode::bypass);

        const bool combOn = kind == combKind && value(n + "CombP1V56") >= 0.5f;
        const float manualRef = value(n + "ManualReferenceHz");
        const bool noReference = manualRef < manualReferenceFloorHz;
        // Both this and the comb case need the manual reference to be absent; once one is set, the
        // dial returns to the plain cutoff.
        const bool vowelPosition = kernel == vowelKernel && noReference;

        const juce::String cutoffId = vowelPosition             ? n + "VectorVowelPositionV95"
                                      : (combOn && noReference) ? n + "CombP3V56"
                                                                : P + "CutoffHz";
        // The dial's own binding serves as the memory of the last refresh, so no separate flag can
        // drift out of step with it.
        if (boundId(card.cutoff) != cutoffId)
        {
            card.cutoff.bind(tree, cutoffId, vowelPosition ? "VOWEL" : "CUTOFF", vowelPosition ? "%" : "Hz", i);
            ++refreshCounts.rebinds;
        }
        // Unlike the cutoff, the comb's resonance parameter applies with or without a manual
        // reference.
        const juce::String resonanceId = combOn ? n + "CombP4V56" : P + "Resonance";
        if (boundId(card.resonance) != resonanceId)
        {
            card.resonance.bind(tree, resonanceId, "RESONANCE", "%", i);
            ++refreshCounts.rebinds;
        }
        card.graph.bind(tree, i, combOn);

        // Saved models and vector kernels pass ID 0, which is no item in a combo box, with a text
        // to show instead: circuitId 2 reads "Saved model: Ladder 24". Other circuits select their
        // own item.
        if (isLegacy(state))
            tembra::ui::syncChoiceFromState(card.model, 0,
                                            "Saved model: "
                                                + juce::String(legacyModelNames[static_cast<size_t>(
                                                    std::clamp(state.circuitId, 1, 4) - 1)]));
        else if (kernel < 1)
            tembra::ui::syncChoiceFromState(card.model, state.circuitId, {});
        else
            tembra::ui::syncChoiceFromState(card.model, 0, kernelText(kernel));

        // Item j + 1 stands for mode j, the same mapping that the response callback undoes.
        // Enablement is written only where it differs.
        for (int j = 0; j < tembra::filterModeCount; ++j)
        {
            const bool supported = state.supports(static_cast<FilterMode>(j));
            if (card.response.isItemEnabled(j + 1) != supported)
                card.response.setItemEnabled(j + 1, supported);
        }
        tembra::ui::syncChoiceFromState(card.response, mode + 1, {});

        const bool stereo = value(n + "StereoEnabled", 1.0f) >= 0.5f;
        // False when there is no cutoff to spread: a formant filter without a manual reference, or
        // a bypassed one. Stereo, spread, keytrack and the cutoff dial all depend on it.
        const bool spreadable = (kind == formantKind && noReference) ? false : mode != bypass;

        card.sceneCutoff.refresh();
        card.sceneCutoff.setEnabled(!combOn && spreadable && kernel != vowelKernel);
        const juce::String stereoText = stereo ? "STEREO ON" : "STEREO OFF";
        if (card.stereo.getButtonText() != stereoText)
            card.stereo.setButtonText(stereoText);
        // The button must stay usable while stereo is off, or it could not be turned on again; the
        // spread dial needs stereo as well.
        card.stereo.setEnabled(spreadable);
        card.spread.setEnabled(stereo && spreadable);
        card.graph.setEnabled(mode != bypass);

        // The vowel kernel and an active comb are exempt from the scene lock, so their dial stays
        // usable while a scene holds the cutoff.
        const bool sceneLocked = (kernel == vowelKernel || combOn) ? false : tembra::ui::sceneLocksCutoff(tree, i);
        card.cutoff.setEnabled(spreadable && !sceneLocked);
        card.resonance.setEnabled(mode != bypass);
        card.drive.setEnabled(mode != bypass);
        card.keytrack.setEnabled(spreadable);

        const bool loop = state.loopCoupled;
        // Loop-coupled filters drive through a separate parameter in percent; the rest share
        // DriveDb in decibels.
        const juce::String driveId = loop ? n + "LoopDriveV36" : P + "DriveDb";
        const juce::String driveCaption = loop ? "LOOP DRIVE" : kind == voltageKind ? "HEAT" : "DRIVE";
        if (boundId(card.drive) != driveId)
        {
            card.drive.bind(tree, driveId, driveCaption, loop ? "%" : "dB", i);
            ++refreshCounts.rebinds;
        }
        // HEAT and DRIVE sit on the same parameter, so changing between those kinds causes no
        // rebind. Without this separate check the old caption would stay.
        if (card.drive.getCaption() != driveCaption)
            card.drive.setCaption(driveCaption);
        setHelpIfChanged(card.drive, loop                 ? "Coupled feedback saturation and bounded output amplifier."
                                     : kind == voltageKind ? "Voltage HEAT: measured output-stage saturation and gain "
                                                             "after the resonant poles. Source levels also drive the "
                                                             "input circuit before the amplifier envelope."
                                                           : "Filter input drive.");

        // The same condition that clears spreadable for formant filters, so the help explains why
        // the cutoff and keytrack dials are disabled.
        const bool formantVowels = kind == formantKind && noReference;
        // The formant reason comes before the scene lock: with formant vowels the cutoff is
        // disabled whether or not a scene holds it.
        setHelpIfChanged(card.cutoff, formantVowels ? "Formant frequencies follow Vowel A/B, Morph and Shift on the "
                                                      "CHARACTER page."
                                      : sceneLocked ? "Cutoff follows the scene. Click for manual control."
                                                    : "Filter cutoff frequency.");
        setHelpIfChanged(card.keytrack, formantVowels ? "Keytrack affects cutoff; Formant frequencies follow the vowel "
                                                        "controls on the CHARACTER page."
                                                      : "Filter cutoff keyboard tracking.");
    }
}
