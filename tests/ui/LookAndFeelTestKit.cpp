#include "tests/ui/LookAndFeelTestKit.h"

#include <cstdlib>

namespace tembra::test::lookandfeel
{
namespace
{
juce::Typeface::Ptr loadTypeface(const char* path)
{
    juce::MemoryBlock data;
    juce::File(path).loadFileAsData(data);
    return data.isEmpty() ? nullptr : juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}

void save(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}
} // namespace

struct PinnedFontScope::Source : juce::LookAndFeel_V4
{
    Source(juce::Typeface::Ptr r, juce::Typeface::Ptr b) : regular(std::move(r)), bold(std::move(b)) {}
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override { return font.isBold() ? bold : regular; }
    juce::Typeface::Ptr regular, bold;
};

PinnedFontScope::PinnedFontScope()
    : regular(loadTypeface("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf")),
      bold(loadTypeface("/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf")),
      source(std::make_unique<Source>(regular, bold))
{
    juce::LookAndFeel::setDefaultLookAndFeel(source.get());
    juce::Typeface::clearTypefaceCache();
    // Text laid out earlier with the system's fonts must not be reused.
    ui::typography::detail::clearArrangementCache();
}

PinnedFontScope::~PinnedFontScope()
{
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::Typeface::clearTypefaceCache();
    ui::typography::detail::clearArrangementCache();
}

void expectMatchesGolden(const juce::Image& image, const juce::String& name, int allowedPixels)
{
    const juce::File output(TEMBRA_TEST_OUTPUT_DIR);
    save(image, output.getChildFile("ui-" + name + ".png"));
    const auto golden = juce::File(TEMBRA_SOURCE_DIR).getChildFile("tests/ui/golden/" + name + ".png");
    if (const char* record = std::getenv("TEMBRA_RECORD_GOLDEN_PNGS"); record != nullptr && juce::String(record) == "1")
    {
        save(image, golden);
        return;
    }
    const auto expected = juce::ImageFileFormat::loadFrom(golden);
    ASSERT_TRUE(expected.isValid()) << "missing golden " << golden.getFullPathName();
    ASSERT_EQ(expected.getBounds(), image.getBounds());

    juce::Image difference(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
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
