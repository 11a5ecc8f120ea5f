// Exciter: settings, noise modes with their pitched filters, FM and modal
// generators, tone section, level and pan.
#include "engine/oscillators/ExcitationSource.h"

#include "engine/oscillators/ExcitationControls.h"
#include "engine/oscillators/OscillatorTables.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Turns a note number and the clamped controls into one stereo sample per call. setParameters
// derives gains and the tone filter ahead of time; process then takes a noise path or an
// oscillator path by mode, applies the optional tone filter, and scales by level and pan. The
// decays on both paths read one shared time counter, which clear sets back to zero. prepare has to
// run first because the filter and noise coefficients depend on the rate.
constexpr double twoPi = 6.283185307179586;

void clearStates(ParametricSection& s) noexcept
{
    s.z1 = {};
    s.z2 = {};
}
} // namespace

void ExcitationSource::prepare(double newSampleRate) noexcept
{
    // std::max would let a NaN rate through, so it is caught beforehand.
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 8000.0) : 8000.0;
    brownNoiseCoefficients(sampleRate, brownPole, brownGain);
    textures.prepare(sampleRate);
    clear();
    cachedSettingIndex = -1;
    // Clamped tone settings are never negative, so this forces setParameters to redesign the tone
    // filter for the new rate.
    toneCache = { -1.0f, -1.0f, -1.0f };
    // The argument is the member itself, which works because the loop reads each control before
    // writing that same element.
    setParameters(parameters);
}

void ExcitationSource::setParameters(const ExcitationParameters& p) noexcept
{
    // Copy and clamp.
    parameters.enabled = p.enabled;
    for (std::size_t i = 0; i < parameters.controls.size(); ++i)
    {
        const auto& spec = excitationControls[i];
        const float v = p.controls[i];
        // An infinite value takes the default, not the nearest limit.
        parameters.controls[i] = std::isfinite(v) ? std::clamp(v, spec.minimum, spec.maximum) : spec.defaultValue;
    }
    mode = static_cast<int>(std::lround(control(1)));
    colour = static_cast<int>(std::lround(control(13)));

    // Level: a 70 dB curve from TRIM - 70 dB up to TRIM + LEVEL RANGE.
    const float position = control(2);
    if (position <= 1.0e-6f)
        levelGain = 0.0f;
    else
    {
        // Bends LEVEL so that it rises fastest near the bottom. With the default LEVEL 0.66995,
        // curve is about 0.8537, and TRIM -12 with LEVEL RANGE 12 gives -82 + 82 x 0.8537 = -12
        // dB, exactly TRIM.
        const double curve = std::expm1(-2.0 * position) / std::expm1(-2.0);
        const double db = control(3) - 70.0 + (control(19) + 70.0) * curve;
        levelGain = static_cast<float>(std::pow(10.0, db / 20.0));
    }

    // Constant-power pan.
    const double angle = (1.0 + control(17) * 0.01) * twoPi / 8.0;
    panLeft = static_cast<float>(std::cos(angle));
    panRight = static_cast<float>(std::sin(angle));

    // Tone section.
    const std::array<float, 3> toneSettings { control(14), control(15), control(16) };
    if (toneSettings != toneCache)
    {
        toneCache = toneSettings;
        tone.set(sampleRate, toneType(), control(14), 0.0f, control(15));
        // The design above ignores the key. An impossible cached pitch and an expired counter make
        // the next noise sample tune the tone filter to the note again.
        pitchCache = 1.0e9;
        recomputeCounter = 0;
    }
}

int ExcitationSource::toneType() const noexcept
{
    const int m = static_cast<int>(std::lround(control(16)));
    return m == 1 ? ParametricSection::lowPass : (m == 2 ? ParametricSection::highPass : ParametricSection::bandPass);
}

// Coefficients and noiseState survive, so repeating a note exactly also needs a call to seed.
void ExcitationSource::clear() noexcept
{
    carrierPhase = modulatorPhase = 0.0;
    time = 0.0;
    recomputeCounter = 0;
    pitchCache = 1.0e9;
    clearStates(tone);
    clearStates(noiseLowpass);
    for (auto& r : resonators)
        clearStates(r);
    noiseGenerator.clear();
    textures.clear();
}

float ExcitationSource::noise(int type) noexcept
{
    if (type >= firstNoiseTexture && type < noiseTypeCount)
        return textures.process(type, nextWhiteNoise(noiseState));
    return noiseGenerator.next(type, noiseState, brownPole, brownGain);
}

// Shifts all noise filters by one ratio: +12 semitones gives u = 2, so a 1000 Hz TONE lands at
// 2000 Hz. The clamp in hz keeps every cutoff below half the sample rate.
void ExcitationSource::redesignNoiseFilters(double semitones) noexcept
{
    const double u = std::exp2(semitones / 12.0);
    const double top = 0.45 * sampleRate;
    auto hz = [top](double f) { return static_cast<float>(std::clamp(f, 20.0, top)); };
    noiseLowpass.set(sampleRate, ParametricSection::lowPass, hz(24000.0 * u), 0.0f, 0.7071f);
    static constexpr std::array<double, resonatorCount> formants { 2400.0, 2800.0, 3400.0, 4300.0, 5700.0 };
    for (std::size_t i = 0; i < resonators.size(); ++i)
        resonators[i].set(sampleRate, ParametricSection::bandPass, hz(formants[i] * u), 0.0f, 9.0f);
    if (control(16) > 0.5f)
        tone.set(sampleRate, toneType(), hz(control(14) * u), 0.0f, control(15));
}

void ExcitationSource::process(double note, float& left, float& right) noexcept
{
    if (!parameters.enabled)
    {
        left = right = 0.0f;
        return;
    }
    if (!std::isfinite(note))
        note = 60.0;
    const double decaySeconds = control(7) / 1000.0;
    float x = 0.0f, y = 0.0f;
    bool stereo = false;

    if (mode == 0 || mode == 3)
    {
        // Pitch of the noise filters.
        const double m = control(4) + (note - 60.0) * control(6) / 100.0 + control(5) / 100.0;
        // Limits redesigns to one in 32 samples: after a pass the counter reads 31 down to 1 on
        // failing calls, then 0 passes. A pitch change can therefore wait up to 31 samples.
        if (recomputeCounter-- <= 0)
        {
            recomputeCounter = 31;
            if (m != pitchCache)
            {
                pitchCache = m;
                redesignNoiseFilters(m);
            }
        }
        // Noise.
        if (colour >= 15)
        {
            stereo = true;
            // Two separate draws make the channels independent; the filters below keep them apart
            // by channel index.
            x = nextWhiteNoise(noiseState);
            y = nextWhiteNoise(noiseState);
            if (colour == 16)
            {
                float sumL = 0.0f, sumR = 0.0f;
                for (auto& r : resonators)
                {
                    sumL += r.process(x, 0);
                    sumR += r.process(y, 1);
                }
                x = 0.5f * sumL;
                y = 0.5f * sumR;
            }
        }
        else
            x = noise(colour);
        // Below the key the low-pass darkens the noise.
        if (m < 0.0)
        {
            x = noiseLowpass.process(x, 0);
            if (stereo)
                y = noiseLowpass.process(y, 1);
        }
        // Burst.
        if (mode == 3)
        {
            const auto a = static_cast<float>(std::exp(-time / decaySeconds));
            x *= a;
            y *= a;
        }
    }
    else
    {
        const double pitch = 60.0 + control(4) + control(5) / 100.0 + (note - 60.0) * control(6) / 100.0;
        // Added to the pitch in semitones, so PITCH DROP 12 on a 440 Hz note starts at 880 Hz and
        // falls back; after one DROP TIME about 4.4 semitones remain.
        const double drop = mode == 4 ? 0.0 : control(11) * std::exp(-time / (control(12) / 1000.0));
        const double f = 440.0 * std::exp2((pitch - 69.0 + drop) / 12.0);
        const double amplitude = mode == 4 ? 1.0 : std::exp(-time / decaySeconds);
        const double ratio = control(9);
        double out;
        if (mode == 2)
        {
            const double c = carrierPhase;
            // The upper partials are multiplied by amplitude as well as their own decay, so their
            // time constants are a third and a fifth of DECAY: 133 ms and 80 ms for 400 ms.
            out = amplitude
                  * (0.7 * sourceSine(c) + 0.2 * std::exp(-time / (control(7) / 2000.0)) * sourceSine(2.756 * c)
                     + 0.1 * std::exp(-time / (control(7) / 4000.0)) * sourceSine(5.404 * c));
        }
        else
        {
            const double index = mode == 1 ? control(8) * std::exp(-time / (control(10) / 1000.0)) : control(8);
            // Fades the tone out before its estimated highest sideband passes 0.45 of the rate,
            // which would alias. At 48 kHz with index 3 and ratio 1, 440 Hz keeps g = 1, while
            // 5000 Hz gives (21600 - 20450) / 3840, about 0.3.
            const double g = std::clamp((0.45 * sampleRate - (index * ratio + 1.09) * f) / (0.08 * sampleRate), 0.0, 1.0);
            // Phases count cycles and the index is in radians, hence the division by twoPi.
            const double s1 = sourceSine(carrierPhase + index / twoPi * sourceSine(modulatorPhase));
            const double s2 = sourceSine(1.09 * carrierPhase + index / (2.0 * twoPi) * sourceSine(1.37 * modulatorPhase));
            out = g * amplitude * (0.75 * s1 + 0.25 * s2);
        }
        const double top = 0.45 * sampleRate;
        carrierPhase += std::min(f, top) / sampleRate;
        modulatorPhase += std::min(f * ratio, top) / sampleRate;
        // The phase may not wrap every cycle, because partials such as 2.756 x phase would jump.
        // One million times each multiplier used here is a whole number, so this step leaves every
        // partial where it was.
        if (carrierPhase > 1.0e6)
            carrierPhase -= 1.0e6;
        if (modulatorPhase > 1.0e6)
            modulatorPhase -= 1.0e6;
        x = static_cast<float>(out);
    }

    // Tone section.
    if (control(16) > 0.5f)
    {
        x = tone.process(x, 0);
        if (stereo)
            y = tone.process(y, 1);
    }
    time += 1.0 / sampleRate;

    left = flush(x * levelGain * panLeft);
    // y stays 0 for mono sounds, so the right side has to take x.
    right = flush((stereo ? y : x) * levelGain * panRight);
}
} // namespace tembra
