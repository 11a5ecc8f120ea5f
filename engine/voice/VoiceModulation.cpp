// Per-voice modulation: the performance inputs the engine hands a voice, the
// routes a voice evaluates, the source record it fills every internal sample
// (its own LFOs, envelopes and MSEGs, or the engine's global ones, plus note,
// velocity, key, random, pressure, bend, vector and macro values), the matrix
// evaluation into the voice frame, the FM bank modulation values and the
// LFO-, MSEG- and oscillator-cycle retriggers of ENV 2..4.
//
// Generators nobody reads are advanced without computing their output; a
// voice without a per-voice route skips the matrix and keeps an empty frame.
#include "engine/voice/Voice.h"

#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/modulation/AdditionalModFields.h"
#include "engine/modulation/CustomScene.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
namespace
{
float clampUnit(float v) noexcept
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

float clampBipolar(float v) noexcept
{
    return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}

bool lfoPerVoice(const SynthVoiceParameters& p, int n) noexcept
{
    return p.lfos[static_cast<std::size_t>(n)].scope != 0;
}

bool msegPerVoice(const SynthVoiceParameters& p, int n) noexcept
{
    return p.msegs[static_cast<std::size_t>(n)].scope != 0;
}

// The scope a source is requested to run in: LFOs and MSEGs by their own setting.
ModulationScope requestedScope(ModSource s, const SynthVoiceParameters& p) noexcept
{
    auto of = [](bool perVoice) { return perVoice ? ModulationScope::perVoice : ModulationScope::global; };
    switch (s)
    {
    case ModSource::lfo1:
    case ModSource::lfo1LorenzZ: return of(lfoPerVoice(p, 0));
    case ModSource::lfo2:
    case ModSource::lfo2LorenzZ: return of(lfoPerVoice(p, 1));
    case ModSource::lfo3: return of(lfoPerVoice(p, 2));
    case ModSource::lfo4: return of(lfoPerVoice(p, 3));
    case ModSource::lfo5: return of(lfoPerVoice(p, 4));
    case ModSource::lfo6: return of(lfoPerVoice(p, 5));
    case ModSource::lfo7: return of(lfoPerVoice(p, 6));
    case ModSource::lfo8: return of(lfoPerVoice(p, 7));
    case ModSource::mseg1: return of(msegPerVoice(p, 0));
    case ModSource::mseg2: return of(msegPerVoice(p, 1));
    case ModSource::mseg3: return of(msegPerVoice(p, 2));
    case ModSource::mseg4: return of(msegPerVoice(p, 3));
    default: return ModulationScope::global;
    }
}

// Scene XY belongs to the scenes while the FX bank, or a CUSTOM bank that
// drives FX mixes only, takes it.
bool scenesOwnVectorXY(const HomePerformanceParameters& h) noexcept
{
    if (h.bank == 2)
        return true;
    if (h.bank != 3)
        return false;
    bool fx = false, synth = false;
    for (const auto& lane : h.customLanes)
    {
        fx = fx || (lane.target >= 43 && lane.target <= 58);
        synth = synth || (lane.target >= 1 && lane.target <= 42);
    }
    return fx && !synth;
}

// Bit of a source in the matrix's used-source set (codes above 63 have none).
bool usesSource(const ModulationMatrix& m, ModSource s) noexcept
{
    const auto code = static_cast<std::int32_t>(s);
    return code > 0 && code < 64 && (m.usedSources & (std::uint64_t { 1 } << code)) != 0;
}

// An envelope factor: -1..1 while the level field is at most 1, else 0..1.
float envelopeFactorClamp(float factor, float levelField) noexcept
{
    if (!std::isfinite(factor))
        return 0.0f;
    return (std::isfinite(levelField) && levelField <= 1.0f) ? std::clamp(factor, -1.0f, 1.0f)
                                                              : std::clamp(factor, 0.0f, 1.0f);
}

// A vector motion offset as the voice keeps it (-2..2), and the source value it gives.
float vectorOffset(float v) noexcept
{
    return std::isfinite(v) ? std::clamp(v, -2.0f, 2.0f) : 0.0f;
}

float vectorMotionSource(float offset) noexcept
{
    return clampBipolar(2.0f * offset);
}

float fractional(double p) noexcept
{
    if (!std::isfinite(p))
        return 0.0f;
    return static_cast<float>(p - std::floor(p));
}
} // namespace

ModulationSlots voiceOnlyModulationSlots(ModulationSlots slots, const SynthVoiceParameters& p) noexcept
{
    const bool sceneXY = scenesOwnVectorXY(p.homePerformance);
    for (auto& slot : slots)
    {
        const auto destination = static_cast<std::int32_t>(slot.destination);
        // LFO rate positions become LFO-rate targets.
        if (destination >= static_cast<std::int32_t>(ModDestination::lfo1RatePosition)
            && destination <= static_cast<std::int32_t>(ModDestination::lfo8RatePosition))
        {
            slot.destination = ModDestination::none;
            if (slot.fxDestination == FxModDestination::none)
                slot.lfoRateTarget = destination - static_cast<std::int32_t>(ModDestination::lfo1RatePosition) + 1;
        }
        // FX destinations never run per voice.
        slot.fxDestination = FxModDestination::none;
        // Rate targets of global LFOs.
        if (slot.lfoRateTarget >= 1 && slot.lfoRateTarget <= 8 && !lfoPerVoice(p, slot.lfoRateTarget - 1))
            slot.lfoRateTarget = 0;
        // Additional destinations by owner.
        const auto code = static_cast<std::int32_t>(slot.destination);
        if (code >= additionalModFirstCode && code < additionalModFirstCode + additionalModRowCount)
        {
            const std::int32_t owner = additionalModDescriptors[static_cast<std::size_t>(code - additionalModFirstCode)].owner;
            if (owner == 1)
                slot.enabled = false;
            else if (owner >= 2 && owner <= 5 && !lfoPerVoice(p, owner - 2))
                slot.enabled = false;
            else if (owner >= 6 && owner <= 9 && !msegPerVoice(p, owner - 6))
                slot.enabled = false;
        }
        // Scene XY.
        if (sceneXY
            && (slot.destination == ModDestination::vectorX || slot.destination == ModDestination::vectorY
                || slot.destination == ModDestination::vectorMorph))
        {
            const auto scope = combinedModRouteScope(slot.source, requestedScope(slot.source, p), slot.via,
                                                     requestedScope(slot.via, p));
            if (scope == ModulationScope::perVoice)
                slot.enabled = false;
        }
    }
    return slots;
}

void Voice::loadVoiceModulationSlots() noexcept
{
    controlInputsTouched = true;
    modulationMatrix.setSlots(voiceOnlyModulationSlots(parameters.modulationSlots, parameters));
}

void Voice::setChannelPerformanceModulators(float wheel, float pressure, float timbre, float selectedCc,
                                            const float* eightMacros) noexcept
{
    modWheel = clampUnit(wheel);
    channelPressure = clampUnit(pressure);
    mpeTimbre = clampUnit(timbre);
    midiCcValue = clampUnit(selectedCc);
    if (eightMacros != nullptr)
        for (std::size_t i = 0; i < macros.size(); ++i)
            macros[i] = clampUnit(eightMacros[i]);
}

void Voice::setPolyAftertouch(float value) noexcept
{
    polyAftertouch = clampUnit(value);
}

void Voice::setMpePressure(float value) noexcept
{
    mpePressure = clampUnit(value);
}

void Voice::setPitchBendSemitones(float semitones) noexcept
{
    pitchBendSemitones = std::isfinite(semitones) ? std::clamp(semitones, -96.0f, 96.0f) : 0.0f;
    if (isActive())
        updateOscillatorTuning();
}

void Voice::setVectorMotionOffsets(float x, float y) noexcept
{
    vectorMotionOffset = { vectorOffset(x), vectorOffset(y) };
}

void Voice::setGlobalModulationGenerators(float lfo1, float lfo2, float lfo3, float lfo4, float mseg1,
                                          float mseg2) noexcept
{
    auto& g = globalGenerators;
    g.lfo[0] = lfo1;
    g.lfo[1] = lfo2;
    g.lfo[2] = lfo3;
    g.lfo[3] = lfo4;
    g.mseg[0] = mseg1;
    g.mseg[1] = mseg2;
}

void Voice::takeGlobalInputs(const GlobalInputRow& row) noexcept
{
    setVectorMotionOffsets(row.vectorMotion[0], row.vectorMotion[1]);
    auto& g = globalGenerators;
    g.lfo = row.generators.lfo;
    g.mseg = row.generators.mseg;
    g.lorenzZ = row.generators.lorenzZ;
    if (row.phasesWanted)
        g.phase = row.generators.phase;
}

bool Voice::readsGlobalInputs() const noexcept
{
    // Whether anything the voice renders reads the global generators or the
    // vector motion offsets: routes from them (or from the custom scene
    // lanes, which follow the offsets), FM banks, envelope phase triggers.
    const auto& p = parameters;
    auto bit = [](ModSource s) { return std::uint64_t { 1 } << static_cast<std::int32_t>(s); };
    static constexpr ModSource lfoSources[8] = { ModSource::lfo1, ModSource::lfo2, ModSource::lfo3, ModSource::lfo4,
                                                 ModSource::lfo5, ModSource::lfo6, ModSource::lfo7, ModSource::lfo8 };
    static constexpr ModSource msegSources[4] = { ModSource::mseg1, ModSource::mseg2, ModSource::mseg3, ModSource::mseg4 };
    std::uint64_t global = bit(ModSource::vectorMotionX) | bit(ModSource::vectorMotionY);
    for (int n = 0; n < 8; ++n)
        if (!lfoPerVoice(p, n))
            global |= bit(lfoSources[n]);
    if (!lfoPerVoice(p, 0))
        global |= bit(ModSource::lfo1LorenzZ);
    if (!lfoPerVoice(p, 1))
        global |= bit(ModSource::lfo2LorenzZ);
    for (int m = 0; m < 4; ++m)
        if (!msegPerVoice(p, m))
            global |= bit(msegSources[m]);
    for (int lane = static_cast<int>(ModSource::customLane1); lane <= static_cast<int>(ModSource::customLane8); ++lane)
        global |= std::uint64_t { 1 } << lane;
    return (modulationMatrix.usedSources & global) != 0 || leanGenerators.envelopeTriggers
           || leanGenerators.fmReadsEnvelope || !leanGenerators.fmDepthsZero;
}

float Voice::curvedVelocity() const noexcept
{
    const float floor = clampUnit(details.velocityFloor);
    const float c = std::isfinite(details.velocityCurve) ? std::clamp(details.velocityCurve, -20.0f, 20.0f) : 0.0f;
    if (floor == 0.0f && c == 0.0f)
        return velocity;
    float v = clampUnit(velocity);
    if (std::fabs(c) >= 0.00001f)
        v = static_cast<float>(std::expm1(static_cast<double>(v) * c) / std::expm1(static_cast<double>(c)));
    return v * (1.0f - floor) + floor;
}

void Voice::updateLfoOutputDependencies() noexcept
{
    static constexpr ModSource lfoSources[4] = { ModSource::lfo1, ModSource::lfo2, ModSource::lfo3, ModSource::lfo4 };
    // A bank whose depth a row route reaches reads its LFO whatever its own depth.
    auto depthRouted = [this](const Fm4Parameters& bank) {
        for (const auto& slot : parameters.modulationSlots)
        {
            const auto code = static_cast<std::int32_t>(slot.destination);
            if (slot.enabled && slot.source != ModSource::none && code >= additionalModFirstCode
                && additionalModParameter(parameters, code - additionalModFirstCode) == &bank.modDepth)
                return true;
        }
        return false;
    };
    auto selects = [&depthRouted](const Fm4Parameters& bank, int n) {
        return bank.modSource == n && ((std::isfinite(bank.modDepth) && bank.modDepth != 0.0f) || depthRouted(bank));
    };
    for (int n = 1; n <= 4; ++n)
    {
        bool needed = usesSource(modulationMatrix, lfoSources[n - 1]) || selects(parameters.fm4, n);
        for (std::size_t k = 0; k < oscillatorCount; ++k)
            needed = needed || (parameters.fmOwnBank[k] && selects(parameters.oscillatorFm4[k], n));
        lfoNeeded[static_cast<std::size_t>(n - 1)] = needed;
    }

    // What the lean path runs, from the parameter copy.
    auto& lean = leanGenerators;
    lean = {};
    for (int n = 0; n < lfoCount; ++n)
        if (lfoPerVoice(parameters, n) && (n < 4 || parameters.lfoFlags[static_cast<std::size_t>(n - 4)] == 1))
            lean.lfoMask |= 1u << n;
    for (int n = 0; n < msegCount; ++n)
        if (msegPerVoice(parameters, n))
            lean.msegMask |= 1u << n;
    for (std::size_t i = 0; i < 4; ++i)
        if (parameters.audioFollow[i].enabled == 0)
            lean.envelopeMask |= 1u << (i + 4);
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        const Fm4Parameters& bank = parameters.fmOwnBank[k] ? parameters.oscillatorFm4[k] : parameters.fm4;
        lean.fmReadsEnvelope = lean.fmReadsEnvelope || (bank.modSource >= 5 && bank.modSource <= 7);
    }
    followFmBankDepths();
    for (std::size_t e = 0; e < 3; ++e)
        lean.envelopeTriggers = lean.envelopeTriggers || parameters.envelopeOscillatorTrigger[e] > 0
                                || parameters.envelopeTriggerSource[e] > 0;
}

// The FM bank depths the samples read, from the parameters in force: at an
// intake, and after a row route moved them (refreshFromAdditionalModulation).
void Voice::followFmBankDepths() noexcept
{
    auto& lean = leanGenerators;
    lean.fmDepthsZero = true;
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        const Fm4Parameters& bank = parameters.fmOwnBank[k] ? parameters.oscillatorFm4[k] : parameters.fm4;
        fmBankDepths[k] = clampBipolar(bank.modDepth);
        // A bank that selects no source targets 0 whatever its depth: its value stays +0.
        lean.fmDepthsZero = lean.fmDepthsZero && (fmBankDepths[k] == 0.0f || bank.modSource < 1);
    }
}

// The FM bank modulation values, smoothed over 15 ms; envValues holds ENV 2..4 at 1..3.
void Voice::updateFmBankValues(const std::array<float, 8>& lfoValues, const std::array<float, 8>& envValues) noexcept
{
    const auto& p = parameters;
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        const Fm4Parameters& bank = p.fmOwnBank[k] ? p.oscillatorFm4[k] : p.fm4;
        const float depth = fmBankDepths[k];
        if (depth == 0.0f && fmBankValues[k] == 0.0f)
        {
            fmBankValues[k] = 0.0f; // what the smoothing below gives: +0
            continue;
        }
        const int selector = bank.modSource;
        float value = 0.0f;
        if (selector >= 1 && selector <= 4)
            value = lfoValues[static_cast<std::size_t>(selector - 1)];
        else if (selector >= 5 && selector <= 7)
            value = envValues[static_cast<std::size_t>(selector - 4)];
        else if (selector >= 8 && selector <= 15)
            value = macros[static_cast<std::size_t>(selector - 8)];
        else if (selector >= 16)
            value = curvedVelocity();
        const float target = value * depth;
        fmBankValues[k] += fmBankSmoothing * (target - fmBankValues[k]);
        if (!std::isfinite(fmBankValues[k]))
            fmBankValues[k] = 0.0f;
    }
}

// The record's velocity, wheel, aftertouch, macros and the note, key, random,
// gate, bend, pressure, vector and custom lane values.
void Voice::fillPerformanceSources() noexcept
{
    auto& src = modulationSources;
    const auto& p = parameters;
    src.velocity = curvedVelocity();
    src.releaseVelocity = releaseVelocity;
    src.modWheel = modWheel;
    src.aftertouch = std::max(channelPressure, polyAftertouch);
    src.macros = macros;
    const float pitch = static_cast<float>(currentPitch);
    src.keyTrack = clampBipolar((pitch - 60.0f) / 60.0f);
    src.keyPosition = clampUnit((pitch + p.vectorPitchOffset) / 127.0f);
    src.noteRandom = clampBipolar(noteRandomSource);
    src.noteRandom2 = clampBipolar(noteRandom2Source);
    const bool odd = (age & 1u) != 0u;
    src.noteAlternate1 = odd ? 1.0f : 0.0f;
    src.noteAlternate2 = odd ? 0.0f : 1.0f;
    src.gate = keyDown ? 1.0f : 0.0f;
    const float range = p.mpeInput ? p.mpeMemberBendRange : p.pitchBendRange;
    src.pitchBend = clampBipolar(pitchBendSemitones / std::max(std::isfinite(range) ? range : 1.0f, 1.0f));
    src.channelPressure = channelPressure;
    src.polyPressure = polyAftertouch;
    src.mpePressure = mpePressure;
    src.mpeTimbre = mpeTimbre;
    src.midiCc = midiCcValue;
    src.vectorMotionX = vectorMotionSource(vectorMotionOffset[0]);
    src.vectorMotionY = vectorMotionSource(vectorMotionOffset[1]);

    // Custom scene lanes of the engine's home-scene state, once per control block.
    if (homeSceneState != nullptr && homeSceneState->performance.laneModulation)
    {
        if (controlCountdown <= 1)
            evaluateCustomModulationLanes(*homeSceneState, vectorMotionOffset[0], vectorMotionOffset[1],
                                          customLaneValues);
        src.customLanes = customLaneValues;
    }
    else
        src.customLanes = {};
}

// Nobody reads the source record (no route, no telemetry, no hand-over to the
// engine): the generators move on without computing their outputs, except
// what an FM bank selects; the record's generator values keep their last
// state and its performance values are refreshed once per control block.
void Voice::advanceUnreadModulation() noexcept
{
    const auto& lean = leanGenerators;
    for (std::size_t i = 1; i < 4; ++i)
        smoothers.envelopeLevel[i].nextValue();

    std::array<float, 8> lfoValues {};
    for (std::size_t i = 0; i < 4; ++i)
    {
        if ((lean.lfoMask & (1u << i)) != 0u)
        {
            if ((generatorMaskRequested & (1u << i)) != 0u || lfoNeeded[i])
                lfoValues[i] = lfos[i].processSample();
            else
                lfos[i].advanceUnobservedSample();
        }
        else
            lfoValues[i] = globalGenerators.lfo[i];
    }
    for (std::size_t i = 4; i < 8; ++i)
        if ((lean.lfoMask & (1u << i)) != 0u)
            lfos[i].advanceUnobservedSample();

    if (lean.envelopeTriggers)
        updateEnvelopeTriggers();
    std::array<float, 8> envValues {};
    for (std::size_t i = 1; i < 4; ++i)
    {
        if (lean.fmReadsEnvelope)
        {
            const float levelValue = smoothers.envelopeLevel[i].current + modulationFrame.envAmount[i];
            const float out = envelopes[i].processSample();
            envValues[i] = out * envelopeFactorClamp(levelValue + envelopeVelocity[i] * velocity, details.envelopeLevel[i]);
        }
        else
            envelopes[i].advanceUnobservedSample();
    }
    for (std::size_t i = 4; i < 8; ++i)
        if ((lean.envelopeMask & (1u << i)) != 0u)
            envelopes[i].advanceUnobservedSample();

    // With every depth at zero the bank values settle at +0 and stay there.
    if (!lean.fmDepthsZero || fmBankValues[0] != 0.0f || fmBankValues[1] != 0.0f || fmBankValues[2] != 0.0f
        || fmBankValues[3] != 0.0f)
        updateFmBankValues(lfoValues, envValues);

    for (std::size_t i = 0; i < msegCount; ++i)
        if ((lean.msegMask & (1u << i)) != 0u)
            msegs[i].advanceUnobservedSample();

    // Nobody reads the record here: its performance values follow once per control block.
    if (controlCountdown <= 1)
        fillPerformanceSources();
    modulationFrame = {};
}

void Voice::evaluateModulation() noexcept
{
    if (modulationMatrix.frameRouteCount == 0 && modulationMatrix.additionalRouteCount == 0 && !additionalHasEntries
        && !telemetryRequested && !keepSourcesRequested)
    {
        advanceUnreadModulation();
        return;
    }
    auto& src = modulationSources;
    const auto& p = parameters;
    const auto& g = globalGenerators;
    src.negatedSources = 0;
    auto note = [&src](ModSource s, float value) {
        if (value < 0.0f)
            src.negatedSources |= std::uint64_t { 1 } << static_cast<std::int32_t>(s);
    };

    // ENV 1..4 levels (the amplitude stage steps ENV 1's smoother) plus the
    // amount modulation of the previous evaluation, and the ENV 1 factor.
    std::array<float, 4> levels {};
    for (std::size_t i = 0; i < 4; ++i)
    {
        if (i > 0)
            smoothers.envelopeLevel[i].nextValue();
        levels[i] = smoothers.envelopeLevel[i].current + modulationFrame.envAmount[i];
    }
    const float env1Factor = envelopeFactorClamp(levels[0] * fixedVelocityLevel + p.velocityAmount * velocity,
                                                 details.envelopeLevel[0]);

    // LFO 1..4.
    std::array<float, 8> lfoValues {};
    for (int n = 0; n < 4; ++n)
    {
        const auto i = static_cast<std::size_t>(n);
        if (lfoPerVoice(p, n))
        {
            if (telemetryRequested || (generatorMaskRequested & (1u << n)) != 0u || lfoNeeded[i])
                lfoValues[i] = lfos[i].processSample();
            else
                lfos[i].advanceUnobservedSample();
        }
        else
            lfoValues[i] = g.lfo[i];
    }
    for (int n = 0; n < 2; ++n)
    {
        const auto i = static_cast<std::size_t>(n);
        const float z = lfoPerVoice(p, n) ? (p.lfos[i].lorenz ? lfos[i].getLorenzZ() : 0.0f) : g.lorenzZ[i];
        (n == 0 ? src.lfo1LorenzZ : src.lfo2LorenzZ) = z;
    }

    // LFO 5..8, when enabled.
    for (int n = 4; n < 8; ++n)
    {
        const auto i = static_cast<std::size_t>(n);
        if (p.lfoFlags[i - 4] != 1)
            continue;
        lfoValues[i] = lfoPerVoice(p, n) ? lfos[i].processSample() : g.lfo[i];
    }
    src.lfo1 = lfoValues[0];
    src.lfo2 = lfoValues[1];
    src.lfo3 = lfoValues[2];
    src.lfo4 = lfoValues[3];
    src.lfo5 = lfoValues[4];
    src.lfo6 = lfoValues[5];
    src.lfo7 = lfoValues[6];
    src.lfo8 = lfoValues[7];

    // ENV 2..4 retriggers (none set: nothing to do) and outputs, then ENV 5..8.
    if (leanGenerators.envelopeTriggers)
        updateEnvelopeTriggers();
    std::array<float, 8> envValues {};
    for (std::size_t i = 1; i < 4; ++i)
    {
        const float out = envelopes[i].processSample();
        const float factor = envelopeFactorClamp(levels[i] + envelopeVelocity[i] * velocity, details.envelopeLevel[i]);
        envValues[i] = out * factor;
    }
    for (std::size_t i = 4; i < 8; ++i)
    {
        const auto& e = p.envelopes[i - 1];
        const float factor = clampBipolar(e.amount + e.velocity * velocity);
        const float out = p.audioFollow[i - 4].enabled != 0 ? envelopeFollowers[i - 4].level : envelopes[i].processSample();
        envValues[i] = factor * out;
    }
    src.env2 = envValues[1];
    src.env3 = envValues[2];
    src.env4 = envValues[3];
    src.env5 = envValues[4];
    src.env6 = envValues[5];
    src.env7 = envValues[6];
    src.env8 = envValues[7];

    // Velocity, wheel, aftertouch, macros; the note, key, random, gate,
    // bend, pressure, vector and custom lane values.
    fillPerformanceSources();

    // FM bank modulation values; with every depth at zero they settle at +0
    // and stay there (the lean flags follow every parameter intake).
    const auto& lean = leanGenerators;
    if (!lean.fmDepthsZero || fmBankValues[0] != 0.0f || fmBankValues[1] != 0.0f || fmBankValues[2] != 0.0f
        || fmBankValues[3] != 0.0f)
        updateFmBankValues(lfoValues, envValues);

    // MSEG 1..4.
    static constexpr ModSource msegSources[4] = { ModSource::mseg1, ModSource::mseg2, ModSource::mseg3, ModSource::mseg4 };
    std::array<float, 4> msegValues {};
    for (int n = 0; n < 4; ++n)
    {
        const auto i = static_cast<std::size_t>(n);
        if (msegPerVoice(p, n))
        {
            if (telemetryRequested || keepSourcesRequested || usesSource(modulationMatrix, msegSources[i]))
                msegValues[i] = msegs[i].processSample();
            else
                msegs[i].advanceUnobservedSample();
        }
        else
            msegValues[i] = g.mseg[i];
    }
    src.mseg1 = msegValues[0];
    src.mseg2 = msegValues[1];
    src.mseg3 = msegValues[2];
    src.mseg4 = msegValues[3];

    // ENV 1.
    src.env1 = envelopes[0].getCurrentLevel() * env1Factor;

    // Inverted envelopes.
    note(ModSource::env1, src.env1);
    note(ModSource::env2, src.env2);
    note(ModSource::env3, src.env3);
    note(ModSource::env4, src.env4);
    note(ModSource::env5, src.env5);
    note(ModSource::env6, src.env6);
    note(ModSource::env7, src.env7);
    note(ModSource::env8, src.env8);

    // The record stays in modulationSources for telemetry and the
    // additional routes; the matrix runs only with a per-voice route.
    if (modulationMatrix.frameRouteCount > 0)
        modulationMatrix.evaluateVoice(src, modulationFrame);
    else
        modulationFrame = {};
}

bool Voice::routeRunsAllowed() const noexcept
{
    // Between two evaluations of a stretch the routes may be taken in a run
    // (evaluateRouteRun) while every source steps alike sample by sample: no
    // per-voice Lorenz output, no custom scene lanes (their values follow the
    // control blocks), no envelope follower, no cycle trigger, no FM bank
    // modulation (the lean settings already exclude the last two).
    const auto& p = parameters;
    for (int n = 0; n < 2; ++n)
        if (lfoPerVoice(p, n) && p.lfos[static_cast<std::size_t>(n)].lorenz)
            return false;
    if (homeSceneState != nullptr && homeSceneState->performance.laneModulation)
        return false;
    for (const auto& follower : p.audioFollow)
        if (follower.enabled != 0)
            return false;
    return !leanGenerators.envelopeTriggers && leanGenerators.fmDepthsZero;
}

namespace
{
// The LFO and MSEG clocks whose bits are set, `samples` steps on unread
// (LFOs first, as every catch-up takes them).
template <typename Lfos, typename Msegs>
void advanceClocksUnread(Lfos& lfos, Msegs& msegs, std::uint32_t lfoBits, std::uint32_t msegBits, int samples) noexcept
{
    for (std::size_t i = 0; i < lfos.size(); ++i)
        if (((lfoBits >> i) & 1u) != 0u)
            lfos[i].advanceUnobserved(samples);
    for (std::size_t i = 0; i < msegs.size(); ++i)
        if (((msegBits >> i) & 1u) != 0u)
            msegs[i].advanceUnobserved(samples);
}
} // namespace

void Voice::settleUnreadGenerators() noexcept
{
    const int samples = unreadClockDebt;
    if (samples <= 0)
        return;
    unreadClockDebt = 0;
    std::uint32_t lfoBits = leanGenerators.lfoMask;
    for (std::size_t i = 0; i < 4; ++i)
        if (lfoNeeded[i])
            lfoBits &= ~(1u << i); // read: they step as blocks
    advanceClocksUnread(lfos, msegs, lfoBits, leanGenerators.msegMask, samples);
}

void Voice::settleRouteRunClocks() noexcept
{
    // The clocks evaluateRouteRun leaves unread: per-voice LFO 1..4 nothing
    // reads and MSEGs no route reads.
    const int samples = routeRunClockDebt;
    if (samples <= 0)
        return;
    routeRunClockDebt = 0;
    static constexpr ModSource msegSources[4] = { ModSource::mseg1, ModSource::mseg2, ModSource::mseg3, ModSource::mseg4 };
    std::uint32_t lfoBits = 0, msegBits = 0;
    for (int k = 0; k < 4; ++k)
        if (lfoPerVoice(parameters, k) && !lfoNeeded[static_cast<std::size_t>(k)])
            lfoBits |= 1u << k;
    for (int k = 0; k < msegCount; ++k)
        if (msegPerVoice(parameters, k) && !usesSource(modulationMatrix, msegSources[static_cast<std::size_t>(k)]))
            msegBits |= 1u << k;
    advanceClocksUnread(lfos, msegs, lfoBits, msegBits, samples);
}

void Voice::evaluateRouteRun(int n, int firstSample, float* envelopeOut, const std::int16_t* fields, int fieldCount,
                             float* sums, std::size_t stride, bool wholeLast) noexcept
{
    // n evaluations as evaluateModulation makes them, each after the
    // amplitude envelope's sample before it (into envelopeOut), giving the
    // frame floats `fields` (field f of evaluation j in sums[f * stride + j]).
    // The generators step as blocks and the routes run one after the other
    // over the n evaluations; the performance sources hold through the call
    // (the record holds them from the stretch's first evaluation) but the
    // global generators and vector motion offsets of a read feed, which the
    // evaluations take sample by sample (the record and the voice keep the
    // run's last). With wholeLast the last evaluation leaves the source record
    // and the frame whole, as evaluateModulation does; otherwise both are left
    // to the next one.
    n = std::clamp(n, 0, routeRunLength);
    if (n == 0)
        return;
    auto& src = modulationSources;
    const auto& p = parameters;
    const auto& g = globalGenerators;
    const auto rows = static_cast<std::size_t>(n);
    const bool fed = globalFeedRead;
    const int oversampling = std::max(oversamplingFactor, 1);
    // The feed's values of one global input over the run, into row.
    auto feedRow = [&](auto pick, float* row) {
        for (std::size_t j = 0; j < rows; ++j)
            row[j] = pick(globalFeed[globalFeedBase + (firstSample + static_cast<int>(j)) / oversampling]);
    };
    if (fed)
    {
        feedGlobalsAt(firstSample + n - 1);
        src.vectorMotionX = vectorMotionSource(vectorMotionOffset[0]);
        src.vectorMotionY = vectorMotionSource(vectorMotionOffset[1]);
    }

    // The envelope levels hold (their smoothers are settled and no route
    // reaches an envelope amount).
    std::array<float, 4> levels {};
    for (std::size_t i = 0; i < 4; ++i)
        levels[i] = smoothers.envelopeLevel[i].current + modulationFrame.envAmount[i];
    const float env1Factor = envelopeFactorClamp(levels[0] * fixedVelocityLevel + p.velocityAmount * velocity,
                                                 details.envelopeLevel[0]);

    // Each generator's values: a row, or the record's one value.
    ModulationMatrix::SourceRows sources;
    sources.held = &src;
    auto setRow = [&sources](ModSource s, const float* row) { sources.rows[static_cast<std::size_t>(s)] = row; };
    std::array<std::array<float, routeRunLength>, 8> lfoRows;
    std::array<std::array<float, routeRunLength>, 8> envRows; // ENV 1..8
    std::array<std::array<float, routeRunLength>, msegCount> msegRows;
    static constexpr ModSource lfoSources[8] = { ModSource::lfo1, ModSource::lfo2, ModSource::lfo3, ModSource::lfo4,
                                                 ModSource::lfo5, ModSource::lfo6, ModSource::lfo7, ModSource::lfo8 };
    static constexpr ModSource envSources[8] = { ModSource::env1, ModSource::env2, ModSource::env3, ModSource::env4,
                                                 ModSource::env5, ModSource::env6, ModSource::env7, ModSource::env8 };
    static constexpr ModSource msegSources[4] = { ModSource::mseg1, ModSource::mseg2, ModSource::mseg3, ModSource::mseg4 };
    float* lfoFields[8] = { &src.lfo1, &src.lfo2, &src.lfo3, &src.lfo4, &src.lfo5, &src.lfo6, &src.lfo7, &src.lfo8 };
    float* envFields[8] = { &src.env1, &src.env2, &src.env3, &src.env4, &src.env5, &src.env6, &src.env7, &src.env8 };
    float* msegFields[msegCount] = { &src.mseg1, &src.mseg2, &src.mseg3, &src.mseg4 };
    for (int k = 0; k < 8; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        *lfoFields[i] = 0.0f;
        if (k >= 4 && p.lfoFlags[i - 4] != 1)
            continue;
        if (!lfoPerVoice(p, k))
        {
            *lfoFields[i] = g.lfo[i];
            if (fed && usesSource(modulationMatrix, lfoSources[i]))
            {
                feedRow([i](const GlobalInputRow& r) { return r.generators.lfo[i]; }, lfoRows[i].data());
                setRow(lfoSources[i], lfoRows[i].data());
            }
        }
        else if (k >= 4 || lfoNeeded[i])
        {
            lfos[i].processBlock(lfoRows[i].data(), n);
            setRow(lfoSources[i], lfoRows[i].data());
        }
    }
    routeRunClockDebt += n; // the LFOs and MSEGs no route reads (settleRouteRunClocks)
    src.lfo1LorenzZ = lfoPerVoice(p, 0) ? 0.0f : g.lorenzZ[0];
    src.lfo2LorenzZ = lfoPerVoice(p, 1) ? 0.0f : g.lorenzZ[1];
    // The fed Lorenz outputs and vector motion values the routes read.
    std::array<std::array<float, routeRunLength>, 4> fedRows;
    if (fed)
    {
        static constexpr ModSource lorenzSources[2] = { ModSource::lfo1LorenzZ, ModSource::lfo2LorenzZ };
        static constexpr ModSource vectorSources[2] = { ModSource::vectorMotionX, ModSource::vectorMotionY };
        for (std::size_t i = 0; i < 2; ++i)
        {
            if (!lfoPerVoice(p, static_cast<int>(i)) && usesSource(modulationMatrix, lorenzSources[i]))
            {
                feedRow([i](const GlobalInputRow& r) { return r.generators.lorenzZ[i]; }, fedRows[i].data());
                setRow(lorenzSources[i], fedRows[i].data());
            }
            if (usesSource(modulationMatrix, vectorSources[i]))
            {
                feedRow([i](const GlobalInputRow& r) { return vectorMotionSource(vectorOffset(r.vectorMotion[i])); },
                        fedRows[2 + i].data());
                setRow(vectorSources[i], fedRows[2 + i].data());
            }
        }
    }
    // An envelope no route reads steps unobserved up to the last evaluation,
    // whose value the record needs (the same state either way).
    for (std::size_t i = 1; i < 8; ++i)
    {
        float* row = envRows[i].data();
        std::size_t first = 0; // the row's first value
        if (usesSource(modulationMatrix, envSources[i]))
        {
            envelopes[i].processBlock(row, n);
            setRow(envSources[i], row);
        }
        else
        {
            first = rows - 1;
            envelopes[i].advanceUnobserved(n - 1);
            row[first] = envelopes[i].processSample();
        }
        if (i < 4)
        {
            const float factor = envelopeFactorClamp(levels[i] + envelopeVelocity[i] * velocity, details.envelopeLevel[i]);
            for (std::size_t j = first; j < rows; ++j)
                row[j] = row[j] * factor;
        }
        else
        {
            const auto& e = p.envelopes[i - 1];
            const float factor = clampBipolar(e.amount + e.velocity * velocity);
            for (std::size_t j = first; j < rows; ++j)
                row[j] = factor * row[j];
        }
    }
    if (usesSource(modulationMatrix, ModSource::env1))
    {
        for (std::size_t j = 0; j < rows; ++j)
        {
            envelopeOut[j] = envelopes[0].processSample();
            envRows[0][j] = envelopes[0].getCurrentLevel() * env1Factor;
        }
        setRow(ModSource::env1, envRows[0].data());
    }
    else
    {
        // Only the last level reaches the record.
        envelopes[0].processBlock(envelopeOut, n);
        envRows[0][rows - 1] = envelopes[0].getCurrentLevel() * env1Factor;
    }
    for (ModSource s : envSources)
        sources.negatable |= std::uint64_t { 1 } << static_cast<std::int32_t>(s);
    // (The performance sources hold: the stretch's first evaluation filled them.)
    for (int k = 0; k < msegCount; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        *msegFields[i] = 0.0f;
        if (!msegPerVoice(p, k))
        {
            *msegFields[i] = g.mseg[i];
            if (fed && usesSource(modulationMatrix, msegSources[i]))
            {
                feedRow([i](const GlobalInputRow& r) { return r.generators.mseg[i]; }, msegRows[i].data());
                setRow(msegSources[i], msegRows[i].data());
            }
        }
        else if (usesSource(modulationMatrix, msegSources[i]))
        {
            for (std::size_t j = 0; j < rows; ++j)
                msegRows[i][j] = msegs[i].processSample();
            setRow(msegSources[i], msegRows[i].data());
        }
    }

    // The routes over the evaluations (the last one whole, through the record).
    const int inRun = wholeLast ? n - 1 : n;
    modulationMatrix.evaluateFieldRun(sources, inRun, fields, fieldCount, sums, stride);
    if (!wholeLast)
        return;
    const auto last = rows - 1;
    std::uint64_t negated = 0;
    for (std::size_t i = 0; i < 8; ++i)
        if (const float* row = sources.rows[static_cast<std::size_t>(lfoSources[i])]; row != nullptr)
            *lfoFields[i] = row[last];
    for (std::size_t i = 0; i < msegCount; ++i)
        if (const float* row = sources.rows[static_cast<std::size_t>(msegSources[i])]; row != nullptr)
            *msegFields[i] = row[last];
    for (std::size_t i = 0; i < 8; ++i)
    {
        *envFields[i] = envRows[i][last];
        if (*envFields[i] < 0.0f)
            negated |= std::uint64_t { 1 } << static_cast<std::int32_t>(envSources[i]);
    }
    src.negatedSources = negated;
    modulationMatrix.evaluateVoice(src, modulationFrame);
    const auto* frameFloats = reinterpret_cast<const float*>(&modulationFrame);
    for (int f = 0; f < fieldCount; ++f)
        sums[static_cast<std::size_t>(f) * stride + last] = frameFloats[fields[f]];
}

void Voice::updateEnvelopeTriggers() noexcept
{
    const auto& p = parameters;
    // Oscillator cycle triggers.
    for (std::size_t e = 0; e < 3; ++e)
    {
        const int osc = p.envelopeOscillatorTrigger[e];
        if (osc <= 0)
            continue;
        const auto k = static_cast<std::size_t>(std::min(osc, 4) - 1);
        if (oscillators[k][0].phaseWrapped())
            envelopes[e + 1].noteOn(true);
    }

    // LFO and MSEG cycle triggers with the optional cycle gate.
    const bool anyPhaseTrigger = p.envelopeTriggerSource[0] > 0 || p.envelopeTriggerSource[1] > 0
                                 || p.envelopeTriggerSource[2] > 0;
    if (!keyDown || !anyPhaseTrigger)
        return;
    for (std::size_t e = 0; e < 3; ++e)
    {
        auto& t = envelopeTriggers[e];
        const int source = p.envelopeTriggerSource[e];
        if (p.envelopeOscillatorTrigger[e] > 0)
            continue;
        if (source <= 0)
        {
            t = EnvelopeTrigger {};
            continue;
        }
        float phase;
        if (source <= 4)
        {
            const auto n = static_cast<std::size_t>(source - 1);
            phase = lfoPerVoice(p, source - 1) ? fractional(lfos[n].getPhase() + controlFrame.lfoPhase[n])
                                               : globalGenerators.phase[n];
        }
        else
        {
            const auto m = static_cast<std::size_t>(source == 5 ? 0 : 1);
            phase = msegPerVoice(p, static_cast<int>(m)) ? fractional(msegs[m].phase01()) : globalGenerators.phase[4 + m];
        }
        const float gate = std::isfinite(p.envelopeCycleGate[e]) ? p.envelopeCycleGate[e] : 0.0f;
        if (t.armed && phase < t.lastPhase)
        {
            envelopes[e + 1].noteOn(true);
            t.gateOpen = gate > 0.0f;
        }
        if (t.gateOpen && phase >= gate)
        {
            envelopes[e + 1].noteOff();
            t.gateOpen = false;
        }
        t.lastPhase = phase;
        t.armed = true;
    }
}
} // namespace tembra
