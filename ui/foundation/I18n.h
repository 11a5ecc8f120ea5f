// The translation layer: the interface language (a locale code of the
// embedded catalogue, or "system"), its preference file "language.json", and
// the translation of the English texts every page draws. The English text is
// the key; a text without an entry shows in English.
//
// Message thread; the catalogue and the state are built once, on first use,
// and shared by every editor in the process.
#pragma once

#include "ui/foundation/FontOptions.h"
#include "ui/foundation/TranslationCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>

namespace tembra::ui::i18n
{
// Starts parsing the catalogue on a thread of its own and sets up the language
// state; the editor calls it first. The first reader of a translation table
// waits for the parse (an English editor never does).
void initialize();

const std::vector<Locale>& locales();
const Catalogue& catalogue();

juce::String selection(); // "system" or a locale code
juce::String language();  // the locale code in use
int revision();           // rises on every successful setLanguage

juce::File preferenceFile(); // <user data>/Preferences/language.json

// Selects a code ("system" or any form canonical() accepts). False and no
// change for an unsupported code; with persist, false also when the
// preference could not be written (the change stays for this session).
bool setLanguage(const juce::String& code, bool persist);

juce::String tr(const juce::String& english);

// tr(pattern) with "%1", "%2", ... replaced by the arguments (not translated).
juce::String format(const juce::String& pattern, std::initializer_list<juce::String> arguments);
juce::String format(const juce::String& pattern, const juce::StringArray& arguments);

// Shows tr(english) in `colour` while the editor is empty, and remembers both
// for refreshAccessibility.
void setPlaceholder(juce::TextEditor& editor, const juce::String& english, juce::Colour colour);

// The font of the current language at this height.
FontOptions fontOptions(float height, bool bold);

// Left-justified Arabic text is drawn right-justified while the language is "ar".
juce::Justification textAlignment(const juce::String& text, juce::Justification justification);

// The editor's status texts after a language choice, and the text of its
// "system" menu item.
juce::String languageChangedStatus(bool saved);
juce::String systemLanguageItemText();

// Re-translates placeholders, text-editor fonts and accessible titles of the
// component and everything below it.
void refreshAccessibility(juce::Component& component);

// The same rules over given parts, for tests and the state.
juce::String canonical(const juce::String& code);
juce::String systemLanguage();
juce::String systemLanguageFrom(const std::function<juce::String(const char*)>& environment);
juce::String selectionFromFile(const juce::File& file);
juce::String selectionFromJson(const juce::var& value);
FontOptions fontOptionsFor(const juce::String& language, float height, bool bold);
juce::Justification textAlignmentFor(const juce::String& language, const juce::String& text,
                                     juce::Justification justification);
} // namespace tembra::ui::i18n
