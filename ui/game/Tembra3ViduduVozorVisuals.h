// The court visuals' own state that outlives a frame: the eight ball trails
// and the ring of impact effects, fed by the panel's frame loop. [message]
#pragma once

#include "game/ViduduVozorModel.h"

#include <array>
#include <cstdint>

class Tembra3ViduduVozorVisuals
{
public:
    struct BallTrail
    {
        std::array<float, 64> points {}; // 32 x (x, y), court units
        std::int32_t head = 0;
        std::int32_t count = 0;
    };

    struct Impact
    {
        float x = 0.0f, y = 0.0f, life = 0.0f;
        std::int32_t tone = 0;
        bool strong = false;
    };

    static constexpr int trailLength = 32;
    static constexpr int impactSlots = 24;

    // Empties trails and impacts; impactCount and trailLevel stay.
    void clear() noexcept;
    // After every model step: resets on a level change, then extends or
    // clears the trails.
    void record(const tembra::ui::ViduduVozorModel& model) noexcept;
    // Ages the impacts.
    void decay(double seconds) noexcept;
    void addImpact(float x, float y, std::int32_t tone, bool strong) noexcept;

    std::array<BallTrail, 8> trails {};
    std::array<Impact, impactSlots> impacts {};
    std::int32_t impactCount = 0;
    std::int32_t trailLevel = 1;
};
