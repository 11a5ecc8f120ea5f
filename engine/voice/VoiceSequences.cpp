// Sample sequences: round robin and choke groups of instrument sources,
// chosen once per note.
#include "engine/voice/Voice.h"

namespace tembra
{
void Voice::startSampleSequences() noexcept
{
}
} // namespace tembra
