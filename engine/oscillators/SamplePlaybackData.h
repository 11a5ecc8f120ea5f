// An imported sample or zoned instrument as the engine plays it.
//
// The wavetable library fills these records from the audio and its sidecar;
// WavetableBank::fromSample validates and completes them, after which they
// belong to exactly one bank and never change. Players therefore do no
// validation of their own: every invariant below holds once a bank exists.
//
//  - left and right hold equally many (at least 2) finite frames in -8..8;
//  - sampleRate is finite and above 0;
//  - grain slots 0..grainSlotCount-1 are valid (see GrainSlot);
//  - every region of a zoned instrument lies inside the audio, with a sane
//    loop, key, velocity, rate, round-robin and choke description.
//
// Defaults are the values the library creates a record with.
#pragma once

#include "engine/oscillators/PhaseVocoderFrames.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tembra
{
// One sub-range of the sample that Zaded grains take in turn. Valid when
// 0 <= first < end <= frame count, pitchRatio is finite and above 0 and gain
// and pan are finite.
struct GrainSlot
{
    std::int32_t first = 0;
    std::int32_t end = 0;        // one past the last frame
    float pitchRatio = 1.0f;     // 1/64..64
    float gain = 1.0f;           // 0..32
    float pan = 0.0f;            // -1..1
};

// One zone of a zoned instrument.
struct SampleRegion
{
    std::int32_t first = 0;      // frame range [first, end)
    std::int32_t end = 0;
    std::int32_t loopStart = 0;  // loop [loopStart, loopEnd); none when loopEnd is not above loopStart
    std::int32_t loopEnd = 0;
    std::int32_t crossfade = 0;  // frames, 0..(loopEnd - loopStart) / 2
    std::int32_t lowKey = 0;
    std::int32_t highKey = 127;
    std::int32_t root = 60;
    std::int32_t lowVelocity = 1;
    std::int32_t highVelocity = 127;
    double rate = 44100.0;       // Hz, 8000..384000
    double rootFrequency = 0.0;  // computed: 440 * 2^((root - 69) / 12)
    float gainDb = 0.0f;         // -60..24
    float keyTrackDb = 0.0f;     // -4..4 dB per key away from root
    float velocityTrack = 1.0f;  // at most 1; velocity law exponent
    float attackSeconds = 0.0f;  // 0..4
    float releaseSeconds = -1.0f; // 0..32, -1 when the zone sets none
    std::int32_t contourFlags = 0; // bit 0 hold, bit 1 decay, bit 2 sustain given
    float holdSeconds = 0.0f;
    float decaySeconds = 0.0f;
    float sustainLevel = 1.0f;
    std::int32_t sequenceGroup = 0;    // 1..1024, 0 when not in a sequence
    std::int32_t sequenceLength = 1;   // 1..128
    std::int32_t sequencePosition = 1; // 1..sequenceLength
    bool ignoreKeyRelease = false;
    std::int32_t chokeGroup = 0;       // 0..128
    std::int32_t offBy = 0;            // 0..128
    std::array<float, 128> velocityCurve {};
    bool hasVelocityCurve = false;
    bool pingPong = false;
    bool needsEndFade = false;         // computed
    float seamSmoothingSamples = 0.0f; // computed
    float seamOffsetLeft = 0.0f;       // computed: left[loopEnd - 1] - left[loopStart]
    float seamOffsetRight = 0.0f;
    std::int32_t releaseStart = 0;     // 0, or first frame of a release tail at or after loopEnd
};

struct SamplePlaybackData
{
    static constexpr int maxGrainSlots = 6;
    static constexpr int maxRegions = 1024;

    std::int32_t sampleMode = 1;       // 1 one-shot, 2 grain cloud, 3 loop, 4 zoned instrument
    std::int32_t sampleRoot = 60;
    float grainLengthMs = 125.0f;      // 4..4000
    float grainsPerSecond = 8.0f;      // 0.1..150
    float zadedGrainRatio = 0.0f;      // 0..16, 0 = use grainLengthMs
    float zadedClockJitter = 0.0f;     // -1..1
    float zadedSlotGain = 1.0f;        // 0..32
    float zadedDecayShape = -1.0f;     // -1..1, negative = no decay shape
    float zadedAuxRatio = 0.0f;        // 0..64
    float zadedAuxFrequency = 0.0f;    // 0..20000 Hz, wins over the ratio when above 0
    std::int32_t zadedAuxWave = 0;     // 0 sine, 1 triangle, 2 band-limited saw
    std::int32_t zadedWindow = 0;      // 0 Hann, 1 skewed triangle, 2 Tukey, 3 exponential decay
    float zadedTukeyShape = 0.5f;
    bool zadedJitterSlower = false;
    float zadedStartWidth = 0.0f;
    std::array<GrainSlot, maxGrainSlots> grainSlots {};
    std::int32_t grainSlotCount = 0;
    std::int32_t zadedClockMode = 0;   // 0 free; 1..3 tempo-synced
    std::int32_t zadedSyncSteps = 10;  // 1..10
    float grainLengthRandom = 0.0f;    // 0..0.95
    float grainPanRandom = 0.0f;
    std::int32_t grainScanMode = 0;    // 0 off, 1 wrap, 2 ping-pong, 3 clamp
    float grainScanRate = 0.0f;        // -2..2
    float grainScanStart = 0.0f;
    float grainScanEnd = 1.0f;
    float grainOffsetRandom = 0.0f;
    float grainReverseChance = 0.0f;
    float grainPitchRandom = 0.0f;     // semitones 0..48
    std::int32_t grainOffsetDirection = 0; // -1 backward, 0 both, 1 forward
    bool grainScanKeyTrack = false;
    bool grainPhaseLock = false;
    bool regionStartFromPosition = false;
    bool selectRegionByMidiNote = false;
    bool pitchedRegionSelection = false;
    bool spectralAnalysis = false;
    double sampleRate = 44100.0;
    double rootFrequency = 261.6255653005986; // recomputed by WavetableBank::fromSample
    float normalisationGain = 1.0f;           // set by WavetableBank::fromSample
    std::vector<float> left;
    std::vector<float> right;
    std::vector<SampleRegion> regions;
    std::vector<std::string> regionNames;     // one file name per region (display only)
    std::shared_ptr<const SpectralFrameData> spectralFrames;
    bool hasSequences = false;                // set by WavetableBank::fromSample
    bool hasChokeGroups = false;              // set by WavetableBank::fromSample

    int frameCount() const noexcept { return static_cast<int>(left.size()); }

    // [any] Linear read of channel 0 (left) or 1 (right) at a frame position.
    // The usable length is the frame count, or limit when it is above 0 and
    // smaller. Gives 0 before the start, at or past the usable length and for
    // a position that is not a number; never reads outside the arrays.
    float read(int channel, double position, int limit) const noexcept
    {
        const std::vector<float>& samples = channel == 0 ? left : right;
        int usable = static_cast<int>(samples.size());
        if (limit > 0 && limit < usable)
            usable = limit;
        if (!(position >= 0.0) || !(position < static_cast<double>(usable)))
            return 0.0f;
        const int index = static_cast<int>(position);
        const int next = index + 1 < usable ? index + 1 : usable - 1;
        const float fraction = static_cast<float>(position - static_cast<double>(index));
        const float a = samples[static_cast<std::size_t>(index)];
        const float b = samples[static_cast<std::size_t>(next)];
        return a + fraction * (b - a);
    }
};
} // namespace tembra
