// Spectrum table core (see ChromaTableCore.h).
#include "engine/oscillators/sources/ChromaTableCore.h"

#include "engine/oscillators/TableRead.h"
#include "engine/oscillators/sources/AsymmetricFoldTable.h"
#include "engine/oscillators/sources/WideLanes.h"

#include <bit>

namespace tembra
{
namespace
{
using namespace waveCircuit;

// Comparing bit patterns makes a NaN control equal to itself, so it does not force a recalculation
// at each update, while 0.0 and -0.0 count as different.
bool sameBits(float a, float b) noexcept
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// One step of the AC coupling's high pass, its state flushed below 1e-30.
inline float acCoupledStep(double a, float y, double& previous, double& state) noexcept
{
    // The factor (a + 1) / 2 gives the high pass unity gain at Nyquist: an input alternating
    // between +1 and -1 settles at the same size. The flush in the next lines keeps a decaying
    // state from lingering in denormals, which are slow on many processors.
    double out = ((a + 1.0) / 2.0) * (y - previous) + a * state;
    previous = y;
    if (std::abs(out) < 1.0e-30)
        out = 0.0;
    state = out;
    return static_cast<float>(out);
}
} // namespace

// Bends only the negative half of the wave. The fold amount picks a blend of two neighbouring
// coefficient rows, and the resulting Chebyshev series S of the input's magnitude c gives c (S -
// 1). Where S is 0, an input between -1 and 0 comes back unchanged, and the factor c makes the
// curve meet zero at the origin.
float spectrumAsymmetricSineFold(float x, float fold) noexcept
{
    // The negated comparisons also catch NaN, which goes back to the caller before it can reach
    // the knot search.
    if (!(x < 0.0f) || !(fold > 0.0f))
        return x;
    const double u = std::min(static_cast<double>(fold) / 6.0, 1.0);
    using namespace asymmetricFold;
    // Finds the first knot at or above u, starting at 1 so that row j - 1 exists and stopping at
    // the last knot so that row j does too.
    std::size_t j = 1;
    while (j < static_cast<std::size_t>(knotCount - 1) && knots[j] < u)
        ++j;
    const double h = (u - knots[j - 1]) / (knots[j] - knots[j - 1]);
    const auto& foldRows = coefficients;
    // Magnitudes above 1 are held at 1, because the series argument z must stay within -1..1: c =
    // 0.25 gives z = -0.5, and c = 1 gives z = 1.
    const double c = std::min(-static_cast<double>(x), 1.0);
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
    // The constant term stands outside the loop because Clenshaw's last step takes z b1, not 2 z
    // b1.
    const double a0 = foldRows[j - 1][0] + h * (foldRows[j][0] - foldRows[j - 1][0]);
    const double S = a0 + z * b1 - b2;
    return static_cast<float>(c * (S - 1.0));
}

// Derives everything that depends on the sample rate, then forces a full coefficient update, which
// also marks the pitch for recalculation with the new rate and bank. The bank is kept as a bare
// pointer and must outlive its use here.
void SpectrumTableCore::prepare(double sampleRate, const WavetableBank* bank) noexcept
{
    bank_ = bank;
    // A rate that is not finite, or is below 1000, becomes 1000, so the divisions and exponentials
    // below stay well defined.
    sampleRate_ = std::max(std::isfinite(sampleRate) ? sampleRate : 1000.0, 1000.0);
    // One-pole smoothing with a time constant of 2 ms: at 48000 Hz the coefficient is 1 -
    // exp(-1/96), about 0.0104 per sample.
    gainSmoothingCoefficient_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.002 * sampleRate_)));
    acCoefficient_ = std::exp(-4.0 * std::numbers::pi / sampleRate_);
    // The DC cut's coefficient depends on the rate but is refreshed only when its control differs
    // from this cached value, so the cache is set to -1 to make the update below recalculate it.
    cachedDcCut_ = -1.0f;
    const double n = 1.0 - std::exp(-2.0 * std::numbers::pi * 150.0 / sampleRate_);
    noiseLowPassCoefficient_ = static_cast<float>(n);
    // A one-pole low pass with coefficient n reduces the variance of white noise to n / (2 - n);
    // this gain restores it. At 48000 Hz n is about 0.0194 and the gain about 10.1.
    noiseLowPassGain_ = static_cast<float>(std::sqrt((2.0 - n) / n));
    updateCoefficients(controls_, true);
}

// Recalculates only the values whose controls changed, or all of them under force. Pitch is merely
// marked dirty here and worked out before the next sample, so several changes in a row cost one
// calculation.
void SpectrumTableCore::updateCoefficients(const Controls& c, bool force) noexcept
{
    // This is a reference to the stored controls, not a copy, so each test with changed has to run
    // before controls_ is overwritten below.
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
    if (pitch)
        pitchDirty_ = ratiosDirty_ = true;
    controls_ = c;
    if (!sameBits(c[dcCut], cachedDcCut_))
    {
        cachedDcCut_ = c[dcCut];
        dcCutCoefficient_ = std::exp(-2.0 * std::numbers::pi * c[dcCut] / sampleRate_);
    }
}

void SpectrumTableCore::updatePitchRatios() noexcept
{
    // The ratios depend on the note and controls, not on the note's Hz, so a pitch glide that
    // moves only the Hz skips this block and repeats just the cheaper lines after it.
    if (ratiosDirty_)
    {
        pitchRatio_ = pitchRatio(noteNumber_, controls_[keyFollow], controls_[tuneOffset]);
        const ModulatorTuning m = modulatorTuning(controls_.data(), noteNumber_);
        modRatioOrHz_ = m.value;
        modFixed_ = m.fixed;
    }
    carrierHz_ = baseFrequency_ * pitchRatio_;
    // A fixed modulator takes its value as Hz, otherwise as a multiple of the carrier. At 48000
    // Hz, a carrier of 440 Hz with ratio 2 gives 880 / 48000, about 0.0183 cycles a sample. The
    // upper limit keeps the step below half a cycle.
    modIncrement_ = std::clamp((modFixed_ ? modRatioOrHz_ : carrierHz_ * modRatioOrHz_) / sampleRate_, 0.0, 0.49);
    level_ = bank_ != nullptr ? WavetableBank::chooseMipLevel(std::abs(carrierHz_), sampleRate_) : 0;
    pitchDirty_ = ratiosDirty_ = false;
}

// A new note invalidates the ratios as well as the pitch, since key tracking and tuning take the
// note number; a new frequency on the same note invalidates the pitch alone.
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
        baseFrequency_ = noteHz;
        pitchDirty_ = true;
    }
}

// Returns the carrier phase actually used, which differs from the requested one when a retrigger
// links it to the modulator. The AC coupling and DC cut states carry on from the previous note;
// reset is what clears them.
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
        // The modulator's phase has to be settled first, because a linked carrier copies it.
        modPhase_ = retriggeredModPhase(controls_.data(), modPhase_, identity);
        if (controls_[linkPhase] >= 0.5f)
            carrierPhase_ = modPhase_;
        // Seeding from the identity makes a retriggered note with the same identity start from the
        // same noise state.
        noise_.state = lowbias32(identity ^ 0x72e51a29u);
        noise_.lowPass = noise_.previous = 0.0f;
    }
    return carrierPhase_;
}

void SpectrumTableCore::reset(double phase, std::uint32_t identity) noexcept
{
    carrierPhase_ = modPhase_ = wrap(phase);
    // Clears the whole noise state before seeding it; the other order would wipe the seed.
    noise_ = {};
    noise_.state = lowbias32(identity ^ 0x72e51a29u);
    acPreviousInput_ = acState_ = 0.0;
    dcCut_ = {};
    preMixOutput_ = output_ = 0.0f;
}

inline void SpectrumTableCore::handOverStep(const Options& options, float externalInput, int note, double noteHz,
                                            double phase) noexcept
{
    // The smoothed gains move only while smoothing is on, so they may be stale when it is switched
    // on. Starting them at their targets avoids a glide from old levels. This test and the next
    // must precede the assignment to options_.
    if (options.gainSmoothing != options_.gainSmoothing)
        gains_ = gainTargets_;
    if (options.acCoupling != options_.acCoupling)
        acPreviousInput_ = acState_ = 0.0;
    options_ = options;
    externalInput_ = externalInput;
    trackNote(note, noteHz);
    carrierPhase_ = wrap(phase);
}

// Renders one sample and advances the modulator, carrier, noise and filters. heldSamples repeats
// this arithmetic with the run's constants taken out of the loop, so a change to the sound or to
// the order of operations here has to be made there too.
inline float SpectrumTableCore::step(float position, double phaseModulation) noexcept
{
    // Without a bank, or with one that holds a sample, the core is silent and none of its phases
    // or filters advance.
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
    // The offset is in degrees, so 90 shifts the modulator's reading by 0.25 cycle without
    // touching the stored phase.
    if (c[modPhase] != 0.0f)
        m = wrap(m + c[modPhase] / 360.0);
    const bool external = c[modInput] >= 0.5f;
    float l = modulatorValue(m, modWave_, external, externalInput_);
    float noise = 0.0f;
    // Noise is drawn only when something uses it. With smoothing on, it goes on after its level
    // control reaches zero until the gain has faded to 1e-9, so that the tail is not cut off.
    if (c[noiseMod] > 0.0f || c[noiseLevel] > 0.0f || (options_.gainSmoothing && gains_[1] > 1.0e-9f))
        noise = noise_.next(noiseLowPassCoefficient_, noiseLowPassGain_, c[noiseTone]);
    if (!external && c[noiseMod] > 0.0f)
        l += (noise - l) * noiseModAmount_;

    double carrier = carrierHz_;
    if (modType_ == 1)
    {
        // Exponential modulation in octaves, limited to 10 either way. A depth of 0.5 with a
        // modulator value of 1 gives 1.1 octaves, a frequency factor of about 2.14.
        const double e = 4.4 * c[freqMod] * c[freqMod] * l;
        carrier *= e < -10.0 ? std::exp2(-10.0) : std::exp2(std::min(e, 10.0));
    }
    else if (modType_ == 0)
        carrier += linearFmHz_ * l;

    // Phase modulation counts in cycles: a depth of 0.25 with a modulator value of 1 moves the
    // reading by half a cycle. Only r moves; the carrier's own phase is left alone.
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
    // Linear modulation can drive the carrier below zero, so the step is signed and the phase may
    // run backwards.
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
    // With the option on, the asymmetric law replaces only fold shapes below 0.5. It needs no test
    // of F, since it returns its input for a fold of zero.
    if (options_.asymmetricFold && c[foldShape] < 0.5f)
        y = spectrumAsymmetricSineFold(y, F);
    else if (F > 0.0f)
        y = foldWave(y, F, rounded(c[foldShape]));
    // Depth blends from the plain wave to a full product with the modulator: at 0.5, a modulator
    // value of 1 leaves y as it is and -1 silences it.
    if (modType_ == 2)
        y *= (1.0f - c[freqMod]) + c[freqMod] * l;

    // Smoothed gains are applied without thresholds, because a gain can still be fading after its
    // control has reached its end position.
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
        y = acCoupledStep(acCoefficient_, y, acPreviousInput_, acState_);
    // Taken after the AC coupling but before the mixer level and DC cut, so this output does not
    // follow the mixer level.
    preMixOutput_ = y;
    y *= options_.gainSmoothing ? gains_[3] : gainTargets_[3];
    if (c[dcCut] > 0.0f)
        y = dcCut_.process(y, dcCutCoefficient_);

    carrierPhase_ = wrap(carrierPhase_ + inc);
    const double U = modPhase_ + modIncrement_;
    modPhase_ = wrap(U);
    // The threshold just below 1 accepts a modulator whose accumulated rounding error leaves it a
    // hair short of a full cycle. With a step of 0.02 and U = 1.005, the wrap happened a quarter
    // of a step ago, so the carrier restarts at 0.25 inc.
    if (options_.syncToModulator && modIncrement_ > 0.0 && U >= 0.999999999999)
    {
        // Hard sync: the carrier restarts at the fractional position of the wrap.
        carrierPhase_ = wrap(inc * std::clamp((U - 1.0) / modIncrement_, 0.0, 1.0));
        // A cycle accepted just short of 1 would otherwise wrap again on the next sample and sync
        // the carrier twice.
        if (modPhase_ > 0.999999999999)
            modPhase_ = 0.0;
    }
    output_ = y;
    // After a forward wrap the phase is smaller than the step: 0.95 + 0.1 lands on 0.05. After a
    // backward one it lies above 1 + inc: 0.05 - 0.1 lands on 0.95, above 0.9.
    wrapped_ = inc >= 0.0 ? carrierPhase_ < inc : carrierPhase_ > inc + 1.0;
    return y;
}

void SpectrumTableCore::handOver(const Options& options, float externalInput, int note, double noteHz,
                                 double phase) noexcept
{
    handOverStep(options, externalInput, note, noteHz, phase);
}

float SpectrumTableCore::process(float position, double phaseModulation) noexcept
{
    return step(position, phaseModulation);
}

// Renders n samples as one hand-over and step per sample would, each later sample taking over the
// carrier phase the last one left. A count of zero or less returns before the hand-over, leaving
// the state untouched.
void SpectrumTableCore::render(const Options& options, float externalInput, int note, double noteHz, double phase,
                               float position, double phaseModulation, float* out, int n) noexcept
{
    if (n <= 0)
        return;
    handOverStep(options, externalInput, note, noteHz, phase);
    // After the first hand-over the others change nothing but the carrier
    // phase's wrap (the options, input and note are the same), unless the
    // note's Hz compares unequal to itself.
    if (noteHz == baseFrequency_ && bank_ != nullptr && bank_->sample() == nullptr)
    {
        // The held loop copies the carrier Hz, modulator step and table level once, so they must
        // be up to date before it starts.
        if (ratiosDirty_ || pitchDirty_)
            updatePitchRatios();
        renderHeld(position, phaseModulation, out, n);
        return;
    }
    // Reached when there is no bank, when the bank holds a sample, or when the note's Hz is NaN,
    // which marks the pitch dirty at each hand-over.
    out[0] = step(position, phaseModulation);
    for (int k = 1; k < n; ++k)
    {
        handOverStep(options, externalInput, note, noteHz, carrierPhase_);
        out[k] = step(position, phaseModulation);
    }
}

// Expects a bank that is present and a pitch already updated, as render ensures; the loop tests
// neither.
void SpectrumTableCore::renderHeld(float position, double phaseModulation, float* out, int n) noexcept
{
    if (n <= 0)
        return;
#if defined(__x86_64__) || defined(__i386__)
    if (wideLanesAvailable())
    {
        renderHeldWide(position, phaseModulation, out, n);
        return;
    }
#endif
    heldSamples(position, phaseModulation, out, n);
}

#if defined(__x86_64__) || defined(__i386__)
// The same loop compiled for AVX2 processors: its floors are one
// instruction there, and its operations and library calls are the same.
[[gnu::target("avx2")]] void SpectrumTableCore::renderHeldWide(float position, double phaseModulation, float* out,
                                                              int n) noexcept
{
    heldSamples(position, phaseModulation, out, n);
}
#endif

inline void SpectrumTableCore::heldSamples(float position, double phaseModulation, float* out, int n) noexcept
{
    // A run's samples after its first hand-over (and the pitch's update):
    // step's work with the controls' tests, the frame pair and the gains
    // taken once, and the state in locals (the outputs' stores could reach
    // the members): the same operations in the same order.
    const Controls& c = controls_;
    const bool smoothing = options_.gainSmoothing;
    const double fs = sampleRate_;
    const bool modOffsetOn = c[modPhase] != 0.0f;
    const double modOffset = c[modPhase] / 360.0;
    const bool external = c[modInput] >= 0.5f;
    const int wave = modWave_;
    const float externalValue = modulatorValue(0.0, wave, true, externalInput_);
    const bool noiseAlways = c[noiseMod] > 0.0f || c[noiseLevel] > 0.0f;
    const bool noiseModOn = !external && c[noiseMod] > 0.0f;
    const float noiseModAmount = noiseModAmount_;
    const float tone = c[noiseTone];
    const float noiseCoefficient = noiseLowPassCoefficient_, noiseGain = noiseLowPassGain_;
    const int type = modType_;
    const double carrierHz = carrierHz_;
    // Grouped as in step, where the modulator value is also the last factor, so taking the product
    // out of the loop does not change the rounding.
    const double expDepth = 4.4 * c[freqMod] * c[freqMod];
    const double linearFm = linearFmHz_;
    const float phaseModDepth = c[phaseMod];
    const bool linkOffset = c[linkPhase] >= 0.5f && modOffsetOn;
    const double skew = std::clamp(static_cast<double>(c[phaseSkew]), 0.0, 1.0);
    const float skewDepth = c[skewMod];
    const float foldBase = c[fold], foldDepth = c[foldMod];
    const int law = rounded(c[phaseShape]);
    const float width = c[pulseWidth];
    const bool widthOn = width != 0.5f, centred = c[widthShape] >= 0.5f;
    // The rows stay null when the bank has no frames; the loop then uses 0 for the table's value,
    // while noise and modulator are still mixed in.
    const float* rowA = nullptr;
    const float* rowB = nullptr;
    bool pair = false;
    float fraction = 0.0f;
    const int frames = bank_->frameCount();
    if (frames > 0)
    {
        const FrameSelection s = bank_->selectFrames(level_, snappedPosition(position, c[tableMorph], frames));
        rowA = bank_->table(s.lowerFrame, s.level);
        rowB = bank_->table(s.upperFrame, s.level);
        pair = s.upperFrame != s.lowerFrame;
        fraction = s.fraction;
    }
    const bool asymmetric = options_.asymmetricFold && c[foldShape] < 0.5f;
    const int foldLaw = rounded(c[foldShape]);
    const float amDepth = c[freqMod];
    const bool scaleSource = c[sourceLevel] < 0.99999f, addNoise = c[noiseLevel] > 1.0e-6f,
               addModulator = c[modLevel] > 1.0e-6f;
    const std::array<float, 4> targets = gainTargets_;
    std::array<float, 4> gains = gains_;
    const float smoothingCoefficient = gainSmoothingCoefficient_;
    const bool acOn = options_.acCoupling;
    const double ac = acCoefficient_;
    double acPrevious = acPreviousInput_, acState = acState_;
    const bool dcOn = c[dcCut] > 0.0f;
    const double dcCoefficient = dcCutCoefficient_;
    // The filter and noise generator are worked on as copies, so their advanced state counts only
    // once it is written back after the loop.
    DcCut dc = dcCut_;
    Noise noise = noise_;
    const bool sync = options_.syncToModulator;
    const double modIncrement = modIncrement_;
    // The first sample's hand-over has wrapped the carrier phase.
    double carrierPhase = carrierPhase_, modulator = modPhase_, left = carrierPhase_;
    float preMix = preMixOutput_, y = output_;
    bool wrapped = wrapped_;
    for (int k = 0; k < n; ++k)
    {
        if (smoothing)
            for (std::size_t g = 0; g < 4; ++g)
                gains[g] += smoothingCoefficient * (targets[g] - gains[g]);
        double m = modulator;
        if (modOffsetOn)
            m = wrap(m + modOffset);
        float l = external ? externalValue : modulatorValue(m, wave, false, 0.0f);
        float noiseValue = 0.0f;
        // The gain test stays inside the loop because smoothing can carry the noise gain across
        // the threshold during a run.
        if (noiseAlways || (smoothing && gains[1] > 1.0e-9f))
            noiseValue = noise.next(noiseCoefficient, noiseGain, tone);
        if (noiseModOn)
            l += (noiseValue - l) * noiseModAmount;

        double carrier = carrierHz;
        if (type == 1)
        {
            const double e = expDepth * l;
            carrier *= e < -10.0 ? std::exp2(-10.0) : std::exp2(std::min(e, 10.0));
        }
        else if (type == 0)
            carrier += linearFm * l;

        double r = wrap(carrierPhase + phaseModulation + 2.0 * l * phaseModDepth);
        if (linkOffset)
            r = wrap(r + modOffset);
        double D = skew;
        if (skewDepth != 0.0f)
            D = std::clamp(D + l * skewDepth, 0.0, 1.0);
        float F = foldBase;
        if (foldDepth != 0.0f)
            F = std::clamp(foldBase + 6.0f * l * foldDepth, 0.0f, 6.0f);
        if (D > 0.0)
            r = shapePhase(r, D, law);
        const double inc = std::clamp(carrier / fs, -0.49, 0.49);
        if (widthOn)
            r = bendWidth(r, width, centred);

        y = frames > 0 ? readTableRows(rowA, rowB, pair, fraction, r) : 0.0f;
        if (asymmetric)
            y = spectrumAsymmetricSineFold(y, F);
        else if (F > 0.0f)
            y = foldWave(y, F, foldLaw);
        if (type == 2)
            y *= (1.0f - amDepth) + amDepth * l;

        if (smoothing)
            y = y * gains[0] + noiseValue * gains[1] + l * gains[2];
        else
        {
            if (scaleSource)
                y *= targets[0];
            if (addNoise)
                y += noiseValue * targets[1];
            if (addModulator)
                y += l * targets[2];
        }
        if (acOn)
            y = acCoupledStep(ac, y, acPrevious, acState);
        preMix = y;
        y *= smoothing ? gains[3] : targets[3];
        if (dcOn)
            y = dc.process(y, dcCoefficient);

        carrierPhase = wrap(carrierPhase + inc);
        const double U = modulator + modIncrement;
        modulator = wrap(U);
        if (sync && modIncrement > 0.0 && U >= 0.999999999999)
        {
            carrierPhase = wrap(inc * std::clamp((U - 1.0) / modIncrement, 0.0, 1.0));
            if (modulator > 0.999999999999)
                modulator = 0.0;
        }
        wrapped = inc >= 0.0 ? carrierPhase < inc : carrierPhase > inc + 1.0;
        out[k] = y;
        left = carrierPhase;
        carrierPhase = wrap(carrierPhase); // the next sample's hand-over
    }
    // Stores the state for the next call. The carrier gets left, the phase before the wrap that
    // belongs to a following hand-over, because no hand-over follows the last sample within this
    // run.
    gains_ = gains;
    acPreviousInput_ = acPrevious;
    acState_ = acState;
    dcCut_ = dc;
    noise_ = noise;
    carrierPhase_ = left;
    modPhase_ = modulator;
    preMixOutput_ = preMix;
    output_ = y;
    wrapped_ = wrapped;
}
} // namespace tembra
