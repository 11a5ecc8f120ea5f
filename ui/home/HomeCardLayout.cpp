// The HOME section rectangles computed from the page size, the
// oscillator preview wells and the scene map, and the page actions whose
// state the painting reads (pausing a card, the lower cards' two faces).
// [message]
#include "ui/home/Tembra3Dashboard.h"

#include "plugin/processor/PluginProcessor.h"
#include "ui/home/HomePaintKit.h"
#include "ui/tiles/SourceReferenceWave.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int minimumWidth = 25, minimumHeight = 85, minimumUpperHeight = 520;
// Origin, minimum width and short-page height used by layoutCards only for the vector workspace.
constexpr int workspaceX = 20, workspaceY = 110, minimumWorkspaceWidth = 600, workspaceFallbackHeight = 500;

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double x)
{
    return static_cast<int>(x < 0.0 ? std::ceil(x - 0.5) : std::floor(x + 0.5));
}
} // namespace

// Computes the full HOME grid first and then replaces two boxes for the vector workspace. Sections
// are 12 px apart. The worked numbers below are for a page of 1600 by 1000.
void Tembra3Dashboard::layoutCards()
{
    const int pageW = getWidth(), pageH = getHeight();
    const int W = std::max(pageW, minimumWidth), H = std::max(pageH, minimumHeight);
    // Width of the outer columns: 1576 * 0.275 is 433.4, so 433.
    const int e = roundHalfAway((W - 24) * 0.275);
    // Height of the upper block: 904 * 0.685 gives 619, and low pages still get 520.
    const int F = std::max(roundHalfAway((H - 96) * 0.685), minimumUpperHeight);
    const int h = F - 36;
    // Three gaps of 12 px leave h = 583. Cutting at running quarters (145, 291, 437) spreads the
    // remainder, giving heights 145, 146, 146 and 146 that end exactly at the block's bottom.
    const int a = h / 4, l = 2 * h / 4, m = 3 * h / 4;

    oscillatorBoxes[0] = { 12, 72, e, a };
    oscillatorBoxes[1] = { 12, a + 84, e, l - a };
    oscillatorBoxes[2] = { 12, l + 96, e, m - l };
    oscillatorBoxes[3] = { 12, m + 108, e, h - m };
    vectorBox = { e + 24, 72, W - 48 - 2 * e, F };
    // The second filter box takes what integer division leaves: 303 and 304 px.
    const int o = (F - 12) / 2;
    filterBoxes[0] = { pageW - e - 12, 72, e, o };
    filterBoxes[1] = { pageW - e - 12, o + 84, e, F - 12 - o };

    const int lowerY = F + 84, lowerH = pageH - F - 96;
    // At this width u is 852 and d is 350. The performance box takes the remaining width, so
    // rounding never opens a gap at the right margin.
    const int u = roundHalfAway((W - 48) * 852.0 / 1552.0);
    const int d = ((W - 48) - u) / 2;
    dnaBox = { 12, lowerY, d, lowerH };
    modulationBox = { d + 24, lowerY, u, lowerH };
    performanceBox = { d + u + 36, lowerY, pageW - (d + 24 + u) - 24, lowerH };

    // Only the vector and modulation boxes change; the others keep their grid positions.
    if (isVectorWorkspace())
    {
        const int w = std::max(static_cast<int>((pageW - 54) * 0.6), minimumWorkspaceWidth);
        // The fallback of 500 equals 635 - 135, so the height does not jump at the limit.
        const int wh = pageH > 635 ? pageH - 135 : workspaceFallbackHeight;
        vectorBox = { workspaceX, workspaceY, w, wh };
        modulationBox = { w + 34, workspaceY, std::max(pageW - 54 - w, 0), wh };
    }
}

std::array<tembra::ui::Box, 11> Tembra3Dashboard::sectionBoxes() const
{
    // Callers get a fixed order, and the last two entries are the same rectangle.
    return { oscillatorBoxes[0], oscillatorBoxes[1], oscillatorBoxes[2], oscillatorBoxes[3], vectorBox, filterBoxes[0],
             filterBoxes[1], dnaBox, modulationBox, performanceBox, performanceBox };
}

juce::Rectangle<int> Tembra3Dashboard::oscillatorWell(int i) const
{
    // An index outside 0..3 is clamped to the nearest card.
    const auto& b = oscillatorBoxes[static_cast<size_t>(std::clamp(i, 0, 3))];
    return { b.x + 13, b.y + 59, std::max(static_cast<int>(0.44 * b.w) - 16, 0), std::max(b.h - 69, 0) };
}

// Finds the first direct child with this ID, or returns null. Components inside the scrolling
// contents are not direct children and are not found.
juce::Component* Tembra3Dashboard::childWithId(const juce::String& id) const
{
    for (auto* child : getChildren())
        if (child->getComponentID() == id)
            return child;
    return nullptr;
}

// Pausing takes a snapshot of the picture; resuming only flips the flag and leaves the old
// snapshot in place. Slots outside 0..3 and instrument oscillators are ignored.
void Tembra3Dashboard::toggleOscillatorAnimation(int slot)
{
    if (slot < 0 || slot > 3 || processor.oscillatorUsesInstrument(slot))
        return;
    const auto s = static_cast<size_t>(slot);
    oscPaused[s] = !oscPaused[s];
    if (oscPaused[s])
    {
        const bool sounding = telemetryLive && telemetry.activeVoiceCount > 0;
        pausedPhases[s] = sounding ? telemetry.oscillatorPhase[s] : 0.0f;
        // Kept as an offset from the base position, not as an absolute one, so the base can still
        // be edited during a pause.
        pausedPositionOffsets[s] = oscillatorPosition(slot) - oscillatorBasePosition(slot);
        pausedEnergies[s] = animation.outputEnergy;
        pausedContrasts[s] = oscillatorContrast(slot);
        const auto wave = tembraSourceReferenceWave(processor, slot, this, true, nullptr);
        std::copy(wave.begin(), wave.end(), pausedWaves[s].begin());
    }
    auto& preview = oscillatorControls[s].preview;
    preview.getProperties().set("paused", oscPaused[s]);
    preview.setTooltip(oscPaused[s] ? "Animation paused. Click to resume. WT POS remains editable."
                                    : "Click to pause waveform animation. Brightness follows velocity and routed filters.");
    repaint(oscillatorGraphBounds(slot));
}

void Tembra3Dashboard::toggleFilterPause(int filter)
{
    if (filter < 0 || filter > 1)
        return;
    const auto f = static_cast<size_t>(filter);
    filterPaused[f] = !filterPaused[f];
    if (filterPaused[f])
    {
        const bool sounding = telemetryLive && telemetry.activeVoiceCount > 0;
        const juce::String n(filter + 1);
        // filterDisplay holds both cutoffs first and then both resonances: the second filter reads
        // entries 1 and 3. Without a sounding voice the displayed parameters stand in, with
        // resonance divided by 100.
        pausedCutoffs[f] = sounding ? telemetry.filterDisplay[f]
                                    : displayValue(filter == 0 ? "filterCutoffHz" : "filter2CutoffHz", 18000.0f);
        pausedResonances[f] = sounding ? telemetry.filterDisplay[2 + f]
                                       : displayValue(filter == 0 ? "filterResonance" : "filter2Resonance") / 100.0f;
        // Spread counts as zero while stereo is off, whatever the dial says.
        pausedSpreads[f] = value("filter" + n + "StereoEnabled", 1.0f) >= 0.5f
                               ? displayValue("filter" + n + "CutoffSpread", 0.0f)
                               : 0.0f;
    }
    filterControls[f].graph.getProperties().set("paused", filterPaused[f]);
    repaint(rect(filterBoxes[f]));
}

// Does nothing in the vector workspace.
void Tembra3Dashboard::showSceneEditor(bool shown)
{
    if (isVectorWorkspace())
        return;
    sceneEditorShown = shown;
    refreshModulationControls();
    refreshSceneControls();
    repaint(rect(modulationBox));
}

void Tembra3Dashboard::showPerformanceFx(bool shown)
{
    performanceFxShown = shown;
    refreshHomePerformance();
    repaint(rect(performanceBox));
}

void Tembra3Dashboard::setSelectedModSource(int index)
{
    selectedModSource = std::clamp(index, 0, 19);
    repaint(rect(modulationBox));
}

// Stores a copy and asks for no repaint. With live false the values stay, but the painting treats
// them as not current.
void Tembra3Dashboard::setTelemetryForPainting(const tembra::VisualTelemetry& copy, bool live)
{
    telemetry = copy;
    telemetryLive = live;
}
