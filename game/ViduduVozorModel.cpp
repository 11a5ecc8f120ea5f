// Frame step, paddle, weapons, ticks, balls and bonuses of the game model.
// Every line keeps the written order of single-precision operations; std::fma
// marks the few fused multiply-adds (see ViduduVozorModel.h).
#include "game/ViduduVozorModel.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui
{
namespace
{
// Advances a run by one frame: stepViduduVozor turns the input word into a paddle position, a
// serve or shots, then runs ticks while a ball is in play. A tick counts the timers down, moves
// the balls, then the shots and capsules, and finally checks whether the level is cleared. The
// parts talk through shared fields: a bonus is in force while its timer is above zero, so
// applyBonus only sets timers and the movement code reads them. Losing the last ball or clearing
// the level goes through clearBonuses and drops launched, which halts play until the next serve.
constexpr float ballRadius = 0.012f;
constexpr float paddleTop = 0.94f;
constexpr float restingBallY = 0.922f;
constexpr float serveY = 0.9f;
// Puts the ball's lower edge at 0.927 + 0.012 = 0.939, just above paddleTop, so a bounced ball is
// clear of the paddle.
constexpr float paddleBounceY = 0.927f;
constexpr float guardY = 0.973f;
constexpr float fallenY = 1.04f;

// Stops at exactly zero, so the tests for > 0 and <= 0 elsewhere split cleanly into running and
// expired.
float countDown(float t, float dt) noexcept { return std::max(t - dt, 0.0f); }

// u * u + v * v with v * v rounded first and the outer sum fused.
float squaredLength(float u, float v) noexcept { return std::fma(u, u, v * v); }

bool portalWorld(int world) noexcept { return world == 6 || world == 8 || world == 10; }
} // namespace

// Zero is the one state the xorshift in draw can never leave, so seed 0 becomes 1 and gives the
// same run as seed 1.
ViduduVozorModel::ViduduVozorModel(std::uint32_t seed) noexcept : rng(seed <= 1u ? 1u : seed)
{
    buildLevel();
}

// The two counters run freely and are reduced only when indexing. Their unsigned difference is the
// number of unread events, even after eventWrite wraps, because 64 slots divide the 32-bit range
// evenly.
void ViduduVozorModel::emit(EventKind kind, float x, float y, std::int32_t value) noexcept
{
    if (eventWrite - eventRead >= static_cast<std::uint32_t>(eventCount))
        ++eventRead; // drop the oldest unread event
    events[eventWrite % eventCount] = Event { static_cast<std::int32_t>(kind), x, y, value };
    ++eventWrite;
}

// A 32-bit xorshift step. Each call changes rng, so adding, dropping or reordering a call changes
// the rest of the run for a given seed.
std::uint32_t ViduduVozorModel::draw() noexcept
{
    std::uint32_t x = rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng = x;
    return x;
}

float ViduduVozorModel::paddleHalfWidth() const noexcept
{
    if (sizeTimer > 0.0f)
        return paddleSize > 0 ? 0.15f : 0.065f;
    return 0.1f;
}

void ViduduVozorModel::releaseGlued() noexcept
{
    ball.glued = false;
    for (auto& b : extraBalls)
        b.glued = false;
}

// Keeps the whole paddle inside the court: with half-width 0.1 the centre stays within 0.1 to 0.9.
// The twin sits at the mirrored place, so the same clamp covers it. Balls resting on a paddle are
// carried along.
void ViduduVozorModel::setPaddle(float p) noexcept
{
    const float hw = paddleHalfWidth();
    paddleX = p < hw ? hw : std::min(p, 1.0f - hw);
    const float twinX = 1.0f - paddleX;
    if (ball.glued || (! launched && ! gameOver))
    {
        // A ball glued to the twin falls back to the main paddle once the twin has expired.
        ball.x = (ball.glued && ball.onTwin && twinTimer > 0.0f) ? twinX : paddleX;
        ball.y = restingBallY;
    }
    for (auto& b : extraBalls)
    {
        if (b.alive && b.glued)
        {
            b.x = (b.onTwin && twinTimer > 0.0f) ? twinX : paddleX;
            b.y = restingBallY;
        }
    }
}

void ViduduVozorModel::fire() noexcept
{
    if (! launched)
        return;
    // Comes before the cooldown test, so pressing fire frees glued balls even when no shot may
    // leave yet.
    releaseGlued();
    if (fireCooldown > 0.0f)
        return;
    const auto freeShot = [this]() -> Shot* {
        for (auto& s : shots)
            if (! s.active)
                return &s;
        return nullptr;
    };
    // Pulse takes precedence: while it runs, the laser does not fire even if its timer is also
    // running. The cooldown and event follow even when all shot slots are taken.
    if (pulseTimer > 0.0f)
    {
        if (Shot* s = freeShot())
            *s = Shot { paddleX, 0.92f, true, true, 0 };
        fireCooldown = 0.48f;
        emit(EventKind::resonance, paddleX, paddleTop, 0);
        return;
    }
    if (laserTimer > 0.0f)
    {
        const float off = paddleHalfWidth() - ballRadius;
        if (Shot* s = freeShot())
            *s = Shot { paddleX - off, 0.92f, true, false, 0 };
        // The first shot has already marked its slot active, so this search finds another one.
        // With a single free slot only the left shot leaves.
        if (Shot* s = freeShot())
            *s = Shot { paddleX + off, 0.92f, true, false, 0 };
        fireCooldown = 0.19f;
        emit(EventKind::laser, paddleX, paddleTop, 0);
    }
}

void ViduduVozorModel::tick(float dt) noexcept
{
    for (float* t : { &sizeTimer, &laserTimer, &slowTimer, &glueTimer, &guardTimer, &pulseTimer, &twinTimer,
                      &mirrorTimer, &cutTimer, &ghostTimer, &swapTimer, &fireCooldown })
        *t = countDown(*t, dt);
    // Runs on every tick without glue, so no ball stays stuck after the timer ends.
    if (glueTimer <= 0.0f)
        releaseGlued();
    // The width may have changed as sizeTimer ran out, so the present position is clamped again
    // before any ball is tested against the paddle.
    setPaddle(paddleX);

    const bool mainAlive = stepBall(ball, dt);
    for (auto& b : extraBalls)
        if (b.alive)
            b.alive = stepBall(b, dt);

    // Losing the main ball costs no life while an extra one is in play: the first living extra is
    // copied into its place and its slot freed, so that ball is not simulated twice.
    if (! mainAlive)
    {
        Ball* promoted = nullptr;
        for (auto& b : extraBalls)
        {
            if (b.alive)
            {
                promoted = &b;
                break;
            }
        }
        if (promoted != nullptr)
        {
            ball = *promoted;
            promoted->alive = false;
        }
        else
        {
            launched = false;
            clearBonuses();
            const bool last = lives <= 1;
            lives -= 1;
            if (last)
            {
                gameOver = true;
                emit(EventKind::gameOver, paddleX, paddleTop, 0);
            }
            else
            {
                emit(EventKind::lifeLost, paddleX, paddleTop, 0);
            }
            ball.x = paddleX;
            ball.y = serveY;
            // Leaves before the shots, capsules and level check, since clearBonuses has just
            // emptied both arrays.
            return;
        }
    }

    stepShots(dt);
    stepCapsules(dt);

    // Diamonds do not count, so a level is cleared while they still stand.
    bool standing = false;
    for (int i = 0; i < brickCount && ! standing; ++i)
        standing = alive[static_cast<std::size_t>(i)] != 0 && kinds[static_cast<std::size_t>(i)] != static_cast<std::uint8_t>(BrickKind::diamond);
    if (! standing)
    {
        // Level 3 adds 1500, and from level 100 on the bonus stays at 50000. Added to a score of
        // at most maxScore, this still fits in 32 bits before the cap applies.
        score = std::min(score + 500 * std::min(level, 100), maxScore);
        level += 1;
        launched = false;
        clearBonuses();
        ball.x = paddleX;
        ball.y = serveY;
        buildLevel();
        emit(EventKind::levelClear, 0.5f, 0.4f, 0);
    }
}

void ViduduVozorModel::stepShots(float dt) noexcept
{
    for (auto& shot : shots)
    {
        if (! shot.active)
            continue;
        const float y0 = shot.y;
        shot.y = std::fma(-dt, 1.7f, shot.y);
        for (int i = 0; i < brickCount; ++i)
        {
            // One bit per brick: the 63 bricks fit in 64 bits, so brickCount must not grow past 64
            // without a wider mask.
            const auto bit = std::uint64_t { 1 } << i;
            if (alive[static_cast<std::size_t>(i)] == 0 || (shot.hitMask & bit) != 0)
                continue;
            const Box box = brickBox(i);
            // Tests the whole upward path from y0 to the new y against the brick's height, so a
            // long step cannot jump over it.
            if (! (box.left <= shot.x && shot.x <= box.left + box.width && y0 >= box.top && shot.y <= box.top + box.height))
                continue;
            shot.hitMask |= bit;
            hitBrick(i, 0);
            // A piercing shot goes on through the brick, with hitMask keeping it from striking the
            // same one on later ticks. A diamond stops it, as any brick stops a laser shot.
            if (shot.piercing && kinds[static_cast<std::size_t>(i)] != static_cast<std::uint8_t>(BrickKind::diamond))
                continue;
            shot.active = false;
            break;
        }
        if (shot.y < 0.0f)
            shot.active = false;
    }
}

void ViduduVozorModel::stepCapsules(float dt) noexcept
{
    for (auto& capsule : capsules)
    {
        if (! capsule.active)
            continue;
        const float y0 = capsule.y;
        capsule.y = std::fma(dt, 0.23f, capsule.y);
        if (y0 <= 0.955f && capsule.y >= 0.925f)
        {
            // Worked out for each capsule, because one caught earlier in this loop may just have
            // changed the paddle width. At normal width the reach is 0.125.
            const float cw = paddleHalfWidth() + 0.025f;
            if (std::fabs(capsule.x - paddleX) < cw || (twinTimer > 0.0f && std::fabs(capsule.x - (1.0f - paddleX)) < cw))
            {
                capsule.active = false;
                applyBonus(static_cast<Bonus>(capsule.kind));
                continue;
            }
        }
        if (capsule.y > 1.04f)
            capsule.active = false;
    }
}

// Rebuilds the velocity from the hit position alone, keeping only the speed, which gains 0.003 per
// bounce within 0.56 to 1.25. At speed 0.56 on the right edge, o is 1, vx about 0.465 and vy about
// -0.312.
void ViduduVozorModel::bounceOffPaddle(Ball& b, float c) noexcept
{
    const float hw = paddleHalfWidth();
    // The contact test reaches one ball radius past the paddle's end, so the raw offset can exceed
    // 1.
    const float o = std::clamp((b.x - c) / hw, -1.0f, 1.0f);
    float s = std::sqrt(squaredLength(b.vx, b.vy)) + 0.003f;
    if (s > 1.25f)
        s = 1.25f;
    if (s < 0.56f)
        s = 0.56f;
    b.vx = (o * s) * 0.83f;
    b.vy = -std::sqrt(std::max(std::fma(s, s, -(b.vx * b.vx)), 0.09f));
    b.y = paddleBounceY;
    // A glued ball keeps the velocity just computed and leaves with it on release.
    b.glued = glueTimer > 0.0f;
    // The caller passes either paddleX itself or its mirror, so exact comparison is enough to tell
    // them apart.
    b.onTwin = c != paddleX;
    emit(EventKind::paddle, b.x, paddleBounceY, 0);
}

// The ball keeps its velocity and comes out 0.044 from the other centre along its heading, outside
// the entry radius of 0.026 (squared, 0.000676). The cooldown then keeps it from going straight
// back in.
bool ViduduVozorModel::enterPortal(Ball& b) noexcept
{
    static constexpr float centreX[2] = { portals[0].left + 0.02f, portals[1].left + 0.02f };
    static constexpr float centreY[2] = { portals[0].top + 0.02f, portals[1].top + 0.02f };
    int entered = -1;
    for (int e = 0; e < 2 && entered < 0; ++e)
        if (squaredLength(b.x - centreX[e], b.y - centreY[e]) < 0.000676f)
            entered = e;
    if (entered < 0)
        return false;
    const int other = 1 - entered;
    // The lower bound keeps the divisions below defined for a ball at rest.
    const float s = std::max(std::sqrt(squaredLength(b.vx, b.vy)), 0.01f);
    emit(EventKind::portal, b.x, b.y, entered);
    b.x = std::fma(0.044f, b.vx / s, centreX[other]);
    b.y = std::fma(0.044f, b.vy / s, centreY[other]);
    b.portalCooldown = 0.35f;
    emit(EventKind::portal, b.x, b.y, other);
    return true;
}

bool ViduduVozorModel::stepBall(Ball& b, float dt) noexcept
{
    if (b.glued)
    {
        b.x = (b.onTwin && twinTimer > 0.0f) ? 1.0f - paddleX : paddleX;
        b.y = restingBallY;
        return true;
    }
    b.portalCooldown = countDown(b.portalCooldown, dt);
    if (cutTimer <= 0.0f)
        b.cutMask = 0;

    const float x0 = b.x;
    const float y0 = b.y;
    // Slow motion and difficulty scale the time step, not the velocity, so nothing has to be
    // restored when they end. Slow on normal gives 0.65 * 1.04 * 1.25 = 0.845.
    float d = dt * (slowTimer > 0.0f ? 0.65f : 1.0f);
    d = d * 1.04f;
    d = d * (difficulty == static_cast<std::int32_t>(Difficulty::normal) ? 1.25f
             : difficulty == static_cast<std::int32_t>(Difficulty::hard) ? 2.0f : 1.0f);
    b.x = std::fma(b.vx, d, x0);
    b.y = std::fma(b.vy, d, y0);

    if (b.x < ballRadius)
    {
        b.x = ballRadius;
        // Setting the sign, rather than flipping it, sends the ball inward whatever its direction
        // was. Touching a wall also ends the cut for all balls, as they share the timer.
        b.vx = std::fabs(b.vx);
        cutTimer = 0.0f;
        emit(EventKind::wall, ballRadius, b.y, 0);
    }
    else if (b.x > 0.988f)
    {
        b.x = 0.988f;
        b.vx = -std::fabs(b.vx);
        cutTimer = 0.0f;
        emit(EventKind::wall, 0.988f, b.y, 0);
    }
    if (b.y < ballRadius)
    {
        b.y = ballRadius;
        b.vy = std::fabs(b.vy);
        cutTimer = 0.0f;
        emit(EventKind::wall, b.x, ballRadius, 0);
    }

    const float hw = paddleHalfWidth();
    float c = paddleX;
    if (twinTimer > 0.0f && std::fabs(b.x - (1.0f - paddleX)) < std::fabs(b.x - paddleX))
        c = 1.0f - paddleX;
    // Bounces only a falling ball whose lower edge crosses the paddle top during this tick; one
    // already below it passes by.
    if (b.vy > 0.0f && y0 + ballRadius <= paddleTop && b.y + ballRadius >= paddleTop && std::fabs(b.x - c) <= hw + ballRadius)
        bounceOffPaddle(b, c);

    if (guardTimer > 0.0f && b.vy > 0.0f && b.y > guardY)
    {
        b.y = guardY;
        b.vy = -b.vy;
        // The guard saves one ball and is then spent, whatever time it had left.
        guardTimer = 0.0f;
        emit(EventKind::bonus, b.x, guardY, 0);
    }
    if (b.y > fallenY)
        return false;

    if (portalWorld(world()) && b.portalCooldown <= 0.0f)
        enterPortal(b);

    for (int i = 0; i < brickCount; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        if (alive[index] == 0)
            continue;
        // Taken before hitBrick runs, so the bounce below uses the brick's box as it was when
        // touched.
        const Box box = brickBox(i);
        if (b.x + ballRadius < box.left || b.x - ballRadius > box.left + box.width || b.y + ballRadius < box.top
            || b.y - ballRadius > box.top + box.height)
            continue;
        const bool diamond = kinds[index] == static_cast<std::uint8_t>(BrickKind::diamond);
        // While cutting, the ball passes through ordinary bricks and strikes each once, and may
        // strike several in one tick. Diamonds still turn it back.
        if (! diamond && cutTimer > 0.0f && ghostTimer <= 0.0f)
        {
            const auto bit = std::uint64_t { 1 } << i;
            if ((b.cutMask & bit) == 0)
            {
                b.cutMask |= bit;
                hitBrick(i, 0);
            }
            continue;
        }
        // A ghost ball bounces off bricks without hitting them.
        if (ghostTimer <= 0.0f)
            hitBrick(i, 0);
        // The position before the move tells which face was met. Top and bottom are tried before
        // the sides, and only the first brick that turns the ball back counts in a tick.
        if (y0 + ballRadius <= box.top)
        {
            b.y = box.top - ballRadius;
            b.vy = -std::fabs(b.vy);
        }
        else if (y0 - ballRadius >= box.top + box.height)
        {
            b.y = box.top + box.height + ballRadius;
            b.vy = std::fabs(b.vy);
        }
        else if (x0 < box.left)
        {
            b.x = box.left - ballRadius;
            b.vx = -std::fabs(b.vx);
        }
        else
        {
            b.x = box.left + box.width + ballRadius;
            b.vx = std::fabs(b.vx);
        }
        break;
    }
    return true;
}

void ViduduVozorModel::applyBonus(Bonus bonus) noexcept
{
    const auto k = static_cast<std::int32_t>(bonus);
    emit(EventKind::bonus, paddleX, paddleTop, k % 4);
    // Capping before adding keeps the sum in range: 999999950 becomes 999999900, then exactly
    // maxScore.
    score = std::min(score, maxScore - 100) + 100;
    // The enum value is the table index, so both must keep the same order. Timers are set, not
    // extended, so catching a bonus again restarts it.
    const auto seconds = [bonus] { return viduduVozorBonuses[static_cast<std::size_t>(bonus)].seconds; };
    switch (bonus)
    {
        case Bonus::laser: laserTimer = seconds(); break;
        case Bonus::wide: paddleSize = 1; sizeTimer = seconds(); break;
        case Bonus::shortPaddle: paddleSize = -1; sizeTimer = seconds(); break;
        case Bonus::slow: slowTimer = seconds(); break;
        case Bonus::glue: glueTimer = seconds(); break;
        case Bonus::life: lives = std::min(lives, maxLives - 1) + 1; break;
        case Bonus::guard: guardTimer = seconds(); break;
        case Bonus::pulse: pulseTimer = seconds(); break;
        case Bonus::twin: twinTimer = seconds(); break;
        case Bonus::mirror: mirrorTimer = seconds(); break;
        // Cut and ghost exclude each other: each one clears the other's timer. Fresh masks let
        // bricks struck in an earlier cut be struck again.
        case Bonus::cut:
            cutTimer = seconds();
            ghostTimer = 0.0f;
            ball.cutMask = 0;
            for (auto& b : extraBalls)
                b.cutMask = 0;
            break;
        case Bonus::ghost:
            cutTimer = 0.0f;
            ghostTimer = seconds();
            break;
        case Bonus::multi:
        {
            // Up to two free slots get balls at the main ball's place, leaving 0.58 rad left and
            // right of straight up. At speed 0.6 that is vx of about -0.329 and 0.329, with vy
            // about -0.502.
            const float s = std::max(std::sqrt(squaredLength(ball.vx, ball.vy)), 0.55f);
            constexpr float sine = 0.548023939f, cosine = 0.836462677f; // of 0.58 rad
            int added = 0;
            for (auto& b : extraBalls)
            {
                if (b.alive || added == 2)
                    continue;
                b = Ball {};
                b.x = ball.x;
                b.y = ball.y;
                b.vx = s * (added == 0 ? -sine : sine);
                b.vy = s * -cosine;
                b.alive = true;
                ++added;
            }
            ball.glued = false;
            break;
        }
    }
    // A wider paddle may now reach past the wall: centred at 0.9, it moves to 0.85 when wide.
    setPaddle(paddleX);
}

void ViduduVozorModel::clearBonuses() noexcept
{
    fireCooldown = 0.0f;
    for (float* t : { &sizeTimer, &laserTimer, &slowTimer, &glueTimer, &guardTimer, &pulseTimer, &twinTimer,
                      &mirrorTimer, &cutTimer, &ghostTimer, &swapTimer })
        *t = 0.0f;
    ball.portalCooldown = 0.0f;
    ball.cutMask = 0;
    ball.glued = false;
    ball.onTwin = false;
    swapFrom = swapTo = -1;
    paddleSize = 0;
    extraBalls.fill(Ball {});
    capsules.fill(Capsule {});
    shots.fill(Shot {});
    // Clamps for the normal width again. As tick has already cleared launched, this also sets the
    // ball on the paddle.
    setPaddle(paddleX);
}

bool stepViduduVozor(ViduduVozorModel& model, ViduduVozorInput word) noexcept
{
    if (model.gameOver || (word & viduduVozorRefusedBits) != 0)
        return false;
    float p = static_cast<float>(word & viduduVozorPaddleMask) / 65535.0f;
    // Mirrored before setPaddle clamps it, so the result stays inside the court.
    if (model.mirrorTimer > 0.0f)
        p = 1.0f - p;
    model.setPaddle(p);

    if ((word & viduduVozorServeBit) != 0)
    {
        if (model.launched)
        {
            model.ball.glued = false;
            for (auto& b : model.extraBalls)
                b.glued = false;
        }
        else
        {
            model.launched = true;
            // Serve speed grows with the level: 0.55 on level 1, 0.65 on level 5, and a cap of
            // 0.96 from level 18 on.
            const float s = std::fma(0.025f, static_cast<float>(model.level - 1), 0.55f);
            model.ball.x = model.paddleX;
            model.ball.y = 0.9f;
            model.ball.vx = 0.22f;
            model.ball.vy = s < 0.96f ? -s : -0.96f;
            model.ball.glued = false;
            model.emit(ViduduVozorModel::EventKind::serve, model.paddleX, 0.9f, 0);
        }
    }
    if ((word & viduduVozorFireBit) != 0)
        model.fire();
    // A lost life or cleared level ends the frame's remaining ticks, so no time passes before the
    // next serve.
    for (int t = 0; t < 3 && model.launched; ++t)
        model.tick(viduduVozorTickSeconds);
    return true;
}
} // namespace tembra::ui
