// Twelve cookbook sections that split a stereo signal into up to three bands
// with fourth-order Linkwitz-Riley pairs (two Butterworth sections, Q
// 1/sqrt 2, in series). Pairs, by first section index:
//   0 low-pass and 2 high-pass at the low split;
//   4 low-pass and 6 high-pass at the high split (the upper bands);
//   8 low-pass and 10 high-pass at the high split (their sum is the all-pass
//     that gives the low band the phase of the two upper bands).
// Shared by the up/down bands and the transfer multiband.
#pragma once

#include "engine/filters/ParametricSection.h"

#include <array>
#include <cstddef>

namespace tembra
{
struct CrossoverBank
{
    static constexpr int lowLowpass = 0, lowHighpass = 2, highLowpass = 4, highHighpass = 6, allpassLowpass = 8,
                         allpassHighpass = 10;

    // [audio] Sections 0-3 at lowHz, 4-11 at highHz; states are kept.
    void design(double sampleRate, float lowHz, float highHz) noexcept
    {
        constexpr float butterworthQ = 0.70710677f;
        for (std::size_t i = 0; i < sections.size(); ++i)
        {
            const bool lowSplit = i < 4;
            const bool lowPass = (i / 2) % 2 == 0;
            sections[i].set(sampleRate, lowPass ? ParametricSection::lowPass : ParametricSection::highPass,
                            lowSplit ? lowHz : highHz, 0.0f, butterworthQ);
        }
    }

    void clear() noexcept
    {
        for (auto& s : sections)
            s.z1 = s.z2 = {};
    }

    // One channel through the pair that starts at `first`.
    float pair(int first, float x, int channel) noexcept
    {
        const auto i = static_cast<std::size_t>(first);
        return sections[i + 1].process(sections[i].process(x, channel), channel);
    }

    std::array<ParametricSection, 12> sections;
};
} // namespace tembra
