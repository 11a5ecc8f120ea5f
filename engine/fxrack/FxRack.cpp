// FX rack: construction, preparation, parameter intake, meters.
#include "engine/effects/CharacterUnitCommon.h"
#include "engine/core/EngineLimits.h"
#include "engine/fxrack/FxRack.h"
#include "engine/fxrack/FxSlotStates.h"

#include "engine/effects/ReferenceFxShapes.h"
#include "engine/effects/FxTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

// Keeps the rack's own copy of the parameters and turns it into targets, coefficients and pointers
// for the 16 slots. prepare sizes the memory and states for a sample rate; setParameters copies a
// new snapshot and hands over to applyParameters, which repairs the values in place and configures
// each slot. Expanded states are built by prepareExpandedStates, published through atomics and
// picked up by takeExpandedStates, so the taking side does not allocate. Meters work in blocks:
// beginTelemetryBlock clears the peaks, the accumulators raise them, endTelemetryBlock publishes
// them, and getTelemetrySnapshot reads the published values.
static_assert(tembra::fxSlotCount == tembra::limits::fxSlotCount);

namespace tembra
{
using character::clampOr;

namespace
{
constexpr double pi = 3.141592653589793;

// Two separate ranges of type numbers run on the slot's ExpandedFx. Latency, resets and on-demand
// building all rest on this test, so a new type has to fall inside or outside these ranges
// deliberately.
bool isExpandedType(int type) noexcept
{
    return (type >= FxKind::space && type <= FxKind::tapField) || (type >= FxKind::vectorSet && type <= FxKind::vocoder);
}

// Indexed by the tone filter's bank mode, 0 to 6. Entries 0, 1 and 6 are all low-pass:
// applySlotSettings gives mode 1 the 24 dB slope and withholds the cutoff from mode 6.
constexpr FilterMode toneFilterModes[7] = {FilterMode::lowPass, FilterMode::lowPass, FilterMode::highPass,
                                           FilterMode::bandPass, FilterMode::notch, FilterMode::combPositive,
                                           FilterMode::lowPass};
} // namespace

// Maps a mix of 0 to 1 to a dry and a wet gain. A non-finite mix counts as 0, fully dry. A law
// without a case of its own, including the -1 and -2 that chooseMixLaw can return, gets the linear
// crossfade.
FxMixWeights fxMixWeights(float mix, int law) noexcept
{
    const double c = isFiniteValue(mix) ? std::clamp(static_cast<double>(mix), 0.0, 1.0) : 0.0;
    double dry, wet;
    // Handled before the end-point cases because this law never becomes fully wet: at mix 1, s
    // squared is 0.5, giving dry 0.75 and wet 0.5.
    if (law == 5)
    {
        const double s = std::sin(c * pi / 4.0);
        dry = 1.0 - s * s * s * s;
        wet = s * s;
    }
    else if (c <= 0.0)
    {
        // The end points are written out so that the dry or wet gain is exactly 0 there, without
        // the tiny residue that cos(pi / 2) leaves in floating point.
        dry = 1.0;
        wet = 0.0;
    }
    else if (c >= 1.0)
    {
        dry = 0.0;
        wet = 1.0;
    }
    else
        switch (law)
        {
            case 1:
                dry = std::cos(c * pi / 2.0);
                wet = std::sin(c * pi / 2.0);
                break;
            case 2:
            {
                // Bends the equal-power angle so that it moves slowly near both ends. The two
                // halves meet at pi / 4 for mix 0.5; at mix 0.25 the angle is about 0.143, so the
                // wet gain is also only about 0.143.
                const double theta = c <= 0.5 ? (pi / 4.0) * std::expm1(6.0 * c) / std::expm1(3.0)
                                              : pi / 2.0 - (pi / 4.0) * std::expm1(6.0 * (1.0 - c)) / std::expm1(3.0);
                dry = std::cos(theta);
                wet = std::sin(theta);
                break;
            }
            case 3:
                // One side stays at full gain while the other rises or falls exponentially, so at
                // mix 0.5 both are 1. At mix 0.25 the wet gain is about 0.27.
                dry = c <= 0.5 ? 1.0 : std::expm1(4.0 * (1.0 - c)) / std::expm1(2.0);
                wet = c <= 0.5 ? std::expm1(4.0 * c) / std::expm1(2.0) : 1.0;
                break;
            case 4:
            {
                const double s = std::sin(c * pi / 2.0);
                dry = 1.0 - s * s * s * s;
                wet = s * s;
                break;
            }
            case 6:
                // The linear counterpart of law 3: both gains are 1 at the centre, and at mix 0.25
                // wet is 0.5 while dry is still 1.
                dry = std::min(2.0 * (1.0 - c), 1.0);
                wet = std::min(2.0 * c, 1.0);
                break;
            default:
                dry = 1.0 - c;
                wet = c;
                break;
        }
    return {static_cast<float>(dry), static_cast<float>(wet)};
}

namespace
{
// Bit k is set when slot k owns a built state. This reports what exists, whereas
// expandedFxSlotMask reports what a parameter set needs.
std::uint32_t expandedMaskOf(const std::array<std::unique_ptr<ExpandedFx>, fxSlotCount>& owned) noexcept
{
    std::uint32_t mask = 0;
    for (int k = 0; k < fxSlotCount; ++k)
        if (owned[static_cast<std::size_t>(k)] != nullptr)
            mask |= 1u << k;
    return mask;
}
} // namespace

static_assert(std::is_trivially_copyable_v<ExpandedFxParameters> && std::is_trivially_destructible_v<ExpandedFxParameters>,
              "the banks live in zeroed storage and are only ever assigned");

// Reserves the banks and the room for both filters of each slot up front, so that later parameter
// changes can use them without allocating. The lane index is clamped to the impulse reverb's
// lanes, because it is passed on when a response is reset.
FxRack::FxRack(int laneIndex)
    : bankMemory(sizeof(ExpandedFxParameters) * static_cast<std::size_t>(fxBankCount) * static_cast<std::size_t>(slotCount),
                 LargeZeroedBlock::Pages::small),
      filterMemory(filterStride * 2 * static_cast<std::size_t>(slotCount), LargeZeroedBlock::Pages::small),
      lane(laneIndex < 0 ? 0 : (laneIndex >= impulseReverbLanes ? impulseReverbLanes - 1 : laneIndex))
{
    // The slots' bank pointers start one record apart, not fxBankCount records apart, so the
    // records of different slots interleave in the block.
    auto* banks = static_cast<ExpandedFxParameters*>(bankMemory.data());
    for (int k = 0; k < slotCount; ++k)
        parameters.slots[static_cast<std::size_t>(k)].banks = banks + k;
    prepareFxTables(); // read by the inserts and the expanded units in their blocks
    for (auto& s : slots)
    {
        s.inputGain.prepare(sampleRate, 0.01f);
        s.outputGain.prepare(sampleRate, 0.01f);
        s.mix.prepare(sampleRate, 0.015f);
        s.onOff.prepare(sampleRate, 0.012f);
    }
    parallelMixSmoother.prepare(sampleRate, 0.02f);
    sendSmoother.prepare(sampleRate, 0.015f);
    returnSmoother.prepare(sampleRate, 0.015f);
    drySmoother.prepare(sampleRate, 0.015f);
}

// The slot filters were made with placement new inside filterMemory, which frees only bytes. Their
// destructors are therefore called by hand here, while the block still exists.
FxRack::~FxRack()
{
    releaseRetiredImpulses();
    for (auto& s : slots)
        for (CharacterFilter* f : {s.filterLeft, s.filterRight})
            if (f != nullptr)
                f->~CharacterFilter();
}

// Constructs a slot's filter pair in its reserved memory the first time a filter insert is
// selected; later calls return at once, so the filters keep their state. Nothing is allocated,
// which lets applySlotSettings call it during a parameter change.
void FxRack::buildSlotFilters(int k) noexcept
{
    auto& s = slots[static_cast<std::size_t>(k)];
    if (s.filterLeft != nullptr)
        return;
    // Each slot owns two strides, left then right: slot 3's right filter sits at stride 7.
    // filterStride has to cover the filter rounded up to 64 bytes plus its work areas.
    auto* base = static_cast<std::byte*>(filterMemory.data()) + 2 * filterStride * static_cast<std::size_t>(k);
    CharacterFilter** pair[2] = {&s.filterLeft, &s.filterRight};
    for (int channel = 0; channel < 2; ++channel)
    {
        std::byte* place = base + filterStride * static_cast<std::size_t>(channel);
        // The work areas follow the filter, 64-aligned.
        std::byte* heap = place + (sizeof(CharacterFilter) + 63) / 64 * 64;
        auto* filter = new (place) CharacterFilter(heap);
        filter->prepare(sampleRate, 0.0);
        filter->reset();
        *pair[channel] = filter;
    }
}

// Rebuilds whatever depends on the sample rate, then applies the stored parameters and clears the
// audio history. The order at the end matters: applyParameters sets the smoother targets, and
// reset then jumps to them, so playback does not start with a ramp.
void FxRack::prepare(double newSampleRate)
{
    // A non-finite rate becomes 44100 and anything below 1 becomes 1, so the divisions and lengths
    // below stay defined.
    const double fs = std::max(isFiniteValue(newSampleRate) ? newSampleRate : 44100.0, 1.0);
    sampleRate = fs;
    dcCoefficient = std::exp(-2.0 * pi * 12.0 / fs);
    dcBlocker5Hz = std::exp(-2.0 * pi * 5.0 / fs);
    // Smoothing over 15 ms for a value that advances once per 16 samples: at 48 kHz the
    // coefficient is 1 - exp(-16 / 720), about 0.022.
    toneTrackCoefficient = static_cast<float>(1.0 - std::exp(-16.0 / (0.015 * fs)));
    matchCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.5 * fs)));
    // Eight seconds, 384000 samples at 48 kHz. The cap keeps the conversion to int in range at
    // extreme rates.
    restSamples = static_cast<int>(std::min(std::ceil(8.0 * fs), 1.0e9));

    const int fiveMs = static_cast<int>(std::ceil(0.005 * fs));
    const int dryLength = std::max(1025, fiveMs + 1);
    const int outputLength = std::max(2, static_cast<int>(std::ceil(0.00125 * fs)) + 1);
    const int laneLength = 16 * std::max(1024, fiveMs) + 1;
    // One block serves all the rings, and the leading 2 stands for their left and right channels.
    // The sum has to match the attachRing calls below exactly, since they only advance a pointer
    // and check nothing. Replacing the block leaves old ring pointers stale until each ring has
    // been attached again.
    ringMemory = LargeZeroedBlock(2 * (static_cast<std::size_t>(slotCount) * static_cast<std::size_t>(dryLength + outputLength)
                                       + 2 * static_cast<std::size_t>(laneLength)) * sizeof(float),
                                  LargeZeroedBlock::Pages::small);
    float* nextRing = static_cast<float*>(ringMemory.data());
    auto attachRing = [&nextRing](StereoDelayRing& ring, int length) {
        ring.attach(nextRing, length);
        nextRing += 2 * static_cast<std::size_t>(length);
    };
    // Audio is stopped here: the states are built or prepared again in place
    // and taken at once.
    for (int k = 0; k < slotCount; ++k)
    {
        auto& owned = ownedExpanded[static_cast<std::size_t>(k)];
        // With on-demand building a slot may stay without a state, and null is then published.
        // Code that uses the expanded pointer therefore has to test it first.
        if (owned == nullptr && !expandedOnDemand)
            owned = std::make_unique<ExpandedFx>();
        if (owned != nullptr)
            owned->prepare(fs);
        publishedExpanded[static_cast<std::size_t>(k)].store(owned.get(), std::memory_order_release);
        slots[static_cast<std::size_t>(k)].expanded = owned.get();
    }
    ownedMask.store(expandedMaskOf(ownedExpanded), std::memory_order_release);
    // The slots already received their pointers in the loop above, so the current publication
    // count is recorded as seen.
    adoptedPublications = expandedPublications.load(std::memory_order_acquire);
    for (auto& s : slots)
    {
        s.vortrix.prepare(fs);
        s.ferrix.prepare(fs);
        s.glowmelt.prepare(fs);
        s.delay.prepare(fs);
        s.overdrive.prepare(fs);
        s.overdriveAmount = -1.0f;
        if (s.filterLeft != nullptr)
        {
            s.filterLeft->prepare(fs, 0.0);
            s.filterRight->prepare(fs, 0.0);
        }
        attachRing(s.dryLine, dryLength);
        attachRing(s.outputLine, outputLength);
        s.inputGain.prepare(fs, 0.01f);
        s.outputGain.prepare(fs, 0.01f);
        s.mix.prepare(fs, 0.015f);
        s.onOff.prepare(fs, 0.012f);
    }
    attachRing(laneA, laneLength);
    attachRing(laneB, laneLength);
    for (auto& f : crossover)
        f.prepare(fs);
    parallelMixSmoother.prepare(fs, 0.02f);
    sendSmoother.prepare(fs, 0.015f);
    returnSmoother.prepare(fs, 0.015f);
    drySmoother.prepare(fs, 0.015f);

    takeExpandedStates();
    applyParameters();
    // reset further down clears only the algorithm of each slot's current type. The other
    // algorithms are cleared here, which is why the touched flags can all be dropped together.
    for (auto& s : slots)
    {
        s.vortrix.reset();
        s.ferrix.reset();
        s.glowmelt.reset();
        if (s.expanded != nullptr)
            s.expanded->reset();
        s.touched = {};
    }
    reset();
}

// Picks the mix law from the slot's type, bank and switches. The order of the tests sets the
// priority: the comb, dynamics and spectrumSet mode 3 cases win even over mixLawOverride, while
// the types further down let the override win and ignore mixLaw. Banks are read as they stand, so
// applySlotSettings calls this after its own repairs.
int FxRack::chooseMixLaw(const FxRunSlotParameters& p) const noexcept
{
    const int type = p.type;
    // Precedence of the generic choice: an override of 0 or more, then a mixLaw above 0, then -1
    // for the sine-squared switch, otherwise linear.
    const int generic = p.mixLawOverride >= 0 ? p.mixLawOverride : (p.mixLaw > 0 ? p.mixLaw : (p.sineSquaredLaw ? -1 : 0));
    if (type < FxKind::space || p.insertMode != FxInsertMode::none || type == FxKind::impulse)
        return generic;
    const ExpandedFxParameters& bank = p.bank(type);
    if (type == FxKind::comb && bank.zadedFlanger != 0 && bank.mode != 1)
        return 1;
    if (type == FxKind::dynamics && bank.referenceMultiband)
        return -2;
    if (type <= FxKind::tapField)
        return generic;
    if (type == FxKind::spectrumSet && bank.mode == 3)
        return -2;
    // From here on an override replaces the fixed law of the type: a vectorSet slot gets law 4
    // without one, but law 0 with an override of 0.
    if (p.mixLawOverride >= 0)
        return p.mixLawOverride;
    if (type == FxKind::vectorSet)
        return 4;
    if (type == FxKind::spectrumSet && bank.mode == 2)
        return 2;
    if (type == FxKind::spectrumSet && bank.mode == 8)
        return 1;
    if (type == FxKind::spectrumMotion)
        return 1;
    if (type == FxKind::vectorPhase)
        return 5;
    if (type == FxKind::spectrumPitchEcho)
        return 6;
    if (type >= FxKind::vectorEcho && type <= FxKind::vectorDiscrete)
        return 4;
    return 0;
}

bool fxTypeUsesExpandedState(int type) noexcept
{
    return isExpandedType(type);
}

// Tells which slots need an expanded state for these parameters; the mask has the form that
// prepareExpandedStates expects. Whether a slot is enabled plays no part.
std::uint32_t expandedFxSlotMask(const FxParameters& p) noexcept
{
    std::uint32_t mask = 0;
    for (int k = 0; k < FxRack::slotCount; ++k)
        if (isExpandedType(p.slots[static_cast<std::size_t>(k)].type))
            mask |= 1u << k;
    return mask;
}

bool FxRack::usesExpandedState(int type) noexcept
{
    return fxTypeUsesExpandedState(type);
}

std::uint32_t FxRack::expandedSlotMask(const FxParameters& p) noexcept
{
    return expandedFxSlotMask(p);
}

// Builds the missing states named in the mask and returns how many were made. It allocates, so it
// does not belong on the audio thread. Existing states are neither replaced nor prepared again, so
// pointers already taken stay valid.
int FxRack::prepareExpandedStates(std::uint32_t slotMask)
{
    int built = 0;
    for (int k = 0; k < slotCount; ++k)
    {
        auto& owned = ownedExpanded[static_cast<std::size_t>(k)];
        if ((slotMask & (1u << k)) == 0 || owned != nullptr)
            continue;
        owned = std::make_unique<ExpandedFx>();
        owned->prepare(sampleRate);
        // Published only after the state has been prepared; the release store makes the finished
        // object visible to the acquire load in takeExpandedStates.
        publishedExpanded[static_cast<std::size_t>(k)].store(owned.get(), std::memory_order_release);
        ++built;
    }
    if (built > 0)
    {
        ownedMask.store(expandedMaskOf(ownedExpanded), std::memory_order_release);
        // Raised after the pointers are stored: a reader that sees the new count also sees the
        // pointers behind it.
        expandedPublications.fetch_add(1, std::memory_order_acq_rel);
    }
    return built;
}

// Receiving side of prepareExpandedStates. An unchanged count ends the call after one atomic load;
// otherwise the slots take the published pointers. The result is true when at least one pointer
// changed, meaning that slot's new state has not yet been given its parameters.
bool FxRack::takeExpandedStates() noexcept
{
    const std::uint32_t publications = expandedPublications.load(std::memory_order_acquire);
    if (publications == adoptedPublications)
        return false;
    adoptedPublications = publications;
    bool taken = false;
    for (int k = 0; k < slotCount; ++k)
    {
        ExpandedFx* state = publishedExpanded[static_cast<std::size_t>(k)].load(std::memory_order_acquire);
        auto& s = slots[static_cast<std::size_t>(k)];
        if (state != s.expanded)
        {
            s.expanded = state;
            taken = true;
        }
    }
    return taken;
}

// Applies the stored parameters again after a pickup, so that a new state gets its type and bank
// and its latency enters the totals. setParameters can ignore the pickup's result because it
// applies the parameters anyway.
void FxRack::adoptExpandedStates() noexcept
{
    if (takeExpandedStates())
        applyParameters();
}

void FxRack::setParameters(const FxParameters& p) noexcept
{
    takeExpandedStates();
    // Rack-level fields, then each slot's record. A slot's impulse pointer
    // is taken out first so that the copy never drops a reference here; a
    // replaced response goes to the retire queue, and while the queue is
    // full the slot keeps its old response until a later block.
    static_cast<FxRackSettings&>(parameters) = p;
    for (int k = 0; k < slotCount; ++k)
    {
        auto& mine = parameters.slots[static_cast<std::size_t>(k)];
        const auto& theirs = p.slots[static_cast<std::size_t>(k)];
        std::shared_ptr<ImpulseReverb> old = std::move(mine.impulse);
        mine.copyInUse(theirs); // copies a reference to the new response; drops nothing
        // When the response is unchanged, old and the fresh copy refer to the same object, so
        // moving old back drops one of two references and cannot destroy it.
        if (old != mine.impulse && old && !retired.push(old))
            mine.impulse = std::move(old); // queue full: keep the old one (p still holds the new)
        else if (old == mine.impulse)
            mine.impulse = std::move(old);
    }

    applyParameters();
}

// Repairs the rack's own copy in place and derives the run-time values from it. It is shared by
// prepare, setParameters and adoptExpandedStates, so running it again on values already repaired
// has to be harmless.
void FxRack::applyParameters() noexcept
{
    // Both are gathered by applySlotSettings, one by OR and one by maximum, so they have to start
    // cleared.
    anyActive = false;
    settleCount = 0;

    parameters.routingMode = std::clamp(parameters.routingMode, 0, 2);
    parameters.parallelMix = clampOr(parameters.parallelMix, 0.0f, 1.0f, 0.5f);
    parallelMixSmoother.setTarget(parameters.parallelMix);
    for (auto& b : parameters.branch)
        b = std::clamp(b, 0, 2);

    // Order repair: duplicates, values above 15 and negative values take the
    // lowest unused slot, so the result is always a permutation of 0..15.
    std::array<bool, slotCount> used {};
    // A repair can push later entries on: {3, 3, 0, 1, 4, ...} becomes {3, 0, 1, 2, 4, ...},
    // because the second 3 takes slot 0, which the next entry wanted. At step i only i slots are
    // taken, so a free one is always found.
    for (int i = 0; i < slotCount; ++i)
    {
        int& entry = parameters.order[static_cast<std::size_t>(i)];
        if (entry < 0 || entry > 15 || used[static_cast<std::size_t>(entry)])
        {
            int replacement = i;
            for (int candidate = 0; candidate < slotCount; ++candidate)
                if (!used[static_cast<std::size_t>(candidate)])
                {
                    replacement = candidate;
                    break;
                }
            entry = replacement;
        }
        used[static_cast<std::size_t>(entry)] = true;
    }

    for (int k = 0; k < slotCount; ++k)
        applySlotSettings(k);

    // Summed after applySlotSettings, since types have been repaired and the expanded states hold
    // their current settings by then. The enabled switch is not consulted here, so turning a slot
    // off leaves its convolution latency in the sum.
    branchLatency = {};
    int sum = 0;
    for (int k = 0; k < slotCount; ++k)
    {
        const auto& sp = parameters.slots[static_cast<std::size_t>(k)];
        int latency = 0;
        if (sp.type == FxKind::impulse)
            latency = convolutionLatency;
        else if (isExpandedType(sp.type))
            latency = slots[static_cast<std::size_t>(k)].expanded != nullptr ? slots[static_cast<std::size_t>(k)].expanded->latencySamples() : 0;
        branchLatency[static_cast<std::size_t>(parameters.branch[static_cast<std::size_t>(k)])] += latency;
        sum += latency;
    }
    // Parallel lanes run side by side, so the longer one counts; in the other modes branches 0 and
    // 1 add up. With branch latencies 512, 256 and 64 the main part is 512 or 768, and the total
    // 576 or 832.
    mainLatency = parameters.routingMode == 1 ? std::max(branchLatency[0], branchLatency[1]) : sum - branchLatency[2];
    totalLatency = mainLatency + branchLatency[2];

    sendSmoother.setTarget(decibelsToGain(clampOr(parameters.sendDb, -60.0f, 12.0f, 0.0f)));
    returnSmoother.setTarget(decibelsToGain(clampOr(parameters.returnDb, -60.0f, 12.0f, -12.0f)));
    drySmoother.setTarget(decibelsToGain(clampOr(parameters.dryDb, -60.0f, 12.0f, 0.0f)));

    const float crossoverHz = clampOr(parameters.graphCrossoverHz, 10.0f, 20000.0f, 1000.0f);
    // The first four filters are the low band and the last four the high band. Both get the same
    // frequency and resonance, so the bands meet at one point.
    for (int i = 0; i < 8; ++i)
    {
        auto& f = crossover[static_cast<std::size_t>(i)];
        f.setMode(i < 4 ? FilterMode::lowPass : FilterMode::highPass);
        f.setCutoffAndResonance(crossoverHz, 0.103058f);
    }
}

// Configures one slot from its stored record. The type is repaired first, then type-specific
// overrides rewrite insert fields, then the ranges are clamped, and only then are the units set
// up. Comparisons with the previous type, response and law decide what is reset, so that an
// ordinary parameter change does not cut sounding tails.
void FxRack::applySlotSettings(int k) noexcept
{
    auto& p = parameters.slots[static_cast<std::size_t>(k)];
    auto& s = slots[static_cast<std::size_t>(k)];

    if (p.type < FxKind::vortrix || p.type > FxKind::vocoder)
        p.type = 0;
    const int type = p.type;
    if (type >= FxKind::vectorSet)
    {
        p.insertMode = 0;
        p.sineSquaredLaw = false;
        if (type != FxKind::vectorSet)
            p.levelLaw = false;
    }

    p.inputDb = clampOr(p.inputDb, -24.0f, 24.0f, 0.0f);
    p.outputDb = clampOr(p.outputDb, -24.0f, 12.0f, 0.0f);
    p.mix = clampOr(p.mix, 0.0f, 1.0f, 1.0f);
    s.inputGain.setTarget(decibelsToGain(p.inputDb));
    s.outputGain.setTarget(decibelsToGain(p.outputDb));
    s.mix.setTarget(p.mix);
    // A slot with neither a type nor an insert ramps to off even when it is enabled.
    s.onOff.setTarget(p.enabled && (type != FxKind::empty || p.insertMode != FxInsertMode::none) ? 1.0f : 0.0f);

    p.insertMode = std::clamp(p.insertMode, 0, 8);

    // The tone filter has no unit of its own: it borrows the filter insert and overwrites the
    // insert's fields from its bank. Percent controls are scaled here, so 35 becomes 0.35. This
    // has to come before the insert setup below, which reads those fields.
    if (type == FxKind::toneFilter)
    {
        const ExpandedFxParameters& bank = p.bank(FxKind::toneFilter);
        const int m = std::clamp(bank.mode, 0, 6);
        p.insertMode = 1;
        p.filterModel = m == 5 ? 3 : 0;
        p.filterMode = static_cast<int>(toneFilterModes[m]);
        p.filterSlope24 = m == 1;
        p.cutoffHz = clampOr(bank.controls[0], 20.0f, 22000.0f, 1000.0f);
        p.resonance = clampOr(bank.controls[1] * 0.01f, 0.0f, 1.0f, 0.0f);
        p.driveDb = clampOr(bank.controls[2], 0.0f, 24.0f, 0.0f);
        p.toneTrack = clampOr(bank.controls[3] * 0.01f, 0.0f, 1.0f, 0.0f);
        p.filterOutputScale = 1.0f;
        p.levelLaw = false;
        p.sineSquaredLaw = false;
    }
    // Placed after the two spots above that clear levelLaw, so that the forced setting wins.
    if (p.forceLevelLaw)
        p.levelLaw = true;
    p.cutoffHz = clampOr(p.cutoffHz, 1.0f, 96000.0f, 1000.0f);
    p.resonance = clampOr(p.resonance, 0.0f, 1.0f, 0.1f);
    p.driveDb = clampOr(p.driveDb, 0.0f, 24.0f, 0.0f);
    p.toneTrack = clampOr(p.toneTrack, 0.0f, 1.0f, 0.0f);
    p.amount = clampOr(p.amount, 0.0f, 1.0f, 0.0f);
    p.level = clampOr(p.level, 0.0f, 1.0f, 0.5f);
    p.width = clampOr(p.width, -8.0f, 8.0f, 1.0f);
    p.widthGainDb = clampOr(p.widthGainDb, -60.0f, 24.0f, 0.0f);
    s.widthGain = decibelsToGain(p.widthGainDb);
    p.filterOutputScale = clampOr(p.filterOutputScale, 0.0f, 16.0f, 1.0f);

    const bool dcOn = type == FxKind::compressorV2 && p.outputDcBlock;
    // Cleared only when the block is switched, so that it does not start from samples of its
    // previous use and repeated updates leave it running.
    if (dcOn != s.outputDcBlockOn)
    {
        s.outputDcBlockOn = dcOn;
        s.outputLine.clear();
        s.dcBlockIn = {};
        s.dcBlockOut = {};
    }

    anyActive = anyActive || type != FxKind::empty || p.insertMode != FxInsertMode::none;
    // Upper bound of the steps the slot's ramps still have to go (15 ms is the longest).
    for (const LinearSmoother* sm : {&s.inputGain, &s.outputGain, &s.mix, &s.onOff})
        if (sm->isSmoothing())
            settleCount = std::max(settleCount, static_cast<int>(std::ceil(0.015 * sampleRate)) + 1);

    const bool overdrive = p.insertMode >= FxInsertMode::softDrive && p.insertMode <= FxInsertMode::hardDrive
                           && p.shape == DriveShape::asymmetricTanh;
    // The reset happens on a change in either direction, so the overdrive starts from a cleared
    // state each time it is selected.
    if (overdrive != s.overdriveSelected)
    {
        s.overdriveSelected = overdrive;
        s.overdrive.reset();
    }
    if (p.insertMode == FxInsertMode::delay)
        s.delay.set(p.delay, p.cutoffHz, std::max(10.0f * p.resonance, 0.05f));
    // The plain drive shapes borrow band1 as their tone filter. The equaliser insert sets the same
    // section further down, which works because a slot has only one insert mode.
    if (p.insertMode >= FxInsertMode::softDrive && p.insertMode <= FxInsertMode::hardDrive && !overdrive && p.eqPlacement != 0)
        s.band1.set(sampleRate, p.filterMode == 1 ? ParametricSection::highPass : ParametricSection::lowPass, p.cutoffHz,
                    0.0f, p.resonance * 10.0f);

    if (p.insertMode == FxInsertMode::filter)
    {
        // Clamped before the casts, so that an unknown number from the parameters cannot become an
        // invalid enumerator.
        const auto model = static_cast<FilterModel>(std::clamp(p.filterModel, 0, 20));
        const auto mode = static_cast<FilterMode>(std::clamp(p.filterMode, 0, filterModeCount - 1));
        // Zero or less selects the default of 32 stages, and larger requests stop at 128.
        s.filterStages = p.phaseStages <= 0 ? 32 : std::min(p.phaseStages, 128);
        buildSlotFilters(k);
        for (CharacterFilter* f : {s.filterLeft, s.filterRight})
        {
            f->setModel(model);
            f->setMode(mode);
            f->setSlope24(p.filterSlope24);
            f->setAllpassStages(s.filterStages);
        }
        // Tone filter mode 6 is given no cutoff or resonance here, so a parameter update leaves
        // the values the filters currently hold.
        const bool keyTracked = type == FxKind::toneFilter && std::clamp(p.bank(FxKind::toneFilter).mode, 0, 6) == 6;
        if (!keyTracked)
        {
            s.filterLeft->setCutoffAndResonance(p.cutoffHz, p.resonance);
            s.filterRight->setCutoffAndResonance(p.cutoffHz, p.resonance);
        }
    }
    if (p.insertMode == FxInsertMode::allpass)
    {
        // Stays below half the sample rate, where the tangent has its pole, and at least at 10 Hz
        // for low settings.
        double f = std::min(static_cast<double>(p.cutoffHz), 0.4 * sampleRate);
        if (p.cutoffHz < 10.0f)
            f = 10.0;
        const double t = std::tan(pi * f / sampleRate);
        // First-order allpass coefficient. At a quarter of the sample rate t is 1 and the
        // coefficient 0; it nears -1 for low frequencies and reaches about 0.51 at the 0.4 limit.
        s.allpassCoefficient = static_cast<float>((t - 1.0) / (t + 1.0));
    }
    if (p.insertMode == FxInsertMode::equaliser)
    {
        // The equaliser insert reads the parametricEq bank whatever the slot's own type is:
        // controls 0 to 2 feed the first band and 3 to 5 the second.
        const ExpandedFxParameters& eq = p.bank(FxKind::parametricEq);
        const int shape1 = std::clamp(p.eqBand1Type, 0, 2);
        const int type1 = shape1 == 0 ? ParametricSection::lowShelf : (shape1 == 1 ? ParametricSection::peak : ParametricSection::highPass);
        const int type2 = p.eqBand2Type <= 0 ? ParametricSection::highShelf
                                             : (p.eqBand2Type == 1 ? ParametricSection::peak : ParametricSection::lowPass);
        s.band1.set(sampleRate, type1, eq.controls[0], eq.controls[1], eq.controls[2]);
        s.band2.set(sampleRate, type2, eq.controls[3], eq.controls[4], eq.controls[5]);
    }

    if (type == FxKind::glowmelt)
        s.glowmelt.setParameters(p.glowmelt);
    else if (type == FxKind::ferrix)
        s.ferrix.setParameters(p.ferrix);
    else if (type == FxKind::vortrix)
    {
        // Works on a copy so that the stored record keeps its own enabled flag; the slot's onOff
        // ramp does the switching.
        VortrixFxParameters v = p.vortrix;
        v.enabled = true;
        s.vortrix.setParameters(v);
    }

    if (type == FxKind::impulse)
    {
        // The slot runs on a raw pointer while the shared pointer in the parameter record keeps
        // the response alive. It is reset only when the response changes, and only in this rack's
        // lane, so other updates leave the tail alone.
        if (p.impulse.get() != s.impulse)
        {
            s.impulse = p.impulse.get();
            if (s.impulse != nullptr)
                s.impulse->reset(lane);
            s.dryLine.clear();
        }
    }
    else if (s.impulse != nullptr)
    {
        s.impulse = nullptr;
        s.dryLine.clear();
    }

    if (isExpandedType(type) && s.expanded != nullptr)
        s.expanded->setParameters(type, p.bank(type));

    // A type that comes into use must not replay old audio. Four types are reset unconditionally,
    // the others only when their touched flag is set, which saves clearing a state that needs
    // none. The dry line is emptied because it still holds audio from the previous type.
    if (s.activeType != type)
    {
        if (type == FxKind::vortrix || type == FxKind::ferrix || type == FxKind::glowmelt || type == FxKind::toneFilter || s.touched[static_cast<std::size_t>(type)] != 0)
            resetSlotAlgorithm(s, type);
        s.dryLine.clear();
    }

    const int law = chooseMixLaw(p);
    if (law != s.mixLaw)
    {
        s.mixLaw = law;
        // No valid mix equals -1, so the cached value cannot match and the weights are worked out
        // again under the new law.
        s.cachedMix = -1.0f;
    }
    s.activeType = type;
}

// Clears the running state of one type and its touched flag, leaving parameters alone. The impulse
// reverb is left out on purpose: applySlotSettings resets it when the response changes, and reset
// does so itself. All expanded types of a slot share one state object.
void FxRack::resetSlotAlgorithm(SlotRuntime& s, FxType type) noexcept
{
    if (type >= 0 && type < typeCount)
        s.touched[static_cast<std::size_t>(type)] = 0;
    switch (type)
    {
        case fxType(FxKind::vortrix): s.vortrix.reset(); break;
        case fxType(FxKind::ferrix): s.ferrix.reset(); break;
        case fxType(FxKind::glowmelt): s.glowmelt.reset(); break;
        case fxType(FxKind::impulse): break;
        case fxType(FxKind::toneFilter):
            if (s.filterLeft != nullptr)
            {
                s.filterLeft->reset();
                s.filterRight->reset();
            }
            s.toneTrackState = 0.0f;
            break;
        default:
            if (isExpandedType(type) && s.expanded != nullptr)
                s.expanded->reset();
            break;
    }
}

// Silences the rack without changing its settings: delay lines, filter memories and meters are
// cleared, and the smoothers jump to their targets. The targets have to be set beforehand, as
// prepare does through applyParameters.
void FxRack::reset() noexcept
{
    keyOffset = 0.0f;
    inputPower = outputPower = 0.0f;
    matchGain = 1.0f;
    beginTelemetryBlock();
    for (int k = 0; k < slotCount; ++k)
    {
        inputMeter[static_cast<std::size_t>(k)].store(0.0f, std::memory_order_relaxed);
        outputMeter[static_cast<std::size_t>(k)].store(0.0f, std::memory_order_relaxed);
        activityMeter[static_cast<std::size_t>(k)].store(0.0f, std::memory_order_relaxed);
    }
    laneAMeter.store(0.0f, std::memory_order_relaxed);
    laneBMeter.store(0.0f, std::memory_order_relaxed);
    rackMeter.store(0.0f, std::memory_order_relaxed);
    laneA.clear();
    laneB.clear();
    for (auto& f : crossover)
        f.reset();
    parallelMixSmoother.reset(parallelMixSmoother.target);
    sendSmoother.reset(sendSmoother.target);
    returnSmoother.reset(returnSmoother.target);
    drySmoother.reset(drySmoother.target);

    for (int k = 0; k < slotCount; ++k)
    {
        auto& s = slots[static_cast<std::size_t>(k)];
        const int type = parameters.slots[static_cast<std::size_t>(k)].type;
        // Recorded here so that the next applySlotSettings sees no type change and does not reset
        // the slot a second time.
        s.activeType = type;
        resetSlotAlgorithm(s, type);
        if (s.impulse != nullptr)
            s.impulse->reset(lane);
        s.delay.reset();
        s.overdrive.reset();
        if (s.filterLeft != nullptr)
        {
            s.filterLeft->reset();
            s.filterRight->reset();
        }
        // Only the two memories of each section are cleared; the coefficients stay, since nothing
        // recomputes them before the next parameter change.
        s.band1.z1 = s.band1.z2 = {};
        s.band2.z1 = s.band2.z2 = {};
        s.allpassState = {};
        s.dcIn = s.dcOut = {};
        s.shaper = {};
        s.toneTrackState = 0.0f;
        s.dryLine.clear();
        s.outputLine.clear();
        s.dcBlockIn = s.dcBlockOut = {};
        s.updateCountdown = 0;
        s.inputGain.reset(s.inputGain.target);
        s.outputGain.reset(s.outputGain.target);
        s.mix.reset(s.mix.target);
        s.onOff.reset(s.onOff.target);
        s.cachedMix = -1.0f;
        s.resting = true;
        s.quietSamples = 0;
    }
}

void FxRack::beginAudition() noexcept
{
    // The expanded effect offers no separate clear of its running positions;
    // a reset of the running type starts it from a defined point.
    for (int k = 0; k < slotCount; ++k)
        if (isExpandedType(parameters.slots[static_cast<std::size_t>(k)].type) && slots[static_cast<std::size_t>(k)].expanded != nullptr)
            slots[static_cast<std::size_t>(k)].expanded->reset();
}

// Ends the ramps at once but keeps the audio history, unlike reset.
void FxRack::snapControlsToParameters() noexcept
{
    parallelMixSmoother.reset(parallelMixSmoother.target);
    sendSmoother.reset(sendSmoother.target);
    returnSmoother.reset(returnSmoother.target);
    drySmoother.reset(drySmoother.target);
    for (auto& s : slots)
    {
        s.inputGain.reset(s.inputGain.target);
        s.outputGain.reset(s.outputGain.target);
        s.mix.reset(s.mix.target);
        s.onOff.reset(s.onOff.target);
    }
}

// Takes over only the few values that scene morphing moves, without a pass through
// applyParameters, so no filter, order or latency is worked out again. The slot mix is stored as
// well as sent to its smoother, so a later applyParameters keeps the morphed value.
void FxRack::setSceneMix(const FxParameters& p) noexcept
{
    parameters.distortion.driveDb = p.distortion.driveDb;
    parameters.chorus.mix = p.chorus.mix;
    parameters.delay.mix = p.delay.mix;
    parameters.reverb.mix = p.reverb.mix;
    for (int k = 0; k < slotCount; ++k)
    {
        auto& mine = parameters.slots[static_cast<std::size_t>(k)];
        const auto& theirs = p.slots[static_cast<std::size_t>(k)];
        mine.distortion.driveDb = theirs.distortion.driveDb;
        mine.mix = clampOr(theirs.mix, 0.0f, 1.0f, mine.mix);
        slots[static_cast<std::size_t>(k)].mix.setTarget(mine.mix);
    }
}

void FxRack::setGlobalModulation(const ModulationFrame& frame) noexcept
{
    // Only the FX part is read here.
    modulation = static_cast<const FxModulationFrame&>(frame);
}

// Both records have to say ensemble: the incoming one supplies the controls, and the rack's own
// tells which type the slot's state is currently set to. Otherwise the controls would reach a
// state running another effect.
void FxRack::setStackUnisonControls(const FxParameters& p) noexcept
{
    for (int k = 0; k < slotCount; ++k)
    {
        const auto& sp = p.slots[static_cast<std::size_t>(k)];
        auto* expanded = slots[static_cast<std::size_t>(k)].expanded;
        if (expanded != nullptr && sp.type == FxKind::ensemble && sp.bank(FxKind::ensemble).stackUnison
            && parameters.slots[static_cast<std::size_t>(k)].type == FxKind::ensemble)
            expanded->setStackUnisonControls(sp.bank(FxKind::ensemble).stackUnisonControls);
    }
}

void FxRack::noteOn() noexcept
{
    // The stack-unison motion restarts with the note once the expanded effect
    // exposes its running position; until then its motion runs freely.
}

void FxRack::setGraphSendToA(float amount) noexcept
{
    parameters.graphSendToA = clampOr(amount, 0.0f, 1.0f, 0.0f);
}

// Clears the peaks of the coming block but not the published meters, whose last values
// endTelemetryBlock still needs for the decay.
void FxRack::beginTelemetryBlock() noexcept
{
    inputPeak = {};
    outputPeak = {};
    activity = {};
    laneAPeak = laneBPeak = rackPeak = spareRackPeak = 0.0f;
}

// A non-finite value leaves the accumulator as it was. The argument order matters for NaN:
// std::max returns its first argument when the comparison fails, so a NaN on the left drops the
// frame, while one on the right still lets the left value count.
void FxRack::accumulatePeak(float& accumulator, float left, float right) noexcept
{
    const float v = std::max(std::fabs(left), std::fabs(right));
    if (isFiniteValue(v) && v > accumulator)
        accumulator = v;
}

void FxRack::accumulatePeakBlock(float& accumulator, const float* left, const float* right, int n) noexcept
{
    // Four lanes of accumulatePeak's test, written branch-free: NaN and
    // infinity fail both comparisons. The result is the largest value taken,
    // so four running peaks combined at the end give it too; the rest goes
    // through accumulatePeak itself.
    float peak = accumulator;
    int i = 0;
#if defined(__GNUC__) || defined(__clang__)
    using Floats = float __attribute__((vector_size(16)));
    using Bits = std::int32_t __attribute__((vector_size(16)));
    // Shorter runs go straight to the scalar loop. For n = 10 the vector loop takes samples 0 to 7
    // and the scalar loop 8 and 9.
    if (n >= 8)
    {
        constexpr float largest = std::numeric_limits<float>::max();
        const Floats limit { largest, largest, largest, largest };
        const Bits magnitude { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
        Floats peaks { peak, peak, peak, peak };
        for (; i + 4 <= n; i += 4)
        {
            Floats l, r;
            // Copied with memcpy because the channel pointers need not be aligned to 16 bytes.
            std::memcpy(&l, left + i, sizeof l);
            std::memcpy(&r, right + i, sizeof r);
            const Floats a = std::bit_cast<Floats>(std::bit_cast<Bits>(l) & magnitude);
            const Floats b = std::bit_cast<Floats>(std::bit_cast<Bits>(r) & magnitude);
            // Operands in the same order as in std::max, so a NaN in either channel is treated as
            // in accumulatePeak.
            const Floats v = a < b ? b : a; // std::max(a, b)
            peaks = (v > peaks) & (v <= limit) ? v : peaks;
        }
        for (int k = 0; k < 4; ++k)
            peak = peaks[k] > peak ? peaks[k] : peak;
    }
#endif
    for (; i < n; ++i)
        accumulatePeak(peak, left[i], right[i]);
    accumulator = peak;
}

// The meter rises at once and falls gradually: with 0.8 stored, a decay of 0.5 and a new peak of
// 0.3 it becomes 0.4. The load and the store are separate steps, so this relies on one thread at a
// time writing a meter.
void FxRack::publishBallistic(std::atomic<float>& meter, float peak, float decay) noexcept
{
    const float p = (isFiniteValue(peak) && peak > 0.0f) ? peak : 0.0f;
    const float d = isFiniteValue(decay) ? std::clamp(decay, 0.0f, 1.0f) : 0.0f;
    const float decayed = meter.load(std::memory_order_relaxed) * d;
    meter.store(std::max(p, decayed), std::memory_order_relaxed);
}

void FxRack::endTelemetryBlock(int samples) noexcept
{
    // The decay follows the block length, so meters fall at the same speed for any block size: 480
    // samples at 48 kHz keep about 97.2 % of a peak and 98.3 % of an activity value. An empty
    // block counts as one sample.
    const double m = std::max(samples, 1);
    const float peakDecay = static_cast<float>(std::min(std::exp(-m / (0.35 * sampleRate)), 1.0));
    const float activityDecay = static_cast<float>(std::exp(-m / (0.6 * sampleRate)));
    for (int k = 0; k < slotCount; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        publishBallistic(inputMeter[i], inputPeak[i], peakDecay);
        publishBallistic(outputMeter[i], outputPeak[i], peakDecay);
        publishBallistic(activityMeter[i], activity[i], activityDecay);
    }
    publishBallistic(laneAMeter, laneAPeak, peakDecay);
    publishBallistic(laneBMeter, laneBPeak, peakDecay);
    publishBallistic(rackMeter, rackPeak, peakDecay);
}

float FxRack::gainToDecibels(float gain) noexcept
{
    // Written as a negated comparison so that zero and negative gains end at the -72 dB floor too.
    // Above it, 0.5 gives about -6 dB, and 16 is held at 24 dB.
    if (!isFiniteValue(gain) || !(gain > 0.0f))
        return -72.0f;
    return std::clamp(20.0f * std::log10(std::max(gain, 1.0e-9f)), -72.0f, 24.0f);
}

// Reads the published meters without clearing them, so several readers do not disturb each other.
// Each load stands alone, so values from neighbouring blocks can mix in one snapshot.
FxRackTelemetry FxRack::getTelemetrySnapshot() const noexcept
{
    FxRackTelemetry t;
    for (int k = 0; k < slotCount; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        t.slots[i].inputDb = gainToDecibels(inputMeter[i].load(std::memory_order_relaxed));
        t.slots[i].outputDb = gainToDecibels(outputMeter[i].load(std::memory_order_relaxed));
        t.slots[i].activity = std::max(activityMeter[i].load(std::memory_order_relaxed), 0.0f);
    }
    t.laneADb = gainToDecibels(laneAMeter.load(std::memory_order_relaxed));
    t.laneBDb = gainToDecibels(laneBMeter.load(std::memory_order_relaxed));
    t.outputDb = gainToDecibels(rackMeter.load(std::memory_order_relaxed));
    return t;
}

std::size_t FxRack::memoryBytes() const noexcept
{
    std::size_t bytes = sizeof(FxRack);
    auto ring = [](const StereoDelayRing& r) { return (r.left.size() + r.right.size()) * sizeof(float); };
    bytes += ring(laneA) + ring(laneB);
    // Counts the expanded states the slots have taken up; one that is published but not yet taken
    // is missing until the next pickup.
    for (const auto& s : slots)
        bytes += ring(s.dryLine) + ring(s.outputLine) + s.delay.memoryBytes()
                 + (s.expanded != nullptr ? s.expanded->memoryBytes() : 0);
    return bytes;
}
} // namespace tembra
