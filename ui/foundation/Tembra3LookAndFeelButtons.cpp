// Tembra3LookAndFeel: text buttons by role, toggle buttons, combo boxes and
// text-editor outlines.
#include "ui/foundation/Tembra3LookAndFeel.h"

void Tembra3LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool hover, bool down)
{
    LookAndFeel_V4::drawButtonBackground(g, button, backgroundColour, hover, down);
}

juce::Font Tembra3LookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    return LookAndFeel_V4::getTextButtonFont(button, buttonHeight);
}

void Tembra3LookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool hover, bool down)
{
    LookAndFeel_V4::drawButtonText(g, button, hover, down);
}

void Tembra3LookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool hover, bool down)
{
    LookAndFeel_V4::drawToggleButton(g, button, hover, down);
}

void Tembra3LookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    LookAndFeel_V4::drawTextEditorOutline(g, width, height, editor);
}

void Tembra3LookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                      int buttonW, int buttonH, juce::ComboBox& box)
{
    LookAndFeel_V4::drawComboBox(g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}

juce::Font Tembra3LookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    return LookAndFeel_V4::getComboBoxFont(box);
}

void Tembra3LookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    LookAndFeel_V4::positionComboBoxText(box, label);
}

void Tembra3LookAndFeel::drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    LookAndFeel_V4::drawComboBoxTextWhenNothingSelected(g, box, label);
}
