#include "ui/home/CursorTrail.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui::smoke
{
namespace
{
// Energy gained per unit of pad distance moved, and its decay rate per second.
constexpr float energyPerDistance = 4.0f;
constexpr float energyDecayPerSecond = 3.0f;
} // namespace

void CursorTrail::clear() noexcept
{
    first = 0;
    count = 0;
    movementEnergy = 0.0f;
    hasLastPoint = false;
}

const CursorTrail::Point& CursorTrail::operator[](int index) const noexcept
{
    return points[static_cast<std::size_t>((first + index) % capacity)];
}

juce::Point<float> CursorTrail::oldest() const noexcept
{
    return count > 0 ? (*this)[0].position : restingPoint;
}

void CursorTrail::advance(float dt, juce::Point<float> point, bool active)
{
    if (!active || !std::isfinite(point.x) || !std::isfinite(point.y))
    {
        clear();
        return;
    }
    dt = std::isfinite(dt) ? std::clamp(dt, 0.0f, 0.25f) : 0.0f;
    for (int i = 0; i < count; ++i)
        points[static_cast<std::size_t>((first + i) % capacity)].age += dt;
    while (count > 0 && (*this)[0].age > maximumAgeSeconds)
    {
        first = (first + 1) % capacity;
        --count;
    }
    movementEnergy *= std::exp(-energyDecayPerSecond * dt);

    // Compared with the last point taken, which may have aged out already.
    const float moved = hasLastPoint ? restingPoint.getDistanceFrom(point) : 1.0f;
    if (moved <= minimumStep)
        return;
    if (hasLastPoint)
        movementEnergy = std::min(1.0f, movementEnergy + energyPerDistance * moved);
    if (count == capacity)
    {
        first = (first + 1) % capacity;
        --count;
    }
    points[static_cast<std::size_t>((first + count) % capacity)] = { point, 0.0f };
    ++count;
    restingPoint = point;
    hasLastPoint = true;
}
} // namespace tembra::ui::smoke
