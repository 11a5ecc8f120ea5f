// The preset browser drawer as pictures at the pinned typeface, compared with
// reviewed golden PNGs: expanded over the page, docked left and right, and
// expanded with the further filters shown (one of them set).
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/editor/EditorTestKit.h"

namespace lf = tembra::test::lookandfeel;
using tembra::test::editor::EditorFixture;
using tembra::test::editor::OwnUserData;

class PresetBrowserPicture : private OwnUserData, public EditorFixture
{
};

TEST_F(PresetBrowserPicture, ExpandedDockedAndWithMoreFiltersMatchTheirGoldenPictures)
{
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    open();
    click("preset.init");
    click("preset.browse");
    auto& drawer = editor->getPresetBrowser();
    ASSERT_TRUE(drawer.isVisible());
    lf::expectMatchesGolden(picture(), "preset_browser_expanded");

    click("preset.dock.left");
    EXPECT_EQ(drawer.getBounds(), juce::Rectangle<int>(8, 78, 442, 790));
    EXPECT_FALSE(drawer.dockLeft.isVisible());
    EXPECT_TRUE(drawer.expand.isVisible());
    EXPECT_EQ(drawer.resetFiltersButton.getButtonText(), "RESET");
    lf::expectMatchesGolden(picture(), "preset_browser_docked_left");

    click("preset.dock.right");
    EXPECT_EQ(drawer.getBounds(), juce::Rectangle<int>(1150, 78, 442, 790));
    lf::expectMatchesGolden(picture(), "preset_browser_docked_right");

    click("preset.expand");
    drawer.moreFilters.setToggleState(true, juce::sendNotificationSync);
    drawer.brightness.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(drawer.list.getBounds(), juce::Rectangle<int>(22, 240, 790, 432));
    lf::expectMatchesGolden(picture(), "preset_browser_more_filters");
}
