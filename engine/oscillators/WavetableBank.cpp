// WavetableBank builders: factory waves by additive synthesis, frames and
// recordings by FFT band-limiting, and the phase-vocoder analysis of
// recordings.
#include "engine/oscillators/WavetableBank.h"

#include "engine/core/Fft.h"
#include "engine/core/TableBuilds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <utility>

namespace tembra
{
// Turns built-in waves, lists of frames and recordings into band-limited single-cycle tables,
// where level l keeps partials up to 2^l. Frames are resampled to N points, transformed once and
// cut into levels; a recording is checked, completed and squeezed into one overview frame that
// takes the same path, then attached to the bank. The factory bank sums its partials directly.
// Transform, window and sine table are shared and built on first use. Each table repeats its first
// point at index N, written after scaling, because linear reads reach one point past the last
// index.
const std::array<std::int32_t, WavetableBank::mipLevelCount> WavetableBank::harmonicLimits_ {
    1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};

namespace
{
// Has to stay a power of two: the index masks with N - 1 below wrap correctly for no other size.
constexpr int N = WavetableBank::tableSize;
constexpr double twoPi = 2.0 * std::numbers::pi;

// Shared 2048-point transform; transform() is const and allocation-free,
// so concurrent builders may use it together.
const Fft& fft2048()
{
    static const Fft instance = [] {
        countTableBuild();
        return Fft(N);
    }();
    return instance;
}

// Periodic 2048-point Hann window of the spectral analysis, built once.
const std::array<double, N>& analysisWindow()
{
    static const std::array<double, N> window = [] {
        countTableBuild();
        std::array<double, N> w {};
        // Dividing by N rather than N - 1 makes the window periodic: it is 0 at i = 0, 1 at i =
        // 1024, and the next 0 would fall on i = 2048.
        for (int i = 0; i < N; ++i)
            w[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / N);
        return w;
    }();
    return window;
}

// sin(2 pi m / 2048) for m = 0..2047, for the factory partial sums.
const std::array<double, N>& cycleSine()
{
    static const std::array<double, N> table = [] {
        countTableBuild();
        std::array<double, N> t {};
        for (int m = 0; m < N; ++m)
            t[static_cast<std::size_t>(m)] = std::sin(twoPi * static_cast<double>(m) / N);
        return t;
    }();
    return table;
}

// Largest absolute value; eight independent lanes in the MAXPS form
// (a > b ? a : b) so the loop vectorises without fast-math.
float peakOf(const float* samples, int count) noexcept
{
    // A NaN fails the comparison in its lane, so it is passed over instead of becoming the peak.
    float lanes[8] = {};
    int i = 0;
    for (; i + 8 <= count; i += 8)
        for (int j = 0; j < 8; ++j)
        {
            const float a = std::abs(samples[i + j]);
            lanes[j] = a > lanes[j] ? a : lanes[j];
        }
    float peak = 0.0f;
    for (float lane : lanes)
        peak = lane > peak ? lane : peak;
    for (; i < count; ++i)
    {
        const float a = std::abs(samples[i]);
        peak = a > peak ? a : peak;
    }
    return peak;
}

// Leaves the values alone at a peak of 1e-8 or below, so silence is neither divided by zero nor
// raised to full level.
void scaleToUnitPeak(float* samples, int count) noexcept
{
    const float peak = peakOf(samples, count);
    if (peak > 1.0e-8f)
    {
        const float gain = 1.0f / peak;
        for (int i = 0; i < count; ++i)
            samples[i] *= gain;
    }
}

float finiteOrZero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

// Writes the spectra of two levels into one buffer, Z = Xa + i Xb, where Xa
// keeps partials 1..limitA of the frame's spectrum X and Xb partials
// 1..limitB (limitA <= limitB; a limitA of 0 leaves Xa empty). Both are
// written exactly Hermitian, so IFFT(Z) holds level a in its real and level
// b in its imaginary part. DC and everything above limitB stay 0.
void pairedSpectrum(const std::complex<double>* x, int limitA, int limitB, std::complex<double>* z) noexcept
{
    // The buffer still holds the previous inverse transform, so bins outside this pair must be
    // cleared.
    std::fill(z, z + N, std::complex<double>());
    for (int j = 1; j <= limitB; ++j)
    {
        // With X[3] = (1, 2) in both levels, z[3] = (-2 + 1, 1 + 2) = (-1, 3) and z[2045] = (2 +
        // 1, 1 - 2) = (3, -1). With partial 3 in level b alone they stay (-2, 1) and (2, 1).
        const double re = x[j].real(), im = x[j].imag();
        // i Xb[j] = (-im, re); Xb[N - j] = conj(X[j]) so i Xb[N - j] = (im, re).
        double zr = -im, zi = re, mr = im, mi = re;
        if (j <= limitA)
        {
            zr += re;
            zi += im;
            mr += re;
            mi -= im;
        }
        z[j] = {zr, zi};
        // Bin N / 2 is its own mirror, so a second write would replace the value just stored.
        if (j < N / 2)
            z[N - j] = {mr, mi};
    }
}
} // namespace

WavetableBank::WavetableBank() : name_("Factory Core")
{
    buildFactory();
}

WavetableBank::WavetableBank(std::string name) : name_(std::move(name)) {}

WavetableBank::~WavetableBank() = default;

const WavetableBank& WavetableBank::factory()
{
    // One shared bank, built by the first call and kept until the program ends.
    static const WavetableBank bank = [] {
        countTableBuild();
        return WavetableBank();
    }();
    return bank;
}

// Shape 0 is a sine, 1 a triangle, 2 a saw and 3 a square, given as weights of sine partials.
// Partial 1 weighs 1 in each of the four, and buildFactory relies on that by starting its sum from
// the plain sine.
double WavetableBank::partialAmplitude(int shape, int partial) noexcept
{
    if (partial < 1)
        return 0.0;
    const double n = static_cast<double>(partial);
    switch (shape)
    {
        case 0: return partial == 1 ? 1.0 : 0.0;
        case 1:
            if (partial % 2 == 0)
                return 0.0;
            // The sign flips line the partials up into a triangle: 1, -1/9, 1/25, -1/49 for
            // partials 1, 3, 5, 7.
            return ((partial - 1) % 4 == 0 ? 1.0 : -1.0) / (n * n);
        case 2: return 1.0 / n;
        case 3: return partial % 2 == 1 ? 1.0 / n : 0.0;
        default: return 0.0;
    }
}

// Fills one frame per shape of partialAmplitude. Because the level limits ascend, each level adds
// only the partials the one before lacks, and the sum is never restarted within a frame.
void WavetableBank::buildFactory()
{
    frames_.assign(4, Frame {});
    const auto& sine = cycleSine();
    std::vector<double> sum(static_cast<std::size_t>(N));

    for (int f = 0; f < 4; ++f)
    {
        // Partial sums grow level by level in ascending partial order:
        // sin(2 pi k / 2048) + sum of amplitude(n) sin(2 pi n k / 2048).
        for (int k = 0; k < N; ++k)
            sum[static_cast<std::size_t>(k)] = sine[static_cast<std::size_t>(k)];
        // Partial 1 is in the sum already, so level 0 adds nothing and level 1 starts at partial
        // 2.
        int summedUpTo = 1;
        for (int level = 0; level < mipLevelCount; ++level)
        {
            const int limit = harmonicLimits_[static_cast<std::size_t>(level)];
            for (int n = summedUpTo + 1; n <= limit; ++n)
            {
                const double amplitude = partialAmplitude(f, n);
                if (amplitude == 0.0)
                    continue;
                // The sine repeats every N points, so masking n * k picks the exact phase: n = 3,
                // k = 1000 gives 3000, wrapped to 952.
                for (int k = 0; k < N; ++k)
                    sum[static_cast<std::size_t>(k)] += amplitude * sine[static_cast<std::size_t>((n * k) & (N - 1))];
            }
            summedUpTo = std::max(summedUpTo, limit);

            Table& table = frames_[static_cast<std::size_t>(f)][static_cast<std::size_t>(level)];
            for (int k = 0; k < N; ++k)
                table[static_cast<std::size_t>(k)] = static_cast<float>(sum[static_cast<std::size_t>(k)]);
            // Scales the table, not the running sum, which the next level continues from.
            normaliseTable(table);
            table[N] = table[0];
        }
    }
}

// Covers the N cycle points only, so the copy at index N has to be refreshed afterwards.
void WavetableBank::normaliseTable(Table& table) noexcept
{
    scaleToUnitPeak(table.data(), N);
}

void WavetableBank::normaliseVector(std::vector<float>& values) noexcept
{
    scaleToUnitPeak(values.data(), static_cast<int>(values.size()));
}

// Fits one cycle to N points by linear interpolation with wrap, then removes the mean so that an
// offset takes no part in later peak scaling. An empty frame gives silence.
std::vector<float> WavetableBank::resampleFrame(const std::vector<float>& frame)
{
    std::vector<float> out(static_cast<std::size_t>(N), 0.0f);
    const std::size_t n = frame.size();
    if (n == 0)
        return out;
    if (n == 1)
    {
        std::fill(out.begin(), out.end(), finiteOrZero(frame[0]));
        return out; // pure DC: band-limiting removes it
    }

    for (int j = 0; j < N; ++j)
    {
        const double t = static_cast<double>(n) * static_cast<double>(j) / static_cast<double>(N);
        const double base = std::floor(t);
        std::size_t i = static_cast<std::size_t>(base) % n;
        // The point after the last is the first. With n = 4, j = 2000 gives t = 3.90625, so the
        // value lies 0.90625 of the way from point 3 to point 0.
        const std::size_t next = i + 1 == n ? 0 : i + 1;
        const float a = finiteOrZero(frame[i]);
        const float b = finiteOrZero(frame[next]);
        out[static_cast<std::size_t>(j)] = a + static_cast<float>(t - base) * (b - a);
    }

    double mean = 0.0;
    for (float x : out)
        mean += static_cast<double>(x);
    mean /= static_cast<double>(N);
    for (float& x : out)
        x = static_cast<float>(static_cast<double>(x) - mean);
    return out;
}

// Transforms the frame once and cuts every level from that one spectrum. Points past N are ignored
// and missing ones count as zero. No level uses bin 0, so an offset in the frame is dropped.
void WavetableBank::buildMipSetFromFrame(const std::vector<float>& frame, Frame& tables, bool preserveAmplitude)
{
    const Fft& fft = fft2048();
    std::vector<std::complex<double>> spectrum(static_cast<std::size_t>(N));
    for (int k = 0; k < N; ++k)
        spectrum[static_cast<std::size_t>(k)] = k < static_cast<int>(frame.size())
            ? std::complex<double>(finiteOrZero(frame[static_cast<std::size_t>(k)]), 0.0)
            : std::complex<double>();
    fft.transform(spectrum, false);

    const auto limitOf = [](int l) {
        return std::min<int>(harmonicLimits_[static_cast<std::size_t>(l)], maxBuiltPartial);
    };

    // Levels 0 to 2 hold at most four partials: summing them directly is
    // cheaper than a transform. x[k] = 2/N Re(X[j] e^(2 pi i j k / N)).
    constexpr int directLevels = 3;
    {
        const auto& sine = cycleSine();
        // A cosine is the sine a quarter cycle, or 512 points, ahead, so one table serves both.
        const auto cosine = [&sine](int m) { return sine[static_cast<std::size_t>((m + N / 4) & (N - 1))]; };
        std::vector<double> sum(static_cast<std::size_t>(N), 0.0);
        int summedUpTo = 0;
        for (int level = 0; level < directLevels; ++level)
        {
            for (int j = summedUpTo + 1; j <= limitOf(level); ++j)
            {
                // The factor 2 stands for bin N - j, the conjugate of bin j in the spectrum of a
                // real signal.
                const double re = 2.0 * spectrum[static_cast<std::size_t>(j)].real() / N;
                const double im = 2.0 * spectrum[static_cast<std::size_t>(j)].imag() / N;
                for (int k = 0; k < N; ++k)
                {
                    const int m = (j * k) & (N - 1);
                    sum[static_cast<std::size_t>(k)] += re * cosine(m) - im * sine[static_cast<std::size_t>(m)];
                }
            }
            summedUpTo = limitOf(level);
            Table& table = tables[static_cast<std::size_t>(level)];
            for (int k = 0; k < N; ++k)
                table[static_cast<std::size_t>(k)] = static_cast<float>(sum[static_cast<std::size_t>(k)]);
        }
    }

    // The other levels two per inverse transform (see pairedSpectrum).
    std::vector<std::complex<double>> z(static_cast<std::size_t>(N));
    // With eleven levels the pairs are 3 and 4, 5 and 6, 7 and 8, 9 and 10: four transforms for
    // eight tables.
    for (int level = directLevels; level < mipLevelCount; level += 2)
    {
        const int second = level + 1;
        const bool paired = second < mipLevelCount;
        // An unpaired last level travels in the imaginary part alone.
        pairedSpectrum(spectrum.data(), paired ? limitOf(level) : 0, limitOf(paired ? second : level), z.data());
        // Nothing here divides by N, unlike the direct sums, so with preserved amplitudes these
        // levels match levels 0 to 2 only if the inverse transform includes that factor.
        fft.transform(z, true);

        Table& imagTarget = tables[static_cast<std::size_t>(paired ? second : level)];
        for (int k = 0; k < N; ++k)
            imagTarget[static_cast<std::size_t>(k)] = static_cast<float>(z[static_cast<std::size_t>(k)].imag());
        if (paired)
        {
            Table& realTarget = tables[static_cast<std::size_t>(level)];
            for (int k = 0; k < N; ++k)
                realTarget[static_cast<std::size_t>(k)] = static_cast<float>(z[static_cast<std::size_t>(k)].real());
        }
    }

    for (Table& table : tables)
    {
        // Each level is scaled by itself, since dropping partials changes the peak. With
        // preserveAmplitude the levels keep their common scale.
        if (!preserveAmplitude)
            normaliseTable(table);
        table[N] = table[0];
    }
}

// Replaces all frames; an empty list leaves the bank as it is, and frames past maxFrames are
// dropped.
void WavetableBank::buildFromFrames(const std::vector<std::vector<float>>& frames, bool preserveAmplitude)
{
    if (frames.empty())
        return;
    const std::size_t count = std::min<std::size_t>(frames.size(), maxFrames);
    frames_.assign(count, Frame {});
    for (std::size_t i = 0; i < count; ++i)
    {
        std::vector<float> points = resampleFrame(frames[i]);
        if (!preserveAmplitude)
            normaliseVector(points);
        buildMipSetFromFrame(points, frames_[i], preserveAmplitude);
    }
}

// Returns null when there is nothing to build, so callers have to test the result. The bank is
// filled while still private and goes out as const.
std::shared_ptr<const WavetableBank> WavetableBank::fromFrames(const std::vector<std::vector<float>>& frames,
                                                               std::string name, bool preserveAmplitude)
{
    if (frames.empty())
        return {};
    auto bank = std::make_shared<WavetableBank>(std::move(name));
    bank->buildFromFrames(frames, preserveAmplitude);
    if (bank->frames_.empty())
        return {};
    return bank;
}

namespace
{
bool validGrainSlot(const GrainSlot& slot, int n) noexcept
{
    // The range is half-open: end may equal n, and a slot holds at least one sample.
    return slot.first >= 0 && slot.first < slot.end && slot.end <= n && std::isfinite(slot.pitchRatio)
        && slot.pitchRatio > 0.0f && std::isfinite(slot.gain) && std::isfinite(slot.pan);
}

double noteFrequency(int note) noexcept
{
    // Equal temperament around note 69 at 440 Hz: note 57 gives 440 * 2^-1 = 220.
    return 440.0 * std::pow(2.0, (static_cast<double>(note) - 69.0) / 12.0);
}

// Validates one region and stores its completed values; false refuses the data.
bool completeRegion(SampleRegion& r, SamplePlaybackData& data, int n) noexcept
{
    if (r.sequenceLength < 1 || r.sequenceLength > 128)
        return false;
    if (r.sequencePosition < 1 || r.sequencePosition > r.sequenceLength)
        return false;
    // As unsigned, a negative group such as -1 turns into a huge number and fails the same test.
    // Group 0 is open only to sequences of length 1.
    if (static_cast<std::uint32_t>(r.sequenceGroup) > 1024u || (r.sequenceLength > 1 && r.sequenceGroup == 0))
        return false;
    if (r.sequenceLength > 1)
        data.hasSequences = true;
    if (r.chokeGroup > 128 || r.offBy > 128)
        return false;
    if (r.chokeGroup != 0 || r.offBy != 0)
        data.hasChokeGroups = true;
    if (r.first < 0 || r.first >= r.end || r.end > n)
        return false;
    if (r.lowKey > r.highKey || r.lowVelocity > r.highVelocity)
        return false;
    if (!std::isfinite(r.rate) || r.rate < 8000.0 || r.rate > 384000.0)
        return false;
    const bool looped = r.loopEnd != 0;
    if (looped)
    {
        // The loop must lie inside the region and hold at least two samples; the wider type keeps
        // the subtraction from overflowing.
        if (r.loopStart < r.first || r.loopEnd > r.end
            || static_cast<std::int64_t>(r.loopEnd) - static_cast<std::int64_t>(r.loopStart) < 2)
            return false;
        // A loop from 100 to 1100 allows at most 500 samples of crossfade; longer requests are
        // shortened, not refused.
        r.crossfade = std::clamp(r.crossfade, 0, (r.loopEnd - r.loopStart) / 2);
    }
    else
    {
        r.crossfade = 0;
    }
    // 0 stands for no release start; any other value needs a loop and must lie at or after its end
    // and before the region's end.
    if (r.releaseStart != 0 && !(looped && r.releaseStart >= r.loopEnd && r.releaseStart < r.end))
        return false;

    r.rootFrequency = noteFrequency(r.root);
    r.needsEndFade = false;
    r.seamSmoothingSamples = 0.0f;
    if (data.selectRegionByMidiNote)
    {
        if (!looped)
        {
            const auto last = static_cast<std::size_t>(r.end - 1);
            // An unlooped region whose last sample exceeds 0.003 in either channel would stop with
            // a step, so it is marked for a fade.
            r.needsEndFade = std::max(std::abs(data.left[last]), std::abs(data.right[last])) > 0.003f;
        }
        else if (r.crossfade == 0 && !r.pingPong)
        {
            const auto first = static_cast<std::size_t>(r.loopStart);
            const auto last = static_cast<std::size_t>(r.loopEnd - 1);
            // The offset is the jump from the loop's last sample back to its first; crossfaded and
            // ping-pong loops skip this step.
            r.seamOffsetLeft = data.left[last] - data.left[first];
            r.seamOffsetRight = data.right[last] - data.right[first];
            // Offsets above 0.02 get a smoothing length of 0.8 ms or a quarter of the loop,
            // whichever is shorter: 38.4 samples at 48000 Hz, but 25 for a loop of 100.
            if (std::max(std::abs(r.seamOffsetLeft), std::abs(r.seamOffsetRight)) > 0.02f)
                r.seamSmoothingSamples = static_cast<float>(
                    std::min(static_cast<double>(r.loopEnd - r.loopStart) * 0.25, r.rate * 0.0008));
        }
    }
    return true;
}

// Slides a windowed transform over the recording and stores magnitude, phase and a refined
// frequency per bin. The frequency comes from how far the phase moved since the previous frame, so
// frames must be visited in order, with separate history for each channel.
std::shared_ptr<const SpectralFrameData> analyseRecording(const SamplePlaybackData& data)
{
    const int n = data.frameCount();
    auto result = std::make_shared<SpectralFrameData>();
    result->sampleRate = data.sampleRate;
    const std::int64_t length = n;
    // The hop grows with the length to bound the frame count: 48000 samples give hop 256 and 189
    // frames, 1000000 give hop 977 and 1025 frames.
    result->hopSize = static_cast<int>(std::max<std::int64_t>(256, (length + 1023) / 1024));
    const int hop = result->hopSize;
    const int frameCount = static_cast<int>((length + hop - 1) / hop + 1); // at most 1025
    result->mono = data.left == data.right;
    result->frames.resize(static_cast<std::size_t>(frameCount));

    const Fft& fft = fft2048();
    const auto& window = analysisWindow();
    constexpr int bins = SpectralFrameData::binCount;
    std::vector<std::complex<double>> buffer(static_cast<std::size_t>(N));
    std::array<std::vector<double>, 2> previousPhase {std::vector<double>(bins, 0.0), std::vector<double>(bins, 0.0)};
    const double expectedAdvance = twoPi * static_cast<double>(hop) / N; // per bin index
    const double toHz = data.sampleRate / N;

    for (int m = 0; m < frameCount; ++m)
    {
        SpectralFrameData::Frame& frame = result->frames[static_cast<std::size_t>(m)];
        const int channels = result->mono ? 1 : 2;
        for (int c = 0; c < channels; ++c)
        {
            const std::vector<float>& x = c == 0 ? data.left : data.right;
            const std::size_t start = static_cast<std::size_t>(m) * static_cast<std::size_t>(hop);
            for (int i = 0; i < N; ++i)
            {
                const std::size_t index = start + static_cast<std::size_t>(i);
                // Frames that run past the end of the recording are filled up with zeros.
                const double sample = index < x.size() ? static_cast<double>(x[index]) : 0.0;
                buffer[static_cast<std::size_t>(i)] = {sample * window[static_cast<std::size_t>(i)], 0.0};
            }
            fft.transform(buffer, false);

            float* magnitude = c == 0 ? frame.magnitudeLeft.data() : frame.magnitudeRight.data();
            float* phase = c == 0 ? frame.phaseLeft.data() : frame.phaseRight.data();
            float* frequency = c == 0 ? frame.frequencyLeft.data() : frame.frequencyRight.data();
            std::vector<double>& previous = previousPhase[static_cast<std::size_t>(c)];
            for (int k = 0; k < bins; ++k)
            {
                const std::complex<double> v = buffer[static_cast<std::size_t>(k)];
                const double ph = std::atan2(v.imag(), v.real());
                double deviation = 0.0;
                // Subtracts the advance a tone at the bin's centre would show and folds the rest
                // into -pi..pi. Frame 0 has no predecessor and keeps the centre frequency.
                if (m > 0)
                    deviation = std::remainder(ph - previous[static_cast<std::size_t>(k)]
                                                   - expectedAdvance * static_cast<double>(k),
                                               twoPi);
                previous[static_cast<std::size_t>(k)] = ph;
                magnitude[k] = static_cast<float>(std::abs(v));
                phase[k] = static_cast<float>(ph);
                // Turns the deviation into bins: at hop 256, pi/4 gives (pi/4) * 2048 / (2 pi *
                // 256) = 1 bin above the centre.
                frequency[k] = static_cast<float>(
                    toHz * (static_cast<double>(k) + deviation * N / (twoPi * static_cast<double>(hop))));
            }
        }
        if (result->mono)
        {
            frame.magnitudeRight = frame.magnitudeLeft;
            frame.phaseRight = frame.phaseLeft;
            frame.frequencyRight = frame.frequencyLeft;
        }
    }
    return result;
}
} // namespace

// Returns null on the first broken rule, otherwise a bank with one overview frame and the
// recording attached. The order matters: each region's range is checked before its samples are
// indexed, and samples are cleaned before regions and analysis read them.
std::shared_ptr<const WavetableBank> WavetableBank::fromSample(SamplePlaybackData data, std::string name)
{
    if (data.left.size() < 2 || data.right.size() != data.left.size())
        return {};
    if (data.left.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return {};
    const int n = static_cast<int>(data.left.size());
    if (!std::isfinite(data.sampleRate) || !(data.sampleRate > 0.0))
        return {};
    data.rootFrequency = noteFrequency(data.sampleRoot);
    if (data.grainSlotCount < 0 || data.grainSlotCount > SamplePlaybackData::maxGrainSlots)
        return {};
    for (int i = 0; i < data.grainSlotCount; ++i)
        if (!validGrainSlot(data.grainSlots[static_cast<std::size_t>(i)], n))
            return {};
    if (data.sampleMode == 4 && data.regions.empty())
        return {};
    if (data.regions.size() > static_cast<std::size_t>(SamplePlaybackData::maxRegions))
        return {};

    // Players rely on finite audio within -8..8: non-finite samples become
    // silence before anything (seams, analysis, overview) reads them.
    for (std::vector<float>* channel : {&data.left, &data.right})
        for (float& x : *channel)
            x = std::isfinite(x) ? std::clamp(x, -8.0f, 8.0f) : 0.0f;

    for (SampleRegion& region : data.regions)
        if (!completeRegion(region, data, n))
            return {};
    // One display name per region, so readers may index names by region.
    data.regionNames.resize(data.regions.size());

    // One overview cycle squeezing the whole recording.
    std::vector<float> overview(static_cast<std::size_t>(N));
    // Point 0 falls on the first sample and point 2047 on the last, where next is held at n - 1 to
    // stay inside the channel.
    for (int i = 0; i < N; ++i)
    {
        const double t = static_cast<double>(n - 1) * static_cast<double>(i) / (N - 1);
        const auto index = static_cast<std::size_t>(std::floor(t));
        const std::size_t next = std::min(index + 1, static_cast<std::size_t>(n - 1));
        const float fraction = static_cast<float>(t - std::floor(t));
        const float l = data.left[index] + fraction * (data.left[next] - data.left[index]);
        const float r = data.right[index] + fraction * (data.right[next] - data.right[index]);
        overview[static_cast<std::size_t>(i)] = (l + r) * 0.5f;
    }

    if (data.spectralAnalysis)
        data.spectralFrames = analyseRecording(data);

    // Amplitude is preserved so that the overview follows the recording's own level instead of a
    // unit peak.
    auto built = fromFrames({overview}, std::move(name), true);
    if (!built)
        return {};

    float peak = 0.0f;
    for (const std::vector<float>* channel : {&data.left, &data.right})
        for (float x : *channel)
            if (std::isfinite(x))
                peak = std::max(peak, std::abs(x));
    // The gain is stored and the samples stay unscaled: a peak of 0.5 gives 2. Near-silent
    // recordings keep 1.
    data.normalisationGain = peak > 1.0e-8f ? 1.0f / peak : 1.0f;

    // The bank was just made here and nobody else holds it yet.
    auto bank = std::const_pointer_cast<WavetableBank>(built);
    // Moves the recording out, so data must not be read after this. Writing through the cast
    // pointer is allowed because make_shared created a non-const object.
    bank->sample_ = std::make_unique<SamplePlaybackData>(std::move(data));
    return bank;
}
} // namespace tembra
