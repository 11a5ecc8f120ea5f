/*
 * Turns pairs of linear sample peaks into a falling level, a held peak and a sticky overload lamp
 * per channel, and draws them. Each refresh advances the ballistics by the time since the last
 * one, rebuilds the tooltip if its readouts may have changed, and repaints only if something drawn
 * did. paint reads the stored state and never moves it, so extra repaints do not speed up the
 * decay. A click, Return or Space clears the lamps.
 */
#include "ui/foundation/StereoOutputMeter.h"

#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"

#include <cmath>

namespace tembra::ui
{
namespace
{
constexpr float floorPeak = 0.001f; // -60 dBFS
constexpr float rangeDb = meterCeilingDb - meterFloorDb;
constexpr float levelFallDbPerSecond = 24.0f;
constexpr float heldFallDbPerSecond = 12.0f;
constexpr double holdSeconds = 1.0;

float proportion(float db)
{
    return juce::jlimit(0.0f, 1.0f, (db - meterFloorDb) / rangeDb);
}
} // namespace

void StereoMeterBallistics::advance(const std::array<float, 2>& peaks, double now)
{
    // A negative lastTime marks the first call, which has no earlier time to fall from. Later,
    // 0.05 s lets the level drop by 1.2 dB; a clock that steps back gives no fall instead of a
    // rise.
    const auto fall = lastTime < 0.0 ? 0.0f : levelFallDbPerSecond * static_cast<float>(std::max(now - lastTime, 0.0));
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const float c = peaks[ch];
        float db = meterFloorDb;
        float test = 0.0f;
        if (std::isfinite(c) && c > 0.0f)
        {
            test = c;
            // Peaks at or under the floor leave db at -60 and only start a one-second note, which
            // peakReadout uses to tell a faint signal from silence.
            if (c > floorPeak)
                db = 20.0f * std::log10(c);
            else if (c < floorPeak)
                belowFloorUntil[ch] = now + holdSeconds;
            else
                atFloorUntil[ch] = now + holdSeconds;
        }
        // The lamp stays lit until clearOverload. A peak of exactly 1.0, 0 dBFS, does not light
        // it.
        clip[ch] = clip[ch] || test > 1.0f;
        level[ch] = std::max(db, level[ch] - fall);
        // An equal peak counts too, so a steady tone keeps renewing its hold.
        if (db >= held[ch])
        {
            held[ch] = db;
            holdUntil[ch] = now + holdSeconds;
        }
        else
        {
            // Only the part of this step after the hold ended counts. If the hold ended at 2.00
            // and the calls came at 1.98 and 2.03, 0.03 s counts and the mark falls 0.36 dB. It
            // stops at the level computed above, so it is never below the bar.
            const auto since = std::max(now - std::max(lastTime, holdUntil[ch]), 0.0);
            held[ch] = std::max(level[ch], held[ch] - heldFallDbPerSecond * static_cast<float>(since));
        }
    }
    // Set after the loop, because both channels need the time of the previous call.
    lastTime = now;
}

juce::String peakReadout(const StereoMeterBallistics& b, std::size_t channel, bool withUnit)
{
    const auto h = b.held[channel];
    juce::String text;
    // Before the first advance, lastTime and both limits are -1 and would compare as still
    // running; the test for 0 or more makes an unused meter read as silent.
    if (h > meterFloorDb || (b.lastTime >= 0.0 && b.lastTime <= b.atFloorUntil[channel]))
        text = juce::String(h, 1);
    else if (b.lastTime >= 0.0 && b.lastTime <= b.belowFloorUntil[channel])
        text = "< -60";
    else
        text = juce::String(juce::CharPointer_UTF8("\xe2\x88\x92\xe2\x88\x9e"));
    return withUnit ? text + " dBFS" : text;
}

void paintMeterLevel(juce::Graphics& g, juce::Rectangle<float> bar, float levelDb, const Tembra3Palette& palette)
{
    // The gradient spans the whole bar, not the filled part, so a colour stands for a level. The
    // stops are shares of the 66 dB range: 59/66 is -1 dBFS, 60/66 is 0, and the clip colour
    // starts 0.1 dB above. They must change along with the meter's range.
    juce::ColourGradient gradient(palette.meterLow, bar.getX(), 0.0f, palette.meterClip, bar.getRight(), 0.0f, false);
    gradient.addColour(0.72, palette.meterMid);
    gradient.addColour(59.0 / 66.0, palette.meterHot);
    gradient.addColour(60.0 / 66.0, palette.meterHot);
    gradient.addColour(60.1 / 66.0, palette.meterClip);
    g.setGradientFill(gradient);

    const float filled = bar.getWidth() * proportion(levelDb);
    if (palette.segmentedMeters)
    {
        // Each segment leaves a one-pixel gap and the last is cut at the level: in a 6-pixel-high
        // bar, a fill of 10 gives widths 3, 3 and 2.
        const float pitch = bar.getHeight() > 10.0f ? 10.0f : 4.0f;
        for (float offset = 0.0f; offset < filled; offset += pitch)
            g.fillRect(bar.getX() + offset, bar.getY(), std::min(filled - offset, pitch - 1.0f), bar.getHeight());
    }
    else
    {
        g.fillRect(bar.getX(), bar.getY(), std::max(filled, 0.0f), bar.getHeight());
    }
}
} // namespace tembra::ui

Tembra3StereoOutputMeter::Tembra3StereoOutputMeter()
{
    setComponentID("chrome.outputMeter");
    setTitle("Stereo output sample peak meter");
    setDescription("Left and right output after Master. Click to clear overload indicators.");
    setWantsKeyboardFocus(true);
}

Tembra3StereoOutputMeter::~Tembra3StereoOutputMeter() = default;

namespace
{
// The readout over the bars: "OVER" while a lamp is lit, else the louder
// channel's held peak.
juce::String meterReadout(const tembra::ui::StereoMeterBallistics& b)
{
    using namespace tembra::ui;
    if (b.clip[0] || b.clip[1])
        return "OVER";
    std::size_t shown = b.held[1] > b.held[0] ? 1 : 0;
    // A tie normally shows the left channel. When both are at the floor and the right has just had
    // a signal under it, the right is shown, or a faint right-only signal would read as silence.
    if (b.held[1] == b.held[0] && b.held[1] <= meterFloorDb && b.lastTime >= 0.0 && b.lastTime > b.atFloorUntil[1]
        && b.lastTime <= b.belowFloorUntil[1])
        shown = 1;
    return peakReadout(b, shown, false);
}

// Everything the meter draws from its ballistics.
bool drawsTheSame(const tembra::ui::StereoMeterBallistics& a, const tembra::ui::StereoMeterBallistics& b)
{
    // lastTime moves at every refresh, so it is not compared. The readout text is, because "< -60"
    // can run out while levels and held peaks stay put.
    return a.level == b.level && a.held == b.held && a.clip == b.clip && meterReadout(a) == meterReadout(b);
}
} // namespace

void Tembra3StereoOutputMeter::refresh(const std::array<float, 2>& peaks, double nowSeconds)
{
    const auto before = ballistics;
    ballistics.advance(peaks, nowSeconds);
    // The tooltip shows the two held-peak readouts: built again only when what they read moved.
    const auto& b = ballistics;
    // Repeats the three cases of peakReadout as numbers, so a change to its conditions has to be
    // made here too.
    const auto readoutKind = [&b](std::size_t ch) {
        if (b.held[ch] > tembra::ui::meterFloorDb || (b.lastTime >= 0.0 && b.lastTime <= b.atFloorUntil[ch]))
            return 0;
        return b.lastTime >= 0.0 && b.lastTime <= b.belowFloorUntil[ch] ? 1 : 2;
    };
    const TooltipInputs inputs { b.held, { readoutKind(0), readoutKind(1) } };
    if (!tooltipShown.has_value() || !(inputs == *tooltipShown))
    {
        tooltipShown = inputs;
        const auto tooltip = "Output sample peaks (dBFS), after Master and wavetable audition.\nL: "
                             + tembra::ui::peakReadout(ballistics, 0, true) + "   R: "
                             + tembra::ui::peakReadout(ballistics, 1, true)
                             + "\nPeak hold: 1 second. Below -60 is outside the display range. Red: samples above 0 dBFS. "
                               "Click to clear overload indicators.";
        // Held peaks can move without changing the text: -12.34 and -12.31 both read -12.3.
        if (tooltip != getTooltip())
            setTooltip(tooltip);
    }
    // A silent output draws the same bars tick after tick.
    if (!drawsTheSame(before, ballistics) || before.lastTime < 0.0)
        repaint();
}

void Tembra3StereoOutputMeter::clearOverload()
{
    ballistics.clip = { false, false };
    repaint();
}

void Tembra3StereoOutputMeter::mouseDown(const juce::MouseEvent&)
{
    clearOverload();
}

bool Tembra3StereoOutputMeter::keyPressed(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::returnKey) || key.isKeyCode(juce::KeyPress::spaceKey))
    {
        clearOverload();
        return true;
    }
    return false;
}

void Tembra3StereoOutputMeter::paint(juce::Graphics& g)
{
    auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    if (lnf == nullptr)
        return;
    using namespace tembra::ui;
    const auto& p = lnf->getPalette();
    const int w = getWidth();
    const auto& b = ballistics;

    g.setFont(style::font(9.0f, false));
    g.setColour(p.textSecondary);
    i18n::drawText(g, "OUTPUT / dBFS", { 2, 0, 100, 12 }, juce::Justification::centredLeft);

    const juce::Rectangle<int> readoutArea(w - 55, 0, 51, 12);
    g.setColour(b.clip[0] || b.clip[1] ? p.meterClip : p.textSecondary);
    i18n::drawText(g, meterReadout(b), readoutArea, juce::Justification::centredRight);

    const float length = static_cast<float>(w - 30);
    const std::array<float, 6> ticks { 12.0f, 24.0f, 36.0f, 48.0f, 54.0f, 60.0f };
    std::array<float, 6> tickX {};
    // Ticks are in dB above the floor, so 60 is 0 dBFS. At a width of 228 the bar is 198 long and
    // that tick lands on 18 + 180 = 198. Whole pixels keep the lines and the numbers below
    // aligned.
    for (std::size_t i = 0; i < ticks.size(); ++i)
        tickX[i] = static_cast<float>(static_cast<int>(18.0f + length * ticks[i] / rangeDb));

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const int y = ch == 0 ? 15 : 26;
        const float fy = static_cast<float>(y);
        g.setColour(p.textSecondary);
        i18n::drawText(g, ch == 0 ? "L" : "R", { 2, y - 3, 12, 12 }, juce::Justification::centred);

        const juce::Rectangle<float> bar(18.0f, fy, length, 6.0f);
        g.setColour(p.well);
        g.fillRoundedRectangle(bar, 1.0f);
        paintMeterLevel(g, bar, b.level[ch], p);

        for (std::size_t i = 0; i < ticks.size(); ++i)
        {
            const bool zero = i + 1 == ticks.size();
            g.setColour(zero ? p.textSecondary.withAlpha(0.7f) : p.well.withAlpha(0.75f));
            g.drawVerticalLine(static_cast<int>(tickX[i]), fy, fy + 6.0f);
        }

        if (b.held[ch] > meterFloorDb)
        {
            const float x = 18.0f + length * juce::jlimit(0.0f, 1.0f, (b.held[ch] - meterFloorDb) / rangeDb) - 1.0f;
            g.setColour(b.held[ch] > 0.0f ? p.meterClip : p.text.withAlpha(0.85f));
            g.fillRect(x, fy - 1.0f, 1.5f, 8.0f);
        }

        g.setColour(b.clip[ch] ? p.meterClip : p.outline);
        g.fillRoundedRectangle(static_cast<float>(w - 7), fy, 4.0f, 6.0f, 1.0f);
    }

    g.setColour(p.textMuted);
    // Pairs a tick's index with its label; the ticks at -36 and -6 have a line but no number.
    const std::array<std::pair<std::size_t, const char*>, 4> numbers { { { 0, "-48" }, { 2, "-24" }, { 3, "-12" }, { 5, "0" } } };
    for (const auto& [index, text] : numbers)
        i18n::drawText(g, text, { static_cast<int>(tickX[index]) - 11, 34, 22, 11 }, juce::Justification::centred);
}
