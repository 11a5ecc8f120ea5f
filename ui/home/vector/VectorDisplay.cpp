// The Ruvoro Vovo card of HOME: header and legend, the dispatch over the
// twelve views, the surface background, the base and cursor markers, the
// three readouts under the graph and the status line, the cursor position
// the views and the trail follow, and the card's colour ramp. [message]
#include "ui/home/vector/VectorDisplayPainter.h"

#include "engine/modulation/PowerScene.h"
#include "plugin/processor/PluginProcessor.h"
#include "engine/modulation/VectorMotion.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/home/HomePaintKit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include "ui/foundation/ShowingCheck.h"
#include "ui/foundation/I18n.h"

namespace
{
using namespace tembra::ui::home::paint;
using Painter = tembra::ui::home::VectorDisplayPainter;

// The inset leaves room around a marker at 0 or 1: the base's glow, the widest of them, reaches 26
// from its centre.
constexpr int graphInset = 28;
// Bits of the dashboard's vectorAtmosphere setting, tested on their own so that mist and trail can
// be switched separately.
constexpr int mistBit = 1, trailBit = 4;
constexpr juce::uint32 dreamFill = 0xFF06111E, dreamBaseFill = 0xFF08202C;

// Skin 0 is the one that gets the fixed dream colours; other skins draw the dream style in their
// own palette.
bool defaultSkin(Tembra3SkinId skin)
{
    return static_cast<int>(skin) == 0;
}

const char* viewName(int kind)
{
    switch (kind)
    {
        case Painter::scopeKind: return "scope";
        case Painter::vizerKind: return "vizer";
        case Painter::surfaceKind: return "surface";
        case Painter::orbitKind: return "orbit";
        case Painter::shapeKind: return "shape";
        default: return "wave";
    }
}

// The labels are written during painting, so unchanged text is left alone, and listeners are not
// notified when it does change.
void setLabel(juce::Label& l, const juce::String& text)
{
    if (l.getText() != text)
        l.setText(text, juce::dontSendNotification);
}
} // namespace

namespace tembra::ui::home
{
// Maps unit coordinates into the inset graph with y pointing up. In a 256 by 156 graph at the
// origin, (0.5, 0.25) lands at x = 28 + 200 x 0.5 = 128 and y = 128 - 100 x 0.25 = 103.
juce::Point<float> VectorDisplayPainter::plot(juce::Rectangle<int> G, float x, float y) noexcept
{
    return { static_cast<float>(G.getX() + graphInset) + static_cast<float>(G.getWidth() - 2 * graphInset) * x,
             static_cast<float>(G.getBottom() - graphInset) - static_cast<float>(G.getHeight() - 2 * graphInset) * y };
}

juce::Colour VectorDisplayPainter::cornerColour(const Tembra3Dashboard& d, int i, bool dreamVisible)
{
    if (dreamVisible && defaultSkin(d.skinId))
    {
        static constexpr juce::uint32 fixed[] = { 0xFF26E9DF, 0xFF40B5FF, 0xFFB677FA, 0xFFFFC67B };
        return juce::Colour(fixed[std::clamp(i, 0, 3)]);
    }
    // Corner 0 takes the default branch, as would an index out of range.
    switch (i)
    {
        case 1: return sourceColour(d.palette, 1);
        case 2: return categoryAccent(d.palette, 2);
        case 3: return categoryAccent(d.palette, 3);
        default: return categoryAccent(d.palette, 1);
    }
}

// Collects what the drawing steps of one paint share, so that they agree on position, colours and
// quality. drawVector() and paintVectorMarks() each build their own.
VectorDisplayPainter::Frame VectorDisplayPainter::frame(const Tembra3Dashboard& d)
{
    Frame f;
    f.graph = d.vectorGraphBounds();
    f.kind = d.vectorKind;
    f.quality = d.lastQuality;
    f.surface = (f.kind == surfaceKind && d.surfaceMode == 0) || f.kind == orbitKind;
    // Set before the corner colours are looked up below, as they depend on it. In the same way the
    // gains need the cursor and morph filled in first.
    f.dreamVisible = d.dreamWaveStyle && f.surface;
    f.motion = d.vectorMotionOn();
    f.liveVoices = d.telemetryLive && d.telemetry.activeVoiceCount > 0;
    f.energy = unit(d.animation.outputEnergy);
    using T = Tembra3Dashboard::TickValue;
    // The base is the parameter's own position, and the cursor may stand elsewhere. Both are
    // divided by 100, as the parameters are in percent.
    f.base = { unit(d.value(T::vectorX, 0.0f) / 100.0f), unit(d.value(T::vectorY, 0.0f) / 100.0f) };
    f.cursor = d.vectorCursorPosition();
    f.morph = unit(d.displayValue(T::vectorAmount, 0.0f) / 100.0f);
    for (int i = 0; i < 4; ++i)
        f.corners[static_cast<size_t>(i)] = d.sceneColour(i, cornerColour(d, i, f.dreamVisible));
    f.gains = gains(d, f.cursor, f.morph);
    return f;
}

// Live position wins over motion, and motion over the plain base. Views other than orbit and
// terrain show the base key alone, whatever the telemetry says.
void VectorDisplayPainter::drawLegend(Tembra3Dashboard& d, juce::Graphics& g, int kind)
{
    const auto& V = d.vectorBox;
    const auto& p = d.palette;
    const bool motionKind = kind == orbitKind || kind == terrainKind;
    const bool live = motionKind && d.telemetryLive && d.telemetry.activeVoiceCount > 0;
    const bool motion = motionKind && d.vectorMotionOn();
    const char* legend = live ? "LIVE POSITION" : (motion ? "BASE + MOTION" : "BASE POSITION");
    auto& props = d.getProperties();
    // The legend's state is also published as component properties: 2 for live, 1 for motion, 0
    // for base, along with the number of keys drawn.
    props.set("vectorMotionLegend", legend);
    props.set("vectorMotionLegendState", live ? 2 : (motion ? 1 : 0));
    props.set("vectorMotionLegendKeys", live || motion ? 2 : 1);
    props.set("vectorMotionLegendHasMotion", motion);

    // The hollow ring is the base's key and is drawn in each state; the filled dot for the cursor
    // joins it when there is a second position to name.
    g.setColour(p.textSecondary);
    g.drawEllipse(juce::Rectangle<float>(static_cast<float>(V.x + 25), static_cast<float>(V.y + 41), 8.0f, 8.0f), 1.2f);
    const auto left = juce::Justification::centredLeft;
    if (live || motion)
    {
        label(g, "BASE", { V.x + 39, V.y + 36, 43, 18 }, 11.0f, p.textSecondary, left);
        g.setColour(categoryAccent(p, 1));
        g.fillEllipse(juce::Rectangle<float>(static_cast<float>(V.x + 91), static_cast<float>(V.y + 41), 8.0f, 8.0f));
        label(g, legend, { V.x + 105, V.y + 36, 150, 18 }, 11.0f, p.textSecondary, left);
    }
    else
        label(g, "BASE POSITION", { V.x + 39, V.y + 36, 170, 18 }, 11.0f, p.textSecondary, left);
}

void VectorDisplayPainter::drawBareGraph(const Tembra3Dashboard& d, juce::Graphics& g, juce::Rectangle<int> G, int columns,
                                         int rows, float gridAlpha)
{
    g.setColour(d.palette.well);
    g.fillRect(G);
    gridLines(g, G.toFloat(), columns, rows, d.palette.grid.withAlpha(gridAlpha), 0.6f);
}

VectorDisplayPainter::SurfaceOpacities VectorDisplayPainter::surfaceOpacities(const Tembra3Dashboard& d, const Frame& f)
{
    SurfaceOpacities o;
    // Mist runs from 0.75 to 0.95 with energy in the dream style and from 0.45 to 0.6 otherwise.
    o.mist = f.dreamVisible ? 0.75f + 0.2f * f.energy : 0.45f + 0.15f * f.energy;
    float contrast = 0.0f;
    for (int i = 0; i < 4; ++i)
        contrast += d.oscillatorContrast(i);
    // The overlay follows the energy times the mean contrast of the four sources: energy 0.4 with
    // all contrasts at 1 gives 0.3. Without output energy there is no overlay.
    o.overlay = std::clamp(0.75f * f.energy * contrast / 4.0f, 0.0f, 0.75f);
    return o;
}

// Draws fill, grid, axes, mist and surface picture, either straight to the page or through a kept
// picture that is redrawn when its key changes.
void VectorDisplayPainter::drawSurfaceBackground(Tembra3Dashboard& d, juce::Graphics& g, const Frame& f)
{
    const auto& G = f.graph;
    const auto& p = d.palette;
    const bool dream = f.dreamVisible;
    const auto fill = dream && defaultSkin(d.skinId) ? juce::Colour(dreamFill) : p.well;
    auto& cache = d.surfaceCache;
    // Mist needs its setting, visuals switched on and a built image. The result is part of the key
    // below, so a change in any of them redraws the backdrop.
    const bool mist = (d.vectorAtmosphere & mistBit) != 0 && f.quality >= 1 && cache.softMistImage.isValid();
    const auto opacities = surfaceOpacities(d, f);
    const float mistOpacity = opacities.mist;
    const float overlay = cache.surfaceImage.isValid() ? opacities.overlay : 0.0f;

    // Takes its target as an argument, so the page and the kept picture get the same drawing.
    // Whatever this lambda reads must also be in the key below, or the copy would go stale.
    const auto draw = [&](juce::Graphics& to) {
        to.setColour(fill);
        to.fillRect(G);
        gridLines(to, G.toFloat(), dream ? 20 : 16, dream ? 16 : 12, p.grid.withAlpha(dream ? 0.24f : 0.78f), 0.6f);
        if (dream)
        {
            const float axisY = static_cast<float>(G.getY()) + 0.515f * static_cast<float>(G.getHeight());
            const float axisX = static_cast<float>(G.getX() + G.getWidth() / 2);
            to.setColour(p.text.withAlpha(0.21f));
            to.drawLine(static_cast<float>(G.getX()), axisY, static_cast<float>(G.getRight()), axisY, 0.7f);
            to.drawLine(axisX, static_cast<float>(G.getY()), axisX, static_cast<float>(G.getBottom()), 0.7f);
            to.setColour(p.text.withAlpha(0.65f));
            for (const float x : { static_cast<float>(G.getX() + 2), static_cast<float>(G.getRight() - 2), axisX })
                to.fillEllipse(juce::Rectangle<float>(2.6f, 2.6f).withCentre({ x, axisY }));
        }
        if (mist)
        {
            to.setOpacity(mistOpacity);
            to.drawImage(cache.softMistImage, G.toFloat());
        }
        if (cache.surfaceImage.isValid())
        {
            to.setOpacity(1.0f);
            to.drawImage(cache.surfaceImage, G.toFloat());
            // Drawing the same picture a second time strengthens its translucent pixels; pixels
            // already opaque stay as they are.
            if (overlay > 0.001f)
            {
                to.setOpacity(overlay);
                to.drawImage(cache.surfaceImage, G.toFloat());
            }
        }
        to.setOpacity(1.0f);
    };

    // In the page's base picture over an opaque fill, the backdrop's pixels
    // depend only on what it draws: kept as a picture at the base's pixels,
    // it is copied while nothing it draws moved (a held chord's settled
    // energy leaves the 8-bit opacities alone), instead of resampling the
    // surface and mist images every frame.
    auto* layers = d.layerCache;
    // Without a base picture being drawn there is no pixel grid to keep a copy for, and a
    // translucent fill would depend on what lies beneath, so both cases draw directly.
    if (layers == nullptr || !layers->drawingBase() || !fill.isOpaque())
    {
        draw(g);
        return;
    }
    // Opacities are compared as the 8-bit alpha they end up as: 0.749 and 0.75 both become 191, so
    // so small a change in energy keeps the copy.
    const auto alphaOf = [](float opacity) { return static_cast<std::int64_t>(juce::Colours::black.withAlpha(opacity).getAlpha()); };
    const auto transform = layers->basePixelTransform();
    const auto bounds = layers->basePixelBounds();
    // An opacity of -1 means the layer is not drawn, which no real alpha can equal. The build
    // count stands in for the surface picture's contents, and the floats are compared by their
    // bits.
    const std::array<std::int64_t, 16> key {
        G.getX(), G.getY(), G.getWidth(), G.getHeight(),
        static_cast<std::int64_t>(fill.getARGB()) << 32 | p.grid.getARGB(), static_cast<std::int64_t>(p.text.getARGB()),
        (dream ? 1 : 0) | (mist ? 2 : 0) | (cache.surfaceImage.isValid() ? 4 : 0),
        mist ? alphaOf(mistOpacity) : -1, overlay > 0.001f ? alphaOf(overlay) : -1,
        static_cast<std::int64_t>(cache.surfaceBuildCount),
        std::bit_cast<std::int32_t>(transform.mat00), std::bit_cast<std::int32_t>(transform.mat02),
        std::bit_cast<std::int32_t>(transform.mat11), std::bit_cast<std::int32_t>(transform.mat12),
        bounds.getWidth(), bounds.getHeight()
    };
    if (!cache.backdropValid || cache.backdropKey != key)
    {
        // The new image is not cleared, and drawing is clipped to the graph, so pixels outside it
        // hold nothing meaningful. drawVector() clips to the graph before calling, which keeps
        // them off the page.
        if (cache.backdropImage.getBounds() != bounds)
            cache.backdropImage = juce::Image(juce::Image::ARGB, std::max(bounds.getWidth(), 1),
                                              std::max(bounds.getHeight(), 1), false, juce::SoftwareImageType());
        juce::Graphics kept(cache.backdropImage);
        // The transform is added before the clip, so G is still given in page coordinates here, as
        // it is inside draw().
        kept.addTransform(transform);
        kept.reduceClipRegion(G);
        draw(kept);
        // Stored after the drawing, so the key describes a finished picture.
        cache.backdropKey = key;
        cache.backdropValid = true;
        ++cache.backdropDraws;
    }
    ++cache.backdropBlits;
    juce::Graphics::ScopedSaveState saved(g);
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    // The inverse takes the picture's pixels back to page units, where the context's own transform
    // applies again. With the scales cancelling out, low quality resampling is enough for a plain
    // copy.
    g.drawImageTransformed(cache.backdropImage, transform.inverted(), false);
}

void VectorDisplayPainter::drawMarkers(const Tembra3Dashboard& d, juce::Graphics& g, const Frame& f)
{
    const auto& G = f.graph;
    const auto& p = d.palette;
    const auto B = plot(G, f.base), C = plot(G, f.cursor);
    // Terrain has its own marker, a disc at the cursor with a percent readout along the bottom,
    // and shares none of the steps below.
    if (f.kind == terrainKind)
    {
        const auto disc = juce::Rectangle<float>(20.0f, 20.0f).withCentre(C);
        g.setColour(p.well);
        g.fillEllipse(disc);
        g.setColour(p.text);
        g.drawEllipse(disc, 2.0f);
        label(g, "X " + juce::String(juce::roundToInt(100.0f * f.cursor.x)) + "  /  Y "
                     + juce::String(juce::roundToInt(100.0f * f.cursor.y)),
              { G.getX() + G.getWidth() / 2 - 90, G.getBottom() - 22, 180, 18 }, 11.0f, p.textSecondary,
              juce::Justification::centred);
        return;
    }
    const bool orbitMotion = f.kind == orbitKind && f.motion;
    const bool cursorShown = f.kind == orbitKind && (f.motion || d.telemetryLive);
    // A trail needs two points to make a line. It may run anywhere in the graph, so when it is
    // shown the small clip box below is not used.
    const bool trailShown = f.surface && f.quality >= 1 && (d.vectorAtmosphere & trailBit) != 0 && d.cursorTrail.size() >= 2;
    const juce::Graphics::ScopedSaveState saved(g);
    if (!trailShown)
    {
        // A frame that repaints only the corner halos meets none of the
        // markers (the base's mist glow reaches 26 from its centre, the
        // cursor 10, the line between them a unit). Where it meets them
        // (a base on a corner), their fills scan the rows of this box
        // rather than of the whole clip's.
        auto reach = juce::Rectangle<float>(56.0f, 56.0f).withCentre(B);
        // The cursor and the connecting line widen the box when either is drawn; otherwise the
        // base's surroundings are enough.
        if (orbitMotion || cursorShown)
            reach = reach.getUnion(juce::Rectangle<float>(24.0f, 24.0f).withCentre(C))
                        .getUnion(juce::Rectangle<float>(B, C).expanded(2.0f));
        reach = reach.expanded(2.0f);
        if (!g.clipRegionIntersects(reach.getSmallestIntegerContainer())
            || (d.layerCache != nullptr && !d.layerCache->marksMeet(reach)))
            return;
        g.reduceClipRegion(reach.getSmallestIntegerContainer());
    }
    if (orbitMotion)
    {
        g.setColour(p.textSecondary.withAlpha(0.65f));
        g.drawLine({ B, C }, 1.0f);
    }
    // The wave and shape views stop here without any marker; the base disc belongs to the surface
    // and orbit views.
    if (!f.surface)
        return;
    // Drawn before the discs so that the trail runs beneath them.
    if (f.quality >= 1 && (d.vectorAtmosphere & trailBit) != 0)
        d.cursorTrail.draw(g, G, p, f.quality);
    const bool dream = f.dreamVisible;
    if (dream && (d.vectorAtmosphere & mistBit) != 0 && f.quality >= 1)
    {
        const auto glow = d.vectorColour(f.base.x);
        // The radial gradient reaches zero 26 from the centre, the radius of the ellipse filled
        // with it, so the glow has no visible edge.
        g.setGradientFill(juce::ColourGradient(glow.withAlpha(0.22f), B, glow.withAlpha(0.0f), B.translated(26.0f, 0.0f), true));
        g.fillEllipse(juce::Rectangle<float>(52.0f, 52.0f).withCentre(B));
    }
    const float radius = dream ? 12.0f : 9.0f;
    const auto disc = juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(B);
    g.setColour(dream && defaultSkin(d.skinId) ? juce::Colour(dreamBaseFill) : p.well);
    g.fillEllipse(disc);
    g.setColour(p.text);
    g.drawEllipse(disc, dream ? 4.0f : 2.2f);
    // The cursor goes on last and covers the base where they meet: a background disc of 18, the
    // accent disc of 12 inside it, then the outline.
    if (cursorShown)
    {
        g.setColour(p.well);
        g.fillEllipse(juce::Rectangle<float>(18.0f, 18.0f).withCentre(C));
        g.setColour(categoryAccent(p, 1));
        g.fillEllipse(juce::Rectangle<float>(12.0f, 12.0f).withCentre(C));
        g.setColour(p.text);
        g.drawEllipse(juce::Rectangle<float>(18.0f, 18.0f).withCentre(C), 1.2f);
    }
}

void VectorDisplayPainter::setReadouts(Tembra3Dashboard& d, const Frame& f)
{
    // The same condition as for the cursor marker, so the text names a second position just when
    // the marker is on the graph.
    const bool showCursor = f.kind == orbitKind && (f.motion || d.telemetryLive);
    namespace i18n = tembra::ui::i18n;
    // All four numbers are passed each time; the short text uses the first two. They are
    // percentages, while the properties set below keep the 0 to 1 values.
    const juce::StringArray xy { juce::String(100.0f * f.base.x, 1), juce::String(100.0f * f.base.y, 1),
                                 juce::String(100.0f * f.cursor.x, 1), juce::String(100.0f * f.cursor.y, 1) };
    const auto coordinates = i18n::format(!showCursor         ? "BASE X %1% / Y %2%"
                                          : d.telemetryLive ? "BASE X %1% / Y %2%    LIVE X %3% / Y %4%"
                                                            : "BASE X %1% / Y %2%    BASE + MOTION X %3% / Y %4%",
                                          xy);
    setLabel(d.coordinatesLabel, coordinates);
    auto& c = d.coordinatesLabel.getProperties();
    c.set("baseX", static_cast<double>(f.base.x));
    c.set("baseY", static_cast<double>(f.base.y));
    c.set("motionX", static_cast<double>(f.cursor.x));
    c.set("motionY", static_cast<double>(f.cursor.y));
    c.set("motionEnabled", f.motion);

    const auto gainsText = i18n::format("GAINS  A %1   B %2   C %3   D %4    MORPH %5%",
                                        { juce::String(f.gains[0], 2), juce::String(f.gains[1], 2), juce::String(f.gains[2], 2),
                                          juce::String(f.gains[3], 2), juce::String(juce::roundToInt(100.0f * f.morph)) });
    setLabel(d.weightsLabel, gainsText);
    auto& w = d.weightsLabel.getProperties();
    static const juce::Identifier gainKeys[] = { "gainA", "gainB", "gainC", "gainD" };
    for (size_t k = 0; k < 4; ++k)
        w.set(gainKeys[k], static_cast<double>(f.gains[k]));
    w.set("morph", static_cast<double>(f.morph));
}

// Returns the status line and, along the way, writes the motion phase and details into the status
// label's properties, so it is more than a getter.
juce::String VectorDisplayPainter::statusText(Tembra3Dashboard& d, const Frame& f)
{
    auto& status = d.motionStatus.getProperties();
    float phase = 0.0f;
    // The phase stays 0 if the processor has no cursor to read or reports a phase that is not
    // finite.
    if (Tembra3AudioProcessor::VectorCursor published; d.processor.readVectorCursor(published) && std::isfinite(published.phase))
        phase = std::clamp(published.phase, 0.0f, 1.0f);
    status.set("phase01", static_cast<double>(phase));

    // Layered scenes take precedence over the view: the line then lists the banks with some depth,
    // such as "OSC MIX 60% + FX 25%", and is empty if none has any.
    if (d.value("sceneLayered", 0.0f) >= 0.5f)
    {
        namespace i18n = tembra::ui::i18n;
        static constexpr const char* bankNames[] = { "OSC MIX", "TONE", "FX", "CUSTOM" };
        const int shown = d.activeSceneBank();
        const int factoryMap = whole(d.value("sceneFactoryMap", 0.0f));
        juce::String mix;
        for (int j = 0; j < 4; ++j)
        {
            // The bank on display takes its depth from the vector amount, the others from their
            // own layer parameter.
            const float depth = j == shown ? d.displayValue("vectorAmount", 0.0f)
                                           : d.displayValue("sceneLayerDepth" + juce::String(j), 0.0f);
            // Written as a negation so that a NaN depth is left out along with zero and negative
            // ones.
            if (!(depth > 0.0f))
                continue;
            // The fourth bank takes a factory map's name when one is chosen. Maps count from 1, so
            // map 1 reads name 0, and a value above 4 reads the last name.
            const juce::String name = j == 3 && factoryMap >= 1
                                          ? juce::String(tembra::factorySceneNames[static_cast<size_t>(std::min(factoryMap, 4) - 1)])
                                          : juce::String(bankNames[j]);
            const auto term = i18n::format("%1 %2%", { i18n::tr(name), juce::String(juce::roundToInt(depth)) });
            mix = mix.isEmpty() ? term : i18n::format("%1 + %2", { mix, term });
        }
        return mix;
    }
    if (f.kind != orbitKind)
        return "BASE POSITION | MOTION DISPLAY IN ORBIT";
    if (!f.motion)
        return "MOTION OFF | DRAG TO SET BASE";
    const auto shape = motionShape(d);
    const juce::String name = shape.random ? juce::String("RANDOM")
                                           : juce::String(tembra::vectorMotionShapeNames[shape.index]).toUpperCase();
    const bool sync = d.value("vectorMotionRateMode", 0.0f) >= 0.5f;
    // The phase is a fraction of one cycle: 0.25 shows as 90.00 deg.
    const float degrees = 360.0f * phase;
    // drawVector() resets this flag at the start of each paint, so it is true just when the line
    // reports a running motion.
    status.set("fixedMotionStatus", true);
    status.set("motionShape", name);
    status.set("motionClock", sync ? "SYNC" : "FREE");
    status.set("motionDegrees", juce::String::formatted("%6.2f", static_cast<double>(degrees)));
    return "MOTION " + name + (sync ? " | SYNC" : " | FREE") + " | " + juce::String(degrees, 2) + " deg";
}
} // namespace tembra::ui::home

// Draws the card's frame and legend, then the graph of the current view, and brings the labels
// under it up to date. The arcs and markers come later from paintVectorMarks().
void Tembra3Dashboard::drawVector(juce::Graphics& g)
{
    using P = tembra::ui::home::VectorDisplayPainter;
    motionStatus.getProperties().set("fixedMotionStatus", false);
    // Start of the timing that finish() adds up. The two early returns that draw no graph, for the
    // game panel and for the other surface modes, skip finish() and are not counted.
    const double t0 = juce::Time::getMillisecondCounterHiRes();

    panel(g, vectorBox, "VECTOR CORE", categoryAccent(palette, 1), true);
    if (!isVectorWorkspace())
        label(g, "Layer", { vectorBox.x + 18, vectorBox.y + vectorBox.h - 63, 112, 15 }, 11.0f, palette.textSecondary,
              juce::Justification::centredLeft);
    P::drawLegend(*this, g, vectorKind);

    const auto G = vectorGraphBounds();
    // The panel hides the whole graph, so drawing it would be wasted work. The labels keep their
    // last text in the meantime.
    if (gameCoversVectorGraph())
        return;

    auto& props = getProperties();
    const bool surface = (vectorKind == P::surfaceKind && surfaceMode == 0) || vectorKind == P::orbitKind;
    props.set("dreamWaveVisible", dreamWaveStyle && surface);
    props.set("orbitMotionVisible", vectorKind == P::orbitKind
                                        && (vectorMotionOn()
                                            || (telemetryLive && telemetry.activeVoiceCount > 0)));
    const auto finish = [this, t0] {
        ++vectorDrawCount;
        vectorDrawMs += juce::Time::getMillisecondCounterHiRes() - t0;
    };

    // In these surface modes this function draws no graph and just sets the three labels.
    if (vectorKind == P::surfaceKind && surfaceMode != 0)
    {
        setLabel(coordinatesLabel, surfaceMode == 1 ? "LIVE SOURCE / EFFECTIVE WT POS + PHASE" : "LIVE OUTPUT / POST FILTER + FX");
        setLabel(weightsLabel, "SURFACE VIEW " + juce::String(surfaceMode + 1) + " / 3");
        setLabel(motionStatus, "CLICK THE VIEW BUTTON TO CYCLE");
        return;
    }
    if (vectorKind == P::scopeKind || vectorKind == P::vizerKind)
    {
        if (vectorKind == P::scopeKind)
            drawOutputScope(g, G);
        else
            drawColourOrgan(g, G);
        const bool live = telemetryLive;
        // The level has a floor of -80 dB, also used without telemetry or at zero peak, where the
        // logarithm has no value. A peak of 0.5 reads -6.0.
        const float db = live && telemetry.outputPeak > 0.0f ? std::max(20.0f * std::log10(telemetry.outputPeak), -80.0f)
                                                             : -80.0f;
        setLabel(coordinatesLabel, "OUTPUT / POST FILTER + FX + MASTER");
        setLabel(weightsLabel, "LEVEL " + juce::String(db, 1) + " dB    VOICES "
                                   + juce::String(live ? telemetry.activeVoiceCount : 0));
        setLabel(motionStatus, lastQuality == 0 ? juce::String("VISUALS OFF")
                                                : (vectorKind == P::scopeKind ? juce::String("LIVE OUTPUT")
                                                                              : vizerModeBox.getText().toUpperCase()));
        motionStatus.getProperties().set("view", vectorKind == P::scopeKind ? "scope" : "vizer");
        finish();
        return;
    }
    // A paint over the corner halos or a control shows a new surface picture
    // in part only: the whole graph follows on the next paint.
    if (surface && P::updateSurface(*this, G, lastQuality)
        && (lastRepaint.cornerHalos || !g.getClipBounds().contains(G)))
        repaint(G);

    // Taken after updateSurface(), so the background below is drawn from the images and build
    // count that call leaves in the cache.
    const auto f = P::frame(*this);
    {
        // The clip ends with this block, so the border stroked afterwards can lie half outside the
        // graph instead of being cut.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(G);
        if (vectorKind == P::terrainKind)
            drawTerrain(g, G);
        else if (surface)
            P::drawSurfaceBackground(*this, g, f);
        else if (vectorKind == P::shapeKind)
        {
            P::drawBareGraph(*this, g, G, 12, 8, 0.65f);
            drawLiveWave(g, G);
        }
        else
        {
            g.setColour(palette.well);
            g.fillRect(G);
            const auto accent = categoryAccent(palette, 1);
            // A radial glow centred near the top left that fades out towards the bottom right,
            // laid under the grid and the lanes.
            g.setGradientFill(juce::ColourGradient(accent.withAlpha(0.08f), static_cast<float>(G.getX() + 60),
                                                   static_cast<float>(G.getY() + 80), accent.withAlpha(0.0f),
                                                   static_cast<float>(G.getRight() - 40),
                                                   static_cast<float>(G.getBottom() - 20), true));
            g.fillRect(G);
            gridLines(g, G.toFloat(), 16, 10, palette.grid.withAlpha(0.84f), 0.6f);
            P::drawSourceWaves(*this, g, f);
        }
    }
    g.setColour(palette.accentSoft.withAlpha(0.7f));
    g.drawRoundedRectangle(G.toFloat(), 3.0f, 1.0f);

    if (vectorKind == P::orbitKind && f.motion)
        P::drawMotion(*this, g, f);
    // The halo arcs and the markers follow over the cached cards (paintVectorMarks).
    P::drawCorners(*this, g, f, P::CornerLayer::still);
    // The labels are set from the same frame the graph was drawn from, so numbers and picture
    // agree within a paint.
    P::setReadouts(*this, f);
    setLabel(motionStatus, P::statusText(*this, f));
    motionStatus.getProperties().set("view", viewName(vectorKind));
    finish();
}

bool Tembra3Dashboard::gameCoversVectorGraph() const
{
    // Bounds are relative to a component's parent, so comparing them with the graph makes sense
    // only while the panel is a direct child of the dashboard.
    return tembra::ui::showing(viduduVozorPanel) && viduduVozorPanel.getParentComponent() == this
           && viduduVozorPanel.getBounds().contains(vectorGraphBounds());
}

bool Tembra3Dashboard::vectorMarksShown() const
{
    using P = tembra::ui::home::VectorDisplayPainter;
    // Mirrors the early returns of drawVector(): the views that leave it before the frame is built
    // get no arcs or markers. A change to one needs the same change in the other.
    return !gameCoversVectorGraph() && !(vectorKind == P::surfaceKind && surfaceMode != 0) && vectorKind != P::scopeKind
           && vectorKind != P::vizerKind;
}

void Tembra3Dashboard::paintVectorMarks(juce::Graphics& g)
{
    using P = tembra::ui::home::VectorDisplayPainter;
    // The cheap tests come first, so a paint elsewhere on the page does not build a frame.
    if (!meets(g, rect(vectorBox)) || !vectorMarksShown())
        return;
    // Built afresh, since this runs as a separate step from drawVector(). The arcs go down before
    // the markers, so a base sitting on a corner stays on top.
    const auto f = P::frame(*this);
    P::drawCorners(*this, g, f, P::CornerLayer::arcs);
    P::drawMarkers(*this, g, f);
}

// Finds where the cursor stands, in order of preference: the base where no motion is displayed,
// the live telemetry position, the displayed value with motion added, then the displayed value
// alone.
juce::Point<float> Tembra3Dashboard::vectorCursorPosition() const
{
    using P = tembra::ui::home::VectorDisplayPainter;
    const juce::Point<float> b { unit(value(TickValue::vectorX, 0.0f) * 0.01f), unit(value(TickValue::vectorY, 0.0f) * 0.01f) };
    // Without layering, a bank on display that is not the one in the audio shows its plain base,
    // ahead of any live or moving position.
    if (value(TickValue::sceneLayered, 0.0f) < 0.5f && activeSceneBank() != audioSceneBank())
        return b;
    if (vectorKind != P::orbitKind && vectorKind != P::terrainKind)
        return b;
    if (telemetryLive)
    {
        // The telemetry holds one position per bank, so the displayed bank's own entry is read,
        // with the index held to 0 to 3.
        const auto& live = telemetry.sceneBankPositions[static_cast<size_t>(std::clamp(activeSceneBank(), 0, 3))];
        return { live.x, live.y };
    }
    const juce::Point<float> shown { displayValue(TickValue::vectorX, 0.0f) * 0.01f, displayValue(TickValue::vectorY, 0.0f) * 0.01f };
    if (vectorMotionOn() && lastQuality >= 1)
    {
        // The processor's current position, motion included.
        Tembra3AudioProcessor::VectorCursor published;
        // If nothing can be read, the base stands in, and the difference taken below is then zero.
        const auto now = processor.readVectorCursor(published) ? juce::Point<float> { published.x, published.y } : b;
        // Adds the motion's offset from the base to the displayed position: base 0.40, published
        // 0.55 and displayed 0.50 give 0.65. The clamp keeps the cursor on the graph when the sum
        // runs past an edge.
        return { std::clamp(shown.x + now.x - b.x, 0.0f, 1.0f), std::clamp(shown.y + now.y - b.y, 0.0f, 1.0f) };
    }
    return shown;
}

juce::Colour Tembra3Dashboard::vectorColour(float x) const
{
    if (dreamWaveStyle && static_cast<int>(skinId) == 0)
        return tembra::ui::vectorCoreColour(x);
    // The first two colours are the same, so the ramp is flat up to 0.27 and starts to change from
    // there.
    const std::array<float, 5> stops { 0.0f, 0.27f, 0.49f, 0.72f, 1.0f };
    const std::array<juce::Colour, 5> colours { categoryAccent(palette, 1), categoryAccent(palette, 1), sourceColour(palette, 1),
                                                categoryAccent(palette, 2), categoryAccent(palette, 3) };
    // The negated test sends NaN to the last colour together with values above 1.
    if (!(x <= 1.0f))
        return colours[4];
    for (size_t k = 0; k + 1 < stops.size(); ++k)
        if (x <= stops[k + 1])
        {
            // At x = 0.38 the second interval applies: (0.38 - 0.27) / 0.22 = 0.5, halfway between
            // its two colours. A negative x falls in the first interval and is clamped to its
            // start.
            const float t = std::clamp((x - stops[k]) / (stops[k + 1] - stops[k]), 0.0f, 1.0f);
            return colours[k].interpolatedWith(colours[k + 1], t);
        }
    return colours[4];
}
