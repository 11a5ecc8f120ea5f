// Vector shift: coefficient sets per reference rate and the settings.
#include "engine/effects/VectorShift.h"

namespace tembra
{
namespace
{
struct CoefficientSet
{
    double rate;
    std::array<double, 12> values; // chain A, then chain B
};

// Values 0 to 5 drive the chain that yields Q, values 6 to 11 the chain whose output is used one
// sample late as I. The order inside each row therefore matters.
constexpr std::array<CoefficientSet, 7> coefficientSets {{
    {44100.0, {0.0959161851232, 0.555852665544, 0.85199032011, 0.957178649706, 0.988239646402, 0.997219268357,
               0.319932653238, 0.736124994912, 0.91965826351, 0.977431850675, 0.994023926921, 0.999192627306}},
    {48000.0, {0.0976727910086, 0.562339841859, 0.856620204578, 0.959138862378, 0.988926205608, 0.997409166821,
               0.324825357374, 0.742202156965, 0.922777898478, 0.978611860909, 0.994405611858, 0.999249857034}},
    {88200.0, {0.115719739997, 0.6161881895, 0.888032965068, 0.971158610539, 0.992866133284, 0.998449919743,
               0.370637011494, 0.787116685995, 0.942750660903, 0.985594557567, 0.99653969042, 0.999559969433}},
    {96000.0, {0.117961339972, 0.622532699888, 0.891606358259, 0.972478650784, 0.99328261284, 0.998556330036,
               0.37617183469, 0.792310678059, 0.944984296234, 0.986346989395, 0.9967612079, 0.999591392156}},
    {176400.0, {0.17099443967, 0.70700989085, 0.924353644225, 0.982150547082, 0.995907716784, 0.999164291428,
                0.473462505458, 0.848196440443, 0.963062685731, 0.991425821605, 0.998081243119, 0.999766740146}},
    {192000.0, {0.183678917724, 0.721685666519, 0.929058597561, 0.983371335802, 0.996206903622, 0.999228522315,
                0.492988471771, 0.856923906599, 0.965486176306, 0.992033319825, 0.998225459811, 0.999784907204}},
    {384000.0, {0.327422708376, 0.832405550774, 0.96061285395, 0.991093322678, 0.998019563938, 0.999605185516,
                0.662275056523, 0.918147860762, 0.981221781142, 0.995789714213, 0.999083583679, 0.999890526692}},
}};
} // namespace

void VectorShift::prepare(double newSampleRate) noexcept
{
    const double rate = isFiniteValue(newSampleRate) ? newSampleRate : 48000.0;
    // set() divides by this rate, so it has to run again after a rate change for the phase
    // increment to follow.
    sampleRate = std::clamp(rate, 8000.0, 384000.0);
    double best = 1.0e300;
    for (const auto& set : coefficientSets)
    {
        // The distance is a ratio, not a difference: 66000 Hz is 0.318 from 48000 and 0.290 from
        // 88200, so it takes the 88200 set although 48000 is closer in Hz.
        const double distance = std::fabs(std::log(sampleRate / set.rate));
        if (distance < best)
        {
            best = distance;
            reference = set.rate;
            coefficientSet = set.values;
        }
    }
    reset();
}

void VectorShift::reset() noexcept
{
    channels = {};
    phase = 0.0;
}

void VectorShift::set(const std::array<float, 32>& c) noexcept
{
    // Cycles per sample: c[0] = 50 and c[1] = 480 at 48000 Hz give 240 / 48000 = 0.005.
    increment = static_cast<double>(c[0]) * 0.01 * static_cast<double>(c[1]) / sampleRate;
    // The phase accumulates this value, so one non-finite increment would stay in it until the
    // next reset.
    if (!isFiniteValue(increment))
        increment = 0.0;
    const float d = c[3] * 0.01f, w = c[2] * 0.01f;
    // With w = 1, d = 0 gives +1 and -1, so the sides shift in opposite directions; d = 1 gives -1
    // on both, and d = 0.5 gives 0 and -1.
    kLeft = (1.0f - std::fabs(d)) * w - d;
    kRight = -(1.0f - std::fabs(d)) * w - d;
    feedback = std::clamp(c[4] * 0.01f, 0.0f, 1.0f);
    // Maps -100..100 to 0..1, with 0 weighting both sidebands equally in the feedback signal.
    balance = std::clamp(0.5f + 0.005f * c[6], 0.0f, 1.0f);
    blur = std::clamp(c[7] * 0.01f, 0.0f, 1.0f);
    monoInput = c[8] >= 0.5f;
    swapSides = c[9] >= 0.5f;
}
} // namespace tembra
