// The four oscillator cards of HOME: name, engine line and a live picture of
// what each oscillator plays (the wavetable at its position with faint
// neighbouring frames, the reference wave of a designed source, or the
// instrument's waveform), plus the oscillator functions the Ruvoro Vovo views
// share: stored and playing positions, the contrast through the filters and
// the sculpt law. [message]
#include "ui/home/Tembra3Dashboard.h"

#include "engine/oscillators/WavetableBank.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/filters/FilterMagnitudeResponse.h"
#include "ui/foundation/ModuleTrace.h"
#include "ui/foundation/PanelArt.h"
#include "ui/foundation/PolylineStroke.h"
#include "ui/foundation/ParameterDisplayBindings.h"
#include "ui/home/HomePaintKit.h"
#include "ui/home/HomeWellPainter.h"
#include "ui/tiles/SourceReferenceWave.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace
{
using namespace tembra::ui::home::paint;
using tembra::ui::style::TextRole;

// The scene bank whose first target pulls the stored wavetable position in oscillatorBasePosition;
// with another bank active the stored value stands.
constexpr int toneBank = 1;
constexpr int traceTable = 8;      // at most 256 partials
constexpr int wavePoints = 192;    // per wavetable trace
constexpr int designedPoints = 256;
// A preview wave holds two such cycles, 256 samples, so a trace of one cycle may read index 128 as
// its right neighbour.
constexpr int cycleLength = 128;   // samples of one reference cycle
// Trace 3 lies in the middle of 0..6, where the offset d below is exactly 0: the main trace gets
// no position offset and no vertical shift.
constexpr int mainTrace = 3;       // of traces 0..6
// The floor of the contrast: filters that are fully closed dim a trace to 85 percent, never to
// nothing.
constexpr float minimumContrast = 0.85f;
const char* const positionIds[] = { "wavetablePosition", "osc2WavetablePosition", "osc3WavetablePosition",
                                    "osc4WavetablePosition" };

// Oscillators 0 and 1 share category 1, oscillator 2 takes category 2 and oscillator 3 category 3.
juce::Colour cardAccent(const Tembra3Palette& p, int i)
{
    return categoryAccent(p, i < 2 ? 1 : i == 2 ? 2 : 3);
}

// Table 8 of a frame at a cycle fraction 0..1, linearly interpolated (the
// guard sample makes index 2048 valid).
float tableSample(const tembra::WavetableBank& bank, int frame, float t)
{
    const float* table = bank.table(frame, traceTable);
    // With a table of 2048, t = 0.25 gives u = 512. At t = 1 the index clamps to 2047 and the
    // fraction becomes 1, so the result is the guard sample itself.
    const float u = t * static_cast<float>(tembra::WavetableBank::tableSize);
    const int a = std::clamp(static_cast<int>(u), 0, tembra::WavetableBank::tableSize - 1);
    return table[a] + (table[a + 1] - table[a]) * (u - static_cast<float>(a));
}

// The bank's wave at a position 0..1 between its frames.
float bankSample(const tembra::WavetableBank& bank, float position, float t)
{
    // An empty bank gives a flat line instead of reading a frame that does not exist.
    const int frames = bank.frameCount();
    if (frames == 0)
        return 0.0f;
    if (frames == 1)
        return tableSample(bank, 0, t);
    const int last = frames - 1;
    // Five frames and position 0.6 give x = 2.4: 60 percent of frame 2 and 40 percent of frame 3.
    // At position 1 both indices are the last frame, so nothing past the end is read.
    const float x = position * static_cast<float>(last);
    const int a = std::clamp(static_cast<int>(x), 0, last);
    const int b = std::min(a + 1, last);
    const float f = x - static_cast<float>(a);
    const float lower = tableSample(bank, a, t);
    return lower + (tableSample(bank, b, t) - lower) * f;
}

// Brings a phase into 0 up to but not including 1, negative ones too: -0.25 becomes 0.75. A tiny
// negative value rounds to exactly 1 in float after the subtraction, so that case is folded to 0.
float wrapUnit(float t)
{
    const float w = t - std::floor(t);
    return w >= 1.0f ? 0.0f : w;
}
} // namespace

// Runs twice for a card. The still layer draws the panel, texts and grid and returns; the live
// layer draws only the well's moving content over them. Whatever changes with the sound has to
// stay in the live part, since the still part may be shown from a kept picture.
void Tembra3Dashboard::drawOscillator(juce::Graphics& g, int i, CardLayer layer) const
{
    const auto slot = static_cast<size_t>(i);
    const auto& box = oscillatorBoxes[slot];
    const float x = static_cast<float>(box.x), y = static_cast<float>(box.y);
    // The texts and captions at the left share 44 percent of the card's width, cut to whole
    // pixels: a card 200 wide gives 88.
    const int wp = static_cast<int>(0.44 * box.w);
    const auto well = oscillatorWell(i);
    const auto accent = cardAccent(palette, i);
    const bool enabled = oscillatorEnabled(i);
    const auto ink = enabled ? palette.text : palette.textMuted;
    const auto& facts = sourceFacts(i);
    const int engine = facts.engine;
    const bool instrument = facts.instrument;
    const int choice = facts.choice;

    if (layer == CardLayer::still)
    {
        tembra::ui::style::panelSurface(g, rect(box).toFloat().reduced(0.5f), palette, accent, enabled, false);
        const float bandWidth = static_cast<float>(std::max(box.w - 1, 0));
        g.setGradientFill({ palette.surface.brighter(enabled ? 0.13f : 0.075f), x + 1.5f, y + 1.5f,
                            juce::Colours::transparentBlack, x + 1.5f, y + 25.5f, false });
        g.fillRoundedRectangle({ x + 1.5f, y + 1.5f, bandWidth - 2.0f, 24.0f }, 6.0f);
        g.setColour(palette.outline.withAlpha(0.42f));
        g.drawLine(x + 1.5f, y + 26.0f, x + bandWidth - 0.5f, y + 26.0f, 1.0f);

        // The width under the title is at least 60 (203 - 143), so a narrow card cannot make it
        // negative.
        text(g, "OSC " + juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)),
             { box.x + 43, box.y + 1, std::max(box.w, 203) - 143, 24 }, TextRole::title, ink,
             juce::Justification::centredLeft);

        juce::String engineLine = processor.getOscillatorEngineDisplayName(i);
        // The wavetable's name follows only for engine 0, and there only with an instrument or
        // engine choice 1; otherwise the engine name stands alone.
        if (engine == 0 && (instrument || choice == 1))
            engineLine << "  /  " << processor.getOscillatorWavetableName(i);
        text(g, engineLine, { box.x + 14, box.y + 35, wp - 16, 20 }, TextRole::body,
             enabled ? palette.textSecondary : palette.textMuted, juce::Justification::centredLeft);

        g.setColour(palette.well);
        g.fillRoundedRectangle(well.toFloat(), 4.0f);
        gridLines(g, well.reduced(3).toFloat(), 7, 3, palette.grid.withAlpha(0.65f), 0.6f);
        // The muted label belongs to the still layer because the live layer returns early for a
        // disabled oscillator.
        if (!enabled)
            text(g, "MUTED", { box.x + 18, box.y + 64, std::max(wp - 26, 0), std::max(box.h - 79, 0) }, TextRole::small,
                 palette.textMuted, juce::Justification::centred);
        return;
    }
    // Over the well: what the oscillator plays.
    if (!enabled)
        return;

    const auto ownBank = processor.getOscillatorWavetableBank(i);
    // The same three conditions make sendWellsToWorker skip a well, so an instrument's waveform is
    // drawn here and not by the worker. The two tests have to stay alike.
    if (engine == 0 && instrument && ownBank != nullptr && ownBank->sample() != nullptr)
    {
        drawInstrumentPreview(g, i, well, accent, ownBank);
        return;
    }
    WellCaption caption = WellCaption::none;
    const float phase = wellPhase(i);
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(well);
    static const juce::Identifier displayModeId("displayMode"), displayPhaseId("displayPhase");
    // Hands the phase to the child component that covers this well. It is found by equal bounds,
    // so a child laid out even one pixel off the well gets neither property.
    for (auto* child : getChildren())
        if (child->getBounds() == well)
        {
            child->getProperties().set(displayModeId, 1);
            child->getProperties().set(displayPhaseId, static_cast<double>(phase));
        }

    // A frame the wells' worker drew for the page's pictures as they are.
    const auto* frame = wellPainter != nullptr && layerCache != nullptr && layerCache->drawingMarks()
                            ? wellPainter->shown()
                            : nullptr;
    // The worker's picture is used only if it was made for this well, under the current key, over
    // the same revision of the still picture and for the same pixels. Drop one test and a frame
    // from before a resize or a change of look could be pasted over the card.
    if (frame != nullptr && frame->drawn[slot] && frame->key == layerCache->currentKey()
        && frame->baseRevision[slot] == layerCache->baseRevision(i) && frame->pixels[slot] == layerCache->pixelsOf(well))
    {
        layerCache->copyIntoShown(frame->image, frame->pixels[slot]);
        ++wellsShownFromWorker;
        // The worker's frame carries no caption, so it is worked out again; the in-place branch
        // gets it from readWellTraces.
        caption = wellCaption(i);
    }
    else
    {
        // The scratch traces are a member reused from well to well, which is why readWellTraces
        // resets the trace count.
        readWellTraces(i, wellScratch, caption);
        tembra::ui::home::paintWellTraces(g, wellScratch, wellGlow);
    }
    // One line of at most 12 pixels at the top of the well; the clamps keep a very small card from
    // giving a negative size.
    const juce::Rectangle<int> labelArea { box.x + 18, box.y + 64, std::max(wp - 26, 0),
                                           std::min(std::max(box.h - 79, 0), 12) };
    const char* label = nullptr;
    switch (caption)
    {
        case WellCaption::paused:
        case WellCaption::pausedShape: label = "PAUSED"; break;
        case WellCaption::liveShape: label = "LIVE SHAPE"; break;
        case WellCaption::shape: label = "SHAPE"; break;
        case WellCaption::sample: label = "SAMPLE"; break;
        case WellCaption::oneFrame: label = "1 FRAME"; break;
        case WellCaption::none: break;
    }
    // Both paused captions read the same, but only the plain one takes the stronger text colour; a
    // paused designed shape stays secondary.
    if (label != nullptr)
        text(g, label, labelArea, TextRole::micro, caption == WellCaption::paused ? palette.text : palette.textSecondary,
             juce::Justification::centredRight);
}

// A paused well keeps the phase stored for it, a sounding one follows telemetry, and a silent one
// returns 0, so its picture stands still at the start of the cycle.
float Tembra3Dashboard::wellPhase(int i) const
{
    const auto slot = static_cast<size_t>(i);
    if (oscPaused[slot])
        return pausedPhases[slot];
    return telemetryLive && telemetry.activeVoiceCount > 0 ? telemetry.oscillatorPhase[slot] : 0.0f;
}

// Both wellCaption and readWellTraces ask this, so the caption and the kind of trace cannot
// disagree.
bool Tembra3Dashboard::wellShowsDesignedShape(int i) const
{
    const auto& facts = sourceFacts(i);
    return facts.engine > 0 || facts.choice > 1000 || facts.waveDesign;
}

// The order decides: a designed shape comes first, then pause, then the sample, then the single
// frame. A paused bank of one frame therefore reads as paused, and a designed source never shows
// the one-frame caption.
Tembra3Dashboard::WellCaption Tembra3Dashboard::wellCaption(int i) const
{
    const auto slot = static_cast<size_t>(i);
    const bool paused = oscPaused[slot];
    const bool sounding = telemetryLive && telemetry.activeVoiceCount > 0;
    if (wellShowsDesignedShape(i))
        return paused ? WellCaption::pausedShape : sounding ? WellCaption::liveShape : WellCaption::shape;
    const auto& facts = sourceFacts(i);
    const auto ownBank = processor.getOscillatorWavetableBank(i);
    const bool ownSample = ownBank != nullptr && ownBank->sample() != nullptr;
    // Without a bank of its own the oscillator is judged by the factory bank. The reference stays
    // valid because ownBank is held until the method returns.
    const tembra::WavetableBank& bank = ownBank != nullptr ? *ownBank : tembra::WavetableBank::factory();
    if (paused)
        return WellCaption::paused;
    if (facts.engine == 0 && ownSample)
        return WellCaption::sample;
    if (bank.frameCount() == 1)
        return WellCaption::oneFrame;
    return WellCaption::none;
}

// The traces of an enabled well that does not show the instrument's waveform.
void Tembra3Dashboard::readWellTraces(int i, tembra::ui::home::WellTraces& w, WellCaption& caption) const
{
    const auto slot = static_cast<size_t>(i);
    const auto well = oscillatorWell(i);
    const auto accent = cardAccent(palette, i);
    const auto ownBank = processor.getOscillatorWavetableBank(i);
    const tembra::WavetableBank& bank = ownBank != nullptr ? *ownBank : tembra::WavetableBank::factory();

    const bool paused = oscPaused[slot];
    const float phase = wellPhase(i);
    float position, energy, contrast;
    const PreviewWave* wavePointer = nullptr;
    if (paused)
    {
        // The offset kept at the pause is added to the current base position, so turning the
        // position control still moves the faint neighbours of a paused well. The main trace does
        // not follow, as it is read from the kept wave.
        position = std::clamp(oscillatorBasePosition(i) + pausedPositionOffsets[slot], 0.0f, 1.0f);
        energy = pausedEnergies[slot];
        contrast = pausedContrasts[slot];
        wavePointer = &pausedWaves[slot];
    }
    else
    {
        position = oscillatorPosition(i);
        energy = animation.outputEnergy;
        contrast = oscillatorContrast(i);
        wavePointer = &referenceWave(i);
    }
    const PreviewWave& wave = *wavePointer;
    caption = wellCaption(i);

    // The traces keep 8 pixels clear on each side, and M is the vertical middle of what remains. A
    // well under 16 pixels gives a size of 0, not a negative one.
    const float X = static_cast<float>(well.getX() + 8);
    const float W = static_cast<float>(std::max(well.getWidth() - 16, 0));
    const float H = static_cast<float>(std::max(well.getHeight() - 16, 0));
    const float M = static_cast<float>(well.getY() + 8) + H / 2.0f;
    w.wide = lastQuality > 1;
    w.traceCount = 0;

    if (wellShowsDesignedShape(i))
    {
        auto& t = w.traces[0];
        w.traceCount = 1;
        t.main = true;
        t.count = designedPoints;
        t.width = 1.5f;
        t.colour = accent.interpolatedWith(palette.text, 0.5f * energy).withAlpha(contrast);
        for (int j = 0; j < designedPoints; ++j)
        {
            // The 256 points span two cycles, and the phase shifts the start: phase 0.25 starts at
            // sample 32, and point 255 then reads 287 - 256 = 31. The right neighbour wraps the
            // same way, so there is no step at the seam.
            const float k = std::fmod(static_cast<float>(cycleLength) * phase + static_cast<float>(j), 256.0f);
            const int a = std::clamp(static_cast<int>(k), 0, 255);
            const float v = wave[static_cast<size_t>(a)]
                            + (wave[static_cast<size_t>((a + 1) % 256)] - wave[static_cast<size_t>(a)])
                                  * (k - static_cast<float>(a));
            // Screen y grows downwards, hence the minus: with H = 100 a sample of 1 lies 38 pixels
            // above the middle. Designed shapes are not passed through sculptSample.
            t.points[static_cast<size_t>(j)] = { X + W * static_cast<float>(j) / 255.0f, M - 0.38f * H * v };
        }
        return;
    }

    for (int n = 6; n >= 0; --n)
    {
        const bool main = n == mainTrace;
        // Below quality 2 only the main trace is made and sits at index 0; otherwise it is at
        // index 3. The main flag tells it apart, not its place.
        if (!main && lastQuality < 2)
            continue;
        auto& t = w.traces[static_cast<size_t>(w.traceCount++)];
        // d runs from -0.5 to 0.5. Trace 6 shows the bank at position + 0.13 and lies 6 pixels
        // lower, trace 0 shows position - 0.13 and lies 6 pixels higher; near the ends the
        // position is clamped.
        const float d = static_cast<float>(n) / 6.0f - 0.5f;
        const float p = std::clamp(position + 0.26f * d, 0.0f, 1.0f);
        t.main = main;
        t.count = wavePoints;
        for (int m = 0; m < wavePoints; ++m)
        {
            // Dividing by 191 puts the last point a full cycle after the first, so both ends show
            // the same sample.
            const float u0 = wrapUnit(phase + static_cast<float>(m) / static_cast<float>(wavePoints - 1));
            float v;
            if (main)
            {
                // The main trace is read from the source's reference wave, while the faint ones
                // come straight from the bank. wrapUnit keeps u below 128, so a + 1 is at most
                // 128, inside the 256 samples.
                const float u = static_cast<float>(cycleLength) * u0;
                const int a = std::clamp(static_cast<int>(u), 0, cycleLength - 1);
                v = wave[static_cast<size_t>(a)]
                    + (wave[static_cast<size_t>(a + 1)] - wave[static_cast<size_t>(a)]) * (u - static_cast<float>(a));
            }
            else
                v = bankSample(bank, p, u0);
            v = sculptSample(v, i);
            t.points[static_cast<size_t>(m)] = { X + W * static_cast<float>(m) / static_cast<float>(wavePoints - 1),
                                                  M - 0.36f * H * v + 12.0f * d };
        }
        if (main)
        {
            // Output energy thickens the line from 1.35 to 2 pixels at energy 1 and moves its
            // colour up to 55 percent towards the text colour.
            t.width = 1.35f + 0.65f * energy;
            t.colour = accent.interpolatedWith(palette.text, 0.55f * energy).withAlpha(contrast);
        }
        else
        {
            t.width = 0.8f;
            t.colour = accent.withAlpha(0.12f * contrast);
        }
    }
}

void Tembra3Dashboard::drawInstrumentPreview(juce::Graphics& g, int i, juce::Rectangle<int> area, juce::Colour accent,
                                             const std::shared_ptr<const tembra::WavetableBank>& bank) const
{
    const auto slot = static_cast<size_t>(i);
    tembra::InstrumentPlaybackPosition playback;
    // Without live telemetry, a sounding voice and a quality of at least 1, the playback position
    // keeps its default value.
    if (telemetryLive && lastQuality >= 1 && telemetry.activeVoiceCount > 0)
        playback = { telemetry.samplePlayback[slot].region, telemetry.samplePlayback[slot].position };

    // The label takes up to 10 pixels and the waveform the rest: a height of 60 leaves 48, split
    // into 10 and 38. At 12 or less both are 0, and the waveform's height never turns negative.
    const int labelH = std::min(std::max(area.getHeight() - 12, 0), 10);
    const int innerW = std::max(area.getWidth() - 12, 0);
    text(g, "SAMPLE", { area.getX() + 6, area.getY() + 6, innerW, labelH }, TextRole::micro, palette.textSecondary,
         juce::Justification::centredRight);
    const float start = displayValue("osc" + juce::String(i + 1) + "InstrumentStart", 0.0f) / 100.0f;
    instrumentWaveforms[slot].draw(g,
                                   { area.getX() + 6, area.getY() + 6 + labelH, innerW,
                                     std::max(area.getHeight() - 12, 0) - labelH },
                                   bank, playback, start, accent, palette.well, palette.text);
}

float Tembra3Dashboard::oscillatorBasePosition(int i) const
{
    const char* id = positionIds[std::clamp(i, 0, 3)];
    float p = value(id, 0.0f) / 100.0f;
    // The scene pulls the stored value towards its target by the vector amount: stored 0.4, target
    // 0.8 and amount 50 give 0.6. The effective value is asked for in percent, hence the factor of
    // 100 there and back.
    if (activeSceneBank() == toneBank)
        p += value("vectorAmount", 0.0f) / 100.0f * (sceneTarget(toneBank)[0] - p);
    return std::clamp(static_cast<float>(tembra::ui::effectiveParameterValue(*this, id, 100.0f * p, true)) / 100.0f,
                      0.0f, 1.0f);
}

float Tembra3Dashboard::oscillatorPosition(int i) const
{
    // While a voice sounds, the telemetry's position is taken as it is; the base position and
    // effective value count only in silence.
    if (telemetryLive && telemetry.activeVoiceCount > 0)
        return std::clamp(telemetry.oscillatorPosition[static_cast<size_t>(std::clamp(i, 0, 3))], 0.0f, 1.0f);
    const char* id = positionIds[std::clamp(i, 0, 3)];
    return std::clamp(
        static_cast<float>(tembra::ui::effectiveParameterValue(*this, id, 100.0f * oscillatorBasePosition(i), false))
            / 100.0f,
        0.0f, 1.0f);
}

const Tembra3Dashboard::SourceFacts& Tembra3Dashboard::sourceFacts(int i) const
{
    const int slot = std::clamp(i, 0, 3);
    // The facts are kept until the state count or the bank's address changes; without a state
    // counter they are read on each call. The result refers into the memo, so a later call for the
    // same oscillator can change what it shows.
    auto& memo = sourceFactsMemos[static_cast<size_t>(slot)];
    const std::uint64_t state = stateChanges != nullptr ? stateChanges->count() : 0;
    const void* bank = processor.getOscillatorWavetableBank(slot).get();
    if (memo.valid && stateChanges != nullptr && memo.state == state && memo.bank == bank)
        return memo.facts;
    // The count first: a change during the reads is read again next time.
    memo.state = state;
    memo.bank = bank;
    memo.facts = { processor.getOscillatorEngine(slot), processor.oscillatorUsesInstrument(slot),
                   processor.getOscillatorEngineChoice(slot), processor.oscillatorUsesWaveDesign(slot) };
    memo.valid = true;
    return memo.facts;
}

const Tembra3Dashboard::PreviewWave& Tembra3Dashboard::referenceWave(int i) const
{
    static const juce::Identifier effectiveFrameId { "tembraEffectiveFrame" };
    auto& memo = referenceWaveMemos[static_cast<size_t>(std::clamp(i, 0, 3))];
    const std::uint64_t state = stateChanges != nullptr ? stateChanges->count() : 0;
    const void* bank = processor.getOscillatorWavetableBank(i).get();
    // The effective values come from the frames published on this page and
    // its parents; each publish is a new object.
    bool same = memo.valid && stateChanges != nullptr && memo.state == state && memo.bank == bank;
    // The memo holds only if the published frames are the same objects in the same order and
    // number. The count is compared after the walk too: with two kept and one found, each match
    // succeeds but a frame has gone.
    size_t n = 0;
    for (const auto* c = static_cast<const juce::Component*>(this); c != nullptr; c = c->getParentComponent())
        if (const auto& frame = c->getProperties()[effectiveFrameId]; frame.getDynamicObject() != nullptr)
        {
            same = same && n < memo.frames.size() && memo.frames[n].getDynamicObject() == frame.getDynamicObject();
            ++n;
        }
    if (same && n == memo.frames.size())
        return memo.wave;

    // The frames are kept as whole values, not addresses. They hold their objects alive, so a
    // newly published frame cannot appear at an old address and pass for the kept one.
    memo.frames.clear();
    for (const auto* c = static_cast<const juce::Component*>(this); c != nullptr; c = c->getParentComponent())
        if (const auto& frame = c->getProperties()[effectiveFrameId]; frame.getDynamicObject() != nullptr)
            memo.frames.push_back(frame);
    // The count first: a change during the read is read again next time.
    memo.state = state;
    memo.bank = bank;
    const auto reference = tembraSourceReferenceWave(processor, i, this, true, nullptr);
    std::copy(reference.begin(), reference.end(), memo.wave.begin());
    memo.valid = true;
    return memo.wave;
}

float Tembra3Dashboard::oscillatorContrast(int i) const
{
    if (!telemetryLive || telemetry.activeVoiceCount <= 0)
        return 1.0f;
    // The stored values read below move the state count; the rest is the
    // telemetry's note, filter display and filter mixes.
    auto& memo = contrastMemos[static_cast<size_t>(std::clamp(i, 0, 3))];
    const std::uint64_t state = stateChanges != nullptr ? stateChanges->count() : 0;
    // Compares what liveContrast depends on. A further telemetry input read there has to be added
    // here and stored below, or the contrast would stay at its old value.
    if (memo.valid && stateChanges != nullptr && memo.state == state && memo.note == telemetry.note
        && memo.display == telemetry.filterDisplay && memo.mix1 == telemetry.frame.filter1Mix
        && memo.mix2 == telemetry.frame.filter2Mix)
        return memo.contrast;
    memo.state = state;
    memo.note = telemetry.note;
    memo.display = telemetry.filterDisplay;
    memo.mix1 = telemetry.frame.filter1Mix;
    memo.mix2 = telemetry.frame.filter2Mix;
    memo.contrast = liveContrast(i);
    memo.valid = true;
    return memo.contrast;
}

float Tembra3Dashboard::liveContrast(int i) const
{
    const juce::String N(std::clamp(i, 0, 3) + 1);
    const int route = whole(value("osc" + N + "FilterRoute", 0.0f)); // 0 Filter 1, 1 Filter 2, 2 Both, 3 Direct
    if (route >= 3)
        return 1.0f;
    const bool split = value("filterSplitMode", 0.0f) >= 0.5f;
    const int topology = split ? 3 : std::clamp(whole(value("filterRouting", 0.0f)), 0, 2);
    // Split mode forces the parallel formula of topology 3, and a source routed to both filters
    // then counts as filter 1 alone.
    const int path = route == 2 && split ? 0 : std::clamp(route, 0, 3);

    const auto openness = [this](int f) {
        const juce::String F(f + 1);
        // The filter is judged at the sixth harmonic of the note: note 69 gives 2640 Hz. Note 21
        // would give 165 Hz and is raised to the lower limit of 500.
        const double harmonic = 6.0 * 440.0 * std::exp2((telemetry.note - 69) / 12.0);
        const double db = tembra::ui::effectiveFilterPreviewDb(
            std::clamp(harmonic, 500.0, 12000.0), telemetry.filterDisplay[static_cast<size_t>(f)],
            telemetry.filterDisplay[static_cast<size_t>(2 + f)], filterState(f), whole(value("filter" + F + "VowelA", 0.0f)),
            whole(value("filter" + F + "VowelB", 3.0f)), value("filter" + F + "VowelMorph", 0.0f) / 100.0f,
            value("filter" + F + "FormantShift", 0.0f));
        const float offset = f == 0 ? telemetry.frame.filter1Mix : telemetry.frame.filter2Mix;
        // Telemetry gives the mix as an offset to the stored percentage, so the sum is clamped
        // afterwards. At -24 dB the filter is half open; with a mix of 0.5 the result is 1 - 0.5 *
        // 0.5 = 0.75.
        const float mix = offset + value("filter" + F + "Mix", 100.0f) / 100.0f;
        return 1.0f - std::clamp(mix, 0.0f, 1.0f) * (1.0f - std::clamp(static_cast<float>(db + 48.0) / 48.0f, 0.0f, 1.0f));
    };
    const float o1 = openness(0), o2 = openness(1);
    float c;
    // Strict serial multiplies both filters whatever the route. Otherwise topology 1 leads filter
    // 1 into filter 2: a source for filter 2 skips o1, and one for both takes the mean of o1 and
    // 1. With o1 = 0.5 and o2 = 0.8 that is 0.6. Topology 2 mirrors this; the rest is parallel.
    if ((topology == 1 || topology == 2) && value("filterStrictSerial", 0.0f) >= 0.5f)
        c = o1 * o2;
    else if (topology == 1)
        c = o2 * (path == 0 ? o1 : path == 2 ? (o1 + 1.0f) / 2.0f : 1.0f);
    else if (topology == 2)
        c = o1 * (path == 1 ? o2 : path == 2 ? (o2 + 1.0f) / 2.0f : 1.0f);
    else
        c = path == 0 ? o1 : path == 1 ? o2 : (o1 + o2) / 2.0f;
    // Maps 0..1 onto 0.85..1, so an openness of 0.6 gives a contrast of 0.94.
    return minimumContrast + (1.0f - minimumContrast) * c;
}

float Tembra3Dashboard::sculptSample(float s, int i) const
{
    const float A = sculptAmounts[static_cast<size_t>(std::clamp(i, 0, 3))];
    const auto& w = sculptWeights;
    // With no amount or no weights the sample returns as it came, even beyond -1..1.
    if (A <= 0.0f || w[0] + w[1] + w[2] + w[3] <= 0.0f)
        return s;
    const float c = std::clamp(s, -1.0f, 1.0f);
    const float e = std::clamp(1.8f * c, -1.0f, 1.0f);
    // Each weight blends from the sample towards one shape. For s = 0.5 the shapes give 0.125,
    // 0.6875, 0.9855 and -0.5; an amount of 0.5 with only the first weight at 1 gives 0.3125. The
    // shapes use the clamped sample, but the differences are taken from s itself, so a full blend
    // replaces it.
    return s
           + A
                 * (w[0] * (c * c * c - s) + w[1] * (1.5f * c - 0.5f * c * c * c - s)
                    + w[2] * (1.5f * e - 0.5f * e * e * e - s) + w[3] * (-c - s));
}
