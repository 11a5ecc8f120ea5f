// What moves on the court, drawn every frame: impact rings, the mechanisms
// (portals, the swap indicator, turning cubes), capsules, shots, paddles and
// balls with their trails. [message]
#include "ui/game/Tembra3ViduduVozorVisuals.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"

#include <algorithm>
#include <cmath>

using tembra::ui::ViduduVozorModel;
using BrickKind = ViduduVozorModel::BrickKind;
using Bonus = ViduduVozorModel::Bonus;

namespace
{
juce::Point<float> courtPoint(juce::Rectangle<float> court, float x, float y)
{
    return { court.getX() + x * court.getWidth(), court.getY() + y * court.getHeight() };
}

// Bricks are numbered row by row, with a column pitch of 0.106 and a row pitch of 0.052 court
// units; the last term steps from the brick's corner to its middle. Row 1, column 1 gives (0.18,
// 0.16).
juce::Point<float> brickCentre(juce::Rectangle<float> court, int index)
{
    const int row = index / ViduduVozorModel::columns, column = index % ViduduVozorModel::columns;
    return courtPoint(court, 0.025f + 0.106f * static_cast<float>(column) + 0.049f,
                      0.09f + 0.052f * static_cast<float>(row) + 0.018f);
}

void fillDisc(juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

void circle(juce::Graphics& g, juce::Point<float> centre, float radius, float line)
{
    g.drawEllipse(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, line);
}

// Three strokes of falling width and rising alpha stack into a soft rim, a dark disc covers the
// inside, and eight coloured arcs run round it. A negative turn spins the arcs the other way.
void paintPortal(juce::Graphics& g, const Tembra3Palette& palette, juce::Point<float> centre, float R, juce::Colour colour,
                 float turn)
{
    const std::pair<float, float> rings[] = { { 0.04f, 9.0f }, { 0.08f, 6.0f }, { 0.12f, 3.0f } };
    for (const auto& [alpha, line] : rings)
    {
        g.setColour(colour.withAlpha(alpha));
        circle(g, centre, R, line);
    }
    g.setColour(palette.well.withAlpha(0.9f));
    fillDisc(g, centre, 0.7f * R);
    for (int k = 0; k < 8; ++k)
    {
        // Arc angles run clockwise from the +x axis, as on screen.
        const float start = static_cast<float>(k) * juce::MathConstants<float>::pi / 4.0f + turn;
        juce::Path arc;
        // JUCE measures arc angles clockwise from twelve o'clock, so the added quarter turn moves
        // zero to the +x axis. Each arc spans 0.48 of the 0.785 radians between starts, which
        // leaves a gap of about 0.3.
        arc.addCentredArc(centre.x, centre.y, R, R, 0.0f, start + juce::MathConstants<float>::halfPi,
                          start + 0.48f + juce::MathConstants<float>::halfPi, true);
        g.setColour(colour.interpolatedWith(palette.text, 0.2f * static_cast<float>(k % 3)));
        g.strokePath(arc, juce::PathStrokeType(1.8f));
    }
    g.setColour(colour.withAlpha(0.5f));
    circle(g, centre, 0.4f * R, 0.7f);
}

// Draws one cube as two faces meeting at a horizontal seam s that slides down the box as it turns.
// At angle 0 the lower face fills the box, at a quarter turn the upper one does, so the outline
// matches when the cycle starts again.
void paintCube(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> court, const ViduduVozorModel& model,
               int i, double time)
{
    const auto b = static_cast<size_t>(i);
    const auto box = model.brickBox(i);
    const float x = court.getX() + box.left * court.getWidth(), y = court.getY() + box.top * court.getHeight();
    const float m = 0.0288f * court.getWidth(), q = 0.036f * court.getHeight();
    // One cycle lasts 3.5 seconds, and 0.137 per index keeps neighbours out of step. The cube
    // rests while the fraction of p is below 0.8 and turns in the last fifth: p = 2.9 gives u =
    // 0.5 and, after the smoothing below, an angle of 45 degrees.
    const double p = 0.137 * i + time / 3.5;
    const float u = static_cast<float>(std::clamp((p - std::floor(p) - 0.8) / 0.2, 0.0, 1.0));
    const float a = u * u * (3.0f - 2.0f * u) * juce::MathConstants<float>::halfPi;
    const int hits = model.hits[b];
    // The whole part of p moves the tone on by one after each turn, within the four world accents.
    // Damage darkens it by 0.22 per lost hit, so 1 hit left of 3 gives 0.44; the max keeps surplus
    // hits from producing a negative amount.
    const auto colour = Tembra3ViduduVozorVisuals::tone(palette, static_cast<int>((static_cast<std::int64_t>(std::floor(p)) + i) % 4))
                            .darker(0.22f * static_cast<float>(std::max(model.maxHits[b] - hits, 0)));

    Tembra3ViduduVozorVisuals::halo(g, { x, y, m, q }, colour, 1.2f);
    const float sinA = std::sin(a), cosA = std::cos(a);
    const float s = y + q * sinA / std::max(sinA + cosA, 0.001f);
    // Pulls in the outer corners, not the seam, to suggest depth. It is zero at both ends of the
    // turn and peaks at 0.11 of the width at 45 degrees.
    const float d = 0.11f * m * std::sin(2.0f * a);
    juce::Path top, bottom;
    top.addQuadrilateral(x + d, y, x + m - d, y, x + m, s, x, s);
    bottom.addQuadrilateral(x, s, x + m, s, x + m - d, y + q, x + d, y + q);
    g.setColour(colour.brighter(0.35f));
    g.fillPath(top);
    g.setColour(colour.darker(0.28f));
    g.fillPath(bottom);
    g.setColour(palette.text.withAlpha(0.7f));
    g.strokePath(top, juce::PathStrokeType(0.8f));
    g.strokePath(bottom, juce::PathStrokeType(0.8f));
    // Past about 66 degrees the lower face has shrunk to under a third of the box, so the dots for
    // the remaining hits are left out.
    if (cosA > 0.4f)
    {
        g.setColour(palette.text);
        const float py = s + (y + q - s) / 2.0f - 1.0f;
        for (int k = 0; k < std::min(hits, 4); ++k)
            g.fillEllipse(x + m / 2.0f - 1.6f * static_cast<float>(hits) + 3.2f * static_cast<float>(k), py, 2.0f, 2.0f);
    }
}

void paintAttachments(juce::Graphics& g, const Tembra3Palette& palette, float X, float Y, float h,
                      const ViduduVozorModel& model)
{
    // The cannons are 7 wide and centred 5 units inside the paddle's ends: with X = 200 and h = 40
    // their middles are at 165 and 235.
    if (model.laserTimer > 0.0f)
        for (const float cx : { X - (h - 5.0f) - 3.5f, X + (h - 5.0f) - 3.5f })
        {
            const juce::Rectangle<float> cannon(cx, Y - 10.0f, 7.0f, 15.0f);
            Tembra3ViduduVozorVisuals::halo(g, cannon, palette.roleAccent1, 2.0f);
            g.setColour(palette.roleAccent1.darker(0.1f));
            g.fillRoundedRectangle(cannon, 2.0f);
            g.setColour(palette.text);
            g.fillRoundedRectangle(cx + 1.0f, Y - 10.0f, 5.0f, 4.0f, 1.0f);
        }
    if (model.pulseTimer > 0.0f)
    {
        const juce::Rectangle<float> emitter(X - 5.0f, Y - 13.0f, 10.0f, 18.0f);
        Tembra3ViduduVozorVisuals::halo(g, emitter, palette.roleAccent3, 2.0f);
        g.setColour(palette.roleAccent3);
        g.fillRoundedRectangle(emitter, 3.0f);
        g.setColour(palette.text);
        g.fillRoundedRectangle(X - 2.0f, Y - 12.0f, 4.0f, 16.0f, 1.0f);
    }
}
} // namespace

void Tembra3ViduduVozorVisuals::paintImpacts(juce::Graphics& g, const Tembra3Palette& palette,
                                             juce::Rectangle<float> court) const
{
    juce::Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(court.toNearestInt());
    for (const auto& impact : impacts)
    {
        if (impact.life <= 0.0f)
            continue;
        // Must equal the life that addImpact() gives the same kind of impact; otherwise f would
        // not start at 1. The ring grows as f falls: a strong impact with half its life left has f
        // = 0.5 and r = 25.5.
        const float D = impact.strong ? strongImpactSeconds : ordinaryImpactSeconds;
        const float G = impact.strong ? 45.0f : 24.0f;
        const float f = impact.life / D;
        const float r = 3.0f + (1.0f - f) * G;
        const auto centre = courtPoint(court, impact.x, impact.y);
        const auto colour = tone(palette, impact.tone);
        g.setColour(colour.withAlpha(0.12f * f));
        fillDisc(g, centre, r);
        g.setColour(colour.brighter(0.4f).withAlpha(0.7f * f));
        circle(g, centre, r, impact.strong ? 1.6f : 0.8f);
        g.setColour(palette.text.withAlpha(0.6f * f));
        g.drawLine(centre.x - 0.6f * r, centre.y, centre.x + 0.6f * r, centre.y, 1.0f);
    }
}

void Tembra3ViduduVozorVisuals::paintMechanisms(juce::Graphics& g, const Tembra3Palette& palette,
                                                juce::Rectangle<float> court, const ViduduVozorModel& model,
                                                double time) const
{
    juce::Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(court.toNearestInt());
    const int world = model.world();
    if (world == 6 || world == 8 || world == 10)
    {
        const float R = 0.026f * std::min(court.getWidth(), court.getHeight());
        const float turn = static_cast<float>(1.5 * time);
        // Portal positions are constants here in court units, not read from the model. The
        // opposite turn signs make the pair spin against each other.
        paintPortal(g, palette, courtPoint(court, 0.16f, 0.61f), R, palette.accent, turn);
        paintPortal(g, palette, courtPoint(court, 0.84f, 0.54f), R, palette.roleAccent1, -turn);
    }
    if (model.swapTimer > 0.0f && model.swapFrom >= 0 && model.swapTo >= 0 && model.swapFrom < ViduduVozorModel::brickCount
        && model.swapTo < ViduduVozorModel::brickCount)
    {
        const auto from = brickCentre(court, model.swapFrom), to = brickCentre(court, model.swapTo);
        g.setColour(palette.roleAccent1.withAlpha(std::min(0.8f * model.swapTimer, 1.0f)));
        g.drawLine({ from, to }, 2.0f);
        // Moves from one brick to the other as swapTimer falls from 0.5 to 0: 0.5 puts the disc on
        // from, 0.25 halfway and 0 on to. A timer above 0.5 would put it behind its start.
        const auto disc = from + (to - from) * (1.0f - 2.0f * model.swapTimer);
        g.setColour(palette.text.withAlpha(std::min(1.6f * model.swapTimer, 1.0f)));
        fillDisc(g, disc, 3.0f);
    }
    for (int i = 0; i < ViduduVozorModel::brickCount; ++i)
        if (model.alive[static_cast<size_t>(i)] != 0 && model.kinds[static_cast<size_t>(i)] == static_cast<std::uint8_t>(BrickKind::cube))
            paintCube(g, palette, court, model, i, time);
}

void Tembra3ViduduVozorVisuals::paintDrop(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> court,
                                          juce::Point<float> position, int bonus, const juce::String& label,
                                          double time) const
{
    // Needed for the rotation as well as the clip: without the restore, whatever is drawn next
    // would be tilted too. The clip is set before the transform, so it stays square to the court.
    juce::Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(court.toNearestInt());
    const float m = capsuleScale(court.getWidth());
    const auto kind = static_cast<Bonus>(bonus);
    const auto colour = kind == Bonus::shortPaddle || kind == Bonus::mirror || kind == Bonus::ghost ? palette.roleAccent3
                                                                                                   : tone(palette, bonus % 4);
    const auto centre = courtPoint(court, position.x, position.y);
    // Sways by up to 0.065 radians, about 3.7 degrees, around the capsule's own centre. The
    // horizontal position shifts the phase, so capsules in different places do not swing in step.
    g.addTransform(juce::AffineTransform::rotation(static_cast<float>(0.065 * std::sin(2.6 * time + 17.0 * position.x)),
                                                   centre.x, centre.y));
    // The width stays at least 3 units short of a brick column. On a court 520 wide the scale is 1
    // and 48 wins over 52.1; at 400 wide the column limit of 39.4 wins over 43.2.
    const float E = std::min(0.106f * court.getWidth() - 3.0f, 48.0f * m), F = 24.0f * m;
    const juce::Rectangle<float> body(centre.x - E / 2.0f, centre.y - 12.0f * m, E, F);
    const float corner = 6.0f * m;

    halo(g, body, colour, static_cast<float>(2.5 + 0.5 * std::sin(4.2 * time + 11.0 * position.x)));
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    g.fillRoundedRectangle(body.translated(0.0f, 3.0f), corner);
    g.setGradientFill(juce::ColourGradient(colour.withAlpha(0.72f), 0.0f, body.getY(), palette.well, 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle(body, corner);
    g.setColour(colour.brighter(0.3f));
    g.drawRoundedRectangle(body.reduced(0.5f), corner, 1.2f);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    g.drawLine(body.getX() + 7.0f, body.getY() + 3.0f, body.getX() + E - 7.0f, body.getY() + 3.0f, 0.8f);

    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(10.0f * m, true));
    tembra::ui::i18n::drawFittedText(g, label, body.toNearestInt().reduced(3, 0), juce::Justification::centred, 1, 0.72f);
}

// Scale 1 belongs to a width of 520. The lower bound holds below 468 and the upper one above 676.
float Tembra3ViduduVozorVisuals::capsuleScale(float courtWidth) noexcept
{
    return std::clamp(courtWidth / 520.0f, 0.9f, 1.3f);
}

// Unlike paintDrop() and paintBall(), this takes a point already in panel units and sets no clip,
// so the caller must convert the position first.
void Tembra3ViduduVozorVisuals::paintShot(juce::Graphics& g, const Tembra3Palette& palette, juce::Point<float> point,
                                          bool piercing)
{
    const float X = point.x, Y = point.y;
    if (piercing)
    {
        halo(g, { X - 7.0f, Y - 12.0f, 14.0f, 45.0f }, palette.roleAccent3, 2.0f);
        g.setColour(palette.roleAccent3);
        g.fillRoundedRectangle(X - 3.0f, Y - 12.0f, 6.0f, 45.0f, 3.0f);
        g.setColour(palette.text);
        g.fillRoundedRectangle(X - 1.0f, Y - 10.0f, 2.0f, 41.0f, 1.0f);
        return;
    }
    g.setGradientFill(juce::ColourGradient(palette.roleAccent1.withAlpha(0.55f), 0.0f, Y - 5.0f,
                                           juce::Colours::transparentBlack, 0.0f, Y + 25.0f, false));
    g.fillRoundedRectangle(X - 4.0f, Y - 7.0f, 8.0f, 34.0f, 4.0f);
    g.setColour(palette.roleAccent1.brighter(0.5f));
    g.drawLine(X, Y - 6.0f, X, Y + 14.0f, 2.5f);
    g.setColour(palette.text);
    g.drawLine(X, Y - 6.0f, X, Y + 5.0f, 1.0f);
}

void Tembra3ViduduVozorVisuals::paintPaddle(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> court,
                                            float X, float h, const ViduduVozorModel& model, double time)
{
    const float Y = court.getY() + 0.94f * court.getHeight();
    const float L = X - h, T = Y - 1.0f;
    const juce::Rectangle<float> body(L, T, 2.0f * h, 8.0f);
    halo(g, body, palette.accent, 2.5f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillRoundedRectangle(body.translated(0.0f, 3.0f), 4.0f);
    g.setGradientFill(juce::ColourGradient(palette.accent.brighter(0.6f), 0.0f, T, palette.accent.darker(0.5f), 0.0f, T + 8.0f, false));
    g.fillRoundedRectangle(body, 4.0f);
    g.setColour(palette.text.withAlpha(0.8f));
    g.drawLine(L + 5.0f, T + 1.0f, L + 2.0f * h - 5.0f, T + 1.0f, 0.8f);
    // Comes after the body, because the mountings reach down over it: they end at Y + 5 and the
    // body spans Y - 1 to Y + 7.
    paintAttachments(g, palette, X, Y, h, model);

    if (model.guardTimer > 0.0f)
    {
        const float y = court.getY() + 0.985f * court.getHeight();
        halo(g, { court.getX() + 3.0f, y - 1.0f, court.getWidth() - 6.0f, 2.0f }, palette.roleAccent1, 2.8f);
        juce::Path wave;
        // Seventy segments at 0.55 radians each make about six waves, 2 units high either way.
        // Subtracting the time term makes them travel to the right.
        for (int k = 0; k <= 70; ++k)
        {
            const float x = court.getX() + 4.0f + (court.getWidth() - 8.0f) * static_cast<float>(k) / 70.0f;
            const float wy = y + 2.0f * static_cast<float>(std::sin(0.55 * k - 4.0 * time));
            if (k == 0)
                wave.startNewSubPath(x, wy);
            else
                wave.lineTo(x, wy);
        }
        const float v = static_cast<float>(0.7 + 0.3 * std::sin(3.5 * time));
        g.setColour(palette.roleAccent1.withAlpha(0.6f * v));
        g.strokePath(wave, juce::PathStrokeType(4.0f));
        g.setColour(palette.text.withAlpha(0.9f * v));
        g.strokePath(wave, juce::PathStrokeType(1.0f));
        g.setColour(palette.roleAccent1);
        g.fillRoundedRectangle(court.getX() + 1.0f, y - 7.0f, 5.0f, 14.0f, 2.0f);
        g.fillRoundedRectangle(court.getX() + court.getWidth() - 6.0f, y - 7.0f, 5.0f, 14.0f, 2.0f);
    }
}

void Tembra3ViduduVozorVisuals::paintBall(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> court,
                                          juce::Point<float> position, int index) const
{
    juce::Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(court.toNearestInt());
    const auto K = palette.accent;
    const auto centre = courtPoint(court, position.x, position.y);
    const float R = std::max(0.012f * std::min(court.getWidth(), court.getHeight()), 3.0f);

    if (index >= 0 && index < static_cast<int>(trails.size()))
    {
        const auto& trail = trails[static_cast<size_t>(index)];
        // The same 0.018 as the jump test in record(), turned into squared panel units by the
        // court's width. Change both together, or samples that record() keeps may lose their
        // segments.
        const float limit = 0.018f * court.getWidth() * court.getWidth();
        auto end = centre;
        for (int k = 0; k < trail.count; ++k)
        {
            // head is the next slot to write, so the newest sample lies one before it. Adding
            // trailLength first keeps the value from going negative: head = 0, k = 0 gives slot
            // 31.
            const auto slot = static_cast<size_t>((trail.head + trailLength - 1 - k) % trailLength);
            const auto point = courtPoint(court, trail.points[slot * 2], trail.points[slot * 2 + 1]);
            // Strength by age: 1 for the newest sample and 1/32 for the oldest of a full trail.
            // Squaring it in the alphas makes the tail fade faster than it thins.
            const float B = 1.0f - static_cast<float>(k) / 32.0f;
            const auto colour = K.interpolatedWith(palette.roleAccent1, 1.0f - B);
            if (point.getDistanceSquaredFrom(end) < limit)
            {
                g.setColour(colour.withAlpha(0.065f * B * B));
                g.drawLine({ point, end }, R * (1.0f + 1.3f * B));
                g.setColour(colour.withAlpha(0.45f * B * B));
                g.drawLine({ point, end }, std::max(0.65f * R * B, 0.5f));
            }
            // Advances even when the segment was skipped, so a jump leaves a gap and the next
            // segment starts on its far side.
            end = point;
        }
    }

    const std::pair<float, float> glow[] = { { 6.6f, 0.032f }, { 4.4f, 0.064f }, { 2.2f, 0.096f } };
    for (const auto& [grow, alpha] : glow)
    {
        g.setColour(K.withAlpha(alpha));
        fillDisc(g, centre, R + grow);
    }
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    fillDisc(g, centre + juce::Point<float>(1.5f, 2.5f), R);
    // A radial gradient centred up and to the left, which places the light on the same side as the
    // highlight below and opposite the shadow.
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, centre.x - 0.38f * R, centre.y - 0.48f * R, K.darker(0.8f),
                                           centre.x + R, centre.y + R, true));
    fillDisc(g, centre, R);
    g.setColour(K.brighter(0.6f));
    circle(g, centre, R, 0.6f);
    g.setColour(juce::Colours::white.withAlpha(0.95f));
    g.fillEllipse(centre.x - 0.53f * R, centre.y - 0.65f * R, 0.75f * R, 0.48f * R);
}
