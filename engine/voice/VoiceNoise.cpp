// Noise sources of a voice: the generated colours and textures, the white tap
// and the noise side. A voice with no noise generator selected is silent here.
#include "engine/voice/Voice.h"

namespace tembra
{
float Voice::nextNoiseSample() noexcept
{
    return 0.0f;
}
} // namespace tembra
