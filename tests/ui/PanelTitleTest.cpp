// A panel's title sits beside its identity dot in every language: an Arabic
// title is right-aligned within its own width, not pushed to the far end of
// the header, where the panel keeps its controls. At every text size.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <gtest/gtest.h>

namespace i18n = tembra::ui::i18n;
namespace lookandfeel = tembra::test::lookandfeel;

namespace
{
// The right-most column with a drawn pixel, or -1.
int rightmostInk(const juce::Image& image)
{
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int x = image.getWidth() - 1; x >= 0; --x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (pixels.getPixelColour(x, y).getAlpha() > 40)
                return x;
    return -1;
}
} // namespace

TEST(PanelTitle, AnArabicTitleStaysBesideTheIdentityDot)
{
    lookandfeel::LanguageRestore restoreLanguage;
    lookandfeel::TextSizeRestore restoreTextSize;
    const auto palette = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    for (const juce::String code : { "en", "ar" })
    {
        ASSERT_TRUE(i18n::setLanguage(code, false));
        for (int index = 0; index < 4; ++index)
        {
            tembra::ui::typography::setIndex(index, false);
            juce::Image image(juce::Image::ARGB, 600, 34, true);
            juce::Graphics g(image);
            tembra::ui::style::sectionIdentity(g, { 0.0f, 0.0f, 600.0f, 34.0f }, palette, palette.accent, "MODULATION", {},
                                               true);
            const int right = rightmostInk(image);
            EXPECT_GT(right, 40) << code << " " << index << ": the title is drawn";
            EXPECT_LT(right, 220) << code << " at " << tembra::ui::typography::percentages[static_cast<std::size_t>(index)]
                                  << " %: the title ends at x = " << right;
        }
    }
}
