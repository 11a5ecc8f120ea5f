// The HOME card frame and the three small cards painted with it: the FX face
// of the performance card, the scene map and DEZUV EDU. [message]
#include "ui/home/Tembra3Dashboard.h"

#include "engine/modulation/HomeScene.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PolylineStroke.h"
#include "ui/home/HomePaintKit.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace tembra::ui::home::paint;

// Used only as the total in drawFx's "used/total" text, so four active slots read "4/16".
constexpr int fxSlotCount = 16;
// One curve point per scope entry: drawDna indexes telemetry.scope from 0 to 127 while it shows
// output, so the scope must hold at least this many values.
constexpr int dnaPoints = 128;
constexpr float dnaPlotHeight = 62.0f;
constexpr float dnaSwing = 0.42f * dnaPlotHeight; // 26.04 px from the centre line
// Peaks at or below this count as silence. drawDna and dnaCaption test the same limit, which keeps
// the caption and the curve in agreement.
constexpr float silentPeak = 1.0e-6f;

juce::Rectangle<float> asFloat(const tembra::ui::Box& b)
{
    return { static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.w), static_cast<float>(b.h) };
}
} // namespace

// Insets the box by half a pixel so that a one-pixel outline falls on whole pixels: a box at 10,
// 20 of 100 by 50 becomes 10.5, 20.5 of 99 by 49. A zero width or height stays zero instead of
// turning negative.
void Tembra3Dashboard::panel(juce::Graphics& g, const tembra::ui::Box& box, const juce::String& title, juce::Colour accent,
                             bool active) const
{
    const juce::Rectangle<float> r { static_cast<float>(box.x) + 0.5f, static_cast<float>(box.y) + 0.5f,
                                     static_cast<float>(std::max(box.w - 1, 0)), static_cast<float>(std::max(box.h - 1, 0)) };
    tembra::ui::style::panelSurface(g, r, palette, accent, active, true);
    tembra::ui::style::sectionIdentity(g, r, palette, accent, title, {}, active);
}

// Paints only the surface and the slot count. The text ends 14 px from the right edge, since it
// starts 132 px before that edge and is 118 px wide.
void Tembra3Dashboard::drawFx(juce::Graphics& g) const
{
    const auto& b = performanceBox;
    tembra::ui::style::panelSurface(g, asFloat(b).reduced(0.5f), palette, categoryAccent(palette, 1), false, true);
    label(g, juce::String(processor.getActiveFxSlotCount()) + "/" + juce::String(fxSlotCount),
          { b.x + b.w - 132, b.y + 9, 118, 20 }, 11.0f, palette.textSecondary, juce::Justification::centredRight);
}

// Works with two positions: the one from value() carries the ring and the corner lines, while the
// one from displayValue() carries the live dot and the weights. The two part whenever the
// displayed value differs from the set one.
void Tembra3Dashboard::drawScenes(juce::Graphics& g) const
{
    const auto B = sceneMapBounds();
    if (isVectorWorkspace())
        if (const auto* bank = childWithId("home.scenes.bank"))
            label(g, "Layer", { bank->getX() - 8 - 54, bank->getY(), 54, bank->getHeight() }, 11.0f,
                  palette.textSecondary, juce::Justification::centredRight);

    const std::array<juce::Colour, 4> colours { sceneColour(0, categoryAccent(palette, 1)),
                                                sceneColour(1, juce::Colour(0xFF46BAFF)),
                                                sceneColour(2, categoryAccent(palette, 2)),
                                                sceneColour(3, categoryAccent(palette, 3)) };
    const auto anchors = sceneAnchors();

    g.setColour(palette.well);
    g.fillRoundedRectangle(B.expanded(7.0f), 4.0f);
    g.setColour(palette.accentSoft.withAlpha(0.3f));
    // Five lines each way cut the map into quarters and include both edges.
    for (int k = 0; k <= 4; ++k)
    {
        const float fx = B.getX() + static_cast<float>(k) * B.getWidth() / 4.0f;
        const float fy = B.getY() + static_cast<float>(k) * B.getHeight() / 4.0f;
        g.drawLine(fx, B.getY(), fx, B.getBottom(), 1.0f);
        g.drawLine(B.getX(), fy, B.getRight(), fy, 1.0f);
    }

    // Maps the unit square to the map with y pointing up, hence the subtraction from the bottom.
    // In a map of 200 by 100 at the origin, 0.25, 0.75 lands on 50, 25.
    const auto at = [&B](float x, float y) { return juce::Point<float> { B.getX() + x * B.getWidth(), B.getBottom() - y * B.getHeight() }; };
    const auto P = at(value("vectorX", 0.0f) / 100.0f, value("vectorY", 0.0f) / 100.0f);
    const float dX = displayValue("vectorX", 0.0f), dY = displayValue("vectorY", 0.0f);
    const auto L = at(dX / 100.0f, dY / 100.0f);
    std::array<std::array<float, 2>, 4> anchorPairs {};
    for (size_t k = 0; k < 4; ++k)
        anchorPairs[k] = { anchors[k].x, anchors[k].y };
    // The weights come from the displayed position, so the line strength and the bars under the
    // corner buttons move with it while the ring stays at the set position.
    const auto weights = tembra::homeSceneWeights(dX / 100.0f, dY / 100.0f, anchorPairs);

    for (int k = 0; k < 4; ++k)
    {
        const auto c = colours[static_cast<size_t>(k)];
        const float w = static_cast<float>(weights[static_cast<size_t>(k)]);
        const auto A = at(anchors[static_cast<size_t>(k)].x, anchors[static_cast<size_t>(k)].y);
        // Opacity runs from 0.3 at weight 0 to 0.7 at weight 1, so a corner without weight still
        // keeps a visible line.
        g.setColour(c.withAlpha(0.3f + 0.4f * w));
        g.drawLine({ A, P }, 1.0f);
        const auto disc = juce::Rectangle<float>(20.0f, 20.0f).withCentre(A);
        // The disc is filled after the line is drawn, which hides the line's end behind the
        // letter.
        g.setColour(palette.well);
        g.fillEllipse(disc);
        g.setColour(c);
        g.drawEllipse(disc, k == selectedSceneCorner ? 2.0f : 1.0f);
        const juce::Point<int> centre { static_cast<int>(A.x), static_cast<int>(A.y) };
        label(g, juce::String::charToString(static_cast<juce::juce_wchar>('A' + k)),
              juce::Rectangle<int>(16, 16).withCentre(centre), 9.0f, c, juce::Justification::centred);
        // Corner buttons are looked up by a zero-based number. A corner without a button gets no
        // weight bar, but its disc and line are still painted.
        if (const auto* button = childWithId("home.scenes.corner" + juce::String(k)))
        {
            const juce::Rectangle<float> track { static_cast<float>(button->getX()), static_cast<float>(button->getBottom() + 4),
                                                 static_cast<float>(button->getWidth()), 3.0f };
            g.setColour(c.withAlpha(0.14f));
            g.fillRoundedRectangle(track, 1.0f);
            g.setColour(c);
            // The weight is clamped before it scales the bar, so the fill cannot leave its track.
            g.fillRoundedRectangle(track.withWidth(track.getWidth() * std::clamp(w, 0.0f, 1.0f)), 1.0f);
        }
    }

    g.setColour(palette.text);
    g.drawEllipse(juce::Rectangle<float>(8.0f, 8.0f).withCentre(P), 1.8f);
    // The dot needs live telemetry and a sounding voice; otherwise only the ring marks a position.
    if (telemetryLive && telemetry.activeVoiceCount > 0)
    {
        g.setColour(categoryAccent(palette, 1));
        g.fillEllipse(juce::Rectangle<float>(5.0f, 5.0f).withCentre(L));
    }

    // Backdrops behind the dial columns of the OSC MIX, TONE and FX banks.
    const int bank = activeSceneBank();
    // Other banks get no backdrops, so anything that must be painted for every bank has to come
    // before this return.
    if (bank < 0 || bank > 2)
        return;
    g.setColour(palette.well.withAlpha(0.55f));
    // Bank 1 has five dial columns, banks 0 and 2 have four. A column missing either its dial or
    // its output is skipped.
    for (int n = 1; n <= (bank == 1 ? 5 : 4); ++n)
    {
        const juce::String suffix = n == 5 ? "5" : juce::String(n);
        const auto* dial = childWithId("home.scenes.dial" + suffix);
        const auto* output = childWithId("home.scenes.output" + suffix);
        if (dial == nullptr || output == nullptr)
            continue;
        // The backdrop starts 4 px above the dial and ends 5 px below the output. With the dial at
        // y 100 and the output ending at 180, it starts at 96 and is 89 high.
        const int top = dial->getY() - 4;
        g.fillRoundedRectangle(juce::Rectangle<int>(dial->getX(), top, dial->getWidth(),
                                                    std::max(output->getBottom() + 5 - top, 0))
                                   .toFloat(),
                               4.0f);
    }
}

// Paints in two passes. The still layer draws the frame, the well and the centre line and returns;
// any other layer draws the caption and the curve on top without clearing what is below.
void Tembra3Dashboard::drawDna(juce::Graphics& g, CardLayer layer) const
{
    // The SUB / NOISE and DORAZI panels cover the whole card while open.
    for (const auto* child : getChildren())
        if (child != &viduduVozorPanel && child->isVisible() && child->getBounds().contains(rect(dnaBox)))
            return;

    const auto& b = dnaBox;
    const auto accent1 = categoryAccent(palette, 1);
    const juce::Rectangle<float> P { static_cast<float>(b.x + 14), static_cast<float>(b.y + 52),
                                     static_cast<float>(b.w - 28), dnaPlotHeight };
    const float c = P.getY() + dnaPlotHeight / 2.0f;
    if (layer == CardLayer::still)
    {
        panel(g, b, "DEZUV EDU", accent1, true);
        g.setColour(palette.well);
        g.fillRoundedRectangle(P, 3.0f);
        // The caption above the plot (drawn over this) never reaches the centre line.
        g.setColour(palette.grid.withAlpha(0.6f));
        g.drawHorizontalLine(juce::roundToInt(c), P.getX(), P.getRight());
        return;
    }

    float peak = 0.0f;
    for (const float s : telemetry.scope)
        peak = std::max(peak, std::abs(s));
    // Chooses between the real scope and the drawn preview by the same test as dnaCaption().
    // Change both together, or the caption will name the wrong curve.
    const bool output = telemetryLive && peak > silentPeak;

    // The caption's 9 px glyphs, centred in its 15 px box, keep a row clear
    // above and below: a frame that repaints only the plot leaves it out.
    const juce::Rectangle<int> captionBox { b.x + 14, b.y + 34, b.w - 28, 15 };
    if (g.clipRegionIntersects(captionBox.reduced(0, 1)))
    {
        const int kind = dnaCaption();
        const char* caption = kind == 2 ? "OUTPUT / AUTO SCALE"
                                        : (kind == 0 ? "DNA PREVIEW / VISUALS OFF" : "DNA PREVIEW / PLAY A NOTE");
        label(g, caption, captionBox, 9.0f, palette.textSecondary, juce::Justification::centredLeft);
        // Recorded only when the caption is really painted, so it tells what is on screen and not
        // what dnaCaption() would answer now.
        dnaCaptionShown = kind;
    }

    const float mass = value("soundDnaMass", 0.0f) / 100.0f;
    const float grain = value("soundDnaGrain", 0.0f) / 100.0f;
    const float motion = value("soundDnaMotion", 0.0f) / 100.0f;
    // Leaves headroom above the loudest sample: a peak of 0.5 gives a scale of about 1.74 and
    // draws at about 0.87 of the swing. The floor caps the scale at 10000, so very faint signals
    // draw smaller than that.
    const float scale = 1.0f / std::max(1.15f * peak, 0.0001f);
    juce::Path curve;
    // A path point takes three floats, a marker and two coordinates.
    curve.preallocateSpace(3 * dnaPoints + 3);
    for (int i = 0; i < dnaPoints; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(dnaPoints - 1);
        // The preview's height grows from 0.35 to 0.85 as mass goes from 0 to 1, and its cycles
        // from 2 to 3.5 as motion does. Grain bends the phase with a seven-cycle sine, by up to
        // one radian at full grain.
        float v;
        if (output)
            v = std::clamp(telemetry.scope[static_cast<size_t>(i)] * scale, -1.0f, 1.0f);
        else
            v = (0.35f + 0.5f * mass)
                * std::sin(juce::MathConstants<float>::pi * t * (4.0f + 3.0f * motion)
                           + grain * std::sin(14.0f * juce::MathConstants<float>::pi * t));
        // Subtracting makes positive samples rise, because y grows downwards.
        const juce::Point<float> point { P.getX() + P.getWidth() * t, c - dnaSwing * v };
        if (i == 0)
            curve.startNewSubPath(point);
        else
            curve.lineTo(point);
    }
    g.setGradientFill({ accent1, P.getX(), 0.0f, categoryAccent(palette, 2), P.getRight(), 0.0f, false });
    tembra::ui::module::strokeLines(g, curve, juce::PathStrokeType(1.6f));
}

// Which caption the live band shows: 0 visuals off, 1 play a note, 2 the
// output scope (a live telemetry copy with sound in it).
int Tembra3Dashboard::dnaCaption() const
{
    float peak = 0.0f;
    for (const float s : telemetry.scope)
        peak = std::max(peak, std::abs(s));
    // Live sound wins over the quality setting, so the output caption appears even when
    // lastQuality is 0.
    if (telemetryLive && peak > silentPeak)
        return 2;
    return lastQuality == 0 ? 0 : 1;
}
