/*
 * Draws the backdrop card of the audition controls from three stored values: progress, wave phase
 * and whether the waves move. `update` stores them and asks for a repaint; `paint` later reads
 * them back, together with `waveArea`, which the layout sets directly. Nothing here keeps time, so
 * the waves and the bar move only as often as `update` brings new values. The strip lets mouse
 * clicks through.
 */
#include "ui/presets/Tembra3PresetAuditionStrip.h"

#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"

#include <cmath>

namespace
{
// 33 points make 32 straight segments per wave, enough to look smooth at the small heights drawn
// here.
constexpr int wavePoints = 33;
constexpr int waveLines = 3;
} // namespace

Tembra3PresetAuditionStrip::Tembra3PresetAuditionStrip()
{
    setComponentID("preset.audition.strip");
    setInterceptsMouseClicks(false, false);
}

Tembra3PresetAuditionStrip::~Tembra3PresetAuditionStrip() = default;

void Tembra3PresetAuditionStrip::update(float newProgress, float newPhase, bool shouldAnimate)
{
    // Exact comparison is intended: the smallest change repaints, and an idle strip fed the same
    // values costs nothing.
    if (newProgress == progress && newPhase == phase && shouldAnimate == animate)
        return;
    progress = newProgress;
    phase = newPhase;
    animate = shouldAnimate;
    repaint();
}

void Tembra3PresetAuditionStrip::paint(juce::Graphics& g)
{
    // Under a look-and-feel of another class the cast gives null, and the spectral palette stands
    // in.
    const auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    const auto palette = lnf != nullptr ? lnf->getPalette() : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    const float w = (float) std::max(getWidth() - 1, 0);
    const float h = (float) std::max(getHeight() - 1, 0);
    // The half-pixel offset centres the one-pixel outline on whole pixels, which keeps it sharp.
    const juce::Rectangle<float> card { 0.5f, 0.5f, w, h };

    // Card.
    g.setGradientFill(juce::ColourGradient(palette.surface, card.getX(), card.getY(), palette.panelRaised, card.getRight(),
                                           card.getBottom(), false));
    g.fillRoundedRectangle(card, 7.0f);
    g.setColour(palette.accentSoft.withAlpha(0.65f));
    g.drawRoundedRectangle(card, 7.0f, 1.0f);

    // Waves, clipped to the display area.
    {
        juce::Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(waveArea);
        const float left = (float) waveArea.getX() + 3.0f;
        const float span = (float) std::max(waveArea.getWidth() - 6, 0);
        const float height = (float) std::max(waveArea.getHeight(), 0);
        const float centre = (float) waveArea.getY() + 0.5f * height;
        // The swing is capped at 4 px: a 10 px area gives 2.4, a 40 px area gives 4 instead of
        // 9.6. Wave k adds k pixels to it.
        const float amplitude = std::min(0.24f * height, 4.0f);
        const float shift = animate ? phase : 0.0f;
        for (int k = 0; k < waveLines; ++k)
        {
            juce::Path line;
            for (int i = 0; i < wavePoints; ++i)
            {
                const float t = (float) i / (float) (wavePoints - 1);
                const float x = left + span * t;
                // The first sine is an envelope that is zero at both ends, so the waves stay
                // pinned to the centre line there; the second one travels with `shift`.
                const float y = centre
                                + (amplitude + (float) k) * std::sin(juce::MathConstants<float>::pi * t)
                                      * std::sin(9.0f * t + shift + (float) k);
                if (i == 0)
                    line.startNewSubPath(x, y);
                else
                    line.lineTo(x, y);
            }
            // Dividing by 2 spreads the blend over 0, 0.5 and 1 for three waves; change it along
            // with `waveLines`.
            const auto colour = palette.accent.interpolatedWith(palette.roleAccent1, (float) k / 2.0f);
            g.setColour(colour.withAlpha(animate ? 0.08f : 0.04f));
            g.strokePath(line, juce::PathStrokeType(6.0f));
            g.setColour(colour.withAlpha(animate ? 0.28f : 0.13f));
            g.strokePath(line, juce::PathStrokeType(1.0f));
        }
    }

    // Progress bar.
    const juce::Rectangle<float> track { 0.5f + 12.0f, 0.5f + h - 7.0f, std::max(w - 24.0f, 0.0f), 2.0f };
    g.setColour(palette.accentSoft.withAlpha(0.45f));
    g.fillRoundedRectangle(track, 1.0f);
    g.setColour(palette.accent.withAlpha(0.78f));
    // A progress of 0.25 on a 200 px track fills 50 px.
    g.fillRoundedRectangle(track.withWidth(std::max(track.getWidth() * progress, 0.0f)), 1.0f);
}
