// The rotating partial sum, one kernel compiled twice: portable and for
// processors with AVX2. Both run the same operations in the same order on
// four-double lanes, so they give the same bits.
#include "engine/oscillators/sources/PartialRotation.h"

#include "engine/oscillators/OscillatorSteps.h"
#include "engine/oscillators/sources/OvertoneBank.h"
#include "engine/oscillators/sources/PartialSumWide.h"

namespace tembra::partialLaw
{
namespace
{
using Lanes = double __attribute__((vector_size(32)));

// (Lanes pass by reference only: a 32-byte vector by value would change
// the calling convention between the two kernels.)
[[gnu::always_inline]] inline void loadLanes(const double* x, Lanes& v) noexcept
{
    // The copy puts no alignment demand on x, so a plain double array may start at any address,
    // not just a multiple of 32 bytes.
    __builtin_memcpy(&v, x, sizeof v);
}

// The weights of four audible partials (0 for the others and those past the count).
[[gnu::always_inline]] inline void weighLanes(const RotationRun& run, int j, Lanes& midWeight,
                                              Lanes& sideWeight) noexcept
{
    // The ratio, and for an audible partial its amplitude, is looked up by j + k up to the padded
    // count, so the arrays must be readable past run.count. A NaN step fails the comparison and
    // weighs 0 as well.
    for (int k = 0; k < 4; ++k)
    {
        const bool audible = std::abs(run.b * run.ratios[j + k]) < 0.49 && j + k < run.count;
        const double a = audible ? static_cast<double>(run.amplitudes[j + k]) : 0.0;
        midWeight[k] = a * static_cast<double>(run.midGains[j + k]);
        sideWeight[k] = a * static_cast<double>(run.sideGains[j + k]);
    }
}

[[gnu::always_inline]] inline void storeLanes(double* x, const Lanes& v) noexcept
{
    __builtin_memcpy(x, &v, sizeof v);
}

[[gnu::always_inline]] inline void rotateRun(const RotationRun& run, int m, double* midSums,
                                             double* sideSums) noexcept
{
    // Rounds the count up to whole passes of eight: 13 partials give 16, and 0 gives 0, which
    // leaves all sums at zero.
    const int padded = (run.count + 7) / 8 * 8;
    // The padding entries are filled too, because the loop below loads and turns them. Their zero
    // weights silence them only while their values are finite, since 0 times NaN is still NaN.
    // Phases count in cycles, so adding 0.25 turns the sine into the cosine.
    if (run.start)
        for (int j = 0; j < padded; ++j)
        {
            const double x = run.phases[j] + run.delta * run.ratios[j];
            run.waveSines[j] = sourceSine(x);
            run.waveCosines[j] = sourceSine(x + 0.25);
        }
    Lanes mid[maxRotationRun] = {}, side[maxRotationRun] = {};
    // Two groups of four partials a pass; partials past the count weigh 0.
    for (int j = 0; j < padded; j += 8)
    {
        Lanes s0, c0, wm0, ws0, s1, c1, wm1, ws1, cr0, sr0, cr1, sr1;
        weighLanes(run, j, wm0, ws0);
        weighLanes(run, j + 4, wm1, ws1);
        loadLanes(run.waveSines + j, s0);
        loadLanes(run.waveCosines + j, c0);
        loadLanes(run.waveSines + j + 4, s1);
        loadLanes(run.waveCosines + j + 4, c1);
        loadLanes(run.cosines + j, cr0);
        loadLanes(run.sines + j, sr0);
        loadLanes(run.cosines + j + 4, cr1);
        loadLanes(run.sines + j + 4, sr1);
        // Each sample is summed before the state is turned. Sample 0 thus uses the loaded values,
        // and the values stored after the loop belong to the first sample of the next run.
        for (int k = 0; k < m; ++k)
        {
            mid[k] += s0 * wm0 + s1 * wm1;
            side[k] += s0 * ws0 + s1 * ws1;
            // Angle addition: sin(a + d) = sin a cos d + cos a sin d. With a step of a quarter
            // cycle, cr = 0 and sr = 1, so (s, c) = (0, 1) becomes (1, 0). The new sines wait in
            // n0 and n1 because the cosine lines still need the old ones.
            const Lanes n0 = s0 * cr0 + c0 * sr0, n1 = s1 * cr1 + c1 * sr1;
            c0 = c0 * cr0 - s0 * sr0;
            c1 = c1 * cr1 - s1 * sr1;
            s0 = n0;
            s1 = n1;
        }
        storeLanes(run.waveSines + j, s0);
        storeLanes(run.waveCosines + j, c0);
        storeLanes(run.waveSines + j + 4, s1);
        storeLanes(run.waveCosines + j + 4, c1);
    }
    for (int k = 0; k < m; ++k)
    {
        // Floating-point addition depends on its order, so this fixed pairing is part of what
        // keeps both kernels equal.
        midSums[k] = (mid[k][0] + mid[k][1]) + (mid[k][2] + mid[k][3]);
        sideSums[k] = (side[k][0] + side[k][1]) + (side[k][2] + side[k][3]);
    }
    // x - floor(x) is frac(x) bit for bit.
    const double steps = m;
    // Delta is a read offset and stays out of the stored phase. Phase 0.9 with step 0.05 over 32
    // samples gives 2.5 and wraps to 0.5; a negative step also lands in the cycle through floor.
    for (int j = 0; j < run.count; ++j)
    {
        const double x = run.phases[j] + steps * (run.b * run.ratios[j]);
        run.phases[j] = x - std::floor(x);
    }
}

void rotatePortable(const RotationRun& run, int m, double* midSums, double* sideSums) noexcept
{
    rotateRun(run, m, midSums, sideSums);
}

#if defined(__x86_64__) || defined(__i386__)
// The target names AVX2 without fused multiply-add, which rounds once instead of twice and could
// make the results differ from the portable kernel.
[[gnu::target("avx2")]] void rotateWide(const RotationRun& run, int m, double* midSums, double* sideSums) noexcept
{
    rotateRun(run, m, midSums, sideSums);
}
#endif
} // namespace

bool stepRotations(const double* ratios, double b, int count, double* cosines, double* sines) noexcept
{
    bool finite = true;
    for (int j = 0; j < count; ++j)
    {
        // Whole cycles are dropped before scaling: a step of 3.25 becomes 0.25, a quarter turn. An
        // infinite or NaN step ends up as NaN here and clears the result flag.
        const double angle = twoPi * frac(b * ratios[j]);
        cosines[j] = std::cos(angle);
        sines[j] = std::sin(angle);
        finite = finite && std::isfinite(cosines[j]) && std::isfinite(sines[j]);
    }
    return finite;
}

void rotatePartials(const RotationRun& run, int m, double* midSums, double* sideSums, PartialKernel kernel) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // A request for the wide kernel falls back to the portable one where the processor cannot run
    // it.
    if (kernel == PartialKernel::wide && wideKernelAvailable())
    {
        rotateWide(run, m, midSums, sideSums);
        return;
    }
#endif
    (void) kernel;
    rotatePortable(run, m, midSums, sideSums);
}
} // namespace tembra::partialLaw

namespace tembra
{
using namespace partialLaw;

bool SpectrumPartialCore::updateRotations(double b, int count) noexcept
{
    // The padded entries need rotations as well, since the kernel turns whole groups. A table
    // built for more partials serves a smaller count. Comparing b by its bits lets a NaN match
    // itself, so a failed build is remembered rather than repeated.
    const int padded = std::min((count + 7) / 8 * 8, maxPartials);
    if (rotationCount_ >= padded && rotationGeneration_ == ratios_.generation()
        && std::bit_cast<std::uint64_t>(b) == std::bit_cast<std::uint64_t>(rotationStep_))
        return rotationsFinite_;
    rotating_ = false; // new steps: the next run starts from the table
    rotationStep_ = b;
    rotationGeneration_ = ratios_.generation();
    rotationCount_ = padded;
    rotationsFinite_ = stepRotations(ratios_.bases(), b, padded, rotationCosines_.data(), rotationSines_.data());
    return rotationsFinite_;
}

bool SpectrumPartialCore::renderRun(double delta, double increment, float* out, int n) noexcept
{
    const float* c = controls_.data();
    // A run uses one ratio and one set of gains per partial for many samples, so settings that
    // move these within a run are refused. On false nothing has been written to out.
    if (n <= 0 || options_.smoothPartials || c[ratioFm] != 0.0f || c[windowFm] != 0.0f || !std::isfinite(delta))
        return false;
    const auto [b, modHzNow, u, spread, count] = heldPitchFrame(increment); // holds over the run
    if (!updateRotations(b, count))
        return false;
    // The rotation continues the last run while its steps, count and read
    // offset hold; it starts again from the table now and then.
    const bool start = !rotating_ || count != rotatingCount_
        || std::bit_cast<std::uint64_t>(delta) != std::bit_cast<std::uint64_t>(rotatingDelta_)
        || rotatingSamples_ >= 4096;
    // Rounding errors build up with each turn, hence the limit of 4096 samples. It is tested once
    // per call: with calls of 500 samples, the ninth still continues at 4000 and the tenth starts
    // again. A changed count must restart because added partials have no current sine and cosine.
    if (start)
    {
        rotatingCount_ = count;
        rotatingDelta_ = delta;
        rotatingSamples_ = 0;
    }
    rotating_ = true;
    rotatingSamples_ += n;
    double mids[maxRotationRun], sides[maxRotationRun];
    for (int done = 0; done < n;)
    {
        // A run up to the next refresh, which process would make at its first sample.
        const double B = modulatorWave(roundedControl(c[modWave]), wrapPhase(modPhase_), u);
        const RatioFrame frame {c, B, spread, options_.clusterTail};
        ratios_.begin(frame);
        if (refreshCountdown_-- <= 0)
            refresh(frame, b, count);
        // The test above already counted one sample, so m - 1 remain to be subtracted. A countdown
        // of 16 becomes 15, allows m = 16 and ends at 0, so the next pass refreshes. The loop
        // relies on refresh leaving the countdown at 0 or more; otherwise m would be 0 and it
        // would not advance.
        const int m = std::min({n - done, refreshCountdown_ + 1, maxRotationRun});
        refreshCountdown_ -= m - 1;
        // The table is read for the first stretch at most; later stretches of the same call carry
        // on from the state the kernel stored.
        const RotationRun run {ratios_.bases(),    rotationCosines_.data(), rotationSines_.data(),
                               amplitudes_.data(), midGains_.data(),        sideGains_.data(),
                               phases_.data(),     waveSines_.data(),       waveCosines_.data(),
                               b,                  delta,                   count,
                               start && done == 0};
        rotatePartials(run, m, mids, sides);
        for (int k = 0; k < m; ++k)
        {
            out[done + k] = static_cast<float>(mids[k]) * normalisation_ * outputGain_;
            modPhase_ = frac(modPhase_ + std::min(modHzNow, 0.49 * sampleRate_) / sampleRate_);
            elapsedSeconds_ += 1.0 / sampleRate_;
        }
        // Out receives the mid signal for every sample, while the side signal is kept for the last
        // one alone.
        sideOutput_ = static_cast<float>(sides[m - 1]) * normalisation_ * outputGain_;
        done += m;
    }
    return true;
}

bool Oscillator::renderIndependentPartials(double phaseModulation, float* out, int n) noexcept
{
    if (partialCore_ == nullptr || n <= 0)
        return false;
    partialCore_->set(stored_.partialStructure, noteNumber_, phase_, independentPartialOptions());
    const double inc = clampTo(frequency_ / sampleRate_, 0.0, 0.49);
    // The offset is wrapped to at most half a cycle either way: phase 0.9 with modulation 0.2
    // gives 0.1 - 0.9 = -0.8, which becomes 0.2. This matters because delta is multiplied by each
    // ratio, and a whole extra cycle would shift partials with fractional ratios.
    const double delta = std::remainder(frac(phase_ + phaseModulation) - phase_, 1.0);
    if (!partialCore_->renderRun(delta, inc, out, n))
        return false;
    // The carrier phase moves only after a successful run, so a false return leaves it where the
    // caller had it.
    for (int k = 0; k < n; ++k)
        advancePhase(inc);
    lastOutput = out[n - 1];
    secondOutput = partialCore_->sideOutput();
    return true;
}
} // namespace tembra
