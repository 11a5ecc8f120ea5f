// Synth engine: the visual telemetry record, assembled after the last sample
// of a block while telemetry is on, and its publication to the editor.
#include "engine/synth/SynthEngine.h"

#include "engine/modulation/HomeScene.h"
#include "engine/modulation/HomeSceneDerivation.h"
#include "engine/synth/SynthEngineDetail.h"

#include <algorithm>
#include <cmath>

namespace tembra
{
using namespace synth_engine_detail;

// Builds one telemetry record per block and lets readers fetch a copy. assembleTelemetry picks a
// base for the member telemetryRecord, either the newest active voice's record or one made from
// the engine's parameters, then lays engine-wide values over it and publishes it last. Both bases
// assign the whole record, so everything laid on top has to come after them. getVisualTelemetry
// takes its copy from telemetryPublication, not from that member.
VisualTelemetry SynthEngine::getVisualTelemetry() const noexcept
{
    VisualTelemetry record {};
    if (!isVisualTelemetryEnabled())
        return record;
    std::uint32_t number = 0;
    // A failed read may already have copied part of a record into the local, so a fresh empty one
    // is returned instead.
    if (!telemetryPublication.read(record, number))
        return VisualTelemetry {};
    // The publication counter rises by 2 per record, so the first record reads 2 and the next 4.
    record.sequence = static_cast<std::int32_t>(number);
    return record;
}

// Call once per block with that block's length: peakHold decays by numSamples on every call.
void SynthEngine::assembleTelemetry(int numSamples) noexcept
{
    const SynthParameters& c = *current;
    VisualTelemetry& t = telemetryRecord;

    // The newest active voice (the largest order stamp; the lowest slot of equals).
    const Voice* newest = nullptr;
    int active = 0;
    for (int i = 0; i < maxVoices; ++i)
    {
        const Voice& v = pool[i];
        if (!v.isActive())
            continue;
        ++active;
        if (newest == nullptr || v.getAge() > newest->getAge())
            newest = &v;
    }

    // Held keys: shown while an oscillator plays an instrument.
    std::array<std::uint8_t, 128> held {};
    if (std::any_of(instrumentFlags.begin(), instrumentFlags.end(), [](std::uint8_t f) { return f != 0; }))
        for (int i = 0; i < maxVoices; ++i)
        {
            const Voice& v = pool[i];
            const int note = v.getMidiNote();
            if (!v.isActive() || !v.isKeyDown() || note < 0 || note > 127)
                continue;
            // Rounds to the nearest step, so 0.5 gives 64. The floor of 1 keeps a very soft held
            // key distinct from 0, which means no key.
            const int velocity = std::clamp(static_cast<int>(v.getVelocity() * 127.0f + 0.5f), 1, 127);
            auto& slot = held[static_cast<std::size_t>(note)];
            // When several voices hold the same note, the highest velocity wins, whatever their
            // slot order.
            slot = static_cast<std::uint8_t>(std::max<int>(slot, velocity));
        }

    // The clamp keeps the bank valid as an index into sceneBankPositions further down.
    const int bank = std::clamp(storedScene.performance.bank, 0, 3);
    if (newest != nullptr)
    {
        t = newest->getVisualTelemetry();
        t.activeVoiceCount = active;
        t.heldKeyVelocity = held;
        // The voices run no scenes of their own: the scene fields come from the
        // engine's parameters.
        writeHomeSceneTelemetry(t, c, vectorOutput.x, vectorOutput.y);
    }
    else
    {
        t = VisualTelemetry {};
        t.sources = telemetrySources;
        t.frame = telemetryFrame;
        const std::array<float, 4> positions { c.wavetablePosition, c.oscillatorBasics[0].wavetablePosition,
                                               c.oscillatorBasics[1].wavetablePosition,
                                               c.oscillatorBasics[2].wavetablePosition };
        for (std::size_t k = 0; k < 4; ++k)
        {
            t.oscillatorPosition[k] = positions[k];
            // Entry 0 is the engine's main oscillator and entries 1 to 3 are oscillatorBasics 0 to
            // 2, hence k - 1.
            t.oscillatorCoarse[k] = static_cast<float>(k == 0 ? c.coarseSemitones : c.oscillatorBasics[k - 1].coarseSemitones);
            t.oscillatorFine[k] = k == 0 ? c.fineCents : c.oscillatorBasics[k - 1].fineCents;
        }
        t.activeVoiceCount = 0;
        t.heldKeyVelocity = held;
        writeHomeSceneTelemetry(t, c, vectorOutput.x, vectorOutput.y);
        t.vectorSculptMode = c.vectorSculptMode;
        if (bank == 0)
        {
            // Modulation that is not finite counts as 0, and the sum stays in 0..1: 0.9 + 0.3
            // gives 1.
            const auto add = [](float base, float mod) { return clampTo(base + (std::isfinite(mod) ? mod : 0.0f), 0.0f, 1.0f); };
            t.sceneBankAmounts[0] = add(t.sceneBankAmounts[0], telemetryFrame.vectorMorph);
            t.sceneBankPositions[0].x = add(t.sceneBankPositions[0].x, telemetryFrame.vectorX);
            t.sceneBankPositions[0].y = add(t.sceneBankPositions[0].y, telemetryFrame.vectorY);
            // Copied after the modulation was added, so it matches bank 0's displayed amount.
            t.sceneAmount = t.sceneBankAmounts[0];
        }
    }

    // Scene values as the block's derived parameters hold them (voices publish none).
    SceneDisplayValues sceneDisplay {};
    readSceneDisplayValues(c, sceneDisplay);
    std::copy(sceneDisplay.begin(), sceneDisplay.end(), t.sceneValues.begin());
    // The pad shows the active bank.
    t.vectorPosition = { t.sceneBankPositions[static_cast<std::size_t>(bank)].x,
                         t.sceneBankPositions[static_cast<std::size_t>(bank)].y };

    // Global-scope generators.
    for (int k = 0; k < lfoCount; ++k)
    {
        const auto u = static_cast<std::size_t>(k);
        // Skipped generators keep what the base record holds for them.
        if (c.lfos[u].scope != 0 || !lfoEnabled(k))
            continue;
        const LFO& lfo = lfos[u];
        // Cycles per sample times samples per second: 0.0001 at 48000 is 4.8 Hz.
        t.lfoRateHz[u] = static_cast<float>(lfo.getPhaseIncrement() * lfo.getSampleRate());
        t.lfoAmount[u] = lfo.effectiveAmount();
        const double phase = lfo.getPhase() + static_cast<double>(lfo.getPhaseModulationCycles());
        // floor wraps both ways: 1.2 becomes 0.2 and -0.25 becomes 0.75.
        t.lfoPhase[u] = static_cast<float>(phase - std::floor(phase));
        t.frame.lfoRateTarget[u] = telemetryFrame.lfoRateTarget[u];
        if (k < 4)
        {
            t.frame.lfoRate[u] = telemetryFrame.lfoRate[u];
            t.frame.lfoPhase[u] = telemetryFrame.lfoPhase[u];
            t.frame.lfoAmount[u] = telemetryFrame.lfoAmount[u];
        }
    }
    for (int k = 0; k < msegCount; ++k)
        if (msegScopeField(c, k) == 0)
            t.msegPhase[static_cast<std::size_t>(k)] = static_cast<float>(msegs[static_cast<std::size_t>(k)].phase01());

    // Effects.
    t.fxSceneValues = { c.fx.distortion.driveDb, c.fx.delay.mix, c.fx.reverb.mix, c.fx.chorus.mix };
    for (std::size_t i = 0; i < t.fxSlotSceneValues.size(); ++i)
        t.fxSlotSceneValues[i] = c.fx.slots[i].distortion.driveDb;
    t.globalAdditional = additionalList;
    // Assigns only the FxModulationFrame base part, so the other frame fields chosen above
    // survive.
    static_cast<FxModulationFrame&>(t.frame) = static_cast<const FxModulationFrame&>(telemetryFrame);

    // Output peak held with a 120 ms fall, and the scope oldest point first.
    peakHold = std::max(blockPeak, peakHold * static_cast<float>(std::exp(numSamples / (sampleRate * -0.12))));
    // 480 samples at 48 kHz keep exp(-480 / 5760), about 0.92, of the old peak, so the fall does
    // not depend on block size.
    t.outputPeak = peakHold;
    // With a ring of 4 and a write index of 6, start is 2 and the points come out as 2, 3, 0, 1.
    const auto start = static_cast<std::size_t>(scopeWriteIndex % scopeSize);
    std::rotate_copy(scopeRing.begin(), scopeRing.begin() + static_cast<std::ptrdiff_t>(start), scopeRing.end(), t.scope.begin());
    // getVisualTelemetry fills in the real number from the publication counter.
    t.sequence = 0;

    publishVisualTelemetry(t);
}
} // namespace tembra
