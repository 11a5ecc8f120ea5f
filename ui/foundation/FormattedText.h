// Texts built from a translated pattern and run-time values, kept so that a
// language change can build them again: a label or button shows
// format(pattern, arguments), a combo-box item likewise, and
// refreshAccessibility formats every kept text anew in the language then in
// use. A text the owner has since replaced with another is left alone.
//
// Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tembra::ui::i18n
{
void setFormattedText(juce::Label& label, const juce::String& pattern, const juce::StringArray& arguments);
void setFormattedText(juce::Button& button, const juce::String& pattern, const juce::StringArray& arguments);

// Adds an item showing format(pattern, arguments).
void addFormattedItem(juce::ComboBox& box, const juce::String& pattern, const juce::StringArray& arguments, int itemId);

namespace detail
{
// Formats the kept texts of this one component again (refreshAccessibility
// calls it for every component of the tree).
void reformat(juce::Component& component);
} // namespace detail
} // namespace tembra::ui::i18n
