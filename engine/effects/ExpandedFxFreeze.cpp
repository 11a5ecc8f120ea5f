// Spectral freeze and formant (FX type 22). Controls: 0 HOLD, 1 BLUR %,
// 2 TILT dB, 3 FORMANT st, 4 OUTPUT dB.
//
// Each channel runs a 1024-point short-time transform (hop 256, Hann analysis
// and synthesis windows). Spectral Freeze holds a frame's magnitudes and keeps
// its partials turning at their measured rates; Formant Shift moves the
// spectral envelope (a 17-bin moving average) while every bin keeps its own
// phase. Both tilt the spectrum and scale the output. Every input sample
// leaves exactly 1024 samples later, the latency the slot reports.
#include "engine/effects/ExpandedFx.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Feeds each channel through a ring buffer and, once per hop, takes its newest window to the
// frequency domain, reshapes bin magnitudes and phases, and adds the result into a second ring
// that later calls read out. Both channels share one ring index and one window, while freeze state
// and phase history belong to each channel. The index moves on after both channels are done, since
// the frame code reads it to locate the newest sample.
constexpr double twoPiD = 6.283185307179586;
constexpr float twoPi = 6.2831855f;
constexpr float halfPi = 1.5707964f;
constexpr int frameSize = SpectralChannel::size;
constexpr int binCount = SpectralChannel::bins;

// A NaN part becomes zero here because the inverse transform would spread one bad bin over the
// whole frame.
inline std::complex<float> polarOrZero(float magnitude, float phase) noexcept
{
    float re = magnitude * std::cos(phase);
    float im = magnitude * std::sin(phase);
    if (std::isnan(re))
        re = 0.0f;
    if (std::isnan(im))
        im = 0.0f;
    return {re, im};
}
} // namespace

// In-place radix-2 transform: bit-reversed reordering, then butterflies of doubling size. The 10
// bits must match a frame of 1024. Only the inverse divides by the size, so a forward and inverse
// pair returns the input.
void ExpandedFx::fft(std::array<std::complex<float>, SpectralChannel::size>& data, bool inverse) noexcept
{
    constexpr int bits = 10;
    for (int i = 0; i < frameSize; ++i)
    {
        int rev = 0;
        for (int b = 0; b < bits; ++b)
            rev |= ((i >> b) & 1) << (bits - 1 - b);
        // Swapping only from the smaller index keeps the second visit from undoing it; 1 trades
        // places with 512.
        if (i < rev)
            std::swap(data[static_cast<std::size_t>(i)], data[static_cast<std::size_t>(rev)]);
    }
    const float sign = inverse ? 1.0f : -1.0f;
    for (int size = 2; size <= frameSize; size <<= 1)
    {
        const float angle = sign * static_cast<float>(twoPiD / size);
        const std::complex<float> step(std::cos(angle), std::sin(angle));
        const int half = size / 2;
        for (int start = 0; start < frameSize; start += size)
        {
            std::complex<float> twiddle(1.0f, 0.0f);
            for (int j = start; j < start + half; ++j)
            {
                auto& a = data[static_cast<std::size_t>(j)];
                auto& b = data[static_cast<std::size_t>(j + half)];
                const std::complex<float> t = twiddle * b;
                b = a - t;
                a = a + t;
                twiddle *= step;
            }
        }
    }
    if (inverse)
        for (auto& x : data)
            x *= 1.0f / static_cast<float>(frameSize);
}

void ExpandedFx::spectral(float& left, float& right) noexcept
{
    SpectralState& s = spectralState;
    const auto index = static_cast<std::size_t>(s.index);
    // The first frame waits for count 1023, when 1024 samples have been counted from zero; the
    // next follow at 1279 and 1535.
    const bool frameDue = sampleCounter > 1022 && sampleCounter % 256 == 255;
    float* io[2] = {&left, &right};
    for (int c = 0; c < 2; ++c)
    {
        SpectralChannel& ch = s.channels[static_cast<std::size_t>(c)];
        const float x = *io[c];
        // Activity is -1 while idle, starts at 1 on the first audible sample, then counts samples
        // up to 2048.
        if (ch.activity >= 0)
            ch.activity = std::min(ch.activity + 1, 2048);
        else if (std::fabs(x) > 0.00001f)
            ch.activity = 1;
        ch.input[index] = x;
        // Read and clear before the frame runs: its last output sample lands in this same slot, to
        // be heard one full turn later.
        const float y = ch.overlapAdd[index];
        ch.overlapAdd[index] = 0.0f;
        if (frameDue)
            spectralFrame(ch);
        *io[c] = y;
    }
    s.index = (s.index + 1) & (frameSize - 1);
}

void ExpandedFx::spectralFrame(SpectralChannel& s) noexcept
{
    const int i0 = spectralState.index;
    auto& X = s.transform;
    const auto& hann = spectralState.window;
    for (int j = 0; j < frameSize; ++j)
        X[static_cast<std::size_t>(j)] = {hann[static_cast<std::size_t>(j)] * s.input[static_cast<std::size_t>((i0 + 1 + j) & (frameSize - 1))], 0.0f};
    fft(X, false);

    const int mode = parameters.mode;
    const bool hold = mode == 0 && controls[0] >= 0.5f;
    // Uses the frozen flag left by the previous frame, so the capturing frame still stores its own
    // magnitudes and phases.
    const bool update = mode == 1 || !(s.frozen && hold);

    std::array<float, binCount> magnitude {}, phase {}, envelope {};
    double energy = 0.0;
    for (int k = 0; k < binCount; ++k)
    {
        const auto& z = X[static_cast<std::size_t>(k)];
        magnitude[static_cast<std::size_t>(k)] = std::hypot(z.real(), z.imag());
        energy += static_cast<double>(z.real()) * z.real() + static_cast<double>(z.imag()) * z.imag();
    }
    // Moving average of up to 17 bins, from a running sum.
    {
        double sum = 0.0;
        for (int m = 0; m <= 8; ++m)
            sum += magnitude[static_cast<std::size_t>(m)];
        // The divisor shrinks at the edges: bin 0 averages 9 bins, bin 8 averages 17.
        for (int k = 0; k < binCount; ++k)
        {
            const int lo = std::max(k - 8, 0), hi = std::min(k + 8, binCount - 1);
            envelope[static_cast<std::size_t>(k)] = static_cast<float>(sum / (hi - lo + 1));
            if (k + 9 < binCount)
                sum += magnitude[static_cast<std::size_t>(k + 9)];
            if (k - 8 >= 0)
                sum -= magnitude[static_cast<std::size_t>(k - 8)];
        }
    }

    for (int k = 0; k < binCount; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        const auto& z = X[u];
        const float phi = std::atan2(z.imag(), z.real());
        const float d = phi - s.previousPhase[u];
        // Refreshed even while frozen, so that after release the difference again spans exactly
        // one hop.
        s.previousPhase[u] = phi;
        phase[u] = phi;
        if (update)
        {
            // Bin k turns k quarter-cycles per 256-sample hop. The wrapped deviation recovers the
            // true advance: for k = 5, expected is 7.854, and a difference of 1.7 gives 7.854 +
            // 0.129 = 7.983.
            const float expected = static_cast<float>(k) * halfPi;
            s.phaseAdvance[u] = expected + std::remainder(d - expected, twoPi);
            s.frozenMagnitude[u] = magnitude[u];
            s.synthesisPhase[u] = phi;
        }
        else
        {
            // Wrapping keeps the phase small, so a long hold loses no float precision.
            s.synthesisPhase[u] = std::remainder(s.synthesisPhase[u] + s.phaseAdvance[u], twoPi);
        }
    }

    if (hold)
    {
        // Capture waits until 1024 samples have passed since onset, so the window is not partly
        // leading silence.
        if (energy > 0.00001 && update && s.activity > 1023)
            s.frozen = true;
    }
    else
    {
        s.frozen = false;
    }
    // A quiet frame rearms onset detection, but not during a freeze, which must outlast its input.
    if (!s.frozen && energy <= 0.00001)
        s.activity = -1;

    const float tilt = controls[2];
    const float ratio = std::exp2(controls[3] / 12.0f);
    const float blur = controls[1] / 100.0f;
    const auto& F = s.frozenMagnitude;
    for (int k = 0; k < binCount; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        // Tilt pivots at bin 256: at 6 dB, bin 0 gets -3 dB and bin 512 gets +3 dB.
        const auto g = static_cast<float>(std::pow(10.0, (k / 512.0 - 0.5) * tilt / 20.0));
        float M, ph;
        if (mode == 1)
        {
            // At +12 semitones the ratio is 2, so bin 100 takes the envelope of bin 50. Shifting
            // down can read past the top, where both neighbours clamp to the last bin and the
            // value stays flat.
            const float w = static_cast<float>(k) / ratio;
            const float fw = std::floor(w);
            const int i = std::clamp(static_cast<int>(fw), 0, binCount - 1);
            const float lo = envelope[static_cast<std::size_t>(i)];
            const float hi = envelope[static_cast<std::size_t>(std::min(i + 1, binCount - 1))];
            const float e = lo + (hi - lo) * (w - fw);
            M = magnitude[u] * std::clamp(e / std::max(envelope[u], 0.00001f), 0.0f, 8.0f);
            ph = phase[u];
        }
        else
        {
            float target;
            if (k == 0)
                target = 0.5f * (F[0] + F[1]);
            else if (k == binCount - 1)
                target = 0.5f * (F[binCount - 2] + F[binCount - 1]);
            else
                target = 0.5f * (F[u - 1] + F[u + 1]);
            // Blurs a copy, leaving the held magnitudes intact, so the smear does not build up
            // from frame to frame.
            M = F[u] + blur * (target - F[u]);
            ph = s.synthesisPhase[u];
        }
        X[u] = polarOrZero(M * g, ph);
    }
    // Conjugate symmetry makes the inverse transform real. The first and last bins have no mirror
    // partner, so their imaginary parts are zeroed instead.
    for (int k = 1; k < binCount - 1; ++k)
        X[static_cast<std::size_t>(frameSize - k)] = std::conj(X[static_cast<std::size_t>(k)]);
    X[0].imag(0.0f);
    X[static_cast<std::size_t>(binCount - 1)].imag(0.0f);
    fft(X, true);

    // Squared Hann windows at a quarter-frame hop sum to 1.5, which the 2/3 cancels.
    const auto gain = static_cast<float>(2.0 / 3.0 * std::pow(10.0, controls[4] / 20.0));
    for (int j = 0; j < frameSize; ++j)
        s.overlapAdd[static_cast<std::size_t>((i0 + 1 + j) & (frameSize - 1))] += hann[static_cast<std::size_t>(j)] * X[static_cast<std::size_t>(j)].real() * gain;
}
} // namespace tembra
