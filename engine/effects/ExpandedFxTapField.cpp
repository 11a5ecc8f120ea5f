// Tap field (FX type 31). Controls: 0 LENGTH ms, 1 FEEDBACK %, 2 TONE Hz,
// 3 DIFFUSION %, 4 SPREAD %, 5 DUCK %, 6 TAPS, 7 SPACING %, 8 TAPER %,
// 9 PREDELAY ms, 10 SWELL ms, 11 CHOP DEPTH %, 12 CHOP RATE Hz, 13 WIDTH %.
// Modes Free Spacing and Rhythmic Grid (tap times on sixteenths of LENGTH).
//
// Up to 64 history taps per channel, placed along a power curve between
// PREDELAY and LENGTH + PREDELAY, tapered in level, placed by the golden
// angle and normalised to unit sum; a tone low-pass, the echo diffuser,
// feedback, ducking and width follow. The input gate in front of the history
// swells the input in after 20 ms of silence and chops it rhythmically. The
// tap table is rebuilt every 64 samples.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;

enum TapFieldMode
{
    freeSpacing = 0,
    rhythmicGrid = 1
};
} // namespace

float ExpandedFx::tapFieldGate(float left, float right) noexcept
{
    TapFieldState& s = tapFieldState;
    const double fs = sampleRate;
    if (s.countdown <= 0)
    {
        const double swell = controls[10];
        s.swellCoefficient = swell < 0.01 ? 1.0f : static_cast<float>(1.0 - std::exp(-1.0 / (0.25 * swell * fs / 1000.0)));
    }
    const auto window = static_cast<std::int32_t>(std::floor(0.02 * fs));
    if (std::max(std::fabs(left), std::fabs(right)) < 1e-4f)
        s.silence = std::min(s.silence, window) + 1;
    else
        s.silence = 0;
    if (s.silence < window)
        s.swellEnvelope += (1.0f - s.swellEnvelope) * s.swellCoefficient;
    else
        s.swellEnvelope = 0.0f;
    // Without CHOP DEPTH the chop term is a zero times a finite value: the sine is not taken.
    if (controls[11] == 0.0f)
        return s.swellEnvelope;
    return s.swellEnvelope * (1.0f - 0.005f * controls[11] * (1.0f + static_cast<float>(std::sin(twoPi * s.chopPhase))));
}

void ExpandedFx::planTapReads() noexcept
{
    // FxHistoryView::read's clamp and split of each tap's delay.
    TapFieldState& s = tapFieldState;
    const auto length = static_cast<std::int32_t>(historyLeft.size());
    s.planLength = length;
    s.deepest = 0;
    const double hi = static_cast<double>(length - 3);
    for (std::size_t c = 0; c < 2; ++c)
        for (int j = 0; j < s.taps; ++j)
        {
            const auto k = static_cast<std::size_t>(j);
            const double delaySamples = s.delay[c][k];
            if (!std::isfinite(delaySamples) || length == 0)
            {
                s.deepest = -1;
                return;
            }
            const double delay = delaySamples < 0.0 ? 0.0 : (delaySamples > hi ? hi : delaySamples);
            const int i = static_cast<int>(delay);
            s.whole[c][k] = i;
            s.fraction[c][k] = static_cast<float>(delay - i);
            s.deepest = std::max(s.deepest, i + 2);
        }
}

void ExpandedFx::tapField(float& left, float& right) noexcept
{
    TapFieldState& s = tapFieldState;
    const double fs = sampleRate;
    if (s.countdown-- <= 0)
    {
        s.countdown = 63;
        const int n = std::clamp(static_cast<int>(std::round(controls[6])), 1, TapFieldState::maxTaps);
        s.taps = n;
        const double exponent = std::exp2(0.02 * controls[7]);
        const double taper = -0.035 * controls[8];
        const double width = controls[13] / 100.0;
        double sums[2] = {0.0, 0.0};
        for (int j = 0; j < n; ++j)
        {
            const auto u = static_cast<std::size_t>(j);
            const double x = n == 1 ? 1.0 : static_cast<double>(j) / (n - 1);
            double P = std::pow(x, exponent);
            if (parameters.mode == rhythmicGrid)
                P = std::round(16.0 * P) / 16.0;
            const double t = std::exp((x - 0.5) * taper);
            const double placement = std::sin(2.3999631 * j) * width;
            s.delay[0][u] = static_cast<float>((P * controls[0] * (1.0 - 0.005 * controls[4]) + controls[9]) * fs / 1000.0);
            s.delay[1][u] = static_cast<float>((P * controls[0] * (1.0 + 0.005 * controls[4]) + controls[9]) * fs / 1000.0);
            s.gain[0][u] = static_cast<float>(t * (1.0 - 0.6 * placement));
            s.gain[1][u] = static_cast<float>(t * (1.0 + 0.6 * placement));
            sums[0] += s.gain[0][u];
            sums[1] += s.gain[1][u];
        }
        for (int c = 0; c < 2; ++c)
        {
            const auto scale = static_cast<float>(1.0 / std::max(sums[c], 0.001));
            for (int j = 0; j < n; ++j)
                s.gain[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)] *= scale;
        }
        planTapReads();
    }

    const FxHistoryView h = historyView();
    const float amount = controls[3] / 100.0f;
    // The reads' clamp and split are planned with the table; once every
    // tap's points lie in the written history they need no range checks.
    const bool planned = s.planLength == h.length && s.deepest >= 0;
    const bool inside = planned && s.deepest < h.fill;
    // The tone's pole, worked out again only when TONE or the rate changes.
    const auto toneBits = std::bit_cast<std::uint32_t>(controls[2]);
    if (toneBits != s.toneBits || !(fs == s.toneRate))
    {
        s.toneBits = toneBits;
        s.toneRate = fs;
        s.tonePole = lowpassPole(controls[2]);
    }
    // FxHistoryView::read of a planned tap; `Checked`: a point at or past the fill reads 0.
    const auto tapRead = [&h]<bool Checked>(const float* line, std::int32_t i, float t) noexcept {
        const std::int32_t length = h.length;
        std::int32_t p0 = h.write - i;
        if (p0 < 0)
            p0 += length;
        const std::int32_t p1 = p0 == 0 ? length - 1 : p0 - 1;
        const float x0 = !Checked || i < h.fill ? line[p0] : 0.0f;
        const float x1 = !Checked || i + 1 < h.fill ? line[p1] : 0.0f;
        if (h.quality && i >= 1 && (!Checked || i + 2 < h.fill))
        {
            const float xm1 = line[p0 + 1 == length ? 0 : p0 + 1];
            const float x2 = line[p1 == 0 ? length - 1 : p1 - 1];
            return x0 + 0.5f * t * (x1 - xm1 + t * (2.0f * xm1 - 5.0f * x0 + 4.0f * x1 - x2 + t * (3.0f * (x0 - x1) + x2 - xm1)));
        }
        return x0 + t * (x1 - x0);
    };
    float d[2];
    for (int c = 0; c < 2; ++c)
    {
        const auto u = static_cast<std::size_t>(c);
        const float* line = c == 0 ? h.left : h.right;
        float sum = 0.0f;
        if (inside)
            for (int j = 0; j < s.taps; ++j)
            {
                const auto k = static_cast<std::size_t>(j);
                sum += s.gain[u][k] * tapRead.template operator()<false>(line, s.whole[u][k], s.fraction[u][k]);
            }
        else if (planned)
            for (int j = 0; j < s.taps; ++j)
            {
                const auto k = static_cast<std::size_t>(j);
                sum += s.gain[u][k] * tapRead.template operator()<true>(line, s.whole[u][k], s.fraction[u][k]);
            }
        else
            for (int j = 0; j < s.taps; ++j)
                sum += s.gain[u][static_cast<std::size_t>(j)] * h.read(c, s.delay[u][static_cast<std::size_t>(j)]);
        const float toned = lowpassStep(sum, s.tonePole, s.tone[u]);
        d[c] = diffuseEcho(c, toned, amount);
    }
    if (!(fs == s.feedbackRate))
    {
        s.feedbackRate = fs;
        s.feedbackCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * std::min(0.45 * fs, 8.0) / fs));
    }
    const float lowpassCoefficient = s.feedbackCoefficient;
    const float feedback = controls[1] / 100.0f;
    for (int c = 0; c < 2; ++c)
    {
        float& lp = s.feedbackLowpass[static_cast<std::size_t>(c)];
        lp = sanitiseFxSample(lp + lowpassCoefficient * (d[c] - lp));
        float& written = (c == 0 ? historyLeft : historyRight)[static_cast<std::size_t>(historyWrite)];
        written = sanitiseFxSample(written + feedback * (d[c] - lp));
    }
    const float duck = 1.0f / (1.0f + 0.2f * peakFollowerSlow * controls[5]);
    const float mid = 0.5f * (d[0] + d[1]), side = controls[13] / 100.0f * 0.5f * (d[0] - d[1]);
    left = duck * (mid + side);
    right = duck * (mid - side);
    s.chopPhase = wrapFxPhase(s.chopPhase + controls[12] / fs);
}
} // namespace tembra
