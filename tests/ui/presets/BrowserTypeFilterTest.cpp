// The browser's TYPE filter: its caption and tooltip, the selection across a
// change of the offered types, keyboard choice of one item, the pop-over's
// columns and size on wide and narrow displays, one pop-over at a time, and
// a golden picture of the open pop-over.
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/PopOverHost.h"
#include "ui/presets/Tembra3BrowserTypeFilter.h"

#include <gtest/gtest.h>

namespace lf = tembra::test::lookandfeel;

namespace
{
// Numbers from 10 up have two digits, so for up to 90 types text order equals number order. After
// the filter sorts its list, toggle k is still "Type k+10"; toggle 2, for example, is "Type 12".
juce::StringArray numberedTypes(int count)
{
    juce::StringArray types;
    for (int i = 0; i < count; ++i)
        types.add("Type " + juce::String(i + 10));
    return types;
}

// Members are destroyed in reverse order: the filter first, then the host, and the look-and-feel
// last, when neither component can still point at it.
struct FilterHost
{
    Tembra3LookAndFeel lnf;
    tembra::ui::inspector::Host host;
    Tembra3BrowserTypeFilter filter;
    int changes = 0;

    FilterHost()
    {
        host.setLookAndFeel(&lnf);
        host.setBounds(0, 0, 1200, 900);
        host.addAndMakeVisible(filter);
        filter.setBounds(40, 40, 180, 28);
        // A fixed 1440 x 900 display keeps the panel's size independent of the screen the test
        // runs on.
        filter.userAreaFor = [](juce::Rectangle<int>) { return juce::Rectangle<int>(0, 0, 1440, 900); };
        filter.onChange = [this] { ++changes; };
    }
    ~FilterHost()
    {
        // Open pop-overs close while the filter and the look-and-feel still exist.
        host.closeInspectors();
        host.setLookAndFeel(nullptr);
    }
    void clickOpen()
    {
        filter.showPopup();
    }
};
} // namespace

TEST(BrowserTypeFilter, CaptionNamesTheSelection)
{
    FilterHost h;
    // Blank names are dropped, "PAD" folds into the earlier "Pad", and sorting ignores case, which
    // puts "bass" before "Keys".
    h.filter.setAvailableTypes({ "Pad", "bass", "Lead", " ", "", "PAD", "Keys" });
    EXPECT_EQ(h.filter.getAvailableTypes(), juce::StringArray({ "bass", "Keys", "Lead", "Pad" }));
    struct Case
    {
        juce::StringArray selected;
        const char* caption;
        int selectedId;
        const char* tooltipEnd;
    };
    // Id 1 is the all-types item, so the sorted types start at 2: bass 2, Keys 3, Lead 4. Several
    // types have no single item, hence id 0. The tooltip keeps the order of the selection, not the
    // sorted order of the list.
    const Case cases[] = {
        { {}, "All Types", 1, "All types selected." },
        { { "Lead" }, "Lead", 4, "Lead" },
        { { "Pad", "bass", "Keys" }, "3 Types", 0, "Pad, bass, Keys" },
    };
    for (const auto& c : cases)
    {
        h.filter.restoreSelection(c.selected);
        EXPECT_EQ(h.filter.getText(), c.caption);
        EXPECT_EQ(h.filter.getSelectedId(), c.selectedId) << c.caption;
        EXPECT_EQ(h.filter.getTooltip(), "Select one or more types available in this bank. " + juce::String(c.tooltipEnd));
    }
}

TEST(BrowserTypeFilter, ATypeThatLeavesTheBankLeavesTheSelection)
{
    FilterHost h;
    h.filter.setAvailableTypes({ "Bass", "Lead", "Pad" });
    h.filter.restoreSelection({ "Lead", "Pad", "Brass" });
    EXPECT_EQ(h.filter.selectedTypes, juce::StringArray({ "Lead", "Pad" })) << "restored only what is offered";
    // The selected "Pad" matches the offered "pad" without regard to case and keeps its old
    // spelling.
    h.filter.setAvailableTypes({ "Bass", "pad" });
    EXPECT_EQ(h.filter.selectedTypes, juce::StringArray({ "Pad" }));
    EXPECT_EQ(h.filter.getText(), "Pad");
    EXPECT_EQ(h.filter.getTooltip(), "Select one or more types available in this bank. Pad");
}

TEST(BrowserTypeFilter, AKeyboardChoiceSelectsExactlyThatItem)
{
    FilterHost h;
    h.filter.setAvailableTypes({ "Bass", "Lead", "Pad" });
    h.filter.restoreSelection({ "Bass", "Pad" });
    // Id 3 is Lead, after All at 1 and Bass at 2. No notification is sent, so the test calls
    // synchroniseComboSelection itself; the result replaces both earlier types instead of joining
    // them.
    h.filter.setSelectedId(3, juce::dontSendNotification);
    h.filter.synchroniseComboSelection();
    EXPECT_EQ(h.filter.selectedTypes, juce::StringArray({ "Lead" }));
    h.filter.setSelectedId(1, juce::dontSendNotification);
    h.filter.synchroniseComboSelection();
    EXPECT_TRUE(h.filter.selectedTypes.isEmpty());
}

TEST(BrowserTypeFilter, PanelColumnsFollowTheDisplayAndTheTypeCount)
{
    using Shape = Tembra3BrowserTypeFilter::PanelShape;
    struct Case
    {
        int count;
        juce::Rectangle<int> area;
        int columns, width, height;
    };
    // Three columns need more than 24 types and a display at least 1100 wide. Height is 104 plus
    // 32 per row, rows rounded up, and stops at the display height less 100: 40 types in two
    // columns want 104 + 32 * 20 = 744, but a 768-high display allows 668. Width stops at the
    // display width less 40, so 400 gives 360.
    const Case cases[] = {
        { 25, { 0, 0, 1100, 1000 }, 3, 662, 104 + 32 * 9 },
        { 24, { 0, 0, 1100, 1000 }, 2, 452, 488 },
        { 25, { 0, 0, 1099, 1000 }, 2, 452, std::min(104 + 32 * 13, 900) },
        { 24, { 0, 0, 1440, 500 }, 2, 452, 400 },
        { 40, {}, 2, 452, 668 }, // no display: 1024 x 768
        { 3, { 0, 0, 400, 300 }, 2, 360, 168 },
    };
    for (const auto& c : cases)
    {
        const Shape s = Tembra3BrowserTypeFilter::panelShape(c.count, c.area);
        EXPECT_EQ(s.columns, c.columns) << c.count << " on " << c.area.toString();
        EXPECT_EQ(s.width, c.width) << c.count << " on " << c.area.toString();
        EXPECT_EQ(s.height, c.height) << c.count << " on " << c.area.toString();
    }
}

TEST(BrowserTypeFilter, ThePopOverTogglesTypesAtOnceAndOpensOnlyOnce)
{
    FilterHost h;
    h.filter.setAvailableTypes(numberedTypes(24));
    h.clickOpen();
    ASSERT_TRUE(h.filter.isPopupOpen());
    auto* panel = h.filter.getPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->columns, 2);
    EXPECT_EQ(panel->getWidth(), 452);
    EXPECT_EQ(panel->getHeight(), 488);
    // 12 rows per column: type 13 opens the second column.
    EXPECT_EQ(panel->typeToggles[12]->getY(), 0);
    EXPECT_GT(panel->typeToggles[12]->getX(), panel->typeToggles[11]->getX());

    h.clickOpen();
    EXPECT_EQ(h.host.openCount(), 1u) << "no second pop-over while one is open";
    EXPECT_EQ(h.filter.getPanel(), panel);

    panel->typeToggles[2]->triggerClick();
    // triggerClick posts a message instead of running the handler at once, so the loop has to run
    // before the result can be checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(h.filter.selectedTypes, juce::StringArray({ "Type 12" }));
    EXPECT_EQ(h.changes, 1);
    EXPECT_FALSE(panel->all.getToggleState());
    panel->all.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(h.filter.selectedTypes.isEmpty());
    EXPECT_EQ(h.changes, 2);

    // DONE only closes; a later click opens a fresh panel.
    panel->done.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(h.filter.isPopupOpen());
    EXPECT_EQ(h.changes, 2);
    h.clickOpen();
    EXPECT_TRUE(h.filter.isPopupOpen());
}

TEST(BrowserTypeFilter, ThePopOverMatchesItsGoldenPicture)
{
    // Glyph shapes would change the picture, so the pinned fonts are in place before any component
    // exists, and the test stops if they did not load.
    lf::PinnedFontScope fonts;
    ASSERT_TRUE(fonts.loaded());
    FilterHost h;
    h.filter.setAvailableTypes({ "Atmosphere", "Bass", "Brass", "FX", "Keys", "Lead", "Pad", "Pluck", "Sequence" });
    // Two of the nine types are on, so the picture holds both toggle states. Nine types make five
    // rows in two columns, a 452 x 264 panel.
    h.filter.restoreSelection({ "Pad", "Bass" });
    h.clickOpen();
    auto* panel = h.filter.getPanel();
    ASSERT_NE(panel, nullptr);
    lf::expectMatchesGolden(lf::paintOver(*panel, h.lnf.getPalette().panel), "preset_type_filter_popover");
}
