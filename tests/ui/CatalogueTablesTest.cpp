// The embedded catalogue as the build generated it: every language holds an
// entry for every English text, and no translation drops or adds a
// placeholder, a number or a separator the translation rules split at.
#include "ui/foundation/EmbeddedCatalogue.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
// Parsed on the first call and kept in a function-local static, so the tests of one process share
// one parse and pointers into it stay valid. Malformed JSON parses to a void var: table() and
// otherLocales() then return nothing, and the English size check fails.
const juce::var& document()
{
    static const juce::var parsed = [] {
        const auto bytes = tembra::ui::i18n::embeddedCatalogue();
        return juce::JSON::parse(juce::String::fromUTF8(bytes.data, static_cast<int>(bytes.size)));
    }();
    return parsed;
}

// Returns a copy of one language's entries, English text to translation. An unknown code gives an
// empty set instead of failing, which is how the locale test tells a language without a table from
// one with gaps.
juce::NamedValueSet table(const juce::String& code)
{
    if (auto* object = document()["translations"][juce::Identifier(code)].getDynamicObject())
        return object->getProperties();
    return {};
}

juce::StringArray otherLocales()
{
    juce::StringArray codes;
    if (auto* locales = document()["locales"].getArray())
        for (const auto& locale : *locales)
            if (locale["code"].toString() != "en")
                codes.add(locale["code"].toString());
    return codes;
}

// What a translation must keep of its English text, counted: each "%n"
// placeholder, each number (a run of digits), each line break and each of
// the separators " / ", " | " and ": ".
std::map<juce::String, int> keptMarks(const juce::String& text)
{
    // Only counts are kept, not positions, so a translation may swap %1 and %2. "Cutoff: 440 Hz"
    // gives 440 once and ": " once.
    std::map<juce::String, int> marks;
    // The header has no step: the digit branch moves i past the whole run, so 10 is one mark and
    // not a 1 and a 0.
    for (int i = 0; i < text.length();)
    {
        if (juce::CharacterFunctions::isDigit(text[i]))
        {
            int j = i;
            while (j < text.length() && juce::CharacterFunctions::isDigit(text[j]))
                ++j;
            // The % must stand directly before the digits: "%1" is a placeholder, while "50%"
            // counts as the number 50.
            const bool placeholder = i > 0 && text[i - 1] == '%';
            ++marks[(placeholder ? "%" : "") + text.substring(i, j)];
            i = j;
        }
        else
            ++i;
    }
    // The count comes from the length lost when the separator is removed: "Filter / Drive" shrinks
    // from 14 characters to 11, and 3 / 3 is 1. The spaces belong to the mark, so "Filter/Antrieb"
    // has none.
    for (const juce::String separator : { "\n", " / ", " | ", ": " })
        if (const int n = (text.length() - text.replace(separator, "").length()) / separator.length(); n > 0)
            marks[separator] = n;
    return marks;
}

juce::String describe(const std::map<juce::String, int>& marks)
{
    juce::String out;
    for (const auto& [mark, count] : marks)
        out << "[" << mark.replace("\n", "\\n") << "] x" << count << " ";
    return out.trimEnd();
}

class LocaleTable : public ::testing::TestWithParam<const char*>
{
};
} // namespace

TEST(CatalogueTables, TheEnglishTableMapsEveryTextToItselfAndEveryLocaleIsListed)
{
    const auto english = table("en");
    // With an empty English table the loops here and in the locale test would pass without
    // comparing anything.
    ASSERT_GT(english.size(), 3000) << "the English list did not reach the catalogue";
    for (const auto& entry : english)
        ASSERT_EQ(entry.value.toString(), entry.name.toString());
    // Must equal the number of codes in the EveryLocale list below. As each of those is also
    // checked to be in the catalogue, the two lists cannot drift apart: a new language needs both
    // changed.
    EXPECT_EQ(otherLocales().size(), 24);
}

// One case per locale: it fails listing the English texts it has no entry
// for, and is skipped while the locale has no table at all yet.
TEST_P(LocaleTable, HoldsEveryEnglishTextAndKeepsItsMarks)
{
    const juce::String code = GetParam();
    ASSERT_TRUE(otherLocales().contains(code)) << code;
    const auto english = table("en");
    const auto translated = table(code);
    if (translated.isEmpty())
        GTEST_SKIP() << "no translations for \"" << code << "\" yet (tools/translation-catalogue/locales/" << code << ".tsv)";

    juce::StringArray missing, changed;
    for (const auto& entry : english)
    {
        const auto source = entry.name.toString();
        const auto* value = translated.getVarPointer(entry.name);
        // An empty translation counts as missing, and the continue keeps it from being reported as
        // changed as well.
        if (value == nullptr || value->toString().isEmpty())
        {
            missing.add(source.replace("\n", "\\n"));
            continue;
        }
        const auto expected = keptMarks(source), got = keptMarks(value->toString());
        if (expected != got)
            changed.add("\"" + source.replace("\n", "\\n") + "\" -> \"" + value->toString().replace("\n", "\\n")
                        + "\": " + describe(expected) + " / " + describe(got));
    }
    // The message gives the full count but prints at most 40 texts, so a barely started table
    // stays readable.
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " English texts have no \"" << code << "\" entry, first ones:\n  "
                                   << juce::StringArray(missing.begin(), std::min(missing.size(), 40)).joinIntoString("\n  ");
    EXPECT_TRUE(changed.isEmpty()) << changed.size() << " \"" << code
                                   << "\" entries change a placeholder, number or separator:\n  "
                                   << changed.joinIntoString("\n  ");
}

// GoogleTest accepts only letters, digits and underscores in these names, so "zh-Hans" becomes
// "zhHans".
INSTANTIATE_TEST_SUITE_P(EveryLocale, LocaleTable,
                         ::testing::Values("pl", "de", "es", "fr", "it", "pt", "id", "ja", "ko", "zh-Hans", "zh-Hant", "hi",
                                           "ar", "ru", "uk", "tr", "cs", "sk", "nl", "ro", "hu", "sv", "th", "vi"),
                         [](const auto& locale) { return juce::String(locale.param).removeCharacters("-").toStdString(); });

TEST(CatalogueTables, TheMarksComparisonCatchesWhatATranslationMayNotChange)
{
    struct Case
    {
        const char* english;
        const char* translation;
        bool same;
    };
    // Checks keptMarks itself. "zehn" for 10 fails because spelled-out numbers are not recognised,
    // leaving one "10" against no marks.
    const Case cases[] = {
        { "Step %1 of %2", "Schritt %1 von %2", true },
        { "Step %1 of %2", "Schritt %1", false },             // a dropped placeholder
        { "Step %1 of %2", "Schritt %1 von %2 (%3)", false }, // an added one
        { "Up to 10 minutes", "Bis zu 10 Minuten", true },
        { "Up to 10 minutes", "Bis zu zehn Minuten", false },
        { "Cutoff: 440 Hz", "Grenzfrequenz: 440 Hz", true },
        { "Cutoff: 440 Hz", "Grenzfrequenz 440 Hz", false },
        { "Filter / Drive", "Filter / Antrieb", true },
        { "Filter / Drive", "Filter/Antrieb", false },
        { "Line one\nLine two", "Zeile eins Zeile zwei", false },
        { "A | B", "A | B", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(keptMarks(juce::String::fromUTF8(c.english)) == keptMarks(juce::String::fromUTF8(c.translation)), c.same)
            << c.english << " -> " << c.translation;
}
