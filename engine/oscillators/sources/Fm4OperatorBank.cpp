// Four-operator FM bank of the "FM Operators" engine.
#include "engine/oscillators/sources/Fm4OperatorBank.h"

#include "engine/oscillators/OscillatorTables.h"
#include "engine/oscillators/sources/Fm4Guards.h"
#include "engine/oscillators/sources/WideLanes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace tembra
{
namespace
{
// A NaN or infinity takes the fallback rather than a bound: std::clamp would hand a NaN straight
// back, and it would then stay in the smoothed state for good.
float clampOr(float x, float lo, float hi, float fallback) noexcept
{
    return std::isfinite(x) ? std::clamp(x, lo, hi) : fallback;
}

// A time of 0 becomes 1 ms and one of 60 s becomes 10 s, so the envelopes get a positive, bounded
// duration.
float envelopeTime(float seconds, float fallback) noexcept
{
    return clampOr(seconds, 0.001f, 10.0f, fallback);
}

// The shared sine read, from its steps (the same bits as sourceSine).
float sine(double x) noexcept
{
    return steppedSourceSine(x);
}

} // namespace

// Neutral factors of 1 until the first sample, which recomputes every guard because initialised_
// starts false.
Fm4OperatorBank::Fm4OperatorBank() noexcept
{
    ratioNow_.fill(1.0f);
    ratioTarget_.fill(1.0f);
    cachedRatio_.fill(1.0f);
    nyquistFade_.fill(1.0f);
    indexGuard_.fill(1.0f);
}

void Fm4OperatorBank::prepare(double sampleRate, float smoothing, double dcCoefficient) noexcept
{
    // Each method that changes the bank zeroes the stamp, which tells a lane store that its kept
    // copy of this bank is out of date. A new mutating method must do the same, or the lanes would
    // go on from old values.
    laneStamp_ = 0;
    // The cached limit belongs to the old sample rate; NaN compares false with every frequency, so
    // it cannot match.
    clearFrequency_ = std::numeric_limits<double>::quiet_NaN();
    sampleRate_ = sampleRate;
    smoothing_ = smoothing;
    dcCoefficient_ = dcCoefficient;
    // Makes the next sample recompute the guards even at an unchanged frequency, since increments
    // and fades depend on the rate.
    initialised_ = false;
    for (ADSR& e : envelopes_)
        e.prepare(sampleRate);
}

// Index, feedback, ratios and levels only get new targets here, and the kernel glides to them
// sample by sample. The algorithm has no glide and changes with the next run.
void Fm4OperatorBank::setParameters(const Fm4Parameters& params) noexcept
{
    laneStamp_ = 0;
    algorithm_ = std::clamp(params.algorithm, 0, algorithmCount - 1);
    indexTarget_ = clampOr(params.index, 0.0f, 1.0f, 0.35f);
    // Negative, NaN and infinite feedback all mean none; the cap of 0.9 keeps the loop gain of the
    // fourth operator below one.
    feedbackTarget_ = std::isfinite(params.feedback) && params.feedback > 0.0f ? std::min(params.feedback, 0.9f) : 0.0f;
    for (std::size_t k = 0; k < operatorCount; ++k)
    {
        const FmOperatorParameters& op = params.operators[k];
        ratioTarget_[k] = clampOr(op.ratio, 0.125f, 16.0f, 1.0f);
        // An unusable level falls back to 0, so that operator is silent instead of sounding at a
        // guessed level.
        levelTarget_[k] = clampOr(op.level, 0.0f, 1.0f, 0.0f);
        ADSR::Parameters e {};
        e.attackSeconds = envelopeTime(op.attack, 0.005f);
        e.decaySeconds = envelopeTime(op.decay, 0.3f);
        e.sustainLevel = clampOr(op.sustain, 0.0f, 1.0f, 0.75f);
        e.releaseSeconds = envelopeTime(op.release, 0.25f);
        envelopes_[k].setParameters(e);
    }
}

// Puts the smoothed values on their targets, so a new note does not glide in from the last one's
// settings. The ratios may jump with them, hence initialised_ is dropped to have the guards
// recomputed.
void Fm4OperatorBank::jumpToTargets() noexcept
{
    laneStamp_ = 0;
    indexNow_ = indexTarget_;
    feedbackNow_ = feedbackTarget_;
    ratioNow_ = ratioTarget_;
    levelNow_ = levelTarget_;
    initialised_ = false;
}

// Unlike startNote, this also sets all four phases, so the operators start aligned.
void Fm4OperatorBank::startEngine(double phase, bool noteHeld) noexcept
{
    laneStamp_ = 0;
    phases_.fill(phase);
    previousOutputs_ = {};
    jumpToTargets();
    dcState_ = 0.0;
    for (ADSR& e : envelopes_)
    {
        e.noteOn(true);
        if (!noteHeld)
            e.noteOff();
    }
}

// The phases run on from where they were; only the smoothing, the feedback memory, the DC state
// and the envelopes start afresh.
void Fm4OperatorBank::startNote() noexcept
{
    laneStamp_ = 0;
    jumpToTargets();
    previousOutputs_ = {};
    dcState_ = 0.0;
    for (ADSR& e : envelopes_)
        e.noteOn(true);
}

void Fm4OperatorBank::releaseNote() noexcept
{
    laneStamp_ = 0;
    for (ADSR& e : envelopes_)
        e.noteOff();
}

// Envelopes, smoothed values and the DC state carry on through a sync. The last outputs are zeroed
// so that the first feedback read does not come from before the phase jump.
void Fm4OperatorBank::syncPhases(double phase) noexcept
{
    laneStamp_ = 0;
    phases_.fill(phase);
    previousOutputs_ = {};
}

// Targets and smoothed values survive a clear; startNote or startEngine later moves the latter
// onto the former.
void Fm4OperatorBank::clear() noexcept
{
    laneStamp_ = 0;
    phases_ = {};
    previousOutputs_ = {};
    for (ADSR& e : envelopes_)
        e.reset();
    dcState_ = 0.0;
    initialised_ = false;
}

// The envelopes, the clear-frequency cache and the lane stamp are left out, so two banks can match
// here while their envelopes differ.
bool Fm4OperatorBank::sameStateAs(const Fm4OperatorBank& o) const noexcept
{
    // Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while two NaNs with the same bits
    // match.
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return same(sampleRate_, o.sampleRate_) && same(smoothing_, o.smoothing_) && same(indexNow_, o.indexNow_)
        && same(indexTarget_, o.indexTarget_) && same(feedbackNow_, o.feedbackNow_)
        && same(feedbackTarget_, o.feedbackTarget_) && algorithm_ == o.algorithm_ && same(phases_, o.phases_)
        && same(previousOutputs_, o.previousOutputs_) && same(ratioNow_, o.ratioNow_)
        && same(ratioTarget_, o.ratioTarget_) && same(levelNow_, o.levelNow_) && same(levelTarget_, o.levelTarget_)
        && same(cachedRatio_, o.cachedRatio_) && same(nyquistFade_, o.nyquistFade_)
        && same(indexGuard_, o.indexGuard_) && same(secondFade_, o.secondFade_) && same(thirdFade_, o.thirdFade_)
        && same(normSecondBits_, o.normSecondBits_) && same(normThirdBits_, o.normThirdBits_)
        && same(colourNorm_, o.colourNorm_) && same(increments_, o.increments_) && initialised_ == o.initialised_
        && same(lastFrequency_, o.lastFrequency_) && same(dcCoefficient_, o.dcCoefficient_)
        && same(dcState_, o.dcState_);
}

void Fm4OperatorBank::processThree(const Lane* lanes, float modulationAmount, int n, Fm4LaneStore& store,
                                  int quarter) noexcept
{
    // The spare follows the third bank (copied whenever that one was
    // touched), so that the lanes take the same steps; its values reach no
    // other lane, its samples are dropped.
    Fm4OperatorBank& spare = store.spare;
    // While both stamps stand, the spare has been stepped along with the third bank and needs no
    // copy.
    if (lanes[2].bank->laneStamp_ == 0 || spare.laneStamp_ == 0)
        spare = *lanes[2].bank;
    // Holds one block, so n must not exceed maxBlock.
    float dropped[maxBlock];
    const Lane four[4] = {lanes[0], lanes[1], lanes[2], {&spare, lanes[2].frequency, lanes[2].phaseModulation,
                                                        lanes[2].position, lanes[2].character, dropped, lanes[2].held}};
    processFour(four, modulationAmount, n, store, quarter);
}

// Reserves a run of consecutive stamps: with next at 9 and a count of 4 it returns 9 and the
// caller owns 9 to 12. Counting from 1 keeps 0 free to mean "changed". The counter is shared by
// all threads, and relaxed order is enough because only uniqueness matters.
std::uint64_t Fm4OperatorBank::freshLaneStamps(int count) noexcept
{
    static std::atomic<std::uint64_t> next {1};
    return next.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_relaxed);
}

// At 48 kHz an operator at 21600 Hz gets a Nyquist fade of (23040 - 21600) / 2880 = 0.5. The
// second harmonic fades while the operator goes from 9600 to 11040 Hz, the third from 6400 to 7360
// Hz.
Fm4OperatorBank::Guard Fm4OperatorBank::guardAt(double fs, double frequency, float ratio) noexcept
{
    const double m = frequency * static_cast<double>(ratio);
    Guard g {};
    g.nyquistFade = static_cast<float>(std::clamp((0.48 * fs - m) / (0.06 * fs), 0.0, 1.0));
    // The room left below 0.42 of the rate, measured in sixteen times the base frequency: at 48
    // kHz, 1000 Hz and ratio 16 it is 4160 / 16000 = 0.26. The floor of 1.0 prevents a division by
    // zero at 0 Hz.
    g.indexGuard = static_cast<float>(std::clamp((0.42 * fs - m) / std::max(16.0 * frequency, 1.0), 0.0, 1.0));
    // The cap only takes effect above 0.48 of the rate, where the fade has already silenced the
    // operator. It also lets the kernel wrap a phase with a single subtraction.
    g.increment = std::min(m / fs, 0.49);
    g.secondFade = static_cast<float>(std::clamp((0.46 * fs - 2.0 * m) / (0.06 * fs), 0.0, 1.0));
    g.thirdFade = static_cast<float>(std::clamp((0.46 * fs - 3.0 * m) / (0.06 * fs), 0.0, 1.0));
    return g;
}

// Storing the ratio used is what lets the kernel see later that the smoothed ratio has moved on.
void Fm4OperatorBank::computeGuard(int op, double frequency) noexcept
{
    const auto k = static_cast<std::size_t>(op);
    const Guard g = guardAt(sampleRate_, frequency, ratioNow_[k]);
    cachedRatio_[k] = ratioNow_[k];
    nyquistFade_[k] = g.nyquistFade;
    indexGuard_[k] = g.indexGuard;
    increments_[k] = g.increment;
    secondFade_[k] = g.secondFade;
    thirdFade_[k] = g.thirdFade;
}

namespace
{
// An empty tag that picks the instantiation of findAllGuards. Being in an unnamed namespace, it
// keeps that instantiation private to this file, so the linker cannot merge it with one built for
// another instruction set.
struct BaselineGuardIsa
{
};
} // namespace

void Fm4OperatorBank::computeAllGuards(double frequency) noexcept
{
    findAllGuards<BaselineGuardIsa>(frequency);
}

// The banks' kernel over n samples, the algorithm fixed, for one bank or
// several side by side (Lanes: independent banks whose steps interleave;
// each bank takes exactly its own steps in its own order). Block: the
// envelopes rendered ahead, n up to maxBlock. Per sample: the smoothed
// index, feedback, ratios and levels, the guards (recomputed when the
// frequency or a ratio moves), the operators from 4 down to 1, the
// carriers' mix and the DC block.
template <int Algorithm, bool Block, int Lanes>
[[gnu::always_inline]] inline void Fm4OperatorBank::run(const Lane* lanes, float modulationAmount, int n) noexcept
{
    constexpr auto lanesCount = static_cast<std::size_t>(Lanes);
    // Sample-by-sample runs leave this array unused, so it shrinks to one element.
    constexpr auto envelopeLength = static_cast<std::size_t>(Block ? maxBlock : 1);
    std::array<std::array<std::array<float, envelopeLength>, operatorCount>, lanesCount> envelopes;
    // The run is about to change these banks directly, so lane states kept for them no longer
    // hold.
    for (int l = 0; l < Lanes; ++l)
        lanes[l].bank->laneStamp_ = 0;
    // Possible ahead of the loop because the envelopes depend on nothing the operators compute.
    if constexpr (Block)
        for (int l = 0; l < Lanes; ++l)
            for (std::size_t i = 0; i < operatorCount; ++i)
                lanes[l].bank->envelopes_[i].processBlock(envelopes[static_cast<std::size_t>(l)][i].data(), n);
    // The colour's levels, kept while the character keeps its bits.
    float dark[lanesCount] {}, bright[lanesCount] {};
    std::uint32_t characterBits[lanesCount] {};
    // Needed beside the bits: a character of 0.0 has all bits zero, just like the initial
    // characterBits, and would otherwise keep dark at 0 instead of 0.28.
    bool colourKnown[lanesCount] = {};
    for (int j = 0; j < n; ++j)
    {
        double depth[lanesCount];
        bool allDue[lanesCount], plainSine[lanesCount];
        float fb[lanesCount], position[lanesCount];
        double frequency[lanesCount];
        std::array<std::array<float, operatorCount>, lanesCount> out {};
        for (int l = 0; l < Lanes; ++l)
        {
            Fm4OperatorBank& b = *lanes[l].bank;
            const float k = b.smoothing_;
            const int at = lanes[l].held ? 0 : j;
            frequency[l] = lanes[l].frequency[at];
            position[l] = lanes[l].position[at];
            const float character = lanes[l].character[at];
            b.indexNow_ += k * (b.indexTarget_ - b.indexNow_);
            b.feedbackNow_ += k * (b.feedbackTarget_ - b.feedbackNow_);
            // The modulation amount is added after the smoothing, so it acts at once. The sum is
            // clamped before scaling: 0.8 + 0.5 gives 1.0 and a depth of 0.75 cycles per unit of
            // modulator output.
            depth[l] = static_cast<double>(std::clamp(b.indexNow_ + modulationAmount, 0.0f, 1.0f)) * 0.75;
            // An exact comparison, so a gliding frequency recomputes the guards at every sample
            // and a steady one does not.
            allDue[l] = !b.initialised_ || frequency[l] != b.lastFrequency_;
            const auto bits = std::bit_cast<std::uint32_t>(character);
            if (!colourKnown[l] || bits != characterBits[l])
            {
                // 0.35 is the neutral point. A character of 0 gives dark 0.28, 0.675 gives bright
                // 0.19 and 1 gives bright 0.38; at most one of the two is above zero.
                dark[l] = std::max((0.35f - character) / 0.35f, 0.0f) * 0.28f;
                bright[l] = std::max((character - 0.35f) / 0.65f, 0.0f) * 0.38f;
                characterBits[l] = bits;
                colourKnown[l] = true;
            }
            plainSine[l] = character == 0.35f;
            // Feedback uses the fourth operator's output of the previous sample, since this
            // sample's does not exist yet.
            fb[l] = b.previousOutputs_[3] * b.feedbackNow_;
            // The ratios' smoothing steps, then (the frequency moved) every
            // guard at once: each operator reads only its own.
            for (std::size_t i = 0; i < operatorCount; ++i)
                b.ratioNow_[i] += k * (b.ratioTarget_[i] - b.ratioNow_[i]);
            // Must follow the ratio steps above, as the guards are computed from the smoothed
            // ratios.
            if (allDue[l])
                b.computeAllGuards(frequency[l]);
        }
        // From the top down, because an operator's modulators all have higher indices and so are
        // finished for this sample.
        for (int op = 3; op >= 0; --op)
        {
            const auto i = static_cast<std::size_t>(op);
            const bool carrier = isCarrier(Algorithm, op);
            for (int l = 0; l < Lanes; ++l)
            {
                Fm4OperatorBank& b = *lanes[l].bank;
                auto& o = out[static_cast<std::size_t>(l)];
                const float k = b.smoothing_;
                b.levelNow_[i] += k * (b.levelTarget_[i] - b.levelNow_[i]);
                // Only for a ratio still gliding at a steady frequency; once the smoothing no
                // longer changes the float, this stops.
                if (!allDue[l] && b.ratioNow_[i] != b.cachedRatio_[i])
                    b.computeGuard(op, frequency[l]);

                const float u = modulatorInput<Algorithm>(op, o.data(), fb[l]);
                // Phase is in cycles. The index guard removes the modulation, not the operator
                // itself, as its frequency nears 0.42 of the rate.
                double x = lanes[l].phaseModulation + b.phases_[i]
                    + depth[l] * static_cast<double>(u) * static_cast<double>(b.indexGuard_[i]);
                // Bends the carrier's phase by a sine of that already modulated phase, up to 0.3
                // cycles at position 1. The index guard tames this too, since bending adds
                // harmonics just as modulation does.
                if (carrier && position[l] != 0.0f)
                    x += 0.3 * static_cast<double>(position[l]) * static_cast<double>(b.indexGuard_[i]) * sine(x);

                float s = sine(x);
                if (carrier && !plainSine[l])
                {
                    const float p = dark[l] * b.secondFade_[i];
                    const float h3 = bright[l] * b.thirdFade_[i];
                    const auto pBits = std::bit_cast<std::uint32_t>(p), oBits = std::bit_cast<std::uint32_t>(h3);
                    // A real norm is at least 1, so 0 marks one not yet computed; the zeroed bits
                    // alone would match p and h3 of 0.
                    if (pBits != b.normSecondBits_[i] || oBits != b.normThirdBits_[i] || b.colourNorm_[i] == 0.0f)
                    {
                        b.normSecondBits_[i] = pBits;
                        b.normThirdBits_[i] = oBits;
                        // Keeps the power of the three summed sines equal to that of the plain
                        // one: with p = 0.28 the norm is sqrt(1.0784), about 1.038.
                        b.colourNorm_[i] = std::sqrt(1.0f + h3 * h3 + p * p);
                    }
                    s = (s + p * sine(2.0 * x) + h3 * sine(3.0 * x)) / b.colourNorm_[i];
                }
                float env;
                if constexpr (Block)
                    env = envelopes[static_cast<std::size_t>(l)][i][static_cast<std::size_t>(j)];
                else
                    env = b.envelopes_[i].processSample();
                // Level and envelope apply before the output is passed on, so on a modulator they
                // shape the modulation depth, not a loudness.
                o[i] = s * b.levelNow_[i] * env * b.nyquistFade_[i];
                b.phases_[i] += b.increments_[i];
                // One subtraction is enough as the increment is at most 0.49: 0.8 + 0.3 wraps to
                // 0.1.
                if (b.phases_[i] >= 1.0)
                    b.phases_[i] -= 1.0;
            }
        }
        for (int l = 0; l < Lanes; ++l)
        {
            Fm4OperatorBank& b = *lanes[l].bank;
            const auto& o = out[static_cast<std::size_t>(l)];
            b.lastFrequency_ = frequency[l];
            b.initialised_ = true;
            b.previousOutputs_ = o;

            const float h = carrierMix<Algorithm>(o.data());
            // A slow one-pole follows the mean of the mix; subtracting it below leaves the signal
            // without its offset.
            b.dcState_ += b.dcCoefficient_ * (static_cast<double>(h) - b.dcState_);
            // In silence the state would decay on towards subnormal numbers, which can be slow to
            // compute with, so it is cut to zero long before.
            if (std::abs(b.dcState_) < 1.0e-20)
                b.dcState_ = 0.0;
            lanes[l].out[j] = static_cast<float>(static_cast<double>(h) - b.dcState_);
        }
    }
}

namespace
{
// Turns the run-time algorithm into a compile-time constant, so the routing is settled once per
// run rather than per operator and sample. Algorithm 0 takes the default branch.
template <typename Visit>
decltype(auto) visitAlgorithm(int algorithm, Visit&& visit) noexcept
{
    switch (algorithm)
    {
        case 1: return visit(std::integral_constant<int, 1> {});
        case 2: return visit(std::integral_constant<int, 2> {});
        case 3: return visit(std::integral_constant<int, 3> {});
        case 4: return visit(std::integral_constant<int, 4> {});
        case 5: return visit(std::integral_constant<int, 5> {});
        default: return visit(std::integral_constant<int, 0> {});
    }
}
} // namespace

float Fm4OperatorBank::process(double frequency, double phaseModulation, float modulationAmount, float position,
                               float character) noexcept
{
    float y = 0.0f;
    // The scalar arguments serve as arrays of one element.
    const Lane lane {this, &frequency, phaseModulation, &position, &character, &y, true};
    visitAlgorithm(algorithm_, [&](auto a) { run<decltype(a)::value, false, 1>(&lane, modulationAmount, 1); });
    return y;
}

void Fm4OperatorBank::processBlock(const double* frequency, double phaseModulation, float modulationAmount,
                                   const float* position, const float* character, float* out, int n) noexcept
{
    // Longer runs are split, as the envelope buffer holds maxBlock samples: 150 become 64, 64 and
    // 22, with the state carried across in the bank.
    for (int done = 0; done < n; done += maxBlock)
    {
        const int m = std::min(maxBlock, n - done);
        const Lane lane {this, frequency + done, phaseModulation, position + done, character + done, out + done,
                         false};
        visitAlgorithm(algorithm_, [&](auto a) { run<decltype(a)::value, true, 1>(&lane, modulationAmount, m); });
    }
}

void Fm4OperatorBank::processLanes(const Lane* lanes, int count, float modulationAmount, int n) noexcept
{
    processLanes(lanes, count, modulationAmount, n, nullptr);
}

void Fm4OperatorBank::processLanes(const Lane* lanes, int count, float modulationAmount, int n,
                                   Fm4LaneStore* store) noexcept
{
    // One or two banks go on with a null store, because no path they can take reads it.
    if (store == nullptr && count >= 3)
    {
        // Without a store the lanes keep their states for this call only
        // (in a frame of its own: single banks do not carry it).
        [&]() __attribute__((noinline)) {
            Fm4LaneStore once;
            processLanesAt(lanes, count, modulationAmount, n, &once, 0);
        }();
        return;
    }
    processLanesAt(lanes, count, modulationAmount, n, store, 0);
}

// Picks the kernel by bank count, run length and processor width. Quarter is the first free part
// of the store, in units of four lanes; the store holds sixteen banks, the most that may come
// through the wide kernels.
void Fm4OperatorBank::processLanesAt(const Lane* lanes, int count, float modulationAmount, int n, Fm4LaneStore* store,
                                     int quarter) noexcept
{
    // (store: null only for one or two banks, which take no lane store)
    bool sameAlgorithm = true;
    for (int l = 1; l < count; ++l)
        sameAlgorithm = sameAlgorithm && lanes[l].bank->algorithm_ == lanes[0].bank->algorithm_;
    if (count < 1 || n <= 0)
        return;
    const LaneWidth width = laneWidth();
    if (sameAlgorithm && n <= maxBlock && count > 8)
    {
        // Sixteen as interleaved groups (more chains in flight): two of
        // eight or four of four; others by eight.
        if (count == 16 && width == LaneWidth::eight)
        {
            processSixteenWide(lanes, modulationAmount, n, *store, quarter);
            return;
        }
        if (count == 16 && width == LaneWidth::four)
        {
            processSixteen(lanes, modulationAmount, n, *store, quarter);
            return;
        }
        // Thirteen banks become eight in the first two quarters, then five from quarter + 2 on, so
        // neither part overwrites the other's kept states.
        processLanesAt(lanes, 8, modulationAmount, n, store, quarter);
        processLanesAt(lanes + 8, count - 8, modulationAmount, n, store, quarter + 2);
        return;
    }
    // Lanes share one instruction stream, so banks with different algorithms cannot run side by
    // side.
    if (!sameAlgorithm || n > maxBlock)
    {
        // Bank by bank, as processBlock (a held lane's values stay at element 0).
        for (int l = 0; l < count; ++l)
            for (int done = 0; done < n; done += maxBlock)
            {
                Lane one = lanes[l];
                if (!one.held)
                {
                    one.frequency += done;
                    one.position += done;
                    one.character += done;
                }
                one.out += done;
                visitAlgorithm(one.bank->algorithm_, [&](auto a) {
                    run<decltype(a)::value, true, 1>(&one, modulationAmount, std::min(maxBlock, n - done));
                });
            }
        return;
    }
    // At most eight banks are left here. Five to seven take four lanes first and leave one to
    // three for the cases below: seven run as 4 + 3. The store is not null, as processLanes
    // supplies one from three banks up.
    if (width != LaneWidth::one && count >= 4)
    {
        if (count == 8)
        {
            if (width == LaneWidth::eight)
                processEightWide(lanes, modulationAmount, n, *store, quarter);
            else
                processEight(lanes, modulationAmount, n, *store, quarter);
            return;
        }
        processFour(lanes, modulationAmount, n, *store, quarter);
        lanes += 4;
        count -= 4;
        // The next group must not land on the state just kept for these four.
        ++quarter;
        if (count == 0)
            return;
    }
    // Two banks run faster one after the other, three in four lanes.
    if (width != LaneWidth::one && count == 2)
    {
        processOne(lanes[0], modulationAmount, n);
        processOne(lanes[1], modulationAmount, n);
        return;
    }
    if (width != LaneWidth::one && count == 3)
    {
        processThree(lanes, modulationAmount, n, *store, quarter);
        return;
    }
    // With wide lanes only a single bank gets this far. Without them up to eight do, and are
    // interleaved in the largest groups that fit: seven run as 4, 2 and 1.
    visitAlgorithm(lanes[0].bank->algorithm_, [&](auto a) {
        constexpr int algorithm = decltype(a)::value;
        for (int first = 0; first < count;)
        {
            const int left = count - first;
            if (left >= 4)
                run<algorithm, true, 4>(lanes + first, modulationAmount, n);
            else if (left >= 2)
                run<algorithm, true, 2>(lanes + first, modulationAmount, n);
            else if (width != LaneWidth::one)
                processOne(lanes[first], modulationAmount, n);
            else
                run<algorithm, true, 1>(lanes + first, modulationAmount, n);
            first += left >= 4 ? 4 : (left >= 2 ? 2 : 1);
        }
    });
}
} // namespace tembra
