// The recorded vector path as the engine plays it: the stored path with the
// vector motion settings applied in the engine's order (smoothing, rotation
// and flips, then the start..end crop, then pause removal), for the vector
// pad's scrubbing and the dashboard's drawing. [message]
#pragma once

#include "engine/modulation/RecordedVectorPath.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tembra
{
struct VectorPlaybackSettings
{
    float start = 0.0f, end = 1.0f; // crop, fractions of the path
    bool step = false;              // "Step" interpolation
    bool skipPauses = false;
    VectorPathTools tools;
};

// The settings the parameters hold, read as the block snapshot reads them.
VectorPlaybackSettings readVectorPlaybackSettings(const juce::AudioProcessorValueTreeState& parameters);
RecordedVectorPath vectorPlaybackPath(const RecordedVectorPath& stored, const VectorPlaybackSettings& settings) noexcept;
} // namespace tembra
