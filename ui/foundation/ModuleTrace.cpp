#include "ui/foundation/ModuleTrace.h"

namespace tembra::ui::module
{
void trace(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    g.setColour(colour.withMultipliedAlpha(0.07f));
    g.strokePath(path, juce::PathStrokeType(width + 7.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour(colour.withMultipliedAlpha(0.18f));
    g.strokePath(path, juce::PathStrokeType(width + 3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace tembra::ui::module
