// Circuit models of the character filter: model 4 "State Variable" and the
// circuits 7 "Palisade", 8 "Contour", 9 "Cinder", 10 "Compass" and 11 "Prism".
//
// Each circuit is a set of nonlinear integrator equations (zero-delay feedback,
// trapezoidal integrators) solved per sample by Newton's method from an
// extrapolated guess (2 x last solution - the one before), with clamped steps,
// a small iteration cap and clamped solutions, so any input is recovered from
// on the next sample. Below 88.2 kHz the circuits run at twice the rate between
// two polyphase all-pass half-band filters; a 2 Hz DC blocker follows at the
// base rate. The saturator is circuit::shape (CircuitShaper.h).
//
// The character filter writes the public inputs (already clamped) and then
// calls updateCoefficients(); process() runs once per base-rate sample.
#pragma once

#include "engine/filters/FilterMode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tembra
{
namespace circuitQuadLanes
{
struct OtaStepFour;
struct OtaHeldFour;
}

class FilterCircuitKernels
{
public:
    // [any] Rate at least 8000 Hz; 2x oversampling below 88.2 kHz. Clears all state.
    void prepare(double rate) noexcept;
    void reset() noexcept;
    // twin: another kernel whose coefficients may be taken where they agree
    // (the same values, a tangent less).
    void updateCoefficients(const FilterCircuitKernels* twin = nullptr) noexcept;

    float process(float input) noexcept;
    double step(double x) noexcept;
    // [audio] process() on two kernels (a stereo pair): the same outputs and
    // states as process() on each. Two kernels at one rate step their diode
    // ladders ("Cinder"), OTA cascades ("Palisade", "Contour", "Compass"
    // Focused 24), Compass's other two circuits, or state-variable circuits
    // ("State Variable", "Prism", each side with the same slope) in two lanes.
    static void processPair(FilterCircuitKernels& left, FilterCircuitKernels& right, float inputLeft,
                            float inputRight, float& outLeft, float& outRight) noexcept;
    // [audio] processPair over n samples: the same outputs and states. Two
    // "State Variable" or "Prism" circuits at 24 dB (pipelinesPair) step each
    // internal sample's first stage beside the one before's second stage, the
    // four stages in the lanes of one AVX2 vector.
    static void processPairRun(FilterCircuitKernels& left, FilterCircuitKernels& right, const float* inputLeft,
                               const float* inputRight, float* outLeft, float* outRight, int n) noexcept;
    // [audio] processPairRun on two voices' pairs (a, then b) over n samples
    // each: the same outputs and states. Two pipelined pairs at one rate
    // (pipelinesPairTwo) step their stages side by side, each voice's four in
    // its own lanes.
    static void processPairRunTwo(FilterCircuitKernels& aLeft, FilterCircuitKernels& aRight, const float* aInLeft,
                                  const float* aInRight, float* aOutLeft, float* aOutRight,
                                  FilterCircuitKernels& bLeft, FilterCircuitKernels& bRight, const float* bInLeft,
                                  const float* bInRight, float* bOutLeft, float* bOutRight, int n) noexcept;
    // A pair's new tunings within a run: segment k (1 <= k < count) starts at
    // sample ends[k - 1] (non-decreasing); retune(context, k) gives both kernels
    // the tuning that processPairRun would take before segment k's samples
    // (cutoff and resonance only).
    struct RunRetunes
    {
        int count;
        const int* ends;
        void (*retune)(void* context, int segment) noexcept;
        void* context;
    };
    static constexpr int maxRetunedRun = 256;
    // [audio] processPairRunTwo over n samples (at most maxRetunedRun) in
    // segments, each pair retuned at its own segments' starts: the same
    // outputs and states as processPairRunTwo between any two starts of
    // either, each pair's retunes made in turn. Pipelined pairs run as one
    // pipeline over all n, each lane taking its new tuning at its own step.
    static void processPairRunTwoRetuned(FilterCircuitKernels& aLeft, FilterCircuitKernels& aRight,
                                         const float* aInLeft, const float* aInRight, float* aOutLeft,
                                         float* aOutRight, const RunRetunes& aRetunes, FilterCircuitKernels& bLeft,
                                         FilterCircuitKernels& bRight, const float* bInLeft, const float* bInRight,
                                         float* bOutLeft, float* bOutRight, const RunRetunes& bRetunes,
                                         int n) noexcept;
    // [audio] processPairRun over n samples (at most maxRetunedRun) in
    // segments, retuned at each segment's start: the same outputs and states.
    // A pipelined pair runs as one pipeline over all n.
    static void processPairRunRetuned(FilterCircuitKernels& left, FilterCircuitKernels& right, const float* inputLeft,
                                      const float* inputRight, float* outLeft, float* outRight,
                                      const RunRetunes& retunes, int n) noexcept;
    // [any] True when processPairRunTwo steps these pairs side by side (the
    // pipelined pairs; two diode ladder or two OTA cascade pairs, their four
    // circuits in lanes).
    static bool pipelinesPairTwo(const FilterCircuitKernels& aLeft, const FilterCircuitKernels& aRight,
                                 const FilterCircuitKernels& bLeft, const FilterCircuitKernels& bRight) noexcept;
    // [any] True when processPairRun steps these kernels' stages four at a time.
    static bool pipelinesPair(const FilterCircuitKernels& left, const FilterCircuitKernels& right) noexcept;
    // [any] True when processPairRun runs these kernels over stretches: the
    // pipelined pairs, two OTA cascades and two diode ladders (their input
    // stages, the resampling and the DC blocker over the stretch, the Newton
    // steps in a tight loop with the states held in lanes).
    static bool runsPairRun(const FilterCircuitKernels& left, const FilterCircuitKernels& right) noexcept;

    // The circuits, at the internal rate.
    double svf(double input, int stage, double blend, double drive, bool second) noexcept;
    double otaCascade(double input, int stages, double feedback, double drive, double bias, double gain) noexcept;
    double diodeLadder(double input) noexcept;
    double sallenKey(double input) noexcept;
    double transistorCascade(double input) noexcept;

    int oversamplingFactor() const noexcept { return oversampling; }
    double internalSampleRate() const noexcept { return internalRate; }

    // Inputs written by the owner before updateCoefficients().
    int model = 4;
    FilterMode mode = FilterMode::lowPass;
    bool slope24 = false;
    float circuitP1 = 0.0f;
    float circuitP2 = 0.0f;
    int duoRevision = 0;
    int dcoHpf = 1;
    float cutoffHz = 1000.0f;
    float resonance = 0.0f;

private:
    struct HalfBand
    {
        std::array<double, 3> chainA {};
        std::array<double, 3> chainB {};
        double processA(double x) noexcept;
        double processB(double x) noexcept;
    };

    struct SvfStage
    {
        std::array<double, 2> states {};
        std::array<double, 2> previousSolution {};
        std::array<double, 2> solutionBeforeThat {};
    };

    double onePole(double x, double gain, double& state) const noexcept;
    float finishOutput(double y) noexcept;
    static void diodeLadderPair(FilterCircuitKernels& left, FilterCircuitKernels& right, double inputLeft,
                                double inputRight, double& outLeft, double& outRight) noexcept;
    static void cinderStepPair(FilterCircuitKernels& left, FilterCircuitKernels& right, double inputLeft,
                               double inputRight, double& outLeft, double& outRight) noexcept;
    // The arguments of the OTA cascade, as step() works them out (and the
    // input stage's states advanced).
    struct OtaArguments
    {
        double input, k, drive, bias, gain;
    };
    bool usesOtaCascade() const noexcept { return model == 7 || model == 8 || (model == 10 && duoRevision == 2); }
    OtaArguments otaArguments(double x) noexcept;
    static void otaStepPair(FilterCircuitKernels& left, FilterCircuitKernels& right, double inputLeft,
                            double inputRight, double& outLeft, double& outRight) noexcept;
    // A pair run's stretch at the internal rate, rows (left, right): the
    // clamped inputs through the upsamplers, and the rows back through the
    // downsamplers and the DC blockers into the outputs.
    template <typename Row>
    static void upsampleStretch(FilterCircuitKernels& left, FilterCircuitKernels& right, const float* inputLeft,
                                const float* inputRight, int start, int m, int factor, Row* rows) noexcept;
    template <typename Row>
    static void finishStretch(FilterCircuitKernels& left, FilterCircuitKernels& right, const Row* rows, int start,
                              int m, int factor, float* outLeft, float* outRight) noexcept;
    template <int Stretch>
    struct PipelineStretchOf;
    struct RetunedPipe; // a pipeline over a retuned run (FilterCircuitPipeline.cpp)
    static void otaPairRun(FilterCircuitKernels& left, FilterCircuitKernels& right, const float* inputLeft,
                           const float* inputRight, float* outLeft, float* outRight, int n) noexcept;
    // Diode ladder pairs over n samples, one pair (kernels {left, right, left,
    // right}) or two voices' (pairs 2), each pair retuned at its segments'
    // starts (null: none): each stretch's inputs at the internal rate through
    // the coupling stages, then the four ladders' Newton steps in lanes, then
    // the decimation and the DC blockers; every state steps as
    // cinderStepPair steps it.
    static bool runsDiodePair(const FilterCircuitKernels& left, const FilterCircuitKernels& right) noexcept;
    static void diodePairRuns(FilterCircuitKernels* const (&kernels)[4], const float* const (&inputs)[4],
                              float* const (&outputs)[4], const RunRetunes* const (&retunes)[2], int pairs,
                              int n) noexcept;
    // OTA cascade pairs over n samples in the same way (runsOtaPairs: where
    // the processor has the four lanes): the input stages' arguments a
    // retune segment at a time, then the four cascades' Newton steps in
    // lanes; every state steps as otaStepPair steps it.
    static bool runsOtaPairs(const FilterCircuitKernels& left, const FilterCircuitKernels& right) noexcept;
    static void otaPairRuns(FilterCircuitKernels* const (&kernels)[4], const float* const (&inputs)[4],
                            float* const (&outputs)[4], const RunRetunes* const (&retunes)[2], int pairs,
                            int n) noexcept;
    // What diodePairRuns and otaPairRuns share: their stretch; the kernels'
    // states into lanes [stage][lane] (lanes 2 and 3 a copy of one pair) and
    // back; a stretch's lanes of y out through each pair's finishStretch.
    static constexpr int laneStretch = 64;
    // The retunes of a lane run's pairs (null: none): heldRun walks a
    // stretch [start, start + m) in runs over which neither pair retunes,
    // each pair's retunes made before its segments' samples, and finish
    // makes those of segments that start at the run's end.
    struct LaneRetunes
    {
        const RunRetunes* const (&retunes)[2];
        size_t sets;
        int next[2] = {1, 1};
        void retuneUpTo(size_t p, int at) noexcept
        {
            const RunRetunes* r = retunes[p];
            if (r != nullptr)
                for (; next[p] < r->count && r->ends[next[p] - 1] <= at; ++next[p])
                    r->retune(r->context, next[p]);
        }
        // The end of the run from j (retunes up to start + j made first).
        int heldRun(int start, int j, int m) noexcept
        {
            int end = m;
            for (size_t p = 0; p < sets; ++p)
            {
                retuneUpTo(p, start + j);
                const RunRetunes* r = retunes[p];
                if (r != nullptr && next[p] < r->count)
                    end = std::min(end, std::clamp(r->ends[next[p] - 1] - start, j + 1, m));
            }
            return end;
        }
        void finish() noexcept
        {
            for (size_t p = 0; p < sets; ++p)
                retuneUpTo(p, std::numeric_limits<int>::max());
        }
    };
    static void loadLaneStates(FilterCircuitKernels* const (&kernels)[4], size_t lanesUsed, double (&s)[4][4],
                               double (&last)[4][4], double (&beforeLast)[4][4]) noexcept;
    static void storeLaneStates(FilterCircuitKernels* const (&kernels)[4], size_t lanesUsed, const double (&s)[4][4],
                                const double (&last)[4][4], const double (&beforeLast)[4][4]) noexcept;
    static void finishLaneStretch(FilterCircuitKernels* const (&kernels)[4], const double (*y)[4],
                                  double (*rows)[2 * laneStretch][2], size_t sets, int start, int m, int factor,
                                  float* const (&outputs)[4]) noexcept;
    static const double* otaStageMismatch(int model) noexcept;
    static void otaHeldSettings(const FilterCircuitKernels& kernel, circuitQuadLanes::OtaHeldFour& held,
                                size_t lane) noexcept;
    static void otaArgumentsFour(FilterCircuitKernels* const (&kernels)[4], size_t lanesUsed,
                                 const double (*rowsA)[2], const double (*rowsB)[2], size_t from, size_t to,
                                 circuitQuadLanes::OtaStepFour* in) noexcept;
    static void compassStepPair(FilterCircuitKernels& left, FilterCircuitKernels& right, double inputLeft,
                                double inputRight, double& outLeft, double& outRight) noexcept;
    static void svfStepPair(FilterCircuitKernels& left, FilterCircuitKernels& right, double inputLeft,
                            double inputRight, double& outLeft, double& outRight) noexcept;
    // svf() on one stage of two kernels, x in and out (left, right), each with its own drive.
    static void svfStagePair(FilterCircuitKernels& left, FilterCircuitKernels& right, double (&x)[2], int stage,
                             double blend, const double (&drive)[2], bool second) noexcept;
    // Model 11's shaper before (post false) or after the circuit on two kernels.
    static void svfShaperPair(FilterCircuitKernels& left, FilterCircuitKernels& right, double (&y)[2],
                              bool post) noexcept;
    // svfShaperPair on rows [0, steps) in turn (each row's pair of samples).
    template <typename Row>
    static void svfShaperRunPair(FilterCircuitKernels& left, FilterCircuitKernels& right, Row* rows, int steps,
                                 bool post) noexcept;
    // Which circuit two kernels step in lanes (none: each on its own).
    enum class PairedCircuit
    {
        none,
        diodeLadder,
        otaCascade,
        compass,
        stateVariable,
    };
    static PairedCircuit pairedCircuit(const FilterCircuitKernels& left, const FilterCircuitKernels& right) noexcept;
    double antialiasedShaper(double u, double& memory, bool& primed) const noexcept;
    void commitSolution(const double* y, int count, double limit) noexcept;

    // Settings
    double sampleRate = 48000.0;
    double internalRate = 96000.0;
    int oversampling = 2;
    // Coefficients
    double g = 0.0;
    double gDiode = 0.0;
    double gBody = 0.0;
    double gCoupling = 0.0;
    double dcCoefficient = 0.0;
    double envelopeAttack = 0.0;
    double envelopeRelease = 0.0;
    float cachedCutoff = -1.0f;
    double cachedCouplingHz = -1.0;
    float resonanceCopy = 0.0f;
    // The inputs the coefficients were last computed from (bit patterns), so an
    // update with nothing changed costs a comparison; the rate's own constants
    // once per prepare.
    struct CoefficientInputs
    {
        std::uint32_t cutoff = 0, resonance = 0, p1 = 0, p2 = 0;
        int model = 0, dcoHpf = 0;
        bool operator==(const CoefficientInputs&) const = default;
    };
    CoefficientInputs coefficientInputs {};
    bool coefficientsCurrent = false;
    bool rateConstantsCurrent = false;
    // Audio state
    double envelope = 0.0;
    double bodyState = 0.0;
    double couplingState = 0.0;
    double dcState = 0.0;
    std::array<double, 4> stageStates {};
    std::array<double, 4> previousSolution {};
    std::array<double, 4> solutionBeforeThat {};
    std::array<SvfStage, 2> svfStages {};
    double preClipMemory = 0.0;
    bool preClipPrimed = false;
    double postDriveMemory = 0.0;
    bool postDrivePrimed = false;
    HalfBand upsampler;
    HalfBand downsampler;
    double downsamplerDelay = 0.0;
};
} // namespace tembra
