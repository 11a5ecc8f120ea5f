// Voice family of the parameter snapshot: routing graphs, amplitude envelope,
// velocity and voice settings. Percentages divide by 100 and milliseconds by
// 1000 throughout this family.
#include "plugin/processor/snapshot/VoiceSnapshot.h"
#include "plugin/processor/snapshot/SharedFamilyBinding.h"

#include "plugin/processor/ParameterReading.h"

namespace tembra::snapshot
{
// A positive override is returned as it is, so both 0 and -1 mean no override. Otherwise the
// parameter is a position in the voiceCounts table and not a number of voices: a choice of 2 takes
// the third entry.
int VoiceSnapshot::voiceCount(float voiceLimitChoice, int polyphonyOverride) noexcept
{
    if (polyphonyOverride > 0)
        return polyphonyOverride;
    // The limit follows the table's size, so a choice outside it takes the first or last entry and
    // the lookup stays in bounds.
    return voiceCounts[static_cast<std::size_t>(truncClamp(voiceLimitChoice, 0, static_cast<int>(voiceCounts.size()) - 1))];
}

// The render override counts only while the host renders offline, then the engine override, then
// the parameter. With render 2 and engine 0, an offline block gets 2 and a live one gets 0.
// Quality 0 is a real choice, so the tests use >= 0, where the voice count override needs > 0.
int VoiceSnapshot::engineQuality(float qualityChoice, bool offline, int renderOverride, int engineOverride) noexcept
{
    if (offline && renderOverride >= 0)
        return renderOverride;
    if (engineOverride >= 0)
        return engineOverride;
    // Only the parameter is limited to 0..2. An override is returned unchecked, so the caller must
    // keep it in range.
    return truncClamp(qualityChoice, 0, 2);
}

// Needed before the first fill, which reads through these indices. A kept binding is reused only
// when the cache has the same size as when it was made, so the processors have to bind their
// families in the same order; ParameterSnapshot starts with this one.
void VoiceSnapshot::bind(RawParameterCache& cache)
{
    // Every instance binds the same IDs: the first one of the process looks them up.
    SharedFamilyBinding<VoiceSnapshot>::bind(*this, cache, [](auto& f, RawParameterCache& c) { f.bindEach(c); });
}

// Called when no kept binding can be replayed. What is added here is recorded for later
// processors, so the list of IDs has to be the same for every instance.
void VoiceSnapshot::bindEach(RawParameterCache& cache)
{
    // For fixed IDs only; the numbered ones below are built as juce::String and go to cache.add
    // directly.
    auto add = [&cache](const char* id) { return cache.add(id); };

    graphEnabled = add("audioGraphEnabled");
    graphDEnabled = add("audioGraphDEnabledV59");
    graphBalanceLaw = add("audioGraphBalanceLawV61");
    graphSeriesToParallel = add("audioGraphSeriesToParallelV24");
    graphVoiceSend = add("audioGraphVoiceSendV37");
    graphSendOnlyMask = add("audioGraphSendOnlyMaskV12");
    graphDSendOnly = add("audioGraphDSendOnlyV59");
    for (int i = 0; i < nodeCount; ++i)
    {
        // Node IDs count from 0, as the array does: i = 1 gives audioGraphNode1Destination.
        const juce::String prefix = "audioGraphNode" + juce::String(i);
        auto& n = nodes[static_cast<size_t>(i)];
        n.destination = cache.add(prefix + "Destination");
        n.balance = cache.add(prefix + "Balance");
        n.send1 = cache.add(prefix + "Send1");
        n.send2 = cache.add(prefix + "Send2");
    }
    // Filled by position, so this order must follow the members of NodeIndices: destination,
    // balance, send 1, send 2. Node D has IDs of its own pattern and cannot join the loop above.
    nodeD = { add("audioGraphDDestinationV59"), add("audioGraphDBalanceV59"), add("audioGraphDSend1V59"),
              add("audioGraphDSend2V59") };

    graphMainParallel = add("audioGraphMainParallelV37");
    graphAux1After = add("audioGraphAux1AfterV37");
    graphAux2After = add("audioGraphAux2AfterV37");
    graphAux1Pass = add("audioGraphAux1PassV37");
    graphAux2Pass = add("audioGraphAux2PassV37");
    graphPostSend = add("audioGraphPostSendV37");
    graphPostSendLaw = add("audioGraphPostSendLawV204");
    graphCascade = add("audioGraphCascadeV231");
    // The three return levels are, in index order, the direct, bus A and bus B gains in fill.
    for (int i = 0; i < 3; ++i)
        graphReturnLevel[static_cast<size_t>(i)] = cache.add("audioGraphReturn" + juce::String(i) + "LevelV6");
    graphSplitEnabled = add("audioGraphSplitEnabled");
    graphSplitFrequency = add("audioGraphSplitFrequency");

    attackMs = add("attackMs");
    decayMs = add("decayMs");
    sustainPercent = add("sustainPercent");
    releaseMs = add("releaseMs");
    holdMs = add("ampEnvHoldMs");
    delayMs = add("ampEnvDelayMs");
    velocityAmount = add("velocityAmount");
    attackCurve = add("ampEnvAttackCurve");
    decayCurve = add("ampEnvDecayCurve");
    releaseCurve = add("ampEnvReleaseCurve");
    envAmount = add("ampEnvAmount");
    loopSpeed = add("ampEnvLoopSpeed");
    loop = add("ampEnvLoop");
    adMode = add("ampEnvADMode");
    retrigger = add("ampEnvRetrigger");
    timeScale = add("ampEnvTimeScale");
    vectorTime = add("ampEnvVectorTimeV98");
    envLevel = add("ampEnvLevelV47");

    velocityFloor = add("velocityFloorV2");
    velocityCurve = add("velocityCurveV2");
    envelopeCurveLaw = add("envelopeCurveLaw");
    velocityTransfer = add("velocityInputTransferV163");
    fixedVelocityEnabled = add("fixedVelocityEnabled");
    fixedVelocityLevel = add("fixedVelocityLevel");

    voiceMode = add("voiceMode");
    glideMs = add("glideMs");
    glideOnDetached = add("glideOnDetachedV65");
    retriggerMode = add("retriggerMode");
    pitchBendRange = add("pitchBendRange");
    midiInputMode = add("midiInputMode");
    midiInputChannel = add("midiInputChannel");
    mpeMemberChannels = add("mpeMemberChannels");
    mpeMemberBendRange = add("mpeMemberBendRange");
    mpeMasterBendRange = add("mpeMasterBendRange");
    // Voice IDs count from 1 and the array from 0, so voiceTuning[0] holds voice1TuningV149.
    for (int i = 0; i < 8; ++i)
        voiceTuning[static_cast<size_t>(i)] = cache.add("voice" + juce::String(i + 1) + "TuningV149");
    voiceSnapshotStart = add("voiceSnapshotStartV25");
    repeatedNote = add("repeatedNoteV108");
    noteRandomStart = add("noteRandomStartV171");
    noteRandomStride = add("noteRandomStrideV171");
    voiceInitRandomDraws = add("voiceInitRandomDrawsV174");
    noteOffRandomDraws = add("noteOffRandomDrawsV176");
    referenceRandomRelease = add("referenceRandomReleaseV183");
    masterTuning = add("masterTuningSemitonesV197");
    masterGain = add("masterGain");
    ampOutputDb = add("ampOutputDb");
    vectorVoiceAmp = add("vectorVoiceAmpV88");
    vectorVoiceAmpLaw = add("vectorVoiceAmpLawV88");
    voiceLimit = add("voiceLimit");
    qualityMode = add("qualityMode");
}

// Reads each value from the cache and writes it straight into the record. Two orders matter
// inside: the global graph copies fields that the voice graph has just written, and the envelope
// time scale multiplies times that must already be in place. Overrides and the offline flag come
// from in.state, not from parameters.
void VoiceSnapshot::fill(const SnapshotInputs& in, SynthParameters& p) const noexcept
{
    const auto& c = in.cache;
    auto read = [&c](int index) noexcept { return c.read(index); };
    auto percent = [&c](int index) noexcept { return percentDivided(c.read(index)); };
    // 250 ms gives 0.25 s; the range is left as the parameter has it.
    auto seconds = [&c](int index) noexcept { return msToSecondsDivided(c.read(index)); };
    auto on = [&c](int index) noexcept { return flag(c.read(index)); };

    // Voice output levels.
    p.masterGain = read(masterGain);
    p.ampOutputDb = read(ampOutputDb);
    // A negative value marks the law as off: a stored 80 gives 0.8 with the law on and -1 with it
    // off.
    p.vectorVoiceAmp = on(vectorVoiceAmpLaw) ? percent(vectorVoiceAmp) : -1.0f;
    p.repeatedNote = on(repeatedNote);

    // Voice routing graph. The engine cubes each send level into its send
    // gain; the main-route flag is bit 0 of a node's send-only word.
    p.audioGraphEnabled = on(graphEnabled);
    p.audioGraphDNodeEnabled = on(graphDEnabled);
    p.audioGraphBalanceLaw = on(graphBalanceLaw) ? 1 : 0;
    p.audioGraphSeriesToParallel = clampFloat(percent(graphSeriesToParallel), 0.0f, 1.0f);
    p.audioGraphVoiceSend = percent(graphVoiceSend);
    // Shared by the numbered nodes and node D, so both get the same limits: balance is signed,
    // -1..1, and the sends run 0..1.
    auto fillNode = [&](const NodeIndices& n, bool mainRoute, SynthVoiceParameters::AudioGraphNode& node) noexcept {
        node.destination = truncClamp(read(n.destination), 0, 4);
        node.balance = clampFloat(percent(n.balance), -1.0f, 1.0f);
        node.sends[0] = clampFloat(percent(n.send1), 0.0f, 1.0f);
        node.sends[1] = clampFloat(percent(n.send2), 0.0f, 1.0f);
        // The value is 1 when the main route is open, the opposite sense to the send-only
        // parameters the callers start from.
        node.sendOnlyMask = mainRoute ? 1 : 0;
    };
    // Bit i set makes node i send-only, and the loop inverts it into the main-route flag. A mask
    // of 5 (binary 101) closes the main route of nodes 0 and 2 and leaves node 1 open.
    const int sendOnly = truncClamp(read(graphSendOnlyMask), 0, 127);
    for (int i = 0; i < nodeCount; ++i)
        fillNode(nodes[static_cast<size_t>(i)], ((sendOnly >> i) & 1) == 0, p.audioGraphNodes[static_cast<size_t>(i)]);
    // Node D has a switch of its own and no bit in the mask.
    fillNode(nodeD, !on(graphDSendOnly), p.audioGraphDNode);

    // Global routing graph.
    auto& fx = p.fx;
    // Copied from the voice graph's field rather than read again, so both graphs always agree on
    // whether they are on.
    fx.graphMode = p.audioGraphEnabled;
    fx.graphParallel = on(graphMainParallel);
    // Two switches packed into one word, aux 1 in bit 0 and aux 2 in bit 1: only aux 2 on gives 2,
    // both give 3. The next word is packed the same way.
    fx.graphBusAfterMain = (on(graphAux1After) ? 1 : 0) + (on(graphAux2After) ? 2 : 0);
    fx.graphBusAlwaysReturn = (on(graphAux1Pass) ? 1 : 0) + (on(graphAux2Pass) ? 2 : 0);
    p.audioGraphPostSend = percent(graphPostSend);
    // The same send value serves the voice record and the FX record; changing one alone would
    // split them.
    fx.graphSendToA = p.audioGraphPostSend;
    fx.graphSendLinear = on(graphPostSendLaw);
    fx.graphCascade = on(graphCascade);
    // Return levels are plain factors and not percentages: 1 stays 1, and the limit is 8.
    fx.graphDirectGain = clampFloat(read(graphReturnLevel[0]), 0.0f, 8.0f);
    fx.graphBusAGain = clampFloat(read(graphReturnLevel[1]), 0.0f, 8.0f);
    fx.graphBusBGain = clampFloat(read(graphReturnLevel[2]), 0.0f, 8.0f);
    fx.graphBandSplit = on(graphSplitEnabled);
    fx.graphCrossoverHz = clampFloat(read(graphSplitFrequency), 20.0f, 20000.0f);

    // Voice count and engine quality.
    const auto& o = in.state;
    p.voiceLimit = voiceCount(read(voiceLimit), o.polyphonyOverride);
    p.qualityMode = engineQuality(read(qualityMode), o.offline, o.renderQualityOverride, o.engineQualityOverride);

    // Tunings, note start, curve law.
    for (size_t i = 0; i < voiceTuning.size(); ++i)
        p.voiceTuning[i] = clampFloat(read(voiceTuning[i]), -100.0f, 100.0f);
    p.voiceSnapshotStart = on(voiceSnapshotStart);
    p.envelopeCurveLaw = on(envelopeCurveLaw) ? 1 : 0;
    p.masterTuningSemitones = read(masterTuning);

    // Amplitude envelope.
    auto& env = p.ampEnvelope;
    // Times are written unscaled here and multiplied at the end of this method, so nothing in
    // between should count on the final lengths.
    env.attackSeconds = seconds(attackMs);
    env.decaySeconds = seconds(decayMs);
    env.sustainLevel = clampFloat(percent(sustainPercent), 0.0f, 1.0f);
    env.releaseSeconds = seconds(releaseMs);
    p.velocityAmount = clampFloat(percent(velocityAmount), 0.0f, 1.0f);
    env.holdSeconds = seconds(holdMs);
    env.attackCurve = clampFloat(percent(attackCurve), -1.0f, 1.0f);
    env.decayCurve = clampFloat(percent(decayCurve), -1.0f, 1.0f);
    env.releaseCurve = clampFloat(percent(releaseCurve), -1.0f, 1.0f);
    // The sense is inverted: the parameter being on stores false.
    p.ampEnvRetrigger = !on(retrigger);
    env.loop = on(loop);
    p.ampEnvAmount = percent(envAmount);
    env.delaySeconds = seconds(delayMs);
    env.loopSpeed = percent(loopSpeed);
    env.adMode = on(adMode);
    p.envelopeVectorTime[0] = on(vectorTime) ? 1.0f : 0.0f;
    // Signed base level; above 100 marks it as not set (2). Slot 0 of the
    // ENV 1..4 level words.
    const float level = read(envLevel);
    // 100 gives 1 and -50 gives -0.5, while 101 gives the marker 2. The marker lies above any
    // level that can be set, so the two cannot be confused. A value that is not a number fails the
    // comparison and also gives 2.
    p.lfoGains[0] = level <= 100.0f ? percentDivided(level) : 2.0f;

    // Velocity.
    p.velocityFloor = clampFloat(percent(velocityFloor), 0.0f, 1.0f);
    p.velocityCurve = clampFloat(read(velocityCurve), -20.0f, 20.0f);
    // Rounds to the nearest whole number where truncClamp would cut: 2.6 gives 3, not 2.
    p.velocityInputTransfer = nearestClamp(read(velocityTransfer), 0, 16);
    p.fixedVelocityEnabled = on(fixedVelocityEnabled);
    // Rounded to a whole step 0..127 first and only then stored as a float, so no fractional
    // velocity gets through.
    p.fixedVelocityLevel = static_cast<float>(nearestClamp(read(fixedVelocityLevel), 0, 127));

    // Playing.
    p.voiceMode = truncClamp(read(voiceMode), 0, 2);
    p.glideMs = seconds(glideMs); // the field holds seconds
    p.glideDetached = on(glideOnDetached);
    p.retriggerMode = truncClamp(read(retriggerMode), 0, 2);
    p.pitchBendRange = read(pitchBendRange);
    // Read once so that both fields below come from the same value. Modes 2 and 3 turn MPE input
    // on, 0 and 1 leave it off.
    const float inputMode = read(midiInputMode);
    p.mpeInput = trunc(inputMode) > 1;
    p.midiInputMode = truncClamp(inputMode, 0, 3);
    // The choice counts from 0 and the field from 1: choice 0 is channel 1, choice 15 is channel
    // 16.
    p.midiInputChannel = truncClamp(read(midiInputChannel), 0, 15) + 1;
    // Choices 0..14 become 1..15 member channels, so there is always at least one.
    p.mpeMemberChannels = truncClamp(read(mpeMemberChannels), 0, 14) + 1;
    p.mpeMemberBendRange = clampFloat(read(mpeMemberBendRange), 0.0f, 96.0f);
    p.mpeMasterBendRange = clampFloat(read(mpeMasterBendRange), 0.0f, 24.0f);

    // Random sequences.
    p.noteRandomStart = nearestClamp(read(noteRandomStart), 0, 4096);
    // The smallest stride is 2; a stored 0 or 1 is raised to it.
    p.noteRandomStride = nearestClamp(read(noteRandomStride), 2, 4096);
    p.voiceStartRandomDraws = nearestClamp(read(voiceInitRandomDraws), 0, 16);
    p.noteOffRandomDraws = nearestClamp(read(noteOffRandomDraws), 0, 16);
    p.referenceRandomRelease = clampFloat(read(referenceRandomRelease), 0.0f, 120.0f);

    // The amplitude envelope's time scale, applied after its times are
    // written; a scale above 1 sets the envelope time-scaled flag (which the
    // envelopes 2 to 4 also set).
    const float scale = clampFloat(read(timeScale), 1.0f, 12.0f);
    // The scale is at least 1, and exactly 1 changes neither the times nor the flag. The flag is
    // not cleared in that case, since other envelopes may set it too.
    if (scale > 1.0f)
    {
        // Scales the five times only; levels, curves and loop speed stay. An attack of 250 ms at
        // scale 4 becomes 1 s.
        env.attackSeconds *= scale;
        env.decaySeconds *= scale;
        env.releaseSeconds *= scale;
        env.holdSeconds *= scale;
        env.delaySeconds *= scale;
        // Holds 1 as a flag and not the scale itself, which is already multiplied into the times.
        p.envelopeTimeScale[0] = 1.0f;
    }
}
} // namespace tembra::snapshot
