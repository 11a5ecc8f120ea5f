// The vector pad's picture: panel, header and status, the XY field with its
// grid, the scene anchors, the motion (the shape, the recorded route as it
// will play, or the route being recorded), the point handles of edit mode,
// the base point and the live position, then the "X / Y / TIME" strip.
// Everything is drawn from the parameters, the pad's state and the last
// telemetry on every repaint.
#include "ui/vector/Tembra3VectorPad.h"

#include "engine/modulation/HomePerformanceParameters.h"
#include "engine/modulation/VectorMotion.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"

#include <cmath>

namespace
{
namespace i18n = tembra::ui::i18n;

// The strip spans y = 425 to 477. paintStaticLayer(), paintTimeline() and timeStripArea() share
// these constants, so the background, the curves and the repaint area move together.
constexpr float timeStripTop = 425.0f;
constexpr float timeStripHeight = 52.0f;
constexpr float timeStripBottom = timeStripTop + timeStripHeight;
constexpr int minimumHeightForTimeLine = 500;
// The field, its labels and the base readout end above this line.
constexpr float topContentBottom = 392.0f;
// These are segment counts: the loops run to i <= count, so 256 segments take 257 points and the
// end of the curve is included.
constexpr int smoothSamples = 256;
constexpr int atomSamples = 512;

void dot(juce::Graphics& g, juce::Point<float> at, float diameter)
{
    g.fillEllipse(at.x - diameter * 0.5f, at.y - diameter * 0.5f, diameter, diameter);
}

// A path built point by point: a point starts a new sub-path when asked or
// when it is the first.
struct Polyline
{
    juce::Path path;
    // False until the first point is added, which makes that point start a sub-path even when the
    // caller asks for a line.
    bool open = false;
};

void addPoint(Polyline& line, juce::Point<float> at, bool newSubPath)
{
    if (newSubPath || !line.open)
        line.path.startNewSubPath(at);
    else
        line.path.lineTo(at);
    line.open = true;
}

// A 6 px step dot, traced with the rest of the motion.
void addDot(juce::Path& path, juce::Point<float> at)
{
    path.addEllipse(at.x - 3.0f, at.y - 3.0f, 6.0f, 6.0f);
}

void numberedDot(juce::Graphics& g, juce::Point<float> at, int number, juce::Colour colour)
{
    g.setColour(colour);
    dot(g, at, 6.0f);
    Tembra3VectorPad::text(g, { at.x + 5.0f, at.y - 16.0f, 25.0f, 14.0f }, juce::String(number), colour, 10.0f, true);
}

// Makes a parameter value fit for a cast to int: 2.9 becomes 2, and NaN or infinity becomes 0,
// since casting those to int is undefined.
float wholeOrZero(float v)
{
    return std::isfinite(v) ? std::trunc(v) : 0.0f;
}
} // namespace

// The 2 px added above and below cover the antialiased edges, so the area runs from y = 423 to 479
// over the full width.
juce::Rectangle<int> Tembra3VectorPad::timeStripArea() const
{
    return juce::Rectangle<float>(0.0f, timeStripTop, static_cast<float>(getWidth()), timeStripHeight)
        .expanded(0.0f, 2.0f)
        .getSmallestIntegerContainer();
}

// The area to repaint when the play line stands at this cycle phase. It repeats the x mapping of
// paintTimeline(), and the two must agree or the moving line leaves traces. With a width of 436
// and a source position of 0.5, x is 18 + 400 * 0.5 = 218, so the area covers columns 215 to 221.
juce::Rectangle<int> Tembra3VectorPad::playLineArea(float phase) const
{
    // The 1 px line is antialiased over its two neighbours; 3 px each side.
    const auto x = 18.0f + (static_cast<float>(getWidth()) - 36.0f) * sourceForCyclePhase(phase);
    const auto strip = timeStripArea();
    return strip.withX(static_cast<int>(std::floor(x)) - 3).withWidth(7).getIntersection(getLocalBounds());
}

// Draws back to front: the cached background, then the content above the strip if the clip touches
// it, then the timeline and the focus ring. Later layers cover earlier ones, so the order of the
// blocks matters. With a look and feel of another type there is no palette to draw from, and
// nothing is painted.
void Tembra3VectorPad::paint(juce::Graphics& g)
{
    auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    if (lnf == nullptr)
        return;
    const auto& palette = lnf->getPalette();
    const auto w = static_cast<float>(getWidth());
    // The upper card is at most 368 px high; extra height goes to the time strip below it.
    // paintStaticLayer() uses the same limit, so the focus ring fits the card.
    const auto hc = static_cast<float>(std::min(getHeight(), 368));
    const float top = field.getY();
    const float fw = field.getWidth();
    const float fh = field.getHeight();
    const auto accent1 = palette.roleAccent1;
    const auto accent2 = palette.roleAccent2;
    const auto accent4 = palette.roleAccent4;
    const bool step = stepped();
    const bool valid = path.isValid();

    // 1-5: the cards, the field's well and grid.
    paintStaticLayer(g, *lnf);

    // Everything above the time strip; a repaint of the moving play line
    // alone leaves it out.
    if (g.clipRegionIntersects({ 0, 0, getWidth(), static_cast<int>(topContentBottom) }))
    {
        // 2-3: header and status.
        const juce::Rectangle<float> headerArea { 12.0f, 7.0f, w - 24.0f, 20.0f };
        // Recording takes precedence over armed, and the plain title remains when neither is set.
        juce::String header = "VECTOR POSITION / MOTION";
        if (recording)
            header = captureAsPoints ? "POINTS + GESTURES / STOP TO FINISH" : "CONTINUOUS RECORD / STOP TO FINISH";
        else if (armed)
            header = raw("vectorMotionCaptureV87") >= 0.5f ? "RECORD ARMED / CLICK FIRST POSITION" : "RECORD ARMED / DRAW ON THE PAD";
        text(g, headerArea, header, recording ? accent4 : palette.textSecondary, 10.0f, true);

        // The first matching state wins, so the elapsed time hides the edit states, and these hide
        // the playback state. The validity of the path matters only when the recorded route is
        // switched on.
        juce::String status;
        if (recording)
            status = juce::String(recordingSeconds(), 1) + " s";
        else if (pointPreview)
            status = i18n::tr("EDIT POINT");
        else if (editMode)
            status = i18n::tr("EDIT POINTS");
        else if (!recordedOn())
            status = i18n::tr(raw("vectorMotionEnabled") >= 0.5f ? "BASE + MOTION" : "BASE POSITION");
        else if (valid)
            status = i18n::tr(oneShotEnded() ? "ONE SHOT / END"
                                             : (raw("vectorMotionPathPlay") >= 0.5f ? "RECORDED / PLAY" : "RECORDED / STOP"));
        else
            status = i18n::tr("NO RECORDING");
        g.setColour(palette.textMuted);
        g.setFont(tembra::ui::style::font(9.0f, false));
        g.drawText(status, headerArea, juce::Justification::centredRight, true);

        // 6-7: base position and the scene anchors of the bank in use.
        const auto base = recording ? recordingBase : basePosition();
        const auto basePixel = pointToPixels(base);
        // The custom switch selects bank 3 whatever homeSceneBank says. Otherwise the bank is
        // limited to 0 to 2, because it becomes part of a parameter name below.
        const int bank = raw("sceneCustomEnabled") >= 0.5f ? 3 : juce::jlimit(0, 2, static_cast<int>(wholeOrZero(raw("homeSceneBank"))));
        const bool factoryMap = raw("sceneFactoryMap") > 0.0f;
        const juce::Colour anchorColours[] = { accent1, palette.roleAccent5, accent2, palette.roleAccent3 };
        for (int i = 0; i < 4; ++i)
        {
            juce::Point<float> anchor;
            if (factoryMap)
                anchor = { tembra::defaultSceneAnchors[static_cast<size_t>(i)].x, tembra::defaultSceneAnchors[static_cast<size_t>(i)].y };
            else
            {
                // Builds the parameter name from bank and scene: bank 3 and scene 1 read
                // "sceneAnchor31X" and "sceneAnchor31Y". These are percentages, so 25 becomes 0.25
                // of the field, while the factory anchors are used without scaling.
                const auto prefix = "sceneAnchor" + juce::String(bank) + juce::String(i);
                anchor = { raw(prefix + "X") / 100.0f, raw(prefix + "Y") / 100.0f };
            }
            const auto at = pointToPixels(anchor);
            const auto colour = anchorColours[i];
            g.setColour(colour.withAlpha(0.25f));
            g.drawLine({ at, basePixel }, 1.0f);
            g.setColour(colour);
            dot(g, at, 6.0f);
            text(g, { at.x - 6.0f, at.y - 14.0f, 22.0f, 12.0f }, juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)),
                 colour, 9.0f, true);
        }

        // 8: the motion, collected into the main path and the return path.
        Polyline main, back;
        // Route and shape points go through effectivePoint() before they become pixels. Events of
        // a running recording skip it, because their base is added directly.
        auto pixelOf = [this](tembra::VectorPathPoint p) { return pointToPixels(effectivePoint(p)); };
        const auto tools = pathTools();
        const auto shown = path.transformed(tools);
        if (recording)
        {
            int number = 0;
            for (const auto& e : pathRecorder.events())
            {
                const auto at = pointToPixels({ recordingBase.x + e.x, recordingBase.y + e.y });
                // A gesture start breaks the line as a jump does, so separate strokes are not
                // joined, and it also gets the next number, counting from 1.
                const bool gesture = (e.flags & tembra::RecordedVectorPath::gestureStartMark) != 0;
                addPoint(main, at, (e.flags & tembra::RecordedVectorPath::jumpMark) != 0 || gesture);
                if (gesture)
                    numberedDot(g, at, ++number, accent4);
            }
        }
        else if (recordedOn() && valid)
        {
            const float s = rangeStart();
            const float e = rangeEnd();
            // The crop comes first and the pauses are removed from what is left, so the range
            // still refers to positions on the full route.
            auto played = shown.cropped(s, e, step);
            if (raw("vectorMotionPausesV87") >= 0.5f)
                played = played.withoutPauses(step);
            if (!step)
            {
                // The full route is drawn faintly from the uncropped path, so the parts outside
                // the range stay visible behind the played part.
                Polyline whole;
                for (int i = 0; i <= smoothSamples; ++i)
                    addPoint(whole, pixelOf(shown.stroke(static_cast<float>(i) / smoothSamples, false, false, 8)), false);
                g.setColour(accent2.withAlpha(0.2f));
                g.strokePath(whole.path, juce::PathStrokeType(1.0f));
            }
            const bool reversed = raw("vectorMotionDirection") >= 0.5f;
            // A route with flags is drawn from its stored points rather than sampled, because
            // sampling would lose the exact points that carry jumps and gesture starts. This
            // branch builds no return path.
            if (played.hasFlags)
            {
                int number = 0;
                for (int i = 0; i < played.count; ++i)
                {
                    const auto marks = played.flags[static_cast<size_t>(i)];
                    const auto at = pixelOf(played.points[static_cast<size_t>(i)]);
                    addPoint(main, at, i == 0 || (marks & tembra::RecordedVectorPath::jumpMark) != 0 || step);
                    if ((marks & tembra::RecordedVectorPath::gestureStartMark) != 0)
                        numberedDot(g, at, ++number, accent2);
                }
            }
            else if (step)
            {
                // A timed route has a dot at each stored point. An untimed one is sampled at i /
                // n, which stops short of 1: four steps give 0, 0.25, 0.5 and 0.75.
                if (played.timed)
                    for (int i = 0; i < played.count; ++i)
                        addDot(main.path, pixelOf(played.points[static_cast<size_t>(i)]));
                else
                {
                    const int n = stepCount();
                    for (int i = 0; i < n; ++i)
                        addDot(main.path, pixelOf(played.stroke(static_cast<float>(i) / static_cast<float>(n), false, false, 8)));
                }
            }
            else
            {
                const int playback = static_cast<int>(wholeOrZero(raw("vectorMotionPlayback")));
                const float r = returnShare();
                bool backStarted = false;
                for (int i = 0; i <= smoothSamples; ++i)
                {
                    const float t = static_cast<float>(i) / smoothSamples;
                    tembra::VectorPathPoint p;
                    // Mode 1 runs out and back within one cycle: t = 0.25 and t = 0.75 both give
                    // 0.5 of the stroke, so the second half retraces the first. Mode 2 is a single
                    // pass, and other values use cycle() with the return share.
                    if (playback == 1)
                        p = played.stroke(t <= 0.5f ? 2.0f * t : 2.0f - 2.0f * t, reversed, false, 8);
                    else if (playback == 2)
                        p = played.stroke(std::min(t, 1.0f), reversed, false, 8);
                    else
                        p = played.cycle(t >= 1.0f ? 0.0f : t, r, reversed);
                    const auto at = pixelOf(p);
                    addPoint(main, at, false);
                    // The return takes the last share r of the cycle. With r = 0.25 it starts at t
                    // = 0.75, sample 192 of 256. These points are in the main path as well, and
                    // the back path is traced over them in its own colour.
                    if (playback != 1 && playback != 2 && r > 0.0f && t >= 1.0f - r)
                    {
                        addPoint(back, at, !backStarted);
                        backStarted = true;
                    }
                }
            }
        }
        else if (!recordedOn())
        {
            const int shape = Tembra3VectorMotionExchange::shapeOf(state);
            const auto amount = raw("vectorMotionAmount");
            const bool mirror = raw("vectorMotionBoundary") >= 0.5f;
            // Random motion has no fixed curve to trace, so the rectangle it can reach around the
            // base is drawn instead, with the boundary mode deciding how the edges limit it.
            if (shape == static_cast<int>(tembra::VectorMotionShape::randomSmooth))
            {
                const auto mode = mirror ? tembra::VectorBoundaryMode::mirror : tembra::VectorBoundaryMode::clamp;
                // The factor turns two percentages into a half width in field units: a depth of
                // 100 at an amount of 100 gives 100 * 100 * 0.00005 = 0.5.
                const auto xs = tembra::vectorExtent(base.x, raw("vectorMotionDepthX") * amount * 0.00005f, mode);
                const auto ys = tembra::vectorExtent(base.y, raw("vectorMotionDepthY") * amount * 0.00005f, mode);
                const auto a = pointToPixels({ xs.first, ys.first });
                const auto b = pointToPixels({ xs.second, ys.second });
                main.path.addRectangle(juce::Rectangle<float>(a, b));
            }
            else
            {
                auto shapePoint = [&](double u) {
                    const auto p = tembra::vectorMotionShapePoint(static_cast<tembra::VectorMotionShape>(shape), u);
                    return pixelOf({ 0.5f * p.x, 0.5f * p.y });
                };
                if (step)
                {
                    // The dots stop before u = 1: with 8 steps the last one lies at 0.875.
                    const int n = stepCount();
                    for (int k = 0; k < n; ++k)
                        addDot(main.path, shapePoint(static_cast<double>(k) / n));
                }
                else
                {
                    // The atom shape gets twice as many segments as the others, and k runs up to m
                    // so that the curve reaches u = 1.
                    const int m = shape == static_cast<int>(tembra::VectorMotionShape::atom) ? atomSamples : smoothSamples;
                    for (int k = 0; k <= m; ++k)
                        addPoint(main, shapePoint(static_cast<double>(k) / m), false);
                }
            }
        }

        // 9: tracing, clipped to the field.
        {
            juce::Graphics::ScopedSaveState clip(g);
            // The clip leaves 4 px around the field, so strokes on its edge keep their full width
            // but do not run into the labels. It ends with this block, and the handles and dots
            // drawn later are not cut.
            g.reduceClipRegion(juce::Rectangle<float>(26.0f, top - 4.0f, fw + 8.0f, fh + 8.0f).toNearestInt());
            // A motion that is switched off is still shown, but faintly; a recording is drawn at
            // full strength whatever the switch says.
            const float alpha = recording || raw("vectorMotionEnabled") >= 0.5f ? 0.85f : 0.3f;
            if (!main.path.isEmpty())
                tembra::ui::module::trace(g, main.path, (recording ? accent4 : accent2).withAlpha(alpha), 1.6f);
            if (!back.path.isEmpty())
                tembra::ui::module::trace(g, back.path, accent1.withAlpha(0.65f), 1.2f);
        }

        // 10: handles of edit mode.
        if (editMode && valid)
            for (const int h : handleIndices())
            {
                // The handle's index is also compared with selectedPoint, which paintTimeline()
                // matches against the untransformed path. The transform must therefore keep the
                // number and order of the points.
                const auto at = pixelOf(shown.points[static_cast<size_t>(h)]);
                const juce::Rectangle<float> ring { at.x - 4.0f, at.y - 4.0f, 8.0f, 8.0f };
                // The ring is filled with the well colour first, so the trace does not show
                // through the handle.
                g.setColour(palette.well);
                g.fillEllipse(ring);
                g.setColour(accent2);
                g.drawEllipse(ring, h == selectedPoint ? 2.0f : 1.2f);
            }

        // 11: base point.
        g.setColour(accent1.withAlpha(0.12f));
        dot(g, basePixel, 24.0f);
        g.setColour(palette.text);
        g.drawEllipse(basePixel.x - 5.0f, basePixel.y - 5.0f, 10.0f, 10.0f, 2.0f);

        // 12: live position.
        bool showLive = false;
        // The sources are tried in order: the current offset of a recording, the live telemetry,
        // then the processor's cursor, which is asked only while the motion is enabled. If none
        // applies, no dot is drawn.
        juce::Point<float> live;
        Tembra3AudioProcessor::VectorCursor published;
        if (recording)
        {
            live = { recordingBase.x + currentOffset.x, recordingBase.y + currentOffset.y };
            showLive = true;
        }
        else if (telemetryLive)
        {
            live = { telemetry.vectorPosition[0], telemetry.vectorPosition[1] };
            showLive = true;
        }
        else if (raw("vectorMotionEnabled") >= 0.5f && processor.readVectorCursor(published))
        {
            live = { published.x, published.y };
            showLive = true;
        }
        // The finite test has to come before the limits, because jlimit() returns NaN unchanged.
        // The limits then hold a position outside 0 to 1 at the edge of the field.
        if (showLive && std::isfinite(live.x) && std::isfinite(live.y))
        {
            g.setColour(accent1);
            dot(g, pointToPixels({ juce::jlimit(0.0f, 1.0f, live.x), juce::jlimit(0.0f, 1.0f, live.y) }), 6.0f);
        }

        // 13-14: base readout and the time strip.
        text(g, { 30.0f, top + fh + 14.0f, fw, 15.0f },
             i18n::format("BASE  X %1%   Y %2%", { juce::String(base.x * 100.0f, 1), juce::String(base.y * 100.0f, 1) }),
             palette.textSecondary, 9.0f, true);
    }
    // Called outside the clip test above, so a repaint of the play line alone still reaches the
    // strip.
    paintTimeline(g, palette);

    // 15: focus ring.
    if (hasKeyboardFocus(false))
    {
        // The outer ring comes out at w - 1 by hc - 1 from (0.5, 0.5), the same rectangle as the
        // upper card's panel, and the inner one lies 1 px inside it.
        const float a = std::max(w - 4.0f, 0.0f);
        const float b = std::max(hc - 4.0f, 0.0f);
        g.setColour(accent1.withAlpha(0.22f));
        g.drawRoundedRectangle({ 0.5f, 0.5f, a + 3.0f, b + 3.0f }, 7.5f, 2.2f);
        g.setColour(accent1.withAlpha(0.82f));
        g.drawRoundedRectangle({ 1.5f, 1.5f, a + 1.0f, b + 1.0f }, 6.5f, 1.0f);
    }
}

// Keeps the cards, well and grid in a layer that is redrawn when its key changes, so the frequent
// repaints of moving parts need not rebuild them. Whatever the drawing callback depends on has to
// be in the key, or a change to it would leave the old picture in place.
void Tembra3VectorPad::paintStaticLayer(juce::Graphics& g, const Tembra3LookAndFeel& lnf)
{
    const auto& palette = lnf.getPalette();
    StaticLayerKey key;
    key.lookAndFeel = &lnf;
    // Colours are compared as ARGB values, so a palette edited in place is noticed although the
    // look and feel pointer stays the same. The last slot is a constant 0 and has no effect on the
    // comparison.
    key.colours = { palette.shadow.getARGB(), palette.surface.getARGB(), palette.panelRaised.getARGB(),
                    palette.outline.getARGB(), palette.roleAccent1.getARGB(), palette.well.getARGB(),
                    palette.background.getARGB(), 0 };
    key.shadowAlpha = palette.panelShadowAlpha;
    key.width = getWidth();
    key.height = getHeight();
    key.field = field;
    // The comparison must come before the new key is stored, otherwise the layer would never count
    // as stale.
    const bool stale = !(key == staticLayerKey);
    staticLayerKey = key;
    staticLayer.paint(g, *this, false, stale, [this, &palette](juce::Graphics& target) {
        const auto w = static_cast<float>(getWidth());
        const auto hc = static_cast<float>(std::min(getHeight(), 368));
        const auto accent1 = palette.roleAccent1;
        const float top = field.getY();
        const float fw = field.getWidth();
        const float fh = field.getHeight();
        tembra::ui::module::panel(target, { 0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(hc - 1.0f, 0.0f) }, palette,
                                  accent1, false, false);
        // The well reaches 13 px beyond the field on each side, hence 30 - 13 = 17 on the left and
        // 26 added to both dimensions.
        const juce::Rectangle<float> well { 17.0f, top - 13.0f, std::max(fw + 26.0f, 0.0f), std::max(fh + 26.0f, 0.0f) };
        target.setColour(palette.well);
        target.fillRoundedRectangle(well, 5.0f);
        target.setColour(accent1.withAlpha(0.28f));
        target.drawRoundedRectangle(well, 5.0f, 1.0f);
        for (int k = 0; k <= 8; ++k)
        {
            // Nine lines make eight divisions each way, and k = 4 is the centre line, drawn
            // stronger than the rest.
            target.setColour(palette.outline.withAlpha(k == 4 ? 0.5f : 0.25f));
            const float x = std::trunc(30.0f + fw * static_cast<float>(k) / 8.0f);
            const float y = std::trunc(top + fh * static_cast<float>(k) / 8.0f);
            target.drawLine(x, top, x, top + fh, 1.0f);
            target.drawLine(30.0f, y, 30.0f + fw, y, 1.0f);
        }
        // The same height limit as in paintTimeline(), so the lower card and its contents appear
        // and disappear together.
        if (getHeight() >= minimumHeightForTimeLine)
        {
            tembra::ui::module::panel(target, { 0.5f, 395.5f, std::max(w - 1.0f, 0.0f), 119.0f }, palette, accent1,
                                      false, false);
            target.setColour(palette.well);
            target.fillRect(juce::Rectangle<float>(18.0f, timeStripTop, w - 36.0f, timeStripHeight));
        }
    });
}

// Draws the strip in layers: captions, range tint, curves and point markers, then the play line,
// with the range markers on top. A pad below the minimum height has no strip, and then the
// position property is not updated either.
void Tembra3VectorPad::paintTimeline(juce::Graphics& g, const Tembra3Palette& palette)
{
    if (getHeight() < minimumHeightForTimeLine)
        return;
    const auto w = static_cast<float>(getWidth());
    // Maps 0 to 1 onto the strip with 18 px margins. The y mapping next to it is inverted, because
    // pixel rows grow downwards: a value of 1 lies at 425, 0.5 at 451 and 0 at 477.
    auto tx = [w](float f) { return 18.0f + (w - 36.0f) * f; };
    auto ty = [](float v) { return timeStripBottom - timeStripHeight * v; };
    const auto accent1 = palette.roleAccent1;
    const auto accent2 = palette.roleAccent2;
    const bool valid = path.isValid() && recordedOn();

    // The play line's repaints lie in the strip below the captions: they
    // are laid out only when in the clip.
    const auto clip = g.getClipBounds().toFloat();
    const juce::Rectangle<float> captionArea { 12.0f, 402.0f, 390.0f, 16.0f }, timingArea { w - 245.0f, 402.0f, 232.0f, 16.0f };
    if (clip.intersects(captionArea.expanded(3.0f)))
        text(g, captionArea,
             editMode && path.timed ? "X / Y / TIME   |   SHIFT-CLICK TO ADD   |   DRAG MARKER TO MOVE" : "X / Y  /  TIME",
             palette.textSecondary, 10.0f, true);
    if (clip.intersects(timingArea.expanded(3.0f)))
    {
        juce::String timing;
        if (valid)
            timing = i18n::format("CAPTURE %1s", { juce::String(path.cycleSeconds, 2) }) + " / ";
        timing += i18n::format("CYCLE %1s", { juce::String(cycleSeconds(), 2) });
        text(g, timingArea, timing, palette.textSecondary, 9.0f, true);
    }

    const float s = rangeStart();
    const float e = rangeEnd();
    g.setColour(accent1.withAlpha(0.07f));
    // The tint is drawn before the curves, so it lies behind them.
    g.fillRect(juce::Rectangle<float>(tx(s), timeStripTop, tx(e) - tx(s), timeStripHeight));

    if (valid)
    {
        const auto shown = path.transformed(pathTools());
        Polyline curves[2];
        const bool step = stepped();
        for (int axis = 0; axis < 2; ++axis)
        {
            auto value = [this, axis](tembra::VectorPathPoint p) {
                const auto at = effectivePoint(p);
                return axis == 0 ? at.x : at.y;
            };
            auto& curve = curves[axis];
            if (step)
            {
                // An untimed route needs one point more than it has steps, so that i / (n - 1)
                // ends at exactly 1: four steps give times of 0, 0.25, 0.5, 0.75 and 1.
                const int n = shown.timed ? shown.count : stepCount() + 1;
                for (int i = 0; i < n; ++i)
                {
                    const float time = shown.timed ? shown.times[static_cast<size_t>(i)]
                                                   : static_cast<float>(i) / static_cast<float>(n - 1);
                    const float v = value(shown.timed ? shown.points[static_cast<size_t>(i)]
                                                      : shown.stroke(time, false, false, 8));
                    // Holds the previous value up to the new time before the next line goes to the
                    // new value, which gives a staircase instead of slopes. The first point has no
                    // previous value to hold.
                    if (i > 0)
                        addPoint(curve, { tx(time), curve.path.getCurrentPosition().y }, false);
                    addPoint(curve, { tx(time), ty(v) }, false);
                }
            }
            else
                for (int i = 0; i <= smoothSamples; ++i)
                {
                    const float t = static_cast<float>(i) / smoothSamples;
                    addPoint(curve, { tx(t), ty(value(shown.stroke(t, false, false, 8))) }, false);
                }
        }
        g.setColour(accent1);
        g.strokePath(curves[0].path, juce::PathStrokeType(1.2f));
        juce::Path dashed;
        const float dashes[] = { 4.0f, 2.0f };
        // The dashed stroke is produced as an outline, so it is filled rather than stroked. Solid
        // for X and dashed for Y keeps the two apart where they cross.
        juce::PathStrokeType(1.2f).createDashedStroke(dashed, curves[1].path, dashes, 2);
        g.setColour(accent2);
        g.fillPath(dashed);

        if (path.timed)
            for (int i = 0; i < path.count; ++i)
            {
                // Markers use the stored times of the whole path, not the cropped range, and their
                // index is the one selectedPoint refers to.
                g.setColour(i == selectedPoint ? palette.text : accent2.withAlpha(editMode ? 0.9f : 0.5f));
                g.fillEllipse(tx(path.times[static_cast<size_t>(i)]) - 3.0f, 469.0f - 3.0f, 6.0f, 6.0f);
            }
    }

    float phase = 0.0f;
    Tembra3AudioProcessor::VectorCursor published;
    // While scrubbing, the dragged phase replaces the processor's cursor, so the line follows the
    // hand. Without either, it rests at phase 0.
    if (scrubbing)
        phase = scrubPhase;
    else if (processor.readVectorCursor(published))
        phase = published.phase;
    // The curves are laid out along the route and not along the cycle, so the phase is converted
    // first. playLineArea() uses the same conversion to find the pixels to repaint.
    const float position = sourceForCyclePhase(phase);
    static const juce::Identifier phaseKey { "timeline.phase" }; // made once, not from the string pool each paint
    // The property holds the converted position that the line is drawn at, not the cycle phase.
    getProperties().set(phaseKey, static_cast<double>(position));
    g.setColour(palette.text.withAlpha(0.7f));
    g.drawLine(tx(position), timeStripTop, tx(position), timeStripBottom, 1.0f);

    // The range markers come last, so the play line cannot hide them. Each has a tab 6 px wide and
    // 7 px high at the top of the strip, centred on its line.
    for (const auto& [at, colour] : { std::pair { s, accent1 }, std::pair { e, accent2 } })
    {
        g.setColour(colour);
        g.drawLine(tx(at), timeStripTop, tx(at), timeStripBottom, 1.0f);
        g.fillRect(juce::Rectangle<float>(tx(at) - 3.0f, timeStripTop, 6.0f, 7.0f));
    }
}
