// A deterministic stand-in for a player: the paddle follows the main ball with
// a drifting offset (so the ball leaves at varied angles), serves whenever the
// ball rests or sticks, and fires every seventh frame. Its words depend on the
// model it plays, so the same seed and difficulty always give the same words.
#pragma once

#include "game/ViduduVozorModel.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tembra::test
{
inline std::vector<std::uint32_t> scriptedViduduVozorWords(int frames, std::uint32_t seed, int difficulty)
{
    ui::ViduduVozorModel m(seed);
    m.difficulty = difficulty;
    std::vector<std::uint32_t> words;
    std::uint32_t noise = 12345;
    for (int f = 0; f < frames && ! m.gameOver; ++f)
    {
        noise = noise * 1664525u + 1013904223u;
        const float offset = (static_cast<float>(noise >> 24) / 255.0f - 0.5f) * 0.16f;
        float target = m.ball.x + offset;
        if (m.mirrorTimer > 0.0f)
            target = 1.0f - target;
        target = std::fmin(std::fmax(target, 0.0f), 1.0f);
        auto word = static_cast<std::uint32_t>(std::lround(target * 65535.0f));
        if (! m.launched || m.ball.glued)
            word |= ui::viduduVozorServeBit;
        if (f % 7 == 0)
            word |= ui::viduduVozorFireBit;
        words.push_back(word);
        ui::stepViduduVozor(m, word);
    }
    return words;
}
} // namespace tembra::test
