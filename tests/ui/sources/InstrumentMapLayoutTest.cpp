// The instrument map's key range, geometry and the notes a point picks.
#include "engine/oscillators/SamplePlaybackData.h"
#include "ui/sources/InstrumentMapLayout.h"

#include <gtest/gtest.h>

using tembra::ui::InstrumentMapLayout;

namespace
{
// Exercises the map layout as pure calculation, with no component or window. Each test turns
// {lowKey, highKey, root} triples into sample data through this helper, hands that and a bounds
// rectangle to make(), then reads the resulting rectangles or asks which note a point picks. The
// geometry and picking tests share one zone, 0 to 127 with root 60, whose map spans keys 54 to 65.
tembra::SamplePlaybackData instrument(std::initializer_list<std::array<int, 3>> zones)
{
    tembra::SamplePlaybackData data;
    data.sampleMode = 4;
    for (const auto& z : zones)
    {
        tembra::SampleRegion region;
        region.lowKey = z[0];
        region.highKey = z[1];
        region.root = z[2];
        data.regions.push_back(region);
    }
    return data;
}
} // namespace

TEST(InstrumentMapLayout, KeyRangeWidensNarrowInstrumentsAndKeepsWideOnes)
{
    struct Case
    {
        // An initializer_list only refers to its elements; brace-initialising the array below
        // keeps those elements alive as long as the array itself.
        std::initializer_list<std::array<int, 3>> zones;
        int low, high;
    };
    // A narrow range is centred: 58 and 62 average 60, and starting six keys lower gives 54 to 65.
    // The same sum gives -5 for 0 to 3 and 120 for 125 to 127, hence the limits 0 and 116, the
    // last start with twelve keys up to 127.
    const Case cases[] = {
        { { { 0, 127, 60 } }, 54, 65 },           // open ends become 58 and 62, then twelve keys
        { { { 36, 60, 48 }, { 61, 96, 72 } }, 36, 96 }, // wide enough: exactly the zones
        { {}, 58, 69 },                           // no zone
        { { { 0, 3, 2 } }, 0, 11 },               // low sums start at 0
        { { { 125, 127, 126 } }, 116, 127 },      // the start is at most 116
    };
    for (const auto& c : cases)
    {
        const auto m = InstrumentMapLayout::make(instrument(c.zones), { 0, 0, 400, 300 });
        EXPECT_EQ(m.lowKey, c.low);
        EXPECT_EQ(m.highKey, c.high);
    }
}

TEST(InstrumentMapLayout, GeometryStacksHeaderGridKeyboardAndLabels)
{
    // An offset origin and uneven size expose swapped or forgotten terms. Insets of 16 and 12
    // leave 400 by 300; below the 27 px header and a 4 px gap, grid 206, gap 4, keyboard 42 and
    // labels 17 fill the remaining 269.
    const auto m = InstrumentMapLayout::make(instrument({ { 0, 127, 60 } }), { 10, 20, 432, 324 });
    EXPECT_EQ(m.header, juce::Rectangle<int>(26, 32, 400, 27));
    EXPECT_EQ(m.velocityAxis, juce::Rectangle<int>(26, 63, 32, 269));
    EXPECT_EQ(m.keyLabels, juce::Rectangle<int>(58, 315, 368, 17));
    EXPECT_EQ(m.zoneGrid, juce::Rectangle<float>(58.0f, 63.0f, 368.0f, 206.0f));
    EXPECT_EQ(m.keyboard, juce::Rectangle<float>(58.0f, 273.0f, 368.0f, 42.0f));

    // The insets alone exceed 20 by 10, so there is no area left and even the origin must pick
    // nothing.
    const auto tiny = InstrumentMapLayout::make(instrument({ { 0, 127, 60 } }), { 0, 0, 20, 10 });
    EXPECT_TRUE(tiny.zoneGrid.isEmpty());
    EXPECT_FALSE(tiny.gridNote({ 0.0f, 0.0f }).found);
    EXPECT_FALSE(tiny.keyboardNote({ 0.0f, 0.0f }).found);
}

TEST(InstrumentMapLayout, GridTopIsLoudestAndKeysFollowTheColumns)
{
    const auto m = InstrumentMapLayout::make(instrument({ { 0, 127, 60 } }), { 0, 0, 432, 324 });
    const auto& g = m.zoneGrid;
    const float kw = m.keyWidth();
    const auto top = m.gridNote({ g.getX() + 0.5f * kw, g.getY() });
    ASSERT_TRUE(top.found);
    EXPECT_EQ(top.note.note, 54);
    EXPECT_EQ(top.note.velocity, 127);
    const auto low = m.gridNote({ g.getRight() - 0.5f, g.getBottom() - 0.01f });
    ASSERT_TRUE(low.found);
    EXPECT_EQ(low.note.note, 65);
    EXPECT_EQ(low.note.velocity, 1);
    // Right and bottom edges are exclusive, so a point exactly on them is outside.
    EXPECT_FALSE(m.gridNote({ g.getRight(), g.getCentreY() }).found);
    EXPECT_FALSE(m.gridNote({ g.getX(), g.getBottom() }).found);
}

TEST(InstrumentMapLayout, BlackKeysWinTheirUpperPartAndWhiteKeysTheRest)
{
    const auto m = InstrumentMapLayout::make(instrument({ { 0, 127, 60 } }), { 0, 0, 432, 324 });
    const auto& k = m.keyboard;
    const float cSharpCentre = m.keyLeft(61) + m.keyWidth() * 0.5f;
    const auto upper = m.keyboardNote({ cSharpCentre, k.getY() + k.getHeight() * 0.3f });
    ASSERT_TRUE(upper.found);
    EXPECT_EQ(upper.note.note, 61);
    // Velocity runs over the black key's own height, 62% of the keyboard: 0.3 / 0.62 * 127 is
    // 61.45, cut to 61, plus 1 gives 62.
    EXPECT_EQ(upper.note.velocity, static_cast<int>(0.3f / 0.62f * 127.0f) + 1);

    // Below the black key: C's widened right half takes the left of C#'s column.
    const auto lowerLeft = m.keyboardNote({ m.keyLeft(61) + 1.0f, k.getY() + k.getHeight() * 0.8f });
    ASSERT_TRUE(lowerLeft.found);
    EXPECT_EQ(lowerLeft.note.note, 60);
    const auto bottomEdge = m.keyboardNote({ m.keyLeft(60) + 1.0f, k.getBottom() - 0.01f });
    ASSERT_TRUE(bottomEdge.found);
    EXPECT_EQ(bottomEdge.note.velocity, 127) << "lower on a key is louder";
    EXPECT_FALSE(m.keyboardNote({ k.getX() - 1.0f, k.getCentreY() }).found);
}
