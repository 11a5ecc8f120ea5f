// Choosing another language while the editor is open re-translates it: on
// the timer's next slow pass the accessible titles follow the new language,
// and the next paint draws the translated texts. A small German table stands
// in for the embedded catalogue.
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/GermanCatalogue.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/I18nTestHooks.h"

#include <set>

using tembra::test::editor::EditorFixture;
namespace i18n = tembra::ui::i18n;
namespace lookandfeel = tembra::test::lookandfeel;

namespace
{
std::set<juce::String>* drawnTexts = nullptr;

void noteDrawn(const juce::String& text, i18n::detail::TextUse use)
{
    if (use == i18n::detail::TextUse::drawn)
        drawnTexts->insert(text);
}

juce::String catalogueJson(const juce::String& english, const juce::String& translation)
{
    return tembra::test::germanCatalogue({ { english, translation } });
}

// Whether tr looks the text up (not a unit or a name kept as it is).
bool isLookedUp(const juce::String& text)
{
    if (text.isEmpty())
        return false;
    const auto json = catalogueJson(text, "probe").toStdString();
    return i18n::Catalogue::parse(json.data(), json.size()).translate("de", text) == "probe";
}

// The first showing button that drew its own text, one that tr looks up.
juce::Button* translatableButton(juce::Component& root, const std::set<juce::String>& drawn)
{
    for (auto* child : root.getChildren())
    {
        if (!child->isVisible())
            continue;
        if (auto* button = dynamic_cast<juce::Button*>(child);
            button != nullptr && drawn.count(button->getButtonText()) == 1 && isLookedUp(button->getButtonText()))
            return button;
        if (auto* found = translatableButton(*child, drawn))
            return found;
    }
    return nullptr;
}

class LanguageSwitch : public EditorFixture
{
protected:
    tembra::test::ScratchUserDataFolder scratch;
    lookandfeel::LanguageRestore restoreLanguage;
    std::set<juce::String> drawn;
    i18n::Catalogue german;

    ~LanguageSwitch() override
    {
        i18n::setLanguage("en", false);
        i18n::detail::catalogueOverride = nullptr;
        i18n::detail::textObserver = nullptr;
        drawnTexts = nullptr;
    }

    // A catalogue whose German table translates one English text.
    void useGermanTableFor(const juce::String& english, const juce::String& translation)
    {
        const auto json = catalogueJson(english, translation).toStdString();
        german = i18n::Catalogue::parse(json.data(), json.size());
        i18n::detail::catalogueOverride = &german;
    }

    // What the OPTIONS menu does on a language item, then a paint.
    bool switchLikeTheMenu(const juce::String& code)
    {
        const bool switched = i18n::setLanguage(code, false);
        i18n::refreshAccessibility(*editor);
        drawn.clear();
        picture();
        return switched;
    }

    // One slow pass of the editor's timer, then a paint of the whole editor.
    void tickAndPaint()
    {
        clock.advance(1000.0);
        editor->timerCallback();
        drawn.clear();
        picture();
    }
};
} // namespace

TEST_F(LanguageSwitch, TheOpenEditorShowsTheNewLanguageAfterItsNextSlowPass)
{
    i18n::setLanguage("en", false);
    open();
    drawnTexts = &drawn;
    i18n::detail::textObserver = noteDrawn;
    tickAndPaint();
    auto* button = translatableButton(*editor, drawn);
    ASSERT_NE(button, nullptr);
    const auto english = button->getButtonText();
    const auto translation = "Deutsch: " + english;
    useGermanTableFor(english, translation);

    tickAndPaint();
    EXPECT_EQ(drawn.count(translation), 0u) << "English until the language changes";
    EXPECT_EQ(drawn.count(english), 1u);

    ASSERT_TRUE(i18n::setLanguage("de", false));
    tickAndPaint();
    EXPECT_EQ(button->getTitle(), translation) << "the accessible title follows the language";
    EXPECT_EQ(drawn.count(translation), 1u) << "the button draws the German text";
    EXPECT_EQ(drawn.count(english), 0u);

    ASSERT_TRUE(i18n::setLanguage("en", false));
    tickAndPaint();
    EXPECT_EQ(button->getTitle(), english);
    EXPECT_EQ(drawn.count(english), 1u);
}

// A label whose text is built from a pattern and a run-time value follows the
// new language on the next slow pass, not only when its value next changes.
TEST_F(LanguageSwitch, ALabelBuiltFromAPatternFollowsTheNewLanguage)
{
    i18n::setLanguage("en", false);
    open();
    auto* label = dynamic_cast<juce::Label*>(find("home.vector.terrainRateLabel"));
    ASSERT_NE(label, nullptr);
    const auto english = label->getText();
    ASSERT_TRUE(english.startsWith("Response  ")) << english;
    useGermanTableFor("Response  %1 Hz", "Ansprache  %1 Hz");

    ASSERT_TRUE(i18n::setLanguage("de", false));
    tickAndPaint();
    EXPECT_EQ(label->getText(), english.replace("Response", "Ansprache"));

    ASSERT_TRUE(i18n::setLanguage("en", false));
    tickAndPaint();
    EXPECT_EQ(label->getText(), english);
}

// Readouts built from a pattern with translated words in it (the FX routing
// summary, the macro's assignment line, the selected step's line and the
// MSEG point readout) show the new language's words as soon as the OPTIONS
// menu has switched the language, not only when they are next rebuilt.
TEST_F(LanguageSwitch, ReadoutsWithTranslatedWordsFollowTheNewLanguage)
{
    using Tab = Tembra3AudioProcessorEditor::Tab;
    struct Readout
    {
        Tab tab;
        const char* id;
        const char* word;
    };
    const Readout readouts[] = { { Tab::fx, "fx.summary", "DRY" },
                                 { Tab::performance, "macro.edit.info", "Linear" },
                                 { Tab::arpSeq, "seq.selection", "Within pattern length" },
                                 { Tab::mseg, "mseg.selection", "Endpoint time is fixed." } };
    std::vector<std::pair<juce::String, juce::String>> rows;
    for (const auto& readout : readouts)
        rows.emplace_back(readout.word, juce::String("DE ") + readout.word);
    const auto json = tembra::test::germanCatalogue(rows).toStdString();
    german = i18n::Catalogue::parse(json.data(), json.size());
    i18n::detail::catalogueOverride = &german;
    i18n::setLanguage("en", false);
    open();
    const auto text = [this](const char* id) {
        auto* label = dynamic_cast<juce::Label*>(find(id));
        return label != nullptr ? label->getText() : juce::String("<missing ") + id + ">";
    };
    for (const auto& readout : readouts)
    {
        editor->showEditorPage(static_cast<int>(readout.tab));
        editor->resized();
        tickAndPaint();
        const juce::String word(readout.word);
        ASSERT_TRUE(text(readout.id).contains(word)) << readout.id << ": " << text(readout.id);

        ASSERT_TRUE(switchLikeTheMenu("de"));
        EXPECT_TRUE(text(readout.id).contains("DE " + word)) << readout.id << ": " << text(readout.id);

        ASSERT_TRUE(switchLikeTheMenu("en"));
        EXPECT_TRUE(text(readout.id).contains(word) && !text(readout.id).contains("DE "))
            << readout.id << ": " << text(readout.id);
    }
}
