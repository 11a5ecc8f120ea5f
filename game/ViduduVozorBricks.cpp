// Level layouts, brick geometry and brick hits of the game model.
#include "game/ViduduVozorModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tembra::ui
{
namespace
{
using BrickKind = ViduduVozorModel::BrickKind;

// Sizes are fractions of the playing field. With the cell steps below, a brick leaves a gap of
// 0.008 to the next column and 0.016 to the next row.
constexpr float brickWidth = 0.098f;
constexpr float cubeWidth = 0.0288f;
constexpr float brickHeight = 0.036f;
// (0.098 - 0.0288) * 0.5 in single precision.
const float cubeInset = (brickWidth - cubeWidth) * 0.5f;

// Column 0 starts at 0.025 and column 2 at 0.237. Hits, drawing boxes and events must share these
// two functions, or they would drift apart.
float cellLeft(int column) noexcept { return std::fma(static_cast<float>(column), 0.106f, 0.025f); }
float cellTop(int row) noexcept { return std::fma(static_cast<float>(row), 0.052f, 0.09f); }

// Whether layout p (0..11) has a brick at row r, column c.
bool present(int p, int r, int c) noexcept
{
    // Distances from the cell in column 4 of row 3, which the diamond and ring shapes are built
    // around.
    const int dc = std::abs(c - 4);
    const int dr = std::abs(r - 3);
    switch (p)
    {
        case 0: return r < 5;                                            // First contact
        // A band three rows deep that drops by one row per column away from the middle: rows 0 to
        // 2 in column 4, rows 4 to 6 in column 0.
        case 1: return dc <= r && r <= dc + 2;                           // Chevron
        case 2: return dc + dr < 5;                                      // Prism
        // Columns 3 to 5 stay empty, and row 3 also loses columns 1 and 7.
        case 3: return (c < 3 || c > 5) && (r != 3 || c % 2 == 0);      // Twin towers
        case 4: return r % 2 == 0 || c == 0 || c == 4 || c == 8;         // Circuit
        case 5: return 2 <= dc + dr && dc + dr <= 5;                     // Orbit
        case 6: return c == r || c == 8 - r || r == 3;                   // Crossfire
        case 7: return (r + c) % 3 != 0;                                 // Cascade
        case 8: return c < 2 || c > 6 || r == 0 || r == 1 || r == 6;     // Fortress
        case 9: return (r + c) % 2 == 0;                                 // Pulse
        case 10:                                                         // Labyrinth
            // Even rows are full but for one gap, at columns 0, 4, 8 and 3 for rows 0, 2, 4 and 6.
            // Odd rows hold a single brick at one end.
            if (r % 2 == 0)
                return c != (2 * r) % 9;
            if (r == 1 || r == 5)
                return c == 0;
            return c == 8;
        default: return r != 6 && (r + c) % 4 != 0;                      // Final wave
    }
}
} // namespace

// Reads the current kind, so the box changes along with a swap. A cube is narrower and is moved in
// by 0.0346 to stay centred in its cell. The index is not checked here and must be a valid cell.
ViduduVozorModel::Box ViduduVozorModel::brickBox(int index) const noexcept
{
    const int row = index / columns;
    const int column = index % columns;
    Box box { cellLeft(column), cellTop(row), brickWidth, brickHeight };
    if (kinds[static_cast<std::size_t>(index)] == static_cast<std::uint8_t>(BrickKind::cube))
    {
        box.left = box.left + cubeInset;
        box.width = cubeWidth;
    }
    return box;
}

// Must wrap the same way as buildLevel, or the name and the layout would disagree. Levels below 1
// use the first name.
const char* ViduduVozorModel::levelName() const noexcept
{
    const int layout = static_cast<int>((static_cast<std::int64_t>(std::max(level, 1)) - 1) % viduduVozorLayoutCount);
    return viduduVozorLevelNames[static_cast<std::size_t>(layout)];
}

// Overwrites every cell, present or not. The kind tests run from weakest to strongest and a later
// match replaces an earlier one, so each must set both the kind and the hits. At level 7, row 2
// column 6 is first a diamond and then becomes a cube.
void ViduduVozorModel::buildLevel() noexcept
{
    const std::int64_t L = level;
    const int p = static_cast<int>(((L < 1 ? 1 : L) - 1) % viduduVozorLayoutCount);
    const int w = world();
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            auto kind = BrickKind::glass;
            std::int32_t brickHits = 1;
            // The pattern shifts one column to the left with each level. At level 3 it starts at
            // row 0, column 2, since 3 + 0 + 2 divides by 5.
            if (L >= 3 && (L + r + c) % 5 == 0)
            {
                kind = BrickKind::armour;
                // Two hits up to level 12, three from 13 to 22 and four from 23 on.
                brickHits = 2 + static_cast<std::int32_t>(std::min<std::int64_t>((L - 3) / 10, 2));
            }
            if (L > 4 && r == 2 && (c == 2 || c == 6))
            {
                kind = BrickKind::diamond;
                // The count is never used up, because hitBrick returns for a diamond before it
                // touches the hits.
                brickHits = -1;
            }
            if (L > 3 && r == 2 && c == 4)
            {
                kind = BrickKind::resonance;
                brickHits = 1;
            }
            if (L >= 7 && (L - 7) % 10 == 0 && (r + 2 * c) % 7 == 0)
            {
                kind = BrickKind::cube;
                brickHits = 3;
            }
            if (w == 8 && r % 2 == 1 && (c == 1 || c == 7))
            {
                kind = BrickKind::swap;
                // Two hits are needed for the exchange to happen at all, since it is triggered by
                // a hit that the brick survives.
                brickHits = 2;
            }
            if (w == 9 && r % 2 == 0 && c == 4)
            {
                kind = BrickKind::bomb;
                brickHits = 1;
            }
            const auto i = static_cast<std::size_t>(r * columns + c);
            const bool here = present(p, r, c);
            alive[i] = here ? 1 : 0;
            kinds[i] = static_cast<std::uint8_t>(kind);
            hits[i] = maxHits[i] = here ? brickHits : 0;
        }
    }
}

// Takes the first free slot. The number of possible kinds grows with the level, from 8 at levels 1
// and 2 to 13 from level 8, and the kind is drawn from 0 to n - 1.
void ViduduVozorModel::placeCapsule(float x, float top) noexcept
{
    for (auto& capsule : capsules)
    {
        if (capsule.active)
            continue;
        const int n = level <= 2 ? 8 : level == 3 ? 9 : level == 4 ? 10 : level <= 6 ? 11 : level == 7 ? 12 : 13;
        capsule.kind = static_cast<std::int32_t>(draw() % static_cast<std::uint32_t>(n));
        capsule.x = x;
        capsule.y = top;
        capsule.active = true;
        return;
    }
    // Every slot busy: no capsule, and the generator does not advance.
}

// Applies one hit, which damages the brick or breaks it and sets off its effect. A bomb calls this
// method again for its neighbours, so a chain scores, counts and drops capsules brick by brick.
void ViduduVozorModel::hitBrick(int index, int depth) noexcept
{
    // Bricks already gone are ignored, so a chain cannot break the same one twice; the depth limit
    // bounds the recursion.
    if (depth > 63 || index < 0 || index >= brickCount || alive[static_cast<std::size_t>(index)] == 0)
        return;
    const auto i = static_cast<std::size_t>(index);
    const int row = index / columns;
    const int column = index % columns;
    const Box box = brickBox(index);
    const float cx = std::fma(box.width, 0.5f, box.left);
    const float cy = box.top + 0.018f;
    const auto kind = static_cast<BrickKind>(kinds[i]);

    if (kind == BrickKind::diamond)
    {
        emit(EventKind::diamond, cx, cy, row % 4);
        return;
    }

    const std::int32_t before = hits[i];
    hits[i] = before - 1;
    if (before >= 2)
    {
        emit(EventKind::armour, cx, cy, row % 4);
        // Lowering the score before adding keeps the sum from passing maxScore or overflowing: two
        // points short of the maximum ends exactly on it.
        score = std::min(score, maxScore - 5) + 5;
        if (kind == BrickKind::swap)
        {
            // Searches from the last cell back and takes the first living brick that is neither a
            // diamond nor a cube. The two trade hits and kind, so the struck cell takes over its
            // partner's strength while the swap brick moves away with its remaining hit. Without a
            // partner nothing moves.
            for (int j = brickCount - 1; j >= 0; --j)
            {
                const auto jj = static_cast<std::size_t>(j);
                const auto other = static_cast<BrickKind>(kinds[jj]);
                if (j == index || alive[jj] == 0 || other == BrickKind::diamond || other == BrickKind::cube)
                    continue;
                std::swap(hits[i], hits[jj]);
                std::swap(maxHits[i], maxHits[jj]);
                kinds[i] = kinds[jj];
                kinds[jj] = static_cast<std::uint8_t>(BrickKind::swap);
                swapFrom = index;
                swapTo = j;
                swapTimer = 0.5f;
                emit(EventKind::swap, cx, cy, row % 4);
                break;
            }
        }
        return;
    }

    emit(kind == BrickKind::resonance ? EventKind::resonance : kind == BrickKind::bomb ? EventKind::bomb : EventKind::broken,
         cx, cy, row % 4);
    // Cleared before the effects below, so a neighbouring bomb set off by this one cannot hit it
    // again.
    alive[i] = 0;
    // Higher rows are worth more: 70 points in row 0, 10 in row 6.
    score = std::min(score + 10 * (7 - row), maxScore);

    if (kind == BrickKind::bomb)
    {
        for (int j = 0; j < brickCount; ++j)
        {
            const auto jj = static_cast<std::size_t>(j);
            if (alive[jj] == 0 || kinds[jj] == static_cast<std::uint8_t>(BrickKind::diamond))
                continue;
            if (std::max(std::abs(j / columns - row), std::abs(j % columns - column)) > 1)
                continue;
            // Reducing the hits to 1 makes the call below break the brick outright, whatever its
            // armour, and keeps a swap brick from trading places. The reach is the eight
            // surrounding cells, and another bomb among them goes off in turn.
            hits[jj] = 1;
            hitBrick(j, depth + 1);
        }
    }
    else if (kind == BrickKind::resonance)
    {
        for (int j = 0; j < brickCount; ++j)
        {
            const auto jj = static_cast<std::size_t>(j);
            // Armour down to its last hit is skipped, so this effect weakens bricks within two
            // steps but never breaks one, and it adds no score.
            if (alive[jj] == 0 || kinds[jj] != static_cast<std::uint8_t>(BrickKind::armour) || hits[jj] < 2)
                continue;
            const int rowJ = j / columns;
            if (std::abs(rowJ - row) + std::abs(j % columns - column) > 2)
                continue;
            hits[jj] -= 1;
            emit(EventKind::armour, cellLeft(j % columns) + 0.049f, cellTop(rowJ) + 0.018f, rowJ % 4);
        }
    }

    // Reached only when a brick breaks, and after any bomb chain, so neighbours are counted first.
    // As the count rises by one per brick, no multiple of 4 or 12 is jumped over, even in a long
    // chain.
    bricksBroken += 1;
    if (difficulty == static_cast<std::int32_t>(Difficulty::easy) && bricksBroken % 12 == 0 && lives <= maxLives - 1)
    {
        lives += 1;
        emit(EventKind::extraLife, cx, cy, 0);
    }
    if (bricksBroken % 4 == 0)
        placeCapsule(cx, box.top);
}
} // namespace tembra::ui
