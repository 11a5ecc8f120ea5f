/*
 * Draws the glow, haze and sparkle of the pictures from a light record passed in by the caller.
 * Level and mix are first reduced to one energy value, which then scales widths, opacities and
 * motion amplitudes. fxTraceStrokes and fxHazeLights turn the record into plain numbers, and
 * paintFxLightTrace and paintFxHaze draw with them. Nothing is kept between calls: movement comes
 * from sines of light.time, so the same record and arguments give the same picture.
 */
#include "ui/fx/pictures/FxLightPainting.h"

#include <array>
#include <cmath>

namespace tembra::ui
{
using fxpicture::finiteOr0;
using fxpicture::signedFraction;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Light energy of a record whose fields may be anything.
float energyOf(const FxResponseLight& light) noexcept
{
    // The mix is raised to at least 0 before the square root, which would otherwise give NaN for a
    // negative value. Output 0.5, input 0.5 and mix 0.25 give 0.5 * 0.5 = 0.25.
    const float mix = std::max(finiteOr0(light.mix), 0.0f);
    return finiteOr0((0.62f * finiteOr0(light.output) + 0.38f * finiteOr0(light.input)) * std::sqrt(mix));
}

// The transient decays exponentially: half a second after it, exp(-3) leaves about 5 percent, and
// at the default age of 12 practically nothing. A non-finite result reads as no flare.
float flareFade(const FxResponseLight& light) noexcept
{
    return finiteOr0(light.flare * std::exp(-6.0f * light.flareAge) * std::sqrt(std::max(light.mix, 0.0f)));
}
} // namespace

float fxLightEnergy(const FxResponseLight& light) noexcept
{
    return energyOf(light);
}

juce::Colour fxLightInk(juce::Colour colour)
{
    return colour.withMultipliedSaturation(1.18f).interpolatedWith(juce::Colours::white, 0.08f);
}

void fxFlare(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float intensity)
{
    // Written as a negated comparison so that a NaN radius is rejected too.
    if (!(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(centre.x) || !std::isfinite(centre.y))
        return;
    // The intensity replaces the alpha of the colour passed in, so a translucent colour does not
    // dim the flare.
    const auto c = colour.withAlpha(juce::jlimit(0.0f, 1.0f, finiteOr0(intensity)));
    if (c.getAlpha() == 0)
        return;
    // The gradient reaches zero alpha exactly at the radius of the filled circle, so no rim shows.
    // The two inner stops make a bright core with a long faint tail.
    juce::ColourGradient gradient(c, centre, c.withAlpha(0.0f), centre.translated(radius, 0.0f), true);
    gradient.addColour(0.24, c.withMultipliedAlpha(0.56f));
    gradient.addColour(0.66, c.withMultipliedAlpha(0.12f));
    g.setGradientFill(gradient);
    g.fillEllipse(juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(centre));
}

FxTraceStrokes fxTraceStrokes(const FxResponseLight& light, float thickness) noexcept
{
    const float e = energyOf(light);
    FxTraceStrokes s;
    // At quality 1 the glow fields stay 0, which paintFxLightTrace takes as the sign to skip that
    // stroke. Otherwise, thickness 2 and energy 0.5 give a glow 2 + 7 + 3 = 12 wide with alpha
    // 0.08.
    if (light.quality != 1)
    {
        s.glowWidth = thickness + 7.0f + 6.0f * e;
        s.glowAlpha = 0.035f + 0.09f * e;
    }
    s.mateWidth = thickness + 2.5f + 2.0f * e;
    s.mateAlpha = 0.13f + 0.23f * e;
    s.coreWidth = thickness + 0.25f * e;
    s.highlightMix = 0.19f + 0.3f * e;
    s.fillAlpha = 0.1f + 0.19f * e;
    return s;
}

void paintFxLightTrace(juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> area, juce::Colour colour,
                       juce::Colour companion, const FxResponseLight& light, float thickness, bool fill)
{
    if (path.isEmpty())
        return;
    const auto s = fxTraceStrokes(light, thickness);
    // The colour's alpha is taken out here and multiplied into each stroke; the fill uses
    // fillAlpha alone.
    const float a = colour.getFloatAlpha();
    const auto base = colour.withAlpha(1.0f);
    const auto mate = base.interpolatedWith(companion.withAlpha(1.0f), 0.63f);
    const auto highlight = base.interpolatedWith(juce::Colours::white, s.highlightMix);

    if (fill)
    {
        // The outline is closed through the bottom right and then the bottom left corner, so the
        // path should be one open curve running left to right, or the closing edges cross it.
        juce::Path body(path);
        body.lineTo(area.getBottomRight());
        body.lineTo(area.getBottomLeft());
        body.closeSubPath();
        g.setGradientFill(juce::ColourGradient(base.withAlpha(s.fillAlpha), area.getCentreX(), area.getY(),
                                               mate.withAlpha(0.0f), area.getCentreX(), area.getBottom(), false));
        g.fillPath(body);
    }
    // A zero-width stroke that is never drawn; it holds the joint and end style shared by the two
    // soft strokes.
    const juce::PathStrokeType glow(0.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    if (s.glowWidth > 0.0f)
    {
        g.setColour(base.withAlpha(a * s.glowAlpha));
        g.strokePath(path, juce::PathStrokeType(s.glowWidth, glow.getJointStyle(), glow.getEndStyle()));
    }
    // Strokes go from widest to narrowest, so the core ends up on top.
    g.setColour(mate.withAlpha(a * s.mateAlpha));
    g.strokePath(path, juce::PathStrokeType(s.mateWidth, glow.getJointStyle(), glow.getEndStyle()));

    juce::ColourGradient core(base.withAlpha(a), area.getX(), area.getCentreY(), mate.withAlpha(0.92f * a),
                              area.getRight(), area.getCentreY(), false);
    core.addColour(0.5, highlight.withAlpha(a));
    g.setGradientFill(core);
    g.strokePath(path, juce::PathStrokeType(s.coreWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

FxHazeLights fxHazeLights(const FxResponseLight& light) noexcept
{
    const float e = energyOf(light);
    FxHazeLights h;
    h.layers = light.quality == 1 ? 3 : 5;
    // Near silence the flare and motes are dropped and the bands alone remain. Above that, a fade
    // of 0.5 and energy 0.5 give 0.21 + 0.12 = 0.33, and motes also need quality 2 or more.
    if (e > 0.012f)
    {
        h.flareIntensity = 0.42f * flareFade(light) + 0.24f * e;
        h.motes = light.quality >= 2 ? 12 : 0;
    }
    return h;
}

void paintFxHaze(juce::Graphics& g, juce::Rectangle<float> area, const Tembra3Palette& palette, juce::Colour first,
                 juce::Colour second, const FxResponseLight& light, float density, float focus)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (!(w > 0.0f && h > 0.0f))
        return;
    density = finiteOr0(density);
    focus = finiteOr0(focus);
    // Restores the caller's clip and fill when the function returns.
    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(area.getSmallestIntegerContainer());

    const auto c1 = palette.well.interpolatedWith(first, 0.035f);
    const auto c2 = c1.interpolatedWith(second, 0.14f);
    g.setGradientFill(juce::ColourGradient(c1, x, y + h, c2, x + w, y, false));
    g.fillRoundedRectangle(area, 5.0f);

    const float e = energyOf(light);
    const float time = finiteOr0(light.time);
    const auto lights = fxHazeLights(light);
    const float cy = y + 0.5f * h;
    const float am = 0.08f + 0.11f * e;
    const float b0 = 0.043f + 0.2f * e + 0.075f * flareFade(light);
    // The divisor 48 used below is stations - 1, so t runs from 0 to 1; change them together.
    constexpr int stations = 49;
    std::array<float, stations> centre {}, half {};
    for (int n = 0; n < lights.layers; ++n)
    {
        const float fn = static_cast<float>(n);
        // Odd layers drift against even ones and higher layers move faster: layer 0 at 0.28
        // radians per second, layer 1 at -0.345.
        const float phi = time * (0.28f + 0.065f * fn) * ((n % 2) != 0 ? -1.0f : 1.0f);
        const float thick = h * (0.075f + 0.043f * fn + 0.1f * density + 0.075f * e);
        const float sharp = 0.95f + 0.24f * fn;
        for (int k = 0; k < stations; ++k)
        {
            const float t = static_cast<float>(k) / 48.0f;
            const float s = std::sin(pi * t);
            // The term 0.115 * (fn - 2) stacks the layers: layer 0 rests 23 percent of the height
            // above the middle and layer 2 on it. The factor s fades both waves out towards the
            // ends.
            centre[static_cast<std::size_t>(k)] =
                cy + h * (am * s * std::sin(phi + 1.61f * fn + 7.2f * t) + 0.115f * (fn - 2.0f)
                          + 0.06f * s * std::sin(15.0f * t - 0.7f * fn - 0.75f * phi));
            const float d = (t - focus) * sharp;
            // The squared sine pinches the band shut at both ends. The last factor is 1 at the
            // focus and falls towards 0.28 away from it; at d = 0.5 it is 0.28 + 0.72 / 2.5 =
            // 0.568.
            half[static_cast<std::size_t>(k)] = s * s * thick * (0.28f + 0.72f / (1.0f + 6.0f * d * d));
        }
        const auto colour = (n % 2) == 0 ? first : second;
        // The limits keep the coloured stop between the two transparent ends of the gradient.
        const float spot = juce::jlimit(0.14f, 0.86f, focus + 0.15f * std::sin(phi + 1.27f * fn));
        // Five nested copies, from full width down to 0.28 of it, build a soft edge. Their opacity
        // factors 0.08, 0.14, 0.20, 0.26 and 0.32 add up to 1, so b0 sets the strength at the
        // core.
        for (int j = 0; j < 5; ++j)
        {
            const float sc = 1.0f - 0.18f * static_cast<float>(j);
            juce::Path band;
            for (int k = 0; k < stations; ++k)
            {
                const juce::Point<float> p { x + w * static_cast<float>(k) / 48.0f,
                                             centre[static_cast<std::size_t>(k)] - sc * half[static_cast<std::size_t>(k)] };
                if (k == 0)
                    band.startNewSubPath(p);
                else
                    band.lineTo(p);
            }
            // The lower edge is walked backwards so that the outline closes without crossing
            // itself.
            for (int k = stations - 1; k >= 0; --k)
                band.lineTo(x + w * static_cast<float>(k) / 48.0f,
                            centre[static_cast<std::size_t>(k)] + sc * half[static_cast<std::size_t>(k)]);
            band.closeSubPath();
            juce::ColourGradient fillGradient(colour.withAlpha(0.0f), x, cy, colour.withAlpha(0.0f), x + w, cy, false);
            fillGradient.addColour(spot, colour.withAlpha(juce::jlimit(0.0f, 1.0f, b0 * (0.08f + 0.06f * static_cast<float>(j)))));
            // Clipped to the band: the renderer sizes a path's edge table to
            // the clip, and the band's flat ends grow it many times.
            const juce::Graphics::ScopedSaveState bandClip(g);
            g.reduceClipRegion(band.getBounds().expanded(1.0f).getSmallestIntegerContainer());
            g.setGradientFill(fillGradient);
            g.fillPath(band);
        }
    }

    if (e > 0.012f)
    {
        const float q = juce::jlimit(0.18f, 0.82f, focus + 0.16f * std::sin(0.73f * time));
        fxFlare(g, { x + q * w, cy }, h * (0.52f + 0.33f * density), first, lights.flareIntensity);
    }
    for (int i = 0; i < lights.motes; ++i)
    {
        const float fi = static_cast<float>(i);
        const float bright = juce::square(0.5f + 0.5f * std::sin(2.4f * fi + 1.9f * time));
        const auto colour = (i % 2) == 0 ? first : second;
        // Steps of 0.618034 scatter neighbouring motes: at time 0 the fractions are 0, 0.618,
        // 0.236 and 0.854. With a clock that is not negative, px stays within 0.07..0.93.
        const float px = 0.07f + 0.86f * signedFraction(time * (0.014f + 0.003f * static_cast<float>(i % 3)) + 0.618034f * fi);
        const float py = 0.5f + (0.1f + 0.22f * density) * std::sin(2.1f * fi + 10.8f * px + 0.51f * time);
        const float diameter = 0.65f + 0.95f * bright;
        g.setColour(colour.withAlpha(juce::jlimit(0.0f, 1.0f, 0.64f * e * bright)));
        g.fillEllipse(juce::Rectangle<float>(diameter, diameter).withCentre({ x + px * w, y + py * h }));
    }
}
} // namespace tembra::ui
