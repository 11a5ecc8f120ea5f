/*
 * Turns a patch's parameter values into a handful of drawing numbers and paints them as a bundle
 * of moving curves. setPatch() derives the fixed numbers once, advance() moves only the phase and
 * the level, and paint() computes all curves afresh from both. Times are mapped to fractions of
 * the plot width, so the envelope is a stylised shape and not a time axis. advance() needs a clock
 * that keeps rising, and treats a stored time of 0 as "no previous step".
 */
#include "ui/presets/Tembra3PresetGeneratorArtwork.h"

#include "content/presets/generator/GeneratorSettings.h"

#include "ui/foundation/HeadlessShowing.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <array>
#include <cmath>
#include <map>

namespace
{
using tembra::preset::generator::Kind;

// Curve frequency of each kind (Bass .. Texture).
constexpr std::array<float, 8> kindFrequency { 1.6f, 3.6f, 1.75f, 3.2f, 2.45f, 4.5f, 2.6f, 3.15f };
constexpr int curveCount = 6;
// 97 points make 96 segments, 4 px each in a plot 384 px wide.
constexpr int curvePoints = 97;
constexpr float tempoSyncedRate = 1.4f;
constexpr double stepMsLow = 64.0, stepMsHigh = 31.0, longestStepMs = 100.0;
constexpr float levelFollow = 0.28f;

float clamp01(float v)
{
    return juce::jlimit(0.0f, 1.0f, v);
}
} // namespace

Tembra3PresetGeneratorArtwork::Tembra3PresetGeneratorArtwork()
{
    setComponentID("preset.generator.artwork");
    setInterceptsMouseClicks(false, false);
    setAccessible(false);
}

void Tembra3PresetGeneratorArtwork::setPatch(const tembra::preset::generator::Patch* patch)
{
    // With null the derived numbers keep their old values; hasPatch alone stops paint() from using
    // them.
    hasPatch = patch != nullptr;
    motionPhase = 0.0f;
    lastTickMs = 0.0;
    if (patch != nullptr)
    {
        // The last write of an ID counts.
        std::map<juce::String, float> values;
        for (const auto& [id, value] : patch->values)
            values[id] = value;
        const auto read = [&values](const char* id, float fallback) {
            const auto found = values.find(id);
            return found != values.end() ? found->second : fallback;
        };
        // The limit also protects paint(), which uses kind as an index into the eight frequencies.
        kind = juce::jlimit(0, 7, patch->kind);
        // The envelope times become fractions of the curve's length, capped at the divisor. An
        // attack of 425 ms gives 0.035 + 0.14 = 0.175.
        attack = 0.035f + 0.28f * clamp01(read("attackMs", 0.0f) / 850.0f);
        decay = 0.09f + 0.32f * clamp01(read("decayMs", 0.0f) / 1400.0f);
        // 50 percent gives a height of 0.5, and 100 percent gives 0.86.
        sustain = 0.14f + 0.0072f * read("sustainPercent", 0.0f);
        release = 0.1f + 0.27f * clamp01(read("releaseMs", 0.0f) / 2100.0f);
        // Five octaves above 400 Hz span the range: 400 Hz is 0, 12800 Hz is 1, and the fallback
        // of 2000 Hz lands near 0.46.
        brightness = clamp01(std::log2(read("filterCutoffHz", 2000.0f) / 400.0f) / 5.0f);
        // A synced LFO gets one fixed rate, since no tempo is read here. A free one at 4 Hz gives
        // 0.22 + 1.1 = 1.32; negative rates are raised to 0 before the square root.
        motionRate = read("lfo1TempoSync", 0.0f) > 0.5f ? tempoSyncedRate
                                                         : 0.22f + 0.55f * std::sqrt(std::max(read("lfo1RateHz", 0.0f), 0.0f));
        width = 0.65f + 0.013f * std::abs(read("osc2Pan", 0.0f));
        // The low ten bits of the text's hash become an angle below a full turn. It shifts the
        // phase of the curves, not their colour, so equal name and summary give the same picture
        // each time.
        hue = static_cast<float>((patch->name + patch->summary).hashCode() & 0x3ff) * juce::MathConstants<float>::twoPi
              / 1024.0f;
    }
    repaint();
}

void Tembra3PresetGeneratorArtwork::advance(double nowMs, int visualLevel, float outputLevel)
{
    if (!hasPatch || !tembra::ui::isShowingOrUnderHeadlessRoot(*this, headlessRoot))
    {
        // Forgetting the time makes the first step after the page reappears a zero step, so the
        // curves don't jump.
        lastTickMs = 0.0;
        return;
    }
    if (visualLevel <= 0)
    {
        // The rest position is drawn once; after that, ticks at level 0 cause no repaint.
        if (motionPhase != 0.0f || level != 0.0f)
        {
            motionPhase = 0.0f;
            level = 0.0f;
            repaint();
        }
        lastTickMs = 0.0;
        return;
    }
    // Returns without storing the time, so short ticks add up until a step is due.
    if (lastTickMs > 0.0 && nowMs - lastTickMs < (visualLevel == 1 ? stepMsLow : stepMsHigh))
        return;
    // A stall of two seconds moves the curves by only 0.1 s.
    const double dt = lastTickMs > 0.0 ? std::min(nowMs - lastTickMs, longestStepMs) / 1000.0 : 0.0;
    motionPhase += static_cast<float>(dt) * motionRate;
    lastTickMs = nowMs;
    // An infinite or NaN level counts as silence; otherwise it would stay in the smoothed value
    // for good. From 0, an output of 0.25 has the target 0.6, and the first step reaches 0.168.
    const float target = std::isfinite(outputLevel) ? clamp01(2.4f * outputLevel) : 0.0f;
    level += levelFollow * (target - level);
    repaint();
}

void Tembra3PresetGeneratorArtwork::paint(juce::Graphics& g)
{
    const auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    const auto palette = lnf != nullptr ? lnf->getPalette() : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    const auto box = getLocalBounds().toFloat().withTrimmedLeft(0.5f).withTrimmedTop(0.5f).withWidth(
        static_cast<float>(getWidth()) - 1.0f).withHeight(static_cast<float>(getHeight()) - 1.0f);
    if (!(box.getWidth() > 0.0f) || !(box.getHeight() > 0.0f))
        return;

    const auto accent = palette.roleAccent4.interpolatedWith(palette.accent, brightness);
    const auto second = palette.roleAccent1.interpolatedWith(palette.roleAccent2, 0.55f * brightness);

    g.setGradientFill(juce::ColourGradient(palette.well, box.getX(), box.getBottom(),
                                           palette.panelRaised.interpolatedWith(accent, 0.055f), box.getRight(), box.getY(),
                                           false));
    g.fillRoundedRectangle(box, 7.0f);
    g.setColour(palette.outline);
    g.drawRoundedRectangle(box, 7.0f, 1.0f);

    // In a low box the title shrinks first, down to nothing, after the 16 px of margins.
    const float titleHeight = std::min(16.0f, std::max(box.getHeight() - 16.0f, 0.0f));
    const juce::Rectangle<float> title { box.getX() + 13.0f, box.getY() + 8.0f, box.getWidth() - 26.0f, titleHeight };
    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(11.0f, true));
    tembra::ui::i18n::drawText(g, "SOUND SHAPE", title.getSmallestIntegerContainer(), juce::Justification::centredLeft);

    const float plotX = box.getX() + 13.0f;
    const float plotW = box.getWidth() - 26.0f;
    const float plotH = box.getHeight() - 16.0f - titleHeight;
    // Without a patch, or with a box lower than 44 px, only the frame and the title remain.
    if (!hasPatch || plotH < 12.0f)
        return;
    const float centreY = title.getY() + titleHeight + plotH / 2.0f;

    // Grid.
    g.setColour(accent.withAlpha(0.1f));
    g.drawLine(plotX, centreY, plotX + plotW, centreY, 1.0f);
    for (int k = 1; k <= 11; ++k)
    {
        const float x = plotX + plotW * static_cast<float>(k) / 12.0f;
        g.drawLine(x, centreY - 0.08f * plotH, x, centreY + 0.08f * plotH, 1.0f);
    }

    // The bloom sits just behind the attack's peak and brightens with the level.
    tembra::ui::workspaceArt::bloom(g, { plotX + plotW * (attack + 0.12f), centreY }, 0.57f * plotH, accent,
                                    0.14f + 0.13f * level);

    const float frequency = kindFrequency[static_cast<size_t>(kind)] + 0.8f * brightness;
    const float wobble = kind == static_cast<int>(Kind::texture) ? 0.24f : 0.08f;
    const bool arpeggio = kind == static_cast<int>(Kind::arpeggio);
    for (int j = 0; j < curveCount; ++j)
    {
        const float d = static_cast<float>(j) / static_cast<float>(curveCount - 1);
        const auto colour = accent.interpolatedWith(second, d);
        juce::Path curve;
        for (int i = 0; i < curvePoints; ++i)
        {
            const float position = static_cast<float>(i) / static_cast<float>(curvePoints - 1);
            // Each further curve lags a little, by up to 5 percent for the last. All start at u =
            // 0 and reach u = 1 at the right edge, where the envelope is 0.
            const float u = clamp01(1.05f * position - 0.05f * d);
            // s runs from 0 to 1 over the decay. With attack 0.1, decay 0.2, sustain 0.5 and
            // release 0.2, u = 0.15 gives s = 0.5 and an envelope of 1 + 0.5 * (0.5 - 1) = 0.75.
            const float s = std::sqrt(clamp01((u - attack) / decay));
            float e = clamp01((1.0f - u) / release) * clamp01(u / attack) * (1.0f + s * (sustain - 1.0f));
            // Cuts the envelope into six pulses that move with the phase and dip to 0.26 of the
            // height, not to 0.
            if (arpeggio)
                e *= 0.26f + 0.74f * std::abs(std::sin(6.0f * juce::MathConstants<float>::pi * u - motionPhase));
            const float t = d * (width + 2.0f) + juce::MathConstants<float>::twoPi * frequency * u + hue - motionPhase;
            // The first term spreads the curves apart by width; the sines add the main wave and
            // two finer ones.
            const float shape = (d - 0.5f) * width * 0.39f + wobble * std::sin(3.07f * t - 0.5f * motionPhase)
                                + 0.66f * std::sin(t)
                                + (0.12f + 0.15f * brightness) * std::sin(d + 1.93f * t + 0.3f * motionPhase);
            const float x = plotX + plotW * position;
            const float y = centreY + e * plotH * (0.33f + 0.11f * level) * shape;
            if (i == 0)
                curve.startNewSubPath(x, y);
            else
                curve.lineTo(x, y);
        }
        juce::ColourGradient fade(colour.withAlpha(0.0f), plotX, centreY, colour.withAlpha(0.0f), plotX + plotW, centreY,
                                  false);
        fade.addColour(0.14, colour.withAlpha(0.5f + 0.28f * level));
        fade.addColour(0.58, colour.withAlpha(0.73f));
        g.setGradientFill(fade);
        // One curve is drawn heavier to lead the eye through the bundle.
        g.strokePath(curve, juce::PathStrokeType(j == 2 ? 1.65f : 0.95f));
        // A second, wide and faint stroke over each curve makes its glow.
        g.setColour(colour.withAlpha(0.065f + 0.045f * level));
        g.strokePath(curve, juce::PathStrokeType(4.5f));
    }
}
