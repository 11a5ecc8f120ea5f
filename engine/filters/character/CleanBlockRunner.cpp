// Character filter: the clean route over a block, both channels of a pair.
#include "engine/filters/CharacterFilter.h"
#include "engine/filters/StateVariableFilterRuns.h"
#include "engine/filters/character/DriveLanes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tembra
{
using namespace characterDrive;

// processPair's clean-route step over a block, stretch by stretch: the drive
// curve first (independent samples, vectorised; an input equal on both sides
// driven once), then the state-variable sections, both channels together (or
// the left one alone in lockstep), then the outputs (mixed with the inputs
// when asked). Over 16 samples or more the plain tanh drive is made inside
// the first section's run (of the left channel alone in lockstep, of both
// otherwise), a group ahead of its steps: the recurrence waits on the latency
// of each step, and the drive runs in its shadow. Shared: the right
// output stays unwritten while both sides run in lockstep (true returned
// when it stayed so throughout).
template <bool Mixed, bool Shared>
bool CharacterFilter::runCleanBlock(CharacterFilter& left, CharacterFilter& right, const float* inputLeft,
                                    const float* inputRight, float* outLeft, float* outRight, int n, float drive,
                                    DriveStyle style, float mix) noexcept
{
    constexpr int stretch = 64;
    const bool driven = static_cast<std::uint32_t>(style) <= 3u;
    const float g0 = finiteDrive(drive);
    const float g = g0 >= 1.0f ? (g0 < 32.0f ? g0 : 32.0f) : 1.0f;
    if (driven)
    {
        (void)left.applyDrive(0.0f, g, style); // brings the drive caches up to date
        (void)right.applyDrive(0.0f, g, style);
    }
    const float root = left.driveRoot;
    // Driven inputs (flushed), the first section's output when a second
    // follows, and the filter outputs.
    float dL[stretch], dR[stretch], tL[stretch], tR[stretch], wL[stretch], wR[stretch];
    float lastL = 0.0f, lastR = 0.0f;
    bool rightUnwritten = Shared;
    for (int start = 0; start < n; start += stretch)
    {
        const int m = std::min(stretch, n - start);
        const float* xL = inputLeft + start;
        const float* xR = inputRight + start;
        float* yL = outLeft + start;
        float* yR = outRight + start;
        std::uint32_t differ = 0;
        for (int j = 0; j < m; ++j)
            differ |= std::bit_cast<std::uint32_t>(xL[j]) ^ std::bit_cast<std::uint32_t>(xR[j]);
        const bool sameInput = differ == 0;
        // Unmixed, the sections write the outputs themselves (reading back a
        // run right after its scalar stores would stall).
        float* outL = Mixed ? wL : yL;
        float* outR = Mixed ? wR : yR;
        if (sameInput && left.cleanStepsLike(right))
        {
            // Lockstep: the right channel's step is the left one's.
            float* copy = !Mixed && !left.resonanceCurve && !rightUnwritten ? yR : nullptr;
            float* first = left.secondSection ? tL : outL;
            float* firstCopy = left.secondSection ? nullptr : copy;
            if (style == DriveStyle::tanh && m >= 16) // (a short run gains too little for the set-up)
            {
                withDivide(root, [&](auto divide) {
                    StateVariableFilter::processFedBlock(
                        left.svfMain, TanhFeed<decltype(divide)::value> { xL, g, root }, dL, first, m, firstCopy);
                });
            }
            else
            {
                driveBlock(xL, dL, m, g, root, style);
                StateVariableFilter::processFlushedBlock(left.svfMain, dL, first, m, firstCopy);
            }
            if (left.secondSection)
            {
                StateVariableFilter::processFlushedBlock(left.svfSecond, tL, outL, m, copy);
                right.svfSecond.takeStateOf(left.svfSecond);
            }
            right.svfMain.takeStateOf(left.svfMain);
            if (left.resonanceCurve)
            {
                for (int j = 0; j < m; ++j)
                    outL[j] = left.contourOutput(outL[j]);
                if (!Mixed && !rightUnwritten)
                    std::memcpy(yR, yL, static_cast<size_t>(m) * sizeof(float));
            }
            // Equal inputs and outputs: the right channel's values are the left one's.
            if (Mixed)
                for (int j = 0; j < m; ++j)
                {
                    const float y = dryWet(xL[j], wL[j], mix);
                    yL[j] = y;
                    yR[j] = y;
                }
            lastL = lastR = outL[m - 1];
            continue;
        }
        if (Shared && rightUnwritten)
        {
            // The sides part: the right output so far is the left one.
            std::memcpy(outRight, outLeft, static_cast<size_t>(start) * sizeof(float));
            rightUnwritten = false;
        }
        const bool bothSecond = left.secondSection && right.secondSection;
        if (style == DriveStyle::tanh && m >= 16)
        {
            // The drive inside the sections' run, as in lockstep.
            withDivide(root, [&](auto divide) {
                constexpr bool Divide = decltype(divide)::value;
                StateVariableFilter::processFedPair(
                    left.svfMain, right.svfMain, PairTanhFeed<Divide> { { xL, g, root }, { xR, g, root }, sameInput },
                    dL, dR, bothSecond ? tL : outL, bothSecond ? tR : outR, m);
            });
        }
        else
        {
            driveBlock(xL, dL, m, g, root, style);
            if (sameInput)
                std::memcpy(dR, dL, static_cast<size_t>(m) * sizeof(float));
            else
                driveBlock(xR, dR, m, g, root, style);
            StateVariableFilter::processFlushedPair(left.svfMain, right.svfMain, dL, dR, bothSecond ? tL : outL,
                                                    bothSecond ? tR : outR, m);
        }
        if (bothSecond)
        {
            StateVariableFilter::processFlushedPair(left.svfSecond, right.svfSecond, tL, tR, outL, outR, m);
        }
        else
        {
            if (left.secondSection)
                for (int j = 0; j < m; ++j)
                    outL[j] = left.svfSecond.processSample(outL[j]);
            if (right.secondSection)
                for (int j = 0; j < m; ++j)
                    outR[j] = right.svfSecond.processSample(outR[j]);
        }
        if (left.resonanceCurve)
            for (int j = 0; j < m; ++j)
                outL[j] = left.contourOutput(outL[j]);
        if (right.resonanceCurve)
            for (int j = 0; j < m; ++j)
                outR[j] = right.contourOutput(outR[j]);
        if (Mixed)
        {
            for (int j = 0; j < m; ++j)
                yL[j] = dryWet(xL[j], wL[j], mix);
            for (int j = 0; j < m; ++j)
                yR[j] = dryWet(xR[j], wR[j], mix);
        }
        lastL = outL[m - 1];
        lastR = outR[m - 1];
    }
    if (n > 0)
    {
        left.lastOutput = lastL;
        right.lastOutput = lastR;
        left.hasOutput = true;
        right.hasOutput = true;
    }
    return Shared && rightUnwritten && n > 0;
}

template bool CharacterFilter::runCleanBlock<false>(CharacterFilter&, CharacterFilter&, const float*, const float*,
                                                    float*, float*, int, float, DriveStyle, float) noexcept;
template bool CharacterFilter::runCleanBlock<true>(CharacterFilter&, CharacterFilter&, const float*, const float*,
                                                   float*, float*, int, float, DriveStyle, float) noexcept;
template bool CharacterFilter::runCleanBlock<false, true>(CharacterFilter&, CharacterFilter&, const float*,
                                                          const float*, float*, float*, int, float, DriveStyle,
                                                          float) noexcept;
} // namespace tembra
