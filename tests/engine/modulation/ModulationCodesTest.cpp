// Source, destination and FX destination codes: names, polarities and the
// scope rules that split routes between the engine and the voices.
#include "engine/modulation/ModDestination.h"
#include "engine/modulation/ModSource.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tembra
{
namespace
{
// Checks the lookups that turn modulation codes into names, polarity and scope, and the functions
// that decide whether a route runs globally or per voice. Three small cast helpers turn plain
// integers into the enums, so negative codes and codes past the end can be tried beside valid
// ones. The tables drive the descriptor and name tests in loops, while the scope tests call the
// resolving functions directly. The thread and pointer tests look at where a name is stored and
// not just at its text.
ModSource src(int code) { return static_cast<ModSource>(code); }
ModDestination dst(int code) { return static_cast<ModDestination>(code); }
FxModDestination fx(int code) { return static_cast<FxModDestination>(code); }

constexpr auto global = ModulationScope::global;
constexpr auto perVoice = ModulationScope::perVoice;

struct SourceCase
{
    int code;
    const char* name;
    // Values 0, 1 and 2 occur. A source with 0, such as Mod Wheel, resolves to global whatever is
    // asked, and one with 2, such as LFO 1, takes the requested scope.
    int unipolar;
    int scope;
};

// Besides ordinary codes the table holds the edges: 49 and 56 bound the custom lanes, 57 is the
// first code past the end, and the last row is the smallest int, written as a subtraction because
// its digits alone do not fit an int.
const SourceCase sourceCases[] = {
    {0, "None", 0, 0},           {1, "LFO 1", 0, 2},          {3, "ENV 2", 1, 1},
    {6, "Mod Wheel", 1, 0},      {8, "Macro 1", 1, 0},        {15, "Macro 8", 1, 0},
    {16, "MSEG 1", 0, 2},        {18, "ENV 1", 1, 1},         {19, "Key Track", 0, 1},
    {25, "Vector Motion X", 0, 0}, {28, "LFO 3", 0, 2},       {30, "ENV 4", 1, 1},
    {33, "MPE Pressure", 1, 1},  {34, "LFO 5", 0, 2},         {37, "LFO 8", 0, 2},
    {38, "ENV 5", 1, 1},         {41, "ENV 8", 1, 1},         {43, "MSEG 4", 0, 2},
    {44, "Note Random 2", 0, 1}, {46, "Note Alternate 2", 1, 1}, {47, "LFO 1 Lorenz Z", 1, 2},
    {48, "LFO 2 Lorenz Z", 1, 2}, {49, "Custom XY lane", 0, 0}, {56, "Custom XY lane", 0, 0},
    {57, "None", 0, 0},          {-1, "None", 0, 0},          {-2147483647 - 1, "None", 0, 0},
};

TEST(ModulationCodes, SourceTable)
{
    for (const auto& c : sourceCases)
    {
        SCOPED_TRACE(c.code);
        const auto& d = modSourceDescriptor(src(c.code));
        EXPECT_STREQ(d.name, c.name);
        EXPECT_EQ(d.unipolar, c.unipolar);
        EXPECT_EQ(d.scope, c.scope);
    }
    // Compares addresses: the custom lanes share a single descriptor, which therefore has to
    // outlive the call.
    EXPECT_EQ(&modSourceDescriptor(src(49)), &modSourceDescriptor(src(56)));
}

struct NameCase
{
    int code;
    const char* name;
};

// Codes from 93 on are table rows, code = 93 + row. So 93 + 253 is row 253, 1803 is row 1710, and
// 2026 is row 1933, the last one with a name.
const NameCase destinationCases[] = {
    {0, "None"},          {1, "OSC1 Wave"},        {3, "Filter1 Cutoff"},    {17, "OSC3 Wave"},
    {36, "Both Filter Cutoff"}, {61, "LFO 1 Rate"}, {76, "ENV 4 Release"},   {92, "ENV 4 Amount"},
    {93, "OSC 1 Fine"},   {93 + 253, "Vector Motion RateHz"}, {1803, "LFO 1 Rate Position"},
    {2026, "Filter 4 Reverb Drive"}, {2027, "None"}, {-1, "None"}, {-93, "None"},
};

TEST(ModulationCodes, DestinationNames)
{
    for (const auto& c : destinationCases)
        EXPECT_STREQ(modDestinationDescriptor(dst(c.code)).name, c.name) << c.code;
    for (int code = 0; code < modFixedDestinationCount; ++code)
        EXPECT_EQ(modDestinationDescriptor(dst(code)).globalOnly, 0) << code;
}

// Slots 1 to 8 and 9 to 16 sit in separate blocks. Codes 1 to 24 hold three per slot, so slot 8
// Mix is 1 + 3 * 7 + 2 = 24; the four-per-slot Vortrix, Ferrix and Glowmelt blocks follow up to
// 120. Slots 9 to 16 repeat that layout from 121 to 240, and 241 to 496 hold 16 parameters for
// each of 16 slots.
const NameCase fxCases[] = {
    {0, "None"},
    {1, "FX Slot 1 Input"},
    {2, "FX Slot 1 Output"},
    {3, "FX Slot 1 Mix"},
    {4, "FX Slot 2 Input"},
    {24, "FX Slot 8 Mix"},
    {25, "FX Slot 1 Vortrix Twist"},
    {28, "FX Slot 1 Vortrix Coupling"},
    {56, "FX Slot 8 Vortrix Coupling"},
    {57, "FX Slot 1 Ferrix Metal"},
    {89, "FX Slot 1 Glowmelt Heat"},
    {120, "FX Slot 8 Glowmelt Tone"},
    {121, "FX Slot 9 Input"},
    {126, "FX Slot 10 Mix"},
    {145, "FX Slot 9 Vortrix Twist"},
    {177, "FX Slot 9 Ferrix Metal"},
    {208, "FX Slot 16 Ferrix Raw"},
    {209, "FX Slot 9 Glowmelt Heat"},
    {240, "FX Slot 16 Glowmelt Tone"},
    {241, "FX Slot 1 Parameter 1"},
    {256, "FX Slot 1 Parameter 16"},
    {257, "FX Slot 2 Parameter 1"},
    {496, "FX Slot 16 Parameter 16"},
    {497, "None"},
    {-1, "None"},
    {-255, "None"},
};

TEST(ModulationCodes, FxDestinationNames)
{
    for (const auto& c : fxCases)
        EXPECT_STREQ(fxModDestinationName(fx(c.code)), c.name) << c.code;
}

TEST(ModulationCodes, GeneratedFxNamesFollowTheRuleAndStayPut)
{
    // Fetched before the loop, so the 256 lookups in between get the chance to disturb it. Code
    // 300 is 241 + 16 * 3 + 11, slot 4 parameter 12.
    const char* first = fxModDestinationName(fx(300));
    for (int s = 1; s <= 16; ++s)
        for (int p = 1; p <= 16; ++p)
        {
            const int code = 241 + 16 * (s - 1) + (p - 1);
            EXPECT_EQ(std::string(fxModDestinationName(fx(code))),
                      "FX Slot " + std::to_string(s) + " Parameter " + std::to_string(p));
        }
    // On const char pointers this macro compares addresses, not text, so a name rebuilt elsewhere
    // with the same letters would fail.
    EXPECT_EQ(fxModDestinationName(fx(300)), first) << "built once, same storage later";
}

TEST(ModulationCodes, GeneratedFxNamesAgreeAcrossThreads)
{
    // Sized before the threads start: each one writes its own element, so no lock is needed and
    // the storage does not move.
    std::vector<const char*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&seen, t] { seen[static_cast<std::size_t>(t)] = fxModDestinationName(fx(400)); });
    for (auto& thread : threads)
        thread.join();
    for (const char* name : seen)
        EXPECT_EQ(name, seen[0]);
}

TEST(ModulationCodes, SourceScopes)
{
    EXPECT_EQ(resolvedModSourceScope(ModSource::lfo1, perVoice), perVoice);
    EXPECT_EQ(resolvedModSourceScope(ModSource::lfo1, global), global);
    // A fixed scope wins over the requested one, here per voice for velocity and, in the next
    // line, global for the wheel.
    EXPECT_EQ(resolvedModSourceScope(ModSource::velocity, global), perVoice);
    EXPECT_EQ(resolvedModSourceScope(ModSource::modWheel, perVoice), global);
    EXPECT_EQ(resolvedModSourceScope(ModSource::lfo2LorenzZ, perVoice), perVoice);
    EXPECT_EQ(resolvedModSourceScope(src(-5), perVoice), global);

    // One per-voice end is enough to make the whole route per voice. A via of none, or with a
    // negative code, adds nothing even when per voice is requested for it.
    EXPECT_EQ(combinedModRouteScope(ModSource::modWheel, global, ModSource::velocity, global), perVoice);
    EXPECT_EQ(combinedModRouteScope(ModSource::lfo1, global, ModSource::none, perVoice), global);
    EXPECT_EQ(combinedModRouteScope(ModSource::lfo1, global, ModSource::mseg1, perVoice), perVoice);
    EXPECT_EQ(combinedModRouteScope(ModSource::lfo1, global, ModSource::mseg1, global), global);
    EXPECT_EQ(combinedModRouteScope(ModSource::velocity, global, ModSource::macro1, global), perVoice);
    EXPECT_EQ(combinedModRouteScope(ModSource::macro1, global, src(-3), perVoice), global);
}

TEST(ModulationCodes, DestinationScopes)
{
    EXPECT_FALSE(modulationDestinationAcceptsScope(ModDestination::none, global));
    EXPECT_FALSE(modulationDestinationAcceptsScope(ModDestination::none, perVoice));
    // Row 253, Vector Motion RateHz, is global only and refuses voice routes, unlike the fixed
    // destinations.
    EXPECT_TRUE(modulationDestinationAcceptsScope(dst(93 + 253), global));
    EXPECT_FALSE(modulationDestinationAcceptsScope(dst(93 + 253), perVoice));
    EXPECT_TRUE(modulationDestinationAcceptsScope(ModDestination::filter1Cutoff, global));
    EXPECT_TRUE(modulationDestinationAcceptsScope(ModDestination::filter1Cutoff, perVoice));
    // Stack-unison rows are owned globally but not global only.
    EXPECT_TRUE(modulationDestinationAcceptsScope(dst(93 + 1782), perVoice));
    // Above the table: the "None" row, which accepts every scope; negative: "None" itself.
    EXPECT_TRUE(modulationDestinationAcceptsScope(dst(2027), perVoice));
    EXPECT_FALSE(modulationDestinationAcceptsScope(dst(-1), global));

    // FX destinations accept the global scope only, and code 0 or a negative code refuses even
    // that.
    EXPECT_FALSE(fxModDestinationAcceptsScope(fx(0), global));
    EXPECT_TRUE(fxModDestinationAcceptsScope(fx(5), global));
    EXPECT_FALSE(fxModDestinationAcceptsScope(fx(5), perVoice));
    EXPECT_FALSE(fxModDestinationAcceptsScope(fx(-5), global));
}
} // namespace
} // namespace tembra
