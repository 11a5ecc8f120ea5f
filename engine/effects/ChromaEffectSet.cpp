// Spectrum effect set: control mapping per mode and the per-sample run.
#include "engine/effects/ChromaEffectSet.h"

#include "engine/effects/CharacteristicDrive.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
inline bool on(float v) noexcept
{
    return v >= 0.5f;
}

// The finite test has to come first, because std::clamp hands a NaN straight back.
inline double clampedOr(float v, double lo, double hi, double fallback) noexcept
{
    return std::isfinite(v) ? std::clamp(static_cast<double>(v), lo, hi) : fallback;
}
} // namespace

// The processors take different rate limits: the tank and chorus get the finite rate as it is, the
// vowels at least 1000 Hz, the rest 8000..384000 Hz. The equalizer receives the rate through
// set(), so call set() again after a rate change.
void SpectrumEffectSet::prepare(double newSampleRate)
{
    sampleRate = std::isfinite(newSampleRate) ? newSampleRate : 48000.0;
    const double clamped = std::clamp(sampleRate, 8000.0, 384000.0);
    diffusionTank.prepare(sampleRate);
    upDownBands.prepare(clamped);
    peakBlock.prepare(clamped);
    chorus.prepare(sampleRate);
    for (auto& v : vowels)
        v.prepare(std::max(sampleRate, 1000.0));
    // The factor 4 matches the four points per sample that spectrumDrive::shape feeds through each
    // low-pass.
    for (auto& o : oversamplers)
        o.prepare(clamped, 4);
    reset();
}

void SpectrumEffectSet::reset() noexcept
{
    diffusionTank.clear();
    upDownBands.reset();
    peakBlock.reset();
    equalizer.reset();
    for (auto& v : vowels)
        v.reset();
    chorus.reset();
    for (auto& o : oversamplers)
        o.reset();
    previousInput = {};
}

// Configures just the selected mode. driveDb and outputGain are shared between modes, so a mode
// change must come through here with its own controls before the next process().
void SpectrumEffectSet::set(int newMode, const std::array<float, 32>& v, float amountScale, bool newQuality,
                            bool topology, bool widthLaw) noexcept
{
    mode = std::clamp(newMode, 0, 8);
    quality = newQuality;
    switch (static_cast<Mode>(mode))
    {
        case Mode::characteristicDrive:
        {
            circuit = static_cast<std::int32_t>(std::clamp(std::round(std::isfinite(v[0]) ? v[0] : 3.0f), 1.0f, 7.0f));
            driveDb = std::isfinite(v[1]) ? v[1] : 0.0f;
            // Taken once per control update to spare a power function per sample; curves 5 to 7
            // ignore it and use driveDb.
            driveInputGain = characteristicDriveInputGain(driveDb);
            const float g = on(v[2]) ? characteristicDriveCompensationGain(circuit, driveDb) : 1.0f;
            // The level control is offset by 10.5 dB: -10.5 gives unity before compensation, and 0
            // gives a factor of about 3.35.
            outputGain = g * std::pow(10.0f, (v[3] + 10.5f) / 20.0f);
            break;
        }
        case Mode::fiveBandEqualizer:
        {
            std::array<float, 15> bandsValues {};
            std::copy_n(v.begin(), 15, bandsValues.begin());
            equalizer.set(sampleRate, bandsValues, v[15] * 0.01f);
            break;
        }
        case Mode::diffusionTank: diffusionTank.set(DiffusionTank::fromControls(v.data(), widthLaw)); break;
        case Mode::upDownBands: upDownBands.set(UpDownDynamics::fromControls(v.data(), amountScale, topology)); break;
        case Mode::peakDynamics: peakBlock.set(v[0], v[1], v[2], v[3], v[4], v[5], on(v[6])); break;
        case Mode::vowelNetwork:
            for (auto& vowel : vowels)
                vowel.set(v[0] * 0.01f, v[1], v[2], v[3]);
            break;
        case Mode::contourMixer:
        {
            const double c = std::isfinite(v[0]) ? v[0] * 0.01 : 0.0;
            // At 0 the output is muted; above it the level rises from -70 dB along an exponential
            // curve that flattens toward the top. 50 percent gives about -10 dB, 100 percent +12
            // dB.
            outputGain = c <= 0.0 ? 0.0f
                                  : static_cast<float>(std::pow(10.0, (82.0 * std::expm1(-2.0 * c) / std::expm1(-2.0) - 70.0) / 20.0));
            break;
        }
        case Mode::cycleFolder:
        {
            driveDb = std::isfinite(v[0]) ? v[0] : 0.0f;
            const double g = driveDb < 0.0f ? 1.0 : std::pow(10.0, std::min(driveDb, 36.0f) / 20.0);
            // The fold's two scales multiply to g, so small signals simply gain the drive: 12 dB
            // gives about 0.562 x 7.08 = 3.98.
            fold.set(g, 0.1, on(v[1]));
            outputGain = std::pow(10.0f, v[2] / 20.0f);
            break;
        }
        case Mode::bucketChorus:
            chorus.rateHz = clampedOr(v[0], 0.01, 10.0, 0.452);
            // The depth control is halved, so 6 becomes 3 ms; the two offsets below turn degrees
            // into cycles, 180 becoming 0.5.
            chorus.depthMs = 0.5 * clampedOr(v[1], 0.0, 6.0, 0.633);
            chorus.rightOffset = clampedOr(v[2], 0.0, 180.0, 23.3) / 360.0;
            chorus.phaseOffset = clampedOr(v[3], 0.0, 360.0, 0.0) / 360.0;
            break;
    }
    // The level controls of both drive modes reach pow unchecked, so a NaN there ends up as unity
    // gain.
    if (!std::isfinite(outputGain))
        outputGain = 1.0f;
}

float SpectrumEffectSet::drive(int channel, float x) noexcept
{
    const auto c = static_cast<std::size_t>(channel);
    float y = 0.0f;
    if (mode == static_cast<std::int32_t>(Mode::characteristicDrive))
    {
        const float d = driveDb, g = driveInputGain;
        const int curve = circuit;
        y = spectrumDrive::shape([d, g, curve](float u) { return characteristicDriveTransferAt(u, d, g, curve); }, x,
                                 previousInput[c], quality, oversamplers[c]);
    }
    else
    {
        y = spectrumDrive::shape(fold, x, previousInput[c], quality, oversamplers[c]);
    }
    // Stored even when oversampling is off, so that switching it on interpolates from the real
    // last input rather than a stale one.
    previousInput[c] = x;
    return y * outputGain;
}

// set() limits the mode to 0..8, so one of these cases runs for each sample. The drive modes keep
// a previous input and a low-pass per channel, which is why left and right go through drive()
// separately.
void SpectrumEffectSet::process(float& left, float& right) noexcept
{
    switch (static_cast<Mode>(mode))
    {
        case Mode::characteristicDrive:
        case Mode::cycleFolder:
            left = drive(0, left);
            right = drive(1, right);
            break;
        case Mode::fiveBandEqualizer: equalizer.process(left, right); break;
        case Mode::diffusionTank: diffusionTank.process(left, right); break;
        case Mode::upDownBands: upDownBands.process(left, right); break;
        case Mode::peakDynamics: peakBlock.process(left, right); break;
        case Mode::vowelNetwork:
            left = vowels[0].process(left);
            right = vowels[1].process(right);
            break;
        case Mode::contourMixer:
            left *= outputGain;
            right *= outputGain;
            break;
        case Mode::bucketChorus: chorus.process(left, right); break;
    }
}

float SpectrumEffectSet::reductionDb() const noexcept
{
    if (mode == static_cast<std::int32_t>(Mode::upDownBands))
        return upDownBands.maxReductionDb;
    if (mode == static_cast<std::int32_t>(Mode::peakDynamics))
        return peakBlock.reductionDb;
    return 0.0f;
}
} // namespace tembra
