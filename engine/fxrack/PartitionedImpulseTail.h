// Uniformly partitioned FFT convolution of the part of an impulse response
// that lies 1,024 samples and more after its start (the "tail").
//
// The tail is cut into P partitions of 1,024 samples (partition k holds
// response samples 1024 (k + 1) .. 1024 (k + 2) - 1), each zero-padded to
// 2,048 and transformed once at construction. Input arrives in 128-sample
// calls; every 1,024 inputs are transformed into a frequency-domain delay line
// (FDL), multiplied with partition 0 and, overlap-added, give the next 1,024
// output samples. So the output of partition 0 appears exactly 1,024 samples
// after its input: its place in the response. The products of the older
// inputs with partitions 1..P-1 are known in advance and are spread evenly
// over the eight 128-sample calls of a partition, so no call carries the
// whole partition's work.
//
// Both channels share one complex transform: left in the real part, right in
// the imaginary part, separated by conjugate symmetry. A mono response drives
// both channels with the same partitions. Two lanes keep separate state so
// that two racks can run the same response at once.
#pragma once

#include "engine/core/Fft.h"
#include "engine/fxrack/ImpulseBuffer.h"
#include "engine/fxrack/ImpulseReverb.h"

#include <array>
#include <complex>
#include <vector>

namespace tembra::convolution
{
// Transforms l + j r (count samples each, zero-padded to the transform size)
// and separates the two half spectra (bins 0..n/2, real and imaginary parts).
void forwardPair(const Fft& fft, std::complex<double>* work, const float* left, const float* right, int count,
                 float* leftRe, float* leftIm, float* rightRe, float* rightIm) noexcept;
// Inverse of two half spectra packed as YL + j YR; left and right receive the
// real and imaginary parts of samples from..from+count-1.
void inversePair(const Fft& fft, std::complex<double>* work, const float* leftRe, const float* leftIm,
                 const float* rightRe, const float* rightIm, float* left, float* right, int from, int count) noexcept;
// acc += x h over n complex bins (split real and imaginary arrays).
inline void multiplyAccumulate(const float* __restrict xr, const float* __restrict xi, const float* __restrict hr,
                               const float* __restrict hi, float* __restrict ar, float* __restrict ai, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        ar[k] += xr[k] * hr[k] - xi[k] * hi[k];
        ai[k] += xr[k] * hi[k] + xi[k] * hr[k];
    }
}
} // namespace tembra::convolution

class Tembra3PartitionedImpulseTail
{
public:
    static constexpr int partitionSize = 1024;
    static constexpr int fftSize = 2 * partitionSize;
    static constexpr int bins = partitionSize + 1;

    // [message] Response samples from 1,024 on; P = (length - 1) / 1024.
    explicit Tembra3PartitionedImpulseTail(const tembra::ImpulseBuffer& response);

    int partitionCount() const noexcept { return partitions; }
    bool isStereo() const noexcept { return stereo; }

    // [audio]
    void reset(int lane) noexcept;
    // [audio] Consumes 128 samples per channel and writes 128 tail samples per channel.
    void process(int lane, const float* inLeft, const float* inRight, float* outLeft, float* outRight) noexcept;

private:
    // One spectrum pair (left, right): re[bins], im[bins] each.
    static constexpr int pairFloats = 4 * bins;

    struct Lane
    {
        std::vector<float> delayLine; // partitions x pairFloats
        int writeIndex = 0;
        int filled = 0;
        int position = 0;
        std::array<std::vector<float>, 2> input, output, overlap;
        std::vector<float> accumulator; // pairFloats
        std::vector<std::complex<double>> work;
    };

    const float* responseSpectrum(int channel, int partition) const noexcept
    {
        return spectra.data() + (static_cast<std::size_t>(stereo ? channel : 0) * static_cast<std::size_t>(partitions)
                                 + static_cast<std::size_t>(partition)) * (2u * bins);
    }
    void accumulate(Lane& lane, int age) noexcept;

    tembra::Fft fft;
    int partitions = 0;
    bool stereo = false;
    std::vector<float> spectra; // channel x partition x (re[bins], im[bins])
    std::array<Lane, tembra::impulseReverbLanes> lanes;
};
