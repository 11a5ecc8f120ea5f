// Moving all-pass network: the "Moving allpass" late network of the space
// reverb. A mono recirculating reverb: the mid of the input enters a ring, a
// slowly modulated tap reads it back, two modulated all-passes (g 0.625)
// diffuse the tap into the output, and a second, earlier tap with two more
// all-passes (or the output chain) is low-passed and fed back into the ring
// with its weights normalised to at most 0.95. Lengths are given at 44100 Hz
// and scaled, so the network sounds the same at every rate. A silence gate
// keeps it idle until signal arrives. Modulated delays move at most 1/32
// sample per sample. Wet only, the same value on both channels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tembra
{
class VectorSpace186
{
public:
    struct Parameters
    {
        double sizeFraction = 0.5;
        double modDepthMs = 0.0;
        double modRateHz = 0.0;
        double toneHz = 20000.0;
        double outputDelayMs = 0.0;
        double allpassPhaseA = 0.5;
        double allpassPhaseB = 0.5;
        double tapPhase = 0.0;
        double allpassModScale = 0.5;
        double outputGain = 1.0;
        double allpassDelayFloor = -1.0e12;
        double feedbackSelectedGain = 0.3535533905932738;
        double silenceThreshold = 0.0;
        double silenceReleaseMs = 20.0;
        bool feedbackFromTap = false;
        double feedbackTapGain = 0.0;
        double feedbackFirstAllpassGain = 0.0;
        double feedbackSecondAllpassGain = 0.0;
        double allpassWindowStart = 0.0;
        double tapWindowStart = 48.0;
        double tapRingLength = 8192.0;
        double feedbackDelaySamples = 0.0;
        double secondTapOffset = 0.0;
        double feedbackLowpassHz = 4000.0;
        bool feedbackAllpassOrder = false;
        double allpassRingLengthA = 8192.0;
        double allpassRingLengthB = 8192.0;
        std::int32_t tapInterpolation = 2;
        std::int32_t allpassInterpolation = 1;
        std::int32_t outputInterpolation = 2;
        double initialAllpassDelayA = 1601.3378717051735;
        double initialAllpassDelayB = 2581.0372529225583;
        double initialTapDelay = 5618.748666815547;
    };

    // Interpolation kinds of Ring::read; any other value reads the windowed-sinc table.
    enum Interpolation : std::int32_t
    {
        linear = 0,
        catmullRom = 1,
        lagrange4 = 3,
        lagrange6 = 4
    };

    struct Ring
    {
        std::vector<float> buffer;
        std::int32_t writeIndex = 0;
        std::int32_t filled = 0;
        double length = 0.0; // circular length that wraps read positions

        float tap(std::int64_t k) const noexcept;
        float read(double delay, std::int32_t interpolation, double windowStart) const noexcept;
        void write(float x) noexcept;
        void clear() noexcept { writeIndex = filled = 0; }
    };

    using Kernel = std::array<std::array<float, 32>, 128>;
    // [any] Windowed-sinc table (cutoff 0.9 Nyquist, Blackman half-width 8), built once.
    static const Kernel& kernel() noexcept;

    // [message] Builds the kernel if needed, sizes the rings for the rate, applies the record, clears.
    void prepare(double sampleRate);
    // [audio] Stores the record and derives ring lengths and one-pole coefficients
    // (recomputed only when an input of theirs changed).
    void set(const Parameters& record) noexcept;
    // [audio] Silence, glides at their start values, gate closed.
    void clear() noexcept;
    // [audio] One sample in place.
    void process(float& left, float& right) noexcept;

    static float allpass(Ring& ring, float input, double delay, std::int32_t interpolation, double windowStart) noexcept;

    const Parameters& currentParameters() const noexcept { return parameters; }
    bool isActive() const noexcept { return active; }
    std::size_t memoryBytes() const noexcept;

private:
    Ring allpassRingA, allpassRingB, tapRing;
    std::array<Ring, 2> feedbackAllpassRings;
    Ring outputDelayRing, feedbackDelayRing;
    Parameters parameters;
    std::array<double, 2> allpassDelay {};
    double tapDelay = 0.0;
    double sampleRate = 48000.0;
    double outputToneCoefficient = 0.0;
    double silenceReleaseCoefficient = 0.0;
    double silenceEnvelope = 0.0;
    double feedbackLowpassCoefficient = 0.0;
    std::uint64_t sampleCount = 0;
    float outputToneState = 0.0f, feedbackLowpassState = 0.0f;
    bool active = false;
    // Inputs of the derived values, so set() can skip recomputing them.
    std::array<double, 6> derivedFrom {};
    bool derivedValid = false;
};
} // namespace tembra
