/*
 * Builds the text-size and language menus and carries out the item chosen from them. Both menus
 * number their items from the same enum that applyTextAndLanguageItem decodes, so a change to one
 * side needs the other. The current choice lives in the typography and i18n state, which is read
 * afresh for each menu and each action.
 */
#include "ui/TextAndLanguageMenu.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"

namespace tembra::ui::menus
{
juce::PopupMenu textSizeMenu()
{
    // Index 0 is 100 % and 3 is the last size, which is why the first two items are disabled at
    // the ends.
    const int index = typography::state().index;
    juce::PopupMenu menu;
    // Item texts stay English here: the look-and-feel translates them as it paints.
    menu.addItem(largerText, "A+  Increase text size", index < 3);
    menu.addItem(smallerText, "A-  Decrease text size", index > 0);
    menu.addItem(resetTextSize, "Reset text size (100%)", index != 0);
    menu.addSeparator();
    for (int i = 0; i < 4; ++i)
        menu.addItem(firstTextSize + i, juce::String(typography::percentages[static_cast<std::size_t>(i)]) + "%", true,
                     i == index);
    return menu;
}

juce::PopupMenu languageMenu()
{
    juce::PopupMenu menu;
    menu.addItem(systemLanguage, i18n::systemLanguageItemText(), true, i18n::selection() == "system");
    menu.addSeparator();
    const auto& locales = i18n::locales();
    for (int n = 0; n < static_cast<int>(locales.size()); ++n)
    {
        const auto& locale = locales[static_cast<std::size_t>(n)];
        menu.addItem(firstLanguage + n, locale.name, true, i18n::selection() == locale.code);
    }
    return menu;
}

// Turns a size item into an index first and returns early; other IDs are tried as languages.
std::optional<ItemStatus> applyTextAndLanguageItem(int itemId, juce::Component& editor)
{
    const int index = typography::state().index;
    std::optional<int> size;
    if (itemId == largerText)
        size = index + 1;
    else if (itemId == smallerText)
        size = index - 1;
    else if (itemId == resetTextSize)
        size = 0;
    else if (itemId >= firstTextSize && itemId < firstTextSize + 4)
        size = itemId - firstTextSize;
    if (size)
    {
        const bool saved = typography::setIndex(*size, true);
        typography::refreshTextEditors(editor);
        editor.repaint();
        return ItemStatus { typography::textSizeStatus(saved), !saved };
    }

    juce::String code;
    if (itemId == systemLanguage)
        code = "system";
    else if (const int n = itemId - firstLanguage; n >= 0 && n < static_cast<int>(i18n::locales().size()))
        code = i18n::locales()[static_cast<std::size_t>(n)].code;
    else
        return std::nullopt;
    // The refresh below runs even when saving failed; only the status reports the failure.
    const bool saved = i18n::setLanguage(code, true);
    i18n::refreshAccessibility(editor);
    editor.repaint();
    return ItemStatus { i18n::languageChangedStatus(saved), !saved };
}
} // namespace tembra::ui::menus
