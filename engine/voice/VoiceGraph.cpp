// Audio routing graph of a voice: eight nodes (OSC A, B, C, noise, sub, the
// outputs of filters 1 and 2, and OSC D), each sent to the main output, into
// the filters (split by its balance), to the direct path or to one of the two
// voice buses, with two bus sends of its own; a voice send to bus 1 and the
// series-to-parallel split of filter 1's output. The three stereo buses
// (Direct, Bus 1, Bus 2) leave the voice as its graph sends for the FX rack.
//
// Coefficients are recomputed only when intake or the control block marks
// them stale; decibel laws of the voice send and the level contour are cached.
#include "engine/voice/Voice.h"

#include "engine/core/TableBuilds.h"
#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/voice/VoiceTables.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
// Unscoped with a fixed underlying type, so a node's stored integer destination compares with
// these names directly. Stored values outside 0 to 4 are still handled, by the default branch of
// the routing switch.
enum GraphDestination : std::int32_t
{
    main = 0,
    filters = 1,
    direct = 2,
    bus1 = 3,
    bus2 = 4,
};

// Modulation row indices, looked up once and then shared by all voices. A negative index means no
// row, and modulationOf answers 0 for it.
struct GraphRows
{
    std::int32_t voiceSend;
    std::int32_t seriesToParallel;
    std::array<std::int32_t, 8> balance;                 // nodes 0..4, 7 (5 and 6 unused)
    std::array<std::array<std::int32_t, 2>, 8> sends;    // nodes 0..7
};

const GraphRows& graphRows() noexcept
{
    // Built on the first call and constant afterwards. That first call does all the lookups by
    // name, which is why prepareVoiceGraphRows exists to trigger it early.
    static const GraphRows rows = [] {
        countTableBuild();
        GraphRows r {};
        r.voiceSend = additionalModParameterIndex("audioGraphVoiceSendV37");
        r.seriesToParallel = additionalModParameterIndex("audioGraphSeriesToParallelV24");
        // Nodes 5 and 6 keep this -1. The zero left by value initialisation would pass for a real
        // row.
        r.balance.fill(-1);
        static constexpr const char* balanceIds[5] = { "audioGraphNode0Balance", "audioGraphNode1Balance",
                                                        "audioGraphNode2Balance", "audioGraphNode3Balance",
                                                        "audioGraphNode4Balance" };
        for (std::size_t i = 0; i < 5; ++i)
            r.balance[i] = additionalModParameterIndex(balanceIds[i]);
        r.balance[7] = additionalModParameterIndex("audioGraphDBalanceV59");
        static constexpr const char* sendIds[7][2] = {
            { "audioGraphNode0Send1", "audioGraphNode0Send2" }, { "audioGraphNode1Send1", "audioGraphNode1Send2" },
            { "audioGraphNode2Send1", "audioGraphNode2Send2" }, { "audioGraphNode3Send1", "audioGraphNode3Send2" },
            { "audioGraphNode4Send1", "audioGraphNode4Send2" }, { "audioGraphNode5Send1", "audioGraphNode5Send2" },
            { "audioGraphNode6Send1", "audioGraphNode6Send2" }
        };
        for (std::size_t i = 0; i < 7; ++i)
            for (std::size_t j = 0; j < 2; ++j)
                r.sends[i][j] = additionalModParameterIndex(sendIds[i][j]);
        r.sends[7] = { additionalModParameterIndex("audioGraphDSend1V59"), additionalModParameterIndex("audioGraphDSend2V59") };
        return r;
    }();
    return rows;
}

// Linear search in which the first match wins, so a second entry for the same row would be
// ignored. A row without an entry counts as no modulation.
float modulationOf(const AdditionalModulation& list, std::int32_t count, std::int32_t row) noexcept
{
    if (row < 0)
        return 0.0f;
    for (int i = 0; i < count; ++i)
        if (list.entries[static_cast<std::size_t>(i)].row == row)
            return list.entries[static_cast<std::size_t>(i)].value;
    return 0.0f;
}

// The first filter's stereo spread rule for one pair.
void spreadFirst(float s, float& left, float& right) noexcept
{
    // Moves part of one side into the other and keeps left + right constant: with s = 0.5, the
    // pair (1, 1) becomes (1.5, 0.5). The receiving side must be updated first, because it needs
    // the giving side before that is scaled down.
    if (s > 0.0f)
    {
        left += s * right;
        right *= 1.0f - s;
    }
    else if (s < 0.0f)
    {
        right += -s * left;
        left *= 1.0f + s;
    }
}

// Shifts a gain along a curved scale from -70 to +12 dB. The gain's position is found by inverting
// the curve, c is added, and the curve is applied again. Unity gain sits near 0.67: c = 0.5 pushes
// it to the top, +12 dB, while c = -0.5 gives about -42.7 dB. Position 0 or below is full silence
// rather than -70 dB.
float levelContourGain(float g, float c) noexcept
{
    const double e2 = std::exp(-2.0);
    const double u = std::clamp((20.0 * std::log10(std::max(static_cast<double>(g), 1.0e-12)) + 70.0) / 82.0, 0.0, 1.0);
    const double x = std::clamp(c - 0.5 * std::log(1.0 + u * (e2 - 1.0)), 0.0, 1.0);
    if (x <= 0.0)
        return 0.0f;
    return static_cast<float>(std::pow(10.0, (82.0 * (std::exp(-2.0 * x) - 1.0) / (e2 - 1.0) - 70.0) / 20.0));
}
} // namespace

// Turns parameters plus the remembered modulation entries into the gains that
// processAudioRoutingGraph reads for each sample. New modulation has no effect on them until
// graphRefreshRequested is raised again.
void Voice::refreshGraphCoefficients() noexcept
{
    const auto& rows = graphRows();
    const auto& list = rememberedAdditional;
    const std::int32_t count = std::max(additionalEntryCount, 0);
    auto& g = graph;

    // Voice send, -70 dB near 0 up to 0 dB at 1.
    const float a = std::clamp(parameters.audioGraphVoiceSend + modulationOf(list, count, rows.voiceSend), 0.0f, 1.0f);
    // The power and exponential run only when the amount has moved. An amount of 0.5 gives about
    // -22.5 dB, a gain near 0.075. Exactly 0 is stored as gain 0, since the curve itself would
    // stop at -70 dB and the v > 0 test would still pass.
    if (a != g.voiceSendAmount)
    {
        g.voiceSendAmount = a;
        g.voiceSendGain = a == 0.0f ? 0.0f
                                    : static_cast<float>(std::pow(
                                          10.0, (70.0 * std::expm1(-1.5 * a) / std::expm1(-1.5) - 70.0) / 20.0));
    }

    // Series to parallel.
    const float pm = modulationOf(list, count, rows.seriesToParallel);
    // Only the modulated sum is clamped. Without modulation the parameter passes through as it is,
    // so it has to arrive within 0 to 1.
    g.seriesToParallel = pm != 0.0f ? std::clamp(parameters.audioGraphSeriesToParallel + pm, 0.0f, 1.0f)
                                    : parameters.audioGraphSeriesToParallel;

    // Node sends and filter weights.
    for (std::size_t i = 0; i < 8; ++i)
    {
        const auto& node = i < 7 ? parameters.audioGraphNodes[i] : parameters.audioGraphDNode;
        for (std::size_t j = 0; j < 2; ++j)
        {
            const float position = std::isfinite(node.sends[j]) ? std::clamp(node.sends[j], 0.0f, 1.0f) : 0.0f;
            const float m = modulationOf(list, count, rows.sends[i][j]);
            // A non-finite modulation value is dropped and the plain position stands.
            const float k = (m != 0.0f && std::isfinite(m)) ? std::clamp(position + m, 0.0f, 1.0f) : position;
            // Cubic taper: position 0.5 gives a gain of 0.125, about -18 dB.
            g.sendGains[i][j] = k * k * k;
        }
        if (i == 5 || i == 6)
            continue;
        // Balance spans -1 to 1, twice the width of a 0 to 1 control, hence the doubled
        // modulation.
        const float e = node.balance + 2.0f * modulationOf(list, count, rows.balance[i]);
        // Maps to the filter 2 share, 0 to 1. Anything below -1 or non-finite falls to 0, which
        // sends the node wholly to filter 1.
        const float f = (e < -1.0f || !std::isfinite(e)) ? 0.0f : (std::min(e, 1.0f) + 1.0f) * 0.5f;
        if (parameters.audioGraphBalanceLaw != 0)
        {
            // Lifts the middle and leaves both ends untouched: at f = 0.5 each weight is about
            // 0.596 (-4.5 dB) instead of 0.5.
            const float h = f * (1.0f - f) * 0.38244683f;
            g.weights[i] = { 1.0f - f + h, f + h };
        }
        else
            g.weights[i] = { 1.0f - f, f };
    }
    graphRefreshRequested = false;
}

// Mixes one sample. The main pair is overwritten, but graphSendInputs is added to, so whatever it
// holds on entry stays in the result. Its slots are pairs: 0 and 1 Direct, 2 and 3 Bus 1, 4 and 5
// Bus 2.
void Voice::processAudioRoutingGraph(const std::array<std::array<float, 2>, 5>& sources, float oscDLeft,
                                     float oscDRight, OscFilterRoute oscDRoute,
                                     const std::array<std::array<float, 2>, 2>& exciterPairs, float& outLeft,
                                     float& outRight) noexcept
{
    // Clear the sums; refresh the coefficients when stale.
    if (graphRefreshRequested)
        refreshGraphCoefficients();
    const auto& g = graph;
    std::array<float, 2> f1 {}, f2 {}, out {};
    float s = smoothers.filterStereoSpread.current + modulationFrame.filterStereoSpread;
    s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    const float p = g.seriesToParallel;
    const float v = g.voiceSendGain;

    // Distributes one node's pair. l and r are copies, so the spread below changes this node's
    // sends and destination but not the caller's values.
    auto node = [&](std::size_t i, float l, float r) {
        if (l == 0.0f && r == 0.0f)
            return;
        const auto& record = i < 7 ? parameters.audioGraphNodes[i] : parameters.audioGraphDNode;
        const std::int32_t d = record.destination;
        // The two filters get opposite signs: a positive spread leans filter 1 to the right and
        // filter 2 to the left.
        if (i == 5)
            spreadFirst(-s, l, r);
        else if (i == 6)
            spreadFirst(s, l, r);
        if (v > 0.0f)
        {
            // Signal bound for the filters is left out of the voice send, except the part p of
            // filter 1's output that skips filter 2. With p = 0.25 and v = 0.5, Bus 1 receives
            // 0.125 of it.
            if (d != filters)
            {
                graphSendInputs[2] += v * l;
                graphSendInputs[3] += v * r;
            }
            else if (i == 5 && p > 0.0f)
            {
                graphSendInputs[2] += p * v * l;
                graphSendInputs[3] += p * v * r;
            }
        }
        graphSendInputs[2] += g.sendGains[i][0] * l;
        graphSendInputs[3] += g.sendGains[i][0] * r;
        graphSendInputs[4] += g.sendGains[i][1] * l;
        graphSendInputs[5] += g.sendGains[i][1] * r;
        // A clear bit 0 ends the node here, after its sends have been taken. The destination is
        // fed only when the bit is set.
        if ((record.sendOnlyMask & 1) == 0)
            return;
        switch (d)
        {
        case filters:
            if (i == 5)
            {
                // The two shares add up to 1: p = 0.25 passes 0.75 on to filter 2 and puts 0.25
                // straight into the main sum.
                const float toFilter2 = p > 0.0f ? 1.0f - p : 1.0f;
                f2[0] += toFilter2 * l;
                f2[1] += toFilter2 * r;
                if (p > 0.0f)
                {
                    out[0] += p * l;
                    out[1] += p * r;
                }
            }
            else if (i == 6)
            {
                out[0] += l;
                out[1] += r;
            }
            else
            {
                f1[0] += g.weights[i][0] * l;
                f1[1] += g.weights[i][0] * r;
                f2[0] += g.weights[i][1] * l;
                f2[1] += g.weights[i][1] * r;
            }
            break;
        case direct:
            graphSendInputs[0] += l;
            graphSendInputs[1] += r;
            break;
        case bus1:
            graphSendInputs[2] += l;
            graphSendInputs[3] += r;
            break;
        case main:
            out[0] += l;
            out[1] += r;
            break;
        default:
            // Destinations above the last name land on Bus 2, negative ones on the main output.
            if (d >= bus2)
            {
                graphSendInputs[4] += l;
                graphSendInputs[5] += r;
            }
            else
            {
                out[0] += l;
                out[1] += r;
            }
            break;
        }
    };

    // The five sources.
    for (std::size_t i = 0; i < 5; ++i)
        node(i, sources[i][0], sources[i][1]);

    // Exciters by their own route.
    float directL = 0.0f, directR = 0.0f;
    // Exciters do not pass through node(), so they get no bus sends or voice send of their own;
    // only what they feed into a filter can reach a bus later.
    for (std::size_t i = 0; i < 2; ++i)
        if (exciters[i].isEnabled())
        {
            const float routeValue = exciters[i].settings().controls[17];
            const int route = std::isfinite(routeValue) ? static_cast<int>(std::lround(routeValue)) : 0;
            routeStereoSource(exciterPairs[i][0], exciterPairs[i][1], static_cast<OscFilterRoute>(route), f1[0], f1[1],
                              f2[0], f2[1], directL, directR);
        }

    // OSC D.
    if (oscDLeft != 0.0f || oscDRight != 0.0f)
    {
        if (parameters.audioGraphDNodeEnabled)
            node(7, oscDLeft, oscDRight);
        else
            routeStereoSource(oscDLeft, oscDRight, oscDRoute, f1[0], f1[1], f2[0], f2[1], directL, directR);
    }
    // The direct share of these routes joins the main sum, not the Direct bus.
    out[0] += directL;
    out[1] += directR;

    // Filter 1, then filter 2 (so filter 1 routed to "Filters" reaches filter 2 now).
    const auto& pair = parameters.filterPair12;
    // Left and right alternate, so filter f finds its channels at 2 * f and 2 * f + 1.
    const std::array<CharacterFilter*, 4> filterObjects { &filter1Left, &filter1Right, &filter2Left, &filter2Right };
    const std::array<float, 2> frameDrive { modulationFrame.filter1Drive, modulationFrame.filter2Drive };
    const std::array<float, 2> frameMix { modulationFrame.filter1Mix, modulationFrame.filter2Mix };
    for (std::size_t f = 0; f < 2; ++f)
    {
        const auto& in = f == 0 ? f1 : f2;
        const float inputGain = pair.inputGain[f];
        float xl = in[0], xr = in[1];
        if (inputGain != 1.0f)
        {
            xl *= inputGain;
            xr *= inputGain;
        }
        // The frame's drive is an offset in decibels on a linear value: +6 roughly doubles it.
        const float drive = smoothers.filterDrive[f].current * std::pow(10.0f, frameDrive[f] / 20.0f);
        const float mix = std::clamp(smoothers.filterMix[f].current + frameMix[f], 0.0f, 1.0f);
        const DriveStyle style = f == 0 ? pair.driveStyle : pair.driveStyleB;
        const float yl = filterObjects[2 * f]->processSample(xl, drive, style);
        const float yr = filterObjects[2 * f + 1]->processSample(xr, drive, style);
        // The dry side already includes the input gain. Both filters run even at mix 0, so their
        // state keeps following the signal.
        float ol = xl + (yl - xl) * mix;
        float orr = xr + (yr - xr) * mix;

        float gain = pair.outputGain[f];
        // A negative level means no vector control. Otherwise the square law gives silence at 0,
        // unity at 0.5 and a gain of 4 at 1.
        if (pair.vectorOutputLevel[f] >= 0.0f)
        {
            const float q = std::clamp(pair.vectorOutputLevel[f], 0.0f, 1.0f);
            gain *= 4.0f * q * q;
        }
        const float c = std::clamp(pair.levelContour[f], -1.0f, 1.0f);
        // Clamping lets a NaN through, so the finite test has to follow it.
        if (c != 0.0f && std::isfinite(c))
        {
            // Keyed on both gain and contour, one entry per filter, so the logarithms and powers
            // are skipped while the two hold still.
            auto& cache = graph.contourCache[f];
            if (cache[0] != gain || cache[1] != c)
                cache = { gain, c, levelContourGain(gain, c) };
            gain = cache[2];
        }
        ol *= gain;
        orr *= gain;
        // Called after the output gain, so the filter's sends follow its level. On the first pass
        // this may still add to f2, which the second pass then reads.
        node(5 + f, ol, orr);
    }

    outLeft = out[0];
    outRight = out[1];
}

// Calling this ahead of processing keeps the name lookups and the one-time construction out of the
// first coefficient refresh.
void prepareVoiceGraphRows() noexcept
{
    (void) graphRows();
}
} // namespace tembra
