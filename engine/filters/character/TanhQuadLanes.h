// Four or two state-variable filters fed by the plain tanh drive, run side
// by side on processors with AVX2 (the serial pipeline's four-section
// stretches and its two-lane ends): two filters' inputs driven in the eight
// lanes of one vector, the steps in the lanes of
// StateVariableFilter::processFedQuad and processFedPair. The same bits as
// those runs on TanhFeed inputs.
#pragma once

namespace tembra
{
class StateVariableFilter;
}

namespace tembra::tanhQuadLanes
{
// One filter's input: d = flush(tanh(g flush(x)) / root) when divided (root
// not 1), tanh(g flush(x)) otherwise (characterDrive::TanhFeed).
struct TanhInput
{
    const float* x;
    float g, root;
};

// [any] True when the run below is taken: the processor has AVX2 and it has
// not been turned off.
bool available() noexcept;

// [any] Turns the run off (tests: the SSE run's bits) or on again where the
// processor has AVX2.
void allow(bool on) noexcept;

// [audio] processFedQuad(filters, FeedPairs of TanhFeed on sources, ...)
// when available(): the inputs made into `inputs`, the outputs into
// `outputs` (not overlapping the inputs). False (nothing run) when not
// available, when the modes differ or have no unrolled run.
bool runQuad(StateVariableFilter* const (&filters)[4], const TanhInput (&sources)[4], float* const (&inputs)[4],
             float* const (&outputs)[4], int n) noexcept;

// [audio] processFedPair(a, b, TwoFeeds of TanhFeed on sources, ...) the
// same way, for the pipeline's two-lane stretches.
bool runPair(StateVariableFilter& a, StateVariableFilter& b, const TanhInput (&sources)[2], float* inputA,
             float* inputB, float* outA, float* outB, int n) noexcept;
} // namespace tembra::tanhQuadLanes
