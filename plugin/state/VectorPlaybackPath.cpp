/*
 * Turns the vector motion parameters into playback settings and applies them to a stored path.
 * Percentages become fractions, switches count as on from 0.5, and an id without a parameter reads
 * as 0. Pauses are removed after the crop, so start and end are measured with the pauses still in.
 */
#include "plugin/state/VectorPlaybackPath.h"

#include <cmath>

namespace tembra
{
VectorPlaybackSettings readVectorPlaybackSettings(const juce::AudioProcessorValueTreeState& parameters)
{
    auto value = [&parameters](const char* id) {
        const auto* cell = parameters.getRawParameterValue(id);
        return cell != nullptr ? cell->load() : 0.0f;
    };
    VectorPlaybackSettings s;
    // Percent by multiplication with 0.01, as the block snapshot reads them.
    const float end = value("vectorMotionEnd") * 0.01f;
    s.end = std::isfinite(end) ? juce::jlimit(0.01f, 1.0f, end) : 1.0f;
    const float start = value("vectorMotionStart") * 0.01f;
    // Start stays at least 0.01 below end, so the crop is never empty: start 90% with end 50%
    // gives 0.49.
    s.start = !std::isfinite(start) || start < 0.0f ? 0.0f : std::min(start, s.end - 0.01f);
    s.step = value("vectorMotionInterpolationV84") >= 0.5f;
    s.tools.smooth = s.step ? 0.0f : value("vectorMotionSmooth") * 0.01f;
    s.tools.rotationDegrees = value("vectorMotionRotate");
    s.tools.flipX = value("vectorMotionFlipX") >= 0.5f;
    s.tools.flipY = value("vectorMotionFlipY") >= 0.5f;
    s.skipPauses = value("vectorMotionPausesV87") >= 0.5f;
    return s;
}

RecordedVectorPath vectorPlaybackPath(const RecordedVectorPath& stored, const VectorPlaybackSettings& s) noexcept
{
    const RecordedVectorPath path = stored.transformed(s.tools).cropped(s.start, s.end, s.step);
    return s.skipPauses ? path.withoutPauses(s.step) : path;
}
} // namespace tembra
