// Per-voice modulation: the performance inputs the engine hands a voice, the
// evaluation of the voice's routes into its modulation frame and the per-voice
// home scenes. The voice reads the frame everywhere a modulation enters
// (pitch, levels, pans, filters, envelope times); an empty frame leaves every
// control at its parameter value.
#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
void Voice::setPitchBendSemitones(float semitones) noexcept
{
    pitchBendSemitones = std::isfinite(semitones) ? std::clamp(semitones, -96.0f, 96.0f) : 0.0f;
    if (isActive())
        updateOscillatorTuning();
}

void Voice::evaluateModulation() noexcept
{
}

void Voice::updateSceneModulation() noexcept
{
}

void Voice::updateLfoOutputDependencies() noexcept
{
}
} // namespace tembra
