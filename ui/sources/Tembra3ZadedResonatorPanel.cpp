/*
 * Builds a fixed-size pop-over that binds one combo box and four dials to the resonator parameters
 * of a single oscillator. The constructor does all the wiring: it clamps the index, derives a
 * parameter prefix from it and joins the controls to the processor's parameter state. Painting
 * needs no more than the stored index, which selects the colours.
 */
#include "ui/sources/Tembra3ZadedResonatorPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/sources/SamplePopOverKit.h"

namespace kit = tembra::ui::sampleinspector;

Tembra3ZadedResonatorPanel::Tembra3ZadedResonatorPanel(Tembra3AudioProcessor& processor, int index)
    : oscillatorIndex(juce::jlimit(0, 3, index))
{
    auto& state = processor.getParameterState();
    const auto r = kit::prefixOf(oscillatorIndex) + "ZadedResonator";
    setSize(panelWidth, panelHeight);
    setComponentID("zaded.sample.resonator");

    tembra::ui::inspector::configureCloseButton(closeButton, *this);
    closeButton.setBounds(498, 14, 28, 27);

    modelBox.setComponentID("zaded.sample.resonator.model");
    modelBox.getProperties().set("accentRole", oscillatorIndex);
    // The items go in before the attachment is made, so there are entries to map when it binds.
    kit::fillCombo(modelBox, { "Saved eight-band", "Harmonic six-band" });
    modelBox.setBounds(16, 49, 310, 28);
    addAndMakeVisible(modelBox);
    // Without this parameter the box is still shown, but nothing is bound to it.
    if (state.getParameter(r + "ModelV229") != nullptr)
        modelAttachment = std::make_unique<tembra::ui::IdMappedComboAttachment>(state, r + "ModelV229", modelBox);

    struct DialSpec
    {
        Tembra3Dial& dial;
        const char* field;
        const char* caption;
        const char* unit;
        const char* help;
    };
    const DialSpec specs[] = {
        { mixDial, "Mix", "MIX", "%", "Blend the sample with the selected pitch-following resonator circuit." },
        { tuneDial, "Coarse", "TUNE", "st", "Tune the resonator relative to the sample's pitch." },
        { resonanceDial, "Resonance", "RESONANCE", "%", "Resonance increases the emphasis and decay of each band." },
        { inharmonicityDial, "Inharmonicity", "INHARMONICITY", "%",
            "Spread resonant bands away from their harmonic relationship." },
    };
    // The dials start at 8, 140, 272 and 404. The last one ends at 532, the right edge of the well
    // that paint() draws, so both layouts must change together.
    int x = 8;
    for (const auto& spec : specs)
    {
        spec.dial.bind(state, r + spec.field + "V217", spec.caption, spec.unit, oscillatorIndex);
        spec.dial.compactReadout = true;
        spec.dial.setBounds(x, 105, 128, 113);
        addAndMakeVisible(spec.dial);
        x += 132;
    }
    for (const auto& spec : specs)
        spec.dial.setHelpText(spec.help);
}

Tembra3ZadedResonatorPanel::~Tembra3ZadedResonatorPanel()
{
    // Unbinds the box while it still exists.
    modelAttachment.reset();
}

void Tembra3ZadedResonatorPanel::paint(juce::Graphics& g)
{
    const auto [palette, accent]
        = kit::paintChrome(g, *this, oscillatorIndex, { 16, 13, 460, 29 }, "SAMPLE RESONATOR", {});
    tembra::ui::module::panel(g, { 8.0f, 91.0f, 524.0f, 133.0f }, palette, accent, false, false);
}
