// Spectrum pitch echo: grain pairs on the shared history, tone, octave feedback.
#include "engine/effects/ChromaPitchEcho.h"

#include "engine/effects/FxPitchKernel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tembra
{
namespace
{
// Half-turn factor for the filter angles in set() and the crossfade weight in grain().
constexpr double pi = 3.141592653589793;
constexpr std::uint32_t seed = 0x71F62D83u;

inline double frac(double x) noexcept
{
    return x - std::floor(x);
}

// Zeroes non-finite and subnormal values, so one bad sample cannot circulate in the tone filter's
// states and a decaying tail ends at exact zero.
inline float kept(float v) noexcept
{
    return (std::isfinite(v) && std::fabs(v) >= FLT_MIN) ? v : 0.0f;
}
} // namespace

void SpectrumPitchEcho::prepare(double newSampleRate) noexcept
{
    (void)FxPitchKernel::table(); // built here, only read on the audio thread
    sampleRate = std::clamp(std::isfinite(newSampleRate) ? newSampleRate : 48000.0, 8000.0, 384000.0);
    // The next set() then misses its early return unless all eight incoming values are -1, so
    // coefficients and delays are recomputed for the new rate.
    lastValues.fill(-1.0f);
    reset();
}

void SpectrumPitchEcho::reset() noexcept
{
    for (auto& v : voices)
    {
        // At phase 0.25 both grains weigh the same: sin²(pi/4) = 0.5, and the second grain sits at
        // 0.75.
        v.phase = 0.25;
        v.jitterA = 0.0;
        v.jitterB = 0.0;
    }
    for (auto& t : toneSets)
        t.states = {};
    randomState = seed;
}

void SpectrumPitchEcho::set(const std::array<float, 32>& v, int newMode, int maxDelaySamples) noexcept
{
    // Compares only the eight values this effect uses, since lastValues sets the length; unchanged
    // settings skip the trigonometry and exponentials below.
    if (newMode == mode && std::equal(lastValues.begin(), lastValues.end(), v.begin()))
        return;
    std::copy_n(v.begin(), 8, lastValues.begin());
    mode = std::clamp(newMode, 0, 2);

    const auto finite = [](float x, float fallback) { return std::isfinite(x) ? static_cast<double>(x) : fallback; };
    feedback = static_cast<float>(std::clamp(finite(v[2], 0.0f) * 0.01, 0.0, 1.0));
    jitterSamples = std::max(0.001 * sampleRate * finite(v[3], 0.0f), 0.0);

    // Tone: high-pass at value 5, low-pass at value 6 (Q 1/sqrt 2).
    const auto angle = [this](double f) {
        // The 0.45 ceiling keeps the angle at or below 0.9 pi, short of Nyquist; at 48000 Hz the
        // limit is 21600 Hz.
        const double hz = !(f >= 10.0) ? 10.0 : std::min(f, 0.45 * sampleRate);
        return 2.0 * pi * hz / sampleRate;
    };
    const double wh = angle(finite(v[4], 20.0f));
    const double wl = angle(finite(v[5], 20000.0f));
    Biquad hp, lp;
    {
        // All coefficients are divided by n so that process-time code needs no a0. The three b
        // terms sum to zero, which blocks DC; in the low-pass below they match the denominator's
        // sum, giving unity gain at DC.
        const double c = std::cos(wh), alpha = std::sin(wh) / std::sqrt(2.0), n = 1.0 + alpha;
        hp.b0 = hp.b2 = static_cast<float>((1.0 + c) / 2.0 / n);
        hp.b1 = static_cast<float>(-(1.0 + c) / n);
        hp.a1 = static_cast<float>(-2.0 * c / n);
        hp.a2 = static_cast<float>((1.0 - alpha) / n);
    }
    {
        const double c = std::cos(wl), alpha = std::sin(wl) / std::sqrt(2.0), n = 1.0 + alpha;
        lp.b0 = lp.b2 = static_cast<float>((1.0 - c) / 2.0 / n);
        lp.b1 = static_cast<float>((1.0 - c) / n);
        lp.a1 = static_cast<float>(-2.0 * c / n);
        lp.a2 = static_cast<float>((1.0 - alpha) / n);
    }
    // Only coefficients are replaced; the states carry on, so a tone change does not restart the
    // filters.
    for (auto& t : toneSets)
    {
        t.highPass = hp;
        t.lowPass = lp;
    }

    // Voices.
    const double h = finite(v[7], 0.0f) * 0.01;
    const double octave = mode == static_cast<int>(Mode::upperFeedback) ? 12.0 : -12.0;
    const double time = finite(v[0], 500.0f);
    const double offset = finite(v[6], 0.0f);
    // Raised to 8 so the clamps below keep their lower bound no higher than the upper one, which
    // std::clamp requires.
    const double maxDelay = std::max(static_cast<double>(maxDelaySamples), 8.0);
    // The offset is shared between the sides: 500 ms with a 20 ms offset gives 490 ms left and 510
    // ms right, or 23521 and 24481 samples at 48000 Hz.
    const double delayLeft = std::clamp(1.0 + 0.001 * sampleRate * (time - 0.5 * offset), 8.0, maxDelay);
    const double delayRight = std::clamp(1.0 + 0.001 * sampleRate * (time + 0.5 * offset), 8.0, maxDelay);
    const double pitch = finite(v[1], 0.0f);
    const double semitones[4] = {pitch - h / 2, pitch + h / 2, octave - h / 2, octave + h / 2};
    const double delays[4] = {delayLeft, delayRight, delayLeft, delayRight};
    for (std::size_t i = 0; i < 4; ++i)
    {
        Voice& voice = voices[i];
        voice.semitones = semitones[i];
        voice.delaySamples = delays[i];
        voice.ratio = std::exp2(voice.semitones / 12.0);
        const double a = std::fabs(voice.semitones);
        // Larger shifts get longer grains: 7 semitones uses 0.06 s (2880 samples at 48000 Hz), an
        // octave 0.12 s (5760).
        const double seconds = a < 4.0 ? 0.03 : (a < 8.0 ? 0.06 : (a < 16.0 ? 0.12 : 0.24));
        const double grainLength = seconds * sampleRate;
        // A grain swings up to half a window around the delay, so the cap keeps its shortest read
        // at 8 samples: delay 1000 allows a window of 1984, and 1000 - 992 = 8. The window is at
        // least 8, so grain() can divide by it.
        voice.windowSamples = grainLength < 8.0 ? 8.0 : std::min(grainLength, std::max(2.0 * (voice.delaySamples - 8.0), 8.0));
        kernelSets[i] = FxPitchKernel::setForRatio(voice.ratio);
    }
}

// Xorshift step; the low 24 bits are scaled to a value from -1 up to just below 1. A nonzero state
// stays nonzero, so the seed must not be 0.
double SpectrumPitchEcho::drawJitter() noexcept
{
    std::uint32_t x = randomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomState = x;
    return static_cast<double>(x & 0xFFFFFFu) * 0x1p-23 - 1.0;
}

// Two taps half a cycle apart sweep the delay line and crossfade. Each sample moves the delay by
// (1 - ratio) at full sweep, so ratio 2 shortens it by one sample per sample and the read runs at
// double speed. The voice must be an element of voices, because its address selects the kernel
// set.
float SpectrumPitchEcho::grain(Voice& voice, int channel, const FxHistoryView& view) noexcept
{
    const double w = voice.windowSamples;
    const double p = voice.phase;
    const double j = jitterSamples;
    double increment = (1.0 - voice.ratio) / w;
    // At ratio 1 nothing sweeps, so without jitter one plain read is enough and the phase holds.
    // With jitter the phase must still run, since new offsets are drawn only when it wraps.
    if (increment == 0.0)
    {
        if (j == 0.0)
            return view.read(channel, voice.delaySamples);
        increment = 1.0 / w;
    }
    // Fades the sweep in over the first 0.03 semitones, e.g. 0.015 gives half depth, so it reaches
    // zero together with the shift.
    const double m = std::min(std::fabs(voice.semitones) / 0.03, 1.0);
    const double p1 = p;
    const double p2 = frac(p + 0.5);
    // The floor is applied after jitter, which can be negative and pull the read closer than the
    // window cap allows for.
    const double r1 = std::max(voice.delaySamples + m * w * (p1 - 0.5) + j * voice.jitterA, 8.0);
    const double r2 = std::max(voice.delaySamples + m * w * (p2 - 0.5) + j * voice.jitterB, 8.0);

    float tap1 = 0.0f, tap2 = 0.0f;
    // Ratio 1.02 is about 0.34 semitones up; smaller or downward shifts, and quality off, use the
    // view's own read.
    if (voice.ratio > 1.02 && view.quality)
    {
        const auto& rows = FxPitchKernel::table()[static_cast<std::size_t>(
            kernelSets[static_cast<std::size_t>(&voice - voices.data())])];
        const float* line = channel == 0 ? view.left : view.right;
        const auto kernel = [&rows, &view, line](double position) {
            const double kd = std::ceil(position);
            // The distance up to the next whole delay picks one of 64 rows: position 100.25 gives
            // kd = 101 and row 48. The clamp keeps rounding from leaving the table.
            const int row = std::clamp(static_cast<int>(std::floor((kd - position) * 64.0)), 0, 63);
            const auto k0 = static_cast<int>(kd);
            const auto& taps = rows[static_cast<std::size_t>(row)];
            float sum = 0.0f;
            for (int k = 0; k < FxPitchKernel::taps; ++k)
                sum += taps[static_cast<std::size_t>(k)] * view.at(line, k0 + 7 - k);
            return sum;
        };
        tap1 = kernel(r1);
        tap2 = kernel(r2);
    }
    else
    {
        tap1 = view.read(channel, r1);
        tap2 = view.read(channel, r2);
    }
    // The weights sum to 1, and each tap's weight is zero where its own phase wraps, which hides
    // the jump in its delay.
    const double s = std::sin(pi * p);
    const double weight = s * s;
    const auto out = static_cast<float>(weight * tap1 + (1.0 - weight) * tap2);

    const double next = frac(p + increment);
    if (j > 0.0)
    {
        // A phase step over half a cycle can only be a wrap, in either direction. Redrawing the
        // offset there changes it while that tap is nearly silent.
        if (std::fabs(next - p1) > 0.5)
            voice.jitterA = drawJitter();
        if (std::fabs(frac(next + 0.5) - p2) > 0.5)
            voice.jitterB = drawJitter();
    }
    voice.phase = next;
    return out;
}

// Runs high-pass then low-pass as transposed direct form II sections. Each set and channel has its
// own states, so the octave path does not disturb the main one.
float SpectrumPitchEcho::tone(int set, int channel, float input) noexcept
{
    ToneSet& t = toneSets[static_cast<std::size_t>(set & 1)];
    auto& st = t.states[static_cast<std::size_t>(channel & 1)];
    float x = input;
    const Biquad* sections[2] = {&t.highPass, &t.lowPass};
    for (std::size_t i = 0; i < 2; ++i)
    {
        const Biquad& b = *sections[i];
        auto& s = st[i];
        const float y = kept(b.b0 * x + s[0]);
        s[0] = kept(b.b1 * x - b.a1 * y + s[1]);
        s[1] = kept(b.b2 * x - b.a2 * y);
        x = y;
    }
    return x;
}

void SpectrumPitchEcho::process(float& left, float& right, const History& history) noexcept
{
    // With feedback at 0 the octave voices are skipped, and their phases and filter states hold
    // until it returns.
    const bool octavePath = mode != static_cast<int>(Mode::standard) && feedback > 0.0f;
    float* writes[2] = {history.writeLeft, history.writeRight};
    float* io[2] = {&left, &right};
    float outputs[2] = {};
    for (int c = 0; c < 2; ++c)
    {
        const auto cc = static_cast<std::size_t>(c);
        // Voices read the history before this sample is written below. The octave signal reaches
        // the output only later, through the history, as y alone is returned.
        const float y = tone(0, c, grain(voices[cc], c, history.view));
        const float f = octavePath ? tone(1, c, grain(voices[2 + cc], c, history.view)) : y;
        const float w = *io[c] + feedback * f;
        // Feedback may reach 1.0, so the bound stops the loop from growing without limit, and a
        // non-finite sum is stored as silence rather than recirculated.
        if (writes[c] != nullptr)
            *writes[c] = std::isfinite(w) ? std::clamp(w, -32.0f, 32.0f) : 0.0f;
        outputs[c] = y;
    }
    left = outputs[0];
    right = outputs[1];
}
} // namespace tembra
