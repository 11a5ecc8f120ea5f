/*
 * Draws a three-band sound display in one of seven modes, clipped to a given area.
 * renderColourOrgan fills the background, turns quality and atmosphere bits into flags, builds a
 * three-column layout and passes them to the drawing function the mode id selects. Circles and
 * bars follow the band levels, the waveform follows a ring of recent scope traces, and the terrain
 * is copied from a cached picture redrawn at a limited rate. At quality 0 the flags are off and
 * the levels read here count as zero, so the shapes drawn here rest.
 */
#include "ui/home/vizer/ColourOrgan.h"

#include "ui/foundation/I18n.h"
#include "ui/foundation/Typography.h"
#include "ui/home/artwork/Artwork.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui::vizer
{
namespace
{
constexpr float twoPi = 6.2831855f;

const std::array<juce::Colour, 3> organColours { artwork::organColour(0), artwork::organColour(1), artwork::organColour(2) };

struct Layout
{
    // The order of these fields matters: members are initialised as declared, and column is
    // computed from w.
    float x0, y0, w, h, column;

    // Leaves a 20 pixel margin on each side and never lets a size go negative. An area 340 wide
    // gives w 300 and column 100, with band centres 50, 150 and 250 from x0.
    explicit Layout(juce::Rectangle<int> area)
        : x0(static_cast<float>(area.getX()) + 20.0f), y0(static_cast<float>(area.getY()) + 20.0f),
          w(std::max(static_cast<float>(area.getWidth()) - 40.0f, 0.0f)), h(std::max(static_cast<float>(area.getHeight()) - 40.0f, 0.0f)),
          column(w / 3.0f)
    {
    }

    float centreOf(int band) const { return x0 + column * (static_cast<float>(band) + 0.5f); }
};

float levelOf(const ColourOrganInputs& in, int band)
{
    return in.visualQuality >= 1 ? in.bands[static_cast<std::size_t>(band)] : 0.0f;
}

void fittedLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Colour colour)
{
    g.setColour(colour);
    g.setFont(tembra::ui::style::font(11.0f));
    tembra::ui::typography::drawFittedText(g, text, box.toType<int>(), juce::Justification::centred, 1, 0.72f);
}

// Serves two modes. With rings set, the three bands share one centre and differ in radius;
// otherwise each has a circle in its own column.
void drawOrbs(juce::Graphics& g, const ColourOrganInputs& in, const Layout& l, const VizerFlags& flags, bool rings)
{
    const int ringCount = in.visualQuality >= 2 ? 6 : 3;
    const int points = in.visualQuality >= 2 ? 96 : 48;
    const float time = static_cast<float>(in.clock);
    // The floor avoids dividing by zero and keeps near silence from being blown up to full wobble.
    const float peak = std::max(in.outputPeak, 0.02f);
    for (int i = 0; i < 3; ++i)
    {
        const auto colour = organColours[static_cast<std::size_t>(i)];
        const float G = levelOf(in, i);
        const auto fi = static_cast<float>(i);
        const juce::Point<float> centre = rings ? juce::Point<float> { l.x0 + 0.5f * l.w, l.y0 + 0.5f * l.h }
                                                : juce::Point<float> { l.centreOf(i), l.y0 + 0.46f * l.h };
        // Level swells the radius: a separate orb grows from 0.2 of the column at rest to 0.284 at
        // full level.
        const float R = rings ? std::min(l.w, l.h) * ringFactor(i) * (1.0f + 0.18f * G) : 0.2f * l.column * (1.0f + 0.42f * G);

        if (flags.halos)
        {
            const float rg = R * (1.8f + 0.3f * G);
            g.setGradientFill(juce::ColourGradient(colour.withAlpha(0.08f + 0.24f * G), centre, juce::Colours::transparentBlack,
                                                   centre.translated(rg, 0.0f), true));
            g.fillEllipse(centre.x - rg, centre.y - rg, 2.0f * rg, 2.0f * rg);
        }
        // Counting down draws the widest ring first, so the bright core at k 1 ends up on top.
        // With six rings the outermost is 1.335 times R.
        for (int k = ringCount; k >= 1; --k)
        {
            const float rk = R * (1.0f + 0.067f * static_cast<float>(k - 1));
            juce::Path ring;
            // The extra point at a full turn brings the outline round to its starting angle.
            for (int j = 0; j <= points; ++j)
            {
                const float theta = twoPi * static_cast<float>(j) / static_cast<float>(points);
                // Spreads the points across the 128 scope samples, with an offset of 31 per band
                // so the bands do not wobble alike. Band 1 at point 48 of 96 reads sample 31 + 63
                // = 94.
                const float s = in.telemetryLive ? in.scope[static_cast<std::size_t>((31 * i + (127 * j) / points) % 128)] / peak : 0.0f;
                // The lobe counts 5 and 9 are whole numbers, so both sine terms match where the
                // outline meets itself. The sum is multiplied by the level, so a silent band is a
                // plain circle.
                const float wobble = 0.065f * std::sin(5.0f * theta + (0.7f + 0.15f * fi) * time + 0.25f * static_cast<float>(k - 1))
                                     + 0.055f * std::sin(9.0f * theta - 0.6f * time) + 0.06f * s;
                const float radius = rk * (1.0f + G * wobble);
                const juce::Point<float> p { centre.x + radius * std::cos(theta), centre.y + radius * std::sin(theta) };
                if (j == 0)
                    ring.startNewSubPath(p);
                else
                    ring.lineTo(p);
            }
            if (k == 1)
                artwork::luminousStroke(g, ring, colour.interpolatedWith(juce::Colours::white, 0.55f * G).withAlpha(0.25f + 0.7f * G), 1.1f + G,
                                        flags.halos);
            else
                artwork::luminousStroke(g, ring, colour.withAlpha((0.025f + 0.07f * G) * static_cast<float>(ringCount - k + 1)), 0.65f, false);
        }
        const float o = in.onsetImpulse;
        if (o > 0.02f && in.visualQuality >= 1)
        {
            // The ring spreads as the impulse fades: from R at 1, through 1.35 R at 0.5, towards
            // 1.7 R, losing opacity on the way.
            const float ro = R * (1.0f + 0.7f * (1.0f - o));
            g.setColour(colour.withAlpha(G * o * 0.4f));
            g.drawEllipse(centre.x - ro, centre.y - ro, 2.0f * ro, 2.0f * ro, 1.0f);
        }
        // Sparks need a column of their own, so the shared-centre mode leaves them out.
        if (!rings && flags.trail)
            artwork::sparks(g, { l.centreOf(i) - 0.4f * l.column, l.y0 + 30.0f, 0.8f * l.column, std::max(centre.y - l.y0, 40.0f) }, colour, time, G,
                            i, flags.halos, in.visualQuality);
        const auto percent = juce::String(static_cast<int>(std::lround(100.0f * G)));
        // Labels sit at the foot of their columns in both modes, even when the circles share a
        // centre.
        fittedLabel(g, tembra::ui::i18n::tr(in.bandNames[static_cast<std::size_t>(i)]) + "  " + percent + "%",
                    { std::trunc(l.x0 + l.column * fi), std::trunc(l.y0 + l.h - 24.0f), std::trunc(l.column), 20.0f }, colour);
    }
}

// Draws a faint track per band, the filled part over it, then a peak line and a label that appear
// even when the band is silent.
void drawBars(juce::Graphics& g, const ColourOrganInputs& in, const Layout& l, const VizerFlags& flags)
{
    // Of the 98 pixels taken from the height, 40 lie above the bars and 58 below, where the label
    // goes.
    const float top = l.y0 + 40.0f, hb = l.h - 98.0f, bottom = top + hb;
    const float time = static_cast<float>(in.clock);
    for (int i = 0; i < 3; ++i)
    {
        const auto colour = organColours[static_cast<std::size_t>(i)];
        const float G = levelOf(in, i);
        const float bw = 0.48f * l.column;
        const float x = l.centreOf(i) - 0.24f * l.column;
        g.setColour(colour.withAlpha(0.04f));
        g.fillRoundedRectangle(x, top, bw, hb, 7.0f);
        if (G > 0.002f)
        {
            // y grows downwards, so the fill hangs from yT to bottom: a track of 200 at level 0.25
            // has its top edge 50 above the bottom.
            const float yT = bottom - hb * G;
            const float fill = std::max(bottom - yT, 0.0f);
            if (flags.halos)
            {
                g.setColour(colour.withAlpha(0.07f * G));
                g.fillRoundedRectangle(x - 11.0f, yT - 4.0f, std::max(bw + 22.0f, 0.0f), std::max(fill + 8.0f, 0.0f), 15.0f);
            }
            juce::ColourGradient body(colour.interpolatedWith(juce::Colours::white, 0.65f).withAlpha(0.7f), 0.0f, yT, colour.withAlpha(0.18f), 0.0f,
                                      bottom, false);
            body.addColour(0.17, colour.withAlpha(0.95f));
            g.setGradientFill(body);
            g.fillRoundedRectangle(x, yT, bw, fill, 5.0f);
            g.setColour(in.background.withAlpha(0.42f));
            // Lines in the background colour cut the fill into segments. They are placed from the
            // track, not from the fill, so they stay still while the level moves.
            for (int j = 1; j <= 19; ++j)
            {
                const float y = top + hb * static_cast<float>(j) / 20.0f;
                if (y >= yT)
                    g.drawLine(x, y, x + bw, y, 1.0f);
            }
            juce::Path cap;
            cap.startNewSubPath(x, yT);
            cap.lineTo(x + bw, yT);
            artwork::luminousStroke(g, cap, colour.interpolatedWith(juce::Colours::white, 0.7f).withAlpha(G), 1.6f, flags.halos);
            if (flags.trail)
                artwork::sparks(g, { x - 18.0f, top, bw + 36.0f, std::max(yT - top + 24.0f, 30.0f) }, colour, time, G, i, flags.halos,
                                in.visualQuality);
        }
        const float peak = in.visualQuality >= 1 ? in.peaks[static_cast<std::size_t>(i)] : 0.0f;
        g.setColour(colour.withAlpha(0.15f + 0.65f * G));
        g.drawLine(x, bottom - hb * peak, x + bw, bottom - hb * peak, 1.0f);
        fittedLabel(g, tembra::ui::i18n::tr(in.bandNames[static_cast<std::size_t>(i)]), { x, bottom + 17.0f, bw, 20.0f }, colour);
    }
}

// Draws the current trace and, with the trail on, up to five older ones behind it.
void drawWaveform(juce::Graphics& g, const ColourOrganInputs& in, const Layout& l, const VizerFlags& flags)
{
    const float ht = std::max(l.h - 54.0f, 0.0f);
    const float yc = l.y0 + 27.0f + ht / 2.0f;
    const int depth = flags.trail ? flags.historyDepth : 0;
    const float E = in.visualQuality >= 1 ? in.energy : 0.0f;
    // Runs from the oldest trace to the newest so that the current one is painted last.
    for (int n = depth; n >= 0; --n)
    {
        // The history is a ring of six, and scopeHistoryNext - 1 is the newest slot. Adding 6
        // before the second remainder handles negatives: next 0 with n 0 gives -1, then 5.
        const auto slot = static_cast<std::size_t>(((in.scopeHistoryNext - 1 - n) % 6 + 6) % 6);
        const auto& trace = in.scopeHistory[slot];
        // Each trace is scaled by its own peak, so quiet passages fill the height too, down to the
        // floor of 0.012.
        const float scale = std::max(in.scopePeaks[slot], 0.012f);
        const auto fn = static_cast<float>(n);
        juce::Path path;
        for (int k = 0; k < 128; ++k)
        {
            const float v = in.visualQuality >= 1 ? std::clamp(trace[static_cast<std::size_t>(k)] / scale, -1.0f, 1.0f) : 0.0f;
            // Each step back flattens the trace by 5.5 percent and lowers it by 1.8 percent of the
            // height, so at n 5 it has 0.725 of its swing.
            const juce::Point<float> p { l.x0 + static_cast<float>(k) / 127.0f * l.w, yc - 0.36f * ht * v * (1.0f - 0.055f * fn) + 0.018f * ht * fn };
            if (k == 0)
                path.startNewSubPath(p);
            else
                path.lineTo(p);
        }
        // The current trace stays visible at zero energy, while older ones vanish; at full energy
        // they run from 0.175 at n 1 to 0.035 at n 5.
        const float alpha = n == 0 ? 0.35f + 0.65f * E : 0.035f * E * (6.0f - fn);
        juce::ColourGradient gradient(organColours[0].withAlpha(alpha), l.x0, 0.0f, organColours[2].withAlpha(alpha), l.x0 + l.w, 0.0f, false);
        gradient.addColour(0.55, organColours[1].withAlpha(alpha));
        g.setGradientFill(gradient);
        if (n == 0 && flags.halos)
        {
            g.setOpacity(0.1f);
            g.strokePath(path, juce::PathStrokeType(13.0f + 6.0f * E));
            // setOpacity stays in force on the context, so the gradient is set again to give the
            // thin line its full strength.
            g.setGradientFill(gradient);
        }
        g.strokePath(path, juce::PathStrokeType(n == 0 ? 1.5f + E : 1.0f));
    }
}

void drawLiveTerrain(juce::Graphics& g, juce::Rectangle<int> area, ColourOrganCaches& caches, const LiveTerrainRedraw& terrain)
{
    const juce::Rectangle<int> wanted { 0, 0, area.getWidth(), area.getHeight() };
    bool redraw = false;
    // A missing picture or a changed size is redrawn at once, whatever the refresh rate or the
    // dirty flag says.
    if (caches.liveTerrain.getBounds() != wanted || !caches.liveTerrain.isValid())
    {
        caches.liveTerrain = juce::Image(juce::Image::ARGB, std::max(area.getWidth(), 1), std::max(area.getHeight(), 1), true,
                                         juce::SoftwareImageType());
        redraw = true;
    }
    else if (caches.terrainDirty && terrain.nowMs - caches.lastLiveTerrainBuild >= 1000.0 / std::max(terrain.refreshHz, 1))
    {
        // A picture of the right size waits for both the dirty flag and the interval, 33.3 ms at
        // 30 Hz. It is cleared first because the callback paints over what is there.
        caches.liveTerrain.clear(caches.liveTerrain.getBounds());
        redraw = true;
    }
    if (redraw)
    {
        // With no callback the picture stays transparent, yet the time and flag below are still
        // updated.
        if (terrain.draw)
        {
            juce::Graphics picture(caches.liveTerrain);
            terrain.draw(picture, area.getWidth(), area.getHeight());
        }
        caches.lastLiveTerrainBuild = terrain.nowMs;
        caches.terrainDirty = false;
    }
    g.drawImageAt(caches.liveTerrain, area.getX(), area.getY());
}

void drawCaption(juce::Graphics& g, juce::Rectangle<int> area, const ColourOrganInputs& in)
{
    const juce::String caption = in.visualQuality != 0 ? in.modeText.toUpperCase() + " / OUTPUT ENERGY" : juce::String("VISUALS OFF / ENABLE IN TOOLS");
    g.setColour(in.textSecondary);
    g.setFont(tembra::ui::style::font(9.0f));
    tembra::ui::i18n::drawFittedText(g, caption, { area.getX() + 16, area.getY() + 10, area.getWidth() - 32, 20 }, juce::Justification::centred,
                                     1, 0.72f);
}
} // namespace

VizerMode modeFromId(int comboId)
{
    // Ids outside 1 to 7 take the nearest end, so 0 selects mode 1. The cast relies on the enum
    // values following these ids.
    return static_cast<VizerMode>(std::clamp(comboId, 1, 7));
}

// Quality 1 allows the trail but no halos and no history, so sparks appear while the waveform
// shows a single trace.
VizerFlags flagsFor(int visualQuality, int atmosphereBits)
{
    if (visualQuality == 0)
        return {};
    VizerFlags flags;
    flags.halos = artwork::hasBit(atmosphereBits, artwork::AtmosphereBit::halos) && visualQuality >= 2;
    flags.trail = artwork::hasBit(atmosphereBits, artwork::AtmosphereBit::trail);
    flags.historyDepth = visualQuality >= 2 ? 5 : 0;
    return flags;
}

float ringFactor(int band)
{
    // Gives 0.12, 0.195 and 0.27 for the three bands, as fractions of the shorter side.
    return 0.12f + 0.075f * static_cast<float>(band);
}

// Repeats the depth rule of drawWaveform and adds the current trace, giving 1 or 6. The two must
// be changed together.
int waveformTraces(const ColourOrganInputs& inputs)
{
    const auto flags = flagsFor(inputs.visualQuality, inputs.atmosphereBits);
    return (flags.trail ? flags.historyDepth : 0) + 1;
}

void renderColourOrgan(juce::Graphics& g, juce::Rectangle<int> area, const ColourOrganInputs& in, ColourOrganCaches caches,
                       const LiveTerrainRedraw& terrain)
{
    // Restores the caller's clip and colours on every exit, including the early returns below.
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(area);
    g.setColour(in.background);
    g.fillRect(area);
    const auto flags = flagsFor(in.visualQuality, in.atmosphereBits);
    const Layout layout(area);
    const float E = in.visualQuality >= 1 ? in.energy : 0.0f;
    switch (modeFromId(in.modeId))
    {
        case VizerMode::colourOrgan: drawOrbs(g, in, layout, flags, false); break;
        case VizerMode::energyRings: drawOrbs(g, in, layout, flags, true); break;
        case VizerMode::energyBars: drawBars(g, in, layout, flags); break;
        case VizerMode::waveform: drawWaveform(g, in, layout, flags); break;
        case VizerMode::spectralMist:
            artwork::spectralMist(g, area, caches.mist, in.bands, in.scope, static_cast<float>(in.clock), E, in.onsetImpulse, in.texture,
                                  in.brightness, in.visualQuality, in.atmosphereBits);
            break;
        case VizerMode::prismRain:
            // Wrapping is done in double before narrowing, because a float loses its fractions as
            // a clock grows; below 86400 its steps stay under 0.01.
            artwork::prismRain(g, area, caches.prismAtlas, in.bands, static_cast<float>(std::fmod(in.prismClock, 86400.0)), E, in.onsetImpulse,
                               flags.halos, in.visualQuality);
            return;
        // Like the case above, this returns instead of breaking, so no caption is drawn over the
        // picture.
        case VizerMode::liveWaveTerrain: drawLiveTerrain(g, area, caches, terrain); return;
    }
    drawCaption(g, area, in);
}
} // namespace tembra::ui::vizer
