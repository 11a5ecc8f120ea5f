// The tile drawings of the macro cards and levels, the LFO curves and the
// step sequence, plus the text and grid aids the other drawings share. Every
// paint reads the current effective values, except an LFO curve's moving
// parts, which the tick that moved only its phase built a moment before.
#include "ui/tiles/Tembra3ModuleVisual.h"

#include "engine/modulation/LfoPreview.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/Typography.h"
#include "ui/foundation/I18n.h"
#include "ui/tiles/LfoCurvePainter.h"

#include <cmath>

namespace
{
using tembra::ui::tiles::lfoPlot;
// The footer texts spell this window out as "2 s", so a change here has to be carried into
// lfoFooterRight too.
constexpr float seconds = 2.0f; // the LFO drawings' window
// Measured in physical pixels: miniCurve converts it with deviceTolerance and buildLfoMotion
// divides it by the paint scale before using it on logical coordinates.
constexpr float glowTolerance = tembra::ui::tiles::lfoGlowTolerance;

// The eight macro colours: three category accents (accent, role accents 1
// and 2), the four source colours (role accents 4 to 7), the primary text.
juce::Colour macroColour(const Tembra3Palette& p, int colourIndex)
{
    // The clamp keeps a stray index inside the table: anything below 0 takes the accent and
    // anything above 7 takes the text colour, which is what the default branch returns.
    switch (juce::jlimit(0, 7, colourIndex))
    {
    case 0:
        return p.accent;
    case 1:
        return p.roleAccent1;
    case 2:
        return p.roleAccent2;
    case 3:
        return p.roleAccent4;
    case 4:
        return p.roleAccent5;
    case 5:
        return p.roleAccent6;
    case 6:
        return p.roleAccent7;
    default:
        return p.text;
    }
}

// Whether a line of text of this font height, centred vertically in `rect`,
// can put ink into the clip: the line's box, a quarter of its height either
// side for glyphs past the ascent or descent, and the whole width.
bool lineInkInClip(const juce::Graphics& g, juce::Rectangle<float> rect, float fontHeight)
{
    // For a 10 unit font the reach is 7.5 to either side of the centre line, so the tested strip
    // is 15 high whatever the height of the rectangle.
    const float reach = 0.75f * fontHeight;
    return g.clipRegionIntersects(
        juce::Rectangle<float>(rect.getX(), rect.getCentreY() - reach, rect.getWidth(), 2.0f * reach)
            .getSmallestIntegerContainer());
}

// Position and size are rounded separately, so the right edge is not the rounded right edge of the
// input: x 10.4 and width 20.4 give 10 and 20, ending at 30, although 30.8 would round to 31.
juce::Rectangle<int> rounded(juce::Rectangle<float> r)
{
    return { juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getWidth()),
        juce::roundToInt(r.getHeight()) };
}

// The size is fixed at 9, so a caller that first asks lineInkInClip has to pass a font height of
// at least 9 or it may skip text that the clip needs.
void smallText(juce::Graphics& g, juce::Rectangle<float> rect, const juce::String& string, juce::Colour colour,
    bool bold, juce::Justification justification)
{
    g.setColour(colour);
    g.setFont(tembra::ui::style::font(9.0f, bold));
    tembra::ui::i18n::drawText(g, string, rounded(rect), justification);
}
} // namespace

void Tembra3ModuleVisual::text(
    juce::Graphics& g, juce::Rectangle<float> rect, const juce::String& string, juce::Colour colour, float height)
{
    g.setColour(colour);
    g.setFont(tembra::ui::style::font(height, true));
    // One line is allowed, and a string too long for the rectangle may be squeezed to 72 percent
    // of its width before it is shortened.
    tembra::ui::i18n::drawFittedText(g, string, rounded(rect), juce::Justification::centredLeft, 1, 0.72f);
}

// Draws the seven inner eighth lines and the horizontal middle, not the border. Positions are
// truncated to whole units: a rectangle at x 0 and 100 wide gets its first three lines at 12, 25
// and 37.
void Tembra3ModuleVisual::grid(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette) const
{
    g.setColour(palette.outline.withAlpha(0.35f));
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    for (int k = 1; k <= 7; ++k)
        g.drawVerticalLine(static_cast<int>(x + w * static_cast<float>(k) / 8.0f), y, y + h);
    g.drawHorizontalLine(static_cast<int>(y + h / 2.0f), x, x + w);
}

void Tembra3ModuleVisual::macroCards(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette)
{
    for (int i = 0; i < 8; ++i)
    {
        const auto colour = macroColour(palette, processor.getMacroState().getMacroColourIndex(i));
        // Cards sit four to a row on a fixed pitch of 240 by 225, which leaves gaps of 20 across
        // and 5 down. Card index 5 is column 1, row 1, at x + 270 and y + 271. Nothing scales with
        // the rectangle: the cards need 970 by 491 from its corner.
        const juce::Rectangle<float> card { rect.getX() + 30.0f + 240.0f * static_cast<float>(i % 4),
            rect.getY() + 46.0f + 225.0f * static_cast<float>(i / 4), 220.0f, 220.0f };
        tembra::ui::module::panel(g, card, palette, colour, false, false);
        text(g, { card.getX() + 10.0f, card.getY() + 10.0f, 30.0f, 20.0f }, juce::String(i + 1).paddedLeft('0', 2),
            colour.withAlpha(0.65f), 10.0f);
    }
}

// The title takes up to 25 units and the eight rows share the rest. At a height of 225 each row is
// 25 high, and with 8 units kept free above and below, its bar is 9 high.
void Tembra3ModuleVisual::macros(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette)
{
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    const float titleHeight = std::min(h, 25.0f);
    text(g, { x, y, w, titleHeight }, "MACRO LEVELS", palette.textSecondary, 10.0f);

    float rowTop = y + titleHeight;
    float remaining = h - titleHeight;
    const float rowHeight = remaining / 8.0f;
    const float labelWidth = std::min(w, 118.0f);
    const float barX = x + labelWidth + 5.0f;
    const float barWidth = std::max(w - labelWidth - 10.0f, 0.0f);
    for (int i = 0; i < 8; ++i)
    {
        const auto colour = macroColour(palette, processor.getMacroState().getMacroColourIndex(i));
        // Taking the smaller of the two keeps the last row inside the rectangle when rounding in
        // the repeated subtraction leaves slightly less than a full row.
        const float rh = std::min(remaining, rowHeight);
        text(g, { x, rowTop, labelWidth, rh }, processor.getMacroName(i), colour, 10.0f);
        // The parameter is a percentage; the clamp holds the bar inside its track if the value
        // leaves 0 to 100.
        const float level = juce::jlimit(0.0f, 1.0f, value("macro" + juce::String(i + 1)) * 0.01f);
        const float barY = rowTop + 8.0f;
        const float barHeight = std::max(rh - 16.0f, 0.0f);
        g.setColour(colour.withAlpha(0.1f));
        g.fillRoundedRectangle(barX, barY, barWidth, barHeight, 2.0f);
        g.setColour(colour.withAlpha(0.75f));
        // The 2 unit minimum leaves a sliver visible at level 0, so an empty macro still shows its
        // colour.
        g.fillRoundedRectangle(barX, barY, std::max(barWidth * level, 2.0f), barHeight, 2.0f);
        rowTop += rh;
        remaining -= rh;
    }
}

// Velocity and gate are percentages and the step counts from 0. In a rectangle 640 wide and 100
// high a step is 20 wide: step 3 with velocity 80 and gate 50 starts at x + 63, is 80 high and 6
// wide. A gate of 10 would give a width of -2, so the minimum of 1 applies; the minimum height is
// 2.
juce::Rectangle<float> Tembra3ModuleVisual::sequenceBar(
    juce::Rectangle<float> rect, int step, float velocity, float gate)
{
    const float stepWidth = rect.getWidth() / 32.0f;
    const float barHeight = std::max(rect.getHeight() * velocity * 0.01f, 2.0f);
    return { rect.getX() + static_cast<float>(step) * stepWidth + 3.0f, rect.getBottom() - barHeight,
        std::max(stepWidth * gate * 0.01f - 4.0f, 1.0f), barHeight };
}

void Tembra3ModuleVisual::sequence(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette)
{
    const float stepWidth = rect.getWidth() / 32.0f;
    const float middle = rect.getY() + rect.getHeight() / 2.0f;
    const float rawLength = value("seqLength");
    // The value is checked and clamped before the cast, because converting a non-finite or far too
    // large float to int is undefined. A non-finite length counts as 0, which leaves every step in
    // the muted base colour.
    const int length = std::isfinite(rawLength) ? static_cast<int>(juce::jlimit(-1.0f, 64.0f, rawLength)) : 0;
    for (int i = 0; i < 32; ++i)
    {
        const juce::String step = "seq" + juce::String(i + 1);
        // The base colour tells steps inside the length from those past it, then blends toward
        // roleAccent1 along the row, from no blend at step 0 to a full one at step 31.
        const auto colour = (i < length ? palette.accent : palette.textMuted)
                                .interpolatedWith(palette.roleAccent1, static_cast<float>(i) / 31.0f);
        g.setColour(colour.withAlpha(0.35f));
        g.fillRoundedRectangle(sequenceBar(rect, i, value(step + "Velocity"), value(step + "Gate")), 1.5f);
        g.setColour(colour);
        // The dot is centred in its step, and pitch moves it from the middle by a fiftieth of the
        // height per unit: 25 reaches the top edge and -25 the bottom. The two subtractions of 2
        // centre the 4 unit ellipse.
        g.fillEllipse(rect.getX() + static_cast<float>(i) * stepWidth + stepWidth / 2.0f - 2.0f,
            middle - rect.getHeight() * value(step + "Pitch") / 50.0f - 2.0f, 4.0f, 4.0f);
    }
}

// While animated, the rate comes from the same member that lfoMotionMatches compares, so the
// curve, the footer and the playhead agree within one paint. Otherwise it is worked out afresh
// from the parameters and the display tempo.
float Tembra3ModuleVisual::drawnRate() const
{
    return animated ? previewRate : tembra::ui::lfoPreviewRate(reader(), lfoPrefix(), processor.getDisplayTempoBpm());
}

// Runs a fresh local LfoPreview over the window, so drawing never disturbs other state and equal
// settings start from the same point. Samples come out in time order, one per processSample call.
std::vector<float> Tembra3ModuleVisual::previewSamples(int count, bool forMiniCurve) const
{
    std::vector<float> samples(static_cast<size_t>(std::max(count, 0)));
    const float rate = drawnRate();
    const juce::String p = lfoPrefix();
    const bool lorenz = lorenzMode();
    const bool vectorState = value(p + "VectorStateV168") >= 0.5f;
    const bool oneShot = watched(lfoOneShot) >= 0.5f;

    tembra::LfoPreview lfo;
    if (lorenz)
    {
        // Lorenz mode runs at the true rate, with the sample rate chosen so that count samples
        // last two seconds: 1024 samples give 512 per second.
        lfo.prepare(static_cast<double>(count) / seconds);
        lfo.setReferenceRateHz(rate, true);
    }
    else
    {
        // The other waveforms run at a reference of 1 Hz and put the rate into the sample rate
        // instead. At 3 Hz the window holds 6 cycles, so 1024 samples are prepared at about 170.7
        // per second. The floor of 0.002 cycles prevents a division by zero at rate 0.
        lfo.prepare(static_cast<double>(count) / std::max(static_cast<double>(seconds * rate), 0.002));
        lfo.setReferenceRateHz(1.0f, true);
    }
    lfo.setLorenz(lorenz);
    lfo.setLorenzAltStart(vectorState);

    // In one-shot mode the large curve keeps starting at the set phase, since its playhead shows
    // the progress; the mini curve has no playhead and follows the moving phase itself. The set
    // phase is in degrees, so 90 becomes 0.25.
    const bool livePhase = animated && (forMiniCurve || !oneShot);
    const float phase = livePhase ? previewPhase : watched(lfoPhase) / 360.0f;
    const auto waveform = static_cast<tembra::LfoWaveform>(lfoWaveform());
    const auto polarity = watched(lfoPolarity) >= 0.5f ? tembra::LfoPolarity::unipolar : tembra::LfoPolarity::bipolar;
    const float amount = lfoSourceLevel();
    const float skew = watched(lfoSkew) * 0.01f;
    const auto shape = customLfoCurve();
    const bool spectrum = value(p + "ShapeCircuitV55") >= 0.5f;
    const float morph = value(p + "ShapeMorphV55");

    lfo.setPhase(phase);
    lfo.setWaveform(waveform);
    // Both branches apply the same settings but in a different order around reset(): skew,
    // one-shot and shape come before it here and after it below, the spectrum the other way round.
    // Compare both drawings before merging the branches, as the order may affect the samples.
    if (forMiniCurve)
    {
        lfo.setPolarity(polarity);
        lfo.setSignedAmount(amount, false);
        lfo.setSkew(skew);
        lfo.setOneShot(oneShot);
        lfo.setShape(shape);
        lfo.reset();
        lfo.setSpectrumShape(spectrum, morph);
    }
    else
    {
        lfo.setSpectrumShape(spectrum, morph);
        lfo.setPolarity(polarity);
        lfo.setSignedAmount(amount, false);
        lfo.reset();
        lfo.setSkew(skew);
        lfo.setOneShot(oneShot);
        lfo.setShape(shape);
    }
    for (auto& sample : samples)
        sample = lfo.processSample();
    return samples;
}

juce::String Tembra3ModuleVisual::lfoFooterLeft() const
{
    if (lorenzMode())
        return "LORENZ";
    return tembra::ui::i18n::format("PHASE  %1", { juce::String(juce::roundToInt(watched(lfoPhase))) + juce::String::charToString(0x00b0) });
}

juce::String Tembra3ModuleVisual::lfoFooterRight() const
{
    if (watched(lfoOneShot) >= 0.5f)
        return "2 s / ONE SHOT";
    return "2 s / " + juce::String(drawnRate(), 3) + " Hz";
}

// Returns -1, which no real position can take, when there is no playhead to show. Otherwise it
// divides the phase by the cycles in the window: at 0.25 Hz the window holds half a cycle, so
// phase 0.25 gives 0.5. Past the window the playhead stays at 1.
float Tembra3ModuleVisual::lfoPlayheadFraction() const
{
    if (watched(lfoOneShot) < 0.5f || !animated)
        return -1.0f;
    return juce::jlimit(0.0f, 1.0f, previewPhase / std::max(seconds * drawnRate(), 0.001f));
}

void Tembra3ModuleVisual::miniCurve(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette)
{
    const auto samples = previewSamples(128, true);
    const float x = rect.getX(), w = rect.getWidth(), h = rect.getHeight();
    const float middle = rect.getY() + h / 2.0f;
    std::vector<juce::Point<float>> points(samples.size());
    // Dividing by 127 puts the last of the 128 points exactly on the right edge, and the factor
    // 0.4 lets a full-scale wave fill 80 percent of the height.
    for (size_t k = 0; k < samples.size(); ++k)
        points[k] = { x + w * static_cast<float>(k) / 127.0f, middle - 0.4f * h * samples[k] };
    juce::Path path, glow;
    path.preallocateSpace(static_cast<int>(3 * points.size() + 1));
    for (size_t k = 0; k < points.size(); ++k)
        k == 0 ? path.startNewSubPath(points[k]) : path.lineTo(points[k]);
    // The glow follows a thinned copy of the points, while the line on top keeps all of them.
    tembra::ui::module::addThinnedPolyline(glow, points.data(), points.size(),
        tembra::ui::module::deviceTolerance(g, glowTolerance), tembra::ui::module::traceReach(1.1f));
    const auto role = palette.roleColour(std::max(tembra::ui::style::modulationAccentRole(lfoPrefix()), 0));
    tembra::ui::module::trace(g, glow, path, role.withAlpha(0.85f), 1.1f);
}

std::vector<juce::Point<float>> Tembra3ModuleVisual::curvePoints(const tembra::ui::tiles::LfoPlot& p) const
{
    const auto samples = previewSamples(tembra::ui::tiles::lfoCurvePoints, false);
    std::vector<juce::Point<float>> points(samples.size());
    // The divisor 1023 puts the 1024th point on the right edge, so it has to change together with
    // lfoCurvePoints.
    for (size_t k = 0; k < samples.size(); ++k)
        points[k] = { p.plotX + p.plotW * static_cast<float>(k) / 1023.0f, p.middle - 0.5f * p.plotH * samples[k] };
    return points;
}

// Builds the moving parts and stores the values they were built from for lfoMotionMatches. It
// leaves fromTick false, so a build made ahead of a paint needs the flag raised afterwards or
// lfoCurve builds again. A scale of 2 halves the tolerance; a scale of 0 or less leaves it
// undivided.
void Tembra3ModuleVisual::buildLfoMotion(juce::Rectangle<float> rect, float scale)
{
    const auto p = lfoPlot(rect);
    const auto points = curvePoints(p);
    tembra::ui::tiles::buildLfoMotion(motion, p, points.data(), points.size(),
                                      scale > 0.0f ? glowTolerance / scale : glowTolerance, lfoPlayheadFraction());
    motion.rect = rect;
    motion.scale = scale;
    motion.phase = previewPhase;
    motion.rate = previewRate;
    motion.animated = animated;
    motion.built = true;
    motion.fromTick = false;
}

// Exact float comparison fits here because the stored values are plain copies. Waveform, skew,
// shape and level are not compared, so a match alone does not prove the curve current; that is why
// lfoCurve also asks for fromTick.
bool Tembra3ModuleVisual::lfoMotionMatches(juce::Rectangle<float> rect, float scale) const noexcept
{
    return motion.built && motion.rect == rect && motion.scale == scale && motion.phase == previewPhase
           && motion.rate == previewRate && motion.animated == animated;
}

// With `still` set, only the well, title, grid and labels are drawn, and the motion record and its
// bounds stay untouched.
void Tembra3ModuleVisual::lfoCurve(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette,
                                   bool still)
{
    const auto role = palette.roleColour(std::max(tembra::ui::style::modulationAccentRole(lfoPrefix()), 0));
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();

    // Well. A repaint clear of the outline and its corners (a frame that
    // moves only the curve) fills it as a rectangle: the same pixels there,
    // without the rounded path's and the outline's edge tables.
    const juce::Rectangle<float> well { x + 0.5f, y + 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f) };
    g.setColour(palette.well);
    const auto repaintArea = g.getClipBounds().toFloat();
    // The outline lies within 1 unit of the edge and the corners within 5.5. A clip passes if it
    // keeps 1.5 from one pair of sides and 6 from the other, which clears both.
    if (rect.reduced(1.5f, 6.0f).contains(repaintArea) || rect.reduced(6.0f, 1.5f).contains(repaintArea))
        g.fillRect(well);
    else
    {
        g.fillRoundedRectangle(well, 5.0f);
        g.setColour(role.withAlpha(0.28f));
        g.drawRoundedRectangle(well, 5.0f, 1.0f);
    }

    // Title and polarity.
    const auto p = lfoPlot(rect);
    const float innerX = p.innerX, innerW = p.innerW;
    const float plotX = p.plotX, plotW = p.plotW, plotY = p.plotY, plotH = p.plotH;
    const juce::Rectangle<float> titleArea { innerX, p.innerY, innerW, p.titleH };
    // (A frame that moved only the phase leaves the title's and the
    // footer's rows out of its repaint when the curve stays clear of them.)
    if (lineInkInClip(g, titleArea, 10.0f))
    {
        text(g, titleArea, "WAVE SHAPE", palette.textSecondary, 10.0f);
        smallText(g, titleArea, watched(lfoPolarity) >= 0.5f ? "UNIPOLAR" : "BIPOLAR", role.withAlpha(0.85f), true,
            juce::Justification::centredRight);
    }

    // Plot area.
    static const char* const scaleLabels[] = { "+1", nullptr, "0", nullptr, "-1" };
    for (int k = 0; k <= 4; ++k)
    {
        const float fraction = static_cast<float>(k) / 4.0f;
        g.setColour(palette.grid.withAlpha(k == 2 ? 0.65f : 0.32f));
        g.drawVerticalLine(juce::roundToInt(plotX + plotW * fraction), plotY, plotY + plotH);
        const float lineY = plotY + plotH * fraction;
        g.drawHorizontalLine(juce::roundToInt(lineY), plotX, plotX + plotW);
        // (The labels sit left of the plot, out of a phase-only frame's repaint.)
        const juce::Rectangle<float> labelArea { innerX, lineY - 7.0f, 18.0f, 14.0f };
        if (scaleLabels[k] != nullptr && lineInkInClip(g, labelArea.expanded(2.0f, 0.0f), 9.0f))
            smallText(g, labelArea, scaleLabels[k], palette.textMuted, false, juce::Justification::centredRight);
    }

    if (still)
        return;
    // Curve: area and line, as the tick built them when it moved only the
    // phase, else built now.
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (!(motion.fromTick && lfoMotionMatches(rect, scale)))
            buildLfoMotion(rect, scale);
        // The flag is used up by one paint, so a later repaint for another reason, such as a
        // changed waveform, builds the curve again.
        motion.fromTick = false;
        // What the window may show of moving parts after this paint: this
        // frame's, and an earlier frame's where the clip left it.
        const auto clip = g.getClipBounds();
        drawnMotion = clip.contains(drawnMotion) ? motion.bounds : drawnMotion.getUnion(motion.bounds);
        paintScale = scale;
        tembra::ui::tiles::drawLfoMotion(g, motion, role);
    }
    lfoFooter(g, rect, palette);
    // One-shot playhead.
    tembra::ui::tiles::drawLfoPlayhead(g, motion, p, role);
}

void Tembra3ModuleVisual::lfoFooter(juce::Graphics& g, juce::Rectangle<float> rect, const Tembra3Palette& palette)
{
    const auto p = lfoPlot(rect);
    const juce::Rectangle<float> footer { p.innerX, p.footerTop, p.innerW, p.footerH };
    if (lineInkInClip(g, footer, 9.0f))
    {
        text(g, footer, lfoFooterLeft(), palette.textSecondary, 9.0f);
        smallText(g, footer, lfoFooterRight(), palette.textMuted, false, juce::Justification::centredRight);
    }
}
