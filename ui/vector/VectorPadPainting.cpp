// The vector pad's plain picture: panel, XY field with grid, the stored route
// as heard (base + offset x depth x amount), the route being recorded, the
// white base point, the live position while notes sound, and the time strip
// with the START / END fragment.
#include "ui/vector/Tembra3VectorPad.h"

#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"

namespace
{
const Tembra3Palette& paletteOf(juce::Component& component)
{
    if (auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&component.getLookAndFeel()))
        return lnf->getPalette();
    static const Tembra3Palette fallback = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    return fallback;
}

void strokePolyline(juce::Graphics& g, const juce::Array<juce::Point<float>>& points, float thickness)
{
    if (points.size() < 2)
        return;
    juce::Path line;
    line.startNewSubPath(points.getFirst());
    for (int i = 1; i < points.size(); ++i)
        line.lineTo(points.getReference(i));
    g.strokePath(line, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

void Tembra3VectorPad::paint(juce::Graphics& g)
{
    const auto& palette = paletteOf(*this);
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(palette.panel);
    g.fillRoundedRectangle(bounds.reduced(0.5f), 6.0f);
    g.setColour(palette.outline);
    g.drawRoundedRectangle(bounds.reduced(0.5f), 6.0f, 1.0f);

    // Header: title and what the pad is doing.
    text(g, { 14.0f, 12.0f, 160.0f, headerHeight }, "XY VECTOR", palette.text, 11.0f, true);
    juce::String status = "BASE POSITION";
    if (recording)
        status = "RECORDING";
    else if (armed)
        status = "CLICK THE PAD TO RECORD";
    else if (path.isValid())
        status = juce::String(path.count) + " POINTS / " + juce::String(path.cycleSeconds, 2) + " S";
    text(g, { 180.0f, 12.0f, bounds.getWidth() - 194.0f, headerHeight }, status,
         recording ? palette.meterClip : palette.textSecondary, 9.0f, false);

    // Field and grid.
    g.setColour(palette.well);
    g.fillRect(field);
    g.setColour(palette.grid);
    for (int i = 1; i < 4; ++i)
    {
        const float fx = field.getX() + field.getWidth() * static_cast<float>(i) * 0.25f;
        const float fy = field.getY() + field.getHeight() * static_cast<float>(i) * 0.25f;
        g.drawVerticalLine(juce::roundToInt(fx), field.getY(), field.getBottom());
        g.drawHorizontalLine(juce::roundToInt(fy), field.getX(), field.getRight());
    }
    g.setColour(palette.outline);
    g.drawRect(field, 1.0f);

    // The stored route as heard.
    if (path.isValid())
    {
        juce::Array<juce::Point<float>> heard;
        for (int i = 0; i < path.count; ++i)
            heard.add(pointToPixels(effectivePoint(path.points[static_cast<size_t>(i)])));
        g.setColour(palette.accent.withAlpha(recording ? 0.35f : 0.9f));
        strokePolyline(g, heard, 1.6f);
        for (const auto& p : heard)
            g.fillEllipse(p.x - 1.5f, p.y - 1.5f, 3.0f, 3.0f);
    }

    // The route being recorded, drawn at the recording's base.
    if (recording)
    {
        juce::Array<juce::Point<float>> drawn;
        for (const auto& e : pathRecorder.events())
            drawn.add(pointToPixels({ recordingBase.x + e.x, recordingBase.y + e.y }));
        g.setColour(palette.meterClip);
        strokePolyline(g, drawn, 2.0f);
    }

    // Base point.
    const auto base = pointToPixels(basePosition());
    g.setColour(juce::Colours::white);
    g.fillEllipse(base.x - 5.0f, base.y - 5.0f, 10.0f, 10.0f);
    g.setColour(palette.background);
    g.drawEllipse(base.x - 5.0f, base.y - 5.0f, 10.0f, 10.0f, 1.0f);

    // The position the engine plays while notes sound.
    Tembra3AudioProcessor::VectorCursor published;
    if (telemetryLive && processor.readVectorCursor(published))
    {
        const auto live = pointToPixels({ published.x, published.y });
        g.setColour(palette.roleAccent2);
        g.drawEllipse(live.x - 7.0f, live.y - 7.0f, 14.0f, 14.0f, 2.0f);
    }

    // Time strip with the START / END fragment.
    const juce::Rectangle<float> strip { 18.0f, 425.0f, bounds.getWidth() - 36.0f, 52.0f };
    g.setColour(palette.well);
    g.fillRect(strip);
    g.setColour(palette.outline);
    g.drawRect(strip, 1.0f);
    text(g, { strip.getX() + 6.0f, strip.getY() + 14.0f, 90.0f, 20.0f }, "X/Y Time", palette.textMuted, 9.0f, false);
    if (path.isValid() && recordedOn())
    {
        const float s = strip.getX() + strip.getWidth() * rangeStart();
        const float e = strip.getX() + strip.getWidth() * rangeEnd();
        g.setColour(palette.accentSoft.withAlpha(0.35f));
        g.fillRect(juce::Rectangle<float>(s, strip.getY() + 12.0f, e - s, strip.getHeight() - 12.0f));
        g.setColour(palette.accent);
        for (const float x : { s, e })
        {
            g.drawLine(x, strip.getY(), x, strip.getBottom(), 1.5f);
            g.fillRect(juce::Rectangle<float>(x - 4.0f, strip.getY(), 8.0f, 12.0f));
        }
        if (path.timed)
        {
            g.setColour(palette.textSecondary);
            for (int i = 0; i < path.count; ++i)
            {
                const float x = strip.getX() + strip.getWidth() * path.times[static_cast<size_t>(i)];
                g.drawVerticalLine(juce::roundToInt(x), strip.getBottom() - 13.0f, strip.getBottom() - 2.0f);
            }
        }
    }
}
