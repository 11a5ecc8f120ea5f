// Small steps of the circuit filters (FilterCircuitKernels), in scalar form and
// two at a time in lanes: the half-band all-pass chains around the oversampled
// circuits, and committing a Newton solution to the integrator states. The
// lane forms step two independent chains or stages at once with each lane's
// arithmetic the scalar one, so both give the same bits.
#pragma once

#include "engine/core/FiniteValue.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tembra::circuitLanes
{
// A solution clamped to +-limit; zero when not finite.
inline double clampSolution(double v, double limit) noexcept
{
    if (!isFiniteValue(v))
        return 0.0;
    return v > limit ? limit : (v < -limit ? -limit : v);
}

// The trapezoidal integrator's next state, with denormal-range and non-finite values as zero.
inline double integratorState(double solution, double state) noexcept
{
    const double next = 2.0 * solution - state;
    return (std::fabs(next) < 1.0e-25 || !isFiniteValue(next)) ? 0.0 : next;
}

// Three first-order all-pass sections in series, states below 1e-25 flushed.
inline double allpassChain(std::array<double, 3>& z, const double* c, double x) noexcept
{
    for (int i = 0; i < 3; ++i)
    {
        const double out = c[i] * x + z[static_cast<size_t>(i)];
        double next = x - c[i] * out;
        z[static_cast<size_t>(i)] = std::fabs(next) < 1.0e-25 ? 0.0 : next;
        x = out;
    }
    return x;
}

// One solution's commit: each stage's clamped solution, its integrator state,
// and the last two solutions moved on.
inline void commitStage(double y, double limit, double& state, double& beforeThat, double& previous) noexcept
{
    const double solution = clampSolution(y, limit);
    state = integratorState(solution, state);
    beforeThat = previous;
    previous = solution;
}

#if defined(__GNUC__)
#define TEMBRA_CIRCUIT_LANES 1
using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Pair select(PairMask mask, Pair a, Pair b) noexcept
{
    PairMask ab, bb;
    std::memcpy(&ab, &a, sizeof a);
    std::memcpy(&bb, &b, sizeof b);
    const PairMask r = (mask & ab) | (~mask & bb);
    Pair out;
    std::memcpy(&out, &r, sizeof out);
    return out;
}

[[gnu::always_inline]] inline Pair magnitude(Pair v) noexcept
{
    PairMask bits;
    std::memcpy(&bits, &v, sizeof v);
    bits &= PairMask {0x7fffffffffffffffll, 0x7fffffffffffffffll};
    Pair out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// All ones where the lane is finite (x - x is NaN exactly for Inf and NaN).
[[gnu::always_inline]] inline PairMask finiteLanes(Pair v) noexcept
{
    const Pair z = v - v;
    return z == z;
}

// circuit::shape and shapeSlope (CircuitShaper.h) in each lane (both forms computed, the one
// that applies selected), and scaledShape.
[[gnu::always_inline]] inline Pair shapeLanes(Pair u) noexcept
{
    const Pair one = {1.0, 1.0}, three = {3.0, 3.0};
    const Pair u2 = u * u;
    const Pair inside = u * (u2 + 27.0) / (9.0 * u2 + 27.0);
    return select(u >= three, one, select(u <= -three, -one, inside));
}

[[gnu::always_inline]] inline Pair shapeSlopeLanes(Pair u) noexcept
{
    const Pair three = {3.0, 3.0};
    const Pair u2 = u * u;
    const Pair n = u2 - 9.0;
    const Pair d = 9.0 * u2 + 27.0;
    return select((u >= three) | (u <= -three), Pair {0.0, 0.0}, 9.0 * n * n / (d * d));
}

[[gnu::always_inline]] inline Pair scaledShapeLanes(Pair u, Pair c) noexcept
{
    return shapeLanes(c * u) / c;
}

[[gnu::always_inline]] inline Pair clampStepLanes(Pair v, double limit) noexcept
{
    const Pair high = {limit, limit}, low = {-limit, -limit};
    return select(v > high, high, select(v < low, low, v));
}

// allpassChain on two chains at once: chain A with coefficients cA in lane 0,
// chain B with cB in lane 1.
[[gnu::always_inline]] inline Pair allpassChains(std::array<double, 3>& zA, std::array<double, 3>& zB,
                                                 const double* cA, const double* cB, Pair x) noexcept
{
    for (size_t i = 0; i < 3; ++i)
    {
        const Pair c = {cA[i], cB[i]};
        const Pair z = {zA[i], zB[i]};
        const Pair out = c * x + z;
        const Pair next = x - c * out;
        const Pair kept = select(magnitude(next) < Pair {1.0e-25, 1.0e-25}, Pair {0.0, 0.0}, next);
        zA[i] = kept[0];
        zB[i] = kept[1];
        x = out;
    }
    return x;
}

// commitStage on stages n and n + 1 at once.
[[gnu::always_inline]] inline void commitStages(const double* y, double limit, double* states, double* beforeThat,
                                                double* previous) noexcept
{
    const Pair high = {limit, limit}, low = {-limit, -limit};
    Pair v, state;
    std::memcpy(&v, y, sizeof v);
    std::memcpy(&state, states, sizeof state);
    const Pair clamped = select(v > high, high, select(v < low, low, v));
    const Pair solution = select(finiteLanes(v), clamped, Pair {0.0, 0.0});
    const Pair next = Pair {2.0, 2.0} * solution - state;
    const PairMask keep = ~(magnitude(next) < Pair {1.0e-25, 1.0e-25}) & finiteLanes(next);
    const Pair integrated = select(keep, next, Pair {0.0, 0.0});
    std::memcpy(states, &integrated, sizeof integrated);
    std::memcpy(beforeThat, previous, sizeof v);
    std::memcpy(previous, &solution, sizeof solution);
}
#endif
} // namespace tembra::circuitLanes
