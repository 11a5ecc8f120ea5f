// The Ruvoro Vovo's sample-drawn views: the Scope (the real output as the
// telemetry reports it, auto-scaled to its peak), the Shape (the four
// sources mixed as they would sound at the vector position) and the Wave
// view's four source lanes, all read through one oscillator sample rule.
// Nothing here changes the dashboard. [message]
#include "ui/home/vector/VectorDisplayPainter.h"

#include "engine/modulation/VectorMotion.h"
#include "engine/oscillators/WavetableBank.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/home/HomePaintKit.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace tembra::ui::home::paint;

// Interpolation reads one sample past the cycle, so a preview wave needs 129 values, the last one
// closing the loop.
constexpr int previewCycle = 128; // samples of one cycle of a preview wave
constexpr int waveTable = 8;      // table level of the drawn waves
constexpr int liveWavePoints = 192, sourceWavePoints = 400;
// Swings are fractions of the view's height to either side of the centre line or lane. The lane
// baselines below are fractions of the height from the top.
constexpr float scopeSwing = 0.44f, liveWaveSwing = 0.22f, laneSwing = 0.105f;
constexpr float minimumScopePeak = 0.02f, silentDb = -100.0f;
constexpr std::array<float, 4> lanes { 0.2f, 0.4f, 0.62f, 0.8f };

const char* const gainIds[] = { "oscillatorGain", "osc2Gain", "osc3Gain", "osc4Gain" };
const char* const positionIds[] = { "wavetablePosition", "osc2WavetablePosition", "osc3WavetablePosition",
                                    "osc4WavetablePosition" };

float decibelsToGain(float db)
{
    // At or below -100 dB the gain is exactly zero rather than 0.00001, so the live wave can skip
    // the source. A NaN also fails the test and gives zero.
    return db > silentDb ? std::pow(10.0f, db / 20.0f) : 0.0f;
}

// The bank an oscillator plays, or the built-in one.
const tembra::WavetableBank& bankOf(const std::shared_ptr<const tembra::WavetableBank>& bank)
{
    // The result refers into the shared bank, so the caller must hold the pointer for as long as
    // it reads the samples.
    return bank != nullptr ? *bank : tembra::WavetableBank::factory();
}
} // namespace

namespace tembra::ui::home
{
float scopeTraceY(juce::Rectangle<int> area, float sample, float peak) noexcept
{
    // The floor on the peak keeps near silence small: a sample of 0.005 at peak 0.005 is divided
    // by 0.02 and reaches a quarter of the swing, not all of it.
    const float scale = std::max(std::isfinite(peak) ? peak : 0.0f, minimumScopePeak);
    // A sample that is not finite lands on the centre line, so it cannot put a NaN into the path.
    const float s = std::isfinite(sample) ? std::clamp(sample / scale, -1.0f, 1.0f) : 0.0f;
    return static_cast<float>(area.getY() + area.getHeight() / 2) - scopeSwing * static_cast<float>(area.getHeight()) * s;
}

// Gives the four sources' linear gains. With a sounding voice they come from the telemetry's
// mixer; otherwise they are worked out from the vector position, the morph amount and each gain
// parameter.
std::array<float, 4> VectorDisplayPainter::liveWaveLevels(const Tembra3Dashboard& d)
{
    const auto& t = d.telemetry;
    const bool live = d.telemetryLive && t.activeVoiceCount > 0;
    std::array<float, 4> levels {};
    if (live)
    {
        for (size_t i = 0; i < 4; ++i)
            levels[i] = std::isfinite(t.mixerDisplay[i]) ? std::max(t.mixerDisplay[i], 0.0f) : 0.0f;
        return levels;
    }
    const float x = d.value("vectorX", 0.0f) / 100.0f, y = d.value("vectorY", 0.0f) / 100.0f;
    const float morph = std::clamp(d.value("vectorAmount", 0.0f) / 100.0f, 0.0f, 1.0f);
    const auto vector = tembra::VectorMixer::calculate(x, y, morph);
    for (size_t i = 0; i < 4; ++i)
    {
        const float combined = vector[i] * decibelsToGain(d.value(gainIds[i], silentDb));
        // The level goes through decibels because it is passed on under the gain parameter's ID
        // and comes back in that unit. A weight of 0.5 with a gain of -6 dB gives about -12 dB;
        // zero has no logarithm and becomes -100.
        const float db = combined > 0.0f ? std::max(20.0f * std::log10(combined), silentDb) : silentDb;
        const auto shown = static_cast<float>(tembra::ui::effectiveParameterValue(d, gainIds[i], db, false));
        levels[i] = decibelsToGain(shown);
    }
    return levels;
}

void VectorDisplayPainter::drawSourceWaves(const Tembra3Dashboard& d, juce::Graphics& g, const Frame& f)
{
    const auto& G = f.graph;
    juce::Path wave;
    for (int i = 0; i < 4; ++i)
    {
        const auto slot = static_cast<size_t>(i);
        // Held for the whole lane, since `bank` is a reference into it and the samples are read in
        // the loop below.
        const auto held = d.processor.getOscillatorWavetableBank(i);
        const auto& bank = bankOf(held);
        const float position = d.oscillatorPosition(i);
        // With voices sounding, the lane starts at the oscillator's reported phase; otherwise it
        // starts at phase 0 and stands still.
        const double offset = f.liveVoices ? static_cast<double>(d.telemetry.oscillatorPhase[slot]) : 0.0;
        wave.clear();
        wave.preallocateSpace(3 * sourceWavePoints + 3);
        for (int j = 0; j < sourceWavePoints; ++j)
        {
            // Dividing by the count less one puts the last point exactly on the right edge, two
            // full cycles after the first.
            const double u = static_cast<double>(j) / (sourceWavePoints - 1);
            const float s = d.sculptSample(d.sourcePreviewSample(i, bank, waveTable, offset + 2.0 * u, position), i);
            const juce::Point<float> q { static_cast<float>(G.getX()) + static_cast<float>(G.getWidth() * u),
                                         static_cast<float>(G.getY()) + static_cast<float>(G.getHeight()) * lanes[slot]
                                             - laneSwing * static_cast<float>(G.getHeight()) * s };
            if (j == 0)
                wave.startNewSubPath(q);
            else
                wave.lineTo(q);
        }
        // Energy moves the corner's colour towards the text colour by up to 0.42, and the source's
        // contrast then sets the alpha.
        const auto colour = cornerColour(d, i, f.dreamVisible)
                                .interpolatedWith(d.palette.text, 0.42f * f.energy)
                                .withAlpha(std::clamp(d.oscillatorContrast(i), 0.0f, 1.0f));
        if (f.quality >= 2)
            glowPath(g, wave, colour, 1.1f + 0.7f * f.energy);
        else
        {
            g.setColour(colour);
            g.strokePath(wave, juce::PathStrokeType(1.1f));
        }
    }
}
} // namespace tembra::ui::home

// Reads one sample of a source at any phase. A source with another engine or an override reads its
// preview cycle; the rest interpolate in the bank, along the table and between two frames.
float Tembra3Dashboard::sourcePreviewSample(int oscillator, const tembra::WavetableBank& bank, int tableLevel, double phase,
                                            float position) const
{
    if (!std::isfinite(phase))
        phase = 0.0;
    // floor() also wraps negative phases: -0.25 becomes 0.75. A tiny negative phase can round to
    // exactly 1, which the index clamps here and below absorb by reading the closing sample.
    const double f = phase - std::floor(phase);
    const auto slot = static_cast<size_t>(std::clamp(oscillator, 0, 3));
    if (sourceEngines[slot] != 0 || previewOverride[slot])
    {
        const auto& w = previewWaves[slot];
        const double u = previewCycle * f;
        const int k = std::clamp(static_cast<int>(u), 0, previewCycle - 1);
        const auto i = static_cast<size_t>(k);
        // At f = 0.3 the position is 38.4, so this takes sample 38 and adds 0.4 of the way to
        // sample 39.
        return w[i] + static_cast<float>(u - k) * (w[i + 1] - w[i]);
    }

    const int frames = bank.frameCount();
    if (frames == 0)
        return 0.0f;
    int e = 0, next = 0;
    float blend = 0.0f;
    if (frames >= 2)
    {
        // With 5 frames, position 0.6 gives p = 2.4: frame 2 blended 0.4 towards frame 3. Position
        // 1 gives frame 4 for both ends and no blend.
        const float p = (std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f) * static_cast<float>(frames - 1);
        e = std::clamp(static_cast<int>(p), 0, frames - 1);
        next = std::min(e + 1, frames - 1);
        blend = p - static_cast<float>(e);
    }
    const double at = (phase < 0.0 || phase >= 1.0 ? f : phase) * tembra::WavetableBank::tableSize;
    // n stops at the last sample of the cycle, and read() takes n + 1, so each table must hold one
    // value beyond tableSize.
    const int n = std::clamp(static_cast<int>(at), 0, tembra::WavetableBank::tableSize - 1);
    const auto r = static_cast<float>(at - n);
    const int level = std::clamp(tableLevel, 0, tembra::WavetableBank::mipLevelCount - 1);
    const auto read = [&](int frame) {
        const float* t = bank.table(frame, level);
        return t[n] + r * (t[n + 1] - t[n]);
    };
    const float a = read(e);
    return frames >= 2 ? a + blend * (read(next) - a) : a;
}

void Tembra3Dashboard::drawOutputScope(juce::Graphics& g, juce::Rectangle<int> area) const
{
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(area);
    g.setColour(palette.well);
    g.fillRect(area);
    gridLines(g, area.toFloat(), 12, 8, palette.grid.withAlpha(0.65f), 0.6f);

    // Without live telemetry, or with visuals off, a message takes the trace's place; the heading
    // further down is drawn either way.
    if (lastQuality == 0 || !telemetryLive)
    {
        const auto box = area.reduced(18).withWidth(std::max(area.getWidth() - 36, 0)).withHeight(std::max(area.getHeight() - 36, 0));
        label(g, lastQuality == 0 ? "VISUALS OFF / ENABLE IN TOOLS" : "PLAY A NOTE TO SEE THE OUTPUT", box, 11.0f,
              palette.textSecondary, juce::Justification::centred);
    }
    else
    {
        juce::Path trace;
        trace.preallocateSpace(3 * tembra::VisualTelemetry::scopeSize + 3);
        const int last = tembra::VisualTelemetry::scopeSize - 1;
        for (int k = 0; k <= last; ++k)
        {
            // The product is taken before the division, so the last sample falls exactly on the
            // area's right edge.
            const juce::Point<float> q { static_cast<float>(area.getX()) + static_cast<float>(area.getWidth() * k) / static_cast<float>(last),
                                         tembra::ui::home::scopeTraceY(area, telemetry.scope[static_cast<size_t>(k)], telemetry.outputPeak) };
            if (k == 0)
                trace.startNewSubPath(q);
            else
                trace.lineTo(q);
        }
        const auto colour = categoryAccent(palette, 1).interpolatedWith(palette.text, 0.5f * unit(animation.outputEnergy));
        if (lastQuality >= 2)
            glowPath(g, trace, colour, 1.5f);
        else
        {
            g.setColour(colour);
            g.strokePath(trace, juce::PathStrokeType(1.5f));
        }
    }
    label(g, "POST FX / AUTO SCALE", { area.getX() + 10, area.getY() + 7, 180, 18 }, 9.0f, palette.textSecondary,
          juce::Justification::centredLeft);
}

// Draws the gain-weighted sum of the four sources over two cycles. It paints no background of its
// own, so the caller fills the graph first.
void Tembra3Dashboard::drawLiveWave(juce::Graphics& g, juce::Rectangle<int> area) const
{
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(area);
    const bool live = telemetryLive && telemetry.activeVoiceCount > 0;
    const auto levels = tembra::ui::home::VectorDisplayPainter::liveWaveLevels(*this);
    float total = 0.0f, weighted = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        total += levels[static_cast<size_t>(i)];
        weighted += levels[static_cast<size_t>(i)] * oscillatorContrast(i);
    }
    // The contrast averaged by gain: levels 1 and 0.5 with contrasts 1 and 0.4 give 1.2 / 1.5 =
    // 0.8. With all sources silent it is 1, which also avoids dividing by zero.
    const float brightness = total > 0.0f ? weighted / total : 1.0f;
    // A mix that totals less than 1 keeps its true size, while a total of 2.5 is divided by 2.5 so
    // that the sum stays in range.
    const float normaliser = std::max(total, 1.0f);

    std::array<std::shared_ptr<const tembra::WavetableBank>, 4> held;
    std::array<float, 4> positions {};
    for (int i = 0; i < 4; ++i)
    {
        const auto slot = static_cast<size_t>(i);
        held[slot] = processor.getOscillatorWavetableBank(i);
        // Both branches yield percent, because effectiveParameterValue() is given the parameter on
        // that scale; unit() below brings it back to 0 to 1.
        const float e = live ? 100.0f * telemetry.oscillatorPosition[slot]
                             : static_cast<float>(tembra::ui::effectiveParameterValue(*this, positionIds[slot],
                                                                                      100.0f * oscillatorBasePosition(i), false));
        positions[slot] = unit(e / 100.0f);
    }

    const float y0 = static_cast<float>(area.getY() + area.getHeight() / 2);
    juce::Path wave;
    wave.preallocateSpace(3 * liveWavePoints + 3);
    for (int j = 0; j < liveWavePoints; ++j)
    {
        const double t = static_cast<double>(j) / (liveWavePoints - 1);
        const double S = 2.0 * t;
        // Wraps the second cycle: S = 1.5 reads phase 0.5, and the last point, S = 2, reads phase
        // 0 again.
        const double q = S < 1.0 ? S : S - std::floor(S);
        float E = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            const auto slot = static_cast<size_t>(i);
            if (levels[slot] <= 0.0f)
                continue;
            const float c = sculptSample(sourcePreviewSample(i, bankOf(held[slot]), waveTable, q, positions[slot]), i);
            E += levels[slot] * c;
        }
        const juce::Point<float> point { static_cast<float>(area.getX()) + static_cast<float>(area.getWidth() * t),
                                         y0 - liveWaveSwing * static_cast<float>(area.getHeight()) * E / normaliser };
        if (j == 0)
            wave.startNewSubPath(point);
        else
            wave.lineTo(point);
    }
    const float energy = unit(animation.outputEnergy);
    // At rest the alpha is 0.65 of the brightness and rises to all of it at full energy.
    const auto colour = categoryAccent(palette, 1)
                            .interpolatedWith(palette.text, 0.6f * energy)
                            .withAlpha(std::clamp(brightness * (0.65f + 0.35f * energy), 0.0f, 1.0f));
    if (lastQuality >= 2)
        glowPath(g, wave, colour, 1.25f + energy);
    else
    {
        g.setColour(colour);
        g.strokePath(wave, juce::PathStrokeType(1.3f));
    }
}
