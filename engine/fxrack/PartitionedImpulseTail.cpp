// Uniformly partitioned tail convolution and the packed two-channel transforms.
#include "engine/fxrack/PartitionedImpulseTail.h"

#include <algorithm>

namespace tembra::convolution
{
// Transforms two real signals with one complex FFT by packing left into the real and right into
// the imaginary part, then separates them by symmetry. Writes n/2 + 1 bins per output array. The
// work buffer must hold n values, count must not exceed n, and n must be a power of two for the
// index mask below.
void forwardPair(const Fft& fft, std::complex<double>* work, const float* left, const float* right, int count,
                 float* leftRe, float* leftIm, float* rightRe, float* rightIm) noexcept
{
    const int n = fft.size();
    for (int i = 0; i < count; ++i)
        work[i] = {static_cast<double>(left[i]), static_cast<double>(right[i])};
    // Zero padding leaves room for the convolution to run past the input block without wrapping
    // round.
    for (int i = count; i < n; ++i)
        work[i] = {0.0, 0.0};
    fft.transform(work, false);
    const int half = n / 2;
    for (int k = 0; k <= half; ++k)
    {
        const std::complex<double> z = work[k];
        // The mask maps n - k back to 0 when k is 0, so the DC bin is paired with itself.
        const std::complex<double> m = std::conj(work[(n - k) & (n - 1)]);
        // X_L = (Z[k] + conj Z[n-k]) / 2, X_R = (Z[k] - conj Z[n-k]) / 2j.
        leftRe[k] = static_cast<float>(0.5 * (z.real() + m.real()));
        leftIm[k] = static_cast<float>(0.5 * (z.imag() + m.imag()));
        rightRe[k] = static_cast<float>(0.5 * (z.imag() - m.imag()));
        rightIm[k] = static_cast<float>(-0.5 * (z.real() - m.real()));
    }
}

// Reverse of forwardPair: both spectra go through one inverse transform, and left and right come
// out as its real and imaginary parts. Only count samples starting at from are copied, but work
// keeps the whole result, which the tail's process reads afterwards for its overlap.
void inversePair(const Fft& fft, std::complex<double>* work, const float* leftRe, const float* leftIm,
                 const float* rightRe, const float* rightIm, float* left, float* right, int from, int count) noexcept
{
    const int n = fft.size();
    const int half = n / 2;
    for (int k = 0; k <= half; ++k)
    {
        // Y = Y_L + j Y_R below Nyquist; the upper half is the conjugate mirror of each.
        work[k] = {static_cast<double>(leftRe[k]) - rightIm[k], static_cast<double>(leftIm[k]) + rightRe[k]};
        // DC and Nyquist have no separate mirror bin: k = 0 would write past the end at n, and k =
        // half would overwrite the bin just set.
        if (k > 0 && k < half)
            work[n - k] = {static_cast<double>(leftRe[k]) + rightIm[k], -static_cast<double>(leftIm[k]) + rightRe[k]};
    }
    fft.transform(work, true);
    for (int i = 0; i < count; ++i)
    {
        left[i] = static_cast<float>(work[from + i].real());
        right[i] = static_cast<float>(work[from + i].imag());
    }
}
} // namespace tembra::convolution

using namespace tembra::convolution;

Tembra3PartitionedImpulseTail::Tembra3PartitionedImpulseTail(const tembra::ImpulseBuffer& response)
{
    fft.prepare(fftSize);
    const int length = response.numSamples();
    // Counts the partitions needed after the first 1,024 samples, rounded up: 1,024 samples give
    // 0, 1,025 give 1 and 3,000 give 2.
    partitions = length > 1 ? (length - 1) / partitionSize : 0;
    stereo = response.numChannels() >= 2;
    const int channelCount = stereo ? 2 : 1;
    spectra.assign(static_cast<std::size_t>(channelCount) * static_cast<std::size_t>(partitions) * 2u * bins, 0.0f);

    std::vector<std::complex<double>> work(static_cast<std::size_t>(fftSize));
    std::vector<float> segment(partitionSize), spare(partitionSize, 0.0f), spareRe(bins), spareIm(bins);
    for (int c = 0; c < channelCount; ++c)
        for (int k = 0; k < partitions; ++k)
        {
            // The first partition is skipped because it belongs to the head. The input block
            // collected in process delays the result by the same 1,024 samples, which puts the
            // tail at its right place in time.
            const int start = partitionSize * (k + 1);
            // The last partition may be short: with 3,000 samples the second one starts at 2,048
            // and holds 952. The rest of the segment stays zero.
            const int count = std::min(partitionSize, length - start);
            std::fill(segment.begin(), segment.end(), 0.0f);
            std::copy_n(response.channel(response.numChannels() > 0 ? c : 0) + start, count, segment.begin());
            float* re = const_cast<float*>(responseSpectrum(c, k));
            forwardPair(fft, work.data(), segment.data(), spare.data(), partitionSize, re, re + bins, spareRe.data(),
                        spareIm.data());
        }

    // All lane buffers get their full size here, so that reset and process only write into
    // existing memory. The delay line keeps one entry even without partitions.
    for (auto& lane : lanes)
    {
        lane.delayLine.assign(static_cast<std::size_t>(std::max(partitions, 1)) * pairFloats, 0.0f);
        for (int c = 0; c < 2; ++c)
        {
            lane.input[static_cast<std::size_t>(c)].assign(partitionSize, 0.0f);
            lane.output[static_cast<std::size_t>(c)].assign(partitionSize, 0.0f);
            lane.overlap[static_cast<std::size_t>(c)].assign(partitionSize, 0.0f);
        }
        lane.accumulator.assign(pairFloats, 0.0f);
        lane.work.assign(static_cast<std::size_t>(fftSize), {0.0, 0.0});
    }
}

void Tembra3PartitionedImpulseTail::reset(int laneIndex) noexcept
{
    if (laneIndex < 0 || laneIndex >= tembra::impulseReverbLanes)
        return;
    Lane& lane = lanes[static_cast<std::size_t>(laneIndex)];
    std::fill(lane.delayLine.begin(), lane.delayLine.end(), 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        std::fill(lane.input[static_cast<std::size_t>(c)].begin(), lane.input[static_cast<std::size_t>(c)].end(), 0.0f);
        std::fill(lane.output[static_cast<std::size_t>(c)].begin(), lane.output[static_cast<std::size_t>(c)].end(), 0.0f);
        std::fill(lane.overlap[static_cast<std::size_t>(c)].begin(), lane.overlap[static_cast<std::size_t>(c)].end(), 0.0f);
    }
    // The accumulator may hold products of a half-collected block, which would otherwise sound in
    // the first block after the reset.
    std::fill(lane.accumulator.begin(), lane.accumulator.end(), 0.0f);
    lane.writeIndex = 0;
    lane.filled = 0;
    lane.position = 0;
}

// Adds the FDL entry of the given age times response partition `age`.
void Tembra3PartitionedImpulseTail::accumulate(Lane& lane, int age) noexcept
{
    // writeIndex moves backwards, so higher entries are older. With 3 partitions and writeIndex 1,
    // age 1 is entry 2 and age 2 is entry 0.
    const int entry = (age + lane.writeIndex) % partitions;
    const float* x = lane.delayLine.data() + static_cast<std::size_t>(entry) * pairFloats;
    float* acc = lane.accumulator.data();
    const float* hl = responseSpectrum(0, age);
    const float* hr = responseSpectrum(1, age);
    multiplyAccumulate(x, x + bins, hl, hl + bins, acc, acc + bins, bins);
    multiplyAccumulate(x + 2 * bins, x + 3 * bins, hr, hr + bins, acc + 2 * bins, acc + 3 * bins, bins);
}

void Tembra3PartitionedImpulseTail::process(int laneIndex, const float* inLeft, const float* inRight, float* outLeft,
                                            float* outRight) noexcept
{
    constexpr int block = tembra::impulseReverbBlock;
    // Silence is written rather than leaving the outputs as they were; leaving here without
    // partitions also avoids a modulo by zero further down.
    if (laneIndex < 0 || laneIndex >= tembra::impulseReverbLanes || partitions == 0)
    {
        std::fill_n(outLeft, block, 0.0f);
        std::fill_n(outRight, block, 0.0f);
        return;
    }
    Lane& lane = lanes[static_cast<std::size_t>(laneIndex)];
    const int pos = lane.position;
    std::copy_n(inLeft, block, lane.input[0].data() + pos);
    std::copy_n(inRight, block, lane.input[1].data() + pos);
    // Plays the result of the previous full block. This must happen before the eighth call
    // overwrites the output buffers.
    std::copy_n(lane.output[0].data() + pos, block, outLeft);
    std::copy_n(lane.output[1].data() + pos, block, outRight);

    // Older inputs times partitions 1..d, spread over the eight calls.
    const int d = std::min(lane.filled, partitions - 1);
    // Each range starts one past the end of the previous call's, so every age from 1 to d is added
    // exactly once. With d = 5, the call at position 0 adds none, position 128 adds age 1,
    // position 384 adds age 2 and position 896 adds age 5. This relies on filled staying constant
    // until the block is complete.
    const int first = d * pos / partitionSize + 1;
    const int last = d * (pos + block) / partitionSize;
    for (int age = first; age <= last; ++age)
        accumulate(lane, age);

    lane.position = pos + block;
    if (lane.position < partitionSize)
        return;

    // The slot at writeIndex holds the oldest spectrum, which no partition needs any more, and
    // takes the newest block as age 0.
    float* x = lane.delayLine.data() + static_cast<std::size_t>(lane.writeIndex) * pairFloats;
    forwardPair(fft, lane.work.data(), lane.input[0].data(), lane.input[1].data(), partitionSize, x, x + bins,
                x + 2 * bins, x + 3 * bins);
    // Age 0 has to wait for the transform above; it completes the sum that the eight calls have
    // built up.
    accumulate(lane, 0);
    float* acc = lane.accumulator.data();
    // Reuse the input buffers for the 2,048 results: first half, then second half.
    inversePair(fft, lane.work.data(), acc, acc + bins, acc + 2 * bins, acc + 3 * bins, lane.output[0].data(),
                lane.output[1].data(), 0, partitionSize);
    // Overlap-add: the part of the previous block's result that ran past its end is added to the
    // start of this one. The old overlap must be used here before it is replaced below.
    for (int c = 0; c < 2; ++c)
    {
        auto& out = lane.output[static_cast<std::size_t>(c)];
        auto& over = lane.overlap[static_cast<std::size_t>(c)];
        for (int i = 0; i < partitionSize; ++i)
            out[static_cast<std::size_t>(i)] += over[static_cast<std::size_t>(i)];
    }
    // The second half of the same inverse (still in the work buffer) is the new overlap.
    for (int i = 0; i < partitionSize; ++i)
    {
        lane.overlap[0][static_cast<std::size_t>(i)] = static_cast<float>(lane.work[static_cast<std::size_t>(partitionSize + i)].real());
        lane.overlap[1][static_cast<std::size_t>(i)] = static_cast<float>(lane.work[static_cast<std::size_t>(partitionSize + i)].imag());
    }
    // The next block's first products are added from the next call on, so the sum has to start
    // from zero.
    std::fill(lane.accumulator.begin(), lane.accumulator.end(), 0.0f);
    lane.position = 0;
    // Adding partitions keeps the modulo operand from going negative: with 4 partitions, index 0
    // steps to 3.
    lane.writeIndex = (lane.writeIndex - 1 + partitions) % partitions;
    // Counts the spectra written since the last reset, up to a full delay line, so that process
    // skips entries that are still empty.
    lane.filled = std::min(lane.filled + 1, partitions);
}
