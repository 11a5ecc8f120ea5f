/*
 * Edits the impulse design of one rack slot through a local copy held in the controls. The
 * constructor loads the slot's stored design into the toggles and dials without sending
 * notifications, and later edits stay in those controls until apply collects them into a new
 * design for the processor. The slot index is fixed for the panel's life, but the slot's type can
 * change meanwhile, so apply checks it on each press. Layout and painting share fixed coordinates
 * for a 610 by 355 panel.
 */
#include "ui/fx/Tembra3ImpulseDesignPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <cmath>

namespace tembra::ui::fx
{
namespace
{
// The slot type that apply requires before it hands over a design.
constexpr int impulseType = 32;

void setUpDial(juce::Slider& dial, const juce::String& name, double maximum, double step, double middle,
               const juce::String& suffix)
{
    dial.setName(name);
    dial.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    // The dial sweeps 270 degrees clockwise through the top, which lies at 2 pi, and stops at its
    // ends.
    dial.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    dial.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 100, 22);
    dial.setMouseDragSensitivity(240);
    dial.setScrollWheelEnabled(true);
    dial.setWantsKeyboardFocus(true);
    // The lower limit hangs on the exact name: "Impulse size" starts at 10, other names at 0.
    // Renaming that dial changes its range.
    dial.setRange(name == "Impulse size" ? 10.0 : 0.0, maximum, step);
    // The skew is computed from the range already set, so this must follow setRange. For decay, a
    // middle of 1 in 0..32 puts 1 s at half travel.
    dial.setSkewFactorFromMidPoint(middle);
    dial.setTextValueSuffix(suffix);
}

Tembra3Palette paletteOf(const juce::Component& component)
{
    if (const auto* look = dynamic_cast<const Tembra3LookAndFeel*>(&component.getLookAndFeel()))
        return look->getPalette();
    return Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
}
} // namespace

Tembra3ImpulseDesignPanel::Tembra3ImpulseDesignPanel(Tembra3AudioProcessor& p, int s) : processor(p), slot(s)
{
    setComponentID("fx.impulse.design");
    extended.setClickingTogglesState(true);
    minimumPhase.setClickingTogglesState(true);
    setUpDial(size, "Impulse size", 1000.0, 0.01, 100.0, " %");
    size.setComponentID("fx.impulse.design.size");
    setUpDial(decay, "Impulse decay", 32.0, 0.001, 1.0, " s");
    decay.setTooltip("Zero preserves the source decay. Positive values set an exponential tail time.");
    applyButton.onClick = [this] { apply(); };

    const auto design = processor.getFxImpulseDesign(slot);
    extended.setToggleState(design.enabled, juce::dontSendNotification);
    minimumPhase.setToggleState(design.minimumPhase, juce::dontSendNotification);
    // The dials limit values to their ranges, so setUpDial has to run first; a stored size below
    // 10 would show as 10.
    size.setValue(design.lengthPercent, juce::dontSendNotification);
    decay.setValue(design.decaySeconds, juce::dontSendNotification);

    for (juce::Component* c : { static_cast<juce::Component*>(&extended), static_cast<juce::Component*>(&minimumPhase),
                                static_cast<juce::Component*>(&size), static_cast<juce::Component*>(&decay),
                                static_cast<juce::Component*>(&applyButton) })
        addAndMakeVisible(*c);
    inspector::configureCloseButton(close, *this);
    // Setting the size calls resized, which places the children, so it comes last.
    setSize(610, 355);
}

void Tembra3ImpulseDesignPanel::apply()
{
    Tembra3AudioProcessor::ImpulseDesign design;
    design.enabled = extended.getToggleState();
    design.minimumPhase = minimumPhase.getToggleState();
    design.lengthPercent = size.getValue();
    design.decaySeconds = decay.getValue();
    // The model ignores a design for a slot that no longer holds the convolution reverb.
    const bool applies = processor.getFxSlotType(slot) == impulseType;
    // On a type mismatch nothing is sent and the controls keep their values for another press.
    if (applies)
        processor.setFxImpulseDesign(slot, design);
    applyButton.setButtonText(applies ? "APPLIED" : "NOT APPLIED");
}

void Tembra3ImpulseDesignPanel::resized()
{
    // The two columns mirror each other about x = 305: the dials span 70..240 and 370..540.
    close.setBounds(566, 21, 28, 28);
    extended.setBounds(20, 80, 270, 28);
    minimumPhase.setBounds(320, 80, 270, 28);
    size.setBounds(70, 151, 170, 130);
    decay.setBounds(370, 151, 170, 130);
    applyButton.setBounds(225, 307, 160, 30);
}

void Tembra3ImpulseDesignPanel::paint(juce::Graphics& g)
{
    const auto palette = paletteOf(*this);
    const auto b = getLocalBounds().toFloat();
    module::panel(g, { b.getX() + 1.0f, b.getY() + 1.0f, std::max(b.getWidth() - 2.0f, 0.0f), std::max(b.getHeight() - 5.0f, 0.0f) },
                  palette, palette.roleAccent4, true, false);
    inspector::heading(g, { 18, 12, 520, 51 }, palette, palette.roleAccent4, "IMPULSE / DESIGN",
                       "FX " + juce::String(slot + 1) + "  /  Original response shaping");
    g.setFont(style::font(11.0f, true));
    g.setColour(palette.textSecondary);
    // These captions share the x and width of the dials placed in resized and end 5 pixels above
    // them, so move both together.
    i18n::drawFittedText(g, "SIZE", { 70, 126, 170, 20 }, juce::Justification::centredLeft, 1, 0.72f);
    i18n::drawFittedText(g, "DECAY / ZERO = SOURCE", { 370, 126, 170, 20 }, juce::Justification::centredLeft, 1, 0.72f);
}
} // namespace tembra::ui::fx
