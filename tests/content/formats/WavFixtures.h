// Hand-built WAV bytes whose header may lie about the file: the channel
// count, sample format and data size are written as given, followed by only
// the sample bytes that are really present.
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

namespace tembra::test
{
struct WavHeader
{
    int channels = 1;
    int bits = 16;
    int format = 1; // 1 integer PCM, 3 IEEE float
    int rate = 48000;
    std::uint32_t declaredBytes = 0; // what the data chunk claims
};

// A 16-bit sweep never crosses zero exactly, so a zero sample is one the file lacks.
inline std::int16_t sweepSample(std::size_t i)
{
    const double phase = 0.002 * static_cast<double>(i) * static_cast<double>(i) / 4096.0;
    const double v = 0.5 * std::sin(phase) + (std::sin(phase) >= 0.0 ? 0.25 : -0.25);
    return static_cast<std::int16_t>(std::lround(v * 32767.0));
}

inline juce::MemoryBlock wavBytes(const WavHeader& h, std::size_t presentBytes)
{
    juce::MemoryOutputStream out;
    const int frameBytes = h.channels * h.bits / 8;
    out.write("RIFF", 4);
    out.writeInt(static_cast<int>(36u + h.declaredBytes));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(static_cast<short>(h.format));
    out.writeShort(static_cast<short>(h.channels));
    out.writeInt(h.rate);
    out.writeInt(h.rate * frameBytes);
    out.writeShort(static_cast<short>(frameBytes));
    out.writeShort(static_cast<short>(h.bits));
    out.write("data", 4);
    out.writeInt(static_cast<int>(h.declaredBytes));
    for (std::size_t i = 0; i + 1 < presentBytes; i += 2)
        out.writeShort(sweepSample(i / 2));
    if (presentBytes % 2 != 0)
        out.writeByte(0x11);
    return out.getMemoryBlock();
}

// A whole 16-bit mono sweep of `frames` samples: 44 header bytes plus 2 per frame.
inline juce::MemoryBlock sweepWav(int frames)
{
    const auto bytes = static_cast<std::uint32_t>(frames) * 2u;
    return wavBytes({ 1, 16, 1, 48000, bytes }, bytes);
}

// The sweep of 16 frames of 2048 samples (65,580 bytes) cut after its first `keep` bytes.
inline juce::MemoryBlock cutSweep(std::size_t keep)
{
    const auto whole = sweepWav(16 * 2048);
    return juce::MemoryBlock(whole.getData(), keep);
}

// 1,044 bytes whose header claims 200 channels and 0xFFFFFF00 data bytes.
inline juce::MemoryBlock liarWav()
{
    return wavBytes({ 200, 16, 1, 48000, 0xFFFFFF00u }, 1000);
}
} // namespace tembra::test
