/*
 * Sets up a toggle and a level bar, ties both to host parameters and shows the level as a
 * percentage. bind does the whole set-up and finishes by routing the bar's text through levelText
 * and levelFromText, so those two must stay inverses of each other apart from rounding.
 */
#include "ui/synth/Tembra3FixedVelocityControl.h"

#include "ui/foundation/Typography.h"

Tembra3FixedVelocityControl::~Tembra3FixedVelocityControl()
{
    // Each attachment refers to its widget, so both go while the slider and button still exist,
    // whatever the member order.
    levelAttachment.reset();
    enabledAttachment.reset();
}

juce::String Tembra3FixedVelocityControl::levelText(double level)
{
    return juce::String(juce::jlimit(0.0, 100.0, level * 100.0 / 127.0), 1) + "%";
}

double Tembra3FixedVelocityControl::levelFromText(const juce::String& text)
{
    const double number = text.trim().getDoubleValue(); // leading number; a trailing "%" is ignored
    // Text without a leading number reads as 0, and anything above 100 is capped, so "150" gives
    // 127.
    return number < 0.0 ? 0.0 : std::min(number, 100.0) * 127.0 / 100.0;
}

void Tembra3FixedVelocityControl::bind(juce::AudioProcessorValueTreeState& state, const juce::String& idPrefix)
{
    setComponentID(idPrefix);
    enabledButton.setButtonText("Fix Level");
    enabledButton.setClickingTogglesState(true);
    enabledButton.setComponentID(idPrefix + ".enabled");
    enabledButton.setTooltip("Use a fixed note velocity regardless of how hard you play.");

    levelSlider.setSliderStyle(juce::Slider::LinearBar);
    levelSlider.setTextBoxStyle(juce::Slider::TextBoxLeft, false, 58, 24);
    levelSlider.setTextBoxIsEditable(true);
    levelSlider.setRange(0.0, 127.0, 1.0);
    levelSlider.setName("fixedVelocityLevel");
    levelSlider.setComponentID(idPrefix + ".level");
    levelSlider.setTooltip("Fixed note level from 0% to 100%. Zero silences new notes. Applies to MIDI, the keyboard "
                           "and ARP / sequencer.");
    levelSlider.getProperties().set("parameterId", "fixedVelocityLevel");
    tembra::ui::style::setButtonRole(enabledButton, tembra::ui::style::ButtonRole::quiet);
    addAndMakeVisible(enabledButton);
    addAndMakeVisible(levelSlider);

    enabledAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        state, "fixedVelocityEnabled", enabledButton);
    levelAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        state, "fixedVelocityLevel", levelSlider);
    // Must follow the slider attachment, whose constructor installs the parameter's own text
    // functions. updateText then redraws the value already shown as a percentage.
    levelSlider.textFromValueFunction = [](double value) { return levelText(value); };
    levelSlider.valueFromTextFunction = [](const juce::String& text) { return levelFromText(text); };
    levelSlider.updateText();
}

void Tembra3FixedVelocityControl::resized()
{
    enabledButton.setBounds(0, 0, 94, getHeight());
    // The bar starts 6 px after the button and keeps at least the 58 px its text box needs.
    levelSlider.setBounds(100, 0, std::max(58, getWidth() - 100), getHeight());
}
