// The shared choice-text lists, built once on first use: the plain lists come
// from ParameterChoiceTables.h (generated), the rest follow a rule here.
#include "plugin/parameters/ParameterChoiceLists.h"

#include "plugin/parameters/ParameterChoiceTables.h"
#include "plugin/parameters/ParameterLayoutBuilder.h"

#include "engine/effects/FxCatalogue.h"
#include "engine/modulation/HomeScene.h"

#include <iterator>
#include <string>
#include <vector>

namespace tembra::parameters
{
namespace
{
// A generated list (ParameterChoiceTables.h) as choice texts.
template <std::size_t N>
ChoiceTexts listTexts(const char* const (&items)[N])
{
    // N is deduced from the array, so the list's length follows the table without a separate
    // count.
    return makeChoiceTexts(std::vector<std::string>(std::begin(items), std::end(items)));
}

ChoiceTexts numberTexts(int first, int last)
{
    // Both ends are included, so index 0 stands for first: in the 2 to 32 list, index 3 reads "5".
    // If last is below first the list is empty.
    std::vector<std::string> items;
    for (int n = first; n <= last; ++n)
        items.push_back(std::to_string(n));
    return makeChoiceTexts(std::move(items));
}

// "Off" takes index 0 and moves each controller up by one: CC 7 is index 8 with it and index 7
// without it. The two lists hold 129 and 128 texts, so an index from one can't be used in the
// other.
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
    // Cuts the tail where the longest dotted and triplet values are not offered. Five values make
    // 15 texts, and a count of 13 ends the list on plain "1/4", dropping "1/4 D" and "1/4 T". A
    // count above three times the number of values would pad the list with empty texts.
    items.resize(count);
    return makeChoiceTexts(std::move(items));
}

// Index 0 is "None" and each slot then takes three entries, so a text sits at 1 + 3 * (slot - 1)
// plus 0 for Input, 1 for Output or 2 for Mix. Slot 2 Mix is 1 + 3 + 2 = 6, and the list ends at
// index 24.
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
    // A choice index is the row in the table, so reordering rows there changes what an index
    // means.
    std::vector<std::string> items;
    items.reserve(homeSceneTargets.size());
    for (const HomeSceneTarget& target : homeSceneTargets)
        items.emplace_back(target.label);
    return makeChoiceTexts(std::move(items));
}

SharedChoiceLists buildSharedChoiceLists()
{
    // A field that gets no list here stays a null pointer, which choiceCount() reports as 0
    // choices.
    SharedChoiceLists l;
    l.filterType = listTexts(choiceTables::filterType);
    l.lfoWave = listTexts(choiceTables::lfoWave);
    l.retrigger = listTexts(choiceTables::retrigger);
    l.filterRoute = listTexts(choiceTables::filterRoute);
    l.modSource = listTexts(choiceTables::modSource);
    l.modDestination = listTexts(choiceTables::modDestination);
    l.filterModel = listTexts(choiceTables::filterModel);
    l.driveStyle = listTexts(choiceTables::driveStyle);
    l.warpMode = listTexts(choiceTables::warpMode);

    l.offOn = listTexts(choiceTables::offOn);
    l.distortionMode = listTexts(choiceTables::distortionMode);
    l.arpRate = listTexts(choiceTables::arpRate);
    l.macroCc = controllerTexts(true);
    l.motionSyncRate = listTexts(choiceTables::motionSyncRate);
    l.ccNumber = controllerTexts(false);
    l.globalPoly = listTexts(choiceTables::globalPoly);

    // Eleven values times three forms is exactly 33, so nothing is cut from this list.
    l.syncDivision = divisionTexts({ "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "4/1", "8/1", "16/1" }, 33);
    l.pointCount = numberTexts(2, 32);
    l.pointNumber = numberTexts(1, 32);

    l.channelNumber = numberTexts(1, 16);
    l.memberChannels = numberTexts(1, 15);
    l.filterModelV2 = listTexts(choiceTables::filterModelV2);
    l.filterResponseV2 = listTexts(choiceTables::filterResponseV2);
    l.filterSlope = listTexts(choiceTables::filterSlope);
    l.vowel = listTexts(choiceTables::vowel);

    l.fxSlotType = listTexts(choiceTables::fxSlotType);
    l.fxTarget = fxTargetTexts();
    l.fxSlotTypeV2 = listTexts(choiceTables::fxSlotTypeV2);
    l.freeSync = listTexts(choiceTables::freeSync);
    l.tempoDivision = divisionTexts({ "1/64", "1/32", "1/16", "1/8", "1/4" }, 13);
    // Four values make 12 texts; keeping 10 ends the list on plain "1/16".
    l.preDelayDivision = divisionTexts({ "1/128", "1/64", "1/32", "1/16" }, 10);

    l.homeSceneTarget = homeSceneTargetTexts();
    return l;
}
} // namespace

const SharedChoiceLists& sharedChoiceLists()
{
    // The first caller builds the lists while concurrent callers wait. Later calls return the same
    // object, so copying a field copies only a shared pointer, not the texts.
    static const SharedChoiceLists lists = buildSharedChoiceLists();
    return lists;
}

// The caller must keep count within the number of names in modeNames, since the loop relies on it.
// A count of zero or less gives an empty list.
ChoiceTexts fxModeTexts(const ExpandedFxSpec& spec, int count)
{
    std::vector<std::string> items;
    for (int v = 0; v < count; ++v)
        items.emplace_back(spec.modeNames[static_cast<std::size_t>(v)]);
    return makeChoiceTexts(std::move(items));
}

} // namespace tembra::parameters
