// The header's wordmark "TEMBRA3": seven stroked glyphs, the "3" in the
// accent colour, and the button that opens the logo menu.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace tembra::ui::logo
{
// One glyph: open polylines in the unit cell (x 0..0.95, y 0.06 top to 0.96
// bottom). Glyphs 0..6 are T, E, M, B, R, A and 3.
using Glyph = std::vector<std::vector<juce::Point<float>>>;
constexpr int glyphCount = 7;
const std::array<Glyph, glyphCount>& wordmarkGlyphs();
} // namespace tembra::ui::logo

// Draws the wordmark into the area; the gradient, when given, colours the "3".
void drawTembra3Wordmark(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour textColour,
                         juce::Colour accentColour, const juce::ColourGradient* accentGradient);

// The logo: only a popup-menu click (right button or ctrl), Shift+F10, Return
// or Space call onClick; a plain left click does nothing.
class Tembra3LogoButton : public juce::Button
{
public:
    explicit Tembra3LogoButton(const juce::String& name) : juce::Button(name) {}
    ~Tembra3LogoButton() override = default;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    // Where the accent colour draws (the "3" with its glow), in the button's coordinates.
    juce::Rectangle<int> accentGlyphArea() const;
};
