// FX rack parameters: the rack mode, the fields of FX slots 1 to 8 (slot
// basics, the built-in processors, type code and EQ, compressor and limiter,
// delay and reverb sync), the routes' FX target choices and codes, the
// character units, the expanded-effect fields read from the FX type catalogue,
// the clone pass that gives slots 9 to 16 the slot 1 fields, and the fields
// all sixteen slots receive directly afterwards.
#include "plugin/parameters/ParameterLayoutSections.h"

#include "engine/effects/FxCatalogue.h"
#include "plugin/parameters/ParameterChoiceLists.h"

#include <vector>

namespace tembra::parameters
{
// Adds the FX rack's parameters to the shared builder in rounds: each loop gives one group of
// fields to every slot it covers before the next group begins, so one slot's fields are spread
// over the layout. Slots 1 to 8 are written out here, first with literal ranges and then, for the
// expanded effects, from the FX catalogue. Slots 9 to 16 are filled by a clone of slot 1, which
// therefore has to run after the slot 1 fields it copies are declared. Fields added after that
// clone must loop over all sixteen slots themselves.
void declareFxRackSlotFields(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    // Both entries carry the same text, so only the index tells them apart; the default is the
    // second one.
    b.addChoiceParameter("fxRackMode", "FX Rack", texts({"Slots", "Slots"}), 1);

    // The first round holds the fields every slot has whatever its effect. IDs join slot number
    // and field without a separator, as in "fxSlot1Type", and the names show the same number with
    // spaces.
    for (int n = 1; n <= 8; ++n)
    {
        b.addChoiceParameter(cat("fxSlot", n, "Type"), cat("FX Slot ", n, " Type"), lists.fxSlotType, 0);
        b.addChoiceParameter(cat("fxSlot", n, "Enabled"), cat("FX Slot ", n, " On"), lists.offOn, 1);
        b.addFloatParameter(cat("fxSlot", n, "InputDb"), cat("FX Slot ", n, " Input"), {-24.0f, 24.0f, 0.01f, 1.0f}, 0.0f);
        // The output can boost by 12 dB at most, while the input above reaches 24 dB; both can cut
        // by 24 dB.
        b.addFloatParameter(cat("fxSlot", n, "OutputDb"), cat("FX Slot ", n, " Output"), {-24.0f, 12.0f, 0.01f, 1.0f}, 0.0f);
        b.addFloatParameter(cat("fxSlot", n, "Mix"), cat("FX Slot ", n, " Mix"), {0.0f, 100.0f, 0.01f, 1.0f}, 100.0f);
    }

    // Every slot gets the fields of all these processors, not just those of its selected type, so
    // the parameter set stays the same whichever effect is chosen.
    for (int n = 1; n <= 8; ++n)
    {
        b.addChoiceParameter(cat("fxSlot", n, "DistMode"), cat("FX Slot ", n, " Distortion Mode"), lists.distortionMode, 1);
        b.addFloatParameter(cat("fxSlot", n, "DistDriveDb"), cat("FX Slot ", n, " Distortion Drive"), {0.0f, 30.0f, 0.01f, 1.0f}, 6.0f);
        b.addFloatParameter(cat("fxSlot", n, "DistOutputDb"), cat("FX Slot ", n, " Distortion Output"), {-24.0f, 12.0f, 0.01f, 1.0f}, 0.0f);
        b.addFloatParameter(cat("fxSlot", n, "ChorusRateHz"), cat("FX Slot ", n, " Chorus Rate"), {0.01f, 8.0f, 0.001f, 1.0f}, 0.35f);
        b.addFloatParameter(cat("fxSlot", n, "ChorusDepthMs"), cat("FX Slot ", n, " Chorus Depth"), {0.0f, 20.0f, 0.01f, 1.0f}, 5.0f);
        b.addFloatParameter(cat("fxSlot", n, "ChorusDelayMs"), cat("FX Slot ", n, " Chorus Delay"), {1.0f, 35.0f, 0.01f, 1.0f}, 12.0f);
        b.addFloatParameter(cat("fxSlot", n, "ChorusFeedback"), cat("FX Slot ", n, " Chorus Feedback"), {-80.0f, 80.0f, 0.01f, 1.0f}, 10.0f);
        b.addFloatParameter(cat("fxSlot", n, "PhaserRateHz"), cat("FX Slot ", n, " Phaser Rate"), {0.01f, 8.0f, 0.001f, 1.0f}, 0.22f);
        b.addFloatParameter(cat("fxSlot", n, "PhaserDepth"), cat("FX Slot ", n, " Phaser Depth"), {0.0f, 100.0f, 0.01f, 1.0f}, 65.0f);
        b.addFloatParameter(cat("fxSlot", n, "PhaserFeedback"), cat("FX Slot ", n, " Phaser Feedback"), {-90.0f, 90.0f, 0.01f, 1.0f}, 15.0f);
        // The two sides start at different times, 360 and 520 ms, so a new delay is uneven between
        // left and right. The minimum of 1 ms keeps the time above zero.
        b.addFloatParameter(cat("fxSlot", n, "DelayTimeLeftMs"), cat("FX Slot ", n, " Delay Left"), {1.0f, 3000.0f, 0.1f, 1.0f}, 360.0f);
        b.addFloatParameter(cat("fxSlot", n, "DelayTimeRightMs"), cat("FX Slot ", n, " Delay Right"), {1.0f, 3000.0f, 0.1f, 1.0f}, 520.0f);
        b.addFloatParameter(cat("fxSlot", n, "DelayFeedback"), cat("FX Slot ", n, " Delay Feedback"), {0.0f, 94.0f, 0.01f, 1.0f}, 34.0f);
        b.addFloatParameter(cat("fxSlot", n, "DelayCrossFeedback"), cat("FX Slot ", n, " Delay Cross Feedback"), {0.0f, 90.0f, 0.01f, 1.0f}, 12.0f);
        // The four numbers are start, end, step and skew. The skew is 1 for the other fields of
        // this round; this frequency has its own, which has to be looked at again if either end of
        // the range changes.
        b.addFloatParameter(cat("fxSlot", n, "DelayLowpassHz"), cat("FX Slot ", n, " Delay Lowpass"), {250.0f, 20000.0f, 0.01f, 0.48641604f}, 8500.0f);
        b.addFloatParameter(cat("fxSlot", n, "ReverbSize"), cat("FX Slot ", n, " Reverb Size"), {0.0f, 100.0f, 0.01f, 1.0f}, 58.0f);
        b.addFloatParameter(cat("fxSlot", n, "ReverbDamping"), cat("FX Slot ", n, " Reverb Damping"), {0.0f, 100.0f, 0.01f, 1.0f}, 42.0f);
        b.addFloatParameter(cat("fxSlot", n, "ReverbWidth"), cat("FX Slot ", n, " Reverb Width"), {0.0f, 100.0f, 0.01f, 1.0f}, 90.0f);
        b.addFloatParameter(cat("fxSlot", n, "ReverbPreDelayMs"), cat("FX Slot ", n, " Reverb PreDelay"), {0.0f, 180.0f, 0.1f, 1.0f}, 12.0f);
    }

    // The 64 routes are declared between two slot rounds. Moving this loop to join other route
    // fields would shift the slot fields that follow it.
    for (int m = 1; m <= 64; ++m)
        b.addChoiceParameter(cat("mod", m, "FxTarget"), cat("Mod ", m, " FX Target"), lists.fxTarget, 0);

    for (int n = 1; n <= 8; ++n)
    {
        // A second type choice with its own text list, next to the "Type" field of the first
        // round. Both exist for every slot and both start at index 0, so an index must be read
        // against the list it belongs to.
        b.addChoiceParameter(cat("fxSlot", n, "TypeV2"), cat("FX Slot ", n, " Type V2"), lists.fxSlotTypeV2, 0);
        b.addFloatParameter(cat("fxSlot", n, "DimensionRateHz"), cat("FX Slot ", n, " Dimension Rate"), {0.03f, 2.0f, 0.001f, 1.0f}, 0.28f);
        b.addFloatParameter(cat("fxSlot", n, "DimensionDepthMs"), cat("FX Slot ", n, " Dimension Depth"), {0.0f, 6.0f, 0.01f, 1.0f}, 2.2f);
        b.addFloatParameter(cat("fxSlot", n, "DimensionDelayMs"), cat("FX Slot ", n, " Dimension Delay"), {6.0f, 30.0f, 0.01f, 1.0f}, 14.0f);
        b.addFloatParameter(cat("fxSlot", n, "DimensionWidth"), cat("FX Slot ", n, " Dimension Width"), {0.0f, 100.0f, 0.01f, 1.0f}, 85.0f);
        b.addFloatParameter(cat("fxSlot", n, "FlangerRateHz"), cat("FX Slot ", n, " Flanger Rate"), {0.01f, 8.0f, 0.001f, 1.0f}, 0.18f);
        b.addFloatParameter(cat("fxSlot", n, "FlangerDepthMs"), cat("FX Slot ", n, " Flanger Depth"), {0.0f, 8.0f, 0.01f, 1.0f}, 4.0f);
        b.addFloatParameter(cat("fxSlot", n, "FlangerDelayMs"), cat("FX Slot ", n, " Flanger Delay"), {0.1f, 12.0f, 0.01f, 1.0f}, 2.5f);
        b.addFloatParameter(cat("fxSlot", n, "FlangerFeedback"), cat("FX Slot ", n, " Flanger Feedback"), {-95.0f, 95.0f, 0.01f, 1.0f}, 35.0f);
        b.addFloatParameter(cat("fxSlot", n, "FlangerStereoPhase"), cat("FX Slot ", n, " Flanger Stereo Phase"), {0.0f, 180.0f, 0.1f, 1.0f}, 120.0f);
    }

    for (int n = 1; n <= 8; ++n)
    {
        // The third type field of a slot is a plain number from 0 to 255 in whole steps. It has no
        // texts, so its range does not depend on the length of any choice list.
        b.addFloatParameter(cat("fxSlot", n, "TypeCode"), cat("FX Slot ", n, " Type Code"), {0.0f, 255.0f, 1.0f, 1.0f}, 0.0f);
        // The three bands overlap: low reaches 600 Hz, mid covers 120 to 8000 Hz and high starts
        // at 1500 Hz. Nothing here keeps them in rising order. All gains default to 0 dB, so a new
        // equaliser starts flat.
        b.addFloatParameter(cat("fxSlot", n, "EqLowFrequencyHz"), cat("FX Slot ", n, " EQ Low Frequency"), {30.0f, 600.0f, 0.01f, 0.37552127f}, 120.0f);
        b.addFloatParameter(cat("fxSlot", n, "EqLowGainDb"), cat("FX Slot ", n, " EQ Low Gain"), {-18.0f, 18.0f, 0.01f, 1.0f}, 0.0f);
        b.addFloatParameter(cat("fxSlot", n, "EqMidFrequencyHz"), cat("FX Slot ", n, " EQ Mid Frequency"), {120.0f, 8000.0f, 0.01f, 0.31619352f}, 1000.0f);
        b.addFloatParameter(cat("fxSlot", n, "EqMidGainDb"), cat("FX Slot ", n, " EQ Mid Gain"), {-18.0f, 18.0f, 0.01f, 1.0f}, 0.0f);
        b.addFloatParameter(cat("fxSlot", n, "EqMidQ"), cat("FX Slot ", n, " EQ Mid Q"), {0.2f, 8.0f, 0.001f, 0.28751764f}, 0.9f);
        b.addFloatParameter(cat("fxSlot", n, "EqHighFrequencyHz"), cat("FX Slot ", n, " EQ High Frequency"), {1500.0f, 18000.0f, 0.01f, 0.74407285f}, 8000.0f);
        b.addFloatParameter(cat("fxSlot", n, "EqHighGainDb"), cat("FX Slot ", n, " EQ High Gain"), {-18.0f, 18.0f, 0.01f, 1.0f}, 0.0f);
    }

    for (int n = 1; n <= 8; ++n)
    {
        // Compressor and limiter have separate fields, so a slot keeps both sets of settings. The
        // compressor's ratio starts at 1, which means no compression, and its shortest attack is
        // 0.1 ms and not zero.
        b.addFloatParameter(cat("fxSlot", n, "CompressorThresholdDb"), cat("FX Slot ", n, " Compressor Threshold"), {-60.0f, 0.0f, 0.01f, 1.0f}, -18.0f);
        b.addFloatParameter(cat("fxSlot", n, "CompressorRatio"), cat("FX Slot ", n, " Compressor Ratio"), {1.0f, 20.0f, 0.01f, 0.37552127f}, 4.0f);
        b.addFloatParameter(cat("fxSlot", n, "CompressorAttackMs"), cat("FX Slot ", n, " Compressor Attack"), {0.1f, 200.0f, 0.01f, 0.23064294f}, 10.0f);
        b.addFloatParameter(cat("fxSlot", n, "CompressorReleaseMs"), cat("FX Slot ", n, " Compressor Release"), {10.0f, 2000.0f, 0.1f, 0.23939522f}, 120.0f);
        b.addFloatParameter(cat("fxSlot", n, "CompressorKneeDb"), cat("FX Slot ", n, " Compressor Knee"), {0.0f, 24.0f, 0.01f, 1.0f}, 6.0f);
        b.addFloatParameter(cat("fxSlot", n, "CompressorMakeupDb"), cat("FX Slot ", n, " Compressor Makeup"), {-12.0f, 24.0f, 0.01f, 1.0f}, 0.0f);
        b.addFloatParameter(cat("fxSlot", n, "LimiterThresholdDb"), cat("FX Slot ", n, " Limiter Threshold"), {-36.0f, 0.0f, 0.01f, 1.0f}, -3.0f);
        // The ceiling ends at 0 dB and starts at -0.3 dB, slightly above the limiter's default
        // threshold of -3 dB. The two are independent parameters, and their ranges allow a ceiling
        // below the threshold.
        b.addFloatParameter(cat("fxSlot", n, "LimiterCeilingDb"), cat("FX Slot ", n, " Limiter Ceiling"), {-12.0f, 0.0f, 0.01f, 1.0f}, -0.3f);
        b.addFloatParameter(cat("fxSlot", n, "LimiterReleaseMs"), cat("FX Slot ", n, " Limiter Release"), {10.0f, 2000.0f, 0.1f, 0.20707065f}, 80.0f);
        b.addFloatParameter(cat("fxSlot", n, "LimiterKneeDb"), cat("FX Slot ", n, " Limiter Knee"), {0.0f, 6.0f, 0.01f, 1.0f}, 0.5f);
    }

    for (int n = 1; n <= 8; ++n)
    {
        b.addChoiceParameter(cat("fxSlot", n, "DelayRouting"), cat("FX Slot ", n, " Delay Routing"), texts({"Stereo", "Ping-Pong"}), 0);
        b.addChoiceParameter(cat("fxSlot", n, "DelayTempoSync"), cat("FX Slot ", n, " Delay Time Mode"), lists.freeSync, 0);
        // Defaults 10 and 12 are positions in the shared division list, so left and right start on
        // different entries here too. Inserting an entry ahead of them would silently change both
        // defaults.
        b.addChoiceParameter(cat("fxSlot", n, "DelaySyncLeftDivision"), cat("FX Slot ", n, " Delay Left Division"), lists.tempoDivision, 10);
        b.addChoiceParameter(cat("fxSlot", n, "DelaySyncRightDivision"), cat("FX Slot ", n, " Delay Right Division"), lists.tempoDivision, 12);
        b.addChoiceParameter(cat("fxSlot", n, "ReverbInputMode"), cat("FX Slot ", n, " Reverb Input"), texts({"Legacy Mono", "Stereo"}), 0);
        b.addChoiceParameter(cat("fxSlot", n, "ReverbPreDelaySync"), cat("FX Slot ", n, " Reverb PreDelay Mode"), lists.freeSync, 0);
        // Uses a list of its own, not the division list of the delay, so the same index need not
        // mean the same note length in the two fields.
        b.addChoiceParameter(cat("fxSlot", n, "ReverbPreDelayDivision"), cat("FX Slot ", n, " Reverb PreDelay Division"), lists.preDelayDivision, 0);
    }

    // Belongs to the whole rack, so it stands outside the loops. The rounds above give each of the
    // eight slots 59 fields; with the rack mode, the 64 route targets and this mix that makes 538
    // parameters.
    b.addFloatParameter("fxRackParallelMix", "FX Rack Parallel A/B Mix", {0.0f, 100.0f, 0.01f, 1.0f}, 50.0f);
}

// Adds the fields of three more processors for slots 1 to 8, in two slot rounds with a round of
// route codes between them: 7 fields a slot, then 64 codes, then 12 fields a slot, 216 parameters
// in total.
void declareFxCharacterUnits(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    for (int n = 1; n <= 8; ++n)
    {
        b.addFloatParameter(cat("fxSlot", n, "VortrixTwist"), cat("FX Slot ", n, " Vortrix Twist"), {0.0f, 100.0f, 0.01f, 1.0f}, 50.0f);
        b.addFloatParameter(cat("fxSlot", n, "VortrixBodyHz"), cat("FX Slot ", n, " Vortrix Body"), {40.0f, 8000.0f, 0.01f, 0.2611464f}, 600.0f);
        b.addFloatParameter(cat("fxSlot", n, "VortrixBite"), cat("FX Slot ", n, " Vortrix Bite"), {0.0f, 100.0f, 0.01f, 1.0f}, 30.0f);
        b.addFloatParameter(cat("fxSlot", n, "VortrixCoupling"), cat("FX Slot ", n, " Vortrix Coupling"), {0.0f, 100.0f, 0.01f, 1.0f}, 15.0f);
        b.addChoiceParameter(cat("fxSlot", n, "VortrixKeepLow"), cat("FX Slot ", n, " Vortrix Keep Low"), lists.offOn, 1);
        b.addChoiceParameter(cat("fxSlot", n, "VortrixCharacter"), cat("FX Slot ", n, " Vortrix Character"), texts({"Warm", "Razor", "Prism"}), 0);
        // Starts at index 1, the 16-stage setting, so a new slot runs the heavier of the two
        // choices. The FERRIX quality below starts on its higher setting in the same way.
        b.addChoiceParameter(cat("fxSlot", n, "VortrixQuality"), cat("FX Slot ", n, " Vortrix Quality"), texts({"ECO 8 stages", "HIGH 16 stages"}), 1);
    }

    // A numeric target code beside each route's "FxTarget" choice. It ends at 255, and the wide
    // target declared after the clone pass goes further.
    for (int m = 1; m <= 64; ++m)
        b.addFloatParameter(cat("mod", m, "FxTargetCode"), cat("Mod ", m, " FX Target Code"), {0.0f, 255.0f, 1.0f, 1.0f}, 0.0f);

    for (int n = 1; n <= 8; ++n)
    {
        b.addFloatParameter(cat("fxSlot", n, "FerrixMetal"), cat("FX Slot ", n, " FERRIX Metal"), {0.0f, 100.0f, 0.01f, 1.0f}, 65.0f);
        b.addFloatParameter(cat("fxSlot", n, "FerrixToneHz"), cat("FX Slot ", n, " FERRIX Tone"), {80.0f, 5000.0f, 0.01f, 0.44051135f}, 1100.0f);
        b.addFloatParameter(cat("fxSlot", n, "FerrixAttack"), cat("FX Slot ", n, " FERRIX Attack"), {0.0f, 100.0f, 0.01f, 1.0f}, 50.0f);
        b.addFloatParameter(cat("fxSlot", n, "FerrixRaw"), cat("FX Slot ", n, " FERRIX Raw"), {0.0f, 100.0f, 0.01f, 1.0f}, 50.0f);
        b.addChoiceParameter(cat("fxSlot", n, "FerrixKeepLow"), cat("FX Slot ", n, " FERRIX Keep Low"), lists.offOn, 1);
        b.addChoiceParameter(cat("fxSlot", n, "FerrixQuality"), cat("FX Slot ", n, " FERRIX Quality"), texts({"ECO 4 modes", "HIGH 8 modes"}), 1);
        b.addFloatParameter(cat("fxSlot", n, "GlowmeltHeat"), cat("FX Slot ", n, " GLOWMELT Heat"), {0.0f, 100.0f, 0.01f, 1.0f}, 60.0f);
        b.addFloatParameter(cat("fxSlot", n, "GlowmeltBody"), cat("FX Slot ", n, " GLOWMELT Body"), {0.0f, 100.0f, 0.01f, 1.0f}, 50.0f);
        b.addFloatParameter(cat("fxSlot", n, "GlowmeltPressure"), cat("FX Slot ", n, " GLOWMELT Pressure"), {0.0f, 100.0f, 0.01f, 1.0f}, 35.0f);
        b.addFloatParameter(cat("fxSlot", n, "GlowmeltToneHz"), cat("FX Slot ", n, " GLOWMELT Tone"), {400.0f, 18000.0f, 0.01f, 0.76354265f}, 7500.0f);
        // Off by default, while the two other keep-low switches in this function start at index 1.
        // Copying a line from one unit to another would carry the wrong default along.
        b.addChoiceParameter(cat("fxSlot", n, "GlowmeltKeepLow"), cat("FX Slot ", n, " GLOWMELT Keep Low"), lists.offOn, 0);
        b.addChoiceParameter(cat("fxSlot", n, "GlowmeltMode"), cat("FX Slot ", n, " GLOWMELT Mode"), texts({"Velvet", "Furnace"}), 0);
    }
}

// Declares the catalogue-driven fields of sixteen effect types for slots 1 to 8. Labels, ranges
// and defaults are read from each type's spec, so editing the catalogue changes these parameters
// without any change here.
void declareExpandedEffectFields(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    // Types 14 to 29 get their fields here. Two caps: the echo's mode choice
    // offers only its first eight variants, and the space reverb declares only
    // its first nine controls (the others come later as their own family).
    constexpr int firstType = 14;
    // The last type is included, since both loops below test with <=; 14 to 29 makes 16 types.
    constexpr int lastType = 29;
    constexpr int echoType = 15;
    constexpr int echoModeCap = 8;
    constexpr int spaceType = 14;
    // Applied without comparing it to the spec's own count, so the catalogue entry of this type
    // must hold at least nine controls: the last one read is controls[8].
    constexpr int spaceControlCap = 9;

    // The mode texts are built once per type, ahead of the slot loop, so all slots use the same
    // lists and the work is not repeated eight times.
    std::vector<ChoiceTexts> modeTexts;
    for (int type = firstType; type <= lastType; ++type)
    {
        const ExpandedFxSpec& spec = expandedFxSpec(type);
        modeTexts.push_back(fxModeTexts(spec, type == echoType ? echoModeCap : spec.modeCount));
    }

    // The slot is the outer loop, so all sixteen types of slot 1 come before the first type of
    // slot 2. Swapping the loops would keep the IDs but change the declaration order.
    for (int n = 1; n <= 8; ++n)
    {
        for (int type = firstType; type <= lastType; ++type)
        {
            const ExpandedFxSpec& spec = expandedFxSpec(type);
            // The ID uses the catalogue's id and the name uses its display name. Rewording a
            // display name thus leaves the ID alone, while changing the id gives every field of
            // that type a new parameter ID.
            const std::string idStem = cat("fxSlot", n, spec.id);
            const std::string nameStem = cat("FX Slot ", n, " ", spec.displayName, " ");

            // The list was filled from firstType upwards, so the type number minus 14 is its
            // index: type 14 reads entry 0, type 16 entry 2 and type 29 entry 15. Both loops must
            // keep the same bounds for this to hold.
            b.addChoiceParameter(cat(idStem, "Mode"), cat(nameStem, "Mode"), modeTexts[static_cast<std::size_t>(type - firstType)], 0);

            const int controls = type == spaceType ? spaceControlCap : spec.controlCount;
            for (int k = 1; k <= controls; ++k)
            {
                // IDs count from 1 and the array from 0, so "P1" is built from controls[0]. Moving
                // a control within the catalogue would therefore attach an existing ID to another
                // control.
                const FxControlSpec& control = spec.controls[static_cast<std::size_t>(k - 1)];
                b.addFloatParameter(cat(idStem, "P", k), cat(nameStem, control.label),
                                    floatRange(control.minimum, control.maximum, control.interval), control.defaultValue);
            }

            b.addChoiceParameter(cat(idStem, "Sync"), cat(nameStem, "Clock"), lists.freeSync, 0);
            // Same closing pair and same default index 6 as in the vocoder blocks and the complete
            // field sets declared elsewhere in the layout.
            b.addChoiceParameter(cat(idStem, "Division"), cat(nameStem, "Division"), lists.tempoDivision, 6);
        }
    }
}

// Completes the rack for all sixteen slots, then adds the levels that belong to the rack as a
// whole. It relies on the earlier functions having filled slot 1.
void declareFxSlotsNineToSixteenAndRackLevels(ParameterLayoutBuilder& b)
{
    const SharedChoiceLists& lists = sharedChoiceLists();

    // Must come before the loops below: those already run from 1 to 16 and give slots 9 to 16
    // their own declarations, so the clone only has to supply the earlier fields.
    b.cloneFxSlotOneIntoSlotsNineToSixteen();

    for (int n = 1; n <= 16; ++n)
    {
        // The range 0 to 128 holds 129 whole values, one more than the 128 controller numbers that
        // MIDI has, so it cannot be read as a plain 0 to 127 controller number.
        b.addFloatParameter(cat("fxSlot", n, "HoldCc"), cat("FX Slot ", n, " Hold CC"), {0.0f, 128.0f, 1.0f, 1.0f}, 0.0f);
        b.addChoiceParameter(cat("fxSlot", n, "HoldLatch"), cat("FX Slot ", n, " Hold Behaviour"), texts({"Momentary", "Latch"}), 0);
    }

    // The three levels share one range, but the return starts at -12 dB, a gain of about 0.25,
    // while send and dry start at unity. The lowest setting, -60 dB, is a gain of 0.001 and not
    // full silence.
    b.addFloatParameter("fxSendDb", "FX Send", {-60.0f, 12.0f, 0.01f, 1.0f}, 0.0f);
    b.addFloatParameter("fxReturnDb", "FX Return", {-60.0f, 12.0f, 0.01f, 1.0f}, -12.0f);
    b.addFloatParameter("fxDryDb", "FX Dry", {-60.0f, 12.0f, 0.01f, 1.0f}, 0.0f);

    // Reaches 497, beyond the 255 that "FxTargetCode" can hold. Each route thus has three target
    // fields, the choice, the code and this one, and all of them start at 0.
    for (int m = 1; m <= 64; ++m)
        b.addFloatParameter(cat("mod", m, "FxTargetWide"), cat("Mod ", m, " FX Target Wide"), {0.0f, 497.0f, 1.0f, 1.0f}, 0.0f);

    // A loop of its own, placed after the wide targets. Merging it into the hold loop above would
    // put the quality fields ahead of the rack levels and the route targets.
    for (int n = 1; n <= 16; ++n)
        b.addChoiceParameter(cat("fxSlot", n, "Quality"), cat("FX Slot ", n, " Quality"), texts({"ECO", "HIGH"}), 0);

    b.addChoiceParameter("fxLevelMatch", "FX Audition Level Match", lists.offOn, 0);
}

} // namespace tembra::parameters
