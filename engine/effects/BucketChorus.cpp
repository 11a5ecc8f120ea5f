// Bucket chorus: high-pass pair, 12-point read, five low-pass sections.
#include "engine/effects/BucketChorus.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double flushLimit = 1.0e-28;
constexpr double outputTrim = 1.0181318978994898;

// Cutoff (Hz) and q (twice the usual quality factor) of the anti-imaging sections.
constexpr double sectionCutoff[5] = {3473.110553966372, 5588.477484697908, 9924.500954618512, 12361.781492954728,
                                     8180.61276416722};
constexpr double sectionQ[5] = {1.0540410673337894, 1.488455549791323, 3.7120158112258443, 3.954728379961934,
                                2.4265106988775003};

inline double flushed(double v) noexcept
{
    return std::fabs(v) < flushLimit ? 0.0 : v;
}
} // namespace

void BucketChorus::prepare(double newSampleRate)
{
    sampleRate = std::clamp(std::isfinite(newSampleRate) ? newSampleRate : 48000.0, 8000.0, 384000.0);
    // 50 ms plus a margin for the interpolator's 12 points: 2400 + 32 = 2432 samples at 48000 Hz.
    const auto length = static_cast<std::size_t>(std::ceil(0.05 * sampleRate)) + 32u;
    for (auto& line : lines)
        line.assign(length, 0.0f);

    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        // The cap keeps every section below half the rate: at 8000 Hz it is 3600 Hz, which moves
        // all sections but the first.
        const double f = std::min(sectionCutoff[i], 0.45 * sampleRate);
        const double w = 2.0 * pi * f / sampleRate;
        const double a0 = 1.0 + std::sin(w) / sectionQ[i];
        Section& s = sections[i];
        // The b terms sum to 1 + a1 + a2, so each section has a gain of 1 at DC.
        s.b0 = s.b2 = (1.0 - std::cos(w)) / 2.0 / a0;
        s.b1 = (1.0 - std::cos(w)) / a0;
        s.a1 = -2.0 * std::cos(w) / a0;
        s.a2 = (1.0 - std::sin(w) / sectionQ[i]) / a0;
    }
    // Poles at exp(-w / rate) with w in radians per second: 45.65 is 7.3 Hz and 89.69 is 14.3 Hz.
    hp1 = std::exp(-45.647956579448596 / sampleRate);
    hp2 = std::exp(-89.68731316507262 / sampleRate);

    // Lagrange basis of the nodes -5..6 at fractions k / 512.
    for (int k = 0; k <= interpolationRows; ++k)
    {
        const double x = static_cast<double>(k) / interpolationRows;
        for (int j = 0; j < interpolationPoints; ++j)
        {
            // Entry j weights the sample tj further back than the whole delay n in read(). Row 0
            // is 1 at j = 5 and 0 elsewhere, row 512 is 1 at j = 6, so the rows join up from one
            // whole delay to the next.
            const double tj = j - 5;
            double p = 1.0;
            for (int m = 0; m < interpolationPoints; ++m)
                if (m != j)
                    p *= (x - (m - 5)) / (tj - (m - 5));
            table[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] = p;
        }
    }
    reset();
}

void BucketChorus::reset() noexcept
{
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), 0.0f);
    for (auto& s : sections)
        s.s1 = s.s2 = {};
    highPass = {};
    bucketPhase = 0.0;
    writeIndex = 0;
}

double BucketChorus::read(int channel, double delaySamples) const noexcept
{
    const auto& line = lines[static_cast<std::size_t>(channel & 1)];
    const int length = static_cast<int>(line.size());
    if (length == 0)
        return 0.0;
    // The bounds keep the twelve taps, n - 5 to n + 6 samples back, inside the line: 6 reaches 1
    // to 12 back, and length - 8 reaches at most length - 2.
    const double d = std::isfinite(delaySamples) ? std::clamp(delaySamples, 6.0, static_cast<double>(length - 8)) : 6.0;
    const int n = static_cast<int>(d);
    const double x = d - n;
    // A delay of 157.3 gives n = 157 and x = 0.3; 512 x 0.3 = 153.6, so the weights lie 0.6 of the
    // way from row 153 to row 154.
    const int row = std::min(static_cast<int>(interpolationRows * x), interpolationRows - 1);
    const double u = interpolationRows * x - row;
    const auto& r0 = table[static_cast<std::size_t>(row)];
    const auto& r1 = table[static_cast<std::size_t>(row + 1)];
    double sum = 0.0;
    int position = writeIndex - n + 5;
    position %= length;
    if (position < 0)
        position += length;
    for (int j = 0; j < interpolationPoints; ++j)
    {
        const auto jj = static_cast<std::size_t>(j);
        const double c = u == 1.0 ? r1[jj] : r0[jj] + (r1[jj] - r0[jj]) * u;
        sum += c * static_cast<double>(line[static_cast<std::size_t>(position)]);
        position = position == 0 ? length - 1 : position - 1;
    }
    return sum;
}

void BucketChorus::process(float& left, float& right) noexcept
{
    const int length = static_cast<int>(lines[0].size());
    if (length == 0)
        return;
    float* io[2] = {&left, &right};
    for (int c = 0; c < 2; ++c)
    {
        const auto cc = static_cast<std::size_t>(c);
        const float in = *io[c];
        // A NaN let into the recursive filters would stay in their states.
        const double x = std::isfinite(in) ? static_cast<double>(in) : 0.0;

        // Two first-order high-pass stages.
        HighPass& h = highPass[cc];
        const double y1 = flushed(hp1 * h.first + (x - h.previousInput) * (hp1 + 1.0) * 0.5);
        const double y2 = flushed(hp2 * h.second + (y1 - h.previousFirst) * (hp2 + 1.0) * 0.5);
        h.previousInput = x;
        h.previousFirst = y1;
        h.first = y1;
        h.second = y2;
        // Written before read(), so delay 0 is the current sample; writeIndex moves on only after
        // both channels are done.
        lines[cc][static_cast<std::size_t>(writeIndex)] = static_cast<float>(y2);

        // Triangle-modulated read.
        const double p = bucketPhase + phaseOffset + (c == 1 ? rightOffset : 0.0);
        // A phase of 0 gives -1, 0.25 gives 0, 0.5 gives +1 and 0.75 gives 0 again. With the
        // default depth the delay swings between 2.96 and 3.60 ms.
        const double tri = 1.0 - 4.0 * std::fabs(p - std::trunc(p) - 0.5);
        const double delayMs = tri * depthMs + centreDelayMs;
        double v = read(c, sampleRate * 0.001 * delayMs);

        // Anti-imaging sections, transposed direct form II.
        for (auto& s : sections)
        {
            const double y = s.s1[cc] + s.b0 * v;
            // Takes the old s2, so it has to run before s2 is updated.
            s.s1[cc] = flushed(s.s2[cc] + s.b1 * v - s.a1 * y);
            s.s2[cc] = flushed(s.b2 * v - s.a2 * y);
            v = y;
        }
        const auto out = static_cast<float>(v * outputTrim);
        *io[c] = std::isfinite(out) ? out : 0.0f;
    }
    writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1;
    const double next = bucketPhase + rateHz / sampleRate;
    // Wrapped into one cycle, so the phase does not lose precision by growing.
    bucketPhase = next - std::floor(next);
}
} // namespace tembra
