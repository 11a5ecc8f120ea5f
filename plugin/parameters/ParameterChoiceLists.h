// Choice-text lists that several parameter families offer. Each list is built
// once (thread-safe) and shared by every declaration that shows it.
#pragma once

#include "plugin/parameters/ParameterDeclaration.h"

namespace tembra
{
struct ExpandedFxSpec;
}

namespace tembra::parameters
{
struct SharedChoiceLists
{
    // Synthesis core
    ChoiceTexts filterType;     // "LP", "HP", "BP", "Bypass"
    ChoiceTexts lfoWave;        // "Sine", "Triangle", "Saw", "Square"
    ChoiceTexts retrigger;      // "Free", "Retrig"
    ChoiceTexts filterRoute;    // "Filter 1", "Filter 2", "Both", "Direct"
    ChoiceTexts modSource;      // 34 modulation sources
    ChoiceTexts modDestination; // 45 modulation destinations
    ChoiceTexts filterModel;
    ChoiceTexts driveStyle;
    ChoiceTexts warpMode;
    // Effects and performance
    ChoiceTexts offOn;          // "Off", "On"
    ChoiceTexts distortionMode; // "Soft Clip", "Tanh", "Asymmetric", "Fold"
    ChoiceTexts arpRate;        // "1/4" ... "1/16T" (arpeggiator and sequencer)
    ChoiceTexts macroCc;        // "Off", "CC 0" ... "CC 127"
    ChoiceTexts motionSyncRate; // "4 Bars" ... "1/16T"
    ChoiceTexts ccNumber;       // "CC 0" ... "CC 127"
    ChoiceTexts globalPoly;     // "Global", "Poly"
    // Modulator extensions
    ChoiceTexts syncDivision;   // 33 texts: "1/64", "1/64 D", "1/64 T" ... "16/1 T"
    ChoiceTexts pointCount;     // "2" ... "32"
    ChoiceTexts pointNumber;    // "1" ... "32"
    // MIDI and filter fields
    ChoiceTexts channelNumber;  // "1" ... "16"
    ChoiceTexts memberChannels; // "1" ... "15"
    ChoiceTexts filterModelV2;
    ChoiceTexts filterResponseV2;
    ChoiceTexts filterSlope;
    ChoiceTexts vowel;
    // FX rack
    ChoiceTexts fxSlotType;
    ChoiceTexts fxTarget;         // "None", then Input/Output/Mix of slots 1 to 8
    ChoiceTexts fxSlotTypeV2;
    ChoiceTexts freeSync;         // "Free", "Host Sync"
    ChoiceTexts tempoDivision;    // 13 texts, "1/64" ... "1/4"
    ChoiceTexts preDelayDivision; // 10 texts, "1/128" ... "1/16"
    // Scenes
    ChoiceTexts homeSceneTarget;  // the 59 home scene target labels, "Off" first
};

const SharedChoiceLists& sharedChoiceLists();

// The first `count` variant names of an effect type's catalogue record.
ChoiceTexts fxModeTexts(const ExpandedFxSpec& spec, int count);

} // namespace tembra::parameters
