// Tembra3LookAndFeel: rotary knobs in the ten cap styles, linear sliders,
// the slider layout and the slider text box.
//
// A knob shows, back to front: shadow, ring, cap, track, the modulation range
// ("tembraModRangeMin"/"Max"), the value arc from the parameter's zero, the
// live modulated position ("tembraEffectivePosition", else
// "tembraModLivePosition"), the pointer, and hover and focus rings. Arcs fade
// in over their first two pixels of length so a value just off zero never
// pops in as a dot.
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/AccentUse.h"
#include "ui/foundation/ShapeMasks.h"
#include "ui/foundation/SilentLabelText.h"

#include "ui/foundation/Typography.h"

#include <cmath>
#include <optional>

namespace
{
// drawRotarySlider casts Tembra3Palette::knobStyle straight to this enum, so the order here must
// stay in step with the numbers the palettes hold. A number outside 0 to 9 still draws: capPath
// falls to its round default and the detail switch adds nothing.
enum class KnobStyle
{
    plain = 0,
    ring,
    knurled,
    brushed,
    roundedSquare,
    hexagon,
    octagon,
    segmented,
    scalloped,
    doubleRing
};

constexpr float twoPi = juce::MathConstants<float>::twoPi;

float fade(float radius, float angle)
{
    return Tembra3LookAndFeel::arcFade(radius, angle);
}

// Angle zero is at twelve o'clock and angles grow clockwise, the convention of addCentredArc, so a
// point from here lies on the arc drawn with the same radius and angle. With radius 10 and a
// quarter turn the point is 10 px to the right of the centre.
juce::Point<float> onCircle(float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::sin(angle), cy - radius * std::cos(angle) };
}

juce::Path arc(float cx, float cy, float radius, float from, float to)
{
    juce::Path path;
    // The last argument starts a new sub-path at the arc's first point; without it a line would
    // join the arc to wherever the path was before.
    path.addCentredArc(cx, cy, radius, radius, 0.0f, from, to, true);
    return path;
}

// The round ends reach half the stroke width past both ends of the arc. An arc of almost no length
// would therefore show as a full dot, which is why the value, range and live arcs are weighted by
// fade().
const juce::PathStrokeType roundedStroke(float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// A numeric property; a value that is not a finite number counts as absent,
// so one bad write cannot put NaN angles into the arcs.
std::optional<double> doubleProperty(const juce::Component& component, const juce::Identifier& key)
{
    // A null pointer means the property was never set, which keeps "absent" apart from a stored
    // zero.
    if (const auto* value = component.getProperties().getVarPointer(key))
        if (const auto number = static_cast<double>(*value); std::isfinite(number))
            return number;
    return std::nullopt;
}

// The live proportion the feedback pass wrote, the effective one first.
std::optional<double> livePosition(const juce::Component& component)
{
    // An effective position that is present but not finite also falls through to the second
    // property. The result is not limited to 0..1 here; both drawing methods clamp it before use.
    if (auto effective = doubleProperty(component, "tembraEffectivePosition"))
        return effective;
    return doubleProperty(component, "tembraModLivePosition");
}

// The knob's shapes, each filled through a coverage mask kept per control.
enum class KnobShape
{
    // The number identifies the shape in the mask store, so two different shapes of one knob must
    // not share a value unless their keys differ. The knurled ridges, brushed lines and value
    // segments have no entry because they are drawn straight to the target.
    shadow = 0,
    ring,
    capFill,
    capEdge,
    capDetail1,
    capDetail2,
    track,
    rangeGlow,
    rangeArc,
    // The three glow values must stay consecutive and in this order, because the glow loop steps
    // from one to the next by adding one.
    valueGlow1,
    valueGlow2,
    valueGlow3,
    valueArc,
    liveArc,
    liveDot,
    pointer,
    hover
};

using tembra::ui::shapemasks::Key;

// The caller sets the colour or gradient on g first; draw then only describes the shape on the
// graphics context it is handed. The key must hold each number that changes the shape, while a
// colour change needs no new key.
template <typename Draw>
void knobShape(juce::Graphics& g, const juce::Slider& slider, KnobShape shape, const Key& key,
               juce::Rectangle<float> area, Draw&& draw)
{
    tembra::ui::shapemasks::fill(g, slider, static_cast<int>(shape), key, area, std::forward<Draw>(draw));
}

bool hasTrueProperty(const juce::Component& component, const juce::Identifier& key)
{
    return static_cast<bool>(component.getProperties().getWithDefault(key, false));
}

// Outline of the cap inside the given square. The styles with corners or lobes are turned to
// valueAngle so that the cap moves with the pointer; the styles in the default case are plain
// circles, which look the same at every angle.
juce::Path capPath(KnobStyle style, juce::Rectangle<float> cap, float valueAngle)
{
    const auto centre = cap.getCentre();
    const float s = cap.getWidth();
    juce::Path path;
    switch (style)
    {
        case KnobStyle::roundedSquare:
            // The side is 0.8 of the cap width so that the turning corners stay inside the knob.
            // With the 0.12 corner radius they reach about 0.516 s from the centre, barely more
            // than the 0.5 s of a round cap.
            path.addRoundedRectangle(juce::Rectangle<float>(0.8f * s, 0.8f * s).withCentre(centre), 0.12f * s);
            path.applyTransform(juce::AffineTransform::rotation(valueAngle, centre.x, centre.y));
            break;
        case KnobStyle::hexagon:
        case KnobStyle::octagon:
            // The first corner is placed at valueAngle, so one corner points where the pointer
            // does.
            path.addPolygon(centre, style == KnobStyle::hexagon ? 6 : 8, s / 2.0f, valueAngle);
            break;
        case KnobStyle::scalloped:
            for (int k = 0; k < 120; ++k)
            {
                const float step = twoPi * static_cast<float>(k) / 120.0f;
                // The radius swings between 0.88 and 1.0 of the half width, twelve times per turn,
                // with ten points to each lobe. At k = 0 the cosine is 1 and the point is on a
                // crest; at k = 5 it is -1 and the point is in a notch.
                const float radius = (s / 2.0f) * (0.94f + 0.06f * std::cos(12.0f * step));
                const auto point = onCircle(centre.x, centre.y, radius, valueAngle + step);
                if (k == 0)
                    path.startNewSubPath(point);
                else
                    path.lineTo(point);
            }
            path.closeSubPath();
            break;
        default:
            path.addEllipse(cap);
            break;
    }
    return path;
}
} // namespace

// Weight from 0 to 1 for an arc, taken from its length in pixels, radius times angle. Up to 0.5 px
// it is 0, from 2 px it is 1, with a smooth step between: radius 20 and angle 0.0625 give 1.25 px,
// s = 0.5 and a weight of 0.5. The angle's sign does not matter, and a negative radius gives 0.
float Tembra3LookAndFeel::arcFade(float radius, float angle)
{
    const float s = juce::jlimit(0.0f, 1.0f, (std::max(radius, 0.0f) * std::abs(angle) - 0.5f) / 1.5f);
    return s * s * (3.0f - 2.0f * s);
}

// Each layer covers the ones before it, so the order of the blocks is the stacking order. The cap,
// value arc and pointer share one valueAngle, and most layers follow the same pattern: set the
// fill on g, then call knobShape with a key of the numbers behind the path.
void Tembra3LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    // Stands ahead of the size check, as it stands ahead of the early returns in drawLinearSlider,
    // so it also runs for a paint that then draws nothing.
    tembra::ui::accentuse::beginDrawing(slider);
    if (width < 8 || height < 8)
        return;
    const auto& p = palette;
    const float range = endAngle - startAngle;

    // A disabled slider with "allowReadOnlyModTarget" set is drawn like an enabled one, including
    // its modulation range, live position, hover and focus rings.
    const bool active = slider.isEnabled() || hasTrueProperty(slider, "allowReadOnlyModTarget");
    const auto arcColour = active ? accentFor(slider) : p.textMuted.withAlpha(0.38f);
    const bool hover = active && slider.isMouseOver(true);
    const bool focus = active && tembra::ui::style::focusRingVisible(slider);
    const bool tint = active && hasTrueProperty(slider, "fxEditorTint");
    const auto ringColour = tint ? p.accentSoft.interpolatedWith(arcColour, 0.68f) : p.accentSoft;
    const auto faceColour = tint ? p.surface.interpolatedWith(arcColour, 0.065f) : p.surface;
    const auto trackColour = tint ? p.track.interpolatedWith(arcColour, 0.42f) : p.track;

    // The 4 px leave a margin of 2 px on each side, which the hover ring and the lowered shadow
    // use up. An area of 60 by 76 at the origin gives d = 56, r = 28, left = 2 and top = 10.
    const float d = static_cast<float>(std::min(width, height)) - 4.0f;
    const float r = d / 2.0f;
    const float cx = static_cast<float>(x) + static_cast<float>(width) / 2.0f;
    const float cy = static_cast<float>(y) + static_cast<float>(height) / 2.0f;
    const float left = cx - r;
    const float top = cy - r;
    const juce::Rectangle<float> knobArea(left, top, d, d);

    // Every shape's path is made from the knob's square and the values in
    // its key; the masks cover at most the square and 6 px around it.
    const auto reach = knobArea.expanded(6.0f);
    // Key for shapes that depend on the square alone. Anything that also turns with the value or
    // differs by style needs one of the longer keys below.
    const Key box { cx, cy, d };

    g.setColour(p.shadow);
    knobShape(g, slider, KnobShape::shadow, box, reach, [&](juce::Graphics& m) { m.fillEllipse(left, top + 2.0f, d, d); });

    const float ringSize = std::max(d - 3.0f, 0.0f);
    g.setGradientFill(juce::ColourGradient(ringColour.withAlpha(active ? 0.68f : 0.25f), left, top, p.well, left + d, top + d, false));
    knobShape(g, slider, KnobShape::ring, box, reach,
              [&](juce::Graphics& m) { m.fillEllipse(left + 1.5f, top + 1.5f, ringSize, ringSize); });

    // Cap.
    const float inset = 0.1f * d;
    // The cap is 0.8 d wide, a radius of 0.8 r, which leaves the outer band free for the track and
    // the modulation arcs.
    const float s = std::max(d - 2.0f * inset, 0.0f);
    const juce::Rectangle<float> cap(left + inset, top + inset, s, s);
    const float valueAngle = startAngle + juce::jlimit(0.0f, 1.0f, sliderPos) * range;
    const auto style = static_cast<KnobStyle>(p.knobStyle);

    if (style == KnobStyle::plain)
    {
        g.setGradientFill(juce::ColourGradient(faceColour.brighter(0.12f), cap.getTopLeft(), p.well, cap.getBottomRight(), false));
        knobShape(g, slider, KnobShape::capFill, box, reach, [&](juce::Graphics& m) { m.fillEllipse(cap); });
        g.setColour(p.text.withAlpha(active ? 0.12f : 0.03f));
        knobShape(g, slider, KnobShape::capEdge, box, reach, [&](juce::Graphics& m) { m.drawEllipse(cap, 0.65f); });
    }
    else
    {
        const auto path = capPath(style, cap, valueAngle);
        const auto capTop = tint ? p.knobCapTop.interpolatedWith(arcColour, 0.12f) : p.knobCapTop;
        const auto capBottom = tint ? p.knobCapBottom.interpolatedWith(arcColour, 0.05f) : p.knobCapBottom;
        juce::ColourGradient gradient(capTop, cap.getTopLeft(), capBottom, cap.getBottomRight(), false);
        if (style == KnobStyle::brushed)
        {
            gradient.addColour(0.32, capTop.brighter(0.28f));
            gradient.addColour(0.52, capBottom.interpolatedWith(capTop, 0.65f));
            gradient.addColour(0.72, capTop.interpolatedWith(p.knobHighlight, 0.2f));
        }
        else if (style == KnobStyle::doubleRing)
        {
            gradient.addColour(0.24, capTop.interpolatedWith(p.knobHighlight, 0.15f));
            gradient.addColour(0.48, capTop.darker(0.24f));
            gradient.addColour(0.7, capBottom.brighter(0.24f));
        }
        // capPath turns some outlines with the value and picks them by style, so both belong in
        // the key for the cap's fill and edge.
        const Key turned { cx, cy, d, valueAngle, static_cast<float>(style) };
        g.setGradientFill(gradient);
        knobShape(g, slider, KnobShape::capFill, turned, reach, [&](juce::Graphics& m) { m.fillPath(path); });
        g.setColour(p.knobHighlight.withAlpha(active ? 0.25f : 0.08f));
        knobShape(g, slider, KnobShape::capEdge, turned, reach,
                  [&](juce::Graphics& m) { m.strokePath(path, juce::PathStrokeType(0.85f)); });

        // The details are concentric circles that do not turn, so the angle is left out. The style
        // is needed because ring and doubleRing use the same two detail shapes with different
        // circles.
        const Key styled { cx, cy, d, static_cast<float>(style) };
        switch (style)
        {
            case KnobStyle::doubleRing:
                g.setColour(p.knobHighlight.withAlpha(active ? 0.22f : 0.06f));
                knobShape(g, slider, KnobShape::capDetail1, styled, reach, [&](juce::Graphics& m) {
                    m.drawEllipse(cap.getX() + 2.0f, cap.getY() + 2.0f, std::max(s - 4.0f, 0.0f), std::max(s - 4.0f, 0.0f), 0.65f);
                });
                g.setColour(p.knobCapBottom.withAlpha(0.6f));
                knobShape(g, slider, KnobShape::capDetail2, styled, reach,
                          [&](juce::Graphics& m) { m.drawEllipse(cap.reduced(0.16f * d), 0.6f); });
                break;
            case KnobStyle::knurled:
                g.setColour(p.knobHighlight.withAlpha(active ? 0.28f : 0.08f));
                for (int k = 0; k < 28; ++k)
                {
                    // Counting from valueAngle makes the ridges turn with the value. They end at
                    // 0.79 r, just inside the cap's edge at 0.8 r.
                    const float angle = valueAngle + twoPi * static_cast<float>(k) / 28.0f;
                    g.drawLine({ onCircle(cx, cy, 0.64f * r, angle), onCircle(cx, cy, 0.79f * r, angle) }, 0.8f);
                }
                break;
            case KnobStyle::brushed:
                // Small knobs of this style keep only the gradient. The saved state limits the
                // clip to this block; without it the track and arcs that follow would be cut off
                // at the cap's outline.
                if (d > 36.0f)
                {
                    juce::Graphics::ScopedSaveState saved(g);
                    g.reduceClipRegion(path);
                    g.setColour(p.knobHighlight.withAlpha(0.06f));
                    for (float lineY = cap.getY(); lineY <= cap.getBottom(); lineY += 2.0f)
                        g.drawLine(cap.getX(), lineY, cap.getRight(), lineY, 1.0f);
                }
                break;
            case KnobStyle::ring:
                g.setColour(arcColour.withAlpha(active ? 0.12f : 0.03f));
                knobShape(g, slider, KnobShape::capDetail1, styled, reach,
                          [&](juce::Graphics& m) { m.drawEllipse(cap.reduced(2.0f), 1.4f); });
                g.setColour(p.roleAccent1.withAlpha(0.12f));
                knobShape(g, slider, KnobShape::capDetail2, styled, reach,
                          [&](juce::Graphics& m) { m.drawEllipse(cap.reduced(0.13f * d), 0.7f); });
                break;
            default:
                break;
        }
    }

    // Track.
    const float arcRadius = r - 0.9f;
    if (skinId == Tembra3SkinId::spectral && active)
        setAccentFill(g, slider, knobArea, 0.32f, false);
    else
        g.setColour(trackColour.withAlpha(active ? 0.7f : 0.3f));
    // The rotary end angles are in the key because the track's path is made from them and the
    // slider can be given others.
    knobShape(g, slider, KnobShape::track, { cx, cy, d, startAngle, endAngle }, reach, [&](juce::Graphics& m) {
        m.strokePath(arc(cx, cy, arcRadius, startAngle, endAngle), roundedStroke(1.6f));
    });

    // Modulation range.
    const float innerRadius = r - 4.7f;
    const auto rangeMin = doubleProperty(slider, "tembraModRangeMin");
    const auto rangeMax = doubleProperty(slider, "tembraModRangeMax");
    // Both ends must be present; one alone draws nothing.
    if (active && rangeMin && rangeMax)
    {
        const auto lo = static_cast<float>(juce::jlimit(0.0, 1.0, *rangeMin));
        const auto hi = static_cast<float>(juce::jlimit(0.0, 1.0, *rangeMax));
        // Equal ends give an arc of no length, a weight of 0 and no drawing. The same holds when
        // the knob is so small that innerRadius is negative, which happens for d below 9.4.
        if (const float w = fade(innerRadius, range * (hi - lo)); w > 0.0f)
        {
            const float a0 = startAngle + range * lo, a1 = startAngle + range * hi;
            const Key key { cx, cy, d, a0, a1 };
            g.setColour(p.roleAccent1.withAlpha(0.18f * w));
            knobShape(g, slider, KnobShape::rangeGlow, key, reach,
                      [&](juce::Graphics& m) { m.strokePath(arc(cx, cy, innerRadius, a0, a1), roundedStroke(5.0f)); });
            g.setColour(p.roleAccent1.withAlpha(0.92f * w));
            knobShape(g, slider, KnobShape::rangeArc, key, reach,
                      [&](juce::Graphics& m) { m.strokePath(arc(cx, cy, innerRadius, a0, a1), roundedStroke(2.0f)); });
        }
    }

    // With no live property this falls back to sliderPos, so liveAngle equals valueAngle, the
    // weight is 0 and no live arc appears.
    const auto live = static_cast<float>(livePosition(slider).value_or(static_cast<double>(sliderPos)));
    const float liveAngle = startAngle + juce::jlimit(0.0f, 1.0f, live) * range;
    const float liveWeight = active ? fade(r, liveAngle - valueAngle) : 0.0f;

    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    // The arc grows from zero only when zero lies strictly inside the range; otherwise it grows
    // from the start. The slider's own mapping is used so that a skewed scale puts zero in the
    // right place: a linear range of -12 to 36 has it a quarter of the way round.
    const float zeroAngle =
        bipolar ? startAngle + range * static_cast<float>(slider.valueToProportionOfLength(0.0)) : startAngle;
    const float valueWeight = fade(r, valueAngle - zeroAngle);

    // Value arc with its glow.
    if (active && valueWeight > 0.0f)
    {
        // Sorting the two angles lets values on either side of zero share the code below; the
        // segment clipping relies on from not exceeding to.
        const float from = std::min(valueAngle, zeroAngle);
        const float to = std::max(valueAngle, zeroAngle);
        const Key valueKey { cx, cy, d, from, to };
        const float glow = valueWeight * p.glowStrength;
        // Alpha and stroke width, widest and faintest first, so the layers add up to a glow that
        // is brightest at the arc. The 9 px stroke reaches 3.6 px beyond the knob's edge, within
        // the 6 px that the masks cover.
        const std::pair<float, float> glowStrokes[] = { { 0.05f, 9.0f }, { 0.12f, 6.0f }, { 0.28f, 3.4f } };
        // One shape for each row of the table. A fourth row would run on into valueArc's number,
        // so a new row needs its own entry in KnobShape.
        int glowShape = static_cast<int>(KnobShape::valueGlow1);
        for (const auto& [alpha, strokeWidth] : glowStrokes)
        {
            setAccentFill(g, slider, knobArea, glow * alpha, false);
            // A named copy, because a lambda cannot capture a structured binding before C++20.
            const float glowWidth = strokeWidth;
            knobShape(g, slider, static_cast<KnobShape>(glowShape++), valueKey, reach,
                      [&](juce::Graphics& m) { m.strokePath(arc(cx, cy, arcRadius, from, to), roundedStroke(glowWidth)); });
        }

        if (style == KnobStyle::segmented)
        {
            constexpr int segments = 24;
            for (int k = 0; k < segments; ++k)
            {
                // The sweep is split into 24 slots, each filled for 62 percent, and every segment
                // is then clipped to the value's arc. With a range of 4.8 a slot is 0.2 and a
                // segment 0.124; a value 0.3 past the start draws segment 0 whole, segment 1 from
                // 0.2 to 0.3, and skips the rest. The min and max pairs keep this working when the
                // angles run backwards.
                const float segmentStart = startAngle + static_cast<float>(k) * range / segments;
                const float segmentEnd = segmentStart + 0.62f * range / segments;
                const float a = std::max(std::min(segmentStart, segmentEnd), from);
                const float b = std::min(std::max(segmentStart, segmentEnd), to);
                if (b <= a)
                    continue;
                // The blend towards roleAccent6 reaches exactly one half at the last segment, 23 /
                // 46.
                g.setColour(arcColour.interpolatedWith(p.roleAccent6, static_cast<float>(k) / 46.0f).withMultipliedAlpha(valueWeight));
                // This stroke has flat ends on purpose: round ones would add 1.2 px at each end
                // and eat into the gaps.
                g.strokePath(arc(cx, cy, arcRadius, a, b), juce::PathStrokeType(2.4f));
            }
        }
        else
        {
            if (skinId == Tembra3SkinId::spectral)
                setAccentFill(g, slider, knobArea, valueWeight, false);
            else if (style == KnobStyle::plain)
                g.setColour(arcColour.withMultipliedAlpha(valueWeight));
            else
                g.setGradientFill(juce::ColourGradient(arcColour.withMultipliedAlpha(valueWeight), left, top + d,
                                                       arcColour.interpolatedWith(p.roleAccent1, 0.45f).withMultipliedAlpha(valueWeight),
                                                       left + d, top, false));
            knobShape(g, slider, KnobShape::valueArc, valueKey, reach,
                      [&](juce::Graphics& m) { m.strokePath(arc(cx, cy, arcRadius, from, to), roundedStroke(1.9f)); });
        }
    }

    // Live modulated position.
    if (liveWeight > 0.0f && std::abs(liveAngle - valueAngle) > 1.0e-4f)
    {
        const float a0 = std::min(valueAngle, liveAngle), a1 = std::max(valueAngle, liveAngle);
        g.setColour(p.roleAccent1.withMultipliedAlpha(liveWeight));
        knobShape(g, slider, KnobShape::liveArc, { cx, cy, d, a0, a1 }, reach,
                  [&](juce::Graphics& m) { m.strokePath(arc(cx, cy, innerRadius, a0, a1), roundedStroke(2.2f)); });
        // Marks the live end of the arc, so the direction of the modulation can be read. It uses
        // the colour set for the arc above.
        const auto dot = onCircle(cx, cy, innerRadius, liveAngle);
        knobShape(g, slider, KnobShape::liveDot, { cx, cy, d, liveAngle }, reach,
                  [&](juce::Graphics& m) { m.fillEllipse(dot.x - 1.5f, dot.y - 1.5f, 3.0f, 3.0f); });
    }

    // Pointer.
    if (active)
        g.setColour(style == KnobStyle::plain ? p.text : p.knobHighlight);
    else
        g.setColour(p.textMuted.withAlpha(0.38f));
    // The pointer runs from 0.4 r to 0.7 r and so stays on the cap. Its thickness depends on d,
    // which the key already holds.
    knobShape(g, slider, KnobShape::pointer, { cx, cy, d, valueAngle }, reach, [&](juce::Graphics& m) {
        m.drawLine({ onCircle(cx, cy, 0.4f * r, valueAngle), onCircle(cx, cy, 0.7f * r, valueAngle) }, d > 50.0f ? 2.0f : 1.4f);
    });

    if (hover)
    {
        g.setColour(arcColour.withAlpha(0.1f));
        knobShape(g, slider, KnobShape::hover, box, reach, [&](juce::Graphics& m) {
            // The 2 px line is centred 1 px outside the knob, so its outer edge ends exactly at
            // the 2 px margin.
            m.drawEllipse(left - 1.0f, top - 1.0f, std::max(d + 2.0f, 0.0f), std::max(d + 2.0f, 0.0f), 2.0f);
        });
    }
    if (focus)
        drawFocusRing(g, { left - 0.5f, top - 0.5f, d + 1.0f, d + 1.0f }, r + 1.5f, r + 0.5f);
}

// The value's place comes from slider.getValue() through the slider's own mapping; sliderPos and
// the min and max positions are only passed on to the base class for two- and three-value sliders.
// A bar and a track differ in how they are drawn but both leave their extent in span, which the
// live mark then uses.
void Tembra3LookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    tembra::ui::accentuse::beginDrawing(slider);
    // Such a slider is only its text box; getSliderLayout gives that box the whole area.
    if (hasTrueProperty(slider, "tembraNumericOnly"))
        return;
    if (slider.isTwoValue() || slider.isThreeValue())
    {
        LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto& pal = palette;
    const auto accent = accentFor(slider);
    const bool enabled = slider.isEnabled();
    const bool focus = enabled && tembra::ui::style::focusRingVisible(slider);
    // Keyboard focus brings the hover look with it.
    const bool hover = enabled && (slider.isMouseOver(true) || focus);
    // Everything up to the end of the method goes into this layer and is faded as one, so
    // overlapping parts do not show through each other. A return added in between must end the
    // layer first.
    if (!enabled)
        g.beginTransparencyLayer(0.38f);

    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width);
    const auto fh = static_cast<float>(height);
    const auto proportion = static_cast<float>(juce::jlimit(0.0, 1.0, slider.valueToProportionOfLength(slider.getValue())));
    const auto live = static_cast<float>(juce::jlimit(0.0, 1.0, livePosition(slider).value_or(static_cast<double>(proportion))));
    const bool vertical = slider.isVertical();
    const bool bar = style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;

    // The span the value moves along: the bar's inner area or the track.
    juce::Rectangle<float> span;
    if (bar)
    {
        g.setColour(pal.well);
        g.fillRoundedRectangle(fx + 1.0f, fy + 1.0f, std::max(fw - 2.0f, 0.0f), std::max(fh - 2.0f, 0.0f), 3.0f);
        span = { fx + 2.0f, fy + 2.0f, std::max(fw - 4.0f, 0.0f), std::max(fh - 4.0f, 0.0f) };
        // y grows downwards, so a vertical fill keeps its bottom and moves its top: with a span
        // from 0 to 100 and a proportion of 0.25 the top is at 75. The track below does the same.
        const auto fill = vertical ? span.withTop(span.getBottom() - proportion * span.getHeight())
                                   : span.withWidth(proportion * span.getWidth());
        setAccentFill(g, slider, fill, 0.22f, vertical);
        g.fillRoundedRectangle(fill, 2.0f);
        g.setColour(hover ? accent.withAlpha(0.68f) : pal.outline);
        g.drawRoundedRectangle(fx + 0.5f, fy + 0.5f, std::max(fw - 1.0f, 0.0f), fh - 1.0f, 3.0f, 1.0f);
    }
    else
    {
        span = vertical ? juce::Rectangle<float>(fx + fw / 2.0f - 2.0f, fy, 4.0f, fh)
                        : juce::Rectangle<float>(fx, fy + fh / 2.0f - 2.0f, fw, 4.0f);
        g.setColour(pal.track);
        g.fillRoundedRectangle(span, 2.0f);
        const auto filled = vertical ? span.withTop(span.getBottom() - proportion * span.getHeight())
                                     : span.withWidth(proportion * span.getWidth());
        setAccentFill(g, slider, filled, 1.0f, vertical);
        g.fillRoundedRectangle(filled, 2.0f);

        // The thumb's centre travels the same length as the track, so it sits on the end of the
        // filled part and agrees with the live mark's scale.
        const juce::Point<float> thumb = vertical ? juce::Point<float>(fx + fw / 2.0f, fy + fh - proportion * fh)
                                                  : juce::Point<float>(fx + proportion * fw, fy + fh / 2.0f);
        if (hover)
        {
            g.setColour(accent.withAlpha(0.1f));
            g.fillEllipse(juce::Rectangle<float>(16.0f, 16.0f).withCentre(thumb));
        }
        const auto thumbArea = juce::Rectangle<float>(10.0f, 10.0f).withCentre(thumb);
        setAccentFill(g, slider, thumbArea, 1.0f, vertical);
        g.fillEllipse(thumbArea);
    }

    // With no live property, live equals proportion and no mark is drawn; the tolerance ignores
    // differences too small to see.
    if (std::abs(proportion - live) > 1.0e-5f)
    {
        g.setColour(pal.roleAccent1.withAlpha(0.9f));
        if (vertical)
        {
            const float markY = span.getBottom() - live * span.getHeight();
            g.drawLine(span.getCentreX() - 5.0f, markY, span.getCentreX() + 5.0f, markY, 1.5f);
        }
        else
        {
            const float markX = span.getX() + live * span.getWidth();
            g.drawLine(markX, span.getCentreY() - 5.0f, markX, span.getCentreY() + 5.0f, 1.5f);
        }
    }

    if (focus)
        drawFocusRing(g, { fx, fy, fw, fh }, 4.5f, 3.5f);
    if (!enabled)
        g.endTransparencyLayer();
}

// Starts from the base layout and replaces it in two cases: a numeric-only slider becomes all text
// box, and a rotary slider with its text box below gets a square, centred knob at the top with the
// box directly under it. Other sliders keep the base result.
juce::Slider::SliderLayout Tembra3LookAndFeel::getSliderLayout(juce::Slider& slider)
{
    auto layout = LookAndFeel_V4::getSliderLayout(slider);
    if (hasTrueProperty(slider, "tembraNumericOnly"))
    {
        layout.sliderBounds = {};
        layout.textBoxBounds = slider.getLocalBounds();
        return layout;
    }
    if (slider.isRotary() && slider.getTextBoxPosition() == juce::Slider::TextBoxBelow)
    {
        const int width = slider.getWidth();
        const int free = slider.getHeight() - layout.textBoxBounds.getHeight();
        // A text box taller than the slider leaves a negative remainder. It counts as no room, the
        // knob becomes 0 px, and drawRotarySlider draws nothing at that size.
        const int room = std::max(free, 0);
        const int gap = free >= 80 ? 4 : 0;
        // A slider 80 wide and 100 high with a 20 px text box has 80 free, so the gap is 4, the
        // knob 76 at x = 2, and the box starts at 80 and ends flush at 100. At a height of 90 only
        // 70 are free: no gap, a 70 px knob and the box at 70.
        const int knob = juce::jlimit(0, 76, std::min(width, room - gap));
        layout.sliderBounds = { (width - knob) / 2, 0, knob, knob };
        layout.textBoxBounds.setY(knob + gap);
    }
    return layout;
}

// The slider takes ownership of the returned label. Font and border are set on the pointer that
// withSilentText returns, so they apply to the label the slider will really use.
juce::Label* Tembra3LookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    auto* label = tembra::ui::withSilentText(LookAndFeel_V4::createSliderTextBox(slider));
    label->setFont(tembra::ui::style::font(13.0f, false));
    label->setBorderSize({ 0, 2, 0, 2 });
    return label;
}
