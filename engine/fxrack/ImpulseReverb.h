// The convolution response an FX slot of type 32 runs.
//
// The FX rack model builds one on the message thread and publishes it inside
// the parameter snapshot as a shared pointer; one object serves both FX racks
// of the engine at once through two independent processing lanes (the live
// rack uses lane 0, the rack that lets the previous preset ring out lane 1).
// Every response delays its output by impulseReverbLatency samples (one
// more when it was built peak-scaled).
//
// Releasing: a rack never drops the last reference of a replaced response on
// the audio thread; it hands it back through its retire queue for release on
// the message thread (see FxRack::releaseRetiredImpulses).
#pragma once

namespace tembra
{
inline constexpr int impulseReverbBlock = 128;
inline constexpr int impulseReverbLatency = impulseReverbBlock;
inline constexpr int impulseReverbLanes = 2;

class ImpulseReverb
{
public:
    virtual ~ImpulseReverb() = default;
    // [audio] Clears one lane's convolution state, block and position.
    virtual void reset(int lane) noexcept = 0;
    // [audio] One stereo sample of one lane, in place.
    virtual void process(int lane, float& left, float& right) noexcept = 0;
};
} // namespace tembra
