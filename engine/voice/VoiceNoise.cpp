// The voice's noise source: one sample of the patch's noise type, drawn from
// the voice's unison random state so that noise and the unison and phase
// draws share one sequence. Types 0..2 are the generators, 3..14 the textures
// shaped from white noise; an unknown type plays white noise. The side is an
// independent generator of the same colour that widens types 0..2 in stereo.
#include "engine/voice/Voice.h"

namespace tembra
{
float Voice::nextNoiseSample() noexcept
{
    const int type = parameters.noiseType;
    if (type >= firstNoiseTexture && type < noiseTypeCount)
        return noiseTextures.process(type, nextWhiteNoise(unisonRandomState));
    return voiceNoise.next(type, unisonRandomState, brownPole, brownGain);
}

float Voice::nextNoiseSide() noexcept
{
    const int type = parameters.noiseType;
    if (type >= firstNoiseTexture && type < noiseTypeCount)
        return 0.0f;
    if (noiseSideNote != age)
    {
        noiseSideNote = age;
        noiseSide.seed = noiseSeed;
    }
    return noiseSide.next(type, brownPole, brownGain);
}
} // namespace tembra
