// Frame layout detection and extraction for single-file wavetables.
#include "engine/oscillators/WavetableFrameDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tembra
{
namespace
{
// Turns a flat run of samples into equal frames in two stages, linked by nothing but a
// WavetableFrameLayout. The layout comes either from fromExplicitLayout, which accepts a declared
// shape on an exact match, or from detect, which scores these sizes and keeps the lowest total.
// Scoring goes through scoreCandidate, which weighs seams, differences between neighbouring frames
// and, through positiveCorrelation, cycles repeated inside a frame. Long audio with no convincing
// multi-frame reading is marked sampledAudio, and extractFrames then takes windowed snapshots
// instead of cutting at frame boundaries.
constexpr int candidateSizes[] = {128, 256, 512, 1024, 2048, 4096};
// Runs parallel to candidateSizes, index by index, and detect loops over exactly six entries of
// both. The bias is added to a score where lower wins, so 2048, which pays nothing, takes near
// ties.
constexpr float sizeBiases[] = {0.048f, 0.036f, 0.024f, 0.012f, 0.0f, 0.012f};
constexpr int scanFrameSize = 2048;

// The v > 0 test comes first because 0 & -1 is also 0 and would otherwise count as a power of two.
bool isPowerOfTwo(int v) noexcept { return v > 0 && (v & (v - 1)) == 0; }
} // namespace

std::optional<WavetableFrameLayout> WavetableFrameDetector::fromExplicitLayout(std::span<const float> samples,
                                                                                int frameSize, int frameCount)
{
    if (frameSize < 32 || frameSize > maxFrameSize || !isPowerOfTwo(frameSize))
        return std::nullopt;
    if (frameCount < 1 || frameCount > maxFrames)
        return std::nullopt;
    // The range checks above must come first: they keep both casts non-negative and limit the
    // product to 65536 x 256.
    if (samples.size() != static_cast<std::size_t>(frameSize) * static_cast<std::size_t>(frameCount))
        return std::nullopt;
    for (float x : samples)
        if (!std::isfinite(x))
            return std::nullopt;

    WavetableFrameLayout layout;
    layout.frameSize = frameSize;
    layout.sourceFrames = frameCount;
    layout.frames = frameCount;
    layout.confidence = 1.0f;
    layout.score = 0.0f;
    layout.exactLength = true;
    layout.sampledAudio = false;
    return layout;
}

// Normalised correlation of a frame's start with its own later part, pooled over at most 12
// frames. The shifted sample never leaves its frame, so the overlap shrinks as the offset grows.
float WavetableFrameDetector::positiveCorrelation(std::span<const float> samples, int offset, int frameSize,
                                                  int frameCount)
{
    if (offset <= 0 || frameCount <= 0 || offset >= frameSize)
        return 0.0f;
    const std::size_t n = samples.size();
    const std::size_t S = static_cast<std::size_t>(frameSize);
    const std::size_t o = static_cast<std::size_t>(offset);
    // Thins long frames to roughly 96 points. Size 2048 gives a step of 21, and at offset 1024
    // that leaves 49 pairs in a frame.
    const std::size_t step = static_cast<std::size_t>(std::max(1, frameSize / 96));
    double sumAB = 0.0, sumAA = 0.0, sumBB = 0.0;
    std::size_t pairs = 0;
    const int frames = std::min(frameCount, 12);
    for (int f = 0; f < frames; ++f)
    {
        const std::size_t base = static_cast<std::size_t>(f) * S;
        for (std::size_t m = 0; o + m * step < S; ++m)
        {
            const std::size_t ib = base + o + m * step;
            // Testing this index is enough, because the unshifted one is smaller by the offset.
            if (ib >= n)
                break;
            const double a = samples[base + m * step];
            const double b = samples[ib];
            sumAB += a * b;
            sumAA += a * a;
            sumBB += b * b;
            ++pairs;
        }
    }
    // Near silence would make the divisor below meaningless. The negated comparisons are also true
    // for NaN sums, which therefore return 0, while infinite samples pass and can produce a NaN in
    // r.
    if (pairs == 0 || !(sumAA > 1.0e-12) || !(sumBB > 1.0e-12))
        return 0.0f;
    const double r = sumAB / std::sqrt(sumAA * sumBB);
    // NaN stays NaN (and loses in detect); a negative likeness counts as none.
    if (std::isnan(r))
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(std::clamp(r, 0.0, 1.0));
}

float WavetableFrameDetector::scoreCandidate(std::span<const float> samples, int frameSize, int frameCount)
{
    if (frameCount < 1 || frameSize < 1)
        return 0.0f;
    const std::size_t n = samples.size();
    const std::size_t S = static_cast<std::size_t>(frameSize);
    const std::size_t k = static_cast<std::size_t>(frameCount);

    // 1. Peak over a bounded stride.
    const std::size_t d = std::max<std::size_t>(1, n / 32768);
    // Looks at about 32768 samples or somewhat more: a million samples are read at every 30th. A
    // peak between those points is missed, so the ratios below may exceed 1.
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; i += d)
        peak = std::max(peak, std::abs(samples[i]));
    // The floor keeps silent input from dividing by zero in the seam and difference sums.
    peak = std::max(peak, 1.0e-5f);

    // 2. Seam error: a single cycle starts and ends close together.
    double seamSum = 0.0;
    std::size_t seamCount = 0;
    for (std::size_t f = 0; f < std::min<std::size_t>(k, 64); ++f)
    {
        const std::size_t last = f * S + S - 1;
        if (last >= n)
            break;
        seamSum += static_cast<double>(std::abs(samples[f * S] - samples[last]) / peak);
        ++seamCount;
    }
    const double seamError = seamCount > 0 ? seamSum / static_cast<double>(seamCount) : 0.0;

    // 3. Frame difference: neighbouring frames of a wavetable are alike.
    double diffSum = 0.0;
    std::size_t diffCount = 0;
    if (k > 1)
    {
        // Compares about 64 points per pair of neighbours and at most 32 pairs, so the cost stays
        // bounded for long files.
        const std::size_t e = std::max<std::size_t>(1, S / 64);
        const std::size_t pairCount = std::min<std::size_t>(k - 1, 32);
        for (std::size_t p = 0; p < pairCount; ++p)
        {
            for (std::size_t j = 0; j < S; j += e)
            {
                const std::size_t second = (p + 1) * S + j;
                if (second >= n)
                    break;
                diffSum += static_cast<double>(std::abs(samples[p * S + j] - samples[second]) / peak);
                ++diffCount;
            }
        }
    }
    const double frameDifference = diffCount > 0 ? diffSum / static_cast<double>(diffCount) : 0.0;

    // 4. Repetition: a frame that resembles itself shifted by a half or a
    // quarter holds several cycles.
    float repetition = 0.0f;
    // Size 128 gets no repetition penalty and 256 is tested at the half shift alone. The quarter
    // shift counts for less: a half of 0.5 and a quarter of 0.9 give max(0.5, 0.675).
    if (frameSize >= 256)
    {
        const float h = positiveCorrelation(samples, frameSize / 2, frameSize, frameCount);
        float q = 0.0f;
        if (frameSize >= 512)
            q = 0.75f * positiveCorrelation(samples, frameSize / 4, frameSize, frameCount);
        // NaN is tested before std::max, whose result with a NaN depends on argument order.
        repetition = std::isnan(h) || std::isnan(q) ? std::numeric_limits<float>::quiet_NaN() : std::max(h, q);
    }

    // Frame difference dominates. A seam error of 0.2, a difference of 0.1 and a repetition of 0.4
    // give 0.006 + 0.075 + 0.1 = 0.181.
    const float structural = static_cast<float>(0.03 * seamError + 0.75 * frameDifference);
    const float score = structural + 0.25f * repetition;
    if (std::isnan(score))
        return score;
    return std::clamp(score, 0.0f, 1.0f);
}

WavetableFrameLayout WavetableFrameDetector::detect(std::span<const float> samples)
{
    WavetableFrameLayout layout; // 2048, one frame, both flags false
    const std::size_t n = samples.size();
    if (n == 0)
    {
        layout.confidence = 0.0f;
        layout.score = 1.0f;
        return layout;
    }
    // An exact candidate length is taken as one cycle without looking at the samples.
    for (int size : candidateSizes)
    {
        if (n == static_cast<std::size_t>(size))
        {
            layout.frameSize = size;
            layout.sourceFrames = 1;
            layout.frames = 1;
            layout.confidence = 0.92f;
            layout.score = 0.05f;
            layout.exactLength = true;
            return layout;
        }
    }

    // Used when no size wins: 100 samples become one frame of 100.
    const int fallbackSize = static_cast<int>(std::min<std::size_t>(n, scanFrameSize));
    int bestSize = 0;
    std::size_t bestCount = 1;
    float bestScore = std::numeric_limits<float>::max();

    if (n >= 128)
    {
        for (int c = 0; c < 6; ++c)
        {
            const int S = candidateSizes[c];
            if (n < static_cast<std::size_t>(S))
                break;
            const std::size_t k = n / static_cast<std::size_t>(S);
            const float r = static_cast<float>(n % static_cast<std::size_t>(S)) / static_cast<float>(S);
            // A leftover above 12 percent of a frame rules the size out unless a single frame
            // fits. With 10300 samples, 2048 leaves 60 (0.03) and is scored, while 4096 leaves
            // 2108 (0.51) and is skipped.
            if (!(k == 1 || r <= 0.12f))
                continue;
            // The frame count passed to the scorer saturates; it only ever
            // reads the first 64 frames.
            const int kArg = static_cast<int>(std::min<std::size_t>(k, 1u << 30));
            // Rounds once, as the determinism rule demands; a separate multiply and add could
            // change the last bit of stored results.
            float adjusted = std::fma(0.32f, r, scoreCandidate(samples, S, kArg));
            adjusted += sizeBiases[c];
            if (k == 1)
                adjusted += 0.035f;
            // Strictly less, so a tie keeps the smaller size tried earlier, and a NaN score can
            // never win.
            if (adjusted < bestScore)
            {
                bestSize = S;
                bestCount = k;
                bestScore = adjusted;
            }
        }

        if (n > 4096 && (bestSize == 0 || bestCount == 1))
        {
            // Rounds up, so 5000 samples count as 3 source frames although the last is partial.
            const std::size_t source = (n + scanFrameSize - 1) / scanFrameSize;
            layout.sampledAudio = true;
            layout.frameSize = scanFrameSize;
            layout.sourceFrames = static_cast<std::int32_t>(std::min<std::size_t>(source, 0x7fffffff));
            layout.frames = static_cast<std::int32_t>(std::min<std::size_t>(source, maxFrames));
            layout.confidence = 0.0f;
            layout.score = 1.0f;
            layout.exactLength = false;
            return layout;
        }
    }

    layout.frameSize = bestSize != 0 ? bestSize : std::max(fallbackSize, 1);
    layout.sourceFrames = static_cast<std::int32_t>(std::min<std::size_t>(bestCount, 0x7fffffff));
    layout.frames = static_cast<std::int32_t>(std::min<std::size_t>(bestCount, maxFrames));
    layout.exactLength = n % static_cast<std::size_t>(layout.frameSize) == 0;
    layout.score = bestSize != 0 ? std::clamp(bestScore, 0.0f, 1.0f) : 1.0f;
    // Confidence reaches 0 at a score of about 0.61; a score of 0.2 gives 0.67.
    layout.confidence = std::clamp(1.0f - 1.65f * layout.score, 0.0f, 1.0f);
    return layout;
}

// Every returned frame has exactly frameSize samples, but there can be fewer frames than the
// layout asks for when a start falls past the end of the data.
std::vector<std::vector<float>> WavetableFrameDetector::extractFrames(std::span<const float> samples,
                                                                      const WavetableFrameLayout& layout)
{
    std::vector<std::vector<float>> result;
    const std::size_t n = samples.size();
    // No layout, declared or detected, has frames above 65536 samples; a
    // larger one (say from a damaged sidecar) is unusable, not an allocation.
    if (n == 0 || layout.frameSize < 1 || layout.frameSize > maxFrameSize || layout.sourceFrames < 1)
        return result;

    const int count = std::min(std::max(layout.frames, 1), maxFrames);
    // At least 1, so a single frame does not divide by zero when positions are spread below.
    const int divisor = std::max(count, 2) - 1;
    const std::size_t S = static_cast<std::size_t>(layout.frameSize);
    result.reserve(static_cast<std::size_t>(count));

    // Stays empty for ordinary wavetables, which is how the loop below knows not to window.
    // One-sample frames are excluded because S - 1 is the divisor.
    std::vector<float> window;
    if (layout.sampledAudio && S >= 2)
    {
        window.resize(S);
        for (std::size_t m = 0; m < S; ++m)
            window[m] = static_cast<float>(
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(S - 1)));
    }

    for (int i = 0; i < count; ++i)
    {
        std::size_t start = 0;
        if (layout.sampledAudio)
        {
            const double span = static_cast<double>(n > S ? n - S : 0);
            // Spreads snapshots from the first sample to the last full window. With 10000 samples
            // and 5 frames of 2048 the starts are 0, 1988, 3976, 5964 and 7952.
            start = static_cast<std::size_t>(std::round(static_cast<double>(i) * span / divisor));
        }
        else
        {
            std::size_t j = static_cast<std::size_t>(i);
            // Thins evenly when the source holds more frames than may be kept: 511 frames cut to
            // 256 take 0, 2, 4 and so on up to 510.
            if (layout.sourceFrames > count)
                j = static_cast<std::size_t>(
                    std::round(static_cast<double>(i) / divisor * static_cast<double>(layout.sourceFrames - 1)));
            start = S * j;
        }
        // Must precede the unsigned n - start below; it also guarantees that taken is at least 1,
        // so frame[taken - 1] exists.
        if (start >= n)
            break;

        std::vector<float> frame(S);
        const std::size_t taken = std::min(n - start, S);
        std::copy(samples.begin() + static_cast<std::ptrdiff_t>(start),
                  samples.begin() + static_cast<std::ptrdiff_t>(start + taken), frame.begin());
        // Holding the last sample avoids a jump to zero inside a short final frame.
        std::fill(frame.begin() + static_cast<std::ptrdiff_t>(taken), frame.end(), frame[taken - 1]);
        if (!window.empty())
            for (std::size_t m = 0; m < S; ++m)
                frame[m] *= window[m];
        result.push_back(std::move(frame));
    }
    return result;
}
} // namespace tembra
