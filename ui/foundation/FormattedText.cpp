/*
 * Fills patterns with arguments and stores both as properties on the component, so that reformat
 * can later build the text afresh from the same parts. Labels and buttons keep one pattern plus
 * the text last shown; combo boxes keep one pattern for each formatted item, under a key made from
 * its ID. The setters write these properties, and reformat reads them back through formatted.
 * Arguments with translated pieces keep their marks in storage, so those pieces go through tr
 * again at each rebuild.
 */
#include "ui/foundation/FormattedText.h"

#include "ui/foundation/I18n.h"

#include <vector>

namespace tembra::ui::i18n
{
namespace
{
// Set and removed as a pair: the shown text is how reformat tells whether the pattern still
// describes the component.
const juce::Identifier patternKey { "tembraTextPattern" };
const juce::Identifier shownKey { "tembraTextShown" };

// The pattern comes first and the arguments follow in order, so P with a and b is kept as [P, a,
// b]; formatted relies on this layout.
juce::var asVar(const juce::String& pattern, const juce::StringArray& arguments)
{
    juce::Array<juce::var> list { juce::var(pattern) };
    for (const auto& argument : arguments)
        list.add(argument);
    return list;
}

// Same layout, but an argument with translated pieces becomes a nested list inside the outer one.
juce::var asVar(const juce::String& pattern, const std::vector<Argument>& arguments)
{
    juce::Array<juce::var> list { juce::var(pattern) };
    for (const auto& argument : arguments)
        list.add(argument.toVar());
    return list;
}

juce::StringArray texts(const std::vector<Argument>& arguments)
{
    juce::StringArray result;
    for (const auto& argument : arguments)
        result.add(argument.text());
    return result;
}

// Translated pieces are looked up here, at rebuild time, not when the pattern was kept. A value
// that is no list, or an empty one, gives empty text.
juce::String formatted(const juce::var& kept)
{
    const auto* list = kept.getArray();
    if (list == nullptr || list->isEmpty())
        return {};
    juce::StringArray arguments;
    for (int n = 1; n < list->size(); ++n)
        arguments.add(Argument::fromVar(list->getReference(n)).text());
    return format(list->getFirst().toString(), arguments);
}

constexpr const char* itemKeyPrefix = "tembraItemPattern.";

// Item 7 is kept under "tembraItemPattern.7"; keepsItemPatterns looks for the same prefix.
juce::String itemKey(int itemId)
{
    return itemKeyPrefix + juce::String(itemId);
}

// True when a combo box keeps the pattern of any of its items: most keep
// none, and their items need not be walked.
bool keepsItemPatterns(const juce::NamedValueSet& properties)
{
    for (const auto& property : properties)
        if (property.name.toString().startsWith(itemKeyPrefix))
            return true;
    return false;
}

// Remembers what the component shows; `text` is already formatted.
void keep(juce::Component& component, const juce::String& pattern, const juce::StringArray& arguments,
          const juce::String& text)
{
    auto& properties = component.getProperties();
    properties.set(patternKey, asVar(pattern, arguments));
    properties.set(shownKey, text);
}

// Must read the same text that show writes, or reformat would take its own output for a change by
// the owner. Other component types give empty text.
juce::String shownText(juce::Component& component)
{
    if (auto* label = dynamic_cast<juce::Label*>(&component))
        return label->getText();
    if (auto* button = dynamic_cast<juce::Button*>(&component))
        return button->getButtonText();
    return {};
}

void show(juce::Component& component, const juce::String& text)
{
    // A rebuilt text is no edit, so the label's listeners are not told.
    if (auto* label = dynamic_cast<juce::Label*>(&component))
        label->setText(text, juce::dontSendNotification);
    else if (auto* button = dynamic_cast<juce::Button*>(&component))
        button->setButtonText(text);
}
} // namespace

Argument::Argument(const juce::String& literal) : pieces { Piece { literal, false } } {}

Argument::Argument(const char* literal) : Argument(juce::String(literal)) {}

Argument Argument::translated(const juce::String& english)
{
    Argument argument;
    argument.pieces.push_back({ english, true });
    return argument;
}

Argument& Argument::operator+=(const Argument& other)
{
    pieces.insert(pieces.end(), other.pieces.begin(), other.pieces.end());
    return *this;
}

juce::String Argument::text() const
{
    juce::String result;
    for (const auto& piece : pieces)
        result << (piece.translate ? tr(piece.text) : piece.text);
    return result;
}

// A plain argument is kept as its text; one with translated pieces as a list
// of its pieces, each marked "~" (translated) or "=" (as given).
juce::var Argument::toVar() const
{
    // Only a single literal piece takes this short form; several literal pieces still become a
    // list.
    if (pieces.size() == 1 && !pieces.front().translate)
        return pieces.front().text;
    juce::Array<juce::var> list;
    for (const auto& piece : pieces)
        list.add((piece.translate ? "~" : "=") + piece.text);
    return list;
}

// The reverse of toVar: the list item "~Gain" becomes the translated piece "Gain". A plain string
// is taken whole, so a literal that itself begins with "~" is not mistaken for a marked piece.
Argument Argument::fromVar(const juce::var& kept)
{
    const auto* list = kept.getArray();
    if (list == nullptr)
        return Argument(kept.toString());
    Argument argument;
    for (const auto& item : *list)
    {
        const auto text = item.toString();
        argument.pieces.push_back({ text.substring(1), text.startsWithChar('~') });
    }
    return argument;
}

// Stores the properties itself instead of calling keep, which takes finished strings and would
// lose the marks on translated pieces.
void setFormattedParts(juce::Label& label, const juce::String& pattern, const std::vector<Argument>& arguments)
{
    const auto text = format(pattern, texts(arguments));
    auto& properties = label.getProperties();
    properties.set(patternKey, asVar(pattern, arguments));
    properties.set(shownKey, text);
    label.setText(text, juce::dontSendNotification);
}

void setFormattedText(juce::Label& label, const juce::String& pattern, const juce::StringArray& arguments)
{
    const auto text = format(pattern, arguments);
    keep(label, pattern, arguments, text);
    label.setText(text, juce::dontSendNotification);
}

void setFormattedText(juce::Button& button, const juce::String& pattern, const juce::StringArray& arguments)
{
    const auto text = format(pattern, arguments);
    keep(button, pattern, arguments, text);
    button.setButtonText(text);
}

void addFormattedItem(juce::ComboBox& box, const juce::String& pattern, const juce::StringArray& arguments, int itemId)
{
    // Tied to the ID, not the position, so the pattern still finds its item if the order changes.
    // A second call with the same ID replaces the kept pattern.
    box.getProperties().set(itemKey(itemId), asVar(pattern, arguments));
    box.addItem(format(pattern, arguments), itemId);
}

namespace detail
{
// Handles this one component and does not visit its children. The pattern stays in place after a
// rebuild, so the call can be repeated.
void reformat(juce::Component& component)
{
    auto& properties = component.getProperties();
    if (properties.contains(patternKey))
    {
        // The owner may have shown another text since: that one stays.
        if (shownText(component) == properties[shownKey].toString())
        {
            const auto text = formatted(properties[patternKey]);
            properties.set(shownKey, text);
            show(component, text);
        }
        else
        {
            // Both go, so later calls leave the owner's text alone until a setter keeps a new
            // pattern.
            properties.remove(patternKey);
            properties.remove(shownKey);
        }
    }

    if (auto* box = dynamic_cast<juce::ComboBox*>(&component); box != nullptr && keepsItemPatterns(properties))
    {
        // Read before the items change: the box reports its selection only
        // while the shown text equals the selected item's.
        const int selected = box->getSelectedId();
        // The item IDs in one walk of the menu (a lookup by index walks it each time).
        std::vector<int> ids;
        // The walk includes submenus and skips entries with ID 0, which are not selectable items.
        // IDs are gathered first so that no item text changes while the iterator is running.
        for (juce::PopupMenu::MenuItemIterator items(*box->getRootMenu(), true); items.next();)
            if (const int id = items.getItem().itemID; id != 0)
                ids.push_back(id);
        bool changed = false;
        for (const int id : ids)
        {
            // Items added without a pattern keep their text.
            if (const auto key = itemKey(id); properties.contains(key))
            {
                box->changeItemText(id, formatted(properties[key]));
                changed = true;
            }
        }
        // The closed box shows its selected item's text in its own label.
        if (changed && selected != 0)
            box->setSelectedId(selected, juce::dontSendNotification);
    }
}
} // namespace detail
} // namespace tembra::ui::i18n
