// Granular and glitch buffer (FX type 21). Controls: 0 SIZE ms, 1 PITCH st,
// 2 DENSITY %, 3 SPRAY %, 4 SPEED x, 5 HOLD, 6 FEEDBACK %.
//
// Granular Delay and Time Stretch play Hann-windowed grains (four, eight with
// the quality switch) that start 1.5 slices behind the write position plus a
// random spray; Stutter, Retrigger, Reverse and Buffer Freeze replay slices
// of the history with short edge fades. HOLD freezes the shared history once
// two slices of signal have been recorded, so every mode keeps playing what
// was captured. The grain sequence comes from the slot's generator and so
// repeats after every reset.
#include "engine/effects/ExpandedFx.h"
#include "engine/effects/FxSampleRules.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Plays recorded signal back from the slot's history, either as overlapping windowed grains or as
// one repeated slice. granularHold tracks how long signal and silence have lasted and sets
// historyFrozen; granular reads that flag to decide whether its delays must allow for a moving
// write position. Positions are delays in samples behind that point, so a shrinking delay plays
// faster. While the history is live, granular also mixes its output back into it.
constexpr double pi = 3.141592653589793;

enum GranularMode
{
    granularDelay = 0,
    stutter = 1,
    retrigger = 2,
    reverse = 3,
    timeStretch = 4,
    bufferFreeze = 5
};
} // namespace

void ExpandedFx::granularHold(float left, float right) noexcept
{
    GranularState& s = granularState;
    const std::int32_t n = static_cast<std::int32_t>(historyLeft.size());
    const double fs = sampleRate;
    // Two slices in samples: SIZE 100 ms at 48 kHz gives 9600. Reverse playback of a frozen
    // history reaches back almost that far.
    const std::int32_t s2 = 2 * std::max(static_cast<std::int32_t>(std::floor(controls[0] * fs * 0.001)), 32);
    if (std::max(std::fabs(left), std::fabs(right)) > 0.00001f)
    {
        s.holdSilence = 0;
        // A negative holdActive means no signal yet. Once started it also counts quiet samples, so
        // short pauses do not delay the capture.
        s.holdActive = std::min(std::max(s.holdActive, 0) + 1, n);
    }
    else
    {
        s.holdSilence = std::min(s.holdSilence + 1, n);
        if (s.holdActive >= 0)
            s.holdActive = std::min(s.holdActive + 1, n);
    }
    if (controls[5] < 0.5f)
    {
        historyFrozen = false;
        // More than two quiet slices cancel the count, so a later HOLD waits for new signal
        // instead of freezing silence.
        if (s.holdSilence > s2)
            s.holdActive = -1;
    }
    else if (s2 < historyFill && s.holdActive >= s2)
    {
        // Stays set until HOLD is released, even if a larger SIZE raises s2 meanwhile.
        historyFrozen = true;
    }
}

void ExpandedFx::granular(float& left, float& right) noexcept
{
    GranularState& s = granularState;
    const int mode = parameters.mode;
    const double fs = sampleRate;
    std::int32_t L = static_cast<std::int32_t>(std::floor(controls[0] * (fs * 0.001)));
    L = std::clamp(L, 32, static_cast<std::int32_t>(std::floor(3.0 * fs)));
    const double r = std::exp2(controls[1] / 12.0);
    const bool frozen = historyFrozen;
    const FxHistoryView h = historyView();
    float outL = 0.0f, outR = 0.0f;

    if (mode == granularDelay || mode == timeStretch)
    {
        const int grainCount = parameters.quality ? 8 : 4;
        // A countdown of N starts the next grain N calls later. With no free grain nothing starts,
        // but the countdown still restarts.
        if (s.grainCountdown-- <= 1)
        {
            for (int i = 0; i < grainCount; ++i)
            {
                auto& g = s.grains[static_cast<std::size_t>(i)];
                if (g.active)
                    continue;
                const float r1 = randomBipolar();
                const float r2 = randomBipolar();
                // With r1 at 0 and SPRAY 50 this is (0.5 + 1.5) * L, two slices back.
                g.position = (controls[3] / 100.0 * (r1 + 1.0) + 1.5) * L;
                g.age = 0;
                g.length = L;
                g.pan = 0.8f * r2;
                g.active = true;
                break;
            }
            // DENSITY 100 gives L / 4, so four grains overlap; DENSITY 0 gives L, one grain after
            // another.
            s.grainCountdown = std::max<std::int32_t>(8, static_cast<std::int32_t>(std::floor(L / (1.0 + 0.03 * controls[2]))));
        }
        const double speed = mode == timeStretch ? static_cast<double>(controls[4]) : 1.0;
        // A live write position moves one sample per call, so unshifted playback needs step 0 and
        // an octave up needs -1. Frozen, the read must do all the moving: -1 and -2.
        const double step = (frozen ? 0.0 : 1.0) - speed * r;
        const double highest = static_cast<double>(h.length - 2);
        float sum = 0.0f;
        for (int i = 0; i < grainCount; ++i)
        {
            auto& g = s.grains[static_cast<std::size_t>(i)];
            if (!g.active)
                continue;
            const auto sine = static_cast<float>(std::sin(pi * g.age / g.length));
            const float w = sine * sine;
            const float a = h.read(0, g.position), b = h.read(1, g.position);
            outL += (1.0f - 0.5f * g.pan) * w * a;
            outR += (1.0f + 0.5f * g.pan) * w * b;
            sum += w;
            g.position = std::clamp(g.position + step, 1.0, highest);
            if (++g.age >= g.length)
                g.active = false;
        }
        // Normalises only overlapping grains; dividing a smaller sum would cancel the fade of a
        // lone grain.
        if (sum > 1.0f)
        {
            outL /= sum;
            outR /= sum;
        }
    }
    else
    {
        if (L != s.sliceLength)
        {
            s.sliceLength = L;
            s.sliceCounter = 0;
            s.slicePosition = 0.0;
        }
        const double x = s.slicePosition / L;
        // Adding sliceCounter while live cancels the write movement, so each stutter repeat starts
        // on the same recorded sample.
        const double B = frozen ? static_cast<double>(L) : static_cast<double>(s.sliceCounter) + 2.0 * L;
        // trunc keeps the sign: in reverse the fraction is negative and the delay grows from B.
        const double D = B - (x - std::trunc(x)) * L;
        const std::int32_t n = s.sliceCounter % L;
        // Ramps take 3 % of the slice, at least 8 samples: 144 for L = 4800.
        const float fade = static_cast<float>(std::min(std::min(L - n, n + 1) / std::max(0.03 * L, 8.0), 1.0));
        outL = fade * h.read(0, D);
        outR = fade * h.read(1, D);
        s.slicePosition += mode == retrigger ? 2.0 * r : (mode == reverse ? -r : r);
        const std::int32_t period = mode == stutter ? 4 * L : L;
        s.sliceCounter = (s.sliceCounter + 1) % period;
        // A frozen slice keeps its position across periods, so pitched playback wraps at the slice
        // end rather than restarting early.
        if (s.sliceCounter == 0 && !frozen)
            s.slicePosition = 0.0;
    }

    // A frozen history must not take feedback, or the captured sound would change on every pass.
    if (!frozen)
    {
        const float feedback = controls[6] / 100.0f;
        float& hl = historyLeft[static_cast<std::size_t>(historyWrite)];
        float& hr = historyRight[static_cast<std::size_t>(historyWrite)];
        hl = sanitiseFxSample(hl + outL * feedback);
        hr = sanitiseFxSample(hr + outR * feedback);
    }
    left = outL;
    right = outR;
}
} // namespace tembra
