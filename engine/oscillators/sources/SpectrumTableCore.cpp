// Spectrum table core (see SpectrumTableCore.h).
#include "engine/oscillators/sources/SpectrumTableCore.h"

#include "engine/oscillators/TableRead.h"

#include <bit>

namespace tembra
{
namespace
{
using namespace waveCircuit;

// Chebyshev coefficients of the asymmetric fold at its 13 knots of fold / 6.
constexpr std::array<double, 13> foldKnots {0, 0.04, 0.08, 0.12, 0.16, 0.2, 0.24, 0.28, 0.36, 0.48, 0.64, 0.82, 1.0};
// Row j holds coefficients a_0 to a_12 at foldKnots[j]. The zero first row makes S zero, so the
// fold fades in from the plain input.
constexpr double foldRows[13][13] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-0.01385694, 0.1598052, 0.08456092, 0.02306738, -0.0219904, 0.01077578, -0.00686066, 0.00435564, -0.00243106,
     0.00131609, -0.00058959, 0.00020087, 9.8e-07},
    {-0.02695462, 0.31885991, 0.17041124, 0.04550043, -0.04293496, 0.02106622, -0.01297036, 0.00840678, -0.00435636,
     0.00243731, -0.00087001, 0.00032681, 0.00013015},
    {-0.04010526, 0.47800137, 0.2561916, 0.06798851, -0.06392186, 0.03138829, -0.01910294, 0.01247373, -0.00629206,
     0.0035648, -0.00115387, 0.0004543, 0.00025881},
    {-0.05317123, 0.63700407, 0.34208356, 0.09038878, -0.08484113, 0.04165985, -0.02519904, 0.01651548, -0.00821124,
     0.00468234, -0.0014323, 0.00057936, 0.00038822},
    {0.00519862, 0.94540198, 0.52585998, 0.18355482, -0.08876401, 0.05658259, -0.04859255, 0.0146573, -0.01934106,
     0.00827695, -0.00389953, 0.00227399, -0.00189722},
    {0.08690782, 1.35417568, 0.62103599, 0.20475463, -0.25435608, 0.04048425, -0.11242774, 0.06245406, -0.03534731,
     0.03403986, -0.02017434, 0.01265579, -0.00501353},
    {0.19072469, 1.46323562, 0.68155147, -0.07376401, -0.34375667, -0.0694226, -0.02555076, 0.02686094, 0.01272567,
     -0.00947144, 0.00615471, -0.00788146, 0.001597},
    {-0.01064546, 1.46460819, 0.04543031, -0.5217396, -0.68204503, 0.14420458, 0.00153653, 0.13567551, -0.06043753,
     0.0317012, -0.03022212, 0.01548022, -0.0039169},
    {-0.2043677, 1.25931403, -0.38862606, -0.66668745, -0.16023383, 0.68412092, 0.16757626, 0.03029839, -0.11009489,
     -0.00045342, -0.01283176, 0.01573537, -0.00363049},
    {-0.08673366, 2.01551234, -0.32178818, -0.14151147, 0.29154275, 0.48837776, -0.46250869, -0.27130189, -0.0691532,
     0.05018691, 0.03597413, 0.00211718, 0.00201826},
    {-0.25420915, 1.63089274, -0.75731105, -0.47717277, 0.2599794, 0.2088623, -0.52573925, 0.24776989, 0.41893461,
     0.16107423, -0.09318506, -0.1010012, -0.01921188},
    {-0.24481734, 2.21952408, -0.84651318, 0.00297734, 0.38273591, 0.09643588, -0.52951362, 0.2682223, -0.10559077,
     -0.25515677, -0.15913281, 0.03747407, 0.01777089},
};

// Compares bit patterns, so an unchanged NaN counts as equal, while 0.0 and -0.0 count as
// different.
bool sameBits(float a, float b) noexcept
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
} // namespace

// Bends only the negative half: zero, positive or NaN input and a fold that is not above zero
// return x as it came. Input below -1 is folded as -1.
float spectrumAsymmetricSineFold(float x, float fold) noexcept
{
    if (!(x < 0.0f) || !(fold > 0.0f))
        return x;
    const double u = std::min(static_cast<double>(fold) / 6.0, 1.0);
    // Finds the knot pair around u; u is at most 1, the last knot, so j stays within 1 to 12. Fold
    // 3 gives u = 0.5, j = 10 and h = (0.5 - 0.48) / 0.16 = 0.125.
    std::size_t j = 1;
    while (j < 12 && foldKnots[j] < u)
        ++j;
    const double h = (u - foldKnots[j - 1]) / (foldKnots[j] - foldKnots[j - 1]);
    const double c = std::min(-static_cast<double>(x), 1.0);
    // Maps c from 0..1 to the Chebyshev range -1..1: x = -0.25 gives c = 0.25 and z = -0.5.
    const double z = 2.0 * c - 1.0;
    // Clenshaw's recurrence for sum a_i T_i(z).
    double b1 = 0.0, b2 = 0.0;
    for (int i = 12; i >= 1; --i)
    {
        const double a = foldRows[j - 1][i] + h * (foldRows[j][i] - foldRows[j - 1][i]);
        const double b0 = a + 2.0 * z * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    const double a0 = foldRows[j - 1][0] + h * (foldRows[j][0] - foldRows[j - 1][0]);
    const double S = a0 + z * b1 - b2;
    // The factor c brings the result to zero as x nears zero, so the folded half meets the
    // untouched positive half without a step.
    return static_cast<float>(c * (S - 1.0));
}

// Keeps the bank pointer without copying the bank, so it must stay valid while process runs. The
// forced update at the end also marks the pitch values stale, since they depend on rate and bank.
void SpectrumTableCore::prepare(double sampleRate, const WavetableBank* bank) noexcept
{
    bank_ = bank;
    sampleRate_ = std::max(std::isfinite(sampleRate) ? sampleRate : 1000.0, 1000.0);
    // A 2 ms time constant: at 48 kHz it spans 96 samples and the coefficient is about 0.0104.
    gainSmoothingCoefficient_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.002 * sampleRate_)));
    acCoefficient_ = std::exp(-4.0 * std::numbers::pi / sampleRate_);
    // Invalidates the cached cut, because its coefficient depends on the sample rate even when the
    // control has not moved.
    cachedDcCut_ = -1.0f;
    const double n = 1.0 - std::exp(-2.0 * std::numbers::pi * 150.0 / sampleRate_);
    noiseLowPassCoefficient_ = static_cast<float>(n);
    // Makes up the level white noise loses in a one-pole low-pass of coefficient n, whose output
    // variance is n / (2 - n) of the input's. At 48 kHz the gain is about 10.
    noiseLowPassGain_ = static_cast<float>(std::sqrt((2.0 - n) / n));
    updateCoefficients(controls_, true);
}

// Recomputes only what hangs on a changed control. prepare passes controls_ itself, where no
// difference can show, hence force.
void SpectrumTableCore::updateCoefficients(const Controls& c, bool force) noexcept
{
    const Controls& old = controls_;
    auto changed = [&](int k) { return force || !sameBits(c[static_cast<std::size_t>(k)], old[static_cast<std::size_t>(k)]); };
    if (changed(sourceLevel))
        gainTargets_[0] = level70(c[sourceLevel]);
    if (changed(noiseLevel))
        gainTargets_[1] = level70(c[noiseLevel]);
    if (changed(modLevel))
        gainTargets_[2] = level70(c[modLevel]);
    if (changed(mixerLevel))
        gainTargets_[3] = level82(c[mixerLevel]);
    if (changed(freqMod) || changed(fmRange))
        linearFmHz_ = linearFmRange(c[freqMod], c[fmRange]);
    if (changed(noiseMod))
        noiseModAmount_ = noiseModulation(c[noiseMod]);
    modType_ = rounded(c[modType]);
    modWave_ = rounded(c[modWave]);
    bool pitch = force;
    for (int k : {modRatio, modHz, modTuning, modCoarse, modFine, keyFollow, tuneOffset})
        pitch = pitch || changed(k);
    // Only marks the pitch work; the next process call that gets past its bank check does it once,
    // however many updates came before.
    if (pitch)
        pitchDirty_ = ratiosDirty_ = true;
    // Must follow every comparison above, because old refers to controls_ and would otherwise
    // already hold the new values.
    controls_ = c;
    if (!sameBits(c[dcCut], cachedDcCut_))
    {
        cachedDcCut_ = c[dcCut];
        dcCutCoefficient_ = std::exp(-2.0 * std::numbers::pi * c[dcCut] / sampleRate_);
    }
}

// Works in two stages: the ratios, which need the note and controls, only when they are stale,
// then the values in Hz and per sample on every call.
void SpectrumTableCore::updatePitchRatios() noexcept
{
    if (ratiosDirty_)
    {
        pitchRatio_ = pitchRatio(noteNumber_, controls_[keyFollow], controls_[tuneOffset]);
        const ModulatorTuning m = modulatorTuning(controls_.data(), noteNumber_);
        modRatioOrHz_ = m.value;
        modFixed_ = m.fixed;
    }
    carrierHz_ = baseFrequency_ * pitchRatio_;
    // A fixed modulator holds Hz, otherwise a multiple of the carrier: ratio 2 on a 220 Hz carrier
    // gives 440 / 48000, about 0.0092 cycles a sample.
    modIncrement_ = std::clamp((modFixed_ ? modRatioOrHz_ : carrierHz_ * modRatioOrHz_) / sampleRate_, 0.0, 0.49);
    // The level follows the carrier before frequency modulation, so it holds between pitch
    // updates.
    level_ = bank_ != nullptr ? WavetableBank::chooseMipLevel(std::abs(carrierHz_), sampleRate_) : 0;
    pitchDirty_ = ratiosDirty_ = false;
}

void SpectrumTableCore::trackNote(int note, double noteHz) noexcept
{
    if (note != noteNumber_)
    {
        noteNumber_ = note;
        baseFrequency_ = noteHz;
        ratiosDirty_ = pitchDirty_ = true;
    }
    else if (noteHz != baseFrequency_)
    {
        // With the same note the ratios still hold, so a gliding frequency costs only the second
        // stage of updatePitchRatios.
        baseFrequency_ = noteHz;
        pitchDirty_ = true;
    }
}

// Controls are taken first because the retrigger steps read them. Without retrigger the modulator
// and noise run on; the returned phase can differ from the one passed in.
double SpectrumTableCore::startNote(const Controls& controls, float externalInput, int note, double noteHz,
                                    double phase, bool retrigger, std::uint32_t identity) noexcept
{
    if (controls != controls_)
        updateCoefficients(controls, false);
    externalInput_ = externalInput;
    trackNote(note, noteHz);
    carrierPhase_ = wrap(phase);
    if (retrigger)
    {
        modPhase_ = retriggeredModPhase(controls_.data(), modPhase_, identity);
        // Linked phases start together, so the modulator's start replaces the requested carrier
        // phase.
        if (controls_[linkPhase] >= 0.5f)
            carrierPhase_ = modPhase_;
        // The seed comes from the identity alone, so a retrigger with the same identity repeats
        // the same noise state, as reset does.
        noise_.state = lowbias32(identity ^ 0x72e51a29u);
        noise_.lowPass = noise_.previous = 0.0f;
    }
    return carrierPhase_;
}

// Clears phases, noise, filter histories and outputs; controls, smoothed gains and pitch values
// carry over.
void SpectrumTableCore::reset(double phase, std::uint32_t identity) noexcept
{
    carrierPhase_ = modPhase_ = wrap(phase);
    noise_ = {};
    noise_.state = lowbias32(identity ^ 0x72e51a29u);
    acPreviousInput_ = acState_ = 0.0;
    dcCut_ = {};
    preMixOutput_ = output_ = 0.0f;
}

void SpectrumTableCore::handOver(const Options& options, float externalInput, int note, double noteHz,
                                 double phase) noexcept
{
    // gains_ stands still while smoothing is off, so it jumps to the targets here instead of
    // gliding from old values.
    if (options.gainSmoothing != options_.gainSmoothing)
        gains_ = gainTargets_;
    if (options.acCoupling != options_.acCoupling)
        acPreviousInput_ = acState_ = 0.0;
    options_ = options;
    externalInput_ = externalInput;
    trackNote(note, noteHz);
    carrierPhase_ = wrap(phase);
}

float SpectrumTableCore::process(float position, double phaseModulation) noexcept
{
    // Returns silence before anything advances, so phases and filter states stay where they were.
    if (bank_ == nullptr || bank_->sample() != nullptr)
        return 0.0f;
    if (ratiosDirty_ || pitchDirty_)
        updatePitchRatios();
    const Controls& c = controls_;
    const double fs = sampleRate_;
    if (options_.gainSmoothing)
        for (std::size_t k = 0; k < 4; ++k)
            gains_[k] += gainSmoothingCoefficient_ * (gainTargets_[k] - gains_[k]);

    double m = modPhase_;
    if (c[modPhase] != 0.0f)
        m = wrap(m + c[modPhase] / 360.0);
    const bool external = c[modInput] >= 0.5f;
    float l = modulatorValue(m, modWave_, external, externalInput_);
    float noise = 0.0f;
    // The generator runs only when noise is used; with smoothing it also runs on until the fading
    // gain falls to 1e-9.
    if (c[noiseMod] > 0.0f || c[noiseLevel] > 0.0f || (options_.gainSmoothing && gains_[1] > 1.0e-9f))
        noise = noise_.next(noiseLowPassCoefficient_, noiseLowPassGain_, c[noiseTone]);
    if (!external && c[noiseMod] > 0.0f)
        l += (noise - l) * noiseModAmount_;

    double carrier = carrierHz_;
    if (modType_ == 1)
    {
        // Exponential modulation in octaves, squared for finer control at low settings: freqMod
        // 0.5 with l = 1 gives 1.1 octaves. The exponent is held within 10 octaves either way.
        const double e = 4.4 * c[freqMod] * c[freqMod] * l;
        carrier *= e < -10.0 ? std::exp2(-10.0) : std::exp2(std::min(e, 10.0));
    }
    else if (modType_ == 0)
        carrier += linearFmHz_ * l;

    double r = wrap(carrierPhase_ + phaseModulation + 2.0 * l * c[phaseMod]);
    if (c[linkPhase] >= 0.5f && c[modPhase] != 0.0f)
        r = wrap(r + c[modPhase] / 360.0);
    double D = std::clamp(static_cast<double>(c[phaseSkew]), 0.0, 1.0);
    if (c[skewMod] != 0.0f)
        D = std::clamp(D + l * c[skewMod], 0.0, 1.0);
    float F = c[fold];
    if (c[foldMod] != 0.0f)
        F = std::clamp(c[fold] + 6.0f * l * c[foldMod], 0.0f, 6.0f);
    if (D > 0.0)
        r = shapePhase(r, D, rounded(c[phaseShape]));
    // May be negative: linear modulation deeper than the carrier frequency runs the phase
    // backwards.
    const double inc = std::clamp(carrier / fs, -0.49, 0.49);
    if (c[pulseWidth] != 0.5f)
        r = bendWidth(r, c[pulseWidth], c[widthShape] >= 0.5f);

    float y = 0.0f;
    const int frames = bank_->frameCount();
    if (frames > 0)
    {
        const FrameSelection s = bank_->selectFrames(level_, snappedPosition(position, c[tableMorph], frames));
        y = readTableRows(bank_->table(s.lowerFrame, s.level), bank_->table(s.upperFrame, s.level),
                          s.upperFrame != s.lowerFrame, s.fraction, r);
    }
    if (options_.asymmetricFold && c[foldShape] < 0.5f)
        y = spectrumAsymmetricSineFold(y, F);
    else if (F > 0.0f)
        y = foldWave(y, F, rounded(c[foldShape]));
    // Crossfades from the plain wave to its product with the modulator: freqMod 0.5 gives silence
    // at l = -1 and the full wave at l = 1.
    if (modType_ == 2)
        y *= (1.0f - c[freqMod]) + c[freqMod] * l;

    if (options_.gainSmoothing)
        y = y * gains_[0] + noise * gains_[1] + l * gains_[2];
    else
    {
        if (c[sourceLevel] < 0.99999f)
            y *= gainTargets_[0];
        if (c[noiseLevel] > 1.0e-6f)
            y += noise * gainTargets_[1];
        if (c[modLevel] > 1.0e-6f)
            y += l * gainTargets_[2];
    }
    if (options_.acCoupling)
    {
        const double a = acCoefficient_;
        // One-pole DC blocker; the (a + 1) / 2 factor gives unity gain at the Nyquist frequency.
        double out = ((a + 1.0) / 2.0) * (y - acPreviousInput_) + a * acState_;
        acPreviousInput_ = y;
        // Ends the decaying feedback at zero before it reaches slow denormal numbers.
        if (std::abs(out) < 1.0e-30)
            out = 0.0;
        acState_ = out;
        y = static_cast<float>(out);
    }
    preMixOutput_ = y;
    y *= options_.gainSmoothing ? gains_[3] : gainTargets_[3];
    if (c[dcCut] > 0.0f)
        y = dcCut_.process(y, dcCutCoefficient_);

    carrierPhase_ = wrap(carrierPhase_ + inc);
    const double U = modPhase_ + modIncrement_;
    modPhase_ = wrap(U);
    // The limit sits just below 1 to catch a cycle that rounding left short. With U = 1.004 and a
    // modulator step of 0.01, 0.4 of a sample has passed since the wrap, so the carrier restarts
    // at 0.4 inc.
    if (options_.syncToModulator && modIncrement_ > 0.0 && U >= 0.999999999999)
    {
        // Hard sync: the carrier restarts at the fractional position of the wrap.
        carrierPhase_ = wrap(inc * std::clamp((U - 1.0) / modIncrement_, 0.0, 1.0));
        // A phase left just under 1 would pass the limit again on the next sample and sync twice
        // for one cycle.
        if (modPhase_ > 0.999999999999)
            modPhase_ = 0.0;
    }
    output_ = y;
    // A forward step that wraps lands below inc: 0.99 + 0.02 gives 0.01. A backward one lands
    // above 1 + inc: 0.01 - 0.02 gives 0.99, above 0.98.
    wrapped_ = inc >= 0.0 ? carrierPhase_ < inc : carrierPhase_ > inc + 1.0;
    return y;
}
} // namespace tembra
