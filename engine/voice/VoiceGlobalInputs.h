// The global inputs a voice takes each host sample: the engine fills rows of
// these ahead of its voices, so it names them without the voice's header.
#pragma once

#include <array>

namespace tembra
{
// Global LFO 5..8, MSEG 3..4, Lorenz Z and phases of one sample.
struct VoiceGlobalGenerators
{
    std::array<float, 8> lfo {};
    std::array<float, 4> mseg {};
    std::array<float, 2> lorenzZ {};
    std::array<float, 6> phase {};
};

// One host sample's global inputs: the generators (phases only when wanted;
// otherwise they hold) and the vector motion offsets.
struct VoiceGlobalInputRow
{
    VoiceGlobalGenerators generators;
    std::array<float, 2> vectorMotion {};
    bool phasesWanted = false;
};
} // namespace tembra
