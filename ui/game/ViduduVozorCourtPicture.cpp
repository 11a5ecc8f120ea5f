// The court background and the static bricks: rendered once into an image at
// up to twice the logical resolution and drawn again from it while the key of
// what it shows (bricks, level, world colours) and its pixel size hold. Cubes
// are not part of it: they turn, and the mechanisms draw them every frame.
// [message]
#include "ui/game/Tembra3ViduduVozorVisuals.h"

#include "ui/foundation/macframe/DeferredImage.h"
#include "ui/foundation/macframe/Frame.h"

#include <algorithm>
#include <cmath>

using tembra::ui::ViduduVozorModel;
using BrickKind = ViduduVozorModel::BrickKind;

namespace
{
constexpr std::uint64_t fnvPrime = 1099511628211ull;

// Widened to 64 bits so that courtKeyOf can shift a colour left without losing its upper bits.
std::uint64_t argb(juce::Colour c) noexcept
{
    return static_cast<std::uint64_t>(c.getARGB());
}

// The twelve faint lines of the world's pattern in court-local units.
void paintWorldPattern(juce::Graphics& g, int world, float W, float H)
{
    for (int j = 1; j <= 12; ++j)
    {
        // f runs from 1/13 to 12/13, so it never reaches 0 or 1 and no line falls exactly on the
        // end of the range it spreads over.
        const float f = static_cast<float>(j) / 13.0f;
        juce::Path p;
        switch (world)
        {
            case 1:
                p.startNewSubPath(0.0f, H * (0.58f + 0.42f * f));
                p.lineTo(W, H * (0.58f + 0.42f * f));
                break;
            case 2:
            case 8:
            {
                const float rx = 0.65f * W * f, ry = 0.3f * H * f;
                p.addEllipse(0.5f * W - rx, 0.6f * H - ry, 2.0f * rx, 2.0f * ry);
                break;
            }
            case 3:
                p.startNewSubPath(0.0f, H * f);
                p.lineTo(0.2f * W, H * f);
                p.lineTo(0.3f * W, H * (f + 0.04f));
                p.lineTo(0.7f * W, H * (f + 0.04f));
                p.lineTo(0.8f * W, H * f);
                p.lineTo(W, H * f);
                break;
            case 4:
            case 7:
                for (int k = 0; k <= 40; ++k)
                {
                    const float x = W * static_cast<float>(k) / 40.0f;
                    // Each line is a wave sampled at 41 points; the 5 f term shifts the phase from
                    // line to line so that the crests do not line up.
                    const float y = H * (0.6f + 0.3f * f) + 0.025f * H * std::sin(0.19f * static_cast<float>(k) + 5.0f * f);
                    if (k == 0)
                        p.startNewSubPath(x, y);
                    else
                        p.lineTo(x, y);
                }
                break;
            case 5:
            case 10:
                p.startNewSubPath(0.5f * W, 0.47f * H);
                p.lineTo(W * f, H);
                p.startNewSubPath(W * f, 0.47f * H);
                p.lineTo(W * (1.0f - f), H);
                break;
            case 6:
                p.startNewSubPath(0.5f * W, 0.5f * H);
                p.lineTo(W * f, H);
                break;
            case 9:
                p.addRoundedRectangle(W * f, 0.52f * H, 0.025f * W, 0.39f * H, 3.0f);
                break;
            default:
                break;
        }
        g.strokePath(p, juce::PathStrokeType(0.7f));
    }
}

// Only sets the fill; the caller has to fill a shape next, before another colour or gradient
// replaces it. Above y0 and below y1 the end colours simply continue.
void fillVertical(juce::Graphics& g, juce::Colour top, float y0, juce::Colour bottom, float y1)
{
    g.setGradientFill(juce::ColourGradient(top, 0.0f, y0, bottom, 0.0f, y1, false));
}

// Pips of the hits left and, once damaged, a crack.
void paintPips(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> r, int hits, int maxHits)
{
    const float cx = r.getCentreX(), cy = r.getCentreY();
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    // With 2 hits left the pips start at cx - 4 and cx, each 2 wide with a gap of 2. No more than
    // four are drawn, and none for zero hits.
    for (int k = 0; k < std::min(hits, 4); ++k)
        g.fillRoundedRectangle(cx - 2.0f * static_cast<float>(hits) + 4.0f * static_cast<float>(k), cy - 1.0f, 2.0f, 2.0f, 1.0f);
    if (hits < maxHits)
    {
        juce::Path crack;
        crack.startNewSubPath(cx, r.getY() + 2.0f);
        crack.lineTo(cx - 3.0f, cy);
        crack.lineTo(cx + 2.0f, r.getBottom() - 2.0f);
        g.setColour(palette.well.withAlpha(0.8f));
        g.strokePath(crack, juce::PathStrokeType(0.8f));
    }
}

void paintMarker(juce::Graphics& g, const Tembra3Palette& palette, BrickKind kind, juce::Rectangle<float> r, int hits,
                 int maxHits)
{
    const float cx = r.getCentreX(), cy = r.getCentreY(), bh = r.getHeight();
    switch (kind)
    {
        // Glass on its last hit stays plain, without pips and without a crack.
        case BrickKind::glass:
            if (hits > 1)
                paintPips(g, palette, r, hits, maxHits);
            break;
        case BrickKind::armour:
            paintPips(g, palette, r, hits, maxHits);
            break;
        case BrickKind::diamond:
        {
            const float a = 0.32f * bh;
            juce::Path d;
            d.startNewSubPath(cx, cy - a);
            d.lineTo(cx + 1.35f * a, cy);
            d.lineTo(cx, cy + a);
            d.lineTo(cx - 1.35f * a, cy);
            d.closeSubPath();
            g.setColour(palette.well.withAlpha(0.8f));
            g.fillPath(d);
            g.setColour(palette.text.withAlpha(0.8f));
            g.strokePath(d, juce::PathStrokeType(1.0f));
            g.drawLine(cx - a, cy, cx + a, cy, 0.6f);
            g.drawLine(cx, cy - a, cx, cy + a, 0.6f);
            break;
        }
        case BrickKind::resonance:
        {
            const float ring = 0.25f * bh;
            g.setColour(palette.text);
            g.drawEllipse(cx - ring, cy - ring, 2.0f * ring, 2.0f * ring, 1.0f);
            g.drawLine(cx - 0.5f * bh, cy, cx + 0.5f * bh, cy, 0.8f);
            break;
        }
        case BrickKind::swap:
        {
            g.setColour(palette.text);
            g.drawArrow({ cx - 6.0f, cy - 2.0f, cx + 6.0f, cy - 2.0f }, 0.8f, 3.0f, 3.0f);
            g.drawArrow({ cx + 6.0f, cy + 2.0f, cx - 6.0f, cy + 2.0f }, 0.8f, 3.0f, 3.0f);
            break;
        }
        case BrickKind::bomb:
        {
            juce::Path star;
            for (int k = 0; k < 16; ++k)
            {
                const float angle = juce::degreesToRadians(22.5f * static_cast<float>(k));
                // Sixteen points 22.5 degrees apart alternate between the outer and the inner
                // radius, which gives a star of eight rays, the first pointing right.
                const float radius = (k % 2 == 0 ? 0.38f : 0.16f) * bh;
                const juce::Point<float> p(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
                if (k == 0)
                    star.startNewSubPath(p);
                else
                    star.lineTo(p);
            }
            star.closeSubPath();
            g.setColour(palette.text);
            g.fillPath(star);
            break;
        }
        case BrickKind::cube:
            break;
    }
}
} // namespace

juce::Colour Tembra3ViduduVozorVisuals::tone(const Tembra3Palette& palette, int index)
{
    // The palette's role colours are the court tones: role 0 is the first accent.
    return palette.roleColour(index);
}

// The colour the whole brick is shaded from. Rows take four tones in turn, so row 5 looks like row
// 1; diamond and resonance bricks ignore their row. Armour darkens with each hit: with 1 of 3
// left, darker() gets (1 - 1/3) * 0.65 = 0.43, and an undamaged brick gets 0.
juce::Colour Tembra3ViduduVozorVisuals::brickColour(const Tembra3Palette& palette, const ViduduVozorModel& model, int index)
{
    const auto i = static_cast<size_t>(index);
    const int row = index / ViduduVozorModel::columns;
    switch (static_cast<BrickKind>(model.kinds[i]))
    {
        case BrickKind::armour:
        {
            // At least 1 for both values: a brick stored with a maximum of 0 must not divide by
            // zero.
            const float left = static_cast<float>(std::max(model.hits[i], 1));
            const float start = static_cast<float>(std::max(model.maxHits[i], 1));
            return tone(palette, row % 4).interpolatedWith(palette.text, 0.25f).darker((1.0f - left / start) * 0.65f);
        }
        case BrickKind::diamond:
            return palette.text.interpolatedWith(palette.accent, 0.32f);
        case BrickKind::resonance:
            return palette.roleAccent3;
        default:
            return tone(palette, row % 4);
    }
}

// Folds the state of the bricks, the level and the colours used here into one number that
// paintCourt compares with the key of the stored image. Anything new that renderCourt draws from
// has to enter here, or a change of it alone would leave the old image on screen.
std::uint64_t Tembra3ViduduVozorVisuals::courtKeyOf(const Tembra3Palette& palette, const ViduduVozorModel& model) noexcept
{
    // The shift keeps accent and roleAccent1 from cancelling each other out in the xor when they
    // are the same colour.
    std::uint64_t h = argb(palette.well) ^ (argb(palette.accent) << 17) ^ argb(palette.roleAccent1);
    for (int i = 0; i < ViduduVozorModel::brickCount; ++i)
    {
        const auto b = static_cast<size_t>(i);
        // A dead brick counts as 0 and a living one as its hits plus 1, so a living brick with 0
        // hits still differs from a dead one.
        const std::uint64_t v = model.alive[b] != 0 ? static_cast<std::uint64_t>(static_cast<std::int64_t>(model.hits[b]) + 1) : 0u;
        h = (h ^ v) * fnvPrime;
    }
    h = (h ^ argb(palette.accent) ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(model.level) * 71)) * fnvPrime;
    h = (h ^ argb(palette.roleAccent1)) * fnvPrime;
    h = (h ^ argb(palette.roleAccent2)) * fnvPrime;
    h = (h ^ argb(palette.roleAccent3)) * fnvPrime;
    return h;
}

void Tembra3ViduduVozorVisuals::halo(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, float radius)
{
    const float alphas[] = { 0.025f, 0.05f, 0.075f };
    for (int k = 0; k < 3; ++k)
    {
        const float grow = radius * static_cast<float>(3 - k);
        const juce::Rectangle<float> box(r.getX() - grow, r.getY() - grow, std::max(r.getWidth() + 2.0f * grow, 0.0f),
                                         std::max(r.getHeight() + 2.0f * grow, 0.0f));
        g.setColour(colour.withAlpha(alphas[k]));
        g.fillRoundedRectangle(box, 2.0f * radius);
    }
}

// Draws the court from the stored image and renders that image first when it is missing, its key
// differs or its pixel size does. Resizing the court or changing the clamped scale therefore
// renders it anew, while the accent frame on top is drawn directly on every call.
void Tembra3ViduduVozorVisuals::paintCourt(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> court,
                                           const ViduduVozorModel& model)
{
    const auto key = courtKeyOf(palette, model);
    // On a screen of scale 3 the image stays at 2 and drawImage stretches it; a court 300 wide at
    // scale 1.5 gives 450 pixels.
    const float scale = std::clamp(g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f, 2.0f);
    // A court with no area yet still gets an image of one pixel, since an image needs a positive
    // size.
    const int w = std::max(static_cast<int>(std::lround(court.getWidth() * scale)), 1);
    const int h = std::max(static_cast<int>(std::lround(court.getHeight() * scale)), 1);
    if (!courtImage.isValid() || key != courtKey || courtImage.getWidth() != w || courtImage.getHeight() != h)
    {
        const bool deferred = tembra::ui::macframe::recording;
        // The image starts cleared, so the corners outside the rounded court stay transparent. Its
        // type is settled here and kept for as long as the image is reused.
        courtImage = deferred ? juce::Image(juce::Image::ARGB, w, h, true, tembra::ui::macframe::DeferredType())
                              : juce::Image(juce::Image::ARGB, w, h, true);
        courtKey = key;
        renderCourt(palette, court.getWidth(), court.getHeight(), scale, model);
    }
    g.drawImage(courtImage, court);
    g.setColour(palette.accent.withAlpha(0.38f));
    g.drawRoundedRectangle(court.reduced(0.5f), 7.0f, 1.0f);
}

// Paints from back to front: ground, glow, grid, world pattern, then the bricks one by one.
// courtImage must already have its new size, as paintCourt sees to.
void Tembra3ViduduVozorVisuals::renderCourt(const Tembra3Palette& palette, float W, float H, float scale,
                                            const ViduduVozorModel& model)
{
    ++renders;
    juce::Graphics g(courtImage);
    // From here on all is in logical units; a line of width 1 covers 2 pixels at scale 2.
    g.addTransform(juce::AffineTransform::scale(scale));
    const juce::Rectangle<float> all(0.0f, 0.0f, W, H);

    fillVertical(g, palette.well.brighter(0.035f), 0.0f, palette.well.darker(0.3f), H);
    g.fillRoundedRectangle(all, 7.0f);
    // A radial glow from the top left corner. The second point only sets the radius, its distance
    // from the corner: for 400 by 500 that is the length of (340, 320), about 467.
    g.setGradientFill(juce::ColourGradient(palette.accent.withAlpha(0.1f), 0.0f, 0.0f, juce::Colours::transparentBlack,
                                           0.85f * W, 0.64f * H, true));
    g.fillRoundedRectangle(all, 7.0f);

    g.setColour(palette.grid.withAlpha(0.12f));
    for (int k = 1; k <= 11; ++k)
    {
        const float y = std::trunc(H * static_cast<float>(k) / 12.0f);
        g.drawLine(5.0f, y, W - 5.0f, y, 1.0f);
    }
    for (int k = 1; k <= 9; ++k)
    {
        const float x = std::trunc(W * static_cast<float>(k) / 10.0f);
        g.drawLine(x, 5.0f, x, H - 5.0f, 1.0f);
    }
    g.setColour(palette.accent.withAlpha(0.1f));
    g.drawRoundedRectangle(all.reduced(4.0f), 5.0f, 1.0f);

    const int world = model.world();
    g.setColour(palette.roleAccent1.withAlpha(0.1f));
    paintWorldPattern(g, world, W, H);

    for (int i = 0; i < ViduduVozorModel::brickCount; ++i)
    {
        const auto b = static_cast<size_t>(i);
        const auto kind = static_cast<BrickKind>(model.kinds[b]);
        if (model.alive[b] == 0 || kind == BrickKind::cube)
            continue;
        const auto box = model.brickBox(i);
        const juce::Rectangle<float> r(box.left * W, box.top * H, box.width * W, box.height * H);
        const float bx = r.getX(), by = r.getY(), bw = r.getWidth(), bh = r.getHeight();
        // The corners grow with the brick up to a radius of 4, reached at a height of about 18.
        const float c = std::min(0.22f * bh, 4.0f);
        const auto base = brickColour(palette, model, i);

        halo(g, r, base, 1.5f);
        g.setColour(juce::Colours::black.withAlpha(0.45f));
        g.fillRoundedRectangle(r.translated(0.0f, 2.0f), c);
        fillVertical(g, base.brighter(0.28f).withAlpha(0.88f), by, base.darker(0.65f), by + bh);
        g.fillRoundedRectangle(r, c);
        // The gloss covers slightly less than the length of its gradient, so it ends almost faded
        // out. For bh = 20, gloss is 16, the gradient runs over 8 units and the fill is 7.68 high.
        const float gloss = std::max(bh - 4.0f, 0.0f);
        fillVertical(g, juce::Colours::white.withAlpha(0.18f), by + 2.0f, base.withAlpha(0.02f), by + 2.0f + 0.5f * gloss);
        g.fillRoundedRectangle(bx + 2.0f, by + 2.0f, std::max(bw - 4.0f, 0.0f), std::max(0.48f * gloss, 0.0f), 0.6f * c);
        g.setColour(base.brighter(0.4f).withAlpha(0.75f));
        g.drawRoundedRectangle(r.reduced(0.5f), c, 0.8f);
        g.setColour(juce::Colours::white.withAlpha(0.38f));
        g.drawLine(bx + c, by + 1.0f, bx + bw - c, by + 1.0f, 0.7f);
        g.setColour(base.darker(0.8f).withAlpha(0.65f));
        g.drawLine(bx + 3.0f, by + bh - 2.0f, bx + bw - 3.0f, by + bh - 2.0f, 1.0f);

        // Worlds 2, 5 and 8 get a slanted streak, 3, 6 and 9 two upright seams near the ends, and
        // 1, 4, 7 and 10 neither.
        switch ((world - 1) % 3)
        {
            case 1:
                g.setColour(base.brighter(0.8f).withAlpha(0.23f));
                g.drawLine(bx + 0.2f * bw, by + bh - 2.0f, bx + 0.4f * bw, by + 2.0f, 2.0f);
                break;
            case 2:
                g.setColour(base.darker(0.75f));
                for (const float at : { 0.12f, 0.88f })
                {
                    const float x = std::trunc(bx + at * bw);
                    g.drawLine(x, by + 3.0f, x, by + bh - 3.0f, 1.0f);
                }
                break;
            default:
                break;
        }
        paintMarker(g, palette, kind, r, model.hits[b], model.maxHits[b]);
    }
}
