// Phase-vocoder analysis of an imported recording: per hop, magnitude, phase
// and estimated true frequency of 1025 bins (a 2048-point Hann-windowed
// transform) for the left and right channel. Built once by
// WavetableBank::fromSample, read-only afterwards, played by the spectral
// sample player.
#pragma once

#include <array>
#include <vector>

namespace tembra
{
struct SpectralFrameData
{
    static constexpr int transformSize = 2048;
    static constexpr int binCount = transformSize / 2 + 1; // 1025

    struct Frame
    {
        std::array<float, binCount> magnitudeLeft {};
        std::array<float, binCount> magnitudeRight {};
        std::array<float, binCount> phaseLeft {};     // radians, -pi..pi
        std::array<float, binCount> phaseRight {};
        std::array<float, binCount> frequencyLeft {}; // Hz
        std::array<float, binCount> frequencyRight {};
    };

    double sampleRate = 44100.0;
    int hopSize = 256;
    std::vector<Frame> frames;
    bool mono = false; // right-channel arrays are copies of the left ones
};
} // namespace tembra
