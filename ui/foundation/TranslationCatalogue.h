// The translation catalogue: the interface languages in menu order and, per
// language, a table from English text to its translation. The English text
// itself is the key (trimmed, with each single space, tab, CR or LF inside
// turned into one space; runs are not merged). `translate` holds the rules
// that keep units, numbers, oscillator names and values untranslated and
// translate labels piece by piece.
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace tembra::ui::i18n
{
struct Locale
{
    juce::String code;
    juce::String name; // the language's own name
    bool rtl = false;
};

class Catalogue
{
public:
    // A catalogue from UTF-8 JSON text ("locales" and "translations"); an
    // empty catalogue when the text is no such object. Two English texts with
    // one key: the first in file order wins.
    static Catalogue parse(const char* utf8, std::size_t size);

    const std::vector<Locale>& locales() const noexcept { return localeList; }

    // The supported code for a locale code ("de_DE" -> "de", "zh_TW" ->
    // "zh-Hant", "System" -> "system"), or empty.
    juce::String canonical(const juce::String& code) const;

    // The translation of `text` in `language` ("en" and unknown texts give
    // the text itself).
    juce::String translate(const juce::String& language, const juce::String& text) const;

    // The table's entry for key(text), else for key(upper-case text), else empty.
    juce::String lookup(const juce::String& language, const juce::String& text) const;

    bool hasTable(const juce::String& language) const;

    // Number of entries of one language's table (0 when absent).
    std::size_t entryCount(const juce::String& language) const;

    static std::string key(const juce::String& text);

private:
    using Table = std::unordered_map<std::string, juce::String>;
    juce::String lookupIn(const Table& table, const juce::String& text) const;
    juce::String translateWith(const Table* table, const juce::String& language, const juce::String& text) const;

    std::vector<Locale> localeList;
    std::unordered_map<std::string, Table> tables;
};
} // namespace tembra::ui::i18n
