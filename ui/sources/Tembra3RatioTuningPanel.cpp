/*
 * Builds and runs the tuning page of one oscillator: tuning mode, pitch reference, ratio,
 * frequency offset, and a twelve-note scale for quantized pitch modulation. The values live in
 * host parameters whose IDs share the oscillator's prefix, and attachments carry them to and from
 * the controls. The twelve note buttons are the exception: they share a single parameter used as a
 * bit mask, so a click goes through toggleNote into the parameter and changes come back through
 * showScale. Touching the reference, ratio or offset also moves the tuning mode to the ratio
 * setting.
 */
#include "ui/sources/Tembra3RatioTuningPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/sources/SamplePopOverKit.h"

namespace kit = tembra::ui::sampleinspector;

namespace
{
const char* const noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// All twelve note bits set: 2^12 - 1 = 4095.
constexpr int fullScale = 4095;
} // namespace

// The prefix is built from the already clamped oscillatorIndex, and members initialise in
// declaration order, so oscillatorIndex must stay declared before prefix.
Tembra3RatioTuningPanel::Tembra3RatioTuningPanel(Tembra3AudioProcessor& processor, int index)
    : state(processor.getParameterState())
    , oscillatorIndex(juce::jlimit(0, 3, index))
    , prefix(kit::prefixOf(oscillatorIndex))
{
    setComponentID("source.ratioTuning");

    kit::fillCombo(tuningModeBox, { "Oscillator tuning", "Ratio and offset" });
    kit::fillCombo(referenceBox, { "OSC A", "OSC B", "OSC C", "OSC D", "Note" });
    addAndMakeVisible(tuningModeBox);
    addAndMakeVisible(referenceBox);
    tembra::ui::inspector::configureCloseButton(closeButton, *this);

    // If a parameter does not exist, its control is still shown but stays unattached.
    if (state.getParameter(prefix + "VectorPitchV91") != nullptr)
        tuningModeAttachment
            = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, prefix + "VectorPitchV91", tuningModeBox);
    if (state.getParameter(prefix + "VectorPitchSourceV91") != nullptr)
        referenceAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(
            state, prefix + "VectorPitchSourceV91", referenceBox);

    ratioDial.bind(state, prefix + "VectorPitchRatioV91", "RATIO POSITION", "", oscillatorIndex);
    offsetDial.bind(state, prefix + "VectorPitchHzV91", "FREQUENCY OFFSET", "Hz", oscillatorIndex);

    // The attachment has written the reference before the combo's own callback runs.
    referenceBox.onChange = [this] { switchToRatio(); };
    ratioDial.knob.onValueCallback = [this] { switchToRatio(); };
    offsetDial.knob.onValueCallback = [this] { switchToRatio(); };

    for (auto* dial : { &ratioDial, &offsetDial })
    {
        kit::styleDial(*dial, 78);
        addAndMakeVisible(*dial);
    }
    ratioDial.setHelpText("Below 1: division positions -1 = 1/4, 0 = 1/2. At and above 1: a frequency multiplier. "
                          "Drag modulation onto this control.");
    offsetDial.setHelpText(
        "Add a frequency offset after the ratio. Negative resulting frequencies reflect through zero.");

    quantizeButton.setButtonText("QUANTIZE PITCH MODULATION");
    quantizeButton.setClickingTogglesState(true);
    quantizeButton.setTooltip("Quantize pitch modulation and random grain pitch to the selected "
                              "intervals. The played key and fine tuning are retained.");
    quantizeButton.setComponentID("source.pitchMod.quantize");
    addAndMakeVisible(quantizeButton);
    if (state.getParameter(prefix + "PitchQuantizeV220") != nullptr)
        quantizeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
            state, prefix + "PitchQuantizeV220", quantizeButton);

    scaleParameter = state.getParameter(prefix + "PitchScaleV220");
    // The attachment delivers changes on the message thread, even when the host automates from
    // another one, so showScale may touch the buttons directly.
    if (scaleParameter != nullptr)
        scaleAttachment = std::make_unique<juce::ParameterAttachment>(
            *scaleParameter, [this](float value) { showScale(value); }, state.undoManager);

    // The loop index is both the semitone above C and the bit number in the scale mask.
    for (int i = 0; i < 12; ++i)
    {
        auto& button = noteButtons[static_cast<std::size_t>(i)];
        button.setButtonText(noteNames[i]);
        button.setClickingTogglesState(true);
        button.setComponentID("source.pitchMod.note" + juce::String(i));
        button.getProperties().set("accentRole", oscillatorIndex);
        button.onClick = [this, i] { toggleNote(i); };
        addAndMakeVisible(button);
    }

    // Creating a ParameterAttachment does not report the current value; without this call the note
    // buttons would stay off until the next change.
    if (scaleAttachment != nullptr)
        scaleAttachment->sendInitialUpdate();
    setSize(panelWidth, panelHeight);
}

Tembra3RatioTuningPanel::~Tembra3RatioTuningPanel()
{
    // The attachments refer to the controls, so they are released here while those controls still
    // exist, whatever order the members are declared in.
    scaleAttachment.reset();
    quantizeAttachment.reset();
    referenceAttachment.reset();
    tuningModeAttachment.reset();
}

void Tembra3RatioTuningPanel::switchToRatio()
{
    kit::writePlain(state, prefix + "VectorPitchV91", 1.0f);
}

// Recomputes the whole mask from the parameter's current value and changes one bit. With C, E and
// G on, the mask is 1 + 16 + 128 = 145; clicking D# (bit 3) gives 153. Without a scale parameter
// the button still flips, but nothing is stored.
void Tembra3RatioTuningPanel::toggleNote(int note)
{
    if (scaleParameter == nullptr || scaleAttachment == nullptr)
        return;
    const float current = scaleParameter->convertFrom0to1(scaleParameter->getValue());
    auto v = static_cast<unsigned int>(juce::jlimit(0, fullScale, static_cast<int>(current)));
    const unsigned int bit = 1u << static_cast<unsigned int>(note);
    // JUCE flips the toggle before calling onClick, so the button already shows the wanted new
    // state.
    v = noteButtons[static_cast<std::size_t>(note)].getToggleState() ? (v | bit) : (v & ~bit);
    // Wraps the change in its own begin and end gesture, so the host records one click as one
    // edit.
    scaleAttachment->setValueAsCompleteGesture(static_cast<float>(v));
}

// Must not notify: a notification would fire onClick, and toggleNote would write back to the
// parameter while it is being shown.
void Tembra3RatioTuningPanel::showScale(float value)
{
    const int n = juce::jlimit(0, fullScale, static_cast<int>(value));
    for (int i = 0; i < 12; ++i)
        noteButtons[static_cast<std::size_t>(i)].setToggleState(((n >> i) & 1) != 0, juce::dontSendNotification);
}

void Tembra3RatioTuningPanel::paint(juce::Graphics& g)
{
    const auto [palette, accent] = kit::paintChrome(g, *this, kit::frameRole(oscillatorIndex), { 18, 12, 520, 51 },
        "SOURCE / RATIO TUNING", kit::oscillatorName(oscillatorIndex) + "  /  Independent frequency reference");
    // These captions sit just above the two combo boxes, so their positions must move together
    // with the bounds in resized.
    kit::paintNote(g, palette, "TUNING MODE", { 20, 76, 270, 20 });
    kit::paintNote(g, palette, "REFERENCE", { 320, 76, 270, 20 });
}

void Tembra3RatioTuningPanel::resized()
{
    closeButton.setBounds(566, 21, 28, 28);
    tuningModeBox.setBounds(20, 100, 270, 29);
    referenceBox.setBounds(320, 100, 270, 29);
    ratioDial.setBounds(30, 161, 250, 140);
    offsetDial.setBounds(330, 161, 250, 140);
    quantizeButton.setBounds(20, 310, 570, 27);
    // A step of 48 with 43 wide buttons leaves gaps of 5; the last one starts at 20 + 48 * 11 =
    // 548.
    for (int i = 0; i < 12; ++i)
        noteButtons[static_cast<std::size_t>(i)].setBounds(20 + 48 * i, 349, 43, 28);
}
