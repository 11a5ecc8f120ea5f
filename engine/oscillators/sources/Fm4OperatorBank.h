// Fm4OperatorBank: the four-operator phase-modulation source of the
// "FM Operators" engine. Each operator is a sine with a ratio, a level and an
// ADSR envelope; six algorithms route them; carriers can be coloured
// (second or third harmonic) and phase-distorted; the output is DC-blocked.
//
// Guards keep every operator clear of the Nyquist limit: an operator fades
// out between 0.42 and 0.48 of the rate, and stops receiving modulation as
// it nears 0.42. They are recomputed only when the frequency or a ratio
// moves. Fixed size, no allocation.
#pragma once

#include "engine/modulation/Adsr.h"
#include "engine/oscillators/Fm4Parameters.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tembra
{
struct Fm4LaneStore;

class Fm4OperatorBank
{
public:
    static constexpr int operatorCount = 4;
    static constexpr int algorithmCount = 6;

    Fm4OperatorBank() noexcept;

    // Rate and the oscillator's 15 ms and 5 Hz one-pole coefficients.
    void prepare(double sampleRate, float smoothing, double dcCoefficient) noexcept;
    // Clamped targets and the four envelopes.
    void setParameters(const Fm4Parameters& params) noexcept;
    // One sample; frequency in Hz, phase modulation in cycles.
    float process(double frequency, double phaseModulation, float modulationAmount, float position,
                  float character) noexcept;
    // n samples (up to maxBlock) of process with sample k's frequency, position and character
    // taken from the arrays: the same kernel, bit for bit.
    static constexpr int maxBlock = 64;
    void processBlock(const double* frequency, double phaseModulation, float modulationAmount, const float* position,
                      const float* character, float* out, int n) noexcept;
    // processBlock of several banks (up to maxBlock samples each), their
    // steps interleaved so that the banks' serial operator chains overlap:
    // each bank's samples and state bit for bit those of its own processBlock.
    // held: the frequency, position and character are the same in every
    // sample of the run, given as element 0 only (the lanes then skip the
    // steps that cannot move).
    struct Lane
    {
        Fm4OperatorBank* bank;
        const double* frequency;
        double phaseModulation;
        const float* position;
        const float* character;
        float* out;
        bool held;
    };
    static void processLanes(const Lane* lanes, int count, float modulationAmount, int n) noexcept;
    // The same, the lanes' states kept in `store` (null: none) from block to block.
    static void processLanes(const Lane* lanes, int count, float modulationAmount, int n, Fm4LaneStore* store) noexcept;

    // Operator op's modulation input from the outputs o of the operators
    // above it (op 3: the feedback), and the carriers' mix; floats or lanes.
    template <int Algorithm, typename T>
    static T modulatorInput(int op, const T* o, T feedback) noexcept
    {
        if (op == 3)
            return feedback;
        if constexpr (Algorithm == 0)
            return o[op + 1];
        else if constexpr (Algorithm == 1)
            return op == 0 ? (o[1] + o[2] + o[3]) * 0.57735026f : T {};
        else if constexpr (Algorithm == 2)
            return op == 2 ? o[3] : (op == 0 ? o[1] : T {});
        else if constexpr (Algorithm == 3)
            return op == 2 ? o[3] : (op == 0 ? o[1] + o[2] : T {});
        else if constexpr (Algorithm == 4)
            return op == 1 ? o[2] + o[3] : (op == 0 ? o[1] : T {});
        else
            return T {};
    }
    template <int Algorithm, typename T>
    static T carrierMix(const T* o) noexcept
    {
        if constexpr (Algorithm == 2)
            return (o[0] + o[2]) * 0.70710677f;
        else if constexpr (Algorithm == 5)
            return (o[0] + o[1] + o[2] + o[3]) * 0.5f;
        else
            return o[0];
    }

    // Whether operator op (0-based) of an algorithm is a carrier.
    static constexpr bool isCarrier(int algorithm, int op) noexcept
    {
        switch (algorithm)
        {
            case 2: return op == 0 || op == 2;
            case 5: return true;
            default: return op == 0;
        }
    }

    // Lifecycle steps the oscillator takes.
    void startEngine(double phase, bool noteHeld) noexcept; // engine switched to FM Operators
    void startNote() noexcept;                              // a new note
    void releaseNote() noexcept;
    void syncPhases(double phase) noexcept;                 // sync and reset
    void clear() noexcept;

    int algorithm() const noexcept { return algorithm_; }
    // Clamped record as the bank holds it (tests, previews).
    float indexTarget() const noexcept { return indexTarget_; }
    float feedbackTarget() const noexcept { return feedbackTarget_; }
    float ratioTarget(int op) const noexcept { return ratioTarget_[static_cast<std::size_t>(op & 3)]; }
    const ADSR& envelope(int op) const noexcept { return envelopes_[static_cast<std::size_t>(op & 3)]; }
    double operatorPhase(int op) const noexcept { return phases_[static_cast<std::size_t>(op & 3)]; }
    // Whether every value the kernel carries from sample to sample (the
    // envelopes aside) has the same bits in both banks (tests).
    bool sameStateAs(const Fm4OperatorBank& other) const noexcept;

private:
    template <int Algorithm, bool Block, int Lanes>
    [[gnu::always_inline]] static void run(const Lane* lanes, float modulationAmount, int n) noexcept;
    // Four banks of one algorithm in lanes (Fm4OperatorLanes.cpp): their
    // states side by side as arrays, every step the same as run's. Only on
    // processors with AVX2 (wideLanesAvailable).
    // Their states kept in the store's quarters from `quarter` on.
    static void processFour(const Lane* lanes, float modulationAmount, int n, Fm4LaneStore& store,
                            int quarter) noexcept;
    static void processEight(const Lane* lanes, float modulationAmount, int n, Fm4LaneStore& store,
                             int quarter) noexcept; // two groups of four
    static void processSixteen(const Lane* lanes, float modulationAmount, int n, Fm4LaneStore& store,
                               int quarter) noexcept; // four groups
    // Eight banks to a register (Fm4OperatorLanesWide.cpp), only on
    // processors with AVX-512 (laneWidth): one group, or two interleaved.
    static void processEightWide(const Lane* lanes, float modulationAmount, int n, Fm4LaneStore& store,
                                 int quarter) noexcept;
    static void processSixteenWide(const Lane* lanes, float modulationAmount, int n, Fm4LaneStore& store,
                                   int quarter) noexcept;
    // Three banks of one algorithm in four lanes (AVX2), the store's spare in the fourth.
    static void processThree(const Lane* lanes, float modulationAmount, int n, Fm4LaneStore& store,
                             int quarter) noexcept;
    static void processLanesAt(const Lane* lanes, int count, float modulationAmount, int n, Fm4LaneStore* store,
                               int quarter) noexcept;
    // One bank's run (n up to maxBlock; Fm4OperatorSingle.cpp, only on
    // processors with AVX2): the steps that do not read the operators'
    // outputs first, for the whole run, then the operators' chains (four
    // samples in lanes without feedback). Every step the same as run's, so
    // the same bits.
    static void processOne(const Lane& lane, float modulationAmount, int n) noexcept;
    template <int Algorithm>
    static void runOne(const Lane& lane, float modulationAmount, int n) noexcept;
    // `count` stamps no bank has carried before (never 0).
    static std::uint64_t freshLaneStamps(int count) noexcept;
    template <int, typename>
    friend struct Fm4LaneState;
    void jumpToTargets() noexcept;
    // An operator's guards at a frequency and ratio.
    struct Guard
    {
        float nyquistFade, indexGuard, secondFade, thirdFade;
        double increment;
    };
    static Guard guardAt(double sampleRate, double frequency, float ratio) noexcept;
    void computeGuard(int op, double frequency) noexcept;
    void computeAllGuards(double frequency) noexcept; // every operator's at once
    template <typename Isa>
    void findAllGuards(double frequency) noexcept; // its steps (Fm4Guards.h)

    double sampleRate_ = 44100.0;
    float smoothing_ = 0.0f;
    float indexNow_ = 0.0f, indexTarget_ = 0.0f;
    float feedbackNow_ = 0.0f, feedbackTarget_ = 0.0f;
    int algorithm_ = 0;
    std::array<double, operatorCount> phases_ {};
    std::array<float, operatorCount> previousOutputs_ {};
    std::array<float, operatorCount> ratioNow_ {}, ratioTarget_ {};
    std::array<float, operatorCount> levelNow_ {}, levelTarget_ {};
    std::array<ADSR, operatorCount> envelopes_ {};
    std::array<float, operatorCount> cachedRatio_ {}, nyquistFade_ {}, indexGuard_ {};
    // Fades of a carrier's second and third harmonic at the guarded frequency.
    std::array<float, operatorCount> secondFade_ {}, thirdFade_ {};
    // A carrier's colour normalisation and the harmonic levels it belongs to.
    std::array<std::uint32_t, operatorCount> normSecondBits_ {}, normThirdBits_ {};
    std::array<float, operatorCount> colourNorm_ {};
    std::array<double, operatorCount> increments_ {};
    // The highest frequency at which every guard and fade of these ratios
    // came out 1 (NaN: none); a cache, not part of the sound's state.
    double clearFrequency_ = std::numeric_limits<double>::quiet_NaN();
    std::array<float, operatorCount> clearRatios_ {};
    bool initialised_ = false;
    double lastFrequency_ = 0.0;
    double dcCoefficient_ = 0.0;
    double dcState_ = 0.0;
    // The stamp a lane store's state wrote with this bank's values; 0 once
    // anything else has changed them.
    std::uint64_t laneStamp_ = 0;
};
// The lane kernels' states of up to sixteen banks (one unison row), kept
// across blocks so that banks whose lanes stay together are not gathered
// again at every block. Owned by the caller (a voice per oscillator slot);
// the banks stay the truth: a kept state is taken only while each of its
// banks still carries the stamp the state wrote into it.
struct Fm4LaneStore
{
    static constexpr int quarters = 4; // four lanes each; a group of eight takes two
    static constexpr std::size_t quarterBytes = 2048;
    alignas(64) std::byte states[quarters * quarterBytes];
    std::uint8_t widths[quarters] {}; // the lane width whose state each quarter holds (0: none)
    // Three banks run in four lanes, the fourth taken by this one.
    Fm4OperatorBank spare;
};

} // namespace tembra
