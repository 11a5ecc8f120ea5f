// The two filter cards of HOME: each filter's magnitude response from 20 Hz
// to 20 kHz by the engine's own filter models, schematic from the parameters
// or live from the engine's cutoff and resonance, as a left and a right
// curve while the stereo cutoff spread is on. A card can be frozen. Also the
// page's one reading of a filter's preview state. [message]
#include "ui/home/Tembra3Dashboard.h"

#include "engine/filters/TunedCombKernel.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/filters/FilterMagnitudeResponse.h"
#include "ui/filters/FilterResponseDrawing.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/home/HomePaintKit.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace tembra::ui::home::paint;

// Scene bank whose target can move FILTER 1's cutoff in filterCurveInputs; with another bank
// active the stored cutoff is used unchanged.
constexpr int toneBank = 1;
// From the title's start to just before the SCENE button (layoutFilterCard).
constexpr int filterTitleWidth = 64;
// Values compared with the preview state's model: the first can switch a card to the comb kernel,
// the second never gets a stereo spread.
constexpr int combFamily = 3, monoFamily = 5;
// Floor applied before log2, which has no finite result for zero or negative values.
constexpr double lowestHz = 20.0;

// The comb kernel the card measures (48 kHz); prepared once, set per curve.
tembra::SpectrumComb& previewComb()
{
    // One kernel serves both cards and both channels and keeps the settings of the last set call,
    // so each curve must call set before reading a response.
    static tembra::SpectrumComb comb;
    static const bool prepared = [] {
        comb.prepare(tembra::ui::FilterResponseProbe::sampleRate);
        return true;
    }();
    juce::ignoreUnused(prepared);
    return comb;
}

// Maps the normalised points into area and lowers peakY to the smallest y met, which is the
// highest point on screen. peakY is carried in and out, so the caller must initialise it and can
// collect one peak over several curves.
juce::Path curvePath(const tembra::ui::FilterResponseCurve& curve, juce::Rectangle<float> area, float& peakY)
{
    juce::Path path;
    // A path element takes three floats: a marker, x and y.
    path.preallocateSpace(3 * tembra::ui::filterResponsePointCount + 9);
    for (int i = 0; i < tembra::ui::filterResponsePointCount; ++i)
    {
        const auto& point = curve.points[static_cast<size_t>(i)];
        const juce::Point<float> p { area.getX() + point.x * area.getWidth(), area.getY() + point.y * area.getHeight() };
        peakY = std::min(peakY, p.y);
        if (i == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    return path;
}
} // namespace

// Both filterCurveInputs and drawFilter take model and mode from here, so their comb and bypass
// tests agree.
tembra::ui::FilterPreviewState Tembra3Dashboard::filterState(int f) const
{
    return tembra::ui::readFilterPreviewState(f, [this](const char* id) { return value(id, 0.0f); });
}

// Cutoff and resonance come from the first source that applies: the paused values, live telemetry,
// the comb's own parameters, then the ordinary filter parameters. The spread is settled afterwards
// and turns the cutoff into a left and a right one.
Tembra3Dashboard::FilterCurveInputs Tembra3Dashboard::filterCurveInputs(int f) const
{
    const auto slot = static_cast<size_t>(f);
    const juce::String prefix = "filter" + juce::String(f + 1);
    // The stored cutoff; FILTER 1 follows the TONE layer on a log scale.
    const juce::String cutoffId = f == 0 ? "filterCutoffHz" : "filter2CutoffHz";
    const juce::String resonanceId = f == 0 ? "filterResonance" : "filter2Resonance";
    double c = value(cutoffId, 18000.0f);
    // Blends in octaves: from 1000 Hz towards a target of 4000 Hz, an amount of 50 gives 2000 Hz,
    // where a linear blend would give 2500. Only the last branch below uses the result.
    if (f == 0 && activeSceneBank() == toneBank && value("vectorAmount", 0.0f) > 0.0f
        && value("filter1SceneCutoffEnabled", 1.0f) >= 0.5f)
    {
        const double depth = value("vectorAmount", 0.0f) / 100.0;
        const double t = sceneTarget(toneBank)[1];
        const double from = std::log2(std::max(c, lowestHz));
        c = std::exp2(from + depth * (std::log2(std::max(t, lowestHz)) - from));
    }

    FilterCurveInputs in;
    const auto S = filterState(f);
    // Set before the source is chosen, because the comb branch tests it. A comb model with this
    // switch off is drawn like the other models.
    in.comb = S.model == combFamily && value(prefix + "CombP1V56", 0.0f) >= 0.5f;
    in.paused = filterPaused[slot];
    // Telemetry without a sounding voice does not count as live, so an idle engine shows the
    // parameters instead.
    in.live = telemetryLive && telemetry.activeVoiceCount > 0;
    if (in.paused)
    {
        in.cutoff = pausedCutoffs[slot];
        in.resonance = pausedResonances[slot];
    }
    else if (in.live)
    {
        in.cutoff = telemetry.filterDisplay[slot];
        // The array holds both cutoffs first, then both resonances: FILTER 2 reads entries 1 and
        // 3.
        in.resonance = telemetry.filterDisplay[2 + slot];
    }
    else if (in.comb)
    {
        in.cutoff = displayValue(prefix + "CombP3V56", 129.0f);
        in.resonance = displayValue(prefix + "CombP4V56", 0.0f) * 0.01;
    }
    else
    {
        in.cutoff = tembra::ui::effectiveParameterValue(*this, cutoffId, c, false);
        in.resonance = tembra::ui::effectiveParameterValue(*this, resonanceId, value(resonanceId, 0.0f), false) / 100.0;
    }
    // Needed whichever source won above, since the paused and live sources supply only cutoff and
    // resonance.
    if (in.comb)
    {
        in.combDamping = displayValue(prefix + "CombP5V56", 8000.0f);
        in.combBlend = displayValue(prefix + "CombP6V56", 0.0f) * 0.01;
    }

    // Stays zero for the mono family, in bypass and with stereo switched off. A paused card uses
    // its held spread without asking the stereo switch.
    double spread = 0.0;
    if (S.model != monoFamily && S.mode != tembra::FilterMode::bypass)
    {
        if (in.paused)
            spread = pausedSpreads[slot];
        else if (value(prefix + "StereoEnabled", 1.0f) >= 0.5f)
            spread = displayValue(prefix + "CutoffSpread", 0.0f);
    }
    const auto channels = tembra::ui::responseChannels(in.cutoff, spread);
    in.left = channels.cutoffHz[0];
    in.right = channels.cutoffHz[1];
    return in;
}

// The still layer paints panel, title, well and grid, then returns; it reads no filter parameter.
// The other layer resolves the inputs, draws the curves and captions and publishes the plotted
// values, and has to be painted on top because the well would cover it.
void Tembra3Dashboard::drawFilter(juce::Graphics& g, int f, CardLayer layer)
{
    const auto& box = filterBoxes[static_cast<size_t>(f)];
    const juce::String N(f + 1), prefix = "filter" + N;
    const auto accent = categoryAccent(palette, f == 0 ? 1 : 2);
    const auto rightColour = categoryAccent(palette, f == 0 ? 2 : 3);
    // The plot takes about two thirds of the card: a 400 by 300 box gives 240 by 132.
    const juce::Rectangle<float> P { static_cast<float>(box.x + 16), static_cast<float>(box.y + 72),
                                     static_cast<float>((2 * box.w - 80) / 3), static_cast<float>(box.h - 168) };
    // The 0 dB line, on a scale from +48 dB at the top to -54 dB at the bottom, 102 dB in all. The
    // 8 px insets must match area below, or the line drifts away from the curves.
    const float zeroY = P.getY() + 8.0f + std::max(P.getHeight() - 16.0f, 0.0f) * 48.0f / 102.0f;
    if (layer == CardLayer::still)
    {
        // The title stops where the SCENE button starts: a longer translation or
        // a larger text size is fitted into that space instead of running beneath it.
        panel(g, box, {}, accent, true);
        g.setColour(palette.text);
        g.setFont(tembra::ui::style::font(13.0f, true));
        tembra::ui::i18n::drawFittedText(g, "FILTER " + N,
                                         { juce::roundToInt(static_cast<float>(box.x) + 0.5f + 31.0f),
                                           juce::roundToInt(static_cast<float>(box.y) + 0.5f + 1.0f), filterTitleWidth, 31 },
                                         juce::Justification::centredLeft, 1, 0.72f);
        g.setColour(palette.well);
        g.fillRoundedRectangle(P, 3.0f);
        g.setGradientFill({ accent.withAlpha(0.14f), P.getX() + 0.35f * P.getWidth(), P.getY() + 0.25f * P.getHeight(),
                            juce::Colours::transparentBlack, P.getRight(), P.getBottom(), true });
        g.fillRoundedRectangle(P, 3.0f);
        gridLines(g, P, 10, 5, palette.grid.withAlpha(0.82f), 0.6f);
        g.setColour(palette.textMuted.withAlpha(0.35f));
        g.drawLine(P.getX() + 6.0f, zeroY, P.getX() + 6.0f + std::max(P.getWidth() - 12.0f, 0.0f), zeroY, 0.7f);
        return;
    }

    // Over the plot: the response curves and the captions.
    const auto in = filterCurveInputs(f);
    const bool comb = in.comb, paused = in.paused, live = in.live;
    const double C = in.cutoff, R = in.resonance;
    const auto S = filterState(f);
    const int vowelA = whole(value(prefix + "VowelA", 0.0f));
    const int vowelB = whole(value(prefix + "VowelB", 3.0f));
    const double morph = value(prefix + "VowelMorph", 0.0f) / 100.0;
    const double shift = value(prefix + "FormantShift", 0.0f);
    const double left = in.left, right = in.right;

    const juce::Rectangle<float> area { P.getX() + 6.0f, P.getY() + 8.0f, std::max(P.getWidth() - 12.0f, 0.0f),
                                        std::max(P.getHeight() - 16.0f, 0.0f) };
    // Starts at the lowest edge so that the curve points can only raise it.
    float peakY = area.getBottom();
    const auto drawCurve = [&](double cutoff, juce::Colour colour) {
        auto points = tembra::ui::sampleFilterResponse({ cutoff, R, S, vowelA, vowelB, morph, shift });
        // The comb keeps the sampled x positions and replaces level and height; in bypass the
        // sampled response stands.
        if (comb && S.mode != tembra::FilterMode::bypass)
        {
            auto& kernel = previewComb();
            kernel.set(whole(value(prefix + "CombP2V56", 0.0f)), cutoff, R, in.combDamping, in.combBlend);
            for (auto& point : points.points)
            {
                // Turns x from 0 to 1 into 20 Hz to 20 kHz on a log scale: 0.5 gives about 632 Hz.
                const double hz = 20.0 * std::pow(1000.0, static_cast<double>(point.x));
                // The floor of 1.0e-9 caps a deep notch at -180 dB and keeps log10 away from zero.
                const double db = 20.0 * std::log10(std::max(std::abs(kernel.response(hz)), 1.0e-9));
                point.db = static_cast<float>(db);
                // Height runs downwards: +48 dB gives 0, 0 dB about 0.47, and -54 dB or less gives
                // 1.
                point.y = std::clamp(static_cast<float>((48.0 - db) / 102.0), 0.0f, 1.0f);
            }
        }
        const auto curve = curvePath(points, area, peakY);
        {
            // The clip applies to the fill alone; it is restored before the glowing line is drawn.
            juce::Graphics::ScopedSaveState saved(g);
            g.reduceClipRegion(P.getSmallestIntegerContainer());
            // Closed on a copy, so that the line drawn later does not also trace the plot's sides
            // and bottom.
            auto fill = curve;
            fill.lineTo(P.getRight(), P.getBottom());
            fill.lineTo(P.getX(), P.getBottom());
            fill.closeSubPath();
            g.setGradientFill({ colour.withAlpha(0.1f), 0.0f, P.getY(), colour.withAlpha(0.0f), 0.0f, P.getBottom(), false });
            g.fillPath(fill);
        }
        glowPath(g, curve, colour, 1.5f);
    };
    drawCurve(left, accent);
    if (right != left)
        drawCurve(right, rightColour);

    // Published only after both curves, since peakY covers the two together. cutoffHz is the value
    // before the spread; peakY and plotTop share the component's pixel coordinates.
    auto& published = getProperties();
    const juce::String key = prefix + ".";
    published.set(key + "cutoffHz", C);
    published.set(key + "peakY", static_cast<double>(peakY));
    published.set(key + "plotTop", static_cast<double>(P.getY()));
    published.set(key + "cutoffLeftHz", left);
    published.set(key + "cutoffRightHz", right);

    const int px = static_cast<int>(P.getX()), py = static_cast<int>(P.getY());
    const int pr = static_cast<int>(P.getRight()), pb = static_cast<int>(P.getBottom());
    label(g, "20 Hz", { px, pb + 2, 40, 12 }, 9.0f, palette.textMuted, juce::Justification::centredLeft);
    // Paused is tested before live, the same precedence filterCurveInputs uses, so the caption
    // names the source really drawn.
    label(g, paused ? "PAUSED" : live ? "LIVE SCHEMATIC" : "SCHEMATIC",
          { px + 41, pb + 2, static_cast<int>(P.getWidth()) - 87, 12 }, 9.0f, palette.textMuted,
          juce::Justification::centred);
    label(g, "20 kHz", { pr - 45, pb + 2, 45, 12 }, 9.0f, palette.textMuted, juce::Justification::centredRight);
    label(g, left == right ? "L = R" : "L", { px + 8, py + 3, 42, 13 }, 9.0f, accent, juce::Justification::centredLeft);
    if (left != right)
        label(g, "R", { px + 30, py + 3, 20, 13 }, 9.0f, rightColour, juce::Justification::centredLeft);
}
