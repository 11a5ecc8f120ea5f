/*
 * Makes text in test pictures repeatable and compares pictures with stored PNGs. A scope object
 * loads a regular and a bold text font, joins each with two symbol fonts if all of them load, and
 * serves them through the default look-and-feel. Layout packs the number of the chosen font into
 * each glyph number, and the drawing calls unpack it to reach the same font. A static counter
 * shared by the scopes decides which one installs and removes the fonts, so a scope must exist
 * before the text of a picture is laid out.
 */
#include "tests/ui/LookAndFeelTestKit.h"
#include "tests/support/TestPaths.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tembra::test::lookandfeel
{
namespace
{
// A file that cannot be read leaves the block empty, and the result is then null; pinned() and
// PinnedFontScope::loaded() test for that.
juce::Typeface::Ptr loadTypeface(const char* path)
{
    juce::MemoryBlock data;
    juce::File(path).loadFileAsData(data);
    return data.isEmpty() ? nullptr : juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}

juce::Typeface::Ptr notoFont(const char* file)
{
    return loadTypeface((juce::String("/usr/share/fonts/truetype/noto/") + file).toRawUTF8());
}

// The pinned text font with the characters it lacks (arrows and symbols such
// as "\u2192", "\u25ac" and "\u2665") taken from the Noto symbol fonts; every
// character it has is laid out and drawn by it alone, kerning included. A
// font lacks a character when the character's outline is the font's
// missing-glyph box (the outline of a private-use character). Glyph numbers of
// a symbol font carry its position (1, 2, ...) in the top byte.
class WithSymbols : public juce::Typeface
{
public:
    // The base class is initialised before the members, so textFont still holds the font when its
    // name and style are read, and is moved from only afterwards.
    WithSymbols(juce::Typeface::Ptr textFont, std::vector<juce::Typeface::Ptr> symbolFonts)
        : juce::Typeface(textFont->getName(), textFont->getStyle()), text(std::move(textFont)), symbols(std::move(symbolFonts))
    {
    }

    float getAscent() const override { return text->getAscent(); }
    float getDescent() const override { return text->getDescent(); }
    float getHeightToPointsFactor() const override { return text->getHeightToPointsFactor(); }
    bool isHinted() const override { return text->isHinted(); }

    // The last offset is the end of the last glyph, which is the width of the whole string; an
    // empty string gives the single offset 0.
    float getStringWidth(const juce::String& s) override
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        getGlyphPositions(s, glyphs, offsets);
        return offsets.getLast();
    }

    // Collects characters of the text font into runs and places each symbol by itself between
    // them. With advances of 0.5 for "a" and "b" and 1.0 for an arrow, "a", arrow, "b" gives the
    // offsets 0, 0.5, 1.5 and 2.0.
    void getGlyphPositions(const juce::String& s, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        xOffsets.add(0.0f);
        float x = 0.0f;
        juce::String run;
        // Lays out the pending run in one call, since kerning needs the neighbouring characters.
        // The run's own offsets start at 0, so x moves them to their place in the string, and its
        // last offset then advances x.
        const auto flush = [&] {
            if (run.isEmpty())
                return;
            juce::Array<int> g;
            juce::Array<float> o;
            text->getGlyphPositions(run, g, o);
            for (int i = 0; i < g.size(); ++i)
            {
                glyphs.add(g[i]);
                xOffsets.add(x + o[i + 1]);
            }
            x += o[g.size()];
            run.clear();
        };
        for (auto p = s.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const int source = sourceOf(c);
            if (source == 0)
            {
                run += juce::String::charToString(c);
                continue;
            }
            // The text before the symbol must go out first, or the glyphs would leave string order
            // and x would not yet stand where the symbol begins.
            flush();
            juce::Array<int> g;
            juce::Array<float> o;
            symbols[static_cast<size_t>(source - 1)]->getGlyphPositions(juce::String::charToString(c), g, o);
            // Glyph 57 of the first symbol font becomes 57 + 16777216 = 16777273. Text glyphs keep
            // a top byte of 0, so a font's own glyph numbers must fit in 24 bits.
            glyphs.add(g[0] | (source << 24));
            x += o[1];
            xOffsets.add(x);
        }
        // Text after the last symbol is still waiting in the run.
        flush();
    }

    // The mask takes the font's position off again, because the font knows only its own glyph
    // numbers.
    bool getOutlineForGlyph(int glyph, juce::Path& path) override { return fontOf(glyph).getOutlineForGlyph(glyph & 0xffffff, path); }

    juce::EdgeTable* getEdgeTableForGlyph(int glyph, const juce::AffineTransform& transform, float fontHeight) override
    {
        return fontOf(glyph).getEdgeTableForGlyph(glyph & 0xffffff, transform, fontHeight);
    }

private:
    // A blank character has an empty outline, which differs from a drawn box, so it counts as
    // present.
    static bool lacks(juce::Typeface& font, juce::juce_wchar c)
    {
        const auto outline = [&font](juce::juce_wchar ch) {
            juce::Array<int> g;
            juce::Array<float> o;
            font.getGlyphPositions(juce::String::charToString(ch), g, o);
            juce::Path path;
            if (g.size() == 1)
                font.getOutlineForGlyph(g[0], path);
            return path;
        };
        return outline(c) == outline(0xe000);
    }

    int sourceOf(juce::juce_wchar c)
    {
        // Characters below 0x2000, Latin, Greek and Cyrillic among them, stay with the text font
        // without a lock or an outline comparison.
        if (c < 0x2000)
            return 0;
        // Held during the outline comparison too, so threads that ask for the same new character
        // work it out once.
        const std::lock_guard<std::mutex> hold(lock);
        if (const auto known = sources.find(c); known != sources.end())
            return known->second;
        // The first symbol font that has the character wins. If none has it, source stays 0 and
        // the text font draws its missing-glyph box.
        int source = 0;
        if (lacks(*text, c))
            for (size_t k = 0; k < symbols.size() && source == 0; ++k)
                if (!lacks(*symbols[k], c))
                    source = static_cast<int>(k) + 1;
        sources[c] = source;
        return source;
    }

    // A top byte that names no symbol font falls back to the text font, so the index stays in
    // range.
    juce::Typeface& fontOf(int glyph)
    {
        const int source = glyph >> 24;
        return source > 0 && source <= static_cast<int>(symbols.size()) ? *symbols[static_cast<size_t>(source - 1)] : *text;
    }

    juce::Typeface::Ptr text;
    std::vector<juce::Typeface::Ptr> symbols;
    std::mutex lock;
    std::unordered_map<juce::juce_wchar, int> sources;
};

// Null only when the text font itself is missing; without both symbol fonts the plain text font is
// returned. The second symbol font is static because both weights share it, and it is asked after
// the one that matches the weight.
juce::Typeface::Ptr pinned(const char* textFile, const char* symbolsFile)
{
    auto text = notoFont(textFile);
    static const auto symbols2 = notoFont("NotoSansSymbols2-Regular.ttf");
    auto symbols = notoFont(symbolsFile);
    if (text == nullptr || symbols == nullptr || symbols2 == nullptr)
        return text;
    return new WithSymbols(text, { symbols, symbols2 });
}

void save(const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream appends to an existing file, so the old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}
} // namespace

// The step from 0 to 1 installs the fonts and the step from 1 to 0 removes them. Scopes must end
// in reverse order, as the default look-and-feel belongs to the outermost one.
int PinnedFontScope::openScopes = 0;

struct PinnedFontScope::Source : juce::LookAndFeel_V4
{
    Source(juce::Typeface::Ptr r, juce::Typeface::Ptr b) : regular(std::move(r)), bold(std::move(b)) {}
    // Only the bold flag matters: a font's name and italic style do not change the answer.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override { return font.isBold() ? bold : regular; }
    juce::Typeface::Ptr regular, bold;
};

PinnedFontScope::PinnedFontScope()
    : regular(pinned("NotoSans-Regular.ttf", "NotoSansSymbols-Regular.ttf")),
      bold(pinned("NotoSans-Bold.ttf", "NotoSansSymbols-Bold.ttf")),
      source(std::make_unique<Source>(regular, bold))
{
    // Scopes nest (a fixture and its test may both hold one): the outermost
    // one installs the pinned fonts and takes them away again.
    if (openScopes++ > 0)
        return;
    // Set before the caches are cleared, so that whatever refills them already asks this source.
    juce::LookAndFeel::setDefaultLookAndFeel(source.get());
    juce::Typeface::clearTypefaceCache();
    // Text laid out earlier with the system's fonts must not be reused.
    ui::typography::detail::clearArrangementCache();
}

PinnedFontScope::~PinnedFontScope()
{
    if (--openScopes > 0)
        return;
    // The members are destroyed after this body, so the source is still alive while JUCE lets go
    // of it.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::Typeface::clearTypefaceCache();
    ui::typography::detail::clearArrangementCache();
}

// The picture is saved before any check, so it can be looked at after a failure. A failed ASSERT
// leaves only this function; the calling test goes on.
void expectMatchesGolden(const juce::Image& image, const juce::String& name, int allowedPixels)
{
    const juce::File output(TEMBRA_TEST_OUTPUT_DIR);
    save(image, output.getChildFile("ui-" + name + ".png"));
    const auto golden = juce::File(TEMBRA_SOURCE_DIR).getChildFile("tests/ui/golden/" + name + ".png");
    // Only the exact value "1" records, and then nothing is compared.
    if (const char* record = std::getenv("TEMBRA_RECORD_GOLDEN_PNGS"); record != nullptr && juce::String(record) == "1")
    {
        save(image, golden);
        return;
    }
    const auto expected = juce::ImageFileFormat::loadFrom(golden);
    ASSERT_TRUE(expected.isValid()) << "missing golden " << golden.getFullPathName();
    // Equal sizes are required before the loop reads both images at the same coordinates.
    ASSERT_EQ(expected.getBounds(), image.getBounds());

    juce::Image difference(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    // A pixel counts when its largest channel difference is 7 or more; with the default allowance
    // of 30, the 31st such pixel fails the test.
    int differing = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (colourDistance(image.getPixelAt(x, y), expected.getPixelAt(x, y)) > 6)
            {
                ++differing;
                difference.setPixelAt(x, y, juce::Colours::red);
            }
    const auto differenceFile = output.getChildFile("ui-" + name + "-difference.png");
    if (differing > allowedPixels)
        save(difference, differenceFile);
    EXPECT_LE(differing, allowedPixels) << "see " << differenceFile.getFullPathName();
}
} // namespace tembra::test::lookandfeel
