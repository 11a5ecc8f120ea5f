// Partial structure synthesis: the shared refresh and ratio laws, the
// Spectrum partial core, and the oscillator's two partial renderers.
#include "engine/oscillators/sources/ChromaPartialCore.h"

#include "engine/oscillators/OscillatorLanes.h"
#include "engine/oscillators/sources/PartialSumWide.h"
#include "engine/oscillators/sources/StructureRotation.h"
#include "engine/oscillators/sources/UnitRemainder.h"

#include <bit>
#include <cstring>

namespace tembra
{
namespace partialLaw
{
// Ratio of partial i (counted from 0) to the carrier, from scratch: 1 plus the spacing law, plus
// the modulator's offset, which is the same for all partials, plus a window-weighted offset.
// windowValue takes the partial number from 1, hence i + 1. RatioTable keeps the parts that depend
// on the controls alone, so a change of law here belongs in its update() as well.
double partialRatio(const RatioFrame& f, int i) noexcept
{
    const float* c = f.controls;
    double r = 1.0 + spacingIndex(c, i, f.clusterTail) * c[ratio] + f.modulator * f.spread * c[ratioFm];
    if (c[windowFm] != 0.0f)
        r += 2.0 * f.spread * c[windowFm] * f.modulator * windowValue(c, i + 1);
    return r;
}

namespace
{
// std::equal over the controls (NaN never equal, -0 equal to 0), four at a
// time: the renderers ask every sample.
constexpr int controlCount = std::tuple_size_v<SpectrumPartialCore::Controls>;

// Each vector comparison yields all ones or zero per lane, so same stays all ones only while every
// group of four matches. The scalar loop takes the controls left over when their count is not a
// multiple of four.
bool equalControls(const float* a, const float* b) noexcept
{
    using Lanes = float __attribute__((vector_size(16)));
    using Mask = std::int32_t __attribute__((vector_size(16)));
    Mask same = {-1, -1, -1, -1};
    int i = 0;
    for (; i + 4 <= controlCount; i += 4)
    {
        Lanes x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        same &= x == y;
    }
    bool rest = true;
    for (; i < controlCount; ++i)
        rest = rest && a[i] == b[i];
    return rest && (same[0] & same[1] & same[2] & same[3]) != 0;
}
} // namespace

// Rebuilds the part of every ratio that depends on the controls alone; the modulator and spread
// come in later through begin(), so update() has to run first. All maxPartials entries are filled,
// whatever the current count, so a growing count needs no rebuild.
void RatioTable::update(const float* c, bool clusterTail) noexcept
{
    // valid_ forces the first fill even if the controls happen to equal the stored ones. A NaN
    // control never compares equal, so it causes a rebuild at each call.
    if (valid_ && clusterTail == clusterTail_ && equalControls(controls_.data(), c))
        return;
    std::copy(c, c + controls_.size(), controls_.begin());
    clusterTail_ = clusterTail;
    valid_ = true;
    // Goes up with each rebuild, so a changed number means the bases and windows were worked out
    // anew.
    ++generation_;
    for (int i = 0; i < maxPartials; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        base_[k] = 1.0 + spacingIndex(c, i, clusterTail) * c[Control::ratio];
        window_[k] = windowValue(c, i + 1);
    }
}

// Holds the pitch-independent level of the first count partials. The count is part of the key
// because entries past it are left as they were: going from 8 to 12 partials must fill 8 to 11
// before they are read.
void LevelTable::update(const float* c, int count, AmplitudeOptions options) noexcept
{
    if (count == count_ && options.additiveWindowGain == options_.additiveWindowGain
        && options.windowAfterProfile == options_.windowAfterProfile && equalControls(controls_.data(), c))
        return;
    std::copy(c, c + controls_.size(), controls_.begin());
    count_ = count;
    options_ = options;
    // The tilt exponent is the same for all partials, so it is found once ahead of the loop.
    const double tilt = tiltExponent(c[partialLaw::tilt]);
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        levels_[k] = partialLevel(c, i, partialShapes()[k].amplitude, partialShapes()[k].position, tilt, options);
    }
}

namespace
{
using oscillatorSteps::PhaseLanes;
using oscillatorSteps::SampleLanes;
using MaskLanes = std::int64_t __attribute__((vector_size(16)));
using FloatMaskLanes = std::int32_t __attribute__((vector_size(16)));

// memcpy rather than a pointer cast: the arrays need no 16-byte alignment here, and no aliasing
// rule is broken.
TEMBRA_OSC_INLINE PhaseLanes loadPair(const double* x) noexcept
{
    PhaseLanes v;
    std::memcpy(&v, x, sizeof v);
    return v;
}

TEMBRA_OSC_INLINE SampleLanes loadFour(const float* x) noexcept
{
    SampleLanes v;
    std::memcpy(&v, x, sizeof v);
    return v;
}

// floor lane by lane for |x| < 2^31, -0 where it is zero: x - floorNear(x)
// is frac(x) bit for bit, and the wrap sourceSine takes outside [0, 1).
TEMBRA_OSC_INLINE PhaseLanes floorNear(PhaseLanes x) noexcept
{
    constexpr MaskLanes one = {std::bit_cast<std::int64_t>(1.0), std::bit_cast<std::int64_t>(1.0)};
    constexpr MaskLanes sign = {std::bit_cast<std::int64_t>(-0.0), std::bit_cast<std::int64_t>(-0.0)};
    // Converting to integers and back cuts towards zero, which is the floor except for negative
    // values with a fraction. Those have t > x and lose one: -0.25 gives 0, then -1, and x - f is
    // 0.75. The integer lanes are why callers must keep |x| below 2^31.
    const PhaseLanes t = __builtin_convertvector(__builtin_convertvector(x, oscillatorSteps::IndexLanes), PhaseLanes);
    const PhaseLanes f = t - std::bit_cast<PhaseLanes>((t > x) & one);
    // The sign bit is set on a zero floor so that x = -0 wraps to +0: -0 minus +0 would stay -0,
    // while -0 minus -0 is +0. Other values of x are not affected.
    return std::bit_cast<PhaseLanes>(std::bit_cast<MaskLanes>(f) | ((f == 0.0) & sign));
}

// sourceSine at two pairs of phases, each |x| < 2^31: the same wrap,
// index, clamp and interpolation lane by lane.
TEMBRA_OSC_INLINE SampleLanes tableSines(PhaseLanes x01, PhaseLanes x23) noexcept
{
    // Highest index that still has a right-hand neighbour. A tiny negative phase such as -1e-20
    // wraps to exactly 1.0 by rounding, so s is 2048; the clamp makes the index 2047 with t = 1,
    // which lands on the table's closing entry instead of reading past it.
    constexpr PhaseLanes top = {2047.0, 2047.0};
    const PhaseLanes s01 = (x01 - floorNear(x01)) * 2048.0;
    const PhaseLanes s23 = (x23 - floorNear(x23)) * 2048.0;
    PhaseLanes f01 = __builtin_convertvector(__builtin_convertvector(s01, oscillatorSteps::IndexLanes), PhaseLanes);
    PhaseLanes f23 = __builtin_convertvector(__builtin_convertvector(s23, oscillatorSteps::IndexLanes), PhaseLanes);
    f01 = f01 < top ? f01 : top;
    f23 = f23 < top ? f23 : top;
    const SampleLanes t = oscillatorSteps::toSampleLanes(s01 - f01, s23 - f23);
    // The load indices (whole, 0 to 2047) straight from the lanes' bits.
    const auto q01 = std::bit_cast<std::uint64_t>(__builtin_convertvector(f01, oscillatorSteps::IndexLanes));
    const auto q23 = std::bit_cast<std::uint64_t>(__builtin_convertvector(f23, oscillatorSteps::IndexLanes));
    const SampleLanes a01 = oscillatorSteps::neighbourPairs(sourceSines.data(), q01 & 0xFFFFFFFFu, q01 >> 32);
    const SampleLanes a23 = oscillatorSteps::neighbourPairs(sourceSines.data(), q23 & 0xFFFFFFFFu, q23 >> 32);
    // Each neighbourPairs result holds entry, next, entry, next. The even places collect the four
    // left-hand entries and the odd ones their right-hand neighbours, in partial order, ready for
    // the interpolation.
    const SampleLanes a = __builtin_shufflevector(a01, a23, 0, 2, 4, 6);
    const SampleLanes an = __builtin_shufflevector(a01, a23, 1, 3, 5, 7);
    return a + (an - a) * t;
}

// Partial j's share of mid and side and its next phase, the general steps.
TEMBRA_OSC_INLINE double partialStep(const RatioTable& ratios, double b, double delta, const float* amplitudes,
                                     const float* midGains, const float* sideGains, const double* phases, int j,
                                     float& toMid, float& toSide) noexcept
{
    const double r = ratios.ratio(j);
    const double step = b * r;
    // The read offset is scaled by the partial's own ratio, so phase modulation shifts each
    // partial in proportion to its frequency. It alters only the point read; the stored phase
    // moves on by step alone.
    const float y = amplitudes[j] * sourceSine(phases[j] + delta * r);
    // A partial at or above 0.49 cycles a sample is left out of the sums, yet its phase still
    // advances below, so it comes back in step when the pitch falls. A NaN step fails the
    // comparison and is silent too.
    const bool audible = std::abs(step) < 0.49;
    toMid = audible ? y * midGains[j] : 0.0f;
    toSide = audible ? y * sideGains[j] : 0.0f;
    return frac(phases[j] + step);
}

// Partials begin..count-1 (begin a multiple of four) into the four-lane sums.
template <bool Windowed>
TEMBRA_OSC_INLINE void sumPartialsOf(const RatioTable& ratios, double b, double delta, const float* amplitudes,
                                     const float* midGains, const float* sideGains, double* phases, int begin,
                                     int count, SampleLanes& mid, SampleLanes& side) noexcept
{
    // The bases and windows are per partial, while the two terms are set by ratios.begin() for
    // this sample. Adding them here gives the same ratio as ratios.ratio(j) in the general steps.
    const double* base = ratios.bases();
    const double* window = ratios.windows();
    const double modulatorTerm = ratios.modulatorTerm();
    const double windowTerm = ratios.windowTerm();
    int j = begin;
    for (; j + 4 <= count; j += 4)
    {
        PhaseLanes r01 = loadPair(base + j) + modulatorTerm;
        PhaseLanes r23 = loadPair(base + j + 2) + modulatorTerm;
        if constexpr (Windowed)
        {
            r01 += windowTerm * loadPair(window + j);
            r23 += windowTerm * loadPair(window + j + 2);
        }
        const PhaseLanes step01 = b * r01, step23 = b * r23;
        const PhaseLanes ph01 = loadPair(phases + j), ph23 = loadPair(phases + j + 2);
        const PhaseLanes x01 = ph01 + delta * r01, x23 = ph23 + delta * r23;
        const PhaseLanes p01 = ph01 + step01, p23 = ph23 + step23;
        // Both comparisons are false for NaN, so a phase that is not finite also leaves the fast
        // path.
        const auto near = [](PhaseLanes v) { return (v < 0x1p31) & (v > -0x1p31); };
        // The read phases and the next phases are both checked, since both go through floorNear
        // and its integer conversion. One bad lane sends the whole group of four to the general
        // steps.
        const MaskLanes allNear = near(x01) & near(x23) & near(p01) & near(p23);
        if (!(allNear[0] & allNear[1])) [[unlikely]]
        {
            // Phases far out (or not finite) take the general steps.
            float toMid[4], toSide[4];
            double next[4];
            for (int k = 0; k < 4; ++k)
                next[k] = partialStep(ratios, b, delta, amplitudes, midGains, sideGains, phases, j + k, toMid[k],
                                      toSide[k]);
            std::memcpy(phases + j, next, sizeof next);
            mid += loadFour(toMid);
            side += loadFour(toSide);
            continue;
        }
        const SampleLanes y = loadFour(amplitudes + j) * tableSines(x01, x23);
        const PhaseLanes limit = {0.49, 0.49};
        // |step| < 0.49 written as two comparisons, false for NaN, to match the audible test in
        // partialStep.
        const MaskLanes a01 = (step01 < limit) & (step01 > -limit);
        const MaskLanes a23 = (step23 < limit) & (step23 > -limit);
        // The masks are 64 bits wide and the samples 32. Both halves of a mask lane are alike, so
        // one half of each of the four lanes makes a float-sized mask in partial order.
        const FloatMaskLanes audible = __builtin_shufflevector(std::bit_cast<FloatMaskLanes>(a01),
                                                               std::bit_cast<FloatMaskLanes>(a23), 0, 2, 4, 6);
        // Masking the product's bits gives +0 for a muted partial, the same value partialStep
        // returns, so both paths add the same thing.
        mid += std::bit_cast<SampleLanes>(std::bit_cast<FloatMaskLanes>(y * loadFour(midGains + j)) & audible);
        side += std::bit_cast<SampleLanes>(std::bit_cast<FloatMaskLanes>(y * loadFour(sideGains + j)) & audible);
        const PhaseLanes n01 = p01 - floorNear(p01), n23 = p23 - floorNear(p23);
        std::memcpy(phases + j, &n01, sizeof n01);
        std::memcpy(phases + j + 2, &n23, sizeof n23);
    }
    for (; j < count; ++j)
    {
        float toMid = 0.0f, toSide = 0.0f;
        phases[j] = partialStep(ratios, b, delta, amplitudes, midGains, sideGains, phases, j, toMid, toSide);
        // A leftover partial goes into the lane it would have had in a full group: with count 6,
        // partials 4 and 5 go to lanes 0 and 1. Float sums depend on their order, so this keeps
        // the result the same bits whichever loop handled the partial. It relies on begin being a
        // multiple of four.
        mid[j & 3] += toMid;
        side[j & 3] += toSide;
    }
}

// Chooses the windowed or plain loop once per call, so the inner loop carries no test for window
// modulation.
void sumPartialsPortable(const RatioTable& ratios, double b, double delta, const float* amplitudes,
                         const float* midGains, const float* sideGains, double* phases, int begin, int count,
                         SampleLanes& mid, SampleLanes& side) noexcept
{
    if (ratios.windowed())
        sumPartialsOf<true>(ratios, b, delta, amplitudes, midGains, sideGains, phases, begin, count, mid, side);
    else
        sumPartialsOf<false>(ratios, b, delta, amplitudes, midGains, sideGains, phases, begin, count, mid, side);
}
} // namespace

// Sums one sample over count partials and moves their phases on. ratios.begin() must have been
// called for this sample. The four lanes are joined as (0 + 1) + (2 + 3) at every exit, because
// another order could round differently.
PartialSum sumPartials(const RatioTable& ratios, double b, double delta, const float* amplitudes,
                       const float* midGains, const float* sideGains, double* phases, int count,
                       PartialKernel kernel) noexcept
{
    SampleLanes mid = {}, side = {};
    if (kernel == PartialKernel::wide && wideKernelAvailable())
    {
        // Eight partials a step (the last ones masked); a step with a phase
        // far out goes through the portable loop (the same bits).
        float midLanes[4] = {}, sideLanes[4] = {};
        // The return value is the partial at which the wide kernel stopped: count when it
        // finished, otherwise the start of a step it could not take. Lane sums up to that point
        // are in midLanes and sideLanes.
        int j = sumPartialsWide(ratios, b, delta, amplitudes, midGains, sideGains, phases, 0, count, midLanes,
                                sideLanes);
        if (j >= count) [[likely]]
            return {(midLanes[0] + midLanes[1]) + (midLanes[2] + midLanes[3]),
                    (sideLanes[0] + sideLanes[1]) + (sideLanes[2] + sideLanes[3])};
        std::memcpy(&mid, midLanes, sizeof mid);
        std::memcpy(&side, sideLanes, sizeof side);
        while (j < count)
        {
            // One step of eight goes through the portable loop, or what is left of it: with count
            // 20, a stop at 8 runs 8 to 15 and a stop at 16 runs 16 to 19. Then the wide kernel
            // resumes.
            const int end = count - j < 8 ? count : j + 8;
            sumPartialsPortable(ratios, b, delta, amplitudes, midGains, sideGains, phases, j, end, mid, side);
            j = end;
            if (j >= count)
                break;
            // The running sums are handed back and forth so that the wide kernel adds onto them
            // instead of starting again from zero.
            std::memcpy(midLanes, &mid, sizeof mid);
            std::memcpy(sideLanes, &side, sizeof side);
            j = sumPartialsWide(ratios, b, delta, amplitudes, midGains, sideGains, phases, j, count, midLanes,
                                sideLanes);
            std::memcpy(&mid, midLanes, sizeof mid);
            std::memcpy(&side, sideLanes, sizeof side);
        }
    }
    else
        sumPartialsPortable(ratios, b, delta, amplitudes, midGains, sideGains, phases, 0, count, mid, side);
    return {(mid[0] + mid[1]) + (mid[2] + mid[3]), (side[0] + side[1]) + (side[2] + side[3])};
}

PartialKernel fastestPartialKernel() noexcept
{
    return wideKernelAvailable() ? PartialKernel::wide : PartialKernel::portable;
}

// Output gain from the source and mixer levels. The negated tests also catch NaN, so a level that
// is not a number gives silence.
float structureGain(const float* c) noexcept
{
    if (!(c[sourceLevel] > 1.0e-6f) || !(c[mixerLevel] > 1.0e-6f))
        return 0.0f;
    const auto law = [](float x, double k, double range) {
        // Bends x from 0..1 onto 0..range, then counts decibels from -70. At x = 1 the source law
        // gives 70 - 70 = 0 dB, a gain of 1, and the mixer law 82 - 70 = +12 dB, a gain of about
        // 3.98.
        const double shaped = range * (std::exp(-k * x) - 1.0) / (std::exp(-k) - 1.0);
        return std::pow(10.0, (shaped - 70.0) / 20.0);
    };
    return static_cast<float>(law(c[sourceLevel], 1.5, 70.0) * law(c[mixerLevel], 2.0, 82.0));
}

// Modulator wave at phase w in [0, 1). With u = 0 the edges stay hard; a positive u is the phase
// step that sets the width of the band-limited correction.
double modulatorWave(int wave, double w, double u) noexcept
{
    const auto blep = [u](double t) { return u > 0.0 ? bandLimitedStep(t, u) : 0.0; };
    switch (wave)
    {
        case 1: return 1.0 - 4.0 * std::abs(w - 0.5);
        // The correction follows the direction of the jump: the rising saw falls at the wrap and
        // subtracts it, the falling saw jumps up and adds it. The square jumps up at 0 and down at
        // 0.5, so it needs one of each.
        case 2: return 2.0 * w - 1.0 - blep(w);
        case 3: return 1.0 - 2.0 * w + blep(w);
        case 4: return (w < 0.5 ? 1.0 : -1.0) + blep(w) - blep(frac(w + 0.5));
        default: return sourceSine(w);
    }
}

// Fills the target amplitudes and the mid and side gains of the first count partials; entries past
// count keep their old values. The ratios must already be set by begin(), because the fade near
// the band edge depends on them.
void refreshPartials(const RatioFrame& frame, const RatioTable& ratios, const LevelTable& levels, double increment,
                     int count, const Imaging& imaging, PartialArrays arrays) noexcept
{
    const float* c = frame.controls;
    const int mode = roundedControl(c[partialLaw::Control::imaging]);
    const double randomAmount = c[randomDepth] / 100.0;
    const double* level = levels.levels();
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        const double r = ratios.ratio(i);
        // Three factors: a fade from full at 0.465 to nothing at 0.49 cycles a sample (0.48 gives
        // 0.4), the tabled level, and a share for a fractional partial count. With partials at
        // 5.3, partial index 5 gets about 0.3, so turning the control brings partials in without a
        // step.
        arrays.amplitudes[k] = static_cast<float>(std::clamp((0.49 - std::abs(increment * r)) / 0.025, 0.0, 1.0)
                                                  * level[k] * std::clamp(c[partials] - i, 0.0f, 1.0f));
    }
    if (mode != 1 && mode != 2)
    {
        // Fixed pans: the odd and even partials' two values (and the
        // fundamental's, which a linear split keeps centred), each once.
        const bool linear = mode == 0 && imaging.linearSplit;
        float mids[3], sides[3];
        panGains(c[oddPan], linear, true, mids[0], sides[0]);
        panGains(c[evenPan], linear, false, mids[1], sides[1]);
        panGains(c[oddPan], linear, false, mids[2], sides[2]);
        for (int i = 0; i < count; ++i)
        {
            // i = 0 takes the fundamental's pan, i = 1 (partial 2) the even one, i = 2 (partial 3)
            // the odd one.
            const int which = i == 0 ? 0 : (i % 2 == 1 ? 1 : 2); // partial n = i + 1
            arrays.midGains[static_cast<std::size_t>(i)] = mids[which];
            arrays.sideGains[static_cast<std::size_t>(i)] = sides[which];
        }
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        const int n = i + 1;
        double m = n % 2 == 1 ? c[oddPan] : c[evenPan];
        bool linear = false;
        // Unsigned multiplication by an odd constant wraps and gives each partial a number of its
        // own, so the partials move independently but repeatably.
        const std::uint32_t s = 0x9E3779B9u * static_cast<std::uint32_t>(n);
        if (mode == 1 && !imaging.centredMotion)
            m = randomAmount * sourceSine(frac(imaging.seconds * c[randomRate] * 0.05 + r24(s) / 16777216.0));
        else if (mode == 1)
        {
            const std::uint32_t w0 = imaging.seed ^ s;
            // One point of the partial's random walk, a function of seed, partial and step alone,
            // so no per-partial state is stored. Two draws are added and centred on 0, which
            // favours small pans. Step 0 gives 0: after a restart all partials set out from the
            // centre.
            const auto val = [w0](std::uint32_t step) {
                if (step == 0)
                    return 0.0;
                const std::uint32_t K = w0 ^ (step * 0x85EBCA6Bu);
                return (r24(K) + r24(K ^ 0xC2B2AE35u)) / 16777216.0 - 1.0;
            };
            const double a = val(imaging.walkStep);
            // Straight line from this step's point to the next. When the fraction passes 1 the old
            // next point becomes the current one, so the pan has no jump there.
            const double h = a + imaging.walkFraction * (val(imaging.walkStep + 1u) - a);
            // The clamp keeps a negative depth from giving pow a negative base, which would be
            // NaN. A depth of 50 gives 0.5^1.25, about 0.42 of full swing.
            m = std::pow(std::clamp(randomAmount, 0.0, 1.0), 1.25) * h;
            linear = true;
        }
        else if (mode == 2 && !imaging.centredMotion)
            m = c[periodicDepth] / 100.0 * sourceSine(frac(static_cast<double>(c[periods]) * n));
        else if (mode == 2)
        {
            // Full swing is reached at a depth of 50 and held above it. The phase counts from i,
            // so the fundamental's does not depend on the periods control; the term in seconds
            // moves the whole pattern through one cycle in about 12.4 s.
            m = std::min(c[periodicDepth] / 50.0, 1.0)
                * sourceSine(frac(0.5 * c[periods] * i + imaging.periodicPhase - 0.08076 * imaging.seconds));
            linear = true;
        }
        panGains(m, linear, i == 0, arrays.midGains[k], arrays.sideGains[k]);
    }
}
} // namespace partialLaw

using namespace partialLaw;

SpectrumPartialCore::SpectrumPartialCore() noexcept
{
    for (std::size_t k = 0; k < controls_.size(); ++k)
        controls_[k] = partialStructureControls[k].defaultValue;
    // set() works out the gain only when a level changes, so the gain for the default levels has
    // to be in place from the start.
    outputGain_ = structureGain(controls_.data());
}

// A rate that is not finite or is below 1000 becomes 1000, so the divisions by it stay finite. The
// held pitch frame depends on the rate and is dropped.
void SpectrumPartialCore::prepare(double sampleRate) noexcept
{
    sampleRate_ = std::max(std::isfinite(sampleRate) ? sampleRate : 1000.0, 1000.0);
    // One-pole coefficient with a time constant of 0.115 s: at 48000 Hz that is 5520 samples, so
    // about 0.00018 of the distance per sample.
    amplitudeSmoothing_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.115 * sampleRate_)));
    pitchHeld_ = false;
}

// Starts a note with all partials and the modulator at the given phase. The zero countdown makes
// the next sample refresh, which fills the amplitudes and pans cleared here. The controls and the
// ratio table are kept, as they do not depend on the note's start.
void SpectrumPartialCore::restart(double phase, std::uint32_t identity) noexcept
{
    phases_.fill(phase);
    modPhase_ = phase;
    elapsedSeconds_ = 0.0;
    walkStep_ = 0;
    walkFraction_ = 0.0;
    sideOutput_ = 0.0f;
    refreshCountdown_ = 0;
    activeCount_ = 0;
    amplitudes_ = {};
    midGains_ = {};
    sideGains_ = {};
    smoothingPrimed_ = false;
    rotating_ = false;
    seed_ = identity;
    periodicPhase_ = r24(identity ^ 0x93E4A31Bu) / 16777216.0;
}

namespace
{
// Whether b differs from a in any bit or holds a NaN: anything found from a
// is found the same from b otherwise.
bool controlsMoved(const float* a, const float* b) noexcept
{
    // A bit that differs, or b NaN, in integer steps only (the loop runs in vector lanes).
    std::uint32_t moved = 0;
    for (int i = 0; i < controlCount; ++i)
    {
        const auto x = std::bit_cast<std::uint32_t>(a[i]);
        const auto y = std::bit_cast<std::uint32_t>(b[i]);
        // With the sign removed, only a NaN lies above the bit pattern of infinity. Unlike
        // equalControls, this test counts a change from 0 to -0 as movement.
        moved |= (x ^ y) | static_cast<std::uint32_t>((y & 0x7fffffffu) > 0x7f800000u);
    }
    return moved != 0;
}

bool sameOptions(const SpectrumPartialCore::Options& a, const SpectrumPartialCore::Options& b) noexcept
{
    return a.clusterTail == b.clusterTail && a.smoothPartials == b.smoothPartials && a.linearSplit == b.linearSplit
           && a.cleanEdges == b.cleanEdges && a.centredMotion == b.centredMotion
           && a.additiveWindowGain == b.additiveWindowGain && a.windowAfterProfile == b.windowAfterProfile;
}
} // namespace

// Takes the values for the next samples; call it before process(), which measures its read phase
// against the phase given here. Changes are only flagged, and settleControls() acts on them when a
// sample is due.
void SpectrumPartialCore::set(const Controls& controls, int note, double phase, const Options& options) noexcept
{
    if (controlsMoved(controls_.data(), controls.data()))
    {
        // The gain needs exponentials and powers, so it follows only the two levels it reads.
        if (controls[sourceLevel] != controls_[sourceLevel] || controls[mixerLevel] != controls_[mixerLevel])
            outputGain_ = structureGain(controls.data());
        controls_ = controls;
        controlsMoved_ = true;
    }
    noteNumber_ = note;
    phaseReference_ = phase;
    if (!sameOptions(options, options_))
    {
        if (options.smoothPartials != options_.smoothPartials)
        {
            // Old smoothed amplitudes must not leak in when smoothing is switched: the next
            // smoothed sample starts from its targets, with no partials left to fade.
            smoothingPrimed_ = false;
            activeCount_ = 0;
        }
        options_ = options;
        controlsMoved_ = true;
    }
}

// Brings the ratio table up to date and drops the pitch frame, so new ratios act at once.
// Amplitudes and pans wait for the next refresh, up to 32 samples later.
void SpectrumPartialCore::settleControls() noexcept
{
    if (!controlsMoved_)
        return;
    ratios_.update(controls_.data(), options_.clusterTail);
    pitchHeld_ = false;
    controlsMoved_ = false;
}

const SpectrumPartialCore::PitchFrame& SpectrumPartialCore::heldPitchFrame(double increment) noexcept
{
    settleControls();
    // The frame depends on the note, the increment and the controls; settleControls() has just
    // cleared pitchHeld_ if the controls moved. Comparing bits lets an unchanged NaN increment
    // count as the same, too.
    if (!pitchHeld_ || noteNumber_ != pitchNote_
        || std::bit_cast<std::uint64_t>(increment) != std::bit_cast<std::uint64_t>(pitchIncrement_))
    {
        pitch_ = pitchFrame(increment);
        pitchNote_ = noteNumber_;
        pitchIncrement_ = increment;
        pitchHeld_ = true;
    }
    return pitch_;
}

void SpectrumPartialCore::refresh(const partialLaw::RatioFrame& frame, double b, int count) noexcept
{
    const float* c = controls_.data();
    // With the test in processAt this makes one refresh every 32 samples: the refreshing sample
    // and the 31 that count down to 0.
    refreshCountdown_ = 31;
    Imaging pans;
    pans.seconds = elapsedSeconds_;
    pans.centredMotion = options_.centredMotion;
    pans.linearSplit = options_.linearSplit;
    pans.seed = seed_;
    pans.walkStep = walkStep_;
    pans.walkFraction = walkFraction_;
    pans.periodicPhase = periodicPhase_;
    levels_.update(c, count, {options_.additiveWindowGain, options_.windowAfterProfile});
    refreshPartials(frame, ratios_, levels_, b, count, pans,
                    {phases_.data(), amplitudes_.data(), midGains_.data(), sideGains_.data()});
    normalisation_ = normalisation;
    if (options_.centredMotion && roundedControl(c[imaging]) == 1)
    {
        // The walk moves on after the pans were taken, for the next refresh. At 48000 Hz and a
        // rate of 1 it gains 320 / 48000 steps in each of 1500 refreshes a second, so ten steps a
        // second; other sample rates give the same speed.
        const double G = walkFraction_ + c[randomRate] * 320.0 / sampleRate_;
        walkStep_ += static_cast<std::uint32_t>(G);
        walkFraction_ = G - std::trunc(G);
    }
}

SpectrumPartialCore::PitchFrame SpectrumPartialCore::pitchFrame(double increment) const noexcept
{
    const float* c = controls_.data();
    const double keys = noteNumber_ >= 0 ? 60.0 - noteNumber_ : 0.0;
    // The increment is corrected by the part of the key distance not followed. At a follow of 100
    // only the tuning is left; at 0, note 72 gives 2^(-12/12) = 0.5, which undoes the octave above
    // note 60 in an increment that tracks the note. A negative note has no key distance.
    const double R = std::exp2((keys * (1.0 - c[keyFollow] / 100.0) + c[tuneOffset]) / 12.0);
    const double b = increment * R;
    const double carrierHz = sampleRate_ * std::abs(b);
    const double modHzNow = modulatorHz(c, carrierHz, noteNumber_);
    const double u = options_.cleanEdges ? std::min(modHzNow / sampleRate_, 0.49) : 0.0;
    // A fractional number of partials is rounded up, so 5.3 renders 6 and refreshPartials fades
    // the last. At least one partial is kept, and never more than the arrays hold.
    const int count = std::clamp(static_cast<int>(std::ceil(std::min(c[limit], c[partials]))), 1, maxPartials);
    // The spread falls with the carrier: 4 at 1000 Hz, 1 at 4000 Hz. The floor on the frequency
    // prevents a division by zero when the pitch stands still.
    return {b, modHzNow, u, 4000.0 / std::max(carrierHz, 1.0e-12), count};
}

namespace
{
// The modulator value B a sample's ratios read. Without ratio and window
// modulation B enters every ratio as B x spread x 0, a zero the ratio's
// sum drops (B is finite), so its wave is not worked out.
TEMBRA_OSC_INLINE double ratioModulator(const float* c, double modPhase, double edges) noexcept
{
    if (c[ratioFm] == 0.0f && c[windowFm] == 0.0f)
        return 0.0;
    return modulatorWave(roundedControl(c[modWave]), wrapPhase(modPhase), edges);
}
} // namespace

// The partials keep phases of their own, so the read phase matters only as an offset from the
// phase given to set().
float SpectrumPartialCore::process(double readPhase, double increment) noexcept
{
    return processAt(unitRemainder(readPhase - phaseReference_), increment);
}

bool SpectrumPartialCore::runInRange(double b, const double* deltas, int count, int n) const noexcept
{
    // Phases start within +-2^29 and stay in [0, 1] after a step; with every
    // |ratio| x max(|delta|, |b|) below 2^29 no read or next phase reaches
    // 2^31. NaN anywhere fails a comparison.
    double reach = std::abs(b);
    bool inRange = reach < 0x1p40;
    for (int k = 0; k < n; ++k)
    {
        const double d = std::abs(deltas[k]);
        // A NaN offset would slip past the maximum below, because d > reach is false for it; this
        // comparison is what catches it.
        inRange = inRange && d < 0x1p40;
        reach = d > reach ? d : reach;
    }
    for (int j = 0; j < count && inRange; ++j)
    {
        const double phase = phases_[static_cast<std::size_t>(j)];
        inRange = std::abs(phase) < 0x1p29 && std::abs(ratios_.ratio(j)) * reach < 0x1p29;
    }
    return inRange;
}

// Renders n samples with the controls, note and increment held. It leaves the phases, countdown,
// clock and side output where n calls of processAt would, so the two can be mixed freely.
void SpectrumPartialCore::processRun(const double* deltas, double increment, float* mid, float* side, int n) noexcept
{
    if (n <= 0)
        return;
    const float* c = controls_.data();
    // Smoothing alters the amplitudes at each sample and modulation alters the ratios, so neither
    // can be held over a run; those cases go sample by sample.
    if (options_.smoothPartials || c[ratioFm] != 0.0f || c[windowFm] != 0.0f || !wideKernelAvailable())
    {
        for (int k = 0; k < n; ++k)
        {
            mid[k] = processAt(deltas[k], increment);
            side[k] = sideOutput_;
        }
        return;
    }
    rotating_ = false;
    const PitchFrame pitch = heldPitchFrame(increment);
    // Without ratio and window modulation the ratios hold over the run (the
    // modulator term is B x spread x 0 with B = 0, as every sample has it).
    const RatioFrame frame {c, 0.0, pitch.spread, options_.clusterTail};
    ratios_.begin(frame);
    // This check reads the ratios, so it has to follow begin(). The run kernel is entered only
    // with phases in range; otherwise processAt is used, whose sums can take the general steps.
    if (!runInRange(pitch.b, deltas, pitch.count, n))
    {
        for (int k = 0; k < n; ++k)
        {
            mid[k] = processAt(deltas[k], increment);
            side[k] = sideOutput_;
        }
        return;
    }
    constexpr int stretch = 32; // a refresh every 32 samples
    alignas(16) float midLanes[4 * stretch];
    alignas(16) float sideLanes[4 * stretch];
    // The modulator's wave is not heard here, but its phase still moves on, so modulation switched
    // on later starts from the phase it would have had.
    const double modStep = std::min(pitch.modulatorHz, 0.49 * sampleRate_) / sampleRate_;
    for (int k = 0; k < n;)
    {
        int m = 0;
        // Cuts the run at the refreshes, as amplitudes and pans must hold within a stretch. From a
        // countdown of 0 with n = 40, the first stretch is 32 samples and leaves 0; the second
        // refreshes again, takes 8 and leaves 31 - 7 = 24.
        if (refreshCountdown_ <= 0)
        {
            refresh(frame, pitch.b, pitch.count);
            m = std::min(n - k, stretch);
            refreshCountdown_ = 31 - (m - 1);
        }
        else
        {
            m = std::min(n - k, refreshCountdown_);
            refreshCountdown_ -= m;
        }
        std::fill(midLanes, midLanes + 4 * m, 0.0f);
        std::fill(sideLanes, sideLanes + 4 * m, 0.0f);
        sumPartialRunWide(ratios_, pitch.b, deltas + k, amplitudes_.data(), midGains_.data(), sideGains_.data(),
                          phases_.data(), pitch.count, midLanes, sideLanes, m);
        // Held in locals: the outputs' stores could reach the members.
        const float norm = normalisation_, gain = outputGain_;
        const double secondStep = 1.0 / sampleRate_;
        double modPhase = modPhase_, elapsed = elapsedSeconds_;
        for (int i = 0; i < m; ++i)
        {
            const float* l = midLanes + 4 * i;
            const float* r = sideLanes + 4 * i;
            const float midSum = (l[0] + l[1]) + (l[2] + l[3]);
            const float sideSum = (r[0] + r[1]) + (r[2] + r[3]);
            // Added up sample by sample, not multiplied by m, so that rounding matches processAt.
            modPhase = frac(modPhase + modStep);
            elapsed += secondStep;
            mid[k + i] = midSum * norm * gain;
            side[k + i] = sideSum * norm * gain;
        }
        modPhase_ = modPhase;
        elapsedSeconds_ = elapsed;
        sideOutput_ = side[k + m - 1];
        k += m;
    }
}

float SpectrumPartialCore::processAt(double delta, double increment) noexcept
{
    rotating_ = false; // the phases move on here, not the rotation
    const float* c = controls_.data();
    // This call settles the controls first, so the ratio table is current before begin() adds the
    // sample's modulator to it.
    const auto [b, modHzNow, u, spread, count] = heldPitchFrame(increment);
    const RatioFrame frame {c, ratioModulator(c, modPhase_, u), spread, options_.clusterTail};
    ratios_.begin(frame);
    if (refreshCountdown_-- <= 0)
        refresh(frame, b, count);

    int J = count;
    // With smoothing on, partials that dropped out of the count are rendered until they have
    // faded, but not past the limit control. Their pans stay as the last refresh that included
    // them left them.
    if (options_.smoothPartials)
        J = std::max(count, std::min(activeCount_, static_cast<int>(std::ceil(c[limit]))));
    const float* levels = amplitudes_.data();
    if (options_.smoothPartials)
    {
        int k = count;
        for (int j = 0; j < J; ++j)
        {
            const auto i = static_cast<std::size_t>(j);
            const float f = j < count ? amplitudes_[i] : 0.0f;
            // The first smoothed sample starts at its target, so a note does not fade in. Later, a
            // partial beyond the active ones starts from 0 and fades in, and one past count heads
            // for 0.
            const float s = smoothingPrimed_ ? (j < activeCount_ ? smoothedAmplitudes_[i] : 0.0f) : f;
            smoothedAmplitudes_[i] = s + (f - s) * amplitudeSmoothing_;
            // Keeps the number of partials up to the last one still above 1e-6; the rest are
            // dropped from the next sample on.
            if (j >= count && smoothedAmplitudes_[i] > 1.0e-6f)
                k = j + 1;
        }
        levels = smoothedAmplitudes_.data();
        smoothingPrimed_ = true;
        activeCount_ = k;
    }
    const auto [mid, side] =
        sumPartials(ratios_, b, delta, levels, midGains_.data(), sideGains_.data(), phases_.data(), J);
    modPhase_ = frac(modPhase_ + std::min(modHzNow, 0.49 * sampleRate_) / sampleRate_);
    elapsedSeconds_ += 1.0 / sampleRate_;
    sideOutput_ = side * normalisation_ * outputGain_;
    return mid * normalisation_ * outputGain_;
}

// --- the oscillator's partial renderers ---------------------------------------------

SpectrumPartialCore::Options Oscillator::independentPartialOptions() const noexcept
{
    SpectrumPartialCore::Options options;
    options.clusterTail = stored_.spectrumClusterTail;
    options.smoothPartials = stored_.spectrumSmoothPartials;
    options.linearSplit = stored_.spectrumLinearSplit;
    options.cleanEdges = stored_.partialEdges >= 0.5f;
    options.centredMotion = stored_.partialStereo >= 0.5f;
    options.additiveWindowGain = stored_.zadedWindowGain;
    options.windowAfterProfile = stored_.zadedWindowOrder;
    return options;
}

void Oscillator::renderIndependentPartialsStereo(double phaseModulation, float* mid, float* side, int n) noexcept
{
    if (n <= 0)
        return;
    // Without a core each sample goes through processIndependentPartials, which handles that case.
    // The second output is cleared first so that an older side value is not copied.
    if (partialCore_ == nullptr)
    {
        for (int k = 0; k < n; ++k)
        {
            secondOutput = 0.0f;
            mid[k] = processIndependentPartials(0.0f, phaseModulation);
            side[k] = secondOutput;
        }
        return;
    }
    // The controls, note and options hold over the run; the phase moves.
    partialCore_->set(stored_.partialStructure, noteNumber_, phase_, independentPartialOptions());
    const double inc = clampTo(frequency_ / sampleRate_, 0.0, 0.49);
    constexpr int chunk = 64;
    double deltas[chunk];
    for (int k = 0; k < n; k += chunk)
    {
        const int m = std::min(n - k, chunk);
        double reference = phase_;
        for (int i = 0; i < m; ++i)
        {
            reference = phase_;
            // Each offset is taken from the phase its own sample starts at, before the advance,
            // just as process() would with a set() per sample. Offsets are worked out ahead
            // because the core renders the whole chunk in one call.
            deltas[i] = unitRemainder(frac(phase_ + phaseModulation) - reference);
            advancePhase(inc);
        }
        partialCore_->processRun(deltas, inc, mid + k, side + k, m);
        // Leaves the core with the phase of the last sample rendered, not the advanced one, as a
        // set() for each sample would.
        partialCore_->setPhase(reference);
    }
    lastOutput = mid[n - 1];
    secondOutput = side[n - 1];
}

// The order matters: set() and the read phase both use phase_ before it advances, and the side
// output is that of the sample process() has just made.
float Oscillator::processIndependentPartials(float, double phaseModulation) noexcept
{
    if (partialCore_ == nullptr)
        return silentOvertoneSample(clampTo(frequency_ / sampleRate_, 0.0, 0.49));
    partialCore_->set(stored_.partialStructure, noteNumber_, phase_, independentPartialOptions());
    const double inc = clampTo(frequency_ / sampleRate_, 0.0, 0.49);
    const float y = partialCore_->process(frac(phase_ + phaseModulation), inc);
    lastOutput = y;
    secondOutput = partialCore_->sideOutput();
    advancePhase(inc);
    return y;
}

namespace partialLaw
{
// The same pitch, spread and count laws as SpectrumPartialCore::pitchFrame, without an edge width:
// the caller passes 0 for it, so the modulator's edges stay hard here.
StructurePitch structurePitch(const float* c, int note, double increment, double sampleRate) noexcept
{
    const double keys = note >= 0 ? 60.0 - note : 0.0;
    const double b = increment * std::exp2((keys * (1.0 - c[keyFollow] / 100.0) + c[tuneOffset]) / 12.0);
    const double carrierHz = sampleRate * std::abs(b);
    const int count = std::clamp(static_cast<int>(std::ceil(std::min(c[limit], c[partials]))), 1, maxPartials);
    return {b, modulatorHz(c, carrierHz, note), 4000.0 / std::max(carrierHz, 1.0e-12), count};
}

// Only the time is filled in; the other imaging fields and the level options keep their default
// values.
void refreshStructure(OvertoneState& o, const RatioFrame& frame, double b, int count) noexcept
{
    o.countdown = 31;
    o.count = count;
    Imaging pans;
    pans.seconds = o.time;
    o.levels.update(frame.controls, count, {});
    refreshPartials(frame, o.ratios, o.levels, b, count, pans,
                    {o.phases.data(), o.amplitudes.data(), o.midGains.data(), o.sideGains.data()});
    o.normalisation = normalisation;
}

float structureOutputGain(OvertoneState& o, const float* c) noexcept
{
    // The gain is worked out again only when one of its two levels differs from the pair it was
    // made from.
    if (c[sourceLevel] != o.gainLevels[0] || c[mixerLevel] != o.gainLevels[1])
    {
        o.gainLevels = {c[sourceLevel], c[mixerLevel]};
        o.structureGain = structureGain(c);
    }
    return o.structureGain;
}
} // namespace partialLaw

// One sample of the partial structure from the state in overtone_. phase_ must still be the phase
// of this sample, because the offset of readPhase is measured from it; advancing it is left to the
// caller.
float Oscillator::processPartialStructure(double readPhase, double increment) noexcept
{
    OvertoneState& o = *overtone_;
    o.structureRotating = false; // the phases move on here, not by rotation
    const float* c = stored_.partialStructure.data();
    const auto [b, modHzNow, spread, count] = structurePitch(c, noteNumber_, increment, sampleRate_);
    const RatioFrame frame {c, ratioModulator(c, o.structureModPhase, 0.0), spread, false};
    // The table must match the controls before begin() adds the modulator, and both must precede
    // the refresh, whose amplitudes depend on the ratios.
    o.ratios.update(c, false);
    o.ratios.begin(frame);
    if (o.countdown-- <= 0)
        refreshStructure(o, frame, b, count);
    const double delta = unitRemainder(readPhase - phase_);
    const auto [mid, side] = sumPartials(o.ratios, b, delta, o.amplitudes.data(), o.midGains.data(),
                                         o.sideGains.data(), o.phases.data(), count);
    // The modulator's step is capped at 0.49 cycles a sample, and it moves on after the sample has
    // used its phase.
    o.structureModPhase = frac(o.structureModPhase + std::min(modHzNow, 0.49 * sampleRate_) / sampleRate_);
    o.time += 1.0 / sampleRate_;
    const float gain = structureOutputGain(o, c);
    secondOutput = side * o.normalisation * gain;
    return mid * o.normalisation * gain;
}
} // namespace tembra
