/*
 * Turns one region of a sample into a closed outline in unit coordinates and paints it scaled to a
 * given area. draw picks the region, has buildPath refill the cached outline when the bank or
 * region differs from the last one, then transforms a copy. The bucket edges in buildPath are the
 * inverse of axisPosition, so outline, scroll offset and start marker share one logarithmic time
 * axis; a change to one curve needs the same change in the other.
 */
#include "ui/sources/InstrumentWaveform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tembra::ui
{
namespace
{
constexpr double ln16 = 2.7725887222397811;

int distanceToRange(int value, int low, int high)
{
    if (value < low)
        return low - value;
    if (value > high)
        return value - high;
    return 0;
}
} // namespace

// Maps f to ln(1 + 15f) / ln 16, which keeps 0 at 0 and 1 at 1. A fraction of 0.2 gives ln 4 / ln
// 16 = 0.5, so the first fifth of a region fills half the width. Non-finite input counts as 0.
float InstrumentWaveform::axisPosition(float fraction)
{
    const double f = std::isfinite(fraction) ? std::clamp(static_cast<double>(fraction), 0.0, 1.0) : 0.0;
    return static_cast<float>(std::log1p(15.0 * f) / ln16);
}

int InstrumentWaveform::defaultRegion(const SamplePlaybackData& sample)
{
    int best = -1;
    std::int64_t bestScore = 0;
    for (size_t r = 0; r < sample.regions.size(); ++r)
    {
        const auto& z = sample.regions[r];
        // The weights rank key distance first, velocity distance second and root distance last:
        // within the MIDI range the two lower terms together stay below 16384, one key step.
        const std::int64_t score = std::int64_t { distanceToRange(60, z.lowKey, z.highKey) } * 16384
                                 + std::int64_t { distanceToRange(80, z.lowVelocity, z.highVelocity) } * 128
                                 + std::abs(std::int64_t { z.root } - 60);
        if (best < 0 || score < bestScore)
        {
            best = static_cast<int>(r);
            bestScore = score;
        }
    }
    return best;
}

void InstrumentWaveform::buildPath(const SamplePlaybackData& sample, int regionIndex)
{
    // Stored before the bounds checks, so an invalid or empty region leaves an empty outline that
    // draw does not try to rebuild on each repaint.
    region = regionIndex;
    outline.clear();
    startScale = 1.0f;
    if (regionIndex < 0 || static_cast<size_t>(regionIndex) >= sample.regions.size())
        return;
    const auto& z = sample.regions[static_cast<size_t>(regionIndex)];
    const std::int64_t frames = static_cast<std::int64_t>(sample.left.size());
    const std::int64_t a = std::clamp<std::int64_t>(z.first, 0, frames);
    const std::int64_t b = std::clamp<std::int64_t>(z.end, a, frames);
    const std::int64_t n = b - a;
    if (n <= 0)
        return;

    // With a loop, m counts the frames up to the loop end; otherwise it is the whole region. For n
    // = 1001 and m = 501 the scale is 500 / 1000 = 0.5, so a full start setting marks the loop
    // end.
    const std::int64_t m = z.loopStart < z.loopEnd ? std::clamp<std::int64_t>(std::int64_t { z.loopEnd } - a, 1, n) : n;
    startScale = static_cast<float>(static_cast<double>(m - 1) / static_cast<double>(n - 1 < 2 ? 1 : n - 1));

    // The right channel counts only as far as it reaches.
    const std::int64_t rightEnd = std::min<std::int64_t>(b, static_cast<std::int64_t>(sample.right.size()));
    std::array<std::int64_t, bucketCount + 1> edges {};
    for (int j = 0; j < bucketCount; ++j)
    {
        // At j = 80 this is (4 - 1) / 15 = 0.2, the point axisPosition puts at half width.
        const double t = (std::pow(16.0, static_cast<double>(j) / bucketCount) - 1.0) / 15.0;
        edges[(size_t) j] = a + std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(t * static_cast<double>(n))), 0, n - 1);
    }
    edges[bucketCount] = b;

    std::array<float, bucketCount> maxima {}, minima {};
    float peak = 0.0f;
    for (int j = 0; j < bucketCount; ++j)
    {
        const std::int64_t from = edges[(size_t) j];
        const std::int64_t to = std::max(from, edges[(size_t) j + 1]);
        // Reads at most 128 frames per bucket: 1000 frames give a stride of 8 and 125 reads. Peaks
        // between the strides can be missed.
        const std::int64_t stride = std::max<std::int64_t>(1, (to - from + 127) / 128);
        float hi = 0.0f, lo = 0.0f;
        for (std::int64_t k = from; k < to; k += stride)
        {
            const float l = sample.left[(size_t) k];
            hi = std::max(hi, l);
            lo = std::min(lo, l);
            if (k < rightEnd)
            {
                const float r = sample.right[(size_t) k];
                hi = std::max(hi, r);
                lo = std::min(lo, r);
            }
        }
        maxima[(size_t) j] = hi;
        minima[(size_t) j] = lo;
        peak = std::max({ peak, hi, -lo });
    }

    // The larger side of the wave reaches 0.46 from the centre line, which leaves a margin of
    // 0.04. The floor prevents a division by zero on silence.
    const float k = 0.46f / std::max(peak, 1.0e-6f);
    outline.startNewSubPath(0.0f, 0.5f - maxima[0] * k);
    for (int j = 1; j < bucketCount; ++j)
        outline.lineTo(static_cast<float>(j) / (bucketCount - 1), 0.5f - maxima[(size_t) j] * k);
    for (int j = bucketCount - 1; j >= 0; --j)
        outline.lineTo(static_cast<float>(j) / (bucketCount - 1), 0.5f - minima[(size_t) j] * k);
    outline.closeSubPath();
}

void InstrumentWaveform::draw(juce::Graphics& g, juce::Rectangle<int> area, const std::shared_ptr<const WavetableBank>& given,
                              InstrumentPlaybackPosition position, float start, juce::Colour waveColour,
                              juce::Colour shadeColour, juce::Colour markerColour)
{
    if (given == nullptr || given->sample() == nullptr)
        return;
    const auto& sample = *given->sample();
    // An expired bank locks to null and counts as changed, so a new bank that reuses a released
    // one's address still causes a rebuild.
    if (auto held = bank.lock(); held == nullptr || held != given)
    {
        bank = given;
        region = -1;
    }

    const bool playing = position.region >= 0 && static_cast<size_t>(position.region) < sample.regions.size();
    // When playback stops, the region last shown stays on display; the default is chosen only
    // while no region is cached.
    int show = playing ? position.region : region;
    if (show < 0)
        show = defaultRegion(sample);
    if (show < 0)
        return;
    if (show != region)
        buildPath(sample, show);

    const float width = static_cast<float>(area.getWidth()), height = static_cast<float>(area.getHeight());
    // At a position of 0.2 the axis gives 0.5, so a drawing 400 wide moves left by 0.5 * 0.8 * 400
    // = 160.
    const float offset = playing ? axisPosition(position.position) * scrollSpan * width : 0.0f;

    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(area);
    const auto transform = juce::AffineTransform::scale(width, height)
                               .translated(static_cast<float>(area.getX()) - offset, static_cast<float>(area.getY()));
    juce::Path shape(outline);
    shape.applyTransform(transform);
    g.setColour(waveColour.withAlpha(playing ? 0.4f : 0.29f));
    g.fillPath(shape);
    g.setColour(waveColour.withAlpha(0.86f));
    g.strokePath(shape, juce::PathStrokeType(1.0f));

    if (!playing)
    {
        const float s = (std::isfinite(start) ? start : 0.0f) * startScale;
        const float startX = static_cast<float>(area.getX()) + width * axisPosition(s);
        g.setColour(shadeColour.withAlpha(0.56f));
        g.fillRect(juce::Rectangle<float>(static_cast<float>(area.getX()), static_cast<float>(area.getY()),
                                          startX - static_cast<float>(area.getX()), height));
        g.setColour(waveColour.interpolatedWith(markerColour, 0.35f));
        g.fillRect(juce::Rectangle<float>(std::round(startX), static_cast<float>(area.getY()), 1.0f, height));
    }
}
} // namespace tembra::ui
