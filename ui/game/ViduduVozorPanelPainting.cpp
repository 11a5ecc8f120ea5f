// The game panel's painting: backdrop, gutters, sidebars, the court (drawn by
// the court visuals), sparks and the overlay box with its TOP 10 tables; the
// layout every part shares; and the small areas a running frame repaints.
// Reads the panel and the model, never changes them. [message]
#include "ui/game/Tembra3ViduduVozorPanel.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"

#include <algorithm>
#include <cmath>

using tembra::ui::ViduduVozorModel;

namespace
{
// Floors the left and top edges and ceils the right and bottom ones, so a pixel the float
// rectangle touches even partly is inside the result: 10.2 to 20.1 becomes 10 to 21. Floor also
// rounds negative edges outwards, which a plain cast would not. The repaint areas depend on this;
// rounding to nearest could leave stale edge pixels behind.
juce::Rectangle<int> outerInts(juce::Rectangle<float> r)
{
    const int x0 = static_cast<int>(std::floor(r.getX())), y0 = static_cast<int>(std::floor(r.getY()));
    const int x1 = static_cast<int>(std::ceil(r.getRight())), y1 = static_cast<int>(std::ceil(r.getBottom()));
    return juce::Rectangle<int>::leftTopRightBottom(x0, y0, x1, y1);
}

// The theme colours are used as 0xRRGGBB, while juce::Colour reads the top byte as alpha. Setting
// that byte to 0xff makes the colour fully opaque, whatever the table holds there.
juce::Colour opaque(std::uint32_t rgb)
{
    return juce::Colour(0xff000000u | rgb);
}

// Integer truncation of a float, as the box's text areas use it.
int whole(float v)
{
    // Rounds towards zero, so 12.9 gives 12. Text in the overlay box can therefore sit up to a
    // pixel left of or above the float box drawn behind it.
    return static_cast<int>(v);
}
} // namespace

// The court in whole pixels, rounded outwards. The running-frame repaints measure from this
// rectangle, while painting uses the float court().
juce::Rectangle<int> Tembra3ViduduVozorPanel::CourtGeometry::courtBounds() const
{
    return outerInts(court());
}

// Ends 10 pixels left of the court's floored left edge. With x = 200.6 and a sidebar of 120, the
// bar starts at 200 - 120 - 10 = 70 and ends at 190.
juce::Rectangle<int> Tembra3ViduduVozorPanel::CourtGeometry::leftSidebar() const
{
    const int s = static_cast<int>(sidebar);
    return { static_cast<int>(std::floor(x)) - s - 10, 10, s, static_cast<int>(availableHeight) };
}

// Starts 10 pixels right of the court's right edge rounded up, so the gap never falls below 10
// even when the court ends on a fraction.
juce::Rectangle<int> Tembra3ViduduVozorPanel::CourtGeometry::rightSidebar() const
{
    return { static_cast<int>(std::ceil(x + width)) + 10, 10, static_cast<int>(sidebar), static_cast<int>(availableHeight) };
}

// Centres the box on the court. An open score table decides the height before a nickname entry
// does, which matters because both flags can be set at once; paintOverlay tests them in the same
// order.
juce::Rectangle<float> Tembra3ViduduVozorPanel::overlayBounds() const
{
    const auto g = courtGeometry(getWidth(), getHeight(), isOnDesktop());
    // The court's width less 16, at most 440: a 600-pixel court gives 440, a 300-pixel one 284.
    // The lower bound of 40 is applied last, so it wins on a very narrow court, where the box may
    // be wider than the court itself.
    const float w = std::max(std::min(g.width - 16.0f, 440.0f), 40.0f);
    const float wanted = scoresShown ? 280.0f : nameEntry ? 184.0f : 136.0f;
    const float h = std::min(wanted, g.height - 8.0f);
    return { g.x + (g.width - w) * 0.5f, g.y + (g.height - h) * 0.5f, w, h };
}

// Copies the skin and replaces its four accent colours with those of the current world;
// backgrounds, outlines and text colours stay the skin's own.
Tembra3Palette Tembra3ViduduVozorPanel::worldPalette(const Tembra3Palette& skin) const
{
    auto palette = skin;
    // world() counts from 1 and the theme table from 0. A world of 0 would wrap to a huge index
    // through the size_t cast, so the model must keep world() between 1 and the number of themes.
    const auto& theme = tembra::ui::viduduVozorThemes[static_cast<size_t>(model.world() - 1)];
    const auto first = opaque(theme.colours[0]), second = opaque(theme.colours[1]);
    palette.accent = first;
    palette.roleAccent1 = second;
    // 35 % of the way from the second theme colour to the first, so the table needs no separate
    // entry for it.
    palette.roleAccent2 = second.interpolatedWith(first, 0.35f);
    palette.roleAccent3 = opaque(theme.colours[2]);
    return palette;
}

// Shared by the sidebars, the overlay and the tables for a single line of text.
void Tembra3ViduduVozorPanel::text(juce::Graphics& g, const juce::String& line, juce::Rectangle<int> area, juce::Colour colour,
                                   float size, bool bold, juce::Justification justification)
{
    // Fitting text is costly and a running frame repaints small areas, so a line wholly outside
    // the clip region is dropped before its font is even set.
    if (!g.clipRegionIntersects(area))
        return;
    g.setColour(colour);
    g.setFont(tembra::ui::style::font(size, bold));
    tembra::ui::i18n::drawFittedText(g, line, area, justification, 1, 0.72f);
}

// Empty outside the easy difficulty and once the game is over; paintRightSidebar then reserves no
// row for it. Otherwise the "+1" banner comes first, then the full-lives display, then the
// countdown to the next life.
juce::String Tembra3ViduduVozorPanel::easyLifeHint() const
{
    if (model.difficulty != static_cast<std::int32_t>(ViduduVozorModel::Difficulty::easy) || model.gameOver)
        return {};
    const juce::String heart = juce::String::charToString(static_cast<juce::juce_wchar>(0x2665));
    if (lifeBanner > 0.0)
        return "+1 " + heart;
    // The 9 in the text is a literal and does not follow maxLives, so a change of that limit has
    // to be made here as well.
    if (model.lives >= ViduduVozorModel::maxLives)
        return juce::String(model.lives) + "/9 " + heart;
    // Bricks left until the next multiple of 12: after 30 broken bricks 30 % 12 is 6 and the hint
    // shows 6. On an exact multiple such as 24 it shows 12, never 0. The two characters after the
    // number are a bar standing for a brick and an arrow.
    return juce::String(12 - model.bricksBroken % 12) + " " + juce::String::charToString(static_cast<juce::juce_wchar>(0x25AC))
           + " " + juce::String::charToString(static_cast<juce::juce_wchar>(0x2192)) + " +1 " + heart;
}

// Changes the accent alone. The cut test comes second on purpose of order: when both timers run,
// its colour replaces the ghost one.
Tembra3Palette Tembra3ViduduVozorPanel::ballPalette(const Tembra3Palette& world) const
{
    auto palette = world;
    if (model.ghostTimer > 0.0f)
        palette.accent = palette.textSecondary;
    if (model.cutTimer > 0.0f)
        palette.accent = palette.roleAccent3;
    return palette;
}

// One row for each timer still running, in the order of the table below rather than by time left,
// so rows keep their relative places while they count down.
std::vector<Tembra3ViduduVozorPanel::BonusRow> Tembra3ViduduVozorPanel::bonusRows() const
{
    struct BonusTimer
    {
        const char* name;
        // `full` is the time at which the row's bar is full. It is only a scale for drawing; the
        // model's own timers decide when a bonus ends.
        float remaining, full;
        // Makes the sidebar draw the row in roleAccent3 instead of the accent.
        bool warning;
    };
    // The wide and the short paddle share sizeTimer; the sign of paddleSize tells which one runs
    // and so picks the label, the scale of 18 or 12 and the warning colour.
    const bool wide = model.paddleSize > 0;
    const BonusTimer timers[] = { { "LASER", model.laserTimer, 16.0f, false },
                             { wide ? "WIDE" : "SHORT", model.sizeTimer, wide ? 18.0f : 12.0f, model.paddleSize < 0 },
                             { "SLOW", model.slowTimer, 14.0f, false },
                             { "GLUE", model.glueTimer, 14.0f, false },
                             { "SHIELD", model.guardTimer, 18.0f, false },
                             { "PULSE", model.pulseTimer, 16.0f, false },
                             { "TWIN", model.twinTimer, 18.0f, false },
                             { "MIRROR", model.mirrorTimer, 12.0f, true },
                             { "CUT", model.cutTimer, 10.0f, false },
                             { "GHOST", model.ghostTimer, 6.0f, true } };
    std::vector<BonusRow> rows;
    // Seconds are rounded up, so a bonus with 0.3 left still reads 1s and no row ever shows 0s. A
    // laser timer of 4.2 gives "LASER 5s" and a fraction of 4.2 / 16 = 0.2625. The clamp holds the
    // bar at full length should a timer exceed its scale.
    for (const auto& timer : timers)
        if (timer.remaining > 0.0f)
            rows.push_back({ juce::String(timer.name) + " " + juce::String(static_cast<int>(std::ceil(timer.remaining))) + "s",
                             std::clamp(timer.remaining / timer.full, 0.0f, 1.0f), timer.warning });
    return rows;
}

// Turns the world list or the local scores, whichever tab is open, into at most ten rows of ready
// text. Neither source is sorted here: the rank is simply the row's position.
std::vector<Tembra3ViduduVozorPanel::TableRow> Tembra3ViduduVozorPanel::tableRows() const
{
    std::vector<TableRow> rows;
    const auto add = [&rows](const juce::String& nick, std::int32_t score, std::int32_t difficulty) {
        // Further entries are ignored, which keeps the table within the ten row heights that
        // paintScoreTable plans for.
        if (rows.size() >= 10)
            return;
        // Difficulty 0, 1 or 2 picks E, N or H. Any other value, which a world row could carry,
        // leaves the column blank instead of reading outside the letters.
        const juce::String letters("ENH");
        rows.push_back({ juce::String(static_cast<int>(rows.size()) + 1) + ". " + nick,
                         difficulty >= 0 && difficulty <= 2 ? letters.substring(difficulty, difficulty + 1) : juce::String(),
                         juce::String(score) });
    };
    if (worldTab)
        for (const auto& entry : onlineWorld)
            add(entry.nick, entry.score, entry.difficulty);
    else
        for (const auto& entry : scores.getEntries())
            add(entry.nick, entry.score, entry.difficulty);
    return rows;
}

// Used when tableRows() returns nothing. On the world tab a fetch in progress takes precedence
// over worldStatus, so an older message is not shown while a new list is loading.
juce::String Tembra3ViduduVozorPanel::emptyTableText() const
{
    if (!worldTab)
        return "Your first record awaits";
    return worldLoading ? juce::String("Loading world scores...") : worldStatus;
}

// How far the picture has moved from the previous simulation step (0) to the current one (1). The
// accumulator holds time not yet simulated and a step lasts 1/120 s, so 0.005 s gives 0.6.
float Tembra3ViduduVozorPanel::drawnAlpha() const noexcept
{
    // While paused, or when the previous step had no launched ball, things are drawn exactly where
    // the model has them, not between two steps.
    if (!previous.launched || paused)
        return 1.0f;
    return static_cast<float>(std::clamp(accumulator * 120.0, 0.0, 1.0));
}

// Interpolates one object between two steps in court coordinates, where 1 is the full width or
// height. From 0.50 to 0.52 at an alpha of 0.6 it gives 0.512.
juce::Point<float> Tembra3ViduduVozorPanel::drawnPoint(float previousX, float previousY, float x, float y,
                                                       bool previousAlive) const noexcept
{
    const float dx = x - previousX, dy = y - previousY;
    // An object that was not alive a step ago has no meaningful old position. A move of more than
    // 0.1 (0.01 squared) is taken as a jump to a new place; blending it would show the object
    // gliding across the court.
    if (!previousAlive || dx * dx + dy * dy > 0.01f)
        return { x, y };
    const float a = drawnAlpha();
    return { previousX + dx * a, previousY + dy * a };
}

// paint() and repaintState() must both take the paddle position from here; if they differed, the
// repainted strip would miss part of the drawn paddle.
float Tembra3ViduduVozorPanel::drawnPaddleX() const noexcept
{
    return previous.paddleX + (model.paddleX - previous.paddleX) * drawnAlpha();
}

// One rectangle around the balls, capsules, shots, live sparks and moving effects, at the
// positions where they are drawn. repaintRunningFrame repaints it as it was before and after a
// step, so a new kind of moving object has to be included here or it leaves trails.
juce::Rectangle<int> Tembra3ViduduVozorPanel::movingBounds() const
{
    const auto geometry = courtGeometry(getWidth(), getHeight(), isOnDesktop());
    const auto field = geometry.court();
    const auto toPanel = [&](float x, float y) {
        return juce::Point<float>(field.getX() + x * field.getWidth(), field.getY() + y * field.getHeight());
    };
    // The main ball has no alive flag to pass on, hence the fixed true; the jump rule in
    // drawnPoint still applies to it.
    const auto ball = drawnPoint(previous.ball.x, previous.ball.y, model.ball.x, model.ball.y, true);
    const auto start = toPanel(ball.x, ball.y);
    juce::Rectangle<float> area(start.x, start.y, 1.0f, 1.0f);
    // Points are given a size of 1 by 1 because JUCE's getUnion ignores an empty rectangle; a
    // point of zero size would not widen the area.
    const auto include = [&](juce::Point<float> p) { area = area.getUnion({ p.x, p.y, 1.0f, 1.0f }); };
    // Slot i in `previous` must describe the same ball as slot i in the model, since the two are
    // paired by index. Capsules and shots below rely on the same rule.
    for (size_t i = 0; i < model.extraBalls.size(); ++i)
    {
        const auto& b = model.extraBalls[i];
        const auto& p = previous.extraBalls[i];
        if (b.alive)
        {
            const auto d = drawnPoint(p.x, p.y, b.x, b.y, p.alive);
            include(toPanel(d.x, d.y));
        }
    }
    for (size_t i = 0; i < model.capsules.size(); ++i)
        if (model.capsules[i].active)
        {
            const auto& p = previous.capsules[i];
            const auto d = drawnPoint(p.x, p.y, model.capsules[i].x, model.capsules[i].y, p.active);
            include(toPanel(d.x, d.y));
        }
    for (size_t i = 0; i < model.shots.size(); ++i)
        if (model.shots[i].active)
        {
            const auto& p = previous.shots[i];
            const auto d = drawnPoint(p.x, p.y, model.shots[i].x, model.shots[i].y, p.active);
            include(toPanel(d.x, d.y));
        }
    for (const auto& spark : sparks)
        if (spark.life > 0.0f)
            include(toPanel(spark.x, spark.y));
    // The visuals report their own moving points in court coordinates, and the callback converts
    // them just like the others.
    visuals.includeMoving([&](float x, float y) { include(toPanel(x, y)); });

    // The points collected are centres, so the padding has to cover radii, glows and spark tails.
    // It is at least 54 pixels and grows with the court: at a width of 1200 the horizontal padding
    // is 66.
    const float padX = std::max(0.055f * field.getWidth(), 54.0f), padY = std::max(0.065f * field.getHeight(), 54.0f);
    const juce::Rectangle<float> padded(area.getX() - padX, area.getY() - padY, std::max(area.getWidth() + 2.0f * padX, 0.0f),
                                        std::max(area.getHeight() + 2.0f * padY, 0.0f));
    return outerInts(padded);
}

// Paints from back to front, so the order of the calls decides what covers what. JUCE clips the
// drawing to the areas being repainted, which is why the helpers test the clip region before
// costly work.
void Tembra3ViduduVozorPanel::paint(juce::Graphics& g)
{
    // The palette comes from the application's own look and feel; under another one nothing is
    // painted.
    auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    if (lnf == nullptr)
        return;
    // A changeable copy, because the accent is replaced further down before the balls are drawn.
    auto palette = worldPalette(lnf->getPalette());
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill(juce::ColourGradient(palette.panelRaised, 0.0f, 0.0f, palette.well, 0.0f, bounds.getBottom(), false));
    g.fillRect(bounds);
    g.setColour(palette.outline);
    g.drawRoundedRectangle(bounds.reduced(0.5f), 5.0f, 1.0f);

    const auto geometry = courtGeometry(getWidth(), getHeight(), isOnDesktop());
    const auto field = geometry.court();
    paintAtmosphere(g, palette, field);
    visuals.paintCourt(g, palette, field, model);
    paintSidebars(g, palette);
    visuals.paintImpacts(g, palette, field);
    visuals.paintMechanisms(g, palette, field, model, clockSeconds);

    for (const auto& spark : sparks)
    {
        if (spark.life <= 0.0f)
            continue;
        const juce::Point<float> head(field.getX() + spark.x * field.getWidth(), field.getY() + spark.y * field.getHeight());
        // The tail points back along the velocity by 0.018 of it. With vx = 0.5 on a court 600
        // pixels wide it starts 5.4 pixels behind the head.
        const juce::Point<float> tail(head.x - 0.018f * spark.vx * field.getWidth(), head.y - 0.018f * spark.vy * field.getHeight());
        // Opaque until life falls to 0.5, then fading evenly: a life of 0.2 gives an alpha of 0.4.
        g.setColour(Tembra3ViduduVozorVisuals::tone(palette, spark.colour).withAlpha(std::min(2.0f * spark.life, 1.0f)));
        g.drawLine({ head, tail }, 1.5f);
    }

    for (size_t i = 0; i < model.capsules.size(); ++i)
    {
        const auto& capsule = model.capsules[i];
        if (!capsule.active)
            continue;
        const auto& p = previous.capsules[i];
        // The kind indexes the bonus table, so it is clamped to the valid range before use.
        const int bonus = std::clamp(capsule.kind, 0, tembra::ui::viduduVozorBonusCount - 1);
        visuals.paintDrop(g, palette, field, drawnPoint(p.x, p.y, capsule.x, capsule.y, p.active), bonus,
                          tembra::ui::viduduVozorBonuses[static_cast<size_t>(bonus)].label, clockSeconds);
    }
    for (size_t i = 0; i < model.shots.size(); ++i)
    {
        const auto& shot = model.shots[i];
        if (!shot.active)
            continue;
        const auto& p = previous.shots[i];
        const auto d = drawnPoint(p.x, p.y, shot.x, shot.y, p.active);
        Tembra3ViduduVozorVisuals::paintShot(
            g, palette, { field.getX() + d.x * field.getWidth(), field.getY() + d.y * field.getHeight() }, shot.piercing);
    }

    const float paddleX = field.getX() + field.getWidth() * drawnPaddleX();
    const float half = field.getWidth() * model.paddleHalfWidth();
    Tembra3ViduduVozorVisuals::paintPaddle(g, palette, field, paddleX, half, model, clockSeconds);
    // The twin is the paddle mirrored about the court's centre line. With the court from 100 to
    // 700 and the paddle at 250, it stands at 200 + 600 - 250 = 550.
    if (model.twinTimer > 0.0f)
        Tembra3ViduduVozorVisuals::paintPaddle(g, palette, field, 2.0f * field.getX() + field.getWidth() - paddleX, half, model,
                                               clockSeconds);

    // Overwrites the world palette, so the overlay painted afterwards also gets the ball's accent.
    // Anything that needs the plain world accent has to be drawn above this line.
    palette = ballPalette(palette);
    // Index 0 is the main ball and extra ball i is i + 1; the visuals tell the balls apart by this
    // number.
    visuals.paintBall(g, palette, field, drawnPoint(previous.ball.x, previous.ball.y, model.ball.x, model.ball.y, true), 0);
    for (size_t i = 0; i < model.extraBalls.size(); ++i)
        if (model.extraBalls[i].alive)
        {
            const auto& p = previous.extraBalls[i];
            const auto& b = model.extraBalls[i];
            visuals.paintBall(g, palette, field, drawnPoint(p.x, p.y, b.x, b.y, p.alive), static_cast<int>(i) + 1);
        }

    // Last, so that the box covers the court. Besides a pause and an open table, it also shows
    // while the ball waits to be launched.
    if (paused || !model.launched || scoresShown)
        paintOverlay(g, palette);
}

// Fills the gutters between the panel's edges and the sidebars with drifting lines and falling
// dots. Everything is computed from clockSeconds, so no animation state is kept between frames.
void Tembra3ViduduVozorPanel::paintAtmosphere(juce::Graphics& g, const Tembra3Palette& palette,
                                              juce::Rectangle<float> field) const
{
    const auto geometry = courtGeometry(getWidth(), getHeight(), isOnDesktop());
    const float y0 = field.getY(), h = field.getHeight();
    const float t = static_cast<float>(clockSeconds);
    const auto left = geometry.leftSidebar(), right = geometry.rightSidebar();
    const std::pair<float, float> gutters[] = { { 12.0f, static_cast<float>(left.getX() - 10) },
                                                { static_cast<float>(right.getRight() + 10), static_cast<float>(getWidth() - 12) } };
    for (int J = 0; J < 2; ++J)
    {
        const float x = gutters[J].first, w = gutters[J].second - gutters[J].first;
        const juce::Rectangle<float> gutter(x, y0, std::max(w, 0.0f), h);
        // A gutter under 24 pixels, which includes a negative width on a small panel, is left
        // empty, as is one outside the area being repainted.
        if (w < 24.0f || !g.clipRegionIntersects(gutter.getSmallestIntegerContainer()))
            continue;
        // Restores the clip region at the end of each pass; without it the second gutter would be
        // clipped to the first and vanish.
        juce::Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(gutter.getSmallestIntegerContainer());
        const auto colour = J == 0 ? palette.accent : palette.roleAccent1;
        const float M = x + w / 2.0f, phase = static_cast<float>(J);
        for (int i = 0; i < 5; ++i)
        {
            const float fi = static_cast<float>(i);
            juce::Path line;
            for (int n = 0; n <= 50; ++n)
            {
                const float u = static_cast<float>(n) / 50.0f;
                // The two waves add up to at most 0.28 of the width on either side of the centre.
                // In the narrowest gutter, 24 pixels, that is 6.72, and with half of the 10-pixel
                // stroke it still stays within the 12 available.
                const float px = M + 0.23f * w * std::sin(0.17f * t + 5.0f * u + 0.28f * fi + phase)
                                 + 0.05f * w * std::sin(-0.11f * t + 9.0f * u + fi);
                if (n == 0)
                    line.startNewSubPath(px, y0 + u * h);
                else
                    line.lineTo(px, y0 + u * h);
            }
            // The same path is stroked twice, wide and very faint and then thin and stronger,
            // which gives a glow without any blur.
            g.setColour(colour.withAlpha(0.016f));
            g.strokePath(line, juce::PathStrokeType(10.0f));
            g.setColour(colour.withAlpha(0.055f + 0.01f * fi));
            g.strokePath(line, juce::PathStrokeType(0.8f));
        }
        g.setColour(colour.withAlpha(0.1f));
        for (int k = 0; k < 7; ++k)
        {
            const float fk = static_cast<float>(k);
            // Taking off the whole part wraps a dot from the bottom back to the top: at t = 50 dot
            // 3 is at 0.6 + 0.441 = 1.041 and so is drawn at 0.041 of the height.
            const float fall = 0.012f * t + 0.147f * fk;
            g.fillEllipse(M + 0.28f * w * std::sin(0.12f * t + 2.0f * fk), y0 + h * (fall - std::floor(fall)), 2.0f, 2.0f);
        }
    }
}

void Tembra3ViduduVozorPanel::paintSidebars(juce::Graphics& g, const Tembra3Palette& palette) const
{
    const auto geometry = courtGeometry(getWidth(), getHeight(), isOnDesktop());
    const auto left = geometry.leftSidebar(), right = geometry.rightSidebar();
    // Tested once for both the frame and the contents, since a running frame usually leaves the
    // sidebars alone; repaintRunningFrame refreshes them at a slower pace.
    const bool leftShown = g.clipRegionIntersects(left), rightShown = g.clipRegionIntersects(right);
    for (const auto& [bar, shown] : { std::pair { left, leftShown }, std::pair { right, rightShown } })
    {
        if (!shown)
            continue;
        g.setColour(palette.well.withAlpha(0.92f));
        g.fillRoundedRectangle(bar.toFloat(), 5.0f);
        g.setColour(palette.outline);
        g.drawRoundedRectangle(bar.toFloat().reduced(0.5f), 5.0f, 1.0f);
    }
    if (leftShown)
        paintLeftSidebar(g, palette, left);
    if (rightShown)
        paintRightSidebar(g, palette, right);
}

void Tembra3ViduduVozorPanel::paintLeftSidebar(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<int> bar) const
{
    const int L = bar.getX(), S = bar.getWidth();
    text(g, "VECTOR", { L + 6, 15, S - 12, 12 }, palette.accent, 11.0f, true, juce::Justification::centred);
    text(g, "BREAK", { L + 6, 27, S - 12, 12 }, palette.accent, 11.0f, true, juce::Justification::centred);

    static const std::pair<const char*, const char*> legend[] = { { "MOVE", "Mouse / arrows" },
                                                                   { "FIRE", "Click / F" },
                                                                   { "PAUSE / SERVE", "Space" } };
    // The legend hangs below the close button, so it moves along when that button is laid out
    // differently.
    int y = closeButton.getBottom() + 14;
    for (const auto& [label, value] : legend)
    {
        // A row that would come within 5 pixels of the bar's end is left out. y does not advance
        // in that case, so the rows after it are left out too.
        if (y + 24 > bar.getBottom() - 5)
            continue;
        text(g, label, { L + 6, y, S - 12, 11 }, palette.textSecondary, 9.0f, false, juce::Justification::centred);
        const juce::Rectangle<int> area(L + 6, y + 11, S - 12, 12);
        // The value bypasses text() because its alignment is chosen from the string itself; the
        // clip test is therefore repeated here.
        if (g.clipRegionIntersects(area))
        {
            g.setColour(palette.textMuted);
            g.setFont(tembra::ui::style::font(9.0f, false));
            tembra::ui::typography::drawFittedText(g, value, area,
                                                   tembra::ui::i18n::textAlignment(value, juce::Justification::centred), 1, 0.72f);
        }
        y += 32;
    }
}

// Laid out from top to bottom with a running y. Each optional part adds its height to y only when
// it is drawn, so a changed height has to be matched in the y step that follows it.
void Tembra3ViduduVozorPanel::paintRightSidebar(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<int> bar) const
{
    const int H = getHeight();
    const bool compact = H < compactHeight;
    // Takes the first number on a low panel and the second on a normal one, which keeps both
    // layouts side by side in one piece of code.
    const auto pick = [compact](int small, int normal) { return compact ? small : normal; };
    const int R = bar.getX(), S = bar.getWidth(), X = R + 6, cw = S - 12;
    const auto hint = easyLifeHint();
    // Height of the hint row, 0 without a hint. It enters both the card's height and the y step,
    // so the card always encloses the rows inside it.
    const int k = hint.isNotEmpty() ? pick(10, 12) : 0;
    const auto centred = juce::Justification::centred;

    const juce::Rectangle<float> card(static_cast<float>(R + 4), static_cast<float>(pick(14, 16)), static_cast<float>(S - 8),
                                      static_cast<float>(pick(72, 91) + k));
    g.setColour(palette.accent.withAlpha(0.065f));
    g.fillRoundedRectangle(card, 4.0f);
    g.setColour(palette.accent.withAlpha(0.25f));
    g.drawRoundedRectangle(card, 4.0f, 0.8f);

    using State = tembra::ui::ViduduVozorOnline::State;
    // Joining is tested first because onlineRun is still false then. An online run whose client
    // has failed goes on as a local game, and the header says so.
    const char* header = onlineJoining ? "JOINING..."
                         : onlineRun   ? (onlineState == static_cast<std::int32_t>(State::failed) ? "LOCAL ONLY" : "WORLD SCORE")
                                       : "SCORE";
    text(g, header, { X, pick(16, 18), cw, pick(9, 12) }, palette.accent.withAlpha(0.72f), 9.0f, true, centred);
    text(g, juce::String(model.score), { X, pick(25, 30), cw, pick(18, 26) }, palette.accent,
         static_cast<float>(pick(17, 23)), true, centred);
    const int l = pick(12, 15);
    text(g, tembra::ui::i18n::format("LIVES  %1", { juce::String(model.lives) }), { X, pick(46, 64), cw, l }, palette.text, 10.0f, true, centred);
    int y = pick(58, 79);
    if (hint.isNotEmpty())
    {
        text(g, hint, { X, y, cw, k }, lifeBanner > 0.0 ? palette.accent : palette.textSecondary, 9.0f, true, centred);
        y += k;
    }
    text(g, tembra::ui::i18n::format("LEVEL  %1", { juce::String(model.level) }), { X, y, cw, l }, palette.text, 10.0f, true, centred);
    y += l;
    juce::String record;
    // At 120 frames a second a minute is 7200 frames: 9000 frames give 9000 / 7200 = 1 and 75 % 60
    // = 15, shown as 1:15. The client's limit of 72000 frames is the 10:00 beside it.
    if (onlineRun)
        record = juce::String(onlineRecordedFrames / 7200) + ":" + juce::String((onlineRecordedFrames / 120) % 60).paddedLeft('0', 2)
                 + " / 10:00";
    else
        record = tembra::ui::i18n::format("BEST  %1", { juce::String(scores.getEntries().empty() ? 0 : scores.getEntries().front().score) });
    text(g, record, { X, y, cw, l }, palette.textSecondary, 9.0f, false, centred);
    y += l + pick(4, 12);
    if (!compact)
    {
        const juce::Rectangle<int> area(X, y, cw, 30);
        if (g.clipRegionIntersects(area))
        {
            g.setColour(palette.roleAccent1);
            g.setFont(tembra::ui::style::font(10.0f, true));
            tembra::ui::i18n::drawFittedText(g, tembra::ui::viduduVozorThemes[static_cast<size_t>(model.world() - 1)].name, area,
                                             centred, 2, 0.72f);
        }
        y += 38;
    }
    text(g, "ACTIVE", { X, y, cw, pick(9, 12) }, palette.textSecondary, 9.0f, true, centred);
    y += pick(12, 17);

    const int gap = pick(1, 2);
    // Shares the height left below y among ten rows, one for each timer bonusRows() knows, and
    // keeps each between 8 and 18 pixels. With H = 300, y = 98 and a gap of 1 it is 187 / 10 - 1 =
    // 17. An eleventh bonus would need the divisor changed.
    const int rowHeight = std::clamp((std::max(H, 21) - y - 15) / 10 - gap, 8, 18);
    bool any = false;
    for (const auto& row : bonusRows())
    {
        any = true;
        const auto colour = row.warning ? palette.roleAccent3 : palette.accent;
        const juce::Rectangle<int> area(X, y, cw, rowHeight);
        g.setColour(colour.withAlpha(0.1f));
        g.fillRoundedRectangle(area.toFloat(), 3.0f);
        g.setColour(colour.withAlpha(0.45f));
        // A line one pixel high along the row's lower edge, shrinking with the time left; the max
        // keeps its length from going negative in a very narrow bar.
        g.fillRect(static_cast<float>(X + 3), static_cast<float>(y + rowHeight - 2),
                   row.fraction * static_cast<float>(std::max(cw - 6, 0)), 1.0f);
        text(g, row.text, area, colour, static_cast<float>(pick(8, 9)), false, centred);
        y += rowHeight + gap;
    }
    if (!any)
        text(g, "No bonuses", { X, y, cw, 16 }, palette.textMuted, 9.0f, false, juce::Justification::centredLeft);
}

// Draws the box and one of three contents: the score table, the nickname entry or the general
// message. Both of the first two return early, so the bottom line appears with neither.
void Tembra3ViduduVozorPanel::paintOverlay(juce::Graphics& g, const Tembra3Palette& palette) const
{
    const auto box = overlayBounds();
    g.setColour(palette.well.withAlpha(0.96f));
    g.fillRoundedRectangle(box, 6.0f);
    g.setColour(palette.outline);
    g.drawRoundedRectangle(box, 6.0f, 1.0f);
    if (scoresShown)
    {
        paintScoreTable(g, palette, box);
        return;
    }
    const int x = whole(box.getX()), y = whole(box.getY()), w = whole(box.getWidth()), h = whole(box.getHeight());
    const auto centred = juce::Justification::centred;
    const auto [title, second] = overlayText();
    text(g, title, { x + 12, y + 12, w - 24, 30 }, palette.text, 20.0f, true, centred);
    text(g, second, { x + 10, y + 47, w - 20, 22 }, palette.textSecondary, 11.0f, false, centred);
    if (nameEntry)
    {
        using State = tembra::ui::ViduduVozorOnline::State;
        // During sharing, and in an online run until it is verified, the client's status is shown.
        // Once the run is verified, or for a local run not being shared, the line tells the player
        // what sharing makes public.
        const bool status = sharing || (onlineRun && onlineState != static_cast<std::int32_t>(State::verified));
        text(g, status ? onlineStatus : juce::String("Share online makes your nickname + score public"),
             { x + 8, y + 72, w - 16, 19 }, palette.accent, 9.0f, false, centred);
        return;
    }
    // A note, such as the reason an online run failed, takes the place of the control hints.
    text(g, note.isNotEmpty() ? note : juce::String("Catch bonuses  /  Click or F: fire  /  Space: launch"),
         { x + 8, y + h - 33, w - 16, 24 }, palette.accent, 11.0f, false, centred);
}

void Tembra3ViduduVozorPanel::paintScoreTable(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> box) const
{
    const int x = whole(box.getX()), y = whole(box.getY()), w = whole(box.getWidth()), h = whole(box.getHeight());
    text(g, worldTab ? "WORLD TOP 10" : "LOCAL TOP 10", { x + 12, y + 5, w - 24, 24 }, palette.accent, 15.0f, true,
         juce::Justification::centred);
    // Row height from what the title, the tabs' space and the footer leave: a box of 280 gives 158
    // / 10 = 15, so ten rows end 211 pixels below its top. Rows never get lower than 10.
    const int q = std::max(whole(box.getHeight() - 122.0f) / 10, 10);
    const auto rows = tableRows();
    for (size_t n = 0; n < rows.size(); ++n)
    {
        const int top = y + 61 + static_cast<int>(n) * q;
        text(g, rows[n].name, { x + 16, top, w - 105, q }, palette.text, 10.0f, false, juce::Justification::centredLeft);
        text(g, rows[n].difficulty, { x + w - 112, top, 20, q }, palette.textSecondary, 10.0f, false,
             juce::Justification::centredLeft);
        text(g, rows[n].score, { x + w - 91, top, 75, q }, palette.roleAccent1, 10.0f, true, juce::Justification::centredRight);
    }
    if (rows.empty())
        text(g, emptyTableText(), { x + 12, y + 84, w - 24, 40 }, palette.textSecondary, 10.0f, false,
             juce::Justification::centred);
    // The middle dot is stored as UTF-8 bytes, which a juce::String built from a plain literal
    // would not decode; CharPointer_UTF8 states the encoding.
    text(g, worldTab ? juce::String(juce::CharPointer_UTF8("Sharing is optional \xc2\xb7 no account required"))
                      : juce::String("TOP 10 / Space to return"),
         { x + 8, y + h - 20, w - 16, 16 }, palette.textSecondary, 9.0f, false, juce::Justification::centred);
}

// Records where the moving things and the paddle are drawn and which effects run. One is taken
// before the simulation advances and compared in repaintRunningFrame with another taken after it.
Tembra3ViduduVozorPanel::RepaintState Tembra3ViduduVozorPanel::repaintState() const
{
    RepaintState state;
    state.moving = movingBounds();
    const auto geometry = courtGeometry(getWidth(), getHeight(), isOnDesktop());
    const auto field = geometry.court();
    const auto bounds = geometry.courtBounds();
    const float px = field.getX() + field.getWidth() * drawnPaddleX();
    const float h = field.getWidth() * model.paddleHalfWidth();
    // Reaches 5 pixels past the paddle on both sides and from 18 above to 22 below the line at
    // 0.94 of the court's height, leaving room for what is drawn around the paddle.
    const auto strip = outerInts({ px - h - 5.0f, field.getY() + 0.94f * field.getHeight() - 18.0f, 2.0f * h + 10.0f, 40.0f });
    state.paddleStrips[0] = strip;
    // Mirrors the strip within the court for the twin paddle: in a court from 100 to 700, a strip
    // from 220 to 280 gives one starting at 100 + 700 - 280 = 520. It is filled in even without a
    // twin; the `twin` flag says whether it counts.
    state.paddleStrips[1] = strip.withX(bounds.getX() + bounds.getRight() - strip.getRight());
    state.laser = model.laserTimer > 0.0f;
    state.pulse = model.pulseTimer > 0.0f;
    state.twin = model.twinTimer > 0.0f;
    state.swap = model.swapTimer > 0.0f;
    return state;
}

// Keeps the area in repaintAreas besides asking JUCE to repaint it, so a running frame's requests
// go through here and not straight to repaint().
void Tembra3ViduduVozorPanel::addRepaintArea(juce::Rectangle<int> area)
{
    repaintAreas.push_back(area);
    repaint(area);
}

// Invalidates just what may have changed instead of the whole panel. `before` must be taken ahead
// of the simulation step, because the old places have to be repainted to erase what stood there.
void Tembra3ViduduVozorPanel::repaintRunningFrame(const RepaintState& before, double nowMs)
{
    const auto after = repaintState();
    const auto geometry = courtGeometry(getWidth(), getHeight(), isOnDesktop());
    const auto b = geometry.courtBounds();
    const float bx = static_cast<float>(b.getX()), by = static_cast<float>(b.getY());
    const float bw = static_cast<float>(b.getWidth()), bh = static_cast<float>(b.getHeight());

    addRepaintArea(before.moving);
    addRepaintArea(after.moving);

    // The mirrored strip needs no test of its own, as it follows from the first one and the court.
    // Without a shift of a whole pixel or a change of effect the paddle is not repainted here.
    const bool stripsKept = before.paddleStrips[0] == after.paddleStrips[0] && before.laser == after.laser
                            && before.pulse == after.pulse && before.twin == after.twin;
    if (!stripsKept)
    {
        addRepaintArea(before.paddleStrips[0]);
        addRepaintArea(after.paddleStrips[0]);
        // Either state is enough: in the step where the twin ends, its last picture still has to
        // be erased.
        if (before.twin || after.twin)
        {
            addRepaintArea(before.paddleStrips[1]);
            addRepaintArea(after.paddleStrips[1]);
        }
    }

    // Living cube bricks are repainted in each running frame even when nothing touches them; other
    // kinds are skipped here.
    for (int i = 0; i < ViduduVozorModel::brickCount; ++i)
    {
        const auto k = static_cast<size_t>(i);
        if (model.alive[k] == 0 || model.kinds[k] != static_cast<std::uint8_t>(ViduduVozorModel::BrickKind::cube))
            continue;
        const float column = static_cast<float>(i % ViduduVozorModel::columns), row = static_cast<float>(i / ViduduVozorModel::columns);
        // Column and row steps of 0.106 and 0.052 of the court lead to the cube's place in its
        // brick, with 6 pixels added all round. In a 600 by 700 court at the origin, column 2 and
        // row 1 give 156 to 187 across and 93 to 131 down. These fractions must agree with where
        // the bricks are painted.
        addRepaintArea(outerInts({ bx + (0.025f + 0.106f * column + 0.0346f) * bw - 6.0f, by + (0.09f + 0.052f * row) * bh - 6.0f,
                                   0.0288f * bw + 12.0f, 0.036f * bh + 12.0f }));
    }
    const int world = model.world();
    // In these worlds two fixed spots of the court are repainted each frame. They do not move, so
    // no earlier position is needed.
    if (world == 6 || world == 8 || world == 10)
    {
        addRepaintArea(outerInts({ bx + 0.115f * bw, by + 0.565f * bh, 0.09f * bw, 0.09f * bh }));
        addRepaintArea(outerInts({ bx + 0.795f * bw, by + 0.495f * bh, 0.09f * bw, 0.09f * bh }));
    }
    // Covers the upper 49 % of the court while the swap timer runs and once more in the step where
    // it ends, so its last picture is cleared.
    if (before.swap || after.swap)
        addRepaintArea({ b.getX(), b.getY(), b.getWidth(), std::max(static_cast<int>(0.49f * bh), 0) });

    // Sidebar text changes slowly, so it is refreshed at most about 15 times a second, together
    // with a 34-pixel band near the court's bottom. A change of score can therefore appear up to
    // 65 ms late.
    if (nowMs - lastSidebarRepaintMs >= 65.0)
    {
        lastSidebarRepaintMs = nowMs;
        addRepaintArea(geometry.leftSidebar());
        addRepaintArea(geometry.rightSidebar());
        addRepaintArea({ b.getX(), static_cast<int>(std::lround(by + 0.985f * bh)) - 17, b.getWidth(), 34 });
    }
    // The gutters drift slowly and cover large areas, so at most four repaints a second are
    // enough. This clock runs apart from the sidebars' one.
    if (nowMs - lastMarginRepaintMs >= 250.0)
    {
        lastMarginRepaintMs = nowMs;
        const auto left = geometry.leftSidebar(), right = geometry.rightSidebar();
        if (left.getX() >= 25)
            addRepaintArea({ 0, b.getY(), left.getX(), b.getHeight() });
        if (getWidth() - right.getRight() >= 25)
            addRepaintArea({ right.getRight(), b.getY(), getWidth() - right.getRight(), b.getHeight() });
    }
}
