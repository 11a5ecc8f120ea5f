/*
 * Reads a JSON catalogue into a language list and one hash table per language, then translates
 * interface texts with it. Only parse() fills these members; the lookups are const. translate()
 * finds the language's table once and hands it to translateWith(), which tries its rules in a
 * fixed order: texts that stay as they are, an entry for the whole text, pieces between separators
 * (by calling itself), and last a number beside a known word. A text that no rule settles comes
 * back unchanged and is noted if a collector is installed.
 */
#include "ui/foundation/TranslationCatalogue.h"

#include "ui/foundation/I18nTestHooks.h"

#include <array>

namespace tembra::ui::i18n
{
namespace
{
// Units, letters, brand and format names that read the same in every
// language (compared in upper case).
const std::array<const char*, 55> keepAsIs {
    "A",     "B",           "C",           "D",           "L",            "R",         "X",      "Y",
    "Q",     "XY",          "A/B",         "A / B",       "L/R",          "L = R",     "LP",     "HP",
    "BP",    "Hz",          "kHz",         "dB",          "dBFS",         "LUFS",      "RMS",    "ms",
    "s",     "st",          "ct",          "deg",         "BPM",          "%",         "INIT",   "MASTER",
    "ECO",   "NORMAL",      "HIGH",        "Tembra3",     "Tembra",       "Quillmere", "RUD Irurud",
    "Ruvoro Vovo", "Vuzov Ozoz", "Vidudu Vozor", "Dezuv EDU", "Dorazi",  "Ferrix",    "Glowmelt",
    "Vortrix", "VST3",      "VST",         "MIDI",        "MPE",          "FM",        "ENV",    "LFO",
    "MSEG",
};

// "12 frames": a number followed by one of these words.
const std::array<const char*, 8> countWords { "frames", "channels", "samples", "route", "routes", "step", "steps",
                                              "assigned targets" };

// "VOICES 8/16": one of these labels followed by a number.
const std::array<const char*, 6> labelWords { "VOICES", "LATE", "ACTIVE", "VALID", "POSITION", "STEP" };

// Ignores case, so "midi" counts as "MIDI". In translateWith() this test precedes the table, so an
// entry for one of these names is not used there.
bool isKeptAsIs(const juce::String& text)
{
    for (auto* entry : keepAsIs)
        if (text.equalsIgnoreCase(entry))
            return true;
    return false;
}

// A text shown as it is because no entry matched it.
const juce::String& unchanged(const juce::String& text)
{
    // Recording happens only while a collector is installed; otherwise the pointer is null and the
    // text just passes through.
    if (detail::missingPieces != nullptr)
        detail::missingPieces->add(text);
    return text;
}

// Compares exactly, unlike isKeptAsIs(): "frames" matches and "FRAMES" does not.
template <std::size_t N>
bool isOneOf(const juce::String& text, const std::array<const char*, N>& list)
{
    for (auto* entry : list)
        if (text == entry)
            return true;
    return false;
}
} // namespace

// Used both when the tables are filled and when they are searched, so a change here affects the
// two sides alike. For example, "Text\nsize " becomes "Text size", while a CR LF pair becomes two
// spaces.
std::string Catalogue::key(const juce::String& text)
{
    auto trimmed = text.trim();
    juce::String result;
    result.preallocateBytes(trimmed.getNumBytesAsUTF8());
    for (auto p = trimmed.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        result += (c == '\t' || c == '\r' || c == '\n') ? juce::juce_wchar(' ') : c;
    }
    return result.toStdString();
}

Catalogue Catalogue::parse(const char* utf8, std::size_t size)
{
    Catalogue catalogue;
    if (utf8 == nullptr || size == 0)
        return catalogue;
    juce::var root;
    if (juce::JSON::parse(juce::String::fromUTF8(utf8, static_cast<int>(size)), root).failed())
        return catalogue;

    // A missing or mistyped "locales" only leaves the list empty; the translations below are still
    // read.
    if (auto* locales = root["locales"].getArray())
        for (const auto& entry : *locales)
            catalogue.localeList.push_back({ entry["code"].toString(), entry["name"].toString(), static_cast<bool>(entry["rtl"]) });

    if (auto* translations = root["translations"].getDynamicObject())
        for (const auto& language : translations->getProperties())
        {
            // The table is created before its value is checked, so a language whose value is not
            // an object still has a table, with 0 entries.
            auto& table = catalogue.tables[language.name.toString().toStdString()];
            if (auto* texts = language.value.getDynamicObject())
                for (const auto& text : texts->getProperties())
                    table.emplace(key(text.name.toString()), text.value.toString()); // never overwrites
        }
    return catalogue;
}

juce::String Catalogue::canonical(const juce::String& code) const
{
    // Makes "de_DE" and "de-DE" take the same path.
    const auto c = code.replaceCharacter('_', '-');
    if (c.equalsIgnoreCase("system"))
        return "system";
    // Chinese is settled before the region is cut off, because script or region decides the
    // result: "zh-HK" gives "zh-Hant", plain "zh" gives "zh-Hans". The language list is not
    // consulted here.
    if (c.startsWithIgnoreCase("zh"))
        return (c.containsIgnoreCase("Hant") || c.endsWithIgnoreCase("TW") || c.endsWithIgnoreCase("HK")
                || c.endsWithIgnoreCase("MO"))
                   ? "zh-Hant"
                   : "zh-Hans";
    // "PT-br" is reduced to "pt", which counts only if the list has exactly that code.
    const auto base = c.upToFirstOccurrenceOf("-", false, false).toLowerCase();
    for (const auto& locale : localeList)
        if (locale.code == base)
            return base;
    return {};
}

bool Catalogue::hasTable(const juce::String& language) const
{
    return tables.count(language.toStdString()) != 0;
}

std::size_t Catalogue::entryCount(const juce::String& language) const
{
    const auto found = tables.find(language.toStdString());
    return found != tables.end() ? found->second.size() : 0;
}

// The upper-case retry lets "Phase" find an entry stored as "PHASE". An empty result stands for
// "not found", so an entry with an empty translation is treated as absent by the callers in
// translateWith().
juce::String Catalogue::lookupIn(const Table& table, const juce::String& text) const
{
    auto found = table.find(key(text));
    if (found == table.end())
        found = table.find(key(text.toUpperCase()));
    return found != table.end() ? found->second : juce::String();
}

// Looks in the table only; none of the rules of translateWith() apply.
juce::String Catalogue::lookup(const juce::String& language, const juce::String& text) const
{
    const auto found = tables.find(language.toStdString());
    return found != tables.end() ? lookupIn(found->second, text) : juce::String();
}

juce::String Catalogue::translate(const juce::String& language, const juce::String& text) const
{
    // A language without a table is passed on as null, which translateWith() accepts.
    const auto found = tables.find(language.toStdString());
    return translateWith(found != tables.end() ? &found->second : nullptr, language, text);
}

juce::String Catalogue::translateWith(const Table* table, const juce::String& language, const juce::String& text) const
{
    // Leaves before any rule, so English texts are not recorded as missing.
    if (language == "en" || text.isEmpty())
        return text;
    for (const auto& locale : localeList)
        if (text == locale.name)
            return text; // language names always show in their own language
    if (isKeptAsIs(text.trim()))
        return text;

    // A number with a unit.
    const int lastSpace = text.lastIndexOfChar(' ');
    // In "12.5 kHz" the part after the last space is a kept unit and the part before it is a
    // number, so the text stays. Requiring lastSpace >= 1 means there is something in front of the
    // space.
    if (lastSpace >= 1 && isKeptAsIs(text.substring(lastSpace + 1)))
    {
        const auto number = text.substring(0, lastSpace);
        if (number.containsOnly("0123456789.,+-()%") || number == "-inf" || number == "inf")
            return text;
    }

    // Without a table the text returns directly and is not recorded as missing.
    if (table == nullptr)
        return text;

    // Keeps names such as "OSC A 1"; "OSC LEVEL" contains other letters and goes on to the table.
    if (text.startsWith("OSC ") && text.substring(4).containsOnly("ABCD0123456789 "))
        return text;

    // Length 10 means one character after the space: in "OPERATOR 3" only the word is translated
    // and the "3" is put back. Without an entry for the word, the later rules still get their
    // turn.
    if (text.startsWith("OPERATOR ") && text.length() == 10)
    {
        const auto word = lookupIn(*table, "OPERATOR");
        if (word.isNotEmpty())
            return word + " " + text.substring(9);
    }

    // Comes before the splitting, so a text that contains a separator can have an entry of its
    // own.
    if (const auto whole = lookupIn(*table, text); whole.isNotEmpty())
        return whole;

    // For "LFO 2 Phase" the first six characters, "LFO 2 ", are kept and the translated word
    // follows. The length test comes first because characters 4 and 5 are read after it.
    if (text.startsWith("LFO ") && text.length() >= 7 && text[4] >= '1' && text[4] <= '4' && text[5] == ' '
        && text.substring(6).equalsIgnoreCase("Phase"))
    {
        const auto word = lookupIn(*table, "PHASE");
        if (word.isNotEmpty())
            return text.substring(0, 6) + word;
    }

    // The first separator in this order that occurs is used, and the others are handled when the
    // pieces are translated in turn. The wide slash must precede the narrow one, because "A  /  B"
    // also contains " / " and would otherwise leave stray spaces on the pieces.
    for (const char* separator : { "\n", "  /  ", " / ", " | ", ": " })
    {
        if (!text.contains(separator))
            continue;
        const bool labelled = juce::String(separator) == ": ";
        juce::String result;
        auto remainder = text;
        while (remainder.contains(separator))
        {
            const auto part = remainder.upToFirstOccurrenceOf(separator, false, false);
            juce::StringArray partMissing; // a label found with its colon has no missing piece
            // With a collector installed, misses within this piece go to partMissing first, so
            // they can still be dropped if the label is found with its colon below.
            auto translated = [&] {
                if (detail::missingPieces == nullptr)
                    return translateWith(table, language, part);
                const detail::ScopedMissingPieces collect(partMissing);
                return translateWith(table, language, part);
            }();
            // An unchanged label may be stored with its colon: for "Mode: Fast", "Mode" is tried
            // first and then "Mode:".
            if (labelled && translated == part)
            {
                const auto withColon = lookupIn(*table, part + ":");
                if (withColon.isNotEmpty())
                {
                    // The separator brings the colon: a translation's own one
                    // goes, after any trailing space, ASCII or full-width.
                    const auto label = withColon.trimEnd();
                    // A translation "Modus:" is cut to "Modus", and the separator added below
                    // makes it "Modus: " with a single colon.
                    translated = label.endsWithChar(':') || label.endsWithChar(static_cast<juce::juce_wchar>(0xff1a))
                                     ? label.dropLastCharacters(1)
                                     : withColon;
                    partMissing.clear();
                }
            }
            if (detail::missingPieces != nullptr)
                detail::missingPieces->addArray(partMissing);
            result += translated + separator;
            remainder = remainder.fromFirstOccurrenceOf(separator, false, false);
        }
        // In "A: B: C" the labels A and B have been translated and C is added as it is; with the
        // other separators the last piece is translated too.
        return result + (labelled ? remainder : translateWith(table, language, remainder)); // a value is not translated
    }

    // A single word, or a text with a leading space, has no head to examine.
    const int firstSpace = text.indexOfChar(' ');
    if (firstSpace <= 0)
        return unchanged(text);
    const auto head = text.substring(0, firstSpace);
    const auto rest = text.substring(firstSpace + 1);
    // Everything after the first space is compared, which is how the two-word "assigned targets"
    // can match. "12 frames" keeps its number and takes the table's word.
    if (head.containsOnly("0123456789.+-()%") && isOneOf(rest, countWords))
    {
        const auto word = lookupIn(*table, rest);
        if (word.isNotEmpty())
            return head + " " + word;
    }
    // The reverse order, as in "VOICES 8/16"; the slash is allowed only in this form.
    if (isOneOf(head, labelWords) && rest.containsOnly("0123456789.+-()%/"))
    {
        const auto word = lookupIn(*table, head);
        if (word.isNotEmpty())
            return word + " " + rest;
    }
    return unchanged(text);
}
} // namespace tembra::ui::i18n
