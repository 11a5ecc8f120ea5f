// SamplePlayback: construction, the Zaded level laws, one-shot and loop
// playback and the common tail (levels, resonator, mid and side).
#include "engine/oscillators/samples/SamplePlayback.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Percent to 0..1. Values over 100 hold at 1, so neither law can pass its top level.
double unitControl(float control) noexcept
{
    return std::clamp(static_cast<double>(control) / 100.0, 0.0, 1.0);
}

// Sample law: -70 dB near 0 up to 0 dB at 100; 1 when off (negative), 0 at 0.
float sampleLaw(float b) noexcept
{
    if (b < 0.0f)
        return 1.0f;
    // The curve itself ends at -70 dB, a gain of about 0.0003, so silence at 0 needs its own case.
    if (b == 0.0f)
        return 0.0f;
    const double x = unitControl(b);
    // The expm1 quotient runs from 0 to 1 and rises fastest at the low end. At 50 it is 0.679, so
    // the level is 70 * 0.679 - 70 = -22.5 dB, a gain of about 0.075.
    const double db = 70.0 * std::expm1(-1.5 * x) / std::expm1(-1.5) - 70.0;
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

// Engine law: -70 dB near 0 up to +12 dB at 100.
float engineLaw(float c) noexcept
{
    if (c < 0.0f)
        return 1.0f;
    if (c == 0.0f)
        return 0.0f;
    const double x = unitControl(c);
    // A span of 82 dB up from -70 ends at +12 dB, a gain of about 3.98. At 50 the quotient is
    // 0.731 and the level -10.1 dB.
    const double db = 82.0 * std::expm1(-2.0 * x) / std::expm1(-2.0) - 70.0;
    return static_cast<float>(std::pow(10.0, db / 20.0));
}
} // namespace

SamplePlayback::SamplePlayback() noexcept = default;

void SamplePlayback::setZadedControls(float a, float b, float c, float tempo) noexcept
{
    if (!(a == densityControl_))
    {
        // A change of sign switches the density law on or off and starts the grain clock afresh.
        // Moves within one sign keep its phase.
        if ((a < 0.0f) != (densityControl_ < 0.0f))
            grainClock_ = 0.0;
        densityControl_ = a;
        const double x = unitControl(a);
        // Exponential from 0.05 at 0 to 250 at 100, which leaves most of the travel to slow rates:
        // 50 gives about 11.9.
        freeGrainRate_ = static_cast<float>(0.05 + 249.95 * std::expm1(6.0 * x) / std::expm1(6.0));
        syncedValid_ = false;
    }
    // Clamped before the comparison, so tempos of 2000 and 3000 both count as 1000 and the second
    // changes nothing.
    const float t = std::isfinite(tempo) ? std::clamp(tempo, 1.0f, 1000.0f) : 120.0f;
    if (t != tempoBpm_)
    {
        tempoBpm_ = t;
        syncedValid_ = false;
    }
    // The initial controls of -1 match the initial gain of 1, so returning here is right even
    // before the first change.
    if (b == sampleLevelControl_ && c == engineLevelControl_)
        return;
    zadedGain_ = engineLaw(c) * sampleLaw(b);
    // The aux amplitude depends on the engine level too, so it is worked out both here and in
    // setZadedAux. A negative mod level gives 0 here, where sampleLaw alone would give 1.
    auxAmplitude_ = modLevelControl_ > 0.0f ? sampleLaw(modLevelControl_) * engineLaw(c) : 0.0f;
    sampleLevelControl_ = b;
    engineLevelControl_ = c;
}

void SamplePlayback::setZadedAux(float m, float j) noexcept
{
    if (!(m == modLevelControl_))
    {
        modLevelControl_ = m;
        auxAmplitude_ = m > 0.0f ? sampleLaw(m) * engineLaw(engineLevelControl_) : 0.0f;
    }
    // The negated test sends NaN as well as negative values to -1, the off value. Otherwise 25
    // becomes 0.25, and anything over 100 becomes 1.
    jitterOverride_ = !(j >= 0.0f) ? -1.0f : std::clamp(j / 100.0f, 0.0f, 1.0f);
}

void SamplePlayback::setGrainRatioControl(float t) noexcept
{
    if (t == lastRatioControl_)
        return;
    lastRatioControl_ = t;
    // Two to the power -4..2: 0 gives 1/16, 50 gives 1/2 and 100 gives 4. Negative or NaN stores
    // 0, the sample's own ratio.
    overrides.grainRatio = !(t >= 0.0f) ? 0.0f : static_cast<float>(std::exp2(6.0 * std::min(t / 100.0, 1.0) - 4.0));
}

// step_ and stepKey_ stay as well: they depend on pitch and rates, not on the cursor.
void SamplePlayback::restart() noexcept
{
    resonator.reset();
    // A negative cursor means "not placed yet". The next read puts it at the start position, so no
    // sample data is needed here.
    position_ = -1.0;
    grainClock_ = scanOffset_ = phaseLockPhase_ = auxPhase_ = 0.0;
    slotCounter_ = grainsStarted_ = 0;
    firstGrainDone_ = 0;
    grains_.fill(Grain {});
    lastSide_ = 0.0f;
    voiceCount_ = -1;
    exportCount_ = 0;
    previousFrequency_ = previousSampleRate_ = 0.0;
    restartFlag_ = false;
    selection_ = {};
    clockSeconds_ = 0.0;
    // Negative again, so that release() can take effect: it ignores a note whose release already
    // runs.
    releaseSeconds_ = -1.0;
}

// Both channels get the same gain, so the pair may be left and right or, as for zoned instruments,
// mid and side.
void SamplePlayback::levelStages(const SamplePlaybackData& data, float& left, float& right) const noexcept
{
    if (overrides.applyZadedLevel && (sampleLevelControl_ >= 0.0f || engineLevelControl_ >= 0.0f))
    {
        left *= zadedGain_;
        right *= zadedGain_;
    }
    if (overrides.applyNormalisation)
    {
        left *= data.normalisationGain;
        right *= data.normalisationGain;
    }
}

namespace
{
double startFrame(float startPosition, double end) noexcept
{
    // Scaled by end - 1, so position 1 is the last frame and not one past it. With 1000 frames,
    // 0.5 gives 499.5.
    return static_cast<double>(std::isfinite(startPosition) ? std::clamp(startPosition, 0.0f, 1.0f) : 0.0f)
           * (end - 1.0);
}
} // namespace

void SamplePlayback::advancePastEnd(const SamplePlaybackData& data, float startPosition) noexcept
{
    const double end = static_cast<double>(data.frameCount());
    // A backward step may leave the cursor below 0, which the next read takes as unplaced and
    // moves to the start position.
    position_ = std::isfinite(step_) ? position_ + step_ : end; // no usable pitch: the sample ends
    if (data.sampleMode == 3 && position_ >= end)
    {
        const double start = startFrame(startPosition, end);
        // fmod folds a step longer than the loop. With 1000 frames and a start of 499.5, a cursor
        // at 1002 goes to 501.5.
        position_ = start + std::fmod(position_ - end, std::max(end - start, 1.0));
    }
}

float SamplePlayback::processAny(const SamplePlaybackData& data, double frequencyHz, double sampleRate,
                                 float startPosition, float velocity, std::optional<bool> phaseLockOverride, int note,
                                 double phaseOffsetCycles, bool startFromPosition, bool exportGrains) noexcept
{
    float left = 0.0f, right = 0.0f;
    if (data.sampleMode == 4)
    {
        float mid = processRegion(data, frequencyHz, sampleRate, startPosition, velocity, note, phaseOffsetCycles,
                                  startFromPosition, exportGrains);
        // processRegion returns the mid and leaves the side in lastSide_, so it is fetched before
        // the level stages.
        float side = lastSide_;
        levelStages(data, mid, side);
        if (!(resonator.mix() > 0.0f))
        {
            // levelStages scaled only the local copy, so the side has to be stored again.
            lastSide_ = side;
            return mid;
        }
        left = mid + side;
        right = mid - side;
    }
    else
    {
        const int n = data.frameCount();
        const double end = static_cast<double>(n);
        // process() compares the same four values, so its inline read works only once the step has
        // been computed for them. For 440 Hz on a 220 Hz root, 44100 to 48000, the step is 1.8375.
        if (frequencyHz != stepKey_[0] || sampleRate != stepKey_[1] || data.sampleRate != stepKey_[2]
            || data.rootFrequency != stepKey_[3])
        {
            stepKey_ = {frequencyHz, sampleRate, data.sampleRate, data.rootFrequency};
            step_ = frequencyHz * data.sampleRate / (sampleRate * data.rootFrequency);
        }
        // A finished one-shot stands at or past the end, not below 0, so it stays silent until
        // restart().
        if (position_ < 0.0)
            position_ = startFrame(startPosition, end);
        if (data.sampleMode == 2)
            processGrainCloud(data, frequencyHz, sampleRate, startPosition, phaseLockOverride, note, left, right);
        else if (position_ < end)
        {
            // Linear read of both channels (the position is inside the sample here).
            const auto i = static_cast<std::size_t>(position_);
            // The last frame is interpolated with itself, which keeps the read inside the data.
            const std::size_t j = i + 1 < static_cast<std::size_t>(n) ? i + 1 : i;
            const float f = static_cast<float>(position_ - static_cast<double>(i));
            left = data.left[i] + f * (data.left[j] - data.left[i]);
            right = data.right[i] + f * (data.right[j] - data.right[i]);
            advancePastEnd(data, startPosition);
            if (overrides.applyZadedLevel || overrides.applyNormalisation)
                levelStages(data, left, right);
        }
    }
    // Also runs on the zeros after a one-shot has ended, so the resonator still gets input then.
    if (resonator.mix() > 0.0f)
        resonator.process(left, right, frequencyHz, sampleRate);
    lastSide_ = (left - right) * 0.5f;
    return (left + right) * 0.5f;
}

void SamplePlayback::render(const SamplePlaybackData& data, double frequencyHz, double sampleRate,
                            float startPosition, float velocity, std::optional<bool> phaseLockOverride, int note,
                            float* mid, float* side, int n) noexcept
{
    // Also guards the read of side[n - 1] at the end.
    if (n <= 0)
        return;
    // The counterpart of the inline test in process(). A stage added to processAny must be added
    // to both tests, or the fast paths skip it.
    if ((data.sampleMode != 1 && data.sampleMode != 3) || overrides.applyZadedLevel || overrides.applyNormalisation
        || resonator.mix() > 0.0f)
    {
        for (int k = 0; k < n; ++k)
        {
            mid[k] = processAny(data, frequencyHz, sampleRate, startPosition, velocity, phaseLockOverride, note, 0.0,
                                false, false);
            side[k] = lastSide_;
        }
        return;
    }
    // The pitch holds over the run: processAny's step update, once.
    if (frequencyHz != stepKey_[0] || sampleRate != stepKey_[1] || data.sampleRate != stepKey_[2]
        || data.rootFrequency != stepKey_[3])
    {
        stepKey_ = {frequencyHz, sampleRate, data.sampleRate, data.rootFrequency};
        step_ = frequencyHz * data.sampleRate / (sampleRate * data.rootFrequency);
    }
    // Then processAny's one-shot and loop steps per sample (the inline read
    // of process is the same steps inside the sample).
    const float* leftData = data.left.data();
    const float* rightData = data.right.data();
    const std::size_t frames = data.left.size();
    const double end = static_cast<double>(data.frameCount());
    const double step = step_;
    double position = position_;
    for (int k = 0; k < n; ++k)
    {
        float left = 0.0f, right = 0.0f;
        if (position < 0.0) [[unlikely]]
            position = startFrame(startPosition, end);
        if (position < end) [[likely]]
        {
            const auto i = static_cast<std::size_t>(position);
            const std::size_t j = i + 1 < frames ? i + 1 : i;
            const float f = static_cast<float>(position - static_cast<double>(i));
            left = leftData[i] + f * (leftData[j] - leftData[i]);
            right = rightData[i] + f * (rightData[j] - rightData[i]);
            const double next = position + step;
            // NaN fails both comparisons, so an unusable step also takes the slow branch.
            if (next >= 0.0 && next < end) [[likely]]
                position = next;
            else
            {
                // advancePastEnd works on the member, so the local cursor is written out before
                // the call and read back after it.
                position_ = position;
                advancePastEnd(data, startPosition); // the end, a wrap, a backward step or no usable pitch
                position = position_;
            }
        }
        mid[k] = (left + right) * 0.5f;
        side[k] = (left - right) * 0.5f;
    }
    position_ = position;
    lastSide_ = side[n - 1];
}
} // namespace tembra
