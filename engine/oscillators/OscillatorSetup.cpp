// Oscillator set-up, parameter changes and note lifecycle.
#include "engine/oscillators/OscillatorSteps.h"
#include "engine/oscillators/samples/VectorBinPlayback.h"
#include "engine/oscillators/sources/PureAnalogOscillator.h"

#include <cstddef>

namespace tembra
{
namespace
{
// Rates in Hz, divided by the sample rate to give increments; 0.137 takes about 7.3 seconds for
// one cycle.
constexpr double driftRateA = 0.137;
constexpr double driftRateB = 0.100147;
// Phases and rates that clearSource restores in place of those setDriftIdentity derives from an
// identity.
constexpr double defaultDriftC = 0.996583104133606;
constexpr double defaultDriftD = 0.4711759090423584;
constexpr double defaultDriftRateC = 0.36103038787841796;
constexpr double defaultDriftRateD = 0.201616507768631;

} // namespace

// --- set-up -------------------------------------------------------------------

Oscillator::Oscillator()
{
    preparePureAnalogTables(); // once per process, before any oscillator plays
    computeRateConstants();
}

// Turns time constants and cut-offs into per-sample coefficients for the current sampleRate_, so
// it has to run again whenever the rate changes.
void Oscillator::computeRateConstants() noexcept
{
    settleDrift(); // at the old increments
    const double fs = sampleRate_;
    // One-pole factor, about 0.00139 at 48 kHz: a control covers some 63 percent of a jump in 15
    // ms.
    smooth15ms_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.015 * fs)));
    smooth5Hz_ = static_cast<float>(1.0 - std::exp(-twoPi * 5.0 / fs));
    const double e = std::exp(-twoPi * 150.0 / fs);
    noise150Hz_ = static_cast<float>(1.0 - e);
    // A one-pole low-pass reduces the variance of white noise to (1 - e) / (1 + e); this gain
    // restores its level. At 48 kHz e is about 0.981 and the gain about 10.
    noise150HzGain_ = static_cast<float>(std::sqrt((1.0 + e) / (1.0 - e)));
    driftIncA_ = driftRateA / fs;
    driftIncB_ = driftRateB / fs;
    driftIncC_ = driftRateC_ / fs;
    driftIncD_ = driftRateD_ / fs;
    circuit_.dcCutPole = static_cast<float>(std::exp(-twoPi * circuit_.dcCutHz / fs));
    controlsChanged();
}

// May be called again with another rate or bank. Players and overtone state are allocated only
// when not borrowed and not already there. The order matters: the rate comes before the constants
// derived from it, and bank_ before refreshPlainTable and updateTuning, which read it.
void Oscillator::prepare(double sampleRate, const WavetableBank* bank, double baseSampleRate)
{
    preparePureAnalogTables();
    (void)overtoneConstants();
    factoryTriangle_ = &WavetableBank::factory().frames()[1];
    // A NaN, infinite or too small rate becomes 1, which keeps the divisions by sampleRate_
    // finite.
    sampleRate_ = std::isfinite(sampleRate) && sampleRate > 1.0 ? sampleRate : 1.0;
    // A base rate of zero, as the preview passes, means the oscillator's own rate.
    const double base = baseSampleRate > 0.0 && std::isfinite(baseSampleRate) ? baseSampleRate : sampleRate_;
    selfPd_ = VectorSelfPD {};
    // Above three times the base rate the feedback history is two samples long: 192000 over 48000
    // gives 2, 96000 over 48000 gives 1.
    selfPd_.length = sampleRate_ > 3.0 * base ? 2 : 1;
    sampleHistory_ = SampleHistoryRing {};
    sampleHistory_.length = selfPd_.length;
    computeRateConstants();
    fmBank_.prepare(sampleRate_, smooth15ms_, 1.0 - std::exp(-twoPi * 5.0 / sampleRate_));
    if (!borrowsSamplePlayers_ && ownSamplePlayers_ == nullptr)
    {
        ownSamplePlayers_ = std::make_unique<OscillatorSamplePlayers>();
        takeSamplePlayers(ownSamplePlayers_.get());
    }
    // The players' positions belong to the old recording. reset relies on this step, because it
    // skips the players when the bank has no recording.
    if (bank != bank_)
    {
        resetSamplePlayers();
        restartRequested_ = false;
    }
    // Frame selection and table rows are read afresh, also from a bank built
    // anew at the address of the previous one.
    cachedFrameCount_ = -1;
    cachedTableLevel_ = -1;
    bank_ = bank;
    refreshPlainTable();
    spectrumCore_.prepare(sampleRate_, bank);
    // Both pointers lead into one state object, so they are set and cleared together; sourceNoteOn
    // counts on that.
    if (!borrowsOvertoneState_ && ownOvertoneState_ == nullptr)
    {
        ownOvertoneState_ = std::make_unique<OvertoneEngineState>();
        overtone_ = &ownOvertoneState_->overtone;
        partialCore_ = &ownOvertoneState_->partialCore;
    }
    if (partialCore_ != nullptr)
        partialCore_->prepare(sampleRate_);
    (void)partialLaw::partialShapes();
    (void)partialLaw::spectralProfileFunctions();
    updateTuning();
}

// Borrowed state may arrive after the note's reset. The phase and identity that reset remembered
// are then applied to it, so it starts where it would have stood had it been there. Null detaches
// the state, and prepare will not allocate a replacement.
void Oscillator::borrowOvertoneState(OvertoneEngineState* state) noexcept
{
    borrowsOvertoneState_ = true;
    overtone_ = state != nullptr ? &state->overtone : nullptr;
    partialCore_ = state != nullptr ? &state->partialCore : nullptr;
    if (state == nullptr)
        return;
    state->partialCore.prepare(sampleRate_);
    // Before the first reset there is no remembered phase to apply.
    if (!resetSeen_)
        return;
    state->overtone.restart(resetPhase_);
    state->overtone.structureModPhase = 0.0;
    state->partialCore.restart(resetPhase_, resetIdentity_);
}

// Silence that keeps time: phase_ still advances, and the cleared outputs leave no old sample
// behind for feedback or declicking.
float Oscillator::silentOvertoneSample(double increment) noexcept
{
    lastOutput = secondOutput = 0.0f;
    advancePhase(increment);
    return 0.0f;
}

// increment_ is in cycles per sample, so 440 Hz at 48000 Hz gives about 0.00917. The mip level
// follows from the same two values, so a change of frequency, rate or bank has to come through
// here.
void Oscillator::updateTuning() noexcept
{
    increment_ = frequency_ / sampleRate_;
    if (bank_ != nullptr)
        mipLevel_ = WavetableBank::chooseMipLevel(frequency_, sampleRate_);
}

// Zero, negative and non-finite frequencies all become 0, which gives an increment of 0 and holds
// the phase still.
void Oscillator::setFrequency(double hz) noexcept
{
    frequency_ = std::isfinite(hz) && hz > 0.0 ? hz : 0.0;
    updateTuning();
}

void Oscillator::reset(double startPhase) noexcept
{
    // Only a bank with a recording reads the sample players (a new bank resets
    // them in prepare); clearing their grains for every copy of every note of a
    // plain wavetable cost about a fifth of a chord's render.
    if (bank_ != nullptr && bank_->sample() != nullptr)
        resetSamplePlayers();
    // The whole part comes off, downwards for negative values too: -0.25 becomes 0.75.
    const double p = std::isfinite(startPhase) ? startPhase - std::floor(startPhase) : 0.0;
    settleDrift();
    phase_ = p;
    // The sample offset is kept signed, so a start phase of 0.75 is held as -0.25.
    samplePhaseOffset_ = std::remainder(p, 1.0);
    // The companion phases are fixed functions of p, spread out so they do not start in step: p =
    // 0.8 gives 0.4 for the sub phase, 0.11 for the partner and 0.41 for the third.
    subPhase_ = p * 0.5;
    partnerPhase_ = frac(p + 0.31);
    thirdPhase_ = frac(p + 0.61);
    syncedPhase_ = frac(p + 0.31);
    // A slide starts from the pitch in force now, so the frequency has to be set before the reset.
    slideStartFrequency_ = frequency_;
    fmBank_.syncPhases(p);
    // Kept for borrowOvertoneState, which repeats this restart on state that arrives later.
    resetPhase_ = p;
    resetIdentity_ = driftIdentity_;
    resetSeen_ = true;
    if (overtone_ != nullptr)
    {
        overtone_->restart(p);
        overtone_->structureModPhase = 0.0;
    }
    // Only these two drift phases restart from p; driftC_ and driftD_ come from the identity and
    // are not reset here.
    driftA_ = p;
    driftB_ = 0.217 + 0.731 * p;
    // Overtone, partial and table-core histories are cleared here once they join.
    spectrumCore_.reset(p, driftIdentity_);
    if (partialCore_ != nullptr)
        partialCore_->restart(p, driftIdentity_);
    circuitDcCut_ = {};
    positionNow_ = 0.0f;
    declickOffset_ = 0.0f;
    restartRequested_ = false;
    // Nothing to declick from after a reset: the previous engine's last
    // sample must not leak into the next one's start.
    lastOutput = secondOutput = coreOutput = 0.0f;
}

// One number is hashed with a different mask for each value, which gives separate phases and
// rates, and the same identity gives the same ones again. Call it before reset, which passes the
// identity on to the spectrum and partial cores.
void Oscillator::setDriftIdentity(std::uint32_t identity) noexcept
{
    settleDrift();
    driftIdentity_ = identity;
    // Identities 0 and 1 both give seed 1, so the players are not handed a zero seed from here.
    grainSeed_ = identity < 2u ? 1u : identity; // also the sample and vector players' seed
    seedSamplePlayers(grainSeed_);
    driftC_ = oscillatorDriftHash(identity ^ 1759714724u);
    driftD_ = oscillatorDriftHash(identity ^ 0xB5297A4Du);
    driftRateC_ = 0.35 + 0.15 * oscillatorDriftHash(identity ^ 458671337u);
    driftRateD_ = 0.2 + 0.1 * oscillatorDriftHash(identity ^ 2135587861u);
    driftIncC_ = driftRateC_ / sampleRate_;
    driftIncD_ = driftRateD_ / sampleRate_;
}

// The offsets are added to the stored settings without changing them; a non-finite offset counts
// as none.
void Oscillator::setSourceOffsets(float characterOffset, float driftOffset) noexcept
{
    characterOffset_ = std::isfinite(characterOffset) ? characterOffset : 0.0f;
    driftOffset_ = std::isfinite(driftOffset) ? driftOffset : 0.0f;
    updateTargets();
}

// Clamps after adding, so a stored drift of 11 with an offset of 3 gives 12. The comparison is by
// bits, which makes a NaN equal to itself and +0 different from -0.
void Oscillator::updateTargets() noexcept
{
    const float character = clampTo(stored_.character + characterOffset_, 0.0f, 1.0f);
    const float drift = clampTo(stored_.drift + driftOffset_, 0.0f, 12.0f);
    // The voice sets the offsets every control block: unchanged targets keep
    // settled controls settled.
    if (std::bit_cast<std::uint32_t>(character) == std::bit_cast<std::uint32_t>(characterTarget_)
        && std::bit_cast<std::uint32_t>(drift) == std::bit_cast<std::uint32_t>(driftTarget_))
        return;
    // Targets only: the values in use are moved towards them by the smoothing, which
    // controlsChanged sets going again.
    characterTarget_ = character;
    driftTarget_ = drift;
    controlsChanged();
}

void Oscillator::controlsChanged() noexcept
{
    controlsSettled_ = false;
    cleanSteady_ = false;
}

// The -1 in cut-off and resonance lies outside real settings, so it cannot be taken for one
// already in force.
void Oscillator::clearColourState() noexcept
{
    toneIc1_ = toneIc2_ = 0.0f;
    secondToneIc1_ = secondToneIc2_ = secondDcState_ = 0.0f;
    dcState_ = 0.0f;
    regenFeedback_ = 0.0f;
    driveHistoryValid_ = false;
    toneCutoff_ = toneResonance_ = -1.0f;
    toneCountdown_ = 0;
}

// --- parameters ---------------------------------------------------------------

void Oscillator::setSourceParameters(const OscillatorSourceParameters& params, const Fm4Parameters& fm) noexcept
{
    // An equal record is skipped, except for the FM engine, whose settings in fm are not part of
    // this comparison. stored_ holds corrected values, so a record with an out-of-range field
    // differs from it and is applied on each call.
    if (params.engine != static_cast<std::int32_t>(SourceEngine::fmOperators) && params == stored_)
        return;
    applySourceParameters(params, fm);
}

// Works in a fixed order: note the old modes, overwrite stored_, correct its fields, restart what
// the change calls for, then recompute targets and flags. Restarts read phase_, so a new engine
// takes over at the current point of the cycle.
void Oscillator::applySourceParameters(const OscillatorSourceParameters& params, const Fm4Parameters& fm) noexcept
{
    // The fields of the held record read below, taken before it is overwritten
    // (not a copy of the whole 900-byte record at every refresh).
    struct Previous
    {
        std::int32_t engine, sourceShape, synthesisCore;
        decltype(stored_.zadedSample) zadedSample;
        decltype(stored_.zadedModal) zadedModal;
        decltype(stored_.partialStructureEnabled) partialStructureEnabled;
        bool spectralMode, grains;
    };
    const Previous previous { stored_.engine,
                              stored_.sourceShape,
                              stored_.synthesisCore,
                              stored_.zadedSample,
                              stored_.zadedModal,
                              stored_.partialStructureEnabled,
                              static_cast<bool>(stored_.vectorSample.spectralMode),
                              static_cast<bool>(stored_.vectorGrain.enabled) };
    // Numbers outside the enum are pulled to its ends before the cast: -3 becomes 0, and one past
    // the last engine becomes the last.
    const std::int32_t engineNumber = clampTo(params.engine, 0, static_cast<std::int32_t>(lastSourceEngine));
    const SourceEngine engine = static_cast<SourceEngine>(engineNumber);
    const int shape = clampTo(params.sourceShape, 0, static_cast<int>(SourceShape::sine));
    const auto core = static_cast<SynthesisCore>(
        clampTo(params.synthesisCore, 0, static_cast<std::int32_t>(SynthesisCore::spectralTable)));
    const auto spectralCore = [](std::int32_t c) {
        return c == static_cast<std::int32_t>(SynthesisCore::spectralTable);
    };

    // Vector spectral buffer and grain voices restart here once the players join.
    const bool zadedSampleMode = core == SynthesisCore::spectralTable && params.zadedSample;
    // zadedSample counts only together with the spectral table core, so toggling it under another
    // core is no mode change.
    const bool previousZadedSampleMode = spectralCore(previous.synthesisCore) && previous.zadedSample;
    const bool modeChanged = zadedSampleMode != previousZadedSampleMode;
    // A mode change is treated as an engine change and clears the colour state too.
    const bool engineChanged = modeChanged || engineNumber != previous.engine;
    // The shape is left out for wavetable and FM operators, and for prism once detail3 reaches 1,
    // so moving it there does not mark the source as changed.
    const bool shapeChanged = shape != previous.sourceShape && engine != SourceEngine::wavetable
        && engine != SourceEngine::fmOperators && !(engine == SourceEngine::prism && params.detail3 >= 1.0f);
    // A modal switch restarts the overtone engine. A change of structure or core only zeroes its
    // countdown and keeps the rest of its state.
    if (engine == SourceEngine::overtone && overtone_ != nullptr)
    {
        if (params.zadedModal != previous.zadedModal)
            overtone_->restart(phase_);
        if (params.partialStructureEnabled != previous.partialStructureEnabled
            || core != static_cast<SynthesisCore>(previous.synthesisCore))
            overtone_->countdown = 0;
    }

    // The record goes in as received; the lines below replace fields with corrected values. A
    // field that is not replaced keeps its raw input, so its reader has to check it.
    stored_ = params;
    stored_.engine = engineNumber;
    stored_.sourceShape = shape;
    stored_.synthesisCore = static_cast<std::int32_t>(core);

    // Zaded grain controls for the sample players.
    if (!(params.zadedGrainRatio == grainRatioCache_))
    {
        // The exponential is worked out only when the ratio moves. A NaN never equals the cache,
        // so it comes here on each call and yields 0.
        const float ratio = params.zadedGrainRatio;
        grainRatioCache_ = ratio;
        // 0 to 100 percent covers six octaves: 0 gives 2^-4 = 1/16, 50 gives 0.5 and 100 gives 4.
        // A negative ratio gives 0.
        zaded_.grainRateFactor = !(ratio >= 0.0f) ? 0.0f
            : static_cast<float>(std::exp2(6.0 * std::min(static_cast<double>(ratio) / 100.0, 1.0) - 4.0));
    }
    const auto optionalPercent = [](float v, float scale) {
        return !(v >= 0.0f) ? -1.0f : std::min(v / 100.0f, 1.0f) * scale; // negative or NaN: the sample's own
    };
    // -1 marks "not set" and so stays apart from a real 0. The scale sets the top of the range: a
    // pitch random of 50 becomes 6.
    zaded_.grainEnvelope = optionalPercent(params.zadedGrainEnvelope, 1.0f);
    zaded_.grainPitchRandom = optionalPercent(params.zadedGrainPitchRandom, 12.0f);
    zaded_.grainStartWidth = optionalPercent(params.zadedGrainStartWidth, 1.0f);
    zaded_.pitchQuantize = params.pitchQuantize;
    zaded_.pitchScale = params.pitchScale & 0xFFF;
    zaded_.sourceLevels = params.zadedSourceLevels;
    zaded_.normaliseSample = params.zadedNormaliseSample;

    // Resonator controls.
    zaded_.resonatorMix = std::isfinite(params.zadedResonatorMix) && params.zadedResonatorMix > 0.0f
        ? std::min(params.zadedResonatorMix / 100.0f, 1.0f)
        : 0.0f;
    zaded_.resonatorCoarse = std::isfinite(params.zadedResonatorCoarse)
        ? clampTo(params.zadedResonatorCoarse, -36.0f, 36.0f)
        : 0.0f;
    // A non-finite resonance falls back to 0.3, where the other resonator controls fall back to 0.
    zaded_.resonatorResonance = std::isfinite(params.zadedResonatorResonance)
        ? clampTo(params.zadedResonatorResonance / 100.0f, 0.0f, 1.0f)
        : 0.3f;
    zaded_.resonatorInharmonicity = std::isfinite(params.zadedResonatorInharmonicity)
        ? clampTo(params.zadedResonatorInharmonicity / 100.0f, -1.0f, 1.0f)
        : 0.0f;
    if (params.zadedResonatorModel != zaded_.resonatorModel)
        zaded_.resonatorModel = params.zadedResonatorModel;
    // Placed after stored_ and zaded_ are filled, because the player controls are read from both.
    applySampleControls(previous.spectralMode, previous.grains, modeChanged);

    // Wave circuit and spectral table core controls.
    if (params.waveCircuitEnabled || core == SynthesisCore::spectralTable)
    {
        // Values are corrected only while the wave circuit or the spectral table core is in use;
        // otherwise stored_ keeps them as received.
        for (int k = 0; k < OscillatorSourceParameters::waveCircuitCount; ++k)
            stored_.waveCircuit[static_cast<std::size_t>(k)] =
                waveCircuitControls[static_cast<std::size_t>(k)].sanitise(params.waveCircuit[static_cast<std::size_t>(k)]);
        const auto& wc = stored_.waveCircuit;
        if (core != SynthesisCore::spectralTable && params.waveCircuitEnabled)
        {
            // From 0.99999 up the level is exactly 1, so full level does not depend on the
            // rounding in level70.
            circuit_.source = wc[14] >= 0.99999f ? 1.0f : waveCircuit::level70(wc[14]);
            circuit_.noise = waveCircuit::level70(wc[26]);
            circuit_.modulator = waveCircuit::level70(wc[17]);
            circuit_.mixer = waveCircuit::level82(wc[16]);
            circuit_.fmDepthHz = static_cast<float>(waveCircuit::linearFmRange(wc[3], wc[21]));
        }
        // Compared with what the core holds, so coefficients are recomputed only when a control
        // has really moved.
        if (core == SynthesisCore::spectralTable && wc != spectrumCore_.controls())
            spectrumCore_.updateCoefficients(wc, false);
        // The exponential is needed only when the cut-off moves; a change of sample rate is
        // handled in computeRateConstants, which reads the dcCutHz kept here.
        if (wc[31] != circuit_.dcCutHz)
        {
            circuit_.dcCutHz = wc[31];
            circuit_.dcCutPole = static_cast<float>(std::exp(-twoPi * wc[31] / sampleRate_));
        }
    }
    if (params.partialStructureEnabled || (engine == SourceEngine::overtone && core == SynthesisCore::spectralTable))
        for (int k = 0; k < OscillatorSourceParameters::partialStructureCount; ++k)
            stored_.partialStructure[static_cast<std::size_t>(k)] = partialStructureControls[static_cast<std::size_t>(k)]
                                                                        .sanitise(params.partialStructure[static_cast<std::size_t>(k)]);

    const float character = clampUnit(params.character, 0.35f);
    // Entering this engine shifts the phase by an amount set by character: 0.5 moves it by about
    // 0.282 of a cycle.
    if (engine == SourceEngine::voltage && engineChanged)
        phase_ = frac(phase_ + 0.123456789 + 0.317 * character);

    stored_.character = character;
    stored_.drift = std::isfinite(params.drift) ? clampTo(params.drift, 0.0f, 12.0f) : 0.0f;
    stored_.detail1 = clampUnit(params.detail1, 0.0f);
    stored_.detail2 = clampUnit(params.detail2, 0.0f);
    stored_.detail3 = clampUnit(params.detail3, 0.0f);

    if (engineChanged)
    {
        // The filter memories belong to the previous engine's sound, and the details jump to their
        // new values where they would otherwise glide from settings that meant something else.
        clearColourState();
        detailNow_ = {stored_.detail1, stored_.detail2, stored_.detail3};
        if (isSourceArchitecture(engine))
        {
            clearArchitectureState();
            slideStartFrequency_ = frequency_;
        }
        if (engine == SourceEngine::overtone && overtone_ != nullptr)
            overtone_->restart(phase_);
    }
    // Needs the corrected character and drift, so it cannot move above the lines that store them.
    updateTargets();

    if (engine == SourceEngine::fmOperators)
    {
        if (engineChanged)
        {
            // Settings go in before the start, which takes over the current phase and is told
            // whether a note is held.
            fmBank_.setParameters(fm);
            fmBank_.startEngine(phase_, noteActive_);
        }
        else
        {
            // Has to come before setParameters, after which the bank would already hold the new
            // algorithm. The clamp makes an input of 9 compare as 5.
            if (clampTo(fm.algorithm, 0, 5) != fmBank_.algorithm())
                sourceChanged = true;
            fmBank_.setParameters(fm);
        }
    }

    // Changes accumulate: a mark that has not been used yet survives a call that changes nothing.
    sourceChanged = sourceChanged || engineChanged || shapeChanged;
    refreshPlainTable();
}

// Works out two shortcut flags ahead of rendering. They exclude each other, as one needs a bank
// without a recording and the other a bank with one. Code that changes the bank, the players, the
// engine, the core or a playback mode must call this again.
void Oscillator::refreshPlainTable() noexcept
{
    plainTable_ = bank_ != nullptr && bank_->sample() == nullptr && sourceEngine() == SourceEngine::wavetable
                  && synthesisCore() == SynthesisCore::none
                  && !stored_.frameSelection && !stored_.waveCircuitEnabled && !stored_.outputTap;
    const SamplePlaybackData* sample = bank_ != nullptr ? bank_->sample() : nullptr;
    plainSample_ = sample != nullptr && players_ != nullptr && !sample->selectRegionByMidiNote
                   && sourceEngine() == SourceEngine::wavetable
                   && synthesisCore() == SynthesisCore::none && !stored_.vectorSample.spectralMode
                   && !stored_.vectorSample.playbackOn && !stored_.vectorGrain.enabled;
    controlsChanged();
}

// Takes the copies to be set alike: only the first is compared with params. When nothing but the
// wave circuit differs under the spectral table core, the values are corrected once for the whole
// group; otherwise each copy takes the full path.
void Oscillator::setUnisonSourceParameters(std::span<Oscillator> copies, const OscillatorSourceParameters& params,
                                           const Fm4Parameters& fm) noexcept
{
    if (copies.empty())
        return;
    const OscillatorSourceParameters& first = copies.front().stored_;
    bool onlyCoreControls = params.engine == static_cast<std::int32_t>(SourceEngine::wavetable)
        && params.synthesisCore == static_cast<std::int32_t>(SynthesisCore::spectralTable);
    if (onlyCoreControls)
    {
        // The probe is the new record with the old wave circuit, so equality means that no other
        // field moved.
        OscillatorSourceParameters probe = params;
        probe.waveCircuit = first.waveCircuit;
        onlyCoreControls = probe == first;
    }
    if (!onlyCoreControls)
    {
        for (Oscillator& copy : copies)
            copy.setSourceParameters(params, fm);
        return;
    }
    setUnisonCoreControls(copies, params);
}

// Does the same as setUnisonSourceParameters but compares through the field marks in moved. The
// wave circuit's bytes are taken out of the first test, since a difference there is what the short
// path handles.
void Oscillator::setUnisonSourceFields(std::span<Oscillator> copies, const OscillatorSourceParameters& params,
                                       const Fm4Parameters& fm, const SourceFieldMarks& moved) noexcept
{
    if (copies.empty())
        return;
    const OscillatorSourceParameters& first = copies.front().stored_;
    if (params.engine == static_cast<std::int32_t>(SourceEngine::wavetable)
        && params.synthesisCore == static_cast<std::int32_t>(SynthesisCore::spectralTable)
        && moved.withoutBytes(offsetof(OscillatorSourceParameters, waveCircuit), sizeof(first.waveCircuit)).same(params, first))
    {
        setUnisonCoreControls(copies, params);
        return;
    }
    // Each copy is compared here by the marked fields, so applySourceParameters is called
    // directly, without the full comparison. The FM engine goes through each time because fm is
    // not part of the record.
    const bool fmEngine = params.engine == static_cast<std::int32_t>(SourceEngine::fmOperators);
    for (Oscillator& copy : copies)
        if (fmEngine || !moved.same(params, copy.stored_))
            copy.applySourceParameters(params, fm);
}

// Writes the wave circuit and what follows from it, nothing else; callers must have found the
// other fields equal.
void Oscillator::setUnisonCoreControls(std::span<Oscillator> copies, const OscillatorSourceParameters& params) noexcept
{
    const OscillatorSourceParameters& first = copies.front().stored_;
    if (params.waveCircuit == first.waveCircuit)
        return;

    std::array<float, OscillatorSourceParameters::waveCircuitCount> sanitised {};
    for (int k = 0; k < OscillatorSourceParameters::waveCircuitCount; ++k)
        sanitised[static_cast<std::size_t>(k)] =
            waveCircuitControls[static_cast<std::size_t>(k)].sanitise(params.waveCircuit[static_cast<std::size_t>(k)]);
    // The corrected array is shared, but the core's coefficients and the DC pole are set copy by
    // copy, since each has its own sample rate and cut-off in force.
    for (Oscillator& copy : copies)
    {
        copy.stored_.waveCircuit = sanitised;
        if (sanitised != copy.spectrumCore_.controls())
            copy.spectrumCore_.updateCoefficients(sanitised, false);
        if (params.waveCircuitEnabled && sanitised[31] != copy.circuit_.dcCutHz)
        {
            copy.circuit_.dcCutHz = sanitised[31];
            copy.circuit_.dcCutPole = static_cast<float>(std::exp(-twoPi * sanitised[31] / copy.sampleRate_));
        }
    }
}

// --- note lifecycle -------------------------------------------------------------

void Oscillator::syncPhase(double x) noexcept
{
    const double p = std::isfinite(x) ? x - std::floor(x) : 0.0;
    // Saved before phase_ is overwritten, because the sample offset below needs the size of the
    // jump.
    const double old = phase_;
    phase_ = p;
    // The instrument's offset moves by the same jump as the phase: from 0.2 to 0.5 with an offset
    // of 0.1 gives 0.4.
    if (sourceEngine() == SourceEngine::wavetable && playsInstrument())
        samplePhaseOffset_ = std::remainder(p + samplePhaseOffset_ - old, 1.0);
    if (sourceEngine() == SourceEngine::fmOperators)
        fmBank_.syncPhases(p);
    // The sub and partner phases keep the relation to p that reset gives them.
    subPhase_ = p * 0.5;
    partnerPhase_ = frac(p + 0.31);
    restartRequested_ = false;
}

// True only for the wavetable engine on a recording that picks its regions by note; the null tests
// come first, so it can be asked before a bank is set.
bool Oscillator::playsInstrument() const noexcept
{
    return bank_ != nullptr && sourceEngine() == SourceEngine::wavetable && bank_->sample() != nullptr
        && bank_->sample()->selectRegionByMidiNote;
}

// Takes the position over at once and drops a pending source change and declick, so the attack
// starts without a glide or a fade from the old sound.
void Oscillator::primeAnalogAttack(float position) noexcept
{
    if (sourceEngine() != SourceEngine::voltage)
        return;
    positionNow_ = clampUnit(position, 0.0f);
    sourceChanged = false;
    declickOffset_ = 0.0f;
}

// The phase is settled first, by the spectral core and then perhaps by the wave circuit, so that
// the overtone and partial restarts below begin from the final value. setNoteExpression should
// come before, because its note, expression and legato flag are read here.
void Oscillator::sourceNoteOn(bool newNote) noexcept
{
    // Spectral table core, wave circuit modulator, partial and overtone
    // restarts, and the sample playback reset, join here with their renderers.
    const bool spectralCore = synthesisCore() == SynthesisCore::spectralTable;
    if (spectralCore && !stored_.zadedSample)
        phase_ = spectrumCore_.startNote(stored_.waveCircuit, modulationInput, noteNumber_, frequency_, phase_, newNote,
                                         driftIdentity_);
    if (newNote && stored_.waveCircuitEnabled)
    {
        const auto& wc = stored_.waveCircuit;
        circuitModPhase_ = waveCircuit::retriggeredModPhase(wc.data(), circuitModPhase_, driftIdentity_);
        // With the link control at 0.5 or more the main phase starts together with the circuit's
        // modulator.
        if (wc[waveCircuit::linkPhase] >= 0.5f)
            phase_ = circuitModPhase_;
        circuitNoise_ = {};
        // Seeding from the identity makes the noise repeat for the same copy from note to note.
        circuitNoise_.state = waveCircuit::lowbias32(driftIdentity_ ^ 0x72e51a29u);
    }
    // overtone_ and partialCore_ are set and cleared together, so one null test covers both.
    if (sourceEngine() == SourceEngine::overtone && (newNote || !noteActive_) && overtone_ != nullptr)
    {
        overtone_->restart(phase_);
        if (spectralCore)
            partialCore_->restart(phase_, driftIdentity_);
    }
    if (newNote || !noteActive_)
    {
        if (players_ != nullptr)
        {
            // A restart after a release without newNote lets a plain recording play on from where
            // it stands, while the vector and grain players start over in both cases.
            if (newNote || playsInstrument() || (spectralCore && stored_.zadedSample))
                players_->playback.restart();
            players_->vector.reset();
            players_->grains.reset();
        }
        if (stored_.vectorSample.spectralMode)
            if (VectorSpectralPlayback* player = spectralPlayer())
                player->reset();
    }
    if (sourceEngine() == SourceEngine::ember)
    {
        // Squaring makes soft notes much weaker: an expression of 0.5 gives an accent of 0.25.
        if (newNote || !noteActive_)
            accentLevel_ = noteExpression_ * noteExpression_;
        // A separate attack starts at its own pitch; a legato note slides.
        if (!(legatoNote_ && slideStartFrequency_ > 0.0))
            slideStartFrequency_ = frequency_;
    }
    // Set only now, because the tests above ask whether a note was held before this one.
    noteActive_ = true;
    // A note starts on its stored settings without gliding from the last note's; controlsChanged
    // then lets the smoothing run on to the targets.
    characterNow_ = stored_.character;
    driftNow_ = stored_.drift;
    detailNow_ = {stored_.detail1, stored_.detail2, stored_.detail3};
    controlsChanged();
    if (newNote && sourceEngine() == SourceEngine::fmOperators)
        fmBank_.startNote();
}

// The comparison with the held note and expression has to precede the assignments, or it would
// find no change.
void Oscillator::setNoteExpression(float expression, bool legato, int note) noexcept
{
    const float e = clampUnit(expression, 1.0f);
    // A legato change of note or expression chooses the instrument's zones again.
    if (legato && (note != noteNumber_ || e != noteExpression_) && players_ != nullptr && playsInstrument())
        players_->playback.requestRegionReselection();
    noteExpression_ = e;
    legatoNote_ = legato;
    noteNumber_ = note;
}

// The request stays set until syncPhase, reset or a prepare with another bank clears it.
void Oscillator::restartInstrumentOneShots() noexcept
{
    if (playsInstrument())
    {
        restartRequested_ = true;
        if (players_ != nullptr)
            players_->playback.requestRegionReselection(); // finished one-shot zones start again
    }
}

// Nothing is reset here, so the release can sound. With noteActive_ down, the next sourceNoteOn
// restarts the players even without newNote.
void Oscillator::sourceNoteOff() noexcept
{
    noteActive_ = false;
    if (players_ != nullptr)
        players_->playback.release();
    if (sourceEngine() == SourceEngine::fmOperators)
        fmBank_.releaseNote();
}

// Clears the note, the offsets and the histories, and puts the seed and drift back to fixed
// defaults; the stored settings and the bank stay.
void Oscillator::clearSource() noexcept
{
    noteActive_ = false;
    fmBank_.clear();
    sourceChanged = false;
    declickOffset_ = 0.0f;
    lastOutput = secondOutput = coreOutput = 0.0f;
    characterOffset_ = driftOffset_ = 0.0f;
    clearColourState();
    clearArchitectureState();
    accentLevel_ = 0.0f;
    grainSeed_ = defaultSeed;
    seedSamplePlayers(defaultSeed);
    // Comes before the drift values are replaced, in the same order as in setDriftIdentity.
    settleDrift();
    driftC_ = defaultDriftC;
    driftD_ = defaultDriftD;
    driftRateC_ = defaultDriftRateC;
    driftRateD_ = defaultDriftRateD;
    driftIncC_ = driftRateC_ / sampleRate_;
    driftIncD_ = driftRateD_ / sampleRate_;
    // The offsets were zeroed above, so the targets fall back to the stored settings.
    updateTargets();
}
} // namespace tembra
