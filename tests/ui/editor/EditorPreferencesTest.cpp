// Scale, skin and tooltip preferences of the opened editor: which scale
// options a usable area allows, the fit scale and its limits, the resize
// tolerance, skins arriving from the state, and tips that need a resting
// mouse.
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/shell/EditorChromeParts.h"

using tembra::test::editor::EditorFixture;
using tembra::test::editor::itemIds;

namespace
{
// The framework answers only to a foreground process; here the tip is the client's own.
struct TooltipWindowHere : Tembra3TooltipWindow
{
    using Tembra3TooltipWindow::Tembra3TooltipWindow;
    juce::String frameworkTipFor(juce::Component& component) override
    {
        // A component that is no tooltip client, such as the plain parent in the tests below, has
        // no tip and gives an empty string.
        auto* client = dynamic_cast<juce::TooltipClient*>(&component);
        return client != nullptr ? client->getTooltip() : juce::String();
    }
};
} // namespace

using EditorScale = EditorFixture;

// 1.1 is 0.1 from 1.0 and 0.15 from 1.25, so it snaps down, and the snapped value is what gets
// stored. 1.125 is exactly representable in a float, so the tie is a real one. NaN has no distance
// to any option, so it needs a defined result of its own, 0.9.
TEST_F(EditorScale, AManualScaleSnapsToTheNearestOption)
{
    auto& e = open();
    e.applyUiScale(1.1f);
    EXPECT_FLOAT_EQ(e.getManualScale(), 1.0f);
    EXPECT_DOUBLE_EQ(static_cast<double>(uiState().getProperty("uiScale")), 1.0);
    e.applyUiScale(1.125f);
    EXPECT_FLOAT_EQ(e.getManualScale(), 1.0f) << "halfway goes to the smaller";
    e.applyUiScale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(e.getManualScale(), 0.9f);
}

// The canvas is 1600 x 1000, so 0.9 fills 1440 x 900 exactly and is still offered, while 1.0 would
// need 1600 px. Item ID 100 stands for FIT.
TEST_F(EditorScale, A1440By900AreaOffersTwoOptionsAndFit)
{
    auto& e = open();
    // Supplies the usable area in place of the real screen, so the result does not depend on the
    // machine running the test.
    e.setAvailableAreaSource([](bool) { return juce::Rectangle<int>(0, 0, 1440, 900); });
    e.applyUiScale(1.25f);
    auto* chooser = dynamic_cast<juce::ComboBox*>(find("chrome.scale"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(itemIds(*chooser), juce::Array<int>({ 1, 2, 100 }));
    EXPECT_EQ(chooser->getSelectedId(), 100) << "a stored 1.25 that does not fit shows as FIT";
    EXPECT_EQ(chooser->getItemText(2), "FIT 90%");
    EXPECT_FLOAT_EQ(e.getAppliedScale(), 0.9f);
    EXPECT_EQ(e.getWidth(), 1440);
    // What fits and what was chosen are kept apart: 0.9 is applied, but the stored 1.25 is not
    // overwritten.
    EXPECT_DOUBLE_EQ(static_cast<double>(uiState().getProperty("uiScale")), 1.25);

    // 0.75 needs 1200 x 750, which fits, so it is applied as chosen and the chooser leaves FIT.
    e.applyUiScale(0.75f);
    EXPECT_EQ(chooser->getSelectedId(), 1);
    EXPECT_EQ(e.getWidth(), 1200);
}

// The tighter side decides: 1920 / 1600 = 1.2 but 1080 / 1000 = 1.08, which gives 1728 x 1080. A
// fit scale need not be one of the options, and 1.25 is not offered because it would need 2000 px.
TEST_F(EditorScale, FitToScreenOnA1920By1080AreaReads108Percent)
{
    auto& e = open();
    e.setAvailableAreaSource([](bool) { return juce::Rectangle<int>(0, 0, 1920, 1080); });
    e.setUiFitToScreen();
    auto* chooser = dynamic_cast<juce::ComboBox*>(find("chrome.scale"));
    EXPECT_EQ(itemIds(*chooser), juce::Array<int>({ 1, 2, 3, 100 }));
    EXPECT_EQ(chooser->getSelectedId(), 100);
    EXPECT_EQ(chooser->getText(), "FIT 108%");
    EXPECT_FLOAT_EQ(e.getAppliedScale(), 1.08f);
    EXPECT_EQ(e.getWidth(), 1728);
    EXPECT_EQ(e.getHeight(), 1080);
    EXPECT_TRUE(static_cast<bool>(uiState().getProperty("uiFitToScreen")));
}

// The huge area would allow 100000 / 1600 = 62.5 and is held at 1.5. The 1 x 1 area would give 1 /
// 1600 = 0.000625 and is raised to 0.001, so the scale never reaches 0.
TEST_F(EditorScale, TheFitScaleStaysWithinItsLimits)
{
    auto& e = open();
    e.setAvailableAreaSource([](bool) { return juce::Rectangle<int>(0, 0, 100000, 100000); });
    e.setUiFitToScreen();
    EXPECT_FLOAT_EQ(e.getAppliedScale(), 1.5f);
    e.setAvailableAreaSource([](bool) { return juce::Rectangle<int>(0, 0, 1, 1); });
    // Fit is already on, so a refresh is enough to take up the new area.
    e.refreshUiFitToScreen();
    EXPECT_FLOAT_EQ(e.getAppliedScale(), 0.001f);
    auto* chooser = dynamic_cast<juce::ComboBox*>(find("chrome.scale"));
    EXPECT_EQ(itemIds(*chooser), juce::Array<int>({ 100 })) << "nothing else fits";
}

// The tolerance is one-sided. At scale 1 the target is 1600 x 1000: 1602 x 1001 is left alone, but
// 1599 is a pixel short and is set back to 1600.
TEST_F(EditorScale, OneOrTwoPixelsTooLargeIsKeptOnePixelTooSmallIsNot)
{
    auto& e = open();
    ASSERT_EQ(e.getWidth(), 1600);
    e.setSize(1602, 1001);
    e.applyEditorScale(1.0f);
    EXPECT_EQ(e.getWidth(), 1602);
    EXPECT_EQ(e.getHeight(), 1001);
    e.setSize(1599, 1000);
    e.applyEditorScale(1.0f);
    EXPECT_EQ(e.getWidth(), 1600);
    EXPECT_EQ(e.getHeight(), 1000);
}

using EditorSkin = EditorFixture;

TEST_F(EditorSkin, ASkinSetElsewhereShowsWithinOneSlowPassAndApplyingNeverWritesIt)
{
    auto& e = open();
    // Runs one pass before the change, so the new skin has to be noticed by a later pass and not
    // by the first one.
    e.timerCallback();
    processor->getProjectOptions().setUiSkinIndex(5); // another editor or a restored state
    // Moves the test clock, not real time, so the slow part of the timer is due without waiting.
    clock.advance(125.0);
    e.timerCallback();
    EXPECT_EQ(e.getAppliedSkinIndex(), 5);
    EXPECT_EQ(e.getTembraLookAndFeel().getSkin(), Tembra3SkinRegistry::fromIndex(5));

    e.applySkin(9);
    EXPECT_EQ(processor->getProjectOptions().getUiSkinIndex(), 5) << "uiSkin is the menu's to write";
    // Out-of-range skins clamp to the last index, 14.
    e.applySkin(40);
    EXPECT_EQ(e.getAppliedSkinIndex(), 14);
}

TEST_F(EditorSkin, TooltipsOffAlsoSwitchesOffDragValuePopups)
{
    auto& e = open();
    tembra::ui::ParameterSlider marked, plain;
    // Only the slider with this property takes part; the plain one shows that others are left
    // alone.
    marked.getProperties().set("tembraDragValuePopup", true);
    auto* synth = e.getPageTabs().getTabContentComponent(2);
    ASSERT_NE(synth, nullptr);
    synth->addAndMakeVisible(marked);
    synth->addAndMakeVisible(plain);

    e.applyTooltipPreference();
    EXPECT_TRUE(static_cast<bool>(marked.getProperties()["tembraValuePopupEnabled"]));
    processor->getProjectOptions().setUiTooltipsEnabled(false);
    // The preference changes at the processor, and the timer pass alone has to carry it to the
    // slider.
    e.timerCallback();
    EXPECT_FALSE(static_cast<bool>(marked.getProperties()["tembraValuePopupEnabled"]));
    // The key must not exist at all on an unmarked slider; a stored false would fail too.
    EXPECT_FALSE(plain.getProperties().contains("tembraValuePopupEnabled"));
    processor->getProjectOptions().setUiTooltipsEnabled(true);
    e.timerCallback();
    EXPECT_TRUE(static_cast<bool>(marked.getProperties()["tembraValuePopupEnabled"]));

    // The page does not own these two local sliders, so they are taken off it before they go out
    // of scope.
    synth->removeChildComponent(&marked);
    synth->removeChildComponent(&plain);
}

TEST(TooltipWindow, ATipNeedsTheMouseToRestAndVanishesWhileDragging)
{
    juce::Component parent;
    juce::TextButton button;
    button.setTooltip("Tip");
    parent.setBounds(0, 0, 200, 100);
    button.setBounds(0, 0, 100, 40);
    parent.addAndMakeVisible(button);
    bool enabled = true;
    TooltipWindowHere window(&parent, 1, [&] { return enabled; });
    Tembra3TooltipWindow::Pointer pointer { { 10.0f, 10.0f }, false, 5000 };
    // Pointer and clock come from a local read by reference, so changing its fields below moves
    // the mouse and the time for the window.
    window.pointerSource = [&] { return pointer; };

    // The first question starts the rest at 5000 ms, so the tip is due at 6200: 6199 is still
    // empty and 6200 shows it.
    EXPECT_EQ(window.getTipFor(button), "");
    pointer.nowMs += 1199;
    EXPECT_EQ(window.getTipFor(button), "") << "1199 ms is not rest enough";
    pointer.nowMs += 1;
    EXPECT_EQ(window.getTipFor(button), "Tip");

    // A move of (2, 2) is about 2.8 px and stays under the 3 px limit. The 4 px step after it
    // exceeds the limit but stays on the button, so only the rest starts again.
    pointer.position += juce::Point<float>(2.0f, 2.0f);
    EXPECT_EQ(window.getTipFor(button), "Tip") << "under 3 px is no move";
    pointer.position += juce::Point<float>(4.0f, 0.0f);
    EXPECT_EQ(window.getTipFor(button), "") << "a move restarts the rest";
    pointer.nowMs += 1200;
    EXPECT_EQ(window.getTipFor(button), "Tip");

    pointer.dragging = true;
    EXPECT_EQ(window.getTipFor(button), "");
    pointer.dragging = false;
    pointer.nowMs += 1200;
    EXPECT_EQ(window.getTipFor(button), "Tip");

    enabled = false;
    // Waits far beyond the 1200 ms, so an empty tip can only come from the switch.
    pointer.nowMs += 5000;
    EXPECT_EQ(window.getTipFor(button), "") << "tooltips off";
}

// The framework asks for the component of the last mouse event it handled;
// the pointer may have moved on since: out of the window, onto the parent, or
// onto another control, whose tip then follows after its own rest.
TEST(TooltipWindow, TheTipIsForTheControlUnderThePointerAndNoneOutsideTheWindow)
{
    juce::Component parent;
    juce::TextButton button, other;
    button.setTooltip("Tip");
    other.setTooltip("Other");
    parent.setBounds(0, 0, 400, 100);
    parent.setVisible(true);
    button.setBounds(0, 0, 100, 40);
    other.setBounds(200, 0, 100, 40);
    parent.addAndMakeVisible(button);
    parent.addAndMakeVisible(other);
    TooltipWindowHere window(&parent, 1, [] { return true; });
    Tembra3TooltipWindow::Pointer pointer { { 10.0f, 10.0f }, false, 5000 };
    window.pointerSource = [&] { return pointer; };
    EXPECT_EQ(window.getTipFor(button), "");
    pointer.nowMs += 1200;
    ASSERT_EQ(window.getTipFor(button), "Tip");

    struct Case
    {
        juce::Point<float> place;
        const char* tipAfterRest;
    };
    // The places are on the other button, outside the window, and just below the first button,
    // which ends at y 40, where only the parent lies.
    const Case cases[] = { { { 250.0f, 20.0f }, "Other" }, { { -30.0f, -30.0f }, "" }, { { 10.0f, 41.0f }, "" } };
    for (const auto& c : cases)
    {
        // The framework still names the button.
        pointer.position = c.place;
        EXPECT_EQ(window.getTipFor(button), "") << c.place.toString() << ": a move restarts the rest";
        // 1500 ms is more than the rest needs, so an empty tip in the last two rows is due to the
        // place and not to the time.
        pointer.nowMs += 1500;
        EXPECT_EQ(window.getTipFor(button), c.tipAfterRest) << c.place.toString();
        // Goes back so that every row starts from the button with its tip showing.
        pointer.position = { 10.0f, 10.0f };
        EXPECT_EQ(window.getTipFor(button), "") << "back on the button, the rest starts again";
        pointer.nowMs += 1200;
        EXPECT_EQ(window.getTipFor(button), "Tip");
    }
}
