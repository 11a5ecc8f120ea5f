// Zaded reverb filter: a resonant filter built as a small feedback delay
// network. The input passes a saturating drive and four diffusing all-passes,
// then feeds eight delay lines whose lengths are the period of the cutoff
// times fixed ratios; the lines feed back through an 8 x 8 Hadamard matrix
// with a one-pole damping in every loop. Cutoff sets the pitch of the
// resonance, resonance the loop gain, damping the high-frequency loss per
// pass and drive the saturating input gain.
//
// Every line reads with a first-order all-pass interpolator, so a delay D
// needs at least one whole sample (D >= 1.5) to be realisable inside a loop:
// the diffusers, whose delays shrink with rising cutoff, stop at 1.5 samples
// in process and response alike.
//
// The lowest frequency is 20 Hz. In memory lent by an owner (a fixed area
// that never grows on a rate change), the lines hold what fits: where 20 Hz
// does not fit at the running rate, the lowest frequency rises so that the
// longest delays do.
#pragma once

#include "engine/filters/KernelWorkArea.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>

namespace tembra
{
class ZadedReverbFilter
{
public:
    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 4;
    static constexpr std::array<double, numLines> lineRatios { 0.8135, 0.862, 0.921, 1.018,
                                                               1.121,  1.233, 1.397, 1.619 };
    static constexpr std::array<double, numDiffusers> diffuserTimes { 0.031, 0.047, 0.073, 0.113 };
    static constexpr double minimumDiffuserDelay = 1.5;

    // One fractional delay line (loop line or diffuser).
    struct Line
    {
        float* buffer = nullptr;
        std::uint32_t length = 0;
        std::uint32_t writeIndex = 0;
        double delaySamples = 2.0;
        double previousRead = 0.0;
        double previousOutput = 0.0;
    };

    ZadedReverbFilter() = default;
    ZadedReverbFilter(const ZadedReverbFilter&) = delete;
    ZadedReverbFilter& operator=(const ZadedReverbFilter&) = delete;

    static constexpr double lowestFrequency = 20.0;

    // [any] Bytes of line memory at a rate for a lowest frequency.
    static std::size_t storageBytes(double sampleRate, double lowest = lowestFrequency) noexcept;
    // [message or audio] Rate clamped to 8000..768000; sizes and clears the
    // lines and invalidates the settings. With a lent area the lines take
    // what fits there and nothing is allocated, and the lines are left for
    // the owner to clear (reset) before the filter runs, as the area may
    // hold another kernel's samples; without one the filter allocates what
    // 20 Hz needs.
    void prepare(double sampleRate, KernelWorkArea lent = {});
    // [audio] Clears the audio state; delays, gains and settings stay.
    void reset() noexcept;
    // [audio] Recomputes delays and gains when the sanitised arguments
    // differ from the cached ones. Damping 0..1, drive in dB 0..48.
    void set(double frequencyHz, double resonance, double damping, double driveDb) noexcept;
    // [audio] One sample (the input unchanged before prepare).
    float process(float x) noexcept;
    // [any] Small-signal response at the current settings (works unprepared,
    // at 48000 Hz).
    std::complex<double> response(double frequencyHz) const noexcept;

    double lineGainValue() const noexcept { return lineGain; }
    double outputGainValue() const noexcept { return outputGain; }
    double inputLevelValue() const noexcept { return inputLevel; }
    double dampingCoefficientValue() const noexcept { return dampingCoefficient; }
    double currentSampleRate() const noexcept { return sampleRate; }
    double lowestFrequencyValue() const noexcept { return lowest; }
    const Line& line(int i) const noexcept { return lines[static_cast<std::size_t>(i)]; }
    const Line& diffuser(int k) const noexcept { return diffusers[static_cast<std::size_t>(k)]; }
    std::size_t ownedBytes() const noexcept { return storage.ownedBytes(); }

private:
    void clearState(bool lines) noexcept;
    static std::uint32_t lineLength(double sampleRate, double lowest, int i) noexcept;
    static std::uint32_t diffuserLength(double sampleRate, double lowest, int k) noexcept;

    std::array<Line, numLines> lines {};
    std::array<Line, numDiffusers> diffusers {};
    std::array<double, numLines> dampingStates {};
    double sampleRate = 48000.0;
    double lowest = lowestFrequency;
    double lineGain = 0.29;
    double outputGain = 0.93;
    double inputLevel = 1.0;
    double dampingCoefficient = 0.0;
    bool settingsValid = false;
    double cachedFrequency = 0.0, cachedResonance = 0.0, cachedDamping = 0.0, cachedLevel = 0.0;
    KernelStorage storage;
};
} // namespace tembra
