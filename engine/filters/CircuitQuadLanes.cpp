// The state-variable circuit's Newton solve in four lanes (CircuitQuadLanes.h).
#include "engine/filters/CircuitQuadLanes.h"

#include "engine/filters/CircuitLanes.h"
#include "engine/filters/DiodeLadderSolve.h"

#if TEMBRA_CIRCUIT_LANES
#pragma GCC push_options
#pragma GCC target("avx2")

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace tembra::circuitQuadLanes
{
namespace
{
using Quad = double __attribute__((vector_size(32)));
using QuadMask = std::int64_t __attribute__((vector_size(32)));

// The copy through memcpy sets no alignment demand, so the settings and state arrays may sit at
// any address a double may have.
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

// Works bit by bit, so each mask lane must be all ones or all zeros, as vector comparisons give. A
// comparison with NaN is false and so picks b, which the clamps and finite tests below rely on.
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

// Clears the sign bit and nothing else, so a NaN stays NaN and every less-than test on it is
// false.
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
    // The curve meets its flat ends without a step: at u = 3 it gives 3 * 36 / 108 = 1. Both forms
    // are computed in each lane, and the selects drop the one that does not apply.
    const Quad inside = u * (u2 + 27.0) / (9.0 * u2 + 27.0);
    return select(u >= three, one, select(u <= -three, -one, inside));
}

[[gnu::always_inline]] inline Quad shapeSlope(Quad u) noexcept
{
    const Quad three = {3.0, 3.0, 3.0, 3.0};
    const Quad u2 = u * u;
    const Quad n = u2 - 9.0;
    const Quad d = 9.0 * u2 + 27.0;
    // The exact derivative of shape: 9 * 81 / 729 = 1 at u = 0, falling to 0 at |u| = 3, where the
    // curve turns flat. The Newton steps need this to match shape, so the two must be changed
    // together.
    return select((u >= three) | (u <= -three), Quad {0.0, 0.0, 0.0, 0.0}, 9.0 * n * n / (d * d));
}

// Dividing by c keeps the slope at zero at 1 whatever c is, and limits the result to 1 / |c| in
// size. So the derivative by u is just shapeSlope(c * u). A c of zero would give 0 / 0, so it must
// be nonzero.
[[gnu::always_inline]] inline Quad scaledShape(Quad u, Quad c) noexcept
{
    return shape(c * u) / c;
}

// A NaN fails both comparisons and passes through as NaN; it is clampSolution, after the
// iterations, that turns it into zero.
[[gnu::always_inline]] inline Quad clampStep(Quad v, double limit) noexcept
{
    const Quad top = {limit, limit, limit, limit}, bottom = {-limit, -limit, -limit, -limit};
    return select(v > top, top, select(v < bottom, bottom, v));
}

// When a is NaN the comparison is false and the NaN is returned, so a test for a small step fails
// as well.
[[gnu::always_inline]] inline Quad largerMagnitude(Quad a, Quad b) noexcept
{
    const Quad sizeA = magnitude(a), sizeB = magnitude(b);
    return select(sizeA < sizeB, sizeB, sizeA);
}
// testz gives 1 when all bits are zero, so this is true as soon as one lane has a bit set.
[[gnu::always_inline]] inline bool anyLane(QuadMask m) noexcept
{
    __m256i v;
    std::memcpy(&v, &m, sizeof v);
    return _mm256_testz_si256(v, v) == 0;
}
} // namespace

// Set once during static initialisation; the comma runs the CPU probe first, which code running
// that early has to do itself. The functions below do not test it themselves and hold AVX2
// instructions, so a caller has to check it before using them.
const bool available = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);

// circuitLanes::clampSolution and integratorState in four lanes.
[[gnu::always_inline]] inline Quad clampSolution(Quad v, double limit) noexcept
{
    // An infinite value is first clamped to the limit, but v - v is NaN for it and the last select
    // then gives zero. So overflow restarts the lane from zero instead of sticking at the limit.
    const Quad top = {limit, limit, limit, limit}, bottom = {-limit, -limit, -limit, -limit};
    const Quad clamped = select(v > top, top, select(v < bottom, bottom, v));
    const Quad z = v - v;
    return select(z == z, clamped, Quad {0.0, 0.0, 0.0, 0.0});
}

[[gnu::always_inline]] inline Quad integratorState(Quad solution, Quad state) noexcept
{
    // The trapezoidal rule puts the solution halfway between old and new state: solution 1.0 with
    // state 0.5 gives 1.5. Results under 1e-25 become zero, which keeps a decaying tail out of the
    // slow denormal range.
    const Quad next = 2.0 * solution - state;
    const Quad z = next - next;
    const Quad tiny = {1.0e-25, 1.0e-25, 1.0e-25, 1.0e-25};
    return select(~(magnitude(next) < tiny) & (z == z), next, Quad {0.0, 0.0, 0.0, 0.0});
}

// Sets of four stages over internal samples [from, to) of a pipelined run,
// each set's Newton iterations masked lane by lane; the sets run their
// iterations side by side (a set whose lanes all stopped steps no further:
// its values stay as they were). The settings and states stay in registers
// over the run, and each step's second-stage inputs come from the step
// before in registers.
template <std::size_t Sets>
[[gnu::always_inline]] inline void runStateVariableSets(StateVariableFour* const* sets, double (*const* rows)[2],
                                                        int from, int to) noexcept
{
    // Local copies of each set's settings and states. They are written back only after the last
    // sample, so a StateVariableFour must not be read or changed elsewhere during the run.
    Quad c[Sets], E[Sets], g[Sets], k[Sets], s1[Sets], s2[Sets], lastP[Sets], lastQ[Sets], beforeP[Sets],
        beforeQ[Sets], yPrev[Sets];
    QuadMask notch[Sets], bandPass[Sets], highPass[Sets];
    double straight[Sets], b[Sets];
    for (std::size_t i = 0; i < Sets; ++i)
    {
        const StateVariableFour& st = *sets[i];
        c[i] = load(st.c), E[i] = load(st.E), g[i] = load(st.g), k[i] = load(st.k);
        s1[i] = load(st.s1), s2[i] = load(st.s2);
        lastP[i] = load(st.lastP), lastQ[i] = load(st.lastQ);
        beforeP[i] = load(st.beforeP), beforeQ[i] = load(st.beforeQ);
        straight[i] = st.straight, b[i] = st.blend;
        std::memcpy(&notch[i], st.notch, sizeof notch[i]);
        std::memcpy(&bandPass[i], st.bandPass, sizeof bandPass[i]);
        std::memcpy(&highPass[i], st.highPass, sizeof highPass[i]);
        // Lanes 0 and 1 are the first stage for the row's two channels, lanes 2 and 3 the second
        // stage, which works one row behind. Its first input is the first stage's output in row
        // from - 1, so that row must exist and already hold it.
        const double* before = rows[i][from - 1];
        yPrev[i] = Quad {before[0], before[1], 0.0, 0.0};
    }
    // The state's way into the circuit: a straight part plus a shaped part. As scaledShape has
    // slope 1 at zero, the total slope there is straight + blend.
    auto bp = [&](std::size_t i, Quad v) { return straight[i] * v + b[i] * scaledShape(v, c[i]); };
    auto lp = [&](std::size_t i, Quad v) { return straight[i] * v + b[i] * scaledShape(v, E[i]); };
    // Step h takes the first stage through row h and the second through row h - 1. With from = 1
    // and to = 4, rows 0 to 2 end up finished and row 3 holds first-stage output, which is what a
    // following run starting at 4 expects to find.
    for (int h = from; h < to; ++h)
    {
        Quad x[Sets], p[Sets], q[Sets];
        QuadMask active[Sets];
        for (std::size_t i = 0; i < Sets; ++i)
        {
            const double* in = rows[i][h];
            x[i] = Quad {in[0], in[1], yPrev[i][0], yPrev[i][1]};
            // The first guess continues the line through the last two solutions: 0.8 then 1.0
            // gives 1.2. On a smooth signal this starts close to the answer, which matters with at
            // most three iterations.
            p[i] = 2.0 * lastP[i] - beforeP[i], q[i] = 2.0 * lastQ[i] - beforeQ[i];
            active[i] = QuadMask {-1, -1, -1, -1};
        }
        for (int iteration = 0; iteration < 3; ++iteration)
        {
            QuadMask any = {0, 0, 0, 0};
            for (std::size_t i = 0; i < Sets; ++i)
            {
                const Quad bpv = bp(i, p[i]), lpv = lp(i, q[i]);
                // f1 and f2 are what is left of the two integrator equations: p is driven by the
                // high-pass value x - k bp - lp, and q by the band-pass value. Both use the values
                // being solved for, so the feedback has no sample of delay.
                const Quad f1 = p[i] - s1[i] - g[i] * (x[i] - k[i] * bpv - lpv);
                const Quad f2 = q[i] - s2[i] - g[i] * bpv;
                const Quad bpd = straight[i] + b[i] * shapeSlope(c[i] * p[i]);
                const Quad lpd = straight[i] + b[i] * shapeSlope(E[i] * q[i]);
                // The Jacobian of f1 and f2 by p and q; its fourth entry is 1 and is left out of
                // the formulas. With g, k and both slopes at zero or above, det is 1 + g k bpd + g
                // g bpd lpd, so it is at least 1.
                const Quad j11 = 1.0 + g[i] * k[i] * bpd, j12 = g[i] * lpd, j21 = -g[i] * bpd;
                const Quad det = j11 - j12 * j21;
                // Cramer's rule for the two unknowns, with -f1 and -f2 as the right side.
                const Quad dp = (-f1 + j12 * f2) / det;
                const Quad dq = (-j11 * f2 + j21 * f1) / det;
                // A stopped lane keeps its value bit for bit, so its result does not depend on how
                // long the other lanes go on. The limit of 8 keeps one step from a nearly flat
                // spot from throwing the solution far away.
                p[i] = select(active[i], p[i] + clampStep(dp, 8.0), p[i]);
                q[i] = select(active[i], q[i] + clampStep(dq, 8.0), q[i]);
                const Quad small = {0.001, 0.001, 0.001, 0.001}, zero = {0.0, 0.0, 0.0, 0.0};
                // Tested after the update, so a lane still takes its last small step. The test
                // looks at the unclamped steps, and a step cut to 8 therefore does not count as
                // settled.
                active[i] &= ~((largerMagnitude(dp, dq) < small) | (det == zero));
                any |= active[i];
            }
            // The mask gathers the lanes of all sets, so the loop ends early only when none of
            // them is still moving.
            if (!anyLane(any))
                break;
        }
        for (std::size_t i = 0; i < Sets; ++i)
        {
            // From here on the limited solution is used for the states, the history and the output
            // alike, so one lane's bad solve cannot leave a non-finite value in the stored state.
            const Quad solutionP = clampSolution(p[i], 32.0), solutionQ = clampSolution(q[i], 32.0);
            s1[i] = integratorState(solutionP, s1[i]);
            s2[i] = integratorState(solutionQ, s2[i]);
            // The older solution must be moved before lastP and lastQ are overwritten, or the next
            // guess would see the same value twice and lose its slope.
            beforeP[i] = lastP[i], beforeQ[i] = lastQ[i];
            lastP[i] = solutionP, lastQ[i] = solutionQ;

            const Quad bpv = bp(i, solutionP), lpv = lp(i, solutionQ);
            const Quad hp = x[i] - k[i] * bpv - lpv;
            // The masks are tried in order: notch, band-pass, high-pass, and low-pass when none is
            // set. The notch is low-pass plus high-pass, which equals x - k * bpv.
            const Quad y = select(notch[i], lpv + hp, select(bandPass[i], bpv, select(highPass[i], hp, lpv)));
            // Leaves small signals nearly unchanged and limits the output to +-4, reached at |y| =
            // 12, where 0.25 * y = 3.
            const Quad out = 4.0 * shape(0.25 * y);
            double* now = rows[i][h];
            double* before = rows[i][h - 1];
            now[0] = out[0], now[1] = out[1];
            // Overwrites the first stage's value in the row before. That is allowed because the
            // value was already taken from yPrev at the top of this step; the second stage does
            // not read it back from the row.
            before[0] = out[2], before[1] = out[3];
            yPrev[i] = out;
        }
    }
    for (std::size_t i = 0; i < Sets; ++i)
    {
        StateVariableFour& st = *sets[i];
        store(st.s1, s1[i]);
        store(st.s2, s2[i]);
        store(st.beforeP, beforeP[i]);
        store(st.beforeQ, beforeQ[i]);
        store(st.lastP, lastP[i]);
        store(st.lastQ, lastQ[i]);
    }
}

// The same runs where the processor has AVX-512VL: the same lane arithmetic
// (no contraction), with twice the registers and the mask registers for the
// selects, so the run's settings and states stay out of memory.
static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0
                   && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0);

// The run is forced inline, so it is compiled again here for the wider target. Without noinline
// these instructions could be merged into a caller that also runs on processors lacking them.
[[gnu::target("avx2,avx512f,avx512vl"), gnu::noinline]] static void runWideOne(StateVariableFour* const* sets,
                                                                       double (*const* rows)[2], int from,
                                                                       int to) noexcept
{
    runStateVariableSets<1>(sets, rows, from, to);
}

[[gnu::target("avx2,avx512f,avx512vl"), gnu::noinline]] static void runWideTwo(StateVariableFour* const* sets,
                                                                       double (*const* rows)[2], int from,
                                                                       int to) noexcept
{
    runStateVariableSets<2>(sets, rows, from, to);
}

// Runs one set, choosing the form by the processor. The arrays of one pointer only give the single
// set the shape the template takes.
void runStateVariableFour(StateVariableFour& st, double (*rows)[2], int from, int to) noexcept
{
    StateVariableFour* const sets[1] = {&st};
    double (*const r[1])[2] = {rows};
    if (wide)
        runWideOne(sets, r, from, to);
    else
        runStateVariableSets<1>(sets, r, from, to);
}

// Both sets cover the same range of rows, so their Newton iterations can overlap in the processor.
// They need separate states and rows: each set loads its state at the start and stores it at the
// end, and a shared one would keep only the second set's result.
void runStateVariableTwoFours(StateVariableFour& a, double (*rowsA)[2], StateVariableFour& b, double (*rowsB)[2],
                              int from, int to) noexcept
{
    StateVariableFour* const sets[2] = {&a, &b};
    double (*const r[2])[2] = {rowsA, rowsB};
    if (wide)
        runWideTwo(sets, r, from, to);
    else
        runStateVariableSets<2>(sets, r, from, to);
}

namespace
{
// diodeLadderSolve::solveDiodeLadderLanes in four lanes.
[[gnu::always_inline]] inline bool solveDiodeLanes(const Quad (&m)[4][5], QuadMask lanes, Quad (&d)[4]) noexcept
{
    // Limits the pivot tests to the lanes that count. A lane left out cannot force the slower
    // solve, but its solution may be meaningless and the caller has to drop it.
    auto any = [lanes](QuadMask mask) noexcept { return anyLane(mask & lanes); };
    const Quad zero = {0.0, 0.0, 0.0, 0.0};
    // Gaussian elimination without row exchanges on a 4 by 5 array whose last column is the right
    // side. The ladder's coupling leaves entries [0][2], [1][3], [2][0], [3][0] and [3][1] zero;
    // they are taken as zero and not read, so a matrix with values there would be solved wrongly.
    const Quad a00 = m[0][0], a01 = m[0][1], a03 = m[0][3], b0 = m[0][4];
    // Partial pivoting would exchange rows when an entry below is larger than the pivot. As the
    // lanes may disagree on that, the solve gives up with false before writing d, and the caller
    // solves each lane by itself.
    if (any((magnitude(m[1][0]) > magnitude(a00)) | (a00 == zero)))
        return false;
    const Quad f1 = m[1][0] / a00;
    // The products with zero have an effect when values are not finite: 0 / a00 is NaN for a NaN
    // pivot and spreads through the rows as in the full elimination. Removing them would change
    // those results.
    const Quad f2 = zero / a00;
    const Quad f3 = f2; // 0.0 / a00 again
    const Quad m11 = m[1][1] - f1 * a01, m12 = m[1][2] - f1 * zero, m13 = zero - f1 * a03, m14 = m[1][4] - f1 * b0;
    const Quad m21 = m[2][1] - f2 * a01;
    Quad m22 = m[2][2] - f2 * zero, m23 = m[2][3] - f2 * a03, m24 = m[2][4] - f2 * b0;
    const Quad m31 = zero - f3 * a01;
    Quad m32 = m[3][2] - f3 * zero, m33 = m[3][3] - f3 * a03, m34 = m[3][4] - f3 * b0;

    // The same test for the second column, made on the values after the first elimination, since
    // those are what a pivoting solve would compare.
    if (any((magnitude(m21) > magnitude(m11)) | (magnitude(m31) > magnitude(m11)) | (m11 == zero)))
        return false;
    const Quad g2 = m21 / m11;
    m22 -= g2 * m12;
    m23 -= g2 * m13;
    m24 -= g2 * m14;
    const Quad g3 = m31 / m11;
    m32 -= g3 * m12;
    m33 -= g3 * m13;
    m34 -= g3 * m14;

    if (any((magnitude(m32) > magnitude(m22)) | (m22 == zero)))
        return false;
    const Quad h3 = m32 / m22;
    m33 -= h3 * m23;
    m34 -= h3 * m24;

    // Back substitution from the last unknown up. The first three pivots were tested above in the
    // lanes that count, but m33 was not; where it is zero the unknown becomes zero instead of
    // infinite.
    const Quad d3 = select(m33 != zero, m34 / m33, zero);
    Quad v = m24;
    v -= m23 * d3;
    const Quad d2 = select(m22 != zero, v / m22, zero);
    v = m14;
    v -= m12 * d2;
    v -= m13 * d3;
    const Quad d1 = select(m11 != zero, v / m11, zero);
    // The terms are subtracted one at a time in column order. Grouping them would round
    // differently and change the last bits.
    v = b0;
    v -= a01 * d1;
    v -= zero * d2;
    v -= a03 * d3;
    d[0] = select(a00 != zero, v / a00, zero);
    d[1] = d1;
    d[2] = d2;
    d[3] = d3;
    return true;
}

// The ladders over a run, their settings and states in registers.
[[gnu::always_inline]] inline void runDiodeLadders(DiodeLadderFour& st, const double (*xdIn)[4],
                                                   const double (*aIn)[4], const double (*kIn)[4], double (*out)[4],
                                                   int steps) noexcept
{
    // Each lane is one whole ladder: s, last and before are indexed by stage, and the lanes inside
    // them by ladder.
    const Quad c = load(st.c);
    Quad s[4], last[4], before[4];
    for (std::size_t i = 0; i < 4; ++i)
    {
        s[i] = load(st.s[i]);
        last[i] = load(st.last[i]);
        before[i] = load(st.beforeLast[i]);
    }
    const Quad zero = {0.0, 0.0, 0.0, 0.0};
    for (int h = 0; h < steps; ++h)
    {
        // Input, integrator gain and feedback are read anew at each step, so all three may change
        // from sample to sample and from lane to lane.
        const Quad xd = load(xdIn[h]), a = load(aIn[h]), k = load(kIn[h]);
        Quad y[4];
        for (std::size_t i = 0; i < 4; ++i)
            y[i] = 2.0 * last[i] - before[i];
        QuadMask active = {-1, -1, -1, -1};
        for (int iteration = 0; iteration < 4; ++iteration)
        {
            // The feedback uses the fourth stage's value being solved for, not the one of the
            // sample before, which is why the four stages have to be solved together.
            const Quad u0 = xd - k * y[3];
            const Quad t0 = scaledShape(u0, c), t1 = scaledShape(y[0], c), t2 = scaledShape(y[1], c),
                       t3 = scaledShape(y[2], c), t4 = scaledShape(y[3], c);
            const Quad d0 = shapeSlope(c * u0), d1 = shapeSlope(c * y[0]), d2 = shapeSlope(c * y[1]),
                       d3 = shapeSlope(c * y[2]), d4 = shapeSlope(c * y[3]);
            // Row i holds the derivatives of stage i's equation by y[0] to y[3], and in the last
            // column the negated equation. The weights inside each bracket add up to zero (1 -
            // 1.35 + 0.35, 0.5 - 0.75 + 0.25), so equal shaped levels move nothing. The entry a *
            // k * d0 is the feedback, positive because u0 falls as y[3] rises. A weight changed in
            // an equation must be changed in its derivatives too.
            const Quad m[4][5] = {
                {1.0 + 1.35 * a * d1, -0.35 * a * d2, zero, a * k * d0,
                 -(y[0] - s[0] - a * (t0 - 1.35 * t1 + 0.35 * t2))},
                {-0.5 * a * d1, 1.0 + 0.75 * a * d2, -0.25 * a * d3, zero,
                 -(y[1] - s[1] - a * (0.5 * t1 - 0.75 * t2 + 0.25 * t3))},
                {zero, -0.5 * a * d2, 1.0 + 0.75 * a * d3, -0.25 * a * d4,
                 -(y[2] - s[2] - a * (0.5 * t2 - 0.75 * t3 + 0.25 * t4))},
                {zero, zero, -0.5 * a * d3, 1.0 + 0.5 * a * d4, -(y[3] - s[3] - a * (0.5 * t3 - 0.5 * t4))},
            };
            Quad d[4];
            if (!solveDiodeLanes(m, active, d))
            {
                // A lane needs the pivoting solve: each lane's matrix on its own.
                for (std::size_t lane = 0; lane < 4; ++lane)
                {
                    // Lanes that have stopped are solved as well, and the select below drops their
                    // steps. The failed solve left d unwritten, so this loop has to fill all
                    // sixteen values.
                    double one[4][5], solution[4];
                    for (std::size_t row = 0; row < 4; ++row)
                        for (std::size_t col = 0; col < 5; ++col)
                            one[row][col] = m[row][col][lane];
                    diodeLadderSolve::solveDiodeLadder(one, solution);
                    for (std::size_t i = 0; i < 4; ++i)
                        d[i][lane] = solution[i];
                }
            }
            // Each lane still iterating takes its clamped steps; one whose
            // largest step is under 0.001 stops.
            Quad largest = zero;
            for (std::size_t i = 0; i < 4; ++i)
            {
                // A NaN step does not raise largest, since the comparison is false. A lane with
                // nothing but NaN steps therefore stops here, and its values become zero in
                // clampSolution.
                const Quad step = clampStep(d[i], 4.0);
                y[i] = select(active, y[i] + step, y[i]);
                const Quad size = magnitude(step);
                largest = select(largest < size, size, largest);
            }
            active &= ~(largest < Quad {0.001, 0.001, 0.001, 0.001});
            if (!anyLane(active))
                break;
        }
        for (std::size_t i = 0; i < 4; ++i)
        {
            // The states and the history take the limited solution, with the integrator state
            // updated from its old value before the history moves on.
            const Quad solution = clampSolution(y[i], 16.0);
            s[i] = integratorState(solution, s[i]);
            before[i] = last[i];
            last[i] = solution;
        }
        // The output is the fourth stage's solution after limiting, one value for each ladder.
        store(out[h], last[3]);
    }
    for (std::size_t i = 0; i < 4; ++i)
    {
        store(st.s[i], s[i]);
        store(st.last[i], last[i]);
        store(st.beforeLast[i], before[i]);
    }
}

// Kept out of line because its instructions need more than AVX2; it may be called only when wide
// is true.
[[gnu::target("avx2,avx512f,avx512vl"), gnu::noinline]] void runDiodeLaddersWide(DiodeLadderFour& st,
                                                                               const double (*xd)[4],
                                                                               const double (*a)[4],
                                                                               const double (*k)[4],
                                                                               double (*out)[4], int steps) noexcept
{
    runDiodeLadders(st, xd, a, k, out, steps);
}

// The cascades over a run, their states in registers; each step as
// FilterCircuitKernels::otaPairRun takes it in its two lanes.
[[gnu::always_inline]] inline void runOtaCascades(OtaCascadeFour& st, const OtaStepFour* in, const OtaHeldFour* held,
                                                  const int* ends, double (*out)[4], int steps) noexcept
{
    Quad mismatch[4], s[4], last[4], before[4];
    for (std::size_t i = 0; i < 4; ++i)
    {
        mismatch[i] = load(st.mismatch[i]);
        s[i] = load(st.s[i]);
        last[i] = load(st.last[i]);
        before[i] = load(st.beforeLast[i]);
    }
    const Quad zero = {0.0, 0.0, 0.0, 0.0}, limit = {4.0, 4.0, 4.0, 4.0}, settled = {0.001, 0.001, 0.001, 0.001};
    Quad k = zero, drive = zero, bias = zero, H = zero;
    // The held settings change only where a run ends, and runEnd starts at 0 so that the first
    // step loads held[0]. With ends {3, 8}, steps 0 to 2 use held[0] and 3 to 7 use held[1]. The
    // ends must rise strictly and the last must reach steps: an end not beyond the current step is
    // never met again, and too small a last one reads past the arrays.
    for (int h = 0, run = 0, runEnd = 0; h < steps; ++h)
    {
        if (h == runEnd)
        {
            const OtaHeldFour& settings = held[run];
            k = load(settings.k), drive = load(settings.drive), bias = load(settings.bias), H = load(settings.H);
            runEnd = ends[run++];
        }
        const OtaStepFour& step = in[h];
        const Quad x = load(step.x), gain = load(step.gain);
        Quad y[4], gm[4];
        for (std::size_t i = 0; i < 4; ++i)
        {
            y[i] = 2.0 * last[i] - before[i];
            // The gain can change at each step, while the mismatch is fixed for each stage and
            // lane over the run.
            gm[i] = gain * mismatch[i];
        }
        // F_i = y_i - s_i - g m_i (T(drive (u_i - y_i) + bias) - H) / drive,
        // solved along the chain of stages with the feedback's term apart.
        QuadMask active = {-1, -1, -1, -1};
        for (int iteration = 0; iteration < 3; ++iteration)
        {
            Quad a[4], b[4];
            for (std::size_t i = 0; i < 4; ++i)
            {
                // The first stage is fed by the input less the feedback from the fourth, each
                // later one by the stage before it, all at the values being solved for.
                const Quad u = i == 0 ? x - k * y[3] : y[i - 1];
                const Quad arg = drive * (u - y[i]) + bias;
                const Quad f = y[i] - s[i] - gm[i] * (shape(arg) - H) / drive;
                // The derivative of the shaped term by u - y[i]; the factor drive from the inner
                // derivative cancels the division by drive in f.
                const Quad c = gm[i] * shapeSlope(arg);
                const Quad self = 1.0 + c;
                if (i == 0)
                {
                    // Writes each step as a + b * d3, with d3 the still unknown step of the fourth
                    // stage. Only the first stage sees the feedback directly, so b starts with -k
                    // and the later stages pass it on.
                    a[0] = -f / self;
                    b[0] = -k * c / self;
                }
                else
                {
                    a[i] = (-f + c * a[i - 1]) / self;
                    b[i] = c * b[i - 1] / self;
                }
            }
            // The fourth stage's own line, d3 = a[3] + b[3] * d3, solved for d3. With k = 4 and
            // every c = 1, b runs -2, -1, -0.5, -0.25 and the divisor is 1.25. For k and c at zero
            // or above b[3] is never positive, so the divisor is at least 1 and no pivoting is
            // needed.
            const Quad d3 = a[3] / (1.0 - b[3]);
            const Quad steps4[4] = {a[0] + b[0] * d3, a[1] + b[1] * d3, a[2] + b[2] * d3, d3};
            Quad largest = zero;
            for (std::size_t i = 0; i < 4; ++i)
            {
                // Each stage's step is limited by itself, after all four were found from the
                // unlimited d3.
                const Quad clamped = select(steps4[i] > limit, limit, select(steps4[i] < -limit, -limit, steps4[i]));
                y[i] = select(active, y[i] + clamped, y[i]);
                const Quad size = magnitude(clamped);
                largest = select(largest < size, size, largest);
            }
            active &= ~(largest < settled);
            if (!anyLane(active))
                break;
        }
        for (std::size_t i = 0; i < 4; ++i)
        {
            const Quad solution = clampSolution(y[i], 16.0);
            s[i] = integratorState(solution, s[i]);
            before[i] = last[i];
            last[i] = solution;
        }
        // Raises the level with the feedback: k = 4 gives a factor of 1.44. Only the output is
        // scaled; the stored solutions are not, so the factor does not enter the next step.
        store(out[h], (1.0 + 0.11 * k) * last[3]);
    }
    for (std::size_t i = 0; i < 4; ++i)
    {
        store(st.s[i], s[i]);
        store(st.last[i], last[i]);
        store(st.beforeLast[i], before[i]);
    }
}

[[gnu::target("avx2,avx512f,avx512vl"), gnu::noinline]] void runOtaCascadesWide(OtaCascadeFour& st,
                                                                              const OtaStepFour* in,
                                                                              const OtaHeldFour* held,
                                                                              const int* ends, double (*out)[4],
                                                                              int steps) noexcept
{
    runOtaCascades(st, in, held, ends, out, steps);
}

// The input stages over a run, each model's steps in all four lanes.
[[gnu::always_inline]] inline void runOtaInputs(OtaInputFour& st, const double (*rowsA)[2], const double (*rowsB)[2],
                                                OtaStepFour* in, int from, int to) noexcept
{
    const Quad gCoupling = load(st.gCoupling), gain = load(st.gain);
    Quad coupling = load(st.coupling);
    // Lanes 0 and 1 are the two channels of rowsA, lanes 2 and 3 those of rowsB. The input rows
    // and the steps in share the index h.
    auto input = [&](int h) noexcept { return Quad {rowsA[h][0], rowsA[h][1], rowsB[h][0], rowsB[h][1]}; };
    if (st.model == 7)
    {
        const Quad gBody = load(st.gBody), lift = load(st.lift);
        QuadMask plain, lowCut;
        std::memcpy(&plain, st.plain, sizeof plain);
        std::memcpy(&lowCut, st.lowCut, sizeof lowCut);
        Quad body = load(st.body);
        for (int h = from; h < to; ++h)
        {
            const Quad x = input(h);
            // A one-pole low-pass in trapezoidal form: low1 is the output, and the state moves by
            // twice v1. With gBody 0.25, a zero state and x = 1, low1 is 0.25 and body becomes
            // 0.5.
            const Quad v1 = gBody * (x - body);
            const Quad low1 = body + v1;
            body = low1 + v1;
            // Adds the low band back to the input, scaled by lift, so a lift of zero leaves x as
            // it is.
            const Quad l = x + lift * low1;
            const Quad v2 = gCoupling * (l - coupling);
            const Quad low2 = coupling + v2;
            coupling = low2 + v2;
            // Plain lanes pass l on, low-cut lanes take the second low-pass away, and the others
            // add three quarters of it. The coupling state has moved on in all lanes by then,
            // whichever result is picked.
            store(in[h].x, select(plain, l, select(lowCut, l - low2, l + 0.75 * low2)));
            store(in[h].gain, gain);
        }
        store(st.body, body);
    }
    else if (st.model == 8)
    {
        const Quad attack = load(st.attack), release = load(st.release), depth = load(st.envelopeDepth);
        const Quad two = {2.0, 2.0, 2.0, 2.0};
        Quad envelope = load(st.envelope);
        for (int h = from; h < to; ++h)
        {
            const Quad x = input(h);
            const Quad level = magnitude(x);
            // Follows the input's magnitude, with one coefficient while the level is above the
            // envelope and the other while it falls or stays equal.
            envelope += select(level > envelope, attack, release) * (level - envelope);
            store(in[h].x, x);
            // std::min(envelope, 2.0): 2 only where 2 < envelope.
            store(in[h].gain, gain / (1.0 + depth * select(two < envelope, two, envelope)));
        }
        store(st.envelope, envelope);
    }
    else
    {
        for (int h = from; h < to; ++h)
        {
            const Quad x = input(h);
            // Subtracting the low-pass output leaves a high-pass, which keeps a constant offset in
            // the input from reaching the cascade.
            const Quad v = gCoupling * (x - coupling);
            const Quad low = coupling + v;
            coupling = low + v;
            store(in[h].x, x - low);
            store(in[h].gain, gain);
        }
    }
    // Reached from all three branches. The model 8 branch does not touch the coupling state, so
    // there the loaded value goes back unchanged.
    store(st.coupling, coupling);
}

// The three all-pass sections of the four chains on one sample.
[[gnu::always_inline]] inline Quad allpassStep(Quad (&z)[3], const Quad (&c)[3], Quad v) noexcept
{
    const Quad tiny = {1.0e-25, 1.0e-25, 1.0e-25, 1.0e-25}, zero = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < 3; ++i)
    {
        const Quad o = c[i] * v + z[i];
        // The section's new state is computed from its input v, so v may be replaced by the output
        // o only afterwards. That output feeds the next section.
        const Quad next = v - c[i] * o;
        z[i] = select(magnitude(next) < tiny, zero, next);
        v = o;
    }
    return v;
}

// Turns four separate chains of three states into three vectors, one for each section. The
// coefficients alternate A, B, A, B, so states must come in the order left A, left B, right A,
// right B.
[[gnu::always_inline]] inline void loadChains(double* const (&states)[4], const double* coefficientsA,
                                              const double* coefficientsB, Quad (&z)[3], Quad (&c)[3]) noexcept
{
    for (std::size_t i = 0; i < 3; ++i)
    {
        z[i] = Quad {states[0][i], states[1][i], states[2][i], states[3][i]};
        c[i] = Quad {coefficientsA[i], coefficientsB[i], coefficientsA[i], coefficientsB[i]};
    }
}

// Undoes the layout of loadChains, so the states can be used one chain at a time between blocks.
[[gnu::always_inline]] inline void storeChains(double* const (&states)[4], const Quad (&z)[3]) noexcept
{
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t lane = 0; lane < 4; ++lane)
            states[lane][i] = z[i][lane];
}

using Two = double __attribute__((vector_size(16)));
using TwoMask = std::int64_t __attribute__((vector_size(16)));

// The same bitwise choice as select, for the left and right pair of the down-sampler's last steps.
[[gnu::always_inline]] inline Two selectTwo(TwoMask mask, Two a, Two b) noexcept
{
    TwoMask ab, bb;
    std::memcpy(&ab, &a, sizeof a);
    std::memcpy(&bb, &b, sizeof b);
    const TwoMask r = (mask & ab) | (~mask & bb);
    Two out;
    std::memcpy(&out, &r, sizeof out);
    return out;
}
} // namespace

// One ladder in each lane over the whole run; xd, a, k and y all need at least steps rows of four.
void runDiodeLadderFour(DiodeLadderFour& ladders, const double (*xd)[4], const double (*a)[4], const double (*k)[4],
                        double (*y)[4], int steps) noexcept
{
    if (wide)
        runDiodeLaddersWide(ladders, xd, a, k, y, steps);
    else
        runDiodeLadders(ladders, xd, a, k, y, steps);
}

void runOtaCascadeFour(OtaCascadeFour& cascades, const OtaStepFour* in, const OtaHeldFour* held, const int* ends,
                       double (*y)[4], int steps) noexcept
{
    if (wide)
        runOtaCascadesWide(cascades, in, held, ends, y, steps);
    else
        runOtaCascades(cascades, in, held, ends, y, steps);
}

// Has no wider form, so it runs the AVX2 code whatever wide says.
void runOtaInputFour(OtaInputFour& stages, const double (*rowsA)[2], const double (*rowsB)[2], OtaStepFour* in,
                     int from, int to) noexcept
{
    runOtaInputs(stages, rowsA, rowsB, in, from, to);
}

// Takes one matrix after another and regroups them so that each vector holds the same entry of all
// four. On false, d is untouched and the lanes need a pivoting solve. On true, lanes whose flag is
// zero are filled too, but their values were not checked.
bool solveDiodeLadderFour(const double (&m)[4][4][5], const std::int64_t (&lanes)[4], double (&d)[4][4]) noexcept
{
    Quad lanesM[4][5], solution[4];
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t col = 0; col < 5; ++col)
            lanesM[row][col] = Quad {m[0][row][col], m[1][row][col], m[2][row][col], m[3][row][col]};
    QuadMask mask;
    std::memcpy(&mask, lanes, sizeof mask);
    // Turns any nonzero flag into all ones, the form the mask operations here work with.
    mask = mask != 0;
    if (!solveDiodeLanes(lanesM, mask, solution))
        return false;
    for (std::size_t lane = 0; lane < 4; ++lane)
        for (std::size_t i = 0; i < 4; ++i)
            d[lane][i] = solution[i][lane];
    return true;
}

void upsampleFour(double* const (&states)[4], const double* coefficientsA, const double* coefficientsB,
                  const float* inLeft, const float* inRight, double* rows, int m) noexcept
{
    Quad z[3], c[3];
    loadChains(states, coefficientsA, coefficientsB, z, c);
    const Quad top = {32.0, 32.0, 32.0, 32.0}, bottom = {-32.0, -32.0, -32.0, -32.0}, zero = {0.0, 0.0, 0.0, 0.0};
    for (int j = 0; j < m; ++j)
    {
        const double l = static_cast<double>(inLeft[j]), r = static_cast<double>(inRight[j]);
        Quad v = {l, l, r, r};
        const Quad d = v - v;
        // Limits the input to +-32 and turns a non-finite sample into zero, so it does not enter
        // the all-pass states, where it would stay.
        v = select(d == d, select(v < bottom, bottom, select(top < v, top, v)), zero);
        const Quad up = allpassStep(z, c, v);
        // Row 2j is (left A, right A), row 2j + 1 (left B, right B).
        const Quad out = {up[0], up[2], up[1], up[3]};
        std::memcpy(rows + 4 * j, &out, sizeof out);
    }
    storeChains(states, z);
}

void downsampleFinishFour(double* const (&states)[4], const double* coefficientsA, const double* coefficientsB,
                          const double* rows, double (&delay)[2], double (&dc)[2], const double (&dcCoefficient)[2],
                          float* outLeft, float* outRight, int m) noexcept
{
    Quad z[3], c[3];
    loadChains(states, coefficientsA, coefficientsB, z, c);
    Two held = {delay[0], delay[1]}, state = {dc[0], dc[1]};
    const Two coefficient = {dcCoefficient[0], dcCoefficient[1]};
    const Two top = {16.0, 16.0}, bottom = {-16.0, -16.0}, none = {0.0, 0.0};
    for (int j = 0; j < m; ++j)
    {
        Quad in;
        std::memcpy(&in, rows + 4 * j, sizeof in);
        // Lanes (left A, left B, right A, right B) from rows (left A, right A), (left B, right B).
        const Quad down = allpassStep(z, c, Quad {in[0], in[2], in[1], in[3]});
        // Averages chain A's output for this pair of rows with chain B's from the pair before.
        // That delay of one output sample carries over between calls in delay, so the caller has
        // to keep it with the chain states.
        const Two y = 0.5 * (Two {down[0], down[2]} + held);
        held = Two {down[1], down[3]};
        // The DC blocker, a non-finite state or output as zero, the output clamped.
        state += coefficient * (y - state);
        // The state is repaired before it is used: if y is not finite, the state becomes zero, and
        // out, which is then still not finite, is set to zero below.
        const Two ds = state - state;
        state = selectTwo(ds == ds, state, none);
        const Two out = y - state;
        const Two d = out - out;
        const Two clamped = selectTwo(d == d, selectTwo(out < bottom, bottom, selectTwo(top < out, top, out)), none);
        outLeft[j] = static_cast<float>(clamped[0]);
        outRight[j] = static_cast<float>(clamped[1]);
    }
    storeChains(states, z);
    delay[0] = held[0], delay[1] = held[1];
    dc[0] = state[0], dc[1] = state[1];
}
} // namespace tembra::circuitQuadLanes

#pragma GCC pop_options
#else
namespace tembra::circuitQuadLanes
{
// Without the vector extensions the functions below exist only so that callers link. They write no
// output, which is why a caller has to test this first.
const bool available = false;

void runStateVariableFour(StateVariableFour&, double (*)[2], int, int) noexcept {}

void runStateVariableTwoFours(StateVariableFour&, double (*)[2], StateVariableFour&, double (*)[2], int, int) noexcept
{
}

void runDiodeLadderFour(DiodeLadderFour&, const double (*)[4], const double (*)[4], const double (*)[4], double (*)[4],
                        int) noexcept
{
}

void runOtaCascadeFour(OtaCascadeFour&, const OtaStepFour*, const OtaHeldFour*, const int*, double (*)[4],
                       int) noexcept
{
}

void runOtaInputFour(OtaInputFour&, const double (*)[2], const double (*)[2], OtaStepFour*, int, int) noexcept {}

bool solveDiodeLadderFour(const double (&)[4][4][5], const std::int64_t (&)[4], double (&)[4][4]) noexcept
{
    // False is also the answer for a matrix that needs pivoting, so a caller that handles it goes
    // on to its own solve and does not read d.
    return false;
}

void upsampleFour(double* const (&)[4], const double*, const double*, const float*, const float*, double*,
                  int) noexcept
{
}

void downsampleFinishFour(double* const (&)[4], const double*, const double*, const double*, double (&)[2],
                          double (&)[2], const double (&)[2], float*, float*, int) noexcept
{
}
} // namespace tembra::circuitQuadLanes
#endif
