// Audio state of the FX slot's spectral freeze and formant type (22): one
// short-time spectrum per channel (1024-point frames, hop 256).
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace tembra
{
struct SpectralChannel
{
    static constexpr int size = 1024;
    static constexpr int bins = size / 2 + 1;

    std::array<float, size> input {};       // the last 1024 input samples
    std::array<float, size> overlapAdd {};  // output accumulator
    std::array<std::complex<float>, size> transform {};
    std::array<float, bins> frozenMagnitude {};
    std::array<float, bins> previousPhase {};
    std::array<float, bins> synthesisPhase {};
    std::array<float, bins> phaseAdvance {};
    bool frozen = false;
    std::int32_t activity = -1; // -1 waiting for signal, else samples since it appeared (max 2048)

    void clear() noexcept
    {
        input.fill(0.0f);
        overlapAdd.fill(0.0f);
        transform.fill({});
        frozenMagnitude.fill(0.0f);
        previousPhase.fill(0.0f);
        synthesisPhase.fill(0.0f);
        phaseAdvance.fill(0.0f);
        frozen = false;
        activity = -1;
    }
};

struct SpectralState
{
    // [message] Exactly two channel records.
    void prepare()
    {
        channels.resize(2);
        for (int j = 0; j < SpectralChannel::size; ++j)
            window[static_cast<std::size_t>(j)] = static_cast<float>(0.5 - 0.5 * std::cos(6.283185307179586 * j / SpectralChannel::size));
        reset();
    }
    // [audio] Zeroes both records; both wait for signal again.
    void reset() noexcept
    {
        for (auto& c : channels)
            c.clear();
        index = 0;
    }

    std::vector<SpectralChannel> channels;
    std::int32_t index = 0; // common write / read position of the rings
    std::array<float, SpectralChannel::size> window {}; // Hann
};
} // namespace tembra
