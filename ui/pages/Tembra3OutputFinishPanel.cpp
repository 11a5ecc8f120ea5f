/*
 * Draws the OUTPUT / FINISH page and keeps its readings current: shaping dials, switches, a tone
 * curve, peak and RMS meters, stereo correlation, mono fold-down and an expandable signal-flow
 * view. The caller's tick enters through refresh(), which advances the meter, takes new analysis
 * from the processor's tap and compares two snapshots with the last ones to repaint as little as
 * possible. paint() puts down a cached image of the parts no tick moves, then draws the live
 * readings over it. The tap and the mono monitor run while the page shows and are switched off
 * when it hides or is destroyed. Layout is in fixed page coordinates, and the repaint rectangles
 * have to agree with the drawing code.
 */
#include "ui/pages/Tembra3OutputFinishPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "plugin/processor/output/Tembra3OutputAnalysisTap.h"
#include "ui/foundation/ControlValueText.h"
#include "ui/foundation/HeadlessShowing.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"
#include "ui/tiles/Tembra3ModuleVisual.h"

#include <bit>
#include <cmath>
#include <complex>

namespace tembra::ui
{
// Headroom is the louder channel's held peak with its sign flipped: holds of -3.2 and -7.0 dB read
// 3.2 dB, and a hold of +1.5 dB reads -1.5 dB. With no peak above the floor, the meter's two sets
// of per-channel times choose between a number, the below-range text and silence.
juce::String peakHeadroomReadout(const StereoMeterBallistics& meter)
{
    const float held = std::max(meter.held[0], meter.held[1]);
    // A negative lastTime means the meter has not been advanced yet, so its times must not count
    // as pending.
    const bool advanced = meter.lastTime >= 0.0;
    const auto pending = [&](const std::array<double, 2>& until) {
        return advanced && (meter.lastTime <= until[0] || meter.lastTime <= until[1]);
    };
    // Tested before the below-floor case, so a peak exactly at the floor still gives a number
    // while either channel's at-floor time runs, even if the other channel is below range.
    if (held > meterFloorDb || pending(meter.atFloorUntil))
        return "HEADROOM   " + juce::String(-held, 1) + " dB";
    if (pending(meter.belowFloorUntil))
        return "HEADROOM  -- / BELOW METER RANGE";
    return "HEADROOM  -- / SILENCE";
}
} // namespace tembra::ui

namespace
{
// The OUTPUT MONITOR panel with its frame and glow.
const juce::Rectangle<int> monitorBounds { 976, 64, 612, 677 };
} // namespace

namespace
{
// One dial's fixed data: the parameter it binds to, its texts, the palette role of its accent and
// the top left corner of its 160 x 125 cell in page coordinates.
struct DialRow
{
    const char* parameterId;
    const char* caption;
    const char* unit;
    int accentRole;
    int x, y;
    const char* help;
};

// Order matters here. Row i configures dials[i], the tone curve and both snapshots read BODY and
// AIR as dials 0 and 1, and monoBassDial is an index into this table.
constexpr DialRow dialRows[Tembra3OutputFinishPanel::dialCount] = {
    { "finishBody", "BODY", "dB", 0, 50, 193, "Broad low shelf around 180 Hz. Double-click restores 0 dB." },
    { "finishAir", "AIR", "dB", 0, 227, 193, "Gentle upper shelf around 6 kHz. Double-click restores 0 dB." },
    { "finishDensity", "DENSITY", "%", 2, 404, 193,
      "Parallel ADAA soft saturation. Adds harmonics and softens peaks; this is not a brickwall limiter." },
    { "finishWidth", "WIDTH", "%", 2, 581, 193,
      "Mid/side width. 100% preserves stereo; 0% is mono; 200% doubles side level." },
    { "finishMonoBass", "MONO BASS", "Hz", 0, 50, 375,
      "Reduce low-frequency side information. 0 Hz = Off. The centre signal is preserved." },
    { "finishMix", "MIX", "%", 0, 227, 375,
      "Blend the original rack output with FINISH, including its trim and gain compensation." },
    { "finishTrim", "TRIM", "dB", 0, 404, 375, "Output trim after Gain Match, before the dry/wet blend and Master." },
    { "masterGain", "MASTER", "dB", 0, 758, 375, "Final instrument gain after FINISH. Shared with the Master control above." },
    { "ampOutputDb", "AMP LEVEL", "dB", 0, 581, 375,
      "Amplifier output before the effects rack. Adds level without changing oscillator mixer drive or filter "
      "overload. Independent of FINISH bypass." },
    { "patchTrimDbV85", "PATCH TRIM", "dB", 0, 758, 193,
      "Saved per-preset level adjustment after all synthesis and effects. Linear gain only; does not change filter or "
      "effect drive. Works with FINISH off. Double-click resets to 0 dB." },
};
// Position of the finishMonoBass row above; it has to follow that row if the table is reordered,
// or another dial gets the "Off" text at zero.
constexpr size_t monoBassDial = 4;

const juce::Rectangle<int> finishBounds { 42, 116, 142, 34 }, gainMatchBounds { 200, 116, 164, 34 },
    monoBounds { 1020, 668, 166, 34 }, clearBounds { 1376, 668, 168, 34 }, ceilingBounds { 1198, 668, 166, 34 };
// Both sizes share the bottom edge at y = 905 (749 + 156 and 72 + 833), so expanding the view
// grows it upwards over the dials and the monitor.
const juce::Rectangle<int> flowBounds { 20, 749, 1560, 156 }, flowExpandedBounds { 20, 72, 1560, 833 };

// In the same unit and on the same clock as the `now` passed to refresh().
constexpr double staleAnalysisSeconds = 0.3;

// Page texts use the plain font at fixed heights: the text-size setting does not scale them.
// Other languages take their own font, which has their script's glyphs.
void text(juce::Graphics& g, const juce::String& english, juce::Rectangle<int> area, juce::Colour colour, float height,
          bool bold, juce::Justification justification)
{
    namespace i18n = tembra::ui::i18n;
    const auto shown = i18n::tr(english);
    g.setColour(colour);
    g.setFont(i18n::language() == "en" ? juce::Font(height, bold ? juce::Font::bold : juce::Font::plain)
                                       : i18n::fontOptions(height, bold).toFont());
    // One line, squeezed horizontally to no less than 72 % before it is shortened.
    // changedTextArea() lays text out with the same font, translation, alignment and squeeze
    // limit; a change here has to be made there too, or the repaint misses glyphs.
    g.drawFittedText(shown, area, i18n::textAlignment(shown, justification), 1, 0.72f);
}

// Where a reading drawn by `text` changes from `was` to `now`: the columns
// of the glyphs that changed or moved, with the pixels their anti-aliasing
// reaches, over the area's height; the whole area when the two layouts do
// not match glyph for glyph. A release tail moves an RMS reading's last
// digit at most ticks.
juce::Rectangle<int> changedTextArea(const juce::String& was, const juce::String& now, juce::Rectangle<int> area,
                                     float height, bool bold, juce::Justification justification)
{
    namespace i18n = tembra::ui::i18n;
    // The layout below uses the plain English font, which other languages do not draw with, so
    // their glyph positions would be wrong; the whole area is repainted instead.
    if (i18n::language() != "en")
        return area;
    const juce::Font font(height, bold ? juce::Font::bold : juce::Font::plain);
    const auto layout = [&](const juce::String& english) {
        const auto shown = i18n::tr(english);
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(font, shown, static_cast<float>(area.getX()), static_cast<float>(area.getY()),
                             static_cast<float>(area.getWidth()), static_cast<float>(area.getHeight()),
                             i18n::textAlignment(shown, justification), 1, 0.72f);
        return glyphs;
    };
    auto before = layout(was), after = layout(now);
    // A different glyph count, as when "-9.9 dB" becomes "-10.0 dB", leaves no one-to-one pairing
    // to compare.
    if (before.getNumGlyphs() != after.getNumGlyphs())
        return area;
    float from = 0.0f, to = 0.0f;
    bool any = false;
    for (int i = 0; i < after.getNumGlyphs(); ++i)
    {
        const auto& a = before.getGlyph(i);
        const auto& b = after.getGlyph(i);
        // Position is compared as well as character, because a digit of another width shifts its
        // neighbours in right-aligned or squeezed text. Exact float comparison is enough: an equal
        // layout gives equal numbers, and a false difference merely repaints a little more.
        if (a.getCharacter() == b.getCharacter() && a.getLeft() == b.getLeft() && a.getRight() == b.getRight()
            && a.getBaselineY() == b.getBaselineY())
            continue;
        // Takes in the old and the new extent, so the old glyph is erased as well as the new one
        // drawn.
        const float l = std::min(a.getLeft(), b.getLeft()), r = std::max(a.getRight(), b.getRight());
        from = any ? std::min(from, l) : l;
        to = any ? std::max(to, r) : r;
        any = true;
    }
    // An empty result tells the caller that no repaint is needed.
    if (!any)
        return {};
    constexpr float reach = 3.0f;
    // Rounded outwards to whole pixels: changed glyphs from 1480.4 to 1489.2 give columns 1477 to
    // 1493. The intersection keeps the result inside the text's own area.
    const int x0 = static_cast<int>(std::floor(from - reach)), x1 = static_cast<int>(std::ceil(to + reach));
    return juce::Rectangle<int>(x0, area.getY(), x1 - x0, area.getHeight()).getIntersection(area);
}

const auto left = juce::Justification::centredLeft;
const auto right = juce::Justification::centredRight;
const auto centred = juce::Justification::centred;

// A channel's RMS reading, right of its peak reading.
constexpr float rmsTextHeight = 18.0f;
juce::Rectangle<int> rmsTextArea(int channel)
{
    // The right channel repeats the left one 123 px lower. The same step is used for the peak
    // text, the bars, the static tracks and the scale labels.
    return { 1324, 157 + (channel == 0 ? 0 : 123), 220, 27 };
}

constexpr float peakTextHeight = 21.0f;
juce::Rectangle<int> peakTextArea(int channel)
{
    return { 1052, 157 + (channel == 0 ? 0 : 123), 220, 27 };
}

// A channel's level bar with its ticks and held-peak marker (and the marker's
// anti-aliased edges), and the headroom line under both channels.
juce::Rectangle<int> meterRowArea(int channel)
{
    // Rows 188 to 226 take in the track (195 to 219) and the taller held-peak marker (192 to 222).
    // Sideways there are 4 px beyond the track's right end at 1544.
    return { 1016, 188 + (channel == 0 ? 0 : 123), 532, 38 };
}
// The mono fold-down reading, and the area its repaint covers.
const juce::Rectangle<int> foldDownTextArea { 1320, 576, 224, 32 }, foldDownArea { 1316, 572, 232, 40 };
constexpr float foldDownTextHeight = 22.0f;
// statusArea is the text's box with a margin of 4 px at the sides and 3 px above and below; it
// serves both as the repaint area and as the clip test in paintMeters().
const juce::Rectangle<int> statusTextBounds { 1020, 403, 524, 30 }, statusArea { 1016, 400, 532, 36 };

// Maps 0 to 1 onto the 492 px track, x = 1052 to 1544. It does no clamping, so callers limit the
// fraction first.
float meterX(float fraction)
{
    return 1052.0f + 492.0f * fraction;
}
} // namespace

// Binds the controls to their parameters and wires the buttons. The mono monitor has no parameter
// attachment: its state lives in the processor and the button is set from it on each showing tick.
Tembra3OutputFinishPanel::Tembra3OutputFinishPanel(Tembra3AudioProcessor& p)
    : processor(p), signalFlow(std::make_unique<Tembra3ModuleVisual>(p, Tembra3ModuleVisual::Kind::flow, 0))
{
    setComponentID("output.page");
    auto& state = processor.getParameterState();
    for (size_t i = 0; i < dials.size(); ++i)
    {
        const auto& row = dialRows[i];
        auto& dial = dials[i];
        dial.bind(state, row.parameterId, row.caption, row.unit, row.accentRole);
        dial.setHelpText(row.help);
        dial.knob.setComponentID(juce::String("output.") + row.parameterId);
        dial.maximumKnobSize = 82;
        addAndMakeVisible(dial);
    }
    dials[monoBassDial].zeroText = "Off";

    const auto configure = [this](juce::TextButton& button, const char* id, const char* label, const char* tooltip) {
        button.setComponentID(id);
        button.setButtonText(label);
        button.setTooltip(tooltip);
        addAndMakeVisible(button);
    };
    configure(finishButton, "output.enabled", "FINISH", "Enable final shaping. Off preserves the original signal.");
    configure(gainMatchButton, "output.gainMatch", "GAIN MATCH",
              "Slow stereo-linked RMS compensation, limited to +/-12 dB. Allow a few seconds to settle. Trim remains "
              "manual.");
    configure(monoButton, "output.mono", "MONO MONITOR",
              "Live listening tool after Master. Clears when leaving OUTPUT or closing the editor. Never saved; ignored "
              "in offline renders.");
    // Without this a click would leave the toggle state unchanged, and the attachments and the
    // mono handler, which work from that state, would have nothing new to pass on.
    for (auto* button : { &finishButton, &gainMatchButton, &monoButton })
        button->setClickingTogglesState(true);
    finishAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, "finishEnabled",
                                                                                             finishButton);
    gainMatchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, "finishGainMatch",
                                                                                                gainMatchButton);
    // The whole page is repainted because the mono state also alters the footer text held in the
    // static layer.
    monoButton.onClick = [this] {
        processor.setMonoMonitor(monoButton.getToggleState());
        repaint();
    };
    configure(clearPeaksButton, "output.clear", "CLEAR PEAKS", "Clear held output peaks and overload indicators.");
    configure(ceilingButton, "output.ceiling", "PEAK CEILING",
              "Hard ceiling at +/-4.0 after Master. Independent of FINISH. Off retains the saved output path.");
    ceilingButton.setClickingTogglesState(true);
    ceilingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, "vectorOutputLimitV88",
                                                                                              ceilingButton);
    // Resets the held peaks to the meter floor and drops both overload flags; current levels stay
    // as they are, so a signal that is still sounding can raise the hold again.
    clearPeaksButton.onClick = [this] {
        meter.held = { tembra::ui::meterFloorDb, tembra::ui::meterFloorDb };
        meter.clip = { false, false };
        repaint();
    };
    // The finish switch also changes what is painted.
    finishButton.onStateChange = [this] { repaint(); };

    signalFlow->setComponentID("output.signalFlow");
    addAndMakeVisible(*signalFlow);
    configure(flowExpandButton, "output.flow.expand", "SHOW MORE", "Expand the live signal path.");
    // The page's own size does not change, so JUCE would not call resized() by itself; it is
    // called here to hide or show the controls and move the flow view. The static layer is redrawn
    // since flowExpanded is part of its key.
    flowExpandButton.onClick = [this] {
        flowExpanded = !flowExpanded;
        flowExpandButton.setButtonText(flowExpanded ? "SHOW LESS" : "SHOW MORE");
        resized();
        repaint();
    };
}

// Monitoring is stopped first, while the processor and the button can still be used. The
// attachments then go before the buttons they refer to, whatever the order in which the members
// are declared.
Tembra3OutputFinishPanel::~Tembra3OutputFinishPanel()
{
    stopMonitoring();
    ceilingAttachment.reset();
    gainMatchAttachment.reset();
    finishAttachment.reset();
}

bool Tembra3OutputFinishPanel::isPageShowing() const
{
    return tembra::ui::isShowingOrUnderHeadlessRoot(*this, headlessRoot);
}

// Safe to repeat, and relied on for that: hiding, a hidden tick and the destructor can each call
// it. The button is changed without notification so that the click handler does not run and write
// to the processor again.
void Tembra3OutputFinishPanel::stopMonitoring()
{
    processor.getOutputAnalysisTap().setEnabled(false);
    processor.setMonoMonitor(false);
    monoButton.setToggleState(false, juce::dontSendNotification);
}

// Returns to the state before any reading. With lastSequence at 0 the next non-zero sequence is
// accepted even if it equals the one seen before the reset.
void Tembra3OutputFinishPanel::clearAnalysis()
{
    analysis = {};
    analysisSequence = 0;
    lastSequence = 0;
    lastAnalysisTime = 0.0;
}

// Handles changes JUCE reports for this component; a hidden ancestor is caught in refresh()
// instead. Either way the analysis is dropped, so figures from an earlier showing do not reappear.
void Tembra3OutputFinishPanel::visibilityChanged()
{
    if (isPageShowing())
        processor.getOutputAnalysisTap().setEnabled(true);
    else
    {
        stopMonitoring();
        // An invalid image is enough to force a redraw, since paint() tests it before the key.
        // Releasing it also frees several megabytes while the page is hidden.
        staticLayer = {}; // drawn again when the page shows
    }
    clearAnalysis();
}

// The tick. Order matters: meter and analysis are brought up to date first, then the mono button,
// and only then are the snapshots taken that decide what to repaint. `now` is in seconds and must
// come from one steadily advancing clock, as the stale check subtracts times from different ticks.
void Tembra3OutputFinishPanel::refresh(const std::array<float, 2>& peaks, double now, std::uint64_t flowInputs)
{
    if (!isPageShowing())
    {
        // Visibility callbacks miss a hidden ancestor (editor, tab, workspace): the tick catches it.
        if (processor.getOutputAnalysisTap().isEnabled() || processor.isMonoMonitor() || analysisSequence != 0
            || monoButton.getToggleState())
        {
            stopMonitoring();
            clearAnalysis();
            repaint();
        }
        return;
    }
    // The page may come into view through an ancestor without visibilityChanged() being called;
    // the tap is then started here and old analysis dropped.
    if (!processor.getOutputAnalysisTap().isEnabled())
    {
        processor.getOutputAnalysisTap().setEnabled(true);
        clearAnalysis();
    }

    meter.advance(peaks, now);
    const auto reading = processor.getOutputAnalysisTap().read();
    // Sequence 0 means no reading. A repeated sequence is skipped so that it does not renew
    // lastAnalysisTime, which would keep a stopped analysis looking fresh.
    if (reading.sequence != 0 && reading.sequence != lastSequence)
    {
        analysis = { reading.leftRms, reading.rightRms, reading.correlation, reading.monoLevelDb };
        analysisSequence = lastSequence = reading.sequence;
        lastAnalysisTime = now;
    }
    // Clears the display but leaves lastSequence alone. If sequence 7 arrived at 10.0 s and is
    // still the latest at 10.35 s, the readings are blanked, and 7 is not taken up again on the
    // next tick; a new number is needed.
    if (now - lastAnalysisTime > staleAnalysisSeconds)
    {
        analysis = {};
        analysisSequence = 0;
    }
    // The processor is the authority on mono monitoring, so a change made elsewhere shows on the
    // button. No notification, or the click path would write the value back.
    monoButton.setToggleState(processor.isMonoMonitor(), juce::dontSendNotification);
    signalFlow->setHeadlessRoot(headlessRoot);
    // An input value of 0 refreshes the flow view on every tick; any other value does so when it
    // differs from the previous tick's.
    if (flowInputs == 0 || flowInputs != lastFlowInputs)
        signalFlow->refresh({}, false);
    lastFlowInputs = flowInputs;
    const auto inputs = shownInputsNow();
    // First, cheap stage: raw numbers are compared before any text is formatted, so an idle page
    // ends its tick here.
    if (lastShown.has_value() && lastShownInputs.has_value() && inputs == *lastShownInputs)
        return;
    lastShownInputs = inputs;
    // Second stage: compares what would be seen. An RMS going from 0.10000 to 0.10001 changes the
    // inputs, yet both read -20.0 dBFS, so that alone repaints nothing.
    if (const auto shown = shownNow(); !lastShown.has_value() || !(shown == *lastShown))
    {
        // Meters and analysis live in the monitor panel; the rest changes rarely.
        const bool onlyReadings = lastShown.has_value() && shown.finish == lastShown->finish
                                  && shown.toneLow == lastShown->toneLow && shown.toneHigh == lastShown->toneHigh;
        if (!onlyReadings)
            repaint();
        else if (shown.mono != lastShown->mono)
            repaint(monitorBounds);
        else
        {
            // The gain compensation reading; paintLiveLayer() tests the same rectangle before
            // drawing it.
            if (shown.gainText != lastShown->gainText)
                repaint(600, 118, 140, 30);
            repaintMonitorReadings(shown, *lastShown);
        }
        lastShown = shown;
    }
}

// While playing the monitor's readings move every tick; each is repainted
// alone (the panel behind them is large and costly to fill).
void Tembra3OutputFinishPanel::repaintMonitorReadings(const Shown& now, const Shown& was)
{
    // Each channel's bar, peak and RMS texts, and the headroom line, alone
    // when they moved: with a chord sounding the bars move every tick while
    // the texts move less often.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto c = static_cast<size_t>(ch);
        // floorPending belongs here because it decides whether a marker is drawn for a hold that
        // is not above the floor: the marker can vanish while level and hold stay the same.
        if (now.level[c] != was.level[c] || now.held[c] != was.held[c] || now.floorPending[c] != was.floorPending[c])
            repaint(meterRowArea(ch));
        // The changed columns get 2 px more, cut to the area that paintMeters() tests for the peak
        // text.
        if (now.peak[c] != was.peak[c])
            if (const auto changed = changedTextArea(was.peak[c], now.peak[c], peakTextArea(ch), peakTextHeight, true, left);
                !changed.isEmpty())
                repaint(changed.expanded(2).getIntersection(peakTextArea(ch).expanded(2)));
        if (now.rms[c] != was.rms[c])
            if (const auto changed = changedTextArea(was.rms[c], now.rms[c], rmsTextArea(ch), rmsTextHeight, false, right);
                !changed.isEmpty())
                repaint(changed);
    }
    // The flags are compared as well as the text, because they also choose the colour.
    if (now.status != was.status || now.clip != was.clip)
        repaint(statusArea);
    // The signal flag is included because the bar's marker disappears without a signal.
    if (now.signal != was.signal || now.correlation != was.correlation || now.correlationText != was.correlationText)
        repaint(1016, 460, 532, 70); // the correlation reading and its bar
    if (now.foldDownText != was.foldDownText)
        if (const auto changed = changedTextArea(was.foldDownText, now.foldDownText, foldDownTextArea, foldDownTextHeight,
                                                 true, right);
            !changed.isEmpty())
            repaint(changed.expanded(4).getIntersection(foldDownArea)); // the fold-down reading
}

// Decides whether a tick repaints, so a field added to Shown has to be compared here, or its
// changes will not reach the screen.
bool Tembra3OutputFinishPanel::Shown::operator==(const Shown& o) const noexcept
{
    return MeterShown::operator==(o) && rms == o.rms && peak == o.peak && status == o.status && signal == o.signal && correlation == o.correlation
           && correlationText == o.correlationText && foldDownText == o.foldDownText && gainText == o.gainText
           && mono == o.mono && finish == o.finish && toneLow == o.toneLow && toneHigh == o.toneHigh;
}

// Guards the early return in refresh(). Whatever can change a value in Shown must be represented
// here too; otherwise the tick ends before the second comparison and the old reading stays.
bool Tembra3OutputFinishPanel::ShownInputs::operator==(const ShownInputs& o) const noexcept
{
    return MeterShown::operator==(o) && analysis == o.analysis && gainDb == o.gainDb && mono == o.mono
           && finish == o.finish && toneLow == o.toneLow && toneHigh == o.toneHigh;
}

// Copies the meter state into the part both snapshots share. The times are reduced to flags, since
// lastTime itself moves with the clock and would make each tick look like a change.
Tembra3OutputFinishPanel::MeterShown Tembra3OutputFinishPanel::meterShownNow() const
{
    MeterShown m;
    m.level = meter.level;
    m.held = meter.held;
    m.clip = meter.clip;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        m.floorPending[ch] = meter.lastTime >= 0.0 && meter.lastTime <= meter.atFloorUntil[ch];
        m.belowFloorPending[ch] = meter.lastTime >= 0.0 && meter.lastTime <= meter.belowFloorUntil[ch];
    }
    return m;
}

Tembra3OutputFinishPanel::ShownInputs Tembra3OutputFinishPanel::shownInputsNow() const
{
    // Floats are compared by bit pattern so that a NaN equals itself; compared as floats it would
    // differ on every tick and defeat the early return.
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    ShownInputs in;
    static_cast<MeterShown&>(in) = meterShownNow();
    in.analysis = { bits(analysis.leftRms), bits(analysis.rightRms), bits(analysis.correlation), bits(analysis.foldDownDb) };
    in.finish = finishButton.getToggleState();
    // With FINISH off the text shows 0.0 dB, so the processor's value is left out and cannot cause
    // needless work.
    in.gainDb = bits(in.finish ? processor.finishMatchingGainDb() : 0.0f);
    in.mono = monoButton.getToggleState();
    in.toneLow = tembra::ui::displayedParameterValue(dials[0].knob);
    in.toneHigh = tembra::ui::displayedParameterValue(dials[1].knob);
    return in;
}

// Builds the texts and flags as they will be drawn, through the same functions that painting uses,
// so comparison and picture cannot disagree on rounding.
Tembra3OutputFinishPanel::Shown Tembra3OutputFinishPanel::shownNow() const
{
    Shown shown;
    static_cast<MeterShown&>(shown) = meterShownNow();
    shown.rms = { rmsText(0), rmsText(1) };
    shown.peak = { tembra::ui::peakReadout(meter, 0, true), tembra::ui::peakReadout(meter, 1, true) };
    shown.status = statusText();
    shown.signal = hasSignal();
    // Without a signal no marker is drawn, so the value is fixed at 0 and changes in it do not
    // count.
    shown.correlation = shown.signal ? analysis.correlation : 0.0f;
    shown.correlationText = correlationText();
    shown.foldDownText = foldDownText();
    shown.gainText = gainCompensationText();
    shown.mono = monoButton.getToggleState();
    shown.finish = finishButton.getToggleState();
    shown.toneLow = static_cast<float>(tembra::ui::displayedParameterValue(dials[0].knob));
    shown.toneHigh = static_cast<float>(tembra::ui::displayedParameterValue(dials[1].knob));
    return shown;
}

// An overload on either channel takes the place of the headroom figure until its flag is cleared.
juce::String Tembra3OutputFinishPanel::statusText() const
{
    if (meter.clip[0] || meter.clip[1])
        return "OVERLOAD / CLICK CLEAR PEAKS";
    return tembra::ui::peakHeadroomReadout(meter);
}

juce::String Tembra3OutputFinishPanel::rmsText(int channel) const
{
    const float rms = channel == 0 ? analysis.leftRms : analysis.rightRms;
    // Converts linear RMS to decibels: 0.5 gives -6.0 and 0.1 gives -20.0. Zero, whose logarithm
    // is infinite, fails the test and takes the fixed text, as would NaN. That text holds
    // non-ASCII characters as UTF-8 bytes, hence the explicit CharPointer_UTF8.
    return rms > 0.0f ? juce::String(20.0f * std::log10(rms), 1) + " dBFS"
                      : juce::String(juce::CharPointer_UTF8("\xe2\x88\x92\xe2\x88\x9e dBFS"));
}

juce::String Tembra3OutputFinishPanel::correlationText() const
{
    return hasSignal() ? juce::String(analysis.correlation, 2) : juce::String("--");
}

juce::String Tembra3OutputFinishPanel::foldDownText() const
{
    return hasSignal() ? juce::String(analysis.foldDownDb, 1) + " dB" : juce::String("--");
}

juce::String Tembra3OutputFinishPanel::gainCompensationText() const
{
    const float db = finishButton.getToggleState() ? processor.finishMatchingGainDb() : 0.0f;
    // A NaN or infinite gain is shown as 0.0 dB.
    return juce::String(std::isfinite(db) ? db : 0.0f, 1) + " dB";
}

// Places everything at fixed page coordinates, independent of the component's size. It is also
// called directly when the flow view is toggled, so visibility is set here along with the bounds.
void Tembra3OutputFinishPanel::resized()
{
    for (size_t i = 0; i < dials.size(); ++i)
    {
        dials[i].setBounds(dialRows[i].x, dialRows[i].y, 160, 125);
        dials[i].setVisible(!flowExpanded);
    }
    const std::pair<juce::TextButton*, juce::Rectangle<int>> buttons[] = { { &finishButton, finishBounds },
                                                                           { &gainMatchButton, gainMatchBounds },
                                                                           { &monoButton, monoBounds },
                                                                           { &clearPeaksButton, clearBounds },
                                                                           { &ceilingButton, ceilingBounds } };
    for (const auto& [button, bounds] : buttons)
    {
        button->setBounds(bounds);
        button->setVisible(!flowExpanded);
    }
    signalFlow->setBounds(flowExpanded ? flowExpandedBounds : flowBounds);
    // Read after the flow view has been placed, so the button follows its top edge: y = 757
    // collapsed, 80 expanded. The button lies over the view and is brought to the front, without
    // taking keyboard focus, so that it stays visible and clickable.
    flowExpandButton.setBounds(1425, signalFlow->getY() + 8, 138, 26);
    flowExpandButton.toFront(false);
}

// The key has to name each state paintStaticLayer() reads. A new dependency there that is missing
// here would leave an outdated image on screen.
bool Tembra3OutputFinishPanel::LayerKey::operator==(const LayerKey& o) const noexcept
{
    return width == o.width && height == o.height && skin == o.skin && language == o.language
           && textSize == o.textSize && scale == o.scale && toneLow == o.toneLow && toneHigh == o.toneHigh
           && sampleRate == o.sampleRate && finish == o.finish && mono == o.mono && flowExpanded == o.flowExpanded
           && lookAndFeel == o.lookAndFeel;
}

void Tembra3OutputFinishPanel::paint(juce::Graphics& g)
{
    auto* lf = dynamic_cast<Tembra3LookAndFeel*>(&getLookAndFeel());
    // Palette and skin come from this look-and-feel; under any other the page paints nothing.
    if (lf == nullptr)
        return;
    const auto& palette = lf->getPalette();
    // The backdrop covers the page: opaque, the window and tabs behind it are
    // not drawn again under each reading a tick repaints.
    if (const bool opaque = palette.background.isOpaque(); isOpaque() != opaque)
        setOpaque(opaque);

    // The static layer is kept as an image at device resolution: the live
    // readings repaint small areas every tick and would otherwise fill the
    // backdrop, panels and texts again behind each of them.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Rounded up so that a partly covered last pixel is included: 1601 units at a scale of 1.25
    // are 2001.25, giving 2002 pixels.
    const double pixelWidth = std::ceil(static_cast<double>(getWidth()) * scale);
    const double pixelHeight = std::ceil(static_cast<double>(getHeight()) * scale);
    // Equal to 4096 x 4096 pixels, or 64 MiB at four bytes each. A 1600 x 905 page at scale 2
    // needs about 5.8 million and is cached; at scale 4 it needs about 23.2 million and is drawn
    // directly.
    constexpr double maxLayerPixels = 16'777'216.0;
    // The finite and positive tests also protect the integer conversion of the image size below.
    // This path drops the old image and gives the same picture, just at a higher cost per repaint.
    if (!std::isfinite(scale) || scale <= 0.0f || pixelWidth < 1.0 || pixelHeight < 1.0
        || pixelWidth * pixelHeight > maxLayerPixels)
    {
        staticLayer = {};
        paintStaticLayer(g, palette);
        paintLiveLayer(g, palette);
        return;
    }

    LayerKey key;
    key.width = getWidth();
    key.height = getHeight();
    key.skin = static_cast<int>(lf->getSkin());
    // Revision counters stand in for the language and text-size settings, so a change in either
    // makes the image outdated.
    key.language = tembra::ui::i18n::revision();
    key.textSize = tembra::ui::typography::state().revision;
    key.scale = scale;
    key.toneLow = tembra::ui::displayedParameterValue(dials[0].knob);
    key.toneHigh = tembra::ui::displayedParameterValue(dials[1].knob);
    key.sampleRate = processor.getSampleRate();
    key.finish = finishButton.getToggleState();
    key.mono = monoButton.getToggleState();
    key.flowExpanded = flowExpanded;
    key.lookAndFeel = lf;
    // Validity is tested separately because layerKey keeps its old value when the image is
    // dropped; an equal key alone does not prove there is an image.
    if (!staticLayer.isValid() || !(key == layerKey))
    {
        const bool opaque = palette.background.isOpaque();
        // With an opaque background the backdrop fills each pixel, so the image needs neither
        // alpha nor clearing. Otherwise it has to start out transparent, or leftover memory would
        // show through.
        staticLayer = juce::Image(opaque ? juce::Image::RGB : juce::Image::ARGB, static_cast<int>(pixelWidth),
                                  static_cast<int>(pixelHeight), !opaque, juce::SoftwareImageType());
        juce::Graphics layer(staticLayer);
        // Lets paintStaticLayer() work in page coordinates while the image holds device pixels.
        layer.addTransform(juce::AffineTransform::scale(scale));
        paintStaticLayer(layer, palette);
        layerKey = key;
        ++layerRenders;
    }
    {
        // Whole device pixels: the image is placed, never resampled. Only the
        // part under the clip is handed over: the renderer builds the blit's
        // edge table from the whole image it is given, and a reading's repaint
        // covers a few hundredths of the page.
        const auto device = (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer().expanded(1)
                                .getIntersection(staticLayer.getBounds());
        if (!device.isEmpty())
        {
            const juce::Graphics::ScopedSaveState saved(g);
            // Drawing an image uses the context's current opacity, so it is set to full here; the
            // saved state restores it afterwards.
            g.setOpacity(1.0f);
            g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
            // The offset is in device pixels and is divided by the scale, which the context then
            // multiplies back. At 1.5 a piece starting at pixel 1985 is placed at 1323.33 units
            // and lands on pixel 1985 again.
            g.drawImageTransformed(staticLayer.getClippedImage(device),
                                   juce::AffineTransform::translation(static_cast<float>(device.getX()),
                                                                      static_cast<float>(device.getY()))
                                       .scaled(1.0f / scale));
        }
    }
    paintLiveLayer(g, palette);
}

// Everything no tick moves, in the order the page is drawn; the live layer
// draws only over parts painted before it.
void Tembra3OutputFinishPanel::paintStaticLayer(juce::Graphics& g, const Tembra3Palette& palette) const
{
    const auto category1 = palette.roleColour(0);
    const auto source1 = palette.roleColour(4);
    namespace module = tembra::ui::module;
    module::backdrop(g, getLocalBounds(), palette, source1);
    module::header(g, getLocalBounds(), palette, "OUTPUT / FINISH",
                   "Final tone, density and stereo shaping. Monitor the actual output before returning to your mix.",
                   false, false);
    // The expanded flow view covers the area below the header, so nothing else is drawn;
    // paintLiveLayer() stops on the same flag.
    if (flowExpanded)
        return;

    // monitorBounds is this monitor area with 8 px added on each side for frame and glow; move the
    // two together.
    const juce::Rectangle<float> finishArea(20, 72, 948, 661), monitorArea(984, 72, 596, 661);
    module::panel(g, finishArea, palette, category1, true, true);
    module::panel(g, monitorArea, palette, source1, true, true);
    tembra::ui::style::sectionIdentity(g, finishArea, palette, category1, "AMPLIFIER / FINISH",
                                      "AMP BEFORE FX / FINISH AFTER FX", true);
    tembra::ui::style::sectionIdentity(g, monitorArea, palette, source1, "OUTPUT MONITOR",
                                      "POST MASTER / SAMPLE PEAK + RMS", true);

    const bool finishOn = finishButton.getToggleState();
    text(g, finishOn ? "ACTIVE" : "BYPASSED", { 750, 118, 190, 24 }, finishOn ? category1 : palette.textSecondary, 15.0f,
         true, right);
    text(g, "TONE & CHARACTER", { 52, 169, 840, 20 }, palette.textSecondary, 12.0f, true, left);
    text(g, "STEREO & LEVEL", { 52, 349, 840, 20 }, palette.textSecondary, 12.0f, true, left);
    text(g, "Gain compensation", { 394, 122, 210, 22 }, palette.textSecondary, 13.0f, false, left);

    paintTonePicture(g, palette);
    text(g, "TONAL SHAPE / SCHEMATIC", { 52, 526, 884, 20 }, palette.textMuted, 11.0f, false, left);
    // Labels are 60 px wide and centred on their frequency's place on the logarithmic axis: 180 Hz
    // lies at 52 + 884 x log10(180 / 20) / 3 = 333, so its box starts at 303. The end labels are
    // moved inwards to stay within the plot.
    const std::pair<const char*, int> frequencies[] = { { "20 Hz", 52 }, { "180 Hz", 303 }, { "6 kHz", 751 }, { "20 kHz", 876 } };
    for (const auto& [label, x] : frequencies)
        text(g, label, { x, 707, 60, 22 }, palette.textMuted, 11.0f, false, centred);

    // Meter headings, channel letters, tracks and scale labels.
    text(g, "SAMPLE PEAK", { 1020, 123, 250, 20 }, palette.textSecondary, 12.0f, true, left);
    text(g, "RMS / 400 ms", { 1294, 123, 250, 20 }, palette.textSecondary, 12.0f, true, right);
    // The positions fit a scale of -60 to +6 dB over 492 px: -24 dB gives 1052 + 492 x 36 / 66 =
    // 1320. paintMeters() repeats the four numbers for the tick lines, so a new meter range means
    // changing both.
    const std::pair<int, const char*> ticks[] = { { 1141, "-48" }, { 1320, "-24" }, { 1409, "-12" }, { 1499, "0" } };
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const int offset = ch == 0 ? 0 : 123;
        text(g, ch == 0 ? "L" : "R", { 1020, 194 + offset, 25, 27 }, palette.text, 18.0f, true, left);
        g.setColour(palette.well);
        g.fillRoundedRectangle({ 1052.0f, 195.0f + offset, 492.0f, 24.0f }, 3.0f);
        for (const auto& [tx, label] : ticks)
            text(g, label, { tx - 15, 225 + offset, 30, 16 }, palette.textMuted, 11.0f, false, centred);
    }

    // Correlation
    text(g, "STEREO CORRELATION", { 1020, 469, 520, 22 }, palette.textSecondary, 12.0f, true, left);
    g.setColour(palette.well);
    g.fillRoundedRectangle({ 1020.0f, 506.0f, 524.0f, 13.0f }, 3.0f);
    g.setColour(palette.outline);
    // The zero mark at 1282 is the middle of the track, 262 px from either end; the live marker is
    // measured from it.
    g.drawLine(1282.0f, 500.0f, 1282.0f, 526.0f);
    text(g, "-1  /  OPPOSED", { 1020, 534, 160, 22 }, palette.textMuted, 12.0f, false, left);
    text(g, "0", { 1264, 534, 36, 22 }, palette.textMuted, 12.0f, false, centred);
    text(g, "MONO  /  +1", { 1384, 534, 160, 22 }, palette.textMuted, 12.0f, false, right);

    // Mono fold-down
    text(g, "MONO FOLD-DOWN", { 1020, 581, 290, 24 }, palette.textSecondary, 12.0f, true, left);
    text(g, "Energy change when L + R are averaged.", { 1020, 615, 524, 22 }, palette.textSecondary, 13.0f, false, left);

    const bool mono = monoButton.getToggleState();
    text(g, mono ? "MONO MONITOR ACTIVE / LIVE ONLY" : "STEREO / MONO MONITOR IS A TEMPORARY LISTENING TOOL",
         { 1020, 709, 524, 16 }, mono ? palette.roleColour(3) : palette.textMuted, 10.0f, true, left);
}

// The readings a tick moves, each skipped when outside the area being painted.
void Tembra3OutputFinishPanel::paintLiveLayer(juce::Graphics& g, const Tembra3Palette& palette) const
{
    if (flowExpanded)
        return;
    const auto clip = g.getClipBounds();
    const auto category1 = palette.roleColour(0);
    // These clip tests must take in whatever refresh() repaints for the same reading, or the
    // cached background would be put down with no reading over it.
    if (clip.intersects(juce::Rectangle<int>(600, 118, 140, 30)))
        text(g, gainCompensationText(), { 600, 122, 140, 22 }, category1, 16.0f, true, left);
    // Spans both channels and the status line; paintMeters() then tests each part by itself.
    if (clip.intersects(juce::Rectangle<int>(1016, 150, 532, 288)))
        paintMeters(g, palette);
    if (clip.intersects(juce::Rectangle<int>(1016, 460, 532, 70)))
    {
        if (hasSignal())
        {
            g.setColour(analysis.correlation >= 0.0f ? category1 : palette.meterClip);
            // The marker is 6 px wide and centred on the value: +1 puts it at 1541 to 1547, -1 at
            // 1017 to 1023. Both ends stay inside the 1016 to 1548 strip repainted for this
            // reading.
            g.fillRoundedRectangle({ 1282.0f + 262.0f * analysis.correlation - 3.0f, 502.0f, 6.0f, 21.0f }, 2.0f);
        }
        text(g, correlationText(), { 1170, 463, 374, 32 }, palette.text, 22.0f, true, right);
    }
    if (clip.intersects(foldDownArea))
        text(g, foldDownText(), foldDownTextArea, palette.text, foldDownTextHeight, true, right);
}

// Plots the combined response of the BODY and AIR shelves, calculated here from the displayed dial
// values. It shows those two dials alone; density, width and trim do not enter into it.
void Tembra3OutputFinishPanel::paintTonePicture(juce::Graphics& g, const Tembra3Palette& palette) const
{
    const float x = 52.0f, y = 553.0f, w = 884.0f, h = 148.0f;
    g.setColour(palette.well);
    g.fillRoundedRectangle({ x, y, w, h }, 4.0f);
    const float cy = y + h / 2.0f;
    // The 148 px height stands for 16 dB, 8 up and 8 down, or 9.25 px per dB; the faint lines at
    // +/-6 dB lie 55.5 px from the centre.
    const float perDb = h / 16.0f;
    g.setColour(palette.grid.withAlpha(0.8f));
    g.drawHorizontalLine(juce::roundToInt(cy), x, x + w);
    g.setColour(palette.grid.withAlpha(0.35f));
    g.drawHorizontalLine(juce::roundToInt(cy - 6.0f * perDb), x, x + w);
    g.drawHorizontalLine(juce::roundToInt(cy + 6.0f * perDb), x, x + w);

    double fs = processor.getSampleRate();
    // Written as a negation so that NaN is replaced as well as zero and negative rates.
    if (!(fs > 0.0))
        fs = 48000.0;
    const double twoPi = juce::MathConstants<double>::twoPi;
    // Smoothing coefficients of one-pole low-passes at 180 Hz and 6 kHz. At 48 kHz they come to
    // about 0.023 and 0.544.
    const double a1 = 1.0 - std::exp(-twoPi * 180.0 / fs);
    const double a2 = 1.0 - std::exp(-twoPi * 6000.0 / fs);
    const double gb = std::pow(10.0, tembra::ui::displayedParameterValue(dials[0].knob) / 20.0);
    const double ga = std::pow(10.0, tembra::ui::displayedParameterValue(dials[1].knob) / 20.0);
    // Response of a one-pole low-pass at the point z on the unit circle. At 0 Hz, z is 1 and the
    // result is a / a = 1, full pass.
    const auto onePole = [](double a, std::complex<double> z) { return a / (1.0 - (1.0 - a) / z); };

    juce::Path path;
    for (int i = 0; i < 240; ++i)
    {
        // Logarithmic sweep over three decades: step 0 is 20 Hz, step 76 about 180 Hz and step 239
        // is 20 kHz, in line with the labels below the plot.
        const double f = 20.0 * std::pow(1000.0, i / 239.0);
        const auto z = std::polar(1.0, twoPi * f / fs);
        // The dry signal plus the extra gain of each band: the low-pass at 180 Hz for BODY, and
        // what the 6 kHz low-pass leaves over for AIR. With both dials at 0 dB the factors gb - 1
        // and ga - 1 are zero and the curve is flat at 0 dB.
        const auto response = 1.0 + (gb - 1.0) * onePole(a1, z) + (ga - 1.0) * (1.0 - onePole(a2, z));
        // The lower limit of 0.001, which is -60 dB, keeps the logarithm finite.
        const double db = 20.0 * std::log10(std::max(std::abs(response), 0.001));
        const float px = x + w * static_cast<float>(i) / 239.0f;
        const float py = cy - static_cast<float>(db) * perDb;
        if (i == 0)
            path.startNewSubPath(px, py);
        else
            path.lineTo(px, py);
    }
    const auto colour = palette.roleColour(0);
    // Dimmed while FINISH is off; the shape still follows the dials.
    tembra::ui::module::trace(g, path, finishButton.getToggleState() ? colour : colour.withAlpha(0.35f), 1.6f);
}

// Draws from the meter's current state at paint time. Within a bar the order counts: level first,
// then the tick lines over it, then the held-peak marker on top.
void Tembra3OutputFinishPanel::paintMeters(juce::Graphics& g, const Tembra3Palette& palette) const
{
    // Each part is skipped when outside the area being painted.
    const auto clip = g.getClipBounds();
    constexpr int ticks[] = { 1141, 1320, 1409, 1499 };
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const int offset = ch == 0 ? 0 : 123;
        const int channel = static_cast<int>(ch);
        if (clip.intersects(meterRowArea(channel)))
        {
            const juce::Rectangle<float> track(1052.0f, 195.0f + offset, 492.0f, 24.0f);
            tembra::ui::paintMeterLevel(g, track, meter.level[ch], palette);
            g.setColour(palette.textMuted);
            for (const int tx : ticks)
                g.drawVerticalLine(tx, 195.0f + offset, 219.0f + offset);
            const float held = meter.held[ch];
            const bool floorPending = meter.lastTime >= 0.0 && meter.lastTime <= meter.atFloorUntil[ch];
            // The same floor condition as in meterShownNow(): a hold that is not above the floor
            // keeps its marker until its time runs out.
            if (held > tembra::ui::meterFloorDb || floorPending)
            {
                // Turns the hold into a share of the meter range. On a -60 to +6 dB scale, a hold
                // of -12 dB is 48 / 66 = 0.727, or x = 1409.8; less 1 px, the 2 px marker sits on
                // the -12 tick. Holds beyond the range stop at the track's ends.
                const float fraction = (held - tembra::ui::meterFloorDb) / (tembra::ui::meterCeilingDb - tembra::ui::meterFloorDb);
                const float mx = fraction < 0.0f ? 1051.0f : meterX(juce::jlimit(0.0f, 1.0f, fraction)) - 1.0f;
                // The clip colour starts above 0 dB; a peak of exactly 0.0 keeps the normal
                // colour.
                g.setColour(held > 0.0f ? palette.meterClip : palette.text);
                g.fillRect(mx, 192.0f + offset, 2.0f, 30.0f);
            }
        }
        // Tested with the same 2 px margin that repaintMonitorReadings() may add for this text.
        // The RMS text below has no such margin in either place.
        if (clip.intersects(peakTextArea(channel).expanded(2)))
            text(g, tembra::ui::peakReadout(meter, ch, true), peakTextArea(channel), palette.text, peakTextHeight, true, left);
        if (clip.intersects(rmsTextArea(channel)))
            text(g, rmsText(channel), rmsTextArea(channel), palette.textSecondary, rmsTextHeight, false, right);
    }
    if (clip.intersects(statusArea))
    {
        const bool overload = meter.clip[0] || meter.clip[1];
        text(g, statusText(), statusTextBounds, overload ? palette.meterClip : palette.roleColour(0), 17.0f, true, left);
    }
}
