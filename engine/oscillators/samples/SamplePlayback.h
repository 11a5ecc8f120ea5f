// SamplePlayback: plays a bank's imported sample, one stereo sample per call
// (the mid value returned, the side kept in lastSide()).
//
// Sample modes: 1 one-shot (once from the start position, then silence),
// 2 grain cloud (SampleGrainCloud.cpp), 3 loop (back to the start position at
// the end, keeping the overshoot), 4 zoned instrument
// (InstrumentRegionPlayback.cpp). Every mode passes through the resonator.
// The data is passed by reference on every call, never held, so a bank swap
// between calls is safe. Fixed size, no allocation, audio thread only.
#pragma once

#include "engine/oscillators/SamplePlaybackData.h"
#include "engine/oscillators/samples/SampleMath.h"
#include "engine/oscillators/SampleSequenceSelection.h"
#include "engine/oscillators/samples/ZadedSampleResonator.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tembra
{
class SamplePlayback
{
public:
    static constexpr int maxGrains = 32;
    static constexpr int smallGrainPool = 8;
    static constexpr int maxRegionVoices = 8;

    // The oscillator's custom sample envelope for zoned instruments.
    struct Contour
    {
        bool enabled = false;
        float attackSeconds = 0.0f;
        float decaySeconds = 0.0f;
        float sustainLevel = 1.0f;
        float releaseSeconds = 0.5f;
    };

    // Overrides written by the oscillator's set-up (-1: the sample's own).
    struct Overrides
    {
        float grainRatio = 0.0f;   // 1/16..4, 0 = the sample's own
        float envelope = -1.0f;    // 0..1
        float pitchRandom = -1.0f; // semitones 0..12
        float startWidth = -1.0f;  // 0..1
        bool quantizeGrainPitch = false;
        std::uint32_t intervalMask = 0xFFFu;
        bool applyZadedLevel = false;
        bool applyNormalisation = false;
    };

    // One voice of a zoned instrument.
    struct RegionVoice
    {
        double position = 0.0;
        double startTime = 0.0;
        std::int32_t region = 0;
        std::int32_t direction = 1;
        float gain = 1.0f;
        float releaseLevel = 1.0f;
        float releaseCoefficient = 1.0f;
        float voiceRelease = -1.0f;
        bool inLoop = false;
        double triggerPosition = 0.0;
        double step = 0.0;
        double tailPosition = -1.0;
        std::uint64_t chokeStamp = 0;
        double chokeTime = -1.0;
        float level = 0.0f; // what the voice added on its last sample, before the sample data (0: silent)
    };

    // A running instrument voice as published for the voice's grain cloud.
    struct GrainExport
    {
        double readPosition = 0.0;
        double velocity = 0.0;
        double triggerPosition = 0.0;
        double edgeLength = 1.0;
        float weight = 0.0f;
        std::int32_t region = 0;
        bool inLoop = false;
        bool releaseTail = false;
    };

    struct Grain
    {
        double position = 0.0;
        double partnerPosition = 0.0;
        double step = 1.0;
        std::int32_t length = 0;
        std::int32_t remaining = 0;
        std::int32_t slotFirst = 0, slotEnd = 0;
        float gain = 1.0f;
        float pan = 0.0f;
        float pitchRatio = 1.0f;
        float envelopeLevel = 1.0f, envelopeCoefficient = 1.0f;
        float shape = 0.5f;
        float decayFloor = 0.0f, decayNormaliser = 0.0f;
        bool decayEnvelope = false;
        bool stereoPartner = false;
    };

    SamplePlayback() noexcept;

    // [audio] One sample: mid returned, side in lastSide(). A one-shot or
    // loop inside its sample, with no level stage or resonator and an
    // unchanged pitch, reads inline; everything else goes to processAny.
    float process(const SamplePlaybackData& data, double frequencyHz, double sampleRate, float startPosition,
                  float velocity, std::optional<bool> phaseLockOverride, int note, double phaseOffsetCycles,
                  bool startFromPosition, bool exportGrains) noexcept
    {
        const std::size_t n = data.left.size();
        const double end = static_cast<double>(n);
        if ((data.sampleMode == 1 || data.sampleMode == 3) && position_ >= 0.0 && position_ < end
            && !overrides.applyZadedLevel && !overrides.applyNormalisation && !(resonator.mix() > 0.0f)
            && frequencyHz == stepKey_[0] && sampleRate == stepKey_[1] && data.sampleRate == stepKey_[2]
            && data.rootFrequency == stepKey_[3]) [[likely]]
        {
            const auto i = static_cast<std::size_t>(position_);
            const std::size_t j = i + 1 < n ? i + 1 : i;
            const float f = static_cast<float>(position_ - static_cast<double>(i));
            const float left = data.left[i] + f * (data.left[j] - data.left[i]);
            const float right = data.right[i] + f * (data.right[j] - data.right[i]);
            const double next = position_ + step_;
            if (next >= 0.0 && next < end) [[likely]]
                position_ = next;
            else
                advancePastEnd(data, startPosition); // the end, a wrap, a backward step or no usable pitch
            lastSide_ = (left - right) * 0.5f;
            return (left + right) * 0.5f;
        }
        return processAny(data, frequencyHz, sampleRate, startPosition, velocity, phaseLockOverride, note,
                          phaseOffsetCycles, startFromPosition, exportGrains);
    }
    float processAny(const SamplePlaybackData& data, double frequencyHz, double sampleRate, float startPosition,
                     float velocity, std::optional<bool> phaseLockOverride, int note, double phaseOffsetCycles,
                     bool startFromPosition, bool exportGrains) noexcept;
    // [audio] n samples of process(data, frequencyHz, sampleRate, startPosition, velocity, phaseLockOverride,
    // note, 0.0, false, false): mids into mid[0..n), sides into side[0..n), equal bit for bit in output and
    // state. A one-shot or loop without level stage or resonator plays in one loop; any other mode sample by
    // sample. n <= 0 renders nothing and changes nothing.
    void render(const SamplePlaybackData& data, double frequencyHz, double sampleRate, float startPosition,
                float velocity, std::optional<bool> phaseLockOverride, int note, float* mid, float* side,
                int n) noexcept;

    // [audio] Zaded clock and level laws (percent; negative = law off) and the host tempo.
    void setZadedControls(float grainDensity, float sampleLevel, float engineLevel, float tempoBpm) noexcept;
    void setZadedAux(float modLevel, float jitter) noexcept;
    // [audio] Grain ratio control in percent (negative: the sample's own), stored only on a change.
    void setGrainRatioControl(float percent) noexcept;

    // [audio] Restart at a note start or source change: cursors, grains and
    // region voices start afresh; controls, contour, seed and resonator settings survive.
    void restart() noexcept;
    // [audio] Note-off (zoned instruments react).
    void release() noexcept
    {
        if (releaseSeconds_ < 0.0)
            releaseSeconds_ = 0.0;
    }
    // [audio] The voice's note selection for round robins and choke groups; re-selects the regions.
    void setSequenceSelection(const SampleSequenceSelection& selection) noexcept
    {
        selection_ = selection;
        restartFlag_ = true;
    }
    void requestRegionReselection() noexcept { restartFlag_ = true; }

    // [audio] The exported instrument voices read at an offset in output samples.
    void readInstrumentGrain(const SamplePlaybackData& data, double timeOffset, float& left,
                             float& right) const noexcept;
    bool hasActiveInstrumentVoice() const noexcept { return exportCount_ > 0; }
    // [audio] The first sounding region voice (level above 0, not at its end,
    // looped or not in the last moment of a choke or release fade): its region
    // and position 0..1 within it (false: none).
    bool playingRegion(const SamplePlaybackData& data, std::int32_t& region, float& position) const noexcept;
    // [audio] Frame reader of a region; the caller keeps first <= position < end.
    static void readRegionStereo(const SamplePlaybackData& data, const SampleRegion& region, double position,
                                 bool inLoop, float& left, float& right) noexcept;

    ZadedSampleResonator resonator {};
    Contour contour {};
    Overrides overrides {};
    std::uint32_t randomState = 1u;

    float lastSide() const noexcept { return lastSide_; }
    double position() const noexcept { return position_; }
    float zadedGain() const noexcept { return zadedGain_; }
    float freeGrainRate() const noexcept { return freeGrainRate_; }
    double grainClock() const noexcept { return grainClock_; }
    std::uint32_t grainsStarted() const noexcept { return grainsStarted_; }
    const std::array<Grain, maxGrains>& grains() const noexcept { return grains_; }
    int regionVoiceCount() const noexcept { return voiceCount_; }
    const RegionVoice& regionVoice(int i) const noexcept { return voices_[static_cast<std::size_t>(i & 7)]; }
    int exportCount() const noexcept { return exportCount_; }

private:
    float processGrainCloud(const SamplePlaybackData& data, double frequencyHz, double sampleRate, float startPosition,
                            std::optional<bool> phaseLockOverride, int note, float& left, float& right) noexcept;
    double grainRate(const SamplePlaybackData& data) noexcept;
    void startGrain(const SamplePlaybackData& data, double frequencyHz, double sampleRate, double step, double start,
                    float startPosition, double period, double rate, float pitchRange, int note, int pool) noexcept;
    float processRegion(const SamplePlaybackData& data, double frequencyHz, double sampleRate, float startPosition,
                        float velocity, int note, double phaseOffsetCycles, bool startFromPosition,
                        bool exportGrains) noexcept;
    void selectRegions(const SamplePlaybackData& data, double frequencyHz, double sampleRate, float startPosition,
                       float velocity, int note, bool startFromPosition) noexcept;
    float regionEnvelope(const SampleRegion& region, const RegionVoice& v, double held) const noexcept;
    // Seconds until a running choke fade or zone release silences the voice; -1 when none runs.
    double fadeTimeLeft(const SampleRegion& region, const RegionVoice& v) const noexcept;
    std::uint32_t nextRandom() noexcept
    {
        return sampleMath::xorshift32(randomState);
    }
    // u in -1 .. 1 + 2^-23, single precision.
    float drawSigned() noexcept
    {
        constexpr float c = 1.1920930e-7f;
        return static_cast<float>(nextRandom() >> 8) * c - 1.0f;
    }
    double drawUnit() noexcept { return (static_cast<double>(drawSigned()) + 1.0) / 2.0; }
    void levelStages(const SamplePlaybackData& data, float& left, float& right) const noexcept;
    // Steps the one-shot or loop cursor on from a read inside the sample.
    void advancePastEnd(const SamplePlaybackData& data, float startPosition) noexcept;

    // Modes 1 and 3
    double position_ = -1.0;
    double step_ = 0.0;
    std::array<double, 4> stepKey_ {-1.0, -1.0, -1.0, -1.0}; // frequency and rates the step is for
    // Grain cloud
    std::array<Grain, maxGrains> grains_ {};
    double grainClock_ = 0.0, scanOffset_ = 0.0, phaseLockPhase_ = 0.0, auxPhase_ = 0.0;
    std::uint32_t slotCounter_ = 0, grainsStarted_ = 0;
    std::int32_t firstGrainDone_ = 0;
    double syncedRate_ = 1.0;
    std::int32_t syncedSteps_ = 0, syncedMode_ = 0;
    bool syncedValid_ = false;
    // Zaded controls
    float densityControl_ = -1.0f;
    float freeGrainRate_ = 8.0f;
    float tempoBpm_ = 120.0f;
    float sampleLevelControl_ = -1.0f, engineLevelControl_ = -1.0f, modLevelControl_ = -1.0f;
    float zadedGain_ = 1.0f, auxAmplitude_ = 0.0f, jitterOverride_ = -1.0f;
    float lastRatioControl_ = -1.0f;
    // Zoned instrument
    std::array<RegionVoice, maxRegionVoices> voices_ {};
    std::array<RegionVoice, maxRegionVoices> previousVoices_ {};
    std::int32_t voiceCount_ = -1;
    std::array<GrainExport, maxRegionVoices> exports_ {};
    std::int32_t exportCount_ = 0;
    double previousFrequency_ = 0.0, previousSampleRate_ = 0.0;
    bool restartFlag_ = false;
    SampleSequenceSelection selection_ {};
    double clockSeconds_ = 0.0;
    double releaseSeconds_ = -1.0;
    float lastSide_ = 0.0f;
};
} // namespace tembra
