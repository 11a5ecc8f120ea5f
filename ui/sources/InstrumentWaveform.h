// InstrumentWaveform: one region of an oscillator's sample as a filled
// min / max outline on a time axis that stretches the attack. While a note
// plays the drawing scrolls with the playback position; otherwise a marker
// and shade show the sample start. A small cache held by whoever draws: the
// outline is rebuilt only when the bank or the region changes, and the bank
// is held weakly so a drawing never keeps a released bank alive. [message]
#pragma once

#include "engine/oscillators/InstrumentPlaybackPosition.h"
#include "engine/oscillators/SamplePlaybackData.h"
#include "engine/oscillators/WavetableBank.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace tembra::ui
{
class InstrumentWaveform
{
public:
    static constexpr int bucketCount = 160;
    // Part of the width a region's end scrolls away while it plays.
    static constexpr float scrollSpan = 0.8f;

    // bank must carry a sample; start is the sample start 0..1.
    void draw(juce::Graphics& g, juce::Rectangle<int> area, const std::shared_ptr<const WavetableBank>& bank,
              InstrumentPlaybackPosition position, float start, juce::Colour waveColour, juce::Colour shadeColour,
              juce::Colour markerColour);

    // Rebuilds the unit outline and start scale of one region. Bounds from
    // outside files are clamped to the sample arrays; a missing or short
    // right channel is skipped.
    void buildPath(const SamplePlaybackData& sample, int regionIndex);

    // The region nearest key 60 at velocity 80 (ties: the first); -1 without regions.
    static int defaultRegion(const SamplePlaybackData& sample);
    // 0..1 on the drawing's time axis for a 0..1 fraction of the region.
    static float axisPosition(float fraction);

    int shownRegion() const noexcept { return region; }
    float getStartScale() const noexcept { return startScale; }
    const juce::Path& getOutline() const noexcept { return outline; }

private:
    std::weak_ptr<const WavetableBank> bank;
    juce::Path outline;
    int region = -1;
    float startScale = 1.0f;
};
} // namespace tembra::ui
