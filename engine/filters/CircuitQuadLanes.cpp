// The state-variable circuit's Newton solve in four lanes (CircuitQuadLanes.h).
#include "engine/filters/CircuitQuadLanes.h"

#include "engine/filters/CircuitLanes.h"

#if TEMBRA_CIRCUIT_LANES
#pragma GCC push_options
#pragma GCC target("avx2")

#include <cstdint>
#include <cstring>

namespace tembra::circuitQuadLanes
{
namespace
{
using Quad = double __attribute__((vector_size(32)));
using QuadMask = std::int64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Quad load(const double* v) noexcept
{
    Quad q;
    std::memcpy(&q, v, sizeof q);
    return q;
}

[[gnu::always_inline]] inline void store(double* v, Quad q) noexcept
{
    std::memcpy(v, &q, sizeof q);
}

[[gnu::always_inline]] inline Quad select(QuadMask mask, Quad a, Quad b) noexcept
{
    QuadMask ab, bb;
    std::memcpy(&ab, &a, sizeof a);
    std::memcpy(&bb, &b, sizeof b);
    const QuadMask r = (mask & ab) | (~mask & bb);
    Quad out;
    std::memcpy(&out, &r, sizeof out);
    return out;
}

[[gnu::always_inline]] inline Quad magnitude(Quad v) noexcept
{
    QuadMask bits;
    std::memcpy(&bits, &v, sizeof v);
    bits &= QuadMask {0x7fffffffffffffffll, 0x7fffffffffffffffll, 0x7fffffffffffffffll, 0x7fffffffffffffffll};
    Quad out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// circuitLanes' shapeLanes, shapeSlopeLanes, scaledShapeLanes, clampStepLanes
// and largerMagnitude in four lanes.
[[gnu::always_inline]] inline Quad shape(Quad u) noexcept
{
    const Quad one = {1.0, 1.0, 1.0, 1.0}, three = {3.0, 3.0, 3.0, 3.0};
    const Quad u2 = u * u;
    const Quad inside = u * (u2 + 27.0) / (9.0 * u2 + 27.0);
    return select(u >= three, one, select(u <= -three, -one, inside));
}

[[gnu::always_inline]] inline Quad shapeSlope(Quad u) noexcept
{
    const Quad three = {3.0, 3.0, 3.0, 3.0};
    const Quad u2 = u * u;
    const Quad n = u2 - 9.0;
    const Quad d = 9.0 * u2 + 27.0;
    return select((u >= three) | (u <= -three), Quad {0.0, 0.0, 0.0, 0.0}, 9.0 * n * n / (d * d));
}

[[gnu::always_inline]] inline Quad scaledShape(Quad u, Quad c) noexcept
{
    return shape(c * u) / c;
}

[[gnu::always_inline]] inline Quad clampStep(Quad v, double limit) noexcept
{
    const Quad top = {limit, limit, limit, limit}, bottom = {-limit, -limit, -limit, -limit};
    return select(v > top, top, select(v < bottom, bottom, v));
}

[[gnu::always_inline]] inline Quad largerMagnitude(Quad a, Quad b) noexcept
{
    const Quad sizeA = magnitude(a), sizeB = magnitude(b);
    return select(sizeA < sizeB, sizeB, sizeA);
}
} // namespace

const bool available = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);

// circuitLanes::clampSolution and integratorState in four lanes.
[[gnu::always_inline]] inline Quad clampSolution(Quad v, double limit) noexcept
{
    const Quad top = {limit, limit, limit, limit}, bottom = {-limit, -limit, -limit, -limit};
    const Quad clamped = select(v > top, top, select(v < bottom, bottom, v));
    const Quad z = v - v;
    return select(z == z, clamped, Quad {0.0, 0.0, 0.0, 0.0});
}

[[gnu::always_inline]] inline Quad integratorState(Quad solution, Quad state) noexcept
{
    const Quad next = 2.0 * solution - state;
    const Quad z = next - next;
    const Quad tiny = {1.0e-25, 1.0e-25, 1.0e-25, 1.0e-25};
    return select(~(magnitude(next) < tiny) & (z == z), next, Quad {0.0, 0.0, 0.0, 0.0});
}

void stepStateVariableFour(StateVariableFour& st) noexcept
{
    const Quad x = load(st.x), c = load(st.c), E = load(st.E), g = load(st.g), k = load(st.k);
    const Quad s1 = load(st.s1), s2 = load(st.s2);
    const Quad lastP = load(st.lastP), lastQ = load(st.lastQ);
    const double straight = st.straight, b = st.blend;
    auto bp = [&](Quad p) { return straight * p + b * scaledShape(p, c); };
    auto lp = [&](Quad q) { return straight * q + b * scaledShape(q, E); };
    Quad p = 2.0 * lastP - load(st.beforeP), q = 2.0 * lastQ - load(st.beforeQ);
    QuadMask active = {-1, -1, -1, -1};
    for (int iteration = 0; iteration < 3; ++iteration)
    {
        const Quad bpv = bp(p), lpv = lp(q);
        const Quad f1 = p - s1 - g * (x - k * bpv - lpv);
        const Quad f2 = q - s2 - g * bpv;
        const Quad bpd = straight + b * shapeSlope(c * p);
        const Quad lpd = straight + b * shapeSlope(E * q);
        const Quad j11 = 1.0 + g * k * bpd, j12 = g * lpd, j21 = -g * bpd;
        const Quad det = j11 - j12 * j21;
        const Quad dp = (-f1 + j12 * f2) / det;
        const Quad dq = (-j11 * f2 + j21 * f1) / det;
        p = select(active, p + clampStep(dp, 8.0), p);
        q = select(active, q + clampStep(dq, 8.0), q);
        const Quad small = {0.001, 0.001, 0.001, 0.001}, zero = {0.0, 0.0, 0.0, 0.0};
        active &= ~((largerMagnitude(dp, dq) < small) | (det == zero));
        if ((active[0] | active[1] | active[2] | active[3]) == 0)
            break;
    }
    const Quad solutionP = clampSolution(p, 32.0), solutionQ = clampSolution(q, 32.0);
    store(st.s1, integratorState(solutionP, s1));
    store(st.s2, integratorState(solutionQ, s2));
    store(st.beforeP, lastP);
    store(st.beforeQ, lastQ);
    store(st.lastP, solutionP);
    store(st.lastQ, solutionQ);

    const Quad bpv = bp(solutionP), lpv = lp(solutionQ);
    const Quad hp = x - k * bpv - lpv;
    QuadMask notch, bandPass, highPass;
    std::memcpy(&notch, st.notch, sizeof notch);
    std::memcpy(&bandPass, st.bandPass, sizeof bandPass);
    std::memcpy(&highPass, st.highPass, sizeof highPass);
    const Quad y = select(notch, lpv + hp, select(bandPass, bpv, select(highPass, hp, lpv)));
    store(st.y, 4.0 * shape(0.25 * y));
}
} // namespace tembra::circuitQuadLanes

#pragma GCC pop_options
#else
namespace tembra::circuitQuadLanes
{
const bool available = false;

void stepStateVariableFour(StateVariableFour&) noexcept {}
} // namespace tembra::circuitQuadLanes
#endif
