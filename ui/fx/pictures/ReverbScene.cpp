/*
 * Draws the reverb as one picture: a title row, an animated scene on the left, three decay curves
 * on the right and two rows of readouts. paintReverbScene works on a cleaned copy of the state,
 * splits the area into rows and derives extent, wave height and ray count. paintModeDrawing then
 * picks the drawing by mode and leaves the room-like ones to paintRoom. The curves sample
 * reverbTailLevel along the axis from reverbTailAxis, so plot and time label agree. Nothing is
 * kept between paints: movement comes from the time in the light passed in.
 */
#include "ui/fx/pictures/ReverbScene.h"

#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/Typography.h"
#include "ui/foundation/I18n.h"

#include <array>
#include <cmath>

namespace tembra::ui
{
using fxpicture::finiteOr0;
using fxpicture::wrap;

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;

// The values are the state's mode numbers, and reverbSceneModeName lists its names in the same
// order. A new mode needs an entry in both, a higher limit in reverbSceneMode and a case in
// paintModeDrawing.
enum class SpaceMode
{
    room = 0,
    hall,
    plate,
    spring,
    cave,
    cosmic,
    shimmer,
    reverse,
    gated,
    dual,
    ducked,
    distorted
};

// Every field finite (non-finite reads as 0), the mode clamped.
ReverbSceneState sanitised(ReverbSceneState s) noexcept
{
    // Only the mode is brought into range. Finite values outside their usual range pass through,
    // so the drawing code has to limit those that matter to it.
    s.mode = reverbSceneMode(s.mode);
    for (float* f : { &s.decay, &s.size, &s.damping, &s.dampingFrequency, &s.diffusion, &s.width, &s.preDelay,
                      &s.lowCut, &s.duck, &s.mix })
        *f = finiteOr0(*f);
    return s;
}

// k / (n - 1), and 0 for the only one of a set of one.
float spread(int k, int n) noexcept
{
    return n > 1 ? static_cast<float>(k) / static_cast<float>(n - 1) : 0.0f;
}

void drawTextIn(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Colour colour,
                float fontHeight, bool bold, juce::Justification justification)
{
    // In a very small area the rows shrink towards nothing; boxes under a pixel are skipped.
    if (box.getWidth() < 1.0f || box.getHeight() < 1.0f)
        return;
    g.setColour(colour);
    g.setFont(style::font(fontHeight, bold));
    i18n::drawText(g, text, box.toNearestInt(), justification);
}

// Maps fractions of the scene to pixels, with q growing downwards. Nothing is clamped or clipped,
// so a fraction outside 0..1 lands outside the scene.
struct Scene
{
    float sx, sy, sw, sh;
    juce::Point<float> at(float p, float q) const noexcept { return { sx + p * sw, sy + q * sh }; }
};

// Draws an enclosed space centred on c with half-width m, both fractions of the scene width. e is
// the extent of the whole scene and only places the gate and duck lines. The dual mode calls this
// twice with a smaller m; the others call it once with m equal to e.
void paintRoom(juce::Graphics& g, const Scene& scene, const ReverbSceneState& s, SpaceMode mode, float c, float m,
               float e, int n, float an, juce::Colour pInk, juce::Colour qInk, juce::Colour textColour)
{
    juce::Path outline;
    if (mode == SpaceMode::cave)
    {
        // Twelve corners 30 degrees apart, alternately at full reach and 0.78 of it, give the
        // jagged wall. The centre is 0.5 and not c, which holds as long as a cave is drawn with c
        // at 0.5.
        for (int i = 0; i < 12; ++i)
        {
            const float angle = juce::degreesToRadians(30.0f * static_cast<float>(i));
            const float reach = (i % 2) == 0 ? 1.0f : 0.78f;
            const auto p = scene.at(0.5f + m * reach * std::cos(angle), 0.5f + 0.39f * reach * std::sin(angle));
            if (i == 0)
                outline.startNewSubPath(p);
            else
                outline.lineTo(p);
        }
        outline.closeSubPath();
    }
    else
    {
        outline.addRectangle(juce::Rectangle<float>(scene.at(c - m, 0.18f), scene.at(c + m, 0.82f)));
    }
    g.setColour(pInk.withAlpha(0.055f));
    g.fillPath(outline);
    g.setColour(pInk.withAlpha(0.7f));
    g.strokePath(outline, juce::PathStrokeType(1.3f));

    if (mode == SpaceMode::hall)
    {
        // Each row holds a share of m, a top and a bottom. From the outer wall inwards the steps
        // are 0.14 of m and 0.038 in height, so the frames nest evenly about 0.5.
        constexpr std::array<std::array<float, 3>, 4> rings { { { 0.86f, 0.218f, 0.782f },
                                                                { 0.72f, 0.256f, 0.744f },
                                                                { 0.58f, 0.294f, 0.706f },
                                                                { 0.44f, 0.332f, 0.668f } } };
        g.setColour(pInk.withAlpha(0.35f));
        for (const auto& r : rings)
            g.drawRoundedRectangle(juce::Rectangle<float>(scene.at(c - r[0] * m, r[1]), scene.at(c + r[0] * m, r[2])), 3.0f,
                                   1.0f);
    }

    for (int k = 0; k < n; ++k)
    {
        // Spreads the wall hits evenly: three rays get 0, 0.5 and 1, and so meet the right wall at
        // 0.2, 0.5 and 0.8 and the left wall in mirrored order.
        const float qk = spread(k, n);
        juce::Path ray;
        ray.startNewSubPath(scene.at(c - 0.7f * m, 0.5f));
        ray.lineTo(scene.at(c + m, 0.2f + 0.6f * qk));
        ray.lineTo(scene.at(c - m, 0.8f - 0.6f * qk));
        ray.lineTo(scene.at(c + 0.65f * m, 0.5f));
        const auto ink = (k % 2) == 0 ? pInk : qInk;
        // Later rays fade to 35 % of the first. Damping dims them all, from a base of 0.45 at 0 to
        // 0.15 at 1.
        g.setColour(ink.withAlpha(juce::jlimit(0.0f, 1.0f, (1.0f - 0.65f * qk) * (0.15f + 0.3f * (1.0f - s.damping)))));
        {
            // The software renderer sizes a path's edge table to the clip, and a
            // nearly flat leg grows it many times: clip to the ray first.
            const juce::Graphics::ScopedSaveState rayClip(g);
            g.reduceClipRegion(ray.getBounds().expanded(2.0f).getSmallestIntegerContainer());
            g.strokePath(ray, juce::PathStrokeType(0.8f));
        }
        const float travel = wrap(0.06f * an + qk);
        // The dot runs along the ray's first leg: at travel 1 its height is 0.5 + 0.6 * (qk -
        // 0.5), which equals the wall hit 0.2 + 0.6 * qk. The phase offset qk staggers the dots.
        const auto dot = scene.at(c - 0.7f * m + 1.7f * m * travel, 0.5f + 0.6f * (qk - 0.5f) * travel);
        g.setColour(pInk.withAlpha(0.7f));
        g.fillEllipse(juce::Rectangle<float>(3.4f, 3.4f).withCentre(dot));
    }

    const bool gated = mode == SpaceMode::gated;
    if (gated || mode == SpaceMode::ducked)
    {
        // Gate lines stand at a fixed 62 % of the extent. Duck lines move with the amount, from
        // both on the centre at 0 to the walls at 1.
        const float reach = gated ? 0.62f * e : s.duck * e;
        g.setColour(textColour);
        for (float p : { c - reach, c + reach })
            g.drawLine(juce::Line<float>(scene.at(p, 0.14f), scene.at(p, 0.86f)), 2.0f);
    }
}

// Chooses the drawing for the mode. The switch has no default, so the mode must already be
// clamped; a number outside the enum would draw nothing. e is the half-width of the drawing,
// amplitude the wave height and n the number of lines or rays.
void paintModeDrawing(juce::Graphics& g, const Scene& scene, const ReverbSceneState& s, float e, float amplitude,
                      int n, float an, juce::Colour pInk, juce::Colour qInk, juce::Colour textColour)
{
    const auto mode = static_cast<SpaceMode>(s.mode);
    switch (mode)
    {
    case SpaceMode::plate:
    case SpaceMode::distorted:
    {
        const bool distorted = mode == SpaceMode::distorted;
        const float f = distorted ? 29.0f : 13.0f;
        for (int j = 0; j < n; ++j)
        {
            const float fj = static_cast<float>(j);
            const float height = 0.22f + 0.55f * spread(j, n);
            juce::Path line;
            for (int k = 0; k <= 120; ++k)
            {
                const float t = static_cast<float>(k) / 120.0f;
                // The sin(pi * t) factor is 0 at both ends, so the wave is held there and swings
                // most in the middle. Full damping leaves 45 % of it.
                float q = height + std::sin(pi * t) * amplitude * std::sin(0.48f * fj + f * t + an) * (1.0f - 0.55f * s.damping);
                if (distorted)
                    q += 0.025f * std::sin(77.0f * t + fj);
                // t from 0 to 1 covers 0.5 - e to 0.5 + e, so a larger size makes the drawing
                // wider.
                const auto p = scene.at(0.5f + 2.0f * e * (t - 0.5f), q);
                if (k == 0)
                    line.startNewSubPath(p);
                else
                    line.lineTo(p);
            }
            module::trace(g, line, pInk.withAlpha(juce::jlimit(0.0f, 1.0f, 0.25f + 0.55f * fj / static_cast<float>(n))), 1.25f);
        }
        break;
    }
    case SpaceMode::spring:
        for (int coil = 0; coil < 2; ++coil)
        {
            const float rest = coil == 0 ? 0.33f : 0.67f;
            juce::Path line;
            for (int i = 0; i <= 260; ++i)
            {
                const float t = static_cast<float>(i) / 260.0f;
                // A slow sway, which full damping removes, carries the coil. Size sets the turns:
                // 0.5 gives 20.5 and 1 gives 29, for which 260 segments still leave about nine
                // points a turn. Many more turns would need more segments to stay round.
                const float q = rest + 0.04f * std::sin(15.0f * t + an) * (1.0f - s.damping)
                                + (0.1f + 0.25f * amplitude) * std::sin(twoPi * t * (12.0f + 17.0f * s.size));
                const auto p = scene.at(0.5f + 2.0f * e * (t - 0.5f), q);
                if (i == 0)
                    line.startNewSubPath(p);
                else
                    line.lineTo(p);
            }
            module::trace(g, line, coil == 0 ? pInk : qInk, 1.6f);
        }
        break;
    case SpaceMode::cosmic:
    case SpaceMode::shimmer:
    case SpaceMode::reverse:
        for (int k = 0; k < 6; ++k)
        {
            // The six rings are a sixth of a cycle apart, so as one ends another is starting.
            const float f = wrap(0.025f * an + static_cast<float>(k) / 6.0f);
            // Rings normally grow from the centre and fade on the way out. In reverse they start
            // at full extent and fade as they close in.
            const float r = mode == SpaceMode::reverse ? e * (1.0f - f) : e * f;
            // Shimmer staggers the rings vertically, from 0.13 below the centre for the first to
            // 0.095 above it for the last.
            const float lift = mode == SpaceMode::shimmer ? 0.13f - 0.045f * static_cast<float>(k) : 0.0f;
            juce::Path ring;
            for (int l = 0; l <= 100; ++l)
            {
                const float theta = twoPi * static_cast<float>(l) / 100.0f;
                // Diffusion ripples the outline by up to 4.5 % at 1. The lobe count must be a
                // whole number, or the last point would not meet the first.
                const float rr = r * (1.0f + 0.045f * s.diffusion * std::sin(8.0f * theta + an));
                const auto p = scene.at(0.5f + std::cos(theta) * rr, 0.52f + lift + 0.75f * std::sin(theta) * rr);
                if (l == 0)
                    ring.startNewSubPath(p);
                else
                    ring.lineTo(p);
            }
            g.setColour(((k % 2) == 0 ? pInk : qInk).withAlpha(0.22f + 0.58f * (1.0f - f)));
            g.strokePath(ring, juce::PathStrokeType(1.4f));
        }
        g.setColour(textColour);
        g.fillEllipse(juce::Rectangle<float>(6.0f, 6.0f).withCentre(scene.at(0.5f, 0.52f)));
        break;
    case SpaceMode::dual:
    {
        // Width moves the two rooms apart. At full size m is 0.47 * 0.46 = 0.216, so they overlap
        // at width 0 (offset 0.12) and stand clear of each other at width 1 (offset 0.25).
        const float offset = 0.12f + 0.13f * s.width;
        for (float c : { 0.5f - offset, 0.5f + offset })
            paintRoom(g, scene, s, mode, c, 0.47f * e, e, n, an, pInk, qInk, textColour);
        break;
    }
    case SpaceMode::room:
    case SpaceMode::hall:
    case SpaceMode::cave:
    case SpaceMode::gated:
    case SpaceMode::ducked:
        paintRoom(g, scene, s, mode, 0.5f, e, e, n, an, pInk, qInk, textColour);
        break;
    }
}
} // namespace

int reverbSceneMode(int mode) noexcept
{
    return juce::jlimit(0, 11, mode);
}

const char* reverbSceneModeName(int mode) noexcept
{
    static constexpr std::array<const char*, 12> names { "ROOM",   "HALL",    "PLATE",   "SPRING", "CAVE",   "COSMIC",
                                                         "SHIMMER", "REVERSE", "GATED", "DUAL",   "DUCKED", "DISTORTED" };
    // Clamping first keeps the index inside the array, so an out-of-range mode gets the nearest
    // name.
    return names[static_cast<std::size_t>(reverbSceneMode(mode))];
}

ReverbTailAxis reverbTailAxis(const ReverbSceneState& state) noexcept
{
    const auto s = sanitised(state);
    ReverbTailAxis axis;
    // Rounds the decay up to whole 5 s steps: 7 s gives 10, while 2 s gives 5 and is raised to 6.
    // The minimum also keeps the division below away from 0.
    axis.span = std::max(std::ceil(s.decay / 5.0f) * 5.0f, 6.0f);
    // 100 ms on a 6 s axis is a share of 0.017. The limit leaves at least 70 % of the plot for the
    // tail.
    axis.preDelayShare = juce::jlimit(0.0f, 0.3f, 0.001f * s.preDelay / axis.span);
    return axis;
}

// The order of the tests matters: the pre-delay is silent even when frozen, and freeze overrides
// the mode's own shape. It cleans the state itself, so it also works when called outside the
// painter.
float reverbTailLevel(const ReverbSceneState& state, int band, float x) noexcept
{
    const auto s = sanitised(state);
    const auto axis = reverbTailAxis(s);
    if (x < axis.preDelayShare)
        return 0.0f;
    if (s.freeze)
        return 0.8f;
    // Seconds since the end of the pre-delay, which the tests and the decay below count from.
    const float tt = axis.span * (x - axis.preDelayShare);
    const auto mode = static_cast<SpaceMode>(s.mode);
    if (mode == SpaceMode::reverse)
        return s.decay > 0.0f ? std::max(1.0f - std::abs(tt / s.decay - 1.0f), 0.0f) : 0.0f;
    if (mode == SpaceMode::gated && tt > 0.35f * s.decay)
        return 0.0f;
    // Damping shortens the higher bands: decay 2 s, damping 0.5 and band 2 give 2 * 0.73 = 1.46 s.
    // The level falls to 0.001, or -60 dB, at that time.
    const float scale = std::max(s.decay, 0.1f) * (1.0f - 0.27f * static_cast<float>(band) * s.damping);
    return scale > 0.0f ? std::pow(0.001f, tt / scale) : 0.0f;
}

// Heights are handed out in order: title, readouts, then the body gets the rest. A height of 200
// leaves 180 inside the margins, so 20, 30 and 130. The limits at 0 keep a tiny area from giving
// negative sizes.
void paintReverbScene(juce::Graphics& g, juce::Rectangle<float> area, const Tembra3Palette& palette,
                      const ReverbSceneState& state, const FxResponseLight& lightIn)
{
    // Restores the caller's colour, font and clip on return.
    const juce::Graphics::ScopedSaveState saved(g);
    const auto s = sanitised(state);
    // A frozen reverb holds every motion still, the haze's included.
    auto held = lightIn;
    if (s.freeze)
        held.time = 0.0f;
    const FxResponseLight& light = held;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto pInk = fxLightInk(palette.roleAccent1);
    const auto qInk = fxLightInk(palette.accent);
    const float energy = fxLightEnergy(light);
    const float an = s.freeze ? 0.0f : 0.48f * finiteOr0(light.time);
    const float wide = std::max(w - 28.0f, 0.0f);
    const float inner = std::max(h - 20.0f, 0.0f);

    const float t = std::min(inner, 20.0f);
    drawTextIn(g, juce::String(reverbSceneModeName(s.mode)) + " / SPACE", { x + 14.0f, y + 10.0f, wide, t }, palette.text,
               13.0f, true, juce::Justification::centredLeft);
    drawTextIn(g, s.freeze ? "FROZEN" : "REFLECTIONS / TAIL", { x + 14.0f, y + 10.0f, wide, t },
               s.freeze ? palette.text : palette.textSecondary, 11.0f, false, juce::Justification::centredRight);

    const float fh = std::min(inner - t, 30.0f);
    const juce::Rectangle<float> body { x + 14.0f, y + 10.0f + t, wide, inner - t - fh };
    paintFxHaze(g, body, palette, pInk, qInk, light, s.diffusion, 0.32f + 0.1f * s.size);

    // The scene fills the left 57 % of the width, inset by 10 pixels at the sides, and the tail
    // plot takes what lies beyond the divider.
    const Scene scene { body.getX() + 10.0f, body.getY() + 3.0f, std::max(0.57f * wide - 20.0f, 0.0f),
                        std::max(body.getHeight() - 6.0f, 0.0f) };
    const float divider = body.getX() + 0.57f * wide;
    g.setColour(palette.outline.withAlpha(0.55f));
    g.fillRect(juce::Rectangle<float>(divider, body.getY(), 1.0f, body.getHeight()));

    // Size outside 0..1 counts as the nearer end, so e stays within 0.3 to 0.46 and drawings of
    // that half-width keep clear of the scene's sides.
    const float e = s.size < 0.0f ? 0.3f : 0.3f + 0.16f * std::min(s.size, 1.0f);
    // Decay counts up to 30 s, where the base is 0.21. The constant is the formula's value at 0.1
    // s, so there is no jump at that limit.
    const float amplitude = (s.decay < 0.1f ? 0.10036667f : 0.1f + 0.11f * std::min(s.decay, 30.0f) / 30.0f) + 0.048f * energy;
    // Diffusion 0 gives 6, 0.5 gives 12 and 1 gives 18. A negative value could reach 0 or less, so
    // at least one is kept.
    const int n = std::max(static_cast<int>(std::lround(12.0f * juce::jlimit(-1.0f, 1.0f, s.diffusion))) + 6, 1);
    paintModeDrawing(g, scene, s, e, amplitude, n, an, pInk, qInk, palette.text);

    const float flareAge = finiteOr0(light.flareAge), flare = finiteOr0(light.flare);
    // After 0.65 s the exponential is down to about 2 %, so the flare can be dropped without a
    // visible step.
    if (flareAge < 0.65f && flare > 0.01f)
        fxFlare(g, scene.at(0.42f, 0.5f), 13.0f + 30.0f * energy, qInk,
                0.72f * std::exp(-6.0f * flareAge) * flare * std::sqrt(std::max(finiteOr0(light.mix), 0.0f)));

    // Tail plot.
    const float px = divider + 22.0f, pw = std::max(0.43f * wide - 44.0f, 0.0f);
    const float py = body.getY() + 10.0f, ph = std::max(std::max(body.getHeight() - 26.0f, 0.0f) - 6.0f, 0.0f);
    g.setColour(palette.grid.withAlpha(0.5f));
    for (float f : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        g.fillRect(juce::Rectangle<float>(px + pw * f, py, 1.0f, ph));
    const auto axis = reverbTailAxis(s);
    const juce::Rectangle<float> plot { px, py, pw, ph };
    for (int b = 0; b < 3; ++b)
    {
        const float fb = static_cast<float>(b);
        juce::Path curve;
        for (int l = 0; l <= 150; ++l)
        {
            const float xx = static_cast<float>(l) / 150.0f;
            // The factor lowers the second and third curves to 87 % and 74 %, so the bands stay
            // apart even when damping is 0 and their levels are equal.
            const juce::Point<float> p { px + xx * pw, py + ph - reverbTailLevel(s, b, xx) * (1.0f - 0.13f * fb) * ph };
            if (l == 0)
                curve.startNewSubPath(p);
            else
                curve.lineTo(p);
        }
        paintFxLightTrace(g, curve, plot, (b == 0 ? pInk : qInk).withAlpha(0.85f - 0.23f * fb), qInk, light,
                          b == 0 ? 1.8f : 1.0f, b == 0);
    }
    // The box reaches 18 pixels below the plot when the body is tall enough, so the time labels
    // sit under the curves.
    const juce::Rectangle<float> labels { px, body.getY() + 4.0f, pw, std::max(body.getHeight() - 8.0f, 0.0f) };
    drawTextIn(g, "0 s", labels, palette.textSecondary, 11.0f, false, juce::Justification::bottomLeft);
    drawTextIn(g, juce::String(juce::roundToInt(axis.span)) + " s", labels, palette.textSecondary, 11.0f, false,
               juce::Justification::bottomRight);

    // Readouts.
    const float ft = y + 10.0f + inner - fh;
    const float l1 = std::min(fh, 15.0f);
    const auto percent = [](float v) { return juce::String(juce::roundToInt(100.0f * v)); };
    namespace i18n = tembra::ui::i18n;
    drawTextIn(g,
               i18n::format("DECAY %1 s    SIZE %2%    PRE %3 ms    DIFF %4%",
                            { juce::String(s.decay, 2), percent(s.size), juce::String(juce::roundToInt(s.preDelay)),
                              percent(s.diffusion) }),
               { x + 14.0f, ft, wide, l1 }, palette.text, 11.5f, false, juce::Justification::centredLeft);
    drawTextIn(g,
               i18n::format("DAMP %1 Hz    LOW CUT %2 Hz    DUCK %3%",
                            { juce::String(juce::roundToInt(s.dampingFrequency)), juce::String(juce::roundToInt(s.lowCut)),
                              percent(s.duck) }),
               { x + 14.0f, ft + l1, wide, fh - l1 }, palette.textSecondary, 11.0f, false, juce::Justification::centredLeft);
    drawTextIn(g, i18n::format("WIDTH %1%   MIX %2%", { percent(s.width), percent(s.mix) }), { x + w - 175.0f, ft + l1, 155.0f, fh - l1 },
               palette.text, 11.0f, false, juce::Justification::centredRight);
    if (fh > 0.0f)
    {
        g.setColour(palette.outline);
        g.fillRoundedRectangle({ x + w - 78.0f, ft + l1 - 4.0f, 58.0f, 2.0f }, 1.0f);
        g.setColour(pInk);
        // The mix is limited here so that the bar stays inside its 58 pixel track; 0.3 fills 17.4
        // pixels. The percentage in the text is not limited.
        g.fillRoundedRectangle({ x + w - 78.0f, ft + l1 - 4.0f, 58.0f * juce::jlimit(0.0f, 1.0f, s.mix), 2.0f }, 1.0f);
    }

    // Width marker.
    const auto centre = scene.at(0.5f, 0.92f);
    // The reach is in pixels, not a share of the scene, so the marker keeps its length when the
    // picture is resized. At width 0 both end dots fall on the centre.
    const float reach = 30.0f * s.width;
    g.setColour(qInk.withAlpha(0.6f));
    g.drawLine(centre.x - reach, centre.y, centre.x + reach, centre.y, 2.0f);
    for (float dx : { -reach, reach })
        g.fillEllipse(juce::Rectangle<float>(4.0f, 4.0f).withCentre({ centre.x + dx, centre.y }));
}
} // namespace tembra::ui
