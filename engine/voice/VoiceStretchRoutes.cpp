// Which per-voice routes a block-rendered stretch may run with: routes at
// rest through the call (the wheel or a macro at 0), routes that reach only
// what the control block reads, the filters' tuning alone, or the wave
// positions and levels a stretch takes sample by sample.
#include "engine/voice/Voice.h"

#include "engine/modulation/ModDestinationRate.h"
#include "engine/voice/VoiceRenderingHelpers.h"

#include <cstddef>
#include <cstdint>

namespace tembra
{
using namespace voice_rendering;

bool Voice::routeRestsThroughCall(std::size_t i) const noexcept
{
    if (restingRoutes.marked)
        return restingRoutes.resting.test(i);
    return routeRestsFromNow(i);
}

void Voice::markRestingRoutes() noexcept
{
    // Taken once per call: a route at rest stays so through it (a route that
    // comes to rest inside it counts from the next call).
    restingRoutes.resting.reset();
    const auto& m = modulationMatrix;
    for (int r = 0; r < m.frameRouteCount; ++r)
    {
        const auto i = m.routeOrder[static_cast<std::size_t>(r)];
        if (routeRestsFromNow(i))
            restingRoutes.resting.set(i);
    }
    restingRoutes.marked = true;
}

bool Voice::routeRestsFromNow(std::size_t i) const noexcept
{
    // The wheel and the macros change only between renderBlock calls. A route
    // from one of them (without a via) whose value is 0 and whose smoother
    // holds 0 (or nothing yet) adds nothing to any frame for the whole call:
    // the matrix skips a route whose value is 0, and its smoother stays at 0
    // over any number of steps.
    const auto& m = modulationMatrix;
    const auto& slot = m.slots[i];
    const bool callConstant = slot.source == ModSource::modWheel
                              || (slot.source >= ModSource::macro1 && slot.source <= ModSource::macro8);
    if (!callConstant || slot.via != ModSource::none || slot.lfoRateTarget != 0
        || (m.hasSmoothedValue[i] && m.smoothedValue[i] != 0.0f))
        return false;
    // The record holds the wheel and macros of the last evaluation: read the current ones.
    return restingRoutes.targetOf(m, i, modWheel, macros) == 0.0f;
}

void Voice::leaveOutRestingRoutes() noexcept
{
    // A route resting through the call adds nothing to any evaluation in it:
    // it is smoothed once, as the call's first evaluation smooths it (its
    // smoother then holds 0 whatever the number of steps), and left out.
    auto& m = modulationMatrix;
    if (m.frameRouteCount == 0)
        return;
    int count = 0;
    for (int r = 0; r < m.frameRouteCount; ++r)
    {
        const auto i = m.routeOrder[static_cast<std::size_t>(r)];
        if (routeRestsThroughCall(i))
            (void)m.smoothSlotValue(i, restingRoutes.targetOf(m, i, modWheel, macros), 1);
        else
            m.evaluatedOrder[static_cast<std::size_t>(count++)] = i;
    }
    m.evaluatedCount = count;
}

template <typename Accepts>
bool Voice::everyMovingRoute(Accepts&& accepts) const noexcept
{
    const auto& m = modulationMatrix;
    for (int r = 0; r < m.frameRouteCount; ++r)
    {
        const auto i = static_cast<std::size_t>(m.routeOrder[static_cast<std::size_t>(r)]);
        if (!routeRestsThroughCall(i) && !accepts(i))
            return false;
    }
    return true;
}

bool Voice::routesReachControlBlockOnly() const noexcept
{
    // Or what the stretch reads once, with a value that holds through the call.
    const auto& m = modulationMatrix;
    return everyMovingRoute([&](std::size_t i) {
        const auto& route = m.prepared[i];
        if (route.fxIndex >= 0)
            return false;
        const bool controlBlockOnly = !route.smooth && modDestinationIsControlRate(static_cast<std::int32_t>(m.slots[i].destination));
        return controlBlockOnly || routeHoldsStretchField(i);
    });
}

bool Voice::routeHoldsStretchField(std::size_t i) const noexcept
{
    // A route from the wheel or a macro (no via) whose smoother holds its
    // target adds the same value to every frame of the call. Where it reaches
    // something a stretch reads once from its first sample's frame (the filter
    // drives, mixes, balance and spread, the amp, sub and noise levels), every
    // sample's frame holds that value.
    static constexpr int heldFields[] = {
        frameField(offsetof(VoiceModulationFrame, filter1Drive)),  frameField(offsetof(VoiceModulationFrame, filter2Drive)),
        frameField(offsetof(VoiceModulationFrame, filter1Mix)),    frameField(offsetof(VoiceModulationFrame, filter2Mix)),
        frameField(offsetof(VoiceModulationFrame, filterBalance)), frameField(offsetof(VoiceModulationFrame, filterStereoSpread)),
        frameField(offsetof(VoiceModulationFrame, ampLevel)),      frameField(offsetof(VoiceModulationFrame, subLevel)),
        frameField(offsetof(VoiceModulationFrame, noiseLevel)),
    };
    const auto& m = modulationMatrix;
    const auto& slot = m.slots[i];
    const bool callConstant = slot.source == ModSource::modWheel
                              || (slot.source >= ModSource::macro1 && slot.source <= ModSource::macro8);
    if (!callConstant || slot.via != ModSource::none || slot.lfoRateTarget != 0 || m.prepared[i].fxIndex >= 0
        || std::find(std::begin(heldFields), std::end(heldFields), m.prepared[i].frameIndex) == std::end(heldFields))
        return false;
    ModulationSources now;
    now.modWheel = modWheel;
    now.macros = macros;
    return m.routeHolds(static_cast<int>(i), now);
}

bool Voice::routesReachSampleFields(std::uint8_t& positions, std::uint8_t& levels) const noexcept
{
    // Besides control-rate destinations, a route may move the wave position
    // or the level of slots that render plain copies: the stretch evaluates
    // the routes at every sample and renders those slots copy by copy at each
    // sample's position and gain. A route to any other destination a sample
    // reads must hold its value through the call (the wheel or a macro, its
    // smoother at rest): every sample's frame then holds the same value there,
    // which the stretch reads once.
    constexpr int waveField = frameField(offsetof(VoiceModulationFrame, oscWave));
    constexpr int levelField = frameField(offsetof(VoiceModulationFrame, oscLevel));
    constexpr int allWaveField = frameField(offsetof(VoiceModulationFrame, allOscWave));
    positions = levels = 0;
    const auto& m = modulationMatrix;
    const bool reached = everyMovingRoute([&](std::size_t i) {
        const auto& route = m.prepared[i];
        const auto& slot = m.slots[i];
        if (route.fxIndex >= 0 || slot.lfoRateTarget != 0)
            return false;
        if (modDestinationIsControlRate(static_cast<std::int32_t>(slot.destination)))
            return true;
        const int target = route.frameIndex;
        if (target >= waveField && target < waveField + oscillatorCount)
            positions = static_cast<std::uint8_t>(positions | (1u << (target - waveField)));
        else if (target == allWaveField)
            positions = 0x0f;
        else if (target >= levelField && target < levelField + oscillatorCount)
            levels = static_cast<std::uint8_t>(levels | (1u << (target - levelField)));
        else
            return routeHoldsStretchField(i);
        return true;
    });
    if (!reached)
        return false;
    // A moved slot renders mono copies that sample by sample take their
    // position and fall silent with their gain (the FM operators render
    // whatever the gain; no instrument, recording or stereo Overtone, whose
    // side channel the copies do not carry), or stays silent (off, no
    // instrument).
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        if ((((positions | levels) >> k) & 1u) == 0u)
            continue;
        const auto engine = parameters.oscillatorSources[k].engine;
        const bool silent = parameters.oscillatorEnabled[k] == 0 && !playsInstrument[k] && engine != SourceEngine::fmOperators;
        const bool monoCopies = engine >= 0 && engine <= static_cast<std::int32_t>(SourceEngine::overtone)
                                && !playsInstrument[k] && !rendersStereoOvertone(k)
                                && !(banks[k] != nullptr && banks[k]->sample() != nullptr);
        if (!silent && !monoCopies)
            return false;
    }
    return true;
}

namespace
{
// Cutoffs, resonances, key tracks, cutoff spreads, vowels and formant shifts:
// what only the control block's filter step reads.
bool filterStepDestination(int code) noexcept
{
    return code == 3 || code == 4 || code == 11 || code == 12 || code == 36 || code == 37 || code == 40 || code == 43
           || code == 46 || code == 47 || (code >= 77 && code <= 80);
}
} // namespace

bool Voice::routesReachFiltersOnly(bool frameSame) const noexcept
{
    // A route at rest counts as none only while the frame is the one the last
    // control block took (it may have been heard there, and the next block
    // would retune).
    const auto filterField = filterStepDestination;
    const auto& m = modulationMatrix;
    for (int r = 0; r < m.frameRouteCount; ++r)
    {
        const auto i = static_cast<std::size_t>(m.routeOrder[static_cast<std::size_t>(r)]);
        if (frameSame && routeRestsThroughCall(i))
            continue;
        const auto& slot = m.slots[i];
        if (m.prepared[i].smooth || m.prepared[i].fxIndex >= 0 || slot.lfoRateTarget != 0
            || !filterField(static_cast<int>(slot.destination)))
            return false;
    }
    return true;
}

bool Voice::sampleRoutesLeaveSourcesAlone() const noexcept
{
    // No control block step reads the sampled slots' positions and levels
    // (the stretch reads them per sample) or the held fields, so with these
    // routes a control block whose other inputs stand retunes the filters only.
    constexpr int waveField = frameField(offsetof(VoiceModulationFrame, oscWave));
    constexpr int levelField = frameField(offsetof(VoiceModulationFrame, oscLevel));
    constexpr int allWaveField = frameField(offsetof(VoiceModulationFrame, allOscWave));
    const unsigned sampled = sampleRoutePositions | sampleRouteLevels;
    const auto& m = modulationMatrix;
    return everyMovingRoute([&](std::size_t i) {
        const auto& route = m.prepared[i];
        const auto& slot = m.slots[i];
        if (route.fxIndex >= 0 || slot.lfoRateTarget != 0)
            return false;
        const int target = route.frameIndex;
        const bool sampledSlot = (target >= waveField && target < waveField + oscillatorCount
                                  && ((sampled >> (target - waveField)) & 1u) != 0u)
                                 || (target >= levelField && target < levelField + oscillatorCount
                                     && ((sampled >> (target - levelField)) & 1u) != 0u)
                                 || (target == allWaveField && (sampleRoutePositions & 0x0fu) == 0x0fu);
        if (sampledSlot || routeHoldsStretchField(i))
            return true;
        return !route.smooth && filterStepDestination(static_cast<int>(slot.destination));
    });
}

} // namespace tembra
