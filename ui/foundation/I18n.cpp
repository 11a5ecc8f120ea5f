#include "ui/foundation/I18n.h"
#include "ui/foundation/FormattedText.h"

#include "ui/foundation/EmbeddedCatalogue.h"
#include "ui/foundation/PreferenceFiles.h"
#include "ui/foundation/I18nTestHooks.h"

#include <cstdlib>
#include <future>
#include <memory>
#include <system_error>

namespace tembra::ui::i18n
{
namespace
{
struct State
{
    juce::String selection = "system";
    juce::String language;
    int revision = 1;
};

State& state()
{
    static State instance = [] {
        State s;
        const auto stored = selectionFromFile(preferenceFile());
        if (stored.isNotEmpty())
            s.selection = stored;
        s.language = s.selection == "system" ? systemLanguage() : s.selection;
        return s;
    }();
    return instance;
}

juce::String environmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" name no language.
juce::String localeLanguage(const juce::String& locale)
{
    const auto bare = locale.upToFirstOccurrenceOf(".", false, false).upToFirstOccurrenceOf("@", false, false).trim();
    if (bare == "C" || bare == "POSIX")
        return {};
    return bare;
}
} // namespace

namespace
{
using ParsedCatalogue = std::shared_future<std::shared_ptr<const Catalogue>>;

constexpr int catalogueParseDelayMs = 2000;

// The embedded catalogue, parsed once on a thread of its own: an editor in
// English shows its first frame without waiting for 25 languages' tables.
const ParsedCatalogue& embeddedCatalogueParse()
{
    static const ParsedCatalogue parse = [] {
        const auto work = [] {
            const auto bytes = embeddedCatalogue();
            return std::make_shared<const Catalogue>(Catalogue::parse(bytes.data, bytes.size));
        };
        try
        {
            return std::async(std::launch::async, work).share();
        }
        catch (const std::system_error&)
        {
            return std::async(std::launch::deferred, work).share(); // no thread: parsed by the first reader
        }
    }();
    return parse;
}
} // namespace

const Catalogue& catalogue()
{
    if (detail::catalogueOverride != nullptr)
        return *detail::catalogueOverride;
    static const Catalogue& instance = *embeddedCatalogueParse().get();
    return instance;
}

void initialize()
{
    // In English nothing reads the catalogue until the language menu opens:
    // the parse starts once the editor has had time to show its first frames,
    // so the two do not share a busy core. The first reader starts it sooner.
    if (state().language == "en" && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        static bool scheduled = false; // message thread
        if (!scheduled)
            juce::Timer::callAfterDelay(catalogueParseDelayMs, [] { embeddedCatalogueParse(); });
        scheduled = true;
        return;
    }
    embeddedCatalogueParse();
}

const std::vector<Locale>& locales()
{
    return catalogue().locales();
}

juce::String selection()
{
    return state().selection;
}

juce::String language()
{
    return state().language;
}

int revision()
{
    return state().revision;
}

juce::File preferenceFile()
{
    return preferences::file("language.json");
}

juce::String canonical(const juce::String& code)
{
    // No code names no language, and English is every catalogue's source
    // language: neither waits for the embedded catalogue.
    if (detail::catalogueOverride == nullptr)
    {
        if (code.isEmpty())
            return {};
        if (const auto base = code.replaceCharacter('_', '-').upToFirstOccurrenceOf("-", false, false);
            base.equalsIgnoreCase("en"))
            return "en";
    }
    return catalogue().canonical(code);
}

// The language of the user's locale environment, in the order the C library
// reads it for messages: LANGUAGE (a colon-separated list), then the first
// set one of LC_ALL, LC_MESSAGES and LANG. (The framework's display-language
// query is not used: on Linux it answers "German-Germany" style names and
// resets the process locale as a side effect.)
juce::String systemLanguageFrom(const std::function<juce::String(const char*)>& environment)
{
    juce::String locale;
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (locale = environment(name); locale.isNotEmpty())
            break;

    juce::StringArray candidates;
    if (localeLanguage(locale).isNotEmpty()) // LANGUAGE is ignored under the C locale
        candidates.addTokens(environment("LANGUAGE"), ":", "");
    candidates.add(locale);
    for (const auto& candidate : candidates)
    {
        const auto code = canonical(localeLanguage(candidate));
        if (code.isNotEmpty() && code != "system")
            return code;
    }
    return "en";
}

juce::String systemLanguage()
{
    return systemLanguageFrom(environmentVariable);
}

juce::String selectionFromFile(const juce::File& file)
{
    return selectionFromJson(preferences::read(file));
}

juce::String selectionFromJson(const juce::var& value)
{
    if (!value.isObject())
        return {};
    const auto stored = value["language"];
    return stored.isString() ? canonical(stored.toString()) : juce::String();
}

bool setLanguage(const juce::String& code, bool persist)
{
    const auto c = canonical(code);
    if (c.isEmpty())
        return false;
    auto& s = state();
    s.selection = c;
    s.language = c == "system" ? systemLanguage() : c;
    ++s.revision;
    if (!persist)
        return true;

    auto* object = new juce::DynamicObject();
    object->setProperty("version", 1);
    object->setProperty("language", c);
    return preferences::write(preferenceFile(), juce::var(object));
}

juce::String tr(const juce::String& english)
{
    detail::observe(english, detail::TextUse::translated);
    const auto& language = state().language;
    if (language == "en")
        return english; // the source text itself
    return catalogue().translate(language, english);
}

juce::String format(const juce::String& pattern, const juce::StringArray& arguments)
{
    auto result = tr(pattern);
    for (int n = 1; n <= arguments.size(); ++n)
        result = result.replace("%" + juce::String(n), arguments[n - 1]);
    detail::observe(result, detail::TextUse::formatted);
    return result;
}

juce::String format(const juce::String& pattern, std::initializer_list<juce::String> arguments)
{
    juce::StringArray list;
    for (const auto& argument : arguments)
        list.add(argument);
    return format(pattern, list);
}

juce::String languageChangedStatus(bool saved)
{
    return saved ? tr("Language changed") : tr("Language changed for this session. Could not save the preference.");
}

juce::String systemLanguageItemText()
{
    return tr("Use system language");
}

namespace
{
// Draws a text editor's placeholder in the language's font. The editor itself
// draws it in its input font, which lacks the glyphs of many scripts; changing
// that font would change new input too. Owned by the editor's properties.
class PlaceholderOverlay final : public juce::Component, public juce::ReferenceCountedObject
{
public:
    PlaceholderOverlay()
    {
        setInterceptsMouseClicks(false, false);
        setAccessible(false);
    }

    void show(bool own, juce::Colour newColour)
    {
        drawsText = own;
        colour = newColour;
        repaint();
    }

    void parentSizeChanged() override
    {
        if (auto* parent = getParentComponent())
            setBounds(parent->getLocalBounds());
    }

    void paint(juce::Graphics& g) override
    {
        auto* editor = dynamic_cast<juce::TextEditor*>(getParentComponent());
        if (!drawsText || editor == nullptr || editor->hasKeyboardFocus(false) || editor->getTotalNumChars() > 0)
            return;
        const auto text = editor->getTextToShowWhenEmpty();
        // The editor's own placeholder bounds: inside its border, from its indents.
        const auto border = editor->getBorder();
        const juce::Rectangle<int> bounds(editor->getLeftIndent(), editor->getTopIndent(),
                                          getWidth() - border.getLeftAndRight() - editor->getLeftIndent(),
                                          getHeight() - editor->getTopIndent());
        if (text.isEmpty() || bounds.isEmpty())
            return;
        const auto input = editor->getFont();
        g.setColour(colour);
        g.setFont(fontOptions(input.getHeight(), input.isBold()).toFont());
        g.drawText(text, bounds, textAlignment(text, editor->getJustificationType()), true);
    }

private:
    bool drawsText = false;
    juce::Colour colour;
};

// Shows the placeholder in `colour`: drawn by the editor in English or when its
// input font is the language's, else by the overlay over an invisible one.
void showPlaceholder(juce::TextEditor& editor, const juce::String& text, juce::Colour colour)
{
    const auto input = editor.getFont();
    // English keeps the editor's own drawing.
    const bool own = language() != "en" && fontOptions(input.getHeight(), input.isBold()).toFont().getTypefaceName() != input.getTypefaceName();
    auto& properties = editor.getProperties();
    auto* overlay = dynamic_cast<PlaceholderOverlay*>(properties["tembraPlaceholderOverlay"].getObject());
    if (overlay == nullptr && own)
    {
        overlay = new PlaceholderOverlay();
        properties.set("tembraPlaceholderOverlay", juce::var(overlay));
        editor.addAndMakeVisible(overlay);
        overlay->setBounds(editor.getLocalBounds());
    }
    if (overlay != nullptr)
        overlay->show(own, colour);
    editor.setTextToShowWhenEmpty(text, own ? juce::Colours::transparentBlack : colour);
}
} // namespace

void setPlaceholder(juce::TextEditor& editor, const juce::String& english, juce::Colour colour)
{
    editor.getProperties().set("tembraPlaceholder", english);
    editor.getProperties().set("tembraPlaceholderColour", static_cast<int>(colour.getARGB()));
    showPlaceholder(editor, tr(english), colour);
}

FontOptions fontOptionsFor(const juce::String& language, float height, bool bold)
{
    // Noto families of the set-up scripts, one per script that the default
    // sans-serif family does not cover.
    juce::String family;
    if (language == "ja")
        family = "Noto Sans CJK JP";
    else if (language == "ko")
        family = "Noto Sans CJK KR";
    else if (language == "zh-Hans")
        family = "Noto Sans CJK SC";
    else if (language == "zh-Hant")
        family = "Noto Sans CJK TC";
    else if (language == "hi")
        family = "Noto Sans Devanagari";
    else if (language == "th")
        family = "Noto Sans Thai";

    return FontOptions()
        .withName(family)
        .withHeight(height)
        .withStyle(bold ? "Bold" : "Regular")
        .withFallbacks({ "Noto Sans", "Noto Sans Devanagari", "Noto Sans Thai", "Noto Sans CJK SC", "Noto Sans CJK TC",
                         "Noto Sans CJK JP", "Noto Sans CJK KR" });
}

FontOptions fontOptions(float height, bool bold)
{
    return fontOptionsFor(language(), height, bold);
}

juce::Justification textAlignmentFor(const juce::String& language, const juce::String& text,
                                     juce::Justification justification)
{
    if (language != "ar" || !justification.testFlags(juce::Justification::left))
        return justification;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = static_cast<juce::uint32>(*p);
        if ((c >= 0x600 && c <= 0x6ff) || (c >= 0x750 && c <= 0x77f))
            return juce::Justification((justification.getFlags() & ~(juce::Justification::left | juce::Justification::right))
                                       | juce::Justification::right);
    }
    return justification;
}

juce::Justification textAlignment(const juce::String& text, juce::Justification justification)
{
    return textAlignmentFor(language(), text, justification);
}

void refreshAccessibility(juce::Component& component)
{
    detail::reformat(component);
    auto& properties = component.getProperties();
    if (auto* editor = dynamic_cast<juce::TextEditor*>(&component))
    {
        if (properties.contains("tembraPlaceholder"))
            showPlaceholder(*editor, tr(properties["tembraPlaceholder"].toString()),
                juce::Colour(static_cast<juce::uint32>(static_cast<int>(properties["tembraPlaceholderColour"]))));
        if (!static_cast<bool>(properties["tembraFixedLatinInput"]))
        {
            const auto current = editor->getFont();
            editor->applyFontToAllText(fontOptions(current.getHeight(), current.isBold()).toFont(), false);
        }
    }

    if (!static_cast<bool>(properties["tembraLiteralText"]))
    {
        juce::String text;
        if (auto* button = dynamic_cast<juce::Button*>(&component))
            text = button->getButtonText();
        else if (auto* label = dynamic_cast<juce::Label*>(&component);
                 label != nullptr && !label->isEditableOnSingleClick() && !label->isEditableOnDoubleClick())
            text = label->getText();
        if (text.isNotEmpty())
            component.setTitle(tr(text));
    }

    for (auto* child : component.getChildren())
        refreshAccessibility(*child);
}
} // namespace tembra::ui::i18n
