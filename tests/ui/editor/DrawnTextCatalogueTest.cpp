// Every text the editor shows has an entry in the English table of the
// embedded catalogue: the fixture records every text that reaches tr and the
// text drawing calls while it opens each page, workspace, view, FX editor,
// drawer, menu and the game, paints every component (hidden ones too), and
// takes the button, label, combo-box item, section header, tooltip and
// placeholder texts of the component tree. A text tr would look up and not
// find (as tr splits it: piece by piece) fails the test, listed with where it
// was seen. The list is also written to drawn-texts-missing.tsv in the build
// folder.
#include "engine/modulation/ModDestination.h"
#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "tests/support/ScratchUserDataFolder.h"
#include "tests/ui/editor/EditorTestKit.h"
#include "ui/foundation/EmbeddedCatalogue.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/I18nTestHooks.h"
#include "ui/fx/FxPageShell.h"
#include "ui/modulation/ModulationRouteEncoding.h"
#include "tests/support/TestPaths.h"

#include <map>
#include <typeinfo>
#include <set>

using tembra::test::editor::EditorFixture;
using Tab = Tembra3AudioProcessorEditor::Tab;
namespace i18n = tembra::ui::i18n;

namespace
{
// Text -> the first place it was seen.
struct Recording
{
    std::map<juce::String, juce::String> translated, formatted, drawn, shown;
    juce::String place;
};
Recording* recording = nullptr;

void note(const juce::String& text, i18n::detail::TextUse use)
{
    auto& into = use == i18n::detail::TextUse::translated ? recording->translated
                 : use == i18n::detail::TextUse::formatted ? recording->formatted
                                                            : recording->drawn;
    into.emplace(text, recording->place);
}

bool flagged(const juce::Component* c, const char* property)
{
    return c != nullptr && static_cast<bool>(c->getProperties()[property]);
}

// The item texts of a menu and its submenus; of a menu of names (a literal
// combo box) only its section headers.
void addMenu(const juce::PopupMenu& menu, std::map<juce::String, juce::String>& into, const juce::String& place,
             bool headersOnly = false)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (const auto& item = it.getItem(); item.text.isNotEmpty() && (item.isSectionHeader || !headersOnly))
            into.emplace(item.text, place);
}

// Where a component sits: the component IDs (else class names) of it and its
// parents up to the editor, innermost last.
juce::String pathOf(const juce::Component& c)
{
    juce::StringArray parts;
    for (auto* p = &c; p != nullptr && p->getParentComponent() != nullptr; p = p->getParentComponent())
        if (p->getComponentID().isNotEmpty())
            parts.insert(0, p->getComponentID());
    if (parts.isEmpty())
        parts.add(typeid(c).name());
    return parts.joinIntoString(" > ");
}

// Texts a component shows through the look-and-feel (which translates them
// when it draws) or when the user points at it or opens it.
void collectShown(juce::Component& c, std::map<juce::String, juce::String>& into, const juce::String& view)
{
    const auto place = view + ": " + pathOf(c);
    const bool literal = flagged(&c, "tembraLiteralText") || flagged(c.getParentComponent(), "tembraLiteralText");
    if (auto* combo = dynamic_cast<juce::ComboBox*>(&c); combo != nullptr && literal)
        addMenu(*combo->getRootMenu(), into, place, true);
    if (!literal)
    {
        auto* parent = c.getParentComponent();
        const bool valueLabel = dynamic_cast<juce::Slider*>(parent) != nullptr || dynamic_cast<juce::ComboBox*>(parent) != nullptr;
        if (auto* button = dynamic_cast<juce::Button*>(&c))
            into.emplace(button->getButtonText(), place);
        else if (auto* label = dynamic_cast<juce::Label*>(&c);
                 label != nullptr && !valueLabel && !label->isEditableOnSingleClick() && !label->isEditableOnDoubleClick())
            into.emplace(label->getText(), place);
        else if (auto* combo = dynamic_cast<juce::ComboBox*>(&c))
        {
            addMenu(*combo->getRootMenu(), into, place);
            into.emplace(combo->getTextWhenNothingSelected(), place);
        }
    }
    if (auto* tip = dynamic_cast<juce::SettableTooltipClient*>(&c))
        into.emplace(tip->getTooltip(), place);
    if (c.getProperties().contains("tembraPlaceholder"))
        into.emplace(c.getProperties()["tembraPlaceholder"].toString(), place);
    for (auto* child : c.getChildren())
        collectShown(*child, into, view);
}

// Paints the component on its own, whether or not it is showing, so hidden
// views and drawers draw their texts too.
void paintEach(juce::Component& c, const juce::String& view)
{
    recording->place = view + ": " + pathOf(c);
    const int w = std::min(c.getWidth(), 2400), h = std::min(c.getHeight(), 1600);
    if (w > 0 && h > 0)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        c.paintEntireComponent(g, true);
    }
    for (auto* child : c.getChildren())
        paintEach(*child, view);
}

// The embedded catalogue with its English table as the table of a language
// "check": translate() runs every rule over it (it never looks up English).
const tembra::ui::i18n::Catalogue& englishCheck()
{
    static const auto catalogue = [] {
        const auto bytes = i18n::embeddedCatalogue();
        auto root = juce::JSON::parse(juce::String::fromUTF8(bytes.data, static_cast<int>(bytes.size)));
        auto* translations = new juce::DynamicObject();
        translations->setProperty("check", root["translations"]["en"]);
        root.getDynamicObject()->setProperty("translations", juce::var(translations));
        const auto json = juce::JSON::toString(root, true).toStdString();
        return i18n::Catalogue::parse(json.data(), json.size());
    }();
    return catalogue;
}

bool hasLetter(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (juce::CharacterFunctions::isLetter(*p))
            return true;
    return false;
}

// See DrawnTexts::isKnownReadout.
const char* const builtReadouts = R"(
#  *
# Hz
# Hz -> # Hz
#.# dB -> #.# dB
-#.# dB -> -#.# dB
#.# st -> #.# st
A # Hz
A #.# %
A #.# dB
A #.# st
A -#.# dB
A #ms
D #ms
DL #.#ms
H #.#ms
R #ms
S #%
v#.#.#
)";

class DrawnTexts : public EditorFixture
{
protected:
    tembra::test::ScratchUserDataFolder scratch;
    Recording record;

    void SetUp() override
    {
        recording = &record;
        i18n::detail::textObserver = note;
        open();
        editor->setSize(editor->getWidth(), editor->getHeight());
    }
    void TearDown() override
    {
        i18n::detail::textObserver = nullptr;
        recording = nullptr;
    }

    // Lays out, paints and walks the editor as it stands now: all of it, or
    // the page area while only the page's view changes.
    void visit(const juce::String& place, const char* partId = nullptr)
    {
        record.place = place;
        editor->resized();
        auto* part = partId != nullptr ? find(partId) : editor.get();
        ASSERT_NE(part, nullptr) << partId;
        paintEach(*part, place);
        if (part == editor.get())
            picture();
        collectShown(*part, record.shown, place);
    }

    void visitEverything()
    {
        visit("editor");
        for (int tab = 0; tab < Tembra3AudioProcessorEditor::tabCount; ++tab)
        {
            editor->showEditorPage(tab);
            visit("page " + juce::String(tab));
        }
        for (int page = 0; page < 16; ++page)
        {
            editor->openWorkspace(page);
            visit("workspace " + juce::String(page));
        }
        for (int view = 0; view <= 6; ++view)
        {
            editor->showSourceWorkspace(view, false);
            visit("sources view " + juce::String(view));
            for (int oscillator = 0; oscillator < 4; ++oscillator)
            {
                editor->selectWorkspaceSource(oscillator);
                visit("sources view " + juce::String(view) + " oscillator " + juce::String(oscillator), "pages");
            }
        }
        for (int view = 0; view <= 4; ++view)
        {
            editor->showEditorPage(static_cast<int>(Tab::character));
            editor->selectCharacterView(view);
            visit("character view " + juce::String(view), "pages");
        }
        for (int filter = 0; filter < 4; ++filter)
        {
            editor->showFilterWorkspace(filter);
            visit("filter " + juce::String(filter), "pages");
        }
        for (bool scenes : { true, false })
        {
            editor->showVectorWorkspace(scenes);
            visit(scenes ? "scenes" : "vector");
        }
        editor->showEditorPage(static_cast<int>(Tab::fx));
        for (int type = 1; type <= 43; ++type)
        {
            processor->setFxSlotType(0, type);
            editor->getTabPageControls().fx.selectedSlot = 0;
            editor->getFxPageShell()->updateFxRackUi();
            visit("FX type " + juce::String(type), "page.fx");
        }
        editor->showEditorPage(static_cast<int>(Tab::home));
        for (const char* drawer : { "preset.save", "preset.browse", "history.compare" })
        {
            click(drawer);
            visit(juce::String("drawer ") + drawer);
            click(drawer);
        }
        addMenu(editor->buildToolsMenu(), record.shown, "OPTIONS menu");
        editor->showEditorPage(static_cast<int>(Tab::home));
        editor->logoMenuChosen(1);
        visit("game");
    }

    // Names the editor lists as they are: the processor's parameter names
    // (the host shows the same) and the modulation destinations of the
    // engine's catalogue (thousands of generated names such as "OSC 2 Fine").
    std::set<juce::String> catalogueNames() const
    {
        std::set<juce::String> names;
        for (auto* parameter : processor->getParameters())
            names.insert(parameter->getName(1024));
        for (int d = 0; d <= tembra::ui::highestSynthTarget; ++d)
            names.insert(tembra::modDestinationDescriptor(static_cast<tembra::ModDestination>(d)).name);
        for (int f = 1; f <= tembra::ui::highestFxTarget; ++f)
            names.insert(tembra::fxModDestinationName(static_cast<tembra::FxModDestination>(f)));
        // The content's own names: presets with their banks, characters and
        // genres, and wavetables with their groups.
        for (const auto& entry : processor->getPresetManager().entries)
            for (const auto& name : { entry.name, entry.bank, entry.character, entry.genre, entry.author, entry.id })
                names.insert(name);
        for (const auto& entry : processor->getWavetableLibrary().getEntries())
            for (const auto& name : { entry.name, entry.group, entry.group.toUpperCase(), entry.bank })
                names.insert(name);
        return names;
    }

    // Texts that read the same in every language ("#" stands for any run of
    // digits, a trailing "*" for any text): numbers with units and their
    // changes, the scene lanes and envelope stages named by letters (A, D, S,
    // R, H, DL) with their values, the version, and an FX slot row ("#  *":
    // its number, then the name, which is translated when the row paints).
    // (Checked piece by piece, as tr splits a text.)
    static bool isKnownReadout(const juce::String& text)
    {
        static const juce::StringArray patterns = [] {
            juce::StringArray list;
            list.addLines(juce::String::fromUTF8(builtReadouts));
            list.removeEmptyStrings();
            return list;
        }();
        juce::String shape;
        for (int i = 0; i < text.length(); ++i)
            if (!juce::CharacterFunctions::isDigit(text[i]))
                shape += text[i];
            else if (i == 0 || !juce::CharacterFunctions::isDigit(text[i - 1]))
                shape += '#';
        shape = shape.trim();
        for (const auto& pattern : patterns)
            if (pattern.endsWithChar('*') ? shape.startsWith(pattern.dropLastCharacters(1)) : shape == pattern)
                return true;
        return false;
    }

    // Missing pieces of every recorded text, with the place it was first seen.
    std::map<juce::String, juce::String> missing() const
    {
        std::map<juce::String, juce::String> out;
        const auto names = catalogueNames();
        const auto& catalogue = englishCheck();
        // A format result joined into a longer text is a translated piece of it.
        std::set<juce::String> formattedPieces;
        for (const auto& [text, place] : record.formatted)
            formattedPieces.insert(text.trim());
        auto check = [&](const std::map<juce::String, juce::String>& texts) {
            for (const auto& [text, place] : texts)
                if (names.count(text) == 0 && record.formatted.count(text) == 0) // a format result is translated
                    for (const auto& piece : i18n::detail::piecesWithoutEntry(catalogue, "check", text))
                        if (hasLetter(piece) && names.count(piece) == 0 && formattedPieces.count(piece.trim()) == 0
                            && !isKnownReadout(piece))
                            out.emplace(piece, place);
        };
        check(record.translated);
        check(record.shown);
        // A text drawn as it is, never given to tr, is English that skipped
        // the translation layer.
        std::map<juce::String, juce::String> untranslated;
        for (const auto& [text, place] : record.drawn)
            if (record.translated.count(text) == 0)
                untranslated.emplace(text, place);
        check(untranslated);
        return out;
    }
};
} // namespace

TEST_F(DrawnTexts, EveryTextTheEditorShowsHasAnEnglishEntry)
{
    visitEverything();
    EXPECT_GT(record.translated.size(), 500u) << "the recording saw too little: is the observer wired?";

    const auto gaps = missing();
    juce::String listing, tsv;
    for (const auto& [text, place] : gaps)
    {
        listing << "\n  \"" << text << "\"  (" << place << ")";
        tsv << text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t") << "\t" << place << "\n";
    }
    juce::File(TEMBRA_TEST_OUTPUT_DIR).getChildFile("drawn-texts-missing.tsv").replaceWithText(tsv);
    EXPECT_TRUE(gaps.empty()) << gaps.size() << " shown texts have no entry in the English table:" << listing;
}
