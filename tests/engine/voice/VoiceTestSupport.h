// Helpers of the voice tests: a prepared voice on the heap, rendering into a
// buffer, and a frequency probe (peak of a Hann-windowed DFT, refined by a
// fine search) accurate to a few hundredths of a hertz on a second of audio.
#pragma once

#include "engine/records/SynthParameters.h"
#include "engine/voice/Voice.h"
#include "tests/engine/voice/VoiceTestProbe.h"
#include "tests/support/SameBits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace tembra::test
{
inline std::unique_ptr<Voice> makeVoice(double rate, QualityMode quality,
                                        SynthVoiceParameters parameters = SynthVoiceParameters {})
{
    auto voice = std::make_unique<Voice>();
    parameters.qualityMode = static_cast<std::int32_t>(quality);
    voice->setParameters(parameters);
    voice->prepare(rate, nullptr, nullptr, nullptr, nullptr);
    voice->setParameters(parameters);
    return voice;
}

// A source on the struck body (the modal core) with `modes` modes.
inline void struckBody(OscillatorSourceParameters& s, int modes)
{
    s.engine = 13;
    s.synthesisCore = 2;
    s.zadedModal = true;
    s.detail1 = 0.3f;
    s.detail2 = static_cast<float>(modes - 1) / 255.0f;
    s.detail3 = 0.5f;
}

// LFO 1 per voice at a few hertz; ENV 2 a short attack and decay to a low sustain.
inline void movingGenerators(SynthVoiceParameters& p)
{
    p.lfos[0].scope = 1;
    p.lfos[0].rateHz = 3.5f;
    auto& env2 = p.envelopes[0];
    env2.adsr.attackSeconds = 0.02f;
    env2.adsr.decaySeconds = 0.15f;
    env2.adsr.sustainLevel = 0.2f;
    env2.amount = 1.0f;
}

// The first sample where two stereo renders differ in any bit (or in
// length); -1 when they are the same.
inline long firstDifference(const std::vector<float>& leftA, const std::vector<float>& rightA,
                            const std::vector<float>& leftB, const std::vector<float>& rightB)
{
    const std::size_t n = std::min({ leftA.size(), rightA.size(), leftB.size(), rightB.size() });
    for (std::size_t i = 0; i < n; ++i)
        if (!sameBits(leftA[i], leftB[i]) || !sameBits(rightA[i], rightB[i]))
            return static_cast<long>(i);
    const bool sameLengths = leftA.size() == leftB.size() && rightA.size() == rightB.size();
    return sameLengths ? -1 : static_cast<long>(n);
}

struct Stereo
{
    std::vector<float> left, right;
};

inline Stereo render(Voice& voice, int samples)
{
    Stereo out { std::vector<float>(static_cast<std::size_t>(samples)), std::vector<float>(static_cast<std::size_t>(samples)) };
    for (int i = 0; i < samples; ++i)
        voice.processSample(out.left[static_cast<std::size_t>(i)], out.right[static_cast<std::size_t>(i)], false, false, 0u);
    return out;
}

// A host automating the voice: every `period` samples `edit` changes the
// record and the voice takes it; rendered in host blocks of up to
// `blockSize` samples (none crossing a hand-over), or sample by sample when
// it is 0.
template <typename Edit>
inline Stereo renderAutomated(Voice& voice, SynthVoiceParameters& parameters, int samples, int blockSize, Edit&& edit,
                              int period = 256)
{
    Stereo out { std::vector<float>(static_cast<std::size_t>(samples)), std::vector<float>(static_cast<std::size_t>(samples)) };
    for (int i = 0; i < samples;)
    {
        if (i % period == 0)
        {
            edit(parameters);
            voice.setParameters(parameters);
        }
        const auto at = static_cast<std::size_t>(i);
        const int n = blockSize == 0 ? 1 : std::min({ blockSize, period - i % period, samples - i });
        if (blockSize == 0)
            voice.processSample(out.left[at], out.right[at], false, false, 0u);
        else
            voice.renderBlock(out.left.data() + at, out.right.data() + at, n);
        i += n;
    }
    return out;
}

inline double dftMagnitude(const std::vector<float>& x, std::size_t start, std::size_t count, double rate, double hz)
{
    constexpr double twoPi = 6.283185307179586;
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / static_cast<double>(count - 1));
        const double phase = twoPi * hz * static_cast<double>(i) / rate;
        const double v = w * x[start + i];
        re += v * std::cos(phase);
        im -= v * std::sin(phase);
    }
    return std::sqrt(re * re + im * im);
}

// Frequency of the strongest partial between lo and hi.
inline double measureFrequency(const std::vector<float>& x, std::size_t start, std::size_t count, double rate,
                               double lo, double hi)
{
    double best = lo, bestMagnitude = -1.0;
    for (double f = lo; f <= hi; f += 1.0)
    {
        const double m = dftMagnitude(x, start, count, rate, f);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }
    // Golden-section refinement around the coarse peak.
    double a = best - 1.0, b = best + 1.0;
    constexpr double ratio = 0.6180339887498949;
    for (int i = 0; i < 30; ++i)
    {
        const double c = b - ratio * (b - a);
        const double d = a + ratio * (b - a);
        if (dftMagnitude(x, start, count, rate, c) > dftMagnitude(x, start, count, rate, d))
            b = d;
        else
            a = c;
    }
    return 0.5 * (a + b);
}

inline double rms(const std::vector<float>& x, std::size_t start, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(x[start + i]) * x[start + i];
    return std::sqrt(sum / static_cast<double>(count));
}
} // namespace tembra::test
