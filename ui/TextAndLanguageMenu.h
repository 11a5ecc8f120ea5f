// The text-size and language items of the editor's OPTIONS menu and what
// choosing one does: 570 larger text, 571 smaller text, 572 back to 100 %,
// 580..583 a size by index, 590 the system language, 600 + n the catalogue's
// language n. The choice is saved as a preference and the editor's text
// editors and accessible titles follow at once; other open editors see the
// changed revision.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace tembra::ui::menus
{
enum TextAndLanguageItem
{
    largerText = 570,
    smallerText = 571,
    resetTextSize = 572,
    firstTextSize = 580, // 580..583
    systemLanguage = 590,
    firstLanguage = 600  // 600 + locale index
};

juce::PopupMenu textSizeMenu();
juce::PopupMenu languageMenu();

// The status line's confirmation after an item of the two menus; failed when
// the preference could not be saved.
struct ItemStatus
{
    juce::String text;
    bool failed = false;
};
// Handles an item of the two menus; nothing when the item is none of theirs.
std::optional<ItemStatus> applyTextAndLanguageItem(int itemId, juce::Component& editor);
} // namespace tembra::ui::menus
