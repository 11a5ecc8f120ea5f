// Convolution reverb built from an imported or factory impulse response.
//
// The response is split in two. The head (its first 1,024 samples) runs in a
// uniformly partitioned overlap-save convolution with 128-sample partitions
// (256-point transforms); the rest runs in Tembra3PartitionedImpulseTail with
// 1,024-sample partitions. Both work on the 128-sample blocks the object
// collects from the per-sample calls, so every lane delays the wet signal by
// exactly 128 samples (129 when the response was built peak-scaled: one held
// sample more).
//
// Building (fromSource / fromBuffer) runs on the message thread: resampling,
// peak normalisation, an optional minimum-phase and decay design, then the
// partition spectra. Afterwards the object is immutable apart from its two
// lanes' processing state; the audio thread only calls reset and process.
#pragma once

#include "engine/core/Fft.h"
#include "engine/fxrack/ImpulseBuffer.h"
#include "engine/fxrack/ImpulseReverb.h"
#include "engine/fxrack/PartitionedImpulseTail.h"

#include <array>
#include <atomic>
#include <complex>
#include <memory>
#include <vector>

class Tembra3ImportedImpulse final : public tembra::ImpulseReverb
{
public:
    struct Design
    {
        bool minimumPhase = false;
        double decaySeconds = 0.0; // applied when finite and above 0: -60 dB at this time
    };

    static constexpr int headLength = 1024;
    static constexpr int longResponse = 8192;

    // [message] A reverb for targetRate from a source at sourceRate, stretched
    // in time by scale. Returns null for an empty source or a rate that is
    // not a positive finite number.
    static std::shared_ptr<Tembra3ImportedImpulse> fromSource(const tembra::ImpulseBuffer& source, double sourceRate,
                                                              double targetRate, double scale, bool peakScaling,
                                                              const Design* design);
    // [message] Splits head and tail of a buffer declared at bufferRate and
    // loads both lanes at targetRate.
    static std::shared_ptr<Tembra3ImportedImpulse> fromBuffer(const tembra::ImpulseBuffer& buffer, double bufferRate,
                                                              double targetRate, bool peakScaled,
                                                              bool normaliseToPeak);
    // [message] Linear-interpolation copy at a new rate.
    static tembra::ImpulseBuffer resample(const tembra::ImpulseBuffer& buffer, double fromRate, double toRate);
    // [message] Replaces each channel by its minimum-phase version (real cepstrum).
    static void makeMinimumPhase(tembra::ImpulseBuffer& buffer);

    ~Tembra3ImportedImpulse() override;

    void reset(int lane) noexcept override;
    void process(int lane, float& left, float& right) noexcept override
    {
        if (lane < 0 || lane >= tembra::impulseReverbLanes)
            return;
        Lane& l = lanes[static_cast<std::size_t>(lane)];
        const int p = l.position;
        const float outL = l.block[0][static_cast<std::size_t>(p)];
        const float outR = l.block[1][static_cast<std::size_t>(p)];
        l.block[0][static_cast<std::size_t>(p)] = left;
        l.block[1][static_cast<std::size_t>(p)] = right;
        left = outL;
        right = outR;
        if (peakScaled.load(std::memory_order_relaxed))
        {
            std::swap(left, l.held[0]);
            std::swap(right, l.held[1]);
        }
        if (++l.position == tembra::impulseReverbBlock)
        {
            processBlock(lane, l);
            l.position = 0;
        }
    }

    // Wet-signal delay of every lane in samples.
    int latencySamples() const noexcept
    {
        return tembra::impulseReverbLatency + (peakScaled.load(std::memory_order_relaxed) ? 1 : 0);
    }
    bool isPeakScaled() const noexcept { return peakScaled.load(std::memory_order_relaxed); }
    bool isStereo() const noexcept { return stereo; }
    int lengthSamples() const noexcept { return length; }
    // Tail partitions of 1,024 samples after the head (0 for short responses).
    int tailPartitions() const noexcept { return tail ? tail->partitionCount() : 0; }

private:
    static constexpr int headFft = 2 * tembra::impulseReverbBlock;
    static constexpr int headBins = tembra::impulseReverbBlock + 1;
    static constexpr int headPairFloats = 4 * headBins;

    struct Lane
    {
        std::array<std::array<float, tembra::impulseReverbBlock>, 2> block {};
        int position = 0;
        std::array<float, 2> held {};
        // Overlap-save input window: previous and current block per channel.
        std::array<std::array<float, 2 * tembra::impulseReverbBlock>, 2> window {};
        std::vector<float> delayLine; // headPartitions x headPairFloats
        int writeIndex = 0;
        std::array<float, headPairFloats> accumulator {};
        std::array<std::array<float, tembra::impulseReverbBlock>, 2> tailOut {};
        std::vector<std::complex<double>> work;
    };

    Tembra3ImportedImpulse() = default;
    void load(const tembra::ImpulseBuffer& response);
    void processBlock(int laneIndex, Lane& lane) noexcept;
    const float* headSpectrum(int channel, int partition) const noexcept
    {
        return headSpectra.data() + (static_cast<std::size_t>(stereo ? channel : 0) * static_cast<std::size_t>(headPartitions)
                                     + static_cast<std::size_t>(partition)) * (2u * headBins);
    }

    tembra::Fft headTransform;
    std::unique_ptr<Tembra3PartitionedImpulseTail> tail;
    std::atomic<bool> peakScaled {false};
    bool stereo = false;
    int length = 0;
    int headPartitions = 1;
    std::vector<float> headSpectra; // channel x partition x (re[headBins], im[headBins])
    std::array<Lane, tembra::impulseReverbLanes> lanes;
};
