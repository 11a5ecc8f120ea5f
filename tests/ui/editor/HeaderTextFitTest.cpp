// The header's fixed-width buttons show their whole text in every language at
// every text size: squeezed to the fitted-text minimum scale (0.72),
// the translation in the language's font at the button's text size fits the
// button's text area, so the fitted text never ends in an ellipsis. Widths
// are measured in the faces the screen draws with (the system's default
// sans-serif face, or the language's own family), not the pinned test fonts.
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"

using tembra::test::editor::EditorFixture;
namespace i18n = tembra::ui::i18n;
namespace lookandfeel = tembra::test::lookandfeel;

namespace
{
juce::Font screenFont(const juce::Font& font)
{
    if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return font; // a language family, loaded from its own file
    return juce::Font(juce::Font::getDefaultTypefaceForFont(font)).withHeight(font.getHeight());
}

// The width the fitted text compares with its box: the laid-out line.
float lineWidth(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement line;
    line.addLineOfText(font, text.trim(), 0.0f, 0.0f);
    return line.getNumGlyphs() == 0 ? 0.0f
                                    : line.getGlyph(line.getNumGlyphs() - 1).getRight() - line.getGlyph(0).getLeft();
}

class HeaderTextFit : public EditorFixture
{
protected:
    lookandfeel::LanguageRestore restoreLanguage;
    lookandfeel::TextSizeRestore restoreTextSize;
};
} // namespace

TEST_F(HeaderTextFit, TheHeaderButtonsFitAtEveryTextSize)
{
    open();
    const char* ids[] = { "preset.browse", "preset.init",     "preset.save",   "history.undo",
                          "history.redo",  "history.compare", "chrome.options" };
    for (const auto& locale : i18n::locales())
    {
        const auto code = locale.code;
        ASSERT_TRUE(i18n::setLanguage(code, false));
        for (int index = 0; index < 4; ++index)
        {
            tembra::ui::typography::setIndex(index, false);
            for (const char* id : ids)
            {
                auto* button = dynamic_cast<juce::TextButton*>(find(id));
                ASSERT_NE(button, nullptr) << id;
                const auto text = i18n::tr(button->getButtonText());
                const auto font = screenFont(editor->getLookAndFeel().getTextButtonFont(*button, button->getHeight()));
                // The framework's fitted line allows half a pixel over once squeezed.
                EXPECT_LE(lineWidth(font, text) * 0.72f - 0.5f, static_cast<float>(button->getWidth() - 10))
                    << code << " at " << tembra::ui::typography::percentages[static_cast<std::size_t>(index)]
                    << " %: " << id << " \"" << text << "\" in " << button->getWidth() << " px";
            }
        }
    }
}
