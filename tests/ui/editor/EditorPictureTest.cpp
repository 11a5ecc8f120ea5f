// The opened editor as a picture at the pinned typeface, compared with its
// reviewed golden PNGs: header band, footer bar, the HOME page; and the
// same canvas at scale 0.75, drawn whole through the canvas layer's transform.
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;

using EditorPicture = EditorFixture;

TEST_F(EditorPicture, TheOpenedEditorMatchesItsGoldenPictures)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    open();
    lf::expectMatchesGolden(picture(), "editor_shell_home");

    editor->applyUiScale(0.75f);
    const auto scaled = picture();
    ASSERT_EQ(scaled.getWidth(), 1200);
    lf::expectMatchesGolden(scaled, "editor_shell_home_scale_75");
}

// The same editor in other languages: German at the largest text size (the
// longest words in the narrowest boxes) and Japanese (another script, another
// font), each opened in its language as a user who chose it would see it.
TEST_F(EditorPicture, TheOpenedEditorInGermanAt130PercentAndInJapanese)
{
    ASSERT_TRUE(pinnedFonts.loaded());
    lf::LanguageRestore language;
    lf::TextSizeRestore textSize;
    for (const auto& [code, index] : { std::pair { "de", 3 }, std::pair { "ja", 0 } })
    {
        ASSERT_TRUE(tembra::ui::i18n::setLanguage(code, false));
        tembra::ui::typography::setIndex(index, false);
        open();
        lf::expectMatchesGolden(picture(), juce::String("editor_shell_home_") + code
                                               + (index == 3 ? "_130" : ""));
    }
}
