/*
 * Paints the stage strip from the four public fields as they stand at paint time; nothing is
 * cached, so a changed field shows only after a repaint. Each cell gets a faint background, and
 * the one whose stage code equals the live stage adds a fill, a bottom line and a bright label.
 */
#include "ui/modulation/Tembra3EnvelopeActivity.h"

#include "ui/foundation/Typography.h"

namespace
{
struct Cell
{
    const char* label;
    int stage;
};
// Cells stand in playing order, not code order: delay is drawn first but has code 6, so a cell is
// matched by its code, not its index.
constexpr Cell cells[] = { { "DELAY", 6 },   { "ATTACK", 1 },  { "HOLD", 2 },
                           { "DECAY", 3 },   { "SUSTAIN", 4 }, { "RELEASE", 5 } };
} // namespace

Tembra3EnvelopeActivity::Tembra3EnvelopeActivity()
{
    setInterceptsMouseClicks(false, false);
}

Tembra3EnvelopeActivity::~Tembra3EnvelopeActivity() = default;

void Tembra3EnvelopeActivity::paint(juce::Graphics& g)
{
    const auto text = findColour(juce::Label::textColourId, true);
    const auto thumb = findColour(juce::Slider::thumbColourId, true);
    g.setFont(juce::Font(9.0f));
    const auto bounds = getLocalBounds().toFloat();
    // With a width of 300 the pitch is 50 and a cell 47 wide; progress 0.5 fills 23.5.
    const float e = bounds.getWidth() / 6.0f;
    const float fill = std::clamp(progress, 0.0f, 1.0f);
    for (int i = 0; i < 6; ++i)
    {
        const juce::Rectangle<float> cell(bounds.getX() + e * static_cast<float>(i), bounds.getY(), e - 3.0f,
                                          bounds.getHeight());
        const bool lit = live && stage == cells[i].stage;
        g.setColour(text.withAlpha(lit ? 0.12f : 0.04f));
        g.fillRoundedRectangle(cell, 2.0f);
        if (lit)
        {
            g.setColour(thumb.withAlpha(0.17f + 0.12f * level));
            g.fillRoundedRectangle(cell.withWidth(std::max((e - 3.0f) * fill, 0.0f)), 2.0f);
            g.setColour(thumb);
            g.fillRect(cell.getX(), cell.getBottom() - 1.0f, (e - 3.0f) * fill, 1.0f);
        }
        g.setColour(lit ? thumb : text.withAlpha(0.36f));
        tembra::ui::i18n::drawText(g, cells[i].label, cell.toNearestInt(), juce::Justification::centred);
    }
}
