// Four-operator FM bank of the "FM Operators" engine.
#include "engine/oscillators/sources/Fm4OperatorBank.h"

#include "engine/oscillators/OscillatorTables.h"

#include <algorithm>
#include <bit>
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

constexpr bool isCarrier(int algorithm, int op) noexcept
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
    secondFade_[k] = static_cast<float>(std::clamp((0.46 * fs - 2.0 * m) / (0.06 * fs), 0.0, 1.0));
    thirdFade_[k] = static_cast<float>(std::clamp((0.46 * fs - 3.0 * m) / (0.06 * fs), 0.0, 1.0));
}

// The bank's kernel over n samples (Block: envelopes rendered ahead, n up
// to maxBlock), the algorithm fixed. Per sample: the smoothed index,
// feedback, ratios and levels, the guards (recomputed when the frequency or
// a ratio moves), the operators from 4 down to 1, the carriers' mix and the
// DC block.
template <int Algorithm, bool Block>
[[gnu::always_inline]] inline void Fm4OperatorBank::run(const double* frequencies, double phaseModulation,
                                                        float modulationAmount, const float* positions,
                                                        const float* characters, float* output, int n) noexcept
{
    std::array<std::array<float, Block ? maxBlock : 1>, operatorCount> envelopes;
    if constexpr (Block)
        for (std::size_t i = 0; i < operatorCount; ++i)
            envelopes_[i].processBlock(envelopes[i].data(), n);
    const float k = smoothing_;
    for (int j = 0; j < n; ++j)
    {
        const double frequency = frequencies[j];
        const float position = positions[j];
        const float character = characters[j];
        indexNow_ += k * (indexTarget_ - indexNow_);
        feedbackNow_ += k * (feedbackTarget_ - feedbackNow_);
        const double depth = static_cast<double>(std::clamp(indexNow_ + modulationAmount, 0.0f, 1.0f)) * 0.75;
        const bool allDue = !initialised_ || frequency != lastFrequency_;

        const float dark = std::max((0.35f - character) / 0.35f, 0.0f) * 0.28f;
        const float bright = std::max((character - 0.35f) / 0.65f, 0.0f) * 0.38f;
        const bool plainSine = character == 0.35f;

        std::array<float, operatorCount> out {};
        const float fb = previousOutputs_[3] * feedbackNow_;
        for (int op = 3; op >= 0; --op)
        {
            const auto i = static_cast<std::size_t>(op);
            ratioNow_[i] += k * (ratioTarget_[i] - ratioNow_[i]);
            levelNow_[i] += k * (levelTarget_[i] - levelNow_[i]);
            if (allDue || ratioNow_[i] != cachedRatio_[i])
                computeGuard(op, frequency);

            float u = 0.0f;
            if (op == 3)
                u = fb;
            else if constexpr (Algorithm == 0)
                u = out[i + 1];
            else if constexpr (Algorithm == 1)
                u = op == 0 ? (out[1] + out[2] + out[3]) * 0.57735026f : 0.0f;
            else if constexpr (Algorithm == 2)
                u = op == 2 ? out[3] : (op == 0 ? out[1] : 0.0f);
            else if constexpr (Algorithm == 3)
                u = op == 2 ? out[3] : (op == 0 ? out[1] + out[2] : 0.0f);
            else if constexpr (Algorithm == 4)
                u = op == 1 ? out[2] + out[3] : (op == 0 ? out[1] : 0.0f);
            double x =
                phaseModulation + phases_[i] + depth * static_cast<double>(u) * static_cast<double>(indexGuard_[i]);
            const bool carrier = isCarrier(Algorithm, op);
            if (carrier && position != 0.0f)
                x += 0.3 * static_cast<double>(position) * static_cast<double>(indexGuard_[i]) * sine(x);

            float s = sine(x);
            if (carrier && !plainSine)
            {
                const float p = dark * secondFade_[i];
                const float o = bright * thirdFade_[i];
                const auto pBits = std::bit_cast<std::uint32_t>(p), oBits = std::bit_cast<std::uint32_t>(o);
                if (pBits != normSecondBits_[i] || oBits != normThirdBits_[i] || colourNorm_[i] == 0.0f)
                {
                    normSecondBits_[i] = pBits;
                    normThirdBits_[i] = oBits;
                    colourNorm_[i] = std::sqrt(1.0f + o * o + p * p);
                }
                s = (s + p * sine(2.0 * x) + o * sine(3.0 * x)) / colourNorm_[i];
            }
            float env;
            if constexpr (Block)
                env = envelopes[i][static_cast<std::size_t>(j)];
            else
                env = envelopes_[i].processSample();
            out[i] = s * levelNow_[i] * env * nyquistFade_[i];
            phases_[i] += increments_[i];
            if (phases_[i] >= 1.0)
                phases_[i] -= 1.0;
        }
        lastFrequency_ = frequency;
        initialised_ = true;
        previousOutputs_ = out;

        float h = 0.0f;
        if constexpr (Algorithm == 2)
            h = (out[0] + out[2]) * 0.70710677f;
        else if constexpr (Algorithm == 5)
            h = (out[0] + out[1] + out[2] + out[3]) * 0.5f;
        else
            h = out[0];
        dcState_ += dcCoefficient_ * (static_cast<double>(h) - dcState_);
        if (std::abs(dcState_) < 1.0e-20)
            dcState_ = 0.0;
        output[j] = static_cast<float>(static_cast<double>(h) - dcState_);
    }
}

namespace
{
template <typename Visit>
decltype(auto) visitAlgorithm(int algorithm, Visit&& visit) noexcept
{
    switch (algorithm)
    {
        case 1: return visit(std::integral_constant<int, 1> {});
        case 2: return visit(std::integral_constant<int, 2> {});
        case 3: return visit(std::integral_constant<int, 3> {});
        case 4: return visit(std::integral_constant<int, 4> {});
        case 5: return visit(std::integral_constant<int, 5> {});
        default: return visit(std::integral_constant<int, 0> {});
    }
}
} // namespace

float Fm4OperatorBank::process(double frequency, double phaseModulation, float modulationAmount, float position,
                               float character) noexcept
{
    float y = 0.0f;
    visitAlgorithm(algorithm_, [&](auto a) {
        run<decltype(a)::value, false>(&frequency, phaseModulation, modulationAmount, &position, &character, &y, 1);
    });
    return y;
}

void Fm4OperatorBank::processBlock(const double* frequency, double phaseModulation, float modulationAmount,
                                   const float* position, const float* character, float* out, int n) noexcept
{
    for (int done = 0; done < n; done += maxBlock)
    {
        const int m = std::min(maxBlock, n - done);
        visitAlgorithm(algorithm_, [&](auto a) {
            run<decltype(a)::value, true>(frequency + done, phaseModulation, modulationAmount, position + done,
                                          character + done, out + done, m);
        });
    }
}
} // namespace tembra
