#pragma once

#include <cstdint>

namespace tembra::preset::generator
{
// The musical choices of the generator page and the seed.
struct Settings
{
    int kind = 2;         // 0 "Bass" .. 7 "Texture" (the table `kinds`)
    int colour = 1;       // 0 "Dark", 1 "Balanced", 2 "Bright", 3 "Power"
    int movement = 1;     // 0 "Still", 1 "Slow", 2 "Tempo Sync", 3 "Fast"
    int fxCount = 2;      // FX slots to fill, 0..16
    int engine = -1;      // -1 Auto, else a generator engine 0..19
    int filter = -1;      // -1 Auto, else a filter circuit 0..32
    int firstEffect = -1; // -1 Auto, else the FX type of slot 1 (11..56)
    std::uint32_t seed = 0;
};

inline constexpr int autoChoice = -1;
inline constexpr int lastEngine = 19;
inline constexpr int maxGeneratedFx = 16;
inline constexpr int sampledInstrumentEngine = 13;

enum class Kind : int
{
    bass = 0,
    lead = 1,
    pad = 2,
    pluck = 3,
    keys = 4,
    bell = 5,
    arpeggio = 6,
    texture = 7,
};

enum class Colour : int
{
    dark = 0,
    balanced = 1,
    bright = 2,
    power = 3,
};

enum class Movement : int
{
    still = 0,
    slow = 1,
    tempoSync = 2,
    fast = 3,
};
} // namespace tembra::preset::generator
