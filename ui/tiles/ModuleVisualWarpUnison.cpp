// The phase-warp tile (an oscillator's reference wave with and without its
// warp) and the unison spread tile. Every paint reads the current effective
// values; the two reference waves come from the per-thread cache.
#include "ui/tiles/Tembra3ModuleVisual.h"

#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/Tembra3Palette.h"
#include "ui/tiles/SourceReferenceWave.h"

#include <cmath>

// Out-of-range numbers take the colour of the nearest end: -1 is drawn like 0, and 7 like 3, which
// lands in the default branch.
juce::Colour Tembra3ModuleVisual::oscillatorColour(const Tembra3Palette& palette, int oscillator)
{
    switch (juce::jlimit(0, 3, oscillator))
    {
    case 0:
        return palette.accent;
    case 1:
        return palette.roleAccent4;
    case 2:
        return palette.roleAccent1;
    default:
        return palette.roleAccent2;
    }
}

void Tembra3ModuleVisual::warp(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette)
{
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    const float band = std::min(h, 18.0f);
    // The letter uses this clamped copy and so stays within A to D. The wave calls below get the
    // raw index, which they clamp themselves.
    const int n = juce::jlimit(0, 3, index);
    text(g, { x, y, w, band }, "PHASE SHAPE  /  " + juce::String::charToString(static_cast<juce::juce_wchar>('A' + n)),
        palette.textMuted, 9.0f);
    const juce::Rectangle<float> body { x, y + band, w, h - band };
    grid(g, body, palette);

    // Passing this tile makes both reads use effective values, and the null preview sends them
    // through lookUp. Clean and warped have separate cache slots, so drawing one does not evict
    // the other.
    const auto clean = tembraSourceReferenceWave(processor, index, this, false, nullptr);
    const auto warped = tembraSourceReferenceWave(processor, index, this, true, nullptr);
    const float cy = body.getCentreY();
    const float scale = 0.36f * body.getHeight();
    const auto pathOf = [&](const Tembra3SourcePreview::Wave& wave)
    {
        juce::Path path;
        for (size_t i = 0; i < wave.size(); ++i)
        {
            const float sample = std::isfinite(wave[i]) ? wave[i] : 0.0f;
            // Point 255 lands on the right edge, so 256 points span the full width. Screen y grows
            // downward, hence the minus: a sample of 1 sits 36% of the body height above the
            // centre.
            const juce::Point<float> point { x + w * static_cast<float>(i) / 255.0f, cy - scale * sample };
            if (i == 0)
                path.startNewSubPath(point);
            else
                path.lineTo(point);
        }
        return path;
    };
    g.setColour(palette.textMuted.withAlpha(0.4f));
    g.strokePath(pathOf(clean), juce::PathStrokeType(1.0f));
    tembra::ui::module::trace(g, pathOf(warped), oscillatorColour(palette, n), 1.6f);
}

std::vector<Tembra3ModuleVisual::UnisonDot> Tembra3ModuleVisual::unisonDots(juce::Rectangle<float> body) const
{
    const float rawVoices = value("unisonVoices");
    // Converting NaN or a huge float to int is undefined, so the value is checked and clamped
    // first. The count then stays within 1 to 8: 0 voices still give one dot, 16 give eight.
    const int voices = std::isfinite(rawVoices) ? static_cast<int>(juce::jlimit(-1.0f, 1000.0f, rawVoices)) : 0;
    const int count = std::min(std::max(voices, 1), 8);
    const float exponent = 1.0f + 0.02f * value("unisonCurve");
    const float spread = value("stereoSpread") * 0.01f;
    // The vertical spread grows linearly up to 40 cents and then holds: 20 gives 0.5, 80 still
    // gives 1.
    const float rise = juce::jlimit(0.0f, 1.0f, value("detuneCents") / 40.0f);
    const juce::Point<float> radius { 4.0f + 0.15f * body.getWidth() * value("unisonRandomPan") * 0.01f,
        4.0f + 0.3f * body.getHeight() * value("unisonRandomDetune") / 50.0f };
    const auto centre = body.getCentre();

    std::vector<UnisonDot> dots;
    for (int i = 0; i < count; ++i)
    {
        // Places the dots evenly from -1 to 1: four voices give -1, -1/3, 1/3 and 1. A single
        // voice sits at 0, which also avoids dividing by count - 1 = 0.
        const float p = voices < 2 ? 0.0f : 2.0f * static_cast<float>(i) / static_cast<float>(count - 1) - 1.0f;
        // The magnitude is bent and the sign put back, because pow of a negative base with a
        // fractional exponent is NaN. With unisonCurve at 50 the exponent is 2, so -0.5 becomes
        // -0.25. Zero skips pow to keep the middle dot centred even at exponent 0, where pow
        // returns 1.
        const float q = p == 0.0f ? 0.0f : std::copysign(std::pow(std::abs(p), exponent), p);
        dots.push_back({ { centre.x + 0.42f * body.getWidth() * q * spread,
                             centre.y - 0.36f * body.getHeight() * q * rise },
            radius, (q + 1.0f) / 2.0f });
    }
    return dots;
}

void Tembra3ModuleVisual::unison(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette)
{
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    const float band = std::min(h, 20.0f);
    text(g, { x, y, w, band }, "UNISON SPREAD  /  RANDOM RANGE", palette.textSecondary, 9.0f);
    const juce::Rectangle<float> body { x, y + band, w, h - band };
    grid(g, body, palette);
    for (const auto& dot : unisonDots(body))
    {
        const auto colour = palette.accent.interpolatedWith(palette.roleAccent1, dot.mix);
        g.setColour(colour.withAlpha(0.12f));
        g.fillEllipse(juce::Rectangle<float>(2.0f * dot.radius.x, 2.0f * dot.radius.y).withCentre(dot.centre));
        g.setColour(colour);
        g.fillEllipse(juce::Rectangle<float>(6.0f, 6.0f).withCentre(dot.centre));
    }
}
