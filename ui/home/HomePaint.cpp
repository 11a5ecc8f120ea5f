// The HOME page's paint: first the shared painting state the cards and the
// Ruvoro Vovo views read (source previews, view options, sculpt weights and
// amounts), then each card whose rectangle meets the clip, in a fixed order.
// The cards paint in their own files. [message]
#include "ui/home/Tembra3Dashboard.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PolylineStroke.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/home/HomePaintKit.h"
#include "ui/tiles/SourceReferenceWave.h"

#include <algorithm>

namespace
{
using namespace tembra::ui::home::paint;

constexpr int toneBank = 1;
// The character value that counts as untouched; an engine 0 source away from it gets its own
// preview wave.
constexpr float neutralCharacter = 35.0f;
constexpr int sculptShapes = 4; // Sharpen, Round, Flatten, Invert
// A mode as the parameter counts it, from 1, so its weight is at index 1; mode 0 means no shape.
constexpr int roundShape = 2;
} // namespace

namespace tembra::ui::home::paint
{
// Only turns the role into a height; label does the drawing, so a change there reaches both kinds
// of text.
void text(juce::Graphics& g, const juce::String& s, juce::Rectangle<int> area, style::TextRole role, juce::Colour colour,
          juce::Justification justification)
{
    label(g, s, area, roleHeight(role), colour, justification);
}

void label(juce::Graphics& g, const juce::String& s, juce::Rectangle<int> area, float height, juce::Colour colour,
           juce::Justification justification)
{
    g.setColour(colour);
    g.setFont(style::font(height, false));
    i18n::drawFittedText(g, s, area, justification, 1, 0.72f);
}

void glowPath(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    const float alpha = colour.getFloatAlpha();
    // Three faint strokes go down from widest to narrowest before the line itself: a width of 2
    // gives 16, 10, 5.2 and then 2. Their alpha is a share of the colour's own, so a dimmed line
    // dims its glow too.
    for (const auto& [extra, share] : { std::pair { 14.0f, 0.035f }, { 8.0f, 0.08f }, { 3.2f, 0.18f } })
    {
        g.setColour(colour.withAlpha(alpha * share));
        tembra::ui::module::strokeLines(g, path, juce::PathStrokeType(width + extra));
    }
    g.setColour(colour);
    tembra::ui::module::strokeLines(g, path, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void oscillatorTrace(juce::Graphics& g, const juce::Path& glow, const juce::Point<float>* line, std::size_t count,
                     juce::Colour colour, float width, bool wide)
{
    const float alpha = colour.getFloatAlpha();
    const auto round = [](float w) {
        return juce::PathStrokeType(w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    };
    // The two widest strokes use the separate glow path, which is read only here, so it may be
    // empty when wide is false. The narrower strokes follow the points themselves.
    if (wide)
    {
        g.setColour(colour.withAlpha(alpha * 0.075f));
        tembra::ui::module::strokeLines(g, glow, round(width + 12.0f));
        g.setColour(colour.withAlpha(alpha * 0.16f));
        tembra::ui::module::strokeLines(g, glow, round(width + 7.0f));
    }
    g.setColour(colour.withAlpha(alpha * 0.32f));
    tembra::ui::module::strokePolyline(g, line, count, round(width + 3.2f));
    g.setColour(colour);
    tembra::ui::module::strokePolyline(g, line, count, round(width));
    // The thin bright core has a fixed width and goes last; drawn earlier, the coloured line would
    // cover it.
    g.setColour(colour.interpolatedWith(juce::Colours::white, 0.45f));
    tembra::ui::module::strokePolyline(g, line, count, round(0.65f));
}

void gridLines(juce::Graphics& g, juce::Rectangle<float> area, int columns, int rows, juce::Colour colour, float thickness)
{
    g.setColour(colour);
    // Only inner lines are drawn: 7 columns give 6 verticals and 3 rows give 2 horizontals. A
    // count of 1 or less draws none and never reaches the division.
    for (int k = 1; k < columns; ++k)
    {
        const float x = area.getX() + area.getWidth() * static_cast<float>(k) / static_cast<float>(columns);
        g.drawLine(x, area.getY(), x, area.getBottom(), thickness);
    }
    for (int k = 1; k < rows; ++k)
    {
        const float y = area.getY() + area.getHeight() * static_cast<float>(k) / static_cast<float>(rows);
        g.drawLine(area.getX(), y, area.getRight(), y, thickness);
    }
}
} // namespace tembra::ui::home::paint

void Tembra3Dashboard::paint(juce::Graphics& g)
{
    paintStartMs = clock();
    // Cleared at the start of each paint so that the first layer to draw reads the state anew and
    // the later ones share it.
    paintingStateReady = false;
    using Layers = tembra::ui::home::HomeLayerCache;
    // Without a usable cache the three layers are drawn straight into g, in the order the cached
    // way keeps: cards, live parts, vector marks.
    if (layerCache == nullptr || !layerCache->usable(g))
    {
        paintCards(g);
        paintLiveLayer(g);
        paintVectorMarks(g);
        return;
    }
    // The key says what the kept card picture was drawn for: placement fills in its part from the
    // graphics and the page, and the look adds the page's settings.
    Layers::Key key;
    Layers::placement(g, *this, key);
    key.look = paintedLook();
    layerCache->draw(g, key, [this](juce::Graphics& cards) { paintCards(cards); },
                     [this](juce::Graphics& over) {
                         paintLiveLayer(over);
                         paintVectorMarks(over);
                     });
}

// Folds the settings that change the still cards into one number. A new setting that alters what
// paintCards draws has to be mixed in here, or the kept picture may go on showing the old look.
std::uint64_t Tembra3Dashboard::paintedLook() const
{
    const auto& options = processor.getProjectOptions();
    std::uint64_t look = 1469598103934665603ull;
    // Each value is combined by xor and then multiplied, so order counts: 1 followed by 0 gives
    // another result than 0 followed by 1, and two swapped flags do not look alike.
    const auto mix = [&look](std::int64_t v) {
        look ^= static_cast<std::uint64_t>(v);
        look *= 1099511628211ull;
    };
    mix(static_cast<int>(skinId));
    mix(tembra::ui::typography::state().revision);
    mix(tembra::ui::i18n::revision());
    mix(options.getUiVectorAtmosphere());
    mix(options.getUiVectorSurfaceStyle());
    mix(lastQuality);
    mix(vectorKind);
    mix(surfaceMode);
    mix(sceneEditorShown ? 1 : 0);
    mix(performanceFxShown ? 1 : 0);
    mix(isVectorWorkspace() ? 1 : 0);
    return look;
}

namespace
{
// What a card draws past its rectangle: a pixel of anti-aliasing around it
// and the panel's shadow below.
constexpr int cardReach = 2, cardShadowReach = 4;

juce::Rectangle<int> cardReachOf(const tembra::ui::Box& box)
{
    const auto r = Tembra3Dashboard::rect(box);
    // A card at 10, 10 of 100 by 50 reaches from 8, 8 to 112, 64. An empty rectangle is returned
    // as it is, since expanding it would make a hidden card seem to have an area.
    return r.isEmpty() ? r : r.expanded(cardReach).withBottom(r.getBottom() + cardShadowReach);
}

// Draws one card under a clip of its own rectangle and the reach of its
// shadow (3 px down): a path's edge table then spans the card's part of the
// damage, not the whole damaged region (under a chord a dozen rectangles
// across the page). A damage that meets only that reach draws the card too.
template <typename Draw>
void inCard(juce::Graphics& g, const tembra::ui::Box& box, Draw&& draw)
{
    const auto r = Tembra3Dashboard::rect(box);
    const auto reach = cardReachOf(box);
    if (r.isEmpty() || !g.clipRegionIntersects(reach))
        return;
    // Restores the clip after the card; otherwise the next card could draw only where the two
    // overlap.
    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(reach);
    draw();
}
} // namespace

void Tembra3Dashboard::paintCards(juce::Graphics& g)
{
    // Has to come before the cards: it lays them out, and their boxes are used from here on.
    preparePainting(g);
    g.fillAll(palette.background);

    const auto accent1 = categoryAccent(palette, 1), accent2 = categoryAccent(palette, 2);
    // Title and content ask the same condition, so the scenes never appear under the modulation
    // title. The vector workspace always shows scenes here.
    const auto modulationCard = [&] {
        panel(g, modulationBox, sceneEditorShown || isVectorWorkspace() ? "SCENES" : "MODULATION", accent2, true);
        if (sceneEditorShown || isVectorWorkspace())
            drawScenes(g);
        else
            drawModulation(g);
    };
    if (isVectorWorkspace())
    {
        inCard(g, vectorBox, [&] { drawVector(g); });
        inCard(g, modulationBox, modulationCard);
        return;
    }

    for (size_t i = 0; i < oscillatorBoxes.size(); ++i)
        inCard(g, oscillatorBoxes[i], [&] { drawOscillator(g, static_cast<int>(i)); });
    inCard(g, vectorBox, [&] { drawVector(g); });
    for (size_t f = 0; f < filterBoxes.size(); ++f)
        inCard(g, filterBoxes[f], [&] { drawFilter(g, static_cast<int>(f)); });
    inCard(g, dnaBox, [&] { drawDna(g); });
    inCard(g, modulationBox, modulationCard);
    // With the effects hidden the card still gets an empty panel, so its place does not show bare
    // background.
    inCard(g, performanceBox, [&] {
        if (performanceFxShown)
            drawFx(g);
        else
            tembra::ui::style::panelSurface(g, rect(performanceBox).toFloat().reduced(0.5f), palette, accent1, false, true);
    });
}

// What moves with the sound, over the cards' still pictures. Each part lies
// inside its card and is drawn last there, so the page shows what drawing
// the cards whole would.
void Tembra3Dashboard::paintLiveLayer(juce::Graphics& g)
{
    // The vector workspace shows neither the wells, the filters nor the DNA card, so nothing here
    // has a place to draw.
    if (isVectorWorkspace())
        return;
    // Tests the same reach as inCard, so a card that gets drawn below has had its state prepared,
    // while damage elsewhere costs no reading.
    const auto meetsCard = [&g](const tembra::ui::Box& box) { return g.clipRegionIntersects(cardReachOf(box)); };
    if (std::any_of(oscillatorBoxes.begin(), oscillatorBoxes.end(), meetsCard)
        || std::any_of(filterBoxes.begin(), filterBoxes.end(), meetsCard) || meetsCard(dnaBox))
        preparePainting(g);
    for (size_t i = 0; i < oscillatorBoxes.size(); ++i)
        inCard(g, oscillatorBoxes[i], [&] { drawOscillator(g, static_cast<int>(i), CardLayer::live); });
    for (size_t f = 0; f < filterBoxes.size(); ++f)
        inCard(g, filterBoxes[f], [&] { drawFilter(g, static_cast<int>(f), CardLayer::live); });
    inCard(g, dnaBox, [&] { drawDna(g, CardLayer::live); });
}

// Once a paint, by the first layer that draws (a paint that only shows the
// kept picture, or redraws only the corner marks, reads nothing).
void Tembra3Dashboard::preparePainting(const juce::Graphics& g)
{
    // The first layer's clip decides which sources are refreshed for the whole paint.
    if (paintingStateReady)
        return;
    paintingStateReady = true;
    refreshPaintingState(&g);
}

void Tembra3Dashboard::refreshPaintingState(const juce::Graphics* g)
{
    // The layout goes first because the source previews are chosen by where the boxes and wells
    // lie.
    layoutCards();
    refreshSourcePreviews(g);
    const auto& options = processor.getProjectOptions();
    vectorAtmosphere = options.getUiVectorAtmosphere();
    dreamWaveStyle = options.getUiVectorSurfaceStyle() == 1;
    refreshSculpt();
}

// With a null graphics there is no clip to test and all four sources are read, as a worker's frame
// needs. Otherwise a source outside the damage keeps its earlier preview and is compared again
// when it is next touched.
void Tembra3Dashboard::refreshSourcePreviews(const juce::Graphics* g)
{
    // The Ruvoro Vovo and DEZUV EDU cards draw all four sources; a well only its own.
    const bool touched = g != nullptr && (meets(*g, rect(vectorBox)) || meets(*g, rect(dnaBox)));
    for (int i = 0; i < 4; ++i)
    {
        if (!touched && g != nullptr && !meets(*g, oscillatorWell(i)))
            continue;
        const auto slot = static_cast<size_t>(i);
        const juce::String osc = "osc" + juce::String(i + 1);
        const int engine = sourceFacts(i).engine;
        // The flag is only raised in this method, never cleared, so a change in one source is not
        // lost when the next proves unchanged.
        if (engine != sourceEngines[slot])
            sourcesChanged = true;
        sourceEngines[slot] = engine;

        // Only engine 0 can have this: a character more than 0.0001 away from 35, or one of the
        // two details above 0. At 35 with both details at 0 it is false.
        const bool character = engine == 0
                               && (std::abs(value(osc + "Character", 0.0f) - neutralCharacter) > 0.0001f
                                   || value(osc + "EngineDetail0P1", 0.0f) > 0.0f
                                   || value(osc + "EngineDetail0P2", 0.0f) > 0.0f);
        if (character != previewOverride[slot])
            sourcesChanged = true;
        previewOverride[slot] = character;

        // A plain wavetable oscillator keeps its last preview wave.
        if (engine > 0 || character)
        {
            const auto& wave = referenceWave(i);
            // Compared before the copy, since afterwards the old wave is gone and a change could
            // not be seen.
            if (!std::equal(wave.begin(), wave.end(), previewWaves[slot].begin()))
                sourcesChanged = true;
            std::copy(wave.begin(), wave.end(), previewWaves[slot].begin());
        }
    }
}

void Tembra3Dashboard::refreshSculpt()
{
    const bool live = telemetryLive && telemetry.activeVoiceCount > 0;
    int mode = whole(value("vectorSculptMode", 0.0f));
    float amount = value("vectorSculptAmount", 0.0f) / 100.0f;
    // In silence the tone scene's third target shapes the amount. With mode 0 the round shape
    // starts from nothing: depth 0.5 and target 0.6 give 0.3. With a mode set, the stored amount
    // moves towards the target: 0.2 becomes 0.4.
    if (!live && activeSceneBank() == toneBank)
        if (const float depthPercent = value("vectorAmount", 0.0f); depthPercent > 0.0f)
        {
            const float depth = depthPercent / 100.0f;
            const float target = sceneTarget(toneBank)[2];
            if (mode == 0)
            {
                mode = roundShape;
                amount = depth * target;
            }
            else
                amount += depth * (target - amount);
        }
    const auto m = tembra::ui::effectiveParameterValue(*this, "vectorSculptMode", mode, false);
    const auto a = tembra::ui::effectiveParameterValue(*this, "vectorSculptAmount", amount * 100.0f, false);

    // A sounding voice may bring several weights at once; in silence at most one is set. A mode
    // outside 1..4 leaves all at 0, and sculptSample then returns its input.
    if (live)
        for (size_t k = 0; k < sculptWeights.size(); ++k)
            sculptWeights[k] = unit(telemetry.sculptWeights[k]);
    else
    {
        sculptWeights = {};
        if (const int shape = whole(static_cast<float>(m)); shape >= 1 && shape <= sculptShapes)
            sculptWeights[static_cast<size_t>(shape - 1)] = unit(static_cast<float>(a) / 100.0f);
    }

    const float x = unit(displayValue("vectorX", 0.0f) / 100.0f);
    const float y = unit(displayValue("vectorY", 0.0f) / 100.0f);
    // Bilinear shares of the four corners, which add up to 1. At x = 0.25 and y = 0.75 they are
    // 0.5625, 0.1875, 0.0625 and 0.1875; at x = 0, y = 1 the first oscillator gets all of it.
    sculptAmounts = { (1.0f - x) * y, x * y, (1.0f - x) * (1.0f - y), x * (1.0f - y) };
}

void Tembra3Dashboard::setWellWorker(bool on)
{
    // Turning it off also drops the waiting request, which only a landing frame would have served.
    // Turning it on twice keeps the painter that exists.
    if (!on)
    {
        wellPainter.reset();
        wellsPending = false;
        return;
    }
    if (wellPainter == nullptr)
        wellPainter = std::make_unique<tembra::ui::home::HomeWellPainter>([this] { wellFrameLanded(); });
}

// The message thread's part of a wells' frame: the traces' inputs and the
// wells' still pixels, copied. Only while the page shows in a window with its
// pictures drawn: a snapshot of the page alone draws in place.
void Tembra3Dashboard::sendWellsToWorker(const std::array<bool, 4>& wanted, std::array<bool, 4>& handled)
{
    using Painter = tembra::ui::home::HomeWellPainter;
    // Cleared before the early returns, so a caller that gets nothing handled knows to paint each
    // wanted well in place. The wish is stored even then, for wellFrameLanded to send again.
    handled = {};
    wellsWanted = wanted;
    if (wellPainter == nullptr || layerCache == nullptr || !layerCache->hasPictures() || getPeer() == nullptr
        || !isShowing() || isVectorWorkspace())
        return;
    std::array<juce::Rectangle<int>, Painter::wellCount> pixels {};
    int width = 0, height = 0;
    // All four wells are measured, wanted or not. The image runs from the origin to the farthest
    // right and bottom edge plus 2, so each well keeps its own pixel position in it.
    for (int i = 0; i < Painter::wellCount; ++i)
    {
        const auto k = static_cast<size_t>(i);
        pixels[k] = layerCache->pixelsOf(oscillatorWell(i));
        layerCache->watchBase(i, pixels[k]);
        width = std::max(width, pixels[k].getRight() + 2);
        height = std::max(height, pixels[k].getBottom() + 2);
    }
    auto* frame = wellPainter->begin(width, height);
    if (frame == nullptr)
    {
        // The frame in flight lands and the next goes then; the wells show the last.
        wellsPending = true;
        for (int i = 0; i < Painter::wellCount; ++i)
        {
            const auto* shown = wellPainter->shown();
            // A wanted well counts as handled only if the shown frame contains it. One the worker
            // has never drawn is left to the caller and does not stay blank.
            handled[static_cast<size_t>(i)] = wanted[static_cast<size_t>(i)] && shown != nullptr
                                              && shown->drawn[static_cast<size_t>(i)];
        }
        return;
    }
    wellsPending = false;
    frame->key = layerCache->currentKey();
    frame->toPixels = layerCache->basePixelTransform();
    // The sculpt weights and amounts read by readWellTraces come from here, so this has to run
    // before the loop.
    refreshPaintingState(nullptr);
    for (int i = 0; i < Painter::wellCount; ++i)
    {
        const auto k = static_cast<size_t>(i);
        if (!wanted[k] || !oscillatorEnabled(i))
            continue;
        const auto& facts = sourceFacts(i);
        // The instrument's waveform has no traces to send; the well stays unhandled and
        // drawOscillator paints it.
        if (facts.engine == 0 && facts.instrument)
            if (const auto bank = processor.getOscillatorWavetableBank(i); bank != nullptr && bank->sample() != nullptr)
                continue;
        // The traces are painted over a copy of the still card. Without that copy the well is left
        // out of the frame and painted in place.
        if (!layerCache->copyBase(pixels[k], frame->image))
            continue;
        WellCaption caption = WellCaption::none;
        // The caption is dropped here, as drawOscillator works out its own when it shows the
        // frame.
        readWellTraces(i, frame->traces[k], caption);
        frame->drawn[k] = true;
        frame->pixels[k] = pixels[k];
        frame->well[k] = oscillatorWell(i);
        frame->reach[k] = cardReachOf(oscillatorBoxes[k]);
        // Together with the key and pixels this is what drawOscillator compares before it shows
        // the well; if the still card is redrawn meanwhile, the revision differs and the well is
        // drawn in place.
        frame->baseRevision[k] = layerCache->baseRevision(i);
        handled[k] = true;
    }
    wellPainter->submit(*frame);
}

void Tembra3Dashboard::repaintWells(const std::array<bool, 4>& which)
{
    if (layerCache == nullptr)
        return;
    // Has to live through the loop: it marks these repaints as touching only what lies over the
    // cards.
    const tembra::ui::home::HomeLayerCache::MarksOnly overCards(*layerCache);
    for (int i = 0; i < tembra::ui::home::HomeWellPainter::wellCount; ++i)
        if (which[static_cast<size_t>(i)])
            repaint(oscillatorWell(i));
}

void Tembra3Dashboard::wellFrameLanded()
{
    ++wellFramesLanded;
    // Only the wells in the new frame are repainted; the others have nothing new to show.
    if (const auto* frame = wellPainter->shown())
        repaintWells(frame->drawn);
    if (!wellsPending)
        return;
    std::array<bool, 4> handled {}, inPlace {};
    // Sends the latest wish that came while the worker was busy. Wells it does not take are
    // repainted in place: with A and B wanted and only A handled, B is repainted now and A when
    // its frame lands.
    sendWellsToWorker(wellsWanted, handled);
    for (size_t k = 0; k < inPlace.size(); ++k)
        inPlace[k] = wellsWanted[k] && !handled[k];
    repaintWells(inPlace);
}
