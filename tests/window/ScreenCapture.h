// A picture of the whole X screen the window tests run on (Xvfb), for
// screenshots that a reviewer looks at.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tembra::test::window
{
// Empty when no display can be opened.
juce::Image captureScreen();
bool savePng(const juce::Image& image, const juce::File& file);
} // namespace tembra::test::window
