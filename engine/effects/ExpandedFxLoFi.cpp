// Lo-fi (FX type 20). Controls: 0 BITS, 1 SAMPLE RATE Hz, 2 WOW %, 3 NOISE %,
// 4 CRACKLE %, 5 TONE Hz, 6 DROPOUT %. Bitcrusher and Sample Reducer hold the
// input for fs / SAMPLE RATE samples (the crusher quantising it to BITS);
// Cassette, Vinyl and VHS read the history 4 ms back with a wow and flutter
// sweep of up to +-3 ms into a soft saturator, Vinyl adds decaying clicks
// and VHS periodic dropouts. Every mode adds noise scaled by NOISE (never by
// the bit count) and ends in a tone low-pass. The noise and clicks come from
// the slot's generator, so they repeat after every reset.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;

enum LoFiMode
{
    bitcrusher = 0,
    sampleReducer = 1,
    cassette = 2,
    vinyl = 3,
    vhs = 4
};

inline double wrapped(double phase) noexcept
{
    return phase >= 1.0 ? phase - std::floor(phase) : phase;
}
} // namespace

void ExpandedFx::lofi(float& left, float& right) noexcept
{
    FuzzLoFiState& s = fuzzLoFi;
    const int mode = parameters.mode;
    const double fs = sampleRate;
    const double T = std::clamp(static_cast<double>(controls[5]), 5.0, 0.45 * fs);
    const auto a = static_cast<float>(1.0 - std::exp(-twoPi * T / fs));
    const auto toneStep = [&](std::size_t c, float v) noexcept {
        s.tone[c] = sanitiseFxSample(s.tone[c] + a * (v - s.tone[c]));
        return s.tone[c];
    };
    const float noise = controls[3] * 0.0003f;

    if (mode == vinyl && randomBipolar() > 0.9998f - 0.000005f * controls[4])
        s.crackle = 0.2f * randomBipolar();
    s.crackle *= 0.98f;
    const float click = mode == vinyl ? s.crackle : 0.0f;

    if (mode == bitcrusher || mode == sampleReducer)
    {
        const auto hold = static_cast<std::uint64_t>(std::max(1.0, std::floor(fs / static_cast<double>(controls[1]))));
        if (sampleCounter % hold == 0)
        {
            const float in[2] = {left, right};
            const float q = std::exp2(std::round(controls[0]) - 1.0f);
            for (std::size_t c = 0; c < 2; ++c)
                s.heldSample[c] = mode == bitcrusher ? std::round(std::clamp(in[c], -1.0f, 1.0f) * q) / q : in[c];
        }
        left = toneStep(0, s.heldSample[0] + noise * randomBipolar());
        right = toneStep(1, s.heldSample[1] + noise * randomBipolar());
    }
    else
    {
        const auto wow = static_cast<float>(twoPi * s.wowPhase);
        const float flutter = std::sin(static_cast<float>(twoPi * s.flutterPhase));
        const float W[2] = {std::sin(wow), std::sin(wow + 0.08f)};
        const float saturation = mode == vhs ? 1.6f : 1.2f;
        float dropout = 1.0f;
        if (mode == vhs)
        {
            const double t = static_cast<double>(sampleCounter) / fs;
            if (std::sin(twoPi * 0.37 * t) > 0.99 - 0.001 * controls[6])
                dropout = 0.15f;
        }
        float out[2];
        for (std::size_t c = 0; c < 2; ++c)
        {
            const double delayMs = controls[2] * 0.025 * (W[c] + 0.2 * flutter) + 4.0;
            const float v = 0.85f * std::tanh(saturation * read(static_cast<int>(c), delayMs * fs / 1000.0)) * dropout;
            out[c] = toneStep(c, v + noise * randomBipolar() + click);
        }
        left = out[0];
        right = out[1];
    }

    s.wowPhase = wrapped(s.wowPhase + 0.45 / fs);
    s.flutterPhase = wrapped(s.flutterPhase + 7.1 / fs);
}
} // namespace tembra
