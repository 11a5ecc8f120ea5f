// Oscillator colour stage: the tone filter's coefficients, the wavetable
// engine's colour mix and the per-engine colour of the model frame (the
// classic engines' own in sources/ClassicEngine.cpp).
#include "engine/oscillators/sources/WavetableKernels.h"

namespace tembra
{
// Turns cutoff and resonance into the coefficients of a trapezoidal state-variable filter, worked
// out in double and stored as float.
void Oscillator::sourceTone(float cutoffHz, float resonance) noexcept
{
    const float fs = static_cast<float>(sampleRate_);
    // A non-finite cutoff falls back to 10 Hz. The ceiling, 19200 Hz at 48 kHz, holds the
    // tangent's argument to 0.4 pi, short of its pole at pi / 2.
    const float cutoff = std::isfinite(cutoffHz) ? clampTo(cutoffHz, 10.0f, 0.4f * fs) : 10.0f;
    // Compared after the clamp, so different requests beyond the same limit also skip the tangent.
    if (cutoff == toneCutoff_ && resonance == toneResonance_)
        return;
    toneCutoff_ = cutoff;
    toneResonance_ = resonance;
    const double g = std::tan(std::numbers::pi * cutoff / sampleRate_);
    // Damping falls from 2 at resonance 0 to 0.35 at resonance 1.
    const double k = 2.0 - 1.65 * resonance;
    // With cutoff at a quarter of the sample rate and resonance 0, g is 1 and k is 2, so all three
    // coefficients come to 0.25.
    const double a1 = 1.0 / (1.0 + g * (g + k));
    toneDamping_ = static_cast<float>(k);
    toneA1_ = static_cast<float>(a1);
    toneA2_ = static_cast<float>(g * a1);
    toneA3_ = static_cast<float>(g * g * a1);
}

float Oscillator::driveSource(float sample, float amount, float bias) noexcept
{
    return drive(sample, amount, bias);
}

float Oscillator::shapeWavetableColour(float dry, float bandPass, float lowPass) const noexcept
{
    return TableColour(characterNow_, detailNow_[1]).mix(dry, lowPass, bandPass, toneDamping_);
}

// Only the wavetable case touches secondChannel, and it may be null.
float Oscillator::colorSource(float x, double increment, float* secondChannel) noexcept
{
    const float C = characterNow_;
    const float p1 = detailNow_[0];
    const float p2 = detailNow_[1];

    switch (sourceEngine())
    {
        case SourceEngine::fmOperators: return x;
        case SourceEngine::wavetable:
        {
            // Returns before any filter or DC step, leaving both channels' samples as they came.
            if (neutralTableColour(C, p1, p2))
                return x;
            const float secondInput = secondChannel != nullptr ? *secondChannel : 0.0f;
            const float y = tableColour(x, increment, p2, TableColour(C, p2));
            if (secondChannel != nullptr)
            {
                // Second channel: own integrators and DC state, same coefficients.
                std::swap(toneIc1_, secondToneIc1_);
                // toneStep runs on the first channel's members, so the second's integrators are
                // swapped in for the call and back out after it.
                std::swap(toneIc2_, secondToneIc2_);
                toneStep(secondInput);
                const float y2 = shapeWavetableColour(secondInput, toneBandPass_, toneLowPass_);
                std::swap(toneIc1_, secondToneIc1_);
                std::swap(toneIc2_, secondToneIc2_);
                // The mean moves first and is then subtracted: from 0, with a factor of 0.001, an
                // input of 1 gives 0.999.
                secondDcState_ += smooth5Hz_ * (y2 - secondDcState_);
                *secondChannel = y2 - secondDcState_;
            }
            return y;
        }
        case SourceEngine::vintage:
        case SourceEngine::hardDigital:
        case SourceEngine::electric:
        case SourceEngine::polyCircuit: return classicColourAt(x, increment);
        case SourceEngine::voltage: return voltageColour(x);
        default: return dcBlock(x); // the source architectures
    }
}

} // namespace tembra
