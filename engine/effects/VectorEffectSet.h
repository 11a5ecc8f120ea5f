// Vector effect set (FX type 34): seven independent processors, one of which
// runs, chosen by the slot's mode: 0 Saturation (table or analytic curves at
// four times the rate, or the eight-stage overdrive cascade), 1 Stereo Delay
// (the reference delay), 2 Dual Equalizer, 3 Resonant Filter (a character
// filter pair), 4 Phase Network (up to 128 first-order allpasses), 5 Stereo
// Level and 6 Three-Band Transfer. The output is the wet signal; the FX rack
// mixes it with the dry one.
//
// set() runs at control rate (every 16 samples) and computes only the
// selected mode's settings; process() runs every sample on stored
// coefficients. Memory (delay lines, filter buffers) is sized in prepare().
#pragma once

#include "engine/effects/ReferenceDelay.h"
#include "engine/effects/TransferMultiband.h"
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/HalfbandChains.h"
#include "engine/filters/ParametricSection.h"

#include <array>
#include <cstddef>

namespace tembra
{
class VectorEffectSet
{
public:
    enum class Variant : int
    {
        saturation = 0,
        stereoDelay = 1,
        dualEqualizer = 2,
        resonantFilter = 3,
        phaseNetwork = 4,
        stereoLevel = 5,
        threeBandTransfer = 6,
    };

    static constexpr int overdriveStageLimit = 8;
    static constexpr int allpassStageLimit = 128;

    // [message] Sizes the delay, prepares every processor, clears every state.
    void prepare(double sampleRate);
    // [audio] Clears the audio state of every processor; settings stay.
    void reset() noexcept;
    // [audio] Variant (clamped to 0..6) and its mapped controls.
    void set(int variant, const std::array<float, 32>& controls) noexcept;
    // [audio] The overdrive cascade's active stage count (clamped 1..8); a change
    // clears the cascade.
    void setOverdriveStages(int stages) noexcept;
    // [audio] One stereo sample in place through the selected variant.
    void process(float& left, float& right) noexcept;

    // Inspection (tests, bench).
    Variant variant() const noexcept { return static_cast<Variant>(selected); }
    int shape() const noexcept { return shapeIndex; }
    int tonePosition() const noexcept { return tonePlace; }
    int curveStyle() const noexcept { return style; }
    int allpassStages() const noexcept { return stages; }
    float allpassCoefficient() const noexcept { return allpassA; }
    int overdriveStages() const noexcept { return stageCount; }
    float driveAmount() const noexcept { return drive; }
    float levelGain() const noexcept { return level; }
    float width() const noexcept { return widthAmount; }
    float dcCoefficient() const noexcept { return dcR; }
    const ParametricSection& toneSection() const noexcept { return tone; }
    const ParametricSection& lowSection() const noexcept { return lowBand; }
    const ParametricSection& highSection() const noexcept { return highBand; }
    const ReferenceDelay& delay() const noexcept { return delayLine; }
    std::size_t memoryBytes() const noexcept { return delayLine.memoryBytes(); }

    // [any] The resonant filters' model for a CIRCUIT index (clamped 0..10).
    static FilterModel resonantModel(int circuit) noexcept;
    // [any] One shaped sample of the saturation curves (shape 0..16 except 4).
    static float shapeSample(double x, int shape, int curveStyle, float drive) noexcept;

private:
    struct Oversampler
    {
        // Up stages 1, 2 and down stages 1, 2; each keeps both branches' states.
        std::array<HalfbandChains, 4> stages {};
        double heldFirst = 0.0, heldSecond = 0.0; // held B outputs of the two down stages
    };

    float saturate(float x, Oversampler& o) const noexcept;
    void saturation(float& left, float& right) noexcept;

    double sampleRate = 48000.0;
    int selected = 0;
    int stages = 1;
    int shapeIndex = 0;
    int tonePlace = 0;
    int style = 0;
    float allpassA = 0.0f;
    float preGain = 1.0f, postGain = 1.0f;
    float drive = 0.0f;
    float dcR = 0.0f;
    float level = 1.0f, widthAmount = 1.0f;
    ParametricSection tone;
    mutable std::array<Oversampler, 2> oversamplers {};
    std::array<float, 4> dcStates {}; // previous input and output, left then right
    ReferenceDelay delayLine;
    std::array<ReferenceOverdrive, overdriveStageLimit> overdrive;
    int stageCount = 1;
    TransferMultiband transfer;
    std::array<CharacterFilter, 2> resonant;
    ParametricSection lowBand, highBand;
    std::array<std::array<float, allpassStageLimit>, 2> allpass {};
};
} // namespace tembra
