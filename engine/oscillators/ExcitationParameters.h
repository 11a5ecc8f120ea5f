// Settings of one of the voice's two exciters (generated noise, FM tones and
// struck impulses): the on switch and the nineteen controls P1..P19 in their
// host units. Plain record; the exciter clamps each control to its range.
#pragma once

#include <array>

namespace tembra
{
struct ExcitationParameters
{
    static constexpr int controlCount = 19;

    bool enabled = false;
    // P1 mode, P2 level, P3 trim dB, P4 coarse st, P5 fine ct, P6 key follow %,
    // P7 decay ms, P8 FM index, P9 mod ratio, P10 mod decay ms, P11 pitch drop st,
    // P12 drop time ms, P13 noise colour, P14 tone Hz, P15 tone Q, P16 tone mode,
    // P17 pan, P18 route, P19 level range dB.
    std::array<float, controlCount> controls {};
};
} // namespace tembra
