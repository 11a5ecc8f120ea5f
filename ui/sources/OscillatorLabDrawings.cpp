// What the oscillator lab paints itself: column panels and headings, the
// engine view's source-field boxes and source pictures (one cycle of the
// reference wave and the twelve-second drift trace), the FM view's header
// with the algorithm picture, and the visual tick that repaints a source
// picture only when its wave or drift changed.
#include "ui/sources/Tembra3OscillatorLabPanel.h"

#include "plugin/processor/PluginProcessor.h"
#include "engine/oscillators/SourceEngine.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Typography.h"
#include "ui/sources/SourcePictures.h"
#include "ui/tiles/SourceReferenceWave.h"

#include <cmath>
#include "ui/foundation/ShowingCheck.h"

namespace
{
using tembra::SourceEngine;

// Shared by the headings, captions and hints below. The string goes to the i18n helper in English,
// so callers pass the English wording and not a translated one.
void text(juce::Graphics& g, const juce::String& english, juce::Rectangle<int> area, juce::Colour colour, float size,
          bool bold = false)
{
    g.setColour(colour);
    g.setFont(tembra::ui::style::font(size, bold));
    tembra::ui::i18n::drawFittedText(g, english, area, juce::Justification::centredLeft, 1, 0.72f);
}

juce::String oscillatorLetter(int index) { return juce::String::charToString(static_cast<juce::juce_wchar>('A' + index)); }

// Links (modulator, target) and carriers of the six algorithms; others: no links, carrier 1.
struct Algorithm
{
    std::vector<std::pair<int, int>> links;
    std::vector<int> carriers;
};
// Index 0 is the chain 4 to 3 to 2 to 1 with 1 as the sole carrier; index 5 has no links and four
// carriers. drawAlgorithm draws an arc for each link and an OUT arrow for each carrier, so an
// entry here fully decides the picture.
Algorithm algorithmOf(int index)
{
    switch (index)
    {
        case 0: return { { { 4, 3 }, { 3, 2 }, { 2, 1 } }, { 1 } };
        case 1: return { { { 4, 1 }, { 3, 1 }, { 2, 1 } }, { 1 } };
        case 2: return { { { 4, 3 }, { 2, 1 } }, { 1, 3 } };
        case 3: return { { { 4, 3 }, { 3, 1 }, { 2, 1 } }, { 1 } };
        case 4: return { { { 4, 2 }, { 3, 2 }, { 2, 1 } }, { 1 } };
        case 5: return { {}, { 1, 2, 3, 4 } };
        default: return { {}, { 1 } };
    }
}

} // namespace

// Four columns share the width less three gaps of 12. At a width of 1236 a column is 300 wide, so
// oscillator 1 starts at 18 + 312 = 330 and its picture is 264 wide. paint repeats this column
// arithmetic, and refreshVisuals repaints just this rectangle, so both must stay in step with it.
juce::Rectangle<int> Tembra3OscillatorLabPanel::sourceArea(int oscillator) const
{
    const int c = (getWidth() - 36) / 4;
    return { 18 + oscillator * (c + 12), 174, c - 36, 165 };
}

// Used by the tick and by the first paint alike, so the values that are compared and the values
// that are drawn come from the same reading.
void Tembra3OscillatorLabPanel::readSourcePicture(int index, std::array<float, 256>& wave, float& drift) const
{
    wave = tembraSourceReferenceWave(processor, index, this, true, nullptr);
    drift = tembra::ui::sourcepicture::drawnCents(effective(processor.getOscillatorSourceParameterId(index, "Drift")));
}

// Does nothing while the panel is hidden or in FM mode. Otherwise each tick first renews the field
// and the greying of every oscillator, whether or not its picture changed, and then compares the
// picture with the cache.
void Tembra3OscillatorLabPanel::refreshVisuals()
{
    if (!tembra::ui::showing(*this) || fmMode)
        return;
    for (int i = 0; i < oscillatorCount; ++i)
    {
        refreshSourceField(i);
        refreshSourceControlAvailability(i);
        std::array<float, 256> wave;
        float drift = 0.0f;
        readSourcePicture(i, wave, drift);
        const auto slot = (size_t) i;
        // The comparison is exact, so the smallest change in wave or drift repaints. An invalid
        // cache entry counts as changed, whatever it holds.
        if (waveCacheValid[slot] && wave == referenceWaves[slot] && drift == driftCents[slot])
            continue;
        referenceWaves[slot] = wave;
        driftCents[slot] = drift;
        waveCacheValid[slot] = true;
        ++sourceRepaints[slot];
        repaint(sourceArea(i));
    }
}

void Tembra3OscillatorLabPanel::paint(juce::Graphics& g)
{
    const auto* look = dynamic_cast<const Tembra3LookAndFeel*>(&getLookAndFeel());
    // The colours come from the palette of this look-and-feel, so under any other one the panel
    // paints nothing.
    if (look == nullptr)
        return;
    const auto& palette = look->getPalette();
    const int W = getWidth(), H = getHeight();
    // Must match the column width in sourceArea. t is the width of one detail slot: a column of
    // 300 gives (300 - 44) / 2 = 128, and two slots fit side by side.
    const int c = (W - 36) / 4;
    const int t = (c - 44) / 2;

    if (fmMode)
    {
        tembra::ui::module::panel(g, juce::Rectangle<int>(0, 0, W, 220).toFloat(), palette, palette.roleColour(3), false,
                                  false);
        text(g, "ALGORITHM", { 18, 12, 310, 18 }, palette.textSecondary, 11.0f);
        text(g, "INDEX MODULATION", { 351, 12, 230, 18 }, palette.textSecondary, 11.0f);
        text(g, "FM ENGINE / OSCILLATORS", { W - 604, 12, 584, 18 }, palette.textSecondary, 11.0f);
        drawAlgorithm(g, palette, { 30, 112, 715, 48 });
        text(g,
             juce::String("Four operators / ")
                 + (processor.isOscillatorFmOwnBank(focusedOscillator) ? "OWN OSC " : "SHARED / selected OSC ")
                 + oscillatorLetter(focusedOscillator),
             { 18, 199, 730, 18 }, palette.textMuted, 11.0f);
    }

    for (int i = 0; i < oscillatorCount; ++i)
    {
        const auto slot = (size_t) i;
        const int e = 18 + i * (c + 12);
        const int y0 = fmMode ? 236 : 0;
        // Both modes end the column panels at H - 40, as 236 + H - 276 shows, which keeps the
        // footer text at H - 28 clear of them.
        const int h0 = fmMode ? H - 276 : H - 40;
        tembra::ui::module::panel(g, juce::Rectangle<int>(i * (c + 12), y0, c, h0).toFloat(), palette,
                                  palette.roleColour(i), false, false);
        text(g, fmMode ? "OPERATOR " + juce::String(i + 1) : "OSC " + oscillatorLetter(i),
             { e, fmMode ? 246 : 12, c - 36, 22 }, palette.text, 14.0f, true);
        // FM mode needs just the panel and the operator heading; the source picture and its
        // captions belong to the engine view.
        if (fmMode)
            continue;

        text(g, "ENGINE", { e, 32, c - 36, 16 }, palette.textSecondary, 11.0f);
        const int engine = processor.getOscillatorEngine(i);
        text(g,
             engine == static_cast<int>(SourceEngine::wavetable)     ? "TABLE SOURCE"
             : engine == static_cast<int>(SourceEngine::fmOperators) ? "OPERATOR SOURCE"
                                                                     : "BASE WAVE",
             { e, 96, c - 36, 16 }, palette.textSecondary, 11.0f);

        // Draws the box behind the read-only field. The parent paints before its children, so the
        // label's text lands on top. The half-pixel shift centres the one-pixel border on whole
        // pixels, and jmax keeps an empty field from giving a negative size.
        if (const auto& field = sourceLabels[slot]; field.isVisible())
        {
            const auto bounds = field.getBounds();
            g.setColour(palette.well);
            g.fillRoundedRectangle(bounds.toFloat(), 4.0f);
            g.setColour(palette.outline.withAlpha(0.65f));
            g.drawRoundedRectangle(static_cast<float>(bounds.getX()) + 0.5f, static_cast<float>(bounds.getY()) + 0.5f,
                                   static_cast<float>(juce::jmax(bounds.getWidth() - 1, 0)),
                                   static_cast<float>(juce::jmax(bounds.getHeight() - 1, 0)), 4.0f, 1.0f);
        }
        drawSource(g, palette, i, sourceArea(i));
        // Captions for the detail slots that show a menu. The wording is the menu's name, which
        // bindDetailSlot sets when it fills the menu; slots that show a dial are skipped, since
        // their menu is hidden.
        for (int k = 0; k < 2; ++k)
            if (const auto& menu = detailChoiceBoxes[slot][(size_t) k]; menu.isVisible())
                text(g, menu.getName(), { e + k * t + 4, 554, t, 20 }, palette.textSecondary, 11.0f);
    }

    text(g,
         fmMode ? "Drag the envelope points. Enter: exact value. Shift: fine. Escape: cancel."
                : "Mix engines freely. Hover a control for its role.",
         { 18, H - 28, W - 80, 24 }, palette.textMuted, 11.0f);
}

void Tembra3OscillatorLabPanel::drawAlgorithm(juce::Graphics& g, const Tembra3Palette& palette, juce::Rectangle<int> area)
{
    const int x = area.getX(), y = area.getY();
    const float cy = static_cast<float>(y + area.getHeight() / 2);
    // Operators count from 1 and stand 175 apart. With the area that paint passes, x = 30, they
    // sit at 80, 255, 430 and 605.
    const auto nodeX = [x](int op) { return static_cast<float>(x + 50 + 175 * (op - 1)); };

    const auto* value = processor.getParameterState().getRawParameterValue(boundFmPrefix + "Algorithm");
    const float raw = value != nullptr ? value->load() : 0.0f;
    // A missing parameter or a non-finite value falls back to algorithm 0, the chain. The finite
    // check comes before the cast because converting NaN or infinity to int is undefined.
    const auto algorithm = algorithmOf(std::isfinite(raw) ? static_cast<int>(raw) : 0);

    g.setColour(palette.textSecondary.withAlpha(0.6f));
    for (const auto& [from, to] : algorithm.links)
    {
        const float ax = nodeX(from), bx = nodeX(to);
        juce::Path arc;
        arc.startNewSubPath(ax, cy - 16.0f);
        // The control point lies above the area, and the curve rises half way to it. For y = 112
        // and a height of 48 the ends are at 120 and the control point at 104, so the arc peaks at
        // 112.
        arc.quadraticTo((ax + bx) / 2.0f, static_cast<float>(y) - 8.0f, bx, cy - 16.0f);
        g.strokePath(arc, juce::PathStrokeType(1.3f));
        g.drawArrow({ bx, cy - 29.0f, bx, cy - 16.0f }, 1.3f, 5.0f, 5.0f);
    }

    // Nodes follow the links so that their discs and rings cover the arc ends and arrow tips,
    // which reach 2 pixels inside the radius of 18.
    for (int op = 1; op <= 4; ++op)
    {
        const auto colour = palette.roleColour(op - 1);
        const float cx = nodeX(op);
        const juce::Rectangle<float> node(cx - 18.0f, cy - 18.0f, 36.0f, 36.0f);
        g.setColour(colour.withAlpha(0.12f));
        g.fillEllipse(node);
        g.setColour(colour);
        g.drawEllipse(node, 1.2f);
        g.setFont(tembra::ui::style::font(14.0f, true));
        g.drawText(juce::String(op), juce::Rectangle<float>(cx - 5.0f, cy - 9.0f, 14.0f, 18.0f),
                   juce::Justification::centred, false);
    }

    g.setColour(palette.textSecondary);
    for (const int op : algorithm.carriers)
    {
        const float cx = nodeX(op);
        // Starts one pixel below the ring. Algorithm 2, for example, gets arrows under operators 1
        // and 3.
        g.drawArrow({ cx, cy + 19.0f, cx, cy + 35.0f }, 1.0f, 4.0f, 4.0f);
        g.setFont(tembra::ui::style::font(10.0f, false));
        g.drawText(tembra::ui::i18n::tr("OUT"), juce::Rectangle<float>(cx - 17.0f, cy + 36.0f, 34.0f, 16.0f), juce::Justification::centred, false);
    }
}

void Tembra3OscillatorLabPanel::drawSource(juce::Graphics& g, const Tembra3Palette& palette, int oscillator,
                                           juce::Rectangle<int> area)
{
    const auto slot = (size_t) juce::jlimit(0, oscillatorCount - 1, oscillator);
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour(palette.well);
    g.fillRoundedRectangle(area.toFloat(), 4.0f);

    // The bottom 27 pixels are kept for the drift strip. A height of 165 leaves p = 138, so the
    // wave's centre is 69 below the top; under 28 the plot collapses to a flat line.
    const int p = h >= 28 ? h - 27 : 0;
    const int m = y + p / 2;
    g.setColour(palette.grid.withAlpha(0.5f));
    for (const int line : { y + p / 4, m, y + 3 * p / 4 })
        g.drawHorizontalLine(line, static_cast<float>(x), static_cast<float>(x + w));

    // A paint can come before the first visual tick, so the cache is filled here when needed.
    // Marking it valid lets the next tick skip a repaint if nothing has changed since.
    if (!waveCacheValid[slot])
    {
        readSourcePicture(oscillator, referenceWaves[slot], driftCents[slot]);
        waveCacheValid[slot] = true;
    }
    const auto colour = palette.roleColour(oscillator);
    // Points 0 to 255 span the full width. A plotted value of 1 moves 0.34 * p from the centre,
    // about 47 pixels for p = 138, and positive values go up.
    const auto wave = tembra::ui::sourcepicture::polyline(256, [&](int n) {
        return juce::Point<float>(static_cast<float>(x) + static_cast<float>(w) * static_cast<float>(n) / 255.0f,
                                  static_cast<float>(m)
                                      - tembra::ui::sourcepicture::plottedSample(referenceWaves[slot][(size_t) n])
                                            * static_cast<float>(p) * 0.34f);
    });
    // The wide, faint stroke goes under the thin one and forms a glow around it.
    g.setColour(colour.withAlpha(0.12f));
    g.strokePath(wave, juce::PathStrokeType(5.0f));
    g.setColour(colour);
    g.strokePath(wave, juce::PathStrokeType(1.4f));
    text(g, "SOURCE / BEFORE FILTERS", { x + 9, y + 9, juce::jmax(w - 18, 0), 15 }, palette.textMuted, 10.0f);

    const float d = tembra::ui::sourcepicture::drawnCents(effective(processor.getOscillatorSourceParameterId(oscillator, "Drift")));
    const auto cents = tembra::ui::sourcepicture::traceCents(d);
    const int inner = juce::jmax(w - 18, 0);
    // The drift label takes half the inner width, up to 125. For w = 264 that is 123 of 246, and
    // the trace keeps 246 - 123 - 29 = 94; the 29 covers the gap of 5 and the 23 wide time label.
    const int q = juce::jmin(inner / 2, 125);
    text(g, tembra::ui::i18n::format("PITCH DRIFT %1 ct", { juce::String(d, 1) }), { x + 9, y + h - 25, q, 25 }, palette.textMuted, 9.0f);

    const int left = x + 9 + q + 5;
    const int traceWidth = juce::jmax(inner - q - 29, 0);
    const int baseline = y + h - 13;
    g.setColour(palette.grid);
    g.drawHorizontalLine(baseline, static_cast<float>(left), static_cast<float>(left + traceWidth));
    const auto trace = tembra::ui::sourcepicture::polyline(tembra::ui::sourcepicture::tracePoints, [&](int n) {
        // The trace spans its width at n = 95. Vertically 24 cents move it 17 pixels, so 6 cents
        // give 4.25, with upward pitch drawn upward.
        return juce::Point<float>(static_cast<float>(left) + static_cast<float>(traceWidth * n) / 95.0f,
                                  static_cast<float>(baseline) - cents[(size_t) n] * 17.0f / 24.0f);
    });
    g.setColour(colour.withAlpha(0.8f));
    g.strokePath(trace, juce::PathStrokeType(1.0f));
    text(g, "12 s", { x + 9 + inner - 23, y + h - 25, 23, 25 }, palette.textMuted, 9.0f);
}
