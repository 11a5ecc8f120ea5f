// Per-channel performance state of the synth engine and the rules that turn
// controller values into voice inputs.
//
// Channel-indexed state lives in arrays of 16 indexed by the channel clamped
// to 1..16 (0 or below uses channel 1's slot, 17 and above channel 16's).
// Incoming values are sanitised, never rejected: non-finite values become 0
// and everything is clamped to its range.
#pragma once

#include <array>
#include <cmath>

namespace tembra
{
struct ChannelPerformanceState
{
    static constexpr int channelCount = 16;
    static constexpr int controllerCount = 128;
    static constexpr int macroCount = 8;

    std::array<float, channelCount> channelModWheel {};
    float lastModWheel = 0.0f;
    std::array<float, channelCount> channelPressure {};
    std::array<float, channelCount> channelPitchBend {};
    std::array<float, channelCount> channelTimbre {};
    float masterPitchBend = 0.0f;
    std::array<bool, channelCount> channelSustain {};
    std::array<std::array<float, controllerCount>, channelCount> channelControllers {};
    std::array<float, macroCount> macroValues {};
    std::array<float, macroCount> macroModulationOffsets {};

    // [audio] Clears everything; mod wheels start at wheelStart (clamped 0..1).
    void reset(float wheelStart) noexcept
    {
        *this = ChannelPerformanceState {};
        setAllModWheels(wheelStart);
    }

    void setAllModWheels(float value) noexcept
    {
        const float v = sanitiseUnit(value);
        channelModWheel.fill(v);
        lastModWheel = v;
    }

    // [any] Channel number to array index.
    static int channelIndex(int channel) noexcept
    {
        return channel < 1 ? 0 : (channel > channelCount ? channelCount - 1 : channel - 1);
    }

    // [any] Non-finite -> 0, then clamped to 0..1.
    static float sanitiseUnit(float v) noexcept
    {
        if (!std::isfinite(v) || v < 0.0f)
            return 0.0f;
        return v > 1.0f ? 1.0f : v;
    }

    // [any] Non-finite -> 0, then clamped to -1..1.
    static float sanitiseBipolar(float v) noexcept
    {
        if (!std::isfinite(v))
            return 0.0f;
        return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    }

    // [audio] Macro i with its modulation offset, clamped 0..1.
    float effectiveMacro(int i) const noexcept
    {
        return sanitiseUnit(macroValues[static_cast<std::size_t>(i)] + macroModulationOffsets[static_cast<std::size_t>(i)]);
    }

    // [audio] Bend in semitones for a voice on `channel`: the channel's bend
    // times the member range (MPE) or the normal range, plus the master bend
    // times the master range while MPE input is on.
    float bendSemitones(int channel, bool mpeInput, float pitchBendRange, float memberRange, float masterRange) const noexcept
    {
        const float bend = channelPitchBend[static_cast<std::size_t>(channelIndex(channel))];
        if (!mpeInput)
            return bend * pitchBendRange;
        return bend * memberRange + masterPitchBend * masterRange;
    }
};

} // namespace tembra
