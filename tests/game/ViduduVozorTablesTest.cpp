// The game's world table: roots are the single-precision equal-tempered
// pitches, worlds cycle every ten levels, melodies index their scales.
#include "game/ViduduVozorTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace tembra::ui;

// Checks the constant tables of themes, level names, bonuses and effect kinds without running a
// game. Roots are recomputed from note numbers, themes are held to the ranges the synthesizer
// needs, and the remaining entries are sampled. Worlds and levels count from 1 but the arrays from
// 0, so world 3 is viduduVozorThemes[2].
TEST(ViduduVozorTables, RootsAreSinglePrecisionEqualTemperedPitches)
{
    // C3, D3, A2, F3, E3, C3, G2, C#3, B2, D3 as MIDI notes.
    const int notes[viduduVozorWorldCount] = { 48, 50, 45, 53, 52, 48, 43, 49, 47, 50 };
    for (int w = 0; w < viduduVozorWorldCount; ++w)
    {
        // Note 69 is 440 Hz and twelve notes make an octave. Note 45 gives (45 - 69) / 12 = -2, so
        // 440 / 4 = 110 Hz. The sum is done in double and narrowed once, which makes exact
        // equality a fair demand.
        const auto expected = static_cast<float>(440.0 * std::pow(2.0, (notes[w] - 69) / 12.0));
        EXPECT_EQ(viduduVozorThemes[static_cast<std::size_t>(w)].root, expected) << "world " << w + 1;
    }
    EXPECT_EQ(viduduVozorThemes[2].root, 110.0f);
}

TEST(ViduduVozorTables, WorldsAreCompleteAndPlayable)
{
    // A repeated name would leave the set smaller than the number of worlds.
    std::set<std::string> names;
    for (const auto& theme : viduduVozorThemes)
    {
        names.insert(theme.name);
        EXPECT_GE(theme.tempo, 78.0f);
        EXPECT_LE(theme.tempo, 126.0f);
        for (auto colour : theme.colours)
            EXPECT_LE(colour, 0xFFFFFFu);
        EXPECT_EQ(theme.scale[0], 0);
        for (int step : theme.melody)
            EXPECT_TRUE(step >= -1 && step < 8) << theme.name;
        // The longest echo (echoBeats + 0.25 beat) fits the 262,142-sample line at 192 kHz.
        EXPECT_LT((theme.sound[4] + 0.25f) * 60.0f / theme.tempo * 192000.0f, 262142.0f) << theme.name;
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(viduduVozorWorldCount));
    EXPECT_STREQ(viduduVozorThemes[0].name, "Neon Harbor");
    EXPECT_STREQ(viduduVozorThemes[9].name, "Prism Finale");
}

TEST(ViduduVozorTables, WorldCycleRepeatsAtLevelEleven)
{
    EXPECT_EQ(viduduVozorWorldOfLevel(1), 1);
    EXPECT_EQ(viduduVozorWorldOfLevel(10), 10);
    EXPECT_EQ(viduduVozorWorldOfLevel(11), 1);
    // Counting from 1, level 26 is (26 - 1) % 10 + 1 = world 6. Levels below 1 fall back to world
    // 1.
    EXPECT_EQ(viduduVozorWorldOfLevel(26), 6);
    EXPECT_EQ(viduduVozorWorldOfLevel(0), 1);
    EXPECT_EQ(viduduVozorWorldOfLevel(-5), 1);
}

TEST(ViduduVozorTables, LabelsAndEffectKinds)
{
    EXPECT_STREQ(viduduVozorLevelNames[0], "First contact");
    EXPECT_STREQ(viduduVozorLevelNames[11], "Final wave");
    EXPECT_STREQ(viduduVozorBonuses[3].label, "x3");
    EXPECT_EQ(viduduVozorBonuses[3].seconds, 0.0f);
    EXPECT_EQ(viduduVozorBonuses[12].seconds, 6.0f);
    for (const auto& kind : viduduVozorEffectKinds)
    {
        EXPECT_GT(kind.seconds, 0.0);
        EXPECT_LT(kind.seconds, 1.0);
    }
    EXPECT_EQ(viduduVozorEffectKinds[4].envelope, ViduduVozorPitchEnvelope::fallPower);
}
