// Control block of a voice: the work that does not need audio rate, run once
// per tuningInterval internal samples (every 8 host samples at any quality).
// It applies the voice's additional modulation to its parameter copy for the
// length of the block (restored at its end), takes the control-rate copy of
// the modulation frame, the master tuning,
// the noise colour filters and sample ratio, octave contours, envelope and LFO
// modulation, the motion wobble, unison, per-copy character and drift, tuning
// and the filter configuration. The first internal sample of a note runs it.
#include "engine/voice/Voice.h"

#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/modulation/AdditionalModValue.h"
#include "engine/modulation/ScopedAdditionalModulation.h"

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
    static const AdditionalRows rows {
        additionalModParameterIndex("unisonVoices"),
        { additionalModParameterIndex("phaseDegrees"), additionalModParameterIndex("osc2PhaseDegrees"),
          additionalModParameterIndex("osc3PhaseDegrees"), additionalModParameterIndex("osc4PhaseDegrees") },
        additionalModParameterIndex("randomPhase"),
        additionalModParameterIndex("unisonPhaseSpread")
    };
    return rows;
}

float listValue(const AdditionalModulation& list, std::int32_t row) noexcept
{
    for (int i = 0; i < list.count; ++i)
        if (list.entries[static_cast<std::size_t>(i)].row == row)
            return list.entries[static_cast<std::size_t>(i)].value;
    return 0.0f;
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

void Voice::refreshFromAdditionalModulation(const AdditionalModulation& list) noexcept
{
    controlInputsTouched = true;
    // Everything an additional destination can reach is derived again from the
    // modulated copy: smoothers, generators, clouds, exciters, sources, phases.
    initialiseOrRetargetSmoothers();
    updateModulationGeneratorParameters();
    envelopeVelocity[0] = parameters.velocityAmount;
    for (std::size_t i = 1; i < 4; ++i)
        envelopeVelocity[i] = parameters.envelopes[i - 1].velocity;
    doraziAmountSmoother.setTarget(std::isfinite(parameters.doraziAmount) ? std::clamp(parameters.doraziAmount, 0.0f, 1.0f)
                                                                          : 0.0f);
    for (auto& cloud : doraziClouds)
        cloud.setSettings(parameters.doraziAmount, parameters.doraziSize, parameters.doraziSpread, parameters.doraziTravel);
    smoothers.soundDnaMotion.setTarget(std::clamp(parameters.homePerformance.soundDnaMotion, 0.0f, 1.0f));
    for (std::size_t i = 0; i < exciters.size(); ++i)
        exciters[i].setParameters(parameters.excitations[i]);
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        Oscillator::setUnisonSourceParameters(oscillators[k], parameters.oscillatorSources[k],
                                              parameters.fmOwnBank[k] ? parameters.oscillatorFm4[k] : parameters.fm4);

    const auto& rows = additionalRows();
    const float random = listValue(list, rows.randomPhase);
    const float spread = listValue(list, rows.phaseSpread);
    const float divisor = static_cast<float>(std::max(parameters.unisonVoices, 2) - 1);
    for (std::size_t slot = 0; slot < oscillatorCount; ++slot)
    {
        const float base = listValue(list, rows.phase[slot]);
        for (std::size_t k = 0; k < maxUnisonVoices; ++k)
        {
            const float target = base + 0.5f * random * unisonRandomDetune[k]
                                 + spread * (static_cast<float>(k) / divisor - 0.5f);
            phaseTargets[slot][k] = target;
            phaseGlide = phaseGlide || target != 0.0f;
        }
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
    inputs.frame = modulationFrame;
}

bool Voice::controlBlockSkippable() const noexcept
{
    // Anything re-derived outside the control block (parameter intake, a note,
    // a reset, a quality or bank change, a glide step) either calls one of the
    // steps, which marks the inputs touched, or clears one of the caches.
    if (!controlSettled || controlInputsTouched || controlSkipDisabled || unisonCountPending)
        return false;
    if (!unison.cacheValid || !unison.tuningCacheValid || !filterConfigurationValid || !filter12InputsValid)
        return false;
    if ((parameters.filter34Input != 0 || filter3InUse || filter4InUse) && !filter34InputsValid)
        return false;
    // The grain clouds' base frequencies are recomputed by every tuning step.
    if (parameters.doraziAmount > 0.0f || doraziAmountSmoother.current > 0.0f)
        return false;
    // What moves between blocks without a call: pitch, bend, smoothers, the frame.
    const auto& last = controlInputs;
    const auto& s = smoothers;
    auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    bool equal = std::bit_cast<std::uint64_t>(currentPitch) == std::bit_cast<std::uint64_t>(last.currentPitch)
                 && same(pitchBendSemitones, last.pitchBend) && slotIndex == last.slot
                 && modulatedUnisonCount == last.modulatedUnisonCount
                 && (unisonCountModulated ? 1 : 0) == last.unisonCountModulated;
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        equal = equal && same(s.oscPan[k].current, last.oscPan[k]);
    for (std::size_t i = 0; i < 2; ++i)
        equal = equal && same(s.filterCutoff[i].current, last.filter12[i])
                && same(s.filterResonance[i].current, last.filter12[2 + i])
                && same(s.filterCutoffSpread[i].current, last.filter12[4 + i])
                && same(s.filterStereoSwitch[i].current, last.filter12[6 + i])
                && same(s.filter34Cutoff[i].current, last.filter34[i])
                && same(s.filter34Resonance[i].current, last.filter34[2 + i])
                && same(s.filter34Drive[i].current, last.filter34[4 + i])
                && same(s.filter34Mix[i].current, last.filter34[6 + i]);
    return equal && std::memcmp(&modulationFrame, &last.frame, sizeof(VoiceModulationFrame)) == 0;
}

void Voice::runControlBlock() noexcept
{
    // The scoped modulation's save tables are large: only a block with
    // additional modulation builds them.
    if (modulationMatrix.additionalRouteCount > 0 || additionalHasEntries)
    {
        runModulatedControlBlock();
        controlSettled = false;
        return;
    }

    // A settled block. The last full block saw these same inputs (bit for bit)
    // and found every cache hit and no envelope time moved; since then no step
    // ran and no cache was cleared, so the parameters, details, unison random
    // tables and the generators' and oscillators' own settings are those it
    // saw. Running the steps again would copy the same frame into controlFrame,
    // hand every LFO and oscillator the values it holds, hit the unison, tuning
    // and filter caches again (the same bits compare the same) and leave the
    // pending unison count alone: only the wobble (motionPhase moves) and the
    // countdown change.
    if (controlBlockSkippable())
    {
        const float motion = smoothers.soundDnaMotion.current;
        motionWobble = motion > 0.0f ? static_cast<float>(0.28 * motion * std::sin(twoPi * motionPhase)) : 0.0f;
        controlCountdown = tuningInterval;
        ++controlBlocksSkipped;
        return;
    }

    controlStepRedone = false;
    finishControlBlock();
    readControlInputs(controlInputs);
    controlSettled = !controlStepRedone;
    controlInputsTouched = false;
}

[[gnu::noinline]] void Voice::runModulatedControlBlock() noexcept
{
    // Additional modulation, in force until the end of the block.
    std::optional<VoiceScopedModulation> scoped;
    {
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

        scoped.emplace(parameters, list);
        if (!sameList(list, rememberedAdditional, additionalEntryCount))
        {
            rememberedAdditional = list;
            additionalEntryCount = list.count;
            filterConfigurationValid = false;
            unison.cacheValid = false;
            unison.tuningCacheValid = false;
            graphRefreshRequested = true;
            refreshFromAdditionalModulation(list);
        }
        additionalHasEntries = list.count > 0;
    }
    finishControlBlock();
}

void Voice::finishControlBlock() noexcept
{
    // Did any envelope time modulation move?
    bool envelopeTimesMoved = false;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t t = 0; t < 3; ++t)
            envelopeTimesMoved = envelopeTimesMoved || modulationFrame.envTime[i][t] != controlFrame.envTime[i][t];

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

    // LFO modulation: rate, rate position, phase and amount.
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

    // Motion wobble.
    const float motion = smoothers.soundDnaMotion.current;
    motionWobble = motion > 0.0f ? static_cast<float>(0.28 * motion * std::sin(twoPi * motionPhase)) : 0.0f;

    // Unison.
    updateUnisonConfiguration();

    // Character and drift of every sounding copy.
    const int largest = std::clamp(unison.largestCount, 1, maxUnisonVoices);
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        for (int c = 0; c < largest; ++c)
            oscillators[k][static_cast<std::size_t>(c)].setSourceOffsets(controlFrame.oscCharacter[k],
                                                                          controlFrame.oscDrift[k]);

    // Tuning.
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
} // namespace tembra
