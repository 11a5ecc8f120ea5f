// Coefficient tables of the Spectrum filter kernels (biquad level correction,
// comb dispersion, vowel formants) and the phase blend network's Q grid.
// The definitions are generated (tools/chroma-filter-tables).
#pragma once

namespace tembra::spectrumTables
{
inline constexpr int vowelCount = 5;
inline constexpr int formantCount = 4;
extern const double vowelFrequency[vowelCount][formantCount]; // Hz
extern const double vowelBandwidth[vowelCount][formantCount]; // Hz
extern const double vowelLevelDb[vowelCount][formantCount];

// The comb's all-pass corner against dispersion 0, 1/8, ..., 1, one curve per comb frequency.
inline constexpr int dispersionCurveCount = 3;
inline constexpr int dispersionPointCount = 9;
extern const double dispersionCombFrequency[dispersionCurveCount]; // Hz
extern const double dispersionCurve[dispersionCurveCount][dispersionPointCount]; // Hz

// Level correction in dB of the biquad: [stages - 1][curve][segment] = a, b, c, d of
// ((a t + b) t + c) t + d; curve 0 for low- and high-pass, 1 for band-pass.
inline constexpr int shaperStageCounts = 3;
inline constexpr int shaperCurveCount = 2;
inline constexpr int shaperSegmentCount = 10;
extern const double shaperGainCoefficients[shaperStageCounts][shaperCurveCount][shaperSegmentCount][4];

// Phase blend section Q: rows are the frequency knots, columns the resonance knots.
inline constexpr int phaseBlendFrequencyKnots = 8;
inline constexpr int phaseBlendResonanceKnots = 6;
extern const double phaseBlendQ[phaseBlendFrequencyKnots][phaseBlendResonanceKnots];
} // namespace tembra::spectrumTables
