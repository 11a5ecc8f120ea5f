// The voice-level part of the synth parameter snapshot: every sound setting
// except the effects. It begins with the pair of filters 1 + 2 and holds, in
// this order, the voice output, the oscillator sources, FM banks, basics and
// warps, the audio routing graph, the exciters, voice and stack options, the
// pair of filters 3 + 4 and its routing, the home scenes, dorazi, the vector
// motion, sub and noise, the envelopes, LFOs and MSEGs, the 72 modulation
// routes, the performance engine, FINISH, fixed velocity, the 16 custom curves
// and the reference-randomness options.
//
// Fields are named after the host parameter that fills them. The processor
// overwrites them every block; the engine copies the record into each voice in
// one block copy and detects changes by comparing it byte for byte, so the
// constructor clears the whole record (padding included) before it writes the
// defaults, and the record stays trivially copyable.
#pragma once

#include "engine/fxrack/OutputFinishParameters.h"
#include "engine/modulation/AdsrParameters.h"
#include "engine/modulation/AudioEnvelopeFollowerParameters.h"
#include "engine/modulation/BreakpointCurve.h"
#include "engine/modulation/HomePerformanceParameters.h"
#include "engine/modulation/LfoParameters.h"
#include "engine/modulation/ModulationSlot.h"
#include "engine/modulation/MsegParameters.h"
#include "engine/modulation/VectorMotionParameters.h"
#include "engine/oscillators/ExcitationParameters.h"
#include "engine/oscillators/Fm4Parameters.h"
#include "engine/oscillators/OscWarpMode.h"
#include "engine/oscillators/OscillatorSourceParameters.h"
#include "engine/records/FilterPairParameters.h"
#include "engine/records/PerformanceParameters.h"

#include <array>
#include <cstdint>

namespace tembra
{
struct SynthVoiceParameters
{
    static constexpr int oscillatorCount = 4;
    static constexpr int sourceCount = 6;          // OSC 1..4, sub, noise
    static constexpr int lfoCount = 8;
    static constexpr int envelopeCount = 8;        // ENV 1 (amplitude) .. ENV 8
    static constexpr int msegCount = 4;
    static constexpr int macroCount = 8;
    static constexpr int customCurveCount = 16;
    static constexpr int graphNodeCount = 7;

    // OSC 2..4 basics.
    struct OscillatorBasics
    {
        float wavetablePosition;    // 0..1
        float phase;                // cycles
        float pan;                  // -1..1
        std::int32_t coarseSemitones;
        float fineCents;
        float gain;                 // linear
        OscWarpMode warpMode;
        float warpAmount;           // 0..1
        float instrumentStart;      // 0..1
    };

    // Two phase warps of one oscillator.
    struct PhaseWarps
    {
        std::array<std::int32_t, 2> type;
        std::array<std::int32_t, 2> tap;
        std::array<std::int32_t, 2> source;
        std::array<float, 2> amount;
    };

    // One node of the audio routing graph.
    struct AudioGraphNode
    {
        std::int32_t destination;
        float balance;              // -1 = not set
        std::array<float, 2> sends; // bus 1, bus 2
        std::int32_t sendOnlyMask;
    };

    // ENV 2..8: the generator record plus the modulation envelope's own words.
    struct ModEnvelope
    {
        AdsrParameters adsr;
        float velocity;
        std::int32_t mode;
        float amount;
        float last;
    };

    // 1. Filters 1 + 2
    FilterPairParameters filterPair12;

    // 2. Voice output
    float masterGain;
    float ampOutputDb;
    float vectorVoiceAmp;           // -1 = not set
    bool vectorOutputLimit;
    bool repeatedNote;
    std::int32_t voiceLimit;        // voice slots rendered, of 64

    // 3. Oscillator sources
    std::array<OscillatorSourceParameters, oscillatorCount> oscillatorSources;

    // 4. Source switches
    std::array<std::uint8_t, oscillatorCount> oscillatorEnabled;
    std::array<float, oscillatorCount> oscillatorWave;
    std::uint8_t subEnabled;
    std::uint8_t noiseEnabled;

    // 5. Shared FM bank; 6. per-oscillator FM banks
    Fm4Parameters fm4;
    std::array<bool, oscillatorCount> fmOwnBank;
    std::array<Fm4Parameters, oscillatorCount> oscillatorFm4;

    // 7. Oscillator basics (OSC 1, then OSC 2..4)
    float wavetablePosition;
    float instrumentStart;
    std::array<std::int32_t, 3> oscillatorInternalWords;
    float phase;                    // cycles
    float randomPhase;              // 0..1
    float unisonPhaseSpread;
    std::int32_t unisonVoices;
    float detuneCents;
    float stereoSpread;
    float pan;
    std::int32_t coarseSemitones;
    float fineCents;
    float oscillatorGain;           // linear
    OscWarpMode warpMode;
    float warpAmount;
    std::array<OscillatorBasics, oscillatorCount - 1> oscillatorBasics; // OSC 2..4

    // 8. Phase warps and cross warps
    std::array<PhaseWarps, oscillatorCount> phaseWarps;
    bool referencePdUnipolar;

    // 9. Audio routing graph
    std::int32_t sourceLevelLaw;
    bool audioGraphEnabled;
    bool audioGraphDNodeEnabled;
    std::int32_t audioGraphBalanceLaw;
    float audioGraphSeriesToParallel;
    float audioGraphVoiceSend;
    float audioGraphPostSend;       // post-main auxiliary send, engine level
    std::array<AudioGraphNode, graphNodeCount> audioGraphNodes;
    AudioGraphNode audioGraphDNode;

    // 10. Exciters
    std::array<ExcitationParameters, 2> excitations;

    // 11. Voice and stack options
    bool independentUnison;
    std::array<std::int32_t, oscillatorCount> fixedPitchNote;   // -1 = off
    float vectorPitchOffset;
    float vectorWheelStart;         // -1 = not set
    float masterTuningSemitones;
    std::int32_t envelopeCurveLaw;
    std::array<std::int32_t, oscillatorCount> oscillatorUnisonVoices;
    std::int32_t oscillatorOctaveStackMask;
    std::array<float, oscillatorCount> stackSpread;
    std::array<float, oscillatorCount> stackRandomPhase;
    bool postUnisonPan;
    std::array<bool, oscillatorCount> stackSpatial;
    std::array<float, oscillatorCount> vectorBlend;
    std::array<float, oscillatorCount> vectorDetune;
    std::array<std::int32_t, oscillatorCount> referenceTranspose;  // semitones -96..96
    std::array<float, oscillatorCount> oscillatorDetuneCents;      // own unison detune 0..200
    std::int32_t ownUnisonMask;     // bit n-1: OSC n uses its own unison count
    std::array<bool, oscillatorCount> vectorStack;
    std::array<bool, oscillatorCount> vectorStackLevel;
    std::array<bool, oscillatorCount> oscillatorPostUnisonPan;     // per oscillator; postUnisonPan mirrors OSC 1
    std::array<bool, oscillatorCount> vectorSampleTransport;
    FilterMode sourceFilter3Mode;   // response of filter 3 (its pair slot holds the resolved mode)
    float sourceFilter3Cutoff;      // Hz
    float sourceFilter3Resonance;
    FilterMode sourceFilter4Mode;
    float sourceFilter4Cutoff;      // Hz
    float sourceFilter4Resonance;

    // 12. Filters 3 + 4
    FilterPairParameters filterPair34;

    // 13. Filter routing (per source: OSC 1..4, sub, noise)
    float filter34Balance;
    bool filter34StrictSerial;
    std::array<std::int32_t, sourceCount> sourceFilter;         // 0 main, 1 filter 3, 2 filter 4, 3 both
    bool filter34InUse;             // some source feeds filters 3 / 4
    std::int32_t filter34Input;
    std::array<std::int32_t, sourceCount> filterRoute;          // OscFilterRoute 0..3
    std::int32_t syncMode;
    float fmAmount;
    float ringAmount;
    std::int32_t qualityMode;       // 0 ECO, 1 NORMAL, 2 HIGH
    float unisonCurve;
    float unisonRandomDetune;       // cents
    float unisonRandomPan;

    // 14. Home performance
    float vectorX;
    float vectorY;
    float vectorAmount;
    float vectorSculptAmount;
    std::int32_t vectorSculptMode;  // 0 off, 1..4
    float sceneSculptValue;         // scene outputs: written only by the scene derivation
    float sceneSculptOffset;
    float scenePitchOffset;         // semitones
    HomePerformanceParameters homePerformance;

    // 15. Dorazi
    float doraziAmount;
    float doraziSize;               // ms
    float doraziSpread;
    float doraziTravel;

    // 16. Vector motion
    VectorMotionParameters vectorMotion;

    // 17. Sub and noise
    std::int32_t subWaveform;
    std::int32_t subOctave;
    bool subOctaveExtended;         // octaves -4..0 instead of -1 / -2
    std::int32_t subSource;         // 0 factory bank, 1 OSC 4's bank
    std::int32_t noiseType;
    std::int32_t noiseToneMode;
    bool noiseSamplePlayback;
    float noiseVectorColour;
    float noiseSamplePitchPosition;
    float noiseToneFrequency;       // Hz
    float noiseToneQ;
    float subGain;                  // linear
    float noiseGain;                // linear
    float subOutputGain;            // linear trim
    float noiseOutputGain;          // linear trim
    bool subPolarity;               // inverted
    bool noiseVectorColourEnabled;
    bool noiseRateDensity;
    bool noiseVectorModulation;
    bool noiseVectorWhiteTap;
    bool noiseDirectSampleClock;
    bool noiseSampleOneShot;
    bool noiseSampleKeyTrack;
    float noiseSampleStart;         // 0..1
    float noiseSampleRandomStart;   // 0..1
    float noiseStereoWidth;         // 0..1

    // 18. Envelope extras
    std::array<float, envelopeCount> attackContour;
    std::array<float, envelopeCount> decayContour;
    std::array<float, envelopeCount> releaseContour;
    std::array<AudioEnvelopeFollowerParameters, 4> audioFollow; // ENV 5..8
    std::array<bool, oscillatorCount> pitchQuantize;
    std::array<std::int32_t, oscillatorCount> pitchQuantizeScale; // 12-bit pitch-class set
    std::array<float, envelopeCount> sustainContour;
    std::array<std::int32_t, oscillatorCount> discreteOctaveBase;
    std::array<float, oscillatorCount> octaveContour;
    std::array<float, envelopeCount> envelopeVectorTime;
    std::array<bool, envelopeCount> envelopeVectorSync;
    std::array<float, 8> voiceTuning;                           // voices 1..8
    float envelopeDurationPosition;
    std::array<std::int32_t, 3> envelopeTriggerSource;          // ENV 2..4
    std::array<float, 3> envelopeCycleGate;                     // ENV 2..4, phase 0..1 at which a phase-triggered envelope releases; 0 off
    std::array<std::int32_t, 3> envelopeOscillatorTrigger;      // ENV 2..4, 1..4 restart on each cycle of OSC n; 0 off
    bool voiceSnapshotStart;
    std::array<float, envelopeCount> envelopeTimeScale;         // [0] non-zero: a time scale above 1 is in use
    bool envelopeNoteStartModulation;                           // latch event controls at note start

    // 19. Amplitude envelope and playing
    AdsrParameters ampEnvelope;
    float velocityAmount;
    float ampEnvAmount;             // ENV 1 amount 0..1
    float velocityFloor;            // modulation velocity floor 0..1
    float velocityCurve;            // modulation velocity curve -20..20
    bool ampEnvRetrigger;
    std::int32_t voiceMode;         // 0 poly, 1 mono, 2 legato
    float glideMs;                  // glide time in seconds (0..5), from the "glideMs" parameter in ms
    bool glideDetached;
    std::int32_t retriggerMode;
    float pitchBendRange;           // semitones
    bool mpeInput;
    std::int32_t midiInputMode;     // 0 omni
    std::int32_t midiInputChannel;
    std::int32_t mpeMemberChannels;
    float mpeMemberBendRange;       // semitones
    float mpeMasterBendRange;       // semitones
    std::array<float, macroCount> macros;

    // 20. LFOs; 21. LFO extras
    std::array<LfoParameters, lfoCount> lfos;
    std::array<std::uint8_t, 4> lfoFlags;                       // LFO 5..8
    std::array<float, lfoCount> lfoRateBase;                    // -1 = off
    std::array<float, 4> lfoGains;                              // signed base levels of ENV 1..4, 2 = not set
    std::array<float, lfoCount> lfoLevels;                      // signed source levels; 2 = not set
    std::array<std::uint8_t, lfoCount> lfoRateLaw;              // rate position law: 0 vector, 1 spectrum
    std::array<std::int32_t, lfoCount> lfoSyncGrid;             // rate position grid 0..3

    // 22. Envelopes 2..8; 23. MIDI CC source
    std::array<ModEnvelope, envelopeCount - 1> envelopes;
    std::int32_t modMidiCcNumber;

    // 24. Multi-segment envelopes; 25. modulation matrix
    std::array<MsegParameters, msegCount> msegs;
    std::array<ModulationSlot, modulationSlotCount> modulationSlots;

    // 26. Performance; 27. FINISH; 28. fixed velocity
    PerformanceParameters performance;
    OutputFinishParameters finish;
    bool fixedVelocityEnabled;
    float fixedVelocityLevel;

    // 29. Custom curves of the matrix (the voice also shapes velocities with one)
    std::array<BreakpointCurve, customCurveCount> customCurves;

    // 30. Velocity transfer and reference randomness
    std::int32_t velocityInputTransfer;   // 0 none, 1..16 custom curve
    bool noteRandom;
    std::int32_t noteRandomStart;
    std::int32_t noteRandomStride;
    bool osc1PhaseStream;
    std::int32_t osc1PhaseFirst;
    std::int32_t osc1PhaseExtra;
    std::int32_t osc1PhaseStride;
    std::int32_t voiceStartRandomDraws;
    std::int32_t noteOffRandomDraws;
    float referenceRandomRelease;         // seconds the reference voices ring after a note off, 0 = not tracked
    std::array<bool, oscillatorCount> contiguousPhase;
    std::array<bool, oscillatorCount> phaseStream;
    std::array<std::int32_t, oscillatorCount - 1> phaseExtraOffset; // OSC 2..4
    bool noisePhaseStream;
    std::int32_t noisePhaseOffset;

    SynthVoiceParameters() noexcept;
};

} // namespace tembra
