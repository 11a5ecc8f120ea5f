// The context frames are replayed into: JUCE's software renderer, plus the one
// call the renderer keeps private, drawing a glyph from an outline taken on
// the message thread.
//
// JUCE 7's typefaces load glyphs lazily and without a lock, and its glyph
// cache writes shared counters outside its lock, so replaying text by glyph
// number on a worker races with text layout and painting on the message
// thread. A recorded glyph therefore carries its outline; drawGlyphOutline
// builds the edge table from it and places it exactly as the renderer places
// a cached glyph (integer row, horizontal snap for hinted typefaces, brighter
// coverage for light colours), so replayed text matches direct painting pixel
// for pixel without touching a typeface.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <tuple>

namespace tembra::ui::macframe
{

// A glyph's outline in font units (height 1), as its typeface gives it.
struct GlyphOutline
{
    juce::Path path;
    bool hinted = false; // the typeface snaps glyphs to whole pixels horizontally
};

class ReplayContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit ReplayContext(const juce::Image& target);
    ~ReplayContext() override;

    // [any] The glyph at `placement` (user space) in a font of the given height
    // and horizontal scale.
    void drawGlyphOutline(const GlyphOutline& glyph, float fontHeight, float horizontalScale,
                          const juce::AffineTransform& placement);

private:
    const juce::EdgeTable& cachedEdgeTable(const GlyphOutline& glyph, float fontHeight, float horizontalScale);

    // Edge tables of the glyphs drawn so far in this replay, in font placement
    // at the origin: text repeats glyphs, so each is scanned once per frame.
    std::map<std::tuple<const GlyphOutline*, float, float>, std::unique_ptr<juce::EdgeTable>> edgeTables;
};

} // namespace tembra::ui::macframe
