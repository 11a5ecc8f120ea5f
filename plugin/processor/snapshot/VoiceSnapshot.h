// VoiceSnapshot: fills the voice and global audio routing graphs, the
// amplitude envelope, velocity handling, the voice settings (voice mode,
// glide, retrigger, voice count, engine quality, MIDI and MPE, tunings,
// random-sequence settings) and the voice output levels of the engine's
// parameter record from the cached host parameter values, once per block.
#pragma once

#include "plugin/processor/snapshot/SnapshotInputs.h"

#include "engine/records/SynthParameters.h"

#include <array>

namespace tembra::snapshot
{
class VoiceSnapshot
{
public:
    // [message] Resolves every parameter ID this family reads.
    void bind(RawParameterCache& cache);
    // [audio] Writes this family's fields; allocation-free.
    void fill(const SnapshotInputs& in, SynthParameters& p) const noexcept;

    // The voices of the "voiceLimit" choices 0..4.
    static constexpr std::array<int, 5> voiceCounts { 4, 8, 16, 32, 64 };
    // [any] Voices rendered: the polyphony override when above 0, otherwise
    // the "voiceLimit" choice's count.
    static int voiceCount(float voiceLimitChoice, int polyphonyOverride) noexcept;
    // [any] Engine quality 0..2: the render override while rendering offline,
    // else the engine override, else the "qualityMode" choice (overrides
    // count when 0 or more).
    static int engineQuality(float qualityChoice, bool offline, int renderOverride, int engineOverride) noexcept;

private:
    void bindEach(RawParameterCache& cache);
    static constexpr int nodeCount = SynthVoiceParameters::graphNodeCount;

    struct NodeIndices
    {
        int destination = -1, balance = -1, send1 = -1, send2 = -1;
    };

    // Voice routing graph
    int graphEnabled = -1, graphDEnabled = -1, graphBalanceLaw = -1, graphSeriesToParallel = -1,
        graphVoiceSend = -1, graphSendOnlyMask = -1, graphDSendOnly = -1;
    std::array<NodeIndices, nodeCount> nodes {};
    NodeIndices nodeD {};

    // Global routing graph
    int graphMainParallel = -1, graphAux1After = -1, graphAux2After = -1, graphAux1Pass = -1,
        graphAux2Pass = -1, graphPostSend = -1, graphPostSendLaw = -1, graphCascade = -1, graphSplitEnabled = -1,
        graphSplitFrequency = -1;
    std::array<int, 3> graphReturnLevel {};

    // Amplitude envelope
    int attackMs = -1, decayMs = -1, sustainPercent = -1, releaseMs = -1, holdMs = -1, delayMs = -1,
        velocityAmount = -1, attackCurve = -1, decayCurve = -1, releaseCurve = -1, envAmount = -1,
        loopSpeed = -1, loop = -1, adMode = -1, retrigger = -1, timeScale = -1, vectorTime = -1, envLevel = -1;

    // Velocity
    int velocityFloor = -1, velocityCurve = -1, envelopeCurveLaw = -1, velocityTransfer = -1,
        fixedVelocityEnabled = -1, fixedVelocityLevel = -1;

    // Voice settings
    int voiceMode = -1, glideMs = -1, glideOnDetached = -1, retriggerMode = -1, pitchBendRange = -1,
        midiInputMode = -1, midiInputChannel = -1, mpeMemberChannels = -1, mpeMemberBendRange = -1,
        mpeMasterBendRange = -1, voiceSnapshotStart = -1, repeatedNote = -1, noteRandomStart = -1,
        noteRandomStride = -1, voiceInitRandomDraws = -1, noteOffRandomDraws = -1, referenceRandomRelease = -1,
        masterTuning = -1, masterGain = -1, ampOutputDb = -1, vectorVoiceAmp = -1, vectorVoiceAmpLaw = -1,
        voiceLimit = -1, qualityMode = -1;
    std::array<int, 8> voiceTuning {};
};
} // namespace tembra::snapshot
