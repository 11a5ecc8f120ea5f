// Tembra3AudioProcessor: the object the host talks to. It owns the parameter
// tree, the synth engine and the services, turns host MIDI
// and parameter values into one engine call per block, and hands audio-thread
// events to the message thread.
#pragma once

#include "plugin/fxmodel/Tembra3FxImpulseDesign.h"
#include "plugin/fxmodel/Tembra3FxRackEditing.h"
#include "plugin/fxmodel/Tembra3FxRackModel.h"
#include "plugin/midi/Tembra3KeyboardLatch.h"
#include "plugin/midi/Tembra3MidiXY.h"
#include "plugin/midi/Tembra3MidiInputConverter.h"
#include "plugin/midi/Tembra3ParameterMidiMappings.h"
#include "plugin/parameterstate/SharedShapeParameterBlock.h"
#include "plugin/processor/RawParameterCache.h"
#include "plugin/processor/Tembra3EngineRequests.h"
#include "plugin/processor/Tembra3MessageThreadExclusion.h"
#include "plugin/processor/Tembra3NoteClipPlayer.h"
#include "plugin/processor/operations/Tembra3FilterCircuitSelection.h"
#include "plugin/processor/operations/Tembra3HistoryRefresh.h"
#include "plugin/processor/operations/Tembra3OscillatorEngineSelection.h"
#include "plugin/processor/operations/Tembra3OvertoneFmBankEditing.h"
#include "plugin/processor/operations/Tembra3ParameterEditBatch.h"
#include "plugin/processor/operations/Tembra3ParameterWrites.h"
#include "plugin/state/Tembra3HostStateChunk.h"
#include "plugin/state/Tembra3HostStateRestore.h"
#include "plugin/state/Tembra3MacroState.h"
#include "plugin/state/Tembra3NoteClipState.h"
#include "plugin/state/Tembra3ProjectOptions.h"
#include "plugin/state/Tembra3SequencerPatterns.h"
#include "services/diagnostics/DiagnosticService.h"

#include "services/platform/BuildAside.h"
#include "services/platform/InstanceMemory.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The engine, the parameter records and the members that reach them stay out
// of this header: its readers (the editor among them) then do not rebuild when
// a DSP header changes. Code that calls into one of them includes its header.
namespace tembra
{
class SynthEngine;
class WavetableBank;
struct FxRackTelemetry;
struct SamplePlaybackData;
struct SynthParameters;
struct VisualTelemetry;
struct RecordedVectorPath;
namespace services::distribution
{
struct SharedUpdateService;
class UpdateService;
} // namespace services::distribution
namespace snapshot
{
struct ProcessorStateInputs;
} // namespace snapshot
} // namespace tembra
class Tembra3FxFactory;
class Tembra3FxImpulses;
class Tembra3FxPresetTree;
class Tembra3FxSlotClipboard;
class Tembra3OutputAnalysisTap;
class Tembra3OutputChain;
class Tembra3PresetAudition;
class Tembra3PresetManager;
class Tembra3VectorMotionPathState;
class Tembra3WavetableAudition;
class Tembra3WavetableLibrary;
class Tembra3WavetableSelections;
struct Tembra3PresetAuditionConditions;
struct Tembra3ProcessorRecords;

// The exclusion is the first base: it is taken before any member starts a
// timer and released only after every member is gone.
class Tembra3AudioProcessor : private tembra::platform::InstanceMemory,
                              private Tembra3MessageThreadExclusion,
                              public juce::AudioProcessor,
                              private juce::AsyncUpdater,
                              private juce::AudioProcessorListener,
                              public tembra::hoststate::KeptSaveSource
{
public:
    Tembra3AudioProcessor();
    ~Tembra3AudioProcessor() override;

    // Host-facing lifecycle [message]
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Block processing [audio]
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // Host bypass: silent blocks at the reported latency. The first one ends
    // every voice and tail; MIDI is still read, so controllers, pedals and
    // note-offs stay current and nothing sounds stuck on return.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    // Fixed answers [any]
    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override;
    void changeProgramName(int, const juce::String&) override {}

    // Host state [message]
    void getStateInformation(juce::MemoryBlock& destData) override;
    std::shared_ptr<const juce::MemoryBlock> getStateInformationOrKept(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // MIDI XY hardware controller (ProcessorMidiXY.cpp). [message] unless marked.
    tembra::MidiXYController& getMidiXYController() noexcept { return midiXY.controller(); }
    juce::ValueTree midiXYState() const { return midiXY.state(); }
    void restoreMidiXYState(const juce::ValueTree& tree);
    juce::File midiXYSettingsFile() const;
    bool saveMidiXYSettings();
    void loadMidiXYSettings();
    bool configureMidiXY(const tembra::MidiXYController::Config& config, bool save);
    void beginMidiXYLearn(int axis);
    bool finishMidiXYCalibration();
    void discardPendingMidiXY() noexcept;
    float pendingMidiXYValue(int target, int component, float fallback) const noexcept
    {
        return midiXY.slots().held(target, component, fallback);
    }
    void processMidiXY(const juce::MidiMessage& message) noexcept; // [audio]
    void flushMidiXYValues();
    void copyPendingMidiXYValues(juce::ValueTree& state) const { midiXY.copyPending(state); }
    bool hasPendingMidiXYValues() const noexcept { return midiXY.hasPending(); }
    // The output page's mono listening switch (never saved). [any]
    void setMonoMonitor(bool on) noexcept { monoMonitor.store(on, std::memory_order_release); }
    bool isMonoMonitor() const noexcept { return monoMonitor.load(std::memory_order_acquire); }
    // Clears the 16 pending FX hold words and hold flags. [message]
    void resetFxHoldStates() noexcept;

    // Preset audition (see Tembra3PresetAudition): the browser writes the
    // request word and the state, the audio thread answers. [message]
    Tembra3PresetAudition& getPresetAudition() noexcept { return presetAudition; }
    // False while live playing could clash with an audition.
    bool canAuditionPresets(bool requirePrepared) const;
    // The wavetable browser's single-note patch audition through the engine.
    bool auditionInstrumentPatch(int note, int velocity);

    // Wavetable and instrument audition after the engine. [message]
    bool isWavetableAuditionEnabled() const;
    void setWavetableAuditionEnabled(bool on);
    bool isInstrumentAutoPlayEnabled() const;
    void setInstrumentAutoPlayEnabled(bool on);
    void auditionWavetable(const std::shared_ptr<const tembra::WavetableBank>& bank, bool force);
    void auditionInstrumentRegion(const tembra::SamplePlaybackData& data, int region);
    bool auditionInstrumentNote(const tembra::WavetableBank& bank, int note, int velocity);
    bool startInstrumentKeyPreview(std::shared_ptr<const tembra::WavetableBank> bank, int note, int velocity);
    void releaseInstrumentKeyPreview() noexcept;
    void stopWavetableAudition() noexcept;

    // The final output's measurement for the OUTPUT page. [any]
    Tembra3OutputAnalysisTap& getOutputAnalysisTap() noexcept;
    const Tembra3OutputChain& getOutputChain() const noexcept { return outputChain; }

    // The host parameter declarations (built by the parameter layout). The
    // parameters live in `room`, which lasts to the end of the caller's
    // full-expression: a parameter state made in it keeps its adapters there too.
    static juce::AudioProcessorValueTreeState::ParameterLayout
    createParameterLayout(const tembra::SharedShapeParameterBlock& room = parameterLayoutRoom());
    // The same parameters as a list, to hand to a state (withParametersHandedOver).
    static std::vector<std::unique_ptr<juce::RangedAudioParameter>>
    createLayoutParameters(const tembra::SharedShapeParameterBlock& room = parameterLayoutRoom());
    // Room for the layout's parameters and for a parameter state's adapters of them.
    static tembra::SharedShapeParameterBlock parameterLayoutRoom();
    // ID of an overtone design field of oscillator index 0 to 3, or of its stored copy. [any]
    static juce::String overtoneFieldId(int oscillatorIndex, int fieldIndex, bool copy);

    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    // Sets a parameter from a plain value as one host-notified change gesture;
    // unknown IDs and unchanged values are skipped. [message]
    void setParameterActualValueOnMessageThread(juce::StringRef parameterId, float plainValue);

    // MIDI control [message]
    void beginMacroMidiLearn(int macro);
    void cancelMacroMidiLearn() noexcept { midiControl.learningMacro.store(-1, std::memory_order_release); }
    int getLearningMacroIndex() const noexcept { return midiControl.learningMacro.load(std::memory_order_acquire); }
    int getMacroCcAssignment(int macro) const;
    void clearMacroMidiMapping(int macro);
    void beginModCcMidiLearn();
    void cancelModCcMidiLearn() noexcept { midiControl.learningModCc.store(false, std::memory_order_release); }
    bool isLearningModCc() const noexcept { return midiControl.learningModCc.load(std::memory_order_acquire); }
    int getModCcAssignment() const;

    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    Tembra3KeyboardLatch& getKeyboardLatch() noexcept { return keyboardLatch; }
    Tembra3ParameterMidiMappings& getParameterMidiMappings() noexcept { return midiMappings; }
    const Tembra3MidiControlState& getMidiControlState() const noexcept { return midiControl; }
    const RawParameterCache& getRawParameterCache() const noexcept { return rawCache; }
    // The events handed to the engine in the last block. [audio]
    const Tembra3MidiInputConverter& getLastBlockEvents() const noexcept { return midiInput; }
    // Tempo for the editor's previews: 120 when not finite, else 20..400. [any]
    float getDisplayTempoBpm() const noexcept { return displayTempo.load(std::memory_order_relaxed); }

    // Output metering for the editor: held peaks (exchange with 0 to read and reset). [any]
    void setMeteringEnabled(bool shouldMeter) noexcept { metering.store(shouldMeter, std::memory_order_release); }
    float takeLeftPeak() noexcept { return peakLeft.exchange(0.0f, std::memory_order_acq_rel); }
    float takeRightPeak() noexcept { return peakRight.exchange(0.0f, std::memory_order_acq_rel); }

    // Processing statistics of the audio thread. [any]
    struct LoadStatistics
    {
        float smoothedLoadPercent = 0.0f;
        float peakLoadPercent = 0.0f;
        int activeVoices = 0;
        std::uint64_t overruns = 0;
    };
    LoadStatistics getLoadStatistics() const noexcept;
    void requestStatisticsReset() noexcept { statisticsResetRequested.store(true, std::memory_order_release); }

    // The bank an oscillator (0..3) plays; the factory bank until one is selected. [any]
    std::shared_ptr<const tembra::WavetableBank> getOscillatorWavetableBank(int oscillator) const;
    // Publishes a bank to an oscillator slot; the next block hands it to the engine. [message]
    void publishOscillatorWavetableBank(int oscillator, std::shared_ptr<const tembra::WavetableBank> bank);

    tembra::SynthEngine& getEngine() noexcept { return *engine; }
    // Meters of the FX rack that plays now. [any]
    tembra::FxRackTelemetry getFxTelemetrySnapshot() const noexcept;
    // The engine's frame for the editor's displays, and its switch. [any]
    tembra::VisualTelemetry getVisualTelemetry() const noexcept;
    void setVisualTelemetryEnabled(bool enabled) noexcept;
    // The output finish's level match in dB. [any]
    float finishMatchingGainDb() const noexcept;

    // The vector pad's cursor: base position plus the running motion, folded
    // or clamped at the edges. Valid once published after a block. [any]
    struct VectorCursor
    {
        float x = 0.5f, y = 0.5f, offsetX = 0.0f, offsetY = 0.0f, phase = 0.0f;
        bool oneShotEnded = false;
    };
    bool readVectorCursor(VectorCursor& out) const noexcept;
    static float vectorCursorAxis(float base, float offset, bool fold) noexcept;
    // The parameter record of the last hand-over. [audio]
    const tembra::SynthParameters& getSnapshot() const noexcept { return *snapshot; }
    // Blocks that wrote only automated cutoffs, resonances or levels into the
    // kept record, and blocks that refilled it whole. [any]
    std::uint64_t getLightRecordWrites() const noexcept { return lightRecordWrites.load(std::memory_order_relaxed); }
    std::uint64_t getRecordRefills() const noexcept { return recordRefills.load(std::memory_order_relaxed); }
    Tembra3PresetManager& getPresetManager() noexcept { return *presetManager; }
    Tembra3WavetableLibrary& getWavetableLibrary() noexcept { return wavetableLibrary; }

    // Wavetable selections (see Tembra3WavetableSelections). [message]
    bool selectWavetableForOscillator(int osc, juce::StringRef id, juce::String& error, bool undoable);
    juce::String getOscillatorWavetableId(int osc) const;
    juce::String getOscillatorWavetableName(int osc) const;
    void restoreWavetableSelectionsFromState();
    Tembra3WavetableSelections& getWavetableSelections() noexcept { return wavetables; }
    // Re-reads every copy of the sound outside the parameters after an undo or redo step.
    void refreshSoundCachesAfterHistoryChange() { tembra::history::refreshSoundCachesAfterHistoryChange(*this); }

    // Oscillator engines (see Tembra3OscillatorEngineSelection). [message]
    int getOscillatorEngine(int osc) const { return engineSelection.getOscillatorEngine(osc); }
    void setOscillatorEngine(int osc, int code) { engineSelection.setOscillatorEngine(osc, code); }
    int getOscillatorEngineChoice(int osc) const { return engineSelection.getOscillatorEngineChoice(osc); }
    void selectOscillatorEngineChoice(int osc, int choice) { engineSelection.selectOscillatorEngineChoice(osc, choice); }
    juce::String getOscillatorEngineDisplayName(int osc) const { return engineSelection.getOscillatorEngineDisplayName(osc); }
    static int zadedModeForEngineChoice(int choice) noexcept
    {
        return Tembra3OscillatorEngineSelection::zadedModeForEngineChoice(choice);
    }
    tembra::ZadedSourceMode getZadedSourceMode(int osc) const { return engineSelection.getZadedSourceMode(osc); }
    void selectZadedSourceMode(int osc, tembra::ZadedSourceMode mode) { engineSelection.selectZadedSourceMode(osc, mode); }
    juce::String getOscillatorSourceParameterId(int osc, const juce::String& field) const
    {
        return engineSelection.getOscillatorSourceParameterId(osc, field);
    }
    bool oscillatorUsesTable(int osc) const { return engineSelection.oscillatorUsesTable(osc); }
    bool oscillatorUsesInstrument(int osc) const { return engineSelection.oscillatorUsesInstrument(osc); }
    bool oscillatorUsesPartialDesign(int osc) const { return engineSelection.oscillatorUsesPartialDesign(osc); }
    bool oscillatorUsesWaveDesign(int osc) const { return engineSelection.oscillatorUsesWaveDesign(osc); }

    // Overtone designs and FM banks (see Tembra3OvertoneFmBankEditing). [message]
    using OvertoneDesign = Tembra3OvertoneFmBankEditing::OvertoneDesign;
    bool usesOvertoneCopy(int osc) const { return overtoneFm.usesOvertoneCopy(osc); }
    int storedOvertoneDesign(int osc) const { return overtoneFm.storedOvertoneDesign(osc); }
    int preferredCustomOvertoneDesign(int osc) const { return overtoneFm.preferredCustomOvertoneDesign(osc); }
    void selectOvertoneDesign(int osc, OvertoneDesign design) { overtoneFm.selectOvertoneDesign(osc, design); }
    void enableOvertoneLevelsForEdit(int osc, juce::RangedAudioParameter* edited)
    {
        overtoneFm.enableOvertoneLevelsForEdit(osc, edited);
    }
    bool isOscillatorFmOwnBank(int osc) const { return overtoneFm.isOscillatorFmOwnBank(osc); }
    juce::String getOscillatorFmParameterPrefix(int osc) const { return overtoneFm.getOscillatorFmParameterPrefix(osc); }
    void copySharedFmToOscillator(int osc) { overtoneFm.copySharedFmToOscillator(osc); }
    void setOscillatorFmOwnBank(int osc, bool own) { overtoneFm.setOscillatorFmOwnBank(osc, own); }

    // Filter circuits (see Tembra3FilterCircuitSelection). [message]
    int getFilterCharacterModel(int filter) const { return filterCircuits.getFilterCharacterModel(filter); }
    void setFilterCharacterModel(int filter, int model) { filterCircuits.setFilterCharacterModel(filter, model); }

    // The parameter edit batch around multi-parameter edits the audio thread
    // must see whole. [message] enter/leave, [any] sequence.
    Tembra3ParameterEditBatch& getParameterEditBatch() noexcept { return editBatch; }

    // The wavetable re-pick of controlled randomise: which oscillators may get
    // a new wavetable and where in the sorted candidate list each one starts.
    struct RepickOscillator
    {
        bool enabled = false;
        float gainDb = -100.0f;
        bool wavetableEngine = true;
        bool playsSample = false;
    };
    struct RepickPlan
    {
        struct Attempt { int oscillator = -1; int start = 0; };
        std::array<Attempt, 4> attempts {};
        int count = 0;
    };
    static RepickPlan planWavetableRepick(std::uint32_t seed, float amount, const std::array<RepickOscillator, 4>& oscillators,
                                         int candidateCount) noexcept;
    static juce::String wavetableIdKey(int oscillator);

    // Requests the next audio block serves: panic resets the engine (all
    // voices and tails stop, the output glides to silence), clear FX resets
    // the effect racks. Safe before the first prepare. [message]
    void requestPanic() { engineRequests.requestPanic(); }
    void requestClearFx() { engineRequests.requestClearFx(); }

    // State children of the sound and the project (see their headers). [message]
    Tembra3VectorMotionPathState& getVectorMotionPathState() noexcept { return *vectorMotionPath; }
    Tembra3MacroState& getMacroState() noexcept { return macroState; }
    Tembra3SequencerPatterns& getSequencerPatterns() noexcept { return sequencerPatterns; }
    Tembra3NoteClipState& getNoteClipState() noexcept { return noteClip; }
    Tembra3ProjectOptions& getProjectOptions() noexcept { return projectOptions; }
    const Tembra3ProjectOptions& getProjectOptions() const noexcept { return projectOptions; }

    // The operations other parts of the plug-in call by these names (preset manager,
    // host state, melody library). [message]
    void setMacroName(int macro, const juce::String& name) { macroState.setMacroName(macro, name); }
    juce::String getMacroName(int macro) const { return macroState.getMacroName(macro); }
    void setMacroRouteRange(int route, float minimum, float maximum, bool enabled)
    {
        macroState.setMacroRouteRange(route, minimum, maximum, enabled);
    }
    MacroRouteRange getMacroRouteRange(int route) const noexcept { return macroState.getMacroRouteRange(route); }
    bool getProjectOption(const juce::String& key) const { return projectOptions.getProjectOption(key); }
    void restoreProjectOptions() { projectOptions.restoreProjectOptions(); }
    void restoreNoteClipV92() { noteClip.restoreNoteClipV92(); }
    void loadMelodyClip(const juce::ValueTree& clip) { noteClip.loadMelodyClip(clip); }
    juce::ValueTree captureSequencerPattern() const { return sequencerPatterns.captureSequencerPattern(); }
    void applySequencerPattern(const juce::ValueTree& pattern, const juce::String& transactionName)
    {
        sequencerPatterns.applySequencerPattern(pattern, transactionName);
    }
    // The stored vector path as the engine plays it (transformed, cropped
    // and, when asked, without pauses). [message]
    tembra::RecordedVectorPath getVectorPlaybackPath() const;

    // The FX rack model (order, branches, routing; see its header). [message]
    Tembra3FxRackModel& getFxRackModel() noexcept { return fxRack; }
    const Tembra3FxRackModel& getFxRackModel() const noexcept { return fxRack; }
    juce::ValueTree getOrCreateFxRackState() { return fxRack.getOrCreateFxRackState(); }
    // The node's order, routing and branches, then its impulses.
    void restoreFxRackStateFromValueTree();
    int getFxSlotType(int slot) const { return fxRack.getFxSlotType(slot); }
    int getFxSlotBranch(int slot) const noexcept { return fxRack.getFxSlotBranch(slot); }
    int getFxRackRoutingMode() const noexcept { return fxRack.getFxRackRoutingMode(); }
    int getFxSlotAtPosition(int position) const noexcept { return fxRack.getFxSlotAtPosition(position); }
    int getFxSlotPosition(int slot) const noexcept { return fxRack.getFxSlotPosition(slot); }
    int getActiveFxSlotCount() const { return fxRack.getActiveFxSlotCount(); }
    int getActiveFxSlotAtIndex(int index) const { return fxRack.getActiveFxSlotAtIndex(index); }
    void setFxRackRouting(int mode, const std::array<int, 16>& branches) noexcept { fxRack.setRouting(mode, branches); }
    // The rack's slot order, routing and branches as the state tree holds them. [message]
    void applyFxRackTopology(const tembra::history::FxRackTopology& topology) noexcept;
    // Slot order entry j (0..15). [any]
    int getFxRackSlotOrder(int j) const noexcept { return fxRack.getFxSlotAtPosition(j); }
    // Rack editing (see Tembra3FxRackEditing) and slot defaults. [message]
    void writeFxSlotTypeParametersOnMessageThread(int slot, int type) { fxEditing.writeFxSlotTypeParametersOnMessageThread(slot, type); }
    int addFxEffect(int type, int variant) { return fxEditing.addFxEffect(type, variant); }
    void removeFxSlot(int slot) { fxEditing.removeFxSlot(slot); }
    void clearFxSlotRack() { fxEditing.clearFxSlotRack(); }
    void resetFxSlot(int slot) { fxEditing.resetFxSlot(slot); }
    void setFxSlotType(int slot, int type) { fxEditing.setFxSlotType(slot, type); }
    void moveFxSlot(int slot, int delta) { fxEditing.moveFxSlot(slot, delta); }
    void moveFxSlotToActiveIndex(int slot, int activeIndex) { fxEditing.moveFxSlotToActiveIndex(slot, activeIndex); }
    void setFxRackRoutingMode(int mode) { fxEditing.setFxRackRoutingMode(mode); }
    void setFxSlotBranch(int slot, int branch) { fxEditing.setFxSlotBranch(slot, branch); }
    float getFxReverbPreDelayMs(int slot) const { return fxEditing.getFxReverbPreDelayMs(slot); }
    void resetFxSlotBanksToDefaults(int slot);
    // Convolution impulses (see Tembra3FxImpulses). [message]
    using ImpulseDesign = Tembra3FxImpulseDesign;
    Tembra3FxImpulses& getFxImpulses() noexcept { return fxImpulses; }
    void restoreFxImpulses(const juce::ValueTree& rackState);
    bool importFxImpulse(int slot, const juce::File& file, juce::String& error);
    bool selectFxImpulse(int slot, const juce::String& id, juce::String& error);
    juce::String getFxImpulseId(int slot) const;
    juce::String getFxImpulseLabel(int slot) const;
    juce::StringArray getUserFxImpulseIds() const;
    ImpulseDesign getFxImpulseDesign(int slot) const;
    void setFxImpulseDesign(int slot, const ImpulseDesign& design);
    bool getFxImpulsePeakScaling(int slot) const;
    void setFxImpulsePeakScaling(int slot, bool peak);
    // Factory voicings and racks, the slot clipboard with the per-slot A/B
    // comparisons, and FX preset trees (see their classes). [message]
    void applyNewFxVoicing(int slot, int type, int variant, bool sendReturn);
    void loadFactoryFxPreset(int slot, int type, int variant, bool withExtras, bool sendReturn);
    void selectIndependentFxMode(int slot, int type, int mode);
    void loadFactoryFxRack(int rack);
    void copyFxSlot(int slot);
    bool pasteFxSlot(int slot);
    void storeFxSlotComparison(int slot);
    bool hasFxSlotComparison(int slot) const;
    void swapFxSlotComparison(int slot);
    const Tembra3FxSlotClipboard& getFxSlotClipboard() const noexcept { return fxClipboard; }
    juce::ValueTree captureFxPreset(int slot, bool wholeRack) const;
    bool applyFxPreset(const juce::ValueTree& preset, int slot);
    // The latency the rack's effect types add at a sample rate (the report made at prepare).
    int computeFxLatencySamples(double sampleRate) const noexcept;

    bool isPrepared() const noexcept { return prepared.load(std::memory_order_acquire); }
    // True after a prepare this instance could not serve (see PrepareLimits.h):
    // blocks are silent until a prepare at a served rate. [any]
    bool isPrepareRefused() const noexcept { return prepareRefused.load(std::memory_order_acquire); }
    double getPreparedSampleRate() const noexcept { return preparedSampleRate.load(std::memory_order_acquire); }

    static constexpr const char* stateType = "Tembra3State";
    static constexpr double baseTailSeconds = 30.0;

    // The number this instance stamps on its diagnostic records (1 for the
    // first live instance of the process). [any]
    unsigned int getInstanceNumber() const noexcept { return instanceNumber; }
    tembra::services::diagnostics::DiagnosticService& getDiagnostics() noexcept { return *diagnostics; }
    // The process-wide update service, created on the first call. [message]
    tembra::services::distribution::UpdateService& getUpdateService();

private:
    void handleAsyncUpdate() override;
    // A parameter change marks the parameter record for a rebuild; a cutoff,
    // resonance or level of the light set marks only its group. [any]
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override;
    // Expanded FX states (and the voices' Overtone states) are built only for the slots whose type needs one:
    // here on the message thread (at once), from another thread through the
    // async update. [any]
    std::uint32_t wantedFxStateMask() const noexcept;
    void requestFxStates();
    std::atomic<std::uint32_t> missingFxStates { 0 }; // slots the audio thread found without a state
    // The voices' Overtone engine state, likewise built only for the oscillators that play it.
    std::uint32_t wantedOvertoneStateMask() const noexcept;
    std::array<std::atomic<float>*, 4> overtoneSwitches {}; // "osc1..4OvertoneV17"
    std::atomic<std::uint32_t> missingOvertoneStates { 0 };
    // Oscillator slots whose bank holds a recording. [any]
    static std::uint32_t sampleSlotsOf(const std::array<std::shared_ptr<const tembra::WavetableBank>, 4>& banks) noexcept;
    std::atomic<std::uint32_t> missingSamplePlayers { 0 };
    std::recursive_mutex fxStateBuild; // a host thread's prepare and the message thread never build at once (never the audio thread)
    void audioProcessorChanged(juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void cacheMidiParameters();
    void handleSoundApplied();
    int repickWavetable(std::uint32_t seed, float amount, bool enabled);
    void applyStartUpSound();
    void readMidiSettings() noexcept;
    double readTransport() noexcept;
    tembra::snapshot::ProcessorStateInputs readStateInputs(std::uint64_t pathRevision) const noexcept;
    void updateMeters(const juce::AudioBuffer<float>& buffer) noexcept;
    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    void updateLoadStatistics(double elapsedSeconds, int numSamples, bool measureVoiceCost) noexcept;
    // Live playing as the audition gate sees it. [any]
    bool anyKeyDown() const noexcept;
    bool liveInputQuiet(bool requirePrepared) const noexcept;
    Tembra3PresetAuditionConditions auditionConditions(const Tembra3MidiInputConverter::PreScan& scan) const noexcept;

    juce::SharedResourcePointer<tembra::services::diagnostics::DiagnosticService> diagnostics;
    const unsigned int instanceNumber;
    std::unique_ptr<juce::SharedResourcePointer<tembra::services::distribution::SharedUpdateService>> updateService;

    std::atomic<bool> metering { false };
    std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };

    // The engine and the per-block parameter record live on the heap: together
    // they are several megabytes. The engine is built on a thread of its own
    // while the parameters and their tree are made (neither needs the other);
    // the constructor's body takes it before anything uses it.
    tembra::platform::BuildAside<tembra::SynthEngine> engineBuild;
    std::unique_ptr<tembra::SynthEngine> engine;
    std::unique_ptr<tembra::SynthParameters> snapshot;

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState parameters;
    Tembra3ParameterMidiMappings midiMappings { parameters };
    juce::MidiKeyboardState keyboardState;
    Tembra3KeyboardLatch keyboardLatch { keyboardState };
    Tembra3MidiControlState midiControl;
    Tembra3MidiXY midiXY { parameters };
    bool midiXYStored = false; // audio thread only: this block's MIDI XY left work
    Tembra3MidiInputConverter midiInput;
    RawParameterCache rawCache { parameters };
    // The parameter record's fill with its light writes and kept copies (see
    // ProcessorRecords.h), made once with the processor.
    std::unique_ptr<Tembra3ProcessorRecords> records;
    std::unique_ptr<Tembra3WavetableLibrary> wavetableLibraryStore;
    Tembra3WavetableLibrary& wavetableLibrary;
    // Editing operations (each in its own file under operations/).
    // Pending MIDI XY values are written before a batch's first write.
    Tembra3ParameterEditBatch editBatch { [this] { flushMidiXYValues(); } };
    Tembra3ParameterWrites writes { parameters, [this](juce::StringRef id, float v) { setParameterActualValueOnMessageThread(id, v); } };
    std::unique_ptr<Tembra3WavetableSelections> wavetablesStore;
    Tembra3WavetableSelections& wavetables;
    Tembra3OvertoneFmBankEditing overtoneFm { *this, writes };
    Tembra3OscillatorEngineSelection engineSelection { *this, writes };
    Tembra3FilterCircuitSelection filterCircuits { writes };
    std::unique_ptr<Tembra3PresetManager> presetManager;
    // Raised on the message thread when a sound was applied; the next stable
    // block hands it to the engine.
    std::atomic<bool> soundAppliedFlag { false };
    std::atomic<bool> vectorCursorPublished { false };

    // Cached indices of the parameters the MIDI conversion reads.
    struct MidiParameterIndices
    {
        int inputMode = -1, inputChannel = -1, memberChannels = -1, tempo = -1, noteClipEnabled = -1, noteClipInput = -1;
        std::array<int, 8> macro {}, macroCc {};
        std::array<int, 16> holdCc {}, holdLatch {}, typeCode {}, spaceHold {}, bufferHold {}, spectralHold {};
    } midiIndices;
    Tembra3MidiInputSettings midiSettings;
    Tembra3MidiBlockContext midiContext;

    std::array<std::shared_ptr<const tembra::WavetableBank>, 4> blockBanks;
    int masterGainIndex = -1;

    // Processing statistics (audio thread writes, others read).
    std::atomic<float> smoothedLoad { 0.0f }, peakLoad { 0.0f };
    std::atomic<int> activeVoices { 0 };
    std::atomic<std::uint64_t> overrunCount { 0 };
    std::atomic<bool> statisticsResetRequested { false };
    float smoothedLoadState = 0.0f, peakLoadState = 0.0f;

    // The parameter record is rebuilt and handed to the engine only when a
    // parameter or the tempo changed since the last hand-over: the result is
    // the same record, without copying ~0.4 MB every block.
    std::atomic<bool> parametersDirty { true };
    std::atomic<std::uint32_t> lightFieldsDirty { 0 }; // groups of lightFields changed since the last write
    std::atomic<std::uint64_t> lightRecordWrites { 0 }, recordRefills { 0 };
    Tembra3FxRackModel fxRack { parameters, [this] { parametersDirty.store(true, std::memory_order_release); } };
    std::unique_ptr<Tembra3FxImpulses> fxImpulsesStore;
    Tembra3FxImpulses& fxImpulses;
    Tembra3FxRackEditing fxEditing { parameters, fxRack, makeFxEditingHooks() };
    Tembra3FxRackEditing::Hooks makeFxEditingHooks();
    std::function<void(juce::StringRef, float)> fxWriter()
    {
        return [this](juce::StringRef id, float value) { setParameterActualValueOnMessageThread(id, value); };
    }
    std::unique_ptr<Tembra3FxFactory> fxFactoryStore;
    Tembra3FxFactory& fxFactory;
    std::unique_ptr<Tembra3FxSlotClipboard> fxClipboardStore;
    Tembra3FxSlotClipboard& fxClipboard;
    std::unique_ptr<Tembra3FxPresetTree> fxPresetsStore;
    Tembra3FxPresetTree& fxPresets;
    double lastSnapshotTempo = -1.0;
    float previousMaster = 1.0f;
    float previousTrim = 1.0f;
    int patchTrimIndex = -1;

    // Preset audition, output chain and the browser's wavetable audition.
    std::unique_ptr<Tembra3PresetAudition> presetAuditionStore;
    Tembra3PresetAudition& presetAudition;
    std::unique_ptr<Tembra3OutputChain> outputChainStore;
    Tembra3OutputChain& outputChain;
    std::unique_ptr<Tembra3WavetableAudition> wavetableAudition;
    bool vectorVoicingInRecord = false;

    // Sound and project state children.
    std::unique_ptr<Tembra3VectorMotionPathState> vectorMotionPath;
    Tembra3MacroState macroState { parameters.state, undoManager, [this] { parametersDirty.store(true, std::memory_order_release); } };
    Tembra3NoteClipState noteClip { *this };
    Tembra3SequencerPatterns sequencerPatterns { *this };
    Tembra3ProjectOptions projectOptions { *this };
    Tembra3EngineRequests engineRequests { parameters, midiControl, keyboardLatch, keyboardState, noteClip.panicMute() };
    Tembra3EngineRequests::OutputFade panicFade;
    Tembra3NoteClipPlayer noteClipPlayer;
    Tembra3NoteClipPlayer::Block clipBlock;

    std::array<std::atomic<float>, 5> cursorValues {};
    std::atomic<bool> cursorOneShotEnded { false };

    std::atomic<int> pendingLatency { -1 };
    int lastFxLatency = 0;
    std::atomic<float> displayTempo { 120.0f };

    std::atomic<bool> monoMonitor { false };
    Tembra3HostStateRestore hostStateRestore { *this };

    std::atomic<bool> prepared { false };
    std::atomic<bool> prepareRefused { false };
    bool lastBlockBypassed = false; // audio thread only
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> preparedSampleRate { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Tembra3AudioProcessor)
};
