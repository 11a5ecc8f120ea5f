// Shared pieces of the frame recorder and renderer tests: a context that logs
// the calls it receives, a pinned typeface and an exact image comparison that
// saves both pictures when they differ.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "tests/support/TestPaths.h"

namespace tembra::test
{

// Logs every call by name; answers queries as an unclipped device would.
class LoggingContext : public juce::LowLevelGraphicsContext
{
public:
    // Holds names without arguments, in the order the calls arrive. Tests compare the whole list,
    // so renaming a string here or logging a further call changes what they expect.
    std::vector<std::string> calls;

    bool isVectorDevice() const override { return false; }
    void setOrigin(juce::Point<int>) override { calls.emplace_back("setOrigin"); }
    void addTransform(const juce::AffineTransform&) override { calls.emplace_back("addTransform"); }
    // Stays 1 whatever addTransform is given, because this context keeps no transform. Questions
    // about scale belong to the recorder under test, not to the replay target.
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    // Returns true for any rectangle, even one far outside the bounds reported below, so code that
    // stops drawing on an empty clip carries on and its later calls are still logged.
    bool clipToRectangle(const juce::Rectangle<int>&) override { calls.emplace_back("clipToRectangle"); return true; }
    bool clipToRectangleList(const juce::RectangleList<int>&) override { calls.emplace_back("clipToRectangleList"); return true; }
    void excludeClipRectangle(const juce::Rectangle<int>&) override { calls.emplace_back("excludeClipRectangle"); }
    void clipToPath(const juce::Path&, const juce::AffineTransform&) override { calls.emplace_back("clipToPath"); }
    void clipToImageAlpha(const juce::Image&, const juce::AffineTransform&) override { calls.emplace_back("clipToImageAlpha"); }
    // This query and the two after it leave no entry in the log. A replay may therefore ask about
    // the clip as often as it likes without disturbing the expected lists.
    bool clipRegionIntersects(const juce::Rectangle<int>&) override { return true; }
    // Fixed and larger than any frame the recorder tests use (at most 200 pixels wide), so
    // clipping against it would not hide a recorded call.
    juce::Rectangle<int> getClipBounds() const override { return { 0, 0, 1000, 1000 }; }
    bool isClipEmpty() const override { return false; }
    // There is no state stack behind this pair: restoreState does not bring back an earlier font.
    // Tests can check the order and number of saves and restores here, not their effect.
    void saveState() override { calls.emplace_back("saveState"); }
    void restoreState() override { calls.emplace_back("restoreState"); }
    void beginTransparencyLayer(float) override { calls.emplace_back("beginTransparencyLayer"); }
    void endTransparencyLayer() override { calls.emplace_back("endTransparencyLayer"); }
    void setFill(const juce::FillType&) override { calls.emplace_back("setFill"); }
    void setOpacity(float) override { calls.emplace_back("setOpacity"); }
    void setInterpolationQuality(juce::Graphics::ResamplingQuality) override { calls.emplace_back("setInterpolationQuality"); }
    void fillAll() override { calls.emplace_back("fillAll"); }
    void fillRect(const juce::Rectangle<int>&, bool) override { calls.emplace_back("fillRect"); }
    // Logged under a name of its own, so that a list of calls shows which of the two fillRect
    // overloads was reached.
    void fillRect(const juce::Rectangle<float>&) override { calls.emplace_back("fillRectFloat"); }
    void fillRectList(const juce::RectangleList<float>&) override { calls.emplace_back("fillRectList"); }
    void fillPath(const juce::Path&, const juce::AffineTransform&) override { calls.emplace_back("fillPath"); }
    void drawImage(const juce::Image&, const juce::AffineTransform&) override { calls.emplace_back("drawImage"); }
    void drawLine(const juce::Line<float>&) override { calls.emplace_back("drawLine"); }
    // The one call that also keeps its argument, since getFont has to return a reference that
    // outlives the call.
    void setFont(const juce::Font& f) override { font = f; calls.emplace_back("setFont"); }
    const juce::Font& getFont() override { return font; }
    // Has its own entry so a glyph passed on as a glyph can be told from one replayed as a filled
    // outline, which shows up as fillPath.
    void drawGlyph(int, const juce::AffineTransform&) override { calls.emplace_back("drawGlyph"); }

private:
    juce::Font font;
};

// The typeface every text test uses: a fixed font file when the system has
// it, so glyph shapes do not depend on the installed font set.
inline juce::Font pinnedFont(float height)
{
    // The lambda runs on the first call and its result is shared by all later ones, so the file is
    // read once per process and fonts of different heights use the same typeface object.
    static juce::Typeface::Ptr typeface = [] {
        juce::File file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        juce::MemoryBlock data;
        if (file.existsAsFile() && file.loadFileAsData(data))
            return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
        // Reached when the file is missing or cannot be read. Glyph shapes then depend on the
        // system, but both sides of a comparison still use this one typeface within a run.
        return juce::Font(juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain).getTypefacePtr();
    }();
    return juce::Font(typeface).withHeight(height);
}

// Exact comparison; on a difference both pictures are written to the test
// output folder under `name`.
inline ::testing::AssertionResult imagesEqual(const juce::Image& expected, const juce::Image& actual, const std::string& name)
{
    // Must come first: the loop below uses the expected size to index both pictures. A size
    // mismatch returns here, before either picture is written to disk.
    if (expected.getWidth() != actual.getWidth() || expected.getHeight() != actual.getHeight())
        return ::testing::AssertionFailure() << name << ": size " << actual.getWidth() << "x" << actual.getHeight()
                                             << " instead of " << expected.getWidth() << "x" << expected.getHeight();
    int differing = 0;
    juce::Point<int> first;
    // Both views stay open to the end of the function because the failure message reads the first
    // differing pixel through them again.
    const juce::Image::BitmapData a(expected, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(actual, juce::Image::BitmapData::readOnly);
    // Rows are scanned from the top, left to right. The counter is raised only for a pixel that
    // differs, and the position is stored while the old count is still 0, so `first` keeps the
    // earliest difference and the rest are just counted.
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            if (a.getPixelColour(x, y).getARGB() != b.getPixelColour(x, y).getARGB() && differing++ == 0)
                first = { x, y };
    if (differing == 0)
        return ::testing::AssertionSuccess();
#ifdef TEMBRA_TEST_OUTPUT_DIR
    const juce::File folder = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("macframe-diffs");
    folder.createDirectory();
    for (auto [image, suffix] : { std::pair { expected, "-expected.png" }, std::pair { actual, "-actual.png" } })
    {
        juce::FileOutputStream out(folder.getChildFile(name + suffix));
        if (out.openedOk())
        {
            // A juce::FileOutputStream opens an existing file at its end. Without the rewind and
            // the truncation, a second failing run would append its picture to the old one.
            out.setPosition(0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream(image, out);
        }
    }
#endif
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ, first at (" << first.x << ", "
                                         << first.y << "): " << a.getPixelColour(first.x, first.y).toString() << " vs "
                                         << b.getPixelColour(first.x, first.y).toString();
}

} // namespace tembra::test
