// The declaration sections of the parameter layout, one function per run of
// families, called by buildParameterDeclarations in declaration order.
#pragma once

#include "plugin/parameters/ParameterLayoutBuilder.h"

#include <functional>
#include <string>

namespace tembra::parameters
{
// Positions 0 to 97: oscillators 1 and 2, sub and noise, filters 1 and 2,
// amplifier envelope and voice, LFO 1 and 2, envelopes 2 and 3, routing, the
// first eight modulation slots, quality, filter models, warps, unison extras.
void declareLegacySynthesisCore(ParameterLayoutBuilder& b);
// Positions 98 to 126: distortion, chorus, phaser, delay and reverb.
void declareLegacyEffects(ParameterLayoutBuilder& b);
// Positions 127 to 156: pitch bend, macros, tempo, arpeggiator, chord memory.
void declarePerformanceControls(ParameterLayoutBuilder& b);
// Positions 157 to 351.
void declareStepSequencer(ParameterLayoutBuilder& b);
// Positions 352 to 382.
void declareOscillatorsThreeFourAndVectorPad(ParameterLayoutBuilder& b);
// Positions 383 to 910.
void declareMsegsAndModulationRoutes(ParameterLayoutBuilder& b);
// Positions 911 to 993.
void declareModulatorScopesAndRouteCurveModes(ParameterLayoutBuilder& b);
// Positions 994 to 1,302.
void declareModulatorExtensions(ParameterLayoutBuilder& b);
// Positions 1,303 to 1,326.
void declareMidiAndFilterFields(ParameterLayoutBuilder& b);
// Positions 1,327 to 1,864.
void declareFxRackSlotFields(ParameterLayoutBuilder& b);
// Positions 1,865 to 1,912.
void declareSoundDesignAndSceneTargets(ParameterLayoutBuilder& b);
// Positions 1,913 to 2,128.
void declareFxCharacterUnits(ParameterLayoutBuilder& b);
// Positions 2,129 to 3,448.
void declareExpandedEffectFields(ParameterLayoutBuilder& b);
// Positions 3,449 to 5,508: the slot 9 to 16 clone pass (3,449 to 5,392),
// then hold, rack levels, wide route targets, quality and level match.
void declareFxSlotsNineToSixteenAndRackLevels(ParameterLayoutBuilder& b);
// Positions 5,509 to 5,590.
void declareSceneModesAndCustomLanes(ParameterLayoutBuilder& b);

// Positions 5,591 to 12,256: the families between the custom scene lanes
// and the expanded generators (voiceLimit to fxSlot16MixLawV46), in order:
void declareEngineAndSlotExtensions(ParameterLayoutBuilder& b);
// 5,591 to 5,676: polyphony, lane curves, noise texture, FINISH, spreads, route target codes.
void declarePolyphonyFinishAndSpreads(ParameterLayoutBuilder& b);
// 5,677 to 5,721: oscillator engines and the shared FM operator bank.
void declareOscillatorEnginesAndFmBank(ParameterLayoutBuilder& b);
// 5,722 to 5,810: filter, scene, velocity and source switches, wide route targets.
void declareSwitchesAndWideRouteTargets(ParameterLayoutBuilder& b);
// 5,811 to 5,956: shimmer controls of slots 1 to 16, sub and noise filter routes.
void declareShimmerControlsAndSourceRoutes(ParameterLayoutBuilder& b);
// 5,957 to 6,160: per-oscillator FM banks, shimmer cascade, route targets V2.
void declareOwnFmBanksAndRouteTargetsV2(ParameterLayoutBuilder& b);
// 6,161 to 6,223: modulator amounts and extensions, vector path, engine and model layers, echo engine.
void declareModulatorAndEngineLayers(ParameterLayoutBuilder& b);
// 6,224 to 7,247: space and pitch details 1-16 / 1-12, tuned resonance and tap field of slots 1 to 16.
void declareResonanceTapFieldAndFirstDetails(ParameterLayoutBuilder& b);
// 7,248 to 7,999: the remaining detail controls of slots 1 to 16.
void declareExpandedEffectDetails(ParameterLayoutBuilder& b);
// 8,000 to 8,313, in six runs: engine details, circuit engine and tone scene
// pitch; space high cuts; filter circuit models; source architectures;
// feedback bloom; cross warps.
void declareEngineDetailsAndCircuitEngine(ParameterLayoutBuilder& b);
void declareSpaceHighCuts(ParameterLayoutBuilder& b);
void declareFilterCircuitModels(ParameterLayoutBuilder& b);
void declareSourceArchitectures(ParameterLayoutBuilder& b);
void declareFeedbackBloom(ParameterLayoutBuilder& b);
void declareCrossWarps(ParameterLayoutBuilder& b);
// 8,314 to 8,975: source laws, time scales, output extensions, route curves, LFO custom points.
void declareSourceLawsAndOutputExtensions(ParameterLayoutBuilder& b);
// 8,976 to 9,261: frequency split, independent unison, audio graph nodes, insert processors.
void declareAudioGraphAndInsertProcessors(ParameterLayoutBuilder& b);
// 9,262 to 9,749: noise colour, source and filter trims, FX slot transfer curves.
void declareNoiseColourAndTransferCurves(ParameterLayoutBuilder& b);
// 9,750 to 10,404: extended kernels, warp types, graph returns, LFOs 5 to 8.
void declareKernelsWarpsAndLfosFiveToEight(ParameterLayoutBuilder& b);
// 10,405 to 10,516: reference fields, LFO 5 to 8 timing, single fields of steps 8 to 16.
void declareReferenceFieldsAndLfoTiming(ParameterLayoutBuilder& b);
// 10,517 to 10,632: tone filter fields, feedback drive, loop tone, overtone architecture.
void declareToneFilterAndOvertoneArchitecture(ParameterLayoutBuilder& b);
// The overtone architecture alone (the last 32 of the run above).
void declareOvertoneArchitecture(ParameterLayoutBuilder& b);
// 10,633 to 11,136: overtone bands, wave circuit controls 1-21, partial structure.
void declareOvertoneBandsAndSourceDesigns(ParameterLayoutBuilder& b);
// 11,137 to 11,305: contours, comb and phase circuits, exciters, wave circuit 22-40.
void declareVoiceCircuitOptionsAndExciters(ParameterLayoutBuilder& b);
// 11,306 to 12,256: audio graph branches and the circuit fields of slots 1 to 16.
void declareAudioGraphBranchesAndSlotCircuits(ParameterLayoutBuilder& b);

// The float and choice declarers, as handed to appendExpandedGeneratorParameters.
using FloatDeclarer = std::function<void(std::string id, std::string name, ParameterRange range, float defaultValue)>;
using ChoiceDeclarer = std::function<void(std::string id, std::string name, ChoiceTexts choices, int defaultIndex)>;

// Positions 12,257 to 12,752: the expanded modulation generators (envelopes
// 5 to 8, MSEG 3 and 4, route source and via extensions, signed levels).
void appendExpandedGeneratorParameters(const FloatDeclarer& addFloatParameter, const ChoiceDeclarer& addChoiceParameter);

// Positions 12,753 to 12,766: synthesis core of oscillators 1 to 4 and the
// spectrum circuit of filters 1 and 2.
void declareSynthesisCoreAndSpectrumCircuit(ParameterLayoutBuilder& b);

// Positions 12,767 to 22,591: from the core effect blocks of types 34 to 36
// (fxSlot1VectorSetMode) to the custom scene lanes' modulation targets
// (sceneCustom8ModTarget), just before the filter 3 and 4 clone pass.
void declareCoreEffectAndCircuitFields(ParameterLayoutBuilder& b);

// Positions 23,026 to 23,660: the families declared after the filter 3 and 4
// clone pass, from filter34Routing to filter34Input.
void declareFilterRoutingAndLastAdditions(ParameterLayoutBuilder& b);

} // namespace tembra::parameters
