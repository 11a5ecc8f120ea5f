/*
 * Turns an oscillator's current parameter values into a short reference wave for drawing, and
 * renders it again only when something that shapes it has changed. read() gathers the values into
 * a request made of a key, which identifies the wave, and a job, which holds what the renderer
 * needs. lookUp() compares the key with the calling thread's cache and runs compute() on a
 * mismatch. For engine 13 a caller may supply a preview object, which then gets the key and job
 * instead. The cache and the computation count belong to each thread, while the stray count is
 * shared by all of them.
 */
#include "ui/tiles/SourceReferenceWave.h"

#include "engine/oscillators/OscillatorPreview.h"
#include "engine/oscillators/OscillatorTables.h"
#include "engine/records/SynthVoiceParameters.h"
#include "plugin/processor/PluginProcessor.h"
#include "ui/foundation/ParameterDisplayBindings.h"

#include <algorithm>
#include <cmath>

namespace tembra::ui::referencewave
{
namespace
{
using Wave = Tembra3SourcePreview::Wave;
using Key = Tembra3SourcePreview::Key;
using Job = Tembra3SourcePreview::Job;

constexpr int overtoneEngine = 13;
constexpr int fmEngine = 4;

// Key layout: where each group of floats starts.
enum KeySlot : size_t
{
    keyEngine = 0,
    keyShape = 1,
    keyCharacter = 2,
    keyPosition = 3,
    keyWarpMode = 4,
    keyWarpAmount = 5,
    keyFmAlgorithm = 6,
    keyFmIndex = 7,
    keyFmFeedback = 8,
    // Operators are interleaved: the second one's ratio is at 11 and its level at 12. The fourth
    // one's level fills 16, right before keyDetails.
    keyFmOperators = 9, // ratio, level per operator
    keyDetails = 17,
    keyCore = 20,
    keySpectrumSwitches = 21,
    keyPartialEdges = 28,
    keyPartialStereo = 29,
    keyZadedModal = 30,
    keyWindow = 31,
    keyWaveCircuitSwitch = 32,
    keyPartialStructureSwitch = 33,
    keyWaveCircuit = 34,
    keyPartialStructure = 74,
    keyPartialLevels = 112
};
// These checks keep the last three groups adjacent and the key exactly full. If a parameter count
// changes, the build stops here instead of one group's loop writing into the next group's slots.
static_assert(keyPartialLevels + tembra::OscillatorSourceParameters::partialCount == Tembra3SourcePreview::keyFloats);
static_assert(keyPartialStructure == keyWaveCircuit + tembra::OscillatorSourceParameters::waveCircuitCount);
static_assert(keyPartialLevels == keyPartialStructure + tembra::OscillatorSourceParameters::partialStructureCount);

struct Cache
{
    Key key;
    Wave wave {};
    // Tells a filled entry from a fresh one, whose default key must not count as a match for a
    // wave that was not computed.
    bool valid = false;
};
using Caches = std::array<Cache, 8>; // [oscillator * 2 + warp]

// Being per thread, the cache needs no lock, but two threads asking for the same wave each compute
// it. It is allocated by the thread's first lookUp.
thread_local std::unique_ptr<Caches> caches;
thread_local int computations = 0;
thread_local bool onPreviewWorker = false;
std::atomic<int> stray { 0 };

// Conversion toward zero; non-finite values count as 0.
int truncated(float value) noexcept
{
    // The clamp comes before the cast because converting an out-of-range float to int is
    // undefined, and 1.0e9 still fits. 2.9 becomes 2 and -0.5 becomes 0.
    return std::isfinite(value) ? static_cast<int>(std::clamp(value, -1.0e9f, 1.0e9f)) : 0;
}

float flag(bool on) noexcept
{
    return on ? 1.0f : 0.0f;
}

// The source and FM records start from the engine's own defaults.
const tembra::SynthVoiceParameters& engineDefaults()
{
    static const tembra::SynthVoiceParameters defaults;
    return defaults;
}

class Reader
{
public:
    Reader(Tembra3AudioProcessor& p, const juce::Component* c)
        : processor(p)
        , component(c)
    {
    }
    // An unknown id reads as 0. Each load is relaxed and independent, so one request can mix
    // values from before and after a change made meanwhile; the key records the values actually
    // read.
    float operator()(const juce::String& id) const
    {
        const auto* cell = processor.getParameterState().getRawParameterValue(id);
        const float stored = cell != nullptr ? cell->load(std::memory_order_relaxed) : 0.0f;
        // Without a component the stored parameter value is used as it is; with one, that value is
        // handed on to the effective-value lookup.
        if (component == nullptr)
            return stored;
        return static_cast<float>(tembra::ui::effectiveParameterValue(*component, id, stored, false));
    }
    bool on(const juce::String& id) const { return (*this)(id) >= 0.5f; }

private:
    Tembra3AudioProcessor& processor;
    const juce::Component* component;
};
} // namespace

// Fills key and job side by side. A job value that can change the wave must also reach the key, or
// lookUp returns an outdated wave; a value without influence should stay out, or moving it causes
// needless renders.
Request read(Tembra3AudioProcessor& processor, int oscillator, const juce::Component* component, bool warp)
{
    const int index = std::clamp(oscillator, 0, 3);
    const Reader value(processor, component);
    const juce::String osc = "osc" + juce::String(index + 1);
    const auto sourceId = [&](const char* field) { return processor.getOscillatorSourceParameterId(index, field); };

    Request request;
    auto& key = request.key.values;
    auto& source = request.job.source;
    auto& fm = request.job.fm;
    // Every oscillator starts from the same default record, the first one, so fields not set below
    // are equal for all four.
    source = engineDefaults().oscillatorSources[0];
    fm = engineDefaults().fm4;

    const int engine = processor.getOscillatorEngine(index);
    request.engine = engine;
    source.engine = engine;
    source.sourceShape = truncated(value(sourceId("SourceShape")));
    source.character = value(sourceId("Character")) * 0.01f;
    source.waveCircuitEnabled = value.on(osc + "WaveCircuitV19");
    const bool overtoneCopy = processor.usesOvertoneCopy(index);
    source.partialStructureEnabled = value.on(osc + "PartialStructureV19") && !overtoneCopy;
    source.synthesisCore = truncated(value(osc + "SynthesisCoreV54"));
    const bool spectral = source.synthesisCore == 2;

    key[keyEngine] = static_cast<float>(engine);
    // Engines 0 and 4 key the shape as 0, so moving that control does not trigger a new render for
    // them, although the job still carries it.
    key[keyShape] = engine == 0 || engine == fmEngine ? 0.0f : static_cast<float>(source.sourceShape);
    key[keyCharacter] = source.character;
    key[keyCore] = static_cast<float>(source.synthesisCore);
    key[keyWaveCircuitSwitch] = flag(source.waveCircuitEnabled);
    key[keyPartialStructureSwitch] = flag(source.partialStructureEnabled);

    // With any other core these controls are not read, so the fields keep their defaults and
    // moving them leaves the key unchanged.
    if (spectral)
    {
        bool* switches[] = { &source.spectrumClusterTail, &source.spectrumSmoothPartials, &source.spectrumLinearSplit,
            &source.spectrumAc, &source.spectrumSync, &source.spectrumAsymmetricFold, &source.spectrumChordStack };
        const char* ids[] = { "SpectrumClusterTailV69", "SpectrumSmoothPartialsV70", "SpectrumLinearSplitV76",
            "SpectrumACV60", "SpectrumSyncV59", "SpectrumAsymmetricFoldV77", "SpectrumChordStackV75" };
        for (size_t k = 0; k < 7; ++k)
        {
            *switches[k] = value.on(osc + ids[k]);
            key[keySpectrumSwitches + k] = flag(*switches[k]);
        }
        source.partialEdges = value(osc + "PartialEdgesV201");
        source.partialStereo = value(osc + "PartialStereoV203");
        source.zadedModal = value.on(osc + "ZadedModalV206");
        source.zadedWindowGain = value.on(osc + "ZadedWindowGainV214");
        source.zadedWindowOrder = value.on(osc + "ZadedWindowOrderV228");
        key[keyPartialEdges] = source.partialEdges;
        key[keyPartialStereo] = source.partialStereo;
        key[keyZadedModal] = flag(source.zadedModal);
        // Packs two switches into one slot without collisions: gain alone gives 1, order alone 2,
        // both 3.
        key[keyWindow] = flag(source.zadedWindowGain) + 2.0f * flag(source.zadedWindowOrder);
    }

    // The wave circuit values count only for engine 0, and there only with the switch on or core
    // 2. Ids are one-based: k = 0 reads P1.
    if (engine == 0 && (source.waveCircuitEnabled || spectral))
        for (size_t k = 0; k < source.waveCircuit.size(); ++k)
        {
            source.waveCircuit[k] = value(osc + "WaveCircuitP" + juce::String(k + 1) + "V19");
            key[keyWaveCircuit + k] = source.waveCircuit[k];
        }
    if (engine == overtoneEngine)
    {
        if (source.partialStructureEnabled || spectral)
            for (size_t k = 0; k < source.partialStructure.size(); ++k)
            {
                source.partialStructure[k] = value(osc + "PartialStructureP" + juce::String(k + 1) + "V19");
                key[keyPartialStructure + k] = source.partialStructure[k];
            }
        // Field 7 is the switch and the levels follow from field 8, so k = 0 reads field 8. A
        // stored level of 50 becomes 0.5.
        source.partialSpectrumEnabled
            = value.on(Tembra3AudioProcessor::overtoneFieldId(index, 7, overtoneCopy));
        if (source.partialSpectrumEnabled)
            for (size_t k = 0; k < source.partialLevels.size(); ++k)
            {
                source.partialLevels[k]
                    = value(Tembra3AudioProcessor::overtoneFieldId(index, 8 + static_cast<int>(k), overtoneCopy))
                    * 0.01f;
                key[keyPartialLevels + k] = source.partialLevels[k];
            }
    }
    // Keyed separately from the levels, so switching the spectrum on is noticed even when the
    // levels written equal what the slots already held.
    request.key.partialSpectrum = source.partialSpectrumEnabled;

    // Detail controls.
    float* details[] = { &source.detail1, &source.detail2, &source.detail3 };
    if (engine >= 7)
    {
        // Engines 7 to 13 map to entries 0 to 6, and higher numbers share the last entry.
        const auto& traits = tembra::sourceArchitectureTraits[static_cast<size_t>(std::min(engine - 7, 6))];
        const char* fields[] = { "P1", "P2", "P3" };
        for (size_t k = 0; k < 3; ++k)
        {
            const auto& spec = traits.parameters[k];
            const float span = spec.maximum - spec.minimum;
            // Maps the control's own range to 0 to 1: with a range of -1 to 1, a value of 0.5
            // gives 0.75. An empty range gives 0 instead of dividing by zero.
            const float normalised = span != 0.0f ? (value(sourceId(fields[k])) - spec.minimum) / span : 0.0f;
            *details[k] = std::clamp(normalised, 0.0f, 1.0f); // a NaN stays NaN
        }
    }
    else if (engine != fmEngine)
    {
        // Engines below 7, except 4, have two percentage controls, with ids that include the
        // engine number. detail3 keeps its default but is keyed all the same.
        const juce::String detail = osc + "EngineDetail" + juce::String(engine);
        source.detail1 = value(detail + "P1") * 0.01f;
        source.detail2 = value(detail + "P2") * 0.01f;
    }
    if (engine != fmEngine)
        for (size_t k = 0; k < 3; ++k)
            key[keyDetails + k] = *details[k];

    // FM record, for every engine; only engine 4 keys on it.
    const juce::String prefix = processor.getOscillatorFmParameterPrefix(index);
    fm.algorithm = truncated(value(prefix + "Algorithm"));
    fm.index = value(prefix + "Index") * 0.01f;
    fm.feedback = value(prefix + "Feedback") * 0.01f;
    for (size_t k = 0; k < 4; ++k)
    {
        auto& op = fm.operators[k];
        const juce::String opId = prefix + "Op" + juce::String(k + 1);
        op.ratio = value(opId + "Ratio");
        op.level = value(opId + "Level") * 0.01f;
        // Attack, decay and sustain are fixed for the preview. Being constants, they need no key
        // slot.
        op.attack = 0.001f;
        op.decay = 0.001f;
        op.sustain = 1.0f;
    }
    if (engine == fmEngine)
    {
        key[keyFmAlgorithm] = static_cast<float>(fm.algorithm);
        key[keyFmIndex] = fm.index;
        key[keyFmFeedback] = fm.feedback;
        for (size_t k = 0; k < 4; ++k)
        {
            key[keyFmOperators + 2 * k] = fm.operators[k].ratio;
            key[keyFmOperators + 2 * k + 1] = fm.operators[k].level;
        }
    }

    // Other engines leave the bank as the job was created. The bank is part of the key, so
    // choosing another one renders again even if every parameter is equal.
    if (engine == 0 || engine == 11)
        request.job.bank = processor.getOscillatorWavetableBank(index);
    request.key.bank = request.job.bank;

    request.job.position = value(sourceId("Wave")) * 0.01f;
    key[keyPosition] = request.job.position;

    // When warp is not requested, the engine is 4 or the mode is below 1, the job keeps its
    // default warp. The amount is then not read, so turning it does not change the key. Modes
    // above 5 are treated as 5.
    if (warp && engine != fmEngine)
    {
        const int mode = truncated(value(osc + "WarpMode"));
        if (mode >= 1)
        {
            request.job.warpAmount = value(osc + "WarpAmount") * 0.01f;
            request.job.warpMode = static_cast<tembra::OscWarpMode>(std::min(mode, 5));
        }
    }
    // Taken from the job after the branch, so the key describes the warp that is rendered and not
    // the raw controls.
    key[keyWarpMode] = static_cast<float>(request.job.warpMode);
    key[keyWarpAmount] = request.job.warpAmount;
    return request;
}

Wave compute(const Job& job)
{
    ++computations;
    // Counts renders made on a thread that is neither the message thread nor marked as the preview
    // worker.
    if (!onPreviewWorker && !juce::MessageManager::existsAndIsCurrentThread())
        stray.fetch_add(1, std::memory_order_relaxed);

    // Without a bank in the job the factory bank is used. The raw pointer relies on the job
    // outliving the render call.
    const tembra::WavetableBank* bank = job.bank != nullptr ? job.bank.get() : &tembra::WavetableBank::factory();
    Wave wave {};
    tembra::renderOscillatorPreview(job.source, job.fm, *bank, sampleRate, frequency, job.position, job.warpMode,
                                    job.warpAmount, warmUpSamples, wave.data(), static_cast<int>(wave.size()));
    return wave;
}

Wave computeOnPreviewWorker(const Job& job)
{
    // The mark is not cleared, so it holds for the rest of the thread's life. Call this only from
    // a worker thread, or later renders on that thread escape the stray count.
    onPreviewWorker = true;
    return compute(job);
}

int computationsOnThisThread() noexcept
{
    return computations;
}

int cachedEntriesOnThisThread() noexcept
{
    // Before the thread's first lookUp there is no cache, and asking for the count does not create
    // one.
    if (caches == nullptr)
        return 0;
    return static_cast<int>(std::count_if(caches->begin(), caches->end(), [](const Cache& c) { return c.valid; }));
}

int strayComputations() noexcept
{
    return stray.load(std::memory_order_relaxed);
}

namespace
{
Wave lookUp(const Request& request, int oscillator, bool warp)
{
    if (caches == nullptr)
        caches = std::make_unique<Caches>();
    // Two slots per oscillator, clean then warped: oscillator 2 with warp uses slot 5. The clamp
    // matches the one in read(), so a bad number selects the same oscillator in both.
    auto& slot = (*caches)[static_cast<size_t>(std::clamp(oscillator, 0, 3) * 2 + (warp ? 1 : 0))];
    if (slot.valid && slot.key == request.key)
        return slot.wave;
    // The key is stored only after the render succeeds. If compute throws, the slot still pairs
    // its old wave with its old key.
    slot.wave = compute(request.job);
    slot.key = request.key;
    slot.valid = true;
    return slot.wave;
}
} // namespace
} // namespace tembra::ui::referencewave

Tembra3SourcePreview::Wave tembraSourceReferenceWave(Tembra3AudioProcessor& processor, int oscillator,
    const juce::Component* component, bool warp, Tembra3SourcePreview* preview)
{
    namespace rw = tembra::ui::referencewave;
    // The parameters are read on every call, even when the wave is already cached, since only the
    // fresh key can show whether it still fits.
    const auto request = rw::read(processor, oscillator, component, warp);
    // A preview is used only for engine 13. Other engines, and callers passing null, get the wave
    // from this thread's cache or wait for the render.
    if (preview != nullptr && request.engine == 13)
        return preview->poll(request.key, request.job);
    return rw::lookUp(request, oscillator, warp);
}
