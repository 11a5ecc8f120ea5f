// Convolution reverb: building on the message thread, block processing on the
// audio thread.
#include "engine/fxrack/ImportedImpulse.h"

#include "engine/core/DspFlush.h"

#include <algorithm>
#include <cmath>

using namespace tembra::convolution;
using tembra::ImpulseBuffer;

namespace
{
// Guards the divisions by rate in the resampling and length arithmetic: zero, negative, infinite
// and NaN rates all count as invalid.
bool validRate(double rate) noexcept
{
    return tembra::isFiniteValue(rate) && rate > 0.0;
}

// Stretch factors outside 0.05..5 (or not finite) would make the response
// vanish or explode in length.
double safeScale(double scale) noexcept
{
    // Zero, negative and non-finite factors mean no stretch rather than the nearest limit, so 0
    // gives 1.0 while 0.01 gives 0.05 and 8 gives 5.
    if (!tembra::isFiniteValue(scale) || scale <= 0.0)
        return 1.0;
    return std::clamp(scale, 0.05, 5.0);
}

// Largest absolute sample over all channels together, so one gain made from it keeps the balance
// between channels. An empty buffer gives 0, which is why callers compare with 1e-12 before
// dividing.
float peakOf(const ImpulseBuffer& buffer) noexcept
{
    float peak = 0.0f;
    for (const auto& channel : buffer.channels)
        for (float v : channel)
            peak = std::max(peak, std::fabs(v));
    return peak;
}

void multiply(ImpulseBuffer& buffer, double gain) noexcept
{
    for (auto& channel : buffer.channels)
        for (float& v : channel)
            v = static_cast<float>(v * gain);
}

// Smallest power of two that is at least n, but never below 2: 2000 gives 2048, 2048 stays 2048.
int nextPowerOfTwo(int n) noexcept
{
    int p = 2;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

// Brings the source to the target rate and the wanted stretch by one of three routes, each ending
// in fromBuffer. A stretch by s is expressed as a false source rate: reading the samples as if
// recorded at rate / s makes the result s times as long. Returns null for an empty source or an
// invalid rate.
std::shared_ptr<Tembra3ImportedImpulse> Tembra3ImportedImpulse::fromSource(const ImpulseBuffer& source,
                                                                           double sourceRate, double targetRate,
                                                                           double scale, bool peakScaling,
                                                                           const Design* design)
{
    if (source.numChannels() == 0 || source.numSamples() == 0 || !validRate(sourceRate) || !validRate(targetRate))
        return nullptr;
    const double r = targetRate;
    const double s = safeScale(scale);
    if (design != nullptr)
    {
        // The order matters here: the rate conversion comes first so that the peak is taken at the
        // target rate, and the decay comes after the stretch so that its time is not stretched as
        // well.
        ImpulseBuffer buffer = resample(source, sourceRate, r);
        const float peak = peakOf(buffer);
        if (peakScaling && peak > 1.0e-12f)
            multiply(buffer, 1.0 / peak);
        if (design->minimumPhase)
            makeMinimumPhase(buffer);
        // With s = 2 the buffer is read at r / 2, so 1000 samples become 2000.
        buffer = resample(buffer, r / s, r);
        if (tembra::isFiniteValue(design->decaySeconds) && design->decaySeconds > 0.0)
            for (auto& channel : buffer.channels)
                for (std::size_t j = 0; j < channel.size(); ++j)
                    channel[j] = static_cast<float>(channel[j]
                                                    * std::exp(-6.907755278982137 * static_cast<double>(j)
                                                               / (r * design->decaySeconds)));
        // Both rates are r, so fromBuffer neither resamples again nor changes the gain.
        return fromBuffer(buffer, r, r, peakScaling, false);
    }
    // Without peak scaling, one resampling covers both rate conversion and stretch. The last
    // argument has no effect in this case, because fromBuffer looks at it only when peakScaled is
    // set.
    if (!peakScaling)
        return fromBuffer(source, sourceRate / s, r, false, true);
    ImpulseBuffer buffer = resample(source, sourceRate, r);
    const float peak = peakOf(buffer);
    if (peak > 1.0e-12f)
        multiply(buffer, 1.0 / peak);
    return fromBuffer(buffer, r / s, r, true, false);
}

// Applies the gain, converts from rate a to rate b and loads the result. The object is returned
// only after load has built its spectra and lanes.
std::shared_ptr<Tembra3ImportedImpulse> Tembra3ImportedImpulse::fromBuffer(const ImpulseBuffer& buffer, double a,
                                                                           double b, bool peakScaled,
                                                                           bool normaliseToPeak)
{
    if (buffer.numChannels() == 0 || buffer.numSamples() == 0 || !validRate(a) || !validRate(b))
        return nullptr;
    std::shared_ptr<Tembra3ImportedImpulse> reverb(new Tembra3ImportedImpulse());
    reverb->peakScaled.store(peakScaled);

    double g = 1.0;
    if (peakScaled)
    {
        const float peak = peakOf(buffer);
        // normaliseToPeak counts only inside this branch: at equal rates a peak of 0.5 then gives
        // a gain of 2.
        g = ((normaliseToPeak && peak > 1.0e-12f) ? 1.0 / peak : 1.0) * b / a;
    }
    const double lengthAtTarget = (b / a) * buffer.numSamples();

    ImpulseBuffer response = buffer;
    if (peakScaled)
        multiply(response, g);
    // The length is judged after conversion, not as stored. The a / b applied below cancels the b
    // / a in g for a peak-scaled response.
    if (lengthAtTarget > longResponse)
    {
        if (a != b)
        {
            response = resample(response, a, b);
            multiply(response, a / b);
        }
    }
    else if (a != b)
        response = resample(response, a, b);
    reverb->load(response);
    return reverb;
}

// Linear interpolation at positions step * j. Rates equal to within rounding, or invalid ones,
// return an unchanged copy.
ImpulseBuffer Tembra3ImportedImpulse::resample(const ImpulseBuffer& buffer, double fromRate, double toRate)
{
    const bool equal = (fromRate == toRate)
                       || std::fabs(fromRate - toRate) <= std::ldexp(1.0, -52) * std::max(std::fabs(fromRate), std::fabs(toRate));
    if (equal || !validRate(fromRate) || !validRate(toRate))
        return buffer;
    const int length = buffer.numSamples();
    // Keeps at least one sample, and the cap of 2e9 keeps the rounded length within int.
    const double newLength = std::max(toRate * length / fromRate, 1.0);
    const int outLength = static_cast<int>(std::llround(std::min(newLength, 2.0e9)));
    const double step = fromRate / toRate;
    ImpulseBuffer out(buffer.numChannels(), outLength);
    for (int c = 0; c < buffer.numChannels(); ++c)
    {
        const float* in = buffer.channel(c);
        float* o = out.channel(c);
        for (int j = 0; j < outLength; ++j)
        {
            const double x = step * j;
            const auto i = static_cast<long long>(std::floor(x));
            const double f = x - static_cast<double>(i);
            // Samples beyond the end read as zero. Going from 24000 to 48000, three samples become
            // six, and the last, at x = 2.5, is half of in[2].
            const double s0 = i < length ? in[i] : 0.0;
            const double s1 = i + 1 < length ? in[i + 1] : 0.0;
            o[j] = static_cast<float>(s0 + f * (s1 - s0));
        }
    }
    return out;
}

// Keeps each channel's magnitude spectrum but replaces its phase by the minimum phase, through the
// folded cepstrum. Channels are handled separately, so a delay between them is not preserved.
void Tembra3ImportedImpulse::makeMinimumPhase(ImpulseBuffer& buffer)
{
    const int length = buffer.numSamples();
    if (length == 0)
        return;
    // At least twice the length, to leave zero padding that reduces wrap-around in the cepstrum:
    // 1000 samples use 2048 points.
    const int n = nextPowerOfTwo(2 * length);
    tembra::Fft fft(n);
    std::vector<std::complex<double>> x(static_cast<std::size_t>(n));
    for (int c = 0; c < buffer.numChannels(); ++c)
    {
        float* data = buffer.channel(c);
        for (int i = 0; i < n; ++i)
            x[static_cast<std::size_t>(i)] = {i < length ? static_cast<double>(data[i]) : 0.0, 0.0};
        fft.transform(x, false);
        // The floor keeps the logarithm finite for bins that are zero.
        for (auto& v : x)
            v = {std::log(std::max(std::abs(v), 1.0e-12)), 0.0};
        fft.transform(x, true); // real cepstrum
        // Folds the second half of the cepstrum onto the first: entries 1 to n/2 - 1 double, 0 and
        // n/2 stay, the rest are cleared.
        for (int i = 1; i < n / 2; ++i)
            x[static_cast<std::size_t>(i)] *= 2.0;
        for (int i = n / 2 + 1; i < n; ++i)
            x[static_cast<std::size_t>(i)] = 0.0;
        fft.transform(x, false);
        for (auto& v : x)
            v = std::exp(v.real()) * std::complex<double>(std::cos(v.imag()), std::sin(v.imag()));
        fft.transform(x, true);
        for (int i = 0; i < length; ++i)
            data[i] = static_cast<float>(x[static_cast<std::size_t>(i)].real());
    }
}

Tembra3ImportedImpulse::~Tembra3ImportedImpulse() = default;

// Splits the start of the response into block-long partitions, stores their spectra, and sizes
// every lane buffer here so that processBlock need not. Channels after the second are ignored.
void Tembra3ImportedImpulse::load(const ImpulseBuffer& response)
{
    length = response.numSamples();
    stereo = response.numChannels() >= 2;
    const int channelCount = stereo ? 2 : 1;
    const int headSamples = std::min(length, headLength);
    // Rounds up, so one block plus one sample takes two partitions.
    headPartitions = std::max(1, (headSamples + tembra::impulseReverbBlock - 1) / tembra::impulseReverbBlock);
    headTransform.prepare(headFft);

    headSpectra.assign(static_cast<std::size_t>(channelCount) * static_cast<std::size_t>(headPartitions) * 2u * headBins, 0.0f);
    std::vector<std::complex<double>> work(static_cast<std::size_t>(headFft));
    std::vector<float> segment(tembra::impulseReverbBlock), spare(tembra::impulseReverbBlock, 0.0f), spareRe(headBins),
        spareIm(headBins);
    for (int c = 0; c < channelCount; ++c)
        for (int p = 0; p < headPartitions; ++p)
        {
            const int start = p * tembra::impulseReverbBlock;
            // The last partition may be short; the zero fill below pads it.
            const int count = std::max(0, std::min(tembra::impulseReverbBlock, headSamples - start));
            std::fill(segment.begin(), segment.end(), 0.0f);
            std::copy_n(response.channel(c) + start, count, segment.begin());
            float* re = headSpectra.data() + (static_cast<std::size_t>(c) * static_cast<std::size_t>(headPartitions)
                                              + static_cast<std::size_t>(p)) * (2u * headBins);
            // The transform takes two real signals at once; the second is silence here and its
            // spectrum is discarded.
            forwardPair(headTransform, work.data(), segment.data(), spare.data(), tembra::impulseReverbBlock, re,
                        re + headBins, spareRe.data(), spareIm.data());
        }

    // The tail exists only for responses longer than the head, so every use tests the pointer.
    if (length > headLength)
        tail = std::make_unique<Tembra3PartitionedImpulseTail>(response);

    for (auto& lane : lanes)
    {
        lane.delayLine.assign(static_cast<std::size_t>(headPartitions) * headPairFloats, 0.0f);
        lane.work.assign(static_cast<std::size_t>(headFft), {0.0, 0.0});
    }
    // Must follow the sizing above and the creation of the tail, since reset clears both.
    for (int i = 0; i < tembra::impulseReverbLanes; ++i)
        reset(i);
}

void Tembra3ImportedImpulse::reset(int laneIndex) noexcept
{
    if (laneIndex < 0 || laneIndex >= tembra::impulseReverbLanes)
        return;
    Lane& lane = lanes[static_cast<std::size_t>(laneIndex)];
    lane.block = {};
    lane.position = 0;
    lane.held = {};
    lane.window = {};
    std::fill(lane.delayLine.begin(), lane.delayLine.end(), 0.0f);
    lane.writeIndex = 0;
    lane.accumulator = {};
    if (tail)
        tail->reset(laneIndex);
}

// Overlap-save convolution of one block. lane.block holds the input on entry and the output on
// return, so the input is first copied to the window.
void Tembra3ImportedImpulse::processBlock(int laneIndex, Lane& lane) noexcept
{
    constexpr int block = tembra::impulseReverbBlock;
    for (int c = 0; c < 2; ++c)
    {
        auto& w = lane.window[static_cast<std::size_t>(c)];
        // The window holds the previous block followed by the new one.
        std::copy_n(w.begin() + block, block, w.begin());
        auto& in = lane.block[static_cast<std::size_t>(c)];
        // A non-finite input would stay in the delay lines for the whole response.
        for (int i = 0; i < block; ++i)
            w[static_cast<std::size_t>(block + i)] = tembra::flush(in[static_cast<std::size_t>(i)]);
    }
    if (tail)
        tail->process(laneIndex, lane.window[0].data() + block, lane.window[1].data() + block, lane.tailOut[0].data(),
                      lane.tailOut[1].data());

    // The newest spectrum pair overwrites the oldest slot of the ring.
    float* x = lane.delayLine.data() + static_cast<std::size_t>(lane.writeIndex) * headPairFloats;
    forwardPair(headTransform, lane.work.data(), lane.window[0].data(), lane.window[1].data(), headFft, x,
                x + headBins, x + 2 * headBins, x + 3 * headBins);
    lane.accumulator = {};
    float* acc = lane.accumulator.data();
    for (int p = 0; p < headPartitions; ++p)
    {
        // Partition p meets the input spectrum from p blocks ago, found p slots after writeIndex.
        const float* e = lane.delayLine.data()
                         + static_cast<std::size_t>((lane.writeIndex + p) % headPartitions) * headPairFloats;
        const float* hl = headSpectrum(0, p);
        const float* hr = headSpectrum(1, p);
        multiplyAccumulate(e, e + headBins, hl, hl + headBins, acc, acc + headBins, headBins);
        multiplyAccumulate(e + 2 * headBins, e + 3 * headBins, hr, hr + headBins, acc + 2 * headBins,
                           acc + 3 * headBins, headBins);
    }
    inversePair(headTransform, lane.work.data(), acc, acc + headBins, acc + 2 * headBins, acc + 3 * headBins,
                lane.block[0].data(), lane.block[1].data(), block, block);
    // Added only after the inverse transform has put the head's output in lane.block.
    if (tail)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                lane.block[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]
                    += lane.tailOut[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
    // Steps backwards; adding headPartitions keeps the value from going negative, so with four
    // partitions 0 becomes 3 and the block just written is then found at p = 1.
    lane.writeIndex = (lane.writeIndex - 1 + headPartitions) % headPartitions;
}
