// The vector and scene tiles (pad position, scene anchors, motion path), the
// voice's signal flow (tall and compact pictures) and the FX rack's signal
// flow. Every paint reads the current values; nothing is kept between paints.
#include "ui/tiles/Tembra3ModuleVisual.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/modulation/VectorMotion.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/Tembra3Palette.h"

#include <cmath>

namespace
{
using Rect = juce::Rectangle<float>;
using Point = juce::Point<float>;

constexpr int sourceCount = 7; // OSC A..D, sub, noise, ring
// Ring has no parameters of its own in flowTargets, which must test for it before calling
// sourcePrefix.
constexpr int ringSource = 6;

// Turns a parameter value into an int without undefined conversions: non-finite values become 0
// and the rest are clamped to a million either way first. The cast cuts toward zero, so 2.9 gives
// 2 and -0.5 gives 0.
int whole(float value) noexcept
{
    return std::isfinite(value) ? static_cast<int>(juce::jlimit(-1.0e6f, 1.0e6f, value)) : 0;
}

// Sources 0 to 3 map to "osc1" to "osc4" and 4 to "sub". Everything else falls to "noise", so
// passing the ring index would silently read the noise parameters.
juce::String sourcePrefix(int source)
{
    if (source < 4)
        return "osc" + juce::String(source + 1);
    return source == 4 ? "sub" : "noise";
}

// A cubic from R's right-middle to S's left-middle, bending at the midpoint between them.
void boxLink(juce::Graphics& g, Rect from, Rect to, juce::Colour colour)
{
    const Point a { from.getRight(), from.getCentreY() }, b { to.getX(), to.getCentreY() };
    // Both control points share this x and keep their own end's height, so the curve leaves and
    // arrives horizontally. Between x 100 and x 200 both sit at 150.
    const float mid = (from.getRight() + to.getX()) / 2.0f;
    juce::Path path;
    path.startNewSubPath(a);
    path.cubicTo({ mid, a.y }, { mid, b.y }, b);
    g.setColour(colour.withAlpha(0.65f));
    g.strokePath(path, juce::PathStrokeType(1.8f));
}

// The handles are 45 units long whatever the distance: the curve leaves to the right and arrives
// from the left. When the target lies left of the start, as when F4 feeds F3, it therefore loops
// round instead of running straight back.
void pointLink(juce::Graphics& g, Point from, Point to, juce::Colour colour)
{
    juce::Path path;
    path.startNewSubPath(from);
    path.cubicTo(from + Point(45.0f, 0.0f), to - Point(45.0f, 0.0f), to);
    g.setColour(colour.withAlpha(0.65f));
    g.strokePath(path, juce::PathStrokeType(1.5f));
}

void arrow(juce::Graphics& g, Point from, Point to, juce::Colour colour)
{
    g.setColour(colour.withAlpha(0.7f));
    g.drawArrow({ from, to }, 1.3f, 6.0f, 5.0f);
}

void panel(juce::Graphics& g, Rect rect, const Tembra3Palette& palette, juce::Colour colour)
{
    tembra::ui::module::panel(g, rect, palette, colour, false, false);
}

Point leftMiddle(Rect r)
{
    return { r.getX(), r.getCentreY() };
}

Point rightMiddle(Rect r)
{
    return { r.getRight(), r.getCentreY() };
}

// A rounded box of the FX flow: a faint fill and an outline in one colour.
void flowBox(juce::Graphics& g, Rect box, juce::Colour colour, float fillAlpha, float outlineAlpha)
{
    g.setColour(colour.withAlpha(fillAlpha));
    g.fillRoundedRectangle(box, 4.0f);
    g.setColour(colour.withAlpha(outlineAlpha));
    g.drawRoundedRectangle(box, 4.0f, 1.0f);
}

// The table holds 20 names for types 36 to 55 and does no range check, so the caller has to make
// sure of the range; fxName does.
const char* shortFxName(int type)
{
    static constexpr const char* names[] = { "Stereo Spread", "Modulated Chorus", "Waveshaper Drive",
        "Feedback Phaser", "Three-Band Dynamics", "Resonant Tap Filter", "Two-Stage Phaser", "Peak Compressor",
        "Pitch Echo", "Stereo Echo", "Frequency Shifter", "Ladder and State Filters", "Dual-Band Equalizer",
        "Ring Modulator", "Moving Formant Filter", "24 dB Morph Filter", "Resonant Shelf EQ", "Stereo Ensemble",
        "Resonant Peak Filter", "State Variable Filter" };
    return names[type - 36];
}

// The order of the tests matters. Types 36 to 55 also lie in the last range, 14 to 56, and must be
// caught first to get their short names; that range then serves 14 to 35 and 56. Negative types
// and those above 56 read "Empty".
juce::String fxName(int type)
{
    if (type >= 36 && type <= 55)
        return shortFxName(type);
    if (type == 12)
        return "Ferrix";
    if (type == 13)
        return "Glowmelt";
    if (type >= 0 && type <= 11)
        return tembra::fxTypeDisplayName(type);
    if (type >= 14 && type <= 56)
        return tembra::expandedFxSpec(type).displayName;
    return "Empty";
}
} // namespace

// ---- Vector and scene ----------------------------------------------------

int Tembra3ModuleVisual::vectorMotionShape() const
{
    // Folds several parameters into one shape number, the first match winning: a recorded motion
    // is 4, a V86 choice is 13, a V84 choice is 5 to 12, and otherwise the oldest parameter gives
    // 0 to 3. A V84 value of 3 gives 7, and 20 is held at 12. The callers' tests for 3, 4 and 13
    // depend on this numbering.
    if (stored("vectorMotionRecorded") >= 0.5f)
        return 4;
    if (whole(stored("vectorMotionShapeV86")) >= 1)
        return 13;
    if (const int v84 = whole(stored("vectorMotionShapeV84")); v84 >= 1)
        return 4 + std::min(v84, 8);
    return juce::jlimit(0, 3, whole(stored("vectorMotionShape")));
}

juce::String Tembra3ModuleVisual::vectorTitle() const
{
    if (kind != Kind::scene)
        return "VECTOR POSITION";
    return vectorMotionShape() == 3 ? "RANDOM / REACHABLE DEPTH" : "MOTION TRAJECTORY";
}

// Returns the path in pad coordinates, 0 to 1 with y pointing up; vector() maps it to the screen.
// A depth of 100 reaches 0.5 to either side of the base position, and each coordinate is clamped,
// so a path that would leave the pad is flattened along its edge.
std::vector<juce::Point<float>> Tembra3ModuleVisual::motionTrajectory() const
{
    const int shape = vectorMotionShape();
    const auto base = basePosition();
    const float depthX = value("vectorMotionDepthX") * 0.005f;
    const float depthY = value("vectorMotionDepthY") * 0.005f;
    const auto unit = [](float v) { return juce::jlimit(0.0f, 1.0f, v); };

    // These two shapes have no curve to sample here, so the result is the rectangle within reach.
    // With the base at 0.5 and a depth of 40 it runs from 0.3 to 0.7. The first corner is repeated
    // to close the outline.
    if (shape == 3 || shape == 4)
    {
        const float left = unit(base.x - depthX), top = unit(base.y + depthY);
        const float right = unit(base.x + depthX), bottom = unit(base.y - depthY);
        return { { left, top }, { right, top }, { right, bottom }, { left, bottom }, { left, top } };
    }

    // Shape 13 gets four times as many segments as the others. The loop includes i == count, so
    // there is one point more than segments and the last one is taken at phase 1.
    const int count = shape == 13 ? 512 : 128;
    const bool stepped = stored("vectorMotionInterpolationV84") >= 0.5f;
    // The stored value is an index into the table of step counts, not a count itself; the clamp
    // keeps it inside the six entries.
    const int steps = tembra::vectorMotionStepCounts[static_cast<size_t>(
        juce::jlimit(0, 5, whole(stored("vectorMotionStepsV84"))))];
    std::vector<juce::Point<float>> points;
    points.reserve(static_cast<size_t>(count) + 1);
    for (int i = 0; i <= count; ++i)
    {
        double phase = static_cast<double>(i) / count;
        // Holds the phase at the start of its step: with 8 steps, 0.30 becomes 0.25. Samples in
        // the same step then repeat one point, and the path joins the held points with straight
        // lines.
        if (stepped)
            phase = std::floor(phase * steps) / steps;
        const auto p = tembra::vectorMotionShapePoint(static_cast<tembra::VectorMotionShape>(shape), phase);
        points.push_back({ unit(base.x + p.x * depthX), unit(base.y + p.y * depthY) });
    }
    return points;
}

void Tembra3ModuleVisual::vector(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette)
{
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    const float band = std::min(h, 18.0f);
    text(g, { x, y, w, band }, vectorTitle(), palette.textSecondary, 9.0f);
    // Leaves 22 units at each side and 7 above and below the plot; the limits at 0 keep a very
    // small tile from giving a negative size.
    const Rect plot { x + 22.0f, y + band + 7.0f, std::max(w - 44.0f, 0.0f), std::max(h - band - 14.0f, 0.0f) };
    grid(g, plot, palette);
    // Flips y, since pad coordinates grow upward and screen coordinates downward. In a plot 200
    // wide and 100 high, (0.25, 0.75) lands 50 from the left and 25 below the top.
    const auto map = [&plot](Point uv) -> Point
    { return { plot.getX() + plot.getWidth() * uv.x, plot.getBottom() - plot.getHeight() * uv.y }; };

    if (kind == Kind::scene)
    {
        juce::Path path;
        const auto points = motionTrajectory();
        for (size_t i = 0; i < points.size(); ++i)
        {
            if (i == 0)
                path.startNewSubPath(map(points[i]));
            else
                path.lineTo(map(points[i]));
        }
        // A disabled motion is still drawn, only fainter, so its path can be judged before it is
        // switched on.
        const float alpha = value("vectorMotionEnabled") > 0.5f ? 0.8f : 0.3f;
        tembra::ui::module::trace(g, path, palette.roleAccent1.withAlpha(alpha), 1.6f);
    }

    const auto marker = map({ juce::jlimit(0.0f, 1.0f, shownPosition.x), juce::jlimit(0.0f, 1.0f, shownPosition.y) });
    const juce::String bank(sceneBank());
    for (int k = 0; k < 4; ++k)
    {
        // The parameter names count anchors from 0, while the labels beside the dots run from A to
        // D.
        const juce::String anchorId = "sceneAnchor" + bank + juce::String(k);
        const auto anchor = map({ value(anchorId + "X") * 0.01f, value(anchorId + "Y") * 0.01f });
        const auto colour = oscillatorColour(palette, k);
        g.setColour(colour.withAlpha(0.25f));
        g.drawLine({ anchor, marker }, 1.0f);
        g.setColour(colour);
        g.fillEllipse(Rect(6.0f, 6.0f).withCentre(anchor));
        text(g, { anchor.x - 7.0f, anchor.y - 13.0f, 22.0f, 12.0f },
            juce::String::charToString(static_cast<juce::juce_wchar>('A' + k)), colour, 9.0f);
    }
    // The position marker comes last so that its halo and ring lie over the lines from the
    // anchors, which all end at its centre.
    g.setColour(palette.accent.withAlpha(0.12f));
    g.fillEllipse(Rect(24.0f, 24.0f).withCentre(marker));
    g.setColour(palette.text);
    g.drawEllipse(Rect(10.0f, 10.0f).withCentre(marker), 2.0f);
}

// ---- FX flow -------------------------------------------------------------

std::array<std::vector<Tembra3ModuleVisual::FxChip>, 3> Tembra3ModuleVisual::fxLanes() const
{
    // Lane 0 is branch A or the linear chain, lane 1 is branch B and lane 2 is the post section;
    // fxFlow draws them by these indices.
    std::array<std::vector<FxChip>, 3> lanes;
    const bool parallel = processor.getFxRackRoutingMode() == 1;
    const int count = processor.getActiveFxSlotCount();
    for (int position = 0; position < count; ++position)
    {
        const int slot = processor.getActiveFxSlotAtIndex(position);
        // A skipped slot still uses up its position, so the numbers on the chips stay those of the
        // processor's order.
        if (slot < 0)
            continue;
        const int branch = juce::jlimit(0, 2, processor.getFxSlotBranch(slot));
        // In linear mode branch 1 joins lane 0, while branch 2 stays in the post lane. Slots with
        // branches 0, 1, 2, 1 then give lane 0 the positions 0, 1 and 3, so its chips read 01, 02
        // and 04.
        const int lane = parallel ? branch : (branch == 2 ? 2 : 0);
        lanes[static_cast<size_t>(lane)].push_back({ position, slot });
    }
    return lanes;
}

// Position counts from 0 and the label from 1: position 2 with type 13 reads "03 / Glowmelt". From
// nine chips in the lane on, only the number is shown, so one crowded lane does not shorten the
// labels of the others.
juce::String Tembra3ModuleVisual::fxChipText(int position, int type, int chipsInLane)
{
    const auto number = juce::String(position + 1).paddedLeft('0', 2);
    return chipsInLane <= 8 ? number + " / " + fxName(type) : number;
}

juce::String Tembra3ModuleVisual::fxFlowTitle() const
{
    return processor.getFxRackRoutingMode() == 1 ? "SIGNAL FLOW / PARALLEL A + B" : "SIGNAL FLOW / LINEAR";
}

// Here y is the lane's centre line, and left to right is the span the chips share. An empty lane
// becomes a single arrow marked "DRY".
void Tembra3ModuleVisual::fxLane(juce::Graphics& g, const std::vector<FxChip>& chips, float labelX, float left,
    float right, float y, const juce::String& label, juce::Colour colour, const Tembra3Palette& palette)
{
    text(g, { labelX, y - 14.0f, 60.0f, 28.0f }, label, colour, 10.0f);
    if (chips.empty())
    {
        arrow(g, { left, y }, { right, y }, colour);
        text(g, { left, y - 23.0f, right - left, 17.0f }, "DRY", palette.textMuted, 9.0f);
        return;
    }
    const int n = static_cast<int>(chips.size());
    // Each chip gets an equal share of the span, less 12 units for the arrow to the next. Three
    // chips across 600 units have a step of 200 and a width of 188. With very many chips the width
    // can fall below 0, hence the limits where boxes and texts are made.
    const float step = (right - left) / static_cast<float>(n);
    const float chipWidth = step - 12.0f;
    // The pen marks where the next arrow starts: 8 units before the first chip, then the right
    // edge of the chip just drawn. The closing arrow runs on to 5 units past the span.
    float pen = left - 8.0f;
    for (int k = 0; k < n; ++k)
    {
        const auto& chip = chips[static_cast<size_t>(k)];
        const float cx = left + static_cast<float>(k) * step;
        arrow(g, { pen, y }, { cx, y }, colour);
        // The switch belongs to the slot, not to the place in the chain, so reordering effects
        // keeps each one's state. Slots count from 0 and parameter names from 1.
        const bool enabled = value("fxSlot" + juce::String(chip.slot + 1) + "Enabled") > 0.5f;
        flowBox(g, { cx, y - 16.0f, std::max(chipWidth, 0.0f), 32.0f }, colour, enabled ? 0.14f : 0.04f,
            enabled ? 0.8f : 0.2f);
        text(g, { cx + 3.0f, y - 13.0f, std::max(chipWidth - 6.0f, 0.0f), 26.0f },
            fxChipText(chip.position, processor.getFxSlotType(chip.slot), n),
            enabled ? palette.text : palette.textMuted, 10.0f);
        pen = cx + chipWidth;
    }
    arrow(g, { pen, y }, { right + 5.0f, y }, colour);
}

void Tembra3ModuleVisual::fxFlow(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette)
{
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    const bool parallel = processor.getFxRackRoutingMode() == 1;
    const auto lanes = fxLanes();
    const float band = std::min(h, 24.0f);
    text(g, { x, y, w, band }, fxFlowTitle(), palette.text, 12.0f);
    const float top = y + band;
    // The 65 units on the left hold the lane labels. The 172 on the right hold the output boxes,
    // which both end at right + 165.
    const float left = x + 65.0f, right = x + w - 172.0f;

    const float yA = top + 38.0f;
    fxLane(g, lanes[0], x, left, right, yA, parallel ? "IN / A" : "IN", palette.accent, palette);
    // The centre line of the output box: level with lane A in linear mode, and halfway between the
    // lanes, 25.5 lower, in parallel mode.
    float ym = yA;
    if (parallel)
    {
        const float yB = yA + 51.0f;
        fxLane(g, lanes[1], x, left, right, yB, "IN / B", palette.roleAccent1, palette);
        g.setColour(palette.outline);
        g.drawLine(right + 10.0f, yA, right + 10.0f, yB, 1.3f);
        ym = (yA + yB) / 2.0f;
        arrow(g, { right + 10.0f, ym }, { right + 30.0f, ym }, palette.accent);
    }
    flowBox(g, { right + 30.0f, ym - 16.0f, 135.0f, 32.0f }, palette.accent, 0.14f, 0.8f);
    text(g, { right + 33.0f, ym - 13.0f, 129.0f, 26.0f }, parallel ? "A + B / SUM" : "TO POST", palette.text, 10.0f);

    // The rows keep fixed distances from the title, with A at 38, B at 89 and post at 158, so they
    // do not spread out in a taller rectangle.
    const float yP = top + 158.0f;
    juce::Path down;
    // The connector leaves the bottom of the output box, runs back to the left 33 units above the
    // post lane and drops to its start, so the picture reads as one chain over two rows.
    down.startNewSubPath(right + 95.0f, ym + 16.0f);
    down.lineTo(right + 95.0f, yP - 33.0f);
    down.lineTo(left - 15.0f, yP - 33.0f);
    down.lineTo(left - 15.0f, yP);
    g.setColour(palette.outline);
    g.strokePath(down, juce::PathStrokeType(1.3f));
    fxLane(g, lanes[2], x, left, right, yP, "POST", palette.roleAccent2, palette);
    flowBox(g, { right + 12.0f, yP - 16.0f, 153.0f, 32.0f }, palette.roleAccent2, 0.14f, 0.8f);
    text(g, { right + 15.0f, yP - 13.0f, 147.0f, 26.0f }, "FINISH > MASTER > OUT", palette.text, 10.0f);

    text(g, { x, y + h - 17.0f, w, 17.0f },
        kind == Kind::flow ? "Dimmed effects are bypassed."
                           : "Numbers follow the chain order. Dimmed effects are bypassed. Click outside or press "
                             "Escape to close.",
        palette.textSecondary, 9.0f);
}

// ---- Signal flow ---------------------------------------------------------

Tembra3ModuleVisual::FilterRouting Tembra3ModuleVisual::filterRouting() const
{
    // A routing value near 0 means parallel, 1 serial and 2 serial in reverse order, and split
    // mode overrides serial. The order flags are set even in split mode, so readers must test the
    // serial or split flag first. Callers unpack the result by position, so the order of its
    // fields matters.
    const bool split12 = value("filterSplitMode") > 0.5f;
    const bool split34 = value("filter34SplitMode") > 0.5f;
    const float routing12 = value("filterRouting"), routing34 = value("filter34Routing");
    return { split12, !split12 && routing12 > 0.5f, routing12 > 1.5f, split34, !split34 && routing34 > 0.5f,
        routing34 > 1.5f };
}

// Heights above 350 get the tall picture, 140 to 350 the compact one, and less than 140 the small
// one, which compactFlow draws with tighter sizes. flow() and compactFlow both ask here with the
// same height, so they agree.
Tembra3ModuleVisual::FlowPicture Tembra3ModuleVisual::flowPicture(float contentHeight) noexcept
{
    if (contentHeight > 350.0f)
        return FlowPicture::tall;
    return contentHeight < 140.0f ? FlowPicture::small : FlowPicture::compact;
}

// Returns the places a source feeds as a bit mask. Both pictures test filter f, counted from 0,
// with 1 << f, so the filter flags have to stay consecutive bits from filter 1 up.
int Tembra3ModuleVisual::flowTargets(int source, bool compact) const
{
    const auto [split12, serial12, order21, split34, serial34, order43] = filterRouting();

    // These defaults are the ring source's fixed route: filters 1 and 2, and neither 3 nor 4.
    int route12 = 2, route34 = 0;
    if (source != ringSource)
    {
        const auto p = sourcePrefix(source);
        route12 = whole(value(p + "FilterRoute"));
        // The switch for both filters wins over the single choice and stands for route 3;
        // otherwise 1 means filter 3 and 2 means filter 4.
        route34 = value(p + "BothFilters34") >= 0.5f ? 3 : whole(value(p + "SourceFilter"));
    }
    // With the clamp a route above 3 counts as 3 and goes to the amplifier; in the tall picture it
    // reaches the default case and draws no link.
    if (compact)
        route12 = juce::jlimit(0, 3, route12);

    // Any route to filters 3 and 4 replaces the one to 1 and 2. Route 3 feeds both filters, or
    // just filter 3 in split mode. Strict serial then overrides the choice: the source enters at
    // the head of the chain, so route 3 with order 3 > 4 gives filter 3 alone.
    if (route34 >= 1)
    {
        int targets = 0;
        if (route34 == 1 || route34 == 3)
            targets |= toFilter3;
        if (route34 == 2 || (route34 == 3 && !split34))
            targets |= toFilter4;
        if (serial34 && value("filter34StrictSerial") > 0.5f)
            targets = order43 ? toFilter4 : toFilter3;
        return targets;
    }
    // The direct route to the amplifier is settled before the strict serial test, so that setting
    // cannot pull such a source back into the filters.
    if (route12 == 3)
        return toAmplifier;
    // In split mode a source set to both filters feeds filter 1 only, as with filter 3 above.
    if (route12 == 2 && split12)
        route12 = 0;
    if (serial12 && value("filterStrictSerial") > 0.5f)
        route12 = order21 ? 1 : 0;
    switch (route12)
    {
    case 0:
        return toFilter1;
    case 1:
        return toFilter2;
    case 2:
        return toFilter1 | toFilter2;
    default:
        return 0;
    }
}

void Tembra3ModuleVisual::flow(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette)
{
    if (flowPicture(rect.getHeight()) == FlowPicture::tall)
        tallFlow(g, rect, palette);
    else
        compactFlow(g, rect, palette);
}

void Tembra3ModuleVisual::tallFlow(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette)
{
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    // The lower third belongs to the FX flow. At a height of 600 it takes 198, the title 42, and
    // the body keeps 360.
    const float fx = 0.33f * h;
    const float band = std::min(h - fx, 42.0f);
    text(g, { x, y, w, band }, "SIGNAL FLOW  /  SOURCES TO OUTPUT", palette.text, 16.0f);
    const float top = y + band, bodyH = h - fx - band;
    const float bw = 0.13f * w;
    // Positions scale with the body, but the box height stays at 36. The sources step by 0.133 of
    // the body, so at 360 they are about 48 apart with 12 between them.
    const auto box = [&](float fx0, float fy0) { return Rect { x + fx0 * w, top + fy0 * bodyH, bw, 36.0f }; };
    const std::array<Rect, 4> filters { box(0.27f, 0.09f), box(0.31f, 0.27f), box(0.27f, 0.57f), box(0.27f, 0.75f) };
    const Rect amp = box(0.55f, 0.39f), sum = box(0.72f, 0.39f), rack = box(0.865f, 0.39f);
    const auto label = [&](Rect r, const juce::String& s, juce::Colour c)
    { text(g, { r.getX() + 12.0f, r.getY() + 3.0f, std::max(bw - 24.0f, 0.0f), 30.0f }, s, c, 14.0f); };

    static const char* const sourceNames[] = { "OSC A", "OSC B", "OSC C", "OSC D", "SUB", "NOISE", "RING" };
    for (int k = 0; k < sourceCount; ++k)
    {
        const Rect source { x + 0.015f * w, top + bodyH * (0.02f + 0.133f * static_cast<float>(k)), bw, 36.0f };
        const auto colour = k < 4 ? oscillatorColour(palette, k) : palette.roleAccent2;
        const int targets = flowTargets(k, false);
        // Links are drawn before the boxes they touch, here and below, so that each box and its
        // label lie over the line ends.
        for (int f = 0; f < 4; ++f)
            if ((targets & (1 << f)) != 0)
                boxLink(g, source, filters[static_cast<size_t>(f)], colour);
        if ((targets & toAmplifier) != 0)
            boxLink(g, source, amp, colour);
        panel(g, source, palette, colour);
        label(source, sourceNames[k], colour);
    }

    const auto [split12, serial12, order21, split34, serial34, order43] = filterRouting();
    const auto cat2 = palette.roleAccent1;
    if (serial12)
        boxLink(g, filters[order21 ? 1 : 0], filters[order21 ? 0 : 1], cat2);
    if (serial34)
        boxLink(g, filters[order43 ? 3 : 2], filters[order43 ? 2 : 3], cat2);
    // Marks the filter that heads a serial chain, in the order of the filters array. Its output
    // goes to its partner, so it gets no link to the amplifier: with serial 2 > 1 only the second
    // entry of the first pair is true.
    const bool firstOfChain[] = { serial12 && !order21, serial12 && order21, serial34 && !order43,
        serial34 && order43 };
    for (size_t f = 0; f < 4; ++f)
    {
        if (!firstOfChain[f])
            boxLink(g, filters[f], amp, cat2);
        panel(g, filters[f], palette, cat2);
        label(filters[f], "FILTER " + juce::String(f + 1), cat2);
    }

    const auto routing = [](bool split, bool serial, bool reversed, const char* forward, const char* backward)
    { return juce::String(split ? "Split" : !serial ? "Parallel" : reversed ? backward : forward); };
    const float labelW = std::max(0.22f * w, 0.0f);
    text(g, { x + 0.27f * w, top + 0.42f * bodyH, labelW, 36.0f },
        routing(split12, serial12, order21, "Serial 1 > 2", "Serial 2 > 1"), palette.textSecondary, 13.0f);
    text(g, { x + 0.27f * w, top + 0.86f * bodyH, labelW, 36.0f },
        routing(split34, serial34, order43, "Serial 3 > 4", "Serial 4 > 3"), palette.textSecondary, 13.0f);

    boxLink(g, amp, sum, palette.roleAccent4);
    boxLink(g, sum, rack, palette.accent);
    panel(g, amp, palette, palette.roleAccent4);
    label(amp, "AMP / VCA", palette.roleAccent4);
    panel(g, sum, palette, palette.roleAccent2);
    label(sum, "VOICE SUM", palette.roleAccent2);
    panel(g, rack, palette, palette.accent);
    label(rack, "TO FX RACK", palette.accent);

    fxFlow(g, { x, y + h - fx, w, fx }, palette);
}

void Tembra3ModuleVisual::compactFlow(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette)
{
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    const bool small = flowPicture(h) == FlowPicture::small;
    const auto pick = [small](float a, float b) { return small ? a : b; };
    const float band = std::min(h, pick(16.0f, 22.0f));
    text(g, { x, y, 360.0f, band }, "SIGNAL FLOW  /  SOURCES TO OUTPUT", palette.textSecondary, 11.0f);
    // The layout is designed for a width of 1520 and shrinks sideways below it, but never grows:
    // at 760 the amplifier starts at 305 and is 65 wide. Heights do not scale; pick() chooses
    // between two fixed sets.
    const float s = std::min(w / 1520.0f, 1.0f);
    const float m = y + band + (h - band) / 2.0f;
    const float bh = pick(22.0f, 30.0f);
    const auto midBox = [&](float bx, float bw) { return Rect { x + bx * s, m - bh / 2.0f, bw * s, bh }; };
    const std::array<Rect, 2> filters { Rect { x + 330.0f * s, pick(m - 27.0f, m - 44.0f), 140.0f * s, bh },
        Rect { x + 330.0f * s, pick(m + 7.0f, m + 20.0f), 140.0f * s, bh } };
    const Rect amp = midBox(610.0f, 130.0f), sum = midBox(780.0f, 120.0f), rack = midBox(940.0f, 120.0f),
               finish = midBox(1100.0f, 140.0f);
    // The last box hangs on the right edge instead of the scaled layout, so beyond 1520 the link
    // leading to it stretches and the rest stays put.
    const Rect out { x + w - 160.0f * s, m - bh / 2.0f, 150.0f * s, bh };
    const Point f3 { x + 478.0f * s, m - 27.0f }, f4 { x + 536.0f * s, m + 27.0f };
    const Point ampInput { amp.getX(), m };
    const auto cat2 = palette.roleAccent1;

    const auto routing = filterRouting();
    const bool split12 = routing.split12, serial12 = routing.serial12, order21 = routing.order21;
    const bool serial34 = routing.serial34, order43 = routing.order43;

    // Filters 3 and 4 are bare points here, not boxes. In a serial chain the first links to the
    // other, and in the remaining cases each goes to the amplifier.
    pointLink(g, f3, serial34 && !order43 ? f4 : ampInput, cat2);
    text(g, { f3.x - 14.0f, f3.y - 12.0f, 32.0f, 14.0f }, "F3", cat2, 11.0f);
    pointLink(g, f4, serial34 && order43 ? f3 : ampInput, cat2);
    text(g, { f4.x - 14.0f, f4.y - 12.0f, 32.0f, 14.0f }, "F4", cat2, 11.0f);

    const auto links = [&](int source, Point start, juce::Colour colour)
    {
        const int targets = flowTargets(source, true);
        for (int f = 0; f < 2; ++f)
            if ((targets & (1 << f)) != 0)
                pointLink(g, start, leftMiddle(filters[static_cast<size_t>(f)]), colour);
        if ((targets & toFilter3) != 0)
            pointLink(g, start, f3, colour);
        if ((targets & toFilter4) != 0)
            pointLink(g, start, f4, colour);
        // The direct link starts 19 units higher, 2 clear of an oscillator's circle of radius 17,
        // and ends at the amplifier's top left corner, apart from the links that enter at its
        // middle.
        if ((targets & toAmplifier) != 0)
            pointLink(g, { start.x, start.y - 19.0f }, amp.getTopLeft(), colour);
    };

    for (int k = 0; k < 4; ++k)
    {
        const Point centre { x + s * (35.0f + 55.0f * static_cast<float>(k)), m };
        const auto colour = oscillatorColour(palette, k);
        links(k, centre, colour);
        const auto circle = Rect(34.0f, 34.0f).withCentre(centre);
        g.setColour(colour.withAlpha(0.12f));
        g.fillEllipse(circle);
        g.setColour(colour);
        g.drawEllipse(circle, 1.3f);
        text(g, { centre.x - 5.0f, m - 7.0f, 16.0f, 15.0f },
            juce::String::charToString(static_cast<juce::juce_wchar>('A' + k)), colour, 12.0f);
    }

    static const char* const boxNames[] = { "SUB", "NOISE", "RING" };
    const juce::Colour boxColours[] = { palette.roleAccent2, palette.roleAccent5, palette.roleAccent2 };
    // The names and colours must stay in the order of sources 4, 5 and 6, since links() gets 4 +
    // k.
    for (int k = 0; k < 3; ++k)
    {
        const Rect box { x + (12.0f + 80.0f * static_cast<float>(k)) * s, pick(m + 22.0f, m + 37.0f), 74.0f * s,
            pick(18.0f, 24.0f) };
        const auto colour = boxColours[k];
        links(4 + k, rightMiddle(box), colour);
        panel(g, box, palette, colour);
        text(g, { box.getX() + 8.0f, box.getY() + 2.0f, std::max(box.getWidth() - 16.0f, 0.0f),
                     std::max(box.getHeight() - 4.0f, 0.0f) },
            boxNames[k], colour, 11.0f);
    }

    if (serial12)
        pointLink(g, rightMiddle(filters[order21 ? 1 : 0]), leftMiddle(filters[order21 ? 0 : 1]), cat2);
    for (size_t f = 0; f < 2; ++f)
    {
        // True for the filter that heads the serial chain: the first in normal order, the second
        // when order21 is set. Its output goes to the other filter, not to the amplifier.
        const bool first = serial12 && (f == 0) != order21;
        if (!first)
            pointLink(g, rightMiddle(filters[f]), { amp.getX(), amp.getCentreY() }, cat2);
    }

    const Rect chain[] = { amp, sum, rack, finish, out };
    for (size_t k = 0; k + 1 < std::size(chain); ++k)
        pointLink(g, rightMiddle(chain[k]), leftMiddle(chain[k + 1]), palette.accent);

    const Rect envelope { amp.getX(), pick(m - 40.0f, m - 62.0f), 140.0f * s, pick(18.0f, 26.0f) };
    panel(g, envelope, palette, cat2);
    text(g, { envelope.getX() + 8.0f, envelope.getY() + 2.0f, std::max(envelope.getWidth() - 16.0f, 0.0f),
                 std::max(envelope.getHeight() - 4.0f, 0.0f) },
        "ENV 1 / VELOCITY", cat2, 10.0f);
    const float dashes[] = { 3.0f, 3.0f };
    g.setColour(cat2);
    // The dashed line drops from the middle of the envelope box, which is 140 wide before scaling,
    // to the top of the amplifier.
    g.drawDashedLine({ amp.getX() + 70.0f * s, envelope.getBottom(), amp.getX() + 70.0f * s, amp.getY() }, dashes, 2,
        1.0f);

    const bool finishOn = value("finishEnabled") > 0.5f;
    const std::pair<Rect, std::pair<const char*, juce::Colour>> boxes[] = {
        { filters[0], { "FILTER 1", cat2 } },
        { filters[1], { "FILTER 2", cat2 } },
        { amp, { "AMP / VCA", palette.roleAccent4 } },
        { sum, { "VOICE SUM", palette.roleAccent2 } },
        { rack, { "FX RACK", palette.accent } },
        { finish, { finishOn ? "FINISH / ACTIVE" : "FINISH / BYPASS", finishOn ? palette.roleAccent5 : palette.textMuted } },
        { out, { "MASTER / OUT", palette.roleAccent4 } },
    };
    // The boxes are painted last so that they cover the ends of the links drawn above.
    for (const auto& [box, caption] : boxes)
    {
        panel(g, box, palette, caption.second);
        text(g, { box.getX() + 10.0f, box.getY() + 4.0f, std::max(box.getWidth() - 20.0f, 0.0f),
                     std::max(box.getHeight() - 8.0f, 0.0f) },
            caption.first, caption.second, 11.0f);
    }

    // This caption covers filters 1 and 2 only. Split is tested first and the order last, because
    // the order flag can be set while the pair is not serial.
    const juce::String caption = split12 ? "SPLIT"
        : !serial12                      ? "PARALLEL / BALANCE"
        : order21                        ? "SERIAL  2 > 1"
                                         : "SERIAL  1 > 2";
    text(g, { x + 505.0f * s, pick(m + 22.0f, m + 39.0f), 350.0f * s, pick(16.0f, 20.0f) }, caption,
        palette.textMuted, 10.0f);
}
