// The court visuals of the arcade game: the state that outlives a frame (the
// eight ball trails, the ring of impact effects and the cached court picture)
// and the painters of everything on the court: background and bricks,
// mechanisms, capsules, shots, paddles, balls and impacts.
//
// Painters take the court rectangle in panel units and the world palette (the
// skin's palette with the four category accents replaced by the world's
// colours); model positions are court units (0..1 across, 0..1 down). Trails
// and impacts are fed by the panel's frame loop. Court background and bricks
// are in ViduduVozorCourtPicture.cpp, the moving parts in
// ViduduVozorCourtObjects.cpp. [message]
#pragma once

#include "game/ViduduVozorModel.h"
#include "ui/foundation/Tembra3Palette.h"

#include <juce_graphics/juce_graphics.h>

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
    static constexpr float ordinaryImpactSeconds = 0.32f, strongImpactSeconds = 0.65f;

    // Empties trails and impacts; impactCount, trailLevel and the picture stay.
    void clear() noexcept;
    // After every model step: resets on a level change, then extends or
    // clears the trails.
    void record(const tembra::ui::ViduduVozorModel& model) noexcept;
    // Ages the impacts.
    void decay(double seconds) noexcept;
    void addImpact(float x, float y, std::int32_t tone, bool strong) noexcept;

    // Calls include(x, y) with every valid trail point (newest first) and
    // every live impact, in court units.
    template <typename Include>
    void includeMoving(Include&& include) const
    {
        for (const auto& trail : trails)
            for (int k = 0; k < trail.count; ++k)
            {
                const auto slot = static_cast<size_t>((trail.head + trailLength - 1 - k) % trailLength);
                include(trail.points[slot * 2], trail.points[slot * 2 + 1]);
            }
        for (const auto& impact : impacts)
            if (impact.life > 0.0f)
                include(impact.x, impact.y);
    }

    // Court background and static bricks from the cached picture (rendered
    // again when the bricks, level, colours, size or pixel scale change),
    // then the court frame.
    void paintCourt(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> court,
                    const tembra::ui::ViduduVozorModel& model);
    void paintImpacts(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> court) const;
    void paintMechanisms(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> court,
                         const tembra::ui::ViduduVozorModel& model, double time) const;
    void paintDrop(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> court,
                   juce::Point<float> position, int bonus, const juce::String& label, double time) const;
    static void paintShot(juce::Graphics& g, const Tembra3Palette& palette, juce::Point<float> point, bool piercing);
    static void paintPaddle(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> court,
                            float centre, float halfWidth, const tembra::ui::ViduduVozorModel& model, double time);
    void paintBall(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<float> court,
                   juce::Point<float> position, int index) const;
    static void halo(juce::Graphics& g, juce::Rectangle<float> rectangle, juce::Colour colour, float radius);

    // The colour of a court tone: 0 to 3 the world's accents, 4 to 7 the
    // source colours, 8 and 9 two blends, anything else as 0.
    static juce::Colour tone(const Tembra3Palette& palette, int tone);
    // The base colour of brick `index` (armour darkens with the hits taken).
    static juce::Colour brickColour(const Tembra3Palette& palette, const tembra::ui::ViduduVozorModel& model, int index);
    // Size factor of the capsules on a court this wide (panel units).
    static float capsuleScale(float courtWidth) noexcept;
    // The key of what the court picture shows.
    static std::uint64_t courtKeyOf(const Tembra3Palette& palette, const tembra::ui::ViduduVozorModel& model) noexcept;
    std::int32_t courtRenders() const noexcept { return renders; }

    std::array<BallTrail, 8> trails {};
    std::array<Impact, impactSlots> impacts {};
    std::int32_t impactCount = 0;
    std::int32_t trailLevel = 1;
    juce::Image courtImage;
    std::uint64_t courtKey = 0;

private:
    void renderCourt(const Tembra3Palette& palette, float width, float height, float scale,
                     const tembra::ui::ViduduVozorModel& model);
    std::int32_t renders = 0;
};
