// LFO: setters, waveform evaluation, one-shot clock and the Lorenz attractor.
#include "engine/modulation/Lfo.h"

#include "engine/core/ClampedAssign.h"
#include "engine/modulation/LfoPhaseSteps.h"
#include "engine/modulation/LfoSyncLengths.h"

#include <cstring>

namespace tembra
{
namespace
{
// Runs a low-frequency oscillator whose output is built in stages: a phase clock, a waveform or
// random source, polarity, delay and fade, slew, and last the amount. Setters clean their input,
// skip unchanged values and refresh the derived numbers, such as the phase increment. Output comes
// from processBlock, while advanceUnobserved moves the same state on when nobody needs the
// samples. That path may only note the last sample's inputs and leave its value uncomputed. A
// setter that would alter this pending value must therefore call materializeDeferredSlewState
// before it changes its field.
constexpr float minSyncQuarterNotes = 0.0416667f;

// Solves y = x ^ (x << s) for x. The lowest s bits of y are already those of x, and each pass
// makes s more correct: for s = 13 it goes 13, 26, then all 32, within the three passes the loop
// runs.
std::uint32_t undoXorShiftLeft(std::uint32_t y, int s) noexcept
{
    std::uint32_t x = y;
    for (int i = 0; i < 32 / s + 1; ++i)
        x = y ^ (x << s);
    return x;
}

// The same method from the top: the highest s bits are right at the start and each pass extends
// them downwards. For s = 17 one pass is enough and the loop makes two.
std::uint32_t undoXorShiftRight(std::uint32_t y, int s) noexcept
{
    std::uint32_t x = y;
    for (int i = 0; i < 32 / s + 1; ++i)
        x = y ^ (x >> s);
    return x;
}

// a == b for each value (NaN never equal, -0 equal to 0), four at a time:
// every refresh of the generators asks.
bool sameValues(const std::array<float, BreakpointCurve::maximumPoints>& a,
                const std::array<float, BreakpointCurve::maximumPoints>& b) noexcept
{
    using Lanes = float __attribute__((vector_size(16)));
    using Mask = std::int32_t __attribute__((vector_size(16)));
    // The loop below loads four floats at a time, so any other size would read past the end of the
    // arrays.
    static_assert(BreakpointCurve::maximumPoints % 4 == 0);
    // A lane stays at -1 (all bits set) while its comparisons hold and becomes 0 at the first
    // difference.
    Mask same = {-1, -1, -1, -1};
    for (std::size_t i = 0; i < a.size(); i += 4)
    {
        Lanes x, y;
        // Copying with memcpy avoids any demand on the arrays' alignment.
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        same &= x == y;
    }
    return (same[0] & same[1] & same[2] & same[3]) != 0;
}

// Compares the full arrays, including entries beyond pointCount. A difference in an unused point
// only costs a needless copy in setShape.
bool sameCurve(const BreakpointCurve& a, const BreakpointCurve& b) noexcept
{
    return a.pointCount == b.pointCount && sameValues(a.pointX, b.pointX) && sameValues(a.pointY, b.pointY)
           && sameValues(a.pointShape, b.pointShape);
}
} // namespace

// ---------------------------------------------------------------- Lorenz

void LorenzAttractor::advance(double dt) noexcept
{
    // The cap bounds the work of one call: 4.0 in steps of about 0.02 is roughly 200 rounds.
    const double d = std::min(dt * timeScale, 4.0);
    // Written as a negated test so that NaN is turned away together with negative time.
    if (!(d >= 0.0))
        return;
    // Splits the time into equal steps no longer than about 0.02, which keeps the integration
    // stable. For d = 0.05 this gives n = 3 and h = 0.0167; d = 0 gives one step that changes
    // nothing.
    const int n = static_cast<int>(d / 0.02) + 1;
    const double h = d / n;
    // The Lorenz equations with the usual constants 10 and 8/3; rho varies with the rate, see
    // updateIncrement.
    auto deriv = [this](double px, double py, double pz, double& dx, double& dy, double& dz) {
        dx = 10.0 * (py - px);
        dy = px * (rho - pz) - py;
        dz = px * py - (8.0 / 3.0) * pz;
    };
    for (int i = 0; i < n; ++i)
    {
        // Classic fourth-order Runge-Kutta: the four slopes are taken from the same x, y, z, so
        // the position may change only after the last of them.
        double k1x, k1y, k1z, k2x, k2y, k2z, k3x, k3y, k3z, k4x, k4y, k4z;
        deriv(x, y, z, k1x, k1y, k1z);
        deriv(x + 0.5 * h * k1x, y + 0.5 * h * k1y, z + 0.5 * h * k1z, k2x, k2y, k2z);
        deriv(x + 0.5 * h * k2x, y + 0.5 * h * k2y, z + 0.5 * h * k2z, k3x, k3y, k3z);
        deriv(x + h * k3x, y + h * k3y, z + h * k3z, k4x, k4y, k4z);
        x += h / 6.0 * (k1x + 2.0 * k2x + 2.0 * k3x + k4x);
        y += h / 6.0 * (k1y + 2.0 * k2y + 2.0 * k3y + k4y);
        z += h / 6.0 * (k1z + 2.0 * k2z + 2.0 * k3z + k4z);
    }
}

// Sets the position only; timeScale and rho belong to updateIncrement and stay as they are.
void LorenzAttractor::moveToStart(bool alternative) noexcept
{
    if (alternative)
    {
        x = 0.0;
        y = 1.0;
        z = 1.0;
    }
    else
    {
        x = -9.4507713;
        y = -8.40631458;
        z = 29.94424321;
    }
}

// ---------------------------------------------------------------- set-up

LFO::LFO() noexcept
{
    amountSmoother.reset(1.0f);
}

// Takes back one generator step of left 13, right 17, left 5, so the shifts are undone in the
// opposite order.
std::uint32_t LFO::inverseXorshift32(std::uint32_t x) noexcept
{
    x = undoXorShiftLeft(x, 5);
    x = undoXorShiftRight(x, 17);
    return undoXorShiftLeft(x, 13);
}

void LFO::prepare(double newSampleRate) noexcept
{
    // The pending value belongs to the old sample rate and its fade length, so it is computed
    // before they change.
    materializeDeferredSlewState();
    // The rate must be in place before the calls below, which derive the increment, the slew and
    // the delay and fade lengths from it.
    sampleRate = std::isfinite(newSampleRate) ? std::clamp(newSampleRate, 1.0, 768000.0) : 44100.0;
    amountSmoother.prepare(sampleRate, 0.005f);
    updateIncrement();
    updateSlewCoefficient();
    updateTimingSamples();
}

void LFO::reseedRandom(std::uint32_t seed) noexcept
{
    // Zero is a fixed point of xorshift and would give the same value forever, so it selects the
    // default seed. The state is stored after one step, and the held value is made from that
    // state.
    randomState = xorshift32(seed != 0 ? seed : defaultSeed);
    heldRandom = randomValue(randomState);
}

void LFO::reset() noexcept
{
    awaitingFirstNote = retriggerMode == LfoRetriggerMode::firstNote;
    // Dropped without being computed, since the slew state is cleared below.
    deferredPending = false;
    if (rateModulationOctaves != 0.0f)
    {
        rateModulationOctaves = 0.0f;
        updateIncrement();
    }
    amountSmoother.reset(amount);
    // Until output is produced again, a new amount jumps into place and does not glide, see
    // applyAmount.
    observed = false;
    phaseModulationCycles = 0.0f;
    amountModulation = 0.0f;
    phase = startPhase;
    oneShotProgress = 0.0;
    oneShotDone = false;
    samplesSinceStart = 0;
    slewState = 0.0f;
    // The register's seed goes before the Zaded seed. This must run before the next line, which
    // may fill the register from the new random state.
    reseedRandom(shiftSeed != 0 ? shiftSeed : zadedSeed);
    shiftRegister = (shiftSeed != 0 ? randomState : 4u) & shiftRegisterMask();
    lorenzZ = 0.0f;
    if (lorenz)
        attractor.moveToStart(lorenzAltStart);
}

// Starts the cycle again but, unlike reset, leaves the amount's glide, the modulation inputs and
// the shift register alone.
void LFO::restart() noexcept
{
    deferredPending = false;
    phase = startPhase;
    oneShotProgress = 0.0;
    oneShotDone = false;
    samplesSinceStart = 0;
    slewState = 0.0f;
    // With a register in use, the random state runs on through a restart, so its pattern is not
    // cut off.
    if (shiftBits == 0)
    {
        // First state and value of the default seed.
        randomState = xorshift32(defaultSeed);
        heldRandom = randomValue(randomState);
    }
    if (lorenz)
        attractor.moveToStart(lorenzAltStart);
}

void LFO::trigger() noexcept
{
    restart();
}

void LFO::noteOn(bool retrigger) noexcept
{
    // The awaited note restarts the cycle whatever `retrigger` says. Later notes in firstNote mode
    // do nothing until armFirstNote or reset arms it again.
    if (awaitingFirstNote)
    {
        awaitingFirstNote = false;
        restart();
    }
    else if (retrigger && retriggerMode == LfoRetriggerMode::note)
    {
        restart();
    }
}

void LFO::transportStart() noexcept
{
    if (retriggerMode == LfoRetriggerMode::transport)
        restart();
}

void LFO::armFirstNote() noexcept
{
    if (retriggerMode != LfoRetriggerMode::firstNote)
        return;
    awaitingFirstNote = true;
    // Holds the waiting LFO at its start phase, so the note begins from the position already
    // shown.
    phase = startPhase;
    lorenzZ = 0.0f;
}

void LFO::setParameters(const LfoParameters& p, bool immediateAmount) noexcept
{
    // 2.0f lies outside the signed range and means that no signed level is given; the other
    // overload then uses p.amount.
    setParameters(p, immediateAmount, p.shiftSeed, 2.0f);
}

void LFO::setParameters(const LfoParameters& p, bool immediateAmount, std::uint32_t registerSeed, float signedLevel) noexcept
{
    // The register comes before setZadedShape because switching it on may fill it from the current
    // random state, which a change of the Zaded seed replaces.
    setShiftRegister(p.shiftBits, p.shiftFlip, registerSeed);
    setWaveform(p.waveform);
    setSpectrumShape(p.spectrumShape, p.spectrumAmount);
    setZadedShape(p.zadedShape, p.zadedSeed);
    setLorenz(p.lorenz);
    setLorenzAltStart(p.lorenzAltStart);
    setRateHz(p.rateHz);
    setTempoSync(p.tempoSync);
    setSyncQuarterNotes(p.syncQuarterNotes);
    setVectorSyncQuarterNotes(p.vectorSyncQuarterNotes);
    setPhase(p.phase);
    setRetriggerMode(p.retriggerMode);
    setPolarity(p.polarity);
    setDelaySeconds(p.delaySeconds);
    setFadeInSeconds(p.fadeInSeconds);
    // Both branches set the same slew time. A negative zadedSmoothing means it is not in use, and
    // the ordinary slew applies.
    if (p.zadedSmoothing >= 0.0f)
        setZadedSmoothingSeconds(p.zadedSmoothing);
    else
        setSlewSeconds(p.slewSeconds);
    if (signedLevel <= 1.0f) // one setting: two in turn would restart the amount's glide at every call
        setSignedAmount(signedLevel, immediateAmount);
    else
        setAmount(p.amount, immediateAmount);
    setOneShot(p.oneShot);
    setSkew(p.skew);
    setShape(p.shape);
}

// ---------------------------------------------------------------- rate

void LFO::updateIncrement() noexcept
{
    double rate = rateHz;
    if (tempoSync)
    {
        // A vector sync length above 0 takes precedence over the normal one; the lower limits keep
        // the division below from blowing up. At 120 BPM, half a quarter note gives 2 / 0.5 = 4
        // Hz.
        const double q = vectorSyncQuarterNotes > 0.0f ? std::max(static_cast<double>(vectorSyncQuarterNotes), 0.001)
                                                       : std::max(static_cast<double>(syncQuarterNotes), static_cast<double>(minSyncQuarterNotes));
        rate = (tempoBpm / 60.0) / q;
    }
    // One octave doubles the rate: 2 Hz with +1 becomes 4 Hz. The limits apply only while
    // modulation is present, so an unmodulated 200 Hz passes unchanged.
    if (rateModulationOctaves != 0.0f)
        rate = std::clamp(rate * std::exp2(static_cast<double>(rateModulationOctaves)), 0.001, 160.0);
    phaseIncrement = rate / sampleRate;
    if (lorenz)
    {
        // Speed, rho and output scale follow the rate up to 15 Hz and stay constant above. At rate
        // 0 they are 2, 28 and 2 / 40 = 0.05.
        const double r = std::clamp(rate, 0.0, 15.0);
        attractor.timeScale = 2.0 - 0.0027934858 * r;
        attractor.rho = 28.0 + 0.0847813 * r;
        lorenzOutputScale = 2.0 / (40.0 + r * (0.010585 + 0.0046097 * r));
    }
}

void LFO::setRateHz(float hz) noexcept
{
    if (assignClamped(rateHz, hz, 0.01f, 40.0f))
        updateIncrement();
}

// Writes the same rateHz as setRateHz, so the later call wins. Its range starts at 0, where the
// clock stands still unless the LFO follows the tempo or modulation lifts the rate to its lower
// limit.
void LFO::setReferenceRateHz(float hz, bool extended) noexcept
{
    if (assignClamped(rateHz, hz, 0.0f, extended ? 200.0f : 100.0f))
        updateIncrement();
}

void LFO::setRateContour(float contour, bool rateLaw, int syncGrid) noexcept
{
    const float c = (std::isfinite(contour) && contour > 0.0f) ? std::min(contour, 1.0f) : 0.0f;
    // Under tempo sync the contour picks a note length, and only with the rate law; otherwise it
    // has no effect here.
    if (tempoSync)
    {
        if (rateLaw)
            setVectorSyncQuarterNotes(static_cast<float>(syncContourQuarterNotes(c, std::clamp(syncGrid, 0, 3))));
        return;
    }
    float rate;
    if (rateLaw)
    {
        // The contour is usually the same from call to call, so the exponentials are computed only
        // when it changes.
        if (c != contourInput)
        {
            contourInput = c;
            // Exponential from 0.01 Hz at c = 0 to 200 Hz at c = 1; c = 0.5 gives about 3.6 Hz.
            contourRateHz = static_cast<float>(0.01 + 199.99 * std::expm1(8.0 * c) / std::expm1(8.0));
        }
        rate = std::clamp(contourRateHz, 0.0f, 200.0f);
    }
    else
    {
        const float c2 = c * c;
        // Fourth power: c = 0.5 gives 100 * 0.0625 = 6.25 Hz.
        rate = std::clamp(100.0f * c2 * c2, 0.0f, 100.0f);
    }
    if (rate == rateHz)
        return;
    rateHz = rate;
    updateIncrement();
}

// Zero is a valid value: it hands the sync length back to syncQuarterNotes.
void LFO::setVectorSyncQuarterNotes(float quarterNotes) noexcept
{
    if (assignClamped(vectorSyncQuarterNotes, quarterNotes, 0.0f, 128.0f))
        updateIncrement();
}

void LFO::setTempoBpm(double bpm) noexcept
{
    if (assignClamped(tempoBpm, bpm, 20.0, 400.0))
        updateIncrement();
}

void LFO::setTempoSync(bool on) noexcept
{
    if (on == tempoSync)
        return;
    tempoSync = on;
    updateIncrement();
}

void LFO::setSyncQuarterNotes(float quarterNotes) noexcept
{
    if (assignClamped(syncQuarterNotes, quarterNotes, minSyncQuarterNotes, 96.0f))
        updateIncrement();
}

void LFO::setRateModulationOctaves(float octaves) noexcept
{
    octaves = std::isfinite(octaves) ? std::clamp(octaves, -4.0f, 4.0f) : 0.0f;
    if (octaves == rateModulationOctaves)
        return;
    rateModulationOctaves = octaves;
    updateIncrement();
}

// ---------------------------------------------------------------- waveform

void LFO::setPhase(float cycles) noexcept
{
    if (!std::isfinite(cycles))
        return;
    // Wraps any number of cycles into [0, 1), so -0.25 becomes 0.75. A tiny negative value can
    // round up to exactly 1, which the next test turns into 0.
    double wrapped = static_cast<double>(cycles) - std::floor(static_cast<double>(cycles));
    if (wrapped >= 1.0)
        wrapped = 0.0;
    if (wrapped == startPhase)
        return;
    startPhase = wrapped;
    // A running LFO keeps its position and uses the new start at its next restart; only one still
    // waiting for its note moves at once.
    if (awaitingFirstNote)
        phase = startPhase;
}

void LFO::setWaveform(LfoWaveform w) noexcept
{
    const auto value = static_cast<LfoWaveform>(std::clamp(static_cast<int>(w), 0, 5));
    if (value == waveform)
        return;
    materializeDeferredSlewState();
    waveform = value;
}

void LFO::setSpectrumShape(bool on, float amountValue) noexcept
{
    const float a = (std::isfinite(amountValue) && amountValue > 0.0f) ? std::min(amountValue, 1.0f) : 0.0f;
    if (on == spectrumShape && a == spectrumAmount)
        return;
    materializeDeferredSlewState();
    spectrumShape = on;
    spectrumAmount = a;
    updatePlainWaveform();
}

void LFO::setZadedShape(float shapeValue, std::uint32_t seed) noexcept
{
    const float s = std::isfinite(shapeValue) ? std::clamp(shapeValue, -1.0f, 3.0f) : -1.0f;
    // A negative shape means off, and its seed is stored as 0 so that a seed change while off does
    // not count as a change. Otherwise the low 24 bits are kept.
    const std::uint32_t storedSeed = s < 0.0f ? 0u : (seed & 0xFFFFFFu);
    if (s == zadedShape && storedSeed == zadedSeed)
        return;
    materializeDeferredSlewState();
    const bool crossed = (s < 0.0f) != (zadedShape < 0.0f);
    const bool seedChanged = storedSeed != zadedSeed;
    zadedShape = s;
    zadedSeed = storedSeed;
    updatePlainWaveform();
    // Moving the shape within its active range keeps the random sequence running; a new seed or
    // switching on or off starts it afresh.
    if (seedChanged || crossed)
        reseedRandom(storedSeed);
}

void LFO::setLorenz(bool on) noexcept
{
    if (on == lorenz)
        return;
    materializeDeferredSlewState();
    lorenz = on;
    updatePlainWaveform();
    if (on)
    {
        // The attractor's speed, rho and scale are computed only while lorenz is set, so they have
        // to be brought up to date here.
        updateIncrement();
        attractor.moveToStart(lorenzAltStart);
    }
}

void LFO::setLorenzAltStart(bool alternative) noexcept
{
    if (alternative == lorenzAltStart)
        return;
    materializeDeferredSlewState();
    lorenzAltStart = alternative;
    attractor.moveToStart(alternative);
}

void LFO::setShiftRegister(int bits, float flip, std::uint32_t seed) noexcept
{
    bits = std::clamp(bits, 0, 32);
    shiftFlip = std::isfinite(flip) ? std::clamp(flip, 0.0f, 1.0f) : 0.5f;
    if (bits == shiftBits && seed == shiftSeed)
        return;
    materializeDeferredSlewState();
    const int oldBits = shiftBits;
    if (seed != shiftSeed)
    {
        shiftSeed = seed;
        // Reseeding must come before the register is filled, as a non-zero seed fills it from the
        // new random state.
        reseedRandom(seed);
        shiftBits = bits;
        shiftRegister = (seed != 0 ? randomState : 4u) & shiftRegisterMask();
        updatePlainWaveform();
        return;
    }
    shiftBits = bits;
    updatePlainWaveform();
    // A register that was off is filled anew. One that was running keeps its pattern and loses
    // only the bits outside the new mask.
    if (oldBits == 0)
        shiftRegister = (shiftSeed != 0 ? randomState : 4u) & shiftRegisterMask();
    else
        shiftRegister &= shiftRegisterMask();
}

void LFO::setRetrigger(bool on) noexcept
{
    retriggerMode = on ? LfoRetriggerMode::note : LfoRetriggerMode::freeRunning;
    awaitingFirstNote = false;
}

void LFO::setRetriggerMode(LfoRetriggerMode mode) noexcept
{
    const auto m = static_cast<LfoRetriggerMode>(std::clamp(static_cast<int>(mode), 0, 3));
    // Setting firstNote again does not arm it a second time; armFirstNote does that.
    if (m == retriggerMode)
        return;
    retriggerMode = m;
    awaitingFirstNote = false;
    if (m == LfoRetriggerMode::firstNote)
    {
        awaitingFirstNote = true;
        phase = startPhase;
        lorenzZ = 0.0f;
    }
}

void LFO::setPolarity(LfoPolarity p) noexcept
{
    const auto value = static_cast<int>(p) > 0 ? LfoPolarity::unipolar : LfoPolarity::bipolar;
    if (value == polarity)
        return;
    materializeDeferredSlewState();
    polarity = value;
}

void LFO::setSkew(float value) noexcept
{
    if (materializeAndAssign(skew, value, -1.0f, 1.0f))
        updatePlainWaveform();
}

void LFO::setShape(const BreakpointCurve& curve) noexcept
{
    // A curve holding NaN never compares equal and is copied on each call.
    if (sameCurve(curve, shape))
        return;
    materializeDeferredSlewState();
    shape = curve;
    updatePlainWaveform();
}

void LFO::setPhaseModulationCycles(float cycles) noexcept
{
    cycles = std::isfinite(cycles) ? std::clamp(cycles, -1.0f, 1.0f) : 0.0f;
    if (cycles == phaseModulationCycles)
        return;
    materializeDeferredSlewState();
    phaseModulationCycles = cycles;
}

void LFO::setAmountModulation(float value) noexcept
{
    // The amount is applied after the slew, so the pending value does not contain it and needs no
    // computing here.
    amountModulation = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
}

// ---------------------------------------------------------------- envelope of the output

void LFO::updateTimingSamples() noexcept
{
    // Whole samples: 0.5 s at 48000 Hz is 24000.
    delaySamples = static_cast<std::uint64_t>(std::round(sampleRate * static_cast<double>(delaySeconds)));
    fadeSamples = static_cast<std::uint64_t>(std::round(sampleRate * static_cast<double>(fadeInSeconds)));
}

void LFO::updateSlewCoefficient() noexcept
{
    // One-pole smoothing factor for a time constant of slewSeconds. 0.01 s at 48000 Hz is 480
    // samples and gives about 0.00208. The lower limit of one sample avoids a division by zero.
    slewCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / std::max(sampleRate * static_cast<double>(slewSeconds), 1.0)));
}

void LFO::setDelaySeconds(float seconds) noexcept
{
    if (materializeAndAssign(delaySeconds, seconds, 0.0f, 10.0f))
        updateTimingSamples();
}

void LFO::setFadeInSeconds(float seconds) noexcept
{
    if (materializeAndAssign(fadeInSeconds, seconds, 0.0f, 10.0f))
        updateTimingSamples();
}

// Returns true only if the field changed, so callers refresh derived values only then. The pending
// output is computed between the test and the write, still with the old setting.
bool LFO::materializeAndAssign(float& field, float value, float lo, float hi) noexcept
{
    if (!std::isfinite(value))
        return false;
    value = std::clamp(value, lo, hi);
    if (value == field)
        return false;
    materializeDeferredSlewState();
    field = value;
    return true;
}

void LFO::applySlewSeconds(float seconds) noexcept
{
    if (seconds == slewSeconds)
        return;
    materializeDeferredSlewState();
    slewSeconds = seconds;
    updateSlewCoefficient();
}

void LFO::setSlewSeconds(float seconds) noexcept
{
    if (!std::isfinite(seconds))
        return;
    applySlewSeconds(std::clamp(seconds, 0.0f, 0.1f));
}

void LFO::setZadedSmoothingSeconds(float control) noexcept
{
    const float c = (std::isfinite(control) && control > 0.0f) ? std::min(control, 4.0f) : 0.0f;
    // The control reaches 4, so this slew can be up to 0.4 s long, against the 0.1 s limit of
    // setSlewSeconds.
    applySlewSeconds(0.1f * c);
}

void LFO::applyAmount(float value, bool isSigned, bool immediate) noexcept
{
    if (value == amount && isSigned == signedAmount)
        return;
    amount = value;
    signedAmount = isSigned;
    // Before the first output there is nothing to glide from, so the value is taken at once.
    if (immediate || !observed)
        amountSmoother.reset(value);
    else
        amountSmoother.setTarget(value);
}

void LFO::setAmount(float value, bool immediate) noexcept
{
    if (!std::isfinite(value))
        return;
    applyAmount(std::clamp(value, 0.0f, 1.0f), false, immediate);
}

void LFO::setSignedAmount(float value, bool immediate) noexcept
{
    if (!std::isfinite(value))
        return;
    applyAmount(std::clamp(value, -1.0f, 1.0f), true, immediate);
}

void LFO::setOneShot(bool on) noexcept
{
    if (on == oneShot)
        return;
    oneShot = on;
    oneShotProgress = 0.0;
    oneShotDone = false;
    updatePlainWaveform();
}

// Computes the output that advanceUnobserved left open. Phase, random state and sample count come
// from the saved copies, as the clock has moved on since, but the settings are read as they are
// now. This is why it must run before a setting changes.
void LFO::materializeDeferredSlewState() noexcept
{
    if (!deferredPending)
        return;
    slewState = unslewedValue(deferredPhase, deferredHeldRandom, deferredRandomState, deferredSampleCount);
    deferredPending = false;
}

// ---------------------------------------------------------------- blocks

void LFO::processBlock(float* out, int n) noexcept
{
    if (n <= 0)
        return;
    // The fast path needs a settled state: delay over, amount not gliding, no phase modulation and
    // the phase in [0, 1). Anything else goes through processSample one by one.
    const bool plain = plainWaveform && !awaitingFirstNote && phaseModulationCycles == 0.0f
                    && samplesSinceStart >= delaySamples && !amountSmoother.isSmoothing() && phase >= 0.0
                    && phase < 1.0;
    if (!plain)
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSample();
        return;
    }
    // What processSample does before its first plain sample.
    observed = true;
    settleDeferredOutput();
    lorenzZ = 0.0f;
    switch (waveform)
    {
        case LfoWaveform::sine: processPlainBlock<LfoWaveform::sine>(out, n); break;
        case LfoWaveform::triangle: processPlainBlock<LfoWaveform::triangle>(out, n); break;
        case LfoWaveform::sawUp: processPlainBlock<LfoWaveform::sawUp>(out, n); break;
        case LfoWaveform::square: processPlainBlock<LfoWaveform::square>(out, n); break;
        case LfoWaveform::sawDown: processPlainBlock<LfoWaveform::sawDown>(out, n); break;
        case LfoWaveform::random: processPlainBlock<LfoWaveform::random>(out, n); break;
    }
}

template <LfoWaveform W>
void LFO::processPlainBlock(float* out, int n) noexcept
{
    // processSample's arithmetic, in its order, with the state in locals; the
    // settled amount ramp leaves the amount as it is. In chunks: the clock's
    // phases (a running sum) first, then the waveform of each phase (the
    // phase lies in [0, 1); the loops of the straight waveforms vectorise),
    // then polarity, fade, slew and amount.
    constexpr int chunk = 64;
    const double increment = phaseIncrement;
    const bool unipolar = polarity != LfoPolarity::bipolar;
    const std::uint64_t fade = fadeSamples;
    const std::uint64_t delay = delaySamples;
    const bool slew = slewActive();
    const float coefficient = slewCoefficient;
    const float amountNow = effectiveAmount();
    double p = phase;
    float held = heldRandom;
    std::uint32_t state = randomState;
    std::uint64_t count = samplesSinceStart;
    float slewed = slewState;
    double phases[chunk];
    float values[chunk];
    for (int done = 0; done < n; done += chunk)
    {
        const int m = std::min(chunk, n - done);
        if constexpr (W == LfoWaveform::random)
        {
            for (int i = 0; i < m; ++i)
            {
                // The value held before the clock step is output first, so a redraw at a wrap is
                // heard from the next sample on.
                values[i] = held;
                double next = p + increment;
                if (next >= 1.0)
                {
                    next -= std::floor(next);
                    state = xorshift32(state);
                    held = randomValue(state);
                }
                p = next;
            }
        }
        else
        {
            for (int i = 0; i < m; ++i)
            {
                phases[i] = p;
                double next = p + increment;
                if (next >= 1.0)
                    next -= std::floor(next);
                p = next;
            }
            for (int i = 0; i < m; ++i)
            {
                if constexpr (W == LfoWaveform::sine)
                    values[i] = sineCyclesOfUnitPhase(phases[i]);
                else
                    values[i] = basicWaveform<W>(phases[i], 0.0f);
            }
        }
        float* const o = out + done;
        // The fade's factor is 1 from sample count - delay == fade on (here
        // count >= delay): only the samples before take its division.
        const std::uint64_t since = count - delay;
        // Number of samples in this chunk still inside the fade: with fade = 100 and 90 samples
        // since the delay, 10 of them. A fade of 0 gives none, so the division below never sees a
        // zero.
        const int fading =
            fade > since ? static_cast<int>(std::min<std::uint64_t>(fade - since, static_cast<std::uint64_t>(m))) : 0;
        for (int i = 0; i < fading; ++i)
        {
            float v = values[i];
            if (unipolar)
                v = (v + 1.0f) * 0.5f;
            const double f = static_cast<double>(count - delay) / static_cast<double>(fade);
            v *= static_cast<float>(std::min(f, 1.0));
            ++count;
            if (slew)
                v = slewed + (v - slewed) * coefficient;
            slewed = v;
            o[i] = v * amountNow;
        }
        count += static_cast<std::uint64_t>(m - fading);
        // Each slewed value needs the one before it, so this loop cannot be merged with the one
        // below, whose samples are independent.
        if (slew)
        {
            for (int i = fading; i < m; ++i)
            {
                float v = values[i];
                if (unipolar)
                    v = (v + 1.0f) * 0.5f;
                v = slewed + (v - slewed) * coefficient;
                slewed = v;
                o[i] = v * amountNow;
            }
        }
        else if (fading < m)
        {
            for (int i = fading; i < m; ++i)
            {
                float v = values[i];
                if (unipolar)
                    v = (v + 1.0f) * 0.5f;
                o[i] = v * amountNow;
            }
            // Without a slew the state is simply the last value before the amount. It is kept up
            // to date so that a slew switched on later starts from there.
            slewed = unipolar ? (values[m - 1] + 1.0f) * 0.5f : values[m - 1];
        }
    }
    // The loops worked on local copies, so the members are stale until these writes.
    phase = p;
    heldRandom = held;
    randomState = state;
    samplesSinceStart = count;
    slewState = slewed;
}

// ---------------------------------------------------------------- clock

void LFO::advanceUnobserved(int n) noexcept
{
    if (n <= 0)
        return;
    observed = true;
    // The clock stands still until the note arrives; only the amount's glide takes time.
    if (awaitingFirstNote)
    {
        amountSmoother.skip(n);
        return;
    }
    // With a slew, each output depends on the one before, so no sample can be skipped.
    if (slewActive())
    {
        for (int i = 0; i < n; ++i)
            processSample();
        return;
    }
    if (lorenz || shiftBits > 0 || zadedShape >= 0.0f)
    {
        // advanceUnobservedSample() computes these outputs, but without a
        // slew only the last one stays (as slewState): the samples before it
        // move the clock, the register and the attractor only.
        amountSmoother.skip(n - 1);
        // The last sample is left to processSample, which also leaves the right slewState behind.
        int clockSamples = n - 1;
        if (samplesSinceStart < delaySamples)
        {
            // The waveform's clock does not run during the delay; only the sample count moves.
            const auto waiting = std::min(static_cast<std::uint64_t>(clockSamples), delaySamples - samplesSinceStart);
            samplesSinceStart += waiting;
            clockSamples -= static_cast<int>(waiting);
        }
        if (!lorenz && shiftBits == 0 && !oneShot)
        {
            // Zaded: redraws at wraps and half cycles, never inside a binade run below 1.
            advanceClockInRuns(phase, phaseIncrement, clockSamples, 1.0, [this] {
                advanceClock();
                return true;
            });
        }
        else
        {
            for (int i = 0; i < clockSamples; ++i)
                advanceClock();
        }
        samplesSinceStart += static_cast<std::uint64_t>(clockSamples);
        processSample();
        return;
    }
    amountSmoother.skip(n);
    // Splits n at the end of the delay: with 30 samples left and n = 100, 30 are only counted and
    // 70 move the clock.
    if (samplesSinceStart < delaySamples)
    {
        const std::uint64_t waiting = std::min(static_cast<std::uint64_t>(n), delaySamples - samplesSinceStart);
        samplesSinceStart += waiting;
        // Output during the delay is zero, so this replaces any pending value.
        slewState = 0.0f;
        deferredPending = false;
        n -= static_cast<int>(waiting);
        if (n == 0)
            return;
    }
    // n clock samples; the last one's state is kept as the deferred output.
    if (oneShot)
    {
        // Starts at 1 because the last of the n clock steps is made below, after its inputs are
        // saved.
        for (int i = 1; i < n; ++i)
            advanceClock();
    }
    else
    {
        // advanceClock() free running, without register, attractor or Zaded:
        // runs of sums inside one binade at once, wraps one by one.
        double p = phase;
        advanceClockInRuns(p, phaseIncrement, n - 1, 1.0, [&] {
            p = plainClockStep(p);
            return true;
        });
        phase = p;
    }
    // The count must reach the last sample before deferOutput saves it, and the clock may step
    // only afterwards; otherwise the saved output would belong to another sample.
    samplesSinceStart += static_cast<std::uint64_t>(n - 1);
    deferOutput();
    advanceClock();
    ++samplesSinceStart;
}

void LFO::advanceClockRare(double step, bool finishing) noexcept
{
    const double before = phase;
    const double next = phase + step;
    bool wrapped = next >= 1.0;
    const double position = wrapped ? next - std::floor(next) : next;
    phase = position;
    // A finished one-shot parks just below its end point. With next = 1.0 the position is 0, so
    // the phase becomes the largest value under 1 and the wrap is cancelled, since no new cycle
    // begins. With next = 1.25 it stops just under 0.25 and the wrap counts.
    if (finishing)
    {
        phase = position < 1.0e-12 ? std::nextafter(1.0, 0.0) : std::nextafter(position, 0.0);
        oneShotDone = true;
        wrapped = wrapped && (next - 1.0) >= 1.0e-12;
    }
    // On a wrap the register steps in place of a random redraw.
    if (wrapped && shiftBits >= 1)
    {
        shiftRegisterStep();
    }
    else
    {
        // Uses the unwrapped `next`, so a step from 0.4 to 1.1 counts as crossing the half as well
        // as wrapping, yet draws only one new value.
        const bool crossedHalf = before < 0.5 && next >= 0.5;
        if ((zadedShape > 2.0f && (wrapped || crossedHalf))
            || (zadedShape < 0.0f && waveform == LfoWaveform::random && wrapped))
            heldRandom = nextRandomSigned();
    }
    // The attractor moves by the full step, independent of wraps and of where a one-shot is
    // parked.
    if (lorenz)
        attractor.advance(step);
}

} // namespace tembra
