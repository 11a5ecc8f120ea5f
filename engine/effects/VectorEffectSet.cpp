// Vector effect set: settings and the per-sample paths of the seven variants.
#include "engine/effects/VectorEffectSet.h"

#include "engine/core/FiniteValue.h"
#include "engine/effects/ReferenceFxShapes.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Runs one of seven stereo processors on the signal, picked by the stored index. set() turns the
// control array into settings for that variant alone, and process() switches on the same index to
// apply them sample by sample. Filter states, oversampler memories and allpass states live in the
// object between samples and are cleared together by reset(). prepare() has to run before audio,
// since it hands the rate to the sub-processors and derives the DC blocker's coefficient.
constexpr double pi = 3.141592653589793;

// Converts a control value to an integer choice: 2.5 gives 3 and -2.5 gives -3. NaN becomes 0, and
// the clamp keeps the float within int range, as the cast would otherwise be undefined.
int nearest(float x) noexcept
{
    if (!(x == x))
        return 0;
    const float r = std::round(std::clamp(x, -1.0e6f, 1.0e6f)); // halves away from zero
    return static_cast<int>(r);
}

// The position in this table is the circuit number, so reordering entries changes which model a
// stored control value selects.
constexpr std::array<FilterModel, 11> resonantModels {
    FilterModel::clean,        FilterModel::stateVariable, FilterModel::lowHighBalance, FilterModel::onePole,
    FilterModel::bandNotch,    FilterModel::dampedComb,    FilterModel::ladder,         FilterModel::diffuserCascade,
    FilterModel::phasePositive, FilterModel::phaseNegative, FilterModel::phaseHigh6,
};
} // namespace

FilterModel VectorEffectSet::resonantModel(int circuit) noexcept
{
    return resonantModels[static_cast<std::size_t>(std::clamp(circuit, 0, 10))];
}

void VectorEffectSet::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    const double positive = std::max(isFiniteValue(newSampleRate) ? newSampleRate : 48000.0, 1.0);
    delayLine.prepare(positive);
    for (auto& stage : overdrive)
        stage.prepare(positive);
    transfer.prepare(positive);
    for (auto& f : resonant)
        f.prepare(positive, 0.0);
    // Pole of the DC blocker in saturation(), about 0.99935 at 48000 Hz. It depends on the rate
    // alone, so it is computed once here.
    dcR = static_cast<float>(std::exp(-10.0 * pi / positive));
    reset();
}

void VectorEffectSet::reset() noexcept
{
    delayLine.reset();
    for (auto& stage : overdrive)
        stage.reset();
    transfer.reset();
    for (auto& f : resonant)
        f.reset();
    // Zeroes the two delay states directly, which leaves the section's coefficients in place.
    for (ParametricSection* s : {&tone, &lowBand, &highBand})
        s->z1 = s->z2 = {};
    oversamplers = {};
    dcStates = {};
    for (auto& line : allpass)
        line.fill(0.0f);
}

void VectorEffectSet::setOverdriveStages(int requested) noexcept
{
    const int n = std::clamp(requested, 1, overdriveStageLimit);
    // Repeated calls with an unchanged count must not clear the cascade, or the running sound
    // would be cut each time.
    if (n == stageCount)
        return;
    stageCount = n;
    for (auto& stage : overdrive)
        stage.reset();
}

void VectorEffectSet::set(int variant, const std::array<float, 32>& c) noexcept
{
    selected = std::clamp(variant, 0, 6);
    switch (static_cast<Variant>(selected))
    {
        case Variant::saturation:
        {
            drive = c[0] * 0.01f;
            shapeIndex = std::clamp(nearest(c[1]), 0, 16);
            tonePlace = std::clamp(nearest(c[2]), 0, 2);
            style = std::clamp(nearest(c[6]), 0, 2);
            // Stages beyond the active count get the drive too, so a later increase of the count
            // finds them already set.
            for (auto& stage : overdrive)
                stage.applyDrive(drive);
            tone.set(sampleRate, c[5] >= 0.5f ? ParametricSection::highPass : ParametricSection::lowPass, c[3], 0.0f, c[4]);
            break;
        }
        case Variant::stereoDelay:
        {
            // Times, feedback and routing come from the controls; the other fields are fixed. Both
            // sync flags are off, so the times are given in milliseconds.
            DelayFxParameters p;
            p.enabled = false;
            p.timeLeftMs = c[0];
            p.timeRightMs = c[1];
            p.feedback = c[2] * 0.01f;
            p.crossFeedback = 0.12f;
            p.lowpassHz = 8500.0f;
            p.mix = 0.24f;
            p.divisionSync = false;
            p.syncDivisionLeft = 0.75f;
            p.syncDivisionRight = 1.0f;
            p.tempoBpm = 120.0;
            p.routing = c[5] >= 0.5f ? 1 : 0;
            p.tempoSync = false;
            delayLine.set(p, c[3], c[4]);
            break;
        }
        case Variant::dualEqualizer:
        {
            lowBand.set(sampleRate, std::clamp(nearest(c[6]), 0, 2), c[0], c[1], c[2]);
            const int h = nearest(c[7]);
            // The low band passes its control through as the section type, but the high band needs
            // this mapping: below 1 is a high shelf, 1 a peak, 2 and above a low-pass.
            const int highType = h < 1 ? ParametricSection::highShelf : (h == 1 ? ParametricSection::peak : ParametricSection::lowPass);
            highBand.set(sampleRate, highType, c[3], c[4], c[5]);
            break;
        }
        case Variant::resonantFilter:
        {
            // Both channels get identical settings but keep separate filter objects, so their
            // states do not mix.
            for (auto& f : resonant)
            {
                f.setModel(resonantModel(nearest(c[5])));
                f.setMode(static_cast<FilterMode>(std::clamp(nearest(c[3]), 0, 8)));
                f.setSlope24(c[4] >= 0.5f);
                f.setLowHighBalance(std::clamp(c[6] * 0.01f, 0.0f, 1.0f));
                f.setAllpassStages(std::clamp(nearest(c[8]), 1, allpassStageLimit));
                f.setCutoffAndResonance(c[0], c[1] * 0.01f);
            }
            // Decibels to linear gain: 6 dB gives about 1.995.
            preGain = std::pow(10.0f, c[2] / 20.0f);
            postGain = std::pow(10.0f, c[7] / 20.0f);
            break;
        }
        case Variant::phaseNetwork:
        {
            stages = std::clamp(nearest(c[1]), 1, allpassStageLimit);
            // NaN and values under 10 become 10 Hz. The cap at 0.45 of the rate keeps the
            // tangent's argument below pi / 2, where it would blow up.
            const double f = c[0] < 10.0f || !(c[0] == c[0]) ? 10.0 : std::min(static_cast<double>(c[0]), 0.45 * sampleRate);
            const double t = std::tan(pi * f / sampleRate);
            // First-order allpass coefficient that puts each stage's 90 degree shift at f. For
            // 1000 Hz at 48000 Hz, t is about 0.0655 and the result about -0.877; at a quarter of
            // the rate it is 0.
            allpassA = static_cast<float>((t - 1.0) / (t + 1.0));
            break;
        }
        case Variant::stereoLevel:
            level = std::pow(10.0f, c[0] / 20.0f);
            widthAmount = c[1] * 0.01f;
            break;
        case Variant::threeBandTransfer:
        {
            TransferMultiband::Curves curves {};
            // Three consecutive runs of eight controls, one per band: band 2, point 3 is c[19].
            for (std::size_t band = 0; band < 3; ++band)
                for (std::size_t k = 0; k < 8; ++k)
                    curves[band][k] = c[band * 8 + k];
            transfer.set(c[24], c[25], c[26], c[27], curves);
            transfer.silentStart = c[28] >= 0.5f;
            break;
        }
    }
}

float VectorEffectSet::shapeSample(double x, int shape, int curveStyle, float d) noexcept
{
    // Shape 0 uses the analytic curves below; the others index the reference shapes from 0, hence
    // the - 1.
    if (shape != 0)
        return referenceFxShapeValue(shape - 1, x, d);
    const float v = static_cast<float>(x);
    switch (curveStyle)
    {
        case 1:
        {
            // The gain into tanh grows from 0.515 at zero drive to 2.1 at full drive, while the
            // output stays within 0.97.
            const float k = 1.585f * d * d + 0.515f;
            return 0.97f * std::tanh(k * v);
        }
        case 2:
        {
            const float d2 = d * d, d4 = d2 * d2;
            // The eighth power keeps the gain rise gentle until high drive: 0.5 at d = 0, 2.5 at d
            // = 1, then a hard clip at two thirds.
            const float k = 1.5f * d4 * d4 + 0.5f * d + 0.5f;
            return std::clamp(k * v, -0.6666667f, 0.6666667f);
        }
        // At d = 0 this is a plain gain of 0.5. At d = 1 the small-signal gain is 50 and large
        // inputs approach 0.83; the 0.99 keeps the denominator above zero.
        default: return 0.5f * v / ((1.0f - 0.99f * d) + 0.6f * d * std::fabs(v));
    }
}

float VectorEffectSet::saturate(float input, Oversampler& o) const noexcept
{
    const double x = input;
    const double a1 = o.stages[0].runA(x);
    const double b1 = o.stages[0].runB(x);
    // Four samples in time order. Braced initialisers are evaluated left to right, so the stage
    // sees a1 before b1, as its stored state requires.
    const double up[4] = {o.stages[1].runA(a1), o.stages[1].runB(a1), o.stages[1].runA(b1), o.stages[1].runB(b1)};
    double shaped[4];
    for (int i = 0; i < 4; ++i)
        shaped[i] = shapeSample(up[i], shapeIndex, style, drive);
    // Each halving averages branch A of the current sample with branch B of the one before. The
    // held value must be read before the next line replaces it, and it carries over from one input
    // sample to the next.
    const double first = 0.5 * (o.stages[2].runA(shaped[0]) + o.heldFirst);
    o.heldFirst = o.stages[2].runB(shaped[1]);
    const double second = 0.5 * (o.stages[2].runA(shaped[2]) + o.heldFirst);
    o.heldFirst = o.stages[2].runB(shaped[3]);
    const double out = 0.5 * (o.stages[3].runA(first) + o.heldSecond);
    o.heldSecond = o.stages[3].runB(second);
    return static_cast<float>(out);
}

void VectorEffectSet::saturation(float& left, float& right) noexcept
{
    if (tonePlace == 1)
    {
        left = tone.process(left, 0);
        right = tone.process(right, 1);
    }
    // Shape 4 bypasses the oversampled curves and runs the overdrive cascade at the base rate.
    if (shapeIndex != 4)
    {
        left = saturate(left, oversamplers[0]);
        right = saturate(right, oversamplers[1]);
    }
    else
    {
        overdrive[0].process(left, right);
        for (int s = 1; s < stageCount; ++s)
        {
            // Gain of 3 before every stage but the first: three active stages add a factor of 9 in
            // total.
            left *= 3.0f;
            right *= 3.0f;
            overdrive[static_cast<std::size_t>(s)].process(left, right);
        }
    }
    if (shapeIndex == 12 || shapeIndex == 13)
    {
        float* channel[2] = {&left, &right};
        for (std::size_t c = 0; c < 2; ++c)
        {
            float& x = *channel[c];
            // One-zero, one-pole DC blocker: a constant input of 1 yields 1 at first and then
            // decays by the factor dcR per sample.
            const float y = x - dcStates[2 * c] + dcR * dcStates[2 * c + 1];
            dcStates[2 * c] = x;
            dcStates[2 * c + 1] = y;
            x = y;
        }
    }
    if (tonePlace == 2)
    {
        left = tone.process(left, 0);
        right = tone.process(right, 1);
    }
}

void VectorEffectSet::process(float& left, float& right) noexcept
{
    switch (static_cast<Variant>(selected))
    {
        case Variant::saturation: saturation(left, right); break;
        case Variant::stereoDelay: delayLine.process(left, right); break;
        case Variant::dualEqualizer:
            left = highBand.process(lowBand.process(left, 0), 0);
            right = highBand.process(lowBand.process(right, 1), 1);
            break;
        case Variant::resonantFilter:
            left = postGain * resonant[0].processSample(left, preGain, DriveStyle::tanh);
            right = postGain * resonant[1].processSample(right, preGain, DriveStyle::tanh);
            break;
        case Variant::phaseNetwork:
        {
            float* channel[2] = {&left, &right};
            const float a = allpassA;
            for (std::size_t c = 0; c < 2; ++c)
            {
                float x = *channel[c];
                auto& s = allpass[c];
                for (int k = 0; k < stages; ++k)
                {
                    float& state = s[static_cast<std::size_t>(k)];
                    // Unit-gain allpass with one state per stage. The state update needs this
                    // stage's input, so x is replaced last.
                    const float y = a * x + state;
                    state = x - a * y;
                    x = y;
                }
                *channel[c] = x;
            }
            break;
        }
        case Variant::stereoLevel:
        {
            const float m = 0.5f * (left + right);
            // A width of 1 restores the input, 0 gives mono: left 1 and right 0 both become 0.5.
            const float s = widthAmount * 0.5f * (left - right);
            left = level * (m + s);
            right = level * (m - s);
            break;
        }
        case Variant::threeBandTransfer: transfer.process(left, right); break;
    }
}
} // namespace tembra
