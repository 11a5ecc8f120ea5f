// A picture of the whole X screen (24-bit true colour), for screenshots of
// the editor on Xvfb that a reviewer looks at; used by the screenshot tool
// and the window tests.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tembra::screengrab
{
// Empty when no display can be opened.
juce::Image captureScreen();
bool savePng(const juce::Image& image, const juce::File& file);
} // namespace tembra::screengrab
