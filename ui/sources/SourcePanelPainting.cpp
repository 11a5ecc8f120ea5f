// What the source panel paints itself: the full panel's headings, source
// box and footer, the compact cell's outline, the reference preview (wave or
// sample outline, drift readout and twelve-second trace), and the visual
// tick that repaints the preview only when what it shows changed.
#include "ui/sources/Tembra3SourceArchitecturePanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "engine/oscillators/SourceEngine.h"
#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/SourcePictures.h"
#include "ui/tiles/SourceReferenceWave.h"

#include <cmath>
#include "ui/foundation/ShowingCheck.h"
#include "ui/foundation/I18n.h"

namespace
{
using tembra::SourceEngine;
using Choice = Tembra3OscillatorEngineSelection::Choice;
constexpr int engineCode(SourceEngine engine) noexcept { return static_cast<int>(engine); }

// One line of text, centred left, in the given colour and size.
void caption(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour, float size)
{
    g.setColour(colour);
    g.setFont(tembra::ui::style::font(size, false));
    tembra::ui::i18n::drawFittedText(g, text, area, juce::Justification::centredLeft, 1, 0.72f);
}

// The sunken box behind the read-only source field.
void sourceFieldBox(juce::Graphics& g, juce::Rectangle<int> bounds, const Tembra3Palette& palette)
{
    g.setColour(palette.well);
    g.fillRoundedRectangle(bounds.toFloat(), 4.0f);
    g.setColour(palette.outline);
    // The half pixel offset centres the one pixel stroke on whole pixels, and the reduced size
    // keeps it inside the filled box.
    g.drawRoundedRectangle(static_cast<float>(bounds.getX()) + 0.5f, static_cast<float>(bounds.getY()) + 0.5f,
                           static_cast<float>(juce::jmax(bounds.getWidth() - 1, 0)),
                           static_cast<float>(juce::jmax(bounds.getHeight() - 1, 0)), 4.0f, 1.0f);
}

} // namespace

// The first matching test wins, so the order sets the priority: a visible Zaded type menu outranks
// an instrument, and an instrument outranks whatever engine is set beneath it.
juce::String Tembra3SourceArchitecturePanel::sourceHeading() const
{
    if (zadedModeBox.isVisible())
        return "ZADED TYPE / SOURCE";
    if (usesInstrument)
        return "INSTRUMENT SOURCE";
    const int engine = processor.getOscillatorEngine(focusedOscillator);
    if (engine == engineCode(SourceEngine::wavetable))
        return "TABLE SOURCE";
    if (engine == engineCode(SourceEngine::fmOperators))
        return "OPERATOR SOURCE";
    return isFullTable() ? "TABLE SOURCE" : "BASE WAVE";
}

juce::String Tembra3SourceArchitecturePanel::footerText() const
{
    const int osc = focusedOscillator;
    const int engine = processor.getOscillatorEngine(osc);
    // engineChoice holds a menu code while engine holds an engine number, which for the plain
    // engines is one lower. The two must not be compared with each other's constants.
    if (engineChoice == Choice::zadedSample)
        return "Stereo source sample before the voice filters and effects.";
    if (usesInstrument)
        return "The reference shows the sample before filters and effects. Playing a note shows its selected sample zone.";
    if (isFullTable())
        return "TABLE BLEND is 100%, so the classic wave has no audio role. Lower TABLE BLEND to use its saved base wave.";
    // FM Operators is menu choice 5 and so engine 4, which the range 1 to 6 below would also
    // catch; its own text has to be tested first.
    if (engine == engineCode(SourceEngine::fmOperators))
        return juce::String("Four operators / ") + (processor.isOscillatorFmOwnBank(osc) ? "OWN bank. " : "SHARED bank. ")
             + "Use FM OPERATORS for the complete operator bank.";
    if (engine >= 1 && engine <= 6)
        return "Source preview before filters and effects. Each source retains its own engine settings; filter "
               "selection remains independent.";
    // These engines borrow the first dial's help text, so the footer changes whenever that text
    // does.
    if (engine >= 7 && engine <= 13)
        return sourceDials[0].getHelpText();
    return "The reference shows the selected table before filters and effects. A single-frame table has no WAVE scan.";
}

void Tembra3SourceArchitecturePanel::paint(juce::Graphics& g)
{
    if (rackMode)
        return;
    // The palette comes from this look-and-feel class. Under any other one the cast gives null and
    // the panel paints nothing of its own.
    const auto* look = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel());
    if (look == nullptr)
        return;
    if (compactSource)
        paintCompactSource(g, look->getPalette());
    else
        paintFullSource(g, look->getPalette());
}

void Tembra3SourceArchitecturePanel::paintFullSource(juce::Graphics& g, const Tembra3Palette& palette)
{
    const int w = getWidth(), h = getHeight();
    // e and l repeat the formulas of resizeFullSource. They must stay equal to them, or the
    // captions drift away from the controls they head: SOURCE WARP ends at l + 23, just above its
    // menu at l + 27.
    const int e = w <= 532 ? 180 : juce::jmin(34 * w / 100, 540);
    const int l = juce::jmin(juce::jmax(h, 440), 622) - 264;
    tembra::ui::module::panel(g, getLocalBounds().toFloat(), palette, palette.roleColour(0), false, false);

    caption(g, "OSCILLATOR", { 18, 15, 138, 15 }, palette.textSecondary, 10.0f);
    caption(g, "POWER", { 168, 15, 110, 15 }, palette.textSecondary, 10.0f);
    caption(g, "SOURCE ARCHITECTURE", { 296, 15, w - 314, 15 }, palette.textSecondary, 10.0f);
    caption(g, sourceHeading(), { 18, 109, e - 36, 15 }, palette.textSecondary, 10.0f);
    caption(g, "ENGINE CHARACTER", { e + 18, 109, w - e - 36, 15 }, palette.textSecondary, 10.0f);

    if (sourceInfoLabel.isVisible())
        sourceFieldBox(g, sourceInfoLabel.getBounds(), palette);
    drawPreview(g, palette);

    if (detailChoiceBox.isVisible())
    {
        // The caption takes its place from the dial that the menu covers. It ends 36 pixels below
        // the dial's top, clear of the menu, which starts at 49.
        const auto p2 = sourceDials[4].getBounds();
        caption(g, detailChoiceCaption, { p2.getX() + 10, p2.getY() + 12, juce::jmax(p2.getWidth() - 20, 0), 24 },
                palette.textSecondary, 10.0f);
    }
    caption(g, "SOURCE WARP", { 18, l + 8, e - 36, 15 }, palette.textSecondary, 10.0f);

    // The footer fills the space under the lower dials. At h = 600 they end at 514, so the text
    // starts at 528 and has 54 pixels of height, ending 18 above the panel's edge.
    const int y = sourceDials[3].getBottom() + 14;
    g.setColour(palette.textMuted);
    g.setFont(tembra::ui::style::font(11.0f, false));
    tembra::ui::i18n::drawFittedText(g, footerText(), { e + 30, y, w - e - 60, juce::jmax(h - y - 18, 0) },
                                     juce::Justification::centredLeft, 5, 0.72f);
}

void Tembra3SourceArchitecturePanel::paintCompactSource(juce::Graphics& g, const Tembra3Palette& palette)
{
    const int w = getWidth(), h = getHeight();
    const int a = juce::jmax(w - 24, 0);
    const auto accent = palette.roleColour(focusedOscillator);
    tembra::ui::module::panel(g, getLocalBounds().toFloat(), palette, accent, false, false);

    g.setColour(accent.withAlpha(selected ? 0.85f : 0.28f));
    // An inset of 0.75 is half the selected stroke's width of 1.5, so the thicker outline still
    // lies wholly inside the component and is not clipped.
    g.drawRoundedRectangle(0.75f, 0.75f, juce::jmax(static_cast<float>(w) - 1.5f, 0.0f),
                           juce::jmax(static_cast<float>(h) - 1.5f, 0.0f), 5.0f, selected ? 1.5f : 0.75f);

    caption(g, "ENGINE", { 12, 42, a, 14 }, palette.textSecondary, 10.0f);
    caption(g, sourceHeading(), { 12, 98, a, 14 }, palette.textSecondary, 10.0f);
    if (sourceInfoLabel.isVisible())
        sourceFieldBox(g, sourceInfoLabel.getBounds(), palette);
    drawPreview(g, palette);
    if (detailChoiceBox.isVisible())
    {
        const auto p2 = sourceDials[4].getBounds();
        caption(g, detailChoiceCaption, p2.withHeight(17), palette.textSecondary, 10.0f);
    }
    caption(g, "SOURCE WARP", { 12, 526, a, 14 }, palette.textSecondary, 10.0f);
}

// Draws from the back forwards: the well and grid, then the sample outline or reference wave, then
// the drift strip. Painting also updates state, since it may fill the reference wave and records
// the drift shown, both of which refreshVisuals compares against.
void Tembra3SourceArchitecturePanel::drawPreview(juce::Graphics& g, const Tembra3Palette& palette)
{
    const auto box = previewBounds();
    const int x = box.getX(), y = box.getY(), W = box.getWidth(), H = box.getHeight();
    // At a height of 440 or less the full panel's preview has no height. In the compact cell the
    // same happens to the width at 24 or less.
    if (W <= 0 || (!compactSource && getHeight() <= 440) || (compactSource && getWidth() <= 24))
        return;

    g.setColour(palette.well);
    g.fillRoundedRectangle(box.toFloat(), 4.0f);

    // The plot gives up 32 pixels at the top for the label and 35 at the bottom for the drift
    // strip. The compact preview is 118 high, so its plot gets 51.
    const int f = juce::jmax(H - 67, 0);
    const int top = y + 32;
    const int centre = top + f / 2;
    const int span = juce::jmax(W - 12, 0);
    g.setColour(palette.grid.withAlpha(0.5f));
    for (const int line : { top + f / 4, centre, top + 3 * f / 4 })
        g.drawHorizontalLine(line, static_cast<float>(x + 6), static_cast<float>(x + 6 + span));

    const int osc = focusedOscillator;
    const auto accent = palette.roleColour(osc);
    const juce::Rectangle<int> label { x + 9, y + 9, juce::jmax(W - 18, 0), 15 };
    if (usesInstrument || engineChoice == Choice::zadedSample)
    {
        // Without a bank or a sample the outline is left out, but the grid, label and drift strip
        // still appear. Wave is a percentage here, so 25 is passed on as 0.25.
        if (const auto bank = processor.getOscillatorWavetableBank(osc); bank != nullptr && bank->sample() != nullptr)
            instrumentWaveform.draw(g, { x + 6, top, span, f }, bank, playbackPosition,
                                    static_cast<float>(effective(processor.getOscillatorSourceParameterId(osc, "Wave")) * 0.01), accent, palette.well, palette.text);
        caption(g, "SAMPLE / BEFORE CLOUD AND FILTERS", label, palette.textMuted, 9.0f);
    }
    else
    {
        // The wave is worked out here only if no valid one is cached. Usually refreshVisuals has
        // already stored it, and painting then just plots the copy.
        if (!referenceValid)
        {
            if (preview == nullptr)
                preview = std::make_unique<Tembra3SourcePreview>();
            referenceWave = tembraSourceReferenceWave(processor, osc, this, true, preview.get());
            referenceValid = true;
        }
        // The 256 points run from the left to the right end of the grid lines. A sample of 1 rises
        // 0.33 of the plot height, so even the plotting limit of 1.2 reaches about 0.4 and stays
        // within the half above or below the centre.
        const auto wave = tembra::ui::sourcepicture::polyline(256, [&](int i) {
            return juce::Point<float>(static_cast<float>(x + 6) + static_cast<float>(i * span) / 255.0f,
                                      static_cast<float>(centre)
                                          - 0.33f * static_cast<float>(f)
                                                * tembra::ui::sourcepicture::plottedSample(referenceWave[(size_t) i]));
        });
        tembra::ui::module::trace(g, wave, accent, 1.4f);
        caption(g, "SOURCE REFERENCE / BEFORE CLOUD AND FILTERS", label, palette.textMuted, 9.0f);
    }

    const double drift = effective(processor.getOscillatorSourceParameterId(osc, "Drift"));
    driftCache = drift;
    caption(g, tembra::ui::i18n::format("DRIFT %1 ct", { juce::String(drift, 1) }), { x + 9, y + H - 29, 100, 29 }, palette.textMuted, 9.0f);

    const auto cents = tembra::ui::sourcepicture::traceCents(tembra::ui::sourcepicture::drawnCents(drift));
    const int y0 = y + H - 15;
    // 151 is the 114 pixels before the trace plus 37 after it, which leaves a 2 pixel gap before
    // the "12 s" label.
    const int length = juce::jmax(W - 151, 0);
    g.setColour(palette.grid);
    g.drawHorizontalLine(y0, static_cast<float>(x + 114), static_cast<float>(x + 114 + length));
    const auto trace = tembra::ui::sourcepicture::polyline(tembra::ui::sourcepicture::tracePoints, [&](int i) {
        // 24 cents are drawn as 19 pixels, so 12 cents lift the line by 9.5. A peak of 24 ends 34
        // pixels above the box's bottom edge, just inside the 35 kept free under the plot.
        return juce::Point<float>(static_cast<float>(x + 114) + static_cast<float>(length * i) / 95.0f,
                                  static_cast<float>(y0) - cents[(size_t) i] * 19.0f / 24.0f);
    });
    g.setColour(accent.withAlpha(0.8f));
    g.strokePath(trace, juce::PathStrokeType(1.0f));
    caption(g, "12 s", { x + juce::jmax(W, 18) - 35, y + H - 29, 26, 29 }, palette.textMuted, 9.0f);
}

void Tembra3SourceArchitecturePanel::repaintPreview()
{
    // This counts requests, not paints: JUCE may merge several repaint calls into one.
    ++previewRepaints;
    repaint(previewBounds());
}

// Compares the processor's present state with what was last shown and asks for a repaint on a
// difference. A null positions pointer leaves the stored playback position as it is.
void Tembra3SourceArchitecturePanel::refreshVisuals(const std::array<tembra::InstrumentPlaybackPosition, 4>* positions)
{
    if (rackMode)
    {
        forEachCell([positions](Tembra3SourceArchitecturePanel& cell) { cell.refreshVisuals(positions); });
        return;
    }
    // Leaving before anything is stored means that a hidden panel keeps its old values, so changes
    // made meanwhile are still noticed on the first tick after it shows again.
    if (!tembra::ui::showing(*this))
        return;
    bool positionChanged = false;
    if (positions != nullptr)
    {
        const auto next = (*positions)[(size_t) focusedOscillator];
        positionChanged = next.region != playbackPosition.region || next.position != playbackPosition.position;
        playbackPosition = next;
    }

    const int osc = focusedOscillator;
    // A different kind of source makes the cached flags stale, and the branches below rely on
    // them. refresh() therefore takes over and the tick ends here.
    if (usesInstrument != processor.oscillatorUsesInstrument(osc) || engineChoice != processor.getOscillatorEngineChoice(osc)
        || usesOvertoneCopy != processor.usesOvertoneCopy(osc)
        || usesPartialDesign != processor.oscillatorUsesPartialDesign(osc)
        || usesWaveDesign != processor.oscillatorUsesWaveDesign(osc))
    {
        refresh();
        return;
    }
    updateAvailability();
    const double drift = effective(processor.getOscillatorSourceParameterId(osc, "Drift"));

    if (usesInstrument || engineChoice == Choice::zadedSample)
    {
        const auto bank = processor.getOscillatorWavetableBank(osc);
        const double start = effective(processor.getOscillatorSourceParameterId(osc, "Wave")) * 0.01;
        // The bank is remembered through a weak pointer, so this panel does not keep it alive.
        // Once it is destroyed, lock() gives null, and a new bank counts as a change.
        const bool sampleChanged = sampleBank.lock() != bank || start != sampleStart || drift != driftCache;
        sampleBank = bank;
        sampleStart = start;
        driftCache = drift;
        // The sample branch does not maintain the reference wave. Marking it invalid makes the
        // next tick or paint with an ordinary engine compute it afresh.
        referenceValid = false;
        if (positionChanged || sampleChanged)
            repaintPreview();
        return;
    }

    if (preview == nullptr)
        preview = std::make_unique<Tembra3SourcePreview>();
    const auto& wave = tembraSourceReferenceWave(processor, osc, this, true, preview.get());
    if (referenceValid && wave == referenceWave && drift == driftCache)
        return;
    // Storing the wave before asking for the repaint lets drawPreview use it without computing it
    // again.
    referenceWave = wave;
    driftCache = drift;
    referenceValid = true;
    repaintPreview();
}
