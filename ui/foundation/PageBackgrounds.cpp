/*
 * Paints the art behind a page's controls and behind a drawer. A page compares what its picture
 * depends on with what it last drew and passes the result to its layer, which calls paintPicture
 * for the drawing. All pages share one list of the last painted, which limits how many hold an
 * image at once. The drawer background keeps nothing and draws everything at each paint.
 */
#include "ui/foundation/PageBackgrounds.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"

#include <algorithm>

namespace
{
// Pages show one at a time: the pictures of the few last painted are kept.
constexpr std::size_t keptPictures = 3;

// Ordered from least to most recently painted. The pointers do not own their pages, and the list
// has no lock, so pages must be painted and destroyed on one thread.
std::vector<Tembra3PageBackground*>& recentlyPainted()
{
    static std::vector<Tembra3PageBackground*> list;
    return list;
}
} // namespace

Tembra3PageBackground::Tembra3PageBackground()
{
    setInterceptsMouseClicks(false, false);
    setAccessible(false);
}

Tembra3PageBackground::~Tembra3PageBackground()
{
    // Without this, a later paint of another page could release the layer of a destroyed one.
    auto& recent = recentlyPainted();
    recent.erase(std::remove(recent.begin(), recent.end(), this), recent.end());
}

bool Tembra3PageBackground::compactHeader(const juce::String& pageTitle)
{
    return pageTitle.containsIgnoreCase("FX") || pageTitle.containsIgnoreCase("MACRO");
}

void Tembra3PageBackground::paint(juce::Graphics& g)
{
    auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    if (lnf == nullptr)
        return;

    const int skin = static_cast<int>(lnf->getSkin());
    const int language = tembra::ui::i18n::revision();
    const int textSize = tembra::ui::typography::state().revision;
    // Size and scale are not compared here. A new input to paintPicture needs a field in Drawn and
    // a test here, or the old picture may stay on screen.
    const bool stale = drawn.lookAndFeel != lnf || drawn.skin != skin || drawn.language != language
                       || drawn.textSize != textSize || drawn.showWave != showWave || drawn.title != title
                       || drawn.subtitle != subtitle || drawn.sections != sections;
    if (stale)
    {
        drawn.lookAndFeel = lnf;
        drawn.skin = skin;
        drawn.language = language;
        drawn.textSize = textSize;
        drawn.showWave = showWave;
        drawn.title = title;
        drawn.subtitle = subtitle;
        drawn.sections = sections;
    }
    // Opaque, the page spares the window and tabs behind it every repaint
    // of its controls (the accent publish repaints them 20 times a second).
    const bool opaque = lnf->getPalette().background.isOpaque();
    if (isOpaque() != opaque)
        setOpaque(opaque);
    // Emptied at each paint because the callback is handed the list to fill, and areas of an
    // earlier paint must not linger.
    layer.covered.clear();
    if (coveredAreas)
        coveredAreas(layer.covered);
    layer.paint(g, *this, opaque, stale,
                [this, lnf](juce::Graphics& target) { paintPicture(target, *lnf); });

    if (layer.holdsImage())
    {
        auto& recent = recentlyPainted();
        // A page painted again and again is already last, so the list is left alone.
        if (recent.empty() || recent.back() != this)
        {
            recent.erase(std::remove(recent.begin(), recent.end(), this), recent.end());
            recent.push_back(this);
            // With A, B and C listed, painting D releases A's image, and A draws its picture anew
            // when next shown. This page was just put last, so it cannot be the one released.
            while (recent.size() > keptPictures)
            {
                recent.front()->layer.release();
                recent.erase(recent.begin());
            }
        }
    }
}

void Tembra3PageBackground::paintPicture(juce::Graphics& g, const Tembra3LookAndFeel& lnf) const
{
    using namespace tembra::ui;
    const auto& palette = lnf.getPalette();
    const auto bounds = getLocalBounds();

    module::backdrop(g, bounds, palette, module::identity(palette, title));
    module::header(g, bounds, palette, title, subtitle, compactHeader(title), showWave);

    for (const auto& section : sections)
    {
        const auto colour = palette.roleColour(section.accentRole);
        const auto& b = section.bounds;
        // Half a pixel in, so that a one-pixel outline centred on the edge covers whole pixels:
        // bounds of 10, 20, 200, 100 become 10.5, 20.5, 199, 99. An empty section gives size 0,
        // not a negative one.
        const juce::Rectangle<float> rect(static_cast<float>(b.getX()) + 0.5f, static_cast<float>(b.getY()) + 0.5f,
            static_cast<float>(juce::jmax(b.getWidth() - 1, 0)), static_cast<float>(juce::jmax(b.getHeight() - 1, 0)));
        module::panel(g, rect, palette, colour, section.emphasised, true);
        style::sectionIdentity(g, rect, palette, colour, section.title, section.subtitle, section.emphasised);
    }
}

Tembra3DrawerBackground::Tembra3DrawerBackground() = default;
Tembra3DrawerBackground::~Tembra3DrawerBackground() = default;

void Tembra3DrawerBackground::paint(juce::Graphics& g)
{
    auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    const auto palette = lnf != nullptr ? lnf->getPalette() : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);

    const auto bounds = getLocalBounds().toFloat();
    const float bx = bounds.getX() + 1.0f, by = bounds.getY() + 1.0f;
    const float bw = juce::jmax(bounds.getWidth() - 2.0f, 0.0f), bh = juce::jmax(bounds.getHeight() - 2.0f, 0.0f);
    constexpr float corner = 10.0f;

    // Two stacked shadows, the wide faint one first, both beneath the body. At a panelShadowAlpha
    // of 0.92 their alphas are 0.62 and 0.74, and they scale with it.
    g.setColour(palette.shadow.withAlpha(palette.panelShadowAlpha * 0.62f / 0.92f));
    g.fillRoundedRectangle(bx - 5.0f, by + 3.0f, bw + 10.0f, bh + 10.0f, 15.0f);
    g.setColour(palette.shadow.withAlpha(palette.panelShadowAlpha * 0.74f / 0.92f));
    g.fillRoundedRectangle(bx - 1.0f, by + 2.0f, bw + 2.0f, bh + 2.0f, 11.0f);

    const juce::Rectangle<float> body(bx, by, bw, bh);
    g.setGradientFill(
        juce::ColourGradient(palette.surface.brighter(0.055f), bx, by, palette.panelRaised, bx + bw, by + bh, false));
    g.fillRoundedRectangle(body, corner);

    // A radial glow centred on the top edge, 18 % across; the second point sets its radius. With
    // bw 400 that is 208 across and 120 down, about 240 px. It fades to the same colour at alpha
    // 0, so the hue does not shift.
    const auto sheen = palette.accent.withAlpha(0.055f);
    g.setGradientFill(
        juce::ColourGradient(sheen, bx + 0.18f * bw, by, sheen.withAlpha(0.0f), bx + 0.7f * bw, by + 120.0f, true));
    g.fillRoundedRectangle(body, corner);

    g.setColour(palette.accentSoft.withAlpha(0.82f));
    g.drawRoundedRectangle(body, corner, 1.0f);
    g.setColour(palette.accent.withAlpha(0.42f));
    // Starting 16 px in keeps the highlight clear of the 10 px corners.
    g.drawLine(bx + 16.0f, by + 1.0f, bx + bw - 16.0f, by + 1.0f, 1.0f);
}
