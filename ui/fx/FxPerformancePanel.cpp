/*
 * Shows one rack slot as a row of controls above a picture of its effect, and writes edits of that
 * slot back to the processor's parameters. A 20 Hz timer pulls the parameter state into the
 * controls while the panel is visible, and the control callbacks push changes the other way as
 * host gestures. The cached slot and effect type decide which parameter names the helpers build,
 * so a held button or a handle drag must be ended before either changes. Painting picks a picture
 * by type and circuit, and the EQ picture doubles as an editor through its draggable handles.
 * Level telemetry arrives separately and drives a small light state that the pictures share.
 */
#include "ui/fx/FxPerformancePanel.h"
#include "ui/foundation/StoredParameterValue.h"

#include "engine/effects/ContourEqualizerCurve.h"
#include "engine/effects/CoreFxControls.h"
#include "engine/effects/FxCatalogue.h"
#include "plugin/fxmodel/Tembra3FxPresetFile.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/foundation/ScriptedDialogs.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"
#include "ui/fx/FxMenus.h"
#include "ui/fx/pictures/FxResponsePicture.h"
#include "ui/fx/pictures/ReverbScene.h"
#include "ui/pages/FxEditorViews.h"
#include "ui/foundation/ShowingCheck.h"
#include "ui/foundation/VisibilityWatch.h"

#include <cmath>
#include <complex>

namespace tembra::ui::fx
{
namespace
{
constexpr float top = 35.0f; // the picture starts below the control row
// Reach in pixels around an EQ handle, shared by the drag and the wheel so both react at the same
// distance.
constexpr float grabRadius = 35.0f;

// Switches are stored as floats, so 0.5 is the dividing line; NaN fails the comparison and reads
// as off.
bool on(float value) noexcept
{
    return value >= 0.5f;
}

// Truncates towards zero, so 2.9 gives 2. Non-finite input becomes 0, because casting it to int
// would be undefined.
int whole(float value) noexcept
{
    return std::isfinite(value) ? static_cast<int>(value) : 0;
}

// |H(f)| in dB of a peaking (cookbook) biquad.
double peakingDb(double f, double sampleRate, double f0, double gainDb, double q)
{
    // The square root of the linear gain: the numerator and the denominator each contribute one
    // factor at the centre frequency. For 12 dB it is about 1.995, and its square, 3.98, is 12 dB
    // again.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = juce::MathConstants<double>::twoPi * f0 / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double c = std::cos(w0);
    // The filter is evaluated on the unit circle at f, with z1 as one sample of delay and z2 as
    // two.
    const std::complex<double> z1 = std::polar(1.0, -juce::MathConstants<double>::twoPi * f / sampleRate);
    const auto z2 = z1 * z1;
    const auto num = (1.0 + alpha * a) - 2.0 * c * z1 + (1.0 - alpha * a) * z2;
    const auto den = (1.0 + alpha / a) - 2.0 * c * z1 + (1.0 - alpha / a) * z2;
    // The floor keeps the logarithm finite where the magnitude reaches zero; it corresponds to
    // -180 dB.
    return 20.0 * std::log10(std::max(std::abs(num / den), 1.0e-9));
}

// The palette comes from the look and feel in force on the component. Under a look of another
// class the spectral palette stands in, so painting has colours in either case.
Tembra3Palette paletteOf(const juce::Component& component)
{
    if (const auto* look = dynamic_cast<const Tembra3LookAndFeel*>(&component.getLookAndFeel()))
        return look->getPalette();
    return Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
}

// Derives the second colour of a picture from its first. Hues between 0.44 and 0.72 are rotated
// further than the rest, and the result is then pulled 22 % towards the palette's first accent.
juce::Colour companionOf(juce::Colour ink, const Tembra3Palette& palette)
{
    const float hue = ink.getHue();
    return ink.withRotatedHue(hue > 0.44f && hue < 0.72f ? 0.2f : 0.12f).interpolatedWith(palette.roleAccent1, 0.22f);
}

// Turns the distance past a threshold into the amount that counts, with a quadratic bend across
// the knee. With a knee of 6 dB, -3 gives 0, 0 gives 9 / 12 = 0.75 and 3 gives 36 / 12 = 3, so the
// bend meets both straight parts without a step.
float softKnee(float v, float knee) noexcept
{
    // A vanishing knee is treated as a hard corner, which also avoids dividing by it below.
    if (knee < 1.0e-6f)
        return std::max(v, 0.0f);
    if (v <= -knee * 0.5f)
        return 0.0f;
    if (v >= knee * 0.5f)
        return v;
    const float u = v + knee * 0.5f;
    return u * u / (2.0f * knee);
}

// The position in this list plus one is the item ID that writeCircuit() and circuitItem() use for
// type 14, so the order must not change on its own.
const juce::StringArray& spaceCircuits()
{
    static const juce::StringArray items { "Saved reverb", "Diffusion tank / Stereo width",
                                           "Diffusion tank / Mid-side balance", "Zaded Shimmer" };
    return items;
}

// Horizontal place of one control; the row's y and height are the same for all of them and are set
// in resized().
struct ControlBounds
{
    int x, width;
};
} // namespace

FxPerformancePanel::FxPerformancePanel(Tembra3AudioProcessor& p) : processor(p)
{
    setComponentID("fx.performance");
    root.setComponentID("fx.performance.root");
    root.addItemList({ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 1);
    scale.setComponentID("fx.performance.scale");
    scale.addItemList({ "Major", "Natural Minor", "Harmonic Minor", "Dorian", "Mixolydian", "Major Pentatonic" }, 1);
    quality.setComponentID("fx.performance.quality");
    quality.addItemList({ "ECO", "HIGH" }, 1);
    circuit.setComponentID("fx.performance.circuit");
    // Starting items; timerCallback() replaces them when it sees another type or mode.
    circuit.addItemList({ "Saved reverb", "Diffusion tank" }, 1);
    circuit.setTooltip("Select the processing circuit for this effect.");
    hold.setComponentID("fx.hold");
    // The button flips its own state before onClick runs, so the callbacks below read the new
    // state from getToggleState().
    latch.setClickingTogglesState(true);
    match.setClickingTogglesState(true);

    // Combo box IDs start at 1 because JUCE keeps 0 for no selection, while the parameters count
    // from 0: HIGH has ID 2 and is stored as 1. Root and scale follow the same rule.
    quality.onChange = [this] { write("Quality", static_cast<float>(quality.getSelectedId() - 1)); };
    root.onChange = [this] { write("PitchP5", static_cast<float>(root.getSelectedId() - 1)); };
    scale.onChange = [this] { write("PitchP6", static_cast<float>(scale.getSelectedId() - 1)); };
    circuit.onChange = [this] {
        // An ID of 0 means nothing is selected, and it would otherwise be written as circuit -1.
        const int item = circuit.getSelectedId();
        if (item == 0)
            return;
        // The parameters are written before the listener is told, so whoever rebinds in
        // onCircuitChanged already finds the new circuit in the state.
        writeCircuit(item);
        if (onCircuitChanged)
            onCircuitChanged();
    };
    latch.onClick = [this] { write("HoldLatch", latch.getToggleState() ? 1.0f : 0.0f); };
    // This callback also fires for hover changes; holdStateChanged() sorts out the real presses
    // and releases.
    hold.onStateChange = [this] { holdStateChanged(); };
    midiCc.onClick = [this] {
        juce::PopupMenu menu;
        menu.addItem(1, "Off");
        // CC numbers are shifted by two because 0 is the result of a dismissed menu and 1 is Off:
        // CC 0 has ID 2 and CC 127 has ID 129.
        for (int c = 0; c < 128; ++c)
            menu.addItem(c + 2, i18n::format("CC %1", { juce::String(c) }));
        menu.setLookAndFeel(&midiCc.getLookAndFeel()); // its window would use the default look
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&midiCc),
                           [safe = juce::Component::SafePointer<FxPerformancePanel>(this)](int result) {
                               // The menu is asynchronous and the panel may be gone when it
                               // answers, hence the safe pointer.
                               if (safe != nullptr)
                                   safe->handleMidiCcResult(result);
                           });
    };
    storeA.onClick = [this] { processor.storeFxSlotComparison(slot); };
    ab.onClick = [this] { processor.swapFxSlotComparison(slot); };
    presets.onClick = [this] { showPresets(); };
    match.onClick = [this] {
        // Level match is one parameter for the whole rack, so write(), which prefixes the slot,
        // cannot be used here.
        if (auto* parameter = processor.getParameterState().getParameter("fxLevelMatch"))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(parameter->convertTo0to1(match.getToggleState() ? 1.0f : 0.0f));
            parameter->endChangeGesture();
        }
    };

    for (juce::Component* c : { static_cast<juce::Component*>(&root), static_cast<juce::Component*>(&scale),
                                static_cast<juce::Component*>(&hold), static_cast<juce::Component*>(&latch),
                                static_cast<juce::Component*>(&midiCc), static_cast<juce::Component*>(&storeA),
                                static_cast<juce::Component*>(&ab), static_cast<juce::Component*>(&quality),
                                static_cast<juce::Component*>(&presets), static_cast<juce::Component*>(&match),
                                static_cast<juce::Component*>(&circuit) })
        addAndMakeVisible(*c);
    // The FX page keeps the panel while other pages show: a hidden panel does not tick.
    visibilityWatch = std::make_unique<tembra::ui::VisibilityWatch>(*this, [this] { applyTimerRule(); });
    // The watch reports changes, so the rule is applied once by hand for the visibility at
    // construction.
    applyTimerRule();
}

// Teardown order matters. The visibility watch goes first, so that it cannot restart the timer.
// The button is then released while the members still exist, which lets a momentary hold write its
// 0, and an open EQ drag closes its gestures so the host is not left with an edit in progress.
FxPerformancePanel::~FxPerformancePanel()
{
    visibilityWatch.reset();
    stopTimer();
    hold.setState(juce::Button::buttonNormal);
    endEqDrag();
    chooser.reset();
}

// Slots count from 0 here and from 1 in the parameter names, so slot 0 with "Mix" reads
// "fxSlot1Mix". A parameter that cannot be found reads as 0.
float FxPerformancePanel::read(const juce::String& suffix) const
{
    return tembra::ui::storedValueOr(processor.getParameterState(), "fxSlot" + juce::String(slot + 1) + suffix, 0.0f);
}

// Takes a value in the parameter's own units and sends it as one complete host gesture. An empty
// suffix is accepted and ignored, because holdSuffix() returns one when the effect has nothing to
// hold.
void FxPerformancePanel::write(const juce::String& suffix, float value)
{
    if (suffix.isEmpty())
        return;
    auto* parameter = processor.getParameterState().getParameter("fxSlot" + juce::String(slot + 1) + suffix);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    parameter->endChangeGesture();
}

// The value to draw: the display binding receives the stored value and returns the one in effect.
// Pictures and handles use this, while edits start from read().
float FxPerformancePanel::displayRead(const juce::String& suffix) const
{
    return static_cast<float>(
        effectiveParameterValue(*this, "fxSlot" + juce::String(slot + 1) + suffix, read(suffix), false));
}

// Hands both the stored and the displayed reader to fxResponseRead(), which gets the type and name
// to choose between them.
float FxPerformancePanel::responseRead(const juce::String& name) const
{
    return fxResponseRead(
        type, name, [this](const juce::String& n) { return read(n); },
        [this](const juce::String& n) { return displayRead(n); });
}

// Looks up an EQ parameter by a running index from 1, with three fields per band: frequency, gain,
// Q. Index 5 is band 1, field 1, the gain of the second band; index 13 is the frequency of the
// fifth. The result can be null, so callers check it.
juce::RangedAudioParameter* FxPerformancePanel::parameter(int index) const
{
    if (index < 1)
        return nullptr;
    return processor.getParameterState().getParameter("fxSlot" + juce::String(slot + 1)
                                                      + eqSuffix((index - 1) / 3, (index - 1) % 3));
}

juce::String FxPerformancePanel::eqSuffix(int band, int field) const
{
    // The fifth band has parameter names of its own. The numbering below would give it ParamEQP13
    // to 15, and paintEq() reads those as on/off switches of the first bands.
    if (band == 4 && type == 26 && contourEq())
        return field == 0 ? "ContourEQFrequencyV39" : (field == 1 ? "ContourEQGainV39" : "ContourEQQV39");
    // Bands count from 0 and the names from 1: band 1, field 1 gives ParamEQP5.
    return "ParamEQP" + juce::String(3 * band + field + 1);
}

bool FxPerformancePanel::contourEq() const
{
    return type == 26 && on(read("ContourEQV39"));
}

// In the four-band EQ the mode names the band that is left out, counted from 1: mode 2 disables
// band index 1, and 0 disables none. With the contour circuit the mode has no effect on the bands.
bool FxPerformancePanel::eqBandAvailable(int band) const
{
    return contourEq() || band + 1 != whole(read("ParamEQMode"));
}

// Position of a band's handle, used both for drawing and for hit tests so a handle is grabbed
// where it is seen.
juce::Point<float> FxPerformancePanel::bandPoint(int band) const
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const float f = displayRead(eqSuffix(band, 0)), g = displayRead(eqSuffix(band, 1));
    const float s = contourEq() ? displayRead("ContourEQScaleV39") * 0.01f : 1.0f;
    // 6.9077554 is ln(1000), so 20 Hz lands at x = 0 and 20 kHz at the right edge, with 632 Hz in
    // the middle. Vertically 48 dB fill the picture around its centre: at height 235 there are 200
    // pixels, and +12 dB sits 50 above the centre of 135, at y = 85.
    return { std::log(std::max(f, 20.0f) / 20.0f) * w / 6.9077554f, (h + top) / 2.0f - g * s * (h - top) / 48.0f };
}

bool FxPerformancePanel::tankActive() const
{
    return type == 14 && on(read("TankCircuitV42"));
}

// Names the parameter that the hold button drives for the current effect. An empty result means
// there is nothing to hold: timerCallback() then hides hold, latch and MIDI CC, and write()
// ignores the name.
juce::String FxPerformancePanel::holdSuffix() const
{
    if (type == 22)
        return whole(read("SpectralMode")) == 0 ? "SpectralP1" : "";
    if (type == 21)
        return "BufferP6";
    if (type == 14)
        return tankActive() ? "" : "SpaceP7";
    return {};
}

// The texts for the circuit box, given IDs from 1 in this order. writeCircuit() turns an ID into
// parameters and circuitItem() turns them back, so a change to a list here needs both of those to
// follow.
juce::StringArray FxPerformancePanel::circuitChoices(int fxType, int mode)
{
    switch (fxType)
    {
        case 17: return { "Saved stereo", "Level" };
        case 23: return { "Chorus / Ensemble", "Stack Unison" };
        case 25: return { "Standard flanger", "Zaded flanger", "Zaded flanger / tempo relative" };
        case 27: return { "Saved dynamics", "Up/down bands", "Parallel bands" };
        case 28: return { "Saved compressor", "Peak range" };
        case 34:
        {
            juce::StringArray items { "1 drive stage" };
            for (int i = 2; i <= 8; ++i)
                items.add(juce::String(i) + " drive stages");
            return items;
        }
        case 35:
            return mode == 2 ? juce::StringArray { "Stereo width", "Mid/side balance" }
                             : juce::StringArray { "Compensated bands", "Parallel bands" };
        case 40:
            return { "Below: boost", "Below: expand low", "Below: expand mid", "Below: expand low / mid",
                     "Below: expand high", "Below: expand low / high", "Below: expand mid / high", "Below: expand all" };
        default: return spaceCircuits();
    }
}

// Stores the circuit with item ID i. Several types keep the zero-based index in one parameter, but
// types 14 and 27 spread the choice over a few switches, which are all rewritten so that no flag
// of the earlier choice remains.
void FxPerformancePanel::writeCircuit(int i)
{
    auto flag = [](bool b) { return b ? 1.0f : 0.0f; };
    const auto index = static_cast<float>(i - 1);
    switch (type)
    {
        case 14:
            write("TankWidthLawV202", flag(i == 3));
            write("TankCircuitV42", flag(i == 2 || i == 3));
            write("ShimmerWidthLawV224", flag(i == 4));
            // The fourth item exists only within space mode 6, and circuitItem() checks that mode
            // too, so choosing it also selects the mode.
            if (i == 4)
                write("SpaceMode", 6.0f);
            break;
        case 17: write("MixerCircuitV45", index); break;
        case 23: write("StackUnisonV218", index); break;
        case 25: write("ZadedFlangerV210", index); break;
        case 27:
            write("BandsTopologyV74", flag(i == 3));
            write("BandsCircuitV43", flag(i >= 2));
            break;
        case 28: write("PeakCircuitV44", index); break;
        // The stage count itself is stored, so item 3 writes 3 and no offset applies.
        case 34: write("OverdriveStagesV160", static_cast<float>(i)); break;
        case 35: write(spectrumMode == 2 ? "TankWidthLawV202" : "BandsTopologyV74", index); break;
        case 40: write("BelowExpansionV161", index); break;
        default: write("TankCircuitV42", index); break;
    }
}

// Inverse of writeCircuit(): works out the item ID from the stored parameters.
int FxPerformancePanel::circuitItem() const
{
    switch (type)
    {
        case 14:
            // The tank switch is tested first and wins over the shimmer flags, whatever the space
            // mode is.
            if (on(read("TankCircuitV42")))
                return on(read("TankWidthLawV202")) ? 3 : 2;
            return whole(read("SpaceMode")) == 6 && on(read("ShimmerWidthLawV224")) ? 4 : 1;
        case 27:
        {
            // Topology counts only while the bands circuit is on: both on gives 3, circuit alone
            // gives 2, and topology alone still gives 1.
            const bool bands = on(read("BandsCircuitV43"));
            return 1 + (bands ? 1 : 0) + (bands && on(read("BandsTopologyV74")) ? 1 : 0);
        }
        case 34: return whole(read("OverdriveStagesV160"));
        case 17: return whole(read("MixerCircuitV45")) + 1;
        case 23: return whole(read("StackUnisonV218")) + 1;
        case 25: return whole(read("ZadedFlangerV210")) + 1;
        case 28: return whole(read("PeakCircuitV44")) + 1;
        case 35: return whole(read(spectrumMode == 2 ? "TankWidthLawV202" : "BandsTopologyV74")) + 1;
        case 40: return whole(read("BelowExpansionV161")) + 1;
        default: return whole(read("TankCircuitV42")) + 1;
    }
}

// Turns button state changes into edits of the hold parameter. The last pressed state is
// remembered, so hover changes, which leave it as it was, write nothing.
void FxPerformancePanel::holdStateChanged()
{
    const bool pressed = hold.isDown();
    if (pressed == holdDown)
        return;
    holdDown = pressed;
    const auto suffix = holdSuffix();
    if (latch.getToggleState())
    {
        // With latch on, a press flips the stored value and the release is ignored, so hold stays
        // engaged until the next press.
        if (pressed)
            write(suffix, read(suffix) < 0.5f ? 1.0f : 0.0f);
        return;
    }
    // Without latch the value follows the button: 1 on press and 0 on release.
    write(suffix, pressed ? 1.0f : 0.0f);
}

// Menu IDs are stored minus one, with 0 meaning off. CC 64 has ID 66 and is stored as 65, from
// which timerCallback() subtracts one for the label. A dismissed menu returns 0 and changes
// nothing.
void FxPerformancePanel::handleMidiCcResult(int result)
{
    if (result > 0)
        write("HoldCc", static_cast<float>(result - 1));
}

void FxPerformancePanel::resetLight()
{
    light = {};
    // A zero time stamp stands for no previous frame, so the next updateSignal() starts with a
    // time step of 0.
    lastSignalMs = lastRepaintMs = 0.0;
}

// Closes the two gestures that mouseDown() opened. It does nothing without a drag, so every path
// that may interrupt one can call it. The slot must still be the dragged one, because parameter()
// builds the name from it.
void FxPerformancePanel::endEqDrag()
{
    if (dragBand < 0)
        return;
    for (int field = 1; field <= 2; ++field)
        if (auto* p = parameter(3 * dragBand + field))
            p->endChangeGesture();
    dragBand = -1;
}

// Switches the panel to another slot, limited to 0 to 15. The same slot with an unchanged type
// returns early.
void FxPerformancePanel::select(int newSlot)
{
    newSlot = juce::jlimit(0, 15, newSlot);
    if (newSlot == slot && processor.getFxSlotType(newSlot) == type)
        return;
    if (newSlot != slot)
    {
        // The release and the end of the drag must come before slot is assigned: both write
        // through the current slot, and afterwards they would reach the new slot and leave the old
        // one held.
        hold.setState(juce::Button::buttonNormal);
        endEqDrag();
        resetLight();
    }
    slot = newSlot;
    // Refreshes at once, so the controls do not show the former slot until the next tick.
    timerCallback();
}

// Ties the timer to visibility: stopped while hidden, started when shown. A running timer is left
// alone so its interval is not restarted.
void FxPerformancePanel::applyTimerRule()
{
    if (!tembra::ui::VisibilityWatch::visibleInTree(*this))
        stopTimer();
    else if (!isTimerRunning())
    {
        startTimerHz(20);
        timerCallback(); // what it missed while hidden
    }
}

// Brings the whole control row in line with the parameter state, including changes from automation
// or preset loads. Controls are set without notification, since a notification would write the
// value straight back as a user edit.
void FxPerformancePanel::timerCallback()
{
    const int newType = processor.getFxSlotType(slot);
    // Type 35 is the one whose circuit list depends on the mode. Others use -1, so entering or
    // leaving type 35 also counts as a change.
    const int newMode = newType == 35 ? whole(read("SpectrumSetMode")) : -1;
    if (newType != type || newMode != spectrumMode)
    {
        spectrumMode = newMode;
        // addItemList() appends, so the old items have to go first.
        circuit.clear(juce::dontSendNotification);
        circuit.addItemList(circuitChoices(newType, newMode), 1);
        circuit.getProperties().remove("tembraObservedChoice");
        circuit.getProperties().remove("tembraObservedChoiceText");
        if (newType != type)
        {
            resetLight();
            for (auto* combo : { &quality, &root, &scale, &circuit })
            {
                combo->getProperties().remove("tembraObservedChoice");
                combo->getProperties().remove("tembraObservedChoiceText");
            }
            // The type member still holds the old effect here, so holdSuffix() and eqSuffix()
            // resolve names for the effect that was held or dragged. It is assigned only after
            // this block.
            hold.setState(juce::Button::buttonNormal);
            endEqDrag();
        }
    }
    type = newType;

    auto& state = processor.getParameterState();
    const int role = style::fxAccentRole(type, style::fxSlotMode(state, slot, type));
    for (auto* c : getChildren())
        c->getProperties().set("accentRole", role);

    bool circuitShown = type == 14 || type == 17 || type == 23 || type == 25 || type == 27 || type == 28 || type == 40;
    // For type 34 the circuit box appears in mode 0 when the second value, times 16, rounds to 4,
    // as 0.25 does.
    if (type == 34)
        circuitShown = whole(read("VectorSetMode")) == 0 && juce::roundToInt(read("VectorSetP2") * 16.0f) == 4;
    if (type == 35)
        circuitShown = spectrumMode == 2 || spectrumMode == 3;
    circuit.setVisible(circuitShown);
    if (circuitShown)
        syncChoiceFromState(circuit, circuitItem(), "");

    const auto* levelMatch = state.getRawParameterValue("fxLevelMatch");
    match.setToggleState(levelMatch != nullptr && on(levelMatch->load()), juce::dontSendNotification);

    syncChoiceFromState(quality, whole(read("Quality")) + 1, "");
    quality.setVisible((type >= 14 && type <= 21) || type == 23 || type == 25 || type == 30 || type == 31);
    const int mode = type >= 14 ? selectedFxMode(state, slot, type) : 0;
    // The quality box can be visible yet disabled: it stays in place for the types listed above,
    // and is enabled where the current mode or circuit makes use of the choice. The stored choice
    // is not changed.
    bool qualityEnabled = false;
    switch (type)
    {
        case 14: qualityEnabled = read("TankCircuitV42") < 0.5f; break;
        case 17: qualityEnabled = read("MixerCircuitV45") < 0.5f && (mode == 1 || mode == 2); break;
        case 16: case 19: case 21: case 23: case 25: case 30: case 31: qualityEnabled = true; break;
        case 15: qualityEnabled = mode != 2; break;
        case 18: qualityEnabled = mode == 3 || mode == 4; break;
        case 20: qualityEnabled = mode > 1; break;
        default: break;
    }
    quality.setEnabled(qualityEnabled);
    quality.setTooltip(qualityEnabled ? "Interpolation or processing quality for this effect."
                                      : "This mode uses a fixed processing path; its saved quality choice is retained.");

    // Shimmer without the tank captures a fixed length, so it gets its own label and tooltip.
    if (type == 14 && !tankActive() && whole(read("SpaceMode")) == 6)
    {
        hold.setButtonText("HOLD 150 ms");
        hold.setTooltip("Capture the next 150 ms of input, then repeat it through Shimmer. Latch keeps Hold engaged; "
                        "the original control and MIDI mapping are retained.");
    }
    else
    {
        hold.setTooltip("Hold the current effect buffer or reverb tail. Latch keeps Hold engaged after release.");
        hold.setButtonText(type == 14 || type == 22 ? "FREEZE"
                                                    : (type == 21 && read("BufferMode") == 1.0f ? "STUTTER" : "HOLD"));
    }

    root.setVisible(type == 16);
    scale.setVisible(type == 16);
    // Root and scale stay visible for type 16 but can be edited only in its mode 2.
    root.setEnabled(type == 16 && mode == 2);
    scale.setEnabled(type == 16 && mode == 2);
    if (type == 16)
    {
        syncChoiceFromState(root, whole(read("PitchP5")) + 1, "");
        syncChoiceFromState(scale, whole(read("PitchP6")) + 1, "");
    }

    const auto suffix = holdSuffix();
    for (auto* c : { &hold, &latch, &midiCc })
        c->setVisible(suffix.isNotEmpty());
    latch.setToggleState(read("HoldLatch") > 0.5f, juce::dontSendNotification);
    // Shows the stored value as the toggle look, so a hold set by automation or a latch is
    // visible. It is separate from the physical press that holdStateChanged() follows.
    hold.setToggleState(suffix.isNotEmpty() && read(suffix) > 0.5f, juce::dontSendNotification);
    const float cc = read("HoldCc");
    midiCc.setButtonText(cc < 0.5f ? juce::String("MIDI: OFF") : i18n::format("CC %1", { juce::String(whole(cc) - 1) }));
    ab.setEnabled(processor.hasFxSlotComparison(slot));

    // While the light is running, updateSignal() repaints at its own pace. With the light off this
    // tick is what keeps the picture up to date with the parameters.
    if (tembra::ui::showing(*this) && light.quality == 0)
        repaint();
    // The places of root and scale depend on the type, so the layout is redone after the type may
    // have changed.
    resized();
}

// Sets the control row, fixed from the left and aligned to the right edge for the last three. Type
// 16 has no hold controls, so root and scale move into that space; their other places overlap the
// circuit box, but they are hidden there.
void FxPerformancePanel::resized()
{
    const int w = getWidth();
    const bool pitch = type == 16;
    // The circuit box takes up the slack: its width is the panel width less 810, between 120 and
    // 235. At 1000 it spans 515 to 705, leaving 6 pixels before the match button at 711.
    const std::pair<juce::Component*, ControlBounds> places[] = {
        { &storeA, { 0, 95 } },
        { &ab, { 101, 95 } },
        { &hold, { 202, 95 } },
        { &latch, { 303, 95 } },
        { &midiCc, { 404, 95 } },
        { &root, { pitch ? 215 : 515, 80 } },
        { &scale, { pitch ? 302 : 602, pitch ? 195 : 155 } },
        { &circuit, { 515, std::min(std::max(w, 930), 1045) - 810 } },
        { &match, { w - 289, 95 } },
        { &presets, { w - 187, 95 } },
        { &quality, { w - 85, 85 } },
    };
    for (const auto& [component, bounds] : places)
        component->setBounds(bounds.x, 0, bounds.width, 28);
}

// Starts an EQ drag on the nearest handle within reach; on an exact tie the lower band wins.
// Clicks in the control row and on other effects are ignored.
void FxPerformancePanel::mouseDown(const juce::MouseEvent& e)
{
    if (type != 26 || e.position.y < top)
        return;
    const int bands = contourEq() ? 5 : 4;
    float best = grabRadius;
    int chosen = -1;
    for (int b = 0; b < bands; ++b)
    {
        if (!eqBandAvailable(b))
            continue;
        const float distance = bandPoint(b).getDistanceFrom(e.position);
        if (distance < best)
        {
            best = distance;
            chosen = b;
        }
    }
    if (chosen < 0)
        return;
    dragBand = chosen;
    // One gesture each for frequency and gain stays open for the whole drag, so the host records a
    // single edit. endEqDrag() is the counterpart and must address the same parameters.
    for (int field = 1; field <= 2; ++field)
        if (auto* p = parameter(3 * chosen + field))
            p->beginChangeGesture();
    // The handle moves to the pointer at once, before any mouse movement.
    dragTo(e.position);
}

void FxPerformancePanel::mouseDrag(const juce::MouseEvent& e)
{
    if (dragBand >= 0)
        dragTo(e.position);
}

// Inverse of bandPoint(): turns a pointer position into frequency and gain. At height 235 a y of
// 85 gives (270 - 170) * 24 / 200 = 12 dB, and halfway across gives 632 Hz. Positions outside the
// picture stop at 20 Hz, 20 kHz and 24 dB either way.
juce::Point<float> FxPerformancePanel::eqDragTarget(juce::Point<float> position, int width, int height, float divisor)
{
    const float w = static_cast<float>(std::max(width, 1)), h = static_cast<float>(height);
    const float t = position.x / w;
    const float frequency = t < 0.0f ? 20.0f : 20.0f * std::pow(1000.0f, std::min(t, 1.0f));
    const float gain = (h + top - 2.0f * position.y) * 24.0f / (h - top) / divisor;
    // A panel exactly as high as the control row makes the division above non-finite, which then
    // counts as 0 dB.
    return { frequency, std::isfinite(gain) ? juce::jlimit(-24.0f, 24.0f, gain) : 0.0f };
}

void FxPerformancePanel::dragTo(juce::Point<float> position)
{
    // The handle is drawn with the scaled gain, so the drag divides the scale out again: at 50 %,
    // a handle pulled to +6 dB stores 12. The floor avoids a division by zero at scale 0.
    const float d = contourEq() ? std::max(read("ContourEQScaleV39") * 0.01f, 0.01f) : 1.0f;
    const auto target = eqDragTarget(position, getWidth(), getHeight(), d);
    const float values[] = { target.x, target.y };
    // Values are sent without gesture calls, since the drag already holds both gestures open.
    for (int field = 1; field <= 2; ++field)
        if (auto* p = parameter(3 * dragBand + field))
            p->setValueNotifyingHost(p->convertTo0to1(values[field - 1]));
}

void FxPerformancePanel::mouseUp(const juce::MouseEvent&)
{
    endEqDrag();
}

// Scales Q by a factor instead of adding to it, so equal turns up and down cancel out; a delta of
// 0.1 multiplies by about 1.22. Unlike a drag, this affects each available handle within reach,
// not just the nearest.
void FxPerformancePanel::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (type != 26)
        return;
    const int bands = contourEq() ? 5 : 4;
    for (int b = 0; b < bands; ++b)
        if (eqBandAvailable(b) && bandPoint(b).getDistanceFrom(e.position) < grabRadius)
            write(eqSuffix(b, 2), read(eqSuffix(b, 2)) * std::exp(2.0f * wheel.deltaY));
}

// Advances the light from the slot's input and output levels. Telemetry for another slot, or while
// the panel is not showing, is dropped.
void FxPerformancePanel::updateSignal(int fromSlot, const FxSlotTelemetry& levels, bool live, int visualQuality,
                                      double nowMs)
{
    if (fromSlot != slot || !tembra::ui::showing(*this))
        return;
    if (visualQuality != 0 && on(read("Enabled")))
    {
        double dt = lastSignalMs > 0.0 ? (nowMs - lastSignalMs) * 0.001 : 0.0;
        // After a gap of more than 0.4 s the old light no longer fits the sound, so it starts
        // afresh instead of jumping ahead.
        if (dt > 0.4)
        {
            resetLight();
            dt = 0.0;
        }
        lastSignalMs = nowMs;
        light.quality = visualQuality;
        // The step is kept between 1 and 70 ms, so one late frame cannot make the animation leap.
        const float h = static_cast<float>(juce::jlimit(0.001, 0.07, dt));
        light.time += h;
        light.flareAge = std::min(light.flareAge + h, 12.0f);
        // Maps -62 dB to 0 and 0 dB to 1, so -31 dB gives 0.5. Without a live signal, or with a
        // non-finite level, the result is 0.
        auto level = [live](float db) {
            return live && std::isfinite(db) ? juce::jlimit(0.0f, 1.0f, (db + 62.0f) / 62.0f) : 0.0f;
        };
        const float in = level(levels.inputDb), out = level(levels.outputDb);
        // A flare marks an onset: the raw input must stand clearly above its smoothed value, at
        // least 0.13 s after the last flare. This has to run before the follower below, which
        // would otherwise have closed part of that gap.
        if (in > 0.13f && in - light.input > 0.09f && light.flareAge > 0.13f)
        {
            light.flareAge = 0.0f;
            light.flare = juce::jlimit(0.36f, 1.0f, in + 0.25f);
        }
        // Exponential smoothing with separate time constants in seconds for rising and falling.
        // Using the step length makes the speed independent of the frame rate: the input covers
        // about 63 % of a rise in 22 ms.
        auto follow = [h](float& value, float target, float rise, float fall) {
            value += (target - value) * (1.0f - std::exp(-h / (target > value ? rise : fall)));
        };
        follow(light.input, in, 0.022f, 0.16f);
        follow(light.output, out, 0.043f, 0.33f);
        if (!live && light.input < 0.01f && light.output < 0.01f)
            light.flare = 0.0f;
        light.mix = juce::jlimit(0.0f, 1.0f, read("Mix") * 0.01f);
        // The light advances on each call, but repaints are held to one per 48 ms at quality 1 and
        // one per 30 ms above it.
        if (nowMs - lastRepaintMs >= (visualQuality == 1 ? 48.0 : 30.0))
        {
            lastRepaintMs = nowMs;
            repaint();
        }
        return;
    }
    // Reached when visuals or the slot are switched off: the light is cleared and the picture
    // redrawn without it.
    if (light.quality != 0)
    {
        resetLight();
        repaint();
    }
}

// Draws the picture below the control row. The branches go from special circuits to general cases,
// so their order matters; what none of them claims is left to paintFxResponse().
void FxPerformancePanel::paint(juce::Graphics& g)
{
    const auto area = juce::Rectangle<float>(0.0f, top, static_cast<float>(getWidth()),
                                             std::max(static_cast<float>(getHeight()) - top, 0.0f));
    const auto palette = paletteOf(*this);
    auto& state = processor.getParameterState();
    const auto ink = fxLightInk(palette.roleColour(style::fxAccentRole(type, style::fxSlotMode(state, slot, type))));
    const auto ink2 = companionOf(ink, palette);
    // With visual quality at 0 a default light is passed on, whatever the stored one still holds.
    const FxResponseLight shown = processor.getProjectOptions().getUiVisualQuality() > 0 ? light : FxResponseLight {};
    module::panel(g, area, palette, ink, false, false);
    const auto inner = area.reduced(12.0f);
    auto reader = [this](const juce::String& name) { return responseRead(name); };

    if (type == 23 && on(read("StackUnisonV218")))
    {
        const int n = juce::jlimit(1, 8, juce::roundToInt(displayRead("StackUnisonP1V218")));
        const float spread = displayRead("StackUnisonP2V218");
        g.setColour(ink);
        for (int i = 0; i < n; ++i)
        {
            // Spreads the voices evenly from -1 to 1, so three sit at -1, 0 and 1. A single voice
            // takes the centre, which avoids dividing by zero.
            const float u = n >= 2 ? 2.0f * static_cast<float>(i) / static_cast<float>(n - 1) - 1.0f : 0.0f;
            const float x = area.getCentreX() + area.getWidth() * u * 0.004f * spread;
            g.drawLine(x, area.getCentreY() - 20.0f, x, area.getCentreY() + 20.0f, 2.0f);
        }
        g.setFont(style::font(12.0f));
        i18n::drawFittedText(g, "STACK UNISON / SUM OF VOICES", inner.toNearestInt(), juce::Justification::centredTop, 1, 0.72f);
    }
    else if (type >= 34 && type <= 56)
    {
        // These types have no curve here; they show the name for the current mode in large type
        // with the effect's display name above it.
        const auto& spec = expandedFxSpec(type);
        const int mode = whole(read(juce::String(spec.id) + "Mode"));
        g.setColour(ink);
        g.setFont(style::font(25.0f));
        i18n::drawFittedText(g, coreFxSpec(type, mode).name, area.toNearestInt(), juce::Justification::centred, 1, 0.72f);
        g.setColour(palette.textSecondary);
        g.setFont(style::font(12.0f));
        i18n::drawFittedText(g, spec.displayName, inner.toNearestInt(), juce::Justification::centredTop, 1, 0.72f);
    }
    else if (type == 17 && on(read("MixerCircuitV45")))
    {
        // The level control follows a curved dB scale: 100 % gives 82 - 70 = 12 dB, 50 % about
        // -10.05 dB. Zero would compute as -70 dB but is shown as MUTE.
        const float level = juce::jlimit(0.0f, 1.0f, displayRead("MixerLevelV45") * 0.01f);
        const auto text = level == 0.0f ? juce::String("MUTE")
                                        : juce::String(82.0 * std::expm1(-2.0 * level) / std::expm1(-2.0) - 70.0, 2) + " dB";
        g.setColour(ink);
        g.setFont(style::font(26.0f));
        i18n::drawText(g, text, area.toNearestInt(), juce::Justification::centred);
        g.setColour(palette.textSecondary);
        g.setFont(style::font(12.0f));
        i18n::drawText(g, "STEREO LEVEL", area.reduced(10.0f).toNearestInt(), juce::Justification::centredTop);
    }
    else if (type == 27 && on(read("BandsCircuitV43")))
        paintBandDynamics(g, area, palette, ink, ink2);
    else if (type == 14 && (tankActive() || whole(displayRead("SpaceMode")) != 6))
    {
        // Collects the reverb's settings for the scene from either the tank's parameters or the
        // regular ones. Space mode 6 without the tank does not come here and gets the general
        // response picture.
        ReverbSceneState scene;
        scene.decay = 3.0f;
        scene.size = 0.6f;
        scene.damping = 0.55f;
        scene.dampingFrequency = 7500.0f;
        scene.diffusion = 0.7f;
        scene.width = 0.9f;
        scene.preDelay = 12.0f;
        scene.lowCut = 80.0f;
        scene.duck = 0.5f;
        scene.mix = displayRead("Mix") * 0.01f;
        if (tankActive())
        {
            const float tankSize = displayRead("TankSizeV42"), tankDecay = displayRead("TankDecayV42");
            scene.mode = 2;
            scene.size = tankSize / 1.9f;
            // Time for the tail to fall to a thousandth, or -60 dB, when each pass takes 0.27 s
            // times the size and keeps the decay percentage. Size 1 at 50 % gives 6.908 * 0.27 /
            // 0.693, about 2.7 s.
            scene.decay = tankDecay < 0.01f ? 0.1f
                                            : std::log(0.001f) * 0.27f * tankSize
                                                  / std::log(std::max(tankDecay * 0.01f, 0.001f));
            scene.damping = displayRead("TankDampingV42") * 0.01f;
            scene.dampingFrequency = displayRead("TankHighCutV42");
            scene.diffusion = 0.75f;
            scene.width = displayRead("TankWidthV42") * 0.01f;
            scene.preDelay = displayRead("TankPredelayV42");
            scene.lowCut = displayRead("TankLowCutV42");
            scene.duck = 0.0f;
        }
        else
        {
            const float damp = displayRead("SpaceP3");
            scene.mode = whole(displayRead("SpaceMode"));
            scene.decay = displayRead("SpaceP1");
            scene.size = displayRead("SpaceP2") * 0.01f;
            scene.dampingFrequency = damp;
            // Converts the damping frequency to an amount on a logarithmic scale: 200 Hz or less
            // is full damping, 2 kHz about 0.49 and 18 kHz none.
            scene.damping = 1.0f - juce::jlimit(0.0f, 1.0f, std::log(std::max(damp, 200.0f) / 200.0f) / std::log(90.0f));
            scene.diffusion = displayRead("SpaceP4") * 0.01f;
            scene.width = displayRead("SpaceP5") * 0.01f;
            scene.preDelay = displayRead("SpaceP6");
            scene.freeze = displayRead("SpaceP7") > 0.5f;
            scene.lowCut = displayRead("SpaceP8");
            scene.duck = displayRead("SpaceP9") * 0.01f;
        }
        paintReverbScene(g, area, palette, scene, shown);
    }
    else if (type == 26)
        paintEq(g, area, palette, ink, ink2, shown);
    else
        paintFxResponse(g, area, palette, type, reader, shown, static_cast<double>(processor.getDisplayTempoBpm()));
}

// Draws the input/output curve of the three bands side by side, calculating each from the
// displayed parameters rather than from audio.
void FxPerformancePanel::paintBandDynamics(juce::Graphics& g, juce::Rectangle<float> a, const Tembra3Palette& palette,
                                           juce::Colour ink, juce::Colour ink2)
{
    // The 56 pixels are four gaps of 14: one at each side and two between the boxes.
    const float boxW = (a.getWidth() - 56.0f) / 3.0f;
    // Two percentages multiplied, hence the division by 10000: 50 % of each gives 0.25.
    const float amount = displayRead("BandsP16V43") * displayRead("Mix") / 10000.0f;
    const float drive = displayRead("BandsP21V43"), makeup = displayRead("BandsP22V43"), knee = displayRead("BandsP25V43");
    const bool parallel = on(read("BandsTopologyV74"));
    const char* captions[] = { "LOW", "MID", "HIGH" };
    for (int b = 0; b < 3; ++b)
    {
        const juce::Rectangle<float> box(a.getX() + 14.0f + (boxW + 14.0f) * static_cast<float>(b), a.getY() + 27.0f, boxW,
                                         a.getHeight() - 54.0f);
        g.setColour(palette.outline.withAlpha(0.4f));
        g.drawRect(box, 1.0f);
        float k[5];
        // Each band owns five consecutive parameters: lower threshold, upper threshold, upward
        // ratio, downward ratio and gain. Band 1 therefore reads BandsP6V43 to BandsP10V43.
        for (int i = 0; i < 5; ++i)
            k[i] = displayRead("BandsP" + juce::String(5 * b + i + 1) + "V43");
        float alpha = 1.0f;
        // The outer bands have switches and are dimmed when off; the middle band has none and
        // keeps full strength.
        if (b != 1)
            alpha = on(displayRead(b == 0 ? "BandsP23V43" : "BandsP24V43")) ? 1.0f : 0.3f;
        const auto colour = ink.interpolatedWith(ink2, static_cast<float>(b) * 0.5f).withMultipliedAlpha(alpha);
        // Gain change per dB beyond the threshold. A downward ratio of 4 gives -0.75, so 8 dB over
        // is cut by 6; a ratio of 100 or more counts as infinite and gives -1. The upward slope
        // mirrors this.
        const float down = k[3] < 100.0f ? 1.0f / k[3] - 1.0f : -1.0f;
        const float up = k[2] < 100.0f ? 1.0f - 1.0f / k[2] : 1.0f;
        juce::Path curve;
        bool started = false;
        for (int j = 0; j <= 160; ++j)
        {
            // Sweeps the input from -80 to 0 dB in half-dB steps. Drive is added to the level but
            // not to the horizontal position, so it shifts the curve while the axis stays put.
            const float xIn = -80.0f + 0.5f * static_cast<float>(j) + amount * drive;
            float detector = xIn - 20.0f;
            if (parallel)
                detector = std::max(detector, -100.0f);
            const float over = softKnee(detector - k[1], knee), under = softKnee(k[0] - detector, knee);
            // In the parallel topology the upward part is limited to 36.15 dB on its own before it
            // is added. Otherwise band gain and both slopes are summed and scaled together.
            float gain = parallel ? (k[4] + down * over) * amount + std::min(amount * up * under, 36.15f)
                                  : amount * (k[4] + down * over + up * under);
            gain = juce::jlimit(-80.0f, 60.0f, gain);
            const float out = xIn + gain + amount * makeup;
            // The box covers 104 dB of output, from -80 to +24, so 0 dB lies about 77 % of the way
            // up.
            const juce::Point<float> point(box.getX() + boxW * static_cast<float>(j) / 160.0f,
                                           box.getBottom() - box.getHeight() * juce::jlimit(0.0f, 1.0f, (out + 80.0f) / 104.0f));
            // Non-finite points are left out, and the path starts at the first usable one, which
            // need not be j = 0.
            if (!std::isfinite(point.y))
                continue;
            if (started)
                curve.lineTo(point);
            else
                curve.startNewSubPath(point);
            started = true;
        }
        g.setColour(colour);
        g.strokePath(curve, juce::PathStrokeType(1.8f));
        g.setFont(style::font(12.0f));
        i18n::drawText(g, captions[b], juce::Rectangle<float>(box.getX(), a.getY() + 4.0f, boxW, 20.0f).toNearestInt(),
                       juce::Justification::centred);
    }
    g.setColour(palette.textSecondary);
    g.setFont(style::font(11.0f));
    i18n::drawText(g, "INPUT / OUTPUT dB     -80 to 0     |     Below: upward dynamics     Above: downward dynamics",
                   a.reduced(8.0f, 4.0f).toNearestInt(), juce::Justification::centredBottom);
}

// Draws the EQ's response and its handles. The curve uses the same frequency and gain mapping as
// bandPoint(), so the handles line up with it.
void FxPerformancePanel::paintEq(juce::Graphics& g, juce::Rectangle<float> a, const Tembra3Palette& palette,
                                 juce::Colour ink, juce::Colour ink2, const FxResponseLight& shown)
{
    paintFxHaze(g, { a.getX() + 2.0f, a.getY() + 4.0f, std::max(a.getWidth() - 4.0f, 0.0f), std::max(a.getHeight() - 8.0f, 0.0f) },
                palette, ink, ink2, shown, 0.55f, 0.5f);
    const bool contour = contourEq();
    const int bands = contour ? 5 : 4;
    {
        // Clipping keeps steep curves and handles within the picture; the scope ends before the
        // caption, which is drawn with the former clip.
        const juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(a.getSmallestIntegerContainer());
        g.setColour(palette.outline.withAlpha(0.36f));
        // With 48 dB over the full height these lines mark +12, 0 and -12 dB.
        for (int i = 1; i <= 3; ++i)
        {
            const float y = a.getY() + a.getHeight() * static_cast<float>(i) / 4.0f;
            g.drawLine(a.getX(), y, a.getRight(), y, 1.0f);
        }
        // Without a usable sample rate, for instance before playback is prepared, 48 kHz is
        // assumed so that the curve can still be calculated.
        double sr = processor.getSampleRate();
        if (!(sr > 0.0))
            sr = 48000.0;
        std::array<double, 321> frequencies {}, contourMagnitudes {};
        // Points are spaced evenly on the logarithmic axis: k = 0 is 20 Hz, 160 about 632 Hz and
        // 320 is 20 kHz.
        for (int k = 0; k <= 320; ++k)
            frequencies[static_cast<size_t>(k)] = 20.0 * std::pow(1000.0, k / 320.0);
        if (contour)
        {
            // Three values per band in the order frequency, gain, Q, as eqSuffix() numbers them.
            std::array<float, 15> values {};
            for (int b = 0; b < 5; ++b)
                for (int field = 0; field < 3; ++field)
                    values[static_cast<size_t>(3 * b + field)] = displayRead(eqSuffix(b, field));
            contourEqualizerMagnitudes(sr, values, displayRead("ContourEQScaleV39") * 0.01f, frequencies.data(),
                                       contourMagnitudes.data(), static_cast<int>(frequencies.size()));
        }
        const int bypassed = whole(read("ParamEQMode"));
        juce::Path curve;
        for (int k = 0; k <= 320; ++k)
        {
            const double f = frequencies[static_cast<size_t>(k)];
            // The four bands are in series, so their dB values add up. ParamEQP13 to 16 switch
            // them on, and the one named by the mode is skipped. Frequencies stop at 0.45 of the
            // sample rate, 21.6 kHz at 48 kHz, to stay below half of it, and Q is kept at 0.1 or
            // more because it is a divisor.
            double db = 0.0;
            if (contour)
                db = 20.0 * std::log10(std::max(contourMagnitudes[static_cast<size_t>(k)], 1.0e-9));
            else
                for (int b = 0; b < 4; ++b)
                    if (on(displayRead("ParamEQP" + juce::String(13 + b))) && b + 1 != bypassed)
                        db += peakingDb(f, sr, std::min<double>(displayRead(eqSuffix(b, 0)), 0.45 * sr),
                                        displayRead(eqSuffix(b, 1)), std::max<double>(displayRead(eqSuffix(b, 2)), 0.1));
            const juce::Point<float> point(static_cast<float>(getWidth()) * static_cast<float>(k) / 320.0f,
                                           a.getCentreY() - a.getHeight() * static_cast<float>(db) / 48.0f);
            if (k == 0)
                curve.startNewSubPath(point);
            else
                curve.lineTo(point);
        }
        paintFxLightTrace(g, curve, a, ink, ink2, shown, 1.8f, true);
        // Brightness of the handles, led more by the output than the input and scaled down as less
        // of the effect is mixed in.
        const float e = (0.62f * shown.output + 0.38f * shown.input) * std::sqrt(shown.mix);
        for (int b = 0; b < bands; ++b)
        {
            const auto cb = ink.interpolatedWith(ink2, static_cast<float>(b) / static_cast<float>(bands - 1));
            const auto point = bandPoint(b);
            // A band that cannot be dragged stays visible but faint and without a flare.
            const bool available = eqBandAvailable(b);
            if (available)
                fxFlare(g, point, 8.0f + 7.0f * e, cb, 0.34f + 0.38f * e);
            g.setColour(cb.interpolatedWith(juce::Colours::white, 0.25f).withAlpha(available ? 1.0f : 0.3f));
            g.fillEllipse(point.x - 4.0f, point.y - 4.0f, 8.0f, 8.0f);
            g.setFont(style::font(11.0f, true));
            i18n::drawText(g, juce::String(b + 1), juce::Rectangle<float>(point.x + 8.0f, point.y - 10.0f, 22.0f, 20.0f).toNearestInt(),
                           juce::Justification::centredLeft);
        }
    }
    g.setColour(palette.textSecondary);
    g.setFont(style::font(11.0f));
    i18n::drawText(g, "20 Hz                 drag: frequency / gain     wheel: Q                 20 kHz",
                   a.reduced(8.0f, 4.0f).toNearestInt(), juce::Justification::centredBottom);
}

juce::PopupMenu FxPerformancePanel::factoryPresets(int fxType, int mode)
{
    return fxFactoryPresets(fxType, mode);
}

juce::PopupMenu FxPerformancePanel::groupedFactoryPresets()
{
    return fxGroupedFactoryPresets();
}

// Builds the presets menu. handlePresetsResult() tells the entries apart by ID range: 1 to 4 for
// files, 20 to 22 for racks and 1000 upwards for effect presets, so the ranges must not meet.
juce::PopupMenu FxPerformancePanel::presetsMenu() const
{
    const int mode = selectedFxMode(processor.getParameterState(), slot, type);
    // For types 34 and 35 the list is narrowed to the current mode; other types pass -1 in its
    // place.
    const bool core = type == 34 || type == 35;
    juce::String title = fxTypeDisplayName(type);
    if (type == 23 && mode == 6)
        title = "Stack Unison";
    else if (core && mode >= 0)
    {
        const auto& spec = expandedFxSpec(type);
        // A mode beyond the table falls back to the last name instead of reading past the end.
        title = spec.modeNames[static_cast<size_t>(std::min(mode, spec.modeCount - 1))];
    }
    juce::PopupMenu menu;
    menu.addSubMenu(title, factoryPresets(type, core ? mode : -1));
    juce::PopupMenu racks;
    racks.addItem(20, "Ambient Send");
    racks.addItem(21, "Drive + POST Master");
    racks.addItem(22, "Parallel Texture");
    menu.addSubMenu("Factory racks", racks);
    menu.addSeparator();
    menu.addItem(1, "Save effect...");
    menu.addItem(2, "Load effect...");
    menu.addItem(3, "Save rack...");
    menu.addItem(4, "Load rack...");
    return menu;
}

void FxPerformancePanel::showPresets()
{
    auto menu = presetsMenu();
    menu.setLookAndFeel(&presets.getLookAndFeel()); // its window would use the default look
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&presets).withStandardItemHeight(28),
                                [safe = juce::Component::SafePointer<FxPerformancePanel>(this)](int result) {
                                    if (safe != nullptr)
                                        safe->handlePresetsResult(result);
                                });
}

// Acts on a menu choice, testing the highest ID range first. A dismissed menu returns 0 and falls
// out at the range check before the file dialog.
void FxPerformancePanel::handlePresetsResult(int result)
{
    if (result >= 1000)
    {
        const auto choice = decodeFxPresetResult(result);
        processor.loadFactoryFxPreset(slot, choice.type, choice.variant, choice.withVoicing, false);
        return;
    }
    if (result >= 20 && result <= 22)
    {
        processor.loadFactoryFxRack(result - 20);
        return;
    }
    if (result < 1 || result > 4)
        return;
    // Odd results save and even ones load; 3 and 4 concern the whole rack.
    const bool save = result == 1 || result == 3, rack = result >= 3;
    // The state to save is taken when the menu item is picked, not when the dialog returns.
    const auto captured = save ? processor.captureFxPreset(slot, rack) : juce::ValueTree();
    dialogs::FileRequest request;
    request.title = i18n::tr(save ? "Save Tembra3 FX preset" : "Load Tembra3 FX preset");
    request.initialFile = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                              .getChildFile(rack ? "Tembra3 Rack.tbfx" : "Tembra3 Effect.tbfx");
    request.patterns = "*.tbfx";
    request.save = save;
    // The slot is fixed now as well: selecting another one while the dialog is open does not
    // redirect the load.
    const int target = slot;
    dialogs::chooseFile(chooser, request,
                        [safe = juce::Component::SafePointer<FxPerformancePanel>(this), save, rack, captured,
                         target](const juce::File& file) {
                            if (safe != nullptr)
                                safe->fileChosen(file, save, rack, captured, target);
                        });
}

// Finishes a save or load. An empty file means the dialog was cancelled and ends quietly. A failed
// write, an unreadable preset or one the processor rejects all leave ok false and lead to the same
// warning.
void FxPerformancePanel::fileChosen(const juce::File& file, bool save, bool rack, const juce::ValueTree& captured,
                                    int targetSlot)
{
    if (file == juce::File())
        return;
    bool ok = false;
    if (save)
        ok = fxpresetfile::write(file, captured);
    else if (const auto preset = fxpresetfile::read(file, rack); preset.isValid())
        ok = processor.applyFxPreset(preset, targetSlot);
    if (!ok)
        dialogs::showWarning(i18n::tr("FX preset"),
                             i18n::tr("The preset could not be saved or loaded. Check the file and its format."));
}
} // namespace tembra::ui::fx
