// A multi-channel block of audio samples held by value: impulse responses on
// their way from a file or a factory description into the impulse reverb.
// Message-thread data; the audio thread never sees one.
#pragma once

#include <cstddef>
#include <vector>

namespace tembra
{
struct ImpulseBuffer
{
    std::vector<std::vector<float>> channels;

    ImpulseBuffer() = default;
    ImpulseBuffer(int channelCount, int sampleCount)
        : channels(static_cast<std::size_t>(channelCount > 0 ? channelCount : 0),
                   std::vector<float>(static_cast<std::size_t>(sampleCount > 0 ? sampleCount : 0), 0.0f))
    {
    }

    int numChannels() const noexcept { return static_cast<int>(channels.size()); }
    // Length of the shortest channel (0 without channels).
    int numSamples() const noexcept
    {
        if (channels.empty())
            return 0;
        std::size_t n = channels[0].size();
        for (const auto& c : channels)
            n = c.size() < n ? c.size() : n;
        return static_cast<int>(n);
    }
    float* channel(int c) noexcept { return channels[static_cast<std::size_t>(c)].data(); }
    const float* channel(int c) const noexcept { return channels[static_cast<std::size_t>(c)].data(); }
};
} // namespace tembra
