// Preset and library-source artwork. Paths are juce::Path::restoreFromString
// texts on a 24 x 24 grid; the picture is laid out compact below 220 units
// of width (emblem and badge glyph only) and wide above (title column, emblem,
// badge with the category text).
#include "ui/presets/Tembra3PresetArtwork.h"

#include "engine/oscillators/WavetableBank.h"
#include "ui/foundation/AmbientSmoke.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int animationHz = 16;
// Makes phase grow by 1 per second of animation, so its factors inside the sine calls are radians
// per second: 0.88 gives a swing of about 7.1 s.
constexpr double phaseStep = 1.0 / animationHz;
constexpr float compactBelowWidth = 220.0f;
constexpr int waveLevel = 8; // at most 256 partials
constexpr int wavePoints = 96;

constexpr const char* cubeEmblem = "m 12 1 l 22 6 22 17 12 23 2 17 2 6 z m 2 6 l 12 12 22 6 m 12 12 l 12 23 m 6 9 l 6 14 "
                                   "9 16 m 18 9 l 18 14 15 16 m 12 4 l 16 6 12 9 8 6 z";
constexpr const char* diamondEmblem = "m 12 1 l 22 12 12 23 2 12 z m 12 1 l 17 12 12 23 7 12 z m 2 12 l 22 12";
constexpr const char* userEmblem = "m 4 19 c 1 16 4 9 10 5 c 15 1 22 2 22 7 c 22 13 13 21 7 21 q 5 21 4 19 z m 7 18 c 7 "
                                   "12 14 7 18 8 c 18 12 13 16 7 18 m 4 21 l 14 11 m 4 3 l 4 9 m 1 6 l 7 6 m 20 17 l 20 "
                                   "23 m 17 20 l 23 20";

struct GlyphRow
{
    // Lower case, as the search in the lower-cased category is case-sensitive. The list only
    // refers to its array, which lives as long as glyphRows because the rows are braced in place
    // there.
    std::initializer_list<const char*> keywords;
    const char* path;
};

// Category glyphs, in test order: the first row with a keyword inside the
// lower-cased category wins.
const GlyphRow glyphRows[] = {
    { { "bass" }, "m 2 16 l 22 16 m 3 11 c 7 11 7 4 10 4 c 14 4 14 20 18 20 q 20 20 22 14" },
    { { "lead" }, "m 14 2 l 4 14 11 14 9 22 21 9 14 9 z" },
    { { "keys", "piano", "organ" },
      "m 2 5 l 22 5 22 20 2 20 z m 8 5 l 8 13 10 13 10 5 m 15 5 l 15 13 17 13 17 5 m 9 13 l 9 20 m 16 13 l 16 20" },
    { { "string" },
      "m 13 4 l 7 19 m 16 4 l 10 21 m 10 9 c 5 8 4 12 7 14 c 3 17 5 22 9 21 c 13 22 16 17 13 15 c 17 14 17 10 14 9 m 4 4 "
      "l 21 18" },
    { { "arp", "seq" }, "m 2 20 l 7 20 7 15 12 15 12 10 17 10 17 5 22 5 m 4 14 l 4 11 m 9 9 l 9 6 m 14 4 l 14 2" },
    { { "pluck", "guitar" }, "m 5 4 c 9 1 19 1 21 6 c 22 11 15 20 12 22 c 9 22 3 13 3 8 q 3 5 5 4 z m 7 7 q 11 5 17 7" },
    { { "pad" },
      "m 2 13 q 6 8 10 11 q 15 14 22 9 m 2 17 q 6 12 10 15 q 15 18 22 13 m 2 21 q 6 16 10 19 q 15 22 22 17" },
    { { "bell" }, "m 3 17 q 6 15 6 10 c 6 3 18 3 18 10 q 18 15 21 17 z m 10 19 q 12 24 14 19 m 12 4 l 12 2" },
    { { "brass", "wind" }, "m 3 8 l 11 8 19 3 21 3 21 21 19 21 11 15 3 15 z m 8 8 l 8 15 m 12 7 l 12 16" },
    { { "drum", "perc" },
      "m 3 8 q 12 3 21 8 l 21 17 q 12 23 3 17 z m 3 8 q 12 14 21 8 m 7 11 l 7 18 m 17 11 l 17 18 m 5 4 l 13 2 m 15 2 l "
      "19 5" },
    { { "chord" }, "m 7 19 l 7 8 19 4 19 15 m 7 9 l 19 6 m 7 19 q 4 23 2 20 q 2 17 7 17 m 19 15 q 16 19 14 16 q 14 13 19 13" },
    { { "fx", "texture" }, "m 12 2 q 14 10 22 12 q 14 14 12 22 q 10 14 2 12 q 10 10 12 2 z m 4 3 l 4 7 m 2 5 l 6 5" },
};
// Instruments a name alone identifies, in test order.
struct InstrumentGlyph
{
    const char* keyword;
    const char* path;
};
const InstrumentGlyph instrumentGlyphRows[] = {
    { "harp", "m 5 21 l 5 3 q 13 4 21 9 l 16 21 z m 9 5 l 9 20 m 12 6 l 12 20 m 15 7 l 15 20" },
    { "sitar", "m 6 15 l 17 4 19 6 10 17 m 5 15 c 1 15 1 21 6 22 c 10 22 12 18 9 16 m 15 5 l 19 9 m 13 7 l 17 11" },
    { "flute", "m 3 17 l 19 3 22 6 6 20 z m 6 14 l 8 16 m 9 11 l 11 13 m 12 9 l 14 11 m 15 6 l 17 8" },
};
constexpr const char* defaultGlyph = "m 2 12 c 6 1 8 1 12 12 c 16 23 18 23 22 12 m 2 18 l 22 18";

juce::Path parsePath(const char* text)
{
    juce::Path path;
    path.restoreFromString(text);
    return path;
}

// A path on the 24 x 24 grid centred on `centre`, scaled and rotated.
juce::AffineTransform gridTransform(float scale, float rotation, juce::Point<float> centre)
{
    // Moving the grid's middle (12, 12) to the origin first makes scaling and rotation work about
    // it. At scale 1.48 the 24-unit grid covers about 35.5 units.
    return juce::AffineTransform::translation(-12.0f, -12.0f)
        .scaled(scale)
        .rotated(rotation)
        .translated(centre.x, centre.y);
}

// Works in double because phase keeps growing and a float would gradually lose the small steps.
float sine(double x)
{
    return static_cast<float>(std::sin(x));
}
} // namespace

Tembra3PresetArtwork::Tembra3PresetArtwork(Kind k) : kind(k)
{
    setComponentID(kind == Kind::preset ? "preset.artwork" : "source.library.artwork");
    setInterceptsMouseClicks(false, false);
    setAccessible(false);
    emblemPath = parsePath(kind == Kind::preset ? cubeEmblem : diamondEmblem);
    userEmblemPath = parsePath(userEmblem);
}

Tembra3PresetArtwork::~Tembra3PresetArtwork()
{
    stopTimer();
}

// Returns one of the static texts above, never null. The same category thus gives the same
// pointer, which setArtwork() relies on when it compares glyphs by address. With several keywords
// the row order decides: "Bass Pad" takes the bass glyph.
const char* Tembra3PresetArtwork::glyphFor(const juce::String& category)
{
    const auto lower = category.toLowerCase();
    for (const auto& row : glyphRows)
        for (const char* keyword : row.keywords)
            if (lower.contains(keyword))
                return row.path;
    return defaultGlyph;
}

void Tembra3PresetArtwork::setArtwork(bool isFactory, const juce::String& newLabel, const juce::String& newBadge,
                                      const char* newGlyphSource)
{
    // Repeated calls with the same content cost no repaint. hasArtwork is part of the test because
    // clearSelection() keeps the old label and badge, and showing the same item again must still
    // switch the picture on.
    if (hasArtwork && factory == isFactory && label == newLabel && badge == newBadge && glyphSource == newGlyphSource)
        return;
    hasArtwork = true;
    factory = isFactory;
    getProperties().set("artwork.factory", isFactory);
    label = newLabel;
    badge = newBadge;
    glyphSource = newGlyphSource;
    // A null source leaves the path empty; for a library source paint() then draws the waveform
    // instead.
    glyphPath.clear();
    getProperties().set("artwork.glyph", juce::String(glyphSource != nullptr ? glyphSource : ""));
    if (glyphSource != nullptr)
        glyphPath.restoreFromString(glyphSource);
    applyAnimationRule();
    repaint();
}

void Tembra3PresetArtwork::clearSelection()
{
    if (!hasArtwork)
        return;
    hasArtwork = false;
    wavetable.reset();
    getProperties().set("artwork.wave", false);
    applyAnimationRule();
    repaint();
}

void Tembra3PresetArtwork::setWavetable(bool isFactory, std::shared_ptr<const tembra::WavetableBank> bank)
{
    // Banks are compared by identity. The repaint is needed here because wavetables share the same
    // label, empty badge and null glyph, so setArtwork() returns early when one bank follows
    // another of the same origin.
    if (bank != wavetable)
    {
        wavetable = std::move(bank);
        getProperties().set("artwork.wave", wavetable != nullptr);
        repaint();
    }
    setArtwork(isFactory, tembra::ui::i18n::tr("Wavetable"), {}, nullptr);
}

void Tembra3PresetArtwork::setInstrument(bool isFactory, const juce::String& name, const juce::String& group)
{
    // The bank goes because an instrument is drawn by its glyph; instrumentGlyphFor() never
    // returns null, so paint() does not reach the waveform.
    if (wavetable != nullptr)
    {
        wavetable.reset();
        getProperties().set("artwork.wave", false);
        repaint();
    }
    setArtwork(isFactory, tembra::ui::i18n::tr("Instrument"), {}, instrumentGlyphFor(name, group));
}

const char* Tembra3PresetArtwork::instrumentGlyphFor(const juce::String& name, const juce::String& group)
{
    if (name.isEmpty() && group.isEmpty())
        return glyphFor("Chord");
    // A name that says which instrument it is beats its group.
    const auto lower = name.toLowerCase();
    // Tested before the category keywords: an ungrouped "Harp" would otherwise match "arp".
    for (const auto& row : instrumentGlyphRows)
        if (lower.contains(row.keyword))
            return row.path;
    if (lower.contains("violin") || lower.contains("cello") || group.containsIgnoreCase("string"))
        return glyphFor("Strings");
    // "Ungrouped" says nothing about the sound, so the name is searched instead: "Grand Piano"
    // there takes the keys glyph. A real group such as "Pads" decides alone, without falling back
    // to the name.
    return group.isNotEmpty() && !group.equalsIgnoreCase("Ungrouped") ? glyphFor(group) : glyphFor(name);
}

// Starts or stops the timer from the present state, so it can be called after any change. It has
// to run after hasArtwork is updated, since it reads that flag.
void Tembra3PresetArtwork::applyAnimationRule()
{
    if (active && hasArtwork && onScreen())
    {
        if (!isTimerRunning())
            startTimerHz(animationHz);
    }
    else
    {
        stopTimer();
    }
}

void Tembra3PresetArtwork::visibilityChanged()
{
    applyAnimationRule();
}

void Tembra3PresetArtwork::parentHierarchyChanged()
{
    applyAnimationRule();
}

void Tembra3PresetArtwork::timerCallback()
{
    // Hiding a parent does not call visibilityChanged() here, so each tick checks for itself and
    // stops the timer.
    if (!onScreen())
    {
        stopTimer();
        return;
    }
    phase += phaseStep;
    repaint();
}

// Strokes one cycle of the wavetable from left to right, while morph sweeps through the frames and
// offset slides the start by up to a tenth of a cycle. Without a bank it draws a made-up curve
// from two sines.
void Tembra3PresetArtwork::drawWave(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour) const
{
    const float morph = juce::jlimit(0.0f, 1.0f, 0.5f + 0.5f * sine(0.95 * phase));
    const float offset = 0.1f * sine(1.17 * phase);
    const int frames = wavetable != nullptr ? wavetable->frameCount() : 0;

    auto read = [this](int frame, float position) {
        // Interpolates linearly between neighbouring samples. index + 1 reaches tableSize at the
        // last index, so each table must hold tableSize + 1 values.
        const float* table = wavetable->table(frame, waveLevel);
        const float x = position * static_cast<float>(tembra::WavetableBank::tableSize);
        const int index = std::clamp(static_cast<int>(x), 0, tembra::WavetableBank::tableSize - 1);
        const float fraction = x - static_cast<float>(index);
        return table[index] + (table[index + 1] - table[index]) * fraction;
    };

    juce::Path path;
    for (int i = 0; i < wavePoints; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(wavePoints - 1);
        float p = offset + t;
        // Wraps into one cycle: -0.1 becomes 0.9 and 1.1 becomes 0.1.
        if (p < 0.0f || p >= 1.0f)
            p -= std::floor(p);
        float v = 0.0f;
        if (wavetable == nullptr)
        {
            // The amplitudes add up to 0.8, so the curve keeps within the limit below. morph turns
            // the second harmonic by up to half a cycle to make the shape change.
            v = 0.62f * sine(juce::MathConstants<double>::twoPi * p)
                + 0.18f * sine(2.0 * juce::MathConstants<double>::twoPi * p + juce::MathConstants<double>::pi * morph);
        }
        else if (frames >= 2)
        {
            // With 5 frames and morph 0.6, f is 2.4: frames 2 and 3 are mixed 60 to 40. At morph 1
            // both indices are the last frame.
            const float f = morph * static_cast<float>(frames - 1);
            const int i0 = std::clamp(static_cast<int>(f), 0, frames - 1);
            const int i1 = std::min(i0 + 1, frames - 1);
            const float a = read(i0, p);
            v = a + (read(i1, p) - a) * (f - static_cast<float>(i0));
        }
        else if (frames == 1)
        {
            v = read(0, p);
        }
        v = juce::jlimit(-1.0f, 1.0f, v);
        // y grows downwards, hence the minus. A swing of 0.44 of the height leaves 6 % of it free
        // above and below.
        const juce::Point<float> point(area.getX() + area.getWidth() * t, area.getCentreY() - 0.44f * area.getHeight() * v);
        if (i == 0)
            path.startNewSubPath(point);
        else
            path.lineTo(point);
    }
    const juce::PathStrokeType glow(4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour(colour.withAlpha(0.24f));
    g.strokePath(path, glow);
    g.setColour(colour.brighter(0.48f));
    g.strokePath(path, juce::PathStrokeType(1.25f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Draws from back to front: plate, smoke and emblem, title column, badge and glyph. The motion is
// computed from phase alone, so painting advances nothing and a stopped timer leaves a still
// picture.
void Tembra3PresetArtwork::paint(juce::Graphics& g)
{
    if (!hasArtwork || getLocalBounds().isEmpty())
        return;

    const auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    const auto palette = lnf != nullptr ? lnf->getPalette() : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    // User items swap the two accents, which sets them apart from factory ones in the same skin.
    const auto primary = factory ? palette.accent : palette.roleAccent1;
    const auto secondary = factory ? palette.roleAccent1 : palette.accent;
    const auto live = primary.interpolatedWith(secondary, 0.5f + 0.5f * sine(0.38 * phase));
    const bool isPreset = kind == Kind::preset;

    const auto a = getLocalBounds().toFloat().reduced(1.0f).withSize(std::max(0.0f, getWidth() - 2.0f),
                                                                      std::max(0.0f, getHeight() - 2.0f));
    const float right = a.getRight(), bottom = a.getBottom();

    if (isPreset)
    {
        g.setGradientFill(juce::ColourGradient(palette.well, a.getX(), a.getY(),
                                               palette.surface.interpolatedWith(live, 0.12f), right, bottom, false));
        g.fillRoundedRectangle(a, 7.0f);
        g.setColour(live.withAlpha(0.35f));
        g.drawRoundedRectangle(a, 7.0f, 1.0f);
    }

    // Layout.
    const bool compact = a.getWidth() < compactBelowWidth;
    // The area for emblem and smoke. compact is judged after the one-unit inset, so a component
    // 221 wide is compact and one 222 wide is not.
    juce::Rectangle<float> region;
    if (compact)
    {
        region = { a.getX() + 5.0f, a.getY() + 5.0f, std::max(0.0f, a.getWidth() - 10.0f),
                   std::max(0.0f, a.getHeight() - 10.0f) };
    }
    else
    {
        const float column = juce::jlimit(89.0f, 118.0f, 0.27f * a.getWidth());
        region = { a.getX() + column + 6.0f, a.getY() + 4.0f, std::max(0.0f, std::max(right - (a.getX() + column), 0.0f) - 12.0f),
                   std::max(0.0f, a.getHeight() - 8.0f) };
    }
    // Fits the emblem to the tighter side. In a 300 x 120 component region is 197 x 110, and the
    // height wins with about 84.7 against 114.3.
    const float size = std::min(0.58f * region.getWidth(), 0.77f * region.getHeight());
    const juce::Point<float> emblemCentre = compact ? juce::Point<float>(region.getCentreX() - 8.0f, region.getCentreY() - 8.0f)
                                                    : juce::Point<float>(region.getX() + 0.55f * size, region.getCentreY() + 1.0f);
    // A library source has an 80 x 40 box near the right edge at any width. A compact preset has
    // the glyph inside its badge; a wide one keeps the badge for text and puts the glyph above it.
    juce::Rectangle<float> badgeBox;
    juce::Point<float> glyphCentre;
    if (!isPreset)
    {
        badgeBox = { right - 88.0f, a.getCentreY() - 20.0f, 80.0f, 40.0f };
        glyphCentre = badgeBox.getCentre();
    }
    else if (compact)
    {
        badgeBox = { right - 41.0f, bottom - 34.0f, 33.0f, 27.0f };
        glyphCentre = badgeBox.getCentre();
    }
    else
    {
        badgeBox = { right - 104.0f, bottom - 29.0f, 96.0f, 22.0f };
        glyphCentre = { right - 56.0f, badgeBox.getY() - 19.0f };
    }

    {
        // Confines the smoke and the drifting emblem to region. The scope ends the clip before the
        // title column, which lies outside region, is drawn.
        const juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(region.getSmallestIntegerContainer());

        auto smokePalette = palette;
        smokePalette.accent = primary;
        smokePalette.roleAccent1 = secondary;
        // Smoke runs from just right of the emblem to the glyph or badge. In a narrow component
        // the end can fall left of the start, and the width is then 0.
        const float smokeStart = emblemCentre.x + 0.5f * size + 9.0f;
        const float smokeEnd = isPreset ? glyphCentre.x + 3.0f : badgeBox.getX() + 5.0f;
        const float smokeTop = compact ? region.getY() + 0.48f * region.getHeight() : region.getY();
        const juce::Rectangle<float> smoke(std::min(smokeStart, smokeEnd), smokeTop, std::max(smokeEnd - smokeStart, 0.0f),
                                           region.getBottom() - smokeTop);
        tembra::ui::smoke::drawAmbient(g, smoke, 0.7 * phase, smokePalette, tembra::ui::smoke::Orientation::horizontal, 1,
                                       tembra::ui::smoke::Layer::coreLines, 0.0f);

        const auto& emblem = factory ? emblemPath : userEmblemPath;
        auto emblemTransform = [&](int n) {
            // n is the place in the trail: copy n shows the movement 0.35 n earlier and is shifted
            // right and up by n steps. n = 0 is the emblem itself.
            const double t = phase - 0.35 * n;
            return juce::AffineTransform::translation(-12.0f, -12.0f)
                .scaled(size / 24.0f)
                .rotated(0.075f * sine(0.56 * t))
                .translated(emblemCentre.x + 4.0f * sine(0.88 * t) + 2.5f * static_cast<float>(n),
                            emblemCentre.y - 2.8f * static_cast<float>(n));
        };
        // Farthest copy first, so the nearer ones lie over it. Opacity rises from 0.052 for copy 5
        // to 0.26 for copy 1, while the stroke narrows from 4 to 2.4.
        for (int n = 5; n >= 1; --n)
        {
            const double t = phase - 0.35 * n;
            g.setColour(primary.interpolatedWith(secondary, 0.5f + 0.5f * sine(0.38 * t)).withAlpha(0.26f / static_cast<float>(n)));
            g.strokePath(emblem, juce::PathStrokeType(2.0f + 0.4f * static_cast<float>(n), juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded),
                         emblemTransform(n));
        }
        // The wide halo has to come before the sharp outline. strokePath() applies the transform
        // to the points before stroking, so line widths stay the same at any emblem size.
        g.setColour(live.withAlpha(0.23f));
        g.strokePath(emblem, juce::PathStrokeType(4.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                     emblemTransform(0));
        g.setGradientFill(juce::ColourGradient(live.brighter(0.32f), emblemCentre.x - 0.4f * size, emblemCentre.y + 0.4f * size,
                                               secondary.interpolatedWith(palette.text, 0.28f), emblemCentre.x + 0.4f * size,
                                               emblemCentre.y - 0.4f * size, false));
        g.strokePath(emblem, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                     emblemTransform(0));
    }

    if (!compact)
    {
        const int x = juce::roundToInt(a.getX() + 14.0f);
        const int width = std::max(0, juce::roundToInt(region.getX() - 5.0f) - x);
        const int inner = std::max(juce::roundToInt(a.getHeight()) - 12, 0);
        // 41 and 35 are the heights of both text lines together, 23 + 18 and 19 + 16. With a
        // height of 118 a preset's block starts at 1 + (106 - 41) / 2 + 6 = 39, which centres it.
        const int top = juce::roundToInt(a.getY()) + (inner - (isPreset ? 41 : 35)) / 2 + 6;
        const auto title = titleOverride.isNotEmpty() ? titleOverride : juce::String(factory ? "FACTORY" : "USER");
        const int titleHeight = isPreset ? 23 : 19;
        g.setFont(tembra::ui::style::font(isPreset ? 19.0f : 15.0f, true));
        g.setColour(isPreset ? primary.interpolatedWith(palette.text, 0.34f)
                             : palette.textSecondary.interpolatedWith(primary, 0.14f));
        tembra::ui::i18n::drawFittedText(g, title, { x, top, width, titleHeight }, juce::Justification::centredLeft, 1, 0.72f);

        // Avoids the same word twice: the label "Factory" under the title "FACTORY" gives way to
        // the library name.
        const bool useLibraryName = label.isEmpty() || label.equalsIgnoreCase(title);
        const auto line = useLibraryName ? tembra::ui::i18n::tr(factory ? "Factory Library" : "User Library") : label;
        g.setFont(tembra::ui::style::font(isPreset ? 12.0f : 11.0f, false));
        g.setColour(isPreset ? palette.text.interpolatedWith(palette.textSecondary, 0.38f) : palette.textSecondary);
        tembra::ui::typography::drawFittedText(g, line, { x, top + titleHeight, width, isPreset ? 18 : 16 },
                                               juce::Justification::centredLeft, 1, 0.8f);
    }

    // 0.9 makes the grid 21.6 units high, which fits the compact badge of 27.
    float glyphScale = compact ? 0.9f : 1.48f;
    float glyphRotation = 0.0f;
    if (isPreset)
    {
        g.setColour(palette.well.withAlpha(0.96f));
        g.fillRoundedRectangle(badgeBox, 5.0f);
        g.setColour(live.withAlpha(0.54f));
        g.drawRoundedRectangle(badgeBox, 5.0f, 1.0f);
    }
    else
    {
        // setWavetable() passes no glyph, so a null source means a waveform. The glyph drawing
        // below does not apply to it, hence the return.
        if (glyphSource == nullptr)
        {
            drawWave(g, { badgeBox.getX() + 8.0f, badgeBox.getY() + 6.0f, 64.0f, 28.0f }, live);
            return;
        }
        // Library glyphs pulse between 1.36 and 1.54 and rock by up to 0.13 radians; preset glyphs
        // keep their scale and angle.
        glyphScale = 1.45f + 0.09f * sine(2.2 * phase);
        glyphRotation = 0.13f * sine(1.55 * phase);
    }
    const auto glyphTransform = gridTransform(glyphScale, glyphRotation, glyphCentre);
    g.setColour(live.withAlpha(0.27f));
    g.strokePath(glyphPath, juce::PathStrokeType(3.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                 glyphTransform);
    g.setColour(live.brighter(0.53f));
    g.strokePath(glyphPath, juce::PathStrokeType(1.15f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                 glyphTransform);

    if (isPreset && !compact)
    {
        g.setFont(tembra::ui::style::font(13.0f, true));
        g.setColour(palette.text);
        // The text box is 88 wide inside the 96 of the badge, leaving 4 free on each side.
        tembra::ui::typography::drawFittedText(g, badge, badgeBox.translated(4.0f, 0.0f).withWidth(88.0f).toNearestInt(),
                                               juce::Justification::centred, 1, 0.8f);
    }
}
