// Tembra3LookAndFeel: rotary knobs in the ten cap styles, linear sliders,
// the slider layout and the slider text box.
#include "ui/foundation/Tembra3LookAndFeel.h"

void Tembra3LookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void Tembra3LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    LookAndFeel_V4::drawRotarySlider(g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
}

juce::Label* Tembra3LookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    return LookAndFeel_V4::createSliderTextBox(slider);
}

juce::Slider::SliderLayout Tembra3LookAndFeel::getSliderLayout(juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout(slider);
}
