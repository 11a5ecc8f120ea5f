/*
 * Draws two perspective stacks of waveform rows: the source, computed from the four oscillators'
 * wavetables, and the output, a scrolling history of measured scope rows. Each timer tick fetches
 * telemetry, decides whether a voice is live, lets readInputs compare the drawing inputs with the
 * stored ones, advances the history and repaints only if something changed. Painting the source
 * goes through a cached image that is redrawn when sourceDirty is set or the size changes, while
 * the output is drawn from the history directly. Ticks, painting and the setters share plain
 * members without locks, so they all belong on the message thread.
 */
#include "ui/home/SurfaceLiveTest.h"

#include "engine/oscillators/WavetableBank.h"
#include "plugin/processor/PluginProcessor.h"
#include "engine/records/VisualTelemetry.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"
#include "ui/home/HomePaintKit.h"
#include "ui/shell/VisualTick.h"

#include <algorithm>
#include <cmath>
#include "ui/foundation/ShowingCheck.h"

namespace tembra::ui
{
namespace
{
const juce::Identifier speedId { "uiOutputHistorySpeed" };
const juce::Colour background { 8, 17, 24 }, frameColour { 30, 66, 84 }, captionColour { 154, 185, 199 };
// Indexed by oscillator, 0 to 3; the first id carries no number.
constexpr std::array<const char*, 4> positionIds { "wavetablePosition", "osc2WavetablePosition",
                                                   "osc3WavetablePosition", "osc4WavetablePosition" };
constexpr int sourceMipLevel = 6, maximumRowsPerTick = 30;
// The gain cap takes over below a peak of 0.9 / 8 = 0.1125, so quiet output looks quiet instead of
// being stretched to full height.
constexpr float minimumPeak = 0.01f, maximumGain = 8.0f, silentDb = -90.0f;

float raw(Tembra3AudioProcessor& p, const char* id)
{
    const auto* cell = p.getParameterState().getRawParameterValue(id);
    // A missing parameter reads as 0. Relaxed order is enough because each value is used on its
    // own.
    return cell != nullptr ? cell->load(std::memory_order_relaxed) : 0.0f;
}

// One sample of a bank at frame position 0..1 and cycle phase 0..1.
float bankSample(const WavetableBank& bank, float position, float phase)
{
    const int frames = bank.frameCount();
    if (frames <= 0)
        return 0.0f;
    // Position spreads over the gaps between frames: with 5 frames, 0.6 gives 2.4, a blend of 60%
    // frame 2 and 40% frame 3. At 1.0 both indices are the last frame.
    const float f = std::clamp(position, 0.0f, 1.0f) * static_cast<float>(frames - 1);
    const int lower = std::min(static_cast<int>(f), frames - 1);
    const int upper = std::min(lower + 1, frames - 1);
    const float fraction = f - static_cast<float>(lower);
    // Keeps only the fractional part, so phases past one cycle or below zero wrap: 1.25 reads at
    // 0.25 and -0.25 at 0.75.
    const float x = (phase - std::floor(phase)) * static_cast<float>(WavetableBank::tableSize);
    // Guards against the product rounding up to the table size itself.
    const int i = std::min(static_cast<int>(x), WavetableBank::tableSize - 1);
    const float t = x - static_cast<float>(i);
    auto read = [&](int frame) {
        const float* table = bank.table(frame, sourceMipLevel);
        // Reads one entry past i, so a table needs a readable entry at index tableSize for the
        // last step of the cycle.
        return table[i] + t * (table[i + 1] - table[i]);
    };
    const float a = read(lower);
    return a + fraction * (read(upper) - a);
}
} // namespace

SurfaceLiveTest::SurfaceLiveTest(Tembra3AudioProcessor& p)
    : processor(p),
      clock([] { return juce::Time::getMillisecondCounterHiRes(); }),
      telemetrySource([&p] { return p.getVisualTelemetry(); })
{
    setComponentID("surface.liveTest.content");
    setOpaque(true);
    speedSlider.setComponentID("surface.output.speed");
    speedSlider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    speedSlider.setRange(0.1, 4.0, 0.05);
    speedSlider.setDoubleClickReturnValue(true, 1.0);
    speedSlider.setTextValueSuffix(" x");
    speedSlider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 54, 15);
    speedSlider.setTooltip("Display speed of output history. Changes the time window, independently of FPS or audio "
                           "playback.");
    // Loaded without notification and before onValueChange is set, so restoring the stored speed
    // doesn't write it back to the state.
    speedSlider.setValue(static_cast<double>(processor.getParameterState().state.getProperty(speedId, 1.0)),
                         juce::dontSendNotification);
    speedSlider.onValueChange = [this] {
        processor.getParameterState().state.setProperty(speedId, speedSlider.getValue(), nullptr);
    };
    // Added hidden; setViewMode shows it in the output-only view.
    addChildComponent(speedSlider);
    setSize(1040, 540);
    startTimer(timerMs);
}

SurfaceLiveTest::~SurfaceLiveTest()
{
    stopTimer();
}

void SurfaceLiveTest::setViewMode(int mode)
{
    // Relies on sourceOnly being the lowest and both the highest mode value.
    viewMode = std::clamp(mode, sourceOnly, both);
    speedSlider.setVisible(viewMode == outputOnly);
    sourceDirty = true;
    repaint();
}

void SurfaceLiveTest::setClock(std::function<double()> c)
{
    // An empty function restores the default clock, so clock() can be called without a check.
    clock = c ? std::move(c) : std::function<double()>([] { return juce::Time::getMillisecondCounterHiRes(); });
}

void SurfaceLiveTest::setTelemetrySource(std::function<VisualTelemetry()> source)
{
    telemetrySource = source ? std::move(source) : std::function<VisualTelemetry()>([this] {
        return processor.getVisualTelemetry();
    });
}

void SurfaceLiveTest::resized()
{
    speedSlider.setBounds(getWidth() - 66, getHeight() - 57, 54, 51);
}

bool SurfaceLiveTest::readInputs(const VisualTelemetry& t)
{
    // Returns whether any drawing input differs from the last tick. Live values come from
    // telemetry; otherwise the parameters give a still picture with all phases at 0.
    bool changed = false;
    std::array<float, 4> sculpt {};
    float x = 0.0f, y = 0.0f;
    if (live)
    {
        sculpt = t.sculptWeights;
        x = t.vectorPosition[0];
        y = t.vectorPosition[1];
    }
    else
    {
        // The parameter counts from 1, and 0 means no sculpting: mode 2 with amount 50 sets the
        // second weight to 0.5, while mode 0 becomes -1 and leaves all weights at zero.
        const int mode = static_cast<int>(raw(processor, "vectorSculptMode")) - 1;
        if (mode >= 0 && mode <= 3)
            sculpt[static_cast<size_t>(mode)] = std::clamp(raw(processor, "vectorSculptAmount") / 100.0f, 0.0f, 1.0f);
        x = raw(processor, "vectorX") / 100.0f;
        y = raw(processor, "vectorY") / 100.0f;
    }
    x = std::clamp(x, 0.0f, 1.0f);
    y = std::clamp(y, 0.0f, 1.0f);
    // Bilinear weights that add up to 1, upper corners first. For x = 0.25, y = 0.75 they are
    // 0.5625, 0.1875, 0.1875 and 0.0625.
    const std::array<float, 4> corners { (1.0f - x) * y, x * y, (1.0f - x) * (1.0f - y), x * (1.0f - y) };
    const int atmosphereNow = processor.getProjectOptions().getUiVectorAtmosphere();
    if (sculpt != sculptWeights || corners != cornerWeights || atmosphereNow != atmosphere)
    {
        sculptWeights = sculpt;
        cornerWeights = corners;
        atmosphere = atmosphereNow;
        changed = true;
    }
    for (size_t n = 0; n < 4; ++n)
    {
        auto bank = processor.getOscillatorWavetableBank(static_cast<int>(n));
        const float position = live ? t.oscillatorPosition[n] : raw(processor, positionIds[n]) / 100.0f;
        const float phase = live ? t.oscillatorPhase[n] : 0.0f;
        if (position != positions[n] || phase != phases[n] || bank != banks[n])
        {
            positions[n] = position;
            phases[n] = phase;
            // Keeping the pointer lets the next tick notice a replaced bank, and sourceSample
            // draws from it later.
            banks[n] = std::move(bank);
            changed = true;
        }
    }
    return changed;
}

void SurfaceLiveTest::timerCallback()
{
    // A hidden component skips all work but keeps its timer running, so it resumes by itself when
    // shown.
    if (!tembra::ui::showing(*this) && !showingForTests)
        return;
    auto& options = processor.getProjectOptions();
    const int q = std::clamp(options.getUiVisualQuality(), 0, 4);
    bool dirty = q != quality;
    quality = q;

    telemetry = telemetrySource();
    const double now = clock();

    bool fresh = false;
    const bool wasLive = live;
    // Sequence 0 counts as no telemetry yet, and quality 0 turns live display off.
    if (quality >= 1 && telemetry.sequence != 0)
    {
        fresh = telemetry.sequence != lastSequence;
        live = telemetry.activeVoiceCount >= 1;
        // Between new telemetry records the voice stays live only until liveWindowMs has passed,
        // so a stalled feed falls back to the static picture.
        if (live && !fresh)
            live = now - lastTelemetryMs <= liveWindowMs;
    }
    else
    {
        live = false;
    }
    dirty = dirty || live != wasLive;
    // readInputs stands first because || would skip it when dirty is already true, leaving the
    // stored inputs out of date.
    dirty = readInputs(telemetry) || dirty;
    // Accumulates until a paint redraws the source image, since that paint may come several ticks
    // later.
    sourceDirty = sourceDirty || dirty;

    const int hz = visualRefreshHz(*this, processor.getParameterState().state, quality);
    // For 60 Hz this gives 17 ms. The timer is restarted only when the interval changes.
    const int interval = std::max(juce::roundToInt(1000.0 / std::max(hz, 1)), 1);
    if (interval != timerMs)
    {
        timerMs = interval;
        startTimer(timerMs);
    }
    getProperties().set("displayFps", hz);

    // The first tick has no predecessor and counts as zero time.
    const double dt = lastTickMs > 0.0 ? (now - lastTickMs) / 1000.0 : 0.0;
    lastTickMs = now;

    if (fresh)
    {
        lastSequence = telemetry.sequence;
        lastTelemetryMs = now;
        outputPeak = telemetry.outputPeak;
        historyCleared = false;
    }

    const bool recent = quality >= 1 && now - lastTelemetryMs <= liveWindowMs;
    int added = 0;
    if (recent && !historyCleared)
    {
        const double speed = std::clamp(speedSlider.getValue(), 0.1, 4.0);
        // Rows follow elapsed time, not tick count, so the display speed doesn't depend on the
        // frame rate. Clamping dt keeps a long pause from adding a burst of rows.
        const double rowsNow = rowAccumulator + std::clamp(dt, 0.0, maximumStepSeconds) * rowsPerSecond * speed;
        added = std::min(static_cast<int>(rowsNow), maximumRowsPerTick);
        // Only the fraction is carried: 2.7 adds 2 rows and keeps 0.7. Rows beyond the per-tick
        // limit are dropped, so 35.4 adds 30 and keeps 0.4.
        rowAccumulator = rowsNow - static_cast<double>(static_cast<int>(rowsNow));
        for (int k = 0; k < added; ++k)
        {
            // Oldest row first, newest last. When one tick adds several rows, they all repeat the
            // current scope.
            std::rotate(history.begin(), history.begin() + 1, history.end());
            history.back() = telemetry.scope;
        }
        totalRows += added;
        getProperties().set("historyRows", static_cast<juce::int64>(totalRows));
    }

    // Once telemetry goes stale, the branch below clears the history a single time; afterwards the
    // flag leads here, and ticks repaint only on a change until a fresh record resets it.
    if (historyCleared || recent)
    {
        if (dirty || fresh || added > 0)
            repaint();
    }
    else
    {
        for (auto& row : history)
            row.fill(0.0f);
        rowAccumulator = 0.0;
        outputPeak = 0.0f;
        historyCleared = true;
        repaint();
    }
}

float SurfaceLiveTest::outputGain() const noexcept
{
    // Starting from the minimum avoids dividing by zero on an empty history. One gain serves all
    // rows, so their relative heights survive: a peak of 0.5 gives 1.8, while 0.05 would give 18
    // and is capped at 8.
    float m = minimumPeak;
    for (const auto& row : history)
        for (const float s : row)
            m = std::max(m, std::abs(s));
    return std::min(0.9f / m, maximumGain);
}

float SurfaceLiveTest::sourceSample(int row, int point) const
{
    const float b = static_cast<float>(row) / static_cast<float>(rows - 1);
    const float t = static_cast<float>(point) / static_cast<float>(points - 1);
    // Three cycles across the width, with each row shifted slightly in phase towards the front.
    const float p = 3.0f * t + 0.035f * b;
    const float sculptSum = sculptWeights[0] + sculptWeights[1] + sculptWeights[2] + sculptWeights[3];
    std::array<float, 4> s {};
    for (size_t n = 0; n < 4; ++n)
    {
        // An oscillator without a bank of its own is drawn from the factory bank.
        const auto* bank = banks[n] != nullptr ? banks[n].get() : &WavetableBank::factory();
        float v0 = bankSample(*bank, positions[n], p + phases[n]);
        const float c = cornerWeights[n];
        if (c > 0.0f && sculptSum > 0.0f)
        {
            const float v = std::clamp(v0, -1.0f, 1.0f);
            const float u = std::clamp(1.8f * v, -1.0f, 1.0f);
            const auto& w = sculptWeights;
            // Moves the sample towards four shapes: its cube, a soft curve, the same curve driven
            // 1.8 times harder, and its inverse. A sample of 0.5 gives targets 0.125, 0.6875,
            // 0.9855 and -0.5. The corner weight scales the move, so oscillators near the vector
            // position are shaped most.
            v0 = v0
                 + c
                       * (w[0] * (v * v * v - v0) + w[1] * (1.5f * v - 0.5f * v * v * v - v0)
                          + w[2] * (1.5f * u - 0.5f * u * u * u - v0) + w[3] * (-v - v0));
        }
        s[n] = v0;
    }
    // Oscillators 0 and 1 span the first row and 2 and 3 the last, blended by place on the
    // surface; the vector position acts only through the sculpting above.
    return (1.0f - b) * ((1.0f - t) * s[0] + t * s[1]) + b * ((1.0f - t) * s[2] + t * s[3]);
}

void SurfaceLiveTest::drawRows(juce::Graphics& g, juce::Rectangle<float> P, bool output) const
{
    const auto* lnf = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel());
    const auto palette = lnf != nullptr ? lnf->getPalette() : Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    using home::paint::categoryAccent;
    using home::paint::sourceColour;
    const float gain = output ? outputGain() : 1.0f;
    // Glow needs a quality of at least 1 and the lowest bit of the atmosphere setting.
    const bool glow = quality >= 1 && (atmosphere & 1) != 0;
    // Goes from back to front, so nearer rows are painted over farther ones.
    for (int i = 0; i < rows; ++i)
    {
        const float b = static_cast<float>(i) / static_cast<float>(rows - 1);
        // Leans the stack: the first row spans 0.12 to 0.96 of the width and the last 0.04 to
        // 0.88. Baselines run from 0.23 to 0.81 of the height, so the 0.16 swing stays inside the
        // area.
        const float skew = 0.5f - b, base = 0.23f + 0.58f * b;
        juce::Path path;
        path.preallocateSpace(3 * points);
        for (int k = 0; k < points; ++k)
        {
            const float s = output ? gain * history[static_cast<size_t>(i)][static_cast<size_t>(k)] : sourceSample(i, k);
            const float x = P.getX()
                            + P.getWidth()
                                  * (0.08f + 0.84f * static_cast<float>(k) / static_cast<float>(points - 1) + 0.08f * skew);
            const float y = P.getY() + P.getHeight() * (base - 0.16f * std::clamp(s, -1.0f, 1.0f));
            if (k == 0)
                path.startNewSubPath(x, y);
            else
                path.lineTo(x, y);
        }
        juce::ColourGradient gradient(categoryAccent(palette, 1).withAlpha(0.4f + 0.5f * b), P.getX(), 0.0f,
                                      categoryAccent(palette, 3).withAlpha(0.4f + 0.5f * b), P.getRight(), 0.0f, false);
        gradient.addColour(0.42, sourceColour(palette, 1).withAlpha(0.5f + 0.4f * b));
        gradient.addColour(0.68, categoryAccent(palette, 2).withAlpha(0.5f + 0.4f * b));
        g.setGradientFill(gradient);
        if (glow)
        {
            // Opacity acts on the current fill, so the gradient is set first. The wide strokes go
            // down before the thin line, and opacity returns to 1 for it.
            g.setOpacity(0.08f);
            g.strokePath(path, juce::PathStrokeType(14.0f));
            g.setOpacity(0.12f);
            g.strokePath(path, juce::PathStrokeType(6.0f));
        }
        g.setOpacity(1.0f);
        g.strokePath(path, juce::PathStrokeType(1.2f));
    }
}

void SurfaceLiveTest::drawSurface(juce::Graphics& g, juce::Rectangle<float> area, bool output)
{
    const float T = std::min(area.getHeight(), 23.0f);
    // The output caption is taller to leave room for the speed dial and its label. A 300 px high
    // output area leaves 300 - 23 - 48 - 16 = 213 px for rows.
    const float c = std::min(area.getHeight() - T, output ? 48.0f : 20.0f);
    g.setColour(frameColour);
    g.drawRoundedRectangle(area, 5.0f, 1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(style::font(12.0f));
    g.drawText(i18n::tr(output ? "LIVE OUTPUT" : "LIVE SOURCE"), area.withHeight(T), juce::Justification::centred, true);

    g.setColour(captionColour);
    const auto captionArea = area.withTop(area.getBottom() - c);
    if (output)
    {
        // A peak of 0 has no logarithm and shows the floor of -90 dB; 0.5 shows -6.0.
        const float db = outputPeak > 0.0f ? std::max(20.0f * std::log10(outputPeak), silentDb) : silentDb;
        g.drawText(i18n::format("Post FX / peak %1 dB", { juce::String(db, 1) }), captionArea, juce::Justification::centred, true);
        // Placed from the component's size, not the area's, to stay just above the slider
        // positioned in resized.
        g.drawText(i18n::tr("SPEED"), juce::Rectangle<int>(getWidth() - 70, getHeight() - 69, 62, 13), juce::Justification::centred,
                   true);
    }
    else
    {
        g.drawText(i18n::tr(live ? "WT modulation + oscillator phase" : "Static source / no active voice"), captionArea,
                   juce::Justification::centred, true);
    }

    const juce::Rectangle<float> P { area.getX() + 8.0f, area.getY() + T + 8.0f, std::max(area.getWidth() - 16.0f, 0.0f),
                                     std::max(area.getHeight() - T - c - 16.0f, 0.0f) };
    // Confines the clip to this call, since paint goes on using the same graphics context.
    juce::Graphics::ScopedSaveState clip(g);
    g.reduceClipRegion(P.getSmallestIntegerContainer());
    drawRows(g, P, output);
}

void SurfaceLiveTest::paint(juce::Graphics& g)
{
    g.fillAll(background);
    auto bounds = getLocalBounds().reduced(viewMode == both ? 18 : 4);

    auto drawSource = [this, &g](juce::Rectangle<int> target) {
        if (target.getWidth() < 1 || target.getHeight() < 1)
            return;
        if (sourceDirty || sourceImage.getWidth() != target.getWidth() || sourceImage.getHeight() != target.getHeight())
        {
            if (sourceImage.getWidth() != target.getWidth() || sourceImage.getHeight() != target.getHeight())
                sourceImage = juce::Image(juce::Image::ARGB, target.getWidth(), target.getHeight(), true);
            else
                sourceImage.clear(sourceImage.getBounds());
            juce::Graphics ig(sourceImage);
            // The image has its own origin, so the target is moved to zero here and its position
            // applied when the image is drawn.
            drawSurface(ig, target.withZeroOrigin().toFloat(), false);
            sourceDirty = false;
        }
        g.drawImageAt(sourceImage, target.getX(), target.getY());
    };

    if (viewMode == both)
    {
        g.setColour(juce::Colours::white);
        g.setFont(style::font(18.0f));
        i18n::drawText(g, "SURFACE LAB / LIVE SOURCE + OUTPUT", bounds.removeFromTop(std::min(bounds.getHeight(), 30)),
                       juce::Justification::centredLeft);
        g.setColour(captionColour);
        g.setFont(style::font(12.0f));
        i18n::drawText(g,
                       quality == 0 ? "VISUALS OFF - enable a quality mode in Tools"
                                    : "Left: current WT position and oscillator phase. Right: measured output history "
                                      "after filters and FX.",
                       bounds.removeFromTop(std::min(bounds.getHeight(), 25)), juce::Justification::centredLeft);
        // Splits what remains around a 16 px gap: 1004 px gives two halves of 494.
        const int half = (bounds.getWidth() - 16) / 2;
        drawSource(bounds.removeFromLeft(half));
        bounds.removeFromLeft(16);
        drawSurface(g, bounds.toFloat(), true);
    }
    else if (viewMode == sourceOnly)
    {
        drawSource(bounds);
    }
    else
    {
        drawSurface(g, bounds.toFloat(), true);
    }
}
} // namespace tembra::ui
