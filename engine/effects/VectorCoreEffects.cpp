// Vector core effects: the slot's per-type calls.
#include "engine/effects/VectorCoreEffects.h"

#include <algorithm>

namespace tembra
{
// This list has to match the cases of set() and process(): a type accepted here but absent there
// would pass through unchanged.
bool VectorCoreEffects::runs(FxType type) noexcept
{
    switch (type)
    {
        case fxType(FxKind::vectorSet):
        case fxType(FxKind::vectorSpread):
        case fxType(FxKind::vectorPhase):
        case fxType(FxKind::vectorDynamics):
        case fxType(FxKind::vectorEcho):
        case fxType(FxKind::vectorShift):
        case fxType(FxKind::vectorTone):
        case fxType(FxKind::vectorEqualizer):
        case fxType(FxKind::vectorEnsemble):
        case fxType(FxKind::vectorPeak): return true;
        default: return false;
    }
}

// The rate is kept here as well, because set() converts the shifter's delay into samples itself.
// Only the echo receives the history lines.
void VectorCoreEffects::prepare(double rate, float* historyLeft, float* historyRight, int historyLength)
{
    sampleRate = rate;
    effectSet.prepare(rate);
    spread.prepare(rate);
    outputStage.prepare(rate);
    phase.prepare(rate);
    dynamics.prepare(rate);
    echo.prepare(rate, historyLeft, historyRight, historyLength);
    shift.prepare(rate);
    tone.prepare(rate);
    equalizer.prepare(rate);
    ensemble.prepare(rate);
    for (auto& p : peak)
        p.prepare(rate);
}

// Every processor is cleared whichever type is active. The choice between spread and output stage
// survives, so process() keeps its routing until the next set().
void VectorCoreEffects::reset() noexcept
{
    effectSet.reset();
    spread.reset();
    outputStage.reset();
    phase.reset();
    dynamics.reset();
    echo.reset();
    shift.reset();
    tone.reset();
    equalizer.reset();
    ensemble.reset();
    for (auto& p : peak)
        p.reset();
}

// Only these five processors are counted, and the borrowed history lines are not added here.
std::size_t VectorCoreEffects::memoryBytes() const noexcept
{
    return effectSet.memoryBytes() + spread.memoryBytes() + echo.memoryBytes() + tone.memoryBytes() + ensemble.memoryBytes();
}

// The ensemble is the one type handled at this point; the others take their record fields in
// set(). A first detail value of 0.5 or more switches the initial phase state on.
void VectorCoreEffects::setRecord(FxType type, const ExpandedFxParameters& record) noexcept
{
    if (type == FxKind::vectorEnsemble)
        ensemble.setInitialPhaseState(record.details[0] >= 0.5f, record.details);
}

void VectorCoreEffects::set(FxType type, const ExpandedFxParameters& record, const std::array<float, 32>& c,
                            const std::array<float, 32>& inputs, int historyLength) noexcept
{
    switch (type)
    {
        case fxType(FxKind::vectorSet):
            effectSet.setOverdriveStages(record.overdriveStages);
            effectSet.set(record.mode, c);
            break;
        case fxType(FxKind::vectorSpread):
            // The choice is stored because process() does not see the record. Only the selected
            // processor gets new controls, and the other keeps its earlier settings.
            outputStageSelected = record.mode != 0;
            if (!outputStageSelected)
                spread.set(c[0], c[1], c[2], c[3]);
            else
            {
                // A non-finite scale falls back to the neutral factor 1 instead of reaching the
                // clamp, which would let a NaN through.
                outputStage.widthFactor = isFiniteValue(record.utilityWidthScale) ? std::clamp(record.utilityWidthScale, 0.0f, 4.0f) : 1.0f;
                outputStage.set(c);
            }
            break;
        case fxType(FxKind::vectorPhase): phase.set(c[0], c[1], c[2], record.mode == 1); break;
        case fxType(FxKind::vectorDynamics):
            // Both fields must be written before dynamics.set(), which reads the mask to sign each
            // band's lower action. The & 7 keeps one bit for each of the three bands, so 9 becomes
            // 1 and inverts the first band only.
            dynamics.levelDetector = record.mode == 1;
            dynamics.directionMask = record.belowExpansion & 7;
            dynamics.set(c);
            break;
        case fxType(FxKind::vectorEcho): echo.set(c, record.mode, record.tempoBpm); break;
        case fxType(FxKind::vectorShift):
        {
            shift.set(c);
            // In mode 0 the control is in milliseconds, otherwise it is a number of beats: 0.5 at
            // 120 BPM gives 250 ms, or 12000 samples at 48000 Hz. The floor of 20 BPM limits a
            // beat to 3000 ms and prevents a division by zero.
            const double ms = record.mode == 0 ? static_cast<double>(c[5]) : 60000.0 / std::max(record.tempoBpm, 20.0) * c[5];
            const double samples = ms * sampleRate * 0.001;
            // The delay stays three samples short of the history length. The lower limit of 1
            // keeps the clamp's bounds in order even when the history is empty or tiny.
            const double top = std::max(1.0, static_cast<double>(historyLength - 3));
            shift.setDelaySamples(static_cast<float>(isFiniteValue(samples) ? std::clamp(samples, 1.0, top) : 1.0));
            break;
        }
        case fxType(FxKind::vectorTone): tone.set(c, record.mode); break;
        case fxType(FxKind::vectorEqualizer): equalizer.set(c); break;
        case fxType(FxKind::vectorEnsemble):
            // This switch comes from the raw inputs, not from the mapped values that the other
            // settings use.
            ensemble.setReferenceDimension(inputs[31] >= 0.5f);
            ensemble.set(c);
            break;
        case fxType(FxKind::vectorPeak):
            // Both channels get identical settings; the last three controls are percentages, so 50
            // becomes 0.5.
            for (auto& p : peak)
                p.set(c[0], c[1] * 0.01f, c[2] * 0.01f, c[3] * 0.01f);
            break;
        default: break;
    }
}

// The type should be the one last given to set(), since the processors run on the settings stored
// there. An unlisted type leaves both samples untouched.
void VectorCoreEffects::process(FxType type, float& left, float& right, const History& history) noexcept
{
    switch (type)
    {
        case fxType(FxKind::vectorSet): effectSet.process(left, right); break;
        case fxType(FxKind::vectorSpread):
            if (outputStageSelected)
                outputStage.process(left, right);
            else
                spread.process(left, right);
            break;
        case fxType(FxKind::vectorPhase): phase.process(left, right); break;
        case fxType(FxKind::vectorDynamics): dynamics.process(left, right); break;
        case fxType(FxKind::vectorEcho): echo.process(left, right); break;
        case fxType(FxKind::vectorShift):
        {
            const auto write = history.view.write;
            float* lines[2] = {history.left, history.right};
            // The shifter reaches the history only through these two callbacks. Reads go through
            // the view with a fractional delay, and writes land at the current write position,
            // with a null line skipped. They capture locals by reference, so they are valid only
            // during this call.
            shift.process(
                left, right, [&history](int channel, double delay) { return history.view.read(channel, delay); },
                [&lines, write](int channel, float value) {
                    if (lines[channel] != nullptr)
                        lines[channel][write] = value;
                });
            break;
        }
        case fxType(FxKind::vectorTone): tone.process(left, right); break;
        case fxType(FxKind::vectorEqualizer): equalizer.process(left, right); break;
        case fxType(FxKind::vectorEnsemble): ensemble.process(left, right); break;
        case fxType(FxKind::vectorPeak):
            // Each channel has its own filter object, so their states never mix.
            left = peak[0].process(left);
            right = peak[1].process(right);
            break;
        default: break;
    }
}
} // namespace tembra
