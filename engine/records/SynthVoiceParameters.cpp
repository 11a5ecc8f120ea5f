// Defaults of the voice-level synth parameters.
#include "engine/records/SynthVoiceParameters.h"

#include <cstring>

namespace tembra
{
namespace
{
constexpr float levelPositionDefault = 0.6699505f;   // "level" controls at their 0 dB position

// Starts from an all-zero record and writes only the defaults that differ from zero, so a field
// added to the struct starts at 0 unless it gets a line here.
OscillatorSourceParameters defaultOscillatorSource() noexcept
{
    OscillatorSourceParameters s = OscillatorSourceParameters();   // value-initialised: padding zero
    s.character = 0.35f;
    s.pitchScale = 4095;
    // These start at -1, which the zeroed record would not give them; dropping one of the lines
    // leaves that field at 0.
    s.zadedGrainDensity = -1.0f;
    s.zadedSampleLevel = -1.0f;
    s.zadedEngineLevel = -1.0f;
    s.zadedGrainRatio = -1.0f;
    s.zadedGrainEnvelope = -1.0f;
    s.zadedGrainPitchRandom = -1.0f;
    s.zadedGrainStartWidth = -1.0f;
    s.zadedGrainModLevel = -1.0f;
    s.zadedGrainJitter = -1.0f;
    s.zadedResonatorResonance = 30.0f;
    s.tempoBpm = 120.0f;

    // Wave circuit controls, counted from 1.
    auto wave = [&s](int number, float value) { s.waveCircuit[static_cast<std::size_t>(number - 1)] = value; };
    // The number is one more than the array index: this writes waveCircuit[4]. A number must be at
    // least 1, as 0 would turn into a huge unsigned index. Controls without a call stay at 0.
    wave(5, 1.0f);
    wave(6, 440.0f);
    wave(14, 1.0f);
    wave(15, 1.0f);
    wave(16, 100.0f);
    wave(17, levelPositionDefault);
    wave(19, 0.5f);
    wave(22, 1.0f);
    wave(38, -1.0f);

    // Partial structure controls, counted from 1.
    auto partial = [&s](int number, float value) {
        s.partialStructure[static_cast<std::size_t>(number - 1)] = value;
    };
    partial(1, 32.0f);
    partial(2, 128.0f);
    // These controls share the value 1; those named neither here nor in the calls around the loop
    // stay at 0. Control 27, for example, lands in partialStructure[26].
    for (int number : { 3, 4, 8, 12, 13, 14, 16, 18, 24, 25, 27 })
        partial(number, 1.0f);
    partial(17, 100.0f);
    partial(33, 100.0f);
    partial(34, levelPositionDefault);
    partial(36, 440.0f);

    s.vectorSampleEnvelope.sustain = 1.0f;
    s.vectorSampleEnvelope.release = 0.5f;
    s.vectorSample.loopEnd = 1.0f;
    s.vectorSample.keyHigh = 127;
    s.vectorSample.scanRate = 1.0f;
    s.vectorSample.spectralLowHz = 20.0f;
    s.vectorSample.spectralHighHz = 20000.0f;
    s.vectorSample.spectralMix = 1.0f;
    s.vectorSample.maskMix = 1.0f;
    s.vectorSample.maskLevels.fill(0.5f);
    s.vectorGrain.lengthSeconds = 0.125f;
    s.vectorGrain.density = 4.0f;
    s.vectorGrain.outputGain = 1.0f;
    s.vectorPitchSource = 4;
    return s;
}

Fm4Parameters defaultFm4() noexcept
{
    // Zeroed first, so whatever the lines below leave out reads 0.
    Fm4Parameters fm = Fm4Parameters();
    fm.algorithm = 0;
    fm.index = 0.35f;
    //                 ratio  level  attack  decay sustain release
    fm.operators[0] = { 1.0f, 1.0f, 0.005f, 0.3f, 0.75f, 0.25f };
    // The columns follow the heading above the first row: twice the ratio of operator 0, level
    // 0.7, and a fall to a sustain of 0.25 over a decay of 0.3.
    fm.operators[1] = { 2.0f, 0.7f, 0.005f, 0.3f, 0.25f, 0.25f };
    fm.operators[2] = { 3.0f, 0.45f, 0.005f, 0.2f, 0.1f, 0.2f };
    fm.operators[3] = { 1.0f, 0.35f, 0.005f, 0.2f, 0.0f, 0.2f };
    return fm;
}

ExcitationParameters defaultExcitation() noexcept
{
    // The controls are numbered from 1 as in the oscillator source, so number 2 goes to
    // controls[1] and number 19 to controls[18]. Skipped numbers, such as 1 and 4, keep the zero
    // set here.
    ExcitationParameters e = ExcitationParameters();
    auto set = [&e](int number, float value) { e.controls[static_cast<std::size_t>(number - 1)] = value; };
    set(2, levelPositionDefault);
    set(3, -12.0f);
    set(6, 100.0f);
    set(7, 400.0f);
    set(8, 3.0f);
    set(9, 0.05f);
    set(10, 150.0f);
    set(12, 40.0f);
    set(14, 20000.0f);
    set(15, 0.7071f);
    set(19, 12.0f);
    return e;
}

// Builds an envelope from its four stage values, times in seconds, with every other byte of the
// record cleared beforehand.
AdsrParameters envelope(float attack, float decay, float sustain, float release) noexcept
{
    AdsrParameters a;
    // Clears padding as well as fields, which the byte-for-byte comparison of records needs. It
    // also overwrites anything the declaration initialised, so a field not assigned below is 0
    // whatever default its struct gives it.
    std::memset(static_cast<void*>(&a), 0, sizeof(a));
    a.attackSeconds = attack;
    a.decaySeconds = decay;
    a.sustainLevel = sustain;
    a.releaseSeconds = release;
    return a;
}

// Takes the waveform, rate and phase from three tables by index and gives all LFOs the same
// remaining settings. The index must be 0 to 7; a larger lfoCount needs longer tables. Index 1,
// for example, gives a triangle at 0.35 Hz with phase 0.25.
LfoParameters defaultLfo(int index) noexcept
{
    static constexpr LfoWaveform waves[8] = { LfoWaveform::sine, LfoWaveform::triangle, LfoWaveform::sine,
                                              LfoWaveform::triangle, LfoWaveform::sine, LfoWaveform::sine,
                                              LfoWaveform::sine, LfoWaveform::sine };
    static constexpr float rates[8] = { 1.0f, 0.35f, 0.18f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    static constexpr float phases[8] = { 0.0f, 0.25f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    LfoParameters l;
    // The memset must come before the assignments, or it would wipe them.
    std::memset(static_cast<void*>(&l), 0, sizeof(l));
    l.waveform = waves[index];
    l.rateHz = rates[index];
    l.phase = phases[index];
    l.retrigger = true;
    l.scope = 1;
    l.tempoSync = false;
    l.syncQuarterNotes = 1.0f;
    l.retriggerMode = LfoRetriggerMode::note;
    l.polarity = LfoPolarity::bipolar;
    l.zadedShape = -1.0f;
    l.zadedSmoothing = -0.001f;
    l.amount = 1.0f;
    l.shiftFlip = 0.5f;
    return l;
}

MsegParameters defaultMseg() noexcept
{
    MsegParameters m;
    std::memset(static_cast<void*>(&m), 0, sizeof(m));
    m.mode = 0;
    m.syncDivision = 2;
    m.cycleSeconds = 2.0f;
    m.rateContour = -1.0f;
    m.syncContour = -1.0f;
    m.syncGrid = 1;
    m.noteRetrigger = true;
    m.sustainEnabled = true;
    m.retriggerMode = 1;
    // The point count and loopEnd belong together: with 8 points counted from 0, the last is 7, so
    // the loop from 0 to 7 spans them all. Change one and the other has to follow.
    m.pointCount = 8;
    m.loopStart = 0;
    m.loopEnd = 7;
    m.sustainPoint = 4;
    m.scope = 1;
    // Seven levels are listed for eight points; the copy stops after index 6, so the last point
    // keeps the 0 left by the memset.
    const float levels[] = { 0.0f, 1.0f, 0.6f, 0.2f, 0.75f, 0.35f, 0.55f };
    for (std::size_t i = 0; i < std::size(levels); ++i)
        m.levels[i] = levels[i];
    return m;
}

// Motion starts switched off, but with depths, amount and rate already at working values, so these
// do not read 0 once enabled is set.
VectorMotionParameters defaultVectorMotion() noexcept
{
    VectorMotionParameters v;
    std::memset(static_cast<void*>(&v), 0, sizeof(v));
    v.enabled = false;
    v.syncIndex = 2;
    v.rateHz = 0.2f;
    v.depthX = 1.0f;
    v.depthY = 1.0f;
    v.path.count = 0;               // no recorded path
    v.path.cycleSeconds = 1.0f;
    v.returnFraction = 0.2f;
    v.amount = 1.0f;
    v.cropEnd = 1.0f;
    v.steps = 8;
    return v;
}

// A slot starts enabled with every other field zero.
ModulationSlot defaultModulationSlot() noexcept
{
    ModulationSlot m;
    std::memset(static_cast<void*>(&m), 0, sizeof(m));
    m.enabled = true;
    return m;
}
} // namespace

SynthVoiceParameters::SynthVoiceParameters() noexcept
{
    // Clear everything (padding included) so equal records compare equal byte
    // for byte; every default below is written over zero.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));

    // The memset also wiped what this member's own constructor had written, such as the 18000 Hz
    // cutoffs, so a fresh record is assigned after it. The other nested records with defaults of
    // their own need the same.
    filterPair12 = FilterPairParameters();

    // Voice output and switches
    masterGain = 0.0f;
    ampOutputDb = 0.0f;
    vectorVoiceAmp = -1.0f;
    voiceLimit = 16;
    // The helper runs once and its record is copied to every oscillator, so all start identical.
    oscillatorSources.fill(defaultOscillatorSource());
    oscillatorEnabled.fill(1);
    subEnabled = 1;
    noiseEnabled = 1;

    fm4 = defaultFm4();
    oscillatorFm4.fill(defaultFm4());

    // Oscillator basics
    unisonVoices = 1;
    detuneCents = 12.0f;
    stereoSpread = 0.75f;
    oscillatorGain = 0.5f;
    // The loop below is bounded by oscillatorBasics, not by this array, so there must be a
    // position here for each oscillator.
    const float positions[] = { 0.66f, 0.33f, 1.0f };
    for (std::size_t i = 0; i < oscillatorBasics.size(); ++i)
    {
        oscillatorBasics[i].wavetablePosition = positions[i];
        oscillatorBasics[i].gain = 0.0f;
    }

    // Audio routing graph
    for (auto& node : audioGraphNodes)
    {
        node.balance = -1.0f;
        node.sendOnlyMask = 1;
    }
    // The D node is a member apart from audioGraphNodes, so the loop misses it; keep its values in
    // step with those above.
    audioGraphDNode.balance = -1.0f;
    audioGraphDNode.sendOnlyMask = 1;

    excitations.fill(defaultExcitation());

    // Voice and stack options
    fixedPitchNote.fill(-1);
    vectorWheelStart = -1.0f;
    oscillatorUnisonVoices.fill(1);
    vectorBlend.fill(0.75f);
    vectorDetune.fill(0.25f);
    sourceFilter3Cutoff = 4000.0f;
    sourceFilter3Resonance = 0.1f;
    sourceFilter4Cutoff = 4000.0f;
    sourceFilter4Resonance = 0.1f;

    filterPair34 = FilterPairParameters();

    // Filter routing: sub and noise through both filters
    filter34Balance = 0.5f;
    // Entries 4 and 5 are the sub and the noise; the other routes stay at the memset's 0.
    filterRoute[4] = 2;
    filterRoute[5] = 2;
    qualityMode = 1;

    // Home performance and dorazi
    vectorX = 0.5f;
    vectorY = 0.5f;
    vectorSculptAmount = 0.6f;
    homePerformance = HomePerformanceParameters();
    doraziAmount = 0.0f;
    doraziSize = 80.0f;
    doraziSpread = 0.65f;
    doraziTravel = 0.35f;

    vectorMotion = defaultVectorMotion();

    // Sub and noise
    subOctave = -1;
    noiseVectorColour = 0.5f;
    noiseSamplePitchPosition = 0.5f;
    noiseToneFrequency = 1000.0f;
    noiseToneQ = 0.7071068f;
    // The source gains are zero while the output gains below are 1, so raising a level alone is
    // enough to let its signal through these two stages.
    subGain = 0.0f;   // "Sub Level" and "Noise Level" default to silence
    noiseGain = 0.0f;
    subOutputGain = 1.0f;
    noiseOutputGain = 1.0f;

    // Envelope extras
    audioFollow.fill(AudioEnvelopeFollowerParameters());
    pitchQuantizeScale.fill(4095);
    envelopeDurationPosition = 0.5f;

    // Amplitude envelope and playing
    ampEnvelope = envelope(0.01f, 0.15f, 0.75f, 0.25f);
    velocityAmount = 1.0f;
    ampEnvRetrigger = true;
    pitchBendRange = 2.0f;
    midiInputChannel = 1;
    mpeMemberChannels = 15;
    mpeMemberBendRange = 48.0f;
    mpeMasterBendRange = 2.0f;

    // LFOs
    for (int i = 0; i < lfoCount; ++i)
        lfos[static_cast<std::size_t>(i)] = defaultLfo(i);
    lfoRateBase.fill(-1.0f);
    lfoGains.fill(2.0f);
    lfoLevels.fill(2.0f);

    // Envelopes 2..8 (times in seconds)
    for (std::size_t i = 0; i < envelopes.size(); ++i)
    {
        // The index runs from 0 but the envelopes are named from 2, so index 1 is ENV 3 and index
        // 2 is ENV 4. Mode and amount are common to all and set after the switch.
        auto& env = envelopes[i];
        switch (i)
        {
            case 1: env.adsr = envelope(0.25f, 0.75f, 0.5f, 1.0f); break;    // ENV 3
            case 2: env.adsr = envelope(0.005f, 0.3f, 0.0f, 0.5f); break;    // ENV 4
            default: env.adsr = envelope(0.01f, 0.25f, 0.0f, 0.25f); break;  // ENV 2, 5..8
        }
        env.mode = 1;
        env.amount = 1.0f;
    }
    modMidiCcNumber = 2;

    msegs.fill(defaultMseg());
    modulationSlots.fill(defaultModulationSlot());

    // Brings back the member defaults the memset cleared; without it the tempo, the arpeggiator's
    // gate and each sequencer step's velocity and ratchet would be 0.
    performance = PerformanceParameters();
    finish = OutputFinishParameters();
    fixedVelocityLevel = 100.0f;
    // The custom curves stay empty (zero points).

    // Reference randomness
    noteRandomStart = 321;
    noteRandomStride = 407;
    osc1PhaseFirst = 320;
    osc1PhaseExtra = 403;
    osc1PhaseStride = 407;
    phaseExtraOffset = { 111, 222, 333 };
    noisePhaseOffset = 422;
}

} // namespace tembra
