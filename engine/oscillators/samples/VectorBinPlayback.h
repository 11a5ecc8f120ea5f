// Phase-vocoder resynthesis of a bank's sample, so that pitch and playback
// speed are independent: analysis frames are read at a scan position that
// moves at the scan rate in source time, filtered by a band and a 16-point
// spectral mask, their phases advanced from the analysed frequencies, and
// overlap-added (2048-point inverse transform, Hann, hop 512) into a stereo
// ring that is read back resampled by the pitch ratio.
//
// Players are large (rings, phases, work area), so the synth engine builds
// them on the message thread and publishes them through atomic pointers
// (SynthEngine::reserveSpectralPlayback); an oscillator without one is
// silent in spectral mode. The plan's tables are shared and built once.
#pragma once

#include "engine/oscillators/SamplePlaybackData.h"
#include "engine/oscillators/VectorSampleParameters.h"

#include <array>
#include <complex>
#include <cstdint>

namespace tembra
{
struct SpectralTransformPlan
{
    static constexpr int size = 2048;
    static constexpr int sineSize = 8192;

    std::array<std::int32_t, size> bitReversal {};
    std::array<std::complex<float>, size> twiddles {};
    std::array<float, size> window {};
    std::array<float, sineSize + 1> sine {};

    SpectralTransformPlan();
    // [any] The process-wide plan (thread-safe first use).
    static const SpectralTransformPlan& shared();
};

// [any] Gain of the spectral mask at a frequency (1 with the mask off).
float vectorSpectralMaskGain(const VectorSampleParameters& p, float frequencyHz) noexcept;

// Parameters a fresh player holds for its pending frame.
VectorSampleParameters defaultSpectralParameters() noexcept;

class VectorSpectralPlayback
{
public:
    static constexpr int ringSize = 4096;
    static constexpr int hop = 512;
    static constexpr int bins = SpectralFrameData::binCount;

    VectorSpectralPlayback() noexcept;

    // [audio] One sample (mid); side() holds the side value.
    float process(const SamplePlaybackData& data, const VectorSampleParameters& p, double frequencyHz,
                  double sampleRate, float startPosition) noexcept;
    // [audio] Builds one frame at an analysis position and overlap-adds it at a ring offset.
    void synthesize(const SpectralFrameData& analysis, const VectorSampleParameters& p, double position,
                    std::uint64_t ringOffset) noexcept;
    // [audio] Silent and unstarted again; gain cache, seed and pending parameters survive.
    void reset() noexcept;
    // [audio] Seed and transform lookahead from an oscillator identity.
    void setIdentity(std::uint32_t seed) noexcept;

    float side() const noexcept { return side_; }
    double readHead() const noexcept { return readHead_; }
    double analysisPosition() const noexcept { return analysisPosition_; }
    double scanPosition() const noexcept { return scanPosition_; }
    std::uint32_t lookahead() const noexcept { return lookahead_; }
    std::uint32_t randomState() const noexcept { return randomState_; }
    const std::array<float, bins>& binGains() const noexcept { return gains_; }

private:
    struct GainKey
    {
        double analysisRate = 0.0; // 0: never computed
        float low = 0.0f, high = 0.0f, mix = 0.0f;
        bool maskOn = false;
        float maskShift = 0.0f, maskMix = 0.0f;
        std::array<float, 16> maskLevels {};
        bool operator==(const GainKey&) const = default;
    };
    void updateGains(double analysisRate, const VectorSampleParameters& p) noexcept;
    void inverseTransform() noexcept;

    std::array<float, ringSize> ringLeft_ {};
    std::array<float, ringSize> ringRight_ {};
    std::array<std::array<float, bins>, 2> phases_ {};
    std::array<std::complex<float>, SpectralTransformPlan::size> work_ {};
    const SpectralTransformPlan* plan_ = nullptr;
    GainKey gainKey_ {};
    std::array<float, bins> gains_ {};
    double readHead_ = 0.0;
    double scanPosition_ = 0.0;
    double analysisPosition_ = 0.0;
    std::uint64_t writeHead_ = 0;
    bool started_ = false;
    bool loopEngaged_ = false;
    float side_ = 0.0f;
    std::uint32_t randomState_ = 1u;
    VectorSampleParameters pendingParameters_ {};
    double pendingPosition_ = 0.0;
    std::uint64_t pendingOffset_ = 0;
    bool pending_ = false;
    std::uint32_t lookahead_ = 512;
};
} // namespace tembra
