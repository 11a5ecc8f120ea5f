// The OPTIONS menu as built on opening (inspected, not shown) and what its
// results do: ticks and enablement follow the state, preferences confirm in
// the status line for three seconds, a failed save shows in the error colour,
// and a result that arrives after the editor closed does nothing.
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"
#include "ui/dialogs/Tembra3DiagnosticsPanel.h"
#include "ui/dialogs/Tembra3PerformanceOptionsPanel.h"
#include "ui/vector/Tembra3MidiXYPanel.h"

using tembra::test::editor::EditorFixture;
namespace lookandfeel = tembra::test::lookandfeel;

namespace
{
// A copy of what the tests read from one menu entry, so it stays usable after the menu is rebuilt.
// An absent id and a disabled entry both read enabled == false; only found tells them apart.
struct Item
{
    juce::String text;
    bool enabled = false, ticked = false;
    bool found = false;
};

// The iterator's true argument makes it descend into submenus, so ids are found at any depth.
// Entries that open a submenu are skipped, the first match wins, and an unknown id gives a default
// Item.
Item itemWithId(const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (const auto& item = it.getItem(); item.itemID == id && item.subMenu == nullptr)
            return { item.text, item.isEnabled, item.isTicked, true };
    return {};
}

// Matches the exact text of the entry that opens the submenu, at any depth. The pointer belongs to
// that entry, so it is good only while the menu passed in lives and is not reassigned.
const juce::PopupMenu* subMenuNamed(const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (const auto& item = it.getItem(); item.subMenu != nullptr && item.text == name)
            return item.subMenu.get();
    return nullptr;
}

// Text size and language are shared beyond one editor, hence the two guards. Members are destroyed
// in reverse order, so both guards go before scratch, and all three before the EditorFixture base.
class OptionsMenu : public EditorFixture
{
protected:
    tembra::test::ScratchUserDataFolder scratch;
    lookandfeel::TextSizeRestore textSize;
    lookandfeel::LanguageRestore language;
};
} // namespace

TEST_F(OptionsMenu, TextSizeItemsFollowTheSharedIndexAndUpdateCheckIsShownDisabled)
{
    auto& e = open();
    tembra::ui::typography::setIndex(3, false);
    // A built menu is a snapshot. It has to be built after setIndex(), and built again below for
    // the second index.
    auto menu = e.buildToolsMenu();
    EXPECT_EQ(itemWithId(menu, 570).text, "A+  Increase text size");
    EXPECT_FALSE(itemWithId(menu, 570).enabled) << "130% is the largest size";
    EXPECT_TRUE(itemWithId(menu, 571).enabled);
    // Size entries are 580 + index, so index 3 ticks 583.
    EXPECT_TRUE(itemWithId(menu, 583).ticked);

    tembra::ui::typography::setIndex(0, false);
    menu = e.buildToolsMenu();
    EXPECT_TRUE(itemWithId(menu, 570).enabled);
    EXPECT_EQ(itemWithId(menu, 571).text, "A-  Decrease text size");
    EXPECT_FALSE(itemWithId(menu, 571).enabled);
    EXPECT_EQ(itemWithId(menu, 572).text, "Reset text size (100%)");
    EXPECT_FALSE(itemWithId(menu, 572).enabled);
    EXPECT_EQ(itemWithId(menu, 580).text, "100%");

    // Asserting found first matters here, because the disabled check below would also hold for a
    // missing entry.
    const auto check = itemWithId(menu, 84);
    ASSERT_TRUE(check.found);
    EXPECT_EQ(check.text, "Check for updates at startup");
    EXPECT_FALSE(check.enabled) << "seen, never chosen";
    EXPECT_EQ(itemWithId(menu, 83).text, "Help / diagnostics");

    // No standalone window in a host: no Window submenu.
    EXPECT_EQ(subMenuNamed(menu, "Window"), nullptr);
    EXPECT_FALSE(itemWithId(menu, 1103).found);
    EXPECT_NE(subMenuNamed(menu, "Skin"), nullptr);
    // Skin entries are 90 + skin index, the same numbering that makes 93 choose skin 3 further
    // down.
    EXPECT_TRUE(itemWithId(menu, 90 + e.getAppliedSkinIndex()).ticked);
}

TEST_F(OptionsMenu, TicksAndUndoFollowTheProcessor)
{
    auto& e = open();
    auto& options = processor->getProjectOptions();
    // Override 1 is entry 42, as the override entries start at 41 for 0 and entry 40 means no
    // override.
    options.setEngineQualityOverride(1);
    options.setUiVisualQuality(3);
    // Bits 0 and 2 are set and bit 1 is clear, so of entries 30 to 32 only the middle one has no
    // tick.
    options.setUiVectorAtmosphere(0b101);
    uiState().setProperty("uiVisualFps", 144, nullptr);
    auto menu = e.buildToolsMenu();
    EXPECT_TRUE(itemWithId(menu, 42).ticked);
    EXPECT_FALSE(itemWithId(menu, 40).ticked);
    EXPECT_TRUE(itemWithId(menu, 23).ticked);
    EXPECT_TRUE(itemWithId(menu, 705).ticked);
    EXPECT_EQ(itemWithId(menu, 705).text, "144 FPS");
    EXPECT_TRUE(itemWithId(menu, 30).ticked);
    EXPECT_FALSE(itemWithId(menu, 31).ticked);
    EXPECT_TRUE(itemWithId(menu, 32).ticked);
    // The options written straight to the processor above have left no undo step either.
    EXPECT_FALSE(itemWithId(menu, 1).enabled) << "nothing to undo";
    EXPECT_FALSE(itemWithId(menu, 2).enabled);
}

TEST_F(OptionsMenu, EngineQualityAndVisualFeedbackConfirmForThreeSeconds)
{
    auto& e = open();
    // Starts from a real override, so that the negative value after entry 40 can only come from
    // the choice.
    processor->getProjectOptions().setEngineQualityOverride(2);
    e.toolsMenuChosen(40);
    EXPECT_LT(processor->getProjectOptions().getEngineQualityOverride(), 0);
    EXPECT_EQ(e.getHeaderStatusMessage(), "QUALITY: FOLLOW PRESET");
    EXPECT_FALSE(e.isHeaderStatusError());
    // The deadline is compared exactly with the fixture's clock, which this test does not advance
    // between the choice and the check.
    EXPECT_DOUBLE_EQ(e.getHeaderStatusDeadline(), clock.nowMs + 3000.0);

    e.toolsMenuChosen(41);
    EXPECT_EQ(processor->getProjectOptions().getEngineQualityOverride(), 0);
    EXPECT_TRUE(e.getHeaderStatusMessage().startsWith("QUALITY OVERRIDE: "));

    e.toolsMenuChosen(21);
    EXPECT_EQ(processor->getProjectOptions().getUiVisualQuality(), 1);
    // The choice has to reach both the stored option and the editor's own value.
    EXPECT_EQ(e.getVisualQuality(), 1);
    EXPECT_EQ(e.getHeaderStatusMessage(), "VISUAL FEEDBACK: ECO");

    e.toolsMenuChosen(703);
    EXPECT_EQ(static_cast<int>(uiState().getProperty("uiVisualFps")), 60);
    e.toolsMenuChosen(31);
    // Entry 31 toggles, it does not set: 0b111 becomes 0b101, and masking with 2 leaves 0.
    EXPECT_EQ(processor->getProjectOptions().getUiVectorAtmosphere() & 2, 0) << "bit 1 inverted from the default 7";
    // Read before the choice, so the check holds whichever way the tooltips start.
    const bool tips = processor->getProjectOptions().getUiTooltipsEnabled();
    e.toolsMenuChosen(34);
    EXPECT_NE(processor->getProjectOptions().getUiTooltipsEnabled(), tips);
}

TEST_F(OptionsMenu, TextSizeConfirmsAndAFailedSaveShowsAsAnError)
{
    auto& e = open();
    tembra::ui::typography::setIndex(0, false);
    e.toolsMenuChosen(581);
    EXPECT_EQ(tembra::ui::typography::state().index, 1);
    EXPECT_EQ(e.getHeaderStatusMessage(), "Text size: 110%");
    EXPECT_FALSE(e.isHeaderStatusError());
    EXPECT_EQ(tembra::ui::typography::savedIndex(), 1);

    // A folder where the preference file should be: the write fails, the size stays.
    const auto file = tembra::ui::typography::preferenceFile();
    // The save just checked left a file at this path, and a directory cannot be created while a
    // file has its name.
    file.deleteFile();
    ASSERT_TRUE(file.createDirectory());
    // One step up from index 1 gives index 2, or 120%. The size applies although the save fails,
    // and the message carries both facts.
    e.toolsMenuChosen(570);
    EXPECT_EQ(tembra::ui::typography::state().index, 2);
    EXPECT_EQ(e.getHeaderStatusMessage(), "Text size: 120% / Could not save the preference.");
    EXPECT_TRUE(e.isHeaderStatusError());
    const auto errorColour = e.getTembraLookAndFeel().getPalette().roleAccent3;
    auto* status = dynamic_cast<juce::Label*>(find("preset.status"));
    ASSERT_NE(status, nullptr);
    // The label on screen must agree with the editor's stored message, in text and in colour.
    EXPECT_EQ(status->getText(), e.getHeaderStatusMessage());
    EXPECT_EQ(status->findColour(juce::Label::textColourId), errorColour);
}

TEST_F(OptionsMenu, AnUnsavedLanguageSaysSo)
{
    auto& e = open();
    const auto file = tembra::ui::i18n::preferenceFile();
    file.deleteFile();
    ASSERT_TRUE(file.createDirectory());
    e.toolsMenuChosen(600 + 2); // de
    EXPECT_EQ(tembra::ui::i18n::selection(), "de");
    // Said in the language just chosen.
    EXPECT_EQ(e.getHeaderStatusMessage(),
              tembra::ui::i18n::tr("Language changed for this session. Could not save the preference."));
    // Without this the check above could pass on untranslated text, with the same English sentence
    // on both sides.
    EXPECT_NE(e.getHeaderStatusMessage(), "Language changed for this session. Could not save the preference.");
    EXPECT_TRUE(e.isHeaderStatusError());

    e.toolsMenuChosen(600 + 99);
    EXPECT_EQ(tembra::ui::i18n::selection(), "de") << "beyond the catalogue: nothing";
}

TEST_F(OptionsMenu, ASkinIsStoredBeforeItIsApplied)
{
    auto& e = open();
    e.toolsMenuChosen(93);
    EXPECT_EQ(processor->getProjectOptions().getUiSkinIndex(), 3);
    EXPECT_EQ(e.getAppliedSkinIndex(), 3);
    // The timer's skin check reads the processor: the choice stays.
    e.syncSkinFromProcessor();
    EXPECT_EQ(e.getAppliedSkinIndex(), 3);
    EXPECT_EQ(e.getTembraLookAndFeel().getSkin(), Tembra3SkinRegistry::fromIndex(3));
}

TEST_F(OptionsMenu, PanelsAndDiagnosticsOpenFromTheMenu)
{
    auto& e = open();
    e.toolsMenuChosen(80);
    ASSERT_NE(e.getPerformanceOptionsPanel(), nullptr);
    EXPECT_TRUE(e.getPerformanceOptionsPanel()->isVisible());
    e.toolsMenuChosen(750);
    ASSERT_NE(e.getMidiXYPanel(), nullptr);
    EXPECT_TRUE(e.getMidiXYPanel()->isVisible());
    // Opened so that all three views are showing when diagnostics is chosen; otherwise the browser
    // check below would prove nothing.
    e.openPresetBrowser(true);

    e.toolsMenuChosen(83);
    EXPECT_TRUE(e.getDiagnosticsPanel()->isVisible());
    EXPECT_FALSE(e.getPerformanceOptionsPanel()->isVisible());
    EXPECT_FALSE(e.getMidiXYPanel()->isVisible());
    EXPECT_FALSE(e.getPresetBrowser().isVisible());

    e.toolsMenuChosen(5);
    EXPECT_EQ(e.getPageTabs().getCurrentTabIndex(), static_cast<int>(Tembra3AudioProcessorEditor::Tab::modulation));
}

TEST_F(OptionsMenu, AResultAfterTheEditorClosedDoesNothing)
{
    // The handler is taken while the editor is open, as a menu still on screen would hold it. No
    // reference to the editor is kept, since it would dangle after close().
    const auto deliver = open().toolsMenuResultHandler();
    close();
    const int skin = processor->getProjectOptions().getUiSkinIndex();
    deliver(95);
    // Nothing is compared for this entry; it passes if the call returns without touching the
    // closed editor.
    deliver(81);
    EXPECT_EQ(processor->getProjectOptions().getUiSkinIndex(), skin);
}
