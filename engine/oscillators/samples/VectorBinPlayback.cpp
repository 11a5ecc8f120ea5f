/*
 * Resynthesises a sample from its spectral frames, so that pitch and scan speed are independent.
 * process() moves a scan position through the frames once per hop and schedules one frame there;
 * synthesize() blends the two nearest frames, applies the bin gains, advances the running phases
 * and overlap-adds the inverse transform into a ring. The ring is read at the pitch ratio and
 * cleared behind the reader. A new note needs reset() first, since the ring, phases and heads
 * carry over between calls. The transform tables are shared by all players.
 */
#include "engine/oscillators/samples/VectorBinPlayback.h"

#include "engine/oscillators/samples/SampleMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tembra
{
using sampleMath::wrapNonNegative;
using sampleMath::finiteOr;
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;

// Linear interpolation that never leaves the range of its two ends.
double monotoneLerp(double a, double b, double t) noexcept
{
    // Rounding can carry the sum just past an end, which the clamp takes back. NaN passes through,
    // so the callers test for finite values.
    const double y = a + t * (b - a);
    return std::clamp(y, std::min(a, b), std::max(a, b));
}

} // namespace

SpectralTransformPlan::SpectralTransformPlan()
{
    // Bit reversal by the reverse-carry increment.
    int reversed = 0;
    for (int i = 0; i < size; ++i)
    {
        bitReversal[static_cast<std::size_t>(i)] = reversed;
        int bit = size >> 1;
        // Adds one at the top bit and carries downwards: a size of 8 would give 0, 4, 2, 6, 1, 5,
        // 3, 7. After the last index all bits are set, and bit > 0 ends the carry.
        while (bit > 0 && (reversed & bit) != 0)
        {
            reversed ^= bit;
            bit >>= 1;
        }
        reversed |= bit;
    }
    // The factors for half length b fill slots b to 2b - 1, so all stages share one array and slot
    // 0 stays unused. This needs a size that is a power of two.
    for (int b = 1; b < size; b *= 2)
    {
        // The positive angle makes this the inverse direction. The running product stays in
        // double, so rounding builds up less than it would in the stored floats.
        const std::complex<double> rotation {std::cos(std::numbers::pi / b), std::sin(std::numbers::pi / b)};
        std::complex<double> w {1.0, 0.0};
        for (int k = 0; k < b; ++k)
        {
            twiddles[static_cast<std::size_t>(b + k)] = std::complex<float>(static_cast<float>(w.real()),
                                                                            static_cast<float>(w.imag()));
            w *= rotation;
        }
    }
    // Dividing by size belongs here because inverseTransform does not scale. The cosine's period
    // is size, not size - 1, so Hann windows a quarter apart add up to a constant.
    for (int n = 0; n < size; ++n)
        window[static_cast<std::size_t>(n)] =
            static_cast<float>((2.0 / 3.0) * (0.5 - 0.5 * std::cos(twoPi * n / size)) / size);
    // One entry more than a full turn, so interpolation can read j + 1 without wrapping.
    for (int n = 0; n <= sineSize; ++n)
        sine[static_cast<std::size_t>(n)] = static_cast<float>(std::sin(twoPi * n / sineSize));
}

const SpectralTransformPlan& SpectralTransformPlan::shared()
{
    // Built once, on the first call, and only read afterwards. The player's constructor makes that
    // call, so the tables exist before process() runs.
    static const SpectralTransformPlan plan;
    return plan;
}

float vectorSpectralMaskGain(const VectorSampleParameters& p, float frequencyHz) noexcept
{
    if (!p.maskOn)
        return 1.0f;
    const double phi = frequencyHz;
    // A logarithmic position along the mask: 1000 Hz gives 0.622, which times 15 is 9.33, between
    // levels 9 and 10. The fallback is the formula's value at 0.001 Hz and serves zero, negative
    // and non-finite frequencies.
    double a = std::isfinite(phi) && phi > 0.001 ? std::log2(1.0 + phi / 5.47963492) / 12.09402392 : 2.1767696e-5;
    // A shift of 100 lowers the lookup by 0.5, moving the mask up by half its range.
    a -= 0.005 * std::clamp(finiteOr(p.maskShift, 0.0), -100.0, 100.0);
    a = std::clamp(a, 0.0, 1.0) * 15.0;
    // At the top a is 15. The cap reads levels 14 and 15 with a weight of 1 instead of going past
    // the array.
    const int i = std::min(static_cast<int>(std::floor(a)), 14);
    const double v = monotoneLerp(p.maskLevels[static_cast<std::size_t>(i)],
                                  p.maskLevels[static_cast<std::size_t>(i + 1)], a - i);
    double g;
    if (!std::isfinite(v))
        g = 1.0;
    else if (v < 0.0)
        g = 8.0;
    else
    {
        // A cubic with unity in the middle: level 0.5 gives 1, 0.25 gives 3.375, 0 gives 8 and 1
        // gives 0. Levels below 0 count as 0, above 1 as 1.
        const double x = 2.0 * (1.0 - std::min(v, 1.0));
        g = x * x * x;
    }
    const double m = std::clamp(finiteOr(p.maskMix, 0.0), 0.0, 1.0);
    return static_cast<float>(1.0 + m * (g - 1.0));
}

// With all levels at 0.5 the mask has a gain of 1 even when on. The full spectral mix removes bins
// outside 20 to 20000 Hz.
VectorSampleParameters defaultSpectralParameters() noexcept
{
    VectorSampleParameters p {};
    p.loopEnd = 1.0f;
    p.keyHigh = 127;
    p.scanRate = 1.0f;
    p.spectralLowHz = 20.0f;
    p.spectralHighHz = 20000.0f;
    p.spectralMix = 1.0f;
    p.maskMix = 1.0f;
    p.maskLevels.fill(0.5f);
    return p;
}

VectorSpectralPlayback::VectorSpectralPlayback() noexcept
    : plan_(&SpectralTransformPlan::shared()), pendingParameters_(defaultSpectralParameters())
{
}

// randomState_ is left alone, so the next start draws a new random position. The rings must be
// zeroed because synthesize() adds to them, and a cleared started_ makes process() seed the phases
// again.
void VectorSpectralPlayback::reset() noexcept
{
    pending_ = false;
    side_ = 0.0f;
    readHead_ = scanPosition_ = analysisPosition_ = 0.0;
    writeHead_ = 0;
    started_ = loopEngaged_ = false;
    ringLeft_.fill(0.0f);
    ringRight_.fill(0.0f);
    for (auto& channel : phases_)
        channel.fill(0.0f);
}

void VectorSpectralPlayback::setIdentity(std::uint32_t seed) noexcept
{
    randomState_ = seed;
    // The product wraps at 32 bits and its top 9 bits give 0..511, so the lookahead is 1..512;
    // seed 1 gives 317. Players with different lookaheads do their transforms at different
    // samples.
    lookahead_ = 1u + ((seed * 2654435761u) >> 23);
}

void VectorSpectralPlayback::updateGains(double analysisRate, const VectorSampleParameters& p) noexcept
{
    const GainKey key {analysisRate, p.spectralLowHz, p.spectralHighHz, p.spectralMix, p.maskOn,
                       p.maskShift,  p.maskMix,       p.maskLevels};
    // The gains are rebuilt only when a value they depend on changes. A stored rate of 0 counts as
    // not yet filled.
    if (key == gainKey_ && gainKey_.analysisRate != 0.0)
        return;
    gainKey_ = key;
    for (int k = 0; k < bins; ++k)
    {
        const double phi = analysisRate * k / SpectralTransformPlan::size;
        // Bins outside the band keep 1 - spectralMix: nothing at 1, three quarters at 0.25. Both
        // edges belong to the band.
        const double band = p.spectralLowHz <= phi && phi <= p.spectralHighHz ? 1.0 : 1.0 - p.spectralMix;
        gains_[static_cast<std::size_t>(k)] =
            static_cast<float>(band * vectorSpectralMaskGain(p, static_cast<float>(phi)));
    }
}

void VectorSpectralPlayback::inverseTransform() noexcept
{
    constexpr int n = SpectralTransformPlan::size;
    for (int i = 0; i < n; ++i)
    {
        const int j = plan_->bitReversal[static_cast<std::size_t>(i)];
        // Each pair is swapped once. Without the test the second visit would undo the first.
        if (j > i)
            std::swap(work_[static_cast<std::size_t>(i)], work_[static_cast<std::size_t>(j)]);
    }
    for (int b = 1; b < n; b *= 2)
        for (int start = 0; start < n; start += 2 * b)
            for (int k = 0; k < b; ++k)
            {
                auto& lower = work_[static_cast<std::size_t>(start + k)];
                auto& upper = work_[static_cast<std::size_t>(start + k + b)];
                const std::complex<float> w = plan_->twiddles[static_cast<std::size_t>(b + k)];
                const std::complex<float> t {w.real() * upper.real() - w.imag() * upper.imag(),
                                             w.real() * upper.imag() + w.imag() * upper.real()};
                // upper comes first, because it needs lower before t is added.
                upper = lower - t;
                lower += t;
            }
}

// Each call moves the phases on by one hop, so frames must be made once each and in the order of
// their offsets.
void VectorSpectralPlayback::synthesize(const SpectralFrameData& analysis, const VectorSampleParameters& p,
                                        double position, std::uint64_t ringOffset) noexcept
{
    const int m = static_cast<int>(analysis.frames.size());
    if (m < 1 || analysis.hopSize < 1)
        return;
    // Position in frames: 1300 at a hopSize of 512 is 2.54, a blend of frames 2 and 3. Past the
    // last frame, that frame is held.
    const double x = std::clamp(finiteOr(position / analysis.hopSize, 0.0), 0.0, m - 1.0);
    const int i0 = static_cast<int>(x);
    const int i1 = std::min(i0 + 1, m - 1);
    const double f = x - i0;
    const auto& a = analysis.frames[static_cast<std::size_t>(i0)];
    const auto& b = analysis.frames[static_cast<std::size_t>(i1)];
    updateGains(analysis.sampleRate, p);

    const double advance = twoPi * SpectralTransformPlan::size / 4 / analysis.sampleRate; // per Hz over one hop
    const auto& sine = plan_->sine;
    constexpr double tableScale = SpectralTransformPlan::sineSize / twoPi;
    std::array<std::complex<float>, bins> channelValues[2];
    const int channels = analysis.mono ? 1 : 2;
    for (int c = 0; c < channels; ++c)
    {
        const auto& magA = c == 0 ? a.magnitudeLeft : a.magnitudeRight;
        const auto& magB = c == 0 ? b.magnitudeLeft : b.magnitudeRight;
        const auto& frqA = c == 0 ? a.frequencyLeft : a.frequencyRight;
        const auto& frqB = c == 0 ? b.frequencyLeft : b.frequencyRight;
        auto& phase = phases_[static_cast<std::size_t>(c)];
        auto& out = channelValues[c];
        for (int k = 0; k < bins; ++k)
        {
            const auto kk = static_cast<std::size_t>(k);
            const double frequency = monotoneLerp(frqA[kk], frqB[kk], f);
            const double amplitude = gains_[kk] * monotoneLerp(magA[kk], magB[kk], f);
            const double theta = phase[kk];
            // A silent bin skips the table reads but still advances its phase below, so it comes
            // back where it would have been.
            if (amplitude != 0.0 && std::isfinite(amplitude))
            {
                double index = theta * tableScale + SpectralTransformPlan::sineSize;
                index = wrapNonNegative(index, SpectralTransformPlan::sineSize);
                const auto lerpAt = [&](double at) {
                    at = wrapNonNegative(at, SpectralTransformPlan::sineSize);
                    const int j = std::min(static_cast<int>(at), SpectralTransformPlan::sineSize - 1);
                    const double t = at - j;
                    return sine[static_cast<std::size_t>(j)] + t * (sine[static_cast<std::size_t>(j + 1)] - sine[static_cast<std::size_t>(j)]);
                };
                const double s = lerpAt(index);
                // A quarter of the table ahead turns sine into cosine.
                const double co = lerpAt(index + SpectralTransformPlan::sineSize / 4);
                out[kk] = {static_cast<float>(amplitude * co), static_cast<float>(amplitude * s)};
            }
            else
                out[kk] = {0.0f, 0.0f};
            double next = theta + advance * (std::isfinite(frequency) ? frequency : 0.0);
            // Taking off the nearest whole turns keeps the phase within about -pi..pi, where a
            // float stays precise: 7.0 becomes 0.717.
            next -= twoPi * std::nearbyint(next / twoPi);
            phase[kk] = static_cast<float>(next);
        }
    }
    const auto& left = channelValues[0];
    const auto& right = channels == 2 ? channelValues[1] : channelValues[0];
    constexpr int n = SpectralTransformPlan::size;
    // One transform makes both channels: with X + jY below the middle and its mirror above, the
    // left comes out as the real part and the right as the imaginary part.
    for (int k = 1; k < n / 2; ++k)
    {
        const auto kk = static_cast<std::size_t>(k);
        const std::complex<float> xl = left[kk], yr = right[kk];
        work_[kk] = {xl.real() - yr.imag(), xl.imag() + yr.real()};                      // X + jY
        work_[static_cast<std::size_t>(n - k)] = {xl.real() + yr.imag(), -xl.imag() + yr.real()}; // X* + jY*
    }
    // The first and middle bins of a real signal are real, so each holds left and right as its two
    // parts.
    work_[0] = {left[0].real(), right[0].real()};
    work_[n / 2] = {left[n / 2].real(), right[n / 2].real()};
    inverseTransform();
    for (int i = 0; i < n; ++i)
    {
        const auto slot = static_cast<std::size_t>((ringOffset + static_cast<std::uint64_t>(i)) % ringSize);
        const float w = plan_->window[static_cast<std::size_t>(i)];
        const std::complex<float> v = work_[static_cast<std::size_t>(i)];
        ringLeft_[slot] += v.real() * w;
        // Mono takes the real part for both channels, so the rings are identical and the side is
        // exactly 0.
        ringRight_[slot] += (analysis.mono ? v.real() : v.imag()) * w;
    }
}

float VectorSpectralPlayback::process(const SamplePlaybackData& data, const VectorSampleParameters& p,
                                      double frequencyHz, double sampleRate, float startPosition) noexcept
{
    side_ = 0.0f;
    const SpectralFrameData* analysis = data.spectralFrames.get();
    // These tests also keep the divisions below from dividing by zero. Returning here leaves the
    // heads and phases as they are.
    if (analysis == nullptr || !std::isfinite(frequencyHz) || !std::isfinite(sampleRate) || !(sampleRate > 0.0)
        || analysis->frames.empty() || !(data.rootFrequency > 0.0) || data.frameCount() < 2
        || !(analysis->sampleRate > 0.0) || analysis->hopSize < 1)
        return 0.0f;
    // Never 0, because the scan step divides by it.
    const double rho = std::clamp(frequencyHz / data.rootFrequency, 0.0001, 256.0);
    const double last = data.frameCount() - 1.0;
    const double start = std::isfinite(startPosition) ? std::clamp(static_cast<double>(startPosition), 0.0, 1.0) : 0.0;
    const double readStep = rho * analysis->sampleRate / sampleRate;

    if (!started_)
    {
        const std::uint32_t x = sampleMath::xorshift32(randomState_);
        // The upper 24 bits give a value from 0 up to, but not reaching, 1.
        const double r = static_cast<double>(x >> 8) * 0x1.0p-24;
        // With randomStart 0.2, r 0.5 and start 0.3, playback begins at 0.4 of the sample.
        const double s0 = std::clamp(std::clamp(finiteOr(p.randomStart, 0.0), 0.0, 1.0) * r + start, 0.0, 1.0) * last;
        scanPosition_ = analysisPosition_ = s0;
        const int frames = static_cast<int>(analysis->frames.size());
        const int first = std::max(std::min(static_cast<int>(s0 / analysis->hopSize), frames - 1), 0);
        const auto& frame = analysis->frames[static_cast<std::size_t>(first)];
        std::copy(frame.phaseLeft.begin(), frame.phaseLeft.end(), phases_[0].begin());
        std::copy(frame.phaseRight.begin(), frame.phaseRight.end(), phases_[1].begin());
        // Four frames at one position, a hop apart. Reading starts at 3 * hop, where all four
        // overlap, so the first samples do not fade in with the window.
        for (int k = 0; k < 4; ++k)
            synthesize(*analysis, p, s0, writeHead_ + static_cast<std::uint64_t>(k * hop));
        writeHead_ += 4 * hop;
        readHead_ = 3 * hop;
        started_ = true;
    }

    // Keeps more than one hop scheduled beyond the read head. A large read step may need several
    // rounds.
    while (writeHead_ <= static_cast<std::uint64_t>(std::floor(readHead_)) + hop)
    {
        // There is room for one scheduled frame, so a waiting one is made before it is replaced.
        if (pending_)
        {
            pending_ = false;
            synthesize(*analysis, pendingParameters_, pendingPosition_, pendingOffset_);
        }
        const double rate = std::isfinite(p.scanRate) ? p.scanRate : 0.0;
        // A hop of ring is read in 1 / rho of the time, so the scan moves by hop / rho and keeps
        // its speed at each pitch. Freeze holds it at the start position.
        const double m = p.freeze ? start * last : scanPosition_ + rate * hop / rho;
        const double lo = std::clamp(finiteOr(p.loopStart, 0.0), 0.0, 1.0) * last;
        const double hi = std::max(std::clamp(finiteOr(p.loopEnd, 1.0), 0.0, 1.0) * last, lo);
        scanPosition_ = m;
        analysisPosition_ = std::clamp(m, 0.0, last);
        const bool looped = p.loopMode > 0 && hi - lo > 1.0 && !p.freeze;
        if (looped)
        {
            // The scan may begin outside the loop and enters it on reaching the far edge. From
            // then on it stays looped until reset(), while scanPosition_ itself runs on unfolded.
            if ((rate >= 0.0 && m >= hi) || (rate < 0.0 && m <= lo))
                loopEngaged_ = true;
            if (loopEngaged_)
            {
                const double len = hi - lo;
                const double period = p.loopMode == 2 ? 2.0 * len : len;
                const double w = wrapNonNegative(m - lo, period);
                // With lo 100, hi 200 and m 230, mode 2 turns back to 170, while the other loop
                // modes wrap to 130.
                analysisPosition_ = lo + (p.loopMode == 2 ? (w <= len ? w : 2.0 * len - w) : w);
            }
        }
        // Past the end nothing is scheduled, yet writeHead_ still moves on, so the frames already
        // in the ring die away into silence.
        const bool ranOut = !looped && !p.freeze && ((rate >= 0.0 && m > last) || (rate < 0.0 && m < 0.0));
        if (!ranOut)
        {
            // Copied, so later parameter changes do not reach a frame already scheduled.
            pendingParameters_ = p;
            pendingPosition_ = analysisPosition_;
            pendingOffset_ = writeHead_;
            pending_ = true;
        }
        writeHead_ += hop;
    }
    // Made up to lookahead_ samples before the read head gets to the frame's first slot.
    if (pending_ && pendingOffset_ <= lookahead_ + static_cast<std::uint64_t>(std::floor(readHead_ + readStep)))
    {
        pending_ = false;
        synthesize(*analysis, pendingParameters_, pendingPosition_, pendingOffset_);
    }

    const double at = readHead_;
    const auto i = static_cast<std::uint64_t>(at);
    const float t = static_cast<float>(at - static_cast<double>(i));
    const auto a = static_cast<std::size_t>(i % ringSize), b = static_cast<std::size_t>((i + 1) % ringSize);
    const float left = ringLeft_[a] + t * (ringLeft_[b] - ringLeft_[a]);
    const float right = ringRight_[a] + t * (ringRight_[b] - ringRight_[a]);
    readHead_ += readStep;
    const auto newFloor = static_cast<std::uint64_t>(readHead_);
    // Slots the reader has passed go back to 0, ready for later frames to add to. The slot at
    // newFloor stays, as the next read starts there. The second bound stops after one full ring
    // when a step is longer than that.
    for (std::uint64_t s = i; s < newFloor && s < i + ringSize; ++s)
    {
        ringLeft_[static_cast<std::size_t>(s % ringSize)] = 0.0f;
        ringRight_[static_cast<std::size_t>(s % ringSize)] = 0.0f;
    }
    side_ = (left - right) * 0.5f;
    return (left + right) * 0.5f;
}
} // namespace tembra
