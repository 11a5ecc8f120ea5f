/*
 * Calls the four row builders in turn, then referenceWaveShapes for its effect alone, discarding
 * the result.
 */
#include "engine/voice/VoiceTables.h"

#include "engine/voice/ReferenceWaveShapes.h"

namespace tembra
{
void prepareVoiceTables() noexcept
{
    prepareVoiceGraphRows();
    prepareVoiceFilterRows();
    prepareVoiceControlRows();
    prepareVoiceIntakeRows();
    (void) referenceWaveShapes();
}
} // namespace tembra
