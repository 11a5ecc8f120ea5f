// Tembra3OutputChain: the processor's stages after the synth engine, in
// order: the patch-trim ramp, the preset output hand-off, the audition level
// guard and mute (with the ready handshake's test), [the wavetable audition,
// mixed by the processor], the mono monitor and the output analysis tap.
// Everything lives from prepare on; the block work is [audio].
#pragma once

#include "engine/core/LinearSmoother.h"
#include "plugin/processor/output/Tembra3AuditionLevelGuard.h"
#include "plugin/processor/output/Tembra3OutputAnalysisTap.h"
#include "plugin/processor/output/Tembra3PresetOutputHandoff.h"

#include <algorithm>
#include <cmath>

class Tembra3OutputChain
{
public:
    // What the block road and the audition gate tell the chain.
    struct Block
    {
        float trim = 1.0f;              // linear patch trim of this block
        bool soundApplied = false;      // a new sound reached the engine
        bool reset = false;             // the engine was reset (panic)
        bool auditionStartsNow = false; // a preset audition starts in this block
        bool preparing = false;         // the browser asked for silence before an audition
        bool liveInputCondition = false; // blocked, unprepared, playing, offline, pedal, latch or key: the guard stops
        bool offline = false;
        bool monoMonitor = false;
    };

    // [message] Every ramp with its time; trim and mute start at rest.
    void prepare(double sampleRate, float trim, bool auditionPending);

    // [audio] Stages up to the audition guard and mute. Returns true when the
    // output has faded to silence while preparing (the editor may load now).
    bool processBeforeAudition(float* left, float* right, int n, const Block& block) noexcept;
    // [audio] Mono monitor and analysis tap.
    void processAfterAudition(float* left, float* right, int n, const Block& block) noexcept;

    // Linear gain of a level in dB: 0 at -100 dB or below.
    static float linearGain(float dB) noexcept
    {
        return !(dB > -100.0f) ? 0.0f : std::pow(10.0f, dB / 20.0f);
    }

    // The outgoing sound's level against the new one's, for the engine's tail hand-off.
    static float transitionLevel(float previousTrim, float previousMaster, float trim, float master) noexcept
    {
        return (previousTrim * previousMaster) / std::max(trim * master, 1.0e-12f);
    }

    Tembra3OutputAnalysisTap& analysisTap() noexcept { return tap; }
    const Tembra3OutputAnalysisTap& analysisTap() const noexcept { return tap; }
    const Tembra3AuditionLevelGuard& levelGuard() const noexcept { return guard; }
    const Tembra3PresetOutputHandoff& handoff() const noexcept { return outputHandoff; }
    float muteValue() const noexcept { return mute.current; }
    float trimValue() const noexcept { return trimRamp.current; }
    // A reset jumps the trim to the current value and stops the guard.
    void cancelAudition(float trim) noexcept;

private:
    tembra::LinearSmoother trimRamp, mute, monoRamp;
    Tembra3PresetOutputHandoff outputHandoff;
    Tembra3AuditionLevelGuard guard;
    Tembra3OutputAnalysisTap tap;
};
