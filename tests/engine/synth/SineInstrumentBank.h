// A one-region instrument (zoned sample mode) holding a middle-C sine, for
// tests that need an instrument on an oscillator.
#pragma once

#include "engine/oscillators/WavetableBank.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>

namespace tembra::test
{
inline std::shared_ptr<const WavetableBank> sineInstrumentBank(double rate, std::size_t length)
{
    SamplePlaybackData data;
    data.sampleMode = 4; // zoned instrument
    data.sampleRate = rate;
    data.left.resize(length);
    for (std::size_t i = 0; i < length; ++i)
        data.left[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 261.6 * static_cast<double>(i) / rate));
    data.right = data.left;
    SampleRegion region;
    region.end = static_cast<decltype(region.end)>(length);
    data.regions.push_back(region);
    data.regionNames.push_back("c4.wav");
    return WavetableBank::fromSample(std::move(data), "instrument");
}
} // namespace tembra::test
