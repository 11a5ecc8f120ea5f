// The Newton step of the diode ladder: the 4x4 Jacobian system J dy = -F,
// held as an augmented 4x5 matrix, solved by Gaussian elimination with partial
// pivoting and back substitution.
//
// The ladder's Jacobian has five entries that are always zero
// ([0][2], [1][3], [2][0], [3][0], [3][1]) and is diagonally dominant for every
// physical setting, so pivoting never swaps rows in practice. solveDiodeLadder
// runs that case in straight-line code on scalars, with every floating-point
// operation of the general elimination kept in its order (products with the
// zero entries too, so signed zeros, infinities and NaNs come out the same);
// the first time a column would need a swap, or has a zero pivot, it hands the
// partly eliminated matrix to the general elimination at that column. Both
// give the same bits for every input. solveDiodeLadderLanes runs the
// straight-line case on two matrices at once, one in each lane.
#pragma once

#include "engine/filters/CircuitLanes.h"

#include <cmath>
#include <utility>

namespace tembra::diodeLadderSolve
{
// Elimination with partial pivoting from column `firstColumn` on (the columns
// before it already eliminated without swaps), then back substitution.
inline void solvePivoted(double (&m)[4][5], int firstColumn, double (&d)[4]) noexcept
{
    for (int col = firstColumn; col < 4; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col]))
                pivot = row;
        if (pivot != col)
            for (int j = 0; j < 5; ++j)
                std::swap(m[col][j], m[pivot][j]);
        const double diag = m[col][col];
        if (diag == 0.0)
            continue;
        for (int row = col + 1; row < 4; ++row)
        {
            const double f = m[row][col] / diag;
            for (int j = col; j < 5; ++j)
                m[row][j] -= f * m[col][j];
        }
    }
    for (int row = 3; row >= 0; --row)
    {
        double v = m[row][4];
        for (int j = row + 1; j < 4; ++j)
            v -= m[row][j] * d[j];
        d[row] = m[row][row] != 0.0 ? v / m[row][row] : 0.0;
    }
}

// The same solution for a matrix whose five structural zeros are +0.0.
inline void solveDiodeLadder(double (&m)[4][5], double (&d)[4]) noexcept
{
    const double a00 = m[0][0], a01 = m[0][1], a03 = m[0][3], b0 = m[0][4];
    // Column 0: rows 2 and 3 hold +0.0 there, which never outweighs a pivot.
    if (std::fabs(m[1][0]) > std::fabs(a00) || a00 == 0.0)
    {
        solvePivoted(m, 0, d);
        return;
    }
    const double f1 = m[1][0] / a00;
    const double f2 = 0.0 / a00;
    const double f3 = 0.0 / a00;
    double m11 = m[1][1] - f1 * a01, m12 = m[1][2] - f1 * 0.0, m13 = 0.0 - f1 * a03, m14 = m[1][4] - f1 * b0;
    double m21 = m[2][1] - f2 * a01, m22 = m[2][2] - f2 * 0.0, m23 = m[2][3] - f2 * a03, m24 = m[2][4] - f2 * b0;
    double m31 = 0.0 - f3 * a01, m32 = m[3][2] - f3 * 0.0, m33 = m[3][3] - f3 * a03, m34 = m[3][4] - f3 * b0;

    auto handOver = [&](int column) noexcept
    {
        m[1][1] = m11, m[1][2] = m12, m[1][3] = m13, m[1][4] = m14;
        m[2][1] = m21, m[2][2] = m22, m[2][3] = m23, m[2][4] = m24;
        m[3][1] = m31, m[3][2] = m32, m[3][3] = m33, m[3][4] = m34;
        solvePivoted(m, column, d);
    };

    // Column 1.
    if (std::fabs(m21) > std::fabs(m11) || std::fabs(m31) > std::fabs(m11) || m11 == 0.0)
    {
        handOver(1);
        return;
    }
    const double g2 = m21 / m11;
    m22 -= g2 * m12;
    m23 -= g2 * m13;
    m24 -= g2 * m14;
    const double g3 = m31 / m11;
    m32 -= g3 * m12;
    m33 -= g3 * m13;
    m34 -= g3 * m14;

    // Column 2.
    if (std::fabs(m32) > std::fabs(m22) || m22 == 0.0)
    {
        handOver(2);
        return;
    }
    const double h3 = m32 / m22;
    m33 -= h3 * m23;
    m34 -= h3 * m24;

    // Column 3 has no row below it; back substitution.
    const double d3 = m33 != 0.0 ? m34 / m33 : 0.0;
    double v = m24;
    v -= m23 * d3;
    const double d2 = m22 != 0.0 ? v / m22 : 0.0;
    v = m14;
    v -= m12 * d2;
    v -= m13 * d3;
    const double d1 = m11 != 0.0 ? v / m11 : 0.0;
    v = b0;
    v -= a01 * d1;
    v -= 0.0 * d2;
    v -= a03 * d3;
    d[0] = a00 != 0.0 ? v / a00 : 0.0;
    d[1] = d1;
    d[2] = d2;
    d[3] = d3;
}

#if TEMBRA_CIRCUIT_LANES
using circuitLanes::Pair;
using circuitLanes::PairMask;

[[gnu::always_inline]] inline Pair absLanes(Pair v) noexcept
{
    return circuitLanes::magnitude(v);
}

// solveDiodeLadder's straight-line case on two matrices, matrix A in lane 0
// and B in lane 1 (the structural zeros are not read): every operation of
// the scalar case in its order, in each lane. False, with d unwritten, when
// a lane that `lanes` selects would swap rows or meet a zero pivot; the
// scalar solve takes those matrices instead.
[[gnu::always_inline]] inline bool solveDiodeLadderLanes(const Pair (&m)[4][5], PairMask lanes, Pair (&d)[4]) noexcept
{
    auto any = [lanes](PairMask mask) noexcept { return ((mask & lanes)[0] | (mask & lanes)[1]) != 0; };
    const Pair zero = {0.0, 0.0};
    const Pair a00 = m[0][0], a01 = m[0][1], a03 = m[0][3], b0 = m[0][4];
    if (any((absLanes(m[1][0]) > absLanes(a00)) | (a00 == zero)))
        return false;
    const Pair f1 = m[1][0] / a00;
    const Pair f2 = zero / a00;
    const Pair f3 = f2; // 0.0 / a00 again
    const Pair m11 = m[1][1] - f1 * a01, m12 = m[1][2] - f1 * zero, m13 = zero - f1 * a03, m14 = m[1][4] - f1 * b0;
    const Pair m21 = m[2][1] - f2 * a01;
    Pair m22 = m[2][2] - f2 * zero, m23 = m[2][3] - f2 * a03, m24 = m[2][4] - f2 * b0;
    const Pair m31 = zero - f3 * a01;
    Pair m32 = m[3][2] - f3 * zero, m33 = m[3][3] - f3 * a03, m34 = m[3][4] - f3 * b0;

    // Column 1.
    if (any((absLanes(m21) > absLanes(m11)) | (absLanes(m31) > absLanes(m11)) | (m11 == zero)))
        return false;
    const Pair g2 = m21 / m11;
    m22 -= g2 * m12;
    m23 -= g2 * m13;
    m24 -= g2 * m14;
    const Pair g3 = m31 / m11;
    m32 -= g3 * m12;
    m33 -= g3 * m13;
    m34 -= g3 * m14;

    // Column 2.
    if (any((absLanes(m32) > absLanes(m22)) | (m22 == zero)))
        return false;
    const Pair h3 = m32 / m22;
    m33 -= h3 * m23;
    m34 -= h3 * m24;

    // Back substitution; a zero diagonal gives 0 as in the scalar case.
    const Pair d3 = circuitLanes::select(m33 != zero, m34 / m33, zero);
    Pair v = m24;
    v -= m23 * d3;
    const Pair d2 = circuitLanes::select(m22 != zero, v / m22, zero);
    v = m14;
    v -= m12 * d2;
    v -= m13 * d3;
    const Pair d1 = circuitLanes::select(m11 != zero, v / m11, zero);
    v = b0;
    v -= a01 * d1;
    v -= zero * d2;
    v -= a03 * d3;
    d[0] = circuitLanes::select(a00 != zero, v / a00, zero);
    d[1] = d1;
    d[2] = d2;
    d[3] = d3;
    return true;
}
#endif
} // namespace tembra::diodeLadderSolve
