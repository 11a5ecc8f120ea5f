// The opened editor as a picture at the pinned typeface, compared with its
// reviewed golden PNG: header band, footer bar, empty HOME page.
#include "tests/ui/editor/EditorTestKit.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;

using EditorPicture = EditorFixture;

TEST_F(EditorPicture, TheOpenedEditorMatchesItsGoldenPicture)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    open();
    lf::expectMatchesGolden(picture(), "editor_shell_home");
}
