// The language selection: codes, the system language from the locale
// environment, the revision the editors poll, the preference file
// "language.json", fonts per language and right-to-left alignment.
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/ui/LookAndFeelTestKit.h"
#include "ui/foundation/I18n.h"

#include <gtest/gtest.h>

#include <map>

namespace i18n = tembra::ui::i18n;
using tembra::test::lookandfeel::LanguageRestore;

namespace
{
// Feeds systemLanguageFrom from a map, so the real environment has no say. The map is taken by
// value because operator[] inserts an empty string for a name it lacks, which makes an unset
// variable read as empty text.
juce::String fromEnvironment(std::map<std::string, std::string> values)
{
    return i18n::systemLanguageFrom([&](const char* name) { return juce::String(values[name]); });
}
} // namespace

TEST(LanguageState, TheEmbeddedCatalogueListsTheLanguagesInMenuOrder)
{
    // The order is part of the check: the names tested below by position rely on ja being entry 8,
    // ar entry 13 and vi entry 24.
    const char* codes[] = { "pl", "en", "de", "es", "fr", "it", "pt", "id", "ja", "ko", "zh-Hans", "zh-Hant", "hi",
                            "ar", "ru", "uk", "tr", "cs", "sk", "nl", "ro", "hu", "sv", "th", "vi" };
    const auto& locales = i18n::locales();
    // Has to stop the test on a mismatch, since the loop would otherwise index codes past its end.
    ASSERT_EQ(locales.size(), std::size(codes));
    for (std::size_t i = 0; i < locales.size(); ++i)
    {
        EXPECT_EQ(locales[i].code, codes[i]);
        // Compares in both directions: Arabic must be marked right-to-left and the other 24 must
        // not.
        EXPECT_EQ(locales[i].rtl, locales[i].code == "ar") << locales[i].code;
        EXPECT_TRUE(i18n::catalogue().hasTable(locales[i].code)) << locales[i].code;
    }
    EXPECT_EQ(locales[8].name, juce::String::fromUTF8("日本語"));
    EXPECT_EQ(locales[13].name, juce::String::fromUTF8("العربية"));
    EXPECT_EQ(locales[24].name, juce::String::fromUTF8("Tiếng Việt"));
}

TEST(LanguageState, EnglishHoldsTheSourceTextsAndEveryOtherLanguageTranslatesThem)
{
    const auto& catalogue = i18n::catalogue();
    // Texts the sources pass to tr and format, and texts the rules look up.
    for (const char* text : { "Language changed", "Could not save the preference.", "Text size", "OPERATOR", "frames" })
        EXPECT_EQ(catalogue.lookup("en", text), text);
    for (const auto& locale : i18n::locales())
        if (locale.code != "en")
        {
            // A table shorter or longer than the English one fails here. The counts say nothing
            // about the texts themselves, so one sample is also translated.
            EXPECT_EQ(catalogue.entryCount(locale.code), catalogue.entryCount("en")) << locale.code;
            // A lookup that merely handed back the English source would be non-empty too, hence
            // the second half of the condition.
            const auto changed = catalogue.translate(locale.code, "Language changed");
            EXPECT_TRUE(changed.isNotEmpty() && changed != "Language changed") << locale.code;
        }
    EXPECT_EQ(catalogue.translate("de", "Language changed"), juce::String::fromUTF8("Sprache geändert"));
}

// An editor opened in English leaves the catalogue for later: its first
// reader, here a language change straight after, still finds every table.
TEST(LanguageState, AChangeRightAfterOpeningInEnglishFindsEveryLanguage)
{
    LanguageRestore restore;
    // The second argument asks for the preference file to be written. Tests that pass false change
    // the language without testing a save.
    ASSERT_TRUE(i18n::setLanguage("en", false));
    // The order matters: English is active when initialize runs, and the change to German follows
    // with no other catalogue access in between.
    i18n::initialize();
    ASSERT_TRUE(i18n::setLanguage("de", false));
    EXPECT_EQ(i18n::tr("Language changed"), juce::String::fromUTF8("Sprache geändert"));
    EXPECT_EQ(i18n::locales().size(), 25u);
    EXPECT_EQ(i18n::canonical("uk_UA"), "uk");
}

TEST(LanguageState, CodesResolveToCatalogueLanguages)
{
    // Region and script pick the Chinese variant: HK and Hant give Traditional, the bare code
    // gives Simplified. Case does not matter, and both _ and - work as separators.
    EXPECT_EQ(i18n::canonical("zh_HK"), "zh-Hant");
    EXPECT_EQ(i18n::canonical("zh-Hant-TW"), "zh-Hant");
    EXPECT_EQ(i18n::canonical("ZH"), "zh-Hans");
    EXPECT_EQ(i18n::canonical("EN_us"), "en");
    // "system" is a selection and not a catalogue language, yet it resolves to itself so that
    // setLanguage can accept it.
    EXPECT_EQ(i18n::canonical("System"), "system");
    EXPECT_EQ(i18n::canonical("pt-BR"), "pt");
    // An unknown code gives an empty string instead of a default, which lets callers tell a
    // refusal from a match.
    EXPECT_EQ(i18n::canonical("xx"), "");
}

TEST(LanguageState, TheSystemLanguageComesFromTheLocaleEnvironment)
{
    EXPECT_EQ(fromEnvironment({ { "LANG", "de_DE.UTF-8" } }), "de");
    // LC_MESSAGES outranks LANG, and in the next case LC_ALL outranks LC_MESSAGES. Suffixes such
    // as .UTF-8 and @euro are ignored.
    EXPECT_EQ(fromEnvironment({ { "LC_MESSAGES", "pt_BR.UTF-8" }, { "LANG", "de_DE.UTF-8" } }), "pt");
    EXPECT_EQ(fromEnvironment({ { "LC_ALL", "fr_FR@euro" }, { "LC_MESSAGES", "pt_BR" } }), "fr");
    // LANGUAGE is a list tried from left to right and comes before LANG: xx is unknown and
    // skipped, zh_TW matches, and de is not reached.
    EXPECT_EQ(fromEnvironment({ { "LANGUAGE", "xx:zh_TW:de" }, { "LANG", "en_US.UTF-8" } }), "zh-Hant");
    EXPECT_EQ(fromEnvironment({ { "LANGUAGE", "de" }, { "LANG", "C.UTF-8" } }), "en") << "the C locale ignores LANGUAGE";
    EXPECT_EQ(fromEnvironment({ { "LANG", "xx_YY" } }), "en");
    // canonical would accept the word "system", but it names no language, so as a locale it has to
    // end in the English fallback.
    EXPECT_EQ(fromEnvironment({ { "LANG", "system" } }), "en");
    EXPECT_EQ(fromEnvironment({}), "en");
}

TEST(LanguageState, EverySuccessfulSelectionRaisesTheRevision)
{
    LanguageRestore restore;
    ASSERT_TRUE(i18n::setLanguage("de", false));
    // Read after the first selection, so the counts below start from a state in which German is
    // already active.
    const int before = i18n::revision();
    // de_AT resolves to de, the language already in use. Editors that compare revisions still see
    // a change.
    EXPECT_TRUE(i18n::setLanguage("de_AT", false));
    EXPECT_EQ(i18n::revision(), before + 1) << "the same language again still counts";
    EXPECT_EQ(i18n::language(), "de");

    // A refused code must leave both the revision and the earlier selection as they were.
    EXPECT_FALSE(i18n::setLanguage("xx", false));
    EXPECT_EQ(i18n::revision(), before + 1);
    EXPECT_EQ(i18n::selection(), "de");

    EXPECT_TRUE(i18n::setLanguage("System", false));
    // The selection keeps the word "system", while language gives the code it resolves to. The two
    // differ only in this mode.
    EXPECT_EQ(i18n::selection(), "system");
    EXPECT_EQ(i18n::language(), i18n::systemLanguage());
}

TEST(LanguageState, TheSelectionIsSavedAsCrlfJsonAndReadBack)
{
    // Declared before restore and therefore destroyed after it, so whatever restore does at its
    // end still finds the scratch folder in place.
    tembra::test::ScratchUserDataFolder scratch;
    LanguageRestore restore;
    const auto file = i18n::preferenceFile();
    EXPECT_EQ(file, scratch.folder().getChildFile("Preferences").getChildFile("language.json"));

    // Passed as zh_TW but expected in the file as zh-Hant: the canonical code is stored, not the
    // caller's spelling.
    ASSERT_TRUE(i18n::setLanguage("zh_TW", true));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE(text.contains("\r\n"));
    // With the CRLF pairs taken out, a line feed that remains must have stood without its carriage
    // return.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n')) << "every line ends in CRLF";
    // 0xef is the first byte of the UTF-8 byte-order mark. The cast is needed because a signed
    // char would hold that byte as a negative number and could not equal 0xef.
    EXPECT_NE(static_cast<unsigned char>(bytes[0]), 0xef) << "no byte-order mark";
    const auto parsed = juce::JSON::parse(text);
    EXPECT_EQ(static_cast<int>(parsed["version"]), 1);
    EXPECT_EQ(parsed["language"].toString(), "zh-Hant");
    EXPECT_EQ(i18n::selectionFromFile(file), "zh-Hant");
    // The one file expected is language.json itself.
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*"), 1) << "no temporary left";
}

TEST(LanguageState, UnreadablePreferencesLeaveTheSystemSelection)
{
    tembra::test::ScratchUserDataFolder scratch;
    const auto file = scratch.folder().getChildFile("language.json");
    // In turn: empty, cut short, an array instead of an object, a number as the code, an unknown
    // code, and no language at all. Each must give an empty selection.
    for (const char* content : { "", "{", "[]", "{\"language\": 7}", "{\"language\": \"xx\"}", "{\"version\": 1}" })
    {
        ASSERT_TRUE(file.replaceWithText(content));
        EXPECT_EQ(i18n::selectionFromFile(file), "") << content;
    }
    // An unfamiliar version number does not void the file, and the code read from it goes through
    // the same resolution as other codes: ko_KR becomes ko.
    ASSERT_TRUE(file.replaceWithText("{\"version\": 9, \"language\": \"ko_KR\"}"));
    EXPECT_EQ(i18n::selectionFromFile(file), "ko");
    EXPECT_EQ(i18n::selectionFromFile(scratch.folder().getChildFile("missing.json")), "");
}

TEST(LanguageState, AnUnwritablePreferenceReportsFailureAndKeepsTheChange)
{
    tembra::test::ScratchUserDataFolder scratch;
    LanguageRestore restore;
    // A plain file where the Preferences folder belongs.
    ASSERT_TRUE(scratch.folder().getChildFile("Preferences").replaceWithText("in the way"));
    const int before = i18n::revision();
    // The false result speaks of the save alone. The language has changed and the revision has
    // risen, as the next two checks show.
    EXPECT_FALSE(i18n::setLanguage("fr", true));
    EXPECT_EQ(i18n::language(), "fr");
    EXPECT_EQ(i18n::revision(), before + 1);
    // The argument tells whether the save worked. Matching tr alone would also hold if the text
    // came back untranslated, so the next check rules out the English wording.
    EXPECT_EQ(i18n::languageChangedStatus(false), i18n::tr("Language changed for this session. Could not save the preference."));
    EXPECT_NE(i18n::languageChangedStatus(false), "Language changed for this session. Could not save the preference.")
        << "said in the new language";

    // A folder where the file belongs.
    ASSERT_TRUE(scratch.folder().getChildFile("Preferences").deleteFile());
    // createDirectory also makes the missing parent folder, which is possible only after the plain
    // file named Preferences has been deleted.
    ASSERT_TRUE(i18n::preferenceFile().createDirectory().wasOk());
    EXPECT_FALSE(i18n::setLanguage("it", true));
    EXPECT_EQ(i18n::language(), "it");
}

TEST(LanguageState, ScriptsGetNotoFamiliesAndOtherLanguagesTheDefault)
{
    // An empty family means that the language has no family of its own and uses the default.
    struct Case
    {
        const char* language;
        const char* family;
    };
    const Case cases[] = { { "ja", "Noto Sans CJK JP" },  { "ko", "Noto Sans CJK KR" },  { "zh-Hans", "Noto Sans CJK SC" },
                           { "zh-Hant", "Noto Sans CJK TC" }, { "hi", "Noto Sans Devanagari" }, { "th", "Noto Sans Thai" },
                           { "de", "" },                  { "ar", "" } };
    for (const auto& c : cases)
    {
        const auto options = i18n::fontOptionsFor(c.language, 13.0f, true);
        EXPECT_EQ(options.getName(), c.family) << c.language;
        EXPECT_EQ(options.getHeight(), 13.0f);
        EXPECT_EQ(options.getStyle(), "Bold");
        // The fallback list has the same length for languages with and without a family of their
        // own.
        EXPECT_EQ(options.getFallbacks().size(), 7);
        if (juce::String(c.family).isNotEmpty())
        {
            // The options only carry a name, so a missing font would not show above. The typeface
            // checks after the loop depend on the fonts really being installed.
            EXPECT_TRUE(tembra::ui::isFontFamilyInstalled(c.family)) << c.family << " (scripts/common.sh installs it)";
        }
    }
    // toFont resolves the name to a real typeface, so from here on the checks cover the font found
    // and not just the one asked for.
    EXPECT_EQ(i18n::fontOptionsFor("hi", 12.0f, false).toFont().getTypefaceName(), "Noto Sans Devanagari");
    EXPECT_EQ(i18n::fontOptionsFor("th", 12.0f, true).toFont().getTypefaceName(), "Noto Sans Thai");
    EXPECT_TRUE(i18n::fontOptionsFor("th", 12.0f, true).toFont().isBold());
    EXPECT_EQ(i18n::fontOptionsFor("ko", 12.0f, false).toFont().getTypefaceName(), "Noto Sans CJK JP")
        << "the collection's first face, which holds the Hangul too";
}

TEST(LanguageState, EveryScriptOfTheMenuHasItsGlyphs)
{
    // Each language's own name in that language's font: no character may
    // fall back to the missing-glyph box (unshaped, but present).
    auto missingGlyphs = [](juce::Typeface& typeface, const juce::String& text) {
        // The outline drawn for a character the font lacks serves as the reference. A glyph with
        // the same bounds counts as missing.
        juce::Path box;
        typeface.getOutlineForGlyph(0x10fffd, box); // a character no font has
        int missing = 0;
        for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        {
            juce::Path glyph;
            typeface.getOutlineForGlyph(static_cast<int>(*p), glyph);
            // A space has an empty outline. In a font that draws nothing for missing characters
            // the reference is empty as well, and the space would be counted by mistake.
            if (*p != ' ' && glyph.getBounds() == box.getBounds())
                ++missing;
        }
        return missing;
    };
    EXPECT_GT(missingGlyphs(*juce::Font(20.0f).getTypefacePtr(), juce::String::fromUTF8("日本語")), 0)
        << "the default family lacks CJK, so the check can fail";
    // The names as the language menu would draw them, kept for a look.
    juce::Image image(juce::Image::RGB, 420, 26 * static_cast<int>(i18n::locales().size()), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff07121d));
    int row = 0;
    for (const auto& locale : i18n::locales())
    {
        const auto font = i18n::fontOptionsFor(locale.code, 20.0f, false).toFont();
        g.setColour(juce::Colour(0xffedf8fc));
        g.setFont(font);
        // row++ moves on one strip of 26 pixels per language, so 25 languages fill the image
        // height of 650. The width of 404 leaves 8 pixels free on either side of 420.
        g.drawText(locale.code + "  " + locale.name, 8, 26 * row++, 404, 26,
                   i18n::textAlignmentFor(locale.code, locale.name, juce::Justification::centredLeft));
        auto* typeface = font.getTypefacePtr().get();
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(missingGlyphs(*typeface, locale.name), 0) << locale.code << " in " << font.getTypefaceName();
        // Texts without a translation are drawn in the language's font as well, so that font needs
        // Latin letters and digits too.
        EXPECT_EQ(missingGlyphs(*typeface, "Cutoff 440 Hz"), 0) << "untranslated English in " << locale.code;
    }
    const auto file = juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("ui-language-names.png");
    // FileOutputStream continues at the end of an existing file. Without the deletion the new
    // picture would land behind the old one.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

TEST(LanguageState, ArabicTextIsRightAlignedOnlyInArabic)
{
    const auto arabic = juce::String::fromUTF8("مرشح");
    const auto left = juce::Justification::centredLeft;
    // Three things must hold for the flip: the language is Arabic, the text contains Arabic
    // letters and the alignment is to the left. The next three checks drop one of them each.
    EXPECT_EQ(i18n::textAlignmentFor("ar", arabic, left), juce::Justification::centredRight);
    EXPECT_EQ(i18n::textAlignmentFor("ar", "Filter", left), left);
    EXPECT_EQ(i18n::textAlignmentFor("ar", arabic, juce::Justification::centred), juce::Justification::centred);
    EXPECT_EQ(i18n::textAlignmentFor("de", arabic, left), left);
    // One Arabic part is enough, even behind a Latin start, and only the horizontal half of the
    // alignment changes: top stays top.
    EXPECT_EQ(i18n::textAlignmentFor("ar", "x " + arabic, juce::Justification::topLeft), juce::Justification::topRight);
}

TEST(LanguageState, FormatTranslatesThePatternAndSubstitutesInOrder)
{
    LanguageRestore restore;
    ASSERT_TRUE(i18n::setLanguage("en", false));
    EXPECT_EQ(i18n::format("Step %1 of %2", { "3", "8" }), "Step 3 of 8");
    // Each argument replaces every occurrence of its number: after "a" the text is "%2-a-%2",
    // after "b" it is "b-a-b".
    EXPECT_EQ(i18n::format("%2-%1-%2", { "a", "b" }), "b-a-b");
    // The first argument turns "%1" into "%2", which the second then replaces with "x". An
    // argument containing a later placeholder is thus expanded itself.
    EXPECT_EQ(i18n::format("%1", { "%2", "x" }), "x") << "substitutions run in argument order on the result";
}

TEST(LanguageState, RefreshGivesTitlesPlaceholdersAndLanguageFonts)
{
    LanguageRestore restore;
    ASSERT_TRUE(i18n::setLanguage("ja", false));
    juce::Component root;
    juce::TextButton button("Play");
    juce::Label fixed("fixed", "Cutoff");
    juce::Label editable("editable", "Name");
    editable.setEditable(true);
    juce::Label literal("literal", "C4");
    literal.getProperties().set("tembraLiteralText", true);
    juce::TextEditor editor;
    editor.setFont(juce::Font(14.0f, juce::Font::bold));
    editor.setText("abc");
    i18n::setPlaceholder(editor, "Search", juce::Colours::red);
    juce::TextEditor latin;
    latin.getProperties().set("tembraFixedLatinInput", true);
    latin.setText("xyz");
    for (auto* c : std::initializer_list<juce::Component*> { &button, &fixed, &editable, &literal, &editor, &latin })
        root.addAndMakeVisible(c);

    // Only root is passed in, so the controls are reached through the component tree and must have
    // been added before.
    i18n::refreshAccessibility(root);
    EXPECT_EQ(button.getTitle(), i18n::tr("Play"));
    // Equality with tr would also hold for an untranslated text, so the title must differ from the
    // source as well.
    EXPECT_NE(button.getTitle(), "Play");
    EXPECT_EQ(fixed.getTitle(), juce::String::fromUTF8("カットオフ"));
    EXPECT_EQ(editable.getTitle(), "") << "an editable label's text is user data";
    EXPECT_EQ(literal.getTitle(), "");
    EXPECT_EQ(editor.getTextToShowWhenEmpty(), i18n::tr("Search"));
    EXPECT_NE(editor.getTextToShowWhenEmpty(), "Search");
    // Opaque red does not fit a signed int as a positive number, so both sides are cast to int
    // before they are compared.
    EXPECT_EQ(static_cast<int>(editor.getProperties()["tembraPlaceholderColour"]), static_cast<int>(juce::Colours::red.getARGB()));
    EXPECT_EQ(editor.getFont().getTypefaceName(), juce::Font(14.0f).getTypefaceName()) << "new input keeps its font";
    // JUCE 7 has no public read of existing text's font; the editor's height is unchanged either way.
    EXPECT_EQ(editor.getFont().getHeight(), 14.0f);
}

TEST(LanguageState, PlaceholdersDrawInTheLanguageFontAndInputKeepsItsFont)
{
    // The editor's area as drawn, without and with its placeholder; the
    // difference must be the text in the language's font, not in the input font.
    LanguageRestore restore;
    const auto colour = juce::Colour(0xffd0e0f0);
    auto render = [](juce::TextEditor& editor) { return editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f); };
    auto difference = [](const juce::Image& a, const juce::Image& b) {
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB())
                    ++differing;
        return differing;
    };
    for (const char* language : { "ja", "th", "hi" })
    {
        ASSERT_TRUE(i18n::setLanguage(language, false));
        juce::TextEditor editor;
        editor.setFont(juce::Font(15.0f));
        const auto input = editor.getFont().getTypefaceName();
        editor.setBounds(0, 0, 240, 28);
        // Taken before the placeholder is set, because it serves both as the empty state and as
        // the ground for the expected pictures.
        const auto blank = render(editor);
        i18n::setPlaceholder(editor, "Character", colour);
        const auto text = i18n::tr("Character");
        ASSERT_NE(text, "Character") << language;
        const auto shown = render(editor);

        // Builds the expected picture by drawing the text over the blank editor. Font, colour,
        // rectangle and alignment must match the editor's own drawing exactly, since the
        // comparison below allows no differing pixel.
        auto drawnIn = [&](const juce::Font& font) {
            // Copies of a juce::Image share their pixels. Drawing without createCopy would change
            // blank and spoil the later comparisons.
            auto image = blank.createCopy();
            juce::Graphics g(image);
            g.setColour(colour);
            g.setFont(font);
            const auto border = editor.getBorder();
            g.drawText(text, juce::Rectangle<int>(editor.getLeftIndent(), editor.getTopIndent(),
                                                  240 - border.getLeftAndRight() - editor.getLeftIndent(),
                                                  28 - editor.getTopIndent()),
                       i18n::textAlignment(text, editor.getJustificationType()), true);
            return image;
        };
        const auto languageFont = i18n::fontOptions(15.0f, false).toFont();
        // If both fonts were the same, the picture in the input font could not differ from the one
        // in the language font, and the checks below would contradict each other.
        ASSERT_NE(languageFont.getTypefaceName(), input) << language;
        EXPECT_GT(difference(blank, shown), 20) << language << ": the placeholder shows";
        EXPECT_EQ(difference(drawnIn(languageFont), shown), 0) << language << ": drawn in " << languageFont.getTypefaceName();
        EXPECT_GT(difference(drawnIn(editor.getFont()), shown), 0) << language << ": not in the input font";
        EXPECT_EQ(editor.getTextToShowWhenEmpty(), text);

        i18n::refreshAccessibility(editor);
        EXPECT_EQ(editor.getFont().getTypefaceName(), input) << "new input keeps its font";
        EXPECT_EQ(difference(drawnIn(languageFont), render(editor)), 0) << language << " after a refresh";
        editor.setText("abc");
        // The picture with input must differ from the one with the placeholder alone.
        EXPECT_EQ(difference(render(editor), drawnIn(languageFont)) > 0, true) << "no placeholder over input";
    }
}
