// The browser's layout, painting and look-and-feel reaction: where every
// child goes in the TABLE LIBRARY and INSTRUMENTS views, the module frame,
// the preview title, the frame waterfall, the information strip and the
// source waveform strip of the region editor.
#include "ui/sources/Tembra3WavetableBrowser.h"
#include "ui/sources/Tembra3InstrumentRecorder.h"

#include "content/wavetables/Tembra3WavetableLibrary.h"
#include "engine/oscillators/WavetableBank.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/I18n.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/Tembra3LookAndFeel.h"
#include "ui/foundation/Tembra3SkinRegistry.h"
#include "ui/foundation/Typography.h"

#include <cmath>

namespace
{
// paintTablePreview() divides the line index by 10 to get a position from 0 to 1, so changing this
// count means changing that divisor too.
constexpr int waterfallLines = 11;
constexpr int waterfallPoints = 320;
constexpr int waterfallLevel = 8; // at most 256 partials

// Slices that never take more than what is left.
juce::Rectangle<int> left(juce::Rectangle<int>& r, int amount) { return r.removeFromLeft(std::max(amount, 0)); }
juce::Rectangle<int> right(juce::Rectangle<int>& r, int amount) { return r.removeFromRight(std::max(amount, 0)); }
juce::Rectangle<int> top(juce::Rectangle<int>& r, int amount) { return r.removeFromTop(std::max(amount, 0)); }
juce::Rectangle<int> bottom(juce::Rectangle<int>& r, int amount) { return r.removeFromBottom(std::max(amount, 0)); }

// Shifts the rectangle by half a pixel and shrinks it by one, so a one-pixel outline falls on
// whole pixels: 10, 20, 100 x 50 becomes 10.5, 20.5, 99 x 49. Sizes stop at zero for a collapsed
// column.
juce::Rectangle<float> panelRect(juce::Rectangle<int> r)
{
    return { static_cast<float>(r.getX()) + 0.5f, static_cast<float>(r.getY()) + 0.5f,
             std::max(static_cast<float>(r.getWidth()) - 1.0f, 0.0f), std::max(static_cast<float>(r.getHeight()) - 1.0f, 0.0f) };
}

// One sample of a 2048-point table at a 0..1 phase, linearly interpolated.
float tableAt(const float* table, double phase)
{
    // Phase 0.5 lands on index 1024. At phase 1 the index is held at 2047 with a fraction of 1, so
    // table[2048] is read: the table needs one extra point after its last.
    const double position = phase * tembra::WavetableBank::tableSize;
    const int index = std::min(static_cast<int>(position), tembra::WavetableBank::tableSize - 1);
    const float fraction = static_cast<float>(position - index);
    return table[index] + fraction * (table[index + 1] - table[index]);
}

void fillInset(juce::Graphics& g, juce::Rectangle<int> area, const Tembra3Palette& palette)
{
    g.setColour(palette.background.darker(0.15f));
    g.fillRoundedRectangle(area.toFloat(), 4.0f);
}
} // namespace

// Takes the palette from the component's look-and-feel, or a default one when that is of another
// type. The fallback is static because a reference to it is returned.
const Tembra3Palette& libraryPalette(const juce::Component& component)
{
    if (auto* lnf = dynamic_cast<Tembra3LookAndFeel*>(&component.getLookAndFeel()))
        return lnf->getPalette();
    static const Tembra3Palette fallback = Tembra3SkinRegistry::palette(Tembra3SkinId::spectral);
    return fallback;
}

void Tembra3WavetableBrowser::resized()
{
    auto area = getLocalBounds().reduced(20);
    // Leaves the upper band free for the header that paint() draws.
    top(area, 90);
    auto content = area;
    // Measured before any slicing, so the status row and the list column both take their share of
    // the full width.
    const int contentWidth = content.getWidth();

    // Toolbar row.
    auto row = top(content, 38);
    const auto place = [](juce::Component& c, juce::Rectangle<int> r) { c.setBounds(r); };
    // The row is consumed from the left, so the order of these calls is the order on screen, and
    // slices whose result is dropped are gaps. Once the row is used up, the controls that follow
    // get zero width instead of overlapping.
    place(targetCombo, left(row, 112));
    left(row, 8);
    // In the instruments view sourceCombo sits above the list instead, and bankCombo is not shown.
    if (!instrumentView)
    {
        place(sourceCombo, left(row, 140));
        left(row, 8);
        place(bankCombo, left(row, 160));
        left(row, 8);
    }
    place(searchField, left(row, 260));
    left(row, 6);
    place(resetButton, left(row, 122));
    left(row, 12);
    place(importButton, left(row, 112));
    if (instrumentView)
    {
        left(row, 9);
        place(importToLabel, left(row, 68));
        place(importGroupCombo, left(row, 162));
        left(row, 10);
    }
    left(row, 6);
    place(rescanButton, left(row, 84));
    left(row, 6);
    place(deleteButton, left(row, 110));
    if (instrumentView)
    {
        left(row, 16);
        place(recordButton, left(row, 170));
    }
    else
    {
        left(row, 18);
        place(autoAuditionButton, left(row, 94));
        left(row, 6);
        place(replayButton, left(row, 38));
    }
    // The artwork takes what the toolbar leaves, less a 12-pixel gap and at most 380: with 300
    // left it is 288 wide. It also reaches 36 pixels up into the header band.
    const int artworkWidth = std::min(380, std::max(row.getWidth() - 12, 0));
    artwork.setBounds(row.getRight() - artworkWidth, row.getY() - 36, artworkWidth, row.getHeight() + 36);

    // Status row, list column and preview column.
    top(content, 12);
    // Cut before the columns are split, so the status row spans both of them.
    auto status = bottom(content, 32);
    place(resultCountLabel, left(status, std::min(contentWidth / 3, 220)));
    place(statusLabel, status);
    bottom(content, 8);
    // A third of the width up to 540: a content width of 1500 gives 500, one of 1800 gives 540.
    listColumn = left(content, std::min(contentWidth / 3, 540));
    left(content, 12);
    previewColumn = content;
    // The recorder covers the whole preview column. It is created lazily, and showRecorder() calls
    // resized() afterwards to reach this line.
    if (recorder != nullptr)
        recorder->setBounds(previewColumn);

    auto list = listColumn;
    if (instrumentView)
    {
        auto filters = top(list, 34).reduced(5, 1);
        // Taken from the right, so the group filter gets whatever width remains.
        place(groupCreateButton, right(filters, 78));
        right(filters, 7);
        place(sourceCombo, right(filters, 136));
        right(filters, 7);
        place(groupFilterCombo, filters);
        top(list, 5);
    }
    place(wavetableList, list);

    // The same 22-pixel margin is computed again in paint() for the title; keep both in step.
    auto inner = previewColumn.reduced(22);
    const auto title = top(inner, 46);
    // Of the 46-pixel title band, paint() writes the name in the upper 20 and the recipient label
    // fills the last 24.
    recipientLabel.setBounds(title.getX(), title.getY() + 22, title.getWidth(), 24);
    auto actions = bottom(inner, 30);
    // Both views share this button, so it is cut first and the placing methods carry on to its
    // left.
    place(assignButton, right(actions, 148));

    // The other view's controls take no place.
    for (auto* c : std::initializer_list<juce::Component*> {
             &groupFilterCombo, &importGroupCombo, &importToLabel, &groupCreateButton, &groupMoveButton, &recordButton,
             &rawSampleButton, &autoPlayButton, &playPatchButton, &sampleList, &bankCombo, &autoAuditionButton,
             &replayButton, &regionButton, &startSlider, &endSlider, &startLabel, &endLabel, &grainCombo, &grainLabel })
    {
        // Whatever in the list above is not named here counts as a table control. A new instrument
        // control therefore has to be entered in both places, or it loses its bounds in its own
        // view.
        const bool instrumentControl = c == &groupFilterCombo || c == &importGroupCombo || c == &importToLabel
                                       || c == &groupCreateButton || c == &groupMoveButton || c == &recordButton
                                       || c == &rawSampleButton || c == &autoPlayButton || c == &playPatchButton
                                       || c == &sampleList;
        // Empty bounds keep a control from being drawn or clicked without touching its visibility
        // flag.
        if (instrumentControl != instrumentView)
            c->setBounds({});
    }

    if (instrumentView)
        placeInstruments(inner, actions);
    else
        placeTableLibrary(inner, actions);
}

// Both rectangles arrive by value, so slicing them does not disturb the caller. The action row is
// filled from the right, with the move button alone at the left, and the middle is cut from the
// bottom up so that the map takes the remaining height.
void Tembra3WavetableBrowser::placeInstruments(juce::Rectangle<int> middle, juce::Rectangle<int> actions)
{
    right(actions, 8);
    playPatchButton.setBounds(right(actions, 116));
    right(actions, 8);
    rawSampleButton.setBounds(right(actions, 116));
    right(actions, 8);
    autoPlayButton.setBounds(right(actions, 108));
    groupMoveButton.setBounds(left(actions, 132));

    const int innerX = middle.getX(), innerWidth = middle.getWidth();
    sampleList.setBounds(bottom(middle, 148).reduced(2));
    const auto caption = bottom(middle, 23);
    sampleCaption = { innerX + 2, caption.getY(), std::max(innerWidth - 4, 0), caption.getHeight() };
    mapFooter = bottom(middle, 33);
    // List, caption and footer use 148 + 23 + 33 = 204 pixels, so a middle of 500 leaves a map 296
    // high, or 292 after the inset.
    mapArea = middle.reduced(2);
    // Clears the areas that belong to the table view, so no stale rectangle survives a change of
    // view.
    tablePreview = {};
    regionCaption = {};
    // Publishes the map's place as "x y width height" in a component property; placeTableLibrary()
    // removes it again.
    getProperties().set("instrument.map.area", juce::String(mapArea.getX()) + " " + juce::String(mapArea.getY()) + " "
                                                   + juce::String(mapArea.getWidth()) + " " + juce::String(mapArea.getHeight()));
}

// Counterpart of placeInstruments(), reusing the same members with another meaning: mapArea holds
// the source waveform and mapFooter the information lines. Painting must therefore check the view
// before it reads them.
void Tembra3WavetableBrowser::placeTableLibrary(juce::Rectangle<int> middle, juce::Rectangle<int> actions)
{
    regionButton.setBounds(left(actions, 166));
    right(actions, 18);
    grainCombo.setBounds(right(actions, 112));
    grainLabel.setBounds(right(actions, 124));

    bottom(middle, 10);
    auto sliders = bottom(middle, 32);
    const int width = sliders.getWidth();
    // Splits the row into equal halves around a 12-pixel gap: 400 pixels give 194 + 12 + 194. In a
    // very narrow row the amount turns negative, which left() treats as zero.
    auto startHalf = left(sliders, std::min(width, width / 2 - 6));
    startLabel.setBounds(left(startHalf, 54));
    startSlider.setBounds(startHalf);
    left(sliders, 12);
    endLabel.setBounds(left(sliders, 42));
    endSlider.setBounds(sliders);
    bottom(middle, 6);
    regionCaption = bottom(middle, 22);
    bottom(middle, 6);
    mapArea = bottom(middle, 84); // the source waveform strip
    bottom(middle, 10);
    mapFooter = bottom(middle, 58); // the information strip
    bottom(middle, 8);
    // The slices above add up to 236 pixels, so a middle of 500 leaves 264 for the waterfall, less
    // the inset. It is the one part that grows with the window.
    tablePreview = middle.reduced(2);
    sampleCaption = {};
    getProperties().remove("instrument.map.area");
}

void Tembra3WavetableBrowser::lookAndFeelChanged()
{
    const auto& palette = libraryPalette(*this);
    // The placeholder has its own colour, so it must be set again whenever the skin changes, as
    // must the label and list colours below.
    tembra::ui::i18n::setPlaceholder(searchField, instrumentView ? "Search instruments..." : "Search wavetables...",
                                     palette.textMuted);
    recipientLabel.setColour(juce::Label::textColourId, palette.textSecondary);
    for (auto* list : { &wavetableList, &sampleList })
    {
        list->setColour(juce::ListBox::backgroundColourId, palette.well.withAlpha(0.56f));
        list->setColour(juce::ListBox::outlineColourId, palette.outline.withAlpha(0.24f));
        auto& bar = list->getVerticalScrollBar();
        bar.setColour(juce::ScrollBar::backgroundColourId, palette.well);
        bar.setColour(juce::ScrollBar::thumbColourId, palette.accent.withAlpha(0.85f));
        bar.setColour(juce::ScrollBar::trackColourId, palette.outline.withAlpha(0.5f));
    }
    // The artwork is refreshed here too, so the tile is set up again under the new look.
    refreshArtwork();
    repaint();
}

void Tembra3WavetableBrowser::paint(juce::Graphics& g)
{
    namespace module = tembra::ui::module;
    const auto& palette = libraryPalette(*this);
    const auto bounds = getLocalBounds();
    module::backdrop(g, bounds, palette, palette.accent);
    module::header(g, bounds, palette, instrumentView ? "SOURCES / INSTRUMENTS" : "SOURCES / TABLE LIBRARY",
                   instrumentView ? "Import or record an instrument and inspect its samples and playable zones."
                                  : "Explore frames, shape source regions and assign a table to each oscillator.",
                   false, false);
    module::panel(g, panelRect(listColumn), palette, palette.accent, false, false);
    module::panel(g, panelRect(previewColumn), palette, palette.roleAccent1, true, false);

    // Looked up by id on each paint instead of keeping a pointer, so an entry that has left the
    // library shows the prompt text.
    const auto* entry = selectedId.isEmpty() ? nullptr : processor.getWavetableLibrary().findEntry(selectedId);
    const auto titleArea = juce::Rectangle<int>(previewColumn.getX() + 22, previewColumn.getY() + 22,
                                                std::max(previewColumn.getWidth() - 44, 0),
                                                std::max(std::min(previewColumn.getHeight() - 44, 20), 0));
    g.setColour(palette.text);
    g.setFont(tembra::ui::style::font(16.0f, true));
    // The entry's name is drawn as stored, with its alignment chosen from the text itself, while
    // the fixed prompts go through i18n.
    if (entry != nullptr)
        tembra::ui::typography::drawFittedText(g, entry->name, titleArea,
                                               tembra::ui::i18n::textAlignment(entry->name, juce::Justification::centredLeft),
                                               1, 0.72f);
    else
        tembra::ui::i18n::drawFittedText(g, instrumentView ? "Select an instrument" : "Select a wavetable", titleArea,
                                         juce::Justification::centredLeft, 1, 0.72f);

    if (instrumentView)
    {
        fillInset(g, mapArea, palette);
        g.setColour(palette.textSecondary);
        g.setFont(tembra::ui::style::font(12.0f, false));
        // The map needs a bank that carries an instrument sample; a missing bank or a plain table
        // leads to a message instead.
        if (previewBank != nullptr && previewBank->sample() != nullptr)
        {
            if (sampleCaption.getWidth() >= 1 && sampleCaption.getHeight() >= 1)
                tembra::ui::i18n::drawFittedText(g, "SAMPLES  /  Select a row to locate its root key", sampleCaption,
                                                 juce::Justification::centredLeft, 1, 1.0f);
            paintInstrumentMap(g, *previewBank->sample(), palette);
        }
        else
        {
            // Order matters: a pending preview is reported first, then a missing selection. What
            // remains is a selected entry whose preview could not be had.
            const char* text = previewCancel != nullptr ? "Loading instrument samples..."
                               : selectedId.isEmpty()  ? "Import an SFZ file to see its playable zones."
                                                       : "Instrument preview is unavailable.";
            tembra::ui::i18n::drawFittedText(g, text, mapArea.reduced(16), juce::Justification::centred, 2, 0.72f);
        }
        // Everything below uses areas that are empty or mean something else in the instruments
        // view.
        return;
    }
    paintTablePreview(g, palette);
    // The information lines need an entry, whereas the source strip has its own prompt and is
    // drawn either way.
    if (entry != nullptr)
        paintInformation(g, palette);
    paintSourceStrip(g, palette);
}

void Tembra3WavetableBrowser::paintTablePreview(juce::Graphics& g, const Tembra3Palette& palette)
{
    const auto r = tablePreview;
    fillInset(g, r, palette);
    g.setColour(palette.outline.withAlpha(0.55f));
    for (int k = 1; k <= 9; ++k)
    {
        // Multiplying before dividing spreads the rounding over the grid: at a width of 505 the
        // third line falls at 151, not at 3 x 50 = 150. The rows below do the same.
        const int x = r.getX() + k * r.getWidth() / 10;
        g.drawVerticalLine(x, static_cast<float>(r.getY()), static_cast<float>(r.getBottom()));
    }
    for (int k = 1; k <= 5; ++k)
    {
        const int y = r.getY() + k * r.getHeight() / 6;
        g.drawHorizontalLine(y, static_cast<float>(r.getX()), static_cast<float>(r.getRight()));
    }
    // With no bank the inset and its grid remain as an empty display.
    if (previewBank == nullptr || r.isEmpty())
        return;

    // Restores the clip region on return, so the drawing that follows in paint() is not confined
    // to this rectangle.
    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(r);
    const float x0 = static_cast<float>(r.getX()) + 3.0f, w0 = static_cast<float>(r.getWidth()) - 6.0f;
    // Peak height of one line, 19 percent of the area, so neighbouring lines overlap.
    const float h0 = static_cast<float>(r.getHeight()) - 6.0f, amplitude = static_cast<float>(r.getHeight()) * 0.19f;
    const int frames = previewBank->frameCount();
    const juce::PathStrokeType glowStroke(5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType lineStroke(1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    for (int i = 0; i < waterfallLines; ++i)
    {
        const float t = static_cast<float>(i) / 10.0f;
        // The first line's centre sits one amplitude above the lower inset and the last line's one
        // amplitude below the upper, so full-scale peaks stay inside. At a height of 200 the
        // centres run from 159 up to 41, with the middle line at 100.
        const float bottomY = static_cast<float>(r.getY()) + 3.0f + h0 - amplitude;
        const float topY = static_cast<float>(r.getY()) + 3.0f + amplitude;
        const float centre = bottomY + (topY - bottomY) * t;

        // Null tables stand for a bank without frames; the lines are then drawn flat.
        const float* lower = nullptr;
        const float* upper = nullptr;
        float fraction = 0.0f;
        if (frames > 0)
        {
            const float position = t * static_cast<float>(frames - 1);
            const int a = std::min(static_cast<int>(position), frames - 1);
            const int b = std::min(a + 1, frames - 1);
            fraction = position - static_cast<float>(a);
            lower = previewBank->table(a, waterfallLevel);
            upper = previewBank->table(b, waterfallLevel);
        }
        juce::Path wave;
        for (int k = 0; k < waterfallPoints; ++k)
        {
            const double u = static_cast<double>(k) / (waterfallPoints - 1);
            // The last point has u = 1, which wraps to phase 0, so the line ends on the value it
            // began with. The x position uses the unwrapped u and still reaches the right edge.
            const double phase = u - std::floor(u);
            float value = 0.0f;
            if (lower != nullptr)
            {
                const float va = tableAt(lower, phase);
                // Interpolates twice: within each frame's table, then between the two frames.
                value = va + fraction * (tableAt(upper, phase) - va);
            }
            const float x = x0 + w0 * static_cast<float>(u);
            // Subtracted because y grows downwards.
            const float y = centre - value * amplitude;
            if (k == 0)
                wave.startNewSubPath(x, y);
            else
                wave.lineTo(x, y);
        }
        const auto colour = palette.accent.interpolatedWith(palette.roleAccent1, t);
        // A copy closed along a base one amplitude below the centre; the original stays open, so
        // the strokes do not trace that base.
        juce::Path fill(wave);
        fill.lineTo(x0 + w0, centre + amplitude);
        fill.lineTo(x0, centre + amplitude);
        fill.closeSubPath();
        // Both ends share the same x, so the fade runs straight down from faint colour at the
        // crest to nothing at the base.
        g.setGradientFill(juce::ColourGradient(colour.withAlpha(0.065f), 0.0f, centre - amplitude, colour.withAlpha(0.0f), 0.0f,
                                               centre + amplitude, false));
        g.fillPath(fill);
        // Wide and faint first, then the thin line on top, which together read as a glow.
        g.setColour(colour.withAlpha(0.16f));
        g.strokePath(wave, glowStroke);
        g.setColour(colour.withAlpha(0.93f));
        g.strokePath(wave, lineStroke);
    }
}

void Tembra3WavetableBrowser::paintInformation(juce::Graphics& g, const Tembra3Palette& palette)
{
    const auto* entry = processor.getWavetableLibrary().findEntry(selectedId);
    if (entry == nullptr)
        return;
    // A pack name takes precedence over the entry's kind.
    const juce::String source = entry->bank.isNotEmpty()               ? "Preset Packs / " + entry->bank
                                : entry->kind == Tembra3WavetableLibrary::User ? juce::String("USER")
                                                                                : juce::String("FACTORY");
    // Frame count and size are stated only once the entry has been analysed.
    const juce::String layout = entry->analysed ? tembra::ui::i18n::format("%1 frames  x  %2 source samples",
                                                                           { juce::String(entry->frames), juce::String(entry->frameSize) })
                                                : juce::String("Frame layout will be analysed on first load");
    juce::StringArray lines { source + "  /  " + layout };
    // Added when source data is available; without it the last line moves up one place. 96000
    // samples at 48000 Hz read "2.000 s", and a rate of zero gives zero instead of a division by
    // it.
    if (sourceValid)
        lines.add(juce::String(sourceRate, 0) + " Hz  /  " + juce::String(sourceChannels)
                  + (sourceChannels == 1 ? " channel" : " channels") + "  /  "
                  + tembra::ui::i18n::format("%1 bit", { juce::String(sourceBits) }) + "  /  "
                  + juce::String(sourceRate > 0.0 ? static_cast<double>(sourceLength) / sourceRate : 0.0, 3) + " s");
    // The recording flag is tested before the frame count, so a recording with one frame is still
    // described as an audio scan.
    lines.add(entry->sampledAudio    ? "Audio scan: WT POS moves through the source recording."
              : entry->frames == 1 ? "Single cycle: WT POS has one frame; choose a source region below."
                                   : "Wavetable: WT POS morphs between detected frames.");

    g.setColour(palette.textSecondary);
    g.setFont(tembra::ui::style::font(12.0f, false));
    auto strip = mapFooter;
    // Each line takes 19 pixels, so three need 57 of the strip's 58. A fourth line would have no
    // room.
    for (const auto& line : lines)
        tembra::ui::i18n::drawText(g, line, top(strip, 19), juce::Justification::centredLeft);
}

void Tembra3WavetableBrowser::paintSourceStrip(juce::Graphics& g, const Tembra3Palette& palette)
{
    const auto strip = mapArea;
    fillInset(g, strip, palette);
    if (!sourceValid)
    {
        g.setColour(palette.textSecondary);
        g.setFont(tembra::ui::style::font(12.0f, false));
        tembra::ui::i18n::drawFittedText(g, "Select a wavetable to view its source and create a region.", strip.reduced(12),
                                         juce::Justification::centred, 2, 0.72f);
        return;
    }
    const float x1 = static_cast<float>(strip.getX()) + 2.0f, width = static_cast<float>(strip.getWidth()) - 4.0f;
    const float stripTop = static_cast<float>(strip.getY()) + 2.0f, height = static_cast<float>(strip.getHeight()) - 4.0f;
    const double start = startSlider.getValue() / 100.0, end = endSlider.getValue() / 100.0;
    // Turns the slider range into frames, first included and lastFrame excluded. Equal values mean
    // there is no frame range, and the edges and caption then follow the sliders as a time range.
    const auto [first, lastFrame] = Tembra3WavetableLibrary::regionFrameRange(sourceFrames, start, end);
    // At least 1, to keep the divisions below from dividing by zero.
    const float frames = static_cast<float>(std::max(sourceFrames, 1));
    // With a frame range the edge snaps to a frame boundary: for 64 frames, a first of 16 and a
    // lastFrame of 48 put the edges at a quarter and three quarters of the width, wherever exactly
    // the sliders stand.
    const float from = first != lastFrame ? x1 + width * static_cast<float>(first) / frames : x1 + width * static_cast<float>(start);
    const float to = first != lastFrame ? x1 + width * static_cast<float>(lastFrame) / frames : x1 + width * static_cast<float>(end);
    // Drawn before the peaks so that the tint lies behind the waveform.
    if (end > start)
    {
        g.setColour(palette.accent.withAlpha(0.12f));
        g.fillRect(juce::Rectangle<float>(from, stripTop, std::max(to - from, 0.0f), height));
    }

    const float centre = stripTop + height / 2.0f;
    g.setColour(palette.textSecondary);
    // Assumes peakHigh is as long as peakLow. Index 255 falls on the right edge, so the strip is
    // scaled for 256 columns.
    for (std::size_t k = 0; k < peakLow.size(); ++k)
    {
        const float x = x1 + width * static_cast<float>(k) / 255.0f;
        // Peaks beyond full scale are held at 1. The swing is 44 percent of the height to either
        // side, 35.2 pixels in a strip of 80.
        g.drawLine(x, centre - juce::jlimit(-1.0f, 1.0f, peakHigh[k]) * height * 0.44f, x,
                   centre - juce::jlimit(-1.0f, 1.0f, peakLow[k]) * height * 0.44f, 1.0f);
    }
    g.setColour(palette.accent);
    // Drawn after the peaks, so the edges stay visible across them.
    if (end > start)
        for (const float edge : { from, to })
            g.drawVerticalLine(juce::roundToInt(edge), stripTop, stripTop + height);

    const double duration = sourceRate > 0.0 ? static_cast<double>(sourceLength) / sourceRate : 0.0;
    g.setFont(tembra::ui::style::font(9.0f, false));
    if (end > start)
    {
        g.setColour(palette.textSecondary);
        namespace i18n = tembra::ui::i18n;
        // A time range is given in seconds, so a start of 0.25 in a 2-second source reads 0.500.
        // Frames are numbered from 1: first 16 and lastFrame 48 read "17 - 48", since the excluded
        // end equals the last included number.
        const juce::String caption
            = first == lastFrame ? i18n::format("SOURCE REGION  %1 - %2 s", { juce::String(start * duration, 3), juce::String(end * duration, 3) })
                                       + "  /  saved as a separate WAV"
                                 : i18n::format("FRAMES  %1 - %2", { juce::String(first + 1), juce::String(lastFrame) })
                                       + "  /  saved as a new User WAV";
        tembra::ui::i18n::drawText(g, caption, regionCaption, juce::Justification::centredLeft);
    }
    else
    {
        // Sliders that meet or cross replace the caption with a warning; shading and edges are
        // left out by the same test above.
        g.setColour(palette.roleAccent3);
        tembra::ui::i18n::drawText(g, "START must be before END.", regionCaption, juce::Justification::centredLeft);
    }
}
