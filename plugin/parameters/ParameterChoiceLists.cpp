// The shared choice-text lists, built once on first use.
#include "plugin/parameters/ParameterChoiceLists.h"

#include "plugin/parameters/ParameterLayoutBuilder.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/modulation/HomeScene.h"

#include <string>
#include <vector>

namespace tembra::parameters
{
namespace
{
ChoiceTexts numberTexts(int first, int last)
{
    std::vector<std::string> items;
    for (int n = first; n <= last; ++n)
        items.push_back(std::to_string(n));
    return makeChoiceTexts(std::move(items));
}

ChoiceTexts controllerTexts(bool withOff)
{
    std::vector<std::string> items;
    if (withOff)
        items.emplace_back("Off");
    for (int cc = 0; cc <= 127; ++cc)
        items.push_back(cat("CC ", cc));
    return makeChoiceTexts(std::move(items));
}

// Each value, then the same value dotted (" D"), then as a triplet (" T").
ChoiceTexts divisionTexts(std::initializer_list<const char*> values, std::size_t count)
{
    std::vector<std::string> items;
    for (const char* value : values)
        for (const char* suffix : { "", " D", " T" })
            items.push_back(cat(value, suffix));
    items.resize(count);
    return makeChoiceTexts(std::move(items));
}

ChoiceTexts fxTargetTexts()
{
    std::vector<std::string> items { "None" };
    for (int slot = 1; slot <= 8; ++slot)
    {
        items.push_back(cat("FX Slot ", slot, " Input"));
        items.push_back(cat("FX Slot ", slot, " Output"));
        items.push_back(cat("FX Slot ", slot, " Mix"));
    }
    return makeChoiceTexts(std::move(items));
}

// The labels of the home scene targets in table order, "Off" first: the
// engine's scene target table is the one source of these texts.
ChoiceTexts homeSceneTargetTexts()
{
    std::vector<std::string> items;
    items.reserve(homeSceneTargets.size());
    for (const HomeSceneTarget& target : homeSceneTargets)
        items.emplace_back(target.label);
    return makeChoiceTexts(std::move(items));
}

SharedChoiceLists buildSharedChoiceLists()
{
    SharedChoiceLists l;
    l.filterType = texts({ "LP", "HP", "BP", "Bypass" });
    l.lfoWave = texts({ "Sine", "Triangle", "Saw", "Square" });
    l.retrigger = texts({ "Free", "Retrig" });
    l.filterRoute = texts({ "Filter 1", "Filter 2", "Both", "Direct" });
    l.modSource = texts({ "None", "LFO 1", "LFO 2", "ENV 2", "ENV 3", "Velocity", "Mod Wheel", "Aftertouch",
                          "Macro 1", "Macro 2", "Macro 3", "Macro 4", "Macro 5", "Macro 6", "Macro 7", "Macro 8",
                          "MSEG 1", "MSEG 2", "AMP ENV", "Key Track", "Note Random", "Gate", "Pitch Bend",
                          "Channel Pressure", "Poly Pressure", "Vector Motion X", "Vector Motion Y", "MPE Timbre",
                          "LFO 3", "LFO 4", "ENV 4", "Release Velocity", "MIDI CC", "MPE Pressure" });
    l.modDestination = texts({ "None", "OSC1 WT Pos", "OSC2 WT Pos", "Filter1 Cutoff", "Filter1 Resonance",
                               "OSC1 Pitch", "OSC2 Pitch", "OSC1 Pan", "OSC2 Pan", "OSC1 Level", "OSC2 Level",
                               "Filter2 Cutoff", "Filter2 Resonance", "FM Amount", "Ring Amount", "OSC1 Warp",
                               "OSC2 Warp", "OSC3 WT Pos", "OSC4 WT Pos", "OSC3 Pitch", "OSC4 Pitch", "OSC3 Pan",
                               "OSC4 Pan", "OSC3 Level", "OSC4 Level", "OSC3 Warp", "OSC4 Warp", "Vector X",
                               "Vector Y", "Vector Morph", "All OSC WT Pos", "All OSC Pitch", "All OSC Warp",
                               "Amp Level", "Sub Level", "Noise Level", "Both Filter Cutoff", "Both Filter Resonance",
                               "Filter1 Drive", "Filter1 Mix", "Filter1 Key Track", "Filter2 Drive", "Filter2 Mix",
                               "Filter2 Key Track", "Filter Balance" });
    l.filterModel = texts({ "Clean SVF", "Ladder 24", "OTA 12", "Comb" });
    l.driveStyle = texts({ "Clean", "Soft Clip", "Tanh", "Asymmetric" });
    l.warpMode = texts({ "Off", "Bend +", "Bend -", "Asym", "PWM", "Fold" });

    l.offOn = texts({ "Off", "On" });
    l.distortionMode = texts({ "Soft Clip", "Tanh", "Asymmetric", "Fold" });
    l.arpRate = texts({ "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T" });
    l.macroCc = controllerTexts(true);
    l.motionSyncRate = texts({ "4 Bars", "2 Bars", "1 Bar", "1/2", "1/4", "1/8", "1/16", "1/8T", "1/16T" });
    l.ccNumber = controllerTexts(false);
    l.globalPoly = texts({ "Global", "Poly" });

    l.syncDivision = divisionTexts({ "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "4/1", "8/1", "16/1" }, 33);
    l.pointCount = numberTexts(2, 32);
    l.pointNumber = numberTexts(1, 32);

    l.channelNumber = numberTexts(1, 16);
    l.memberChannels = numberTexts(1, 15);
    l.filterModelV2 = texts({ "Legacy", "Clean / Multi", "Ladder", "State Variable", "Formant", "Comb" });
    l.filterResponseV2 = texts({ "Legacy", "LP", "HP", "BP", "Notch", "Peak", "Vowel Morph", "Comb +", "Comb -", "Bypass" });
    l.filterSlope = texts({ "12 dB/oct", "24 dB/oct" });
    l.vowel = texts({ "A", "E", "I", "O", "U" });

    l.fxSlotType = texts({ "Empty", "Distortion", "Chorus", "Phaser", "Delay", "Reverb" });
    l.fxTarget = fxTargetTexts();
    l.fxSlotTypeV2 = texts({ "Use Legacy Type", "Empty", "Distortion", "Chorus", "Phaser", "Delay", "Reverb",
                             "Dimension", "Flanger" });
    l.freeSync = texts({ "Free", "Host Sync" });
    l.tempoDivision = divisionTexts({ "1/64", "1/32", "1/16", "1/8", "1/4" }, 13);
    l.preDelayDivision = divisionTexts({ "1/128", "1/64", "1/32", "1/16" }, 10);

    l.homeSceneTarget = homeSceneTargetTexts();
    return l;
}
} // namespace

const SharedChoiceLists& sharedChoiceLists()
{
    static const SharedChoiceLists lists = buildSharedChoiceLists();
    return lists;
}

ChoiceTexts fxModeTexts(const ExpandedFxSpec& spec, int count)
{
    std::vector<std::string> items;
    for (int v = 0; v < count; ++v)
        items.emplace_back(spec.modeNames[static_cast<std::size_t>(v)]);
    return makeChoiceTexts(std::move(items));
}

} // namespace tembra::parameters
