// Vector peak filter (FX type 54, "Contour Peak", one per channel): a twice
// oversampled state-variable filter whose summed outputs add its resonant
// band to the input (a peak at high resonance, a dip at low), with drive and
// a resonance compensation that the variation control relaxes.
#pragma once

namespace tembra
{
class VectorPeakFilter
{
public:
    // [message] Rate (non-finite -> 48000, 8000..384000), settings forgotten, states cleared.
    void prepare(double sampleRate) noexcept;
    // [audio] Low, band and previous input to 0.
    void reset() noexcept;
    // [audio] Cutoff Hz (1..0.44 fs), resonance 0..0.995, drive 0..1, variation 0..1.
    void set(float cutoffHz, float resonance, float drive, float variation) noexcept;
    // [audio] One sample.
    float process(float x) noexcept;

    double outputGainValue() const noexcept { return outputGain; }
    double dampingValue() const noexcept { return damping; }
    double gValue() const noexcept { return g; }

private:
    double sampleRate = 48000.0;
    double g = 0.0, damping = 2.0, driveGain = 1.0, outputGain = 1.0;
    double low = 0.0, band = 0.0, previous = 0.0;
    float cachedCutoff = -1.0f, cachedResonance = -1.0f, cachedDrive = -1.0f;
};
} // namespace tembra
