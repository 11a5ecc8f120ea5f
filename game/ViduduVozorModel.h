// The brick-breaker model of "VIDUDU VOZOR": the complete state of one run.
//
// A plain copyable value with no pointers and no allocation. stepViduduVozor
// advances it by one frame (1/120 s): one 24-bit input word, then up to three
// physics ticks of 1/360 s. Everything is single precision in a fixed order,
// with explicit fused multiply-adds (std::fma) only where the rules ask for
// one; the sources build with -ffp-contract=off so the compiler adds none.
// The same seed, difficulty and words therefore give the same run on every
// machine and in every build, which replays and verified scores rely on.
//
// The court is the unit square, y growing downward; velocities are in court
// units per second. Callers read the fields directly and drain the event ring
// (eventRead .. eventWrite).
#pragma once

#include "game/ViduduVozorTables.h"

#include <array>
#include <cstdint>

namespace tembra::ui
{
// Bits 0-15 paddle target (0..65535 across the court), bit 16 serve, bit 17
// fire; a word with any of bits 18-23 set is refused (bits 24-31 never reach
// the model: replays carry three bytes per frame).
using ViduduVozorInput = std::uint32_t;

inline constexpr ViduduVozorInput viduduVozorPaddleMask = 0xFFFFu;
inline constexpr ViduduVozorInput viduduVozorServeBit = 1u << 16;
inline constexpr ViduduVozorInput viduduVozorFireBit = 1u << 17;
inline constexpr ViduduVozorInput viduduVozorRefusedBits = 0x00FC0000u;

class ViduduVozorModel
{
public:
    static constexpr int rows = 7;
    static constexpr int columns = 9;
    static constexpr int brickCount = rows * columns;
    static constexpr int extraBallCount = 7;
    static constexpr int capsuleCount = 12;
    static constexpr int shotCount = 32;
    static constexpr int eventCount = 64;
    static constexpr int maxLives = 9;
    static constexpr std::int32_t maxScore = 1000000000;

    enum class BrickKind : std::uint8_t
    {
        glass = 0,
        armour = 1,
        diamond = 2,
        resonance = 3,
        cube = 4,
        swap = 5,
        bomb = 6
    };

    enum class Bonus : std::int32_t
    {
        laser = 0,
        wide = 1,
        shortPaddle = 2,
        multi = 3,
        slow = 4,
        glue = 5,
        life = 6,
        guard = 7,
        pulse = 8,
        twin = 9,
        mirror = 10,
        cut = 11,
        ghost = 12
    };

    enum class EventKind : std::int32_t
    {
        wall = 0,
        paddle = 1,
        broken = 2,
        serve = 3,
        laser = 4,
        bonus = 5,
        lifeLost = 6,
        levelClear = 7,
        gameOver = 8,
        armour = 9,
        diamond = 10,
        resonance = 11,
        portal = 12,
        swap = 13,
        bomb = 14,
        extraLife = 15
    };

    enum class Difficulty : std::int32_t
    {
        easy = 0,
        normal = 1,
        hard = 2
    };

    struct Ball
    {
        float x = 0.5f;
        float y = 0.9f;
        float vx = 0.22f;
        float vy = -0.55f;
        bool alive = false;
        bool glued = false;
        float portalCooldown = 0.0f;
        std::uint64_t cutMask = 0; // bit i: brick i already cut during this CUT
        bool onTwin = false;       // last paddle touched was the twin paddle
    };

    struct Capsule
    {
        float x = 0.0f;
        float y = 0.0f;
        std::int32_t kind = static_cast<std::int32_t>(Bonus::wide);
        bool active = false;
    };

    struct Shot
    {
        float x = 0.0f;
        float y = 0.0f;
        bool active = false;
        bool piercing = false;     // a PULSE bolt
        std::uint64_t hitMask = 0; // bit i: brick i already hit
    };

    struct Event
    {
        std::int32_t kind = 0;
        float x = 0.5f;
        float y = 0.5f;
        std::int32_t value = 0;
    };

    struct Box
    {
        float left, top, width, height;
    };

    // The two portal squares (x, y, width, height) of worlds 6, 8 and 10.
    static constexpr std::array<Box, 2> portals { { { 0.14f, 0.59f, 0.04f, 0.04f }, { 0.82f, 0.52f, 0.04f, 0.04f } } };

    explicit ViduduVozorModel(std::uint32_t seed = 1) noexcept;

    void setPaddle(float p) noexcept;
    void fire() noexcept;
    void tick(float dt) noexcept;
    bool stepBall(Ball& b, float dt) noexcept;
    void hitBrick(int index, int depth) noexcept;
    void applyBonus(Bonus bonus) noexcept;
    void clearBonuses() noexcept;
    void buildLevel() noexcept;
    const char* levelName() const noexcept;

    // Collision box of brick i as it stands (a cube is narrower, centred in its cell).
    Box brickBox(int index) const noexcept;
    // Current paddle half-width (WIDE, SHORT or normal).
    float paddleHalfWidth() const noexcept;
    // World 1..10 of the current level.
    int world() const noexcept { return viduduVozorWorldOfLevel(level); }
    std::uint32_t pendingEvents() const noexcept { return eventWrite - eventRead; }

    std::array<std::uint8_t, brickCount> alive {};
    std::array<std::int32_t, brickCount> hits {};
    std::array<std::int32_t, brickCount> maxHits {};
    std::array<std::uint8_t, brickCount> kinds {};
    std::array<Ball, extraBallCount> extraBalls {};
    std::array<Capsule, capsuleCount> capsules {};
    std::array<Shot, shotCount> shots {};
    Ball ball {};
    float paddleX = 0.5f;
    float sizeTimer = 0.0f, laserTimer = 0.0f, slowTimer = 0.0f, glueTimer = 0.0f, guardTimer = 0.0f,
          pulseTimer = 0.0f, twinTimer = 0.0f, mirrorTimer = 0.0f, cutTimer = 0.0f, ghostTimer = 0.0f;
    float swapTimer = 0.0f;
    std::int32_t swapFrom = -1;
    std::int32_t swapTo = -1;
    std::int32_t difficulty = 0; // Difficulty
    std::int32_t score = 0;
    std::int32_t lives = 3;
    std::int32_t level = 1;
    std::int32_t paddleSize = 0; // +1 wide, -1 short; meaningful while sizeTimer > 0
    bool launched = false;
    bool gameOver = false;
    std::uint32_t rng = 1;
    std::array<Event, eventCount> events {};
    std::uint32_t eventRead = 0;
    std::uint32_t eventWrite = 0;
    std::int32_t bricksBroken = 0;
    float fireCooldown = 0.0f;

private:
    friend bool stepViduduVozor(ViduduVozorModel& model, ViduduVozorInput word) noexcept;

    void emit(EventKind kind, float x, float y, std::int32_t value) noexcept;
    std::uint32_t draw() noexcept;
    void releaseGlued() noexcept;
    void bounceOffPaddle(Ball& b, float c) noexcept;
    bool enterPortal(Ball& b) noexcept;
    void stepShots(float dt) noexcept;
    void stepCapsules(float dt) noexcept;
    void placeCapsule(float x, float top) noexcept;
};

// One frame: false, and nothing changes, when the word has a refused bit set
// or the run is over.
bool stepViduduVozor(ViduduVozorModel& model, ViduduVozorInput word) noexcept;

// The single-precision time of one physics tick (1/360 s).
inline constexpr float viduduVozorTickSeconds = 1.0f / 360.0f;
} // namespace tembra::ui
