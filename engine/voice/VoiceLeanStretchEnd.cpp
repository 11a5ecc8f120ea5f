// The lean stretch's end: the filters over the stretch's router sums (two
// voices' circuits side by side where one waits), the filter runs kept behind
// the control blocks and replayed at the stretch's end, and the amplitude
// stage and decimation into the host's samples (VoiceLeanStretch.cpp renders
// the sources up to the router).
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceBlockStretch.h"

#include "engine/voice/VoiceRenderingHelpers.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace tembra
{
using namespace voice_rendering;
using namespace voice_block;

int Voice::finishLeanStretch(const LeanStretchEnd& end, const float* filteredLeft, const float* filteredRight) noexcept
{
    const int factor = oversamplingFactor;
    const int count = end.count;
    const float* const envelope = end.envelope;
    const float* const outputLevels = end.outputLevels;
    const float reference = end.reference, envelopeGain = end.envelopeGain, ampLevel = end.ampLevel;
    const float outputLevel = end.outputLevel;
    const bool circuitBefore = end.circuitBefore;
    float* const left = end.left;
    float* const right = end.right;

    // Amplitude stage. The envelope was active after every sample before the
    // last one; the note ends at the last one when the envelope is idle there
    // and its level has reached 0.
    const bool noteEnds = !isActive() && envelope[static_cast<std::size_t>(count - 1)] <= 0.0f;
    const int audible = noteEnds ? count - 1 : count;
    std::array<float, maxStretch> outLeft, outRight; // samples after the note's end stay 0 (below)
    const bool plain = changeCrossfadeCountdown <= 0 && !wasActiveAtNoteOn && !instrumentGraphActive
                       && (std::bit_cast<std::uint32_t>(restartOffset[0]) | std::bit_cast<std::uint32_t>(restartOffset[1])) == 0u;
    const auto noSends = [](float) {};
    auto amplify = [&](auto levelAt) {
        if (plain)
        {
            // No cross-fade, no restart offset: the settled stage, gain only.
            for (int j = 0; j < audible; ++j)
            {
                const auto i = static_cast<std::size_t>(j);
                float outL = filteredLeft[i], outR = filteredRight[i];
                (void)amplitudeStage<true>(outL, outR, false,
                                           [&] { return amplitudeGain(reference, envelope[i], envelopeGain, ampLevel); },
                                           levelAt(i), noSends);
                outLeft[i] = outL;
                outRight[i] = outR;
            }
            const auto last = static_cast<std::size_t>(count - 1);
            lastFilteredOutput = { filteredLeft[last], filteredRight[last] };
            lastFilteredValid = true;
            if (audible > 0)
                lastOutput = { outLeft[static_cast<std::size_t>(audible - 1)], outRight[static_cast<std::size_t>(audible - 1)] };
        }
        else
            for (int j = 0; j < count; ++j)
            {
                const auto i = static_cast<std::size_t>(j);
                float outL = filteredLeft[i], outR = filteredRight[i];
                if (!amplitudeStage(outL, outR, j == audible,
                                    [&] { return amplitudeGain(reference, envelope[i], envelopeGain, ampLevel); }, levelAt(i),
                                    noSends))
                    break; // the note ends here and adds nothing
                outLeft[i] = 0.0f + outL;
                outRight[i] = 0.0f + outR;
            }
    };
    if (end.outputGlides)
        amplify([outputLevels](std::size_t i) { return outputLevels[i]; });
    else
        amplify([outputLevel](std::size_t) { return outputLevel; });
    if (noteEnds)
        midiNote = -1;
    const int hostCount = (count + factor - 1) / factor;
    std::fill(outLeft.begin() + audible, outLeft.begin() + hostCount * factor, 0.0f);
    std::fill(outRight.begin() + audible, outRight.begin() + hostCount * factor, 0.0f);

    // Host samples: decimation and the guarded accumulator, as processSample does.
    if (factor == 1)
    {
        settleWaitingDecimation();
        for (int h = 0; h < hostCount; ++h)
        {
            accumulateGuarded(left[h], outLeft[static_cast<std::size_t>(h)]);
            accumulateGuarded(right[h], outRight[static_cast<std::size_t>(h)]);
        }
        return hostCount;
    }
    const bool circuitAfter = decimatorSwitch.circuitSource || circuitFilterSounding();
    const auto& sw = decimatorSwitch;

    // The usual case: the low-pass pair all through the stretch, no switch.
    if (!sw.halfband && !circuitBefore && !circuitAfter && sw.holdCounter <= 0)
    {
        decimateStretch(outLeft.data(), outRight.data(), hostCount * factor, hostCount, left, right);
        return hostCount;
    }

    settleWaitingDecimation();

    for (int h = 0; h < hostCount; ++h)
    {
        const bool changed = chooseDecimator(h == 0 ? circuitBefore : circuitAfter);
        const float* bl = outLeft.data() + h * factor;
        const float* br = outRight.data() + h * factor;
        float l = 0.0f, r = 0.0f;
        if (sw.halfband)
            decimateHalfband(bl, br, l, r);
        else
            OversamplingLowpass::processStereo(outputDecimators[0], outputDecimators[1], bl, br, factor, l, r);
        finishHostSample(l, r, changed, left[h], right[h]);
    }
    return hostCount;
}
int Voice::filterLeanStretch(const RouterInputs& in, const LeanStretchEnd& end, float* filteredLeft,
                             float* filteredRight, bool mayWait, int knownPairs) noexcept
{
    DecimationPairing* const pairing = callPairing;
    const int count = end.count;
    const bool ownWaiting = pairing != nullptr && pairing->filterWaits(this);
    if (ownWaiting)
        pairing->settleFilters();
    // (Asked once: nothing below changes this voice's filters before they run;
    // the caller's answer holds unless the settle above ran them.)
    const bool mayPair = mayWait && pairing != nullptr && pairing->store != nullptr && count <= maxRouterBlock;
    const bool besideWaiting = pairing != nullptr && pairing->filterWaitingCount > 0;
    const bool pairs = (mayPair || besideWaiting)
                       && (knownPairs >= 0 && !ownWaiting ? knownPairs != 0 : filterRouterPairs());
    const bool waits = mayPair && pairs;
    if (besideWaiting)
    {
        bool fits = pairs;
        for (int i = 0; i < pairing->filterWaitingCount; ++i)
        {
            const auto k = static_cast<std::size_t>(i);
            fits = fits && pairing->store[k].end.count == count
                   && pairing->filterWaiting[k]->oversamplingFactor == oversamplingFactor;
        }
        // Beside the waiting stretches, whose amplitude stages and host
        // samples come first: once the group is full, or when this one may not wait.
        if (fits && (!waits || pairing->filterWaitingCount == DecimationPairing::filterGroup - 1))
            return finishWaitingFilters(*pairing, this, &in, &end, filteredLeft, filteredRight);
        if (!fits)
            pairing->settleFilters();
    }
    if (waits)
    {
        // Waits for the next voices' stretches.
        WaitingFilterStretch& w = pairing->store[static_cast<std::size_t>(pairing->filterWaitingCount)];
        const float* const inputs[] = { in.filter1Left, in.filter1Right, in.filter2Left,
                                        in.filter2Right, in.directLeft,  in.directRight };
        for (std::size_t k = 0; k < 6; ++k)
            if (inputs[k] == leanSilence.data())
                w.inputs[k] = leanSilence.data();
            else
            {
                std::copy_n(inputs[k], count, w.sums[k].begin());
                w.inputs[k] = w.sums[k].data();
            }
        std::copy_n(end.envelope, count, w.envelope.begin());
        if (end.outputGlides)
            std::copy_n(end.outputLevels, count, w.outputLevels.begin());
        w.end = end;
        w.end.envelope = w.envelope.data();
        w.end.outputLevels = w.outputLevels.data();
        if (end.segments != nullptr)
        {
            const auto& d = *end.segments;
            const auto n = static_cast<std::size_t>(d.count);
            w.segments.count = d.count;
            std::copy_n(d.ends.begin(), n, w.segments.ends.begin());
            std::copy_n(d.routers.begin(), n, w.segments.routers.begin());
            std::copy_n(d.retunes.begin(), std::min(n + 1, d.retunes.size()), w.segments.retunes.begin());
            w.end.segments = &w.segments;
        }
        pairing->filterWaiting[static_cast<std::size_t>(pairing->filterWaitingCount++)] = this;
        return (count + oversamplingFactor - 1) / oversamplingFactor;
    }
    runFilterSegments(in, segmentsOf(end), 0, filteredLeft, filteredRight);
    return finishLeanStretch(end, filteredLeft, filteredRight);
}

void Voice::applyFilterRetunes(const std::array<FilterSideRetune, 2>& r) noexcept
{
    // retuneFilterPair's calls, side by side.
    applyFilterSideRetune(0, r[0]);
    applyFilterSideRetune(1, r[1]);
}

void Voice::applyFilterSideRetune(std::size_t side, const FilterSideRetune& r) noexcept
{
    if (!r.tuned)
        return;
    CharacterFilter& left = side == 0 ? filter1Left : filter2Left;
    CharacterFilter& right = side == 0 ? filter1Right : filter2Right;
    left.setCutoffAndResonance(r.leftHz, r.resonance);
    right.setCutoffAndResonance(r.rightHz, r.resonance, &left);
}

Voice::RouterInputs Voice::segmentInputs(const RouterInputs& in, int start) noexcept
{
    // The silence read stays where it is (it is long enough for any run).
    auto at = [start](const float* p) { return p == leanSilence.data() ? p : p + start; };
    return { at(in.filter1Left), at(in.filter1Right), at(in.filter2Left),
             at(in.filter2Right), at(in.directLeft),  at(in.directRight) };
}

void Voice::runFilterSegments(const RouterInputs& in, const SegmentView& d, int from, float* outLeft,
                              float* outRight) noexcept
{
    // From the start on a circuit that runs over stretches: one run (a
    // split anywhere gives the same bits).
    if (from == 0 && d.count > 0)
    {
        const int count = d.ends[static_cast<std::size_t>(d.count - 1)];
        if (filterStretchPairs(*this, *this, count))
        {
            processFilterRouterStretch(in, d, outLeft, outRight, count);
            return;
        }
    }
    for (int k = from; k < d.count; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        const int start = k == 0 ? 0 : d.ends[i - 1];
        if (k > 0 && d.retunes != nullptr)
            applyFilterRetunes(d.retunes[i]);
        processFilterRouterBlock(segmentInputs(in, start), d.ends[i] - start, outLeft + start, outRight + start,
                                 &d.routers[i]);
    }
}

void Voice::runFilterSegmentsPair(Voice& a, const RouterInputs& inA, const SegmentView& da, float* outALeft,
                                  float* outARight, Voice& b, const RouterInputs& inB, const SegmentView& db,
                                  float* outBLeft, float* outBRight) noexcept
{
    // Both stretches' segments end at the same sample (their length); the
    // pair runs between any two ends of either, each voice taking its retunes
    // at its own ends (a run split anywhere gives the same bits).
    const int count = da.ends[static_cast<std::size_t>(da.count - 1)];
    if (filterStretchPairs(a, b, count) && db.ends[static_cast<std::size_t>(db.count - 1)] == count)
    {
        processFilterRouterStretchPair(a, inA, da, outALeft, outARight, b, inB, db, outBLeft, outBRight, count);
        return;
    }
    int ka = 0, kb = 0, start = 0;
    while (ka < da.count && kb < db.count)
    {
        const int endA = da.ends[static_cast<std::size_t>(ka)];
        const int endB = db.ends[static_cast<std::size_t>(kb)];
        const int stop = std::min(endA, endB);
        if (stop > start)
            processFilterRouterPair(a, segmentInputs(inA, start), da.routers[static_cast<std::size_t>(ka)],
                                    outALeft + start, outARight + start, b, segmentInputs(inB, start),
                                    db.routers[static_cast<std::size_t>(kb)], outBLeft + start, outBRight + start,
                                    stop - start);
        start = stop;
        if (endA == stop && ++ka < da.count && da.retunes != nullptr)
            a.applyFilterRetunes(da.retunes[static_cast<std::size_t>(ka)]);
        if (endB == stop && ++kb < db.count && db.retunes != nullptr)
            b.applyFilterRetunes(db.retunes[static_cast<std::size_t>(kb)]);
    }
}

void Voice::flushDeferredFilters(FilterDeferral& d) noexcept
{
    // The kept runs alone, then the retunes kept for the next one: the
    // filters as the runs at each control block would have left them.
    filterDeferral = nullptr;
    if (d.flushed)
        return;
    d.flushed = true;
    settleWaitingFilters();
    const auto& k = d.segments;
    runFilterSegments(d.inputs, { k.count, k.ends.data(), k.routers.data(), k.retunes.data() }, 0, d.outLeft,
                      d.outRight);
    if (k.count < DeferredFilterSegments::maxSegments)
        applyFilterRetunes(k.retunes[static_cast<std::size_t>(k.count)]);
}

int Voice::finishWaitingFilters(DecimationPairing& pairing, Voice* self, const RouterInputs* in,
                                const LeanStretchEnd* end, float* filteredLeft, float* filteredRight) noexcept
{
    // The group: the waiting stretches in the order they came, then self's.
    constexpr int most = DecimationPairing::filterGroup;
    const int waiting = pairing.filterWaitingCount;
    pairing.filterWaitingCount = 0;
    auto& filtered = pairing.scratch->filtered; // written before read
    SegmentsRun g[most];
    int size = 0;
    for (int i = 0; i < waiting; ++i, ++size)
    {
        const WaitingFilterStretch& w = pairing.store[static_cast<std::size_t>(i)];
        const auto& k = w.inputs;
        g[size] = { pairing.filterWaiting[static_cast<std::size_t>(i)], { k[0], k[1], k[2], k[3], k[4], k[5] },
                    segmentsOf(w.end), filtered[static_cast<std::size_t>(2 * i)].data(),
                    filtered[static_cast<std::size_t>(2 * i + 1)].data() };
    }
    if (self != nullptr)
        g[size++] = { self, *in, segmentsOf(*end), filteredLeft, filteredRight };
    if (size == most)
        runFilterSegmentsFour({ g[0], g[1], g[2], g[3] }, *pairing.scratch);
    else
        for (int i = 0; i < size; i += 2)
            if (i + 1 < size)
                runFilterSegmentsPair(*g[i].v, g[i].in, g[i].d, g[i].outLeft, g[i].outRight, *g[i + 1].v,
                                      g[i + 1].in, g[i + 1].d, g[i + 1].outLeft, g[i + 1].outRight);
            else
                g[i].v->runFilterSegments(g[i].in, g[i].d, 0, g[i].outLeft, g[i].outRight);
    if (size > 1)
        pairing.pairedFilters += static_cast<std::uint64_t>(size - (size == 3 ? 1 : 0));
    for (int i = 0; i < waiting; ++i)
    {
        Voice& v = *g[i].v;
        DecimationPairing* const call = v.callPairing; // still in its call when rendered in rounds
        v.callPairing = &pairing;
        (void)v.finishLeanStretch(pairing.store[static_cast<std::size_t>(i)].end, g[i].outLeft, g[i].outRight);
        v.callPairing = call;
    }
    return self != nullptr ? self->finishLeanStretch(*end, filteredLeft, filteredRight) : 0;
}

void Voice::runFilterSegmentsFour(const SegmentsRun (&r)[4], FilterGroupScratch& scratch) noexcept
{
    // Both halves as runFilterSegmentsPair takes them, unless all four run
    // their segments on the router path (not over a circuit stretch): then
    // between any two ends of any, each voice taking its retunes at its own.
    const int count = r[0].d.ends[static_cast<std::size_t>(r[0].d.count - 1)];
    bool together = true;
    for (const SegmentsRun& v : r)
        together = together && v.d.ends[static_cast<std::size_t>(v.d.count - 1)] == count;
    together = together && !filterStretchPairs(*r[0].v, *r[1].v, count) && !filterStretchPairs(*r[2].v, *r[3].v, count);
    if (!together)
    {
        runFilterSegmentsPair(*r[0].v, r[0].in, r[0].d, r[0].outLeft, r[0].outRight, *r[1].v, r[1].in, r[1].d,
                              r[1].outLeft, r[1].outRight);
        runFilterSegmentsPair(*r[2].v, r[2].in, r[2].d, r[2].outLeft, r[2].outRight, *r[3].v, r[3].in, r[3].d,
                              r[3].outLeft, r[3].outRight);
        return;
    }
    int k[4] = {}, start = 0;
    while (k[0] < r[0].d.count && k[1] < r[1].d.count && k[2] < r[2].d.count && k[3] < r[3].d.count)
    {
        int stop = count;
        for (int i = 0; i < 4; ++i)
            stop = std::min(stop, r[i].d.ends[static_cast<std::size_t>(k[i])]);
        if (stop > start)
        {
            RouterRun runs[4];
            for (int i = 0; i < 4; ++i)
                runs[i] = { r[i].v, segmentInputs(r[i].in, start), &r[i].d.routers[static_cast<std::size_t>(k[i])],
                            r[i].outLeft + start, r[i].outRight + start };
            processFilterRouterFour(runs, stop - start, scratch);
        }
        start = stop;
        for (int i = 0; i < 4; ++i)
            if (r[i].d.ends[static_cast<std::size_t>(k[i])] == stop && ++k[i] < r[i].d.count
                && r[i].d.retunes != nullptr)
                r[i].v->applyFilterRetunes(r[i].d.retunes[static_cast<std::size_t>(k[i])]);
    }
}

void Voice::settleWaitingFilters() noexcept
{
    if (callPairing != nullptr && callPairing->filterWaitingCount > 0)
        callPairing->settleFilters();
}
} // namespace tembra
