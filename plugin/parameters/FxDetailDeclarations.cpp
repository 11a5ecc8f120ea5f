// Fields of the expanded effects that every FX slot 1 to 16 receives directly
// (after the slot clone pass): the complete field sets of the tuned resonance
// and tap field effects, and the detail controls of the space, echo, pitch,
// ensemble, phaser and flanger effects. Every value is read from the FX type
// catalogue and its detail specs.
#include "plugin/parameters/ParameterLayoutSections.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/effects/FxDetailControls.h"
#include "plugin/parameters/ParameterChoiceLists.h"

namespace tembra::parameters
{
namespace
{
// Detail controls `first` to `last` (counted from 1) of one effect type.
void declareDetailControls(ParameterLayoutBuilder& b, int slot, int type, int first, int last)
{
    const ExpandedFxSpec& spec = expandedFxSpec(type);
    const FxDetailSpec& details = expandedFxDetailSpec(type);
    const std::string idStem = cat("fxSlot", slot, spec.id, "D");
    const std::string nameStem = cat("FX Slot ", slot, " ", spec.displayName, " ");
    for (int j = first; j <= last && j <= details.controlCount; ++j)
    {
        const FxControlSpec& control = details.controls[static_cast<std::size_t>(j - 1)];
        b.addFloatParameter(cat(idStem, j), nameStem + control.label, floatRange(control.minimum, control.maximum, control.interval),
                            control.defaultValue);
    }
}

// Mode, every main control, clock and division of one effect type.
void declareCompleteFieldSet(ParameterLayoutBuilder& b, int slot, int type)
{
    const SharedChoiceLists& lists = sharedChoiceLists();
    const ExpandedFxSpec& spec = expandedFxSpec(type);
    const std::string idStem = cat("fxSlot", slot, spec.id);
    const std::string nameStem = cat("FX Slot ", slot, " ", spec.displayName, " ");

    b.addChoiceParameter(idStem + "Mode", nameStem + "Mode", fxModeTexts(spec, spec.modeCount), 0);

    for (int k = 1; k <= spec.controlCount; ++k)
    {
        const FxControlSpec& control = spec.controls[static_cast<std::size_t>(k - 1)];
        b.addFloatParameter(cat(idStem, "P", k), nameStem + control.label, floatRange(control.minimum, control.maximum, control.interval),
                            control.defaultValue);
    }

    b.addChoiceParameter(idStem + "Sync", nameStem + "Clock", lists.freeSync, 0);
    b.addChoiceParameter(idStem + "Division", nameStem + "Division", lists.tempoDivision, 6);
}

constexpr int spaceType = 14;
constexpr int echoType = 15;
constexpr int pitchType = 16;
constexpr int ensembleType = 23;
constexpr int phaserType = 24;
constexpr int flangerType = 25;
constexpr int tunedResonanceType = 30;
constexpr int tapFieldType = 31;
} // namespace

void declareResonanceTapFieldAndFirstDetails(ParameterLayoutBuilder& b)
{
    for (int s = 1; s <= 16; ++s)
    {
        declareDetailControls(b, s, spaceType, 1, 16);
        declareDetailControls(b, s, pitchType, 1, 12);
        declareCompleteFieldSet(b, s, tunedResonanceType);
        declareCompleteFieldSet(b, s, tapFieldType);
    }
}

void declareExpandedEffectDetails(ParameterLayoutBuilder& b)
{
    // The remaining detail stretches, in type order; space control 22 and
    // echo controls 9 and 10 follow later under their own names.
    struct Stretch
    {
        int type, first, last;
    };
    constexpr Stretch stretches[] = {
        { spaceType, 17, 21 }, { echoType, 1, 8 },     { pitchType, 13, 20 },
        { ensembleType, 1, 12 }, { phaserType, 1, 8 }, { flangerType, 1, 6 },
    };
    for (int s = 1; s <= 16; ++s)
        for (const Stretch& stretch : stretches)
            declareDetailControls(b, s, stretch.type, stretch.first, stretch.last);
}

void declareSpaceHighCuts(ParameterLayoutBuilder& b)
{
    for (int s = 1; s <= 16; ++s)
        b.addFloatParameter(cat("fxSlot", s, "SpaceD22"), cat("FX Slot ", s, " Space HIGH CUT"), { 20.0f, 20000.0f, 1.0f, 1.0f }, 20000.0f);
}

void declareFeedbackBloom(ParameterLayoutBuilder& b)
{
    const FxDetailSpec& echo = expandedFxDetailSpec(echoType);
    for (int s = 1; s <= 16; ++s)
        for (int j = 9; j <= 10; ++j)
        {
            const FxControlSpec& control = echo.controls[static_cast<std::size_t>(j - 1)];
            b.addFloatParameter(cat("fxSlot", s, "EchoD", j), cat("FX Slot ", s, " Feedback Bloom ", control.label),
                                floatRange(control.minimum, control.maximum, control.interval), control.defaultValue);
        }
}

} // namespace tembra::parameters
