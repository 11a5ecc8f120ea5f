// The translation rules over a small fixture catalogue: what stays English
// (units, numbers, oscillator names, values after a label) and how labels,
// operators, counts and upper-case titles are translated.
#include "ui/foundation/I18nTestHooks.h"
#include "ui/foundation/TranslationCatalogue.h"

#include <gtest/gtest.h>

using tembra::ui::i18n::Catalogue;

namespace
{
const char* const fixture = R"json({
  "version": 1,
  "locales": [
    { "code": "pl", "name": "Polski", "rtl": false },
    { "code": "en", "name": "English", "rtl": false },
    { "code": "de", "name": "Deutsch", "rtl": false },
    { "code": "zh-Hans", "name": "简体中文", "rtl": false },
    { "code": "zh-Hant", "name": "繁體中文", "rtl": false },
    { "code": "ar", "name": "العربية", "rtl": true }
  ],
  "translations": {
    "en": { "Cutoff": "Cutoff" },
    "de": {
      "OPERATOR": "Operator",
      "OPERATOR 12": "Operator zwölf",
      "PHASE": "Phase",
      "Cutoff": "Grenzfrequenz",
      "Resonance:": "Resonanz:",
      "Saved model:": "Gespeichertes Modell: ",
      "Width:": "Breite：",
      "Filter": "Filterung",
      "Drive": "Antrieb",
      "frames": "Rahmen",
      "VOICES": "STIMMEN",
      "MIXER TITLE": "MISCHER TITEL",
      "OSC Level": "OSZ Pegel",
      "OSC A": "nie",
      "dB": "nie",
      "12.5 Volts": "12,5 Volt",
      "Empty": "",
      "Hello": "Hallo",
      " Hello ": "Servus",
      "Tab word": "Tabwort",
      "Line one": "Zeile eins",
      "Line two": "Zeile zwei"
    }
  }
})json";

const Catalogue& catalogue()
{
    static const Catalogue instance = Catalogue::parse(fixture, std::strlen(fixture));
    return instance;
}

juce::String de(const char* text)
{
    return catalogue().translate("de", juce::String::fromUTF8(text));
}
} // namespace

TEST(TranslationRules, TextsAreTranslatedOrKeptByRule)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // Units, numbers with units and language names stay as they are.
        { "  dB ", "  dB " },
        { "12.5 dB", "12.5 dB" },
        { "-3 ms", "-3 ms" },
        { "inf dB", "inf dB" },
        { "-inf dB", "-inf dB" },
        { "12.5 Volts", "12,5 Volt" }, // no unit of the list: looked up
        { "Deutsch", "Deutsch" },
        { "简体中文", "简体中文" },
        // Oscillator names are never looked up; other OSC texts are.
        { "OSC A", "OSC A" },
        { "OSC 12", "OSC 12" },
        { "OSC AB 3", "OSC AB 3" },
        { "OSC Level", "OSZ Pegel" },
        // An operator number keeps its digit; two digits are looked up whole.
        { "OPERATOR 3", "Operator 3" },
        { "OPERATOR 12", "Operator zwölf" },
        // LFO 1..4 phase borrows the translation of PHASE.
        { "LFO 2 phase", "LFO 2 Phase" },
        { "LFO 5 Phase", "LFO 5 Phase" },
        // A label is translated, the value after ": " is not.
        { "Cutoff: 440 Hz", "Grenzfrequenz: 440 Hz" },
        { "Resonance: 12 %", "Resonanz: 12 %" },
        // A label stored with its colon and a trailing space, or with a
        // full-width colon, gives its colon to the separator.
        { "Saved model: Clean SVF", "Gespeichertes Modell: Clean SVF" },
        { "Width: 3", "Breite: 3" },
        { "Unknown: Cutoff", "Unknown: Cutoff" },
        { "Filter / Drive", "Filterung / Antrieb" },
        { "Line one\nLine two", "Zeile eins\nZeile zwei" },
        // Counts and labelled numbers.
        { "12 frames", "12 Rahmen" },
        { "12 Frames", "12 Frames" },
        { "VOICES 8/16", "STIMMEN 8/16" },
        { "VOICES eight", "VOICES eight" },
        // Upper-case retry, key normalisation, empty and duplicate entries.
        { "Mixer Title", "MISCHER TITEL" },
        { "Tab\tword", "Tabwort" },
        { "Tab  word", "Tab  word" },
        { "Empty", "Empty" },
        { "Hello", "Hallo" },
        { "Not in the table", "Not in the table" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(de(c.text), juce::String::fromUTF8(c.expected)) << "text: \"" << c.text << "\"";
}

TEST(TranslationRules, EnglishReturnsEveryTextUnchanged)
{
    EXPECT_EQ(catalogue().translate("en", "Cutoff"), "Cutoff");
    EXPECT_EQ(catalogue().translate("en", "Mixer Title"), "Mixer Title");
    EXPECT_EQ(catalogue().translate("de", "Cutoff"), "Grenzfrequenz");
}

TEST(TranslationRules, ALanguageWithoutTableShowsEnglish)
{
    EXPECT_EQ(catalogue().translate("pl", "Cutoff"), "Cutoff");
    EXPECT_FALSE(catalogue().hasTable("pl"));
}

TEST(TranslationRules, LocaleCodesMapToSupportedOnes)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        { "zh_HK", "zh-Hant" }, { "zh-Hant-TW", "zh-Hant" }, { "zh_TW", "zh-Hant" }, { "zh-MO", "zh-Hant" },
        { "ZH", "zh-Hans" },    { "zh-CN", "zh-Hans" },      { "EN_us", "en" },      { "de_DE", "de" },
        { "System", "system" }, { "xx", "" },                { "", "" },              { "arabic", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalogue().canonical(c.code), c.expected) << "code: " << c.code;
}

TEST(TranslationRules, MalformedCatalogueTextGivesAnEmptyCatalogue)
{
    const char text[] = "{ \"locales\": [ ";
    const auto broken = Catalogue::parse(text, sizeof(text) - 1);
    EXPECT_TRUE(broken.locales().empty());
    EXPECT_EQ(broken.translate("de", "Cutoff"), "Cutoff");
}

// The pieces a text shows untranslated for want of an entry: what the
// catalogue check of the drawn texts reports.
TEST(TranslationRules, MissingPiecesAreThoseTheRulesLookUpAndDoNotFind)
{
    struct Case
    {
        const char* text;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "Cutoff", {} },
        { "Mystery", { "Mystery" } },
        { "mixer title", {} }, // found through the upper-case retry
        { "12.5 dB", {} },
        { "OSC A", {} },
        { "OPERATOR 3", {} },
        { "LFO 2 phase", {} },
        { "12 frames", {} },
        { "12 Frames", { "12 Frames" } },
        { "VOICES 8/16", {} },
        { "Cutoff: 440 Hz", {} },       // the value after a label is not looked up
        { "Resonance: 3", {} },         // found as the label with its colon
        { "Unknown: 3", { "Unknown" } },
        { "Filter / Nope", { "Nope" } },
        { "Nope / Drive / Never", { "Nope", "Never" } },
        { "Line one\nGone: 5", { "Gone" } }, // split at the line break, then at the label
        { "Empty", { "Empty" } },               // an empty translation counts as missing
    };
    for (const auto& c : cases)
        EXPECT_EQ(tembra::ui::i18n::detail::piecesWithoutEntry(catalogue(), "de", juce::String::fromUTF8(c.text)), c.expected)
            << c.text;

    EXPECT_EQ(tembra::ui::i18n::detail::piecesWithoutEntry(catalogue(), "xx", "Cutoff"), juce::StringArray("Cutoff"))
        << "no table: all missing";
}
