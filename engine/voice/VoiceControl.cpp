// Control block of a voice: the work that does not need audio rate, run once
// per tuningInterval internal samples (every 8 host samples at any quality).
// It applies the voice's additional modulation to its parameter copy for the
// length of the block (restored at its end), takes the control-rate copy of
// the modulation frame, the master tuning,
// the noise colour filters and sample ratio, octave contours, envelope and LFO
// modulation, the motion wobble, unison, per-copy character and drift, tuning
// and the filter configuration. The first internal sample of a note runs it.
#include "engine/voice/Voice.h"

#include "engine/core/SameValues.h"
#include "engine/core/TableBuilds.h"
#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/modulation/AdditionalModFields.h"
#include "engine/modulation/AdditionalModValue.h"
#include "engine/modulation/ScopedAdditionalModulation.h"
#include "engine/voice/VoiceTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace tembra
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// The motion wobble a control block sets: one formula for the full block and
// the shortcuts that stand for it.
float motionWobbleAt(float motion, double phase) noexcept
{
    return motion > 0.0f ? static_cast<float>(0.28 * motion * std::sin(twoPi * phase)) : 0.0f;
}

using VoiceScopedModulation = BasicScopedAdditionalModulation<SynthVoiceParameters>;

struct AdditionalRows
{
    std::int32_t unisonVoices;
    std::array<std::int32_t, 4> phase;
    std::int32_t randomPhase;
    std::int32_t phaseSpread;
};

const AdditionalRows& additionalRows() noexcept
{
    static const AdditionalRows rows = [] {
        countTableBuild();
        return AdditionalRows {
            additionalModParameterIndex("unisonVoices"),
            { additionalModParameterIndex("phaseDegrees"), additionalModParameterIndex("osc2PhaseDegrees"),
              additionalModParameterIndex("osc3PhaseDegrees"), additionalModParameterIndex("osc4PhaseDegrees") },
            additionalModParameterIndex("randomPhase"),
            additionalModParameterIndex("unisonPhaseSpread")
        };
    }();
    return rows;
}

float listValue(const AdditionalModulation& list, std::int32_t row) noexcept
{
    for (int i = 0; i < list.count; ++i)
        if (list.entries[static_cast<std::size_t>(i)].row == row)
            return list.entries[static_cast<std::size_t>(i)].value;
    return 0.0f;
}

// The fields of each oscillator's source record that the listed rows write.
std::array<SourceFieldMarks, 4> routedSourceFieldsOf(SynthVoiceParameters& parameters,
                                                     const AdditionalModulation& list) noexcept
{
    std::array<SourceFieldMarks, 4> marks {};
    const int count = std::clamp(list.count, 0, modulationSlotCount);
    for (int i = 0; i < count; ++i)
    {
        const std::int32_t row = list.entries[static_cast<std::size_t>(i)].row;
        if (row < 0 || row >= additionalModRowCount)
            continue;
        const float* floatField = additionalModParameter(parameters, row);
        const std::int32_t* integerField = floatField == nullptr ? additionalModIntegerParameter(parameters, row) : nullptr;
        for (std::size_t k = 0; k < marks.size(); ++k)
            if (floatField != nullptr ? marks[k].markIn(parameters.oscillatorSources[k], floatField)
                                      : marks[k].markIn(parameters.oscillatorSources[k], integerField))
                break;
    }
    return marks;
}

constexpr std::uint32_t routedOtherFields = 1u << 31;

// The LFOs (bit n), MSEGs (bit 8 + m) and exciters (bit 12 + e) whose inputs
// the listed rows write: their records and, for an LFO, its level, rate
// position, law, grid and (LFO 5..8) flag; routedOtherFields when a row
// writes anything else than those and the oscillators' source records.
std::uint32_t routedDerivedObjectsOf(SynthVoiceParameters& parameters, const AdditionalModulation& list) noexcept
{
    const auto inside = [](std::uintptr_t at, const auto& object) {
        const auto base = reinterpret_cast<std::uintptr_t>(&object);
        return at >= base && at < base + sizeof(object);
    };
    std::uint32_t objects = 0u;
    const int count = std::clamp(list.count, 0, modulationSlotCount);
    for (int i = 0; i < count; ++i)
    {
        const std::int32_t row = list.entries[static_cast<std::size_t>(i)].row;
        if (row < 0 || row >= additionalModRowCount)
            continue;
        const void* field = additionalModParameter(parameters, row);
        if (field == nullptr)
            field = additionalModIntegerParameter(parameters, row);
        if (field == nullptr)
        {
            objects |= routedOtherFields;
            continue;
        }
        const auto at = reinterpret_cast<std::uintptr_t>(field);
        const std::uint32_t before = objects;
        for (std::size_t n = 0; n < parameters.lfos.size(); ++n)
            if (inside(at, parameters.lfos[n]) || inside(at, parameters.lfoLevels[n])
                || inside(at, parameters.lfoRateBase[n]) || inside(at, parameters.lfoRateLaw[n])
                || inside(at, parameters.lfoSyncGrid[n]) || (n >= 4 && inside(at, parameters.lfoFlags[n - 4])))
                objects |= 1u << n;
        for (std::size_t m = 0; m < parameters.msegs.size(); ++m)
            if (inside(at, parameters.msegs[m]))
                objects |= 1u << (8 + m);
        for (std::size_t e = 0; e < parameters.excitations.size(); ++e)
            if (inside(at, parameters.excitations[e]))
                objects |= 1u << (12 + e);
        bool source = false;
        for (const auto& record : parameters.oscillatorSources)
            source = source || inside(at, record);
        if (objects == before && !source)
            objects |= routedOtherFields;
    }
    return objects;
}

// The fields of a source record the unison layout and the tuning read
// besides their caches' keys: engine, synthesis core, stacking switch,
// wave-circuit controls, chord stacking and voicing, ratio pitch and offset.
const SourceFieldMarks& sourceLayoutFields() noexcept
{
    static const SourceFieldMarks marks = [] {
        countTableBuild();
        SourceFieldMarks m;
        const OscillatorSourceParameters r;
        const auto markBytes = [&m, &r](const void* field, std::size_t size) {
            const auto offset = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(field)
                                                         - reinterpret_cast<std::uintptr_t>(&r));
            for (std::size_t at = offset & ~std::size_t { 3 }; at < offset + size; at += 4)
                m.mark(at, false);
        };
        markBytes(&r.engine, sizeof(r.engine));
        markBytes(&r.synthesisCore, sizeof(r.synthesisCore));
        markBytes(&r.waveCircuitEnabled, sizeof(r.waveCircuitEnabled));
        markBytes(&r.waveCircuit, sizeof(r.waveCircuit));
        markBytes(&r.spectrumChordStack, sizeof(r.spectrumChordStack));
        markBytes(&r.zadedChordVoicing, sizeof(r.zadedChordVoicing));
        markBytes(&r.vectorPitchRatio, sizeof(r.vectorPitchRatio));
        markBytes(&r.vectorPitchHz, sizeof(r.vectorPitchHz));
        return m;
    }();
    return marks;
}

bool sharesField(const SourceFieldMarks& a, const SourceFieldMarks& b) noexcept
{
    for (std::size_t i = 0; i < SourceFieldMarks::maskCount; ++i)
        if ((a.marked[i] & b.marked[i]) != 0u)
            return true;
    return false;
}

struct KeptCaches
{
    bool filters = false;
    bool unisonAndTuning = false;
};

// Which caches still hold when the route list changes between intakes: the
// fields a route of this list or the last one writes are the only ones that
// can differ from what the caches saw. The filter set-up reads no generator,
// exciter or source field; the unison layout and the tuning read the source
// fields above.
KeptCaches keptCachesOf(std::uint32_t objects, const std::array<SourceFieldMarks, 4>& routed, std::uint32_t lastObjects,
                        const std::array<SourceFieldMarks, 4>& lastSources) noexcept
{
    KeptCaches kept;
    if (((objects | lastObjects) & routedOtherFields) != 0u)
        return kept;
    kept.filters = true;
    const auto& layout = sourceLayoutFields();
    for (std::size_t k = 0; k < routed.size(); ++k)
        if (sharesField(routed[k], layout) || sharesField(lastSources[k], layout))
            return kept;
    kept.unisonAndTuning = true;
    return kept;
}

// The same rows in the same order (the values may differ).
bool sameRows(const AdditionalModulation& a, const AdditionalModulation& b, std::int32_t rememberedCount) noexcept
{
    if (a.count != rememberedCount)
        return false;
    for (int i = 0; i < a.count; ++i)
        if (a.entries[static_cast<std::size_t>(i)].row != b.entries[static_cast<std::size_t>(i)].row)
            return false;
    return true;
}

bool sameList(const AdditionalModulation& a, const AdditionalModulation& b, std::int32_t rememberedCount) noexcept
{
    if (a.count != rememberedCount)
        return false;
    for (int i = 0; i < a.count; ++i)
    {
        const auto& x = a.entries[static_cast<std::size_t>(i)];
        const auto& y = b.entries[static_cast<std::size_t>(i)];
        if (x.row != y.row || std::bit_cast<std::uint32_t>(x.value) != std::bit_cast<std::uint32_t>(y.value))
            return false;
    }
    return true;
}
} // namespace

void Voice::refreshFromAdditionalModulation(const AdditionalModulation& list, bool afterIntake, std::uint32_t routedObjects,
                                            const std::array<SourceFieldMarks, oscillatorCount>& routed) noexcept
{
    controlInputsTouched = true;
    // Everything an additional destination can reach is derived again from the
    // modulated copy: smoothers, generators, clouds, exciters, sources, phases.
    // Between intakes the generators and exciters hold the last refresh's
    // records, which differ from these only where the routes of that refresh
    // or this one write: only those objects take their records again.
    const bool idle = !isActive();
    const bool whole = afterIntake || controlSkipDisabled || !refreshedDerivedHeld || idle != refreshedWhileIdle;
    const std::uint32_t stale = whole ? ~0u : routedObjects | routedDerivedObjects;
    // No smoother reads those records: when both refreshes wrote only them, a
    // sounding voice's smoothers would be handed the targets they hold.
    if ((stale & routedOtherFields) != 0u || !smoothersInitialised || idle)
        initialiseOrRetargetSmoothers();
    if (whole)
        updateModulationGeneratorParameters();
    else if ((stale & 0xFFFu) != 0u)
        applyModulationGeneratorParameters(stale);
    envelopeVelocity[0] = parameters.velocityAmount;
    for (std::size_t i = 1; i < 4; ++i)
        envelopeVelocity[i] = parameters.envelopes[i - 1].velocity;
    doraziAmountSmoother.setTarget(std::isfinite(parameters.doraziAmount) ? std::clamp(parameters.doraziAmount, 0.0f, 1.0f)
                                                                          : 0.0f);
    for (auto& cloud : doraziClouds)
        cloud.setSettings(parameters.doraziAmount, parameters.doraziSize, parameters.doraziSpread, parameters.doraziTravel);
    smoothers.soundDnaMotion.setTarget(std::clamp(parameters.homePerformance.soundDnaMotion, 0.0f, 1.0f));
    for (std::size_t i = 0; i < exciters.size(); ++i)
        if ((stale & (1u << (12 + i))) != 0u)
            exciters[i].setParameters(parameters.excitations[i]);
    refreshedDerivedHeld = true;
    refreshedWhileIdle = idle;
    routedDerivedObjects = routedObjects;
    followFmBankDepths();
    // Source records: after an intake every copy takes its whole record. Between
    // intakes only the fields routes wrote can differ from what the copies
    // hold, so only those (written now or at the last refresh) are compared.
    // Between intakes only the copies that sound take them (the others when
    // they start sounding).
    const int sounding = std::clamp(unison.largestCount, 1, maxUnisonVoices);
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        const auto& record = parameters.oscillatorSources[k];
        const auto& fm = parameters.fmOwnBank[k] ? parameters.oscillatorFm4[k] : parameters.fm4;
        const std::span<Oscillator> all(oscillators[k]);
        const auto copies = afterIntake ? all : all.first(static_cast<std::size_t>(std::min(sounding, currentCopies[k])));
        const auto& held = copies.front().sourceParameters();
        if (afterIntake || !sourcesHeldExactly[k])
        {
            Oscillator::setUnisonSourceParameters(copies, record, fm);
            currentCopies[k] = static_cast<std::int32_t>(copies.size());
            if (afterIntake)
            {
                // FM operators take their record at every refresh; other
                // copies may keep a clamped value that never compares equal.
                OscillatorSourceParameters probe = record;
                routed[k].copy(held, probe);
                sourcesHeldExactly[k] = held.engine != static_cast<std::int32_t>(SourceEngine::fmOperators) && probe == held;
            }
        }
        else
        {
            SourceFieldMarks moved = routedSourceFields[k];
            moved.add(routed[k]);
            if (moved.any())
            {
                Oscillator::setUnisonSourceFields(copies, record, fm, moved);
                currentCopies[k] = static_cast<std::int32_t>(copies.size());
                // A field no route writes any more must hold the record's value again.
                sourcesHeldExactly[k] = held.engine != static_cast<std::int32_t>(SourceEngine::fmOperators)
                                        && moved.without(routed[k]).same(record, held);
            }
        }
        routedSourceFields[k] = routed[k];
    }

    const auto& rows = additionalRows();
    const float random = listValue(list, rows.randomPhase);
    const float spread = listValue(list, rows.phaseSpread);
    const float divisor = static_cast<float>(std::max(parameters.unisonVoices, 2) - 1);
    // target = base + 0.5 random detune[k] + spread (k / divisor - 0.5), the
    // copies' two terms taken once for the four slots.
    std::array<float, maxUnisonVoices> randomTerms, spreadTerms;
    for (std::size_t k = 0; k < maxUnisonVoices; ++k)
    {
        randomTerms[k] = 0.5f * random * unisonRandomDetune[k];
        spreadTerms[k] = spread * (static_cast<float>(k) / divisor - 0.5f);
    }
    std::uint32_t moved = 0u; // magnitude bits: any target but +-0 (a NaN too) moves
    for (std::size_t slot = 0; slot < oscillatorCount; ++slot)
    {
        const float base = listValue(list, rows.phase[slot]);
        auto& targets = phaseTargets[slot];
#pragma GCC unroll 1 // (left rolled, it vectorises)
        for (std::size_t k = 0; k < maxUnisonVoices; ++k)
        {
            const float target = base + randomTerms[k] + spreadTerms[k];
            targets[k] = target;
            moved |= std::bit_cast<std::uint32_t>(target) & 0x7fffffffu;
        }
    }
    phaseGlide = phaseGlide || moved != 0u;
}

void Voice::bringSoundingCopiesCurrent() noexcept
{
    const int sounding = std::clamp(unison.largestCount, 1, maxUnisonVoices);
    bool behind = false;
    for (const std::int32_t current : currentCopies)
        behind = behind || current < sounding;
    if (!behind)
        return;
    // The records the last refresh handed out: outside a control block's
    // modulation, the parameters under the list it applied (an intake since
    // then gave every copy its record).
    std::optional<VoiceScopedModulation> scoped;
    if (!parametersModulated && rememberedAdditional.count > 0)
        scoped.emplace(parameters, rememberedAdditional);
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        const auto& fm = parameters.fmOwnBank[k] ? parameters.oscillatorFm4[k] : parameters.fm4;
        for (int c = currentCopies[k]; c < sounding; ++c)
            Oscillator::setUnisonSourceParameters(std::span<Oscillator>(&oscillators[k][static_cast<std::size_t>(c)], 1),
                                                  parameters.oscillatorSources[k], fm);
        currentCopies[k] = std::max(currentCopies[k], sounding);
    }
}

void Voice::readControlInputs(ControlInputs& inputs) const noexcept
{
    const auto& s = smoothers;
    inputs.currentPitch = currentPitch;
    inputs.pitchBend = pitchBendSemitones;
    inputs.slot = slotIndex;
    inputs.modulatedUnisonCount = modulatedUnisonCount;
    inputs.unisonCountModulated = unisonCountModulated ? 1 : 0;
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        inputs.oscPan[k] = s.oscPan[k].current;
    readFilterInputs(inputs);
    inputs.frame = modulationFrame;
}

void Voice::readFilterInputs(ControlInputs& inputs) const noexcept
{
    const auto& s = smoothers;
    for (std::size_t i = 0; i < 2; ++i)
    {
        inputs.filter12[i] = s.filterCutoff[i].current;
        inputs.filter12[2 + i] = s.filterResonance[i].current;
        inputs.filter12[4 + i] = s.filterCutoffSpread[i].current;
        inputs.filter12[6 + i] = s.filterStereoSwitch[i].current;
        inputs.filter34[i] = s.filter34Cutoff[i].current;
        inputs.filter34[2 + i] = s.filter34Resonance[i].current;
        inputs.filter34[4 + i] = s.filter34Drive[i].current;
        inputs.filter34[6 + i] = s.filter34Mix[i].current;
    }
}

namespace
{
// Bits of the frame fields from..to (exclusive) equal in both frames.
template <typename From, typename To>
bool sameFields(const VoiceModulationFrame& a, const VoiceModulationFrame& b, From VoiceModulationFrame::*from,
                To VoiceModulationFrame::*to) noexcept
{
    const auto* start = reinterpret_cast<const unsigned char*>(&(a.*from));
    const auto size = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&(a.*to)) - start);
    return std::memcmp(start, reinterpret_cast<const unsigned char*>(&(b.*from)), size) == 0;
}

std::uint32_t bitsOf(float v) noexcept
{
    return std::bit_cast<std::uint32_t>(v);
}
} // namespace

bool Voice::controlStepsComparable() const noexcept
{
    // Anything re-derived outside the control block (parameter intake, a note,
    // a reset, a quality or bank change, a glide step) either calls one of the
    // steps, which marks the inputs touched, or clears one of the caches.
    if (!controlInputsRecorded || controlInputsTouched || controlSkipDisabled || unisonCountPending)
        return false;
    if (!unison.cacheValid || !unison.tuningCacheValid)
        return false;
    // The grain clouds' base frequencies are recomputed by every tuning step.
    if (parameters.doraziAmount > 0.0f || doraziAmountSmoother.current > 0.0f)
        return false;
    // Pitch, bend, slot, unison count and pans, bit for bit.
    const auto& last = controlInputs;
    const auto& s = smoothers;
    std::uint64_t diff = std::bit_cast<std::uint64_t>(currentPitch) ^ std::bit_cast<std::uint64_t>(last.currentPitch);
    diff |= bitsOf(pitchBendSemitones) ^ bitsOf(last.pitchBend);
    diff |= static_cast<std::uint32_t>(slotIndex ^ last.slot);
    diff |= static_cast<std::uint32_t>(modulatedUnisonCount ^ last.modulatedUnisonCount);
    diff |= static_cast<std::uint32_t>((unisonCountModulated ? 1 : 0) ^ last.unisonCountModulated);
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        diff |= bitsOf(s.oscPan[k].current) ^ bitsOf(last.oscPan[k]);
    return diff == 0u;
}

bool Voice::filterInputsUnchanged() const noexcept
{
    if (!filterConfigurationValid || !filter12InputsValid)
        return false;
    if ((parameters.filter34Input != 0 || filter3InUse || filter4InUse) && !filter34InputsValid)
        return false;
    const auto& last = controlInputs;
    const auto& s = smoothers;
    std::uint32_t diff = 0u;
    for (std::size_t i = 0; i < 2; ++i)
    {
        diff |= bitsOf(s.filterCutoff[i].current) ^ bitsOf(last.filter12[i]);
        diff |= bitsOf(s.filterResonance[i].current) ^ bitsOf(last.filter12[2 + i]);
        diff |= bitsOf(s.filterCutoffSpread[i].current) ^ bitsOf(last.filter12[4 + i]);
        diff |= bitsOf(s.filterStereoSwitch[i].current) ^ bitsOf(last.filter12[6 + i]);
        diff |= bitsOf(s.filter34Cutoff[i].current) ^ bitsOf(last.filter34[i]);
        diff |= bitsOf(s.filter34Resonance[i].current) ^ bitsOf(last.filter34[2 + i]);
        diff |= bitsOf(s.filter34Drive[i].current) ^ bitsOf(last.filter34[4 + i]);
        diff |= bitsOf(s.filter34Mix[i].current) ^ bitsOf(last.filter34[6 + i]);
    }
    return diff == 0u;
}

void Voice::runControlBlock() noexcept
{
    // The scoped modulation's save tables are large: only a block with
    // additional modulation builds them.
    if (modulationMatrix.additionalRouteCount > 0 || additionalHasEntries)
    {
        controlComparable = false;
        runModulatedControlBlock();
        controlSettled = false;
        controlInputsRecorded = false; // the parameter copy was modulated
        return;
    }

    // Comparable: since the last control block no step ran and no cache was
    // cleared, so the parameters, details, unison random tables and the
    // generators' and oscillators' own settings are those it saw; pitch, bend,
    // slot and pans are the same bits. A step whose own inputs are the same
    // bits then hands every object the values it holds (or hits its cache
    // again): finishControlBlock skips it.
    controlComparable = controlStepsComparable();
    const bool frameSame = controlFrameSame(controlComparable);

    // Settled: running the steps again would copy the same frame into
    // controlFrame and change nothing: only the wobble (motionPhase moves)
    // and the countdown do.
    if (controlBlockSettles(frameSame))
    {
        motionWobble = motionWobbleAt(smoothers.soundDnaMotion.current, motionPhase);
        controlCountdown = tuningInterval;
        ++controlBlocksSkipped;
        return;
    }

    if (controlBlockRetunesFiltersOnly(frameSame))
    {
        runFilterControlBlock();
        return;
    }

    controlStepRedone = false;
    finishControlBlock();
    controlComparable = false;
    readControlInputs(controlInputs);
    controlInputsRecorded = true;
    controlSettled = !controlStepRedone;
    controlInputsTouched = false;
}

bool Voice::controlFrameSame(bool comparable) const noexcept
{
    return comparable && std::memcmp(&modulationFrame, &controlInputs.frame, sizeof(VoiceModulationFrame)) == 0;
}

bool Voice::controlBlockSettles(bool frameSame) const noexcept
{
    // The last block also found nothing to redo and every input, the whole
    // frame included, is the same.
    return frameSame && controlSettled && filterInputsUnchanged();
}

bool Voice::controlBlockRetunesFiltersOnly(bool frameSame) const noexcept
{
    // The same frame (comparable inputs), and the unison and tuning steps hit
    // their caches last time: of finishControlBlock's steps only the filters'
    // may find moved inputs (their smoothers glide).
    return frameSame && unisonStepQuiet && tuningStepQuiet;
}

void Voice::runFilterControlBlock() noexcept
{
    // What finishControlBlock does here: the frame copy, master tuning and
    // octave contours give controlFrame and masterTuning the values they
    // hold; the envelope times, LFO, unison, character and tuning steps find
    // their inputs unchanged; no unison count is pending (comparable).
    controlStepRedone = false;
    motionWobble = motionWobbleAt(smoothers.soundDnaMotion.current, motionPhase);
    updateFilterParameters(true);
    controlCountdown = tuningInterval;
    controlComparable = false;

    // Of the recorded inputs only the filter smoothers can differ.
    readFilterInputs(controlInputs);
    controlSettled = !controlStepRedone;
    controlInputsTouched = false;
    ++filterControlBlocks;
}

[[gnu::noinline]] void Voice::runModulatedControlBlock() noexcept
{
    // Additional modulation, in force until the end of the block.
    AdditionalModulation list;
    modulationMatrix.evaluateAdditional(modulationSources, tuningInterval, list);

    // The unison count follows its modulation only in a note's first block.
    const auto& rows = additionalRows();
    for (int i = 0; i < list.count; ++i)
    {
        auto& entry = list.entries[static_cast<std::size_t>(i)];
        if (entry.row != rows.unisonVoices)
            continue;
        if (unisonCountPending)
        {
            const auto& descriptor = additionalModDescriptors[static_cast<std::size_t>(entry.row)];
            const float value = additionalModulatedValue(static_cast<float>(parameters.unisonVoices), entry.value, descriptor);
            modulatedUnisonCount = static_cast<std::int32_t>(std::lround(value));
            unisonModulationValid = true;
            unisonCountModulated = true;
        }
        entry.value = unisonModulationValid
                          ? static_cast<float>(modulatedUnisonCount - parameters.unisonVoices) / 7.0f
                          : 0.0f;
    }

    // (In place: an optional of it would be zero-filled at every block.)
    const VoiceScopedModulation scoped(parameters, list);
    if (!sameList(list, rememberedAdditional, additionalEntryCount))
    {
        const bool afterIntake = additionalEntryCount < 0;
        const bool idle = !isActive();
        const bool whole = afterIntake || controlSkipDisabled || !refreshedDerivedHeld || idle || idle != refreshedWhileIdle;
        // The routed fields follow the rows alone: a list with the last
        // one's rows (only values moved) reaches what the last refresh found.
        const bool rowsSame = sameRows(list, rememberedAdditional, additionalEntryCount);
        const std::uint32_t objects = rowsSame ? routedDerivedObjects : routedDerivedObjectsOf(parameters, list);
        const auto sources = rowsSame ? routedSourceFields : routedSourceFieldsOf(parameters, list);
        const KeptCaches kept = whole ? KeptCaches {} : keptCachesOf(objects, sources, routedDerivedObjects, routedSourceFields);
        rememberedAdditional = list;
        additionalEntryCount = list.count;
        if (!kept.filters)
            filterConfigurationValid = false;
        if (!kept.unisonAndTuning)
        {
            unison.cacheValid = false;
            unison.tuningCacheValid = false;
        }
        graphRefreshRequested = true;
        refreshFromAdditionalModulation(list, afterIntake, objects, sources);
    }
    additionalHasEntries = list.count > 0;
    parametersModulated = true;
    finishControlBlock();
    parametersModulated = false;
    // The filter plan saw the modulated parameter copy, restored at the end of
    // the block: it stands when the list's routes write only generator,
    // exciter and source fields, none of which the filters read.
    if (controlSkipDisabled || !refreshedDerivedHeld || (routedDerivedObjects & routedOtherFields) != 0u)
        filter12Retune.valid = false;
}

void Voice::applyLfoModulation() noexcept
{
    for (std::size_t i = 0; i < 4; ++i)
        lfos[i].setRateModulationOctaves(controlFrame.lfoRate[i]);
    for (std::size_t i = 0; i < lfoCount; ++i)
    {
        const float base = parameters.lfoRateBase[i];
        if (base >= 0.0f)
        {
            const float position = base + controlFrame.lfoRateTarget[i];
            lfos[i].setRateContour(std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : std::min(base, 1.0f),
                                   parameters.lfoRateLaw[i] != 0, std::clamp(parameters.lfoSyncGrid[i], 0, 3));
        }
    }
    for (std::size_t i = 0; i < 4; ++i)
    {
        lfos[i].setPhaseModulationCycles(controlFrame.lfoPhase[i]);
        lfos[i].setAmountModulation(controlFrame.lfoAmount[i]);
    }
}

void Voice::finishControlBlock() noexcept
{
    // Did any envelope time modulation move?
    const bool envelopeTimesMoved = !sameValues(modulationFrame.envTime, controlFrame.envTime);

    // Control-rate copy of the frame.
    controlFrame = modulationFrame;

    // Master tuning.
    const float tuning = parameters.masterTuningSemitones;
    masterTuning = std::isfinite(tuning) ? std::clamp(tuning, -128.0f, 128.0f) : 0.0f;

    // Octave contours move the slot's pitch modulation by whole octaves.
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        const float c = parameters.octaveContour[k];
        if (c == 0.0f || !std::isfinite(c))
            continue;
        const int b = std::clamp(parameters.discreteOctaveBase[k], -4, 4);
        const float x = static_cast<float>(b + 4) / 8.0f + c;
        const int i = x <= 0.0f ? 0 : std::min(static_cast<int>(9.0f * std::min(x, 1.0f)), 8);
        controlFrame.oscPitch[k] += static_cast<float>(12 * (i - b) - 48);
    }

    // Envelopes.
    if (envelopeTimesMoved)
    {
        updateEnvelopeParameters();
        controlStepRedone = true;
    }

    // Steps whose inputs are the bits of the last block hand out what their
    // objects hold already (see runControlBlock).
    const bool comparable = controlComparable;
    const auto& before = controlInputs.frame;
    const auto& now = modulationFrame;
    using Frame = VoiceModulationFrame;

    // LFO modulation: rate, rate position, phase and amount.
    if (!(comparable && sameFields(now, before, &Frame::lfoRate, &Frame::envAmount)))
        applyLfoModulation();

    // Motion wobble.
    motionWobble = motionWobbleAt(smoothers.soundDnaMotion.current, motionPhase);

    // Unison, unless its frame inputs and the last result stand.
    const bool unisonSame = comparable && unisonStepQuiet
                            && sameFields(now, before, &Frame::unisonDetune, &Frame::oscCharacter)
                            && sameFields(now, before, &Frame::oscPan, &Frame::oscLevel);
    if (!unisonSame)
        updateUnisonConfiguration();

    // Character and drift of every sounding copy.
    if (!(unisonSame && sameFields(now, before, &Frame::oscCharacter, &Frame::lfoRate)))
    {
        const int largest = std::clamp(unison.largestCount, 1, maxUnisonVoices);
        for (std::size_t k = 0; k < oscillatorCount; ++k)
            for (int c = 0; c < largest; ++c)
                oscillators[k][static_cast<std::size_t>(c)].setSourceOffsets(controlFrame.oscCharacter[k],
                                                                              controlFrame.oscDrift[k]);
    }

    // Tuning.
    if (!(unisonSame && tuningStepQuiet && sameFields(now, before, &Frame::oscPitch, &Frame::oscPan)
          && bitsOf(now.allOscPitch) == bitsOf(before.allOscPitch)))
        updateOscillatorTuning();

    // A note whose unison count was pending starts its phases now.
    if (unisonCountPending && unisonModulationValid)
    {
        resetOscillatorPhases();
        controlStepRedone = true;
    }
    unisonCountPending = false;

    // Filters, then reload the countdown.
    updateFilterParameters(true);
    controlCountdown = tuningInterval;
}

void prepareVoiceControlRows() noexcept
{
    (void) additionalRows();
    (void) sourceLayoutFields();
}
} // namespace tembra
