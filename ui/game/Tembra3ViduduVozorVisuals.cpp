/*
 * Keeps the short-lived motion data that the court painters read: a ring buffer of positions for
 * each ball and a ring of fading impacts. record() adds one sample per moving ball, where head is
 * the next slot to write and count stops at 32. A ball that is glued or out of play loses its
 * trail at once, while impacts run down through decay().
 */
#include "ui/game/Tembra3ViduduVozorVisuals.h"

#include <algorithm>

void Tembra3ViduduVozorVisuals::clear() noexcept
{
    trails = {};
    impacts = {};
}

void Tembra3ViduduVozorVisuals::record(const tembra::ui::ViduduVozorModel& model) noexcept
{
    if (model.level != trailLevel)
    {
        clear();
        trailLevel = model.level;
    }
    for (int i = 0; i < 8; ++i)
    {
        const auto& ball = i == 0 ? model.ball : model.extraBalls[static_cast<size_t>(i - 1)];
        const bool moves = (i == 0 ? model.launched : ball.alive) && !ball.glued;
        auto& trail = trails[static_cast<size_t>(i)];
        if (!moves)
        {
            trail.count = 0;
            continue;
        }
        if (trail.count > 0)
        {
            const auto newest = static_cast<size_t>((trail.head + trailLength - 1) % trailLength);
            const float dx = trail.points[newest * 2] - ball.x, dy = trail.points[newest * 2 + 1] - ball.y;
            // Squared court units: a step longer than about 0.134 counts as a jump, so the trail
            // starts afresh.
            if (dx * dx + dy * dy > 0.018f)
                trail.count = 0;
        }
        trail.points[static_cast<size_t>(trail.head) * 2] = ball.x;
        trail.points[static_cast<size_t>(trail.head) * 2 + 1] = ball.y;
        trail.head = (trail.head + 1) % trailLength;
        trail.count = std::min(trail.count, trailLength - 1) + 1;
    }
}

void Tembra3ViduduVozorVisuals::decay(double seconds) noexcept
{
    for (auto& impact : impacts)
        impact.life = std::max(impact.life - static_cast<float>(seconds), 0.0f);
}

void Tembra3ViduduVozorVisuals::addImpact(float x, float y, std::int32_t tone, bool strong) noexcept
{
    auto& impact = impacts[static_cast<size_t>(impactCount % impactSlots)];
    impact = { x, y, strong ? 0.65f : 0.32f, tone, strong };
    ++impactCount;
}
