// The run of families between the custom scene lanes and the expanded
// generators (voiceLimit to fxSlot16MixLawV46), in declaration order.
#include "plugin/parameters/ParameterLayoutSections.h"

namespace tembra::parameters
{
// Runs the section functions one after the other on the same builder and declares nothing directly
// itself. The order of the calls is the declaration order, so moving a line moves a whole group of
// parameters. Sections defined together in one source file can be interleaved with others here:
// the space high cuts sit between the circuit engine and the filter models.
void declareEngineAndSlotExtensions(ParameterLayoutBuilder& b)
{
    declarePolyphonyFinishAndSpreads(b);
    declareOscillatorEnginesAndFmBank(b);
    declareSwitchesAndWideRouteTargets(b);
    declareShimmerControlsAndSourceRoutes(b);
    declareOwnFmBanksAndRouteTargetsV2(b);
    declareModulatorAndEngineLayers(b);
    declareResonanceTapFieldAndFirstDetails(b);
    declareExpandedEffectDetails(b);

    declareEngineDetailsAndCircuitEngine(b);
    declareSpaceHighCuts(b);
    declareFilterCircuitModels(b);
    declareSourceArchitectures(b);
    declareFeedbackBloom(b);
    declareCrossWarps(b);

    declareSourceLawsAndOutputExtensions(b);
    declareAudioGraphAndInsertProcessors(b);
    declareNoiseColourAndTransferCurves(b);
    declareKernelsWarpsAndLfosFiveToEight(b);
    declareReferenceFieldsAndLfoTiming(b);
    declareToneFilterAndOvertoneArchitecture(b);
    declareOvertoneBandsAndSourceDesigns(b);
    declareVoiceCircuitOptionsAndExciters(b);
    declareAudioGraphBranchesAndSlotCircuits(b);
}
} // namespace tembra::parameters
