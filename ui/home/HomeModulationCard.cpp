// The modulation strip of HOME: the selected source's title and, for an LFO,
// two seconds of its curve computed by a private engine LFO configured from
// the LFO's parameters on every paint (tempo sync, Lorenz mode, custom
// curve, skew and one-shot included). Publishes the preview's rate, start
// phase and whether it follows the engine live. [message]
#include "ui/home/Tembra3Dashboard.h"

#include "engine/modulation/LfoPreview.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/AccentStyles.h"
#include "ui/home/HomePaintKit.h"
#include "ui/tiles/Tembra3ModuleVisual.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace tembra::ui::home::paint;

constexpr int previewSamples = 1024; // two seconds of the LFO's motion
// Lorenz previews run in real seconds: 1024 samples at 512 Hz cover two seconds, whatever the rate
// is.
constexpr double lorenzSampleRate = 512.0;

enum class SourceKind
{
    envelope,
    lfo,
    mseg
};

// Fixed source numbering: ENV 1-3, LFO 1-2, MSEG 1-2, ENV 4, LFO 3-8, ENV 5-8, MSEG 3-4.
SourceKind sourceKind(int index)
{
    if (index == 5 || index == 6 || index == 18 || index == 19)
        return SourceKind::mseg;
    if ((index >= 3 && index <= 4) || (index >= 8 && index <= 13))
        return SourceKind::lfo;
    return SourceKind::envelope;
}

// Valid only for an index that sourceKind reports as an LFO. Indices 3 and 4 give LFO 1 and 2, and
// 8 to 13 give LFO 3 to 8; the gap between them belongs to MSEG 1-2 and ENV 4.
int lfoNumberOf(int index)
{
    return index <= 7 ? index - 2 : index - 5;
}
} // namespace

void Tembra3Dashboard::drawModulation(juce::Graphics& g)
{
    const auto kind = sourceKind(selectedModSource);
    if (kind == SourceKind::mseg)
        return;
    const auto& b = modulationBox;
    const int n = kind == SourceKind::lfo ? lfoNumberOf(selectedModSource) : 0;
    label(g, kind == SourceKind::lfo ? "LFO " + juce::String(n) : juce::String("ENVELOPE"),
          { b.x + 164, b.y + 38, 120, 16 }, 11.0f, palette.text, juce::Justification::centredLeft);
    if (kind != SourceKind::lfo)
        return;

    float spectrumPosition = 0.5f;
    if (const auto* button = modSourceButtons[static_cast<size_t>(selectedModSource)])
        spectrumPosition = static_cast<float>(button->getProperties().getWithDefault("sourceSpectrumPosition", 0.5));
    const auto colour = tembra::ui::vectorCoreColour(spectrumPosition);

    // layoutModulationControls places the envelope editor with the same offsets, so the LFO curve
    // and that editor share one area. Move both together.
    const juce::Rectangle<float> G { static_cast<float>(b.x + 147), static_cast<float>(b.y + 62),
                                     static_cast<float>(b.w - 162), static_cast<float>(b.h - 142) };
    g.setColour(palette.well);
    g.fillRoundedRectangle(G, 3.0f);
    g.setGradientFill({ colour.withAlpha(0.12f), G.getX() + 70.0f, G.getY() + 10.0f, juce::Colours::transparentBlack,
                        G.getRight(), G.getBottom(), true });
    g.fillRoundedRectangle(G, 3.0f);
    gridLines(g, G, 18, 5, palette.grid.withAlpha(0.82f), 0.6f);

    const bool early = n <= 4; // LFO 1 to 4 keep their first parameter names
    const juce::String p = "lfo" + juce::String(n);
    const auto stored = [this, &p](const char* suffix, float fallback = 0.0f) { return value(p + suffix, fallback); };
    const auto shown = [this, &p](const char* suffix, float fallback = 0.0f) { return displayValue(p + suffix, fallback); };

    tembra::LfoWaveform waveform;
    if (early)
    {
        // A positive extension overrides the stored Wave: 1 selects waveform 4 and 2 or more
        // selects 5. With no extension, Wave is held to 0..3 so the cast stays within the first
        // four waveforms.
        const int extension = whole(stored("WaveExtension"));
        waveform = static_cast<tembra::LfoWaveform>(extension > 0 ? std::min(extension, 2) + 3
                                                                   : std::clamp(whole(stored("Wave")), 0, 3));
    }
    else
        waveform = static_cast<tembra::LfoWaveform>(std::clamp(whole(stored("WaveV6")), 0, 5));
    const bool lorenz = stored("LorenzV73") >= 0.5f;
    const bool unipolar = stored(early ? "Polarity" : "PolarityV7") >= 0.5f;
    const bool oneShot = stored(early ? "OneShot" : "OneShotV6") >= 0.5f;
    const auto lfoSlot = static_cast<size_t>(n - 1);
    const float liveRate = telemetry.lfoRateHz[lfoSlot];
    // Following the engine needs all of these at once. A Lorenz curve is excluded even while its
    // LFO is running, and without a sounding voice the preview stays still.
    const bool animated = !lorenz && liveRate > 0.0f && processor.getProjectOptions().getUiLfoAnimation()
                          && lastQuality >= 1 && telemetryLive && telemetry.activeVoiceCount > 0;

    double m;
    // The live rate wins whenever telemetry reports one, even if the preview is not animated.
    // Otherwise the rate is worked out from the parameters and the displayed tempo.
    if (telemetryLive && liveRate > 0.0f)
        m = liveRate;
    else
        m = tembra::ui::lfoPreviewRate([this](const juce::String& id) { return displayValue(id, 0.0f); }, p,
                                       static_cast<double>(processor.getDisplayTempoBpm()));
    // A cycling LFO starts its curve at the engine's phase, so the drawing scrolls as that phase
    // advances. A one-shot or still preview starts at the phase dial instead, in cycles: 90
    // degrees becomes 0.25.
    const float phase = animated && !oneShot ? telemetry.lfoPhase[lfoSlot]
                                             : shown(early ? "PhaseDegrees" : "PhaseV6") / 360.0f;

    static const juce::Identifier rateId { "lfo.preview.rate" }, phaseId { "lfo.preview.phase" },
        animatedId { "lfo.preview.animated" };
    auto& published = getProperties();
    published.set(rateId, m);
    published.set(phaseId, static_cast<double>(phase));
    published.set(animatedId, animated);

    tembra::LfoPreview lfo;
    // The non-Lorenz LFO runs at a fixed 1 Hz and the sample rate is scaled instead. At m = 4 the
    // rate is 1024 / 8 = 128, so 1024 samples span 8 cycles, which is two seconds at 4 Hz. The
    // 0.002 floor keeps the divisor above zero.
    lfo.prepare(lorenz ? lorenzSampleRate : previewSamples / std::max(2.0 * m, 0.002));
    lfo.setReferenceRateHz(lorenz ? static_cast<float>(m) : 1.0f, true);
    lfo.setLorenz(lorenz);
    lfo.setLorenzAltStart(stored("VectorStateV168") >= 0.5f);
    lfo.setWaveform(waveform);
    lfo.setSpectrumShape(stored("ShapeCircuitV55") >= 0.5f, stored("ShapeMorphV55"));
    lfo.setPhase(phase);
    lfo.setPolarity(unipolar ? tembra::LfoPolarity::unipolar : tembra::LfoPolarity::bipolar);
    // LevelV47 counts only up to 100 and may be negative: -50 gives an amount of -0.5. Anything
    // above 100, including the 101 fallback, hands over to the older Amount field.
    if (stored("LevelV47", 101.0f) <= 100.0f)
        lfo.setSignedAmount(shown("LevelV47", 101.0f) * 0.01f, false);
    else
        lfo.setAmount(shown(early ? "Amount" : "AmountV6", 100.0f) * 0.01f, false);
    lfo.setShape(tembra::ui::lfoPreviewCurve([this](const juce::String& id) { return value(id, 0.0f); }, p));
    lfo.setSkew(shown(early ? "Skew" : "SkewV7") * 0.01f);
    lfo.setOneShot(oneShot);
    lfo.reset();

    // Both polarities keep a 7 pixel margin. Unipolar values rise from the bottom over the full
    // inner height; bipolar values swing from the middle over half of it, so v = 1 ends 7 pixels
    // below the top either way.
    const float base = unipolar ? G.getBottom() - 7.0f : G.getY() + G.getHeight() / 2.0f;
    const float scale = unipolar ? 1.0f : 0.5f;
    const float left = G.getX() + 5.0f, span = G.getWidth() - 10.0f;
    juce::Path curve;
    curve.preallocateSpace(3 * previewSamples + 9);
    for (int i = 0; i < previewSamples; ++i)
    {
        const float v = lfo.processSample();
        const juce::Point<float> point { left + static_cast<float>(i) / static_cast<float>(previewSamples - 1) * span,
                                         base - v * (G.getHeight() - 14.0f) * scale };
        if (i == 0)
            curve.startNewSubPath(point);
        else
            curve.lineTo(point);
    }

    if (animated)
    {
        // The one-shot curve stands still, so the cursor moves across it. The window holds 2m
        // cycles, so at 1 Hz a phase of 0.5 sits a quarter of the way along. For a cycling LFO the
        // cursor stays at the left edge, where the curve already begins at the live phase.
        const double t = oneShot ? std::clamp(telemetry.lfoPhase[lfoSlot] / std::max(2.0 * m, 0.001), 0.0, 1.0) : 0.0;
        g.setColour(colour.withAlpha(0.65f));
        g.drawVerticalLine(static_cast<int>(left + static_cast<float>(t) * span), G.getY() + 3.0f, G.getBottom() - 3.0f);
    }

    // Only this copy is closed along the bottom edge. The original stays open, so the glow follows
    // the waveform and not the outline of the filled area.
    auto fill = curve;
    fill.lineTo(left + span, G.getBottom());
    fill.lineTo(left, G.getBottom());
    fill.closeSubPath();
    g.setGradientFill({ colour.withAlpha(0.18f), 0.0f, G.getY(), colour.withAlpha(0.02f), 0.0f, G.getBottom(), false });
    g.fillPath(fill);
    glowPath(g, curve, colour, 1.5f);
}
