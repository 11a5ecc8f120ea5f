// Note start, transition and release of a voice.
//
// What a note start keeps and what it clears decides how a re-struck, stolen
// or gliding voice sounds, so the steps run in a fixed order. Per-note
// randomness is repeatable: seeds come from the note, the channel and the
// note's 64-bit order stamp through lowbias32 and the voice's linear
// congruential generator.
#include "engine/voice/Voice.h"

#include "engine/modulation/AdditionalModDescriptor.h"
#include "engine/modulation/ScopedAdditionalModulation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

namespace tembra
{
namespace
{
// The finite test comes first, so NaN and both infinities become 0. Even positive infinity ends at
// 0 and not at 1. Finite values are held to 0..1.
float sanitiseVelocity(float v) noexcept
{
    if (!std::isfinite(v) || v < 0.0f)
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Takes the top 24 bits, which a float holds exactly, so the result lies in -1 up to but not
// including 1. State 0 gives -1, and 0x80000000 gives 0x800000 / 16777216 = 0.5, hence 0.
float bipolarOf(std::uint32_t state) noexcept
{
    return 2.0f * static_cast<float>(static_cast<double>(state >> 8) / 16777216.0) - 1.0f;
}

// The number counts from 1, so control 28 reads element 27. A number of 0 would wrap to a huge
// index, so callers must pass at least 1.
float waveControl(const OscillatorSourceParameters& s, int number) noexcept
{
    return s.waveCircuit[static_cast<std::size_t>(number - 1)];
}
} // namespace

// Each step can be undone (a shift folded in by XOR, or a product with an odd constant), so
// different inputs give different outputs and 0 is the one input that yields 0. seedExciters
// relies on this for its zero case.
std::uint32_t Voice::lowbias32(std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Steps the shared generator first and then converts the new state. The noise source draws from
// the same state, so adding, dropping or reordering a call changes the values that follow it.
float Voice::nextRandomSigned() noexcept
{
    unisonRandomState = lcgStep(unisonRandomState);
    return bipolarOf(unisonRandomState);
}

// Fills the detune and pan tables from the running generator and marks both unison caches stale,
// so that updateUnisonConfiguration, called later in the note start, does not work from the old
// tables. At least 8 pairs are asked for. With separate counts of 3, 12, 5 and 1 the request rises
// to 12 pairs, which is 24 draws.
void Voice::refreshUnisonRandomness() noexcept
{
    unison.cacheValid = false;
    unison.tuningCacheValid = false;
    int n = 8;
    if (parameters.independentUnison || details.ownUnisonMask != 0u)
        for (auto count : parameters.oscillatorUnisonVoices)
            n = std::max(n, static_cast<int>(count));
    // The tables are indexed up to n - 1, so the request must not pass their capacity.
    n = std::min(n, maxUnisonVoices);
    for (int i = 0; i < n; ++i)
    {
        // Detune is drawn before pan for each copy. Swapping the two lines would give a patch
        // different spreads for the same notes.
        unisonRandomDetune[static_cast<std::size_t>(i)] = nextRandomSigned();
        unisonRandomPan[static_cast<std::size_t>(i)] = nextRandomSigned();
    }
}

namespace
{
struct NoteStamp
{
    std::uint32_t low;
    std::uint32_t high;
};

// The cast drops the upper half and the shift fetches it: a stamp of 0x100000002 splits into low 2
// and high 1.
NoteStamp split(std::uint64_t age) noexcept
{
    return { static_cast<std::uint32_t>(age), static_cast<std::uint32_t>(age >> 32) };
}
} // namespace

// Stores the identity of the note. It has to run before seedExciters, seedDriftIdentities and
// drawNoteRandoms, since they build their values from midiNote, midiChannel and age, and before
// setNoteExpression is handed the velocity.
void Voice::takeNote(int note, float newVelocity, int channel, std::uint64_t newAge, bool fixedVelocity) noexcept
{
    midiNote = std::clamp(note, 0, 127);
    midiChannel = std::clamp(channel, 1, 16);
    float v = sanitiseVelocity(newVelocity);
    const int transfer = parameters.velocityInputTransfer;
    // Values 1 to 16 pick curves 0 to 15; another value leaves the velocity as it came in.
    if (transfer >= 1 && transfer <= 16)
    {
        // The curve's result is sanitised again, so a curve that overshoots or returns a
        // non-finite value still leaves a velocity within 0..1.
        v = sanitiseVelocity(modulationMatrix.curves[static_cast<std::size_t>(transfer - 1)].evaluateTransfer(v));
        // Snaps the curved value to the 127 steps of a MIDI velocity. For example 0.5 becomes
        // 63.5, rounds to 64 and is stored as 64 / 127, about 0.504.
        v = std::round(v * 127.0f) / 127.0f;
    }
    velocity = v;
    // envelopeFactor multiplies the envelope level by this, so 1 means that velocity has no say
    // through this path.
    fixedVelocityLevel = fixedVelocity ? v : 1.0f;
    age = newAge;
    // Stamps 1 to 8 give slots 0 to 7 and stamp 9 starts again at 0. Stamp 0 is handled apart
    // because age - 1 would wrap to the largest 64-bit value and land in slot 7.
    slotIndex = age != 0 ? static_cast<std::int32_t>((age - 1) % 8) : 0;
}

// Folds stamp, note and channel into one word. The odd multipliers spread small numbers over the
// 32 bits, with unsigned wrap-around intended. The low stamp goes in unmixed, so callers still
// pass the result through lowbias32.
std::uint32_t Voice::noteKeyHash() const noexcept
{
    const auto stamp = split(age);
    return stamp.low ^ (static_cast<std::uint32_t>(midiNote) * 0x85EBCA6Bu)
           ^ (static_cast<std::uint32_t>(midiChannel) * 0x27D4EB2Fu) ^ (stamp.high * 0xC2B2AE35u);
}

// Clears both exciters and seeds them from the note's hash. The two salts differ, so the pair does
// not run on the same seed within a note.
void Voice::seedExciters() noexcept
{
    const std::uint32_t e = noteKeyHash();
    static constexpr std::uint32_t exciterSalt[2] = { 0x0143072Cu, 0xA31ABDE7u };
    for (std::size_t i = 0; i < 2; ++i)
    {
        exciters[i].clear();
        // When the hash equals the salt the XOR is 0, and lowbias32 would return 0 as well. That
        // one case takes the fallback seed; the other hashes give a non-zero seed.
        exciters[i].seed(exciterSalt[i] == e ? ExcitationSource::fallbackSeed : lowbias32(e ^ exciterSalt[i]));
    }
}

// Gives each unison copy an identity mixed from its copy number, its slot or group, and the note's
// hash. It needs the values stored by takeNote, so it must follow that call.
void Voice::seedDriftIdentities() noexcept
{
    // Copies sharing a grouping number drift alike across oscillators.
    const std::uint32_t key = noteKeyHash();
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        const auto& source = parameters.oscillatorSources[k];
        std::uint32_t u = 0;
        if (source.waveCircuitEnabled || source.synthesisCore == SynthesisCore::spectralTable)
        {
            // The control is rounded to a whole group number: 2.6 becomes group 3. Zero, negative
            // and NaN values fail the comparison below and leave the slot ungrouped.
            const float grouping = std::round(waveControl(source, 28));
            u = grouping > 0.0f ? static_cast<std::uint32_t>(grouping) : 0u;
        }
        // A grouped slot leaves k out, so two oscillators in group 3 get equal identities for copy
        // 0, for copy 1 and so on. An ungrouped slot uses k + 1 instead. Without the added
        // constant, group 1 would coincide with ungrouped slot 0.
        const std::uint32_t group = u > 0 ? u * 0x9E3779B9u + 0x1715609Du : 0x9E3779B9u * static_cast<std::uint32_t>(k + 1);
        for (std::size_t j = 0; j < maxUnisonVoices; ++j)
            oscillators[k][j].setDriftIdentity(lowbias32((static_cast<std::uint32_t>(j + 1) * 0x165667B1u) ^ group ^ key));
    }
}

// Derives the note's random values and seeds in a chain: the generator gives noteRandom, and its
// bits hashed with the stamp give the second value and both seeds. A supplied pair replaces only
// the two modulation sources, and only with noteRandom on. The generator is stepped and the seeds
// are set either way.
void Voice::drawNoteRandoms(const float* noteRandomPair) noexcept
{
    const auto stamp = split(age);
    const auto n32 = static_cast<std::uint32_t>(midiNote);
    // The running generator state takes part, so the result depends on what the voice has drawn
    // before as well as on the note and its stamp.
    const std::uint32_t x = (n32 * 0x85EBCA6Bu + 0x9E3779B9u + stamp.low) ^ unisonRandomState;
    unisonRandomState = lcgStep(x);
    // Halved to the range -0.5 up to 0.5. Readers that want the full range double it again, as the
    // line for noteRandomSource does.
    noteRandom = bipolarOf(unisonRandomState) * 0.5f;
    // Hashes the bit pattern of the float, not its value, so even a change of scale in noteRandom
    // would alter the second random value and both seeds.
    const std::uint32_t h = lowbias32(std::bit_cast<std::uint32_t>(noteRandom) ^ (stamp.low * 0x9E3779B9u));
    // Maps the top 24 bits to -1 up to but not including 1. With h = 0xC0000000 the quotient is
    // 12582912 / 8388608 = 1.5, which gives 0.5.
    noteRandom2Source = static_cast<float>(static_cast<double>(h >> 8) / 8388608.0 - 1.0);
    // Both seeds are kept at 1 or more, so neither generator is handed a zero seed. The XOR on the
    // next line makes the noise seed differ from the note seed.
    noteSeed = std::max(h, 1u);
    noiseSeed = std::max(h ^ 0x53C8D1A7u, 1u);
    noteRandomSource = 2.0f * noteRandom;
    if (noteRandomPair != nullptr && parameters.noteRandom)
    {
        // A non-finite entry counts as 0 and therefore ends at -1 after scaling, not at the
        // centre. A valid 0.75 becomes 0.5.
        auto unit = [](float p) { return std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f; };
        noteRandomSource = 2.0f * unit(noteRandomPair[0]) - 1.0f;
        noteRandom2Source = 2.0f * unit(noteRandomPair[1]) - 1.0f;
    }
}

// Covers the first four LFOs. On an idle voice they are all cleared; on a sounding voice only
// those in note retrigger mode, and only if asked, so a free-running LFO keeps its offsets.
// wasActiveAtNoteOn must already be set for this note.
void Voice::clearLfoModulationOffsets(bool restartNoteLfos) noexcept
{
    for (std::size_t i = 0; i < 4; ++i)
        if (!wasActiveAtNoteOn || (restartNoteLfos && parameters.lfos[i].retriggerMode == LfoRetriggerMode::note))
        {
            lfos[i].setRateModulationOctaves(0.0f);
            lfos[i].setPhaseModulationCycles(0.0f);
            lfos[i].setAmountModulation(0.0f);
        }
}

bool Voice::restartsFromZero(std::size_t envelope) const noexcept
{
    // ENV 2..8: "From Zero" restarts at 0, "From Current" from the level it has.
    return parameters.envelopes[envelope - 1].mode != 0;
}

// Restarts the modulators of a new note. MSEGs, the envelopes from index 4 up and their followers
// restart on every call; LFOs only when asked.
void Voice::restartGenerators(bool restartLfos) noexcept
{
    // The first four LFOs are all passed on. The later ones need a flag of exactly 1, and their
    // flags are stored from index 0, hence i - 4.
    if (restartLfos)
        for (std::size_t i = 0; i < lfoCount; ++i)
            if (i < 4 || parameters.lfoFlags[i - 4] == 1)
                lfos[i].noteOn(true);
    for (auto& m : msegs)
        m.noteOn();
    // The envelope at index 4 pairs with follower 0. The follower is reset along with it, so level
    // measured during the previous note is not carried over.
    for (std::size_t i = 4; i < envelopeCount; ++i)
    {
        envelopes[i].noteOn(restartsFromZero(i));
        envelopeFollowers[i - 4].reset();
    }
}

// Full note start. wasActiveAtNoteOn is taken before any envelope restarts and steers the rest: an
// idle voice gets cleared state, while a sounding one keeps what is needed to join up with its
// last output. The flag stays set until applyRestartDeclick consumes it in the first rendered
// sample.
void Voice::noteOn(int note, float newVelocity, int channel, std::uint64_t newAge, double glideFromNote,
                   float glideSeconds, bool fixedVelocity, const float* noteRandomPair) noexcept
{
    // The control block recomputes its additional modulation and unison count.
    additionalEntryCount = -1;
    unisonCountPending = true;
    unisonModulationValid = false;

    // Restart flag.
    wasActiveAtNoteOn = isActive();

    // Idle voice: fresh routing and instrument state.
    if (!wasActiveAtNoteOn)
    {
        // A voice coming from silence has no earlier send to join up with. A sounding voice must
        // keep previousSends, because applyRestartDeclick subtracts the new sends from them.
        sendOffsets = {};
        previousSends = {};
        sendOffsetsActive = false;
        updateExtraSourceRouting();
    }

    // Noise.
    resetNoiseState();

    // Note, channel, velocity, stamp.
    takeNote(note, newVelocity, channel, newAge, fixedVelocity);
    const auto stamp = split(age);
    const auto n32 = static_cast<std::uint32_t>(midiNote);

    // Exciters.
    seedExciters();

    // Note expression of every copy.
    for (auto& slot : oscillators)
        for (auto& copy : slot)
            copy.setNoteExpression(velocity, false, midiNote);

    // Drift identities.
    seedDriftIdentities();

    // Grain clouds.
    const std::uint32_t cloudBase = n32 * 65537u + stamp.low * 17u;
    // Each slot's seed lies 8191 above the one before, so the clouds of a note differ. For note 60
    // and stamp 3 the base is 60 * 65537 + 51 = 3932271; the sum may wrap, being unsigned.
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        doraziClouds[k].clear(cloudBase + DoraziCloud::resetSeed + static_cast<std::uint32_t>(k) * 8191u);
    // The cloud amount restarts at 0 and heads for the setting, so the cloud comes in anew with
    // each note start.
    doraziAmountSmoother.reset(0.0f);
    doraziAmountSmoother.setTarget(std::isfinite(parameters.doraziAmount) ? std::clamp(parameters.doraziAmount, 0.0f, 1.0f) : 0.0f);

    // Key and pressures.
    keyDown = true;
    polyAftertouch = releaseVelocity = mpePressure = 0.0f;

    // Glide, linear in semitones, counted in internal samples.
    const double start = glideFromNote >= 0.0 ? glideFromNote : static_cast<double>(midiNote);
    // A negative start note means no glide. Otherwise the time is held to 0..5 seconds, and a
    // non-finite time counts as 0.
    const float glideTime = glideFromNote < 0.0 ? 0.0f
                                                : (std::isfinite(glideSeconds) ? std::clamp(glideSeconds, 0.0f, 5.0f) : 0.0f);
    targetPitch = midiNote;
    if (glideTime > 0.0f)
    {
        currentPitch = start;
        glideSamplesLeft = std::max(1, static_cast<int>(internalSampleRate * glideTime));
        // The step is fixed here for the whole glide. From note 60 to 72 in 0.5 s at 48000
        // internal samples per second it is 12 / 24000 = 0.0005 semitones. The count is at least
        // 1, so a very short glide does not divide by zero.
        glideIncrement = (targetPitch - start) / glideSamplesLeft;
    }
    else
    {
        currentPitch = midiNote;
        glideSamplesLeft = 0;
        glideIncrement = 0.0;
    }

    // Per-note random values.
    drawNoteRandoms(noteRandomPair);
    if (parameters.noisePhaseStream)
        noiseRandomValue = std::isfinite(noiseRandomValue) ? std::clamp(noiseRandomValue, -1.0, 1.0) : -1.0;
    else
        noiseRandomValue = -1.0;

    // Modulation frame. A silent voice, or any voice with snapshot start,
    // starts its smoothers at the current values: a note never glides in
    // from the values of an earlier note.
    modulationFrame = {};
    if (parameters.voiceSnapshotStart || !wasActiveAtNoteOn)
    {
        smoothersInitialised = false;
        initialiseOrRetargetSmoothers();
    }

    // Envelope set-up.
    updateEnvelopeParameters();

    // LFO modulation offsets of note-retriggered LFOs.
    clearLfoModulationOffsets(true);

    // Unison random tables.
    refreshUnisonRandomness();

    // Per-note shift-register seeds.
    for (const auto& lfo : parameters.lfos)
        if (lfo.shiftSeed != 0u)
        {
            // One seeded LFO is enough to need the call, and the call takes no LFO number, so the
            // loop stops after the first hit. It runs after the note's seeds are drawn and before
            // the generators restart.
            updateModulationGeneratorParameters();
            break;
        }

    // Generators, ENV 5..8 and their followers.
    restartGenerators(true);

    // Envelope settings modulated by note-start sources, from the first sample.
    if (parameters.envelopeNoteStartModulation)
        primeStartingEnvelopeControls();

    // ENV 2..4 unless triggered by their own source.
    for (std::size_t i = 1; i < 4; ++i)
    {
        // An envelope with its own trigger source or cycle gate is reset instead of started, so it
        // waits for that trigger and does not sound with the key.
        if (parameters.envelopeTriggerSource[i - 1] == 0 && !parameters.envelopeCycleGate[i - 1])
            envelopes[i].noteOn(restartsFromZero(i));
        else
            envelopes[i].reset();
    }

    // The first internal sample runs the control block.
    modulationFrame = {};
    controlFrame = {};
    // runInternalHead decrements before testing, so 0 becomes -1 and the control block runs in the
    // first sample instead of waiting out the old interval.
    controlCountdown = 0;

    // Unison, tuning, phases.
    updateUnisonConfiguration();
    updateOscillatorTuning();
    resetOscillatorPhases();

    // Filters and decimators.
    if (!(wasActiveAtNoteOn && parameters.filterPair12.model == static_cast<FilterModel>(6)))
    {
        // A sounding voice whose first filter is model 6 keeps that filter's state over the
        // restart. An idle voice, or another model, starts from cleared filters.
        filter1Left.reset();
        filter1Right.reset();
    }
    if (!(wasActiveAtNoteOn && parameters.filterPair12.modelB == static_cast<FilterModel>(6)))
    {
        filter2Left.reset();
        filter2Right.reset();
    }
    filter12Retune.valid = false;
    // Filters 3 and 4 are cleared only if they can receive signal, either placed after the routing
    // or chosen by at least one source.
    if (parameters.filter34Input != 0 || std::any_of(parameters.sourceFilter.begin(), parameters.sourceFilter.end(),
                                                     [](std::int32_t c) { return c != 0; }))
        for (int i = 0; i < 4; ++i)
            filters34[static_cast<std::size_t>(i)].reset();
    // Only a voice that was silent drops its output history. A sounding voice needs lastOutput for
    // the restart offset, and clearing its decimators would itself cause a step.
    if (!wasActiveAtNoteOn)
    {
        for (auto& d : outputDecimators)
            d.reset();
        resetCircuitDecimation();
        changeCrossfadeCountdown = 0;
        restartOffset = {};
        lastOutput = {};
        lastFilteredValid = false;
        routerMode = -1;
        routerFadeCount = 0;
    }

    // Filter configuration.
    updateFilterParameters(false);

    // Amplitude envelope.
    envelopes[0].noteOn(parameters.ampEnvRetrigger);

    // Sources.
    for (std::size_t k = 0; k < oscillatorCount; ++k)
        for (auto& copy : oscillators[k])
        {
            if (!wasActiveAtNoteOn)
                copy.primeAnalogAttack(parameters.oscillatorWave[k]);
            copy.sourceNoteOn(true);
        }

    // Sample sequences.
    startSampleSequences();
}

// Moves a voice to another note without clearing filters, decimators or grain clouds. The two
// flags are independent: retrigger restarts ENV 1..4 and the exciters, restartModulators restarts
// LFOs, drift identities and phases. Random values, MSEGs and the later envelopes are renewed with
// either setting.
void Voice::transitionToNote(int note, float newVelocity, int channel, std::uint64_t newAge, float glideSeconds,
                             bool retrigger, bool restartModulators, bool fixedVelocity,
                             const float* noteRandomPair) noexcept
{
    unisonCountPending = true;
    wasActiveAtNoteOn = isActive();

    // Note, velocity, stamp.
    takeNote(note, newVelocity, channel, newAge, fixedVelocity);

    // Note expression.
    for (auto& slot : oscillators)
        for (auto& copy : slot)
            copy.setNoteExpression(velocity, !retrigger, midiNote);

    keyDown = true;
    polyAftertouch = releaseVelocity = mpePressure = 0.0f;

    // Glide from wherever the pitch is now.
    targetPitch = midiNote;
    const float time = std::isfinite(glideSeconds) ? std::clamp(glideSeconds, 0.0f, 5.0f) : 0.0f;
    // Starts from the current pitch and not from the old target, so an interrupted glide does not
    // jump. If a glide from 60 to 68 has reached 64 and the new note is 67, the remaining path is
    // 3 semitones.
    if (time > 0.0f)
    {
        glideSamplesLeft = std::max(1, static_cast<int>(internalSampleRate * time));
        glideIncrement = (targetPitch - currentPitch) / glideSamplesLeft;
    }
    else
    {
        currentPitch = targetPitch;
        glideSamplesLeft = 0;
        glideIncrement = 0.0;
    }

    // Per-note random values.
    drawNoteRandoms(noteRandomPair);

    modulationFrame = {};
    controlFrame = {};
    updateEnvelopeParameters();

    // LFO offsets.
    clearLfoModulationOffsets(restartModulators);

    refreshUnisonRandomness();

    // MSEGs and ENV 5..8 always restart, the LFOs with the modulators.
    restartGenerators(restartModulators);

    if (retrigger && parameters.envelopeNoteStartModulation)
        primeStartingEnvelopeControls();
    // Envelopes that wait for their own trigger are left as they are here, whereas noteOn resets
    // them.
    if (retrigger)
        for (std::size_t i = 1; i < 4; ++i)
            if (parameters.envelopeTriggerSource[i - 1] == 0 && !parameters.envelopeCycleGate[i - 1])
                envelopes[i].noteOn(restartsFromZero(i));

    updateUnisonConfiguration();
    updateOscillatorTuning();

    // New drift identities and phases.
    if (restartModulators)
    {
        // The identities include the new stamp, so reseeding changes the drift of every copy.
        // Without a modulator restart the copies keep both drift and phase.
        seedDriftIdentities();
        resetOscillatorPhases();
    }

    if (retrigger)
        envelopes[0].noteOn(parameters.ampEnvRetrigger);

    for (auto& slot : oscillators)
        for (auto& copy : slot)
            copy.sourceNoteOn(retrigger);
    startSampleSequences();

    if (retrigger)
        seedExciters();

    controlCountdown = 0;
    updateFilterParameters(false);
}

// Retunes the sounding note without making it a new one: midiNote, velocity, stamp and envelopes
// stay. The target may be fractional. Key-range tests in sourceGainAt go on using midiNote.
void Voice::setGlideTarget(double targetNote, float glideSeconds) noexcept
{
    targetPitch = targetNote;
    const float time = std::isfinite(glideSeconds) ? std::clamp(glideSeconds, 0.0f, 5.0f) : 0.0f;
    if (time > 0.0f)
    {
        glideSamplesLeft = std::max(1, static_cast<int>(internalSampleRate * time));
        glideIncrement = (targetPitch - currentPitch) / glideSamplesLeft;
    }
    else
    {
        currentPitch = targetPitch;
        glideSamplesLeft = 0;
        glideIncrement = 0.0;
    }
}

namespace
{
// Sources whose value stays fixed for the length of a note.
bool isNoteStartSource(ModSource s) noexcept
{
    switch (s)
    {
        // The empty source has to count as fixed, because the same test is applied to a route's
        // via. If it were left out, each route without a via would be disabled during priming.
        case ModSource::none:
        case ModSource::velocity:
        case ModSource::modWheel:
        case ModSource::aftertouch:
        case ModSource::macro1:
        case ModSource::macro2:
        case ModSource::macro3:
        case ModSource::macro4:
        case ModSource::macro5:
        case ModSource::macro6:
        case ModSource::macro7:
        case ModSource::macro8:
        case ModSource::keyTrack:
        case ModSource::noteRandom:
        case ModSource::gate:
        case ModSource::channelPressure:
        case ModSource::polyPressure:
        case ModSource::mpeTimbre:
        case ModSource::releaseVelocity:
        case ModSource::midiCc:
        case ModSource::mpePressure:
        case ModSource::noteRandom2:
        case ModSource::noteAlternate1:
        case ModSource::noteAlternate2: return true;
        default: return false;
    }
}

// Additional destinations that shape an envelope.
bool isEnvelopeSetting(std::int32_t row) noexcept
{
    // The row indexes the descriptor table, so it is checked against both ends first, and an entry
    // without an id is refused. The match is by prefix and case-sensitive, so a new descriptor
    // whose id starts with env joins in without a change here.
    if (row < 0 || row >= additionalModRowCount)
        return false;
    const char* id = additionalModDescriptors[static_cast<std::size_t>(row)].parameterId;
    if (id == nullptr)
        return false;
    const std::string_view name(id);
    return name.starts_with("env") || name.starts_with("ampEnv") || name == "sustainPercent";
}
} // namespace

// Works out the envelope times and settings as modulated at the note's first instant and loads
// them into the envelopes. It reads velocity, current pitch, stamp and random values, so takeNote,
// the glide set-up and drawNoteRandoms must come before it. ENV 1 to 4 start after it and so begin
// with the primed settings.
void Voice::primeStartingEnvelopeControls() noexcept
{
    // Only the routes whose sources are fixed for the note, on a scratch copy
    // of the matrix (the voice's own smoothers are left alone).
    ModulationMatrix scratch = modulationMatrix;
    {
        // A route counts only if its source and its via are both fixed. A velocity route scaled by
        // an LFO is switched off, since its amount would change as the note runs.
        ModulationSlots routes = voiceOnlyModulationSlots(parameters.modulationSlots, parameters);
        for (auto& r : routes)
            if (!isNoteStartSource(r.source) || !isNoteStartSource(r.via))
                r.enabled = false;
        scratch.setSlots(routes);
    }
    scratch.reset();

    // The note-start values; everything time-varying reads 0.
    ModulationSources start {};
    start.macros = macros;
    start.modWheel = modWheel;
    start.aftertouch = std::max(channelPressure, polyAftertouch);
    start.velocity = curvedVelocity();
    const float pitch = static_cast<float>(currentPitch);
    // Note 60 is the centre: 90 gives 0.5, 0 gives -1, and from 120 upwards the value stays at 1.
    // The pitch is the current one, so a gliding note is judged by where its glide starts.
    start.keyTrack = std::isfinite(pitch) ? std::clamp((pitch - 60.0f) / 60.0f, -1.0f, 1.0f) : 0.0f;
    const float position = (pitch + parameters.vectorPitchOffset) / 127.0f;
    start.keyPosition = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
    // noteRandom spans only -0.5 to 0.5, so it is doubled to match the range of noteRandomSource.
    const float random = parameters.noteRandom ? noteRandomSource : 2.0f * noteRandom;
    start.noteRandom = std::isfinite(random) ? std::clamp(random, -1.0f, 1.0f) : 0.0f;
    start.noteRandom2 = noteRandom2Source;
    // Successive stamps swap the two sources: stamp 7 gives 1 and 0, stamp 8 gives 0 and 1.
    const bool odd = (age & 1u) != 0u;
    start.noteAlternate1 = odd ? 1.0f : 0.0f;
    start.noteAlternate2 = odd ? 0.0f : 1.0f;
    start.gate = 1.0f;
    start.channelPressure = channelPressure;
    start.mpeTimbre = mpeTimbre;
    start.midiCc = midiCcValue;

    VoiceModulationFrame startFrame {};
    scratch.evaluateVoice(start, startFrame);
    AdditionalModulation additional {};
    scratch.evaluateAdditional(start, 1, additional);
    AdditionalModulation envelopeSettings {};
    // The count is clamped to the slot count before it is used as a bound. Entries that are not
    // envelope settings are dropped, so priming does not touch other parameters.
    for (int i = 0; i < std::clamp(additional.count, 0, modulationSlotCount); ++i)
    {
        const auto& entry = additional.entries[static_cast<std::size_t>(i)];
        if (isEnvelopeSetting(entry.row))
            envelopeSettings.entries[static_cast<std::size_t>(envelopeSettings.count++)] = entry;
    }

    // The envelopes take the note-start times and settings; the frame and the
    // parameter copy are given back afterwards.
    const auto savedTimes = modulationFrame.envTime;
    modulationFrame.envTime = startFrame.envTime;
    {
        // The guard applies the entries to the parameters for as long as it lives, so the envelope
        // update must stay inside these braces.
        BasicScopedAdditionalModulation<SynthVoiceParameters> guard(parameters, envelopeSettings);
        updateEnvelopeParameters();
    }
    // The control block has not yet run for this note, so the frame must not keep times that came
    // from this partial evaluation.
    modulationFrame.envTime = savedTimes;
}

// Both note starts set the release velocity to 0, so a value has to be stored after the start and
// before the release that uses it. Non-finite input becomes 0.
void Voice::setReleaseVelocity(float value) noexcept
{
    releaseVelocity = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

// Records that the key is up but starts no release: envelopes, sources and MSEGs run on until
// noteOff is called.
void Voice::markKeyReleased() noexcept
{
    keyDown = false;
    polyAftertouch = 0.0f;
}

// Releases the envelopes, the sources and the MSEGs. The voice goes on sounding and midiNote keeps
// its value; rendering sets it to -1 once the voice has ended.
void Voice::noteOff() noexcept
{
    keyDown = false;
    polyAftertouch = 0.0f;
    envelopes[0].noteOff();
    for (auto& slot : oscillators)
        for (auto& copy : slot)
            copy.sourceNoteOff();
    for (std::size_t i = 1; i < envelopeCount; ++i)
        envelopes[i].noteOff();
    for (auto& m : msegs)
        m.noteOff();
}
} // namespace tembra
