// The preset and library-source artwork: category glyphs, which calls
// repaint, when the 16 Hz animation runs, the wave drawing with and without
// a bank, and golden pictures of both kinds in both layouts.
#include "engine/oscillators/WavetableBank.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/presets/Tembra3PresetArtwork.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lf = tembra::test::lookandfeel;
using Kind = Tembra3PresetArtwork::Kind;

namespace
{
// Counts repaints: every repaint of a visible component invalidates its cached image.
struct RepaintCounter : juce::CachedComponentImage
{
    // Full and partial invalidations go into one tally, so the tests compare counts before and
    // after a call and don't expect an exact number.
    int repaints = 0;
    void paint(juce::Graphics&) override {}
    // The comma operator counts the call and still hands back true as the result.
    bool invalidateAll() override { return ++repaints, true; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++repaints, true; }
    void releaseResources() override {}
};

// An artwork whose on-screen state the test sets.
struct TestArtwork : Tembra3PresetArtwork
{
    using Tembra3PresetArtwork::Tembra3PresetArtwork;
    // Starts true, so an artwork with no window behind it counts as showing until a test clears
    // this.
    bool screen = true;
    bool onScreen() const override { return screen; }
};

// Draws the wave at a chosen phase. The const_cast writes the phase into the caller's object,
// where it stays after the return, so an artwork passed here must not itself be declared const.
juce::Image drawWaveAt(const Tembra3PresetArtwork& art, double phase)
{
    // The last argument clears the image. Pixels the curve does not touch are then transparent in
    // each drawing and compare as equal.
    juce::Image image(juce::Image::ARGB, 100, 40, true);
    juce::Graphics g(image);
    const_cast<Tembra3PresetArtwork&>(art).setPhase(phase);
    art.drawWave(g, { 4.0f, 4.0f, 92.0f, 32.0f }, juce::Colours::white);
    return image;
}

// One period of a1 sin(x) + a2 sin(2x + shift); the shift moves only the second harmonic. With
// cycle(0.9, 0, 0), sample 512 has p = 0.25 and holds the peak, 0.9.
std::vector<float> cycle(double a1, double a2, double shift)
{
    std::vector<float> frame(2048);
    for (size_t i = 0; i < frame.size(); ++i)
    {
        // Dividing by 2048 and not 2047 leaves the last sample one step short of the full period,
        // so the frame loops without a doubled point.
        const double p = static_cast<double>(i) / 2048.0;
        frame[i] = static_cast<float>(a1 * std::sin(juce::MathConstants<double>::twoPi * p)
                                      + a2 * std::sin(2.0 * juce::MathConstants<double>::twoPi * p + shift));
    }
    return frame;
}

// Counts pixels whose colours lie more than 40 apart, so faint edge differences are ignored. The
// loops use the size of a, so b has to be the same size.
int differingPixels(const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += lf::colourDistance(a.getPixelAt(x, y), b.getPixelAt(x, y)) > 40 ? 1 : 0;
    return count;
}
} // namespace

TEST(PresetArtwork, CategoriesGetTheirGlyphs)
{
    // The reference for categories without a glyph of their own: "Performance" and the empty text
    // below must both land on it.
    const char* wave = Tembra3PresetArtwork::glyphFor("Atmosphere");
    struct Case
    {
        const char* category;
        const char* sameAs;
    };
    // Each pair must give the same glyph. "Sub BASS" against "bass" shows that case is ignored and
    // that the word may stand inside a longer category.
    const Case cases[] = {
        { "Sequence", "Arp" },      { "Keys", "Organ" },         { "Performance", "Atmosphere" },
        { "Sub BASS", "bass" },     { "Guitar", "Pluck" },       { "Percussion", "Drums" },
        { "Wind", "Brass" },        { "Texture", "FX" },         { "", "Atmosphere" },
    };
    // Both sides are const char*, so EXPECT_EQ compares addresses: the two categories must share
    // one glyph pointer, not just equal text.
    for (const auto& c : cases)
        EXPECT_EQ(Tembra3PresetArtwork::glyphFor(c.category), Tembra3PresetArtwork::glyphFor(c.sameAs)) << c.category;
    // Without this check, a lookup that returned the same glyph for everything would pass the
    // whole table.
    EXPECT_NE(Tembra3PresetArtwork::glyphFor("Sequence"), wave);
    // Pins the glyph's own text, which the address comparisons above cannot see.
    EXPECT_TRUE(juce::String(Tembra3PresetArtwork::glyphFor("Sequence")).startsWith("m 2 20 l 7 20"));
    // "Bass Lead" contains both: the earlier row wins.
    EXPECT_EQ(Tembra3PresetArtwork::glyphFor("Bass Lead"), Tembra3PresetArtwork::glyphFor("Bass"));
}

TEST(PresetArtwork, EqualValuesWithTheSameGlyphDoNotRepaint)
{
    TestArtwork art(Kind::preset);
    art.setBounds(0, 0, 300, 120);
    // setCachedComponentImage takes ownership. The raw pointer is kept only to read the tally and
    // is valid until the image is replaced at the end of the test.
    auto* counter = new RepaintCounter();
    art.setCachedComponentImage(counter);
    // JUCE ignores repaint() on a component that is not visible, so a hidden artwork would leave
    // the tally still.
    art.setVisible(true);

    art.setArtwork(true, "Factory", "Bass", Tembra3PresetArtwork::glyphFor("Bass"));
    // Each step takes a new baseline, so every check judges a single call and not the sum of the
    // earlier ones.
    const int afterFirst = counter->repaints;
    EXPECT_GT(afterFirst, 0);
    art.setArtwork(true, "Factory", "Bass", Tembra3PresetArtwork::glyphFor("Bass"));
    EXPECT_EQ(counter->repaints, afterFirst);
    // Same glyph pointer, other badge text: repaints.
    art.setArtwork(true, "Factory", "Sub Bass", Tembra3PresetArtwork::glyphFor("Sub Bass"));
    EXPECT_GT(counter->repaints, afterFirst);
    const int afterBadge = counter->repaints;
    // An equal text from another pointer is another glyph.
    const juce::String copy(Tembra3PresetArtwork::glyphFor("Sub Bass"));
    art.setArtwork(true, "Factory", "Sub Bass", copy.toRawUTF8());
    EXPECT_GT(counter->repaints, afterBadge);

    art.clearSelection();
    EXPECT_FALSE(art.hasPicture());
    const int afterClear = counter->repaints;
    // The artwork is already empty, so clearing it again changes nothing and must not repaint.
    art.clearSelection();
    EXPECT_EQ(counter->repaints, afterClear);
    // This deletes the counter, which must not be read from here on.
    art.setCachedComponentImage(nullptr);
}

TEST(PresetArtwork, TheAnimationRunsOnlyWhileActiveHoldingAPictureAndShowing)
{
    struct Case
    {
        bool active, picture, showing, runs;
    };
    // The first row has all three conditions met; each other row switches off exactly one, so
    // every condition is shown to be necessary by itself.
    const Case cases[] = {
        { true, true, true, true },   { false, true, true, false }, { true, false, true, false },
        { true, true, false, false },
    };
    for (const auto& c : cases)
    {
        TestArtwork art(Kind::preset);
        art.screen = c.showing;
        art.active = c.active;
        if (c.picture)
            art.setArtwork(false, "User", "Pad", Tembra3PresetArtwork::glyphFor("Pad"));
        // Assigning active and screen does not start or stop anything, so the rule is applied
        // explicitly once all three inputs stand.
        art.applyAnimationRule();
        EXPECT_EQ(art.isAnimating(), c.runs) << c.active << c.picture << c.showing;
    }

    // Hidden: the next tick stops the timer and leaves the phase.
    TestArtwork art(Kind::preset);
    art.active = true;
    // No applyAnimationRule() follows: setArtwork has to start the timer by itself, which is why
    // active is set before it.
    art.setArtwork(true, "", "Lead", Tembra3PresetArtwork::glyphFor("Lead"));
    ASSERT_TRUE(art.isAnimating());
    // Timer callbacks need the message loop, which has not run yet, so the phase still has its
    // starting value.
    EXPECT_DOUBLE_EQ(art.getPhase(), 2.8);
    // The 16 Hz timer runs on the message loop: wait for its ticks (a loaded
    // machine may take longer than a few periods), at most 10 s.
    const auto waitFor = [](auto condition) {
        // 200 turns of 50 ms make the 10 s. The condition is tested before each turn, so the wait
        // ends early; on a timeout it simply returns and the expectation after it reports the
        // failure.
        for (int turn = 0; turn < 200 && !condition(); ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    };
    waitFor([&] { return art.getPhase() > 2.8; });
    EXPECT_GT(art.getPhase(), 2.8);
    art.screen = false;
    waitFor([&] { return !art.isAnimating(); });
    const double held = art.getPhase();
    EXPECT_FALSE(art.isAnimating());
    // At 16 Hz a period is 62.5 ms, so a timer still running would tick within these 100 ms and
    // move the phase.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_DOUBLE_EQ(art.getPhase(), held);
    // The picture goes first and the screen comes back afterwards, so the missing picture is the
    // only thing that can keep the timer off.
    art.clearSelection();
    art.screen = true;
    art.applyAnimationRule();
    EXPECT_FALSE(art.isAnimating()) << "nothing selected";
}

TEST(PresetArtwork, AOneFrameBankDrawsItsFrameAndNoBankTheTwoSineCurve)
{
    Tembra3PresetArtwork art(Kind::librarySource);
    // Phase where the morph reaches 1 (sin(0.95 phase) = 1).
    const double top = (juce::MathConstants<double>::halfPi) / 0.95;
    // x is a pure fundamental and y a pure second harmonic, so the picture shows clearly which
    // frame was drawn.
    const auto x = cycle(0.9, 0.0, 0.0), y = cycle(0.0, 0.8, 0.0);

    art.setWavetable(true, tembra::WavetableBank::fromFrames({ x }, "one", true));
    const auto single = drawWaveAt(art, top);
    // The same two frames are tried in both orders. Only the bank that ends on x may look like the
    // single frame, so a drawing that ignored the frame order would fail one of the checks.
    art.setWavetable(true, tembra::WavetableBank::fromFrames({ y, x }, "two", true));
    const auto endsOnX = drawWaveAt(art, top);
    art.setWavetable(true, tembra::WavetableBank::fromFrames({ x, y }, "three", true));
    const auto endsOnY = drawWaveAt(art, top);
    EXPECT_LE(differingPixels(single, endsOnX), 4) << "a one-frame bank draws its frame";
    EXPECT_GT(differingPixels(single, endsOnY), 50);

    // Without a bank the curve is 0.62 sin(2 pi p) + 0.18 sin(4 pi p + pi m); at m = 1 that
    // is the frame 0.62 sin - 0.18 sin(2x).
    art.setWavetable(true, tembra::WavetableBank::fromFrames({ cycle(0.62, 0.18, juce::MathConstants<double>::pi) }, "curve", true));
    const auto curveBank = drawWaveAt(art, top);
    art.setWavetable(true, nullptr);
    const auto fallback = drawWaveAt(art, top);
    EXPECT_LE(differingPixels(fallback, curveBank), 4);
    EXPECT_GT(differingPixels(fallback, single), 50);
}

TEST(PresetArtwork, KindsAndLayoutsMatchTheirGoldenPictures)
{
    // The pictures contain text, so the fonts are fixed before anything is drawn and stay so until
    // the test ends.
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    Tembra3LookAndFeel lnf;
    const auto background = lnf.getPalette().panel;
    struct Case
    {
        const char* name;
        Kind kind;
        int width;
        bool factory;
        const char* label;
        const char* badge;
        const char* title;
    };
    // A null badge marks a library source: the loop then sets a wavetable and passes the factory
    // flag on as its first argument. For presets the badge text also chooses the glyph.
    const Case cases[] = {
        { "preset_artwork_factory_wide", Kind::preset, 300, true, "factory", "Sequence", "" },
        { "preset_artwork_user_wide", Kind::preset, 300, false, "Live Set", "Pad", "" },
        { "preset_artwork_pack_wide", Kind::preset, 300, true, "Drift Pack", "Atmosphere", "PRESET PACKS" },
        { "preset_artwork_user_compact", Kind::preset, 200, false, "Live Set", "Bass", "" },
        { "source_artwork_wave_wide", Kind::librarySource, 300, true, nullptr, nullptr, "" },
        { "source_artwork_wave_compact", Kind::librarySource, 180, false, nullptr, nullptr, "" },
    };
    for (const auto& c : cases)
    {
        Tembra3PresetArtwork art(c.kind);
        art.setLookAndFeel(&lnf);
        art.setBounds(0, 0, c.width, 110);
        art.titleOverride = c.title;
        if (c.badge != nullptr)
            art.setArtwork(c.factory, c.label, c.badge, Tembra3PresetArtwork::glyphFor(c.badge));
        else
            art.setWavetable(c.factory, tembra::WavetableBank::fromFrames({ cycle(0.7, 0.3, 0.4), cycle(0.2, 0.8, 0.0) }, "w", true));
        // A fixed phase makes the picture repeatable, whatever the animation would have reached.
        art.setPhase(3.6);
        lf::expectMatchesGolden(lf::paintOver(art, background), c.name);
        // Detached while both objects exist, because JUCE expects no component to refer to a
        // LookAndFeel that is being deleted. lnf outlives each artwork of the loop.
        art.setLookAndFeel(nullptr);
    }
}
