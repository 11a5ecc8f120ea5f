// The OPTIONS menu's text-size and language items: ticks, what each item
// sets, the saved preferences and the status texts.
#include "tests/support/ScratchUserDataFolder.h"
#include "ui/TextAndLanguageMenu.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"

#include <gtest/gtest.h>

namespace menus = tembra::ui::menus;
namespace i18n = tembra::ui::i18n;
namespace typography = tembra::ui::typography;

namespace
{
// The test applies menu items by ID, then rebuilds the menus and reads them back as plain id,
// enabled and ticked values. Text size and language are shared by the whole process, so it notes
// both at the start, works in a scratch user data folder, and puts both back at the end. The steps
// depend on each other: each size or language builds on the state the previous item left.
struct ItemState
{
    int id = 0;
    bool enabled = false;
    bool ticked = false;
};

std::vector<ItemState> items(const juce::PopupMenu& menu)
{
    std::vector<ItemState> result;
    // Entries with ID 0, such as separators, are skipped, so the indices and counts below refer to
    // selectable items.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().itemID != 0)
            result.push_back({ it.getItem().itemID, it.getItem().isEnabled, it.getItem().isTicked });
    return result;
}
} // namespace

TEST(TextAndLanguageMenu, ItemsSetTheSizeAndLanguageAndSaveThem)
{
    tembra::test::ScratchUserDataFolder scratch;
    const auto previousLanguage = i18n::selection();
    const int previousSize = typography::state().index;
    juce::Component editor;
    juce::TextEditor field;
    field.setFont(juce::Font(10.0f));
    editor.addAndMakeVisible(field);

    // Setting 100% first gives the two following steps a known start, whatever size was active
    // before.
    EXPECT_EQ(menus::applyTextAndLanguageItem(580, editor)->text, "Text size: 100%");
    EXPECT_EQ(menus::applyTextAndLanguageItem(570, editor)->text, "Text size: 110%");
    EXPECT_EQ(menus::applyTextAndLanguageItem(570, editor)->text, "Text size: 120%");
    EXPECT_FLOAT_EQ(field.getFont().getHeight(), 12.0f) << "the editor's text editors follow at once";
    EXPECT_EQ(typography::savedIndex(), 2);
    auto sizes = items(menus::textSizeMenu());
    // Three step and reset items, 570 to 572, come before the four sizes from 580, so index 5 is
    // item 582, the 120% entry with saved index 2.
    ASSERT_EQ(sizes.size(), 7u);
    EXPECT_TRUE(sizes[5].ticked && sizes[5].id == 582);
    EXPECT_EQ(menus::applyTextAndLanguageItem(583, editor)->text, "Text size: 130%");
    EXPECT_FALSE(items(menus::textSizeMenu())[0].enabled) << "no larger size";
    EXPECT_EQ(menus::applyTextAndLanguageItem(571, editor)->text, "Text size: 120%");
    EXPECT_EQ(menus::applyTextAndLanguageItem(572, editor)->text, "Text size: 100%");

    // Said in the language just chosen.
    const auto said = menus::applyTextAndLanguageItem(600 + 13, editor)->text;
    // The expected text is looked up after the switch, so a status built before the language
    // changed would fail.
    EXPECT_EQ(said, i18n::tr("Language changed"));
    EXPECT_EQ(i18n::tr("Language changed"), juce::String::fromUTF8("تم تغيير اللغة"));
    EXPECT_EQ(i18n::language(), "ar");
    EXPECT_EQ(i18n::selectionFromFile(i18n::preferenceFile()), "ar");
    auto languages = items(menus::languageMenu());
    // The system entry comes first, followed by 25 languages, so language 13 sits at index 14.
    ASSERT_EQ(languages.size(), 26u);
    EXPECT_TRUE(languages[14].ticked);
    EXPECT_FALSE(languages[0].ticked);
    const auto system = menus::applyTextAndLanguageItem(590, editor);
    EXPECT_EQ(system->text, "Language changed");
    EXPECT_FALSE(system->failed);
    EXPECT_EQ(i18n::selection(), "system");
    EXPECT_TRUE(items(menus::languageMenu())[0].ticked);

    // Languages end at 600 + 24 and sizes at 583. The next ID after each belongs to no item and
    // gives an empty result.
    EXPECT_FALSE(menus::applyTextAndLanguageItem(600 + 25, editor).has_value());
    EXPECT_FALSE(menus::applyTextAndLanguageItem(584, editor).has_value());

    i18n::setLanguage(previousLanguage, false);
    typography::setIndex(previousSize, false);
}
