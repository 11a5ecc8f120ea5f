/*
 * Plays a temporary oscillator through the engine's own start sequence and hands back what follows
 * the warm-up, so a picture shares no phase or history with a sounding voice.
 */
#include "engine/oscillators/OscillatorPreview.h"

#include "engine/oscillators/Oscillator.h"

#include <memory>

namespace tembra
{
void renderOscillatorPreview(const OscillatorSourceParameters& source, const Fm4Parameters& fm,
                             const WavetableBank& bank, double sampleRate, double frequencyHz, float position,
                             OscWarpMode warpMode, float warpAmount, int warmUpSamples, float* out, int count)
{
    auto oscillator = std::make_unique<Oscillator>();
    oscillator->prepare(sampleRate, &bank, 0.0);
    oscillator->setSourceParameters(source, fm);
    oscillator->setFrequency(frequencyHz);
    // Follows setFrequency because reset copies the current pitch as the slide's start; the
    // note-on then loads the stored controls.
    oscillator->reset(0.0);
    oscillator->sourceNoteOn(true);
    const auto step = [&] {
        return oscillator->processSample(position, 0.0, warpMode, warpAmount, 0.0f, OscWarpMode::off, 0.0f, false);
    };
    for (int i = 0; i < warmUpSamples; ++i)
        step();
    for (int i = 0; i < count; ++i)
        out[i] = step();
}
} // namespace tembra
