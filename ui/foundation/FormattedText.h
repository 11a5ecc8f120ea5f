// Texts built from a translated pattern and run-time values, kept so that a
// language change can build them again: a label or button shows
// format(pattern, arguments), a combo-box item likewise, and
// refreshAccessibility formats every kept text anew in the language then in
// use. A text the owner has since replaced with another is left alone.
//
// Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tembra::ui::i18n
{
// One argument of a kept text: pieces shown as given (numbers, names) or
// English words translated each time the text is built, in order.
class Argument
{
public:
    Argument(const juce::String& literal);
    Argument(const char* literal);
    static Argument translated(const juce::String& english);

    Argument& operator+=(const Argument& other);
    friend Argument operator+(Argument left, const Argument& right) { return left += right; }

    // The argument in the language now in use.
    juce::String text() const;
    juce::var toVar() const;
    static Argument fromVar(const juce::var& kept);

private:
    Argument() = default;
    struct Piece
    {
        juce::String text;
        bool translate = false;
    };
    std::vector<Piece> pieces;
};

void setFormattedText(juce::Label& label, const juce::String& pattern, const juce::StringArray& arguments);
void setFormattedText(juce::Button& button, const juce::String& pattern, const juce::StringArray& arguments);

// As above; translated arguments follow a language change too.
void setFormattedParts(juce::Label& label, const juce::String& pattern, const std::vector<Argument>& arguments);

// Adds an item showing format(pattern, arguments).
void addFormattedItem(juce::ComboBox& box, const juce::String& pattern, const juce::StringArray& arguments, int itemId);

namespace detail
{
// Formats the kept texts of this one component again (refreshAccessibility
// calls it for every component of the tree).
void reformat(juce::Component& component);
} // namespace detail
} // namespace tembra::ui::i18n
