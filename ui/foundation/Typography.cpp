/*
 * Keeps the process-wide text size, stores it as a preference and applies it where text is drawn
 * or edited. setIndex() changes the shared state, scale() turns it into a factor, and the
 * typography drawing multiplies the context's font height by that factor before asking one locked
 * cache for the glyph layout. The i18n drawing functions sit on top: they translate, pick font and
 * alignment, and pass the unscaled font on, so the factor is applied once. Button roles are
 * independent of this and are written as component properties.
 */
#include "ui/foundation/Typography.h"

#include "ui/foundation/GlyphArrangementCache.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PreferenceFiles.h"
#include "ui/foundation/I18nTestHooks.h"

namespace tembra::ui::typography
{
namespace
{
// The lock travels with the cache it guards; each use of the cache below takes it first.
struct SharedCache
{
    juce::CriticalSection lock;
    GlyphArrangementCache cache;
};

SharedCache& sharedCache()
{
    static SharedCache instance;
    return instance;
}

// Restores the context's font when the drawing is done, whatever it drew.
struct ScopedFontRestore
{
    explicit ScopedFontRestore(juce::Graphics& graphics) : g(graphics), saved(graphics.getCurrentFont()) {}
    ~ScopedFontRestore() { g.setFont(saved); }
    juce::Graphics& g;
    // Also serves drawFittedText() as the unscaled font from which the scaled one is made.
    juce::Font saved;
};
} // namespace

State& state()
{
    // The preference file is read here once, when state() is first called; later changes come
    // through the returned reference or setIndex().
    static State instance { savedIndex(), 1 };
    return instance;
}

juce::File preferenceFile()
{
    return preferences::file("text-size.json");
}

int savedIndex()
{
    return indexFromJson(preferences::read(preferenceFile()));
}

int indexFromJson(const juce::var& value)
{
    if (!value.isObject())
        return 0;
    const auto percentage = value["percentage"];
    // The type is checked because a var would also convert a string: "110" in quotes or 110.0
    // gives index 0.
    if (!percentage.isInt() && !percentage.isInt64())
        return 0;
    // Compared in 64 bits, so a huge number is not cut down to one that happens to match.
    for (int i = 0; i < static_cast<int>(percentages.size()); ++i)
        if (static_cast<juce::int64>(percentage) == percentages[static_cast<std::size_t>(i)])
            return i;
    return 0;
}

bool setIndex(int index, bool persist)
{
    index = juce::jlimit(0, static_cast<int>(percentages.size()) - 1, index);
    auto& s = state();
    // Choosing the current size again leaves the revision alone, though with persist the file is
    // still written.
    if (index != s.index)
    {
        s.index = index;
        ++s.revision;
    }
    if (!persist)
        return true;
    auto* object = new juce::DynamicObject();
    object->setProperty("version", 1);
    // The percentage is stored, not the index, which is what indexFromJson() looks for.
    object->setProperty("percentage", percentages[static_cast<std::size_t>(index)]);
    // The var takes over the reference-counted object, so it needs no delete.
    return preferences::write(preferenceFile(), juce::var(object));
}

juce::String textSizeStatus(bool saved)
{
    // Reads the size in effect, which is the new one even if saving failed.
    auto status = i18n::tr("Text size") + ": " + juce::String(percentages[static_cast<std::size_t>(state().index)]) + "%";
    if (!saved)
        status += " / " + i18n::tr("Could not save the preference.");
    return status;
}

float scale()
{
    // state() hands out a writable reference, so the index is clamped again before the array is
    // read.
    return static_cast<float>(percentages[static_cast<std::size_t>(juce::jlimit(0, 3, state().index))]) / 100.0f;
}

void refreshTextEditors(juce::Component& component)
{
    // An editor inside a label takes the font its look-and-feel gives for that label, with no
    // factor added here.
    if (auto* editor = dynamic_cast<juce::TextEditor*>(&component))
    {
        juce::Font font = editor->getFont();
        if (auto* label = dynamic_cast<juce::Label*>(editor->getParentComponent()))
            font = label->getLookAndFeel().getLabelFont(*label);
        else
        {
            auto& properties = editor->getProperties();
            // The height is stored on the first visit only, so factors do not pile up: a 15 high
            // font becomes 18 at 120 % and then 19.5 at 130 %, not 23.4.
            if (!properties.contains("tembraNominalTextHeight"))
                properties.set("tembraNominalTextHeight", static_cast<double>(font.getHeight()));
            font = font.withHeight(static_cast<float>(static_cast<double>(properties["tembraNominalTextHeight"])) * scale());
        }
        // setFont() covers text typed from now on; the next call changes the text already there.
        editor->setFont(font);
        editor->applyFontToAllText(font);
    }
    for (auto* child : component.getChildren())
        refreshTextEditors(*child);
}

void drawFittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                    juce::Justification justification, int maximumLines, float minimumHorizontalScale)
{
    // Reported before the early return, so a text that is clipped away or has no room is observed
    // as well.
    i18n::detail::observe(text, i18n::detail::TextUse::drawn);
    ScopedFontRestore restore(g);
    const auto font = restore.saved.withHeight(restore.saved.getHeight() * scale());
    g.setFont(font);
    // Leaves before the cache is touched, so nothing is laid out for an invisible text; the font
    // is still restored on the way out.
    if (text.isEmpty() || area.getWidth() < 1 || area.getHeight() < 1 || !g.clipRegionIntersects(area))
        return;

    auto& shared = sharedCache();
    // Held to the end of the function, so clearArrangementCache() on another thread cannot come
    // between get() and draw().
    const juce::ScopedLock locked(shared.lock);
    const GlyphArrangementCache::Key key { shared.cache.fontIndex(font), text, area.getWidth(), area.getHeight(),
                                           justification.getFlags(), maximumLines, minimumHorizontalScale };
    // The key has no position, so the box's corner is supplied as a translation when drawing.
    shared.cache.get(key, font).draw(g, juce::AffineTransform::translation(static_cast<float>(area.getX()),
                                                                            static_cast<float>(area.getY())));
}

namespace detail
{
std::uint64_t arrangementsBuilt()
{
    const juce::ScopedLock locked(sharedCache().lock);
    return sharedCache().cache.built();
}

int cachedArrangements()
{
    const juce::ScopedLock locked(sharedCache().lock);
    return sharedCache().cache.size();
}

int cachedFonts()
{
    const juce::ScopedLock locked(sharedCache().lock);
    return sharedCache().cache.fontCount();
}

juce::Font cachedFont(int index)
{
    const juce::ScopedLock locked(sharedCache().lock);
    // The font is returned by value, so the caller's copy is made while the lock is held.
    return sharedCache().cache.font(index);
}

void clearArrangementCache()
{
    const juce::ScopedLock locked(sharedCache().lock);
    sharedCache().cache.clear();
}
} // namespace detail
} // namespace tembra::ui::typography

namespace tembra::ui::i18n
{
void drawFittedText(juce::Graphics& g, const juce::String& english, juce::Rectangle<int> area,
                    juce::Justification justification, int maximumLines, float minimumHorizontalScale)
{
    const auto text = tr(english);
    const auto saved = g.getCurrentFont();
    // Only height and boldness carry over to the language's font. The height stays unscaled
    // because the call below applies the text size.
    if (language() != "en")
        g.setFont(fontOptions(saved.getHeight(), saved.isBold()).toFont());
    typography::drawFittedText(g, text, area, textAlignment(text, justification), maximumLines, minimumHorizontalScale);
    // The inner function puts back the font it was given, which may be the language's font, so the
    // caller's own has to be restored here.
    g.setFont(saved);
}

void drawText(juce::Graphics& g, const juce::String& english, juce::Rectangle<int> area, juce::Justification justification,
              bool)
{
    drawFittedText(g, english, area, justification, 1, 0.72f);
}
} // namespace tembra::ui::i18n

namespace tembra::ui::style
{
juce::Font font(float height, bool bold)
{
    return i18n::fontOptions(height, bold).toFont();
}

void setButtonRole(juce::Button& button, ButtonRole role)
{
    auto& properties = button.getProperties();
    // A role can set two flags: chrome is quiet and chromeControl, primaryChrome is primaryAction
    // and chromeControl. The normal role clears all four.
    properties.set("quiet", role == ButtonRole::quiet || role == ButtonRole::chrome);
    properties.set("primaryAction", role == ButtonRole::primary || role == ButtonRole::primaryChrome);
    properties.set("destructiveAction", role == ButtonRole::destructive);
    properties.set("chromeControl", role == ButtonRole::primaryChrome || role == ButtonRole::chrome);
}
} // namespace tembra::ui::style
