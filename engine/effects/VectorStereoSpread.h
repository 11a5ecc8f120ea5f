// Vector stereo spread: four short echoes (15 to 190 ms) of the mono sum,
// combined as a slowly rotating difference that is added to the left and
// subtracted from the right channel, so a mono source gains pure side
// content. Used by FX type 36 (mode "Stereo Spread") and as the dimension
// stage of the Vector ensemble.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tembra
{
class VectorStereoSpread
{
public:
    // [message] Rate max(rate, 1000); history of ceil(0.21 x rate) + 8 zeros;
    // taps for 15 ms, amount 0.5, 0.454875 Hz, start phase 0.
    void prepare(double sampleRate);
    // [audio] History zeroed, write position and phase 0, no signal seen.
    void reset() noexcept;
    // [audio] Size 0..100 % (+15 ms), amount 0..100 %, motion 0.01..4 Hz, start phase 0..360 deg.
    void set(float sizePercent, float amountPercent, float motionHz, float startPhaseDegrees) noexcept;
    // [audio] Tap delays from a base time in ms (the ensemble's dimension size).
    void setBase(double baseMs) noexcept;
    // [audio] Rotation speed in radians per sample and width amount (ensemble).
    void setIncrement(double radiansPerSample) noexcept { increment = radiansPerSample; }
    void setAmount(float value) noexcept { amount = value; }
    void setStartPhase(double radians) noexcept { startPhase = radians; }
    // [audio] One stereo sample in place.
    void process(float& left, float& right) noexcept;

    double rate() const noexcept { return sampleRate; }
    double tapSamples(int k) const noexcept { return taps[static_cast<std::size_t>(k) & 3]; }
    double phase() const noexcept { return rotation; }
    double phaseIncrement() const noexcept { return increment; }
    float amountValue() const noexcept { return amount; }
    std::size_t memoryBytes() const noexcept { return history.capacity() * sizeof(float); }

    // Hold the rotation until a non-zero sample arrives after a clear.
    bool holdUntilSignal = false;

private:
    std::vector<float> history;
    std::uint64_t writePosition = 0;
    std::array<double, 4> taps {};
    double sampleRate = 48000.0;
    double rotation = 0.0, increment = 0.0, startPhase = 0.0;
    float amount = 0.5f;
    bool signalSeen = false;
};
} // namespace tembra
