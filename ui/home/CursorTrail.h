// The fading trail of the Ruvoro Vovo cursor: recent cursor points (0..1 pad
// coordinates) with their age, and an energy that rises with movement and
// decays at rest. The HOME clock advances it; the painting draws it.
// [message]
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tembra::ui::smoke
{
class CursorTrail
{
public:
    static constexpr int capacity = 160;
    static constexpr float maximumAgeSeconds = 2.0f;
    static constexpr float minimumStep = 6.0e-4f;

    struct Point
    {
        juce::Point<float> position;
        float age = 0.0f; // seconds
    };

    // With active false or a non-finite point the trail is emptied and its
    // energy cleared; otherwise points older than 2 s are dropped and the
    // point appended when it moved more than 6e-4 (dt clamped to 0..0.25).
    void advance(float dt, juce::Point<float> point, bool active);
    void clear() noexcept;

    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    float energy() const noexcept { return movementEnergy; }
    // Oldest first.
    const Point& operator[](int index) const noexcept;
    // The oldest point, or where the trail last rested when it is empty.
    juce::Point<float> oldest() const noexcept;

private:
    std::array<Point, capacity> points {};
    int first = 0, count = 0;
    float movementEnergy = 0.0f;
    juce::Point<float> restingPoint { 0.5f, 0.5f }; // the last point taken
    bool hasLastPoint = false;
};
} // namespace tembra::ui::smoke
