// Source rows of the block path: the copies of OSC 1 and 2 under FM, ring or
// hard sync, and of slots under the vector sculpt, rendered one row per copy
// so that a stretch can combine them sample by sample as the per-sample
// chain does (see VoiceBlockRendering.cpp).
#include "engine/voice/Voice.h"

#include "engine/oscillators/OscillatorLanes.h"
#include "engine/voice/VoiceRenderingHelpers.h"

#include <algorithm>
#include <cstddef>

namespace tembra
{
using namespace voice_rendering;

// A copy's sample through the vector sculpt when its slot is shaped, as the
// per-sample chain finishes each copy.
float Voice::sculpted(const SourcePlan& plan, std::size_t k, float y) noexcept
{
    return plan.sculpting && plan.sculptDepth[k] > 0.0f ? vectorSculpt(y, plan.sculptWeights, plan.sculptDepth[k]) : y;
}

void Voice::sculptRow(const SourcePlan& plan, std::size_t k, float* y, int n) noexcept
{
    if (!(plan.sculpting && plan.sculptDepth[k] > 0.0f))
        return;
    for (int j = 0; j < n; ++j)
        y[j] = vectorSculpt(y[j], plan.sculptWeights, plan.sculptDepth[k]);
}

bool Voice::sculptRendersInStretch() const noexcept
{
    // The sculpt shapes each copy's mid sample: copies render as rows, shaped
    // in place. A recording's side channel stays out of it (its copies render
    // mid and side together), so no slot may play one.
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        if (playsInstrument[k] || (banks[k] != nullptr && banks[k]->sample() != nullptr))
            return false;
    return true;
}

bool Voice::slotRendersPlainCopies(std::size_t k) const noexcept
{
    // Any engine whose copies give a mono sample each (the FM operators and
    // the source architectures too): no instrument, recording or stereo
    // Overtone, whose side channel the rows do not carry.
    const auto engine = parameters.oscillatorSources[k].engine;
    return engine >= 0 && engine <= static_cast<std::int32_t>(SourceEngine::overtone) && !playsInstrument[k]
           && !rendersStereoOvertone(k) && !(banks[k] != nullptr && banks[k]->sample() != nullptr);
}

bool Voice::plainPairRendersInStretch() const noexcept
{
    // FM of OSC 2 into OSC 1, their ring and OSC 1's hard sync of OSC 2: both
    // play mono copies without a recording, so their copies render as rows
    // (see renderPlainPairRows).
    return slotRendersPlainCopies(0) && slotRendersPlainCopies(1);
}

void Voice::renderPlainPairRows(const SourcePlan& plan, int largest, int rendered0, int rendered1, bool sync,
                                float* carriers, float* modulators, std::size_t stride, int n,
                                const float* fmAmounts) noexcept
{
    // Each copy of OSC 1 and 2 into its row, n samples; a copy a source does
    // not render gives 0. The copies do not hear each other: copy by copy, as
    // the per-sample chain's copy loop orders each sample (OSC 2, OSC 1 with
    // its FM phase, then OSC 1's wrap resetting OSC 2's phase).
    const bool fm = fmAmounts != nullptr || plan.fmAmount != 0.0f;
    auto row = [stride](float* rows, int c) { return rows + static_cast<std::size_t>(c) * stride; };
    if (!sync)
        for (int c = 0; c < rendered1; ++c)
        {
            const auto copy = static_cast<std::size_t>(c);
            oscillators[1][copy].renderSamples(plan.positions[1], phaseInputs[1][copy], plan.classicWarps[1], plan.warps[1],
                                               row(modulators, c), n);
            sculptRow(plan, 1, row(modulators, c), n);
        }
    if (!fm && !sync)
        for (int c = 0; c < rendered0; ++c)
        {
            const auto copy = static_cast<std::size_t>(c);
            oscillators[0][copy].renderSamples(plan.positions[0], phaseInputs[0][copy], plan.classicWarps[0], plan.warps[0],
                                               row(carriers, c), n);
            sculptRow(plan, 0, row(carriers, c), n);
        }
    for (int c = rendered1; c < largest; ++c)
        std::fill_n(row(modulators, c), n, 0.0f);
    if (!fm && !sync)
    {
        for (int c = rendered0; c < largest; ++c)
            std::fill_n(row(carriers, c), n, 0.0f);
        return;
    }
    const double amount = plan.fmAmount;
    for (int c = 0; c < largest; ++c)
    {
        const auto copy = static_cast<std::size_t>(c);
        Oscillator& one = oscillators[0][copy];
        Oscillator& two = oscillators[1][copy];
        float* kept = row(carriers, c);
        float* heard = row(modulators, c);
        const bool syncs = sync && (parameters.independentUnison || (c < unison.counts[0] && c < unison.counts[1]));
        const double target = (unison.independentMask & 2u) != 0u && !parameters.independentUnison
                                  ? static_cast<double>(parameters.oscillatorBasics[0].phase)
                                  : static_cast<double>(osc2ResetPhase(c));
        const bool renders0 = c < rendered0, renders1 = sync && c < rendered1;
        for (int j = 0; j < n; ++j)
        {
            if (renders1)
                heard[j] = sculpted(plan, 1,
                                    two.processSample(plan.positions[1], phaseInputs[1][copy], plan.classicWarps[1],
                                                      plan.warps[1], 0.0f, OscWarpMode::off, 0.0f, false));
            float y = 0.0f;
            if (renders0)
            {
                const double depth = fmAmounts != nullptr ? static_cast<double>(fmAmounts[j]) : amount;
                const double phase = phaseInputs[0][copy] + 0.25 * static_cast<double>(heard[j]) * depth;
                y = sculpted(plan, 0,
                             one.processSample(plan.positions[0], phase, plan.classicWarps[0], plan.warps[0], 0.0f,
                                               OscWarpMode::off, 0.0f, false));
            }
            kept[j] = y;
            if (syncs && one.phaseWrapped())
                two.syncPhase(target);
        }
    }
}

void Voice::renderMovedSlotCopies(const SourcePlan& plan, std::size_t k, int copies, const float* positions,
                                  const float* gains, float* row, float* busLeft, float* busRight, int n) noexcept
{
    // The FM operators render whatever the gain, as the per-sample chain has them.
    const bool always = parameters.oscillatorSources[k].engine == SourceEngine::fmOperators;
    for (int c = 0; c < copies; ++c)
    {
        const auto copy = static_cast<std::size_t>(c);
        Oscillator& osc = oscillators[k][copy];
        const double phase = phaseInputs[k][copy];
        // Runs of samples heard: rendered at their positions; the others stay
        // silent and leave the copy where it is.
        for (int j = 0; j < n;)
        {
            if (!always && !(gains[j] > sourceRenderThreshold))
            {
                row[j++] = 0.0f;
                continue;
            }
            int end = j + 1;
            while (end < n && (always || gains[end] > sourceRenderThreshold))
                ++end;
            osc.renderSamplesAt(positions + j, phase, plan.classicWarps[k], plan.warps[k], row + j, end - j);
            j = end;
        }
        sculptRow(plan, k, row, n);
        oscillatorSteps::addCopyTerms(busLeft, busRight, row, 0, &unison.leftGains[k][copy], &unison.rightGains[k][copy], 1,
                                      n);
    }
}

} // namespace tembra
