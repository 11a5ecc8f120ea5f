// The default faces' kerning: every pair of printable Latin characters
// measures as the framework's own typeface measured it when each glyph load
// added its kerning against the whole character map (recorded with that
// code in tests/ui/golden/typeface-kerning.txt: the pairs whose advance
// differs from the first character's own). Set TEMBRA_RECORD_TYPEFACE_KERNING=1
// to write the file again.
#include "tests/support/TestPaths.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <tuple>

namespace
{
juce::File goldenFile()
{
    return juce::File(TEMBRA_SOURCE_DIR).getChildFile("tests/ui/golden/typeface-kerning.txt");
}

juce::Array<juce::juce_wchar> characters()
{
    juce::Array<juce::juce_wchar> all;
    for (juce::juce_wchar c = 32; c < 127; ++c)
        all.add(c);
    for (juce::juce_wchar c = 0xc0; c <= 0xff; ++c)
        all.add(c);
    return all;
}

float advance(juce::Typeface& typeface, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions(text, glyphs, offsets);
    return offsets[1];
}

using Pair = std::tuple<int, int, int>; // style, first, second
struct Measured
{
    float advance, width;
};


// The pairs whose advance differs from their first character's own, measured
// on a new typeface of each face after every single letter (as a label loads
// a glyph on its own).
std::map<Pair, Measured> kernedPairs()
{
    const auto all = characters();
    std::map<Pair, Measured> kerned;
    for (const int style : { juce::Font::plain, juce::Font::bold })
    {
        auto typeface = juce::Font::getDefaultTypefaceForFont(juce::Font(12.0f, style)); // a new one
        EXPECT_NE(typeface, nullptr);
        if (typeface == nullptr)
            return {};
        std::map<juce::juce_wchar, float> alone;
        for (const auto c : all)
            alone[c] = advance(*typeface, juce::String::charToString(c));
        for (const auto first : all)
            for (const auto second : all)
            {
                const auto text = juce::String::charToString(first) + juce::String::charToString(second);
                const float pairAdvance = advance(*typeface, text);
                if (pairAdvance != alone[first])
                    kerned[{ style, static_cast<int>(first), static_cast<int>(second) }] = { pairAdvance,
                                                                                            typeface->getStringWidth(text) };
            }
    }
    return kerned;
}
} // namespace

TEST(TypefaceKerning, EveryPairMeasuresAsTheWholeMapScanMeasuredIt)
{
    const auto kerned = kernedPairs();
    if (const char* record = std::getenv("TEMBRA_RECORD_TYPEFACE_KERNING"); record != nullptr && juce::String(record) == "1")
    {
        juce::StringArray lines;
        for (const auto& [pair, measured] : kerned)
            lines.add(juce::String(std::get<0>(pair)) + " " + juce::String(std::get<1>(pair)) + " "
                      + juce::String(std::get<2>(pair)) + " " + juce::String(measured.advance, 9) + " "
                      + juce::String(measured.width, 9));
        ASSERT_TRUE(goldenFile().replaceWithText(lines.joinIntoString("\n") + "\n"));
        return;
    }

    std::map<Pair, Measured> recorded;
    juce::StringArray lines;
    lines.addLines(goldenFile().loadFileAsString());
    for (const auto& line : lines)
    {
        juce::StringArray fields;
        fields.addTokens(line, " ", {});
        if (fields.size() == 5)
            recorded[{ fields[0].getIntValue(), fields[1].getIntValue(), fields[2].getIntValue() }] = {
                fields[3].getFloatValue(), fields[4].getFloatValue()
            };
    }
    ASSERT_GT(recorded.size(), 100u) << "the default faces kern at least some Latin pairs";
    EXPECT_EQ(kerned.size(), recorded.size()) << "pairs that kern";
    for (const auto& [pair, measured] : recorded)
    {
        const auto [style, first, second] = pair;
        const auto text = juce::String::charToString(static_cast<juce::juce_wchar>(first))
                          + juce::String::charToString(static_cast<juce::juce_wchar>(second));
        const auto name = "style " + juce::String(style) + " '" + text + "'";
        const auto found = kerned.find(pair);
        ASSERT_NE(found, kerned.end()) << name << " no longer kerns";
        EXPECT_FLOAT_EQ(found->second.advance, measured.advance) << name;
        EXPECT_FLOAT_EQ(found->second.width, measured.width) << name;
        // The pair as the first text a new typeface measures: it loads both glyphs.
        auto fresh = juce::Font::getDefaultTypefaceForFont(juce::Font(12.0f, style));
        EXPECT_FLOAT_EQ(fresh->getStringWidth(text), measured.width) << name << ", measured first";
        EXPECT_FLOAT_EQ(advance(*fresh, text), measured.advance) << name << ", measured first";
    }
}
