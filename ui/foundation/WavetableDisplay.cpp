/*
 * Shows a waveform in a framed box: either a labelled reference wave, or a stack of faint
 * wavetable frames with the current wave and a position bar over them. A 30 Hz timer asks
 * pollForChange() whether label, reference samples, slider position or bank differ from those last
 * seen, and repaints only then. paint() does not use these remembered values but asks the
 * providers again. wavetableFrameSample() supplies the curve points by interpolating within a
 * table and between neighbouring frames.
 */
#include "ui/foundation/WavetableDisplay.h"

#include "ui/foundation/ControlValueText.h"
#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/Typography.h"

#include <cmath>
#include "ui/foundation/ShowingCheck.h"
#include "ui/foundation/I18n.h"

namespace tembra::ui
{
namespace
{
constexpr int displayLevel = 8;
constexpr int timerHz = 30;

// Linear interpolation for a phase from 0 to 1. The read at k + 1 can reach index tableSize, so a
// table needs one entry beyond tableSize. The cap on k matters when the phase is exactly 1, which
// rounding can produce from a tiny negative phase.
float tableAt(const float* table, double phase)
{
    const double u = static_cast<double>(WavetableBank::tableSize) * phase;
    const auto k = std::min(static_cast<int>(u), WavetableBank::tableSize - 1);
    const auto a = table[k], b = table[k + 1];
    return a + (b - a) * static_cast<float>(u - k);
}
} // namespace

float wavetableFrameSample(const WavetableBank& bank, double position, double phase)
{
    const int n = bank.frameCount();
    if (n == 0)
        return 0.0f;
    // Wraps into one cycle: 1.25 becomes 0.25 and -0.25 becomes 0.75. Exactly 1 becomes 0, so a
    // curve's last point repeats its first value; a non-finite phase counts as 0.
    phase = std::isfinite(phase) ? phase - std::floor(phase) : 0.0;
    if (n == 1)
        return tableAt(bank.table(0, displayLevel), phase);
    // With 5 frames, position 0.6 gives x = 2.4, which is frame 2 mixed with 40 % of frame 3. At
    // position 1, x is 4, both indices are 4 and t is 0.
    const double x = (std::isfinite(position) ? juce::jlimit(0.0, 1.0, position) : 0.0) * (n - 1);
    const int a = juce::jlimit(0, n - 1, static_cast<int>(std::floor(x)));
    const int b = std::min(a + 1, n - 1);
    const auto t = static_cast<float>(x - a);
    const float va = tableAt(bank.table(a, displayLevel), phase);
    const float vb = tableAt(bank.table(b, displayLevel), phase);
    return va + (vb - va) * t;
}
} // namespace tembra::ui

WavetableDisplay::WavetableDisplay(juce::Slider& positionSlider, BankProvider provider)
    : slider(positionSlider), bankProvider(std::move(provider))
{
    startTimerHz(tembra::ui::timerHz);
}

WavetableDisplay::~WavetableDisplay() = default;

// Not a pure query: it stores what it sees, so a change is reported once and the caller has to
// repaint on true.
bool WavetableDisplay::pollForChange()
{
    const juce::String label = sourceLabel ? sourceLabel() : juce::String();
    bool changed = false;
    if (referenceWave)
    {
        const auto samples = referenceWave();
        // Samples are compared with the kept copy, so a wave edited in place is noticed; a new
        // label alone also counts as a change.
        if (!(referenceShown && label == lastLabel && samples == referenceCache))
        {
            lastLabel = label;
            referenceCache = samples;
            referenceShown = true;
            changed = true;
        }
    }
    else if (referenceShown)
    {
        // The reference source has gone. Resetting the position to -1, outside the 0 to 100 that
        // paint() maps, makes the comparison below report a change.
        referenceShown = false;
        lastPosition = -1.0;
    }

    // In this mode paint() draws neither slider position nor bank, so changes in them need no
    // repaint.
    if (label.isNotEmpty() && referenceWave)
        return changed;

    const double position = tembra::ui::displayedParameterValue(slider);
    auto bank = bankProvider ? bankProvider() : nullptr;
    // Banks are compared by pointer, so new contents are noticed only when the provider hands out
    // a different bank object.
    if (position != lastPosition || changed || bank != lastBank)
    {
        lastPosition = position;
        lastBank = std::move(bank);
        return true;
    }
    return false;
}

void WavetableDisplay::timerCallback()
{
    // The order matters: while not showing, nothing is polled or stored, so a change made
    // meanwhile is still found at a later tick.
    if (tembra::ui::showing(*this) && pollForChange())
        repaint();
}

void WavetableDisplay::visibilityChanged()
{
    if (isVisible())
    {
        // Forgets what was last drawn, so that the first tick after being shown again finds a
        // difference.
        lastPosition = -1.0;
        referenceShown = false;
        startTimerHz(tembra::ui::timerHz);
    }
    else
    {
        stopTimer();
    }
}

void WavetableDisplay::paint(juce::Graphics& g)
{
    using namespace tembra::ui;
    const auto body = findColour(juce::TextEditor::backgroundColourId);
    const auto outline = findColour(juce::ComboBox::outlineColourId);
    const auto traceColour = findColour(juce::Slider::thumbColourId);

    const auto local = getLocalBounds().toFloat();
    // Here and below, sizes are held at 0 or more, so a very small component does not give
    // negative widths or heights.
    const juce::Rectangle<float> f(local.getX() + 8.0f, local.getY() + 8.0f, std::max(local.getWidth() - 16.0f, 0.0f),
                                   std::max(local.getHeight() - 16.0f, 0.0f));
    g.setColour(body);
    g.fillRoundedRectangle(f, 8.0f);
    g.setColour(outline);
    g.drawRoundedRectangle(f, 8.0f, 1.0f);

    const float px = f.getX() + 12.0f, pw = std::max(f.getWidth() - 24.0f, 0.0f), top = f.getY() + 28.0f;
    // A frame 150 high leaves 100 for the plot, starting 28 below its top edge and ending 22 above
    // its bottom edge.
    const float ph = std::max(std::max(std::max(f.getHeight() - 24.0f, 0.0f) - 16.0f, 0.0f) - 10.0f, 0.0f);
    const float mid = top + ph / 2.0f;
    const auto titleArea =
        juce::Rectangle<float>(px, f.getY() + 5.0f, pw, std::min(std::max(f.getHeight() - 10.0f, 0.0f), 16.0f))
            .toNearestInt();
    const auto drawTitle = [&](const juce::String& title) {
        g.setColour(traceColour.withAlpha(0.65f));
        g.setFont(style::font(9.0f, true));
        i18n::drawText(g, title, titleArea, juce::Justification::centredLeft);
    };

    const juce::String label = sourceLabel ? sourceLabel() : juce::String();
    // Same condition as the early return in pollForChange(); the two must agree, or changes to
    // what is drawn would be missed.
    if (referenceWave && label.isNotEmpty())
    {
        drawTitle(label + " / REFERENCE WAVE");
        g.setColour(outline.withAlpha(0.3f));
        for (float q : { 0.25f, 0.5f, 0.75f })
            g.drawHorizontalLine(juce::roundToInt(top + ph * q), px, px + pw);
        const auto samples = referenceWave();
        juce::Path path;
        for (int i = 0; i < 256; ++i)
        {
            // Dividing by 255 puts the last of the 256 points on the right edge. The sample is
            // subtracted because y grows downwards.
            const juce::Point<float> p(px + pw * static_cast<float>(i) / 255.0f,
                                       mid - samples[static_cast<std::size_t>(i)] * ph * 0.35f);
            i == 0 ? path.startNewSubPath(p) : path.lineTo(p);
        }
        module::trace(g, path, traceColour, 1.7f);
        return;
    }

    g.setColour(outline.withAlpha(0.65f));
    g.drawHorizontalLine(juce::roundToInt(mid), px, px + pw);
    // The slider's value is taken as a percentage: 25 gives 0.25, and anything beyond 0 to 100 is
    // clamped.
    const double pos = juce::jlimit(0.0, 1.0, displayedParameterValue(slider) / 100.0);
    // The reference below points into this object, so it stays in a local until painting ends.
    // Without a provider, or with a null bank, the factory bank is drawn.
    auto provided = bankProvider ? bankProvider() : nullptr;
    const auto& bank = provided != nullptr ? *provided : tembra::WavetableBank::factory();

    drawTitle("WAVETABLE  /  " + tembra::ui::i18n::format("%1 FRAMES", { juce::String(bank.frameCount()) }));
    g.setColour(outline.withAlpha(0.22f));
    for (int k = 1; k <= 7; ++k)
        g.drawVerticalLine(juce::roundToInt(px + pw * static_cast<float>(k) / 8.0f), top, top + ph);

    // Seven curves for positions 1 down to 0. Each is shifted by 4 pixels, from 12 below the
    // middle for n = 6 to 12 above it for n = 0, which is drawn last and so lies in front.
    for (int n = 6; n >= 0; --n)
    {
        const double p = n / 6.0;
        juce::Path ghost;
        for (int j = 0; j < 128; ++j)
        {
            const juce::Point<float> pt(px + pw * static_cast<float>(j) / 127.0f,
                                        mid + static_cast<float>(n - 3) * 4.0f
                                            - wavetableFrameSample(bank, p, j / 127.0) * ph * 0.27f);
            j == 0 ? ghost.startNewSubPath(pt) : ghost.lineTo(pt);
        }
        // The nearer a frame is to the current position, the stronger its line: 0.24 at the
        // position itself, 0.12 at a distance of 1.
        g.setColour(traceColour.withAlpha(0.12f + 0.12f * (1.0f - static_cast<float>(std::abs(p - pos)))));
        g.strokePath(ghost, juce::PathStrokeType(0.9f));
    }

    std::array<float, 256> reference {};
    // Reached with a reference wave only when the label is empty; the wave then replaces just the
    // current curve, while the faint frames still come from the bank.
    if (referenceWave)
        reference = referenceWave();
    juce::Path current;
    for (int i = 0; i < 384; ++i)
    {
        const double t = i / 383.0;
        float value = 0.0f;
        if (referenceWave)
        {
            // The width is spread over samples 0 to 128: t = 0.5 reads sample 64. Capping k at 127
            // makes the right edge use 127 and 128 with full weight on the latter.
            const double x = juce::jlimit(0.0, 128.0, t * 128.0);
            const int k = std::min(static_cast<int>(x), 127);
            const auto a = reference[static_cast<std::size_t>(k)], b = reference[static_cast<std::size_t>(k + 1)];
            value = a + (b - a) * static_cast<float>(x - k);
        }
        else
        {
            value = wavetableFrameSample(bank, pos, t);
        }
        // Taller than the faint frames (0.42 against 0.27 of the plot height).
        const juce::Point<float> pt(px + pw * static_cast<float>(t), mid - value * ph * 0.42f);
        i == 0 ? current.startNewSubPath(pt) : current.lineTo(pt);
    }
    // A copy is closed along the plot's bottom for the fill, so that the traced line stays open
    // and gets no edges at the sides.
    auto filled = current;
    filled.lineTo(px + pw, top + ph);
    filled.lineTo(px, top + ph);
    filled.closeSubPath();
    g.setGradientFill(juce::ColourGradient(traceColour.withAlpha(0.13f), 0.0f, top, traceColour.withAlpha(0.0f), 0.0f,
                                           top + ph, false));
    g.fillPath(filled);
    // Traced after the fill so that the line lies on top of it.
    module::trace(g, current, traceColour, 1.7f);

    const float inner = std::max(f.getHeight() - 14.0f, 0.0f);
    const float hb = std::min(inner, 2.0f);
    // Puts the bar's lower edge 7 above the frame's bottom: at height 150 it covers 141 to 143. In
    // a very low frame the bar shrinks to nothing.
    const float barY = f.getY() + 7.0f + inner - hb;
    g.setColour(traceColour.withAlpha(0.12f));
    g.fillRect(px, barY, pw, hb);
    g.setColour(traceColour.withAlpha(0.7f));
    // Drawn over the faint full-width bar; its length is the same clamped position that picks the
    // current wave.
    g.fillRect(px, barY, pw * static_cast<float>(pos), hb);
}
