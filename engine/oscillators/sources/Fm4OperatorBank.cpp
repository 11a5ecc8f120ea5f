// Four-operator FM bank of the "FM Operators" engine.
#include "engine/oscillators/sources/Fm4OperatorBank.h"

#include "engine/oscillators/OscillatorTables.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
float clampOr(float x, float lo, float hi, float fallback) noexcept
{
    return std::isfinite(x) ? std::clamp(x, lo, hi) : fallback;
}

float envelopeTime(float seconds, float fallback) noexcept
{
    return clampOr(seconds, 0.001f, 10.0f, fallback);
}

float sine(double x) noexcept
{
    return sourceSine(x);
}

bool isCarrier(int algorithm, int op) noexcept
{
    switch (algorithm)
    {
        case 2: return op == 0 || op == 2;
        case 5: return true;
        default: return op == 0;
    }
}
} // namespace

Fm4OperatorBank::Fm4OperatorBank() noexcept
{
    ratioNow_.fill(1.0f);
    ratioTarget_.fill(1.0f);
    cachedRatio_.fill(1.0f);
    nyquistFade_.fill(1.0f);
    indexGuard_.fill(1.0f);
}

void Fm4OperatorBank::prepare(double sampleRate, float smoothing, double dcCoefficient) noexcept
{
    sampleRate_ = sampleRate;
    smoothing_ = smoothing;
    dcCoefficient_ = dcCoefficient;
    initialised_ = false;
    for (ADSR& e : envelopes_)
        e.prepare(sampleRate);
}

void Fm4OperatorBank::setParameters(const Fm4Parameters& params) noexcept
{
    algorithm_ = std::clamp(params.algorithm, 0, algorithmCount - 1);
    indexTarget_ = clampOr(params.index, 0.0f, 1.0f, 0.35f);
    feedbackTarget_ = std::isfinite(params.feedback) && params.feedback > 0.0f ? std::min(params.feedback, 0.9f) : 0.0f;
    for (std::size_t k = 0; k < operatorCount; ++k)
    {
        const FmOperatorParameters& op = params.operators[k];
        ratioTarget_[k] = clampOr(op.ratio, 0.125f, 16.0f, 1.0f);
        levelTarget_[k] = clampOr(op.level, 0.0f, 1.0f, 0.0f);
        ADSR::Parameters e {};
        e.attackSeconds = envelopeTime(op.attack, 0.005f);
        e.decaySeconds = envelopeTime(op.decay, 0.3f);
        e.sustainLevel = clampOr(op.sustain, 0.0f, 1.0f, 0.75f);
        e.releaseSeconds = envelopeTime(op.release, 0.25f);
        envelopes_[k].setParameters(e);
    }
}

void Fm4OperatorBank::jumpToTargets() noexcept
{
    indexNow_ = indexTarget_;
    feedbackNow_ = feedbackTarget_;
    ratioNow_ = ratioTarget_;
    levelNow_ = levelTarget_;
    initialised_ = false;
}

void Fm4OperatorBank::startEngine(double phase, bool noteHeld) noexcept
{
    phases_.fill(phase);
    previousOutputs_ = {};
    jumpToTargets();
    dcState_ = 0.0;
    for (ADSR& e : envelopes_)
    {
        e.noteOn(true);
        if (!noteHeld)
            e.noteOff();
    }
}

void Fm4OperatorBank::startNote() noexcept
{
    jumpToTargets();
    previousOutputs_ = {};
    dcState_ = 0.0;
    for (ADSR& e : envelopes_)
        e.noteOn(true);
}

void Fm4OperatorBank::releaseNote() noexcept
{
    for (ADSR& e : envelopes_)
        e.noteOff();
}

void Fm4OperatorBank::syncPhases(double phase) noexcept
{
    phases_.fill(phase);
    previousOutputs_ = {};
}

void Fm4OperatorBank::clear() noexcept
{
    phases_ = {};
    previousOutputs_ = {};
    for (ADSR& e : envelopes_)
        e.reset();
    dcState_ = 0.0;
    initialised_ = false;
}

void Fm4OperatorBank::computeGuard(int op, double frequency) noexcept
{
    const auto k = static_cast<std::size_t>(op);
    const double fs = sampleRate_;
    const double m = frequency * static_cast<double>(ratioNow_[k]);
    cachedRatio_[k] = ratioNow_[k];
    nyquistFade_[k] = static_cast<float>(std::clamp((0.48 * fs - m) / (0.06 * fs), 0.0, 1.0));
    indexGuard_[k] = static_cast<float>(std::clamp((0.42 * fs - m) / std::max(16.0 * frequency, 1.0), 0.0, 1.0));
    increments_[k] = std::min(m / fs, 0.49);
}

float Fm4OperatorBank::process(double frequency, double phaseModulation, float modulationAmount, float position,
                               float character) noexcept
{
    const float k = smoothing_;
    indexNow_ += k * (indexTarget_ - indexNow_);
    feedbackNow_ += k * (feedbackTarget_ - feedbackNow_);
    const double depth = static_cast<double>(std::clamp(indexNow_ + modulationAmount, 0.0f, 1.0f)) * 0.75;
    const bool allDue = !initialised_ || frequency != lastFrequency_;

    const float dark = std::max((0.35f - character) / 0.35f, 0.0f) * 0.28f;
    const float bright = std::max((character - 0.35f) / 0.65f, 0.0f) * 0.38f;
    const bool plainSine = character == 0.35f;
    const double fs = sampleRate_;

    std::array<float, operatorCount> out {};
    const float fb = previousOutputs_[3] * feedbackNow_;
    for (int op = 3; op >= 0; --op)
    {
        const auto i = static_cast<std::size_t>(op);
        ratioNow_[i] += k * (ratioTarget_[i] - ratioNow_[i]);
        levelNow_[i] += k * (levelTarget_[i] - levelNow_[i]);
        if (allDue || ratioNow_[i] != cachedRatio_[i])
            computeGuard(op, frequency);
        const double m = frequency * static_cast<double>(ratioNow_[i]);

        float u = 0.0f;
        switch (algorithm_)
        {
            case 0: u = op == 3 ? fb : out[i + 1]; break;
            case 1: u = op == 3 ? fb : (op == 0 ? (out[1] + out[2] + out[3]) * 0.57735026f : 0.0f); break;
            case 2: u = op == 3 ? fb : (op == 2 ? out[3] : (op == 0 ? out[1] : 0.0f)); break;
            case 3: u = op == 3 ? fb : (op == 2 ? out[3] : (op == 0 ? out[1] + out[2] : 0.0f)); break;
            case 4: u = op == 3 ? fb : (op == 1 ? out[2] + out[3] : (op == 0 ? out[1] : 0.0f)); break;
            default: u = op == 3 ? fb : 0.0f; break;
        }
        double x = phaseModulation + phases_[i] + depth * static_cast<double>(u) * static_cast<double>(indexGuard_[i]);
        const bool carrier = isCarrier(algorithm_, op);
        if (carrier && position != 0.0f)
            x += 0.3 * static_cast<double>(position) * static_cast<double>(indexGuard_[i]) * sine(x);

        float s = sine(x);
        if (carrier && !plainSine)
        {
            const float p = dark * static_cast<float>(std::clamp((0.46 * fs - 2.0 * m) / (0.06 * fs), 0.0, 1.0));
            const float o = bright * static_cast<float>(std::clamp((0.46 * fs - 3.0 * m) / (0.06 * fs), 0.0, 1.0));
            s = (s + p * sine(2.0 * x) + o * sine(3.0 * x)) / std::sqrt(1.0f + o * o + p * p);
        }
        const float env = envelopes_[i].processSample();
        out[i] = s * levelNow_[i] * env * nyquistFade_[i];
        phases_[i] += increments_[i];
        if (phases_[i] >= 1.0)
            phases_[i] -= 1.0;
    }
    lastFrequency_ = frequency;
    initialised_ = true;
    previousOutputs_ = out;

    float h = 0.0f;
    switch (algorithm_)
    {
        case 2: h = (out[0] + out[2]) * 0.70710677f; break;
        case 5: h = (out[0] + out[1] + out[2] + out[3]) * 0.5f; break;
        default: h = out[0]; break;
    }
    dcState_ += dcCoefficient_ * (static_cast<double>(h) - dcState_);
    if (std::abs(dcState_) < 1.0e-20)
        dcState_ = 0.0;
    return static_cast<float>(static_cast<double>(h) - dcState_);
}
} // namespace tembra
