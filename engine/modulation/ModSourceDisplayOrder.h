// The order in which source menus list the 49 sources the editor assigns:
// "None", envelopes, LFOs, MSEGs, macros, then note and performance sources.
#pragma once

#include "engine/modulation/ModSource.h"

#include <array>

namespace tembra
{
// Array position is the menu row and the element is the stored code, so the two differ: row 1
// holds env1, code 18, while lfo1, code 1, sits in row 9. Convert by searching, not by casting.
// Codes 0..48 each appear once; the custom lanes, 49..56, are left out. Rows can be reordered
// without touching saved codes. Keep the size in step with the list, because a missing initializer
// would become a second "None" at the end.
inline constexpr std::array<ModSource, 49> visibleModulationSourceDisplayOrder {
    ModSource::none,            ModSource::env1,           ModSource::env2,            ModSource::env3,
    ModSource::env4,            ModSource::env5,           ModSource::env6,            ModSource::env7,
    ModSource::env8,            ModSource::lfo1,           ModSource::lfo2,            ModSource::lfo3,
    ModSource::lfo4,            ModSource::lfo5,           ModSource::lfo6,            ModSource::lfo7,
    ModSource::lfo8,            ModSource::lfo1LorenzZ,    ModSource::lfo2LorenzZ,     ModSource::mseg1,
    ModSource::mseg2,           ModSource::mseg3,          ModSource::mseg4,           ModSource::macro1,
    ModSource::macro2,          ModSource::macro3,         ModSource::macro4,          ModSource::macro5,
    ModSource::macro6,          ModSource::macro7,         ModSource::macro8,          ModSource::velocity,
    ModSource::releaseVelocity, ModSource::keyTrack,       ModSource::noteRandom,      ModSource::noteRandom2,
    ModSource::noteAlternate1,  ModSource::noteAlternate2, ModSource::gate,            ModSource::modWheel,
    ModSource::pitchBend,       ModSource::aftertouch,     ModSource::channelPressure, ModSource::polyPressure,
    ModSource::midiCc,          ModSource::mpeTimbre,      ModSource::mpePressure,     ModSource::vectorMotionX,
    ModSource::vectorMotionY
};
} // namespace tembra
