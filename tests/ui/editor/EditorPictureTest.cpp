// The opened editor as a picture at the pinned typeface, compared with its
// reviewed golden PNGs: header band, footer bar, the HOME page; and the
// same canvas at scale 0.75, drawn whole through the canvas layer's transform.
#include "tests/ui/editor/EditorTestKit.h"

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
