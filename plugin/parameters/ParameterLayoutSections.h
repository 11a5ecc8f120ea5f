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

// Families declared between the custom scene lanes and the expanded
// generators (from voiceLimit to fxSlot16MixLawV46). Empty for now.
void declareEngineAndSlotExtensions(ParameterLayoutBuilder& b);

// The float and choice declarers, as handed to appendExpandedGeneratorParameters.
using FloatDeclarer = std::function<void(std::string id, std::string name, ParameterRange range, float defaultValue)>;
using ChoiceDeclarer = std::function<void(std::string id, std::string name, ChoiceTexts choices, int defaultIndex)>;

// The expanded modulation generators: envelopes 5 to 8, MSEG 3 and 4, route
// source and via extensions, base and source levels. Declares nothing yet.
void appendExpandedGeneratorParameters(const FloatDeclarer& addFloatParameter, const ChoiceDeclarer& addChoiceParameter);

// Positions 12,767 to 22,591: from the core effect blocks of types 34 to 36
// (fxSlot1VectorSetMode) to the custom scene lanes' modulation targets
// (sceneCustom8ModTarget), just before the filter 3 and 4 clone pass.
void declareCoreEffectAndCircuitFields(ParameterLayoutBuilder& b);

// Positions 23,026 to 23,660: the families declared after the filter 3 and 4
// clone pass, from filter34Routing to filter34Input.
void declareFilterRoutingAndLastAdditions(ParameterLayoutBuilder& b);

} // namespace tembra::parameters
