// Any bytes as a game replay: 4 bytes seed, 1 byte difficulty, then the input
// words. A refusal or a run, never a crash, and the run's invariants hold.
#include "game/ViduduVozorReplay.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void require(bool condition)
{
    if (! condition)
        std::abort();
}

void checkBall(const tembra::ui::ViduduVozorModel::Ball& b)
{
    require(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.vx) && std::isfinite(b.vy));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const std::uint32_t seed = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8)
                               | (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    const std::int32_t difficulty = data[4] % 4; // 3 is refused
    const auto result = tembra::ui::replayViduduVozor(seed, difficulty, data + 5, size - 5);
    const auto& m = result.model;
    require(m.score >= 0 && m.score <= tembra::ui::ViduduVozorModel::maxScore);
    require(m.lives <= tembra::ui::ViduduVozorModel::maxLives && m.level >= 1);
    require(m.paddleX >= 0.0f && m.paddleX <= 1.0f);
    require(m.eventWrite - m.eventRead <= static_cast<std::uint32_t>(tembra::ui::ViduduVozorModel::eventCount));
    checkBall(m.ball);
    for (const auto& b : m.extraBalls)
        checkBall(b);
    (void) tembra::ui::viduduVozorDigest(m);
    return 0;
}
